#pragma once
// Outline state of rows and columns as the sheet's line information holds it.

#include <cstdint>
#include <utility>
#include <vector>

#include "norva/model_sheet/sheet_model.hpp"
#include "norva/model_sheet/workbook.hpp"
#include "norva/platform/json_read.hpp"
#include "norva/platform/json_write.hpp"

namespace norva::model {

inline constexpr std::uint8_t max_outline_level = 7;

struct OutlineState {
  bool hidden = false;
  bool collapsed = false;
  std::uint8_t level = 0;
  friend bool operator==(const OutlineState&, const OutlineState&) = default;
};

OutlineState outline_level(const SheetModel& model, bool columns, std::uint32_t line);
// The packed form: bits 0-7 hidden, 8-15 collapsed, 16-23 the level.
std::uint32_t packed_outline_level(const OutlineState& state);
// The run of lines with a level above the summary line's, before it when the summary sits
// below (or right), after it otherwise; ascending.
std::vector<std::uint32_t> group_detail_lines(const SheetModel& model, bool columns,
                                              std::uint32_t summary);
// Lines with a level above 0 or a collapsed flag, ascending.
std::vector<std::uint32_t> outlined_lines(const SheetModel& model, bool columns);

// The outline operations' result: runs of lines of one axis with their new state. The runs of
// one result are apart, so a group over a million rows is one change, not a million.
struct OutlineChange {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  OutlineState state;  // the lines' new flags and level
  friend bool operator==(const OutlineChange&, const OutlineChange&) = default;
};
// The stretches of one state that make up the lines [first, last] of the axis, ascending.
std::vector<OutlineChange> outline_stretches(const SheetModel& model, bool columns,
                                             std::uint32_t first, std::uint32_t last);
// Adds the lines first..last after the last change, joining it when they follow on with the same
// state.
void append_outline_change(std::vector<OutlineChange>& changes, std::uint32_t first,
                           std::uint32_t last, const OutlineState& state);
// Every outlined line to level 0, expanded and shown, ascending: a hidden line outside every
// group stays hidden.
std::vector<OutlineChange> clear_outline(const SheetModel& model, bool columns);

struct AutoOutline {
  std::vector<OutlineChange> rows;  // ascending
  std::vector<OutlineChange> cols;
};
// Groups the detail lines of the rectangle under the summary formulas that add them up (a
// one-column reference right above a summary row, or a one-row reference right before a summary
// column), nested and capped at `max_outline_level`. The new outline comes out fully expanded: a
// line hidden under an old group is shown, one hidden by hand outside any group stays hidden.
// Lines outside the rectangle are not touched; an unknown sheet gives two empty lists.
AutoOutline compute_auto_outline(const Workbook& workbook, const SheetRect& rect);
// The spans (first, last line along the axis) of the formula's references that could be a
// group's detail: one column wide in the formula's column (rows) or one row high in its row
// (columns), on its own sheet; nested in calls and operators only.
void collect_outline_refs(const formula::Expr& expr, std::string_view sheet_name, std::uint32_t row,
                          std::uint32_t col, bool columns,
                          std::vector<std::pair<std::uint32_t, std::uint32_t>>& spans);

}  // namespace norva::model

namespace norva::platform::json {

// {"summaryBelow", "summaryRight"}, each true when absent; also the array of the two.
template <>
struct Read<model::OutlineProps> {
  static Result<model::OutlineProps> read(const Value& value);
};
template <>
struct Write<model::OutlineProps> {
  static void write(Writer& out, const model::OutlineProps& props);
};

}  // namespace norva::platform::json
