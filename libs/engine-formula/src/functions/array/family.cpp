/*
 * Implements the worksheet functions that reshape, select, sort, filter and generate arrays,
 * registered with their arities in the table at the end. Functions that take an array read it as a
 * row-major Grid of at least one cell, do their work on rows, and go back through
 * values_to_result. Column variants transpose first, run the same row code and transpose the
 * result. Arguments are read in a fixed order and the first failure is returned, so that order
 * decides which error the user sees. SEQUENCE and RANDARRAY share a generator that can write
 * straight into the caller's spill buffer.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "../../stored_value.hpp"
#include "../function_args.hpp"
#include "norva/engine_formula/functions/args.hpp"
#include "norva/engine_formula/functions/array.hpp"
#include "norva/engine_formula/functions/math.hpp"
#include "norva/engine_formula/functions/registry.hpp"

namespace norva::formula {

namespace {

using Args = std::span<const Expr>;

// TAKE and DROP counts beyond this act as this.
constexpr double kMaxTakeCount = 1'000'000'000;

std::expected<Grid, ErrorKind> read_grid(const Expr& arg, const CallContext& call) {
  return collect_numeric_args(arg, call);
}

// Every element as a number, the first that fails ending the walk.
std::expected<std::vector<double>, ErrorKind> collect_arg_numbers(const Expr& arg,
                                                                  const CallContext& call) {
  // Unlike the collectors that skip texts, each element must convert here, because the results are
  // used by position, as line numbers or sort orders.
  auto grid = read_grid(arg, call);
  if (!grid) return std::unexpected(grid.error());
  std::vector<double> out;
  out.reserve(grid->values.size());
  for (const Value& value : grid->values) {
    auto number = value_to_number(value);
    if (!number) return std::unexpected(number.error());
    out.push_back(*number);
  }
  return out;
}

Value grid_result(std::uint64_t rows, std::uint64_t cols, std::vector<Value> values) {
  return values_to_result(Grid{std::move(values), rows, cols});
}

Value transposed_result(Grid grid) {
  return values_to_result(transpose_grid(grid));
}

// Divides instead of multiplying, so the test itself cannot overflow; rows of 0 is excluded first
// to avoid dividing by it.
bool too_large(std::uint64_t rows, std::uint64_t cols) {
  return rows != 0 && cols > kMaxArrayElements / rows;
}

// A rows x cols array of the numbers `number(i)` gives for each element in row order, those not
// finite as #NUM!; written where the call's spill keeps its elements when it asks so.
template <typename F>
Value numbers_result(std::uint64_t rows, std::uint64_t cols, const CallContext& call, F number) {
  // Callers rule out oversized shapes with too_large first; the product and the 32-bit casts below
  // depend on it.
  const std::size_t count = rows * cols;
  auto element = [&](std::size_t i) {
    const double value = number(i);
    return std::isfinite(value) ? Value(value) : Value(ErrorKind::Num);
  };
  // A single element skips the spill buffer and is returned as a plain scalar through grid_result.
  if (call.spill_values && count > 1) {
    std::vector<StoredValue>& out = *call.spill_values;
    // The buffer may hold elements of an earlier result; they must go, since the caller matches
    // the contents to the shape by position.
    out.clear();
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
      out.emplace_back(element(i));
    // Only the shape travels in this value: its data is empty and the elements are in
    // call.spill_values.
    return Value(Array{static_cast<std::uint32_t>(rows), static_cast<std::uint32_t>(cols), {}});
  }
  std::vector<Value> values(count);
  for (std::size_t i = 0; i < count; ++i)
    values[i] = element(i);
  return grid_result(rows, cols, std::move(values));
}

// A block of consecutive lines: the first and how many.
struct Block {
  std::uint64_t first = 0;
  std::uint64_t count = 0;
};

// A positive n counts from the start, a negative one from the end, and an absent one keeps all. Of
// 5 lines, TAKE 3 gives {0, 3}, TAKE -2 gives {3, 2}, DROP 2 gives {2, 3} and DROP -2 gives {0,
// 3}.
Block take_block(std::optional<double> n, std::uint64_t total, bool take) {
  if (!n) return {0, total};
  double clamped = std::clamp(*n, -kMaxTakeCount, kMaxTakeCount);
  // Capped at total, so taking too many lines returns all of them, and dropping too many leaves a
  // count of 0 instead of wrapping below zero.
  auto size = static_cast<std::uint64_t>(std::min(std::fabs(clamped), double(total)));
  if (take) return clamped > 0 ? Block{0, size} : Block{total - size, size};
  return clamped >= 0 ? Block{size, total - size} : Block{0, total - size};
}

// Keeps three outcomes apart: a failed read is the error, an argument not given is an empty
// optional, and otherwise the number is inside.
std::expected<std::optional<double>, ErrorKind> optional_whole(Args args, std::size_t index,
                                                               const CallContext& call) {
  if (!given(args, index)) return std::nullopt;
  auto read = whole_arg(args[index], call);
  if (!read) return std::unexpected(read.error());
  return *read;
}

Value take_or_drop(Args args, const CallContext& call, bool take) {
  auto grid = read_grid(args[0], call);
  if (!grid) return Value(grid.error());
  auto rows = optional_whole(args, 1, call);
  if (!rows) return Value(rows.error());
  auto cols = optional_whole(args, 2, call);
  if (!cols) return Value(cols.error());
  // Only TAKE refuses 0, as nothing would be left; DROP 0 keeps all lines. A DROP that removes
  // everything ends in #CALC! too, by way of the empty grid.
  if (take && ((*rows && **rows == 0) || (*cols && **cols == 0))) return Value(ErrorKind::Calc);
  Block row_block = take_block(*rows, grid->rows, take);
  Block col_block = take_block(*cols, grid->cols, take);
  std::vector<Value> values;
  values.reserve(row_block.count * col_block.count);
  for (std::uint64_t r = 0; r < row_block.count; ++r) {
    for (std::uint64_t c = 0; c < col_block.count; ++c)
      values.push_back(grid->values[(row_block.first + r) * grid->cols + col_block.first + c]);
  }
  return grid_result(row_block.count, col_block.count, std::move(values));
}

Value take(Args args, const CallContext& call) {
  return take_or_drop(args, call, true);
}
Value drop(Args args, const CallContext& call) {
  return take_or_drop(args, call, false);
}

// Grids one below the other, narrow rows padded with #N/A.
std::expected<Grid, ErrorKind> stack_grids(std::vector<Grid> grids) {
  Grid out;
  // The height is the sum and the width the widest grid; both are needed before any row is
  // written, for the size check and the padding.
  for (const Grid& grid : grids) {
    out.rows += grid.rows;
    out.cols = std::max(out.cols, grid.cols);
  }
  if (too_large(out.rows, out.cols)) return std::unexpected(ErrorKind::Num);
  out.values.reserve(out.rows * out.cols);
  for (Grid& grid : grids) {
    for (std::uint64_t r = 0; r < grid.rows; ++r) {
      auto first = grid.values.begin() + static_cast<std::ptrdiff_t>(r * grid.cols);
      std::move(first, first + static_cast<std::ptrdiff_t>(grid.cols),
                std::back_inserter(out.values));
      // Pads right after each row, so the next row starts at a multiple of out.cols. A row of 2
      // under a row of 3 gets one #N/A.
      out.values.resize(out.values.size() + (out.cols - grid.cols), Value(ErrorKind::NA));
    }
  }
  return out;
}

Value stack(Args args, const CallContext& call, bool side_by_side) {
  std::vector<Grid> grids;
  for (const Expr& arg : args) {
    auto grid = read_grid(arg, call);
    if (!grid) return Value(grid.error());
    // Side by side is stacking turned by 90 degrees: each grid is transposed, stacked and turned
    // back, so short columns are padded at the bottom.
    grids.push_back(side_by_side ? transpose_grid(*grid) : std::move(*grid));
  }
  auto stacked = stack_grids(std::move(grids));
  if (!stacked) return Value(stacked.error());
  return side_by_side ? transposed_result(std::move(*stacked))
                      : values_to_result(std::move(*stacked));
}

Value vstack(Args args, const CallContext& call) {
  return stack(args, call, false);
}
Value hstack(Args args, const CallContext& call) {
  return stack(args, call, true);
}

// Grows the array to the right and downwards. A size not given stays as it is, and one below the
// current size gives #VALUE!, since EXPAND never cuts.
Value expand(Args args, const CallContext& call) {
  auto grid = read_grid(args[0], call);
  if (!grid) return Value(grid.error());
  double rows = double(grid->rows), cols = double(grid->cols);
  for (std::size_t index : {std::size_t{1}, std::size_t{2}}) {
    auto read = optional_whole(args, index, call);
    if (!read) return Value(read.error());
    double& target = index == 1 ? rows : cols;
    double least = double(index == 1 ? grid->rows : grid->cols);
    if (*read) {
      if (**read < least || **read > kMaxArrayLines) return Value(ErrorKind::Value);
      target = **read;
    }
  }
  auto out_rows = static_cast<std::uint64_t>(rows), out_cols = static_cast<std::uint64_t>(cols);
  // Each side is within the line limit by now, but their product may still be too many elements.
  if (too_large(out_rows, out_cols)) return Value(ErrorKind::Num);
  Value pad(ErrorKind::NA);
  if (given(args, 3)) pad = reference_to_scalar(eval_arg(args[3], call), call.context);
  std::vector<Value> values;
  values.reserve(out_rows * out_cols);
  for (std::uint64_t r = 0; r < out_rows; ++r) {
    for (std::uint64_t c = 0; c < out_cols; ++c) {
      // The source is indexed with its own width, not the output width, and only inside its shape.
      bool inside = r < grid->rows && c < grid->cols;
      values.push_back(inside ? grid->values[r * grid->cols + c] : pad);
    }
  }
  return grid_result(out_rows, out_cols, std::move(values));
}

Value to_line(Args args, const CallContext& call, bool column) {
  auto grid = read_grid(args[0], call);
  if (!grid) return Value(grid.error());
  auto ignore = optional_whole(args, 1, call);
  if (!ignore) return Value(ignore.error());
  double mode = ignore->value_or(0);
  // Mode 0 keeps everything, 1 skips blanks, 2 skips errors and 3 skips both.
  if (mode < 0 || mode > 3) return Value(ErrorKind::Value);
  bool by_column = false;
  if (given(args, 2)) {
    auto read = arg_bool(args[2], call);
    if (!read) return Value(read.error());
    by_column = *read;
  }
  // The scan below runs along rows, so transposing makes it run down columns: {1,2;3,4} gives
  // 1,2,3,4 by row and 1,3,2,4 by column.
  Grid source = by_column ? transpose_grid(*grid) : std::move(*grid);
  bool skip_blanks = mode == 1 || mode == 3, skip_errors = mode == 2 || mode == 3;
  std::vector<Value> kept;
  for (Value& value : source.values) {
    if ((skip_blanks && value.is_empty()) || (skip_errors && value.is_error())) continue;
    kept.push_back(std::move(value));
  }
  std::uint64_t n = kept.size();
  // If everything was skipped, n is 0 and the result is #CALC!.
  return column ? grid_result(n, 1, std::move(kept)) : grid_result(1, n, std::move(kept));
}

Value tocol(Args args, const CallContext& call) {
  return to_line(args, call, true);
}
Value torow(Args args, const CallContext& call) {
  return to_line(args, call, false);
}

Value wrap(Args args, const CallContext& call, bool rows) {
  auto grid = read_grid(args[0], call);
  if (!grid) return Value(grid.error());
  // Only a single row or column can be wrapped; a true two-dimensional array is refused with
  // #VALUE!.
  if (grid->rows >= 2 && grid->cols >= 2) return Value(ErrorKind::Value);
  auto count = whole_arg(args[1], call);
  if (!count) return Value(count.error());
  if (*count < 1) return Value(ErrorKind::Num);
  Value pad(ErrorKind::NA);
  if (given(args, 2)) pad = arg_value(args[2], call);
  std::uint64_t n = grid->values.size();
  // A count above n is cut to n, so the values fill one line without padding. n is at least 1
  // because a grid has at least one cell, so the division below is never by zero.
  auto width = static_cast<std::uint64_t>(std::min(*count, double(n)));
  // Rounds up: 7 values at width 3 make (7 + 2) / 3 = 3 lines, and the resize below adds 2 pads to
  // reach 9.
  std::uint64_t lines = (n + width - 1) / width;
  std::vector<Value> values = std::move(grid->values);
  values.resize(lines * width, pad);
  Grid wrapped{std::move(values), lines, width};
  return rows ? values_to_result(std::move(wrapped)) : transposed_result(std::move(wrapped));
}

Value wraprows(Args args, const CallContext& call) {
  return wrap(args, call, true);
}
Value wrapcols(Args args, const CallContext& call) {
  return wrap(args, call, false);
}

Value choose_lines(Args args, const CallContext& call, bool columns) {
  auto grid = read_grid(args[0], call);
  if (!grid) return Value(grid.error());
  Grid lines = columns ? transpose_grid(*grid) : std::move(*grid);
  auto total = static_cast<double>(lines.rows);
  std::vector<std::size_t> chosen;
  for (const Expr& arg : args.subspan(1)) {
    auto numbers = collect_arg_numbers(arg, call);
    if (!numbers) return Value(numbers.error());
    for (double number : *numbers) {
      double k = std::trunc(number);
      if (k >= 1 && k <= total) {
        chosen.push_back(static_cast<std::size_t>(k) - 1);
      } else if (k <= -1 && k >= -total) {
        // Negative numbers count from the end: with 5 lines, -1 gives index 4 and -5 gives index
        // 0. Zero and anything past either end is #VALUE!.
        chosen.push_back(static_cast<std::size_t>(total + k));
      } else {
        return Value(ErrorKind::Value);
      }
    }
  }
  Grid out{gather_rows(lines, chosen), chosen.size(), lines.cols};
  return columns ? transposed_result(std::move(out)) : values_to_result(std::move(out));
}

Value choosecols(Args args, const CallContext& call) {
  return choose_lines(args, call, true);
}
Value chooserows(Args args, const CallContext& call) {
  return choose_lines(args, call, false);
}

std::expected<bool, ErrorKind> optional_bool(Args args, std::size_t index,
                                             const CallContext& call) {
  if (!given(args, index)) return false;
  return arg_bool(args[index], call);
}

// An order argument: 1 ascending, -1 descending.
std::expected<bool, ErrorKind> descending_of(double order) {
  // Cut before the comparison, so 1.9 is ascending and -1.2 descending, while 0 and 2 fail with
  // #VALUE!.
  double whole = std::trunc(order);
  if (whole == 1) return false;
  if (whole == -1) return true;
  return std::unexpected(ErrorKind::Value);
}

Value sorted_result(Grid lines, std::span<const SortColumn> keys, bool transposed) {
  std::vector<std::size_t> order = stable_line_order(lines.rows, keys);
  Grid out{gather_rows(lines, order), lines.rows, lines.cols};
  return transposed ? transposed_result(std::move(out)) : values_to_result(std::move(out));
}

Value sort(Args args, const CallContext& call) {
  auto grid = read_grid(args[0], call);
  if (!grid) return Value(grid.error());
  auto by_column = optional_bool(args, 3, call);
  if (!by_column) return Value(by_column.error());
  // With by_column the sort indices below refer to rows of the original array, since those are the
  // columns of lines.
  Grid lines = *by_column ? transpose_grid(*grid) : std::move(*grid);
  // Without arguments the sort uses the first column, ascending.
  std::vector<double> indices{1}, orders{1};
  if (given(args, 1)) {
    auto read = collect_arg_numbers(args[1], call);
    if (!read) return Value(read.error());
    indices = std::move(*read);
  }
  if (given(args, 2)) {
    auto read = collect_arg_numbers(args[2], call);
    if (!read) return Value(read.error());
    orders = std::move(*read);
  }
  std::vector<SortColumn> keys;
  for (std::size_t k = 0; k < indices.size(); ++k) {
    double column = std::trunc(indices[k]);
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused as well.
    if (!(column >= 1 && column <= double(lines.cols))) return Value(ErrorKind::Value);
    if (orders.empty()) return Value(ErrorKind::Value);
    // Missing orders repeat the last one: indices {1,3} with orders {-1} sort both columns
    // descending.
    auto descending = descending_of(orders[std::min(k, orders.size() - 1)]);
    if (!descending) return Value(descending.error());
    // The key starts at the chosen column in the first row and steps one full row at a time.
    keys.push_back(SortColumn{lines.values.data() + static_cast<std::size_t>(column) - 1,
                              lines.cols, *descending});
  }
  // The keys point into lines.values. Moving the grid hands over the vector's buffer without
  // copying, so they stay valid; a copy here whose source then changed would break that link.
  return sorted_result(std::move(lines), keys, *by_column);
}

Value sortby(Args args, const CallContext& call) {
  auto grid = read_grid(args[0], call);
  if (!grid) return Value(grid.error());
  enum class Mode { Undecided, Rows, Columns } mode = Mode::Undecided;
  std::vector<Grid> by_arrays;
  std::vector<bool> descending;
  // Arguments after the first come in pairs, a key array and its order; the order may be left out
  // and then means ascending.
  for (std::size_t index = 1; index < args.size(); index += 2) {
    auto by = read_grid(args[index], call);
    if (!by) return Value(by.error());
    // A column as tall as the array sorts its rows, a row as wide as the array sorts its columns.
    // The first key settles the direction, and a later key of the other direction gives #VALUE!.
    if (by->cols == 1 && by->rows == grid->rows) {
      if (mode == Mode::Columns) return Value(ErrorKind::Value);
      mode = Mode::Rows;
    } else {
      if (by->rows != 1 || mode == Mode::Rows || by->cols != grid->cols)
        return Value(ErrorKind::Value);
      mode = Mode::Columns;
    }
    bool down = false;
    if (given(args, index + 1)) {
      auto order = arg_number(args[index + 1], call);
      if (!order) return Value(order.error());
      auto read = descending_of(*order);
      if (!read) return Value(read.error());
      down = *read;
    }
    by_arrays.push_back(std::move(*by));
    descending.push_back(down);
  }
  // Built only after the last push_back into by_arrays, so no later growth of that vector can
  // disturb the pointers.
  std::vector<SortColumn> keys;
  for (std::size_t k = 0; k < by_arrays.size(); ++k)
    keys.push_back(SortColumn{by_arrays[k].values.data(), 1, descending[k]});
  bool columns = mode == Mode::Columns;
  return sorted_result(columns ? transpose_grid(*grid) : std::move(*grid), keys, columns);
}

Value unique(Args args, const CallContext& call) {
  auto grid = read_grid(args[0], call);
  if (!grid) return Value(grid.error());
  auto by_column = optional_bool(args, 1, call);
  if (!by_column) return Value(by_column.error());
  auto exactly_once = optional_bool(args, 2, call);
  if (!exactly_once) return Value(exactly_once.error());
  Grid lines = *by_column ? transpose_grid(*grid) : std::move(*grid);
  std::vector<std::size_t> kept;
  for (const DistinctLine& line : distinct_rows(lines)) {
    // Takes the first line of each group, in original order. With exactly_once, groups that occur
    // more than once vanish entirely, so A, B, A leaves only B.
    if (!*exactly_once || line.count == 1) kept.push_back(line.first);
  }
  Grid out{gather_rows(lines, kept), kept.size(), lines.cols};
  return *by_column ? transposed_result(std::move(out)) : values_to_result(std::move(out));
}

Value filter(Args args, const CallContext& call) {
  auto grid = read_grid(args[0], call);
  if (!grid) return Value(grid.error());
  auto include = read_grid(args[1], call);
  if (!include) return Value(include.error());
  // The flags must form a single column as tall as the array, or a single row as wide as it; the
  // column reading is tried first.
  bool rows = include->cols == 1 && include->rows == grid->rows;
  if (!rows && !(include->rows == 1 && include->cols == grid->cols)) return Value(ErrorKind::Value);
  std::vector<std::size_t> kept;
  for (std::size_t line = 0; line < include->values.size(); ++line) {
    const Value& flag = include->values[line];
    // An error among the flags becomes the whole result, even when other lines would have been
    // kept.
    if (flag.is_error()) return flag;
    if (flag.is_text() || flag.is_array()) return Value(ErrorKind::Value);
    // Any number but 0 keeps the line; a blank flag is neither number nor logical and drops it.
    bool keep = flag.is_number() ? flag.number() != 0 : flag.is_bool() && flag.as_bool();
    if (keep) kept.push_back(line);
  }
  if (kept.empty()) {
    if (!given(args, 2)) return Value(ErrorKind::Calc);
    // The fallback is evaluated only when no line was kept, so an error in it stays unseen
    // otherwise.
    auto if_empty = read_grid(args[2], call);
    if (!if_empty) return Value(if_empty.error());
    return values_to_result(std::move(*if_empty));
  }
  Grid lines = rows ? std::move(*grid) : transpose_grid(*grid);
  Grid out{gather_rows(lines, kept), kept.size(), lines.cols};
  return rows ? values_to_result(std::move(out)) : transposed_result(std::move(out));
}

// A count of SEQUENCE: negative or above the line limit #VALUE!, zero #CALC!.
std::expected<std::uint64_t, ErrorKind> line_count(Args args, std::size_t index,
                                                   const CallContext& call, bool optional) {
  // Only an argument marked optional defaults to 1; the first count of SEQUENCE is read
  // regardless.
  if (optional && !given(args, index)) return 1;
  auto read = whole_arg(args[index], call);
  if (!read) return std::unexpected(read.error());
  if (*read < 0 || *read > kMaxArrayLines) return std::unexpected(ErrorKind::Value);
  if (*read == 0) return std::unexpected(ErrorKind::Calc);
  return static_cast<std::uint64_t>(*read);
}

std::expected<double, ErrorKind> number_or(Args args, std::size_t index, const CallContext& call,
                                           double absent) {
  if (!given(args, index)) return absent;
  return arg_number(args[index], call);
}

Value sequence(Args args, const CallContext& call) {
  auto rows = line_count(args, 0, call, false);
  if (!rows) return Value(rows.error());
  auto cols = line_count(args, 1, call, true);
  if (!cols) return Value(cols.error());
  auto start = number_or(args, 2, call, 1);
  if (!start) return Value(start.error());
  auto step = number_or(args, 3, call, 1);
  if (!step) return Value(step.error());
  if (too_large(*rows, *cols)) return Value(ErrorKind::Num);
  return numbers_result(*rows, *cols, call, [&](std::size_t i) {
    // Computed from the index rather than by adding the step repeatedly, so rounding errors do not
    // pile up. Start 1 and step 2 give 1 + 3 * 2 = 7 at index 3, counted along rows.
    return *start + static_cast<double>(i) * *step;
  });
}

Value randarray(Args args, const CallContext& call) {
  auto rows = line_count(args, 0, call, true);
  if (!rows) return Value(rows.error());
  auto cols = line_count(args, 1, call, true);
  if (!cols) return Value(cols.error());
  auto low = number_or(args, 2, call, 0);
  if (!low) return Value(low.error());
  auto high = number_or(args, 3, call, 1);
  if (!high) return Value(high.error());
  auto whole = optional_bool(args, 4, call);
  if (!whole) return Value(whole.error());
  if (*low > *high) return Value(ErrorKind::Value);
  // Whole-number mode does not round its bounds: 1.5 as a bound gives #VALUE!.
  if (*whole && (std::trunc(*low) != *low || std::trunc(*high) != *high))
    return Value(ErrorKind::Value);
  if (too_large(*rows, *cols)) return Value(ErrorKind::Num);
  // Read once, so all elements are drawn with the same clock value; without a clock it is 0.
  double clock = call.context.clock ? call.context.clock() : 0.0;
  return numbers_result(*rows, *cols, call, [&](std::size_t) {
    double u = random_unit(clock);
    // The + 1 gives the upper bound a full share of its own: from 1 to 6, u = 0.5 gives 1 +
    // floor(3) = 4. The minimum catches a product that rounds up to one past the upper bound.
    return *whole ? std::min(*low + std::floor(u * (*high - *low + 1)), *high)
                  : *low + u * (*high - *low);
  });
}

// The lower arity has to cover each argument a body reads without asking given first, such as
// args[1] in WRAPROWS and FILTER. SORTBY has no upper limit because its key pairs may go on, and
// RANDARRAY is volatile because its result changes with unchanged arguments.
constexpr FormulaFunction kFunctions[] = {
    {.name = "FILTER", .arity = {2, 3}, .body = filter},
    {.name = "RANDARRAY", .arity = {0, 5}, .flags = kVolatile, .body = randarray},
    {.name = "SEQUENCE", .arity = {1, 4}, .body = sequence},
    {.name = "SORT", .arity = {1, 4}, .body = sort},
    {.name = "SORTBY", .arity = {2, std::nullopt}, .body = sortby},
    {.name = "UNIQUE", .arity = {1, 3}, .body = unique},
    {.name = "TAKE", .arity = {2, 3}, .body = take},
    {.name = "DROP", .arity = {2, 3}, .body = drop},
    {.name = "VSTACK", .arity = {1, 254}, .body = vstack},
    {.name = "HSTACK", .arity = {1, 254}, .body = hstack},
    {.name = "CHOOSECOLS", .arity = {2, 254}, .body = choosecols},
    {.name = "CHOOSEROWS", .arity = {2, 254}, .body = chooserows},
    {.name = "EXPAND", .arity = {2, 4}, .body = expand},
    {.name = "TOCOL", .arity = {1, 3}, .body = tocol},
    {.name = "TOROW", .arity = {1, 3}, .body = torow},
    {.name = "WRAPROWS", .arity = {2, 3}, .body = wraprows},
    {.name = "WRAPCOLS", .arity = {2, 3}, .body = wrapcols},
};

}  // namespace

FunctionFamily array_family() {
  return {"array", 17, kFunctions};
}

}  // namespace norva::formula
