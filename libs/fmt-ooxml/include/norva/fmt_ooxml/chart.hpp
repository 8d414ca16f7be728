#pragma once
// Chart parts (`c:chartSpace`) written from the chart records: formatting, titles, labels,
// markers and layouts, series with their data references and value caches, axes, legend, data
// table and the chart groups of the plot area. Writing cannot fail: out-of-range values are
// limited to what the format can carry and absent records leave their elements out. Value caches
// come from the cells through a reference resolver handed down by the drawing writer.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "norva/core_model/chart.hpp"
#include "norva/fmt_ooxml/error.hpp"
#include "norva/fmt_ooxml/relationships.hpp"
#include "norva/fmt_ooxml/warn.hpp"
#include "norva/fmt_ooxml/xml_read.hpp"
#include "norva/fmt_ooxml/xml_write.hpp"
#include "norva/model_sheet/chart.hpp"

namespace norva::ooxml {

inline constexpr std::string_view kChartNamespace =
    "http://schemas.openxmlformats.org/drawingml/2006/chart";
inline constexpr std::string_view kDrawingMlNamespace =
    "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr std::string_view kChart2012Namespace =
    "http://schemas.microsoft.com/office/drawing/2012/chart";

// One cache point: the value and the text a text cache shows for it.
using CachePoint = model::LabelledValue;
// The cells of a data reference now, with the first cell's number format; none when the
// reference cannot be read.
using ReferenceResolver =
    std::function<std::optional<model::ResolvedRef>(std::string_view formula)>;

// One chart-group element of the plot area: never combo or unsupported.
struct ChartGroup {
  coremodel::ChartKind kind;
  std::vector<std::size_t> series;  // positions in the chart's series, ascending
  coremodel::AxisGroup axis_group = coremodel::AxisGroup::Primary;
};

// The chart part's image relationship of a picture fill of the plot area or the chart area.
struct PictureFillRef {
  bool plot_area = false;
  std::string relationship_id;
};

struct ChartPartOptions {
  std::optional<std::string> external_data_id;
  bool transparent_background = false;  // a chart without chart-area format gets no fill
};

// What one axis element is: its element, its fixed id and the axis it crosses, and where it
// stands.
struct AxisPlacement {
  std::string_view element;  // "c:catAx" or "c:valAx"
  std::string_view axis_id;
  std::string_view cross_axis_id;
  std::string_view position;                     // "b", "l", "t" or "r"
  std::optional<std::string_view> cross_between;  // none for category-position axes
  bool vertical = false;                          // drawn at the left or right
};

// Chart number text: whole values below 10^15 as integers, others the shortest decimal that
// reads back, never with an exponent. (Cell parts use format_xml_number, which has one.)
std::string chart_number_text(double value);

// --- shape, colour and text formatting ------------------------------------------------------

void write_color(XmlWriter& writer, const coremodel::Color& color);
void write_line_properties(XmlWriter& writer, const coremodel::LineFormat& line);
void write_fill_and_line(XmlWriter& writer, const std::optional<coremodel::Fill>& fill,
                         const std::optional<coremodel::LineFormat>& line);
// `picture_relationship` is the chart part's image relationship of a picture fill.
void write_shape_format(XmlWriter& writer, const coremodel::ShapeFormat& format,
                        std::optional<std::string_view> picture_relationship);
void write_text_properties(XmlWriter& writer, const coremodel::TextFormat& format, bool vertical);
void write_body_properties(XmlWriter& writer, std::optional<std::int32_t> rotation, bool vertical);
// `a:defRPr` or `a:rPr`; the extra attribute, when given, comes first.
void write_run_properties(XmlWriter& writer, std::string_view element,
                          const coremodel::TextFormat& format, std::optional<XmlAttr> extra = {});

// --- titles, data labels, markers and manual layout ----------------------------------------

void write_chart_title(XmlWriter& writer, const coremodel::ChartTitle& title, bool vertical,
                       const ReferenceResolver& resolver);
void write_data_labels(XmlWriter& writer, const coremodel::DataLabels& labels);
void write_marker(XmlWriter& writer, const coremodel::Marker& marker);
// `inner` targets the inner plot area.
void write_manual_layout(XmlWriter& writer, const std::optional<coremodel::ManualLayout>& layout,
                         bool inner);

// --- series and data references ------------------------------------------------------------

void write_chart_series(XmlWriter& writer, const ChartGroup& group, const coremodel::Chart& chart,
                        const ReferenceResolver& resolver);
void write_data_ref(XmlWriter& writer, const coremodel::DataRef& data,
                    const ReferenceResolver& resolver, bool force_numeric);
void write_value_cache(bool numeric, std::string_view format_code, XmlWriter& writer,
                       std::span<const CachePoint> points);

// --- axes, legend and data table -----------------------------------------------------------

void write_chart_axis(XmlWriter& writer, const coremodel::Axis& axis,
                      const AxisPlacement& placement, const ReferenceResolver& resolver);

// --- the chart part --------------------------------------------------------------------------

// The chart groups in the order of their first series; a chart without series has one.
std::vector<ChartGroup> group_chart_series(const coremodel::Chart& chart);
// The whole part. An unsupported chart is its kept text, byte for byte, when that text may stand
// as the part (chart_xml_keepable with the fills' relationship ids); otherwise it is written from
// its fields like any chart, as a clustered column chart.
std::string write_chart_part(const coremodel::Chart& chart, const ReferenceResolver& resolver,
                             const ChartPartOptions& options,
                             std::span<const PictureFillRef> picture_fills);
// Whether kept chart XML is one well-formed, namespace-correct `chartSpace` element that refers
// to no relationship outside `relationship_ids`, with no document type declaration.
bool chart_xml_keepable(std::string_view xml, std::span<const std::string_view> relationship_ids);

// --- reading ---------------------------------------------------------------------------------
// Chart parts read into chart records: elements and attributes by local name, everything that
// cannot be used skipped or noted; only a part that is not XML or has no chart element fails.

// One cache never holds more entries, whatever its point count claims.
inline constexpr std::size_t kMaxCacheEntries = 1'048'576;
// The cache entries of all chart parts of one import; past it caches are left out and the
// charts show their cells' values.
inline constexpr std::uint64_t kMaxImportCacheEntries = std::uint64_t{1} << 22;

// What remains of the import's cache budget; shared by every chart part of one import.
struct ChartCacheBudget {
  std::uint64_t remaining = kMaxImportCacheEntries;
  bool spent = false;     // some cache was left out
  bool reported = false;  // and a chart part said so
};

// The state the element readers of one chart part fill.
struct ChartReadContext {
  std::vector<PictureFillRef> picture_fills;
  std::set<std::string> dropped_elements;  // byte order
  ChartCacheBudget* budget = nullptr;      // none: only the per-cache bound
  void drop(std::string_view name) { dropped_elements.emplace(name); }
};

// The 31 names the readers pass over unread and unnoted, wherever they stand.
std::span<const std::string_view> tolerated_chart_elements();
bool is_tolerated_chart_element(std::string_view name);

// The lenient integer of DrawingML attributes: a decimal integer, or a decimal number of at most
// 9e15 in magnitude rounded half away from zero; white space around it ignored.
std::optional<std::int64_t> attr_int(std::string_view text);
// A strict unsigned index: optional "+" and decimal digits only.
std::optional<std::uint64_t> strict_index(std::string_view text);
// A finite decimal number after trimming white space.
std::optional<double> finite_number(std::string_view text);

struct CachePointText {
  std::uint64_t idx = 0;
  std::string text;
};
std::optional<CachePointText> read_cache_point(const XmlNode& pt);
std::vector<CachePointText> collect_cache_point_texts(const XmlNode& cache);
std::optional<coremodel::TextSource> read_text_source(const XmlNode& tx);
std::vector<std::string> rich_text_paragraphs(const XmlNode& rich);

// Formatting and labels.
std::optional<coremodel::Color> read_color(const XmlNode& element);
double read_color_tint(const XmlNode& color);
std::optional<coremodel::DashStyle> dash_style_from_name(std::string_view name);
struct FillAndLine {
  std::optional<coremodel::Fill> fill;
  std::optional<coremodel::LineFormat> line;
};
FillAndLine read_fill_and_line(const XmlNode* sp_pr);
coremodel::ShapeFormat read_shape_format(const XmlNode& sp_pr, bool plot_area,
                                         ChartReadContext& context);
bool shape_format_is_empty(const coremodel::ShapeFormat& format);
bool text_format_is_empty(const coremodel::TextFormat& format);
void read_run_properties(const XmlNode& element, coremodel::TextFormat& format);
std::optional<coremodel::TextFormat> read_text_properties(const XmlNode* tx_pr);
std::vector<coremodel::GradientStop> read_gradient_stops(const XmlNode& gs_lst);
coremodel::DataLabels read_data_labels(const XmlNode& d_lbls, ChartReadContext& context);
std::optional<std::string> read_label_number_format(const XmlNode& element);
std::optional<coremodel::LabelPosition> label_position_from_name(std::string_view name);
coremodel::Marker read_marker(const XmlNode& marker);
std::optional<coremodel::MarkerSymbol> marker_symbol_from_name(std::string_view name);
std::optional<coremodel::ManualLayout> read_manual_layout(const XmlNode* layout);
coremodel::ChartTitle read_chart_title(const XmlNode& title, ChartReadContext& context);

// Series.
// None when the import's cache budget cannot hold it.
std::optional<std::vector<coremodel::ChartValue>> read_value_cache(const XmlNode& cache,
                                                                   bool numeric,
                                                                   ChartReadContext& context);
std::optional<coremodel::DataRef> read_data_ref(const XmlNode& element, ChartReadContext& context);
coremodel::Series read_chart_series(const XmlNode& ser, bool scatter, ChartReadContext& context);
bool data_ref_eq(const coremodel::DataRef& a, const coremodel::DataRef& b);

// Axes and chart groups.
coremodel::Axis read_chart_axis(const XmlNode& axis, ChartReadContext& context);
coremodel::Grouping read_grouping(const XmlNode& group, coremodel::Grouping fallback);
bool is_chart_group_element(std::string_view name);

// The group's series with their order keys (the `c:order` value, or the largest key), in document
// order.
std::vector<std::pair<std::uint32_t, coremodel::Series>> read_group_series(
    const XmlNode& group, const coremodel::ChartKind& kind, ChartReadContext& context);

struct ChartPartRead {
  coremodel::Chart chart;
  std::vector<std::string> messages;  // in the order they arose
  std::vector<PictureFillRef> picture_fills;
};
// `part` names the part in errors only.
std::expected<ChartPartRead, PackageError> read_chart_part(std::string bytes, std::string_view part,
                                                           ChartCacheBudget* budget = nullptr);
// The kept text of an unsupported chart: the part copied event by event without the elements
// that need a relationship the kept part will not have (user shapes, external data and anything
// carrying an attribute of the relationships namespace). None when nothing was left out.
std::optional<std::string> strip_chart_relationships(std::string_view xml);

}  // namespace norva::ooxml
