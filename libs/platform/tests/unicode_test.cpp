/*
 * Checks the Unicode helpers for case mapping, character properties and conversion between UTF-8
 * and UTF-16 on small fixed examples. The cases are chosen where a byte-wise or one-to-one
 * approach would fail, such as mappings that change length, broken sequences and surrogate pairs.
 */
#include "norva/platform/unicode.hpp"

#include <gtest/gtest.h>

#include <string>

namespace norva::platform {
namespace {

TEST(Unicode, CaseMappingsAreFull) {
  struct Case {
    std::string input, lower, upper;
  };
  const Case cases[] = {
      {"Sheet1", "sheet1", "SHEET1"},
      {"Straße", "straße", "STRASSE"},  // ß upper-cases to two letters
      {"ΟΔΟΣ", "οδος", "ΟΔΟΣ"},         // final sigma
      {"İ", "i\xCC\x87", "İ"},          // dotted capital I lower-cases to i + combining dot
      {"Ärger", "ärger", "ÄRGER"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_lower(c.input), c.lower) << c.input;
    EXPECT_EQ(to_upper(c.input), c.upper) << c.input;
  }
}

TEST(Unicode, EqIgnoreCaseComparesLowerMappings) {
  EXPECT_TRUE(eq_ignore_case("Tabelle", "TABELLE"));
  EXPECT_TRUE(eq_ignore_case("ÖL", "öl"));
  // ΣΑΣ lower-cases to σας with the final form of sigma at its end, so the two sides match.
  EXPECT_TRUE(eq_ignore_case("ΣΑΣ", "σας"));
  EXPECT_FALSE(eq_ignore_case("Straße", "STRASSE"));  // lower-casing does not expand ß
  EXPECT_FALSE(eq_ignore_case("a ", "a"));            // no trimming
}

TEST(Unicode, Properties) {
  EXPECT_TRUE(is_alphabetic(U'é'));
  EXPECT_TRUE(is_alphabetic(U'漢'));
  EXPECT_FALSE(is_alphabetic(U'1'));
  EXPECT_TRUE(is_white_space(U'\u00A0'));
  EXPECT_TRUE(is_white_space(U'\u3000'));
  EXPECT_FALSE(is_white_space(U'x'));
  EXPECT_TRUE(is_decimal_digit(U'\u0663'));  // Arabic-Indic three
  // Superscript two has a numeric value but is no decimal digit, so the two properties differ.
  EXPECT_TRUE(is_numeric(U'\u00B2'));
  EXPECT_FALSE(is_decimal_digit(U'\u00B2'));
  EXPECT_EQ(general_category(U'A'), "Lu");
  EXPECT_EQ(general_category(U'\u2028'), "Zl");
  EXPECT_EQ(general_category(U'$'), "Sc");
}

TEST(Unicode, MalformedUtf8ReadsAsReplacement) {
  struct Case {
    std::string input;
    std::u32string scalars;
  };
  // The longest prefix that could still start a valid sequence becomes one U+FFFD. 0xE2 0x82 is
  // such a prefix and gives one; 0xA0 cannot follow 0xED, so each of those three bytes gives its
  // own.
  const Case cases[] = {
      {"a\x80" "b", U"a\uFFFDb"},
      {"\xC0\xAF", U"\uFFFD\uFFFD"},              // overlong
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},    // encoded surrogate
      {"\xE2\x82", U"\uFFFD"},                    // truncated: one maximal prefix
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
  };
  for (const auto& c : cases) {
    std::u32string got;
    // The offset advances by step.length alone, so the loop ends only if malformed input also
    // yields a length above zero.
    for (std::size_t offset = 0; offset < c.input.size();) {
      const auto step = next_scalar(c.input, offset);
      got.push_back(step.scalar);
      offset += step.length;
    }
    EXPECT_EQ(got, c.scalars);
    EXPECT_EQ(scalar_count(c.input), c.scalars.size());
  }
}

TEST(Unicode, Utf16RoundTripAndLength) {
  const std::string text = "x\u00E9\u4E2D\U0001F600";
  const std::u16string units = utf8_to_utf16(text);
  EXPECT_EQ(units, u"x\u00E9\u4E2D\U0001F600");
  // The emoji takes a surrogate pair, so four characters make 1 + 1 + 1 + 2 = 5 units.
  EXPECT_EQ(utf16_length(text), 5u);
  EXPECT_EQ(utf16_to_utf8(units), text);
  EXPECT_EQ(utf16_to_utf8(std::u16string(1, char16_t(0xD800))), "\uFFFD");
}

}  // namespace
}  // namespace norva::platform
