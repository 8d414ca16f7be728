/*
 * Keeps two stores in step: the calculation engine, which holds cell contents, formulas, sheet
 * names and sheet order, and the `sheets` vector, which holds what lies beside the cells, such as
 * styles, merges, tables and views. A SheetId indexes `sheets` directly, yet the vector may be
 * shorter than the engine's list of ids, so reads fall back to a default model or test the bound,
 * and writes grow the vector once the engine confirms that the sheet is live. Refusals come back
 * as ModelError. Edits that can recalculate return a RecalcOutcome, and the changes of several
 * engine calls are folded into one sorted list of cells before they reach the caller.
 */
#include "norva/model_sheet/workbook.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "norva/model_sheet/cell_input.hpp"
#include "norva/model_sheet/chart.hpp"
#include "norva/model_sheet/merges.hpp"
#include "norva/model_sheet/region_walk.hpp"
#include "norva/model_sheet/rules.hpp"
#include "norva/model_sheet/sheet_edits.hpp"
#include "norva/model_sheet/tables.hpp"
#include "norva/model_sheet/view.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::model {

namespace {

using formula::EngineError;

// std::unexpected<ModelError> converts to a std::expected of any value type, so the same `return
// fail(...)` serves functions that return a sheet id, an outcome or nothing. The overloads below
// turn a bare kind or an engine error into a ModelError first.
std::unexpected<ModelError> fail(ModelError error) {
  return std::unexpected(std::move(error));
}
std::unexpected<ModelError> fail(ModelErrorKind kind) {
  return fail(ModelError::plain(kind));
}
std::unexpected<ModelError> fail(const EngineError& error) {
  return fail(ModelError::from_engine(error));
}

// NaN and the infinities fail isfinite. Zero passes, so a column of width 0 is valid, while -1 is
// refused.
bool valid_dimension(double value) {
  return std::isfinite(value) && value >= 0;
}

CellRect rect_of(const SheetRect& r) {
  return CellRect{r.r0, r.c0, r.r1, r.c1};
}

}  // namespace

