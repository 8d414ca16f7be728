/*
 * Checks the rule helpers on short inputs: parsing formula text, checking a data validation,
 * rewriting formulas when a sheet is renamed or its rows move, and deciding whether a value counts
 * as true. Checking and renaming change their argument in place, so the tests read the same object
 * again after the call. Text that does not parse is an error for the parser but passes through the
 * rewriting helpers untouched.
 */
#include "norva/model_sheet/rules.hpp"

#include <gtest/gtest.h>

namespace norva::model {
namespace {

TEST(RuleFormulas, ParseIgnoresSpacesAndOneEquals) {
  auto a = parse_formula_text("A1>0");
  auto b = parse_formula_text("=A1>0");
  auto c = parse_formula_text("  =A1>0  ");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(*a, *c);
  auto bad = parse_formula_text("1+");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), ModelErrorKind::InvalidRule);
  // The message quotes the formula before the parser's reason; only the fixed parts are matched,
  // so the reason's wording is free to change.
  EXPECT_TRUE(bad.error().message().starts_with("invalid rule: formula 1+: "))
      << bad.error().message();
  EXPECT_NE(bad.error().message().find(" at position "), std::string::npos);
}

DataValidation whole(CfOperator op, std::optional<std::string> f2) {
  DataValidation rule;
  rule.ranges = {{0, 0, 4, 0}};
  rule.kind = ComparisonValidation{ComparisonValidation::Type::Whole, op, "1", std::move(f2)};
  return rule;
}

TEST(CheckValidation, Refusals) {
  DataValidation empty;
  EXPECT_EQ(check_validation(empty).error().message(),
            "invalid rule: a rule needs at least one range");
  // Between needs two formulas and GreaterThan exactly one, so a missing and a surplus second
  // formula give the same error.
  DataValidation between = whole(CfOperator::Between, std::nullopt);
  EXPECT_EQ(check_validation(between).error().message(), "invalid rule: wrong number of formulas");
  DataValidation greater = whole(CfOperator::GreaterThan, "5");
  EXPECT_EQ(check_validation(greater).error().message(), "invalid rule: wrong number of formulas");
  DataValidation list;
  list.ranges = {{0, 0, 0, 0}};
  list.kind = ListValidation{LiteralListSource{{"a", "b"}}};
  EXPECT_TRUE(check_validation(list));
  DataValidation past;
  // Rows count from 0, so the last one is 1,048,575 and this corner is one past it.
  past.ranges = {{0, 0, 1'048'576, 0}};
  EXPECT_EQ(check_validation(past).error().kind(), ModelErrorKind::InvalidRange);
}

TEST(CheckValidation, OrdersCornersAndCleansFormulas) {
  DataValidation rule;
  rule.ranges = {{5, 3, 2, 1}};
  rule.kind = CustomValidation{" =SUM(A1:A3) "};
  ASSERT_TRUE(check_validation(rule));
  EXPECT_EQ(rule.ranges[0], (CellRect{2, 1, 5, 3}));
  EXPECT_EQ(std::get<CustomValidation>(rule.kind).formula, "SUM(A1:A3)");
}

TEST(RenameSheetInRuleFormulas, RewritesOnlyWhatNamesTheSheet) {
  std::string a = "data!A1+1";
  std::string b = "Other!A1";
  std::string c = "A1 +  2";
  std::string d = "1+";
  // The sheet name matches whatever its case, and c keeps its odd spacing because a formula that
  // does not name the sheet is not printed again.
  rename_sheet_in_rule_formulas({&a, &b, &c, &d}, "Data", "Input");
  EXPECT_EQ(a, "Input!A1+1");
  EXPECT_EQ(b, "Other!A1");
  EXPECT_EQ(c, "A1 +  2");
  EXPECT_EQ(d, "1+");
}

TEST(ShiftRuleFormula, MovesWithTheEditAndKeepsUnchangedTexts) {
  formula::StructuralEdit insert{.kind = formula::EditKind::InsertRows, .at = 0, .count = 2};
  EXPECT_EQ(shift_rule_formula("A1 > 0", "Data", insert, 0, 0), "A3>0");
  // The last two arguments offset relative references before the edit: B1 read one row down is B2,
  // which two inserted rows push to B4.
  EXPECT_EQ(shift_rule_formula("B1+1", "Data", insert, 1, 0), "B4+1");
  formula::StructuralEdit after{.kind = formula::EditKind::InsertRows, .at = 50, .count = 2};
  EXPECT_EQ(shift_rule_formula("A1  >  0", "Data", after, 0, 0), "A1  >  0");
  EXPECT_EQ(shift_rule_formula("Other!A1", "Data", insert, 0, 0), "Other!A1");
  formula::StructuralEdit removed{.kind = formula::EditKind::DeleteRows, .at = 0, .count = 1};
  EXPECT_EQ(shift_rule_formula("A1", "Data", removed, 0, 0), "#REF!");
  EXPECT_EQ(shift_rule_formula("1+", "Data", insert, 0, 0), "1+");
}

TEST(ValueIsTrue, Cases) {
  using formula::Value;
  EXPECT_FALSE(value_is_true(Value::text("TRUE")));
  EXPECT_TRUE(value_is_true(Value(0.0001)));
  EXPECT_FALSE(value_is_true(Value(0)));
  EXPECT_TRUE(value_is_true(Value::boolean(true)));
  EXPECT_FALSE(value_is_true(Value(formula::ErrorKind::NA)));
  formula::Array array{1, 2, {Value(0), Value(1)}};
  EXPECT_FALSE(value_is_true(Value(array)));
}

}  // namespace
}  // namespace norva::model
