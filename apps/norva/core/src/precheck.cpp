/*
 * Decides whether workbook or sheet protection forbids a command, without changing the workbook.
 * check_command lets the command through at once when nothing is protected and otherwise leaves
 * the verdict to command_guard. The functions in guards each test one rule and answer with an
 * empty success or with a SheetProtected or WorkbookProtected error.
 */
#include <algorithm>

#include "descriptors.hpp"

namespace norva::core {

namespace {

CoreResult<void> sheet_protected() {
  return std::unexpected(
      CoreError(model::ModelError::plain(model::ModelErrorKind::SheetProtected)));
}

bool anything_protected(const model::Workbook& workbook) {
  if (workbook.protection && workbook.protection->lock_structure) return true;
  const std::vector<SheetId> order = workbook.engine.sheet_order();
  return std::any_of(order.begin(), order.end(),
                     [&](SheetId sheet) { return workbook.sheet_protection(sheet) != nullptr; });
}

}  // namespace

namespace guards {

CoreResult<void> sheet_unprotected(const model::Workbook& workbook, SheetId sheet) {
  if (workbook.sheet_protection(sheet) != nullptr) return sheet_protected();
  return {};
}

CoreResult<void> structure_unlocked(const model::Workbook& workbook) {
  if (workbook.protection && workbook.protection->lock_structure) {
    return std::unexpected(
        CoreError(model::ModelError::plain(model::ModelErrorKind::WorkbookProtected)));
  }
  return {};
}

// The flag to test comes in as a member pointer, so format_cells and lines share one lookup. A set
// flag means the action is forbidden, and a sheet without protection passes whatever the flag.
CoreResult<void> sheet_lock(const model::Workbook& workbook, SheetId sheet,
                            bool model::SheetProtection::*lock) {
  const model::SheetProtection* protection = workbook.sheet_protection(sheet);
  if (protection != nullptr && protection->*lock) return sheet_protected();
  return {};
}

CoreResult<void> format_cells(const model::Workbook& workbook, SheetId sheet) {
  return sheet_lock(workbook, sheet, &model::SheetProtection::format_cells);
}

CoreResult<void> lines(const model::Workbook& workbook, SheetId sheet, bool rows) {
  return sheet_lock(
      workbook, sheet,
      rows ? &model::SheetProtection::format_rows : &model::SheetProtection::format_columns);
}

// An end before its start is raised to the start: r0 = 5 with r1 = 3 tests row 5 alone. The cells
// are looked at only on a protected sheet.
CoreResult<void> range_unlocked(const model::Workbook& workbook, SheetId sheet, std::uint32_t r0,
                                std::uint32_t c0, std::uint32_t r1, std::uint32_t c1) {
  if (workbook.sheet_protection(sheet) == nullptr) return {};
  if (workbook.range_has_locked_cells({sheet, r0, c0, std::max(r1, r0), std::max(c1, c0)})) {
    return sheet_protected();
  }
  return {};
}

}  // namespace guards

CoreResult<void> check_command(const model::Workbook& workbook, const NorvaCommand& command) {
  if (!anything_protected(workbook)) return {};
  return command_guard(workbook, command, 0);
}

}  // namespace norva::core
