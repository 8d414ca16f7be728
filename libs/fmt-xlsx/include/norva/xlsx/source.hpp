#pragma once
// What a workbook read from an .xlsx file keeps of it for the next save: the theme part as it
// was and the styles part's default font.

#include <optional>
#include <string>

#include "norva/xlsx/styles.hpp"

namespace norva::xlsx {

struct WorkbookSource {
  std::optional<std::string> theme;  // the theme part's bytes, unchanged
  DefaultFont default_font;
};

}  // namespace norva::xlsx
