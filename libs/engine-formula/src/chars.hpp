#pragma once
// Character classes shared by the lexer, the parser, the printer and the R1C1 reader.

#include <cstddef>
#include <string_view>

#include "norva/platform/ascii.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::formula::chars {

inline bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!platform::ascii::is_digit(c)) return false;
  }
  return true;
}

// Identifiers start with an ASCII letter, "_", "\" or a non-ASCII alphabetic character, and go on
// with digits, ".", "?" and non-ASCII numeric characters as well.
inline bool is_ident_start(char32_t c) {
  if (c < 0x80) return platform::ascii::is_letter(c) || c == '_' || c == '\\';
  return c >= 0xAA && platform::is_alphabetic(c);
}
inline bool is_ident_char(char32_t c) {
  if (c < 0x80) {
    const char a = static_cast<char>(c);
    return platform::ascii::is_alnum(c) || a == '.' || a == '?' || a == '\\' || a == '_';
  }
  return (c >= 0xAA && platform::is_alphabetic(c)) || (c >= 0xB2 && platform::is_numeric(c));
}

inline bool is_space(char32_t c) {
  if (c < 0x80) return platform::ascii::is_space(c);
  return platform::is_white_space(c);
}

// The text without white space at either end.
inline std::string_view trim(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    const unsigned char byte = static_cast<unsigned char>(s[begin]);
    if (byte < 0x80) {
      if (!is_space(byte)) break;
      ++begin;
      continue;
    }
    const auto step = platform::next_scalar(s, begin);
    if (!is_space(step.scalar)) break;
    begin += step.length;
  }
  std::size_t end = s.size();
  while (end > begin) {
    const unsigned char byte = static_cast<unsigned char>(s[end - 1]);
    if (byte < 0x80) {
      if (!is_space(byte)) break;
      --end;
      continue;
    }
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
      --start;
    if (!is_space(platform::next_scalar(s, start).scalar)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

}  // namespace norva::formula::chars
