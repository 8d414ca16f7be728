// The pivot commands: the shared before-image, cell capture and rollback around each edit, the
// edits themselves over the pivot model, the sheets they add and the sources they name.
#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>

#include "descriptors.hpp"
#include "norva/core/cell_commands.hpp"
#include "norva/core/table_commands.hpp"
#include "norva/core/document_requests.hpp"
#include "norva/core/images.hpp"
#include "norva/core/pivots.hpp"
#include "norva/model_sheet/cell_input.hpp"
#include "norva/model_sheet/pivot/book.hpp"
#include "norva/model_sheet/pivot/group.hpp"
#include "norva/model_sheet/sortfilter_workbook.hpp"
#include "norva/model_sheet/table_list.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::core {

using namespace commands;

namespace {

CoreError unknown_pivot(std::uint32_t id) {
  return CoreError(model::ModelError::with_id(model::ModelErrorKind::UnknownPivot, id));
}

// Bridges the model's error type to the core's; on success the value is moved out, so the argument
// is spent.
template <class T>
CoreResult<T> from_model(std::expected<T, model::ModelError> result) {
  if (!result) return fail(CoreError(std::move(result.error())));
  return std::move(*result);
}

// What one edit answers beside the cells the capture recorded.
struct PivotEditResult {
  // Cells that changed through recalculation; the handler adds those it finds in the cell capture.
  formula::RecalcOutcome changes;
  // Set by edits that add a sheet or run sub-commands; empty for edits that stay within the model.
  std::optional<Patch> patch;
};

// The inverses of the sheets an edit added, newest last; a failed edit runs them last first.
using AddedSheets = std::vector<NorvaCommand>;

// For edits whose whole effect is a model call: they answer with its recalculation and no patch of
// their own.
CoreResult<PivotEditResult> outcome_only(std::expected<formula::RecalcOutcome, model::ModelError> r) {
  if (!r) return fail(CoreError(std::move(r.error())));
  return PivotEditResult{std::move(*r), std::nullopt};
}

// Each sheet's captured cells as one block that writes them back, contents and own styles, the
// rest of its area kept: the undo is one pass and one recalculation however big the output.
std::vector<NorvaCommand> restore_blocks(const model::CellCapture& capture) {
  // An entry exists only once a cell was added to it, so front() and back() below always have an
  // element. An empty capture gives no blocks.
  std::map<SheetId, std::vector<const model::CapturedCell*>> by_sheet;
  for (const model::CapturedCell& cell : capture.cells)
    by_sheet[cell.sheet].push_back(&cell);
  std::vector<NorvaCommand> restores;
  restores.reserve(by_sheet.size());
  for (auto& [sheet, cells] : by_sheet) {
    std::ranges::sort(cells, {}, [](const model::CapturedCell* cell) {
      // Orders by column first, then row, by packing the column into the high 32 bits: row 900 of
      // column 0 sorts ahead of row 5 of column 1. The loop below opens a new column whenever the
      // column changes, so unsorted cells would open the same column several times.
      return (std::uint64_t{cell->col} << 32) | cell->row;
    });
    auto block = std::make_shared<CellsBlock>();
    formula::CellBlock& contents = block->cells;
    // The sort makes the first and last cell give the column bounds. Rows are sorted only within a
    // column, so the loop widens the row bounds cell by cell.
    contents.area = {sheet, cells.front()->row, cells.front()->col, cells.front()->row,
                     cells.back()->col};
    for (const model::CapturedCell* cell : cells) {
      contents.area.r0 = std::min(contents.area.r0, cell->row);
      contents.area.r1 = std::max(contents.area.r1, cell->row);
      // Added ahead of the spill test, so a spilled cell gets its style back even though its
      // content is left out.
      block->styles.add(cell->row, cell->col, cell->style);
      // A spilled part comes back with its anchor's recalculation.
      if (cell->content.as_spilled()) continue;
      if (contents.columns.empty() || contents.columns.back().col != cell->col)
        contents.columns.push_back({cell->col, {}});
      // Starts as a literal with a default value. A cell that held neither a literal nor a formula
      // with an expression keeps that, so whatever the edit wrote there is replaced by an empty
      // value.
      formula::BlockCell restored{cell->row, formula::BlockCell::kLiteral, {}};
      if (const auto* literal = cell->content.as_literal()) {
        restored.value = literal->value;
      } else if (const auto* held = cell->content.as_formula(); held && held->expr) {
        // The index is read before the push, so it is the position the new formula is about to
        // take.
        restored.formula = static_cast<std::uint32_t>(contents.formulas.size());
        contents.formulas.push_back({formula::pack_position(cell->row, cell->col), held->expr,
                                     std::make_shared<const std::string>(held->text)});
      }
      contents.columns.back().cells.push_back(std::move(restored));
    }
    restores.push_back(NorvaCommand{RestoreCells{sheet, {}, {}, std::move(block)}});
  }
  return restores;
}

// The ids come in the image's own order and include sheets that may since have been deleted;
// existing_sheet_ids filters those out.
std::vector<SheetId> pivot_sheet_ids(const RestorePivots& image) {
  std::vector<SheetId> ids;
  for (const PivotSheet& sheet : image.sheets)
    ids.push_back(sheet.sheet);
  return ids;
}

// Taking a set means each id appears once and in ascending order, however often the callers
// inserted it.
std::vector<SheetId> existing_sheet_ids(const model::Workbook& workbook, std::set<SheetId> ids) {
  std::vector<SheetId> out;
  for (SheetId id : ids) {
    if (workbook.is_live(id)) out.push_back(id);
  }
  return out;
}

// Notes every sheet that holds a pivot chart, not just those charting the edited table, so no link
// from table to chart is needed here.
void note_pivot_chart_sheets(const model::Workbook& workbook, Patch& patch) {
  for (SheetId sheet : workbook.engine.sheet_order()) {
    if (!model::pivot_chart_positions(workbook.sheet_model(sheet).charts).empty())
      add_sheet_once(patch.chart_sheets, sheet);
  }
}

// A failed edit changes nothing: the overwritten cells come back first, then the pivot state,
// then the added sheets go, the newest first. What the edit journalled is covered by these.
void roll_back_pivot_edit(ExecContext& ctx, std::size_t mark, RestorePivots before,
                          AddedSheets& added) {
  // The steps' results are ignored, since a rollback has no further fallback: each step is tried
  // whether or not the one before it succeeded.
  model::Workbook& workbook = ctx.workbook();
  // Taken before the first restore runs, so the blocks are built from the contents that the edit
  // overwrote.
  const model::CellCapture capture = model::take_cell_capture(workbook);
  for (const NorvaCommand& restore : restore_blocks(capture)) {
    if (workbook.is_live(std::get<RestoreCells>(restore.payload).sheet))
      (void)execute_command(ctx, restore);
  }
  (void)execute_command(ctx, NorvaCommand{std::move(before)});
  // The sheets go only after the cells and the pivot state are back, because those steps may still
  // touch the added sheets.
  for (auto inverse = added.rbegin(); inverse != added.rend(); ++inverse)
    (void)execute_command(ctx, *inverse);
  // Cuts the journal to its length before the edit, which drops the entries of the edit's
  // sub-commands and of the restores just run.
  ctx.journal.resize(mark);
}

// The inverse (overwritten cells, the before-image, the added sheets' removals) and the patch.
// The capture and the before-image are taken only once nothing more can fail: a fault while the
// patch is built leaves the rollback what it needs.
CommandOutcome render_pivot_output(ExecContext& ctx, RestorePivots& before, std::size_t styles,
                                   PivotEditResult result, AddedSheets& extra) {
  model::Workbook& workbook = ctx.workbook();
  // A reference into the workbook, so it must not be used after the reset near the end of this
  // function.
  const model::CellCapture& capture = *workbook.cell_capture;
  std::vector<NorvaCommand> parts = restore_blocks(capture);
  std::set<SheetId> touched;
  // Sheets with pivots before the edit and sheets with pivots after it are both gathered. When a
  // table moves from sheet 1 to sheet 3, sheet 1 appears only in the first list and sheet 3
  // perhaps only in the second, and both need refreshing.
  for (SheetId sheet : pivot_sheet_ids(before))
    touched.insert(sheet);
  for (SheetId sheet : pivot_sheet_ids(capture_pivots(workbook)))
    touched.insert(sheet);
  std::vector<CellRef> edited;
  edited.reserve(capture.cells.size());
  for (const model::CapturedCell& cell : capture.cells) {
    touched.insert(cell.sheet);
    // A captured cell on a sheet that no longer exists still counts for the undo, but must not be
    // reported as edited.
    if (workbook.is_live(cell.sheet)) edited.push_back({cell.sheet, cell.row, cell.col});
  }
  formula::RecalcOutcome& changes = result.changes;
  std::erase_if(changes.changed, [&](const CellRef& cell) { return !workbook.is_live(cell.sheet); });
  std::erase_if(changes.changed_areas,
                [&](const formula::SheetRect& area) { return !workbook.is_live(area.sheet); });
  Patch patch = note_changed_cells(ctx.doc, std::move(edited), std::move(changes));
  patch.pivot_sheets = existing_sheet_ids(workbook, std::move(touched));
  // The style list is sent only when its size differs from the size before the edit, which relies
  // on an edit adding styles and not altering existing ones.
  if (workbook.styles.size() != styles) patch.styles = workbook.styles.styles();
  // The edit's own patch, with its added sheet, is the base and the cell changes are merged onto
  // it, in the order in which they happened.
  if (result.patch) {
    merge_patch(*result.patch, std::move(patch));
    patch = std::move(*result.patch);
  }
  note_pivot_chart_sheets(workbook, patch);

  // Reserves room for all that follows, so the pushes below cannot reallocate and throw after the
  // before-image has been moved away.
  parts.reserve(parts.size() + 1 + extra.size());
  // The undo runs in the order of the parts: cells, then pivot state, then removal of added
  // sheets. Removing a sheet earlier would take away the ground the first two steps write to.
  parts.push_back(NorvaCommand{std::move(before)});
  std::ranges::move(extra, std::back_inserter(parts));
  // Ends the recording that apply_pivot_command began; left in place, later commands would find a
  // capture that is not theirs.
  workbook.cell_capture.reset();
  return CommandOutcome{NorvaCommand{Compound{std::move(parts)}}, std::move(patch)};
}

// The handler of every edit: before-image, capture, the edit, then its inverse and patch. A
// failed edit, or a fault anywhere before the inverse is whole, is rolled back whole and adds
// nothing to the journal.
template <class Edit>
CoreResult<CommandOutcome> apply_pivot_command(ExecContext& ctx, Edit&& edit) {
  model::Workbook& workbook = ctx.workbook();
  // Taken before the edit runs, together with the style count and the journal length, as these are
  // the state the inverse and the rollback return to.
  RestorePivots before = capture_pivots(workbook);
  const std::size_t styles = workbook.styles.size();
  const std::size_t mark = ctx.journal.size();
  // Filled by the edit as it goes, so sheets added before a failure are known to the rollback.
  AddedSheets added;
  model::begin_cell_capture(workbook);
  // Lives outside the try block so that the edit's error can still be returned after the rollback.
  std::optional<CoreResult<PivotEditResult>> result;
  try {
    result = edit(added);
    // Success leaves here. A returned error falls through to the rollback below, while an
    // exception takes the catch block, so the rollback runs exactly once.
    if (*result) return render_pivot_output(ctx, before, styles, std::move(**result), added);
  } catch (...) {
    roll_back_pivot_edit(ctx, mark, std::move(before), added);
    throw;
  }
  roll_back_pivot_edit(ctx, mark, std::move(before), added);
  return fail(std::move(result->error()));
}

// The pointer leads into the workbook; the edits copy the table before changing anything.
CoreResult<const model::PivotTable*> find_table(const model::Workbook& workbook, std::uint32_t id) {
  auto found = model::find_pivot(workbook, id);
  if (!found) return fail(unknown_pivot(id));
  return found->second;
}

// Empty for an unknown id. Callers use this as a sheet position, where an empty value means no
// preference, and leave it to the model call to refuse the id.
std::optional<SheetId> pivot_sheet(const model::Workbook& workbook, std::uint32_t id) {
  auto found = model::find_pivot(workbook, id);
  return found ? std::optional(found->first) : std::nullopt;
}

// A new sheet for output at the target, or the target's own cell: (sheet, row, col).
struct Destination {
  // Zero-based, like the other cell positions here.
  SheetId sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
};

// Resolves where output goes and, for a new sheet, adds that sheet as a side effect. For a cell
// target, added and patch stay untouched. For a new sheet, added gains its inverse and patch
// carries the addition and makes the sheet the active one.
CoreResult<Destination> destination(ExecContext& ctx, const model::PivotTarget& target,
                                    std::optional<SheetId> position, AddedSheets& added,
                                    std::optional<Patch>& patch) {
  if (target.kind == model::PivotTarget::Kind::cell) {
    if (auto ok = require_sheet(ctx.workbook(), target.sheet); !ok) return fail(ok.error());
    return Destination{target.sheet, target.row, target.col};
  }
  // Room for the sheet's removal first: once the sheet is in, the rollback must learn of it.
  added.reserve(added.size() + 1);
  auto sheet = add_numbered_sheet(ctx, position);
  if (!sheet) return fail(std::move(sheet.error()));
  added.push_back(std::move(sheet->inverse));
  sheet->patch.activate_sheet = sheet->sheet;
  patch = std::move(sheet->patch);
  // Output on a new sheet starts at the third row of the first column, leaving the two rows above
  // it free.
  return Destination{sheet->sheet, 2, 0};
}

// The source is resolved before any sheet is added, so a bad source costs no rollback of a sheet.
// If the model then refuses the pivot, the new sheet is already in added and the handler removes
// it.
CoreResult<PivotEditResult> create(ExecContext& ctx, const CreatePivot& c, AddedSheets& added) {
  model::Workbook& workbook = ctx.workbook();
  auto source = resolve_pivot_source(workbook, c.source);
  if (!source) return fail(std::move(source.error()));
  std::optional<SheetId> position;
  // A new sheet takes the place of the source's sheet in the order. A source whose area cannot be
  // resolved gives no position, and the failure is left to create_pivot.
  if (auto area = model::resolve_source_area(workbook, *source)) position = area->sheet;
  std::optional<Patch> patch;
  auto to = destination(ctx, c.target, position, added, patch);
  if (!to) return fail(std::move(to.error()));
  auto created = model::create_pivot(workbook, std::move(*source), to->sheet, to->row, to->col,
                                     c.fields);
  if (!created) return fail(CoreError(std::move(created.error())));
  return PivotEditResult{std::move(created->second), std::move(patch)};
}

// Applies only the parts that the patch holds and keeps the rest of the table.
CoreResult<PivotEditResult> update(ExecContext& ctx, const UpdatePivot& c) {
  model::Workbook& workbook = ctx.workbook();
  auto table = find_table(workbook, c.id);
  if (!table) return fail(std::move(table.error()));
  // A copy, so the stored table stays intact if update_pivot refuses the result. The other edits
  // of a table below work the same way.
  model::PivotTable copy = **table;
  const model::PivotPatch& p = c.patch;
  if (p.name) copy.name = *p.name;
  if (p.rows) copy.rows = *p.rows;
  if (p.cols) copy.cols = *p.cols;
  if (p.values) copy.values = *p.values;
  if (p.filters) copy.filters = *p.filters;
  if (p.options) copy.options = *p.options;
  // Comes after the rows are replaced, so a patch with both rows and a layout applies the layout
  // to the new rows, overriding whatever layout they brought.
  if (p.layout) {
    for (model::AxisField& field : copy.rows)
      field.layout = *p.layout;
  }
  return outcome_only(model::update_pivot(workbook, c.id, std::move(copy)));
}

// Changes only the set of collapsed items on the field's axis and lets update_pivot produce the
// new output.
CoreResult<PivotEditResult> expand_collapse(ExecContext& ctx, const ExpandCollapse& c) {
  model::Workbook& workbook = ctx.workbook();
  auto table = find_table(workbook, c.id);
  if (!table) return fail(std::move(table.error()));
  model::PivotTable copy = **table;
  const model::PivotCache* cache = model::find_pivot_cache(workbook, copy.cache_id);
  // Zero when the cache is missing or has no such field. Any given item is then refused, and a
  // call without an item changes nothing.
  const std::uint32_t count =
      cache && c.field < cache->fields.size()
          ? static_cast<std::uint32_t>(cache->fields[c.field].shared_items.size())
          : 0;
  model::AxisField* axis = nullptr;
  // Points into the copy, so it must not be used once the copy is moved into update_pivot. Rows
  // are searched before columns.
  for (auto* list : {&copy.rows, &copy.cols}) {
    auto found = std::ranges::find(*list, c.field, &model::AxisField::field);
    if (found != list->end()) {
      axis = &*found;
      break;
    }
  }
  if (!axis) return fail(invalid_pivot("the field is not on rows or columns"));
  if (c.item && *c.item >= count) return fail(invalid_pivot("no such item"));
  // A half-open range: item 4 gives 4 to 5, one pass; no item with a count of 6 gives 0 to 6,
  // every shared item. Inserting an item already collapsed, or erasing one that is not, does
  // nothing.
  const std::uint32_t first = c.item.value_or(0);
  const std::uint32_t end = c.item ? *c.item + 1 : count;
  for (std::uint32_t item = first; item < end; ++item) {
    if (c.collapsed) {
      axis->collapsed_items.insert(item);
    } else {
      axis->collapsed_items.erase(item);
    }
  }
  return outcome_only(model::update_pivot(workbook, c.id, std::move(copy)));
}

CoreResult<PivotEditResult> set_page_filter(ExecContext& ctx, const SetPageFilter& c) {
  model::Workbook& workbook = ctx.workbook();
  auto table = find_table(workbook, c.id);
  if (!table) return fail(std::move(table.error()));
  model::PivotTable copy = **table;
  auto page = std::ranges::find(copy.filters, c.field, &model::PageField::field);
  if (page == copy.filters.end()) return fail(invalid_pivot("the field is not a filter"));
  // Replaces the whole selection; it is not merged with the old one. An empty optional removes the
  // choice, so all items pass.
  page->selected = c.selected;
  return outcome_only(model::update_pivot(workbook, c.id, std::move(copy)));
}

// With an id it refreshes through that pivot table. Without one it goes through the editable
// caches, so tables sharing a cache do not cause it to be read twice.
CoreResult<PivotEditResult> refresh(ExecContext& ctx, const RefreshPivot& c) {
  model::Workbook& workbook = ctx.workbook();
  if (c.id) return outcome_only(model::refresh_pivot(workbook, *c.id));
  // A later cache that fails rolls the earlier refreshes back with it: the handler's rollback.
  formula::RecalcOutcome all;
  for (std::uint32_t cache : model::editable_cache_ids(workbook)) {
    auto done = model::refresh_pivot_cache(workbook, cache);
    if (!done) return fail(CoreError(std::move(done.error())));
    // The changes of all caches are gathered in one outcome, so the caller gets one patch and the
    // undo is one step.
    model::add_changed_cells(all, std::move(*done));
  }
  return PivotEditResult{std::move(all), std::nullopt};
}

// A new sheet is placed at the position of the sheet that holds the table now. An unknown id is
// refused by move_pivot, after the sheet may have been added, so that case relies on the handler's
// rollback.
CoreResult<PivotEditResult> move(ExecContext& ctx, const MovePivot& c, AddedSheets& added) {
  model::Workbook& workbook = ctx.workbook();
  std::optional<Patch> patch;
  auto to = destination(ctx, c.target, pivot_sheet(workbook, c.id), added, patch);
  if (!to) return fail(std::move(to.error()));
  auto moved = model::move_pivot(workbook, c.id, to->sheet, to->row, to->col);
  if (!moved) return fail(CoreError(std::move(moved.error())));
  return PivotEditResult{std::move(*moved), std::move(patch)};
}

// The source is resolved in full before the model is called, so a bad name or range leaves the
// table alone.
CoreResult<PivotEditResult> change_source(ExecContext& ctx, const ChangePivotSource& c) {
  model::Workbook& workbook = ctx.workbook();
  auto source = resolve_pivot_source(workbook, c.source);
  if (!source) return fail(std::move(source.error()));
  return outcome_only(model::change_pivot_source(workbook, c.id, std::move(*source)));
}

// Runs a sub-command of the edit and folds its patch into the edit's.
CoreResult<void> run_into(ExecContext& ctx, NorvaCommand command, Patch& patch) {
  // The sub-command's inverse is dropped. That is sound only for work on a sheet the edit itself
  // added, where the sheet's removal undoes it; a sub-command touching other sheets would need its
  // inverse kept.
  auto done = execute_command(ctx, command);
  if (!done) return fail(std::move(done.error()));
  merge_patch(patch, std::move(done->patch));
  return {};
}

// Writes the records behind one output cell to a new sheet as a table. The order is fixed: gather
// the details, add the sheet, fill it, then create the table over the filled cells.
CoreResult<PivotEditResult> show_details(ExecContext& ctx, const ShowPivotDetails& c,
                                         AddedSheets& added) {
  model::Workbook& workbook = ctx.workbook();
  // Gathered first, so a cell that has no details fails before any sheet exists.
  auto details = from_model(model::show_pivot_details(workbook, c.id, c.row, c.col));
  if (!details) return fail(std::move(details.error()));
  auto sheet = add_numbered_sheet(ctx, pivot_sheet(workbook, c.id));
  if (!sheet) return fail(std::move(sheet.error()));
  added.push_back(std::move(sheet->inverse));
  Patch patch = std::move(sheet->patch);
  RestoreCells cells{sheet->sheet, {}};
  // Quoted as text, so a field named like a number or a formula, such as "2024" or "=A1", is not
  // evaluated when it is entered as a header.
  for (std::uint32_t k = 0; k < details->header.size(); ++k)
    cells.cells.push_back({0, k, model::quote_text_input(details->header[k]), 0});
  for (std::uint32_t r = 0; r < details->rows.size(); ++r) {
    for (std::uint32_t k = 0; k < details->rows[r].size(); ++k) {
      std::string input = model::value_to_input_text(details->rows[r][k]);
      // Blank values are skipped because the cells of the new sheet are empty already. Rows are
      // shifted by one to leave row 0 to the header.
      if (!input.empty()) cells.cells.push_back({r + 1, k, std::move(input), 0});
    }
  }
  if (auto done = run_into(ctx, NorvaCommand{std::move(cells)}, patch); !done)
    return fail(std::move(done.error()));
  const auto rows = static_cast<std::uint32_t>(details->rows.size());
  const auto cols = static_cast<std::uint32_t>(details->header.size());
  // Inclusive corners with the header in row 0: 3 records of 4 fields give rows 0 to 3 and columns
  // 0 to 3. With no records the area still spans rows 0 and 1, so the table keeps one body row;
  // with no fields it keeps one column, and the subtraction does not wrap below zero.
  CreateTable table{sheet->sheet, {0, 0, std::max(rows, 1u), cols > 0 ? cols - 1 : 0}, true, {}};
  if (auto done = run_into(ctx, NorvaCommand{std::move(table)}, patch); !done)
    return fail(std::move(done.error()));
  // Read again after the sub-commands and set last, so merged patches cannot leave an older sheet
  // list or another active sheet.
  patch.sheets = sheet_infos(workbook);
  patch.activate_sheet = sheet->sheet;
  return PivotEditResult{{}, std::move(patch)};
}

// Gives each item of a report filter its own sheet with a copy of the pivot table filtered to that
// item. All checks and the page list come before the first sheet is added; a failure on a later
// page lets the handler remove the earlier ones too.
CoreResult<PivotEditResult> show_pages(ExecContext& ctx, const ShowReportFilterPages& c,
                                       AddedSheets& added) {
  model::Workbook& workbook = ctx.workbook();
  auto found = model::find_pivot(workbook, c.id);
  if (!found) return fail(unknown_pivot(c.id));
  const SheetId position = found->first;
  // A copy, because the loop adds sheets and pivot tables to the workbook, which could invalidate
  // a pointer into its lists.
  const model::PivotTable table = *found->second;
  if (std::ranges::find(table.filters, c.field, &model::PageField::field) == table.filters.end())
    return fail(invalid_pivot("the field is not a report filter"));
  const model::PivotCache* cache = model::find_pivot_cache(workbook, table.cache_id);
  if (!cache) return fail(invalid_pivot("no cache"));
  // Worked out before the loop as plain data, so the cache pointer is not needed once the workbook
  // starts to change.
  const std::vector<ReportFilterPage> pages = report_filter_pages(table, *cache, c.field);
  if (pages.empty()) return fail(invalid_pivot("the report filter has no items"));
  Patch patch;
  formula::RecalcOutcome changes;
  std::optional<SheetId> first;
  for (const ReportFilterPage& page : pages) {
    // The label is only a proposal; add_unique_sheet may alter it. The position is the original
    // table's sheet, whose index is looked up anew for each page, since every added sheet can
    // shift it.
    auto sheet = add_unique_sheet(ctx, page.label, position);
    if (!sheet) return fail(std::move(sheet.error()));
    added.push_back(std::move(sheet->inverse));
    merge_patch(patch, std::move(sheet->patch));
    if (!first) first = sheet->sheet;
    // The copy starts at the same row and column as the original, so all pages line up.
    auto copied = model::show_report_filter_pages(workbook, c.id, sheet->sheet, table.location.r0,
                                                  table.location.c0,
                                                  std::pair{c.field, page.item});
    if (!copied) return fail(CoreError(std::move(copied.error())));
    model::add_changed_cells(changes, std::move(copied->second));
  }
  patch.sheets = sheet_infos(workbook);
  // The first page becomes active, not the last one added.
  patch.activate_sheet = first;
  // Undo removes the last page's sheet first.
  std::ranges::reverse(added);
  return PivotEditResult{std::move(changes), std::move(patch)};
}


}  // namespace

