/*
 * Tests what saving a workbook writes for charts, pictures and slicers: drawing parts,
 * relationships, media, content types and chart XML. Most cases fill sheet models directly, save
 * them to a package in memory and compare part texts and relationship lists with literal strings.
 * Part numbers follow tab order and order of use, so the order in which a case adds sheets and
 * objects decides the names it expects. Two cases also use write_workbook, one to compare the
 * bytes of two saves and one to read the result back.
 */
#include "norva/xlsx/drawing.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "norva/fmt_ooxml/content_types.hpp"
#include "norva/fmt_ooxml/xml_read.hpp"
#include "norva/model_sheet/workbook.hpp"
#include "norva/xlsx/read.hpp"
#include "saved_package.hpp"

namespace norva::xlsx {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::input;
using testing::part_names;
using testing::part_text;
using testing::relationships_of;
using testing::saved;

// The sheet has to exist, as both results are dereferenced. Objects stored through this reference
// do not pass through set_sheet_charts or set_sheet_pictures, so a case can also store values such
// as a transparency of 150.
model::SheetModel& sheet_of(model::Workbook& workbook, formula::SheetId sheet) {
  return **workbook.sheet_model_mut(sheet);
}

model::TwoCellAnchor cells_anchor(std::uint32_t col, std::uint32_t row) {
  // For (3, 1) this runs from D2 to column 8 with offset 9525 and row 11 with offset -1. The
  // uneven offsets show that they are written unchanged, even a negative one.
  return model::TwoCellAnchor{{col, 0, row, 0}, {col + 5, 9525, row + 10, -1}};
}

// The name stays blank to bring out the written default. The cached 7 and 8 differ from the cell
// values used in these tests, so a saved chart shows whether its numbers came from the cells or
// from the cache.
model::ChartObject column_chart(std::uint32_t id, std::string values) {
  model::ChartObject object;
  object.id = id;
  object.anchor = cells_anchor(3, 1);
  coremodel::Series series;
  series.values = coremodel::RefData{std::move(values), std::vector<coremodel::ChartValue>{7.0, 8.0}};
  object.chart.series.push_back(std::move(series));
  return object;
}

// The bytes are the same for any type, so only the content type tells two such pictures apart. The
// size is 100 by 50 pixels at 9525 EMU each.
model::Picture picture(std::uint32_t id, std::string content_type) {
  model::Picture picture;
  picture.id = id;
  picture.anchor = model::OneCellAnchor{{0, 0, 0, 0}, 952500, 476250};
  picture.media = model::Media{std::move(content_type), {0x89, 'P', 'N', 'G'}};
  return picture;
}

std::string content_type_of(const ooxml::Package& package, std::string_view name) {
  for (const ooxml::Part& part : package.parts) {
    if (part.name.view() == name) return part.content_type;
  }
  return "<none>";
}

// The written [Content_Types].xml: what another application reads the types from.
std::string content_types_text(const ooxml::Package& package) {
  // Needs both the extension defaults and the parts: together they decide which part is covered by
  // a Default entry and which needs an Override.
  return ooxml::write_content_types(
      ooxml::build_content_types(package.default_types, package.parts));
}

// Drawings, charts and media are numbered across the workbook in tab order, worksheets and
// chart sheets alike, and a second save gives the same bytes.
TEST(DrawingWriter, PartsAreNumberedAcrossSheetsInTabOrder) {
  model::Workbook workbook;
  const auto chart_sheet = workbook.add_sheet("Chart1");
  const auto pictures = workbook.add_sheet("Pictures");
  const auto empty = workbook.add_sheet("Empty");
  ASSERT_TRUE(chart_sheet && pictures && empty);
  sheet_of(workbook, 0).charts.push_back(column_chart(1, "Sheet1!$A$1:$A$2"));
  model::SheetModel& charts = sheet_of(workbook, *chart_sheet);
  // The flag moves the sheet to /xl/chartsheets, which counts on its own: this one is sheet1
  // there, while the worksheets are sheet1 to sheet3.
  charts.chart_sheet = true;
  // The model id 4 does not reach the part name; as the second chart in tab order it becomes
  // chart2.xml.
  charts.charts.push_back(column_chart(4, "Sheet1!$B$1:$B$2"));
  sheet_of(workbook, *pictures).pictures.push_back(picture(1, "image/jpeg"));
  sheet_of(workbook, *empty).slicers.push_back(model::Slicer{"S", "Slicer_A", cells_anchor(0, 0)});

  const ooxml::Package package = saved(workbook);
  EXPECT_THAT(relationships_of(package, "/xl/worksheets/sheet1.xml"),
              ElementsAre("rId1 drawing ../drawings/drawing1.xml"));
  EXPECT_THAT(part_text(package, "/xl/worksheets/sheet1.xml"), HasSubstr(R"(<drawing r:id="rId1"/>)"));
  EXPECT_THAT(relationships_of(package, "/xl/drawings/drawing1.xml"),
              ElementsAre("rId1 chart ../charts/chart1.xml"));
  EXPECT_THAT(relationships_of(package, "/xl/chartsheets/sheet1.xml"),
              ElementsAre("rId1 drawing ../drawings/drawing2.xml"));
  EXPECT_THAT(part_text(package, "/xl/chartsheets/sheet1.xml"), HasSubstr(R"(<drawing r:id="rId1"/>)"));
  // Drawing and chart numbers go on from the worksheet before, unlike the sheet numbers.
  EXPECT_THAT(relationships_of(package, "/xl/drawings/drawing2.xml"),
              ElementsAre("rId1 chart ../charts/chart2.xml"));
  EXPECT_THAT(relationships_of(package, "/xl/drawings/drawing3.xml"),
              ElementsAre("rId1 image ../media/image1.jpeg"));
  // A sheet with only a slicer still gets a drawing for its frame.
  EXPECT_THAT(part_text(package, "/xl/worksheets/sheet3.xml"), HasSubstr(R"(<drawing r:id="rId1"/>)"));
  EXPECT_THAT(part_text(package, "/xl/drawings/drawing4.xml"), HasSubstr(R"(<xdr:cNvPr id="2" name="S"/>)"));
  // Four sheets have something to draw, which makes four drawings and no fifth.
  EXPECT_EQ(ooxml::find_part(package, "/xl/drawings/drawing5.xml"), nullptr);
  EXPECT_EQ(content_type_of(package, "/xl/charts/chart2.xml"), kChartContentType);
  EXPECT_EQ(content_type_of(package, "/xl/drawings/drawing3.xml"), kDrawingContentType);
  EXPECT_EQ(content_type_of(package, "/xl/media/image1.jpeg"), "image/jpeg");
  const std::string types = content_types_text(package);
  // The jpeg picture is covered by the default for its extension and must not be listed again,
  // while a chart part is named in an Override.
  EXPECT_THAT(types, HasSubstr(R"(<Default Extension="jpeg" ContentType="image/jpeg"/>)"));
  EXPECT_THAT(types, Not(HasSubstr(R"(PartName="/xl/media/image1.jpeg")")));
  EXPECT_THAT(types, HasSubstr(R"(<Override PartName="/xl/charts/chart1.xml" )"
                               R"(ContentType="application/vnd.openxmlformats-officedocument.drawingml.chart+xml"/>)"));

  // Nothing in the output may depend on the time or on an earlier save.
  const auto first = write_workbook(workbook, nullptr);
  const auto second = write_workbook(workbook, nullptr);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
}

// Pins the full text of a drawing part, so any change to element order, attributes or defaults
// shows here. Frames come before pictures although the case stores the pictures first.
TEST(DrawingWriter, DrawingPartHoldsChartFramesThenPictures) {
  model::Workbook workbook;
  model::SheetModel& sheet = sheet_of(workbook, 0);
  model::Picture front = picture(3, "image/png");
  front.name = "Logo";
  front.descr = "A \"logo\"";
  front.anchor = cells_anchor(1, 2);
  front.edit_as = model::EditAs::Fixed;
  // Written as opacity: 100 - 30 = 70 percent, so amt is 70000.
  front.transparency = 30;
  // Only sides other than 0 are written, so left and bottom appear in a:srcRect and the negative
  // value is kept.
  front.crop = model::Crop{1000, 0, 0, -20};
  front.line = model::PictureLine{coremodel::Rgb{0xFF, 0, 0}, 12700};
  model::Picture back = picture(0, "image/png");
  back.anchor = model::AbsoluteAnchor{-5, 10, 100, 200};
  // Has no effect on the output: editAs belongs to two-cell anchors, and the absolute anchor is
  // written without it.
  back.edit_as = model::EditAs::Move;
  // Anything above 100 counts as fully transparent and gives amt 0, not a negative amount.
  back.transparency = 150;
  sheet.pictures = {front, back};
  model::ChartObject chart = column_chart(9, "A1:A2");
  chart.name = "Sales";
  // The first chart has no name and is written as "Chart 5" after its model id, just as the
  // nameless picture with id 0 becomes "Picture 0".
  sheet.charts = {column_chart(5, "A1:A2"), chart};

  const ooxml::Package package = saved(workbook);
  const std::string drawing = part_text(package, "/xl/drawings/drawing1.xml");
  // The markers that cells_anchor(3, 1) gives; both charts use them.
  const std::string anchor_from_d2 =
      "<xdr:from><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>"
      "<xdr:to><xdr:col>8</xdr:col><xdr:colOff>9525</xdr:colOff><xdr:row>11</xdr:row><xdr:rowOff>-1</xdr:rowOff></xdr:to>";
  // The part of a frame between its name and its relationship id. c:chart declares the prefixes c
  // and r itself, because the drawing root declares only xdr and a.
  const std::string frame =
      "<xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x=\"0\" y=\"0\"/>"
      "<a:ext cx=\"0\" cy=\"0\"/></xdr:xfrm><a:graphic><a:graphicData "
      "uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart "
      "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" ";
  // The ids in cNvPr start at 2 and run on through frames and pictures, here 2 to 5, whatever ids
  // the model objects have.
  EXPECT_EQ(drawing,
            std::string(ooxml::kXmlDeclaration) + "\r\n" +
            "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
            "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
            "<xdr:twoCellAnchor>" + anchor_from_d2 +
            "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"2\" name=\"Chart 5\"/>" + frame +
            "r:id=\"rId1\"/></a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor>"
            "<xdr:twoCellAnchor>" + anchor_from_d2 +
            "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"3\" name=\"Sales\"/>" + frame +
            "r:id=\"rId2\"/></a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor>"
            "<xdr:twoCellAnchor editAs=\"absolute\"><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff>"
            "<xdr:row>2</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>6</xdr:col>"
            "<xdr:colOff>9525</xdr:colOff><xdr:row>12</xdr:row><xdr:rowOff>-1</xdr:rowOff></xdr:to>"
            "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"4\" name=\"Logo\" descr=\"A &quot;logo&quot;\"/>"
            "<xdr:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr><xdr:blipFill>"
            "<a:blip xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" r:embed=\"rId3\">"
            "<a:alphaModFix amt=\"70000\"/></a:blip><a:srcRect l=\"1000\" b=\"-20\"/><a:stretch><a:fillRect/></a:stretch>"
            "</xdr:blipFill><xdr:spPr><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:ln w=\"12700\">"
            "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></a:ln></xdr:spPr></xdr:pic><xdr:clientData/>"
            "</xdr:twoCellAnchor>"
            "<xdr:absoluteAnchor><xdr:pos x=\"-5\" y=\"10\"/><xdr:ext cx=\"100\" cy=\"200\"/><xdr:pic><xdr:nvPicPr>"
            "<xdr:cNvPr id=\"5\" name=\"Picture 0\"/><xdr:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></xdr:cNvPicPr>"
            "</xdr:nvPicPr><xdr:blipFill><a:blip xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
            "r:embed=\"rId4\"><a:alphaModFix amt=\"0\"/></a:blip><a:stretch><a:fillRect/></a:stretch></xdr:blipFill>"
            "<xdr:spPr><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/>"
            "</xdr:absoluteAnchor></xdr:wsDr>");
  // Relationship ids follow the order of writing, charts first, and match the r:id and r:embed
  // values above.
  EXPECT_THAT(relationships_of(package, "/xl/drawings/drawing1.xml"),
              ElementsAre("rId1 chart ../charts/chart1.xml", "rId2 chart ../charts/chart2.xml",
                          "rId3 image ../media/image1.png", "rId4 image ../media/image2.png"));
  // The hex escape ends after 89, since P is not a hex digit.
  EXPECT_EQ(part_text(package, "/xl/media/image1.png"), "\x89PNG");
  EXPECT_EQ(part_text(package, "/xl/media/image2.png"), "\x89PNG");
  EXPECT_TRUE(ooxml::parse_xml_tree(drawing, "drawing").has_value());
}

TEST(DrawingWriter, PictureFillsAreRelatedFromTheChart) {
  model::Workbook workbook;
  model::SheetModel& sheet = sheet_of(workbook, 0);
  model::ChartObject chart = column_chart(1, "A1:A2");
  // "image/jpg" is not among the types with an extension of their own, so the part is named .png
  // but keeps this content type.
  const model::Media bytes{"image/jpg", {1, 2, 3}};
  chart.chart.chart_area = coremodel::ShapeFormat{coremodel::PictureFill{bytes, false}, {}, false};
  // A fill without image bytes has nothing to relate to: it is written as noFill and takes no
  // media number.
  chart.chart.plot_area = coremodel::ShapeFormat{coremodel::PictureFill{model::Media{}, true}, {}, false};
  sheet.charts.push_back(chart);
  sheet.pictures.push_back(picture(1, "image/png"));
  sheet.pictures.back().media = bytes;

  const ooxml::Package package = saved(workbook);
  // The chart's image gets number 1 and the drawing's picture number 2, so a chart's fills are
  // numbered ahead of the pictures on the same sheet.
  EXPECT_THAT(relationships_of(package, "/xl/charts/chart1.xml"),
              ElementsAre("rId1 image ../media/image1.png"));
  // The picture holds the fill's bytes, in a part of its own.
  EXPECT_THAT(relationships_of(package, "/xl/drawings/drawing1.xml"),
              ElementsAre("rId1 chart ../charts/chart1.xml", "rId2 image ../media/image2.png"));
  EXPECT_EQ(content_type_of(package, "/xl/media/image1.png"), "image/jpg");
  // The type differs from what the png extension stands for, so the part has to be named in an
  // Override.
  EXPECT_THAT(content_types_text(package),
              HasSubstr(R"(<Override PartName="/xl/media/image2.png" ContentType="image/jpg"/>)"));
  const std::string part = part_text(package, "/xl/charts/chart1.xml");
  // The chart area's format follows c:chart in the chart space, while the plot area's is the last
  // child of c:plotArea.
  EXPECT_THAT(part, HasSubstr(R"(</c:chart><c:spPr><a:blipFill><a:blip )"));
  EXPECT_THAT(part, HasSubstr(R"(r:embed="rId1"/><a:stretch><a:fillRect/></a:stretch></a:blipFill></c:spPr>)"));
  EXPECT_THAT(part, HasSubstr(R"(<c:spPr><a:noFill/></c:spPr></c:plotArea>)"));
  EXPECT_EQ(ooxml::find_part(package, "/xl/media/image3.png"), nullptr);
}

// Equal pictures are not shared: each use is a media part of its own, numbered across sheets.
TEST(DrawingWriter, EveryPictureGetsAMediaPartOfItsOwn) {
  model::Workbook workbook;
  const auto second = workbook.add_sheet("Two");
  ASSERT_TRUE(second);
  const model::Picture red = picture(1, "image/png");
  model::Picture gif = red;
  // Same bytes as the red picture; only the type differs.
  gif.media.content_type = "image/gif";
  sheet_of(workbook, 0).pictures = {red, red};
  sheet_of(workbook, *second).pictures = {red, gif};
  const ooxml::Package package = saved(workbook);
  std::vector<std::string> media;
  for (const std::string& name : part_names(package))
    if (name.starts_with("/xl/media/")) media.push_back(name);
  // One counter serves all extensions, so the gif is image4 and not image1.
  EXPECT_THAT(media, ElementsAre("/xl/media/image1.png", "/xl/media/image2.png",
                                 "/xl/media/image3.png", "/xl/media/image4.gif"));
  EXPECT_THAT(relationships_of(package, "/xl/drawings/drawing1.xml"),
              ElementsAre("rId1 image ../media/image1.png", "rId2 image ../media/image2.png"));
  EXPECT_THAT(relationships_of(package, "/xl/drawings/drawing2.xml"),
              ElementsAre("rId1 image ../media/image3.png", "rId2 image ../media/image4.gif"));
  // Reading back shows that each picture still finds its own bytes and type, even where the bytes
  // are equal.
  auto read = read_workbook(*write_workbook(workbook, nullptr));
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(sheet_of(*read->workbook, 0).pictures.size(), 2u);
  EXPECT_EQ(sheet_of(*read->workbook, 1).pictures.back().media, gif.media);
  EXPECT_EQ(sheet_of(*read->workbook, 1).pictures.front().media, red.media);
}

// The caches of a saved chart are what its cells hold at saving; a reference that no longer
// reads keeps the cache the model has.
TEST(DrawingWriter, ValueCachesFollowTheCells) {
  model::Workbook workbook;
  const auto data = workbook.add_sheet("Data Sheet");
  ASSERT_TRUE(data);
  // The arguments are row, column and text, so these fill A1 and A2 of the data sheet, then B1
  // with 12.5 and B2 with a formula that gives 25.
  input(workbook, 0, 0, "North", *data);
  input(workbook, 1, 0, "South", *data);
  input(workbook, 0, 1, "12.5", *data);
  input(workbook, 1, 1, "=B1*2", *data);
  input(workbook, 0, 0, "Totals");
  model::ChartObject chart = column_chart(1, "'Data Sheet'!$B$1:$B$2");
  // A reference into the series list, so its fields have to be set before the push_back below,
  // which may move the elements.
  coremodel::Series& series = chart.chart.series.front();
  series.categories = coremodel::RefData{"'Data Sheet'!$A$1:$A$2", std::nullopt};
  // Has no sheet name and is therefore read on the chart's own sheet: the saved text is "Totals",
  // not "North" from the data sheet or the old cache.
  series.name = coremodel::RefText{"$A$1", std::string("old")};
  coremodel::Series stale;
  // No sheet has this name, so the cached 3 and 4 are all the writer has and they are written as
  // they are.
  stale.values = coremodel::RefData{"Gone!$A$1:$A$2", std::vector<coremodel::ChartValue>{3.0, 4.0}};
  chart.chart.series.push_back(stale);
  sheet_of(workbook, 0).charts.push_back(chart);

  const std::string part = part_text(saved(workbook), "/xl/charts/chart1.xml");
  EXPECT_THAT(part, HasSubstr(R"(<c:tx><c:strRef><c:f>$A$1</c:f><c:strCache><c:ptCount val="1"/>)"
                              R"(<c:pt idx="0"><c:v>Totals</c:v></c:pt></c:strCache></c:strRef></c:tx>)"));
  EXPECT_THAT(part, HasSubstr(R"(<c:cat><c:strRef><c:f>'Data Sheet'!$A$1:$A$2</c:f><c:strCache><c:ptCount val="2"/>)"
                              R"(<c:pt idx="0"><c:v>North</c:v></c:pt><c:pt idx="1"><c:v>South</c:v></c:pt>)"));
  // The cells' 12.5 and 25 replace the 7 and 8 that column_chart put into the cache.
  EXPECT_THAT(part, HasSubstr(R"(<c:numCache><c:formatCode>General</c:formatCode><c:ptCount val="2"/>)"
                              R"(<c:pt idx="0"><c:v>12.5</c:v></c:pt><c:pt idx="1"><c:v>25</c:v></c:pt></c:numCache>)"));
  EXPECT_THAT(part, HasSubstr(R"(<c:f>Gone!$A$1:$A$2</c:f><c:numCache><c:formatCode>General</c:formatCode>)"
                              R"(<c:ptCount val="2"/><c:pt idx="0"><c:v>3</c:v></c:pt><c:pt idx="1"><c:v>4</c:v></c:pt>)"));

  // B2 is computed from B1, so the next save has to show 80 as well as 40.
  input(workbook, 0, 1, "40", *data);
  EXPECT_THAT(part_text(saved(workbook), "/xl/charts/chart1.xml"),
              HasSubstr(R"(<c:pt idx="0"><c:v>40</c:v></c:pt><c:pt idx="1"><c:v>80</c:v></c:pt>)"));
}

TEST(DrawingWriter, PivotChartsNameTheirPivotTable) {
  model::Workbook workbook;
  const auto sales = workbook.add_sheet("Sales Data");
  ASSERT_TRUE(sales);
  model::PivotTable pivot;
  pivot.id = 7;
  pivot.name = "PivotTable1";
  // The pivot table sits on another sheet than the charts, so the writer has to look for its id
  // across the workbook.
  sheet_of(workbook, *sales).pivots.push_back(pivot);
  model::ChartObject bound = column_chart(1, "A1:A2");
  bound.pivot = 7;
  model::ChartObject unbound = column_chart(2, "A1:A2");
  // No pivot table has id 8, so this chart is written as a plain one without pivot elements.
  unbound.pivot = 8;
  sheet_of(workbook, 0).charts = {bound, unbound};
  const ooxml::Package package = saved(workbook);
  const std::string part = part_text(package, "/xl/charts/chart1.xml");
  // The schema fixes the order: pivotSource stands after c:style and before c:chart, pivotFmts
  // after autoTitleDeleted and before the plot area. The sheet name is quoted because of its
  // space.
  EXPECT_THAT(part, HasSubstr(R"(<c:style val="2"/><c:pivotSource><c:name>'Sales Data'!PivotTable1</c:name>)"
                              R"(<c:fmtId val="0"/></c:pivotSource><c:chart><c:autoTitleDeleted val="1"/>)"
                              R"(<c:pivotFmts><c:pivotFmt><c:idx val="0"/></c:pivotFmt></c:pivotFmts><c:plotArea>)"));
  EXPECT_TRUE(ooxml::parse_xml_tree(part, "chart").has_value());
  EXPECT_THAT(part_text(package, "/xl/charts/chart2.xml"), Not(HasSubstr("pivot")));
}

TEST(DrawingWriter, PivotSourceEdit) {
  // The first case inserts both pivot elements, escapes the "&" in the name and leaves the
  // attribute of c:chart alone. A part that already has a pivot source, or has no chart, comes
  // back unchanged.
  const struct {
    std::string part;
    std::string expected;
  } cases[] = {
      {"<c:chartSpace><c:chart x=\"1\"><c:plotArea/></c:chart></c:chartSpace>",
       "<c:chartSpace><c:pivotSource><c:name>a&amp;b</c:name><c:fmtId val=\"0\"/></c:pivotSource>"
       "<c:chart x=\"1\"><c:pivotFmts><c:pivotFmt><c:idx val=\"0\"/></c:pivotFmt></c:pivotFmts>"
       "<c:plotArea/></c:chart></c:chartSpace>"},
      {"<c:chartSpace><c:pivotSource/><c:chart><c:plotArea/></c:chart></c:chartSpace>",
       "<c:chartSpace><c:pivotSource/><c:chart><c:plotArea/></c:chart></c:chartSpace>"},
      {"<x/>", "<x/>"},
  };
  for (const auto& c : cases) EXPECT_EQ(bind_pivot_source(c.part, "a&b"), c.expected);
}

// A type outside the list, the empty one included, falls back to png.
TEST(DrawingWriter, MediaExtensions) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"image/gif", "gif"},  {"image/bmp", "bmp"},   {"image/svg+xml", "svg"}, {"image/jpeg", "jpeg"},
      {"image/webp", "webp"}, {"image/png", "png"}, {"image/jpg", "png"},     {"", "png"}};
  for (const auto& [type, extension] : cases) EXPECT_EQ(media_extension(type), extension) << type;
}

