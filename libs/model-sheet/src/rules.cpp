#include "norva/model_sheet/rules.hpp"

#include "norva/engine_formula/engine.hpp"
#include "norva/engine_formula/parser.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::model {

std::vector<std::string*> rule_formula_list(ValidationKind& kind) {
  std::vector<std::string*> out;
  if (auto* list = std::get_if<ListValidation>(&kind)) {
    if (auto* formula = std::get_if<FormulaListSource>(&list->source)) {
      out.push_back(&formula->formula);
    }
  } else if (auto* comparison = std::get_if<ComparisonValidation>(&kind)) {
    out.push_back(&comparison->f1);
    if (comparison->f2) out.push_back(&*comparison->f2);
  } else if (auto* custom = std::get_if<CustomValidation>(&kind)) {
    out.push_back(&custom->formula);
  }
  return out;
}

}  // namespace norva::model

namespace norva::model {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && is_space(text.back()))
    text.remove_suffix(1);
  return text;
}

}  // namespace

std::expected<formula::Expr, ModelError> parse_formula_text(std::string_view text) {
  std::string_view body = trim(text);
  if (!body.empty() && body.front() == '=') body.remove_prefix(1);
  auto parsed = formula::parse_formula("=" + std::string(body));
  if (!parsed) {
    return std::unexpected(
        ModelError::with_text(ModelErrorKind::InvalidRule,
                              "formula " + std::string(text) + ": " + parsed.error().display()));
  }
  return std::move(*parsed);
}

std::expected<void, ModelError> check_validation(DataValidation& rule) {
  if (rule.ranges.empty()) {
    return std::unexpected(
        ModelError::with_text(ModelErrorKind::InvalidRule, "a rule needs at least one range"));
  }
  for (CellRect& range : rule.ranges) {
    if (range.r0 > range.r1) std::swap(range.r0, range.r1);
    if (range.c0 > range.c1) std::swap(range.c0, range.c1);
    if (range.r1 > formula::kMaxRow || range.c1 > formula::kMaxCol) {
      return std::unexpected(ModelError::plain(ModelErrorKind::InvalidRange));
    }
  }
  for (std::string* text : rule_formula_list(rule.kind)) {
    std::string_view cleaned = trim(*text);
    if (!cleaned.empty() && cleaned.front() == '=') cleaned.remove_prefix(1);
    *text = std::string(trim(cleaned));
    if (auto parsed = parse_formula_text(*text); !parsed) return std::unexpected(parsed.error());
  }
  if (const auto* comparison = std::get_if<ComparisonValidation>(&rule.kind)) {
    bool two = comparison->op == CfOperator::Between || comparison->op == CfOperator::NotBetween;
    if (two != comparison->f2.has_value()) {
      return std::unexpected(
          ModelError::with_text(ModelErrorKind::InvalidRule, "wrong number of formulas"));
    }
  }
  return {};
}

void rename_sheet_in_rule_formulas(const std::vector<std::string*>& texts,
                                   std::string_view old_name, std::string_view new_name) {
  for (std::string* text : texts) {
    auto parsed = parse_formula_text(*text);
    if (!parsed || !formula::rename_sheet_in_expr(*parsed, old_name, new_name)) continue;
    std::string printed = formula::formula_to_text(*parsed);
    std::size_t equals = printed.find_first_not_of('=');
    *text = equals == std::string::npos ? std::string() : printed.substr(equals);
  }
}

bool expr_refers_to_sheet(const formula::Expr& expr, std::string_view sheet) {
  for (const formula::RangeRef* ref : formula::formula_references(expr)) {
    for (const auto* name : {&ref->sheet, &ref->last_sheet}) {
      if (*name && platform::eq_ignore_case(**name, sheet)) return true;
    }
  }
  return false;
}

void invalidate_sheet_in_texts(const std::vector<std::string*>& texts, std::string_view sheet) {
  for (std::string* text : texts) {
    std::string_view body = *text;
    if (!body.empty() && body.front() == '=') body.remove_prefix(1);
    auto parsed = formula::parse_formula("=" + std::string(body));
    if (parsed && expr_refers_to_sheet(*parsed, sheet)) *text = "#REF!";
  }
}

bool value_is_true(const formula::Value& value) {
  switch (value.kind()) {
    case formula::ValueKind::Bool:
      return value.as_bool();
    case formula::ValueKind::Number:
      return value.number() != 0;
    case formula::ValueKind::Array:
      return !value.array().data.empty() && value_is_true(value.array().data.front());
    default:
      return false;
  }
}

}  // namespace norva::model
