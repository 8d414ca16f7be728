#pragma once
// The pivot commands' helpers that change no pivot table: the sheets added for pivot output and
// the sources that commands and requests name.

#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "norva/core/doc.hpp"
#include "norva/core/query_reply.hpp"
#include "norva/model_sheet/pivot/json.hpp"

namespace norva::core {

// A sheet added for pivot output: the command that removes it again, its id, and the patch of
// its addition.
struct NewPivotSheet {
  NorvaCommand inverse;
  SheetId sheet = 0;
  Patch patch;
};

// Runs an edit of pivot tables as the pivot commands do: the pivot state and the cells the
// outputs overwrite are imaged and put back when it fails; the inverse restores both and the
// patch lists the re-rendered outputs.
CoreResult<CommandOutcome> apply_pivot_edit(
    ExecContext& ctx,
    const std::function<std::expected<formula::RecalcOutcome, model::ModelError>()>& edit);

// Refused while the sheet of one of the pivot tables (those that exist) locks pivot tables.
CoreResult<void> pivot_tables_unlocked(const model::Workbook& workbook,
                                       std::span<const std::uint32_t> ids);

// The "invalid pivot table" error with its detail.
CoreError invalid_pivot(std::string detail);
// Each of [ ] : * ? / \ replaced by "_".
std::string underscore_sheet_name_marks(std::string_view text);
// A sheet named after the proposal (sanitised, trimmed of apostrophes and white space, at most
// 31 characters, "(blank)" when nothing is left, " (2)", " (3)", ... while the name is taken),
// placed at the tab position of `position` when given.
CoreResult<NewPivotSheet> add_unique_sheet(ExecContext& ctx, std::string_view proposal,
                                           std::optional<SheetId> position);
// "Sheet" and the first number whose name no sheet has, compared in lower case.
CoreResult<NewPivotSheet> add_numbered_sheet(ExecContext& ctx, std::optional<SheetId> position);
// The source as a cache keeps it: a single cell stands for its table or current region, a name
// for a table of that name or else a defined name.
CoreResult<model::PivotSource> resolve_pivot_source(const model::Workbook& workbook,
                                                    const model::PivotSourceSpec& wanted);

// A report-filter item that gets a page of its own, with its display text.
struct ReportFilterPage {
  std::uint32_t item = 0;
  std::string label;
};
// The items of the filter field that occur in the records and that its selection lets through
// (a selection of exactly one item lets every item through), in the field's item order.
std::vector<ReportFilterPage> report_filter_pages(const model::PivotTable& table,
                                                  const model::PivotCache& cache,
                                                  std::uint32_t field);

// The role of the cell in the first pivot output of its sheet that has a cell there.
std::optional<PivotCellInfo> pivot_cell_info(const model::Workbook& workbook,
                                             const formula::CellRef& cell);
// The sheet's pivot tables as range snapshots list them.
std::vector<PivotInfo> sheet_pivot_infos(const model::Workbook& workbook, SheetId sheet);
// The pivot queries; none changes the workbook.
CoreResult<PivotSourceInfo> query_pivot_info(const model::Workbook& workbook, std::uint32_t id);
// Nothing when no table's location holds the cell.
CoreResult<std::optional<PivotAtReply>> query_pivot_at(const model::Workbook& workbook,
                                                       SheetId sheet, std::uint32_t row,
                                                       std::uint32_t col);
CoreResult<std::vector<PivotItemInfo>> query_pivot_items(const model::Workbook& workbook,
                                                         std::uint32_t id, std::uint32_t field);
// Every pivot table of the workbook, sheets in tab order, each sheet's in its own order.
std::vector<PivotListing> list_pivot_tables(const model::Workbook& workbook);
CoreResult<std::vector<PivotRecommendation>> query_recommend_pivots(
    const model::Workbook& workbook, const model::PivotSourceSpec& source);

}  // namespace norva::core
