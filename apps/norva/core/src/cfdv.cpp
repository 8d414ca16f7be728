#include "norva/core/cfdv.hpp"

#include "norva/model_sheet/rule_ranges.hpp"

namespace norva::core {

namespace {

using namespace commands;

std::unexpected<CoreError> fail(CoreError error) {
  return std::unexpected(std::move(error));
}

// The rectangle of clearCf and removeValidation: inside the grid, corners in order, and not
// more cells than one command may touch.
std::optional<CoreError> check_rect(const model::CellRect& rect) {
  if (rect.r1 > model::kLastRow || rect.c1 > model::kLastCol || rect.r1 < rect.r0 ||
      rect.c1 < rect.c0) {
    return CoreError::InvalidRange{};
  }
  if ((std::uint64_t{rect.r1} - rect.r0 + 1) * (std::uint64_t{rect.c1} - rect.c0 + 1) >
      model::max_range_cells) {
    return CoreError::RangeTooLarge{};
  }
  return std::nullopt;
}

SheetId sheet_of(const RuleCommand& command) {
  return std::visit([](const auto& c) { return c.sheet; }, command);
}

template <class T>
CoreResult<RuleOutcome> done(std::expected<T, model::ModelError> step, RuleCommand inverse,
                             SheetId sheet) {
  if (!step) return fail(std::move(step.error()));
  return RuleOutcome{std::move(inverse), sheet};
}

}  // namespace

CoreResult<RuleOutcome> apply_rule_command(model::Workbook& workbook, const RuleCommand& command) {
  const SheetId sheet = sheet_of(command);
  if (!workbook.is_live(sheet)) return fail(CoreError::UnknownSheet{sheet});
  const auto& rules = model::sheet_cf_rules(workbook, sheet);
  const auto& validations = model::sheet_validations(workbook, sheet);
  if (const auto* c = std::get_if<AddCfRule>(&command)) {
    auto id = model::add_cf_rule(workbook, sheet, c->rule);
    if (!id) return fail(std::move(id.error()));
    return RuleOutcome{RemoveCfRule{sheet, *id}, sheet};
  }
  if (const auto* c = std::get_if<UpdateCfRule>(&command)) {
    auto old = model::update_cf_rule(workbook, sheet, c->rule);
    if (!old) return fail(std::move(old.error()));
    return RuleOutcome{UpdateCfRule{sheet, std::move(*old)}, sheet};
  }
  if (const auto* c = std::get_if<RemoveCfRule>(&command)) {
    auto removed = model::remove_cf_rule(workbook, sheet, c->id);
    if (!removed) return fail(std::move(removed.error()));
    return RuleOutcome{AddCfRule{sheet, std::move(*removed)}, sheet};
  }
  if (const auto* c = std::get_if<ReorderCfRule>(&command)) {
    auto former = model::reorder_cf_rule(workbook, sheet, c->id, c->priority);
    if (!former) return fail(std::move(former.error()));
    return RuleOutcome{ReorderCfRule{sheet, c->id, *former}, sheet};
  }
  if (const auto* c = std::get_if<ClearCf>(&command)) {
    if (c->range) {
      if (auto refused = check_rect(*c->range)) return fail(std::move(*refused));
    }
    RestoreCfRules inverse{sheet, rules};
    if (c->range) return done(model::clear_cf_range(workbook, sheet, *c->range), inverse, sheet);
    return done(model::add_cf_rules(workbook, sheet, {}), inverse, sheet);
  }
  if (const auto* c = std::get_if<SetValidation>(&command)) {
    RestoreValidations inverse{sheet, validations};
    return done(model::insert_validation(workbook, sheet, c->validation), inverse, sheet);
  }
  if (const auto* c = std::get_if<RemoveValidation>(&command)) {
    if (auto refused = check_rect(c->range)) return fail(std::move(*refused));
    RestoreValidations inverse{sheet, validations};
    return done(model::remove_validation(
                    workbook, {sheet, c->range.r0, c->range.c0, c->range.r1, c->range.c1}),
                inverse, sheet);
  }
  if (const auto* c = std::get_if<RestoreCfRules>(&command)) {
    RestoreCfRules inverse{sheet, rules};
    return done(model::add_cf_rules(workbook, sheet, c->rules), inverse, sheet);
  }
  const auto& c = std::get<RestoreValidations>(command);
  RestoreValidations inverse{sheet, validations};
  return done(model::set_sheet_validations(workbook, sheet, c.validations), inverse, sheet);
}

std::vector<RuleImage> capture_rule_images(const model::Workbook& workbook,
                                           const std::vector<SheetId>& sheets) {
  std::vector<RuleImage> images;
  for (SheetId sheet : sheets) {
    images.push_back(
        {sheet, model::sheet_cf_rules(workbook, sheet), model::sheet_validations(workbook, sheet)});
  }
  return images;
}

RuleRestores rule_restore_parts(const model::Workbook& workbook, std::vector<RuleImage> images) {
  RuleRestores out;
  for (RuleImage& image : images) {
    if (!workbook.is_live(image.sheet)) continue;
    const bool rules_differ = model::sheet_cf_rules(workbook, image.sheet) != image.rules;
    const bool validations_differ =
        model::sheet_validations(workbook, image.sheet) != image.validations;
    if (rules_differ) {
      out.commands.push_back(NorvaCommand{RestoreCfRules{image.sheet, std::move(image.rules)}});
    }
    if (validations_differ) {
      out.commands.push_back(
          NorvaCommand{RestoreValidations{image.sheet, std::move(image.validations)}});
    }
    if (rules_differ || validations_differ) out.sheets.push_back(image.sheet);
  }
  return out;
}

namespace {

std::optional<CoreError> check_cell(const model::Workbook& workbook, SheetId sheet,
                                    std::uint32_t row, std::uint32_t col) {
  if (!workbook.is_live(sheet)) return CoreError::UnknownSheet{sheet};
  if (row > model::kLastRow || col > model::kLastCol) return CoreError::InvalidRange{};
  return std::nullopt;
}

}  // namespace

CoreResult<SheetRulesResult> query_sheet_rules(const model::Workbook& workbook, SheetId sheet) {
  if (!workbook.is_live(sheet)) return fail(CoreError::UnknownSheet{sheet});
  return SheetRulesResult{model::sheet_cf_rules(workbook, sheet),
                          model::sheet_validations(workbook, sheet)};
}

CoreResult<std::vector<std::string>> query_list_values(const model::Workbook& workbook,
                                                       SheetId sheet, std::uint32_t row,
                                                       std::uint32_t col) {
  if (auto refused = check_cell(workbook, sheet, row, col)) return fail(std::move(*refused));
  return model::cell_list_values(workbook, {sheet, row, col}).value_or(std::vector<std::string>{});
}

CoreResult<std::vector<model::CellRect>> query_invalid_cells(const model::Workbook& workbook,
                                                             SheetId sheet) {
  if (!workbook.is_live(sheet)) return fail(CoreError::UnknownSheet{sheet});
  std::vector<model::CellRect> cells;
  for (const formula::CellRef& cell : model::invalid_cells(workbook, sheet, kInvalidCellsLimit))
    cells.push_back({cell.row, cell.col, cell.row, cell.col});
  return cells;
}

CoreResult<model::ValidationResult> query_validate_input(const model::Workbook& workbook,
                                                         SheetId sheet, std::uint32_t row,
                                                         std::uint32_t col,
                                                         std::string_view input) {
  if (auto refused = check_cell(workbook, sheet, row, col)) return fail(std::move(*refused));
  auto result = model::validate_input(workbook, {sheet, row, col}, input);
  if (!result) return fail(std::move(result.error()));
  return std::move(*result);
}

}  // namespace norva::core
