#pragma once
// The engine's state, shared by the engine's source files.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "norva/engine_formula/ast.hpp"
#include "norva/engine_formula/engine.hpp"
#include "norva/engine_formula/flat_map.hpp"
#include "norva/engine_formula/functions/registry.hpp"
#include "norva/engine_formula/functions/shared_column.hpp"
#include "norva/engine_formula/graph.hpp"
#include "cell_columns.hpp"
#include "norva/platform/fresh_memory.hpp"
#include "norva/platform/run_map.hpp"
#include "norva/platform/worker_pool.hpp"
#include "stored_value.hpp"

namespace norva::formula {

// A cell's position within its sheet's store, and back.
inline std::uint64_t position_of(const CellRef& cell) {
  return pack_position(cell.row, cell.col);
}
inline CellRef cell_at(SheetId sheet, std::uint64_t position) {
  return CellRef{sheet, position_row(position), position_col(position)};
}

// Makes room for `more` entries as pushing them one by one would: by doubling, so a run of bulk
// writes does not copy the vector once per write. Big fresh room is faulted in on the worker
// pool, so that the entries pushed one by one do not wait on the kernel page by page.
template <typename T>
void reserve_more(std::vector<T>& items, std::size_t more) {
  const std::size_t wanted = items.size() + more;
  if (wanted <= items.capacity()) return;
  items.reserve(std::max(wanted, 2 * items.capacity()));
  platform::fault_in(items.data() + items.size(), more * sizeof(T));
}

// A position in a sheet (34 bits) in five bytes with no alignment, kEmptyKey as all ones: it
// fits in the tail padding of a value.
class PositionBytes {
 public:
  PositionBytes() { *this = FlatSet::kEmptyKey; }
  PositionBytes& operator=(std::uint64_t position) {
    std::memcpy(bytes_, &position, sizeof bytes_);
    return *this;
  }
  // Read as a word and a byte in registers: a five-byte copy into a word goes through the stack
  // and stalls the load on the two stores before it, a cost paid per formula of a line edit.
  operator std::uint64_t() const {
    std::uint32_t low = 0;
    std::memcpy(&low, bytes_, sizeof low);
    const std::uint64_t position = low | std::uint64_t{bytes_[4]} << 32;
    return position == kAllOnes ? FlatSet::kEmptyKey : position;
  }

 private:
  static constexpr std::uint64_t kAllOnes = (std::uint64_t{1} << 40) - 1;
  unsigned char bytes_[5];
};

// Copies of one formula share one tree: the tree is written for the origin cell, and the cell's
// own tree is that tree moved by the distance from the origin (what a fill would write).
struct FormulaCell {
  std::uint64_t position = FlatSet::kEmptyKey;  // kEmptyKey marks a free entry
  std::shared_ptr<const Expr> expr;             // written for the origin
  // The computed value, kept in the formula list rather than the cell table: a recalculation
  // walks formulas in an order close to the list's, and reads and writes them by index. The
  // fields after it sit in its tail padding.
  [[no_unique_address]] StoredValue value;
  PositionBytes origin;           // the cell the tree is written for
  bool has_value : 1 = false;     // a computed value is stored
  bool subtotal : 1 = false;      // calls SUBTOTAL or AGGREGATE
  bool three_d : 1 = false;       // holds a reference through several sheets
  bool printed_text : 1 = false;  // the text is the printed tree, so copies may share the tree

