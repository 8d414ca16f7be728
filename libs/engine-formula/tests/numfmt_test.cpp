/*
 * Checks number-format codes from both ends: rendering tests compare finished text, colour and
 * fill with expected values, while parsing tests inspect the sections and tokens that codes break
 * into. One table of codes serves three tests, which render it from code text, compare that with
 * compiled codes, and repeat it under a German locale, so a new row is exercised by all three.
 * General text and the splitting of decimals have tests of their own, as their rounding shows up
 * in rendered results. Random inputs come from fixed seeds, so a failure can be repeated by
 * running the same build again.
 */
#include "norva/engine_formula/numfmt.hpp"

#include "norva/engine_formula/entry.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <locale>
#include <random>
#include <string>

namespace norva::formula {
namespace {

// Colours are packed as 0xRRGGBB, the form in which both a rendered result and a parsed section
// report them.
constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kBlue = 0x0000FF;

// The defaults carry meaning: a row that leaves them out asserts that no colour and no fill come
// back and that the General flag is off.
struct RenderCase {
  double value;
  std::string code;
  std::string text;
  std::optional<std::uint32_t> color = std::nullopt;
  std::optional<char32_t> fill = std::nullopt;
  // Offset in the text where the fill belongs: 42 under `#,##0*-` has 2, behind both digits. With
  // two fills, as in `*x0*y`, the first is the one expected, at 0.
  std::size_t fill_index = 0;
  // True where General supplies the number, even beside a colour or a literal minus, but false
  // once digit placeholders join it, as in `0.0 General`.
  bool general = false;
};

// (value, code) -> (text, colour, fill, General flag).
const RenderCase kRenderCases[] = {
    // General and the bare word
    {1234.5, "", "1234.5", {}, {}, 0, true},
    {1234.5, " general ", "1234.5", {}, {}, 0, true},
    {-1234567890123, "General", "-1.2346E+12", {}, {}, 0, true},
    {-5, "[Red]General", "-5", kRed, {}, 0, true},
    {-5, "General;-General", "-5", {}, {}, 0, true},
    {2.5, "0.0 General", "0.0 2.5", {}, {}, 0, false},
    // digits, grouping, scaling, percent
    {1234.5, "#,##0", "1,235"},
    {1234567, "#,##0", "1,234,567"},
    {0.5, "#.##", ".5"},
    {0, "#,##0.00", "0.00"},
    {1.5, "0.0#", "1.5"},
    {1.5, "0.0?", "1.5 "},
    {1234567, "#,##0,", "1,235"},
    {1234567, "0.0,,", "1.2"},
    {1.25, "0.0,0", "1.25"},
    {0.125, "0%", "13%"},
    {0.125, "0.00%", "12.50%"},
    {1234, "00-00", "12-34"},
    {123, "0-0", "12-3"},
    {5, ",0", ",5"},
    {1.005, "0.00", "1.01"},
    {2.675, "0.00", "2.68"},
    {-0.001, "0.00", "-0.00"},
    {-0.3, "#", ""},
    {-5, "$#,##0", "-$5"},
    {-1234.5, "#,##0.00;[Red]-#,##0.00", "-1,234.50", kRed},
    {5, "0.00_);(0.00)", "5.00 "},
    {-5, "0.00_);(0.00)", "(5.00)"},
    {2, "[Blue]0.00", "2.00", kBlue},
    {-2, "[Blue]0.00", "-2.00", kBlue},
    {5, ";;;", ""},
    {-5, "0;;", ""},
    {0, "0;;", ""},
    {-5, "@", "-5"},
    {-5, "0;@", "-5"},
    {7, "\"abc\"", "abc"},
    {-7, "\"abc\"", "abc"},
    // fills
    {42, "* #,##0", "42", {}, U' ', 0},
    {42, "#,##0*-", "42", {}, U'-', 2},
    {42, "*x0*y", "42", {}, U'x', 0},
    // sections and conditions
    {5, "0;-0;0.00", "5"},
    {-5, "0;-0;0.00", "-5"},
    {0, "0;-0;0.00", "0.00"},
    {-5, "[<0]\"neg\";0", "neg"},
    {5, "[<0]\"neg\";0", "5"},
    {50, "[>100]0;[<-100]-0;0.00", "50.00"},
    {-200, "[>100]0;[<-100]-0;0.00", "-200"},
    {5, "[>100]0", "5"},
    {-3, "[>=-5]0;0", "-3"},
    // scientific and engineering
    {12345, "0.00E+00", "1.23E+04"},
    {0.00012345, "0.00E+00", "1.23E-04"},
    {12345, "##0.0E+0", "12.3E+3"},
    {0.0012345, "##0.0E+0", "1.2E-3"},
    {9.96, "0.0E+0", "1.0E+1"},
    {0, "0.00E+00", "0.00E+00"},
    {-12345, "0.00E+00", "-1.23E+04"},
    {12345, "0.00E-00", "1.23E04"},
    // fractions
    {1.5, "# ?/?", "1 1/2"},
    {0.25, "# ?/?", " 1/4"},
    {2, "# ?/?", "2    "},
    {0, "# ?/?", "0    "},
    {3.14159265, "# ?\?/?\?", "3 14/99"},
    {0.333, "# ?\?/?\?", "  1/3 "},
    {1.5, "?/?", "3/2"},
    {0.99, "# ?/8", "1    "},
    {0.3, "# ?/8", " 2/8"},
    {-2.1875, "# ?\?/?\?", "-2  3/16"},
    {0.5, "# ?/10", " 5/10"},
    {0.5, "# 0/100", " 50/100"},
    {0, "?/?", "0/1"},
    {0.3, "# ?/?", " 2/7"},  // the semiconvergent 2/7 beats the convergent 1/3
    {3.14159265, "# ?/?", "3 1/7"},
    // Eight denominator placeholders search at most seven digits.
    {0.1234567, "0 ?\?\?\?\?\?\?\?/?\?\?\?\?\?\?\?", "0  1116184/9041097 "},
    // dates and times
    {1, "m/d/yyyy", "1/1/1900"},
    {60, "m/d/yyyy", "2/29/1900"},
    {61, "m/d/yyyy", "3/1/1900"},
    {0, "m/d/yyyy", "1/0/1900"},
    {2958465, "m/d/yyyy", "12/31/9999"},
    {1, "dddd", "Sunday"},
    {0, "dddd", "Saturday"},
    {45000, "ddd d mmm yyyy", "Wed 15 Mar 2023"},
    {45000, "[$-407]dddd, d. mmmm yyyy", "Mittwoch, 15. März 2023"},
    {45000, "[$-407]ddd", "Mi"},
    {1, "[$-C07]mmmm", "Jänner"},
    {32, "[$-C07]mmmm", "Februar"},
    {1, "[$-C07]mmm", "Jän"},
    {45000, "[$-de-AT]mmmmm", "M"},
    {45000, "[$€-407]#,##0", "€45,000"},
    {0.5, "h:mm AM/PM", "12:00 PM"},
    {0, "h:mm AM/PM", "12:00 AM"},
    {0.75, "h:mm a/p", "6:00 p"},
    {0.75, "hh:mm", "18:00"},
    {1.5, "[h]:mm", "36:00"},
    {1.5, "[mm]", "2160"},
    {0.000011574, "[ss]", "01"},
    {0.6 / 86400, "h:mm:ss", "0:00:01"},
    {0.6 / 86400, "h:mm:ss.0", "0:00:00.6"},
    {1.25 / 86400, "ss.0000", "01.2500"},
    {0.99999999, "yyyy-mm-dd hh:mm:ss", "1900-01-01 00:00:00"},
    {45000, "mm", "03"},
    {45000.5, "h:mm", "12:00"},
    {45000 + 754.0 / 86400, "mm:ss", "12:34"},
    {45000, "yy", "23"},
    {45000, "yyy", "2023"},
    {0.5, "h AM/PM mm", "12 PM 00"},
    {45000, "[Red]d-mmm-yy", "15-Mar-23", kRed},
    {45000, "d-mmm-yy*.", "15-Mar-23", {}, U'.', 9},
};

TEST(NumberFormatRendering, TableOfCodes) {
  for (const auto& c : kRenderCases) {
    const auto result = format_number(c.value, c.code);
    // Has to be an assertion that ends the test, because the checks below dereference the result.
    ASSERT_TRUE(result.has_value()) << c.code << " with " << c.value;
    EXPECT_EQ(result->text, c.text) << c.code << " with " << c.value;
    EXPECT_EQ(result->color, c.color) << c.code << " with " << c.value;
    EXPECT_EQ(result->fill_char, c.fill) << c.code << " with " << c.value;
    // The index is compared only for rows that expect a fill; for the others its value is left
    // open.
    if (c.fill) {
      EXPECT_EQ(result->fill_index, c.fill_index) << c.code;
    }
    EXPECT_EQ(result->is_general, c.general) << c.code << " with " << c.value;
  }
}

// A code compiled beforehand must behave like its text. Whole results are compared, errors
// included, so a date code given a negative number has to fail the same way on both paths.
TEST(NumberFormatRendering, CompiledCodesRenderLikeCodeText) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> spread(-1e6, 1e6);
  for (const auto& c : kRenderCases) {
    const CompiledCode compiled = compile_code(c.code);
    // Besides the row's own value, each code gets one number within a million of zero and one
    // within ten, so signs and magnitudes the row does not aim at are tried too. A braced list is
    // evaluated left to right, which keeps the order of the two draws fixed.
    for (double x : {c.value, spread(random), spread(random) / 1e5}) {
      EXPECT_EQ(format_number(x, compiled), format_number(x, c.code)) << c.code << " " << x;
    }
  }
}

// The searched denominator gives the closest fraction that any denominator up to 99 can.
TEST(NumberFormatRendering, SearchedFractionsAreTheBestApproximation) {
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < 3000; ++i) {
    const double r = unit(random);
    const auto text = format_number_text(r, "?\?/?\?");
    ASSERT_TRUE(text.has_value());
    const std::size_t slash = text->find('/');
    // Placeholders pad with blanks, and from_chars does not skip leading ones, so they are
    // stripped first. Trailing blanks need no care because parsing stops at them.
    auto read = [](std::string_view digits) {
      while (digits.starts_with(' '))
        digits.remove_prefix(1);
      double value = 0;
      std::from_chars(digits.data(), digits.data() + digits.size(), value);
      return value;
    };
    const double shown = read(std::string_view(*text).substr(0, slash)) /
                         read(std::string_view(*text).substr(slash + 1));
    // Any start of 0.5 or more would do, since denominator 1 already comes within 0.5 of a value
    // between 0 and 1.
    double best = 1;
    // For a given denominator the nearest numerator is round(r * d), so one candidate for each d
    // covers them all. With r = 0.3 and d = 7, 2.1 rounds to 2, and 2/7 misses by about 0.0143.
    for (int d = 1; d <= 99; ++d)
      best = std::min(best, std::fabs(std::round(r * d) / d - r));
    // Distances are compared instead of digits, because equal fractions such as 1/2 and 2/4 are
    // equally good. The small slack absorbs rounding in the two divisions.
    EXPECT_LE(std::fabs(shown - r), best + 1e-12) << r << " shown as " << *text;
  }
}

