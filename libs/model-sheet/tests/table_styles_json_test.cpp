/*
 * Runs table styles through two JSON readers, one working straight from the text and one from a
 * parsed json::Value, and holds them to the same records. Accepted inputs are read both ways,
 * compared, written out and read again, so the writer's one canonical spelling is pinned too.
 * Refused inputs are compared by message: the text reader adds a line and column, the buffered one
 * does not, and a few inputs at the end of the list are judged differently by the two.
 */
#include "norva/model_sheet/table_styles_json.hpp"

#include <gtest/gtest.h>

#include <string>

#include "norva/model_sheet/style_json.hpp"

namespace norva::model {
namespace {

// The writer appends to the string it was given, so out must outlive it and holds the finished
// text once the call returns.
std::string written(const TableStyles& styles) {
  std::string out;
  json::Writer writer(out);
  write_table_styles_json(writer, styles);
  return out;
}

json::Result<TableStyles> read_buffered(std::string_view text) {
  return json::read_text(text, read_table_styles_content, {.positions = json::Positions::syntax});
}

// Folds success and refusal into one string, so both compare with a plain EXPECT_EQ. Any success
// gives "read", whatever record came out.
std::string outcome(const json::Result<TableStyles>& read) {
  return read ? "read" : read.error().text();
}

// Texts that read on both paths, with the text they are written back as.
constexpr std::pair<std::string_view, std::string_view> kForms[] = {
    {"{}", "{}"},
    {"[]", "{}"},
    {R"({"defaultStyle":null,"Custom":5})", "{}"},
    {R"({"defaultStyle":"TableStyleLight9"})", R"({"defaultStyle":"TableStyleLight9"})"},
    {R"({"custom":[{"name":"Mine"}]})", R"({"custom":[{"name":"Mine","elements":[]}]})"},
    {R"({"custom":[{"name":"Band","elements":[{"type":"headerRow","dxf":{"bold":true}},)"
     R"({"type":"firstRowStripe","size":2}]}],"defaultStyle":"Band"})",
     R"({"custom":[{"name":"Band","elements":[{"type":"headerRow","dxf":{"bold":true}},)"
     R"({"type":"firstRowStripe","size":2,"dxf":{}}]}],"defaultStyle":"Band"})"},
    {R"({"custom":[["A",[["totalRow",1],["wholeTable"],[{"lastColumn":null},0,{}]]]]})",
     R"({"custom":[{"name":"A","elements":[{"type":"totalRow","dxf":{}},)"
     R"({"type":"wholeTable","dxf":{}},{"type":"lastColumn","size":0,"dxf":{}}]}]})"},
    {R"({"custom":[{"name":"X","elements":[{"type":"wholeTable","dxf":)"
     R"({"numberFormat":"0.0","borders":{"top":{"style":"thin","color":{"kind":"auto"}}},)"
     R"("fill":{"kind":"rgb","value":"00ff00"},"strike":false,"underline":true,)"
     R"("italic":null,"fontColor":{"kind":"theme","value":{"slot":"accent2","tint":0.5}},)"
     R"("borders2":1}}]},{"name":"X","elements":[]}]})",
     R"({"custom":[{"name":"X","elements":[{"type":"wholeTable","dxf":)"
     R"({"fontColor":{"kind":"theme","value":{"slot":"accent2","tint":0.5}},"underline":true,)"
     R"("strike":false,"fill":{"kind":"rgb","value":"00FF00"},)"
     R"("borders":{"top":{"style":"thin","color":{"kind":"auto"}}},"numberFormat":"0.0"}}]},)"
     R"({"name":"X","elements":[]}]})"},
    {R"({"custom":[{"name":"B","elements":[{"type":"secondColumnStripe","dxf":{"borders":{}}}]}]})",
     R"({"custom":[{"name":"B","elements":[{"type":"secondColumnStripe","dxf":{}}]}]})"},
};

// The pairs fix what the writer leaves out and what it keeps. An element size of 1 is dropped
// while 0 is written, so ["totalRow",1] comes back as {"type":"totalRow","dxf":{}}; an empty
// borders object vanishes but an empty dxf stays. Unknown keys such as "Custom" are skipped, a
// null defaultStyle counts as absent, and the color 00ff00 returns in capitals.
TEST(TableStylesJson, FormsReadAlikeOnBothPathsAndWriteBackCanonically) {
  for (const auto& [input, canonical] : kForms) {
    auto on_text = read_table_styles_json(input);
    // ASSERT rather than EXPECT, since the next lines dereference the result and a refused read
    // holds no record.
    ASSERT_TRUE(on_text) << input << ": " << on_text.error().text();
    EXPECT_EQ(written(*on_text), canonical) << input;
    auto buffered = read_buffered(input);
    ASSERT_TRUE(buffered) << input << ": " << buffered.error().text();
    // Compares the records and not their texts, so a difference that the writer does not spell out
    // would still show.
    EXPECT_EQ(*buffered, *on_text) << input;
    // The canonical text reads back as the same record and the same text.
    auto again = read_table_styles_json(canonical);
    ASSERT_TRUE(again) << canonical;
    EXPECT_EQ(*again, *on_text);
    EXPECT_EQ(written(*again), canonical);
  }
}

// The column in a text message is where the reader stood when it refused. In {"custom":null} the
// null fills columns 11 to 14, giving 14; a missing field is noticed at the closing brace, and a
// repeated key at the end of that key, before its value is looked at.
TEST(TableStylesJson, RefusalsWithTheirMessages) {
  // The two expected messages are held apart because they differ by the position, and in the last
  // rows by the wording as well.
  struct Fault {
    std::string_view input;
    std::string_view text_path;
    std::string_view buffered;
  };
  // The size rows stand at the edges of u32: -1 lies below it, 4294967296 is 2^32 and so one past
  // the largest value, and 2.0 is refused for its type although it is whole. Where an array is too
  // long, the text reader stops at the first surplus item, while the buffered one knows the full
  // length and names it.
  const Fault faults[] = {
      {"null", "invalid type: null, expected struct TableStyles at line 1 column 4",
       "invalid type: null, expected struct TableStyles"},
      {R"({"custom":null})", "invalid type: null, expected a sequence at line 1 column 14",
       "invalid type: null, expected a sequence"},
      {R"({"custom":[{"elements":[]}]})", "missing field `name` at line 1 column 26",
       "missing field `name`"},
      {R"({"custom":[{"name":"A","elements":null}]})",
       "invalid type: null, expected a sequence at line 1 column 38",
       "invalid type: null, expected a sequence"},
      {R"({"custom":[{"name":"A","elements":[{"size":2}]}]})",
       "missing field `type` at line 1 column 45", "missing field `type`"},
      {R"({"custom":[[]]})",
       "invalid length 0, expected struct CustomTableStyle with 2 elements at line 1 column 13",
       "invalid length 0, expected struct CustomTableStyle with 2 elements"},
      {R"({"custom":[["A",[[]]]]})",
       "invalid length 0, expected struct TableStyleElement with 3 elements at line 1 column 19",
       "invalid length 0, expected struct TableStyleElement with 3 elements"},
      {R"({"custom":[{"name":"A","elements":[{"type":"header"}]}]})",
       "unknown variant `header`, expected one of `wholeTable`, `headerRow`, `totalRow`, "
       "`firstColumn`, `lastColumn`, `firstRowStripe`, `secondRowStripe`, "
       "`firstColumnStripe`, `secondColumnStripe` at line 1 column 51",
       "unknown variant `header`, expected one of `wholeTable`, `headerRow`, `totalRow`, "
       "`firstColumn`, `lastColumn`, `firstRowStripe`, `secondRowStripe`, "
       "`firstColumnStripe`, `secondColumnStripe`"},
      {R"({"custom":[{"name":"A","elements":[{"type":"totalRow","size":-1}]}]})",
       "invalid value: integer `-1`, expected u32 at line 1 column 63",
       "invalid value: integer `-1`, expected u32"},
      {R"({"custom":[{"name":"A","elements":[{"type":"totalRow","size":4294967296}]}]})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 71",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"custom":[{"name":"A","elements":[{"type":"totalRow","size":2.0}]}]})",
       "invalid type: floating point `2.0`, expected u32 at line 1 column 64",
       "invalid type: floating point `2.0`, expected u32"},
      {R"({"defaultStyle":"a","defaultStyle":null})",
       "duplicate field `defaultStyle` at line 1 column 34", "duplicate field `defaultStyle`"},
      {R"({"custom":[{"name":"A","elements":[{"type":"totalRow","dxf":{"bold":1}}]}]})",
       "invalid type: integer `1`, expected a boolean at line 1 column 69",
       "invalid type: integer `1`, expected a boolean"},
      // The paths differ from here on.
      {R"({"custom":[{"name":"A","elements":[{"type":3}]}]})", "expected value at line 1 column 44",
       "invalid type: integer `3`, expected string or map"},
      {R"({"custom":[["A",[],1]]})", "trailing characters at line 1 column 20",
       "invalid length 3, expected fewer elements in array"},
      {R"([[],null,1])", "trailing characters at line 1 column 10",
       "invalid length 3, expected fewer elements in array"},
  };
  // No read is dereferenced here, so EXPECT is enough and one wrong message does not hide the
  // rest.
  for (const Fault& f : faults) {
    EXPECT_EQ(outcome(read_table_styles_json(f.input)), f.text_path) << f.input;
    EXPECT_EQ(outcome(read_buffered(f.input)), f.buffered) << f.input;
  }
  // The one-key form of a type takes {} only when buffered.
  constexpr std::string_view empty_object =
      R"({"custom":[{"name":"A","elements":[{"type":{"totalRow":{}}}]}]})";
  EXPECT_EQ(outcome(read_buffered(empty_object)), "read");
  // The text reader accepts the object around the name but not the {} inside it; column 57 is the
  // closing brace of that inner object.
  EXPECT_EQ(outcome(read_table_styles_json(empty_object)),
            "invalid type: map, expected unit variant at line 1 column 57");
}

}  // namespace
}  // namespace norva::model
