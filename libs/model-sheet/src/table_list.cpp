#include "norva/model_sheet/table_list.hpp"

#include <fmt/format.h>

#include "norva/model_sheet/table_styles.hpp"
#include "norva/platform/ascii.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::model {

namespace {

std::unexpected<ModelError> refuse(std::string text) {
  return std::unexpected(ModelError::with_text(ModelErrorKind::InvalidTable, std::move(text)));
}

bool areas_meet(const Table& a, const Table& b) {
  return a.r1 >= b.r0 && b.r1 >= a.r0 && a.c1 >= b.c0 && b.c1 >= a.c0;
}

bool same_table(const Table& a, const Table& b) {
  return a.id == b.id || platform::ascii::iequals(a.name, b.name);
}

std::unexpected<ModelError> duplicate_table(const Table& table) {
  return refuse(fmt::format("duplicate table {} / id {}", table.name, table.id));
}

}  // namespace

std::expected<void, ModelError> validate_table(const Table& table) {
  if (table.id == 0) return refuse("id 0");
  if (!formula::is_valid_name(table.name)) return refuse("invalid name " + table.name);
  if (table.r1 < table.r0 || table.c1 > kLastCol || table.r1 > kLastRow || table.c1 < table.c0) {
    return refuse("invalid range");
  }
  if (table.columns.size() != std::size_t{table.c1} - table.c0 + 1) {
    return refuse("one column per range column");
  }
  const std::uint64_t rows = std::uint64_t{table.r1} - table.r0 + 1;
  if (rows < std::uint64_t{table.header_row} + table.totals_row + 1) {
    return refuse("a table needs a data row");
  }
  std::vector<std::string> lowered;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const std::string& name = table.columns[i].name;
    if (name.empty()) return refuse(fmt::format("column {} has no name", i + 1));
    std::string lower = platform::to_lower(name);
    if (std::find(lowered.begin(), lowered.end(), lower) != lowered.end()) {
      return refuse("duplicate column " + name);
    }
    lowered.push_back(std::move(lower));
  }
  return {};
}

AutoFilter fit_table_filter(const Table& table) {
  AutoFilter filter;
  filter.r0 = table.r0;
  filter.c0 = table.c0;
  filter.r1 = table.totals_row && table.r1 > 0 ? table.r1 - 1 : table.r1;
  filter.c1 = table.c1;
  if (table.auto_filter) {
    for (const FilterColumn& column : table.auto_filter->columns) {
      if (column.col >= table.c0 && column.col <= table.c1) filter.columns.push_back(column);
    }
  }
  return filter;
}

std::expected<RecalcOutcome, ModelError> set_sheet_tables(Workbook& workbook, SheetId sheet,
                                                          std::vector<Table> tables) {
  if (!workbook.is_live(sheet)) return std::unexpected(ModelError::unknown_sheet(sheet));
  const std::vector<SheetId> order = workbook.engine.sheet_order();
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const Table& table = tables[i];
    if (auto valid = validate_table(table); !valid) return std::unexpected(valid.error());
    for (std::size_t earlier = 0; earlier < i; ++earlier) {
      if (areas_meet(table, tables[earlier])) {
        return refuse(table.name + " overlaps another table");
      }
    }
    for (std::size_t earlier = 0; earlier < i; ++earlier) {
      if (same_table(table, tables[earlier])) return duplicate_table(table);
    }
    for (SheetId other : order) {
      if (other == sheet) continue;
      for (const Table& stored : workbook.sheet_model(other).tables) {
        if (same_table(table, stored)) return duplicate_table(table);
      }
    }
  }
  for (Table& table : tables) {
    if (table.auto_filter) table.auto_filter = fit_table_filter(table);
  }
  (*workbook.sheet_model_mut(sheet))->tables = std::move(tables);
  return workbook.rebuild_engine_tables();
}

std::expected<void, ModelError> check_table_name(const Workbook& workbook, std::string_view name,
                                                 std::optional<std::uint32_t> exempt_id) {
  if (!formula::is_valid_name(name)) return refuse(fmt::format("invalid name {}", name));
  const std::string taken = fmt::format("the name {} is taken", name);
  for (SheetId sheet : workbook.engine.sheet_order()) {
    for (const Table& table : workbook.sheet_model(sheet).tables) {
      if (table.id != exempt_id && platform::ascii::iequals(table.name, name)) return refuse(taken);
    }
  }
  for (const formula::NameEntry& entry : workbook.engine.defined_names()) {
    if (platform::ascii::iequals(entry.name, name)) return refuse(taken);
  }
  return {};
}

std::uint32_t next_table_id(const Workbook& workbook) {
  std::uint32_t highest = 0;
  for (SheetId sheet : workbook.engine.sheet_order()) {
    for (const Table& table : workbook.sheet_model(sheet).tables)
      highest = std::max(highest, table.id);
  }
  return highest + 1;
}

std::string next_table_name(const Workbook& workbook) {
  for (std::uint64_t n = 1;; ++n) {
    std::string name = "Table" + std::to_string(n);
    if (check_table_name(workbook, name, std::nullopt)) return name;
  }
}

}  // namespace norva::model
