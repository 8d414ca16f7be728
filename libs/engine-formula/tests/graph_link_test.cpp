// Many formulas linked in one call leave the dependency graph as linking them one after another
// does, and running out of memory part way leaves it as it was.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "failing_allocation.hpp"
#include "norva/engine_formula/graph.hpp"

namespace norva::formula {
namespace {

// Enough formulas that they go together.
constexpr std::uint32_t kRows = 1100, kSeenRows = kRows + 4, kCols = 7;

struct Batch {
  std::vector<CellRef> cells;
  std::vector<std::uint32_t> tags;
  std::vector<std::vector<Precedent>> precedents;

  void add(const CellRef& cell, std::vector<Precedent> reads) {
    tags.push_back(static_cast<std::uint32_t>(cells.size()) * 3 + 1);
    cells.push_back(cell);
    precedents.push_back(std::move(reads));
  }
  // The linked cells' records, as link_formulas answers them.
  std::vector<std::uint32_t> link_together(DependencyGraph& graph) const {
    std::vector<DependencyGraph::CellReads> reads;
    for (const std::vector<Precedent>& read : precedents)
      reads.push_back(DependencyGraph::cell_reads(read));
    return graph.link_formulas(cells, tags, reads, [&](std::size_t i) {
      EXPECT_TRUE(reads[i].apart) << i;
      return std::span<const Precedent>(precedents[i]);
    });
  }
  void link_one_by_one(DependencyGraph& graph) const {
    for (std::size_t i = 0; i < cells.size(); ++i)
      graph.link_precedents(cells[i], precedents[i], tags[i]);
  }
};

struct Answers {
  std::vector<std::vector<CellRef>> dependents;
  std::vector<std::vector<SheetRect>> reads;
  std::vector<std::vector<std::string>> missing;
  std::vector<CellRef> readers, unresolved, order;
  std::optional<std::vector<CellRef>> cycle;
  std::vector<std::uint64_t> cycle_cells;
  std::vector<std::uint32_t> tags;
  std::size_t formulas = 0;
  friend bool operator==(const Answers&, const Answers&) = default;
};

Answers answers_of(const DependencyGraph& graph) {
  Answers answers;
  std::vector<CellRef> every;
  for (SheetId sheet = 0; sheet < 3; ++sheet) {
    for (std::uint32_t row = 0; row < kSeenRows; ++row) {
      for (std::uint32_t col = 0; col < kCols; ++col) {
        const CellRef at{sheet, row, col};
        every.push_back(at);
        answers.dependents.push_back(graph.dependents(at));
        answers.reads.push_back(graph.precedent_areas(at));
        answers.missing.push_back(graph.unresolved_sheets(at));
      }
    }
    const std::vector<CellRef> readers = graph.readers_of_area({sheet, 0, 0, kLastRow, kLastCol});
    answers.readers.insert(answers.readers.end(), readers.begin(), readers.end());
  }
  answers.unresolved = graph.formulas_with_unresolved_sheets();
  const RecalcOrder order = graph.affected_order(every);
  answers.order = order.order;
  answers.cycle = order.first_cycle;
  answers.cycle_cells = order.cycle_cells.keys();
  std::ranges::sort(answers.cycle_cells);
  for (std::uint32_t record : order.records)
    answers.tags.push_back(graph.tag(record));
  answers.formulas = graph.formula_count();
  return answers;
}

// Copies down two columns: B reads A beside it, D reads C and the B beside it.
Batch copies() {
  Batch batch;
  for (std::uint32_t row = 0; row < kRows; ++row)
    batch.add({0, row, 1}, {Precedent::cell(0, row, 0)});
  for (std::uint32_t row = 0; row < kRows; ++row)
    batch.add({0, row, 3}, {Precedent::cell(0, row, 2), Precedent::cell(0, row, 1)});
  return batch;
}

// Formulas of the batch read from before, and reading cells other formulas read already.
void readers_before(DependencyGraph& graph) {
  for (std::uint32_t row = 0; row < kRows; row += 50)
    graph.link_precedents({0, row, 5}, std::vector<Precedent>{Precedent::cell(0, row, 1)});
  for (std::uint32_t row = 0; row < kRows; row += 70)
    graph.link_precedents({1, row, 0}, std::vector<Precedent>{Precedent::cell(0, row, 2)});
}

struct Case {
  const char* name;
  std::function<void(DependencyGraph&)> before;
  std::function<Batch()> batch;
  bool whole = true;  // whether all go together, not some or all one by one
  // What `before` leaves, linked where it ends up with no line edit, when it edits lines.
  std::function<void(DependencyGraph&)> placed = nullptr;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"copies reading cells and one another", [](DependencyGraph&) {}, copies},
      {"formulas read from before", readers_before, copies},
      {"after a row insert",
       [](DependencyGraph& graph) {
         readers_before(graph);
         graph.shift_lines(LineShift{.sheet = 0, .rows = true, .first = 10, .delta = 2, .band = {}});
       },
       copies},
      {"reading formulas from before that inserted lines moved",
       [](DependencyGraph& graph) {
         graph.link_precedents({0, 5, 4}, std::vector<Precedent>{Precedent::cell(0, 5, 0)});
         graph.link_precedents({0, 9, 0}, std::vector<Precedent>{Precedent::cell(0, 5, 4)});
         graph.shift_lines(LineShift{.sheet = 0, .rows = false, .first = 4, .delta = 2, .band = {}});
         graph.shift_lines(LineShift{.sheet = 0, .rows = true, .first = 0, .delta = 1, .band = {}});
       },
       [] {
         Batch batch = copies();
         batch.add({0, kRows + 2, 3}, {Precedent::cell(0, 6, 6)});
         batch.add({0, kRows + 3, 3}, {Precedent::cell(0, 10, 0), Precedent::cell(0, 6, 5)});
         return batch;
       },
       true,
       [](DependencyGraph& graph) {
         graph.link_precedents({0, 6, 6}, std::vector<Precedent>{Precedent::cell(0, 6, 0)});
         graph.link_precedents({0, 10, 0}, std::vector<Precedent>{Precedent::cell(0, 6, 6)});
       }},
      {"copies on two sheets", readers_before,
       [] {
         Batch batch = copies();
         for (std::uint32_t row = 0; row < kRows; ++row)
           batch.add({2, row, 4}, {Precedent::cell(2, row, 5), Precedent::cell(0, row, 1)});
         return batch;
       }},
      {"reading formulas below, themselves and other sheets", [](DependencyGraph&) {},
       [] {
         Batch batch;
         for (std::uint32_t row = 0; row < kRows; ++row) {
           std::vector<Precedent> reads{Precedent::cell(0, row + 1, 1)};
           if (row % 5 == 0) reads.push_back(Precedent::cell(0, row, 1));
           if (row % 3 == 0 && row % 5 != 0) reads.push_back(Precedent::cell(2, row, 4));
           if (row % 4 == 0) reads.push_back(Precedent::cell(0, row + 1, 1));  // a repeat
           batch.add({0, row, 1}, std::move(reads));
         }
         return batch;
       }},
      {"areas, missing sheets, whole columns and three cells among copies", readers_before,
       [] {
         Batch batch = copies();
         for (std::size_t i = 0; i < batch.cells.size(); ++i) {
           const std::uint32_t row = batch.cells[i].row;
           if (i % 7 == 0) batch.precedents[i].push_back(Precedent::range({0, row, 0, row + 2, 0}));
           if (i % 11 == 0) batch.precedents[i].push_back(Precedent::unresolved("Gone"));
           if (i % 13 == 0) batch.precedents[i].push_back(Precedent::range({0, 0, 6, kLastRow, 6}));
           if (i % 17 == 0) {
             batch.precedents[i].push_back(Precedent::cell(1, row, 2));
             batch.precedents[i].push_back(Precedent::cell(1, row, 3));
           }
           if (i % 19 == 0) batch.precedents[i].clear();
         }
         return batch;
       },
       false},
      {"relinking formulas present",
       [](DependencyGraph& graph) {
         for (std::uint32_t row = 500; row < 520; ++row)
           graph.link_precedents({0, row, 3}, std::vector<Precedent>{Precedent::cell(0, row, 6)});
       },
       copies, false},
      {"a cell listed twice", [](DependencyGraph&) {},
       [] {
         Batch batch = copies();
         batch.add({0, 7, 1}, {Precedent::cell(0, 9, 6)});
         return batch;
       },
       false},
  };
  return all;
}

