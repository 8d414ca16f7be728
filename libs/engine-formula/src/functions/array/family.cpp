#include "norva/engine_formula/functions/registry.hpp"

namespace norva::formula {

namespace {

// Bodies are filled in as the family is built; an entry without one answers #NAME?.
constexpr FormulaFunction kFunctions[] = {
    {.name = "FILTER", .arity = {2, 3}},
    {.name = "RANDARRAY", .arity = {0, 5}, .flags = kVolatile},
    {.name = "SEQUENCE", .arity = {1, 4}},
    {.name = "SORT", .arity = {1, 4}},
    {.name = "SORTBY", .arity = {2, std::nullopt}},
    {.name = "UNIQUE", .arity = {1, 3}},
    {.name = "TAKE", .arity = {2, 3}},
    {.name = "DROP", .arity = {2, 3}},
    {.name = "VSTACK", .arity = {1, 254}},
    {.name = "HSTACK", .arity = {1, 254}},
    {.name = "CHOOSECOLS", .arity = {2, 254}},
    {.name = "CHOOSEROWS", .arity = {2, 254}},
    {.name = "EXPAND", .arity = {2, 4}},
    {.name = "TOCOL", .arity = {1, 3}},
    {.name = "TOROW", .arity = {1, 3}},
    {.name = "WRAPROWS", .arity = {2, 3}},
    {.name = "WRAPCOLS", .arity = {2, 3}},
};

}  // namespace

FunctionFamily array_family() {
  return {"array", 17, kFunctions};
}

}  // namespace norva::formula
