#pragma once
// Walks over the occupied cells of a rectangle in row-major order, and the cell before-images
// built on them.

#include <functional>
#include <vector>

#include "norva/core/command.hpp"
#include "norva/core/core_error.hpp"
#include "norva/model_sheet/region_walk.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::core {

using VisitedCell = model::StoredCell;

// Visits every occupied cell (content in the engine, or an own style) of the rectangle clipped
// to the sheet's used extent, rows ascending, columns ascending within a row; the visitor
// returns false to stop.
inline void walk_region(const model::Workbook& workbook, const model::SheetRect& rect,
                        const std::function<bool(const VisitedCell&)>& visit) {
  model::walk_region_stored(workbook, rect, visit);
}

// The occupied cells of a rectangle with their input text and own style.
std::vector<commands::SavedCell> collect_cell_inputs(const model::Workbook& workbook,
                                                     const model::SheetRect& rect);

// The cells of a rectangle holding a literal or a formula; pieces of spilled arrays and cells
// with only a style are left out.
std::vector<commands::SavedCell> collect_cleared_cells(const model::Workbook& workbook,
                                                       const model::SheetRect& rect);

// The block of content cells around a cell, diagonal neighbours included: the range a one-cell
// sort, filter or table takes. The sheet must exist and the cell lie on the grid.
CoreResult<CellRect> query_current_region(const model::Workbook& workbook, SheetId sheet,
                                          std::uint32_t row, std::uint32_t col);

// The last row of the run of filled cells that starts at the cell and goes down its column;
// none when the cell is empty. The walk costs what the column stores.
CoreResult<std::optional<std::uint32_t>> query_run_end(const model::Workbook& workbook,
                                                       SheetId sheet, std::uint32_t row,
                                                       std::uint32_t col);

// What an edit of a rectangle would cut, answered from the sheet's arrays and merges so that
// the page need not hold the rectangle's cells.
struct RangeFacts {
  bool spilled = false;      // a cell of the rectangle is a spilled piece of an array
  bool array_part = false;   // ... of an array whose anchor lies outside the rectangle
  bool merged = false;       // a merged area meets the rectangle
  bool merge_split = false;  // the rectangle holds part of a merged area, not all of it
};
CoreResult<RangeFacts> query_range_checks(const model::Workbook& workbook, SheetId sheet,
                                          const CellRect& rect);

// Whether merging a rectangle would discard values, as the merge's question needs it: more than
// one cell with input in the whole rectangle, and in some one row of it.
struct MergeLoss {
  bool whole = false;
  bool row = false;
};
CoreResult<MergeLoss> query_merge_loss(const model::Workbook& workbook, SheetId sheet,
                                       const CellRect& rect);

// The shown texts of a rectangle as a copy hands them to the clipboard: fields by tab, rows by
// line feed, a field quoted when it starts with a quote or holds a tab or line break, a number's
// text without the padding its format adds. Costs what the rectangle stores, not its size.
CoreResult<std::string> query_range_text(const model::Workbook& workbook, SheetId sheet,
                                         const CellRect& rect);

}  // namespace norva::core
