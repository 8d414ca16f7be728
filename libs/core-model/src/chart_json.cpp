/*
 * Describes the JSON form of a chart in constexpr tables of member names, member pointers and
 * nested readers, and converts charts in both directions through them. Text enters at
 * read_chart_json and descends from read_chart through the readers that the tables name. A union
 * first resolves its "type" member to an index, which selects the table of one alternative.
 * Writing mostly runs the same tables, but the chart, its error bars and its data table have
 * writers spelled out by hand, which must be kept in step. Media bytes travel as base64 text
 * through the codec in the middle.
 */
#include "norva/core_model/chart_json.hpp"

#include <array>
#include <string>
#include <utility>


namespace norva::coremodel {
namespace {

using json::ReadPath;
using json::Result;
using json::Value;

// Turns the result of reading one alternative into a result of the whole union, for example a
// RefData result into a DataRef result. The constructor call picks the alternative by type, so R
// must convert to V. A failure passes through with its error unchanged.
template <class V, class R>
Result<V> widen(Result<R> read) {
  if (!read) return std::unexpected(std::move(read.error()));
  return V(std::move(*read));
}

// Lifts a reader for one item into a reader for an array, so that a table can name it where a
// member is a list. The outer lambda keeps its own copy of the read function because it lives on
// inside the constexpr tables. The inner one only borrows that function and the path for the
// length of the call, and each item is read under the path given for the list.
template <class T>
constexpr auto list_of(JsonRead<T> read) {
  return [read](const Value& value, const ReadPath& path) {
    return json::read_list<T>(value, [&](const Value& item) { return read(item, path); });
  };
}

// Names in declaration order; they match exactly, case included.
constexpr std::string_view kDashNames[] = {"solid",     "dot",          "dash",    "lgDash",
                                           "dashDot",   "lgDashDot",    "lgDashDotDot",
                                           "sysDash",   "sysDot",       "sysDashDot",
                                           "sysDashDotDot"};
constexpr std::string_view kTickLabelNames[] = {"nextTo", "high", "low", "none"};
constexpr std::string_view kLegendPositionNames[] = {"top", "bottom", "left", "right",
                                                     "topRight"};
constexpr std::string_view kMarkerSymbolNames[] = {"none", "auto",   "circle", "dash",
                                                   "diamond", "dot", "plus",   "square",
                                                   "star", "triangle", "x"};
constexpr std::string_view kLabelPositionNames[] = {"bestFit",   "bottom",     "center",
                                                    "insideBase", "insideEnd", "left",
                                                    "outsideEnd", "right",     "top"};
// The writer for ErrorBars spells "x" out instead of indexing this list, so a name changed here
// has to be changed there too.
constexpr std::string_view kErrorBarDirectionNames[] = {"x", "y"};
// write_json for ErrorBars indexes this list with the enum value, so the enum must count from zero
// in this order: value 1 gives "plus".
constexpr std::string_view kErrorBarTypeNames[] = {"both", "plus", "minus"};
constexpr std::string_view kBarDirectionNames[] = {"column", "bar"};
// Bar, line and area charts share this list, so the same four names are accepted for each of them.
constexpr std::string_view kGroupingNames[] = {"standard", "clustered", "stacked",
                                               "percentStacked"};
constexpr std::string_view kScatterStyleNames[] = {"marker", "lineMarker", "line", "smoothMarker",
                                                   "smooth"};
constexpr std::string_view kAxisGroupNames[] = {"primary", "secondary"};

// Wraps a name list as the reader of an enum member. Taking the array by reference lets the
// compiler deduce N, so a name can be added without a separate count to maintain.
template <class E, std::size_t N>
constexpr json::EnumOnPath<E> name_of(const std::string_view (&names)[N]) {
  return {names};
}
// The writing twin of name_of. A field that uses both must hand them the same list, or a value
// would be written under a name that reads back as another value.
template <class E, std::size_t N>
constexpr json::NameWriter<E> name_writer(const std::string_view (&names)[N]) {
  return {names};
}

// Tags in variant order; a text source's variant numbers put the literal first.
constexpr std::string_view kDataRefTags[] = {"ref", "literal"};
constexpr std::string_view kTextSourceTags[] = {"literal", "ref"};
// Positions matter to read_fill: 0 is the fill without fields, and anything else is read as a
// solid fill.
constexpr std::string_view kFillTags[] = {"none", "solid"};
// The first two entries match kFillTags; the other two are forms that Fill does not have. The
// order drives the switch in read_area_fill.
constexpr std::string_view kAreaFillTags[] = {"none", "solid", "gradient", "picture"};
// Both directions depend on the positions: read_crosses switches on them and the writer looks a
// tag up by variant index. A tag inserted in the middle shifts all those after it.
constexpr std::string_view kCrossesTags[] = {"autoZero", "min", "max", "at"};
// The writer for ErrorAmount spells its tags out, so renaming one here without renaming it there
// would produce error bars that no longer read back.
constexpr std::string_view kErrorAmountTags[] = {"fixed", "percentage", "stdDev", "stdErr",
                                                 "custom"};
// Mixed use: the writer takes the tags without fields from here by variant index, but spells out
// "polynomial" and "movingAverage" itself.
constexpr std::string_view kTrendlineTags[] = {"linear", "exponential", "logarithmic",
                                               "power",  "polynomial",  "movingAverage"};
// One index serves both directions: read_chart_kind switches on it and the writer fetches the tag
// with it. Index 5, for instance, is "scatter" on both sides.
constexpr std::string_view kChartKindTags[] = {"bar",     "line",  "area",   "pie", "doughnut",
                                               "scatter", "combo", "unsupported"};

// A tag set joins the member that carries the tag, the tags allowed in it and a description of the
// union. The fields sit beside the tag, not nested under it, as in {"type": "ref", "formula":
// "A1:A3"}.
constexpr json::TagSet kDataRefTag{"type", kDataRefTags, "internally tagged enum DataRef"};
constexpr json::TagSet kTextSourceTag{"type", kTextSourceTags,
                                      "internally tagged enum TextSource"};
constexpr json::TagSet kFillTag{"type", kFillTags, "internally tagged enum Fill"};
constexpr json::TagSet kAreaFillTag{"type", kAreaFillTags, "internally tagged enum AreaFill"};
constexpr json::TagSet kCrossesTag{"type", kCrossesTags, "internally tagged enum Crosses"};
constexpr json::TagSet kErrorAmountTag{"type", kErrorAmountTags,
                                       "internally tagged enum ErrorAmount"};
constexpr json::TagSet kTrendlineTag{"type", kTrendlineTags,
                                     "internally tagged enum TrendlineKind"};
// With "type" as the tag member, the name "kind" stays free for the field that UnsupportedChart
// stores in the same object.
constexpr json::TagSet kChartKindTag{"type", kChartKindTags, "internally tagged enum ChartKind"};

// Decodes a base64 string member into bytes. A decoding fault is rewrapped as a JSON fault placed
// at the end of the value, so callers have a single error type to handle. An empty string is
// accepted and gives no bytes.
Result<std::vector<std::uint8_t>> read_base64(const Value& value) {
  if (value.kind() != json::Kind::string) {
    return std::unexpected(json::invalid_type(value, "a string"));
  }
  auto bytes = read_media_base64(value.as_string());
  if (!bytes) return std::unexpected(json::custom_fault(bytes.error().message(), value.end()));
  // The local result has another error type than the function returns, so the vector is taken out
  // and wrapped again. Moving it avoids copying a whole picture.
  return std::move(*bytes);
}
// Counterpart of read_base64 for the kMedia table. The model holds raw bytes, and the text exists
// only while it is being written.
struct Base64Writer {
  void operator()(json::Writer& out, const std::vector<std::uint8_t>& bytes) const {
    out.string(encode_media_base64(bytes));
  }
};

// Cached values use the same reader as literal ones. A null in the list becomes an empty
// ChartValue instead of being skipped, so the later values keep their positions.
constexpr json::Struct kRefData{
    "struct variant DataRef::Ref", json::required("formula", &RefData::formula),
    json::defaulted("cache", &RefData::cache, &read_chart_values).unless_none()};
constexpr json::Struct kLiteralData{"struct variant DataRef::Literal",
                                    json::required("values", &LiteralData::values,
                                                   &read_chart_values)};
constexpr json::Struct kLiteralText{"struct variant TextSource::Literal",
                                    json::required("text", &LiteralText::text)};
constexpr json::Struct kRefText{"struct variant TextSource::Ref",
                                json::required("formula", &RefText::formula),
                                json::defaulted("cache", &RefText::cache).unless_none()};
// Only "data" needs its own reader and writer, because its form in memory differs from its form in
// JSON.
constexpr json::Struct kMedia{
    "struct Media", json::required("contentType", &Media::content_type),
    json::required("data", &Media::data, read_base64).written_by(Base64Writer{})};
// An absent line format and one whose "none" is true are different states: the first says nothing
// about the line, the second is an explicit setting. The flag is therefore a member of its own and
// is left out only while it is false.
constexpr json::Struct kLineFormat{
    "struct LineFormat", json::defaulted("none", &LineFormat::none).unless_false(),
    json::defaulted("color", &LineFormat::color, &read_color).unless_none(),
    json::defaulted("width", &LineFormat::width).unless_none(),
    json::defaulted("dash", &LineFormat::dash, name_of<DashStyle>(kDashNames))
        .unless_none()
        .written_by(name_writer<DashStyle>(kDashNames))};
constexpr json::Struct kSolidFill{"struct variant Fill::Solid",
                                  json::required("color", &SolidFill::color, &read_color)};
// Same C++ type and same member as kSolidFill. The separate table exists for its description,
// which names AreaFill instead of Fill.
constexpr json::Struct kAreaSolidFill{"struct variant AreaFill::Solid",
                                      json::required("color", &SolidFill::color, &read_color)};
constexpr json::Struct kGradientStop{"struct GradientStop", json::required("pos", &GradientStop::pos),
                                     json::required("color", &GradientStop::color, &read_color)};
// The stops go through list_of, so each one is checked against kGradientStop. "angle" may be
// missing on input but carries no omission mark, unlike "radial", which is left out when false.
constexpr json::Struct kGradientFill{
    "struct variant AreaFill::Gradient",
    json::required("stops", &GradientFill::stops, list_of<GradientStop>(&read_gradient_stop)),
    json::defaulted("angle", &GradientFill::angle),
    json::defaulted("radial", &GradientFill::radial).unless_false()};
constexpr json::Struct kPictureFill{"struct variant AreaFill::Picture",
                                    json::required("media", &PictureFill::media, &read_media),
                                    json::defaulted("tile", &PictureFill::tile).unless_false()};
// The fill is an AreaFill, so a shape can carry a gradient or a picture. Series, markers and data
// points go through read_fill, which knows only none and solid.
constexpr json::Struct kShapeFormat{
    "struct ShapeFormat",
    json::defaulted("fill", &ShapeFormat::fill, &read_area_fill).unless_none(),
    json::defaulted("line", &ShapeFormat::line, &read_line_format).unless_none(),
    json::defaulted("shadow", &ShapeFormat::shadow).unless_false()};
// Bold and italic have three states: absent, true and false. They are marked unless_none and not
// unless_false, so an explicit {"bold": false} survives being read and written again. Changing the
// mark would turn "not bold" into "not stated".
constexpr json::Struct kTextFormat{
    "struct TextFormat", json::defaulted("font", &TextFormat::font).unless_none(),
    json::defaulted("size", &TextFormat::size).unless_none(),
    json::defaulted("bold", &TextFormat::bold).unless_none(),
    json::defaulted("italic", &TextFormat::italic).unless_none(),
    json::defaulted("color", &TextFormat::color, &read_color).unless_none(),
    json::defaulted("rotation", &TextFormat::rotation).unless_none()};
// The position is required but the size is not, so {"x": 0.1, "y": 0.2} is a complete layout while
// one that gives only "w" and "h" is rejected.
constexpr json::Struct kManualLayout{"struct ManualLayout",
                                     json::required("x", &ManualLayout::x),
                                     json::required("y", &ManualLayout::y),
                                     json::defaulted("w", &ManualLayout::w).unless_none(),
                                     json::defaulted("h", &ManualLayout::h).unless_none()};
// No member is required, so {} is a valid title. It differs from having no title at all, because
// the owner holds the title as an optional.
constexpr json::Struct kChartTitle{
    "struct ChartTitle",
    json::defaulted("text", &ChartTitle::text, &read_text_source).unless_none(),
    json::defaulted("overlay", &ChartTitle::overlay).unless_false(),
    json::defaulted("textFormat", &ChartTitle::text_format, &read_text_format).unless_none(),
    json::defaulted("layout", &ChartTitle::layout, &read_manual_layout).unless_none()};
constexpr json::Struct kCrossesAt{"struct variant Crosses::At",
                                  json::required("value", &CrossesAt::value)};
// Scale limits and units are optionals, so a minimum of 0 is stored and written as a real setting
// and is not confused with a missing one. The JSON name "delete" maps to a member called deleted
// because delete is a C++ keyword.
constexpr json::Struct kAxis{
    "struct Axis",
    json::defaulted("title", &Axis::title, &read_chart_title).unless_none(),
    json::defaulted("min", &Axis::min).unless_none(),
    json::defaulted("max", &Axis::max).unless_none(),
    json::defaulted("majorUnit", &Axis::major_unit).unless_none(),
    json::defaulted("minorUnit", &Axis::minor_unit).unless_none(),
    json::defaulted("numberFormat", &Axis::number_format).unless_none(),
    json::defaulted("logBase", &Axis::log_base).unless_none(),
    json::defaulted("reverse", &Axis::reverse).unless_false(),
    json::defaulted("crosses", &Axis::crosses, &read_crosses).unless_default(),
    json::defaulted("majorGridlines", &Axis::major_gridlines).unless_false(),
    json::defaulted("minorGridlines", &Axis::minor_gridlines).unless_false(),
    json::defaulted("tickLabels", &Axis::tick_labels, name_of<TickLabels>(kTickLabelNames))
        .unless_default()
        .written_by(name_writer<TickLabels>(kTickLabelNames)),
    json::defaulted("delete", &Axis::deleted).unless_false(),
    json::defaulted("textFormat", &Axis::text_format, &read_text_format).unless_none(),
    json::defaulted("line", &Axis::line, &read_line_format).unless_none()};
// Once an "axes" object is present it must hold both "cat" and "val", so {"axes": {}} fails. The
// chart itself may leave "axes" out altogether.
constexpr json::Struct kAxes{
    "struct Axes", json::required("cat", &Axes::cat, &read_axis),
    json::required("val", &Axes::val, &read_axis),
    json::defaulted("secondVal", &Axes::second_val, &read_axis).unless_none()};
// The position has no fallback: a legend object must state it. A chart without a legend leaves the
// whole object out.
constexpr json::Struct kLegend{
    "struct Legend",
    json::required("position", &Legend::position, name_of<LegendPosition>(kLegendPositionNames))
        .written_by(name_writer<LegendPosition>(kLegendPositionNames)),
    json::defaulted("overlay", &Legend::overlay).unless_false()};
// A marker must name its symbol, so {"size": 5} alone is rejected. Size, fill and line may each be
// missing.
constexpr json::Struct kMarker{
    "struct Marker",
    json::required("symbol", &Marker::symbol, name_of<MarkerSymbol>(kMarkerSymbolNames))
        .written_by(name_writer<MarkerSymbol>(kMarkerSymbolNames)),
    json::defaulted("size", &Marker::size).unless_none(),
    json::defaulted("fill", &Marker::fill, &read_fill).unless_none(),
    json::defaulted("line", &Marker::line, &read_line_format).unless_none()};
// "idx" ties the formatting to one point and is the only member required. The list can therefore
// be sparse, with entries just for the points that differ.
constexpr json::Struct kDataPoint{
    "struct DataPoint", json::required("idx", &DataPoint::idx),
    json::defaulted("fill", &DataPoint::fill, &read_fill).unless_none(),
    json::defaulted("line", &DataPoint::line, &read_line_format).unless_none(),
    json::defaulted("marker", &DataPoint::marker, &read_marker).unless_none()};
// Settings for the label of one point, found by "idx". Compared with kDataLabels it adds deletion
// and a manual layout, and has no legend key, leader lines or range of its own.
constexpr json::Struct kPointLabel{
    "struct PointLabel",
    json::required("idx", &PointLabel::idx),
    json::defaulted("delete", &PointLabel::deleted).unless_false(),
    json::defaulted("showValue", &PointLabel::show_value).unless_false(),
    json::defaulted("showPercent", &PointLabel::show_percent).unless_false(),
    json::defaulted("showCategory", &PointLabel::show_category).unless_false(),
    json::defaulted("showSeries", &PointLabel::show_series).unless_false(),
    json::defaulted("showRange", &PointLabel::show_range).unless_false(),
    json::defaulted("position", &PointLabel::position,
                    name_of<LabelPosition>(kLabelPositionNames))
        .unless_none()
        .written_by(name_writer<LabelPosition>(kLabelPositionNames)),
    json::defaulted("numberFormat", &PointLabel::number_format).unless_none(),
    json::defaulted("textFormat", &PointLabel::text_format, &read_text_format).unless_none(),
    json::defaulted("layout", &PointLabel::layout, &read_manual_layout).unless_none()};
// Flags are left out when false, so {} stands for a label object that is present with every flag
// off. "points" holds the entries for single labels and disappears from the output when the list
// is empty.
constexpr json::Struct kDataLabels{
    "struct DataLabels",
    json::defaulted("showValue", &DataLabels::show_value).unless_false(),
    json::defaulted("showPercent", &DataLabels::show_percent).unless_false(),
    json::defaulted("showCategory", &DataLabels::show_category).unless_false(),
    json::defaulted("showSeries", &DataLabels::show_series).unless_false(),
    json::defaulted("showLegendKey", &DataLabels::show_legend_key).unless_false(),
    json::defaulted("position", &DataLabels::position,
                    name_of<LabelPosition>(kLabelPositionNames))
        .unless_none()
        .written_by(name_writer<LabelPosition>(kLabelPositionNames)),
    json::defaulted("numberFormat", &DataLabels::number_format).unless_none(),
    json::defaulted("range", &DataLabels::range, &read_data_ref).unless_none(),
    json::defaulted("showRange", &DataLabels::show_range).unless_false(),
    json::defaulted("leaderLines", &DataLabels::leader_lines).unless_false(),
    json::defaulted("textFormat", &DataLabels::text_format, &read_text_format).unless_none(),
    json::defaulted("points", &DataLabels::points, list_of<PointLabel>(&read_point_label))
        .unless_empty()};
// The fixed, percentage and stdDev amounts all keep their number under "value", so only the tag
// tells them apart: {"type": "fixed", "value": 5} and {"type": "percentage", "value": 5} differ in
// nothing else.
constexpr json::Struct kFixedAmount{"struct variant ErrorAmount::Fixed",
                                    json::required("value", &FixedAmount::value)};
constexpr json::Struct kPercentageAmount{"struct variant ErrorAmount::Percentage",
                                         json::required("value", &PercentageAmount::value)};
constexpr json::Struct kStdDevAmount{"struct variant ErrorAmount::StdDev",
                                     json::required("value", &StdDevAmount::value)};
// Either side may be missing, and so may both: {"type": "custom"} on its own is accepted.
constexpr json::Struct kCustomAmount{
    "struct variant ErrorAmount::Custom",
    json::defaulted("plus", &CustomAmount::plus, &read_data_ref).unless_none(),
    json::defaulted("minus", &CustomAmount::minus, &read_data_ref).unless_none()};
// Used for reading only, hence no omission marks and no name writers. A member added here must
// also be added by hand to write_json for ErrorBars, or it is lost on writing.
constexpr json::Struct kErrorBars{
    "struct ErrorBars",
    json::defaulted("direction", &ErrorBars::direction,
                    name_of<ErrorBarDirection>(kErrorBarDirectionNames)),
    json::defaulted("barType", &ErrorBars::bar_type, name_of<ErrorBarType>(kErrorBarTypeNames)),
    json::required("amount", &ErrorBars::amount, &read_error_amount),
    json::defaulted("noEndCap", &ErrorBars::no_end_cap),
    json::defaulted("line", &ErrorBars::line, &read_line_format)};
constexpr json::Struct kPolynomialFit{"struct variant TrendlineKind::Polynomial",
                                      json::required("order", &PolynomialFit::order)};
constexpr json::Struct kMovingAverageFit{"struct variant TrendlineKind::MovingAverage",
                                         json::required("period", &MovingAverageFit::period)};
// The fit is nested under "kind", as in {"kind": {"type": "polynomial", "order": 2}}, which keeps
// its fields apart from those of the trendline.
constexpr json::Struct kTrendline{
    "struct Trendline", json::required("kind", &Trendline::kind, &read_trendline_kind),
    json::defaulted("name", &Trendline::name).unless_none(),
    json::defaulted("displayEquation", &Trendline::display_equation).unless_false(),
    json::defaulted("displayRSquared", &Trendline::display_r_squared).unless_false(),
    json::defaulted("line", &Trendline::line, &read_line_format).unless_none()};
// Used for reading only; write_json for DataTable decides what to leave out. A member added here
// needs a matching line there.
constexpr json::Struct kDataTable{
    "struct DataTable", json::defaulted("horizontal", &DataTable::horizontal),
    json::defaulted("vertical", &DataTable::vertical),
    json::defaulted("outline", &DataTable::outline), json::defaulted("keys", &DataTable::keys),
    json::defaulted("textFormat", &DataTable::text_format, &read_text_format)};
constexpr json::Struct kUpDownBars{
    "struct UpDownBars", json::defaulted("gapWidth", &UpDownBars::gap_width).unless_none(),
    json::defaulted("up", &UpDownBars::up, &read_shape_format).unless_none(),
    json::defaulted("down", &UpDownBars::down, &read_shape_format).unless_none()};
constexpr json::Struct kBarChart{
    "struct variant ChartKind::Bar",
    json::required("direction", &BarChart::direction, name_of<BarDirection>(kBarDirectionNames))
        .written_by(name_writer<BarDirection>(kBarDirectionNames)),
    json::required("grouping", &BarChart::grouping, name_of<Grouping>(kGroupingNames))
        .written_by(name_writer<Grouping>(kGroupingNames))};
// "markers" is required and has no omission mark, so a line chart states it even when it is false.
constexpr json::Struct kLineChart{
    "struct variant ChartKind::Line",
    json::required("grouping", &LineChart::grouping, name_of<Grouping>(kGroupingNames))
        .written_by(name_writer<Grouping>(kGroupingNames)),
    json::required("markers", &LineChart::markers)};
constexpr json::Struct kAreaChart{
    "struct variant ChartKind::Area",
    json::required("grouping", &AreaChart::grouping, name_of<Grouping>(kGroupingNames))
        .written_by(name_writer<Grouping>(kGroupingNames))};
constexpr json::Struct kScatterChart{
    "struct variant ChartKind::Scatter",
    json::required("style", &ScatterChart::style, name_of<ScatterStyle>(kScatterStyleNames))
        .written_by(name_writer<ScatterStyle>(kScatterStyleNames))};
// Holds a chart of another kind as its name and its XML text. Both are required, so neither can be
// dropped unnoticed on the way through JSON.
constexpr json::Struct kUnsupportedChart{"struct variant ChartKind::Unsupported",
                                         json::required("kind", &UnsupportedChart::kind),
                                         json::required("xml", &UnsupportedChart::xml)};
// Only "values" is required. "kind" is optional per series, which lets series in one chart differ
// in type. "smooth" is marked unless_none, so an explicit false is written and stays distinct from
// not stated, while empty lists of points and error bars are left out.
constexpr json::Struct kSeries{
    "struct Series",
    json::defaulted("name", &Series::name, &read_text_source).unless_none(),
    json::required("values", &Series::values, &read_data_ref),
    json::defaulted("categories", &Series::categories, &read_data_ref).unless_none(),
    json::defaulted("kind", &Series::kind, &read_chart_kind).unless_none(),
    json::defaulted("axis", &Series::axis, name_of<AxisGroup>(kAxisGroupNames))
        .unless_default()
        .written_by(name_writer<AxisGroup>(kAxisGroupNames)),
    json::defaulted("fill", &Series::fill, &read_fill).unless_none(),
    json::defaulted("line", &Series::line, &read_line_format).unless_none(),
    json::defaulted("marker", &Series::marker, &read_marker).unless_none(),
    json::defaulted("dataPoints", &Series::data_points, list_of<DataPoint>(&read_data_point))
        .unless_empty(),
    json::defaulted("dataLabels", &Series::data_labels, &read_data_labels).unless_none(),
    json::defaulted("trendline", &Series::trendline, &read_trendline).unless_none(),
    json::defaulted("smooth", &Series::smooth).unless_none(),
    json::defaulted("errorBars", &Series::error_bars, list_of<ErrorBars>(&read_error_bars))
        .unless_empty()};
// The writer is write_json(Chart): four of its defaults are not the value-initialised ones.
constexpr json::Struct kChart{
    "struct Chart",
    json::defaulted("title", &Chart::title, &read_chart_title),
    json::required("kind", &Chart::kind, &read_chart_kind),
    json::defaulted("series", &Chart::series, &read_series_list),
    json::defaulted("categories", &Chart::categories, &read_data_ref),
    json::defaulted("axes", &Chart::axes, &read_axes),
    json::defaulted("legend", &Chart::legend, &read_legend),
    json::defaulted("style", &Chart::style),
    json::defaulted("varyColors", &Chart::vary_colors),
    json::defaulted("plotVisibleOnly", &Chart::plot_visible_only),
    json::defaulted("displayBlanksAs", &Chart::display_blanks_as,
                    name_of<DisplayBlanksAs>(display_blanks_as_names)),
    json::defaulted("dataLabels", &Chart::data_labels, &read_data_labels),
    json::defaulted("gapWidth", &Chart::gap_width),
    json::defaulted("overlap", &Chart::overlap),
    json::defaulted("holeSize", &Chart::hole_size),
    json::defaulted("firstSliceAngle", &Chart::first_slice_angle),
    json::defaulted("chartArea", &Chart::chart_area, &read_shape_format),
    json::defaulted("plotArea", &Chart::plot_area, &read_shape_format),
    json::defaulted("plotLayout", &Chart::plot_layout, &read_manual_layout),
    json::defaulted("textFormat", &Chart::text_format, &read_text_format),
    json::defaulted("legendTextFormat", &Chart::legend_text_format, &read_text_format),
    json::defaulted("legendLayout", &Chart::legend_layout, &read_manual_layout),
    json::defaulted("roundedCorners", &Chart::rounded_corners),
    json::defaulted("dataTable", &Chart::data_table, &read_data_table),
    json::defaulted("upDownBars", &Chart::up_down_bars, &read_up_down_bars),
    json::defaulted("highLowLines", &Chart::high_low_lines, &read_line_format)};

// The name, categories and values are required on input and carry no omission mark, so they appear
// even when empty. The x values and format codes appear only when set.
constexpr json::Struct kSeriesCache{
    "struct SeriesCache", json::required("name", &SeriesCache::name),
    json::required("categories", &SeriesCache::categories),
    json::defaulted("xValues", &SeriesCache::x_values).unless_none(),
    json::required("values", &SeriesCache::values),
    json::defaulted("formatCode", &SeriesCache::format_code).unless_none(),
    json::defaulted("categoryFormatCode", &SeriesCache::category_format_code).unless_none()};
constexpr json::Struct kChartSeriesData{"struct ChartSeriesData",
                                        json::required("series", &ChartSeriesData::series),
                                        json::defaulted("title", &ChartSeriesData::title)
                                            .unless_none()};
// The two sides are independent optionals, matching the optional "plus" and "minus" of
// kCustomAmount.
constexpr json::Struct kErrorBarValues{
    "struct ErrorBarValues", json::defaulted("plus", &ErrorBarValues::plus).unless_none(),
    json::defaulted("minus", &ErrorBarValues::minus).unless_none()};
// The two members have different tests: error bars are left out when the list is empty, label
// texts when the optional holds nothing.
constexpr json::Struct kChartDataExtras{
    "struct ChartDataExtras",
    json::defaulted("errorBars", &ChartDataExtras::error_bars).unless_empty(),
    json::defaulted("labelTexts", &ChartDataExtras::label_texts).unless_none()};

// The place of a character is its six-bit value: 'A' is 0, 'a' is 26, '0' is 52 and '/' is 63. The
// encoder indexes this text and the decoder's table is built from it, so the two directions cannot
// disagree.
constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Real values end at 63, so this mark cannot be mistaken for one.
constexpr std::uint8_t kNotBase64 = 0xff;

// Builds the reverse of kBase64Alphabet at compile time. Every byte starts as kNotBase64 and only
// the 64 alphabet characters are overwritten, so spaces, line breaks and '=' itself all count as
// invalid.
constexpr std::array<std::uint8_t, 256> base64_values() {
  std::array<std::uint8_t, 256> values{};
  values.fill(kNotBase64);
  for (std::size_t idx = 0; idx < kBase64Alphabet.size(); ++idx)
    values[static_cast<unsigned char>(kBase64Alphabet[idx])] = static_cast<std::uint8_t>(idx);
  return values;
}
constexpr std::array<std::uint8_t, 256> kBase64Values = base64_values();

}  // namespace

// The meaning of value depends on kind: it is the text length for a length fault and an offset
// into the text for a character fault. A padding fault does not use it.
std::string MediaBase64Error::message() const {
  switch (kind) {
    case MediaBase64Fault::length:
      return "base64 length " + std::to_string(value) + " is not a multiple of 4";
    case MediaBase64Fault::character:
      return "invalid base64 character at offset " + std::to_string(value);
    case MediaBase64Fault::padding:
      // Leaves the switch for the shared return below, so the function also returns a text if kind
      // holds none of the listed values.
      break;
  }
  return "invalid base64 padding";
}

// Decodes strict base64 in groups of four characters: padding is required, and it may stand only
// at the end. Faults are found from left to right, and within a group the padding is checked
// before the characters. No partial result is returned. Empty text gives an empty vector.
std::expected<std::vector<std::uint8_t>, MediaBase64Error> read_media_base64(
    std::string_view text) {
  // The loop below reads four characters at a time without further bounds checks, so it relies on
  // this test. Five characters, for example, give "base64 length 5 is not a multiple of 4".
  if (text.size() % 4 != 0) return std::unexpected(MediaBase64Error{MediaBase64Fault::length, text.size()});
  // Room for the largest possible result; padding can make it up to two bytes shorter, which the
  // resize at the end corrects.
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3);
  std::size_t written = 0;
  for (std::size_t at = 0; at < text.size(); at += 4) {
    std::size_t pad = 0;
    // Counts '=' backwards from the end of the group. The limit of 4 is tested first, so a group
    // of "====" stops there and the index never falls below the start of the group.
    while (pad < 4 && text[at + 3 - pad] == '=')
      ++pad;
    // A group needs at least two characters to yield one byte, so "A===" with pad 3 fails. Padding
    // before the last group fails as well: in "TQ==TQ==" the first group has at + 4 = 4, but the
    // size is 8.
    if (pad > 2 || (pad != 0 && at + 4 != text.size())) {
      return std::unexpected(MediaBase64Error{MediaBase64Fault::padding, 0});
    }
    std::uint32_t bits = 0;
    // Collects 24 bits from four places. Padded places add six zero bits, so the byte positions
    // stay the same however long the group is. "TWE=" gives 19, 22, 4 and 0, which is 0x4D6100.
    for (std::size_t place = 0; place < 4; ++place) {
      std::uint8_t six = 0;
      if (place < 4 - pad) {
        // The cast matters where char is signed: a byte of 0x80 or more would otherwise turn into
        // a negative number and index outside the 256 entries.
        six = kBase64Values[static_cast<unsigned char>(text[at + place])];
        // Also catches an '=' that is not at the end of its group. In "AB=C" the count above finds
        // no padding, and the fault is reported at offset 2.
        if (six == kNotBase64) {
          return std::unexpected(MediaBase64Error{MediaBase64Fault::character, at + place});
        }
      }
      bits = bits << 6 | six;
    }
    // The bits the padding leaves over are dropped unchecked.
    bytes[written++] = static_cast<std::uint8_t>(bits >> 16);
    // Each padding character removes one byte from the end. The casts keep the low eight bits:
    // 0x4D6100 with pad 1 yields 0x4D and 0x61, and the third byte is not stored.
    if (pad < 2) bytes[written++] = static_cast<std::uint8_t>(bits >> 8);
    if (pad < 1) bytes[written++] = static_cast<std::uint8_t>(bits);
  }
  // Cuts off the unused room, so "TQ==" ends as one byte and not as one byte followed by two
  // zeros.
  bytes.resize(written);
  return bytes;
}

