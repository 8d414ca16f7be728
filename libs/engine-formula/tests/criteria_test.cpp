/*
 * Checks how criteria such as ">5" or "a*" are parsed and which cell values they then select. The
 * tests are mostly tables that pair an input with its expected outcome. parse_criterion yields
 * either a criterion or an error kind; a parsed criterion is passed to criterion_matches with a
 * cell value, or has its operator and operand inspected directly. Wildcard matching and the
 * rounded comparison of numbers are also exercised on their own.
 */
#include "norva/engine_formula/functions/criteria.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace norva::formula {
namespace {

TEST(Wildcard, Matching) {
  // The pattern must cover the whole text, so "?b" rejects "abc". A question mark takes one
  // character rather than one byte, as "é" shows, and a tilde with nothing to escape stands for
  // itself. Case is ignored letter by letter: "ä" equals "Ä", but "ß" does not expand to "SS". The
  // long run of "a" makes a star try many positions before it fails.
  const struct {
    const char* pattern;
    const char* text;
    bool matches;
  } cases[] = {
      {"a*", "abc", true},
      {"a*", "A", true},
      {"a*", "ba", false},
      {"?b", "ab", true},
      {"?b", "b", false},
      {"?b", "abc", false},
      {"~*", "*", true},
      {"~*", "a", false},
      {"~?", "?", true},
      {"~~", "~", true},
      {"a~", "a~", true},
      {"*", "", true},
      {"*", "anything", true},
      {"", "", true},
      {"", "a", false},
      {"*b*c", "xxbyyc", true},
      {"*b*c", "xxbyy", false},
      {"a*b*c", "abcbc", true},
      {"straße", "STRASSE", false},
      {"ärger", "ÄRGER", true},
      {"?", "é", true},
      {"*x", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaay", false},
      {"**a", "a", true},
      {"a?c", "aßc", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text_matches_wildcard(c.pattern, c.text), c.matches)
        << c.pattern << " against " << c.text;
  EXPECT_TRUE(WildcardMatcher("abc").is_literal());
  EXPECT_FALSE(WildcardMatcher("a?c").is_literal());
  // An escaped star is an ordinary character, so a pattern without any active wildcard still
  // counts as literal.
  EXPECT_TRUE(WildcardMatcher("a~*c").is_literal());
}

Value text(const char* t) {
  return Value(std::string(t));
}
Value logical(bool b) {
  return Value::boolean(b);
}

// Each criterion against the same row of cell values; the expected string marks the matches.
TEST(Criteria, SelectsCells) {
  // The position of a cell here is its position in each string of marks below, so adding or moving
  // a cell means changing all of those strings.
  const std::vector<Value> cells = {
      Value(),               // 0 blank
      text(""),              // 1 empty text
      Value(5),              // 2
      text("5"),             // 3
      text(" 5.0 "),         // 4
      logical(true),         // 5
      text("TRUE"),          // 6
      Value(0),              // 7
      text("ab"),            // 8
      text("A"),             // 9
      text("C"),             // 10
      text("ba"),            // 11
      text("_"),             // 12
      Value(ErrorKind::NA),  // 13
      Value(6),              // 14
      text("6"),             // 15
      text("*"),             // 16
      text("B"),             // 17
  };
  // Equality with 5 selects the number and the texts "5" and " 5.0 ", but ">5" selects the number
  // 6 and not the text "6". A blank criterion acts as zero, unlike an empty text. The underscore
  // lies between upper and lower case letters in ASCII, so ">b" selecting it shows that letters
  // are ordered as upper case. ">1/1/2024" compares as text: it selects the text "5" but not the
  // number 5.
  const struct {
    Value criterion;
    const char* selected;  // one mark per cell: x selected, . not
  } cases[] = {
      {text(""), "xx................"},      {text("="), "x................."},
      {text("<>"), "..xxxxxxxxxxxxxxxx"},    {Value(), ".......x.........."},
      {text("5"), "..xxx............."},     {Value(5), "..xxx............."},
      {text(">5"), "..............x..."},    {text("<>5"), "xx...xxxxxxxxxxxxx"},
      {text("a*"), "........xx........"},    {text("?b"), "........x........."},
      {text("~*"), "................x."},    {text("*"), ".x.xx.x.xxxxx..xxx"},
      {text(">b"), "......x...xxx....."},    {text("<b"), ".x.xx...xx.....xx."},
      {text("TRUE"), ".....x............"},  {text("=true"), ".....x............"},
      {text(" true"), ".................."}, {logical(true), ".....x............"},
      {text("#N/A"), ".............x...."},  {text("<>#N/A"), "xxxxxxxxxxxxx.xxxx"},
      {text(">#N/A"), ".................."}, {text(">1/1/2024"), "...x..x.xxxxx..x.x"},
  };
  for (const auto& c : cases) {
    const auto criterion = parse_criterion(c.criterion);
    ASSERT_TRUE(criterion.has_value());
    std::string got;
    for (const Value& cell : cells)
      got.push_back(criterion_matches(*criterion, cell) ? 'x' : '.');
    // as_text is called just for criteria that hold text; the blank, number and logical ones share
    // a fixed label.
    const std::string label =
        c.criterion.is_text() ? "\"" + c.criterion.as_text() + "\"" : "non-text criterion";
    EXPECT_EQ(got, c.selected) << label;
  }
}

TEST(Criteria, ParsesOperatorsOnBytes) {
  // "=>" is not an operator, so "=>5" is read as "=" followed by the text ">5". An operator alone
  // has no text to compare: "<" gives a blank operand and "=" the empty cell operand. An error
  // name must fill the operand exactly, so "#N/A " with its trailing space stays text, whereas ">
  // 5" still reads as a number.
  const struct {
    const char* text;
    CriterionOp op;
    CriterionOperand operand;
  } cases[] = {
      {">=10", CriterionOp::Ge, 10.0},
      {"<=-1.5", CriterionOp::Le, -1.5},
      {"<>x", CriterionOp::Ne, std::string("x")},
      {"=>5", CriterionOp::Eq, std::string(">5")},
      {"<", CriterionOp::Lt, BlankOperand{}},
      {"=", CriterionOp::Eq, EmptyCellOperand{}},
      {"50%", CriterionOp::Eq, 0.5},
      {"$1,000", CriterionOp::Eq, 1000.0},
      {"FaLsE", CriterionOp::Eq, false},
      {"<>#div/0!", CriterionOp::Ne, ErrorKind::Div0},
      {"#N/A ", CriterionOp::Eq, std::string("#N/A ")},
      {"> 5", CriterionOp::Gt, 5.0},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_criterion(text(c.text));
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed->op(), c.op) << c.text;
    EXPECT_EQ(parsed->operand(), c.operand) << c.text;
  }
  // An error used as a criterion comes back as its own kind, while an array without elements gives
  // a Value error.
  EXPECT_EQ(parse_criterion(Value(ErrorKind::Ref)).error(), ErrorKind::Ref);
  EXPECT_EQ(parse_criterion(Value(Array{})).error(), ErrorKind::Value);
  Array first_counts;
  first_counts.rows = 1;
  first_counts.cols = 2;
  // The first element alone decides the criterion, so the error beside it does not make the parse
  // fail.
  first_counts.data = {text(">3"), Value(ErrorKind::NA)};
  EXPECT_EQ(parse_criterion(Value(first_counts))->op(), CriterionOp::Gt);
}

TEST(Criteria, NumbersCompareAtFifteenDigits) {
  // In doubles 0.1 + 0.2 is slightly above 0.3, and the two become equal once rounded to fifteen
  // digits.
  EXPECT_EQ(compare_rounded(0.1 + 0.2, 0.3), 0);
  EXPECT_EQ(compare_rounded(1, 2), -1);
  EXPECT_EQ(compare_rounded(2, 1), 1);
  EXPECT_EQ(compare_rounded(1e300, 1.0000000000001e300), -1);
  EXPECT_EQ(compare_rounded(-0.0, 0.0), 0);
  // NaN is neither below nor above a number, and the comparison reports 0 for it, the same result
  // as for equal numbers.
  EXPECT_EQ(compare_rounded(std::nan(""), 1), 0);
  const auto criterion = parse_criterion(text("0.3"));
  EXPECT_TRUE(criterion_matches(*criterion, Value(0.1 + 0.2)));
  const auto below = parse_criterion(text("<0.3"));
  EXPECT_FALSE(criterion_matches(*below, Value(0.1 + 0.2)));
}

}  // namespace
}  // namespace norva::formula
