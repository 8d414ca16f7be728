#include "norva/engine_formula/engine.hpp"

#include <algorithm>
#include <iterator>
#include <tuple>

#include "copy_eval.hpp"
#include "engine_state.hpp"
#include "key_sort.hpp"
#include "norva/engine_formula/clock.hpp"
#include "norva/platform/worker_pool.hpp"

// The change log, the calculation mode and the recalculation: ordering what changed, evaluating
// it pass by pass, and placing and releasing spills.
namespace norva::formula {

// Further passes after the first evaluation of a recalculation, and how many may be volatile.
inline constexpr int kFurtherPasses = 16;
inline constexpr int kVolatilePasses = 3;

void Engine::open_change_log() {
  if (!state_->change_log) state_->change_log.emplace();
}

void Engine::open_load_log() {
  if (state_->change_log) return;
  state_->change_log.emplace();
  state_->load_log = true;
}

bool Engine::change_log_open() const {
  return state_->change_log.has_value();
}

RecalcOutcome Engine::flush_changes() {
  State& state = *state_;
  if (state.load_log) return flush_changes_recalculating_all();
  std::vector<CellRef> cells;
  if (state.change_log) cells = std::move(*state.change_log);
  state.change_log.reset();
  const std::vector<SheetRect> areas = std::exchange(state.logged_areas, {});
  if (state.subtotal_recalc_pending) {
    state.subtotal_recalc_pending = false;
    std::vector<CellRef> subtotals = subtotal_formula_cells(state);
    cells.insert(cells.end(), subtotals.begin(), subtotals.end());
  }
  return recalculate_changed(*this, state, std::move(cells), areas);
}

RecalcOutcome Engine::flush_changes_recalculating_all() {
  state_->change_log.reset();
  state_->logged_areas.clear();
  state_->load_log = false;
  state_->subtotal_recalc_pending = false;
  return recalculate_all();
}

void Engine::set_worker_pool(platform::WorkerPool& pool) {
  state_->pool = &pool;
}

platform::WorkerPool& Engine::worker_pool() const { return state_->workers(); }

RecalcOutcome Engine::set_manual_calc(bool on) {
  bool was = state_->manual_calc;
  state_->manual_calc = on;
  if (was && !on) return calculate_pending();
  return RecalcOutcome{};
}

bool Engine::manual_calc() const {
  return state_->manual_calc;
}

RecalcOutcome Engine::calculate_pending() {
  State& state = *state_;
  std::vector<CellRef> cells = sorted_cells(state.pending_cells);
  state.pending_cells.clear();
  bool was = state.manual_calc;
  state.manual_calc = false;
  RecalcOutcome outcome = recalculate_changed(*this, state, std::move(cells));
  state.manual_calc = was;
  return outcome;
}

std::vector<CellRef> Engine::pending_cells() const {
  return sorted_cells(state_->pending_cells);
}
std::vector<CellRef> Engine::volatile_cells() const {
  return sorted_cells(state_->volatile_cells);
}

RecalcOutcome log_or_recalculate(Engine& engine, Engine::State& state, std::vector<CellRef> cells) {
  if (state.change_log) {
    state.change_log->insert(state.change_log->end(), cells.begin(), cells.end());
    return RecalcOutcome{};
  }
  return recalculate_changed(engine, state, std::move(cells));
}

RecalcOutcome recalculate_changed(Engine& engine, Engine::State& state,
                                  std::vector<CellRef> cells,
                                  std::span<const SheetRect> literal_areas, bool listed_order,
                                  std::span<const std::uint32_t> records,
                                  bool own_literal_readers) {
  if (state.manual_calc) {
    // What waits for a calculation is kept by cell.
    for (const SheetRect& area : literal_areas) {
      for (std::uint32_t row = area.r0; row <= area.r1; ++row) {
        for (std::uint32_t col = area.c0; col <= area.c1; ++col)
          state.pending_cells.insert(pack_cell(CellRef{area.sheet, row, col}), {});
      }
    }
    std::vector<CellRef> own;
    for (const CellRef& cell : cells) {
      state.pending_cells.insert(pack_cell(cell), {});
      if (state.graph.is_formula(cell)) own.push_back(cell);
    }
    sort_unique(own);
    RecalcOrder order;
    order.order = std::move(own);
    return recalculate(engine, state, std::move(order));
  }
  // Volatile and once-cyclic formulas join the listed cells, and their order may matter; with
  // none, any order the dependencies allow gives the same values, and runs down a column may go
  // whole.
  const bool order_free = state.volatile_cells.empty() && state.broken_cycle_cells.empty();
  listed_order = listed_order && order_free;
  if (listed_order) {
    if (std::optional<RecalcOrder> order =
            state.graph.block_order(cells, literal_areas, records, own_literal_readers))
      return recalculate(engine, state, std::move(*order));
  }
  std::vector<CellRef> volatiles = sorted_cells(state.volatile_cells);
  cells.insert(cells.end(), volatiles.begin(), volatiles.end());
  if (!state.broken_cycle_cells.empty()) {
    std::vector<CellRef> broken = sorted_cells(state.broken_cycle_cells);
    state.broken_cycle_cells.clear();
    cells.insert(cells.end(), broken.begin(), broken.end());
  }
  return recalculate(engine, state,
                     state.graph.affected_order(cells, literal_areas, listed_order, order_free,
                                                records, own_literal_readers));
}

RecalcOutcome Engine::recalculate_all() {
  state_->broken_cycle_cells.clear();
  // Without volatile cells any order the dependencies allow gives the same values.
  std::optional<RecalcOrder> ascending =
      state_->graph.formulas_reading_backwards(state_->volatile_cells.empty());
  return recalculate(*this, *state_,
                     ascending ? std::move(*ascending) : state_->graph.order_all_formulas());
}

RecalcOutcome Engine::recalculate_sheet(SheetId sheet) {
  State& state = *state_;
  std::vector<CellRef> pending = sorted_cells(state.pending_cells);
  state.pending_cells.clear();
  std::vector<CellRef> start = pending;
  std::vector<CellRef> volatiles = sorted_cells(state.volatile_cells);
  start.insert(start.end(), volatiles.begin(), volatiles.end());
  sort_unique(start);
  RecalcOrder order = state.graph.affected_order(start);
  RecalcOrder own;
  for (const CellRef& cell : order.order) {
    if (cell.sheet == sheet) {
      own.order.push_back(cell);
    } else {
      state.pending_cells.insert(pack_cell(cell), {});
    }
  }
  for (const CellRef& cell : pending) {
    if (cell.sheet != sheet && !state.volatile_cells.contains(pack_cell(cell))) {
      state.pending_cells.insert(pack_cell(cell), {});
    }
  }
  order.cycle_cells.for_each([&](std::uint64_t key, NoValue) {
    if (unpack_cell(key).sheet == sheet) own.cycle_cells.insert(key, {});
  });
  if (order.first_cycle && std::all_of(order.first_cycle->begin(), order.first_cycle->end(),
                                       [&](const CellRef& cell) { return cell.sheet == sheet; })) {
    own.first_cycle = order.first_cycle;
  }
  return recalculate(*this, state, std::move(own));
}

std::optional<std::vector<CellRef>> Engine::find_cycle(std::span<const CellRef> cells) const {
  return state_->graph.affected_order(cells).first_cycle;
}

// ---------------------------------------------------------------------------------------------
// Cell evaluation and spilling

namespace {

struct BatchReport {
  std::optional<std::size_t> first_volatile;
  bool any_changed = false;
  std::size_t last_changed = 0;
  bool spills_moved = false;  // a spill area was set or released, so cycles through it may differ
};

// Takes the anchor's old area out of the piece index and answers for its pieces outside the new
// area (all of them when it no longer spills): what reads them and the blocked anchors wanting
// their cells are evaluated again, found by area, as the pieces may be millions. They are
// changed cells unless this recalculation placed the spill where none of its pieces stood: then
// they are empty again, as before it (no slot comes into an area while a recalculation runs).
void clear_pieces(Engine::State& state, EngineSheet& sheet, const CellRef& anchor,
                  const SpillEntry& old, bool spills, std::uint32_t new_rows,
                  std::uint32_t new_cols, std::vector<CellRef>& changed,
                  std::vector<CellRef>& spill_dirty) {
  if (old.blocked) return;
  // The spill leaves the index last, once nothing here can fail: a fault leaves it whole.
  const auto unindex = [&] { sheet.index_spill(position_of(anchor), old, false); };
  const std::vector<SheetRect> parts =
      left_parts(anchor, old, spills ? new_rows : 1, spills ? new_cols : 1);
  if (parts.empty()) return unindex();
  CellRef first{anchor.sheet, parts.front().r0, parts.front().c0};
  if (!state.placed_spills.contains(pack_cell(anchor))) {
    const std::size_t listed = changed.size();
    append_pieces(sheet, parts, changed);
    if (changed.size() == listed) return unindex();
    first = changed[listed];
  }
  append_blocked_anchors_meeting(sheet, parts, spill_dirty);
  // One piece stands for them all, so that the pass a release asks for runs even when nothing
  // reads them.
  spill_dirty.push_back(first);
  for (const SheetRect& part : parts) {
    std::vector<CellRef> readers = state.graph.readers_of_area(part);
    spill_dirty.insert(spill_dirty.end(), readers.begin(), readers.end());
  }
  unindex();
}

// Whether nothing but the anchor's own pieces and those of anchors after it in row order stands
// in the area; those later anchors are collected. Letting the earlier anchor win makes the
// cells a spill takes independent of the order in which spills were made.
bool area_is_free(const EngineSheet& sheet, const CellRef& anchor, std::uint32_t rows,
                  std::uint32_t cols, std::vector<std::uint64_t>& yielding) {
  const std::uint64_t anchor_position = position_of(anchor);
  const std::uint32_t r1 = anchor.row + rows - 1, c1 = anchor.col + cols - 1;
  bool free = true;
  if (sheet.cells.size() < std::uint64_t{rows} * cols) {
    sheet.cells.for_each([&](std::uint64_t position, const CellSlot&) {
      std::uint32_t row = position_row(position), col = position_col(position);
      if (free && position != anchor_position && row >= anchor.row && row <= r1 &&
          col >= anchor.col && col <= c1) {
        free = false;
      }
    });
  } else {
    for (std::uint32_t i = 0; i < rows && free; ++i) {
      for (std::uint32_t j = 0; j < cols && free; ++j) {
        std::uint64_t position = pack_position(anchor.row + i, anchor.col + j);
        if (position != anchor_position && sheet.cells.contains(position)) free = false;
      }
    }
  }
  if (!free) return false;
  // No slot but the anchor stands in the area, so another spill meeting it has pieces there.
  for (std::uint64_t owner : sheet.spills_meeting(anchor.row, anchor.col, r1, c1)) {
    if (owner == anchor_position) continue;
    if (owner < anchor_position) return false;
    yielding.push_back(owner);
  }
  return true;
}

// An anchor gives its cells up to an earlier one: its pieces go, it is blocked and shows
// "#SPILL!", and it and what reads it are evaluated again (it spills anew once the cells are free).
void yield_spill(Engine::State& state, EngineSheet& sheet, const CellRef& anchor,
                 std::vector<CellRef>& changed, std::vector<CellRef>& spill_dirty) {
  const std::uint64_t anchor_position = position_of(anchor);
  SheetSpill& spill = *sheet.spills.find(anchor_position);
  changed.push_back(anchor);
  spill_dirty.push_back(anchor);
  clear_pieces(state, sheet, anchor, spill.entry, false, 0, 0, changed, spill_dirty);
  state.placed_spills.erase(pack_cell(anchor));
  spill.entry.blocked = true;
  spill.values = {};
  state.graph.set_spill_area(anchor, std::nullopt);
  FormulaCell& formula = sheet.formulas[sheet.cells.find(anchor_position)->formula];
  formula.value.assign(Value(ErrorKind::Spill));
  formula.has_value = true;
}

// The array's elements as a spill keeps them; those of an array without elements were written
// in that form already.
std::vector<StoredValue> spill_values_of(Array array, std::vector<StoredValue>& written) {
  if (array.data.empty()) return std::move(written);
  std::vector<StoredValue> values(array.data.size());
  for (std::size_t k = 0; k < values.size(); ++k)
    values[k].assign(array.data[k]);
  return values;
}

// A legacy array formula's result over its extent: a lone value or the array's top-left one for
// a single cell; else an array of the extent's size, a single row or column of the result
// repeated along the extent and #N/A past the result's edge. `written` holds the elements of
// an array that came without them.
Value fit_to_extent(Value result, const ArrayExtent& extent, const std::vector<StoredValue>& written) {
  if (!result.is_array()) {
    if (extent.rows == 1 && extent.cols == 1) return result;
    return Value(Array{extent.rows, extent.cols,
                       std::vector<Value>(std::size_t{extent.rows} * extent.cols, result)});
  }
  const Array& array = result.array();
  const auto element = [&](std::uint32_t i, std::uint32_t j) -> Value {
    const std::uint32_t row = array.rows == 1 ? 0 : i;
    const std::uint32_t col = array.cols == 1 ? 0 : j;
    if (row >= array.rows || col >= array.cols) return Value(ErrorKind::NA);
    const std::size_t at = std::size_t{row} * array.cols + col;
    if (!array.data.empty()) return array.data[at];
    return at < written.size() ? written[at].get() : Value(ErrorKind::NA);
  };
  if (extent.rows == 1 && extent.cols == 1) return element(0, 0);
  Array fitted{extent.rows, extent.cols, {}};
  fitted.data.reserve(std::size_t{extent.rows} * extent.cols);
  for (std::uint32_t i = 0; i < extent.rows; ++i) {
    for (std::uint32_t j = 0; j < extent.cols; ++j)
      fitted.data.push_back(element(i, j));
  }
  return Value(std::move(fitted));
}

// Spills an array from its anchor; answers the value the anchor keeps.
Value spill(Engine::State& state, const CellRef& anchor, std::uint32_t rows, std::uint32_t cols,
            std::vector<StoredValue> values, std::vector<CellRef>& changed,
            std::vector<CellRef>& spill_dirty) {
  EngineSheet& sheet = state.sheets[anchor.sheet];
  std::uint64_t anchor_position = position_of(anchor);
  std::optional<SpillEntry> prior;
  if (const SheetSpill* entry = sheet.spills.find(anchor_position)) prior = entry->entry;
  std::vector<std::uint64_t> yielding;
  bool blocked = std::uint64_t{anchor.row} + rows > kMaxRows ||
                 std::uint64_t{anchor.col} + cols > kMaxCols ||
                 !area_is_free(sheet, anchor, rows, cols, yielding);
  if (!blocked) {
    for (std::uint64_t other : yielding)
      yield_spill(state, sheet, cell_at(anchor.sheet, other), changed, spill_dirty);
  }
  const bool had_pieces = prior && !prior->blocked;
  std::vector<StoredValue> prior_values;
  if (had_pieces) {
    clear_pieces(state, sheet, anchor, *prior, !blocked, rows, cols, changed, spill_dirty);
    // Out of the index, the old spill goes too, so that a fault below leaves none half kept.
    prior_values = std::move(sheet.spills.find(anchor_position)->values);
    sheet.spills.erase(anchor_position);
  }
  if (blocked) {
    state.placed_spills.erase(pack_cell(anchor));
    sheet.spills.insert(anchor_position, SheetSpill{SpillEntry{rows, cols, true}, {}});
    state.graph.set_spill_area(anchor, std::nullopt);
    return Value(ErrorKind::Spill);
  }
  // Cells outside the old area (the anchor alone when there was none) are new pieces: what reads
  // them is evaluated in the next pass.
  const std::uint32_t old_rows = had_pieces ? prior->rows : 1;
  const std::uint32_t old_cols = had_pieces ? prior->cols : 1;
  const SheetRect area{anchor.sheet, anchor.row, anchor.col, anchor.row + rows - 1,
                       anchor.col + cols - 1};
  auto add_readers = [&](SheetRect part) {
    std::vector<CellRef> readers = state.graph.readers_of_area(part);
    spill_dirty.insert(spill_dirty.end(), readers.begin(), readers.end());
  };
  if (cols > old_cols) add_readers({area.sheet, area.r0, area.c0 + old_cols, area.r1, area.c1});
  if (rows > old_rows) {
    add_readers(
        {area.sheet, area.r0 + old_rows, area.c0, area.r1, area.c0 + std::min(cols, old_cols) - 1});
  }
  // A spill placed where none of its pieces stood has them listed once, when the recalculation
  // ends: it may yet take them out again, as a spill over its own inputs does in its cycle.
  if (!had_pieces || state.placed_spills.contains(pack_cell(anchor))) {
    state.placed_spills.insert(pack_cell(anchor), {});
  } else {
    // Room for the anchor too, which the caller lists after its pieces: a list of millions of
    // pieces grown by one would be copied whole.
    changed.reserve(changed.size() + values.size() + 1 -
                    std::size_t{std::min(rows, old_rows)} * std::min(cols, old_cols));
    for (std::size_t k = 1; k < values.size(); ++k) {
      const std::uint32_t i = static_cast<std::uint32_t>(k / cols);
      const std::uint32_t j = static_cast<std::uint32_t>(k % cols);
      if (i >= old_rows || j >= old_cols ||
          !prior_values[std::size_t{i} * old_cols + j].identical(values[k])) {
        changed.push_back(cell_at(anchor.sheet, pack_position(anchor.row + i, anchor.col + j)));
      }
    }
  }
  prior_values = {};
  // The anchor keeps the first value in its slot; the pieces are read from the spill.
  Value first = values[0].get();
  values[0] = StoredValue();
  // Indexed first, then stored: a spill is in the index exactly while it is stored unblocked.
  const SpillEntry placed{rows, cols, false};
  sheet.index_spill(anchor_position, placed, true);
  try {
    sheet.spills.insert(anchor_position, SheetSpill{placed, std::move(values)});
  } catch (...) {
    sheet.index_spill(anchor_position, placed, false);
    throw;
  }
  state.graph.set_spill_area(anchor, area);
  return first;
}

// The formula standing at the cell when the graph's tag for it is its index in the sheet's
// formula list; null when the tag is not that (unset, or the entry was freed or reused).
FormulaCell* formula_of(Engine::State& state, const CellRef& cell, std::uint32_t tag) {
  if (cell.sheet >= state.sheets.size()) return nullptr;
  std::vector<FormulaCell>& formulas = state.sheets[cell.sheet].formulas;
  if (tag >= formulas.size() || formulas[tag].position != position_of(cell)) return nullptr;
  return &formulas[tag];
}

// The formula cells the formula at hand reads, with their formulas, found through its graph
// record and published in the state while it is evaluated, so that it reads them by index. A
// formula reading many of them lists none: every cell read would scan the list.
class ReadFormulas {
 public:
  explicit ReadFormulas(Engine::State& state) : state_(state) {}
  ~ReadFormulas() { clear(); }
  ReadFormulas(const ReadFormulas&) = delete;
  ReadFormulas& operator=(const ReadFormulas&) = delete;

