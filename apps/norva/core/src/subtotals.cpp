// Subtotals: a total row under (or over) every group of a list and a grand total, outlined; and
// their removal, which finds them by their formulas. Both run as sub-commands through the
// executor, so that a failure part way is rolled back with the rest of the step.
#include "data_tools.hpp"
#include "families.hpp"
#include "norva/core/document_requests.hpp"
#include "norva/model_sheet/cell_input.hpp"
#include "norva/model_sheet/sortfilter_workbook.hpp"
#include "norva/platform/ascii.hpp"
#include "norva/platform/unicode.hpp"
#include "table_steps.hpp"

namespace norva::core {

namespace json = platform::json;
using namespace commands;

namespace {

// The table is indexed by the numeric value of the command's function, so its order must follow
// that enum, and a new enumerator needs an entry here. The chosen value becomes the first argument
// of SUBTOTAL.
constexpr std::uint32_t kSubtotalNumbers[] = {9, 3, 1, 4, 5, 6, 2, 7, 8, 10, 11};

// Rows come in counted from zero and are written counted from one: number 9, column letter B,
// first 1 and last 3 give =SUBTOTAL(9,B2:B4).
std::string subtotal_range_formula(std::uint32_t number, std::uint32_t col, std::uint32_t first,
                                   std::uint32_t last) {
  const std::string letters = formula::column_letters(col);
  return "=SUBTOTAL(" + std::to_string(number) + "," + letters + std::to_string(first + 1) + ":" +
         letters + std::to_string(last + 1) + ")";
}

// Only a formula whose text starts with the prefix counts, in either letter case. Plain text that
// reads the same does not, nor does a formula that calls SUBTOTAL further in, such as
// =1+SUBTOTAL(9,B2:B4).
bool is_subtotal_formula(const formula::CellView& view) {
  if (view.kind != formula::CellView::Kind::Formula) return false;
  const std::string input = model::cell_view_input_text(view);
  constexpr std::string_view kPrefix = "=SUBTOTAL(";
  return input.size() >= kPrefix.size() &&
         platform::ascii::iequals(std::string_view(input).substr(0, kPrefix.size()), kPrefix);
}

// Finds the rows by scanning stored cells, deletes them, then clears the outline, which happens
// even when no row was found. A found row is deleted across the whole sheet, including its cells
// outside the rectangle.
CoreResult<CommandOutcome> remove_subtotals(ExecContext& ctx, SheetId sheet, const CellRect& rect) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = check_tool_range(workbook, sheet, rect); !ok) return std::unexpected(ok.error());
  std::vector<std::uint32_t> rows;
  if (const auto clipped =
          workbook.clamp_to_used_extent({sheet, rect.r0, rect.c0, rect.r1, rect.c1})) {
    for (const CellRef& cell : workbook.engine.stored_cells(sheet)) {
      if (cell.row < clipped->r0 || cell.row > clipped->r1 || cell.col < clipped->c0 ||
          cell.col > clipped->c1)
        continue;
      if (is_subtotal_formula(workbook.engine.cell_entry(cell))) rows.push_back(cell.row);
    }
  }
  std::sort(rows.begin(), rows.end());
  // A total row is collected once per subtotal formula in it. Without this, a row with three
  // totals would be deleted three times, taking two rows beneath it along.
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  table_steps::Steps steps;
  if (!rows.empty()) {
    Compound deletions;
    // Deletion runs from the bottom up, so the row numbers still to come stay valid: deleting row
    // 4 before row 8 would move the latter to 7.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
      deletions.commands.push_back(NorvaCommand{DeleteRows{sheet, *row, 1}});
    if (auto done = steps.run(execute_command(ctx, NorvaCommand{std::move(deletions)})); !done)
      return std::unexpected(done.error());
  }
  // Planned only after the deletions, because it reads the sheet with its rows already renumbered.
  const auto clear = model::clear_outline(workbook.sheet_model(sheet), false);
  if (auto done = steps.run(apply_outline_lines(ctx, sheet, false, clear)); !done)
    return std::unexpected(done.error());
  steps.patch().sheets = sheet_infos(workbook);
  return std::move(steps).take();
}

// A run of adjacent rows with the same key, both ends included, numbered as before any total row
// is inserted. The label keeps the spelling of the run's first row.
struct Group {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  std::string label;
};

std::uint32_t last_used_row(const model::Workbook& workbook, SheetId sheet, std::uint32_t none) {
  const auto extent = workbook.used_extent(sheet);
  return extent ? extent->first : none;
}

