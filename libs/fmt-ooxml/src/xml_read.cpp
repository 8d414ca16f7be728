/*
 * Turns XML bytes into a stream of pull events or an owned tree, on top of pugixml. Opening checks
 * the bytes and parses them in place; events and tags are views into that buffer, so they last no
 * longer than the reader. A cursor of open element, next node and depth walks the parsed nodes,
 * normalising attributes as each element is met and leaving text references to the consumer. The
 * tree builder walks the same nodes under the same bounds but copies what it keeps. A tree can
 * also be taken from a running reader right after an element's Start or Empty event. Lookups go by
 * local name, and the number parsers give nothing on malformed input.
 */
#include "norva/fmt_ooxml/xml_read.hpp"

#include <cctype>
#include <charconv>
#include <cstring>
#include <limits>

#include <pugixml.hpp>

#include "norva/platform/ascii.hpp"
#include "norva/platform/codec.hpp"
#include "norva/platform/unicode.hpp"
#include "xml_chars.hpp"

namespace norva::ooxml {
namespace detail {

XmlError error_at(std::string_view what, std::size_t offset) {
  std::string text(what);
  text.append(" at offset ");
  // A 64-bit offset has at most 20 digits, so the conversion cannot run out of room and its error
  // code needs no check.
  char digits[24];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, offset).ptr);
  return XmlError{std::move(text)};
}

}  // namespace detail