// Encodes with padding and without line breaks, which is the form read_media_base64 accepts. Whole
// groups of three bytes come first, then a remainder of one or two.
std::string encode_media_base64(std::span<const std::uint8_t> bytes) {
  // Rounds up to whole groups: 0 bytes give 0 characters, 1 to 3 give 4, and 4 give 8. Filling
  // with '=' up front means the remainder has only to overwrite the places that carry data.
  std::string text((bytes.size() + 2) / 3 * 4, '=');
  std::size_t out = 0;
  std::size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3) {
    // Each byte is widened before the shift, and the three fill the low 24 bits. The first index,
    // bits >> 18, therefore needs no mask, while the later ones do.
    const std::uint32_t bits = std::uint32_t{bytes[at]} << 16 | std::uint32_t{bytes[at + 1]} << 8 | bytes[at + 2];
    text[out++] = kBase64Alphabet[bits >> 18];
    text[out++] = kBase64Alphabet[bits >> 12 & 63];
    text[out++] = kBase64Alphabet[bits >> 6 & 63];
    text[out++] = kBase64Alphabet[bits & 63];
  }
  // One byte left over, 0x4D, becomes "TQ=="; two, 0x4D and 0x61, become "TWE=". When the length
  // is a multiple of three nothing is left and this is skipped.
  if (const std::size_t rest = bytes.size() - at; rest != 0) {
    std::uint32_t bits = std::uint32_t{bytes[at]} << 16;
    if (rest == 2) bits |= std::uint32_t{bytes[at + 1]} << 8;
    text[out++] = kBase64Alphabet[bits >> 18];
    text[out++] = kBase64Alphabet[bits >> 12 & 63];
    // With two bytes the third character carries the last four bits of the second byte. With one
    // byte that place keeps its '='.
    if (rest == 2) text[out] = kBase64Alphabet[bits >> 6 & 63];
  }
  return text;
}

