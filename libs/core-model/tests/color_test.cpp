/*
 * Pins down the color model with fixed inputs and exact expected results. Hex text goes in through
 * color_from_hex and comes back as an Rgb or a typed error, and the tint cases print their results
 * with format_rgb_hex so that a failure shows readable hex. The tests share only the default
 * theme.
 */
#include "norva/core_model/color.hpp"

#include <gtest/gtest.h>

namespace norva::coremodel {
namespace {

TEST(ColorHex, ReadsSixAndEightDigitForms) {
  // In the eight-digit form the leading pair is dropped: 80FF8000 gives FF, 80, 00, that is 255,
  // 128, 0.
  for (const char* text : {"#ff8000", "FF8000", "80FF8000"}) {
    auto rgb = color_from_hex(text);
    ASSERT_TRUE(rgb) << text;
    EXPECT_EQ(*rgb, (Rgb{255, 128, 0})) << text;
  }
  EXPECT_EQ(format_rgb_hex(Rgb{10, 11, 255}), "0A0BFF");
}

TEST(ColorHex, RefusalsCarryTheirMessages) {
  struct Case {
    const char* text;
    ColorParseError::Kind kind;
    const char* message;
  };
  // The reported length leaves out the leading #, while the quoted text keeps it: #FF80 counts as
  // 4.
  const Case cases[] = {
      {"#FF80", ColorParseError::Kind::InvalidLength,
       "invalid hex color length 4 in #FF80: expected 6 or 8 hex digits"},
      {"", ColorParseError::Kind::InvalidLength,
       "invalid hex color length 0 in : expected 6 or 8 hex digits"},
      {"#", ColorParseError::Kind::InvalidLength,
       "invalid hex color length 0 in #: expected 6 or 8 hex digits"},
      {"#FF800G", ColorParseError::Kind::InvalidCharacter,
       "invalid character in hex color #FF800G"},
      // The character check comes before the length check.
      {"FF800GA", ColorParseError::Kind::InvalidCharacter,
       "invalid character in hex color FF800GA"},
  };
  for (const Case& c : cases) {
    auto rgb = color_from_hex(c.text);
    ASSERT_FALSE(rgb) << c.text;
    EXPECT_EQ(rgb.error().kind, c.kind) << c.text;
    EXPECT_EQ(rgb.error().message(), c.message);
  }
}

TEST(ThemeSlots, DrawingMlNamesAreCaseSensitive) {
  EXPECT_EQ(theme_slot_from_name("tx2"), ThemeSlot::Dark2);
  EXPECT_EQ(theme_slot_from_name("bg1"), ThemeSlot::Light1);
  EXPECT_EQ(theme_slot_from_name("folHlink"), ThemeSlot::FollowedHyperlink);
  EXPECT_EQ(theme_slot_from_name("Accent1"), std::nullopt);
  EXPECT_EQ(default_theme().slot(ThemeSlot::Accent1), (Rgb{0x44, 0x72, 0xC4}));
  EXPECT_EQ(default_theme_fonts().major_latin, "Calibri Light");
}

TEST(Tint, KnownValues) {
  struct Case {
    Rgb in;
    double tint;
    const char* out;
  };
  const Rgb accent1 = default_theme().slot(ThemeSlot::Accent1);
  // Tint moves lightness, not each channel: scaling 0x44 (68) by 0.75 would give 51, but the
  // expected 2F is 47. Tints beyond -1 or 1 give the same result as the limit.
  const Case cases[] = {
      {accent1, 0.4, "8FAADC"},        {accent1, -0.25, "2F5597"},
      {accent1, 0.0, "4472C4"},        {Rgb{128, 128, 128}, 0.5, "C0C0C0"},  // 191.5 rounds up
      {Rgb{255, 0, 0}, 0.5, "FF8080"}, {accent1, -1.0, "000000"},
      {accent1, 1.0, "FFFFFF"},        {accent1, -3.0, "000000"},
      {accent1, 7.5, "FFFFFF"},        {Rgb{0x70, 0xAD, 0x47}, -0.5, "385723"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_rgb_hex(apply_tint_to_rgb(c.in, c.tint)), c.out)
        << format_rgb_hex(c.in) << " " << c.tint;
  }
}

TEST(ColorEquality, ThemeTintsCompareByBits) {
  Color positive = ThemeColor{ThemeSlot::Accent2, 0.0};
  Color negative = ThemeColor{ThemeSlot::Accent2, -0.0};
  // Ordinary double comparison treats 0.0 and -0.0 as equal, so a plain == on the tint would break
  // this.
  EXPECT_NE(positive, negative);
  EXPECT_EQ(positive, (Color{ThemeColor{ThemeSlot::Accent2, 0.0}}));
  EXPECT_NE(Color{AutoColor{}}, Color{Rgb{}});
}

}  // namespace
}  // namespace norva::coremodel
