// The sort and auto filter commands: each takes the before-images undo needs, runs the model's
// sort or filter and answers with an inverse that puts back the cells or rows and the filter state.

#include <algorithm>
#include <optional>
#include <tuple>

#include "descriptors.hpp"
#include "families.hpp"
#include "table_steps.hpp"
#include "norva/core/document_requests.hpp"
#include "norva/core/images.hpp"
#include "norva/core/patch.hpp"
#include "norva/core/region.hpp"
#include "norva/core/style_commands.hpp"
#include "norva/model_sheet/snapshot_json.hpp"
#include "norva/model_sheet/sortfilter_json.hpp"
#include "norva/model_sheet/sortfilter_workbook.hpp"
#include "norva/platform/memory_reserve.hpp"

namespace norva::core {

using namespace commands;
using formula::kLastCol;
using formula::kLastRow;
namespace json = platform::json;

namespace {

CoreError model_error(model::ModelError error) { return CoreError(std::move(error)); }

// Takes the error by value and moves it on, so a caller hands over the error inside its failed
// result and must not read it afterwards.
std::unexpected<CoreError> refused(model::ModelError error) {
  return std::unexpected(model_error(std::move(error)));
}

// A single part is returned bare, so a step with one inverse gets no Compound around it. An empty
// list would give an empty Compound, so callers make sure there is at least one part:
// permuted_outcome and its catch block test for empty, and filter_command adds the filter state in
// every case.
NorvaCommand compound_of(std::vector<NorvaCommand> parts) {
  if (parts.size() == 1) return std::move(parts.front());
  return NorvaCommand{Compound{std::move(parts)}};
}

// Undoes a permutation of cells: the lines move back, then the moved formulas take back the
// texts they had, which moving back would not give (the typed text, a reference off the sheet).
// Four bytes a line for the order and four for the line, beside the formulas.
std::vector<NorvaCommand> permutation_inverse(const model::PermutedCells& moved) {
  // Reads only the permutation and the formulas of its argument. permuted_outcome relies on this:
  // it has already moved the written cells out by the time it calls here, and calls again from its
  // catch block.
  std::vector<NorvaCommand> inverse;
  // No lines means that nothing moved, so there is nothing to move back and no text to restore.
  // The caller gets an empty list, not a command without effect.
  if (moved.permutation.lines.empty()) return inverse;
  model::LinePermutation back = model::inverse_permutation(moved.permutation);
  inverse.push_back(NorvaCommand{PermuteLines{back.sheet, back.by_columns, back.band_first,
                                              back.band_last, std::move(back.lines),
                                              std::move(back.order)}});
  if (moved.formulas.empty()) return inverse;
  // The texts are addressed by the cells the formulas stood in before the move, so this command
  // has to come after PermuteLines. Run first, the texts would be carried off again when the lines
  // move.
  RestoreCells texts{moved.permutation.sheet, {}};
  texts.cells.reserve(moved.formulas.size());
  for (const model::MovedFormula& formula : moved.formulas)
    texts.cells.push_back({formula.cell.row, formula.cell.col, formula.text, formula.style});
  inverse.push_back(NorvaCommand{std::move(texts)});
  return inverse;
}


}  // namespace

namespace {

// The room an undo of the permutation takes beyond what making it took: it moves the same cells
// back, but builds its own inverse (the lines' order and the moved formulas' texts) beside this
// one, which the history holds meanwhile.
std::size_t undo_room(const model::PermutedCells& moved) {
  // One 32-bit entry for the line and one for its place in the order, 8 bytes together. 1000 moved
  // lines with two formulas of 10 and 20 characters count as 8000 bytes plus 30 plus two
  // SavedCell.
  constexpr std::size_t kPerLine = 2 * sizeof(std::uint32_t);
  std::size_t bytes = moved.permutation.lines.size() * kPerLine;
  for (const model::MovedFormula& formula : moved.formulas)
    bytes += sizeof(SavedCell) + formula.text.size();
  return bytes;
}

}  // namespace

// Turns a finished permutation into the outcome of its command. The inverse runs first, then the
// lines moving back with their formula texts, then last; either end may be absent. The cells have
// already changed when this is called, so any exception here must leave the journal with enough to
// undo them. moves_only also puts the permutation itself into the patch.
CoreResult<CommandOutcome> permuted_outcome(ExecContext& ctx, model::PermutedCells moved,
                                            formula::RecalcOutcome recalc,
                                            std::optional<NorvaCommand> first,
                                            std::optional<RestoreFilterState> last, bool moves_only) {
  try {
    // Held while the outcome is built, the height of the step: a permutation that fits but whose
    // undo would not is refused here, so that what can be applied can be undone.
    const platform::MemoryReserve held_for_undo(undo_room(moved));
    // Only the written cells and their areas are given away here. The permutation and the formulas
    // stay in moved, because the inverse below and the catch block both need them.
    Patch patch = note_changed_cells(ctx.doc, std::move(moved.written), std::move(recalc),
                                     moved.written_areas);
    // A filter state to restore means the step may have changed the sheet's filter or sort record,
    // so the patch carries fresh sheet records. A plain PermuteLines passes none and leaves them
    // out.
    if (last) patch.sheets = sheet_infos(ctx.workbook());
    std::vector<NorvaCommand> inverse;
    // first is copied here, and last further down, instead of being moved: if a later allocation
    // throws, the catch block still has to find both intact.
    if (first) inverse.push_back(*first);
    for (NorvaCommand& back : permutation_inverse(moved))
      inverse.push_back(std::move(back));
    if (last) inverse.push_back(NorvaCommand{*last});
    std::optional<NorvaCommand> way_back;
    // With no lines moved and neither end given, the way back stays empty, and the outcome says
    // there is nothing to undo. A sort that moved nothing still has its filter state to put back.
    if (!inverse.empty()) way_back = compound_of(std::move(inverse));
    if (moves_only && !moved.permutation.lines.empty()) {
      // The permutation goes to the patch only once nothing after it can fail: the rollback
      // below needs it.
      auto noted = std::make_shared<model::LinePermutation>();
      // Room is made before the permutation is moved out. The push_back after it then has no
      // allocation to fail on, so the catch block can't be reached with an already emptied
      // permutation.
      patch.moved.reserve(1);
      *noted = std::move(moved.permutation);
      patch.moved.push_back({std::move(noted), {}});
    }
    return CommandOutcome{std::move(way_back), std::move(patch)};
  } catch (...) {
    // The journal is undone last entry first.
    if (last) ctx.journal.push_back(NorvaCommand{std::move(*last)});
    // Pushed in the opposite order to the inverse above: last, the permutation, then first. Undone
    // from the end, they run as first, the permutation, last, just as the inverse would. The
    // exception is then passed on, so the rollback itself is left to the caller.
    std::vector<NorvaCommand> back = permutation_inverse(moved);
    if (!back.empty()) ctx.journal.push_back(compound_of(std::move(back)));
    if (first) ctx.journal.push_back(std::move(*first));
    throw;
  }
}

namespace {

// The shared end of SortRange and SortSheetByColumn. It saves the filter state, sorts, and hands
// the permutation to permuted_outcome with that state as the last part of the inverse. Whether the
// range is fit to be sorted is for the callers to check first.
CoreResult<CommandOutcome> sort_range_cells(ExecContext& ctx, const model::SheetRect& area,
                                            const model::SortRequest& request) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, area.sheet); !ok) return std::unexpected(ok.error());
  // Captured before the sort runs, since afterwards the sheet may hold a new sort state and the
  // old one could not be read any more.
  RestoreFilterState state = capture_filter_state(workbook, area.sheet);
  model::PermutedCells moved;
  // Declared outside the try so that the try covers the sort alone. permuted_outcome writes its
  // own journal entries when it fails; inside this try, its exception would journal the filter
  // state a second time.
  std::optional<std::expected<formula::RecalcOutcome, model::ModelError>> run;
  try {
    run = model::sort_range(workbook, area, request, &moved);
  } catch (...) {
    // A fault part way (out of memory) leaves the cells as they were; the rollback puts back the
    // filter state.
    ctx.journal.push_back(NorvaCommand{std::move(state)});
    throw;
  }
  auto& sorted = *run;
  // A refusal comes back as a value, not an exception, and becomes the command's error without a
  // journal entry.
  if (!sorted) return refused(std::move(sorted.error()));
  return permuted_outcome(ctx, std::move(moved), std::move(*sorted), std::nullopt, std::move(state),
                          true);
}

