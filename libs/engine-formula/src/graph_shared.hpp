#pragma once
// What the dependency graph's source files share: item slots, the interval index's geometry,
// work in parts on the pool and the look-up of many cells at once.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "norva/engine_formula/graph.hpp"
#include "norva/platform/worker_pool.hpp"

namespace norva::formula {

// A freed item's index when there is one, else a new item's. The free list keeps room for every
// item, so that giving one back never runs out of memory half way through an unlink.
template <typename Items>
std::uint32_t take_slot(Items& items, std::vector<std::uint32_t>& free) {
  if (free.empty()) {
    if (free.capacity() <= items.size()) {
      free.reserve(std::max<std::size_t>(items.size() + 1, free.capacity() * 2));
    }
    items.emplace_back();
    return static_cast<std::uint32_t>(items.size() - 1);
  }
  const std::uint32_t index = free.back();
  free.pop_back();
  return index;
}


// Interval index geometry: leaves are blocks of 64 rows; a segment tree over the 16,384 row
// blocks is kept per "space". Narrow areas live in the space of each column they cover, areas of
// at most 16 column blocks in the space of each column block, and all wider areas in one space.
constexpr std::uint32_t kRowBlock = 64;
constexpr std::uint32_t kLeaves = kMaxRows / kRowBlock;  // 16,384
constexpr std::uint32_t kNarrowWidth = 4;
constexpr std::uint32_t kMaxColumnBlocks = 16;
constexpr std::uint32_t kColumnBlockSpace = kMaxCols;  // + column block
constexpr std::uint32_t kWideSpace = kColumnBlockSpace + kMaxCols / 64;

inline std::uint64_t list_key(std::uint32_t space, std::uint32_t segment) {
  return (std::uint64_t{space} << 15) | segment;
}

// Calls move(begin, end) over parts of the entries [0, count) that cover them, on the shared
// pool's threads when they are many. The task holds one pointer, so that making it allocates
// nothing: the pool runs it where nothing may fail.
template <typename Move>
void in_parts(std::uint32_t count, const Move& move) {
  constexpr std::uint32_t kEntriesPerPart = std::uint32_t{1} << 17;
  platform::WorkerPool& pool = platform::shared_worker_pool();
  const std::size_t parts = std::clamp<std::size_t>(count / kEntriesPerPart, 1, pool.thread_count());
  if (parts == 1) return move(0, count);
  struct Task {
    const Move& move;
    std::size_t parts;
    std::uint32_t count;
  } task{move, parts, count};
  pool.run(parts, [&task = task](std::size_t part) {
    task.move(static_cast<std::uint32_t>(std::uint64_t{task.count} * part / task.parts),
              static_cast<std::uint32_t>(std::uint64_t{task.count} * (part + 1) / task.parts));
  });
}

template <typename CellAt>
std::vector<std::uint32_t> DependencyGraph::find_each(std::size_t count, const CellAt& cell_at,
                                                      bool cell_nodes) const {
  std::vector<std::uint32_t> found(count, kNoNode);
  if (count == 0) return found;
  const auto table_of = [&](SheetId sheet) -> const FlatMap<std::uint32_t>* {
    if (!cell_nodes) return &formulas_;
    const SheetIndex* index = index_of(sheet);
    return index ? &index->cells : nullptr;
  };
  // The tables are keyed by where the lines are kept: the cells are matched there.
  const SheetId sheet = cell_at(0).sheet;
  const SheetLines* lines = sheet < sheet_lines_.size() ? &sheet_lines_[sheet] : nullptr;
  const auto stored = [&](const CellRef& cell) {
    return lines ? std::pair{lines->rows.stored(cell.row), lines->cols.stored(cell.col)}
                 : std::pair{cell.row, cell.col};
  };
  // A walk reads every slot of the table in turn; a lookup waits for memory about once. The walk
  // pays when the table has not many more slots than there are cells, and the cells fill half the
  // rectangle they span at least, which a lookup table of that rectangle then holds (8 bytes a
  // cell at most). Its steps go in parts on the pool: a table of millions of slots, or a million
  // cells, is some milliseconds of one thread, much of it first touches of fresh pages.
  constexpr std::size_t kWalkFrom = 4096, kSlotsPerCell = 16, kRectPerCell = 2;
  const FlatMap<std::uint32_t>* table = table_of(sheet);
  if (count >= kWalkFrom && table && table->slot_count() <= kSlotsPerCell * count) {
    constexpr std::size_t kPartItems = std::size_t{1} << 16;
    const auto in_parts = [](std::size_t items, const auto& step) {
      platform::shared_worker_pool().run((items + kPartItems - 1) / kPartItems,
                                         [&](std::size_t part) {
                                           const std::size_t first = part * kPartItems;
                                           step(first, std::min(items, first + kPartItems));
                                         });
    };
    struct Bound {
      std::uint32_t r0 = ~0u, r1 = 0, c0 = ~0u, c1 = 0;
      bool one_sheet = true;
    };
    std::vector<Bound> bounds((count + kPartItems - 1) / kPartItems);
    in_parts(count, [&](std::size_t first, std::size_t last) {
      Bound& bound = bounds[first / kPartItems];
      for (std::size_t i = first; i < last && bound.one_sheet; ++i) {
        const CellRef cell = cell_at(i);
        bound.one_sheet = cell.sheet == sheet;
        const auto [row, col] = stored(cell);
        bound.r0 = std::min(bound.r0, row), bound.r1 = std::max(bound.r1, row);
        bound.c0 = std::min(bound.c0, col), bound.c1 = std::max(bound.c1, col);
      }
    });
    Bound whole;
    for (const Bound& bound : bounds) {
      whole.one_sheet = whole.one_sheet && bound.one_sheet;
      whole.r0 = std::min(whole.r0, bound.r0), whole.r1 = std::max(whole.r1, bound.r1);
      whole.c0 = std::min(whole.c0, bound.c0), whole.c1 = std::max(whole.c1, bound.c1);
    }
    const std::uint32_t r0 = whole.r0, r1 = whole.r1, c0 = whole.c0, c1 = whole.c1;
    const std::uint64_t height = std::uint64_t{r1} - r0 + 1;
    const std::uint64_t rect = height * (std::uint64_t{c1} - c0 + 1);
    if (whole.one_sheet && rect <= kRectPerCell * count) {
      // Left unset by the allocation, so that each part first touches its own pages.
      const std::unique_ptr<std::uint32_t[]> at =
          std::make_unique_for_overwrite<std::uint32_t[]>(rect);
      in_parts(rect, [&](std::size_t first, std::size_t last) {
        std::fill(at.get() + first, at.get() + last, kNoNode);
      });
      // Each key stands once in the table, so the parts fill places apart.
      in_parts(table->slot_count(), [&](std::size_t first, std::size_t last) {
        table->for_each_in(first, last, [&](std::uint64_t key, std::uint32_t value) {
          // A formula key names its sheet above the position; a cell key is a position alone.
          const auto [key_sheet, row, col] = unpack_cell(key);
          if (!cell_nodes && key_sheet != sheet) return;
          if (row >= r0 && row <= r1 && col >= c0 && col <= c1)
            at[(col - c0) * height + (row - r0)] = value;
        });
      });
      in_parts(count, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
          const auto [row, col] = stored(cell_at(i));
          found[i] = at[(col - c0) * height + (row - r0)];
        }
      });
      return found;
    }
  }
  // The slot of the cell some places on is loaded while this one is looked up.
  constexpr std::size_t kAhead = 8;
  const auto slot_of = [&](const CellRef& cell) {
    return cell_nodes ? cell_slot(cell) : formula_slot(cell);
  };
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) {
      const CellRef ahead = cell_at(i + kAhead);
      if (const FlatMap<std::uint32_t>* ahead_table = table_of(ahead.sheet))
        ahead_table->prefetch(slot_of(ahead));
    }
    const CellRef cell = cell_at(i);
    const FlatMap<std::uint32_t>* cell_table = table_of(cell.sheet);
    if (const std::uint32_t* value = cell_table ? cell_table->find(slot_of(cell)) : nullptr)
      found[i] = *value;
  }
  return found;
}

}  // namespace norva::formula
