#pragma once
// The commands that change a sheet's conditional formats and validations, with their inverses,
// the restore commands that undo other commands' effects on rules, and the read-only rule and
// validation queries of the page's dialogs.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "norva/core/command.hpp"
#include "norva/core/core_error.hpp"
#include "norva/model_sheet/condfmt.hpp"
#include "norva/model_sheet/validation.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::core {

namespace commands {

struct AddCfRule {
  SheetId sheet = 0;
  model::CfRule rule;
  friend bool operator==(const AddCfRule&, const AddCfRule&) = default;
};
struct UpdateCfRule {
  SheetId sheet = 0;
  model::CfRule rule;  // its id names the rule it replaces
  friend bool operator==(const UpdateCfRule&, const UpdateCfRule&) = default;
};
struct RemoveCfRule {
  SheetId sheet = 0;
  std::uint32_t id = 0;
  friend bool operator==(const RemoveCfRule&, const RemoveCfRule&) = default;
};
struct ReorderCfRule {
  SheetId sheet = 0;
  std::uint32_t id = 0;
  std::uint32_t priority = 0;
  friend bool operator==(const ReorderCfRule&, const ReorderCfRule&) = default;
};
struct ClearCf {
  SheetId sheet = 0;
  std::optional<model::CellRect> range;  // none: the whole sheet
  friend bool operator==(const ClearCf&, const ClearCf&) = default;
};
struct SetValidation {
  SheetId sheet = 0;
  model::DataValidation validation;
  friend bool operator==(const SetValidation&, const SetValidation&) = default;
};
struct RemoveValidation {
  SheetId sheet = 0;
  model::CellRect range;
  friend bool operator==(const RemoveValidation&, const RemoveValidation&) = default;
};

}  // namespace commands

using RuleCommand = std::variant<commands::AddCfRule, commands::UpdateCfRule,
                                 commands::RemoveCfRule, commands::ReorderCfRule, commands::ClearCf,
                                 commands::SetValidation, commands::RemoveValidation,
                                 commands::RestoreCfRules, commands::RestoreValidations>;

// What a rule command did: the command that undoes it, and the sheet whose rules the page must
// fetch again.
struct RuleOutcome {
  RuleCommand inverse;
  SheetId sheet = 0;
  friend bool operator==(const RuleOutcome&, const RuleOutcome&) = default;
};

// Checks the command and carries it out; on failure the workbook is unchanged.
CoreResult<RuleOutcome> apply_rule_command(model::Workbook& workbook, const RuleCommand& command);

// A sheet's rules and validations as they were before a command that may move or drop them.
struct RuleImage {
  SheetId sheet = 0;
  std::vector<model::CfRule> rules;
  std::vector<model::DataValidation> validations;
};
std::vector<RuleImage> capture_rule_images(const model::Workbook& workbook,
                                           const std::vector<SheetId>& sheets);

struct RuleRestores {
  std::vector<NorvaCommand> commands;  // in image order, rules before validations
  std::vector<SheetId> sheets;         // those whose rules or validations changed
};
// The restore commands that bring every image's sheet back, for those that differ now; sheets
// that no longer exist are passed over.
RuleRestores rule_restore_parts(const model::Workbook& workbook, std::vector<RuleImage> images);

// The queries refuse an unknown sheet and, at a cell, a cell off the grid.
struct SheetRulesResult {
  std::vector<model::CfRule> rules;
  std::vector<model::DataValidation> validations;
  friend bool operator==(const SheetRulesResult&, const SheetRulesResult&) = default;
};
inline constexpr std::size_t kInvalidCellsLimit = 255;
CoreResult<SheetRulesResult> query_sheet_rules(const model::Workbook& workbook, SheetId sheet);
CoreResult<std::vector<std::string>> query_list_values(const model::Workbook& workbook,
                                                       SheetId sheet, std::uint32_t row,
                                                       std::uint32_t col);
CoreResult<std::vector<model::CellRect>> query_invalid_cells(const model::Workbook& workbook,
                                                             SheetId sheet);
CoreResult<model::ValidationResult> query_validate_input(const model::Workbook& workbook,
                                                         SheetId sheet, std::uint32_t row,
                                                         std::uint32_t col, std::string_view input);

}  // namespace norva::core
