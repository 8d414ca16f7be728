#pragma once
// Criteria of the conditional functions (">=10", "<>", "a*", a plain value) and the wildcard
// matcher they use, which the custom conditions of auto filters call as well. Pure: nothing here
// reads the workbook; a criterion tests the rows of a shared column it is given.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "norva/engine_formula/functions/shared_column.hpp"
#include "norva/engine_formula/value.hpp"

namespace norva::formula {

// A pattern of "*" (any run, also none), "?" (one character), "~x" (x literally; a final "~"
// stands for itself) and literals, matched against a whole text without regard to case (each
// character compared by the first character of its upper-case mapping). Compiled once, matched
// many times.
class WildcardMatcher {
 public:
  explicit WildcardMatcher(std::string_view pattern);
  bool matches(std::string_view text) const;
  // True when the pattern holds no "*" or "?": a plain case-insensitive equality.
  bool is_literal() const { return literal_; }

 private:
  static constexpr char32_t kStar = 0xFFFFFFFF;
  static constexpr char32_t kOne = 0xFFFFFFFE;
  std::vector<char32_t> tokens_;
  bool literal_ = true;
};

bool text_matches_wildcard(std::string_view pattern, std::string_view text);

enum class CriterionOp : std::uint8_t { Eq, Ne, Lt, Le, Gt, Ge };

struct BlankOperand {  // a blank cell or empty text
  bool operator==(const BlankOperand&) const = default;
};
struct EmptyCellOperand {  // a blank cell only
  bool operator==(const EmptyCellOperand&) const = default;
};
// The variant order is the operand kind: Number, Text, Logical, Error, Blank, EmptyCell.
using CriterionOperand =
    std::variant<double, std::string, bool, ErrorKind, BlankOperand, EmptyCellOperand>;

class ParsedCriterion {
 public:
  ParsedCriterion(CriterionOp op, CriterionOperand operand);
  CriterionOp op() const { return op_; }
  const CriterionOperand& operand() const { return operand_; }
  // Whether a cell value satisfies the criterion; allocates only for text ordering and
  // wildcards over non-ASCII text. A number equal to a number operand or far from it (so that
  // rounding cannot change the order) is decided here, in the walk's own loop.
  bool matches(const Value& value) const {
    if (operand_.index() == 0 && value.is_number()) {
      if (const std::optional<bool> quick = number_answer(value.number())) return *quick;
    }
    return matches_any(value);
  }
  // The answer for a number under a number operand when the two are equal or so far apart
  // that rounding cannot change their order; none otherwise.
  std::optional<bool> number_answer(double a) const {
    const double b = *std::get_if<double>(&operand_);
    if (a == b) return holds_equal_;
    if (std::fabs(a - b) > 1e-13 * std::max(std::fabs(a), std::fabs(b)))
      return a < b ? holds_below_ : holds_above_;
    return std::nullopt;
  }
  // The answers for numbers far below and far above a number operand.
  bool holds_below() const { return holds_below_; }
  bool holds_above() const { return holds_above_; }

 private:
  bool matches_any(const Value& value) const;
  bool raw_match(const Value& value) const;
  CriterionOp op_;
  CriterionOperand operand_;
  // The answer for a number equal to, below or above a number operand.
  bool holds_equal_ = false;
  bool holds_below_ = false;
  bool holds_above_ = false;
  WildcardMatcher pattern_{""};  // a Text operand, compiled
  std::string upper_;            // a Text operand, upper-cased for ordering
};

// A criterion tested on the rows of one shared column from a first row on: the answer for
// blanks, logicals and errors worked out once, for a text once per distinct text, so a test
// reads a kind and a number. Rows past the column are blank.
class ColumnCriterion {
 public:
  ColumnCriterion(const ParsedCriterion& criterion, const SharedColumn& column,
                  std::uint32_t first_row);
  bool matches(std::uint64_t offset) const {
    const std::uint64_t row = first_row_ + offset;
    if (row >= kinds_.size()) return blank_;
    if (number_scan_) {
      const double a = typed_.numbers[row];
      if (a > above_from_) return above_;
      if (a < below_from_) return below_;
    }
    return row_matches(row);
  }
  // Appends the offsets from `begin` to before `end` whose rows match, in order.
  void select(std::uint64_t begin, std::uint64_t end, std::vector<std::uint32_t>& offsets) const;
  // Keeps the offsets whose rows match.
  void keep(std::vector<std::uint32_t>& offsets) const;

 private:
  bool row_matches(std::uint64_t row) const {
    switch (kinds_[row]) {
      case ValueKind::Number:
        if (!number_operand_) return number_answer_;
        if (const std::optional<bool> quick = criterion_.number_answer(typed_.numbers[row]))
          return *quick;
        return criterion_.matches(values_[row]);
      case ValueKind::Text:
        return text_answer(typed_.ids[row]);
      case ValueKind::Empty:
        return blank_;
      case ValueKind::Bool:
      case ValueKind::Error:
        return fixed_answers_[kinds_[row] == ValueKind::Bool ? typed_.ids[row]
                                                             : 2 + typed_.ids[row]];
      case ValueKind::Array:
        break;
    }
    return criterion_.matches(values_[row]);
  }
  bool text_answer(std::uint32_t text_number) const {
    const std::int8_t answer = text_answers_[text_number];
    return answer < 0 ? first_text_answer(text_number) : answer == 1;
  }
  bool first_text_answer(std::uint32_t text_number) const;

  const ParsedCriterion& criterion_;
  const TypedColumn& typed_;
  std::span<const ValueKind> kinds_;
  std::span<const Value> values_;
  std::uint32_t first_row_;
  bool number_operand_;
  bool number_answer_ = false;  // for every number, when the operand is not one
  // With a finite number operand: numbers above `above_from_` (below `below_from_`) lie too far
  // from it for rounding to matter and all get `above_` (`below_`); the numbers between, and
  // the rows that hold no number (NaN in the typed column), are decided one by one.
  bool number_scan_ = false;
  bool above_ = false;
  bool below_ = false;
  double above_from_ = 0;
  double below_from_ = 0;
  bool blank_;
  // FALSE, TRUE, then each error kind.
  std::array<bool, 2 + kErrorKindCount> fixed_answers_{};
  mutable std::vector<std::int8_t> text_answers_;  // -1 until first asked
};

// The criterion of an argument already reduced to one value; an error value, or an empty
// array (#VALUE!), is returned as the error of the call.
std::expected<ParsedCriterion, ErrorKind> parse_criterion(const Value& value);
bool criterion_matches(const ParsedCriterion& criterion, const Value& value);
// -1, 0 or 1 after both numbers are rounded to 15 digits; unordered counts as 0.
int compare_rounded(double a, double b);

}  // namespace norva::formula
