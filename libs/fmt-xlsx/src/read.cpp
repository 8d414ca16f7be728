#include "norva/xlsx/read.hpp"

namespace norva::xlsx {

std::uint8_t parse_calc_mode(std::string_view text) {
  if (text == "autoNoTable") return 1;
  if (text == "manual") return 2;
  return 0;
}

}  // namespace norva::xlsx
