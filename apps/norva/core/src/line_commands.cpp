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
// The records the rows of `runs` (ascending and apart) hold now, as runs ascending and apart.
std::vector<model::RowRun> current_runs(const model::SheetModel& model,
                                        std::span<const model::RowRun> runs) {
  std::vector<model::RowRun> out;
  for (const model::RowRun& run : runs) {
    model.rows().for_each_stretch(
        run.first, run.last,
        [&](std::uint32_t from, std::uint32_t to, const model::RowInfo& info) {
          if (!out.empty() && std::uint64_t{out.back().last} + 1 == from && out.back().info == info)
            out.back().last = to;
          else
            out.push_back({from, to, info});
        });
  }
  return out;
}

// The runs a restore writes, ascending and apart: its runs as they stand, or its rows in row
// order, where of several views of one row the last wins, as it would written one at a time.
CoreResult<std::vector<model::RowRun>> runs_to_write(const RestoreRows& c) {
  if (!c.rows.empty() && !c.runs.empty())
    return std::unexpected(model_error(model::ModelError::invalid_range()));
  for (std::size_t at = 0; at < c.runs.size(); ++at) {
    const model::RowRun& run = c.runs[at];
    if (run.first > run.last || (at > 0 && c.runs[at - 1].last >= run.first))
      return std::unexpected(model_error(model::ModelError::invalid_range()));
  }
  if (c.rows.empty()) return c.runs;
  std::vector<std::size_t> order(c.rows.size());
  for (std::size_t at = 0; at < order.size(); ++at)
    order[at] = at;
  if (!std::ranges::is_sorted(c.rows, {}, &RowView::row))
    std::ranges::stable_sort(order, {}, [&](std::size_t at) { return c.rows[at].row; });
  std::vector<model::RowRun> runs;
  for (std::size_t at = 0; at < order.size(); ++at) {
    const RowView& view = c.rows[order[at]];
    if (at + 1 < order.size() && c.rows[order[at + 1]].row == view.row) continue;
    model::append_row_run(runs, view.row, row_info_of(view));
  }
  return runs;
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

// One write of all the runs; the way back holds the rows' records as runs too, so undoing a filter
// over a million rows costs per run, not per row.
CoreResult<CommandOutcome> apply_row_runs(ExecContext& ctx, SheetId sheet,
                                          std::vector<model::RowRun> runs) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  std::vector<model::RowRun> before = current_runs(workbook.sheet_model(sheet), runs);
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
  return apply_col_views(ctx, c.sheet, {view});
}

template <class Command, auto Field, auto Value>
CoreResult<CommandOutcome> set_row(ExecContext& ctx, const Command& c) {
  if (auto ok = require_sheet(ctx.workbook(), c.sheet); !ok) return std::unexpected(ok.error());
  RowView view = row_view(c.row, ctx.workbook().sheet_model(c.sheet).row_info(c.row));
  view.*Field = c.*Value;
  return apply_row_runs(ctx, c.sheet, {model::RowRun{c.row, c.row, row_info_of(view)}});
}

CoreResult<CommandOutcome> restore_cols(ExecContext& ctx, const commands::RestoreCols& c) {
  return apply_col_views(ctx, c.sheet, c.cols);
}

CoreResult<CommandOutcome> restore_rows(ExecContext& ctx, const commands::RestoreRows& c) {
  auto runs = runs_to_write(c);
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
