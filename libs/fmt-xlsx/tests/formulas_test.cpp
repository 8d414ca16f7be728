/*
 * Each test parses short formula texts, runs one rewrite over the parsed expression and compares
 * the printed result with a fixed text, so parser and printer take part in every check. The
 * rewrites turn stored formulas into the model's spelling and back: implied "@" intersections,
 * one-argument calls that become operators, and table references with or without their table's
 * name. Most cases sit in tables, and the source text is streamed as the failure message.
 */
#include "norva/xlsx/formulas.hpp"

#include <gtest/gtest.h>

#include "norva/engine_formula/parser.hpp"

namespace norva::xlsx {
namespace {

std::string print(const formula::Expr& expr) {
  return formula::formula_to_text(expr);
}

// A text that does not parse records a failure but still yields a missing expression, so the
// caller goes on and its later comparisons run too.
formula::Expr parse(std::string_view text) {
  auto parsed = formula::parse_formula(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? *parsed : formula::Expr::missing();
}

TEST(ClassifyCallArrayResult, WrapsWhatALegacyReaderWouldIntersect) {
  struct Case {
    std::string_view stored;
    std::string_view model;
  };
  // An "@" appears where a multi-cell operand meets a place that wants one value: ABS gets
  // "@A1:A3" while SUM keeps its range. One-cell ranges such as A1:A1, one-element arrays, unknown
  // functions and operands already marked stay as they are.
  const Case cases[] = {
      {"A1:A10+1", "@A1:A10+1"},
      {"A1:A1+1", "A1:A1+1"},
      {"A1+1", "A1+1"},
      {"A:A", "@A:A"},
      {"1:1", "@1:1"},
      {"SUM(A1:A10)", "SUM(A1:A10)"},
      {"ABS(A1:A3)", "ABS(@A1:A3)"},
      {"SORT(A1:A3)", "@SORT(A1:A3)"},
      {"{1}", "{1}"},
      {"{1,2}", "@{1,2}"},
      {"Table1[@Amount]", "Table1[@Amount]"},
      {"Table1[[#Headers],[Amount]]", "Table1[[#Headers],[Amount]]"},
      {"Table1[[#Totals],[Amount]]", "Table1[[#Totals],[Amount]]"},
      {"Table1[Amount]", "@Table1[Amount]"},
      {"Table1[[Amount]:[Price]]", "@Table1[[Amount]:[Price]]"},
      {"IF(A1,B1:B3,0)", "IF(A1,@B1:B3,0)"},
      {"@A1:A3", "@A1:A3"},
      {"NOSUCHFUNCTION(A1:A3)", "NOSUCHFUNCTION(A1:A3)"},
      // The operands of the reference operators stay references.
      {"C2:D3 D3:E4", "C2:D3 D3:E4"},
      {"A1:A3 B1:B3+1", "A1:A3 B1:B3+1"},
      {"A1:B5 A1:A5", "@A1:B5 A1:A5"},
      {"ABS(A1:B2 B2:C3)", "ABS(A1:B2 B2:C3)"},
      {"RANK(A1,(B1,B2,B3),1)", "RANK(A1,(B1,B2,B3),1)"},
      {"ABS((A1:A3,B1))", "ABS((A1:A3,B1))"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(print(classify_call_array_result(parse(c.stored))), c.model) << c.stored;
}

// What a plainly stored formula must look like for a legacy reader to compute the model's value.
TEST(LegacyForms, ArrayEvaluationAndImpliedIntersections) {
  struct Case {
    std::string_view model;
    bool array;
    std::string_view plain;  // without the implied "@", or "" when none applies
  };
  // An empty plain text means the "@" cannot simply be left out. In SUM(@A1:A3) it changes the
  // value, since SUM would take all three cells, and one such place refuses the whole formula, as
  // in C7+@G7:J7+SUM(@A1:A3).
  const Case cases[] = {
      {"A1+1", false, ""},
      {"C7+@G7:J7", false, "C7+G7:J7"},
      {"@A1:A3", false, "A1:A3"},
      {"ABS(@A1:A3)+@B1:B2", false, "ABS(A1:A3)+B1:B2"},
      {"SUM(@A1:A3)", false, ""},
      {"C7+@G7:J7+SUM(@A1:A3)", false, ""},
      {"SUM(A1:A3)", false, ""},
      {"SUM(A1:A3*2)", true, ""},
      {"SUMPRODUCT(A1:A3,B1:B3)", false, ""},
      {"SUM(IF(A1:A3>1,A1:A3))", true, ""},
      {"COUNTIF(A1:A3,\">1\")", false, ""},
      {"A1:A3", true, ""},
      {"SUM(NOSUCH(A1:A3+1))", true, ""},
  };
  for (const Case& c : cases) {
    const formula::Expr expr = parse(c.model);
    EXPECT_EQ(needs_array_evaluation(expr), c.array) << c.model;
    const std::optional<formula::Expr> plain = without_implied_intersections(expr);
    EXPECT_EQ(plain ? print(*plain) : "", c.plain) << c.model;
  }
}

TEST(RewriteDynamicArrayCalls, OneArgumentCallsBecomeOperators) {
  EXPECT_EQ(print(rewrite_dynamic_array_calls(parse("SINGLE(A1:A3)"))), "@A1:A3");
  EXPECT_EQ(print(rewrite_dynamic_array_calls(parse("SUM(ANCHORARRAY(B2))"))), "SUM(B2#)");
  EXPECT_EQ(print(rewrite_dynamic_array_calls(parse("SINGLE(ANCHORARRAY(B2))"))), "@B2#");
  // With two arguments there is no operator form, so the call stays.
  EXPECT_EQ(print(rewrite_dynamic_array_calls(parse("SINGLE(A1,A2)"))), "SINGLE(A1,A2)");
}

TEST(TableRefs, OwnTableLosesItsNameAndFilesAlwaysNameIt) {
  const formula::Expr file = parse("SUM(sales[Amount])+Other[Price]");
  EXPECT_TRUE(contains_structured_reference(file));
  EXPECT_FALSE(contains_structured_reference(parse("SUM(A1:A3)")));
  // The name matches without regard to case: "sales" in the file is the table "Sales".
  const formula::Expr model = unqualify_table_refs(file, "Sales");
  EXPECT_EQ(print(model), "SUM([Amount])+Other[Price]");
  EXPECT_EQ(print(qualify_table_refs(model, "Sales")), "SUM(Sales[Amount])+Other[Price]");
  const formula::Expr this_row = parse("[@Amount]*Other[@[Unit Price]]+[@]");
  EXPECT_EQ(print(qualify_table_refs(this_row, "Sales")),
            "Sales[[#This Row],[Amount]]*Other[[#This Row],[Unit Price]]+Sales[#This Row]");
  // Without an owning table the name stays off, but "@" is still spelled out as [#This Row].
  EXPECT_EQ(print(qualify_table_refs(this_row, std::nullopt)),
            "[[#This Row],[Amount]]*Other[[#This Row],[Unit Price]]+[#This Row]");
  EXPECT_EQ(print(unqualify_table_refs(qualify_table_refs(this_row, "Sales"), "Sales")), print(this_row));
}

}  // namespace
}  // namespace norva::xlsx
