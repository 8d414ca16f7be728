/*
 * Decodes, encodes and measures UTF-8 and answers character questions through ICU's property
 * tables. Everything that reads UTF-8 here steps through next_scalar, which turns malformed bytes
 * into U+FFFD and always advances by at least one byte, so the loops built on it end on any input.
 * Case mapping goes through UTF-16 and back, because ICU's string functions work on that form. No
 * state is kept between calls.
 */
#include "norva/platform/unicode.hpp"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <vector>

namespace norva::platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

enum class CaseMapping { lower, upper };

std::string map_case(std::string_view utf8, CaseMapping mapping) {
  // Pure ASCII takes the short path; ICU is asked only for texts that need it.
  bool ascii = true;
  for (unsigned char byte : utf8) {
    if (byte >= 0x80) {
      ascii = false;
      break;
    }
  }
  // Besides being quicker, this path cannot change the length, since each ASCII letter maps to the
  // one 32 away.
  if (ascii) {
    std::string out(utf8);
    for (char& ch : out) {
      if (mapping == CaseMapping::lower && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
      if (mapping == CaseMapping::upper && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    }
    return out;
  }
  std::u16string source = utf8_to_utf16(utf8);
  // Mapping can lengthen a text: "ß" becomes "SS" in upper case. Seventeen of them get 33 units of
  // room but need 34, so the first attempt overflows, ICU reports 34, and the second attempt runs
  // with exactly that size.
  std::u16string target(source.size() + 16, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    auto* dest = reinterpret_cast<UChar*>(target.data());
    auto* src = reinterpret_cast<const UChar*>(source.data());
    auto capacity = static_cast<int32_t>(target.size());
    auto length = static_cast<int32_t>(source.size());
    int32_t written = mapping == CaseMapping::lower
                          ? u_strToLower(dest, capacity, src, length, "", &status)
                          : u_strToUpper(dest, capacity, src, length, "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      target.assign(static_cast<std::size_t>(written), u'\0');
      continue;
    }
    // A failure hands back the input as it came, malformed bytes included, whereas a successful
    // mapping has replaced them by U+FFFD.
    if (U_FAILURE(status)) return std::string(utf8);
    target.resize(static_cast<std::size_t>(written));
    return utf16_to_utf8(target);
  }
  return std::string(utf8);
}

}  // namespace

// Needs offset < utf8.size(). The bytes E2 82 AC give 0x2, then 0x82, then 0x20AC, with length 3.
// A real U+FFFD in the text returns the same scalar as a fault, and length does not always tell
// them apart, so a caller that cares must look at the bytes.
Utf8Step next_scalar(std::string_view utf8, std::size_t offset) {
  const auto lead = static_cast<unsigned char>(utf8[offset]);
  if (lead < 0x80) return {lead, 1};
  std::size_t need;
  char32_t scalar;
  unsigned char lower = 0x80, upper = 0xBF;  // bounds of the second byte (RFC 3629 table)
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    scalar = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    scalar = lead & 0x0F;
    // The narrowed bounds shut out overlong forms (after E0 and F0), surrogates (after ED) and
    // values above 0x10FFFF (after F4), so a decoded scalar needs no range check afterwards.
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    scalar = lead & 0x07;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    return {kReplacement, 1};
  }
  std::size_t length = 1;
  for (std::size_t idx = 0; idx < need; ++idx) {
    if (offset + length >= utf8.size()) return {kReplacement, length};
    const auto byte = static_cast<unsigned char>(utf8[offset + length]);
    if (idx == 0 ? (byte < lower || byte > upper) : !is_continuation(byte)) {
      // The offending byte is not counted, so it is read again as a possible lead: E2 82 41 yields
      // one U+FFFD of length 2, then "A".
      return {kReplacement, length};
    }
    scalar = (scalar << 6) | (byte & 0x3F);
    ++length;
  }
  return {scalar, length};
}

