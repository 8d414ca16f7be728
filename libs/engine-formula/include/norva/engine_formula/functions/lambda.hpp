#pragma once
// LAMBDA values, LET bindings and the per-thread scope stack they share. Scoping is dynamic: a
// LAMBDA holds its parameters and body only; while a body runs, names are looked up among the
// bindings on the stack (newest first), then as defined names.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "norva/engine_formula/ast.hpp"
#include "norva/engine_formula/eval.hpp"

namespace norva::formula {

// Nested LAMBDA invocations on one thread; the next one gives #NUM!.
inline constexpr std::uint32_t kMaxLambdaDepth = 64;

struct LambdaValue {
  std::vector<std::string> params;  // without the "_xlpm." prefix
  Expr body;
};
using LambdaPtr = std::shared_ptr<const LambdaValue>;

struct ScopeValue {
  enum class Kind : std::uint8_t { Result, Lambda, Omitted };
  Kind kind = Kind::Omitted;
  EvalResult result;  // Result
  LambdaPtr lambda;   // Lambda

  static ScopeValue of(EvalResult result) { return {Kind::Result, std::move(result), nullptr}; }
  static ScopeValue of(LambdaPtr lambda) { return {Kind::Lambda, {}, std::move(lambda)}; }
  static ScopeValue omitted() { return {}; }
};

struct ScopeBinding {
  std::string name;
  ScopeValue value;
};

// The parameters and body of a LAMBDA call's arguments, or none when they are no valid LAMBDA.
std::optional<LambdaValue> define_lambda(std::span<const Expr> args);
LambdaPtr as_lambda_call(const Expr& expr, const EvalContext& ctx);
LambdaPtr lambda_for_name(std::string_view name, const EvalContext& ctx);
bool scope_active();
std::size_t scope_depth();
std::optional<ScopeValue> lookup_binding(std::string_view name);
EvalResult with_bindings(std::vector<ScopeBinding> bindings,
                         const std::function<EvalResult()>& continuation);
Value invoke_lambda(const LambdaValue& lambda, std::vector<ScopeValue> args,
                    const EvalContext& ctx);
Value call_lambda_with_args(const LambdaValue& lambda, std::span<const Expr> args,
                            const EvalContext& ctx);
// A reference result read as a value: one cell its value, a larger area an array.
Value read_result(const EvalResult& result, const EvalContext& ctx);

}  // namespace norva::formula