// The block a one-click sort orders: the auto filter's rectangle (its first row a header) when
// the cell lies in it, else the current region with a header found as for a table.
struct SortBlock {
  model::SheetRect area;
  bool has_header = false;
};

// Used by both the guard and apply of SortSheetByColumn, so the cells tested for locks are the
// cells that get sorted. It reads the workbook without checking the sheet or the cell; both
// callers do that beforehand.
SortBlock sort_block_of(const model::Workbook& workbook, const SortSheetByColumn& c) {
  const auto& filter = model::sheet_auto_filter(workbook, c.sheet);
  // All four edges belong to the filter, its header row included: with a filter over rows 2 to 20,
  // a click in row 2 sorts the filter's block and a click in row 21 falls through to the current
  // region.
  if (filter && filter->r0 <= c.row && c.row <= filter->r1 && filter->c0 <= c.col &&
      c.col <= filter->c1) {
    return {{c.sheet, filter->r0, filter->c0, filter->r1, filter->c1}, true};
  }
  const model::SheetRect region = model::current_region(workbook, c.sheet, c.row, c.col);
  // A single row can't be a header over anything, and the tests below read row r0 + 1, which would
  // lie outside the region.
  if (region.r1 == region.r0) return {region, false};
  bool titles = false, first_row_text = true;
  // The first row qualifies when it holds at least one text and nothing but texts and empty cells.
  // One number among the titles, such as a year, makes the whole row count as data.
  for (std::uint32_t col = region.c0; col <= region.c1; ++col) {
    const formula::Value value = workbook.cell_value_at({c.sheet, region.r0, col});
    if (value.is_text()) titles = true;
    if (!value.is_text() && !value.is_empty()) first_row_text = false;
  }
  bool second_row_differs = false;
  // An empty cell is not text either, so a gap in the second row is enough to set it apart. With
  // Name and Qty above Ann and 3, the 3 decides it and the first row is a header.
  for (std::uint32_t col = region.c0; col <= region.c1 && !second_row_differs; ++col)
    second_row_differs = !workbook.cell_value_at({c.sheet, region.r0 + 1, col}).is_text();
  // When the second row is all text, the style decides, and only in the clicked column. Name and
  // City above Ann and Oslo in the same style give no header, so the titles are sorted along with
  // the data; a bold title in the clicked column keeps them in place.
  second_row_differs = second_row_differs ||
                       workbook.cell_style_id({c.sheet, region.r0, c.col}) !=
                           workbook.cell_style_id({c.sheet, region.r0 + 1, c.col});
  return {region, titles && first_row_text && second_row_differs};
}

