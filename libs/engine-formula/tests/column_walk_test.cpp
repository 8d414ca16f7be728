#include <gtest/gtest.h>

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

}  // namespace
}  // namespace norva::formula
