#pragma once
// Tables of a sheet, as far as the workbook model moves and copies them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "norva/engine_formula/ast.hpp"
#include "norva/model_sheet/sortfilter.hpp"

namespace norva::model {

// The i-th column of a table sits at sheet column c0 + i.
struct TableColumn {
  std::uint32_t id = 0;
  std::string name;
  std::optional<std::string> calculated_formula;
  friend bool operator==(const TableColumn&, const TableColumn&) = default;
};

struct Table {
  std::uint32_t id = 0;
  std::string name;
  std::uint32_t r0 = 0;
  std::uint32_t c0 = 0;
  std::uint32_t r1 = 0;
  std::uint32_t c1 = 0;
  bool header_row = true;
  bool totals_row = false;
  std::vector<TableColumn> columns;
  std::string style;
  std::optional<AutoFilter> auto_filter;
  friend bool operator==(const Table&, const Table&) = default;
};

// Where a formula stands, for references written without a table name.
struct FormulaSite {
  std::uint32_t sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
};

// A table as the formula rewrite rules see it: its name and area, and the sheet it is on.
struct TableSite {
  const Table& table;
  std::uint32_t sheet = 0;
};

// Rewrite rules for table changes: each answers the replacement of one formula node, or none
// when the node stays.
std::optional<formula::Expr> rename_table_rule(const formula::Expr& node, std::string_view old_name,
                                               std::string_view new_name);
std::optional<formula::Expr> rename_table_column_rule(const formula::Expr& node,
                                                      const TableSite& table,
                                                      const FormulaSite& site,
                                                      std::string_view old_column,
                                                      std::string_view new_column);
// Removed columns turn single-column references into #REF!; a column range shrinks to the
// columns left between its ends, #REF! when none is left or an end is unknown.
std::optional<formula::Expr> remove_table_columns_rule(
    const formula::Expr& node, const TableSite& table, const FormulaSite& site,
    const std::vector<std::string>& previous_columns, const std::vector<std::string>& removed);

// The index of the first text equal to the given one after Unicode lower-casing of both.
std::optional<std::size_t> name_position(const std::vector<std::string>& names,
                                         std::string_view name);

}  // namespace norva::model