  void set(std::uint32_t record) {
    std::vector<Engine::State::ReadFormula>& reads = state_.read_formulas;
    bool listed = true;
    state_.graph.for_each_formula_precedent(record, [&](std::uint64_t key, std::uint32_t tag) {
      if (!listed) return;
      if (reads.size() == kMostListed) {
        listed = false;
        return;
      }
      if (const FormulaCell* formula = formula_of(state_, unpack_cell(key), tag))
        reads.push_back({key, formula});
    });
    if (!listed) reads.clear();
  }
  void clear() { state_.read_formulas.clear(); }

 private:
  static constexpr std::size_t kMostListed = 8;
  Engine::State& state_;
};

// Below this many cells a run of changed cells down a column is listed cell by cell.
constexpr std::uint32_t kShortestChangedRun = 512;

// The cells taking new values as they come, a run of them down a column (either way) gathered
// into one area while it lasts: a recalculation by runs reports millions of cells as a few areas.
class ChangedRuns {
 public:
  ChangedRuns(std::vector<CellRef>& cells, std::vector<SheetRect>& areas)
      : cells_(cells), areas_(areas) {}

  void add(const CellRef& cell) {
    if (open_ && cell.sheet == run_.sheet && cell.col == run_.c0) {
      if (cell.row == run_.r1 + 1) {
        run_.r1 = cell.row;
        return;
      }
      if (cell.row + 1 == run_.r0) {
        run_.r0 = cell.row;
        return;
      }
    }
    flush();
    run_ = SheetRect{cell.sheet, cell.row, cell.col, cell.row, cell.col};
    open_ = true;
  }
  // The cell and the `rows` - 1 below it, one after another.
  void add_down(CellRef cell, std::uint32_t rows) {
    for (; rows > 0; ++cell.row, --rows) {
      add(cell);
      // The cell ends the run (it did not join one from above): the rows below extend it.
      if (run_.r1 == cell.row) {
        run_.r1 += rows - 1;
        return;
      }
    }
  }
  // Lists the run at hand; called once the cells are all added.
  void flush() {
    if (!open_) return;
    open_ = false;
    if (run_.r1 - run_.r0 + 1 >= kShortestChangedRun) {
      areas_.push_back(run_);
      return;
    }
    for (std::uint32_t row = run_.r0; row <= run_.r1; ++row)
      cells_.push_back(CellRef{run_.sheet, row, run_.c0});
  }

