#pragma once
// What the command families share beside their descriptors.

#include <functional>
#include <span>

#include "norva/core/cell_commands.hpp"
#include "norva/core/doc.hpp"
#include "norva/model_sheet/shift.hpp"
#include "norva/model_sheet/sortfilter_workbook.hpp"

namespace norva::core {

// One restoreCells per sheet, in ascending id, of the formulas in the engine's rewrite journal
// (open around the edit), each with its style at its position after the edit; one whose cell the
// edit removed (no position) is left out.
std::vector<NorvaCommand> formula_restores(
    const model::Workbook& workbook, std::vector<formula::FormulaText> rewritten,
    const std::function<std::optional<CellRef>(const CellRef&)>& position_now);

// A rename back re-spells also what named the new name before the rename brought it in, so a
// rename's undo runs, after renaming back, these restores of what mentions the new name (ASCII
// letters matched in either case) as it stands before the rename. Every defined name, when one
// mentions it:
std::optional<NorvaCommand> names_mentioning(const model::Workbook& workbook,
                                             std::string_view name);
// The rule, validation, chart and sparkline lists of the sheets but `skipped` where a text
// mentions it, and the pivot state when a cache's range source is a sheet of that name.
std::vector<NorvaCommand> records_mentioning(const model::Workbook& workbook, std::string_view name,
                                             std::optional<SheetId> skipped = std::nullopt);

// What moved lines answer: the patch and the way back, which runs `first` (the inverse of what
// followed the move, as the image of emptied lines), moves the lines back, gives the moved
// formulas back their texts and runs `last` (a sort's filter state). The lines have moved
// already, so a fault (out of memory) before the outcome is made leaves the way back in the
// journal for the rollback. `moves_only`: every line kept its cells whole (none was emptied), which
// the patch tells the error checks.
CoreResult<CommandOutcome> permuted_outcome(ExecContext& ctx, model::PermutedCells moved,
                                            formula::RecalcOutcome recalc,
                                            std::optional<NorvaCommand> first,
                                            std::optional<commands::RestoreFilterState> last,
                                            bool moves_only);

// Makes every shown table header cell and its column name agree again after a command: the
// cell's text renames the column, and the cell is rewritten as that literal text. Only tables
// whose header cells the patch lists are looked at, or every table when the patch moved cells
// or sheets. The sub-commands run through the executor; their outcomes are joined, the last
// inverse first, also when one fails and the synchronisation stops there.
CommandOutcome sync_table_headers(ExecContext& ctx, const Patch& patch);
// The display text of a header cell, empty for an empty cell.
std::string header_text(const model::Workbook& workbook, const CellRef& cell);
// Whether the cell holds exactly this text as a literal.
bool holds_literal_text(const model::Workbook& workbook, const CellRef& cell,
                        std::string_view text);

// A line record as the restore commands carry it.
model::ColView col_view(std::uint32_t col, const model::ColInfo& info);
model::RowView row_view(std::uint32_t row, const model::RowInfo& info);

// An edit that moves cells, run with the engine's rewrite journal open: `move` sets its flag
// once the cells have moved. A refusal, or a fault before they moved, closes the journal and
// leaves the step undone. Once they have moved, `answer` makes the outcome from the edit's and
// the texts the journal kept of rewritten formulas; a fault after the move leaves
// `way_back(texts)` in the journal for the rollback.
using CellMove = std::function<std::expected<formula::RecalcOutcome, model::ModelError>(bool*)>;
using CellMoveAnswer =
    std::function<CommandOutcome(formula::RecalcOutcome, const std::vector<formula::FormulaText>&)>;
using CellMoveWayBack = std::function<NorvaCommand(std::vector<formula::FormulaText>)>;
CoreResult<CommandOutcome> run_cell_move(ExecContext& ctx, const CellMove& move,
                                         const CellMoveAnswer& answer,
                                         const CellMoveWayBack& way_back);

// Inserts or deletes whole rows or columns; the inverse also brings back what the edit destroyed
// or rewrote: deleted cells, rewritten formulas, line records, merges, page breaks, pictures.
CoreResult<CommandOutcome> apply_row_col_edit(ExecContext& ctx, SheetId sheet,
                                              const model::LineEdit& edit);
// A compound of one-run line edits of one kind on one sheet, going from the last run up or from
// the first down without crossing, made as one edit over all their runs: the same workbook,
// reply and undo as the parts made one by one. None for any other compound.
std::optional<CoreResult<CommandOutcome>> apply_line_edit_runs(ExecContext& ctx,
                                                               const commands::Compound& compound);

// Inserts or deletes a rectangle of cells, shifting its neighbours inside the band it spans; a
// rectangle of whole lines across the shift is a row or column edit. The inverse brings back the
// removed cells, rewritten formulas and names, and merges.
CoreResult<CommandOutcome> apply_cell_shift_edit(ExecContext& ctx, SheetId sheet,
                                                 const model::CellRect& rect,
                                                 const model::LineEdit& edit);

// A view patch that sets every field to the view's, to put a view back as a whole.
commands::SheetViewPatch whole_view_patch(const model::SheetView& view);

// The cells an edit takes off the sheet: a deleted block, or the last lines (of the band) that an
// insertion pushes past the edge. The engine refuses to push content off, so those hold only own
// styles, which the reversed edit alone would bring back empty. Kept as a block, written back in
// one pass after the reversed edit; null when those cells hold nothing. Without `contents` the
// block holds their own styles alone: the contents leave whole (see formula::TakenColumns).
std::shared_ptr<const CellsBlock> removed_block(const model::Workbook& workbook, SheetId sheet,
                                                const model::BandedEdit& edit,
                                                bool contents = true);

// The patch of a structural edit's recalculation: the edited sheet's cells are left out, since
// the structural entry tells the page to fetch that sheet again.
Patch patch_cells_outside_sheet(ExecContext& ctx, SheetId sheet, formula::RecalcOutcome outcome);

}  // namespace norva::core
