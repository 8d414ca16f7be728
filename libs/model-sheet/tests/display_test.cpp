/*
 * Checks how cell values turn into text: through number format codes, fitted to a column's width,
 * and as the text put into the editor. It also covers the ids of built-in formats and the
 * references generated for sheets and ranges. Two tests go beyond fixed examples. One compares the
 * fitting with a slow search that measures each candidate, and the other feeds edit texts back to
 * the input parser and expects the very same number.
 */
#include "norva/model_sheet/display.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "norva/engine_formula/entry.hpp"

namespace norva::model {
namespace {

using formula::ErrorKind;
using formula::Value;

TEST(BuiltinNumberFormats, BothDirections) {
  EXPECT_EQ(builtin_number_format(0), "General");
  EXPECT_EQ(builtin_number_format(23), "General");
  EXPECT_EQ(builtin_number_format(14), "mm-dd-yy");
  EXPECT_EQ(builtin_number_format(32), "h:mm:ss");
  EXPECT_EQ(builtin_number_format(58), "m/d/yyyy");
  EXPECT_EQ(builtin_number_format(59), std::nullopt);
  EXPECT_EQ(builtin_number_format(65535), std::nullopt);
  EXPECT_EQ(builtin_number_format(13), "# ?\?/?\?");
  EXPECT_EQ(builtin_number_format(37), "#,##0 ;(#,##0)");
  EXPECT_EQ(builtin_number_format(39), "#,##0.00;(#,##0.00)");
  EXPECT_EQ(builtin_number_format(5), "\"$\"#,##0_);\\(\"$\"#,##0\\)");
  // The way back accepts General in any case, but other codes must match to the letter: a small e,
  // a missing blank or a leading blank finds nothing.
  EXPECT_EQ(builtin_number_format_id("GENERAL"), 0);
  EXPECT_EQ(builtin_number_format_id("h:mm:ss"), 21);
  // Id 58 gives this code, yet the code gives no id, so the two directions are not full inverses.
  EXPECT_EQ(builtin_number_format_id("m/d/yyyy"), std::nullopt);
  EXPECT_EQ(builtin_number_format_id("#,##0;(#,##0)"), std::nullopt);
  EXPECT_EQ(builtin_number_format_id("0.00e+00"), std::nullopt);
  EXPECT_EQ(builtin_number_format_id(" General"), std::nullopt);
  for (std::uint16_t id = 0; id <= 49; ++id) {
    // Ids 23 to 36 are left out because their codes may belong to a lower id: 32 gives h:mm:ss,
    // and that code leads back to 21.
    if (id > 22 && id < 37) continue;
    EXPECT_EQ(builtin_number_format_id(*builtin_number_format(id)), id);
  }
}

TEST(CellDisplay, ValuesUnderCodes) {
  // The flag general is expected for a number shown without a code, and overflow for a number its
  // date code cannot show.
  struct Case {
    Value value;
    std::optional<std::string_view> code;
    std::string text;
    bool general = false;
    bool overflow = false;
  };
  Value empty_array{formula::Array{}};
  // An array is shown by its first element, so 0.5 under 0% reads 50%. An empty array has none and
  // shows #VALUE!.
  Value array{formula::Array{1, 2, {Value(0.5), Value(2)}}};
  // Date codes cover the serials 0 to 2958465, and one step beyond either end gives "#####" with
  // overflow set. Booleans and errors ignore the code, and text follows it only through an @
  // section.
  const Case cases[] = {
      {Value(), "0.00", ""},
      {Value(1234.5), std::nullopt, "1234.5", true},
      {Value(1234.5), "#,##0.00", "1,234.50"},
      {Value(-1), "m/d/yyyy", "#####", false, true},
      {Value(2958466), "m/d/yyyy", "#####", false, true},
      {Value(0), "m/d/yyyy", "1/0/1900"},
      {Value(2958465), "m/d/yyyy", "12/31/9999"},
      {Value::boolean(true), "0.00", "TRUE"},
      {Value::boolean(false), std::nullopt, "FALSE"},
      {Value::text("abc"), "0.00", "abc"},
      {Value::text("abc"), "\"<\"@\">\"", "<abc>"},
      {Value::text("abc"), std::nullopt, "abc"},
      {Value(ErrorKind::Div0), "0.00", "#DIV/0!"},
      {empty_array, std::nullopt, "#VALUE!"},
      {array, "0%", "50%"},
  };
  for (const auto& c : cases) {
    const FormattedValue out = format_cell_value(c.value, c.code);
    EXPECT_EQ(out.text(), c.text) << c.code.value_or("(none)");
    EXPECT_EQ(out.general, c.general) << c.text;
    EXPECT_EQ(out.overflow, c.overflow) << c.text;
  }
  const FormattedValue red = format_cell_value(Value(-5), "0;[Red]0");
  // The colour comes from the section that was used: -5 falls into the second one, which is marked
  // red.
  EXPECT_EQ(red.color, 0xFF0000u);
  // The character after the asterisk is not part of the text. It is returned with the position
  // where the filling starts, here 2, just after "ab".
  const FormattedValue filled = format_cell_value(Value::text("ab"), "@*.");
  EXPECT_EQ(filled.fill_char, U'.');
  EXPECT_EQ(filled.fill_at, 2u);
  // The whole part is zero and stays blank, but the space after it is kept.
  EXPECT_EQ(format_cell_value_text(Value(0.25), "# ?/?"), " 1/4");
}

TEST(CellDisplay, TextWidths) {
  // Widths are counted in digits: a digit is 1 and a point 0.5, so "1.5" measures 2.5.
  EXPECT_DOUBLE_EQ(display_text_width("Wm"), 3.0);
  EXPECT_DOUBLE_EQ(display_text_width("1.5"), 2.5);
  // An accented letter is several bytes in UTF-8 but is measured as one character, and two
  // capitals come to 2.4.
  EXPECT_DOUBLE_EQ(display_text_width("ÄB"), 2.4);
  EXPECT_DOUBLE_EQ(display_text_width("ä"), 1.0);
  EXPECT_DOUBLE_EQ(display_text_width(""), 0.0);
  EXPECT_DOUBLE_EQ(display_text_width("(x) %"), 0.6 + 1 + 0.6 + 0.6 + 1.5);
}

TEST(CellDisplay, FitsNumbersToTheirColumn) {
  const double x = 1234.5678901;
  const FormattedValue general = format_cell_value(Value(x), std::nullopt);
  // A General number is rounded until it fits. "1234.6" measures 5.5 and goes into 6, while
  // "1234.57" would need 6.5.
  const FittedText narrow = fit_display_text(general, x, 6, 11);
  EXPECT_EQ(narrow.text(), "1234.6");
  EXPECT_FALSE(narrow.too_wide);
  EXPECT_EQ(fit_display_text(general, x, 20, 11).text(), general.text());
  // When no rounding fits, the full text is returned with the flag set, not a shortened one.
  const FittedText tiny = fit_display_text(general, x, 2, 11);
  EXPECT_TRUE(tiny.too_wide);
  EXPECT_EQ(tiny.text(), general.text());
  // A font size of 0 scales by 0.1, so eleven characters fit in a width of 1.1.
  EXPECT_FALSE(fit_display_text(general, x, 1.1, 0).too_wide);
  // A number with a fixed code is not rounded further. Its text measures 8.5, so it fits a width
  // of 9 and is too wide for 4.
  const FormattedValue fixed = format_cell_value(Value(x), "0.0000");
  const FittedText kept = fit_display_text(fixed, x, 4, 11);
  EXPECT_TRUE(kept.too_wide);
  EXPECT_TRUE(display_too_wide(fixed, x, 4, 11));
  EXPECT_FALSE(display_too_wide(fixed, x, 9, 11));
  EXPECT_EQ(kept.text(), "1234.5679");
  const FormattedValue overflow = format_cell_value(Value(-1), "d-mmm");
  // A value its code cannot show counts as too wide in a column of any width.
  EXPECT_TRUE(fit_display_text(overflow, -1, 100, 11).too_wide);
  EXPECT_TRUE(display_too_wide(overflow, -1, 100, 11));
  EXPECT_TRUE(fit_display_text(general, x, std::nan(""), 11).too_wide);
}

// Fitting measured the plain way: every candidate width from the widest down, each text
// measured character by character.
struct Measured {
  // The expected result, in the same two parts that are compared with FittedText.
  std::string text;
  bool too_wide;
};
Measured fit_by_measuring(const FormattedValue& formatted, double column_width, double font_size) {
  // Widths are meant for a font size of 11, and the floor of 0.1 keeps a size of 0 from dividing
  // by zero below.
  const double scale = std::max(font_size / 11, 0.1);
  const double limit = column_width + 0.01;
  if (display_text_width(formatted.text()) * scale <= limit) return {formatted.text(), false};
  const double columns = std::floor(column_width / scale);
  // The negated comparison also catches NaN, and together with the zero case it keeps a negative
  // or undefined number out of the cast to an unsigned type.
  const std::size_t widest = !(columns > 0) ? 0 : static_cast<std::size_t>(std::min(columns, 11.0));
  // The width is unsigned, so the loop has to stop at 1. If the widest is 0, it does not run at
  // all.
  for (std::size_t width = widest; width >= 1; --width) {
    // Only a value formatted as General carries general_number, so other formats must not get this
    // far.
    const formula::GeneralText candidate = formatted.general_number->fit(width);
    if (candidate.size() > 0 && display_text_width(candidate.view()) * scale <= limit) {
      return {std::string(candidate.view()), false};
    }
  }
  return {formatted.text(), true};
}

// General texts of both signs with and without a point, scientific ones, in columns whose edge
// falls exactly on a text's width and just either side of it, at several font sizes.
TEST(CellDisplay, GeneralFitsAsMeasuringEachText) {
  std::vector<double> values = {0,           1,           -1,       0.5,          -0.5,
                                12345678901, -1234567890, 1e-7,     -2.5e-12,     1.5e200,
                                123.456,     -98765.4321, 99999.95, -0.000123456, 1234.5678901};
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> exponents(-6, 13);
  // Drawing the exponent and not the value spreads the numbers evenly over the sizes from 1e-6 to
  // 1e13, with the sign changing each time.
  for (int i = 0; i < 200; ++i)
    values.push_back(std::pow(10.0, exponents(random)) * (i % 2 ? -1 : 1));
  for (const double x : values) {
    const FormattedValue general = format_cell_value(Value(x), nullptr);
    for (const double font_size : {11.0, 8.0, 14.5, 0.0}) {
      for (int tenths = 0; tenths <= 130; ++tenths) {
        // The fitting allows 0.01 more than the column. An edge of -0.01 therefore puts the limit
        // on a full tenth, -0.0100001 just below it and 0.0 above it.
        for (const double edge : {-0.01, -0.0100001, 0.0}) {
          const double column = tenths / 10.0 + edge;
          const Measured want = fit_by_measuring(general, column, font_size);
          const FittedText got = fit_display_text(general, x, column, font_size);
          ASSERT_EQ(got.text(), want.text) << x << " in " << column << " at " << font_size;
          ASSERT_EQ(got.too_wide, want.too_wide) << x << " in " << column << " at " << font_size;
          ASSERT_EQ(display_too_wide(general, x, column, font_size), want.too_wide)
              << x << " in " << column << " at " << font_size;
        }
      }
    }
  }
}

TEST(CellEditText, DatesTimesAndPercents) {
  // The edit text ignores the cell's own layout and uses one fixed form. A part of a day adds the
  // time, and a serial below 1 under a time code shows the time alone.
  EXPECT_EQ(number_edit_text(45000, "d-mmm-yy"), "3/15/2023");
  EXPECT_EQ(number_edit_text(45000.5, "d-mmm-yy"), "3/15/2023 12:00:00 PM");
  EXPECT_EQ(number_edit_text(0.75, "h:mm"), "6:00:00 PM");
  // Durations have no edit text of their own, unlike times of day.
  EXPECT_EQ(number_edit_text(45000, "[h]:mm:ss"), std::nullopt);
  EXPECT_EQ(number_edit_text(45000, "0.00"), std::nullopt);
  EXPECT_EQ(number_edit_text(0.125, "0%"), "12.5%");
  // A percent sign in quotes is plain text, so the code does not make the number a percentage.
  EXPECT_EQ(number_edit_text(0.125, "0\"%\""), std::nullopt);
  EXPECT_EQ(number_edit_text(-0.07, "0.00%"), "-7%");
  EXPECT_EQ(number_edit_text(0.125, std::nullopt), std::nullopt);
  EXPECT_EQ(number_edit_text(-1, "m/d/yyyy"), std::nullopt);
  EXPECT_EQ(number_edit_text(std::nan(""), "m/d/yyyy"), std::nullopt);
  // 0.123456 of a day is no whole second: its typed text would not read back exactly.
  EXPECT_EQ(number_edit_text(0.123456, "h:mm"), std::nullopt);
}

TEST(CellEditText, ReadsBackBitExactly) {
  std::mt19937_64 random(2024);
  std::uniform_real_distribution<double> serials(0, 2958466);
  std::uniform_real_distribution<double> fractions(-1e6, 1e6);
  std::uniform_int_distribution<std::uint64_t> bits;
  const std::string_view codes[] = {"m/d/yyyy", "h:mm:ss", "d-mmm-yy h:mm", "0%", "0.00%"};
  std::size_t read_back = 0;
  for (int i = 0; i < 20000; ++i) {
    // The five candidates are a random serial, a whole day, a whole second, a small fraction and
    // any bit pattern, which can also be NaN or infinite.
    const double candidates[] = {serials(random), std::floor(serials(random)),
                                 std::round(serials(random) * 86400) / 86400,
                                 fractions(random) / 1e3, std::bit_cast<double>(bits(random))};
    for (double x : candidates) {
      for (std::string_view code : codes) {
        const auto text = number_edit_text(x, code);
        // Having no edit text is a valid answer. The promise tested is that a text, once given,
        // reads back exactly.
        if (!text) continue;
        ++read_back;
        const auto typed = formula::parse_typed_input(*text);
        ASSERT_TRUE(typed.has_value()) << *text;
        // Comparing the bits is stricter than comparing the numbers, as it tells -0.0 from 0.0.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(typed->value), std::bit_cast<std::uint64_t>(x))
            << *text;
      }
    }
  }
  // Without a lower bound the test would pass if no text were ever produced. There are 500,000
  // pairs of number and code, and more than 20,000 must yield one.
  EXPECT_GT(read_back, 20000u);
  // Every whole-second time typed through the editor comes back with an edit text.
  for (int second = 0; second < 86400; second += 7) {
    const double x = second / 86400.0;
    const auto text = number_edit_text(x, "h:mm:ss");
    ASSERT_TRUE(text.has_value()) << second;
  }
}

TEST(GeneratedReferences, SheetPrefixesAndAbsoluteRanges) {
  EXPECT_EQ(quote_sheet_name("Sheet1"), "Sheet1!");
  EXPECT_EQ(quote_sheet_name("Bob's"), "'Bob''s'!");
  // Quotes are needed where a bare name could be read as a cell reference, contains a blank,
  // starts with a digit or is empty.
  for (const char* name : {"A1", "abc1", "R1C1", "My Sheet", "1st", ""}) {
    EXPECT_EQ(quote_sheet_name(name).front(), '\'') << name;
  }
  // A range over the full width is written as rows and one over the full height as columns. The
  // whole sheet is both, and rows win.
  EXPECT_EQ(a1_range_text(2, 0, 4, 16383), "$3:$5");
  EXPECT_EQ(a1_range_text(0, 1, 1048575, 3), "$B:$D");
  EXPECT_EQ(a1_range_text(0, 0, 0, 0), "$A$1");
  EXPECT_EQ(a1_range_text(0, 0, 4, 2), "$A$1:$C$5");
  EXPECT_EQ(a1_range_text(0, 0, 1048575, 16383), "$1:$1048576");
  EXPECT_EQ(a1_range_text(1048575, 16383, 1048575, 16383), "$XFD$1048576");
}

TEST(CellDisplay, DateCodeQuestion) {
  EXPECT_TRUE(is_date_format_code("d-mmm-yy"));
  EXPECT_FALSE(is_date_format_code("General"));
  // Neither section has a date or time part, and the text section does not change that.
  EXPECT_FALSE(is_date_format_code("0.00;@"));
}

}  // namespace
}  // namespace norva::model
