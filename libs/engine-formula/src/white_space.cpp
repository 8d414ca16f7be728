#include "white_space.hpp"

#include "norva/platform/unicode.hpp"

namespace norva::formula::text_detail {

std::string_view trim_end_white_space(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
      --start;
    const auto step = platform::next_scalar(text, start);
    if (start + step.length != end || !platform::is_white_space(step.scalar)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto step = platform::next_scalar(text, begin);
    if (!platform::is_white_space(step.scalar)) break;
    begin += step.length;
  }
  return trim_end_white_space(text.substr(begin));
}

}  // namespace norva::formula::text_detail
