#include "norva/core/region.hpp"

#include <algorithm>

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
  auto visit_at = [&](std::uint32_t row, std::uint32_t col) {
    VisitedCell cell{row, col, workbook.engine.cell_entry({rect.sheet, row, col}),
                     model.cell_style_id_in(row, col)};
    return !(has_content(cell.content) || cell.own_style != 0) || visit(cell);
  };
  const std::uint64_t area =
      (std::uint64_t{clipped->r1} - clipped->r0 + 1) * (std::uint64_t{clipped->c1} - clipped->c0 + 1);
  const std::size_t stored =
      workbook.engine.sheet_cell_count(rect.sheet) + model.cell_styles().size();
  if (area <= std::uint64_t{stored} * 4) {
    for (std::uint32_t row = clipped->r0; row <= clipped->r1; ++row) {
      for (std::uint32_t col = clipped->c0; col <= clipped->c1; ++col) {
        if (!visit_at(row, col)) return;
      }
    }
    return;
  }
  // A sparse sheet: visit the stored positions inside the rectangle, in the same order.
  auto inside = [&](std::uint32_t row, std::uint32_t col) {
    return row >= clipped->r0 && row <= clipped->r1 && col >= clipped->c0 && col <= clipped->c1;
  };
  std::vector<std::uint64_t> positions;
  for (const formula::CellRef& cell : workbook.engine.stored_cells(rect.sheet)) {
    if (inside(cell.row, cell.col)) positions.push_back(formula::pack_position(cell.row, cell.col));
  }
  model.cell_styles().for_each([&](std::uint64_t key, const StyleId&) {
    if (inside(formula::position_row(key), formula::position_col(key))) positions.push_back(key);
  });
  std::ranges::sort(positions);
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  for (std::uint64_t key : positions) {
    if (!visit_at(formula::position_row(key), formula::position_col(key))) return;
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
