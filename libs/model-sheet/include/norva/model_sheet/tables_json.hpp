#pragma once
// The JSON form of a sheet's tables: `Table` {"id", "name", "r0", "c0", "r1", "c1", "headerRow",
// "totalsRow", "columns", "style", "look", "autoFilter"}, `TableColumn` {"id", "name",
// "calculatedFormula", "totals"}, `TableLook` and `TotalsCell` (tagged by "kind"). The writer
// leaves out "totalsRow" when false and the optional keys when absent, and always writes
// "columns" and all four keys of "look". Readers take the object and the array forms on either
// path; a totals tag may be its index only when buffered.

#include <string_view>
#include <vector>

#include "norva/model_sheet/tables.hpp"
#include "norva/platform/json_paths.hpp"
#include "norva/platform/json_read.hpp"
#include "norva/platform/json_write.hpp"

namespace norva::model {

namespace json = platform::json;

void write_table_json(json::Writer& out, const Table& table);
void write_tables_json(json::Writer& out, const std::vector<Table>& tables);
void write_table_column_json(json::Writer& out, const TableColumn& column);
void write_table_look_json(json::Writer& out, const TableLook& look);
void write_totals_cell_json(json::Writer& out, const TotalsCell& totals);

json::Result<Table> read_table(const json::Value& value, const json::ReadPath& path);
json::Result<std::vector<Table>> read_tables(const json::Value& value, const json::ReadPath& path);
json::Result<TableColumn> read_table_column(const json::Value& value, const json::ReadPath& path);
json::Result<TableLook> read_table_look(const json::Value& value, const json::ReadPath& path);
json::Result<TotalsCell> read_totals_cell(const json::Value& value, const json::ReadPath& path);

}  // namespace norva::model
