/*
 * Inspects and rewrites formula trees for exchange with workbook files: table references gain or
 * lose their table name, SINGLE and ANCHORARRAY calls become operators, and "@" is put where a
 * legacy reader would pick one value out of many. The "@" work rests on one recursive function,
 * intersected, which answers none when nothing changes. Its callers differ in whether it also
 * looks inside arguments that take ranges, and in whether they want the tree or a yes or no.
 * Removing "@" runs the same function again to prove that the original tree can be restored.
 */
#include "norva/xlsx/formulas.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "norva/engine_formula/engine.hpp"
#include "norva/engine_formula/functions/registry.hpp"
#include "norva/engine_formula/structured.hpp"
#include "norva/xlsx/formula_file_form.hpp"

namespace norva::xlsx {

using formula::Expr;
using formula::StructuredRef;
using formula::TableItem;
using formula::UnaryOp;

namespace {

// Functions whose result is an array whatever their arguments are.
constexpr std::array<std::string_view, 26> kArrayFunctions = {
    "MAP",      "DROP",     "SCAN",     "SORT",      "TAKE",      "BYCOL",    "BYROW",
    "MMULT",    "MUNIT",    "TOCOL",    "TOROW",     "EXPAND",    "FILTER",   "HSTACK",
    "SORTBY",   "UNIQUE",   "VSTACK",   "MINVERSE",  "SEQUENCE",  "WRAPCOLS", "WRAPROWS",
    "MAKEARRAY", "RANDARRAY", "TRANSPOSE", "CHOOSECOLS", "CHOOSEROWS"};

Expr intersect(const Expr& expr) {
  return Expr::unary(UnaryOp::ImplicitIntersection, expr);
}

// One cell needs one column and one row. A last column means a column span, and a reference
// without items covers the column's data rows, so both fail. ThisRow settles the row wherever it
// stands in the list, while Headers or Totals must be the sole item, as a second item would add
// rows.
bool structured_ref_is_single(const StructuredRef& ref) {
  if (!ref.first_column || ref.last_column) return false;
  if (std::ranges::find(ref.items, TableItem::ThisRow) != ref.items.end()) return true;
  return ref.items.size() == 1 &&
         (ref.items.front() == TableItem::Headers || ref.items.front() == TableItem::Totals);
}

}  // namespace

// The rule is asked for table references alone; the empty answer for other nodes requests no
// replacement.
Expr rewrite_structured_references(const Expr& expr, const StructuredRefRule& rule) {
  return formula::map_expr(expr, [&](const Expr& node) -> std::optional<Expr> {
    if (const auto* ref = std::get_if<formula::Box<StructuredRef>>(&node.node)) return rule(**ref);
    return std::nullopt;
  });
}

// Unlike any_node in formula_file_form.cpp, this walk also enters array constants. It stops at the
// first table reference found.
bool contains_structured_reference(const Expr& expr) {
  return std::visit(
      [](const auto& node) -> bool {
        using T = std::decay_t<decltype(node)>;
        // T is decayed because node is a const reference, a type that none of these comparisons
        // would match.
        if constexpr (std::is_same_v<T, formula::Box<StructuredRef>>) {
          return true;
        } else if constexpr (std::is_same_v<T, Expr::Array>) {
          return std::ranges::any_of(node.rows, [](const std::vector<Expr>& row) {
            return std::ranges::any_of(row, contains_structured_reference);
          });
        } else if constexpr (std::is_same_v<T, Expr::Call>) {
          return std::ranges::any_of(node.args, contains_structured_reference);
        } else if constexpr (std::is_same_v<T, Expr::Unary>) {
          return contains_structured_reference(*node.operand);
        } else if constexpr (std::is_same_v<T, Expr::Binary>) {
          return contains_structured_reference(*node.left) ||
                 contains_structured_reference(*node.right);
        } else {
          return false;
        }
      },
      expr.node);
}

// The table is handed on to file_form_reference as it is; defined names and rule formulas pass
// none.
Expr qualify_table_refs(const Expr& expr, std::optional<std::string_view> table) {
  return rewrite_structured_references(expr, [&](const StructuredRef& ref) {
    return Expr::structured(formula::file_form_reference(ref, table));
  });
}

// Drops the table name where it equals the given table, ignoring case, and keeps it for other
// tables. With table Sales, SALES[Qty] becomes [Qty] while Costs[Qty] stays as it is.
Expr unqualify_table_refs(const Expr& expr, std::string_view table) {
  return rewrite_structured_references(expr, [&](const StructuredRef& ref) {
    StructuredRef out = formula::own_reference(ref);
    if (out.table && formula::text_eq_ignore_case(*out.table, table)) out.table.reset();
    return Expr::structured(std::move(out));
  });
}

Expr rewrite_dynamic_array_calls(const Expr& expr) {
  return formula::map_expr(expr, [](const Expr& node) -> std::optional<Expr> {
    const auto* call = std::get_if<Expr::Call>(&node.node);
    // Both functions are recognised with exactly one argument; with any other number the call
    // stays a call.
    if (!call || call->args.size() != 1) return std::nullopt;
    // The argument gets its own pass before it is wrapped, so nested calls are converted as well:
    // SINGLE(SINGLE(A1:A3)) becomes two "@" operators around A1:A3.
    if (call->name == "SINGLE")
      return Expr::unary(UnaryOp::ImplicitIntersection, rewrite_dynamic_array_calls(call->args[0]));
    if (call->name == "ANCHORARRAY")
      return Expr::unary(UnaryOp::Spill, rewrite_dynamic_array_calls(call->args[0]));
    return std::nullopt;
  });
}

namespace {

// The rows and columns a plain cell or area reference covers.
std::optional<formula::Area> plain_area(const Expr& expr) {
  const auto* ref = std::get_if<formula::RangeRef>(&expr.node);
  // A reference with a last sheet spans several sheets, so rows and columns alone would not
  // describe it.
  if (!ref || ref->last_sheet) return std::nullopt;
  if (const auto* cell = std::get_if<formula::CellAddress>(&ref->range)) return formula::Area{*cell, *cell};
  if (const auto* area = std::get_if<formula::Area>(&ref->range)) return *area;
  return std::nullopt;
}

// Whether an intersection is known to hold at most one cell, whose value a legacy reader takes
// as it is.
bool intersection_is_one_cell(const Expr::Binary& node) {
  const std::optional<formula::Area> left = plain_area(*node.left);
  const std::optional<formula::Area> right = plain_area(*node.right);
  // False here means "not known", and the caller then adds the "@".
  if (!left || !right) return false;
  // std::get cannot throw here, because plain_area gave a result and does so for RangeRef nodes
  // alone.
  const auto& left_sheet = std::get<formula::RangeRef>(node.left->node).sheet;
  const auto& right_sheet = std::get<formula::RangeRef>(node.right->node).sheet;
  // Both sides must name the same sheet, or neither may name one. A qualified and an unqualified
  // reference count as different, since the formula's own sheet is not known here.
  if (left_sheet.has_value() != right_sheet.has_value() ||
      (left_sheet && !formula::text_eq_ignore_case(*left_sheet, *right_sheet)))
    return false;
  // The overlap runs from the larger start to the smaller end in each direction. For A2:C2 and
  // B1:B5 that leaves row 2 and column B, one cell; for A1:C3 and B1:B5 it leaves B1:B3, which is
  // more than one.
  const std::uint32_t first_row = std::max(left->start.row, right->start.row);
  const std::uint32_t last_row = std::min(left->end.row, right->end.row);
  const std::uint32_t first_col = std::max(left->start.col, right->start.col);
  const std::uint32_t last_col = std::min(left->end.col, right->end.col);
  // An empty intersection is the #NULL! error, one value as well.
  if (first_row > last_row || first_col > last_col) return true;
  return first_row == last_row && first_col == last_col;
}

// An argument that a legacy reader hands to a function taking ranges as it is; any other
// expression in that position is still evaluated value by value.
bool passed_as_reference(const Expr& expr) {
  // A call has to be reported as not passed on, so that the walk with `inside` set enters it and
  // reaches its arguments.
  if (std::holds_alternative<Expr::Call>(expr.node)) return false;
  if (const auto* unary = std::get_if<Expr::Unary>(&expr.node))
    return unary->op == UnaryOp::ImplicitIntersection || unary->op == UnaryOp::Spill;
  if (const auto* binary = std::get_if<Expr::Binary>(&expr.node))
    return binary->op == formula::BinaryOp::Range || binary->op == formula::BinaryOp::Intersect ||
           binary->op == formula::BinaryOp::Union;
  // Plain references count as passed on, and so do constants and names, in which intersected would
  // find nothing to do unless they are array constants.
  return true;
}

// The rewritten tree, or none when nothing changes, so that formulas needing no operator cost
// no copy. `inside` also rewrites the operators and calls inside the arguments that take ranges,
// which a legacy reader intersects there too unless the formula is an array formula.
std::optional<Expr> intersected(const Expr& expr, bool inside) {
  return std::visit(
      [&](const auto& node) -> std::optional<Expr> {
        using T = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<T, formula::RangeRef>) {
          if (std::holds_alternative<formula::CellAddress>(node.range)) return std::nullopt;
          if (const auto* area = std::get_if<formula::Area>(&node.range)) {
            const bool one_cell =
                area->start.row == area->end.row && area->start.col == area->end.col;
            // An area such as B2:B2 is one cell written as two corners, so it needs no operator.
            if (one_cell) return std::nullopt;
          }
          return intersect(expr);
        } else if constexpr (std::is_same_v<T, formula::Box<StructuredRef>>) {
          if (structured_ref_is_single(*node)) return std::nullopt;
          return intersect(expr);
        } else if constexpr (std::is_same_v<T, Expr::Array>) {
          // The empty test guards front(). The size is rows times the width of the first row:
          // {1,2;3,4} gives 4 and is wrapped, {7} gives 1 and is left alone.
          if (node.rows.empty() || node.rows.size() * node.rows.front().size() <= 1) return std::nullopt;
          return intersect(expr);
        } else if constexpr (std::is_same_v<T, Expr::Call>) {
          // The whole call is wrapped and its arguments are not visited.
          if (std::ranges::find(kArrayFunctions, std::string_view(node.name)) != kArrayFunctions.end())
            return intersect(expr);
          const std::optional<formula::ArrayLifting> lifting = formula::lookup_function(node.name);
          // Nothing is known about how an unregistered function treats its arguments, so it is
          // left alone unless `inside` asks for its arguments to be searched too.
          if (!lifting && !inside) return std::nullopt;
          // For the ConditionFirst kind every position is walked, whatever lifts() would say of
          // it.
          const bool pass_through =
              lifting && lifting->kind == formula::ArrayLifting::Kind::ConditionFirst;
          std::vector<std::optional<Expr>> changed(node.args.size());
          bool any = false;
          for (std::size_t position = 0; position < node.args.size(); ++position) {
            const bool single = pass_through || (lifting && lifting->lifts(position));
            // A position that takes ranges is skipped in the plain walk. With `inside`, an
            // argument such as A1:A3*2 is still entered, because a product is not passed as a
            // reference, while a bare A1:A3 is skipped.
            if (!single && (!inside || passed_as_reference(node.args[position]))) continue;
            changed[position] = intersected(node.args[position], inside);
            any = any || changed[position].has_value();
          }
          if (!any) return std::nullopt;
          std::vector<Expr> args;
          args.reserve(node.args.size());
          // Arguments without a rewrite are copied from the original, so their number and order
          // stay the same.
          for (std::size_t position = 0; position < node.args.size(); ++position)
            args.push_back(changed[position] ? std::move(*changed[position]) : node.args[position]);
          return Expr::call(node.name, std::move(args));
        } else if constexpr (std::is_same_v<T, Expr::Unary>) {
          // These operators already settle how the operand is read; going on would put a second
          // "@" inside the first.
          if (node.op == UnaryOp::ImplicitIntersection || node.op == UnaryOp::Spill) return std::nullopt;
          std::optional<Expr> operand = intersected(*node.operand, inside);
          if (!operand) return std::nullopt;
          return Expr::unary(node.op, std::move(*operand));
        } else if constexpr (std::is_same_v<T, Expr::Binary>) {
          // The operands of the reference operators are references, never values: a range is
          // intersected as a whole, as is an intersection that may hold more than one cell; a
          // union has no single value, and legacy readers refuse it where one is wanted.
          if (node.op == formula::BinaryOp::Range) return intersect(expr);
          if (node.op == formula::BinaryOp::Intersect)
            return intersection_is_one_cell(node) ? std::nullopt : std::optional<Expr>(intersect(expr));
          if (node.op == formula::BinaryOp::Union) return std::nullopt;
          // Each side is handled on its own: A1:A3+B1 becomes @A1:A3+B1, with the unchanged side
          // copied.
          std::optional<Expr> left = intersected(*node.left, inside);
          std::optional<Expr> right = intersected(*node.right, inside);
          if (!left && !right) return std::nullopt;
          return Expr::binary(node.op, left ? std::move(*left) : *node.left,
                              right ? std::move(*right) : *node.right);
        } else {
          return std::nullopt;
        }
      },
      expr.node);
}

}  // namespace

