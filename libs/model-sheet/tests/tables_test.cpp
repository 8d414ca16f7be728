/*
 * Follows table renames, column renames and column removals into the formulas that refer to them.
 * The first tests apply a rule to one parsed expression and print the outcome; the later ones let
 * a workbook rewrite its cells, conditional formats, calculated columns and totals. Both depend on
 * where a formula stands, because a reference without a table name, such as [@Q2], belongs to a
 * table only when its cell lies inside it.
 */
#include "norva/model_sheet/tables.hpp"

#include <gtest/gtest.h>

#include "norva/engine_formula/parser.hpp"
#include "norva/model_sheet/table_list.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::model {
namespace {

formula::Expr parsed(std::string_view text) {
  auto expr = formula::parse_formula(text);
  EXPECT_TRUE(expr) << text;
  return *expr;
}

// A rule returns no expression when it has nothing to change. Printed expressions carry no leading
// "=".
std::string printed(const std::optional<formula::Expr>& expr) {
  return expr ? formula::formula_to_text(*expr) : "(unchanged)";
}

// The last row is 9 and the last column 2, counted from zero. A formula at {0, 3, 1} is therefore
// inside, one at {0, 30, 1} is below, and {1, 50, 50} is well away from it.
formula::TableArea quarters() {
  formula::TableArea t;
  t.name = "Sales";
  t.columns = {"Q1", "Q2", "Q3"};
  t.last_row = 9;
  t.last_col = 2;
  t.header_row = true;
  return t;
}

TEST(TableRules, RenameTable) {
  // The table name matches without regard to case, and the new name is printed as given.
  EXPECT_EQ(printed(rename_table_rule(parsed("=sales[Amount]"), "Sales", "Revenue")),
            "Revenue[Amount]");
  EXPECT_EQ(printed(rename_table_rule(parsed("=Other[Amount]"), "Sales", "Revenue")),
            "(unchanged)");
}

TEST(TableRules, RenameColumnInReferencesOfTheTable) {
  const formula::TableArea site = quarters();
  // This formula stands outside the table, yet the table name in the reference is enough to tie it
  // to the column.
  EXPECT_EQ(printed(rename_table_column_rule(parsed("=Sales[q2]"), site, {1, 50, 50}, "Q2", "Mid")),
            "Sales[Mid]");
  // Without a table name the reference belongs to the table only from inside it.
  EXPECT_EQ(printed(rename_table_column_rule(parsed("=[@Q2]"), site, {0, 3, 1}, "Q2", "Mid")),
            printed(parsed("=[@Mid]")));
  EXPECT_EQ(printed(rename_table_column_rule(parsed("=[@Q2]"), site, {0, 30, 1}, "Q2", "Mid")),
            "(unchanged)");
}

// Removing an end of a range moves that end inward to the next column that stays: without Q1,
// [Q1]:[Q3] becomes [Q2]:[Q3]. A single survivor is written as one column and none as #REF!.
// Removing Q2 from the middle leaves the text as it is, since both ends remain.
TEST(TableRules, RemovedColumns) {
  const formula::TableArea site = quarters();
  struct Case {
    std::vector<std::string> removed;
    const char* result;
  };
  const Case cases[] = {
      {{"Q2"}, "(unchanged)"},
      {{"Q1"}, "Sales[[Q2]:[Q3]]"},
      {{"Q1", "Q2"}, "Sales[Q3]"},
      {{"Q1", "Q2", "Q3"}, "#REF!"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(printed(remove_table_columns_rule(parsed("=Sales[[Q1]:[Q3]]"), site, {1, 50, 50},
                                                c.removed)),
              c.result);
  }
  EXPECT_EQ(
      printed(remove_table_columns_rule(parsed("=Sales[Q2]"), site, {1, 50, 50}, {"q2"})),
      "#REF!");
}

TEST(TableRules, RenameTableFollowsBareNames) {
  EXPECT_EQ(printed(rename_table_rule(parsed("=sales"), "Sales", "Revenue")), "Revenue");
  // A reference without a table name contains no name to replace.
  EXPECT_EQ(printed(rename_table_rule(parsed("=[@Amount]"), "Sales", "Revenue")), "(unchanged)");
}

// A table T at B2:E20 (columns A to D, header row) on the first sheet, formulas in and around it.
struct TableBook {
  Workbook book;
  // The bounds are zero-based and inclusive: rows 1 to 19 and columns 1 to 4 are B2:E20. The check
  // is an EXPECT because GoogleTest's ASSERT macros cannot be used in a constructor.
  TableBook() {
    Table t = new_table(1, "T", 1, 1, 19, 4, {"A", "B", "C", "D"});
    EXPECT_TRUE(set_sheet_tables(book, 0, {t}));
  }
  std::string input(std::uint32_t row, std::uint32_t col) {
    return book.cell_input_text({0, row, col});
  }
};

TEST(TableRewrites, RemovedColumnsInCellFormulas) {
  // In a range written backwards the order is kept and the end that was removed still moves
  // inward, so [D]:[B] without B becomes [D]:[C].
  const struct {
    std::string formula;
    std::string after;
  } cases[] = {
      {"=SUM(T[B])", "=SUM(#REF!)"},
      {"=SUM(T[[A]:[C]])", "=SUM(T[[A]:[C]])"},
      {"=SUM(T[[B]:[D]])", "=SUM(T[[C]:[D]])"},
      {"=SUM(T[[D]:[B]])", "=SUM(T[[D]:[C]])"},
      {"=SUM(T[[B]:[C]])", "=SUM(T[C])"},
      {"=SUM(T[[B]:[B]])", "=SUM(#REF!)"},
  };
  for (const auto& c : cases) {
    // A fresh book for each case, so no rewrite sees the result of an earlier one.
    TableBook t;
    ASSERT_TRUE(t.book.set_cell_input({0, 30, 0}, c.formula));
    // The removed name is given in lower case and must still match column B.
    rewrite_formulas_for_table_columns(t.book, "T", {"b"});
    EXPECT_EQ(t.input(30, 0), c.after) << c.formula;
  }
}

TEST(TableRewrites, ReferencesWithoutTableNameBelongToTheTableFromInside) {
  TableBook t;
  ASSERT_TRUE(t.book.set_cell_input({0, 5, 2}, "=[@A]*2"));   // inside T
  ASSERT_TRUE(t.book.set_cell_input({0, 30, 2}, "=[@A]*2"));  // below T
  ASSERT_TRUE(t.book.set_cell_input({0, 31, 2}, "=SUM(t[a])"));
  rewrite_formulas_for_table_column_rename(t.book, "T", "a", "Qty");
  EXPECT_EQ(t.input(5, 2), "=[@Qty]*2");
  EXPECT_EQ(t.input(30, 2), "=[@A]*2");
  // The formula keeps its own spelling of the table name, t, and just the column is replaced.
  EXPECT_EQ(t.input(31, 2), "=SUM(t[Qty])");
  // A sheet-column deletion through the table judges the same way, by the formula's cell.
  TableBook d;
  ASSERT_TRUE(d.book.set_cell_input({0, 5, 4}, "=[@B]+1"));
  ASSERT_TRUE(d.book.set_cell_input({0, 30, 4}, "=[@B]+1"));
  // Sheet column 2 is C, which holds the table's column B. The formulas in column 4 move to column
  // 3, which is where they are read below.
  ASSERT_TRUE(d.book.delete_cols(0, 2, 1));
  EXPECT_EQ(d.book.cell_input_text({0, 5, 3}), "=#REF!+1");
  EXPECT_EQ(d.book.cell_input_text({0, 30, 3}), "=[@B]+1");
}

TEST(TableRewrites, ModelFormulasAreAnchoredAndKeepTheirSpelling) {
  TableBook t;
  SheetModel& model = **t.book.sheet_model_mut(0);
  // Anchored at B5, the smallest row and the smallest column over both ranges: inside T.
  CfRule rule;
  // The smallest row, 4, comes from the first range and the smallest column, 1, from the second,
  // so the anchor lies in neither of them.
  rule.ranges = {{4, 2, 8, 3}, {6, 1, 7, 1}};
  rule.kind = cf::CellIs{CfOperator::Between, {"[@A]>1", "=SUM(Other[A])"}};
  model.cf_rules.push_back(rule);
  CfRule outside = rule;
  outside.ranges = {{40, 40, 41, 41}};
  model.cf_rules.push_back(outside);
  // This is a copy, so the edits below reach the book only through set_sheet_tables.
  Table table = model.tables[0];
  table.columns[2].calculated_formula = "[@A]*2";
  table.columns[2].totals = TotalsCell{TotalsCell::Custom{"SUM([A])"}};
  table.columns[3].totals = TotalsCell{TotalsCell::Custom{"unparsed(("}};
  ASSERT_TRUE(set_sheet_tables(t.book, 0, {table}));
  rewrite_formulas_for_table_column_rename(t.book, "T", "A", "First");
  const SheetModel& now = t.book.sheet_model(0);
  const auto formulas = [](const CfRule& cf) { return std::get<cf::CellIs>(cf.kind).formulas; };
  EXPECT_EQ(formulas(now.cf_rules[0]), (std::vector<std::string>{"[@First]>1", "=SUM(Other[A])"}));
  // The same texts as in the first rule, but anchored at row and column 40, outside the table, so
  // [@A] is not taken as its column.
  EXPECT_EQ(formulas(now.cf_rules[1]), (std::vector<std::string>{"[@A]>1", "=SUM(Other[A])"}));
  const Table& stored = now.tables[0];
  EXPECT_EQ(stored.columns[2].calculated_formula, "[@First]*2");
  EXPECT_EQ(stored.columns[2].totals, (TotalsCell{TotalsCell::Custom{"SUM([First])"}}));
  // A formula that does not parse is left exactly as it was stored.
  EXPECT_EQ(stored.columns[3].totals, (TotalsCell{TotalsCell::Custom{"unparsed(("}}));
  // The rename of the table reaches the same texts by name.
  rewrite_formulas_for_table_rename(t.book, "Other", "Renamed");
  // The leading "=" is gone once a formula has been rewritten, while the untouched one above kept
  // it. No table named Other exists in this book; the match is by name alone.
  EXPECT_EQ(formulas(t.book.sheet_model(0).cf_rules[0])[1], "SUM(Renamed[A])");
  // Unknown tables and empty removals change nothing.
  EXPECT_TRUE(rewrite_formulas_for_table_columns(t.book, "Nope", {"A"}).changed.empty());
  EXPECT_TRUE(rewrite_formulas_for_table_columns(t.book, "T", {}).changed.empty());
}

}  // namespace
}  // namespace norva::model
