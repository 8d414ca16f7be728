#include "norva/engine_formula/functions/args.hpp"
#include "norva/engine_formula/functions/registry.hpp"

namespace norva::formula {

namespace {

Value now(std::span<const Expr>, const CallContext& call) {
  return Value(call.context.clock());
}

// Bodies are filled in as the family is built; an entry without one answers #NAME?.
constexpr FormulaFunction kFunctions[] = {
    {.name = "TODAY", .arity = {0, 0}, .flags = kVolatile},
    {.name = "NOW", .arity = {0, 0}, .flags = kVolatile, .body = now},
    {.name = "DATE", .arity = {3, 3}, .lifting = kLiftAll},
    {.name = "YEAR", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "MONTH", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "DAY", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "WEEKDAY", .arity = {1, 2}, .lifting = kLiftAll},
    {.name = "DAYS", .arity = {2, 2}, .lifting = kLiftAll},
    {.name = "DATEVALUE", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "TIMEVALUE", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "TIME", .arity = {3, 3}, .lifting = kLiftAll},
    {.name = "HOUR", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "MINUTE", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "SECOND", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "EDATE", .arity = {2, 2}, .lifting = kLiftAll},
    {.name = "EOMONTH", .arity = {2, 2}, .lifting = kLiftAll},
    {.name = "NETWORKDAYS", .arity = {2, 3}},
    {.name = "NETWORKDAYS.INTL", .arity = {2, 4}},
    {.name = "WORKDAY", .arity = {2, 3}},
    {.name = "WORKDAY.INTL", .arity = {2, 4}},
    {.name = "DATEDIF", .arity = {3, 3}, .lifting = kLiftAll},
    {.name = "YEARFRAC", .arity = {2, 3}, .lifting = kLiftAll},
    {.name = "WEEKNUM", .arity = {1, 2}, .lifting = kLiftAll},
    {.name = "ISOWEEKNUM", .arity = {1, 1}, .lifting = kLiftAll},
};

}  // namespace

FunctionFamily datetime_family() {
  return {"datetime", 24, kFunctions};
}

}  // namespace norva::formula
