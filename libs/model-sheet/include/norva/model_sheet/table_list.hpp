#pragma once
// The tables a workbook stores: the one operation that stores a sheet's table list, with the
// checks every stored list passes, and the workbook-wide name and id rules of tables.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "norva/model_sheet/error.hpp"
#include "norva/model_sheet/tables.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::model {

// The checks of one record by itself: id not 0, a valid name, an area on the grid, one column
// per area column, a data row, column names present and distinct ignoring case.
std::expected<void, ModelError> validate_table(const Table& table);
// The table's filter over its rows less the totals row, keeping the filter columns inside it.
AutoFilter fit_table_filter(const Table& table);

// Replaces the sheet's whole table list after checking each table by itself, against the tables
// before it (overlap, repeated id or name) and against the tables of the other sheets; filters
// are refitted and the engine's table areas rebuilt. A refusal changes nothing.
std::expected<RecalcOutcome, ModelError> set_sheet_tables(Workbook& workbook, SheetId sheet,
                                                          std::vector<Table> tables);

// A valid name that no table (but the exempt one) and no defined name of any scope bears,
// compared ignoring ASCII case; otherwise `InvalidTable`.
std::expected<void, ModelError> check_table_name(const Workbook& workbook, std::string_view name,
                                                 std::optional<std::uint32_t> exempt_id);
// One above the highest table id in the workbook, 1 without tables; never 0 (`next_free_id`).
std::uint32_t next_table_id(const Workbook& workbook);
// The first of Table1, Table2, ... that `check_table_name` accepts.
std::string next_table_name(const Workbook& workbook);

// Lookups over the sheets in tab order; the first match wins.
std::optional<std::pair<SheetId, Table>> find_table_by_name(const Workbook& workbook,
                                                             std::string_view name);
// The first table of the sheet whose area, header and totals rows included, holds the cell.
const Table* table_at_cell(const Workbook& workbook, SheetId sheet, std::uint32_t row,
                           std::uint32_t col);

// Rewriting of every formula the workbook holds after a table change. A rule sees each node and
// the formula's anchor: a cell formula its cell, a defined name the first cell of its sheet, a
// rule or validation the top-left over its ranges, a calculated column its first data row, a
// custom total the totals row.
using TableRule =
    std::function<std::optional<formula::Expr>(const formula::Expr& node, const FormulaSite& at)>;
// Applies the rule to the engine's formulas (changed ones are printed, registered again and
// recalculated once) and then, in place, to the rule, validation and table formulas of every
// sheet. The cells the engine recalculated.
RecalcOutcome rewrite_workbook_formulas(Workbook& workbook, const TableRule& rule);
// A model-held formula text: replaced by the printed new tree (without "=") when the rule changed
// it; kept as spelled otherwise, also when it does not parse. True when replaced.
bool rewrite_formula_text(const TableRule& rule, const FormulaSite& at, std::string& text);

RecalcOutcome rewrite_formulas_for_table_rename(Workbook& workbook, std::string_view old_name,
                                                std::string_view new_name);
// Both column rewrites read the engine's entry of the table, so they run before the changed
// table is stored; nothing is done when the engine knows no such table.
RecalcOutcome rewrite_formulas_for_table_column_rename(Workbook& workbook, std::string_view table,
                                                       std::string_view old_column,
                                                       std::string_view new_column);
// The cell formulas naming the table, also while no table bears the name (which a rename to that
// name, or from it, rewrites), ascending, each with its input text.
std::vector<formula::FormulaText> formulas_naming_table(Workbook& workbook, std::string_view table);
// The cell formulas naming the column of the table (which a rename of that column rewrites),
// ascending, each with its input text.
std::vector<formula::FormulaText> formulas_naming_table_column(Workbook& workbook,
                                                               std::string_view table,
                                                               std::string_view column);
RecalcOutcome rewrite_formulas_for_table_columns(Workbook& workbook, std::string_view table,
                                                 const std::vector<std::string>& removed);

}  // namespace norva::model
