#pragma once
// Chart parts (`c:chartSpace`) written from the chart records: formatting, titles, labels,
// markers and layouts, series with their data references and value caches, axes, legend, data
// table and the chart groups of the plot area. Writing cannot fail: out-of-range values are
// limited to what the format can carry and absent records leave their elements out. Value caches
// come from the cells through a reference resolver handed down by the drawing writer.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "norva/core_model/chart.hpp"
#include "norva/fmt_ooxml/relationships.hpp"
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

}  // namespace norva::ooxml
