#pragma once
// Text kernels of the text functions over already-read arguments. Characters are Unicode scalar
// values of UTF-8 texts; positions are 1-based and counts already cut to whole numbers.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "norva/engine_formula/value.hpp"

namespace norva::formula {

// The longest text a formula may build, in characters. Every text function that can grow a
// text, and the "&" operator, checks its result against it.
inline constexpr std::size_t kMaxTextLength = 32767;

// The text itself, or #VALUE! when it holds more than kMaxTextLength characters.
Value capped_text(std::string text);
bool exceeds_text_limit(std::string_view text);

// A text built piece by piece that counts its characters as it grows, so that a join stops at
// the limit instead of building a huge text first.
class TextBuilder {
 public:
  // False once the text holds more than kMaxTextLength characters; nothing is added then.
  bool append(std::string_view piece);
  bool over_limit() const { return chars_ > kMaxTextLength; }
  // The text, or #VALUE! past the limit.
  Value result() &&;

 private:
  std::string text_;
  std::size_t chars_ = 0;
};

// Byte offset of the character at 0-based position `chars` (the end when the text is shorter).
std::size_t char_offset(std::string_view text, std::uint64_t chars);

std::string text_left(std::string_view text, std::uint64_t count);
std::string text_right(std::string_view text, std::uint64_t count);
// `start` is 1-based and at least 1.
std::string text_mid(std::string_view text, std::uint64_t start, std::uint64_t count);

std::string proper_case(std::string_view text);
std::string trim_spaces(std::string_view text);
std::string clean_text(std::string_view text);

// One-character text of a Windows-1252 code 1..255, else none.
std::optional<std::string> char_of_code(std::int64_t code);
// Windows-1252 code of the first character (63 for one the code page lacks); none for "".
std::optional<std::int64_t> code_of_text(std::string_view text);
// One-character text of a code point, none outside 1..U+10FFFF or in the surrogates.
std::optional<std::string> unichar_of(std::int64_t code_point);

// 1-based position of `find` in `within` at or after `start`; none when absent or `start` is
// outside 1..length + 1.
std::optional<std::uint64_t> find_text(std::string_view find, std::string_view within,
                                       std::int64_t start);
// SEARCH: case-insensitive with "*", "?" and "~" escapes; the match may end anywhere.
std::optional<std::uint64_t> search_text(std::string_view find, std::string_view within,
                                         std::int64_t start);

// Without an instance every occurrence is replaced; the instance is at least 1. #VALUE! when
// the result would pass kMaxTextLength.
Value substitute_text(std::string_view text, std::string_view old_text, std::string_view new_text,
                      std::optional<std::uint64_t> instance);
// `start` at least 1.
std::string replace_text(std::string_view old_text, std::uint64_t start, std::uint64_t count,
                         std::string_view new_text);

// FIXED: decimals at most 127; #NUM! when rounding overflows.
std::expected<std::string, ErrorKind> fixed_text(double number, std::int64_t decimals,
                                                 bool no_commas);
// NUMBERVALUE after its separators are chosen (no group separator when none).
std::expected<double, ErrorKind> number_value(std::string_view text, char32_t decimal,
                                              std::optional<char32_t> group);

}  // namespace norva::formula
