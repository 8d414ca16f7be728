#include "norva/engine_formula/graph.hpp"

#include "../src/graph_order.hpp"
#include "../src/key_sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <queue>
#include <random>
#include <string>
#include <tuple>

namespace norva::formula {
namespace {

CellRef cell(std::uint32_t row, std::uint32_t col, SheetId sheet = 0) {
  return {sheet, row, col};
}
Precedent area(std::uint32_t r0, std::uint32_t c0, std::uint32_t r1, std::uint32_t c1,
               SheetId sheet = 0) {
  return Precedent::range(SheetRect{sheet, r0, c0, r1, c1});
}
std::vector<std::uint64_t> sorted_keys(const FlatSet& set) {
  std::vector<std::uint64_t> keys = set.keys();
  std::sort(keys.begin(), keys.end());
  return keys;
}

TEST(DependencyGraph, PrecedentsAreKeptOnceInFirstSeenOrder) {
  DependencyGraph graph;
  std::vector<Precedent> twice{Precedent::cell(0, 0, 0), Precedent::cell(0, 0, 0)};
  graph.link_precedents(cell(0, 1), twice);
  EXPECT_EQ(graph.precedent_areas(cell(0, 1)), (std::vector<SheetRect>{{0, 0, 0, 0, 0}}));

  std::vector<Precedent> mixed{Precedent::cell(0, 0, 0), area(0, 0, 0, 0)};
  graph.link_precedents(cell(0, 1), mixed);
  EXPECT_EQ(graph.precedent_areas(cell(0, 1)).size(), 2u);
  EXPECT_EQ(graph.dependents(cell(0, 0)), std::vector<CellRef>{cell(0, 1)});
}

TEST(DependencyGraph, UnresolvedSheetsHaveNoReverseEdge) {
  DependencyGraph graph;
  std::vector<Precedent> later{Precedent::unresolved("Later"), Precedent::unresolved("Later"),
                               Precedent::unresolved("later")};
  graph.link_precedents(cell(3, 3), later);
  EXPECT_TRUE(graph.precedent_areas(cell(3, 3)).empty());
  EXPECT_EQ(graph.unresolved_sheets(cell(3, 3)), (std::vector<std::string>{"Later", "later"}));
  EXPECT_EQ(graph.formulas_with_unresolved_sheets(), std::vector<CellRef>{cell(3, 3)});
  EXPECT_TRUE(graph.is_formula(cell(3, 3)));
  graph.unlink_precedents(cell(3, 3));
  EXPECT_TRUE(graph.formulas_with_unresolved_sheets().empty());
}

// The interval index must answer exactly what a scan over every edge answers, through links,
// relinks and unlinks of areas of every shape (cells, narrow, block-sized, whole columns, rows).
TEST(DependencyGraph, DependentsMatchBruteForceOverRandomAreas) {
  std::mt19937 gen(12345);
  auto rng = [&] { return static_cast<std::uint32_t>(gen()); };
  auto coordinate = [&](std::uint32_t limit, std::uint32_t hot) {
    return rng() % 4 == 0 ? rng() % limit : rng() % hot;
  };
  DependencyGraph graph;
  std::vector<std::vector<Precedent>> linked(300);
  for (int step = 0; step < 3000; ++step) {
    std::uint32_t formula = rng() % linked.size();
    if (rng() % 5 == 0) {
      graph.unlink_precedents(cell(formula, 5000, 1));
      linked[formula].clear();
      continue;
    }
    std::vector<Precedent> precedents;
    int count = 1 + rng() % 3;
    for (int i = 0; i < count; ++i) {
      SheetId sheet = rng() % 2;
      switch (rng() % 5) {
        case 0:
          precedents.push_back(
              Precedent::cell(sheet, coordinate(kMaxRows, 300), coordinate(kMaxCols, 200)));
          break;
        case 1: {
          std::uint32_t r0 = coordinate(kMaxRows, 300), c0 = coordinate(kMaxCols, 200);
          precedents.push_back(area(r0, c0, std::min(kLastRow, r0 + rng() % 3000),
                                    std::min(kLastCol, c0 + rng() % 8), sheet));
          break;
        }
        case 2: {
          std::uint32_t c0 = coordinate(kMaxCols, 200);
          precedents.push_back(area(0, c0, kLastRow, std::min(kLastCol, c0 + rng() % 70), sheet));
          break;
        }
        case 3: {
          std::uint32_t r0 = coordinate(kMaxRows, 300);
          precedents.push_back(area(r0, 0, std::min(kLastRow, r0 + rng() % 3), kLastCol, sheet));
          break;
        }
        default: {
          std::uint32_t r0 = coordinate(kMaxRows, 300), c0 = coordinate(kMaxCols, 200);
          precedents.push_back(area(r0, c0, std::min(kLastRow, r0 + rng() % 200),
                                    std::min(kLastCol, c0 + rng() % 2000), sheet));
        }
      }
    }
    graph.link_precedents(cell(formula, 5000, 1), precedents);
    linked[formula] = precedents;
  }
  for (int probe = 0; probe < 2000; ++probe) {
    CellRef target{static_cast<SheetId>(rng() % 2), coordinate(kMaxRows, 320),
                   coordinate(kMaxCols, 220)};
    std::vector<CellRef> expected;
    for (std::uint32_t formula = 0; formula < linked.size(); ++formula) {
      for (const Precedent& p : linked[formula]) {
        if (area_contains(p.area, target.sheet, target.row, target.col)) {
          expected.push_back(cell(formula, 5000, 1));
          break;
        }
      }
    }
    ASSERT_EQ(graph.dependents(target), expected)
        << target.sheet << " " << target.row << " " << target.col;
  }
  // The readers of a block, as a cut asks them: small blocks walk their cells, tall ones the map.
  for (int probe = 0; probe < 500; ++probe) {
    const std::uint32_t r0 = coordinate(kMaxRows, 320), c0 = coordinate(kMaxCols, 220);
    const SheetRect block{static_cast<SheetId>(rng() % 2), r0, c0,
                          std::min(kLastRow, r0 + rng() % (probe % 2 == 0 ? 4 : 400000)),
                          std::min(kLastCol, c0 + rng() % 6)};
    std::vector<CellRef> expected;
    for (std::uint32_t formula = 0; formula < linked.size(); ++formula) {
      if (std::ranges::any_of(linked[formula],
                              [&](const Precedent& p) { return areas_intersect(p.area, block); })) {
        expected.push_back(cell(formula, 5000, 1));
      }
    }
    ASSERT_EQ(graph.readers_of_area(block), expected)
        << block.sheet << " " << block.r0 << " " << block.c0 << " " << block.r1 << " " << block.c1;
  }
}

TEST(DependencyGraph, SpillAreaBringsInReadersOfItsCells) {
  DependencyGraph graph;
  std::vector<Precedent> reads_b2{Precedent::cell(0, 1, 1)};
  std::vector<Precedent> reads_column{area(0, 2, kLastRow, 2)};
  graph.link_precedents(cell(10, 10), reads_b2);
  graph.link_precedents(cell(11, 10), reads_column);
  graph.link_precedents(cell(0, 0), {});
  EXPECT_TRUE(graph.dependents(cell(0, 0)).empty());
  graph.set_spill_area(cell(0, 0), SheetRect{0, 0, 0, 2, 2});
  EXPECT_EQ(graph.dependents(cell(0, 0)), (std::vector<CellRef>{cell(10, 10), cell(11, 10)}));
  graph.set_spill_area(cell(0, 0), std::nullopt);
  EXPECT_TRUE(graph.dependents(cell(0, 0)).empty());
}

TEST(DependencyGraph, AffectedCellsAndOrders) {
  DependencyGraph graph;
  EXPECT_EQ(graph.affected_cells(std::vector<CellRef>{cell(0, 0)}).size(), 0u);
  graph.link_precedents(cell(0, 0), std::vector<Precedent>{Precedent::cell(0, 0, 1)});  // A1 =B1
  graph.link_precedents(cell(0, 1), std::vector<Precedent>{Precedent::cell(0, 0, 0)});  // B1 =A1
  graph.link_precedents(cell(0, 2), std::vector<Precedent>{Precedent::cell(0, 0, 0)});  // C1 =A1
  FlatSet affected = graph.affected_cells(std::vector<CellRef>{cell(0, 0)});
  EXPECT_EQ(affected.size(), 3u);
  auto topo = graph.topological_order(affected);
  ASSERT_TRUE(topo.cycle);
  EXPECT_EQ(*topo.cycle, (std::vector<CellRef>{cell(0, 0), cell(0, 1)}));
  RecalcOrder order = graph.recalc_order(affected);
  EXPECT_EQ(order.order, (std::vector<CellRef>{cell(0, 0), cell(0, 1), cell(0, 2)}));
  EXPECT_EQ(order.cycle_cells.size(), 2u);
  EXPECT_TRUE(order.cycle_cells.contains(pack_cell(cell(0, 0))));
  EXPECT_EQ(*order.first_cycle, (std::vector<CellRef>{cell(0, 0), cell(0, 1)}));

  DependencyGraph self;
  self.link_precedents(cell(0, 0), std::vector<Precedent>{Precedent::cell(0, 0, 0)});
  RecalcOrder own = self.order_all_formulas();
  EXPECT_EQ(*own.first_cycle, std::vector<CellRef>{cell(0, 0)});
  EXPECT_TRUE(own.cycle_cells.contains(pack_cell(cell(0, 0))));
}

TEST(DependencyGraph, ReadyCellsRunInSheetRowColumnOrder) {
  DependencyGraph graph;
  // Two chains: Sheet1 (id 1) C5 -> A9, Sheet0 Z1 -> B2.
  graph.link_precedents(cell(8, 0, 1), std::vector<Precedent>{Precedent::cell(1, 4, 2)});
  graph.link_precedents(cell(4, 2, 1), {});
  graph.link_precedents(cell(1, 1, 0), std::vector<Precedent>{Precedent::cell(0, 0, 25)});
  graph.link_precedents(cell(0, 25, 0), {});
  RecalcOrder order = graph.order_all_formulas();
  EXPECT_EQ(order.order,
            (std::vector<CellRef>{cell(0, 25, 0), cell(1, 1, 0), cell(4, 2, 1), cell(8, 0, 1)}));
}

// With no formula reading another, whatever order the changed cells come in.
TEST(DependencyGraph, IndependentCellsRunInSheetRowColumnOrder) {
  DependencyGraph graph;
  const std::vector<CellRef> formulas{cell(3, 0, 1), cell(0, 7, 1), cell(2, 2, 0), cell(0, 4, 0)};
  for (const CellRef& formula : formulas)
    graph.link_precedents(formula, std::vector<Precedent>{Precedent::cell(2, 9, 9)});
  const std::vector<CellRef> ascending{cell(0, 4, 0), cell(2, 2, 0), cell(0, 7, 1), cell(3, 0, 1)};
  EXPECT_EQ(graph.affected_order(formulas).order, ascending);
  EXPECT_EQ(graph.affected_order(std::vector<CellRef>{cell(9, 9, 2)}).order, ascending);
  EXPECT_EQ(graph.order_all_formulas().order, ascending);
}

// Checks an order down the columns against the order of all formulas: the same cells, each
// with its record, by sheet, column and row; each stretch free of reads among its own cells.
void expect_column_order(const DependencyGraph& graph, const RecalcOrder& by_columns,
                         const std::string& what) {
  const RecalcOrder all = graph.order_all_formulas();
  std::vector<std::pair<CellRef, std::uint32_t>> wanted, got;
  for (std::size_t i = 0; i < all.order.size(); ++i)
    wanted.emplace_back(all.order[i], all.records[i]);
  const auto column_major = [](const auto& a, const auto& b) {
    return std::tie(a.first.sheet, a.first.col, a.first.row) <
           std::tie(b.first.sheet, b.first.col, b.first.row);
  };
  std::sort(wanted.begin(), wanted.end(), column_major);
  ASSERT_EQ(by_columns.order.size(), by_columns.records.size()) << what;
  for (std::size_t i = 0; i < by_columns.order.size(); ++i)
    got.emplace_back(by_columns.order[i], by_columns.records[i]);
  EXPECT_EQ(got, wanted) << what;
  for (const RecalcOrder::Stretch& stretch : by_columns.free_stretches) {
    ASSERT_GE(stretch.end - stretch.begin, order::kShortestFreeStretch) << what;
    const CellRef& first = by_columns.order[stretch.begin];
    const CellRef& last = by_columns.order[stretch.end - 1];
    ASSERT_EQ(std::tie(first.sheet, first.col), std::tie(last.sheet, last.col)) << what;
    for (std::uint32_t at = stretch.begin; at < stretch.end; ++at) {
      for (const SheetRect& read : graph.precedent_areas(by_columns.order[at])) {
        const bool meets = read.sheet == first.sheet && read.c0 <= first.col &&
                           first.col <= read.c1 && read.r1 >= first.row && read.r0 <= last.row;
        ASSERT_FALSE(meets && read.r0 != read.r1) << what << ": an area of its own stretch";
        ASSERT_FALSE(meets && graph.is_formula(CellRef{read.sheet, read.r0, read.c0}))
            << what << ": a formula of its own stretch at " << at;
      }
    }
  }
}

// When every precedent lies wholly before its formula, the formulas ascending are the order of
// all formulas; a precedent at or past its formula, or a spill area, leaves the ordering to it.
// Taken down the columns, each formula must read only cells before it in that order; a graph
// reading backwards by rows alone keeps the order by rows.
TEST(DependencyGraph, FormulasReadingBackwardsTakeTheOrderOfAllFormulas) {
  using Links = std::vector<std::pair<CellRef, std::vector<Precedent>>>;
  struct Case {
    const char* what;
    Links links;
    bool by_rows;
    bool by_columns;
  };
  const std::vector<Case> cases = {
      {"a chain linked bottom up",
       {{cell(3, 1), {Precedent::cell(0, 2, 1)}},
        {cell(2, 1), {Precedent::cell(0, 1, 1)}},
        {cell(1, 1), {Precedent::cell(0, 0, 1)}}},
       true, true},
      {"an area above and one ending beside it, an earlier sheet",
       {{cell(5, 2, 1), {area(0, 0, 4, 9, 1), area(5, 0, 5, 1, 1), Precedent::cell(0, 9, 3)}},
        {cell(9, 3, 0), {}},
        {cell(2, 2, 1), {}}},
       true, false},
      {"a cell up and to the right", {{cell(2, 0), {Precedent::cell(0, 1, 1)}}}, true, false},
      {"a column to the left, down to its last row",
       {{cell(1, 2), {area(0, 0, kLastRow, 1)}}, {cell(kLastRow, 1), {Precedent::cell(0, 5, 0)}}},
       false, true},
      {"a sheet not there yet", {{cell(1, 0), {Precedent::unresolved("Later")}}}, true, true},
      {"a cell below", {{cell(1, 0), {Precedent::cell(0, 2, 0)}}, {cell(2, 0), {}}}, false, false},
      {"a cell to the right", {{cell(1, 0), {Precedent::cell(0, 1, 1)}}}, false, false},
      {"itself", {{cell(1, 0), {Precedent::cell(0, 1, 0)}}}, false, false},
      {"an area holding it", {{cell(4, 2), {area(0, 0, 4, 3)}}}, false, false},
      {"an area ending below it, in a column before", {{cell(4, 2), {area(0, 0, 5, 0)}}}, false, true},
      {"a later sheet", {{cell(5, 0, 0), {Precedent::cell(1, 0, 0)}}}, false, false},
  };
  for (const Case& c : cases) {
    DependencyGraph graph;
    for (const auto& [formula, precedents] : c.links)
      graph.link_precedents(formula, precedents);
    const std::optional<RecalcOrder> ascending = graph.formulas_reading_backwards(false);
    ASSERT_EQ(ascending.has_value(), c.by_rows) << c.what;
    const std::optional<RecalcOrder> down = graph.formulas_reading_backwards(true);
    ASSERT_EQ(down.has_value(), c.by_rows || c.by_columns) << c.what;
    const RecalcOrder order = graph.order_all_formulas();
    EXPECT_TRUE(!down || !order.first_cycle) << c.what;
    if (c.by_columns) {
      expect_column_order(graph, *down, c.what);
    } else if (down) {
      EXPECT_EQ(down->order, order.order) << c.what;
      EXPECT_EQ(down->records, order.records) << c.what;
    }
    if (!ascending) continue;
    EXPECT_EQ(ascending->order, order.order) << c.what;
    EXPECT_EQ(ascending->records, order.records) << c.what;
  }

  DependencyGraph spilling;
  spilling.link_precedents(cell(0, 0), {});
  spilling.link_precedents(cell(3, 1), std::vector<Precedent>{Precedent::cell(0, 2, 0)});
  ASSERT_TRUE(spilling.formulas_reading_backwards(false));
  ASSERT_TRUE(spilling.formulas_reading_backwards(true));
  spilling.set_spill_area(cell(0, 0), SheetRect{0, 0, 0, 4, 0});
  EXPECT_FALSE(spilling.formulas_reading_backwards(false));
  EXPECT_FALSE(spilling.formulas_reading_backwards(true));

  // Every formula unlinked again, as a rolled back edit leaves the graph: its freed records make
  // an empty order either way.
  DependencyGraph emptied;
  emptied.link_precedents(cell(2, 1), std::vector<Precedent>{Precedent::cell(0, 1, 1)});
  emptied.link_precedents(cell(3, 1), std::vector<Precedent>{Precedent::cell(0, 2, 1)});
  emptied.unlink_precedents(cell(2, 1));
  emptied.unlink_precedents(cell(3, 1));
  for (const bool by_columns : {false, true}) {
    const std::optional<RecalcOrder> none = emptied.formulas_reading_backwards(by_columns);
    ASSERT_TRUE(none) << by_columns;
    EXPECT_TRUE(none->order.empty() && none->records.empty() && none->free_stretches.empty());
  }

  // Records freed and taken again leave the cells out of entry order; a formula relinked
  // forward and back again counts as it reads now.
  int answered = 0, by_columns = 0;
  for (std::uint32_t seed = 0; seed < 20; ++seed) {
    std::mt19937 random(seed);
    auto pick = [&](std::uint32_t below) {
      return std::uniform_int_distribution<std::uint32_t>(0, below - 1)(random);
    };
    DependencyGraph graph;
    for (int step = 0; step < 200; ++step) {
      const CellRef formula = cell(pick(12), pick(4), pick(2));
      if (pick(6) == 0) {
        graph.unlink_precedents(formula);
        continue;
      }
      // Mostly rows above or an earlier sheet; now and then its own row or the one below. Every
      // other seed reads only columns up to its own, as a sheet filled across from the left.
      std::vector<Precedent> precedents;
      for (std::uint32_t k = pick(3); k > 0; --k) {
        const bool earlier_sheet = formula.sheet == 1 && pick(4) == 0;
        const bool ahead = pick(30) == 0;
        if (!earlier_sheet && !ahead && formula.row == 0) continue;
        const SheetId sheet = earlier_sheet ? 0 : formula.sheet;
        const std::uint32_t row = earlier_sheet ? pick(12)
                                  : ahead       ? formula.row + pick(2)
                                                : pick(formula.row);
        const std::uint32_t col = seed % 2 == 0 ? pick(4) : pick(formula.col + 1);
        precedents.push_back(pick(3) == 0 ? area(row > 0 ? row - 1 : 0, 0, row, col, sheet)
                                          : Precedent::cell(sheet, row, col));
      }
      graph.link_precedents(formula, precedents);
      const std::optional<RecalcOrder> ascending = graph.formulas_reading_backwards(false);
      const std::optional<RecalcOrder> down = graph.formulas_reading_backwards(true);
      ASSERT_TRUE(down || !ascending) << seed << " " << step;
      if (down && (!ascending || down->order != ascending->order)) {
        ++by_columns;
        expect_column_order(graph, *down, std::to_string(seed) + " " + std::to_string(step));
      }
      if (!ascending) continue;
      ++answered;
      const RecalcOrder order = graph.order_all_formulas();
      ASSERT_FALSE(order.first_cycle) << seed << " " << step;
      ASSERT_EQ(ascending->order, order.order) << seed << " " << step;
      ASSERT_EQ(ascending->records, order.records) << seed << " " << step;
    }
  }
  // The walk above must have met graphs that read backwards, not only ones left to the order.
  EXPECT_GT(answered, 100);
  EXPECT_GT(by_columns, 100);
}

// Down the columns, a column's formulas reading none of its own formulas make one free stretch,
// cut where a formula reads one of the stretch; reading a cell of its own column that holds no
// formula cuts nothing, and a chain has none. The records are read in several parts, and a
// column linked bottom up is put back in row order.
TEST(DependencyGraph, ColumnsReadingNoneOfTheirOwnFormulasAreFreeStretches) {
  constexpr std::uint32_t kRows = 30'000, kBreak = 10'000, kShort = 9'000;
  DependencyGraph graph;
  for (std::uint32_t row = 0; row < kRows; ++row) {
    std::vector<Precedent> copy{Precedent::cell(0, row, 0)};
    if (row == kBreak) copy.push_back(Precedent::cell(0, 100, 1));
    graph.link_precedents(cell(row, 1), copy);
    if (row > 0)
      graph.link_precedents(cell(row, 2), std::vector<Precedent>{Precedent::cell(0, row - 1, 2)});
  }
  for (std::uint32_t row = kShort; row-- > 0;) {
    if (row == 5000) continue;  // a number, read by the row below
    std::vector<Precedent> reads{Precedent::cell(0, row, 1)};
    if (row == 5001) reads.push_back(Precedent::cell(0, 5000, 3));
    graph.link_precedents(cell(row, 3), reads);
  }
  const std::optional<RecalcOrder> down = graph.formulas_reading_backwards(true);
  ASSERT_TRUE(down);
  expect_column_order(graph, *down, "columns");
  const std::uint32_t chain = 2 * kRows - 1;  // past columns B and C
  const std::vector<RecalcOrder::Stretch> wanted = {
      {0, kBreak}, {kBreak, kRows}, {chain, chain + kShort - 1}};
  EXPECT_EQ(down->free_stretches, wanted);
}

// The walk numbers cells as it meets them; the order must be the one the ascending numbering
// gives, cycles included, also for walks over records freed and reused by earlier edits.
TEST(DependencyGraph, AffectedOrderIsTheOrderOfTheAffectedCells) {
  for (std::uint32_t seed = 0; seed < 30; ++seed) {
    std::mt19937 random(seed);
    auto pick = [&](std::uint32_t below) {
      return std::uniform_int_distribution<std::uint32_t>(0, below - 1)(random);
    };
    DependencyGraph graph;
    auto link_random = [&](const CellRef& formula) {
      std::vector<Precedent> precedents;
      for (std::uint32_t k = pick(3) + 1; k > 0; --k) {
        const std::uint32_t row = pick(10), col = pick(5);
        precedents.push_back(pick(4) == 0 ? area(row, col, row + pick(3), col + pick(2))
                                          : Precedent::cell(0, row, col));
      }
      graph.link_precedents(formula, precedents);
    };
    for (std::uint32_t k = 0; k < 30; ++k)
      link_random(cell(pick(10), pick(5)));
    graph.set_spill_area(cell(pick(10), pick(5)), SheetRect{0, 4, 1, 6, 2});
    for (int round = 0; round < 12; ++round) {
      std::vector<CellRef> start;
      for (std::uint32_t k = pick(3) + 1; k > 0; --k)
        start.push_back(cell(pick(10), pick(5)));
      const RecalcOrder walked = graph.affected_order(start);
      const RecalcOrder expected = graph.recalc_order(graph.affected_cells(start));
      SCOPED_TRACE(testing::Message() << "seed " << seed << " round " << round);
      EXPECT_EQ(walked.order, expected.order);
      EXPECT_EQ(walked.first_cycle, expected.first_cycle);
      EXPECT_EQ(sorted_keys(walked.cycle_cells), sorted_keys(expected.cycle_cells));
      const CellRef edited = cell(pick(10), pick(5));
      if (pick(2) == 0) {
        graph.unlink_precedents(edited);
      } else {
        link_random(edited);
      }
    }
  }
}

// A literal area given whole is met as its cells are, one by one: through cell entries (looked
// up or, for an area larger than the tables, scanned), narrow, block-wide and whole-column areas.
TEST(DependencyGraph, LiteralAreasAreMetAsTheirCellsAre) {
  for (std::uint32_t seed = 0; seed < 40; ++seed) {
    std::mt19937 random(seed);
    auto pick = [&](std::uint32_t below) {
      return std::uniform_int_distribution<std::uint32_t>(0, below - 1)(random);
    };
    // Literals stand in rows 0-39, columns 0-69; formulas in columns 70-72 read them and
    // each other.
    DependencyGraph graph;
    for (std::uint32_t k = 0; k < 40; ++k) {
      std::vector<Precedent> precedents;
      for (std::uint32_t n = pick(3) + 1; n > 0; --n) {
        const std::uint32_t row = pick(40), col = pick(70);
        switch (pick(5)) {
          case 0: precedents.push_back(area(row, col, row + pick(4), col + pick(3))); break;
          case 1: precedents.push_back(area(0, col, kLastRow, col)); break;
          case 2: precedents.push_back(area(row, 0, row + pick(70), 69)); break;
          case 3: precedents.push_back(Precedent::cell(0, pick(40), 70 + pick(3))); break;
          default: precedents.push_back(Precedent::cell(0, row, col)); break;
        }
      }
      graph.link_precedents(cell(pick(40), 70 + pick(3)), precedents);
    }
    for (int round = 0; round < 6; ++round) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " round " << round);
      std::vector<SheetRect> areas;
      std::vector<CellRef> cells{cell(pick(40), 70 + pick(3))};
      for (std::uint32_t n = pick(4) + 1; n > 0; --n) {
        const std::uint32_t r0 = pick(40), c0 = pick(70);
        areas.push_back({0, r0, c0, std::min(39u, r0 + pick(30)), std::min(69u, c0 + pick(20))});
      }
      std::vector<CellRef> one_by_one = cells;
      for (const SheetRect& at : areas) {
        for (std::uint32_t row = at.r0; row <= at.r1; ++row) {
          for (std::uint32_t col = at.c0; col <= at.c1; ++col)
            one_by_one.push_back(cell(row, col));
        }
      }
      const RecalcOrder whole = graph.affected_order(cells, areas);
      const RecalcOrder expected = graph.affected_order(one_by_one);
      EXPECT_EQ(whole.order, expected.order);
      EXPECT_EQ(whole.first_cycle, expected.first_cycle);
      EXPECT_EQ(sorted_keys(whole.cycle_cells), sorted_keys(expected.cycle_cells));
    }
  }
}

