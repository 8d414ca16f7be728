#pragma once
// The sheet model's side of structural edits: the refusals made before the engine moves any cell,
// and the moves of everything the model holds by position once it has.

#include <optional>
#include <vector>

#include "norva/model_sheet/error.hpp"
#include "norva/model_sheet/sheet_model.hpp"
#include "norva/model_sheet/shift.hpp"

namespace norva::model {

// The engine's refusal of an edit that would move a stored cell off the grid.
ModelError cell_off_grid_error();

// Refusals of a whole-line edit: an insertion strictly inside or a deletion touching a pivot
// table (`PivotCell`), and a column insertion that would push a table past the last column.
std::optional<ModelError> check_line_edit(const SheetModel& model, const LineEdit& edit);
// Refusals of a cell shift: a merge it would cut (`ShiftMerged`), the auto filter or a table in
// its way (`ShiftTable`), a pivot table the moving area cuts into (`PivotCell`).
std::optional<ModelError> check_cell_shift(const SheetModel& model, const BandedEdit& edit);

// Moves own styles, line information, merges, frozen panes, the auto filter and sort state, the
// annotations, pivot areas, page breaks, pictures, slicers and tables through a whole-line edit;
// rules and charts are the workbook's to move. Returns the header texts of table columns the edit
// added, for the caller to write into their cells.
std::vector<TableHeaderText> shift_sheet_lines(SheetModel& model, const LineEdit& edit);
std::vector<TableHeaderText> shift_sheet_lines(SheetModel& model, const LineRuns& edit);
// The row records moved through a whole-row edit: those of deleted rows and of rows pushed off
// the grid go.
RowRuns shifted_row_runs(RowRuns rows, const LineRuns& edit);
// Moves own styles, merges and the annotations through a cell shift; line information, breaks,
// panes, objects, filters and tables stay.
void shift_sheet_cells(SheetModel& model, const BandedEdit& edit);

// An anchor's cell positions moved through the edit and kept on the grid.
ChartAnchor shift_anchor_position(const ChartAnchor& anchor, const LineEdit& edit);

}  // namespace norva::model