TEST(NumberFormatRendering, DateSectionsRefuseSerialsOutsideTheCalendar) {
  // Serial 2958465 is 12/31/9999, so 2958466 is the first one past the end. The last value lies
  // below that but less than 0.01 seconds short of midnight, and is refused as well.
  for (double x : {-1.0, 2958466.0, std::nan(""), HUGE_VAL, 2958465.9999999}) {
    const auto result = format_number(x, "m/d/yyyy");
    ASSERT_FALSE(result.has_value()) << x;
    EXPECT_EQ(result.error(), ErrorKind::Value);
  }
  // The sign picks the second section, whose elapsed hours refuse a negative serial; the plain
  // number section in front does not rescue it.
  EXPECT_FALSE(format_number(-5, "0;[h]:mm").has_value());
  // Just below the limit, rounding to whole seconds reaches the day after the last one.
  EXPECT_FALSE(format_number(2958465.999999, "m/d/yyyy h:mm:ss").has_value());
  // A hundred-thousandth of a day is 0.864 seconds, so this time is 23:59:59.136 and rounds down,
  // staying inside the last day.
  EXPECT_EQ(format_number_text(2958465.99999, "m/d/yyyy h:mm:ss"), "12/31/9999 23:59:59");
}

// Text uses the text section if the code has one and otherwise passes through unchanged. That is
// why `;;;`, with an empty fourth section, hides the text, while `0;;` has only three sections and
// shows it. Each `@` inserts the text again, so `@@` doubles it.
TEST(NumberFormatRendering, TextsGoThroughTheTextSection) {
  struct Case {
    std::string value, code, text;
  };
  const Case cases[] = {
      {"abc", "0.00", "abc"},
      {"abc", "\"[\"@\"]\"", "[abc]"},
      {"abc", "\"Name: \"@", "Name: abc"},
      {"abc", ";;;", ""},
      {"abc", "0;;", "abc"},
      {"abc", "0;@", "abc"},
      {"abc", "0;0;0;[Red]@@", "abcabc"},
  };
  for (const auto& c : cases) {
    const FormattedText result = format_text(c.value, c.code);
    EXPECT_EQ(result.text, c.text) << c.code;
    // Stays false even when the text comes back unchanged; passing through is not the same as
    // General.
    EXPECT_FALSE(result.is_general);
  }
  // Colour and fill come from the text section just as they do for numbers. The fill follows the
  // one-character text, hence index 1.
  const FormattedText red = format_text("x", "0;[Red]@*-");
  EXPECT_EQ(red.color, kRed);
  EXPECT_EQ(red.fill_char, U'-');
  EXPECT_EQ(red.fill_index, 1u);
}

