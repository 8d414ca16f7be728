#pragma once
// The built-in functions: one metadata table per family (name, arity, flags, lifting rule and
// body), gathered into a registry that checks itself once per process (every family complete,
// no name twice, names in upper case). A family plugs in by filling the bodies of its table;
// an entry without a body is listed, counted and arity-checked, and answers #NAME?.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "norva/engine_formula/eval.hpp"

namespace norva::formula {

struct Arity {
  std::uint32_t min = 0;
  std::optional<std::uint32_t> max;
};

inline constexpr std::uint8_t kVolatile = 1;
inline constexpr std::uint8_t kSubtotal = 2;

// Which arguments the evaluator applies element by element.
struct ArrayLifting {
  enum class Kind : std::uint8_t { None, All, Positions, From, ConditionFirst };
  Kind kind = Kind::None;
  std::uint32_t positions = 0;  // Positions: bit mask; From: the first lifted position
  bool lifts(std::size_t position) const {
    switch (kind) {
      case Kind::All:
        return true;
      case Kind::Positions:
        return position < 32 && ((positions >> position) & 1) != 0;
      case Kind::From:
        return position >= positions;
      case Kind::ConditionFirst:
        return position == 0;
      case Kind::None:
        break;
    }
    return false;
  }
};
inline constexpr ArrayLifting kLiftAll{ArrayLifting::Kind::All, 0};
inline constexpr ArrayLifting kLiftConditionFirst{ArrayLifting::Kind::ConditionFirst, 0};
constexpr ArrayLifting lift_positions(std::initializer_list<std::uint32_t> positions) {
  std::uint32_t mask = 0;
  for (std::uint32_t position : positions)
    mask |= 1u << position;
  return ArrayLifting{ArrayLifting::Kind::Positions, mask};
}

using EvaluateFn = Value (*)(std::span<const Expr> args, const CallContext& call);
using EvaluateReferenceFn = std::optional<EvalResult> (*)(std::span<const Expr> args,
                                                          const CallContext& call);

// One built-in function: constant metadata and its bodies.
struct FormulaFunction {
  std::string_view name{};
  Arity arity{};
  std::uint8_t flags = 0;
  ArrayLifting lifting{};
  EvaluateFn body = nullptr;
  EvaluateReferenceFn reference_body = nullptr;

  std::string_view function_name() const { return name; }
  bool is_volatile() const { return (flags & kVolatile) != 0; }
  bool is_subtotal() const { return (flags & kSubtotal) != 0; }
  bool is_built() const { return body != nullptr; }
  Value evaluate(std::span<const Expr> args, const CallContext& call) const;
  std::optional<EvalResult> evaluate_reference(std::span<const Expr> args,
                                               const CallContext& call) const;
  bool accepts(std::size_t count) const {
    return count >= arity.min && (!arity.max || count <= *arity.max);
  }
};

struct FunctionFamily {
  std::string_view name{};
  std::size_t expected_count;
  std::span<const FormulaFunction> functions;
};

// The families in registration order; each family file defines its own.
FunctionFamily math_family();
FunctionFamily statistical_family();
FunctionFamily financial_family();
FunctionFamily logical_family();
FunctionFamily text_family();
FunctionFamily info_family();
FunctionFamily datetime_family();
FunctionFamily lookup_family();
FunctionFamily array_family();
FunctionFamily lambda_family();

inline constexpr std::size_t kBuiltinFunctionCount = 247;

class FunctionRegistry {
 public:
  // Registers every family in order; the process-wide self-check runs on first construction.
  FunctionRegistry();
  // Adds or replaces a function under its upper-cased name.
  void register_function(const FormulaFunction& function);
  const FormulaFunction* get(std::string_view name) const;
  std::size_t size() const { return functions_.size(); }
  std::vector<std::string_view> names_without_body() const;

 private:
  std::unordered_map<std::string, const FormulaFunction*> functions_;
};

// The built-in functions, registered once for the process: every engine reads this one table,
// so that a new workbook does not build its own.
const FunctionRegistry& builtin_functions();

// ASCII upper-casing of the name, then exact lookup.
const FormulaFunction* registry_get(const FunctionRegistry& registry, std::string_view name);
// The lifting rule of a built-in name (ASCII case-insensitive), or none.
std::optional<ArrayLifting> lookup_function(std::string_view name);
// Empty when every family is complete and no name repeats; otherwise the problems found.
std::vector<std::string> registry_self_check();

}  // namespace norva::formula
