// Literal runs: the cells of a column typed on the thread that reads them, in the slots the sheet
// keeps, and moved into the sheet in one pass.

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "engine_state.hpp"

namespace norva::formula {

struct LiteralRun::Cells {
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};
  // Texts are looked up in a small table by their hash, once a run has met enough of them for
  // repeats to be likely: a repeated text shares the block of the cell that held it first.
  static constexpr std::size_t kTextsBeforeTable = 32;
  static constexpr std::size_t kTableBits = 8;

  std::vector<std::uint32_t> rows;
  std::vector<CellSlot> slots;
  // A block's room for each full block's worth of cells, made on the thread typing the run: the
  // blocks the run fills in the sheet then take memory that is already there. A short run has
  // none, so that rooms never outweigh the cells.
  std::vector<CellColumns::BlockRoom> rooms;
  std::size_t texts = 0;
  std::unique_ptr<std::array<std::uint32_t, std::size_t{1} << kTableBits>> table;

  CellSlot& add(std::uint32_t row) {
    if (!rows.empty() && rows.size() % CellColumns::kBlockCells == 0)
      rooms.push_back(CellColumns::BlockRoom::made());
    rows.push_back(row);
    try {
      CellSlot& slot = slots.emplace_back();
      slot.kind = CellKind::Literal;
      return slot;
    } catch (...) {
      rows.pop_back();
      throw;
    }
  }
};

// A run makes its lists with its first cell: a run that is given none costs a pointer.
LiteralRun::LiteralRun() = default;
LiteralRun::LiteralRun(LiteralRun&& other) noexcept = default;
LiteralRun& LiteralRun::operator=(LiteralRun&& other) noexcept = default;
LiteralRun::~LiteralRun() = default;

LiteralRun::Cells& LiteralRun::cells() {
  if (!cells_) cells_ = std::make_unique<Cells>();
  return *cells_;
}

void LiteralRun::add_number(std::uint32_t row, double number) {
  if (!std::isfinite(number)) {
    add_value(row, Value(number));
    return;
  }
  cells().add(row).value.assign(Value(number));
}

void LiteralRun::add_text(std::uint32_t row, std::string_view text) {
  Cells& cells = this->cells();
  if (++cells.texts == Cells::kTextsBeforeTable) {
    cells.table = std::make_unique<std::array<std::uint32_t, std::size_t{1} << Cells::kTableBits>>();
    cells.table->fill(Cells::kNone);
  }
  std::uint32_t* entry = nullptr;
  if (cells.table) {
    entry = &(*cells.table)[std::hash<std::string_view>{}(text) & ((1u << Cells::kTableBits) - 1)];
    if (*entry != Cells::kNone && cells.slots[*entry].value.text() == text) {
      StoredValue shared = cells.slots[*entry].value;
      cells.add(row).value = std::move(shared);
      return;
    }
  }
  StoredValue value(Value{std::string(text)});
  CellSlot& slot = cells.add(row);
  slot.value = std::move(value);
  if (entry) *entry = static_cast<std::uint32_t>(cells.slots.size() - 1);
}

void LiteralRun::add_shared(std::uint32_t row, const SharedText& text) {
  cells().add(row).value.assign(text);
}

void LiteralRun::add_value(std::uint32_t row, const Value& value) {
  if (value.is_text()) {
    add_text(row, value.as_text());
    return;
  }
  Value normalised = value;
  normalise_literal(normalised);
  StoredValue stored(normalised);
  CellSlot& slot = cells().add(row);
  slot.value = std::move(stored);
  if (normalised.is_empty()) slot.kind = CellKind::Empty;
}

std::size_t LiteralRun::size() const {
  return cells_ ? cells_->rows.size() : 0;
}

std::span<const std::uint32_t> LiteralRun::rows() const {
  if (!cells_) return {};
  return cells_->rows;
}

void LiteralRun::drop_from(std::uint32_t row) {
  if (!cells_) return;
  Cells& cells = *cells_;
  const auto kept = static_cast<std::size_t>(std::ranges::lower_bound(cells.rows, row) - cells.rows.begin());
  cells.rows.resize(kept);
  cells.slots.resize(kept);
  if (cells.table) cells.table->fill(Cells::kNone);
}

