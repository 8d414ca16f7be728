/*
 * Fixes how cell values turn into numbers, text and booleans, and how they compare, mostly through
 * tables of inputs and exact results. A conversion that can fail returns either its result or an
 * error kind, so tests compare it directly with a plain value or look at error(). Text output and
 * ordering work as if numbers had 15 significant digits, which makes 0.1 + 0.2 count as 0.3.
 * values_equal stands apart from both: it compares exactly and does not convert between types.
 */
#include "norva/engine_formula/value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace norva::formula {
namespace {

TEST(Value, NumberToText) {
  // Rounding to 15 digits comes before the choice of notation: 999999999999999.6 rounds up to
  // 1E+15 and is then written with an exponent, while 999999999999999 still fits in plain digits.
  // On the small side 1e-9 is written out and 1.5e-10 is not. Negative zero loses its sign.
  const struct {
    double x;
    const char* text;
  } cases[] = {
      {0.1 + 0.2, "0.3"},
      {-0.0, "0"},
      {0, "0"},
      {999999999999999, "999999999999999"},
      {999999999999999.6, "1E+15"},
      {100000000000000, "100000000000000"},
      {1e-9, "0.000000001"},
      {1.5e-10, "1.5E-10"},
      {123456789.123456789, "123456789.123457"},
      {-1e20, "-1E+20"},
      {1.0 / 3, "0.333333333333333"},
      {-2.5, "-2.5"},
      {1e15, "1E+15"},
      {-2.5e20, "-2.5E+20"},
      {123456789012345678.0, "1.23456789012346E+17"},
      {1e100, "1E+100"},
      {1e-300, "1E-300"},
      {5e-324, "5E-324"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(number_to_text(c.x), c.text) << c.x;
}

TEST(Value, RoundTo15DigitsTiesToEvenOnTheExactValue) {
  // Both numbers have 16 digits and end in 5, an exact tie. The 15th digit decides: the odd 5 goes
  // up to 6, and the even 4 in the next line stays.
  EXPECT_EQ(round_to_15_digits(1234567890123455.0), 1234567890123460.0);
  EXPECT_EQ(round_to_15_digits(1234567890123445.0), 1234567890123440.0);
  EXPECT_EQ(round_to_15_digits(0.1 + 0.2), 0.3);
  // NaN is not equal to itself, so it needs isnan; likewise -0.0 equals 0.0, so the last check
  // reads the sign bit.
  EXPECT_TRUE(std::isnan(round_to_15_digits(std::nan(""))));
  EXPECT_EQ(round_to_15_digits(-std::numeric_limits<double>::infinity()),
            -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::signbit(round_to_15_digits(-0.0)));
}

TEST(Value, TextToNumber) {
  // Blanks are dropped at the ends only, so " 12% " is read and "5 %" is not. After a comma
  // exactly three digits must follow, but the first group may be longer: "1234,567" is a number,
  // "12,34" and "1,2345" are not. A sign goes before the "$". A number too large for a double is
  // refused, whereas one too small becomes 0.
  const struct {
    const char* text;
    std::optional<double> number;
  } cases[] = {
      {" 12% ", 0.12},
      {"1,234", 1234},
      {"12,34", std::nullopt},
      {"-$1,000.5", -1000.5},
      {"$-5", std::nullopt},
      {"$5", 5},
      {"+5", 5},
      {"5.", 5},
      {".5", 0.5},
      {"1E+05", 100000},
      {"1e", std::nullopt},
      {"1e999", std::nullopt},
      {"", std::nullopt},
      {"%", std::nullopt},
      {"5%%", std::nullopt},
      {"5 %", std::nullopt},
      {"1,234,567", 1234567},
      {"1234,567", 1234567},
      {"1,23", std::nullopt},
      {",123", std::nullopt},
      {"1,,234", std::nullopt},
      {"1,2345", std::nullopt},
      {"1,234.5", 1234.5},
      {"1.5,000", std::nullopt},
      {".", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"\t\n42\r\f", 42},
      {"\v42", std::nullopt},
      {"1e-400", 0},
      {"0.0000e500", 0},
      {"1 2", std::nullopt},
      {"--1", std::nullopt},
      {"2.5e-3", 0.0025},
      {"abc", std::nullopt},
      {"0x10", std::nullopt},
  };
  // The comparison is exact, so "12%" has to give the very double that the literal 0.12 stands
  // for.
  for (const auto& c : cases)
    EXPECT_EQ(text_to_number(c.text), c.number) << c.text;
}

TEST(Value, Coercions) {
  EXPECT_EQ(value_to_number(Value()), 0.0);
  EXPECT_EQ(value_to_number(Value::boolean(true)), 1.0);
  // The comma is followed by one digit, so the text is no number and gives the Value error. An
  // error passed in, as with NA below, comes back unchanged.
  EXPECT_EQ(value_to_number(Value::text("1,5")).error(), ErrorKind::Value);
  EXPECT_EQ(value_to_number(Value::text(" 2 ")), 2.0);
  EXPECT_EQ(value_to_number(Value(ErrorKind::NA)).error(), ErrorKind::NA);
  // An array stands for its top left element, here 7; an empty one has none and gives the Value
  // error.
  EXPECT_EQ(value_to_number(Value(Array{1, 2, {Value(7), Value(8)}})), 7.0);
  EXPECT_EQ(value_to_number(Value(Array{})).error(), ErrorKind::Value);

  EXPECT_EQ(value_to_text(Value(0.1 + 0.2)), "0.3");
  EXPECT_EQ(value_to_text(Value::boolean(false)), "FALSE");
  EXPECT_EQ(value_to_text(Value()), "");
  // A string literal is a pointer, which C++ converts to bool more readily than to a class type,
  // so this makes sure that it becomes text.
  EXPECT_EQ(Value("abc").kind(), ValueKind::Text);
  EXPECT_EQ(value_to_text(Value(ErrorKind::Div0)).error(), ErrorKind::Div0);

  EXPECT_EQ(value_to_bool(Value::text("true")), true);
  EXPECT_EQ(value_to_bool(Value::text("FaLsE")), false);
  // Unlike text read as a number, text read as a boolean is not trimmed, and digits are not
  // accepted either.
  EXPECT_EQ(value_to_bool(Value::text(" TRUE")).error(), ErrorKind::Value);
  EXPECT_EQ(value_to_bool(Value::text("1")).error(), ErrorKind::Value);
  EXPECT_EQ(value_to_bool(Value(0.0001)), true);
  EXPECT_EQ(value_to_bool(Value(0)), false);
  // Whatever is not equal to zero counts as true, and that includes NaN.
  EXPECT_EQ(value_to_bool(Value(std::nan(""))), true);
  EXPECT_EQ(value_to_bool(Value()), false);
}

TEST(Value, CompareValues) {
  using O = std::weak_ordering;
  const Value one(1);
  // An empty value takes the type of the other side, so it equals empty text, FALSE and 0. Between
  // types, numbers come before text and text before booleans. Text is compared without regard to
  // case, with "ß" equal to "SS". If both sides are errors, the left one is returned. NaN has no
  // order of its own and counts as equivalent to 5.
  const struct {
    Value left, right;
    std::expected<O, ErrorKind> result;
  } cases[] = {
      {Value(), Value::text(""), O::equivalent},
      {Value(), Value::boolean(false), O::equivalent},
      {Value(), Value(0), O::equivalent},
      {Value(), Value(-1), O::greater},
      {Value(), Value(), O::equivalent},
      {Value::text("abc"), Value::text("ABC"), O::equivalent},
      {Value::text("ab"), Value::text("abc"), O::less},
      {Value::text("straße"), Value::text("STRASSE"), O::equivalent},
      {Value::text("é"), Value::text("É"), O::equivalent},
      {Value::text("a"), Value::text("B"), O::less},
      {Value(1), Value::text("1"), O::less},
      {Value::boolean(true), Value::text("zzz"), O::greater},
      {Value::boolean(false), Value::boolean(true), O::less},
      {Value(0.1 + 0.2), Value(0.3), O::equivalent},
      {Value(2), Value(1), O::greater},
      {Value(ErrorKind::NA), Value(ErrorKind::Div0), std::unexpected(ErrorKind::NA)},
      {Value(1), Value(ErrorKind::Ref), std::unexpected(ErrorKind::Ref)},
      {Value(Array{1, 1, {Value(1)}}), Value(1), O::equivalent},
      {Value(Array{}), Value(1), std::unexpected(ErrorKind::Value)},
      {Value(1), Value(Array{}), std::unexpected(ErrorKind::Value)},
      {Value(std::nan("")), Value(5), O::equivalent},
  };
  for (const auto& c : cases) {
    // Errors have no text form, so the failure message shows "?" for them.
    EXPECT_EQ(compare_values(c.left, c.right), c.result)
        << value_to_text(c.left).value_or("?") << " vs " << value_to_text(c.right).value_or("?");
  }
}

TEST(Value, ArraysAndTopLeft) {
  EXPECT_FALSE(array_from_values(2, 2, {Value(1)}).has_value());
  // The product of the two sizes is 2 to the power of 32, which wraps to 0 in 32 bits and would
  // then match the empty list.
  EXPECT_FALSE(array_from_values(0x10000, 0x10000, {}).has_value());
  // An array given as an element is replaced by its top left value, so arrays do not nest.
  const auto array = array_from_values(1, 2, {Value(1), Value(Array{1, 1, {Value::text("x")}})});
  ASSERT_TRUE(array.has_value());
  EXPECT_TRUE(values_equal(*array, Value(Array{1, 2, {Value(1), Value::text("x")}})));
  EXPECT_EQ(top_left_value(Value(Array{})).error(), ErrorKind::Value);
  EXPECT_EQ(top_left_value(*array).number(), 1);
  EXPECT_EQ(first_value_or_error({}).error(), ErrorKind::Value);
  EXPECT_EQ(first_value_or_error({Value(3), Value(4)}).number(), 3);
}

TEST(Value, ErrorLiterals) {
  for (std::size_t code = 0; code < kErrorKindCount; ++code) {
    const auto kind = static_cast<ErrorKind>(code);
    // Each kind must come back from its own text, so no two kinds can share a spelling.
    EXPECT_EQ(parse_error_literal(error_text(kind)), kind);
  }
  EXPECT_EQ(error_text(ErrorKind::Div0), "#DIV/0!");
  EXPECT_EQ(parse_error_literal("#spill!"), ErrorKind::Spill);
  EXPECT_EQ(parse_error_literal("#n/a"), ErrorKind::NA);
  // Letter case is ignored, but the final "!" is required and blanks are not trimmed. The message
  // quotes the text as it was given.
  EXPECT_EQ(parse_error_literal("#NULL").error(), "unknown error literal `#NULL`");
  EXPECT_FALSE(parse_error_literal(" #N/A").has_value());
}

TEST(Value, ValuesEqualIsExact) {
  EXPECT_TRUE(values_equal(Value(1), Value(1.0)));
  EXPECT_TRUE(values_equal(Value(0.0), Value(-0.0)));
  EXPECT_FALSE(values_equal(Value(std::nan("")), Value(std::nan(""))));
  EXPECT_FALSE(values_equal(Value::text("a"), Value::text("A")));
  // Here an empty value differs from 0, although compare_values calls the two equivalent.
  EXPECT_FALSE(values_equal(Value(), Value(0)));
  EXPECT_TRUE(values_equal(Value(), Value()));
  // The elements are the same, but the shape counts as well: one row of two is not two rows of
  // one.
  EXPECT_FALSE(values_equal(Value(Array{1, 2, {Value(1), Value(2)}}),
                            Value(Array{2, 1, {Value(1), Value(2)}})));
  EXPECT_FALSE(values_equal(Value(ErrorKind::NA), Value(ErrorKind::Ref)));
}

// A view without data (a reader's empty string) makes an empty text; copying its bytes from null,
// which the sanitized build reports, is undefined even for none.
TEST(Value, SharedTextsOfEmptyViews) {
  for (std::string_view text :
       {std::string_view(), std::string_view("x", 0), std::string_view("ab")}) {
    const SharedText shared(text);
    EXPECT_EQ(shared.view(), text);
    // A copy must show the same text as the value it was made from, also when that is empty.
    EXPECT_EQ(SharedText(shared).view(), text);
  }
}

}  // namespace
}  // namespace norva::formula
