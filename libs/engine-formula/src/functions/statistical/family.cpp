#include "norva/engine_formula/functions/registry.hpp"

namespace norva::formula {

namespace {

// Bodies are filled in as the family is built; an entry without one answers #NAME?.
constexpr FormulaFunction kFunctions[] = {
    {.name = "MEDIAN", .arity = {1, 255}},
    {.name = "MODE", .arity = {1, 255}},
    {.name = "MODE.SNGL", .arity = {1, 255}},
    {.name = "VAR", .arity = {1, 255}},
    {.name = "VAR.S", .arity = {1, 255}},
    {.name = "VAR.P", .arity = {1, 255}},
    {.name = "VARP", .arity = {1, 255}},
    {.name = "STDEV", .arity = {1, 255}},
    {.name = "STDEV.S", .arity = {1, 255}},
    {.name = "STDEV.P", .arity = {1, 255}},
    {.name = "STDEVP", .arity = {1, 255}},
    {.name = "LARGE", .arity = {2, 2}, .lifting = lift_positions({1})},
    {.name = "SMALL", .arity = {2, 2}, .lifting = lift_positions({1})},
    {.name = "RANK", .arity = {2, 3}, .lifting = lift_positions({0, 2})},
    {.name = "RANK.EQ", .arity = {2, 3}, .lifting = lift_positions({0, 2})},
    {.name = "RANK.AVG", .arity = {2, 3}, .lifting = lift_positions({0, 2})},
    {.name = "PERCENTILE", .arity = {2, 2}, .lifting = lift_positions({1})},
    {.name = "PERCENTILE.INC", .arity = {2, 2}, .lifting = lift_positions({1})},
    {.name = "PERCENTILE.EXC", .arity = {2, 2}, .lifting = lift_positions({1})},
    {.name = "QUARTILE", .arity = {2, 2}, .lifting = lift_positions({1})},
    {.name = "QUARTILE.INC", .arity = {2, 2}, .lifting = lift_positions({1})},
    {.name = "QUARTILE.EXC", .arity = {2, 2}, .lifting = lift_positions({1})},
    {.name = "PERCENTRANK", .arity = {2, 3}},
    {.name = "PERCENTRANK.INC", .arity = {2, 3}},
    {.name = "CORREL", .arity = {2, 2}},
    {.name = "COVAR", .arity = {2, 2}},
    {.name = "COVARIANCE.P", .arity = {2, 2}},
    {.name = "COVARIANCE.S", .arity = {2, 2}},
    {.name = "SLOPE", .arity = {2, 2}},
    {.name = "INTERCEPT", .arity = {2, 2}},
    {.name = "RSQ", .arity = {2, 2}},
    {.name = "FORECAST", .arity = {3, 3}},
    {.name = "FORECAST.LINEAR", .arity = {3, 3}},
    {.name = "TREND", .arity = {1, 4}},
    {.name = "GEOMEAN", .arity = {1, 255}},
    {.name = "HARMEAN", .arity = {1, 255}},
    {.name = "DEVSQ", .arity = {1, 255}},
    {.name = "AVEDEV", .arity = {1, 255}},
};

}  // namespace

FunctionFamily statistical_family() {
  return {"statistical", 38, kFunctions};
}

}  // namespace norva::formula
