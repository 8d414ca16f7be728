#include <algorithm>
#include <iterator>

#include "families.hpp"
#include "norva/core/region.hpp"

namespace norva::core {

namespace {

CoreError model_error(model::ModelError error) {
  return CoreError(std::move(error));
}

// The step's own changes plus the recalculated cells of every sheet still live.
Patch sheet_patch(ExecContext& ctx, formula::RecalcOutcome outcome) {
  std::erase_if(outcome.changed,
                [&](const CellRef& cell) { return !ctx.workbook().is_live(cell.sheet); });
  return note_changed_cells(ctx.doc, {}, std::move(outcome));
}

NorvaCommand one_or_compound(std::vector<NorvaCommand> commands) {
  if (commands.size() == 1) return std::move(commands.front());
  return NorvaCommand{commands::Compound{std::move(commands)}};
}

// Deleting the sheet again turns the formulas that name it into #REF!, so their texts are kept.
NorvaCommand add_sheet_inverse(const model::Workbook& workbook, SheetId sheet,
                               std::vector<FormulaImage> before) {
  std::vector<NorvaCommand> inverse{NorvaCommand{commands::DeleteSheet{sheet}}};
  std::map<SheetId, std::vector<commands::SavedCell>> mentioning;
  const std::string name = workbook.engine.sheet_name(sheet).value_or("");
  auto lower = [](std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    });
    return text;
  };
  const std::string needle = lower(name);
  for (FormulaImage& image : before) {
    if (image.cell.sheet == sheet || lower(image.text).find(needle) == std::string::npos) continue;
    mentioning[image.cell.sheet].push_back(
        {image.cell.row, image.cell.col, std::move(image.text), image.style});
  }
  for (auto& [id, cells] : mentioning)
    inverse.push_back(NorvaCommand{commands::RestoreCells{id, std::move(cells)}});
  return one_or_compound(std::move(inverse));
}

CoreResult<CommandOutcome> add_sheet(ExecContext& ctx, const NorvaCommand& command) {
  const auto& c = std::get<commands::AddSheet>(command.payload);
  model::Workbook& workbook = ctx.workbook();
  std::vector<FormulaImage> formulas = formula_images(workbook);
  auto added = workbook.add_sheet(c.name);
  if (!added) return std::unexpected(model_error(std::move(added.error())));
  if (c.index) {
    // A refused position leaves no new sheet behind.
    if (auto moved = workbook.move_sheet(*added, *c.index); !moved) {
      (void)workbook.delete_sheet(*added);
      return std::unexpected(model_error(std::move(moved.error())));
    }
  }
  Patch patch = sheet_patch(ctx, workbook.recalculate_all());
  return CommandOutcome{add_sheet_inverse(workbook, *added, std::move(formulas)), std::move(patch)};
}

CoreResult<CommandOutcome> rename_sheet(ExecContext& ctx, const NorvaCommand& command) {
  const auto& c = std::get<commands::RenameSheet>(command.payload);
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  std::string old = workbook.engine.sheet_name(c.sheet).value_or("");
  auto renamed = workbook.rename_sheet(c.sheet, c.name);
  if (!renamed) return std::unexpected(model_error(std::move(renamed.error())));
  return CommandOutcome{NorvaCommand{commands::RenameSheet{c.sheet, std::move(old)}},
                        sheet_patch(ctx, std::move(*renamed))};
}

CoreResult<CommandOutcome> move_sheet(ExecContext& ctx, const NorvaCommand& command) {
  const auto& c = std::get<commands::MoveSheet>(command.payload);
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  const auto old = static_cast<std::uint32_t>(workbook.sheet_position(c.sheet).value_or(0));
  if (auto moved = workbook.move_sheet(c.sheet, c.index); !moved)
    return std::unexpected(model_error(std::move(moved.error())));
  return CommandOutcome{NorvaCommand{commands::MoveSheet{c.sheet, old}}, Patch{}};
}

