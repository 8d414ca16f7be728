#include "descriptors.hpp"
#include "families.hpp"
#include "norva/core/document_requests.hpp"
#include "norva/core/style_commands.hpp"
#include "norva/model_sheet/line_styles.hpp"
#include "norva/model_sheet/table_list.hpp"

namespace norva::core {

namespace {

using model::BorderSide;
using model::CellStyle;

// The rectangle whose every cell a style write changed, where it changed no other: a rectangle
// restyled whole, and its undo. (A list that names a cell twice may leave a cell of it out, which
// is then drawn again for nothing.)
std::optional<formula::SheetRect> listed_area(const RestoreStyles& written) {
  if (written.cells.empty()) return std::nullopt;
  const StyleCell& first = written.cells.front();
  formula::SheetRect area{written.sheet, first.row, first.col, first.row, first.col};
  for (const StyleCell& cell : written.cells) {
    area.r0 = std::min(area.r0, cell.row);
    area.c0 = std::min(area.c0, cell.col);
    area.r1 = std::max(area.r1, cell.row);
    area.c1 = std::max(area.c1, cell.col);
  }
  if (formula::area_cell_count(area) != written.cells.size()) return std::nullopt;
  return area;
}

// The room restoring a write's inverse takes beyond what the history holds of it: the restore's
// own inverse lists the cells again, as its patch does with their places unless they make up a
// rectangle, and it copies the sheet's own styles for its rollback and, writing many cells, for
// its writer, each counted again as it is put in place. Its redo is the write again, which finds
// the room the write found.
std::size_t undo_room(const model::SheetModel& sheet, const RestoreStyles& inverse,
                      bool listed_as_area) {
  constexpr std::size_t kPerListed = sizeof(CellRef) + 2 * sizeof(std::uint64_t);
  const std::size_t per_cell = sizeof(StyleCell) + (listed_as_area ? 0 : kPerListed);
  const model::CellStyleMap& own = sheet.cell_styles();
  return inverse.cells.size() * per_cell + 2 * (own.memory_bytes() + put_back_room(own));
}

// The style commands change own styles only: the patch names the cells whose own style changed
// and, when styles were added, the whole style table. It is made while the write can still be
// taken back, and the room the undo takes is held then too: a restore of the inverse (the undo's
// road) finds room wherever the write did.
template <typename Command, auto run>
CoreResult<CommandOutcome> style_command(ExecContext& ctx, const Command& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  const std::size_t styles_before = workbook.styles.size();
  Patch patch;
  auto inverse = run(workbook, c, [&](const RestoreStyles& written) {
    const std::optional<formula::SheetRect> area = listed_area(written);
    std::vector<CellRef> changed;
    if (!area) {
      changed.reserve(written.cells.size());
      for (const StyleCell& cell : written.cells)
        changed.push_back({written.sheet, cell.row, cell.col});
    }
    patch = changed_cells_patch(
        ctx.doc, std::move(changed),
        area ? std::span(&*area, 1) : std::span<const formula::SheetRect>());
    if (workbook.styles.size() > styles_before) patch.styles = workbook.styles.styles();
    const platform::MemoryReserve held_for_undo(
        undo_room(workbook.sheet_model(c.sheet), written, area.has_value()));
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

// A style change over whole columns or rows goes to their records, as files keep it, and to the
// own styles that need it: each change on its lines, planned against the sheet as it stands, runs
// as restores of line records and own styles, whose inverses are the way back, and which draw
// again the cells that show a line's style.
CoreResult<CommandOutcome> change_whole_lines(
    ExecContext& ctx, SheetId sheet, const CellRect& rect, const model::LineStyleChange& change,
    std::span<const std::pair<CellRect, model::LineStyleChange>> beside = {}) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  auto checked = check_sheet_rect(workbook, sheet, rect);
  if (!checked) return std::unexpected(CoreError(std::move(checked.error())));
  const std::size_t styles_before = workbook.styles.size();
  commands::Compound steps;
  const auto add = [&](const CellRect& lines, const model::LineStyleChange& how) -> CoreResult<void> {
    auto plan = model::plan_line_style(workbook.sheet_model(sheet), workbook.styles, lines, how);
    if (!plan) return std::unexpected(CoreError(std::move(plan.error())));
    // Own styles first, so that the way back, which runs the steps the other way, draws a cell
    // again once its lines are back.
    if (!plan->cells.empty()) {
      RestoreStyles own{sheet, {}};
      own.cells.reserve(plan->cells.size());
      for (const model::OwnStyleWrite& cell : plan->cells)
        own.cells.push_back({cell.row, cell.col, cell.style});
      steps.commands.push_back(NorvaCommand{std::move(own)});
    }
    if (!plan->cols.empty())
      steps.commands.push_back(NorvaCommand{commands::RestoreCols{sheet, {}, std::move(plan->cols)}});
    if (!plan->rows.empty())
      steps.commands.push_back(NorvaCommand{commands::RestoreRows{sheet, {}, std::move(plan->rows)}});
    return {};
  };
  if (auto ok = add(rect, change); !ok) return std::unexpected(std::move(ok.error()));
  for (const auto& [lines, how] : beside) {
    if (auto ok = add(lines, how); !ok) return std::unexpected(std::move(ok.error()));
  }
  auto done = execute_command(ctx, NorvaCommand{std::move(steps)});
  if (!done) return done;
  if (workbook.styles.size() > styles_before) done->patch.styles = workbook.styles.styles();
  return done;
}

CoreResult<CommandOutcome> apply_line_style(ExecContext& ctx, const ApplyStyle& c) {
  return change_whole_lines(ctx, c.sheet, c.rect,
                            [&](const CellStyle& shown, std::uint32_t, std::uint32_t) {
                              return model::overlay_style(shown, c.patch);
                            });
}

// Borders over whole lines; an outer edge edit also clears the facing side of the lines just
// outside, which are whole lines too.
CoreResult<CommandOutcome> set_line_borders(ExecContext& ctx, const SetBorders& c) {
  const CellRect& rect = c.rect;
  const auto clearing = [](std::optional<BorderSide> model::Borders::*side) {
    return model::LineStyleChange([side](const CellStyle& shown, std::uint32_t, std::uint32_t) {
      CellStyle style = shown;
      (style.borders.*side).reset();
      return style;
    });
  };
  std::vector<std::pair<CellRect, model::LineStyleChange>> beside;
  const bool whole_cols = rect.r0 == 0 && rect.r1 == model::kLastRow;
  const bool whole_rows = rect.c0 == 0 && rect.c1 == model::kLastCol;
  if (whole_cols && rect.c0 <= rect.c1 && rect.c1 <= model::kLastCol) {
    if (c.edits.left && rect.c0 > 0)
      beside.emplace_back(CellRect{0, rect.c0 - 1, model::kLastRow, rect.c0 - 1}, clearing(&model::Borders::right));
    if (c.edits.right && rect.c1 < model::kLastCol)
      beside.emplace_back(CellRect{0, rect.c1 + 1, model::kLastRow, rect.c1 + 1}, clearing(&model::Borders::left));
  }
  if (whole_rows && rect.r0 <= rect.r1 && rect.r1 <= model::kLastRow) {
    if (c.edits.top && rect.r0 > 0)
      beside.emplace_back(CellRect{rect.r0 - 1, 0, rect.r0 - 1, model::kLastCol}, clearing(&model::Borders::bottom));
    if (c.edits.bottom && rect.r1 < model::kLastRow)
      beside.emplace_back(CellRect{rect.r1 + 1, 0, rect.r1 + 1, model::kLastCol}, clearing(&model::Borders::top));
  }
  return change_whole_lines(
      ctx, c.sheet, rect,
      [&](const CellStyle& shown, std::uint32_t row, std::uint32_t col) {
        CellStyle style = shown;
        style.borders = apply_border_edits_to_cell(c.edits, style.borders, row, col, rect);
        return style;
      },
      beside);
}

}  // namespace

CoreResult<CommandOutcome> Descriptor<ApplyStyle>::apply(ExecContext& ctx, const ApplyStyle& c) {
  if (model::spans_whole_lines(c.rect)) return apply_line_style(ctx, c);
  return style_command<ApplyStyle, apply_style>(ctx, c);
}
CoreResult<CommandOutcome> Descriptor<SetBorders>::apply(ExecContext& ctx, const SetBorders& c) {
  if (model::spans_whole_lines(c.rect)) return set_line_borders(ctx, c);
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
