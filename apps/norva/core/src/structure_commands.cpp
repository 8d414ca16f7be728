#include <algorithm>
#include <iterator>
#include <map>

#include "descriptors.hpp"
#include "families.hpp"
#include "norva/core/document_requests.hpp"
#include "norva/core/merge_commands.hpp"
#include "norva/core/region.hpp"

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
  std::map<std::uint32_t, model::RowInfo> rows;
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

NorvaCommand opposite(SheetId sheet, const LineEdit& edit) {
  switch (edit.kind) {
    case EditKind::InsertRows:
      return NorvaCommand{commands::DeleteRows{sheet, edit.at, edit.count}};
    case EditKind::DeleteRows:
      return NorvaCommand{commands::InsertRows{sheet, edit.at, edit.count}};
    case EditKind::InsertCols:
      return NorvaCommand{commands::DeleteCols{sheet, edit.at, edit.count}};
    default:
      return NorvaCommand{commands::InsertCols{sheet, edit.at, edit.count}};
  }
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

// Every line record from `at` on as it was, and an empty record for each line there that had
// none, so that whatever the reversed edit leaves in those lines is put right.
template <class View, class Info, class MakeView>
std::vector<View> line_restore(const std::map<std::uint32_t, Info>& before,
                               const std::map<std::uint32_t, Info>& after, std::uint32_t at,
                               MakeView make_view) {
  std::vector<View> views;
  for (auto it = before.lower_bound(at); it != before.end(); ++it)
    views.push_back(make_view(it->first, it->second));
  for (auto it = after.lower_bound(at); it != after.end(); ++it) {
    if (!before.contains(it->first)) views.push_back(make_view(it->first, Info{}));
  }
  return views;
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

CoreResult<CommandOutcome> apply_row_col_edit(ExecContext& ctx, SheetId sheet,
                                              const LineEdit& edit) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  std::vector<model::NameDef> names = workbook.defined_names();
  SheetRecords before = sheet_records(workbook, sheet);
  std::vector<commands::SavedCell> band =
      removed_cells(workbook, sheet, {std::nullopt, edit.kind, edit.at, edit.count});

  workbook.engine.open_rewrite_journal();
  auto done = workbook.apply_line_edit(sheet, edit);
  std::vector<formula::FormulaText> texts = workbook.engine.take_rewrite_journal();
  if (!done) return std::unexpected(model_error(std::move(done.error())));

  std::vector<NorvaCommand> rewritten =
      formula_restores(workbook, std::move(texts), [&](const CellRef& cell) {
        if (cell.sheet != sheet) return std::optional<CellRef>(cell);
        auto moved = model::shift_cell(edit, {cell.row, cell.col});
        if (!moved) return std::optional<CellRef>();
        return std::optional<CellRef>(CellRef{sheet, moved->row, moved->col});
      });

  SheetRecords after = sheet_records(workbook, sheet);
  commands::Compound inverse;
  inverse.commands.push_back(opposite(sheet, edit));
  // A name whose area the edit cut is rewritten to #REF!, like a formula.
  if (workbook.defined_names() != names)
    inverse.commands.push_back(NorvaCommand{commands::RestoreNames{std::move(names)}});
  if (is_row_kind(edit.kind)) {
    auto rows = line_restore<model::RowView>(before.rows, after.rows, edit.at, row_view);
    if (!rows.empty()) inverse.commands.push_back(NorvaCommand{commands::RestoreRows{sheet, rows}});
  } else {
    auto cols = line_restore<model::ColView>(before.cols, after.cols, edit.at, col_view);
    if (!cols.empty()) inverse.commands.push_back(NorvaCommand{commands::RestoreCols{sheet, cols}});
  }
  if (!band.empty())
    inverse.commands.push_back(NorvaCommand{commands::RestoreCells{sheet, std::move(band)}});
  std::ranges::move(rewritten, std::back_inserter(inverse.commands));
  Patch patch;
  if (after.merges != before.merges) {
    inverse.commands.push_back(NorvaCommand{commands::RestoreMerges{sheet, before.merges}});
    merge_patch(patch, merges_patch(workbook, sheet));
  }
  if (after.row_breaks != before.row_breaks)
    inverse.commands.push_back(
        NorvaCommand{commands::SetPageBreaks{sheet, false, std::move(before.row_breaks)}});
  if (after.col_breaks != before.col_breaks)
    inverse.commands.push_back(
        NorvaCommand{commands::SetPageBreaks{sheet, true, std::move(before.col_breaks)}});
  // A deletion folds the anchors in its lines onto its first line, where the reversed insertion
  // pushes them on, so anchors the deletion left in place need their old positions too.
  const bool folds = !model::is_insertion(edit.kind) && edit.count != 0;
  if (after.pictures != before.pictures || (folds && !before.pictures.empty()))
    inverse.commands.push_back(
        NorvaCommand{commands::RestorePictures{sheet, std::move(before.pictures)}});

  // The pipeline puts the filter state back; the page reads both from the sheet list.
  if (after.view != before.view) {
    inverse.commands.push_back(
        NorvaCommand{commands::SetSheetView{sheet, whole_view_patch(before.view)}});
  }
  if (after.view != before.view || after.auto_filter != before.auto_filter ||
      after.sort_state != before.sort_state) {
    patch.sheets = sheet_infos(workbook);
  }
  if (edit.count != 0)
    patch.structural.push_back({sheet, structural_kind(edit.kind), edit.at, edit.count});
  merge_patch(patch, patch_cells_outside_sheet(ctx, sheet, std::move(*done)));
  NorvaCommand undo = inverse.commands.size() == 1 ? std::move(inverse.commands.front())
                                                   : NorvaCommand{std::move(inverse)};
  return CommandOutcome{std::move(undo), std::move(patch)};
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
