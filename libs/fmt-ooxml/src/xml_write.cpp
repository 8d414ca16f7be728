/*
 * Builds XML text in memory by appending to one string, escaping values on the way and dropping
 * characters that XML cannot hold. Attribute values and element text share one escaping loop,
 * which a byte table per mode drives so that runs of plain bytes are copied whole. Element and
 * attribute names are appended as given, with no escaping. A writer starts as a document with a
 * declaration or as an empty fragment, collects tags and text in call order without tracking which
 * elements are open, and gives up its string when finished.
 */
#include "norva/fmt_ooxml/xml_write.hpp"

#include <array>
#include <cstdint>

namespace norva::ooxml {
namespace {

enum class Mode : std::uint8_t { Attribute, Text };

// Per mode, the bytes that need a look: ones to escape, ones to drop, and 0xEF, which starts the
// non-characters U+FFFE and U+FFFF.
struct ByteTable {
  std::array<bool, 256> attribute{};
  std::array<bool, 256> text{};
};

// A parser turns a raw tab or line feed in an attribute into a space, and a raw carriage return
// into a line feed. So an attribute flags all three for escaping, while text flags the carriage
// return and lets the other two through.
constexpr ByteTable make_table() {
  ByteTable table;
  for (int c = 0; c < 0x20; ++c) {
    const bool allowed = c == '\t' || c == '\n' || c == '\r';
    table.attribute[c] = true;
    table.text[c] = !allowed || c == '\r';
  }
  for (unsigned char c : {'<', '>', '&'}) {
    table.attribute[c] = table.text[c] = true;
  }
  table.attribute['"'] = table.attribute['\''] = true;
  table.attribute[0xEF] = table.text[0xEF] = true;
  return table;
}
constexpr ByteTable kTable = make_table();

const std::array<bool, 256>& table_for(Mode mode) {
  return mode == Mode::Attribute ? kTable.attribute : kTable.text;
}

std::string_view replacement(Mode mode, char c) {
  switch (c) {
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '&':
      return "&amp;";
    case '"':
      return mode == Mode::Text ? std::string_view() : "&quot;";
    case '\'':
      return mode == Mode::Text ? std::string_view() : "&apos;";
    case '\t':
      return mode == Mode::Attribute ? "&#9;" : std::string_view();
    case '\n':
      return mode == Mode::Attribute ? "&#10;" : std::string_view();
    case '\r':
      return "&#13;";
    default:
      return {};
  }
}

// Copies the unflagged run before each flagged byte, then its replacement. `start` is the first
// byte not yet copied, so each branch that consumes bytes must move it. For `a<b` the loop appends
// `a` and `&lt;` at index 1, sets `start` to 2, and the last append adds `b`.
void append_escaped(std::string& out, std::string_view value, Mode mode) {
  const auto& flagged = table_for(mode);
  std::size_t start = 0;
  const std::size_t size = value.size();
  for (std::size_t idx = 0; idx < size; ++idx) {
    const auto byte = static_cast<unsigned char>(value[idx]);
    if (!flagged[byte]) continue;
    if (byte == 0xEF) {
      // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
      const bool non_character = idx + 2 < size &&
                                 static_cast<unsigned char>(value[idx + 1]) == 0xBF &&
                                 (static_cast<unsigned char>(value[idx + 2]) & 0xFE) == 0xBE;
      // 0xEF also starts ordinary characters: U+FFFD is EF BF BD, and BD masked with FE is BC, so
      // it stays in the current run and `start` does not move.
      if (!non_character) continue;
      out.append(value.substr(start, idx - start));
      idx += 2;
      start = idx + 1;
      continue;
    }
    out.append(value.substr(start, idx - start));
    start = idx + 1;
    const std::string_view ref = replacement(mode, value[idx]);
    if (!ref.empty()) {
      out.append(ref);
    } else if (byte >= 0x20 || byte == '\t' || byte == '\n') {
      out.push_back(value[idx]);
    }
    // Otherwise a control character XML cannot carry: dropped.
  }
  out.append(value.substr(start));
}

}  // namespace

void append_attribute_value(std::string& out, std::string_view value) {
  append_escaped(out, value, Mode::Attribute);
}
void append_element_text(std::string& out, std::string_view text) {
  append_escaped(out, text, Mode::Text);
}
void append_markup_attribute(std::string& out, std::string_view name, std::string_view value) {
  out.push_back(' ');
  out.append(name);
  out.append("=\"");
  append_attribute_value(out, value);
  out.push_back('"');
}

// Drops the same characters as the escaping functions but writes no references, so the result
// still needs escaping before it goes into markup.
std::string strip_non_xml_chars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t idx = 0; idx < text.size(); ++idx) {
    const auto byte = static_cast<unsigned char>(text[idx]);
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') continue;
    if (byte == 0xEF && idx + 2 < text.size() && static_cast<unsigned char>(text[idx + 1]) == 0xBF &&
        (static_cast<unsigned char>(text[idx + 2]) & 0xFE) == 0xBE) {
      idx += 2;
      continue;
    }
    out.push_back(text[idx]);
  }
  return out;
}

void XmlWriter::append_start_tag_content(std::string_view name, XmlAttrs attrs) {
  out_.append(name);
  for (const XmlAttr& attr : attrs) {
    out_.push_back(' ');
    out_.append(attr.name);
    out_.append("=\"");
    append_attribute_value(out_, attr.value);
    out_.push_back('"');
  }
}

void XmlWriter::start_element(std::string_view name, XmlAttrs attrs) {
  out_.push_back('<');
  append_start_tag_content(name, attrs);
  out_.push_back('>');
}

void XmlWriter::empty_element(std::string_view name, XmlAttrs attrs) {
  out_.push_back('<');
  append_start_tag_content(name, attrs);
  out_.append("/>");
}

void XmlWriter::end_element(std::string_view name) {
  out_.append("</");
  out_.append(name);
  out_.push_back('>');
}

void XmlWriter::text_element(std::string_view name, XmlAttrs attrs, std::string_view text) {
  start_element(name, attrs);
  append_element_text(out_, text);
  end_element(name);
}

void XmlWriter::write_text(std::string_view text) { append_element_text(out_, text); }

// `content` goes in as it stands, so its values must be escaped already, as `start_tag_bytes`
// leaves them.
void XmlWriter::start_tag(std::string_view content) {
  out_.push_back('<');
  out_.append(content);
  out_.push_back('>');
}

void XmlWriter::empty_tag(std::string_view content) {
  out_.push_back('<');
  out_.append(content);
  out_.append("/>");
}

XmlWriter new_xml_document() {
  XmlWriter writer;
  writer.out_.append(kXmlDeclaration);
  writer.out_.append("\r\n");
  return writer;
}

XmlWriter new_xml_fragment() { return XmlWriter(); }

std::string finish_xml(XmlWriter&& writer) { return std::move(writer.out_); }

std::string start_tag_bytes(std::string_view name, XmlAttrs attrs) {
  XmlWriter writer;
  writer.append_start_tag_content(name, attrs);
  return finish_xml(std::move(writer));
}

}  // namespace norva::ooxml
