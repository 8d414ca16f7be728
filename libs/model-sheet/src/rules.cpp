/*
 * Reads, rewrites and evaluates the formula texts of rules and adjusts rule ranges when lines are
 * inserted or deleted. Texts are kept without the leading `=`: parse_formula_text puts it back for
 * the parser and stored_formula_text strips it after printing. The rewriting helpers leave a text
 * alone if it does not parse. shift_rule_for_edit joins both sides, moving the ranges first and
 * deriving from them how far the formulas must go.
 */
#include "norva/model_sheet/rules.hpp"

#include "norva/engine_formula/engine.hpp"
#include "norva/engine_formula/parser.hpp"
#include "norva/model_sheet/sheet_model.hpp"
#include "norva/platform/ascii.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::model {

// The pointers lead into `kind` and go stale once it is replaced. f1 comes before f2, and a list
// whose source is not a formula gives none.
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

std::string_view trim_rule_text(std::string_view text) {
  while (!text.empty() && platform::ascii::is_space(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && platform::ascii::is_space(text.back()))
    text.remove_suffix(1);
  return text;
}

// A printout made up of nothing but `=` signs, or an empty one, gives an empty string.
std::string stored_formula_text(const formula::Expr& expr) {
  std::string printed = formula::formula_to_text(expr);
  std::size_t first = printed.find_first_not_of('=');
  return first == std::string::npos ? std::string() : printed.substr(first);
}

// `A1>0` and ` =A1>0 ` both reach the parser as `=A1>0`; the error quotes the text as it was
// passed in.
std::expected<formula::Expr, ModelError> parse_formula_text(std::string_view text) {
  std::string_view body = trim_rule_text(text);
  if (!body.empty() && body.front() == '=') body.remove_prefix(1);
  auto parsed = formula::parse_formula("=" + std::string(body));
  if (!parsed) {
    return std::unexpected(ModelError::with_text(
        ModelErrorKind::InvalidRule,
        "formula " + std::string(text) + ": " + parsed.error().display()));
  }
  return std::move(*parsed);
}

// Trims twice because blanks can stand on either side of the sign: ` = A1 ` becomes `A1`. Stops at
// the first text that does not parse, with that one and those before it already rewritten.
std::expected<void, ModelError> normalize_rule_formulas(const std::vector<std::string*>& texts) {
  for (std::string* text : texts) {
    std::string_view cleaned = trim_rule_text(*text);
    if (!cleaned.empty() && cleaned.front() == '=') cleaned.remove_prefix(1);
    *text = std::string(trim_rule_text(cleaned));
    if (auto parsed = parse_formula_text(*text); !parsed) return std::unexpected(parsed.error());
  }
  return {};
}

// Corrects the rule in place by swapping reversed ends and trimming formulas, so a failure can
// leave it partly changed.
std::expected<void, ModelError> check_validation(DataValidation& rule) {
  if (rule.ranges.empty()) {
    return std::unexpected(
        ModelError::with_text(ModelErrorKind::InvalidRule, "a rule needs at least one range"));
  }
  for (CellRect& range : rule.ranges) {
    if (range.r0 > range.r1) std::swap(range.r0, range.r1);
    if (range.c0 > range.c1) std::swap(range.c0, range.c1);
    // After the swaps r1 and c1 are the larger ends, so testing them covers the whole rectangle.
    if (range.r1 > formula::kLastRow || range.c1 > formula::kLastCol) {
      return std::unexpected(ModelError::invalid_range());
    }
  }
  if (auto cleaned = normalize_rule_formulas(rule_formula_list(rule.kind)); !cleaned) {
    return cleaned;
  }
  if (const auto* comparison = std::get_if<ComparisonValidation>(&rule.kind)) {
    // Between and NotBetween must have f2; for other operators a present f2 is refused too.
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
    *text = stored_formula_text(*parsed);
  }
}

// The offset is applied first, in the coordinates before the edit, and the references are then
// shifted for the edit. If the outcome equals the parsed input, the text is returned as passed, so
// its spelling is not lost to a reprint.
std::string shift_rule_formula(std::string_view text, std::string_view sheet_name,
                               const formula::StructuralEdit& edit, std::int64_t row_offset,
                               std::int64_t col_offset) {
  auto parsed = parse_formula_text(text);
  if (!parsed) return std::string(text);
  formula::Expr moved = formula::offset_formula(*parsed, row_offset, col_offset);
  formula::Expr shifted = formula::shift_expr_references(
      moved, formula::EditContext{std::string(sheet_name), std::string(sheet_name), edit});
  if (shifted == *parsed) return std::string(text);
  return stored_formula_text(shifted);
}

void shift_reference_texts(const std::vector<std::string*>& texts, std::string_view own_sheet,
                           std::string_view edited_sheet, const formula::StructuralEdit& edit) {
  // The two sheets may differ here, whereas shift_rule_formula passes one name for both.
  const formula::EditContext context{std::string(own_sheet), std::string(edited_sheet), edit};
  for (std::string* text : texts) {
    auto parsed = parse_formula_text(*text);
    if (!parsed) continue;
    formula::Expr shifted = formula::shift_expr_references(*parsed, context);
    if (shifted != *parsed) *text = stored_formula_text(shifted);
  }
}

// The offsets are the distance from the cell the text is written for to the cell being evaluated.
// nullopt means the text does not parse; an array result is reduced to its top left value.
std::optional<formula::Value> eval_rule_formula_at(std::string_view text, std::int64_t row_offset,
                                                   std::int64_t col_offset,
                                                   const formula::EvalContext& context) {
  auto parsed = parse_formula_text(text);
  if (!parsed) return std::nullopt;
  formula::Expr moved = formula::offset_formula(*parsed, row_offset, col_offset);
  return formula::top_left_value(formula::eval_implicit_scalar(moved, context));
}

// A reference without a sheet name does not match, even if the formula itself lives on `sheet`.
bool expr_refers_to_sheet(const formula::Expr& expr, std::string_view sheet) {
  for (const formula::RangeRef* ref : formula::formula_references(expr)) {
    for (const auto* name : {&ref->sheet, &ref->last_sheet}) {
      if (*name && platform::eq_ignore_case(**name, sheet)) return true;
    }
  }
  return false;
}

// The whole text is replaced, not just the reference, so parts that read other sheets go with it.
void invalidate_sheet_in_texts(const std::vector<std::string*>& texts, std::string_view sheet) {
  for (std::string* text : texts) {
    std::string_view body = *text;
    if (!body.empty() && body.front() == '=') body.remove_prefix(1);
    auto parsed = formula::parse_formula("=" + std::string(body));
    if (parsed && expr_refers_to_sheet(*parsed, sheet)) *text = "#REF!";
  }
}

// An array counts by its first element and an empty one is false, as are the kinds without a case
// here.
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

namespace norva::model {

// Splits across the edit's direction, so that the part inside the band can move alone. For a row
// edit with a band of columns 2-4, columns 0-9 become 0-1, 2-4 and 5-9, while columns 6-8 miss the
// band and come back as one part.
std::vector<CellRect> split_range_by_band(const BandedEdit& edit, const CellRect& range) {
  if (!edit.band || range.r1 > kLastRow || range.c1 > kLastCol) return {range};
  const bool rows = is_row_kind(edit.kind);
  const std::uint32_t first = rows ? range.c0 : range.r0, last = rows ? range.c1 : range.r1;
  auto part = [&](std::uint32_t a, std::uint32_t b) {
    return rows ? CellRect{range.r0, a, range.r1, b} : CellRect{a, range.c0, b, range.c1};
  };
  std::vector<CellRect> parts;
  const Band band = *edit.band;
  if (first < band.first) parts.push_back(part(first, std::min(last, band.first - 1)));
  const std::uint32_t inside_first = std::max(first, band.first);
  const std::uint32_t inside_last = std::min(last, band.last);
  if (inside_first <= inside_last) parts.push_back(part(inside_first, inside_last));
  if (last > band.last) parts.push_back(part(std::max(first, band.last + 1), last));
  return parts;
}

// False means the rule has no cells left, and its ranges and formulas are then unchanged. For an
// edit on another sheet only references are shifted, and the result is true.
bool shift_rule_for_edit(std::vector<CellRect>& ranges, const std::vector<std::string*>& formulas,
                         const BandedEdit& edit, std::string_view own_sheet,
                         std::string_view edited_sheet) {
  const formula::StructuralEdit engine_edit = structural_edit_of(edit);
  if (own_sheet != edited_sheet) {
    shift_reference_texts(formulas, own_sheet, edited_sheet, engine_edit);
    return true;
  }
  if (ranges.empty()) return false;
  auto anchor_of = [](const std::vector<CellRect>& list) {
    std::pair<std::uint32_t, std::uint32_t> anchor{list.front().r0, list.front().c0};
    for (const CellRect& r : list) {
      anchor.first = std::min(anchor.first, r.r0);
      anchor.second = std::min(anchor.second, r.c0);
    }
    return anchor;
  };
  const auto [old_row, old_col] = anchor_of(ranges);
  std::vector<CellRect> moved;
  for (const CellRect& range : ranges) {
    for (const CellRect& part : split_range_by_band(edit, range)) {
      if (auto shifted = shift_range(edit, part)) moved.push_back(*shifted);
    }
  }
  if (moved.empty()) return false;
  // The new anchor taken back to where its cell stood before the edit: the distance from the old
  // anchor is what the formulas must move for that cell to keep its formula.
  auto [row, col] = anchor_of(moved);
  const bool rows = is_row_kind(edit.kind);
  std::int64_t along = rows ? row : col;
  // Deleting two rows at row 3 under a rule on rows 3-8 leaves old rows 5-8, now at rows 3-6. The
  // new anchor row 3 goes back to 3 + 2 = 5, so drow is 2 and the formula becomes the one old row
  // 5 had. Outside the band nothing moved, so nothing is taken back.
  if (within_optional_band(edit.band, rows ? col : row) && along >= edit.at) {
    along = is_insertion(edit.kind) ? std::max<std::int64_t>(along - edit.count, 0)
                                    : along + edit.count;
  }
  const std::int64_t drow = (rows ? along : row) - std::int64_t{old_row};
  const std::int64_t dcol = (rows ? col : along) - std::int64_t{old_col};
  for (std::string* text : formulas)
    *text = shift_rule_formula(*text, own_sheet, engine_edit, drow, dcol);
  ranges = std::move(moved);
  return true;
}

}  // namespace norva::model