 private:
  std::vector<CellRef>& cells_;
  std::vector<SheetRect>& areas_;
  SheetRect run_;
  bool open_ = false;
};

// The column areas in order, those meeting or touching one another joined.
void join_column_areas(std::vector<SheetRect>& areas) {
  std::ranges::sort(areas, {}, [](const SheetRect& area) {
    return std::tuple(area.sheet, area.c0, area.r0);
  });
  std::size_t kept = 0;
  for (const SheetRect& area : areas) {
    SheetRect& last = areas[kept == 0 ? 0 : kept - 1];
    if (kept != 0 && last.sheet == area.sheet && last.c0 == area.c0 &&
        std::uint64_t{area.r0} <= std::uint64_t{last.r1} + 1) {
      last.r1 = std::max(last.r1, area.r1);
    } else {
      areas[kept++] = area;
    }
  }
  areas.resize(kept);
}

// The formula standing at the i-th cell of an order, found through its record where the order
// has them; null when none stands there.
FormulaCell* formula_at(Engine::State& state, std::span<const CellRef> cells,
                        std::span<const std::uint32_t> records, std::size_t i) {
  const CellRef& cell = cells[i];
  if (cell.sheet >= state.sheets.size()) return nullptr;
  if (!records.empty()) {
    if (FormulaCell* found = formula_of(state, cell, state.graph.tag(records[i]))) return found;
  }
  EngineSheet& sheet = state.sheets[cell.sheet];
  const CellSlot* slot = sheet.cells.find(position_of(cell));
  if (!slot || slot->kind != CellKind::Formula) return nullptr;
  return &sheet.formulas[slot->formula];
}

// Whether the formula at the cell, neither anchoring a spill nor keeping an array range nor
// volatile, may be a copy its column's program computes. It only reads the state.
bool may_be_copy(const Engine::State& state, const EngineSheet& sheet, const CellRef& cell,
                 const FormulaCell& formula) {
  const auto index = static_cast<std::uint64_t>(&formula - sheet.formulas.data());
  return (sheet.spills.empty() || !sheet.spills.contains(position_of(cell))) &&
         (sheet.array_extents.empty() || !sheet.array_extents.find(index)) &&
         (state.volatile_cells.empty() || !state.volatile_cells.contains(pack_cell(cell)));
}

// Cells of a free stretch are computed in parts of this many, fixed so that what a part holds
// never depends on the number of threads.
constexpr std::size_t kFreePartCells = 4096;

// Stores a program's value in its formula; true when the cell takes a new value.
bool store_copy_value(FormulaCell& formula, const CopyValue& value) {
  const bool updated = value.kind == ValueKind::Number ? formula.value.update_number(value.number)
                                                       : formula.value.update(value.value());
  const bool changed = updated || !formula.has_value;
  formula.has_value = true;
  return changed;
}

// What a part did with its cells of a free stretch, in their order: runs of cells down a column
// that programs gave new values, and the cells left to the general evaluator.
struct PartStep {
  std::uint32_t begin = 0;  // places in the order
  std::uint32_t end = 0;
  FormulaCell* general = nullptr;  // the formula of a cell left to the general evaluator
};

// Computes on the pool the copies of a free stretch that programs compute, and stores their
// values. No cell of the stretch reads another, so none of what the workers read changes while
// they store, and each stores to its own cells' formulas; the caller takes the steps in order.
std::vector<std::vector<PartStep>> compute_free_stretch(Engine::State& state,
                                                        std::span<const CellRef> cells,
                                                        std::span<const std::uint32_t> records,
                                                        const RecalcOrder::Stretch& stretch) {
  const std::size_t parts = (stretch.end - stretch.begin + kFreePartCells - 1) / kFreePartCells;
  std::vector<std::vector<PartStep>> steps(parts);
  platform::WorkerPool& pool = state.workers();
  pool.run(parts, [&](std::size_t part) {
    CopyEvaluator copies;
    std::vector<PartStep>& out = steps[part];
    const auto first = static_cast<std::uint32_t>(stretch.begin + part * kFreePartCells);
    const auto last =
        static_cast<std::uint32_t>(std::min<std::size_t>(stretch.end, first + kFreePartCells));
    for (std::uint32_t i = first; i < last; ++i) {
      FormulaCell* formula = formula_at(state, cells, records, i);
      if (!formula) continue;
      const CellRef& cell = cells[i];
      const EngineSheet& sheet = state.sheets[cell.sheet];
      std::optional<CopyValue> value;
      if (may_be_copy(state, sheet, cell, *formula)) value = copies.evaluate(cell, sheet, *formula);
      if (!value) {
        out.push_back({i, i + 1, formula});
        continue;
      }
      if (!store_copy_value(*formula, *value)) continue;
      const bool below = !out.empty() && !out.back().general && out.back().end == i &&
                         cells[i - 1].sheet == cell.sheet && cells[i - 1].col == cell.col &&
                         cells[i - 1].row + 1 == cell.row;
      if (below) {
        ++out.back().end;
      } else {
        out.push_back({i, i + 1, nullptr});
      }
    }
  });
  return steps;
}

BatchReport evaluate_cells(Engine& engine, Engine::State& state, const RecalcOrder& order,
                           const FlatSet& cycle_cells, std::vector<CellRef>& changed,
                           std::vector<SheetRect>& changed_areas,
                           std::vector<CellRef>& spill_dirty, FlatSet& zeroed_anchors) {
  const std::vector<CellRef>& cells = order.order;
  const std::span<const std::uint32_t> records = order.records;
  BatchReport report;
  std::vector<StoredValue> written;  // the elements of an array result that came without them
  ReadFormulas reads(state);
  CopyEvaluator copies;
  ChangedRuns runs(changed, changed_areas);
  // The cells from the `begin`-th to before the `end`-th, one below another, took new values.
  auto changed_down = [&](std::size_t begin, std::size_t end) {
    const CellRef& cell = cells[begin];
    if (!state.column_cache.empty()) state.column_cache.erase(column_key(cell.sheet, cell.col));
    runs.add_down(cell, static_cast<std::uint32_t>(end - begin));
    report.any_changed = true;
    report.last_changed = end - 1;
  };
  // The formula at the cell took a value, which `updated` says differs from its last.
  auto took_value = [&](std::size_t i, FormulaCell& formula, bool updated) {
    if (!updated && formula.has_value) return;
    formula.has_value = true;
    changed_down(i, i + 1);
  };
  // The general evaluator's way with the formula at the i-th cell.
  auto evaluate = [&](std::size_t i, FormulaCell& formula, bool zeroed) {
    const CellRef& cell = cells[i];
    EngineSheet& sheet = state.sheets[cell.sheet];
    const std::uint64_t position = position_of(cell);
    Value result = Value(0.0);
    if (!zeroed) {
      if (!records.empty()) reads.set(records[i]);
      result =
          evaluate_cell_formula(state.moved_trees.of(formula), engine.context_for(cell), &written);
      reads.clear();
    }
    if (zeroed) {
      if (!sheet.spills.empty() && sheet.spills.contains(position))
        zeroed_anchors.insert(pack_cell(cell), {});
    } else if (!zeroed_anchors.empty() && !result.is_array()) {
      // A zeroed anchor evaluated again counts as one only while it spills: one that held the
      // spill of its former formula when it was zeroed is a plain cell of the cycle now.
      zeroed_anchors.erase(pack_cell(cell));
    }
    if (!report.first_volatile && !state.volatile_cells.empty() &&
        state.volatile_cells.contains(pack_cell(cell))) {
      report.first_volatile = i;
    }
    if (!zeroed && !sheet.array_extents.empty()) {
      const auto index = static_cast<std::uint64_t>(&formula - sheet.formulas.data());
      if (const ArrayExtent* extent = sheet.array_extents.find(index))
        result = fit_to_extent(std::move(result), *extent, written);
    }
    bool spills_moved = false;
    if (result.is_array()) {
      const std::uint32_t rows = result.array().rows, cols = result.array().cols;
      std::vector<StoredValue> values = spill_values_of(std::move(result.array()), written);
      result = spill(state, cell, rows, cols, std::move(values), changed, spill_dirty);
      spills_moved = true;
    } else if (!sheet.spills.empty() && sheet.spills.contains(position)) {
      spills_moved = true;
      state.graph.set_spill_area(cell, std::nullopt);
      clear_pieces(state, sheet, cell, sheet.spills.find(position)->entry, false, 0, 0, changed,
                   spill_dirty);
      sheet.spills.erase(position);
      state.placed_spills.erase(pack_cell(cell));
    }
    if (spills_moved) {
      report.spills_moved = true;
      state.column_cache.clear();
    }
    took_value(i, formula, formula.value.update(result));
  };
  // Free stretches go in parts only while no cell is zeroed: a zeroed cell is evaluated apart.
  const bool in_parts = cycle_cells.empty() && zeroed_anchors.empty();
  std::size_t next_stretch = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (in_parts && next_stretch < order.free_stretches.size() &&
        order.free_stretches[next_stretch].begin == i) {
      const RecalcOrder::Stretch& stretch = order.free_stretches[next_stretch++];
      const std::vector<std::vector<PartStep>> steps =
          compute_free_stretch(state, cells, records, stretch);
      // Reported in order, the cells no program computes evaluated in their places: as the
      // stretch would have gone cell by cell.
      for (const std::vector<PartStep>& part : steps) {
        for (const PartStep& step : part) {
          if (step.general) {
            evaluate(step.begin, *step.general, false);
          } else {
            changed_down(step.begin, step.end);
          }
        }
      }
      i = stretch.end - 1;
      continue;
    }
    FormulaCell* formula = formula_at(state, cells, records, i);
    if (!formula) continue;
    // Evaluation and spilling add no formula, so the entry stays where it is meanwhile.
    const CellRef& cell = cells[i];
    const bool zeroed = !cycle_cells.empty() && cycle_cells.contains(pack_cell(cell));
    if (!zeroed && zeroed_anchors.empty() &&
        may_be_copy(state, state.sheets[cell.sheet], cell, *formula)) {
      if (const std::optional<CopyValue> value =
              copies.evaluate(cell, state.sheets[cell.sheet], *formula)) {
        if (store_copy_value(*formula, *value)) changed_down(i, i + 1);
        continue;
      }
    }
    evaluate(i, *formula, zeroed);
  }
  runs.flush();
  return report;
}

}  // namespace

