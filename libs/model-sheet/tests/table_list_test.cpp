/*
 * Checks how a workbook stores tables on its sheets, names and numbers them, finds them again, and
 * keeps their style names valid when the set of table styles changes. Storing validates the whole
 * list against the sheet and the rest of the workbook, then refits filters and recalculates
 * formulas that refer to the tables. Names share one case-insensitive space with defined names,
 * and ids are unique across sheets. The style tests first store tables, then set the workbook's
 * styles, then apply renames, which reports the sheets it changed.
 */
#include "norva/model_sheet/table_list.hpp"

#include <gtest/gtest.h>

#include "norva/model_sheet/table_styles.hpp"

namespace norva::model {
namespace {

// The area is inclusive at both ends. Column ids count from 1 within the table, while names use
// the sheet column: an area starting at column 2 gets id 1 with the name Col2.
Table make_table(std::uint32_t id, std::string name, CellRect area, std::string style = "") {
  Table table;
  table.id = id;
  table.name = std::move(name);
  table.r0 = area.r0;
  table.c0 = area.c0;
  table.r1 = area.r1;
  table.c1 = area.c1;
  for (std::uint32_t col = area.c0; col <= area.c1; ++col)
    table.columns.push_back({col - area.c0 + 1, "Col" + std::to_string(col), std::nullopt});
  table.style = std::move(style);
  return table;
}

// Flattens a result to text so that success and refusal can be compared in one table of cases.
std::string refusal(const std::expected<RecalcOutcome, ModelError>& result) {
  return result ? std::string("stored") : result.error().message();
}

TEST(TableList, StoringRefusesBadListsAndChangesNothing) {
  Workbook book;
  ASSERT_TRUE(book.add_sheet("Two"));
  // Id 9 sits on the other sheet, so the last case fails on a clash across sheets, not within its
  // own list.
  ASSERT_TRUE(set_sheet_tables(book, 1, {make_table(9, "Elsewhere", {0, 0, 3, 1})}));
  const Table good = make_table(1, "Sales", {0, 0, 4, 2});
  // One row in all, which the header takes up, so no data row is left.
  Table no_data = make_table(2, "Thin", {10, 0, 10, 0});
  Table unnamed_column = good;
  unnamed_column.columns[1].name.clear();
  Table repeated_column = good;
  // The first column is Col0, so this clash shows that column names are compared without regard to
  // case.
  repeated_column.columns[2].name = "COL0";
  const struct {
    std::string_view label;
    std::vector<Table> tables;
    std::string_view message;
  } cases[] = {
      {"id 0", {make_table(0, "T", {0, 0, 2, 0})}, "invalid table: id 0"},
      {"bad name", {make_table(1, "1abc", {0, 0, 2, 0})}, "invalid table: invalid name 1abc"},
      {"reversed", {make_table(1, "T", {5, 0, 2, 0})}, "invalid table: invalid range"},
      {"columns",
       {[] {
         // The range spans two columns, and removing one entry leaves a single column to describe
         // them.
         Table t = make_table(1, "T", {0, 0, 2, 1});
         t.columns.pop_back();
         return t;
       }()},
       "invalid table: one column per range column"},
      {"data row", {no_data}, "invalid table: a table needs a data row"},
      {"unnamed column", {unnamed_column}, "invalid table: column 2 has no name"},
      {"repeated column", {repeated_column}, "invalid table: duplicate column COL0"},
      {"overlap",
       {good, make_table(2, "Other", {4, 2, 8, 3})},
       "invalid table: Other overlaps another table"},
      {"same name",
       {good, make_table(2, "SALES", {10, 0, 12, 0})},
       "invalid table: duplicate table SALES / id 2"},
      {"same id elsewhere",
       {make_table(9, "Fresh", {0, 0, 2, 0})},
       "invalid table: duplicate table Fresh / id 9"},
  };
  // The overlap case shares just one cell: Sales ends at row 4, column 2, where Other begins. The
  // same-name case uses rows 10 to 12, clear of Sales, so the name alone causes the refusal.
  for (const auto& c : cases) {
    EXPECT_EQ(refusal(set_sheet_tables(book, 0, c.tables)), c.message) << c.label;
    // The sheet must still be empty after a refusal, which also gives the next case the same
    // starting state.
    EXPECT_TRUE(book.sheet_model(0).tables.empty()) << c.label;
  }
  EXPECT_EQ(refusal(set_sheet_tables(book, 7, {})), "unknown sheet SheetId(7)");
  // Without a header the single row counts as data, so the table refused above is now accepted
  // next to Sales.
  Table thin = no_data;
  thin.header_row = false;
  EXPECT_EQ(refusal(set_sheet_tables(book, 0, {good, thin})), "stored");
}

TEST(TableList, FiltersAreRefittedAndFormulasSeeTheTables) {
  Workbook book;
  Table table = make_table(1, "Sales", {0, 0, 3, 1});
  table.totals_row = true;
  // The filter is deliberately too large: it reaches row 9 and column 9, and its second entry is
  // for column 5 of a two-column table.
  table.auto_filter = AutoFilter{0, 0, 9, 9, {{1, {}}, {5, {}}}};
  ASSERT_TRUE(book.set_cell_input({0, 1, 0}, "4"));
  ASSERT_TRUE(book.set_cell_input({0, 2, 0}, "6"));
  // The formula is entered before the table exists, so storing the table has to recalculate it.
  ASSERT_TRUE(book.set_cell_input({0, 5, 5}, "=SUM(Sales[Col0])"));
  auto stored = set_sheet_tables(book, 0, {table});
  ASSERT_TRUE(stored);
  // Row 3 holds the totals, so the filter is cut back to rows 0 to 2 and columns 0 to 1, and the
  // entry for column 5 is dropped.
  EXPECT_EQ(book.sheet_model(0).tables[0].auto_filter, (AutoFilter{0, 0, 2, 1, {{1, {}}}}));
  const formula::Value total = book.cell_value_at({0, 5, 5});
  ASSERT_TRUE(total.is_number());
  // Only data rows 1 and 2 are summed: 4 + 6.
  EXPECT_EQ(total.number(), 10.0);
}

TEST(TableList, NamesCollideWithTablesAndDefinedNames) {
  Workbook book;
  ASSERT_TRUE(set_sheet_tables(book, 0, {make_table(4, "Table1", {0, 0, 2, 0})}));
  ASSERT_TRUE(book.define_name({"TABLE2", std::nullopt, "Sheet1!$A$1", {}, false, {}}));
  // This name is scoped to sheet 0, yet it still blocks a table name in the cases below.
  ASSERT_TRUE(book.define_name({"Local", 0, "Sheet1!$A$1", {}, false, {}}));
  const struct {
    std::string_view name;
    std::optional<std::uint32_t> exempt;
    std::string_view message;
  } cases[] = {
      {"table1", std::nullopt, "invalid table: the name table1 is taken"},
      {"table1", 4, ""},
      {"Table2", 4, "invalid table: the name Table2 is taken"},
      {"local", std::nullopt, "invalid table: the name local is taken"},
      {"A1", std::nullopt, "invalid table: invalid name A1"},
      {"Table3", std::nullopt, ""},
  };
  // The exempt id lets table 4 keep its own name, whatever the case, but does not excuse a clash
  // with a defined name such as TABLE2. A1 is refused because it reads as a cell reference.
  for (const auto& c : cases) {
    auto checked = check_table_name(book, c.name, c.exempt);
    EXPECT_EQ(checked ? std::string() : checked.error().message(), c.message) << c.name;
  }
  // Table1 is a table and TABLE2 a defined name, so 3 is the first free number. The id is one
  // above the highest in use, 4.
  EXPECT_EQ(next_table_name(book), "Table3");
  EXPECT_EQ(next_table_id(book), 5u);
}

TEST(TableList, CopiedNumberedTablesSkipDefinedNames) {
  Workbook book;
  ASSERT_TRUE(set_sheet_tables(
      book, 0, {make_table(1, "Table1", {0, 0, 2, 0}), make_table(3, "Sales", {0, 2, 2, 2})}));
  ASSERT_TRUE(book.define_name({"Table2", std::nullopt, "Sheet1!$A$1", {}, false, {}}));
  ASSERT_TRUE(book.define_name({"Sales2", std::nullopt, "Sheet1!$A$1", {}, false, {}}));
  auto copy = book.duplicate_sheet(0, "Copy");
  ASSERT_TRUE(copy);
  const std::vector<Table>& tables = book.sheet_model(copy->first).tables;
  ASSERT_EQ(tables.size(), 2u);
  // The copy of Table1 skips the defined name Table2, and the copy of Sales skips Sales2. Ids
  // carry on from the highest in use, 3, giving 4 and 5.
  EXPECT_EQ(tables[0].name, "Table3");
  EXPECT_EQ(tables[0].id, 4u);
  EXPECT_EQ(tables[1].name, "Sales3");
  EXPECT_EQ(tables[1].id, 5u);
}

TEST(TableList, IdsNeverWrapToZero) {
  Workbook book;
  constexpr std::uint32_t last = 4'294'967'295u;
  Table wide = make_table(last, "Big", {0, 0, 4, 1});
  wide.columns[0].id = last;
  ASSERT_TRUE(set_sheet_tables(book, 0, {make_table(1, "One", {10, 0, 12, 0}), wide}));
  // Ids normally go one above the highest, but here that would overflow to 0, which validation
  // refuses. The search then takes the lowest free id from 1 up: 1 is used, so 2.
  EXPECT_EQ(next_table_id(book), 2u);
  EXPECT_EQ(next_column_id(wide.columns), 1u);  // ids 4294967295 and 2 are in use
  EXPECT_EQ(next_free_id({}), 1u);
  // Without overflow the gaps at 1 and 2 are ignored and the result is 7 + 1.
  EXPECT_EQ(next_free_id({7, 3}), 8u);
  EXPECT_EQ(next_free_id({last, 1, 2, 0, 4}), 3u);
  // A sheet column inserted inside the table adds a column whose id is not 0.
  ASSERT_TRUE(book.insert_cols(0, 1, 1));
  const Table& grown = book.sheet_model(0).tables[1];
  ASSERT_EQ(grown.columns.size(), 3u);
  // The new column lands between the ones with ids 4294967295 and 2, and gets 1 as the lowest free
  // id.
  EXPECT_EQ(grown.columns[1].id, 1u);
  EXPECT_TRUE(validate_table(grown));
}

TEST(TableList, LookupsByNameAndCell) {
  Workbook book;
  ASSERT_TRUE(book.add_sheet("Two"));
  Table sales = make_table(1, "Sales", {2, 1, 5, 3});
  sales.totals_row = true;
  ASSERT_TRUE(set_sheet_tables(book, 1, {sales}));
  auto found = find_table_by_name(book, "SALES");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->first, 1u);
  // A lookup needs the whole name; a prefix does not match.
  EXPECT_FALSE(find_table_by_name(book, "Sale"));
  EXPECT_NE(table_at_cell(book, 1, 2, 1), nullptr);  // header row
  EXPECT_NE(table_at_cell(book, 1, 5, 3), nullptr);  // totals row
  // Column 3 is the table's last, so column 4 is just outside.
  EXPECT_EQ(table_at_cell(book, 1, 5, 4), nullptr);
  EXPECT_EQ(table_at_cell(book, 0, 3, 2), nullptr);
  const Table made = new_table(7, "Fresh", 1, 2, 4, 3, {"A", "B"});
  EXPECT_EQ(made.style, "TableStyleMedium2");
  EXPECT_EQ(made.look, TableLook{});
  // Without a totals row the filter covers the whole range, header included.
  EXPECT_EQ(made.auto_filter, (AutoFilter{1, 2, 4, 3, {}}));
  EXPECT_EQ(made.columns[1].id, 2u);
}

TEST(TableStyleFollowUp, RenamesAndFallbacks) {
  const struct {
    std::string_view label;
    std::string style;
    std::vector<StyleRename> renames;
    std::optional<std::string> default_style;
    std::string expected;
  } cases[] = {
      {"renamed in any case", "blue", {{"BLUE", "Navy"}}, std::nullopt, "Navy"},
      {"first rename wins", "Blue", {{"blue", "Navy"}, {"Blue", "Zebra"}}, std::nullopt, "Navy"},
      {"kept custom", "zebra", {}, std::nullopt, "zebra"},
      {"gone custom", "Green", {}, std::nullopt, "TableStyleMedium2"},
      {"gone custom, default set", "Green", {}, "Zebra", "Zebra"},
      {"renamed to nothing known", "Blue", {{"Blue", "Ghost"}}, std::nullopt, "TableStyleMedium2"},
      {"built in", "TableStyleLight21", {}, std::nullopt, "TableStyleLight21"},
      {"past the built-in range", "TableStyleLight22", {}, std::nullopt, "TableStyleMedium2"},
      {"pivot style", "PivotStyleLight1", {}, std::nullopt, "TableStyleMedium2"},
      {"no style", "", {{"", "Navy"}}, std::nullopt, ""},
  };
  // A rename is applied first, ignoring case. A resulting name that is neither custom nor built in
  // falls back to the workbook's default style, or to TableStyleMedium2 if none is set. So Blue
  // renamed to Ghost ends at TableStyleMedium2, while an empty style stays empty even when a
  // rename matches it.
  for (const auto& c : cases) {
    Workbook book;
    // Storing accepts a style name the workbook does not know; the rename step below is what
    // replaces it.
    ASSERT_TRUE(set_sheet_tables(book, 0, {make_table(1, "T", {0, 0, 2, 0}, c.style)}));
    TableStyles styles;
    styles.custom = {{"Navy", {}}, {"Zebra", {}}};
    styles.default_style = c.default_style;
    ASSERT_TRUE(set_table_styles(book, styles)) << c.label;
    auto changed = apply_table_style_renames(book, c.renames);
    ASSERT_TRUE(changed) << c.label;
    EXPECT_EQ(book.sheet_model(0).tables[0].style, c.expected) << c.label;
    // A sheet is reported when its style text changes: blue to Navy counts, while zebra keeps its
    // spelling and does not.
    EXPECT_EQ(changed->size(), c.expected == c.style ? 0u : 1u) << c.label;
  }
}

TEST(TableStyleFollowUp, RefusedStylesAreNotStored) {
  Workbook book;
  TableStyles bad;
  bad.custom = {{"Mine", {}}};
  // The default has to name a known style, and Mine is the only custom one here.
  bad.default_style = "Other";
  auto set = set_table_styles(book, bad);
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().message(), "invalid table: unknown default table style Other");
  EXPECT_TRUE(workbook_part_is_default(book.table_styles));
}

