#pragma once
// The cell edit and cell restore commands and the many-cell writer they share.

#include <span>
#include <vector>

#include "norva/core/doc.hpp"

namespace norva::core {

struct CellsWritten {
  std::vector<commands::SavedCell> before;  // the prior state of every written cell, in order
  formula::RecalcOutcome outcome;
};

// Puts each cell's input and own style in place, in order, inside one change-tracking bracket.
// The caller has checked the sheet, the positions and the style ids. When a write is refused,
// the cells written so far are journalled for the rollback and the error is returned.
CoreResult<CellsWritten> write_cells(ExecContext& ctx, SheetId sheet,
                                     std::span<const commands::SavedCell> cells,
                                     formula::CellTextSource source);

}  // namespace norva::core