std::optional<Expr> intersection_rewrite(const Expr& expr) {
  return intersected(expr, false);
}

// Same walk as intersection_rewrite, but the caller gets a full tree in either case, a copy of
// expr when nothing changed.
Expr classify_call_array_result(const Expr& expr) {
  std::optional<Expr> rewritten = intersected(expr, false);
  return rewritten ? std::move(*rewritten) : expr;
}

// Asks whether the wider walk would add any "@"; the tree it builds is thrown away.
bool needs_array_evaluation(const Expr& expr) {
  return intersected(expr, true).has_value();
}

namespace {

// Sets `any` when an "@" is removed and does not clear it, so the caller must start it at false.
Expr stripped_of_intersections(const Expr& expr, bool& any) {
  return formula::map_expr(expr, [&](const Expr& node) -> std::optional<Expr> {
    // Returning the node itself keeps array constants as they are, in line with
    // contains_intersection_or_spill, which does not look into them.
    if (std::holds_alternative<Expr::Array>(node.node)) return node;
    const auto* unary = std::get_if<Expr::Unary>(&node.node);
    if (!unary || unary->op != UnaryOp::ImplicitIntersection) return std::nullopt;
    any = true;
    // The operand is stripped too, so stacked or nested "@" operators all go.
    return stripped_of_intersections(*unary->operand, any);
  });
}

}  // namespace

// Gives the formula without its "@" operators if intersected would put back exactly the same ones.
// @A1:A3+1 becomes A1:A3+1, which the walk turns into @A1:A3+1 again. For @A1+1 the walk adds
// nothing to A1+1, so the result is none and the "@" has to stay.
std::optional<Expr> without_implied_intersections(const Expr& expr) {
  // Most formulas hold no "@": they cost one walk, not a copy.
  if (!contains_intersection_or_spill(expr)) return std::nullopt;
  bool any = false;
  Expr stripped = stripped_of_intersections(expr, any);
  // The first test also lets through formulas that hold a spill operator and no "@", and those
  // have nothing to remove.
  if (!any) return std::nullopt;
  std::optional<Expr> restored = intersected(stripped, false);
  // The comparison covers the whole tree, so a single "@" that does not come back, or an extra
  // one, rejects the entire result; no partly stripped tree is returned.
  if (!restored || !(*restored == expr)) return std::nullopt;
  return stripped;
}

}  // namespace norva::xlsx
