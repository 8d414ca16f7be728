#pragma once
// What the data-tool commands share: the summary functions' JSON form, the range check of their
// frame, and the application of outline line changes as row and column restores.

#include <span>
#include <string_view>
#include <vector>

#include "descriptors.hpp"
#include "norva/model_sheet/outline.hpp"
#include "norva/platform/worker_pool.hpp"

namespace norva::core {

// The summary functions in their wire order; a pivot table's distinct count is not one.
inline constexpr std::string_view kSummaryFuncs[] = {
    "sum", "count", "average", "max", "min", "product", "countNums", "stdDev", "stdDevP",
    "var", "varP"};
platform::json::Result<model::AggFunc> read_summary_func(const platform::json::Value& value);
void write_summary_func(platform::json::Writer& writer, model::AggFunc function);

// The sheet is live and the rectangle lies on the grid in order with at most
// `model::max_range_cells` cells.
CoreResult<void> check_tool_range(const model::Workbook& workbook, SheetId sheet,
                                  const CellRect& rect);

// The rows of [first, last] whose cells in the key columns no earlier row repeats, ascending:
// texts match without regard to case, other values by kind and value. The same for any number
// of the pool's threads.
std::vector<std::uint32_t> distinct_rows(const model::Workbook& workbook, SheetId sheet,
                                         std::uint32_t first, std::uint32_t last,
                                         std::span<const std::uint32_t> keys,
                                         platform::WorkerPool& pool);

// The cells a flash fill's learnt program writes in column `col` over its region: the rows whose
// target is empty and whose read columns hold something, each with its output as text that stays
// what it shows; "invalid range" for a region or program off the grid or its columns.
CoreResult<std::vector<commands::SavedCell>> flash_pattern_cells(const model::Workbook& workbook,
                                                       SheetId sheet, std::uint32_t col,
                                                       const commands::FlashPattern& pattern);

// Applies one axis's outline changes as one restoreRows or restoreCols; the change set lists
// every sheet's record. Nothing for no change.
CoreResult<CommandOutcome> apply_outline_lines(ExecContext& ctx, SheetId sheet, bool columns,
                                               const std::vector<model::OutlineChange>& changes);

}  // namespace norva::core