TEST(NumberFormatRendering, IgnoresTheMachineLocale) {
  // A null locale argument only queries. The returned string may be overwritten by a later
  // setlocale call, so it is copied before the locale changes.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  const std::string saved = previous ? previous : "C";
  // A default-constructed locale is a copy of the current global C++ locale, taken here so that it
  // can be put back at the end.
  const std::locale saved_global;
  // A failed setlocale leaves the current locale as it was, so skipping at this point needs no
  // restoring.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  std::locale::global(std::locale("de_DE.UTF-8"));
  for (const auto& c : kRenderCases) {
    const auto result = format_number(c.value, c.code);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->text, c.text) << c.code << " under de_DE";
  }
  EXPECT_EQ(format_general(1234.5678), "1234.5678");
  // Under de_DE the comma is the decimal separator and the point groups digits. Typed input must
  // still read the comma as grouping, giving 1234.5.
  const auto typed = parse_typed_input("1,234.5", 2024);
  ASSERT_TRUE(typed.has_value());
  EXPECT_EQ(typed->value, 1234.5);
  // A comma followed by a single digit is not valid grouping, and the German reading as one and a
  // half must not slip in either.
  EXPECT_EQ(parse_typed_input("1,5", 2024), std::nullopt);
  // Installing a named global C++ locale also sets the C locale, so the saved C locale is restored
  // last to have the final word.
  std::locale::global(saved_global);
  std::setlocale(LC_ALL, saved.c_str());
}

