/*
 * Checks the JSON form of conditional format rules, of what a cell displays for them, and of data
 * validations. One helper writes values out, and pairs of helpers with the same signature read
 * them back, straight from the text or from a parsed document, so that a test can loop over both.
 * Round trips compare the values, while tables of literal JSON fix which looser spellings are
 * accepted and which messages refusals carry. The two paths differ in places: a kind named by its
 * index is read from a parsed document only.
 */
#include "norva/model_sheet/condfmt_json.hpp"

#include <gtest/gtest.h>

#include "norva/model_sheet/style_json.hpp"

namespace norva::model {
namespace {

namespace json = platform::json;

// The writer puts its output into the string it was given, so the text is complete once value()
// returns.
template <class T>
std::string to_json(const T& value) {
  std::string text;
  json::Writer out(text);
  out.value(value);
  return text;
}

// Both roads: the snapshot's text path and the buffered path of commands.
json::Result<CfRule> rule_from_text(std::string_view text) {
  return json::read_text_path(text, read_cf_rule);
}
// A syntax error ends here with the parser's own error. The document lives only as long as this
// function, so the rule returned must own its texts.
json::Result<CfRule> rule_from_buffer(std::string_view text) {
  auto document = json::parse(text);
  if (!document) return std::unexpected(document.error());
  return read_cf_rule_content(document->root());
}
json::Result<DataValidation> validation_from_text(std::string_view text) {
  return json::read_text_path(text, read_data_validation);
}
json::Result<DataValidation> validation_from_buffer(std::string_view text) {
  auto document = json::parse(text);
  if (!document) return std::unexpected(document.error());
  return read_data_validation_content(document->root());
}

// Types such as Min, Max and AutoMin are made without a text, since they take no operand.
CfValue value_of(CfValue::Type type, std::string text = {}) {
  return {type, std::move(text)};
}

// Each of the 18 kinds appears at least once, and above-average tests, data bars and icon sets
// twice, with optional members set and unset: 21 rules in all. The texts include a quote, an
// accented letter and an empty string, which puts the escaping to the test. A new kind needs an
// entry here, or the round trip does not cover it.
std::vector<CfRule> sample_rules() {
  std::vector<CfKind> kinds = {
      cf::CellIs{CfOperator::NotBetween, {"A1", "$B$2*2"}},
      cf::Expression{"AND(A1>0,B1<\"x\")"},
      cf::ContainsText{"ab\"c"},
      cf::NotContainsText{""},
      cf::BeginsWith{"é"},
      cf::EndsWith{"z"},
      cf::ContainsBlanks{},
      cf::NotContainsBlanks{},
      cf::ContainsErrors{},
      cf::NotContainsErrors{},
      cf::Top10{4'294'967'295u, true, true},
      cf::AboveAverage{false, true, 2},
      cf::AboveAverage{true, false, std::nullopt},
      cf::TimePeriodTest{TimePeriod::NextMonth},
      cf::DuplicateValues{},
      cf::UniqueValues{},
      cf::ColorScale{
          {{value_of(CfValue::Type::Min), Rgb{1, 2, 3}},
           {value_of(CfValue::Type::Percentile, "50"), ThemeColor{ThemeSlot::Accent2, -0.25}},
           {value_of(CfValue::Type::Formula, "A1"), AutoColor{}}}},
  };
  cf::DataBar bar;
  bar.color = Rgb{0, 0, 255};
  bar.min = value_of(CfValue::Type::AutoMin);
  bar.max = value_of(CfValue::Type::Percent, "90");
  kinds.push_back(bar);
  // The same bar again, now with its optional colours filled in and the lengths at 0 and 100, so
  // that both a bare and a full data bar make the trip.
  bar.gradient = false;
  bar.border = Rgb{9, 9, 9};
  bar.negative_color = AutoColor{};
  bar.negative_border = Rgb{1, 1, 1};
  bar.axis_color = Rgb{2, 2, 2};
  bar.axis = DataBarAxis::None;
  bar.direction = DataBarDirection::RightToLeft;
  bar.min_length = 0;
  bar.max_length = 100;
  kinds.push_back(bar);
  cf::IconSet icons;
  icons.set = IconSetName::Quarters5;
  icons.thresholds = {value_of(CfValue::Type::Num, "0"), value_of(CfValue::Type::AutoMax),
                      value_of(CfValue::Type::Max), value_of(CfValue::Type::Num, "7"),
                      value_of(CfValue::Type::Min)};
  // One flag for each threshold, in the same order. The second icon set has an empty list instead,
  // which must come back empty and not as five false flags.
  icons.greater = {true, false, true, false, true};
  kinds.push_back(icons);
  icons.greater.clear();
  icons.reverse = true;
  icons.show_value = false;
  kinds.push_back(icons);

  std::vector<CfRule> rules;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    CfRule rule;
    rule.id = static_cast<std::uint32_t>(i * 7);
    rule.priority = static_cast<std::uint32_t>(i);
    // From the seventh rule on, the first row is greater than the last, 6 against 5 to begin with.
    // Such a range must come back as it stands: reading does not put the corners in order.
    rule.ranges = {{static_cast<std::uint32_t>(i), 1, 5, 9}, {0, 0, 0, 0}};
    rule.stop_if_true = i % 2 == 1;
    rule.kind = kinds[i];
    // Rules 0, 3, 6 and so on carry a style, so rules with and without one make the trip.
    if (i % 3 == 0) {
      DxfStyle dxf;
      dxf.bold = false;
      dxf.fill = Rgb{255, 0, 0};
      dxf.number_format = "0.00%";
      rule.dxf = dxf;
    }
    rules.push_back(std::move(rule));
  }
  return rules;
}

TEST(CondfmtJson, RulesRoundTripOnBothRoads) {
  for (const CfRule& rule : sample_rules()) {
    const std::string text = to_json(rule);
    for (auto read : {rule_from_text, rule_from_buffer}) {
      auto back = read(text);
      // gtest evaluates what is streamed into an assertion only when it fails, so error() is not
      // called on a good result.
      ASSERT_TRUE(back) << text << ": " << back.error().text();
      EXPECT_EQ(*back, rule) << text;
      // Writing the value that was read must give the same text again, so both paths lead back to
      // one written form.
      EXPECT_EQ(to_json(*back), text);
    }
  }
}

TEST(CondfmtJson, WrittenForms) {
  const std::string minimal =
      R"({"ranges":[{"r0":0,"c0":0,"r1":9,"c1":0}],"kind":{"type":"containsBlanks"}})";
  // A missing id, priority and stopIfTrue read as 0, 0 and false and are written all the same,
  // whereas a rule without a style gets no dxf member.
  EXPECT_EQ(to_json(*rule_from_text(minimal)),
            R"({"id":0,"ranges":[{"r0":0,"c0":0,"r1":9,"c1":0}],"priority":0,"stopIfTrue":false,)"
            R"("kind":{"type":"containsBlanks"}})");
  cf::DataBar bar;
  bar.color = Rgb{0, 0, 255};
  // The gradient, the lengths and the optional colours are left out while they have their
  // defaults; min, max and showValue are written even then.
  EXPECT_EQ(to_json(CfKind(bar)),
            R"({"type":"dataBar","color":{"kind":"rgb","value":"0000FF"},"min":{"type":"min"},)"
            R"("max":{"type":"max"},"showValue":true})");
  EXPECT_EQ(to_json(CfKind(cf::AboveAverage{true, false, std::nullopt})),
            R"({"type":"aboveAverage","above":true,"equal":false})");
  CfDisplay display;
  // The unset seventh value leaves no member in the text. The start of the bar is given as 0 and
  // written as 0.0, so it stays a floating point number.
  display.bar = CfBar{0, 0.5, true, 0.5, Rgb{255, 0, 0}, false, std::nullopt, Rgb{0, 0, 0}};
  display.icon = 2;
  display.icon_set = IconSetName::Rating4;
  display.hide_value = true;
  EXPECT_EQ(
      to_json(display),
      R"({"bar":{"from":0.0,"to":0.5,"negative":true,"axis":0.5,"color":{"kind":"rgb","value":"FF0000"},)"
      R"("gradient":false,"axisColor":{"kind":"rgb","value":"000000"}},"icon":2,"iconSet":"4Rating",)"
      R"("hideValue":true})");
  EXPECT_EQ(to_json(CfDisplay{}), "{}");
}

TEST(CondfmtJson, AcceptedForms) {
  // A rule may be an array of its members in order: id, ranges, priority, stopIfTrue, kind, with
  // the style left off at the end. A kind may be an array too, its name first, so
  // ["top10",3,false,true] is rank 3, not percent, from the bottom. Unknown members such as x are
  // skipped, and null counts as absent for dxf, stdDev and negativeColor.
  const struct {
    std::string_view text;
    std::string written;  // empty: as read
  } cases[] = {
      {R"([0,[{"r0":1,"c0":1,"r1":1,"c1":1}],0,false,{"type":"containsErrors"}])",
       R"({"id":0,"ranges":[{"r0":1,"c0":1,"r1":1,"c1":1}],"priority":0,"stopIfTrue":false,"kind":{"type":"containsErrors"}})"},
      {R"({"ranges":[],"kind":["top10",3,false,true],"dxf":null,"x":[1,{}],"id":4294967295})",
       R"({"id":4294967295,"ranges":[],"priority":0,"stopIfTrue":false,"kind":{"type":"top10","rank":3,"percent":false,"bottom":true}})"},
      {R"({"ranges":[],"kind":{"text":"x","type":"containsBlanks"}})",
       R"({"id":0,"ranges":[],"priority":0,"stopIfTrue":false,"kind":{"type":"containsBlanks"}})"},
      {R"({"ranges":[],"kind":{"type":"cellIs","op":{"lessThan":null},"formulas":["1"]}})",
       R"({"id":0,"ranges":[],"priority":0,"stopIfTrue":false,"kind":{"type":"cellIs","op":"lessThan","formulas":["1"]}})"},
      {R"({"ranges":[],"kind":{"type":"aboveAverage","above":true,"equal":true,"stdDev":null}})",
       R"({"id":0,"ranges":[],"priority":0,"stopIfTrue":false,"kind":{"type":"aboveAverage","above":true,"equal":true}})"},
      {R"({"ranges":[],"kind":{"type":"iconSet","set":"3Flags","thresholds":[["min",null],[4,"5"],{"value":"50","type":"percent"}],"reverse":false,"showValue":true}})",
       R"({"id":0,"ranges":[],"priority":0,"stopIfTrue":false,"kind":{"type":"iconSet","set":"3Flags","thresholds":[{"type":"min"},{"type":"num","value":"5"},{"type":"percent","value":"50"}],"reverse":false,"showValue":true}})"},
      {R"({"ranges":[],"kind":{"type":"dataBar","color":{"kind":"auto"},"min":{"type":"min","value":null},"max":{"type":"max"},"showValue":false,"negativeColor":null}})",
       R"({"id":0,"ranges":[],"priority":0,"stopIfTrue":false,"kind":{"type":"dataBar","color":{"kind":"auto"},"min":{"type":"min"},"max":{"type":"max"},"showValue":false}})"},
  };
  // Two more forms pass on both paths: an operator written as an object with a null, and a
  // threshold type given by number, where [4,"5"] reads as num with the value 5. Whichever form
  // was read, the written one uses names and a fixed order of members.
  for (const auto& c : cases) {
    for (auto read : {rule_from_text, rule_from_buffer}) {
      auto rule = read(c.text);
      ASSERT_TRUE(rule) << c.text << ": " << rule.error().text();
      EXPECT_EQ(to_json(*rule), c.written);
    }
  }
  // Only commands may name a kind by its index.
  const std::string_view by_index = R"({"ranges":[],"kind":{"type":2,"text":"a"}})";
  ASSERT_TRUE(rule_from_buffer(by_index));
  // Kinds are counted from 0 in the order of the variant, so 2 is the third one, containsText.
  EXPECT_EQ(rule_from_buffer(by_index)->kind.index(), 2u);
  EXPECT_FALSE(rule_from_text(by_index));
}

TEST(CondfmtJson, RefusalsWithTheirMessages) {
  // The upper limit of an id is fixed from both sides: 4294967295 is read in the test above, and a
  // priority of 4294967296 is refused here. Names are case-sensitive, so CellIs is unknown. A num
  // threshold needs a value, and that as a string, while min takes nothing but null. Four array
  // elements are too few because the fifth, the kind, is required; the message counts six members
  // although the style may be missing.
  const struct {
    std::string_view text;
    std::string message;
  } cases[] = {
      {R"({"kind":{"type":"containsBlanks"}})", "missing field `ranges`"},
      {R"({"ranges":[]})", "missing field `kind`"},
      {R"({"ranges":[],"kind":["containsBlanks"],"id":1.0})",
       "invalid type: floating point `1.0`, expected u32"},
      {R"({"ranges":[],"kind":["containsBlanks"],"id":-1})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"ranges":[],"kind":["containsBlanks"],"priority":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"ranges":[],"kind":["containsBlanks"],"id":1,"id":2})", "duplicate field `id`"},
      {R"({"ranges":[],"kind":["containsBlanks"],"stopIfTrue":1})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"ranges":[],"kind":{"type":"CellIs"}})",
       "unknown variant `CellIs`, expected one of `cellIs`, `expression`, `containsText`, "
       "`notContainsText`, `beginsWith`, `endsWith`, `containsBlanks`, `notContainsBlanks`, "
       "`containsErrors`, `notContainsErrors`, `top10`, `aboveAverage`, `timePeriod`, "
       "`duplicateValues`, `uniqueValues`, `dataBar`, `colorScale`, `iconSet`"},
      {R"({"ranges":[],"kind":{"type":"cellIs","op":"equal"}})", "missing field `formulas`"},
      {R"({"ranges":[],"kind":["containsBlanks",1]})",
       "invalid length 2, expected fewer elements in array"},
      {R"({"ranges":[],"kind":{"type":"iconSet","set":"3Flags","thresholds":[{"type":"num"}],"reverse":false,"showValue":true}})",
       "missing field `value`"},
      {R"({"ranges":[],"kind":{"type":"iconSet","set":"3Flags","thresholds":[{"type":"num","value":5}],"reverse":false,"showValue":true}})",
       "invalid type: integer `5`, expected a string"},
      {R"({"ranges":[],"kind":{"type":"iconSet","set":"3Flags","thresholds":[{"type":"min","value":"5"}],"reverse":false,"showValue":true}})",
       "invalid type: string \"5\", expected unit variant"},
      {R"({"ranges":[],"kind":{"type":"dataBar","color":{"kind":"auto"},"min":{"type":"min"},"max":{"type":"max"}}})",
       "missing field `showValue`"},
      {R"({"ranges":[],"kind":["containsBlanks"],"dxf":{"borders":null}})",
       "invalid type: null, expected struct Borders"},
      {R"({"ranges":[],"kind":["containsBlanks"],"dxf":{"underline":"single"}})",
       "invalid type: string \"single\", expected a boolean"},
      {R"([0,[],0,false])", "invalid length 4, expected struct CfRule with 6 elements"},
  };
  for (const auto& c : cases) {
    auto rule = rule_from_buffer(c.text);
    ASSERT_FALSE(rule) << c.text;
    // The exact words are required of the parsed path only. The text path has to fail on the same
    // input and must also know where in the text it failed.
    EXPECT_EQ(rule.error().message, c.message) << c.text;
    auto from_text = rule_from_text(c.text);
    ASSERT_FALSE(from_text) << c.text;
    EXPECT_TRUE(from_text.error().has_position()) << c.text;
  }
}

TEST(CondfmtJson, Validations) {
  DataValidation rule;
  // The first row, 2, is greater than the last, 1, and the second formula has an equals sign in
  // front and a space at its end. All of this must come back unchanged.
  rule.ranges = {{2, 0, 1, 0}};
  rule.kind = ComparisonValidation{ComparisonValidation::Type::TextLength, CfOperator::Between, "1",
                                   "=A1 "};
  // An empty title is not the same as none: it is written as an empty string and has to come back
  // as one.
  rule.input_title = "";
  rule.error_message = "no";
  rule.error_style = ErrorStyle::Information;
  // The copies differ from the first validation in their kind alone, so a failure of just one of
  // them points to that kind.
  DataValidation list = rule;
  list.kind = ListValidation{LiteralListSource{{}}};
  DataValidation formula_list = rule;
  formula_list.kind = ListValidation{FormulaListSource{"$A$1:$A$9"}};
  DataValidation custom = rule;
  custom.kind = CustomValidation{"A1>0"};
  DataValidation any = rule;
  any.kind = AnyValidation{};
  for (const DataValidation& v : {rule, list, formula_list, custom, any}) {
    const std::string text = to_json(v);
    for (auto read : {validation_from_text, validation_from_buffer}) {
      auto back = read(text);
      ASSERT_TRUE(back) << text << ": " << back.error().text();
      EXPECT_EQ(*back, v);
    }
  }
  // The four flags are written even when they are false.
  EXPECT_EQ(to_json(any),
            R"({"ranges":[{"r0":2,"c0":0,"r1":1,"c1":0}],"kind":{"type":"any"},"allowBlank":false,)"
            R"("showDropdown":false,"showInput":false,"showError":false,"inputTitle":"",)"
            R"("errorMessage":"no","errorStyle":"information"})");

  // The text has neither braces nor a kind, so each case adds its own kind and closes the object.
  // Unlike a rule's stopIfTrue, allowBlank has no default, and leaving it out is an error.
  const std::string required =
      R"("ranges":[],"allowBlank":true,"showDropdown":false,"showInput":false,"showError":true)";
  // A null second operand or input title counts as absent, but a null error style is refused. An
  // unknown member inside a kind is skipped. The list source [1,[]] names its type by index and
  // has no values, and it is read on both paths.
  const struct {
    std::string text;
    std::string message;  // empty: reads on both roads; "!": fails, each road in its words
  } cases[] = {
      {"{" + required +
           R"(,"kind":{"type":"whole","op":"equal","f1":"1","f2":null},"inputTitle":null})",
       ""},
      {"{" + required + R"(,"kind":{"type":"any","x":1},"errorStyle":{"warning":null}})", ""},
      {"{" + required + R"(,"kind":{"type":"list","source":[1,[]]}})", ""},
      {"{" + required + R"(,"kind":{"type":"list","source":{"type":"literal","values":[1]}}})",
       "invalid type: integer `1`, expected a string"},
      {"{" + required + R"(,"kind":{"type":"any"},"errorStyle":null})", "!"},
      {R"({"ranges":[],"kind":{"type":"any"},"showDropdown":false,"showInput":false,"showError":true})",
       "missing field `allowBlank`"},
      {"{" + required + R"(,"kind":{"type":"Whole"}})",
       "unknown variant `Whole`, expected one of `any`, `list`, `whole`, `decimal`, `date`, "
       "`time`, "
       "`textLength`, `custom`"},
  };
  for (const auto& c : cases) {
    for (auto read : {validation_from_text, validation_from_buffer}) {
      auto v = read(c.text);
      if (c.message.empty()) {
        EXPECT_TRUE(v) << c.text << ": " << v.error().text();
      } else {
        ASSERT_FALSE(v) << c.text;
        if (c.message != "!") {
          EXPECT_EQ(v.error().message, c.message) << c.text;
        }
      }
    }
  }
  // Index 2 is whole, after any and list. As with rules, the index of a kind is accepted from a
  // parsed document and refused on the text path.
  const std::string by_index = "{" + required + R"(,"kind":{"type":2,"op":"equal","f1":"1"}})";
  EXPECT_TRUE(validation_from_buffer(by_index));
  EXPECT_FALSE(validation_from_text(by_index));
}

}  // namespace
}  // namespace norva::model
