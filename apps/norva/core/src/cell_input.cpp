/*
 * Turns the text typed into a cell into the input to store, plus a number format when the cell
 * should take one on. prepare_cell_input picks its path from the first character and the cell's
 * current format. For a formula it parses the text, gathers references with collect_simple_refs
 * and asks format_of_first_formatted for a format to inherit. The workbook is only read; the
 * caller gets a PreparedInput to act on.
 */
#include "norva/core/cell_input.hpp"

#include "norva/engine_formula/entry.hpp"
#include "norva/engine_formula/parser.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::core {

namespace {

std::optional<std::string> format_of_first_formatted(
    const model::Workbook& workbook, const formula::CellRef& cell,
    const std::vector<const formula::RangeRef*>& refs) {
  // Reading order decides: for =A1+B1 with A1 in General and B1 in 0.00, the result is 0.00.
  for (const formula::RangeRef* ref : refs) {
    formula::SheetId sheet = cell.sheet;
    if (ref->sheet) {
      std::optional<formula::SheetId> named = workbook.find_sheet(*ref->sheet);
      if (!named) continue;
      sheet = *named;
    }
    // std::get throws on anything but a single cell, so refs must come from a collect_simple_refs
    // call that returned true.
    const auto& at = std::get<formula::CellAddress>(ref->range);
    const model::CellStyle& style = workbook.cell_style_ref({sheet, at.row, at.col});
    if (!is_general_format(style.number_format)) return style.number_format;
  }
  return std::nullopt;
}

}  // namespace

bool is_general_format(const std::optional<std::string>& code) {
  return !code || platform::eq_ignore_case(*code, "General");
}

// Accepts only arithmetic over numbers and single cells. On false, refs may be partly filled and
// must not be used.
bool collect_simple_refs(const formula::Expr& expr, std::vector<const formula::RangeRef*>& refs) {
  // An explicit stack, right operands pushed first, keeps reading order without recursion.
  std::vector<const formula::Expr*> pending{&expr};
  while (!pending.empty()) {
    const formula::Expr* node = pending.back();
    pending.pop_back();
    if (const auto* ref = std::get_if<formula::RangeRef>(&node->node)) {
      if (!std::holds_alternative<formula::CellAddress>(ref->range) || ref->last_sheet) {
        return false;
      }
      refs.push_back(ref);
    } else if (const auto* unary = std::get_if<formula::Expr::Unary>(&node->node)) {
      if (unary->op != formula::UnaryOp::Neg && unary->op != formula::UnaryOp::Plus) return false;
      pending.push_back(unary->operand.get());
    } else if (const auto* binary = std::get_if<formula::Expr::Binary>(&node->node)) {
      switch (binary->op) {
        case formula::BinaryOp::Add:
        case formula::BinaryOp::Sub:
        case formula::BinaryOp::Mul:
        case formula::BinaryOp::Div:
        case formula::BinaryOp::Pow:
          pending.push_back(binary->right.get());
          pending.push_back(binary->left.get());
          break;
        default:
          return false;
      }
    } else if (!std::holds_alternative<formula::Expr::Number>(node->node)) {
      return false;
    }
  }
  return true;
}

PreparedInput prepare_cell_input(const model::Workbook& workbook, const formula::CellRef& cell,
                                 std::string_view typed) {
  PreparedInput prepared{std::string(typed), std::nullopt};
  if (typed.empty() || typed.front() == '\'') return prepared;
  const std::optional<std::string>& code = workbook.cell_style_ref(cell).number_format;
  if (typed.front() == '=') {
    if (!is_general_format(code)) return prepared;
    auto tree = formula::parse_formula(typed.substr(1));
    // The pointers put in refs lead into tree, so they are good only while it lives.
    std::vector<const formula::RangeRef*> refs;
    if (tree && collect_simple_refs(*tree, refs)) {
      prepared.number_format = format_of_first_formatted(workbook, cell, refs);
    }
    return prepared;
  }
  if (code == "@") {
    auto content = formula::parse_cell_content(typed);
    const bool text = content && content->as_literal() && content->as_literal()->value.is_text();
    // Input that would not be read as text, or does not parse, gets a leading apostrophe: 12
    // becomes '12.
    if (!text) prepared.input = "'" + prepared.input;
    return prepared;
  }
  if (is_general_format(code)) {
    if (auto parsed = formula::parse_typed_input(typed); parsed && parsed->format) {
      prepared.number_format = std::string(*parsed->format);
    }
  }
  return prepared;
}

}  // namespace norva::core
