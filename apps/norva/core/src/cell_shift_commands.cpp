/*
 * Inserts or deletes a rectangle of cells by shifting the rest of its rows or columns, and builds
 * the command that undoes it. The two descriptors turn a shift direction into a line edit and pass
 * it to apply_cell_shift_edit, which validates it, hands whole rows or columns to
 * apply_row_col_edit, and limits other edits to a band. What the shift destroys is copied into
 * ShiftBefore first. After the shift, shift_inverse compares the workbook with that copy to decide
 * which restores the undo needs.
 */
#include <algorithm>
#include <iterator>
#include <limits>

#include "descriptors.hpp"
#include "families.hpp"
#include "norva/core/merge_commands.hpp"
#include "norva/core/region.hpp"

namespace norva::core {

// Copies the cells an edit will drop, so it must run before the edit. Null means that there is
// nothing to put back.
std::shared_ptr<const CellsBlock> removed_block(const model::Workbook& workbook, SheetId sheet,
                                                const model::BandedEdit& edit, bool contents) {
  const std::uint32_t limit = model::edit_limit(edit.kind);
  // An edit running past the grid is refused before it changes anything.
  if (edit.count == 0 || std::uint64_t{edit.at} + edit.count > std::uint64_t{limit} + 1) {
    return nullptr;
  }
  const bool inserted = model::is_insertion(edit.kind);
  // A deletion drops the lines it names, while an insertion pushes the same number off the far
  // end. With a limit of 99, inserting 3 lines drops 97 to 99, and deleting 3 at 5 drops 5 to 7.
  // The checks above keep both subtractions from wrapping.
  const std::uint32_t first = inserted ? limit - (edit.count - 1) : edit.at;
  const std::uint32_t last = inserted ? limit : edit.at + (edit.count - 1);
  const bool rows = model::is_row_kind(edit.kind);
  // An edit without a band spans the full width or height of the grid.
  const model::Band band =
      edit.band.value_or(model::Band{0, rows ? model::kLastCol : model::kLastRow});
  const model::SheetRect area = rows ? model::SheetRect{sheet, first, band.first, last, band.last}
                                     : model::SheetRect{sheet, band.first, first, band.last, last};
  std::shared_ptr<const CellsBlock> image =
      contents ? area_image(workbook, area) : area_styles_image(workbook, area);
  if (image->cells.columns.empty() && image->styles.runs.empty()) return nullptr;
  return image;
}

// Leaves the shifted sheet's own cells out of the patch; apply_cell_shift_edit reports that sheet
// with a structural entry instead.
Patch patch_cells_outside_sheet(ExecContext& ctx, SheetId sheet, formula::RecalcOutcome outcome) {
  std::erase_if(outcome.changed, [&](const CellRef& cell) { return cell.sheet == sheet; });
  std::erase_if(outcome.changed_areas,
                [&](const formula::SheetRect& area) { return area.sheet == sheet; });
  return note_changed_cells(ctx.doc, {}, std::move(outcome));
}

namespace {

using model::EditKind;
using model::is_insertion;
using model::is_row_kind;
using model::LineEdit;
using namespace commands;

// A reversed rectangle still gives one line; it is refused before the count is used.
std::uint32_t line_count(std::uint32_t first, std::uint32_t last) {
  if (last < first) return 1;
  // The sum is done in 64 bits and capped: 0 to 4294967295 is 4294967296 lines, which would
  // otherwise wrap to 0.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(
      std::uint64_t{last} - first + 1, std::numeric_limits<std::uint32_t>::max()));
}

// Rows 4 to 6 with a row kind give a start of 4 and a count of 3.
LineEdit line_edit_of(EditKind kind, const model::CellRect& rect) {
  if (is_row_kind(kind)) return {kind, rect.r0, line_count(rect.r0, rect.r1)};
  return {kind, rect.c0, line_count(rect.c0, rect.c1)};
}

// The same rectangle serves both ways, because an insertion opens exactly the cells that the
// matching deletion closes. DeleteCols takes the default branch.
NorvaCommand opposite(SheetId sheet, const model::CellRect& r, EditKind kind) {
  switch (kind) {
    case EditKind::InsertRows:
      return NorvaCommand{DeleteCells{sheet, r, DeleteShiftDirection::up}};
    case EditKind::InsertCols:
      return NorvaCommand{DeleteCells{sheet, r, DeleteShiftDirection::left}};
    case EditKind::DeleteRows:
      return NorvaCommand{InsertCells{sheet, r, InsertShiftDirection::down}};
    default:
      return NorvaCommand{InsertCells{sheet, r, InsertShiftDirection::right}};
  }
}

// What a cell shift needs from before it to be reversed.
struct ShiftBefore {
  std::vector<model::NameDef> names;
  std::vector<CellRect> merges;
  std::shared_ptr<const CellsBlock> removed;  // the cells the shift drops
};

