/*
 * Applies the commands that edit a sheet's conditional-format rules and data validations, reads
 * those commands from JSON, and answers queries about both lists. Each apply_rule_command overload
 * checks its target, copies the sheet's current list into a restore command, and only then changes
 * the model; done pairs the result with that inverse. The descriptors at the end of the command
 * section forward to these overloads. capture_rule_images and rule_restore_parts work as a pair
 * around a larger edit: the first copies the lists before it, the second compares them with what
 * is left and emits the restores needed.
 */
#include "norva/core/cfdv.hpp"

#include "descriptors.hpp"
#include "norva/core/style_commands.hpp"
#include "norva/model_sheet/condfmt_json.hpp"
#include "norva/model_sheet/snapshot_json.hpp"

namespace norva::core {

namespace {

using namespace commands;

// The outcome of a step of the model: the inverse, and the sheet whose rules the page fetches
// again.
template <class T>
CoreResult<CommandOutcome> done(std::expected<T, model::ModelError> step, NorvaCommand inverse,
                                SheetId sheet) {
  // The model call has already run as an argument by this point. If it failed, its error is passed
  // on and the prepared inverse is dropped with it.
  if (!step) return fail(std::move(step.error()));
  Patch patch;
  // The same list serves rule and validation changes, so both make the page fetch the sheet again.
  patch.cf_sheets.push_back(sheet);
  return CommandOutcome{std::move(inverse), std::move(patch)};
}

// Returns the refusal itself, so an empty result means the sheet can be used.
std::optional<CoreError> check_sheet(const model::Workbook& workbook, SheetId sheet) {
  if (!workbook.is_live(sheet)) return CoreError::UnknownSheet{sheet};
  return std::nullopt;
}

}  // namespace

// A rule command's inverse puts back the sheet's whole list rather than naming the rule: in a
// compound, a later part (a column deletion over all of a rule's ranges) may drop the rule, and
// the pipeline puts it back only after the inverses of every part have run, so an inverse that
// named it would find it gone.
CoreResult<CommandOutcome> apply_rule_command(model::Workbook& workbook, const AddCfRule& c) {
  if (auto refused = check_sheet(workbook, c.sheet)) return fail(std::move(*refused));
  // The copy has to be its own statement before the model call. With a list of A and a new rule B,
  // it holds just A, and writing it back removes B.
  RestoreCfRules inverse{c.sheet, model::sheet_cf_rules(workbook, c.sheet)};
  return done(model::add_cf_rule(workbook, c.sheet, c.rule), std::move(inverse), c.sheet);
}

CoreResult<CommandOutcome> apply_rule_command(model::Workbook& workbook, const UpdateCfRule& c) {
  if (auto refused = check_sheet(workbook, c.sheet)) return fail(std::move(*refused));
  RestoreCfRules inverse{c.sheet, model::sheet_cf_rules(workbook, c.sheet)};
  // The inverse carries the old list, so undo needs neither the id nor the former content of the
  // changed rule.
  return done(model::update_cf_rule(workbook, c.sheet, c.rule), std::move(inverse), c.sheet);
}

CoreResult<CommandOutcome> apply_rule_command(model::Workbook& workbook, const RemoveCfRule& c) {
  if (auto refused = check_sheet(workbook, c.sheet)) return fail(std::move(*refused));
  RestoreCfRules inverse{c.sheet, model::sheet_cf_rules(workbook, c.sheet)};
  // The removed rule lives on only in the inverse's copy of the list.
  return done(model::remove_cf_rule(workbook, c.sheet, c.id), std::move(inverse), c.sheet);
}

CoreResult<CommandOutcome> apply_rule_command(model::Workbook& workbook, const ReorderCfRule& c) {
  if (auto refused = check_sheet(workbook, c.sheet)) return fail(std::move(*refused));
  RestoreCfRules inverse{c.sheet, model::sheet_cf_rules(workbook, c.sheet)};
  return done(model::reorder_cf_rule(workbook, c.sheet, c.id, c.priority), std::move(inverse),
              c.sheet);
}

CoreResult<CommandOutcome> apply_rule_command(model::Workbook& workbook, const ClearCf& c) {
  if (auto refused = check_sheet(workbook, c.sheet)) return fail(std::move(*refused));
  // A given range is checked before the list is copied or changed, so a bad one leaves the sheet
  // as it was.
  if (c.range) {
    if (auto ok = check_sheet_range(workbook, c.sheet, *c.range); !ok) {
      return fail(CoreError(std::move(ok.error())));
    }
  }
  RestoreCfRules inverse{c.sheet, model::sheet_cf_rules(workbook, c.sheet)};
  if (c.range) return done(model::clear_cf_range(workbook, c.sheet, *c.range), inverse, c.sheet);
  // Without a range the sheet's rules are replaced by an empty list. RestoreCfRules relies on the
  // same call replacing the list rather than adding to it.
  return done(model::add_cf_rules(workbook, c.sheet, {}), inverse, c.sheet);
}

CoreResult<CommandOutcome> apply_rule_command(model::Workbook& workbook, const SetValidation& c) {
  if (auto refused = check_sheet(workbook, c.sheet)) return fail(std::move(*refused));
  // Keeping the whole list means undo does not depend on what the insertion does to validations
  // already there.
  RestoreValidations inverse{c.sheet, model::sheet_validations(workbook, c.sheet)};
  return done(model::insert_validation(workbook, c.sheet, c.validation), inverse, c.sheet);
}

CoreResult<CommandOutcome> apply_rule_command(model::Workbook& workbook,
                                              const RemoveValidation& c) {
  if (auto refused = check_sheet(workbook, c.sheet)) return fail(std::move(*refused));
  if (auto ok = check_sheet_range(workbook, c.sheet, c.range); !ok) {
    return fail(CoreError(std::move(ok.error())));
  }
  RestoreValidations inverse{c.sheet, model::sheet_validations(workbook, c.sheet)};
  // The corners go in as first row, first column, last row, last column. The area carries its own
  // sheet, which is why the call takes no separate sheet argument.
  const SheetRect area{c.sheet, c.range.r0, c.range.c0, c.range.r1, c.range.c1};
  return done(model::remove_validation(workbook, area), inverse, c.sheet);
}

CoreResult<CommandOutcome> apply_rule_command(model::Workbook& workbook, const RestoreCfRules& c) {
  if (auto refused = check_sheet(workbook, c.sheet)) return fail(std::move(*refused));
  // A restore is itself undoable by swapping lists: if the sheet holds A and B and the command
  // brings back A, the inverse holds A and B, so applying that one is the redo.
  RestoreCfRules inverse{c.sheet, model::sheet_cf_rules(workbook, c.sheet)};
  return done(model::add_cf_rules(workbook, c.sheet, c.rules), inverse, c.sheet);
}

CoreResult<CommandOutcome> apply_rule_command(model::Workbook& workbook,
                                              const RestoreValidations& c) {
  if (auto refused = check_sheet(workbook, c.sheet)) return fail(std::move(*refused));
  RestoreValidations inverse{c.sheet, model::sheet_validations(workbook, c.sheet)};
  // This replaces the whole list, so validations that are not in the command are gone afterwards.
  return done(model::set_sheet_validations(workbook, c.sheet, c.validations), inverse, c.sheet);
}

namespace {

namespace json = platform::json;

// These readers give the model's parsers the one-argument form that the field tables and read_list
// call. They capture nothing, so they can be used in constexpr tables.
constexpr auto read_rule = [](const json::Value& value) {
  return model::read_cf_rule_content(value);
};
constexpr auto read_validation = [](const json::Value& value) {
  return model::read_data_validation_content(value);
};
constexpr auto read_range = [](const json::Value& value) {
  return model::read_rect(value, json::ReadPath::buffered());
};

// The quoted field keys are what incoming JSON must use, so renaming one changes the accepted
// format even if the C++ member keeps its name.
constexpr json::Struct kAddCfRule{"struct variant NorvaCommand::AddCfRule",
                                  json::required("sheet", &AddCfRule::sheet),
                                  json::required("rule", &AddCfRule::rule, read_rule)};
constexpr json::Struct kUpdateCfRule{"struct variant NorvaCommand::UpdateCfRule",
                                     json::required("sheet", &UpdateCfRule::sheet),
                                     json::required("rule", &UpdateCfRule::rule, read_rule)};
constexpr json::Struct kRemoveCfRule{"struct variant NorvaCommand::RemoveCfRule",
                                     json::required("sheet", &RemoveCfRule::sheet),
                                     json::required("id", &RemoveCfRule::id)};
constexpr json::Struct kReorderCfRule{
    "struct variant NorvaCommand::ReorderCfRule", json::required("sheet", &ReorderCfRule::sheet),
    json::required("id", &ReorderCfRule::id), json::required("priority", &ReorderCfRule::priority)};
// The range is the one optional field in these tables. When it is absent, the command clears the
// whole sheet.
constexpr json::Struct kClearCf{"struct variant NorvaCommand::ClearCf",
                                json::required("sheet", &ClearCf::sheet),
                                json::optional("range", &ClearCf::range, read_range)};
constexpr json::Struct kSetValidation{
    "struct variant NorvaCommand::SetValidation", json::required("sheet", &SetValidation::sheet),
    json::required("validation", &SetValidation::validation, read_validation)};
constexpr json::Struct kRemoveValidation{
    "struct variant NorvaCommand::RemoveValidation",
    json::required("sheet", &RemoveValidation::sheet),
    json::required("range", &RemoveValidation::range, read_range)};
// Each element goes through the same reader as a rule in AddCfRule, so a rule has one JSON form
// whether it is added or restored.
constexpr json::Struct kRestoreCfRules{
    "struct variant NorvaCommand::RestoreCfRules", json::required("sheet", &RestoreCfRules::sheet),
    json::required("rules", &RestoreCfRules::rules, [](const json::Value& value) {
      return json::read_list<model::CfRule>(value, read_rule);
    })};
constexpr json::Struct kRestoreValidations{
    "struct variant NorvaCommand::RestoreValidations",
    json::required("sheet", &RestoreValidations::sheet),
    json::required("validations", &RestoreValidations::validations, [](const json::Value& value) {
      return json::read_list<model::DataValidation>(value, read_validation);
    })};

}  // namespace

// Ties each command to its field table. A new rule command needs a table, an entry here, an
// apply_rule_command overload and an entry in the apply list below.
NORVA_COMMAND_FIELDS(AddCfRule, kAddCfRule)
NORVA_COMMAND_FIELDS(UpdateCfRule, kUpdateCfRule)
NORVA_COMMAND_FIELDS(RemoveCfRule, kRemoveCfRule)
NORVA_COMMAND_FIELDS(ReorderCfRule, kReorderCfRule)
NORVA_COMMAND_FIELDS(ClearCf, kClearCf)
NORVA_COMMAND_FIELDS(SetValidation, kSetValidation)
NORVA_COMMAND_FIELDS(RemoveValidation, kRemoveValidation)
NORVA_COMMAND_FIELDS(RestoreCfRules, kRestoreCfRules)
NORVA_COMMAND_FIELDS(RestoreValidations, kRestoreValidations)

#define NORVA_RULE_COMMAND_APPLY(P)                                                     \
  CoreResult<CommandOutcome> Descriptor<P>::apply(ExecContext& ctx, const P& command) { \
    return apply_rule_command(ctx.workbook(), command);                                 \
  }
NORVA_RULE_COMMAND_APPLY(AddCfRule)
NORVA_RULE_COMMAND_APPLY(UpdateCfRule)
NORVA_RULE_COMMAND_APPLY(RemoveCfRule)
NORVA_RULE_COMMAND_APPLY(ReorderCfRule)
NORVA_RULE_COMMAND_APPLY(ClearCf)
NORVA_RULE_COMMAND_APPLY(SetValidation)
NORVA_RULE_COMMAND_APPLY(RemoveValidation)
NORVA_RULE_COMMAND_APPLY(RestoreCfRules)
NORVA_RULE_COMMAND_APPLY(RestoreValidations)
#undef NORVA_RULE_COMMAND_APPLY

std::vector<RuleImage> capture_rule_images(const model::Workbook& workbook,
                                           const std::vector<SheetId>& sheets) {
  // Call this before the edit, since the images stand for the state to return to. They are full
  // copies in the order of sheets, and a sheet listed twice gets two images.
  std::vector<RuleImage> images;
  for (SheetId sheet : sheets) {
    images.push_back(
        {sheet, model::sheet_cf_rules(workbook, sheet), model::sheet_validations(workbook, sheet)});
  }
  return images;
}

// Takes the images by value because their lists are moved into the commands. A sheet whose lists
// are unchanged yields nothing unless it is named in always.
RuleRestores rule_restore_parts(const model::Workbook& workbook, std::vector<RuleImage> images,
                                const ReturningModels& returning,
                                std::span<const SheetId> always) {
  RuleRestores out;
  for (RuleImage& image : images) {
    const bool live = workbook.is_live(image.sheet);
    const auto back = returning.find(image.sheet);
    // A sheet that is neither live nor about to return has nowhere to put its rules.
    if (!live && back == returning.end()) continue;
    // A returning sheet is not in the workbook yet, so its image is compared with the model that
    // will come back.
    const model::SheetModel& now = live ? workbook.sheet_model(image.sheet) : *back->second;
    const bool put = std::ranges::find(always, image.sheet) != always.end();
    // A sheet in always gets its rules written even when they match, but only if there are some.
    // With an image of A and a current list of A it is restored; with both empty it is not. An
    // empty image against a current A still differs, and the restore then clears the list.
    const bool rules_differ = now.cf_rules != image.rules || (put && !image.rules.empty());
    const bool validations_differ =
        now.validations != image.validations || (put && !image.validations.empty());
    // Both comparisons are finished before the moves here, which leave the image's lists
    // unspecified.
    if (rules_differ) {
      out.commands.push_back(NorvaCommand{RestoreCfRules{image.sheet, std::move(image.rules)}});
    }
    if (validations_differ) {
      out.commands.push_back(
          NorvaCommand{RestoreValidations{image.sheet, std::move(image.validations)}});
    }
    // A returning sheet can get commands but is not listed here, and a live one is listed once per
    // image even if both lists differ.
    if (live && (rules_differ || validations_differ)) out.sheets.push_back(image.sheet);
  }
  return out;
}

namespace {

std::optional<CoreError> check_cell(const model::Workbook& workbook, SheetId sheet,
                                    std::uint32_t row, std::uint32_t col) {
  if (!workbook.is_live(sheet)) return CoreError::UnknownSheet{sheet};
  // Row and column are unsigned and zero-based, so testing against the last index is enough, and
  // the last row and column themselves pass.
  if (row > model::kLastRow || col > model::kLastCol) return model::ModelError::invalid_range();
  return std::nullopt;
}

}  // namespace

CoreResult<SheetRulesResult> query_sheet_rules(const model::Workbook& workbook, SheetId sheet) {
  if (!workbook.is_live(sheet)) return fail(CoreError::UnknownSheet{sheet});
  // Both lists are returned as copies, so the result stays valid when the workbook changes later.
  return SheetRulesResult{model::sheet_cf_rules(workbook, sheet),
                          model::sheet_validations(workbook, sheet)};
}

CoreResult<std::vector<std::string>> query_list_values(const model::Workbook& workbook,
                                                       SheetId sheet, std::uint32_t row,
                                                       std::uint32_t col) {
  if (auto refused = check_cell(workbook, sheet, row, col)) return fail(std::move(*refused));
  // A cell without list values gives an empty vector rather than an error, so callers cannot tell
  // it from a list that is empty.
  return model::cell_list_values(workbook, {sheet, row, col}).value_or(std::vector<std::string>{});
}

CoreResult<std::vector<model::CellRect>> query_invalid_cells(const model::Workbook& workbook,
                                                             SheetId sheet) {
  if (!workbook.is_live(sheet)) return fail(CoreError::UnknownSheet{sheet});
  std::vector<model::CellRect> cells;
  // The search stops at kInvalidCellsLimit, so a result of that size may not be complete. Each
  // cell becomes its own rectangle and neighbours are not joined: invalid cells in rows 3 and 4 of
  // one column give two entries.
  for (const formula::CellRef& cell : model::invalid_cells(workbook, sheet, kInvalidCellsLimit))
    cells.push_back({cell.row, cell.col, cell.row, cell.col});
  return cells;
}

CoreResult<model::ValidationResult> query_validate_input(const model::Workbook& workbook,
                                                         SheetId sheet, std::uint32_t row,
                                                         std::uint32_t col,
                                                         std::string_view input) {
  if (auto refused = check_cell(workbook, sheet, row, col)) return fail(std::move(*refused));
  // The workbook is const here, so the input is judged without being entered. A verdict on it
  // comes back in the ValidationResult, while the error branch below is for a check that could not
  // be carried out.
  auto result = model::validate_input(workbook, {sheet, row, col}, input);
  if (!result) return fail(std::move(result.error()));
  return std::move(*result);
}

}  // namespace norva::core
