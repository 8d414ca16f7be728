/*
 * Binds three calculation commands to their JSON fields and to the workbook calls that carry them
 * out. Each apply passes the recalculation's outcome through note_changed_cells to build the
 * patch; only changing the options also yields an inverse command.
 */
#include "descriptors.hpp"
#include "families.hpp"
#include "norva/core/positions.hpp"

namespace norva::core {

namespace json = platform::json;
using commands::CalculateNow;
using commands::CalculateSheet;
using commands::SetCalcOptions;

namespace {

// These strings are part of the command's JSON format, so changing one changes what callers must
// send.
constexpr std::string_view kCalcModes[] = {"automatic", "automaticNoTables", "manual"};

json::Result<model::CalcMode> read_calc_mode_content(const json::Value& value) {
  return read_plain_enum<model::CalcMode>(value, kCalcModes);
}

// All three settings are required, so a command replaces the settings as a whole and cannot change
// just one.
constexpr json::Struct kCalcOptions{
    "struct CalcOptions",
    json::required("mode", &model::CalcSettings::mode, &read_calc_mode_content),
    json::required("fullCalcOnLoad", &model::CalcSettings::full_calc_on_load),
    json::required("r1c1", &model::CalcSettings::r1c1)};

// Wraps the struct reader in a plain function so that it can serve as the field reader for
// "options" below.
json::Result<model::CalcSettings> read_calc_options(const json::Value& value) {
  return kCalcOptions.read(value);
}

constexpr json::Struct kSetCalcOptions{
    "struct variant NorvaCommand::SetCalcOptions",
    json::required("options", &SetCalcOptions::options, &read_calc_options)};
constexpr json::Struct kCalculateSheet{"struct variant NorvaCommand::CalculateSheet",
                                       json::required("sheet", &CalculateSheet::sheet)};

}  // namespace

NORVA_COMMAND_FIELDS(SetCalcOptions, kSetCalcOptions)
NORVA_COMMAND_FIELDS(CalculateSheet, kCalculateSheet)

json::Result<CalculateNow> Descriptor<CalculateNow>::read(const json::Payload& payload) {
  // The command carries no data, so the payload is only checked for a fault; write and describe
  // have nothing to add.
  if (auto fault = unit_payload_fault(payload)) return std::unexpected(std::move(*fault));
  return CalculateNow{};
}
void Descriptor<CalculateNow>::write(json::Writer&, const CalculateNow&) {}
void Descriptor<CalculateNow>::describe(json::Shape&) {}

CoreResult<CommandOutcome> Descriptor<SetCalcOptions>::apply(ExecContext& ctx,
                                                             const SetCalcOptions& set) {
  // The old settings must be copied before set_calc_settings replaces them, as they become the
  // inverse command.
  SetCalcOptions before{ctx.workbook().calc};
  formula::RecalcOutcome outcome = ctx.workbook().set_calc_settings(set.options);
  return CommandOutcome{NorvaCommand{before}, note_changed_cells(ctx.doc, {}, std::move(outcome))};
}

// There is no inverse: a recalculation changes computed values, not input that could be put back.
CoreResult<CommandOutcome> Descriptor<CalculateNow>::apply(ExecContext& ctx, const CalculateNow&) {
  return CommandOutcome{std::nullopt,
                        note_changed_cells(ctx.doc, {}, ctx.workbook().calculate_now())};
}

CoreResult<CommandOutcome> Descriptor<CalculateSheet>::apply(ExecContext& ctx,
                                                             const CalculateSheet& calc) {
  // An unknown sheet is refused before any calculation starts.
  if (auto ok = require_sheet(ctx.workbook(), calc.sheet); !ok) return std::unexpected(ok.error());
  return CommandOutcome{
      std::nullopt, note_changed_cells(ctx.doc, {}, ctx.workbook().calculate_sheet(calc.sheet))};
}

}  // namespace norva::core
