#pragma once
// Unicode white space at the ends of texts, shared by the code compiler and typed input.

#include <string_view>

namespace norva::formula::text_detail {

std::string_view trim_white_space(std::string_view text);
// Only the end: the space before a time suffix, the space after a date part.
std::string_view trim_end_white_space(std::string_view text);
// The first or the last character is white space.
bool has_white_space_at_an_end(std::string_view text);

}  // namespace norva::formula::text_detail
