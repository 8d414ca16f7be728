#pragma once
// The functions that call a LAMBDA repeatedly: MAP, REDUCE, SCAN, BYROW, BYCOL and MAKEARRAY.
// Their bodies stand in the lambda family's table next to LET and LAMBDA.

#include <span>

#include "norva/engine_formula/ast.hpp"
#include "norva/engine_formula/eval.hpp"

namespace norva::formula {

Value map_function(std::span<const Expr> args, const CallContext& call);
Value reduce_function(std::span<const Expr> args, const CallContext& call);
Value scan_function(std::span<const Expr> args, const CallContext& call);
Value byrow_function(std::span<const Expr> args, const CallContext& call);
Value bycol_function(std::span<const Expr> args, const CallContext& call);
Value makearray_function(std::span<const Expr> args, const CallContext& call);

}  // namespace norva::formula
