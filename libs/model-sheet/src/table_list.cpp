/*
 * Checks, stores and looks up the tables of a workbook, and rewrites the formulas that refer to
 * them. A sheet's list is replaced as a whole: set_sheet_tables tests the new tables alone,
 * against each other and against the other sheets, then stores them and rebuilds the engine's
 * tables. A formula rewrite passes one rule over the cell formulas in the engine and then over the
 * formula texts kept in the sheet models. The column rewrites take the table's area from the
 * engine, so they have to run while the engine still knows the table under the given name and with
 * its old columns.
 */
#include "norva/model_sheet/table_list.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "norva/model_sheet/rules.hpp"
#include "norva/model_sheet/table_styles.hpp"
#include "norva/engine_formula/engine.hpp"
#include "norva/platform/ascii.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::model {

namespace {

// Each refusal made through this helper has the kind InvalidTable, so callers can tell the cases
// apart by the text alone.
std::unexpected<ModelError> refuse(std::string text) {
  return std::unexpected(ModelError::with_text(ModelErrorKind::InvalidTable, std::move(text)));
}

// Bounds are inclusive, so sharing a single row and column is enough: rows 1 to 5 meet rows 5 to 9
// but not rows 6 to 9, given common columns.
bool areas_meet(const Table& a, const Table& b) {
  return a.r1 >= b.r0 && b.r1 >= a.r0 && a.c1 >= b.c0 && b.c1 >= a.c0;
}

// An equal id or an equal name is enough for a clash. Names are compared without regard to ASCII
// case only.
bool same_table(const Table& a, const Table& b) {
  return a.id == b.id || platform::ascii::iequals(a.name, b.name);
}

std::unexpected<ModelError> duplicate_table(const Table& table) {
  return refuse(fmt::format("duplicate table {} / id {}", table.name, table.id));
}

}  // namespace

// Judges one table by itself; clashes with other tables are found in set_sheet_tables. The order
// of the tests matters, because the counts below subtract unsigned bounds and would wrap if the
// range had not been checked first.
std::expected<void, ModelError> validate_table(const Table& table) {
  if (table.id == 0) return refuse("id 0");
  if (!formula::is_valid_name(table.name)) return refuse("invalid name " + table.name);
  if (table.r1 < table.r0 || table.c1 > kLastCol || table.r1 > kLastRow || table.c1 < table.c0) {
    return refuse("invalid range");
  }
  // Both bounds count, so a range from column 2 to column 4 needs exactly 3 entries. Other code
  // relies on this to place column k at sheet column c0 + k.
  if (table.columns.size() != std::size_t{table.c1} - table.c0 + 1) {
    return refuse("one column per range column");
  }
  const std::uint64_t rows = std::uint64_t{table.r1} - table.r0 + 1;
  // With a header row and a totals row, rows 4 to 5 count 2 against a needed 3 and are refused;
  // rows 4 to 6 leave one data row and pass.
  if (rows < std::uint64_t{table.header_row} + table.totals_row + 1) {
    return refuse("a table needs a data row");
  }
  // Column names clash when their lowercased forms are equal, the same comparison the column rules
  // use to match references.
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

// The filter's area is always derived from the table, and whatever area the stored filter had is
// ignored. Only its column criteria are carried over, and those whose sheet column lies outside
// the table are dropped. A table without a filter gets one with no criteria.
AutoFilter fit_table_filter(const Table& table) {
  AutoFilter filter;
  filter.r0 = table.r0;
  filter.c0 = table.c0;
  // The totals row must not be filtered: rows 0 to 10 with totals give a filter over rows 0 to 9.
  // The test for zero keeps the unsigned subtraction from wrapping.
  filter.r1 = table.totals_row && table.r1 > 0 ? table.r1 - 1 : table.r1;
  filter.c1 = table.c1;
  if (table.auto_filter) {
    for (const FilterColumn& column : table.auto_filter->columns) {
      if (column.col >= table.c0 && column.col <= table.c1) filter.columns.push_back(column);
    }
  }
  return filter;
}

// Replaces the whole table list of a sheet. All tables are checked before the first write, so a
// refused list leaves the stored one as it was.
std::expected<RecalcOutcome, ModelError> set_sheet_tables(Workbook& workbook, SheetId sheet,
                                                          std::vector<Table> tables) {
  if (!workbook.is_live(sheet)) return std::unexpected(ModelError::unknown_sheet(sheet));
  const std::vector<SheetId> order = workbook.engine.sheet_order();
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const Table& table = tables[i];
    if (auto valid = validate_table(table); !valid) return std::unexpected(valid.error());
    // Comparing with the earlier tables only covers each pair once. Overlaps are tested before
    // duplicates, so a table that has both problems is reported as overlapping.
    for (std::size_t earlier = 0; earlier < i; ++earlier) {
      if (areas_meet(table, tables[earlier])) {
        return refuse(table.name + " overlaps another table");
      }
    }
    for (std::size_t earlier = 0; earlier < i; ++earlier) {
      if (same_table(table, tables[earlier])) return duplicate_table(table);
    }
    for (SheetId other : order) {
      // The sheet's own stored list is about to be replaced. Comparing with it would refuse a
      // table that is merely being stored again.
      if (other == sheet) continue;
      for (const Table& stored : workbook.sheet_model(other).tables) {
        if (same_table(table, stored)) return duplicate_table(table);
      }
    }
  }
  // Filters are refitted only now, when the bounds they are derived from have passed validation. A
  // table without a filter stays without one.
  for (Table& table : tables) {
    if (table.auto_filter) table.auto_filter = fit_table_filter(table);
  }
  (*workbook.sheet_model_mut(sheet))->tables = std::move(tables);
  // The engine answers table_by_name from its own tables, so they have to be rebuilt whenever a
  // stored list changes.
  return workbook.rebuild_engine_tables();
}