// Whether the outcome carries the sheet records. A slicer's change leaves them to the apply
// pipeline, which writes them once after any slicer change: slicer items cost a pass over their
// tables.
enum class SheetInfos : bool { written, left_to_pipeline };

// The rows a filter change showed or hid, with their records before and after, as the changes
// came; a row changed twice keeps its first before and its last after.
using Rows = model::FilterOutcome;

// Adds one model pass to what the command has gathered so far. A command may call it more than
// once, or not at all, and the two accumulators stay usable in between.
void take(Rows& rows, formula::RecalcOutcome& recalc, model::FilterOutcome outcome) {
  if (rows.changes.empty()) {
    rows.changes = std::move(outcome.changes);
  } else {
    // Appended in order of arrival, without merging. merged_changes needs this order to tell a
    // row's first before from its last after.
    rows.changes.insert(rows.changes.end(), outcome.changes.begin(), outcome.changes.end());
  }
  formula::append_changed(recalc, outcome.recalc);
  // Two passes may report the same cell. std::unique drops only neighbours that are equal, so the
  // list has to be sorted first: A1, C3 and then A1 again become A1, A1, C3 and end as A1, C3.
  std::sort(recalc.changed.begin(), recalc.changed.end());
  recalc.changed.erase(std::unique(recalc.changed.begin(), recalc.changed.end()),
                       recalc.changed.end());
  // A later pass that found a cycle replaces the earlier one; a pass without a cycle leaves the
  // earlier finding in place.
  if (outcome.recalc.cycle) recalc.cycle = std::move(outcome.recalc.cycle);
}

