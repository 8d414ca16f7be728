#include "norva/core/region.hpp"

namespace norva::core {

namespace {

bool has_content(const formula::CellView& view) {
  if (view.kind == formula::CellView::Kind::Empty) return false;
  return view.kind != formula::CellView::Kind::Literal || !view.literal.is_empty();
}

std::vector<commands::SavedCell> collect_where(const model::Workbook& workbook,
                                               const model::SheetRect& rect,
                                               bool (*take)(const VisitedCell&)) {
  std::vector<commands::SavedCell> out;
  walk_region(workbook, rect, [&](const VisitedCell& cell) {
    if (take(cell)) {
      out.push_back({cell.row, cell.col, workbook.cell_input_text({rect.sheet, cell.row, cell.col}),
                     cell.own_style});
    }
    return true;
  });
  return out;
}

}  // namespace

void walk_region(const model::Workbook& workbook, const model::SheetRect& rect,
                 const std::function<bool(const VisitedCell&)>& visit) {
  if (rect.r1 < rect.r0 || rect.c1 < rect.c0) return;
  std::optional<model::SheetRect> clipped = workbook.clamp_to_used_extent(rect);
  if (!clipped) return;
  const model::SheetModel& model = workbook.sheet_model(rect.sheet);
  for (std::uint32_t row = clipped->r0; row <= clipped->r1; ++row) {
    for (std::uint32_t col = clipped->c0; col <= clipped->c1; ++col) {
      VisitedCell cell{row, col, workbook.engine.cell_entry({rect.sheet, row, col}),
                       model.cell_style_id_in(row, col)};
      if ((has_content(cell.content) || cell.own_style != 0) && !visit(cell)) return;
    }
  }
}

std::vector<commands::SavedCell> collect_cell_inputs(const model::Workbook& workbook,
                                                     const model::SheetRect& rect) {
  return collect_where(workbook, rect, [](const VisitedCell&) { return true; });
}

std::vector<commands::SavedCell> collect_cleared_cells(const model::Workbook& workbook,
                                                       const model::SheetRect& rect) {
  return collect_where(workbook, rect, [](const VisitedCell& cell) {
    return cell.content.kind == formula::CellView::Kind::Literal
               ? !cell.content.literal.is_empty()
               : cell.content.kind == formula::CellView::Kind::Formula;
  });
}

}  // namespace norva::core