// Picks the alternative from the JSON kind, since these values carry no tag. Whole numbers become
// double as well. The path goes unused because there is nothing nested to report on; the parameter
// is there so the function fits list_of.
Result<ChartValue> read_chart_value(const Value& value, const ReadPath&) {
  if (value.is_number()) return ChartValue(value.as_double());
  // Builds a string of its own from the JSON text, so the result does not depend on the parsed
  // value staying alive.
  if (value.kind() == json::Kind::string) return ChartValue(std::string(value.as_string()));
  // The default-built ChartValue stands for an empty cell. The writer turns whatever is neither
  // number nor string back into null, so the two must agree on this state.
  if (value.is_null()) return ChartValue();
  return std::unexpected(json::custom_fault(
      "data did not match any variant of untagged enum ChartValue", value.end()));
}

// A named function for what list_of produces, so that tables and other code can take its address.
Result<std::vector<ChartValue>> read_chart_values(const Value& value, const ReadPath& path) {
  return list_of<ChartValue>(&read_chart_value)(value, path);
}

// Shows the pattern of the union readers: resolve the tag, stop on its error, then read the fields
// with the table of that alternative and widen the result. The index refers to kDataRefTags, so 0
// is "ref".
Result<DataRef> read_data_ref(const Value& value, const ReadPath& path) {
  auto tagged = read_tag_on(value, kDataRefTag, path);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  if (tagged->index == 0) return widen<DataRef>(read_variant(kRefData, *tagged, value, path));
  return widen<DataRef>(read_variant(kLiteralData, *tagged, value, path));
}

