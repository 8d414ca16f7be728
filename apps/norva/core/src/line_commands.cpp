#include "descriptors.hpp"
#include "families.hpp"
#include "norva/core/tracking.hpp"

namespace norva::core {

using namespace commands;

model::ColView col_view(std::uint32_t col, const model::ColInfo& info) {
  return {col, info.width, info.hidden, info.style, info.outline_level, info.collapsed};
}
model::RowView row_view(std::uint32_t row, const model::RowInfo& info) {
  return {row,           info.height,        info.hidden,   info.style,
          info.filtered, info.outline_level, info.collapsed};
}

namespace {

using model::ColView;
using model::RowView;

model::ColInfo info_of(const ColView& view) {
  return {view.width, view.hidden, view.style, view.outline_level, view.collapsed};
}
model::RowInfo info_of(const RowView& view) {
  return {view.height, view.hidden, view.style, view.filtered, view.outline_level, view.collapsed};
}
std::uint32_t line_of(const ColView& view) {
  return view.col;
}
std::uint32_t line_of(const RowView& view) {
  return view.row;
}

CoreError model_error(model::ModelError error) {
  return CoreError(std::move(error));
}

// The records the lines of `runs` (ascending and apart) hold now, as runs ascending and apart.
template <class Info>
std::vector<model::RecordRun<Info>> current_runs(const model::SheetModel& model,
                                                 std::span<const model::RecordRun<Info>> runs) {
  std::vector<model::RecordRun<Info>> out;
  for (const model::RecordRun<Info>& run : runs) {
    model.for_each_stretch<Info>(run.first, run.last,
                                 [&](std::uint32_t from, std::uint32_t to, const Info& info) {
                                   model::append_record_run(out, from, to, info);
                                 });
  }
  return out;
}

// The runs a restore writes, ascending and apart: its runs as they stand, or its lines in line
// order, where of several views of one line the last wins, as it would written one at a time.
template <class View, class Info>
CoreResult<std::vector<model::RecordRun<Info>>> runs_to_write(
    const std::vector<View>& views, const std::vector<model::RecordRun<Info>>& runs) {
  if (!views.empty() && !runs.empty())
    return std::unexpected(model_error(model::ModelError::invalid_range()));
  for (std::size_t at = 0; at < runs.size(); ++at) {
    const model::RecordRun<Info>& run = runs[at];
    if (run.first > run.last || (at > 0 && runs[at - 1].last >= run.first))
      return std::unexpected(model_error(model::ModelError::invalid_range()));
  }
  if (views.empty()) return runs;
  std::vector<std::size_t> order(views.size());
  for (std::size_t at = 0; at < order.size(); ++at)
    order[at] = at;
  const auto line = [&](std::size_t at) { return line_of(views[at]); };
  if (!std::ranges::is_sorted(order, {}, line)) std::ranges::stable_sort(order, {}, line);
  std::vector<model::RecordRun<Info>> out;
  for (std::size_t at = 0; at < order.size(); ++at) {
    const View& view = views[order[at]];
    if (at + 1 < order.size() && line_of(views[order[at + 1]]) == line_of(view)) continue;
    model::append_record_run(out, line_of(view), line_of(view), info_of(view));
  }
  return out;
}

// One write of all the runs, the way back as runs too: an outline over every column costs per
// run of equal columns, not per column. The patch names the columns of `views` in their order
// when given, else those of the runs.
CoreResult<CommandOutcome> apply_col_runs(ExecContext& ctx, SheetId sheet,
                                          std::vector<model::ColRun> runs,
                                          std::span<const ColView> views = {}) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  std::vector<model::ColRun> before =
      current_runs(workbook.sheet_model(sheet), std::span<const model::ColRun>(runs));
  // A fault (out of memory) once a record is written leaves the way back in the journal.
  room_for(ctx.journal, 1);
  try {
    if (auto ok = workbook.set_col_runs(sheet, runs); !ok)
      return std::unexpected(model_error(std::move(ok.error())));
    // Numbers are drawn to fit their column, so a new width may change how they show; cells
    // without an own style show the column's.
    std::vector<CellRef> redrawn = cells_redrawn_by_col_runs(workbook, sheet, runs, before);
    Patch patch = changed_cells_patch(ctx.doc, std::move(redrawn));
    std::vector<ColView> after;
    const model::SheetModel& model = workbook.sheet_model(sheet);
    for (const ColView& view : views)
      after.push_back(col_view(view.col, model.col_info(view.col)));
    if (views.empty()) {
      for (const model::ColRun& run : runs) {
        for (std::uint64_t col = run.first; col <= run.last; ++col)
          after.push_back(col_view(static_cast<std::uint32_t>(col), run.info));
      }
    }
    patch.cols.push_back({sheet, std::move(after)});
    return CommandOutcome{NorvaCommand{commands::RestoreCols{sheet, {}, std::move(before)}},
                          std::move(patch)};
  } catch (...) {
    ctx.journal.push_back(NorvaCommand{commands::RestoreCols{sheet, {}, std::move(before)}});
    throw;
  }
}

// One write of all the runs; the way back holds the rows' records as runs too, so undoing a filter
// over a million rows costs per run, not per row.
CoreResult<CommandOutcome> apply_row_runs(ExecContext& ctx, SheetId sheet,
                                          std::vector<model::RowRun> runs) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  std::vector<model::RowRun> before =
      current_runs(workbook.sheet_model(sheet), std::span<const model::RowRun>(runs));
  // A fault (out of memory) once a record is written leaves the way back in the journal.
  room_for(ctx.journal, 1);
  try {
    auto done = workbook.set_row_runs(sheet, runs);
    if (!done) return std::unexpected(model_error(std::move(done.error())));
    Patch patch = note_changed_cells(ctx.doc, cells_restyled_by_row_runs(workbook, sheet, runs, before),
                                     std::move(*done));
    std::vector<RowViewRun> after;
    after.reserve(runs.size());
    for (model::RowRun& run : runs) {
      run.info.filtered = run.info.filtered && run.info.hidden;  // as the row keeps it
      after.push_back({run.first, run.last, row_view(0, run.info)});
    }
    patch.rows.push_back(patch_rows_of_runs(sheet, after));
    return CommandOutcome{NorvaCommand{commands::RestoreRows{sheet, {}, std::move(before)}},
                          std::move(patch)};
  } catch (...) {
    ctx.journal.push_back(NorvaCommand{commands::RestoreRows{sheet, {}, std::move(before)}});
    throw;
  }
}

