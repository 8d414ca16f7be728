/*
 * Checks data validation rules: which values a rule accepts, what a list rule offers, how a new
 * rule cuts older ones, and how typed text is judged. Rules come from small builders and are
 * either tried directly on a value or first stored on sheet 0 and read back. gtest builds a new
 * fixture, and so a new workbook, for each test, but within a test later checks rely on the cells
 * and rules that earlier lines left behind. Rows and columns count from 0, so {0, 1, 19, 1} is
 * B1:B20.
 */
#include "norva/model_sheet/validation.hpp"

#include <gtest/gtest.h>

namespace norva::model {
namespace {

using formula::Value;

// Turns show_error on because validate_input lets bad input pass when it is off, as the last test
// shows.
DataValidation rule_on(std::vector<CellRect> ranges, ValidationKind kind) {
  DataValidation rule;
  rule.ranges = std::move(ranges);
  rule.kind = std::move(kind);
  rule.show_error = true;
  return rule;
}

// Leave f2 as nullopt for operators that compare with a single formula, since a surplus formula
// makes insert_validation refuse the rule.
ComparisonValidation whole(CfOperator op, std::string f1, std::optional<std::string> f2) {
  return {ComparisonValidation::Type::Whole, op, std::move(f1), std::move(f2)};
}

class Validation : public testing::Test {
 protected:
  Workbook workbook;
  // The default cell is A1, which is also the first cell of most rules here, so their formulas are
  // read as written.
  bool accepts(const DataValidation& rule, const Value& value, CellRef cell = {0, 0, 0}) {
    return validation_accepts(workbook, rule, cell, value);
  }
};

TEST_F(Validation, ComparisonRules) {
  const DataValidation between = rule_on({{0, 0, 0, 0}}, whole(CfOperator::Between, "1", "10"));
  // 2.5 lies between the bounds but is not whole; 10 passes next because the bounds belong to the
  // range.
  EXPECT_FALSE(accepts(between, Value(2.5)));
  EXPECT_TRUE(accepts(between, Value(10)));
  EXPECT_FALSE(accepts(between, Value(11)));
  // Text is not converted, so "5" fails where the number 5 would pass.
  EXPECT_FALSE(accepts(between, Value::text("5")));
  // Bounds given in the wrong order still describe 1 to 10.
  const DataValidation reversed = rule_on({{0, 0, 0, 0}}, whole(CfOperator::Between, "10", "1"));
  EXPECT_TRUE(accepts(reversed, Value(5)));
  const DataValidation outside = rule_on({{0, 0, 0, 0}}, whole(CfOperator::NotBetween, "1", "10"));
  EXPECT_TRUE(accepts(outside, Value(0)));
  EXPECT_FALSE(accepts(outside, Value(1)));
  const DataValidation length =
      rule_on({{0, 0, 0, 0}}, ComparisonValidation{ComparisonValidation::Type::TextLength,
                                                   CfOperator::LessThanOrEqual, "3", std::nullopt});
  // The text takes five bytes in UTF-8 but has three characters, so the limit of 3 holds only if
  // characters are counted.
  EXPECT_TRUE(accepts(length, Value::text("héé")));
  EXPECT_FALSE(accepts(length, Value::text("abcd")));
  EXPECT_FALSE(accepts(length, Value(formula::ErrorKind::NA)));

  // Formulas move with the cell: B2 is checked against A2, not A1.
  ASSERT_TRUE(workbook.set_cell_input({0, 0, 0}, "5"));
  ASSERT_TRUE(workbook.set_cell_input({0, 1, 0}, "50"));
  // The formula is written for B1, the rule's first cell. At B1 the test is 6 > 5, and at B2 it
  // becomes 6 > 50.
  const DataValidation greater =
      rule_on({{0, 1, 9, 1}}, whole(CfOperator::GreaterThan, "A1", std::nullopt));
  EXPECT_TRUE(accepts(greater, Value(6), {0, 0, 1}));
  EXPECT_FALSE(accepts(greater, Value(6), {0, 1, 1}));

  // A formula that yields the text TRUE does not count as true, whereas the number 1 below does.
  const DataValidation custom_text = rule_on({{0, 0, 0, 0}}, CustomValidation{"\"TRUE\""});
  EXPECT_FALSE(accepts(custom_text, Value(1)));
  const DataValidation custom_one = rule_on({{0, 0, 0, 0}}, CustomValidation{"1"});
  EXPECT_TRUE(accepts(custom_one, Value(1)));
}

TEST_F(Validation, ListRules) {
  const DataValidation literal =
      rule_on({{0, 0, 0, 0}}, ListValidation{LiteralListSource{{"1", "2", "yes"}}});
  // The number 2 matches the literal "2", and text matches without regard to case.
  EXPECT_TRUE(accepts(literal, Value(2)));
  EXPECT_TRUE(accepts(literal, Value::text("YES")));
  EXPECT_FALSE(accepts(literal, Value::text("2.5")));
  EXPECT_FALSE(accepts(literal, Value(2.5)));
  const auto items = validation_list_items(workbook, literal, {0, 0, 0});
  ASSERT_EQ(items.size(), 3u);
  EXPECT_TRUE(items[0].value.is_number());

  CellStyle percent;
  percent.number_format = "0%";
  const StyleId percent_id = workbook.intern_style(percent);
  for (std::uint32_t row = 0; row < 10; ++row) {
    // The gap at row 4 shows that blank cells give no item: ten rows yield nine items, and the
    // item at index 4 comes from row 5. The blank rest of A1:A100 adds none either.
    if (row == 4) continue;
    ASSERT_TRUE(workbook.set_cell_input({0, row, 0}, std::to_string(row) + "%"));
    ASSERT_TRUE(workbook.set_cell_style_id({0, row, 0}, percent_id));
  }
  const DataValidation from_cells =
      rule_on({{0, 3, 3, 3}}, ListValidation{FormulaListSource{"$A$1:$A$100"}});
  const auto cell_items = validation_list_items(workbook, from_cells, {0, 3, 3});
  ASSERT_EQ(cell_items.size(), 9u);
  EXPECT_EQ(cell_items[4].cell, (CellRef{0, 5, 0}));
  // cell_list_values takes no rule, so the rule has to be stored on the sheet before the call.
  ASSERT_TRUE(insert_validation(workbook, 0, from_cells));
  const auto texts = cell_list_values(workbook, {0, 3, 3});
  ASSERT_TRUE(texts);
  // The texts follow the cell's number format: the stored 0.01 is offered as "1%".
  EXPECT_EQ(texts->at(1), "1%");
  EXPECT_EQ(cell_list_values(workbook, {0, 4, 4}), std::nullopt);
}

TEST_F(Validation, InsertionsCutOlderRules) {
  // The spaces and the leading equals sign are dropped when the rule is stored.
  DataValidation old_rule =
      rule_on({{0, 1, 19, 1}}, whole(CfOperator::GreaterThan, " =A1 ", std::nullopt));
  ASSERT_TRUE(insert_validation(workbook, 0, old_rule));
  EXPECT_EQ(std::get<ComparisonValidation>(sheet_validations(workbook, 0)[0].kind).f1, "A1");
  // The new rule takes B2:B10 out of the older one, which keeps B1 and B11:B20. B1 is still its
  // first cell, so its formula stays A1.
  ASSERT_TRUE(insert_validation(workbook, 0, rule_on({{1, 1, 9, 1}}, AnyValidation{})));
  const auto& rules = sheet_validations(workbook, 0);
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].ranges, (std::vector<CellRect>{{0, 1, 0, 1}, {10, 1, 19, 1}}));
  EXPECT_EQ(std::get<ComparisonValidation>(rules[0].kind).f1, "A1");

