/*
 * Checks the command that replaces a sheet's sparkline groups, from its JSON text to the stored
 * groups and back. The payload tests stop at reading: they compare the text's outcome with a
 * command value or an error message. The fixture tests go further and apply groups to a document,
 * either as a whole JSON request or as a ready command, then read them back through replies or the
 * sheet model. Refusals and undo are judged by comparing a workbook snapshot taken beforehand with
 * one taken afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "norva/core/document_dispatch.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/model_sheet/sparkline.hpp"
#include "norva/model_sheet/sparkline_json.hpp"

#include "read_command.hpp"

namespace norva::core {
namespace {

using namespace commands;

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// Expected groups come from the model's own factory, so a payload that leaves fields out is
// compared with the same defaults the model gives a new line group.
model::SparklineGroup line_group(std::vector<model::Sparkline> sparklines) {
  return model::new_sparkline_group(model::SparklineKind::Line, std::move(sparklines));
}

TEST(SparklinePayloads, ReadWithTheGroupDefaults) {
  // The capital "Sheet":9 is an unknown field and is skipped: the command still gets sheet 0. The
  // group names no kind and is read as a line group.
  auto lone = read_command(
      R"({"type":"setSparklineGroups","Sheet":9,"sheet":0,"groups":[{"sparklines":[{"row":0,"col":5,"data":"A1:E1"}]}]})");
  ASSERT_TRUE(lone) << lone.error().text();
  const NorvaCommand lone_expected{SetSparklineGroups{0, {line_group({{0, 5, "A1:E1"}})}}};
  EXPECT_EQ(*lone, lone_expected);
  // In the array form the place decides the field: sheet 2, then the groups, each as kind and
  // sparklines, and each sparkline as row, column and data.
  auto positional = read_command(R"(["setSparklineGroups",2,[["winLoss",[[1,1,"B1:B3"]]]]])");
  ASSERT_TRUE(positional) << positional.error().text();
  const NorvaCommand positional_expected{SetSparklineGroups{
      2, {model::new_sparkline_group(model::SparklineKind::WinLoss, {{1, 1, "B1:B3"}})}}};
  EXPECT_EQ(*positional, positional_expected);
  // The axis type may be given by its index, where 2 selects the custom axis with its value. An
  // empty sparkline list is accepted by the reader; applying such a group is what gets refused, as
  // a later test shows.
  auto custom = read_command(
      R"({"type":"setSparklineGroups","sheet":0,"groups":[{"sparklines":[],"minAxis":{"type":2,"value":10},)"
      R"("lineWeight":1e0,"emptyCells":"zero"}]})");
  ASSERT_TRUE(custom) << custom.error().text();
  const auto& group = std::get<SetSparklineGroups>(custom->payload).groups[0];
  EXPECT_EQ(group.min_axis, model::SparklineAxis(model::SparklineAxisCustom{10.0}));
  EXPECT_EQ(group.line_weight, 1.0);
  EXPECT_EQ(group.empty_cells, model::DisplayBlanksAs::Zero);
}

// Refusals at reading time. A repeated field is refused even when both values agree, variant names
// are case-sensitive ("winLoss" reads, "WinLoss" does not), and a whole number written as 1.0 is
// not taken as an integer.
TEST(SparklinePayloads, Refuse) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"type":"setSparklineGroups","sheet":0})", "missing field `groups`"},
      {R"({"type":"setSparklineGroups","groups":[]})", "missing field `sheet`"},
      {R"({"type":"setSparklineGroups","sheet":0,"sheet":0,"groups":[]})", "duplicate field `sheet`"},
      {R"({"type":"setSparklineGroups","sheet":0,"groups":null})", "invalid type: null, expected a sequence"},
      {R"({"type":"setSparklineGroups","sheet":0,"groups":[{"kind":"line"}]})", "missing field `sparklines`"},
      {R"({"type":"setSparklineGroups","sheet":0,"groups":[{"sparklines":[{"row":-1,"col":0,"data":"A1"}]}]})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"type":"setSparklineGroups","sheet":0,"groups":[{"sparklines":[{"row":1,"col":0}]}]})",
       "missing field `data`"},
      {R"({"type":"setSparklineGroups","sheet":0,"groups":[{"sparklines":[],"kind":"WinLoss"}]})",
       "unknown variant `WinLoss`"},
      {R"({"type":"setSparklineGroups","sheet":0,"groups":[{"sparklines":[],"high":"true"}]})",
       "invalid type: string \"true\", expected a boolean"},
      {R"({"type":"setSparklineGroups","sheet":0,"groups":[{"sparklines":[],"emptyCells":"blank"}]})",
       "unknown variant `blank`"},
      {R"({"type":"setSparklineGroups","sheet":0,"groups":[{"sparklines":[],"minAxis":{"type":"custom"}}]})",
       "missing field `value`"},
      {R"({"type":"setSparklineGroups","sheet":1.0,"groups":[]})",
       "invalid type: floating point `1.0`, expected u32"},
  };
  for (const auto& [text, expected] : cases) {
    auto command = read_command(text);
    // The expected text is a prefix of the message, so a case need not spell out what follows,
    // such as the list of known variants.
    ASSERT_FALSE(command) << text;
    EXPECT_TRUE(command.error().text().starts_with(expected))
        << text << "\n  got: " << command.error().text();
  }
}

// Prints the default colors with the model's own writer, so the expected replies below follow a
// change of these colors or of their JSON form.
std::string style_one_colors() {
  std::string out;
  platform::json::Writer writer(out);
  model::write_sparkline_colors_json(writer, model::default_sparkline_style_colors());
  return out;
}

// Row 1 of the first sheet holds a number, a boolean and a text in A1 to C1, one for each way a
// cell turns into a plotted value. The cells are written straight into the workbook, not through a
// command.
struct SparklineCommands : ::testing::Test {
  void SetUp() override {
    model::Workbook& book = doc.workbook();
    ASSERT_TRUE(book.set_cell_input({0, 0, 0}, "4"));
    ASSERT_TRUE(book.set_cell_input({0, 0, 1}, "TRUE"));
    ASSERT_TRUE(book.set_cell_input({0, 0, 2}, "text"));
  }
  std::string reply(std::string_view request) { return write_reply_json(doc, request); }
  // Applies to sheet 0 and reduces the result to success or failure; tests that need the reason of
  // a refusal send a JSON request through reply instead.
  bool set_groups(std::vector<model::SparklineGroup> groups) {
    return doc.apply(NorvaCommand{SetSparklineGroups{0, std::move(groups)}}).has_value();
  }
  Document doc;
};

TEST_F(SparklineCommands, AppliedGroupsReadBackAndUndoRestoresTheSnapshot) {
  const model::WorkbookSnapshot before = model::workbook_to_snapshot(doc.workbook());
  const std::string applied = reply(
      R"({"type":"apply","command":{"type":"setSparklineGroups","sheet":0,"groups":[)"
      R"({"sparklines":[{"row":5,"col":0,"data":"A1:C1"},{"row":6,"col":0,"data":"A1:B1"}]},)"
      R"({"kind":"column","sparklines":[{"row":6,"col":0,"data":"A1:A1"}],"dateRange":"A1:B1"}]}})");
  ASSERT_TRUE(contains(applied, R"("sparklineSheets":[0])")) << applied;
  const auto& stored = doc.workbook().sheet_model(0).sparkline_groups;
  ASSERT_EQ(stored.size(), 2u);
  // Both groups claim row 6, column 0. A location belongs to one group, so the first group shrinks
  // from two sparklines to one.
  EXPECT_EQ(stored[0].sparklines.size(), 1u);  // the later group took row 6
  // In the expected reply A1:C1 becomes 4.0, 1.0 and null: TRUE counts as 1, and a text has no
  // value.
  const std::string style1 = style_one_colors();
  // The date list is cut to the one plotted value.
  EXPECT_EQ(reply(R"({"type":"sheetSparklines","sheet":0})"),
            R"({"ok":{"type":"sparklines","groups":[{"group":{"kind":"line","sparklines":[)"
            R"({"row":5,"col":0,"data":"A1:C1"}],"colors":)" +
                style1 +
                R"(},"data":[{"values":[4.0,1.0,null]}]},{"group":{"kind":"column","sparklines":[)"
                R"({"row":6,"col":0,"data":"A1:A1"}],"colors":)" +
                style1 +
                R"(,"dateRange":"A1:B1"},"data":[{"values":[4.0],"dates":[4.0]}]}]}})");
  // The block starts at row 6, so the column group's sparkline lies in it and the line group's, in
  // row 5, does not.
  const std::string block = reply(R"({"type":"snapshot","sheet":0,"r0":6,"c0":0,"r1":9,"c1":3})");
  EXPECT_TRUE(contains(block, R"("sparklines":[{"group":{"kind":"column")")) << block;
  EXPECT_FALSE(contains(block, R"("data":"A1:C1")")) << block;
  // The stored groups, sent back as a before-image, read back equal and change nothing.
  const std::vector<model::SparklineGroup> image = stored;
  // The image is a copy, because `stored` refers to the live list that this command replaces.
  ASSERT_TRUE(set_groups(image));
  EXPECT_EQ(doc.workbook().sheet_model(0).sparkline_groups, image);
  // Two commands were applied, the request and the image, so it takes two undos to get back to the
  // sheet without groups.
  ASSERT_TRUE(doc.undo());
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(model::workbook_to_snapshot(doc.workbook()), before);
}

TEST_F(SparklineCommands, RefusalsNameTheirReasonAndChangeNothing) {
  // A group is stored first, so a refused request that had cleared or replaced the list would show
  // up in the snapshot comparison.
  ASSERT_TRUE(set_groups({line_group({{0, 9, "A1:C1"}})}));
  const model::WorkbookSnapshot before = model::workbook_to_snapshot(doc.workbook());
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"sheet":0,"groups":[{"sparklines":[]}]})",
       R"("code":"invalid_rule","message":"invalid rule: sparkline: a group without sparklines")"},
      {R"({"sheet":0,"groups":[{"sparklines":[{"row":0,"col":16384,"data":"A1"}]}]})",
       R"("message":"invalid rule: sparkline: location outside the sheet")"},
      {R"({"sheet":0,"groups":[{"sparklines":[{"row":0,"col":1,"data":"A1:\""}]}]})",
       R"("message":"invalid rule: sparkline: data \"A1:\\\"\"")"},
      {R"({"sheet":0,"groups":[{"sparklines":[{"row":0,"col":1,"data":"A1"}],"lineWeight":2000}]})",
       R"("message":"invalid rule: sparkline: line weight")"},
      {R"({"sheet":0,"groups":[{"sparklines":[{"row":0,"col":1,"data":"A1"}],"dateRange":"+"}]})",
       R"("message":"invalid rule: sparkline: date range \"+\"")"},
      {R"({"sheet":5,"groups":[]})", R"("code":"unknown_sheet")"},
  };
  for (const auto& [payload, expected] : cases) {
    // Dropping the payload's opening brace lets its fields continue the command object. With
    // {"sheet":5,"groups":[]} the payload's own closing brace ends the command, and the brace
    // appended here ends the request.
    std::string request = R"({"type":"apply","command":{"type":"setSparklineGroups",)";
    request.append(payload.substr(1)).append("}");
    const std::string got = reply(request);
    EXPECT_TRUE(contains(got, expected)) << payload << "\n  got: " << got;
    EXPECT_EQ(model::workbook_to_snapshot(doc.workbook()), before) << payload;
  }
}

// Deleting two rows from row 2 takes rows 2 and 3. The sparkline in row 3 goes with its row, and
// the one in row 8 moves up to 8 - 2 = 6.
TEST_F(SparklineCommands, LocationsMoveWithRowsAndComeBackOnUndo) {
  ASSERT_TRUE(set_groups({line_group({{3, 4, "A1:C1"}, {8, 4, "A1"}})}));
  const model::WorkbookSnapshot before = model::workbook_to_snapshot(doc.workbook());
  ASSERT_TRUE(doc.apply(NorvaCommand{DeleteRows{0, 2, 2}}));
  // This refers to the live list, so it is read before the undo changes the groups again.
  const auto& moved = doc.workbook().sheet_model(0).sparkline_groups[0].sparklines;
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].row, 6u);
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(model::workbook_to_snapshot(doc.workbook()), before);
}

}  // namespace
}  // namespace norva::core
