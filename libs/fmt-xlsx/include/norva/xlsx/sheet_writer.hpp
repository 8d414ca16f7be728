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
#include "norva/platform/worker_pool.hpp"
#include "norva/xlsx/save_state.hpp"

namespace norva::xlsx {

// The cells of the rectangle that hold content or a style of their own, by row, then column.
std::vector<formula::CellRef> collect_sheet_cells(const model::Workbook& workbook,
                                                  const model::SheetRect& rect);

// A value as a cell's type attribute and value text, each absent when the value gives none; a
// text made for the value is written into `room`, which the result then points into.
struct CellValueXml {
  std::optional<std::string_view> type;
  std::optional<std::string_view> text;
};
CellValueXml cell_value_xml(const formula::Value& value, std::string& room);

// The whole `sheetData` element, also when empty, as pieces of markup to copy in order into the
// worksheet part, and whether a cell was written as a dynamic-array formula. Literal texts go to
// the shared string table in cell order; the rows are serialised on the pool, with the same
// bytes for any number of threads.
struct SheetData {
  std::vector<std::string> pieces;
  bool metadata = false;
};
SheetData write_sheet_data(const model::Workbook& workbook, formula::SheetId sheet,
                           SharedStringTable& strings, platform::WorkerPool& pool);

}  // namespace norva::xlsx
