#include <algorithm>
#include <iterator>
#include <map>

#include "descriptors.hpp"
#include "families.hpp"
#include "norva/core/document_requests.hpp"
#include "norva/core/merge_commands.hpp"
#include "norva/core/region.hpp"
#include "norva/model_sheet/sheet_edits.hpp"

namespace norva::core {

namespace {

using model::EditKind;
using model::is_row_kind;
using model::LineEdit;

CoreError model_error(model::ModelError error) {
  return CoreError(std::move(error));
}

// The sheet-level records that the edit moves and that the reversed edit cannot bring back by
// itself: records pushed past the last line fall off, and deleted ones come back empty.
struct SheetRecords {
  std::map<std::uint32_t, model::ColInfo> cols;
  model::RowRuns rows;
  std::vector<std::uint32_t> row_breaks;
  std::vector<std::uint32_t> col_breaks;
  std::vector<model::Picture> pictures;
  std::vector<CellRect> merges;
  // The page reads frozen panes and the filter state from the sheet list.
  model::SheetView view;
  std::optional<model::AutoFilter> auto_filter;
  std::optional<model::SortState> sort_state;
};

SheetRecords sheet_records(const model::Workbook& workbook, SheetId sheet) {
  const model::SheetModel& model = workbook.sheet_model(sheet);
  return {model.cols(),     model.rows(),      model.row_breaks,
          model.col_breaks, model.pictures,    copy_sheet_merges(workbook, sheet),
          model.view,       model.auto_filter, model.sort_state};
}

EditKind opposite_kind(EditKind kind) {
  switch (kind) {
    case EditKind::InsertRows:
      return EditKind::DeleteRows;
    case EditKind::DeleteRows:
      return EditKind::InsertRows;
    case EditKind::InsertCols:
      return EditKind::DeleteCols;
    default:
      return EditKind::InsertCols;
  }
}

NorvaCommand line_command(SheetId sheet, EditKind kind, formula::LineRun run) {
  switch (kind) {
    case EditKind::InsertRows:
      return NorvaCommand{commands::InsertRows{sheet, run.at, run.count}};
    case EditKind::DeleteRows:
      return NorvaCommand{commands::DeleteRows{sheet, run.at, run.count}};
    case EditKind::InsertCols:
      return NorvaCommand{commands::InsertCols{sheet, run.at, run.count}};
    default:
      return NorvaCommand{commands::DeleteCols{sheet, run.at, run.count}};
  }
}

// The one-run line edit a command makes, if it is one.
std::optional<std::pair<EditKind, formula::LineRun>> line_edit_of(const NorvaCommand& command,
                                                                  SheetId& sheet) {
  using Edit = std::pair<EditKind, formula::LineRun>;
  return std::visit(
      [&](const auto& c) -> std::optional<Edit> {
        using T = std::decay_t<decltype(c)>;
        constexpr bool kLines =
            std::is_same_v<T, commands::InsertRows> || std::is_same_v<T, commands::DeleteRows> ||
            std::is_same_v<T, commands::InsertCols> || std::is_same_v<T, commands::DeleteCols>;
        if constexpr (kLines) {
          sheet = c.sheet;
          const EditKind kind = std::is_same_v<T, commands::InsertRows>   ? EditKind::InsertRows
                                : std::is_same_v<T, commands::DeleteRows> ? EditKind::DeleteRows
                                : std::is_same_v<T, commands::InsertCols> ? EditKind::InsertCols
                                                                          : EditKind::DeleteCols;
          return Edit{kind, formula::LineRun{c.at, c.count}};
        } else {
          return std::nullopt;
        }
      },
      command.payload);
}

StructuralKind structural_kind(EditKind kind) {
  switch (kind) {
    case EditKind::InsertRows:
      return StructuralKind::insertRows;
    case EditKind::DeleteRows:
      return StructuralKind::deleteRows;
    case EditKind::InsertCols:
      return StructuralKind::insertCols;
    default:
      return StructuralKind::deleteCols;
  }
}

// The line records the reversed edit would not give back: each line whose record the reversed
// edit leaves other than it was, with the record it had (an empty one where it had none).
std::vector<model::ColRun> col_restore(const std::map<std::uint32_t, model::ColInfo>& before,
                                       const std::map<std::uint32_t, model::ColInfo>& after,
                                       const model::LineRuns& edit) {
  const model::LineRuns back = edit.reversed();
  std::map<std::uint32_t, model::ColInfo> left;
  for (const auto& [line, info] : after) {
    if (auto moved = back.shift_index(line)) left.emplace_hint(left.end(), *moved, info);
  }
  std::map<std::uint32_t, model::ColInfo> restored;
  for (const auto& [line, info] : before) {
    auto kept = left.find(line);
    if (kept == left.end() || !(kept->second == info))
      restored.emplace_hint(restored.end(), line, info);
  }
  for (const auto& [line, info] : left) {
    if (!before.contains(line)) restored.emplace(line, model::ColInfo{});
  }
  std::vector<model::ColRun> runs;
  for (const auto& [line, info] : restored)
    model::append_record_run(runs, line, line, info);
  return runs;
}
std::vector<model::RowRun> row_restore(const model::RowRuns& before, const model::RowRuns& after,
                                       const model::LineRuns& edit) {
  const model::RowRuns left = model::shifted_row_runs(after, edit.reversed());
  std::vector<model::RowRun> runs;
  for_each_difference(before, left,
                      [&](std::uint32_t first, std::uint32_t last, const model::RowInfo& was,
                          const model::RowInfo&) { runs.push_back({first, last, was}); });
  return runs;
}

// The cells the edit drops: those of the deleted lines, or those an insertion would push past
// the grid's edge; their own styles alone when their contents leave whole.
std::vector<std::shared_ptr<const CellsBlock>> dropped_blocks(const model::Workbook& workbook,
                                                              SheetId sheet,
                                                              const model::LineRuns& edit,
                                                              bool contents) {
  std::vector<std::shared_ptr<const CellsBlock>> blocks;
  const auto add = [&](const model::BandedEdit& dropped) {
    if (auto block = removed_block(workbook, sheet, dropped, contents))
      blocks.push_back(std::move(block));
  };
  if (!model::is_insertion(edit.kind())) {
    for (const formula::LineRun& run : edit.runs())
      add({std::nullopt, edit.kind(), run.at, run.count});
    return blocks;
  }
  std::uint64_t total = 0;
  for (const formula::LineRun& run : edit.runs())
    total += run.count;
  const std::uint64_t lines = std::uint64_t{model::edit_limit(edit.kind())} + 1;
  if (edit.empty() || total > lines) return blocks;
  add({std::nullopt, edit.kind(), static_cast<std::uint32_t>(lines - total),
       static_cast<std::uint32_t>(total)});
  return blocks;
}

}  // namespace

std::vector<NorvaCommand> formula_restores(
    const model::Workbook& workbook, std::vector<formula::FormulaText> rewritten,
    const std::function<std::optional<CellRef>(const CellRef&)>& position_now) {
  std::map<SheetId, std::vector<commands::SavedCell>> by_sheet;
  for (formula::FormulaText& before : rewritten) {
    std::optional<CellRef> now = position_now(before.cell);
    if (!now) continue;
    by_sheet[before.cell.sheet].push_back({before.cell.row, before.cell.col, std::move(before.text),
                                           workbook.cell_style_id_in(*now)});
  }
  std::vector<NorvaCommand> restores;
  for (auto& [sheet, cells] : by_sheet)
    restores.push_back(NorvaCommand{commands::RestoreCells{sheet, std::move(cells)}});
  return restores;
}

CoreResult<CommandOutcome> run_cell_move(ExecContext& ctx, const CellMove& move,
                                         const CellMoveAnswer& answer,
                                         const CellMoveWayBack& way_back) {
  model::Workbook& workbook = ctx.workbook();
  room_for(ctx.journal, 1);
  bool made = false;
  std::vector<formula::FormulaText> texts;
  const auto leave_way_back = [&] {
    // The journal stays open when the fault came while its texts were taken.
    if (texts.empty()) texts = workbook.engine.take_rewrite_journal();
    ctx.journal.push_back(way_back(std::move(texts)));
  };
  workbook.engine.open_rewrite_journal();
  std::optional<std::expected<formula::RecalcOutcome, model::ModelError>> run;
  try {
    run = move(&made);
  } catch (...) {
    if (!made) {
      (void)workbook.engine.take_former_formulas();  // closes the journal
      throw;
    }
    leave_way_back();
    throw;
  }
  auto& done = *run;
  if (!done) {
    (void)workbook.engine.take_former_formulas();
    return std::unexpected(model_error(std::move(done.error())));
  }
  try {
    texts = workbook.engine.take_rewrite_journal();
    return answer(std::move(*done), texts);
  } catch (...) {
    leave_way_back();
    throw;
  }
}

namespace {

// What a line edit needs from before it to be reversed.
struct LineEditBefore {
  std::vector<model::NameDef> names;
  SheetRecords records;
  std::vector<std::shared_ptr<const CellsBlock>> bands;  // the cells the edit drops
  // A deletion of columns of literals takes their cells out whole, rather than copying them
  // into `bands`: a column of a million cells goes to the undo as it is stored.
  std::shared_ptr<formula::TakenColumns> taken;
};

// The way back from a line edit that was made: the reversed edit, then what it cannot bring back
// itself. Everything that can fail is made first, so that `before` is only moved from once
// nothing can fail any more; until then it is left whole for another try.
NorvaCommand line_inverse(const model::Workbook& workbook, SheetId sheet, EditKind kind,
                          std::span<const formula::LineRun> steps, const model::LineRuns& edit,
                          LineEditBefore&& before, std::vector<formula::FormulaText> texts) {
  const model::SheetModel& model = workbook.sheet_model(sheet);
  SheetRecords& was = before.records;
  // Parts: the edit, names, lines, one per dropped band, the taken columns, one per rewritten
  // sheet, merges, two breaks, pictures, view.
  constexpr std::size_t kFixedParts = 9;
  std::vector<NorvaCommand> rewritten =
      formula_restores(workbook, std::move(texts), [&](const CellRef& cell) {
        if (cell.sheet != sheet) return std::optional<CellRef>(cell);
        auto moved = edit.shift_cell({cell.row, cell.col});
        if (!moved) return std::optional<CellRef>();
        return std::optional<CellRef>(CellRef{sheet, moved->row, moved->col});
      });
  commands::Compound inverse;
  inverse.commands.reserve(kFixedParts + before.bands.size() + rewritten.size());
  // The reversed edit undoes the steps from the last one made, again in one pass.
  if (steps.size() > 1) {
    commands::Compound back;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step)
      back.commands.push_back(line_command(sheet, opposite_kind(kind), *step));
    inverse.commands.push_back(NorvaCommand{std::move(back)});
  } else {
    inverse.commands.push_back(line_command(sheet, opposite_kind(kind), steps.front()));
  }
  std::optional<NorvaCommand> lines;
  if (is_row_kind(kind)) {
    auto rows = row_restore(was.rows, model.rows(), edit);
    if (!rows.empty()) lines = NorvaCommand{commands::RestoreRows{sheet, {}, std::move(rows)}};
  } else {
    auto cols = col_restore(was.cols, model.cols(), edit);
    if (!cols.empty()) lines = NorvaCommand{commands::RestoreCols{sheet, {}, std::move(cols)}};
  }
  const bool merges = copy_sheet_merges(workbook, sheet) != was.merges;
  // A deletion folds the anchors in its lines onto its first line, where the reversed insertion
  // pushes them on, so anchors the deletion left in place need their old positions too.
  const bool folds = !model::is_insertion(kind) && !edit.empty();
  const bool pictures = model.pictures != was.pictures || (folds && !was.pictures.empty());
  std::optional<NorvaCommand> view;
  // The pipeline puts the filter state back.
  if (model.view != was.view)
    view = NorvaCommand{commands::SetSheetView{sheet, whole_view_patch(was.view)}};
  const bool row_breaks = model.row_breaks != was.row_breaks;
  const bool col_breaks = model.col_breaks != was.col_breaks;
  // A name whose area the edit cut is rewritten to #REF!, like a formula.
  const bool names = workbook.defined_names() != before.names;

