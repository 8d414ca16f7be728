/*
 * Checks the small text conversions used for spreadsheet XML: escaped strings, numbers, the
 * space-preserve test and A1 references. Most are table-driven, pairing an input with its exact
 * result. Escaping is also run back through decoding, since stored text must return unchanged.
 */
#include "norva/fmt_ooxml/text.hpp"

#include <cmath>
#include <limits>
#include <gtest/gtest.h>

namespace norva::ooxml {
namespace {

TEST(Xstring, DecodeAndEncode) {
  // Decoding is a single pass: "_x005F_x0041_" becomes "_x0041_" and is not decoded again to "A".
  // The x must be lower case while the hex digits may be either, and a lone surrogate such as D83D
  // stays as written because it is no character.
  const std::pair<std::string, std::string> decoded[] = {
      {"a_x0009_b", "a\tb"},
      {"_x000D_", "\r"},
      {"_x005F_", "_"},
      {"_x005F_x0041_", "_x0041_"},
      {"_xD83D_", "_xD83D_"},
      {"_X000D_", "_X000D_"},
      {"ends _x00", "ends _x00"},
      {"_x12G4_", "_x12G4_"},
      {"_x00e9_", "\xC3\xA9"},
      {"plain", "plain"},
  };
  for (const auto& [stored, text] : decoded) EXPECT_EQ(decode_xstring(stored).view(), text) << stored;
  EXPECT_FALSE(decode_xstring("no escapes").changed());

  // The first literal is split because "\x02b" would be read as one hex escape. Text that already
  // looks like an escape gets its underscore escaped, or decoding would change it.
  const std::pair<std::string, std::string> encoded[] = {
      {"a\x02" "b", "a_x0002_b"},
      {"_x0041_", "_x005F_x0041_"},
      {"tab\tand\nline\r", "tab\tand\nline\r"},
      {"\x7F", "_x007F_"},
      {"\xC2\x85 \xC2\xA0", "_x0085_ \xC2\xA0"},
      {"_x12", "_x12"},
  };
  for (const auto& [text, stored] : encoded) {
    EXPECT_EQ(encode_xstring(text).view(), stored) << stored;
    EXPECT_EQ(decode_xstring(encode_xstring(text).view()).view(), text) << stored;
  }
  EXPECT_FALSE(encode_xstring("nothing to do").changed());
}

TEST(XmlNumber, ShortestTextInPlainOrExponentForm) {
  // Plain digits are used below 1e15 and down to 0.00001; beyond either end the exponent form
  // takes over. Negative zero loses its sign.
  const std::pair<double, std::string> cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1e14, "100000000000000"},
      {999'999'999'999'999.0, "999999999999999"},
      {1e15, "1e15"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {0.00001, "0.00001"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {1.2345678901234568e17, "1.2345678901234568e17"},
      {1.0 / 3.0, "0.3333333333333333"},
      {-1e300, "-1e300"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::nan(""), "NaN"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(format_xml_number(value), text) << text;
}

TEST(SpacePreserve, OnlyForEdgesAndLineFeeds) {
  // White space at the edges includes U+00A0 and U+3000, which take several bytes in UTF-8. Inside
  // the text only a line feed counts, not a tab or carriage return.
  const std::pair<std::string, bool> cases[] = {
      {"", false},         {"a", false},   {" a", true},          {"a ", true},
      {"a\nb", true},      {"a\tb", false}, {"a\rb", false},      {"\xC2\xA0x", true},
      {"x\xE3\x80\x80", true}, {"x\xC3\xA9", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(needs_space_preserve(text), expected) << text;
}

TEST(A1, CellsAndRanges) {
  // Positions are zero-based, row first. AA is 26 + 1 = 27, so column 26. Overlong letters or
  // digits must be refused rather than wrap round to a valid cell.
  const std::pair<std::string, std::optional<CellPos>> cells[] = {
      {"A1", CellPos{0, 0}},      {"XFD1048576", CellPos{1048575, 16383}}, {"a01", CellPos{0, 0}},
      {"AA10", CellPos{9, 26}},   {"XFE1", std::nullopt},  {"A0", std::nullopt},
      {"A1048577", std::nullopt}, {"$A$1", std::nullopt}, {"A1 ", std::nullopt},
      {"A", std::nullopt},        {"1", std::nullopt},     {"AAAAAAAAAAAAAAAA1", std::nullopt},
      {"A99999999999999999999", std::nullopt},
  };
  for (const auto& [text, expected] : cells) EXPECT_EQ(parse_a1_cell(text), expected) << text;

  // Ranges accept "$", which single cells refuse, and reversed corners are put in order.
  EXPECT_EQ(parse_a1_range("$B$2:$A$1"), (model::CellRect{0, 0, 1, 1}));
  EXPECT_EQ(parse_a1_range("C3"), (model::CellRect{2, 2, 2, 2}));
  for (std::string_view bad : {"A:C", "1:3", "A1:B2:C3", "Sheet1!A1", ""}) {
    EXPECT_EQ(parse_a1_range(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(range_ref_text(0, 0, 0, 0), "A1");
  EXPECT_EQ(range_ref_text(0, 0, 9, 2), "A1:C10");
  // Writing keeps the corners as given, unlike parsing.
  EXPECT_EQ(range_ref_text(9, 2, 0, 0), "C10:A1");
  EXPECT_EQ(a1_cell_text(1048575, 16383), "XFD1048576");
  EXPECT_EQ(quote_formula_string("a\"b"), "\"a\"\"b\"");
}

}  // namespace
}  // namespace norva::ooxml