// Orders must be the plain smallest-key-first topological order whatever the numbering of the
// nodes: wide graphs whose edges run both ways in cell order, so ready cells turn up far below
// and above the last one taken. A cyclic graph's leftover must hold its reported cycle.
TEST(DependencyGraph, OrdersTakeTheSmallestReadyCellFirst) {
  struct Case {
    std::uint32_t formulas;
    std::uint32_t back_edges;  // edges that may close cycles
    bool reading_up = false;   // each formula reads only cells before it in key order
  };
  const Case cases[] = {{40, 0},   {40, 3},     {6000, 0},      {6000, 2},
                        {270000, 0}, {40, 0, true}, {6000, 0, true}};
  for (const Case& shape : cases) {
    for (std::uint32_t seed = 0; seed < (shape.formulas > 10000 ? 1u : 3u); ++seed) {
      SCOPED_TRACE(testing::Message() << shape.formulas << " formulas, " << shape.back_edges
                                      << " back edges, reading up " << shape.reading_up
                                      << ", seed " << seed);
      std::mt19937 random(seed);
      auto pick = [&](std::uint32_t below) {
        return std::uniform_int_distribution<std::uint32_t>(0, below - 1)(random);
      };
      // Formula i reads formulas before it in a random placement, so the graph is acyclic
      // until back edges are added; every seventh also reads the seventh before it, so a back
      // edge between two of those closes a long cycle.
      std::vector<CellRef> cells;
      FlatSet taken;
      while (cells.size() < shape.formulas) {
        const CellRef at = cell(pick(1'000'000), pick(16));
        if (taken.try_emplace(pack_cell(at)).second) cells.push_back(at);
      }
      if (shape.reading_up) {
        std::ranges::sort(cells, {}, [](const CellRef& at) { return pack_cell(at); });
      }
      DependencyGraph graph;
      for (std::uint32_t i = 0; i < shape.formulas; ++i) {
        std::vector<Precedent> precedents{Precedent::cell(0, 1'000'001, 0)};
        for (std::uint32_t k = i == 0 ? 0 : pick(3); k > 0; --k) {
          const CellRef read = cells[pick(i)];
          precedents.push_back(Precedent::cell(read.sheet, read.row, read.col));
        }
        std::optional<CellRef> read;
        if (i % 7 == 0 && i / 7 < shape.back_edges) {
          read = cells[7 * ((shape.formulas - 1) / 7 - i / 7)];
        } else if (i % 7 == 0 && i >= 7) {
          read = cells[i - 7];
        }
        if (read) precedents.push_back(Precedent::cell(read->sheet, read->row, read->col));
        graph.link_precedents(cells[i], precedents);
      }

      std::vector<std::uint64_t> keys;
      for (const CellRef& at : cells)
        keys.push_back(pack_cell(at));
      std::sort(keys.begin(), keys.end());
      FlatMap<std::uint32_t> waiting;
      for (std::uint64_t key : keys)
        waiting.insert(key, 0);
      for (std::uint64_t key : keys) {
        for (const CellRef& dep : graph.dependents(unpack_cell(key)))
          ++*waiting.find(pack_cell(dep));
      }
      std::priority_queue<std::uint64_t, std::vector<std::uint64_t>, std::greater<>> ready;
      for (std::uint64_t key : keys) {
        if (*waiting.find(key) == 0) ready.push(key);
      }
      std::vector<CellRef> expected;
      while (!ready.empty()) {
        const CellRef next = unpack_cell(ready.top());
        ready.pop();
        expected.push_back(next);
        for (const CellRef& dep : graph.dependents(next)) {
          if (--*waiting.find(pack_cell(dep)) == 0) ready.push(pack_cell(dep));
        }
      }

      // Listed cells are numbered first, as listed: in random order, and in a few ascending runs.
      std::vector<CellRef> shuffled = cells;
      std::shuffle(shuffled.begin(), shuffled.end(), random);
      std::vector<CellRef> runs = shuffled;
      for (std::size_t part = 0; part < 5; ++part) {
        std::sort(runs.begin() + runs.size() * part / 5, runs.begin() + runs.size() * (part + 1) / 5,
                  [](const CellRef& a, const CellRef& b) { return pack_cell(a) < pack_cell(b); });
      }
      const std::vector<CellRef> value{cell(1'000'001, 0)};
      const RecalcOrder orders[] = {graph.affected_order(value), graph.affected_order(shuffled),
                                    graph.affected_order(runs), graph.order_all_formulas()};
      if (shape.back_edges == 0) {
        ASSERT_EQ(expected.size(), cells.size());
        for (const RecalcOrder& order : orders)
          EXPECT_EQ(order.order, expected);
        EXPECT_EQ(graph.topological_order(taken).order, expected);
        continue;
      }
      ASSERT_LT(expected.size(), cells.size()) << "the back edges close a cycle";
      const std::optional<std::vector<CellRef>> cycle = graph.topological_order(taken).cycle;
      ASSERT_TRUE(cycle.has_value());
      for (const RecalcOrder& order : orders)
        EXPECT_EQ(order.first_cycle, cycle);
      for (std::size_t k = 0; k < cycle->size(); ++k) {
        const CellRef& at = (*cycle)[k];
        EXPECT_NE(*waiting.find(pack_cell(at)), 0u) << "a cycle member was ordered";
        EXPECT_LE(pack_cell(cycle->front()), pack_cell(at));
        // Each member reads the next one.
        const std::vector<CellRef> readers = graph.dependents((*cycle)[(k + 1) % cycle->size()]);
        EXPECT_TRUE(std::ranges::find(readers, at) != readers.end());
      }
    }
  }
}

