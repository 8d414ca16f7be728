/*
 * Checks the function-name prefixes that stored formulas carry, in both directions, and two
 * neighbouring helpers. Tables pair a model text with its stored form and run them through
 * add_xlfn_prefixes and strip_xlfn_prefixes. The other tests rewrite array operators on a parsed
 * expression and ask whether a validation's formula leaves its own sheet.
 */
#include "norva/fmt_ooxml/xlfn.hpp"

#include <gtest/gtest.h>

#include "norva/engine_formula/parser.hpp"

namespace norva::ooxml {
namespace {

// Names match in any case and keep their spelling. String literals, even unclosed ones, quoted
// sheet names, names already prefixed and names with a space before the parenthesis stay
// untouched.
TEST(Xlfn, PrefixesAddedOnlyToListedCalls) {
  const std::pair<std::string, std::string> cases[] = {
      {"XLOOKUP(A1,B:B,C:C)", "_xlfn.XLOOKUP(A1,B:B,C:C)"},
      {"sort(A1:A9)+FILTER(A1:A9,B1:B9)", "_xlfn._xlws.sort(A1:A9)+_xlfn._xlws.FILTER(A1:A9,B1:B9)"},
      {"xlookup (A1)", "xlookup (A1)"},
      {"\"CONCAT(\"&CONCAT(A1)", "\"CONCAT(\"&_xlfn.CONCAT(A1)"},
      {"'IFS('!A1+SUM(1)", "'IFS('!A1+SUM(1)"},
      {"_xlfn.XLOOKUP(1)", "_xlfn.XLOOKUP(1)"},
      {"LET(x,1,x+STDEV.S(A1:A3))", "_xlfn.LET(x,1,x+_xlfn.STDEV.S(A1:A3))"},
      {"\"unclosed CONCAT(", "\"unclosed CONCAT("},
  };
  for (const auto& [model, stored] : cases) EXPECT_EQ(add_xlfn_prefixes(model), stored) << model;
}

// A prefix with nothing after it stays whole, as in the fourth pair, since stripping it would
// leave an empty name.
TEST(Xlfn, PrefixesStrippedFromEveryName) {
  const std::pair<std::string, std::string> cases[] = {
      {"_xlfn.LAMBDA(_xlpm.x,_xlpm.x+1)", "LAMBDA(x,x+1)"},
      {"_xlfn._xlws.SORT(A1:A3)", "SORT(A1:A3)"},
      {"_XLFN.FUTURE(1)", "FUTURE(1)"},
      {"_xlfn.", "_xlfn."},
      {"\"_xlfn.X(\"", "\"_xlfn.X(\""},
      {"SUM(A1)", "SUM(A1)"},
  };
  for (const auto& [stored, model] : cases) EXPECT_EQ(strip_xlfn_prefixes(stored).view(), model) << stored;
  EXPECT_FALSE(strip_xlfn_prefixes("A1_B").changed());
}

TEST(Xlfn, ArrayOperatorsBecomeFunctions) {
  auto expr = formula::parse_formula("=@A1:A3+SUM(B1#)*-C1");
  ASSERT_TRUE(expr);
  EXPECT_EQ(formula::formula_to_text(array_operators_as_functions(*expr)),
            "_xlfn.SINGLE(A1:A3)+SUM(_xlfn.ANCHORARRAY(B1))*-C1");
}

TEST(Xlfn, ValidationOnAnotherSheet) {
  formula::Engine engine;
  const formula::SheetId data = *engine.add_sheet("Data");
  const auto with = [](model::ValidationKind kind) {
    model::DataValidation validation;
    validation.kind = std::move(kind);
    return validation;
  };
  model::ListValidation list;
  list.source = model::FormulaListSource{"Lists!$A$1:$A$9"};
  EXPECT_TRUE(validation_refers_to_other_sheet(engine, data, with(list)));
  list.source = model::LiteralListSource{{"Other!A1", "b"}};
  EXPECT_FALSE(validation_refers_to_other_sheet(engine, data, with(list)));
  // The sheet is named "Data", so this passes only if sheet names compare without regard to case.
  EXPECT_FALSE(validation_refers_to_other_sheet(engine, data, with(model::CustomValidation{"data!A1>0"})));
  EXPECT_FALSE(validation_refers_to_other_sheet(engine, data, with(model::AnyValidation{})));
  // A formula that cannot be parsed counts as referring to no other sheet.
  EXPECT_FALSE(validation_refers_to_other_sheet(engine, data, with(model::CustomValidation{"((("})));
}

}  // namespace
}  // namespace norva::ooxml