namespace {

using detail::error_at;
using detail::is_space;
using detail::normalize_attribute_in_place;
using detail::reference_length;
using detail::resolve_reference;

// No entity expansion, no line-end or attribute normalisation by the parser: both are done here
// so that unknown entities and bare "&" are told apart from the predefined references.
// Text that is an element's first child is kept in the element itself, which spares a node per
// value cell.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_ws_pcdata | pugi::parse_embed_pcdata;

// Tags carry the pugixml node as an untyped pointer; this restores it. A null handle gives an
// empty node, which tests false.
pugi::xml_node node_of(const void* handle) {
  return pugi::xml_node(static_cast<pugi::xml_node_struct*>(const_cast<void*>(handle)));
}

// Strips the four XML whitespace characters from both ends and returns a view into the same text;
// text of nothing but whitespace becomes empty.
std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

namespace detail {

bool is_name_start(unsigned char c) {
  // Bytes from 0x80 up belong to multi-byte UTF-8 sequences. They are accepted one by one without
  // decoding, so names outside ASCII pass.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}
bool is_name_char(unsigned char c) {
  return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Checks the form alone: "&amp;" gives 5 and "&#x41;" gives 6, while "&#;" and "& b" give 0. An
// unknown name such as "&foo;" still has a length; whether it stands for anything is decided by
// resolve_reference.
std::size_t reference_length(std::string_view text) {
  // Bounds the scan, so that a stray "&" before a long run of name characters is given up early.
  // The index counts from the "&", so the name, with any "#" and "x", can hold up to 63 bytes.
  constexpr std::size_t kLongestName = 64;
  if (text.size() < 3 || text[0] != '&') return 0;
  std::size_t idx = 1;
  if (text[1] == '#') {
    idx = 2;
    const bool hex = idx < text.size() && text[idx] == 'x';
    if (hex) ++idx;
    const std::size_t digits_start = idx;
    while (idx < text.size() && idx < kLongestName &&
           (hex ? std::isxdigit(static_cast<unsigned char>(text[idx])) != 0
                : (text[idx] >= '0' && text[idx] <= '9'))) {
      ++idx;
    }
    // At least one digit is required, so "&#x;" is no reference.
    if (idx == digits_start) return 0;
  } else {
    if (!is_name_start(static_cast<unsigned char>(text[1]))) return 0;
    while (idx < text.size() && idx < kLongestName &&
           is_name_char(static_cast<unsigned char>(text[idx]))) {
      ++idx;
    }
  }
  // The scan may have stopped at the end of the text, at the length bound or at a foreign
  // character; only a ";" at that place completes the reference.
  return idx < text.size() && text[idx] == ';' ? idx + 1 : 0;
}

// Takes the name without "&" and ";". Names other than the five go to char_reference, which
// refuses whatever does not begin with "#".
std::optional<char32_t> resolve_reference(std::string_view name) {
  if (name == "lt") return U'<';
  if (name == "gt") return U'>';
  if (name == "amp") return U'&';
  if (name == "quot") return U'"';
  if (name == "apos") return U'\'';
  return char_reference(name);
}

// Two indexes run over the same buffer. The write index cannot pass the read index because a
// reference is longer than its UTF-8 form: "&lt;" shrinks from 4 bytes to 1, "&#x10FFFF;" from 10
// to 4. On false the buffer may be partly rewritten and `size` is unchanged.
bool normalize_attribute_in_place(char* value, std::size_t& size) {
  std::size_t read = 0;
  std::size_t write = 0;
  while (read < size) {
    const char c = value[read];
    if (c == '&') {
      const std::size_t length = reference_length(std::string_view(value + read, size - read));
      if (length == 0) return false;
      const auto resolved = resolve_reference(std::string_view(value + read + 1, length - 2));
      if (!resolved) return false;
      std::string utf8;
      // A resolved character is copied as it is and not looked at again, so "&#10;" keeps a real
      // line feed where a literal one becomes a space, and "&amp;lt;" ends as "&lt;".
      platform::append_utf8(utf8, *resolved);
      std::memcpy(value + write, utf8.data(), utf8.size());
      write += utf8.size();
      read += length;
    } else if (c == '\r') {
      value[write++] = ' ';
      // A CR LF pair counts as one line end and gives a single space.
      read += (read + 1 < size && value[read + 1] == '\n') ? 2 : 1;
    } else if (c == '\t' || c == '\n') {
      value[write++] = ' ';
      ++read;
    } else {
      value[write++] = c;
      ++read;
    }
  }
  size = write;
  return true;
}

}  // namespace detail

// Cuts at the last colon: "x:row" gives "row", and a name without a colon comes back whole.
std::string_view local_name(std::string_view qualified) {
  const std::size_t colon = qualified.rfind(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// A tag comes in two forms: one with its own attribute list and stored name, and one that points
// at a parsed node. The list decides which form is read; a tag with neither has an empty name.
std::string_view XmlTag::name() const {
  if (attributes_) return name_;
  return node_ ? node_of(node_).name() : std::string_view();
}

// --- the reader --------------------------------------------------------------------------------

struct XmlReader::Impl {
  // The parsed nodes point into this string, so it must not be moved, resized or reassigned once
  // parsing has begun.
  std::string bytes;
  pugi::xml_document document;
  pugi::xml_node parent;     // the innermost open element (the document at depth 0)
  pugi::xml_node next_node;  // the next node to enter; empty: parent's end comes next
  std::size_t depth = 0;
  XmlEventKind last = XmlEventKind::Eof;
  const void* last_tag = nullptr;  // the element of the last Start or Empty event
  // A run of character data being handed out piece by piece.
  std::string_view pending_text;
  bool in_text = false;

  // Turns a pointer into the buffer into a source offset for error texts. A pointer from
  // elsewhere, such as the empty string pugixml gives for a missing value, yields 0.
  std::size_t offset_of(const char* where) const {
    const char* begin = bytes.data();
    return where >= begin && where <= begin + bytes.size() ? static_cast<std::size_t>(where - begin)
                                                           : 0;
  }

  // Normalises the element's attributes once, when it is first met; failing values lose their
  // name so that no lookup finds them. Gives the end of the last value as written (before
  // normalising moved its terminator), where the rest of the start tag begins.
  std::expected<const char*, XmlError> prepare_element(pugi::xml_node node) {
    // Stays null when the element has no attributes, which tells written_empty to start from the
    // name instead.
    const char* tag_rest = nullptr;
    for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute()) {
      auto* value = const_cast<char*>(attr.value());
      // One pass finds the end and whether anything needs normalising.
      bool needs_work = false;
      std::size_t size = 0;
      for (char c; (c = value[size]) != '\0'; ++size) {
        needs_work |= c == '&' || c == '\t' || c == '\n' || c == '\r';
      }
      // The parser's terminator stands where the closing quote was, so one past it is the first
      // byte after the value. This must be taken before normalising, which may shorten the value
      // and change `size`.
      tag_rest = value + size + 1;
      // The bound applies to the value as written, before references shrink it.
      if (size > kMaxXmlAttributeBytes) {
        return std::unexpected(error_at("attribute value too long", offset_of(value)));
      }
      if (!needs_work) continue;
      if (normalize_attribute_in_place(value, size)) {
        // The value may have become shorter, and later readers find its end by the NUL.
        value[size] = '\0';
      } else {
        // An empty name marks the attribute as unusable: the lookups and start_node pass over it,
        // and the element itself is still read.
        const_cast<char*>(attr.name())[0] = '\0';
      }
    }
    return tag_rest;
  }

  // The parser puts its terminator over the buffer's last byte; this keeps what stood there.
  char last_byte = '\0';

  // A byte of the source as written, as far as the parser left it.
  char source_at(const char* where) const {
    return where == bytes.data() + bytes.size() - 1 ? last_byte : *where;
  }

  // A childless element came from "<a/>" unless its start tag is followed directly by its own end
  // tag; the parser has overwritten the byte after the name or the last value's closing quote, so
  // the look starts at `tag_rest` (past that quote), or after the name when there are no values.
  bool written_empty(pugi::xml_node node, const char* tag_rest) const {
    const char* end = bytes.data() + bytes.size();
    const char* cursor = tag_rest;
    if (!cursor) {
      const char* name = node.name();
      const std::string_view name_view(name);
      cursor = name + name_view.size() + 1;
      if (cursor < end && source_at(cursor) == '>') {
        // "<a/>" or "<a >": only the second is followed by "</a".
        const char* after = cursor + 1;
        // Needs room for "</", the name and one more byte before any of them is read, so the look
        // cannot run past the buffer.
        const bool own_end = static_cast<std::size_t>(end - after) > name_view.size() + 2 &&
                             after[0] == '<' && after[1] == '/' &&
                             std::string_view(after + 2, name_view.size()) == name_view &&
                             (source_at(after + 2 + name_view.size()) == '>' ||
                              is_space(after[2 + name_view.size()]));
        return !(own_end && node.parent().name() != name_view);
      }
    }
    while (cursor < end && is_space(source_at(cursor))) ++cursor;
    return cursor < end && source_at(cursor) == '/';
  }

  // Hands out the next piece of the pending text, which must not be empty. "a&amp;b" comes out in
  // three calls: Text "a", Reference "amp", Text "b". The reference name is passed on even when
  // nothing is known by it.
  std::expected<XmlEvent, XmlError> text_piece() {
    XmlEvent event;
    if (pending_text.front() == '&') {
      const std::size_t length = reference_length(pending_text);
      if (length == 0) return std::unexpected(error_at("bare '&'", offset_of(pending_text.data())));
      event.kind = XmlEventKind::Reference;
      event.text = pending_text.substr(1, length - 2);
      pending_text.remove_prefix(length);
    } else {
      const std::size_t amp = pending_text.find('&');
      event.kind = XmlEventKind::Text;
      // With no "&" left, `amp` is npos and the piece is the whole rest.
      event.text = pending_text.substr(0, amp);
      pending_text.remove_prefix(event.text.size());
    }
    // Once the run is used up, the next call goes back to walking nodes.
    if (pending_text.empty()) in_text = false;
    return event;
  }

  // Advances the cursor by one event. Pending text goes first, then the next node; when the open
  // element has no nodes left, its End is given and the cursor climbs to the parent. At depth 0
  // nothing changes any more, so further calls give the same final event.
  std::expected<XmlEvent, XmlError> next() {
    if (in_text) return remember(text_piece());
    while (true) {
      if (!next_node) {
        if (depth == 0) return remember(XmlEvent{});
        XmlEvent event{XmlEventKind::End, {}, parent.name()};
        // The sibling must be read before `parent` is replaced, since it is the sibling of the
        // element being closed.
        next_node = parent.next_sibling();
        parent = parent.parent();
        --depth;
        return remember(event);
      }
      pugi::xml_node node = next_node;
      switch (node.type()) {
        case pugi::node_element: {
          // Checked before entering, so an element at exactly kMaxXmlDepth is still accepted and
          // one level more is an error.
          if (depth + 1 > kMaxXmlDepth) {
            return std::unexpected(error_at("elements nested too deep", offset_of(node.name())));
          }
          // Must run before the tag is handed out, since lookups read the values straight from the
          // node. It must also run just once per element: a second pass would turn an already
          // resolved "&lt;" into "<".
          auto tag_rest = prepare_element(node);
          if (!tag_rest) return std::unexpected(std::move(tag_rest.error()));
          const char* value = node.value();
          const std::string_view embedded = *value == '\0' ? std::string_view() : std::string_view(value);
          if (embedded.size() > kMaxXmlTextBytes) {
            return std::unexpected(error_at("text too long", offset_of(embedded.data())));
          }
          // The cheap tests come first; the source bytes are looked at only for an element with
          // neither text nor children.
          const bool empty = embedded.empty() && !node.first_child() && written_empty(node, *tag_rest);
          XmlEvent event;
          event.tag = XmlTag(node.internal_object());
          if (empty) {
            event.kind = XmlEventKind::Empty;
            // An Empty element is not entered: depth and parent stay as they are, and no End
            // follows.
            next_node = node.next_sibling();
          } else {
            event.kind = XmlEventKind::Start;
            parent = node;
            next_node = node.first_child();
            ++depth;
            // The element's own first text comes before its children.
            if (!embedded.empty()) {
              pending_text = embedded;
              in_text = true;
            }
          }
          return remember(event);
        }
        case pugi::node_pcdata:
        case pugi::node_cdata: {
          const std::string_view text = node.value();
          if (text.size() > kMaxXmlTextBytes) {
            return std::unexpected(error_at("text too long", offset_of(text.data())));
          }
          // The cursor moves on before the text is looked at, so skipping an empty node makes
          // progress.
          next_node = node.next_sibling();
          if (text.empty()) continue;
          // CDATA is handed out whole, because "&" has no special meaning in it.
          if (node.type() == pugi::node_cdata) {
            return remember(XmlEvent{XmlEventKind::CData, {}, text});
          }
          pending_text = text;
          in_text = true;
          return remember(text_piece());
        }
        default:
          next_node = node.next_sibling();
          continue;
      }
    }
  }

  // Records what was handed out last, which skip_current and read_element_tree use to judge
  // whether their call is allowed. An error leaves the record as it was.
  std::expected<XmlEvent, XmlError> remember(std::expected<XmlEvent, XmlError> event) {
    if (event) {
      last = event->kind;
      last_tag = event->tag.node_;
    }
    return event;
  }

  // Leaves the element just started without giving its End event. It does nothing unless the last
  // event was a Start; setting `last` to End makes a second call harmless to the enclosing
  // element.
  void skip_current() {
    if (last != XmlEventKind::Start || depth == 0) return;
    // Drops the element's own embedded text, which would otherwise come out after the element has
    // been left.
    in_text = false;
    next_node = parent.next_sibling();
    parent = parent.parent();
    --depth;
    last = XmlEventKind::End;
  }
};

// The special members are defined here because deleting an Impl needs its full type. A moved-from
// reader has no Impl left and must not be read from.
XmlReader::XmlReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
XmlReader::XmlReader(XmlReader&&) noexcept = default;
XmlReader& XmlReader::operator=(XmlReader&&) noexcept = default;
XmlReader::~XmlReader() = default;

std::expected<XmlReader, XmlError> XmlReader::open(std::string bytes) {
  // The in-place parser would take a NUL for the end of the text.
  if (const std::size_t nul = bytes.find('\0'); nul != std::string::npos) {
    return std::unexpected(error_at("NUL character", nul));
  }
  // With the whole buffer known to be valid UTF-8, names and values can be cut at ASCII bytes
  // without splitting a character.
  if (const std::size_t valid = platform::valid_utf8_prefix(bytes); valid != bytes.size()) {
    return std::unexpected(error_at("invalid UTF-8", valid));
  }
  // The Impl lives on the heap, so moving the reader leaves the buffer in place and the node
  // pointers valid. The bytes must be moved in before parsing: a short string keeps its characters
  // inside the object, and moving it later would change their address.
  auto impl = std::make_unique<Impl>();
  impl->bytes = std::move(bytes);
  if (!impl->bytes.empty()) impl->last_byte = impl->bytes.back();
  // The parser writes terminators into the text; the string's own NUL ends it safely.
  const pugi::xml_parse_result result = impl->document.load_buffer_inplace(
      impl->bytes.data(), impl->bytes.size(), kParseOptions, pugi::encoding_utf8);
  // Input without any element, such as an empty string, still opens and simply yields no elements;
  // parse_xml_tree reports the lack of a root itself.
  if (!result && result.status != pugi::status_no_document_element) {
    return std::unexpected(error_at(result.description(), static_cast<std::size_t>(result.offset)));
  }
  impl->parent = impl->document;
  impl->next_node = impl->document.first_child();
  return XmlReader(std::move(impl));
}

std::expected<XmlEvent, XmlError> XmlReader::next() { return impl_->next(); }
void XmlReader::skip_element() { impl_->skip_current(); }

// --- attributes --------------------------------------------------------------------------------

namespace {

// Whether a NUL-terminated qualified name has this local name; one pass, as lookups run per cell.
bool has_local_name(const char* qualified, std::string_view name) {
  const char* local = qualified;
  const char* end = qualified;
  for (; *end != '\0'; ++end) {
    if (*end == ':') local = end + 1;
  }
  return end != qualified && static_cast<std::size_t>(end - local) == name.size() &&
         std::memcmp(local, name.data(), name.size()) == 0;
}

bool has_local_name(std::string_view qualified, std::string_view name) {
  return !qualified.empty() && local_name(qualified) == name;
}

}  // namespace

// Gives the first attribute in document order whose local name matches, whatever its prefix: with
// r:id="7" before id="9", "id" gives "7". The view points into the tag's source and is not a copy.
std::optional<std::string_view> start_tag_attr(const XmlTag& tag, std::string_view name) {
  if (tag.attributes_) {
    for (const auto& [attr_name, value] : *tag.attributes_) {
      if (has_local_name(attr_name, name)) return value;
    }
    return std::nullopt;
  }
  if (!tag.node_) return std::nullopt;
  for (pugi::xml_attribute attr = node_of(tag.node_).first_attribute(); attr;
       attr = attr.next_attribute()) {
    if (has_local_name(attr.name(), name)) return std::string_view(attr.value());
  }
  return std::nullopt;
}

// Names keep their prefixes here, unlike the names matched by start_tag_attr.
std::vector<std::pair<std::string_view, std::string_view>> start_tag_attributes(const XmlTag& tag) {
  if (tag.attributes_) return *tag.attributes_;
  std::vector<std::pair<std::string_view, std::string_view>> attributes;
  if (!tag.node_) return attributes;
  for (pugi::xml_attribute attr = node_of(tag.node_).first_attribute(); attr;
       attr = attr.next_attribute()) {
    attributes.emplace_back(attr.name(), attr.value());
  }
  return attributes;
}

std::optional<bool> attr_bool(std::string_view text) {
  text = trim(text);
  if (text == "1" || text == "true" || text == "on") return true;
  if (text == "0" || text == "false" || text == "off") return false;
  return std::nullopt;
}

// A missing attribute and one with an unreadable value give the same empty result.
std::optional<bool> start_tag_bool_attr(const XmlTag& tag, std::string_view name) {
  const auto value = start_tag_attr(tag, name);
  return value ? attr_bool(*value) : std::nullopt;
}

// Only an explicit "0", "false" or "off" turns the flag off. A missing or unreadable "val" gives
// an empty optional, which differs from false, so the bare element counts as on.
bool val_flag(const XmlTag& tag) { return start_tag_bool_attr(tag, "val") != false; }

namespace {

// Reads one optional sign and then digits to the end, with whitespace allowed around them. A minus
// is taken only for signed types, so "-1" gives nothing for an unsigned one; "+5" is accepted by
// both.
template <class Int>
std::optional<Int> parse_int(std::string_view text) {
  text = trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || (std::is_signed_v<Int> && text.front() == '-'))) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Parse the magnitude wide, then apply the sign, so the most negative value reads.
  std::uint64_t magnitude = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  if (negative) {
    // The negative range reaches one further than the positive: for 32 bits the limit is
    // 2147483648, so "-2147483648" reads and "-2147483649" gives nothing.
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<Int>::max()) + 1;
    if (magnitude > limit) return std::nullopt;
    return static_cast<Int>(-static_cast<std::int64_t>(magnitude));
  }
  // Out-of-range values are refused, not clamped: "256" gives nothing for an 8-bit attribute.
  if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return std::nullopt;
  return static_cast<Int>(magnitude);
}

template <class Int>
std::optional<Int> typed_attr(const XmlTag& tag, std::string_view name) {
  const auto value = start_tag_attr(tag, name);
  return value ? parse_int<Int>(*value) : std::nullopt;
}

}  // namespace

std::optional<std::uint32_t> parse_u32(std::string_view text) { return parse_int<std::uint32_t>(text); }
std::optional<std::uint64_t> parse_u64(std::string_view text) { return parse_int<std::uint64_t>(text); }
std::optional<std::int32_t> parse_i32(std::string_view text) { return parse_int<std::int32_t>(text); }

// The sign is taken off first and applied at the end, so a second sign fails the digit check. The
// grammar is checked by hand before from_chars runs: "1.", ".5" and "2e-3" pass, while ".", "1e"
// and "1x" do not.
std::optional<double> parse_f64(std::string_view text) {
  text = trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (platform::ascii::iequals(text, "inf") || platform::ascii::iequals(text, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  if (platform::ascii::iequals(text, "nan")) return std::numeric_limits<double>::quiet_NaN();
  // digits [. digits] or . digits, then an optional exponent; from_chars would take more.
  std::size_t idx = 0;
  std::size_t digits = 0;
  std::uint64_t whole = 0;
  while (idx < text.size() && text[idx] >= '0' && text[idx] <= '9') {
    // This may wrap around on long numbers, but the sum is used only for up to 15 digits, where it
    // fits easily.
    whole = whole * 10 + static_cast<std::uint64_t>(text[idx] - '0');
    ++idx, ++digits;
  }
  // Whole numbers of up to 15 digits are exact as doubles: most cell values, read without from_chars.
  if (idx == text.size() && digits > 0 && digits <= 15) {
    const double value = static_cast<double>(whole);
    return negative ? -value : value;
  }
  if (idx < text.size() && text[idx] == '.') {
    ++idx;
    while (idx < text.size() && text[idx] >= '0' && text[idx] <= '9') ++idx, ++digits;
  }
  // Digits on either side of the point count together, so a lone "." or an empty text is refused
  // here.
  if (digits == 0) return std::nullopt;
  if (idx < text.size() && (text[idx] == 'e' || text[idx] == 'E')) {
    ++idx;
    if (idx < text.size() && (text[idx] == '+' || text[idx] == '-')) ++idx;
    const std::size_t exponent_start = idx;
    while (idx < text.size() && text[idx] >= '0' && text[idx] <= '9') ++idx;
    if (idx == exponent_start) return std::nullopt;
  }
  if (idx != text.size()) return std::nullopt;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The form has been checked, so a failure here means the value is out of range for a double,
  // such as "1e999".
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

std::optional<std::uint8_t> attr_u8(const XmlTag& tag, std::string_view name) {
  return typed_attr<std::uint8_t>(tag, name);
}
std::optional<std::int16_t> attr_i16(const XmlTag& tag, std::string_view name) {
  return typed_attr<std::int16_t>(tag, name);
}
std::optional<std::uint32_t> attr_u32(const XmlTag& tag, std::string_view name) {
  return typed_attr<std::uint32_t>(tag, name);
}
std::optional<std::int32_t> attr_i32(const XmlTag& tag, std::string_view name) {
  return typed_attr<std::int32_t>(tag, name);
}
std::optional<std::uint64_t> attr_u64(const XmlTag& tag, std::string_view name) {
  return typed_attr<std::uint64_t>(tag, name);
}
std::optional<double> attr_f64(const XmlTag& tag, std::string_view name) {
  const auto value = start_tag_attr(tag, name);
  return value ? parse_f64(*value) : std::nullopt;
}

// --- text --------------------------------------------------------------------------------------

std::string normalize_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t idx = 0; idx < text.size(); ++idx) {
    if (text[idx] == '\r') {
      out.push_back('\n');
      if (idx + 1 < text.size() && text[idx + 1] == '\n') ++idx;
    } else {
      out.push_back(text[idx]);
    }
  }
  return out;
}

// The search for a CR spares the temporary string in the usual case without one.
void push_text_event(std::string& buffer, const XmlEvent& event) {
  if (event.text.find('\r') == std::string_view::npos) {
    buffer.append(event.text);
  } else {
    buffer.append(normalize_line_ends(event.text));
  }
}

// A reference that resolves to nothing adds nothing to the buffer and raises no error.
void push_reference_event(std::string& buffer, const XmlEvent& event) {
  if (const auto c = resolve_reference(event.text)) platform::append_utf8(buffer, *c);
}

// Takes the name with its "#": "#65" and "#x41" both give 65. The hex mark must be a lowercase
// "x", while the hex digits may be of either case.
std::optional<char32_t> char_reference(std::string_view name) {
  if (name.size() < 2 || name[0] != '#') return std::nullopt;
  const bool hex = name[1] == 'x';
  const std::string_view digits = name.substr(hex ? 2 : 1);
  if (digits.empty() || digits.size() > 16) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    // Checked after each digit, so the value stays below 2^32 before the next multiplication and
    // cannot overflow 64 bits.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  // Refuses zero, numbers past the end of Unicode and the surrogate range, none of which can stand
  // as a character in XML.
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(value);
}

// To be called right after the element's Start; it reads through the matching End. Text of child
// elements is left out, and CDATA is taken only on request.
std::expected<std::string, XmlError> read_element_text(XmlReader& reader, bool with_cdata) {
  std::string text;
  std::size_t depth = 0;
  while (true) {
    auto event = reader.next();
    if (!event) return std::unexpected(std::move(event.error()));
    switch (event->kind) {
      case XmlEventKind::Start:
        // Skipping also swallows the child's End, so the End that arrives here belongs to the
        // element being read.
        reader.skip_element();
        break;
      case XmlEventKind::End:
        if (depth == 0) return text;
        --depth;
        break;
      case XmlEventKind::Text:
        push_text_event(text, *event);
        break;
      case XmlEventKind::CData:
        if (with_cdata) push_text_event(text, *event);
        break;
      case XmlEventKind::Reference:
        push_reference_event(text, *event);
        break;
      case XmlEventKind::Empty:
        break;
      case XmlEventKind::Eof:
        return text;
    }
  }
}

// --- trees -------------------------------------------------------------------------------------

namespace {

// Joins adjacent text into one child, so "a&amp;b", which arrives in three pieces, is stored as
// the single string "a&b". Empty pieces make no child.
void append_text_child(XmlNode& node, std::string_view text) {
  if (text.empty()) return;
  if (!node.children.empty()) {
    if (auto* last = std::get_if<std::string>(&node.children.back().value)) {
      last->append(text);
      return;
    }
  }
  node.children.push_back(XmlChild{std::string(text)});
}

// Copies the name and attributes out of the buffer. Attributes are stored under their local names,
// so the prefixes are lost and two of them may share a name. The element must have been prepared
// before.
XmlNode start_node(pugi::xml_node element) {
  XmlNode node;
  const std::string_view qualified = element.name();
  const std::size_t colon = qualified.rfind(':');
  if (colon != std::string_view::npos) node.prefix = qualified.substr(0, colon);
  node.name = local_name(qualified);
  for (pugi::xml_attribute attr = element.first_attribute(); attr; attr = attr.next_attribute()) {
    const std::string_view name = attr.name();
    if (name.empty()) continue;
    node.attributes.emplace_back(std::string(local_name(name)), std::string(attr.value()));
  }
  return node;
}

// Builds the tree of `root` with an explicit stack, checking the bounds the reader checks. A root
// the reader has already handed out had its attributes normalised then.
std::expected<XmlNode, XmlError> build_tree(XmlReader::Impl& impl, pugi::xml_node root,
                                            std::size_t depth, bool root_prepared) {
  struct Open {
    pugi::xml_node source;
    XmlNode node;
  };
  std::vector<Open> stack;
  // Character data joins the element's last text child: CDATA as it stands, text with its
  // references resolved; line ends normalised in both.
  const auto append_text = [&](XmlNode& parent, std::string_view text, bool cdata) -> std::optional<XmlError> {
    // This bound covers one run as written, not the joined text of the element.
    if (text.size() > kMaxXmlTextBytes) return error_at("text too long", impl.offset_of(text.data()));
    if (cdata) {
      append_text_child(parent, normalize_line_ends(text));
      return std::nullopt;
    }
    while (!text.empty()) {
      if (text.front() == '&') {
        const std::size_t length = reference_length(text);
        if (length == 0) return error_at("bare '&'", impl.offset_of(text.data()));
        std::string resolved;
        // An unknown entity leaves `resolved` empty and so adds nothing, as in
        // push_reference_event.
        if (const auto c = resolve_reference(text.substr(1, length - 2))) platform::append_utf8(resolved, *c);
        append_text_child(parent, resolved);
        text.remove_prefix(length);
      } else {
        const std::string_view piece = text.substr(0, text.find('&'));
        if (piece.find('\r') == std::string_view::npos) {
          append_text_child(parent, piece);
        } else {
          append_text_child(parent, normalize_line_ends(piece));
        }
        text.remove_prefix(piece.size());
      }
    }
    return std::nullopt;
  };
  // Opens an element: checks depth, prepares its attributes, pushes it and adds its embedded text,
  // which precedes any children. `depth` counts the elements above the root, and the stack those
  // from the root down.
  const auto enter = [&](pugi::xml_node element) -> std::optional<XmlError> {
    if (depth + stack.size() + 1 > kMaxXmlDepth) {
      return error_at("elements nested too deep", impl.offset_of(element.name()));
    }
    // Only the root can already be prepared; when the stack is not empty the element is a
    // descendant that the reader has not reached.
    const bool prepared = root_prepared && stack.empty();
    if (!prepared) {
      if (auto prepared_now = impl.prepare_element(element); !prepared_now) return prepared_now.error();
    }
    stack.push_back(Open{element, start_node(element)});
    return append_text(stack.back().node, element.value(), false);
  };
  if (auto failure = enter(root)) return std::unexpected(std::move(*failure));
  pugi::xml_node next = root.first_child();
  while (true) {
    if (!next) {
      // The element is finished. It moves into its parent's children, and the walk goes on with
      // its sibling in the source. The root returns before its sibling is looked at.
      Open done = std::move(stack.back());
      stack.pop_back();
      if (stack.empty()) return std::move(done.node);
      stack.back().node.children.push_back(XmlChild{std::move(done.node)});
      next = done.source.next_sibling();
      continue;
    }
    const pugi::xml_node node = next;
    next = node.next_sibling();
    switch (node.type()) {
      case pugi::node_element:
        if (auto failure = enter(node)) return std::unexpected(std::move(*failure));
        // Replaces the sibling chosen above: the children come first, and the sibling is found
        // again when this element is closed.
        next = node.first_child();
        break;
      case pugi::node_cdata:
        if (auto failure = append_text(stack.back().node, node.value(), true)) {
          return std::unexpected(std::move(*failure));
        }
        break;
      case pugi::node_pcdata:
        if (auto failure = append_text(stack.back().node, node.value(), false)) {
          return std::unexpected(std::move(*failure));
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace

std::expected<XmlNode, PackageError> parse_xml_tree(std::string bytes, std::string_view label) {
  auto reader = XmlReader::open(std::move(bytes));
  if (!reader) return std::unexpected(PackageError::xml(label, std::move(reader.error())));
  XmlReader::Impl& impl = *reader->impl_;
  pugi::xml_node root = impl.document.first_child();
  while (root && root.type() != pugi::node_element) root = root.next_sibling();
  if (!root) return std::unexpected(PackageError::malformed(label, "no root element"));
  // The reader has given out no events here, so nothing is above the root and its attributes still
  // need preparing.
  auto tree = build_tree(impl, root, 0, false);
  if (!tree) return std::unexpected(PackageError::xml(label, std::move(tree.error())));
  return std::move(*tree);
}

// On success the reader stands behind the element: after a Start its content and End are skipped,
// and an Empty has nothing to skip. The tree holds copies and does not depend on the reader.
std::expected<XmlNode, ReadError> read_element_tree(XmlReader& reader, const XmlTag& start,
                                                    std::string_view label) {
  XmlReader::Impl& impl = *reader.impl_;
  const pugi::xml_node element = node_of(start.node_);
  // Only the element just met: the reader has normalised the attributes of what came after it.
  const bool current = start.node_ == impl.last_tag &&
                       (impl.last == XmlEventKind::Start || impl.last == XmlEventKind::Empty);
  if (!element || !current) {
    return std::unexpected(ReadError::malformed(label, "element tree taken after its start"));
  }
  const bool open = impl.last == XmlEventKind::Start;
  // The element's own depth was counted when its Start came.
  auto tree = build_tree(impl, element, open ? impl.depth - 1 : impl.depth, true);
  if (!tree) return std::unexpected(xml_error_in(label, std::move(tree.error())));
  if (open) reader.skip_element();
  return std::move(*tree);
}

// Finds the first attribute stored under this local name; the view points into the node.
std::optional<std::string_view> node_attr(const XmlNode& node, std::string_view name) {
  for (const auto& [attr_name, value] : node.attributes) {
    if (attr_name == name) return std::string_view(value);
  }
  return std::nullopt;
}

std::optional<std::string_view> node_val(const XmlNode& node) { return node_attr(node, "val"); }

// Looks at direct children only and gives the first match or null. The pointer goes into the
// parent's child list, so it lasts only while that list is left alone.
const XmlNode* node_child(const XmlNode& node, std::string_view name) {
  for (const XmlChild& child : node.children) {
    if (const XmlNode* element = child.element(); element && element->name == name) return element;
  }
  return nullptr;
}

// Searches the descendants in document order, without testing the starting node itself. A match
// nested in the first child therefore wins over a later direct child.
const XmlNode* node_find(const XmlNode& node, std::string_view name) {
  // Depth first with an explicit stack of (node, next child index).
  std::vector<std::pair<const XmlNode*, std::size_t>> stack{{&node, 0}};
  while (!stack.empty()) {
    auto& [current, index] = stack.back();
    if (index == current->children.size()) {
      stack.pop_back();
      continue;
    }
    // The index is advanced before the push below, which may move the stack's storage and leave
    // `current` and `index` dangling.
    const XmlNode* child = current->children[index++].element();
    if (!child) continue;
    if (child->name == name) return child;
    stack.emplace_back(child, 0);
  }
  return nullptr;
}

// Joins the node's own text pieces in order; text inside child elements is left out.
std::string node_text(const XmlNode& node) {
  std::string text;
  for (const XmlChild& child : node.children) {
    if (const std::string* piece = child.text()) text.append(*piece);
  }
  return text;
}

}  // namespace norva::ooxml