  bool shares_origin() const { return origin == position; }
  // The text kept for a cell view: the typed one, else printed from the own tree.
  const std::string& viewed_text(const Expr& own) const;
  // The text as typed where it is not "=" and the printed tree, else null.
  const std::string* typed_text() const { return printed_text ? nullptr : kept_text(); }
  // The own tree kept for a cell view: the stored one where it reads the same, else a moved copy.
  const Expr& viewed_tree() const;
  // The kept text is the printed one no more; the kept own tree is not the cell's any more.
  // Inline: a line edit forgets them for millions of formulas that keep neither.
  void forget_text() {
    if (!kept_) return;
    kept_->text.reset();
    if (!kept_->viewed) kept_.reset();
  }
  void forget_viewed_tree() {
    if (!kept_) return;
    kept_->viewed.reset();
    if (!kept_->text) kept_.reset();
  }
  // The cell's own tree: the stored one at its origin, else a moved copy made in the scratch.
  const Expr& tree(std::optional<Expr>& scratch) const;
  std::shared_ptr<const Expr> own_tree() const;
  // The text as typed, else printed from the shared tree with its references moved to the cell
  // as they are printed: the many copies of a walk build no tree of their own.
  std::string text() const;
  void append_text(std::string& out) const;
  // The same, printed from the cell's own tree as given.
  void append_text(std::string& out, const Expr& own) const;
  // The formula as it stands, for a journal that may set it back.
  FormerFormula former(const CellRef& cell) const;
  // Takes back a former state of the formula; it is registered again by the caller.
  void take_former(const FormerFormula& former);
  // Becomes a copy of a block's formula; it is registered by the caller.
  void take_copy(const BlockFormula& copy);
  // A new text and tree written for the cell itself.
  void assign(std::string input, std::shared_ptr<const Expr> tree);
  // Takes the tree of an equal copy whose tree is written for another origin.
  void share(const FormulaCell& copy);
  // The cell moves to the target with its tree unchanged.
  void move_to(std::uint64_t target);

 private:
  // The text as typed where it differs from "=" and the printed tree; else the printed text
  // and a copy's own tree, made for a cell view and kept until the formula changes. They sit in
  // one block, so that the many formulas never viewed hold one empty pointer.
  struct Kept {
    std::optional<std::string> text;
    std::shared_ptr<const Expr> viewed;
  };
  Kept& kept() const;
  const std::string* kept_text() const { return kept_ && kept_->text ? &*kept_->text : nullptr; }

  mutable std::unique_ptr<Kept> kept_;
};
static_assert(sizeof(FormulaCell) == 48);

// Copies of shared trees moved to the cell at hand, kept per tree, so that evaluating or linking
// the next copy of the same formula only moves its references and allocates nothing.
class MovedTrees {
 public:
  MovedTrees() = default;
  // The entries point into their own copies.
  MovedTrees(const MovedTrees&) = delete;
  MovedTrees& operator=(const MovedTrees&) = delete;

  // The cell's own tree; valid until the next call.
  const Expr& of(const FormulaCell& formula) { return moved(formula.expr, formula.origin, formula.position); }
  // The tree written for the origin as it reads at the position.
  const Expr& moved(const std::shared_ptr<const Expr>& tree, std::uint64_t origin,
                    std::uint64_t position);