// The way back from a cell shift that was made: the opposite shift, then what it cannot bring
// back itself. `before` is copied, so that it is left whole for another try if this fails.
NorvaCommand shift_inverse(const model::Workbook& workbook, SheetId sheet,
                           const model::CellRect& rect, EditKind kind,
                           const model::BandedEdit& banded, const ShiftBefore& before,
                           std::vector<formula::FormulaText> formulas) {
  // The opposite shift goes first, so that the restores after it write to cells already back in
  // their old places.
  std::vector<NorvaCommand> inverse{opposite(sheet, rect, kind)};
  // A name whose area the shift cut is rewritten to #REF!, like a formula.
  if (workbook.defined_names() != before.names)
    inverse.push_back(NorvaCommand{RestoreNames{before.names}});
  if (before.removed) inverse.push_back(NorvaCommand{RestoreCells{sheet, {}, {}, before.removed}});
  std::ranges::move(
      formula_restores(workbook, std::move(formulas),
                       [&](const CellRef& cell) {
                         if (cell.sheet != sheet) return std::optional<CellRef>(cell);
                         // Maps a cell's position before the shift to its position after it; a
                         // cell the shift dropped has none. After deleting rows 2 and 3 of the
                         // band, a cell from row 5 is found in row 3 and one from row 2 nowhere.
                         auto moved = model::shift_position_for_cells(banded, {cell.row, cell.col});
                         if (!moved) return std::optional<CellRef>();
                         return std::optional<CellRef>(CellRef{sheet, moved->row, moved->col});
                       }),
      std::back_inserter(inverse));
  // This reads the merges as the shift left them, so the function has to run after shift_cells and
  // before any other change to the workbook.
  if (copy_sheet_merges(workbook, sheet) != before.merges)
    inverse.push_back(NorvaCommand{RestoreMerges{sheet, before.merges}});
  return inverse.size() == 1 ? std::move(inverse.front())
                             : NorvaCommand{Compound{std::move(inverse)}};
}

}  // namespace

CoreResult<CommandOutcome> apply_cell_shift_edit(ExecContext& ctx, SheetId sheet,
                                                 const model::CellRect& rect,
                                                 const LineEdit& edit) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  // Upper bounds are tested on the far corner only; the order tests then bound the near corner
  // too.
  if (rect.r1 > model::kLastRow || rect.c1 > model::kLastCol || rect.r1 < rect.r0 ||
      rect.c1 < rect.c0) {
    return std::unexpected(model::ModelError::invalid_range());
  }
  const bool vertical = is_row_kind(edit.kind);
  // A row edit over every column, or a column edit over every row, is an ordinary row or column
  // edit and needs no band.
  if (vertical ? rect.c0 == 0 && rect.c1 == model::kLastCol
               : rect.r0 == 0 && rect.r1 == model::kLastRow) {
    return apply_row_col_edit(ctx, sheet, edit);
  }
  const model::BandedEdit banded = vertical ? model::band_edit(edit, rect.c0, rect.c1)
                                            : model::band_edit(edit, rect.r0, rect.r1);
  // Only deletions are held to the cell limit. The area is multiplied in 64 bits so that it cannot
  // wrap before the comparison.
  if (!is_insertion(edit.kind) &&
      (std::uint64_t{rect.r1} - rect.r0 + 1) * (std::uint64_t{rect.c1} - rect.c0 + 1) >
          model::max_range_cells) {
    return std::unexpected(model::ModelError::range_too_large());
  }
  // Taken before the move starts, since the shift changes merges and names and drops cells that
  // could not be read afterwards.
  const ShiftBefore before{workbook.defined_names(), copy_sheet_merges(workbook, sheet),
                           removed_block(workbook, sheet, banded)};
  // The callbacks make the shift, build the full outcome, and build the inverse alone. The last
  // two share before by reference, so neither may move out of it.
  return run_cell_move(
      ctx,
      [&](bool* made) {
        return workbook.shift_cells(sheet, edit, banded.band->first, banded.band->last, made);
      },
      [&](formula::RecalcOutcome done, const std::vector<formula::FormulaText>& formulas) {
        NorvaCommand undo =
            shift_inverse(workbook, sheet, rect, edit.kind, banded, before, formulas);
        Patch patch;
        // Merges are sent only when the shift changed them.
        if (copy_sheet_merges(workbook, sheet) != before.merges)
          merge_patch(patch, merges_patch(workbook, sheet));
        patch.structural.push_back({sheet, StructuralKind::shiftCells, edit.at, edit.count});
        merge_patch(patch, patch_cells_outside_sheet(ctx, sheet, std::move(done)));
        return CommandOutcome{std::move(undo), std::move(patch)};
      },
      [&](std::vector<formula::FormulaText> formulas) {
        return shift_inverse(workbook, sheet, rect, edit.kind, banded, before, std::move(formulas));
      });
}

namespace {

// `Vertical` is the direction that moves cells along their columns.
template <class Command, auto Vertical, EditKind RowKind, EditKind ColKind>
CoreResult<CommandOutcome> run_cell_shift(ExecContext& ctx, const Command& c) {
  const model::CellRect& rect = c.rect;
  // A direction other than Vertical counts as sideways. InsertCells down over rows 2 to 4 becomes
  // InsertRows at 2 with a count of 3.
  const EditKind kind = c.shift == Vertical ? RowKind : ColKind;
  return apply_cell_shift_edit(ctx, c.sheet, rect, line_edit_of(kind, rect));
}

}  // namespace

CoreResult<CommandOutcome> Descriptor<commands::InsertCells>::apply(
    ExecContext& ctx, const commands::InsertCells& command) {
  return run_cell_shift<commands::InsertCells, commands::InsertShiftDirection::down,
                        EditKind::InsertRows, EditKind::InsertCols>(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<commands::DeleteCells>::apply(
    ExecContext& ctx, const commands::DeleteCells& command) {
  return run_cell_shift<commands::DeleteCells, commands::DeleteShiftDirection::up,
                        EditKind::DeleteRows, EditKind::DeleteCols>(ctx, command);
}

}  // namespace norva::core
