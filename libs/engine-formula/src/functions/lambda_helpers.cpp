/*
 * Runs the array helpers that take a lambda: they resolve the lambda argument, read the others as
 * grids or counts, call the lambda for each element, line or index pair, and lay the results out
 * again. Results pass through position_value because each one fills a single position of the
 * output; the accumulator of a reduce is the exception and may stay an array. Grids are stored row
 * by row, and output is filled in that same order. A grid or count that cannot be read ends the
 * function with its error before the lambda is first called.
 */
#include "norva/engine_formula/functions/lambda_helpers.hpp"

#include <cmath>
#include <vector>

#include "function_args.hpp"
#include "norva/engine_formula/functions/array.hpp"
#include "norva/engine_formula/functions/lambda.hpp"

namespace norva::formula {

namespace {

using Args = std::span<const Expr>;

// What one position of a helper's result holds: a single value, the only value of an array,
// #VALUE! for an empty array and #CALC! for a larger one.
Value position_value(Value result) {
  if (!result.is_array()) return result;
  const Array& array = result.array();
  if (array.data.empty()) return Value(ErrorKind::Value);
  if (array.data.size() > 1) return Value(ErrorKind::Calc);
  return array.data.front();
}

// The values are handed over in the order given, and the result comes back untouched, so it can
// still be an array.
Value invoke(const LambdaValue& lambda, std::vector<Value> values, const CallContext& call) {
  std::vector<ScopeValue> args;
  args.reserve(values.size());
  for (Value& value : values)
    args.push_back(ScopeValue::of(EvalResult(std::move(value))));
  return invoke_lambda(lambda, std::move(args), call.context);
}

// A grid as the value a lambda receives: a plain value when it holds one.
Value grid_value(Grid grid) {
  return values_to_result(std::move(grid));
}

// The starting accumulator of REDUCE and SCAN: blank when the argument is left empty.
Value initial_value(const Expr& arg, const CallContext& call, bool reduce) {
  if (arg.kind() == ExprKind::Missing) return Value();
  // REDUCE may start from a whole array, while SCAN works on single values and takes just the
  // top-left one.
  if (reduce) return read_result(eval_arg_cached(arg, call), call.context);
  return top_left_value(reference_to_scalar(eval_arg(arg, call), call.context));
}

// With start 0, grid {1,2,3} and a lambda that adds, the accumulator goes 1, 3, 6: REDUCE returns
// 6 and SCAN returns {1,3,6} in the shape of the input grid.
Value fold(Args args, const CallContext& call, bool reduce) {
  LambdaPtr lambda = as_lambda_call(args[2], call.context);
  if (!lambda) return Value(ErrorKind::Value);
  Value accumulator = initial_value(args[0], call, reduce);
  auto grid = collect_numeric_args(args[1], call);
  if (!grid) return Value(grid.error());
  std::vector<Value> steps;
  if (!reduce) steps.reserve(grid->values.size());
  for (Value& value : grid->values) {
    // The accumulator is moved from here and must not be read until the next line assigns it
    // again.
    Value next = invoke(*lambda, {std::move(accumulator), std::move(value)}, call);
    accumulator = reduce ? std::move(next) : position_value(std::move(next));
    if (!reduce) steps.push_back(accumulator);
  }
  if (reduce) return accumulator;
  return values_to_result(Grid{std::move(steps), grid->rows, grid->cols});
}

Value by_line(Args args, const CallContext& call, bool rows) {
  LambdaPtr lambda = as_lambda_call(args[1], call.context);
  if (!lambda) return Value(ErrorKind::Value);
  auto read = collect_numeric_args(args[0], call);
  if (!read) return Value(read.error());
  // Transposing first makes each column a contiguous run, so one loop serves both directions. For
  // BYCOL a 2x3 grid becomes 3x2, is cut into three pieces that go to the lambda as 2x1, and
  // yields a 1x3 result.
  Grid grid = rows ? std::move(*read) : transpose_grid(*read);
  std::vector<Value> out;
  out.reserve(grid.rows);
  for (std::uint64_t line = 0; line < grid.rows; ++line) {
    auto first = grid.values.begin() + static_cast<std::ptrdiff_t>(line * grid.cols);
    Grid piece{std::vector<Value>(first, first + static_cast<std::ptrdiff_t>(grid.cols)),
               rows ? 1 : grid.cols, rows ? grid.cols : 1};
    out.push_back(position_value(invoke(*lambda, {grid_value(std::move(piece))}, call)));
  }
  // The count is taken before out is moved into the grid.
  std::uint64_t n = out.size();
  return values_to_result(rows ? Grid{std::move(out), n, 1} : Grid{std::move(out), 1, n});
}

}  // namespace

// Arguments with one value are repeated for every position, and the first larger one fixes the
// shape that other larger ones must share. MAP({1,2,3},10,LAMBDA(a,b,a+b)) gives {11,12,13}.
Value map_function(Args args, const CallContext& call) {
  LambdaPtr lambda = as_lambda_call(args.back(), call.context);
  if (!lambda) return Value(ErrorKind::Value);
  std::vector<Grid> grids;
  std::uint64_t rows = 1, cols = 1;
  bool shaped = false;
  for (const Expr& arg : args.first(args.size() - 1)) {
    auto grid = collect_numeric_args(arg, call);
    if (!grid) return Value(grid.error());
    if (grid->values.size() > 1) {
      if (!shaped) {
        rows = grid->rows;
        cols = grid->cols;
        shaped = true;
      } else if (grid->rows != rows || grid->cols != cols) {
        return Value(ErrorKind::Value);
      }
    }
    grids.push_back(std::move(*grid));
  }
  std::vector<Value> out;
  out.reserve(rows * cols);
  for (std::uint64_t at = 0; at < rows * cols; ++at) {
    std::vector<Value> values;
    values.reserve(grids.size());
    for (const Grid& grid : grids)
      values.push_back(grid.values.size() == 1 ? grid.values[0] : grid.values[at]);
    out.push_back(position_value(invoke(*lambda, std::move(values), call)));
  }
  return values_to_result(Grid{std::move(out), rows, cols});
}

Value reduce_function(Args args, const CallContext& call) {
  return fold(args, call, true);
}
Value scan_function(Args args, const CallContext& call) {
  return fold(args, call, false);
}
Value byrow_function(Args args, const CallContext& call) {
  return by_line(args, call, true);
}
Value bycol_function(Args args, const CallContext& call) {
  return by_line(args, call, false);
}

Value makearray_function(Args args, const CallContext& call) {
  double counts[2];
  for (std::size_t i = 0; i < 2; ++i) {
    auto read = whole_arg(args[i], call);
    if (!read) return Value(read.error());
    // This range check comes before the casts to unsigned below, which need a positive value that
    // fits.
    if (*read < 1 || *read > kMaxArrayLines) return Value(ErrorKind::Value);
    counts[i] = *read;
  }
  auto rows = static_cast<std::uint64_t>(counts[0]), cols = static_cast<std::uint64_t>(counts[1]);
  if (rows * cols > kMaxArrayElements) return Value(ErrorKind::Num);
  LambdaPtr lambda = as_lambda_call(args[2], call.context);
  if (!lambda) return Value(ErrorKind::Value);
  std::vector<Value> out;
  out.reserve(rows * cols);
  for (std::uint64_t r = 1; r <= rows; ++r) {
    for (std::uint64_t c = 1; c <= cols; ++c) {
      // The lambda sees 1-based indices, row by row: 2 rows, 3 columns and r*c give 1,2,3 then
      // 2,4,6.
      Value value = invoke(*lambda, {Value(double(r)), Value(double(c))}, call);
      out.push_back(position_value(std::move(value)));
    }
  }
  return values_to_result(Grid{std::move(out), rows, cols});
}

}  // namespace norva::formula
