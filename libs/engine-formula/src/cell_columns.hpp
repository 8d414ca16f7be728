#pragma once
// The cells of one sheet, per column in row-ordered blocks: a look-up searches one column's
// blocks, a column or a rectangle is a walk in row order, and a line edit shifts the blocks past
// it and rewrites only the blocks it cuts. A column of a single cell keeps it in its own entry,
// without blocks, so that a row of single cells across the sheet costs about its cells.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "norva/engine_formula/cell_ref.hpp"
#include "norva/engine_formula/graph.hpp"
#include "norva/platform/worker_pool.hpp"
#include "stored_value.hpp"

namespace norva::formula {

enum class CellKind : std::uint8_t { Empty, Literal, Formula };

// Spilled pieces have no slot: they are read through their anchor's spill (`SheetSpill`).
// The fields after the value sit in its tail padding: a slot is 16 bytes.
struct CellSlot {
  [[no_unique_address]] StoredValue value;  // Literal: the constant
  CellKind kind = CellKind::Empty;
  std::uint32_t formula = 0;  // Formula: index into the sheet's formula list
};
static_assert(sizeof(CellSlot) == 16);

// How a line edit moves the lines of its axis. The targets keep the lines' order.
struct LineMove {
  // A line's new place, or none when the edit drops it.
  std::function<std::optional<std::uint32_t>(std::uint32_t line)> target;
  // How far every line of [first, last] moves, when they all move alike and none is dropped.
  std::function<std::optional<std::int64_t>(std::uint32_t first, std::uint32_t last)> uniform;
  // Run once the move holds all it needs and before any cell moves, when given: what else must
  // follow the cells goes there, so that a failure there leaves the store as it was.
  std::function<void()> before_moving = nullptr;
};

// A cell a line edit dropped, by its place before the edit.
struct DroppedCell {
  std::uint64_t position;
  CellSlot slot;
};

class CellColumns {
 public:
  // Cells per block: a block is cut in two when full, so a write inside it moves at most this many.
  static constexpr std::size_t kBlockCells = 512;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() {
    columns_.clear();
    size_ = 0;
  }

  const CellSlot* find(std::uint64_t position) const {
    const std::uint32_t col = position_col(position);
    if (col >= columns_.size()) return nullptr;
    const std::uint32_t row = position_row(position);
    if (const Single* one = std::get_if<Single>(&columns_[col]))
      return one->row == row ? &one->slot : nullptr;
    const Column& column = std::get<Column>(columns_[col]);
    // A column written in row order asks past its end.
    if (column.empty() || row > column.back().last) return nullptr;
    const auto block = first_block_reaching(column, row);
    if (block == column.end() || block->first > row) return nullptr;
    return slot_in(*block, row);
  }
  CellSlot* find(std::uint64_t position) {
    return const_cast<CellSlot*>(std::as_const(*this).find(position));
  }
  bool contains(std::uint64_t position) const { return find(position) != nullptr; }
  // Whether the column holds a cell in the rows [r0, r1].
  bool any_in(std::uint32_t col, std::uint32_t r0, std::uint32_t r1) const {
    if (col >= columns_.size()) return false;
    if (const Single* one = std::get_if<Single>(&columns_[col]))
      return one->row >= r0 && one->row <= r1;
    const Column& column = std::get<Column>(columns_[col]);
    const auto block = first_block_reaching(column, r0);
    if (block == column.end() || block->first > r1) return false;
    if (block->first >= r0) return true;
    // A dense block reaching past r0 holds r0.
    if (block->dense()) return r0 <= r1;
    const auto at = std::lower_bound(block->offsets.begin(), block->offsets.end(), r0 - block->base);
    return at != block->offsets.end() && block->base + *at <= r1;
  }
  // Inserts an empty slot when the position holds none; the bool tells whether it was inserted.
  // A failed allocation leaves the store as it was.
  std::pair<CellSlot*, bool> try_emplace(std::uint64_t position);
  // Taking cells from between a compact block's others lists the block's rows first, the one
  // allocation an erasure makes: made here ahead, before what else goes with the cells changes,
  // the erasure then cannot fail. A failed allocation leaves the store as it was.
  void ready_to_erase(std::uint32_t col, std::uint32_t r0, std::uint32_t r1);
  bool erase(std::uint64_t position);
  // Takes out every cell of the column in the rows [r0, r1]: the blocks wholly inside go whole,
  // the ones the bounds cut lose their cells there.
  void erase_rows(std::uint32_t col, std::uint32_t r0, std::uint32_t r1);

