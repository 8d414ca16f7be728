#include "norva/core/audit.hpp"

#include <algorithm>
#include <unordered_map>

#include "norva/engine_formula/column_walk.hpp"
#include "norva/engine_formula/eval.hpp"
#include "norva/engine_formula/r1c1.hpp"
#include "norva/model_sheet/display.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::core {

namespace {

using formula::CellView;
using formula::Expr;
using formula::ExprKind;

// The sheet a reference names, seen from a formula on `own`; none for another sheet that is not
// live or a span of sheets.
std::optional<SheetId> reference_sheet(const model::Workbook& workbook, const formula::RangeRef& ref,
                                       SheetId own) {
  if (ref.last_sheet) return std::nullopt;
  if (!ref.sheet) return own;
  return workbook.find_sheet(*ref.sheet);
}

bool has_rule(std::span<const ErrorRule> rules, ErrorRule rule) {
  return std::ranges::find(rules, rule) != rules.end();
}

}  // namespace

CoreResult<std::vector<ErrorCheckIssue>> error_checks(const model::Workbook& workbook,
                                                      SheetId sheet,
                                                      std::span<const ErrorRule> rules) {
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  const bool error_value = has_rule(rules, ErrorRule::errorValue);
  const bool inconsistent = has_rule(rules, ErrorRule::inconsistentFormula);
  const bool number_as_text = has_rule(rules, ErrorRule::numberAsText);
  const bool empty_refs = has_rule(rules, ErrorRule::emptyCellRefs);
  const bool unlocked = has_rule(rules, ErrorRule::unlockedFormula);
  // Each formula's R1C1 text, printed once however many neighbours ask for it.
  std::unordered_map<std::uint64_t, std::optional<std::string>> r1c1;
  auto r1c1_at = [&](std::uint32_t row, std::uint32_t col) -> const std::optional<std::string>& {
    const std::uint64_t key = (std::uint64_t{row} << 32) | col;
    auto [at, fresh] = r1c1.try_emplace(key);
    if (fresh) {
      const CellView view = workbook.engine.cell_entry({sheet, row, col});
      if (view.kind == CellView::Kind::Formula && view.expr != nullptr)
        at->second = formula::formula_to_r1c1_text(*view.expr, row, col);
    }
    return at->second;
  };
  auto inconsistent_pair = [&](std::uint32_t row, std::uint32_t col, std::int64_t dr,
                               std::int64_t dc) -> std::optional<std::string> {
    const std::int64_t r0 = row - dr, c0 = col - dc, r1 = row + dr, c1 = col + dc;
    if (r0 < 0 || c0 < 0 || r1 > model::kLastRow || c1 > model::kLastCol) return std::nullopt;
    const auto& before = r1c1_at(static_cast<std::uint32_t>(r0), static_cast<std::uint32_t>(c0));
    const auto& after = r1c1_at(static_cast<std::uint32_t>(r1), static_cast<std::uint32_t>(c1));
    if (!before || !after || *before != *after || *before == *r1c1_at(row, col))
      return std::nullopt;
    return *before;
  };

  // One walk of the column blocks judges the literals where they are kept and picks out the
  // formulas, the only cells the other rules look at more closely; a big sheet of plain values
  // costs the walk, with no copy or look-up per cell.
  std::vector<ErrorCheckIssue> issues;
  std::vector<CellRef> formulas;
  const auto judge = [&](std::uint32_t row, std::uint32_t col, bool is_formula,
                         const formula::ColumnCell& cell) {
    if (is_formula) {
      formulas.push_back({sheet, row, col});
      return;
    }
    if (!number_as_text || cell.kind != formula::ValueKind::Text) return;
    const std::string_view trimmed = platform::trim_white_space(cell.text);
    if (!trimmed.empty() && formula::text_to_number(trimmed))
      issues.push_back({row, col, ErrorRule::numberAsText, std::nullopt});
  };
  workbook.engine.visit_stored_cells(sheet, judge);
  for (const CellRef& cell : formulas) {
    const CellView view = workbook.engine.cell_entry(cell);
    if (view.kind != CellView::Kind::Formula || view.expr == nullptr) continue;
    if (error_value && workbook.cell_value_at(cell).is_error()) {
      issues.push_back({cell.row, cell.col, ErrorRule::errorValue, std::nullopt});
      continue;
    }
    if (inconsistent) {
      std::optional<std::string> pattern = inconsistent_pair(cell.row, cell.col, 1, 0);
      if (!pattern) pattern = inconsistent_pair(cell.row, cell.col, 0, 1);
      if (pattern) {
        ErrorCheckIssue issue{cell.row, cell.col, ErrorRule::inconsistentFormula, std::nullopt};
        if (auto tree = formula::r1c1_to_expr(*pattern, cell.row, cell.col))
          issue.suggestion = "=" + formula::formula_to_text(*tree);
        issues.push_back(std::move(issue));
        continue;
      }
    }
    if (unlocked && workbook.cell_style_ref(cell).protection.locked == false) {
      issues.push_back({cell.row, cell.col, ErrorRule::unlockedFormula, std::nullopt});
      continue;
    }
    if (empty_refs) {
      for (const formula::RangeRef* ref : formula::formula_references(*view.expr)) {
        const auto* address = std::get_if<formula::CellAddress>(&ref->range);
        if (address == nullptr) continue;
        const auto target = reference_sheet(workbook, *ref, sheet);
        if (!target) continue;
        if (workbook.engine.cell_entry({*target, address->row, address->col}).kind ==
            CellView::Kind::Empty) {
          issues.push_back({cell.row, cell.col, ErrorRule::emptyCellRefs, std::nullopt});
          break;
        }
      }
    }
  }
  // A cell gives one issue at most: in row order, then column order, as the dialog steps.
  std::ranges::sort(issues, [](const ErrorCheckIssue& a, const ErrorCheckIssue& b) {
    return std::pair{a.row, a.col} < std::pair{b.row, b.col};
  });
  return issues;
}

