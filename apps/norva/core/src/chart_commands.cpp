// The chart commands: their payloads, read from requests and written back, and their handlers,
// each answering with the command that undoes it.

#include <algorithm>
#include <utility>

#include "descriptors.hpp"
#include "families.hpp"
#include "norva/core/document_requests.hpp"
#include "norva/core_model/chart_json.hpp"
#include "norva/model_sheet/chart.hpp"
#include "norva/model_sheet/drawing_json.hpp"
#include "norva/model_sheet/picture.hpp"
#include "norva/model_sheet/pivot/book.hpp"

namespace norva::core {

using namespace commands;

namespace {

// The four readers below share this one read path, so anchors, charts, series and categories are
// all read the same way.
const json::ReadPath kBuffered = json::ReadPath::buffered();

// The field descriptions take readers with a single argument, while the model's readers also want
// a read path; these small functions fix that second argument.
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

// The writers hold no state, so they can be part of the constexpr field descriptions below.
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
// Writes the series as one JSON array in list order; an empty list comes out as an empty array.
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

// A generic lambda, since the pointer to member has a different type for each command. AddChart,
// InsertPivotChart and SetChartAnchor thus share one field name, reader and writer for the anchor.
constexpr auto kAnchor = [](auto member) {
  return json::required("anchor", member, &read_anchor).written_by(AnchorWriter{});
};
// Does for the chart what kAnchor does for the anchor, in the three commands that carry a whole
// chart: AddChart, InsertPivotChart and UpdateChart.
constexpr auto kChart = [](auto member) {
  return json::required("chart", member, &read_chart).written_by(ChartWriter{});
};

// Sheet, anchor and chart must be present, while id and name may be missing; apply then hands the
// model id 0 and an empty name.
constexpr json::Struct kAddChart{
    "struct variant NorvaCommand::AddChart", json::required("sheet", &AddChart::sheet),
    kAnchor(&AddChart::anchor), kChart(&AddChart::chart),
    json::defaulted("id", &AddChart::id).unless_none(),
    json::defaulted("name", &AddChart::name).unless_none()};
// Takes no id or name: apply passes 0 and an empty name, the same values AddChart uses when its
// own are missing.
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

// Pairs each command type with its field description above. A new chart command needs both a
// description and a line here.
NORVA_COMMAND_FIELDS(AddChart, kAddChart)
NORVA_COMMAND_FIELDS(InsertPivotChart, kInsertPivotChart)
NORVA_COMMAND_FIELDS(UpdateChart, kUpdateChart)
NORVA_COMMAND_FIELDS(SetChartSeries, kSetChartSeries)
NORVA_COMMAND_FIELDS(RemoveChart, kRemoveChart)
NORVA_COMMAND_FIELDS(SetChartSheet, kSetChartSheet)
NORVA_COMMAND_FIELDS(SetChartAnchor, kSetChartAnchor)

namespace {

// Wraps a model error as a core error, so that the handlers below can return failures of model
// calls in their own result type.
CoreError model_failure(model::ModelError error) { return CoreError(std::move(error)); }

// The chart's kind is a variant, so the test asks which alternative it holds and not for a type
// name.
bool is_unsupported(const model::Chart& chart) {
  return std::holds_alternative<coremodel::UnsupportedChart>(chart.kind);
}

// A chart held as raw drawing markup keeps that markup: it can be moved and removed, not edited.
CoreResult<void> refuse_unsupported(const model::Chart& chart) {
  if (!is_unsupported(chart)) return {};
  return std::unexpected(model_failure(model::ModelError::with_text(
      model::ModelErrorKind::InvalidChart, "unsupported chart type")));
}

// Looks at the chart already stored, where the overload above looks at one that is passed in.
// UpdateChart needs both, since neither the old nor the new chart may be raw markup.
CoreResult<void> refuse_unsupported(const model::Workbook& workbook, SheetId sheet,
                                    std::uint32_t id) {
  // An id that finds no chart passes this check. The caller goes on to the model's update, and any
  // error from there is returned.
  const model::ChartObject* stored = model::chart_by_id(workbook, sheet, id);
  return stored ? refuse_unsupported(stored->chart) : CoreResult<void>{};
}

// Builds the success result of every chart command: the inverse for undo, and a patch that names
// the one sheet whose charts changed.
CommandOutcome chart_outcome(SheetId sheet, NorvaCommand inverse) {
  Patch patch;
  patch.chart_sheets.push_back(sheet);
  return CommandOutcome{std::move(inverse), std::move(patch)};
}

// Shared end of AddChart and InsertPivotChart. The caller must have checked the sheet already,
// because this function does not.
CoreResult<CommandOutcome> add_chart_object(model::Workbook& workbook, SheetId sheet,
                                            model::ChartObject object) {
  // Has to come before the add: the object is moved into the model on the next step, and a refusal
  // must leave the workbook as it was.
  if (auto ok = refuse_unsupported(object.chart); !ok) return std::unexpected(ok.error());
  auto added = model::add_chart(workbook, sheet, std::move(object));
  if (!added) return std::unexpected(model_failure(std::move(added.error())));
  // The inverse uses the id that the model returned, not the one in the command, which may have
  // been 0.
  return chart_outcome(sheet, NorvaCommand{RemoveChart{sheet, *added}});
}

// The sheet's list before a change, for the inverse that puts it back whole.
CommandOutcome restoring_outcome(SheetId sheet, std::vector<model::ChartObject> before) {
  return chart_outcome(sheet, NorvaCommand{RestoreCharts{sheet, std::move(before)}});
}

}  // namespace

CoreResult<CommandOutcome> Descriptor<AddChart>::apply(ExecContext& ctx, const AddChart& command) {
  if (auto ok = require_sheet(ctx.workbook(), command.sheet); !ok) {
    return std::unexpected(ok.error());
  }
  // The object is filled by position: id, name, anchor, pivot, chart. The empty fourth value means
  // that this chart is tied to no pivot.
  return add_chart_object(ctx.workbook(), command.sheet,
                          {command.id.value_or(0), command.name.value_or(std::string()),
                           command.anchor, std::nullopt, command.chart});
}

CoreResult<CommandOutcome> Descriptor<InsertPivotChart>::apply(ExecContext& ctx,
                                                               const InsertPivotChart& command) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, command.sheet); !ok) return std::unexpected(ok.error());
  // Checked ahead of the pivot, so a command with both an unsupported chart and an unknown pivot
  // fails with the chart error. add_chart_object makes the same check again, which changes nothing
  // here.
  if (auto ok = refuse_unsupported(command.chart); !ok) return std::unexpected(ok.error());
  // Must precede the add, since the new chart stores this pivot id as its source link.
  if (!model::find_pivot(workbook, command.pivot)) {
    return std::unexpected(model_failure(
        model::ModelError::with_id(model::ModelErrorKind::UnknownPivot, command.pivot)));
  }
  return add_chart_object(workbook, command.sheet,
                          {0, std::string(), command.anchor, command.pivot, command.chart});
}

