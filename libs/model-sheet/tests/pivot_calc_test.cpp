/*
 * Checks the formulas of calculated pivot fields and items, from text to value. Field names in a
 * formula are replaced by placeholders, the result is parsed, and the names are resolved to field
 * positions. During evaluation a placeholder takes the sum of a source field over the chosen
 * records or the value of another calculated field, one level deeper. Formulas may refer to each
 * other in circles, so a depth limit ends the recursion with a reference error, and stored results
 * keep the work small. A plain recursion without stored results serves as the yardstick.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "norva/engine_formula/ast.hpp"
#include "norva/model_sheet/pivot.hpp"
#include "norva/model_sheet/pivot/calc.hpp"

namespace norva::model {
namespace {

const auto n = PivotItem::of_number;

std::string printed(const formula::Expr& expr) {
  return formula::formula_to_text(expr);
}

TEST(PivotCalcText, PlaceholdersForFieldsAndItems) {
  const std::vector<std::string> fields = {"Sales",      "Cost",    "Net.Sales",
                                           "Unit price", "O'Brien", "Ümsatz"};
  struct Case {
    std::string text;
    std::vector<std::string> names;
    std::string tree;  // printed, or the error text
  };
  // Placeholder _pf0 stands for the first entry of names, _pf1 for the second. A name used again
  // shares its placeholder whatever its case, and names keeps the first spelling: 'sales' and
  // SALES both become _pf0. Text in double quotes is left alone, a doubled single quote stands for
  // one inside a quoted name, and the E in 1E+3 is no name. A typed _PF0 gains an underscore so
  // that it cannot be taken for a real placeholder.
  const Case cases[] = {
      {"=Sales-Cost", {"Sales", "Cost"}, "_pf0-_pf1"},
      {" = 'sales' + SALES*2", {"sales"}, "_pf0+_pf0*2"},
      {"SUM(Sales)", {"Sales"}, "SUM(_pf0)"},
      {"\"Sales\"&Cost", {"Cost"}, "\"Sales\"&_pf0"},
      {"\"a\"\"Sales\"&Cost", {"Cost"}, "\"a\"\"Sales\"&_pf0"},
      {"'O''Brien'*2", {"O'Brien"}, "_pf0*2"},
      {"1E+3*Cost", {"Cost"}, "1000*_pf0"},
      {"Net.Sales/'Unit price'", {"Net.Sales", "Unit price"}, "_pf0/_pf1"},
      {"==Sales", {"Sales"}, "_pf0"},
      {"ümsatz+1", {}, ""},  // only A-Z fold: no field, left to the parser as a name
      {"'Margin'", {}, "unknown name 'Margin'"},
      {"_PF0+Cost", {"Cost"}, "_PF0_+_pf0"},  // a typed placeholder names no field
  };
  for (const Case& c : cases) {
    const auto result = calculated_field_formula_text(c.text, fields);
    if (!result) {
      EXPECT_EQ(result.error(), c.tree) << c.text;
      continue;
    }
    EXPECT_EQ(result->names, c.names) << c.text;
    // An empty tree text means that just the names are checked.
    if (!c.tree.empty()) {
      EXPECT_EQ(printed(result->tree), c.tree) << c.text;
    }
  }
  // A name glued to a leading digit and "Sales (2)" stay as typed, so the parser refuses them.
  EXPECT_FALSE(calculated_field_formula_text("2Cost", fields));
  const auto call = calculated_field_formula_text("Sales (2)", fields);
  EXPECT_TRUE(!call || call->names.empty());
  // Items 10 and 20 of a numeric field are referred to quoted only.
  const std::vector<std::string> items = {"10", "20"};
  EXPECT_EQ(calculated_field_formula_text("'20'-'10'", items)->names,
            (std::vector<std::string>{"20", "10"}));
  // Unquoted, 20 and 10 are plain numbers, so no item is referred to.
  EXPECT_TRUE(calculated_field_formula_text("20-10", items)->names.empty());
  EXPECT_FALSE(calculated_field_formula_text("=", fields));
  EXPECT_EQ(calculated_field_formula_text("'x'", {}).error(), "unknown name 'x'");
  // "sales" finds field 0 without regard to case. "üMSATZ" differs from "Ümsatz" in its first
  // letter, which is not folded, so it finds nothing.
  EXPECT_EQ(resolve_reference_positions({"sales", "üMSATZ", "gone"}, fields),
            (std::vector<std::optional<std::uint32_t>>{0, std::nullopt, std::nullopt}));
}

// Over all three records Sales sums to 60 and Cost to 10. The blank cost in record 1 tests that
// blanks add nothing.
PivotCache sales_cache() {
  PivotCache cache;
  cache.fields = {new_cache_field("Sales"), new_cache_field("Cost")};
  cache.records = {{n(10), n(4)}, {n(20), PivotItem::blank()}, {n(30), n(6)}};
  return cache;
}

void add_calculated(PivotCache& cache, std::string name, std::string formula) {
  CacheField field = new_cache_field(std::move(name));
  field.formula = std::move(formula);
  // Calculated fields go behind the two source fields, so the first one added has index 2. The
  // tests below rely on that numbering.
  cache.fields.push_back(std::move(field));
}

formula::Value evaluate_field(const PivotCache& cache, std::uint32_t field,
                              std::vector<std::uint32_t> records) {
  // Compiling starts from the whole field list, so a formula may name calculated fields added
  // after it.
  const auto compiled = compile_calculated_fields(cache.fields, 0, cache_field_names(cache.fields));
  CalcFieldEvaluator evaluator(cache, compiled, records);
  return evaluator.field_value(field, 0);
}

TEST(PivotCalcEvaluation, FieldsOverSums) {
  PivotCache cache = sales_cache();
  add_calculated(cache, "Profit", "Sales-Cost");
  add_calculated(cache, "Margin", "Profit/Sales");
  add_calculated(cache, "Cell", "Sales+A1");
  add_calculated(cache, "Broken", "Sales+");
  add_calculated(cache, "Gone", "Sales+Vanished");
  add_calculated(cache, "Arrayed", "SEQUENCE(3)+Sales");
  add_calculated(cache, "Alias", "_pf0+Sales");
  const std::vector<std::uint32_t> all = {0, 1, 2};
  // Sales 60 less Cost 10. The formula works on sums, not on single records.
  EXPECT_EQ(evaluate_field(cache, 2, all).number(), 50);
  // The ratio of the sums, not the sum of the ratios.
  EXPECT_DOUBLE_EQ(evaluate_field(cache, 3, all).number(), 50.0 / 60);
  EXPECT_EQ(evaluate_field(cache, 4, all).number(), 60);  // a cell reads as blank
  // A formula that cannot be parsed and one with an unknown name both give a name error when
  // evaluated, so compiling has no failure to report here.
  EXPECT_EQ(evaluate_field(cache, 5, all).error(), formula::ErrorKind::Name);
  EXPECT_EQ(evaluate_field(cache, 6, all).error(), formula::ErrorKind::Name);
  // SEQUENCE(3) + 60 gives 61, 62 and 63, and the first is taken.
  EXPECT_EQ(evaluate_field(cache, 7, all).number(), 61);  // an array result's first element
  // A typed _pf0 does not reach the field Sales, although its own placeholder has that very name.
  EXPECT_EQ(evaluate_field(cache, 8, all).error(), formula::ErrorKind::Name);
  // Blank costs bind as 0; no records give the empty value.
  EXPECT_EQ(evaluate_field(cache, 2, {1}).number(), 20);
  EXPECT_TRUE(evaluate_field(cache, 2, {}).is_empty());
}

// The plain recursion the memo replaces: every binding evaluated afresh, one level deeper.
formula::Value plain_value(const PivotCache& cache, const CompiledCalcFields& compiled,
                           std::span<const std::uint32_t> records, std::uint32_t field,
                           std::uint32_t depth, std::size_t& evaluations) {
  // A field without a compiled entry is a source field and is summed. An entry without a value is
  // a formula that did not compile. Both come before the depth check, so a source field still
  // gives its sum at the limit.
  auto found = compiled.find(field);
  if (found == compiled.end()) return sum_field_values(cache, field, records);
  if (!found->second) return formula::Value(formula::ErrorKind::Name);
  if (depth >= kMaxCalcDepth) return formula::Value(formula::ErrorKind::Ref);
  std::vector<formula::Value> bound;
  // Values are bound in placeholder order, so the first position fills _pf0. A name that matched
  // no field binds a name error, which the formula may still catch with IFERROR.
  for (const auto& position : found->second->positions) {
    bound.push_back(position
                        ? plain_value(cache, compiled, records, *position, depth + 1, evaluations)
                        : formula::Value(formula::ErrorKind::Name));
  }
  ++evaluations;
  return evaluate_compiled_formula(*found->second, std::move(bound));
}

TEST(PivotCalcEvaluation, MemoisedEqualsPlainRecursionAndEndsInRef) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> fields;
  };
  // In the circular cases IFERROR catches the reference error from the depth limit, so a field's
  // value depends on the depth at which it is asked for. A result stored for one depth and reused
  // at another would show up as a difference from the plain recursion.
  const Case cases[] = {
      {{{"A", "B"}, {"B", "A"}}},
      {{{"A", "Sales+1"}, {"B", "A*2"}, {"C", "B-A+Cost"}}},
      {{{"A", "IFERROR(B,1)+Sales"}, {"B", "IFERROR(A,2)*Cost"}}},
      {{{"A", "IFERROR(B+C,3)"}, {"B", "IFERROR(A+C,5)"}, {"C", "IFERROR(A+B,7)"}}},
  };
  for (const Case& c : cases) {
    PivotCache cache = sales_cache();
    for (const auto& [name, formula] : c.fields)
      add_calculated(cache, name, formula);
    const auto compiled =
        compile_calculated_fields(cache.fields, 0, cache_field_names(cache.fields));
    const std::vector<std::uint32_t> records = {0, 2};
    for (std::uint32_t field = 2; field < cache.fields.size(); ++field) {
      CalcFieldEvaluator evaluator(cache, compiled, records);
      const formula::Value memoised = evaluator.field_value(field, 0);
      std::size_t plain_evaluations = 0;
      const formula::Value plain =
          plain_value(cache, compiled, records, field, 0, plain_evaluations);
      EXPECT_TRUE(formula::values_equal(memoised, plain)) << c.fields[0].second << " " << field;
      // This bound leaves room for one evaluation of each calculated field at each depth.
      EXPECT_LE(evaluator.evaluations(), c.fields.size() * kMaxCalcDepth);
    }
  }
  PivotCache mutual = sales_cache();
  add_calculated(mutual, "A", "B");
  add_calculated(mutual, "B", "A");
  // Nothing catches the error here, so the reference error from the limit travels back up to the
  // first field.
  EXPECT_EQ(evaluate_field(mutual, 2, {0}).error(), formula::ErrorKind::Ref);

  // Three fields that each name the other two: linear in the depth, not 2^16 evaluations.
  PivotCache three = sales_cache();
  // At depth 15 the two names would be asked for at depth 16, which gives a reference error, and
  // IFERROR turns it into 1. Each level above adds two equal values.
  add_calculated(three, "A", "IFERROR(B+C,1)");
  add_calculated(three, "B", "IFERROR(A+C,1)");
  add_calculated(three, "C", "IFERROR(A+B,1)");
  const auto compiled = compile_calculated_fields(three.fields, 0, cache_field_names(three.fields));
  const std::vector<std::uint32_t> records = {0};
  CalcFieldEvaluator evaluator(three, compiled, records);
  EXPECT_EQ(evaluator.field_value(2, 0).number(), 32768);  // 2^15: 1 at depth 15, doubling upward
  EXPECT_LE(evaluator.evaluations(), 3 * kMaxCalcDepth);
}

TEST(PivotCalcEvaluation, ItemsFromOtherItemsAtTheSameCell) {
  CacheField region = new_cache_field("Region");
  region.shared_items = {PivotItem::of_text("East"), PivotItem::of_text("West"),
                         PivotItem::of_text("Both")};
  const std::vector<CacheField> fields = {region, new_cache_field("Year")};
  // Both first entries define item 2 of field 0. One compiled entry remains, and the sum of 12
  // below shows that it is the later formula. The entry for field 9 is dropped because there is no
  // such field.
  std::vector<CalculatedItem> calculated = {
      {0, 2, "East+Nowhere"}, {0, 2, "East+West"}, {9, 0, "1"}};
  const CompiledCalcItems compiled = compile_calculated_items(calculated, fields);
  ASSERT_EQ(compiled.size(), 1u);
  const auto& both = compiled.at(calc_item_key(0, 2));
  ASSERT_TRUE(both);
  // The cell (Both, 2024) takes (East, 2024) + (West, 2024).
  const PathValue value_at = [](const ItemPath& path, std::uint32_t depth) {
    EXPECT_EQ(depth, 1u);
    EXPECT_EQ(path[1], (std::pair<std::uint32_t, std::uint32_t>{1, 7}));
    return formula::Value(path[0].second == 0 ? 5.0 : 7.0);
  };
  EXPECT_EQ(evaluate_calculated_item(*both, 0, {{0, 2}, {1, 7}}, 0, value_at).number(), 12);
  // At the limit the result is a reference error without calling value_at, whose check for depth 1
  // would otherwise fail.
  EXPECT_EQ(evaluate_calculated_item(*both, 0, {{0, 2}, {1, 7}}, kMaxCalcDepth, value_at).error(),
            formula::ErrorKind::Ref);
  EXPECT_TRUE(compile_calculated_fields({}, 0, {}).empty());
}

}  // namespace
}  // namespace norva::model
