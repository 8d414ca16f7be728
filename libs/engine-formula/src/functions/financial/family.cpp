#include "norva/engine_formula/functions/registry.hpp"

namespace norva::formula {

namespace {

// Bodies are filled in as the family is built; an entry without one answers #NAME?.
constexpr FormulaFunction kFunctions[] = {
    {.name = "PMT", .arity = {3, 5}, .lifting = kLiftAll},
    {.name = "IPMT", .arity = {4, 6}, .lifting = kLiftAll},
    {.name = "PPMT", .arity = {4, 6}, .lifting = kLiftAll},
    {.name = "FV", .arity = {3, 5}, .lifting = kLiftAll},
    {.name = "PV", .arity = {3, 5}, .lifting = kLiftAll},
    {.name = "NPV", .arity = {2, 255}},
    {.name = "IRR", .arity = {1, 2}},
    {.name = "RATE", .arity = {3, 6}},
    {.name = "NPER", .arity = {3, 5}, .lifting = kLiftAll},
    {.name = "SLN", .arity = {3, 3}, .lifting = kLiftAll},
    {.name = "SYD", .arity = {4, 4}, .lifting = kLiftAll},
    {.name = "DB", .arity = {4, 5}, .lifting = kLiftAll},
    {.name = "DDB", .arity = {4, 5}, .lifting = kLiftAll},
    {.name = "EFFECT", .arity = {2, 2}, .lifting = kLiftAll},
    {.name = "NOMINAL", .arity = {2, 2}, .lifting = kLiftAll},
    {.name = "MIRR", .arity = {3, 3}},
};

}  // namespace

FunctionFamily financial_family() {
  return {"financial", 16, kFunctions};
}

}  // namespace norva::formula
