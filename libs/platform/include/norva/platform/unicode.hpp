#pragma once
// Unicode services over ICU: case mappings, character properties and UTF-8/UTF-16 conversion.
// All texts are UTF-8; invalid sequences count as U+FFFD wherever a text is read by scalar value.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace norva::platform {

// One step of a UTF-8 walk: the scalar at an offset and how many bytes it takes. A malformed or
// truncated sequence yields U+FFFD with the length of its maximal invalid prefix (at least 1).
struct Utf8Step {
  char32_t scalar;
  std::size_t length;
};
Utf8Step next_scalar(std::string_view utf8, std::size_t offset);

// Appends the UTF-8 form of a scalar (a surrogate or a value past U+10FFFF appends U+FFFD).
void append_utf8(std::string& out, char32_t scalar);

// Number of Unicode scalar values in the text.
std::size_t scalar_count(std::string_view utf8);

// Full case mappings of the root locale (one character may map to several; final sigma applies).
std::string to_lower(std::string_view utf8);
std::string to_upper(std::string_view utf8);

// True when the full lower-case mappings of both texts are equal, scalar by scalar; no other
// normalisation and no trimming.
bool eq_ignore_case(std::string_view a, std::string_view b);

// Character properties.
bool is_alphabetic(char32_t scalar);
bool is_white_space(char32_t scalar);
bool is_decimal_digit(char32_t scalar);  // general category Nd
bool is_numeric(char32_t scalar);        // general categories Nd, Nl, No

// The text without the Unicode white space at both ends.
std::string_view trim_white_space(std::string_view utf8);

// The two-letter general category ("Lu", "Nd", "Zs", ...) of a scalar.
std::string_view general_category(char32_t scalar);

// UTF-8 <-> UTF-16. Invalid input units become U+FFFD.
std::u16string utf8_to_utf16(std::string_view utf8);
std::string utf16_to_utf8(std::u16string_view utf16);

// Number of UTF-16 code units the text takes.
std::size_t utf16_length(std::string_view utf8);

}  // namespace norva::platform