// Here index 0 is the literal, the reverse of read_data_ref. Copying the branches from one to the
// other would swap the two forms.
Result<TextSource> read_text_source(const Value& value, const ReadPath& path) {
  auto tagged = read_tag_on(value, kTextSourceTag, path);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  if (tagged->index == 0) {
    return widen<TextSource>(read_variant(kLiteralText, *tagged, value, path));
  }
  return widen<TextSource>(read_variant(kRefText, *tagged, value, path));
}

Result<Media> read_media(const Value& value, const ReadPath& path) {
  return json::read_record(kMedia, value, path);
}

Result<LineFormat> read_line_format(const Value& value, const ReadPath& path) {
  return json::read_record(kLineFormat, value, path);
}

// Index 0 has no fields and therefore no table; read_unit builds the NoFill alternative directly.
Result<Fill> read_fill(const Value& value, const ReadPath& path) {
  auto tagged = read_tag_on(value, kFillTag, path);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  if (tagged->index == 0) return read_unit<Fill, NoFill>(*tagged, value, path);
  return widen<Fill>(read_variant(kSolidFill, *tagged, value, path));
}

// Like read_fill, but with the two further forms. The solid case uses its own table although it
// builds the same SolidFill type.
Result<AreaFill> read_area_fill(const Value& value, const ReadPath& path) {
  auto tagged = read_tag_on(value, kAreaFillTag, path);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  switch (tagged->index) {
    case 0:
      return read_unit<AreaFill, NoFill>(*tagged, value, path);
    case 1:
      return widen<AreaFill>(read_variant(kAreaSolidFill, *tagged, value, path));
    case 2:
      return widen<AreaFill>(read_variant(kGradientFill, *tagged, value, path));
    // Catches the last tag, "picture". A tag added to the end of kAreaFillTags needs a case of its
    // own above, or its input would be read as a picture. The other switches in these readers work
    // the same way.
    default:
      return widen<AreaFill>(read_variant(kPictureFill, *tagged, value, path));
  }
}