  // The row of the column's last cell; none for an empty column.
  std::optional<std::uint32_t> last_row(std::uint32_t col) const {
    if (col >= columns_.size() || vacant(columns_[col])) return std::nullopt;
    return last_row_of(columns_[col]);
  }
  // Room for the cells of one block, made (and its pages touched) ahead, on another thread. It
  // holds no row list: a block filled with adjacent rows, what a load mostly makes, keeps none.
  struct BlockRoom {
    std::vector<CellSlot> slots;
    static BlockRoom made();
  };
  // Cells below the column's last one, at first_row + rows[i] in ascending order, moved in as
  // they are: they fill the column's last block, then blocks of their own, which take the rooms
  // given while they last. Empty slots are left out. What that needs is allocated before any
  // cell moves.
  void append(std::uint32_t col, std::uint32_t first_row, std::span<const std::uint32_t> rows,
              std::span<CellSlot> slots, std::span<BlockRoom> rooms);

  // Column by column, each in row order.
  template <typename F>
  void for_each(F&& visit) const {
    walk(*this, 0, kLastCol, 0, kLastRow, visit);
  }
  template <typename F>
  void for_each_mut(F&& visit) {
    walk(*this, 0, kLastCol, 0, kLastRow, visit);
  }
  // The cells of the rectangle, column by column, each in row order.
  template <typename F>
  void for_each_in(std::uint32_t c0, std::uint32_t c1, std::uint32_t r0, std::uint32_t r1,
                   F&& visit) const {
    walk(*this, c0, c1, r0, r1, visit);
  }
  // One of `parts` shares of the cells, cut at whole blocks, so that parts can be walked apart.
  template <typename F>
  void for_each_in_part(std::size_t part, std::size_t parts, F&& visit) const {
    const std::size_t total = block_count();
    const std::size_t begin = total * part / parts, end = total * (part + 1) / parts;
    std::size_t at = 0;
    for (std::uint32_t col = 0; col < columns_.size() && at < end; ++col) {
      const std::size_t blocks = blocks_in(columns_[col]);
      if (at + blocks <= begin) {
        at += blocks;
        continue;
      }
      if (const Single* one = std::get_if<Single>(&columns_[col])) {
        if (at >= begin) visit(pack_position(one->row, col), one->slot);
        ++at;
        continue;
      }
      for (const Block& block : std::get<Column>(columns_[col])) {
        if (at >= begin && at < end) visit_block(block, col, 0, kLastRow, visit);
        ++at;
      }
    }
  }
  std::size_t block_count() const {
    std::size_t total = 0;
    for (const Entry& entry : columns_)
      total += blocks_in(entry);
    return total;
  }
  std::size_t memory_bytes() const;

  // Row edits: the rows of the columns [first_col, last_col] move as `move` says. The blocks
  // wholly past the edit only change their first row; the cut ones are rewritten. Whatever the
  // edit needs is allocated before anything moves, so a failed allocation leaves the store as it
  // was. Answers the cells dropped.
  std::vector<DroppedCell> move_rows(std::uint32_t first_col, std::uint32_t last_col,
                                     const LineMove& move);
  // A sort of the rows `lines` (ascending) inside the columns [first_col, last_col]: the row
  // lines[i] takes the cells of the row lines[order[i]], or none from i = `kept` on, the cells it
  // would take being dropped. Only the blocks holding those rows are rewritten, the columns side
  // by side on the pool; what that needs is allocated before any cell moves.
  void permute_rows(std::uint32_t first_col, std::uint32_t last_col,
                    std::span<const std::uint32_t> lines, std::span<const std::uint32_t> order,
                    std::size_t kept, platform::WorkerPool& pool);
  // A stable close-up of the rows [first, first + to.size()) inside the columns [first_col,
  // last_col]: the cell of the row first + i goes to the row to[i], or leaves where that holds
  // kLeaves. The kept rows' targets ascend and none lies below its own row, so cells are moved
  // up inside their blocks, a block whose rows all move alike only changes its first row, and
  // nothing allocates.
  static constexpr std::uint32_t kLeaves = std::uint32_t{1} << 31;
  void close_up_rows(std::uint32_t first_col, std::uint32_t last_col, std::uint32_t first,
                     std::span<const std::uint32_t> to);
  // Column edits over whole columns: each column moves as a whole. With `taken`, the columns the
  // edit drops go there whole, blocks and all, instead of into the answer; it has room for them.
  struct TakenColumn;
  std::vector<DroppedCell> move_cols(const LineMove& move,
                                     std::vector<TakenColumn>* taken = nullptr);
  // Column edits inside the rows [first_row, last_row]: their cells change columns one by one.
  std::vector<DroppedCell> move_cols_in_rows(std::uint32_t first_row, std::uint32_t last_row,
                                             const LineMove& move);