// Replaces one byte by one byte, so the length stays the same: "Q1/Q2" becomes "Q1_Q2". The marks
// are ASCII and cannot occur inside a multi-byte UTF-8 character, so no character is split.
std::string underscore_sheet_name_marks(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (std::string_view("[]:*?/\\").find(c) != std::string_view::npos) c = '_';
  }
  return out;
}

namespace {

// The first `count` characters (not bytes) of a UTF-8 text.
std::string first_characters(std::string_view text, std::size_t count) {
  // Steps over whole characters: bytes of the form 10xxxxxx continue the character before them.
  // For "é1" with a count of 1, end stops after the two bytes of "é". A text shorter than the
  // count comes back whole.
  std::size_t taken = 0;
  std::size_t end = 0;
  while (end < text.size() && taken < count) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
      ++end;
    ++taken;
  }
  return std::string(text.substr(0, end));
}

// Names compare as the workbook's sheet lookup compares them.
bool sheet_name_taken(const model::Workbook& workbook, std::string_view name) {
  return workbook.find_sheet(name).has_value();
}

}  // namespace

// Makes a valid, unused name from the proposal, adds the sheet through the ordinary command and
// returns its id, its patch and the command that removes it. It never fails over a name clash or
// an empty proposal, as it settles both itself.
CoreResult<NewPivotSheet> add_unique_sheet(ExecContext& ctx, std::string_view proposal,
                                           std::optional<SheetId> position) {
  model::Workbook& workbook = ctx.workbook();
  std::string name = underscore_sheet_name_marks(proposal);
  std::string_view trimmed = name;
  // Apostrophes are stripped from the ends only; those inside a name stay. White space goes next,
  // then the length is cut, so the characters removed do not count against the limit.
  while (!trimmed.empty() && trimmed.front() == '\'')
    trimmed.remove_prefix(1);
  while (!trimmed.empty() && trimmed.back() == '\'')
    trimmed.remove_suffix(1);
  trimmed = platform::trim_white_space(trimmed);
  name = first_characters(trimmed, model::max_sheet_name_chars);
  // A proposal made up only of apostrophes or white space ends up here, as does an empty item
  // label.
  if (name.empty()) name = "(blank)";
  if (sheet_name_taken(workbook, name)) {
    // Counts from 2, so the second "East" becomes "East (2)" and the third "East (3)". Each try
    // starts again from the plain name, which keeps suffixes from piling up.
    for (std::uint64_t k = 2;; ++k) {
      const std::string suffix = fmt::format(" ({})", k);
      std::string candidate =
          first_characters(name, model::max_sheet_name_chars - suffix.size()) + suffix;
      if (!sheet_name_taken(workbook, candidate)) {
        name = std::move(candidate);
        break;
      }
    }
  }
  AddSheet add{name, std::nullopt};
  if (position) {
    const std::vector<SheetId> order = workbook.engine.sheet_order();
    // A position whose sheet is no longer in the order leaves the index empty, so AddSheet falls
    // back to its default place.
    if (auto at = std::ranges::find(order, *position); at != order.end())
      add.index = static_cast<std::uint32_t>(at - order.begin());
  }
  auto done = execute_command(ctx, NorvaCommand{std::move(add)});
  if (!done) return fail(std::move(done.error()));
  // The id is found by name, which works because the name was unused until the sheet was added.
  const auto sheet = workbook.find_sheet(name);
  if (!sheet) return fail(CoreError::Internal{"the added sheet is not found"});
  // Callers need an inverse in every case, so a deletion of the new sheet stands in when the
  // command gave none.
  NorvaCommand inverse = done->inverse ? std::move(*done->inverse)
                                       : NorvaCommand{DeleteSheet{*sheet}};
  return NewPivotSheet{std::move(inverse), *sheet, std::move(done->patch)};
}

