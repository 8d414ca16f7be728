// A recalculation may order the cells down a column as whole runs and report each run that
// changed as one area. Whatever the runs read (other runs, themselves up or down, cells breaking
// them, cycles through them), the values and the cells reported must be those of the cell-by-cell
// order, which a volatile formula elsewhere in the book forces, and the values those of a book
// built afresh with the change in place.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine_test_support.hpp"
#include "norva/engine_formula/engine.hpp"
#include "norva/engine_formula/parser.hpp"
#include "norva/platform/worker_pool.hpp"

namespace norva::formula {
namespace {

using testing::Book;
using testing::same_value;
using testing::shown;

constexpr std::uint32_t kRows = 1300;  // 1-based, past two blocks of a column
const char* const kColumns[] = {"A", "B", "C", "D", "E"};

using Input = std::pair<std::string, std::string>;  // cell, input

struct RunCase {
  const char* name;
  std::function<std::vector<Input>()> cells;
  Input change;
};

std::string r(std::uint32_t row) {
  return std::to_string(row);
}

const std::vector<RunCase>& cases() {
  static const std::vector<RunCase> all = {
      {"runs reading runs and one cell",
       [] {
         std::vector<Input> cells{{"D1", "2"}};
         for (std::uint32_t row = 1; row <= kRows; ++row) {
           cells.push_back({"A" + r(row), r(row)});
           cells.push_back({"B" + r(row), "=A" + r(row) + "*$D$1"});
           cells.push_back({"C" + r(row), "=B" + r(row) + "+$D$1"});
         }
         return cells;
       },
       {"D1", "3"}},
      {"a running total reading itself upwards",
       [] {
         std::vector<Input> cells{{"D1", "=E1"}};
         for (std::uint32_t row = 1; row <= kRows; ++row) {
           cells.push_back({"E" + r(row), r(row % 7) + ".5"});
           if (row > 1) cells.push_back({"D" + r(row), "=D" + r(row - 1) + "+E" + r(row)});
         }
         return cells;
       },
       {"E1", "100"}},
      // Met in row order through C1, which every one reads, and evaluated from the bottom up.
      {"a running total reading itself downwards",
       [] {
         std::vector<Input> cells{{"C1", "1"}, {"D" + r(kRows), "=E" + r(kRows)}};
         for (std::uint32_t row = 1; row <= kRows; ++row) {
           cells.push_back({"E" + r(row), r(row % 5)});
           if (row < kRows)
             cells.push_back({"D" + r(row), "=D" + r(row + 1) + "-E" + r(row) + "*$C$1"});
         }
         return cells;
       },
       {"C1", "3"}},
      {"a run broken by other formulas and a literal",
       [] {
         std::vector<Input> cells{{"D1", "2"}};
         for (std::uint32_t row = 1; row <= kRows; ++row) {
           cells.push_back({"A" + r(row), r(row)});
           const std::string b = row == 650   ? "=A650+$D$1*1000"
                                 : row == 651 ? "5"
                                 : row == 900 ? "=A899*2"
                                              : "=A" + r(row) + "*$D$1";
           cells.push_back({"B" + r(row), b});
           cells.push_back({"C" + r(row), "=B" + r(row) + "+$D$1"});
         }
         return cells;
       },
       {"D1", "-1"}},
      {"two runs reading each other row by row",
       [] {
         std::vector<Input> cells{{"B1", "1"}};
         for (std::uint32_t row = 1; row <= kRows; ++row) {
           if (row > 1) cells.push_back({"B" + r(row), "=C" + r(row - 1) + "+1"});
           cells.push_back({"C" + r(row), "=B" + r(row) + "*2"});
         }
         return cells;
       },
       {"B1", "0.5"}},
      {"a run reading itself both ways",
       [] {
         std::vector<Input> cells{{"A1", "1"}, {"B1", "=A1"}, {"B" + r(kRows), "=A1*3"}};
         for (std::uint32_t row = 2; row < kRows; ++row) {
           cells.push_back({"B" + r(row), row <= 650 ? "=B" + r(row - 1) + "+$A$1"
                                                     : "=B" + r(row + 1) + "+$A$1"});
         }
         return cells;
       },
       {"A1", "7"}},
      {"a cycle through a run",
       [] {
         std::vector<Input> cells{{"D1", "2"}};
         for (std::uint32_t row = 1; row <= kRows; ++row) {
           cells.push_back({"A" + r(row), row == 700 ? "=B700+1" : r(row)});
           cells.push_back({"B" + r(row), "=A" + r(row) + "*$D$1"});
           cells.push_back({"C" + r(row), "=B" + r(row) + "-1"});
         }
         return cells;
       },
       {"D1", "4"}},
  };
  return all;
}

void fill(Book& book, const std::vector<Input>& cells) {
  for (const auto& [cell, input] : cells)
    book.set(cell, input);
}

std::vector<CellRef> on_first_sheet(std::vector<CellRef> cells) {
  std::erase_if(cells, [](const CellRef& cell) { return cell.sheet != 0; });
  return cells;
}

TEST(RunOrder, ValuesAndReportedCellsMatchTheCellOrder) {
  for (const RunCase& run_case : cases()) {
    SCOPED_TRACE(run_case.name);
    const std::vector<Input> cells = run_case.cells();
    Book by_runs(2), by_cells(2);
    fill(by_runs, cells);
    fill(by_cells, cells);
    // Nothing reads it, yet while it stands every recalculation orders its cells one by one.
    by_cells.set("Sheet2!A1", "=RAND()");
    const RecalcOutcome ran = by_runs.set(run_case.change.first, run_case.change.second);
    const RecalcOutcome stepped = by_cells.set(run_case.change.first, run_case.change.second);
    EXPECT_EQ(on_first_sheet(changed_cells(ran)), on_first_sheet(changed_cells(stepped)));
    EXPECT_EQ(ran.cycle, stepped.cycle);
    Book fresh(2);
    std::vector<Input> changed_inputs = cells;
    changed_inputs.push_back(run_case.change);
    fill(fresh, changed_inputs);
    for (std::uint32_t row = 1; row <= kRows; ++row) {
      for (const char* col : kColumns) {
        const CellRef cell = by_runs.at(col + r(row));
        const Value value = by_runs.engine.value_at(cell);
        ASSERT_TRUE(same_value(value, by_cells.engine.value_at(cell)))
            << col << row << " " << shown(value) << " by cells "
            << shown(by_cells.engine.value_at(cell));
        ASSERT_TRUE(same_value(value, fresh.engine.value_at(cell)))
            << col << row << " " << shown(value) << " afresh " << shown(fresh.engine.value_at(cell));
      }
    }
  }
}

// Runs in two columns are ordered whole, each reported as one area (the cells in row order would
// alternate between the columns); areas are joined down a column, apart across columns and sheets.
TEST(RunOrder, ChangedRunsAreReportedAsColumnAreas) {
  Book book(2);
  book.set("D1", "2");
  book.set("Sheet2!D1", "=Sheet1!D1");
  for (std::uint32_t row = 1; row <= kRows; ++row) {
    book.set("B" + r(row), "=$D$1*" + r(row));
    book.set("C" + r(row), "=B" + r(row) + "+1");
    book.set("Sheet2!B" + r(row), "=$D$1+" + r(row));
  }
  const RecalcOutcome outcome = book.set("D1", "5");
  const std::vector<SheetRect> wanted = {
      {0, 0, 1, kRows - 1, 1}, {0, 0, 2, kRows - 1, 2}, {1, 0, 1, kRows - 1, 1}};
  EXPECT_EQ(outcome.changed_areas, wanted);
  EXPECT_EQ(outcome.changed, (std::vector<CellRef>{{1, 0, 3}}));
  EXPECT_EQ(book.get("C" + r(kRows)), std::to_string(5 * kRows + 1));
  EXPECT_EQ(book.get("Sheet2!B7"), "12");
}

// Runs down columns that read none of their own cells nor one another are evaluated in parts on
// the worker pool. Whatever the parts meet (errors made and read, texts, a run read by the next
// one, a copy reading a cell of its own column that another part computes), the values and the
// cells reported are those of one thread and of the cell-by-cell order.
constexpr std::uint32_t kLongRows = 20'000;  // parts of a few thousand cells each

// The free stretches of an order, as the names of their first and last cells.
using Stretches = std::vector<std::pair<std::string, std::string>>;

Stretches stretch_names(const RecalcOrder& order) {
  Stretches names;
  const auto name = [&](std::uint32_t at) {
    const CellRef& cell = order.order[at];
    return std::string(kColumns[cell.col]) + r(cell.row + 1);
  };
  for (const RecalcOrder::Stretch& stretch : order.free_stretches)
    names.emplace_back(name(stretch.begin), name(stretch.end - 1));
  return names;
}

struct StretchCase {
  const char* name;
  // The input of the cell in the column at the row (1-based); empty for none.
  std::function<std::string(const char* col, std::uint32_t row)> input;
  Input change;
  Stretches stretches;
};

TEST(RunOrder, FreeStretchesInPartsMatchOneThreadAndTheCellOrder) {
  const std::string last = r(kLongRows);
  const StretchCase cases[] = {
      // E1 reads D1 through an area and joins C's stretch: it reads B, not C.
      {"a run read by the next one",
       [](const char* col, std::uint32_t row) -> std::string {
         if (col == std::string("A")) return r(row % 97);
         if (col == std::string("B")) return "=A" + r(row) + "*$D$1";
         if (col == std::string("C")) return "=B" + r(row) + "+$D$1";
         if (col == std::string("E")) return row == 1 ? "=SUM(D1:D2)+B5" : "";
         return row == 1 && col == std::string("D") ? "2" : "";
       },
       {"D1", "3"},
       {{"B1", "B" + last}, {"C1", "E1"}}},
      {"runs reading neither one another go together",
       [](const char* col, std::uint32_t row) -> std::string {
         if (col == std::string("A")) return r(row % 89);
         if (col == std::string("B")) return "=A" + r(row) + "-$D$1";
         if (col == std::string("C")) return "=$D$1*A" + r(row) + ">40";
         return row == 1 && col == std::string("D") ? "2" : "";
       },
       {"D1", "0.5"},
       {{"B1", "C" + last}}},
      // Texts and functions go to the general evaluator in their places; errors come from
      // programs and from it, and are read on by the next run.
      {"errors and texts among the copies",
       [](const char* col, std::uint32_t row) -> std::string {
         if (col == std::string("A")) return row % 1000 == 7 ? "x" : r(row % 5);
         if (col == std::string("B")) {
           if (row % 4001 == 3) return "=IF(A" + r(row) + ">2,\"big\",A" + r(row) + ")";
           return "=$D$1/A" + r(row);
         }
         if (col == std::string("C")) return "=B" + r(row) + "*2";
         return row == 1 && col == std::string("D") ? "6" : "";
       },
       {"D1", "#N/A"},
       {{"B1", "B" + last}, {"C1", "C" + last}}},
      // B15000 reads B100, computed by another part: the column cannot go in parts, and C, which
      // reads B, goes after it whole.
      {"a copy reading a cell of its own column",
       [](const char* col, std::uint32_t row) -> std::string {
         if (col == std::string("A")) return r(row % 13);
         if (col == std::string("B")) return row == 15'000 ? "=B100+$D$1" : "=A" + r(row) + "*$D$1";
         if (col == std::string("C")) return "=B" + r(row) + "+1";
         return row == 1 && col == std::string("D") ? "2" : "";
       },
       {"D1", "5"},
       {{"C1", "C" + last}}},
  };
  platform::WorkerPool one(1), many(6);
  for (const StretchCase& c : cases) {
    SCOPED_TRACE(c.name);
    Book on_one(2), on_many(2), by_cells(2);
    on_one.engine.set_worker_pool(one);
    on_many.engine.set_worker_pool(many);
    by_cells.set("Sheet2!A1", "=RAND()");
    // Column by column, as a block write or a load registers them: the walk meets each
    // column's cells down the rows.
    for (Book* book : {&on_one, &on_many, &by_cells}) {
      for (const char* col : kColumns) {
        for (std::uint32_t row = 1; row <= kLongRows; ++row) {
          if (const std::string input = c.input(col, row); !input.empty())
            book->set(col + r(row), input);
        }
      }
    }
    const CellRef changed = on_one.at(c.change.first);
    EXPECT_EQ(stretch_names(on_one.engine.graph().affected_order({&changed, 1}, {}, false, true)),
              c.stretches);
    const RecalcOutcome a = on_one.set(c.change.first, c.change.second);
    const RecalcOutcome b = on_many.set(c.change.first, c.change.second);
    const RecalcOutcome stepped = by_cells.set(c.change.first, c.change.second);
    EXPECT_EQ(changed_cells(a), changed_cells(b));
    EXPECT_EQ(a.changed_areas, b.changed_areas);
    EXPECT_EQ(on_first_sheet(changed_cells(a)), on_first_sheet(changed_cells(stepped)));
    for (std::uint32_t row = 1; row <= kLongRows; ++row) {
      for (const char* col : kColumns) {
        const CellRef cell = on_one.at(col + r(row));
        const Value value = on_one.engine.value_at(cell);
        ASSERT_TRUE(same_value(value, on_many.engine.value_at(cell)))
            << col << row << " " << shown(value) << " on many "
            << shown(on_many.engine.value_at(cell));
        ASSERT_TRUE(same_value(value, by_cells.engine.value_at(cell)))
            << col << row << " " << shown(value) << " by cells "
            << shown(by_cells.engine.value_at(cell));
      }
    }
  }
}

// A load calculates every formula once, down the columns when nothing volatile stands: each
// column's copies that read none of its own go in parts, and a running total goes down its
// column. Whatever the columns meet (an error carried down a chain, a copy reading its own
// column across parts, formulas reading a whole block of a column before, a cycle, another
// sheet), the values, the cells reported and the cycle are those of one thread and of the book
// calculated in row order, which a volatile formula forces.
TEST(RunOrder, ALoadCalculatedDownTheColumnsMatchesOneThreadAndTheRowOrder) {
  const std::string last = r(kLongRows);
  // A1 holds the factor the copies read; a cell to their right would keep them in row order.
  const StretchCase cases[] = {
      {"a running total carrying an error from the middle on",
       [](const char* col, std::uint32_t row) -> std::string {
         if (col == std::string("A")) return row == 1 ? "2" : row == 9'000 ? "x" : r(row % 97);
         if (col == std::string("B")) return "=A" + r(row) + "*$A$1";
         if (col == std::string("C")) return row == 1 ? "=B1" : "=C" + r(row - 1) + "+B" + r(row);
         return "";
       },
       {},
       {{"B1", "B" + last}}},
      {"a copy reading its own column, computed by another part",
       [](const char* col, std::uint32_t row) -> std::string {
         if (col == std::string("A")) return row == 1 ? "0" : r(row % 13);
         if (col == std::string("B")) return row == 9'000 ? "=B100+$A$1" : "=A" + r(row) + "/$A$1";
         if (col == std::string("C")) return "=B" + r(row) + "-A" + r(row);
         return "";
       },
       {},
       {{"B1", "B8999"}, {"B9000", "B" + last}, {"C1", "C" + last}}},
      // Every C reads a block of B ending below it: nothing reads backwards by rows.
      {"formulas reading a block of a column before them",
       [](const char* col, std::uint32_t row) -> std::string {
         if (col == std::string("A")) return r(row % 31);
         if (col == std::string("B")) return "=A" + r(row) + "*2";
         if (col == std::string("C")) return "=SUM(B$100:B$120)+A" + r(row);
         if (col == std::string("E")) return "=C" + r(row) + ">B" + r(row);
         return "";
       },
       {},
       {{"B1", "B" + last}, {"C1", "C" + last}, {"E1", "E" + last}}},
      {"a cycle among copies",
       [](const char* col, std::uint32_t row) -> std::string {
         if (col == std::string("A")) return r(row % 7);
         if (col == std::string("B")) return row == 500 ? "=B501+1" : row == 501 ? "=B500" : "=A" + r(row) + "+1";
         return "";
       },
       {},
       {}},
  };
  platform::WorkerPool one(1), many(6);
  for (const StretchCase& c : cases) {
    SCOPED_TRACE(c.name);
    Book on_one(2), on_many(2), by_rows(2);
    on_one.engine.set_worker_pool(one);
    on_many.engine.set_worker_pool(many);
    for (Book* book : {&on_one, &on_many, &by_rows}) {
      book->engine.open_load_log();
      // Row by row, and another sheet reading the first: the order is not the one given.
      for (std::uint32_t row = 1; row <= kLongRows; ++row) {
        for (const char* col : kColumns) {
          if (const std::string input = c.input(col, row); !input.empty()) book->set(col + r(row), input);
        }
        if (row % 3 == 0) book->set("Sheet2!B" + r(row), "=Sheet1!B" + r(row) + "*3");
      }
    }
    by_rows.set("Sheet2!A1", "=RAND()");
    const std::optional<RecalcOrder> order = on_one.engine.graph().formulas_reading_backwards(true);
    EXPECT_EQ(order ? stretch_names(*order) : Stretches{}, c.stretches);
    const RecalcOutcome a = on_one.engine.flush_changes();
    const RecalcOutcome b = on_many.engine.flush_changes();
    const RecalcOutcome stepped = by_rows.engine.flush_changes();
    EXPECT_EQ(changed_cells(a), changed_cells(b));
    EXPECT_EQ(a.changed_areas, b.changed_areas);
    EXPECT_EQ(on_first_sheet(changed_cells(a)), on_first_sheet(changed_cells(stepped)));
    EXPECT_EQ(a.cycle, b.cycle);
    EXPECT_EQ(a.cycle, stepped.cycle);
    for (std::uint32_t row = 1; row <= kLongRows; ++row) {
      for (const std::string& name : {std::string("A"), std::string("B"), std::string("C"),
                                      std::string("D"), std::string("E"), std::string("Sheet2!B")}) {
        const CellRef cell = on_one.at(name + r(row));
        const Value value = on_one.engine.value_at(cell);
        ASSERT_TRUE(same_value(value, on_many.engine.value_at(cell)))
            << name << row << " " << shown(value) << " on many " << shown(on_many.engine.value_at(cell));
        ASSERT_TRUE(same_value(value, by_rows.engine.value_at(cell)))
            << name << row << " " << shown(value) << " by rows " << shown(by_rows.engine.value_at(cell));
      }
    }
  }
}

// Long copies written as blocks, calculated as written, then again after a change: the runs'
// edges read in several parts and the free stretches computed in many, a block whose copies read
// none of one another taken whole as it is listed. Each time the values and the cells reported
// are those of one thread and of the cell-by-cell order.
TEST(RunOrder, LongCopiesWrittenAsBlocksMatchOneThreadAndTheCellOrder) {
  constexpr std::uint32_t kRows = 100'000;
  const auto tree = [](const char* text) {
    return std::make_shared<const Expr>(*parse_formula(text));
  };
  // The columns of A to D given: A numbers from `first` on and a few texts, B and C copies of
  // their formulas reading A, and B, D1 a number.
  const auto block_of = [&](std::vector<std::uint32_t> cols, const char* c_formula,
                            std::uint32_t first = 0) {
    CellBlock block{{0, 0, 0, kRows - 1, 3}, false, {}, {}};
    for (const std::uint32_t col : cols) {
      BlockColumn& column = block.columns.emplace_back(BlockColumn{col, {}});
      const auto formula = static_cast<std::uint32_t>(block.formulas.size());
      if (col == 1) block.formulas.push_back({pack_position(0, 1), tree("=A1*$D$1"), nullptr});
      if (col == 2) block.formulas.push_back({pack_position(0, 2), tree(c_formula), nullptr});
      for (std::uint32_t row = 0; row < (col == 3 ? 1 : kRows); ++row) {
        if (col == 0) {
          const Value value = row % 1000 == 7 ? Value("x") : Value(double((first + row) % 61));
          column.cells.push_back({row, BlockCell::kLiteral, value});
        }
        if (col == 1 || col == 2) column.cells.push_back({row, formula, {}});
        if (col == 3) column.cells.push_back({row, BlockCell::kLiteral, Value(2.0)});
      }
    }
    return block;
  };
  struct BlocksCase {
    const char* name;
    std::vector<CellBlock> blocks;
  };
  // Errors come from programs and from the general evaluator, which takes the IF and the copies
  // reading a text in their places.
  const BlocksCase cases[] = {
      {"one block, a column reading the one before",
       {block_of({0, 1, 2, 3}, "=IF(B1>150,B1-$D$1,B1/(A1-3))")}},
      {"columns apart, none reading another of its block",
       {block_of({3}, ""), block_of({0, 1}, ""), block_of({2}, "=B1/(A1-3)")}},
      {"columns written over themselves",
       {block_of({3}, ""), block_of({0, 1}, ""), block_of({0, 1}, "", 5)}},
  };
  platform::WorkerPool one(1);
  for (const BlocksCase& c : cases) {
    SCOPED_TRACE(c.name);
    Book on_one(2), on_many(2), by_cells(2);
    on_one.engine.set_worker_pool(one);
    by_cells.set("Sheet2!A1", "=RAND()");
    const auto same_as_one_and_stepped = [&](const RecalcOutcome& a, const RecalcOutcome& b,
                                             const RecalcOutcome& stepped) {
      EXPECT_EQ(changed_cells(a), changed_cells(b));
      EXPECT_EQ(a.changed_areas, b.changed_areas);
      EXPECT_EQ(on_first_sheet(changed_cells(a)), on_first_sheet(changed_cells(stepped)));
      for (std::uint32_t row = 0; row < kRows; ++row) {
        for (std::uint32_t col = 1; col <= 2; ++col) {
          const CellRef cell{0, row, col};
          const Value value = on_many.engine.value_at(cell);
          ASSERT_TRUE(same_value(value, on_one.engine.value_at(cell))) << row << "," << col;
          ASSERT_TRUE(same_value(value, by_cells.engine.value_at(cell))) << row << "," << col;
        }
      }
    };
    for (const CellBlock& block : c.blocks) {
      SCOPED_TRACE(block.columns.front().col);
      EngineResult<RecalcOutcome> written[3] = {on_one.engine.write_block(block),
                                                on_many.engine.write_block(block),
                                                by_cells.engine.write_block(block)};
      for (const EngineResult<RecalcOutcome>& outcome : written)
        ASSERT_TRUE(outcome);
      same_as_one_and_stepped(*written[0], *written[1], *written[2]);
    }
    const CellRef d1 = on_many.at("D1");
    const RecalcOrder order = on_many.engine.graph().affected_order({&d1, 1}, {}, false, true);
    EXPECT_FALSE(order.free_stretches.empty());
    SCOPED_TRACE("changed");
    same_as_one_and_stepped(on_one.set("D1", "5"), on_many.set("D1", "5"), by_cells.set("D1", "5"));
  }
}

}  // namespace
}  // namespace norva::formula
