#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine_test_support.hpp"

namespace norva::formula {
namespace {

using testing::Book;
using testing::shown;

// (row, kind, shown value) of every value a column walk meets.
using Seen = std::vector<std::tuple<std::uint32_t, ValueKind, std::string>>;

Seen walked(const Engine& engine, std::uint32_t col, std::uint32_t first, std::uint32_t last) {
  Seen seen;
  engine.visit_column(0, col, first, last, [&](std::uint32_t row, const ColumnCell& cell) {
    const Value value = cell.value();
    EXPECT_EQ(value.kind(), cell.kind);
    seen.emplace_back(row, cell.kind, shown(value));
  });
  return seen;
}

Seen looked_up(const Engine& engine, std::uint32_t col, std::uint32_t first, std::uint32_t last) {
  Seen seen;
  const std::uint32_t bound = std::min(last, engine.extent(0) ? engine.extent(0)->last_row : 0);
  for (std::uint64_t row = first; row <= bound; ++row) {
    const Value value = engine.value_at({0, static_cast<std::uint32_t>(row), col});
    if (!value.is_empty()) seen.emplace_back(row, value.kind(), shown(value));
  }
  return seen;
}

// A column with gaps, numbers, texts, a logical, an error, an empty text, formulas, pieces of
// spills from its own column and from the next one left, and a formula left without a value: a
// short range is read by look-ups, a long one by a pass over the table, and both read the cells
// a look-up per cell reads, in row order.
TEST(EngineColumnWalk, ReadsWhatLookUpsRead) {
  Book book;
  book.set("B1", "Head");
  book.set("B3", "12.5");
  book.set("B5", "=1/0");
  book.set("B6", "TRUE");
  book.set("B7", "=\"\"");
  book.set("B8", "'007");
  book.set("A10", "=SEQUENCE(3,2)");
  book.set("B14", "=B3*2");
  book.set("B15", "=SEQUENCE(2)");
  book.set("C20", "=SEQUENCE(1,3)");
  for (int row = 1; row <= 400; ++row)
    book.set("F" + std::to_string(row), std::to_string(row));
  ASSERT_TRUE(book.engine.set_manual_calc(true).changed.empty());
  book.set("B30", "=F1+1");
  book.set("B31", "=\"typed while manual\"");

  const Seen all = walked(book.engine, 1, 0, kLastRow);
  ASSERT_EQ(all, looked_up(book.engine, 1, 0, kLastRow));
  EXPECT_EQ(std::get<0>(all.front()), 0u);
  EXPECT_EQ(std::get<2>(all[6]), "2");  // the first piece of the spill from column A, row 10
  const std::pair<std::uint32_t, std::uint32_t> ranges[] = {
      {0, 3}, {2, 11}, {9, 9}, {11, 15}, {15, 16}, {16, 400}, {500, 600}, {31, 0}};
  for (const auto& [first, last] : ranges) {
    SCOPED_TRACE(::testing::Message() << "rows " << first << ".." << last);
    EXPECT_EQ(walked(book.engine, 1, first, last), looked_up(book.engine, 1, first, last));
    EXPECT_EQ(walked(book.engine, 3, first, last), looked_up(book.engine, 3, first, last));
  }
  EXPECT_TRUE(walked(book.engine, 200, 0, kLastRow).empty());
}

// A random sheet of two tall columns' worth of content per column: dense runs longer than a
// block and a band, gaps, texts, logicals, errors, empty texts, formulas reading other cells,
// spills (some blocked), and, written while calculation is manual, formulas with no value yet.
void fill_random_sheet(Engine& engine, std::mt19937& random, std::uint32_t rows) {
  auto set = [&](std::uint32_t row, std::uint32_t col, const std::string& text) {
    ASSERT_TRUE(engine.set_cell_from_text({0, row, col}, text).has_value()) << text;
  };
  const auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
  for (std::uint32_t col = 0; col < 5; ++col) {
    for (std::uint32_t row = 0; row < rows;) {
      switch (pick(9)) {
        case 0: {  // a dense run past a block
          const std::uint32_t end = std::min(rows, row + 500 + pick(300));
          for (; row < end; ++row)
            set(row, col, std::to_string(int(pick(2000)) - 1000) + "." + std::to_string(pick(8)));
          break;
        }
        case 1:
          row += 1 + pick(700);  // a gap
          break;
        case 2:
          set(row++, col, pick(2) ? "word" + std::to_string(pick(5)) : "TRUE");
          break;
        case 3:
          set(row++, col, pick(2) ? "=1/0" : "=\"\"");
          break;
        case 4:
          set(row++, col, "=A" + std::to_string(1 + pick(rows)) + "*2");
          break;
        case 5: {  // a spill down the column or across the next ones
          const bool down = pick(2);
          set(row, col, down ? "=SEQUENCE(" + std::to_string(2 + pick(900)) + ")"
                             : "=SEQUENCE(" + std::to_string(1 + pick(4)) + ",3)");
          row += 1 + pick(4);
          break;
        }
        default:
          set(row++, col, std::to_string(pick(100)));
          break;
      }
    }
  }
  (void)engine.set_manual_calc(true);
  for (int i = 0; i < 20; ++i)
    set(pick(rows), pick(6), "=B" + std::to_string(1 + pick(rows)) + "+1");
}

// Reading a rectangle by a walk of the column blocks gives what value_at gives cell by cell,
// over every element of the buffer whatever it held before, for rectangles inside, across and
// beyond the used part of the sheet.
TEST(EngineColumnWalk, AreaReadsMatchLookUpsOnRandomSheets) {
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    Engine engine;
    constexpr std::uint32_t kRows = 3000;
    fill_random_sheet(engine, random, kRows);
    if (::testing::Test::HasFatalFailure()) return;
    for (int trial = 0; trial < 60; ++trial) {
      const std::uint32_t r0 = static_cast<std::uint32_t>(random() % (kRows + 100));
      const std::uint32_t c0 = static_cast<std::uint32_t>(random() % 8);
      const std::uint32_t r1 = r0 + static_cast<std::uint32_t>(random() % 4000);
      const std::uint32_t c1 = c0 + static_cast<std::uint32_t>(random() % 4);
      const SheetRect area{0, r0, c0, r1, c1};
      std::vector<Value> read(area_cell_count(area), Value("stale"));
      engine.read_area(area, read);
      std::size_t at = 0;
      for (std::uint32_t row = area.r0; row <= area.r1; ++row) {
        for (std::uint32_t col = area.c0; col <= area.c1; ++col, ++at) {
          const Value expected = engine.value_at({0, row, col});
          ASSERT_TRUE(values_equal(read[at], expected))
              << "row " << row << " col " << col << ": " << shown(read[at]) << " for "
              << shown(expected);
        }
      }
    }
  }
}

// Range functions read their ranges in bands: a band that comes after a fuller one holds none
// of its values, and the cells come in row-major order, so the first error is the first by row.
TEST(EngineColumnWalk, RangeFunctionsMatchCellByCellFolds) {
  std::mt19937 random(7);
  Book book(2);
  constexpr std::uint32_t kRows = 3000;
  fill_random_sheet(book.engine, random, kRows);
  if (::testing::Test::HasFatalFailure()) return;
  (void)book.engine.set_manual_calc(false);
  const std::pair<std::string, SheetRect> ranges[] = {
      {"A1:A3000", {0, 0, 0, 2999, 0}},      {"A1:C3000", {0, 0, 0, 2999, 2}},
      {"B400:E2900", {0, 399, 1, 2899, 4}},  {"C:C", {0, 0, 2, kLastRow, 2}},
      {"A2000:F2100", {0, 1999, 0, 2099, 5}}, {"D1:D1", {0, 0, 3, 0, 3}}};
  const Extent extent = *book.engine.extent(0);
  for (const auto& [range, area] : ranges) {
    SCOPED_TRACE(range);
    book.set("Sheet2!A1", "=COUNTA(Sheet1!" + range + ")");
    book.set("Sheet2!A2", "=SUM(Sheet1!" + range + ")");
    book.set("Sheet2!A3", "=SUMPRODUCT(Sheet1!" + range + ",Sheet1!" + range + ")");
    book.set("Sheet2!A4", "=COUNT(TRANSPOSE(Sheet1!" + range + "))");
    book.set("Sheet2!A5", "=SUM(INDEX(Sheet1!" + range + ",0,1))");  // the first column
    // The last column's fourth cell, seen through the transposed range.
    const std::uint32_t down = std::min(3u, area.r1 - area.r0);
    book.set("Sheet2!A6", "=INDEX(TRANSPOSE(Sheet1!" + range + ")," +
                              std::to_string(area.c1 - area.c0 + 1) + "," +
                              std::to_string(down + 1) + ")");
    const Value corner = book.engine.value_at({0, area.r0 + down, area.c1});
    EXPECT_EQ(book.get("Sheet2!A6"), shown(corner.is_empty() ? Value(0.0) : corner));
    double count = 0, numbers = 0, sum = 0, squares = 0, first_sum = 0;
    std::optional<Value> error, first_error;
    for (std::uint32_t row = area.r0; row <= std::min(area.r1, extent.last_row); ++row) {
      for (std::uint32_t col = area.c0; col <= std::min(area.c1, extent.last_col); ++col) {
        const Value value = book.engine.value_at({0, row, col});
        count += !value.is_empty();
        if (value.is_error() && !error) error = value;
        if (value.is_error() && col == area.c0 && !first_error) first_error = value;
        if (value.is_number()) {
          ++numbers;
          sum += value.number();
          squares += value.number() * value.number();
          if (col == area.c0) first_sum += value.number();
        }
      }
    }
    EXPECT_EQ(book.get("Sheet2!A1"), shown(Value(count)));
    EXPECT_EQ(book.get("Sheet2!A2"), shown(error ? *error : Value(sum)));
    EXPECT_EQ(book.get("Sheet2!A3"), shown(error ? *error : Value(squares)));
    EXPECT_EQ(book.get("Sheet2!A4"), shown(Value(numbers)));
    EXPECT_EQ(book.get("Sheet2!A5"), shown(first_error ? *first_error : Value(first_sum)));
  }
}

// Scans of a range too short to keep its column whole read it in bands of rows, forward and
// backward, and find what a look-up per cell finds.
TEST(EngineColumnWalk, ScansOfShortRangesMatchCellByCellSearches) {
  std::mt19937 random(11);
  Book book(2);
  constexpr std::uint32_t kRows = 60'000;
  fill_random_sheet(book.engine, random, kRows);
  if (::testing::Test::HasFatalFailure()) return;
  (void)book.engine.set_manual_calc(false);
  for (std::uint32_t col = 0; col < 5; ++col) {
    const std::uint32_t r0 = 100 + col * 9000, r1 = r0 + 5000;
    const std::string column(1, static_cast<char>('A' + col));
    const std::string range =
        "Sheet1!" + column + std::to_string(r0 + 1) + ":" + column + std::to_string(r1 + 1);
    SCOPED_TRACE(range);
    const Value probe = book.engine.value_at({0, r0 + 3000, col});
    const double key = probe.is_number() ? probe.number() : 1;
    std::optional<std::uint32_t> first, last;
    double positive = 0;
    for (std::uint32_t row = r0; row <= r1; ++row) {
      const Value value = book.engine.value_at({0, row, col});
      if (!value.is_number()) continue;
      positive += value.number() > 0;
      if (value.number() == key) {
        if (!first) first = row - r0 + 1;
        last = row - r0 + 1;
      }
    }
    book.set("Sheet2!A1", "=MATCH(" + number_to_text(key) + "," + range + ",0)");
    book.set("Sheet2!A2", "=XMATCH(" + number_to_text(key) + "," + range + ",0,-1)");
    book.set("Sheet2!A3", "=COUNTIF(" + range + ",\">0\")");
    EXPECT_EQ(book.get("Sheet2!A1"), first ? std::to_string(*first) : "#N/A");
    EXPECT_EQ(book.get("Sheet2!A2"), last ? std::to_string(*last) : "#N/A");
    EXPECT_EQ(book.get("Sheet2!A3"), shown(Value(positive)));
  }
}

}  // namespace
}  // namespace norva::formula
