#include "norva/model_sheet/tables.hpp"

#include <gtest/gtest.h>

#include "norva/engine_formula/parser.hpp"

namespace norva::model {
namespace {

formula::Expr parsed(std::string_view text) {
  auto expr = formula::parse_formula(text);
  EXPECT_TRUE(expr) << text;
  return *expr;
}

std::string printed(const std::optional<formula::Expr>& expr) {
  return expr ? formula::formula_to_text(*expr) : "(unchanged)";
}

Table quarters() {
  Table t;
  t.name = "Sales";
  t.r0 = 0;
  t.c0 = 0;
  t.r1 = 9;
  t.c1 = 2;
  t.columns = {{1, "Q1", {}}, {2, "Q2", {}}, {3, "Q3", {}}};
  return t;
}

TEST(TableRules, RenameTable) {
  EXPECT_EQ(printed(rename_table_rule(parsed("=sales[Amount]"), "Sales", "Revenue")),
            "Revenue[Amount]");
  EXPECT_EQ(printed(rename_table_rule(parsed("=Other[Amount]"), "Sales", "Revenue")),
            "(unchanged)");
}

TEST(TableRules, RenameColumnInReferencesOfTheTable) {
  Table t = quarters();
  TableSite site{t, 0};
  EXPECT_EQ(printed(rename_table_column_rule(parsed("=Sales[q2]"), site, {1, 50, 50}, "Q2", "Mid")),
            "Sales[Mid]");
  // Without a table name the reference belongs to the table only from inside it.
  EXPECT_EQ(printed(rename_table_column_rule(parsed("=[@Q2]"), site, {0, 3, 1}, "Q2", "Mid")),
            printed(parsed("=[@Mid]")));
  EXPECT_EQ(printed(rename_table_column_rule(parsed("=[@Q2]"), site, {0, 30, 1}, "Q2", "Mid")),
            "(unchanged)");
}

TEST(TableRules, RemovedColumns) {
  Table t = quarters();
  TableSite site{t, 0};
  const std::vector<std::string> previous{"Q1", "Q2", "Q3"};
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
                                                previous, c.removed)),
              c.result);
  }
  EXPECT_EQ(
      printed(remove_table_columns_rule(parsed("=Sales[Q2]"), site, {1, 50, 50}, previous, {"q2"})),
      "#REF!");
}

}  // namespace
}  // namespace norva::model
