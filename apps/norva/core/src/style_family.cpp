#include "families.hpp"
#include "norva/core/style_commands.hpp"

namespace norva::core {

namespace {

// The style commands change own styles only: the patch lists the cells whose own style changed
// and, when styles were added, the whole style table.
template <typename Command, auto run>
CoreResult<CommandOutcome> style_command(ExecContext& ctx, const NorvaCommand& command) {
  model::Workbook& workbook = ctx.workbook();
  const std::size_t styles_before = workbook.styles.size();
  auto inverse = run(workbook, std::get<Command>(command.payload));
  if (!inverse) return std::unexpected(CoreError(std::move(inverse.error())));
  std::vector<CellRef> changed;
  changed.reserve(inverse->cells.size());
  for (const StyleCell& cell : inverse->cells)
    changed.push_back({inverse->sheet, cell.row, cell.col});
  Patch patch;
  patch.cells = patch_cells_by_sheet(workbook, std::move(changed));
  if (workbook.styles.size() > styles_before) patch.styles = workbook.styles.styles();
  return CommandOutcome{NorvaCommand{std::move(*inverse)}, std::move(patch)};
}

constexpr HandlerEntry kEntries[] = {
    {CommandKind::applyStyle, style_command<ApplyStyle, apply_style>},
    {CommandKind::setBorders, style_command<SetBorders, set_borders>},
    {CommandKind::restoreStyles, style_command<RestoreStyles, restore_styles>},
};

}  // namespace

std::span<const HandlerEntry> style_command_handlers() {
  return kEntries;
}

}  // namespace norva::core
