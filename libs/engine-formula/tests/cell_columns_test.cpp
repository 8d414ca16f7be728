// The column store against a plain ordered map, under random writes, erasures, line edits and
// walks. The grid is kept small in columns and long in rows, so that blocks fill, split, shift,
// get cut by edits and empty out.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <algorithm>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <vector>

#include "../src/cell_columns.hpp"

namespace norva::formula {
namespace {

constexpr std::uint32_t kRows = 5000;
constexpr std::uint32_t kCols = 6;

// The grid a random test writes in, with the longest stretch each kind of edit takes.
struct Grid {
  std::uint32_t rows = kRows, cols = kCols;
  std::uint32_t appended = 1400, erased = 1200, closed_up = 1500, sorted = 1500, moved = 700;
};
// Few rows, many columns: most columns hold one cell or a few.
constexpr Grid kWide{.rows = 24, .cols = 48, .appended = 3, .erased = 4, .closed_up = 8, .sorted = 12, .moved = 3};

using Reference = std::map<std::uint64_t, double>;  // column-major key -> value

std::uint64_t major(std::uint64_t position) {
  return std::uint64_t{position_col(position)} << 32 | position_row(position);
}
std::uint64_t position_of_major(std::uint64_t key) {
  return pack_position(static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(key >> 32));
}

// Runs of lines inserted or deleted, ascending and apart, on a grid of `limit` lines.
struct Runs {
  bool insert = true;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;  // (at, count)
  std::uint32_t limit = kRows;