std::vector<SheetRect> spill_parts(const EngineSheet& sheet, const CellRef& anchor) {
  const SheetSpill* spill = sheet.spills.find(position_of(anchor));
  if (!spill || spill->entry.blocked) return {};
  return left_parts(anchor, spill->entry, 1, 1);
}

void drop_spill(Engine::State& state, const CellRef& anchor) {
  state.graph.set_spill_area(anchor, std::nullopt);
  EngineSheet& sheet = state.sheets[anchor.sheet];
  const std::uint64_t position = position_of(anchor);
  const SheetSpill* spill = sheet.spills.find(position);
  if (!spill) return;
  const SpillEntry old = spill->entry;
  sheet.spills.erase(position);
  sheet.index_spill(position, old, false);
}

std::vector<CellRef> release_spill(Engine::State& state, const CellRef& anchor) {
  const std::vector<SheetRect> parts = spill_parts(state.sheets[anchor.sheet], anchor);
  drop_spill(state, anchor);
  std::vector<CellRef> cleared;
  append_pieces(state.sheets[anchor.sheet], parts, cleared);
  state.spill_dirty.insert(state.spill_dirty.end(), cleared.begin(), cleared.end());
  return cleared;
}

namespace {

// Lists the pieces of the spills the recalculation placed, each spill's in row order; no slot
// has come into their areas since.
void list_placed_pieces(Engine::State& state, std::vector<CellRef>& changed) {
  if (state.placed_spills.empty()) return;
  const std::vector<CellRef> anchors = sorted_cells(state.placed_spills);
  state.placed_spills.clear();
  std::size_t pieces = 0;
  for (const CellRef& anchor : anchors) {
    const SpillEntry& entry = state.sheets[anchor.sheet].spills.find(position_of(anchor))->entry;
    pieces += std::size_t{entry.rows} * entry.cols - 1;
  }
  changed.reserve(changed.size() + pieces);
  for (const CellRef& anchor : anchors) {
    const SpillEntry& entry = state.sheets[anchor.sheet].spills.find(position_of(anchor))->entry;
    for (std::uint32_t i = 0; i < entry.rows; ++i) {
      for (std::uint32_t j = i == 0 ? 1 : 0; j < entry.cols; ++j)
        changed.push_back(CellRef{anchor.sheet, anchor.row + i, anchor.col + j});
    }
  }
}

// Columns are kept whole for the outermost recalculation only: outside it nothing forgets them.
class ColumnCacheScope {
 public:
  explicit ColumnCacheScope(Engine::State& state) : state_(state), outer_(state.column_cache_on) {
    state.column_cache_on = true;
  }
  ~ColumnCacheScope() {
    if (outer_) return;
    state_.column_cache_on = false;
    state_.column_cache.clear();
  }
  ColumnCacheScope(const ColumnCacheScope&) = delete;
  ColumnCacheScope& operator=(const ColumnCacheScope&) = delete;