// Merges `cells` into outcome.changed and keeps that list sorted and free of duplicates. Only the
// new cells are sorted here, so outcome.changed must already be in order when the call is made.
// For example, {A1, C1} with {C1, B1} added becomes {A1, B1, C1}.
void add_changed_cells(RecalcOutcome& outcome, std::vector<CellRef> cells) {
  if (cells.empty()) return;
  formula::sort_unique(cells);
  std::vector<CellRef>& changed = outcome.changed;
  // The boundary between the two sorted halves is kept as an offset, not an iterator, because the
  // insert may reallocate the vector.
  const auto middle = static_cast<std::ptrdiff_t>(changed.size());
  changed.insert(changed.end(), cells.begin(), cells.end());
  std::inplace_merge(changed.begin(), changed.begin() + middle, changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
}

// The cell list is merged by the overload above and then emptied, so that append_changed cannot
// add the same cells a second time; it is left with whatever else `more` carries. The clear is
// needed because a moved-from vector has no guaranteed contents.
void add_changed_cells(RecalcOutcome& outcome, RecalcOutcome more) {
  add_changed_cells(outcome, std::move(more.changed));
  more.changed.clear();
  formula::append_changed(outcome, more);
}

// Returns the refusal itself, so an empty optional means that the name is accepted. Length is
// counted in Unicode scalars and not bytes: "é" counts as one although UTF-8 may store it in two.
// Whether another sheet already has the name is not looked at here.
std::optional<ModelError> check_sheet_name(std::string_view name) {
  std::size_t chars = platform::scalar_count(name);
  bool bad_char = name.find_first_of("[]:*?/\\") != std::string_view::npos;
  if (chars == 0 || chars > max_sheet_name_chars || bad_char) {
    return ModelError::from_engine(
        EngineError{.kind = EngineError::Kind::InvalidName, .name = std::string(name)});
  }
  return std::nullopt;
}

Workbook::Workbook() : sheets(1) {}

// Never refuses: an id past the end of `sheets` reads as the default model, so a caller that must
// know whether the sheet exists has to ask check_live. The reference may point into `sheets`, and
// growing that vector invalidates it.
const SheetModel& Workbook::sheet_model(SheetId sheet) const {
  return sheet < sheets.size() ? sheets[sheet] : default_sheet_model();
}

std::expected<void, ModelError> Workbook::check_live(SheetId sheet) const {
  if (!is_live(sheet)) return fail(ModelError::unknown_sheet(sheet));
  return {};
}

// Liveness is checked before the vector grows, so an unknown id never creates a slot. With two
// models stored and live sheet 4 asked for, the vector grows to five and slots 2 and 3 hold
// default models. The pointer is good only until `sheets` next grows.
std::expected<SheetModel*, ModelError> Workbook::sheet_model_mut(SheetId sheet) {
  if (auto live = check_live(sheet); !live) return std::unexpected(live.error());
  if (sheets.size() <= sheet) sheets.resize(std::size_t{sheet} + 1);
  return &sheets[sheet];
}

std::vector<std::pair<SheetId, std::string>> Workbook::sheet_ids_in_order() const {
  std::vector<std::pair<SheetId, std::string>> out;
  for (SheetId id : engine.sheet_order())
    out.emplace_back(id, engine.sheet_name(id).value_or(""));
  return out;
}

// Answers the place in the engine's order, which is separate from the id: in the order {3, 0},
// sheet 0 is at position 1.
std::optional<std::size_t> Workbook::sheet_position(SheetId sheet) const {
  std::vector<SheetId> order = engine.sheet_order();
  auto it = std::find(order.begin(), order.end(), sheet);
  if (it == order.end()) return std::nullopt;
  return static_cast<std::size_t>(it - order.begin());
}

// The stored choice counts only while its sheet is in the order and visible; otherwise the first
// visible sheet is answered. The stored value is left as it is, so hiding the active sheet and
// showing it again brings the old choice back. With every sheet hidden the first in order is
// answered, and with no sheets at all 0.
SheetId Workbook::active_sheet() const {
  std::vector<SheetId> order = engine.sheet_order();
  if (stored_active_sheet &&
      std::find(order.begin(), order.end(), *stored_active_sheet) != order.end() &&
      !sheet_model(*stored_active_sheet).hidden) {
    return *stored_active_sheet;
  }
  for (SheetId id : order) {
    if (!sheet_model(id).hidden) return id;
  }
  return order.empty() ? 0 : order.front();
}

// Takes the larger row and the larger column separately. Styles down to row 9, column 1 and
// content down to row 3, column 5 give {9, 5}, a corner where no cell need be stored. The result
// is empty only when the sheet has neither styles nor content.
std::optional<std::pair<std::uint32_t, std::uint32_t>> Workbook::used_extent(SheetId sheet) const {
  auto styled = sheet_model(sheet).style_extent();
  std::optional<std::pair<std::uint32_t, std::uint32_t>> content;
  if (auto extent = engine.extent(sheet)) content = std::pair{extent->last_row, extent->last_col};
  if (styled && content) {
    return std::pair{std::max(styled->first, content->first),
                     std::max(styled->second, content->second)};
  }
  return styled ? styled : content;
}

// Only the bottom and right edges are pulled in; the top-left corner stays. With a used extent
// ending at row 40, rows 2 to 1000 become 2 to 40, while a rectangle starting at row 50 lies
// wholly outside and gives nullopt.
std::optional<SheetRect> Workbook::clamp_to_used_extent(const SheetRect& rect) const {
  auto extent = used_extent(rect.sheet);
  if (!extent) return std::nullopt;
  SheetRect out = rect;
  out.r1 = std::min(rect.r1, extent->first);
  out.c1 = std::min(rect.c1, extent->second);
  if (out.r1 < out.r0 || out.c1 < out.c0) return std::nullopt;
  return out;
}

std::optional<MergeRect> Workbook::merge_at(const CellRef& cell) const {
  return model::merge_at(sheet_model(cell.sheet), cell.row, cell.col);
}

// Names are compared without regard to case, and the first match wins. The pointer refers to an
// element of slicer_caches, so it must not be kept across a change to that vector.
const SlicerCache* Workbook::find_slicer_cache(std::string_view name) const {
  for (const SlicerCache& cache : slicer_caches) {
    if (formula::text_eq_ignore_case(cache.name, name)) return &cache;
  }
  return nullptr;
}

StyleId Workbook::cell_style_id(const CellRef& cell) const {
  return sheet_model(cell.sheet).cell_style_id(cell.row, cell.col);
}

StyleId Workbook::cell_style_id_in(const CellRef& cell) const {
  return sheet_model(cell.sheet).cell_style_id_in(cell.row, cell.col);
}

const CellStyle& Workbook::cell_style_ref(const CellRef& cell) const {
  return styles.style_by_id(cell_style_id(cell));
}

std::string Workbook::cell_input_text(const CellRef& cell) const {
  return cell_view_input_text(engine.cell_entry(cell));
}

// A literal that holds an empty value counts as unoccupied. A cell of any kind other than Empty or
// Literal counts as occupied without a look at its value.
bool Workbook::cell_occupied_at(const CellRef& cell) const {
  formula::CellView view = engine.cell_entry(cell);
  if (view.kind == formula::CellView::Kind::Empty) return false;
  return view.kind != formula::CellView::Kind::Literal || !view.literal.is_empty();
}

// Visits stored cells only, so the cost follows what the sheet holds and not the size of the
// rectangle. Being stored is not enough to be occupied, hence the second question to the engine;
// the callback answers false at the first occupied cell to end the walk.
bool Workbook::any_occupied_in_rect(const SheetRect& rect) const {
  bool occupied = false;
  walk_region_stored(*this, rect, [&](const StoredCell& cell) {
    occupied = cell_occupied_at(CellRef{rect.sheet, cell.row, cell.col});
    return !occupied;
  });
  return occupied;
}

// Refuses a rectangle that takes in part of a spilled array. Covering the whole array passes, and
// so does sharing nothing but its anchor. With an array in A1:A3, the areas A1:A3 and A1:B1 pass,
// while A2:B2 and A1:A2 are refused with SpillPart.
std::expected<void, ModelError> Workbook::check_array_parts(const SheetRect& rect) const {
  const CellRect area = rect_of(rect);
  for (const formula::SpillRecord& spill : engine.sheet_spills(rect.sheet)) {
    // Skipping spills with no rows or no columns also keeps the subtractions below from landing
    // before the anchor.
    if (spill.blocked || spill.rows == 0 || spill.cols == 0) continue;
    const CellRect array{spill.anchor.row, spill.anchor.col, spill.anchor.row + spill.rows - 1,
                         spill.anchor.col + spill.cols - 1};
    if (!rects_overlap(array, area) || rect_contains(area, array)) continue;
    const CellRect anchor{array.r0, array.c0, array.r0, array.c0};
    const CellRect shared{std::max(array.r0, area.r0), std::max(array.c0, area.c0),
                          std::min(array.r1, area.r1), std::min(array.c1, area.c1)};
    if (shared == anchor) continue;
    return fail(ModelErrorKind::SpillPart);
  }
  return {};
}

// The grid, the style table and the sheet are checked in that order, and nothing is written until
// all three pass. Style ids are indexes into `styles`, so the valid ones run from 0 to size() - 1.
std::expected<void, ModelError> Workbook::set_cell_style_id(const CellRef& cell, StyleId style) {
  if (cell.row > kLastRow || cell.col > kLastCol) return fail(cell_off_grid_error());
  if (style >= styles.size()) return fail(ModelError::unknown_style(style));
  auto model = sheet_model_mut(cell.sheet);
  if (!model) return std::unexpected(model.error());
  (*model)->set_style_id(cell.row, cell.col, style);
  return {};
}

// Shared by columns and rows: `last` is the final valid index on the axis, and `size` is a width
// or a height. An absent size or style is not checked, so a record may set just one of them.
std::expected<void, ModelError> Workbook::check_line_info(std::uint32_t index, std::uint32_t last,
                                                          std::optional<double> size,
                                                          std::optional<StyleId> style) const {
  if (index > last) return fail(cell_off_grid_error());
  if (size && !valid_dimension(*size)) return fail(ModelError::invalid_dimension(*size));
  if (style && *style >= styles.size()) return fail(ModelError::unknown_style(*style));
  return {};
}

std::expected<void, ModelError> Workbook::set_col_info(SheetId sheet, std::uint32_t col,
                                                       const ColInfo& info) {
  const ColRun one{col, col, info};
  return set_col_runs(sheet, {&one, 1});
}

// Every run is checked before the first is stored, so a refusal leaves the sheet as it was.
// Testing run.last against the grid covers run.first too, since first <= last has just been
// established.
std::expected<void, ModelError> Workbook::set_col_runs(SheetId sheet,
                                                       std::span<const ColRun> runs) {
  for (const ColRun& run : runs) {
    if (run.first > run.last) return fail(ModelError::invalid_range());
    if (auto checked = check_line_info(run.last, kLastCol, run.info.width, run.info.style);
        !checked) {
      return checked;
    }
  }
  auto model = sheet_model_mut(sheet);
  if (!model) return std::unexpected(model.error());
  for (const ColRun& run : runs)
    (*model)->put_col_run(run.first, run.last, run.info);
  return {};
}

std::expected<RecalcOutcome, ModelError> Workbook::set_row_info(SheetId sheet, std::uint32_t row,
                                                                const RowInfo& info) {
  const std::pair<std::uint32_t, RowInfo> one{row, info};
  return set_row_infos(sheet, {&one, 1});
}

// Gathers the rows into runs, so that the whole list goes through one check, one model update and
// one engine call instead of one of each per row.
std::expected<RecalcOutcome, ModelError> Workbook::set_row_infos(
    SheetId sheet, std::span<const std::pair<std::uint32_t, RowInfo>> rows) {
  std::vector<RowRun> runs;
  for (const auto& [row, info] : rows)
    append_record_run(runs, row, row, info);
  return set_row_runs(sheet, runs);
}

// Stores the runs in the model and then tells the engine which rows are visible. That second step
// is why row edits return a RecalcOutcome and column edits do not.
std::expected<RecalcOutcome, ModelError> Workbook::set_row_runs(SheetId sheet,
                                                                std::span<const RowRun> runs) {
  for (const RowRun& run : runs) {
    if (run.first > run.last) return std::unexpected(ModelError::invalid_range());
    if (auto checked = check_line_info(run.last, kLastRow, run.info.height, run.info.style);
        !checked) {
      return std::unexpected(checked.error());
    }
  }
  auto model = sheet_model_mut(sheet);
  if (!model) return std::unexpected(model.error());
  std::vector<formula::Engine::RowStates> states;
  states.reserve(runs.size());
  std::vector<RowRuns::Stretch> stretches;
  stretches.reserve(runs.size());
  for (const RowRun& run : runs) {
    RowInfo info = run.info;
    info.filtered = info.filtered && info.hidden;  // a visible row is never filtered
    stretches.push_back({run.first, run.last, info});
    // Visible is 0, hidden is 1 and hidden by a filter is 2. A run marked filtered but not hidden
    // had its filtered flag cleared above, so it gives 0.
    const std::uint8_t state = !info.hidden ? 0 : info.filtered ? 2 : 1;
    // Runs that follow each other directly with the same state are joined, even if their heights
    // or styles differ: rows 2 to 4 and 5 to 9, both hidden, reach the engine as 2 to 9. Only the
    // previous entry is compared, so runs given out of order stay apart. The sum is made in 64
    // bits so that last + 1 cannot wrap.
    if (!states.empty() && std::uint64_t{states.back().last} + 1 == run.first &&
        states.back().state == state) {
      states.back().last = run.last;
    } else {
      states.push_back({run.first, run.last, state});
    }
  }
  (*model)->put_row_runs(stretches);
  return lift_engine(engine.set_rows_visibility(sheet, states));
}

// This call and the three after it change the engine alone; styles, merges and the other records
// in `sheets` stay as they were. lift_engine turns the engine's result into one that carries a
// ModelError.
std::expected<RecalcOutcome, ModelError> Workbook::set_cell_input(
    const CellRef& cell, std::string_view input, formula::CellTextSource source) {
  return lift_engine(engine.set_cell_from_text(cell, input, source));
}

std::expected<RecalcOutcome, ModelError> Workbook::set_cell_content(const CellRef& cell,
                                                                    formula::CellContent content) {
  return lift_engine(engine.set_cell(cell, std::move(content)));
}

std::expected<RecalcOutcome, ModelError> Workbook::set_cell_text(const CellRef& cell,
                                                                 const formula::SharedText& text) {
  return lift_engine(engine.set_cell_text(cell, text));
}

std::expected<RecalcOutcome, ModelError> Workbook::clear_cell(const CellRef& cell) {
  return lift_engine(engine.clear_cell(cell));
}

// The corners are checked first, because the cell count below subtracts them and a reversed
// rectangle would wrap around. Both limits are tested before sheet_model_mut, so an oversized
// request does not grow `sheets`.
std::expected<std::vector<CellRef>, ModelError> Workbook::apply_style_to_range(
    SheetId sheet, const CellRect& rect, const CellStyle& patch) {
  if (rect.r1 < rect.r0 || rect.r1 > kLastRow || rect.c1 > kLastCol || rect.c1 < rect.c0) {
    return std::unexpected(ModelError::invalid_range());
  }
  // Both corners are inclusive, hence the + 1: rows 0 to 9 by columns 0 to 2 make 10 * 3 = 30
  // cells. The product is taken in 64 bits because two 32-bit sides can multiply past 32.
  const std::uint64_t cells =
      (std::uint64_t{rect.r1} - rect.r0 + 1) * (std::uint64_t{rect.c1} - rect.c0 + 1);
  if (cells > max_range_cells) return std::unexpected(ModelError::range_too_large());
  auto model = sheet_model_mut(sheet);
  if (!model) return std::unexpected(model.error());
  return overlay_style_on_range(**model, styles, sheet, rect, patch);
}

// Deleting or hiding a visible sheet depends on this answer, which is how those calls keep at
// least one sheet visible.
bool Workbook::other_visible_sheet(SheetId sheet) const {
  for (SheetId id : engine.sheet_order()) {
    if (id != sheet && !sheet_model(id).hidden) return true;
  }
  return false;
}

// Hands the engine the complete list of tables across the sheets in order, not just those of one
// changed sheet. The engine works from these copies, so a change to a table's name, columns or
// area in the model reaches it only through this call.
RecalcOutcome Workbook::rebuild_engine_tables() {
  std::vector<formula::TableArea> areas;
  for (SheetId id : engine.sheet_order()) {
    for (const Table& table : sheet_model(id).tables) {
      formula::TableArea area;
      area.name = table.name;
      for (const TableColumn& column : table.columns)
        area.columns.push_back(column.name);
      area.sheet = id;
      area.first_row = table.r0;
      area.first_col = table.c0;
      area.last_row = table.r1;
      area.last_col = table.c1;
      area.header_row = table.header_row;
      area.totals_row = table.totals_row;
      areas.push_back(std::move(area));
    }
  }
  return engine.set_tables(std::move(areas));
}

// Answers the sheet together with the index in that sheet's `tables`. The index is good only until
// that vector changes.
std::optional<std::pair<SheetId, std::size_t>> Workbook::find_table_by_id(std::uint32_t id) const {
  for (SheetId sheet : engine.sheet_order()) {
    const std::vector<Table>& tables = sheet_model(sheet).tables;
    for (std::size_t i = 0; i < tables.size(); ++i) {
      if (tables[i].id == id) return std::pair{sheet, i};
    }
  }
  return std::nullopt;
}

std::expected<SheetId, ModelError> Workbook::add_sheet(std::string_view name) {
  if (auto refused = check_sheet_name(name)) return fail(*refused);
  // The model's slot is made room for first: once the engine holds the sheet, nothing may fail.
  sheets.reserve(std::max(sheets.size(), engine.sheet_slot_count() + 1));
  auto id = engine.add_sheet(name);
  if (!id) return fail(id.error());
  // The reserve above makes room for one slot beyond the engine's count, so when the new id is the
  // next slot this resize needs no allocation.
  if (sheets.size() <= *id) sheets.resize(std::size_t{*id} + 1);
  return *id;
}

// Gives an id its sheet back under the given name and position. The model slot starts out as a
// default one, so the styles, merges and other records that the sheet once had are not brought
// back here, and the outcome reports no changed cells.
std::expected<RecalcOutcome, ModelError> Workbook::restore_sheet(SheetId sheet,
                                                                 std::string_view name,
                                                                 std::uint32_t position) {
  if (auto refused = check_sheet_name(name)) return fail(*refused);
  auto restored = engine.restore_sheet(sheet, name, position);
  if (!restored) return fail(restored.error());
  if (sheets.size() <= sheet) sheets.resize(std::size_t{sheet} + 1);
  sheets[sheet] = SheetModel{};
  return RecalcOutcome{};
}

std::expected<RecalcOutcome, ModelError> Workbook::delete_sheet(SheetId sheet) {
  // This guard applies only when there are other sheets and all of them are hidden. An only sheet
  // is left for the engine to refuse.
  if (is_live(sheet) && engine.sheet_order().size() > 1 && !sheet_model(sheet).hidden &&
      !other_visible_sheet(sheet)) {
    return fail(ModelErrorKind::LastVisibleSheet);
  }
  // Charts elsewhere that read the sheet keep what they show, and they and sparklines keep
  // "#REF!". The engine refuses the deletion of a live sheet only when it is the last one, and
  // then there is no other sheet to change.
  detach_sheet_in_charts(*this, sheet);
  // The name has to be read before the engine drops the sheet, because the sparkline texts refer
  // to it by name and not by id.
  if (std::optional<std::string> name = engine.sheet_name(sheet)) {
    for (SheetId id : engine.sheet_order()) {
      if (id == sheet || id >= sheets.size()) continue;
      for (SparklineGroup& group : sheets[id].sparkline_groups) {
        invalidate_sheet_in_texts(group.reference_texts(), *name);
      }
    }
  }
  auto outcome = engine.delete_sheet(sheet);
  if (!outcome) return fail(outcome.error());
  // The slot is reset and not erased: ids index the vector, so erasing slot 1 would make sheet 2
  // read what belongs to sheet 3.
  if (sheet < sheets.size()) sheets[sheet] = SheetModel{};
  engine.set_pivot_areas(sheet, {});
  sync_name_extras(std::nullopt);
  // Done after the model slot is reset and the sheet has left the order, so that the list sent to
  // the engine no longer has the deleted sheet's tables.
  add_changed_cells(*outcome, rebuild_engine_tables());
  return std::move(*outcome);
}

std::expected<RecalcOutcome, ModelError> Workbook::rename_sheet(SheetId sheet,
                                                                std::string_view name) {
  if (auto refused = check_sheet_name(name)) return fail(*refused);
  std::optional<std::string> old_name = engine.sheet_name(sheet);
  // The range sources that name the sheet, by the lookup every source resolves through.
  std::vector<PivotCache*> sources;
  // The pivot sources are gathered before the engine renames the sheet, since find_sheet resolves
  // them by the old name and would no longer match afterwards. The pointers stay valid because
  // pivot_caches is not resized in between.
  for (PivotCache& cache : pivot_caches) {
    if (cache.source_kind == PivotSource::Kind::range && find_sheet(cache.source_sheet) == sheet)
      sources.push_back(&cache);
  }
  auto changed = engine.rename_sheet(sheet, name);
  if (!changed) return fail(changed.error());
  // The engine has dealt with the formulas in cells. References kept as text in charts,
  // conditional formats, validations and sparklines are the model's to rewrite, on every sheet,
  // since any of them may name the renamed one. A rename to the identical name skips this.
  if (old_name && *old_name != name) {
    for (PivotCache* cache : sources)
      cache->source_sheet = std::string(name);
    rename_sheet_in_charts(*this, std::nullopt, *old_name, name);
    for (SheetId id : engine.sheet_order()) {
      if (id >= sheets.size()) continue;
      for (CfRule& rule : sheets[id].cf_rules) {
        rename_sheet_in_rule_formulas(rule.formula_refs(), *old_name, name);
      }
      for (DataValidation& rule : sheets[id].validations) {
        rename_sheet_in_rule_formulas(rule_formula_list(rule.kind), *old_name, name);
      }
      for (SparklineGroup& group : sheets[id].sparkline_groups) {
        rename_sheet_in_rule_formulas(group.reference_texts(), *old_name, name);
      }
    }
  }
  // The engine answers a plain list of cells here, so it goes through add_changed_cells to come
  // out sorted and without duplicates.
  RecalcOutcome outcome;
  add_changed_cells(outcome, std::move(*changed));
  return outcome;
}

std::expected<void, ModelError> Workbook::move_sheet(SheetId sheet, std::uint32_t position) {
  auto moved = engine.move_sheet(sheet, position);
  if (!moved) return fail(moved.error());
  return {};
}

std::expected<void, ModelError> Workbook::set_sheet_hidden(SheetId sheet, bool hidden,
                                                           bool very_hidden) {
  if (auto live = check_live(sheet); !live) return live;
  // Only a sheet that is visible now can be refused. One that is already hidden passes, so it can
  // still be switched between hidden and very hidden.
  if (hidden && !sheet_model(sheet).hidden && !other_visible_sheet(sheet)) {
    return fail(ModelErrorKind::LastVisibleSheet);
  }
  SheetModel& model = **sheet_model_mut(sheet);
  model.hidden = hidden;
  // Very hidden implies hidden: a call with hidden false and very_hidden true stores false for
  // both.
  model.very_hidden = hidden && very_hidden;
  return {};
}

std::expected<void, ModelError> Workbook::set_sheet_tab_color(SheetId sheet,
                                                              std::optional<Color> color) {
  auto model = sheet_model_mut(sheet);
  if (!model) return std::unexpected(model.error());
  (*model)->tab_color = std::move(color);
  return {};
}

// What is stored is the view that checked_sheet_view answers, not the argument, and a view it
// refuses is reported ahead of an unknown sheet.
std::expected<void, ModelError> Workbook::set_sheet_view(SheetId sheet, const SheetView& view) {
  auto stored = checked_sheet_view(view);
  if (!stored) return std::unexpected(stored.error());
  auto model = sheet_model_mut(sheet);
  if (!model) return std::unexpected(model.error());
  (*model)->view = *stored;
  return {};
}

// Builds on the sheet's current view. An unknown sheet reads the default view at this point and is
// then refused by set_sheet_view.
std::expected<void, ModelError> Workbook::set_freeze(SheetId sheet, std::uint32_t rows,
                                                     std::uint32_t cols, std::uint32_t top_row,
                                                     std::uint32_t left_col) {
  return set_sheet_view(sheet, freeze_view(sheet_model(sheet).view, rows, cols, top_row, left_col));
}

std::optional<ModelError> check_sheet_format(double col_width, double row_height) {
  for (double value : {col_width, row_height}) {
    if (!valid_dimension(value)) return ModelError::invalid_dimension(value);
  }
  return std::nullopt;
}

std::expected<void, ModelError> Workbook::set_sheet_format(SheetId sheet, double col_width,
                                                           double row_height) {
  if (auto refused = check_sheet_format(col_width, row_height)) return fail(*refused);
  auto model = sheet_model_mut(sheet);
  if (!model) return std::unexpected(model.error());
  (*model)->format = SheetFormat{col_width, row_height};
  return {};
}

std::expected<void, ModelError> Workbook::set_page_setup(SheetId sheet, PageSetup setup) {
  auto model = sheet_model_mut(sheet);
  if (!model) return std::unexpected(model.error());
  (*model)->page_setup = std::move(setup);
  return {};
}

std::expected<void, ModelError> Workbook::set_outline_props(SheetId sheet, bool summary_below,
                                                            bool summary_right) {
  auto model = sheet_model_mut(sheet);
  if (!model) return std::unexpected(model.error());
  (*model)->outline = OutlineProps{summary_below, summary_right};
  return {};
}

// The model keeps all the settings, while the engine is told only whether calculation is manual.
RecalcOutcome Workbook::set_calc_settings(const CalcSettings& settings) {
  calc = settings;
  return engine.set_manual_calc(settings.mode == CalcMode::Manual);
}

// Replaces the whole list of breaks on one axis. Positions of 0 or past the last line are dropped
// without an error, and the rest are sorted and made unique: {5, 0, 3, 5} is stored as {3, 5}.
std::expected<void, ModelError> Workbook::set_page_breaks(SheetId sheet, bool columns,
                                                          std::vector<std::uint32_t> positions) {
  const std::uint32_t limit = columns ? kLastCol : kLastRow;
  std::erase_if(positions, [&](std::uint32_t p) { return p == 0 || p > limit; });
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  auto model = sheet_model_mut(sheet);
  if (!model) return std::unexpected(model.error());
  (columns ? (*model)->col_breaks : (*model)->row_breaks) = std::move(positions);
  return {};
}

// Replaces all merges of the sheet, and a refused list leaves the old ones in place. Liveness is
// settled first, which is what allows the result of sheet_model_mut to be dereferenced below
// without a test.
std::expected<void, ModelError> Workbook::set_merges(SheetId sheet, std::vector<MergeRect> merges) {
  if (auto live = check_live(sheet); !live) return live;
  auto sorted = checked_merges(std::move(merges));
  if (!sorted) return std::unexpected(sorted.error());
  (*sheet_model_mut(sheet))->merges = std::move(*sorted);
  return {};
}

// Any overlap with an existing merge is refused, even an identical one, and no cell content is
// touched. merge_cells is the call that absorbs smaller merges and clears cells.
std::expected<void, ModelError> Workbook::add_merge(SheetId sheet, const MergeRect& merge) {
  if (!is_valid_merge(merge)) return fail(ModelErrorKind::InvalidMerge);
  if (auto live = check_live(sheet); !live) return live;
  for (const MergeRect& existing : sheet_model(sheet).merges) {
    if (rects_overlap(existing, merge)) return fail(ModelErrorKind::MergeOverlap);
  }
  insert_merge_sorted((*sheet_model_mut(sheet))->merges, merge);
  return {};
}

std::expected<RecalcOutcome, ModelError> Workbook::merge_cells(SheetId sheet,
                                                               const MergeRect& merge) {
  if (!is_valid_merge(merge)) return fail(ModelErrorKind::InvalidMerge);
  const SheetRect area{sheet, merge.r0, merge.c0, merge.r1, merge.c1};
  if (auto parts = check_array_parts(area); !parts) return std::unexpected(parts.error());
  if (auto live = check_live(sheet); !live) return std::unexpected(live.error());
  for (const MergeRect& existing : sheet_model(sheet).merges) {
    // A merge that lies wholly inside the new one is absorbed, and one that crosses its edge is
    // refused. Merging A1:C3 swallows an existing A1:B2 but fails against C3:D4.
    if (rects_overlap(existing, merge) && !rect_contains(merge, existing)) {
      return fail(ModelErrorKind::MergeOverlap);
    }
  }
  // The cells are collected first and cleared afterwards, so the walk never runs over a store that
  // is being changed. The top-left cell keeps its content, and cells whose content is Empty need
  // no clearing.
  std::vector<CellRef> cleared;
  walk_region_stored(*this, area, [&](const StoredCell& cell) {
    if ((cell.row != merge.r0 || cell.col != merge.c0) &&
        cell.content.kind != formula::CellView::Kind::Empty)
      cleared.push_back({sheet, cell.row, cell.col});
    return true;
  });
  // The clears run between opening the change log and flushing it, so that they come back as one
  // outcome and not one per cell.
  engine.open_change_log();
  for (const CellRef& cell : cleared)
    (void)engine.clear_cell(cell);
  RecalcOutcome outcome = engine.flush_changes();
  SheetModel& model = **sheet_model_mut(sheet);
  // The absorbed merges go before the new one is inserted, which keeps the list free of overlaps.
  std::erase_if(model.merges,
                [&](const MergeRect& existing) { return rect_contains(merge, existing); });
  insert_merge_sorted(model.merges, merge);
  return outcome;
}

// Removes each merge that shares even one cell with the rectangle and returns those removed. The
// predicate records a merge as it marks it for erasure. Cell content is not touched, so what
// merge_cells cleared does not come back.
std::expected<std::vector<MergeRect>, ModelError> Workbook::unmerge_cells(SheetId sheet,
                                                                          const CellRect& rect) {
  auto model = sheet_model_mut(sheet);
  if (!model) return std::unexpected(model.error());
  std::vector<MergeRect> removed;
  std::erase_if((*model)->merges, [&](const MergeRect& merge) {
    if (!rects_overlap(merge, rect)) return false;
    removed.push_back(merge);
    return true;
  });
  return removed;
}

const SheetProtection* Workbook::sheet_protection_record(SheetId sheet) const {
  const auto& record = sheet_model(sheet).protection;
  return record ? &*record : nullptr;
}

// Answers the record only when its `sheet` flag is on. A record that exists with the flag off is
// still reachable through sheet_protection_record, so null here does not mean that nothing is
// stored.
const SheetProtection* Workbook::sheet_protection(SheetId sheet) const {
  const SheetProtection* record = sheet_protection_record(sheet);
  return record && record->sheet ? record : nullptr;
}

std::expected<void, ModelError> Workbook::set_sheet_protection(
    SheetId sheet, std::optional<SheetProtection> record) {
  auto model = sheet_model_mut(sheet);
  if (!model) return std::unexpected(model.error());
  (*model)->protection = std::move(record);
  return {};
}

bool Workbook::range_has_locked_cells(const SheetRect& rect) const {
  return model::range_has_locked_cells(sheet_model(rect.sheet), styles, rect_of(rect));
}

}  // namespace norva::model
