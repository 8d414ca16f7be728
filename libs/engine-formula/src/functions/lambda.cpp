/*
 * Holds the names bound during evaluation on a stack per thread, and defines, finds and calls
 * lambdas on top of it. A LAMBDA call becomes parameter names plus a body; calling it pushes one
 * binding per parameter, evaluates the body and pops them again. Name lookup walks the stack from
 * the newest binding, so inner scopes hide outer ones. Results are read into values while the
 * bindings are still in place.
 */
#include "norva/engine_formula/functions/lambda.hpp"
#include "norva/platform/ascii.hpp"

#include <algorithm>

namespace norva::formula {

namespace {

// The innermost binding is last in the stack; lambda_depth counts the lambda calls now running on
// this thread.
struct ScopeState {
  std::vector<ScopeBinding> stack;
  std::uint32_t lambda_depth = 0;
};

ScopeState& scope_state() {
  // One state per thread, so evaluations running in parallel do not see each other's names.
  thread_local ScopeState state;
  return state;
}

// Pops exactly what was pushed, whatever the evaluation in between gave.
class ScopeGuard {
 public:
  explicit ScopeGuard(std::size_t pushed) : pushed_(pushed) {}
  ~ScopeGuard() {
    auto& stack = scope_state().stack;
    // Counts back from the current top, which is right only because inner scopes have already
    // popped their own bindings.
    stack.resize(stack.size() - pushed_);
  }
  // A copy would pop the same bindings a second time.
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;

 private:
  std::size_t pushed_;
};

}  // namespace

// The last argument is the body and those before it are parameter names, so a single argument
// makes a lambda without parameters. Anything but a valid name, or a name repeated in another case
// such as x and X, gives nullopt.
std::optional<LambdaValue> define_lambda(std::span<const Expr> args) {
  if (args.empty()) return std::nullopt;
  std::vector<std::string> params;
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    const auto* name = std::get_if<Expr::Name>(&args[i].node);
    if (!name) return std::nullopt;
    std::string_view param = strip_xlpm_prefix(name->name);
    if (!is_valid_name(param)) return std::nullopt;
    for (const std::string& earlier : params) {
      if (platform::ascii::iequals(earlier, param)) return std::nullopt;
    }
    params.emplace_back(param);
  }
  return LambdaValue{std::move(params), args.back()};
}

// Null means the expression is not a usable lambda, malformed ones included. Only a direct LAMBDA
// call or a name is recognised, not a call to some other function.
LambdaPtr as_lambda_call(const Expr& expr, const EvalContext& ctx) {
  if (const auto* call = std::get_if<Expr::Call>(&expr.node)) {
    if (!platform::ascii::iequals(call->name, "LAMBDA")) return nullptr;
    std::optional<LambdaValue> lambda = define_lambda(call->args);
    return lambda ? std::make_shared<const LambdaValue>(std::move(*lambda)) : nullptr;
  }
  if (const auto* name = std::get_if<Expr::Name>(&expr.node))
    return lambda_for_name(name->name, ctx);
  return nullptr;
}

LambdaPtr lambda_for_name(std::string_view name, const EvalContext& ctx) {
  if (std::optional<ScopeValue> bound = lookup_binding(name)) {
    // A local binding hides a workbook name even when it holds no lambda; the search does not go
    // on to the workbook.
    return bound->kind == ScopeValue::Kind::Lambda ? bound->lambda : nullptr;
  }
  const Expr* definition = ctx.data->find_name(name, ctx.sheet);
  if (!definition) return nullptr;
  const auto* call = std::get_if<Expr::Call>(&definition->node);
  // The name must be defined directly as a LAMBDA call; a definition that merely names another
  // lambda is not followed.
  if (!call || !platform::ascii::iequals(call->name, "LAMBDA")) return nullptr;
  std::optional<LambdaValue> lambda = define_lambda(call->args);
  return lambda ? std::make_shared<const LambdaValue>(std::move(*lambda)) : nullptr;
}

