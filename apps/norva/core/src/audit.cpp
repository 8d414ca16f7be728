/*
 * Splits a formula into sub-expressions and replays them innermost first, recording for each step
 * the formula text so far, the span about to be evaluated and its value. collect_evaluation_steps
 * lists the steps with a path of child indexes; evaluate_formula_tree follows each path into a
 * working copy, evaluates the step, then puts the result there as a literal, so later steps show
 * earlier results. The list must stay children before parents, because a path works only while the
 * nodes above its target are still unreplaced. The workbook is only read.
 */
#include "norva/core/audit.hpp"

#include <algorithm>

#include "norva/core/error_checks.hpp"
#include "norva/engine_formula/eval.hpp"
#include "norva/model_sheet/display.hpp"

namespace norva::core {

namespace {

using formula::CellView;
using formula::Expr;
using formula::ExprKind;

// Where a node stands, which decides whether it is a step of its own.
enum class Place : std::uint8_t {
  root,
  call_arg,
  reference_operand,
  operand,
  reference_unary,
  unary_operand
};

bool is_reference_like(ExprKind kind) {
  return kind == ExprKind::Reference || kind == ExprKind::Name ||
         kind == ExprKind::QualifiedName || kind == ExprKind::StructuredRef;
}

bool is_literal(ExprKind kind) {
  return kind == ExprKind::Number || kind == ExprKind::Text || kind == ExprKind::Bool ||
         kind == ExprKind::Error || kind == ExprKind::Array || kind == ExprKind::Missing;
}

// Walks the tree in post-order and appends a step for each node that is worth showing. For
// =A1+B1*2 the steps are A1 (path {0}), B1 ({1,0}), B1*2 ({1}) and the whole formula ({}); the 2
// is a literal and gives none. `path` is shared by the recursion, so each push must be matched by
// a pop before returning.
void collect_steps(const Expr& expr, Place place, std::vector<std::size_t>& path,
                   std::vector<EvaluationPart>& steps) {
  if (const auto* binary = std::get_if<Expr::Binary>(&expr.node)) {
    // Operators from Range upwards in the enum work on references, so their operands are not
    // steps; this relies on the enum's order.
    const Place child =
        binary->op >= formula::BinaryOp::Range ? Place::reference_operand : Place::operand;
    path.push_back(0);
    collect_steps(*binary->left, child, path, steps);
    path.back() = 1;
    collect_steps(*binary->right, child, path, steps);
    path.pop_back();
  } else if (const auto* unary = std::get_if<Expr::Unary>(&expr.node)) {
    const bool reference_op = unary->op == formula::UnaryOp::ImplicitIntersection ||
                              unary->op == formula::UnaryOp::Spill;
    path.push_back(0);
    collect_steps(*unary->operand, reference_op ? Place::reference_unary : Place::unary_operand, path,
                  steps);
    path.pop_back();
  } else if (const auto* call = std::get_if<Expr::Call>(&expr.node)) {
    // The arguments of LET and LAMBDA are not entered, since names bound there have no value
    // outside the call. The call itself still becomes a step.
    if (call->name != "LET" && call->name != "LAMBDA") {
      for (std::size_t arg = 0; arg < call->args.size(); ++arg) {
        path.push_back(arg);
        collect_steps(call->args[arg], Place::call_arg, path, steps);
        path.pop_back();
      }
    }
  }
  const ExprKind kind = expr.kind();
  if (is_literal(kind)) return;
  // A reference passed to a function or a reference operator stays a reference: SUM(A1:A3) is one
  // step, not two. As an operand of ordinary arithmetic, under an ordinary unary operator or as
  // the root, it is a step that shows its value.
  if (is_reference_like(kind) && (place == Place::call_arg || place == Place::reference_operand ||
                                  place == Place::reference_unary))
    return;
  if (const auto* binary = std::get_if<Expr::Binary>(&expr.node);
      binary != nullptr && binary->op == formula::BinaryOp::Range &&
      (place == Place::call_arg || place == Place::reference_operand || place == Place::operand))
    return;
  steps.push_back({path, expr});
}

// Follows a path made by collect_steps from `root` and returns a pointer into that tree, or null
// when the path no longer fits. The index is ignored under a unary node, and in a binary node
// anything but 0 means the right side.
Expr* node_at(Expr& root, std::span<const std::size_t> path) {
  Expr* node = &root;
  for (const std::size_t index : path) {
    if (auto* binary = std::get_if<Expr::Binary>(&node->node)) {
      node = index == 0 ? binary->left.get() : binary->right.get();
    } else if (auto* unary = std::get_if<Expr::Unary>(&node->node)) {
      node = unary->operand.get();
    } else if (auto* call = std::get_if<Expr::Call>(&node->node); call && index < call->args.size()) {
      node = &call->args[index];
    } else {
      return nullptr;
    }
  }
  return node;
}

// Turns a computed value into a node that can stand in its place in the formula. Empty becomes 0,
// and so do empty or nested-array elements inside an array.
Expr literal_of(const formula::Value& value) {
  switch (value.kind()) {
    case formula::ValueKind::Number:
      return Expr::number(value.number());
    case formula::ValueKind::Text:
      return Expr::text(value.as_text());
    case formula::ValueKind::Bool:
      return Expr::boolean(value.as_bool());
    case formula::ValueKind::Error:
      return Expr::error(value.error());
    case formula::ValueKind::Array: {
      const formula::Array& array = value.array();
      std::vector<std::vector<Expr>> rows(array.rows);
      for (std::uint32_t r = 0; r < array.rows; ++r) {
        for (std::uint32_t c = 0; c < array.cols; ++c) {
          const std::size_t at = std::size_t{r} * array.cols + c;
          // Elements are stored row by row; an index beyond the stored data counts as empty and so
          // ends up as 0.
          const formula::Value element = at < array.data.size() ? array.data[at] : formula::Value();
          rows[r].push_back(element.is_empty() || element.is_array() ? Expr::number(0)
                                                                     : literal_of(element));
        }
      }
      return Expr::array(std::move(rows));
    }
    case formula::ValueKind::Empty:
      break;
  }
  return Expr::number(0);
}

// UTF-16 code units of a UTF-8 text: a 4-byte sequence counts 2, continuation bytes 0.
std::uint32_t utf16_units(std::string_view text) {
  std::uint32_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80) continue;
    units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

}  // namespace

std::vector<EvaluationPart> collect_evaluation_steps(const Expr& expr) {
  std::vector<EvaluationPart> steps;
  std::vector<std::size_t> path;
  collect_steps(expr, Place::root, path, steps);
  return steps;
}

// Writes a value the way it would be typed in a formula: text is quoted with inner quotes doubled,
// so a"b gives "a""b", and an array separates columns with commas and rows with semicolons, as in
// {1,2;3,4}. Array elements go through the same method, so an empty one prints as 0.
std::string evaluation_value_text(const formula::Value& value) {
  switch (value.kind()) {
    case formula::ValueKind::Empty:
      return "0";
    case formula::ValueKind::Text: {
      std::string out = "\"";
      for (const char c : value.as_text()) {
        if (c == '"') out += '"';
        out += c;
      }
      return out + "\"";
    }
    case formula::ValueKind::Array: {
      const formula::Array& array = value.array();
      std::string out = "{";
      for (std::uint32_t r = 0; r < array.rows; ++r) {
        if (r > 0) out += ';';
        for (std::uint32_t c = 0; c < array.cols; ++c) {
          if (c > 0) out += ',';
          const std::size_t at = std::size_t{r} * array.cols + c;
          out += evaluation_value_text(at < array.data.size() ? array.data[at] : formula::Value());
        }
      }
      return out + "}";
    }
    default:
      return model::format_cell_value_text(value, std::nullopt);
  }
}

// Fails when the sheet does not exist. A cell without a formula gives just its result text, with
// no formula and no steps.
CoreResult<Evaluation> evaluate_formula_tree(const model::Workbook& workbook, SheetId sheet,
                                             std::uint32_t row, std::uint32_t col) {
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  const CellRef cell{sheet, row, col};
  const CellView view = workbook.engine.cell_entry(cell);
  Evaluation evaluation;
  // The final result is the value the workbook holds for the cell, not one worked out from the
  // steps.
  evaluation.result = evaluation_value_text(workbook.cell_value_at(cell));
  if (view.kind != CellView::Kind::Formula || view.expr == nullptr) return evaluation;
  const formula::EvalContext context = workbook.engine.context_for(cell);
  Expr working = *view.expr;
  // Steps come from the untouched expression, so step.expr still holds its references when
  // evaluated, while `working` collects the literals.
  for (const EvaluationPart& step : collect_evaluation_steps(*view.expr)) {
    Expr* node = node_at(working, step.path);
    if (node == nullptr) continue;
    EvaluationStep out;
    out.text = "=" + formula::formula_to_text(working);
    // Swapping the node for a two-character marker and printing again shows where it sits in the
    // text. For A1 in =A1+2 the marker is found at 1 and the rest is 3 characters long, so the
    // node is 5 - 3 = 2 long and the span is 1 to 3.
    Expr kept = std::exchange(*node, Expr::name("\x01\x02"));
    const std::string marked = "=" + formula::formula_to_text(working);
    *node = std::move(kept);
    const std::size_t at = marked.find("\x01\x02");
    // The size test keeps the unsigned subtraction below from wrapping. A step skipped here is not
    // listed, and its node stays in the working copy unreplaced.
    if (at == std::string::npos || marked.size() - 2 > out.text.size()) continue;
    const std::size_t length = out.text.size() - (marked.size() - 2);
    // Offsets into the text are bytes, but the span is reported in UTF-16 units, with `end`
    // exclusive.
    out.start = utf16_units(std::string_view(out.text).substr(0, at));
    out.end = out.start + utf16_units(std::string_view(out.text).substr(at, length));

    const formula::EvalResult result = formula::eval_expr(step.expr, context);
    formula::Value value;
    if (result.is_reference()) {
      const formula::SheetRect& area = result.area();
      value = area.r0 == area.r1 && area.c0 == area.c1
                  ? workbook.cell_value_at({area.sheet, area.r0, area.c0})
                  : formula::range_to_array(result, workbook.engine);
    } else {
      value = result.value();
    }
    if (value.is_array() && value.array().rows == 1 && value.array().cols == 1 &&
        !value.array().data.empty()) {
      // The element lives inside the value about to be overwritten, so it is taken into a local
      // first.
      formula::Value only = value.array().data.front();
      value = std::move(only);
    }
    out.value = evaluation_value_text(value);
    // Stepping in is offered just for a step that is itself a single-cell reference to a cell
    // holding a formula.
    if (const auto* ref = std::get_if<formula::RangeRef>(&step.expr.node)) {
      const auto* address = std::get_if<formula::CellAddress>(&ref->range);
      const auto target = reference_sheet(workbook, *ref, sheet);
      if (address != nullptr && target &&
          workbook.engine.cell_entry({*target, address->row, address->col}).kind ==
              CellView::Kind::Formula) {
        out.step_in = SheetRect{*target, address->row, address->col, address->row, address->col};
      }
    }
    *node = literal_of(value);
    evaluation.steps.push_back(std::move(out));
  }
  evaluation.formula = "=" + formula::formula_to_text(*view.expr);
  return evaluation;
}

}  // namespace norva::core