// The text section is kept apart from the number sections, so `0;@` counts one section and not
// two.
TEST(NumberFormatCodes, SectionsSplitOutsideQuotesBracketsAndEscapes) {
  EXPECT_EQ(parse_number_format("0;@").sections.size(), 1u);
  EXPECT_TRUE(parse_number_format("0;@").text_section.has_value());
  // A lone `@` stays an ordinary section, which is why numbers can be rendered through it too.
  EXPECT_FALSE(parse_number_format("@").text_section.has_value());
  // The fourth section becomes the text section and the fifth is dropped, leaving three for
  // numbers.
  const NumberFormat five = parse_number_format("0;0;0;@;0");
  EXPECT_EQ(five.sections.size(), 3u);
  EXPECT_TRUE(five.text_section.has_value());
  EXPECT_TRUE(parse_number_format("h:mm;@").text_section.has_value());
  // A date letter beside the `@` keeps the last section from being a text section, so both remain
  // number sections.
  EXPECT_FALSE(parse_number_format("0;@ h").text_section.has_value());
  EXPECT_EQ(parse_number_format("0;@ h").sections.size(), 2u);
  // In each code the semicolon is shielded in a different way: by quotes, by a bracket, by a
  // backslash. The bracketed one also yields no condition, since `0;` is not a number.
  for (const char* code : {"\"a;b\"0", "[<0;]0", "\\;0"}) {
    const NumberFormat format = parse_number_format(code);
    EXPECT_EQ(format.sections.size(), 1u) << code;
    EXPECT_FALSE(format.sections[0].condition.has_value()) << code;
  }
  // The backslash uses up the underscore. Were the underscore still read as a padding mark, it
  // would swallow the semicolon and leave one section.
  EXPECT_EQ(parse_number_format("0\\_;0").sections.size(), 2u);
}

