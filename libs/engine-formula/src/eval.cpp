/*
 * Evaluates parsed formula trees to values or references, in two modes that call each other.
 * eval_expr works element by element over arrays and hands node kinds it does not treat that way
 * to eval_operand, which resolves literals, references, names and calls and reduces operator
 * operands to one value through eval_scalar. evaluate_cell_formula starts from a cell's formula
 * and turns the outcome into something a cell can hold. Failures travel as ErrorKind results, so
 * the order in which operands are tested decides which error wins. Recursion is bounded by a
 * thread-local depth counter and a thread-local path of names under evaluation, both restored by
 * guards on return.
 */
#include "norva/engine_formula/eval.hpp"

#include <algorithm>
#include <cmath>

#include "norva/engine_formula/ast.hpp"
#include "norva/engine_formula/functions/lambda.hpp"
#include "norva/engine_formula/functions/registry.hpp"
#include "norva/engine_formula/functions/text.hpp"
#include "norva/engine_formula/transform.hpp"
#include "norva/platform/ascii.hpp"

namespace norva::formula {

namespace {

// Nested evaluator calls on one thread. Trees are at most kMaxExprDepth deep, but names and
// LAMBDA bodies nest trees inside each other; past this the result is #NUM! rather than a
// stack overflow.
constexpr std::uint32_t kMaxEvalDepth = 700;
// Name evaluations started under one outermost name evaluation: distinct names referring to
// each other twice at every level would otherwise multiply the work at each level.
constexpr std::uint32_t kMaxNameEvaluations = 100'000;

// Kept apart from the rest so the hot depth counter needs no lazy thread-local set-up.
thread_local std::uint32_t eval_depth = 0;

struct EvalState {
  // Definitions are compared by address, so the same name text resolving to different definitions
  // on two sheets does not count as a cycle.
  std::vector<const Expr*> name_path;  // definitions being evaluated, outermost first
  // Runs on across sibling names and returns to zero when a name evaluation starts with an empty
  // path, so the budget covers one outermost name.
  std::uint32_t name_evaluations = 0;
};

EvalState& eval_state() {
  thread_local EvalState state;
  return state;
}

// Counts one nested evaluator call for its scope. The counter goes up even when ok() is false, and
// the destructor takes it down in both cases, so the two stay balanced. A copy would decrement
// twice, hence no copying. With a limit of 700, the 700th nested guard is ok and the 701st is not.
class DepthGuard {
 public:
  DepthGuard() : ok_(++eval_depth <= kMaxEvalDepth) {}
  ~DepthGuard() { --eval_depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

// A cell's value as an operand takes it: the first element of an array. Most values are no
// arrays and are handed on as read.
Value cell_value(const WorkbookData& data, const CellRef& cell) {
  Value value = data.value_at(cell);
  if (value.is_array()) value = top_left_value(std::move(value));
  return value;
}

bool is_whole_column(const SheetRect& area) {
  return area.r0 == 0 && area.r1 == kLastRow;
}
bool is_whole_row(const SheetRect& area) {
  return area.c0 == 0 && area.c1 == kLastCol;
}

// Turns an infinite or NaN number into #NUM!, so that function results and literals do not carry
// non-finite doubles into later arithmetic. Other kinds of value pass unchanged.
Value finite_or_num(Value value) {
  if (value.is_number() && !std::isfinite(value.number())) return Value(ErrorKind::Num);
  return value;
}

constexpr std::string_view kSpreadAggregates[] = {
    "SUM",     "AVERAGE", "AVERAGEA", "COUNT", "COUNTA",  "MAX",     "MAXA",   "MIN",
    "MINA",    "PRODUCT", "SUMSQ",    "STDEV", "STDEV.S", "STDEV.P", "STDEVA", "STDEVP",
    "STDEVPA", "VAR",     "VAR.S",    "VAR.P", "VARA",    "VARP",    "VARPA",  "MEDIAN"};

bool spreads_unions(std::string_view name) {
  // The longest name in the table has 8 characters, so a long name is turned away before the
  // case-insensitive scan.
  if (name.size() >= 16) return false;
  return std::any_of(
      std::begin(kSpreadAggregates), std::end(kSpreadAggregates),
      [&](std::string_view aggregate) { return platform::ascii::iequals(aggregate, name); });
}

bool is_union_call(const Expr& expr) {
  const auto* call = std::get_if<Expr::Call>(&expr.node);
  return call && call->name == "_XLUNION";
}

// A union reaches the evaluator either as a binary operator node or as a call of _XLUNION; both
// forms have to be recognised here and in append_parts.
bool is_union(const Expr& expr) {
  const auto* binary = std::get_if<Expr::Binary>(&expr.node);
  return (binary && binary->op == BinaryOp::Union) || is_union_call(expr);
}

// The definition of a name argument that stands for a union of areas, moved to the cell.
std::optional<Expr> union_behind_name(const Expr& arg, const EvalContext& ctx) {
  const auto* name = std::get_if<Expr::Name>(&arg.node);
  // A name bound by an enclosing scope hides a defined name of the same text, so the workbook is
  // not asked about it.
  if (!name || lookup_binding(name->name)) return std::nullopt;
  const Expr* definition = ctx.data->find_name(name->name, ctx.sheet);
  if (!definition || !is_union(*definition)) return std::nullopt;
  return relocate_name_formula(*definition, ctx.row, ctx.col);
}

bool is_3d(const Expr& expr) {
  const auto* ref = std::get_if<RangeRef>(&expr.node);
  return ref && ref->last_sheet;
}

// Appends the areas of a union to out from left to right, descending into nested unions. The order
// matters because the aggregate meets its arguments, and so their errors, in the order written. A
// 3-D span becomes one reference per sheet: a span over three sheets of A1 gives three arguments.
void append_parts(const Expr& expr, const EvalContext& ctx, std::vector<Expr>& out) {
  if (const auto* binary = std::get_if<Expr::Binary>(&expr.node);
      binary && binary->op == BinaryOp::Union) {
    append_parts(*binary->left, ctx, out);
    append_parts(*binary->right, ctx, out);
    return;
  }
  if (const auto* call = std::get_if<Expr::Call>(&expr.node); call && call->name == "_XLUNION") {
    for (const Expr& part : call->args)
      append_parts(part, ctx, out);
    return;
  }
  if (is_3d(expr)) {
    // Relies on ref.sheet being set whenever last_sheet is, since both are dereferenced.
    const RangeRef& ref = std::get<RangeRef>(expr.node);
    auto sheets = ctx.data->sheets_between(*ref.sheet, *ref.last_sheet);
    if (!sheets) {
      // A span that cannot be resolved stays in the list as an error argument, so the aggregate
      // still sees it instead of silently working on fewer areas.
      out.push_back(Expr::error(ErrorKind::Ref));
      return;
    }
    for (const std::string& sheet : *sheets) {
      out.push_back(Expr::reference(RangeRef{sheet, std::nullopt, ref.range}));
    }
    return;
  }
  out.push_back(expr);
}

// Unions, 3-D spans and names standing for unions spread into one argument per area.
std::optional<std::vector<Expr>> spread_aggregate_arguments(const Expr::Call& call,
                                                            const EvalContext& ctx) {
  if (!spreads_unions(call.name)) return std::nullopt;
  bool any = false;
  // Keeps the relocated definition of a name argument from the first pass, so the second pass uses
  // it without looking the name up again.
  std::vector<std::optional<Expr>> named(call.args.size());
  for (std::size_t i = 0; i < call.args.size(); ++i) {
    const Expr& arg = call.args[i];
    if (is_union(arg) || is_3d(arg)) any = true;
    named[i] = union_behind_name(arg, ctx);
    if (named[i]) any = true;
  }
  // With nothing to spread, the caller keeps using the call's own arguments and no expression is
  // copied.
  if (!any) return std::nullopt;
  std::vector<Expr> out;
  for (std::size_t i = 0; i < call.args.size(); ++i) {
    const Expr& arg = named[i] ? *named[i] : call.args[i];
    if (is_union(arg) || is_3d(arg)) {
      append_parts(arg, ctx, out);
    } else {
      out.push_back(arg);
    }
  }
  return out;
}

// Implicit intersection: reduces an area to the one cell in line with the formula's cell. For
// A1:A10 and a formula in row index 4, the row becomes 4 and A5 is read; from row index 12 the
// result is #VALUE!. An area with several rows and several columns has no such cell and gives
// #VALUE! too.
Value intersect_with_cell(const SheetRect& area, const EvalContext& ctx) {
  bool one_row = area.r0 == area.r1, one_col = area.c0 == area.c1;
  std::uint32_t row = area.r0, col = area.c0;
  // A single cell is read wherever the formula stands, so row and col keep their starting values.
  if (one_row && one_col) {
  } else if (one_row) {
    if (ctx.col < area.c0 || ctx.col > area.c1) return Value(ErrorKind::Value);
    col = ctx.col;
  } else if (one_col) {
    if (ctx.row < area.r0 || ctx.row > area.r1) return Value(ErrorKind::Value);
    row = ctx.row;
  } else {
    return Value(ErrorKind::Value);
  }
  return cell_value(*ctx.data, CellRef{area.sheet, row, col});
}

// The range operator on two references gives the smallest rectangle holding both: A1:C1 with B3
// becomes A1:C3. The left error is tested first so that it wins when both sides fail; a left side
// that is neither error nor reference still lets an error on the right through.
EvalResult range_between(const EvalResult& left, const EvalResult& right) {
  if (left.is_error()) return left;
  if (left.is_reference() && right.is_reference()) {
    const SheetRect& a = left.area();
    const SheetRect& b = right.area();
    if (a.sheet != b.sheet) return ErrorKind::Value;
    return SheetRect{a.sheet, std::min(a.r0, b.r0), std::min(a.c0, b.c0), std::max(a.r1, b.r1),
                     std::max(a.c1, b.c1)};
  }
  if (right.is_error()) return right;
  return ErrorKind::Value;
}

EvalResult intersect_results(const EvalResult& left, const EvalResult& right) {
  if (left.is_error()) return left;
  if (left.is_reference() && right.is_reference()) {
    const SheetRect& a = left.area();
    const SheetRect& b = right.area();
    if (a.sheet != b.sheet) return ErrorKind::Value;
    SheetRect out{a.sheet, std::max(a.r0, b.r0), std::max(a.c0, b.c0), std::min(a.r1, b.r1),
                  std::min(a.c1, b.c1)};
    // Without overlap the larger start passes the smaller end. For A1:B2 and C3 the start row is 2
    // and the end row 1, which gives #NULL!. Testing before use also keeps inverted rectangles,
    // whose unsigned sizes would wrap, out of the evaluator.
    if (out.r0 > out.r1 || out.c0 > out.c1) return ErrorKind::Null;
    return out;
  }
  if (right.is_error()) return right;
  return ErrorKind::Value;
}

EvalResult eval_call(const Expr::Call& call, const EvalContext& ctx,
                     std::vector<StoredValue>* spill_values = nullptr);

// Resolves the spill operator to the area filled from an anchor cell. The operand must come out as
// a reference to exactly one cell, and that cell must have a spill of at least one row and column;
// otherwise the result is #REF!.
EvalResult eval_spill(const Expr& operand, const EvalContext& ctx) {
  EvalResult base = eval_reference_operand(operand, ctx);
  if (base.is_error()) return base;
  if (!base.is_reference()) return ErrorKind::Ref;
  const SheetRect& area = base.area();
  if (area.r0 != area.r1 || area.c0 != area.c1) return ErrorKind::Ref;
  auto size = ctx.data->spill_size(CellRef{area.sheet, area.r0, area.c0});
  if (!size || size->first == 0 || size->second == 0) return ErrorKind::Ref;
  // Added in 64 bits so that a large size cannot wrap, then cut at the sheet's edge. An anchor in
  // row 4 with 3 spilled rows ends in row 4 + 3 - 1 = 6. The zero test above keeps the subtraction
  // from landing before the anchor.
  std::uint64_t r1 = std::min<std::uint64_t>(std::uint64_t{area.r0} + size->first - 1, kLastRow);
  std::uint64_t c1 = std::min<std::uint64_t>(std::uint64_t{area.c0} + size->second - 1, kLastCol);
  return SheetRect{area.sheet, area.r0, area.c0, static_cast<std::uint32_t>(r1),
                   static_cast<std::uint32_t>(c1)};
}

// Rows and columns that a lifted argument adds to the result. Whole columns and rows count only as
// far as the sheet's used extent, since otherwise one such argument would ask for a result as long
// as the sheet; with nothing in use they count as 1 x 1.
std::pair<std::uint64_t, std::uint64_t> shape_of(const EvalResult& result,
                                                 const WorkbookData& data) {
  if (result.is_reference()) {
    SheetRect area = result.area();
    if (is_whole_column(area) || is_whole_row(area)) {
      std::optional<SheetRect> clipped = clip_to_extent(area, data);
      if (!clipped) return {1, 1};
      area = *clipped;
    }
    return {area.r1 - area.r0 + 1, area.c1 - area.c0 + 1};
  }
  const Value& value = result.value();
  if (value.is_array()) return {value.array().rows, value.array().cols};
  return {1, 1};
}

// Decides whether an argument makes a call run element by element. References are measured
// unclipped, so a whole column counts as multi-element even when one cell of it is in use. A 1 x 1
// array does not count.
bool is_multi_element(const EvalResult& result) {
  if (result.is_reference()) return area_cell_count(result.area()) > 1;
  const Value& value = result.value();
  return value.is_array() && std::uint64_t{value.array().rows} * value.array().cols >= 2;
}

// Picks what an argument contributes at position (i, j) of the result. A side of length 1 is
// repeated along that direction; a longer side that ends before the position gives #N/A. A 3 x 1
// column thus supplies its row i for each j, while a 2 x 1 column asked for row 2 gives #N/A.
EvalResult broadcast_element(const EvalResult& result, std::uint64_t i, std::uint64_t j,
                             const WorkbookData& data) {
  std::uint64_t rows, cols;
  if (result.is_reference()) {
    const SheetRect& area = result.area();
    // Measured on the area as written, not clipped to the extent, so a position past the used rows
    // of a whole column reads a cell there instead of giving #N/A.
    rows = area.r1 - area.r0 + 1;
    cols = area.c1 - area.c0 + 1;
  } else if (result.value().is_array()) {
    rows = result.value().array().rows;
    cols = result.value().array().cols;
  } else {
    return result;
  }
  std::uint64_t row = rows == 1 ? 0 : i;
  std::uint64_t col = cols == 1 ? 0 : j;
  if (row >= rows || col >= cols) return ErrorKind::NA;
  if (result.is_reference()) {
    const SheetRect& area = result.area();
    return data.value_at(CellRef{area.sheet, static_cast<std::uint32_t>(area.r0 + row),
                                 static_cast<std::uint32_t>(area.c0 + col)});
  }
  const Array& array = result.value().array();
  std::uint64_t index = row * array.cols + col;
  if (index >= array.data.size()) return ErrorKind::NA;
  return array.data[index];
}

// Calls a function that takes single values once per element of its array arguments. The lifted
// arguments are evaluated a single time up front and handed over as bindings keyed by the
// argument's address. Arguments of 3 x 1 and 1 x 4 give a 3 x 4 result from 12 calls.
EvalResult eval_lifted_call(const Expr::Call& call, const FormulaFunction& function,
                            const EvalContext& ctx) {
  if (!function.accepts(call.args.size())) return ErrorKind::Value;
  std::vector<Binding> evaluated;
  bool any_multi = false;
  for (std::size_t i = 0; i < call.args.size(); ++i) {
    const Expr& arg = call.args[i];
    // Arguments left out here have no binding, so the function receives them as expressions alone.
    if (arg.kind() == ExprKind::Missing || !function.lifting.lifts(i)) continue;
    evaluated.push_back(Binding{&arg, eval_expr(arg, ctx)});
    any_multi = any_multi || is_multi_element(evaluated.back().result);
  }
  // Branches behind a single condition are left for the function to evaluate, so an unused one
  // need not run. Once the condition has several elements, different elements may need different
  // branches, so the remaining arguments are evaluated once here rather than again for each
  // element.
  if (function.lifting.kind == ArrayLifting::Kind::ConditionFirst && any_multi) {
    for (std::size_t i = 1; i < call.args.size(); ++i) {
      const Expr& arg = call.args[i];
      if (arg.kind() == ExprKind::Missing) continue;
      evaluated.push_back(Binding{&arg, eval_expr(arg, ctx)});
    }
  }
  // No argument has several elements, so one ordinary call is enough, and it still gets the
  // bindings to avoid evaluating those arguments twice.
  if (!any_multi) {
    CallContext context{evaluated, ctx};
    return finite_or_num(function.evaluate(call.args, context));
  }
  std::uint64_t rows = 1, cols = 1;
  for (const Binding& binding : evaluated) {
    if (!is_multi_element(binding.result)) continue;
    auto [r, c] = shape_of(binding.result, *ctx.data);
    rows = std::max(rows, r);
    cols = std::max(cols, c);
  }
  // Tested before anything is reserved, so an oversized result costs no memory.
  if (rows * cols > kMaxArrayElements) return ErrorKind::Num;
  std::vector<Value> elements;
  elements.reserve(rows * cols);
  // One set of bindings is refilled for each element. The expr pointers refer into call.args,
  // which outlives the loop.
  std::vector<Binding> bound(evaluated.size());
  for (std::uint64_t i = 0; i < rows; ++i) {
    for (std::uint64_t j = 0; j < cols; ++j) {
      for (std::size_t k = 0; k < evaluated.size(); ++k) {
        bound[k].expr = evaluated[k].expr;
        bound[k].result = is_multi_element(evaluated[k].result)
                              ? broadcast_element(evaluated[k].result, i, j, *ctx.data)
                              : evaluated[k].result;
      }
      Value element = finite_or_num(function.evaluate(call.args, CallContext{bound, ctx}));
      // An element of the result can hold one value, so a function returning two or more for it
      // gives #CALC! there, and a 1 x 1 array is unwrapped.
      if (element.is_array() && std::uint64_t{element.array().rows} * element.array().cols >= 2) {
        element = Value(ErrorKind::Calc);
      } else {
        element = top_left_value(std::move(element));
      }
      elements.push_back(std::move(element));
    }
  }
  return *array_from_values(static_cast<std::uint32_t>(rows), static_cast<std::uint32_t>(cols),
                            std::move(elements));
}

// Calls a function on unlifted arguments. The order settles what a name means: the two internal
// call forms come first, then the registry, then a lambda known by that name, so a registered
// function wins over a lambda named alike. An unknown name gives #NAME?. spill_values reaches
// registered functions only.
EvalResult eval_call(const Expr::Call& call, const EvalContext& ctx,
                     std::vector<StoredValue>* spill_values) {
  if (call.name == "_XLINVOKE") {
    if (call.args.empty()) return ErrorKind::Value;
    LambdaPtr lambda = as_lambda_call(call.args[0], ctx);
    if (!lambda) return ErrorKind::Value;
    // The first argument is the lambda itself, so the call's own arguments start at index 1.
    return finite_or_num(
        call_lambda_with_args(*lambda, std::span<const Expr>(call.args).subspan(1), ctx));
  }
  if (call.name == "_XLUNION") return ErrorKind::Value;  // a union outside the aggregates
  if (const FormulaFunction* function = registry_get(*ctx.registry, call.name)) {
    std::optional<std::vector<Expr>> spread = spread_aggregate_arguments(call, ctx);
    std::span<const Expr> args =
        spread ? std::span<const Expr>(*spread) : std::span<const Expr>(call.args);
    // The count is checked after spreading, so a union counts as one argument per area:
    // SUM((A1:A2,C1)) is tested with 2 arguments, not 1.
    if (!function->accepts(args.size())) return ErrorKind::Value;
    return finite_or_num(function->evaluate(args, CallContext{{}, ctx, spill_values}));
  }
  if (LambdaPtr lambda = lambda_for_name(call.name, ctx)) {
    return finite_or_num(call_lambda_with_args(*lambda, call.args, ctx));
  }
  return ErrorKind::Name;
}

// An operand of an element-wise operator as a value; a single cell is read directly, which
// gives what its 1 x 1 array would give.
Value as_value(EvalResult result, const EvalContext& ctx) {
  if (result.is_reference()) {
    const SheetRect& area = result.area();
    if (area.r0 == area.r1 && area.c0 == area.c1) {
      return cell_value(*ctx.data, CellRef{area.sheet, area.r0, area.c0});
    }
    return range_to_array(result, *ctx.data);
  }
  return std::move(result.value());
}

// The same for an operand expression. A reference to one cell of the formula's own sheet, the
// most common operand, is read without resolving it to an area first.
Value operand_value(const Expr& operand, const EvalContext& ctx) {
  const auto* ref = std::get_if<RangeRef>(&operand.node);
  const auto* cell = ref && !ref->sheet && !ref->last_sheet ? std::get_if<CellAddress>(&ref->range)
                                                            : nullptr;
  // At the depth limit the operand is #NUM!, which the general path gives.
  if (cell && eval_depth < kMaxEvalDepth)
    return cell_value(*ctx.data, CellRef{ctx.sheet, cell->row, cell->col});
  return as_value(eval_expr(operand, ctx), ctx);
}

}  // namespace

// Shortens whole columns and rows to the used part of the sheet, cutting the open direction alone.
// With a last used row of 9, column A becomes rows 0 to 9. Other areas come back untouched, even
// beyond the extent. nullopt means nothing is left to visit, which callers must tell apart from a
// one-cell area.
std::optional<SheetRect> clip_to_extent(const SheetRect& area, const WorkbookData& data) {
  bool column = is_whole_column(area), row = is_whole_row(area);
  if (!column && !row) return area;
  std::optional<Extent> extent = data.sheet_extent(area.sheet);
  if (!extent) return std::nullopt;
  SheetRect out = area;
  if (column) out.r1 = std::min(extent->last_row, kLastRow);
  if (row) out.c1 = std::min(area.c1, extent->last_col);
  if (out.r1 < out.r0 || out.c1 < out.c0) return std::nullopt;
  return out;
}

// Fills out row by row, the layout Array uses, and needs room in out for every cell of the area.
void WorkbookData::read_area(const SheetRect& area, std::span<Value> out) const {
  std::size_t at = 0;
  for (std::uint32_t row = area.r0; row <= area.r1; ++row) {
    for (std::uint32_t col = area.c0; col <= area.c1; ++col)
      out[at++] = value_at(CellRef{area.sheet, row, col});
  }
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> WorkbookData::subtotal_cells_in(
    const SheetRect& area) const {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  const std::optional<Extent> extent = sheet_extent(area.sheet);
  if (!extent) return out;
  // Both directions are cut to the extent before the loop, so a whole-column area costs no more
  // lookups than the used part holds. An area starting past the extent leaves a loop without
  // passes and an empty list. Cells come out in row order.
  const std::uint32_t r1 = std::min(area.r1, extent->last_row);
  const std::uint32_t c1 = std::min(area.c1, extent->last_col);
  for (std::uint32_t row = area.r0; row <= r1; ++row) {
    for (std::uint32_t col = area.c0; col <= c1; ++col)
      if (subtotal_cell_lookup(CellRef{area.sheet, row, col})) out.emplace_back(row, col);
  }
  return out;
}

// Copies a referenced area into an array; a result that is already a value passes through.
// Elements that are arrays themselves are cut to their first element, so the result is one level
// deep.
Value range_to_array(const EvalResult& result, const WorkbookData& data) {
  if (!result.is_reference()) return result.value();
  SheetRect area = result.area();
  std::optional<Extent> extent;
  if (is_whole_column(area) || is_whole_row(area)) extent = data.sheet_extent(area.sheet);
  // Unlike clip_to_extent, this keeps at least one row, so a whole column on an unused sheet still
  // gives an array with elements. The extent is fetched beforehand because this line changes the
  // area the whole-column test looks at.
  if (is_whole_column(area)) area.r1 = extent ? std::max(area.r0, extent->last_row) : area.r0;
  if (is_whole_row(area))
    area.c1 = extent ? std::max(area.c0, std::min(area.c1, extent->last_col)) : area.c0;
  std::uint64_t rows = area.r1 - area.r0 + 1, cols = area.c1 - area.c0 + 1;
  // Stands before the resize so that an oversized area gives #NUM! without being allocated or
  // read.
  if (rows * cols > kMaxArrayElements) return Value(ErrorKind::Num);
  Array array;
  array.rows = static_cast<std::uint32_t>(rows);
  array.cols = static_cast<std::uint32_t>(cols);
  array.data.resize(rows * cols);
  data.read_area(area, array.data);
  for (Value& value : array.data) {
    if (value.is_array()) value = top_left_value(std::move(value));
  }
  return Value(std::move(array));
}

// Turns a written reference into zero-based, inclusive bounds with the smaller corner first,
// whichever way it was typed: B5:A2 becomes rows 1 to 4 and columns 0 to 1. Later size
// computations subtract unsigned start from end and depend on this order. Without a sheet name the
// formula's own sheet is used; an unknown sheet is #REF!.
std::variant<SheetRect, ErrorKind> reference_area(const RangeRef& ref, const EvalContext& ctx) {
  // A 3-D span has no single rectangle. The aggregates spread such arguments before evaluation, so
  // one that arrives here stands where it gives #VALUE!.
  if (ref.last_sheet) return ErrorKind::Value;
  SheetId sheet = ctx.sheet;
  if (ref.sheet) {
    std::optional<SheetId> found = ctx.data->find_sheet(*ref.sheet);
    if (!found) return ErrorKind::Ref;
    sheet = *found;
  }
  return std::visit(
      [&](const auto& range) -> SheetRect {
        using T = std::decay_t<decltype(range)>;
        if constexpr (std::is_same_v<T, CellAddress>) {
          return SheetRect{sheet, range.row, range.col, range.row, range.col};
        } else if constexpr (std::is_same_v<T, Area>) {
          return SheetRect{sheet, std::min(range.start.row, range.end.row),
                           std::min(range.start.col, range.end.col),
                           std::max(range.start.row, range.end.row),
                           std::max(range.start.col, range.end.col)};
        } else if constexpr (std::is_same_v<T, Columns>) {
          return SheetRect{sheet, 0, std::min(range.first, range.last), kLastRow,
                           std::max(range.first, range.last)};
        } else {
          return SheetRect{sheet, std::min(range.first, range.last), 0,
                           std::max(range.first, range.last), kLastCol};
        }
      },
      ref.range);
}

// The two reductions differ: a reference is intersected with the formula's cell, while an array
// gives its first element wherever the formula stands.
Value reference_to_scalar(const EvalResult& result, const EvalContext& ctx) {
  if (result.is_reference()) return intersect_with_cell(result.area(), ctx);
  return top_left_value(result.value());
}

Value eval_scalar(const Expr& expr, const EvalContext& ctx) {
  return reference_to_scalar(eval_operand(expr, ctx), ctx);
}

// As eval_scalar, but a blank result becomes 0.
Value eval_implicit_scalar(const Expr& expr, const EvalContext& ctx) {
  Value value = eval_scalar(expr, ctx);
  return value.is_empty() ? Value(0.0) : value;
}

Value apply_unary(std::uint8_t op, const Value& operand) {
  switch (static_cast<UnaryOp>(op)) {
    case UnaryOp::Plus:
      // Plus hands its operand back without conversion, so text stays text and an error stays the
      // same error.
      return operand;
    case UnaryOp::Neg:
    case UnaryOp::Percent: {
      auto number = value_to_number(operand);
      if (!number) return Value(number.error());
      // The conversion to a number comes first, so numeric text can be negated as well, and 50%
      // gives 50 / 100 = 0.5.
      double result = static_cast<UnaryOp>(op) == UnaryOp::Neg ? -*number : *number / 100.0;
      return finite_or_num(Value(result));
    }
    default:
      return Value(ErrorKind::Value);
  }
}

namespace {

bool is_arithmetic(BinaryOp code) {
  // Depends on BinaryOp declaring the arithmetic operators first, with Pow as the last of them.
  return code <= BinaryOp::Pow;
}

// An arithmetic operator (Add to Pow) on two numbers.
Value arithmetic(BinaryOp code, double x, double y) {
  const std::expected<double, ErrorKind> result =
      apply_arithmetic(static_cast<std::uint8_t>(code), x, y);
  return result ? Value(*result) : Value(result.error());
}

}  // namespace

// Computes one arithmetic operator on two doubles, with results that IEEE arithmetic would express
// as infinity or NaN reported as errors. An overflow such as 1e308 * 10 ends in #NUM! at the final
// test.
std::expected<double, ErrorKind> apply_arithmetic(std::uint8_t op, double x, double y) {
  double result = 0;
  switch (static_cast<BinaryOp>(op)) {
    case BinaryOp::Add:
      result = x + y;
      break;
    case BinaryOp::Sub:
      result = x - y;
      break;
    case BinaryOp::Mul:
      result = x * y;
      break;
    case BinaryOp::Div:
      if (y == 0) return std::unexpected(ErrorKind::Div0);
      result = x / y;
      break;
    // Takes any remaining code as a power, so callers must pass nothing beyond Add to Pow. The
    // cases below are settled before std::pow, which returns 1 for 0^0 and infinity for 0^-1; here
    // these give #NUM! and #DIV/0!. A negative base with a fractional exponent, such as (-8)^0.5,
    // is #NUM!.
    default:
      if (x == 0 && y < 0) return std::unexpected(ErrorKind::Div0);
      if (x == 0 && y == 0) return std::unexpected(ErrorKind::Num);
      if (x < 0 && y != std::trunc(y)) return std::unexpected(ErrorKind::Num);
      result = std::pow(x, y);
  }
  if (!std::isfinite(result)) return std::unexpected(ErrorKind::Num);
  return result;
}

// Applies an operator to two single values. Errors in the operands are returned before any
// conversion, left before right, so #REF! + #N/A gives #REF!. Conversions follow the same order,
// so the left operand's failure is the one reported.
Value apply_binary(std::uint8_t op, const Value& left, const Value& right) {
  BinaryOp code = static_cast<BinaryOp>(op);
  // Two numbers, the common case, skip the conversions.
  if (left.is_number() && right.is_number() && is_arithmetic(code))
    return arithmetic(code, left.number(), right.number());
  if (left.is_error()) return left;
  if (right.is_error()) return right;
  switch (code) {
    case BinaryOp::Add:
    case BinaryOp::Sub:
    case BinaryOp::Mul:
    case BinaryOp::Div:
    case BinaryOp::Pow: {
      auto a = value_to_number(left);
      if (!a) return Value(a.error());
      auto b = value_to_number(right);
      if (!b) return Value(b.error());
      return arithmetic(code, *a, *b);
    }
    case BinaryOp::Concat: {
      auto a = value_to_text(left);
      if (!a) return Value(a.error());
      auto b = value_to_text(right);
      if (!b) return Value(b.error());
      return capped_text(*a + *b);
    }
    case BinaryOp::Eq:
    case BinaryOp::Ne:
    case BinaryOp::Lt:
    case BinaryOp::Le:
    case BinaryOp::Gt:
    case BinaryOp::Ge: {
      // A comparison yields an ordering once, and the inner switch reads the operator's truth from
      // it; its default stands for Ge, the one case left.
      auto order = compare_values(left, right);
      if (!order) return Value(order.error());
      std::weak_ordering o = *order;
      bool result = false;
      switch (code) {
        case BinaryOp::Eq:
          result = o == 0;
          break;
        case BinaryOp::Ne:
          result = o != 0;
          break;
        case BinaryOp::Lt:
          result = o < 0;
          break;
        case BinaryOp::Le:
          result = o <= 0;
          break;
        case BinaryOp::Gt:
          result = o > 0;
          break;
        default:
          result = o >= 0;
      }
      return Value::boolean(result);
    }
    default:
      return Value(ErrorKind::Value);
  }
}

// Evaluates a name as the definition seen from the formula's cell. An unqualified name is first
// tried as a whole table, so a table wins over a defined name; a sheet-qualified one skips that
// step and is looked up on its sheet.
EvalResult eval_defined_name(std::string_view name, std::optional<SheetId> qualifier,
                             const EvalContext& ctx) {
  if (!qualifier) {
    StructuredRef whole;
    whole.table = std::string(name);
    TableRefResult table = ctx.data->resolve_table_ref(whole, ctx.cell());
    if (table.kind == TableRefResult::Kind::Area) return table.area;
    if (table.kind == TableRefResult::Kind::Error) return table.error;
  }
  const Expr* definition = ctx.data->find_name(name, qualifier ? *qualifier : ctx.sheet);
  if (!definition) return ErrorKind::Name;
  EvalState& state = eval_state();
  if (state.name_path.empty()) state.name_evaluations = 0;
  // A name already being evaluated refers to itself: stop at once instead of expanding it
  // again at every level of the depth limit.
  if (state.name_path.size() >= kMaxNameDepth ||
      std::find(state.name_path.begin(), state.name_path.end(), definition) !=
          state.name_path.end() ||
      ++state.name_evaluations > kMaxNameEvaluations) {
    return ErrorKind::Name;
  }
  state.name_path.push_back(definition);
  // Removes the definition on leaving the scope, also when evaluation throws; an entry left behind
  // would make later uses of the name look circular.
  struct PathGuard {
    ~PathGuard() { eval_state().name_path.pop_back(); }
  } guard;
  Expr moved = relocate_name_formula(*definition, ctx.row, ctx.col);
  return eval_expr(moved, ctx);
}

// Evaluates an operand whose address matters, as the range, intersection and spill operators need.
// For a call, the function is first asked for a reference and evaluated to a value only if it
// offers none. Other nodes go to eval_operand, which takes its own depth guard, so the guard here
// covers calls alone.
EvalResult eval_reference_operand(const Expr& expr, const EvalContext& ctx) {
  const auto* call = std::get_if<Expr::Call>(&expr.node);
  if (!call) return eval_operand(expr, ctx);
  DepthGuard depth;
  if (!depth.ok()) return ErrorKind::Num;
  const FormulaFunction* function = registry_get(*ctx.registry, call->name);
  if (!function) return ErrorKind::Name;
  if (!function->accepts(call->args.size())) return ErrorKind::Value;
  CallContext context{{}, ctx};
  if (std::optional<EvalResult> reference = function->evaluate_reference(call->args, context)) {
    return *reference;
  }
  return finite_or_num(function->evaluate(call->args, context));
}

// Evaluates a node without element-wise work: operators see one value per operand, and references
// and names may come back as areas for the caller to reduce or read. Calls run without lifting.
EvalResult eval_operand(const Expr& expr, const EvalContext& ctx) {
  DepthGuard depth;
  if (!depth.ok()) return ErrorKind::Num;
  switch (expr.kind()) {
    case ExprKind::Number:
      return finite_or_num(Value(std::get<Expr::Number>(expr.node).value));
    case ExprKind::Text:
      return Value(std::get<Expr::Text>(expr.node).value);
    case ExprKind::Bool:
      return Value::boolean(std::get<Expr::Bool>(expr.node).value);
    case ExprKind::Error:
      return std::get<Expr::Error>(expr.node).kind;
    case ExprKind::Reference: {
      auto area = reference_area(std::get<RangeRef>(expr.node), ctx);
      if (const ErrorKind* error = std::get_if<ErrorKind>(&area)) return *error;
      return std::get<SheetRect>(area);
    }
    case ExprKind::Name: {
      const std::string& name = std::get<Expr::Name>(expr.node).name;
      // Scope bindings are looked up before tables and defined names, so a parameter hides a name
      // of the same text.
      if (scope_active()) {
        if (std::optional<ScopeValue> bound = lookup_binding(name)) {
          switch (bound->kind) {
            case ScopeValue::Kind::Result:
              return std::move(bound->result);
            case ScopeValue::Kind::Lambda:
              // A lambda that is named but not called has no value to show, which gives #CALC!.
              return ErrorKind::Calc;
            case ScopeValue::Kind::Omitted:
              // An omitted parameter reads as blank rather than as an unknown name.
              return Value();
          }
        }
      }
      return eval_defined_name(name, std::nullopt, ctx);
    }
    case ExprKind::QualifiedName: {
      const auto& qualified = std::get<Expr::QualifiedName>(expr.node);
      std::optional<SheetId> sheet = ctx.data->find_sheet(qualified.sheet);
      if (!sheet) return ErrorKind::Ref;
      return eval_defined_name(qualified.name, *sheet, ctx);
    }
    case ExprKind::StructuredRef: {
      TableRefResult table =
          ctx.data->resolve_table_ref(*std::get<Box<StructuredRef>>(expr.node), ctx.cell());
      if (table.kind == TableRefResult::Kind::Area) return table.area;
      if (table.kind == TableRefResult::Kind::Error) return table.error;
      return ErrorKind::Ref;
    }
    case ExprKind::Array: {
      const auto& rows = std::get<Expr::Array>(expr.node).rows;
      std::size_t cols = rows.empty() ? 0 : rows.front().size();
      std::vector<Value> values;
      values.reserve(rows.size() * cols);
      for (const auto& row : rows) {
        // Rows of an array constant must match the first row's length; {1,2;3} gives #VALUE!
        // instead of elements shifted into the wrong place.
        if (row.size() != cols) return ErrorKind::Value;
        for (const Expr& element : row)
          values.push_back(eval_scalar(element, ctx));
      }
      return *array_from_values(static_cast<std::uint32_t>(rows.size()),
                                static_cast<std::uint32_t>(cols), std::move(values));
    }
    case ExprKind::Call:
      return eval_call(std::get<Expr::Call>(expr.node), ctx);
    case ExprKind::Missing:
      return Value();
    case ExprKind::Unary: {
      const Expr::Unary& unary = std::get<Expr::Unary>(expr.node);
      switch (unary.op) {
        case UnaryOp::ImplicitIntersection:
          return eval_scalar(*unary.operand, ctx);
        case UnaryOp::Spill:
          return eval_spill(*unary.operand, ctx);
        default:
          return apply_unary(static_cast<std::uint8_t>(unary.op), eval_scalar(*unary.operand, ctx));
      }
    }
    case ExprKind::Binary: {
      const Expr::Binary& binary = std::get<Expr::Binary>(expr.node);
      switch (binary.op) {
        case BinaryOp::Range: {
          EvalResult left = eval_reference_operand(*binary.left, ctx);
          return range_between(left, eval_reference_operand(*binary.right, ctx));
        }
        case BinaryOp::Intersect: {
          EvalResult left = eval_reference_operand(*binary.left, ctx);
          return intersect_results(left, eval_reference_operand(*binary.right, ctx));
        }
        case BinaryOp::Union:
          // Unions have meaning as aggregate arguments, where they are spread beforehand; anywhere
          // else they give #VALUE!.
          return ErrorKind::Value;
        default: {
          Value left = eval_scalar(*binary.left, ctx);
          Value right = eval_scalar(*binary.right, ctx);
          return apply_binary(static_cast<std::uint8_t>(binary.op), left, right);
        }
      }
    }
  }
  return ErrorKind::Value;
}

// Evaluates a node so that arrays stay arrays. Calls of lifting functions and the value operators
// work element by element; the rest goes to eval_operand. The depth guards are taken after that
// choice because eval_operand takes its own, and a guard ahead of it would count such nodes twice.
EvalResult eval_expr(const Expr& expr, const EvalContext& ctx) {
  switch (expr.kind()) {
    case ExprKind::Call: {
      const Expr::Call& call = std::get<Expr::Call>(expr.node);
      const FormulaFunction* function = registry_get(*ctx.registry, call.name);
      if (!function || function->lifting.kind == ArrayLifting::Kind::None) {
        return eval_operand(expr, ctx);
      }
      DepthGuard depth;
      if (!depth.ok()) return ErrorKind::Num;
      return eval_lifted_call(call, *function, ctx);
    }
    case ExprKind::Unary: {
      const Expr::Unary& unary = std::get<Expr::Unary>(expr.node);
      if (unary.op != UnaryOp::Neg && unary.op != UnaryOp::Plus && unary.op != UnaryOp::Percent) {
        return eval_operand(expr, ctx);
      }
      DepthGuard depth;
      if (!depth.ok()) return ErrorKind::Num;
      Value operand = operand_value(*unary.operand, ctx);
      auto op = static_cast<std::uint8_t>(unary.op);
      if (!operand.is_array()) return apply_unary(op, operand);
      // The operand is a local copy, so its elements are replaced in place and the shape is kept.
      Array& array = operand.array();
      for (Value& element : array.data)
        element = top_left_value(apply_unary(op, element));
      return operand;
    }
    case ExprKind::Binary: {
      const Expr::Binary& binary = std::get<Expr::Binary>(expr.node);
      // Needs BinaryOp to declare the reference operators after Ge; they act on areas and must not
      // have their operands read into arrays.
      if (binary.op > BinaryOp::Ge) return eval_operand(expr, ctx);
      DepthGuard depth;
      if (!depth.ok()) return ErrorKind::Num;
      Value left = operand_value(*binary.left, ctx);
      Value right = operand_value(*binary.right, ctx);
      auto op = static_cast<std::uint8_t>(binary.op);
      if (!left.is_array() && !right.is_array()) return apply_binary(op, left, right);
      auto dims = [](const Value& v) -> std::pair<std::uint64_t, std::uint64_t> {
        if (v.is_array()) return {v.array().rows, v.array().cols};
        return {1, 1};
      };
      auto [lr, lc] = dims(left);
      auto [rr, rc] = dims(right);
      // The result covers the larger side in each direction. {1;2;3}+{10;20} has 3 rows and gives
      // 11, 22 and #N/A, while {1;2;3}+{10,20} is 3 x 2 because both sides are repeated.
      std::uint64_t rows = std::max(lr, rr), cols = std::max(lc, rc);
      if (rows * cols > kMaxArrayElements) return ErrorKind::Num;
      // Returns a pointer into an operand to avoid copying its elements; left and right live until
      // the loops end. nullptr marks a position the side does not reach, and the loop puts #N/A in
      // its place.
      auto element = [](const Value& side, std::uint64_t sr, std::uint64_t sc, std::uint64_t i,
                        std::uint64_t j) -> const Value* {
        std::uint64_t r = sr == 1 ? 0 : i, c = sc == 1 ? 0 : j;
        if (r >= sr || c >= sc) return nullptr;
        if (!side.is_array()) return &side;
        std::uint64_t index = r * side.array().cols + c;
        return index < side.array().data.size() ? &side.array().data[index] : nullptr;
      };
      static const Value kNotAvailable(ErrorKind::NA);
      std::vector<Value> values;
      values.reserve(rows * cols);
      for (std::uint64_t i = 0; i < rows; ++i) {
        for (std::uint64_t j = 0; j < cols; ++j) {
          const Value* a = element(left, lr, lc, i, j);
          const Value* b = element(right, rr, rc, i, j);
          values.push_back(apply_binary(op, a ? *a : kNotAvailable, b ? *b : kNotAvailable));
        }
      }
      return *array_from_values(static_cast<std::uint32_t>(rows), static_cast<std::uint32_t>(cols),
                                std::move(values));
    }
    default:
      return eval_operand(expr, ctx);
  }
}

namespace {

// The formula as eval_expr takes it, a call of a function that does not lift its arguments
// being handed the place for its spill's elements.
EvalResult eval_cell_root(const Expr& expr, const EvalContext& ctx,
                          std::vector<StoredValue>* spill_values) {
  const auto* call = spill_values ? std::get_if<Expr::Call>(&expr.node) : nullptr;
  if (!call) return eval_expr(expr, ctx);
  const FormulaFunction* function = registry_get(*ctx.registry, call->name);
  // Lifting functions need eval_expr to go over their elements, so the spill storage is not passed
  // to them.
  if (!function || function->lifting.kind != ArrayLifting::Kind::None) return eval_expr(expr, ctx);
  // The direct call skips eval_operand and its guard, so the level is counted here.
  DepthGuard depth;
  if (!depth.ok()) return ErrorKind::Num;
  return eval_call(*call, ctx, spill_values);
}

}  // namespace

// Shapes a formula's result for its cell. References are read into values, a blank becomes 0, an
// array without rows or columns gives #CALC!, and an array of one element becomes that element so
// the cell does not count as a spill.
Value evaluate_cell_formula(const Expr& expr, const EvalContext& ctx,
                            std::vector<StoredValue>* spill_values) {
  Value value = as_value(eval_cell_root(expr, ctx, spill_values), ctx);
  if (value.is_empty()) return Value(0.0);
  if (!value.is_array()) return value;
  Array& array = value.array();
  if (array.rows == 0 || array.cols == 0) return Value(ErrorKind::Calc);
  for (Value& element : array.data) {
    // Unwrapping comes before the blank test, since the first element of a nested array may itself
    // be blank and must become 0 too.
    if (element.is_array()) element = top_left_value(std::move(element));
    if (element.is_empty()) element = Value(0.0);
  }
  if (array.data.size() == 1) return std::move(array.data[0]);
  return value;
}

namespace {

// True when no reference in the formula has a relative part, including a formula without
// references. A column reference such as $A:$C needs both ends absolute, and an area needs all
// four parts.
bool all_absolute(const Expr& expr) {
  for (const RangeRef* ref : formula_references(expr)) {
    bool absolute = std::visit(
        [](const auto& range) {
          using T = std::decay_t<decltype(range)>;
          if constexpr (std::is_same_v<T, CellAddress>) {
            return range.row_absolute && range.col_absolute;
          } else if constexpr (std::is_same_v<T, Area>) {
            return range.start.row_absolute && range.start.col_absolute && range.end.row_absolute &&
                   range.end.col_absolute;
          } else {
            return range.first_absolute && range.last_absolute;
          }
        },
        ref->range);
    if (!absolute) return false;
  }
  return true;
}

}  // namespace

// Moves the relative references of a name's definition, which are written as seen from A1, to the
// given cell. A definition of A1 used from row 2, column 1 refers to B3, while $A$1 stays put. At
// row 0, column 0 the shift is nothing, so the rewrite is skipped there as it is for absolute
// formulas.
Expr relocate_name_formula(const Expr& formula, std::uint32_t row, std::uint32_t col) {
  if ((row == 0 && col == 0) || all_absolute(formula)) return formula;
  return rewrite_references(formula, range_rule_adapter(wrapping_offset_rule(row, col)));
}

}  // namespace norva::formula
