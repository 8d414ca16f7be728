#pragma once
// Walks over the stored cells of a rectangle, rows ascending and columns ascending within a row.
// A walk costs what the sheet stores, never the size of the rectangle: a cell at the grid's last
// position does not make a walk over a sheet's used extent visit seventeen billion positions.

#include <cstdint>
#include <functional>
#include <vector>

#include "norva/model_sheet/workbook.hpp"

namespace norva::model {

// A position that holds content in the engine or an own style.
struct StoredCell {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  formula::CellView content{};
  StyleId own_style = 0;
};

// Visits every stored cell of the rectangle clipped to the sheet's used extent; the visitor
// returns false to stop.
void walk_region_stored(const Workbook& workbook, const SheetRect& rect,
                        const std::function<bool(const StoredCell&)>& visit);
// The same walk over positions alone, for a caller that reads the cells in its own way: no
// content is copied, however long its text.
void walk_region_positions(const Workbook& workbook, const SheetRect& rect,
                           const std::function<bool(std::uint32_t row, std::uint32_t col)>& visit);

// The rectangle clipped to the sheet's used extent, cut into bands of whole rows, in row order,
// that walks may visit on several threads at once; one band where the rectangle is much larger
// than what the sheet stores, whose walk lists the stored cells instead of visiting each place.
std::vector<SheetRect> region_walk_bands(const Workbook& workbook, const SheetRect& rect);

}  // namespace norva::model
