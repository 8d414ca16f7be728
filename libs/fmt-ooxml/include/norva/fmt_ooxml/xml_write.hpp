#pragma once
// XmlWriter: every XML part is written through it into one growing buffer. A part starts with the
// declaration and CR LF; everything after it stands on one line, an empty element closes with
// "/>" straight after its last attribute, characters XML 1.0 cannot carry are dropped, and values
// are escaped here, so part writers hand over plain text. Writing cannot fail; the writer does not
// track open elements (the part writer closes what it opens).

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norva::ooxml {

// The declaration every written part begins with, before its CR LF.
inline constexpr std::string_view kXmlDeclaration =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

struct XmlAttr {
  std::string_view name;
  std::string_view value;
};

// An ordered attribute list, from a brace list at the call or from a vector built beforehand.
// Names are written unchanged; repeated names are kept.
class XmlAttrs {
 public:
  XmlAttrs() = default;
  XmlAttrs(std::initializer_list<XmlAttr> list) : items_(list.begin(), list.size()) {}
  XmlAttrs(std::span<const XmlAttr> items) : items_(items) {}
  XmlAttrs(const std::vector<XmlAttr>& items) : items_(items) {}
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  std::size_t size() const { return items_.size(); }

 private:
  std::span<const XmlAttr> items_;
};

class XmlWriter {
 public:
  // "<" name attributes ">".
  void start_element(std::string_view name, XmlAttrs attrs = {});
  // "<" name attributes "/>".
  void empty_element(std::string_view name, XmlAttrs attrs = {});
  // "</" name ">".
  void end_element(std::string_view name);
  // Start tag, escaped text, end tag; an empty text still gives both tags.
  void text_element(std::string_view name, XmlAttrs attrs, std::string_view text);
  void text_element(std::string_view name, std::string_view text) { text_element(name, {}, text); }
  // The text cleaned and escaped as element text, with no markup around it.
  void write_text(std::string_view text);
  // A start tag or empty-element tag from content made by start_tag_bytes.
  void start_tag(std::string_view content);
  void empty_tag(std::string_view content);

  // The bytes written so far (for callers that measure or peek).
  const std::string& buffer() const { return out_; }
  // Reserves room for a part whose size the caller can estimate.
  void reserve(std::size_t bytes) { out_.reserve(bytes); }

 private:
  friend XmlWriter new_xml_document();
  friend XmlWriter new_xml_fragment();
  friend std::string finish_xml(XmlWriter&& writer);
  friend std::string start_tag_bytes(std::string_view name, XmlAttrs attrs);
  XmlWriter() = default;
  void append_start_tag_content(std::string_view name, XmlAttrs attrs);
  std::string out_;
};

// A writer whose buffer already holds the declaration followed by CR LF.
XmlWriter new_xml_document();
// A writer of markup to join into a part, without the declaration.
XmlWriter new_xml_fragment();
// The part's bytes; the writer is used up.
std::string finish_xml(XmlWriter&& writer);

// The start-tag content: the name, then for each attribute ` name="value"` with the value cleaned
// and escaped.
std::string start_tag_bytes(std::string_view name, XmlAttrs attrs);

// The text without the characters XML 1.0 does not allow in a document.
std::string strip_non_xml_chars(std::string_view text);

// Appends a value cleaned and escaped for an attribute (quotes, apostrophe, tab, LF and CR as
// references) or for element text ("<", ">", "&" and CR only).
void append_attribute_value(std::string& out, std::string_view value);
void append_element_text(std::string& out, std::string_view text);
// Appends ` name="value"` for the parts assembled as text (relationships, content types), the
// value cleaned and escaped as any attribute: a link target can hold what XML cannot carry.
void append_markup_attribute(std::string& out, std::string_view name, std::string_view value);

}  // namespace norva::ooxml
