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

// The whole `sheetData` element, also when empty, as pieces of markup made on demand. Literal
// texts go to the shared string table in cell order as it is built; each piece is a run of rows
// that any thread may print at any time after, with the same bytes for any number of threads.
class SheetRows {
 public:
  SheetRows(const model::Workbook& workbook, formula::SheetId sheet, SharedStringTable& strings,
            platform::WorkerPool& pool);
  std::size_t piece_count() const { return 2 + (rows_.size() + kRowsPerPiece - 1) / kRowsPerPiece; }
  std::string piece(std::size_t index) const;
  // Whether a cell of the pieces printed was written as a dynamic-array formula.
  bool metadata() const;

 private:
  static constexpr std::size_t kRowsPerPiece = 2048;
  struct Row {
    std::uint32_t row = 0;
    const model::RowInfo* info = nullptr;
    std::size_t first_cell = 0;
    std::size_t end_cell = 0;
  };
  std::string rows_piece(std::size_t chunk) const;

  const model::Workbook& workbook_;
  formula::SheetId sheet_ = 0;
  std::vector<formula::CellRef> cells_;
  std::vector<std::uint32_t> string_index_;  // of each cell, for a literal text
  std::vector<Row> rows_;
  // One flag a piece of rows, each set by the thread printing it.
  mutable std::vector<std::uint8_t> piece_metadata_;
};

}  // namespace norva::xlsx