TEST(DependencyGraph, FormulasLinkedTogetherAnswerAsOneByOne) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const Batch batch = c.batch();
    DependencyGraph together, one_by_one;
    c.before(together);
    c.before(one_by_one);
    batch.link_together(together);
    batch.link_one_by_one(one_by_one);
    EXPECT_EQ(answers_of(together), answers_of(one_by_one));
    if (c.placed) {
      DependencyGraph placed;
      c.placed(placed);
      batch.link_one_by_one(placed);
      EXPECT_EQ(answers_of(together), answers_of(placed));
    }
    // Unlinked again, the formulas leave the two graphs alike too.
    std::vector<CellRef> half;
    for (std::size_t i = 0; i < batch.cells.size(); i += 2)
      half.push_back(batch.cells[i]);
    together.unlink_formulas(half);
    one_by_one.unlink_formulas(half);
    EXPECT_EQ(answers_of(together), answers_of(one_by_one));
  }
}

// Where memory runs out part way through linking formulas of single cells together, the graph is
// as before; once it goes through, as one by one.
TEST(DependencyGraphAllocation, FormulasLinkedTogetherAreLinkedWholeOrNotAtAll) {
  for (const Case& c : cases()) {
    if (!c.whole) continue;
    SCOPED_TRACE(c.name);
    const Batch batch = c.batch();
    DependencyGraph one_by_one;
    c.before(one_by_one);
    batch.link_one_by_one(one_by_one);
    const Answers linked = answers_of(one_by_one);
    bool done = false;
    for (long k = 0; !done; ++k) {
      ASSERT_LT(k, 10'000);
      DependencyGraph graph;
      c.before(graph);
      const Answers before = answers_of(graph);
      failing_allocation::fail_after(k);
      try {
        batch.link_together(graph);
        done = true;
      } catch (const std::bad_alloc&) {
      }
      (void)failing_allocation::disarm();
      ASSERT_EQ(answers_of(graph), done ? linked : before) << "allocation " << k;
      // What a failure left takes the formulas as a fresh graph does.
      if (!done) {
        batch.link_together(graph);
        ASSERT_EQ(answers_of(graph), linked) << "allocation " << k;
      }
    }
  }
}

// Random blocks of copies down columns, as block writes link them. Each column's formulas read
// one or two cells at fixed offsets (the row above or below, a column aside, another sheet) or a
// cell they all read (as a name gives), now and then an area or a whole column besides, and some
// columns read one another in a cycle; formulas linked before read cells of the block. Linked
// together, they answer as linked one by one, and again once half of them are unlinked.
TEST(DependencyGraph, RandomBlocksLinkedTogetherAnswerAsOneByOne) {
  std::mt19937 random(78);
  const auto pick = [&](std::uint32_t below) {
    return std::uniform_int_distribution<std::uint32_t>(0, below - 1)(random);
  };
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    struct Read {
      SheetId sheet;
      std::int64_t row, col;
      bool fixed;  // the same cell for every formula of the column
    };
    Batch batch;
    const SheetId sheet = pick(3);
    std::vector<std::uint32_t> cols{0, 1, 2, 3, 4, 5, 6};
    std::shuffle(cols.begin(), cols.end(), random);
    cols.resize(2 + pick(3));
    const std::uint32_t first_row = pick(4), last_row = kRows - 1 - pick(4);
    for (std::size_t c = 0; c < cols.size(); ++c) {
      const std::uint32_t col = cols[c];
      std::vector<Read> reads;
      const std::uint32_t count = pick(3);
      for (std::uint32_t n = 0; n < count; ++n) {
        switch (pick(4)) {
          case 0:  // a name's cell, on any sheet
            reads.push_back({pick(3), pick(kSeenRows), pick(kCols), true});
            break;
          case 1:  // another sheet, beside
            reads.push_back({(sheet + 1 + pick(2)) % 3, 0, std::int64_t{pick(3)} - 1, false});
            break;
          default:  // the row above, beside or below, in any column
            reads.push_back({sheet, std::int64_t{pick(3)} - 1, std::int64_t{pick(kCols)} - col, false});
        }
      }
      // The column before reads this one in the same row, and this one the column before: a
      // cycle through both.
      const bool cycle = c > 0 && pick(4) == 0;
      if (cycle) reads.push_back({sheet, 0, std::int64_t{cols[c - 1]} - col, false});
      for (std::uint32_t row = first_row; row <= last_row; ++row) {
        std::vector<Precedent> precedents;
        for (const Read& read : reads) {
          const std::int64_t at_row = read.fixed ? read.row : row + read.row;
          const std::int64_t at_col = read.fixed ? read.col : col + read.col;
          if (at_row < 0 || at_row >= kSeenRows || at_col < 0 || at_col >= kCols) continue;
          precedents.push_back(Precedent::cell(read.sheet, static_cast<std::uint32_t>(at_row),
                                               static_cast<std::uint32_t>(at_col)));
        }
        if (pick(40) == 0) precedents.push_back(Precedent::range({sheet, row, 0, row + 3, 1}));
        if (pick(60) == 0) precedents.push_back(Precedent::range({pick(3), 0, pick(kCols), kLastRow, 6}));
        batch.add({sheet, row, col}, std::move(precedents));
      }
      if (cycle) {
        // ...and the column before reads this one.
        for (std::size_t i = batch.cells.size() - 2 * (last_row - first_row + 1);
             i < batch.cells.size() - (last_row - first_row + 1); ++i) {
          if (batch.cells[i].col == cols[c - 1] && batch.cells[i].row % 5 == 0)
            batch.precedents[i].push_back(Precedent::cell(sheet, batch.cells[i].row, col));
        }
      }
    }
    // Formulas from before, away from the block's cells, reading some of them.
    const auto before = [&](std::mt19937 seeded, DependencyGraph& graph) {
      for (int n = 0; n < 60; ++n) {
        const auto draw = [&](std::uint32_t below) {
          return std::uniform_int_distribution<std::uint32_t>(0, below - 1)(seeded);
        };
        const CellRef at{draw(3), kRows + draw(4), draw(kCols)};
        graph.link_precedents(at, std::vector<Precedent>{Precedent::cell(sheet, draw(kRows), cols[draw(cols.size())]),
                                                         Precedent::cell(draw(3), draw(kSeenRows), draw(kCols))});
      }
    };
    const std::mt19937 seeded(random());
    DependencyGraph together, one_by_one;
    before(seeded, together);
    before(seeded, one_by_one);
    batch.link_together(together);
    batch.link_one_by_one(one_by_one);
    ASSERT_EQ(answers_of(together), answers_of(one_by_one));
    std::vector<CellRef> half;
    for (std::size_t i = round % 2; i < batch.cells.size(); i += 2)
      half.push_back(batch.cells[i]);
    together.unlink_formulas(half);
    one_by_one.unlink_formulas(half);
    ASSERT_EQ(answers_of(together), answers_of(one_by_one));
  }
}