EngineResult<RecalcOutcome> Engine::write_literal_runs(SheetId sheet_id, std::uint32_t first_row,
                                                       std::span<LiteralColumn> columns) {
  State& state = *state_;
  EngineSheet* sheet = state.live_sheet(sheet_id);
  if (!sheet) return std::unexpected(EngineError{.kind = EngineError::Kind::UnknownSheet, .sheet = sheet_id});
  std::size_t listed = 0;
  std::int64_t last_col = -1;
  for (const LiteralColumn& column : columns) {
    const std::span<const std::uint32_t> rows = column.run.rows();
    if (column.col <= last_col || column.col > kLastCol ||
        (!rows.empty() && std::uint64_t{first_row} + rows.back() > kLastRow) ||
        std::ranges::adjacent_find(rows, std::greater_equal<>{}) != rows.end()) {
      return std::unexpected(EngineError{.kind = EngineError::Kind::CellOutOfRange});
    }
    last_col = column.col;
    listed += rows.size();
  }

  std::vector<CellRef> own_changes;
  std::vector<CellRef>& changes = state.change_log ? *state.change_log : own_changes;
  const std::size_t first_change = changes.size();
  // A column appended past its last cell changes in runs of adjacent rows, logged whole.
  std::vector<SheetRect> own_areas;
  std::vector<SheetRect>& areas = state.change_log ? state.logged_areas : own_areas;
  const std::optional<SheetRect> read_before = state.graph.read_cells_bound(sheet_id);
  // Only a spill's piece could stand in a column's empty rows past its last cell.
  const bool no_spills = sheet->spills.empty();
  for (LiteralColumn& column : columns) {
    if (column.run.size() == 0) continue;
    LiteralRun::Cells& cells = *column.run.cells_;
    const std::uint32_t top = first_row + cells.rows.front(), bottom = first_row + cells.rows.back();
    const std::optional<std::uint32_t> last = sheet->cells.last_row(column.col);
    if (no_spills && (!last || *last < top)) {
      const auto stored = static_cast<std::uint32_t>(std::ranges::count_if(
          cells.slots, [](const CellSlot& slot) { return slot.kind != CellKind::Empty; }));
      // Runs of stored cells, an empty one ending a run as the row it leaves empty does.
      const auto run_starts = [&](std::size_t i) {
        return cells.slots[i].kind != CellKind::Empty &&
               (i == 0 || cells.rows[i - 1] + 1 != cells.rows[i] || cells.slots[i - 1].kind == CellKind::Empty);
      };
      std::size_t runs = 0;
      for (std::size_t i = 0; i < cells.rows.size(); ++i)
        runs += run_starts(i);
      if (!state.load_log) reserve_more(areas, runs);
      sheet->rows.make_room(top, bottom);
      sheet->cols.make_room(column.col, column.col);
      sheet->cells.append(column.col, first_row, cells.rows, cells.slots, cells.rooms);
      // Nothing allocates from here on.
      sheet->cols.add(column.col, stored);
      sheet->rows.add_ascending(first_row, cells.rows,
                                [&](std::size_t i) { return cells.slots[i].kind != CellKind::Empty; });
      if (state.load_log) continue;
      for (std::size_t i = 0; i < cells.rows.size(); ++i) {
        if (!run_starts(i)) continue;
        std::size_t end = i + 1;
        while (end < cells.rows.size() && !run_starts(end) && cells.slots[end].kind != CellKind::Empty)
          ++end;
        areas.push_back({sheet_id, first_row + cells.rows[i], column.col, first_row + cells.rows[end - 1], column.col});
      }
    } else {
      if (!state.load_log) reserve_more(changes, cells.rows.size());
      for (std::size_t i = 0; i < cells.rows.size(); ++i) {
        const Value value = cells.slots[i].value.get();
        CellInput input;
        if (cells.slots[i].kind != CellKind::Empty) input.literal = &value;
        put_cell(state, *this, {sheet_id, first_row + cells.rows[i], column.col}, input, changes);
      }
    }
  }
  // No formula is written, so none but those from before reads the runs.
  const bool own_literal_readers =
      !read_before || std::ranges::none_of(own_areas, [&](const SheetRect& written) {
        return areas_intersect(written, *read_before);
      });
  return finish_block_write(*this, state, sheet_id, changes, first_change, own_changes, own_areas,
                            !state.change_log, {}, own_literal_readers);
}

}  // namespace norva::formula