CoreResult<CommandOutcome> Descriptor<UpdateChart>::apply(ExecContext& ctx,
                                                          const UpdateChart& command) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, command.sheet); !ok) return std::unexpected(ok.error());
  if (auto ok = refuse_unsupported(command.chart); !ok) return std::unexpected(ok.error());
  // The stored chart is tested as well: replacing it would discard the raw drawing markup that it
  // keeps.
  if (auto ok = refuse_unsupported(workbook, command.sheet, command.id); !ok) {
    return std::unexpected(ok.error());
  }
  // A full copy taken before the update, as the old chart is gone afterwards. If the update fails,
  // the copy is simply dropped.
  std::vector<model::ChartObject> before = workbook.sheet_model(command.sheet).charts;
  if (auto updated = model::update_chart(workbook, command.sheet, command.id, command.chart);
      !updated) {
    return std::unexpected(model_failure(std::move(updated.error())));
  }
  return restoring_outcome(command.sheet, std::move(before));
}

CoreResult<CommandOutcome> Descriptor<SetChartSeries>::apply(ExecContext& ctx,
                                                             const SetChartSeries& command) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, command.sheet); !ok) return std::unexpected(ok.error());
  // Looked up here and not left to the update, because the new chart is built from the stored one
  // and the pointer must not be null below.
  const model::ChartObject* stored = model::chart_by_id(workbook, command.sheet, command.id);
  if (!stored) {
    return std::unexpected(
        model_failure(model::ModelError::with_id(model::ModelErrorKind::UnknownChart, command.id)));
  }
  if (auto ok = refuse_unsupported(stored->chart); !ok) return std::unexpected(ok.error());
  // Works on a copy, so the stored chart stays untouched until the model accepts the whole new
  // one.
  model::Chart chart = stored->chart;
  // Each exchange puts the new value into the copy and hands the old one to the inverse. With
  // series A and B and categories X stored, a command with series C and no categories leaves C and
  // none in the copy, and A, B and X in the inverse. Absent categories therefore clear the stored
  // ones; they do not keep them.
  SetChartSeries before{command.sheet, command.id, std::exchange(chart.series, command.series),
                        std::exchange(chart.categories, command.categories)};
  if (auto updated = model::update_chart(workbook, command.sheet, command.id, std::move(chart));
      !updated) {
    return std::unexpected(model_failure(std::move(updated.error())));
  }
  // The inverse is the same kind of command with the old values, so the sheet's chart list need
  // not be copied as in UpdateChart.
  return chart_outcome(command.sheet, NorvaCommand{std::move(before)});
}

