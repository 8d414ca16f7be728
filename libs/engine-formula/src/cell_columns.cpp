/*
 * Keeps a sheet's cells by column: an entry is either one inline cell with its row, or a list of
 * blocks ascending by row, each holding at most kBlockCells slots. A compact block has no offsets,
 * as its rows adjoin from first on; any other lists each cell's row as an offset from base.
 * Lookups find the block by row and then the slot, and writes turn a single cell into blocks when
 * a second one arrives. The bulk edits work in two phases, first reserving all the memory they
 * need and then moving cells without allocating. Edits keep size_ equal to the stored cells, and
 * those that remove cells pack a column back to its smallest form and drop vacant columns at the
 * end.
 */
#include "cell_columns.hpp"

namespace norva::formula {

namespace {

// Room for one more entry, made before any list of the block changes: a failed allocation then
// leaves the block as it was.
template <typename T>
void make_room(std::vector<T>& list) {
  // The list must hold fewer than kBlockCells entries: at a full block the capped reserve adds
  // nothing, and the push that follows would allocate. An empty list gets 4 places, and one of 8
  // that is full grows to 16 if a block holds that many.
  if (list.size() < list.capacity()) return;
  list.reserve(std::min(CellColumns::kBlockCells, std::max<std::size_t>(4, list.size() * 2)));
}

// Room for `needed` entries, growing by doubling up to a full block: a block as short as its
// cells, so that a wide row of single cells costs its cells, not a block per column.
template <typename T>
void reserve_for(std::vector<T>& list, std::size_t needed) {
  // `needed` may not exceed kBlockCells, as the cap would leave too little room. With capacity 8,
  // a need of 9 reserves 16, while a list without memory gets exactly what is needed.
  if (needed <= list.capacity()) return;
  list.reserve(std::min(CellColumns::kBlockCells, std::max(needed, 2 * list.capacity())));
}

}  // namespace

// Answers the slot for the position and whether it was made by this call. The pointer leads into a
// vector or the entry itself, so a later insertion, erasure or move in the same column, or growth
// of the column list, can invalidate it.
std::pair<CellSlot*, bool> CellColumns::try_emplace(std::uint64_t position) {
  const std::uint32_t col = position_col(position), row = position_row(position);
  if (col >= columns_.size()) columns_.resize(std::size_t{col} + 1);
  Entry& entry = columns_[col];
  // The first cell of a column is held in the entry itself and needs no block. Cells at rows 3 and
  // then 8 make it a single first, then a block of two.
  if (vacant(entry)) {
    entry = Single{.slot = {}, .row = row};
    ++size_;
    return {&std::get<Single>(entry).slot, true};
  }
  if (Single* one = std::get_if<Single>(&entry); one && one->row == row) return {&one->slot, false};
  Column& column = blocks_of(entry);
  // Writes in row order append to the column's last block.
  if (!column.empty() && row > column.back().last && column.back().slots.size() < kBlockCells) {
    // All room is made before the first push, so the offsets, the slots and `last` change together
    // or not at all.
    Block& tail = column.back();
    // A compact block stays so while the rows written adjoin.
    const bool listed = !tail.compact() || row != tail.last + 1;
    if (listed) {
      // Spreading must come before the new offset: a compact block at rows 5 to 7 that takes row
      // 10 first gets offsets 0, 1, 2 and then 5. Taking row 8 instead, it would stay without
      // offsets.
      spread(tail);
      make_room(tail.offsets);
    }
    make_room(tail.slots);
    if (listed) tail.offsets.push_back(row - tail.base);
    tail.slots.emplace_back();
    tail.last = row;
    ++size_;
    return {&tail.slots.back(), true};
  }
  // The index is that of the first block whose last row is at or past `row`, or the block count
  // when there is none. If that block also begins at or before `row`, the cell can be nowhere
  // else.
  std::size_t index = static_cast<std::size_t>(first_block_reaching(column, row) - column.cbegin());
  if (index < column.size() && column[index].first <= row) {
    Block& block = column[index];
    // A dense block has a cell at each row from first to last, so the distance from first is the
    // index, whether or not offsets are listed.
    if (block.dense()) return {&block.slots[row - block.first], false};
    const std::uint32_t offset = row - block.base;
    // The search can't run off the end, because the block's last row is at or past `row`. If the
    // offset found differs, the row lies in a gap inside this block, and insert_into below fills
    // it.
    const auto at = std::lower_bound(block.offsets.begin(), block.offsets.end(), offset);
    if (*at == offset)
      return {&block.slots[static_cast<std::size_t>(at - block.offsets.begin())], false};
  } else if (index > 0 && column[index - 1].slots.size() < kBlockCells) {
    --index;  // appended to the block before the gap
  } else if (index == column.size() || column[index].slots.size() >= kBlockCells) {
    Block fresh;
    fresh.first = fresh.last = fresh.base = row;
    // A block made past a full one is most likely filled in turn.
    const std::size_t room = index > 0 ? kBlockCells : 4;
    fresh.slots.reserve(room);
    fresh.slots.emplace_back();
    column.insert(column.begin() + static_cast<std::ptrdiff_t>(index), std::move(fresh));
    ++size_;
    return {&column[index].slots.front(), true};
  }
  return {&insert_into(column, index, row), true};
}

// Puts an empty slot for `row` into the given block, which must not hold that row yet. The block
// may be full, in which case it is split first, and the slot can end up in the block after it.
CellSlot& CellColumns::insert_into(Column& column, std::size_t index, std::uint32_t row) {
  spread(column[index]);
  if (column[index].slots.size() >= kBlockCells) {
    split(column, index);
    // A row between the two halves goes to the lower one, since the test compares it with the
    // first row of the upper.
    if (row >= column[index + 1].first) ++index;
  }
  Block& block = column[index];
  make_room(block.offsets);
  make_room(block.slots);
  // Offsets are unsigned, so a row before the base moves the base down and raises the others by as
  // much. With base 10 and offsets 0 and 3, row 7 gives base 7 and offsets 3 and 6, and the new
  // cell then takes offset 0.
  if (row < block.base) {
    const std::uint32_t shift = block.base - row;
    for (std::uint32_t& offset : block.offsets)
      offset += shift;
    block.base = row;
  }
  const std::uint32_t offset = row - block.base;
  const std::size_t at = static_cast<std::size_t>(
      std::lower_bound(block.offsets.begin(), block.offsets.end(), offset) - block.offsets.begin());
  // Offsets and slots are parallel lists: the same index must be inserted in both, or each later
  // cell of the block would be read at another cell's row.
  block.offsets.insert(block.offsets.begin() + static_cast<std::ptrdiff_t>(at), offset);
  block.first = std::min(block.first, row);
  block.last = std::max(block.last, row);
  block.slots.emplace(block.slots.begin() + static_cast<std::ptrdiff_t>(at));
  ++size_;
  return block.slots[at];
}

// Moves the upper half of a block into a new one right after it. The block must have its offsets
// listed, as insert_into sees to by spreading it first, because the erasure below cuts the offsets
// at the same index as the slots.
void CellColumns::split(Column& column, std::size_t index) {
  // With the list's capacity raised here, the insertion at the end only shifts blocks, and the
  // reference to the lower block holds until then.
  if (column.size() == column.capacity()) column.reserve(column.size() * 2);
  Block upper;
  upper.offsets.reserve(kBlockCells);
  upper.slots.reserve(kBlockCells);
  // Nothing allocates from here on.
  Block& lower = column[index];
  // The lower block keeps the smaller half when the count is odd: of 5 cells, 2 stay and 3 go up.
  // Reading row(i) while slots are moved out is fine, as it depends on the base and offsets alone.
  const std::size_t half = lower.slots.size() / 2;
  upper.first = upper.base = lower.row(half);
  upper.last = lower.last;
  for (std::size_t i = half; i < lower.slots.size(); ++i) {
    upper.offsets.push_back(lower.row(i) - upper.base);
    upper.slots.push_back(std::move(lower.slots[i]));
  }
  lower.offsets.erase(lower.offsets.begin() + static_cast<std::ptrdiff_t>(half), lower.offsets.end());
  lower.slots.erase(lower.slots.begin() + static_cast<std::ptrdiff_t>(half), lower.slots.end());
  lower.last = lower.row(lower.slots.size() - 1);
  column.insert(column.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(upper));
}

// Moves a whole block by `delta` rows without touching its slots, which is why a row edit costs
// little for blocks it doesn't cut. The offsets are relative to the base and stay as they are,
// unless the base has to be raised first.
void CellColumns::shift_block(Block& block, std::int64_t delta) {
  // A base left before the first row by an erasure may not pass the grid's top.
  if (delta < 0 && block.base < -delta) {
    const std::uint32_t shift = block.first - block.base;
    for (std::uint32_t& offset : block.offsets)
      offset -= shift;
    block.base = block.first;
  }
  block.base = static_cast<std::uint32_t>(block.base + delta);
  block.first = static_cast<std::uint32_t>(block.first + delta);
  block.last = static_cast<std::uint32_t>(block.last + delta);
}

// Lists the offsets of a compact block; the cells and their rows stay the same, so a caller that
// fails later has lost nothing. Does nothing for a block already listed or without cells.
void CellColumns::spread(Block& block) {
  if (!block.compact() || block.slots.empty()) return;
  std::vector<std::uint32_t> offsets;
  // Takes the capacity of the slots, not their count, so that the offsets too have room for the
  // next cells.
  offsets.reserve(block.slots.capacity());
  for (std::size_t i = 0; i < block.slots.size(); ++i)
    offsets.push_back(static_cast<std::uint32_t>(block.first - block.base + i));
  block.offsets = std::move(offsets);
}

// Drops the offsets of a block whose rows all adjoin, and leaves any other as it is. This frees
// but never allocates, so the bulk edits can call it after they have begun to move cells.
void CellColumns::make_compact(Block& block) {
  if (block.compact() || !block.dense()) return;
  // Swapping with an empty vector gives the memory back, which clear() would not do.
  std::vector<std::uint32_t>().swap(block.offsets);
  block.base = block.first;
}

// Answers the entry's block list, turning a single cell into one block first. A vacant entry
// already holds an empty list, which is returned as it is, so callers have to expect a column
// without blocks.
CellColumns::Column& CellColumns::blocks_of(Entry& entry) {
  if (Single* one = std::get_if<Single>(&entry)) {
    Column column(1);
    Block& block = column.front();
    // Room as a fresh block has: the column most likely takes a few more.
    block.slots.reserve(4);
    block.first = block.last = block.base = one->row;
    block.slots.push_back(std::move(one->slot));
    // This assignment destroys the single cell that `one` points to, so its row and slot must have
    // been taken before it.
    entry = std::move(column);
  }
  return std::get<Column>(entry);
}

// Brings an entry to its smallest form: one cell in one block becomes a single, and an emptied
// list gives up its memory. References to the column or its blocks are dead afterwards when the
// entry becomes a single.
void CellColumns::pack(Entry& entry) noexcept {
  Column* column = std::get_if<Column>(&entry);
  if (!column) return;
  if (column->empty()) {
    // Frees the block list an edit emptied inside the sheet.
    Column().swap(*column);
    return;
  }
  if (column->size() != 1 || column->front().slots.size() != 1) return;
  // The cell is moved to a local first, since assigning to the entry destroys the block it comes
  // from.
  Single one{.slot = std::move(column->front().slots.front()), .row = column->front().first};
  entry = std::move(one);
}

// Does the one allocation that erasing rows r0 to r1 can need. Taking rows 14 and 15 from a
// compact block at 10 to 19 leaves a gap that needs offsets, while taking 10 to 12 or 17 to 19
// leaves adjacent rows. The cells don't change, so a failure here leaves the column's content
// whole.
void CellColumns::ready_to_erase(std::uint32_t col, std::uint32_t r0, std::uint32_t r1) {
  if (col >= columns_.size() || std::holds_alternative<Single>(columns_[col])) return;
  Column& column = std::get<Column>(columns_[col]);
  const std::size_t index =
      static_cast<std::size_t>(first_block_reaching(column, r0) - column.cbegin());
  // Only a block reaching past both bounds keeps cells on both sides of a gap.
  if (index < column.size() && column[index].first < r0 && column[index].last > r1)
    spread(column[index]);
}

// Removes one cell and answers whether there was one. A block that loses its last cell goes too,
// and a column left with one cell becomes a single again.
bool CellColumns::erase(std::uint64_t position) {
  const std::uint32_t col = position_col(position), row = position_row(position);
  if (col >= columns_.size()) return false;
  Entry& entry = columns_[col];
  if (const Single* one = std::get_if<Single>(&entry)) {
    if (one->row != row) return false;
    entry = Column();
    --size_;
    drop_vacant_tail();
    return true;
  }
  ready_to_erase(col, row, row);
  Column& column = std::get<Column>(entry);
  const std::size_t index =
      static_cast<std::size_t>(first_block_reaching(column, row) - column.cbegin());
  if (index == column.size() || column[index].first > row) return false;
  Block& block = column[index];
  std::ptrdiff_t i = row - block.first;
  // After ready_to_erase a block still compact can lose just its first or its last cell. For the
  // first one, the rows now start one later; for the last one, the update below shortens the
  // block.
  if (block.compact()) {
    if (i == 0) block.first = block.base = row + 1;
  } else {
    // In a listed block the base stays put even when the first cell goes: base 5 with offsets 0
    // and 3 becomes first row 8, base 5 and offset 3. shift_block allows for such a base.
    const std::uint32_t offset = row - block.base;
    const auto at = block.dense() ? block.offsets.begin() + i
                                  : std::lower_bound(block.offsets.begin(), block.offsets.end(), offset);
    if (*at != offset) return false;
    i = at - block.offsets.begin();
    block.offsets.erase(at);
  }
  block.slots.erase(block.slots.begin() + i);
  --size_;
  // An empty block must not remain, because the searches and row(0) count on each block having a
  // first and a last cell.
  if (block.slots.empty()) {
    column.erase(column.begin() + static_cast<std::ptrdiff_t>(index));
  } else {
    block.first = block.row(0);
    block.last = block.row(block.slots.size() - 1);
  }
  pack(entry);
  drop_vacant_tail();
  return true;
}

// Erases the rows r0 to r1, both included. Blocks wholly inside are counted here and removed
// together after the loop, so that the indices stay valid while it runs; a block reaching past
// either bound is trimmed in place and keeps at least one cell.
void CellColumns::erase_rows(std::uint32_t col, std::uint32_t r0, std::uint32_t r1) {
  if (col >= columns_.size() || r0 > r1) return;
  Entry& entry = columns_[col];
  if (const Single* one = std::get_if<Single>(&entry)) {
    if (one->row < r0 || one->row > r1) return;
    entry = Column();
    --size_;
    drop_vacant_tail();
    return;
  }
  Column& column = std::get<Column>(entry);
  ready_to_erase(col, r0, r1);
  const std::size_t from =
      static_cast<std::size_t>(first_block_reaching(column, r0) - column.cbegin());
  // The blocks wholly inside the rows are [whole_begin, whole_end); a cut one keeps its others.
  std::size_t whole_begin = from, whole_end = from;
  for (std::size_t index = from; index < column.size() && column[index].first <= r1; ++index) {
    Block& block = column[index];
    if (block.first >= r0 && block.last <= r1) {
      size_ -= block.slots.size();
      whole_end = index + 1;
      continue;
    }
    if (block.compact()) {
      // Cut at one end: what stays is still adjacent.
      const std::size_t i = block.first >= r0 ? 0 : r0 - block.first;
      // j is one past the last erased cell. For rows 10 to 19, erasing 5 to 12 gives i = 0 and j =
      // 3, leaving 13 to 19; erasing 15 to 30 gives i = 5 and j = 10, leaving 10 to 14.
      const std::size_t j = block.last <= r1 ? block.slots.size() : std::size_t{r1} - block.first + 1;
      block.slots.erase(block.slots.begin() + static_cast<std::ptrdiff_t>(i),
                        block.slots.begin() + static_cast<std::ptrdiff_t>(j));
      size_ -= j - i;
      if (i == 0) block.first = block.base = static_cast<std::uint32_t>(block.first + j);
      block.last = static_cast<std::uint32_t>(block.first + block.slots.size() - 1);
      // A cut block ahead of the whole ones pushes the still empty range past itself. One behind
      // them must not: with blocks cut, whole, cut, the range becomes [1, 1), then [1, 2), and
      // stays so.
      if (whole_begin == whole_end) whole_begin = whole_end = index + 1;
      continue;
    }
    const auto offset_at = [&](std::uint32_t row) { return row < block.base ? 0 : row - block.base; };
    const auto lo = block.first >= r0 ? block.offsets.begin()
                                      : std::lower_bound(block.offsets.begin(), block.offsets.end(),
                                                         offset_at(r0));
    const auto hi = block.last <= r1 ? block.offsets.end()
                                     : std::upper_bound(lo, block.offsets.end(), offset_at(r1));
    // The positions are turned into indices before the offsets are erased, as that invalidates the
    // iterators and the slots need the same range.
    const auto i = lo - block.offsets.begin(), j = hi - block.offsets.begin();
    block.offsets.erase(lo, hi);
    block.slots.erase(block.slots.begin() + i, block.slots.begin() + j);
    size_ -= static_cast<std::size_t>(j - i);
    block.first = block.row(0);
    block.last = block.row(block.slots.size() - 1);
    if (whole_begin == whole_end) whole_begin = whole_end = index + 1;
  }
  column.erase(column.begin() + static_cast<std::ptrdiff_t>(whole_begin),
               column.begin() + static_cast<std::ptrdiff_t>(whole_end));
  pack(entry);
  drop_vacant_tail();
}

// Counts capacity rather than size, so reserved but unused room is included. A single cell lies
// inside its entry and is covered by the first term; memory that a slot refers to elsewhere is not
// counted.
std::size_t CellColumns::memory_bytes() const {
  std::size_t total = columns_.capacity() * sizeof(Entry);
  for (const Entry& entry : columns_) {
    const Column* column = std::get_if<Column>(&entry);
    if (!column) continue;
    total += column->capacity() * sizeof(Block);
    for (const Block& block : *column)
      total += block.offsets.capacity() * sizeof(std::uint32_t) + block.slots.capacity() * sizeof(CellSlot);
  }
  return total;
}

namespace {

// Each move calls this once, also when there is nothing to move, and after its allocations but
// before any cell changes place. If the callback throws, the cells are therefore still where they
// were.
void ready_to_move(const LineMove& move) {
  if (move.before_moving) move.before_moving();
}

// Walks a block a row edit cuts: each cell's index with its target (none when dropped), and
// whether it begins a block of its own. Kept cells stay in one block unless the edit opens a
// gap between them, so a deletion joins what it leaves and an insertion splits where it opens.
template <typename Block, typename OnCell>
void walk_cut(const Block& block, const LineMove& move, OnCell&& on_cell) {
  std::optional<std::uint32_t> previous;
  std::uint32_t previous_row = 0;
  for (std::size_t i = 0; i < block.slots.size(); ++i) {
    const std::uint32_t row = block.row(i);
    const std::optional<std::uint32_t> target = move.target(row);
    if (!target) {
      on_cell(i, target, false);
      continue;
    }
    // Inserting two rows at row 5 sends rows 4 and 5 to 4 and 7: the distance grew from 1 to 3, so
    // a new block begins. Deleting row 5 sends 4 and 6 to 4 and 5, which adjoin and stay together.
    // A gap the block already had, moved as a whole, keeps its distance and begins nothing. The
    // distances are unsigned, so targets must ascend with the rows.
    const bool fresh =
        !previous || (*target - *previous > 1 && *target - *previous != row - previous_row);
    on_cell(i, target, fresh);
    previous = target;
    previous_row = row;
  }
}

}  // namespace

// Moves or drops the cells of the given columns as `move` says and answers the dropped ones with
// their old positions. It runs twice over the columns: the first pass counts and reserves, the
// second moves. Both ask the same questions of `move`, whose answers must not change in between,
// or the places made would not match the cells.
std::vector<DroppedCell> CellColumns::move_rows(std::uint32_t first_col, std::uint32_t last_col,
                                                const LineMove& move) {
  std::vector<DroppedCell> dropped;
  if (columns_.empty() || first_col >= columns_.size()) {
    ready_to_move(move);
    return dropped;
  }
  last_col = std::min<std::uint32_t>(last_col, static_cast<std::uint32_t>(columns_.size() - 1));
  // First every allocation the edit needs: new block lists for the columns it cuts, holding room
  // for the cells of each block it makes and an empty place for each block it only shifts.
  struct Cut {
    std::uint32_t col;
    Column next;
  };
  std::vector<Cut> cuts;
  std::size_t dropped_count = 0;
  std::vector<std::size_t> pieces;
  for (std::uint32_t col = first_col; col <= last_col; ++col) {
    if (const Single* one = std::get_if<Single>(&columns_[col])) {
      dropped_count += !move.target(one->row);
      continue;
    }
    const Column& column = std::get<Column>(columns_[col]);
    const auto is_cut = [&](const Block& block) { return !move.uniform(block.first, block.last); };
    if (std::none_of(column.begin(), column.end(), is_cut)) continue;
    Column next;
    for (const Block& block : column) {
      if (!is_cut(block)) {
        // This placeholder keeps the order: the second pass walks the blocks again and fills
        // `next` from front to back, so each uncut block needs a place between the pieces of cut
        // ones.
        next.emplace_back();
        continue;
      }
      pieces.clear();
      walk_cut(block, move, [&](std::size_t, const std::optional<std::uint32_t>& target, bool fresh) {
        if (!target) {
          ++dropped_count;
          return;
        }
        // The first kept cell of a block is always fresh, so `pieces` has an entry before back()
        // is used. A block whose cells are all dropped makes no piece.
        if (fresh) pieces.push_back(0);
        ++pieces.back();
      });
      for (std::size_t count : pieces) {
        Block& piece = next.emplace_back();
        piece.offsets.reserve(count);
        piece.slots.reserve(count);
      }
    }
    cuts.push_back({col, std::move(next)});
  }
  dropped.reserve(dropped_count);
  ready_to_move(move);

  // Nothing allocates from here on.
  std::size_t cut_index = 0;
  for (std::uint32_t col = first_col; col <= last_col; ++col) {
    if (Single* one = std::get_if<Single>(&columns_[col])) {
      if (const std::optional<std::uint32_t> target = move.target(one->row)) {
        one->row = *target;
      } else {
        // The row and the slot are taken before the entry is emptied, which destroys the single
        // cell.
        dropped.push_back({pack_position(one->row, col), std::move(one->slot)});
        columns_[col] = Column();
      }
      continue;
    }
    Column& column = std::get<Column>(columns_[col]);
    // The cuts were recorded in ascending column order, so comparing with the next one is enough
    // to tell whether this column is cut. In a column without a cut, uniform() has a value for
    // each block, as the first pass tested.
    if (cut_index == cuts.size() || cuts[cut_index].col != col) {
      for (Block& block : column)
        shift_block(block, *move.uniform(block.first, block.last));
      continue;
    }
    Column& next = cuts[cut_index++].next;
    std::size_t at = 0;
    for (Block& block : column) {
      if (const std::optional<std::int64_t> delta = move.uniform(block.first, block.last)) {
        Block& placed = next[at++];
        placed = std::move(block);
        shift_block(placed, *delta);
        continue;
      }
      Block* piece = nullptr;
      walk_cut(block, move, [&](std::size_t i, const std::optional<std::uint32_t>& target, bool fresh) {
        if (!target) {
          dropped.push_back({pack_position(block.row(i), col), std::move(block.slots[i])});
          return;
        }
        if (fresh) {
          piece = &next[at++];
          piece->first = piece->base = *target;
        }
        // Pieces are filled with offsets listed, for which the first pass reserved room; those
        // whose rows turn out to adjoin lose them again after the swap.
        piece->offsets.push_back(*target - piece->base);
        piece->slots.push_back(std::move(block.slots[i]));
        piece->last = *target;
      });
    }
    column.swap(next);
    for (Block& block : column)
      make_compact(block);
    pack(columns_[col]);
  }
  size_ -= dropped.size();
  drop_vacant_tail();
  return dropped;
}

// Moves whole entries to their new columns, without touching the cells in them. Dropped columns go
// to `taken` as they are when it is given, and the answer is then empty; otherwise their cells are
// listed one by one. Two kept columns must not share a target, as the later would overwrite the
// earlier.
std::vector<DroppedCell> CellColumns::move_cols(const LineMove& move,
                                                std::vector<TakenColumn>* taken) {
  std::size_t width = 0, dropped_count = 0, dropped_cols = 0;
  for (std::uint32_t col = 0; col < columns_.size(); ++col) {
    if (vacant(columns_[col])) continue;
    if (const std::optional<std::uint32_t> target = move.target(col)) {
      // Vacant columns don't count, so the new list ends at the last occupied one: occupied
      // columns 0 and 2 sent to 0 and 3 give a width of 4. That is why no vacant tail has to be
      // dropped at the end.
      width = std::max<std::size_t>(width, std::size_t{*target} + 1);
    } else {
      ++dropped_cols;
      dropped_count += cells_in(columns_[col]);
    }
  }
  std::vector<Entry> next(width);
  std::vector<DroppedCell> dropped;
  if (taken) {
    taken->reserve(taken->size() + dropped_cols);
  } else {
    dropped.reserve(dropped_count);
  }
  ready_to_move(move);
  // Nothing allocates from here on.
  for (std::uint32_t col = 0; col < columns_.size(); ++col) {
    if (vacant(columns_[col])) continue;
    if (const std::optional<std::uint32_t> target = move.target(col)) {
      next[*target] = std::move(columns_[col]);
      continue;
    }
    if (taken) {
      // The braces evaluate from left to right, so the cells are counted before the entry is moved
      // away.
      taken->push_back({col, cells_in(columns_[col]), std::move(columns_[col])});
      continue;
    }
    for_each_of(columns_[col], [&](std::uint32_t row, CellSlot& slot) {
      dropped.push_back({pack_position(row, col), std::move(slot)});
    });
  }
  columns_.swap(next);
  // The count from the first pass is used, as `dropped` stays empty when the columns go to
  // `taken`.
  size_ -= dropped_count;
  return dropped;
}

// Fills `out` with copies of the given cells, which must be sorted by row without duplicates. Each
// block but the last is full, and no cells means no blocks, so the column stays vacant.
void CellColumns::build_blocks(Column& out,
                               std::vector<std::pair<std::uint32_t, const CellSlot*>>& cells) {
  for (std::size_t begin = 0; begin < cells.size(); begin += kBlockCells) {
    const std::size_t end = std::min(cells.size(), begin + kBlockCells);
    Block& block = out.emplace_back();
    block.first = block.base = cells[begin].first;
    block.last = cells[end - 1].first;
    // This test reads the block's first and last row, so both must be set before it. Blocks with
    // adjoining rows never get offsets.
    const bool listed = !block.dense_span(end - begin);
    if (listed) block.offsets.reserve(end - begin);
    block.slots.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
      if (listed) block.offsets.push_back(cells[i].first - block.base);
      block.slots.push_back(*cells[i].second);
    }
  }
}

