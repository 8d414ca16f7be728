// Recalculations that run out of memory while they move, grow, shrink or block spills: the k-th
// allocation from the edit on fails, for every k until the edit goes through. What the engine
// keeps of its spills must stay whole, so that a recalculation afterwards gives what a workbook
// that never failed gives. The test program's allocation functions fail on demand.
#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "engine_test_support.hpp"
#include "failing_allocation.hpp"

namespace norva::formula {
namespace {

using testing::Book;

// Two spills sharing the first rows, one that the other's growth blocks, and formulas reading
// them whole and piece by piece.
void fill(Book& book) {
  book.set("D1", "2");
  book.set("B1", "=SEQUENCE(D1,2)");
  book.set("F1", "=SEQUENCE(3)");
  book.set("B6", "=SEQUENCE(2)");
  book.set("H1", "=SUM(B1#)+C2");
  book.set("H2", "=SUM(F1#)");
}

struct Shown {
  std::vector<SpillRecord> spills;
  std::vector<std::string> values;
  std::optional<Extent> extent;
  friend bool operator==(const Shown&, const Shown&) = default;
};

Shown shown_of(const Book& book) {
  Shown shown{book.engine.sheet_spills(0), {}, book.engine.extent(0)};
  for (std::uint32_t row = 0; row < 10; ++row) {
    for (std::uint32_t col = 0; col < 9; ++col)
      shown.values.push_back(book.get_at(CellRef{0, row, col}));
  }
  return shown;
}

TEST(SpillAllocation, ASpillMovedWhenMemoryRunsOutStaysWhole) {
  struct Case {
    const char* cell;
    const char* input;
  };
  const Case cases[] = {
      {"D1", "6"},                // B1's spill grows over B6's, which is blocked
      {"D1", "1"},                // and shrinks
      {"B1", "=SEQUENCE(D1,3)"},  // and widens
      {"B1", "7"},                // and goes
      {"F1", "=SEQUENCE(2,2)"},   // F1's changes its shape
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cell) + " " + c.input);
    Book expected;
    fill(expected);
    expected.set(c.cell, c.input);
    expected.engine.recalculate_all();
    const Shown wanted = shown_of(expected);
    bool done = false;
    for (long at = 0; !done; ++at) {
      SCOPED_TRACE(at);
      Book book;
      fill(book);
      failing_allocation::fail_after(at);
      try {
        book.set(c.cell, c.input);
        done = true;
      } catch (const std::bad_alloc&) {
      }
      failing_allocation::disarm();
      // The cell may or may not hold its new input; it is written again, as a caller taking
      // the failed step back would write it.
      book.set(c.cell, c.input);
      book.engine.recalculate_all();
      ASSERT_EQ(shown_of(book), wanted);
      // Releasing every spill walks their index.
      ASSERT_TRUE(book.engine.insert_rows(0, 0, 1));
      ASSERT_TRUE(book.engine.delete_rows(0, 0, 1));
      ASSERT_EQ(shown_of(book), wanted);
    }
  }
}

}  // namespace
}  // namespace norva::formula