 private:
  struct Entry {
    std::shared_ptr<const Expr> source;
    std::optional<Expr> moved;
    // When every reference of the tree is a single cell: those of the copy with the source's,
    // so that moving the copy rewrites them without walking the tree.
    std::vector<std::pair<const CellAddress*, CellAddress*>> cells;
    bool cells_only = false;
  };
  // Entries are found by their tree in one of many small sets, made on first use: the copies of
  // many filled columns visited along a row each find their tree's entry again.
  static constexpr std::size_t kSetBits = 7;
  struct Set {
    std::array<Entry, 4> entries;
    std::size_t next = 0;
  };
  std::unique_ptr<std::array<Set, std::size_t{1} << kSetBits>> sets_;
};

// Stored cells per line with the last line in use, counted in blocks of lines made when one of
// their lines is first used: a million rows take 4 MiB of counts.
class LineCounts {
 public:
  // All or nothing: a failed allocation leaves the counts as they were.
  void add(std::uint32_t line, std::uint32_t times = 1) {
    const std::uint32_t index = line >> kShift;
    if (index >= blocks_.size()) blocks_.resize(std::size_t{index} + 1);
    if (!blocks_[index]) blocks_[index] = std::make_unique<Block>();
    Block& block = *blocks_[index];
    const std::uint32_t before = block.counts[line & kMask];
    block.counts[line & kMask] += times;
    if (before > 0 || times == 0) return;
    ++block.lines;
    if (lines_++ == 0 || line > last_) last_ = line;
  }
  // Counts for the lines [first, last] made ahead, so that adding them then allocates nothing.
  void make_room(std::uint32_t first, std::uint32_t last) {
    if (last >> kShift >= blocks_.size()) blocks_.resize(std::size_t{last >> kShift} + 1);
    for (std::uint32_t index = first >> kShift; index <= last >> kShift; ++index) {
      if (!blocks_[index]) blocks_[index] = std::make_unique<Block>();
    }
  }
  // The lines base + lines[i] (ascending) for which `counted(i)` holds, each counted once more;
  // their counts were made ahead (`make_room`), so nothing allocates.
  template <typename Counted>
  void add_ascending(std::uint32_t base, std::span<const std::uint32_t> lines, Counted counted) {
    Block* block = nullptr;
    std::uint32_t index = ~std::uint32_t{0};
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!counted(i)) continue;
      const std::uint32_t line = base + lines[i];
      if (line >> kShift != index) {
        index = line >> kShift;
        block = blocks_[index].get();
      }
      if (block->counts[line & kMask]++ > 0) continue;
      ++block->lines;
      if (lines_++ == 0 || line > last_) last_ = line;
    }
  }
  void remove(std::uint32_t line, std::uint32_t times = 1) {
    if (times == 0) return;
    std::unique_ptr<Block>& block = blocks_[line >> kShift];
    if ((block->counts[line & kMask] -= times) > 0) return;
    --lines_;
    if (--block->lines == 0) block.reset();
    if (line == last_) last_ = lines_ == 0 ? 0 : last_before(line);
  }
  bool empty() const { return lines_ == 0; }
  std::uint32_t last() const { return last_; }
  void clear() {
    blocks_.clear();
    lines_ = 0;
    last_ = 0;
  }
  // The counts with each line where `target_of` says, or dropped; the targets keep the lines'
  // order. `uniform(first, last)` answers how far the lines of [first, last] move when they all
  // move alike and stay: a block of such lines is copied whole, not line by line.
  template <typename Target, typename Uniform>
  LineCounts remapped(const Target& target_of, const Uniform& uniform) const {
    LineCounts moved;
    for (std::uint32_t index = 0; index < blocks_.size(); ++index) {
      const Block* block = blocks_[index].get();
      if (!block) continue;
      const std::uint32_t first = index << kShift;
      if (const std::optional<std::int64_t> delta = uniform(first, first | kMask)) {
        const auto to = static_cast<std::uint32_t>(first + *delta);
        const std::uint32_t split = kMask + 1 - (to & kMask);
        moved.put(std::span(block->counts).first(split), to);
        moved.put(std::span(block->counts).subspan(split), to + split);
        continue;
      }
      for (std::uint32_t at = 0; at <= kMask; ++at) {
        const std::uint32_t count = block->counts[at];
        if (count == 0) continue;
        const std::optional<std::uint32_t> target = target_of(first | at);
        if (!target) continue;
        moved.add(*target);
        moved.blocks_[*target >> kShift]->counts[*target & kMask] = count;
      }
    }
    return moved;
  }
  std::size_t memory_bytes() const {
    std::size_t total = blocks_.capacity() * sizeof(blocks_[0]);
    for (const auto& block : blocks_)
      total += block ? sizeof(Block) : 0;
    return total;
  }

 private:
  static constexpr std::uint32_t kShift = 10;
  static constexpr std::uint32_t kMask = (1u << kShift) - 1;
  struct Block {
    std::uint32_t lines = 0;  // lines of the block in use
    std::array<std::uint32_t, kMask + 1> counts{};
  };
  // Counts for the lines from `to` on, all in one block and holding none yet, the lines coming
  // past every line held.
  void put(std::span<const std::uint32_t> counts, std::uint32_t to) {
    const auto used = static_cast<std::uint32_t>(
        std::count_if(counts.begin(), counts.end(), [](std::uint32_t count) { return count > 0; }));
    if (used == 0) return;
    const std::uint32_t index = to >> kShift;
    if (index >= blocks_.size()) blocks_.resize(std::size_t{index} + 1);
    if (!blocks_[index]) blocks_[index] = std::make_unique<Block>();
    Block& block = *blocks_[index];
    std::copy(counts.begin(), counts.end(), block.counts.begin() + (to & kMask));
    block.lines += used;
    lines_ += used;
    const auto last_used = std::find_if(counts.rbegin(), counts.rend(),
                                        [](std::uint32_t count) { return count > 0; });
    last_ = to + static_cast<std::uint32_t>(counts.rend() - last_used) - 1;
  }
  // The last line in use below `line`; there is one.
  std::uint32_t last_before(std::uint32_t line) const {
    for (std::uint32_t index = line >> kShift;; --index) {
      if (const Block* block = blocks_[index].get()) {
        std::uint32_t at = index == line >> kShift ? line & kMask : kMask + 1;
        while (at > 0) {
          if (block->counts[--at] > 0) return index << kShift | at;
        }
      }
    }
  }

  std::vector<std::unique_ptr<Block>> blocks_;
  std::uint32_t lines_ = 0;
  std::uint32_t last_ = 0;
};

