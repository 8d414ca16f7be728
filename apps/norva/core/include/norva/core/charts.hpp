#pragma once
// The read-only chart and picture requests: a sheet's chart objects and pictures, the data a
// stored or a designed chart shows, and the chart proposed for a selection.

#include <cstdint>
#include <optional>
#include <vector>

#include "norva/core/core_error.hpp"
#include "norva/model_sheet/chart_data.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::core {

using formula::SheetId;

// The series data of a chart and, per series, its error amounts and label texts.
struct ResolvedChart {
  coremodel::ChartSeriesData data;
  std::vector<coremodel::ChartDataExtras> extras;
};

CoreResult<std::vector<model::ChartObject>> query_sheet_charts(const model::Workbook& workbook,
                                                               SheetId sheet);
CoreResult<ResolvedChart> query_chart_data(const model::Workbook& workbook, SheetId sheet,
                                           std::uint32_t id);
// The chart is read against the sheet as if it stood there; nothing is stored.
CoreResult<ResolvedChart> query_preview_chart_data(const model::Workbook& workbook, SheetId sheet,
                                                   const model::Chart& chart);

// A region holds at most this many cells after it is cut to the used extent.
inline constexpr std::uint64_t kMaxRecommendedChartCells = 65'536;
// A single cell stands for its current region; none for an empty sheet or a region past the
// used extent. A selection of more than model::max_range_cells cells, or a region of more than
// kMaxRecommendedChartCells after the cut, is refused.
CoreResult<std::optional<model::Chart>> query_recommended_chart(const model::Workbook& workbook,
                                                                SheetId sheet,
                                                                const formula::CellRect& selection);

CoreResult<std::vector<model::Picture>> query_sheet_pictures(const model::Workbook& workbook,
                                                             SheetId sheet);

}  // namespace norva::core
