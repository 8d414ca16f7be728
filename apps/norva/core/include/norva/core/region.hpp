#pragma once
// Walks over the occupied cells of a rectangle in row-major order, and the cell before-images
// built on them.

#include <functional>
#include <vector>

#include "norva/core/command.hpp"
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

}  // namespace norva::core
