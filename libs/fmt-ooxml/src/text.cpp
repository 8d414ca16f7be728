/*
 * Converts between in-memory values and the text forms used in OOXML parts: escaped strings,
 * numbers, cell references and quoted formula strings. Decoding and encoding of escaped strings
 * mirror each other, and both return the input as a borrowed view when they find nothing to work
 * on, so that result must not outlive the input. The appending functions add to the caller's
 * string, while their text-returning partners start from an empty one. Byte positions, not
 * character counts, are used throughout, with the text taken as UTF-8.
 */
#include "norva/fmt_ooxml/text.hpp"

#include <charconv>
#include <cmath>

#include "norva/engine_formula/ast.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::ooxml {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of "_xHHHH_" at `pos`, or -1.
int escape_at(std::string_view text, std::size_t pos) {
  // The length test comes first so that the fixed offsets 1 and 6 stay inside the text; callers
  // may pass positions near its end.
  if (pos + 7 > text.size() || text[pos] != '_' || text[pos + 1] != 'x' || text[pos + 6] != '_') {
    return -1;
  }
  // Builds the value from four hex digits of either case: "_x000D_" gives 13.
  int value = 0;
  for (std::size_t idx = pos + 2; idx < pos + 6; ++idx) {
    const int digit = hex_value(text[idx]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

void append_escape(std::string& out, std::uint32_t code) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  out.append("_x");
  // Takes four bits at a time from the top, so exactly four digits come out: 0x1F becomes
  // "_x001F_". Bits above the lowest 16 would be lost; the codes passed here are at most 0x9F.
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kDigits[(code >> shift) & 0xF]);
  out.push_back('_');
}

// The code of a character that must travel escaped, at `pos` (one or two bytes), or -1.
int control_at(std::string_view text, std::size_t pos, std::size_t& length) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  length = 1;
  // Tab, line feed and carriage return stay as they are; the other codes below 0x20 are escaped.
  if (byte < 0x20) return byte == '\t' || byte == '\n' || byte == '\r' ? -1 : byte;
  if (byte == 0x7F) return byte;
  // U+0080 to U+009F are stored as 0xC2 and a second byte equal to the code itself, so that byte
  // is the result: C2 85 gives 0x85 with length 2.
  if (byte == 0xC2 && pos + 1 < text.size()) {
    const auto next = static_cast<unsigned char>(text[pos + 1]);
    if (next >= 0x80 && next <= 0x9F) {
      length = 2;
      return next;
    }
  }
  return -1;
}

// Decodes the UTF-8 character starting at `pos`.
std::uint32_t decode_at(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return lead;
  // The lead byte's high bits give the length, and each further byte adds six bits: E3 80 80 gives
  // 0x3000. A character cut off by the text's end yields the value of the bytes present.
  std::size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
  std::uint32_t value = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < length && pos + k < text.size(); ++k) {
    value = (value << 6) | (static_cast<unsigned char>(text[pos + k]) & 0x3F);
  }
  return value;
}

bool is_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

void append_digits(std::string& out, std::uint64_t value) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

}  // namespace

CowText decode_xstring(std::string_view text) {
  std::size_t pos = text.find("_x");
  if (pos == std::string_view::npos) return CowText::borrowed(text);
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (pos != std::string_view::npos) {
    const int value = escape_at(text, pos);
    // A surrogate code is not a character that UTF-8 can carry, so such an escape stays as literal
    // text. As start does not move, the skipped text is copied with the next piece.
    if (value < 0 || (value >= 0xD800 && value <= 0xDFFF)) {
      pos = text.find("_x", pos + 2);
      continue;
    }
    out.append(text.substr(start, pos - start));
    platform::append_utf8(out, static_cast<char32_t>(value));
    // The search resumes behind the whole escape, so decoded output is not decoded again:
    // "_x005F_x0041_" gives "_x0041_", not "_A".
    start = pos + 7;
    pos = text.find("_x", start);
  }
  out.append(text.substr(start));
  return CowText::owned(std::move(out));
}

