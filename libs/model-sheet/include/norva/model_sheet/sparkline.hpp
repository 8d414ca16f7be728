#pragma once
// A sheet's sparkline groups: the checks every stored group passes, one sparkline per cell,
// locations that follow inserted and deleted lines, and the numbers each sparkline draws.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "norva/model_sheet/error.hpp"
#include "norva/model_sheet/objects.hpp"
#include "norva/model_sheet/shift.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::model {

// A resolved range holds at most this many cells; a larger one gives no numbers.
inline constexpr std::uint64_t kMaxSparklineCells = 65'536;

SparklineGroup new_sparkline_group(SparklineKind kind, std::vector<Sparkline> sparklines);
// Styles 1 to 36; 0 counts as 1 and anything above 36 as 36.
SparklineColors sparkline_style_colors(std::uint8_t style);
inline SparklineColors default_sparkline_style_colors() { return SparklineColors{}; }

// "invalid rule: sparkline: " with "a group without sparklines", "location outside the sheet",
// "data <text>", "date range <text>" or "line weight".
std::expected<void, ModelError> check_sparkline_group(const SparklineGroup& group);
// Checks every group, keeps only the last sparkline naming a cell, drops groups left empty and
// gives back the sheet's previous list. Nothing changes on failure.
std::expected<std::vector<SparklineGroup>, ModelError> set_sparkline_groups(
    Workbook& workbook, SheetId sheet, std::vector<SparklineGroup> groups);
const std::vector<SparklineGroup>& sheet_sparkline_groups(const Workbook& workbook, SheetId sheet);

// The sparklines of the edited sheet move with its lines; those whose cell is deleted or pushed
// off the grid go, and so do groups left empty. References are not touched here.
void shift_sparkline_locations(std::vector<SparklineGroup>& groups, const BandedEdit& edit);

struct SparklineValues {
  std::vector<std::optional<double>> values;  // none: a cell without a number
  std::optional<std::vector<std::optional<double>>> dates;
  friend bool operator==(const SparklineValues&, const SparklineValues&) = default;
};
// A group beside the numbers its sparklines draw, as replies carry it.
struct SparklineGroupData {
  SparklineGroup group;
  std::vector<SparklineValues> data;  // one per sparkline, in order
  friend bool operator==(const SparklineGroupData&, const SparklineGroupData&) = default;
};

// The cells of one reference, row by row: numbers, logicals as 1 or 0, anything else none;
// nothing for a text that is not one reference to a live sheet or that covers too many cells.
std::optional<std::vector<std::optional<double>>> resolve_sparkline_ref(
    const Workbook& workbook, std::string_view text, SheetId sheet, bool display_hidden);
// One record per sparkline, in order.
std::vector<SparklineValues> sparkline_group_data(const Workbook& workbook, SheetId sheet,
                                                  const SparklineGroup& group);

}  // namespace norva::model