// Sets only the text and relies on the default token being a literal, with the other fields as the
// scanner leaves them.
FormatToken literal(std::string text) {
  FormatToken token;
  token.text = std::move(text);
  return token;
}

// Builds the token for a run of one repeated letter; the scanner reports the lower-case letter and
// the run's length, so `yyyy` is `y` with 4.
FormatToken run(FormatTokenKind kind, char letter, std::uint32_t count) {
  FormatToken token;
  token.kind = kind;
  token.letter = letter;
  token.count = count;
  return token;
}

// The scanner records `mm` only as a run of the letter m, without saying whether it means months
// or minutes. Rendering needs the neighbours to tell: `mm` alone gives the month, `mm:ss` the
// minutes.
TEST(NumberFormatCodes, TokensOfTheScanner) {
  const auto elapsed = parse_number_format("[h]:mm:ss").sections[0].tokens;
  const std::vector<FormatToken> expected = {run(FormatTokenKind::Elapsed, 'h', 1), literal(":"),
                                             run(FormatTokenKind::DatePart, 'm', 2), literal(":"),
                                             run(FormatTokenKind::DatePart, 's', 2)};
  EXPECT_EQ(elapsed, expected);

  auto kinds = [](std::string_view code) {
    std::vector<FormatTokenKind> out;
    // Held in a named variable because the loop below refers into its sections; looping over a
    // member of a temporary could leave that reference dangling.
    const NumberFormat format = parse_number_format(code);
    for (const auto& t : format.sections[0].tokens)
      out.push_back(t.kind);
    return out;
  };
  using K = FormatTokenKind;
  EXPECT_EQ(kinds("AM/PM"), std::vector<K>{K::AmPm});
  EXPECT_EQ(kinds("a/p"), std::vector<K>{K::AmPm});
  // AM/PM is matched as a whole or not at all. Here the M falls back to a date letter between two
  // literals.
  EXPECT_EQ(kinds("AMX"), (std::vector<K>{K::Literal, K::DatePart, K::Literal}));
  EXPECT_EQ(kinds("0 General"), (std::vector<K>{K::Digit, K::Literal, K::General}));
  // An incomplete `General` breaks up into one literal for each character.
  EXPECT_EQ(kinds("Gen"), (std::vector<K>{K::Literal, K::Literal, K::Literal}));
  // An `e` marks an exponent only when a sign follows; alone, or in front of a digit, it is a
  // literal.
  EXPECT_EQ(kinds("e+"), std::vector<K>{K::Exponent});
  EXPECT_EQ(kinds("e"), std::vector<K>{K::Literal});
  EXPECT_EQ(kinds("E0"), (std::vector<K>{K::Literal, K::Digit}));
  EXPECT_EQ(kinds("$#"), (std::vector<K>{K::Literal, K::Digit}));
  // The padding mark and the escaped x give one literal each, while the star at the end has
  // nothing to repeat and gives no token.
  EXPECT_EQ(kinds("_)\\x*"), (std::vector<K>{K::Literal, K::Literal}));
  EXPECT_TRUE(kinds("[magenta]").empty());
  EXPECT_EQ(parse_number_format("Mm").sections[0].tokens[0], run(K::DatePart, 'm', 2));
  EXPECT_EQ(parse_number_format("yyyy").sections[0].tokens[0], run(K::DatePart, 'y', 4));
  EXPECT_EQ(parse_number_format("[$€-407]#").sections[0].tokens[0], literal("€"));
}

