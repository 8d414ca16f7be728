#pragma once
// The table commands: making and unmaking tables, renames, style and options, the totals row,
// resizing and row and column edits inside a table, and the growth of a table on cell input.
// Each handler checks the command's values against the workbook before it changes anything and
// writes cells only through sub-commands run by the executor, so that every step leaves its
// inverse in the journal and a failure is rolled back whole.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "norva/core/doc.hpp"
#include "norva/core/table_commands.hpp"

namespace norva::core {


// Payload readers; the payload is the command object without its "type", or the rest of the
// command's array form.
json::Result<commands::CreateTable> read_create_table_command_content(const json::Payload& payload);
json::Result<commands::RenameTable> read_rename_table_command_content(const json::Payload& payload);
json::Result<commands::SetTableStyle> read_set_table_style_command_content(
    const json::Payload& payload);
json::Result<commands::SetTableOptions> read_set_table_options_command_content(
    const json::Payload& payload);
json::Result<commands::SetTotalsFunction> read_set_totals_function_command_content(
    const json::Payload& payload);
json::Result<commands::ResizeTable> read_resize_table_command_content(const json::Payload& payload);
json::Result<commands::ConvertToRange> read_convert_to_range_command_content(
    const json::Payload& payload);
template <commands::TableLineEdit Edit>
json::Result<commands::TableLines<Edit>> read_table_lines_command_content(
    const json::Payload& payload);
json::Result<commands::RestoreTables> read_restore_tables_command_content(
    const json::Payload& payload);
json::Result<commands::RenameTableColumn> read_rename_table_column_command_content(
    const json::Payload& payload);

// The handlers. The table records they change are put back by the restoreTables their inverse
// carries (the apply pipeline adds its own for the sheets it images; both restore the same list).
CoreResult<CommandOutcome> create_table(ExecContext& ctx, const commands::CreateTable& c);
CoreResult<CommandOutcome> convert_to_range(ExecContext& ctx, const commands::ConvertToRange& c);
CoreResult<CommandOutcome> restore_tables(ExecContext& ctx, const commands::RestoreTables& c);
CoreResult<CommandOutcome> rename_table(ExecContext& ctx, const commands::RenameTable& c);
CoreResult<CommandOutcome> rename_table_column(ExecContext& ctx,
                                               const commands::RenameTableColumn& c);
CoreResult<CommandOutcome> set_table_style(ExecContext& ctx, const commands::SetTableStyle& c);
CoreResult<CommandOutcome> set_table_options(ExecContext& ctx, const commands::SetTableOptions& c);
CoreResult<CommandOutcome> set_totals_function(ExecContext& ctx,
                                               const commands::SetTotalsFunction& c);
CoreResult<CommandOutcome> resize_table(ExecContext& ctx, const commands::ResizeTable& c);
CoreResult<CommandOutcome> insert_table_rows(ExecContext& ctx, const commands::InsertTableRows& c);
CoreResult<CommandOutcome> delete_table_rows(ExecContext& ctx, const commands::DeleteTableRows& c);
CoreResult<CommandOutcome> insert_table_cols(ExecContext& ctx, const commands::InsertTableCols& c);
CoreResult<CommandOutcome> delete_table_cols(ExecContext& ctx, const commands::DeleteTableCols& c);
// The filter of a table column (`set_table_filter_column` and `reapply_table_filter`) joins with
// the filter records of the sort-and-filter model; until then a table's filter keeps its columns.

// Offered every typed cell before the ordinary input: a formula typed into a table's data body
// fills the column as its calculated formula, and a value typed just below a table or just right
// of its header row grows the table. None when the input is not the table's business; the caller
// then writes the cell as usual, which is also what happens when growth would meet another table,
// a pivot table or a merged range (the table stays as it was).
std::optional<CoreResult<CommandOutcome>> extend_table_on_input(ExecContext& ctx, SheetId sheet,
                                                                std::uint32_t row,
                                                                std::uint32_t col,
                                                                std::string_view input);

// The totals-row input of a column: "" for none, =SUBTOTAL(n,[name]) for a function, the label
// as text input, "=" and the formula for a custom total.
std::string totals_cell_input(const std::optional<model::TotalsCell>& totals,
                              std::string_view column_name);

}  // namespace norva::core
