#include "norva/engine_formula/functions/args.hpp"
#include "norva/engine_formula/functions/registry.hpp"

namespace norva::formula {

namespace {

Value if_function(std::span<const Expr> args, const CallContext& call) {
  auto condition = arg_bool(args[0], call);
  if (!condition) return Value(condition.error());
  std::size_t branch = *condition ? 1 : 2;
  if (branch >= args.size()) return Value::boolean(false);
  return arg_value_or_array(args[branch], call);
}

// Bodies are filled in as the family is built; an entry without one answers #NAME?.
constexpr FormulaFunction kFunctions[] = {
    {.name = "IF", .arity = {1, 3}, .lifting = kLiftConditionFirst, .body = if_function},
    {.name = "TRUE", .arity = {0, 0}},
    {.name = "FALSE", .arity = {0, 0}},
    {.name = "AND", .arity = {1, 255}},
    {.name = "OR", .arity = {1, 255}},
    {.name = "NOT", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "IFERROR", .arity = {2, 2}, .lifting = kLiftConditionFirst},
    {.name = "IFS", .arity = {2, 254}},
    {.name = "SWITCH", .arity = {3, 254}},
    {.name = "IFNA", .arity = {2, 2}, .lifting = kLiftConditionFirst},
    {.name = "XOR", .arity = {1, 255}},
};

}  // namespace

FunctionFamily logical_family() {
  return {"logical", 11, kFunctions};
}

}  // namespace norva::formula