CoreResult<CommandOutcome> Descriptor<RemoveChart>::apply(ExecContext& ctx,
                                                          const RemoveChart& command) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, command.sheet); !ok) return std::unexpected(ok.error());
  // Keeps the whole list and not just the removed chart, so its place is kept too: with charts 4,
  // 7 and 9, removing 7 gives an inverse that still holds 4, 7, 9 in that order.
  std::vector<model::ChartObject> before = workbook.sheet_model(command.sheet).charts;
  // There is no check for raw markup here, because such a chart may be removed.
  if (auto removed = model::remove_chart(workbook, command.sheet, command.id); !removed) {
    return std::unexpected(model_failure(std::move(removed.error())));
  }
  return restoring_outcome(command.sheet, std::move(before));
}

// The only chart command that changes a sheet record: the page redraws the tabs.
CoreResult<CommandOutcome> Descriptor<SetChartSheet>::apply(ExecContext& ctx,
                                                            const SetChartSheet& command) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, command.sheet); !ok) return std::unexpected(ok.error());
  // Reads the old flag before it is overwritten. This must follow the sheet check, since the
  // sheet's model is looked up by the id in the command.
  SetChartSheet before{command.sheet, workbook.sheet_model(command.sheet).chart_sheet};
  if (auto set = model::set_chart_sheet(workbook, command.sheet, command.chart_sheet); !set) {
    return std::unexpected(model_failure(std::move(set.error())));
  }
  CommandOutcome outcome = chart_outcome(command.sheet, NorvaCommand{before});
  // Taken after the change, so the sheet infos in the patch are those of the changed workbook.
  outcome.patch.sheets = sheet_infos(workbook);
  return outcome;
}

// Only the anchor changes; the checks stand in the order sheet, anchor, chart.
CoreResult<CommandOutcome> Descriptor<SetChartAnchor>::apply(ExecContext& ctx,
                                                             const SetChartAnchor& command) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, command.sheet); !ok) return std::unexpected(ok.error());
  // The model returns the anchor it replaced, which saves a lookup beforehand. Charts held as raw
  // markup are not refused, because they may be moved.
  auto previous = model::set_chart_anchor(workbook, command.sheet, command.id, command.anchor);
  if (!previous) return std::unexpected(model_failure(std::move(previous.error())));
  return chart_outcome(command.sheet,
                       NorvaCommand{SetChartAnchor{command.sheet, command.id, *previous}});
}

}  // namespace norva::core