// A spill with its array kept once, in row order (the first value is the anchor's own, kept in
// its slot); while it is not blocked every cell of its area but the anchor is a piece.
struct SheetSpill {
  SpillEntry entry;
  std::vector<StoredValue> values;
};

struct EngineSheet {
  std::string name;
  CellColumns cells;                  // packed position -> content and value
  std::vector<FormulaCell> formulas;  // the sheet's formula cells
  std::vector<std::uint32_t> free_formulas;
  FlatMap<SheetSpill> spills;  // anchor position -> spill
  // Anchors whose spills an edit released, at their places since: spilled again by the edit's
  // recalculation, or by the next edit's when a fault stopped that one before it ended.
  std::vector<std::uint64_t> released_spills;
  // Legacy array formulas by their index in `formulas`: the extent moves with the formula and
  // goes when its entry is freed or given a new formula.
  FlatMap<ArrayExtent> array_extents;
  // Anchors of spills that are not blocked, by the tiles their areas touch, so that a piece finds
  // its anchor from its position.
  FlatMap<std::vector<std::uint64_t>> spill_tiles;
  std::size_t spill_pieces = 0;
  LineCounts spill_rows;  // last row and column of each spill that is not blocked, for the extent
  LineCounts spill_cols;
  platform::RunMap<std::uint8_t> row_index;  // visibility states as Engine::set_rows_visibility
  LineCounts rows;  // stored cells per row and per column, for the extent
  LineCounts cols;
  bool deleted = false;

