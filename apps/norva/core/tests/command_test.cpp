/*
 * Pins how request text becomes a NorvaCommand, for good input and bad. Texts go through
 * read_norva_command_tagged by one of two helpers: outcome() turns a failure into its message so
 * that faults can be compared as strings, while read() expects success and hands back the command
 * for comparison by value. The tests move from kind names and numbers, to faults in the tag and
 * fields, to payload faults, and last to payloads that must be read. Each helper call parses its
 * own text, so no state passes between tests.
 */
#include "norva/core/command.hpp"

#include <gtest/gtest.h>

#include <string>

#include "norva/platform/json_read.hpp"

namespace norva::core {
namespace {

namespace json = platform::json;
using namespace commands;

std::string outcome(std::string_view text) {
  // The expected messages below hold no line or column, so the options given here are part of what
  // makes exact comparison work.
  auto command = json::read_text(text, read_norva_command_tagged,
                                 json::ParseOptions{.positions = json::Positions::syntax});
  return command ? "read" : command.error().text();
}

NorvaCommand read(std::string_view text) {
  auto command = json::read_text(text, read_norva_command_tagged);
  // The streamed operands are evaluated only when the expectation fails, so error() is not called
  // on a successful read.
  EXPECT_TRUE(command) << text << ": " << command.error().text();
  // EXPECT_TRUE does not end the test, so a failed read still needs a value to return; the default
  // command lets the remaining checks run.
  return command ? *command : NorvaCommand{};
}

// One request text and its expected outcome() result. The frame test compares the whole string,
// the payload test only its beginning.
struct Case {
  const char* text;
  const char* outcome;
};

TEST(CommandKinds, TagsKeepTheirOrder) {
  EXPECT_EQ(command_tag(CommandKind::setInput), "setInput");
  EXPECT_EQ(command_tag(CommandKind::setCalcOptions), "setCalcOptions");
  EXPECT_EQ(command_tag(CommandKind::restoreCells), "restoreCells");
  EXPECT_EQ(command_tag(CommandKind::compound), "compound");
  // A request may give its kind as a number, so inserting or moving a kind changes what existing
  // numbers mean.
  EXPECT_EQ(static_cast<std::size_t>(CommandKind::compound), 145u);
  for (std::size_t kind_idx = 0; kind_idx < kRequestCommandKindCount; ++kind_idx) {
    auto kind = static_cast<CommandKind>(kind_idx);
    // The round trip also proves the names distinct: if two kinds shared a tag, one of them would
    // come back as the other.
    EXPECT_EQ(match_norva_command_name(command_tag(kind)), kind);
  }
  EXPECT_EQ(match_norva_command_name("SetInput"), std::nullopt);
  // The core's own inverse kinds come after the request kinds and are never read from a request.
  EXPECT_EQ(static_cast<std::size_t>(CommandKind::permuteLines), 146u);
  EXPECT_EQ(match_norva_command_name("permuteLines"), std::nullopt);
}

TEST(CommandKinds, FaultsOfTheFrame) {
  // In the array form the tag comes first and is not counted as an element: `["clearCf",0]` has
  // length 1 where 2 are needed. The number 146 is the first one past the accepted range.
  const Case cases[] = {
      {R"({"row":0})", "missing field `type`"},
      {R"({"type":"setInput","type":"setInput"})", "duplicate field `type`"},
      {R"({"type":true})", "invalid type: boolean `true`, expected variant identifier"},
      {R"({"type":146})", "invalid value: integer `146`, expected variant index 0 <= i < 146"},
      {R"("setInput")",
       "invalid type: string \"setInput\", expected internally tagged enum NorvaCommand"},
      {R"({"type":"removeCfRule","id":3})", "missing field `sheet`"},
      {R"({"type":"removeCfRule","sheet":0})", "missing field `id`"},
      {R"(["clearCf",0])",
       "invalid length 1, expected struct variant NorvaCommand::ClearCf with 2 elements"},
      {R"({"type":"restoreCfRules","sheet":0,"rules":null})",
       "invalid type: null, expected a sequence"},
      {R"({"type":"pasteRange"})", "missing field `sheet`"},
      {R"({"type":"fillRange","sheet":0,"src":{"r0":0,"c0":0,"r1":0,"c1":0},)"
       R"("dst":{"r0":1,"c0":0,"r1":1,"c1":0},"mode":"fill"})",
       "unknown variant `fill`, expected one of `auto`, `alternate`, `copy`, `series`"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(c.text), c.outcome) << c.text;
  }
  // The message lists the accepted names in kind order, so only its two ends are pinned here.
  EXPECT_TRUE(outcome(R"({"type":"SetInput"})")
                  .starts_with("unknown variant `SetInput`, expected one of `setInput`, "
                               "`clearRange`, `applyStyle`,"));
  EXPECT_TRUE(outcome(R"({"type":"SetInput"})").ends_with("`restoreCharts`, `compound`"));
  // The name alone gets this refused: the message is the unknown variant one although payload
  // fields are present.
  const std::string internal = outcome(
      R"({"type":"permuteLines","sheet":0,"bandFirst":5,"bandLast":0,"lines":[0,1],"order":[1,0]})");
  EXPECT_TRUE(internal.starts_with("unknown variant `permuteLines`, expected one of `setInput`, "))
      << internal;
  EXPECT_TRUE(internal.ends_with("`restoreCharts`, `compound`")) << internal;
}

TEST(CommandKinds, CellEditAndCalculationPayloads) {
  // Reading checks types, not sheet limits: row 2000000 is read, while -1 and "1" are not a u32.
  // Unknown object fields are skipped, even nested ones, but surplus array elements are an error.
  // A saved cell is accepted only as an array of four.
  const Case cases[] = {
      {R"({"type":"setInput","sheet":0,"row":0,"col":1})", "missing field `input`"},
      {R"({"type":"setInput","sheet":0,"row":0,"col":1,"input":null})",
       "invalid type: null, expected a string"},
      {R"({"type":"setInput","sheet":0,"row":-1,"col":1,"input":""})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"type":"setInput","sheet":0,"row":"1","col":1,"input":""})",
       "invalid type: string \"1\", expected u32"},
      {R"({"type":"setInput","sheet":0,"sheet":0,"row":0,"col":1,"input":""})",
       "duplicate field `sheet`"},
      {R"({"type":"setInput","sheet":0,"row":2000000,"col":1,"input":"","x":{"a":[1]}})", "read"},
      {R"(["setInput",0,0,1])",
       "invalid length 3, expected struct variant NorvaCommand::SetInput with 4 elements"},
      {R"({"type":"clearRange","sheet":0,"r0":0,"c0":0,"c1":0})", "missing field `r1`"},
      {R"({"type":"convertToNumber","sheet":0,"cells":5})",
       "invalid type: integer `5`, expected a sequence"},
      {R"({"type":"restoreCells","sheet":0,"cells":[[0,1,"",0,9]]})",
       "invalid length 5, expected fewer elements in array"},
      {R"({"type":"restoreCells","sheet":0,"cells":[[0,1,""]]})",
       "invalid length 3, expected struct SavedCell with 4 elements"},
      {R"({"type":"restoreCells","sheet":0,"cells":[{"row":0,"col":1,"input":"","style":0}]})",
       "invalid type: map, expected struct SavedCell"},
      {R"({"type":"compound","commands":[]})", "read"},
      {R"({"type":"compound","commands":[{"type":"calculateNow"},{"type":"nope"}]})",
       "unknown variant `nope`, expected one of `setInput`"},
      {R"({"type":"setCalcOptions","options":{"mode":"manual"}})",
       "missing field `fullCalcOnLoad`"},
      {R"({"type":"setCalcOptions","options":{"fullCalcOnLoad":true,"r1c1":false}})",
       "missing field `mode`"},
      {R"({"type":"setCalcOptions"})", "missing field `options`"},
      {R"({"type":"setCalcOptions","options":null})",
       "invalid type: null, expected struct CalcOptions"},
      {R"({"type":"setCalcOptions","options":["manual",false]})",
       "invalid length 2, expected struct CalcOptions with 3 elements"},
      {R"({"type":"setCalcOptions","options":{"mode":"Manual","fullCalcOnLoad":true,"r1c1":false}})",
       "unknown variant `Manual`, expected one of `automatic`, `automaticNoTables`, `manual`"},
      {R"(["setCalcOptions"])",
       "invalid length 0, expected struct variant NorvaCommand::SetCalcOptions with 1 element"},
      {R"({"type":"calculateNow","sheet":0})", "read"},
      {R"(["calculateNow", 0])", "invalid length 1, expected fewer elements in array"},
      {R"({"type":"calculateSheet","sheet":1.5})",
       "invalid type: floating point `1.5`, expected u32"},
      {R"({"type":"calculateSheet"})", "missing field `sheet`"},
      {R"(["calculateSheet"])",
       "invalid length 0, expected struct variant NorvaCommand::CalculateSheet with 1 element"},
  };
  for (const Case& c : cases) {
    std::string got = outcome(c.text);
    // A prefix is enough because unknown variant messages go on with a long list of names, which
    // the expected texts cut short.
    EXPECT_TRUE(got.starts_with(c.outcome)) << c.text << "\n  got: " << got;
  }
}

TEST(CommandKinds, ReadPayloads) {
  // The tag stands last here, so the reader must not depend on meeting `type` before the payload
  // fields.
  EXPECT_EQ(read(R"({"input":"=A1*2","col":1,"row":0,"sheet":0,"type":"setInput"})"),
            (NorvaCommand{SetInput{0, 0, 1, "=A1*2"}}));
  // The leading 0 is the number of setInput; 3, 4 and 5 then fill sheet, row and col by position.
  EXPECT_EQ(read(R"([0, 3, 4, 5, ""])"), (NorvaCommand{SetInput{3, 4, 5, ""}}));
  // Row 5 to row 2 stays as given: reading does not sort the corners of a rectangle.
  EXPECT_EQ(read(R"({"type":"clearRange","sheet":1,"r0":5,"c0":0,"r1":2,"c1":0})"),
            (NorvaCommand{ClearRange{1, 5, 0, 2, 0}}));
  EXPECT_EQ(read(R"({"type":"convertToNumber","sheet":0,"cells":[{"r0":0,"c0":0,"r1":9,"c1":0}]})"),
            (NorvaCommand{ConvertToNumber{0, {CellRect{0, 0, 9, 0}}}}));
  EXPECT_EQ(read(R"({"type":"restoreCells","sheet":2,"cells":[[0,1,"",0],[3,4,"x",7]]})"),
            (NorvaCommand{RestoreCells{2, {{0, 1, "", 0}, {3, 4, "x", 7}}}}));
  EXPECT_EQ(
      read(
          R"({"type":"setCalcOptions","options":{"r1c1":false,"mode":"automaticNoTables","fullCalcOnLoad":false,"extra":1}})"),
      (NorvaCommand{SetCalcOptions{{model::CalcMode::AutomaticNoTables, false, false}}}));
  // Number 52 selects setCalcOptions, and the differing flags show that the array fills them in
  // order.
  EXPECT_EQ(read(R"({"type":52,"options":["manual",false,true]})"),
            (NorvaCommand{SetCalcOptions{{model::CalcMode::Manual, false, true}}}));
  EXPECT_EQ(read(R"({"type":"calculateSheet","sheet":7,"note":"x"})"),
            (NorvaCommand{CalculateSheet{7}}));
  NorvaCommand styled = read(
      R"({"type":"applyStyle","sheet":0,"r0":1,"c0":2,"r1":3,"c1":4,"patch":{"font":{"bold":true}}})");
  EXPECT_EQ(styled.kind(), CommandKind::applyStyle);
  // The four corners lie flat in the request but are gathered into `rect`. std::get throws if the
  // payload holds another alternative.
  EXPECT_EQ(std::get<ApplyStyle>(styled.payload).rect.r1, 3u);
  EXPECT_EQ(read(R"({"type":"restoreStyles","sheet":2,"cells":[[0,1,2]]})"),
            (NorvaCommand{RestoreStyles{2, {{0, 1, 2}}}}));
  // An empty `edits` object is accepted; only the kind is checked.
  EXPECT_EQ(
      read(R"({"type":"setBorders","sheet":0,"r0":0,"c0":0,"r1":0,"c1":0,"edits":{}})").kind(),
      CommandKind::setBorders);
  EXPECT_EQ(read(R"(["setTableStyles",{},[]])").kind(), CommandKind::setTableStyles);
  // Object and array forms may be mixed within one compound.
  NorvaCommand nested = read(
      R"({"type":"compound","commands":[{"type":"compound","commands":[{"type":"calculateNow"}]},["calculateSheet",1]]})");
  EXPECT_EQ(nested.kind(), CommandKind::compound);
  // Nesting is kept: the outer compound holds two commands, the first itself a compound, so a
  // reader that flattened them would fail here.
  EXPECT_EQ(nested, (NorvaCommand{Compound{{NorvaCommand{Compound{{NorvaCommand{CalculateNow{}}}}},
                                            NorvaCommand{CalculateSheet{1}}}}}));
}

}  // namespace
}  // namespace norva::core