TEST(NumberFormatCodes, BracketsSetColourConditionAndLanguage) {
  // The return type is deduced as a value, so the section is copied out before the temporary
  // format is destroyed.
  auto section = [](std::string_view code) { return parse_number_format(code).sections[0]; };
  for (const char* code : {"[RED]", "[Red]", "[red]"})
    EXPECT_EQ(section(code).color, kRed);
  // A trailing blank is enough to stop a colour name from matching, although a blank before a
  // palette number is accepted.
  EXPECT_FALSE(section("[Red ]").color.has_value());
  EXPECT_EQ(section("[Color 5]").color, kBlue);
  EXPECT_EQ(section("[Color1]").color, 0x000000u);
  EXPECT_EQ(section("[Color9]").color, 0x800000u);
  EXPECT_EQ(section("[Color10]").color, 0x008000u);
  EXPECT_EQ(section("[Color56]").color, 0x333333u);
  // Palette numbers run from 1 to 56; anything outside, missing or not numeric leaves the section
  // without a colour.
  for (const char* code : {"[Color57]", "[Color0]", "[Color-3]", "[Color]", "[Colorx]"}) {
    EXPECT_FALSE(section(code).color.has_value()) << code;
  }
  EXPECT_EQ(section("[>=100]").condition, (SectionCondition{ConditionOp::GreaterEqual, 100}));
  EXPECT_EQ(section("[> 100]").condition, (SectionCondition{ConditionOp::Greater, 100}));
  // The two-character operator has to be tried before `<`, or the operand would start with `>` and
  // fail to parse. The operand itself may use a sign and an exponent: -1.5e1 is -15.
  EXPECT_EQ(section("[<>-1.5e1]").condition, (SectionCondition{ConditionOp::NotEqual, -15}));
  // An operator must be spelled in the accepted order and have a finite number behind it;
  // otherwise no condition is set.
  for (const char* code : {"[=<5]", "[<]", "[>abc]", "[>inf]", "[=nan]"}) {
    EXPECT_FALSE(section(code).condition.has_value()) << code;
  }
  EXPECT_EQ(section("[$€-407]").language, NameLanguage::German);
  EXPECT_EQ(section("[$-C07]").language, NameLanguage::Austrian);
  EXPECT_EQ(section("[$-de-AT]").language, NameLanguage::Austrian);
  EXPECT_EQ(section("[$-de-CH]").language, NameLanguage::German);
  EXPECT_EQ(section("[$-1407]").language, NameLanguage::German);
  // Tags without a German meaning give English, but a later English tag does not undo a German one
  // in the same section.
  for (const char* code : {"[$-F800]", "[$-F400]", "[$-409]", "[$-en-us]", "[$-407][$-409]"}) {
    const NameLanguage expected =
        std::string_view(code) == "[$-407][$-409]" ? NameLanguage::German : NameLanguage::English;
    EXPECT_EQ(section(code).language, expected) << code;
  }
  // With colours, in contrast, the later bracket wins.
  EXPECT_EQ(section("[Red][Blue]").color, kBlue);
}

