#pragma once
// Reading XML parts. A part is parsed whole, in place, and then either walked forward as reader
// events (XmlReader, for the large regular parts) or turned into an XmlNode tree (for the small
// or deeply structured ones); or it is read in pieces as it is inflated (XmlStreamReader, for the
// parts too large to hold whole), with the same events. Names match by local name (after the last ":"); namespaces are not
// resolved. A DOCTYPE is skipped unread and only the five predefined entities and character
// references are ever expanded, so nothing is fetched and nothing grows beyond the input.
// Nesting depth, text runs and attribute values are bounded (an XML error past the bounds).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "norva/fmt_ooxml/error.hpp"

namespace norva::ooxml {

// Deeper nesting is an XML error; real parts stay far below it.
inline constexpr std::size_t kMaxXmlDepth = 256;
// Longest run of character data and longest attribute value, in bytes.
inline constexpr std::size_t kMaxXmlTextBytes = std::size_t{64} << 20;
inline constexpr std::size_t kMaxXmlAttributeBytes = std::size_t{4} << 20;

struct XmlNode;
class XmlReader;
class XmlStreamReader;

// The text after the last ":" of a qualified name, or the whole name.
std::string_view local_name(std::string_view qualified);

// A start or empty-element tag met by a reader: an XmlReader's is valid while the reader lives,
// an XmlStreamReader's until its next event.
class XmlTag {
 public:
  XmlTag() = default;
  std::string_view name() const;  // the qualified name, prefix included
  std::string_view local_name() const { return ooxml::local_name(name()); }
  // A stream reader's tag's attributes as start_tag_attributes lists them, without a copy; null
  // for an XmlReader's tag.
  const std::vector<std::pair<std::string_view, std::string_view>>* streamed_attributes() const {
    return attributes_;
  }

 private:
  friend class XmlReader;
  friend std::optional<std::string_view> start_tag_attr(const XmlTag&, std::string_view);
  friend std::vector<std::pair<std::string_view, std::string_view>> start_tag_attributes(
      const XmlTag&);
  friend std::expected<XmlNode, ReadError> read_element_tree(XmlReader&, const XmlTag&,
                                                             std::string_view);
  friend std::expected<XmlNode, ReadError> read_element_tree(XmlStreamReader&, const XmlTag&,
                                                             std::string_view);
  friend class XmlStreamReader;
  explicit XmlTag(const void* node) : node_(node) {}
  XmlTag(std::string_view name, const std::vector<std::pair<std::string_view, std::string_view>>* attributes)
      : name_(name), attributes_(attributes) {}
  const void* node_ = nullptr;
  // A streamed tag: its name and normalised attributes, held by the stream reader.
  std::string_view name_;
  const std::vector<std::pair<std::string_view, std::string_view>>* attributes_ = nullptr;
};

// Comments, declarations, processing instructions and the document type declaration are passed
// over by the reader and never come as events.
enum class XmlEventKind : std::uint8_t { Start, End, Empty, Text, CData, Reference, Eof };

struct XmlEvent {
  XmlEventKind kind = XmlEventKind::Eof;
  XmlTag tag;             // Start and Empty
  std::string_view text;  // End: the qualified name; Text and CData: the raw text (line ends as
                          // written); Reference: the name between "&" and ";" ("amp", "#10")
};

class XmlReader {
 public:
  // Parses the part in place (the reader keeps the bytes); malformed markup, bytes that are not
  // UTF-8 and the bounds above fail here.
  static std::expected<XmlReader, XmlError> open(std::string bytes);
  XmlReader(XmlReader&&) noexcept;
  XmlReader& operator=(XmlReader&&) noexcept;
  ~XmlReader();

  // The next event; Eof after the last, again on every later call. A bare "&" in text fails.
  std::expected<XmlEvent, XmlError> next();
  // Called just after a Start event: moves past that element's end tag.
  void skip_element();

  struct Impl;

 private:
  friend std::expected<XmlNode, ReadError> read_element_tree(XmlReader&, const XmlTag&,
                                                             std::string_view);
  friend std::expected<XmlNode, PackageError> parse_xml_tree(std::string, std::string_view);
  explicit XmlReader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Where a stream reader takes its bytes: fills up to the span's size, 0 only at the end.
using XmlByteSource = std::function<std::expected<std::size_t, PackageError>(std::span<char>)>;

// The events of XmlReader over bytes taken in pieces: only the markup being read is held, so the
// memory is bounded by the longest text, tag or captured element, never the part. The same
// checks hold (well-formed markup, UTF-8 without NUL, the depth, text and attribute bounds, no
// entity but the predefined and character ones, a DOCTYPE skipped), each failing as an Xml read
// error of the part at the offset it meets; a fault of the source is its Package error. A tag and
// the views of an event stay valid until the next call.
class XmlStreamReader {
 public:
  XmlStreamReader(XmlByteSource source, std::string_view label);
  // A stretch of a part read apart from the rest: it starts between tokens inside `outer_depth`
  // elements opened before it, which it must leave open at its end; an end tag of one of them
  // does not match. No byte order mark is looked for.
  XmlStreamReader(XmlByteSource source, std::string_view label, std::size_t outer_depth);
  XmlStreamReader(XmlStreamReader&&) noexcept;
  XmlStreamReader& operator=(XmlStreamReader&&) noexcept;
  ~XmlStreamReader();