// The changes as one list ascending and apart, the runs of equal records joined.
std::vector<model::RowChange> merged_changes(const std::vector<model::RowChange>& changes) {
  // One filter pass answers its changes so already: they need joining only.
  const bool apart = std::adjacent_find(changes.begin(), changes.end(),
                                        [](const model::RowChange& a, const model::RowChange& b) {
                                          // Finds a pair that overlaps or runs backwards. Rows 2
                                          // to 4 followed by 5 to 7 pass as apart, while 2 to 4
                                          // followed by 4 to 7 do not and take the longer way
                                          // below.
                                          return a.last >= b.first;
                                        }) == changes.end();
  if (apart) {
    std::vector<model::RowChange> out;
    out.reserve(changes.size());
    for (const model::RowChange& change : changes) {
      // Runs are joined only if they touch and both records match: 2 to 4 and 5 to 7 become 2 to
      // 7, but 2 to 4 and 6 to 7 stay two runs. The sum is made in 64 bits so that a last row at
      // the 32-bit limit can't wrap to 0.
      if (!out.empty() && std::uint64_t{out.back().last} + 1 == change.first &&
          out.back().before == change.before && out.back().after == change.after) {
        out.back().last = change.last;
      } else {
        out.push_back(change);
      }
    }
    return out;
  }
  using Records = std::optional<std::pair<model::RowInfo, model::RowInfo>>;  // before, after
  platform::RunMap<Records> merged;
  std::vector<std::tuple<std::uint32_t, std::uint32_t, Records>> pieces;
  for (const model::RowChange& change : changes) {
    // The pieces are collected first and assigned after the walk, because assigning changes the
    // very runs that for_each_stretch is going through.
    pieces.clear();
    merged.for_each_stretch(
        change.first, change.last, [&](std::uint32_t from, std::uint32_t to, const Records& known) {
          // A stretch already known keeps its old before and takes the new after. If rows 2 to 6
          // went from A to B and then rows 4 to 8 from B to C, the result is 2 to 3 A to B, 4 to 6
          // A to C and 7 to 8 B to C.
          pieces.emplace_back(
              from, to, Records{std::in_place, known ? known->first : change.before, change.after});
        });
    for (const auto& [from, to, records] : pieces)
      merged.assign(from, to, records);
  }
  std::vector<model::RowChange> out;
  out.reserve(merged.runs().size());
  for (const auto& [first, run] : merged.runs())
    out.push_back({first, run.last, run.value->first, run.value->second});
  return out;
}

// The rows' records before, as runs ascending and apart for the inverse; and the patch record of
// their views after.
std::pair<std::vector<model::RowRun>, PatchSheetRows> row_runs_of(SheetId sheet, const Rows& rows) {
  // Both lists are built from the same merged changes, so the inverse and the patch cover exactly
  // the same rows.
  const std::vector<model::RowChange> changes = merged_changes(rows.changes);
  std::vector<model::RowRun> old_runs;
  std::vector<RowViewRun> new_runs;
  old_runs.reserve(changes.size());
  new_runs.reserve(changes.size());
  for (const model::RowChange& change : changes) {
    old_runs.push_back({change.first, change.last, change.before});
    new_runs.push_back({change.first, change.last, row_view(0, change.after)});
  }
  return {std::move(old_runs), patch_rows_of_runs(sheet, new_runs)};
}

// Runs the filter change; on a failure the filter state is put back. The inverse restores the
// rows the change showed or hid, then the filter state.
template <class Change>
CoreResult<CommandOutcome> filter_command(ExecContext& ctx, SheetId sheet, Change change,
                                          SheetInfos records = SheetInfos::written) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  // Taken before change runs. It serves twice: to put the fields back if change fails, and as the
  // last part of the inverse if it succeeds.
  RestoreFilterState state = capture_filter_state(workbook, sheet);
  Rows changed_rows;
  formula::RecalcOutcome recalc;
  if (auto done = change(workbook, changed_rows, recalc); !done) {
    // require_sheet has already accepted this sheet, which is why the result is opened without a
    // test. The filter and sort state are written back directly, as a failed command returns no
    // inverse that could do it.
    auto& model = *workbook.sheet_model_mut(sheet).value();
    model.auto_filter = state.auto_filter;
    model.sort_state = state.sort_state;
    return refused(std::move(done.error()));
  }
  auto [old_runs, new_rows] = row_runs_of(sheet, changed_rows);
  // No written cells are passed, since a filter change edits none. The recalculation may still
  // have changed values, in formulas that depend on which rows are hidden.
  Patch patch = note_changed_cells(ctx.doc, {}, std::move(recalc));
  if (!old_runs.empty()) patch.rows.push_back(std::move(new_rows));
  if (records == SheetInfos::written) patch.sheets = sheet_infos(workbook);
  std::vector<NorvaCommand> inverse;
  if (!old_runs.empty())
    inverse.push_back(NorvaCommand{RestoreRows{sheet, {}, std::move(old_runs)}});
  // Added even when no row changed, because the criteria or the filter's range may differ although
  // the same rows are showing. The inverse is therefore never empty here.
  inverse.push_back(NorvaCommand{std::move(state)});
  return CommandOutcome{compound_of(std::move(inverse)), std::move(patch)};
}

using Step = std::expected<void, model::ModelError>;

