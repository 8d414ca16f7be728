#include <algorithm>

#include "descriptors.hpp"
#include "families.hpp"
#include "norva/core/document_requests.hpp"
#include "norva/core/images.hpp"
#include "norva/core/region.hpp"
#include "norva/model_sheet/drawing_json.hpp"
#include "norva/model_sheet/picture.hpp"
#include "norva/model_sheet/sortfilter_workbook.hpp"
#include "norva/model_sheet/sparkline.hpp"
#include "norva/model_sheet/sparkline_json.hpp"
#include "norva/model_sheet/table_list.hpp"

namespace norva::core {

using namespace commands;

namespace {

model::SheetModel& writable_model(model::Workbook& workbook, SheetId sheet) {
  // The sheet is live (checked by the caller), so the model can always be made.
  return **workbook.sheet_model_mut(sheet);
}

// Which rows a filter hides lives in the row records, which the filter commands restore
// themselves; this puts back only the filter and sort records. A state from a request is checked
// and ordered as any stored one; a refused sort state leaves the filter as it was.
CoreResult<CommandOutcome> restore_filter_state(ExecContext& ctx, const RestoreFilterState& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  RestoreFilterState before = capture_filter_state(workbook, c.sheet);
  if (auto set = model::set_filter_state(workbook, c.sheet, c.auto_filter); !set) {
    return std::unexpected(CoreError(std::move(set.error())));
  }
  if (auto set = model::set_sort_state(workbook, c.sheet, c.sort_state); !set) {
    writable_model(workbook, c.sheet).auto_filter = std::move(before.auto_filter);
    return std::unexpected(CoreError(std::move(set.error())));
  }
  return CommandOutcome{NorvaCommand{std::move(before)}, sheets_patch(workbook)};
}

}  // namespace

CoreResult<CommandOutcome> Descriptor<RestoreFilterState>::apply(
    ExecContext& ctx, const RestoreFilterState& command) {
  return restore_filter_state(ctx, command);
}
namespace {
json::Result<std::vector<model::ChartObject>> read_chart_objects(const json::Value& value) {
  return json::read_list<model::ChartObject>(value, [](const json::Value& chart) {
    return model::read_chart_object(chart, json::ReadPath::buffered());
  });
}
constexpr json::Struct kRestoreCharts{
    "struct variant NorvaCommand::RestoreCharts", json::required("sheet", &RestoreCharts::sheet),
    json::required("charts", &RestoreCharts::charts, &read_chart_objects)};
}  // namespace
NORVA_COMMAND_FIELDS(RestoreCharts, kRestoreCharts)

CoreResult<CommandOutcome> Descriptor<RestoreCharts>::apply(ExecContext& ctx,
                                                            const RestoreCharts& command) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, command.sheet); !ok) return std::unexpected(ok.error());
  RestoreCharts before{command.sheet, workbook.sheet_model(command.sheet).charts};
  // The list may come from a request: anchors and ids are checked before it replaces the old one.
  if (auto set = model::set_sheet_charts(workbook, command.sheet, command.charts); !set) {
    return std::unexpected(CoreError(std::move(set.error())));
  }
  Patch patch;
  patch.chart_sheets.push_back(command.sheet);
  return CommandOutcome{NorvaCommand{std::move(before)}, std::move(patch)};
}
namespace {
json::Result<std::vector<model::SparklineGroup>> read_groups(const json::Value& value) {
  return model::read_sparkline_groups(value, json::ReadPath::buffered());
}
constexpr json::Struct kSetSparklineGroups{
    "struct variant NorvaCommand::SetSparklineGroups",
    json::required("sheet", &SetSparklineGroups::sheet),
    json::required("groups", &SetSparklineGroups::groups, &read_groups)};
}  // namespace
NORVA_COMMAND_FIELDS(SetSparklineGroups, kSetSparklineGroups)

// The model checks each group and keeps one sparkline per cell; its previous list is the undo.
CoreResult<CommandOutcome> Descriptor<SetSparklineGroups>::apply(
    ExecContext& ctx, const SetSparklineGroups& command) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, command.sheet); !ok) return std::unexpected(ok.error());
  auto previous = model::set_sparkline_groups(workbook, command.sheet, command.groups);
  if (!previous) return std::unexpected(CoreError(std::move(previous.error())));
  Patch patch;
  patch.sparkline_sheets.push_back(command.sheet);
  return CommandOutcome{NorvaCommand{SetSparklineGroups{command.sheet, std::move(*previous)}},
                        std::move(patch)};
}

}  // namespace norva::core
