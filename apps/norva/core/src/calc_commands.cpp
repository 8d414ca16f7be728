#include "families.hpp"

namespace norva::core {

namespace {

CoreResult<CommandOutcome> set_calc_options(ExecContext& ctx, const NorvaCommand& command) {
  const auto& set = std::get<commands::SetCalcOptions>(command.payload);
  commands::SetCalcOptions before{ctx.workbook().calc};
  formula::RecalcOutcome outcome = ctx.workbook().set_calc_settings(set.options);
  return CommandOutcome{NorvaCommand{before}, note_changed_cells(ctx.doc, {}, std::move(outcome))};
}

CoreResult<CommandOutcome> calculate_now(ExecContext& ctx, const NorvaCommand&) {
  return CommandOutcome{std::nullopt,
                        note_changed_cells(ctx.doc, {}, ctx.workbook().calculate_now())};
}

CoreResult<CommandOutcome> calculate_sheet(ExecContext& ctx, const NorvaCommand& command) {
  const auto& calc = std::get<commands::CalculateSheet>(command.payload);
  if (auto ok = require_sheet(ctx.workbook(), calc.sheet); !ok) return std::unexpected(ok.error());
  return CommandOutcome{
      std::nullopt, note_changed_cells(ctx.doc, {}, ctx.workbook().calculate_sheet(calc.sheet))};
}

constexpr HandlerEntry kCalcEntries[] = {
    {CommandKind::setCalcOptions, set_calc_options},
    {CommandKind::calculateNow, calculate_now},
    {CommandKind::calculateSheet, calculate_sheet},
};

}  // namespace

std::span<const HandlerEntry> calc_command_handlers() {
  return kCalcEntries;
}

}  // namespace norva::core