  std::optional<Extent> extent() const {
    if (rows.empty()) return std::nullopt;
    if (spill_rows.empty()) return Extent{rows.last(), cols.last()};
    return Extent{std::max(rows.last(), spill_rows.last()),
                  std::max(cols.last(), spill_cols.last())};
  }
  // The spill whose piece stands at a position holding no slot, with its anchor.
  const SheetSpill* piece_spill(std::uint64_t position, std::uint64_t& anchor) const;
  // Files the spill's area under its tiles (or takes it out) and counts its pieces.
  void index_spill(std::uint64_t anchor, const SpillEntry& entry, bool add);
  // Anchors of spills that are not blocked whose areas meet the rectangle; ascending.
  std::vector<std::uint64_t> spills_meeting(std::uint32_t r0, std::uint32_t c0, std::uint32_t r1,
                                            std::uint32_t c1) const;
  // Calls the visitor with each piece's position and value, in row order.
  template <typename F>
  void for_each_piece(std::uint64_t anchor, const SheetSpill& spill, F&& visit) const {
    for_each_piece_in(anchor, spill, 0, 0, kLastRow, kLastCol, visit);
  }
  // The same for the pieces inside the rectangle: a band of a long spill costs the band.
  template <typename F>
  void for_each_piece_in(std::uint64_t anchor, const SheetSpill& spill, std::uint32_t r0,
                         std::uint32_t c0, std::uint32_t r1, std::uint32_t c1, F&& visit) const {
    const std::uint32_t row = position_row(anchor), col = position_col(anchor);
    if (r1 < row || c1 < col) return;
    const std::uint32_t i0 = r0 > row ? r0 - row : 0, j0 = c0 > col ? c0 - col : 0;
    const std::uint32_t i1 = std::min(spill.entry.rows - 1, r1 - row);
    const std::uint32_t j1 = std::min(spill.entry.cols - 1, c1 - col);
    for (std::uint32_t i = i0; i <= i1; ++i) {
      for (std::uint32_t j = j0; j <= j1; ++j) {
        if (i == 0 && j == 0) continue;
        const std::uint64_t position = pack_position(row + i, col + j);
        if (!cells.contains(position))
          visit(position, spill.values[std::size_t{i} * spill.entry.cols + j]);
      }
    }
  }
  // The values stored or spilled in the column within [first_row, last_row], in row order, with
  // their rows: a walk of the column's blocks, with the spilled pieces, which lie in its gaps,
  // merged in. Formulas not computed yet are left out.
  template <typename F>
  void for_each_column_value(std::uint32_t col, std::uint32_t first_row, std::uint32_t last_row,
                             F&& visit) const {
    std::vector<std::pair<std::uint32_t, const StoredValue*>> pieces;
    for (std::uint64_t anchor : spills_meeting(first_row, col, last_row, col)) {
      for_each_piece_in(anchor, *spills.find(anchor), first_row, col, last_row, col,
                        [&](std::uint64_t position, const StoredValue& value) {
                          pieces.emplace_back(position_row(position), &value);
                        });
    }
    // Spill areas do not overlap, but the anchors come by position, not by row.
    std::sort(pieces.begin(), pieces.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    auto piece = pieces.begin();
    cells.for_each_in(col, col, first_row, last_row, [&](std::uint64_t position, const CellSlot& slot) {
      const std::uint32_t row = position_row(position);
      for (; piece != pieces.end() && piece->first < row; ++piece)
        visit(piece->first, *piece->second);
      if (slot.kind == CellKind::Literal) {
        visit(row, slot.value);
      } else if (slot.kind == CellKind::Formula && formulas[slot.formula].has_value) {
        visit(row, formulas[slot.formula].value);
      }
    });
    for (; piece != pieces.end(); ++piece)
      visit(piece->first, *piece->second);
  }
  // Inserts or finds the slot, keeping the per-row and per-column counts.
  CellSlot& slot_at(std::uint64_t position);
  void erase_slot(std::uint64_t position);
  // A fresh formula entry at the position, reusing a free one.
  std::uint32_t new_formula(std::uint64_t position);
  // Shares the tree of an equal copy above or to the left, when there is one.
  void join_copy(FormulaCell& formula, MovedTrees& moved_trees) const;
  void free_formula(std::uint32_t index);
  template <typename F>
  void for_each_formula(F&& visit) const {
    for (const FormulaCell& formula : formulas) {
      if (formula.position != FlatSet::kEmptyKey) visit(formula);
    }
  }
  template <typename F>
  void for_each_formula_mut(F&& visit) {
    for (FormulaCell& formula : formulas) {
      if (formula.position != FlatSet::kEmptyKey) visit(formula);
    }
  }
  const FormulaCell* formula_at(std::uint64_t position) const {
    const CellSlot* slot = cells.find(position);
    return slot && slot->kind == CellKind::Formula ? &formulas[slot->formula] : nullptr;
  }
};

// A pivot area with its value cells indexed when it is set: items by (lower-case field name,
// item key), cells by (data field, item), so that a lookup walks the cells of its criteria, not
// every entry.
struct IndexedPivotArea {
  PivotArea area;
  std::vector<std::vector<std::string>> lower_data_names;
  std::unordered_map<std::string, std::vector<std::uint32_t>> items_by_key;
  std::vector<std::vector<std::uint32_t>> cells_by_item;  // data field * items + item
  std::vector<std::uint32_t> criteria_counts;  // per cell, packed: a lookup tests many of them
  std::vector<std::vector<std::uint32_t>> plain_cells;  // per data field, cells without criteria
};

struct TakenColumns::Columns {
  std::vector<CellColumns::TakenColumn> columns;  // ascending by column
  bool held = false;
};

struct Engine::State {
  std::vector<EngineSheet> sheets;
  std::vector<SheetId> order;
  // Live sheets by lower-case name, so that a lookup by name does not walk every sheet.
  std::unordered_map<std::string, SheetId> sheet_by_lower_name;
  // Every sheet that has held a formula reaching through several sheets; a superset, so that
  // relinking them need not walk every sheet.
  std::set<SheetId> sheets_with_3d;
  std::vector<CellRef> spill_dirty;
  // Anchors whose spills the running recalculation placed where none of their pieces stood.
  FlatSet placed_spills;
  std::vector<NameEntry> names;
  std::vector<TableArea> tables;
  std::optional<std::vector<CellRef>> change_log;
  // Beside the open log's cells: areas of literals changed in every cell, which a bulk change
  // logs whole rather than cell by cell. None of their cells holds a formula.
  std::vector<SheetRect> logged_areas;
  bool load_log = false;  // the log was opened by open_load_log
  std::optional<std::vector<FormerFormula>> rewrite_journal;
  // The precedent list of the last registration, kept for the next: a structural edit
  // registers a million formulas in a row.
  std::vector<Precedent> precedent_scratch;
  MovedTrees moved_trees;
  DependencyGraph graph;
  const FunctionRegistry& functions = builtin_functions();
  FlatSet volatile_cells;
  ClockFn clock = nullptr;
  std::map<SheetId, std::vector<IndexedPivotArea>> pivot_areas;
  FlatSet pending_cells;
  // Anchors zeroed in a cycle through their own spill, which releasing it ended: nothing they
  // read changes, so the next recalculation evaluates them again itself.
  FlatSet broken_cycle_cells;
  bool subtotal_recalc_pending = false;
  bool manual_calc = false;
  // Whole columns of values read by long range walks, with the forms functions derive from
  // them, kept only while a recalculation runs (it forgets a column whenever it writes to it)
  // and keyed by (sheet, column).
  std::unordered_map<std::uint64_t, SharedColumn> column_cache;
  bool column_cache_on = false;
  // While a recalculation evaluates a formula: the cells it reads that hold formulas (packed),
  // with their formulas, so that it reads their values with no cell lookup.
  struct ReadFormula {
    std::uint64_t key;
    const FormulaCell* formula;
  };
  std::vector<ReadFormula> read_formulas;
  platform::WorkerPool* pool = nullptr;  // null: the shared one
  platform::WorkerPool& workers() const { return pool ? *pool : platform::shared_worker_pool(); }

