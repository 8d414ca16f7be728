#include <algorithm>

#include "norva/core/calc_tools.hpp"
#include "norva/core/doc.hpp"
#include "overload.hpp"

namespace norva::core {

namespace {

CoreResult<void> sheet_protected() {
  return std::unexpected(
      CoreError(model::ModelError::plain(model::ModelErrorKind::SheetProtected)));
}

CoreResult<void> check_sheet_unprotected(const model::Workbook& workbook, SheetId sheet) {
  if (workbook.sheet_protection(sheet) != nullptr) return sheet_protected();
  return {};
}

// The format-rows or format-columns lock.
CoreResult<void> check_lines(const model::Workbook& workbook, SheetId sheet, bool rows) {
  const model::SheetProtection* protection = workbook.sheet_protection(sheet);
  if (protection != nullptr && (rows ? protection->format_rows : protection->format_columns))
    return sheet_protected();
  return {};
}

// The lock of one structural edit: inserting or deleting rows or columns.
template <bool model::SheetProtection::*Lock>
CoreResult<void> check_structure(const model::Workbook& workbook, SheetId sheet) {
  const model::SheetProtection* protection = workbook.sheet_protection(sheet);
  if (protection != nullptr && protection->*Lock) return sheet_protected();
  return {};
}

// The last row or column a delete of `count` lines from `at` takes; a count of 0 still names `at`.
std::uint32_t last_deleted(std::uint32_t at, std::uint32_t count) {
  if (count == 0) return at;
  return count - 1 > UINT32_MAX - at ? UINT32_MAX : at + (count - 1);
}

CoreResult<void> check_structure_lock(const model::Workbook& workbook) {
  if (workbook.protection && workbook.protection->lock_structure) {
    return std::unexpected(
        CoreError(model::ModelError::plain(model::ModelErrorKind::WorkbookProtected)));
  }
  return {};
}

CoreResult<void> check_format_cells(const model::Workbook& workbook, SheetId sheet) {
  const model::SheetProtection* protection = workbook.sheet_protection(sheet);
  if (protection != nullptr && protection->format_cells) return sheet_protected();
  return {};
}

CoreResult<void> check_range_unlocked(const model::Workbook& workbook, SheetId sheet,
                                      std::uint32_t r0, std::uint32_t c0, std::uint32_t r1,
                                      std::uint32_t c1) {
  if (workbook.sheet_protection(sheet) == nullptr) return {};
  if (workbook.range_has_locked_cells({sheet, r0, c0, std::max(r1, r0), std::max(c1, c0)})) {
    return sheet_protected();
  }
  return {};
}

// Refusals of the edits themselves are left for the handler to report.
CoreResult<void> check_edits_unlocked(const model::Workbook& workbook,
                                      const CoreResult<std::vector<CellEdit>>& edits) {
  if (!edits) return {};
  const std::optional<model::CellRect> block = edits_block(*edits);
  if (!block) return {};
  return check_range_unlocked(workbook, edits->front().sheet, block->r0, block->c0,
                              std::min(block->r1, model::kLastRow),
                              std::min(block->c1, model::kLastCol));
}

bool anything_protected(const model::Workbook& workbook) {
  if (workbook.protection && workbook.protection->lock_structure) return true;
  const std::vector<SheetId> order = workbook.engine.sheet_order();
  return std::any_of(order.begin(), order.end(),
                     [&](SheetId sheet) { return workbook.sheet_protection(sheet) != nullptr; });
}

// Deeper nesting than the executor runs is left for the executor to refuse.
CoreResult<void> check_parts(const model::Workbook& workbook, const NorvaCommand& command,
                             std::size_t depth) {
  return std::visit(
      Overload{
          [&](const commands::SetInput& c) {
            return check_range_unlocked(workbook, c.sheet, c.row, c.col, c.row, c.col);
          },
          [&](const commands::ClearRange& c) {
            return check_range_unlocked(workbook, c.sheet, c.r0, c.c0, c.r1, c.c1);
          },
          // Restores are checked like the edits they stand for, so a request cannot use one to
          // get round protection; undo and redo replay them without this check.
          [&](const commands::RestoreCells& c) -> CoreResult<void> {
            for (const commands::SavedCell& cell : c.cells) {
              if (auto ok = check_range_unlocked(workbook, c.sheet, cell.row, cell.col, cell.row,
                                                 cell.col);
                  !ok) {
                return ok;
              }
            }
            return {};
          },
          [&](const commands::ConvertToNumber& c) -> CoreResult<void> {
            for (const CellRect& rect : c.cells) {
              if (auto ok =
                      check_range_unlocked(workbook, c.sheet, rect.r0, rect.c0, rect.r1, rect.c1);
                  !ok) {
                return ok;
              }
            }
            return {};
          },
          [&](const commands::Compound& c) -> CoreResult<void> {
            if (depth >= kMaxCommandDepth) return {};
            for (const NorvaCommand& part : c.commands) {
              if (auto ok = check_parts(workbook, part, depth + 1); !ok) return ok;
            }
            return {};
          },
          [&](const ApplyStyle& c) { return check_format_cells(workbook, c.sheet); },
          [&](const SetBorders& c) { return check_format_cells(workbook, c.sheet); },
          [&](const RestoreStyles& c) { return check_format_cells(workbook, c.sheet); },
          [](const SetTableStyles&) -> CoreResult<void> { return {}; },
          // The cells these write depend on the names and formulas, so the block they would
          // actually write is the one tested.
          [&](const commands::ApplyNames& c) {
            return check_edits_unlocked(
                workbook, apply_names_edits(workbook, c.sheet, {c.r0, c.c0, c.r1, c.c1}, c.names,
                                            c.ignore_relative));
          },
          [&](const commands::PasteNameList& c) {
            return check_edits_unlocked(workbook,
                                        paste_name_list_edits(workbook, c.sheet, c.row, c.col));
          },
          [&](const commands::MergeCells& c) { return check_sheet_unprotected(workbook, c.sheet); },
          [&](const commands::UnmergeCells& c) {
            return check_sheet_unprotected(workbook, c.sheet);
          },
          [&](const commands::RestoreMerges& c) {
            return check_sheet_unprotected(workbook, c.sheet);
          },
          [&](const commands::InsertCells& c) {
            return check_sheet_unprotected(workbook, c.sheet);
          },
          [&](const commands::DeleteCells& c) {
            return check_sheet_unprotected(workbook, c.sheet);
          },
          // The passwords guard these; a restore from a request would get round them, so it is
          // refused while the protection stands, as the other restores are.
          [](const commands::ProtectSheet&) -> CoreResult<void> { return {}; },
          [](const commands::UnprotectSheet&) -> CoreResult<void> { return {}; },
          [](const commands::ProtectWorkbook&) -> CoreResult<void> { return {}; },
          [](const commands::UnprotectWorkbook&) -> CoreResult<void> { return {}; },
          [&](const commands::RestoreSheetProtection& c) {
            return check_sheet_unprotected(workbook, c.sheet);
          },
          [&](const commands::RestoreWorkbookProtection&) -> CoreResult<void> {
            if (workbook.protection) {
              return std::unexpected(
                  CoreError(model::ModelError::plain(model::ModelErrorKind::WorkbookProtected)));
            }
            return {};
          },
          [&](const commands::SetColWidth& c) { return check_lines(workbook, c.sheet, false); },
          [&](const commands::SetColHidden& c) { return check_lines(workbook, c.sheet, false); },
          [&](const commands::RestoreCols& c) { return check_lines(workbook, c.sheet, false); },
          [&](const commands::SetRowHeight& c) { return check_lines(workbook, c.sheet, true); },
          [&](const commands::SetRowHidden& c) { return check_lines(workbook, c.sheet, true); },
          [&](const commands::RestoreRows& c) { return check_lines(workbook, c.sheet, true); },
          [&](const commands::InsertRows& c) {
            return check_structure<&model::SheetProtection::insert_rows>(workbook, c.sheet);
          },
          [&](const commands::DeleteRows& c) -> CoreResult<void> {
            if (auto ok = check_structure<&model::SheetProtection::delete_rows>(workbook, c.sheet);
                !ok) {
              return ok;
            }
            return check_range_unlocked(workbook, c.sheet, c.at, 0,
                                        std::min(last_deleted(c.at, c.count), model::kLastRow),
                                        model::kLastCol);
          },
          [&](const commands::InsertCols& c) {
            return check_structure<&model::SheetProtection::insert_columns>(workbook, c.sheet);
          },
          [&](const commands::DeleteCols& c) -> CoreResult<void> {
            if (auto ok =
                    check_structure<&model::SheetProtection::delete_columns>(workbook, c.sheet);
                !ok) {
              return ok;
            }
            return check_range_unlocked(workbook, c.sheet, 0, c.at, model::kLastRow,
                                        std::min(last_deleted(c.at, c.count), model::kLastCol));
          },
          [&](const commands::SetPageBreaks& c) {
            return check_sheet_unprotected(workbook, c.sheet);
          },
          [&](const commands::RestorePictures& c) {
            return check_sheet_unprotected(workbook, c.sheet);
          },
          [&](const commands::AddSheet&) { return check_structure_lock(workbook); },
          [&](const commands::RenameSheet&) { return check_structure_lock(workbook); },
          [&](const commands::MoveSheet&) { return check_structure_lock(workbook); },
          [&](const commands::DeleteSheet&) { return check_structure_lock(workbook); },
          [&](const commands::RestoreSheet&) { return check_structure_lock(workbook); },
          [&](const commands::SetSheetTabColor&) { return check_structure_lock(workbook); },
          [&](const commands::SetSheetHidden&) { return check_structure_lock(workbook); },
          [&](const commands::DuplicateSheet&) { return check_structure_lock(workbook); },
          [](const commands::SetFreeze&) -> CoreResult<void> { return {}; },
          [](const commands::SetSheetView&) -> CoreResult<void> { return {}; },
          [](const commands::DefineName&) -> CoreResult<void> { return {}; },
          [](const commands::UpdateName&) -> CoreResult<void> { return {}; },
          [](const commands::DeleteName&) -> CoreResult<void> { return {}; },
          [](const commands::CreateNamesFromSelection&) -> CoreResult<void> { return {}; },
          [](const commands::RestoreNames&) -> CoreResult<void> { return {}; },
          [](const commands::SetCalcOptions&) -> CoreResult<void> { return {}; },
          [](const commands::CalculateNow&) -> CoreResult<void> { return {}; },
          [](const commands::CalculateSheet&) -> CoreResult<void> { return {}; },
          [](const commands::RenameTableColumn&) -> CoreResult<void> { return {}; },
          [](const commands::RestorePersons&) -> CoreResult<void> { return {}; },
          [](const commands::RestorePivots&) -> CoreResult<void> { return {}; },
          [](const commands::RestoreSlicers&) -> CoreResult<void> { return {}; },
          [&](const commands::RestoreTables& c) {
            return check_sheet_unprotected(workbook, c.sheet);
          },
          [&](const commands::RestoreAnnotations& c) {
            return check_sheet_unprotected(workbook, c.sheet);
          },
          [&](const commands::RestoreFilterState& c) {
            return check_sheet_unprotected(workbook, c.sheet);
          },
          [&](const commands::RestoreCfRules& c) {
            return check_sheet_unprotected(workbook, c.sheet);
          },
          [&](const commands::RestoreValidations& c) {
            return check_sheet_unprotected(workbook, c.sheet);
          },
          [&](const commands::RestoreCharts& c) {
            return check_sheet_unprotected(workbook, c.sheet);
          },
          [&](const commands::SetSparklineGroups& c) {
            return check_sheet_unprotected(workbook, c.sheet);
          },
      },
      command.payload);
}

}  // namespace

CoreResult<void> check_command(const model::Workbook& workbook, const NorvaCommand& command) {
  if (!anything_protected(workbook)) return {};
  return check_parts(workbook, command, 0);
}

}  // namespace norva::core