// Finds the lowest free number on each call: with Sheet1 and Sheet3 present, the new one is
// Sheet2.
CoreResult<NewPivotSheet> add_numbered_sheet(ExecContext& ctx, std::optional<SheetId> position) {
  for (std::uint64_t n = 1;; ++n) {
    std::string name = fmt::format("Sheet{}", n);
    if (!sheet_name_taken(ctx.workbook(), name)) return add_unique_sheet(ctx, name, position);
  }
}

CoreError invalid_pivot(std::string detail) {
  return CoreError(model::ModelError::with_text(model::ModelErrorKind::InvalidPivot,
                                                std::move(detail)));
}

// Turns what the user named or selected into a stored source: a table, a name kept as typed, or a
// range on a sheet. A name is not checked for existence here, while a range must lie on an
// existing sheet, within the grid and within the size limit.
CoreResult<model::PivotSource> resolve_pivot_source(const model::Workbook& workbook,
                                                    const model::PivotSourceSpec& wanted) {
  if (wanted.kind == model::PivotSourceSpec::Kind::name) {
    // Only the table's own spelling records a table source; any other text stays the name the
    // user typed, which still finds the table when the cache is read.
    const auto table = model::find_table_named(workbook, workbook.engine.sheet_order(), wanted.name);
    if (table && table->second->name == wanted.name)
      return model::PivotSource{model::PivotSource::Kind::table, {}, {}, wanted.name};
    return model::PivotSource{model::PivotSource::Kind::name, {}, {}, wanted.name};
  }
  if (auto ok = require_sheet(workbook, wanted.sheet); !ok) return fail(ok.error());
  CellRect rect = wanted.rect;
  // Also refuses reversed corners, which the subtraction below depends on, as unsigned values
  // would wrap.
  if (rect.c1 > formula::kLastCol || rect.r1 > formula::kLastRow || rect.r1 < rect.r0 ||
      rect.c1 < rect.c0) {
    return fail(model::ModelError::invalid_range());
  }
  // Each side counts both ends, so rows 0 to 9 and columns 0 to 2 make 10 * 3 = 30 cells. The
  // product is taken in 64 bits because a full-grid selection could overflow 32.
  if (std::uint64_t{rect.r1 - rect.r0 + 1} * (rect.c1 - rect.c0 + 1) > model::max_range_cells)
    return fail(model::ModelError::range_too_large());
  // A single cell stands for the data around it: the table it lies in if there is one, otherwise
  // its current region. The size limit above was tested on the one cell, not on the region.
  if (rect.r0 == rect.r1 && rect.c0 == rect.c1) {
    if (const model::Table* table = model::table_at_cell(workbook, wanted.sheet, rect.r0, rect.c0))
      return model::PivotSource{model::PivotSource::Kind::table, {}, {}, table->name};
    const model::SheetRect region = model::current_region(workbook, wanted.sheet, rect.r0, rect.c0);
    rect = {region.r0, region.c0, region.r1, region.c1};
  }
  // The source records the sheet's name, not its id.
  return model::make_pivot_source_range(workbook.engine.sheet_name(wanted.sheet).value_or(""),
                                        std::min(rect.r0, rect.r1), std::min(rect.c0, rect.c1),
                                        std::max(rect.r0, rect.r1), std::max(rect.c0, rect.c1));
}