// Each formula keeps the node of its own cell for the walk; that link must follow the cell through
// relinks, rows moved by a structural edit, a removed sheet and a wholesale unlink, so the walk
// from every cell still finds what a lookup of each cell finds.
TEST(DependencyGraph, AffectedOrderFollowsFormulaCellsThroughEveryChange) {
  enum class Step { Link, Unlink, ShiftRows, RemoveSheet, UnlinkAll };
  // Rows grow by the shifts; the cells looked at cover where they can end.
  constexpr std::uint32_t kRows = 12, kSeenRows = 90;
  for (std::uint32_t seed = 0; seed < 12; ++seed) {
    std::mt19937 random(seed);
    auto pick = [&](std::uint32_t below) {
      return std::uniform_int_distribution<std::uint32_t>(0, below - 1)(random);
    };
    DependencyGraph graph;
    auto random_cell = [&] { return cell(pick(kRows), pick(4), pick(2)); };
    auto link = [&](const CellRef& formula) {
      std::vector<Precedent> precedents;
      for (std::uint32_t k = pick(4); k > 0; --k) {
        const CellRef read = random_cell();
        precedents.push_back(Precedent::cell(read.sheet, read.row, read.col));
      }
      graph.link_precedents(formula, precedents);
    };
    auto every_cell = [&](auto&& visit) {
      for (std::uint32_t sheet = 0; sheet < 2; ++sheet) {
        for (std::uint32_t row = 0; row < kSeenRows; ++row) {
          for (std::uint32_t col = 0; col < 4; ++col)
            visit(cell(row, col, sheet));
        }
      }
    };
    for (std::uint32_t k = 0; k < 40; ++k)
      link(random_cell());
    for (int round = 0; round < 25; ++round) {
      const Step step = pick(8) == 0 ? static_cast<Step>(2 + pick(3)) : static_cast<Step>(pick(2));
      switch (step) {
        case Step::Link:
          link(random_cell());
          break;
        case Step::Unlink:
          graph.unlink_precedents(random_cell());
          break;
        case Step::ShiftRows:
          // Inserted rows drop no cell, so no formula needs unlinking first.
          graph.shift_lines(LineShift{.sheet = pick(2),
                                      .rows = true,
                                      .first = pick(kRows),
                                      .delta = 1 + pick(3),
                                      .band = std::nullopt});
          break;
        case Step::RemoveSheet:
          graph.remove_sheet(pick(2));
          break;
        case Step::UnlinkAll: {
          std::vector<CellRef> all;
          every_cell([&](const CellRef& at) {
            if (graph.is_formula(at)) all.push_back(at);
          });
          graph.unlink_formulas(all);
          ASSERT_EQ(graph.formula_count(), 0u);
          break;
        }
      }
      SCOPED_TRACE(testing::Message() << "seed " << seed << " round " << round);
      // What each formula says it reads is the reference for the reverse edges.
      std::vector<std::pair<CellRef, std::vector<SheetRect>>> reads;
      every_cell([&](const CellRef& at) {
        if (graph.is_formula(at)) reads.emplace_back(at, graph.precedent_areas(at));
      });
      auto readers_by_scan = [&](const SheetRect& area) {
        std::vector<CellRef> found;
        for (const auto& [formula, areas] : reads) {
          if (std::any_of(areas.begin(), areas.end(),
                          [&](const SheetRect& read) { return areas_intersect(read, area); }))
            found.push_back(formula);
        }
        return found;
      };
      const SheetRect part{pick(2), pick(kSeenRows), pick(4), kSeenRows, 3};
      const SheetRect whole{part.sheet, 0, 0, kLastRow, kLastCol};
      EXPECT_EQ(graph.readers_of_area(part), readers_by_scan(part));
      EXPECT_EQ(graph.readers_of_area(whole), readers_by_scan(whole));
      every_cell([&](const CellRef& at) {
        EXPECT_EQ(graph.dependents(at),
                  readers_by_scan(SheetRect{at.sheet, at.row, at.col, at.row, at.col}));
        const std::vector<CellRef> start{at};
        const RecalcOrder walked = graph.affected_order(start);
        const RecalcOrder expected = graph.recalc_order(graph.affected_cells(start));
        EXPECT_EQ(walked.order, expected.order)
            << "from " << at.sheet << "!" << at.row << "," << at.col;
        EXPECT_EQ(walked.first_cycle, expected.first_cycle);
      });
      if (HasFailure()) return;
    }
  }
}