 private:
  struct Block {
    std::uint32_t first = 0;  // rows of the first and the last cell
    std::uint32_t last = 0;
    // The row the offsets count from, at or before `first`: taking the first cell out leaves
    // the other offsets as they are.
    std::uint32_t base = 0;
    // Each cell's row less `base`, ascending; none in a compact block, whose rows are all those
    // from `first` to `last`: a column of adjacent cells then costs its slots alone.
    std::vector<std::uint32_t> offsets;
    std::vector<CellSlot> slots;
    // Every row from `first` to `last` holds a cell: a row's cell is found without a search.
    bool dense() const { return dense_span(slots.size()); }
    // Whether `cells` cells in ascending rows from `first` to `last` fill them all.
    bool dense_span(std::size_t cells) const { return cells == std::size_t{last} - first + 1; }
    bool compact() const { return offsets.empty(); }
    std::uint32_t row(std::size_t i) const {
      return compact() ? static_cast<std::uint32_t>(first + i) : base + offsets[i];
    }
  };
  using Column = std::vector<Block>;
  // A column's one cell, when it holds no other.
  struct Single {
    CellSlot slot;
    std::uint32_t row = 0;
  };
  // A column: blocks (none when it is empty), or a single cell.
  using Entry = std::variant<Column, Single>;

  static bool vacant(const Entry& entry) {
    const Column* column = std::get_if<Column>(&entry);
    return column && column->empty();
  }
  static std::size_t blocks_in(const Entry& entry) {
    const Column* column = std::get_if<Column>(&entry);
    return column ? column->size() : 1;
  }
  static std::size_t cells_in(const Entry& entry) {
    const Column* column = std::get_if<Column>(&entry);
    if (!column) return 1;
    std::size_t cells = 0;
    for (const Block& block : *column)
      cells += block.slots.size();
    return cells;
  }
  // The rows of the first and the last cell of a column holding one.
  static std::uint32_t first_row_of(const Entry& entry) {
    const Single* one = std::get_if<Single>(&entry);
    return one ? one->row : std::get<Column>(entry).front().first;
  }
  static std::uint32_t last_row_of(const Entry& entry) {
    const Single* one = std::get_if<Single>(&entry);
    return one ? one->row : std::get<Column>(entry).back().last;
  }
  // The column's cells in row order, with their rows.
  template <typename EntryRef, typename F>
  static void for_each_of(EntryRef& entry, F&& visit) {
    if (auto* one = std::get_if<Single>(&entry)) {
      visit(one->row, one->slot);
      return;
    }
    for (auto& block : std::get<Column>(entry)) {
      for (std::size_t i = 0; i < block.slots.size(); ++i)
        visit(block.row(i), block.slots[i]);
    }
  }
  // The column's blocks, its single cell first put in a block of its own; a failed allocation
  // leaves the column as it was.
  static Column& blocks_of(Entry& entry);
  // A column left with one cell keeps it in its entry, and its blocks go. Nothing allocates.
  static void pack(Entry& entry) noexcept;
  void drop_vacant_tail() {
    while (!columns_.empty() && vacant(columns_.back()))
      columns_.pop_back();
  }

  // The row's slot in the block that spans it, or null.
  static const CellSlot* slot_in(const Block& block, std::uint32_t row) {
    if (block.dense()) return &block.slots[row - block.first];
    const std::uint32_t offset = row - block.base;
    const auto at = std::lower_bound(block.offsets.begin(), block.offsets.end(), offset);
    return *at == offset ? &block.slots[static_cast<std::size_t>(at - block.offsets.begin())]
                         : nullptr;
  }
  // The first block whose last row is at or past the row.
  static Column::const_iterator first_block_reaching(const Column& column, std::uint32_t row) {
    if (column.empty() || row <= column.front().last) return column.begin();
    // A column written in row order and shifted by line edits holds full blocks of adjacent
    // rows: the block is found by its number, without a search.
    const std::size_t guess = (row - column.front().first) / kBlockCells;
    if (guess < column.size() && column[guess].last >= row && column[guess - 1].last < row)
      return column.begin() + static_cast<std::ptrdiff_t>(guess);
    return std::partition_point(column.begin(), column.end(),
                                [row](const Block& block) { return block.last < row; });
  }
  template <typename BlockRef, typename F>
  static void visit_block(BlockRef& block, std::uint32_t col, std::uint32_t r0, std::uint32_t r1,
                          F& visit) {
    std::size_t i = 0;
    if (block.first < r0) {
      i = block.dense() ? std::min<std::size_t>(r0 - block.first, block.slots.size())
                        : static_cast<std::size_t>(
                              std::lower_bound(block.offsets.begin(), block.offsets.end(),
                                               r0 - block.base) -
                              block.offsets.begin());
    }
    for (; i < block.slots.size(); ++i) {
      const std::uint32_t row = block.row(i);
      if (row > r1) return;
      visit(pack_position(row, col), block.slots[i]);
    }
  }
  template <typename Self, typename F>
  static void walk(Self& self, std::uint32_t c0, std::uint32_t c1, std::uint32_t r0,
                   std::uint32_t r1, F&& visit) {
    if (self.columns_.empty() || c0 >= self.columns_.size()) return;
    const std::uint32_t last = std::min<std::uint32_t>(c1, static_cast<std::uint32_t>(self.columns_.size() - 1));
    for (std::uint32_t col = c0; col <= last; ++col) {
      if (auto* one = std::get_if<Single>(&self.columns_[col])) {
        if (one->row >= r0 && one->row <= r1) visit(pack_position(one->row, col), one->slot);
        continue;
      }
      auto& column = std::get<Column>(self.columns_[col]);
      const std::size_t from =
          static_cast<std::size_t>(first_block_reaching(column, r0) - column.cbegin());
      for (std::size_t index = from; index < column.size() && column[index].first <= r1; ++index)
        visit_block(column[index], col, r0, r1, visit);
    }
  }

