#pragma once
// The cell edit and cell restore commands, the many-cell writer they share and the sheet-range
// check of rectangle commands.

#include <span>
#include <vector>

#include "norva/core/doc.hpp"

namespace norva::core {

// Unknown sheet, a rectangle past the grid or turned over, or more than 4,194,304 cells.
CoreResult<void> check_sheet_range(const model::Workbook& workbook, SheetId sheet, std::uint32_t r0,
                                   std::uint32_t c0, std::uint32_t r1, std::uint32_t c1);

struct CellsWritten {
  std::vector<commands::SavedCell> before;  // the prior state of every written cell, in order
  formula::RecalcOutcome outcome;
};

// Puts each cell's input and own style in place, in order, inside one change-tracking bracket.
// The caller has checked the sheet, the positions and the style ids. When a write is refused,
// the cells written so far are journalled for the rollback and the error is returned.
CoreResult<CellsWritten> write_cells(ExecContext& ctx, SheetId sheet,
                                     std::span<const commands::SavedCell> cells);

}  // namespace norva::core