// The first row of the rectangle is the header and is never grouped. Groups are found first, then
// rows are inserted, and only then are totals, styles and outline written, at positions computed
// from the old row numbers.
CoreResult<CommandOutcome> subtotal(ExecContext& ctx, const Subtotal& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = check_tool_range(workbook, c.sheet, c.rect); !ok) return std::unexpected(ok.error());
  auto inside = [&](std::uint32_t col) { return col >= c.rect.c0 && col <= c.rect.c1; };
  if (!inside(c.group_by) || !std::ranges::all_of(c.columns, inside))
    return std::unexpected(model::ModelError::invalid_range());
  table_steps::Steps steps;
  std::uint32_t r1 = c.rect.r1;
  if (c.replace) {
    const auto before = workbook.used_extent(c.sheet);
    if (auto done = steps.run(remove_subtotals(ctx, c.sheet, c.rect)); !done)
      return std::unexpected(done.error());
    if (before) {
      const std::uint32_t after = last_used_row(workbook, c.sheet, 0);
      // The rise of the last used row tells how far the end of the list moved: from 11 to 8 is 3,
      // so an r1 of 11 becomes 8. A sheet left empty counts as moved by its whole former extent,
      // and the clamp to 0 keeps the unsigned subtraction from wrapping.
      const std::uint32_t moved = workbook.used_extent(c.sheet) ? before->first - after : before->first;
      r1 = moved > r1 ? 0 : r1 - moved;
    }
  }
  // The data check can only follow the removal; a refusal here is rolled back with it.
  const std::uint32_t first = c.rect.r0 + 1;
  // Stopping at the last used row keeps a whole-column rectangle from walking empty rows. On an
  // empty sheet the fallback is the header row, which puts last before first and is refused below.
  const std::uint32_t last = std::min(r1, last_used_row(workbook, c.sheet, c.rect.r0));
  if (c.rect.r0 == model::kLastRow || first > last) return std::unexpected(model::ModelError::invalid_range());

  std::vector<Group> groups;
  std::string current;
  for (std::uint32_t row = first; row <= last; ++row) {
    const std::string key = model::cell_display_text(workbook, {c.sheet, row, c.group_by});
    std::string lowered = platform::to_lower(key);
    // Keys are compared as displayed, ignoring case, and only with the row above, so a, A, b, a
    // makes three groups. The emptiness test matters when the first key is blank, since it would
    // equal the initial current.
    if (!groups.empty() && lowered == current) {
      groups.back().last = row;
    } else {
      groups.push_back({row, row, key});
      current = std::move(lowered);
    }
  }
  const auto n = static_cast<std::uint32_t>(groups.size());
  // One row per group plus the grand total are added, so the list ends at last + n + 1 in either
  // layout. The sum is widened to 64 bits so that it cannot wrap.
  if (std::uint64_t{last} + n + 1 > model::kLastRow) return std::unexpected(model::ModelError::invalid_range());

  Compound insertions;
  // Inserting from the last group upwards keeps the earlier groups' row numbers valid. The last
  // group takes two rows, the second for the grand total.
  for (std::uint32_t k = n; k-- > 0;) {
    const Group& group = groups[k];
    if (c.summary_below) {
      insertions.commands.push_back(
          NorvaCommand{InsertRows{c.sheet, group.last + 1, k + 1 == n ? 2u : 1u}});
    } else {
      insertions.commands.push_back(NorvaCommand{InsertRows{c.sheet, group.first, 1}});
    }
  }
  // Runs after the first group's insertion at this same row, so the grand total lands above that
  // group's total.
  if (!c.summary_below) insertions.commands.push_back(NorvaCommand{InsertRows{c.sheet, c.rect.r0 + 1, 1}});
  if (auto done = steps.run(execute_command(ctx, NorvaCommand{std::move(insertions)})); !done)
    return std::unexpected(done.error());

  const std::uint32_t number = kSubtotalNumbers[static_cast<std::size_t>(c.function)];
  std::vector<SavedCell> cells;
  std::vector<model::OutlineChange> lines;
  auto total_row = [&](std::uint32_t row, std::string label, std::uint32_t from, std::uint32_t to) {
    cells.push_back({row, c.group_by, model::quote_text_input(label), 0});
    for (const std::uint32_t col : c.columns)
      cells.push_back({row, col, subtotal_range_formula(number, col, from, to), 0});
  };
  auto detail = [&](std::uint32_t from, std::uint32_t to) {
    if (from <= to) lines.push_back({from, to, {false, false, 2}});
  };
  for (std::uint32_t k = 0; k < n; ++k) {
    const Group& group = groups[k];
    if (c.summary_below) {
      // Each earlier group has pushed this one down by one row. Groups at rows 1-3 and 4-5 end up
      // with details at 1-3 and 5-6, totals at 4 and 7, and the grand total at 8.
      const std::uint32_t summary = group.last + k + 1;
      detail(group.first + k, group.last + k);
      lines.push_back({summary, summary, {false, false, 1}});
      total_row(summary, group.label + " Total", group.first + k, group.last + k);
    } else {
      // Here the grand total row adds one more to the shift. The same two groups get the grand
      // total at 1, totals at 2 and 6, and details at 3-5 and 7-8.
      const std::uint32_t summary = group.first + k + 1;
      lines.push_back({summary, summary, {false, false, 1}});
      detail(summary + 1, group.last + k + 2);
      total_row(summary, group.label + " Total", summary + 1, group.last + k + 2);
    }
  }
  if (c.summary_below) {
    // The range takes in the group totals as well, without counting them twice, because SUBTOTAL
    // skips cells that themselves hold a SUBTOTAL.
    total_row(last + n + 1, "Grand Total", first, last + n);
  } else {
    total_row(c.rect.r0 + 1, "Grand Total", c.rect.r0 + 2, last + n + 1);
  }
  // The entries were made with style 0 as a placeholder. The real style is read after the
  // insertions, from the cell where each total will stand, and must be filled in before the list
  // is moved into the write.
  for (SavedCell& cell : cells) {
    const CellRef at{c.sheet, cell.row, cell.col};
    if (cell.col == c.group_by) {
      model::CellStyle bold = workbook.cell_style_ref(at);
      bold.font.bold = true;
      cell.style = workbook.intern_style(bold);
    } else {
      cell.style = workbook.cell_style_id_in(at);
    }
  }
  if (auto done = steps.run(table_steps::write_cell_snapshots(ctx, c.sheet, std::move(cells)));
      !done) {
    return std::unexpected(done.error());
  }
  // The command decides only the row direction, so the sheet's current setting for columns is
  // carried over.
  const model::OutlineProps props{c.summary_below,
                                  workbook.sheet_model(c.sheet).outline.summary_right};
  if (auto done = steps.run(execute_command(ctx, NorvaCommand{SetOutlineProps{c.sheet, props}}));
      !done) {
    return std::unexpected(done.error());
  }
  if (auto done = steps.run(apply_outline_lines(ctx, c.sheet, false, lines)); !done)
    return std::unexpected(done.error());
  // Interning the bold variants may have added styles, so the patch carries the style table.
  steps.patch().styles = workbook.styles.styles();
  steps.patch().sheets = sheet_infos(workbook);
  return std::move(steps).take();
}

