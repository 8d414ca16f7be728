#include "norva/engine_formula/engine.hpp"

#include <algorithm>
#include <functional>
#include <set>
#include <gtest/gtest.h>

#include "engine_test_support.hpp"
#include "norva/engine_formula/functions/lambda.hpp"
#include "norva/engine_formula/parser.hpp"
#include "norva/engine_formula/functions/registry.hpp"
#include "norva/engine_formula/transform.hpp"
#include "norva/platform/worker_pool.hpp"
#include "tree_gen.hpp"

namespace norva::formula {
namespace {

using testing::Book;

struct Scenario {
  const char* what;
  std::vector<std::pair<std::string, std::string>> inputs;  // "name:X" defines a global name
  std::vector<std::pair<std::string, std::string>> expected;
};

void run(const Scenario& scenario) {
  Book book(3);
  for (const auto& [cell, input] : scenario.inputs) {
    if (cell.rfind("name:", 0) == 0) {
      auto added = book.engine.add_defined_name(99, cell.substr(5), std::nullopt, input);
      ASSERT_TRUE(added) << scenario.what << ": " << added.error().message();
    } else {
      book.set(cell, input);
    }
  }
  for (const auto& [cell, value] : scenario.expected) {
    EXPECT_EQ(book.get(cell), value) << scenario.what << " at " << cell;
  }
  EXPECT_EQ(scope_depth(), 0u) << scenario.what;
}

TEST(EngineScenarios, Evaluation) {
  const Scenario scenarios[] = {
      {"operators",
       {{"A1", "2"},
        {"B1", "=A1*3"},
        {"C1", "=1/0"},
        {"D1", "=\"a\"+1"},
        {"E1", "=0^0"},
        {"F1", "=(-8)^3"},
        {"G1", "=#N/A+1/0"},
        {"H1", "=+\"abc\""},
        {"I1", "=50%"},
        {"J1", "=\"1\"+1"},
        {"K1", "=A1/0"},
        {"L1", "=0^-A1"},
        {"M1", "=(-A1)^0.5"},
        {"N1", "=1E308*A1*5"},
        {"O1", "=A1-A1/3"},
        {"P1", "=1/0+#N/A"},
        {"Q1", "=TRUE+A1"}},
       {{"B1", "6"},
        {"C1", "#DIV/0!"},
        {"D1", "#VALUE!"},
        {"E1", "#NUM!"},
        {"F1", "-512"},
        {"G1", "#N/A"},
        {"H1", "abc"},
        {"I1", "0.5"},
        {"J1", "2"},
        {"K1", "#DIV/0!"},
        {"L1", "#DIV/0!"},
        {"M1", "#NUM!"},
        {"N1", "#NUM!"},
        {"O1", "1.33333333333333"},
        {"P1", "#DIV/0!"},
        {"Q1", "3"}}},
      {"an empty cell reads as 0", {{"A1", "=Z9"}}, {{"A1", "0"}}},
      {"chains follow edits",
       {{"A1", "1"}, {"A2", "=A1+1"}, {"A3", "=A2+1"}, {"A1", "5"}},
       {{"A3", "7"}}},
      {"reference operators",
       {{"A2", "4"}, {"C1", "=A1:A3 A2:C2"}, {"C2", "=A1:A2 B5:B6"}, {"C3", "=SUM(A1:A2:A3)"}},
       {{"C1", "4"}, {"C2", "#NULL!"}, {"C3", "4"}}},
      {"broadcasting", {{"A1", "={1,2,3}+{1,2}"}}, {{"A1", "2"}, {"B1", "4"}, {"C1", "#N/A"}}},
      {"unknown functions and arity",
       {{"A1", "=FOO(1)"}, {"A2", "=SUM()"}, {"A3", "=NOW(1)"}},
       {{"A1", "#NAME?"}, {"A2", "#VALUE!"}, {"A3", "#VALUE!"}}},
      {"3-D spans in aggregates",
       {{"A1", "4"},
        {"Sheet2!A1", "1"},
        {"Sheet3!A1", "2"},
        {"B1", "=SUM(Sheet1:Sheet3!A1)"},
        {"B2", "=SUM(Sheet1:Nowhere!A1)"},
        {"B3", "=Sheet1:Sheet3!A1"}},
       {{"B1", "7"}, {"B2", "#REF!"}, {"B3", "#VALUE!"}}},
      {"unions in aggregates",
       {{"A1", "1"}, {"B2", "2"}, {"C1", "=SUM((A1,B2))"}, {"C2", "=(A1,B2)"}},
       {{"C1", "3"}, {"C2", "#VALUE!"}}},
      {"a union name spreads in aggregates",
       {{"A1", "1"},
        {"B2", "2"},
        {"name:U", "=Sheet1!$A$1,Sheet1!$B$2"},
        {"C1", "=SUM(U)"},
        {"C2", "=SUM((U))"},
        {"C3", "=U"}},
       {{"C1", "3"}, {"C2", "3"}, {"C3", "#VALUE!"}}},
      {"a name defined through itself", {{"name:N", "=N+N"}, {"A1", "=N"}}, {{"A1", "#NAME?"}}},
      {"names defined through each other",
       {{"name:X", "=Y"}, {"name:Y", "=X"}, {"A1", "=X"}},
       {{"A1", "#NAME?"}}},
      {"names that double at every level stop within the budget",
       {{"name:Lv_1", "=1"},
        {"name:Lv_2", "=Lv_1+Lv_1"},
        {"name:Lv_3", "=Lv_2+Lv_2"},
        {"name:Lv_4", "=Lv_3+Lv_3"},
        {"name:Lv_5", "=Lv_4+Lv_4"},
        {"name:Lv_6", "=Lv_5+Lv_5"},
        {"name:Lv_7", "=Lv_6+Lv_6"},
        {"name:Lv_8", "=Lv_7+Lv_7"},
        {"name:Lv_9", "=Lv_8+Lv_8"},
        {"name:Lv_10", "=Lv_9+Lv_9"},
        {"name:Lv_11", "=Lv_10+Lv_10"},
        {"name:Lv_12", "=Lv_11+Lv_11"},
        {"name:Lv_13", "=Lv_12+Lv_12"},
        {"name:Lv_14", "=Lv_13+Lv_13"},
        {"name:Lv_15", "=Lv_14+Lv_14"},
        {"name:Lv_16", "=Lv_15+Lv_15"},
        {"name:Lv_17", "=Lv_16+Lv_16"},
        {"name:Lv_18", "=Lv_17+Lv_17"},
        {"name:Lv_19", "=Lv_18+Lv_18"},
        {"name:Lv_20", "=Lv_19+Lv_19"},
        {"A1", "=Lv_10"},
        {"A2", "=Lv_20"}},
       {{"A1", "512"}, {"A2", "#NAME?"}}},
      {"relative names move with the cell",
       {{"D3", "7"}, {"name:Rel", "=B1"}, {"C3", "=Rel"}},
       {{"C3", "7"}}},
      {"a name wraps around the grid",
       {{"A1", "5"}, {"name:L", "=B1"}, {"XFD1", "=L"}},
       {{"XFD1", "5"}}},
      {"LET and LAMBDA",
       {{"A1", "=LET(x,2,x*3)"},
        {"A2", "=LAMBDA(x,x+1)(2)"},
        {"A3", "=LAMBDA(x,y,ISOMITTED(y))(1)"},
        {"A4", "=LAMBDA(x,x)(1,2)"},
        {"A5", "=LAMBDA(x,x)"},
        {"A6", "=LAMBDA(x,X,x)(1)"},
        {"A7", "=LET(x,1,LAMBDA(y,x+y)(2))"},
        {"A8", "=LET(x,1,LET(x,5,x))"},
        {"A9", "=LET(f,LAMBDA(v,v*2),f(4))"},
        {"A10", "=LET(SUM,LAMBDA(v,v),SUM(1,2))"},
        {"A11", "=LET(x,C1:C2,SUM(x))"},
        {"C1", "3"},
        {"C2", "4"},
        {"A12", "=LAMBDA(_xlpm.x,x+1)(1)"},
        {"A13", "=LET(x,1,x,2)"}},
       {{"A1", "6"},
        {"A2", "3"},
        {"A3", "TRUE"},
        {"A4", "#VALUE!"},
        {"A5", "#CALC!"},
        {"A6", "#VALUE!"},
        {"A7", "3"},
        {"A8", "5"},
        {"A9", "8"},
        {"A10", "3"},
        {"A11", "7"},
        {"A12", "2"},
        {"A13", "#VALUE!"}}},
      {"recursion through a name stops at 64 levels",
       {{"name:F", "=LAMBDA(n,IF(n<=0,0,1+F(n-1)))"}, {"A1", "=F(63)"}, {"A2", "=F(64)"}},
       {{"A1", "63"}, {"A2", "#NUM!"}}},
      {"arrays built from references are capped",
       {{"A1", "=Sheet2!B2:XFD1048576"}, {"A2", "=SUM(Sheet2!B2:XFD1048576)"}},
       {{"A1", "#NUM!"}, {"A2", "0"}}},
      {"whole columns clip to the used extent",
       {{"A1", "1"}, {"A2", "2"}, {"C1", "=A:A"}},
       {{"C1", "1"}, {"C2", "2"}, {"C3", ""}}},
      {"spilling and the spill operator",
       {{"B2", "={1,2;3,4}"}, {"E1", "=SUM(B2#)"}, {"E2", "=A1#"}, {"E3", "=E1#"}},
       {{"B2", "1"},
        {"C2", "2"},
        {"B3", "3"},
        {"C3", "4"},
        {"E1", "10"},
        {"E2", "#REF!"},
        {"E3", "10"}}},
      {"a blocked spill", {{"C3", "9"}, {"B2", "={1,2;3,4}"}}, {{"B2", "#SPILL!"}, {"C2", ""}}},
      {"a spill at the edge of the grid",
       {{"A1048576", "={1;2}"}, {"XFD1", "={1,2}"}},
       {{"A1048576", "#SPILL!"}, {"XFD1", "#SPILL!"}}},
      {"cycles hold 0",
       {{"A1", "=B1"}, {"B1", "=A1+1"}, {"C1", "=A1+5"}},
       {{"A1", "0"}, {"B1", "0"}, {"C1", "5"}}},
      {"an empty array literal is no array", {{"A1", "={1}"}}, {{"A1", "1"}}},
  };
  for (const Scenario& scenario : scenarios)
    run(scenario);
}

TEST(EngineCells, CoordinatesAndSheetsAreChecked) {
  Book book(2);
  EXPECT_TRUE(book.engine.set_cell_from_text(CellRef{0, kLastRow, kLastCol}, "1"));
  EXPECT_EQ(book.engine.set_cell_from_text(CellRef{0, kMaxRows, 0}, "=1+").error().message(),
            "cell coordinate out of range");
  EXPECT_EQ(book.engine.set_cell_from_text(CellRef{7, 0, 0}, "1").error().message(),
            "unknown sheet SheetId(7)");
  EXPECT_EQ(book.engine.set_cell_from_text(CellRef{0, 0, 0}, "=1+").error().kind,
            EngineError::Kind::InvalidFormula);
  EXPECT_EQ(book.engine.add_sheet("sheet1").error().message(),
            "a sheet named `sheet1` already exists");
  EXPECT_EQ(book.engine.add_sheet("").error().message(), "a sheet name cannot be empty");
  EXPECT_EQ(book.engine.move_sheet(0, 2).error().message(), "sheet position 2 out of range");
}

TEST(EngineCells, ContentIsNormalised) {
  Book book;
  CellRef a1 = book.at("A1");
  book.engine.set_cell(a1, CellContent::literal(Value(1.0 / 0.0)));
  EXPECT_EQ(book.get("A1"), "#NUM!");
  Array pair{1, 2, {Value(5.0), Value(6.0)}};
  book.engine.set_cell(a1, CellContent::literal(Value(pair)));
  EXPECT_EQ(book.get("A1"), "5");
  book.engine.set_cell(a1, CellContent::literal(Value(Array{})));
  EXPECT_EQ(book.get("A1"), "#VALUE!");

  struct TextCase {
    const char* input;
    ValueKind kind;
    const char* shown;
  };
  const TextCase cases[] = {
      {"'123", ValueKind::Text, "123"},     {"true", ValueKind::Bool, "TRUE"},
      {" 12", ValueKind::Text, " 12"},      {"#n/a", ValueKind::Error, "#N/A"},
      {"1,234", ValueKind::Number, "1234"}, {"50%", ValueKind::Number, "0.5"}};
  for (const TextCase& c : cases) {
    auto content = parse_cell_content(c.input);
    ASSERT_TRUE(content) << c.input;
    ASSERT_TRUE(content->as_literal()) << c.input;
    EXPECT_EQ(content->as_literal()->value.kind(), c.kind) << c.input;
    EXPECT_EQ(testing::shown(content->as_literal()->value), c.shown) << c.input;
  }
}

// Cells holding one shared text read it, compare it and feed formulas like any text, and each
// keeps it through the others' changes and the handle's end.
TEST(EngineCells, SharedTextsReadLikeOwnTexts) {
  Book book;
  {
    const SharedText text(std::string(5000, 'q'));
    const SharedText empty;
    ASSERT_TRUE(book.engine.set_cell_text(book.at("A1"), text));
    ASSERT_TRUE(book.engine.set_cell_text(book.at("A2"), text));
    ASSERT_TRUE(book.engine.set_cell_text(book.at("A3"), empty));
    EXPECT_EQ(book.engine.value_at(book.at("A3")).as_text(), "");
  }
  book.set("B1", "=LEN(A1)+LEN(A2)");
  book.set("B2", "=A1=A2");
  EXPECT_EQ(book.get("B1"), "10000");
  EXPECT_EQ(book.get("B2"), "TRUE");
  book.set("A1", "7");
  EXPECT_EQ(book.get("B1"), "5001");
  EXPECT_EQ(book.engine.value_at(book.at("A2")).as_text(), std::string(5000, 'q'));
  // Another shared text replaces the first in its cell only.
  ASSERT_TRUE(book.engine.set_cell_text(book.at("A1"), SharedText("ab")));
  EXPECT_EQ(book.get("B1"), "5002");
  EXPECT_EQ(book.get("B2"), "FALSE");
}

TEST(EngineCells, ExtentFollowsRowsAndColumnsSeparately) {
  Book book;
  book.set("C2", "1");
  book.set("A5", "1");
  EXPECT_EQ(book.engine.extent(0), (Extent{4, 2}));
  book.set("A5", "");
  EXPECT_EQ(book.engine.extent(0), (Extent{1, 2}));
  book.set("C2", "");
  EXPECT_FALSE(book.engine.extent(0));
}

// Cells far apart: clearing the last one finds the one before it across long empty stretches of
// rows and columns, and deleted or inserted rows carry the counts of cells along with them.
TEST(EngineCells, ExtentFindsTheLastCellAcrossEmptyStretches) {
  Book book;
  for (const CellRef& cell : {CellRef{0, 2, 1}, CellRef{0, 1500, 4000}, CellRef{0, 70000, 3},
                              CellRef{0, 1048575, 0}, CellRef{0, 1048575, 7}})
    ASSERT_TRUE(book.engine.set_cell_from_text(cell, "1"));
  EXPECT_EQ(book.engine.extent(0), (Extent{1048575, 4000}));
  ASSERT_TRUE(book.engine.delete_rows(0, 10, 100));
  EXPECT_EQ(book.engine.extent(0), (Extent{1048475, 4000}));
  ASSERT_TRUE(book.engine.insert_rows(0, 0, 50));
  EXPECT_EQ(book.engine.extent(0), (Extent{1048525, 4000}));
  struct Step {
    CellRef cleared;
    std::optional<Extent> left;
  };
  const Step steps[] = {{{0, 1048525, 0}, Extent{1048525, 4000}},
                        {{0, 1048525, 7}, Extent{69950, 4000}},
                        {{0, 69950, 3}, Extent{1450, 4000}},
                        {{0, 1450, 4000}, Extent{52, 1}},
                        {{0, 52, 1}, std::nullopt}};
  for (const Step& step : steps) {
    ASSERT_TRUE(book.engine.clear_cell(step.cleared));
    EXPECT_EQ(book.engine.extent(0), step.left) << "after row " << step.cleared.row;
  }
}

TEST(EngineRecalc, OutcomesListChangedCellsOnce) {
  Book book;
  EXPECT_TRUE(book.set("A1", "1").changed.empty());  // nothing reads it
  book.set("B1", "=A1*2");
  RecalcOutcome outcome = book.set("A1", "2");
  EXPECT_EQ(outcome.changed, std::vector<CellRef>{book.at("B1")});
  EXPECT_TRUE(book.set("A1", "2").changed.empty());  // same value again
  outcome = book.set("C1", "=1+1");
  EXPECT_EQ(outcome.changed, std::vector<CellRef>{book.at("C1")});
}

// A formula reads the cell evaluated just before it through that cell's slot; once the pass is
// over, the slot may move (the cell table grows), and later reads must not use it.
TEST(EngineRecalc, TheLastEvaluatedCellIsReadAfreshOnceItsSlotMoves) {
  Book book;
  book.set("A1", "1");
  book.set("B1", "=A1+1");
  for (int row = 1; row <= 5000; ++row)
    book.set("D" + std::to_string(row), std::to_string(row));
  book.set("B1", "7");
  EXPECT_EQ(book.get("B1"), "7");
  book.set("C1", "=B1*10");
  EXPECT_EQ(book.get("C1"), "70");
  book.set("B1", "=A1+2");
  book.set("E1", "=B1+C1");  // C1 is evaluated right after B1, E1 in a pass of its own
  EXPECT_EQ(book.get("E1"), "33");
}

// A recalculation reads the formula cells a formula reads by their index in their own sheet's
// formula list. Each case builds a book, edits one cell and checks the readers.
TEST(EngineRecalc, FormulaCellsReadByIndexGiveTheirOwnValues) {
  struct Case {
    const char* what;
    int sheets;
    std::vector<std::pair<std::string, std::string>> writes;
    std::pair<std::string, std::string> edit;
    std::vector<std::pair<std::string, std::string>> expected;
  };
  // A1 and nine formulas of it, all read by B1.
  std::vector<std::pair<std::string, std::string>> ten_formulas = {{"A1", "=1"}};
  std::string ten_reads = "=A1";
  for (int row = 2; row <= 10; ++row) {
    ten_formulas.emplace_back("A" + std::to_string(row), "=A1+" + std::to_string(row - 1));
    ten_reads += "+A" + std::to_string(row);
  }
  ten_formulas.emplace_back("B1", ten_reads);
  const std::vector<Case> cases = {
      // Both sheets' first formulas stand at A1: the index alone does not name the sheet.
      {"another sheet",
       2,
       {{"Sheet1!A1", "=2"}, {"Sheet2!A1", "=5"}, {"Sheet2!B1", "=Sheet1!A1+1"}},
       {"Sheet1!A1", "=3"},
       {{"Sheet2!B1", "4"}, {"Sheet2!A1", "5"}}},
      // A1's first entry goes to C1, A1's new formula takes another.
      {"an entry reused elsewhere",
       1,
       {{"A1", "=1"}, {"B1", "=A1*10"}, {"A1", "4"}, {"C1", "=7"}, {"A1", "=2"}},
       {"A1", "=3"},
       {{"B1", "30"}, {"C1", "7"}}},
      {"more formula cells than are listed", 1, ten_formulas, {"A1", "=2"}, {{"B1", "65"}}},
      // The anchor keeps its first element, written in the same pass.
      {"an anchor spilling in the pass",
       1,
       {{"A1", "1"}, {"B1", "=SEQUENCE(A1,1,A1)"}, {"C1", "=B1*B1+B2"}},
       {"A1", "2"},
       {{"B1", "2"}, {"B2", "3"}, {"C1", "7"}}},
      {"a cell read twice and a formula of an empty cell",
       1,
       {{"A1", "=3"}, {"B1", "=A1*A1+C1"}, {"C1", "=D1"}},
       {"A1", "=4"},
       {{"B1", "16"}, {"C1", "0"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Book book(c.sheets);
    for (const auto& [cell, text] : c.writes)
      book.set(cell, text);
    book.set(c.edit.first, c.edit.second);
    for (const auto& [cell, shown] : c.expected)
      EXPECT_EQ(book.get(cell), shown) << cell;
  }
}

TEST(EngineRecalc, CyclesAreReportedOnce) {
  Book book;
  book.set("A1", "=B1");
  RecalcOutcome outcome = book.set("B1", "=A1");
  ASSERT_TRUE(outcome.cycle);
  EXPECT_EQ(*outcome.cycle, (std::vector<CellRef>{book.at("A1"), book.at("B1")}));
  outcome = book.set("B1", "3");
  EXPECT_FALSE(outcome.cycle);
  EXPECT_EQ(book.get("A1"), "3");
}

TEST(EngineRecalc, ChangeLogDefersEvaluation) {
  Book book;
  book.set("A1", "1");
  book.set("B1", "=A1+1");
  book.engine.open_change_log();
  book.engine.open_change_log();
  EXPECT_TRUE(book.set("A1", "5").changed.empty());
  book.set("C1", "=B1*2");
  EXPECT_EQ(book.get("B1"), "2");
  RecalcOutcome flushed = book.engine.flush_changes();
  EXPECT_EQ(flushed.changed, (std::vector<CellRef>{book.at("B1"), book.at("C1")}));
  EXPECT_EQ(book.get("C1"), "12");
  EXPECT_FALSE(book.engine.change_log_open());
}

// A bulk load: tables reserved, cells written into the open log out of dependency order, over a
// spill and over each other, then every formula recalculated; the values equal those of the
// same writes flushed cell by cell.
TEST(EngineRecalc, BulkLoadRecalculatesAsTheLogWould) {
  const std::vector<std::pair<std::string, std::string>> writes = {
      {"C1", "=B1*2"}, {"B1", "=A1+1"},       {"A1", "5"},   {"D1", "=SEQUENCE(3)"},
      {"D2", "7"},     {"E1", "=SUM(D1:D3)"}, {"A1", "6"},   {"F1", "=NOW()>0"},
      {"G1", "#N/A"},  {"H1", "=G1"},         {"B1", "=A1"}, {"D2", ""}};
  Book bulk;
  Book stepwise;
  ASSERT_TRUE(bulk.engine.reserve_cells(0, writes.size(), 6));
  EXPECT_FALSE(bulk.engine.reserve_cells(4, 1, 1));
  bulk.engine.open_change_log();
  for (const auto& [cell, input] : writes) {
    bulk.set(cell, input);
    stepwise.set(cell, input);
  }
  bulk.engine.flush_changes_recalculating_all();
  EXPECT_FALSE(bulk.engine.change_log_open());
  for (const char* cell : {"A1", "B1", "C1", "D1", "D2", "D3", "E1", "F1", "G1", "H1"})
    EXPECT_EQ(bulk.get(cell), stepwise.get(cell)) << cell;
  EXPECT_EQ(bulk.get("C1"), "12");
  EXPECT_EQ(bulk.get("E1"), "6");
}

// Random trees: the text of each one's fill a row down prints as the tree moved, and reads back
// as that tree, so a load may share the tree above on the printed text alone (texts past 512
// bytes are left to the reader, which checks their printed length).
TEST(EngineBulkLoad, FillsOfGeneratedFormulasPrintAsTheMovedTree) {
  testing::TreeGenerator generator(20261220);
  std::string scratch;
  for (int i = 0; i < 100; ++i) {
    const Expr tree = generator.expr(1 + i % 3);
    const Expr moved = offset_formula(tree, 1, 0);
    const std::string below = "=" + formula_to_text(moved);
    if (below.size() > 512) continue;
    EXPECT_TRUE(prints_as_formula(below, moved, scratch)) << below;
    auto read = parse_formula(below);
    ASSERT_TRUE(read) << below;
    EXPECT_EQ(formula_to_text(*read), formula_to_text(moved)) << below;
  }
}

// Printing a tree moved in place gives the text of the moved tree, for offsets that keep every
// reference on the grid and for those that push one off it (the moved tree then holds #REF!).
TEST(EngineBulkLoad, MovedPrintingMatchesTheMovedTree) {
  testing::TreeGenerator generator(20261229);
  const std::pair<std::int64_t, std::int64_t> offsets[] = {
      {1, 0}, {0, 1}, {-1, 0}, {37, -2}, {-1048576, 0}, {0, 16384}, {1048575, 16383}};
  std::string scratch;
  for (int i = 0; i < 200; ++i) {
    const Expr tree = generator.expr(1 + i % 3);
    for (const auto& [rows, cols] : offsets) {
      const std::string expected = formula_to_text(offset_formula(tree, rows, cols));
      std::string printed;
      if (append_moved_formula_text(printed, tree, rows, cols)) {
        EXPECT_EQ(printed, expected);
      }
      if (expected.size() + 1 > 512) continue;
      EXPECT_TRUE(prints_as_moved_formula("=" + expected, tree, rows, cols, scratch)) << expected;
      EXPECT_FALSE(prints_as_moved_formula("=" + expected + "+1", tree, rows, cols, scratch));
    }
  }
}

// The walk over stored inputs prints each copy of a shared tree from that tree, its references
// moved as they print: each copy reads as its own moved tree prints, whatever the tree holds,
// near its origin, at the grid's far rows and columns, and where a reference leaves the grid.
TEST(EngineStoredInputs, CopiesPrintAsTheirMovedTreesWhateverTheTreeHolds) {
  const char* const formulas[] = {
      "=A6+B$6*$C6",          "=SUM(Table1[Qty])+A6", "=Table1[@Qty]+A6",  "=LET(x,A6,x*2)",
      "=LAMBDA(y,y+1)(A6)",   "=@A6:A8",              "=SUM(A6#)",         "=SUM(A6:B8 B7:C9)",
      "=SUM(A$6:A6)",         "=SUM($A6:A$6)",        "=SUM(A:A,6:6,$B:B)", "=SUM((A6,B6))",
      "=SUM((A6):(B1))",      "=-A6%",                "=SUM(A1:A2:B3)",    "=A6:B7 A7"};
  constexpr std::uint32_t kKinds = std::size(formulas);
  constexpr std::uint32_t kOriginRow = 5, kOriginCol = 8;
  const std::uint32_t rows[] = {0, 3, 5, 6, 1000, kLastRow};
  std::vector<BlockFormula> trees;
  for (const char* text : formulas) {
    auto parsed = parse_formula(text);
    ASSERT_TRUE(parsed) << text;
    trees.push_back({pack_position(kOriginRow, kOriginCol), std::make_shared<const Expr>(*parsed), nullptr});
  }
  Engine engine;
  // One column a tree, at the sheet's left edge and again at its right one.
  for (const std::uint32_t first_col : {0u, kLastCol + 1 - kKinds}) {
    CellBlock block{{0, 0, first_col, kLastRow, first_col + kKinds - 1}, false, {}, trees};
    for (std::uint32_t kind = 0; kind < kKinds; ++kind) {
      BlockColumn& column = block.columns.emplace_back(BlockColumn{first_col + kind, {}});
      for (const std::uint32_t row : rows) column.cells.push_back({row, kind, {}});
    }
    ASSERT_TRUE(engine.write_block(block));
  }
  platform::WorkerPool pool(2);
  const StoredInputBlocks blocks = engine.stored_input_blocks(0, 4096, pool);
  std::size_t copies = 0, off_grid = 0;
  for (std::size_t block = 0; block < blocks.count(); ++block) {
    blocks.visit(block, [&](const StoredInput& input) {
      const std::uint32_t kind = input.col < kKinds ? input.col : input.col - (kLastCol + 1 - kKinds);
      const std::string unmoved = "=" + formula_to_text(*trees[kind].tree);
      const std::string moved =
          "=" + formula_to_text(offset_formula(*trees[kind].tree, std::int64_t{input.row} - kOriginRow,
                                               std::int64_t{input.col} - kOriginCol));
      EXPECT_EQ(input.formula, moved) << formulas[kind] << " at " << input.row << "," << input.col;
      ++copies;
      if (moved.find("#REF!") != std::string::npos && unmoved.find("#REF!") == std::string::npos)
        ++off_grid;
    });
  }
  EXPECT_EQ(copies, 2 * kKinds * std::size(rows));
  EXPECT_GT(off_grid, 0u);
}

TEST(EngineRecalc, ManualModeWaitsForCalculateNow) {
  Book book;
  book.set("B1", "1");
  book.set("A1", "=B1*2");
  EXPECT_TRUE(book.engine.set_manual_calc(true).changed.empty());
  EXPECT_TRUE(book.set("B1", "5").changed.empty());
  EXPECT_EQ(book.get("A1"), "2");
  EXPECT_EQ(book.engine.pending_cells(), std::vector<CellRef>{book.at("B1")});
  RecalcOutcome own = book.set("C1", "=1+1");
  EXPECT_EQ(own.changed, std::vector<CellRef>{book.at("C1")});
  RecalcOutcome now = book.engine.calculate_pending();
  EXPECT_EQ(now.changed, std::vector<CellRef>{book.at("A1")});
  EXPECT_EQ(book.get("A1"), "10");
  EXPECT_TRUE(book.engine.manual_calc());
  book.set("B1", "6");
  EXPECT_EQ(book.engine.set_manual_calc(false).changed, std::vector<CellRef>{book.at("A1")});
}

TEST(EngineRecalc, RecalculatingOneSheetLeavesOthersPending) {
  Book book(2);
  book.set("Sheet2!A1", "=Sheet1!A1");
  book.set("B1", "=A1");
  book.engine.set_manual_calc(true);
  book.set("A1", "3");
  book.engine.recalculate_sheet(0);
  EXPECT_EQ(book.get("B1"), "3");
  EXPECT_EQ(book.get("Sheet2!A1"), "0");
  EXPECT_EQ(book.engine.pending_cells(), std::vector<CellRef>{book.at("Sheet2!A1")});
}

TEST(EngineRecalc, VolatileCellsRunAgainWhenTheyFeedLaterCells) {
  Book book;
  book.set("A1", "=NOW()");
  book.set("B1", "=A1*0+1");
  EXPECT_EQ(book.engine.volatile_cells(), std::vector<CellRef>{book.at("A1")});
  EXPECT_EQ(book.get("B1"), "1");
  book.set("A1", "1");
  EXPECT_TRUE(book.engine.volatile_cells().empty());
}

// Each anchor spills only after the one below it did: one further pass per row.
TEST(EngineSpills, PassLimitIsReported) {
  for (int rows : {10, 20}) {
    Book book;
    book.engine.open_change_log();
    book.set("A" + std::to_string(rows), "={1,1}");
    for (int row = rows - 1; row >= 1; --row) {
      book.set("A" + std::to_string(row), "=IF(SUM(B" + std::to_string(row + 1) + ")>0,{1,1},0)");
    }
    RecalcOutcome outcome = book.engine.flush_changes();
    EXPECT_EQ(outcome.passes_exhausted, rows > 17) << rows;
    EXPECT_EQ(book.get("B1"), rows > 17 ? "" : "1") << rows;
  }
}

// A spill whose area a formula it reads lies in closes a cycle; its anchor, zeroed, releases the
// spill and so ends the cycle. The cells end as a fresh build of the same contents has them.
TEST(EngineSpills, CyclesThroughASpillEndWithIt) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> inputs;  // in order; "insert:N" row N
    std::vector<std::pair<std::string, std::string>> expected;
  };
  const Case cases[] = {
      {"a cell read through the spill is evaluated again",
       {{"E2", "=D2"}, {"D2", "=SUM(A8:D8)"}, {"A8", "=ROW(B3)+COLUMN()"}, {"B1", "=E1:E6"}},
       {{"A8", "4"}, {"D2", "4"}, {"E2", "4"}, {"B1", "0"}, {"B2", ""}}},
      {"and the anchor blocked later shows it",
       {{"E2", "=D2"},
        {"D2", "=SUM(A8:D8)"},
        {"A8", "=ROW(B3)+COLUMN()"},
        {"B1", "=E1:E6"},
        {"B2", "=1"}},
       {{"B1", "#SPILL!"}, {"A8", "4"}, {"E2", "4"}}},
      {"a formula reading a piece gets its own value back",
       {{"D6", "=FORMULATEXT(E6)"}, {"E5", "=C5:D6"}},
       {{"D6", "#NAME?"}, {"E5", "0"}, {"E6", ""}}},
      {"a spill over its own precedents is blocked by a later entry",
       {{"A3", "=B5:E8"}, {"C3", "=1"}},
       {{"A3", "#SPILL!"}, {"C3", "1"}}},
      {"the same after the anchor moved",
       {{"A3", "=B5:E8"}, {"insert:0", ""}, {"C4", "1"}},
       {{"A4", "#SPILL!"}, {"C4", "1"}}},
      {"a new formula over the cells of its old spill",
       {{"C4", "=B7:E7"}, {"C4", "=E2:E6"}},
       {{"C4", "0"}, {"C8", "0"}}},
  };
  for (const Case& c : cases) {
    Book book;
    for (const auto& [cell, input] : c.inputs) {
      if (cell.rfind("insert:", 0) == 0) {
        ASSERT_TRUE(book.engine.insert_rows(0, std::stoul(cell.substr(7)), 1)) << c.what;
      } else {
        book.set(cell, input);
      }
    }
    for (const auto& [cell, value] : c.expected)
      EXPECT_EQ(book.get(cell), value) << c.what << " at " << cell;
  }
}

TEST(EngineSpills, Transitions) {
  Book book;
  book.set("A1", "3");
  book.set("B1", "=IF(A1>2,{1;2;3},{1;2})");
  EXPECT_EQ(book.get("B3"), "3");
  EXPECT_EQ(book.engine.spill_area_of(book.at("B1")), (SheetRect{0, 0, 1, 2, 1}));
  RecalcOutcome shrink = book.set("A1", "1");
  EXPECT_EQ(shrink.changed, (std::vector<CellRef>{book.at("B3")}));
  EXPECT_EQ(book.get("B3"), "");
  book.set("B2", "x");  // typing into a piece blocks the spill
  EXPECT_EQ(book.get("B1"), "#SPILL!");
  EXPECT_EQ(book.engine.spill_entry_at(book.at("B1")), (SpillEntry{2, 1, true}));
  book.set("B2", "");
  EXPECT_EQ(book.get("B1"), "1");
  EXPECT_EQ(book.get("B2"), "2");
  EXPECT_TRUE(book.set("B2", "").changed.empty());  // a piece cannot be cleared alone
  EXPECT_EQ(book.engine.spill_anchor_of(book.at("B2")), book.at("B1"));
  book.set("A1", "=0");
  book.set("B1", "7");
  EXPECT_EQ(book.get("B2"), "");
  EXPECT_TRUE(book.engine.sheet_spills(0).empty());
}

// A legacy array formula fills its extent whatever its result's size; the extent moves with its
// formula and ends with it.
TEST(EngineSpills, LegacyArrayExtents) {
  Book book;
  book.set("A1", "1");
  book.set("B1", "2");
  book.set("A2", "3");
  book.set("B2", "4");
  book.set("D1", "=SUM(A1:B1*A2:B2)");
  ASSERT_TRUE(book.engine.set_array_extent(book.at("D1"), ArrayExtent{3, 1}));
  EXPECT_EQ(book.get("D3"), "11");
  EXPECT_EQ(book.engine.array_extent_at(book.at("D1")), (ArrayExtent{3, 1}));
  book.set("E1", "=A1:B2*10");
  ASSERT_TRUE(book.engine.set_array_extent(book.at("E1"), ArrayExtent{3, 3}));
  EXPECT_EQ(book.get("F2"), "40");
  EXPECT_EQ(book.get("E3"), "#N/A");
  EXPECT_EQ(book.get("G1"), "#N/A");
  // The values follow the formula's inputs.
  RecalcOutcome changed = book.set("A1", "2");
  EXPECT_EQ(book.get("D2"), "14");
  EXPECT_NE(std::find(changed.changed.begin(), changed.changed.end(), book.at("D3")), changed.changed.end());
  // A row inserted above moves the anchor with its extent.
  ASSERT_TRUE(book.engine.insert_rows(0, 0, 1));
  EXPECT_EQ(book.engine.array_extent_at(book.at("D2")), (ArrayExtent{3, 1}));
  EXPECT_EQ(book.get("D4"), "14");
  EXPECT_EQ(book.get("D5"), "");
  // A duplicated sheet keeps it.
  auto copy = book.engine.duplicate_sheet(0, "Copy");
  ASSERT_TRUE(copy);
  EXPECT_EQ(book.get("Copy!D4"), "14");
  EXPECT_EQ(book.engine.array_extent_at(book.at("Copy!D2")), (ArrayExtent{3, 1}));
  // A new formula at the anchor is an ordinary one; its old cells are free again.
  book.set("D2", "=A2");
  EXPECT_EQ(book.engine.array_extent_at(book.at("D2")), std::nullopt);
  EXPECT_EQ(book.get("D3"), "");
  // A cell without a formula or an extent off the grid is refused.
  EXPECT_FALSE(book.engine.set_array_extent(book.at("A2"), ArrayExtent{2, 1}));
  EXPECT_FALSE(book.engine.set_array_extent(book.at("E2"), ArrayExtent{kMaxRows, 1}));
  EXPECT_FALSE(book.engine.set_array_extent(book.at("E2"), ArrayExtent{4096, 4096 + 1}));
  // Clearing the anchor ends the extent; a formula entered there later spills as its result does.
  book.set("E2", "");
  book.set("E2", "=A2:A3");
  EXPECT_EQ(book.engine.array_extent_at(book.at("E2")), std::nullopt);
  EXPECT_EQ(book.get("E4"), "");
}

// A spill evaluated again reports the pieces whose values differ from the former ones, those it
// gives up and those it takes; numbers by bit pattern, errors by kind; whether the elements came
// from a function that writes them as the spill keeps them or from any other array.
TEST(EngineSpills, RespillReportsThePiecesThatChanged) {
  struct Case {
    const char* formula;
    const char* before;
    const char* after;
    std::vector<const char*> changed;
    std::vector<std::pair<const char*, const char*>> shown;
  };
  const std::vector<Case> cases = {
      {"=SEQUENCE(2,2,1,D1)", "1", "2", {"C1", "B2", "C2"}, {{"B1", "1"}, {"C2", "7"}}},
      {"=SEQUENCE(2,2,1,D1)", "1", "1.0", {}, {{"C2", "4"}}},
      {"=SEQUENCE(D1+1,2)", "1", "2", {"B3", "C3"}, {{"C3", "6"}}},
      {"=SEQUENCE(2,D1+1)", "1", "0", {"C1", "B2", "C2"}, {{"B2", "2"}, {"C2", ""}}},
      {"=SEQUENCE(2,2,D1*1E+308,1E+308)", "0", "1", {"B1", "C1"},
       {{"B1", "1E+308"}, {"C1", "#NUM!"}, {"C2", "#NUM!"}}},
      {"=SEQUENCE(3,1,-D1*0,-D1*0)", "1", "-1", {"B1", "B2", "B3"}, {{"B3", "0"}}},
      {"=RANDARRAY(2,2,D1,D1)", "5", "6", {"B1", "C1", "B2", "C2"}, {{"C2", "6"}}},
      {"=IF(D1=1,SEQUENCE(2,2),{1,2;3,5})", "1", "2", {"C2"}, {{"C2", "5"}}},
      {"=IF(D1=1,{1,2;3,4},SEQUENCE(2,2))", "1", "2", {}, {{"C2", "4"}}},
      {"=SEQUENCE(2,2)*D1", "1", "-1", {"B1", "C1", "B2", "C2"}, {{"C2", "-4"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.formula) + " with D1 " + c.before + " -> " + c.after);
    Book book;
    book.set("D1", c.before);
    book.set("B1", c.formula);
    RecalcOutcome outcome = book.set("D1", c.after);
    std::vector<CellRef> expected;
    for (const char* cell : c.changed)
      expected.push_back(book.at(cell));
    EXPECT_EQ(outcome.changed, expected);
    for (const auto& [cell, value] : c.shown)
      EXPECT_EQ(book.get(cell), value) << cell;
  }
}

// Pieces at the sheet's last column and last row, anchored away from its edges, still name their
// anchor: for the blocking entry, for clearing it, and for the spill coming back.
TEST(EngineSpills, PiecesFarFromTheirAnchorKnowIt) {
  struct Case {
    const char* anchor;
    const char* formula;
    const char* far_piece;
    const char* far_value;
  };
  const Case cases[] = {
      {"D2", "=SEQUENCE(2,16381)", "XFD3", "32762"},
      {"C6", "=SEQUENCE(1048571,2)", "D1048576", "2097142"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    Book book;
    book.set(c.anchor, c.formula);
    EXPECT_EQ(book.get(c.far_piece), c.far_value);
    EXPECT_EQ(book.engine.spill_anchor_of(book.at(c.far_piece)), book.at(c.anchor));
    EXPECT_EQ(book.engine.cell_entry(book.at(c.far_piece)).anchor, book.at(c.anchor));
    RecalcOutcome blocked = book.set(c.far_piece, "x");
    EXPECT_EQ(book.get(c.anchor), "#SPILL!");
    EXPECT_NE(std::ranges::find(blocked.changed, book.at(c.anchor)), blocked.changed.end());
    book.set(c.far_piece, "");
    EXPECT_EQ(book.get(c.anchor), "1");
    EXPECT_EQ(book.get(c.far_piece), c.far_value);
    book.set(c.anchor, "");
    EXPECT_EQ(book.get(c.far_piece), "");
    EXPECT_TRUE(book.engine.stored_cells(0).empty());
  }
}

// Pieces are read through their anchor's spill: walks, the stored cells and the extent see them
// once, and a cell typed among them (the spill not yet evaluated again) hides the piece there.
TEST(EngineSpills, PiecesAreReadThroughTheirAnchor) {
  Book book;
  book.set("A1", "=SEQUENCE(3,2)");
  auto walk = [&](const SheetRect& rect) {
    std::vector<std::pair<CellRef, std::string>> seen;
    book.engine.visit_stored_values(
        rect, [&](std::uint32_t row, std::uint32_t col, const Value& value) {
          seen.emplace_back(CellRef{0, row, col}, testing::shown(value));
        });
    std::sort(seen.begin(), seen.end());
    return seen;
  };
  using Seen = std::vector<std::pair<CellRef, std::string>>;
  EXPECT_EQ(walk({0, 1, 1, 5, 5}), (Seen{{book.at("B2"), "4"}, {book.at("B3"), "6"}}));
  EXPECT_EQ(book.engine.extent(0), (Extent{2, 1}));
  EXPECT_EQ(book.engine.stored_cells(0),
            (std::vector<CellRef>{book.at("A1"), book.at("B1"), book.at("A2"), book.at("B2"),
                                  book.at("A3"), book.at("B3")}));
  EXPECT_EQ(book.engine.sheet_cell_count(0), 6u);

  book.engine.open_change_log();
  book.set("B2", "x");
  EXPECT_EQ(book.get("B2"), "x");
  EXPECT_EQ(book.engine.cell_entry(book.at("B2")).kind, CellView::Kind::Literal);
  EXPECT_EQ(walk({0, 0, 1, 2, 1}),
            (Seen{{book.at("B1"), "2"}, {book.at("B2"), "x"}, {book.at("B3"), "6"}}));
  EXPECT_EQ(book.engine.stored_cells(0).size(), 6u);
  book.engine.flush_changes();
  EXPECT_EQ(book.get("A1"), "#SPILL!");
  EXPECT_EQ(walk({0, 0, 1, 2, 1}), (Seen{{book.at("B2"), "x"}}));
  EXPECT_EQ(book.engine.extent(0), (Extent{1, 1}));
}

// A sheet large enough to be gathered in several parts and bands of rows lists its stored cells
// in (row, column) order all the same: columns written out of order, a cell emptied again, and
// spilled pieces between stored cells across a band's edge.
TEST(EngineSpills, StoredCellsOfALargeSheetComeInRowOrder) {
  Book book;
  std::vector<CellRef> expected;
  constexpr std::uint32_t kRows = 24000;
  for (const std::uint32_t col : {6u, 0u, 3u}) {
    for (std::uint32_t row = 0; row < kRows; ++row) {
      if (col == 6 && row % 3 != 0) continue;
      ASSERT_TRUE(book.engine.set_cell_from_text({0, row, col}, col == 6 ? "t" : std::to_string(row)));
      expected.push_back({0, row, col});
    }
  }
  ASSERT_TRUE(book.engine.set_cell_from_text({0, 5000, 9}, "x"));
  ASSERT_TRUE(book.engine.set_cell_from_text({0, 5000, 9}, ""));
  book.set("E4094", "=SEQUENCE(5,2)");
  for (std::uint32_t row = 4093; row < 4098; ++row) {
    for (const std::uint32_t col : {4u, 5u}) expected.push_back({0, row, col});
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(book.engine.stored_cells(0), expected);
}

// A change lists a piece only when its value differs from the one before the recalculation:
// a spill placed and taken out again within it (a spill over its own inputs, whose cycle ends
// with it on every try, or one an earlier anchor takes cells from) lists none, however wide a
// structural edit makes it.
TEST(EngineSpills, PiecesPlacedAndTakenOutInOneRecalculationAreNotChanged) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> logged;  // entered in one recalculation
    std::vector<const char*> changed;
  };
  const Case cases[] = {
      {"a spill over its own inputs", {{"A1", "=A2:C9"}}, {"A1"}},
      {"a spill that stays lists its pieces once", {{"E1", "=SEQUENCE(2,2)"}},
       {"E1", "F1", "E2", "F2"}},
      {"a later anchor gives way to an earlier one",
       {{"B2", "=SEQUENCE(1,3)"}, {"C1", "={1;2}"}},
       {"C1", "B2", "C2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Book book;
    book.engine.open_change_log();
    for (const auto& [cell, input] : c.logged)
      book.set(cell, input);
    std::vector<CellRef> expected;
    for (const char* cell : c.changed)
      expected.push_back(book.at(cell));
    EXPECT_EQ(book.engine.flush_changes().changed, expected);
  }

  Book book;
  const std::vector<CellRef> anchor{book.at("A1")};
  RecalcOutcome entered = book.set("A1", "=A2:C9");
  EXPECT_EQ(entered.changed, anchor);
  EXPECT_TRUE(entered.cycle);
  auto widened = book.engine.insert_cols(0, 1, 40);
  ASSERT_TRUE(widened);
  EXPECT_EQ(book.engine.find_cell(book.at("A1")), "=A2:AQ9");
  EXPECT_EQ(widened->changed, anchor);
  // The anchor is tried again in every recalculation while its cycle is broken.
  EXPECT_EQ(book.set("Z20", "5").changed, std::vector<CellRef>{});
  EXPECT_EQ(book.get("A1"), "0");
  EXPECT_EQ(book.get("B2"), "");
  EXPECT_TRUE(book.engine.sheet_spills(0).empty());
  ASSERT_TRUE(book.engine.delete_cols(0, 1, 40));
  EXPECT_EQ(book.engine.find_cell(book.at("A1")), "=A2:C9");
  EXPECT_EQ(book.get("A1"), "0");
}

// What read the pieces a spill gives up, and an anchor their cells blocked, see them go, whether
// the spill shrinks, goes, or is taken out and placed again by a structural edit: the cells end
// as a fresh build of the same contents has them.
TEST(EngineSpills, ReadersOfGivenUpPiecesSeeThemGo) {
  const std::vector<std::pair<const char*, const char*>> inputs = {
      {"A1", "3"},          {"B2", "=SEQUENCE(A1,A1)"}, {"F1", "=D3"},
      {"F2", "=C4"},        {"F3", "=SUM(B4:D4)"},      {"F4", "=COUNT(C2:D9)"},
      {"F5", "=B3"},        {"A4", "={7,8}"},           {"Sheet2!A1", "=Sheet1!D4*2"},
      {"Sheet2!A2", "=SUM(Sheet1!B2:D2)"}};
  struct Case {
    const char* what;
    std::function<void(Book&)> change;
  };
  const Case cases[] = {
      {"it shrinks", [](Book& book) { book.set("A1", "2"); }},
      {"it goes", [](Book& book) { book.set("B2", "=A1"); }},
      {"a column is inserted in it",
       [](Book& book) { ASSERT_TRUE(book.engine.insert_cols(0, 2, 1)); }},
      {"a row is deleted in it", [](Book& book) { ASSERT_TRUE(book.engine.delete_rows(0, 2, 1)); }},
      {"its anchor moves", [](Book& book) { ASSERT_TRUE(book.engine.insert_rows(0, 0, 2)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Book book(2);
    for (const auto& [cell, input] : inputs)
      book.set(cell, input);
    ASSERT_EQ(book.get("A4"), "#SPILL!");
    c.change(book);
    Book fresh(2);
    for (SheetId sheet : {SheetId{0}, SheetId{1}}) {
      for (const CellRef& at : book.engine.stored_cells(sheet)) {
        if (book.engine.spill_anchor_of(at)) continue;
        ASSERT_TRUE(fresh.engine.set_cell_from_text(
            at, book.engine.find_cell(at).value_or(book.get_at(at))));
      }
    }
    for (SheetId sheet : {SheetId{0}, SheetId{1}}) {
      for (std::uint32_t row = 0; row < 10; ++row) {
        for (std::uint32_t col = 0; col < 10; ++col) {
          const CellRef at{sheet, row, col};
          EXPECT_EQ(book.get_at(at), fresh.get_at(at)) << sheet << "!" << row << "," << col;
        }
      }
    }
  }
}

TEST(EngineNames, ErrorsAndScopes) {
  Book book(2);
  ASSERT_TRUE(book.engine.add_defined_name(0, "Rate", std::nullopt, "=0.5"));
  EXPECT_EQ(book.engine.add_defined_name(0, "rate", std::nullopt, "=1").error().message(),
            "a name `rate` already exists in this scope");
  EXPECT_TRUE(book.engine.add_defined_name(0, "rate", 1, "=2"));
  EXPECT_EQ(book.engine.add_defined_name(0, "1x", std::nullopt, "=1").error().message(),
            "`1x` is not a valid name");
  EXPECT_EQ(book.engine.add_defined_name(0, "Bad", std::nullopt, "=SUM(1,2").error().kind,
            EngineError::Kind::InvalidFormula);
  book.set("A1", "=Rate*2");
  book.set("Sheet2!A1", "=Rate*2");
  EXPECT_EQ(book.get("A1"), "1");
  EXPECT_EQ(book.get("Sheet2!A1"), "4");
  RecalcOutcome removed = *book.engine.remove_defined_name("RATE", std::nullopt);
  // Every formula naming it is relinked and listed, also the one that sees the local name.
  EXPECT_EQ(removed.changed, (std::vector<CellRef>{book.at("A1"), book.at("Sheet2!A1")}));
  EXPECT_EQ(book.get("A1"), "#NAME?");
  EXPECT_EQ(book.engine.remove_defined_name("Rate", std::nullopt).error().message(),
            "unknown name `Rate`");
  ASSERT_TRUE(book.engine.add_defined_name(0, "U", std::nullopt, "=Sheet1!A1,Sheet1!B2"));
  EXPECT_EQ(book.engine.find_defined_name("u", std::nullopt)->text, "Sheet1!A1,Sheet1!B2");
  // The "=" may follow white space, as a definition pasted with a space before it has it.
  ASSERT_TRUE(book.engine.add_defined_name(0, "Spaced", std::nullopt, "  = 1 + 2 "));
  EXPECT_EQ(book.engine.find_defined_name("Spaced", std::nullopt)->text, "1+2");
}

TEST(EngineNames, ChangingANameRecalculatesItsUsers) {
  Book book;
  book.engine.add_defined_name(0, "Other", std::nullopt, "=2");
  book.engine.add_defined_name(0, "Twice", std::nullopt, "=Other*2");
  book.set("A1", "=Twice");
  EXPECT_EQ(book.get("A1"), "4");
  RecalcOutcome outcome =
      *book.engine.update_defined_name("Other", std::nullopt, "Other", std::nullopt, "=5");
  EXPECT_EQ(outcome.changed, std::vector<CellRef>{book.at("A1")});
  EXPECT_EQ(book.get("A1"), "10");
}

// Names nest trees inside each other past the evaluator's depth limit. A reference to a cell of
// the formula's own sheet reads as the same reference named with its sheet, on either side of
// the limit.
TEST(EngineNames, OwnSheetCellsReadAsQualifiedOnesAtTheDepthLimit) {
  std::set<std::string> seen;
  for (int last = 80; last <= 120; ++last) {
    std::string values[2];
    for (int qualified = 0; qualified < 2; ++qualified) {
      Book book;
      book.set("A1", "3");
      const std::string negations(200, '-');
      for (int name = 1; name <= 3; ++name) {
        const std::string next = "Deep" + std::string(1, static_cast<char>('A' + name));
        ASSERT_TRUE(book.engine.add_defined_name(
            0, "Deep" + std::string(1, static_cast<char>('A' + name - 1)), std::nullopt,
            "=" + negations + next));
      }
      const std::string leaf = qualified ? "Sheet1!$A$1" : "$A$1";
      ASSERT_TRUE(book.engine.add_defined_name(0, "DeepD", std::nullopt,
                                               "=" + std::string(last, '-') + leaf));
      for (const char* cell : {"B1", "C1"})
        book.set(cell, cell[0] == 'B' ? "=-DeepA" : "=DeepA*1");
      values[qualified] = book.get("B1") + " " + book.get("C1");
    }
    EXPECT_EQ(values[0], values[1]) << last << " negations in the last name";
    seen.insert(values[1]);
  }
  // The sweep crosses the limit: both a number and the error are seen.
  EXPECT_TRUE(seen.contains("#NUM! #NUM!"));
  EXPECT_GT(seen.size(), 1u);
}

TEST(EngineSheets, AddingASheetResolvesWaitingReferences) {
  Book book;
  book.set("A1", "=Data!A1+1");
  EXPECT_EQ(book.get("A1"), "#REF!");
  SheetId data = *book.engine.add_sheet("Data");
  book.engine.set_cell_from_text(CellRef{data, 0, 0}, "4");
  EXPECT_EQ(book.get("A1"), "5");
}

TEST(FunctionRegistry, ChecksItselfAndFindsNamesInAnyCase) {
  EXPECT_TRUE(registry_self_check().empty());
  FunctionRegistry registry;
  EXPECT_EQ(registry.size(), kBuiltinFunctionCount);
  EXPECT_EQ(registry_get(registry, "sum"), registry_get(registry, "SUM"));
  EXPECT_EQ(registry_get(registry, "SUM "), nullptr);
  EXPECT_TRUE(registry_get(registry, "now")->is_volatile());
  EXPECT_TRUE(registry_get(registry, "AGGREGATE")->is_subtotal());
  ASSERT_TRUE(lookup_function("if"));
  EXPECT_EQ(lookup_function("if")->kind, ArrayLifting::Kind::ConditionFirst);
  EXPECT_TRUE(lookup_function("index")->lifts(2));
  EXPECT_FALSE(lookup_function("index")->lifts(0));
  EXPECT_FALSE(lookup_function("SUM"));
}

}  // namespace
}  // namespace norva::formula

namespace norva::formula {
namespace {

// Ordering and evaluation walk the chain with explicit stacks: a million links need no deep
// call stack.
// Filled columns share one tree each; evaluated row by row, more of them than the engine keeps
// moved copies of must each read their own row.
TEST(EngineRecalc, InterleavedFillsReadTheirOwnRows) {
  const char* const fills[] = {"=A{}*2", "=A{}+B{}", "=C{}-A{}", "=D{}/2", "=E{}^2", "=F{}+$A$1"};
  constexpr int kRows = 30;
  Book book;
  for (int row = 1; row <= kRows; ++row) {
    const std::string r = std::to_string(row);
    book.set("A" + r, r);
    for (std::size_t k = 0; k < std::size(fills); ++k) {
      std::string text = fills[k];
      for (std::size_t at; (at = text.find("{}")) != std::string::npos;)
        text.replace(at, 2, r);
      book.set(std::string(1, static_cast<char>('B' + k)) + r, text);
    }
  }
  book.set("A1", "3");
  for (int row = 1; row <= kRows; ++row) {
    const double a = row == 1 ? 3 : row;
    const double e = (a * 3 - a) / 2;
    const std::string r = std::to_string(row);
    EXPECT_EQ(book.get("G" + r), number_to_text(e * e + 3)) << "row " << r;
  }
}

// More filled columns than the kept moved copies find room for, several to a place: each copy
// is evaluated and printed from its own tree, whichever copies were moved before it.
TEST(EngineRecalc, RowsAcrossHundredsOfFillsReadTheirOwnTrees) {
  constexpr std::uint32_t kCols = 600, kRows = 3;
  Book book;
  // Each column's first row holds its formula; the rows below share its tree.
  CellBlock block{{0, 0, 0, kRows - 1, kCols}, false, {}, {}};
  block.columns.push_back({0, {}});
  for (std::uint32_t row = 0; row < kRows; ++row) {
    BlockCell& cell = block.columns[0].cells.emplace_back();
    cell.row = row;
    cell.value = Value(double(row + 1));
  }
  for (std::uint32_t col = 1; col <= kCols; ++col) {
    auto tree = parse_formula("=$A1*" + std::to_string(col));
    ASSERT_TRUE(tree);
    block.formulas.push_back({pack_position(0, col), std::make_shared<const Expr>(*tree), nullptr});
    BlockColumn& column = block.columns.emplace_back(BlockColumn{col, {}});
    for (std::uint32_t row = 0; row < kRows; ++row)
      column.cells.push_back({row, col - 1, {}});
  }
  ASSERT_TRUE(book.engine.write_block(block));
  book.set("A2", "10");
  for (std::uint32_t row = 0; row < kRows; ++row) {
    const std::uint32_t a = row == 1 ? 10 : row + 1;
    for (std::uint32_t col = 1; col <= kCols; ++col) {
      const CellRef cell{0, row, col};
      ASSERT_EQ(book.get_at(cell), std::to_string(a * col)) << row << "," << col;
      ASSERT_EQ(book.engine.find_cell(cell),
                "=$A" + std::to_string(row + 1) + "*" + std::to_string(col))
          << row << "," << col;
    }
  }
}

// Each copy of a fill shows and computes its own formula, also where the only reference sits
// deep in the tree, and again after the copies move; a tree without references reads the same
// at every copy.
TEST(EngineRecalc, CopiesOfAFillShowTheirOwnFormula) {
  struct Case {
    const char* fill;  // '@' stands for the row
    const char* at_row_6;
    const char* at_row_7;
  };
  const Case cases[] = {
      {"=SUM(1,ABS(-A@))", "1", "1"},
      {"=SUM({1,2},A@)", "3", "3"},
      {"=#REF!+1", "#REF!", "#REF!"},
      {"=ROW()*2", "12", "14"},
  };
  const auto at_row = [](std::string text, std::uint32_t row) {
    for (std::size_t at; (at = text.find('@')) != std::string::npos;)
      text.replace(at, 1, std::to_string(row));
    return text;
  };
  for (const Case& c : cases) {
    Book book;
    for (std::uint32_t row = 1; row <= 6; ++row)
      book.set("C" + std::to_string(row), at_row(c.fill, row));
    EXPECT_EQ(book.engine.find_cell(book.at("C6")), at_row(c.fill, 6)) << c.fill;
    EXPECT_EQ(book.get("C6"), c.at_row_6) << c.fill;
    ASSERT_TRUE(book.engine.insert_rows(0, 0, 1));
    EXPECT_EQ(book.engine.find_cell(book.at("C7")), at_row(c.fill, 7)) << c.fill;
    EXPECT_EQ(book.get("C7"), c.at_row_7) << c.fill;
  }
}

TEST(EngineRecalc, MillionLongChain) {
  constexpr std::uint32_t kLength = 1'000'000;
  Engine engine;
  engine.open_change_log();
  ASSERT_TRUE(engine.set_cell_from_text(CellRef{0, 0, 0}, "1"));
  for (std::uint32_t row = 1; row < kLength; ++row) {
    ASSERT_TRUE(engine.set_cell_from_text(CellRef{0, row, 0}, "=A" + std::to_string(row) + "+1"));
  }
  engine.flush_changes();
  EXPECT_EQ(testing::shown(engine.value_at(CellRef{0, kLength - 1, 0})), "1000000");
  RecalcOutcome outcome = *engine.set_cell_from_text(CellRef{0, 0, 0}, "2");
  EXPECT_EQ(changed_cells(outcome).size(), kLength - 1);
  // The chain is one run down the column, reported whole.
  EXPECT_EQ(outcome.changed_areas, (std::vector<SheetRect>{{0, 1, 0, kLength - 1, 0}}));
  EXPECT_EQ(testing::shown(engine.value_at(CellRef{0, kLength - 1, 0})), "1000001");
}

}  // namespace
}  // namespace norva::formula