// Runs the sheet's stored filter as it stands now, so a caller that changes the criteria must
// store them before calling this.
Step reapply_into(model::Workbook& workbook, SheetId sheet, Rows& rows,
                  formula::RecalcOutcome& recalc) {
  auto applied = model::reapply_auto_filter(workbook, sheet);
  if (!applied) return std::unexpected(std::move(applied.error()));
  take(rows, recalc, std::move(*applied));
  return {};
}

// The block a filter goes over: a one-cell range stands for the current region around it.
model::CellRect filter_area(const model::Workbook& workbook, SheetId sheet,
                            const model::CellRect& range) {
  // A range of several cells is taken as given. A single cell such as B3 inside a filled block
  // A1:D10 gives A1:D10.
  if (range.r0 != range.r1 || range.c0 != range.c1) return range;
  return model::current_region(workbook, sheet, range.r0, range.c0).rect();
}

const json::ReadPath& payload_road() {
  static const json::ReadPath buffered = json::ReadPath::buffered();
  return buffered;
}

// Each of these field types works in both directions: the call with a json::Value reads, the call
// with a json::Writer writes. That is why the descriptors below name the same type twice, once for
// reading and once in written_by. The two halves have to agree, or a command written out could not
// be read back.
struct SortKeysField {
  json::Result<std::vector<model::SortKey>> operator()(const json::Value& value) const {
    return model::read_sort_keys(value, payload_road());
  }
  void operator()(json::Writer& out, const std::vector<model::SortKey>& keys) const {
    out.begin_array();
    for (const model::SortKey& key : keys)
      model::write_sort_key_json(out, key);
    out.end_array();
  }
};
struct FilterField {
  json::Result<model::Filter> operator()(const json::Value& value) const {
    return model::read_filter(value, payload_road());
  }
  void operator()(json::Writer& out, const model::Filter& filter) const {
    model::write_filter_json(out, filter);
  }
};
struct AutoFilterField {
  json::Result<model::AutoFilter> operator()(const json::Value& value) const {
    return model::read_auto_filter(value, payload_road());
  }
  void operator()(json::Writer& out, const model::AutoFilter& filter) const {
    model::write_auto_filter_json(out, filter);
  }
};
struct SortStateField {
  json::Result<model::SortState> operator()(const json::Value& value) const {
    return model::read_sort_state(value, payload_road());
  }
  void operator()(json::Writer& out, const model::SortState& state) const {
    model::write_sort_state_json(out, state);
  }
};

// The rectangle goes through four descriptors that share one member, one for each edge. columns is
// defaulted and not required, unlike the other options, so a command without it is still accepted.
constexpr json::Struct kSortRange{
    "struct variant NorvaCommand::SortRange",
    json::required("sheet", &SortRange::sheet),
    json::within(&SortRange::rect, kRectR0),
    json::within(&SortRange::rect, kRectC0),
    json::within(&SortRange::rect, kRectR1),
    json::within(&SortRange::rect, kRectC1),
    json::required("keys", &SortRange::keys, SortKeysField{}).written_by(SortKeysField{}),
    json::required("hasHeader", &SortRange::has_header),
    json::required("caseSensitive", &SortRange::case_sensitive),
    json::defaulted("columns", &SortRange::columns)};
constexpr json::Struct kSortSheetByColumn{
    "struct variant NorvaCommand::SortSheetByColumn",
    json::required("sheet", &SortSheetByColumn::sheet),
    json::required("row", &SortSheetByColumn::row), json::required("col", &SortSheetByColumn::col),
    json::required("ascending", &SortSheetByColumn::ascending)};
constexpr json::Struct kSetAutoFilter{"struct variant NorvaCommand::SetAutoFilter",
                                      json::required("sheet", &SetAutoFilter::sheet),
                                      json::optional("range", &SetAutoFilter::range)};
constexpr json::Struct kSetFilterColumn{
    "struct variant NorvaCommand::SetFilterColumn", json::required("sheet", &SetFilterColumn::sheet),
    json::required("col", &SetFilterColumn::col),
    json::optional("filter", &SetFilterColumn::filter, FilterField{}).written_by(FilterField{})};
constexpr json::Struct kClearFilters{"struct variant NorvaCommand::ClearFilters",
                                     json::required("sheet", &ClearFilters::sheet)};
constexpr json::Struct kReapplyFilter{"struct variant NorvaCommand::ReapplyFilter",
                                      json::required("sheet", &ReapplyFilter::sheet)};
