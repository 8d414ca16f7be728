#pragma once
// What the outline commands change: grouping and ungrouping a span of lines, expanding or
// collapsing one group and showing the outline down to a level. Each operation reads the sheet
// and returns the line changes; the caller applies them and keeps the inverse.

#include <cstdint>
#include <expected>
#include <vector>

#include "norva/model_sheet/error.hpp"
#include "norva/model_sheet/outline.hpp"
#include "norva/model_sheet/sheet_model.hpp"

namespace norva::model {

// `columns` selects the axis. Grouping raises the level of every line of first..last, refusing
// a reversed span or a line already at `max_outline_level` with `InvalidRange`; ungrouping lowers
// it and clears the collapsed mark of the summary line beside the span once nothing of the span
// is nested under it.
std::expected<std::vector<OutlineChange>, ModelError> group_outline(
    const SheetModel& model, bool columns, std::uint32_t first, std::uint32_t last, bool ungroup);
// Empty when the line heads no group. Expanding keeps hidden the lines of nested groups that
// stay collapsed.
std::vector<OutlineChange> set_outline_collapsed(const SheetModel& model, bool columns,
                                                 std::uint32_t summary, bool collapsed);
// Lines of level `level` and above hidden, the summary lines above them collapsed.
std::vector<OutlineChange> show_outline_level(const SheetModel& model, bool columns,
                                              std::uint8_t level);
// Whether the group of level `level` that holds the line is collapsed.
bool group_is_collapsed(const SheetModel& model, bool columns, std::uint32_t line,
                        std::uint8_t level);

}  // namespace norva::model