// Moves the cells of a band of rows to other columns, leaving the rest of each column in place.
// Every column that loses or gains cells is rebuilt beside the old one and swapped in at the end.
// No two columns may have the same target, since one source at most is read for each.
std::vector<DroppedCell> CellColumns::move_cols_in_rows(std::uint32_t first_row,
                                                        std::uint32_t last_row,
                                                        const LineMove& move) {
  // The columns whose cells in the band leave them, with where they go (none: dropped).
  std::vector<std::pair<std::uint32_t, std::optional<std::uint32_t>>> sources;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> arrivals;  // (target, source)
  std::size_t width = columns_.size();
  for (std::uint32_t col = 0; col < columns_.size(); ++col) {
    const std::optional<std::uint32_t> target = move.target(col);
    if (target == col) continue;
    bool any = false;
    walk(*this, col, col, first_row, last_row, [&](std::uint64_t, const CellSlot&) { any = true; });
    if (!any) continue;
    // Columns are visited in ascending order, so `sources` is sorted by column, as the binary
    // search below requires.
    sources.emplace_back(col, target);
    if (target) {
      arrivals.emplace_back(*target, col);
      width = std::max<std::size_t>(width, std::size_t{*target} + 1);
    }
  }
  std::vector<DroppedCell> dropped;
  if (sources.empty()) {
    ready_to_move(move);
    return dropped;
  }
  std::sort(arrivals.begin(), arrivals.end());
  std::vector<std::uint32_t> touched;
  for (const auto& source : sources)
    touched.push_back(source.first);
  for (const auto& arrival : arrivals)
    touched.push_back(arrival.first);
  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());

  // Each touched column is built anew from copies before any column changes.
  columns_.reserve(width);
  std::vector<Entry> built(touched.size());
  std::vector<std::pair<std::uint32_t, const CellSlot*>> cells;
  for (std::size_t t = 0; t < touched.size(); ++t) {
    const std::uint32_t col = touched[t];
    const bool leaves = std::ranges::binary_search(
        sources, col, {}, [](const auto& source) { return source.first; });
    cells.clear();
    walk(*this, col, col, 0, kLastRow, [&](std::uint64_t position, const CellSlot& slot) {
      const std::uint32_t row = position_row(position);
      if (leaves && row >= first_row && row <= last_row) {
        // A leaving cell with a target is merely skipped here; it is picked up when the target
        // column, also among those touched, is built.
        if (!move.target(col)) dropped.push_back({position, slot});
        return;
      }
      cells.emplace_back(row, &slot);
    });
    const auto arrival = std::lower_bound(arrivals.begin(), arrivals.end(),
                                          std::pair<std::uint32_t, std::uint32_t>{col, 0});
    if (arrival != arrivals.end() && arrival->first == col) {
      walk(*this, arrival->second, arrival->second, first_row, last_row,
           [&](std::uint64_t position, const CellSlot& slot) {
             cells.emplace_back(position_row(position), &slot);
           });
      // The arriving cells were appended after the column's own, which can lie above and below the
      // band: rows 1, 9 and then 4, 5 have to become 1, 4, 5, 9 for build_blocks.
      std::sort(cells.begin(), cells.end(),
                [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    build_blocks(std::get<Column>(built[t]), cells);
    pack(built[t]);
  }
  ready_to_move(move);
  // Nothing allocates from here on.
  if (width > columns_.size()) columns_.resize(width);
  for (std::size_t t = 0; t < touched.size(); ++t)
    std::swap(columns_[touched[t]], built[t]);
  size_ -= dropped.size();
  drop_vacant_tail();
  return dropped;
}

void CellColumns::permute_rows(std::uint32_t first_col, std::uint32_t last_col,
                               std::span<const std::uint32_t> lines,
                               std::span<const std::uint32_t> order, std::size_t kept,
                               platform::WorkerPool& pool) {
  if (lines.empty() || columns_.empty() || first_col >= columns_.size()) return;
  last_col = std::min<std::uint32_t>(last_col, static_cast<std::uint32_t>(columns_.size() - 1));
  const std::uint32_t front = lines.front(), back = lines.back();
  constexpr std::uint32_t kNotListed = ~std::uint32_t{0};
  std::vector<std::uint32_t> index_of(std::size_t{back} - front + 1, kNotListed);
  for (std::size_t i = 0; i < lines.size(); ++i)
    index_of[lines[i] - front] = static_cast<std::uint32_t>(i);
  const auto listed = [&](std::uint32_t row) {
    return row >= front && row <= back ? index_of[row - front] : kNotListed;
  };

  // First every allocation: per column, the blocks holding listed rows are found and new blocks
  // made with room for all their cells; one table, filled column by column, notes where each
  // line's cell is.
  struct Plan {
    std::uint32_t col;
    std::size_t begin, end;  // the blocks rewritten
    Column next;
  };
  std::vector<Plan> plans;
  bool singles = false;  // single cells in listed rows
  for (std::uint32_t col = first_col; col <= last_col; ++col) {
    if (const Single* one = std::get_if<Single>(&columns_[col])) {
      singles = singles || listed(one->row) != kNotListed;
      continue;
    }
    Column& column = std::get<Column>(columns_[col]);
    const std::size_t begin =
        static_cast<std::size_t>(first_block_reaching(column, front) - column.cbegin());
    std::size_t end = begin, cells = 0;
    while (end < column.size() && column[end].first <= back)
      cells += column[end++].slots.size();
    if (begin == end) continue;
    Plan& plan = plans.emplace_back(Plan{col, begin, end, {}});
    plan.next.reserve(column.size() - (end - begin) + (cells + kBlockCells - 1) / kBlockCells);
    // The new list mirrors the old: empty places for the blocks before the stretch, blocks with
    // room for all its cells, then empty places for those after. The untouched blocks are moved in
    // later.
    plan.next.resize(begin);
    for (std::size_t made = 0; made < cells; made += kBlockCells) {
      Block& block = plan.next.emplace_back();
      block.offsets.reserve(std::min(kBlockCells, cells - made));
      block.slots.reserve(std::min(kBlockCells, cells - made));
    }
    plan.next.resize(plan.next.size() + column.size() - end);
  }
  // The rewritten columns are laid down side by side on the pool, in stripes of them, each with
  // its own table of where each line's cell is: a few stripes, as each table takes a pointer
  // per line.
  constexpr std::size_t kPermuteStripes = 8;
  const std::size_t stripes = std::min({plans.size(), pool.thread_count(), kPermuteStripes});
  std::vector<std::vector<CellSlot*>> tables(stripes, std::vector<CellSlot*>(lines.size()));
  // For a single cell, the line that takes the cell of each listed line (none past `kept`).
  std::vector<std::uint32_t> taker(singles ? lines.size() : 0, kNotListed);
  for (std::size_t i = 0; i < std::min(kept, taker.size()); ++i)
    taker[order[i]] = static_cast<std::uint32_t>(i);

  // The cells of each rewritten stretch are laid down in row order: those of rows not listed
  // stay, each listed row takes its source's. Answers the cells it dropped.
  const auto rewrite = [&](Plan& plan, std::vector<CellSlot*>& by_line) {
    std::size_t lost = 0;
    Column& column = std::get<Column>(columns_[plan.col]);
    // The table is reused for the next column of the stripe, whose missing cells must not show up
    // as pointers into blocks already freed.
    std::fill(by_line.begin(), by_line.end(), nullptr);
    for (std::size_t b = plan.begin; b < plan.end; ++b) {
      Block& block = column[b];
      for (std::size_t i = 0; i < block.slots.size(); ++i) {
        if (const std::uint32_t line = listed(block.row(i)); line != kNotListed)
          by_line[line] = &block.slots[i];
      }
    }
    std::size_t at = plan.begin;
    // Appends to the new blocks and moves on when one is full. Calls must come in ascending row
    // order, as the first row put in a block becomes its base.
    const auto put = [&](std::uint32_t row, CellSlot& slot) {
      if (plan.next[at].slots.size() == kBlockCells) ++at;
      Block& block = plan.next[at];
      if (block.slots.empty()) block.first = block.base = row;
      block.offsets.push_back(row - block.base);
      block.slots.push_back(std::move(slot));
      block.last = row;
    };
    // The sources lie anywhere in the column: each is fetched a few lines ahead of its use, and
    // its place in the table ahead of that.
    constexpr std::size_t kAhead = 32;
    std::size_t line = 0;
    const auto put_lines_before = [&](std::uint64_t row) {
      for (; line < lines.size() && lines[line] < row; ++line) {
        if (line + 2 * kAhead < lines.size()) __builtin_prefetch(&by_line[order[line + 2 * kAhead]]);
        if (line + kAhead < lines.size()) __builtin_prefetch(by_line[order[line + kAhead]]);
        // A null source means the line's cell was absent, so its target row stays empty and
        // nothing counts as lost.
        if (CellSlot* source = by_line[order[line]]) {
          if (line < kept) {
            put(lines[line], *source);
          } else {
            ++lost;
          }
        }
      }
    };
    // Merges two ascending sequences: before each cell that stays, all listed rows above it are
    // laid down. Cells in listed rows are passed over, as put_lines_before reaches them through
    // the table.
    for (std::size_t b = plan.begin; b < plan.end; ++b) {
      Block& block = column[b];
      for (std::size_t i = 0; i < block.slots.size(); ++i) {
        const std::uint32_t row = block.row(i);
        if (listed(row) != kNotListed) continue;
        put_lines_before(row);
        put(row, block.slots[i]);
      }
    }
    // Lays down the lines after the last staying cell. The bound is 64 bits wide, so going one
    // past the last row can't wrap.
    put_lines_before(std::uint64_t{kLastRow} + 1);
    for (std::size_t b = 0; b < plan.begin; ++b)
      plan.next[b] = std::move(column[b]);
    // The index just past the newly made blocks. With 5 old blocks, the stretch [1, 3) and 2 new
    // blocks, `next` has 5 places and `made` is 3, so old blocks 3 and 4 go to 3 and 4.
    const std::size_t made = plan.next.size() - (column.size() - plan.end);
    for (std::size_t b = plan.end; b < column.size(); ++b)
      plan.next[made + b - plan.end] = std::move(column[b]);
    // Blocks made for cells that were dropped stay empty: they go, which frees at most.
    const std::size_t used = plan.next[at].slots.empty() ? at : at + 1;
    plan.next.erase(plan.next.begin() + static_cast<std::ptrdiff_t>(used),
                    plan.next.begin() + static_cast<std::ptrdiff_t>(made));
    column.swap(plan.next);
    // The blocks left behind are freed here, on the stripe's thread.
    Column().swap(plan.next);
    for (Block& block : column)
      make_compact(block);
    pack(columns_[plan.col]);
    return lost;
  };
  std::vector<std::size_t> dropped_in(stripes);
  const std::function<void(std::size_t)> lay_stripe = [&](std::size_t stripe) {
    // Every stripe takes each `stripes`-th plan: of 10 plans on 4 stripes, stripe 1 takes 1, 5 and
    // 9. No two stripes share a column, a table or a counter, so they need no lock.
    for (std::size_t at = stripe; at < plans.size(); at += stripes)
      dropped_in[stripe] += rewrite(plans[at], tables[stripe]);
  };

  // Nothing allocates from here on. A single cell moves to the line taking it; it goes first, as
  // a rewritten column left with one cell becomes single too.
  std::size_t dropped = 0;
  for (std::uint32_t col = first_col; singles && col <= last_col; ++col) {
    Single* one = std::get_if<Single>(&columns_[col]);
    const std::uint32_t line = one ? listed(one->row) : kNotListed;
    if (line == kNotListed) continue;
    if (taker[line] != kNotListed) {
      one->row = lines[taker[line]];
    } else {
      columns_[col] = Column();
      ++dropped;
    }
  }
  // The counters are summed after this and size_ is changed on the calling thread alone, which
  // relies on run() returning once all stripes are done.
  pool.run(stripes, lay_stripe);
  for (const std::size_t cells : dropped_in)
    dropped += cells;
  size_ -= dropped;
  drop_vacant_tail();
}

// Closes gaps in rows from `first` on, where to[i] is the new row of row first + i, or carries the
// kLeaves bit when that row goes. Rows outside that range keep their place. Blocks are shifted,
// dropped or cut in place, so no second block list is needed.
void CellColumns::close_up_rows(std::uint32_t first_col, std::uint32_t last_col,
                                std::uint32_t first, std::span<const std::uint32_t> to) {
  if (to.empty() || columns_.empty() || first_col >= columns_.size()) return;
  last_col = std::min<std::uint32_t>(last_col, static_cast<std::uint32_t>(columns_.size() - 1));
  const auto last = static_cast<std::uint32_t>(first + to.size() - 1);
  const auto target_of = [&](std::uint32_t row) {
    return row < first || row > last ? row : to[row - first];
  };
  enum class Fate { stays, shifts, leaves, cut };
  // Tells what happens to a block from its two ends, without visiting its cells. Valid just for
  // blocks that reach `first`, as the loops below start there: a block beginning at or before
  // `last` then overlaps the range. If rows 10 to 13 go to 10, leaving, 11 and 12, a block at 12
  // to 13 keeps its span and shifts by -1, while one at 10 to 13 is cut.
  const auto fate_of = [&](const Block& block) {
    const bool inside = block.first >= first && block.last <= last;
    const std::uint32_t to_first = inside ? to[block.first - first] : 0;
    const std::uint32_t to_last = inside ? to[block.last - first] : 0;
    // Kept rows and leaving ones each take adjacent targets in order: equal spans mean every
    // row between the block's first and last stays, or every one leaves.
    const bool alike = inside && ((to_first ^ to_last) & kLeaves) == 0 &&
                       to_last - to_first == block.last - block.first;
    if (alike) return (to_first & kLeaves) == 0 ? Fate::shifts : Fate::leaves;
    return block.first <= last ? Fate::cut : Fate::stays;
  };
  // A compact cut block whose kept cells do not land on adjacent rows needs its rows listed: the
  // only allocation, made before any cell moves.
  for (std::uint32_t col = first_col; col <= last_col; ++col) {
    if (std::holds_alternative<Single>(columns_[col])) continue;
    Column& column = std::get<Column>(columns_[col]);
    for (auto block = first_block_reaching(column, first); block != column.cend() && block->first <= last;
         ++block) {
      if (!block->compact() || fate_of(*block) != Fate::cut) continue;
      std::optional<std::uint32_t> previous;
      // A compact block has a cell in each of these rows, so the rows can be walked instead of the
      // cells. Targets 10, 11, 12 need no offsets; 10, 11, 15 do, and the first such gap settles
      // it.
      for (std::uint32_t row = block->first; row <= block->last; ++row) {
        const std::uint32_t target = target_of(row);
        if (target & kLeaves) continue;
        if (previous && target != *previous + 1) {
          spread(column[static_cast<std::size_t>(block - column.cbegin())]);
          break;
        }
        previous = target;
      }
    }
  }
  std::size_t dropped = 0;
  for (std::uint32_t col = first_col; col <= last_col; ++col) {
    if (Single* one = std::get_if<Single>(&columns_[col])) {
      const std::uint32_t target = target_of(one->row);
      if (target & kLeaves) {
        columns_[col] = Column();
        ++dropped;
      } else {
        one->row = target;
      }
      continue;
    }
    Column& column = std::get<Column>(columns_[col]);
    // `placed` is where the next remaining block goes and never passes b, so blocks slide down
    // over the vanished ones. The loop runs to the end of the column since blocks beyond the range
    // may have to slide too.
    std::size_t placed =
        static_cast<std::size_t>(first_block_reaching(column, first) - column.cbegin());
    for (std::size_t b = placed; b < column.size(); ++b) {
      Block& block = column[b];
      const Fate fate = fate_of(block);
      if (fate == Fate::shifts) {
        shift_block(block, std::int64_t{target_of(block.first)} - block.first);
      } else if (fate == Fate::leaves) {
        dropped += block.slots.size();
        // Leaving out the increment of `placed` is what removes the block: a later one is moved
        // over it, or the erasure at the end takes it.
        continue;
      } else if (fate == Fate::cut) {
        // The kept cells move down the block's lists over the leaving ones; rows outside the
        // close-up stay where they are.
        const bool compact = block.compact();
        std::size_t kept = 0;
        std::uint32_t first_target = 0;
        for (std::size_t i = 0; i < block.slots.size(); ++i) {
          const std::uint32_t target = target_of(block.row(i));
          if (target & kLeaves) {
            ++dropped;
            continue;
          }
          // `kept` never exceeds i, so writes to the slots and offsets touch just places already
          // read. The base must stay unchanged during this loop, because row(i) still needs it for
          // the offsets ahead.
          if (kept != i) block.slots[kept] = std::move(block.slots[i]);
          if (kept == 0) first_target = target;
          if (!compact) block.offsets[kept] = target;  // the row itself until the base is known
          ++kept;
        }
        block.slots.erase(block.slots.begin() + static_cast<std::ptrdiff_t>(kept), block.slots.end());
        if (kept == 0) continue;
        if (compact) {
          block.first = block.base = first_target;
          block.last = static_cast<std::uint32_t>(first_target + kept - 1);
        } else {
          block.offsets.erase(block.offsets.begin() + static_cast<std::ptrdiff_t>(kept),
                              block.offsets.end());
          // The offsets hold absolute rows at this point: 11, 12 and 20 become base 11 with
          // offsets 0, 1 and 9. First and last must be read before the subtraction.
          block.first = block.base = block.offsets.front();
          block.last = block.offsets.back();
          for (std::uint32_t& offset : block.offsets)
            offset -= block.base;
        }
      }
      if (placed != b) column[placed] = std::move(block);
      ++placed;
    }
    column.erase(column.begin() + static_cast<std::ptrdiff_t>(placed), column.end());
    pack(columns_[col]);
  }
  size_ -= dropped;
  drop_vacant_tail();
}

// Prepares slot memory for a full block ahead of time, which append can take over instead of
// allocating. Resizing constructs every slot, and clearing keeps the capacity, so the memory has
// already been written to once.
CellColumns::BlockRoom CellColumns::BlockRoom::made() {
  BlockRoom room;
  room.slots.resize(kBlockCells);
  room.slots.clear();
  return room;
}

// Appends cells to the end of a column, skipping empty slots and moving the others out of `slots`.
// rows[i] counts from first_row; the rows must ascend and lie past the column's last one, which
// isn't checked here. Unless there are enough `rooms`, the missing slot memory is allocated.
void CellColumns::append(std::uint32_t col, std::uint32_t first_row,
                         std::span<const std::uint32_t> rows, std::span<CellSlot> slots,
                         std::span<BlockRoom> rooms) {
  const std::size_t kept = static_cast<std::size_t>(std::ranges::count_if(
      slots, [](const CellSlot& slot) { return slot.kind != CellKind::Empty; }));
  if (kept == 0) return;
  if (col >= columns_.size()) columns_.resize(std::size_t{col} + 1);
  Column& column = blocks_of(columns_[col]);
  // A column without blocks counts as having a full tail, so that nothing is sent to it. Were a
  // block 4 cells, a tail of 3 and 7 new cells would put 1 in the tail and make (7 - 1 + 3) / 4 =
  // 2 fresh blocks, of 4 and 2.
  const std::size_t tail_cells = column.empty() ? kBlockCells : column.back().slots.size();
  const std::size_t into_tail = std::min(kept, kBlockCells - tail_cells);
  Block* tail = into_tail > 0 ? &column.back() : nullptr;
  std::vector<Block> fresh((kept - into_tail + kBlockCells - 1) / kBlockCells);
  // The rows of the first and the last cell each block takes (the tail first, when it takes
  // any): the rows ascend, so a block whose cells span as many rows as they are stays compact.
  const std::size_t targets = fresh.size() + (tail ? 1 : 0);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans(targets);
  // Gives the block that takes the k-th stored cell, the tail being number 0 when it takes any. In
  // the example above, k = 0 goes to 0, 1 to 4 go to 1, and 5 and 6 to 2.
  const auto target_of = [&](std::size_t k) {
    return k < into_tail ? 0 : (tail ? 1 : 0) + (k - into_tail) / kBlockCells;
  };
  // Without empty slots the k-th stored cell is slot k, so each block's bounds can be computed
  // rather than found by walking all slots.
  if (kept == slots.size()) {
    for (std::size_t t = 0; t < targets; ++t) {
      const std::size_t begin = tail ? (t == 0 ? 0 : into_tail + (t - 1) * kBlockCells) : t * kBlockCells;
      const std::size_t end = std::min(kept, tail && t == 0 ? into_tail : begin + kBlockCells);
      spans[t] = {first_row + rows[begin], first_row + rows[end - 1]};
    }
  } else {
    std::size_t k = 0;
    for (std::size_t i = 0; i < slots.size(); ++i) {
      if (slots[i].kind == CellKind::Empty) continue;
      const std::size_t t = target_of(k);
      if (k == 0 || target_of(k - 1) != t) spans[t].first = first_row + rows[i];
      spans[t].second = first_row + rows[i];
      ++k;
    }
  }
  std::vector<bool> listed(targets);
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    if (i < rooms.size()) fresh[i].slots = std::move(rooms[i].slots);
    const std::size_t cells = std::min(kBlockCells, kept - into_tail - i * kBlockCells);
    const std::size_t t = i + (tail ? 1 : 0);
    listed[t] = std::size_t{spans[t].second} - spans[t].first + 1 != cells;
    if (listed[t]) reserve_for(fresh[i].offsets, cells);
    reserve_for(fresh[i].slots, cells);
  }
  // At least doubling keeps repeated appends from copying the list each time, and the final
  // insertion then finds its room.
  if (column.size() + fresh.size() > column.capacity())
    column.reserve(std::max(column.size() + fresh.size(), 2 * column.capacity()));
  // Taken anew, as the reserve may have moved the blocks and left the earlier pointer dangling.
  tail = into_tail > 0 ? &column.back() : nullptr;
  if (tail) {
    // The tail stays compact under three conditions: it is so now, the first new row directly
    // follows its last, and the new rows adjoin one another.
    listed[0] = !tail->compact() || spans[0].first != tail->last + 1 ||
                std::size_t{spans[0].second} - spans[0].first + 1 != into_tail;
    if (listed[0]) {
      spread(*tail);
      reserve_for(tail->offsets, tail_cells + into_tail);
    }
    reserve_for(tail->slots, tail_cells + into_tail);
  }
  // Nothing allocates from here on.
  Block* block = tail;
  std::size_t target = 0;
  auto next_fresh = fresh.begin();
  // Stretches of stored cells go in whole, as many as the block has room for.
  for (std::size_t i = 0; i < slots.size();) {
    if (slots[i].kind == CellKind::Empty) {
      ++i;
      continue;
    }
    if (!block || block->slots.size() == kBlockCells) {
      // `target` counts the blocks in the order of `listed`. It isn't raised for the first block
      // when there is no tail, as that block is number 0 itself.
      if (block) ++target;
      block = &*next_fresh++;
      block->first = block->base = first_row + rows[i];
    }
    const std::size_t room = kBlockCells - block->slots.size();
    std::size_t end = i;
    // The stretch ends at an empty slot or at the block's last free place; the rest of a longer
    // one is taken up by the next round in a fresh block.
    while (end < slots.size() && end - i < room && slots[end].kind != CellKind::Empty)
      ++end;
    if (listed[target]) {
      const std::size_t at = block->offsets.size();
      block->offsets.resize(at + (end - i));
      for (std::size_t k = i; k < end; ++k)
        block->offsets[at + (k - i)] = first_row + rows[k] - block->base;
    }
    const auto from = slots.begin() + static_cast<std::ptrdiff_t>(i);
    block->slots.insert(block->slots.end(), std::make_move_iterator(from),
                        std::make_move_iterator(from + static_cast<std::ptrdiff_t>(end - i)));
    block->last = first_row + rows[end - 1];
    i = end;
  }
  column.insert(column.end(), std::make_move_iterator(fresh.begin()),
                std::make_move_iterator(fresh.end()));
  size_ += kept;
  // A lone cell appended to a vacant column leaves a block of one here, which becomes a single
  // again.
  pack(columns_[col]);
}

}  // namespace norva::formula
