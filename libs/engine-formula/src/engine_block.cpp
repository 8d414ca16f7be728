// Block writes: a rectangle of one sheet imaged and written column by column in one pass, the
// copies of one formula sharing its tree, with one recalculation at the end.

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "engine_state.hpp"
#include "norva/platform/worker_pool.hpp"

namespace norva::formula {

namespace {

// Column-major order inside a sheet: the column above the row.
std::uint64_t column_major(std::uint32_t row, std::uint32_t col) {
  return std::uint64_t{col} << 20 | row;
}
std::uint32_t major_row(std::uint64_t key) {
  return static_cast<std::uint32_t>(key & 0xFFFFF);
}
std::uint32_t major_col(std::uint64_t key) {
  return static_cast<std::uint32_t>(key >> 20);
}

struct StoredAt {
  std::uint64_t key;  // column-major
  const CellSlot* slot;
};

// The stored cells inside the area, column-major.
std::vector<StoredAt> stored_in_area(const EngineSheet& sheet, const SheetRect& area) {
  std::vector<StoredAt> out;
  sheet.cells.for_each_in(area.c0, area.c1, area.r0, area.r1,
                          [&](std::uint64_t position, const CellSlot& slot) {
    out.push_back({column_major(position_row(position), position_col(position)), &slot});
  });
  return out;
}

// Whether the store keeps the literal as it is, not reduced.
bool stored_as_is(const Value& value) {
  return !value.is_array() && !(value.is_number() && !std::isfinite(value.number()));
}

// The input that stores the literal, reduced as the store keeps it (`normalised` holds the
// reduced value): an empty one empties the cell.
CellInput literal_input(const Value& value, Value& normalised) {
  CellInput input;
  if (!stored_as_is(value)) {
    normalised = value;
    normalise_literal(normalised);
    if (!normalised.is_empty()) input.literal = &normalised;
  } else if (!value.is_empty()) {
    input.literal = &value;
  }
  return input;
}

// Whether the tree's value is always one scalar made from single cells: no call, name, area,
// spill or 3-D span, so that it spills nothing and reads only the cells it names.
bool scalar_of_cells(const Expr& tree) {
  std::vector<const Expr*> pending{&tree};
  while (!pending.empty()) {
    const Expr& node = *pending.back();
    pending.pop_back();
    switch (node.kind()) {
      case ExprKind::Number:
      case ExprKind::Text:
      case ExprKind::Bool:
      case ExprKind::Error:
        break;
      case ExprKind::Reference: {
        const auto& ref = std::get<RangeRef>(node.node);
        if (ref.last_sheet || !std::holds_alternative<CellAddress>(ref.range)) return false;
        break;
      }
      case ExprKind::Unary: {
        const auto& unary = std::get<Expr::Unary>(node.node);
        if (unary.op != UnaryOp::Neg && unary.op != UnaryOp::Plus && unary.op != UnaryOp::Percent)
          return false;
        pending.push_back(&*unary.operand);
        break;
      }
      case ExprKind::Binary: {
        const auto& binary = std::get<Expr::Binary>(node.node);
        if (binary.op > BinaryOp::Ge) return false;
        pending.push_back(&*binary.left);
        pending.push_back(&*binary.right);
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

RecalcOutcome finish_block_write(Engine& engine, Engine::State& state, SheetId sheet,
                                 std::vector<CellRef>& changes, std::size_t first_change,
                                 std::vector<CellRef>& own_changes,
                                 std::span<const SheetRect> own_areas, bool listed_order,
                                 std::span<const std::uint32_t> own_records,
                                 bool own_literal_readers) {
  std::vector<CellRef> unblocked;
  append_blocked_anchors(state.sheets[sheet], sheet, std::span(changes).subspan(first_change),
                         unblocked);
  changes.insert(changes.end(), unblocked.begin(), unblocked.end());
  if (state.change_log) return RecalcOutcome{};
  return recalculate_changed(engine, state, std::move(own_changes), own_areas,
                             listed_order && state.sheets[sheet].spills.empty(), own_records,
                             own_literal_readers);
}

namespace {

// A long column of a block is laid and checked in bands of this many cells, one task each.
constexpr std::size_t kBandCells = std::size_t{1} << 16;

// The graph's slot of a formula some cells down the column is loaded while the one at `at` is
// linked.
void prefetch_ahead(const Engine::State& state, SheetId sheet, const BlockColumn& column,
                    std::size_t at) {
  constexpr std::size_t kAhead = 8;
  const std::vector<BlockCell>& cells = column.cells;
  if (at + kAhead < cells.size() && cells[at + kAhead].formula != BlockCell::kLiteral)
    state.graph.prefetch_formula({sheet, cells[at + kAhead].row, column.col});
}

// A column of plain literals and formula copies landing past every cell its sheet column holds,
// typed ahead in the slots the sheet keeps, with room for the blocks they fill: what the sheet
// then takes is ready, and the typing and the pages it touches are shared out to the pool.
struct LaidColumn {
  std::vector<std::uint32_t> rows;
  std::vector<CellSlot> slots;
  std::vector<CellColumns::BlockRoom> rooms;
  std::size_t runs = 0;  // of adjacent literals
  std::size_t formulas = 0;
  bool fits = false;  // the column is one such: else it is written cell by cell
};

// A band of one column's cells, typed by one task into the column's rows and slots, which are
// sized for them beforehand.
struct LaidBand {
  std::size_t column = 0;
  std::size_t begin = 0, end = 0;  // into the column's cells
  std::size_t runs = 0, formulas = 0;
  bool fits = true;
  std::vector<CellColumns::BlockRoom> rooms;
};

void type_band(const BlockColumn& column, LaidColumn& laid, LaidBand& band, bool with_rooms) {
  const std::vector<BlockCell>& cells = column.cells;
  for (std::size_t i = band.begin; i < band.end; ++i) {
    const BlockCell& cell = cells[i];
    const bool formula = cell.formula != BlockCell::kLiteral;
    const Value& value = cell.value;
    if (!formula && (cell.shared || value.is_empty() || !stored_as_is(value))) {
      band.fits = false;
      return;
    }
    // A run of literals starts where the cell above is no literal of the row above.
    band.runs += !formula && (i == 0 || cells[i - 1].row + 1 != cell.row ||
                              cells[i - 1].formula != BlockCell::kLiteral);
    band.formulas += formula;
    laid.rows[i] = cell.row;
    CellSlot& slot = laid.slots[i];
    if (formula) {
      slot.kind = CellKind::Formula;
      // The block's formula it copies, until it has an entry of its own.
      slot.formula = cell.formula;
    } else {
      slot.value.assign(cell.value);
      slot.kind = CellKind::Literal;
    }
  }
  // A short band takes no room: it mostly fills the sheet column's last block.
  if (with_rooms && band.end - band.begin >= CellColumns::kBlockCells) {
    band.rooms.reserve((band.end - band.begin + CellColumns::kBlockCells - 1) / CellColumns::kBlockCells);
    while (band.rooms.size() < band.rooms.capacity())
      band.rooms.push_back(CellColumns::BlockRoom::made());
  }
}

// The laid columns of the block, in its order. Cut in bands, they are typed on the pool when the
// block is big enough to pay for it, the rooms then made there too (on one thread they only touch
// the pages twice); a column of one band is sized by its own task, a longer one beforehand. Each
// task reads the block and writes its own band only, so the outcome is the same for any number
// of threads.
std::vector<LaidColumn> laid_columns(const EngineSheet& sheet, const CellBlock& block,
                                     std::size_t listed, platform::WorkerPool& pool) {
  constexpr std::size_t kOnPoolFrom = std::size_t{1} << 12;
  std::vector<LaidColumn> laid(block.columns.size());
  std::vector<LaidBand> bands;
  for (std::size_t index = 0; index < laid.size(); ++index) {
    const BlockColumn& column = block.columns[index];
    if (column.cells.empty() || !sheet.spills.empty()) continue;
    const std::optional<std::uint32_t> last = sheet.cells.last_row(column.col);
    if (last && *last >= column.cells.front().row) continue;
    const std::size_t count = column.cells.size();
    for (std::size_t begin = 0; begin < count; begin += kBandCells) {
      LaidBand& band = bands.emplace_back();
      band.column = index;
      band.begin = begin;
      band.end = std::min(count, begin + kBandCells);
    }
    if (count > kBandCells) {
      // Faulted in on the pool first: the one thread sizing them writes pages already there.
      reserve_more(laid[index].rows, count);
      reserve_more(laid[index].slots, count);
      laid[index].rows.resize(count);
      laid[index].slots.resize(count);
    }
  }
  const bool pooled = listed >= kOnPoolFrom && bands.size() > 1;
  const auto type = [&](std::size_t at) {
    LaidBand& band = bands[at];
    LaidColumn& column = laid[band.column];
    if (band.begin == 0 && band.end == block.columns[band.column].cells.size()) {
      column.rows.resize(band.end);
      column.slots.resize(band.end);
    }
    type_band(block.columns[band.column], column, band, pooled);
  };
  if (pooled) {
    pool.run(bands.size(), type);
  } else {
    for (std::size_t at = 0; at < bands.size(); ++at)
      type(at);
  }
  for (std::size_t at = 0; at < bands.size();) {
    LaidColumn& column = laid[bands[at].column];
    column.fits = true;
    for (; at < bands.size() && &laid[bands[at].column] == &column; ++at) {
      LaidBand& band = bands[at];
      column.fits = column.fits && band.fits;
      column.runs += band.runs;
      column.formulas += band.formulas;
      column.rooms.insert(column.rooms.end(), std::make_move_iterator(band.rooms.begin()),
                          std::make_move_iterator(band.rooms.end()));
    }
    if (!column.fits) column = LaidColumn{};
  }
  return laid;
}

// The formulas of laid columns that went down ahead of their registration: their copies are taken
// and linked all at once, before any other cell of the block is written. They are the last cells
// logged in the changes, from `logged` on.
struct PendingFormulas {
  struct Column {
    std::size_t index;  // in the block
    std::size_t first;  // the column's first formula cell
  };
  std::vector<Column> columns;
  std::size_t logged = 0;
  std::vector<std::uint32_t> entries;  // in the sheet's formula list
  std::vector<std::uint32_t> copies;   // the block's formulas they copy

  void clear() {
    columns.clear();
    entries.clear();
    copies.clear();
  }
};

// Entries for the formulas of the slots, in row order, taking free ones first as making them one
// by one would; all or none are made. Each slot's copy and entry are noted as pending, in room
// made beforehand.
void enter_formulas(EngineSheet& sheet, std::uint32_t col, std::span<const std::uint32_t> rows,
                    std::span<CellSlot> slots, std::size_t formulas, PendingFormulas& pending) {
  std::size_t reused = std::min(formulas, sheet.free_formulas.size());
  auto fresh = static_cast<std::uint32_t>(sheet.formulas.size());
  sheet.formulas.resize(sheet.formulas.size() + (formulas - reused));
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].kind != CellKind::Formula) continue;
    std::uint32_t index = fresh;
    if (reused > 0) {
      --reused;
      index = sheet.free_formulas.back();
      sheet.free_formulas.pop_back();
      sheet.formulas[index] = FormulaCell{};
    } else {
      ++fresh;
    }
    sheet.formulas[index].position = pack_position(rows[i], col);
    pending.copies.push_back(slots[i].formula);
    pending.entries.push_back(index);
    slots[i].formula = index;
  }
}

// A laid column goes down as new blocks, as writing its cells one by one would store them. The
// line counts and the formulas' entries go in before the cells and come out again if the cells
// cannot go in. The literals are changed as runs of adjacent rows, `areas` taking one for each:
// none of them is a formula, so their readers are found by area rather than cell by cell. The
// formulas are logged in `changes` in row order, as a cell-by-cell write logs them, and wait in
// `pending` for their copies and links.
void append_cells(EngineSheet& sheet, SheetId sheet_id, std::size_t index,
                  const BlockColumn& column, LaidColumn& laid, std::vector<SheetRect>& areas,
                  std::vector<CellRef>& changes, PendingFormulas& pending) {
  const std::vector<std::uint32_t>& rows = laid.rows;
  std::vector<CellSlot>& slots = laid.slots;
  const std::size_t runs = laid.runs, formulas = laid.formulas;
  const auto count = static_cast<std::uint32_t>(rows.size());
  reserve_more(areas, runs);
  // Freeing the entries again takes no room, nor does noting the formulas as pending.
  reserve_more(sheet.free_formulas, formulas);
  reserve_more(pending.entries, formulas);
  reserve_more(pending.copies, formulas);
  reserve_more(pending.columns, 1);
  const std::size_t pending_before = pending.entries.size();
  bool entered = false, rows_counted = false, col_counted = false;
  try {
    // Counts made ahead take the rows without allocating.
    sheet.rows.make_room(rows.front(), rows.back());
    sheet.rows.add_ascending(0, rows, [](std::size_t) { return true; });
    rows_counted = true;
    sheet.cols.add(column.col, count);
    col_counted = true;
    if (formulas != 0) enter_formulas(sheet, column.col, rows, slots, formulas, pending);
    entered = true;
    sheet.cells.append(column.col, 0, rows, slots, laid.rooms);
  } catch (...) {
    for (std::size_t i = pending_before; entered && i < pending.entries.size(); ++i)
      sheet.free_formula(pending.entries[i]);
    pending.entries.resize(pending_before);
    pending.copies.resize(pending_before);
    if (col_counted) sheet.cols.remove(column.col, count);
    for (std::size_t i = 0; rows_counted && i < rows.size(); ++i)
      sheet.rows.remove(rows[i]);
    throw;
  }
  // The slots tell the literals: the block's cells are many times their size.
  const auto literal = [&](std::size_t i) {
    return formulas == 0 || slots[i].kind != CellKind::Formula;
  };
  for (std::size_t at = 0; at < rows.size();) {
    std::size_t end = at + 1;
    if (!literal(at)) {
      at = end;
      continue;
    }
    while (end < rows.size() && rows[end] == rows[end - 1] + 1 && literal(end))
      ++end;
    areas.push_back({sheet_id, rows[at], column.col, rows[end - 1], column.col});
    at = end;
  }
  if (formulas == 0) return;
  const auto first = static_cast<std::size_t>(
      std::ranges::find_if(slots, [](const CellSlot& slot) { return slot.kind == CellKind::Formula; }) -
      slots.begin());
  if (pending.columns.empty()) pending.logged = changes.size();
  pending.columns.push_back({index, first});
  for (std::size_t at = first; at < slots.size(); ++at) {
    if (slots[at].kind == CellKind::Formula) changes.push_back({sheet_id, rows[at], column.col});
  }
}

// The pending formulas leave the graph, if they are in it, and the cells of their columns from
// the first formula down go again, as a cell write failing there leaves them.
void drop_pending(Engine::State& state, EngineSheet& sheet, const CellBlock& block,
                  std::span<const LaidColumn> laid, std::span<const CellRef> changes,
                  PendingFormulas& pending) {
  const std::span<const CellRef> cells = changes.subspan(pending.logged, pending.entries.size());
  state.graph.unlink_formulas(cells);
  for (const CellRef& cell : cells)
    state.volatile_cells.erase(pack_cell(cell));
  for (const PendingFormulas::Column& column : pending.columns) {
    const std::uint32_t col = block.columns[column.index].col;
    const std::vector<std::uint32_t>& rows = laid[column.index].rows;
    const std::vector<CellSlot>& slots = laid[column.index].slots;
    for (std::size_t i = column.first; i < rows.size(); ++i) {
      if (slots[i].kind == CellKind::Formula) sheet.free_formula(slots[i].formula);
      sheet.rows.remove(rows[i]);
    }
    sheet.cols.remove(col, static_cast<std::uint32_t>(rows.size() - column.first));
    sheet.cells.erase_rows(col, rows[column.first], rows.back());
  }
  pending.clear();
}

// The pending formulas become copies of the block's formulas, taken in parts on the pool when they
// are many (each part its own cells, so any number of threads gives the same), and are linked
// together; `own_records`, when kept, takes their records where they are logged. Should that
// fail, they are dropped.
void register_pending(Engine::State& state, const Engine& engine, platform::WorkerPool& pool,
                      EngineSheet& sheet, const CellBlock& block, std::span<const LaidColumn> laid,
                      std::span<const CellRef> changes, PendingFormulas& pending,
                      std::vector<std::uint32_t>* own_records) {
  const std::size_t count = pending.entries.size();
  if (count == 0) return;
  try {
    const auto stored = std::make_unique_for_overwrite<FormulaCell*[]>(count);
    constexpr std::size_t kPartCopies = std::size_t{1} << 14;
    const auto take = [&](std::size_t part) {
      const std::size_t end = std::min(count, (part + 1) * kPartCopies);
      for (std::size_t i = part * kPartCopies; i < end; ++i) {
        FormulaCell& formula = sheet.formulas[pending.entries[i]];
        formula.take_copy(block.formulas[pending.copies[i]]);
        stored[i] = &formula;
      }
    };
    const std::size_t parts = (count + kPartCopies - 1) / kPartCopies;
    if (parts > 1) {
      pool.run(parts, take);
    } else {
      take(0);
    }
    const std::vector<std::uint32_t> records =
        register_formulas(state, engine, changes.subspan(pending.logged, count),
                          std::span(stored.get(), count));
    if (own_records) {
      own_records->resize(pending.logged, DependencyGraph::kNoRecord);
      own_records->insert(own_records->end(), records.begin(), records.end());
    }
  } catch (...) {
    drop_pending(state, sheet, block, laid, changes, pending);
    throw;
  }
  pending.clear();
}

// Stored cells a block write empties, a run of cells adjacent in their column at a time.
struct EmptiedCell {
  std::uint32_t row;
  std::uint32_t formula;  // its entry, or BlockCell::kLiteral
};
struct EmptiedRun {
  std::uint32_t col;
  std::size_t begin, end;  // into the emptied cells
};

// Empties the runs from the last column's bottom up, as a cell-by-cell emptying goes. The formulas
// let go of the graph first; then, on a sheet without spills, a run's slots, counts and entries go
// at once, which frees at most; on another, cell by cell.
void empty_runs(Engine::State& state, const Engine& engine, SheetId sheet_id,
                std::span<const EmptiedCell> emptied, std::span<const EmptiedRun> runs,
                std::vector<CellRef>& changes) {
  EngineSheet& sheet = state.sheets[sheet_id];
  reserve_more(sheet.free_formulas, static_cast<std::size_t>(std::ranges::count_if(
                                        emptied, [](const EmptiedCell& cell) {
                                          return cell.formula != BlockCell::kLiteral;
                                        })));
  // The emptied formulas leave the graph together, in one pass over its tables rather than a
  // removal from them each; emptying their cells then finds nothing left to unlink.
  {
    std::vector<CellRef> leaving;
    for (const EmptiedRun& run : runs) {
      for (std::size_t i = run.begin; i < run.end; ++i) {
        if (emptied[i].formula != BlockCell::kLiteral)
          leaving.push_back({sheet_id, emptied[i].row, run.col});
      }
    }
    state.graph.unlink_formulas(leaving);
  }
  if (!sheet.spills.empty()) {
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
      for (std::size_t i = run->end; i-- > run->begin;) {
        put_cell(state, engine, {sheet_id, emptied[i].row, run->col}, CellInput{.unlinked = true},
                 changes);
      }
    }
    return;
  }
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    sheet.cells.ready_to_erase(run->col, emptied[run->begin].row, emptied[run->end - 1].row);
    for (std::size_t i = run->end; i-- > run->begin;) {
      const CellRef cell{sheet_id, emptied[i].row, run->col};
      changes.push_back(cell);
      if (emptied[i].formula != BlockCell::kLiteral) state.volatile_cells.erase(pack_cell(cell));
    }
    for (std::size_t i = run->begin; i < run->end; ++i) {
      if (emptied[i].formula != BlockCell::kLiteral) sheet.free_formula(emptied[i].formula);
      sheet.rows.remove(emptied[i].row);
    }
    sheet.cols.remove(run->col, static_cast<std::uint32_t>(run->end - run->begin));
    sheet.cells.erase_rows(run->col, emptied[run->begin].row, emptied[run->end - 1].row);
  }
}

// A stretch of one column's cells, judged by one task.
struct CellBand {
  const BlockColumn* column;
  std::size_t begin, end;  // into its cells
};

// The block's cells cut in bands, a column's in bands of at most `kBandCells`.
std::vector<CellBand> cell_bands(const CellBlock& block) {
  std::vector<CellBand> bands;
  for (const BlockColumn& column : block.columns) {
    for (std::size_t begin = 0; begin < column.cells.size(); begin += kBandCells)
      bands.push_back({&column, begin, std::min(column.cells.size(), begin + kBandCells)});
  }
  return bands;
}

// Whether `judge` passes every band of the block, the bands of a block of `cells` cells judged on
// the pool when it is big enough to pay for it: a big block is read from memory by many threads
// at once. Each band is judged alone, so the answer is the same for any number of threads.
template <typename Judge>
bool every_band(std::span<const CellBand> bands, std::size_t cells, const Judge& judge) {
  constexpr std::size_t kOnPoolFrom = std::size_t{1} << 15;
  std::vector<char> passed(bands.size());
  const auto run = [&](std::size_t at) { passed[at] = judge(at, bands[at]); };
  if (cells >= kOnPoolFrom && bands.size() > 1) {
    platform::shared_worker_pool().run(bands.size(), run);
  } else {
    for (std::size_t at = 0; at < bands.size(); ++at)
      run(at);
  }
  return std::ranges::all_of(passed, [](char band) { return band != 0; });
}

// Whether the block is well formed, counting its cells and their formula copies on the way.
bool block_fits(const CellBlock& block, std::size_t& listed, std::size_t& formulas) {
  const SheetRect& area = block.area;
  if (area.r0 > area.r1 || area.c0 > area.c1 || area.r1 >= kMaxRows || area.c1 >= kMaxCols) {
    return false;
  }
  for (const BlockFormula& formula : block.formulas) {
    if (!formula.tree || position_row(formula.origin) >= kMaxRows ||
        position_col(formula.origin) >= kMaxCols) {
      return false;
    }
  }
  std::int64_t last_col = -1;
  for (const BlockColumn& column : block.columns) {
    if (column.col <= last_col || column.col < area.c0 || column.col > area.c1) return false;
    last_col = column.col;
    listed += column.cells.size();
  }
  // A band's rows ascend from the row above its first, all inside the area.
  const std::vector<CellBand> bands = cell_bands(block);
  std::vector<std::size_t> copies(bands.size(), 0);
  const bool cells_fit = every_band(bands, listed, [&](std::size_t at, const CellBand& band) {
    const std::vector<BlockCell>& cells = band.column->cells;
    std::int64_t last_row = band.begin > 0 ? std::int64_t{cells[band.begin - 1].row} : -1;
    for (std::size_t i = band.begin; i < band.end; ++i) {
      const BlockCell& cell = cells[i];
      if (cell.row <= last_row || cell.row < area.r0 || cell.row > area.r1) return false;
      if (cell.formula != BlockCell::kLiteral) {
        if (cell.formula >= block.formulas.size()) return false;
        ++copies[at];
      }
      last_row = cell.row;
    }
    return true;
  });
  if (!cells_fit) return false;
  for (std::size_t count : copies)
    formulas += count;
  for (const auto& [position, extent] : block.arrays) {
    const std::uint32_t row = position_row(position), col = position_col(position);
    if (!area_contains(area, area.sheet, row, col) || extent.rows == 0 || extent.cols == 0 ||
        std::uint64_t{row} + extent.rows > kMaxRows || std::uint64_t{col} + extent.cols > kMaxCols ||
        std::uint64_t{extent.rows} * extent.cols > kMaxArrayElements) {
      return false;
    }
  }
  return true;
}

// A line's stored cells change by `net` (what it gains less what it loses): the rises go in
// before `move_cells` moves the cells, and come out again if that fails, as both may allocate;
// the falls go after it, which frees at most.
template <typename MoveCells>
void recount_lines(LineCounts& counts, std::span<const std::uint32_t> lines,
                   std::span<const std::int32_t> net, const MoveCells& move_cells) {
  const std::size_t count = lines.size();
  const auto rise = [&](std::size_t i) { return static_cast<std::uint32_t>(std::max(net[i], 0)); };
  std::size_t risen = 0;  // lines whose rise went in
  try {
    for (; risen < count; ++risen) {
      if (rise(risen) > 0) counts.add(lines[risen], rise(risen));
    }
    move_cells();
  } catch (...) {
    for (std::size_t i = 0; i < risen; ++i)
      counts.remove(lines[i], rise(i));
    throw;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (net[i] < 0) counts.remove(lines[i], static_cast<std::uint32_t>(-net[i]));
  }
}

// Whether the permutation closes up the lines it keeps: the lines are adjacent rows and both the
// kept and the emptied ones take their sources in order, so every kept cell moves up or stays,
// none passes another, and what leaves is imaged in row order.
bool closes_up(std::span<const std::uint32_t> lines, std::span<const std::uint32_t> order,
               std::size_t kept) {
  if (std::size_t{lines.back()} - lines.front() != lines.size() - 1) return false;
  for (std::size_t i = 1; i < order.size(); ++i) {
    if (i != kept && order[i - 1] >= order[i]) return false;
  }
  return true;
}

// The close-up as one stable compaction per column: the kept cells move up inside their blocks
// and the leaving ones are imaged, then dropped. Everything it needs is allocated first.
// The changed cells go to `written` as rectangles apart, and to `logged` when a change log is
// open. False, with nothing changed, where a cell of the lines is a formula.
bool close_up_literal_rows(EngineSheet& sheet, SheetId sheet_id, std::uint32_t c0,
                           std::uint32_t c1, std::span<const std::uint32_t> lines,
                           std::span<const std::uint32_t> order, std::size_t kept,
                           std::vector<SheetRect>& written, std::vector<SheetRect>* logged,
                           CellBlock& emptied) {
  const std::size_t count = lines.size();
  const std::uint32_t front = lines.front(), back = lines.back();
  // Where each line's cells go, by line: a kept line's to its place, a leaving line's to the
  // emptied line its image takes.
  std::vector<std::uint32_t> to(count);
  for (std::size_t i = 0; i < count; ++i) {
    to[order[i]] = (front + static_cast<std::uint32_t>(i)) | (i < kept ? 0 : CellColumns::kLeaves);
  }
  // Per column of the band: which lines hold a cell, as bits, read in slices of whole words.
  struct Held {
    std::uint32_t col;
    std::vector<std::uint64_t> bits;
    std::uint32_t leaving = 0;
    bool at(std::size_t line) const { return bits[line >> 6] >> (line & 63) & 1; }
  };
  const std::uint32_t last_col = std::min(c1, sheet.cols.empty() ? 0 : sheet.cols.last());
  std::vector<Held> held;
  for (std::uint32_t col = c0; col <= last_col; ++col) {
    if (sheet.cells.any_in(col, front, back))
      held.push_back({col, std::vector<std::uint64_t>((count + 63) / 64), 0});
  }
  platform::WorkerPool& pool = platform::shared_worker_pool();
  constexpr std::size_t kSliceLines = std::size_t{1} << 16;  // a multiple of the word
  const std::size_t slices = (count + kSliceLines - 1) / kSliceLines;
  struct SliceRead {
    std::uint32_t leaving = 0;
    bool literal_only = true;
  };
  std::vector<SliceRead> reads(held.size() * slices);
  pool.run(reads.size(), [&](std::size_t task) {
    Held& column = held[task / slices];
    SliceRead& read = reads[task];
    const std::size_t begin = task % slices * kSliceLines;
    const std::size_t end = std::min(count, begin + kSliceLines);
    sheet.cells.for_each_in(column.col, column.col, static_cast<std::uint32_t>(front + begin),
                            static_cast<std::uint32_t>(front + end - 1),
                            [&](std::uint64_t position, const CellSlot& slot) {
      read.literal_only = read.literal_only && slot.kind != CellKind::Formula;
      const std::uint32_t line = position_row(position) - front;
      column.bits[line >> 6] |= std::uint64_t{1} << (line & 63);
      read.leaving += (to[line] & CellColumns::kLeaves) != 0;
    });
  });
  for (std::size_t task = 0; task < reads.size(); ++task) {
    if (!reads[task].literal_only) return false;
    held[task / slices].leaving += reads[task].leaving;
  }

  // What leaves is imaged in the emptied lines, a column apart from the others.
  CellBlock image{{sheet_id, front + static_cast<std::uint32_t>(kept), c0, back, c1}, true, {}, {}};
  for (const Held& column : held) {
    if (column.leaving > 0)
      image.columns.emplace_back(BlockColumn{column.col, {}}).cells.reserve(column.leaving);
  }
  pool.run(image.columns.size(), [&](std::size_t index) {
    BlockColumn& imaged = image.columns[index];
    sheet.cells.for_each_in(imaged.col, imaged.col, front, back,
                            [&](std::uint64_t position, const CellSlot& slot) {
      const std::uint32_t target = to[position_row(position) - front];
      if (target & CellColumns::kLeaves)
        imaged.cells.push_back({target & ~CellColumns::kLeaves, BlockCell::kLiteral, slot.value.get()});
    });
  });

  // Per line: the cells it gains less those it loses, in slices of lines.
  std::vector<std::int32_t> net(count);
  pool.run(slices, [&](std::size_t slice) {
    const std::size_t begin = slice * kSliceLines, end = std::min(count, begin + kSliceLines);
    for (std::size_t i = begin; i < end; ++i) {
      for (const Held& column : held) {
        net[i] += (i < kept && column.at(order[i])) - static_cast<std::int32_t>(column.at(i));
      }
    }
  });
  // Per column, the runs of rows that change: a kept line's cell where another line's cells come
  // to it, an emptied line's where it held one. Neighbouring columns with the same runs make one
  // rectangle.
  using Run = std::pair<std::uint32_t, std::uint32_t>;  // first and last row
  std::vector<std::vector<Run>> runs(held.size());
  pool.run(held.size(), [&](std::size_t index) {
    const Held& column = held[index];
    std::vector<Run>& out = runs[index];
    for (std::size_t i = 0; i < count; ++i) {
      const bool changes = i >= kept ? column.at(i) : order[i] != i && (column.at(i) || column.at(order[i]));
      if (!changes) continue;
      const auto row = static_cast<std::uint32_t>(front + i);
      if (!out.empty() && out.back().second + 1 == row) {
        out.back().second = row;
      } else {
        out.emplace_back(row, row);
      }
    }
  });
  const std::size_t first_written = written.size();
  for (std::size_t index = 0; index < held.size();) {
    std::size_t last = index;
    while (last + 1 < held.size() && held[last + 1].col == held[last].col + 1 &&
           runs[last + 1] == runs[index]) {
      ++last;
    }
    for (const auto& [r0, r1] : runs[index])
      written.push_back({sheet_id, r0, held[index].col, r1, held[last].col});
    index = last + 1;
  }
  if (logged) logged->reserve(logged->size() + (written.size() - first_written));
  try {
    recount_lines(sheet.rows, lines, net, [&] { sheet.cells.close_up_rows(c0, c1, front, to); });
  } catch (...) {
    written.resize(first_written);
    throw;
  }
  for (const Held& column : held)
    sheet.cols.remove(column.col, column.leaving);
  if (logged) logged->insert(logged->end(), written.begin() + first_written, written.end());
  emptied = std::move(image);
  return true;
}

}  // namespace

bool literals_as_stored(const CellBlock& block) {
  std::size_t cells = 0;
  for (const BlockColumn& column : block.columns)
    cells += column.cells.size();
  return every_band(cell_bands(block), cells, [](std::size_t, const CellBand& band) {
    return std::all_of(band.column->cells.begin() + static_cast<std::ptrdiff_t>(band.begin),
                       band.column->cells.begin() + static_cast<std::ptrdiff_t>(band.end),
                       [](const BlockCell& cell) { return stored_as_is(cell.value); });
  });
}

CellBlock Engine::block_image(const SheetRect& area) const {
  CellBlock block{area, true, {}, {}};
  const EngineSheet* sheet = state_->slot(area.sheet);
  if (!sheet || sheet->deleted) return block;
  // Copies that share a tree share one entry; a typed text is the cell's own.
  std::unordered_map<const Expr*, std::uint32_t> shared;
  const std::vector<StoredAt> stored = stored_in_area(*sheet, area);
  std::vector<std::size_t> column_starts;  // each column's first index in `stored`
  for (std::size_t at = 0; at < stored.size(); ++at) {
    const std::uint32_t row = major_row(stored[at].key), col = major_col(stored[at].key);
    if (block.columns.empty() || block.columns.back().col != col) {
      block.columns.push_back({col, {}});
      column_starts.push_back(at);
      std::size_t end = at;
      while (end < stored.size() && major_col(stored[end].key) == col)
        ++end;
      block.columns.back().cells.reserve(end - at);
    }
    const CellSlot& slot = *stored[at].slot;
    BlockCell& cell = block.columns.back().cells.emplace_back(BlockCell{row, BlockCell::kLiteral, {}});
    // A literal's value is copied below.
    if (slot.kind != CellKind::Formula) continue;
    const FormulaCell& formula = sheet->formulas[slot.formula];
    const auto next = static_cast<std::uint32_t>(block.formulas.size());
    if (formula.printed_text) {
      auto [found, fresh] = shared.try_emplace(formula.expr.get(), next);
      if (!fresh && block.formulas[found->second].origin == formula.origin) {
        cell.formula = found->second;
        continue;
      }
      found->second = next;
    }
    FormerFormula former = formula.former({area.sheet, row, col});
    block.formulas.push_back({former.origin, std::move(former.tree), std::move(former.typed)});
    cell.formula = next;
  }
  // The literals' values are copied a slice of cells at a time on the pool: reading the texts
  // where each is kept is most of the image of a long column.
  constexpr std::size_t kSliceCells = std::size_t{1} << 15;
  state_->workers().run((stored.size() + kSliceCells - 1) / kSliceCells, [&](std::size_t slice) {
    const std::size_t begin = slice * kSliceCells,
                      end = std::min(stored.size(), begin + kSliceCells);
    std::size_t column = static_cast<std::size_t>(std::ranges::upper_bound(column_starts, begin) -
                                                  column_starts.begin() - 1);
    for (std::size_t at = begin; at < end; ++at) {
      while (column + 1 < column_starts.size() && column_starts[column + 1] <= at)
        ++column;
      const CellSlot& slot = *stored[at].slot;
      if (slot.kind != CellKind::Formula)
        block.columns[column].cells[at - column_starts[column]].value = slot.value.get();
    }
  });
  if (!sheet->array_extents.empty()) {
    for (const StoredAt& at : stored) {
      if (at.slot->kind != CellKind::Formula) continue;
      if (const ArrayExtent* extent = sheet->array_extents.find(at.slot->formula))
        block.arrays.emplace_back(pack_position(major_row(at.key), major_col(at.key)), *extent);
    }
  }
  return block;
}

EngineResult<RecalcOutcome> Engine::write_block(const CellBlock& block) {
  State& state = *state_;
  const SheetRect area = block.area;
  EngineSheet* sheet = state.live_sheet(area.sheet);
  if (!sheet) return std::unexpected(EngineError{.kind = EngineError::Kind::UnknownSheet, .sheet = area.sheet});
  std::size_t listed = 0;
  std::size_t formulas = 0;
  if (!block_fits(block, listed, formulas))
    return std::unexpected(EngineError{.kind = EngineError::Kind::CellOutOfRange});

  reserve_more(sheet->formulas, formulas);
  state.graph.reserve(area.sheet, formulas);
  // The literals a column is appended with go where no cell stood: a formula from before reads
  // one of them as a single cell through a cell entry already there, within this bound.
  const std::optional<SheetRect> read_before = state.graph.read_cells_bound(area.sheet);
  std::vector<CellRef> own_changes;
  std::vector<CellRef>& changes = state.change_log ? *state.change_log : own_changes;
  std::vector<SheetRect> own_areas;
  std::vector<SheetRect>& areas = state.change_log ? state.logged_areas : own_areas;
  const std::size_t first_change = changes.size();
  // The stored cells no column lists are emptied first, walking both in column-major order.
  auto listed_column = block.columns.begin();
  std::size_t listed_row = 0;
  const auto is_listed = [&](std::uint32_t row, std::uint32_t col) {
    while (listed_column != block.columns.end() &&
           (listed_column->col < col ||
            (listed_column->col == col && listed_row >= listed_column->cells.size()))) {
      ++listed_column;
      listed_row = 0;
    }
    if (listed_column == block.columns.end() || listed_column->col != col) return false;
    const std::vector<BlockCell>& cells = listed_column->cells;
    while (listed_row < cells.size() && cells[listed_row].row < row)
      ++listed_row;
    return listed_row < cells.size() && cells[listed_row].row == row;
  };
  std::vector<EmptiedCell> emptied;
  std::vector<EmptiedRun> runs;
  if (block.clears_rest) {
    bool open = false;  // whether the last stored cell walked was emptied
    sheet->cells.for_each_in(area.c0, area.c1, area.r0, area.r1,
                             [&](std::uint64_t position, const CellSlot& slot) {
      const std::uint32_t row = position_row(position), col = position_col(position);
      if (is_listed(row, col)) {
        open = false;
        return;
      }
      if (!open || runs.back().col != col) runs.push_back({col, emptied.size(), emptied.size()});
      open = true;
      emptied.push_back({row, slot.kind == CellKind::Formula ? slot.formula : BlockCell::kLiteral});
      ++runs.back().end;
    });
  }
  reserve_more(changes, listed + emptied.size());
  empty_runs(state, *this, area.sheet, emptied, runs, changes);
  Value normalised;
  const Value no_text{std::string()};
  platform::WorkerPool& pool = state.workers();
  std::vector<LaidColumn> laid = laid_columns(*sheet, block, listed, pool);
  // The graph records of the logged changes, where known.
  std::vector<std::uint32_t> own_records;
  std::vector<std::uint32_t>* records = state.change_log ? nullptr : &own_records;
  // The laid columns' formulas are linked together, before a column written cell by cell may
  // read them.
  PendingFormulas pending;
  pending.entries.reserve(formulas);
  pending.copies.reserve(formulas);
  for (std::size_t index = 0; index < block.columns.size(); ++index) {
    const BlockColumn& column = block.columns[index];
    if (laid[index].fits) {
      try {
        append_cells(*sheet, area.sheet, index, column, laid[index], areas, changes, pending);
      } catch (...) {
        drop_pending(state, *sheet, block, laid, changes, pending);
        throw;
      }
      // Only a column with formulas may have to go again.
      if (laid[index].formulas == 0) laid[index] = LaidColumn{};
      continue;
    }
    register_pending(state, *this, pool, *sheet, block, laid, changes, pending, records);
    const std::vector<BlockCell>& cells = column.cells;
    for (std::size_t at = 0; at < cells.size(); ++at) {
      prefetch_ahead(state, area.sheet, column, at);
      const BlockCell& entry = cells[at];
      CellInput input;
      if (entry.formula != BlockCell::kLiteral) {
        input.copy = &block.formulas[entry.formula];
      } else if (entry.shared) {
        input.literal = &no_text;
        input.shared = entry.shared;
      } else {
        input = literal_input(entry.value, normalised);
      }
      put_cell(state, *this, {area.sheet, entry.row, column.col}, input, changes);
    }
  }
  register_pending(state, *this, pool, *sheet, block, laid, changes, pending, records);
  laid.clear();
  for (const auto& [position, extent] : block.arrays) {
    const CellSlot* slot = sheet->cells.find(position);
    if (slot && slot->kind == CellKind::Formula) sheet->array_extents.insert(slot->formula, extent);
  }
  // Formulas that spill nothing and read no one another's cells give the same values in any
  // order: the block's are calculated as they were written, column by column, which walks their
  // entries as they are stored. Without spills on the sheet, the changes name no other formula
  // than the block's. A write into the open log is not calculated here: nothing to judge.
  const bool listed_order =
      !state.change_log && std::ranges::all_of(block.formulas, [](const BlockFormula& formula) {
        return scalar_of_cells(*formula.tree);
      });
  // Every other reader of the appended literals is a formula the write linked, and so listed.
  const bool own_literal_readers =
      !read_before || std::ranges::none_of(own_areas, [&](const SheetRect& written) {
        return areas_intersect(written, *read_before);
      });
  return finish_block_write(*this, state, area.sheet, changes, first_change, own_changes,
                            own_areas, listed_order, own_records, own_literal_readers);
}

std::optional<RecalcOutcome> Engine::permute_literal_rows(SheetId sheet_id, std::uint32_t c0,
                                                          std::uint32_t c1,
                                                          std::span<const std::uint32_t> lines,
                                                          std::span<const std::uint32_t> order,
                                                          std::vector<SheetRect>& written,
                                                          std::size_t kept, CellBlock* emptied) {
  State& state = *state_;
  EngineSheet* sheet = state.live_sheet(sheet_id);
  if (!sheet || lines.empty() || order.size() != lines.size() || !sheet->spills.empty() ||
      c0 > c1 || c1 > kLastCol || lines.back() > kLastRow) {
    return std::nullopt;
  }
  const std::uint32_t front = lines.front(), back = lines.back();
  // Lines left empty are adjacent rows, so that their image covers them alone.
  kept = std::min(kept, lines.size());
  const bool emptying = kept < lines.size();
  if (emptying && (!emptied || std::size_t{back} - lines[kept] != lines.size() - 1 - kept))
    return std::nullopt;
  if (emptying && closes_up(lines, order, kept)) {
    const std::size_t first_written = written.size();
    if (!close_up_literal_rows(*sheet, sheet_id, c0, c1, lines, order, kept, written,
                               state.change_log ? &state.logged_areas : nullptr, *emptied)) {
      return std::nullopt;
    }
    if (state.change_log) return RecalcOutcome{};
    return recalculate_changed(*this, state, {},
                               std::span<const SheetRect>(written).subspan(first_written));
  }

  // One walk per column: which listed lines hold a cell, and whether any cell is a formula.
  // A cell changes where its line takes another's cells (or is emptied) and either line holds
  // one there. The changed cells of a column are runs of adjacent rows, and neighbouring columns
  // with the same runs make one rectangle: a sort of a filled block reports a few rectangles,
  // not a change per cell.
  using Run = std::pair<std::uint32_t, std::uint32_t>;  // first and last row
  const std::size_t count = lines.size();
  std::vector<std::int32_t> net(count);  // cells a line gains less those it loses
  std::vector<std::uint8_t> held(count);
  std::vector<const CellSlot*> source_of(emptying ? count : 0);  // the held lines' cells
  std::vector<Run> runs, open_runs;  // this column's, and those of the columns before it
  std::optional<std::vector<Run>> full_runs;
  std::uint32_t open_c0 = 0, open_c1 = 0;
  std::vector<SheetRect> changed;
  const auto close_open = [&] {
    for (const auto& [r0, r1] : open_runs)
      changed.push_back({sheet_id, r0, open_c0, r1, open_c1});
    open_runs.clear();
  };
  CellBlock image{{sheet_id, emptying ? lines[kept] : 0, c0, back, c1}, true, {}, {}};
  std::vector<std::pair<std::uint32_t, std::uint32_t>> dropped;  // cells per column
  const std::uint32_t last_col = std::min(c1, sheet->cols.empty() ? 0 : sheet->cols.last());
  for (std::uint32_t col = c0; col <= last_col; ++col) {
    std::fill(held.begin(), held.end(), 0);
    bool literal_only = true;
    std::size_t line = 0, holding = 0;
    sheet->cells.for_each_in(col, col, front, back, [&](std::uint64_t position, const CellSlot& slot) {
      literal_only = literal_only && slot.kind != CellKind::Formula;
      const std::uint32_t row = position_row(position);
      while (lines[line] < row) ++line;
      if (lines[line] == row) {
        held[line] = true;
        ++holding;
        if (emptying) source_of[line] = &slot;
      }
    });
    if (!literal_only) return std::nullopt;
    if (holding == 0) continue;
    // A column holding every line, none emptied, changes where a line takes another's cells,
    // its counts unchanged: the same runs for every such column, found once.
    const bool full = holding == count && !emptying;
    if (full && full_runs) {
      runs = *full_runs;
    } else {
      runs.clear();
      for (std::size_t i = 0; i < count; ++i) {
        const bool arrives = i < kept && held[order[i]], leaves = held[i];
        net[i] += static_cast<std::int32_t>(arrives) - static_cast<std::int32_t>(leaves);
        if ((order[i] == i && i < kept) || !(arrives || leaves)) continue;
        if (!runs.empty() && runs.back().second + 1 == lines[i]) {
          runs.back().second = lines[i];
        } else {
          runs.emplace_back(lines[i], lines[i]);
        }
      }
      if (full) full_runs = runs;
    }
    if (!open_runs.empty() && open_c1 + 1 == col && runs == open_runs) {
      open_c1 = col;
    } else {
      close_open();
      open_runs.swap(runs);
      open_c0 = open_c1 = col;
    }
    // What the permutation brings to the emptied lines is imaged, then dropped.
    BlockColumn imaged{col, {}};
    std::size_t brought = 0;
    for (std::size_t i = kept; i < count; ++i)
      brought += held[order[i]];
    imaged.cells.reserve(brought);
    for (std::size_t i = kept; i < count; ++i) {
      if (held[order[i]])
        imaged.cells.push_back({lines[i], BlockCell::kLiteral, source_of[order[i]]->value.get()});
    }
    if (imaged.cells.empty()) continue;
    dropped.emplace_back(col, static_cast<std::uint32_t>(imaged.cells.size()));
    image.columns.push_back(std::move(imaged));
  }
  close_open();
  if (state.change_log) state.logged_areas.reserve(state.logged_areas.size() + changed.size());
  const std::size_t first_written = written.size();
  written.insert(written.end(), changed.begin(), changed.end());

  try {
    recount_lines(sheet->rows, lines, net,
                  [&] { sheet->cells.permute_rows(c0, c1, lines, order, kept, state.workers()); });
  } catch (...) {
    written.resize(first_written);
    throw;
  }
  for (const auto& [col, cells] : dropped)
    sheet->cols.remove(col, cells);
  if (emptying) *emptied = std::move(image);
  if (state.change_log) {
    state.logged_areas.insert(state.logged_areas.end(), changed.begin(), changed.end());
    return RecalcOutcome{};
  }
  return recalculate_changed(*this, state, {}, changed);
}

}  // namespace norva::formula
