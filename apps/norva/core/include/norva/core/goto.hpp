#pragma once
// Go To Special: the cells of a sheet with a given property, as rectangles the page selects.
// Reads the workbook only.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "norva/core/core_error.hpp"
#include "norva/core/request.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::core {

// Blanks and the row and column differences look at every position of the area they cover.
inline constexpr std::uint64_t kGoToScanCells = 4'000'000;
inline constexpr std::size_t kGoToRunPairs = 10'000;
inline constexpr std::size_t kGoToTracedCells = 100'000;
inline constexpr std::size_t kGoToRects = 10'000;
// A precedent rectangle, cut to the used extent, may span this many rows.
inline constexpr std::uint32_t kPrecedentRows = 10'001;

// Absent types admit all four.
CoreResult<std::vector<CellRect>> go_to_special(const model::Workbook& workbook,
                                                const requests::GoToSpecial& request);

// What makes two cells differ for the row and column differences: emptiness, formula against
// value, the value with its kind, or the formula with its relative references lined up.
std::string difference_key(const model::Workbook& workbook, const formula::CellRef& cell);

using LineRun = std::pair<std::uint32_t, std::uint32_t>;

// One block per pair of a row run and a column run, row runs outermost.
std::vector<model::CellRect> visible_blocks(std::span<const LineRun> row_runs,
                                            std::span<const LineRun> col_runs);

// Every range of every rule, rule by rule in stored order.
std::vector<model::CellRect> validation_ranges(std::span<const model::DataValidation> rules);
std::vector<model::CellRect> cf_rule_ranges(std::span<const model::CfRule> rules);

// The cells of the precedent rectangles on `sheet`, cut to the used extent and to
// `kPrecedentRows` rows each, row by row, so that a whole-column reference stays a bounded walk.
std::vector<std::pair<std::uint32_t, std::uint32_t>> precedent_cells_on_sheet(
    std::span<const model::SheetRect> precedents, formula::SheetId sheet,
    std::optional<std::pair<std::uint32_t, std::uint32_t>> used_extent);

std::vector<std::pair<std::uint32_t, std::uint32_t>> dependents_on_sheet(
    std::span<const formula::CellRef> dependents, formula::SheetId sheet);

// Cells in ascending (row, col) order joined into row runs and the runs into rectangles, sorted
// by top row then left column; more than `kGoToRects` rectangles is "invalid range".
CoreResult<std::vector<model::CellRect>> cells_to_rects(
    std::span<const std::pair<std::uint32_t, std::uint32_t>> cells);

}  // namespace norva::core