// Without a match the choice falls back: 50 under `[>100]0;[<-100]-0` lands in the first section,
// and with a third section it lands there. NaN goes to the last section of `0;-0;0.00` but
// satisfies `[<>1]`.
TEST(NumberFormatCodes, PickSectionAndDropSign) {
  struct Case {
    std::string code;
    double x;
    std::size_t section;
    // True when the section is meant for negative numbers only, so its own literals show the sign:
    // -5 under `0;-0` must not become --5. A condition such as `[>=-5]` also admits positive
    // numbers and keeps the sign.
    bool drop_sign;
  };
  const Case cases[] = {
      {"0;-0;0.00", 5, 0, false},
      {"0;-0;0.00", -5, 1, true},
      {"0;-0;0.00", 0, 2, false},
      {"0;-0;0.00", std::nan(""), 2, false},
      {"0;-0", 0, 0, false},
      {"0;-0", -1, 1, true},
      {"[<0]\"n\";0", -5, 0, true},
      {"[<0]\"n\";0", 5, 1, false},
      {"[>100]0;[<-100]-0;0.00", 50, 2, false},
      {"[>100]0;[<-100]-0;0.00", -200, 1, true},
      {"[>100]0;[<-100]-0", 50, 0, false},
      {"[>100]0", 5, 0, false},
      {"[>=-5]0;0", -3, 0, false},
      {"[<=-1]0;0", -3, 0, true},
      {"[=-1]0;0", -1, 0, true},
      {"[=0]0;0", 0, 0, false},
      {"[<>1]0;0", std::nan(""), 0, false},
      {"0;[>5]0;0", 7, 1, false},
      {"0;[>5]0;0", 2, 0, false},
      {"0;[>5]0;0", -2, 0, false},
      {"0;0;[>5]0", 0, 2, false},
  };
  for (const auto& c : cases) {
    // The format must outlive the picked section, which is a pointer into its list.
    const NumberFormat format = parse_number_format(c.code);
    const PickedSection picked = pick_section(format.sections, c.x);
    // Comparing addresses tells apart sections with identical contents, such as the first and
    // third of `0;[>5]0;0`.
    EXPECT_EQ(picked.section, &format.sections[c.section]) << c.code << " " << c.x;
    EXPECT_EQ(picked.drop_sign, c.drop_sign) << c.code << " " << c.x;
  }
}

TEST(NumberFormatCodes, CodeQuestions) {
  EXPECT_TRUE(is_general_code(" general "));
  EXPECT_TRUE(is_general_code("GENERAL"));
  // The code has to be the bare word, apart from case and surrounding blanks, even though a
  // coloured General still renders with the General flag set.
  EXPECT_FALSE(is_general_code("[Red]General"));
  EXPECT_FALSE(is_date_format("General"));
  EXPECT_FALSE(is_date_format(" general "));
  EXPECT_TRUE(is_date_format("mm/dd/yyyy"));
  EXPECT_TRUE(is_date_format("[h]"));
  EXPECT_FALSE(is_date_format("0.00;@"));
  // A date letter in the fourth section does not count, since numbers never reach that section.
  EXPECT_FALSE(is_date_format("0;0;0;h"));
  EXPECT_TRUE(is_text_format("@"));
  EXPECT_TRUE(is_text_format("0;@"));
  // An empty fourth section is a text section as well, so this code counts as a text format.
  EXPECT_TRUE(is_text_format(";;;"));
  EXPECT_FALSE(is_text_format("0.00"));
  EXPECT_FALSE(is_text_format("h @"));
}

// Months count from 1 and weekdays from 0 for Sunday. The last argument is the letter run's
// length: 3 abbreviates, 4 spells out and 5 leaves a single letter. German weekdays abbreviate to
// two letters.
TEST(NumberFormatRendering, NamesAndTokenTexts) {
  EXPECT_EQ(month_name(NameLanguage::German, 3, 3), "Mär");
  EXPECT_EQ(month_name(NameLanguage::Austrian, 1, 3), "Jän");
  EXPECT_EQ(month_name(NameLanguage::English, 9, 5), "S");
  EXPECT_EQ(weekday_name(NameLanguage::German, 4, 3), "Do");
  EXPECT_EQ(weekday_name(NameLanguage::English, 0, 3), "Sun");
  EXPECT_EQ(weekday_name(NameLanguage::Austrian, 6, 4), "Samstag");
  const auto tokens = parse_number_format("[hh]E-@*xyyy").sections[0].tokens;
  std::string joined;
  for (const auto& t : tokens)
    joined += token_text(t);
  // Tokens give back their source text, except that the star of a fill turns into a three-byte
  // marker in front of its character.
  EXPECT_EQ(joined, "[hh]E-@\xEE\x80\x80xyyy");
}

