#pragma once
// The styles part on save, and the list of differential formats whose positions the worksheets
// and the styles part refer to as dxfId.

#include <string>

#include "norva/model_sheet/workbook.hpp"
#include "norva/xlsx/save_state.hpp"
#include "norva/xlsx/styles.hpp"

namespace norva::xlsx {

// The formats of the sheets' rules, then the colour formats of their filters and sort keys, then
// those of the custom table styles, each once.
DxfList collect_dxfs(const model::Workbook& workbook);
void append_table_style_dxfs(DxfList& dxfs, const model::TableStyles& table_styles);

// One `xf` per style of the table, at the position of its StyleId.
std::string write_styles(const model::StyleTable& styles, const DefaultFont& default_font,
                         const DxfList& dxfs, const model::TableStyles& table_styles);

}  // namespace norva::xlsx
