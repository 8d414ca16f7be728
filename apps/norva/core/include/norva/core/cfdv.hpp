#pragma once
// The commands that change a sheet's conditional formats and validations, with their inverses,
// the restore commands that undo other commands' effects on rules, and the read-only rule and
// validation queries of the page's dialogs.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <span>
#include <vector>

#include "norva/core/command.hpp"
#include "norva/core/core_error.hpp"
#include "norva/core/doc.hpp"
#include "norva/core/images.hpp"
#include "norva/model_sheet/condfmt.hpp"
#include "norva/model_sheet/validation.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::core {

// The nine rule commands, each checked and carried out, or refused with the workbook unchanged.
// The inverse is one command, and the patch names the sheet in its `cf_sheets`.
CoreResult<CommandOutcome> apply_rule_command(model::Workbook& workbook,
                                              const commands::AddCfRule& command);
CoreResult<CommandOutcome> apply_rule_command(model::Workbook& workbook,
                                              const commands::UpdateCfRule& command);
CoreResult<CommandOutcome> apply_rule_command(model::Workbook& workbook,
                                              const commands::RemoveCfRule& command);
CoreResult<CommandOutcome> apply_rule_command(model::Workbook& workbook,
                                              const commands::ReorderCfRule& command);
CoreResult<CommandOutcome> apply_rule_command(model::Workbook& workbook,
                                              const commands::ClearCf& command);
CoreResult<CommandOutcome> apply_rule_command(model::Workbook& workbook,
                                              const commands::SetValidation& command);
CoreResult<CommandOutcome> apply_rule_command(model::Workbook& workbook,
                                              const commands::RemoveValidation& command);
CoreResult<CommandOutcome> apply_rule_command(model::Workbook& workbook,
                                              const commands::RestoreCfRules& command);
CoreResult<CommandOutcome> apply_rule_command(model::Workbook& workbook,
                                              const commands::RestoreValidations& command);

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
// The restore commands that bring every image's sheet back, for those that differ now and for
// the rules and validations there were on the sheets in `always`; a sheet that no longer exists
// is compared with the model it returns with, if it returns, and listed in `sheets` only while
// live.
RuleRestores rule_restore_parts(const model::Workbook& workbook, std::vector<RuleImage> images,
                                const ReturningModels& returning = {},
                                std::span<const SheetId> always = {});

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