Result<GradientStop> read_gradient_stop(const Value& value, const ReadPath& path) {
  return json::read_record(kGradientStop, value, path);
}

Result<ShapeFormat> read_shape_format(const Value& value, const ReadPath& path) {
  return json::read_record(kShapeFormat, value, path);
}

Result<TextFormat> read_text_format(const Value& value, const ReadPath& path) {
  return json::read_record(kTextFormat, value, path);
}

Result<ManualLayout> read_manual_layout(const Value& value, const ReadPath& path) {
  return json::read_record(kManualLayout, value, path);
}

Result<ChartTitle> read_chart_title(const Value& value, const ReadPath& path) {
  return json::read_record(kChartTitle, value, path);
}

// Only "at" carries a value; the other three tags are the whole content. {"type": "at", "value":
// 10} reaches the default branch with index 3.
Result<Crosses> read_crosses(const Value& value, const ReadPath& path) {
  auto tagged = read_tag_on(value, kCrossesTag, path);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  switch (tagged->index) {
    case 0:
      return read_unit<Crosses, CrossesAutoZero>(*tagged, value, path);
    case 1:
      return read_unit<Crosses, CrossesMin>(*tagged, value, path);
    case 2:
      return read_unit<Crosses, CrossesMax>(*tagged, value, path);
    default:
      return widen<Crosses>(read_variant(kCrossesAt, *tagged, value, path));
  }
}

