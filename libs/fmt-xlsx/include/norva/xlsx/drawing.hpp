#pragma once
// Drawings of sheets and chart sheets: the drawing part with an anchor per chart object and
// picture, the chart parts and media parts it relates to, and the way back from a chart sheet
// part to its drawing.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "norva/fmt_ooxml/error.hpp"
#include "norva/fmt_ooxml/package.hpp"
#include "norva/fmt_ooxml/xml_write.hpp"
#include "norva/model_sheet/objects.hpp"
#include "norva/xlsx/later_parts.hpp"

namespace norva::xlsx {

inline constexpr std::string_view kDrawingContentType =
    "application/vnd.openxmlformats-officedocument.drawing+xml";
inline constexpr std::string_view kChartContentType =
    "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";

// The drawing of the context's sheet, numbered on from the save's counters, with its chart and
// media parts: chart frames first, then pictures, each kind in stored order. The result is the
// drawing's relationship target from the sheet part; none when the sheet has neither charts nor
// pictures (its slicers wait for the slicer frame writer).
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

}  // namespace norva::xlsx
