/*
 * Builds small workbooks through the Book helper, applies sheet, table or pivot operations to the
 * engine underneath, and compares the results with literals or, in one test, with a twin workbook.
 * Sheets are addressed by numeric id, starting at 0 for Sheet1, and an id stays with its sheet
 * when another is deleted, so later calls still use the old number. Formula text and computed
 * value are checked separately, through find_cell and get, because an edit has to bring both up to
 * date. Steps inside a sheet test build on one another, so their order matters.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine_test_support.hpp"
#include "norva/engine_formula/engine.hpp"

namespace norva::formula {
namespace {

using testing::Book;

TEST(EngineSheets, DeleteRenameDuplicate) {
  Book book(3);
  book.set("Sheet2!A1", "5");
  book.set("A1", "=Sheet2!A1+1");
  book.set("A2", "=A1+1");
  book.set("A3", "=SUM(Sheet1:Sheet3!A1)");
  book.set("A4", "=SUM(Sheet3:Sheet1!A1)");

  auto renamed = book.engine.rename_sheet(1, "Data");
  ASSERT_TRUE(renamed);
  // The result lists the cells whose text was rewritten. A2 only reads A1, and the two spans name
  // Sheet1 and Sheet3 as their ends, so Sheet2 lying between them does not count.
  EXPECT_EQ(*renamed, (std::vector<CellRef>{book.at("A1")}));
  EXPECT_EQ(book.engine.find_cell(book.at("A1")), "=Data!A1+1");
  // A change of case alone succeeds and rewrites no formula; the sheet does not collide with its
  // own name.
  EXPECT_TRUE(book.engine.rename_sheet(1, "DATA")->empty());
  // Names are compared without regard to case, so "sheet3" collides with Sheet3.
  EXPECT_EQ(book.engine.rename_sheet(1, "sheet3").error().kind, EngineError::Kind::SheetNameExists);

  ASSERT_TRUE(book.engine.delete_sheet(1));
  // Only the reference to the deleted sheet turns into #REF!; the rest of the formula stays. The
  // span in A3 keeps its text because both of its end sheets still exist.
  EXPECT_EQ(book.engine.find_cell(book.at("A1")), "=#REF!+1");
  EXPECT_EQ(book.engine.find_cell(book.at("A2")), "=A1+1");
  EXPECT_EQ(book.engine.find_cell(book.at("A3")), "=SUM(Sheet1:Sheet3!A1)");
  EXPECT_EQ(book.get("A1"), "#REF!");
}

// A journal open over several sheet edits lists each rewritten formula once, in cell order, as
// it stood before the first of them.
TEST(EngineSheets, JournalKeepsEachFormulaAsItFirstStood) {
  // One layout has a single rewritten formula, the other several in different rows and columns, so
  // that the order of the journal is tested too.
  const std::vector<std::vector<std::string>> layouts{{"A1"}, {"A1", "B1", "A3"}};
  for (const std::vector<std::string>& cells : layouts) {
    Book book(2);
    for (const std::string& cell : cells)
      book.set(cell, "=Sheet2!" + cell + "*2");
    // Opened after the cells are filled, so the journal covers the sheet edits only. The rename
    // and the deletion both touch the same formulas, and the text from before the rename has to
    // win.
    book.engine.open_rewrite_journal();
    ASSERT_TRUE(book.engine.rename_sheet(1, "Data"));
    ASSERT_TRUE(book.engine.delete_sheet(1));
    std::vector<FormulaText> expected;
    for (const std::string& cell : cells)
      expected.push_back({book.at(cell), "=Sheet2!" + cell + "*2"});
    std::ranges::sort(expected, {}, [](const FormulaText& text) { return text.cell; });
    EXPECT_EQ(book.engine.take_rewrite_journal(), expected) << cells.size();
  }
}

// The formulas sit on Sheet2, the middle sheet, so they outlive the deletion of either end. A
// deleted end moves inward to the next sheet of the span.
TEST(EngineSheets, DeletingEndsOfSpans) {
  Book book(3);
  book.set("Sheet2!B1", "=SUM(Sheet1:Sheet3!A1)");
  book.set("Sheet2!B2", "=SUM(Sheet3:Sheet1!A1)");
  ASSERT_TRUE(book.engine.delete_sheet(0));
  EXPECT_EQ(book.engine.find_cell(CellRef{1, 0, 1}), "=SUM(Sheet2:Sheet3!A1)");
  // The span typed backwards, Sheet3:Sheet1, comes out in sheet order once it is rewritten.
  EXPECT_EQ(book.engine.find_cell(CellRef{1, 1, 1}), "=SUM(Sheet2:Sheet3!A1)");
  ASSERT_TRUE(book.engine.delete_sheet(2));
  // With both ends on the same sheet the span collapses to a plain sheet reference.
  EXPECT_EQ(book.engine.find_cell(CellRef{1, 0, 1}), "=SUM(Sheet2!A1)");
  EXPECT_EQ(book.engine.delete_sheet(1).error().message(), "a workbook needs at least one sheet");
}

// Copies of one formula share a tree written for one cell, possibly on another sheet or under a
// cell that has since been overwritten. A rename or deletion of the sheet they read must leave
// each copy what the same edit makes of a formula typed alone there: a twin book whose texts are
// typed with a space, so that no cell shares its tree, gives every text and value to match.
TEST(EngineSheets, CopiesReadAsTypedAloneAfterASheetEdit) {
  struct Case {
    const char* what;
    std::function<bool(Engine&)> edit;
  };
  const Case cases[] = {
      {"renamed", [](Engine& e) { return e.rename_sheet(1, "Data").has_value(); }},
      {"deleted", [](Engine& e) { return e.delete_sheet(1).has_value(); }},
  };
  // With shared false, a space goes into the A and D formulas, as in "=Sheet2!B2 +C2". Those
  // formulas name Sheet2, so the edit under test writes their text anew, and the texts of both
  // books can be compared directly afterwards.
  auto build = [](Book& book, bool shared) {
    const std::string space = shared ? "" : " ";
    for (int row = 1; row <= 6; ++row) {
      const std::string r = std::to_string(row);
      // Each row gets its own value, 10 to 60, so a copy reading the wrong row shows up in its
      // result.
      book.set("Sheet2!B" + r, std::to_string(row * 10));
      book.set("A" + r, "=Sheet2!B" + r + space + "+C" + r);
      book.set("D" + r, "=SUM(" + space + "Sheet1:Sheet2!C" + r + ")");
    }
    book.set("C3", "=Sheet2!B1 +Sheet3!A1");  // typed otherwise: the copies below start anew
    book.set("C4", "=Sheet2!B2+Sheet3!A2");
    book.set("A1", "=C1");  // the origin of the copies below holds another formula now
    // Duplicated last, so that Copy receives the overwritten cells as well as the plain copies.
    ASSERT_TRUE(book.engine.duplicate_sheet(0, "Copy"));
  };
  for (const Case& c : cases) {
    // Both books are built again for each case, because the edit changes them for good.
    Book shared(3), alone(3);
    build(shared, true);
    build(alone, false);
    ASSERT_TRUE(c.edit(shared.engine)) << c.what;
    ASSERT_TRUE(c.edit(alone.engine)) << c.what;
    auto expect_same = [&](const char* when) {
      for (SheetId sheet : shared.engine.sheet_order()) {
        // The loop below walks the cells of the shared book only; without this check a cell stored
        // just in the other book would go unnoticed.
        ASSERT_EQ(shared.engine.stored_cells(sheet), alone.engine.stored_cells(sheet));
        for (const CellRef& cell : shared.engine.stored_cells(sheet)) {
          EXPECT_EQ(shared.engine.find_cell(cell), alone.engine.find_cell(cell))
              << c.what << " " << when << " " << sheet << ":" << cell.row << "," << cell.col;
          EXPECT_EQ(shared.get_at(cell), alone.get_at(cell))
              << c.what << " " << when << " " << sheet << ":" << cell.row << "," << cell.col;
        }
      }
    };
    expect_same("after the edit");
    // These inputs test that dependents are still found after the edit. In the renamed case C4
    // goes from 20 to 20+7=27, which takes A4 to 40+27=67, and C5 takes A5 from 50 to 54.
    shared.set("Sheet3!A2", "7");
    alone.set("Sheet3!A2", "7");
    shared.set("C5", "4");
    alone.set("C5", "4");
    expect_same("after later inputs");
  }
  // Twins that are wrong in the same way would still agree, so a few results are also checked
  // against literals.
  Book renamed(3);
  build(renamed, true);
  ASSERT_TRUE(renamed.engine.rename_sheet(1, "Data"));
  EXPECT_EQ(renamed.engine.find_cell(renamed.at("A5")), "=Data!B5+C5");
  EXPECT_EQ(renamed.get("A5"), "50");
  ASSERT_TRUE(renamed.engine.delete_sheet(1));
  EXPECT_EQ(renamed.engine.find_cell(renamed.at("Copy!A6")), "=#REF!+C6");
  EXPECT_EQ(renamed.get("Copy!A6"), "#REF!");
}

TEST(EngineSheets, DuplicateCopiesCellsNamesAndRows) {
  Book book;
  book.set("A1", "2");
  // The formula names its own sheet explicitly, yet the duplicate must read Copy!A1 rather than
  // Sheet1!A1.
  book.set("B2", "=Sheet1!A1*3");
  // The array spills into D1, so Copy!D1 shows 2 only if the duplicated formula spills on its own
  // sheet.
  book.set("C1", "={1,2}");
  // The name is scoped to sheet 0; the duplicate gets its own entry, pointing at the new sheet.
  book.engine.add_defined_name(0, "Here", 0, "=Sheet1!$A$1");
  book.engine.set_row_visibility(0, 4, 2);
  auto copy = book.engine.duplicate_sheet(0, "Copy");
  ASSERT_TRUE(copy);
  SheetId id = copy->first;
  EXPECT_EQ(book.engine.sheet_order(), (std::vector<SheetId>{0, id}));
  EXPECT_EQ(book.engine.find_cell(CellRef{id, 1, 1}), "=Copy!A1*3");
  EXPECT_EQ(book.get("Copy!B2"), "6");
  EXPECT_EQ(book.get("Copy!D1"), "2");
  EXPECT_EQ(book.engine.find_defined_name("Here", id)->text, "Copy!$A$1");
  EXPECT_EQ(book.engine.row_visibility(id, 4), 2);
  EXPECT_EQ(book.engine.duplicate_sheet(0, "copy").error().kind,
            EngineError::Kind::SheetNameExists);
}

// Positions count from zero and the last row and column are inclusive: row 3 and column 2 are C4.
TableArea sales_table() {
  // A1:C4 with a header row: Item, Amount, Total.
  return TableArea{"Sales", {"Item", "Amount", "Total"}, 0, 0, 0, 3, 2, true, false};
}

TEST(EngineTables, StructuredReferencesResolveAndConvert) {
  Book book(2);
  book.set("A1", "Item");
  book.set("B1", "Amount");
  book.set("C1", "Total");
  for (int row = 2; row <= 4; ++row)
    book.set("B" + std::to_string(row), std::to_string(row));
  book.set("D1", "=SUM(Sales[Amount])");
  book.set("Sheet2!A1", "=SUM(Sales[Amount])*2");
  book.set("C3", "=[@Amount]*10");
  // The table is not registered yet, so the reference does not resolve. set_tables must then
  // recalculate the waiting formulas, on both sheets.
  EXPECT_EQ(book.get("D1"), "#REF!");
  RecalcOutcome outcome = book.engine.set_tables({sales_table()});
  EXPECT_FALSE(outcome.changed.empty());
  // 2+3+4 from B2:B4; the header in B1 is left out.
  EXPECT_EQ(book.get("D1"), "9");
  EXPECT_EQ(book.get("Sheet2!A1"), "18");
  EXPECT_EQ(book.get("C3"), "30");
  // Setting identical tables again reports no changed cell.
  EXPECT_TRUE(book.engine.set_tables({sales_table()}).changed.empty());
  book.set("B2", "7");
  EXPECT_EQ(book.get("D1"), "14");

  // The table name matches in any case. A whole column becomes an absolute range, with the sheet
  // name added only on other sheets, while [@Amount] keeps a relative row: $B3.
  book.engine.convert_table_references("sales");
  EXPECT_EQ(book.engine.find_cell(book.at("D1")), "=SUM($B$2:$B$4)");
  EXPECT_EQ(book.engine.find_cell(book.at("Sheet2!A1")), "=SUM(Sheet1!$B$2:$B$4)*2");
  EXPECT_EQ(book.engine.find_cell(book.at("C3")), "=$B3*10");
}

// The view overlays one value on the engine's cells, so the typed 7 hides the stored 5.
TEST(EngineTables, CandidateViewShowsTheTypedValue) {
  Book book;
  book.set("A1", "5");
  CandidateView view(book.engine, book.at("A1"), Value(7.0));
  EXPECT_EQ(testing::shown(view.value_at(book.at("A1"))), "7");
  Book empty;
  CandidateView on_empty(empty.engine, empty.at("C4"), Value(1.0));
  // The candidate counts towards the extent even on an empty sheet: C4 is last row 3, last column
  // 2, from zero.
  EXPECT_EQ(on_empty.sheet_extent(0), (Extent{3, 2}));
}

TEST(EnginePivots, ValuesAreFoundByCaptionFieldAndItems) {
  Book book;
  PivotArea area;
  area.data_fields = {{"Sum of Sales", "Sales"}};
  area.page_items = {PivotFieldItem{"Region", "North", Value(std::string("North"))}};
  area.items = {PivotFieldItem{"Year", "2024", Value(std::string("2024"))},
                PivotFieldItem{"Year", "2025", Value(2025.0)}};
  // The leading list holds indexes into area.items and the last number is the data field, so the
  // first cell means Year 2024 holds 42 and the second has an empty value.
  area.cells = {PivotValueCell{{0}, Value(42.0), 0}, PivotValueCell{{1}, Value(), 0}};
  area.first_row = 0;
  area.last_row = 5;
  area.first_col = 0;
  area.last_col = 3;
  book.engine.set_pivot_areas(0, {area});
  CellRef inside{0, 1, 1};
  std::vector<PivotCriterion> year{{"year", Value(2024.0)}};
  // The caption matches despite case and outer spaces, and the number 2024 finds an item stored as
  // text.
  EXPECT_EQ(testing::shown(*book.engine.pivot_value(inside, "  sum of SALES ", year)), "42");
  EXPECT_EQ(testing::shown(*book.engine.pivot_value(inside, "sales", year)), "42");
  // The page item holds the whole area to North, so asking for South gives nothing even though the
  // year matches.
  std::vector<PivotCriterion> other_region{{"Region", Value(std::string("South"))},
                                           {"Year", Value(2024.0)}};
  EXPECT_FALSE(book.engine.pivot_value(inside, "Sales", other_region));
  std::vector<PivotCriterion> empty_cell{{"Year", Value(2025.0)}};
  EXPECT_FALSE(book.engine.pivot_value(inside, "Sales", empty_cell));
  // Row 9, column 9 lies outside the area, which ends at row 5, column 3.
  EXPECT_FALSE(book.engine.pivot_value(CellRef{0, 9, 9}, "Sales", year));
}

TEST(EnginePivots, IndexedLookupsKeepTheMatchingRules) {
  Book book;
  PivotArea area;
  area.data_fields = {{"Sum of Sales", "Sales"}, {"Count of Sales", "Sales"}};
  area.items = {PivotFieldItem{"Qty", "0", Value(0.0)}, PivotFieldItem{"Town", "Oslo", Value("Oslo")},
                PivotFieldItem{"Flag", "TRUE", Value::boolean(true)},
                PivotFieldItem{"Town", "(blank)", Value()}};
  // The cells of the second data field share the items: a lookup must keep them apart.
  area.cells = {PivotValueCell{{0, 1}, Value(1.0), 0}, PivotValueCell{{0}, Value(2.0), 0},
                PivotValueCell{{2}, Value(3.0), 0},    PivotValueCell{{3}, Value(4.0), 0},
                PivotValueCell{{}, Value(5.0), 0},     PivotValueCell{{0}, Value(20.0), 1},
                PivotValueCell{{0, 1}, Value(10.0), 1}};
  area.last_row = 9;
  area.last_col = 9;
  book.engine.set_pivot_areas(0, {area});
  struct Case {
    std::vector<PivotCriterion> criteria;
    std::string shown;  // empty: no value
  };
  // A cell matches only when the criteria name exactly its items, in any order: Town alone finds
  // nothing, since Oslo occurs only together with Qty, and no criteria find the cell without
  // items. Negative zero equals zero but 1e-300 does not, and text may match an item's caption, as
  // "true" and "(BLANK)" do.
  const Case cases[] = {
      {{{"qty", Value(-0.0)}}, "2"},
      {{{"TOWN", Value("oslo")}, {"Qty", Value(0.0)}}, "1"},
      {{{"Town", Value("OSLO")}}, ""},
      {{{"Flag", Value::boolean(true)}}, "3"},
      {{{"Flag", Value("true")}}, "3"},
      {{{"Town", Value("(BLANK)")}}, "4"},
      {{}, "5"},
      {{{"Qty", Value(1e-300)}}, ""},
  };
  for (const Case& c : cases) {
    const auto value = book.engine.pivot_value(CellRef{0, 1, 1}, "sum of sales", c.criteria);
    EXPECT_EQ(value ? testing::shown(*value) : std::string(), c.shown) << c.criteria.size();
  }
  // Both data fields come from Sales, so the caption decides: the same Qty item gives 2 under the
  // sum and 20 under the count.
  const std::vector<PivotCriterion> qty{{"Qty", Value(0.0)}};
  EXPECT_EQ(testing::shown(*book.engine.pivot_value(CellRef{0, 1, 1}, "count of sales", qty)),
            "20");
}

}  // namespace
}  // namespace norva::formula