// A block write's formulas, linked together, are ordered as listed without a walk only where that
// is the order the walk gives and none of them reads another: then the list is one free stretch.
// Whatever else reads the block, or however the list differs, the walk orders it.
TEST(DependencyGraph, BlockOrderIsTheWalkedOrderWhereNothingElseReadsTheBlock) {
  // Copies in B and D reading A and C beside them, enough to be shared out in parts.
  constexpr std::uint32_t kBlockRows = 5000;
  const std::vector<SheetRect> literals{{0, 0, 0, kBlockRows - 1, 0}, {0, 0, 2, kBlockRows - 1, 2}};
  struct Listed {
    std::vector<CellRef> cells;
    std::vector<std::uint32_t> records;
    bool own_literal_readers = true;
  };
  struct BlockCase {
    const char* name;
    std::function<void(DependencyGraph&)> before;
    std::function<void(Batch&)> reads;
    std::function<void(DependencyGraph&, Listed&)> listed;
    bool taken;
  };
  const auto nothing = [](DependencyGraph&) {};
  const auto as_linked = [](Batch&) {};
  const auto as_answered = [](DependencyGraph&, Listed&) {};
  const BlockCase cases[] = {
      {"copies reading the literals beside them", nothing, as_linked, as_answered, true},
      {"an area away from the block",
       [](DependencyGraph& graph) {
         graph.link_precedents({0, 0, 9},
                               std::vector<Precedent>{Precedent::range({0, 0, 5, 9, 6})});
       },
       as_linked, as_answered, true},
      {"a formula from before reading a copy",
       [](DependencyGraph& graph) {
         graph.link_precedents({0, 0, 9}, std::vector<Precedent>{Precedent::cell(0, 4000, 3)});
       },
       as_linked, as_answered, false},
      {"an area reading literals",
       [](DependencyGraph& graph) {
         graph.link_precedents({0, 0, 9},
                               std::vector<Precedent>{Precedent::range({0, 10, 0, 20, 0})});
       },
       as_linked, as_answered, false},
      {"a copy reading a copy of the column before", nothing,
       [](Batch& batch) { batch.precedents[kBlockRows + 7].push_back(Precedent::cell(0, 7, 1)); },
       as_answered, false},
      {"a literal's reader left out", nothing, as_linked,
       [](DependencyGraph&, Listed& listed) { listed.own_literal_readers = false; }, false},
      {"a record not answered", nothing, as_linked,
       [](DependencyGraph&, Listed& listed) { listed.records[300] = DependencyGraph::kNoRecord; },
       false},
      {"a cell listed twice", nothing, as_linked,
       [](DependencyGraph&, Listed& listed) {
         listed.cells.push_back(listed.cells.back());
         listed.records.push_back(listed.records.back());
       },
       false},
      {"cells listed by rows", nothing, as_linked,
       [](DependencyGraph&, Listed& listed) {
         std::swap(listed.cells[10], listed.cells[kBlockRows + 10]);
         std::swap(listed.records[10], listed.records[kBlockRows + 10]);
       },
       false},
      {"a spill elsewhere", nothing, as_linked,
       [](DependencyGraph& graph, Listed&) {
         graph.set_spill_area({1, 0, 0}, SheetRect{1, 0, 0, 3, 0});
       },
       false},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    Batch batch;
    for (std::uint32_t col : {1u, 3u}) {
      for (std::uint32_t row = 0; row < kBlockRows; ++row)
        batch.add({0, row, col}, {Precedent::cell(0, row, col - 1)});
    }
    c.reads(batch);
    DependencyGraph graph;
    c.before(graph);
    Listed listed{batch.cells, batch.link_together(graph)};
    c.listed(graph, listed);
    const RecalcOrder walked = graph.affected_order(listed.cells, literals, true, true,
                                                    listed.records, listed.own_literal_readers);
    std::vector<CellRef> cells = listed.cells;
    const std::optional<RecalcOrder> block =
        graph.block_order(cells, literals, listed.records, listed.own_literal_readers);
    ASSERT_EQ(block.has_value(), c.taken);
    if (!block) {
      EXPECT_EQ(cells, listed.cells);
      continue;
    }
    EXPECT_EQ(block->order, walked.order);
    EXPECT_EQ(block->records, walked.records);
    const std::vector<RecalcOrder::Stretch> whole{{0, 2 * kBlockRows}};
    EXPECT_EQ(block->free_stretches, whole);
    EXPECT_EQ(walked.free_stretches, whole);
  }
}

}  // namespace
}  // namespace norva::formula