// Lists the items that get a page, in the order of field_items. The result is empty for a field
// outside the cache or when no item qualifies, and show_pages turns an empty result into an error.
std::vector<ReportFilterPage> report_filter_pages(const model::PivotTable& table,
                                                  const model::PivotCache& cache,
                                                  std::uint32_t field) {
  std::vector<ReportFilterPage> pages;
  if (field >= cache.fields.size()) return pages;
  const model::RecordItems records = model::cache_field_items(cache, field);
  const std::set<std::uint32_t> occurring(records.begin(), records.end());
  auto page = std::ranges::find(table.filters, field, &model::PageField::field);
  const std::optional<std::set<std::uint32_t>> selected =
      page == table.filters.end() ? std::nullopt : page->selected;
  for (std::uint32_t item : model::field_items(table, cache.fields, field)) {
    // Items that no record uses would only give an empty page.
    if (!occurring.contains(item)) continue;
    // A selection limits the pages only when it does not hold exactly one item. With {1, 3}
    // selected, only items 1 and 3 get pages; with {3} selected, every occurring item does, as it
    // does with no selection.
    if (selected && selected->size() != 1 && !selected->contains(item)) continue;
    pages.push_back({item, model::field_item_label(cache.fields[field], item)});
  }
  return pages;
}

// Replaces all caches and pivot tables with those of the command. Its inverse is a RestorePivots
// of the state it replaced, so undo and redo take the same path. It works outside
// apply_pivot_command, which itself runs it for its rollback.
CoreResult<CommandOutcome> restore_pivots(ExecContext& ctx, const RestorePivots& c) {
  model::Workbook& workbook = ctx.workbook();
  // Must be captured before the state is replaced, or the inverse would hold the new state.
  RestorePivots old = capture_pivots(workbook);
  std::vector<std::pair<SheetId, std::vector<model::PivotTable>>> sheets;
  for (const PivotSheet& sheet : c.sheets)
    sheets.emplace_back(sheet.sheet, sheet.pivots);
  if (auto restored = model::restore_pivot_state(workbook, c.caches, std::move(sheets)); !restored)
    return fail(CoreError(std::move(restored.error())));
  std::set<SheetId> touched;
  for (SheetId sheet : pivot_sheet_ids(old))
    touched.insert(sheet);
  for (SheetId sheet : pivot_sheet_ids(capture_pivots(workbook)))
    touched.insert(sheet);
  // Recalculates the whole workbook, since any formula may read from a pivot table that was put
  // back or removed.
  Patch patch = note_changed_cells(ctx.doc, {}, workbook.recalculate_all());
  // Covers sheets that had pivots before and those that have them now, so a sheet that lost its
  // last table is refreshed too.
  patch.pivot_sheets = existing_sheet_ids(workbook, std::move(touched));
  patch.stale_pivots = model::stale_pivots(workbook);
  note_pivot_chart_sheets(workbook, patch);
  return CommandOutcome{NorvaCommand{std::move(old)}, std::move(patch)};
}

