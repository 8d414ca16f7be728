#pragma once
// Drawings of sheets and chart sheets: the drawing part with an anchor per chart object and
// picture, the chart parts and media parts it relates to, and the way back from a chart sheet
// part to its drawing.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "norva/fmt_ooxml/chart.hpp"
#include "norva/fmt_ooxml/error.hpp"
#include "norva/fmt_ooxml/package.hpp"
#include "norva/fmt_ooxml/warn.hpp"
#include "norva/fmt_ooxml/xml_write.hpp"
#include "norva/model_sheet/objects.hpp"
#include "norva/model_sheet/workbook.hpp"
#include "norva/xlsx/later_parts.hpp"

namespace norva::xlsx {

inline constexpr std::string_view kDrawingContentType =
    "application/vnd.openxmlformats-officedocument.drawing+xml";
inline constexpr std::string_view kChartContentType =
    "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";

// The drawing of the context's sheet, numbered on from the save's counters, with its chart and
// media parts: chart frames first, then pictures, then slicer frames, each kind in stored order.
// The result is the drawing's relationship target from the sheet part; none when the sheet has
// no chart, picture or slicer.
std::expected<std::optional<std::string>, ooxml::ReadError> write_drawing_part(
    const SheetPartsContext& context);

// Opens the anchor element of `anchor` with its position and returns its name; `edit_as` is
// written by two-cell anchors only.
std::string_view write_anchor(ooxml::XmlWriter& writer, const model::ChartAnchor& anchor,
                              std::optional<std::string_view> edit_as);
// The file extension of a media part by its content type; "png" for any type not listed.
std::string_view media_extension(std::string_view content_type);
// A chart part made a pivot chart's: `c:pivotSource` before the chart, the pivot formats before
// the plot area; a part that already names a pivot source is kept.
std::string bind_pivot_source(std::string part, std::string_view source_name);

// The drawing part of a chart sheet part: none when the part is missing, has no `drawing` with
// an id, or that id leads to no internal drawing relationship.
std::expected<std::optional<ooxml::PartName>, ooxml::ReadError> find_chartsheet_drawing(
    const ooxml::Package& package, const ooxml::PartName& chart_sheet);

// --- reading ---------------------------------------------------------------------------------

// A slicer's frame in a drawing, found by the slicer's name when the slicers are read.
struct SlicerFrame {
  std::string name;
  model::ChartAnchor anchor;
};

// A chart object of the sheet (by its id) and the pivot table its chart part names.
struct PivotChartSource {
  std::uint32_t chart = 0;
  std::string source;
};

using MarkPartRead = std::function<void(const ooxml::PartName&)>;

// Everything one drawing part reading hands on besides the workbook.
struct DrawingReadState {
  const MarkPartRead& mark_read;
  std::vector<SlicerFrame>& slicer_frames;          // the sheet's, appended to
  std::vector<PivotChartSource>& pivot_sources;     // appended to
  ooxml::ChartCacheBudget& cache_budget;            // the import's
};

// Replaces the sheet's chart objects and pictures with those of the drawing part, reading every
// chart part a frame names. Warnings come without the sheet; a drawing or chart part that is not
// XML, or a chart part without a chart, fails.
std::expected<std::vector<ooxml::PendingWarning>, ooxml::ReadError> read_drawing_part(
    const ooxml::Package& package, model::Workbook& workbook, model::SheetId sheet,
    const ooxml::PartName& drawing, DrawingReadState state);

// The pivot table a chart part names in `c:pivotSource`, without its workbook prefix.
std::optional<std::string> pivot_source_text(std::string_view chart_part);
// The first pivot table of that name (ASCII case ignored), on the sheets of that name or, without
// one, on every sheet in tab order.
std::optional<std::uint32_t> find_pivot_for_source(const model::Workbook& workbook,
                                                   std::optional<std::string_view> sheet_name,
                                                   std::string_view pivot_name);
// Binds the sheet's pivot charts once the pivot tables are read.
std::vector<ooxml::PendingWarning> read_pivot_chart_source(
    model::Workbook& workbook, model::SheetId sheet, const std::vector<PivotChartSource>& sources);
// A dropped-elements message without the pivot elements the binding takes care of; none when
// nothing else remains.
std::optional<std::string> filter_pivot_elements(std::string_view message);
void convert_chart_messages(const std::vector<std::string>& messages, std::string_view part,
                            std::vector<ooxml::PendingWarning>& warnings);

}  // namespace norva::xlsx
