#pragma once
// The handler entries of each command family, gathered into the executor's table.

#include <span>

#include "norva/core/doc.hpp"
#include "norva/model_sheet/shift.hpp"

namespace norva::core {

std::span<const HandlerEntry> cell_command_handlers();
std::span<const HandlerEntry> calc_command_handlers();
std::span<const HandlerEntry> style_command_handlers();
std::span<const HandlerEntry> name_command_handlers();
std::span<const HandlerEntry> calc_tool_handlers();
std::span<const HandlerEntry> merge_command_handlers();
std::span<const HandlerEntry> protection_command_handlers();
std::span<const HandlerEntry> line_command_handlers();
std::span<const HandlerEntry> structure_command_handlers();

// A line record as the restore commands carry it.
model::ColView col_view(std::uint32_t col, const model::ColInfo& info);
model::RowView row_view(std::uint32_t row, const model::RowInfo& info);

// Inserts or deletes whole rows or columns; the inverse also brings back what the edit destroyed
// or rewrote: deleted cells, rewritten formulas, line records, merges, page breaks, pictures.
CoreResult<CommandOutcome> apply_row_col_edit(ExecContext& ctx, SheetId sheet,
                                              const model::LineEdit& edit);

}  // namespace norva::core
