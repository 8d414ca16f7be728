// Whole columns of literals taken out of a sheet by a deletion and put back by its undo as the
// sheet stores them: their blocks move, and no cell is copied.

#include "engine_state.hpp"

namespace norva::formula {

TakenColumns::TakenColumns() = default;
TakenColumns::TakenColumns(TakenColumns&& other) noexcept = default;
TakenColumns& TakenColumns::operator=(TakenColumns&& other) noexcept = default;
TakenColumns::~TakenColumns() = default;

bool TakenColumns::held() const { return columns_ && columns_->held; }
bool TakenColumns::empty() const { return !columns_ || columns_->columns.empty(); }

namespace {

// Adds the cell's row to the areas of adjacent rows of its column, the last of which may grow.
void add_row(std::vector<SheetRect>& areas, SheetId sheet, std::uint32_t col, std::uint32_t row) {
  if (!areas.empty()) {
    SheetRect& last = areas.back();
    if (last.c0 == col && last.r1 + 1 == row) {
      last.r1 = row;
      return;
    }
  }
  areas.push_back({sheet, row, col, row, col});
}

bool literal_columns_of(const EngineSheet& sheet, std::span<const LineRun> runs) {
  if (sheet.formulas.size() == sheet.free_formulas.size()) return true;
  for (const LineRun& run : runs) {
    const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{run.at} + run.count, kMaxCols);
    for (std::uint64_t col = run.at; col < end; ++col) {
      if (!sheet.cells.literals_only(static_cast<std::uint32_t>(col))) return false;
    }
  }
  return true;
}

}  // namespace

bool Engine::literal_columns(SheetId sheet_id, std::span<const LineRun> runs) const {
  const EngineSheet* sheet = state_->slot(sheet_id);
  return sheet && !sheet->deleted && literal_columns_of(*sheet, runs);
}

EngineResult<RecalcOutcome> Engine::move_taken_columns(SheetId sheet_id, TakenColumns& taken,
                                                       bool out) {
  State& state = *state_;
  EngineSheet* sheet = state.live_sheet(sheet_id);
  if (!sheet) return std::unexpected(EngineError{.kind = EngineError::Kind::UnknownSheet, .sheet = sheet_id});
  if (!taken.columns_ || taken.columns_->held == out) return RecalcOutcome{};
  std::vector<CellColumns::TakenColumn>& columns = taken.columns_->columns;
  // What the columns hold is swapped out as the taken cells are: literals alone have no place
  // elsewhere in the sheet (a formula's list entry, its links).
  for (const CellColumns::TakenColumn& column : columns) {
    if (!sheet->cells.literals_only(column.col))
      return std::unexpected(EngineError{.kind = EngineError::Kind::CellOutOfRange});
  }

  // Everything that allocates comes before the cells move: the areas of the cells that come and
  // go, the spills they block or free, the room of the counts and of the store.
  std::vector<SheetRect> areas;
  std::vector<CellRef> anchors;
  for (const CellColumns::TakenColumn& column : columns) {
    const auto add = [&](std::uint32_t row) { add_row(areas, sheet_id, column.col, row); };
    sheet->cells.for_each_in(column.col, column.col, 0, kLastRow,
                             [&](std::uint64_t position, const CellSlot&) { add(position_row(position)); });
    CellColumns::for_each_taken(column, [&](std::uint32_t row, const CellSlot&) { add(row); });
    if (column.cells == 0) continue;
    sheet->rows.make_room(column.first_row(), column.last_row());
    sheet->cols.make_room(column.col, column.col);
    for (std::uint64_t anchor : sheet->spills_meeting(column.first_row(), column.col,
                                                      column.last_row(), column.col))
      anchors.push_back(cell_at(sheet_id, anchor));
  }
  std::ranges::sort(areas, {}, [](const SheetRect& area) { return std::pair(area.c0, area.r0); });
  std::size_t kept = 0;
  for (const SheetRect& area : areas) {
    if (kept != 0 && areas[kept - 1].c0 == area.c0 && area.r0 <= std::uint64_t{areas[kept - 1].r1} + 1) {
      areas[kept - 1].r1 = std::max(areas[kept - 1].r1, area.r1);
    } else {
      areas[kept++] = area;
    }
  }
  areas.resize(kept);
  append_blocked_anchors_meeting(*sheet, areas, anchors);
  sheet->cells.make_room_for(columns);
  if (state.change_log) {
    reserve_more(*state.change_log, anchors.size());
    state.logged_areas.reserve(state.logged_areas.size() + areas.size());
  }

  // Nothing allocates from here on.
  for (const CellColumns::TakenColumn& column : columns) {
    CellColumns::for_each_taken(column, [&](std::uint32_t row, const CellSlot&) { sheet->rows.add(row); });
    if (column.cells != 0) sheet->cols.add(column.col, static_cast<std::uint32_t>(column.cells));
  }
  sheet->cells.swap_cols(columns);
  for (const CellColumns::TakenColumn& column : columns) {
    CellColumns::for_each_taken(column, [&](std::uint32_t row, const CellSlot&) { sheet->rows.remove(row); });
    sheet->cols.remove(column.col, static_cast<std::uint32_t>(column.cells));
  }
  taken.columns_->held = out;
  if (state.change_log) {
    state.change_log->insert(state.change_log->end(), anchors.begin(), anchors.end());
    state.logged_areas.insert(state.logged_areas.end(), areas.begin(), areas.end());
    return RecalcOutcome{};
  }
  RecalcOutcome outcome = recalculate_changed(*this, state, std::move(anchors), areas);
  RecalcOutcome moved;
  moved.changed_areas = std::move(areas);
  append_changed(outcome, moved);
  return outcome;
}

}  // namespace norva::formula
