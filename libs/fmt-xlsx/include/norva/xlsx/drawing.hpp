#pragma once
// Drawings of sheets and chart sheets.

#include <expected>
#include <optional>

#include "norva/fmt_ooxml/error.hpp"
#include "norva/fmt_ooxml/package.hpp"

namespace norva::xlsx {

// The drawing part of a chart sheet part: none when the part is missing, has no `drawing` with
// an id, or that id leads to no internal drawing relationship.
std::expected<std::optional<ooxml::PartName>, ooxml::ReadError> find_chartsheet_drawing(
    const ooxml::Package& package, const ooxml::PartName& chart_sheet);

}  // namespace norva::xlsx
