#include <algorithm>

#include "norva/core/doc.hpp"

namespace norva::core {

namespace {

template <typename... F>
struct Overload : F... {
  using F::operator()...;
};

CoreResult<void> sheet_protected() {
  return std::unexpected(
      CoreError(model::ModelError::plain(model::ModelErrorKind::SheetProtected)));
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
            for (const Rect& rect : c.cells) {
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
          [](const commands::SetCalcOptions&) -> CoreResult<void> { return {}; },
          [](const commands::CalculateNow&) -> CoreResult<void> { return {}; },
          [](const commands::CalculateSheet&) -> CoreResult<void> { return {}; },
      },
      command.payload);
}

}  // namespace

CoreResult<void> check_command(const model::Workbook& workbook, const NorvaCommand& command) {
  if (!anything_protected(workbook)) return {};
  return check_parts(workbook, command, 0);
}

}  // namespace norva::core