// Both states are optional, and a missing one has a meaning: the sheet had no filter or no sort
// state at capture, and restoring takes away the one it has now.
constexpr json::Struct kRestoreFilterState{
    "struct variant NorvaCommand::RestoreFilterState",
    json::required("sheet", &RestoreFilterState::sheet),
    json::optional("autoFilter", &RestoreFilterState::auto_filter, AutoFilterField{})
        .written_by(AutoFilterField{}),
    json::optional("sortState", &RestoreFilterState::sort_state, SortStateField{})
        .written_by(SortStateField{})};
constexpr json::Struct kPermuteLines{
    "struct variant NorvaCommand::PermuteLines", json::required("sheet", &PermuteLines::sheet),
    json::defaulted("columns", &PermuteLines::columns),
    json::required("bandFirst", &PermuteLines::band_first),
    json::required("bandLast", &PermuteLines::band_last),
    json::required("lines", &PermuteLines::lines), json::required("order", &PermuteLines::order)};
constexpr json::Struct kSetTableFilter{
    "struct variant NorvaCommand::SetTableFilter", json::required("id", &SetTableFilter::id),
    json::required("col", &SetTableFilter::col),
    json::optional("filter", &SetTableFilter::filter, FilterField{}).written_by(FilterField{})};

}  // namespace

NORVA_COMMAND_FIELDS(SortRange, kSortRange)
NORVA_COMMAND_FIELDS(SortSheetByColumn, kSortSheetByColumn)
NORVA_COMMAND_FIELDS(PermuteLines, kPermuteLines)
NORVA_COMMAND_FIELDS(SetAutoFilter, kSetAutoFilter)
NORVA_COMMAND_FIELDS(SetFilterColumn, kSetFilterColumn)
NORVA_COMMAND_FIELDS(ClearFilters, kClearFilters)
NORVA_COMMAND_FIELDS(ReapplyFilter, kReapplyFilter)
NORVA_COMMAND_FIELDS(RestoreFilterState, kRestoreFilterState)
NORVA_COMMAND_FIELDS(SetTableFilter, kSetTableFilter)

CoreResult<CommandOutcome> Descriptor<SortRange>::apply(ExecContext& ctx, const SortRange& c) {
  // The sheet comes first because the two checks after it look into that sheet. All three run
  // before sort_range_cells, so a refused range has changed nothing.
  if (auto ok = require_sheet(ctx.workbook(), c.sheet); !ok) return std::unexpected(ok.error());
  if (auto ok = check_sheet_range(ctx.workbook(), c.sheet, c.rect); !ok) {
    return refused(std::move(ok.error()));
  }
  if (auto ok = ctx.workbook().check_array_parts({c.sheet, c.rect.r0, c.rect.c0, c.rect.r1, c.rect.c1});
      !ok) {
    return refused(std::move(ok.error()));
  }
  return sort_range_cells(ctx, {c.sheet, c.rect.r0, c.rect.c0, c.rect.r1, c.rect.c1},
                          {c.keys, c.has_header, c.case_sensitive, c.columns});
}

CoreResult<CommandOutcome> Descriptor<SortSheetByColumn>::apply(ExecContext& ctx,
                                                                const SortSheetByColumn& c) {
  if (auto ok = require_sheet(ctx.workbook(), c.sheet); !ok) return std::unexpected(ok.error());
  // The last row and column are themselves allowed. The test stands before sort_block_of, which
  // reads around the cell without looking at its bounds.
  if (c.row > kLastRow || c.col > kLastCol) {
    return refused(model::ModelError::invalid_range());
  }
  const SortBlock block = sort_block_of(ctx.workbook(), c);
  // One key on the clicked column, then the header flag found for the block; the two false values
  // are case sensitivity and sorting by columns, so this command ignores case and moves rows.
  return sort_range_cells(ctx, block.area,
                          {{model::SortKey{c.col, c.ascending, {}, {}, {}}}, block.has_header,
                           false, false});
}

// Applies a permutation that is already worked out, which is what the inverse of a sort consists
// of. Its own outcome holds a PermuteLines again, so undo and redo can take turns. No filter state
// is captured or restored here.
CoreResult<CommandOutcome> Descriptor<PermuteLines>::apply(ExecContext& ctx, const PermuteLines& c) {
  if (auto ok = require_sheet(ctx.workbook(), c.sheet); !ok) return std::unexpected(ok.error());
  auto moved = model::permute_lines(
      ctx.workbook(), {c.sheet, c.columns, c.band_first, c.band_last, c.lines, c.order});
  if (!moved) return refused(std::move(moved.error()));
  // Taken out in a statement of its own: as arguments of one call, the move of the whole result
  // and the move of its recalc would have no fixed order between them.
  formula::RecalcOutcome recalc = std::move(moved->recalc);
  return permuted_outcome(ctx, std::move(*moved), std::move(recalc), std::nullopt, std::nullopt, true);
}

