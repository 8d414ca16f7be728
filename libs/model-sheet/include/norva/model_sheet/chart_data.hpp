#pragma once
// What a chart shows, read from the cells at the moment it is asked for, and the chart proposed
// for a block of cells.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "norva/model_sheet/chart.hpp"

namespace norva::model {

using coremodel::ChartDataExtras;
using coremodel::ChartSeriesData;
using coremodel::SeriesCache;

// A number labelled with its General text, a text with itself, a blank with the empty text.
std::vector<LabelledValue> chart_point_labels(const std::vector<ChartValue>& values);

// Every series' name, categories, values, x values and formats, and the chart's title; nothing
// for a chart held as markup. References that cannot be read fall back to their caches.
ChartSeriesData resolve_chart_data(const Workbook& workbook, const Chart& chart, SheetId sheet);
// Per series the custom error amounts and the texts of a label range; empty when no series has
// either.
std::vector<ChartDataExtras> resolve_series_extras(const Workbook& workbook, const Chart& chart,
                                                   SheetId sheet);
// The data of the stored chart with the id, or "unknown chart <id>".
std::expected<ChartSeriesData, ModelError> chart_data(const Workbook& workbook, SheetId sheet,
                                                      std::uint32_t id);

enum class CellKind : std::uint8_t { Empty, Number, Other };

// The sheet name as it stands before "!" in a chart reference: quoted (inner apostrophes
// doubled) unless it is a plain name that cannot be read as a cell address or a logical.
std::string quote_chart_sheet_name(std::string_view name);
// "Sheet!$B$2:$B$9" for two corners relative to (r0, c0); a single cell when they are equal.
std::string chart_range_ref_text(std::string_view sheet, std::uint32_t r0, std::uint32_t c0,
                                 std::uint32_t first_row, std::uint32_t first_col,
                                 std::uint32_t last_row, std::uint32_t last_col);
// A clustered column chart over the block whose top-left cell is (r0, c0): headers, categories
// and the series' direction read off the kinds of its cells; none without a number to plot.
std::optional<Chart> recommend_chart(std::string_view sheet, std::uint32_t r0, std::uint32_t c0,
                                     const std::vector<std::vector<CellKind>>& kinds);

}  // namespace norva::model
