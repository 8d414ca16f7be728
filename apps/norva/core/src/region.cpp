#include "norva/core/region.hpp"

#include <algorithm>

namespace norva::core {

namespace {

std::vector<commands::SavedCell> collect_where(const model::Workbook& workbook,
                                               const model::SheetRect& rect,
                                               bool (*take)(const VisitedCell&)) {
  std::vector<commands::SavedCell> out;
  walk_region(workbook, rect, [&](const VisitedCell& cell) {
    if (take(cell)) {
      const formula::CellRef at{rect.sheet, cell.row, cell.col};
      out.push_back({cell.row, cell.col, workbook.cell_input_text(at), cell.own_style,
                     workbook.engine.array_extent_at(at)});
    }
    return true;
  });
  return out;
}

}  // namespace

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
