#pragma once
// The rows and cells of a worksheet part: the `sheetData` element.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "norva/engine_formula/cell_ref.hpp"
#include "norva/engine_formula/value.hpp"
#include "norva/model_sheet/workbook.hpp"
#include "norva/fmt_ooxml/xml_write.hpp"
#include "norva/xlsx/save_state.hpp"

namespace norva::xlsx {

// The cells of the rectangle that hold content or a style of their own, by row, then column.
std::vector<formula::CellRef> collect_sheet_cells(const model::Workbook& workbook,
                                                  const model::SheetRect& rect);

// A value as a cell's type attribute and value text, each absent when the value gives none.
struct CellValueXml {
  std::optional<std::string_view> type;
  std::optional<std::string> text;
};
CellValueXml cell_value_xml(const formula::Value& value);

// Writes the whole `sheetData` element, also when empty. Literal texts go to the shared string
// table; a dynamic-array formula sets `metadata`.
void write_sheet_data(ooxml::XmlWriter& writer, const model::Workbook& workbook,
                      formula::SheetId sheet, SharedStringTable& strings, bool& metadata);

}  // namespace norva::xlsx