  // Removing the anchor's cells moves the formulas with the new anchor.
  ASSERT_TRUE(remove_validation(workbook, {0, 0, 0, 0, 5}));
  EXPECT_EQ(sheet_validations(workbook, 0)[0].ranges, (std::vector<CellRect>{{10, 1, 19, 1}}));
  // B11 is now the first cell, ten rows below B1, so A1 becomes A11 and the remaining cells are
  // still compared with the same neighbours.
  EXPECT_EQ(std::get<ComparisonValidation>(sheet_validations(workbook, 0)[0].kind).f1, "A11");
  // A range that touches no rule gives false.
  EXPECT_EQ(remove_validation(workbook, {0, 100, 0, 200, 5}), false);
  EXPECT_EQ(validations_in_rect(workbook, {0, 15, 0, 15, 1}).size(), 1u);

  // A1:F101 covers what is left of both older rules, so they disappear instead of staying with no
  // ranges.
  ASSERT_TRUE(insert_validation(workbook, 0, rule_on({{0, 0, 100, 5}}, CustomValidation{"TRUE"})));
  EXPECT_EQ(sheet_validations(workbook, 0).size(), 1u);

  // Swapped corners are put in order on storing: rows 5 to 1 become 1 to 5, columns 3 to 2 become
  // 2 to 3.
  DataValidation reversed = rule_on({{5, 3, 1, 2}}, AnyValidation{});
  ASSERT_TRUE(set_sheet_validations(workbook, 0, {reversed}));
  EXPECT_EQ(sheet_validations(workbook, 0)[0].ranges, (std::vector<CellRect>{{1, 2, 5, 3}}));
  const auto refused =
      insert_validation(workbook, 0, rule_on({{0, 0, 0, 0}}, whole(CfOperator::Equal, "1", "2")));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "invalid rule: wrong number of formulas");
  EXPECT_FALSE(insert_validation(workbook, 9, rule_on({{0, 0, 0, 0}}, AnyValidation{})));
  // Neither refused insert has touched the stored list.
  EXPECT_EQ(sheet_validations(workbook, 0).size(), 1u);
}