template <class Command, auto Field, auto Value>
CoreResult<CommandOutcome> set_col(ExecContext& ctx, const Command& c) {
  if (auto ok = require_sheet(ctx.workbook(), c.sheet); !ok) return std::unexpected(ok.error());
  ColView view = col_view(c.col, ctx.workbook().sheet_model(c.sheet).col_info(c.col));
  view.*Field = c.*Value;
  return apply_col_runs(ctx, c.sheet, {model::ColRun{c.col, c.col, info_of(view)}});
}

template <class Command, auto Field, auto Value>
CoreResult<CommandOutcome> set_row(ExecContext& ctx, const Command& c) {
  if (auto ok = require_sheet(ctx.workbook(), c.sheet); !ok) return std::unexpected(ok.error());
  RowView view = row_view(c.row, ctx.workbook().sheet_model(c.sheet).row_info(c.row));
  view.*Field = c.*Value;
  return apply_row_runs(ctx, c.sheet, {model::RowRun{c.row, c.row, info_of(view)}});
}

CoreResult<CommandOutcome> restore_cols(ExecContext& ctx, const commands::RestoreCols& c) {
  auto runs = runs_to_write(c.cols, c.runs);
  if (!runs) return std::unexpected(std::move(runs.error()));
  return apply_col_runs(ctx, c.sheet, std::move(*runs), c.cols);
}

CoreResult<CommandOutcome> restore_rows(ExecContext& ctx, const commands::RestoreRows& c) {
  auto runs = runs_to_write(c.rows, c.runs);
  if (!runs) return std::unexpected(std::move(runs.error()));
  return apply_row_runs(ctx, c.sheet, std::move(*runs));
}

}  // namespace

CoreResult<CommandOutcome> Descriptor<SetColWidth>::apply(ExecContext& ctx,
                                                          const SetColWidth& command) {
  return set_col<SetColWidth, &ColView::width, &SetColWidth::width>(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<SetColHidden>::apply(ExecContext& ctx,
                                                           const SetColHidden& command) {
  return set_col<SetColHidden, &ColView::hidden, &SetColHidden::hidden>(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<SetRowHeight>::apply(ExecContext& ctx,
                                                           const SetRowHeight& command) {
  return set_row<SetRowHeight, &RowView::height, &SetRowHeight::height>(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<SetRowHidden>::apply(ExecContext& ctx,
                                                           const SetRowHidden& command) {
  return set_row<SetRowHidden, &RowView::hidden, &SetRowHidden::hidden>(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<RestoreCols>::apply(ExecContext& ctx,
                                                          const RestoreCols& command) {
  return restore_cols(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<RestoreRows>::apply(ExecContext& ctx,
                                                          const RestoreRows& command) {
  return restore_rows(ctx, command);
}

}  // namespace norva::core
