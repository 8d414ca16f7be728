#pragma once
// Pivot charts: the series and categories a chart bound to a pivot table takes from the table's
// rendered output, and the refresh of every such chart that keeps its series' formatting by
// position.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "norva/model_sheet/objects.hpp"
#include "norva/model_sheet/pivot/records.hpp"

namespace norva::model {

class Workbook;

// A pivot chart holds at most this many series.
inline constexpr std::size_t kMaxPivotChartSeries = 255;

struct PivotChartSeries {
  TextSource name;
  DataRef values;
};

struct PivotChartData {
  std::vector<PivotChartSeries> series;
  std::optional<DataRef> categories;
};

// The text the output shows at a cell: its value under its number format (General without one);
// the empty text where the output has no cell.
std::string output_cell_text(const PivotOutput& output, std::uint32_t row, std::uint32_t col);
// The positions of the leaf lines: item lines without a descendant right after them.
std::vector<std::size_t> leaf_line_positions(const std::vector<LineRef>& lines);
PivotChartData pivot_chart_series(const PivotOutput& output, std::string_view sheet_name);
// At most 255 series; each starts from the previous series at its position, else a default.
std::vector<Series> rebuild_pivot_chart_series(std::vector<PivotChartSeries> computed,
                                               std::vector<Series> previous);
// Every chart bound to a pivot table with a stored output takes its series and categories.
void refresh_pivot_charts(Workbook& workbook);

}  // namespace norva::model
