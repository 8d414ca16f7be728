#include "norva/model_sheet/validation.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <tuple>

#include "norva/engine_formula/transform.hpp"
#include "norva/model_sheet/display.hpp"
#include "norva/model_sheet/sortfilter_workbook.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::model {

namespace {

using formula::Value;

bool meets(const CellRect& a, const SheetRect& b) {
  return a.r0 <= b.r1 && b.r0 <= a.r1 && a.c0 <= b.c1 && b.c0 <= a.c1;
}

bool contains(const CellRect& rect, std::uint32_t row, std::uint32_t col) {
  return rect.r0 <= row && row <= rect.r1 && rect.c0 <= col && col <= rect.c1;
}

std::pair<std::uint32_t, std::uint32_t> anchor_of(const DataValidation& rule) {
  std::uint32_t row = kLastRow, col = kLastCol;
  for (const CellRect& range : rule.ranges) {
    row = std::min(row, range.r0);
    col = std::min(col, range.c0);
  }
  return {row, col};
}

// The parts of `range` outside `area`: bands above and below, then the pieces left and right.
void append_outside(std::vector<CellRect>& out, const CellRect& range, const SheetRect& area) {
  if (!meets(range, area)) {
    out.push_back(range);
    return;
  }
  const std::uint32_t top = std::max(range.r0, area.r0), bottom = std::min(range.r1, area.r1);
  if (range.r0 < area.r0) out.push_back({range.r0, range.c0, area.r0 - 1, range.c1});
  if (range.r1 > area.r1) out.push_back({area.r1 + 1, range.c0, range.r1, range.c1});
  if (range.c0 < area.c0) out.push_back({top, range.c0, bottom, area.c0 - 1});
  if (range.c1 > area.c1) out.push_back({top, area.c1 + 1, bottom, range.c1});
}

// Moves the rule's formulas by the given distance; a text that does not parse stays as it is.
void offset_rule_formulas(DataValidation& rule, std::int64_t rows, std::int64_t cols) {
  for (std::string* text : rule_formula_list(rule.kind)) {
    if (auto expr = parse_formula_text(*text)) {
      *text = formula::formula_to_text(formula::offset_formula(*expr, rows, cols));
    }
  }
}

// The rule without the area's cells, its formulas still checking the same cells; none when no
// cell is left.
std::optional<DataValidation> subtract_area(DataValidation rule, const SheetRect& area) {
  if (std::ranges::none_of(rule.ranges, [&](const CellRect& r) { return meets(r, area); })) {
    return rule;
  }
  const auto [old_row, old_col] = anchor_of(rule);
  std::vector<CellRect> ranges;
  for (const CellRect& range : rule.ranges)
    append_outside(ranges, range, area);
  if (ranges.empty()) return std::nullopt;
  rule.ranges = std::move(ranges);
  const auto [new_row, new_col] = anchor_of(rule);
  if (new_row != old_row || new_col != old_col) {
    offset_rule_formulas(rule, std::int64_t{new_row} - old_row, std::int64_t{new_col} - old_col);
  }
  return rule;
}

void subtract_from_all(std::vector<DataValidation>& rules, const DataValidation& newcomer,
                       SheetId sheet) {
  for (const CellRect& range : newcomer.ranges) {
    const SheetRect area{sheet, range.r0, range.c0, range.r1, range.c1};
    std::vector<DataValidation> kept;
    for (DataValidation& rule : rules) {
      if (auto left = subtract_area(std::move(rule), area)) kept.push_back(std::move(*left));
    }
    rules = std::move(kept);
  }
}

// A rule formula as seen from the cell: parsed and moved by the cell's distance from the anchor.
std::optional<formula::Expr> formula_at(const DataValidation& rule, std::string_view text,
                                        const CellRef& cell) {
  auto expr = parse_formula_text(text);
  if (!expr) return std::nullopt;
  const auto [row, col] = anchor_of(rule);
  return formula::offset_formula(*expr, std::int64_t{cell.row} - row, std::int64_t{cell.col} - col);
}

formula::EvalContext context_at(const Workbook& workbook, const formula::WorkbookData& data,
                                const CellRef& cell) {
  formula::EvalContext context = workbook.engine.context_for(cell);
  context.data = &data;
  return context;
}

const Value& first_element(const Value& value) {
  return value.is_array() && !value.array().data.empty() ? value.array().data.front() : value;
}

std::optional<double> number_at(const Workbook& workbook, const formula::WorkbookData& data,
                                const DataValidation& rule, std::string_view text,
                                const CellRef& cell) {
  auto expr = formula_at(rule, text, cell);
  if (!expr) return std::nullopt;
  const Value result = formula::evaluate_cell_formula(*expr, context_at(workbook, data, cell));
  auto number = formula::value_to_number(first_element(result));
  if (!number) return std::nullopt;
  return *number;
}

bool compare(double x, std::optional<double> f1, std::optional<double> f2, CfOperator op) {
  if (!f1) return false;
  return value_satisfies_operator(op, Value(x), Value(*f1),
                                  f2 ? std::optional<Value>(Value(*f2)) : std::nullopt);
}

std::vector<ValidationItem> list_items(const Workbook& workbook, const formula::WorkbookData& data,
                                       const DataValidation& rule, const CellRef& cell) {
  std::vector<ValidationItem> items;
  const auto* list = std::get_if<ListValidation>(&rule.kind);
  if (!list) return items;
  if (const auto* literal = std::get_if<LiteralListSource>(&list->source)) {
    for (const std::string& text : literal->values) {
      auto content = formula::parse_cell_content(text);
      const auto* value = content ? content->as_literal() : nullptr;
      items.push_back({value ? value->value : Value::text(text), std::nullopt});
    }
    return items;
  }
  if (rule.ranges.empty()) return items;
  auto expr = formula_at(rule, std::get<FormulaListSource>(list->source).formula, cell);
  if (!expr) return items;
  const formula::EvalResult result = formula::eval_operand(*expr, context_at(workbook, data, cell));
  if (result.is_reference()) {
    const auto clipped = workbook.clamp_to_used_extent(result.area());
    if (!clipped) return items;
    for (std::uint32_t row = clipped->r0; row <= clipped->r1; ++row) {
      for (std::uint32_t col = clipped->c0; col <= clipped->c1; ++col) {
        const CellRef source{clipped->sheet, row, col};
        Value value = data.value_at(source);
        if (!value.is_empty()) items.push_back({std::move(value), source});
      }
    }
    return items;
  }
  const Value& value = result.value();
  if (value.is_array()) {
    for (const Value& element : value.array().data) {
      if (!element.is_empty()) items.push_back({element, std::nullopt});
    }
  } else if (!value.is_empty()) {
    items.push_back({value, std::nullopt});
  }
  return items;
}

bool accepts(const Workbook& workbook, const formula::WorkbookData& data,
             const DataValidation& rule, const CellRef& cell, const Value& value) {
  if (std::holds_alternative<AnyValidation>(rule.kind)) return true;
  if (std::holds_alternative<ListValidation>(rule.kind)) {
    return std::ranges::any_of(list_items(workbook, data, rule, cell),
                               [&](const ValidationItem& item) {
                                 auto order = formula::compare_values(item.value, value);
                                 return order && *order == 0;
                               });
  }
  if (const auto* custom = std::get_if<CustomValidation>(&rule.kind)) {
    auto expr = formula_at(rule, custom->formula, cell);
    if (!expr) return false;
    return value_is_true(formula::evaluate_cell_formula(*expr, context_at(workbook, data, cell)));
  }
  const auto& comparison = std::get<ComparisonValidation>(rule.kind);
  double x = 0;
  using Type = ComparisonValidation::Type;
  if (comparison.type == Type::TextLength) {
    auto text = formula::value_to_text(value);
    if (!text) return false;
    x = static_cast<double>(platform::scalar_count(*text));
  } else {
    if (!value.is_number()) return false;
    x = value.number();
    if (comparison.type == Type::Whole && x != std::trunc(x)) return false;
  }
  const auto f1 = number_at(workbook, data, rule, comparison.f1, cell);
  const auto f2 =
      comparison.f2 ? number_at(workbook, data, rule, *comparison.f2, cell) : std::nullopt;
  return compare(x, f1, f2, comparison.op);
}

std::optional<std::size_t> governing_rule(const Workbook& workbook, const CellRef& cell) {
  const auto& rules = sheet_validations(workbook, cell.sheet);
  for (std::size_t rule_idx = 0; rule_idx < rules.size(); ++rule_idx) {
    if (std::ranges::any_of(rules[rule_idx].ranges, [&](const CellRect& range) {
          return contains(range, cell.row, cell.col);
        })) {
      return rule_idx;
    }
  }
  return std::nullopt;
}

}  // namespace

