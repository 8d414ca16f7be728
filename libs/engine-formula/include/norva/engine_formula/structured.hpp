#pragma once
// Structured table references: the syntax inside the brackets, the copies the workbook-file
// reader and writer need, and resolution against a table into a rectangle of cells.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "norva/engine_formula/ast.hpp"
#include "norva/engine_formula/cell_ref.hpp"
#include "norva/engine_formula/lexer.hpp"

namespace norva::formula {

// A table that structured references can name; the area includes header and totals rows.
struct TableArea {
  std::string name;
  std::vector<std::string> columns;
  SheetId sheet = 0;
  std::uint32_t first_row = 0;
  std::uint32_t first_col = 0;
  std::uint32_t last_row = 0;
  std::uint32_t last_col = 0;
  bool header_row = false;
  bool totals_row = false;
  bool operator==(const TableArea&) const = default;
};

// Parses the bracketed text (from "[" to its "]") of a structured reference; every error is
// "invalid structured reference: {detail}" at the given position.
std::expected<StructuredRef, ParseError> parse_structured_body(
    std::optional<std::string_view> table, std::string_view bracketed, std::size_t position);
// "#All", "#Headers", "#Data", "#Totals", "#This Row", in any ASCII case and inner spacing.
std::optional<TableItem> parse_item_name(std::string_view text);
bool has_this_row(const StructuredRef& ref);
// The reference as read from a workbook file: this-row spelled with "@".
StructuredRef own_reference(const StructuredRef& ref);
// The reference as written to a workbook file: with its table name, this-row spelled out.
StructuredRef file_form_reference(const StructuredRef& ref, std::optional<std::string_view> table);
// Table[Column], as a totals-row formula names its column.
StructuredRef column_reference(std::optional<std::string_view> table, std::string_view column);

// The cells a reference denotes in a table, seen from the formula cell; #REF! for a missing
// column or an item the table cannot supply, #VALUE! for "@" outside the table's data rows.
std::expected<SheetRect, ErrorKind> resolve_structured_ref(const TableArea& table,
                                                           const StructuredRef& ref,
                                                           const CellRef& formula_cell);
// The first table whose lower-cased name equals the lower-cased name.
const TableArea* find_table(const std::vector<TableArea>& tables, std::string_view name);
// Whether the reference targets this table: by name, or for a reference without one, by the
// formula cell lying inside the table.
bool ref_inside_area(const TableArea& table, const StructuredRef& ref, const CellRef& formula_cell);

// Rewrite records for table and column renames.
struct NamePair {
  std::string old_name;
  std::string new_name;
  bool operator==(const NamePair&) const = default;
};
struct ColumnRenameRule {
  TableArea table;
  std::string old_column_lower;
  std::string new_column;
};
struct ColumnListRule {
  TableArea table;
  std::vector<std::string> columns_lower;
};
NamePair new_name_pair(std::string_view old_name, std::string_view new_name);
ColumnRenameRule table_column_rename_rule(const TableArea& table, std::string_view old_column,
                                          std::string_view new_column);
ColumnListRule table_columns_rule(const TableArea& table, const std::vector<std::string>& columns);
bool text_eq_ignore_case(std::string_view a, std::string_view b);

}  // namespace norva::formula