  // Moves only from here on.
  if (names)
    inverse.commands.push_back(NorvaCommand{commands::RestoreNames{std::move(before.names)}});
  if (lines) inverse.commands.push_back(std::move(*lines));
  for (std::shared_ptr<const CellsBlock>& band : before.bands)
    inverse.commands.push_back(NorvaCommand{commands::RestoreCells{sheet, {}, {}, std::move(band)}});
  // Back before the formulas that read them are.
  if (before.taken && before.taken->held()) {
    inverse.commands.push_back(
        NorvaCommand{commands::RestoreCells{
            .sheet = sheet, .cells = {}, .columns = std::move(before.taken)}});
  }
  for (NorvaCommand& restore : rewritten)
    inverse.commands.push_back(std::move(restore));
  if (merges)
    inverse.commands.push_back(NorvaCommand{commands::RestoreMerges{sheet, std::move(was.merges)}});
  if (row_breaks)
    inverse.commands.push_back(
        NorvaCommand{commands::SetPageBreaks{sheet, false, std::move(was.row_breaks)}});
  if (col_breaks)
    inverse.commands.push_back(
        NorvaCommand{commands::SetPageBreaks{sheet, true, std::move(was.col_breaks)}});
  if (pictures)
    inverse.commands.push_back(
        NorvaCommand{commands::RestorePictures{sheet, std::move(was.pictures)}});
  if (view) inverse.commands.push_back(std::move(*view));
  return inverse.commands.size() == 1 ? std::move(inverse.commands.front())
                                      : NorvaCommand{std::move(inverse)};
}

// The one-run line edits `steps` of one sheet, made in their order as one edit over their runs.
CoreResult<CommandOutcome> apply_line_steps(ExecContext& ctx, SheetId sheet, EditKind kind,
                                            std::span<const formula::LineRun> steps,
                                            const model::LineRuns& edit) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  const bool takes_columns =
      kind == EditKind::DeleteCols && workbook.engine.literal_columns(sheet, edit.runs());
  LineEditBefore before{
      workbook.defined_names(), sheet_records(workbook, sheet),
      dropped_blocks(workbook, sheet, edit, !takes_columns),
      takes_columns ? std::make_shared<formula::TakenColumns>() : nullptr};
  return run_cell_move(
      ctx,
      [&](bool* made) {
        formula::TakenColumns* taken = before.taken.get();
        return steps.size() > 1
                   ? workbook.apply_line_runs(sheet, edit, made, taken)
                   : workbook.apply_line_edit(
                         sheet, {kind, steps.front().at, steps.front().count}, made, taken);
      },
      [&](formula::RecalcOutcome done, const std::vector<formula::FormulaText>& texts) {
        const model::SheetModel& model = workbook.sheet_model(sheet);
        Patch patch;
        if (copy_sheet_merges(workbook, sheet) != before.records.merges)
          merge_patch(patch, merges_patch(workbook, sheet));
        // The page reads frozen panes and the filter state from the sheet list.
        if (model.view != before.records.view || model.auto_filter != before.records.auto_filter ||
            model.sort_state != before.records.sort_state) {
          patch.sheets = sheet_infos(workbook);
        }
        // The page makes the steps in their order, as it would the one-run edits.
        for (const formula::LineRun& step : steps) {
          if (step.count != 0)
            patch.structural.push_back({sheet, structural_kind(kind), step.at, step.count});
        }
        merge_patch(patch, patch_cells_outside_sheet(ctx, sheet, std::move(done)));
        NorvaCommand undo = line_inverse(workbook, sheet, kind, steps, edit, std::move(before),
                                         std::vector<formula::FormulaText>(texts));
        return CommandOutcome{std::move(undo), std::move(patch)};
      },
      [&](std::vector<formula::FormulaText> texts) {
        return line_inverse(workbook, sheet, kind, steps, edit, std::move(before),
                            std::move(texts));
      });
}

}  // namespace