const std::vector<DataValidation>& sheet_validations(const Workbook& workbook, SheetId sheet) {
  return workbook.sheet_model(sheet).validations;
}

std::expected<void, ModelError> insert_validation(Workbook& workbook, SheetId sheet,
                                                  DataValidation rule) {
  if (auto checked = check_validation(rule); !checked) return checked;
  auto model = workbook.sheet_model_mut(sheet);
  if (!model) return std::unexpected(model.error());
  subtract_from_all((*model)->validations, rule, sheet);
  (*model)->validations.push_back(std::move(rule));
  return {};
}

std::expected<void, ModelError> set_sheet_validations(Workbook& workbook, SheetId sheet,
                                                      std::vector<DataValidation> rules) {
  std::vector<DataValidation> list;
  for (DataValidation& rule : rules) {
    if (auto checked = check_validation(rule); !checked) return checked;
    subtract_from_all(list, rule, sheet);
    list.push_back(std::move(rule));
  }
  auto model = workbook.sheet_model_mut(sheet);
  if (!model) return std::unexpected(model.error());
  (*model)->validations = std::move(list);
  return {};
}

std::expected<bool, ModelError> remove_validation(Workbook& workbook, const SheetRect& area) {
  auto model = workbook.sheet_model_mut(area.sheet);
  if (!model) return std::unexpected(model.error());
  std::vector<DataValidation>& rules = (*model)->validations;
  std::vector<DataValidation> kept;
  for (const DataValidation& rule : rules) {
    if (auto left = subtract_area(rule, area)) kept.push_back(std::move(*left));
  }
  const bool changed = kept != rules;
  rules = std::move(kept);
  return changed;
}

