#include <algorithm>

#include "descriptors.hpp"
#include "families.hpp"
#include "norva/core/document_requests.hpp"
#include "norva/core/images.hpp"
#include "norva/core/region.hpp"
#include "norva/model_sheet/drawing_json.hpp"
#include "norva/model_sheet/picture.hpp"
#include "norva/model_sheet/table_list.hpp"

namespace norva::core {

using namespace commands;

namespace {

CoreError model_error(model::ModelError error) {
  return CoreError(std::move(error));
}

model::SheetModel& writable_model(model::Workbook& workbook, SheetId sheet) {
  // The sheet is live (checked by the caller), so the model can always be made.
  return **workbook.sheet_model_mut(sheet);
}

CoreResult<CommandOutcome> restore_tables(ExecContext& ctx, const RestoreTables& c) {
  model::Workbook& workbook = ctx.workbook();
  // An empty list for a sheet that is gone (its deletion is undone elsewhere) has nothing to do.
  if (c.tables.empty() && !workbook.is_live(c.sheet)) {
    return CommandOutcome{NorvaCommand{commands::Compound{}}, Patch{}};
  }
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  std::vector<model::Table> before = workbook.sheet_model(c.sheet).tables;
  auto done = model::set_sheet_tables(workbook, c.sheet, c.tables);
  if (!done) return std::unexpected(model_error(std::move(done.error())));
  Patch patch = note_changed_cells(ctx.doc, {}, std::move(*done));
  merge_patch(patch, sheets_patch(workbook));
  return CommandOutcome{NorvaCommand{RestoreTables{c.sheet, std::move(before)}}, std::move(patch)};
}

CoreResult<CommandOutcome> rename_table_column(ExecContext& ctx, const RenameTableColumn& c) {
  model::Workbook& workbook = ctx.workbook();
  const auto found = workbook.find_table_by_id(c.table);
  std::string old_name;
  if (found) {
    const auto& columns = workbook.sheet_model(found->first).tables[found->second].columns;
    if (c.column < columns.size()) old_name = columns[c.column].name;
  }
  auto done = workbook.rename_table_column(c.table, c.column, c.name);
  if (!done) return std::unexpected(model_error(std::move(done.error())));
  Patch patch = note_changed_cells(ctx.doc, {}, std::move(*done));
  return CommandOutcome{NorvaCommand{RenameTableColumn{c.table, c.column, std::move(old_name)}},
                        std::move(patch)};
}

// The cells whose note, comment or link mark the restore may change are drawn again; a link
// mark shows only on stored cells.
std::vector<CellRef> annotation_cells(const model::Workbook& workbook, SheetId sheet,
                                      const RestoreAnnotations& a) {
  std::vector<CellRef> cells;
  for (const model::Note& note : a.notes)
    cells.push_back({sheet, note.row, note.col});
  for (const model::Thread& thread : a.threads)
    cells.push_back({sheet, thread.row, thread.col});
  for (const model::Hyperlink& link : a.hyperlinks) {
    walk_region(workbook, {sheet, link.r0, link.c0, link.r1, link.c1},
                [&](const VisitedCell& cell) {
                  cells.push_back({sheet, cell.row, cell.col});
                  return true;
                });
  }
  return cells;
}

CoreResult<CommandOutcome> restore_annotations(ExecContext& ctx, const RestoreAnnotations& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  model::SheetModel& m = writable_model(workbook, c.sheet);
  RestoreAnnotations before{c.sheet, std::exchange(m.notes, c.notes),
                            std::exchange(m.threads, c.threads),
                            std::exchange(m.hyperlinks, c.hyperlinks)};
  std::vector<CellRef> redrawn = annotation_cells(workbook, c.sheet, before);
  std::vector<CellRef> now = annotation_cells(workbook, c.sheet, c);
  redrawn.insert(redrawn.end(), now.begin(), now.end());
  Patch patch;
  patch.cells = patch_cells_by_sheet(workbook, std::move(redrawn));
  return CommandOutcome{NorvaCommand{std::move(before)}, std::move(patch)};
}

CoreResult<CommandOutcome> restore_persons(ExecContext& ctx, const RestorePersons& c) {
  std::vector<model::Person> before = std::exchange(ctx.workbook().persons, c.persons);
  return CommandOutcome{NorvaCommand{RestorePersons{std::move(before)}}, Patch{}};
}

// Which rows a filter hides lives in the row records, which the filter commands restore
// themselves; this puts back only the filter and sort records.
CoreResult<CommandOutcome> restore_filter_state(ExecContext& ctx, const RestoreFilterState& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  RestoreFilterState before = capture_filter_state(workbook, c.sheet);
  model::SheetModel& m = writable_model(workbook, c.sheet);
  m.auto_filter = c.auto_filter;
  m.sort_state = c.sort_state;
  return CommandOutcome{NorvaCommand{std::move(before)}, sheets_patch(workbook)};
}

// One sheet's whole list of rules, validations, charts or sparkline groups; the patch names the
// sheet in the list the page redraws it from.
template <class Command, class Record, std::vector<Record> model::SheetModel::*List,
          std::vector<Record> Command::*Field, std::vector<SheetId> Patch::*Redrawn>
CoreResult<CommandOutcome> restore_sheet_list(ExecContext& ctx, const Command& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  Command before{c.sheet, std::exchange(writable_model(workbook, c.sheet).*List, c.*Field)};
  Patch patch;
  (patch.*Redrawn).push_back(c.sheet);
  return CommandOutcome{NorvaCommand{std::move(before)}, std::move(patch)};
}

// Each live sheet that holds records now (`holding`) or in the image takes the image's records,
// or none when the image has no entry for it; those sheets are returned, ascending.
template <class Entry, class Apply>
std::vector<SheetId> restore_per_sheet(model::Workbook& workbook, const std::vector<Entry>& image,
                                       std::vector<SheetId> holding, Apply apply) {
  for (const Entry& entry : image)
    holding.push_back(entry.sheet);
  std::ranges::sort(holding);
  holding.erase(std::unique(holding.begin(), holding.end()), holding.end());
  std::erase_if(holding, [&](SheetId sheet) { return !workbook.is_live(sheet); });
  for (SheetId sheet : holding) {
    auto entry = std::ranges::find(image, sheet, &Entry::sheet);
    apply(writable_model(workbook, sheet), entry == image.end() ? nullptr : &*entry);
  }
  return holding;
}

template <class Entry>
std::vector<SheetId> sheets_of(const std::vector<Entry>& image) {
  std::vector<SheetId> sheets;
  for (const Entry& entry : image)
    sheets.push_back(entry.sheet);
  return sheets;
}

CoreResult<CommandOutcome> restore_pivots(ExecContext& ctx, const RestorePivots& c) {
  model::Workbook& workbook = ctx.workbook();
  RestorePivots before = capture_pivots(workbook);
  workbook.pivot_caches = c.caches;
  Patch patch;
  patch.pivot_sheets =
      restore_per_sheet(workbook, c.sheets, sheets_of(before.sheets),
                        [](model::SheetModel& m, const PivotSheet* entry) {
                          m.pivots = entry ? entry->pivots : std::vector<model::PivotTable>{};
                          m.pivot_outputs = entry ? entry->outputs : decltype(m.pivot_outputs){};
                        });
  return CommandOutcome{NorvaCommand{std::move(before)}, std::move(patch)};
}

CoreResult<CommandOutcome> restore_slicers(ExecContext& ctx, const RestoreSlicers& c) {
  model::Workbook& workbook = ctx.workbook();
  RestoreSlicers before = capture_slicers(workbook);
  workbook.slicer_caches = c.caches;
  restore_per_sheet(workbook, c.sheets, sheets_of(before.sheets),
                    [](model::SheetModel& m, const SheetRecords<model::Slicer>* entry) {
                      m.slicers = entry ? entry->records : std::vector<model::Slicer>{};
                    });
  return CommandOutcome{NorvaCommand{std::move(before)}, sheets_patch(workbook)};
}

}  // namespace

CoreResult<CommandOutcome> Descriptor<RestoreTables>::apply(ExecContext& ctx,
                                                            const RestoreTables& command) {
  return restore_tables(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<RenameTableColumn>::apply(ExecContext& ctx,
                                                                const RenameTableColumn& command) {
  return rename_table_column(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<RestoreAnnotations>::apply(
    ExecContext& ctx, const RestoreAnnotations& command) {
  return restore_annotations(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<RestorePersons>::apply(ExecContext& ctx,
                                                             const RestorePersons& command) {
  return restore_persons(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<RestoreFilterState>::apply(
    ExecContext& ctx, const RestoreFilterState& command) {
  return restore_filter_state(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<RestoreCfRules>::apply(ExecContext& ctx,
                                                             const RestoreCfRules& command) {
  return restore_sheet_list<RestoreCfRules, model::CfRule, &model::SheetModel::cf_rules,
                            &RestoreCfRules::rules, &Patch::cf_sheets>(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<RestoreValidations>::apply(
    ExecContext& ctx, const RestoreValidations& command) {
  return restore_sheet_list<RestoreValidations, model::DataValidation,
                            &model::SheetModel::validations, &RestoreValidations::validations,
                            &Patch::cf_sheets>(ctx, command);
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
CoreResult<CommandOutcome> Descriptor<SetSparklineGroups>::apply(
    ExecContext& ctx, const SetSparklineGroups& command) {
  return restore_sheet_list<SetSparklineGroups, model::SparklineGroup,
                            &model::SheetModel::sparkline_groups, &SetSparklineGroups::groups,
                            &Patch::sparkline_sheets>(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<RestorePivots>::apply(ExecContext& ctx,
                                                            const RestorePivots& command) {
  return restore_pivots(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<RestoreSlicers>::apply(ExecContext& ctx,
                                                             const RestoreSlicers& command) {
  return restore_slicers(ctx, command);
}

}  // namespace norva::core
