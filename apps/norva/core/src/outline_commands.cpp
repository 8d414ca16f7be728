// The outline commands: the model works out which lines change, and the changes run as row and
// column restores, whose inverses undo them.
#include "data_tools.hpp"
#include "families.hpp"
#include "norva/core/document_requests.hpp"
#include "norva/model_sheet/outline_grouping.hpp"
#include "table_steps.hpp"

namespace norva::core {

namespace json = platform::json;
using namespace commands;

namespace {

// The lines' records after the changes (apart), as runs ascending and apart: a group over a
// million rows or every column is a few runs, and so is its way back.
template <class Info>
std::vector<model::RecordRun<Info>> outline_runs(const model::SheetModel& model,
                                                 std::vector<model::OutlineChange> changes) {
  // Sorts the function's own copy. The changes do not overlap, so ordering them by first line is
  // enough to make the runs ascend.
  std::ranges::stable_sort(changes, {}, &model::OutlineChange::first);
  std::vector<model::RecordRun<Info>> runs;
  for (const model::OutlineChange& change : changes) {
    model.for_each_stretch<Info>(change.first, change.last,
                                 [&](std::uint32_t from, std::uint32_t to, const Info& now) {
                                   // Starts from the present record, so settings the outline does
                                   // not own are carried over. Only the flags and the level below
                                   // are replaced.
                                   Info info = now;
                                   // A row the outline shows again is no longer filtered out.
                                   if constexpr (requires { info.filtered; })
                                     info.filtered = info.filtered && change.state.hidden;
                                   // The filtered flag above reads change.state.hidden, the new
                                   // value: a filtered row that stays hidden remains filtered,
                                   // while one that becomes visible loses the mark.
                                   info.hidden = change.state.hidden;
                                   info.collapsed = change.state.collapsed;
                                   info.outline_level = change.state.level;
                                   model::append_record_run(runs, from, to, info);
                                 });
  }
  return runs;
}

}  // namespace

// The one path by which outline changes reach the workbook's lines. It turns them into a
// RestoreRows or RestoreCols and executes that, so the inverse in the outcome comes from the
// restore command. The caller must have checked the sheet, because sheet_model is read here
// without a test.
CoreResult<CommandOutcome> apply_outline_lines(ExecContext& ctx, SheetId sheet, bool columns,
                                               const std::vector<model::OutlineChange>& changes) {
  // No changes is a success, with an empty Compound as the inverse. This lets a caller run both
  // axes without asking whether each has work.
  if (changes.empty()) return CommandOutcome{NorvaCommand{Compound{}}, Patch{}};
  const model::SheetModel& model = ctx.workbook().sheet_model(sheet);
  // Built in plain branches: a throw while a conditional builds its temporary made GCC destroy
  // the other branch's vector too, out of its scope.
  NorvaCommand restore;
  if (columns) {
    restore = NorvaCommand{RestoreCols{sheet, {}, outline_runs<model::ColInfo>(model, changes)}};
  } else {
    restore = NorvaCommand{RestoreRows{sheet, {}, outline_runs<model::RowInfo>(model, changes)}};
  }
  CoreResult<CommandOutcome> done = execute_command(ctx, restore);
  // Read after the command has run, so the patch describes the sheets in their new state.
  if (done) done->patch.sheets = sheet_infos(ctx.workbook());
  return done;
}

namespace {

CoreResult<CommandOutcome> group(ExecContext& ctx, const GroupOutline& c) {
  if (auto ok = require_sheet(ctx.workbook(), c.sheet); !ok) return std::unexpected(ok.error());
  auto changes = model::group_outline(ctx.workbook().sheet_model(c.sheet), c.columns,
                                      std::min(c.i0, c.i1), std::max(c.i0, c.i1), c.ungroup);
  if (!changes) return std::unexpected(CoreError(std::move(changes.error())));
  return apply_outline_lines(ctx, c.sheet, c.columns, *changes);
}

// Unlike grouping, the model call returns the changes directly and has no error to pass on.
CoreResult<CommandOutcome> collapse(ExecContext& ctx, const SetOutlineCollapsed& c) {
  if (auto ok = require_sheet(ctx.workbook(), c.sheet); !ok) return std::unexpected(ok.error());
  return apply_outline_lines(ctx, c.sheet, c.columns,
                             model::set_outline_collapsed(ctx.workbook().sheet_model(c.sheet),
                                                          c.columns, c.index, c.collapsed));
}

CoreResult<CommandOutcome> show_level(ExecContext& ctx, const ShowOutlineLevel& c) {
  if (auto ok = require_sheet(ctx.workbook(), c.sheet); !ok) return std::unexpected(ok.error());
  // Level 0 is raised to 1, and higher levels pass unchanged.
  const std::uint8_t level = std::max<std::uint8_t>(c.level, 1);
  return apply_outline_lines(
      ctx, c.sheet, c.columns,
      model::show_outline_level(ctx.workbook().sheet_model(c.sheet), c.columns, level));
}

// Clears one axis, or both when c.columns is empty. Rows go first, then columns, and the two
// outcomes are gathered in steps so that the caller gets a single one.
CoreResult<CommandOutcome> clear(ExecContext& ctx, const ClearOutline& c) {
  if (auto ok = require_sheet(ctx.workbook(), c.sheet); !ok) return std::unexpected(ok.error());
  table_steps::Steps steps;
  for (const bool columns : {false, true}) {
    if (c.columns && *c.columns != columns) continue;
    // Computed inside the loop, so the column pass works from the sheet as the row pass left it.
    const auto changes = model::clear_outline(ctx.workbook().sheet_model(c.sheet), columns);
    if (auto done = steps.run(apply_outline_lines(ctx, c.sheet, columns, changes)); !done)
      return std::unexpected(done.error());
  }
  // Set once after the last step, and before take, which consumes steps.
  steps.patch().sheets = sheet_infos(ctx.workbook());
  return std::move(steps).take();
}

CoreResult<CommandOutcome> set_props(ExecContext& ctx, const SetOutlineProps& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  // A copy, not a reference, because the call below overwrites the model's own value. The inverse
  // is the same kind of command with the old settings, so undoing it again brings the new ones
  // back.
  const model::OutlineProps before = workbook.sheet_model(c.sheet).outline;
  if (auto ok = workbook.set_outline_props(c.sheet, c.props.summary_below, c.props.summary_right);
      !ok) {
    return std::unexpected(CoreError(std::move(ok.error())));
  }
  return CommandOutcome{NorvaCommand{SetOutlineProps{c.sheet, before}}, sheets_patch(workbook)};
}

// Derives groups for both axes from the cells in a range. A selection of one cell means the whole
// used area, and finding no groups on either axis is an error.
CoreResult<CommandOutcome> auto_outline(ExecContext& ctx, const AutoOutline& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = check_tool_range(workbook, c.sheet, c.rect); !ok)
    return std::unexpected(ok.error());
  CellRect rect = c.rect;
  // With only C3 selected and a used extent of row 9 and column 4, the range becomes rows 0 to 9
  // and columns 0 to 4. A sheet without a used extent fails as an invalid range.
  if (rect.r0 == rect.r1 && rect.c0 == rect.c1) {
    const auto extent = workbook.used_extent(c.sheet);
    if (!extent) return std::unexpected(model::ModelError::invalid_range());
    rect = {0, 0, extent->first, extent->second};
  }
  // Both axes are computed before either is applied, so the column groups do not depend on the row
  // changes. One axis may be empty, in which case its step below does nothing.
  const model::AutoOutline outline =
      model::compute_auto_outline(workbook, {c.sheet, rect.r0, rect.c0, rect.r1, rect.c1});
  if (outline.rows.empty() && outline.cols.empty()) {
    return std::unexpected(CoreError(model::ModelError::with_text(
        model::ModelErrorKind::InvalidRule, "cannot create an outline")));
  }
  table_steps::Steps steps;
  if (auto done = steps.run(apply_outline_lines(ctx, c.sheet, false, outline.rows)); !done)
    return std::unexpected(done.error());
  if (auto done = steps.run(apply_outline_lines(ctx, c.sheet, true, outline.cols)); !done)
    return std::unexpected(done.error());
  steps.patch().sheets = sheet_infos(workbook);
  return std::move(steps).take();
}

// The command stores a bool named columns, while the payload has a key named axis; the reader and
// writer given here convert between the two.
constexpr json::Struct kGroupOutline{
    "struct variant NorvaCommand::GroupOutline", json::required("sheet", &GroupOutline::sheet),
    json::required("axis", &GroupOutline::columns, ColumnsAxisReader{})
        .written_by(&write_columns_axis),
    json::required("i0", &GroupOutline::i0), json::required("i1", &GroupOutline::i1),
    json::required("ungroup", &GroupOutline::ungroup)};
constexpr json::Struct kSetOutlineCollapsed{
    "struct variant NorvaCommand::SetOutlineCollapsed",
    json::required("sheet", &SetOutlineCollapsed::sheet),
    json::required("axis", &SetOutlineCollapsed::columns, ColumnsAxisReader{})
        .written_by(&write_columns_axis),
    json::required("index", &SetOutlineCollapsed::index),
    json::required("collapsed", &SetOutlineCollapsed::collapsed)};
constexpr json::Struct kShowOutlineLevel{
    "struct variant NorvaCommand::ShowOutlineLevel",
    json::required("sheet", &ShowOutlineLevel::sheet),
    json::required("axis", &ShowOutlineLevel::columns, ColumnsAxisReader{})
        .written_by(&write_columns_axis),
    json::required("level", &ShowOutlineLevel::level)};
// Here the axis is defaulted, not required: the member is an optional bool, and leaving it empty
// is how both axes are cleared.
constexpr json::Struct kClearOutline{
    "struct variant NorvaCommand::ClearOutline", json::required("sheet", &ClearOutline::sheet),
    json::defaulted("axis", &ClearOutline::columns, ColumnsAxisReader{})
        .written_by(&write_columns_axis)};
// Also the form in which the undo of set_props is written, since that inverse is another
// SetOutlineProps.
constexpr json::Struct kSetOutlineProps{"struct variant NorvaCommand::SetOutlineProps",
                                        json::required("sheet", &SetOutlineProps::sheet),
                                        json::required("props", &SetOutlineProps::props)};
// The rect member is read and written through four separate coordinate entries beside the sheet.
constexpr json::Struct kAutoOutline{
    "struct variant NorvaCommand::AutoOutline", json::required("sheet", &AutoOutline::sheet),
    json::within(&AutoOutline::rect, kRectR0), json::within(&AutoOutline::rect, kRectC0),
    json::within(&AutoOutline::rect, kRectR1), json::within(&AutoOutline::rect, kRectC1)};

}  // namespace

