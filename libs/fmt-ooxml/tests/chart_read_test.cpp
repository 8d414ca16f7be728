/*
 * Checks how chart XML is read into Chart records, from single attribute values up to whole parts,
 * and that charts from the writer read back equal. Most cases wrap a fragment with chart_space or
 * chart_with, pass it through read, and compare the resulting record and its messages; the
 * lower-level readers get a node parsed by tree instead. Elements the reader leaves out show up by
 * name in messages, so many cases pin down both what is kept and what is reported. The last case
 * runs the other way, from records through write_chart_part and back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "norva/core_model/chart_json.hpp"
#include "norva/fmt_ooxml/chart.hpp"

// The records are built with designated initializers that name only the fields a case sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace norva::coremodel {
// Failures show the chart's JSON.
inline void PrintTo(const Chart& chart, std::ostream* os) { *os << chart_json_text(chart); }
}  // namespace norva::coremodel

namespace norva::ooxml {
namespace {

using namespace coremodel;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The reader puts this name in its error text, so the failure cases match on it.
constexpr std::string_view kPart = "/xl/charts/chart1.xml";

// Binds the prefixes c, a and r once at the root, so bodies can use them freely. Any other prefix,
// such as mc or c14, has to be declared by the body itself or the XML will not parse.
std::string chart_space(std::string_view body) {
  return std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                     R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
                     R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
                     R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)") +
         std::string(body) + "</c:chartSpace>";
}

// A chart element around a plot area.
std::string chart_with(std::string_view plot_area, std::string_view after_plot = "") {
  // The second argument lands inside c:chart after the plot area, which is the place for a legend
  // or plotVisOnly. Siblings of c:chart, such as userShapes, need chart_space directly.
  return chart_space("<c:chart><c:plotArea>" + std::string(plot_area) + "</c:plotArea>" +
                     std::string(after_plot) + "</c:chart>");
}

// For parts that must read. A failure is recorded with the error and the XML, and an empty record
// is returned so the caller never dereferences a missing result. Cases that expect an error call
// read_chart_part themselves.
ChartPartRead read(const std::string& part, ChartCacheBudget* budget = nullptr) {
  auto result = read_chart_part(part, kPart, budget);
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message()) << part;
  return result ? std::move(*result) : ChartPartRead{};
}

// The fragment is parsed on its own, without the root of chart_space, so it has to declare each
// prefix it uses.
XmlNode tree(std::string_view xml) {
  auto node = parse_xml_tree(std::string(xml), "test");
  EXPECT_TRUE(node.has_value()) << xml;
  return node ? std::move(*node) : XmlNode{};
}

Series ref_series(std::string values, std::vector<ChartValue> cache) {
  Series series;
  series.values = RefData{std::move(values), std::move(cache)};
  return series;
}

// Fields beyond kind and series keep their defaults, and the round trip compares those too.
Chart chart_of(ChartKind kind, std::vector<Series> series) {
  Chart chart;
  chart.kind = std::move(kind);
  chart.series = std::move(series);
  return chart;
}

TEST(ChartReadValues, LenientIntegersStrictIndicesAndTheToleratedNames) {
  // Fractions round half away from zero: 2.5 gives 3, -2.5 gives -3 and -0.5 gives -1. Surrounding
  // spaces, a plus sign and exponents are accepted, but 1e16 has no value. INT64_MAX must come
  // back exact, which a detour through double would break, since a double cannot hold that number.
  const struct {
    std::string_view text;
    std::optional<std::int64_t> value;
  } ints[] = {{"  42 ", 42}, {"+7", 7},    {"1.5", 2},  {"-0.5", -1},   {"2.5", 3},   {"-2.5", -3},
              {"1e3", 1000}, {"1e16", {}}, {"abc", {}}, {"+", {}},      {"-", {}},    {"", {}},
              {"9223372036854775807", INT64_MAX}, {"nan", {}}, {"inf", {}}};
  for (const auto& c : ints) EXPECT_EQ(attr_int(c.text), c.value) << c.text;
  // A point index is held to a tighter form than an attribute integer: a leading plus is allowed,
  // but spaces, a minus sign and a fraction are not. The last entry is 2 to the power 64, one more
  // than the result type can hold, and must give no value instead of wrapping to 0.
  const struct {
    std::string_view text;
    std::optional<std::uint64_t> value;
  } indices[] = {{"5", 5}, {"+5", 5}, {" 5", {}}, {"-1", {}}, {"1.0", {}}, {"", {}}, {"+", {}},
                 {"18446744073709551616", {}}};
  for (const auto& c : indices) EXPECT_EQ(strict_index(c.text), c.value) << c.text;

  const auto tolerated = tolerated_chart_elements();
  // The count and both ends are fixed, so adding, removing or moving a name at either end shows up
  // here. Stopping on a wrong size also keeps front and back from being called on an empty list.
  ASSERT_EQ(tolerated.size(), 31u);
  EXPECT_EQ(tolerated.front(), "date1904");
  EXPECT_EQ(tolerated.back(), "leaderLines");
  EXPECT_TRUE(is_tolerated_chart_element("AlternateContent"));
  // The combo case further down relies on this name not being tolerated, because it expects
  // pivotFmts in the dropped message.
  EXPECT_FALSE(is_tolerated_chart_element("pivotFmts"));
}

TEST(ChartReadValues, ColoursWithTheirTransforms) {
  const ThemeColor accent1{ThemeSlot::Accent1, 0};
  // Transforms on a theme colour fold into one tint: lumMod 75000 is 0.75, so the tint is 0.75 - 1
  // = -0.25; lumMod 60000 with lumOff 40000 gives +0.4; shade 50000 gives -0.5. A plain RGB colour
  // has no tint field, so the tint is applied to its channels at once. Eight hex digits lose the
  // leading pair, and a five-digit value is passed over for the next colour in the fill. The
  // preset orange gives black, while phClr and scrgbClr give no colour.
  const struct {
    std::string_view fill;
    std::optional<Color> color;
  } cases[] = {
      {R"(<a:srgbClr val="#4472c4"/>)", Color{Rgb{0x44, 0x72, 0xC4}}},
      {R"(<a:srgbClr val="FF4472C4"/>)", Color{Rgb{0x44, 0x72, 0xC4}}},
      {R"(<a:srgbClr val="4472C"/><a:schemeClr val="accent1"/>)", Color{accent1}},
      {R"(<a:schemeClr val="accent1"><a:lumMod val="75000"/></a:schemeClr>)",
       Color{ThemeColor{ThemeSlot::Accent1, -0.25}}},
      {R"(<a:schemeClr val="accent1"><a:lumMod val="60000"/><a:lumOff val="40000"/></a:schemeClr>)",
       Color{ThemeColor{ThemeSlot::Accent1, 0.4}}},
      {R"(<a:schemeClr val="tx1"><a:shade val="50000"/></a:schemeClr>)", Color{ThemeColor{ThemeSlot::Dark1, -0.5}}},
      {R"(<a:schemeClr val="phClr"/>)", std::nullopt},
      {R"(<a:prstClr val="orange"/>)", Color{Rgb{0, 0, 0}}},
      {R"(<a:prstClr val="grey"/>)", Color{Rgb{128, 128, 128}}},
      {R"(<a:sysClr val="windowText" lastClr="000080"/>)", Color{Rgb{0, 0, 128}}},
      {R"(<a:srgbClr val="FF0000"><a:lumMod val="50000"/></a:srgbClr>)", Color{apply_tint_to_rgb({255, 0, 0}, -0.5)}},
      {R"(<a:scrgbClr r="0" g="0" b="0"/>)", std::nullopt},
  };
  for (const auto& c : cases) {
    // The prefix is bound to a short made-up URI, so these cases hold only while read_color does
    // not compare the namespace URI.
    const XmlNode fill = tree(R"(<a:solidFill xmlns:a="a">)" + std::string(c.fill) + "</a:solidFill>");
    EXPECT_EQ(read_color(fill), c.color) << c.fill;
  }
}

TEST(ChartReadFormat, ShapeTextLayoutAndLabelDetails) {
  // One context serves the whole test and collects across calls. The later checks on picture_fills
  // and dropped_elements therefore also prove that the earlier reads added nothing to them.
  ChartReadContext context;
  const ShapeFormat gradient = read_shape_format(
      tree(R"(<c:spPr xmlns:c="c" xmlns:a="a"><a:gradFill><a:gsLst>)"
           R"(<a:gs pos="100000"><a:srgbClr val="0000FF"/></a:gs><a:gs pos="0"><a:srgbClr val="FF0000"/></a:gs>)"
           R"(<a:gs pos="50000"><a:srgbClr val="00FF00"/></a:gs></a:gsLst><a:lin ang="-2700000"/></a:gradFill>)"
           R"(<a:ln w="-5"><a:noFill/></a:ln><a:effectLst><a:outerShdw/></a:effectLst></c:spPr>)"),
      false, context);
  // The stops are given in the order 100000, 0, 50000 and must come out sorted by position and
  // divided by 100000, so the middle one is 0.5. Angles are in 60000ths of a degree: -2700000 /
  // 60000 = -45.
  const auto* stops = std::get_if<GradientFill>(&*gradient.fill);
  ASSERT_NE(stops, nullptr);
  ASSERT_EQ(stops->stops.size(), 3u);
  EXPECT_EQ(stops->stops[0].pos, 0);
  EXPECT_EQ(stops->stops[1].pos, 0.5);
  EXPECT_EQ(stops->angle, -45);
  // The negative width is discarded, so only the no-line flag remains set.
  EXPECT_EQ(gradient.line, (LineFormat{.none = true}));
  EXPECT_TRUE(gradient.shadow);

  // The true argument marks the shape as the plot area and comes back on the recorded picture
  // fill.
  const ShapeFormat picture = read_shape_format(
      tree(R"(<c:spPr xmlns:c="c" xmlns:a="a" xmlns:r="r"><a:blipFill><a:blip r:embed="rId3"/><a:tile/></a:blipFill></c:spPr>)"),
      true, context);
  // The fill itself carries an empty Media; the relationship id that leads to the picture is put
  // in the context. The tile element sets the second field.
  EXPECT_EQ(picture.fill, (AreaFill{PictureFill{Media{}, true}}));
  ASSERT_EQ(context.picture_fills.size(), 1u);
  EXPECT_EQ(context.picture_fills[0].relationship_id, "rId3");
  EXPECT_TRUE(context.picture_fills[0].plot_area);

  const XmlNode tx_pr = tree(
      R"(<c:txPr xmlns:c="c" xmlns:a="a"><a:bodyPr rot="-5400000"/><a:p><a:pPr><a:defRPr sz="1400" b="1">)"
      R"(<a:latin typeface="+mn-lt"/></a:defRPr></a:pPr><a:r><a:rPr b="0"/></a:r></a:p></c:txPr>)");
  const auto text = read_text_properties(&tx_pr);
  // Sizes are in hundredths of a point, so 1400 is 14, and -5400000 / 60000 is -90 degrees. The
  // run's b="0" overrides the paragraph default b="1". A typeface starting with a plus refers to a
  // theme font, so the font stays unset.
  EXPECT_EQ(text, (TextFormat{.size = 14.0, .bold = false, .rotation = -90}));

  // A layout needs both x and y, each in edge mode, or the whole of it is refused. Positions are
  // clamped to 0..1 (1.4 becomes 1, -3 becomes 0) and rounded to six decimals (0.13171062992125
  // becomes 0.131711). A height in factor mode is lost alone and leaves the position standing.
  const struct {
    std::string_view layout;
    std::optional<ManualLayout> expected;
  } layouts[] = {
      {R"(<c:xMode val="edge"/><c:yMode val="edge"/><c:x val="1.4"/><c:y val="0.2"/><c:w val="0.5"/>)",
       ManualLayout{1, 0.2, 0.5, std::nullopt}},
      {R"(<c:xMode val="factor"/><c:yMode val="edge"/><c:x val="0.1"/><c:y val="0.2"/>)", std::nullopt},
      {R"(<c:xMode val="edge"/><c:yMode val="edge"/><c:x val="0.13171062992125"/><c:y val="-3"/>)",
       ManualLayout{0.131711, 0, std::nullopt, std::nullopt}},
      {R"(<c:xMode val="edge"/><c:yMode val="edge"/><c:x val="0.1"/>)", std::nullopt},
      {R"(<c:xMode val="edge"/><c:yMode val="edge"/><c:x val="0.1"/><c:y val="0"/><c:hMode val="factor"/><c:h val="0.3"/>)",
       ManualLayout{0.1, 0, std::nullopt, std::nullopt}},
  };
  for (const auto& c : layouts) {
    const XmlNode node = tree(R"(<c:layout xmlns:c="c"><c:manualLayout>)" + std::string(c.layout) +
                              "</c:manualLayout></c:layout>");
    EXPECT_EQ(read_manual_layout(&node), c.expected) << c.layout;
  }

  // The delete flag beats showVal on the group, yet the single label with an index is still kept,
  // and its bare showVal counts as true. The label without an index is skipped without a report,
  // whereas its neighbour's custom text and the unknown element are both named.
  const DataLabels deleted = read_data_labels(
      tree(R"(<c:dLbls xmlns:c="c"><c:dLbl><c:idx val="2"/><c:tx/><c:showVal/></c:dLbl><c:dLbl><c:showVal/></c:dLbl>)"
           R"(<c:delete val="1"/><c:showVal val="1"/><c:foo/></c:dLbls>)"),
      context);
  EXPECT_FALSE(deleted.show_value);
  ASSERT_EQ(deleted.points.size(), 1u);
  EXPECT_TRUE(deleted.points[0].show_value);
  EXPECT_THAT(context.dropped_elements, ElementsAre("custom data label text", "foo"));

  const Marker marker = read_marker(tree(R"(<c:marker xmlns:c="c"><c:symbol val="picture"/><c:size val="1.9"/></c:marker>)"));
  EXPECT_EQ(marker, (Marker{.symbol = MarkerSymbol::Auto, .size = 2}));
}

TEST(ChartReadSeries, CachesTakeTheirLengthFromCountAndPoints) {
  // The length is the larger of ptCount and the highest valid index plus one: count 3 with a point
  // at 2 gives 3 values, count 2 with a point at 5 gives 6. Gaps are monostate. In the third case
  // the later point for index 1 wins, so 7 replaces abc; NaN stays text; and the indices " 3" and
  // "-1" fail the strict form, so those points are left out. A string cache keeps 12.5 as text.
  const struct {
    std::string_view cache;
    std::vector<ChartValue> values;
  } cases[] = {
      {R"(<c:numCache><c:ptCount val="3"/><c:pt idx="2"><c:v>3</c:v></c:pt></c:numCache>)",
       {std::monostate{}, std::monostate{}, 3.0}},
      {R"(<c:numCache><c:ptCount val="2"/><c:pt idx="5"><c:v>1</c:v></c:pt></c:numCache>)",
       {std::monostate{}, std::monostate{}, std::monostate{}, std::monostate{}, std::monostate{}, 1.0}},
      {R"(<c:numCache><c:pt idx="0"><c:v> 12.5 </c:v></c:pt><c:pt idx="1"><c:v>abc</c:v></c:pt>)"
       R"(<c:pt idx="2"><c:v>NaN</c:v></c:pt><c:pt idx="1"><c:v>7</c:v></c:pt><c:pt idx=" 3"><c:v>9</c:v></c:pt>)"
       R"(<c:pt idx="-1"><c:v>9</c:v></c:pt></c:numCache>)",
       {12.5, 7.0, std::string("NaN")}},
      {R"(<c:strCache><c:ptCount val="1"/><c:pt idx="0"><c:v>12.5</c:v></c:pt></c:strCache>)", {std::string("12.5")}},
  };
  for (const auto& c : cases) {
    const std::string part = chart_with(
        R"(<c:lineChart><c:ser><c:val><c:numRef><c:f>S!$A$1</c:f>)" + std::string(c.cache) +
        R"(</c:numRef></c:val></c:ser></c:lineChart>)");
    const ChartPartRead got = read(part);
    ASSERT_EQ(got.chart.series.size(), 1u) << c.cache;
    EXPECT_EQ(got.chart.series[0].values, (DataRef{RefData{"S!$A$1", c.values}})) << c.cache;
  }
  // A claimed count of five million is cut to the limit instead of failing the read, so a short
  // part cannot force a huge allocation.
  const ChartPartRead huge = read(chart_with(
      R"(<c:lineChart><c:ser><c:val><c:numLit><c:ptCount val="5000000"/></c:numLit></c:val></c:ser></c:lineChart>)"));
  EXPECT_EQ(std::get<LiteralData>(huge.chart.series[0].values).values.size(), kMaxCacheEntries);
}

// Many series that each claim the largest cache: past the import's budget the caches are left
// out, with one message for the whole import, and the references stay.
TEST(ChartReadSeries, ClaimedCachesStopAtTheImportBudget) {
  std::string series;
  for (int idx = 0; idx < 255; ++idx)
    series += R"(<c:ser><c:val><c:numRef><c:f>S!$A:$A</c:f><c:numCache><c:ptCount val="1048576"/></c:numCache></c:numRef></c:val></c:ser>)";
  const std::string part = chart_with("<c:barChart>" + series + "</c:barChart>");
  // The budget belongs to the caller and is shared by both reads below, as it would be by several
  // charts of one import.
  ChartCacheBudget budget;
  const ChartPartRead first = read(part, &budget);
  ASSERT_EQ(first.chart.series.size(), 255u);
  const auto cached = std::count_if(first.chart.series.begin(), first.chart.series.end(), [](const Series& one) {
    return std::get<RefData>(one.values).cache.has_value();
  });
  // A cache that no longer fits is left out whole and never shortened, so the number kept is the
  // plain quotient of the two limits.
  EXPECT_EQ(static_cast<std::uint64_t>(cached), kMaxImportCacheEntries / kMaxCacheEntries);
  EXPECT_EQ(std::get<RefData>(first.chart.series.back().values).formula, "S!$A:$A");
  EXPECT_THAT(first.messages, ElementsAre(kChartCachesDroppedMessage));
  EXPECT_EQ(chart_message_warning(first.messages[0], kPart).key, "xlsx.chart.cachesDropped");
  // The budget is already spent, so even the first series gets no cache. The message is not
  // repeated, because it was given during the first read.
  const ChartPartRead second = read(part, &budget);
  EXPECT_TRUE(second.messages.empty());
  EXPECT_FALSE(std::get<RefData>(second.chart.series[0].values).cache.has_value());
}

TEST(ChartReadSeries, ErrorBarsTrendlinesOrderAndCategories) {
  // The first series mixes usable and unusable error bars and trendlines, and its order of 2
  // places it behind the last series. In a scatter chart the xVal data becomes the categories.
  const std::string part = chart_with(
      R"(<c:scatterChart><c:scatterStyle val="lineMarker"/>)"
      R"(<c:ser><c:order val="2"/><c:xVal><c:numLit><c:ptCount val="1"/><c:pt idx="0"><c:v>1</c:v></c:pt></c:numLit></c:xVal>)"
      R"(<c:errBars><c:errValType val="fixedVal"/></c:errBars><c:errBars><c:errValType val="foo"/></c:errBars>)"
      R"(<c:errBars><c:errDir val="x"/><c:errValType val="stdErr"/></c:errBars><c:errBars><c:errValType val="stdDev"/></c:errBars>)"
      R"(<c:trendline><c:trendlineType val="foo"/></c:trendline><c:trendline><c:trendlineType val="poly"/><c:order val="6.0"/><c:forward val="1"/></c:trendline>)"
      R"(<c:trendline><c:trendlineType val="linear"/></c:trendline><c:explosion val="0"/></c:ser>)"
      R"(<c:ser><c:explosion val="25"/><c:bubbleSize/></c:ser><c:ser><c:order val="0"/><c:smooth/></c:ser>)"
      R"(<c:axId val="1"/><c:axId val="2"/></c:scatterChart>)");
  const ChartPartRead got = read(part);
  ASSERT_EQ(got.chart.series.size(), 3u);
  const Series& first = got.chart.series[1];  // order 2 after order 0, before no order
  ASSERT_EQ(first.error_bars.size(), 2u);
  // A fixedVal error bar without a val gets the amount 1.
  EXPECT_EQ(first.error_bars[0].amount, (ErrorAmount{FixedAmount{1}}));
  EXPECT_EQ(first.error_bars[1].direction, ErrorBarDirection::X);
  // The trendline with an unknown type is skipped, the first usable one is kept and the linear one
  // after it is dropped. The order is written as 6.0 and still reads as 6.
  EXPECT_EQ(first.trendline->kind, (TrendlineKind{PolynomialFit{6}}));
  EXPECT_EQ(first.categories, (DataRef{LiteralData{{1.0}}}));
  EXPECT_TRUE(got.chart.series[0].smooth.value_or(false));
  ASSERT_EQ(got.messages.size(), 1u);
  // Names are sorted and listed once, although errBars and trendline were each dropped twice.
  EXPECT_EQ(got.messages[0], "chart elements dropped: bubbleSize, errBars, explosion, forward, trendline");
}

TEST(ChartReadPart, ChartSpaceValuesAndClamps) {
  // The empty c:chart has no plot area, which adds a message but does not fail the read, so it is
  // enough for values that sit beside it.
  const auto style_of = [](std::string_view body) {
    return read(chart_space(std::string(body) + "<c:chart/>")).chart.style;
  };
  // Styles run from 1 to 48, and anything outside that falls back to 2. A leading zero or plus is
  // accepted but a space is not, so " 5" also gives 2.
  EXPECT_EQ(style_of(R"(<c:style val="49"/>)"), 2);
  EXPECT_EQ(style_of(R"(<c:style val="0"/>)"), 2);
  EXPECT_EQ(style_of(R"(<c:style val="+5"/>)"), 5);
  EXPECT_EQ(style_of(R"(<c:style val="05"/>)"), 5);
  EXPECT_EQ(style_of(R"(<c:style val=" 5"/>)"), 2);
  // The style inside AlternateContent is offset by 100, so 148 means 48, while 349 is out of range
  // and gives 2. A plain c:style takes precedence, as the last check shows.
  const auto alternate = [](std::string_view choice) {
    return R"(<mc:AlternateContent xmlns:mc="m"><mc:Choice Requires="c14"><c14:style xmlns:c14="x" val=")" +
           std::string(choice) + R"("/></mc:Choice><mc:Fallback/></mc:AlternateContent>)";
  };
  EXPECT_EQ(style_of(alternate("102")), 2);
  EXPECT_EQ(style_of(alternate("148")), 48);
  EXPECT_EQ(style_of(alternate("349")), 2);
  EXPECT_EQ(style_of(R"(<c:style val="5"/>)" + alternate("148")), 5);

  const Chart bar = read(chart_with(
      R"(<c:barChart><c:gapWidth val="600"/><c:overlap val="33.9"/><c:ser/></c:barChart>)",
      R"(<c:plotVisOnly val="0"/><c:dispBlanksAs val="Zero"/>)")).chart;
  EXPECT_EQ(bar.gap_width, 500);
  // The overlap is truncated, so 33.9 gives 33, where the rounding of attr_int would give 34.
  EXPECT_EQ(bar.overlap, 33);
  EXPECT_FALSE(bar.plot_visible_only);
  // Value names are case-sensitive: "Zero" is not recognised and leaves the gap setting.
  EXPECT_EQ(bar.display_blanks_as, DisplayBlanksAs::Gap);
  ASSERT_TRUE(bar.title.has_value());  // one series, no title, not deleted: the automatic one
  const Chart doughnut = read(chart_with(
      R"(<c:doughnutChart><c:holeSize val="5"/><c:firstSliceAng val="450"/></c:doughnutChart>)")).chart;
  // A hole size of 5 is raised to the minimum of 10, but an angle of 450 is reset to 0 and not
  // wrapped to 90.
  EXPECT_EQ(doughnut.hole_size, 10);
  EXPECT_EQ(doughnut.first_slice_angle, 0);
  // A hole size of 50 reads as unset, so a record that sets 50 would not survive a round trip.
  EXPECT_FALSE(read(chart_with(R"(<c:doughnutChart><c:holeSize val="50"/></c:doughnutChart>)")).chart.hole_size);
  // A bare roundedCorners does not turn rounding on, though a bare showVal or smooth counts as
  // true in the cases above.
  EXPECT_FALSE(read(chart_space(R"(<c:roundedCorners/><c:chart/>)")).chart.rounded_corners);
}

TEST(ChartReadPart, ComboGroupsPairTheirAxes) {
  // The axes of the second group come first on purpose, so pairing has to go by axId and not by
  // position. Ids 1 and 2 belong to the first group and are primary; 3 and 4 belong to the line
  // group and are secondary.
  const std::string part = chart_with(
      R"(<c:barChart><c:ser><c:order val="0"/></c:ser><c:axId val="1"/><c:axId val="2"/></c:barChart>)"
      R"(<c:lineChart><c:marker val="1"/><c:ser/><c:axId val="3"/><c:axId val="4"/></c:lineChart>)"
      R"(<c:catAx><c:axId val="3"/><c:delete val="1"/></c:catAx><c:valAx><c:axId val="4"/><c:crosses val="max"/></c:valAx>)"
      R"(<c:catAx><c:axId val="1"/><c:crossesAt val="2.5"/><c:crosses val="max"/></c:catAx>)"
      R"(<c:valAx><c:axId val="2"/><c:axPos val="l"/><c:title><c:txPr><a:bodyPr rot="-5400000"/></c:txPr></c:title>)"
      R"(<c:scaling><c:orientation val="maxMin"/><c:logBase val="1"/></c:scaling><c:dispUnits/><c:majorTickMark val="out"/></c:valAx>)"
      R"(<c:serAx><c:axId val="9"/></c:serAx>)",
      R"(<c:legend><c:legendPos val="tr"/><c:legendEntry/></c:legend><c:pivotFmts/>)");
  const ChartPartRead got = read(part);
  EXPECT_EQ(got.chart.kind, (ChartKind{ComboChart{}}));
  ASSERT_EQ(got.chart.series.size(), 2u);
  EXPECT_EQ(got.chart.series[0].kind, (std::optional<ChartKind>{BarChart{}}));
  EXPECT_EQ(got.chart.series[1].axis, AxisGroup::Secondary);
  EXPECT_EQ(got.chart.series[1].kind, (std::optional<ChartKind>{LineChart{Grouping::Standard, true}}));
  // crossesAt is used even though a crosses element follows it.
  EXPECT_EQ(got.chart.axes.cat.crosses, (Crosses{CrossesAt{2.5}}));
  // The delete flag sits on the category axis with id 3 and must not leak to the primary one.
  EXPECT_FALSE(got.chart.axes.cat.deleted);
  EXPECT_TRUE(got.chart.axes.val.reverse);
  EXPECT_EQ(got.chart.axes.val.log_base, 1);
  ASSERT_TRUE(got.chart.axes.val.title.has_value());
  EXPECT_FALSE(got.chart.axes.val.title->text_format.has_value());  // -90 on a vertical axis is its default
  ASSERT_TRUE(got.chart.axes.second_val.has_value());
  EXPECT_EQ(got.chart.axes.second_val->crosses, (Crosses{CrossesMax{}}));
  EXPECT_EQ(got.chart.legend, (Legend{LegendPosition::TopRight, false}));
  // With two series there is no automatic title, unlike the single-series bar chart in the
  // previous test.
  EXPECT_FALSE(got.chart.title.has_value());
  EXPECT_THAT(got.messages, ElementsAre("chart elements dropped: dispUnits, legendEntry, pivotFmts, serAx"));
}

TEST(ChartReadPart, FailuresAndMissingPlotArea) {
  // Text that does not parse and well-formed XML without a chart are told apart by their error
  // wording.
  auto not_xml = read_chart_part("<c:chartSpace><c:chart>", kPart);
  ASSERT_FALSE(not_xml.has_value());
  EXPECT_THAT(not_xml.error().message(), HasSubstr("xml error in /xl/charts/chart1.xml"));
  auto no_chart = read_chart_part(chart_space("<c:spPr/>"), kPart);
  ASSERT_FALSE(no_chart.has_value());
  EXPECT_EQ(no_chart.error().message(), "malformed /xl/charts/chart1.xml: chartSpace without chart");

  // Puts the same chain of elements in two places, inside a series extension list and directly in
  // the plot area, so the depth limit is tried on both paths.
  const auto nested = [](std::size_t depth) {
    std::string open;
    std::string close;
    for (std::size_t idx = 0; idx < depth; ++idx) {
      open += "<c:x>";
      close += "</c:x>";
    }
    return chart_with(R"(<c:barChart><c:ser><c:extLst>)" + open + close + "</c:extLst></c:ser></c:barChart>" + open + close);
  };
  // The margin of 10 leaves room for the wrappers. Six elements enclose the deeper chain
  // (chartSpace, chart, plotArea, barChart, ser, extLst), so it ends 4 levels below the limit.
  EXPECT_THAT(read(nested(kMaxXmlDepth - 10)).messages, ElementsAre("chart elements dropped: x"));
  EXPECT_FALSE(read_chart_part(nested(kMaxXmlDepth + 1), kPart).has_value());

  // userShapes and externalData each produce their own message, and these are not merged as
  // dropped element names are. Without a plot area the chart becomes an empty bar chart that still
  // keeps its title.
  const ChartPartRead bare = read(chart_space(
      R"(<c:userShapes r:id="rId2"/><c:chart><c:title><c:tx><c:v>T</c:v></c:tx></c:title></c:chart>)"
      R"(<c:externalData r:id="rId1"/>)"));
  EXPECT_EQ(bare.chart.kind, (ChartKind{BarChart{}}));
  EXPECT_EQ(bare.chart.title->text, (std::optional<TextSource>{LiteralText{"T"}}));
  EXPECT_THAT(bare.messages, ElementsAre("chart user shapes / external data dropped",
                                         "chart user shapes / external data dropped",
                                         "chart without a plot area or chart group"));
}

// A kept chart loses every element that names a relationship, whatever its prefix, and the
// text it keeps is a chart part the writer stands behind.
TEST(ChartReadPart, UnsupportedChartsAreKeptWithoutRelationships) {
  // One unsupported group is enough to keep the whole part as text, even beside a supported bar
  // chart. With no relationships to remove, the kept text must equal the input exactly.
  const std::string plain = chart_with(R"(<c:barChart/><c:bar3DChart><c:ser/></c:bar3DChart>)");
  const ChartPartRead kept = read(plain);
  EXPECT_EQ(kept.chart.kind, (ChartKind{UnsupportedChart{"bar3DChart", plain}}));
  EXPECT_THAT(kept.messages, ElementsAre("bar3DChart chart is not supported; kept unchanged (read-only)"));
  EXPECT_TRUE(kept.chart.series.empty());

  // The picture binds its own prefix, rel, to the relationships URI, so removal has to go by
  // namespace and not by the usual r prefix.
  const std::string linked = chart_space(
      R"(<c:chart><c:plotArea><c:radarChart><c:ser><c:tx><c:v>a &amp; b</c:v></c:tx></c:ser></c:radarChart>)"
      R"(<c:spPr><a:blipFill><a:blip xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships" rel:embed="rId5"/></a:blipFill></c:spPr>)"
      R"(</c:plotArea></c:chart><c:userShapes r:id="rId2"><x/></c:userShapes><c:legacyDrawingHF r:id="rId3"/>)");
  const ChartPartRead stripped = read(linked);
  const auto* unsupported = std::get_if<UnsupportedChart>(&stripped.chart.kind);
  ASSERT_NE(unsupported, nullptr);
  EXPECT_EQ(unsupported->kind, "radarChart");
  EXPECT_THAT(unsupported->xml, Not(HasSubstr("userShapes")));
  EXPECT_THAT(unsupported->xml, Not(HasSubstr("legacyDrawingHF")));
  // The trailing space matters: without it the search would also hit blipFill, which stays as an
  // empty element.
  EXPECT_THAT(unsupported->xml, Not(HasSubstr("blip ")));
  EXPECT_THAT(unsupported->xml, HasSubstr("<a:blipFill></a:blipFill>"));
  // Text is escaped again when the stripped XML is written out; a bare ampersand would make the
  // part unreadable.
  EXPECT_THAT(unsupported->xml, HasSubstr("<c:v>a &amp; b</c:v>"));
  EXPECT_TRUE(chart_xml_keepable(unsupported->xml, {}));
  EXPECT_THAT(stripped.messages, ElementsAre("radarChart chart is not supported; kept unchanged (read-only)",
                                             "chart user shapes / external data dropped"));
  // The writer returns the kept text as it is, so the stripping has to be complete by the time the
  // reader hands it over.
  EXPECT_EQ(write_chart_part(stripped.chart, {}, {}, {}), unsupported->xml);
}

// Charts the writer makes read back to the records they came from.
TEST(ChartReadPart, WrittenChartsReadBackEqual) {
  // The empty middle value must come back as a gap at index 1, with the numbers on either side
  // still in place.
  Series named = ref_series("S!$B$2:$B$4", {{1.0, std::monostate{}, 3.5}});
  named.name = RefText{"S!$B$1", "Sales"};
  named.categories = RefData{"S!$A$2:$A$4", {{std::string("a"), std::string("b"), std::string("c")}}};
  named.fill = SolidFill{Rgb{0x44, 0x72, 0xC4}};
  named.line = LineFormat{.color = Color{ThemeColor{ThemeSlot::Accent2, -0.25}}, .width = 12700, .dash = DashStyle::Dash};
  named.data_points = {DataPoint{.idx = 1, .fill = SolidFill{Rgb{255, 0, 0}}}};
  named.data_labels = DataLabels{.show_value = true, .position = LabelPosition::OutsideEnd, .number_format = "0.0"};
  Series literal;
  literal.values = LiteralData{{2.0, 4.0}};
  literal.name = LiteralText{"Plan"};

  // The values chosen lie inside the reader's limits, such as gap width up to 500, style 1 to 48
  // and layout fractions with few decimals. Anything clamped or rounded on reading would make the
  // comparison fail.
  Chart column = chart_of(BarChart{BarDirection::Bar, Grouping::Stacked}, {named, literal});
  column.title = ChartTitle{.text = LiteralText{"Title\nsecond"}, .overlay = true,
                            .text_format = TextFormat{.font = "Arial", .size = 14, .bold = true}};
  column.legend = Legend{LegendPosition::Bottom, false};
  column.gap_width = 80;
  column.overlap = 100;
  column.style = 7;
  column.axes.val.min = 0;
  column.axes.val.max = 10;
  column.axes.val.major_unit = 2;
  column.axes.val.number_format = "0%";
  column.axes.cat.reverse = true;
  column.axes.cat.tick_labels = TickLabels::Low;
  column.chart_area = ShapeFormat{.fill = SolidFill{Rgb{255, 255, 255}}, .line = LineFormat{.none = true}};
  column.plot_layout = ManualLayout{0.1, 0.2, 0.7, 0.6};
  column.data_table = DataTable{.keys = true};

  Series scatter_series = ref_series("S!$C$2:$C$4", {{1.0, 2.0, 3.0}});
  scatter_series.marker = Marker{.symbol = MarkerSymbol::Diamond, .size = 7};
  scatter_series.trendline = Trendline{.kind = MovingAverageFit{3}, .name = "avg"};
  scatter_series.error_bars = {ErrorBars{.amount = PercentageAmount{5}}};
  Chart scatter = chart_of(ScatterChart{ScatterStyle::LineMarker}, {scatter_series});
  // A chart with one series and no title reads back with an automatic title, which is an empty
  // ChartTitle, so the record has to hold one to compare equal. The doughnut below needs it for
  // the same reason.
  scatter.title = ChartTitle{};
  scatter.categories = RefData{"S!$B$2:$B$4", {{1.0, 2.0, 3.0}}};  // shared by every series

  Series line_series = ref_series("S!$D$2:$D$4", {{1.0, 2.0, 3.0}});
  Series on_secondary = ref_series("S!$E$2:$E$4", {{4.0, 5.0, 6.0}});
  // Each series of a combo chart carries its own kind, because the reader fills that in from the
  // group it was found in. The secondary value axis crosses at the maximum, so the record states
  // that as well.
  on_secondary.axis = AxisGroup::Secondary;
  on_secondary.kind = LineChart{Grouping::Standard, true};
  line_series.kind = BarChart{};
  Chart combo = chart_of(ComboChart{}, {line_series, on_secondary});
  combo.axes.second_val = Axis{.crosses = CrossesMax{}};

  Chart doughnut = chart_of(DoughnutChart{}, {ref_series("S!$F$2:$F$4", {{1.0, 2.0, 3.0}})});
  // A value other than 50 is needed here, since 50 reads back as unset.
  doughnut.hole_size = 60;
  doughnut.first_slice_angle = 90;
  doughnut.vary_colors = true;
  doughnut.title = ChartTitle{};

  const struct {
    std::string_view name;
    Chart chart;
  } cases[] = {{"stacked bars", column}, {"scatter", scatter}, {"combo", combo}, {"doughnut", doughnut}};
  for (const auto& c : cases) {
    const std::string part = write_chart_part(c.chart, {}, {}, {});
    const ChartPartRead got = read(part);
    EXPECT_EQ(got.chart, c.chart) << c.name << "\n" << part;
    // Equality alone would miss elements that the writer emits and the reader drops, so the
    // messages have to be empty too.
    EXPECT_TRUE(got.messages.empty()) << c.name << ": " << (got.messages.empty() ? "" : got.messages[0]);
  }
}

}  // namespace
}  // namespace norva::ooxml