constexpr json::Struct kSubtotal{
    "struct variant NorvaCommand::Subtotal",
    json::required("sheet", &Subtotal::sheet),
    json::within(&Subtotal::rect, kRectR0),
    json::within(&Subtotal::rect, kRectC0),
    json::within(&Subtotal::rect, kRectR1),
    json::within(&Subtotal::rect, kRectC1),
    json::required("groupBy", &Subtotal::group_by),
    json::required("function", &Subtotal::function, &read_summary_func)
        .written_by(&write_summary_func),
    json::required("columns", &Subtotal::columns),
    json::required("replace", &Subtotal::replace),
    json::required("summaryBelow", &Subtotal::summary_below)};
constexpr json::Struct kRemoveSubtotals{
    "struct variant NorvaCommand::RemoveSubtotals",
    json::required("sheet", &RemoveSubtotals::sheet),
    json::within(&RemoveSubtotals::rect, kRectR0), json::within(&RemoveSubtotals::rect, kRectC0),
    json::within(&RemoveSubtotals::rect, kRectR1), json::within(&RemoveSubtotals::rect, kRectC1)};

}  // namespace

NORVA_COMMAND_FIELDS(Subtotal, kSubtotal)
NORVA_COMMAND_FIELDS(RemoveSubtotals, kRemoveSubtotals)

CoreResult<CommandOutcome> Descriptor<Subtotal>::apply(ExecContext& ctx, const Subtotal& command) {
  return subtotal(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<RemoveSubtotals>::apply(ExecContext& ctx,
                                                              const RemoveSubtotals& command) {
  return remove_subtotals(ctx, command.sheet, command.rect);
}

}  // namespace norva::core
