#pragma once
// Criteria of the conditional functions (">=10", "<>", "a*", a plain value) and the wildcard
// matcher they use, which the custom conditions of auto filters call as well. Pure: nothing here
// reads the workbook.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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
      const double a = value.number();
      const double b = *std::get_if<double>(&operand_);
      if (a == b) return holds_equal_;
      if (std::fabs(a - b) > 1e-13 * std::max(std::fabs(a), std::fabs(b)))
        return a < b ? holds_below_ : holds_above_;
    }
    return matches_any(value);
  }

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

// The criterion of an argument already reduced to one value; an error value, or an empty
// array (#VALUE!), is returned as the error of the call.
std::expected<ParsedCriterion, ErrorKind> parse_criterion(const Value& value);
bool criterion_matches(const ParsedCriterion& criterion, const Value& value);
// -1, 0 or 1 after both numbers are rounded to 15 digits; unordered counts as 0.
int compare_rounded(double a, double b);

}  // namespace norva::formula
