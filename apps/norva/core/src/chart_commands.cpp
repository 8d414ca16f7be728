// The chart commands' payloads, read from requests and written back. Only setChartAnchor has
// its handler here; the others answer a clear fault until the chart handlers exist.

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "descriptors.hpp"
#include "families.hpp"
#include "norva/core_model/chart_json.hpp"
#include "norva/model_sheet/drawing_json.hpp"
#include "norva/model_sheet/picture.hpp"

namespace norva::core {

using namespace commands;

namespace {

const json::ReadPath kBuffered = json::ReadPath::buffered();

json::Result<model::ChartAnchor> read_anchor(const json::Value& value) {
  return model::read_chart_anchor(value, kBuffered);
}
json::Result<model::Chart> read_chart(const json::Value& value) {
  return coremodel::read_chart(value, kBuffered);
}
json::Result<std::vector<model::Series>> read_series(const json::Value& value) {
  return coremodel::read_series_list(value, kBuffered);
}
json::Result<model::DataRef> read_categories(const json::Value& value) {
  return coremodel::read_data_ref(value, kBuffered);
}

struct AnchorWriter {
  void operator()(json::Writer& out, const model::ChartAnchor& anchor) const {
    model::write_chart_anchor_json(out, anchor);
  }
};
struct ChartWriter {
  void operator()(json::Writer& out, const model::Chart& chart) const {
    coremodel::write_json(out, chart);
  }
};
struct SeriesWriter {
  void operator()(json::Writer& out, const std::vector<model::Series>& series) const {
    out.begin_array();
    for (const model::Series& one : series)
      coremodel::write_json(out, one);
    out.end_array();
  }
};
struct DataRefWriter {
  void operator()(json::Writer& out, const model::DataRef& data) const {
    coremodel::write_json(out, data);
  }
};

constexpr auto kAnchor = [](auto member) {
  return json::required("anchor", member, &read_anchor).written_by(AnchorWriter{});
};
constexpr auto kChart = [](auto member) {
  return json::required("chart", member, &read_chart).written_by(ChartWriter{});
};

constexpr json::Struct kAddChart{
    "struct variant NorvaCommand::AddChart", json::required("sheet", &AddChart::sheet),
    kAnchor(&AddChart::anchor), kChart(&AddChart::chart),
    json::defaulted("id", &AddChart::id).unless_none(),
    json::defaulted("name", &AddChart::name).unless_none()};
constexpr json::Struct kInsertPivotChart{
    "struct variant NorvaCommand::InsertPivotChart",
    json::required("sheet", &InsertPivotChart::sheet),
    json::required("pivot", &InsertPivotChart::pivot), kAnchor(&InsertPivotChart::anchor),
    kChart(&InsertPivotChart::chart)};
constexpr json::Struct kUpdateChart{"struct variant NorvaCommand::UpdateChart",
                                    json::required("sheet", &UpdateChart::sheet),
                                    json::required("id", &UpdateChart::id),
                                    kChart(&UpdateChart::chart)};
// The categories may be left out of the object, but stand (null for none) in the array form.
constexpr json::Struct kSetChartSeries{
    "struct variant NorvaCommand::SetChartSeries", json::required("sheet", &SetChartSeries::sheet),
    json::required("id", &SetChartSeries::id),
    json::required("series", &SetChartSeries::series, &read_series).written_by(SeriesWriter{}),
    json::optional("categories", &SetChartSeries::categories, &read_categories)
        .unless_none()
        .written_by(DataRefWriter{})};
constexpr json::Struct kRemoveChart{"struct variant NorvaCommand::RemoveChart",
                                    json::required("sheet", &RemoveChart::sheet),
                                    json::required("id", &RemoveChart::id)};
constexpr json::Struct kSetChartSheet{"struct variant NorvaCommand::SetChartSheet",
                                      json::required("sheet", &SetChartSheet::sheet),
                                      json::required("chartSheet", &SetChartSheet::chart_sheet)};
constexpr json::Struct kSetChartAnchor{
    "struct variant NorvaCommand::SetChartAnchor", json::required("sheet", &SetChartAnchor::sheet),
    json::required("id", &SetChartAnchor::id), kAnchor(&SetChartAnchor::anchor)};

}  // namespace

// The payload is read and written; the handler is not built yet.
#define NORVA_UNBUILT_CHART_COMMAND(P, Fields)                                                   \
  CoreResult<CommandOutcome> Descriptor<P>::apply(ExecContext&, const P&) {                    \
    return std::unexpected(CoreError::Internal{fmt::format(                                      \
        "`{}` needs the chart commands, which are not built", command_tag(Descriptor<P>::kind))}); \
  }                                                                                              \
  NORVA_COMMAND_FIELDS(P, Fields)

NORVA_UNBUILT_CHART_COMMAND(AddChart, kAddChart)
NORVA_UNBUILT_CHART_COMMAND(InsertPivotChart, kInsertPivotChart)
NORVA_UNBUILT_CHART_COMMAND(UpdateChart, kUpdateChart)
NORVA_UNBUILT_CHART_COMMAND(SetChartSeries, kSetChartSeries)
NORVA_UNBUILT_CHART_COMMAND(RemoveChart, kRemoveChart)
NORVA_UNBUILT_CHART_COMMAND(SetChartSheet, kSetChartSheet)

NORVA_COMMAND_FIELDS(SetChartAnchor, kSetChartAnchor)

// Only the anchor changes; the checks stand in the order sheet, anchor, chart.
CoreResult<CommandOutcome> Descriptor<SetChartAnchor>::apply(ExecContext& ctx,
                                                             const SetChartAnchor& command) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, command.sheet); !ok) return std::unexpected(ok.error());
  if (auto fits = model::check_anchor(command.anchor); !fits) {
    return std::unexpected(CoreError(std::move(fits.error())));
  }
  std::vector<model::ChartObject>& charts = (*workbook.sheet_model_mut(command.sheet))->charts;
  auto found = std::ranges::find(charts, command.id, &model::ChartObject::id);
  if (found == charts.end()) {
    return std::unexpected(
        CoreError(model::ModelError::with_id(model::ModelErrorKind::UnknownChart, command.id)));
  }
  SetChartAnchor before{command.sheet, command.id, std::exchange(found->anchor, command.anchor)};
  Patch patch;
  patch.chart_sheets.push_back(command.sheet);
  return CommandOutcome{NorvaCommand{std::move(before)}, std::move(patch)};
}

}  // namespace norva::core
