#include "descriptors.hpp"
#include "families.hpp"
#include "norva/core/document_requests.hpp"
#include "norva/core/style_commands.hpp"
#include "norva/model_sheet/line_styles.hpp"
#include "norva/model_sheet/table_list.hpp"

namespace norva::core {

namespace {

// The style commands change own styles only: the patch lists the cells whose own style changed
// and, when styles were added, the whole style table.
template <typename Command, auto run>
CoreResult<CommandOutcome> style_command(ExecContext& ctx, const Command& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  const std::size_t styles_before = workbook.styles.size();
  auto inverse = run(workbook, c);
  if (!inverse) return std::unexpected(CoreError(std::move(inverse.error())));
  std::vector<CellRef> changed;
  changed.reserve(inverse->cells.size());
  for (const StyleCell& cell : inverse->cells)
    changed.push_back({inverse->sheet, cell.row, cell.col});
  Patch patch = changed_cells_patch(ctx.doc, std::move(changed));
  if (workbook.styles.size() > styles_before) patch.styles = workbook.styles.styles();
  return CommandOutcome{NorvaCommand{std::move(*inverse)}, std::move(patch)};
}

// Undone by the previous styles with no renames, which sends the renamed tables to the default
// style, followed by the previous table lists of the sheets whose tables changed.
CoreResult<CommandOutcome> set_table_styles(ExecContext& ctx, const SetTableStyles& c) {
  model::Workbook& workbook = ctx.workbook();
  model::TableStyles before = workbook.table_styles;
  std::vector<std::pair<SheetId, std::vector<model::Table>>> tables_before;
  for (SheetId sheet : workbook.engine.sheet_order()) {
    if (!workbook.sheet_model(sheet).tables.empty())
      tables_before.emplace_back(sheet, workbook.sheet_model(sheet).tables);
  }
  if (auto set = model::set_table_styles(workbook, c.styles); !set) {
    return std::unexpected(CoreError(std::move(set.error())));
  }
  auto changed = model::apply_table_style_renames(workbook, c.renamed);
  if (!changed) {
    // Only style names were stored, so putting the previous styles and lists back cannot fail.
    workbook.table_styles = std::move(before);
    for (auto& [sheet, tables] : tables_before)
      (void)model::set_sheet_tables(workbook, sheet, std::move(tables));
    return std::unexpected(CoreError(std::move(changed.error())));
  }
  commands::Compound inverse;
  inverse.commands.push_back(NorvaCommand{SetTableStyles{std::move(before), {}}});
  for (auto& [sheet, tables] : tables_before) {
    if (std::ranges::find(*changed, sheet) != changed->end())
      inverse.commands.push_back(NorvaCommand{commands::RestoreTables{sheet, std::move(tables)}});
  }
  Patch patch;
  patch.table_styles = workbook.table_styles;
  if (!changed->empty()) patch.sheets = sheet_infos(workbook);
  return CommandOutcome{NorvaCommand{std::move(inverse)}, std::move(patch)};
}

// A style over whole columns or rows goes to their records, as files keep it, and to the own
// styles that need it: the steps restore line records and own styles, whose inverses are the way
// back, and which draw again the cells that show a line's style.
CoreResult<CommandOutcome> apply_line_style(ExecContext& ctx, const ApplyStyle& c) {
  model::Workbook& workbook = ctx.workbook();
  auto rect = check_sheet_rect(workbook, c.sheet, c.rect);
  if (!rect) return std::unexpected(CoreError(std::move(rect.error())));
  const std::size_t styles_before = workbook.styles.size();
  auto plan = model::plan_line_style(workbook.sheet_model(c.sheet), workbook.styles, *rect, c.patch);
  if (!plan) return std::unexpected(CoreError(std::move(plan.error())));
  commands::Compound steps;
  if (!plan->cols.empty())
    steps.commands.push_back(NorvaCommand{commands::RestoreCols{c.sheet, {}, std::move(plan->cols)}});
  if (!plan->rows.empty())
    steps.commands.push_back(NorvaCommand{commands::RestoreRows{c.sheet, {}, std::move(plan->rows)}});
  if (!plan->cells.empty()) {
    RestoreStyles own{c.sheet, {}};
    own.cells.reserve(plan->cells.size());
    for (const model::OwnStyleWrite& cell : plan->cells)
      own.cells.push_back({cell.row, cell.col, cell.style});
    steps.commands.push_back(NorvaCommand{std::move(own)});
  }
  auto done = execute_command(ctx, NorvaCommand{std::move(steps)});
  if (!done) return done;
  if (workbook.styles.size() > styles_before) done->patch.styles = workbook.styles.styles();
  return done;
}

}  // namespace

CoreResult<CommandOutcome> Descriptor<ApplyStyle>::apply(ExecContext& ctx, const ApplyStyle& c) {
  if (model::spans_whole_lines(c.rect)) return apply_line_style(ctx, c);
  return style_command<ApplyStyle, apply_style>(ctx, c);
}
CoreResult<CommandOutcome> Descriptor<SetBorders>::apply(ExecContext& ctx, const SetBorders& c) {
  return style_command<SetBorders, set_borders>(ctx, c);
}
CoreResult<CommandOutcome> Descriptor<RestoreStyles>::apply(ExecContext& ctx,
                                                            const RestoreStyles& c) {
  return style_command<RestoreStyles, restore_styles>(ctx, c);
}
CoreResult<CommandOutcome> Descriptor<SetTableStyles>::apply(ExecContext& ctx,
                                                             const SetTableStyles& c) {
  return set_table_styles(ctx, c);
}

}  // namespace norva::core
