// Line shifts of the dependency graph that run out of memory part way: the k-th allocation from
// the shift on fails, for every k until the shift goes through, and each time the graph answers
// as before. The test program's allocation functions fail on demand.
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "failing_allocation.hpp"
#include "norva/engine_formula/graph.hpp"

namespace norva::formula {
namespace {

constexpr std::uint32_t kRows = 40, kCols = 6;

// Formulas of two sheets reading cells, formulas and areas below and beside them, after a row
// inserted at 3 so that the first sheet's line map is no longer the identity.
void link_fixture(DependencyGraph& graph) {
  for (SheetId sheet = 0; sheet < 2; ++sheet) {
    for (std::uint32_t row = 0; row < kRows; ++row) {
      std::vector<Precedent> reads{Precedent::cell(sheet, row, 0),
                                   Precedent::cell(1 - sheet, (row * 7) % kRows, 1)};
      if (row > 0) reads.push_back(Precedent::cell(sheet, row - 1, 2));
      if (row % 4 == 0) reads.push_back(Precedent::range({sheet, row + 1, 0, row + 3, 1}));
      if (row % 9 == 0) reads.push_back(Precedent::range({sheet, row, 3, row + 2, 5}));
      graph.link_precedents(CellRef{sheet, row, 2}, reads);
    }
  }
  // Below, formulas that a deletion of the empty rows between moves up.
  for (std::uint32_t row = kRows + 4; row < kRows + 8; ++row) {
    const Precedent reads[] = {Precedent::cell(0, row, 5), Precedent::range({0, row, 0, row + 1, 1})};
    graph.link_precedents(CellRef{0, row, 4}, reads);
  }
  graph.shift_lines(LineShift{.sheet = 0, .rows = true, .first = 3, .delta = 1, .band = {}});
}

struct Answers {
  std::vector<std::vector<CellRef>> dependents;
  std::vector<std::vector<SheetRect>> reads;
  std::vector<CellRef> readers;
  friend bool operator==(const Answers&, const Answers&) = default;
};

Answers answers_of(const DependencyGraph& graph) {
  Answers answers;
  for (SheetId sheet = 0; sheet < 2; ++sheet) {
    for (std::uint32_t row = 0; row < kRows + 12; ++row) {
      for (std::uint32_t col = 0; col < kCols + 2; ++col) {
        answers.dependents.push_back(graph.dependents(CellRef{sheet, row, col}));
        answers.reads.push_back(graph.precedent_areas(CellRef{sheet, row, col}));
      }
    }
    for (const CellRef& reader : graph.readers_of_area({sheet, 0, 0, kLastRow, kLastCol}))
      answers.readers.push_back(reader);
  }
  return answers;
}

// Whole rows and columns moved by a line map, a band of columns re-keyed cell by cell, and rows
// deleted over two runs.
TEST(DependencyGraphAllocation, AShiftThatRunsOutOfMemoryLeavesTheGraphAsItWas) {
  struct Case {
    const char* name;
    LineShift shift;
    std::vector<LineStep> steps;
  };
  const Case cases[] = {
      {"rows inserted", {.sheet = 0, .rows = true, .first = 10, .delta = 2, .band = {}}, {}},
      {"columns inserted", {.sheet = 1, .rows = false, .first = 3, .delta = 1, .band = {}}, {}},
      {"a band moved down",
       {.sheet = 0, .rows = true, .first = 22, .delta = 3, .band = std::pair{3u, 5u}},
       {}},
      {"rows deleted in two runs",
       {.sheet = 0, .rows = true, .first = kRows + 2, .delta = -1, .band = {}},
       {{kRows + 4, -2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool done = false;
    for (long k = 0; !done; ++k) {
      ASSERT_LT(k, 10'000);
      DependencyGraph graph;
      link_fixture(graph);
      const Answers before = answers_of(graph);
      failing_allocation::fail_after(k);
      try {
        graph.shift_lines(c.shift, c.steps);
        done = true;
      } catch (const std::bad_alloc&) {
      }
      (void)failing_allocation::disarm();
      if (!done) {
        ASSERT_EQ(answers_of(graph), before) << "allocation " << k;
      }
    }
  }
}

// Many formulas unlinked together, some read by others: where memory runs out part way, each
// formula is linked as before or unlinked whole, as the graph unlinked one by one then shows.
TEST(DependencyGraphAllocation, FormulasUnlinkedTogetherAreUnlinkedWholeOrNotAtAll) {
  constexpr std::uint32_t kBlockRows = 2500;
  const auto link_block = [&](DependencyGraph& graph) {
    for (std::uint32_t row = 0; row < kBlockRows; ++row) {
      std::vector<Precedent> reads{Precedent::cell(0, row, 0)};
      if (row % 50 == 0) reads.push_back(Precedent::range({0, row, 0, row + 4, 0}));
      graph.link_precedents(CellRef{0, row, 1}, reads);
      graph.link_precedents(CellRef{0, row, 2}, std::vector<Precedent>{Precedent::cell(0, row, 1)});
    }
    // Readers outside the block keep some of its formulas read.
    for (std::uint32_t row = 0; row < kBlockRows; row += 500)
      graph.link_precedents(CellRef{1, row, 0}, std::vector<Precedent>{Precedent::cell(0, row, 2)});
  };
  std::vector<CellRef> block;
  for (std::uint32_t col = 1; col <= 2; ++col) {
    for (std::uint32_t row = 0; row < kBlockRows; ++row)
      block.push_back(CellRef{0, row, col});
  }
  const auto answers = [&](const DependencyGraph& graph) {
    std::vector<std::vector<CellRef>> out;
    for (SheetId sheet = 0; sheet < 2; ++sheet) {
      for (std::uint32_t row = 0; row < kBlockRows + 5; ++row) {
        for (std::uint32_t col = 0; col < 3; ++col)
          out.push_back(graph.dependents(CellRef{sheet, row, col}));
      }
      out.push_back(graph.readers_of_area({sheet, 0, 0, kLastRow, kLastCol}));
    }
    return out;
  };
  bool done = false;
  for (long k = 0; !done; ++k) {
    ASSERT_LT(k, 10'000);
    DependencyGraph graph;
    link_block(graph);
    failing_allocation::fail_after(k);
    try {
      graph.unlink_formulas(block);
      done = true;
    } catch (const std::bad_alloc&) {
    }
    (void)failing_allocation::disarm();
    DependencyGraph one_by_one;
    link_block(one_by_one);
    for (const CellRef& cell : block) {
      if (!graph.is_formula(cell)) one_by_one.unlink_precedents(cell);
    }
    ASSERT_EQ(graph.formula_count(), one_by_one.formula_count()) << "allocation " << k;
    ASSERT_EQ(answers(graph), answers(one_by_one)) << "allocation " << k;
  }
}

}  // namespace
}  // namespace norva::formula
