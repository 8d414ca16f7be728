#include "descriptors.hpp"
#include "families.hpp"
#include "norva/core/document_requests.hpp"
#include "norva/core/style_commands.hpp"
#include "norva/model_sheet/table_list.hpp"

namespace norva::core {

namespace {

// The style commands change own styles only: the patch lists the cells whose own style changed
// and, when styles were added, the whole style table. It is made while the write can still be
// taken back from its image, which a restore of the inverse (the undo's road) may lack room for.
template <typename Command, auto run>
CoreResult<CommandOutcome> style_command(ExecContext& ctx, const Command& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  const std::size_t styles_before = workbook.styles.size();
  Patch patch;
  auto inverse = run(workbook, c, [&](const RestoreStyles& written) {
    std::vector<CellRef> changed;
    changed.reserve(written.cells.size());
    for (const StyleCell& cell : written.cells)
      changed.push_back({written.sheet, cell.row, cell.col});
    patch = changed_cells_patch(ctx.doc, std::move(changed));
    if (workbook.styles.size() > styles_before) patch.styles = workbook.styles.styles();
  });
  if (!inverse) return std::unexpected(CoreError(std::move(inverse.error())));
  return CommandOutcome{NorvaCommand{std::move(*inverse)}, std::move(patch)};
}

// Undone by the previous styles with no renames, which sends the renamed tables to the default
// style, followed by the previous table lists of the sheets whose tables changed. A refusal or a
// fault part way puts the previous styles and lists back.
CoreResult<CommandOutcome> set_table_styles(ExecContext& ctx, const SetTableStyles& c) {
  model::Workbook& workbook = ctx.workbook();
  model::TableStyles before = workbook.table_styles;
  std::vector<std::pair<SheetId, std::vector<model::Table>>> tables_before;
  for (SheetId sheet : workbook.engine.sheet_order()) {
    if (!workbook.sheet_model(sheet).tables.empty())
      tables_before.emplace_back(sheet, workbook.sheet_model(sheet).tables);
  }
  const auto put_back = [&] {
    try {
      workbook.table_styles = before;
      for (const auto& [sheet, tables] : tables_before)
        (void)model::set_sheet_tables(workbook, sheet, tables);
    } catch (const std::exception&) {
      // Running out of memory again leaves what was put back; the command fails either way.
    }
  };
  try {
    if (auto set = model::set_table_styles(workbook, c.styles); !set) {
      return std::unexpected(CoreError(std::move(set.error())));
    }
    auto changed = model::apply_table_style_renames(workbook, c.renamed);
    if (!changed) {
      put_back();
      return std::unexpected(CoreError(std::move(changed.error())));
    }
    commands::Compound inverse;
    inverse.commands.push_back(NorvaCommand{SetTableStyles{before, {}}});
    for (const auto& [sheet, tables] : tables_before) {
      if (std::ranges::find(*changed, sheet) != changed->end())
        inverse.commands.push_back(NorvaCommand{commands::RestoreTables{sheet, tables}});
    }
    Patch patch;
    patch.table_styles = workbook.table_styles;
    if (!changed->empty()) patch.sheets = sheet_infos(workbook);
    return CommandOutcome{NorvaCommand{std::move(inverse)}, std::move(patch)};
  } catch (...) {
    put_back();
    throw;
  }
}

}  // namespace

CoreResult<CommandOutcome> Descriptor<ApplyStyle>::apply(ExecContext& ctx, const ApplyStyle& c) {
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
