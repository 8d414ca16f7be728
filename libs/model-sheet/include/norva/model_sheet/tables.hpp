#pragma once
// Tables of a sheet, as far as the workbook model moves and copies them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

}  // namespace norva::model
