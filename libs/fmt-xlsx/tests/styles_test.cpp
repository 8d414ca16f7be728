/*
 * Feeds small hand-made style sheets and themes to the readers and checks the model values and
 * warning codes that come out. The style tests go through read, which adds the root element and
 * returns the parsed result, while warnings gather in a report owned by the caller and codes turns
 * them into an ordered list. Style parts refer to each other by position: a cell format names its
 * font, fill and border by index, so moving an entry in the XML changes what the checks see. The
 * theme test calls its reader directly and tells a broken part from one without colours.
 */
#include "norva/xlsx/styles.hpp"

#include <gtest/gtest.h>

#include "norva/model_sheet/display.hpp"
#include "norva/xlsx/theme.hpp"

namespace norva::xlsx {
namespace {

using model::Color;
using model::Rgb;
using model::ThemeColor;
using model::ThemeSlot;

StylesRead read(const std::string& body, ooxml::ImportReport& report) {
  auto styles = read_styles(
      "<styleSheet xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'>" + body +
          "</styleSheet>",
      "/xl/styles.xml", report);
  // A function that returns a value cannot use ASSERT, so a failed read is recorded here and an
  // empty result returned. The size checks in the tests then stop them before they index into it.
  EXPECT_TRUE(styles.has_value()) << (styles ? "" : styles.error().message());
  return styles ? std::move(*styles) : StylesRead{};
}

// Keeps the order in which warnings were raised and any repeats, so the tests can pin both.
std::vector<std::string> codes(const ooxml::ImportReport& report) {
  std::vector<std::string> out;
  for (const auto& warning : report.warnings) out.push_back(warning.code);
  return out;
}

TEST(StylesReader, CellFormatsAreReducedAgainstTheDefaultFont) {
  ooxml::ImportReport report;
  const StylesRead styles = read(
      "<numFmts><numFmt numFmtId='164' formatCode='general'/><numFmt numFmtId='14' formatCode='dd/mm'/></numFmts>"
      "<fonts><font><sz val='11'/><color theme='1'/><name val='Calibri'/></font>"
      "<font><b/><i val='0'/><u val='singleAccounting'/><sz val='10.555'/><color rgb='FF00FF00'/><name val='Calibri'/></font></fonts>"
      "<fills><fill><patternFill patternType='none'/></fill><fill><patternFill patternType='gray125'/></fill>"
      "<fill><patternFill patternType='solid'><fgColor indexed='10'/></patternFill></fill>"
      "<fill><patternFill patternType='lightGrid'><fgColor indexed='64'/><bgColor theme='4' tint='-0.25'/></patternFill></fill>"
      "<fill><gradientFill><stop position='0'/></gradientFill></fill><fill><patternFill patternType='wavy'/></fill></fills>"
      "<borders><border/><border diagonalDown='1'><left style='mediumDashDot'/><right style='bogus'/>"
      "<diagonal style='thin'><color rgb='FF0000FF'/></diagonal></border></borders>"
      "<cellXfs><xf/><xf fontId='1' fillId='2' borderId='1' numFmtId='14'/><xf fillId='3' numFmtId='200'/>"
      "<xf fillId='4' numFmtId='200'/><xf fontId='9' fillId='9' numFmtId='164'>"
      "<alignment horizontal='distributed' textRotation='135' indent='300'/><protection locked='0'/></xf></cellXfs>",
      report);
  ASSERT_EQ(styles.cell_styles.size(), 5u);
  EXPECT_EQ(styles.default_font.face, "Calibri");
  // Sizes are whole hundredths of a point: 11 becomes 1100, and 10.555 below is rounded from
  // 1055.5 to 1056.
  EXPECT_EQ(styles.default_font.size, 1100u);
  // Theme index 1 is Dark1 and index 0 is Light1, so the file's numbers do not follow a dark-first
  // order.
  EXPECT_EQ(styles.default_font.color, Color(ThemeColor{ThemeSlot::Dark1, 0}));
  // An empty xf uses font 0, which is the default font itself, so nothing remains to be stored.
  EXPECT_EQ(styles.cell_styles[0], model::CellStyle{});

  const model::CellStyle& styled = styles.cell_styles[1];
  EXPECT_EQ(styled.font.bold, true);
  // Values equal to the default font's stay unset: italic is explicitly off, and the face is
  // Calibri in both fonts.
  EXPECT_FALSE(styled.font.italic.has_value());
  EXPECT_FALSE(styled.font.font.has_value());
  EXPECT_EQ(styled.font.size, 1056u);
  EXPECT_EQ(styled.font.color, Color(Rgb{0, 255, 0}));
  EXPECT_EQ(styled.underline_accounting, true);
  // Without a palette of its own the part falls back to the standard indexed colours, where 10 is
  // red.
  EXPECT_EQ(styled.fill, model::Fill(model::SolidFill{Rgb{255, 0, 0}}));
  // Id 14 is a built-in format, but the part's own definition of it wins.
  EXPECT_EQ(styled.number_format, "dd/mm");
  ASSERT_TRUE(styled.borders.left.has_value());
  EXPECT_EQ(styled.borders.left->style, model::BorderStyle::Dashed);
  // An unknown border style gives no border and no warning.
  EXPECT_FALSE(styled.borders.right.has_value());
  EXPECT_FALSE(styled.borders.diagonal_up.has_value());
  // The file has one diagonal element and flags for its directions; with just diagonalDown set,
  // the other direction stays empty.
  EXPECT_EQ(styled.borders.diagonal_down, (model::BorderSide{model::BorderStyle::Thin, Rgb{0, 0, 255}}));

  EXPECT_EQ(styles.cell_styles[2].fill,
            model::Fill(model::PatternFill{model::FillPattern::LightGrid, std::nullopt,
                                           Color(ThemeColor{ThemeSlot::Accent1, -0.25})}));
  // Format 200 is defined nowhere. Two cell formats use it, yet the warning list below holds the
  // code once.
  EXPECT_FALSE(styles.cell_styles[2].number_format.has_value());
  EXPECT_FALSE(styles.cell_styles[3].fill.has_value());
  const model::CellStyle& beyond = styles.cell_styles[4];
  // Font and fill index 9 lie past the end of their lists and are treated as absent, without a
  // warning.
  EXPECT_EQ(beyond.font, model::RunProperties{});
  EXPECT_FALSE(beyond.fill.has_value());
  // "general" in lower case still counts as the General format, which is stored as no format.
  EXPECT_FALSE(beyond.number_format.has_value());
  EXPECT_EQ(beyond.alignment.horizontal, model::HorizontalAlignment::Justify);
  // File angles above 90 turn downwards: 90 - 135 = -45.
  EXPECT_EQ(beyond.alignment.text_rotation, -45);
  // 300 is cut to the upper limit of 255.
  EXPECT_EQ(beyond.alignment.indent, 255);
  EXPECT_EQ(beyond.protection.locked, false);
  EXPECT_EQ(codes(report), (std::vector<std::string>{"xlsx.styles.gradient", "xlsx.styles.numFmtUndefined"}));
}

TEST(StylesReader, ColoursResolveThroughThePartsPalette) {
  struct Case {
    std::string colour;
    std::optional<Color> expected;
  };
  const Case cases[] = {
      {"theme='0'", ThemeColor{ThemeSlot::Light1, 0}},
      {"theme='3' tint='0.4'", ThemeColor{ThemeSlot::Dark2, 0.4}},
      {"theme='12' rgb='FF102030'", Rgb{0x10, 0x20, 0x30}},
      {"rgb='#A0B0C0'", Rgb{0xA0, 0xB0, 0xC0}},
      {"rgb='nope' indexed='7'", Rgb{1, 2, 3}},
      {"indexed='20'", std::nullopt},
      {"indexed='64'", model::AutoColor{}},
      {"indexed='70' auto='1'", std::nullopt},
      {"auto='1'", model::AutoColor{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    ooxml::ImportReport report;
    std::string palette = "<colors><indexedColors>";
    // Eight entries, with the last one alone distinct, so index 7 must give {1, 2, 3} and index 20
    // has nothing to refer to.
    for (int i = 0; i < 8; ++i) palette += i == 7 ? "<rgbColor rgb='FF010203'/>" : "<rgbColor rgb='FFFFFFFF'/>";
    palette += "</indexedColors></colors>";
    // The colour goes in font 1 because font 0 would become the default and be reduced away. The
    // palette comes after the formats, so colours cannot be settled before the whole part is
    // known.
    const StylesRead styles = read("<fonts><font/><font><color " + c.colour + "/></font></fonts>"
                                   "<cellXfs><xf fontId='1'/></cellXfs>" + palette,
                                   report);
    ASSERT_EQ(styles.cell_styles.size(), 1u);
    // The sources are tried in turn: an unknown theme index falls through to rgb, and an
    // unreadable rgb to the index. An index that finds no colour ends the search, so auto is not
    // consulted for 70.
    EXPECT_EQ(styles.cell_styles[0].font.color, c.expected);
  }
}

TEST(StylesReader, TableStylesKeepOnlyCustomTableStyles) {
  ooxml::ImportReport report;
  const StylesRead styles = read(
      "<tableStyles defaultTableStyle='Mine'>"
      "<tableStyle name='Mine'><tableStyleElement type='headerRow' size='3' dxfId='1'/>"
      "<tableStyleElement type='firstRowStripe' size='12' dxfId='99'/>"
      "<tableStyleElement type='headerRow' dxfId='0'/></tableStyle>"
      "<tableStyle name='MINE'/><tableStyle name='TableStyleMedium9'/><tableStyle name='tablestylemedium9'/>"
      "<tableStyle name='OnlyPivot' table='0'/></tableStyles>"
      "<dxfs><dxf><font><b val='false'/><i/></font></dxf><dxf><fill><patternFill patternType='solid'>"
      "<fgColor rgb='FF111111'/><bgColor rgb='FF222222'/></patternFill></fill>"
      "<border><left style='dashDotDot'/><start style='thin'/></border><numFmt numFmtId='14'/></dxf></dxfs>",
      report);
  ASSERT_EQ(styles.dxfs.size(), 2u);
  // Unlike a cell format, a dxf keeps an explicit false, as it may need to switch bold off.
  EXPECT_EQ(styles.dxfs[0].bold, false);
  EXPECT_EQ(styles.dxfs[0].italic, true);
  // In a dxf the solid fill colour is taken from bgColor, whereas a cell's solid fill takes
  // fgColor.
  EXPECT_EQ(styles.dxfs[1].fill, Color(Rgb{0x22, 0x22, 0x22}));
  ASSERT_TRUE(styles.dxfs[1].borders.left.has_value());
  // The left element wins over start, which names the same side.
  EXPECT_EQ(styles.dxfs[1].borders.left->style, model::BorderStyle::Dashed);
  EXPECT_EQ(styles.dxfs[1].number_format, std::string(*model::builtin_number_format(14)));
  // MINE repeats Mine in another case and the exact built-in name TableStyleMedium9 is refused,
  // both as duplicates. The lower-case spelling of the built-in name is kept, and the pivot-only
  // style is dropped.
  ASSERT_EQ(styles.table_styles.custom.size(), 2u);
  const model::CustomTableStyle& mine = styles.table_styles.custom[0];
  ASSERT_EQ(mine.elements.size(), 2u);
  // The first headerRow element is kept and the repeated one dropped. Its size of 3 reads as 1,
  // while the stripe's 12 is cut to 9.
  EXPECT_EQ(mine.elements[0].size, 1u);
  EXPECT_EQ(mine.elements[0].dxf, styles.dxfs[1]);
  EXPECT_EQ(mine.elements[1].size, 9u);
  // A dxfId past the end leaves an empty style but keeps the element.
  EXPECT_EQ(mine.elements[1].dxf, model::DxfStyle{});
  EXPECT_EQ(styles.table_styles.custom[1].name, "tablestylemedium9");
  EXPECT_EQ(styles.table_styles.default_style, "Mine");
  EXPECT_EQ(codes(report),
            (std::vector<std::string>{"xlsx.styles.tableStyleDuplicate", "xlsx.styles.tableStyleDuplicate",
                                      "xlsx.styles.pivotTableStyle"}));
}

TEST(Theme, ColourSchemeSlotsAndTheirFallbacks) {
  auto theme = read_theme(
      "<a:theme xmlns:a='d'><a:themeElements><a:clrScheme name='Mine'>"
      "<a:tx1><a:sysClr val='windowText'/><a:srgbClr val='102030'/></a:tx1>"
      "<a:accent1><a:srgbClr val='#4472c4'/></a:accent1><a:accent2><a:srgbClr val='1234567'/></a:accent2>"
      "<a:bg2><a:sysClr lastClr='FFEEDDCC'/></a:bg2><a:accent3><a:schemeClr val='accent1'/></a:accent3>"
      "</a:clrScheme></a:themeElements></a:theme>",
      "/xl/theme/theme1.xml");
  ASSERT_TRUE(theme.has_value());
  // Two layers: the outer one fails on broken XML, the inner one is empty when a readable theme
  // has no colour scheme.
  ASSERT_TRUE(theme->has_value());
  const model::ThemeColors& colours = **theme;
  EXPECT_EQ(colours.name, "Mine");
  // tx1 is accepted as a name for Dark1. The system colour has no lastClr to use, so the sRGB
  // element after it supplies the value.
  EXPECT_EQ(colours.slot(ThemeSlot::Dark1), (Rgb{0x10, 0x20, 0x30}));
  EXPECT_EQ(colours.slot(ThemeSlot::Accent1), (Rgb{0x44, 0x72, 0xC4}));
  // Seven digits are no colour, so the slot keeps the default theme's value, as does Accent3 with
  // its reference to another slot.
  EXPECT_EQ(colours.slot(ThemeSlot::Accent2), model::default_theme().slot(ThemeSlot::Accent2));
  // Of eight digits the leading two are dropped as alpha.
  EXPECT_EQ(colours.slot(ThemeSlot::Light2), (Rgb{0xEE, 0xDD, 0xCC}));
  EXPECT_EQ(colours.slot(ThemeSlot::Accent3), model::default_theme().slot(ThemeSlot::Accent3));
  auto none = read_theme("<a:theme xmlns:a='d'/>", "/xl/theme/theme1.xml");
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  EXPECT_FALSE(read_theme("<a:theme", "/xl/theme/theme1.xml").has_value());
}

}  // namespace
}  // namespace norva::xlsx
