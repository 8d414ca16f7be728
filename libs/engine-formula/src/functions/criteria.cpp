/*
 * Turns a criterion such as ">=5" or "a*" into an operator and an operand, then tests single
 * values or whole columns against it. parse_criterion chooses the operand's type, the
 * ParsedCriterion constructor prepares what can be computed once, and raw_match compares by type.
 * Ne travels through the comparisons as Eq and is inverted at the end. ColumnCriterion asks the
 * criterion in advance for values with a fixed answer; select then collects matching row offsets
 * and keep narrows such a list. Answers for texts are stored in text_answers_ when first worked
 * out.
 */
#include "norva/engine_formula/functions/criteria.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "norva/platform/ascii.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::formula {

namespace {

// The first character of the upper-case mapping; ASCII without a detour through ICU.
char32_t upper_first(char32_t scalar) {
  // Only one scalar is returned even if the mapping yields several, because the matcher sets one
  // text character against one token.
  if (scalar < 0x80) return scalar >= 'a' && scalar <= 'z' ? scalar - 'a' + 'A' : scalar;
  std::string one;
  platform::append_utf8(one, scalar);
  const std::string upper = platform::to_upper(one);
  return platform::next_scalar(upper, 0).scalar;
}

std::string upper_text(std::string_view text) {
  if (std::all_of(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
  }
  return platform::to_upper(text);
}

// Ne answers like Eq here. The caller inverts the result, so inverting it here as well would turn
// "<>" back into "=".
bool ordered(CriterionOp op, int order) {
  switch (op) {
    case CriterionOp::Eq:
    case CriterionOp::Ne:
      return order == 0;
    case CriterionOp::Lt:
      return order < 0;
    case CriterionOp::Le:
      return order <= 0;
    case CriterionOp::Gt:
      return order > 0;
    case CriterionOp::Ge:
      return order >= 0;
  }
  return false;
}

bool is_equality(CriterionOp op) {
  return op == CriterionOp::Eq || op == CriterionOp::Ne;
}

}  // namespace

// Compiles the pattern into one token per character or wildcard, upper-cased in advance. A tilde
// makes the next character literal, so "a~*?" becomes the letter A, a plain asterisk and kOne. A
// tilde at the very end has nothing to escape and stands for itself.
WildcardMatcher::WildcardMatcher(std::string_view pattern) {
  std::size_t offset = 0;
  while (offset < pattern.size()) {
    const platform::Utf8Step step = platform::next_scalar(pattern, offset);
    offset += step.length;
    if (step.scalar == '*' || step.scalar == '?') {
      tokens_.push_back(step.scalar == '*' ? kStar : kOne);
      literal_ = false;
    } else if (step.scalar == '~' && offset < pattern.size()) {
      const platform::Utf8Step escaped = platform::next_scalar(pattern, offset);
      offset += escaped.length;
      tokens_.push_back(upper_first(escaped.scalar));
    } else {
      tokens_.push_back(upper_first(step.scalar));
    }
  }
}

// Greedy matching that remembers just the latest star. For "*ab" against "aab", the star first
// takes nothing, "a" matches and "b" fails on the second "a"; the star then takes one character
// and the rest matches. Going back to an earlier star is not needed, since the latest one can
// absorb whatever an earlier one would have.
bool WildcardMatcher::matches(std::string_view text) const {
  // Offsets into the text stand for character positions, so nothing is copied.
  std::size_t p = 0;
  std::size_t t = 0;
  std::optional<std::size_t> star;
  std::size_t star_text = 0;
  while (t < text.size()) {
    const platform::Utf8Step step = platform::next_scalar(text, t);
    // A star is recorded before any character is compared and uses up no text, so it can stand for
    // an empty run.
    if (p < tokens_.size() && tokens_[p] == kStar) {
      star = p;
      star_text = t;
      ++p;
      continue;
    }
    if (p < tokens_.size() && (tokens_[p] == kOne || tokens_[p] == upper_first(step.scalar))) {
      ++p;
      t += step.length;
      continue;
    }
    // Without a star to widen, a mismatch is final. This is also reached when the tokens run out
    // while text remains, so the whole text has to match.
    if (!star) return false;
    star_text += platform::next_scalar(text, star_text).length;
    t = star_text;
    p = *star + 1;
  }
  // The text is used up, so leftover stars match nothing and any other leftover token fails. An
  // empty text therefore matches an empty pattern or one made of stars alone.
  while (p < tokens_.size() && tokens_[p] == kStar)
    ++p;
  return p == tokens_.size();
}

bool text_matches_wildcard(std::string_view pattern, std::string_view text) {
  return WildcardMatcher(pattern).matches(text);
}

int compare_rounded(double a, double b) {
  if (a == b || std::isnan(a) || std::isnan(b)) return 0;
  // Rounding to 15 digits moves a number by at most 5e-15 of its size, so numbers further
  // apart keep their order and need no rounding.
  if (std::fabs(a - b) <= 1e-13 * std::max(std::fabs(a), std::fabs(b))) {
    a = round_to_15_digits(a);
    b = round_to_15_digits(b);
    if (a == b) return 0;
  }
  return a < b ? -1 : 1;
}

ParsedCriterion::ParsedCriterion(CriterionOp op, CriterionOperand operand)
    : op_(op), operand_(std::move(operand)) {
  if (const auto* text = std::get_if<std::string>(&operand_)) {
    pattern_ = WildcardMatcher(*text);
    upper_ = upper_text(*text);
  }
  // Stores the final answer for each order with Ne already inverted: for "<>" equal is false while
  // below and above are true. Readers of these fields must not invert again.
  const auto holds = [&](int order) {
    return op_ == CriterionOp::Ne ? !ordered(op_, order) : ordered(op_, order);
  };
  holds_equal_ = holds(0);
  holds_below_ = holds(-1);
  holds_above_ = holds(1);
}

// A type mismatch is false in raw_match, so "<>5" accepts booleans, errors and blank cells.
bool ParsedCriterion::matches_any(const Value& value) const {
  const bool raw = raw_match(value);
  return op_ == CriterionOp::Ne ? !raw : raw;
}

bool ParsedCriterion::raw_match(const Value& value) const {
  // The case numbers are positions in the CriterionOperand variant. Reordering its alternatives
  // means changing these cases and the index tests in ColumnCriterion too.
  switch (operand_.index()) {
    case 0: {
      const double operand = std::get<double>(operand_);
      if (value.is_number()) return ordered(op_, compare_rounded(value.number(), operand));
      // Text that reads as a number counts for equality alone: the text "5" meets "=5" but not
      // ">4".
      if (value.is_text() && is_equality(op_)) {
        const auto number = text_to_number(value.as_text());
        return number && compare_rounded(*number, operand) == 0;
      }
      return false;
    }
    case 1:
      if (!value.is_text()) return false;
      if (is_equality(op_)) return pattern_.matches(value.as_text());
      // Wildcards have no meaning for the ordering operators; "<a*" compares upper-cased bytes
      // with "A*".
      return ordered(op_, upper_text(value.as_text()).compare(upper_));
    case 2:
      if (!value.is_bool()) return false;
      // False sorts before true, so ">FALSE" accepts true: 1 - 0 is above zero.
      return ordered(
          op_, static_cast<int>(value.as_bool()) - static_cast<int>(std::get<bool>(operand_)));
    case 3:
      return value.is_error() && value.error() == std::get<ErrorKind>(operand_) && is_equality(op_);
    case 4:
      return value.is_empty() || (value.is_text() && value.as_text().empty());
    default:
      return value.is_empty();
  }
}

// The initialisers of kinds_ and text_answers_ read typed_, so typed_ has to be declared before
// them. In text_answers_, -1 means not asked yet.
ColumnCriterion::ColumnCriterion(const ParsedCriterion& criterion, const SharedColumn& column,
                                 std::uint32_t first_row)
    : criterion_(criterion),
      typed_(column.typed()),
      kinds_(typed_.kinds),
      values_(column.values()),
      first_row_(first_row),
      number_operand_(criterion.operand().index() == 0),
      blank_(criterion.matches(Value())),
      text_answers_(typed_.text_rows.size(), -1) {
  // Without a number operand every number gets the same answer.
  if (!number_operand_) number_answer_ = criterion.matches(Value(0.0));
  if (number_operand_) {
    const double b = std::get<double>(criterion.operand());
    // An infinite or NaN operand gives no usable margin, so such criteria take the row-by-row path
    // in select.
    if (std::isfinite(b)) {
      // Ten times the distance within which rounding may decide: past it the order of the
      // plain numbers is the answer.
      const double margin = 1e-12 * std::fabs(b);
      number_scan_ = true;
      above_from_ = b + margin;
      below_from_ = b - margin;
      above_ = criterion.holds_above();
      below_ = criterion.holds_below();
    }
  }
  // Slots 0 and 1 answer for false and true, and slot 2 + kind for each error. This needs the
  // ErrorKind values to run from 0 without gaps.
  fixed_answers_[0] = criterion.matches(Value::boolean(false));
  fixed_answers_[1] = criterion.matches(Value::boolean(true));
  for (std::size_t kind = 0; kind < kErrorKindCount; ++kind)
    fixed_answers_[2 + kind] = criterion.matches(Value(static_cast<ErrorKind>(kind)));
}

// Appends the matching offsets in [begin, end), counted from first_row_, after what the vector
// already holds. begin must not exceed end, and offsets must fit in 32 bits.
void ColumnCriterion::select(std::uint64_t begin, std::uint64_t end,
                             std::vector<std::uint32_t>& offsets) const {
  // Rows past the stored ones count as blank. With 10 stored rows and first_row_ 4, size is 6, so
  // the range 2 to 9 tests offsets 2 to 5 and treats 6 to 8 as blank. The first test keeps the
  // unsigned subtraction from wrapping.
  const std::uint64_t size = kinds_.size() > first_row_ ? kinds_.size() - first_row_ : 0;
  const std::uint64_t stored_end = std::max(begin, std::min(end, size));
  std::size_t count = offsets.size();
  // Makes room for every row to match, so the loops can write without checking; the last resize
  // trims the surplus.
  offsets.resize(count + (end - begin));
  std::uint32_t* out = offsets.data();
  if (number_scan_) {
    // The walk's own loop: only numbers near the operand and rows holding no number leave it.
    const double* numbers = typed_.numbers.data() + first_row_;
    const double above_from = above_from_;
    const double below_from = below_from_;
    const bool above = above_;
    const bool below = below_;
    for (std::uint64_t offset = begin; offset < stored_end; ++offset) {
      const double a = numbers[offset];
      // Both comparisons are false for NaN, which sends the row to row_matches. Rows without a
      // number must hold NaN in typed_.numbers, or the thresholds would answer for them.
      const bool match = a > above_from   ? above
                         : a < below_from ? below
                                          : row_matches(first_row_ + offset);
      // The offset is written every time and count moves on only for a match, so a rejected offset
      // is overwritten by the next one. This avoids a branch on the result.
      out[count] = static_cast<std::uint32_t>(offset);
      count += match;
    }
  } else {
    for (std::uint64_t offset = begin; offset < stored_end; ++offset) {
      out[count] = static_cast<std::uint32_t>(offset);
      count += row_matches(first_row_ + offset);
    }
  }
  if (blank_) {
    for (std::uint64_t offset = stored_end; offset < end; ++offset)
      out[count++] = static_cast<std::uint32_t>(offset);
  }
  offsets.resize(count);
}

// Filters in place and keeps the order. The write position cannot overtake the read position, so
// no unread offset is lost.
void ColumnCriterion::keep(std::vector<std::uint32_t>& offsets) const {
  std::size_t count = 0;
  for (const std::uint32_t offset : offsets) {
    offsets[count] = offset;
    count += matches(offset);
  }
  offsets.resize(count);
}

// Evaluates the criterion on the row that text_rows names for this text number and stores 0 or 1.
// Although const, it writes to text_answers_, so threads must not share one object without
// locking.
bool ColumnCriterion::first_text_answer(std::uint32_t text_number) const {
  const bool answer = criterion_.matches(values_[typed_.text_rows[text_number]]);
  text_answers_[text_number] = answer ? 1 : 0;
  return answer;
}

bool criterion_matches(const ParsedCriterion& criterion, const Value& value) {
  return criterion.matches(value);
}

std::expected<ParsedCriterion, ErrorKind> parse_criterion(const Value& value) {
  switch (value.kind()) {
    case ValueKind::Empty:
      // An empty criterion value means equal to zero, so it does not match blank cells.
      return ParsedCriterion(CriterionOp::Eq, 0.0);
    case ValueKind::Number:
      return ParsedCriterion(CriterionOp::Eq, value.number());
    case ValueKind::Bool:
      return ParsedCriterion(CriterionOp::Eq, value.as_bool());
    case ValueKind::Error:
      // An error value is passed on as a failure, while text spelling an error becomes an operand
      // to search for.
      return std::unexpected(value.error());
    case ValueKind::Array:
      if (value.array().data.empty()) return std::unexpected(ErrorKind::Value);
      // Arrays hold scalars only, so this goes one level deep.
      return parse_criterion(value.array().data.front());
    case ValueKind::Text:
      break;
  }
  const std::string_view text = value.as_text();
  if (text.empty()) return ParsedCriterion(CriterionOp::Eq, BlankOperand{});
  CriterionOp op = CriterionOp::Eq;
  std::size_t taken = 0;
  // Two-character operators are tested first; otherwise ">=5" would be read as ">" with the
  // operand "=5".
  if (text.starts_with("<>")) {
    op = CriterionOp::Ne;
    taken = 2;
  } else if (text.starts_with(">=")) {
    op = CriterionOp::Ge;
    taken = 2;
  } else if (text.starts_with("<=")) {
    op = CriterionOp::Le;
    taken = 2;
  } else if (text[0] == '<' || text[0] == '=' || text[0] == '>') {
    op = text[0] == '<' ? CriterionOp::Lt : (text[0] == '=' ? CriterionOp::Eq : CriterionOp::Gt);
    taken = 1;
  }
  const std::string_view rest = text.substr(taken);
  // A lone "=" gets a different operand from empty text or a lone "<>", because raw_match has one
  // case that accepts empty text and one that takes only empty cells.
  if (rest.empty()) {
    if (op == CriterionOp::Eq) return ParsedCriterion(op, EmptyCellOperand{});
    return ParsedCriterion(op, BlankOperand{});
  }
  // The order decides the type: number, boolean, error, then text. A "#" word that is no known
  // error falls through to text.
  if (const auto number = text_to_number(rest)) return ParsedCriterion(op, *number);
  if (platform::ascii::iequals(rest, "false")) return ParsedCriterion(op, false);
  if (platform::ascii::iequals(rest, "true")) return ParsedCriterion(op, true);
  if (rest[0] == '#') {
    if (const auto kind = parse_error_literal(rest)) return ParsedCriterion(op, *kind);
  }
  return ParsedCriterion(op, std::string(rest));
}

}  // namespace norva::formula