// Escapes control characters, and also literal text that decode_xstring would mistake for an
// escape.
CowText encode_xstring(std::string_view text) {
  const auto needs_work = [&](std::size_t pos) {
    std::size_t length;
    return control_at(text, pos, length) >= 0 || escape_at(text, pos) >= 0;
  };
  std::size_t first = 0;
  while (first < text.size() && !needs_work(first)) ++first;
  if (first == text.size()) return CowText::borrowed(text);
  std::string out(text.substr(0, first));
  out.reserve(text.size() + 16);
  std::size_t pos = first;
  while (pos < text.size()) {
    std::size_t length;
    const int control = control_at(text, pos, length);
    if (control >= 0) {
      append_escape(out, static_cast<std::uint32_t>(control));
      pos += length;
    } else if (escape_at(text, pos) >= 0) {
      // Escaping the underscore alone breaks the look-alike: "_x0041_" becomes "_x005F_x0041_".
      // The step is one byte because the closing underscore may open another: in "_x0041_x0042_"
      // both the first and the middle one are replaced.
      out.append("_x005F_");
      ++pos;
    } else {
      out.push_back(text[pos++]);
    }
  }
  return CowText::owned(std::move(out));
}

void append_xml_number(std::string& out, double value) {
  // Negative zero also compares equal to 0 and is written without its sign.
  if (value == 0) {
    out.push_back('0');
    return;
  }
  if (std::isnan(value)) {
    out.append("NaN");
    return;
  }
  if (std::isinf(value)) {
    out.append(value < 0 ? "-inf" : "inf");
    return;
  }
  char buffer[64];
  const double magnitude = std::fabs(value);
  // Within these bounds the plain decimal form is short. Outside them it could exceed the buffer,
  // as 1e300 takes 301 digits, so exponent form is used.
  if (magnitude >= 1e-5 && magnitude < 1e15) {
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr);
    return;
  }
  // Shortest digits in exponent form, then the exponent without "+" or leading zeros.
  const char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e = text.find('e');
  // Keeps the digits and the "e"; the exponent is then cleaned up: "1e+15" becomes "1e15" and
  // "1.5e-07" becomes "1.5e-7".
  out.append(text.substr(0, e + 1));
  std::string_view exponent = text.substr(e + 1);
  if (exponent.front() == '-') {
    out.push_back('-');
    exponent.remove_prefix(1);
  } else if (exponent.front() == '+') {
    exponent.remove_prefix(1);
  }
  while (exponent.size() > 1 && exponent.front() == '0') exponent.remove_prefix(1);
  out.append(exponent);
}

std::string format_xml_number(double value) {
  std::string out;
  append_xml_number(out, value);
  return out;
}

// True for a line feed anywhere or white space at either end. Other white space inside the text,
// such as a tab, does not count.
bool needs_space_preserve(std::string_view text) {
  if (text.empty()) return false;
  if (text.find('\n') != std::string_view::npos) return true;
  if (is_white_space(decode_at(text, 0))) return true;
  // Steps back over UTF-8 continuation bytes to the lead byte of the last character, since
  // decode_at must start there.
  std::size_t last = text.size() - 1;
  while (last > 0 && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80) --last;
  return is_white_space(decode_at(text, last));
}

// Dollar signs are dropped and the corners sorted, so "C5:$A$2" gives the same rectangle as
// "A2:C5". Without a colon, the one cell serves as both corners.
std::optional<model::CellRect> parse_a1_range(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (char c : text) {
    if (c != '$') plain.push_back(c);
  }
  const std::size_t colon = plain.find(':');
  const std::string_view all = plain;
  const auto first = parse_a1_cell(all.substr(0, colon));
  const auto last = parse_a1_cell(colon == std::string_view::npos ? all : all.substr(colon + 1));
  if (!first || !last) return std::nullopt;
  return model::CellRect{std::min(first->row, last->row), std::min(first->col, last->col),
                         std::max(first->row, last->row), std::max(first->col, last->col)};
}

void append_a1_cell(std::string& out, std::uint32_t row, std::uint32_t col) {
  formula::append_column_letters(out, col);
  // Rows count from 0 here and from 1 in the text. Widening before adding keeps the largest 32-bit
  // row from wrapping to 0.
  append_digits(out, std::uint64_t{row} + 1);
}

std::string a1_cell_text(std::uint32_t row, std::uint32_t col) {
  std::string out;
  append_a1_cell(out, row, col);
  return out;
}

// A range of one cell is written as "B3" rather than "B3:B3". The corners are written in the order
// given, without sorting.
std::string range_ref_text(std::uint32_t first_row, std::uint32_t first_col,
                           std::uint32_t last_row, std::uint32_t last_col) {
  std::string out;
  append_a1_cell(out, first_row, first_col);
  if (first_row != last_row || first_col != last_col) {
    out.push_back(':');
    append_a1_cell(out, last_row, last_col);
  }
  return out;
}

// Inner quotes are doubled, so a"b becomes "a""b".
std::string quote_formula_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace norva::ooxml
