#include "norva/xlsx/formulas.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "norva/engine_formula/engine.hpp"
#include "norva/engine_formula/functions/registry.hpp"
#include "norva/engine_formula/structured.hpp"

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

bool structured_ref_is_single(const StructuredRef& ref) {
  if (!ref.first_column || ref.last_column) return false;
  if (std::ranges::find(ref.items, TableItem::ThisRow) != ref.items.end()) return true;
  return ref.items.size() == 1 &&
         (ref.items.front() == TableItem::Headers || ref.items.front() == TableItem::Totals);
}

}  // namespace

Expr rewrite_structured_references(const Expr& expr, const StructuredRefRule& rule) {
  return formula::map_expr(expr, [&](const Expr& node) -> std::optional<Expr> {
    if (const auto* ref = std::get_if<formula::Box<StructuredRef>>(&node.node)) return rule(**ref);
    return std::nullopt;
  });
}

bool contains_structured_reference(const Expr& expr) {
  return std::visit(
      [](const auto& node) -> bool {
        using T = std::decay_t<decltype(node)>;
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

Expr qualify_table_refs(const Expr& expr, std::string_view table) {
  return rewrite_structured_references(expr, [&](const StructuredRef& ref) {
    StructuredRef out = ref;
    if (!out.table) out.table = std::string(table);
    return Expr::structured(std::move(out));
  });
}

Expr unqualify_table_refs(const Expr& expr, std::string_view table) {
  return rewrite_structured_references(expr, [&](const StructuredRef& ref) {
    StructuredRef out = ref;
    if (out.table && formula::text_eq_ignore_case(*out.table, table)) out.table.reset();
    return Expr::structured(std::move(out));
  });
}

Expr rewrite_dynamic_array_calls(const Expr& expr) {
  return formula::map_expr(expr, [](const Expr& node) -> std::optional<Expr> {
    const auto* call = std::get_if<Expr::Call>(&node.node);
    if (!call || call->args.size() != 1) return std::nullopt;
    if (call->name == "SINGLE")
      return Expr::unary(UnaryOp::ImplicitIntersection, rewrite_dynamic_array_calls(call->args[0]));
    if (call->name == "ANCHORARRAY")
      return Expr::unary(UnaryOp::Spill, rewrite_dynamic_array_calls(call->args[0]));
    return std::nullopt;
  });
}

namespace {

// The rewritten tree, or none when nothing changes, so that formulas needing no operator cost
// no copy.
std::optional<Expr> intersected(const Expr& expr) {
  return std::visit(
      [&](const auto& node) -> std::optional<Expr> {
        using T = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<T, formula::RangeRef>) {
          if (std::holds_alternative<formula::CellAddress>(node.range)) return std::nullopt;
          if (const auto* area = std::get_if<formula::Area>(&node.range)) {
            const bool one_cell =
                area->start.row == area->end.row && area->start.col == area->end.col;
            if (one_cell) return std::nullopt;
          }
          return intersect(expr);
        } else if constexpr (std::is_same_v<T, formula::Box<StructuredRef>>) {
          if (structured_ref_is_single(*node)) return std::nullopt;
          return intersect(expr);
        } else if constexpr (std::is_same_v<T, Expr::Array>) {
          if (node.rows.empty() || node.rows.size() * node.rows.front().size() <= 1) return std::nullopt;
          return intersect(expr);
        } else if constexpr (std::is_same_v<T, Expr::Call>) {
          if (std::ranges::find(kArrayFunctions, std::string_view(node.name)) != kArrayFunctions.end())
            return intersect(expr);
          const std::optional<formula::ArrayLifting> lifting = formula::lookup_function(node.name);
          if (!lifting) return std::nullopt;
          const bool pass_through = lifting->kind == formula::ArrayLifting::Kind::ConditionFirst;
          std::vector<std::optional<Expr>> changed(node.args.size());
          bool any = false;
          for (std::size_t position = 0; position < node.args.size(); ++position) {
            if (!pass_through && !lifting->lifts(position)) continue;
            changed[position] = intersected(node.args[position]);
            any = any || changed[position].has_value();
          }
          if (!any) return std::nullopt;
          std::vector<Expr> args;
          args.reserve(node.args.size());
          for (std::size_t position = 0; position < node.args.size(); ++position)
            args.push_back(changed[position] ? std::move(*changed[position]) : node.args[position]);
          return Expr::call(node.name, std::move(args));
        } else if constexpr (std::is_same_v<T, Expr::Unary>) {
          if (node.op == UnaryOp::ImplicitIntersection || node.op == UnaryOp::Spill) return std::nullopt;
          std::optional<Expr> operand = intersected(*node.operand);
          if (!operand) return std::nullopt;
          return Expr::unary(node.op, std::move(*operand));
        } else if constexpr (std::is_same_v<T, Expr::Binary>) {
          if (node.op == formula::BinaryOp::Range) return intersect(expr);
          std::optional<Expr> left = intersected(*node.left);
          std::optional<Expr> right = intersected(*node.right);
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
  return intersected(expr);
}

Expr classify_call_array_result(const Expr& expr) {
  std::optional<Expr> rewritten = intersected(expr);
  return rewritten ? std::move(*rewritten) : expr;
}

}  // namespace norva::xlsx
