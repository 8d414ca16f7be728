/*
 * Copies parts of a workbook's state into standalone values: tables, charts, sparkline groups,
 * filters, pivots, slicers and cell values. Several of the captures are themselves restore
 * commands, ready to be run to put the state back. The rest of the code hashes cell references,
 * steps through the notes in a rectangle and checks sheet protection for pivots.
 */
#include "norva/core/images.hpp"

#include "norva/model_sheet/slicer.hpp"

namespace norva::core {

namespace {

// The member pointer selects which record list to copy. Sheets with an empty list get no entry, so
// a sheet's absence from the result means it had no such records.
template <class Record>
SheetImages<Record> capture_each(const model::Workbook& workbook, std::span<const SheetId> sheets,
                                 std::vector<Record> model::SheetModel::*collection) {
  SheetImages<Record> out;
  for (SheetId sheet : sheets) {
    const std::vector<Record>& records = workbook.sheet_model(sheet).*collection;
    if (!records.empty()) out.push_back({sheet, records});
  }
  return out;
}

}  // namespace

std::size_t CellRefHash::operator()(const formula::CellRef& cell) const noexcept {
  // Row and column fill separate halves, so row 1, column 2 packs to 0x100000002; the sheet is
  // then mixed in so that the same place on different sheets tends to hash apart.
  const std::uint64_t place = (std::uint64_t{cell.row} << 32) | cell.col;
  return std::hash<std::uint64_t>{}(place ^ (std::uint64_t{cell.sheet} * 0x9E3779B97F4A7C15ULL));
}

// Values already in the map are overwritten, so collecting the same cells again refreshes them;
// the text of each pair is ignored.
void collect_cell_values(const model::Workbook& workbook,
                         std::span<const std::pair<std::string, formula::CellRef>> cells,
                         CellValueMap& values) {
  for (const auto& [text, cell] : cells)
    values.insert_or_assign(cell, workbook.cell_value_at(cell));
}

// Start with cursor at 0 and pass the same variable back until nullopt. It is an index into the
// sheet's notes, so changing that list between calls can skip or repeat notes.
std::optional<model::Note> next_note_in_rect(const model::Workbook& workbook,
                                             const model::SheetRect& rect, std::size_t& cursor) {
  const std::vector<model::Note>& notes = workbook.sheet_model(rect.sheet).notes;
  while (cursor < notes.size()) {
    // The cursor moves before the test, so a match at index 2 leaves it at 3 and the next call
    // resumes past that note.
    const model::Note& note = notes[cursor++];
    if (formula::cell_rect_contains(rect, {rect.sheet, note.row, note.col})) return note;
  }
  return std::nullopt;
}

SheetImages<model::Table> capture_sheet_tables(const model::Workbook& workbook,
                                               std::span<const SheetId> sheets) {
  return capture_each(workbook, sheets, &model::SheetModel::tables);
}

SheetImages<model::ChartObject> capture_sheet_charts(const model::Workbook& workbook,
                                                     std::span<const SheetId> sheets) {
  return capture_each(workbook, sheets, &model::SheetModel::charts);
}

SheetImages<model::SparklineGroup> capture_sheet_sparkline_groups(const model::Workbook& workbook,
                                                                  std::span<const SheetId> sheets) {
  return capture_each(workbook, sheets, &model::SheetModel::sparkline_groups);
}

commands::RestoreFilterState capture_filter_state(const model::Workbook& workbook, SheetId sheet) {
  const model::SheetModel& m = workbook.sheet_model(sheet);
  return {sheet, m.auto_filter, m.sort_state};
}

std::vector<commands::RestoreFilterState> capture_filter_states(const model::Workbook& workbook,
                                                                std::span<const SheetId> sheets) {
  std::vector<commands::RestoreFilterState> out;
  for (SheetId sheet : sheets) {
    commands::RestoreFilterState state = capture_filter_state(workbook, sheet);
    // Sheets with neither a filter nor a sort are dropped here, whereas capture_filter_state
    // returns a state even when both are unset.
    if (state.auto_filter || state.sort_state) out.push_back(std::move(state));
  }
  return out;
}

commands::RestorePivots capture_pivots(const model::Workbook& workbook) {
  // The caches are copied for the whole workbook, even when no sheet holds a pivot.
  commands::RestorePivots image{workbook.pivot_caches, {}};
  for (SheetId sheet : workbook.engine.sheet_order()) {
    const model::SheetModel& m = workbook.sheet_model(sheet);
    if (m.pivots.empty()) continue;
    image.sheets.push_back({sheet, m.pivots});
  }
  return image;
}

commands::RestoreSlicers capture_slicers(const model::Workbook& workbook) {
  model::SlicerState state = model::collect_slicers(workbook);
  return {std::move(state.caches), std::move(state.sheets)};
}

// Fails on the first id whose sheet has protection with pivot_tables set. An id found on no sheet
// passes, as does an empty list.
CoreResult<void> check_pivots_unprotected(const model::Workbook& workbook,
                                          std::span<const std::uint32_t> pivot_ids) {
  for (std::uint32_t id : pivot_ids) {
    for (SheetId sheet : workbook.engine.sheet_order()) {
      const auto& pivots = workbook.sheet_model(sheet).pivots;
      if (std::none_of(pivots.begin(), pivots.end(),
                       [&](const model::PivotTable& p) { return p.id == id; })) {
        continue;
      }
      const model::SheetProtection* protection = workbook.sheet_protection(sheet);
      if (protection && protection->pivot_tables) {
        return std::unexpected(
            CoreError(model::ModelError::plain(model::ModelErrorKind::SheetProtected)));
      }
      // The search for an id ends at the first sheet, in sheet order, that holds it.
      break;
    }
  }
  return {};
}

}  // namespace norva::core