// The inverse brings the sheet back whole: its model before-image carries every sheet-level
// record (pictures, breaks, outline, view, rules, merges and the rest), its cells follow, then
// the formulas and names elsewhere that the deletion turned into #REF!.
CoreResult<CommandOutcome> delete_sheet(ExecContext& ctx, const NorvaCommand& command) {
  const auto& c = std::get<commands::DeleteSheet>(command.payload);
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  std::vector<model::NameDef> names = workbook.defined_names();
  const model::SheetModel& model = workbook.sheet_model(c.sheet);
  commands::RestoreSheet restore{
      c.sheet,
      workbook.engine.sheet_name(c.sheet).value_or(""),
      static_cast<std::uint32_t>(workbook.sheet_position(c.sheet).value_or(0)),
      model.tab_color,
      model.format,
      model};
  std::vector<commands::SavedCell> cells =
      collect_cell_inputs(workbook, {c.sheet, 0, 0, model::last_row, model::last_col});

  workbook.engine.open_rewrite_journal();
  auto deleted = workbook.delete_sheet(c.sheet);
  std::vector<formula::FormulaText> rewritten = workbook.engine.take_rewrite_journal();
  if (!deleted) return std::unexpected(model_error(std::move(deleted.error())));

  std::vector<NorvaCommand> inverse{NorvaCommand{std::move(restore)}};
  if (!cells.empty())
    inverse.push_back(NorvaCommand{commands::RestoreCells{c.sheet, std::move(cells)}});
  if (workbook.defined_names() != names)
    inverse.push_back(NorvaCommand{commands::RestoreNames{std::move(names)}});
  std::ranges::move(formula_restores(workbook, std::move(rewritten),
                                     [&](const CellRef& cell) {
                                       return cell.sheet == c.sheet ? std::optional<CellRef>()
                                                                    : std::optional<CellRef>(cell);
                                     }),
                    std::back_inserter(inverse));
  return CommandOutcome{one_or_compound(std::move(inverse)), sheet_patch(ctx, std::move(*deleted))};
}

CoreResult<CommandOutcome> restore_sheet(ExecContext& ctx, const NorvaCommand& command) {
  const auto& c = std::get<commands::RestoreSheet>(command.payload);
  model::Workbook& workbook = ctx.workbook();
  std::vector<FormulaImage> formulas = formula_images(workbook);
  auto restored = workbook.restore_sheet(c.sheet, c.name, c.index);
  if (!restored) return std::unexpected(model_error(std::move(restored.error())));
  if (c.model) {
    auto model = workbook.sheet_model_mut(c.sheet);
    if (!model) return std::unexpected(model_error(std::move(model.error())));
    **model = *c.model;
  } else {
    if (auto ok = workbook.set_sheet_format(c.sheet, c.format.default_col_width,
                                            c.format.default_row_height);
        !ok)
      return std::unexpected(model_error(std::move(ok.error())));
    if (auto ok = workbook.set_sheet_tab_color(c.sheet, c.tab_color); !ok)
      return std::unexpected(model_error(std::move(ok.error())));
  }
  Patch patch = sheet_patch(ctx, std::move(*restored));
  return CommandOutcome{add_sheet_inverse(workbook, c.sheet, std::move(formulas)),
                        std::move(patch)};
}

CoreResult<CommandOutcome> set_sheet_tab_color(ExecContext& ctx, const NorvaCommand& command) {
  const auto& c = std::get<commands::SetSheetTabColor>(command.payload);
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  std::optional<model::Color> old = workbook.sheet_model(c.sheet).tab_color;
  if (auto ok = workbook.set_sheet_tab_color(c.sheet, c.color); !ok)
    return std::unexpected(model_error(std::move(ok.error())));
  return CommandOutcome{NorvaCommand{commands::SetSheetTabColor{c.sheet, std::move(old)}}, Patch{}};
}

CoreResult<CommandOutcome> set_sheet_hidden(ExecContext& ctx, const NorvaCommand& command) {
  const auto& c = std::get<commands::SetSheetHidden>(command.payload);
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  const model::SheetModel& model = workbook.sheet_model(c.sheet);
  commands::SetSheetHidden old{c.sheet, model.hidden, model.very_hidden};
  if (auto ok =
          workbook.set_sheet_hidden(c.sheet, c.hidden, c.hidden && c.very_hidden.value_or(false));
      !ok)
    return std::unexpected(model_error(std::move(ok.error())));
  return CommandOutcome{NorvaCommand{old}, Patch{}};
}

constexpr HandlerEntry kSheetEntries[] = {
    {CommandKind::setSheetTabColor, set_sheet_tab_color},
    {CommandKind::setSheetHidden, set_sheet_hidden},
    {CommandKind::addSheet, add_sheet},
    {CommandKind::renameSheet, rename_sheet},
    {CommandKind::moveSheet, move_sheet},
    {CommandKind::deleteSheet, delete_sheet},
    {CommandKind::restoreSheet, restore_sheet},
};

}  // namespace

std::span<const HandlerEntry> sheet_command_handlers() {
  return kSheetEntries;
}

}  // namespace norva::core
