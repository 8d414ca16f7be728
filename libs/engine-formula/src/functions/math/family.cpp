#include "norva/engine_formula/functions/args.hpp"
#include "norva/engine_formula/functions/registry.hpp"

namespace norva::formula {

namespace {

Value sum(std::span<const Expr> args, const CallContext& call) {
  double total = 0;
  NumericArgWalk walk(args, call);
  while (std::optional<Value> value = walk.next_numeric_arg_value()) {
    if (value->is_error()) return *value;
    if (value->is_number()) total += value->number();
  }
  return Value(total);
}

// Bodies are filled in as the family is built; an entry without one answers #NAME?.
constexpr FormulaFunction kFunctions[] = {
    {.name = "AGGREGATE", .arity = {3, 255}, .flags = kSubtotal},
    {.name = "MMULT", .arity = {2, 2}},
    {.name = "MINVERSE", .arity = {1, 1}},
    {.name = "MDETERM", .arity = {1, 1}},
    {.name = "MUNIT", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "SUM", .arity = {1, 255}, .body = sum},
    {.name = "AVERAGE", .arity = {1, 255}},
    {.name = "MIN", .arity = {1, 255}},
    {.name = "MAX", .arity = {1, 255}},
    {.name = "COUNT", .arity = {1, 255}},
    {.name = "COUNTA", .arity = {1, 255}},
    {.name = "ROUND", .arity = {2, 2}, .lifting = kLiftAll},
    {.name = "ROUNDUP", .arity = {2, 2}, .lifting = kLiftAll},
    {.name = "ROUNDDOWN", .arity = {2, 2}, .lifting = kLiftAll},
    {.name = "INT", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "MOD", .arity = {2, 2}, .lifting = kLiftAll},
    {.name = "ABS", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "SQRT", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "POWER", .arity = {2, 2}, .lifting = kLiftAll},
    {.name = "PI", .arity = {0, 0}},
    {.name = "PRODUCT", .arity = {1, 255}},
    {.name = "SUMIF", .arity = {2, 3}, .lifting = lift_positions({1})},
    {.name = "COUNTIF", .arity = {2, 2}, .lifting = lift_positions({1})},
    {.name = "SUMPRODUCT", .arity = {1, 255}},
    {.name = "CEILING", .arity = {2, 2}, .lifting = kLiftAll},
    {.name = "TRUNC", .arity = {1, 2}, .lifting = kLiftAll},
    {.name = "CEILING.MATH", .arity = {1, 3}, .lifting = kLiftAll},
    {.name = "FLOOR.MATH", .arity = {1, 3}, .lifting = kLiftAll},
    {.name = "FLOOR", .arity = {2, 2}, .lifting = kLiftAll},
    {.name = "MROUND", .arity = {2, 2}, .lifting = kLiftAll},
    {.name = "EXP", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "LN", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "LOG10", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "LOG", .arity = {1, 2}, .lifting = kLiftAll},
    {.name = "SIGN", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "RAND", .arity = {0, 0}, .flags = kVolatile},
    {.name = "RANDBETWEEN", .arity = {2, 2}, .flags = kVolatile, .lifting = kLiftAll},
    {.name = "SUMSQ", .arity = {1, 255}},
    {.name = "SQRTPI", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "FACT", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "FACTDOUBLE", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "COMBIN", .arity = {2, 2}, .lifting = kLiftAll},
    {.name = "PERMUT", .arity = {2, 2}, .lifting = kLiftAll},
    {.name = "GCD", .arity = {1, 255}},
    {.name = "LCM", .arity = {1, 255}},
    {.name = "QUOTIENT", .arity = {2, 2}, .lifting = kLiftAll},
    {.name = "EVEN", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "ODD", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "SIN", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "COS", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "TAN", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "ASIN", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "ACOS", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "ATAN", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "ATAN2", .arity = {2, 2}, .lifting = kLiftAll},
    {.name = "SINH", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "COSH", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "TANH", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "DEGREES", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "RADIANS", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "SUMX2MY2", .arity = {2, 2}},
    {.name = "SUBTOTAL", .arity = {2, 255}, .flags = kSubtotal},
    {.name = "SUMX2PY2", .arity = {2, 2}},
    {.name = "SUMXMY2", .arity = {2, 2}},
    {.name = "COUNTBLANK", .arity = {1, 1}},
    {.name = "SUMIFS", .arity = {3, 255}},
    {.name = "COUNTIFS", .arity = {2, 254}},
    {.name = "AVERAGEIFS", .arity = {3, 255}},
    {.name = "AVERAGEIF", .arity = {2, 3}, .lifting = lift_positions({1})},
    {.name = "MAXIFS", .arity = {3, 255}},
    {.name = "MINIFS", .arity = {3, 255}},
};

}  // namespace

FunctionFamily math_family() {
  return {"math", 71, kFunctions};
}

}  // namespace norva::formula
