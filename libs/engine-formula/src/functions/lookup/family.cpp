#include "norva/engine_formula/functions/registry.hpp"

namespace norva::formula {

namespace {

// Bodies are filled in as the family is built; an entry without one answers #NAME?.
constexpr FormulaFunction kFunctions[] = {
    {.name = "AREAS", .arity = {1, 1}},
    {.name = "CHOOSE", .arity = {2, std::nullopt}, .lifting = kLiftConditionFirst},
    {.name = "COLUMN", .arity = {0, 1}},
    {.name = "HLOOKUP", .arity = {3, 4}, .lifting = lift_positions({0})},
    {.name = "INDEX", .arity = {2, 3}, .lifting = lift_positions({1, 2})},
    {.name = "MATCH", .arity = {2, 3}, .lifting = lift_positions({0})},
    {.name = "ROW", .arity = {0, 1}},
    {.name = "VLOOKUP", .arity = {3, 4}, .lifting = lift_positions({0})},
    {.name = "ROWS", .arity = {1, 1}},
    {.name = "COLUMNS", .arity = {1, 1}},
    {.name = "LOOKUP", .arity = {2, 3}, .lifting = lift_positions({0})},
    {.name = "XMATCH", .arity = {2, 4}, .lifting = lift_positions({0})},
    {.name = "XLOOKUP", .arity = {3, 6}, .lifting = lift_positions({0})},
    {.name = "INDIRECT", .arity = {1, 2}, .flags = kVolatile},
    {.name = "OFFSET", .arity = {3, 5}, .flags = kVolatile},
    {.name = "ADDRESS", .arity = {2, 5}, .lifting = kLiftAll},
    {.name = "TRANSPOSE", .arity = {1, 1}},
    {.name = "HYPERLINK", .arity = {1, 2}},
    {.name = "GETPIVOTDATA", .arity = {2, 254}, .flags = kVolatile},
};

}  // namespace

FunctionFamily lookup_family() {
  return {"lookup", 19, kFunctions};
}

}  // namespace norva::formula