 private:
  Engine::State& state_;
  bool outer_;
};

}  // namespace

namespace {

// Cells zeroed in a cycle keep their 0 for the rest of a recalculation, and afterwards until
// something they read changes. A cycle through a spill area vanishes when its anchor, zeroed,
// releases the spill: a fresh build of the same cells need not meet it, so those cells are
// evaluated again. Anchors are evaluated again in one pass per recalculation, all together as a
// fresh build does; those whose spills close a cycle anew keep their 0 and the next
// recalculation tries them again.
std::vector<CellRef> take_broken_cycle_cells(Engine::State& state, FlatSet& cycle_cells,
                                             const FlatSet& zeroed_anchors, bool& anchors_retried) {
  std::vector<CellRef> zeroed = sorted_cells(cycle_cells);
  const FlatSet still = state.graph.affected_order(zeroed).cycle_cells;
  std::vector<CellRef> broken;
  bool retrying_anchors = false;
  for (const CellRef& cell : zeroed) {
    const std::uint64_t key = pack_cell(cell);
    if (still.contains(key)) continue;
    if (zeroed_anchors.contains(key)) {
      if (anchors_retried) {
        state.broken_cycle_cells.insert(key, {});
        continue;
      }
      retrying_anchors = true;
    }
    cycle_cells.erase(key);
    broken.push_back(cell);
  }
  anchors_retried = anchors_retried || retrying_anchors;
  return broken;
}

}  // namespace

