#pragma once

#include <cstdint>
#include <string_view>

namespace norva::xlsx {

// Calculation mode of `calcPr`: 0 automatic, 1 automatic except tables, 2 manual.
std::uint8_t parse_calc_mode(std::string_view text);

}  // namespace norva::xlsx
