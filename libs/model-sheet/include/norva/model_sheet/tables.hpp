#pragma once
// Tables of a sheet, as far as the workbook model moves and copies them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "norva/engine_formula/ast.hpp"
#include "norva/engine_formula/structured.hpp"
#include "norva/model_sheet/sortfilter.hpp"

namespace norva::model {

// The aggregates a totals cell may show, in their fixed order.
enum class TotalsFunction : std::uint8_t { Average, Count, CountNums, Max, Min, StdDev, Sum, Var };
inline constexpr std::string_view totals_function_names[] = {
    "average", "count", "countNums", "max", "min", "stdDev", "sum", "var"};

// What a column shows in the table's totals row: an aggregate of its data rows, a label, or a
// formula of the user's (without "=").
struct TotalsCell {
  struct Function {
    TotalsFunction function = TotalsFunction::Sum;
    friend bool operator==(const Function&, const Function&) = default;
  };
  struct Label {
    std::string text;
    friend bool operator==(const Label&, const Label&) = default;
  };
  struct Custom {
    std::string formula;
    friend bool operator==(const Custom&, const Custom&) = default;
  };
  std::variant<Function, Label, Custom> value;
  friend bool operator==(const TotalsCell&, const TotalsCell&) = default;
};

// Which optional parts of the table style are shown.
struct TableLook {
  bool first_column = false;
  bool last_column = false;
  bool banded_rows = true;
  bool banded_columns = false;
  friend bool operator==(const TableLook&, const TableLook&) = default;
};

// The i-th column of a table sits at sheet column c0 + i.
struct TableColumn {
  std::uint32_t id = 0;
  std::string name;
  // As it reads in the first data row, without "=".
  std::optional<std::string> calculated_formula;
  std::optional<TotalsCell> totals{};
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
  TableLook look{};
  std::optional<AutoFilter> auto_filter;

  std::uint32_t first_data_row() const { return r0 + (header_row ? 1 : 0); }
  std::uint32_t last_data_row() const { return totals_row && r1 > 0 ? r1 - 1 : r1; }
  bool contains(std::uint32_t row, std::uint32_t col) const {
    return r0 <= row && row <= r1 && c0 <= col && col <= c1;
  }
  friend bool operator==(const Table&, const Table&) = default;
};

// The style of a new table, and of tables whose style is gone, when the workbook names none.
inline constexpr std::string_view fallback_table_style = "TableStyleMedium2";

// A table over the area with a header row, the new-table style, banded rows, a filter without
// filter columns and columns numbered 1, 2, ... carrying the names. Checks nothing.
Table new_table(std::uint32_t id, std::string name, std::uint32_t r0, std::uint32_t c0,
                std::uint32_t r1, std::uint32_t c1, const std::vector<std::string>& column_names);

// One above the largest id in use; when that would pass the largest u32, the smallest unused
// id above 0, so that ids never wrap to 0.
std::uint32_t next_free_id(std::vector<std::uint32_t> used);
// The id of a column added to a table.
std::uint32_t next_column_id(const std::vector<TableColumn>& columns);

// Where a formula stands, for references written without a table name: its cell, the anchor of a
// rule, the first data row of a calculated column or the totals row of a custom total.
struct FormulaSite {
  std::uint32_t sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
};

// Rewrite rules for table changes: each answers the replacement of one formula node, or none
// when the node stays.
// Structured references naming the old table and its bare name follow the rename.
std::optional<formula::Expr> rename_table_rule(const formula::Expr& node, std::string_view old_name,
                                               std::string_view new_name);
// The column rules act on references that name a column of the table: by the table's name, or
// without a name from a formula anchored inside the table's area. `table` is the engine's entry
// as it stood before the change.
std::optional<formula::Expr> rename_table_column_rule(const formula::Expr& node,
                                                      const formula::TableArea& table,
                                                      const FormulaSite& site,
                                                      std::string_view old_column,
                                                      std::string_view new_column);
// Removed columns turn single-column references into #REF!; a column range shrinks to the
// columns left between its ends (keeping its direction), #REF! when none is left or an end is
// unknown.
std::optional<formula::Expr> remove_table_columns_rule(const formula::Expr& node,
                                                       const formula::TableArea& table,
                                                       const FormulaSite& site,
                                                       const std::vector<std::string>& removed);

// The index of the first text equal to the given one after Unicode lower-casing of both.
std::optional<std::size_t> name_position(const std::vector<std::string>& names,
                                         std::string_view name);

}  // namespace norva::model