Result<Axis> read_axis(const Value& value, const ReadPath& path) {
  return json::read_record(kAxis, value, path);
}

Result<Axes> read_axes(const Value& value, const ReadPath& path) {
  return json::read_record(kAxes, value, path);
}

Result<Legend> read_legend(const Value& value, const ReadPath& path) {
  return json::read_record(kLegend, value, path);
}

Result<Marker> read_marker(const Value& value, const ReadPath& path) {
  return json::read_record(kMarker, value, path);
}

Result<DataPoint> read_data_point(const Value& value, const ReadPath& path) {
  return json::read_record(kDataPoint, value, path);
}

Result<PointLabel> read_point_label(const Value& value, const ReadPath& path) {
  return json::read_record(kPointLabel, value, path);
}

Result<DataLabels> read_data_labels(const Value& value, const ReadPath& path) {
  return json::read_record(kDataLabels, value, path);
}

// The case numbers follow kErrorAmountTags. "stdErr" is the one amount without fields, so it alone
// goes through read_unit.
Result<ErrorAmount> read_error_amount(const Value& value, const ReadPath& path) {
  auto tagged = read_tag_on(value, kErrorAmountTag, path);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  switch (tagged->index) {
    case 0:
      return widen<ErrorAmount>(read_variant(kFixedAmount, *tagged, value, path));
    case 1:
      return widen<ErrorAmount>(read_variant(kPercentageAmount, *tagged, value, path));
    case 2:
      return widen<ErrorAmount>(read_variant(kStdDevAmount, *tagged, value, path));
    case 3:
      return read_unit<ErrorAmount, StdErrAmount>(*tagged, value, path);
    default:
      return widen<ErrorAmount>(read_variant(kCustomAmount, *tagged, value, path));
  }
}

Result<ErrorBars> read_error_bars(const Value& value, const ReadPath& path) {
  return json::read_record(kErrorBars, value, path);
}

// The first four fits have no parameters. A polynomial needs its "order" and a moving average its
// "period", and both are read through tables.
Result<TrendlineKind> read_trendline_kind(const Value& value, const ReadPath& path) {
  auto tagged = read_tag_on(value, kTrendlineTag, path);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  switch (tagged->index) {
    case 0:
      return read_unit<TrendlineKind, LinearFit>(*tagged, value, path);
    case 1:
      return read_unit<TrendlineKind, ExponentialFit>(*tagged, value, path);
    case 2:
      return read_unit<TrendlineKind, LogarithmicFit>(*tagged, value, path);
    case 3:
      return read_unit<TrendlineKind, PowerFit>(*tagged, value, path);
    case 4:
      return widen<TrendlineKind>(read_variant(kPolynomialFit, *tagged, value, path));
    default:
      return widen<TrendlineKind>(read_variant(kMovingAverageFit, *tagged, value, path));
  }
}

