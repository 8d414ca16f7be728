#include <gtest/gtest.h>

#include <string>

#include "norva/platform/ascii.hpp"

namespace norva::platform::ascii {
namespace {

// Pairs one bit apart that are not letters, and UTF-8 bytes whose sixth bit differs, stay
// unequal: a fold that sets the case bit on every byte would join them.
TEST(Ascii, CaseFoldsLettersOnly) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool equal;
  };
  constexpr Case kCases[] = {
      {"Sheet1", "sHEET1", true},
      {"", "", true},
      {"abc", "abcd", false},
      {"[", "{", false},
      {"@", "`", false},
      {"^", "~", false},
      {"\xC3\xA9", "\xC3\x89", false},  // é and É: only the letters A to Z fold
      {"Z", "z", true},
      {"0", "\x10", false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(iequals(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(lowered(c.a) == lowered(c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(uppered(c.a) == uppered(c.b), c.equal) << c.a << " / " << c.b;
  }
  EXPECT_EQ(uppered("Straße"), "STRAßE");
}

TEST(Ascii, WordAtAPositionAndPlainText) {
  EXPECT_TRUE(starts_with_lower("[$-409]AM/PM", 7, "am/pm"));
  EXPECT_FALSE(starts_with_lower("AM/P", 0, "am/pm"));
  EXPECT_FALSE(starts_with_lower("am", 3, "a"));  // past the end
  EXPECT_TRUE(starts_with_lower("am", 2, ""));
  EXPECT_TRUE(only_ascii("12345678abc"));
  EXPECT_FALSE(only_ascii("12345678\xC3\xA9"));  // past the first eight bytes
  EXPECT_FALSE(only_ascii("\xC3\xA9"));
}

}  // namespace
}  // namespace norva::platform::ascii