CoreResult<CommandOutcome> Descriptor<SetAutoFilter>::apply(ExecContext& ctx,
                                                            const SetAutoFilter& c) {
  // filter_command checks the sheet as well, but the range check and the search for the current
  // region happen before it is reached.
  if (auto ok = require_sheet(ctx.workbook(), c.sheet); !ok) return std::unexpected(ok.error());
  std::optional<model::CellRect> area;
  if (c.range) {
    // A filter hides lines, so its range may hold more cells than a range command may take.
    const auto range = check_sheet_rect(ctx.workbook(), c.sheet,
                                        {c.range->r0, c.range->c0, c.range->r1, c.range->c1});
    if (!range) return refused(range.error());
    area = filter_area(ctx.workbook(), c.sheet, *range);
  }
  return filter_command(ctx, c.sheet, [&](model::Workbook& workbook, Rows& rows,
                                          formula::RecalcOutcome& recalc) -> Step {
    if (const auto& old = model::sheet_auto_filter(workbook, c.sheet)) {
      // The rows of the old filter are shown first, while its range can still be read: old refers
      // to the stored filter, which set_filter_state replaces. Without this step, rows hidden by
      // the old criteria would stay hidden with no filter left to show them.
      auto shown = model::unfilter_rows(workbook, c.sheet, old->r0, old->r1);
      if (!shown) return std::unexpected(std::move(shown.error()));
      take(rows, recalc, std::move(*shown));
    }
    std::optional<model::AutoFilter> filter;
    // Without a range the filter stays empty, and storing that removes the sheet's filter. A new
    // filter starts without column criteria, so it hides nothing and needs no reapply.
    if (area) filter = model::AutoFilter{area->r0, area->c0, area->r1, area->c1, {}};
    return model::set_filter_state(workbook, c.sheet, std::move(filter));
  });
}

CoreResult<CommandOutcome> Descriptor<SetFilterColumn>::apply(ExecContext& ctx,
                                                              const SetFilterColumn& c) {
  return filter_command(ctx, c.sheet, [&](model::Workbook& workbook, Rows& rows,
                                          formula::RecalcOutcome& recalc) -> Step {
    // The criterion is stored first and the whole filter run after it, so the rows shown follow
    // from all columns together. If the run fails, filter_command puts the old criteria back.
    if (auto set = model::set_filter_column(workbook, c.sheet, c.col, c.filter); !set) return set;
    return reapply_into(workbook, c.sheet, rows, recalc);
  });
}

CoreResult<CommandOutcome> Descriptor<ClearFilters>::apply(ExecContext& ctx,
                                                           const ClearFilters& c) {
  return filter_command(ctx, c.sheet, [&](model::Workbook& workbook, Rows& rows,
                                          formula::RecalcOutcome& recalc) -> Step {
    const auto& stored = model::sheet_auto_filter(workbook, c.sheet);
    if (!stored) return std::unexpected(model::ModelError::plain(model::ModelErrorKind::NoAutoFilter));
    // Works on a copy, since stored refers to the workbook's own filter. Only the criteria go; the
    // range stays, so the sheet still has its filter, and the reapply shows the rows those
    // criteria had hidden.
    model::AutoFilter cleared = *stored;
    cleared.columns.clear();
    if (auto set = model::set_filter_state(workbook, c.sheet, std::move(cleared)); !set) return set;
    return reapply_into(workbook, c.sheet, rows, recalc);
  });
}

CoreResult<CommandOutcome> Descriptor<ReapplyFilter>::apply(ExecContext& ctx,
                                                            const ReapplyFilter& c) {
  return filter_command(ctx, c.sheet, [&](model::Workbook& workbook, Rows& rows,
                                          formula::RecalcOutcome& recalc) -> Step {
    return reapply_into(workbook, c.sheet, rows, recalc);
  });
}