// A structural edit as the engine gives it to the graph: runs of lines inserted or deleted at
// once (one run for a band edit), with the old line each line becomes, none when it is dropped.
struct LineEdit {
  SheetId sheet = 0;
  bool rows = true;
  bool insert = true;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;  // at, count; ascending, apart
  std::optional<std::pair<std::uint32_t, std::uint32_t>> band;

  std::uint32_t lines() const { return rows ? kMaxRows : kMaxCols; }
  std::int64_t delta_after(std::size_t runs_before) const {
    std::int64_t delta = 0;
    for (std::size_t k = 0; k < runs_before; ++k)
      delta += insert ? std::int64_t{runs[k].second} : -std::int64_t{runs[k].second};
    return delta;
  }
  std::optional<std::uint32_t> moved_line(std::uint32_t line) const {
    std::size_t reached = 0;
    while (reached < runs.size() && runs[reached].first <= line)
      ++reached;
    if (!insert && reached > 0 && line < runs[reached - 1].first + runs[reached - 1].second)
      return std::nullopt;
    const std::int64_t to = line + delta_after(reached);
    if (to >= lines()) return std::nullopt;
    return static_cast<std::uint32_t>(to);
  }
  bool in_band(std::uint32_t first, std::uint32_t last) const {
    return !band || (first >= band->first && last <= band->second);
  }
  // The cell after the edit; none when it is dropped.
  std::optional<CellRef> moved(CellRef at) const {
    if (at.sheet != sheet) return at;
    std::uint32_t& along = rows ? at.row : at.col;
    const std::uint32_t across = rows ? at.col : at.row;
    if (!in_band(across, across)) return at;
    const std::optional<std::uint32_t> to = moved_line(along);
    if (!to) return std::nullopt;
    along = *to;
    return at;
  }
  // The area after the edit, when the edit moves it whole or leaves it; none when it cuts,
  // stretches or drops it, or moves part of its lines across.
  std::optional<SheetRect> moved(SheetRect area) const {
    if (area.sheet != sheet) return area;
    const std::uint32_t across0 = rows ? area.c0 : area.r0, across1 = rows ? area.c1 : area.r1;
    if (band && (across1 < band->first || across0 > band->second)) return area;
    if (!in_band(across0, across1)) return std::nullopt;
    std::uint32_t& first = rows ? area.r0 : area.c0;
    std::uint32_t& last = rows ? area.r1 : area.c1;
    const std::optional<std::uint32_t> to_first = moved_line(first), to_last = moved_line(last);
    if (!to_first || !to_last || *to_last - *to_first != last - first) return std::nullopt;
    first = *to_first;
    last = *to_last;
    return area;
  }
  LineShift shift() const {
    const std::vector<LineStep> all = steps();
    return LineShift{sheet, rows, all.front().first, all.front().delta, band};
  }
  // The first line of each moved piece with its delta, as the engine lists them.
  std::vector<LineStep> steps() const {
    std::vector<LineStep> out;
    for (std::size_t k = 0; k < runs.size(); ++k) {
      const std::uint32_t first = insert ? runs[k].first : runs[k].first + runs[k].second;
      if (!out.empty() && out.back().first == first) out.pop_back();
      out.push_back({first, delta_after(k + 1)});
    }
    return out;
  }
};

