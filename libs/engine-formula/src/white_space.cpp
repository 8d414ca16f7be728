/*
 * Trims or detects white space at the ends of UTF-8 text, decoding one scalar at a time from the
 * front, or from the back by first finding where the last scalar starts.
 */
#include "white_space.hpp"

#include "norva/platform/ascii.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::formula::text_detail {

namespace {

// Most texts are ASCII at their ends, which needs no property lookup.
bool is_white_space(char32_t scalar) {
  return scalar < 0x80 ? platform::ascii::is_space(scalar) : platform::is_white_space(scalar);
}

// The text must not be empty, or size() - 1 wraps around. Steps back over continuation bytes
// (10xxxxxx): for "ä", bytes C3 A4, it returns the index of C3.
std::size_t last_scalar_start(std::string_view text) {
  std::size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
    --start;
  return start;
}

}  // namespace

std::string_view trim_end_white_space(std::string_view text) {
  while (!text.empty()) {
    const std::size_t start = last_scalar_start(text);
    const auto step = platform::next_scalar(text, start);
    // The scalar must reach exactly to the end. A space followed by a stray 0x80 gives start 0 and
    // length 1 against size 2, so nothing is cut.
    if (start + step.length != text.size() || !is_white_space(step.scalar)) break;
    text = text.substr(0, start);
  }
  return text;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto step = platform::next_scalar(text, begin);
    if (!is_white_space(step.scalar)) break;
    begin += step.length;
  }
  return trim_end_white_space(text.substr(begin));
}

bool has_white_space_at_an_end(std::string_view text) {
  if (text.empty()) return false;
  if (is_white_space(platform::next_scalar(text, 0).scalar)) return true;
  const std::size_t start = last_scalar_start(text);
  const auto step = platform::next_scalar(text, start);
  return start + step.length == text.size() && is_white_space(step.scalar);
}

}  // namespace norva::formula::text_detail
