#pragma once
// The records of the table commands; tables.hpp has their handlers and readers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "norva/core/style_commands.hpp"
#include "norva/engine_formula/cell_ref.hpp"
#include "norva/model_sheet/tables.hpp"

namespace norva::core {

using formula::SheetId;

namespace commands {

struct CreateTable {
  SheetId sheet = 0;
  formula::CellRect rect;  // read from the keys r0, c0, r1, c1
  bool has_headers = false;
  std::optional<std::string> style;
  friend bool operator==(const CreateTable&, const CreateTable&) = default;
};

struct RenameTable {
  std::uint32_t id = 0;
  std::string name;
  friend bool operator==(const RenameTable&, const RenameTable&) = default;
};

struct SetTableStyle {
  std::uint32_t id = 0;
  std::optional<std::string> style;
  std::optional<model::TableLook> look;
  friend bool operator==(const SetTableStyle&, const SetTableStyle&) = default;
};

struct SetTableOptions {
  std::uint32_t id = 0;
  std::optional<bool> header_row;
  std::optional<bool> totals_row;
  std::optional<bool> filter_button;
  friend bool operator==(const SetTableOptions&, const SetTableOptions&) = default;
};

struct SetTotalsFunction {
  std::uint32_t id = 0;
  std::uint32_t col = 0;  // a sheet column of the table
  std::optional<model::TotalsCell> totals;
  friend bool operator==(const SetTotalsFunction&, const SetTotalsFunction&) = default;
};

struct ResizeTable {
  std::uint32_t id = 0;
  formula::CellRect rect;  // read from the keys r0, c0, r1, c1
  friend bool operator==(const ResizeTable&, const ResizeTable&) = default;
};

struct ConvertToRange {
  std::uint32_t id = 0;
  std::vector<RangeFormat> formats;
  friend bool operator==(const ConvertToRange&, const ConvertToRange&) = default;
};

// Rows or columns inserted into or deleted from a table: `at` is a sheet row or column.
enum class TableLineEdit : std::uint8_t { InsertRows, DeleteRows, InsertCols, DeleteCols };
template <TableLineEdit Edit>
struct TableLines {
  std::uint32_t id = 0;
  std::uint32_t at = 0;
  std::uint32_t count = 0;
  friend bool operator==(const TableLines&, const TableLines&) = default;
};
using InsertTableRows = TableLines<TableLineEdit::InsertRows>;
using DeleteTableRows = TableLines<TableLineEdit::DeleteRows>;
using InsertTableCols = TableLines<TableLineEdit::InsertCols>;
using DeleteTableCols = TableLines<TableLineEdit::DeleteCols>;

}  // namespace commands

}  // namespace norva::core
