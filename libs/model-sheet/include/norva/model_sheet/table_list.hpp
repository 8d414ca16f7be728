#pragma once
// The tables a workbook stores: the one operation that stores a sheet's table list, with the
// checks every stored list passes, and the workbook-wide name and id rules of tables.

#include <cstdint>
#include <expected>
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
// One above the highest table id in the workbook, 1 without tables.
std::uint32_t next_table_id(const Workbook& workbook);
// The first of Table1, Table2, ... that `check_table_name` accepts.
std::string next_table_name(const Workbook& workbook);

}  // namespace norva::model