Result<Trendline> read_trendline(const Value& value, const ReadPath& path) {
  return json::read_record(kTrendline, value, path);
}

Result<DataTable> read_data_table(const Value& value, const ReadPath& path) {
  return json::read_record(kDataTable, value, path);
}

Result<UpDownBars> read_up_down_bars(const Value& value, const ReadPath& path) {
  return json::read_record(kUpDownBars, value, path);
}

// Pie, doughnut and combo carry only their tag; the remaining kinds have fields. The default
// branch serves the last tag, "unsupported", so a new kind needs its own case before it.
Result<ChartKind> read_chart_kind(const Value& value, const ReadPath& path) {
  auto tagged = read_tag_on(value, kChartKindTag, path);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  switch (tagged->index) {
    case 0:
      return widen<ChartKind>(read_variant(kBarChart, *tagged, value, path));
    case 1:
      return widen<ChartKind>(read_variant(kLineChart, *tagged, value, path));
    case 2:
      return widen<ChartKind>(read_variant(kAreaChart, *tagged, value, path));
    case 3:
      return read_unit<ChartKind, PieChart>(*tagged, value, path);
    case 4:
      return read_unit<ChartKind, DoughnutChart>(*tagged, value, path);
    case 5:
      return widen<ChartKind>(read_variant(kScatterChart, *tagged, value, path));
    case 6:
      return read_unit<ChartKind, ComboChart>(*tagged, value, path);
    default:
      return widen<ChartKind>(read_variant(kUnsupportedChart, *tagged, value, path));
  }
}

Result<Series> read_series(const Value& value, const ReadPath& path) {
  return json::read_record(kSeries, value, path);
}

// The kChart table names this function as the reader of "series", so the array goes item by item
// through read_series and kSeries.
Result<std::vector<Series>> read_series_list(const Value& value, const ReadPath& path) {
  return list_of<Series>(&read_series)(value, path);
}

// The root of the descent: kChart names the readers of the members, and those name further tables
// below them.
Result<Chart> read_chart(const Value& value, const ReadPath& path) {
  return json::read_record(kChart, value, path);
}

// Entry for a text that holds one whole chart. It parses the text and hands the value to
// read_chart.
Result<Chart> read_chart_json(std::string_view text) {
  return json::read_text_path(text, read_chart);
}

// Tests the alternatives by type, not by index, and writes the bare value without a tag. That is
// why read_chart_value must decide from the JSON kind alone.
void write_json(json::Writer& out, const ChartValue& value) {
  if (const auto* number = std::get_if<double>(&value)) {
    out.number(*number);
  } else if (const auto* text = std::get_if<std::string>(&value)) {
    out.string(*text);
  } else {
    out.null();
  }
}

// The tags are spelled out here while the reader takes them from kDataRefTags, so a renamed tag
// has to change in both places.
void write_json(json::Writer& out, const DataRef& data) {
  if (const auto* ref = std::get_if<RefData>(&data)) {
    write_variant(out, "ref", kRefData, *ref);
  } else {
    write_variant(out, "literal", kLiteralData, std::get<LiteralData>(data));
  }
}

// Selecting by type makes the reversed order of kTextSourceTags harmless here; no index is
// involved.
void write_json(json::Writer& out, const TextSource& text) {
  if (const auto* ref = std::get_if<RefText>(&text)) {
    write_variant(out, "ref", kRefText, *ref);
  } else {
    write_variant(out, "literal", kLiteralText, std::get<LiteralText>(text));
  }
}

void write_json(json::Writer& out, const Media& media) { kMedia.write(out, media); }

void write_json(json::Writer& out, const LineFormat& line) { kLineFormat.write(out, line); }

// A fill without fields still becomes an object, {"type": "none"}, and not null, because the
// reader looks for a tag in it.
void write_json(json::Writer& out, const Fill& fill) {
  if (const auto* solid = std::get_if<SolidFill>(&fill)) {
    write_variant(out, "solid", kSolidFill, *solid);
  } else {
    // write_tag leaves the object open so that fields could follow. The caller has to close it, or
    // the output would be unbalanced.
    write_tag(out, "none");
    out.end_object();
  }
}

// Goes through the alternatives that have fields; what remains is the empty fill. A new
// alternative without a branch of its own would be written as "none".
void write_json(json::Writer& out, const AreaFill& fill) {
  if (const auto* solid = std::get_if<SolidFill>(&fill)) {
    write_variant(out, "solid", kAreaSolidFill, *solid);
  } else if (const auto* gradient = std::get_if<GradientFill>(&fill)) {
    write_variant(out, "gradient", kGradientFill, *gradient);
  } else if (const auto* picture = std::get_if<PictureFill>(&fill)) {
    write_variant(out, "picture", kPictureFill, *picture);
  } else {
    write_tag(out, "none");
    out.end_object();
  }
}

void write_json(json::Writer& out, const GradientStop& stop) { kGradientStop.write(out, stop); }

void write_json(json::Writer& out, const ShapeFormat& shape) { kShapeFormat.write(out, shape); }

void write_json(json::Writer& out, const TextFormat& text) { kTextFormat.write(out, text); }

void write_json(json::Writer& out, const ManualLayout& layout) {
  kManualLayout.write(out, layout);
}

void write_json(json::Writer& out, const ChartTitle& title) { kChartTitle.write(out, title); }

// CrossesAt needs its value and is handled first. The other alternatives are only a tag, fetched
// by variant index: index 1 gives {"type": "min"}.
void write_json(json::Writer& out, const Crosses& crosses) {
  if (const auto* at = std::get_if<CrossesAt>(&crosses)) {
    write_variant(out, "at", kCrossesAt, *at);
    return;
  }
  write_tag(out, kCrossesTags[crosses.index()]);
  out.end_object();
}

void write_json(json::Writer& out, const Axis& axis) { kAxis.write(out, axis); }

void write_json(json::Writer& out, const Axes& axes) { kAxes.write(out, axes); }

void write_json(json::Writer& out, const Legend& legend) { kLegend.write(out, legend); }

void write_json(json::Writer& out, const Marker& marker) { kMarker.write(out, marker); }

void write_json(json::Writer& out, const DataPoint& point) { kDataPoint.write(out, point); }

void write_json(json::Writer& out, const PointLabel& label) { kPointLabel.write(out, label); }

void write_json(json::Writer& out, const DataLabels& labels) { kDataLabels.write(out, labels); }

// Chooses the table at compile time from the type of the alternative held. The last branch takes
// every type not named above it, so a new amount without a branch would compile and be written as
// "stdErr".
void write_json(json::Writer& out, const ErrorAmount& amount) {
  std::visit(
      [&](const auto& variant) {
        using V = std::decay_t<decltype(variant)>;
        if constexpr (std::is_same_v<V, FixedAmount>) {
          write_variant(out, "fixed", kFixedAmount, variant);
        } else if constexpr (std::is_same_v<V, PercentageAmount>) {
          write_variant(out, "percentage", kPercentageAmount, variant);
        } else if constexpr (std::is_same_v<V, StdDevAmount>) {
          write_variant(out, "stdDev", kStdDevAmount, variant);
        } else if constexpr (std::is_same_v<V, CustomAmount>) {
          write_variant(out, "custom", kCustomAmount, variant);
        } else {
          write_tag(out, "stdErr");
          out.end_object();
        }
      },
      amount);
}