  std::optional<std::uint32_t> target(std::uint32_t line) const {
    std::int64_t shift = 0;
    for (const auto& [at, count] : runs) {
      if (line < at) break;
      if (!insert && line < at + count) return std::nullopt;
      shift += insert ? std::int64_t{count} : -std::int64_t{count};
    }
    const std::int64_t moved = line + shift;
    if (moved >= limit) return std::nullopt;
    return static_cast<std::uint32_t>(moved);
  }
  LineMove move() const {
    return LineMove{
        .target = [this](std::uint32_t line) { return target(line); },
        .uniform = [this](std::uint32_t first, std::uint32_t last) -> std::optional<std::int64_t> {
          const auto a = target(first), b = target(last);
          if (!a || !b || std::int64_t{*a} - first != std::int64_t{*b} - last) return std::nullopt;
          return std::int64_t{*a} - first;
        }};
  }
};

testing::AssertionResult same(const CellColumns& store, const Reference& reference,
                              const Grid& grid = {}) {
  if (store.size() != reference.size())
    return testing::AssertionFailure() << "size " << store.size() << " not " << reference.size();
  auto expected = reference.begin();
  bool ok = true;
  std::uint64_t bad = 0;
  store.for_each([&](std::uint64_t position, const CellSlot& slot) {
    if (!ok) return;
    if (expected == reference.end() || expected->first != major(position) ||
        slot.value.number() != expected->second) {
      ok = false;
      bad = position;
    }
    ++expected;
  });
  if (!ok)
    return testing::AssertionFailure()
           << "walk differs at row " << position_row(bad) << " col " << position_col(bad);
  for (const auto& [key, value] : reference) {
    const CellSlot* slot = store.find(position_of_major(key));
    if (!slot || slot->value.number() != value)
      return testing::AssertionFailure() << "look-up of " << (key >> 32) << "," << std::uint32_t(key);
  }
  // Whether a band of a column holds a cell, for bands inside blocks, across them and in gaps.
  for (std::uint32_t col = 0; col <= grid.cols; ++col) {
    for (const auto& [r0, r1] : std::initializer_list<std::pair<std::uint32_t, std::uint32_t>>{
             {0, 0}, {1, 3}, {5, 5}, {7, 20}, {700, 700}, {2001, 2002}, {2500, 2600}, {3000, 2999},
             {4999, kLastRow}}) {
      const auto from = reference.lower_bound(std::uint64_t{col} << 32 | r0);
      const bool held = r0 <= r1 && from != reference.end() && from->first <= (std::uint64_t{col} << 32 | r1);
      if (store.any_in(col, r0, r1) != held)
        return testing::AssertionFailure() << "cells in " << col << "," << r0 << ".." << r1;
    }
  }
  // A cursor finds what a look-up finds, walking down a column past its blocks and gaps, then
  // stepping back and jumping about.
  for (std::uint32_t col = 0; col <= grid.cols; ++col) {
    CellColumns::Cursor cursor = store.cursor(col);
    const std::uint32_t rows[] = {grid.rows - 1, 0, 2999, 2000, 4000, 1, 2500, 2499, 2501, 7, 6};
    for (std::uint32_t step = 0; step < grid.rows + std::size(rows); ++step) {
      const std::uint32_t row = step < grid.rows ? step : rows[step - grid.rows];
      if (cursor.find(row) != store.find(pack_position(row, col)))
        return testing::AssertionFailure() << "cursor at " << col << "," << row;
    }
  }
  return testing::AssertionSuccess();
}

void apply_rows(Reference& reference, const Runs& runs, std::uint32_t c0, std::uint32_t c1,
                std::vector<DroppedCell>& dropped) {
  Reference next;
  std::size_t dropped_here = 0;
  for (const auto& [key, value] : reference) {
    const auto col = static_cast<std::uint32_t>(key >> 32), row = static_cast<std::uint32_t>(key);
    if (col < c0 || col > c1) {
      next.emplace(key, value);
      continue;
    }
    if (const auto target = runs.target(row)) {
      next.emplace(std::uint64_t{col} << 32 | *target, value);
    } else {
      ++dropped_here;
      EXPECT_TRUE(std::any_of(dropped.begin(), dropped.end(), [&](const DroppedCell& cell) {
        return cell.position == pack_position(row, col) && cell.slot.value.number() == value;
      }));
    }
  }
  EXPECT_EQ(dropped.size(), dropped_here);
  reference = std::move(next);
}

void apply_cols(Reference& reference, const Runs& runs, std::uint32_t r0, std::uint32_t r1,
                std::vector<DroppedCell>& dropped) {
  Reference next;
  std::size_t dropped_here = 0;
  for (const auto& [key, value] : reference) {
    const auto col = static_cast<std::uint32_t>(key >> 32), row = static_cast<std::uint32_t>(key);
    if (row < r0 || row > r1) {
      next.emplace(key, value);
      continue;
    }
    if (const auto target = runs.target(col))
      next.emplace(std::uint64_t{*target} << 32 | row, value);
    else
      ++dropped_here;
  }
  EXPECT_EQ(dropped.size(), dropped_here);
  reference = std::move(next);
}

Runs random_runs(std::mt19937& random, std::uint32_t limit, std::uint32_t longest) {
  Runs runs;
  runs.insert = random() % 2 == 0;
  runs.limit = limit;
  std::uint32_t at = static_cast<std::uint32_t>(random() % limit);
  const std::size_t count = 1 + random() % 2;
  for (std::size_t i = 0; i < count && at < limit; ++i) {
    const std::uint32_t length = 1 + static_cast<std::uint32_t>(random() % longest);
    runs.runs.emplace_back(at, std::min(length, limit - at));
    at += length + 1 + static_cast<std::uint32_t>(random() % (limit / 4 + 1));
  }
  return runs;
}

TEST(CellColumns, MatchesAnOrderedMapUnderWritesErasuresLineEditsAndWalks) {
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    CellColumns store;
    Reference reference;
    double next_value = 1;
    // Rows come in dense stretches and scattered ones, written in and out of row order.
    const auto random_row = [&] {
      return random() % 3 == 0 ? static_cast<std::uint32_t>(random() % kRows)
                               : static_cast<std::uint32_t>(2000 + random() % 1500);
    };
    for (int step = 0; step < 4000; ++step) {
      const unsigned op = random() % 100;
      if (op < 60) {
        const std::uint32_t row = op < 20 ? static_cast<std::uint32_t>(step % kRows) : random_row();
        const std::uint32_t col = static_cast<std::uint32_t>(random() % kCols);
        const std::uint64_t position = pack_position(row, col);
        auto [slot, inserted] = store.try_emplace(position);
        const auto key = major(position);
        ASSERT_EQ(inserted, !reference.contains(key));
        slot->kind = CellKind::Literal;
        slot->value.assign(Value(next_value));
        reference[key] = next_value++;
      } else if (op < 85) {
        const std::uint64_t position =
            pack_position(random_row(), static_cast<std::uint32_t>(random() % kCols));
        ASSERT_EQ(store.erase(position), reference.erase(major(position)) == 1);
      } else if (op < 93) {
        const Runs runs = random_runs(random, kRows, 700);
        const bool banded = random() % 3 == 0;
        const std::uint32_t c0 = banded ? static_cast<std::uint32_t>(random() % kCols) : 0;
        const std::uint32_t c1 = banded ? c0 + static_cast<std::uint32_t>(random() % 2) : kLastCol;
        std::vector<DroppedCell> dropped = store.move_rows(c0, c1, runs.move());
        apply_rows(reference, runs, c0, c1, dropped);
        ASSERT_TRUE(same(store, reference)) << "after a row edit";
      } else if (op < 97) {
        const Runs runs = random_runs(random, kCols + 2, 2);
        const bool banded = random() % 2 == 0;
        const std::uint32_t r0 = banded ? random_row() : 0;
        const std::uint32_t r1 = banded ? r0 + static_cast<std::uint32_t>(random() % 900) : kLastRow;
        std::vector<DroppedCell> dropped =
            banded ? store.move_cols_in_rows(r0, r1, runs.move()) : store.move_cols(runs.move());
        apply_cols(reference, runs, r0, r1, dropped);
        ASSERT_TRUE(same(store, reference)) << "after a column edit";
      } else {
        // A rectangle walks in column-major order and yields exactly what lies inside.
        const std::uint32_t r0 = random_row(), r1 = r0 + static_cast<std::uint32_t>(random() % 2000);
        const std::uint32_t c0 = static_cast<std::uint32_t>(random() % kCols), c1 = c0 + 1;
        std::vector<std::uint64_t> walked, wanted;
        store.for_each_in(c0, c1, r0, r1, [&](std::uint64_t position, const CellSlot&) {
          walked.push_back(major(position));
        });
        for (const auto& [key, value] : reference) {
          const auto col = static_cast<std::uint32_t>(key >> 32), row = static_cast<std::uint32_t>(key);
          if (col >= c0 && col <= c1 && row >= r0 && row <= r1) wanted.push_back(key);
        }
        ASSERT_EQ(walked, wanted);
      }
    }
    ASSERT_TRUE(same(store, reference));
    // The parts of a parallel walk cover every cell once.
    std::vector<std::uint64_t> parts;
    for (std::size_t part = 0; part < 5; ++part) {
      store.for_each_in_part(part, 5, [&](std::uint64_t position, const CellSlot&) {
        parts.push_back(major(position));
      });
    }
    std::vector<std::uint64_t> all;
    for (const auto& entry : reference)
      all.push_back(entry.first);
    ASSERT_EQ(parts, all);
  }
}

// Columns loaded in bulk keep adjacent cells without a row list, and a column of one cell keeps
// it without blocks; single writes and erasures into them, band erasures, close-ups, sorts, row
// and column edits then turn them into listed blocks, or back, and every step still reads as the
// ordered map does.
void edit_at_random(const Grid& grid, std::uint32_t seeds, int steps) {
  for (std::uint32_t seed = 1; seed <= seeds; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    CellColumns store;
    Reference reference;
    double next_value = 1;
    const auto put_value = [&](CellSlot& slot, std::uint64_t position) {
      slot.kind = CellKind::Literal;
      slot.value.assign(Value(next_value));
      reference[major(position)] = next_value++;
    };
    for (int step = 0; step < steps; ++step) {
      const unsigned op = random() % 100;
      const std::uint32_t col = static_cast<std::uint32_t>(random() % grid.cols);
      const std::uint32_t row = static_cast<std::uint32_t>(random() % grid.rows);
      if (op < 30) {
        // Cells past the column's last one: mostly adjacent, some apart, some slots left empty.
        const std::optional<std::uint32_t> last = store.last_row(col);
        const std::uint32_t first_row = last ? *last + 1 + static_cast<std::uint32_t>(random() % 3) : row / 2;
        std::vector<std::uint32_t> rows;
        std::vector<CellSlot> slots;
        const bool gappy = random() % 4 == 0, holes = random() % 4 == 0;
        const std::size_t count = 1 + random() % grid.appended;
        for (std::uint32_t at = 0; rows.size() < count; at += gappy && random() % 9 == 0 ? 3 : 1) {
          rows.push_back(at);
          CellSlot& slot = slots.emplace_back();
          if (!(holes && random() % 7 == 0)) put_value(slot, pack_position(first_row + at, col));
        }
        std::vector<CellColumns::BlockRoom> rooms;
        for (std::size_t i = random() % 3; i > 0; --i)
          rooms.push_back(CellColumns::BlockRoom::made());
        store.append(col, first_row, rows, slots, rooms);
      } else if (op < 50) {
        const std::uint64_t position = pack_position(row, col);
        auto [slot, inserted] = store.try_emplace(position);
        ASSERT_EQ(inserted, !reference.contains(major(position)));
        put_value(*slot, position);
      } else if (op < 65) {
        const std::uint64_t position = pack_position(row, col);
        ASSERT_EQ(store.erase(position), reference.erase(major(position)) == 1);
      } else if (op < 72) {
        const std::uint32_t r1 = row + static_cast<std::uint32_t>(random() % grid.erased);
        store.erase_rows(col, row, r1);
        std::erase_if(reference, [&](const auto& entry) {
          const auto at = static_cast<std::uint32_t>(entry.first);
          return entry.first >> 32 == col && at >= row && at <= r1;
        });
      } else if (op < 82) {
        // A close-up: the kept rows of the band take its first rows in order, the others leave.
        const std::uint32_t length = 1 + static_cast<std::uint32_t>(random() % grid.closed_up);
        const unsigned leave_share = random() % 4 == 0 ? 0 : 1 + random() % 60;
        std::vector<bool> leaves(length);
        std::uint32_t kept = 0;
        for (std::uint32_t i = 0; i < length; ++i) {
          leaves[i] = random() % 100 < leave_share;
          kept += !leaves[i];
        }
        std::vector<std::uint32_t> to(length);
        std::uint32_t kept_at = 0, left_at = 0;
        for (std::uint32_t i = 0; i < length; ++i)
          to[i] = leaves[i] ? (row + kept + left_at++) | CellColumns::kLeaves : row + kept_at++;
        const std::uint32_t c1 = col + static_cast<std::uint32_t>(random() % 3);
        store.close_up_rows(col, c1, row, to);
        Reference next;
        for (const auto& [key, value] : reference) {
          const auto c = static_cast<std::uint32_t>(key >> 32), r = static_cast<std::uint32_t>(key);
          if (c < col || c > c1 || r < row || r >= row + length) {
            next.emplace(key, value);
          } else if (!leaves[r - row]) {
            next.emplace(std::uint64_t{c} << 32 | to[r - row], value);
          }
        }
        reference = std::move(next);
      } else if (op < 90) {
        // A sort of some rows, the last ones listed dropping what they would take.
        std::vector<std::uint32_t> lines;
        for (std::uint32_t at = row; at < grid.rows && lines.size() < grid.sorted;
             at += 1 + (random() % 5 == 0))
          lines.push_back(at);
        std::vector<std::uint32_t> order(lines.size());
        std::iota(order.begin(), order.end(), 0u);
        std::shuffle(order.begin(), order.end(), random);
        const std::size_t kept = lines.size() - random() % (lines.size() / 4 + 1);
        const std::uint32_t c1 = col + static_cast<std::uint32_t>(random() % (grid.cols / 3 + 2));
        store.permute_rows(col, c1, lines, order, kept, platform::shared_worker_pool());
        Reference next = reference;
        for (std::uint32_t c = col; c <= c1; ++c) {
          for (std::uint32_t line : lines)
            next.erase(std::uint64_t{c} << 32 | line);
          for (std::size_t i = 0; i < kept; ++i) {
            const auto source = reference.find(std::uint64_t{c} << 32 | lines[order[i]]);
            if (source != reference.end()) next[std::uint64_t{c} << 32 | lines[i]] = source->second;
          }
        }
        reference = std::move(next);
      } else if (op < 95) {
        const Runs runs = random_runs(random, grid.rows, grid.moved);
        const std::uint32_t c0 = op % 2 == 0 ? 0 : col;
        std::vector<DroppedCell> dropped = store.move_rows(c0, kLastCol, runs.move());
        apply_rows(reference, runs, c0, kLastCol, dropped);
      } else if (op < 98) {
        const Runs runs = random_runs(random, grid.cols + 2, 2);
        const bool banded = op % 2 == 0;
        const std::uint32_t r1 = row + static_cast<std::uint32_t>(random() % grid.erased);
        std::vector<DroppedCell> dropped =
            banded ? store.move_cols_in_rows(row, r1, runs.move()) : store.move_cols(runs.move());
        apply_cols(reference, runs, banded ? row : 0, banded ? r1 : kLastRow, dropped);
      } else {
        // Columns taken out whole by a deletion come back as they were once the columns are
        // inserted again, which is how a deletion is undone.
        const Runs deleted{.insert = false, .runs = {{col, 1 + static_cast<std::uint32_t>(random() % 3)}},
                           .limit = kMaxCols};
        std::vector<CellColumns::TakenColumn> taken;
        ASSERT_TRUE(store.move_cols(deleted.move(), &taken).empty());
        Runs inserted = deleted;
        inserted.insert = true;
        ASSERT_TRUE(store.move_cols(inserted.move()).empty());
        store.make_room_for(taken);
        store.swap_cols(taken);
      }
      ASSERT_TRUE(same(store, reference, grid)) << "after step " << step << ", op " << op;
    }
  }
}

TEST(CellColumns, BulkLoadedColumnsMatchAnOrderedMapUnderEveryEdit) { edit_at_random({}, 4, 400); }

TEST(CellColumns, ColumnsOfSingleCellsMatchAnOrderedMapUnderEveryEdit) {
  edit_at_random(kWide, 12, 600);
}

// A row of single cells across the sheet costs an entry a cell, no blocks: after it is loaded,
// and after edits that leave one cell a column, whatever they made on the way.
TEST(CellColumns, ARowOfSingleCellsCostsAboutItsCells) {
  constexpr std::uint32_t kWidth = 1024;
  struct Case {
    const char* name;
    void (*edit)(CellColumns& store);
  };
  const Case cases[] = {
      {"as loaded", [](CellColumns&) {}},
      {"rows inserted above it",
       [](CellColumns& store) {
         store.move_rows(0, kLastCol, Runs{.insert = true, .runs = {{0, 3}}, .limit = kMaxRows}.move());
       }},
      {"a column grown into a block and emptied back",
       [](CellColumns& store) {
         for (std::uint32_t row = 1; row < 600; ++row)
           store.try_emplace(pack_position(row, 7)).first->kind = CellKind::Literal;
         store.erase_rows(7, 1, 599);
       }},
      {"a second row written and deleted",
       [](CellColumns& store) {
         for (std::uint32_t col = 0; col < kWidth; ++col)
           store.try_emplace(pack_position(1, col)).first->kind = CellKind::Literal;
         store.move_rows(0, kLastCol, Runs{.insert = false, .runs = {{1, 1}}, .limit = kMaxRows}.move());
       }},
      {"the row sorted below another",
       [](CellColumns& store) {
         const std::uint32_t lines[] = {0, 1}, order[] = {1, 0};
         store.permute_rows(0, kLastCol, lines, order, 2, platform::shared_worker_pool());
       }},
      {"cells of the row shifted right", [](CellColumns& store) {
         store.move_cols_in_rows(0, 0, Runs{.insert = true, .runs = {{10, 2}}, .limit = kMaxCols}.move());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CellColumns store;
    std::vector<std::uint32_t> rows = {0};
    for (std::uint32_t col = 0; col < kWidth; ++col) {
      CellSlot slot;
      slot.kind = CellKind::Literal;
      slot.value.assign(Value(double(col)));
      store.append(col, 0, rows, std::span(&slot, 1), {});
    }
    c.edit(store);
    EXPECT_EQ(store.size(), kWidth);
    // A column's entry is twice a slot, with room to spare here; a block a column costs over six.
    EXPECT_LE(store.memory_bytes(), kWidth * 3 * sizeof(CellSlot));
  }
}

// An edit that moves every row past it leaves the blocks' cells where they are: a walk and a
// look-up see them at their new rows, and a block it cuts splits where the insertion opens.
TEST(CellColumns, RowInsertionShiftsBlocksAndSplitsTheOneItCuts) {
  CellColumns store;
  for (std::uint32_t row = 0; row < 2000; ++row) {
    CellSlot& slot = *store.try_emplace(pack_position(row, 3)).first;
    slot.kind = CellKind::Literal;
    slot.value.assign(Value(double(row)));
  }
  const std::size_t blocks = store.block_count();
  Runs runs{.insert = true, .runs = {{700, 5}}, .limit = kMaxRows};
  EXPECT_TRUE(store.move_rows(0, kLastCol, runs.move()).empty());
  EXPECT_EQ(store.block_count(), blocks + 1);
  EXPECT_EQ(store.find(pack_position(700, 3)), nullptr);
  EXPECT_EQ(store.find(pack_position(705, 3))->value.number(), 700);
  EXPECT_EQ(store.find(pack_position(2004, 3))->value.number(), 1999);
  // Deleting the inserted rows brings every cell back to its row.
  Runs back{.insert = false, .runs = {{700, 5}}, .limit = kMaxRows};
  EXPECT_TRUE(store.move_rows(0, kLastCol, back.move()).empty());
  for (std::uint32_t row = 0; row < 2000; ++row)
    ASSERT_EQ(store.find(pack_position(row, 3))->value.number(), row);
}

// Taking out a band of rows drops the blocks wholly inside it and trims the ones its bounds cut,
// in dense and in scattered blocks, leaving every other cell where it was and the column gone
// once it is empty.
TEST(CellColumns, ErasingABandOfRowsDropsWholeBlocksAndTrimsTheCutOnes) {
  struct Case {
    const char* name;
    std::uint32_t r0, r1;
  };
  const Case cases[] = {
      {"inside one dense block", 100, 200},
      {"across the dense blocks, both ends cut", 300, 1500},
      {"whole dense blocks exactly", 512, 1535},
      {"from the dense cells into the scattered ones", 1800, 4100},
      {"inside the scattered cells", 2500, 2530},
      {"a gap between cells", 2001, 2002},
      {"the whole column", 0, kRows},
      {"past the column's end", kRows + 10, kRows + 99},
      {"bounds the wrong way round", 900, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CellColumns store;
    Reference reference;
    const auto put = [&](std::uint32_t row, std::uint32_t col) {
      CellSlot& slot = *store.try_emplace(pack_position(row, col)).first;
      slot.kind = CellKind::Literal;
      slot.value.assign(Value(double(row * 10 + col)));
      reference[std::uint64_t{col} << 32 | row] = row * 10 + col;
    };
    // Column 2 dense up to row 2000, then every third row; columns 1 and 3 beside it.
    for (std::uint32_t row = 0; row < 2000; ++row)
      put(row, 2);
    for (std::uint32_t row = 2003; row < kRows; row += 3)
      put(row, 2);
    for (std::uint32_t row = 0; row < kRows; row += 7) {
      put(row, 1);
      put(row, 3);
    }
    const std::size_t blocks = store.block_count();
    store.erase_rows(2, c.r0, c.r1);
    std::erase_if(reference, [&](const auto& entry) {
      const auto row = static_cast<std::uint32_t>(entry.first);
      return entry.first >> 32 == 2 && row >= c.r0 && row <= c.r1;
    });
    ASSERT_TRUE(same(store, reference));
    EXPECT_LE(store.block_count(), blocks);
    // The trimmed blocks still take writes in the band and around it.
    for (std::uint32_t row : {c.r0, c.r1, c.r0 + 1})
      put(row, 2);
    ASSERT_TRUE(same(store, reference));
  }
  // The last column emptied leaves no column behind it.
  CellColumns store;
  for (std::uint32_t row = 0; row < 600; ++row)
    store.try_emplace(pack_position(row, 4)).first->kind = CellKind::Literal;
  store.erase_rows(4, 0, 599);
  EXPECT_TRUE(store.empty());
  EXPECT_EQ(store.block_count(), 0u);
  EXPECT_FALSE(store.last_row(4));
}

}  // namespace
}  // namespace norva::formula