  std::expected<XmlEvent, ReadError> next();

  // The elements open after the last event, and the part's offset of the next token.
  std::size_t depth() const;
  std::uint64_t offset() const;
  // The bytes from the next token on as they stand, read ahead from the source until `wanted`
  // are held or the source ends; a fault met on the way waits for the token reading that comes
  // to it, as it would have come without the look ahead. Only between tokens; valid until the
  // next call.
  std::string_view raw_ahead(std::size_t wanted);
  // Moves past `count` bytes of raw_ahead read elsewhere: the caller vouches that they hold
  // whole tokens and leave the open elements as they were.
  void pass_raw(std::size_t count);

  struct Impl;

 private:
  friend std::expected<XmlNode, ReadError> read_element_tree(XmlStreamReader&, const XmlTag&,
                                                             std::string_view);
  std::unique_ptr<Impl> impl_;
};

// --- attributes of streamed tags ---------------------------------------------------------------

// The first attribute with this local name, its value normalised (references replaced, literal
// tab, LF and CR as spaces); nothing when absent or when the value cannot be normalised.
std::optional<std::string_view> start_tag_attr(const XmlTag& tag, std::string_view name);
// Every attribute as (qualified name, normalised value) in document order; a value that could not
// be normalised comes with an empty name.
std::vector<std::pair<std::string_view, std::string_view>> start_tag_attributes(const XmlTag& tag);
// The OOXML boolean: "1", "true", "on" / "0", "false", "off" after trimming white space.
std::optional<bool> attr_bool(std::string_view text);
std::optional<bool> start_tag_bool_attr(const XmlTag& tag, std::string_view name);
// False only when "val" is a false boolean word: a bare element means "on".
bool val_flag(const XmlTag& tag);
// Typed values after trimming white space; an optional "+" (and "-" for the signed ones), decimal
// digits only, in range.
std::optional<std::uint8_t> attr_u8(const XmlTag& tag, std::string_view name);
std::optional<std::int16_t> attr_i16(const XmlTag& tag, std::string_view name);
std::optional<std::uint32_t> attr_u32(const XmlTag& tag, std::string_view name);
std::optional<std::int32_t> attr_i32(const XmlTag& tag, std::string_view name);
std::optional<std::uint64_t> attr_u64(const XmlTag& tag, std::string_view name);
// Decimal floating point with optional sign, fraction and exponent; also inf, infinity and nan.
std::optional<double> attr_f64(const XmlTag& tag, std::string_view name);
// The same parsers over a text already in hand.
std::optional<std::uint32_t> parse_u32(std::string_view text);
std::optional<std::uint64_t> parse_u64(std::string_view text);
std::optional<std::int32_t> parse_i32(std::string_view text);
std::optional<double> parse_f64(std::string_view text);

// --- text of streamed elements -----------------------------------------------------------------

// CR LF and a lone CR each become LF.
std::string normalize_line_ends(std::string_view text);
// Appends a Text or CData event's text with line ends normalised.
void push_text_event(std::string& buffer, const XmlEvent& event);
// Appends what a Reference event stands for; unknown entities and invalid references add nothing.
void push_reference_event(std::string& buffer, const XmlEvent& event);
// "#" decimal digits or "#x" hex digits: the character, when it is one XML can carry.
std::optional<char32_t> char_reference(std::string_view name);
// Reads the text of the element whose Start event was just returned, through its end tag: text and
// references joined as the push operations do, CDATA sections too when `with_cdata`; child
// elements are skipped with their text.
std::expected<std::string, XmlError> read_element_text(XmlReader& reader, bool with_cdata);

// --- element trees -----------------------------------------------------------------------------

struct XmlChild;

struct XmlNode {
  std::string name;    // local name
  std::string prefix;  // before the last ":", empty when none
  std::vector<std::pair<std::string, std::string>> attributes;  // local names, document order
  std::vector<XmlChild> children;
};

// An element or a run of character data (text, CDATA and references with nothing between).
struct XmlChild {
  std::variant<XmlNode, std::string> value;
  const XmlNode* element() const { return std::get_if<XmlNode>(&value); }
  const std::string* text() const { return std::get_if<std::string>(&value); }
};

// The root element of a part; `label` names the part in errors. A document without an element
// fails with Malformed "no root element"; elements after the root are dropped.
std::expected<XmlNode, PackageError> parse_xml_tree(std::string bytes, std::string_view label);
// The element whose Start or Empty event was just returned, as a tree; the reader moves past it.
std::expected<XmlNode, ReadError> read_element_tree(XmlReader& reader, const XmlTag& start,
                                                    std::string_view label);
// The same over a stream: the element's markup is gathered as it comes and parsed as a part of its
// own, so it is the tree parse_xml_tree gives for those bytes.
std::expected<XmlNode, ReadError> read_element_tree(XmlStreamReader& reader, const XmlTag& start,
                                                    std::string_view label);

std::optional<std::string_view> node_attr(const XmlNode& node, std::string_view name);
std::optional<std::string_view> node_val(const XmlNode& node);
const XmlNode* node_child(const XmlNode& node, std::string_view name);
// Depth first in document order, the node itself excluded.
const XmlNode* node_find(const XmlNode& node, std::string_view name);
// The node's own text children joined, white space included.
std::string node_text(const XmlNode& node);

}  // namespace norva::ooxml
