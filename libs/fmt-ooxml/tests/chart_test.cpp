/*
 * Checks the XML that the chart writers produce, from single colours and text runs up to whole
 * chart parts. A case runs a writer through fragment or part_of and then either compares the text,
 * where exact spelling and order matter, or parses it back and walks the tree with path,
 * children_named and val_of. Cells plays the workbook: its resolver tells the writers what a
 * reference reads, and a formula it does not hold counts as unreadable. The tests share no state,
 * but within a test a record is often changed and written again, so the order of its statements
 * matters.
 */
#include "norva/fmt_ooxml/chart.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

// The records are built with designated initializers that name only the fields a case sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "norva/fmt_ooxml/xml_read.hpp"

namespace norva::ooxml {
namespace {

using namespace coremodel;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs one writer against a new document and cuts off the XML declaration, so that expectations
// start at the writer's own first element. The extra 2 is the CR LF that follows the declaration.
// A writer that emits nothing gives an empty string, which the "empty shape format" case relies
// on.
template <class Fn>
std::string fragment(Fn&& write) {
  XmlWriter writer = new_xml_document();
  write(writer);
  return finish_xml(std::move(writer)).substr(kXmlDeclaration.size() + 2);
}

// A parse failure is recorded without ending the test, and the caller gets an empty node, on which
// lookups by name find nothing. The tests hand in fragments whose c: and a: prefixes are not
// declared, so they depend on parse_xml_tree accepting that, and the lookups use names without a
// prefix.
XmlNode parse(const std::string& part) {
  auto tree = parse_xml_tree(part, "/xl/charts/chart1.xml");
  EXPECT_TRUE(tree.has_value()) << part;
  return tree ? std::move(*tree) : XmlNode{};
}

// Lists element children in document order and skips other content such as text. A null node gives
// an empty list, so a comparison with ElementsAre fails with a readable message instead of
// crashing.
std::vector<std::string> child_names(const XmlNode* node) {
  std::vector<std::string> names;
  if (!node) return names;
  for (const XmlChild& child : node->children) {
    if (const XmlNode* element = child.element()) names.push_back(element->name);
  }
  return names;
}

// Descends one level per name, taking what node_child finds, and stays null once a step finds
// nothing. The result points into root's tree: when root is a temporary, as in
// path(series_of(...), ...), it may be used only inside the same full expression.
const XmlNode* path(const XmlNode& root, std::initializer_list<std::string_view> names) {
  const XmlNode* node = &root;
  for (std::string_view name : names) {
    node = node ? node_child(*node, name) : nullptr;
  }
  return node;
}

// Looks at direct children only and keeps document order, which lets tests tell the primary group
// or axis from the secondary one by index. The pointers live as long as the tree does.
std::vector<const XmlNode*> children_named(const XmlNode* node, std::string_view name) {
  std::vector<const XmlNode*> found;
  if (!node) return found;
  for (const XmlChild& child : node->children) {
    if (const XmlNode* element = child.element(); element && element->name == name) {
      found.push_back(element);
    }
  }
  return found;
}

// The two placeholder texts keep an absent element apart from one that has no val attribute, so a
// failed comparison shows which of the two happened.
std::string val_of(const XmlNode* node) {
  if (!node) return "<missing>";
  return std::string(node_val(*node).value_or("<no val>"));
}

// A resolver over a fixed table of references.
struct Cells {
  // The transparent comparator std::less<> lets find take the string_view formula without building
  // a std::string. Keys must match the formula text exactly, dollar signs included.
  std::map<std::string, model::ResolvedRef, std::less<>> refs;
  // The returned function holds a pointer to this object, so the Cells must outlive it and must
  // not be moved meanwhile. The table is read at call time, so references added after this call
  // are found too.
  ReferenceResolver resolver() const {
    return [this](std::string_view formula) -> std::optional<model::ResolvedRef> {
      const auto found = refs.find(formula);
      // An empty optional means the reference cannot be read, which sends the writers to the cache
      // stored in the model. It differs from a reference that resolves to blank cells.
      if (found == refs.end()) return std::nullopt;
      return found->second;
    };
  }
};

// Gives each cell both its value and its text, the latter from chart_number_text, because string
// caches are filled from the text and number caches from the value. Without a format argument,
// format stays unset.
model::ResolvedRef numbers(std::vector<double> values, std::optional<std::string> format = {}) {
  model::ResolvedRef ref;
  for (double value : values) ref.values.push_back({value, chart_number_text(value)});
  ref.format = std::move(format);
  return ref;
}

// Both references carry no stored cache, so any cached points in the output of such a series must
// have come from the resolver.
Series ref_series(std::string values, std::optional<std::string> categories = {}) {
  Series series;
  series.values = RefData{std::move(values), std::nullopt};
  if (categories) series.categories = RefData{std::move(*categories), std::nullopt};
  return series;
}

Chart chart_of(ChartKind kind, std::vector<Series> series) {
  Chart chart;
  chart.kind = std::move(kind);
  chart.series = std::move(series);
  return chart;
}

// By default the resolver is an empty function and there are no picture fills, so references are
// written without live values. The part options keep their defaults; a test that needs others
// calls write_chart_part itself.
std::string part_of(const Chart& chart, const ReferenceResolver& resolver = {},
                    std::vector<PictureFillRef> fills = {}) {
  return write_chart_part(chart, resolver, {}, fills);
}

// Negative zero must lose its sign, and both very large and very small numbers must come out in
// plain digits: 1e16 as 17 digits, 1.5e-7 as 0.00000015. Axis limits and cached values below
// depend on the same text form.
TEST(ChartNumberText, WholeBelowTenToTheFifteenAsIntegersOthersWithoutExponent) {
  const struct {
    double value;
    std::string_view text;
  } cases[] = {
      {42.0, "42"},          {0.25, "0.25"},        {-3, "-3"},
      {-0.0, "0"},           {0.1, "0.1"},          {1e15, "1000000000000000"},
      {2e15, "2000000000000000"}, {1e16, "10000000000000000"}, {1.5e-7, "0.00000015"},
      {1e-7, "0.0000001"},   {2.5, "2.5"},          {123456.789, "123456.789"},
  };
  // The message streams the raw double, so a failing row can be recognised by its value.
  for (const auto& c : cases) EXPECT_EQ(chart_number_text(c.value), c.text) << c.value;
}

TEST(ChartFormatting, FragmentsOfTheFormattingWriters) {
  // With tint 0 the theme colour must be written as an empty element, with no luminance children.
  const ThemeColor accent1{ThemeSlot::Accent1, 0};
  // Both stops lie outside 0..1 and the angle is negative. Position 1.2 is limited to 1 and
  // written as 100000, -0.1 becomes 0, and -30 degrees wraps to 330, which times 60000 gives
  // 19800000.
  GradientFill gradient{{{1.2, Rgb{255, 0, 0}}, {-0.1, AutoColor{}}}, -30, false};
  // A tint becomes luminance in thousandths of a percent. Negative -0.25 darkens by lumMod (1 -
  // 0.25) * 100000 = 75000. Positive 0.4 lightens by lumMod 60000 plus lumOff 40000. A tint of 1.5
  // is first limited to 1, giving 0 and 100000.
  const struct {
    std::string name;
    // Text rotation is limited to 90 degrees and written in 60000ths: 120 becomes 90, hence
    // 5400000, and -45 becomes -2700000. The vertical flag counts only when no rotation is given
    // and then stands for -90, so an explicit -45 wins over it.
    std::function<void(XmlWriter&)> write;
    // Compared character by character, so attribute order, child order and the choice between an
    // empty tag and a start and end pair are all part of the expectation.
    std::string expected;
  } cases[] = {
      {"theme tint 0", [&](XmlWriter& w) { write_color(w, accent1); },
       R"(<a:schemeClr val="accent1"/>)"},
      {"tint -0.25",
       [](XmlWriter& w) { write_color(w, ThemeColor{ThemeSlot::Dark2, -0.25}); },
       R"(<a:schemeClr val="tx2"><a:lumMod val="75000"/></a:schemeClr>)"},
      {"tint 0.4",
       [](XmlWriter& w) { write_color(w, ThemeColor{ThemeSlot::FollowedHyperlink, 0.4}); },
       R"(<a:schemeClr val="folHlink"><a:lumMod val="60000"/><a:lumOff val="40000"/></a:schemeClr>)"},
      {"tint 1.5 limited",
       [](XmlWriter& w) { write_color(w, ThemeColor{ThemeSlot::Accent1, 1.5}); },
       R"(<a:schemeClr val="accent1"><a:lumMod val="0"/><a:lumOff val="100000"/></a:schemeClr>)"},
      {"rgb", [](XmlWriter& w) { write_color(w, Rgb{0x0A, 0xBC, 0xFF}); },
       R"(<a:srgbClr val="0ABCFF"/>)"},
      {"auto line colour",
       [](XmlWriter& w) { write_line_properties(w, LineFormat{.color = AutoColor{}}); },
       R"(<a:ln><a:solidFill><a:schemeClr val="tx1"/></a:solidFill></a:ln>)"},
      {"no line wins over colour",
       [](XmlWriter& w) {
         // The none flag replaces the colour with noFill but leaves the dash alone, so the dash
         // style is still written after it.
         write_line_properties(
             w, LineFormat{.none = true, .color = Rgb{1, 2, 3}, .dash = DashStyle::LgDashDot});
       },
       R"(<a:ln><a:noFill/><a:prstDash val="lgDashDot"/></a:ln>)"},
      {"negative width", [](XmlWriter& w) { write_line_properties(w, LineFormat{.width = -5}); },
       R"(<a:ln w="0"/>)"},
      {"gradient stops limited, angle into 0..360",
       [&](XmlWriter& w) { write_shape_format(w, ShapeFormat{gradient, {}, false}, {}); },
       R"(<c:spPr><a:gradFill rotWithShape="1"><a:gsLst><a:gs pos="100000"><a:srgbClr val="FF0000"/></a:gs>)"
       R"(<a:gs pos="0"><a:schemeClr val="tx1"/></a:gs></a:gsLst><a:lin ang="19800000" scaled="1"/>)"
       R"(</a:gradFill></c:spPr>)"},
      {"radial gradient without stops",
       [](XmlWriter& w) { write_shape_format(w, ShapeFormat{GradientFill{{}, 370, true}, {}, false}, {}); },
       R"(<c:spPr><a:gradFill rotWithShape="1"><a:gsLst></a:gsLst><a:path path="circle">)"
       R"(<a:fillToRect l="50000" t="50000" r="50000" b="50000"/></a:path></a:gradFill></c:spPr>)"},
      {"picture fill without relationship",
       [](XmlWriter& w) {
         // There are image bytes here but no relationship id to embed them by. The writer falls
         // back to noFill, because a blip without an id would refer to nothing.
         write_shape_format(w, ShapeFormat{PictureFill{Media{"image/png", {1}}, false}, {}, false}, {});
       },
       R"(<c:spPr><a:noFill/></c:spPr>)"},
      {"picture fill with empty media",
       [](XmlWriter& w) {
         // The reverse case: an id is given but the media holds no bytes, and the fill again
         // becomes noFill.
         write_shape_format(w, ShapeFormat{PictureFill{Media{}, false}, {}, false}, "rId1");
       },
       R"(<c:spPr><a:noFill/></c:spPr>)"},
      {"tiled picture fill",
       [](XmlWriter& w) {
         // The blip declares the r prefix on itself, so the fragment stays valid wherever it is
         // placed, even under a root that does not declare that prefix.
         write_shape_format(w, ShapeFormat{PictureFill{Media{"image/png", {1}}, true}, {}, false}, "rId4");
       },
       R"(<c:spPr><a:blipFill><a:blip xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" r:embed="rId4"/>)"
       R"(<a:tile/></a:blipFill></c:spPr>)"},
      {"shadow only",
       [](XmlWriter& w) { write_shape_format(w, ShapeFormat{{}, {}, true}, {}); },
       R"(<c:spPr><a:effectLst><a:outerShdw blurRad="50800" dist="38100" dir="2700000" algn="tl" rotWithShape="0">)"
       R"(<a:prstClr val="black"><a:alpha val="40000"/></a:prstClr></a:outerShdw></a:effectLst></c:spPr>)"},
      {"empty shape format", [](XmlWriter& w) { write_shape_format(w, ShapeFormat{}, {}); }, ""},
      {"rotation limited", [](XmlWriter& w) { write_body_properties(w, 120, false); },
       R"(<a:bodyPr rot="5400000" vert="horz"/>)"},
      {"rotation -45", [](XmlWriter& w) { write_body_properties(w, -45, true); },
       R"(<a:bodyPr rot="-2700000" vert="horz"/>)"},
      {"vertical without rotation", [](XmlWriter& w) { write_body_properties(w, {}, true); },
       R"(<a:bodyPr rot="-5400000" vert="horz"/>)"},
      {"bold false only",
       [](XmlWriter& w) { write_run_properties(w, "a:defRPr", TextFormat{.bold = false}); },
       R"(<a:defRPr b="0"/>)"},
      {"run properties in order",
       [](XmlWriter& w) {
         // Sizes are in hundredths of a point, so 10.5 becomes 1050. The extra attribute comes
         // first. Italic is set to false and so is written as i="0", whereas an unset flag would
         // leave the attribute out.
         write_run_properties(w, "a:rPr",
                              TextFormat{.font = "Arial", .size = 10.5, .bold = true,
                                         .italic = false, .color = Rgb{0, 0, 0}},
                              XmlAttr{"lang", "en-US"});
       },
       R"(<a:rPr lang="en-US" sz="1050" b="1" i="0"><a:solidFill><a:srgbClr val="000000"/></a:solidFill>)"
       R"(<a:latin typeface="Arial"/></a:rPr>)"},
      {"size limits",
       [](XmlWriter& w) {
         // The limits apply after conversion to hundredths: 0.5 gives 50 and is raised to 100,
         // 5000 gives 500000 and is lowered to 400000. Both elements go into one writer, so they
         // appear side by side.
         write_run_properties(w, "a:defRPr", TextFormat{.size = 0.5});
         write_run_properties(w, "a:defRPr", TextFormat{.size = 5000});
       },
       R"(<a:defRPr sz="100"/><a:defRPr sz="400000"/>)"},
      {"text properties",
       [](XmlWriter& w) { write_text_properties(w, TextFormat{.italic = true}, false); },
       R"(<c:txPr><a:bodyPr/><a:lstStyle/><a:p><a:pPr><a:defRPr i="1"/></a:pPr>)"
       R"(<a:endParaRPr lang="en-US"/></a:p></c:txPr>)"},
      {"marker size limits",
       [](XmlWriter& w) {
         // Marker sizes are held within 2..72, so 1 becomes 2 and 100 becomes 72. Only the second
         // marker has a fill set, so only it gets an spPr.
         write_marker(w, Marker{MarkerSymbol::Triangle, 1, {}, {}});
         write_marker(w, Marker{MarkerSymbol::X, 100, NoFill{}, {}});
       },
       R"(<c:marker><c:symbol val="triangle"/><c:size val="2"/></c:marker>)"
       R"(<c:marker><c:symbol val="x"/><c:size val="72"/><c:spPr><a:noFill/></c:spPr></c:marker>)"},
      {"layout limited and rounded",
       [](XmlWriter& w) {
         // Fractions are limited to 0..1 and rounded to six decimals: -0.2 becomes 0, 1.7 becomes
         // 1 and 0.1234567 becomes 0.123457. The unset height drops both hMode and h. The final
         // true adds the inner layoutTarget.
         write_manual_layout(w, ManualLayout{-0.2, 1.7, 0.1234567, std::nullopt}, true);
       },
       R"(<c:layout><c:manualLayout><c:layoutTarget val="inner"/><c:xMode val="edge"/><c:yMode val="edge"/>)"
       R"(<c:wMode val="edge"/><c:x val="0"/><c:y val="1"/><c:w val="0.123457"/></c:manualLayout></c:layout>)"},
      {"no layout", [](XmlWriter& w) { write_manual_layout(w, std::nullopt, false); }, "<c:layout/>"},
  };
  for (const auto& c : cases) EXPECT_EQ(fragment(c.write), c.expected) << c.name;
}

TEST(ChartTitles, LiteralLinesReferenceCachesAndVerticalText) {
  // Without a text format the paragraph still gets an empty defRPr, while the run has no rPr at
  // all.
  ChartTitle plain{LiteralText{"Sales"}, false, std::nullopt, std::nullopt};
  EXPECT_EQ(fragment([&](XmlWriter& w) { write_chart_title(w, plain, false, {}); }),
            R"(<c:title><c:tx><c:rich><a:bodyPr/><a:lstStyle/><a:p><a:pPr><a:defRPr/></a:pPr>)"
            R"(<a:r><a:t>Sales</a:t></a:r></a:p></c:rich></c:tx><c:overlay val="0"/></c:title>)");

  // A line break in the literal starts a new paragraph. Each paragraph must repeat the formatting,
  // once as its default properties and once on its run.
  ChartTitle bold{LiteralText{"One\nTwo"}, true, TextFormat{.bold = true}, std::nullopt};
  const XmlNode title = parse(fragment([&](XmlWriter& w) { write_chart_title(w, bold, false, {}); }));
  const auto paragraphs = children_named(path(title, {"tx", "rich"}), "p");
  // Fatal, because the second paragraph is indexed below.
  ASSERT_EQ(paragraphs.size(), 2u);
  for (const XmlNode* paragraph : paragraphs) {
    EXPECT_EQ(node_attr(*path(*paragraph, {"pPr", "defRPr"}), "b"), "1");
    const XmlNode* run = path(*paragraph, {"r", "rPr"});
    ASSERT_NE(run, nullptr);
    // The language must be the first attribute, ahead of the formatting ones.
    EXPECT_EQ(run->attributes.front(), (std::pair<std::string, std::string>{"lang", "en-US"}));
  }
  EXPECT_EQ(node_text(*path(*paragraphs[1], {"r", "t"})), "Two");
  // A literal title carries its formatting inside the rich text, so a separate txPr must not
  // appear beside it.
  EXPECT_EQ(node_child(title, "txPr"), nullptr);

  Cells cells;
  // The numbers are cached as strings, one point per cell: the first point reads "2024" and not a
  // joined "2024 7". The stored text "old" must lose to the live cells.
  cells.refs["Sheet1!$A$1:$B$1"] = numbers({2024, 7});
  ChartTitle by_ref{RefText{"Sheet1!$A$1:$B$1", "old"}, false, std::nullopt, std::nullopt};
  const XmlNode live = parse(fragment([&](XmlWriter& w) { write_chart_title(w, by_ref, true, cells.resolver()); }));
  EXPECT_EQ(node_text(*path(live, {"tx", "strRef", "strCache", "pt", "v"})), "2024");
  // A referenced title has no rich body to hold the rotation, so the vertical flag, given as the
  // writer's third argument, ends up in txPr.
  EXPECT_EQ(node_attr(*path(live, {"txPr", "bodyPr"}), "rot"), "-5400000");

  // The resolver does not know this sheet, so the stored text fills the cache. With no format and
  // no vertical flag there is nothing for a txPr to say, and it is left out.
  ChartTitle gone{RefText{"Gone!$A$1", "kept"}, false, std::nullopt, std::nullopt};
  const XmlNode cached = parse(fragment([&](XmlWriter& w) { write_chart_title(w, gone, false, cells.resolver()); }));
  EXPECT_EQ(node_text(*path(cached, {"tx", "strRef", "strCache", "pt", "v"})), "kept");
  EXPECT_EQ(node_child(cached, "txPr"), nullptr);
  // With neither live cells nor a stored text the cache is omitted entirely instead of being
  // written empty.
  gone.text = RefText{"Gone!$A$1", std::nullopt};
  const XmlNode bare = parse(fragment([&](XmlWriter& w) { write_chart_title(w, gone, false, cells.resolver()); }));
  EXPECT_THAT(child_names(path(bare, {"tx", "strRef"})), ElementsAre("f"));
}

TEST(ChartDataLabels, PointLabelsAndGroupFlags) {
  DataLabels labels;
  labels.show_value = true;
  labels.show_range = true;
  labels.position = LabelPosition::OutsideEnd;
  // Deletion wins over the other settings: only idx and delete are written, although show_value is
  // set.
  labels.points.push_back(PointLabel{.idx = 3, .deleted = true, .show_value = true});
  // Once a point label is not deleted, every show flag is written, set or not, and a layout
  // element appears even though none was given.
  labels.points.push_back(PointLabel{.idx = 4, .show_category = true, .position = LabelPosition::InsideBase,
                                     .number_format = "0%"});
  const XmlNode node = parse(fragment([&](XmlWriter& w) { write_data_labels(w, labels); }));
  // The order is part of the contract: point labels first, then the group's position and flags,
  // with the cell range flag last in an extension list because it is not one of the plain flags.
  EXPECT_THAT(child_names(&node),
              ElementsAre("dLbl", "dLbl", "dLblPos", "showLegendKey", "showVal", "showCatName",
                          "showSerName", "showPercent", "showBubbleSize", "extLst"));
  const auto points = children_named(&node, "dLbl");
  EXPECT_THAT(child_names(points[0]), ElementsAre("idx", "delete"));
  EXPECT_THAT(child_names(points[1]),
              ElementsAre("idx", "layout", "numFmt", "dLblPos", "showLegendKey", "showVal",
                          "showCatName", "showSerName", "showPercent", "showBubbleSize"));
  EXPECT_EQ(val_of(node_child(*points[1], "dLblPos")), "inBase");
  EXPECT_EQ(val_of(node_child(node, "dLblPos")), "outEnd");
  EXPECT_EQ(val_of(path(node, {"extLst", "ext", "showDataLabelsRange"})), "1");
  // Changing both settings shows that leader lines follow the last flag and that the extension
  // list goes away once the range is no longer shown; the expected text ends directly with the
  // closing dLbls.
  labels.leader_lines = true;
  labels.show_range = false;
  EXPECT_THAT(fragment([&](XmlWriter& w) { write_data_labels(w, labels); }),
              HasSubstr(R"(<c:showBubbleSize val="0"/><c:showLeaderLines val="1"/></c:dLbls>)"));
}

// The caches follow what the resolver reads; the model's cache stands in when it cannot read.
TEST(ChartSeries, DataReferencesAndValueCaches) {
  Cells cells;
  model::ResolvedRef mixed = numbers({1, 0, 3}, "0.0");
  // The middle cell holds text inside an otherwise numeric range. A number cache cannot store it,
  // so its point is skipped while the count stays at 3, leaving points 0 and 2 in their places.
  mixed.values[1] = {std::string("n/a"), "n/a"};
  cells.refs["S!$B$2:$B$4"] = mixed;
  cells.refs["S!$A$2:$A$4"] = numbers({2001, 2002, 2003}, "0");
  // One text cell and one number, to see how a mixed range is treated when numbers are not
  // required.
  model::ResolvedRef labels = numbers({1, 2});
  labels.values[0] = {std::string("North"), "North"};
  cells.refs["S!$C$2:$C$3"] = labels;
  const ReferenceResolver resolver = cells.resolver();
  // The numeric flag marks data that must be numbers, such as values. Without it the writer
  // chooses between a number and a string cache from the content.
  const auto written = [&](const DataRef& data, bool numeric) {
    return fragment([&](XmlWriter& w) { write_data_ref(w, data, resolver, numeric); });
  };
  // The stored 9.0 must not show up, since the live cells can be read. The format code comes from
  // the cells as well.
  EXPECT_EQ(written(RefData{"S!$B$2:$B$4", std::vector<ChartValue>{9.0}}, true),
            R"(<c:numRef><c:f>S!$B$2:$B$4</c:f><c:numCache><c:formatCode>0.0</c:formatCode>)"
            R"(<c:ptCount val="3"/><c:pt idx="0"><c:v>1</c:v></c:pt><c:pt idx="2"><c:v>3</c:v></c:pt>)"
            R"(</c:numCache></c:numRef>)");
  // All cells are numbers, so even data that may be text is written as a number reference and
  // keeps its format code.
  EXPECT_THAT(written(RefData{"S!$A$2:$A$4", std::nullopt}, false),
              HasSubstr(R"(<c:numRef><c:f>S!$A$2:$A$4</c:f><c:numCache><c:formatCode>0</c:formatCode>)"));
  // One text cell turns the whole reference into strings, and the number 2 is then cached by its
  // text.
  EXPECT_EQ(written(RefData{"S!$C$2:$C$3", std::nullopt}, false),
            R"(<c:strRef><c:f>S!$C$2:$C$3</c:f><c:strCache><c:ptCount val="2"/><c:pt idx="0"><c:v>North</c:v></c:pt>)"
            R"(<c:pt idx="1"><c:v>2</c:v></c:pt></c:strCache></c:strRef>)");
  // Here the stored cache is used, with General as the format because no cells supplied one. The
  // blank second entry counts towards ptCount but gets no point.
  EXPECT_EQ(written(RefData{"Gone!$A$1:$A$2", std::vector<ChartValue>{0.5, std::monostate{}}}, true),
            R"(<c:numRef><c:f>Gone!$A$1:$A$2</c:f><c:numCache><c:formatCode>General</c:formatCode>)"
            R"(<c:ptCount val="2"/><c:pt idx="0"><c:v>0.5</c:v></c:pt></c:numCache></c:numRef>)");
  // With nothing to cache, only the formula remains, and the numeric flag alone decides between
  // strRef and numRef.
  EXPECT_EQ(written(RefData{"Gone!$A$1", std::nullopt}, false), R"(<c:strRef><c:f>Gone!$A$1</c:f></c:strRef>)");
  EXPECT_EQ(written(RefData{"Gone!$A$1", std::nullopt}, true), R"(<c:numRef><c:f>Gone!$A$1</c:f></c:numRef>)");
  // A literal made only of blanks is written as strings when numbers are not required; both
  // entries count, and neither gets a point.
  EXPECT_EQ(written(LiteralData{{std::monostate{}, std::monostate{}}}, false),
            R"(<c:strLit><c:ptCount val="2"/></c:strLit>)");
  // Text in a numeric literal is skipped like a blank: the count is 2 but only point 0 exists.
  EXPECT_EQ(written(LiteralData{{1e16, std::string("x")}}, true),
            R"(<c:numLit><c:formatCode>General</c:formatCode><c:ptCount val="2"/>)"
            R"(<c:pt idx="0"><c:v>10000000000000000</c:v></c:pt></c:numLit>)");
  // An empty literal still writes its count of 0.
  EXPECT_EQ(written(LiteralData{{}}, false), R"(<c:strLit><c:ptCount val="0"/></c:strLit>)");
}

TEST(ChartSeries, ElementsByGroupKind) {
  Cells cells;
  model::ResolvedRef names;
  // A name over several cells is joined with spaces and blank cells are left out, so A, blank, B
  // must read "A B" with a single space.
  names.values = {{std::string("A"), "A"}, {std::monostate{}, ""}, {std::string("B"), "B"}};
  cells.refs["S!$A$1:$C$1"] = names;
  Series named = ref_series("S!$B$2:$B$4");
  named.name = RefText{"S!$A$1:$C$1", std::nullopt};
  // An order of 9 is above the highest allowed and must come out as 6.
  named.trendline = Trendline{PolynomialFit{9}, "fit", true, false, std::nullopt};
  ErrorBars x_bars{ErrorBarDirection::X, ErrorBarType::Plus, FixedAmount{1}, false, std::nullopt};
  ErrorBars y_bars{ErrorBarDirection::Y, ErrorBarType::Minus, PercentageAmount{5}, true, std::nullopt};
  // Two X entries around one Y entry test two rules: a column chart keeps only the Y bars, and a
  // scatter chart keeps one set per direction, so the repeated X is dropped.
  named.error_bars = {x_bars, y_bars, x_bars};
  // The point carries a fill and a marker, so each chart kind can show which of the two it writes.
  named.data_points.push_back(DataPoint{2, SolidFill{Rgb{1, 1, 1}}, std::nullopt,
                                        Marker{MarkerSymbol::Star, std::nullopt, {}, {}}});
  Series plain = ref_series("S!$C$2:$C$4");
  // A period of 1 would average nothing and must be raised to 2.
  plain.trendline = Trendline{MovingAverageFit{1}, std::nullopt, false, false, std::nullopt};
  plain.marker = Marker{MarkerSymbol::Diamond, 7, {}, {}};

  // Writes both series as one group and returns a copy of the one at position, which must be 0 or
  // 1. The enclosing g element is needed because two ser elements side by side are not a
  // single-rooted document. The copy is needed because the parsed tree ends with the call.
  const auto series_of = [&](ChartKind kind, std::size_t position) {
    const Chart chart = chart_of(kind, {named, plain});
    const ChartGroup group{kind, {0, 1}, AxisGroup::Primary};
    const XmlNode root = parse("<g>" + fragment([&](XmlWriter& w) {
                                 write_chart_series(w, group, chart, cells.resolver());
                               }) + "</g>");
    return *children_named(&root, "ser")[position];
  };

  const XmlNode column = series_of(BarChart{}, 0);
  EXPECT_THAT(child_names(&column), ElementsAre("idx", "order", "tx", "invertIfNegative", "dPt",
                                                "trendline", "errBars", "val"));
  EXPECT_EQ(node_text(*path(column, {"tx", "strRef", "strCache", "pt", "v"})), "A B");
  // The point's marker is left out here because columns have none.
  EXPECT_THAT(child_names(node_child(column, "dPt")), ElementsAre("idx", "invertIfNegative", "spPr"));
  // There is no errDir, since the direction is implied in a column chart; the minus type read
  // below proves that the Y bars were the ones kept.
  EXPECT_THAT(child_names(node_child(column, "errBars")),
              ElementsAre("errBarType", "errValType", "noEndCap", "val"));
  EXPECT_EQ(val_of(path(column, {"errBars", "errBarType"})), "minus");
  EXPECT_EQ(val_of(path(column, {"trendline", "order"})), "6");
  EXPECT_EQ(val_of(path(series_of(BarChart{}, 1), {"trendline", "period"})), "2");

  // With markers off for the group, a series without its own marker needs an explicit "none". The
  // second series has its own diamond, which wins. With markers on, nothing is written for the
  // first series.
  const XmlNode line = series_of(LineChart{Grouping::Standard, false}, 0);
  EXPECT_EQ(val_of(path(line, {"marker", "symbol"})), "none");
  EXPECT_THAT(child_names(node_child(line, "dPt")), ElementsAre("idx", "marker", "spPr"));
  EXPECT_EQ(val_of(node_child(line, "smooth")), "0");
  EXPECT_EQ(val_of(path(series_of(LineChart{Grouping::Standard, false}, 1), {"marker", "symbol"})), "diamond");
  EXPECT_EQ(node_child(series_of(LineChart{Grouping::Standard, true}, 0), "marker"), nullptr);

  // Pie series drop the trendline and the error bars, although the model has them.
  const XmlNode pie = series_of(PieChart{}, 0);
  EXPECT_THAT(child_names(&pie), ElementsAre("idx", "order", "tx", "dPt", "val"));
  EXPECT_THAT(child_names(node_child(pie, "dPt")), ElementsAre("idx", "bubble3D", "spPr"));

  // The marker-only style is expressed by hiding the connecting line through spPr. The styles with
  // a line need no such override, and only the smooth style sets smooth to 1.
  const XmlNode scatter = series_of(ScatterChart{ScatterStyle::Marker}, 0);
  EXPECT_EQ(children_named(&scatter, "errBars").size(), 2u);
  EXPECT_EQ(val_of(path(scatter, {"errBars", "errDir"})), "x");
  EXPECT_NE(path(scatter, {"spPr", "ln", "noFill"}), nullptr);
  EXPECT_NE(node_child(scatter, "yVal"), nullptr);
  EXPECT_EQ(val_of(node_child(scatter, "smooth")), "0");
  EXPECT_EQ(val_of(node_child(series_of(ScatterChart{ScatterStyle::Smooth}, 0), "smooth")), "1");
  EXPECT_EQ(val_of(node_child(series_of(ScatterChart{ScatterStyle::LineMarker}, 0), "smooth")), "0");
  EXPECT_EQ(node_child(series_of(ScatterChart{ScatterStyle::LineMarker}, 0), "spPr"), nullptr);
}

TEST(ChartSeries, NameOfEmptyCellsAndLabelRange) {
  Cells cells;
  model::ResolvedRef blank;
  // The cell can be read but is blank, which is not the same as an unreadable reference. The live
  // result wins over the stored "stale", giving one point with empty text.
  blank.values = {{std::monostate{}, ""}};
  cells.refs["S!$A$1"] = blank;
  model::ResolvedRef range;
  // Text, blank and number: the label range cache keeps the count of 3 and writes points 0 and 2,
  // the number by its text.
  range.values = {{std::string("x"), "x"}, {std::monostate{}, ""}, {3.0, "3"}};
  cells.refs["S!$D$1:$D$3"] = range;
  Series series = ref_series("S!$B$1:$B$3");
  series.name = RefText{"S!$A$1", "stale"};
  series.data_labels = DataLabels{};
  // The range cells travel in an extension of the series itself, which is why the last check
  // expects the extension list right after the values and not inside the labels.
  series.data_labels->range = RefData{"S!$D$1:$D$3", std::nullopt};
  const Chart chart = chart_of(BarChart{}, {series});
  const std::string text = fragment([&](XmlWriter& w) {
    write_chart_series(w, ChartGroup{BarChart{}, {0}, AxisGroup::Primary}, chart, cells.resolver());
  });
  EXPECT_THAT(text, HasSubstr(R"(<c:strCache><c:ptCount val="1"/><c:pt idx="0"><c:v></c:v></c:pt></c:strCache>)"));
  EXPECT_THAT(text, HasSubstr(R"(<c15:datalabelsRange><c15:f>S!$D$1:$D$3</c15:f><c15:dlblRangeCache><c:ptCount val="3"/>)"
                              R"(<c:pt idx="0"><c:v>x</c:v></c:pt><c:pt idx="2"><c:v>3</c:v></c:pt></c15:dlblRangeCache>)"));
  EXPECT_THAT(text, HasSubstr(R"(</c:val><c:extLst><c:ext uri="{02D57815-91ED-43cb-92C2-25804820EDAC}")"));
}

TEST(ChartPart, DefaultColumnChartInDocumentOrder) {
  Chart chart = chart_of(BarChart{}, {ref_series("Sheet1!$B$2:$B$3")});
  chart.legend = Legend{LegendPosition::Right, false};
  const std::string part = part_of(chart);
  // Fixes the exact prefix, including the CR LF that fragment assumes when it cuts the declaration
  // off.
  ASSERT_TRUE(part.starts_with(std::string(kXmlDeclaration) + "\r\n"));
  // Covers everything from the root up to the first series. With no title, autoTitleDeleted must
  // be 1, or an application could show one of its own.
  EXPECT_THAT(part, HasSubstr(
      R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
      R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
      R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
      R"(<c:date1904 val="0"/><c:roundedCorners val="0"/><c:style val="2"/><c:chart>)"
      R"(<c:autoTitleDeleted val="1"/><c:plotArea><c:layout/><c:barChart><c:barDir val="col"/>)"
      R"(<c:grouping val="clustered"/><c:varyColors val="0"/><c:ser>)"));
  // Covers everything after the series to the end of the part. The two axes must name each other
  // in crossAx, and the ids in the chart group must match theirs. Gridlines appear on the value
  // axis only.
  EXPECT_THAT(part, HasSubstr(
      R"(</c:ser><c:axId val="500000001"/><c:axId val="500000002"/></c:barChart>)"
      R"(<c:catAx><c:axId val="500000001"/><c:scaling><c:orientation val="minMax"/></c:scaling>)"
      R"(<c:delete val="0"/><c:axPos val="b"/><c:numFmt formatCode="General" sourceLinked="1"/>)"
      R"(<c:majorTickMark val="out"/><c:minorTickMark val="none"/><c:tickLblPos val="nextTo"/>)"
      R"(<c:crossAx val="500000002"/><c:crosses val="autoZero"/><c:auto val="1"/><c:lblAlgn val="ctr"/>)"
      R"(<c:lblOffset val="100"/><c:noMultiLvlLbl val="0"/></c:catAx>)"
      R"(<c:valAx><c:axId val="500000002"/><c:scaling><c:orientation val="minMax"/></c:scaling>)"
      R"(<c:delete val="0"/><c:axPos val="l"/><c:majorGridlines/><c:numFmt formatCode="General" sourceLinked="1"/>)"
      R"(<c:majorTickMark val="out"/><c:minorTickMark val="none"/><c:tickLblPos val="nextTo"/>)"
      R"(<c:crossAx val="500000001"/><c:crosses val="autoZero"/><c:crossBetween val="between"/></c:valAx>)"
      R"(</c:plotArea><c:legend><c:legendPos val="r"/><c:overlay val="0"/></c:legend>)"
      R"(<c:plotVisOnly val="1"/><c:dispBlanksAs val="gap"/></c:chart></c:chartSpace>)"));
  // Writing the same chart twice must give identical text, so axis ids cannot come from a counter
  // that runs on between calls.
  EXPECT_EQ(part, part_of(chart));
}

// One row per chart: the chart-group elements, the axes they get and a few values of each.
TEST(ChartPart, GroupsAndAxesForATableOfCharts) {
  Series secondary = ref_series("S!$C$1:$C$3");
  secondary.axis = AxisGroup::Secondary;
  // Clustered grouping has no meaning for lines, so it must be written as "standard".
  Series as_line = ref_series("S!$D$1:$D$3");
  as_line.kind = LineChart{Grouping::Clustered, true};
  // A horizontal bar series makes the shared category axis move to the left, even in a combo where
  // a line series comes first.
  Series as_bar = ref_series("S!$E$1:$E$3");
  as_bar.kind = BarChart{BarDirection::Bar, Grouping::Stacked};
  Series as_pie = ref_series("S!$F$1:$F$3");
  as_pie.kind = PieChart{};
  const Series plain = ref_series("S!$B$1:$B$3");

  // Groups appear in the order in which their kind first occurs, and series of equal kind and axis
  // group share one. Pies have no axes, even with a secondary series, and a combo without series
  // or kinds falls back to a clustered column group.
  const struct {
    std::string name;
    Chart chart;
    std::vector<std::string> plot_area;  // children after c:layout
    std::map<std::string, std::string> values;  // path under the plot area -> val
  } cases[] = {
      {"column, one series secondary", chart_of(BarChart{}, {plain, secondary}),
       {"barChart", "barChart", "catAx", "valAx", "catAx", "valAx"},
       {{"catAx/axPos", "b"}, {"valAx/crossBetween", "between"}}},
      {"horizontal stacked bars", chart_of(BarChart{BarDirection::Bar, Grouping::Stacked}, {plain}),
       {"barChart", "catAx", "valAx"},
       {{"barChart/barDir", "bar"}, {"barChart/grouping", "stacked"}, {"barChart/overlap", "100"},
        {"catAx/axPos", "l"}, {"valAx/axPos", "b"}}},
      {"line with markers", chart_of(LineChart{Grouping::Clustered, true}, {plain}),
       {"lineChart", "catAx", "valAx"},
       {{"lineChart/grouping", "standard"}, {"lineChart/marker", "1"}}},
      {"percent stacked area", chart_of(AreaChart{Grouping::PercentStacked}, {plain}),
       {"areaChart", "catAx", "valAx"},
       {{"areaChart/grouping", "percentStacked"}, {"valAx/crossBetween", "midCat"}}},
      {"pie with a secondary series", chart_of(PieChart{}, {plain, secondary}), {"pieChart"}, {}},
      {"doughnut", chart_of(DoughnutChart{}, {plain}), {"doughnutChart"},
       {{"doughnutChart/holeSize", "50"}}},
      {"smooth scatter", chart_of(ScatterChart{ScatterStyle::Smooth}, {plain}),
       {"scatterChart", "valAx", "valAx"},
       {{"scatterChart/scatterStyle", "smoothMarker"}, {"valAx/axPos", "b"}, {"valAx/crossBetween", "midCat"}}},
      {"combo line, bar, line", chart_of(ComboChart{}, {as_line, as_bar, as_line}),
       {"lineChart", "barChart", "catAx", "valAx"},
       {{"catAx/axPos", "l"}, {"valAx/crossBetween", "between"}}},
      {"combo without kinds", chart_of(ComboChart{}, {plain, plain}), {"barChart", "catAx", "valAx"},
       {{"barChart/barDir", "col"}, {"barChart/grouping", "clustered"}}},
      {"combo without series", chart_of(ComboChart{}, {}), {"barChart", "catAx", "valAx"},
       {{"barChart/barDir", "col"}}},
      {"combo led by a pie", chart_of(ComboChart{}, {as_pie, plain}),
       {"pieChart", "barChart", "catAx", "valAx"}, {}},
      {"pie without series", chart_of(PieChart{}, {}), {"pieChart"}, {}},
  };
  for (const auto& c : cases) {
    const XmlNode root = parse(part_of(c.chart));
    const XmlNode* plot = path(root, {"chart", "plotArea"});
    std::vector<std::string> names = child_names(plot);
    // Guards the front() call below and also shows that the plot area was found, so plot can be
    // dereferenced later.
    ASSERT_FALSE(names.empty()) << c.name;
    EXPECT_EQ(names.front(), "layout") << c.name;
    names.erase(names.begin());
    EXPECT_EQ(names, c.plot_area) << c.name;
    for (const auto& [where, expected] : c.values) {
      // A key such as "barChart/overlap" names an element and one child. Only the first element of
      // that name is looked at, so "valAx/axPos" means the primary axis, or the horizontal one in
      // a scatter chart.
      const std::size_t slash = where.find('/');
      const XmlNode* element = node_child(*plot, where.substr(0, slash));
      EXPECT_EQ(val_of(element ? node_child(*element, where.substr(slash + 1)) : nullptr), expected)
          << c.name << " " << where;
    }
  }
  // The combo's groups hold their series in chart order, and a secondary group names the
  // secondary ids.
  const XmlNode combo = parse(part_of(chart_of(ComboChart{}, {as_line, as_bar, as_line})));
  const XmlNode* line_group = path(combo, {"chart", "plotArea", "lineChart"});
  const auto line_series = children_named(line_group, "ser");
  ASSERT_EQ(line_series.size(), 2u);
  // The index is the position in the chart, not in the group: the second line series is the
  // chart's third series, hence 2.
  EXPECT_EQ(val_of(node_child(*line_series[1], "idx")), "2");
  const XmlNode two = parse(part_of(chart_of(BarChart{}, {plain, secondary})));
  const auto bars = children_named(path(two, {"chart", "plotArea"}), "barChart");
  EXPECT_THAT(children_named(bars[1], "axId").size(), 2u);
  // The primary pair uses the ids ending in 1 and 2, so the secondary group starts at 3.
  EXPECT_EQ(val_of(children_named(bars[1], "axId")[0]), "500000003");
  const auto axes = children_named(path(two, {"chart", "plotArea"}), "valAx");
  // The secondary value axis sits on the right and crosses at the maximum. Its category axis
  // exists because the group must name a pair, but it is marked deleted so that it stays hidden.
  EXPECT_EQ(val_of(node_child(*axes[1], "axPos")), "r");
  EXPECT_EQ(val_of(node_child(*axes[1], "crosses")), "max");
  EXPECT_EQ(val_of(node_child(*children_named(path(two, {"chart", "plotArea"}), "catAx")[1], "delete")), "1");
}

TEST(ChartPart, LimitedValuesAndOptionalElements) {
  Chart chart = chart_of(BarChart{}, {ref_series("S!$B$1:$B$3")});
  // Most of the values from here on are out of range or do not apply. The writer must limit them
  // or leave them out, never reject the chart.
  chart.style = 200;
  chart.gap_width = 900;
  chart.overlap = -120;
  chart.axes.val.log_base = 1;
  chart.axes.val.min = 1e-7;
  chart.axes.val.max = 2e15;
  chart.axes.val.major_unit = 0.5;
  // A negative unit has no nearest valid value, so the element is dropped, unlike the log base of
  // 1, which is raised to 2.
  chart.axes.val.minor_unit = -5;
  // A major unit is meaningful on value axes only and must not appear on the category axis.
  chart.axes.cat.major_unit = 2;
  // A fixed crossing point replaces the crosses element; the two must not appear together.
  chart.axes.cat.crosses = CrossesAt{2.5};
  // No series uses the secondary group, so these axis settings must not bring a second value axis
  // into being.
  chart.axes.second_val = Axis{};
  // All flags are false, yet the table itself is present and must be written with its four flags.
  chart.data_table = DataTable{false, false, false, false, std::nullopt};
  chart.data_labels.show_percent = true;
  chart.title = ChartTitle{LiteralText{"T"}, false, std::nullopt, std::nullopt};
  const XmlNode root = parse(part_of(chart));
  const XmlNode* plot = path(root, {"chart", "plotArea"});
  EXPECT_EQ(val_of(node_child(root, "style")), "48");
  EXPECT_THAT(child_names(path(root, {"chart"})),
              ElementsAre("title", "autoTitleDeleted", "plotArea", "plotVisOnly", "dispBlanksAs"));
  EXPECT_EQ(val_of(path(root, {"chart", "autoTitleDeleted"})), "0");
  EXPECT_EQ(val_of(path(*plot, {"barChart", "gapWidth"})), "500");
  EXPECT_EQ(val_of(path(*plot, {"barChart", "overlap"})), "-100");
  EXPECT_THAT(child_names(node_child(*plot, "barChart")),
              ElementsAre("barDir", "grouping", "varyColors", "ser", "dLbls", "gapWidth", "overlap",
                          "axId", "axId"));
  // The maximum comes before the minimum in the written order.
  EXPECT_THAT(child_names(path(*plot, {"valAx", "scaling"})), ElementsAre("logBase", "orientation", "max", "min"));
  EXPECT_EQ(val_of(path(*plot, {"valAx", "scaling", "logBase"})), "2");
  EXPECT_EQ(val_of(path(*plot, {"valAx", "scaling", "min"})), "0.0000001");
  EXPECT_EQ(val_of(path(*plot, {"valAx", "scaling", "max"})), "2000000000000000");
  EXPECT_EQ(val_of(path(*plot, {"valAx", "majorUnit"})), "0.5");
  EXPECT_EQ(path(*plot, {"valAx", "minorUnit"}), nullptr);
  EXPECT_EQ(path(*plot, {"catAx", "majorUnit"}), nullptr);
  EXPECT_EQ(val_of(path(*plot, {"catAx", "crossesAt"})), "2.5");
  EXPECT_EQ(path(*plot, {"catAx", "crosses"}), nullptr);
  EXPECT_EQ(children_named(plot, "valAx").size(), 1u);
  EXPECT_THAT(child_names(node_child(*plot, "dTable")),
              ElementsAre("showHorzBorder", "showVertBorder", "showOutline", "showKeys"));

  Chart doughnut = chart_of(DoughnutChart{}, {ref_series("S!$B$1:$B$3")});
  doughnut.hole_size = 5;
  doughnut.first_slice_angle = 400;
  const XmlNode ring = parse(part_of(doughnut));
  EXPECT_EQ(val_of(path(ring, {"chart", "plotArea", "doughnutChart", "holeSize"})), "10");
  // The slice angle is limited, not wrapped: 400 becomes 360, unlike the gradient angle, which is
  // brought round into the circle.
  EXPECT_EQ(val_of(path(ring, {"chart", "plotArea", "doughnutChart", "firstSliceAng"})), "360");
  // The lower end of the style range: 0 becomes 1, just as 200 became 48 above.
  doughnut.style = 0;
  EXPECT_EQ(val_of(node_child(parse(part_of(doughnut)), "style")), "1");
}

TEST(ChartPart, LineGroupExtrasOnlyInTheFirstLineGroup) {
  // A secondary series splits the chart into two line groups, which is needed to see that the
  // extras are written once.
  Series second = ref_series("S!$C$1:$C$3");
  second.axis = AxisGroup::Secondary;
  Chart chart = chart_of(LineChart{}, {ref_series("S!$B$1:$B$3"), second});
  chart.high_low_lines = LineFormat{.width = 9525};
  // Default bars are still written in full, with a gap width of 150 and both the up and the down
  // element.
  chart.up_down_bars = UpDownBars{};
  const XmlNode root = parse(part_of(chart));
  const auto groups = children_named(path(root, {"chart", "plotArea"}), "lineChart");
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_THAT(child_names(groups[0]), ElementsAre("grouping", "varyColors", "ser", "hiLowLines",
                                                  "upDownBars", "marker", "axId", "axId"));
  // The second group has neither the high-low lines nor the bars, though both settings belong to
  // the chart as a whole.
  EXPECT_THAT(child_names(groups[1]), ElementsAre("grouping", "varyColors", "ser", "marker", "axId", "axId"));
  EXPECT_THAT(child_names(node_child(*groups[0], "upDownBars")), ElementsAre("gapWidth", "upBars", "downBars"));
  EXPECT_EQ(val_of(path(*groups[0], {"upDownBars", "gapWidth"})), "150");
  // Line widths pass through without conversion.
  EXPECT_EQ(node_attr(*path(*groups[0], {"hiLowLines", "spPr", "ln"}), "w"), "9525");
}

TEST(ChartPart, AreaFormatsPictureFillsAndOptions) {
  Chart chart = chart_of(PieChart{}, {ref_series("S!$B$1:$B$3")});
  // Two bytes are enough, since the fill only has to be non-empty for the writer to use the
  // relationship id.
  const Media png{"image/png", {0x89, 0x50}};
  chart.plot_area = ShapeFormat{PictureFill{png, false}, std::nullopt, false};
  chart.chart_area = ShapeFormat{PictureFill{png, true}, std::nullopt, false};
  chart.text_format = TextFormat{.size = 9};
  // The flag in each pair selects the area: false is the chart area and true the plot area, so the
  // two ids must land in different spPr elements.
  const XmlNode root = parse(part_of(chart, {}, {{false, "rId1"}, {true, "rId2"}}));
  EXPECT_THAT(child_names(&root), ElementsAre("date1904", "roundedCorners", "style", "chart", "spPr", "txPr"));
  EXPECT_EQ(node_attr(*path(root, {"spPr", "blipFill", "blip"}), "embed"), "rId1");
  EXPECT_EQ(node_attr(*path(root, {"chart", "plotArea", "spPr", "blipFill", "blip"}), "embed"), "rId2");

  // No chart area format is set, so the transparent option supplies noFill for both the fill and
  // the line. The external data element comes last, with automatic updating off.
  Chart bare = chart_of(PieChart{}, {});
  const std::string transparent =
      write_chart_part(bare, {}, ChartPartOptions{"rId9", true}, {});
  EXPECT_THAT(transparent,
              HasSubstr(R"(</c:chart><c:spPr><a:noFill/><a:ln><a:noFill/></a:ln></c:spPr>)"
                        R"(<c:externalData r:id="rId9"><c:autoUpdate val="0"/></c:externalData></c:chartSpace>)"));
}

// Kept XML of an unsupported chart comes from files, commands and snapshots: it is written as
// it stands only when it can stand as the part.
TEST(ChartPart, UnsupportedChartsKeepTheirXmlOnlyWhenItIsAChartPart) {
  const std::string head = std::string(kXmlDeclaration) + "\r\n";
  // Only the start tag of the root; each case that uses it adds its own content and closing tag,
  // or leaves the tag open on purpose.
  const std::string space =
      R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
      R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)";
  // A comment or white space after the root is accepted, but text there is not. A document type is
  // refused even when it declares the entity in use. Undeclared prefixes are refused too, so this
  // check is stricter than parse_xml_tree, which takes the undeclared prefixes of the fragments
  // above.
  const struct {
    std::string name;
    std::string xml;
    // The kept r:embed "rId1" matches the picture fill passed below, whereas "rId3" and "rId7"
    // have no counterpart there. The q prefix shows that relationship ids must be recognised by
    // namespace and not by the letter r.
    bool kept;
  } cases[] = {
      {"as read", head + space + R"(<c:chart><c:plotArea><c:surfaceChart/></c:plotArea></c:chart></c:chartSpace>)", true},
      {"no declaration, picture fill id", space + R"(<c:spPr><a:blip xmlns:a="x" r:embed="rId1"/></c:spPr></c:chartSpace>)", true},
      {"references", space + R"(<c:t>&amp;&#x41;&lt;</c:t></c:chartSpace>)", true},
      {"foreign relationship", space + R"(<c:userShapes r:id="rId3"/></c:chartSpace>)", false},
      {"strict relationship prefix",
       R"(<chartSpace xmlns:q="http://purl.oclc.org/ooxml/officeDocument/relationships"><x q:id="rId7"/></chartSpace>)",
       false},
      {"not well-formed", space + "<c:chart></c:chartSpace>", false},
      {"unclosed", space, false},
      {"other root", R"(<c:chart xmlns:c="u"/>)", false},
      {"two roots", space + "</c:chartSpace>" + space + "</c:chartSpace>", false},
      {"undeclared prefix", R"(<c:chartSpace><x:y/></c:chartSpace>)", false},
      {"document type", "<!DOCTYPE c [<!ENTITY e \"x\">]>" + space + "<c:t>&e;</c:t></c:chartSpace>", false},
      {"unknown entity", space + "<c:t>&e;</c:t></c:chartSpace>", false},
      {"repeated attribute", R"(<chartSpace a="1" a="2"/>)", false},
      {"declaration inside", space + R"(<?xml version="1.0"?></c:chartSpace>)", false},
      {"text outside", space + "</c:chartSpace>tail", false},
      {"text before a closing comment", space + "</c:chartSpace>tail<!-- c --> ", false},
      {"closing comment", space + "</c:chartSpace><!-- c -->\r\n", true},
      {"control character", space + "<c:t>\x01</c:t></c:chartSpace>", false},
      {"not text", "\xff\xfe", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    Chart chart = chart_of(UnsupportedChart{"surfaceChart", c.xml}, {ref_series("S!$B$1:$B$2")});
    // The title exists in the model but not in the stored XML, so it appears only when the part is
    // built from the model.
    chart.title = ChartTitle{LiteralText{"T"}, false, std::nullopt, std::nullopt};
    const std::string part = part_of(chart, {}, {{false, "rId1"}});
    if (c.kept) {
      // Kept means byte for byte: no declaration is added and the model's title and series are
      // ignored.
      EXPECT_EQ(part, c.xml) << c.name;
    } else {
      EXPECT_NE(part, c.xml) << c.name;
      // The replacement is an ordinary clustered column chart, so the series and title stay
      // visible.
      EXPECT_THAT(part, HasSubstr(R"(<c:barChart><c:barDir val="col"/><c:grouping val="clustered"/>)")) << c.name;
      EXPECT_THAT(part, HasSubstr("<a:t>T</a:t>")) << c.name;
      // Whatever was wrong with the stored XML, none of it may leak into the replacement, which
      // has to parse by itself.
      EXPECT_TRUE(parse_xml_tree(part, c.name).has_value()) << c.name;
    }
  }
}

}  // namespace
}  // namespace norva::ooxml