void append_utf8(std::string& out, char32_t scalar) {
  // Surrogates and values past the Unicode range have no UTF-8 form; replacing them first keeps
  // the output well-formed.
  if ((scalar >= 0xD800 && scalar <= 0xDFFF) || scalar > 0x10FFFF) scalar = kReplacement;
  if (scalar < 0x80) {
    out.push_back(static_cast<char>(scalar));
  } else if (scalar < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else if (scalar < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  }
}

std::size_t scalar_count(std::string_view utf8) {
  std::size_t count = 0;
  for (std::size_t offset = 0; offset < utf8.size(); offset += next_scalar(utf8, offset).length) {
    ++count;
  }
  return count;
}

std::string to_lower(std::string_view utf8) { return map_case(utf8, CaseMapping::lower); }
std::string to_upper(std::string_view utf8) { return map_case(utf8, CaseMapping::upper); }

bool eq_ignore_case(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // This compares lower-case mappings, not case foldings, so "É" equals "é" but "ß" does not equal
  // "SS".
  return to_lower(a) == to_lower(b);
}

bool is_alphabetic(char32_t scalar) {
  return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_ALPHABETIC);
}

bool is_white_space(char32_t scalar) {
  return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_WHITE_SPACE);
}

bool is_decimal_digit(char32_t scalar) {
  return u_charType(static_cast<UChar32>(scalar)) == U_DECIMAL_DIGIT_NUMBER;
}

bool is_numeric(char32_t scalar) {
  const auto type = u_charType(static_cast<UChar32>(scalar));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// The result views the caller's bytes and lives no longer than they do. For " a b " first ends at
// 1 and last at 4, giving "a b"; for empty or all-white text first stays at the size and last at
// 0, giving an empty view.
std::string_view trim_white_space(std::string_view utf8) {
  std::size_t first = utf8.size();
  std::size_t last = 0;
  for (std::size_t offset = 0; offset < utf8.size();) {
    const Utf8Step step = next_scalar(utf8, offset);
    if (!is_white_space(step.scalar)) {
      first = std::min(first, offset);
      last = offset + step.length;
    }
    offset += step.length;
  }
  return first < last ? utf8.substr(first, last - first) : std::string_view{};
}

std::string_view general_category(char32_t scalar) {
  // Indexed by UCharCategory.
  static constexpr std::string_view names[] = {
      "Cn", "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Me", "Mc", "Nd", "Nl", "No", "Zs", "Zl", "Zp",
      "Cc", "Cf", "Co", "Cs", "Pd", "Ps", "Pe", "Pc", "Po", "Sm", "Sc", "Sk", "So", "Pi", "Pf"};
  const auto type = static_cast<std::size_t>(u_charType(static_cast<UChar32>(scalar)));
  return type < std::size(names) ? names[type] : "Cn";
}

std::u16string utf8_to_utf16(std::string_view utf8) {
  std::u16string out;
  // Enough for any input: no sequence yields more UTF-16 units than it has bytes.
  out.reserve(utf8.size());
  for (std::size_t offset = 0; offset < utf8.size();) {
    const Utf8Step step = next_scalar(utf8, offset);
    offset += step.length;
    if (step.scalar >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper bits give D83D and whose low ten bits give DE00.
      const char32_t value = step.scalar - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(step.scalar));
    }
  }
  return out;
}

std::string utf16_to_utf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t idx = 0; idx < utf16.size(); ++idx) {
    char32_t unit = utf16[idx];
    if (unit >= 0xD800 && unit <= 0xDBFF && idx + 1 < utf16.size() && utf16[idx + 1] >= 0xDC00 &&
        utf16[idx + 1] <= 0xDFFF) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (utf16[idx + 1] - 0xDC00);
      ++idx;
    }
    append_utf8(out, unit);  // a lone surrogate becomes U+FFFD
  }
  return out;
}

// Equals utf8_to_utf16(utf8).size() without building the string, so both must treat malformed
// bytes alike.
std::size_t utf16_length(std::string_view utf8) {
  std::size_t units = 0;
  for (std::size_t offset = 0; offset < utf8.size();) {
    const Utf8Step step = next_scalar(utf8, offset);
    offset += step.length;
    units += step.scalar >= 0x10000 ? 2 : 1;
  }
  return units;
}

}  // namespace norva::platform
