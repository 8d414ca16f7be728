/*
 * Checks how colours and cell styles are read from JSON and written back, down to the exact text
 * of each refusal. The same reader function runs on two paths: straight on the text, where a
 * refusal carries its line and column, and on a value parsed beforehand, where it carries none.
 * Tables pair each input with its expected outcome, and shared helpers run both paths over them,
 * so a difference between the paths has to be stated in the table. Random styles from a seeded
 * generator then go through writing and both ways of reading, to reach combinations the tables
 * leave out.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "norva/model_sheet/color_json.hpp"
#include "norva/model_sheet/style_json.hpp"

namespace norva::model {
namespace {

// The shape shared by the readers under test. The ReadPath argument tells a reader which path it
// is on, so one function serves both helpers below.
template <class T>
using PathReader = json::Result<T> (*)(const json::Value&, const json::ReadPath&);

// Folds success and refusal into one string, so a table can expect "read" in the same column as an
// error message.
template <class T>
std::string outcome(const json::Result<T>& read) {
  return read ? "read" : read.error().text();
}

// Parses the whole text into a value first and then runs the reader on it. The lambda is needed to
// hand the reader the buffered path, since read_text passes on the value alone.
template <class T>
json::Result<T> read_buffered(PathReader<T> reader, std::string_view text) {
  // Positions are asked for syntax errors only, which is why a refusal by the reader itself comes
  // back without a line and column on this path.
  const json::ParseOptions buffered{.positions = json::Positions::syntax};
  return json::read_text(
      text, [&](const json::Value& v) { return reader(v, json::ReadPath::buffered()); }, buffered);
}

// Runs the reader while the text is still at hand, so its refusals end in " at line L column C".
template <class T>
json::Result<T> read_on_text(PathReader<T> reader, std::string_view text) {
  return json::read_text_path(text, reader);
}

std::string style_text(const CellStyle& style) {
  std::string out;
  json::Writer writer(out);
  write_cell_style_json(writer, style);
  return out;
}

std::string color_text(const Color& color) {
  std::string out;
  json::Writer writer(out);
  write_color_json(writer, color);
  return out;
}

// A fault on either path, the text path's with its place.
struct Fault {
  std::string_view input;
  std::string_view text_path;
  std::string_view buffered = {};  // empty: the text path's message without its place
};

std::string without_place(std::string_view message) {
  auto at = message.rfind(" at line ");
  return std::string(at == std::string_view::npos ? message : message.substr(0, at));
}

// Runs every table entry on both paths and reports the input on a mismatch. Expectations do not
// stop at the first failure, so one run shows all entries that changed.
template <class T>
void expect_faults(PathReader<T> reader, std::span<const Fault> faults) {
  for (const Fault& f : faults) {
    EXPECT_EQ(outcome(read_on_text(reader, f.input)), f.text_path) << f.input;
    // An empty third column means that the paths agree apart from the place. A case that is
    // refused on the text but accepted when buffered therefore has to say "read" there; leaving it
    // empty would expect the refusal on both.
    std::string buffered =
        f.buffered.empty() ? without_place(f.text_path) : std::string(f.buffered);
    EXPECT_EQ(outcome(read_buffered(reader, f.input)), buffered) << f.input;
  }
}

TEST(ColorJson, HexTextsReadAsTheirChannelsAndWriteCanonically) {
  // Digits may be in either case and one leading # is dropped. With eight digits the first two are
  // ignored, so #80FF0000 gives 255, 0, 0 like the others, and the 80 is gone when the colour is
  // written back.
  for (std::string_view hex : {"ff0000", "FF0000", "#ff0000", "#80FF0000"}) {
    std::string text = R"({"kind":"rgb","value":")" + std::string(hex) + "\"}";
    auto color = read_color_json(text);
    ASSERT_TRUE(color) << text;
    EXPECT_EQ(*color, Color(Rgb{255, 0, 0}));
    EXPECT_EQ(color_text(*color), R"({"kind":"rgb","value":"FF0000"})");
  }
  // Each channel is written as two upper-case digits: 10 becomes 0A, with its leading zero, and
  // 171 becomes AB.
  EXPECT_EQ(color_text(Rgb{10, 0, 171}), R"({"kind":"rgb","value":"0A00AB"})");
  EXPECT_EQ(color_text(AutoColor{}), R"({"kind":"auto"})");
  EXPECT_EQ(color_text(ThemeColor{ThemeSlot::Accent1, -0.25}),
            R"({"kind":"theme","value":{"slot":"accent1","tint":-0.25}})");
}

TEST(ColorJson, FormsThatReadAlike) {
  // Keys may come in either order and unknown ones are skipped. A colour may also be an array of
  // kind and value, and a name may be the single key of an object whose value is null. The auto
  // kind needs no value but accepts null. The value of a theme colour has an array form as well,
  // slot first and tint second, so 1e-1 there is a tint of 0.1.
  const std::pair<std::string_view, Color> cases[] = {
      {R"({"value":"00FF00","kind":"rgb"})", Rgb{0, 255, 0}},
      {R"({"kind":"rgb","other":[1,{}],"value":"00FF00"})", Rgb{0, 255, 0}},
      {R"({"kind":"auto"})", AutoColor{}},
      {R"({"kind":"auto","value":null})", AutoColor{}},
      {R"(["auto",null])", AutoColor{}},
      {R"({"kind":{"rgb":null},"value":"00ff00"})", Rgb{0, 255, 0}},
      {R"({"kind":"theme","value":{"tint":0,"slot":"hyperlink"}})",
       ThemeColor{ThemeSlot::Hyperlink, 0.0}},
      {R"({"kind":"theme","value":[{"followedHyperlink":null},1e-1]})",
       ThemeColor{ThemeSlot::FollowedHyperlink, 0.1}},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(read_on_text<Color>(read_color, text), expected) << text;
    EXPECT_EQ(read_buffered<Color>(read_color, text), expected) << text;
  }
  // Buffered only: the kind of the array form by index, and {} in the one-key form.
  EXPECT_EQ(read_buffered<Color>(read_color, R"([1,"0000FF"])"), Color(Rgb{0, 0, 255}));
  EXPECT_EQ(read_buffered<Color>(read_color, R"({"kind":{"auto":{}}})"), Color(AutoColor{}));
  // The tint arrives as the integer 0 and leaves as 0.0, because it is held as a double.
  EXPECT_EQ(color_text(*read_color_json(R"({"kind":"theme","value":{"slot":"dark2","tint":0}})")),
            R"({"kind":"theme","value":{"slot":"dark2","tint":0.0}})");
}

// Columns count from 1 and point at the last character read when the fault is found. A missing
// field shows only at the closing brace: {"value":"FF0000"} has 18 characters, hence column 18. A
// bad string is reported at its closing quote, and a repeated key at the end of its second name,
// before its value is looked at.
TEST(ColorJson, RefusalsWithTheirMessages) {
  // The hex cases pin the order of the checks. One # is removed, then characters are checked, then
  // length: ##FF0000 leaves seven characters but fails on the second #, while FF00001 has seven
  // good digits and fails on length. The message quotes the text as given, with its # and without
  // escapes. In the entries with a third column, the text path wants a name where the buffered
  // path also takes an index, and index 3 is the first one out of range.
  const Fault faults[] = {
      {R"({"value":"FF0000"})", "missing field `kind` at line 1 column 18"},
      {R"({"kind":"rgb"})", "missing field `value` at line 1 column 14"},
      {R"({"kind":"rgb","kind":"rgb","value":"x"})", "duplicate field `kind` at line 1 column 20"},
      {R"({"kind":"rgb","value":"000000","value":"x"})",
       "duplicate field `value` at line 1 column 38"},
      {R"({"kind":"hsl"})",
       "unknown variant `hsl`, expected one of `auto`, `rgb`, `theme` at line 1 column 13"},
      {R"({"kind":"Rgb","value":"FF0000"})",
       "unknown variant `Rgb`, expected one of `auto`, `rgb`, `theme` at line 1 column 13"},
      {R"("FF0000")",
       "invalid type: string \"FF0000\", expected adjacently tagged enum Color at line 1 column 8"},
      {R"(["auto"])", "invalid length 1, expected adjacently tagged enum Color at line 1 column 8"},
      {R"({"kind":"auto","value":{}})",
       "invalid type: map, expected unit variant at line 1 column 25"},
      {R"({"kind":"rgb","value":5})",
       "invalid type: integer `5`, expected a string at line 1 column 23"},
      {R"({"kind":"rgb","value":""})",
       "invalid hex color length 0 in : expected 6 or 8 hex digits at line 1 column 24"},
      {R"({"kind":"rgb","value":"#"})",
       "invalid hex color length 0 in #: expected 6 or 8 hex digits at line 1 column 25"},
      {R"({"kind":"rgb","value":"FF00001"})",
       "invalid hex color length 7 in FF00001: expected 6 or 8 hex digits at line 1 column "
       "31"},
      {R"({"kind":"rgb","value":"##FF0000"})",
       "invalid character in hex color ##FF0000 at line 1 column 32"},
      {R"({"kind":"rgb","value":" FF0000"})",
       "invalid character in hex color  FF0000 at line 1 column 31"},
      {R"({"kind":"rgb","value":"FF00G00"})",
       "invalid character in hex color FF00G00 at line 1 column 31"},
      {R"({"kind":"rgb","value":"a\"b\\"})",
       R"(invalid character in hex color a"b\ at line 1 column 30)"},
      {R"({"kind":"theme","value":{"slot":"accent1"}})",
       "missing field `tint` at line 1 column 42"},
      {R"({"kind":"theme","value":5})",
       "invalid type: integer `5`, expected struct variant Color::Theme at line 1 column 25"},
      {R"({"kind":"theme","value":{"slot":"Accent1","tint":0}})",
       "unknown variant `Accent1`, expected one of `dark1`, `light1`, `dark2`, `light2`, "
       "`accent1`, `accent2`, `accent3`, `accent4`, `accent5`, `accent6`, `hyperlink`, "
       "`followedHyperlink` at line 1 column 41"},
      {R"({"kind":"theme","value":{"slot":"dark1","tint":"0"}})",
       "invalid type: string \"0\", expected f64 at line 1 column 50"},
      {R"({"kind":"theme","value":{"slot":"dark1","slot":"dark1","tint":0}})",
       "duplicate field `slot` at line 1 column 46"},
      // The paths differ from here on.
      {R"({"kind":1,"value":"FF0000"})", "expected value at line 1 column 9",
       "invalid type: integer `1`, expected string or map"},
      {R"({"kind":{"auto":null,"rgb":null}})", "expected value at line 1 column 20",
       "invalid value: map, expected map with a single key"},
      {R"({"kind":{"auto":{}}})", "invalid type: map, expected unit variant at line 1 column 18",
       "read"},
      {R"([1,"FF0000"])",
       "invalid type: integer `1`, expected variant identifier at line 1 column 2", "read"},
      {R"([3,"FF0000"])",
       "invalid type: integer `3`, expected variant identifier at line 1 column 2",
       "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {R"(["rgb","FF0000", 1])", "trailing characters at line 1 column 18",
       "invalid length 3, expected fewer elements in array"},
  };
  // The type is named so that the table is checked against the colour reader's exact signature.
  expect_faults<Color>(read_color, faults);
}

TEST(ColorJson, AnOptionalColourIsNullOrAColour) {
  auto none = json::read_text("null", read_color_option_content);
  // Two layers are tested here: the read succeeded, and the optional it produced is empty. A null
  // is thus a valid answer and not a refusal.
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
  EXPECT_EQ(*json::read_text(R"({"kind":"auto"})", read_color_option_content),
            std::optional<Color>(AutoColor{}));
  // Only null stands for no colour; any other value must be a valid colour, so 5 is refused.
  EXPECT_FALSE(json::read_text("5", read_color_option_content));
}

// Texts that read on both paths, with the text they are written back as.
constexpr std::pair<std::string_view, std::string_view> kStyleForms[] = {
    {"{}", "{}"},
    {"[]", "{}"},
    {R"({"Font":{"bold":1},"weight":3})", "{}"},
    {R"({"fill":null,"numberFormat":null,"underlineAccounting":null})", "{}"},
    {R"({"fill":{"kind":"none"}})", R"({"fill":{"kind":"none"}})"},
    {R"({"fill":{"color":null,"kind":"none","x":1}})", R"({"fill":{"kind":"none"}})"},
    {R"({"fill":["none",null]})", R"({"fill":{"kind":"none"}})"},
    {R"({"fill":{"color":{"kind":"rgb","value":"ff0000"},"kind":"solid"}})",
     R"({"fill":{"kind":"solid","color":{"kind":"rgb","value":"FF0000"}}})"},
    {R"({"fill":{"kind":{"solid":null},"color":["auto",null]}})",
     R"({"fill":{"kind":"solid","color":{"kind":"auto"}}})"},
    {R"({"fill":{"kind":"pattern","color":{"pattern":"gray125"}}})",
     R"({"fill":{"kind":"pattern","color":{"pattern":"gray125"}}})"},
    {R"({"fill":{"kind":"pattern","color":[{"lightTrellis":null},null,{"kind":"auto"}]}})",
     R"({"fill":{"kind":"pattern","color":{"pattern":"lightTrellis","bg":{"kind":"auto"}}}})"},
    {R"({"protection":{}})", "{}"},
    {R"({"protection":{"hidden":null,"locked":false}})", R"({"protection":{"locked":false}})"},
    {R"({"protection":[true,false]})", R"({"protection":{"locked":true,"hidden":false}})"},
    {R"({"underlineAccounting":false})", R"({"underlineAccounting":false})"},
    {R"({"numberFormat":""})", R"({"numberFormat":""})"},
    {R"({"font":{"verticalAlign":"baseline","underline":"none","bold":false,"size":0}})",
     R"({"font":{"size":0,"bold":false,"underline":"none","verticalAlign":"baseline"}})"},
    {R"({"font":{"bold":null}})", "{}"},
    {R"({"font":{"Bold":true,"weight":3}})", "{}"},
    {R"({"font":{"font":{"value":"Arial","kind":"named","x":1}}})",
     R"({"font":{"font":{"kind":"named","value":"Arial"}}})"},
    {R"({"font":{"font":["named",""]}})", R"({"font":{"font":{"kind":"named","value":""}}})"},
    {R"({"font":{"font":{"kind":{"theme":null},"value":{"majorEastAsian":null}}}})",
     R"({"font":{"font":{"kind":"theme","value":"majorEastAsian"}}})"},
    {R"({"font":[null,1100,true]})", R"({"font":{"size":1100,"bold":true}})"},
    {R"({"font":{"size":4294967295,"scale":65535,"charSpacing":-2147483648}})",
     R"({"font":{"size":4294967295,"charSpacing":-2147483648,"scale":65535}})"},
    {R"({"font":{"underline":"words","highlight":{"kind":"auto"},"rtl":false}})",
     R"({"font":{"underline":"words","highlight":{"kind":"auto"},"rtl":false}})"},
    {R"({"alignment":{"wrapText":false}})", R"({"alignment":{"wrapText":false}})"},
    {R"({"alignment":{"textRotation":-32768,"indent":255,"horizontal":{"fill":null}}})",
     R"({"alignment":{"horizontal":"fill","indent":255,"textRotation":-32768}})"},
    {R"({"alignment":[null,"bottom",null,0]})",
     R"({"alignment":{"vertical":"bottom","indent":0}})"},
    {R"({"alignment":{}})", "{}"},
    {R"({"borders":{"left":null}})", "{}"},
    {R"({"borders":[null,["thin",{"kind":"auto"}]]})",
     R"({"borders":{"right":{"style":"thin","color":{"kind":"auto"}}}})"},
    {R"({"borders":{"x":1,"top":{"color":["rgb","#80FF0000"],"style":{"hair":null}},"x":2}})",
     R"({"borders":{"top":{"style":"hair","color":{"kind":"rgb","value":"FF0000"}}}})"},
    {R"([{"italic":true},null,{},{},"0.00",{},true])",
     R"({"font":{"italic":true},"numberFormat":"0.00","underlineAccounting":true})"},
};

// What the table shows is that only stated fields are written. Null leaves an optional field unset
// and unknown keys, including Font for font, are skipped, so these end as {}. False, 0 and an
// empty string are stated values and are kept. Array forms go by position: [null,1100,true] for a
// font skips the face and sets size and bold. Output follows a fixed key order whatever the order
// of the input.
TEST(StyleJson, FormsReadAlikeOnBothPathsAndWriteBackCanonically) {
  for (const auto& [input, written] : kStyleForms) {
    auto on_text = read_cell_style_json(input);
    ASSERT_TRUE(on_text) << input << ": " << on_text.error().text();
    EXPECT_EQ(style_text(*on_text), written) << input;
    auto buffered = read_buffered<CellStyle>(read_cell_style, input);
    ASSERT_TRUE(buffered) << input << ": " << buffered.error().text();
    // The first style has already been matched to the expected text, so comparing the two styles
    // covers the buffered path without writing it again.
    EXPECT_EQ(*buffered, *on_text) << input;
  }
}

TEST(StyleJson, UnsetAndStatedValuesAreDifferentStyles) {
  // The results are dereferenced unchecked; the same three texts are known to read from the table
  // above.
  auto unset = *read_cell_style_json("{}");
  auto stated = *read_cell_style_json(R"({"underlineAccounting":false})");
  auto no_fill = *read_cell_style_json(R"({"fill":{"kind":"none"}})");
  EXPECT_NE(unset, stated);
  StyleTable table;
  // The style with nothing set has id 0. The other two get ids of their own although they would
  // look the same on a plain cell, which makes three entries.
  EXPECT_EQ(table.intern_style(unset), 0u);
  EXPECT_NE(table.intern_style(stated), 0u);
  EXPECT_NE(table.intern_style(no_fill), 0u);
  EXPECT_EQ(table.size(), 3u);

  // Laid over a solid fill, an unset fill keeps it and a stated "none" removes it.
  CellStyle solid;
  solid.fill = SolidFill{Rgb{1, 2, 3}};
  EXPECT_EQ(overlay_style(solid, unset).fill, solid.fill);
  // The result is a stated NoFill and not an unset fill, so it would remove a fill again if laid
  // over another style.
  EXPECT_EQ(overlay_style(solid, no_fill).fill, std::optional<Fill>(NoFill{}));
}

// Null is accepted for optional fields such as fill or bold, but not for the font and borders
// structs, which are always present and are left out instead. A repeated key is refused even if
// its first value was null. A border side needs both style and colour, and a solid fill needs a
// real colour.
TEST(StyleJson, RefusalsWithTheirMessages) {
  // Integer fields refuse any number written with a point, so 1100.0 is a wrong type even though
  // it is whole, while 4294967296, one above the u32 range, is a wrong value. Array forms refuse
  // extra elements. A style has 7 positions, borders have 6 and a font has 22: in the long font
  // case, 9 characters open the text and 22 times "null," takes 110 more, so the surplus "x"
  // starts at column 120. The text path stops right there, whereas the buffered one knows the full
  // length and reports 23.
  const Fault faults[] = {
      {"5", "invalid type: integer `5`, expected struct CellStyle at line 1 column 1"},
      {R"({"font":null})", "invalid type: null, expected struct RunProperties at line 1 column 12"},
      {R"({"borders":null})", "invalid type: null, expected struct Borders at line 1 column 15"},
      {R"({"font":{},"font":{}})", "duplicate field `font` at line 1 column 17"},
      {R"({"font":{"bold":null,"bold":true}})", "duplicate field `bold` at line 1 column 27"},
      {R"({"font":{"bold":1}})",
       "invalid type: integer `1`, expected a boolean at line 1 column 17"},
      {R"({"font":{"size":10.5}})",
       "invalid type: floating point `10.5`, expected u32 at line 1 column 20"},
      {R"({"font":{"size":1100.0}})",
       "invalid type: floating point `1100.0`, expected u32 at line 1 column 22"},
      {R"({"font":{"size":4294967296}})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 26"},
      {R"({"font":{"scale":65536}})",
       "invalid value: integer `65536`, expected u16 at line 1 column 22"},
      {R"({"font":{"underline":"Single"}})",
       "unknown variant `Single`, expected one of `none`, `single`, `double`, `dotted`, "
       "`dashed`, `wavy`, `words` at line 1 column 29"},
      {R"({"font":{"verticalAlign":"sub"}})",
       "unknown variant `sub`, expected one of `baseline`, `superscript`, `subscript` at line 1 "
       "column 30"},
      {R"({"font":{"font":"Arial"}})",
       "invalid type: string \"Arial\", expected adjacently tagged enum FontFace at line 1 column "
       "23"},
      {R"({"font":{"font":{"kind":"theme"}}})", "missing field `value` at line 1 column 32"},
      {R"({"font":{"font":{"value":"x"}}})", "missing field `kind` at line 1 column 29"},
      {R"({"font":{"font":{"kind":"Theme","value":"minorLatin"}}})",
       "unknown variant `Theme`, expected `named` or `theme` at line 1 column 31"},
      {R"({"font":{"font":{"kind":"theme","value":"minor"}}})",
       "unknown variant `minor`, expected one of `majorLatin`, `minorLatin`, `majorEastAsian`, "
       "`minorEastAsian`, `majorComplexScript`, `minorComplexScript` at line 1 column 47"},
      {R"({"font":{"font":{"kind":"named","value":5}}})",
       "invalid type: integer `5`, expected a string at line 1 column 41"},
      {R"({"font":{"font":["named"]}})",
       "invalid length 1, expected adjacently tagged enum FontFace at line 1 column 25"},
      {R"({"fill":{"kind":"none","color":{}}})",
       "invalid type: map, expected unit variant at line 1 column 33"},
      {R"({"fill":{"kind":"solid"}})", "missing field `color` at line 1 column 24"},
      {R"({"fill":{"kind":"solid","color":null}})",
       "invalid type: null, expected adjacently tagged enum Color at line 1 column 36"},
      {R"({"fill":{"kind":"pattern","pattern":"gray125"}})",
       "missing field `color` at line 1 column 46"},
      {R"({"fill":{"color":{"kind":"auto"}}})", "missing field `kind` at line 1 column 33"},
      {R"({"fill":{"kind":"pattern","color":{"pattern":"solid"}}})",
       "unknown variant `solid`, expected one of `darkGray`, `mediumGray`, `lightGray`, "
       "`gray125`, `gray0625`, `darkHorizontal`, `darkVertical`, `darkDown`, `darkUp`, "
       "`darkGrid`, `darkTrellis`, `lightHorizontal`, `lightVertical`, `lightDown`, `lightUp`, "
       "`lightGrid`, `lightTrellis` at line 1 column 52"},
      {R"({"fill":{"kind":"pattern","color":{"fg":null}}})",
       "missing field `pattern` at line 1 column 45"},
      {R"({"fill":{"kind":"pattern","color":[]}})",
       "invalid length 0, expected struct PatternFill with 3 elements at line 1 column 36"},
      {R"({"fill":["solid"]})",
       "invalid length 1, expected adjacently tagged enum Fill at line 1 column 17"},
      {R"({"fill":{"kind":"solid","kind":"none"}})", "duplicate field `kind` at line 1 column 30"},
      {R"({"protection":{"locked":1}})",
       "invalid type: integer `1`, expected a boolean at line 1 column 25"},
      {R"({"numberFormat":0})", "invalid type: integer `0`, expected a string at line 1 column 17"},
      {R"({"borders":{"left":{"style":"thin"}}})", "missing field `color` at line 1 column 35"},
      {R"({"borders":{"left":{"color":{"kind":"auto"}}}})",
       "missing field `style` at line 1 column 44"},
      {R"({"borders":{"left":null,"left":null}})", "duplicate field `left` at line 1 column 30"},
      {R"({"borders":{"left":["thin"]}})",
       "invalid length 1, expected struct BorderSide with 2 elements at line 1 column 27"},
      {R"({"borders":{"top":{"style":"Thin","color":{"kind":"auto"}}}})",
       "unknown variant `Thin`, expected one of `thin`, `medium`, `thick`, `dashed`, `dotted`, "
       "`double`, `hair` at line 1 column 33"},
      {R"({"alignment":{"indent":256}})",
       "invalid value: integer `256`, expected u8 at line 1 column 26"},
      {R"({"alignment":{"indent":-1}})",
       "invalid value: integer `-1`, expected u8 at line 1 column 25"},
      {R"({"alignment":{"indent":2.0}})",
       "invalid type: floating point `2.0`, expected u8 at line 1 column 26"},
      {R"({"alignment":{"textRotation":32768}})",
       "invalid value: integer `32768`, expected i16 at line 1 column 34"},
      {R"({"alignment":{"horizontal":"centre"}})",
       "unknown variant `centre`, expected one of `general`, `left`, `center`, `right`, "
       "`fill`, `justify` at line 1 column 35"},
      {R"({"alignment":{"vertical":"justify"}})",
       "unknown variant `justify`, expected one of `top`, `center`, `bottom` at line 1 column "
       "34"},
      {R"({"alignment":{"wrapText":"yes"}})",
       "invalid type: string \"yes\", expected a boolean at line 1 column 30"},
      // The paths differ from here on.
      {R"({"font":{"underline":5}})", "expected value at line 1 column 22",
       "invalid type: integer `5`, expected string or map"},
      {R"({"alignment":{"vertical":true}})", "expected value at line 1 column 26",
       "invalid type: boolean `true`, expected string or map"},
      {R"({"font":{"underline":{}}})", "expected value at line 1 column 23",
       "invalid value: map, expected map with a single key"},
      {R"({"font":{"underline":{"single":null,"double":null}}})",
       "expected value at line 1 column 35", "invalid value: map, expected map with a single key"},
      {R"({"borders":{"top":{"style":{"thin":{}},"color":{"kind":"auto"}}}})",
       "invalid type: map, expected unit variant at line 1 column 37", "read"},
      {R"({"fill":{"kind":["solid"],"color":{"kind":"auto"}}})",
       "expected value at line 1 column 17", "invalid type: sequence, expected string or map"},
      {R"({"font":{"font":[1,"minorLatin"]}})",
       "invalid type: integer `1`, expected variant identifier at line 1 column 18", "read"},
      {R"({"font":{"font":["named","a",1]}})", "trailing characters at line 1 column 30",
       "invalid length 3, expected fewer elements in array"},
      {R"([{},null,{},{},null,{},null,0])", "trailing characters at line 1 column 29",
       "invalid length 8, expected fewer elements in array"},
      {R"([{},null,{},{},null,{},null,[1, 2]])", "trailing characters at line 1 column 29",
       "invalid length 8, expected fewer elements in array"},
      {R"({"font":[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,"x"]})",
       "trailing characters at line 1 column 120",
       "invalid length 23, expected fewer elements in array"},
      {R"({"borders":[null,null,null,null,null,null, null]})",
       "trailing characters at line 1 column 44",
       "invalid length 7, expected fewer elements in array"},
      {R"({"borders":{"left":["thin",{"kind":"auto"},"x"]}})",
       "trailing characters at line 1 column 44",
       "invalid length 3, expected fewer elements in array"},
      {R"({"fill":["none",null,"x"]})", "trailing characters at line 1 column 22",
       "invalid length 3, expected fewer elements in array"},
  };
  expect_faults<CellStyle>(read_cell_style, faults);
}

TEST(StyleJson, StyleListsKeepTheirOrderAndRefuseAnythingButArrays) {
  auto list = read_cell_style_list_json(R"([{},{"font":{"bold":true}},{},{"font":{"bold":true}}])");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 4u);
  auto table = style_table_from_list(*list);
  // Ids line up with the list by position, and equal styles share one: both empty styles map to 0
  // and both bold ones to 1.
  EXPECT_EQ(table.ids, (std::vector<StyleId>{0, 1, 0, 1}));
  EXPECT_EQ(outcome(read_cell_style_list_json("{}")),
            "invalid type: map, expected a sequence at line 1 column 2");
  // The column counts from the start of the whole list and not of the element, so the 5 is at
  // column 13.
  EXPECT_EQ(outcome(read_cell_style_list_json(R"([{},{"fill":5}])")),
            "invalid type: integer `5`, expected adjacently tagged enum Fill at line 1 column 13");
}

// Random styles with every kind of field, stated false and zero values included.
class StyleGenerator {
 public:
  // A fixed seed repeats the same engine output on each run. The distributions built on it are
  // left to the standard library, so another library may turn that output into other styles.
  explicit StyleGenerator(unsigned seed) : random_(seed) {}

  // Visits every field in a fixed order, and each draw moves the engine on, so adding or moving a
  // line changes all styles after it. A new style field needs a line here, or the round trip will
  // pass without testing it.
  CellStyle style() {
    CellStyle s;
    RunProperties& f = s.font;
    maybe(f.font, [&] { return face(); });
    // The full range is used so that values near the limits of the type go through the number
    // reader and writer.
    maybe(f.size, [&] { return pick<std::uint32_t>(0, 0xFFFFFFFFu); });
    flag(f.bold);
    flag(f.italic);
    maybe(f.underline, [&] { return pick_enum<UnderlineStyle>(7); });
    flag(f.strike);
    maybe(f.color, [&] { return color(); });
    maybe(f.highlight, [&] { return color(); });
    maybe(f.vertical_align, [&] { return pick_enum<VerticalRun>(3); });
    flag(f.small_caps);
    flag(f.all_caps);
    flag(f.double_strike);
    maybe(f.char_spacing, [&] { return pick<std::int32_t>(INT32_MIN, INT32_MAX); });
    maybe(f.scale, [&] { return pick<std::uint16_t>(0, 65535); });
    maybe(f.kerning, [&] { return pick<std::uint32_t>(0, 0xFFFFFFFFu); });
    maybe(f.position, [&] { return pick<std::int32_t>(INT32_MIN, INT32_MAX); });
    flag(f.outline);
    flag(f.shadow);
    flag(f.emboss);
    flag(f.imprint);
    flag(f.hidden);
    flag(f.rtl);
    maybe(s.fill, [&] { return fill(); });
    for (auto* side : {&s.borders.left, &s.borders.right, &s.borders.top, &s.borders.bottom,
                       &s.borders.diagonal_up, &s.borders.diagonal_down}) {
      // Braced initialisers are evaluated left to right, so the style is drawn before the colour
      // and the sequence does not depend on the compiler.
      maybe(*side, [&] { return BorderSide{pick_enum<BorderStyle>(7), color()}; });
    }
    Alignment& a = s.alignment;
    maybe(a.horizontal, [&] { return pick_enum<HorizontalAlignment>(6); });
    maybe(a.vertical, [&] { return pick_enum<VerticalAlignment>(3); });
    flag(a.wrap_text);
    maybe(a.indent, [&] { return pick<std::uint8_t>(0, 255); });
    flag(a.shrink_to_fit);
    maybe(a.text_rotation, [&] { return pick<std::int16_t>(-32768, 32767); });
    maybe(s.number_format, [&] { return text(); });
    flag(s.protection.locked);
    flag(s.protection.hidden);
    flag(s.underline_accounting);
    return s;
  }

 private:
  // Sets the field in about one case out of three and otherwise leaves it unset. The maker runs
  // only when the field is set, so an unset field costs a single draw.
  template <class T, class Make>
  void maybe(std::optional<T>& field, Make make) {
    if (pick<int>(0, 2) == 0) field = make();
  }
  // Gives all three states: unset in about four cases of six, and true and false in one each.
  // False has to occur, since it must not be read back as unset.
  void flag(std::optional<bool>& field) {
    maybe(field, [&] { return pick<int>(0, 1) == 1; });
  }
  // Both bounds are included, so 0 to 2 has three outcomes.
  template <class T>
  T pick(T low, T high) {
    // The draw is made in 64 bits because the standard distribution is not defined for 8-bit
    // types, and because this width holds both the unsigned and the signed 32-bit ranges used
    // above. The cast back loses nothing, as the bounds are values of T.
    return static_cast<T>(std::uniform_int_distribution<std::int64_t>(low, high)(random_));
  }
  // Expects enumerators numbered from 0 without gaps, and count must equal their number: 7 draws 0
  // to 6. With a smaller count the last names are never tried, and a larger one makes values that
  // have no name to write.
  template <class E>
  E pick_enum(int count) {
    return static_cast<E>(pick<int>(0, count - 1));
  }
  std::string text() {
    // The pieces are chosen for the string writer: a quote, a backslash, a newline and a control
    // character need escapes in JSON, and two pieces take several bytes in UTF-8. Up to three are
    // joined, and none at all gives a stated empty string.
    static constexpr std::string_view pieces[] = {"", "0.00", "\"", "\\", "\n", "é", "\x01", "€"};
    std::string out;
    for (int piece = pick<int>(0, 3); piece > 0; --piece)
      out += pieces[pick<std::size_t>(0, std::size(pieces) - 1)];
    return out;
  }
  Color color() {
    switch (pick<int>(0, 2)) {
      case 0:
        return AutoColor{};
      case 1:
        return Rgb{pick<std::uint8_t>(0, 255), pick<std::uint8_t>(0, 255),
                   pick<std::uint8_t>(0, 255)};
      default: {
        // Since -0.0 == 0.0, comparing styles cannot notice a lost sign; only the comparison of
        // written texts could. 1e-300 and 0.3999 need a number form that reads back to the same
        // double.
        static constexpr double tints[] = {0.0, -0.0, -0.25, 0.3999, 1e-300, -1.0, 0.1};
        // The upper index is the last of the seven tints and has to follow the length of the
        // array.
        return ThemeColor{pick_enum<ThemeSlot>(12), tints[pick<std::size_t>(0, 6)]};
      }
    }
  }
  // The two kinds of face are equally likely. A named face may get an empty or awkward name from
  // text(), and a theme face is one of six slots.
  FontFace face() {
    if (pick<int>(0, 1) == 0) return NamedFont{text()};
    return pick_enum<ThemeFontSlot>(6);
  }
  Fill fill() {
    switch (pick<int>(0, 2)) {
      case 0:
        return NoFill{};
      case 1:
        return SolidFill{color()};
      default: {
        // The pattern itself is required and always drawn, while the two colours start unset and
        // are filled independently, so patterns with neither, one or both occur.
        PatternFill pattern{pick_enum<FillPattern>(17), {}, {}};
        maybe(pattern.fg, [&] { return color(); });
        maybe(pattern.bg, [&] { return color(); });
        return pattern;
      }
    }
  }

  // The only state of the generator. It carries on from one style to the next, so the 500 rounds
  // below differ although they share one seed.
  std::mt19937 random_;
};

TEST(StyleJson, GeneratedStylesRoundTripOnBothPaths) {
  StyleGenerator generator(20261218);
  for (int round = 0; round < 500; ++round) {
    CellStyle style = generator.style();
    // The written text is the input for both reads and the message on failure, so a failing style
    // can be tried again without rerunning the generator.
    std::string text = style_text(style);
    auto on_text = read_cell_style_json(text);
    ASSERT_TRUE(on_text) << text << ": " << on_text.error().text();
    EXPECT_EQ(*on_text, style) << text;
    // Writing the read style again must give the same text, which can reveal a change that
    // equality of styles does not see.
    EXPECT_EQ(style_text(*on_text), text);
    auto buffered = read_buffered<CellStyle>(read_cell_style, text);
    ASSERT_TRUE(buffered) << text;
    // Compared with the generated style itself and not with the other read, so each path is proved
    // on its own.
    EXPECT_EQ(*buffered, style) << text;
  }
}

}  // namespace
}  // namespace norva::model
