#pragma once
// The data-validation rules of a sheet: storing them without overlaps, the rule that governs a
// cell, whether a typed input or a stored value satisfies it, the values a list rule offers and
// the cells that break their rule. Formula texts are written for the rule's anchor (the smallest
// r0 and c0 of its ranges) and move with the cell they are evaluated for.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "norva/model_sheet/error.hpp"
#include "norva/model_sheet/rules.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::model {

inline constexpr std::string_view default_validation_message =
    "This value doesn't match the data validation restrictions defined for this cell.";

// One entry of a list rule; values read from cells carry their cell.
struct ValidationItem {
  formula::Value value;
  std::optional<CellRef> cell;
};

struct ValidationResult {
  bool ok = true;
  std::optional<std::size_t> rule;  // index into the sheet's list
  std::optional<ErrorStyle> error_style;
  std::optional<std::string> title;
  std::optional<std::string> message;
  friend bool operator==(const ValidationResult&, const ValidationResult&) = default;
};

const std::vector<DataValidation>& sheet_validations(const Workbook& workbook, SheetId sheet);
// Checks the rule, takes its cells out of the sheet's rules and appends it.
std::expected<void, ModelError> insert_validation(Workbook& workbook, SheetId sheet,
                                                  DataValidation rule);
// Replaces the whole list; each rule takes its cells out of the rules before it. On failure the
// old list stays.
std::expected<void, ModelError> set_sheet_validations(Workbook& workbook, SheetId sheet,
                                                      std::vector<DataValidation> rules);
// Takes the area's cells out of every rule of its sheet; rules left without cells go. True when
// the list changed.
std::expected<bool, ModelError> remove_validation(Workbook& workbook, const SheetRect& area);
// The rules with a range meeting the area, with their indices, in list order.
std::vector<std::pair<std::size_t, DataValidation>> validations_in_rect(const Workbook& workbook,
                                                                        const SheetRect& area);

std::vector<ValidationItem> validation_list_items(const Workbook& workbook,
                                                  const DataValidation& rule, const CellRef& cell);
// The display texts of the list that governs the cell; none without a list rule there.
std::optional<std::vector<std::string>> cell_list_values(const Workbook& workbook,
                                                         const CellRef& cell);
bool validation_accepts(const Workbook& workbook, const DataValidation& rule, const CellRef& cell,
                        const formula::Value& value);
// The answer for an input typed into the cell; its formulas see the typed value in the cell.
std::expected<ValidationResult, ModelError> validate_input(const Workbook& workbook,
                                                           const CellRef& cell,
                                                           std::string_view input);
// Up to `limit` non-blank cells that break their rule, sorted by row, then column.
std::vector<CellRef> invalid_cells(const Workbook& workbook, SheetId sheet, std::size_t limit);

}  // namespace norva::model
