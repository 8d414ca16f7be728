#pragma once
// Data-validation records and the formula texts of validation and conditional-format rules.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "norva/engine_formula/ast.hpp"
#include "norva/engine_formula/eval.hpp"
#include "norva/engine_formula/transform.hpp"
#include "norva/engine_formula/value.hpp"
#include "norva/model_sheet/error.hpp"
#include "norva/model_sheet/shift.hpp"

namespace norva::model {

enum class CfOperator : std::uint8_t {
  Between,
  NotBetween,
  Equal,
  NotEqual,
  GreaterThan,
  LessThan,
  GreaterThanOrEqual,
  LessThanOrEqual,
};

struct FormulaListSource {
  std::string formula;
  friend bool operator==(const FormulaListSource&, const FormulaListSource&) = default;
};
struct LiteralListSource {
  std::vector<std::string> values;
  friend bool operator==(const LiteralListSource&, const LiteralListSource&) = default;
};
using ListSource = std::variant<FormulaListSource, LiteralListSource>;

struct AnyValidation {
  friend bool operator==(const AnyValidation&, const AnyValidation&) = default;
};
struct ListValidation {
  ListSource source;
  friend bool operator==(const ListValidation&, const ListValidation&) = default;
};
// The comparison kinds share one record; `type` tells them apart.
struct ComparisonValidation {
  enum class Type : std::uint8_t { Whole, Decimal, Date, Time, TextLength };
  Type type = Type::Whole;
  CfOperator op = CfOperator::Between;
  std::string f1;
  std::optional<std::string> f2;
  friend bool operator==(const ComparisonValidation&, const ComparisonValidation&) = default;
};
struct CustomValidation {
  std::string formula;
  friend bool operator==(const CustomValidation&, const CustomValidation&) = default;
};
using ValidationKind =
    std::variant<AnyValidation, ListValidation, ComparisonValidation, CustomValidation>;

enum class ErrorStyle : std::uint8_t { Stop, Warning, Information };

struct DataValidation {
  std::vector<CellRect> ranges;
  ValidationKind kind;
  bool allow_blank = false;
  bool show_dropdown = false;
  bool show_input = false;
  bool show_error = false;
  std::optional<std::string> input_title;
  std::optional<std::string> input_message;
  std::optional<std::string> error_title;
  std::optional<std::string> error_message;
  ErrorStyle error_style = ErrorStyle::Stop;
  friend bool operator==(const DataValidation&, const DataValidation&) = default;
};

// The formula texts of a validation kind, for changing in place, in declared order.
std::vector<std::string*> rule_formula_list(ValidationKind& kind);

// The text without the white space at either end.
std::string_view trim_rule_text(std::string_view text);
// A rule formula text (trimmed, one leading "=" optional) parsed, or `InvalidRule` with
// "formula " + text + ": " + the parser's message.
std::expected<formula::Expr, ModelError> parse_formula_text(std::string_view text);
// Each text trimmed, one leading "=" dropped and trimmed again, stored back, then parsed; the
// first that does not parse is the error.
std::expected<void, ModelError> normalize_rule_formulas(const std::vector<std::string*>& texts);
// A parsed rule formula as a stored text: printed, without a leading "=".
std::string stored_formula_text(const formula::Expr& expr);
// Orders the corners of each range and cleans the formula texts of a rule before it is stored;
// `InvalidRule` ("a rule needs at least one range", "wrong number of formulas", a formula that
// does not parse) or `InvalidRange` for a range past the grid.
std::expected<void, ModelError> check_validation(DataValidation& rule);
// Rewrites references to the old sheet name (compared ignoring case) to the new one; a text
// without such a reference, or one that does not parse, keeps its exact text.
void rename_sheet_in_rule_formulas(const std::vector<std::string*>& texts,
                                   std::string_view old_name, std::string_view new_name);
// A rule formula moved by (row_offset, col_offset) and then through a structural edit of the
// rule's sheet; the text as given when it does not parse or nothing changed.
std::string shift_rule_formula(std::string_view text, std::string_view sheet_name,
                               const formula::StructuralEdit& edit, std::int64_t row_offset,
                               std::int64_t col_offset);
// A rule formula moved from the rule's anchor by the distances and evaluated in the cell's
// context to one value (an array gives its first element); none when it does not parse.
std::optional<formula::Value> eval_rule_formula_at(std::string_view text, std::int64_t row_offset,
                                                   std::int64_t col_offset,
                                                   const formula::EvalContext& context);

// Reference texts standing on sheet `own_sheet` rewritten for a structural edit of sheet
// `edited_sheet`; texts that do not parse or do not change keep their exact text.
void shift_reference_texts(const std::vector<std::string*>& texts, std::string_view own_sheet,
                           std::string_view edited_sheet, const formula::StructuralEdit& edit);

// The range cut across the band into the parts before, inside and after it (the non-empty
// ones); the range itself for an edit without a band.
std::vector<CellRect> split_range_by_band(const BandedEdit& edit, const CellRect& range);
// A rule of sheet `own_sheet` through an edit of sheet `edited_sheet`. On the edited sheet the
// ranges move (split at the band) and the formulas are re-anchored so that every remaining cell
// keeps its formula; elsewhere only references to the edited sheet follow. False when no range
// is left.
bool shift_rule_for_edit(std::vector<CellRect>& ranges, const std::vector<std::string*>& formulas,
                         const BandedEdit& edit, std::string_view own_sheet,
                         std::string_view edited_sheet);

// Whether any reference of the tree names the sheet (compared ignoring case).
bool expr_refers_to_sheet(const formula::Expr& expr, std::string_view sheet);
// Texts (one leading "=" optional) whose formula refers to the sheet become "#REF!"; texts that
// do not parse stay.
void invalidate_sheet_in_texts(const std::vector<std::string*>& texts, std::string_view sheet);

// Logical values as they are, numbers unless 0, arrays by their top-left element; others false.
bool value_is_true(const formula::Value& value);

}  // namespace norva::model
