#pragma once
// The steps the table commands are made of: storing a table record, writing cells, the cells of
// calculated columns, the inverse of formula rewrites, and the range checks and block moves that
// make room for table rows and columns. Each step that changes the workbook returns its outcome
// and leaves its inverse in the journal, so that a later failure rolls it back.

#include <expected>
#include <functional>
#include <optional>
#include <vector>

#include "families.hpp"
#include "norva/core/tables.hpp"
#include "norva/model_sheet/sortfilter_workbook.hpp"

namespace norva::core::table_steps {

using commands::SavedCell;

CoreError invalid_table(std::string text);
// The sheet and a copy of the table, or "unknown table {}".
CoreResult<std::pair<SheetId, model::Table>> table_by_id(const model::Workbook& workbook,
                                                         std::uint32_t id);
// Shows the rows of first..last that a filter hid (sort_filter_commands.cpp); the inverse hides
// them again.
CoreResult<CommandOutcome> show_filtered_rows(ExecContext& ctx, SheetId sheet,
                                              std::uint32_t first_row, std::uint32_t last_row);
// Runs a slicer's change that hides and shows the sheet's rows by a filter, as the filter
// commands do: a refusal puts the filter state back; the inverse restores the rows, then the
// filter state. The sheet records are left to the apply pipeline, which writes them after a
// slicer change.
CoreResult<CommandOutcome> change_filtered_rows(
    ExecContext& ctx, SheetId sheet,
    const std::function<std::expected<model::FilterOutcome, model::ModelError>()>& change);

// The outcomes of a command's steps joined: the last step's inverse first.
class Steps {
 public:
  void push(CommandOutcome step);
  CoreResult<void> run(CoreResult<CommandOutcome> step);
  // Commands undone after every step's inverse.
  void fold(std::vector<NorvaCommand> commands);
  Patch& patch() { return patch_; }
  CommandOutcome take() &&;

 private:
  std::vector<NorvaCommand> inverse_;
  Patch patch_;
};

// Stores the sheet's whole table list (the model checks it); the inverse restores the list before.
CoreResult<CommandOutcome> store_tables(ExecContext& ctx, SheetId sheet,
                                        std::vector<model::Table> tables);
// Replaces the table with the record's id, or appends the record.
CoreResult<CommandOutcome> put_table(ExecContext& ctx, SheetId sheet, model::Table table);
// One restoreCells through the executor; nothing for no cells.
CoreResult<CommandOutcome> write_cell_snapshots(ExecContext& ctx, SheetId sheet,
                                                std::vector<SavedCell> cells);

// The input a formula column gets in each of rows first..last: the formula typed in row `typed`
// moved to every row (parsed once). A text that is no formula is repeated as it is.
std::vector<std::string> moved_inputs(const std::string& input, std::uint32_t typed,
                                      std::uint32_t first, std::uint32_t last);
StyleId own_style(const model::Workbook& workbook, SheetId sheet, std::uint32_t row,
                  std::uint32_t col);
// The calculated-column cells of rows first..last, column by column, each formula moved from
// the first data row to its row.
std::vector<SavedCell> calculated_column_cells(const model::Workbook& workbook, SheetId sheet,
                                               const model::Table& table, std::uint32_t first,
                                               std::uint32_t last);

// The candidate's area lies on the grid and meets no other table (`own` exempt), pivot table or
// merged range.
CoreResult<void> check_table_overlap(const model::Workbook& workbook, SheetId sheet,
                                     const model::Table& candidate,
                                     std::optional<std::uint32_t> own);
bool region_has_occupied_cell(const model::Workbook& workbook, const model::SheetRect& rect);
// The lowest row (rightmost column) at or after `from` holding an occupied cell of the band;
// from − 1 (0 for 0) when there is none.
std::uint32_t last_occupied_row(const model::Workbook& workbook, SheetId sheet,
                                std::uint32_t from_row, std::uint32_t c0, std::uint32_t c1);
std::uint32_t last_occupied_col(const model::Workbook& workbook, SheetId sheet,
                                std::uint32_t from_col, std::uint32_t r0, std::uint32_t r1);
// The filled block around a cell, diagonal neighbours included.
model::CellRect current_region(const model::Workbook& workbook, SheetId sheet, std::uint32_t row,
                               std::uint32_t col);
// Empties every occupied cell of the block, value and own style.
CoreResult<CommandOutcome> clear_block(ExecContext& ctx, const model::SheetRect& block);
// Moves the block's cells by (dr, dc) with the tables lying wholly inside it; refuses a block
// that cuts through a table or meets a pivot table, and one that would leave the grid, before
// anything changes.
CoreResult<CommandOutcome> move_block_with_tables(ExecContext& ctx, const model::SheetRect& block,
                                                  std::int64_t dr, std::int64_t dc,
                                                  std::optional<std::uint32_t> own);
// The band's occupied cells from a row (column) on moved down (right) by count.
CoreResult<CommandOutcome> push_rows_down(ExecContext& ctx, SheetId sheet, std::uint32_t from_row,
                                          std::uint32_t count, std::uint32_t c0, std::uint32_t c1,
                                          std::optional<std::uint32_t> own);
CoreResult<CommandOutcome> push_cols_right(ExecContext& ctx, SheetId sheet, std::uint32_t from_col,
                                           std::uint32_t count, std::uint32_t r0, std::uint32_t r1,
                                           std::uint32_t own);
// Clears `count` rows (columns) of the band and moves what lies below (right) up (left).
CoreResult<CommandOutcome> remove_rows_in_cols(ExecContext& ctx, SheetId sheet, std::uint32_t row,
                                               std::uint32_t count, std::uint32_t c0,
                                               std::uint32_t c1, std::uint32_t own);
CoreResult<CommandOutcome> remove_cols_in_rows(ExecContext& ctx, SheetId sheet, std::uint32_t col,
                                               std::uint32_t count, std::uint32_t r0,
                                               std::uint32_t r1, std::uint32_t own);

}  // namespace norva::core::table_steps
