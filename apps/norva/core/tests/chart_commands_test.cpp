/*
 * Sends chart and picture requests as JSON to a Document and checks both the reply text and the
 * workbook that results. ChartCommands starts from one chart with id 2 on sheet 0 and covers
 * changes, refusals, compounds, undo and redo, comparing snapshots of the whole workbook.
 * ChartQueries starts from a small table in A1:C3 and covers the data read for stored, previewed
 * and recommended charts. The picture test builds its own document. Within a test the requests
 * share one Document, so later ones often depend on the ids and the undo steps that earlier ones
 * left.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "norva/core/document_dispatch.hpp"
#include "norva/model_sheet/chart.hpp"
#include "norva/model_sheet/geometry.hpp"
#include "norva/model_sheet/picture.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"

namespace norva::core {
namespace {

using namespace commands;

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// The chart is written to the workbook directly instead of being applied as a command. It has no
// name here and reads back as "Chart 2", and its id differs from its position 0.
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
  // Reads the first chart by position, not by id, and looks it up anew on each call, so it shows
  // the state after the latest command. The sheet must hold at least one chart.
  const model::ChartAnchor& anchor() { return doc.workbook().sheet_model(0).charts[0].anchor; }
  Document doc;
};

TEST_F(ChartCommands, AnAnchorChangesAloneAndUndoPutsItBack) {
  const model::WorkbookSnapshot before = model::workbook_to_snapshot(doc.workbook());
  // A negative x is accepted for an absolute anchor, whereas a negative width is refused, as the
  // next test shows.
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
  // The first cases fix the order of the checks by being wrong in several ways. Sheet 7 with chart
  // 99 and width -1 reports the sheet; chart 99 with width -1 on sheet 0 reports the anchor; only
  // with a valid anchor is chart 99 itself reported. Column 16384 is one past the last column,
  // 16383.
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
      {R"({"type":"removeChart","sheet":0,"id":3})",
       R"({"code":"unknown_chart","message":"unknown chart 3"})"},
      {R"({"type":"setChartSheet","sheet":5,"chartSheet":true})", R"("code":"unknown_sheet")"},
      {R"({"type":"addChart","sheet":0,"id":2,"anchor":{"type":"absolute","x":0,"y":0,"width":1,"height":1},"chart":{"kind":{"type":"pie"}}})",
       R"({"code":"invalid_chart","message":"invalid chart: duplicate chart id 2"})"},
      {R"({"type":"addChart","sheet":0,"anchor":{"type":"absolute","x":0,"y":0,"width":1,"height":1},"chart":{"kind":{"type":"pie"},"style":49}})",
       R"("message":"invalid chart: style 49")"},
      {R"({"type":"addChart","sheet":0,"anchor":{"type":"absolute","x":0,"y":0,"width":1,"height":1},"chart":{"kind":{"type":"unsupported","kind":"radar","xml":"<c/>"}}})",
       R"("message":"invalid chart: unsupported chart type")"},
      {R"({"type":"insertPivotChart","sheet":0,"pivot":4,"anchor":{"type":"absolute","x":0,"y":0,"width":1,"height":1},"chart":{"kind":{"type":"pie"}}})",
       R"({"code":"unknown_pivot","message":"unknown pivot table 4"})"},
      {R"({"type":"updateChart","sheet":0,"id":9,"chart":{"kind":{"type":"pie"}}})",
       R"({"code":"unknown_chart","message":"unknown chart 9"})"},
      {R"({"type":"setChartSeries","sheet":0,"id":9,"series":[]})",
       R"({"code":"unknown_chart","message":"unknown chart 9"})"},
      {R"({"type":"setChartSeries","sheet":0,"id":2,"series":[{"values":{"type":"ref","formula":"SUM(("}}]})",
       R"("message":"invalid chart: reference SUM((")"},
  };
  for (const auto& [command, expected] : cases) {
    const std::string got = apply(command);
    EXPECT_TRUE(contains(got, expected)) << command << "\n  got: " << got;
    // All the cases run on one document, so a trace left by one refusal would show here at once,
    // under the command that caused it.
    EXPECT_EQ(model::workbook_to_snapshot(doc.workbook()), before) << command;
  }
}

// A fragment without outer braces: callers put it after a comma and close the object themselves.
constexpr std::string_view kPieAt = R"("anchor":{"type":"absolute","x":0,"y":0,"width":1,"height":1},"chart":{"kind":{"type":"pie"}})";

std::vector<std::pair<std::uint32_t, std::string>> ids_and_names(const model::Workbook& workbook) {
  std::vector<std::pair<std::uint32_t, std::string>> out;
  for (const model::ChartObject& object : workbook.sheet_model(0).charts)
    out.emplace_back(object.id, object.name);
  return out;
}

TEST_F(ChartCommands, EveryCommandIsUndoneToTheWorkbookBefore) {
  // Each command runs on the workbook the earlier ones left; its undo gives back that workbook
  // and its redo the one after it.
  const std::string commands[] = {
      R"({"type":"addChart","sheet":0,)" + std::string(kPieAt) + "}",
      R"({"type":"addChart","sheet":0,"id":7,"name":"Sales",)" + std::string(kPieAt) + "}",
      R"({"type":"updateChart","sheet":0,"id":7,"chart":{"kind":{"type":"doughnut"},"style":9,"categories":{"type":"ref","formula":"A1:A3"}}})",
      R"({"type":"setChartSeries","sheet":0,"id":7,"series":[{"values":{"type":"ref","formula":"Sheet1!$B$1:$B$3"}}]})",
      R"({"type":"setChartAnchor","sheet":0,"id":3,"anchor":{"type":"oneCell","from":{"col":1,"row":2},"width":5,"height":5}})",
      R"({"type":"removeChart","sheet":0,"id":3})",
      R"({"type":"setChartSheet","sheet":0,"chartSheet":true})",
      R"({"type":"setChartSheet","sheet":0,"chartSheet":true})",
      R"({"type":"restoreCharts","sheet":0,"charts":[]})",
  };
  // The order of the list matters. The first addChart names no id and gets 3, one above the seeded
  // chart, and the later anchor and remove commands rely on that number. The final restoreCharts
  // with an empty list takes out charts 2 and 7, which its undo must bring back.
  for (const std::string& command : commands) {
    const model::WorkbookSnapshot before = model::workbook_to_snapshot(doc.workbook());
    const std::string reply = apply(command);
    // The second setChartSheet repeats a value already set, yet it must report the sheet and make
    // an undo step of its own. Without that step the undo below would take back the first
    // setChartSheet, and the comparison with before would fail.
    ASSERT_TRUE(contains(reply, R"("chartSheets":[0])")) << command << "\n  got: " << reply;
    const model::WorkbookSnapshot after = model::workbook_to_snapshot(doc.workbook());
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(model::workbook_to_snapshot(doc.workbook()), before) << command;
    ASSERT_TRUE(doc.redo());
    EXPECT_EQ(model::workbook_to_snapshot(doc.workbook()), after) << command;
  }
}

TEST_F(ChartCommands, IdsNamesAndTheChangedParts) {
  apply(R"({"type":"addChart","sheet":0,)" + std::string(kPieAt) + "}");
  apply(R"({"type":"addChart","sheet":0,"id":7,)" + std::string(kPieAt) + "}");
  apply(R"({"type":"addChart","sheet":0,"name":"Sales",)" + std::string(kPieAt) + "}");
  // A missing id becomes one above the largest in use, not the first free one: 3 after chart 2,
  // but 8 after chart 7, although 4 is free. A chart without a name is called after its id, and a
  // given name such as "Sales" is kept.
  EXPECT_EQ(ids_and_names(doc.workbook()),
            (std::vector<std::pair<std::uint32_t, std::string>>{
                {2, "Chart 2"}, {3, "Chart 3"}, {7, "Chart 7"}, {8, "Sales"}}));
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(ids_and_names(doc.workbook()).size(), 3u) << "undo takes out only the last chart";

  apply(R"({"type":"setChartSeries","sheet":0,"id":7,"series":[{"values":{"type":"ref","formula":"B1:B3"}}],"categories":{"type":"ref","formula":"A1:A3"}})");
  // The command replaces series and categories together, so leaving the categories out removes
  // them instead of keeping the old ones.
  apply(R"({"type":"setChartSeries","sheet":0,"id":7,"series":[]})");
  const model::Chart& cleared = model::chart_by_id(doc.workbook(), 0, 7)->chart;
  EXPECT_TRUE(cleared.series.empty());
  EXPECT_FALSE(cleared.categories) << "no categories in the command clears them";
  ASSERT_TRUE(doc.undo());
  // The chart is looked up again because undo may replace the stored list, and the earlier
  // reference need not outlive that.
  const model::Chart& back = model::chart_by_id(doc.workbook(), 0, 7)->chart;
  ASSERT_EQ(back.series.size(), 1u);
  EXPECT_EQ(back.categories, (model::DataRef{model::RefData{"A1:A3", std::nullopt}}));

  const std::string flagged = apply(R"({"type":"setChartSheet","sheet":0,"chartSheet":true})");
  EXPECT_TRUE(contains(flagged, R"("chartSheet":true)")) << flagged;
  EXPECT_TRUE(doc.workbook().sheet_model(0).chart_sheet);
}

TEST_F(ChartCommands, AChartMovesToANewChartSheetInOneStep) {
  // The sender names the sheet the compound adds by the largest sheet id, not knowing its id.
  const std::string added = std::to_string(std::numeric_limits<SheetId>::max());
  const std::string move =
      R"({"type":"compound","commands":[{"type":"addSheet","name":"Chart1","index":0},)"
      R"({"type":"setChartSheet","sheet":)" + added + R"(,"chartSheet":true},)"
      R"({"type":"addChart","sheet":)" + added + R"(,)" + std::string(kPieAt) + "},"
      R"({"type":"removeChart","sheet":0,"id":2}]})";
  const model::WorkbookSnapshot before = model::workbook_to_snapshot(doc.workbook());
  const std::string reply = apply(move);
  ASSERT_TRUE(contains(reply, R"("ok")")) << reply;
  const model::Workbook& book = doc.workbook();
  ASSERT_EQ(book.engine.sheet_order().size(), 2u);
  // Index 0 put the new sheet at the front of the order. Its id is still not 0, because an id does
  // not follow the position.
  const SheetId sheet = book.engine.sheet_order().front();
  EXPECT_NE(sheet, 0u);
  EXPECT_TRUE(book.sheet_model(sheet).chart_sheet);
  EXPECT_EQ(book.sheet_model(sheet).charts.size(), 1u);
  EXPECT_TRUE(book.sheet_model(0).charts.empty());
  const model::WorkbookSnapshot after = model::workbook_to_snapshot(book);
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(model::workbook_to_snapshot(doc.workbook()), before) << "one undo takes back sheet and chart";
  ASSERT_TRUE(doc.redo());
  EXPECT_EQ(model::workbook_to_snapshot(doc.workbook()), after);

  // Without a sheet added earlier in the compound the name is an unknown sheet, and the parts
  // before it are taken back.
  ASSERT_TRUE(doc.undo());
  // The first part would succeed by itself and remove chart 2, and the second then fails for want
  // of an added sheet. The snapshot equal to before shows that the removal was rolled back. The
  // undo just above is needed so that sheet 0 has its chart again.
  const std::string orphan =
      R"({"type":"compound","commands":[{"type":"removeChart","sheet":0,"id":2},)"
      R"({"type":"addChart","sheet":)" + added + R"(,)" + std::string(kPieAt) + "}]}";
  EXPECT_TRUE(contains(apply(orphan), R"("code":"unknown_sheet")"));
  EXPECT_EQ(model::workbook_to_snapshot(doc.workbook()), before);
}

TEST_F(ChartCommands, AChartHeldAsMarkupMovesAndGoesButIsNotEdited) {
  model::ChartObject raw;
  raw.id = 5;
  raw.chart.kind = coremodel::UnsupportedChart{"radar", "<c:chartSpace/>"};
  // set_sheet_charts takes the sheet's whole list, so the seeded chart is copied along with the
  // new one. The raw chart goes in this way because addChart refuses an unsupported kind.
  std::vector<model::ChartObject> charts = doc.workbook().sheet_model(0).charts;
  charts.push_back(raw);
  ASSERT_TRUE(model::set_sheet_charts(doc.workbook(), 0, charts));
  // Both commands would change the content of the chart, which is held only as markup. Even an
  // empty series list is refused, whereas the anchor lies outside that content and can change, and
  // the chart can be removed.
  for (std::string_view command :
       {R"({"type":"updateChart","sheet":0,"id":5,"chart":{"kind":{"type":"pie"}}})",
        R"({"type":"setChartSeries","sheet":0,"id":5,"series":[]})"}) {
    EXPECT_TRUE(contains(apply(command), "invalid chart: unsupported chart type")) << command;
  }
  EXPECT_TRUE(contains(
      apply(R"({"type":"setChartAnchor","sheet":0,"id":5,"anchor":{"type":"absolute","x":0,"y":0,"width":2,"height":2}})"),
      R"("ok")"));
  EXPECT_TRUE(contains(apply(R"({"type":"removeChart","sheet":0,"id":5})"), R"("ok")"));
}

std::string request(Document& doc, std::string_view text) { return write_reply_json(doc, text); }

// Region, Q1, Q2 in A1:C3 with a text and two numbers in each data row.
struct ChartQueries : ::testing::Test {
  void SetUp() override {
    // The inputs go in as text, the way a user types them, and "10" comes back as the number 10.0
    // in the chart data.
    const char* rows[][3] = {{"Region", "Q1", "Q2"}, {"North", "10", "20"}, {"South", "30", ""}};
    for (std::uint32_t row = 0; row < 3; ++row) {
      for (std::uint32_t col = 0; col < 3; ++col)
        ASSERT_TRUE(doc.workbook().set_cell_input({0, row, col}, rows[row][col]));
    }
  }
  Document doc;
};

TEST_F(ChartQueries, StoredAndPreviewedChartsReadTheCells) {
  request(doc, R"({"type":"apply","command":{"type":"addChart","sheet":0,"anchor":{"type":"absolute","x":0,"y":0,"width":1,"height":1},"chart":{"kind":{"type":"bar","direction":"column","grouping":"clustered"},"series":[{"name":{"type":"ref","formula":"Sheet1!$B$1"},"values":{"type":"ref","formula":"Sheet1!$B$2:$B$3"}}],"categories":{"type":"ref","formula":"Sheet1!$A$2:$A$3"}}}})");
  // The same text is expected twice: for the stored chart, which got id 1 on a sheet without
  // charts, and for a preview that is never added. The series name "Q1" is read from B1 through
  // its reference.
  const std::string data =
      R"({"ok":{"type":"chartData","data":{"series":[{"name":"Q1","categories":["North","South"],"values":[10.0,30.0]}]}}})";
  EXPECT_EQ(request(doc, R"({"type":"chartData","sheet":0,"id":1})"), data);
  EXPECT_EQ(
      request(doc, R"({"type":"previewChartData","sheet":0,"chart":{"kind":{"type":"bar","direction":"column","grouping":"clustered"},"series":[{"name":{"type":"ref","formula":"Sheet1!$B$1"},"values":{"type":"ref","formula":"$B$2:$B$3"}}],"categories":{"type":"ref","formula":"A2:A3"}}})"),
      data)
      << "references without a sheet read the given sheet";
  EXPECT_TRUE(contains(request(doc, R"({"type":"sheetCharts","sheet":0})"),
                       R"({"ok":{"type":"charts","charts":[{"id":1,"name":"Chart 1",)"));
  const std::pair<std::string_view, std::string_view> failures[] = {
      {R"({"type":"chartData","sheet":0,"id":2})", R"("code":"unknown_chart")"},
      {R"({"type":"chartData","sheet":3,"id":1})", R"("code":"unknown_sheet")"},
      {R"({"type":"sheetCharts","sheet":3})", R"("code":"unknown_sheet")"},
      {R"({"type":"previewChartData","sheet":3,"chart":{"kind":{"type":"pie"}}})",
       R"("code":"unknown_sheet")"},
  };
  for (const auto& [text, expected] : failures) {
    EXPECT_TRUE(contains(request(doc, text), expected)) << text;
  }
}

TEST_F(ChartQueries, RecommendationsReadTheRegionInsideTheUsedExtent) {
  // Only B2 is selected. The recommendation widens it to the table around it, which gives the
  // values B2:B3 and the categories A2:A3.
  const std::string block = request(doc, R"({"type":"recommendedChart","sheet":0,"r0":1,"c0":1,"r1":1,"c1":1})");
  EXPECT_TRUE(contains(block, R"("formula":"Sheet1!$B$2:$B$3")")) << block;
  EXPECT_TRUE(contains(block, R"("formula":"Sheet1!$A$2:$A$3")")) << "the region's categories";
  EXPECT_EQ(request(doc, R"({"type":"recommendedChart","sheet":0,"r0":0,"c0":1,"r1":1048575,"c1":1})"),
            request(doc, R"({"type":"recommendedChart","sheet":0,"r0":0,"c0":1,"r1":2,"c1":1})"))
      << "a whole column is cut to the used rows";
  // A selection outside the used cells is a valid request whose chart is null, not an error. The
  // full-sheet case is refused although only nine cells were filled, so the limit of 4,194,304
  // cells applies to the range as sent, before it is cut.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"type":"recommendedChart","sheet":0,"r0":5,"c0":5,"r1":6,"c1":6})",
       R"({"ok":{"type":"recommendedChart","chart":null}})"},
      {R"({"type":"recommendedChart","sheet":0,"r0":2,"c0":0,"r1":1,"c1":0})",
       R"({"err":{"code":"invalid_range","message":"invalid range"}})"},
      {R"({"type":"recommendedChart","sheet":0,"r0":0,"c0":0,"r1":1048575,"c1":16383})",
       R"({"err":{"code":"range_too_large","message":"range has more than 4194304 cells"}})"},
      {R"({"type":"recommendedChart","sheet":9,"r0":0,"c0":0,"r1":0,"c1":0})",
       R"({"err":{"code":"unknown_sheet","message":"unknown sheet 9"}})"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(request(doc, text), expected) << text;
  }
  // The range has 300 x 300 = 90,000 cells, which passes the first limit and is then cut to the
  // small table.
  const std::string_view wide =
      R"({"type":"recommendedChart","sheet":0,"r0":0,"c0":0,"r1":299,"c1":299})";
  EXPECT_TRUE(contains(request(doc, wide), R"("formula":"Sheet1!$B$2:$B$3")"))
      << "cut to a sheet used only to C3";
  // A value in the far corner stretches the used extent over the whole range. Nothing is cut any
  // more, and 90,000 cells exceed the second limit of 65,536, which applies after the cut.
  ASSERT_TRUE(doc.workbook().set_cell_input({0, 299, 299}, "1"));
  EXPECT_EQ(request(doc, wide),
            R"({"err":{"code":"range_too_large","message":"range has more than 65536 cells"}})");
  Document empty;
  EXPECT_EQ(request(empty, R"({"type":"recommendedChart","sheet":0,"r0":0,"c0":0,"r1":0,"c1":0})"),
            R"({"ok":{"type":"recommendedChart","chart":null}})");
}

TEST(PictureCommands, FormatChangesTheGivenPartsAndAPlacementAnchorsToCells) {
  Document doc;
  model::Picture picture;
  picture.anchor = model::OneCellAnchor{{1, 9525, 2, 0}, 952500, 476250};
  picture.media = {"image/png", {1}};
  picture.line = model::PictureLine{model::Rgb{0, 0, 0}, 100};
  ASSERT_TRUE(model::append_picture(doc.workbook(), 0, picture));
  const model::SheetModel& sheet = doc.workbook().sheet_model(0);
  // The command turns the one-cell anchor into a two-cell one, so the two cannot be compared
  // directly. The pixel rectangle can, and it must stay the same.
  const model::PixelRect before = model::anchor_position(sheet, picture.anchor);
  // The format asks for no line and for a line at once, to show which one wins. It does not
  // mention the name, which was filled in as "Picture 1" when the picture was appended and has to
  // survive.
  const std::string reply = request(
      doc, R"({"type":"apply","command":{"type":"setPictureFormat","sheet":0,"id":1,"format":{"placement":"fixed","noLine":true,"line":{"color":{"kind":"auto"},"width":5}}}})");
  ASSERT_TRUE(contains(reply, R"("pictureSheets":[0])")) << reply;
  const model::Picture& changed = doc.workbook().sheet_model(0).pictures[0];
  ASSERT_TRUE(std::holds_alternative<model::TwoCellAnchor>(changed.anchor));
  EXPECT_EQ(model::anchor_position(sheet, changed.anchor), before);
  EXPECT_EQ(changed.edit_as, model::EditAs::Fixed);
  EXPECT_FALSE(changed.line) << "noLine wins over a line";
  EXPECT_EQ(changed.name, "Picture 1");
  EXPECT_TRUE(contains(request(doc, R"({"type":"sheetPictures","sheet":0})"),
                       R"({"ok":{"type":"pictures","pictures":[{"id":1,"name":"Picture 1",)"));
  ASSERT_TRUE(doc.undo());
  // Undo brings back the original one-cell anchor itself, not a two-cell anchor that covers the
  // same place.
  EXPECT_EQ(doc.workbook().sheet_model(0).pictures[0].anchor, picture.anchor);
  EXPECT_TRUE(contains(request(doc, R"({"type":"sheetPictures","sheet":4})"),
                       R"("code":"unknown_sheet")"));
}

}  // namespace
}  // namespace norva::core
