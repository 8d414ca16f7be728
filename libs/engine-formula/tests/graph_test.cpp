#include "norva/engine_formula/graph.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace norva::formula {
namespace {

CellRef cell(std::uint32_t row, std::uint32_t col, SheetId sheet = 0) {
  return {sheet, row, col};
}
Precedent area(std::uint32_t r0, std::uint32_t c0, std::uint32_t r1, std::uint32_t c1,
               SheetId sheet = 0) {
  return Precedent::range(SheetRect{sheet, r0, c0, r1, c1});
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

// When every precedent lies wholly before its formula, the formulas ascending are the order of
// all formulas; a precedent at or past its formula, or a spill area, leaves the ordering to it.
TEST(DependencyGraph, FormulasReadingBackwardsTakeTheOrderOfAllFormulas) {
  using Links = std::vector<std::pair<CellRef, std::vector<Precedent>>>;
  struct Case {
    const char* what;
    Links links;
    bool backwards;
  };
  const std::vector<Case> cases = {
      {"a chain linked bottom up",
       {{cell(3, 1), {Precedent::cell(0, 2, 1)}},
        {cell(2, 1), {Precedent::cell(0, 1, 1)}},
        {cell(1, 1), {Precedent::cell(0, 0, 1)}}},
       true},
      {"an area above and one ending beside it, an earlier sheet",
       {{cell(5, 2, 1), {area(0, 0, 4, 9, 1), area(5, 0, 5, 1, 1), Precedent::cell(0, 9, 3)}},
        {cell(9, 3, 0), {}},
        {cell(2, 2, 1), {}}},
       true},
      {"a sheet not there yet", {{cell(1, 0), {Precedent::unresolved("Later")}}}, true},
      {"a cell below", {{cell(1, 0), {Precedent::cell(0, 2, 0)}}, {cell(2, 0), {}}}, false},
      {"a cell to the right", {{cell(1, 0), {Precedent::cell(0, 1, 1)}}}, false},
      {"itself", {{cell(1, 0), {Precedent::cell(0, 1, 0)}}}, false},
      {"an area holding it", {{cell(4, 2), {area(0, 0, 4, 3)}}}, false},
      {"an area ending below it", {{cell(4, 2), {area(0, 0, 5, 0)}}}, false},
      {"a later sheet", {{cell(5, 0, 0), {Precedent::cell(1, 0, 0)}}}, false},
  };
  for (const Case& c : cases) {
    DependencyGraph graph;
    for (const auto& [formula, precedents] : c.links)
      graph.link_precedents(formula, precedents);
    const std::optional<RecalcOrder> ascending = graph.formulas_reading_backwards();
    ASSERT_EQ(ascending.has_value(), c.backwards) << c.what;
    if (!ascending) continue;
    const RecalcOrder order = graph.order_all_formulas();
    EXPECT_FALSE(order.first_cycle) << c.what;
    EXPECT_EQ(ascending->order, order.order) << c.what;
    EXPECT_EQ(ascending->records, order.records) << c.what;
  }

  DependencyGraph spilling;
  spilling.link_precedents(cell(0, 0), {});
  spilling.link_precedents(cell(3, 1), std::vector<Precedent>{Precedent::cell(0, 2, 0)});
  ASSERT_TRUE(spilling.formulas_reading_backwards());
  spilling.set_spill_area(cell(0, 0), SheetRect{0, 0, 0, 4, 0});
  EXPECT_FALSE(spilling.formulas_reading_backwards());

  // Records freed and taken again leave the cells out of entry order; a formula relinked
  // forward and back again counts as it reads now.
  int answered = 0;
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
      // Mostly rows above or an earlier sheet; now and then its own row or the one below.
      std::vector<Precedent> precedents;
      for (std::uint32_t k = pick(3); k > 0; --k) {
        const bool earlier_sheet = formula.sheet == 1 && pick(4) == 0;
        const bool ahead = pick(30) == 0;
        if (!earlier_sheet && !ahead && formula.row == 0) continue;
        const SheetId sheet = earlier_sheet ? 0 : formula.sheet;
        const std::uint32_t row = earlier_sheet ? pick(12)
                                  : ahead       ? formula.row + pick(2)
                                                : pick(formula.row);
        const std::uint32_t col = pick(4);
        precedents.push_back(pick(3) == 0 ? area(row > 0 ? row - 1 : 0, 0, row, col, sheet)
                                          : Precedent::cell(sheet, row, col));
      }
      graph.link_precedents(formula, precedents);
      const std::optional<RecalcOrder> ascending = graph.formulas_reading_backwards();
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
}

// The walk numbers cells as it meets them; the order must be the one the ascending numbering
// gives, cycles included, also for walks over records freed and reused by earlier edits.
TEST(DependencyGraph, AffectedOrderIsTheOrderOfTheAffectedCells) {
  auto sorted_keys = [](const FlatSet& set) {
    std::vector<std::uint64_t> keys = set.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
  };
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

// Lists already in order, two ascending runs (a spill's pieces, then its anchor) and any other
// order all end ascending without repeats, as one sort would leave them.
TEST(SortUnique, EveryShapeEndsAsOneSortLeavesIt) {
  const std::vector<std::vector<std::uint32_t>> cases = {
      {},
      {5},
      {1, 2, 3, 9},
      {2, 3, 4, 1},
      {1, 4, 7, 2, 4, 8},
      {3, 3, 3},
      {1, 5, 5, 2, 3},
      {4, 5, 1, 2, 0},
      {9, 8, 7, 6},
  };
  for (const auto& rows : cases) {
    // Each row stands for a block of that many rows, so that long lists keep the case's runs.
    for (const std::uint32_t block : {1u, 3000u}) {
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

}  // namespace
}  // namespace norva::formula