// Written by hand to control which members appear. The reader, by way of kErrorBars, has to fill
// in whatever is left out here.
void write_json(json::Writer& out, const ErrorBars& bars) {
  out.begin_object();
  // Only X is written. For Y to come back from a missing "direction", a default-built ErrorBars
  // must have Y.
  if (bars.direction == ErrorBarDirection::X) out.member("direction", "x");
  // Always written, although the reader accepts its absence, so the output does not depend on a
  // default.
  out.member("barType", kErrorBarTypeNames[static_cast<std::size_t>(bars.bar_type)]);
  out.member("amount", bars.amount);
  if (bars.no_end_cap) out.member("noEndCap", true);
  if (bars.line) out.member("line", *bars.line);
  out.end_object();
}

// Mirrors read_trendline_kind: two fits carry a parameter, and the rest are only a tag taken from
// kTrendlineTags by index.
void write_json(json::Writer& out, const TrendlineKind& kind) {
  if (const auto* polynomial = std::get_if<PolynomialFit>(&kind)) {
    write_variant(out, "polynomial", kPolynomialFit, *polynomial);
  } else if (const auto* average = std::get_if<MovingAverageFit>(&kind)) {
    write_variant(out, "movingAverage", kMovingAverageFit, *average);
  } else {
    write_tag(out, kTrendlineTags[kind.index()]);
    out.end_object();
  }
}

void write_json(json::Writer& out, const Trendline& trendline) {
  kTrendline.write(out, trendline);
}

// Writes only what differs from the usual table. A table with all borders on, no keys and no text
// format becomes {}.
void write_json(json::Writer& out, const DataTable& table) {
  out.begin_object();
  // The three borders are left out when true and "keys" when false, so a default-built DataTable
  // must have the borders on and the keys off. If those defaults changed, existing JSON would read
  // back differently.
  if (!table.horizontal) out.member("horizontal", false);
  if (!table.vertical) out.member("vertical", false);
  if (!table.outline) out.member("outline", false);
  if (table.keys) out.member("keys", true);
  if (table.text_format) out.member("textFormat", *table.text_format);
  out.end_object();
}

void write_json(json::Writer& out, const UpDownBars& bars) { kUpDownBars.write(out, bars); }

// Kinds with fields use their tables. The final branch writes only a tag, so a new kind with
// fields needs a branch of its own, or its fields would be dropped silently.
void write_json(json::Writer& out, const ChartKind& kind) {
  std::visit(
      [&](const auto& variant) {
        using V = std::decay_t<decltype(variant)>;
        // Taken from the whole variant and not from the visited alternative, because only the
        // variant knows its index.
        const std::string_view tag = kChartKindTags[kind.index()];
        if constexpr (std::is_same_v<V, BarChart>) {
          write_variant(out, tag, kBarChart, variant);
        } else if constexpr (std::is_same_v<V, LineChart>) {
          write_variant(out, tag, kLineChart, variant);
        } else if constexpr (std::is_same_v<V, AreaChart>) {
          write_variant(out, tag, kAreaChart, variant);
        } else if constexpr (std::is_same_v<V, ScatterChart>) {
          write_variant(out, tag, kScatterChart, variant);
        } else if constexpr (std::is_same_v<V, UnsupportedChart>) {
          write_variant(out, tag, kUnsupportedChart, variant);
        } else {
          write_tag(out, tag);
          out.end_object();
        }
      },
      kind);
}

void write_json(json::Writer& out, const Series& series) { kSeries.write(out, series); }

// Written by hand because several members are compared with particular values and not just tested
// for presence. Each condition has to match what a default-built Chart holds, since the reader
// leaves a missing member at its default. The members appear in the order of kChart.
void write_json(json::Writer& out, const Chart& chart) {
  out.begin_object();
  if (chart.title) out.member("title", *chart.title);
  out.member("kind", chart.kind);
  // Written even when empty, as are the kind and the axes, so these three are present in all chart
  // output.
  out.member("series", chart.series);
  if (chart.categories) out.member("categories", *chart.categories);
  out.member("axes", chart.axes);
  if (chart.legend) out.member("legend", *chart.legend);
  // Style 2 is the value a missing "style" stands for. Style 0 is written, as it is not the
  // default.
  if (chart.style != 2) out.member("style", chart.style);
  if (chart.vary_colors) out.member("varyColors", true);
  // The opposite test to "varyColors" above: here true is the usual value, so only false needs to
  // be recorded.
  if (!chart.plot_visible_only) out.member("plotVisibleOnly", false);
  // Gap is implied when the member is missing. Other values are turned into names by enum value,
  // so display_blanks_as_names must keep the order of the enum.
  if (chart.display_blanks_as != DisplayBlanksAs::Gap) {
    out.member("displayBlanksAs",
               display_blanks_as_names[static_cast<std::size_t>(chart.display_blanks_as)]);
  }
  // The chart holds its labels as a plain value and not as an optional, so there is no absent
  // state to test; shows_something() decides whether the member is written.
  if (chart.data_labels.shows_something()) out.member("dataLabels", chart.data_labels);
  // This and the optionals below are tested for presence, not for zero, so an "overlap" or
  // "firstSliceAngle" of 0 that was set is still written.
  if (chart.gap_width) out.member("gapWidth", *chart.gap_width);
  if (chart.overlap) out.member("overlap", *chart.overlap);
  if (chart.hole_size) out.member("holeSize", *chart.hole_size);
  if (chart.first_slice_angle) out.member("firstSliceAngle", *chart.first_slice_angle);
  if (chart.chart_area) out.member("chartArea", *chart.chart_area);
  if (chart.plot_area) out.member("plotArea", *chart.plot_area);
  if (chart.plot_layout) out.member("plotLayout", *chart.plot_layout);
  if (chart.text_format) out.member("textFormat", *chart.text_format);
  if (chart.legend_text_format) out.member("legendTextFormat", *chart.legend_text_format);
  if (chart.legend_layout) out.member("legendLayout", *chart.legend_layout);
  if (chart.rounded_corners) out.member("roundedCorners", true);
  if (chart.data_table) out.member("dataTable", *chart.data_table);
  if (chart.up_down_bars) out.member("upDownBars", *chart.up_down_bars);
  if (chart.high_low_lines) out.member("highLowLines", *chart.high_low_lines);
  out.end_object();
}

void write_json(json::Writer& out, const SeriesCache& series) { kSeriesCache.write(out, series); }

// Each series in the list is written through its own overload, and so through kSeriesCache.
void write_json(json::Writer& out, const ChartSeriesData& data) {
  kChartSeriesData.write(out, data);
}

void write_json(json::Writer& out, const ErrorBarValues& values) {
  kErrorBarValues.write(out, values);
}

void write_json(json::Writer& out, const ChartDataExtras& extras) {
  kChartDataExtras.write(out, extras);
}

}  // namespace norva::coremodel
