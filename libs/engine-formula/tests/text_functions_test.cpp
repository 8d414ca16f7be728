/*
 * Checks the text functions with small worked cases, and checks the wildcard search against a slow
 * reference as well. The reference tries every start position and every split of a "*", so it
 * gives the right answer without relying on leftmost matching. The search under test has to return
 * the same position for 20,000 random pairs. The other tests fix how search folds letter case, how
 * the length limit counts and how numbers are rounded to text.
 */
#include "norva/engine_formula/functions/text.hpp"

#include <gtest/gtest.h>

#include <random>

#include "norva/platform/unicode.hpp"

namespace norva::formula {
namespace {

// The matcher as first written: try every split point of each "*", recursively.
bool matches_recursively(std::string_view pattern, std::string_view text) {
  // An empty pattern accepts whatever text is left, so this is a prefix match: "A" matches "AB".
  if (pattern.empty()) return true;
  char first = pattern.front();
  if (first == '*') {
    // k includes text.size(), so a star can also take the whole rest of the text.
    for (std::size_t k = 0; k <= text.size(); ++k) {
      if (matches_recursively(pattern.substr(1), text.substr(k))) return true;
    }
    return false;
  }
  if (text.empty()) return false;
  if (first != '?' && first != text.front()) return false;
  return matches_recursively(pattern.substr(1), text.substr(1));
}

std::optional<std::uint64_t> search_recursively(std::string_view pattern, std::string_view text) {
  // The end position is tried too, so an empty pattern is found in an empty text, at the one-based
  // position 1.
  for (std::size_t p = 0; p <= text.size(); ++p) {
    if (matches_recursively(pattern, text.substr(p))) return p + 1;
  }
  return std::nullopt;
}

TEST(Search, LeftmostSegmentsAgreeWithTryingEverySplit) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(1);
  const char alphabet[] = "AB*?";
  for (int round = 0; round < 20000; ++round) {
    std::string pattern, text;
    for (std::size_t i = random() % 8; i > 0; --i)
      pattern += alphabet[random() % 4];
    for (std::size_t i = random() % 8; i > 0; --i)
      text += alphabet[random() % 2];
    EXPECT_EQ(search_text(pattern, text, 1), search_recursively(pattern, text))
        << pattern << " in " << text;
  }
}

TEST(Search, CaseKeysAreTheFirstUpperCaseCharacter) {
  // "ß" becomes "SS" in upper case and its key is the first "S"; the dotless "ı" becomes "I".
  EXPECT_EQ(search_text("S", "ß", 1), 1u);
  EXPECT_EQ(search_text("i", "ı", 1), 1u);
  EXPECT_EQ(search_text("é", "xÉ", 1), 2u);
}

TEST(TextLimit, CountsCharactersNotBytes) {
  std::string ascii(kMaxTextLength, 'a');
  EXPECT_FALSE(exceeds_text_limit(ascii));
  EXPECT_TRUE(exceeds_text_limit(ascii + "a"));
  std::string euros;
  // The sign takes three bytes in UTF-8, so this text has three times the limit in bytes and still
  // fits.
  for (std::size_t i = 0; i < kMaxTextLength; ++i)
    euros += "€";
  EXPECT_FALSE(exceeds_text_limit(euros));
  EXPECT_TRUE(capped_text(euros + "€").is_error());
}

TEST(Fixed, RoundsHalvesAwayFromZeroAndGroupsDigits) {
  EXPECT_EQ(fixed_text(2.5, 0, false), "3");
  EXPECT_EQ(fixed_text(-2.5, 0, false), "-3");
  // The double nearest 1.005 lies slightly below it, so rounding the exact binary value would give
  // 1.00.
  EXPECT_EQ(fixed_text(1.005, 2, false), "1.01");
  EXPECT_EQ(fixed_text(1234567.891, -3, false), "1,235,000");
  EXPECT_EQ(fixed_text(123, 0, false), "123");
  EXPECT_EQ(fixed_text(5, -400, false), "0");
}

}  // namespace
}  // namespace norva::formula
