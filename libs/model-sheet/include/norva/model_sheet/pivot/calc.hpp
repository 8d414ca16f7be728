#pragma once
// Calculated fields and calculated items: their formula text rewritten so that every field or
// item it names becomes a placeholder "_pf{k}", compiled against the cache, and evaluated by the
// formula engine over sums of fields or over the values of other items.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "norva/engine_formula/ast.hpp"
#include "norva/engine_formula/value.hpp"
#include "norva/model_sheet/pivot/records.hpp"

namespace norva::formula {
class FunctionRegistry;
}

namespace norva::model {

// Calculated fields and items nested this deep are #REF!, so formulas that reach each other end.
inline constexpr std::uint32_t kMaxCalcDepth = 16;

struct CalcFormulaText {
  std::vector<std::string> names;  // distinct, in order of first reference, as first written
  formula::Expr tree;              // every reference replaced by its placeholder
};

// Fails with "unknown name '…'" for a quoted name that names no entry, or with the parser's
// display text.
std::expected<CalcFormulaText, std::string> calculated_field_formula_text(
    std::string_view text, std::span<const std::string> names);

std::string placeholder_name(std::size_t k);

// For each referenced name the first candidate equal to it with A-Z folded, or none.
std::vector<std::optional<std::uint32_t>> resolve_reference_positions(
    const std::vector<std::string>& names, std::span<const std::string> candidates);

struct CompiledPivotFormula {
  formula::Expr tree;
  std::vector<std::string> names;
  std::vector<std::optional<std::uint32_t>> positions;  // per placeholder
};
// None when the text does not compile.
std::optional<CompiledPivotFormula> compile_pivot_formula(std::string_view text,
                                                          std::span<const std::string> candidates);

// A field's position, or (field, item) packed, to its compiled formula; none: not compiled.
using CompiledCalcFields = std::unordered_map<std::uint32_t, std::optional<CompiledPivotFormula>>;
using CompiledCalcItems = std::unordered_map<std::uint64_t, std::optional<CompiledPivotFormula>>;
std::uint64_t calc_item_key(std::uint32_t field, std::uint32_t item);

CompiledCalcFields compile_calculated_fields(const std::vector<CacheField>& fields,
                                             std::uint32_t first,
                                             const std::vector<std::string>& field_names);
// A later calculated item for the same (field, item) replaces an earlier one.
CompiledCalcItems compile_calculated_items(const std::vector<CalculatedItem>& items,
                                           const std::vector<CacheField>& fields);

// The one registry calculated formulas are evaluated with, built on first use.
const formula::FunctionRegistry& pivot_function_registry();

// Evaluates a compiled formula with placeholder k bound to `bound[k]` (empty as 0, an array as
// #VALUE!); an array result gives its first element.
formula::Value evaluate_compiled_formula(const CompiledPivotFormula& formula,
                                         std::vector<formula::Value> bound);

// The sum of a field over records as the pivot aggregation gives it: empty without a non-blank
// value, the first error met, else the numbers added in order.
formula::Value sum_field_values(const PivotCache& cache, std::uint32_t field,
                                std::span<const std::uint32_t> records);

// Calculated fields over one set of records. A field's sum at a depth is computed once, so
// fields that name each other cost one evaluation per (field, depth) before the depth cut rather
// than one per path through their references.
class CalcFieldEvaluator {
 public:
  CalcFieldEvaluator(const PivotCache& cache, const CompiledCalcFields& compiled,
                     std::span<const std::uint32_t> records);
  // The value of field `field` at nesting `depth`: a plain field's sum, or a calculated
  // field's formula over the sums of the fields it names.
  formula::Value field_value(std::uint32_t field, std::uint32_t depth);
  std::size_t evaluations() const { return evaluations_; }

 private:
  const PivotCache& cache_;
  const CompiledCalcFields& compiled_;
  std::span<const std::uint32_t> records_;
  std::unordered_map<std::uint64_t, formula::Value> memo_;
  std::size_t evaluations_ = 0;
};

// A calculated field's value over records at `depth`.
formula::Value evaluate_calculated_field(const CompiledPivotFormula& formula,
                                         const PivotCache& cache,
                                         const CompiledCalcFields& compiled,
                                         std::span<const std::uint32_t> records,
                                         std::uint32_t depth);

using ItemPath = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
// The value of a cell given its item path at a nesting depth, as the computation answers it.
using PathValue = std::function<formula::Value(const ItemPath& path, std::uint32_t depth)>;
// A calculated item of field `field` at a value cell: each referenced item's value at the same
// cell, one level deeper.
formula::Value evaluate_calculated_item(const CompiledPivotFormula& formula, std::uint32_t field,
                                        const ItemPath& path, std::uint32_t depth,
                                        const PathValue& value_at);

}  // namespace norva::model