// Tests a name for a new or renamed table against the tables of all sheets and the defined names.
// A table being renamed passes its own id as exempt_id, so that changing only the case of its name
// is not refused.
std::expected<void, ModelError> check_table_name(const Workbook& workbook, std::string_view name,
                                                 std::optional<std::uint32_t> exempt_id) {
  if (!formula::is_valid_name(name)) return refuse(fmt::format("invalid name {}", name));
  const std::string taken = fmt::format("the name {} is taken", name);
  for (SheetId sheet : workbook.engine.sheet_order()) {
    for (const Table& table : workbook.sheet_model(sheet).tables) {
      // An empty exempt_id compares unequal to every id, so then no table is exempt.
      if (table.id != exempt_id && platform::ascii::iequals(table.name, name)) return refuse(taken);
    }
  }
  // A bare name in a formula can stand for a table as well as for a defined name, so the two may
  // not share one.
  for (const formula::NameEntry& entry : workbook.engine.defined_names()) {
    if (platform::ascii::iequals(entry.name, name)) return refuse(taken);
  }
  return {};
}

// Table ids are unique across the workbook, not per sheet, so the ids of all sheets are gathered
// first.
std::uint32_t next_table_id(const Workbook& workbook) {
  std::vector<std::uint32_t> used;
  for (SheetId sheet : workbook.engine.sheet_order()) {
    for (const Table& table : workbook.sheet_model(sheet).tables)
      used.push_back(table.id);
  }
  return next_free_id(std::move(used));
}

// Tries numbers upward from 1, so gaps are filled: with Table1 and Table3 in use the result is
// Table2. The loop ends because only finitely many names are taken.
std::string next_table_name(const Workbook& workbook) {
  for (std::uint64_t n = 1;; ++n) {
    std::string name = "Table" + std::to_string(n);
    if (check_table_name(workbook, name, std::nullopt)) return name;
  }
}

// The table is returned as a copy, so changing it has no effect on the workbook until it is stored
// again.
std::optional<std::pair<SheetId, Table>> find_table_by_name(const Workbook& workbook,
                                                             std::string_view name) {
  for (SheetId sheet : workbook.engine.sheet_order()) {
    for (const Table& table : workbook.sheet_model(sheet).tables) {
      if (platform::ascii::iequals(table.name, name)) return std::pair{sheet, table};
    }
  }
  return std::nullopt;
}