// Connects each command to its table, so these lines have to follow the tables above.
NORVA_COMMAND_FIELDS(GroupOutline, kGroupOutline)
NORVA_COMMAND_FIELDS(SetOutlineCollapsed, kSetOutlineCollapsed)
NORVA_COMMAND_FIELDS(ShowOutlineLevel, kShowOutlineLevel)
NORVA_COMMAND_FIELDS(ClearOutline, kClearOutline)
NORVA_COMMAND_FIELDS(SetOutlineProps, kSetOutlineProps)
NORVA_COMMAND_FIELDS(AutoOutline, kAutoOutline)

CoreResult<CommandOutcome> Descriptor<GroupOutline>::apply(ExecContext& ctx,
                                                           const GroupOutline& command) {
  return group(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<SetOutlineCollapsed>::apply(
    ExecContext& ctx, const SetOutlineCollapsed& command) {
  return collapse(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<ShowOutlineLevel>::apply(ExecContext& ctx,
                                                               const ShowOutlineLevel& command) {
  return show_level(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<ClearOutline>::apply(ExecContext& ctx,
                                                           const ClearOutline& command) {
  return clear(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<SetOutlineProps>::apply(ExecContext& ctx,
                                                              const SetOutlineProps& command) {
  return set_props(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<AutoOutline>::apply(ExecContext& ctx,
                                                          const AutoOutline& command) {
  return auto_outline(ctx, command);
}

}  // namespace norva::core