bool scope_active() {
  return !scope_state().stack.empty();
}
std::size_t scope_depth() {
  return scope_state().stack.size();
}

std::optional<ScopeValue> lookup_binding(std::string_view name) {
  const auto& stack = scope_state().stack;
  if (stack.empty()) return std::nullopt;
  // with_bindings receives names with the prefix already removed, so the one looked up must lose
  // it too.
  name = strip_xlpm_prefix(name);
  for (auto binding = stack.rbegin(); binding != stack.rend(); ++binding) {
    if (platform::ascii::iequals(binding->name, name)) return binding->value;
  }
  return std::nullopt;
}

EvalResult with_bindings(std::vector<ScopeBinding> bindings,
                         const std::function<EvalResult()>& continuation) {
  auto& stack = scope_state().stack;
  std::size_t pushed = bindings.size();
  for (ScopeBinding& binding : bindings)
    stack.push_back(std::move(binding));
  // Set up after the pushes and before the continuation, so the bindings go away whether it
  // returns or throws.
  ScopeGuard guard(pushed);
  return continuation();
}

// A single cell yields its value and a larger area an array, so the caller is left with no
// reference.
Value read_result(const EvalResult& result, const EvalContext& ctx) {
  if (!result.is_reference()) return result.value();
  const SheetRect& area = result.area();
  if (area.r0 == area.r1 && area.c0 == area.c1) {
    return top_left_value(ctx.data->value_at(CellRef{area.sheet, area.r0, area.c0}));
  }
  return range_to_array(result, *ctx.data);
}

Value invoke_lambda(const LambdaValue& lambda, std::vector<ScopeValue> args,
                    const EvalContext& ctx) {
  // Extra arguments are an error, while missing ones are bound as omitted below.
  if (args.size() > lambda.params.size()) return Value(ErrorKind::Value);
  ScopeState& state = scope_state();
  // Bounds a lambda that calls itself by name, which could otherwise exhaust the native stack.
  if (state.lambda_depth >= kMaxLambdaDepth) return Value(ErrorKind::Num);
  ++state.lambda_depth;
  // Declared right after the increment, so each exit from here on lowers the count again.
  struct DepthGuard {
    ~DepthGuard() { --scope_state().lambda_depth; }
  } depth_guard;
  std::vector<ScopeBinding> bindings;
  bindings.reserve(lambda.params.size());
  for (std::size_t i = 0; i < lambda.params.size(); ++i) {
    bindings.push_back(ScopeBinding{lambda.params[i],
                                    i < args.size() ? std::move(args[i]) : ScopeValue::omitted()});
  }
  EvalResult result = with_bindings(std::move(bindings), [&]() -> EvalResult {
    // A lambda cannot be a call's final value. The test runs with the parameters bound, because
    // the body may be a parameter that holds a lambda, as in LAMBDA(f, f).
    if (as_lambda_call(lambda.body, ctx)) return Value(ErrorKind::Calc);
    return read_result(eval_expr(lambda.body, ctx), ctx);
  });
  return result.value();
}

// Arguments are evaluated from left to right before any parameter is bound, so they see the
// caller's names and not the lambda's.
Value call_lambda_with_args(const LambdaValue& lambda, std::span<const Expr> args,
                            const EvalContext& ctx) {
  std::vector<ScopeValue> values;
  values.reserve(args.size());
  for (const Expr& arg : args) {
    if (arg.kind() == ExprKind::Missing) {
      values.push_back(ScopeValue::omitted());
    } else if (LambdaPtr inner = as_lambda_call(arg, ctx)) {
      // A lambda argument is handed over unevaluated so that the body can call it.
      values.push_back(ScopeValue::of(std::move(inner)));
    } else {
      values.push_back(ScopeValue::of(eval_expr(arg, ctx)));
    }
  }
  return invoke_lambda(lambda, std::move(values), ctx);
}

}  // namespace norva::formula
