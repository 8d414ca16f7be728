/*
 * Supplies the undoable building blocks of the table commands: storing a sheet's table list,
 * writing cell snapshots, testing a range, and sliding a block of cells together with the tables
 * inside it. A CommandOutcome carries a patch and an optional inverse, and Steps joins several of
 * them into one Compound. The row and column pushes and removals look for the last occupied line
 * of their band and hand the block to move_block_with_tables, which pastes the cells before it
 * shifts the table records. Table lists are journaled in store_tables itself, while cell changes
 * run through execute_command.
 */
#include "table_steps.hpp"

#include <algorithm>

#include "norva/core/region.hpp"
#include "norva/engine_formula/parser.hpp"
#include "norva/engine_formula/transform.hpp"
#include "norva/model_sheet/table_list.hpp"

namespace norva::core {

using namespace commands;
using model::Table;

namespace table_steps {

CoreError invalid_table(std::string text) {
  return CoreError(model::ModelError::with_text(model::ModelErrorKind::InvalidTable,
                                                std::move(text)));
}

// find_table_by_id gives the sheet and an index into that sheet's list, not a record. Callers edit
// the returned copy freely; nothing in the workbook changes until the copy goes through put_table
// or store_tables.
CoreResult<std::pair<SheetId, model::Table>> table_by_id(const model::Workbook& workbook,
                                                  std::uint32_t id) {
  const auto found = workbook.find_table_by_id(id);
  if (!found) {
    return std::unexpected(
        CoreError(model::ModelError::with_id(model::ModelErrorKind::UnknownTable, id)));
  }
  return std::pair{found->first, workbook.sheet_model(found->first).tables[found->second]};
}

// The patch is merged even when the step has nothing to undo. An empty Compound is dropped, so a
// step that did nothing leaves no trace in the joined inverse.
void Steps::push(CommandOutcome step) {
  merge_patch(patch_, std::move(step.patch));
  if (!step.inverse) return;
  if (auto* parts = std::get_if<Compound>(&step.inverse->payload); parts && parts->commands.empty())
    return;
  // Inserting at the front makes undo run backwards: steps A, B, C pushed in that order leave the
  // inverses of C, B, A.
  inverse_.insert(inverse_.begin(), std::move(*step.inverse));
}

// A failed step adds nothing and its error is moved out. The caller is expected to return that
// error and leave the collected steps, since rolling back is the journal's work and not that of
// inverse_.
CoreResult<void> Steps::run(CoreResult<CommandOutcome> step) {
  if (!step) return std::unexpected(std::move(step.error()));
  push(std::move(*step));
  return {};
}

// These go to the end in the order given, whereas push inserts at the front. Steps pushed later
// still land before them, so the folded commands keep their place behind the step inverses.
void Steps::fold(std::vector<NorvaCommand> commands) {
  std::move(commands.begin(), commands.end(), std::back_inserter(inverse_));
}

// Callable on an rvalue only, because both members are moved out. The inverse is a Compound even
// if no step left anything; an enclosing Steps then discards it in push.
CommandOutcome Steps::take() && {
  return CommandOutcome{NorvaCommand{Compound{std::move(inverse_)}}, std::move(patch_)};
}

CoreResult<CommandOutcome> store_tables(ExecContext& ctx, SheetId sheet,
                                        std::vector<model::Table> tables) {
  model::Workbook& workbook = ctx.workbook();
  // This copy is the sole source of the inverse, so it has to be taken before set_sheet_tables
  // replaces the list.
  std::vector<model::Table> before = workbook.sheet_model(sheet).tables;
  auto stored = model::set_sheet_tables(workbook, sheet, std::move(tables));
  if (!stored) return std::unexpected(CoreError(std::move(stored.error())));
  NorvaCommand inverse{RestoreTables{sheet, std::move(before)}};
  // Until the command completes, a failure of a later step puts the list back from here.
  ctx.journal.push_back(inverse);
  // The sheet records with their tables join the patch where the pipeline images the tables.
  Patch patch = note_changed_cells(ctx.doc, {}, std::move(*stored));
  return CommandOutcome{std::move(inverse), std::move(patch)};
}

// Works on a copy of the sheet's list, since the list is stored as a whole. A replaced record
// keeps its position; an id that is not found puts the record at the end.
CoreResult<CommandOutcome> put_table(ExecContext& ctx, SheetId sheet, model::Table table) {
  std::vector<model::Table> tables = ctx.workbook().sheet_model(sheet).tables;
  auto same = std::ranges::find(tables, table.id, &model::Table::id);
  if (same != tables.end()) {
    *same = std::move(table);
  } else {
    tables.push_back(std::move(table));
  }
  return store_tables(ctx, sheet, std::move(tables));
}

CoreResult<CommandOutcome> write_cell_snapshots(ExecContext& ctx, SheetId sheet,
                                                std::vector<SavedCell> cells) {
  // No command is executed for an empty list, and the empty Compound makes Steps::push skip the
  // inverse. Callers can therefore pass their cells without testing for emptiness.
  if (cells.empty()) return CommandOutcome{NorvaCommand{Compound{}}, Patch{}};
  return execute_command(ctx, NorvaCommand{RestoreCells{sheet, std::move(cells)}});
}

std::vector<std::string> moved_inputs(const std::string& input, std::uint32_t typed,
                                      std::uint32_t first, std::uint32_t last) {
  std::vector<std::string> out;
  // An empty span must leave here: in the reserve below, last - first + 1 would wrap for most such
  // spans and ask for an enormous size.
  if (first > last) return out;
  out.reserve(std::size_t{last} - first + 1);
  std::optional<formula::Expr> parsed;
  // Text that starts with '=' but does not parse leaves `parsed` empty and is then repeated
  // unchanged, just like plain text.
  if (input.starts_with('=')) {
    if (auto tree = formula::parse_formula(input)) parsed = std::move(*tree);
  }
  // The 64-bit counter lets the loop end even if last is the largest 32-bit value.
  for (std::uint64_t row = first; row <= last; ++row) {
    // Signed, because rows above the typed one need a negative offset. With typed 4 and rows 3..5
    // the offsets are -1, 0 and 1; offset 0 keeps the input exactly as typed instead of printing
    // it again from the tree.
    const std::int64_t rows = static_cast<std::int64_t>(row) - typed;
    if (!parsed || rows == 0) {
      out.push_back(input);
    } else {
      out.push_back("=" + formula::formula_to_text(formula::offset_formula(*parsed, rows, 0)));
    }
  }
  return out;
}

// A SavedCell carries a style along with its input, so code that means to replace just the input
// reads the present style here and hands it back.
StyleId own_style(const model::Workbook& workbook, SheetId sheet, std::uint32_t row,
                  std::uint32_t col) {
  return workbook.sheet_model(sheet).cell_style_id_in(row, col);
}

// The table may be a grown copy that is not stored yet: columns and anchor come from it, and just
// the cell styles are read from the workbook.
std::vector<SavedCell> calculated_column_cells(const model::Workbook& workbook, SheetId sheet,
                                               const model::Table& table, std::uint32_t first,
                                               std::uint32_t last) {
  std::vector<SavedCell> cells;
  if (first > last) return cells;
  // A calculated formula is kept as it reads in the first data row. With that row at 1, cells for
  // rows 5..6 get it moved by 4 and 5 rows.
  const std::uint32_t anchor = table.first_data_row();
  for (std::size_t k = 0; k < table.columns.size(); ++k) {
    const auto& calculated = table.columns[k].calculated_formula;
    if (!calculated) continue;
    const auto col = static_cast<std::uint32_t>(table.c0 + k);
    // The stored formula has no leading '=', so it is added before parsing.
    std::vector<std::string> inputs = moved_inputs("=" + *calculated, anchor, first, last);
    for (std::uint32_t i = 0; i < inputs.size(); ++i) {
      const std::uint32_t r = first + i;
      cells.push_back({r, col, std::move(inputs[i]), own_style(workbook, sheet, r, col)});
    }
  }
  return cells;
}

// Compares the candidate with the sheet as it stands now. A caller that pushes cells out of the
// way has to run this after the push, or it would be refused for what is about to move.
CoreResult<void> check_table_overlap(const model::Workbook& workbook, SheetId sheet,
                                     const model::Table& candidate, std::optional<std::uint32_t> own) {
  if (candidate.r1 > model::kLastRow || candidate.c1 > model::kLastCol) {
    return std::unexpected(model::ModelError::invalid_range());
  }
  const model::CellRect area{candidate.r0, candidate.c0, candidate.r1, candidate.c1};
  auto meets = [&](const model::CellRect& other) {
    // Both ends are inclusive, so areas that merely touch do not meet: rows 2..5 and 6..9 fail the
    // test because 6 <= 5 is false.
    return other.r0 <= area.r1 && area.r0 <= other.r1 && other.c0 <= area.c1 &&
           area.c0 <= other.c1;
  };
  const model::SheetModel& model = workbook.sheet_model(sheet);
  for (const model::Table& table : model.tables) {
    // The stored record of the table being changed still covers its old area and would clash with
    // its own grown copy.
    if (own && table.id == *own) continue;
    if (meets({table.r0, table.c0, table.r1, table.c1})) {
      return std::unexpected(invalid_table("tables cannot overlap"));
    }
  }
  for (const model::PivotTable& pivot : model.pivots) {
    if (meets(pivot.location)) return std::unexpected(invalid_table("a table cannot overlap a pivot table"));
  }
  for (const model::MergeRect& merge : model.merges) {
    if (meets(merge)) return std::unexpected(invalid_table("a table cannot contain merged cells"));
  }
  return {};
}

bool region_has_occupied_cell(const model::Workbook& workbook, const model::SheetRect& rect) {
  bool found = false;
  walk_region(workbook, rect, [&](const VisitedCell&) {
    found = true;
    // One occupied cell settles the answer, so the visitor asks the walk to stop there.
    return false;
  });
  return found;
}

std::uint32_t last_occupied_row(const model::Workbook& workbook, SheetId sheet,
                                std::uint32_t from_row, std::uint32_t c0, std::uint32_t c1) {
  // For from_row 0 the result 0 can mean "nothing" or "row 0 is occupied". Callers therefore pair
  // this function with region_has_occupied_cell before they trust a result of 0.
  const std::uint32_t none = from_row == 0 ? 0 : from_row - 1;
  const auto extent = workbook.used_extent(sheet);
  if (!extent || extent->first < from_row) return none;
  std::uint32_t last = none;
  bool met = false;
  walk_region(workbook, {sheet, from_row, c0, extent->first, c1}, [&](const VisitedCell& cell) {
    // The first hit replaces the starting value and later ones take the maximum, so the result
    // does not depend on the order in which cells are visited.
    last = met ? std::max(last, cell.row) : cell.row;
    met = true;
    return true;
  });
  return last;
}

// Works like last_occupied_row with the axes swapped, bounding the walk by the extent's column. An
// empty band searched from column 5 gives 4, which the callers' last < from_col test catches.
std::uint32_t last_occupied_col(const model::Workbook& workbook, SheetId sheet,
                                std::uint32_t from_col, std::uint32_t r0, std::uint32_t r1) {
  const std::uint32_t none = from_col == 0 ? 0 : from_col - 1;
  const auto extent = workbook.used_extent(sheet);
  if (!extent || extent->second < from_col) return none;
  std::uint32_t last = none;
  bool met = false;
  walk_region(workbook, {sheet, r0, from_col, r1, extent->second}, [&](const VisitedCell& cell) {
    last = met ? std::max(last, cell.col) : cell.col;
    met = true;
    return true;
  });
  return last;
}

// The cells are written back with no input and style 0 through RestoreCells, whose own inverse
// brings the contents back on undo. A block without occupied cells gives an empty step.
CoreResult<CommandOutcome> clear_block(ExecContext& ctx, const model::SheetRect& block) {
  std::vector<SavedCell> cells = collect_cell_inputs(ctx.workbook(), block);
  for (SavedCell& cell : cells) {
    cell.input.clear();
    cell.style = 0;
  }
  return write_cell_snapshots(ctx, block.sheet, std::move(cells));
}

CoreResult<CommandOutcome> move_block_with_tables(ExecContext& ctx, const model::SheetRect& block,
                                                  std::int64_t dr, std::int64_t dc,
                                                  std::optional<std::uint32_t> own) {
  model::Workbook& workbook = ctx.workbook();
  const SheetId sheet = block.sheet;
  std::vector<model::Table> moving;
  for (const model::Table& table : workbook.sheet_model(sheet).tables) {
    // The caller changes the record of its own table, so that table is neither moved nor counted
    // as cut. Inserting a row in the middle of a table pushes a block that does cut through it.
    if (own && table.id == *own) continue;
    const bool meets = table.r0 <= block.r1 && block.r0 <= table.r1 && table.c0 <= block.c1 &&
                       block.c0 <= table.c1;
    if (!meets) continue;
    const bool inside = block.r0 <= table.r0 && table.r1 <= block.r1 && block.c0 <= table.c0 &&
                        table.c1 <= block.c1;
    if (!inside) return std::unexpected(invalid_table("this would move part of another table"));
    moving.push_back(table);
  }
  for (const model::PivotTable& pivot : workbook.sheet_model(sheet).pivots) {
    if (pivot.location.r0 <= block.r1 && block.r0 <= pivot.location.r1 && pivot.location.c0 <= block.c1 &&
        block.c0 <= pivot.location.c1) {
      return std::unexpected(CoreError(model::ModelError::plain(model::ModelErrorKind::PivotCell)));
    }
  }
  // Signed 64-bit sums let a move past the top or left edge show as a negative number: row 2 moved
  // by -3 gives -1, where unsigned arithmetic would wrap.
  const std::int64_t top = std::int64_t{block.r0} + dr;
  const std::int64_t left = std::int64_t{block.c0} + dc;
  const std::int64_t bottom = std::int64_t{block.r1} + dr;
  const std::int64_t right = std::int64_t{block.c1} + dc;
  if (top < 0 || left < 0 || bottom > model::kLastRow || right > model::kLastCol) {
    return std::unexpected(model::ModelError::invalid_range());
  }
  // The cells move as a cut and paste: formulas keep what they read outside the block, formulas
  // reading into it follow it, and its annotations and rules go along.
  std::vector<ClipCell> clip;
  // Positions are stored relative to the block's corner; the paste's r0 and c0 then set the new
  // place.
  for (SavedCell& cell : collect_cell_inputs(workbook, block))
    clip.push_back({cell.row - block.r0, cell.col - block.c0, std::move(cell.input), cell.style});
  Steps steps;
  if (!clip.empty()) {
    PasteRange paste;
    paste.sheet = sheet;
    paste.r0 = static_cast<std::uint32_t>(top);
    paste.c0 = static_cast<std::uint32_t>(left);
    paste.src = block;
    paste.cells = std::move(clip);
    paste.cut = true;
    paste.annotations = true;
    if (auto done = steps.run(execute_command(ctx, NorvaCommand{std::move(paste)})); !done) {
      return std::unexpected(done.error());
    }
  }
  if (!moving.empty()) {
    // The list is read again after the paste and `moving` is used for its ids alone, so any change
    // the paste made to a table record is kept.
    std::vector<model::Table> tables = workbook.sheet_model(sheet).tables;
    for (model::Table& table : tables) {
      if (std::ranges::find(moving, table.id, &model::Table::id) == moving.end()) continue;
      // The tables lie inside the block, whose target was checked against the grid, so these casts
      // cannot wrap.
      table.r0 = static_cast<std::uint32_t>(table.r0 + dr);
      table.r1 = static_cast<std::uint32_t>(table.r1 + dr);
      table.c0 = static_cast<std::uint32_t>(table.c0 + dc);
      table.c1 = static_cast<std::uint32_t>(table.c1 + dc);
      // Filter columns hold sheet columns, not positions within the table, so they shift with the
      // table sideways.
      if (table.auto_filter) {
        for (model::FilterColumn& column : table.auto_filter->columns)
          column.col = static_cast<std::uint32_t>(column.col + dc);
      }
    }
    if (auto done = steps.run(store_tables(ctx, sheet, std::move(tables))); !done) {
      return std::unexpected(done.error());
    }
  }
  return std::move(steps).take();
}

// The band moves as one block: from row 10 by 2, with row 14 the last occupied, rows 10..14 go to
// 12..16. Without `own`, a table in the band travels along too.
CoreResult<CommandOutcome> push_rows_down(ExecContext& ctx, SheetId sheet, std::uint32_t from_row,
                                          std::uint32_t count, std::uint32_t c0, std::uint32_t c1,
                                          std::optional<std::uint32_t> own) {
  const std::uint32_t last = last_occupied_row(ctx.workbook(), sheet, from_row, c0, c1);
  if (last < from_row || !region_has_occupied_cell(ctx.workbook(), {sheet, from_row, c0, last, c1})) {
    return CommandOutcome{NorvaCommand{Compound{}}, Patch{}};
  }
  return move_block_with_tables(ctx, {sheet, from_row, c0, last, c1}, count, 0, own);
}

// From column 3 by 2, with column 6 the last occupied, columns 3..6 of the band go to 5..8. Rows
// outside r0..r1 stay put.
CoreResult<CommandOutcome> push_cols_right(ExecContext& ctx, SheetId sheet, std::uint32_t from_col,
                                           std::uint32_t count, std::uint32_t r0, std::uint32_t r1,
                                           std::uint32_t own) {
  const std::uint32_t last = last_occupied_col(ctx.workbook(), sheet, from_col, r0, r1);
  if (last < from_col || !region_has_occupied_cell(ctx.workbook(), {sheet, r0, from_col, r1, last})) {
    return CommandOutcome{NorvaCommand{Compound{}}, Patch{}};
  }
  return move_block_with_tables(ctx, {sheet, r0, from_col, r1, last}, 0, count, own);
}

// Removing 2 rows at row 4 clears rows 4..5 and moves row 6 and below up by 2. The record of `own`
// is left alone, so the caller adjusts it itself.
CoreResult<CommandOutcome> remove_rows_in_cols(ExecContext& ctx, SheetId sheet, std::uint32_t row,
                                               std::uint32_t count, std::uint32_t c0,
                                               std::uint32_t c1, std::uint32_t own) {
  Steps steps;
  if (auto done = steps.run(clear_block(ctx, {sheet, row, c0, row + count - 1, c1})); !done) {
    return std::unexpected(done.error());
  }
  // Summed in 64 bits and tested against the grid: if the removed rows reach the bottom edge there
  // is nothing below, and the clearing is the whole job.
  const std::uint64_t below = std::uint64_t{row} + count;
  if (below <= model::kLastRow) {
    const auto from = static_cast<std::uint32_t>(below);
    const std::uint32_t last = last_occupied_row(ctx.workbook(), sheet, from, c0, c1);
    if (last >= from && region_has_occupied_cell(ctx.workbook(), {sheet, from, c0, last, c1})) {
      auto moved = move_block_with_tables(ctx, {sheet, from, c0, last, c1},
                                          -std::int64_t{count}, 0, own);
      if (auto done = steps.run(std::move(moved)); !done) return std::unexpected(done.error());
    }
  }
  return std::move(steps).take();
}

// Column twin of remove_rows_in_cols: removing 2 columns at column 3 clears 3..4, then moves
// column 5 and what follows left by 2 within rows r0..r1.
CoreResult<CommandOutcome> remove_cols_in_rows(ExecContext& ctx, SheetId sheet, std::uint32_t col,
                                               std::uint32_t count, std::uint32_t r0,
                                               std::uint32_t r1, std::uint32_t own) {
  Steps steps;
  if (auto done = steps.run(clear_block(ctx, {sheet, r0, col, r1, col + count - 1})); !done) {
    return std::unexpected(done.error());
  }
  const std::uint64_t right = std::uint64_t{col} + count;
  if (right <= model::kLastCol) {
    const auto from = static_cast<std::uint32_t>(right);
    const std::uint32_t last = last_occupied_col(ctx.workbook(), sheet, from, r0, r1);
    if (last >= from && region_has_occupied_cell(ctx.workbook(), {sheet, r0, from, r1, last})) {
      auto moved = move_block_with_tables(ctx, {sheet, r0, from, r1, last}, 0,
                                          -std::int64_t{count}, own);
      if (auto done = steps.run(std::move(moved)); !done) return std::unexpected(done.error());
    }
  }
  return std::move(steps).take();
}

}  // namespace table_steps

}  // namespace norva::core