TEST_F(Validation, TypedInputAndBrokenCells) {
  DataValidation rule = rule_on({{0, 0, 9, 0}}, whole(CfOperator::Between, "1", "10"));
  rule.error_title = "Out of range";
  ASSERT_TRUE(insert_validation(workbook, 0, rule));
  EXPECT_EQ(*validate_input(workbook, {0, 0, 0}, "5"), (ValidationResult{true, 0, {}, {}, {}}));
  // The rule sets a title but no message, so the refusal carries the default message.
  EXPECT_EQ(*validate_input(workbook, {0, 0, 0}, ""),
            (ValidationResult{false, 0, ErrorStyle::Stop, "Out of range",
                              std::string(default_validation_message)}));
  // A formula is judged by its result, and 12 is over the limit. The unfinished formula after it
  // has no result and passes.
  EXPECT_FALSE(validate_input(workbook, {0, 0, 0}, "=2*6")->ok);
  EXPECT_TRUE(validate_input(workbook, {0, 0, 0}, "=SUM(")->ok);
  EXPECT_EQ(*validate_input(workbook, {0, 0, 5}, "99"), ValidationResult{});
  // An unknown sheet makes the call itself fail, which differs from a result whose ok is false.
  EXPECT_FALSE(validate_input(workbook, {7, 0, 0}, "1"));

  DataValidation self = rule_on({{0, 3, 0, 3}}, CustomValidation{"D1>3"});
  ASSERT_TRUE(insert_validation(workbook, 0, self));
  EXPECT_TRUE(validate_input(workbook, {0, 0, 3}, "4")->ok);  // the formula sees the typed value
  EXPECT_FALSE(validate_input(workbook, {0, 0, 3}, "2")->ok);

  // set_cell_input does not apply the rule, so bad values can be stored: 50 and 0 are out of
  // bounds and x is text, while 3 is fine.
  for (auto [row, input] : {std::pair{1u, "50"}, {2u, "3"}, {4u, "x"}, {8u, "0"}})
    ASSERT_TRUE(workbook.set_cell_input({0, row, 0}, input));
  // Empty cells are not reported: A1 is absent though typing nothing there was refused, and so is
  // the empty D1.
  EXPECT_EQ(invalid_cells(workbook, 0, 10),
            (std::vector<CellRef>{{0, 1, 0}, {0, 4, 0}, {0, 8, 0}}));
  // The last argument caps how many cells are returned, and 0 gives none.
  EXPECT_EQ(invalid_cells(workbook, 0, 2).size(), 2u);
  EXPECT_TRUE(invalid_cells(workbook, 0, 0).empty());

  rule.show_error = false;
  ASSERT_TRUE(set_sheet_validations(workbook, 0, {rule}));
  EXPECT_TRUE(validate_input(workbook, {0, 0, 0}, "500")->ok);
}

}  // namespace
}  // namespace norva::model
