/*
 * Keeps the sparkline groups of a sheet: checks and stores them, moves them with sheet edits, and
 * turns their references into numbers and their style numbers into colors. Groups enter through
 * set_sparkline_groups, which puts each one through check_sparkline_group and stores them so that
 * no two sparklines share a cell. sparkline_group_data works the other way, reading cells through
 * resolve_sparkline_ref when it is called. The stored groups hold reference text rather than cell
 * values.
 */
#include "norva/model_sheet/sparkline.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "norva/model_sheet/chart.hpp"
#include "norva/model_sheet/rules.hpp"
#include "norva/platform/json_read.hpp"

namespace norva::model {

namespace {

// Inclusive upper bound for a group's line weight.
constexpr double kMaxLineWeight = 1584.0;

std::unexpected<ModelError> invalid_sparkline(std::string reason) {
  return std::unexpected(
      ModelError::with_text(ModelErrorKind::InvalidRule, "sparkline: " + std::move(reason)));
}

// Relies on the accent slots being consecutive in ThemeSlot from Accent1 on. The callers here pass
// an index from 0 to 5.
ThemeColor accent(std::uint32_t index, double tint) {
  return ThemeColor{static_cast<ThemeSlot>(static_cast<std::uint32_t>(ThemeSlot::Accent1) + index),
                    tint};
}

// Booleans plot as 1 or 0. Other non-numeric values give nullopt, which keeps their place in the
// series as a point without a number.
std::optional<double> sparkline_number(const formula::Value& value) {
  if (value.is_number()) return value.number();
  if (value.is_bool()) return value.as_bool() ? 1.0 : 0.0;
  return std::nullopt;
}

}  // namespace

SparklineGroup new_sparkline_group(SparklineKind kind, std::vector<Sparkline> sparklines) {
  SparklineGroup group;
  group.kind = kind;
  group.sparklines = std::move(sparklines);
  return group;
}

// Styles form six families of six accents. The style is clamped to 1 to 36 and made zero-based,
// then k / 6 picks the family and k % 6 the accent. Style 12 gives k = 11: family 1, a = 5, and b
// wraps round to 0. Style 0 looks like style 1, and anything above 36 like style 36.
SparklineColors sparkline_style_colors(std::uint8_t style) {
  const std::uint32_t k = std::clamp<std::uint32_t>(style, 1, 36) - 1;
  const std::uint32_t a = k % 6;
  const std::uint32_t b = (k + 1) % 6;
  const Color black = Rgb{0, 0, 0};
  SparklineColors colors;
  switch (k / 6) {
    case 0:
      colors = {accent(a, -0.5), accent(b, 0),    black,          accent(a, -0.5),
                accent(a, 0.4),  accent(a, 0.4),  accent(a, 0),   accent(a, 0)};
      break;
    case 1:
      colors = {accent(a, -0.25), accent(b, 0),   black,           accent(a, -0.25),
                accent(a, 0.4),   accent(a, 0.4), accent(a, -0.5), accent(a, -0.5)};
      break;
    case 2:
      colors = {accent(a, 0),   accent(b, 0),   black,           accent(a, -0.25),
                accent(a, 0.4), accent(a, 0.4), accent(a, -0.5), accent(a, -0.5)};
      break;
    case 3:
      colors = {accent(a, 0.4),   accent(a, -0.5),  black,           accent(a, -0.5),
                accent(a, -0.25), accent(a, -0.25), accent(a, -0.5), accent(a, -0.5)};
      break;
    case 4:
      colors = {accent(a, 0), black, black, black, black, black, black, black};
      break;
    default:
      colors = {ThemeColor{ThemeSlot::Dark1, 0.35}, accent(a, 0), black, accent(a, 0),
                accent(a, 0), accent(a, 0), accent(a, 0), accent(a, 0)};
      break;
  }
  return colors;
}

// Stops at the first problem and changes nothing. References are only parsed here; whether they
// lead to cells is settled in resolve_sparkline_ref.
std::expected<void, ModelError> check_sparkline_group(const SparklineGroup& group) {
  if (group.sparklines.empty()) return invalid_sparkline("a group without sparklines");
  for (const Sparkline& sparkline : group.sparklines) {
    if (sparkline.row > kLastRow || sparkline.col > kLastCol) {
      return invalid_sparkline("location outside the sheet");
    }
    if (!parse_formula_text(sparkline.data)) {
      // Quoted, so an empty or padded text and one with line ends read plainly in the message.
      return invalid_sparkline("data " + platform::json::debug_quoted(sparkline.data));
    }
  }
  if (group.date_range && !parse_formula_text(*group.date_range)) {
    return invalid_sparkline("date range " + platform::json::debug_quoted(*group.date_range));
  }
  // NaN compares false with both bounds, so only the isfinite test rejects it. Zero is accepted.
  if (!std::isfinite(group.line_weight) || group.line_weight < 0 ||
      group.line_weight > kMaxLineWeight) {
    return invalid_sparkline("line weight");
  }
  return {};
}

// Replaces the sheet's whole list and returns the previous one; an empty list clears it. Every
// group is checked before the workbook is touched, so one bad group leaves the stored list as it
// was.
std::expected<std::vector<SparklineGroup>, ModelError> set_sparkline_groups(
    Workbook& workbook, SheetId sheet, std::vector<SparklineGroup> groups) {
  if (!workbook.is_live(sheet)) return std::unexpected(ModelError::unknown_sheet(sheet));
  for (const SparklineGroup& group : groups) {
    if (auto checked = check_sparkline_group(group); !checked) {
      return std::unexpected(std::move(checked.error()));
    }
  }
  // The last sparkline naming a cell keeps it: walk from the end.
  std::set<std::pair<std::uint32_t, std::uint32_t>> taken;
  for (auto group = groups.rbegin(); group != groups.rend(); ++group) {
    std::vector<Sparkline>& sparklines = group->sparklines;
    std::vector<bool> keep(sparklines.size());
    for (std::size_t i = sparklines.size(); i-- > 0;) {
      // emplace reports false for a cell already taken. If groups 0 and 1 both name row 2, column
      // 3, group 1 is visited first and keeps it, and group 0 loses its sparkline.
      keep[i] = taken.emplace(sparklines[i].row, sparklines[i].col).second;
    }
    std::size_t index = 0;
    // The index is captured by reference, so it counts through the original positions that keep
    // was filled by.
    std::erase_if(sparklines, [&](const Sparkline&) { return !keep[index++]; });
  }
  // Dropping duplicates can empty a group, and check_sparkline_group does not allow a group
  // without sparklines.
  std::erase_if(groups, [](const SparklineGroup& group) { return group.sparklines.empty(); });
  auto model = workbook.sheet_model_mut(sheet);
  if (!model) return std::unexpected(model.error());
  return std::exchange((*model)->sparkline_groups, std::move(groups));
}

const std::vector<SparklineGroup>& sheet_sparkline_groups(const Workbook& workbook,
                                                          SheetId sheet) {
  return workbook.sheet_model(sheet).sparkline_groups;
}

// Only the locations move; the data and date range texts are left alone. A sparkline whose cell
// has no position after the edit is dropped, and so is a group left with none.
void shift_sparkline_locations(std::vector<SparklineGroup>& groups, const BandedEdit& edit) {
  for (SparklineGroup& group : groups) {
    std::erase_if(group.sparklines, [&](Sparkline& sparkline) {
      auto moved = shift_position_for_cells(edit, Position{sparkline.row, sparkline.col});
      if (!moved) return true;
      sparkline.row = moved->row;
      sparkline.col = moved->col;
      return false;
    });
  }
  std::erase_if(groups, [](const SparklineGroup& group) { return group.sparklines.empty(); });
}

// Lists the cells row by row, left to right within a row. Returns nullopt when the text gives no
// area or the area is too large, but an empty list when every cell is hidden and display_hidden is
// off.
std::optional<std::vector<std::optional<double>>> resolve_sparkline_ref(
    const Workbook& workbook, std::string_view text, SheetId sheet, bool display_hidden) {
  const std::optional<SheetRect> area = used_ref_area(workbook, text, sheet);
  // The limit counts hidden cells too, since it is tested before they are skipped.
  if (!area || rect_cell_count(*area) > kMaxSparklineCells) return std::nullopt;
  const SheetModel& model = workbook.sheet_model(area->sheet);
  std::vector<std::optional<double>> values;
  for (std::uint32_t row = area->r0; row <= area->r1; ++row) {
    if (!display_hidden && model.row_info(row).hidden) continue;
    for (std::uint32_t col = area->c0; col <= area->c1; ++col) {
      if (!display_hidden && model.col_info(col).hidden) continue;
      values.push_back(sparkline_number(workbook.cell_value_at({area->sheet, row, col})));
    }
  }
  return values;
}

// Returns one record per sparkline, in group order. Data that cannot be resolved yields an empty
// record instead of being skipped, so indexes still match group.sparklines.
std::vector<SparklineValues> sparkline_group_data(const Workbook& workbook, SheetId sheet,
                                                  const SparklineGroup& group) {
  std::optional<std::vector<std::optional<double>>> dates;
  if (group.date_range) {
    // Resolved once and shared by the whole group. Hidden rows and columns are judged in the date
    // range itself, not in the data. If it fails to resolve, the records carry no dates, as if no
    // range were set.
    dates = resolve_sparkline_ref(workbook, *group.date_range, sheet, group.display_hidden);
  }
  std::vector<SparklineValues> data;
  data.reserve(group.sparklines.size());
  for (const Sparkline& sparkline : group.sparklines) {
    SparklineValues record;
    record.values = resolve_sparkline_ref(workbook, sparkline.data, sheet, group.display_hidden)
                        .value_or(std::vector<std::optional<double>>{});
    if (dates) {
      // One date per plotted point: a longer list is cut, a shorter one filled with none.
      record.dates.emplace(dates->begin(),
                           dates->begin() + std::min(dates->size(), record.values.size()));
      // With three values, five dates are cut to the first three, while two dates gain one empty
      // entry here.
      record.dates->resize(record.values.size());
    }
    data.push_back(std::move(record));
  }
  return data;
}

}  // namespace norva::model
