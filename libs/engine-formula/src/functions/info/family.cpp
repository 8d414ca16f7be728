#include "norva/engine_formula/functions/registry.hpp"

namespace norva::formula {

namespace {

// Bodies are filled in as the family is built; an entry without one answers #NAME?.
constexpr FormulaFunction kFunctions[] = {
    {.name = "NA", .arity = {0, 0}},
    {.name = "ISERROR", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "ISBLANK", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "ISNUMBER", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "ISTEXT", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "ISNA", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "ISLOGICAL", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "ISNONTEXT", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "ISERR", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "ISREF", .arity = {1, 1}},
    {.name = "ISEVEN", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "ISODD", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "N", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "T", .arity = {1, 1}, .lifting = kLiftAll},
    {.name = "TYPE", .arity = {1, 1}},
    {.name = "CELL", .arity = {1, 2}},
};

}  // namespace

FunctionFamily info_family() {
  return {"info", 16, kFunctions};
}

}  // namespace norva::formula