RecalcOutcome recalculate(Engine& engine, Engine::State& state, RecalcOrder order) {
  ColumnCacheScope column_cache(state);
  RecalcOutcome outcome;
  std::vector<CellRef> changed = std::move(state.spill_dirty);
  state.spill_dirty.clear();
  // Left over only when a recalculation failed part way.
  state.placed_spills.clear();
  outcome.cycle = order.first_cycle;
  FlatSet cycle_cells = std::move(order.cycle_cells);
  std::vector<CellRef> spill_dirty;
  int volatile_passes = 0;
  FlatSet zeroed_anchors;
  bool anchors_retried = false;
  std::vector<SheetRect> changed_areas;
  BatchReport report = evaluate_cells(engine, state, order, cycle_cells, changed, changed_areas,
                                      spill_dirty, zeroed_anchors);
  bool spills_moved = report.spills_moved;
  for (int pass = 0; pass < kFurtherPasses; ++pass) {
    RecalcOrder next;
    std::vector<CellRef> broken;
    if (!spill_dirty.empty()) {
      std::vector<CellRef> disturbed = std::move(spill_dirty);
      spill_dirty.clear();
      next = state.graph.affected_order(disturbed);
      if (!outcome.cycle && next.first_cycle) outcome.cycle = next.first_cycle;
    } else if (report.first_volatile && report.any_changed &&
               report.last_changed > *report.first_volatile && volatile_passes < kVolatilePasses) {
      std::vector<CellRef> volatiles = sorted_cells(state.volatile_cells);
      next = state.graph.affected_order(volatiles);
      ++volatile_passes;
    } else if (spills_moved && !cycle_cells.empty() &&
               !(broken =
                     take_broken_cycle_cells(state, cycle_cells, zeroed_anchors, anchors_retried))
                    .empty()) {
      next = state.graph.affected_order(broken);
      spills_moved = false;
    } else {
      break;
    }
    next.cycle_cells.for_each([&](std::uint64_t key, NoValue) { cycle_cells.insert(key, {}); });
    report = evaluate_cells(engine, state, next, cycle_cells, changed, changed_areas, spill_dirty,
                            zeroed_anchors);
    spills_moved = spills_moved || report.spills_moved;
  }
  outcome.passes_exhausted = !spill_dirty.empty();
  list_placed_pieces(state, changed);
  sort_unique(changed);
  outcome.changed = std::move(changed);
  join_column_areas(changed_areas);
  outcome.changed_areas = std::move(changed_areas);
  return outcome;
}

void append_changed(RecalcOutcome& outcome, const RecalcOutcome& more) {
  outcome.changed.insert(outcome.changed.end(), more.changed.begin(), more.changed.end());
  if (more.changed_areas.empty()) return;
  outcome.changed_areas.insert(outcome.changed_areas.end(), more.changed_areas.begin(),
                               more.changed_areas.end());
  join_column_areas(outcome.changed_areas);
}

std::vector<CellRef> changed_cells(const RecalcOutcome& outcome) {
  std::vector<CellRef> cells = outcome.changed;
  if (outcome.changed_areas.empty()) return cells;
  for (const SheetRect& area : outcome.changed_areas) {
    for (std::uint32_t row = area.r0; row <= area.r1; ++row)
      cells.push_back(CellRef{area.sheet, row, area.c0});
  }
  sort_unique(cells);
  return cells;
}

}  // namespace norva::formula
