#pragma once
// What a change touches beyond its own cells: the changed positions of a patch, the sheets whose
// charts or sparkline groups must be drawn again, the pivot tables of sheets, and the numbers a
// column resize shows differently.

#include <cstdint>
#include <set>
#include <span>
#include <vector>

#include "norva/core/reply.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::core {

using formula::CellRef;

// Every changed cell of the patch's cell entries: entries in order, each entry's cells in order.
std::vector<CellRef> patch_cell_positions(std::span<const PatchSheetCells> cells);
// Rectangles that hold only cells the patch lists or notes as changed and cover every one.
std::vector<formula::SheetRect> patch_changed_areas(const Patch& patch);

// Whether the patch lists or notes any changed cell.
bool patch_changes_cells(const Patch& patch);

// The listed sheets (tab order) that hold at least one chart object, or sparkline group.
std::vector<SheetId> sheets_with_charts(const model::Workbook& workbook,
                                        std::span<const SheetId> sheets);
std::vector<SheetId> sheets_with_sparkline_groups(const model::Workbook& workbook,
                                                  std::span<const SheetId> sheets);

// The sheets (tab order) with a sparkline group that reads a changed cell (`changed` holds only
// changed cells). A reference that does not read as a cell, range, whole-column or whole-row
// reference, or names an unknown sheet, reads nothing.
std::vector<SheetId> sheets_with_affected_sparklines(const model::Workbook& workbook,
                                                     std::span<const formula::SheetRect> changed);

// The id of every pivot table of the listed sheets, sheet by sheet in their stored order.
std::vector<std::uint32_t> pivot_ids_of_sheets(const model::Workbook& workbook,
                                               std::span<const SheetId> sheets);

std::vector<std::uint32_t> ascending_ids(const std::set<std::uint32_t>& ids);

// Removes the sheet's cell entries and changed ranges from the patch, keeping the others in order.
void drop_patch_cells_of_sheet(Patch& patch, SheetId sheet);

// Removes every record and sheet-list entry of a sheet that no longer exists: a command whose
// parts changed a sheet and then removed it (undoing a pivot table made on a new sheet) must not
// send the page records of a sheet it does not know any more.
void drop_patch_records_of_gone_sheets(const model::Workbook& workbook, Patch& patch);

// The cells whose look the applied runs change from their before-image (both ascending and
// apart), to be drawn again: the numeric cells of resized columns, which are drawn to fit, and
// the cells with content but no own style of the columns whose style changed. A cell may be
// listed twice.
std::vector<CellRef> cells_redrawn_by_col_runs(const model::Workbook& workbook, SheetId sheet,
                                               std::span<const model::ColRun> applied,
                                               std::span<const model::ColRun> before);
// The cells with content but no own style of the rows whose style the applied runs change.
std::vector<CellRef> cells_restyled_by_row_runs(const model::Workbook& workbook, SheetId sheet,
                                                std::span<const model::RowRun> applied,
                                                std::span<const model::RowRun> before);

}  // namespace norva::core