CoreResult<CommandOutcome> Descriptor<CreatePivot>::apply(ExecContext& ctx, const CreatePivot& c) {
  return apply_pivot_command(ctx, [&](AddedSheets& added) { return create(ctx, c, added); });
}
// Edits that add no sheet ignore the list they are handed; it stays empty, and neither undo nor
// rollback has a sheet to remove.
CoreResult<CommandOutcome> Descriptor<UpdatePivot>::apply(ExecContext& ctx, const UpdatePivot& c) {
  return apply_pivot_command(ctx, [&](AddedSheets&) { return update(ctx, c); });
}
CoreResult<CommandOutcome> Descriptor<RefreshPivot>::apply(ExecContext& ctx,
                                                           const RefreshPivot& c) {
  return apply_pivot_command(ctx, [&](AddedSheets&) { return refresh(ctx, c); });
}
CoreResult<CommandOutcome> Descriptor<DeletePivot>::apply(ExecContext& ctx, const DeletePivot& c) {
  // Needs no lookup of its own: the before-image taken by the handler is what brings the deleted
  // table back on undo.
  return apply_pivot_command(
      ctx, [&](AddedSheets&) { return outcome_only(model::delete_pivot(ctx.workbook(), c.id)); });
}
CoreResult<CommandOutcome> Descriptor<MovePivot>::apply(ExecContext& ctx, const MovePivot& c) {
  return apply_pivot_command(ctx, [&](AddedSheets& added) { return move(ctx, c, added); });
}
CoreResult<CommandOutcome> Descriptor<ExpandCollapse>::apply(ExecContext& ctx,
                                                             const ExpandCollapse& c) {
  return apply_pivot_command(ctx, [&](AddedSheets&) { return expand_collapse(ctx, c); });
}
CoreResult<CommandOutcome> Descriptor<SetPageFilter>::apply(ExecContext& ctx,
                                                            const SetPageFilter& c) {
  return apply_pivot_command(ctx, [&](AddedSheets&) { return set_page_filter(ctx, c); });
}
CoreResult<CommandOutcome> Descriptor<ChangePivotSource>::apply(ExecContext& ctx,
                                                                const ChangePivotSource& c) {
  return apply_pivot_command(ctx, [&](AddedSheets&) { return change_source(ctx, c); });
}
CoreResult<CommandOutcome> Descriptor<ShowPivotDetails>::apply(ExecContext& ctx,
                                                               const ShowPivotDetails& c) {
  return apply_pivot_command(ctx, [&](AddedSheets& added) { return show_details(ctx, c, added); });
}
CoreResult<CommandOutcome> Descriptor<GroupPivotField>::apply(ExecContext& ctx, const GroupPivotField& c) {
  return apply_pivot_command(ctx, [&](AddedSheets&) { return outcome_only(model::group_pivot_field(ctx.workbook(), c.id, c.field, c.group)); });
}
CoreResult<CommandOutcome> Descriptor<UngroupPivotField>::apply(ExecContext& ctx, const UngroupPivotField& c) {
  return apply_pivot_command(ctx, [&](AddedSheets&) { return outcome_only(model::ungroup_pivot_field(ctx.workbook(), c.id, c.field, c.items)); });
}
CoreResult<CommandOutcome> Descriptor<SetCalculatedField>::apply(ExecContext& ctx, const SetCalculatedField& c) {
  return apply_pivot_command(ctx, [&](AddedSheets&) { return outcome_only(model::set_calculated_field(ctx.workbook(), c.id, c.field, c.name, c.formula)); });
}
CoreResult<CommandOutcome> Descriptor<SetCalculatedItem>::apply(ExecContext& ctx, const SetCalculatedItem& c) {
  return apply_pivot_command(ctx, [&](AddedSheets&) { return outcome_only(model::set_calculated_item(ctx.workbook(), c.id, c.field, c.item, c.name, c.formula)); });
}
CoreResult<CommandOutcome> Descriptor<ShowReportFilterPages>::apply(
    ExecContext& ctx, const ShowReportFilterPages& c) {
  return apply_pivot_command(ctx, [&](AddedSheets& added) { return show_pages(ctx, c, added); });
}
// Lends the same before-image, cell capture, rollback and patch to an edit supplied by the caller.
// The edit should change the workbook only through means that the capture and the before-image
// cover, as it has no list in which to report added sheets.
CoreResult<CommandOutcome> apply_pivot_edit(
    ExecContext& ctx,
    const std::function<std::expected<formula::RecalcOutcome, model::ModelError>()>& edit) {
  return apply_pivot_command(ctx, [&](AddedSheets&) { return outcome_only(edit()); });
}