// At most one table can match, since set_sheet_tables refuses overlaps. The pointer leads into the
// stored list and must not be kept across a call that replaces that list.
const Table* table_at_cell(const Workbook& workbook, SheetId sheet, std::uint32_t row,
                           std::uint32_t col) {
  for (const Table& table : workbook.sheet_model(sheet).tables) {
    if (table.contains(row, col)) return &table;
  }
  return nullptr;
}

// Applies the rule to a formula held as text and returns whether the text changed. Text that does
// not parse is left alone.
bool rewrite_formula_text(const TableRule& rule, const FormulaSite& at, std::string& text) {
  auto parsed = parse_formula_text(text);
  if (!parsed) return false;
  formula::Expr tree =
      formula::map_expr(*parsed, [&](const formula::Expr& node) { return rule(node, at); });
  // Writing the tree back could alter spacing or spelling, so an unchanged formula keeps the text
  // it had.
  if (tree == *parsed) return false;
  text = formula::formula_to_text(tree);
  return true;
}

namespace {

// The top-left over all ranges of a rule: the smallest first row and the smallest first column.
std::optional<FormulaSite> ranges_anchor(SheetId sheet, const std::vector<CellRect>& ranges) {
  if (ranges.empty()) return std::nullopt;
  FormulaSite at{sheet, ranges.front().r0, ranges.front().c0};
  for (const CellRect& range : ranges) {
    // Row and column are minimised separately, so the result may lie in none of the ranges: ranges
    // starting at row 0, column 2 and at row 4, column 0 give row 0, column 0.
    at.row = std::min(at.row, range.r0);
    at.col = std::min(at.col, range.c0);
  }
  return at;
}

// Covers the formulas that a sheet model holds as text: conditional formats, validations,
// calculated columns and custom totals. Each needs a site, because a reference without a table
// name is resolved by where its formula stands. Rules without ranges have no site and are skipped.
void rewrite_model_formulas(SheetModel& model, SheetId sheet, const TableRule& rule) {
  for (CfRule& cf : model.cf_rules) {
    const auto at = ranges_anchor(sheet, cf.ranges);
    if (!at) continue;
    for (std::string* text : cf.formula_refs())
      rewrite_formula_text(rule, *at, *text);
  }
  for (DataValidation& validation : model.validations) {
    const auto at = ranges_anchor(sheet, validation.ranges);
    if (!at) continue;
    for (std::string* text : rule_formula_list(validation.kind))
      rewrite_formula_text(rule, *at, *text);
  }
  for (Table& table : model.tables) {
    for (std::size_t k = 0; k < table.columns.size(); ++k) {
      TableColumn& column = table.columns[k];
      const auto col = static_cast<std::uint32_t>(table.c0 + k);
      if (column.calculated_formula) {
        // One text serves the whole column, so the first data row stands in for all of its cells.
        rewrite_formula_text(rule, {sheet, table.first_data_row(), col}, *column.calculated_formula);
      }
      if (column.totals) {
        // Only a custom total holds formula text. It stands in the table's last row.
        if (auto* custom = std::get_if<TotalsCell::Custom>(&column.totals->value)) {
          rewrite_formula_text(rule, {sheet, table.r1, col}, custom->formula);
        }
      }
    }
  }
}

}  // namespace

// Rewrites the engine's cell formulas first, then the texts in each sheet model. The outcome comes
// from the engine's pass alone and does not tell whether a model text changed.
RecalcOutcome rewrite_workbook_formulas(Workbook& workbook, const TableRule& rule) {
  RecalcOutcome outcome = workbook.engine.rewrite_formulas(
      [&](const formula::Expr& node, const CellRef& cell) {
        return rule(node, FormulaSite{cell.sheet, cell.row, cell.col});
      });
  for (SheetId sheet : workbook.engine.sheet_order()) {
    auto model = workbook.sheet_model_mut(sheet);
    if (model) rewrite_model_formulas(**model, sheet, rule);
  }
  return outcome;
}