CoreResult<CommandOutcome> apply_row_col_edit(ExecContext& ctx, SheetId sheet,
                                              const LineEdit& edit) {
  const formula::LineRun run{edit.at, edit.count};
  return apply_line_steps(ctx, sheet, edit.kind, std::span(&run, 1), model::LineRuns(edit));
}

std::optional<CoreResult<CommandOutcome>> apply_line_edit_runs(ExecContext& ctx,
                                                               const commands::Compound& compound) {
  if (compound.commands.size() < 2) return std::nullopt;
  SheetId sheet = 0;
  std::optional<EditKind> kind;
  std::vector<formula::LineRun> steps;
  for (const NorvaCommand& part : compound.commands) {
    SheetId own = 0;
    const auto edit = line_edit_of(part, own);
    if (!edit || (kind && (edit->first != *kind || own != sheet))) return std::nullopt;
    kind = edit->first;
    sheet = own;
    steps.push_back(edit->second);
  }
  // Runs that cross are left to the parts one by one.
  const std::optional<model::LineRuns> runs = model::LineRuns::of_steps(*kind, steps);
  if (!runs) return std::nullopt;
  return apply_line_steps(ctx, sheet, *kind, steps, *runs);
}

namespace {

using namespace commands;

// The last row or column a delete of `count` lines from `at` takes; a count of 0 still names `at`.
std::uint32_t last_deleted(std::uint32_t at, std::uint32_t count) {
  if (count == 0) return at;
  return count - 1 > UINT32_MAX - at ? UINT32_MAX : at + (count - 1);
}

template <class Command, EditKind Kind>
CoreResult<CommandOutcome> run_line_edit(ExecContext& ctx, const Command& c) {
  return apply_row_col_edit(ctx, c.sheet, LineEdit{Kind, c.at, c.count});
}

CoreResult<CommandOutcome> set_page_breaks(ExecContext& ctx, const commands::SetPageBreaks& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  const model::SheetModel& model = workbook.sheet_model(c.sheet);
  std::vector<std::uint32_t> old = c.columns ? model.col_breaks : model.row_breaks;
  if (auto ok = workbook.set_page_breaks(c.sheet, c.columns, c.breaks); !ok)
    return std::unexpected(model_error(std::move(ok.error())));
  // The breaks are part of the sheet's information: the page learns them from the patch.
  return CommandOutcome{NorvaCommand{commands::SetPageBreaks{c.sheet, c.columns, std::move(old)}},
                        sheets_patch(workbook)};
}

}  // namespace

