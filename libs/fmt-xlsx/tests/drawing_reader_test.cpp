/*
 * Tests reading a drawing part into sheet 0 of a workbook, and the way charts and pictures survive
 * a save. Small text builders make anchors, pictures and chart frames; a fixture puts them into a
 * package in memory, runs the reader and turns its warnings into strings for comparison. Parts and
 * relationships have to be added before the read, and the sheet's lists are filled only by it. The
 * save tests work on whole workbook bytes instead, and two of them compare the objects sheet by
 * sheet with one helper.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tuple>

#include "norva/core_model/chart_json.hpp"
#include "norva/fmt_ooxml/package.hpp"
#include "norva/model_sheet/picture.hpp"
#include "norva/model_sheet/workbook.hpp"
#include "norva/xlsx/drawing.hpp"
#include "norva/xlsx/read.hpp"
#include "norva/xlsx/rel_types.hpp"
#include "excel_files.hpp"
#include "saved_package.hpp"

namespace norva::coremodel {
// Failures show the chart's JSON.
inline void PrintTo(const Chart& chart, std::ostream* os) { *os << chart_json_text(chart); }
}  // namespace norva::coremodel

namespace norva::xlsx {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::input;

constexpr std::string_view kDrawingPart = "/xl/drawings/drawing1.xml";
// Relationship targets are resolved from the drawing's folder, so "../charts/chart1.xml" in the
// cases below means this part.
constexpr std::string_view kChartPart = "/xl/charts/chart1.xml";

// Declares only the prefixes xdr, a and r on the root; a fragment that uses c, mc or sle has to
// declare it itself, as the chart frame does.
std::string drawing_xml(std::string_view anchors) {
  return std::string(
             R"(<?xml version="1.0" encoding="UTF-8"?><xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" )"
             R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
             R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)") +
         std::string(anchors) + "</xdr:wsDr>";
}

// The end marker is fixed at column 5, row 9, so a start beyond that gives an inverted anchor.
// edit_as is pasted straight into the start tag and has to bring its own leading space.
std::string two_cell(std::string_view objects, std::string_view from = "<xdr:col>1</xdr:col><xdr:row>2</xdr:row>",
                     std::string_view edit_as = "") {
  return "<xdr:twoCellAnchor" + std::string(edit_as) + "><xdr:from>" + std::string(from) +
         "</xdr:from><xdr:to><xdr:col>5</xdr:col><xdr:row>9</xdr:row></xdr:to>" + std::string(objects) +
         "<xdr:clientData/></xdr:twoCellAnchor>";
}

// blip_fill_extra lands after the blip but still inside blipFill, where a:srcRect belongs; sp_pr
// fills the shape properties, for example with an outline.
std::string picture_xml(std::string_view rid, std::string_view blip_fill_extra = "", std::string_view sp_pr = "") {
  return R"(<xdr:pic><xdr:nvPicPr><xdr:cNvPr id="2" name="Logo" descr="Our logo"/></xdr:nvPicPr><xdr:blipFill>)"
         R"(<a:blip r:embed=")" + std::string(rid) + R"("/>)" + std::string(blip_fill_extra) +
         "</xdr:blipFill><xdr:spPr>" + std::string(sp_pr) + "</xdr:spPr></xdr:pic>";
}

// The relationship id sits on c:chart inside the graphic data, and the uri marks the frame as a
// chart. An empty name leaves a blank attribute, which brings out the reader's default name.
std::string chart_frame(std::string_view rid, std::string_view name = "Sales") {
  return R"(<xdr:graphicFrame><xdr:nvGraphicFramePr><xdr:cNvPr id="3" name=")" + std::string(name) +
         R"("/></xdr:nvGraphicFramePr><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart">)"
         R"(<c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" r:id=")" +
         std::string(rid) + R"("/></a:graphicData></a:graphic></xdr:graphicFrame>)";
}

// The reference names a sheet that the test workbook lacks, so the file's cache is the only source
// of values. The cache announces two points but gives just index 0, which leaves the second one
// blank.
const std::string kChartXml =
    R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart"><c:chart><c:plotArea>)"
    R"(<c:barChart><c:ser><c:val><c:numRef><c:f>Gone!$A$1:$A$2</c:f><c:numCache><c:ptCount val="2"/>)"
    R"(<c:pt idx="0"><c:v>1</c:v></c:pt></c:numCache></c:numRef></c:val></c:ser></c:barChart></c:plotArea></c:chart></c:chartSpace>)";

// A package holding one drawing part and whatever a case adds, read into a fresh workbook.
struct Drawing {
  ooxml::Package package;
  model::Workbook workbook;
  ooxml::Relationships relationships;
  // Part names in the order in which the reader reported them through its mark callback.
  std::vector<std::string> read_parts;
  // The reader fills this list and the next one beside the workbook; pivot sources are bound to
  // their tables in a separate step.
  std::vector<SlicerFrame> frames;
  std::vector<PivotChartSource> sources;
  ooxml::ChartCacheBudget budget;

  // Every case starts with the drawing part in place; one that wants it absent has to remove it
  // again.
  explicit Drawing(std::string xml) { put(kDrawingPart, kDrawingContentType, std::move(xml)); }
  // The name has to be a valid part name, since the parsed result is dereferenced directly.
  void put(std::string_view name, std::string_view type, std::string data) {
    ooxml::put_part(package, *ooxml::part_name_from_str(name), type, std::move(data));
  }
  // Only collects the relationship; it reaches the package when read() runs, so links have to be
  // made before that.
  void link(std::string id, std::string_view type, std::string target, bool external = false) {
    relationships.push_back({std::move(id), std::string(type), std::move(target), external});
  }
  // Attaches the collected relationships to the drawing part, then reads into sheet 0, which a new
  // workbook already has. The lists handed over in the state are this fixture's own members, so a
  // case can inspect them afterwards.
  std::expected<std::vector<ooxml::PendingWarning>, ooxml::ReadError> read() {
    ooxml::put_part_relationships(package, *ooxml::part_name_from_str(kDrawingPart), relationships);
    const MarkPartRead mark = [this](const ooxml::PartName& name) { read_parts.push_back(name.str()); };
    return read_drawing_part(package, workbook, 0, *ooxml::part_name_from_str(kDrawingPart),
                             DrawingReadState{mark, frames, sources, budget});
  }
  // Runs the read and flattens each warning to its key followed by " name=value" for each
  // parameter, so cases can compare plain strings. Calling it is also what fills pictures() and
  // charts().
  std::vector<std::string> keys() {
    auto warnings = read();
    // EXPECT and not ASSERT, because a gtest ASSERT returns void and cannot be used in a function
    // that returns a value.
    EXPECT_TRUE(warnings.has_value()) << (warnings ? "" : warnings.error().message());
    std::vector<std::string> out;
    // A failed expectation does not leave the function, so the absent value must not be reached
    // below.
    if (!warnings) return out;
    for (const ooxml::PendingWarning& warning : *warnings) {
      std::string line(warning.key);
      for (const ooxml::WarningParam& param : warning.params) line += " " + std::string(param.name) + "=" + param.value;
      out.push_back(std::move(line));
    }
    return out;
  }
  const std::vector<model::Picture>& pictures() const { return model::sheet_pictures(workbook, 0); }
  const std::vector<model::ChartObject>& charts() const { return workbook.sheet_model(0).charts; }
};

// An absent drawing part is only a warning and the read still succeeds, while a part that is not
// well-formed XML fails the read with an error that names it.
TEST(DrawingReader, MissingAndBrokenParts) {
  Drawing missing("");
  // Takes out the drawing part the constructor put in; read() later adds its relationships, but no
  // part.
  missing.package.parts.clear();
  EXPECT_THAT(missing.keys(), ElementsAre("xlsx.drawing.missing part=/xl/drawings/drawing1.xml"));

  Drawing broken("<xdr:wsDr><xdr:twoCellAnchor>");
  auto failed = broken.read();
  ASSERT_FALSE(failed.has_value());
  EXPECT_THAT(failed.error().message(), HasSubstr("/xl/drawings/drawing1.xml"));

  // The drawing is well formed, but the chart part it points to never closes its root. The error
  // therefore has to name the chart part, and no half-read chart may stay on the sheet.
  Drawing bad_chart(drawing_xml(two_cell(chart_frame("rId1"))));
  bad_chart.put(kChartPart, kChartContentType, "<c:chartSpace><c:chart/>");
  bad_chart.link("rId1", kChartRelType, "../charts/chart1.xml");
  auto chart_failed = bad_chart.read();
  ASSERT_FALSE(chart_failed.has_value());
  EXPECT_THAT(chart_failed.error().message(), HasSubstr("/xl/charts/chart1.xml"));
  EXPECT_TRUE(bad_chart.charts().empty());

  // A drawing root without anchors is acceptable and yields no warning.
  Drawing empty(drawing_xml(""));
  EXPECT_TRUE(empty.keys().empty());
}

TEST(DrawingReader, ChartFramesNumberedAsAcceptedWithMessagesAndMissingParts) {
  // Takes the root start tag of the shared chart text, up to c:chart, and adds a pivot source, an
  // unknown element and pivotFmts. Only radar is reported as dropped below; pivotFmts is left out
  // of that message.
  const std::string chart_with_pivot =
      kChartXml.substr(0, kChartXml.find("<c:chart>")) +
      R"(<c:pivotSource><c:name>[Book.xlsx]'Piv''s'!PivotTable1</c:name></c:pivotSource><c:chart><c:plotArea>)"
      R"(<c:barChart><c:ser/></c:barChart><c:radar/></c:plotArea><c:pivotFmts/></c:chart></c:chartSpace>)";
  // Four frames: a readable chart, one whose part is absent, a nameless pivot chart and a frame
  // without content.
  Drawing drawing(drawing_xml(two_cell(chart_frame("rId1")) + two_cell(chart_frame("rId2")) +
                              two_cell(chart_frame("rId3", "")) + two_cell("<xdr:graphicFrame/>")));
  drawing.put(kChartPart, kChartContentType, kChartXml);
  drawing.put("/xl/charts/chart3.xml", kChartContentType, chart_with_pivot);
  drawing.link("rId1", kChartRelType, "../charts/chart1.xml");
  drawing.link("rId2", kChartRelType, "../charts/chart2.xml");
  // An absolute target works just like a relative one.
  drawing.link("rId3", kChartRelType, "/xl/charts/chart3.xml");
  EXPECT_THAT(drawing.keys(),
              ElementsAre("xlsx.chart.missing rid=rId2 part=/xl/drawings/drawing1.xml",
                          "xlsx.chart.elementsDropped names=radar part=/xl/charts/chart3.xml",
                          "xlsx.drawing.graphicFrames"));
  // Ids count accepted charts, not frames: rId2 is skipped without using up a number, so the third
  // frame becomes chart 2 and its blank name turns into "Chart 2".
  ASSERT_EQ(drawing.charts().size(), 2u);
  EXPECT_EQ(drawing.charts()[0].id, 1u);
  EXPECT_EQ(drawing.charts()[0].name, "Sales");
  EXPECT_EQ(drawing.charts()[1].id, 2u);
  EXPECT_EQ(drawing.charts()[1].name, "Chart 2");
  // Each corner lists column, column offset, row, row offset, so {1, 0, 2, 0} is the start at
  // column 1, row 2.
  EXPECT_EQ(drawing.charts()[0].anchor, (model::ChartAnchor{model::TwoCellAnchor{{1, 0, 2, 0}, {5, 0, 9, 0}}}));
  ASSERT_EQ(drawing.sources.size(), 1u);
  // The source carries the chart's id for the later binding. Its text loses the "[Book.xlsx]"
  // prefix but keeps the quotes and the doubled apostrophe.
  EXPECT_EQ(drawing.sources[0].chart, 2u);
  EXPECT_EQ(drawing.sources[0].source, "'Piv''s'!PivotTable1");
  // chart2.xml does not exist, so it is not marked as read.
  EXPECT_THAT(drawing.read_parts, ElementsAre("/xl/drawings/drawing1.xml", "/xl/charts/chart1.xml", "/xl/charts/chart3.xml"));
  // The sheet has no cell behind the reference, so the cache read from the file stays.
  EXPECT_EQ(std::get<coremodel::RefData>(drawing.charts()[0].chart.series[0].values).cache,
            (std::optional<std::vector<coremodel::ChartValue>>{{1.0, std::monostate{}}}));
  // Without that sheet's pivot table the chart stays a plain one.
  EXPECT_EQ(read_pivot_chart_source(drawing.workbook, 0, drawing.sources).front().key, "xlsx.pivotChart.unbound");
}

// Three of eight pictures are kept. rId4 is external, rId5 leaves the package and rId9 has no
// relationship, which gives three noImage warnings. The types of rId2 and rId3 are not accepted,
// and the two share a single unsupportedImages warning at the end.
TEST(DrawingReader, PicturesWithTheirImagesAndFormats) {
  Drawing drawing(drawing_xml(
      two_cell(picture_xml("rId1", R"(<a:srcRect l="20000" r="30000"/>)", R"(<a:ln><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill></a:ln>)"),
               "<xdr:col>1</xdr:col><xdr:row>2</xdr:row>", R"( editAs="oneCell")") +
      two_cell(picture_xml("rId2")) + two_cell(picture_xml("rId3")) + two_cell(picture_xml("rId4")) +
      two_cell(picture_xml("rId5")) + two_cell(picture_xml("rId9")) +
      R"(<xdr:oneCellAnchor><xdr:from><xdr:col>3</xdr:col><xdr:row>4</xdr:row></xdr:from><xdr:ext cx="952500" cy="-4"/>)" +
      picture_xml("rId6", R"(<a:srcRect l="60000" r="50000"/>)") + "</xdr:oneCellAnchor>" +
      R"(<xdr:absoluteAnchor><xdr:pos x="-10" y="5"/>)" + picture_xml("rId7") + "</xdr:absoluteAnchor>"));
  drawing.put("/xl/media/image1.png", "image/png", "PNG1");
  drawing.put("/xl/media/image2.tiff", "image/tiff", "TIFF");
  // The type is matched with its case: "IMAGE/PNG" counts as unsupported although "image/png" is
  // read.
  drawing.put("/xl/media/image3.png", "IMAGE/PNG", "PNG3");
  drawing.put("/xl/media/image4.svg", "image/svg+xml", "<svg/>");
  drawing.link("rId1", kImageRelType, "../media/image1.png");
  drawing.link("rId2", kImageRelType, "../media/image2.tiff");
  drawing.link("rId3", kImageRelType, "../media/image3.png");
  // An external picture is never fetched.
  drawing.link("rId4", kImageRelType, "http://127.0.0.1:9/logo.png", true);
  // From /xl/drawings two steps up reach the package root, so the third one leads out of it.
  drawing.link("rId5", kImageRelType, "../../../escape.png");
  drawing.link("rId6", kImageRelType, "../media/image4.svg");
  drawing.link("rId7", kImageRelType, "../media/image1.png");
  EXPECT_THAT(drawing.keys(), ElementsAre("xlsx.picture.noImage part=/xl/drawings/drawing1.xml",
                                          "xlsx.picture.noImage part=/xl/drawings/drawing1.xml",
                                          "xlsx.picture.noImage part=/xl/drawings/drawing1.xml",
                                          "xlsx.drawing.unsupportedImages"));
  // In order these are rId1, then rId6 from the one-cell anchor and rId7 from the absolute one.
  const auto& pictures = drawing.pictures();
  ASSERT_EQ(pictures.size(), 3u);
  EXPECT_EQ(pictures[0].name, "Logo");
  EXPECT_EQ(pictures[0].descr, "Our logo");
  EXPECT_EQ(pictures[0].edit_as, model::EditAs::Move);
  // Crop sides are left, top, right, bottom in thousandths of a percent, so 20000 cuts off 20
  // percent.
  EXPECT_EQ(pictures[0].crop, (model::Crop{20000, 0, 30000, 0}));
  // The outline gives no width, so the format's default of 9525 EMU applies.
  EXPECT_EQ(pictures[0].line, (model::PictureLine{coremodel::Rgb{255, 0, 0}, 9525}));
  EXPECT_EQ(pictures[0].media, (model::Media{"image/png", {'P', 'N', 'G', '1'}}));
  // The negative height becomes 0, while the width is kept.
  EXPECT_EQ(pictures[1].anchor, (model::ChartAnchor{model::OneCellAnchor{{3, 0, 4, 0}, 952500, 0}}));
  // Left 60000 and right 50000 add up to 110000, more than the full 100000. Nothing would remain
  // visible, so the crop falls back to none.
  EXPECT_EQ(pictures[1].crop, model::Crop{});
  EXPECT_EQ(pictures[1].media.content_type, "image/svg+xml");
  // A negative position is kept as it is; the size, which the anchor does not give, reads as 0 by
  // 0.
  EXPECT_EQ(pictures[2].anchor, (model::ChartAnchor{model::AbsoluteAnchor{-10, 5, 0, 0}}));
  // Accepted pictures share one run of ids across the anchor kinds, and refused ones leave no gap.
  EXPECT_EQ(pictures[2].id, 3u);
}

TEST(DrawingReader, MarkersTransparencyAndDroppedKinds) {
  // Markers are clamped to the sheet: column 20000 becomes 16383, the last one, and -5 or a
  // negative offset becomes 0. 5000000000 does not fit 32 bits and gives 0, not the last column. "
  // 3.6 " is trimmed and rounded to 4.
  const struct {
    std::string_view from;
    model::CellOffset offset;
  } markers[] = {
      {"<xdr:col>20000</xdr:col><xdr:row>2000000</xdr:row>", {16383, 0, 1048575, 0}},
      {"<xdr:col>-5</xdr:col><xdr:row>1</xdr:row><xdr:colOff>-100</xdr:colOff><xdr:rowOff>7</xdr:rowOff>", {0, 0, 1, 7}},
      {"<xdr:col>5000000000</xdr:col><xdr:row> 3.6 </xdr:row>", {0, 0, 4, 0}},
  };
  for (const auto& c : markers) {
    // The second anchor has an empty start and no object; it adds neither a picture nor a warning.
    Drawing drawing(drawing_xml("<xdr:oneCellAnchor><xdr:from>" + std::string(c.from) + "</xdr:from>" +
                                picture_xml("rId1") + "</xdr:oneCellAnchor><xdr:twoCellAnchor><xdr:from/></xdr:twoCellAnchor>"));
    drawing.put("/xl/media/image1.png", "image/png", "P");
    drawing.link("rId1", kImageRelType, "../media/image1.png");
    EXPECT_TRUE(drawing.keys().empty()) << c.from;
    ASSERT_EQ(drawing.pictures().size(), 1u) << c.from;
    EXPECT_EQ(std::get<model::OneCellAnchor>(drawing.pictures()[0].anchor).from, c.offset) << c.from;
  }
  // The amount is opacity in thousandths of a percent, and the model stores the opposite in
  // percent: 12500 leaves 87.5, held as 87. Values beyond 0 to 100000 are clamped, and an
  // unreadable one leaves the picture opaque.
  const struct {
    std::string_view amount;
    std::uint8_t transparency;
  } alphas[] = {{"50000", 50}, {"12500", 87}, {"150000", 0}, {"-5", 100}, {"x", 0}};
  for (const auto& c : alphas) {
    Drawing drawing(drawing_xml(two_cell(
        R"(<xdr:pic><xdr:blipFill><a:blip r:embed="rId1"><a:alphaModFix amt=")" + std::string(c.amount) +
        R"("/></a:blip></xdr:blipFill></xdr:pic>)")));
    drawing.put("/xl/media/image1.png", "image/png", "P");
    drawing.link("rId1", kImageRelType, "../media/image1.png");
    // Called for the read itself; the list it returns is not needed here.
    drawing.keys();
    ASSERT_EQ(drawing.pictures().size(), 1u);
    EXPECT_EQ(drawing.pictures()[0].transparency, c.transparency) << c.amount;
  }
  // Each kind once, in the table's order; a group's picture is not read; an anchor inside
  // alternate content at the root is passed over.
  Drawing kinds(drawing_xml(
      two_cell("<xdr:sp/><xdr:grpSp>" + picture_xml("rId1") + "</xdr:grpSp><xdr:cxnSp/><xdr:contentPart/><xdr:sp/>") +
      two_cell(R"(<mc:AlternateContent xmlns:mc="m"><mc:Choice><xdr:graphicFrame><a:graphic>)"
               R"(<a:graphicData uri="http://schemas.microsoft.com/office/drawing/2010/slicer">)"
               R"(<sle:slicer xmlns:sle="s" name="Region"/></a:graphicData></a:graphic></xdr:graphicFrame></mc:Choice></mc:AlternateContent>)"
               R"(<mc:AlternateContent xmlns:mc="m"/>)") +
      R"(<mc:AlternateContent xmlns:mc="m"><mc:Choice>)" + two_cell("<xdr:sp/>") + "</mc:Choice></mc:AlternateContent>"));
  // The first element is a shape, yet shapes are reported last, so the order is not that of the
  // document.
  EXPECT_THAT(kinds.keys(), ElementsAre("xlsx.drawing.objects", "xlsx.drawing.groups", "xlsx.drawing.shapes"));
  // The slicer frame is found inside the Choice of the alternate content. It goes to the frame
  // list and raises no graphicFrames warning.
  ASSERT_EQ(kinds.frames.size(), 1u);
  EXPECT_EQ(kinds.frames[0].name, "Region");
  // rId1 has no relationship here, so a picture read from the group would also have shown up as a
  // noImage warning.
  EXPECT_TRUE(kinds.pictures().empty());
}

TEST(DrawingReader, RefusedListsKeepTheSheetsObjects) {
  // The start at column 9 lies right of the fixed end at column 5, which makes the anchor invalid.
  Drawing inverted(drawing_xml(two_cell(chart_frame("rId1"), "<xdr:col>9</xdr:col><xdr:row>2</xdr:row>") +
                               two_cell(picture_xml("rId2"))));
  inverted.put(kChartPart, kChartContentType, kChartXml);
  // The type is supported but the part holds no bytes, and that alone gets the picture refused.
  inverted.put("/xl/media/image1.png", "image/png", "");
  inverted.link("rId1", kChartRelType, "../charts/chart1.xml");
  inverted.link("rId2", kImageRelType, "../media/image1.png");
  // A refused object does not fail the read: the refusal becomes a warning whose error parameter
  // carries the message text.
  EXPECT_THAT(inverted.keys(),
              ElementsAre("xlsx.chart.dropped error=invalid chart: invalid anchor",
                          "xlsx.picture.dropped error=invalid chart: unsupported picture type image/png"));
  EXPECT_TRUE(inverted.charts().empty());
  EXPECT_TRUE(inverted.pictures().empty());
}

TEST(ChartImportWarnings, PivotSourcesAndMessageFilter) {
  // Wraps a name in the smallest chart part that has a pivot source, so the cases below differ
  // only in that name.
  const auto source_of = [](std::string_view name) {
    return pivot_source_text(R"(<c:chartSpace xmlns:c="c"><c:pivotSource><c:name>)" + std::string(name) +
                             "</c:name></c:pivotSource><c:chart/></c:chartSpace>");
  };
  // White space around the name and the bracketed workbook in front are both cut off.
  EXPECT_EQ(source_of(" [Book1.xlsx]Sheet1!PivotTable1 "), "Sheet1!PivotTable1");
  // Without a closing bracket only the "[" itself goes and the rest is kept.
  EXPECT_EQ(source_of("[Sheet1!PivotTable1"), "Sheet1!PivotTable1");
  EXPECT_EQ(source_of("   "), std::nullopt);
  // Nothing is left after the workbook, which counts as no source, just like blank text.
  EXPECT_EQ(source_of("[Book1.xlsx]"), std::nullopt);
  // Unreadable XML gives no source and no error.
  EXPECT_EQ(pivot_source_text("<not xml"), std::nullopt);

  // Pivot element names are taken out of the list. With none left the whole message disappears;
  // otherwise the remaining names are joined again, and messages of another form pass unchanged.
  EXPECT_EQ(filter_pivot_elements("chart elements dropped: pivotFmts, pivotSource"), std::nullopt);
  EXPECT_EQ(filter_pivot_elements("chart elements dropped: legendEntry, pivotFmts"), "chart elements dropped: legendEntry");
  EXPECT_EQ(filter_pivot_elements("chart user shapes / external data dropped"), "chart user shapes / external data dropped");

  // The message text alone decides the key. An empty kind or name list still matches its form and
  // gives an empty parameter, but "chart elements dropped" without the colon matches none and is
  // passed on whole as "other".
  const struct {
    std::string_view message;
    std::string_view key;
    std::string_view param;  // the warning's own parameter, "name=value"
  } messages[] = {
      {" chart is not supported; kept unchanged (read-only)", "xlsx.chart.unsupportedKind", "kind="},
      {"radarChart chart is not supported; kept unchanged (read-only)", "xlsx.chart.unsupportedKind", "kind=radarChart"},
      {"chart elements dropped: ", "xlsx.chart.elementsDropped", "names="},
      {"chart elements dropped", "xlsx.chart.other", "text=chart elements dropped"},
      {"chart without a plot area or chart group", "xlsx.chart.noPlotArea", ""},
      {"chart user shapes / external data dropped", "xlsx.chart.userShapes", ""},
  };
  for (const auto& c : messages) {
    std::vector<ooxml::PendingWarning> warnings;
    convert_chart_messages({std::string(c.message)}, kChartPart, warnings);
    ASSERT_EQ(warnings.size(), 1u) << c.message;
    EXPECT_EQ(warnings[0].key, c.key) << c.message;
    const auto& params = warnings[0].params;
    // The part is a parameter of each warning, so a message without a parameter of its own leaves
    // one and the others two.
    ASSERT_EQ(params.size(), c.param.empty() ? 1u : 2u) << c.message;
    if (!c.param.empty()) {
      EXPECT_EQ(std::string(params[0].name) + "=" + params[0].value, c.param);
    }
    // The part comes last, after the message's own parameter.
    EXPECT_EQ(params.back().value, kChartPart);
  }
}

// Two readings hold the same charts and pictures on every sheet.
void expect_same_objects(const model::Workbook& got, const model::Workbook& expected, std::string_view label) {
  // Ids and names are compared in tab order first, since the loop looks up both workbooks by the
  // same id. A failing ASSERT leaves only this helper, so the calling test runs on.
  const auto sheets = expected.sheet_ids_in_order();
  ASSERT_EQ(got.sheet_ids_in_order(), sheets) << label;
  for (const auto& [id, name] : sheets) {
    const auto& charts = got.sheet_model(id).charts;
    const auto& want = expected.sheet_model(id).charts;
    // Equal counts have to hold before the loop, which indexes both lists with one counter.
    ASSERT_EQ(charts.size(), want.size()) << label << " " << name;
    for (std::size_t idx = 0; idx < charts.size(); ++idx) {
      EXPECT_EQ(charts[idx].chart, want[idx].chart) << label << " " << name << " chart " << idx;
      EXPECT_EQ(charts[idx].anchor, want[idx].anchor) << label << " " << name << " chart " << idx;
      EXPECT_EQ(charts[idx].name, want[idx].name) << label;
      EXPECT_EQ(charts[idx].id, want[idx].id) << label;
    }
    const auto& pictures = got.sheet_model(id).pictures;
    const auto& want_pictures = expected.sheet_model(id).pictures;
    ASSERT_EQ(pictures.size(), want_pictures.size()) << label << " " << name;
    for (std::size_t idx = 0; idx < pictures.size(); ++idx) {
      const model::Picture& a = pictures[idx];
      const model::Picture& b = want_pictures[idx];
      // The small fields are compared in one go; anchor, crop, line and media get checks of their
      // own so that a failure points to the right one.
      EXPECT_EQ(std::tie(a.id, a.name, a.descr, a.edit_as, a.transparency), std::tie(b.id, b.name, b.descr, b.edit_as, b.transparency))
          << label << " " << name << " picture " << idx;
      EXPECT_EQ(a.anchor, b.anchor) << label << " " << name << " picture " << idx;
      EXPECT_EQ(a.crop, b.crop) << label << " " << name << " picture " << idx;
      EXPECT_EQ(a.line, b.line) << label << " " << name << " picture " << idx;
      EXPECT_EQ(a.media, b.media) << label << " " << name << " picture " << idx;
    }
  }
}

// Saves the workbook to bytes and reads them back. A failed read is recorded and gives a default
// result, so callers have to check its workbook before they dereference it.
WorkbookRead reopened(const model::Workbook& workbook) {
  auto bytes = write_workbook(workbook, nullptr);
  EXPECT_TRUE(bytes.has_value());
  auto read = read_workbook(*bytes);
  EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().message());
  return read ? std::move(*read) : WorkbookRead{};
}

TEST(DrawingReader, SavedChartsAndPicturesReadBackEqual) {
  model::Workbook workbook;
  // Fills A1 and A2, the cells behind the series' reference. With cells there, the cache written
  // to the file is not kept on reading, which matches the empty cache set below.
  input(workbook, 0, 0, "1");
  input(workbook, 1, 0, "2");
  model::ChartObject chart;
  chart.id = 1;
  chart.name = "Sales";
  chart.anchor = model::TwoCellAnchor{{3, 0, 1, 0}, {8, 9525, 11, 0}};
  coremodel::Series series;
  series.values = coremodel::RefData{"Sheet1!$A$1:$A$2", std::nullopt};
  series.name = coremodel::LiteralText{"Values"};
  chart.chart.series.push_back(series);
  chart.chart.kind = coremodel::LineChart{coremodel::Grouping::Stacked, true};
  chart.chart.legend = coremodel::Legend{};
  // This image belongs to the chart part and not to the drawing, so the round trip also covers a
  // chart's own relationships.
  chart.chart.chart_area.emplace().fill = coremodel::PictureFill{{"image/png", {'P'}}, false};
  ASSERT_TRUE(model::set_sheet_charts(workbook, 0, {chart}).has_value());
  model::Picture picture;
  picture.id = 1;
  picture.name = "Logo";
  picture.anchor = model::TwoCellAnchor{{0, 0, 0, 0}, {2, 0, 3, 0}};
  picture.media = model::Media{"image/jpeg", {0xFF, 0xD8}};
  picture.crop = model::Crop{1000, 0, 0, 2000};
  picture.transparency = 40;
  picture.edit_as = model::EditAs::Fixed;
  picture.line = model::PictureLine{coremodel::ThemeColor{coremodel::ThemeSlot::Accent1, 0}, 12700};
  ASSERT_TRUE(model::set_sheet_pictures(workbook, 0, {picture}).has_value());
  const auto chart_sheet = workbook.add_sheet("Chart1");
  ASSERT_TRUE(chart_sheet.has_value());
  (*workbook.sheet_model_mut(*chart_sheet))->chart_sheet = true;
  // The chart sheet's chart is placed by position and size in place of cells.
  chart.anchor = model::AbsoluteAnchor{0, 0, 8000000, 6000000};
  chart.chart.chart_area.reset();
  // The chart keeps id 1 although sheet 0 has a chart 1 too: ids need to be distinct only within a
  // sheet.
  ASSERT_TRUE(model::set_sheet_charts(workbook, *chart_sheet, {chart}).has_value());

  const WorkbookRead read = reopened(workbook);
  ASSERT_TRUE(read.workbook);
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(read.texts.empty()) << read.texts.front();
  expect_same_objects(*read.workbook, workbook, "saved");
}

// A worksheet's drawing relationship of another type names no drawing: the drawing part is
// reported as dropped with it.
TEST(DrawingReader, DrawingRelationshipOfAnotherType) {
  model::Workbook workbook;
  model::ChartObject chart;
  chart.anchor = model::TwoCellAnchor{{1, 0, 1, 0}, {4, 0, 8, 0}};
  ASSERT_TRUE(model::set_sheet_charts(workbook, 0, {chart}).has_value());
  ooxml::Package package = testing::saved(workbook);
  // A reference into the package, so the changed type below is what write_package writes. at()
  // throws if the sheet has no relationships.
  ooxml::Relationships& links = package.part_relationships.at(*ooxml::part_name_from_str("/xl/worksheets/sheet1.xml"));
  ASSERT_EQ(links.size(), 1u);
  // The id and the target stay the same; only the type no longer says drawing.
  links[0].type = kImageRelType;
  auto bytes = ooxml::write_package(package);
  ASSERT_TRUE(bytes.has_value());
  auto read = read_workbook(*bytes);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  ASSERT_FALSE(read->warnings.empty());
  EXPECT_EQ(read->warnings[0].code, "xlsx.drawing.relMissing");
  // The warning names the relationship the sheet refers to, and the chart behind it is gone from
  // the model.
  EXPECT_EQ(read->warnings[0].params.at("rid"), links[0].id);
  EXPECT_TRUE(read->workbook->sheet_model(0).charts.empty());
}

// Charts and pictures of Excel's own files survive a save: read, written, read again equal.
TEST(DrawingReader, ExcelMadeDrawingsSurviveASave) {
  // Counts the files that went through the whole check, to tell an empty run from a passing one.
  std::size_t files = 0;
  for (const auto& path : testing::excel_files()) {
    const std::string name = path.filename().string();
    const bool wanted = name.starts_with("chart") || name.starts_with("image") || name.starts_with("embed_image") ||
                        name.starts_with("header_image") || name.starts_with("object_position");
    if (!wanted) continue;
    auto first = read_workbook(testing::file_bytes(path));
    ASSERT_TRUE(first.has_value()) << name << ": " << first.error().message();
    // Drawings, charts, their styles and pictures are all read; images in cells (rich data) and
    // header pictures (VML) are not drawings.
    const bool drawing_media = !name.starts_with("embed_image") && !name.starts_with("header_image");
    // Other dropped parts are tolerated; the loop looks only for parts that belong to drawings.
    for (const ooxml::ImportWarning& warning : first->warnings) {
      if (warning.code != "xlsx.package.partDropped") continue;
      const std::string& part = warning.params.at("part");
      EXPECT_FALSE(part.starts_with("/xl/drawings/drawing") || part.starts_with("/xl/charts/") ||
                   (drawing_media && part.starts_with("/xl/media/")))
          << name << ": " << warning.text;
    }
    std::size_t objects = 0;
    for (const auto& [id, sheet_name] : first->workbook->sheet_ids_in_order())
      objects += first->workbook->sheet_model(id).charts.size() + first->workbook->sheet_model(id).pictures.size();
    // The embed_image and header_image files may have no drawing objects at all, so they are only
    // checked for a stable round trip.
    if (name.starts_with("chart") || name.starts_with("image") || name.starts_with("object_position")) {
      EXPECT_GT(objects, 0u) << name;
    }
    // The first reading is the reference, so the comparison shows what the save loses and not what
    // the first read left out.
    const WorkbookRead second = reopened(*first->workbook);
    ASSERT_TRUE(second.workbook) << name;
    expect_same_objects(*second.workbook, *first->workbook, name);
    ++files;
  }
  // Without sample files the test is marked as skipped, not passed.
  if (files == 0) GTEST_SKIP() << "no Excel-made files";
}

}  // namespace
}  // namespace norva::xlsx
