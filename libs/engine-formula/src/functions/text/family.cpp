#include "norva/engine_formula/functions/registry.hpp"

namespace norva::formula {

namespace {

// Bodies are filled in as the family is built; an entry without one answers #NAME?.
constexpr FormulaFunction kFunctions[] = {
    {.name = "CONCAT", .arity = {1, 255}},
    {.name = "CONCATENATE", .arity = {1, 255}, .lifting = kLiftAll},
    {.name = "EXACT", .arity = {2, 2}, .lifting = kLiftAll},
    {.name = "FIND", .arity = {2, 3}, .lifting = kLiftAll},
    {.name = "LEFT", .arity = {1, 2}, .lifting = kLiftAll},
    {.name = "LEN", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "LOWER", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "MID", .arity = {3, 3}, .lifting = kLiftAll},
    {.name = "RIGHT", .arity = {1, 2}, .lifting = kLiftAll},
    {.name = "SUBSTITUTE", .arity = {3, 4}, .lifting = kLiftAll},
    {.name = "TEXT", .arity = {2, 2}, .lifting = kLiftAll},
    {.name = "TRIM", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "UPPER", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "VALUE", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "SEARCH", .arity = {2, 3}, .lifting = kLiftAll},
    {.name = "REPLACE", .arity = {4, 4}, .lifting = kLiftAll},
    {.name = "REPT", .arity = {2, 2}, .lifting = kLiftAll},
    {.name = "PROPER", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "CHAR", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "CODE", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "UNICODE", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "UNICHAR", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "CLEAN", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "NUMBERVALUE", .arity = {1, 3}, .lifting = kLiftAll},
    {.name = "FIXED", .arity = {1, 3}, .lifting = kLiftAll},
    {.name = "TEXTJOIN", .arity = {3, 255}},
};

}  // namespace

FunctionFamily text_family() {
  return {"text", 26, kFunctions};
}

}  // namespace norva::formula
