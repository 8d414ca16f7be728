/*
 * Brings table column names and header cells back into agreement after a patch. sync_table_headers
 * picks the tables whose headers the patch may affect, then walks their columns, renaming a column
 * to match its header cell's shown text and rewriting the cell as literal text. The repairs run as
 * commands on the same ExecContext, and their patches and inverses are gathered into one outcome.
 */
#include <algorithm>

#include "families.hpp"
#include "norva/core/tracking.hpp"
#include "norva/model_sheet/cell_input.hpp"
#include "norva/model_sheet/display.hpp"
#include "norva/model_sheet/shift.hpp"

namespace norva::core {

namespace {

using namespace commands;

bool header_listed(const Patch& patch, SheetId sheet, const model::Table& table) {
  const auto in_header = [&](std::uint32_t row, std::uint32_t col) {
    // The left bound is tested first because the unsigned subtraction would wrap for a column left
    // of the table.
    return row == table.r0 && col >= table.c0 && col - table.c0 < table.columns.size();
  };
  for (const PatchSheetCells& entry : patch.cells) {
    if (entry.sheet != sheet) continue;
    for (const CellDisplay& cell : entry.cells) {
      if (in_header(cell.row, cell.col)) return true;
    }
  }
  for (const PatchSheetRanges& entry : patch.changed_ranges) {
    if (entry.sheet != sheet) continue;
    for (const CellRect& rect : entry.touched) {
      // Clamping to c0 avoids that wrap: with c0 = 2 and 3 columns, a rect over columns 0 to 3
      // gives 0 and overlaps, while one over 5 to 9 gives 3 and does not.
      if (rect.r0 <= table.r0 && table.r0 <= rect.r1 && rect.c1 >= table.c0 &&
          std::max(rect.c0, table.c0) - table.c0 < table.columns.size()) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

std::string header_text(const model::Workbook& workbook, const CellRef& cell) {
  const formula::Value value = workbook.cell_value_at(cell);
  if (value.is_empty()) return {};
  return model::format_cell_value_text(value, workbook.cell_style_ref(cell).number_format);
}

// A formula or number fails even when it shows the same text.
bool holds_literal_text(const model::Workbook& workbook, const CellRef& cell,
                        std::string_view text) {
  const formula::CellView content = workbook.engine.cell_entry(cell);
  return content.kind == formula::CellView::Kind::Literal && content.literal.is_text() &&
         content.literal.as_text() == text;
}

CommandOutcome sync_table_headers(ExecContext& ctx, const Patch& patch) {
  model::Workbook& workbook = ctx.workbook();
  const bool every_table = patch.sheets || !patch.structural.empty();
  if (!every_table && !patch_changes_cells(patch)) return {};
  Compound inverse;
  Patch synced;
  bool ran = false;
  auto run = [&](NorvaCommand sub) {
    auto done = execute_command(ctx, sub);
    if (!done) return false;
    ran = true;
    merge_patch(synced, std::move(done->patch));
    // Inserted in front so that undo takes back the latest command first.
    if (done->inverse) inverse.commands.insert(inverse.commands.begin(), std::move(*done->inverse));
    return true;
  };
  auto sync_table = [&](SheetId sheet, std::uint32_t id) {
    for (std::size_t j = 0;; ++j) {
      // Looked up again for each column, since a command run for the previous one may have changed
      // the tables.
      const auto found = workbook.find_table_by_id(id);
      if (!found) return false;
      const model::Table& table = workbook.sheet_model(found->first).tables[found->second];
      if (j >= table.columns.size() || table.c0 + j > model::kLastCol) return true;
      const CellRef cell{sheet, table.r0, static_cast<std::uint32_t>(table.c0 + j)};
      const std::string text = header_text(workbook, cell);
      if (text == table.columns[j].name && holds_literal_text(workbook, cell, text)) continue;
      // An empty header at j = 2 asks for "Column3".
      std::string name = model::unique_column_name(
          text.empty() ? "Column" + std::to_string(j + 1) : text, table.columns, j);
      if (name != table.columns[j].name &&
          !run(NorvaCommand{RenameTableColumn{id, static_cast<std::uint32_t>(j), name}})) {
        return false;
      }
      if (!holds_literal_text(workbook, cell, name) &&
          !run(NorvaCommand{SetInput{sheet, cell.row, cell.col, model::quote_text_input(name)}})) {
        return false;
      }
    }
  };
  for (SheetId sheet : workbook.engine.sheet_order()) {
    // Ids are gathered first because syncing changes the workbook while it goes.
    std::vector<std::uint32_t> ids;
    for (const model::Table& table : workbook.sheet_model(sheet).tables) {
      if (table.header_row && (every_table || header_listed(patch, sheet, table)))
        ids.push_back(table.id);
    }
    // A failed command or vanished table ends the pass for all sheets; what already ran is still
    // returned with its inverse.
    if (!std::ranges::all_of(ids, [&](std::uint32_t id) { return sync_table(sheet, id); })) break;
  }
  if (!ran) return {};
  return CommandOutcome{NorvaCommand{std::move(inverse)}, std::move(synced)};
}

}  // namespace norva::core
