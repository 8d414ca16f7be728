#pragma once
// Helpers shared by the compiler and the renderers of number-format codes.

#include <cstdint>
#include <string>
#include <string_view>

#include "norva/engine_formula/numfmt.hpp"

namespace norva::formula::numfmt_detail {

// Marks the place of a fill in rendered text; the fill character follows it.
inline constexpr char32_t kFillMarker = 0xE000;
inline constexpr std::string_view kFillMarkerUtf8 = "\xEE\x80\x80";

bool has_date_token(const FormatSection& section);
bool has_token(const FormatSection& section, FormatTokenKind kind);

void append_token_text(std::string& out, const FormatToken& token);

// v / 10^exponent without overflowing the power for exponents near the double range.
double divide_by_power_of_ten(double v, int exponent);

}  // namespace norva::formula::numfmt_detail