// The graph after a line edit answers as a graph linked afresh with the moved formulas. A
// formula the edit drops, or whose reads it drops, cuts or stretches, is unlinked first, as the
// engine does. Cells sit near the grid's first and last lines, so that inserted lines push some
// off and deleted ones bring empty lines in at the end; long runs of edits grow the line maps
// past the point where the graph re-keys its tables.
TEST(DependencyGraph, LineEditsMoveTheGraphAsLinkingAfreshDoes) {
  struct Case {
    std::uint32_t seed;
    int edits;             // edits in the run
    int check_every;       // edits between comparisons
    std::uint32_t spread;  // lines near the start that cells and edits use
  };
  const Case cases[] = {{1, 40, 1, 24}, {2, 40, 1, 24}, {3, 60, 1, 12}, {4, 700, 70, 3000}};
  for (const Case& c : cases) {
    std::mt19937 random(c.seed);
    auto pick = [&](std::uint32_t below) {
      return std::uniform_int_distribution<std::uint32_t>(0, below - 1)(random);
    };
    auto row = [&] { return pick(6) == 0 ? kMaxRows - 1 - pick(4) : pick(c.spread); };
    auto col = [&] { return pick(6) == 0 ? kMaxCols - 1 - pick(3) : pick(8); };
    auto random_cell = [&] { return CellRef{pick(2), row(), col()}; };
    std::vector<std::pair<CellRef, std::vector<Precedent>>> model;
    DependencyGraph graph;
    auto find = [&](const CellRef& at) {
      return std::find_if(model.begin(), model.end(), [&](const auto& f) { return f.first == at; });
    };
    auto unlink = [&](const CellRef& at) {
      graph.unlink_precedents(at);
      if (auto found = find(at); found != model.end()) model.erase(found);
    };
    auto link = [&] {
      const CellRef at = random_cell();
      std::vector<Precedent> reads;
      for (std::uint32_t k = pick(3) + 1; k > 0; --k) {
        const CellRef read{pick(3) == 0 ? 1 - at.sheet : at.sheet, row(), col()};
        reads.push_back(pick(3) == 0
                            ? area(read.row, read.col, std::min(read.row + pick(4), kLastRow),
                                   std::min(read.col + pick(3), kLastCol), read.sheet)
                            : Precedent::cell(read.sheet, read.row, read.col));
      }
      graph.link_precedents(at, reads);
      if (auto found = find(at); found != model.end()) {
        found->second = reads;
      } else {
        model.emplace_back(at, reads);
      }
    };
    auto random_edit = [&] {
      LineEdit edit{pick(2), pick(3) != 0, pick(2) == 0, {}, std::nullopt};
      const std::uint32_t spread = edit.rows ? c.spread : 10;
      if (pick(4) == 0) {
        edit.runs.emplace_back(pick(spread), 1 + pick(3));
        const std::uint32_t first = pick(8);
        edit.band.emplace(first, first + pick(4));
      } else {
        std::uint32_t at = pick(spread / 3 + 1);
        for (std::uint32_t k = pick(3) + 1; k > 0; --k) {
          const std::uint32_t count = 1 + pick(3);
          edit.runs.emplace_back(at, count);
          at += count + 1 + pick(spread / 3 + 1);
        }
      }
      return edit;
    };
    auto compare = [&](const std::string& when) {
      SCOPED_TRACE(when);
      DependencyGraph fresh;
      std::vector<CellRef> seen;
      for (const auto& [at, reads] : model) {
        fresh.link_precedents(at, reads);
        seen.push_back(at);
        for (const Precedent& read : reads)
          seen.push_back(CellRef{read.area.sheet, read.area.r0, read.area.c0});
      }
      ASSERT_EQ(graph.formula_count(), fresh.formula_count());
      for (const auto& [at, reads] : model)
        ASSERT_EQ(graph.precedent_areas(at), fresh.precedent_areas(at));
      for (const CellRef& at : seen) {
        ASSERT_EQ(graph.is_formula(at), fresh.is_formula(at));
        ASSERT_EQ(graph.dependents(at), fresh.dependents(at));
        const std::vector<CellRef> start{at};
        ASSERT_EQ(graph.affected_order(start).order, fresh.affected_order(start).order);
      }
      for (SheetId sheet = 0; sheet < 2; ++sheet) {
        const SheetRect whole{sheet, 0, 0, kLastRow, kLastCol};
        ASSERT_EQ(graph.readers_of_area(whole), fresh.readers_of_area(whole));
      }
      ASSERT_EQ(graph.order_all_formulas().order, fresh.order_all_formulas().order);
    };
    for (int k = 0; k < 30; ++k)
      link();
    for (int round = 1; round <= c.edits; ++round) {
      const LineEdit edit = random_edit();
      // What the edit drops or breaks is unlinked first; what it moves moves in the model.
      std::vector<CellRef> broken;
      for (auto& [at, reads] : model) {
        bool whole = edit.moved(at).has_value();
        for (const Precedent& read : reads)
          whole = whole && edit.moved(read.area).has_value();
        if (!whole) broken.push_back(at);
      }
      for (const CellRef& at : broken)
        unlink(at);
      const std::vector<LineStep> steps = edit.steps();
      graph.shift_lines(edit.shift(), std::span(steps).subspan(1));
      for (auto& [at, reads] : model) {
        at = *edit.moved(at);
        for (Precedent& read : reads)
          read.area = *edit.moved(read.area);
      }
      if (pick(2) == 0) link();
      if (pick(3) == 0) unlink(random_cell());
      if (round % c.check_every == 0) {
        compare("seed " + std::to_string(c.seed) + " edit " + std::to_string(round));
        if (HasFailure()) return;
      }
    }
  }
}