// The limit of eleven counts the sign, the point and the exponent. So 99999999999 stays whole,
// while -12345678901 needs twelve and becomes -1.2346E+10. Negative zero, infinity and NaN all
// show as 0.
TEST(GeneralFormat, TextsWithinElevenCharacters) {
  struct Case {
    double x;
    std::string text;
  };
  const Case cases[] = {
      {0.1, "0.1"},
      {2.0 / 3, "0.666666667"},
      {1.0 / 3, "0.333333333"},
      {99999999999, "99999999999"},
      {123456789012, "1.23457E+11"},
      {-12345678901, "-1.2346E+10"},
      {-1234567890123, "-1.2346E+12"},
      {1234.5, "1234.5"},
      {1234.5678901234, "1234.56789"},
      {9.99999999999, "10"},
      {0.0001, "0.0001"},
      {0.00001, "1E-05"},
      {0.00001234, "1.234E-05"},
      {1e300, "1E+300"},
      {-0.0, "0"},
      {HUGE_VAL, "0"},
      {std::nan(""), "0"},
      {5e-324, "4.9407E-324"},
      {-1.7976931348623157e308, "-1.798E+308"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(format_general(c.x), c.text) << c.x;
}

TEST(GeneralFormat, FitsNarrowWidths) {
  // The view is copied into a string before the temporaries behind it are gone.
  auto fit = [](double x, std::size_t width) {
    return std::string(GeneralNumber(x).fit(width).view());
  };
  EXPECT_EQ(fit(1234.5678, 6), "1234.6");
  EXPECT_EQ(fit(123456789, 5), "1E+08");
  // Even the shortest form, 1E+08, needs five characters, so nothing fits and the text is empty.
  EXPECT_EQ(fit(123456789, 4), "");
  EXPECT_EQ(fit(0.5, 1), "1");
  EXPECT_EQ(fit(0.5, 3), "0.5");
  EXPECT_EQ(fit(-0.25, 4), "-0.3");
  // Extra width brings no extra digits; the result is the one for eleven characters.
  EXPECT_EQ(fit(1.0 / 3, 20), "0.333333333");
  EXPECT_EQ(fit(0, 0), "");
  std::mt19937_64 random(11);
  // The exponents reach from subnormal numbers to just below the largest double, and the
  // alternating sign makes the minus compete for room.
  std::uniform_real_distribution<double> exponent(-320, 308);
  for (int i = 0; i < 2000; ++i) {
    const double x = std::pow(10.0, exponent(random)) * (i % 2 ? -1 : 1);
    EXPECT_LE(format_general(x).size(), 11u) << x;
    // Only the upper bound is checked, so an empty text passes.
    for (std::size_t width = 1; width <= 11; ++width)
      EXPECT_LE(fit(x, width).size(), width) << x;
  }
}

// An integer part of zero comes back empty, leaving the caller to decide whether a 0 is shown.
// Rounding carries across the point, so 999.995 with two decimals gives 1000 and 00. Beyond
// fifteen digits zeros fill up: 123456789012345678 becomes 123456789012346000.
TEST(GeneralFormat, SplitDecimalRoundsTheFifteenDigitText) {
  struct Case {
    double v;
    std::size_t decimals;
    std::string integer, fraction;
  };
  const Case cases[] = {
      {0.0125, 2, "", "01"},
      {999.995, 2, "1000", "00"},
      {0, 3, "", "000"},
      {1234.5, 0, "1235", ""},
      {0.125, 2, "", "13"},
      {1.005, 2, "1", "01"},
      {9.5, 0, "10", ""},
      {1e-20, 3, "", "000"},
      {123456789012345678.0, 1, "123456789012346000", "0"},
  };
  for (const auto& c : cases) {
    const auto [integer, fraction] = split_decimal(c.v, c.decimals);
    EXPECT_EQ(integer, c.integer) << c.v;
    EXPECT_EQ(fraction, c.fraction) << c.v;
  }
}

}  // namespace
}  // namespace norva::formula
