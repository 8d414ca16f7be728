/*
 * Merges and unmerges cells on a sheet, and puts a whole saved list of merges back. Merge and
 * unmerge check the sheet and range, copy the sheet's merge list, change the workbook, and return
 * an outcome that pairs the inverse command with a patch holding the new list. The inverse is a
 * RestoreMerges of the copied list, which in turn copies the list it replaces, so undo and redo
 * run through the same command. A merge also saves the contents of the covered cells, and its
 * inverse waits in ctx.journal while the change is made.
 */
#include "norva/core/merge_commands.hpp"

#include <algorithm>

#include "descriptors.hpp"
#include "families.hpp"
#include "norva/core/cell_commands.hpp"
#include "norva/core/region.hpp"

namespace norva::core {

namespace {

CoreError model_error(model::ModelError error) {
  return CoreError(std::move(error));
}

NorvaCommand restore_merges(SheetId sheet, std::vector<CellRect> merges) {
  return NorvaCommand{commands::RestoreMerges{sheet, std::move(merges)}};
}

// Works for a command with sheet and rect members. The result points at the caller's command, so
// it is valid only while that command lives.
template <class Command>
CoreResult<const Command*> checked_range(ExecContext& ctx, const Command& c) {
  if (auto ok = require_sheet(ctx.workbook(), c.sheet); !ok) return std::unexpected(ok.error());
  if (auto ok = check_sheet_range(ctx.workbook(), c.sheet, c.rect); !ok)
    return std::unexpected(ok.error());
  return &c;
}

CoreResult<CommandOutcome> merge_cells(ExecContext& ctx, const commands::MergeCells& command) {
  auto checked = checked_range(ctx, command);
  if (!checked) return std::unexpected(std::move(checked.error()));
  const commands::MergeCells& c = **checked;
  model::Workbook& workbook = ctx.workbook();
  std::vector<CellRect> before = copy_sheet_merges(workbook, c.sheet);
  std::vector<commands::SavedCell> cleared =
      collect_cleared_cells(workbook, {c.sheet, c.rect.r0, c.rect.c0, c.rect.r1, c.rect.c1});
  // The top-left cell keeps its content through the merge, so it is neither reported as edited nor
  // restored. Merging B2:C3 (r0 1, c0 1, r1 2, c1 2) leaves at most C2, B3 and C3 in the list.
  std::erase_if(cleared, [&](const commands::SavedCell& cell) {
    return cell.row == c.rect.r0 && cell.col == c.rect.c0;
  });
  std::vector<CellRef> edited;
  edited.reserve(cleared.size());
  // The positions are copied out here because cleared is moved into the inverse below.
  for (const commands::SavedCell& cell : cleared)
    edited.push_back({c.sheet, cell.row, cell.col});
  NorvaCommand inverse = restore_merges(c.sheet, std::move(before));
  if (!cleared.empty()) {
    inverse = NorvaCommand{commands::Compound{
        {std::move(inverse), NorvaCommand{commands::RestoreCells{c.sheet, std::move(cleared)}}}}};
  }
  // Until the patch is built the inverse stands in the journal: a fault (out of memory) after
  // some cells were cleared leaves the rollback what it needs to put them back.
  ctx.journal.push_back(std::move(inverse));
  auto merged = workbook.merge_cells(c.sheet, {c.rect.r0, c.rect.c0, c.rect.r1, c.rect.c1});
  // A refused merge takes its entry out of the journal again, so that no inverse is left there for
  // a change that was not made.
  if (!merged) {
    ctx.journal.pop_back();
    return std::unexpected(model_error(std::move(merged.error())));
  }
  Patch patch = note_changed_cells(ctx.doc, std::move(edited), std::move(*merged));
  // Built after the merge, because merges_patch reads the list as it stands in the workbook.
  merge_patch(patch, merges_patch(workbook, c.sheet));
  NorvaCommand taken = std::move(ctx.journal.back());
  ctx.journal.pop_back();
  return CommandOutcome{std::move(taken), std::move(patch)};
}

CoreResult<CommandOutcome> unmerge_cells(ExecContext& ctx, const commands::UnmergeCells& command) {
  auto checked = checked_range(ctx, command);
  if (!checked) return std::unexpected(std::move(checked.error()));
  const commands::UnmergeCells& c = **checked;
  model::Workbook& workbook = ctx.workbook();
  std::vector<CellRect> before = copy_sheet_merges(workbook, c.sheet);
  if (auto done = workbook.unmerge_cells(c.sheet, {c.rect.r0, c.rect.c0, c.rect.r1, c.rect.c1});
      !done)
    return std::unexpected(model_error(std::move(done.error())));
  return CommandOutcome{restore_merges(c.sheet, std::move(before)),
                        merges_patch(workbook, c.sheet)};
}

// When this undoes the first merge on a sheet, c.merges is empty and set_merges gets an empty
// list.
CoreResult<CommandOutcome> run_restore_merges(ExecContext& ctx, const commands::RestoreMerges& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  std::vector<CellRect> before = copy_sheet_merges(workbook, c.sheet);
  std::vector<model::MergeRect> merges;
  merges.reserve(c.merges.size());
  for (const CellRect& rect : c.merges)
    merges.push_back({rect.r0, rect.c0, rect.r1, rect.c1});
  if (auto done = workbook.set_merges(c.sheet, std::move(merges)); !done)
    return std::unexpected(model_error(std::move(done.error())));
  return CommandOutcome{restore_merges(c.sheet, std::move(before)),
                        merges_patch(workbook, c.sheet)};
}

}  // namespace

std::vector<CellRect> copy_sheet_merges(const model::Workbook& workbook, SheetId sheet) {
  std::vector<CellRect> merges;
  for (const model::MergeRect& merge : workbook.sheet_model(sheet).merges)
    merges.push_back({merge.r0, merge.c0, merge.r1, merge.c1});
  return merges;
}

// Carries the sheet's full current list, not a difference, so it has to be called after the change
// it reports.
Patch merges_patch(const model::Workbook& workbook, SheetId sheet) {
  Patch patch;
  patch.merges.push_back({sheet, copy_sheet_merges(workbook, sheet)});
  return patch;
}

CoreResult<CommandOutcome> Descriptor<commands::MergeCells>::apply(
    ExecContext& ctx, const commands::MergeCells& command) {
  return merge_cells(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<commands::UnmergeCells>::apply(
    ExecContext& ctx, const commands::UnmergeCells& command) {
  return unmerge_cells(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<commands::RestoreMerges>::apply(
    ExecContext& ctx, const commands::RestoreMerges& command) {
  return run_restore_merges(ctx, command);
}

}  // namespace norva::core