// Thousands of formulas, so that records and nodes fill several storage blocks, reading cells
// read by one, two or three of them (readers inline and on the heap): each cell's readers are
// the formulas reading it, also after half of the formulas are unlinked and linked again in
// another order, taking freed records and nodes.
TEST(DependencyGraph, ManyFormulasKeepTheirReaders) {
  constexpr std::uint32_t kFormulas = 12'000;
  DependencyGraph graph;
  // Formula (r, 1) reads (r, 2), read by it alone, (r / 2, 0), read by two formulas, and the
  // formula (r / 3, 1), read by three.
  auto link = [&](std::uint32_t r) {
    std::vector<Precedent> reads{Precedent::cell(0, r, 2), Precedent::cell(0, r / 2, 0)};
    if (r / 3 != r) reads.push_back(Precedent::cell(0, r / 3, 1));
    graph.link_precedents(cell(r, 1), reads);
  };
  auto readers = [&](std::uint32_t first, std::uint32_t count, std::uint32_t except) {
    std::vector<CellRef> out;
    for (std::uint32_t r = first; r < first + count && r < kFormulas; ++r) {
      if (r != except) out.push_back(cell(r, 1));
    }
    return out;
  };
  auto check_readers = [&] {
    for (std::uint32_t r = 0; r < kFormulas; ++r) {
      ASSERT_EQ(graph.dependents(cell(r, 2)), readers(r, 1, kFormulas)) << r;
      ASSERT_EQ(graph.dependents(cell(r, 0)), readers(2 * r, 2, kFormulas)) << r;
      ASSERT_EQ(graph.dependents(cell(r, 1)), readers(3 * r, 3, r)) << r;
    }
  };
  for (std::uint32_t r = 0; r < kFormulas; ++r)
    link(r);
  check_readers();
  for (std::uint32_t r = 1; r < kFormulas; r += 2)
    graph.unlink_precedents(cell(r, 1));
  EXPECT_EQ(graph.formula_count(), kFormulas / 2);
  for (std::uint32_t r = kFormulas - 1; r < kFormulas; r -= 2)
    link(r);
  EXPECT_EQ(graph.formula_count(), kFormulas);
  check_readers();
}