  // Gives a live sheet its name and files it under that name.
  void name_sheet(SheetId sheet, std::string name);
  void forget_sheet_name(SheetId sheet);
  EngineSheet* live_sheet(SheetId sheet) {
    return sheet < sheets.size() && !sheets[sheet].deleted ? &sheets[sheet] : nullptr;
  }
  const EngineSheet* slot(SheetId sheet) const {
    return sheet < sheets.size() ? &sheets[sheet] : nullptr;
  }
  std::optional<SheetId> find_sheet(std::string_view name) const;
};

// True when the test holds for a node of the tree (array elements, call arguments and operands
// included), visiting parents before children and stopping at the first hit.
template <typename Test>
bool any_node(const Expr& expr, const Test& test) {
  if (test(expr)) return true;
  switch (expr.kind()) {
    case ExprKind::Array:
      for (const auto& row : std::get<Expr::Array>(expr.node).rows) {
        for (const Expr& element : row) {
          if (any_node(element, test)) return true;
        }
      }
      return false;
    case ExprKind::Call:
      for (const Expr& arg : std::get<Expr::Call>(expr.node).args) {
        if (any_node(arg, test)) return true;
      }
      return false;
    case ExprKind::Unary:
      return any_node(*std::get<Expr::Unary>(expr.node).operand, test);
    case ExprKind::Binary: {
      const Expr::Binary& binary = std::get<Expr::Binary>(expr.node);
      return any_node(*binary.left, test) || any_node(*binary.right, test);
    }
    default:
      return false;
  }
}

std::vector<CellRef> sorted_cells(const FlatSet& keys);
// Every formula cell calling SUBTOTAL or AGGREGATE, sheet by sheet.
std::vector<CellRef> subtotal_formula_cells(const Engine::State& state);
// The outcome's changed cells with the ascending, repeat-free cells merged in, kept so.
void merge_changed(RecalcOutcome& outcome, const std::vector<CellRef>& cells);

// What a store puts in one cell: nothing, a literal (its text shared when given), a formula
// written for the cell itself, or a copy of a block's formula.
struct CellInput {
  const Value* literal = nullptr;
  const SharedText* shared = nullptr;
  CellContent::Formula* own = nullptr;
  const BlockFormula* copy = nullptr;
  // The graph let go of the cell's formula already, with others in one pass.
  bool unlinked = false;
  bool empty() const { return !literal && !own && !copy; }
};
// Puts the input in the cell of a live sheet, registering a formula and logging the cell and
// the cells it disturbs in `changes`; the blocked spills it may free are left to the caller.
// False, with nothing logged, when an empty input meets a spilled piece.
bool put_cell(Engine::State& state, const Engine& engine, const CellRef& cell,
              const CellInput& input, std::vector<CellRef>& changes);
// The content as the store keeps it: arrays reduced, non-finite numbers as #NUM!.
void normalise_literal(Value& value);
// After the cells of a bulk write went in, logged in `changes` from `first_change` on: the
// blocked spills they free join the changes, which stay in the open log or are recalculated once
// (`changes` is then `own_changes`, and `own_areas` the literal areas written beside them, which
// free no spill: they are written only on sheets without one). With `listed_order`, the written
// formulas are scalars of single cells and may be calculated as listed (see recalculate_changed).
// `own_records` and `own_literal_readers` pass what the write knows of its cells to the graph's
// ordering (see DependencyGraph::affected_order).
RecalcOutcome finish_block_write(Engine& engine, Engine::State& state, SheetId sheet,
                                 std::vector<CellRef>& changes, std::size_t first_change,
                                 std::vector<CellRef>& own_changes,
                                 std::span<const SheetRect> own_areas = {},
                                 bool listed_order = false,
                                 std::span<const std::uint32_t> own_records = {},
                                 bool own_literal_readers = false);
// The parts of a spill's old area that a spill of `rows` × `cols` from the same anchor leaves
// (1 × 1 when it goes: the anchor is no piece), the left one first.
std::vector<SheetRect> left_parts(const CellRef& anchor, const SpillEntry& old, std::uint32_t rows,
                                  std::uint32_t cols);
// Blocked anchors whose wanted areas meet one of the rectangles, on their sheet; ascending.
void append_blocked_anchors_meeting(const EngineSheet& sheet, std::span<const SheetRect> parts,
                                    std::vector<CellRef>& out);
// The key of a sheet column in the engine's cache of whole columns.
inline std::uint64_t column_key(SheetId sheet, std::uint32_t col) {
  return (std::uint64_t{sheet} << 14) | col;
}
// Blocked anchors of the sheet whose wanted area holds one of the cells, ascending.
void append_blocked_anchors(const EngineSheet& sheet, SheetId id, std::span<const CellRef> cells,
                            std::vector<CellRef>& out);

// Registration: names, tables and 3-D spans expanded, precedents linked, volatile set kept.
void register_formula(Engine::State& state, const Engine& engine, const CellRef& cell);
// The same for the cell's stored formula at hand, sparing the bulk writes a lookup per cell.
void register_formula(Engine::State& state, const Engine& engine, const CellRef& cell,
                      FormulaCell& formula);
// register_formula for many stored formulas at once, their precedents linked in one call to the
// graph (see DependencyGraph::link_formulas); answers their graph records.
std::vector<std::uint32_t> register_formulas(Engine::State& state, const Engine& engine,
                                             std::span<const CellRef> cells,
                                             std::span<FormulaCell* const> formulas);
bool contains_volatile(const Expr& expr, const FunctionRegistry& registry);
bool contains_subtotal(const Expr& expr, const FunctionRegistry& registry);
bool holds_3d_reference(const Expr& expr);
// Every formula cell using one of the names, directly or through other names; ascending.
std::vector<CellRef> cells_using_names(const Engine::State& state,
                                       std::span<const std::string> names);
// Registers the cells again and recalculates them (or logs them); every cell counts as changed.
RecalcOutcome relink_cells(Engine& engine, Engine::State& state, std::vector<CellRef> cells);

// The broken-cycle cells of the sheet follow its moved cells: `target_of` answers a position's
// new place, or none for a dropped cell.
template <typename TargetOf>
void move_broken_cycle_cells(Engine::State& state, SheetId sheet, const TargetOf& target_of) {
  if (state.broken_cycle_cells.empty()) return;
  FlatSet broken;
  state.broken_cycle_cells.for_each([&](std::uint64_t key, NoValue) {
    const CellRef cell = unpack_cell(key);
    if (cell.sheet != sheet) {
      broken.insert(key, {});
    } else if (const std::optional<std::uint64_t> target = target_of(pack_position(cell.row, cell.col))) {
      broken.insert(pack_cell(CellRef{sheet, position_row(*target), position_col(*target)}), {});
    }
  });
  state.broken_cycle_cells = std::move(broken);
}

// `literal_areas`: areas changed in every cell, none of them a formula (see logged_areas). With
// `listed_order`, formulas among the cells that neither read one another nor meet any other may
// be calculated in the order listed; `records` and `own_literal_readers` are what a block write
// knows of its cells (see DependencyGraph::affected_order).
RecalcOutcome recalculate_changed(Engine& engine, Engine::State& state, std::vector<CellRef> cells,
                                  std::span<const SheetRect> literal_areas = {},
                                  bool listed_order = false,
                                  std::span<const std::uint32_t> records = {},
                                  bool own_literal_readers = false);
RecalcOutcome recalculate(Engine& engine, Engine::State& state, RecalcOrder order);
// Takes the change into the open log, or recalculates it.
RecalcOutcome log_or_recalculate(Engine& engine, Engine::State& state, std::vector<CellRef> cells);
// The parts of the anchor's spill area its pieces stand in (the anchor left out); none when it
// is blocked or there is none.
std::vector<SheetRect> spill_parts(const EngineSheet& sheet, const CellRef& anchor);
// Takes the anchor's spill out, allocating nothing: an edit releases spills once it cannot fail.
void drop_spill(Engine::State& state, const CellRef& anchor);
// The cells of the parts that hold no slot, in row order.
void append_pieces(const EngineSheet& sheet, std::span<const SheetRect> parts,
                   std::vector<CellRef>& out);
// Takes the anchor's spill out and answers its pieces, ascending, left changed for the next
// recalculation.
std::vector<CellRef> release_spill(Engine::State& state, const CellRef& anchor);
void relink_sheet_name_references(Engine& engine, Engine::State& state, std::string_view name);
void relink_3d_references(Engine& engine, Engine::State& state);
std::vector<CellRef> relink_3d_formulas(Engine::State& state, const Engine& engine);
// Stores a new tree and text for the formula standing at the cell (before any move of the step);
// an open rewrite journal keeps the former formula when `journal` is set.
void replace_formula_tree(Engine::State& state, const CellRef& cell, FormulaCell& formula,
                          Expr tree, bool journal = true);

}  // namespace norva::formula
