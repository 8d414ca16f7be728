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

model::ColInfo col_info_of(const ColView& view) {
  return {view.width, view.hidden, view.style, view.outline_level, view.collapsed};
}
model::RowInfo row_info_of(const RowView& view) {
  return {view.height, view.hidden, view.style, view.filtered, view.outline_level, view.collapsed};
}

CoreError model_error(model::ModelError error) {
  return CoreError(std::move(error));
}

// The records the lines of `views` hold now, in the order of `views`.
std::vector<ColView> current_cols(const model::SheetModel& model,
                                  const std::vector<ColView>& views) {
  std::vector<ColView> out;
  out.reserve(views.size());
  for (const ColView& view : views)
    out.push_back(col_view(view.col, model.col_info(view.col)));
  return out;
}
std::vector<RowView> current_rows(const model::SheetModel& model,
                                  const std::vector<RowView>& views) {
  std::vector<std::uint32_t> rows;
  rows.reserve(views.size());
  for (const RowView& view : views)
    rows.push_back(view.row);
  const std::vector<model::RowInfo> infos = model::row_infos_for(model, rows);
  std::vector<RowView> out;
  out.reserve(views.size());
  for (std::size_t at = 0; at < views.size(); ++at)
    out.push_back(row_view(rows[at], infos[at]));
  return out;
}

CoreResult<CommandOutcome> apply_col_views(ExecContext& ctx, SheetId sheet,
                                           const std::vector<ColView>& views) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  std::vector<ColView> before = current_cols(workbook.sheet_model(sheet), views);
  // A fault (out of memory) once a record is written leaves the way back in the journal.
  room_for(ctx.journal, 1);
  try {
    for (const ColView& view : views) {
      if (auto ok = workbook.set_col_info(sheet, view.col, col_info_of(view)); !ok) {
        for (const ColView& old : before) {
          if (!workbook.set_col_info(sheet, old.col, col_info_of(old))) break;
        }
        return std::unexpected(model_error(std::move(ok.error())));
      }
    }
    // Numbers are drawn to fit their column, so a new width may change how they show.
    std::vector<CellRef> redrawn = numeric_cells_of_resized_cols(workbook, sheet, views, before);
    Patch patch = changed_cells_patch(ctx.doc, std::move(redrawn));
    patch.cols.push_back({sheet, current_cols(workbook.sheet_model(sheet), views)});
    return CommandOutcome{NorvaCommand{commands::RestoreCols{sheet, std::move(before)}},
                          std::move(patch)};
  } catch (...) {
    ctx.journal.push_back(NorvaCommand{commands::RestoreCols{sheet, std::move(before)}});
    throw;
  }
}

CoreResult<CommandOutcome> apply_row_views(ExecContext& ctx, SheetId sheet,
                                           const std::vector<RowView>& views) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  std::vector<RowView> before = current_rows(workbook.sheet_model(sheet), views);
  // One write of all the rows, ascending, a run of rows of one record at a time; of several
  // views of one row the last wins, as it would written one at a time.
  std::vector<std::size_t> order(views.size());
  for (std::size_t at = 0; at < order.size(); ++at)
    order[at] = at;
  if (!std::ranges::is_sorted(views, {}, &RowView::row))
    std::ranges::stable_sort(order, {}, [&](std::size_t at) { return views[at].row; });
  std::vector<model::RowRun> runs;
  for (std::size_t at = 0; at < order.size(); ++at) {
    const RowView& view = views[order[at]];
    if (at + 1 < order.size() && views[order[at + 1]].row == view.row) continue;
    model::append_row_run(runs, view.row, row_info_of(view));
  }
  // A fault (out of memory) once a record is written leaves the way back in the journal.
  room_for(ctx.journal, 1);
  try {
    auto done = workbook.set_row_runs(sheet, runs);
    if (!done) return std::unexpected(model_error(std::move(done.error())));
    Patch patch = note_changed_cells(ctx.doc, {}, std::move(*done));
    std::vector<RowViewRun> after;
    after.reserve(runs.size());
    for (model::RowRun& run : runs) {
      run.info.filtered = run.info.filtered && run.info.hidden;  // as the row keeps it
      after.push_back({run.first, run.last, row_view(0, run.info)});
    }
    patch.rows.push_back(patch_rows_of_runs(sheet, after));
    return CommandOutcome{NorvaCommand{commands::RestoreRows{sheet, std::move(before)}},
                          std::move(patch)};
  } catch (...) {
    ctx.journal.push_back(NorvaCommand{commands::RestoreRows{sheet, std::move(before)}});
    throw;
  }
}

template <class Command, auto Field, auto Value>
CoreResult<CommandOutcome> set_col(ExecContext& ctx, const Command& c) {
  if (auto ok = require_sheet(ctx.workbook(), c.sheet); !ok) return std::unexpected(ok.error());
  ColView view = col_view(c.col, ctx.workbook().sheet_model(c.sheet).col_info(c.col));
  view.*Field = c.*Value;
  return apply_col_views(ctx, c.sheet, {view});
}

template <class Command, auto Field, auto Value>
CoreResult<CommandOutcome> set_row(ExecContext& ctx, const Command& c) {
  if (auto ok = require_sheet(ctx.workbook(), c.sheet); !ok) return std::unexpected(ok.error());
  RowView view = row_view(c.row, ctx.workbook().sheet_model(c.sheet).row_info(c.row));
  view.*Field = c.*Value;
  return apply_row_views(ctx, c.sheet, {view});
}

CoreResult<CommandOutcome> restore_cols(ExecContext& ctx, const commands::RestoreCols& c) {
  return apply_col_views(ctx, c.sheet, c.cols);
}

CoreResult<CommandOutcome> restore_rows(ExecContext& ctx, const commands::RestoreRows& c) {
  return apply_row_views(ctx, c.sheet, c.rows);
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