// Many formulas unlinked together leave the graph as unlinking them one at a time does: formulas
// reading cells, areas, other formulas, another sheet and a missing one, some read from another
// sheet, after a row insertion that makes the rows kept apart from where they stand.
TEST(DependencyGraph, ManyFormulasUnlinkedTogetherAnswerAsOneByOne) {
  constexpr std::uint32_t kRows = 3000, kSeenRows = kRows + 3, kCols = 5;
  auto build = [&](DependencyGraph& graph) {
    for (std::uint32_t r = 0; r < kRows; ++r) {
      std::vector<Precedent> left{Precedent::cell(0, r, 0)};
      if (r % 7 == 0) left.push_back(area(r, 0, r + 2, 0));
      if (r % 11 == 0) left.push_back(Precedent::unresolved("Gone"));
      if (r % 5 == 0) left.push_back(Precedent::cell(1, r, 0));
      graph.link_precedents(cell(r, 1), left);
      std::vector<Precedent> right{Precedent::cell(0, r, 2), Precedent::cell(0, r, 1)};
      if (r % 3 == 0) right.push_back(Precedent::cell(0, r / 2, 0));
      graph.link_precedents(cell(r, 3), right);
    }
    for (std::uint32_t r = 0; r < 200; ++r)
      graph.link_precedents(cell(r, 1, 1), std::vector<Precedent>{Precedent::cell(0, r * 9, 3)});
    graph.shift_lines(LineShift{.sheet = 0, .rows = true, .first = 10, .delta = 2, .band = {}});
  };
  auto formulas_in = [&](const DependencyGraph& graph, SheetId sheet, std::uint32_t first_row,
                         std::initializer_list<std::uint32_t> cols) {
    std::vector<CellRef> out;
    for (std::uint32_t col : cols) {
      for (std::uint32_t row = first_row; row < kSeenRows; ++row) {
        if (graph.is_formula(cell(row, col, sheet))) out.push_back(cell(row, col, sheet));
      }
    }
    return out;
  };
  struct Answers {
    std::vector<std::vector<CellRef>> dependents;
    std::vector<std::vector<SheetRect>> reads;
    std::vector<std::vector<std::string>> missing;
    std::vector<CellRef> readers, unresolved;
    bool operator==(const Answers&) const = default;
  };
  auto answers_of = [&](const DependencyGraph& graph) {
    Answers answers;
    for (SheetId sheet = 0; sheet < 2; ++sheet) {
      for (std::uint32_t row = 0; row < kSeenRows; ++row) {
        for (std::uint32_t col = 0; col < kCols; ++col) {
          answers.dependents.push_back(graph.dependents(cell(row, col, sheet)));
          answers.reads.push_back(graph.precedent_areas(cell(row, col, sheet)));
          answers.missing.push_back(graph.unresolved_sheets(cell(row, col, sheet)));
        }
      }
      const std::vector<CellRef> readers = graph.readers_of_area({sheet, 0, 0, kLastRow, kLastCol});
      answers.readers.insert(answers.readers.end(), readers.begin(), readers.end());
    }
    answers.unresolved = graph.formulas_with_unresolved_sheets();
    return answers;
  };
  // Every cell of the block, and its literal columns as areas, reach what the cells reach.
  auto check_orders = [&](const DependencyGraph& graph) {
    std::vector<CellRef> block;
    for (std::uint32_t col = 0; col < kCols; ++col) {
      for (std::uint32_t row = 0; row < kSeenRows; ++row)
        block.push_back(cell(row, col));
    }
    EXPECT_EQ(graph.affected_order(block).order,
              graph.recalc_order(graph.affected_cells(block)).order);
    std::vector<SheetRect> literal_columns;
    std::vector<CellRef> literal_cells;
    for (std::uint32_t col : {0u, 2u}) {
      literal_columns.push_back({0, 0, col, kSeenRows - 1, col});
      for (std::uint32_t row = 0; row < kSeenRows; ++row)
        literal_cells.push_back(cell(row, col));
    }
    EXPECT_EQ(graph.affected_order({}, literal_columns).order,
              graph.recalc_order(graph.affected_cells(literal_cells)).order);
  };
  struct Case {
    const char* name;
    std::function<std::vector<CellRef>(const DependencyGraph&)> listed;
  };
  const Case cases[] = {
      {"both formula columns", [&](const DependencyGraph& g) { return formulas_in(g, 0, 0, {1, 3}); }},
      {"the column the other reads",
       [&](const DependencyGraph& g) { return formulas_in(g, 0, 0, {1}); }},
      {"rows below the top, with literals and repeats",
       [&](const DependencyGraph& g) {
         std::vector<CellRef> listed = formulas_in(g, 0, 500, {3, 1});
         listed.push_back(cell(700, 0));
         listed.push_back(listed.front());
         return listed;
       }},
      {"with a cell far off",
       [&](const DependencyGraph& g) {
         std::vector<CellRef> listed = formulas_in(g, 0, 0, {1, 3});
         listed.push_back(cell(kLastRow, kLastCol));
         return listed;
       }},
      {"both sheets", [&](const DependencyGraph& g) {
         std::vector<CellRef> listed = formulas_in(g, 1, 0, {1});
         const std::vector<CellRef> first = formulas_in(g, 0, 0, {1, 3});
         listed.insert(listed.end(), first.begin(), first.end());
         return listed;
       }},
      {"every formula but one", [&](const DependencyGraph& g) {
         std::vector<CellRef> listed = formulas_in(g, 1, 1, {1});
         const std::vector<CellRef> first = formulas_in(g, 0, 0, {1, 3});
         listed.insert(listed.end(), first.begin(), first.end());
         return listed;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DependencyGraph together, one_by_one;
    build(together);
    build(one_by_one);
    const std::vector<CellRef> listed = c.listed(together);
    together.unlink_formulas(listed);
    for (const CellRef& at : listed)
      one_by_one.unlink_precedents(at);
    EXPECT_EQ(together.formula_count(), one_by_one.formula_count());
    EXPECT_EQ(answers_of(together), answers_of(one_by_one));
    check_orders(together);
    // The freed entries are taken again as before.
    for (DependencyGraph* graph : {&together, &one_by_one}) {
      for (std::uint32_t r = 0; r < 300; ++r) {
        graph->link_precedents(cell(r, 4), std::vector<Precedent>{Precedent::cell(0, r, 0),
                                                                  Precedent::cell(0, r + 1, 3)});
      }
    }
    EXPECT_EQ(answers_of(together), answers_of(one_by_one));
    check_orders(together);
  }
}

// More listed cells than one part of the table walk holds are matched as lookups one by one
// match them, where the rows are kept apart from where they stand and where a cell of another
// sheet makes them go by lookup; the formulas among them are unlinked as one by one.
TEST(DependencyGraph, ManyListedCellsAreMatchedInPartsAsOneByOne) {
  constexpr std::uint32_t kRows = 40'000, kSeenRows = kRows + 3;
  auto build = [&](DependencyGraph& graph) {
    for (std::uint32_t r = 0; r < kRows; ++r) {
      graph.link_precedents(cell(r, 1), std::vector<Precedent>{Precedent::cell(0, r, 0)});
      graph.link_precedents(cell(r, 2), std::vector<Precedent>{Precedent::cell(0, r, 1),
                                                               Precedent::cell(0, r / 2, 0)});
    }
    graph.link_precedents(cell(0, 0, 1), std::vector<Precedent>{Precedent::cell(0, 5, 2)});
    graph.shift_lines(LineShift{.sheet = 0, .rows = true, .first = 100, .delta = 3, .band = {}});
  };
  std::vector<CellRef> block;
  for (std::uint32_t col = 0; col < 3; ++col) {
    for (std::uint32_t row = 0; row < kSeenRows; ++row)
      block.push_back(cell(row, col));
  }
  std::vector<CellRef> with_other_sheet = block;
  with_other_sheet.push_back(cell(0, 0, 1));
  DependencyGraph together, one_by_one;
  build(together);
  build(one_by_one);
  for (const std::vector<CellRef>* listed : {&block, &with_other_sheet}) {
    EXPECT_EQ(together.affected_order(*listed).order,
              together.recalc_order(together.affected_cells(*listed)).order);
  }
  std::vector<CellRef> formulas;
  for (const CellRef& at : block) {
    if (together.is_formula(at)) formulas.push_back(at);
  }
  ASSERT_EQ(formulas.size(), 2 * kRows);
  together.unlink_formulas(formulas);
  for (const CellRef& at : formulas)
    one_by_one.unlink_precedents(at);
  EXPECT_EQ(together.formula_count(), one_by_one.formula_count());
  EXPECT_EQ(together.dependents(cell(0, 5, 0)), one_by_one.dependents(cell(0, 5, 0)));
  EXPECT_EQ(together.affected_order(with_other_sheet).order,
            one_by_one.affected_order(with_other_sheet).order);
}

TEST(DependencyGraph, RemoveSheetKeepsOtherSheetsFormulas) {
  DependencyGraph graph;
  graph.link_precedents(cell(2, 0, 1), std::vector<Precedent>{Precedent::cell(1, 0, 1)});
  graph.link_precedents(cell(1, 0, 1), {});
  graph.link_precedents(cell(0, 0, 0),
                        std::vector<Precedent>{Precedent::cell(1, 1, 0), area(0, 0, 9, 9, 1)});
  EXPECT_EQ(graph.remove_sheet(1), (std::vector<CellRef>{cell(1, 0, 1), cell(2, 0, 1)}));
  EXPECT_TRUE(graph.is_formula(cell(0, 0, 0)));
  EXPECT_TRUE(graph.dependents(cell(1, 0, 1)).empty());
  graph.unlink_precedents(cell(0, 0, 0));  // edges into the removed sheet are already gone
  EXPECT_EQ(graph.formula_count(), 0u);
}

TEST(DependencyGraph, LongChainsNeedNoRecursion) {
  DependencyGraph graph;
  constexpr std::uint32_t kLength = 300'000;
  graph.link_precedents(cell(0, 0), {});
  for (std::uint32_t row = 1; row < kLength; ++row) {
    graph.link_precedents(cell(row, 0), std::vector<Precedent>{Precedent::cell(0, row - 1, 0)});
  }
  // Close the loop at the end to exercise the component search on the whole chain.
  graph.link_precedents(cell(0, 0), std::vector<Precedent>{Precedent::cell(0, kLength - 1, 0)});
  FlatSet affected = graph.affected_cells(std::vector<CellRef>{cell(0, 0)});
  EXPECT_EQ(affected.size(), kLength);
  RecalcOrder order = graph.recalc_order(affected);
  EXPECT_EQ(order.order.size(), kLength);
  EXPECT_EQ(order.first_cycle->size(), kLength);
  EXPECT_EQ(order.cycle_cells.size(), kLength);
}

// Lists already in order, two ascending runs (a spill's pieces, then its anchor), a few runs
// (a block write's columns, repeats across them), more runs than are merged, and any other order
// all end ascending without repeats, as one sort would leave them.
TEST(SortUnique, EveryShapeEndsAsOneSortLeavesIt) {
  std::vector<std::vector<std::uint32_t>> cases = {
      {},
      {5},
      {1, 2, 3, 9},
      {2, 3, 4, 1},
      {1, 4, 7, 2, 4, 8},
      {3, 3, 3},
      {1, 5, 5, 2, 3},
      {4, 5, 1, 2, 0},
      {9, 8, 7, 6},
      {1, 4, 7, 2, 5, 8, 3, 6, 9},
      {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2},
      {2, 3, 1, 2, 0, 4, 3, 5, 1},
      {9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
  };
  // Descending rows make one run per row: as many runs as are merged, one more, and far more.
  for (const std::uint32_t runs : {1024u, 1025u, 5000u}) {
    cases.emplace_back(runs);
    for (std::uint32_t k = 0; k < runs; ++k)
      cases.back()[k] = (runs - k) * 2;
  }
  for (const auto& rows : cases) {
    // Each row stands for a block of that many rows, so that long lists keep the case's runs;
    // lists of many runs are long enough in blocks of five.
    const bool many_runs = rows.size() > 1000;
    for (const std::uint32_t block : many_runs ? std::vector{5u} : std::vector{1u, 3000u}) {
      std::vector<CellRef> cells;
      for (std::uint32_t row : rows) {
        for (std::uint32_t k = 0; k < block; ++k)
          cells.push_back(cell(row * block + k, row % 2));
      }
      std::vector<CellRef> expected = cells;
      std::sort(expected.begin(), expected.end());
      expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
      sort_unique(cells);
      EXPECT_EQ(cells, expected) << ::testing::PrintToString(rows) << " in blocks of " << block;
    }
  }
}

// Items of one key keep the order they came in, whichever way the sort goes: few runs merged,
// many runs sorted by digits, or a short list compared.
TEST(SortByKey, ItemsOfOneKeyKeepTheirOrder) {
  struct Item {
    std::uint64_t key;
    std::uint32_t arrival;
  };
  // Keys rise through each period, pairs sharing one: 9,000 items make one run, 1,125 or 30.
  for (const std::uint32_t period : {2u, 8u, 300u}) {
    for (const std::uint32_t count : {100u, 9000u}) {
      std::vector<Item> items;
      for (std::uint32_t at = 0; at < count; ++at)
        items.push_back({pack_cell(cell((at % period) / 2, 0)), at});
      std::vector<Item> expected = items;
      std::stable_sort(expected.begin(), expected.end(),
                       [](const Item& a, const Item& b) { return a.key < b.key; });
      sort_by_key(items, [](const Item& item) { return item.key; });
      const auto same = [](const Item& a, const Item& b) {
        return a.key == b.key && a.arrival == b.arrival;
      };
      EXPECT_TRUE(std::ranges::equal(items, expected, same))
          << "period " << period << " of " << count;
    }
  }
}

}  // namespace
}  // namespace norva::formula