CoreResult<CommandOutcome> Descriptor<commands::InsertRows>::apply(
    ExecContext& ctx, const commands::InsertRows& command) {
  return run_line_edit<commands::InsertRows, EditKind::InsertRows>(ctx, command);
}
CoreResult<void> Descriptor<commands::InsertRows>::guard(const model::Workbook& workbook,
                                                         const commands::InsertRows& c) {
  return guards::sheet_lock(workbook, c.sheet, &model::SheetProtection::insert_rows);
}
CoreResult<CommandOutcome> Descriptor<commands::DeleteRows>::apply(
    ExecContext& ctx, const commands::DeleteRows& command) {
  return run_line_edit<commands::DeleteRows, EditKind::DeleteRows>(ctx, command);
}
CoreResult<void> Descriptor<commands::DeleteRows>::guard(const model::Workbook& workbook,
                                                         const commands::DeleteRows& c) {
  if (auto ok = guards::sheet_lock(workbook, c.sheet, &model::SheetProtection::delete_rows); !ok)
    return ok;
  return guards::range_unlocked(workbook, c.sheet, c.at, 0,
                                std::min(last_deleted(c.at, c.count), model::kLastRow),
                                model::kLastCol);
}
CoreResult<CommandOutcome> Descriptor<commands::InsertCols>::apply(
    ExecContext& ctx, const commands::InsertCols& command) {
  return run_line_edit<commands::InsertCols, EditKind::InsertCols>(ctx, command);
}
CoreResult<void> Descriptor<commands::InsertCols>::guard(const model::Workbook& workbook,
                                                         const commands::InsertCols& c) {
  return guards::sheet_lock(workbook, c.sheet, &model::SheetProtection::insert_columns);
}
CoreResult<CommandOutcome> Descriptor<commands::DeleteCols>::apply(
    ExecContext& ctx, const commands::DeleteCols& command) {
  return run_line_edit<commands::DeleteCols, EditKind::DeleteCols>(ctx, command);
}
CoreResult<void> Descriptor<commands::DeleteCols>::guard(const model::Workbook& workbook,
                                                         const commands::DeleteCols& c) {
  if (auto ok = guards::sheet_lock(workbook, c.sheet, &model::SheetProtection::delete_columns);
      !ok) {
    return ok;
  }
  return guards::range_unlocked(workbook, c.sheet, 0, c.at, model::kLastRow,
                                std::min(last_deleted(c.at, c.count), model::kLastCol));
}
CoreResult<CommandOutcome> Descriptor<commands::SetPageBreaks>::apply(
    ExecContext& ctx, const commands::SetPageBreaks& command) {
  return set_page_breaks(ctx, command);
}

}  // namespace norva::core