// Kept XML of an unsupported chart reaches the package byte for byte; any other text never does.
TEST(DrawingWriter, UnsupportedChartsKeepOnlyChartParts) {
  const std::string kept =
      "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
      "<c:chart><c:plotArea><c:radarChart/></c:plotArea></c:chart></c:chartSpace>";
  model::Workbook workbook;
  model::ChartObject good = column_chart(1, "A1:A2");
  good.chart.kind = coremodel::UnsupportedChart{"radarChart", kept};
  model::ChartObject bad = column_chart(2, "A1:A2");
  // This text never closes its elements, so it is not a chart part and cannot be copied.
  bad.chart.kind = coremodel::UnsupportedChart{"radarChart", "<c:chartSpace><script>"};
  sheet_of(workbook, 0).charts = {good, bad};
  const ooxml::Package package = saved(workbook);
  // The kept text is written as stored, with no XML declaration put in front.
  EXPECT_EQ(part_text(package, "/xl/charts/chart1.xml"), kept);
  const std::string rewritten = part_text(package, "/xl/charts/chart2.xml");
  // In place of the refused text the chart is built from the model and comes out as a column
  // chart.
  EXPECT_THAT(rewritten, Not(HasSubstr("script")));
  EXPECT_THAT(rewritten, HasSubstr("<c:barChart><c:barDir val=\"col\"/>"));
  EXPECT_TRUE(ooxml::parse_xml_tree(rewritten, "chart").has_value());
  // The kept chart refers to no other part, so it gets no relationships.
  EXPECT_TRUE(relationships_of(package, "/xl/charts/chart1.xml").empty());
}

}  // namespace
}  // namespace norva::xlsx
