#include <gtest/gtest.h>

#include <string>

#include "norva/core/document_dispatch.hpp"
#include "norva/model_sheet/picture.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"

namespace norva::core {
namespace {

using namespace commands;

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

struct ChartCommands : ::testing::Test {
  void SetUp() override {
    model::ChartObject chart;
    chart.id = 2;
    chart.anchor = model::TwoCellAnchor{{0, 0, 0, 0}, {4, 0, 10, 0}};
    ASSERT_TRUE(model::set_sheet_charts(doc.workbook(), 0, {chart}));
  }
  std::string apply(std::string_view command) {
    return write_reply_json(doc, R"({"type":"apply","command":)" + std::string(command) + "}");
  }
  const model::ChartAnchor& anchor() { return doc.workbook().sheet_model(0).charts[0].anchor; }
  Document doc;
};

TEST_F(ChartCommands, AnAnchorChangesAloneAndUndoPutsItBack) {
  const model::WorkbookSnapshot before = model::workbook_to_snapshot(doc.workbook());
  const std::string moved = apply(
      R"({"type":"setChartAnchor","sheet":0,"id":2,"anchor":{"type":"absolute","x":-500000,"y":0,"width":900,"height":600}})");
  EXPECT_TRUE(contains(moved, R"("chartSheets":[0])")) << moved;
  EXPECT_EQ(anchor(), model::ChartAnchor(model::AbsoluteAnchor{-500000, 0, 900, 600}));
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(model::workbook_to_snapshot(doc.workbook()), before);
  // A corner cell equal to its start passes whatever its offsets.
  EXPECT_TRUE(contains(
      apply(R"({"type":"setChartAnchor","sheet":0,"id":2,"anchor":{"type":"twoCell","from":{"col":3,"row":3,"colOffset":90},"to":{"col":3,"row":3}}})"),
      R"("ok")"));
}

TEST_F(ChartCommands, RefusalsStandInTheirOrderAndChangeNothing) {
  const model::WorkbookSnapshot before = model::workbook_to_snapshot(doc.workbook());
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"type":"setChartAnchor","sheet":7,"id":99,"anchor":{"type":"absolute","x":0,"y":0,"width":-1,"height":1}})",
       R"("code":"unknown_sheet")"},
      {R"({"type":"setChartAnchor","sheet":0,"id":99,"anchor":{"type":"absolute","x":0,"y":0,"width":-1,"height":1}})",
       R"({"code":"invalid_chart","message":"invalid chart: invalid anchor"})"},
      {R"({"type":"setChartAnchor","sheet":0,"id":2,"anchor":{"type":"twoCell","from":{"col":4,"row":0},"to":{"col":3,"row":9}}})",
       R"("message":"invalid chart: invalid anchor")"},
      {R"({"type":"setChartAnchor","sheet":0,"id":2,"anchor":{"type":"oneCell","from":{"col":16384,"row":0},"width":1,"height":1}})",
       R"("message":"invalid chart: invalid anchor")"},
      {R"({"type":"setChartAnchor","sheet":0,"id":99,"anchor":{"type":"absolute","x":0,"y":0,"width":1,"height":1}})",
       R"({"code":"unknown_chart","message":"unknown chart 99"})"},
      {R"({"type":"removeChart","sheet":0,"id":2})",
       R"({"code":"internal","message":"`removeChart` needs the chart commands, which are not built"})"},
      {R"({"type":"setChartSheet","sheet":0,"chartSheet":true})",
       R"("message":"`setChartSheet` needs the chart commands, which are not built")"},
  };
  for (const auto& [command, expected] : cases) {
    const std::string got = apply(command);
    EXPECT_TRUE(contains(got, expected)) << command << "\n  got: " << got;
    EXPECT_EQ(model::workbook_to_snapshot(doc.workbook()), before) << command;
  }
}

}  // namespace
}  // namespace norva::core
