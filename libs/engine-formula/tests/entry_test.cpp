/*
 * Checks how typed text becomes a value plus an inferred number format. One table of forms drives
 * the parser directly and is then reused to hold read_typed_literal to the same answers. Other
 * tests show a value under its format and type it back, and run the quick pre-test over generated
 * texts so that it turns away nothing the parsers accept. Cases that compare dates pass a fixed
 * year, except where the clock's year is the subject.
 */
#include "norva/engine_formula/entry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "norva/engine_formula/clock.hpp"
#include "norva/engine_formula/engine.hpp"
#include "norva/engine_formula/functions/datetime.hpp"
#include "norva/engine_formula/numfmt.hpp"

namespace norva::formula {
namespace {

// Dates typed without a year land in this year in every case below.
constexpr std::int32_t kPinnedYear = 2026;

// The section after the semicolon formats negatives: under kDollar, -5 shows as ($5), while 5
// shows as $5 followed by the padding of "_)".
const std::string kDollar = "\"$\"#,##0_);\\(\"$\"#,##0\\)";
const std::string kDollarCents = "\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)";

// The date must be a valid one, since the optional is dereferenced unchecked.
double serial(std::int32_t year, std::int32_t month, std::int32_t day) {
  return static_cast<double>(*date_serial(year, month, day));
}

struct InputCase {
  std::string text;
  std::optional<double> value;  // none: the text stays text
  // None means that no format may be inferred, and this is checked as strictly as the value.
  std::optional<std::string> format = std::nullopt;
};

// Near neighbours pin the rules. "1/2" is a date but "1 1/2" a fraction, and the sign covers the
// whole number: -2 3/16 is -(2 + 0.1875). Two-digit years turn between 29 (2029) and 30 (1930).
// "Jan-24" is a day in the pinned year, while "Feb-30" cannot be a day and so becomes February
// 1930. Hours past 23 count as a duration, 25:30 being 25.5 / 24 = 1.0625, but are refused after a
// date. The backslash in "?\?/" keeps the compiler from seeing a trigraph.
const InputCase kInputCases[] = {
    // numbers, money, percentages
    {"1234.5", 1234.5},
    {"1,234.5", 1234.5, "#,##0.00"},
    {"1e3", 1000, "0.00E+00"},
    {"-1,234", -1234, "#,##0"},
    {"+5", 5},
    {"12%", 0.12, "0%"},
    {"12.5 %", 0.125, "0.00%"},
    {"$1,234", 1234, kDollar},
    {"$5.00", 5, kDollarCents},
    {"($5.00)", -5, kDollarCents},
    {"(1,234)", -1234, "#,##0"},
    {"((7))", 7},
    {"€-5", -5, "#,##0 \"€\""},
    {"-€5", -5, "#,##0 \"€\""},
    {"5 €", 5, "#,##0 \"€\""},
    {"5.5€", 5.5, "#,##0.00 \"€\""},
    {"£3", 3, "\"£\"#,##0"},
    {"¥3.5", 3.5, "\"¥\"#,##0.00"},
    {"$-5", -5, kDollar},
    {"(42)", -42},
    {"(-42)", std::nullopt},
    {"$ 5", std::nullopt},
    {"5$", std::nullopt},
    {"$5%", std::nullopt},
    {"%", std::nullopt},
    {"$", std::nullopt},
    {"5%%", std::nullopt},
    {"5  %", std::nullopt},
    {"1e999", std::nullopt},
    {" 12", std::nullopt},
    {"12\xC2\xA0", std::nullopt},
    {"", std::nullopt},
    // fractions
    {"1 1/2", 1.5, "# ?/?"},
    {"-2 3/16", -2.1875, "# ?\?/?\?"},
    {"0 5/100", 0.05, "# ?\?\?/?\?\?"},
    {"1 0/0", std::nullopt},
    {"4294967296 1/2", std::nullopt},
    // numeric dates
    {"1/2", serial(kPinnedYear, 1, 2), "d-mmm"},
    {"1/2/24", serial(2024, 1, 2), "m/d/yyyy"},
    {"1/2/29", serial(2029, 1, 2), "m/d/yyyy"},
    {"1/2/30", serial(1930, 1, 2), "m/d/yyyy"},
    {"2024/1/15", serial(2024, 1, 15), "m/d/yyyy"},
    {"2024-01-15", serial(2024, 1, 15), "m/d/yyyy"},
    {"1-15-24", serial(2024, 1, 15), "m/d/yyyy"},
    {"3/2024", serial(2024, 3, 1), "mmm-yy"},
    {"1/2/1899", std::nullopt},
    {"2/30/2024", std::nullopt},
    {"13/1/2024", std::nullopt},
    {"1/2/3/4", std::nullopt},
    {"2/29/1900", 60, "m/d/yyyy"},
    {"2/29/2023", std::nullopt},
    {"12/31/9999", 2958465, "m/d/yyyy"},
    {"15.01.2024", serial(2024, 1, 15), "dd.mm.yyyy"},
    {"15.1.24", serial(2024, 1, 15), "dd.mm.yyyy"},
    {"1.5", 1.5},
    {"1.2.3.4", std::nullopt},
    // month names
    {"Jan 15, 2024", serial(2024, 1, 15), "d-mmm-yy"},
    {"15-jan-2024", serial(2024, 1, 15), "d-mmm-yy"},
    {"15 January 24", serial(2024, 1, 15), "d-mmm-yy"},
    {"15 Jan", serial(kPinnedYear, 1, 15), "d-mmm"},
    {"Jan-24", serial(kPinnedYear, 1, 24), "d-mmm"},
    {"Feb-30", serial(1930, 2, 1), "mmm-yy"},
    {"Sept 2024", serial(2024, 9, 1), "mmm-yy"},
    {"January 2024", serial(2024, 1, 1), "mmm-yy"},
    {"Januar 2024", std::nullopt},
    {"31 Feb", std::nullopt},
    // times
    {"9:30", 9.5 / 24, "h:mm"},
    {"9:30 pm", 21.5 / 24, "h:mm AM/PM"},
    {"12:00 am", 0, "h:mm AM/PM"},
    {"12 pm", 0.5, "h:mm AM/PM"},
    {"3p", 15.0 / 24, "h:mm AM/PM"},
    {"3:04:05 AM", (3 * 3600 + 4 * 60 + 5) / 86400.0, "h:mm:ss AM/PM"},
    {"13:00 pm", std::nullopt},
    {"9:60", std::nullopt},
    {"9", 9},
    {"1:02:03.5", 3723.5 / 86400, "h:mm:ss"},
    {"1:02:60", std::nullopt},
    {"1:02:03.", std::nullopt},
    {"100:00", 100.0 / 24, "[h]:mm:ss"},
    {"25:30", 1.0625, "[h]:mm:ss"},
    {"1:2:3:4", std::nullopt},
    // date and time
    {"1/2/2024 13:45", serial(2024, 1, 2) + 13.75 / 24, "m/d/yyyy h:mm"},
    {"15 Jan 2024 3:30 pm", serial(2024, 1, 15) + 15.5 / 24, "m/d/yyyy h:mm"},
    {"1/2/2024 25:00", std::nullopt},
    {"hello", std::nullopt},
};

TEST(TypedInput, TableOfForms) {
  for (const auto& c : kInputCases) {
    const auto result = parse_typed_input(c.text, kPinnedYear);
    if (!c.value) {
      EXPECT_FALSE(result.has_value()) << c.text << " gave " << (result ? result->value : 0);
      continue;
    }
    ASSERT_TRUE(result.has_value()) << c.text;
    // Doubles near serial 45000 lie about 7.3e-12 apart, so for recent dates this bound amounts to
    // exact equality; it leaves slack only for small values such as bare times.
    EXPECT_NEAR(result->value, *c.value, 1e-12) << c.text;
    EXPECT_EQ(result->format, c.format) << c.text;
  }
}

// The literal and the format one reading of a typed text gives are those that the cell content
// and the typed reading give it apart, over the forms above and the literals that are not numbers.
TEST(TypedInput, LiteralWithFormatIsTheCellContentAndTheTypedFormat) {
  std::vector<std::string> texts;
  for (const auto& c : kInputCases)
    texts.push_back(c.text);
  for (const char* text : {"TRUE", "false", "'12%", "'", "#N/A", "#5", "12 ", "x1", "007", "-0", "1e5%"})
    texts.emplace_back(text);
  for (const std::string& text : texts) {
    const auto content = parse_cell_content(text);
    ASSERT_TRUE(content.has_value()) << text;
    // Content that holds no literal is expected to read as a default Value.
    const Value expected = content->as_literal() ? content->as_literal()->value : Value();
    const TypedLiteral read = read_typed_literal(text, true);
    // The kind is compared too, so a text and a number cannot pass for each other, whatever
    // values_equal makes of mixed kinds.
    EXPECT_TRUE(values_equal(read.value, expected) && read.value.kind() == expected.kind()) << text;
    const auto typed = may_read_as_number(text) ? parse_typed_input(text) : std::nullopt;
    EXPECT_EQ(read.format, typed ? typed->format : std::nullopt) << text;
    EXPECT_EQ(read_typed_literal(text, false).format, std::nullopt) << text;
  }
  // A year given is the year of a date typed without one.
  EXPECT_EQ(read_typed_literal("3/4", true, 2031).value.number(), serial(2031, 3, 4));
}

// A long text costs one pass: it may still read as a number, never as a date or a time.
TEST(TypedInput, LongTextsReadOnlyAsNumbers) {
  // Length alone is not refused: 300 leading zeros still give 7. The time below passes at 28
  // characters and fails at 308, so the limit for dates and times lies between those lengths.
  const auto number = parse_typed_input(std::string(300, '0') + "7", kPinnedYear);
  ASSERT_TRUE(number.has_value());
  EXPECT_EQ(number->value, 7);
  EXPECT_TRUE(parse_typed_input("1:02:03." + std::string(20, '0'), kPinnedYear).has_value());
  EXPECT_FALSE(parse_typed_input("1:02:03." + std::string(300, '0'), kPinnedYear).has_value());
}

// What a typed value shows under its inferred code reads back as the same value.
TEST(TypedInput, ShownTextTypesBackToTheSameValue) {
  // Each input must survive its own format. "1:02:03.5" would not, as h:mm:ss drops the half
  // second. Nor would "Jan 2024": it shows as Jan-24, which reads back as 24 January. "Feb 1945"
  // works because Feb-45 cannot be a day.
  const char* inputs[] = {
      "1,234.5",    "-1,234",      "12%",         "12.25%",         "$1,234",   "($5.25)",
      "€-5",        "£7.5",        "¥12",         "1 1/2",          "-2 13/16", "1/2/24",
      "2024-01-15", "15.01.2024",  "15 Jan 2024", "Feb 1945",       "9:30",     "9:30:15",
      "9:30 pm",    "12:00:01 AM", "100:00",      "1/2/2024 13:45", "0.5"};
  for (const char* input : inputs) {
    const auto typed = parse_typed_input(input, kPinnedYear);
    ASSERT_TRUE(typed.has_value()) << input;
    // Plain numbers such as "0.5" carry no format and are shown under General.
    const std::string code(typed->format.value_or("General"));
    auto shown = format_number_text(typed->value, code);
    ASSERT_TRUE(shown.has_value()) << input;
    // "_)" pads positive money by the width of ")"; nobody types that space.
    while (shown->ends_with(' '))
      shown->pop_back();
    const auto again = parse_typed_input(*shown, kPinnedYear);
    ASSERT_TRUE(again.has_value()) << input << " shown as " << *shown;
    EXPECT_EQ(again->value, typed->value) << input << " shown as " << *shown;
    EXPECT_EQ(again->format, typed->format) << input << " shown as " << *shown;
  }
}

// Names match in either case, as a full name, three letters or "sept"; "juli" fails although it
// starts with "jul". Serial 60 is 29 February 1900, a day that never existed but that the 1900
// date system counts, so date_serial must accept it while refusing the same day in 2023.
TEST(TypedInput, MonthNamesAndDateSerials) {
  EXPECT_EQ(month_from_name("SEPT"), 9);
  EXPECT_EQ(month_from_name("may"), 5);
  EXPECT_EQ(month_from_name("Dec"), 12);
  EXPECT_EQ(month_from_name("ju"), std::nullopt);
  EXPECT_EQ(month_from_name("juli"), std::nullopt);
  EXPECT_EQ(month_from_name("März"), std::nullopt);
  EXPECT_EQ(date_serial(1900, 2, 29), 60);
  EXPECT_EQ(date_serial(2023, 2, 29), std::nullopt);
  EXPECT_EQ(date_serial(2024, 4, 31), std::nullopt);
  EXPECT_EQ(date_serial(2024, 0, 1), std::nullopt);
  EXPECT_EQ(date_serial(10000, 1, 1), std::nullopt);
}

// Every text of up to three pieces over an alphabet of the characters and words that the
// readings look at: the quick test must pass each text that either reading takes.
TEST(TypedInput, QuickTestPassesEveryTextThatReadsAsANumber) {
  const std::vector<std::string> pieces = {
      "0", "7", "12", "1900", ".", ",",   "-",    "+",   "/", ":", " ", "\t", "(", ")",        "$",
      "%", "e", "E",  "am",   "p", "Jan", "sept", "may", "x", "#", "€", "£",  "¥", "\xC2\xA0", "Q"};
  std::vector<std::string> texts = {""};
  std::size_t from = 0;
  for (int length = 1; length <= 3; ++length) {
    const std::size_t to = texts.size();
    // Only the texts of the previous length, from up to to, are extended. The end is fixed
    // beforehand because the loop appends to the same vector, and indexes stay valid when it
    // reallocates. With 30 pieces this makes 1 + 30 + 900 + 27000 texts.
    for (std::size_t i = from; i < to; ++i) {
      for (const std::string& piece : pieces)
        texts.push_back(texts[i] + piece);
    }
    from = to;
  }
  for (const char* text :
       {"Jan 5", "5-Jan",  "Jan-2024", "jan 5, 2024", ", May 3", "-May 3", "May 3 10:30",
        "(5)",   "$-5",    "5 €",      "¥12",         "£3.50",   " 12",    "12\n",
        "1 1/2", "-1 1/2", "10:30 pm", "12.5.2024",   "1e5%",    ".5"})
    texts.emplace_back(text);
  for (const std::string& text : texts) {
    // The implication runs one way: the quick test may pass a text that neither parser takes, but
    // must not refuse one that either takes.
    if (text_to_number(text) || parse_typed_input(text, kPinnedYear)) {
      EXPECT_TRUE(may_read_as_number(text)) << '"' << text << '"';
    }
  }
  // Without these refusals, a quick test that answered true to everything would pass.
  for (const char* text : {"label 5", "x1", "#5", "Q3 2024", "juli 5", "", "abc", "May"})
    EXPECT_FALSE(may_read_as_number(text)) << text;
}

TEST(TypedInput, CurrentYearComesFromTheClock) {
  // The fraction is the time of day, so 45306.75 is 18:00 on 15 January 2024. NaN and serials
  // beyond 2958465, the last day of 9999, fall back to 1900 instead of failing.
  EXPECT_EQ(current_year_of(45306.75), 2024);
  EXPECT_EQ(current_year_of(60), 1900);
  EXPECT_EQ(current_year_of(0.5), 1900);
  EXPECT_EQ(current_year_of(std::nan("")), 1900);
  EXPECT_EQ(current_year_of(3e6), 1900);
  const std::int32_t year = current_year_of(now_serial());
  // No year is passed here, so the parser has to take it from the clock.
  const auto typed = parse_typed_input("3/4");
  ASSERT_TRUE(typed.has_value());
  EXPECT_EQ(typed->value, serial(year, 3, 4));
}

TEST(Clock, SystemClockIsUtcSerial) {
  const double now = now_serial();
  EXPECT_GT(now, 45000.0);  // after 2023
  // Serials count days, so 1.0 / 24 allows the two clocks to be an hour apart.
  EXPECT_LT(std::fabs(now - system_clock_serial()), 1.0 / 24);
}

}  // namespace
}  // namespace norva::formula