RecalcOutcome rewrite_formulas_for_table_rename(Workbook& workbook, std::string_view old_name,
                                                std::string_view new_name) {
  // Own copies keep the names valid even if the views point into text that the rewrite replaces.
  const std::string from(old_name);
  const std::string to(new_name);
  return rewrite_workbook_formulas(workbook, [&](const formula::Expr& node, const FormulaSite&) {
    return rename_table_rule(node, from, to);
  });
}

// A table the engine does not know gives an empty outcome and no rewrite.
RecalcOutcome rewrite_formulas_for_table_column_rename(Workbook& workbook, std::string_view table,
                                                       std::string_view old_column,
                                                       std::string_view new_column) {
  const formula::TableArea* found = workbook.engine.table_by_name(table);
  if (!found) return {};
  // Copied because the pointer leads into the engine, which the rewrite is about to change.
  const formula::TableArea area = *found;
  const std::string from(old_column);
  const std::string to(new_column);
  return rewrite_workbook_formulas(workbook, [&](const formula::Expr& node, const FormulaSite& at) {
    return rename_table_column_rule(node, area, at, from, to);
  });
}

namespace {

// The cell formulas in which `rule` finds a node, ascending, each with its input text. A rule
// that replaces nothing walks the cell formulas, one sheet at a time leaving names out.
std::vector<formula::FormulaText> formulas_matching(Workbook& workbook, const TableRule& rule) {
  std::vector<formula::FormulaText> found;
  // The rule's answer serves only as a yes or no. Returning nothing for each node leaves the
  // formulas as they are.
  const formula::FormulaRule spot = [&](const formula::Expr& node,
                                        const CellRef& cell) -> std::optional<formula::Expr> {
    if (rule(node, {cell.sheet, cell.row, cell.col}) &&
        (found.empty() || found.back().cell != cell))
      found.push_back({cell, {}});
    return std::nullopt;
  };
  for (SheetId sheet : workbook.engine.sheet_order())
    (void)workbook.engine.rewrite_all_formulas(true, sheet, spot);
  // Removing duplicates drops only equal neighbours, so the list has to be sorted first. The texts
  // are still empty here and are looked up afterwards, once for each remaining cell.
  std::ranges::sort(found, {}, &formula::FormulaText::cell);
  found.erase(std::unique(found.begin(), found.end()), found.end());
  for (formula::FormulaText& formula : found)
    formula.text = workbook.cell_input_text(formula.cell);
  return found;
}

}  // namespace

// Renaming a table to its own name makes the rule return a node wherever the name occurs, which is
// all the search needs.
std::vector<formula::FormulaText> formulas_naming_table(Workbook& workbook,
                                                        std::string_view table) {
  const std::string name(table);
  return formulas_matching(workbook, [&](const formula::Expr& node, const FormulaSite&) {
    return rename_table_rule(node, name, name);
  });
}

// References without a table name count when their cell lies in the table. For a column range only
// the two ends are compared, so a range from A to C is found for A and for C but not for B.
std::vector<formula::FormulaText> formulas_naming_table_column(Workbook& workbook,
                                                               std::string_view table,
                                                               std::string_view column) {
  const formula::TableArea* entry = workbook.engine.table_by_name(table);
  if (!entry) return {};
  const formula::TableArea area = *entry;
  const std::string name(column);
  return formulas_matching(workbook, [&](const formula::Expr& node, const FormulaSite& at) {
    return rename_table_column_rule(node, area, at, name, name);
  });
}

// The rule needs the old column order to shrink a range, so this has to run before the engine's
// table loses the columns.
RecalcOutcome rewrite_formulas_for_table_columns(Workbook& workbook, std::string_view table,
                                                 const std::vector<std::string>& removed) {
  if (removed.empty()) return {};
  const formula::TableArea* found = workbook.engine.table_by_name(table);
  if (!found) return {};
  const formula::TableArea area = *found;
  return rewrite_workbook_formulas(workbook, [&](const formula::Expr& node, const FormulaSite& at) {
    return remove_table_columns_rule(node, area, at, removed);
  });
}

}  // namespace norva::model
