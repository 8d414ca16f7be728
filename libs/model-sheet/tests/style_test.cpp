/*
 * Checks how a style table gives equal styles one id, and how a partial style is laid over
 * another. Interning derives a key from a style: a known key returns its existing id, a new one
 * appends an entry and returns its index. Entry 0 holds the default style from the start, so the
 * first different style gets id 1, and the list and truncation tests count on that numbering.
 */
#include "norva/model_sheet/style.hpp"

#include <gtest/gtest.h>

namespace norva::model {
namespace {

CellStyle bold() {
  CellStyle s;
  s.font.bold = true;
  return s;
}

CellStyle themed_fill(double tint) {
  CellStyle s;
  s.fill = SolidFill{ThemeColor{ThemeSlot::Accent1, tint}};
  return s;
}

TEST(StyleTable, NewTableHoldsTheDefaultStyle) {
  StyleTable table;
  EXPECT_EQ(table.size(), 1u);
  EXPECT_EQ(table.intern_style(default_style()), 0u);
  EXPECT_EQ(table.size(), 1u);
  EXPECT_EQ(table.style_by_id(0), default_style());
  // An id past the end reads as the default style; with one entry, 1 is already out of range.
  EXPECT_EQ(table.style_by_id(1), default_style());
}

TEST(StyleTable, KeyLeavesOutThirteenFontFields) {
  StyleTable table;
  CellStyle stored = bold();
  stored.font.small_caps = true;
  StyleId id = table.intern_style(stored);
  EXPECT_EQ(id, 1u);

  CellStyle variant = bold();
  variant.font.small_caps = false;
  variant.font.rtl = true;
  variant.font.kerning = 12;
  EXPECT_EQ(table.intern_style(variant), id);
  // The first style stored under a key is the one kept, so the variant's own small_caps, rtl and
  // kerning are dropped.
  EXPECT_EQ(table.style_by_id(id).font.small_caps, true);
  EXPECT_EQ(table.size(), 2u);

  // Each key field makes a new style.
  CellStyle italic = bold();
  // The stored style leaves italic unset, and an explicit false makes a different key from unset.
  italic.font.italic = false;
  EXPECT_NE(table.intern_style(italic), id);
  CellStyle highlighted = bold();
  highlighted.font.highlight = Rgb{1, 2, 3};
  EXPECT_NE(table.intern_style(highlighted), id);
}

TEST(StyleTable, TintZeroAndNegativeZeroAreTwoStyles) {
  StyleTable table;
  StyleId plus = table.intern_style(themed_fill(0.0));
  StyleId minus = table.intern_style(themed_fill(-0.0));
  // 0.0 == -0.0 holds in C++, so a key that compared tints as numbers would merge these two.
  EXPECT_NE(plus, minus);
  EXPECT_EQ(table.intern_style(themed_fill(0.0)), plus);
}

TEST(StyleTable, TextsCompareByteForByte) {
  StyleTable table;
  CellStyle a;
  a.number_format = "0.00";
  CellStyle b;
  b.number_format = "0.00";
  CellStyle upper;
  upper.font.font = NamedFont{"Arial"};
  CellStyle lower;
  lower.font.font = NamedFont{"arial"};
  EXPECT_EQ(table.intern_style(a), table.intern_style(b));
  EXPECT_NE(table.intern_style(upper), table.intern_style(lower));
  // An absent field equals only an absent field.
  CellStyle none_fill;
  none_fill.fill = NoFill{};
  EXPECT_NE(table.intern_style(none_fill), 0u);
}

TEST(StyleTable, FromListSharesIdsOfEqualKeys) {
  CellStyle a = bold();
  CellStyle b = themed_fill(0.5);
  auto built = style_table_from_list({default_style(), a, a, b});
  // One id per input position: the second copy of a adds no entry, so b gets 2.
  EXPECT_EQ(built.ids, (std::vector<StyleId>{0, 1, 1, 2}));
  EXPECT_EQ(built.table.size(), 3u);
}

// What a failed command added goes: its styles are found no longer and the ids are given out
// again; the styles before it keep theirs, and the default style always stays.
TEST(StyleTable, TruncatedStylesAreForgotten) {
  StyleTable table;
  const StyleId kept = table.intern_style(bold());
  const StyleId added = table.intern_style(themed_fill(0.5));
  // This takes an entry of its own instead of returning 0: default 0, bold 1, fill 2 and this one
  // 3 make four.
  const StyleId own_default = table.own_default_style();
  ASSERT_EQ(table.size(), 4u);
  table.truncate(2);
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(table.find_style(bold()), kept);
  EXPECT_EQ(table.find_style(themed_fill(0.5)), std::nullopt);
  EXPECT_EQ(table.intern_style(themed_fill(0.25)), added);
  EXPECT_EQ(table.own_default_style(), own_default);
  table.truncate(0);
  EXPECT_EQ(table.size(), 1u);
  EXPECT_EQ(table.intern_style(default_style()), 0u);
}

TEST(OverlayStyle, FieldDepths) {
  CellStyle base;
  base.font.italic = true;
  base.borders.left = BorderSide{BorderStyle::Thin, Rgb{1, 1, 1}};
  base.borders.top = BorderSide{BorderStyle::Thick, AutoColor{}};
  base.fill = SolidFill{Rgb{9, 9, 9}};
  base.protection.locked = false;

  CellStyle patch;
  patch.font.bold = true;
  patch.borders.left = BorderSide{BorderStyle::Double, Rgb{2, 2, 2}};
  patch.fill = NoFill{};
  patch.protection.hidden = true;

  // Font and protection merge field by field, borders side by side, and the fill is replaced
  // whole. The patch leaves the top side unset, so the base's thick one survives.
  CellStyle out = overlay_style(base, patch);
  EXPECT_EQ(out.font.italic, true);
  EXPECT_EQ(out.font.bold, true);
  EXPECT_EQ(out.borders.left, patch.borders.left);
  EXPECT_EQ(out.borders.top, base.borders.top);
  // NoFill is a set value, so it removes the base's fill where an unset fill would keep it.
  EXPECT_EQ(out.fill, Fill{NoFill{}});
  EXPECT_EQ(out.protection.locked, false);
  EXPECT_EQ(out.protection.hidden, true);
  EXPECT_EQ(overlay_style(base, CellStyle{}), base);
}

TEST(StyleParts, DefaultPredicates) {
  EXPECT_TRUE(font_is_default(RunProperties{}));
  RunProperties off;
  off.bold = false;
  EXPECT_FALSE(font_is_default(off));
  EXPECT_TRUE(borders_is_empty(Borders{}));
  Alignment a;
  // Presence counts, not the value: an indent set to 0 is no longer the default.
  a.indent = 0;
  EXPECT_FALSE(style_part_is_default(a));
  EXPECT_TRUE(style_part_is_default(Alignment{}));
}

}  // namespace
}  // namespace norva::model
