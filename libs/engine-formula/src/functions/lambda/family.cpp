// LET, LAMBDA and ISOMITTED, which run on the engine's scope machinery; the LAMBDA helper
// functions (MAP and the others) take their bodies from the LAMBDA helper family.

#include "norva/engine_formula/functions/args.hpp"
#include "norva/engine_formula/functions/lambda.hpp"
#include "norva/engine_formula/functions/registry.hpp"

namespace norva::formula {

namespace {

// Binds one name and value per step and recurses with index + 2, so each later value sees the
// earlier names. LET(a, 1, b, a + 1, a * b) binds a = 1 at index 0 and b = 2 at index 2, then
// evaluates the last argument at index 4 to 2.
EvalResult let_from(std::span<const Expr> args, std::size_t index, const EvalContext& ctx) {
  const Expr& last = args.back();
  if (index + 1 == args.size()) {
    // A lambda is no final value for a cell, even when a local name holds it.
    if (as_lambda_call(last, ctx)) return ErrorKind::Calc;
    return read_result(eval_expr(last, ctx), ctx);
  }
  const auto* name = std::get_if<Expr::Name>(&args[index].node);
  if (!name) return ErrorKind::Value;
  std::string_view stripped = strip_xlpm_prefix(name->name);
  if (!is_valid_name(stripped)) return ErrorKind::Value;
  const Expr& value = args[index + 1];
  ScopeValue bound;
  if (value.kind() != ExprKind::Missing) {
    if (LambdaPtr lambda = as_lambda_call(value, ctx)) {
      bound = ScopeValue::of(std::move(lambda));
    } else {
      // Evaluated before its own name is bound, so x in LET(x, x + 1, x) refers to an outer x.
      bound = ScopeValue::of(eval_expr(value, ctx));
    }
  }
  std::vector<ScopeBinding> bindings;
  bindings.push_back(ScopeBinding{std::string(stripped), std::move(bound)});
  return with_bindings(std::move(bindings), [&] { return let_from(args, index + 2, ctx); });
}

Value let(std::span<const Expr> args, const CallContext& call) {
  // Pairs plus the final expression make an odd count; four arguments leave a name without a
  // value.
  if (args.size() % 2 == 0) return Value(ErrorKind::Value);
  return let_from(args, 0, call.context).value();
}

Value lambda(std::span<const Expr> args, const CallContext&) {
  // Reached when a LAMBDA is evaluated as a value instead of being called: a well-formed one gives
  // Calc, a malformed one Value.
  return Value(define_lambda(args) ? ErrorKind::Calc : ErrorKind::Value);
}

Value is_omitted(std::span<const Expr> args, const CallContext&) {
  const Expr& arg = args[0];
  if (arg.kind() == ExprKind::Missing) return Value::boolean(true);
  const auto* name = std::get_if<Expr::Name>(&arg.node);
  // The argument is inspected, never evaluated, so an expression around an omitted parameter gives
  // FALSE.
  if (!name) return Value::boolean(false);
  std::optional<ScopeValue> bound = lookup_binding(name->name);
  return Value::boolean(bound && bound->kind == ScopeValue::Kind::Omitted);
}

constexpr FormulaFunction kFunctions[] = {
    {.name = "LET", .arity = {3, 253}, .body = let},
    {.name = "LAMBDA", .arity = {1, 254}, .body = lambda},
    {.name = "ISOMITTED", .arity = {1, 1}, .body = is_omitted},
    {.name = "MAP", .arity = {2, 254}},
    {.name = "REDUCE", .arity = {3, 3}},
    {.name = "SCAN", .arity = {3, 3}},
    {.name = "BYROW", .arity = {2, 2}},
    {.name = "BYCOL", .arity = {2, 2}},
    {.name = "MAKEARRAY", .arity = {3, 3}},
};

}  // namespace

FunctionFamily lambda_family() {
  // 9 counts the rows of kFunctions, those without a body included.
  return {"lambda", 9, kFunctions};
}

}  // namespace norva::formula