TEST(TableStyleFollowUp, EachChangedSheetIsReportedOnceInTabOrder) {
  Workbook book;
  ASSERT_TRUE(book.add_sheet("B"));
  ASSERT_TRUE(book.add_sheet("C"));
  // Sheet 2 moves to the front, so the tab order is 2, 0, 1 and no longer matches the order of the
  // ids.
  ASSERT_TRUE(book.move_sheet(2, 0));
  ASSERT_TRUE(set_sheet_tables(
      book, 0,
      {make_table(1, "First", {0, 0, 2, 0}, "Old"), make_table(2, "Second", {0, 2, 2, 2}, "old")}));
  ASSERT_TRUE(set_sheet_tables(book, 1, {make_table(3, "Third", {0, 0, 2, 0}, "TableStyleDark1")}));
  ASSERT_TRUE(set_sheet_tables(book, 2, {make_table(4, "Fourth", {0, 0, 2, 0}, "Old")}));
  auto changed = apply_table_style_renames(book, {});
  ASSERT_TRUE(changed);
  // Both tables on sheet 0 lose the unknown style Old, yet the sheet is listed once. Sheet 1 uses
  // a built-in style and is left out.
  EXPECT_EQ(*changed, (std::vector<SheetId>{2, 0}));
}

}  // namespace
}  // namespace norva::model