// The table's own filter changes; the pipeline's image of the table lists undoes that, this
// inverse the rows the filter hid or showed.
CoreResult<CommandOutcome> Descriptor<SetTableFilter>::apply(ExecContext& ctx,
                                                             const SetTableFilter& c) {
  // The command names only the table, so its sheet has to be found before filter_command can
  // capture anything. An unknown id ends here with the lookup's own error.
  auto found = table_steps::table_by_id(ctx.workbook(), c.id);
  if (!found) return std::unexpected(found.error());
  const SheetId sheet = found->first;
  return filter_command(ctx, sheet, [&](model::Workbook& workbook, Rows& rows,
                                        formula::RecalcOutcome& recalc) -> Step {
    if (auto set = model::set_table_filter_column(workbook, sheet, c.id, c.col, c.filter); !set) {
      return set;
    }
    auto applied = model::reapply_table_filter(workbook, sheet, c.id);
    if (!applied) return std::unexpected(std::move(applied.error()));
    take(rows, recalc, std::move(*applied));
    return {};
  });
}

// Lets a table step bring its own change. The callback takes no arguments, so it must already hold
// what it works on, and it has to work on the given sheet, as the capture and the row records are
// made for that one.
CoreResult<CommandOutcome> table_steps::change_filtered_rows(
    ExecContext& ctx, SheetId sheet,
    const std::function<std::expected<model::FilterOutcome, model::ModelError>()>& change) {
  return filter_command(
      ctx, sheet,
      [&](model::Workbook&, Rows& rows, formula::RecalcOutcome& recalc) -> Step {
        auto changed = change();
        if (!changed) return std::unexpected(std::move(changed.error()));
        take(rows, recalc, std::move(*changed));
        return {};
      },
      SheetInfos::left_to_pipeline);
}

// Shows the rows between the two given ones without touching any criteria, and unlike
// change_filtered_rows it writes the sheet records into the patch itself.
CoreResult<CommandOutcome> table_steps::show_filtered_rows(ExecContext& ctx, SheetId sheet,
                                                           std::uint32_t first_row,
                                                           std::uint32_t last_row) {
  return filter_command(ctx, sheet, [&](model::Workbook& workbook, Rows& rows,
                                        formula::RecalcOutcome& recalc) -> Step {
    auto shown = model::unfilter_rows(workbook, sheet, first_row, last_row);
    if (!shown) return std::unexpected(std::move(shown.error()));
    take(rows, recalc, std::move(*shown));
    return {};
  });
}

// Sorting on a protected sheet needs the sort permission and, like any write, unlocked cells
// in the block it rewrites.
CoreResult<void> Descriptor<SortRange>::guard(const model::Workbook& workbook,
                                              const SortRange& c) {
  if (auto ok = guards::sheet_lock(workbook, c.sheet, &model::SheetProtection::sort); !ok) return ok;
  return guards::range_unlocked(workbook, c.sheet, c.rect);
}
CoreResult<void> Descriptor<SortSheetByColumn>::guard(const model::Workbook& workbook,
                                                      const SortSheetByColumn& c) {
  if (auto ok = guards::sheet_lock(workbook, c.sheet, &model::SheetProtection::sort); !ok) return ok;
  // A dead sheet or a cell out of range passes the guard on purpose: sort_block_of must not run on
  // it, and apply refuses the same cases with the proper error.
  if (!workbook.is_live(c.sheet) || c.row > kLastRow || c.col > kLastCol) return {};
  const model::SheetRect area = sort_block_of(workbook, c).area;
  return guards::range_unlocked(workbook, c.sheet, area.r0, area.c0, area.r1, area.c1);
}
CoreResult<void> Descriptor<SetFilterColumn>::guard(const model::Workbook& workbook,
                                                    const SetFilterColumn& c) {
  // Asks for the filter permission alone. There is no test for unlocked cells as there is for
  // sorting, because a filter hides and shows rows but rewrites no cell.
  return guards::sheet_lock(workbook, c.sheet, &model::SheetProtection::auto_filter);
}
CoreResult<void> Descriptor<ClearFilters>::guard(const model::Workbook& workbook,
                                                 const ClearFilters& c) {
  return guards::sheet_lock(workbook, c.sheet, &model::SheetProtection::auto_filter);
}
CoreResult<void> Descriptor<SetTableFilter>::guard(const model::Workbook& workbook,
                                                   const SetTableFilter& c) {
  const auto found = workbook.find_table_by_id(c.id);
  // An unknown table has no sheet whose lock could be tested. The guard lets it through, and apply
  // reports the missing table.
  if (!found) return {};
  return guards::sheet_lock(workbook, found->first, &model::SheetProtection::auto_filter);
}
CoreResult<void> Descriptor<ReapplyFilter>::guard(const model::Workbook& workbook,
                                                  const ReapplyFilter& c) {
  return guards::sheet_lock(workbook, c.sheet, &model::SheetProtection::auto_filter);
}

}  // namespace norva::core