namespace {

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

void collect_steps(const Expr& expr, Place place, std::vector<std::size_t>& path,
                   std::vector<EvaluationPart>& steps) {
  if (const auto* binary = std::get_if<Expr::Binary>(&expr.node)) {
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
  if (is_reference_like(kind) && (place == Place::call_arg || place == Place::reference_operand ||
                                  place == Place::reference_unary))
    return;
  if (const auto* binary = std::get_if<Expr::Binary>(&expr.node);
      binary != nullptr && binary->op == formula::BinaryOp::Range &&
      (place == Place::call_arg || place == Place::reference_operand || place == Place::operand))
    return;
  steps.push_back({path, expr});
}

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

CoreResult<Evaluation> evaluate_formula_tree(const model::Workbook& workbook, SheetId sheet,
                                             std::uint32_t row, std::uint32_t col) {
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  const CellRef cell{sheet, row, col};
  const CellView view = workbook.engine.cell_entry(cell);
  Evaluation evaluation;
  evaluation.result = evaluation_value_text(workbook.cell_value_at(cell));
  if (view.kind != CellView::Kind::Formula || view.expr == nullptr) return evaluation;
  const formula::EvalContext context = workbook.engine.context_for(cell);
  Expr working = *view.expr;
  for (const EvaluationPart& step : collect_evaluation_steps(*view.expr)) {
    Expr* node = node_at(working, step.path);
    if (node == nullptr) continue;
    EvaluationStep out;
    out.text = "=" + formula::formula_to_text(working);
    Expr kept = std::exchange(*node, Expr::name("\x01\x02"));
    const std::string marked = "=" + formula::formula_to_text(working);
    *node = std::move(kept);
    const std::size_t at = marked.find("\x01\x02");
    if (at == std::string::npos || marked.size() - 2 > out.text.size()) continue;
    const std::size_t length = out.text.size() - (marked.size() - 2);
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
      formula::Value only = value.array().data.front();
      value = std::move(only);
    }
    out.value = evaluation_value_text(value);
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