  // Puts an empty slot for the row into the block, cutting the block first when it is full.
  CellSlot& insert_into(Column& column, std::size_t index, std::uint32_t row);
  void split(Column& column, std::size_t index);
  // Moves the block's rows by the distance.
  static void shift_block(Block& block, std::int64_t delta);
  // Lists a compact block's rows, before a change that may leave a row between its cells empty;
  // a failed allocation leaves the block as it was.
  static void spread(Block& block);
  // Drops the row list of a block whose rows all hold a cell. Nothing allocates.
  static void make_compact(Block& block);
  // Blocks of the rows and slots given in row order.
  static void build_blocks(Column& out, std::vector<std::pair<std::uint32_t, const CellSlot*>>& cells);

  std::vector<Entry> columns_;
  std::size_t size_ = 0;

 public:
  // A column out of the store as it was stored, to be put back whole.
  struct TakenColumn {
    std::uint32_t col = 0;
    std::size_t cells = 0;
    Entry held;
    // The rows of its first and last cell; there is one.
    std::uint32_t first_row() const { return first_row_of(held); }
    std::uint32_t last_row() const { return last_row_of(held); }
  };
  // Whether the column holds literals alone.
  bool literals_only(std::uint32_t col) const {
    if (col >= columns_.size()) return true;
    bool literals = true;
    for_each_of(columns_[col], [&](std::uint32_t, const CellSlot& slot) {
      literals = literals && slot.kind != CellKind::Formula;
    });
    return literals;
  }
  // Room for the columns that `swap_cols` would put back, so that it allocates nothing.
  void make_room_for(std::span<const TakenColumn> columns) {
    for (const TakenColumn& column : columns)
      if (column.col >= columns_.size()) columns_.resize(std::size_t{column.col} + 1);
  }
  // Each entry's cells and its column's in the store change places: the taken cells go back in,
  // and what the column held then waits in the entry, for the way back, which is the same swap.
  void swap_cols(std::span<TakenColumn> columns) noexcept {
    for (TakenColumn& column : columns) {
      const std::size_t stored = cells_in(columns_[column.col]);
      std::swap(columns_[column.col], column.held);
      size_ = size_ - stored + column.cells;
      column.cells = stored;
    }
    drop_vacant_tail();
  }
  // The cells of a taken column, in row order.
  template <typename F>
  static void for_each_taken(const TakenColumn& column, F&& visit) {
    for_each_of(column.held, visit);
  }

  // Finds the cells of one column at rows that mostly ascend by stepping on from the block of the
  // last row asked, not by searching the column each time. Valid while no cell comes or goes.
  class Cursor {
   public:
    Cursor() = default;
    const CellSlot* find(std::uint32_t row) {
      if (!entry_) return nullptr;
      if (const Single* one = std::get_if<Single>(entry_)) return one->row == row ? &one->slot : nullptr;
      const Column& column = std::get<Column>(*entry_);
      std::size_t at = block_;
      const bool spans = at < column.size() && column[at].last >= row &&
                         (at == 0 || column[at - 1].last < row);
      if (!spans) {
        if (at + 1 < column.size() && column[at].last < row && column[at + 1].last >= row) {
          ++at;
        } else {
          at = static_cast<std::size_t>(first_block_reaching(column, row) - column.begin());
        }
        block_ = at;
      }
      if (at == column.size() || column[at].first > row) return nullptr;
      return slot_in(column[at], row);
    }

   private:
    friend class CellColumns;
    explicit Cursor(const Entry* entry) : entry_(entry) {}
    const Entry* entry_ = nullptr;
    std::size_t block_ = 0;
  };
  Cursor cursor(std::uint32_t col) const {
    return Cursor(col < columns_.size() ? &columns_[col] : nullptr);
  }
};

}  // namespace norva::formula