CoreResult<CommandOutcome> Descriptor<RestorePivots>::apply(ExecContext& ctx,
                                                            const RestorePivots& command) {
  return restore_pivots(ctx, command);
}

namespace {

// The pivot-table lock of the sheet holding the pivot table; an unknown id is the handler's to
// refuse.
CoreResult<void> pivot_lock(const model::Workbook& workbook, std::uint32_t id) {
  const std::optional<SheetId> sheet = pivot_sheet(workbook, id);
  if (!sheet) return {};
  return guards::sheet_lock(workbook, *sheet, &model::SheetProtection::pivot_tables);
}

// Stricter in kind than pivot_lock: it asks for a sheet without protection and does not look at
// the pivot-table permission. An unknown id passes, so that the handler can answer with the proper
// error.
CoreResult<void> pivot_sheet_unprotected(const model::Workbook& workbook, std::uint32_t id) {
  const std::optional<SheetId> sheet = pivot_sheet(workbook, id);
  if (!sheet) return {};
  return guards::sheet_unprotected(workbook, *sheet);
}

// Output at a cell needs its sheet unprotected; a new sheet needs the structure unlocked.
CoreResult<void> target_open(const model::Workbook& workbook, const model::PivotTarget& target) {
  if (target.kind == model::PivotTarget::Kind::new_sheet)
    return guards::structure_unlocked(workbook);
  return guards::sheet_unprotected(workbook, target.sheet);
}

// Serves any command with an id member, so the guards of the plain table edits share one rule.
template <class P>
CoreResult<void> pivot_table_lock(const model::Workbook& workbook, const P& command) {
  return pivot_lock(workbook, command.id);
}

}  // namespace

