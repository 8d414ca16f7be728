#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>

#include "engine_test_support.hpp"
#include "norva/engine_formula/engine.hpp"
#include "norva/engine_formula/parser.hpp"
#include "norva/engine_formula/transform.hpp"

namespace norva::formula {
namespace {

using testing::Book;

struct EditCase {
  const char* what;
  StructuralEdit edit;
  std::vector<std::pair<std::string, std::string>> before;  // cell, input
  std::vector<std::pair<std::string, std::string>> after;   // cell, formula text or value
};

TEST(EngineStructuralEdits, FormulasFollowTheCells) {
  const EditCase cases[] = {
      {"insert before an area grows it",
       {0, 0, 0, EditKind::InsertRows, 4, 2},
       {{"B1", "=SUM(A1:A10)"}},
       {{"B1", "=SUM(A1:A12)"}}},
      {"insert at the top moves it",
       {0, 0, 0, EditKind::InsertRows, 0, 2},
       {{"B1", "=SUM(A1:A10)"}},
       {{"B3", "=SUM(A3:A12)"}}},
      {"insert below leaves the typed text alone",
       {0, 0, 0, EditKind::InsertRows, 10, 2},
       {{"B1", "=sum( A1:A10 )"}},
       {{"B1", "=sum( A1:A10 )"}}},
      {"deleting the target of a reference",
       {0, 0, 0, EditKind::DeleteRows, 2, 3},
       {{"B1", "=A4"}, {"C1", "=SUM(A1:A10)"}},
       {{"B1", "=#REF!"}, {"C1", "=SUM(A1:A7)"}}},
      {"a band insert moves only its columns",
       {1, 1, 2, EditKind::InsertRows, 4, 1},
       {{"E1", "=B8"}, {"E2", "=SUM(B1:C10)"}, {"E3", "=A8"}, {"E4", "=SUM(B:B)"}},
       {{"E1", "=B9"}, {"E2", "=SUM(B1:C11)"}, {"E3", "=A8"}, {"E4", "=SUM(B:B)"}}},
      {"column insert",
       {0, 0, 0, EditKind::InsertCols, 0, 1},
       {{"A1", "=B1*2"}},
       {{"B1", "=C1*2"}}},
      // Copies of one formula share a tree; each still moves as its own formula.
      {"copies down a column, insert among them",
       {0, 0, 0, EditKind::InsertRows, 1, 1},
       {{"E1", "=B1*C1"}, {"E2", "=B2*C2"}, {"E3", "=B3*C3"},
        {"F1", "=E1"}, {"F2", "=F1+E2"}, {"F3", "=F2+E3"}},
       {{"E1", "=B1*C1"}, {"E2", "(none)"}, {"E3", "=B3*C3"}, {"E4", "=B4*C4"},
        {"F1", "=E1"}, {"F3", "=F1+E3"}, {"F4", "=F3+E4"}}},
      {"copies moving past references that stay",
       {0, 0, 0, EditKind::InsertRows, 4, 1},
       {{"B5", "=A1"}, {"B6", "=A2"}, {"B7", "=A3"}},
       {{"B6", "=A1"}, {"B7", "=A2"}, {"B8", "=A3"}}},
      {"copies along a row, insert a column among them",
       {0, 0, 0, EditKind::InsertCols, 1, 1},
       {{"A5", "=A1+$A$1"}, {"B5", "=B1+$A$1"}, {"C5", "=C1+$A$1"}},
       {{"A5", "=A1+$A$1"}, {"C5", "=C1+$A$1"}, {"D5", "=D1+$A$1"}}},
      {"a copy of a formula typed otherwise keeps its own text",
       {0, 0, 0, EditKind::InsertRows, 10, 1},
       {{"E1", "=b1*c1"}, {"E2", "=B2*C2"}, {"E3", "=B3*C3"}, {"E4", "=B4 * C4"}},
       {{"E1", "=b1*c1"}, {"E2", "=B2*C2"}, {"E3", "=B3*C3"}, {"E4", "=B4 * C4"}}},
      {"copies down a column, delete among them",
       {0, 0, 0, EditKind::DeleteRows, 1, 2},
       {{"E1", "=B1*C1"}, {"E2", "=B2*C2"}, {"E3", "=B3*C3"}, {"E4", "=B4*C4"}},
       {{"E1", "=B1*C1"}, {"E2", "=B2*C2"}, {"E3", "(none)"}}},
  };
  for (const EditCase& c : cases) {
    Book book;
    for (const auto& [cell, input] : c.before)
      book.set(cell, input);
    ASSERT_TRUE(book.engine.structural_edit(0, c.edit)) << c.what;
    for (const auto& [cell, text] : c.after) {
      EXPECT_EQ(book.engine.find_cell(book.at(cell)).value_or("(none)"), text) << c.what;
    }
  }
}

// Formulas whose value a structural edit changes though no cell's content did: they read
// positions, order or shape, or intersect an area with their own row. A1:A5 hold 1 to 5,
// and A1:A5 of Sheet2 too; the formula stands on Sheet1 unless its cell names a sheet.
TEST(EngineStructuralEdits, MovesReevaluateWhatPositionsDecide) {
  struct Case {
    const char* what;
    StructuralEdit edit;
    std::string cell, input, moved_to, value;
  };
  const Case cases[] = {
      {"order in a column that stays", {0, 0, 0, EditKind::InsertRows, 1, 1}, "C1",
       "=MATCH(3,A:A,0)", "C1", "4"},
      {"a row number", {0, 0, 0, EditKind::InsertRows, 0, 2}, "C3", "=ROW(A3)", "C5", "5"},
      {"the formula's own column", {0, 0, 0, EditKind::InsertCols, 0, 1}, "C3", "=COLUMN()",
       "D3", "4"},
      {"an area that grows", {0, 0, 0, EditKind::InsertRows, 2, 1}, "C3", "=COUNTBLANK(A1:A5)",
       "C4", "1"},
      {"an area that shrinks", {0, 0, 0, EditKind::DeleteRows, 1, 1}, "C3", "=ROWS(A1:A5)", "C2",
       "4"},
      {"an intersection with a band that moves under a formula outside it",
       {1, 0, 0, EditKind::InsertRows, 0, 1}, "C3", "=@A1:A5", "C3", "2"},
      {"an intersection with another sheet's area", {0, 0, 0, EditKind::InsertRows, 0, 1},
       "Sheet2!C3", "=@Sheet1!A1:A5", "Sheet2!C3", "2"},
      {"a moved formula's intersection with another sheet", {0, 0, 0, EditKind::InsertRows, 0, 1},
       "C3", "=@Sheet2!A1:A5", "C4", "4"},
  };
  for (const Case& c : cases) {
    Book book(2);
    for (int row = 1; row <= 5; ++row) {
      book.set("A" + std::to_string(row), std::to_string(row));
      book.set("Sheet2!A" + std::to_string(row), std::to_string(row));
    }
    book.set(c.cell, c.input);
    ASSERT_TRUE(book.engine.structural_edit(0, c.edit)) << c.what;
    EXPECT_EQ(book.get(c.moved_to), c.value) << c.what;
  }
}

TEST(EngineStructuralEdits, ValuesMoveAndRecalculate) {
  Book book;
  for (int row = 1; row <= 6; ++row)
    book.set("A" + std::to_string(row), std::to_string(row));
  book.set("B1", "=SUM(A1:A6)");
  auto outcome = book.engine.delete_rows(0, 2, 3);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(book.get("A3"), "6");
  EXPECT_EQ(book.get("B1"), "9");
  EXPECT_EQ(book.engine.find_cell(book.at("B1")), "=SUM(A1:A3)");
  // old and new positions are both listed
  EXPECT_TRUE(std::count(outcome->changed.begin(), outcome->changed.end(), book.at("A6")));
  EXPECT_TRUE(std::count(outcome->changed.begin(), outcome->changed.end(), book.at("A3")));
  EXPECT_EQ(book.engine.extent(0), (Extent{2, 1}));
}

TEST(EngineStructuralEdits, RefusalsChangeNothing) {
  Book book;
  book.set("A1048576", "1");
  EXPECT_EQ(book.engine.insert_rows(0, 0, 1).error().message(), "cell coordinate out of range");
  EXPECT_EQ(book.get("A1048576"), "1");
  EXPECT_EQ(book.engine.insert_rows(0, 1'048'570, 10).error().kind,
            EngineError::Kind::CellOutOfRange);
  EXPECT_EQ(book.engine.insert_rows(9, 0, 0).error().kind, EngineError::Kind::UnknownSheet);
  EXPECT_TRUE(book.engine.insert_rows(0, 3, 0)->changed.empty());
  EXPECT_EQ(book.engine.shift_cells(0, EditKind::InsertRows, 0, 1, 0, 16'384).error().kind,
            EngineError::Kind::CellOutOfRange);
}

TEST(EngineStructuralEdits, SpillsAndHiddenRowsMove) {
  Book book;
  book.set("B2", "={1;2}");
  book.set("A1048575", "={1;2}");  // its piece stands in the grid's last row
  ASSERT_TRUE(book.engine.set_row_visibility(0, 10, 1));
  ASSERT_TRUE(book.engine.insert_rows(0, 0, 1));  // only a piece is pushed off the grid
  EXPECT_EQ(book.get("B3"), "1");
  EXPECT_EQ(book.get("B4"), "2");
  EXPECT_EQ(book.get("B2"), "");
  EXPECT_EQ(book.get("A1048576"), "#SPILL!");
  EXPECT_EQ(book.engine.row_visibility(0, 11), 1);
  EXPECT_EQ(book.engine.row_visibility(0, 10), 0);
  EXPECT_EQ(book.engine.insert_rows(0, 0, 1).error().kind, EngineError::Kind::CellOutOfRange);
}

// A spill the edit grows into a value is blocked; what read its moved piece reads an empty cell.
TEST(EngineStructuralEdits, ReadersOfAPieceBlockedByTheMoveSeeItGo) {
  Book book;
  book.set("G5", "19");
  book.set("B5", "=G4:G5");
  book.set("E4", "=B6");
  book.set("B7", "5");
  ASSERT_EQ(book.get("E4"), "19");
  ASSERT_TRUE(book.engine.insert_rows(0, 4, 1));
  EXPECT_EQ(book.engine.find_cell(book.at("E4")), "=B7");
  EXPECT_EQ(book.get("B6"), "#SPILL!");
  EXPECT_EQ(book.get("E4"), "0");
}

TEST(EngineStructuralEdits, NamesFollowOnlyTheirOwnSheet) {
  Book book(2);
  book.engine.add_defined_name(0, "Local", 0, "=$A$5");
  book.engine.add_defined_name(0, "Global", std::nullopt, "=$A$5");
  book.engine.add_defined_name(0, "Qualified", std::nullopt, "=Sheet1!$A$5,Sheet1!$C$3");
  book.set("B1", "=Sheet1!A5");
  book.set("Sheet2!B1", "=Sheet1!A5+A5");
  ASSERT_TRUE(book.engine.insert_rows(0, 0, 1));
  EXPECT_EQ(book.engine.find_defined_name("Local", 0)->text, "$A$6");
  EXPECT_EQ(book.engine.find_defined_name("Global", std::nullopt)->text, "$A$5");
  EXPECT_EQ(book.engine.find_defined_name("Qualified", std::nullopt)->text,
            "Sheet1!$A$6,Sheet1!$C$4");
  EXPECT_EQ(book.engine.find_cell(book.at("Sheet2!B1")), "=Sheet1!A6+A5");
}

// An edit that moves or rewrites every formula drops the dependency links wholesale and sorts
// its large change lists by packed key; the result must be the workbook built from the
// rewritten texts.
TEST(EngineStructuralEdits, MovingEveryFormulaEqualsAFreshBuild) {
  constexpr std::uint32_t kRows = 90, kCols = 60;  // 5,400 formulas
  auto cell = [](SheetId sheet, std::uint32_t row, std::uint32_t col) {
    return CellRef{sheet, row, col};
  };
  Book edited(2);
  for (std::uint32_t row = 0; row < kRows; ++row) {
    ASSERT_TRUE(edited.engine.set_cell_from_text(cell(1, row, 0), std::to_string(row)));
    for (std::uint32_t col = 0; col < kCols; ++col) {
      const std::string input = col % 3 == 0 ? "=Sheet2!A" + std::to_string(row + 1) + "*2"
                                : col % 3 == 1
                                    ? "=SUM(Sheet2!$A$1:A" + std::to_string(row + 1) + ")"
                                    : "=A" + std::to_string(row + 1) + "+1";
      ASSERT_TRUE(edited.engine.set_cell_from_text(cell(0, row, col), input));
    }
  }
  ASSERT_TRUE(edited.engine.set_cell_from_text(cell(1, 0, 3), "=SUM(Sheet1!A1:A90)"));
  auto outcome = edited.engine.insert_rows(0, 0, 1);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(std::ranges::is_sorted(outcome->changed));
  EXPECT_EQ(std::ranges::adjacent_find(outcome->changed), outcome->changed.end());

  Book fresh(2);
  for (SheetId sheet : {SheetId{0}, SheetId{1}}) {
    for (const CellRef& at : edited.engine.stored_cells(sheet)) {
      const std::string input = edited.engine.find_cell(at).value_or(edited.get_at(at));
      ASSERT_TRUE(fresh.engine.set_cell_from_text(at, input));
    }
  }
  ASSERT_TRUE(edited.engine.set_cell_from_text(cell(1, 5, 0), "100"));
  ASSERT_TRUE(fresh.engine.set_cell_from_text(cell(1, 5, 0), "100"));
  for (SheetId sheet : {SheetId{0}, SheetId{1}}) {
    for (std::uint32_t row = 0; row <= kRows + 1; ++row) {
      for (std::uint32_t col = 0; col < kCols; ++col) {
        const CellRef at = cell(sheet, row, col);
        ASSERT_EQ(edited.get_at(at), fresh.get_at(at)) << row << "," << col;
        ASSERT_EQ(edited.engine.dependents_of(at), fresh.engine.dependents_of(at));
        ASSERT_EQ(edited.engine.precedents_of(at), fresh.engine.precedents_of(at));
      }
    }
  }
}

// The extent follows the lines a line edit moves, across the blocks of 1,024 lines it keeps its
// counts in: moving whole blocks by any distance, cutting them, and dropping lines. Clearing the
// cells from the last one on then finds each line's count where its cell went.
TEST(EngineStructuralEdits, ExtentFollowsTheMovedLines) {
  struct Case {
    const char* what;
    EditKind kind;
    std::vector<LineRun> runs;
  };
  const std::vector<std::uint32_t> lines = {0, 1, 1022, 1023, 1024, 2047, 2048, 3000, 5119};
  const Case cases[] = {
      {"one row in at the top", EditKind::InsertRows, {{0, 1}}},
      {"a block's worth less a line at a block's start", EditKind::InsertRows, {{1024, 1023}}},
      {"rows in at three places", EditKind::InsertRows, {{0, 1}, {1023, 2}, {3000, 5}}},
      {"the top row out", EditKind::DeleteRows, {{0, 1}}},
      {"rows out across a block's end", EditKind::DeleteRows, {{1000, 100}}},
      {"rows out at two places and the last", EditKind::DeleteRows,
       {{0, 1}, {2040, 10}, {5119, 1}}},
      {"one column in at the left", EditKind::InsertCols, {{0, 1}}},
      {"columns out at two places", EditKind::DeleteCols, {{1, 1}, {2000, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool rows = c.kind == EditKind::InsertRows || c.kind == EditKind::DeleteRows;
    const bool insert = c.kind == EditKind::InsertRows || c.kind == EditKind::InsertCols;
    const auto cell = [&](std::uint32_t line) {
      return rows ? CellRef{0, line, 0} : CellRef{0, 0, line};
    };
    Book book;
    for (std::uint32_t line : lines)
      ASSERT_TRUE(book.engine.set_cell_from_text(cell(line), std::to_string(line)));
    ASSERT_TRUE(book.engine.edit_line_runs(0, c.kind, c.runs));
    std::vector<std::pair<std::uint32_t, std::string>> moved;  // new line, value
    for (std::uint32_t line : lines) {
      std::int64_t delta = 0;
      bool dropped = false;
      for (const LineRun& run : c.runs) {
        if (insert && run.at <= line) delta += run.count;
        if (!insert && line >= run.at && line < run.at + run.count) dropped = true;
        if (!insert && run.at + run.count <= line) delta -= run.count;
      }
      if (!dropped)
        moved.emplace_back(static_cast<std::uint32_t>(line + delta), std::to_string(line));
    }
    for (const auto& [line, value] : moved)
      EXPECT_EQ(book.get_at(cell(line)), value) << line;
    while (!moved.empty()) {
      const std::uint32_t last = moved.back().first;
      EXPECT_EQ(book.engine.extent(0), (rows ? Extent{last, 0} : Extent{0, last}));
      ASSERT_TRUE(book.engine.clear_cell(cell(last)));
      moved.pop_back();
    }
    EXPECT_EQ(book.engine.extent(0), std::nullopt);
  }
}

// The rewrite journal names exactly the formulas whose text a sheet deletion or a rule rewrite
// changed, under their cells before the edit, with the text they had: what a before-and-after
// scan of every formula finds.
TEST(EngineRewriteJournal, NamesTheFormulasWhoseTextChanged) {
  using Where = std::function<std::optional<CellRef>(const CellRef&)>;
  struct Case {
    const char* what;
    std::function<void(Engine&)> edit;
    Where where;
  };
  const Case cases[] = {
      {"a sheet deleted", [](Engine& e) { (void)e.delete_sheet(1); },
       [](const CellRef& cell) -> std::optional<CellRef> {
         if (cell.sheet == 1) return std::nullopt;
         return cell;
       }},
      {"a rule rewrite",
       [](Engine& e) {
         e.rewrite_formulas([](const Expr& node, const CellRef&) -> std::optional<Expr> {
           if (node.kind() == ExprKind::Reference) return Expr::error(ErrorKind::Ref);
           return std::nullopt;
         });
       },
       [](const CellRef& cell) { return std::optional<CellRef>(cell); }},
  };
  for (const Case& c : cases) {
    Book book(2);
    book.set("A1", "1");
    book.set("B1", "=sum( a2:a5 )");  // typed text a rewrite replaces
    book.set("B2", "=A1+1");
    book.set("B6", "=Sheet2!A1+B2");
    book.set("B7", "=len(\"x\")");  // no reference
    book.set("C4", "=a4*3");          // typed otherwise: C5 shares its tree, not its text
    book.set("C5", "=A5*3");
    book.set("Sheet2!A1", "=sheet1!B6");
    std::vector<std::pair<CellRef, std::string>> before;
    for (SheetId sheet : {SheetId{0}, SheetId{1}}) {
      for (const CellRef& cell : book.engine.stored_cells(sheet)) {
        if (auto text = book.engine.find_cell(cell)) before.emplace_back(cell, *text);
      }
    }
    book.engine.open_rewrite_journal();
    c.edit(book.engine);
    std::vector<FormulaText> journal = book.engine.take_rewrite_journal();
    std::vector<FormulaText> scanned;
    for (const auto& [cell, text] : before) {
      std::optional<CellRef> now = c.where(cell);
      if (now && book.engine.find_cell(*now) != text) scanned.push_back({cell, text});
    }
    EXPECT_FALSE(scanned.empty()) << c.what;
    EXPECT_EQ(journal, scanned) << c.what;
    EXPECT_TRUE(book.engine.take_rewrite_journal().empty()) << c.what;  // closed
  }
}

// Every formula text of the first two sheets, by cell.
std::map<CellRef, std::string> formula_texts(const Engine& engine) {
  std::map<CellRef, std::string> texts;
  for (SheetId sheet : {SheetId{0}, SheetId{1}}) {
    for (const CellRef& cell : engine.stored_cells(sheet)) {
      if (auto text = engine.find_cell(cell)) texts.emplace(cell, *text);
    }
  }
  return texts;
}

StructuralEdit reversed(StructuralEdit edit) {
  edit.kind = edit.kind == EditKind::InsertRows   ? EditKind::DeleteRows
              : edit.kind == EditKind::DeleteRows ? EditKind::InsertRows
              : edit.kind == EditKind::InsertCols ? EditKind::DeleteCols
                                                  : EditKind::InsertCols;
  return edit;
}

// Takes the edit back through its reversed edit and the journal's texts, and expects every
// formula text of `before` that stands again.
void expect_given_back(Book& book, const StructuralEdit& edit,
                       const std::vector<FormulaText>& journal,
                       const std::map<CellRef, std::string>& before, const std::string& what) {
  ASSERT_TRUE(book.engine.structural_edit(0, reversed(edit))) << what;
  for (const FormulaText& entry : journal)
    ASSERT_TRUE(book.engine.set_cell_from_text(entry.cell, entry.text)) << what;
  // Cells the edit dropped come back from the undo's own copy of them.
  for (const auto& [cell, text] : before) {
    const std::optional<std::string> now = book.engine.find_cell(cell);
    if (now) {
      EXPECT_EQ(*now, text) << what << " at " << cell.row << "," << cell.col;
    }
  }
}

// A structural edit journals the texts its reversed edit cannot give back, whether the edit
// changed them or not, and only those, so that undo need not write back every formula the edit
// merely shifted: the reversed edit and the journal together give back every text.
// A random edit of a few lines near the start: of whole lines, or one time in `band_one_in` of
// a band of cells.
template <typename Pick>
StructuralEdit random_edit(const Pick& pick, std::uint32_t lines, std::uint32_t band_one_in) {
  const EditKind kinds[] = {EditKind::InsertRows, EditKind::DeleteRows, EditKind::InsertCols,
                            EditKind::DeleteCols};
  StructuralEdit edit{0, 0, 0, kinds[pick(4)], pick(lines), 1 + pick(3)};
  if (pick(band_one_in) == 0) {
    edit.banded = 1;
    edit.band_first = pick(8);
    edit.band_last = edit.band_first + pick(4);
  }
  return edit;
}

TEST(EngineRewriteJournal, HoldsWhatTheReversedEditCannotGiveBack) {
  struct Case {
    const char* what;
    StructuralEdit edit;
    std::vector<std::string> journaled;  // cells before the edit
  };
  const Case cases[] = {
      {"rows inserted at the top: typed text, an area clamped at the edge, a reference pushed off",
       {0, 0, 0, EditKind::InsertRows, 0, 2},
       {"B3", "B7", "B8"}},
      {"rows deleted over the first lines of areas and under references",
       {0, 0, 0, EditKind::DeleteRows, 1, 2},
       {"B1", "B6", "B7", "Sheet2!A2"}},
      {"rows inserted below the start of an area clamped at the edge, which stays",
       {0, 0, 0, EditKind::InsertRows, 9, 1},
       {"B7", "B8"}},
      {"a row deleted inside areas and under a typed reference",
       {0, 0, 0, EditKind::DeleteRows, 3, 1},
       {"B3"}},
      {"a row deleted at the last line of an area", {0, 0, 0, EditKind::DeleteRows, 4, 1}, {"B1"}},
      {"cells inserted down column A", {1, 0, 0, EditKind::InsertRows, 0, 1}, {"B3", "B7", "B8"}},
      {"cells deleted up column A, an area across the band left alone",
       {1, 0, 0, EditKind::DeleteRows, 0, 1},
       {"B2", "B3"}},
      {"a column inserted at the left", {0, 0, 0, EditKind::InsertCols, 0, 1}, {"B3"}},
  };
  for (const Case& c : cases) {
    Book book(2);
    book.set("A1", "1");
    book.set("B1", "=SUM(A2:A5)");
    book.set("B2", "=A1+1");
    book.set("B3", "=a4*2");  // typed: the reversed edit would print it
    book.set("B6", "=Sheet2!A1+B2");
    book.set("B7", "=SUM(A3:A1048576)");
    book.set("B8", "=A1048576");
    book.set("C1", "=SUM(A1:B1)");
    book.set("Sheet2!A1", "=Sheet1!B6");
    book.set("Sheet2!A2", "=SUM(Sheet1!A2:A3)");
    const std::map<CellRef, std::string> before = formula_texts(book.engine);
    book.engine.open_rewrite_journal();
    ASSERT_TRUE(book.engine.structural_edit(0, c.edit)) << c.what;
    std::vector<FormulaText> journal = book.engine.take_rewrite_journal();
    std::vector<CellRef> expected;
    for (const std::string& name : c.journaled)
      expected.push_back(book.at(name));
    std::ranges::sort(expected);
    std::vector<CellRef> journaled;
    for (const FormulaText& entry : journal) {
      journaled.push_back(entry.cell);
      EXPECT_EQ(entry.text, before.at(entry.cell)) << c.what;
    }
    EXPECT_EQ(journaled, expected) << c.what;

    expect_given_back(book, c.edit, journal, before, c.what);
  }
}

// Random references near the top-left corner and near the grid's edges, under random edits of
// whole lines and of bands: the reversed edit and the journal give back every text.
TEST(EngineRewriteJournal, RandomEditsComeBackThroughTheReversedEditAndTheJournal) {
  std::mt19937 rng(24);
  const auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
  // A line near the start, or one of the last few of the grid.
  const auto line = [&](std::uint32_t last) { return pick(2) ? pick(12) : last - pick(4); };
  const auto cell = [&] {
    std::string text = pick(4) == 0 ? "$" : "";
    text += column_letters(line(kLastCol));
    text += pick(4) == 0 ? "$" : "";
    return text + std::to_string(line(kLastRow) + 1);
  };
  const auto reference = [&]() -> std::string {
    std::string sheet = pick(4) == 0 ? "Sheet1!" : "";
    switch (pick(4)) {
      case 0:
        return sheet + cell();
      case 1:
        return sheet + cell() + ":" + cell();
      case 2: {
        const std::uint32_t a = line(kLastRow) + 1, b = line(kLastRow) + 1;
        return sheet + std::to_string(a) + ":" + std::to_string(b);
      }
      default:
        return sheet + column_letters(line(kLastCol)) + ":" + column_letters(line(kLastCol));
    }
  };
  for (int round = 0; round < 300; ++round) {
    Book book(2);
    for (int i = 0; i < 8; ++i) {
      std::string input = "=SUM(" + reference();
      for (std::uint32_t more = pick(3); more > 0; --more)
        input += "," + reference();
      input += ")";
      if (pick(4) == 0) input = "=sum( " + input.substr(5);  // typed in another form
      const CellRef at{pick(2), pick(14), pick(8)};
      ASSERT_TRUE(book.engine.set_cell_from_text(at, input)) << input;
    }
    const StructuralEdit edit = random_edit(pick, 12, 3);
    const std::map<CellRef, std::string> before = formula_texts(book.engine);
    book.engine.open_rewrite_journal();
    ASSERT_TRUE(book.engine.structural_edit(0, edit)) << round;
    const std::vector<FormulaText> journal = book.engine.take_rewrite_journal();
    expect_given_back(book, edit, journal, before, "round " + std::to_string(round));
  }
}

// Copies filled from one formula share one tree. Whatever an edit does among them, next to
// them or near the grid's edge, each copy ends with the text and value it would have as a
// formula of its own, and the reversed edit with the journal gives every text back.
// After the edit on the first sheet, every formula of the two sheets `before` reads as its text
// shifted by the one-run edit, and every value is what a fresh build of the cells computes.
void expect_edit_followed(Book& book, const StructuralEdit& edit,
                          const std::map<CellRef, std::string>& before, const std::string& what) {
  const bool rows = is_row_edit(edit.kind);
  for (const auto& [at, text] : before) {
    CellRef now = at;
    std::uint32_t& along = rows ? now.row : now.col;
    const std::uint32_t across = rows ? now.col : now.row;
    const bool in_band = !edit.banded || (across >= edit.band_first && across <= edit.band_last);
    if (at.sheet == 0 && in_band && along >= edit.at) {
      if (!is_insert_edit(edit.kind) && along < edit.at + edit.count) continue;
      along = is_insert_edit(edit.kind) ? along + edit.count : along - edit.count;
    }
    const Expr own = *parse_formula(text);
    const Expr moved =
        shift_expr_references(own, {at.sheet == 0 ? "Sheet1" : "Sheet2", "Sheet1", edit});
    const std::string expected = moved == own ? text : "=" + formula_to_text(moved);
    EXPECT_EQ(book.engine.find_cell(now), expected) << what << ": " << text;
  }
  Book fresh(2);
  for (SheetId sheet : {SheetId{0}, SheetId{1}}) {
    for (const CellRef& at : book.engine.stored_cells(sheet))
      ASSERT_TRUE(fresh.engine.set_cell_from_text(
          at, book.engine.find_cell(at).value_or(book.get_at(at))));
  }
  for (SheetId sheet : {SheetId{0}, SheetId{1}}) {
    for (const CellRef& at : book.engine.stored_cells(sheet))
      EXPECT_EQ(book.get_at(at), fresh.get_at(at)) << what << " at " << at.row << "," << at.col;
  }
}

TEST(EngineStructuralEdits, FilledCopiesMoveAsTheirOwnFormulas) {
  std::mt19937 rng(11);
  const auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
  const auto line = [&](std::uint32_t last) { return pick(4) ? pick(16) : last - pick(4); };
  const auto cell = [&](bool row_absolute, bool col_absolute) {
    return (col_absolute ? "$" : "") + column_letters(line(kLastCol)) + (row_absolute ? "$" : "") +
           std::to_string(line(kLastRow) + 1);
  };
  const auto reference = [&]() -> std::string {
    const std::string sheet = pick(4) == 0 ? "Sheet2!" : pick(4) == 0 ? "Sheet1!" : "";
    const bool row_absolute = pick(4) == 0, col_absolute = pick(4) == 0;
    switch (pick(5)) {
      case 0:
      case 1:
        return sheet + cell(row_absolute, col_absolute);
      case 2:  // ends of one kind, and now and then of two
        return sheet + cell(row_absolute, col_absolute) + ":" +
               (pick(5) ? cell(row_absolute, col_absolute) : cell(pick(2), pick(2)));
      case 3:
        return sheet + std::to_string(line(kLastRow) + 1) + ":" + (row_absolute ? "$" : "") +
               std::to_string(line(kLastRow) + 1);
      default:
        return sheet + column_letters(line(kLastCol)) + ":" + (col_absolute ? "$" : "") +
               column_letters(line(kLastCol));
    }
  };
  for (int round = 0; round < 200; ++round) {
    const std::string what = "round " + std::to_string(round);
    Book book(2);
    for (SheetId sheet : {SheetId{0}, SheetId{1}}) {
      for (std::uint32_t row = 0; row < 20; ++row)
        ASSERT_TRUE(book.engine.set_cell_from_text({sheet, row, 0}, std::to_string(row * 3 + 1)));
    }
    for (int run = 0; run < 3; ++run) {
      std::string input = "=SUM(" + reference() + "," + reference() + ")";
      if (pick(3) == 0) input += "+ROW()";
      const Expr tree = *parse_formula(input);
      const bool down = pick(2);
      const CellRef first{pick(3) == 0 ? SheetId{1} : SheetId{0}, pick(14), 1 + pick(8)};
      for (std::uint32_t i = 0, length = 2 + pick(12); i < length; ++i) {
        const std::string copy =
            "=" + formula_to_text(offset_formula(tree, down ? i : 0, down ? 0 : i));
        ASSERT_TRUE(book.engine.set_cell_from_text(
            {first.sheet, first.row + (down ? i : 0), first.col + (down ? 0 : i)}, copy))
            << copy;
      }
    }
    const StructuralEdit edit = random_edit(pick, 14, 4);
    const std::map<CellRef, std::string> before = formula_texts(book.engine);
    book.engine.open_rewrite_journal();
    ASSERT_TRUE(book.engine.structural_edit(0, edit)) << what;
    const std::vector<FormulaText> journal = book.engine.take_rewrite_journal();

    expect_edit_followed(book, edit, before, what);
    expect_given_back(book, edit, journal, before, what);
  }
}

// Copies whose references only follow them keep their tree and origin through an edit, so later
// edits meet copies standing far from their origin, some straddling the new edit and some not,
// and formulas on the other sheet reading them. Each edit of a sequence is checked on its own.
TEST(EngineStructuralEdits, CopiesThatOnlyMovedMeetLaterEditsAsTheirOwnFormulas) {
  const char* const filled[][2] = {
      // '#' stands for the own row, '@' for the next one.
      {"B", "=A#+A@*2"},            // the own row and the next
      {"C", "=SUM(A$1:A#)"},        // a fixed start and a moving end
      {"D", "=B#-C#"},              // formulas reading formulas
      {"E", "=IF(A@>A#,ROW(),0)"},  // a position read
  };
  const auto at_row = [](std::string_view text, std::uint32_t row) {
    std::string out;
    for (char c : text)
      out += c == '#' ? std::to_string(row + 1) : c == '@' ? std::to_string(row + 2) : std::string(1, c);
    return out;
  };
  std::mt19937 rng(61);
  const auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
  for (int round = 0; round < 40; ++round) {
    Book book(2);
    for (std::uint32_t row = 0; row < 24; ++row) {
      ASSERT_TRUE(book.engine.set_cell_from_text({0, row, 0}, std::to_string(row * 7 % 11)));
      for (const auto& [col, text] : filled) {
        ASSERT_TRUE(book.engine.set_cell_from_text(book.at(col + std::to_string(row + 1)),
                                                   at_row(text, row)));
      }
      ASSERT_TRUE(book.engine.set_cell_from_text({1, row, 0}, at_row("=Sheet1!D#+Sheet1!B@", row)));
    }
    for (int step = 0; step < 4; ++step) {
      const std::string what = "round " + std::to_string(round) + " step " + std::to_string(step);
      const StructuralEdit edit = random_edit(pick, 26, 5);
      const std::map<CellRef, std::string> before = formula_texts(book.engine);
      book.engine.open_rewrite_journal();
      if (!book.engine.structural_edit(0, edit)) {
        (void)book.engine.take_rewrite_journal();
        continue;
      }
      (void)book.engine.take_rewrite_journal();
      expect_edit_followed(book, edit, before, what);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// A sheet of hundreds of thousands of formulas is planned in parts. Whatever part a copy falls
// in, copies rewritten alike still share one tree, as one walk over the list leaves them, and
// their texts, values and the edit's undo are those of each copy on its own.
TEST(EngineStructuralEdits, ListsPlannedInPartsKeepCopiesSharingTheirRewrite) {
  constexpr std::uint32_t kRows = 150'000;  // three formula columns: several parts
  const auto tree = [](const char* text) { return std::make_shared<const Expr>(*parse_formula(text)); };
  CellBlock block{{0, 0, 0, kRows - 1, 3}, false, {}, {}};
  block.formulas = {{pack_position(0, 1), tree("=A1*2"), nullptr},
                    {pack_position(0, 2), tree("=B1+A1"), nullptr},
                    {pack_position(1, 3), tree("=D1+C2"), nullptr}};
  block.columns = {{0, {}}, {1, {}}, {2, {}}, {3, {}}};
  for (std::uint32_t row = 0; row < kRows; ++row) {
    block.columns[0].cells.push_back({row, BlockCell::kLiteral, Value(double(row % 7))});
    block.columns[1].cells.push_back({row, 0, {}});
    block.columns[2].cells.push_back({row, 1, {}});
    block.columns[3].cells.push_back(row == 0 ? BlockCell{row, BlockCell::kLiteral, Value(1.0)}
                                              : BlockCell{row, 2, {}});
  }
  // The rows read: the ends, and rows either side of where the parts meet.
  std::vector<std::uint32_t> sampled = {0, 1, 2, kRows - 2, kRows - 1};
  for (std::uint32_t seam = 1; seam < 4; ++seam) {
    for (std::uint32_t near : {kRows * 3 / 4 * seam / 4, kRows * seam / 3})
      sampled.insert(sampled.end(), {near - 1, near, near + 1});
  }
  struct Case {
    const char* what;
    StructuralEdit edit;
    std::uint32_t c0, c1;     // the formula columns after the edit
    std::size_t copy_groups;  // the trees and origins the formula columns' copies hold
  };
  const Case cases[] = {
      // Every copy of B and C reads a column that stays: each column's copies take one new tree.
      {"a column inserted between the values and the formulas", {0, 0, 0, EditKind::InsertCols, 1, 1},
       2, 4, 3},
      // Copies only follow their cells, but the running total breaks where its row went.
      {"a row deleted inside the list", {0, 0, 0, EditKind::DeleteRows, 70'000, 1}, 1, 3, 4},
      {"rows inserted above the list", {0, 0, 0, EditKind::InsertRows, 0, 3}, 1, 3, 3},
  };
  for (const Case& c : cases) {
    Book book;
    ASSERT_TRUE(book.engine.write_block(block)) << c.what;
    std::map<CellRef, std::string> texts, values;
    for (std::uint32_t row : sampled) {
      for (std::uint32_t col = 0; col < 4; ++col) {
        const CellRef at{0, row, col};
        if (auto text = book.engine.find_cell(at)) texts.emplace(at, *text);
        values.emplace(at, book.get_at(at));
      }
    }
    book.engine.open_rewrite_journal();
    ASSERT_TRUE(book.engine.structural_edit(0, c.edit)) << c.what;
    const std::vector<FormulaText> journal = book.engine.take_rewrite_journal();

    const std::size_t groups =
        book.engine.block_image({0, 0, c.c0, kLastRow, c.c1}).formulas.size();
    EXPECT_EQ(groups, c.copy_groups) << c.what;
    // Each sampled formula reads as its own rewrite, and values past a broken chain are errors.
    const bool rows = is_row_edit(c.edit.kind);
    for (const auto& [at, text] : texts) {
      CellRef now = at;
      std::uint32_t& along = rows ? now.row : now.col;
      if (along >= c.edit.at) {
        if (!is_insert_edit(c.edit.kind) && along < c.edit.at + c.edit.count) continue;
        along = is_insert_edit(c.edit.kind) ? along + c.edit.count : along - c.edit.count;
      }
      const Expr own = *parse_formula(text);
      const Expr moved = shift_expr_references(own, {"Sheet1", "Sheet1", c.edit});
      EXPECT_EQ(book.engine.find_cell(now), moved == own ? text : "=" + formula_to_text(moved))
          << c.what << " at " << at.row << "," << at.col;
      const bool broken = at.col == 3 && c.edit.kind == EditKind::DeleteRows && at.row > c.edit.at;
      EXPECT_EQ(book.get_at(now), broken ? "#REF!" : values[at]) << c.what << " at " << at.row;
    }
    ASSERT_TRUE(book.engine.structural_edit(0, reversed(c.edit))) << c.what;
    for (const FormulaText& entry : journal)
      ASSERT_TRUE(book.engine.set_cell_from_text(entry.cell, entry.text)) << c.what;
    for (const auto& [at, text] : texts) {
      if (c.edit.kind == EditKind::DeleteRows && at.row >= c.edit.at && at.row < c.edit.at + c.edit.count)
        continue;
      EXPECT_EQ(book.engine.find_cell(at), text) << c.what << " at " << at.row << "," << at.col;
    }
  }
}

}  // namespace
}  // namespace norva::formula