std::vector<std::pair<std::size_t, DataValidation>> validations_in_rect(const Workbook& workbook,
                                                                        const SheetRect& area) {
  std::vector<std::pair<std::size_t, DataValidation>> found;
  const auto& rules = sheet_validations(workbook, area.sheet);
  for (std::size_t rule_idx = 0; rule_idx < rules.size(); ++rule_idx) {
    if (std::ranges::any_of(rules[rule_idx].ranges,
                            [&](const CellRect& range) { return meets(range, area); })) {
      found.emplace_back(rule_idx, rules[rule_idx]);
    }
  }
  return found;
}

std::vector<ValidationItem> validation_list_items(const Workbook& workbook,
                                                  const DataValidation& rule, const CellRef& cell) {
  return list_items(workbook, workbook.engine, rule, cell);
}

std::optional<std::vector<std::string>> cell_list_values(const Workbook& workbook,
                                                         const CellRef& cell) {
  const auto rule_idx = governing_rule(workbook, cell);
  if (!rule_idx) return std::nullopt;
  const DataValidation& rule = sheet_validations(workbook, cell.sheet)[*rule_idx];
  if (!std::holds_alternative<ListValidation>(rule.kind)) return std::nullopt;
  std::vector<std::string> texts;
  for (const ValidationItem& item : validation_list_items(workbook, rule, cell)) {
    if (item.cell) {
      texts.push_back(
          format_cell_value_text(item.value, workbook.cell_style_ref(*item.cell).number_format));
    } else if (item.value.is_number()) {
      texts.push_back(formula::number_to_text(item.value.number()));
    } else if (item.value.is_error()) {
      texts.emplace_back(formula::error_text(item.value.error()));
    } else {
      texts.push_back(formula::value_to_text(item.value).value_or(""));
    }
  }
  return texts;
}

bool validation_accepts(const Workbook& workbook, const DataValidation& rule, const CellRef& cell,
                        const Value& value) {
  return accepts(workbook, workbook.engine, rule, cell, value);
}

std::expected<ValidationResult, ModelError> validate_input(const Workbook& workbook,
                                                           const CellRef& cell,
                                                           std::string_view input) {
  if (!workbook.is_live(cell.sheet)) return std::unexpected(ModelError::unknown_sheet(cell.sheet));
  ValidationResult result;
  result.rule = governing_rule(workbook, cell);
  if (!result.rule) return result;
  const DataValidation& rule = sheet_validations(workbook, cell.sheet)[*result.rule];
  if (!rule.show_error || std::holds_alternative<AnyValidation>(rule.kind)) return result;
  auto content = formula::parse_cell_content(input);
  if (!content) return result;
  Value value;
  if (const auto* literal = content->as_literal()) {
    value = literal->value;
  } else if (const auto* formula_content = content->as_formula()) {
    value = first_element(formula::evaluate_cell_formula(
        *formula_content->expr, context_at(workbook, workbook.engine, cell)));
  }
  const formula::CandidateView view(workbook.engine, cell, value);
  const bool ok = value.is_empty() ? rule.allow_blank : accepts(workbook, view, rule, cell, value);
  if (ok) return result;
  result.ok = false;
  result.error_style = rule.error_style;
  result.title = rule.error_title;
  result.message = rule.error_message.value_or(std::string(default_validation_message));
  return result;
}

std::vector<CellRef> invalid_cells(const Workbook& workbook, SheetId sheet, std::size_t limit) {
  std::vector<CellRef> cells;
  const auto extent = workbook.used_extent(sheet);
  if (!extent || limit == 0) return cells;
  for (const DataValidation& rule : sheet_validations(workbook, sheet)) {
    if (std::holds_alternative<AnyValidation>(rule.kind)) continue;
    for (const CellRect& range : rule.ranges) {
      const std::uint32_t r1 = std::min(range.r1, extent->first);
      const std::uint32_t c1 = std::min(range.c1, extent->second);
      for (std::uint32_t row = range.r0; row <= r1 && range.c0 <= c1; ++row) {
        for (std::uint32_t col = range.c0; col <= c1; ++col) {
          const CellRef cell{sheet, row, col};
          const Value value = workbook.cell_value_at(cell);
          if (!value.is_empty() && !validation_accepts(workbook, rule, cell, value))
            cells.push_back(cell);
        }
      }
    }
  }
  std::ranges::sort(cells, {}, [](const CellRef& c) { return std::tuple{c.sheet, c.row, c.col}; });
  cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
  if (cells.size() > limit) cells.resize(limit);
  return cells;
}

}  // namespace norva::model