// Stops at the first locked table and returns its error; an empty list passes.
CoreResult<void> pivot_tables_unlocked(const model::Workbook& workbook,
                                       std::span<const std::uint32_t> ids) {
  for (std::uint32_t id : ids) {
    if (auto ok = pivot_lock(workbook, id); !ok) return ok;
  }
  return {};
}

CoreResult<void> Descriptor<CreatePivot>::guard(const model::Workbook& workbook,
                                                const CreatePivot& c) {
  return target_open(workbook, c.target);
}
// A move clears cells on the old sheet and writes them on the new one, so both ends are checked.
CoreResult<void> Descriptor<MovePivot>::guard(const model::Workbook& workbook,
                                              const MovePivot& c) {
  if (auto ok = pivot_sheet_unprotected(workbook, c.id); !ok) return ok;
  return target_open(workbook, c.target);
}
CoreResult<void> Descriptor<DeletePivot>::guard(const model::Workbook& workbook,
                                                const DeletePivot& c) {
  return pivot_sheet_unprotected(workbook, c.id);
}
// A new source can change the size of the output, so the sheet itself must be open, not just its
// pivot tables.
CoreResult<void> Descriptor<ChangePivotSource>::guard(const model::Workbook& workbook,
                                                      const ChangePivotSource& c) {
  return pivot_sheet_unprotected(workbook, c.id);
}
// Without an id every pivot table is refreshed.
CoreResult<void> Descriptor<RefreshPivot>::guard(const model::Workbook& workbook,
                                                 const RefreshPivot& c) {
  if (c.id) return pivot_lock(workbook, *c.id);
  for (SheetId sheet : workbook.engine.sheet_order()) {
    // A protected sheet without pivot tables must not block a refresh of all; one locked sheet
    // with a table blocks the whole refresh.
    if (model::sheet_pivots(workbook, sheet).empty()) continue;
    if (auto ok = guards::sheet_lock(workbook, sheet, &model::SheetProtection::pivot_tables); !ok)
      return ok;
  }
  return {};
}
CoreResult<void> Descriptor<UpdatePivot>::guard(const model::Workbook& workbook,
                                                const UpdatePivot& c) {
  return pivot_table_lock(workbook, c);
}
CoreResult<void> Descriptor<ExpandCollapse>::guard(const model::Workbook& workbook,
                                                   const ExpandCollapse& c) {
  return pivot_table_lock(workbook, c);
}
CoreResult<void> Descriptor<SetPageFilter>::guard(const model::Workbook& workbook,
                                                  const SetPageFilter& c) {
  return pivot_table_lock(workbook, c);
}
// The details add a sheet and read the pivot table's records.
CoreResult<void> Descriptor<ShowPivotDetails>::guard(const model::Workbook& workbook,
                                                     const ShowPivotDetails& c) {
  // The structure is checked first, so a workbook with a locked structure gives that error even
  // when the pivot table is locked as well.
  if (auto ok = guards::structure_unlocked(workbook); !ok) return ok;
  return pivot_lock(workbook, c.id);
}

}  // namespace norva::core
