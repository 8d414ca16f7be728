#include "norva/model_sheet/region_walk.hpp"

#include <algorithm>

namespace norva::model {

namespace {

bool has_content(const formula::CellView& view) {
  if (view.kind == formula::CellView::Kind::Empty) return false;
  return view.kind != formula::CellView::Kind::Literal || !view.literal.is_empty();
}

// Whether a walk of the (clipped) rectangle visits each of its positions rather than listing
// the sheet's stored cells: it is not much larger than what the sheet stores.
bool visits_each_position(const Workbook& workbook, const SheetRect& clipped) {
  const std::uint64_t area = (std::uint64_t{clipped.r1} - clipped.r0 + 1) *
                             (std::uint64_t{clipped.c1} - clipped.c0 + 1);
  const std::size_t stored = workbook.engine.sheet_cell_count(clipped.sheet) +
                             workbook.sheet_model(clipped.sheet).cell_styles().size();
  return area <= std::uint64_t{stored} * 4;
}

// Calls `visit_at` for each position of the rectangle that may be stored, in row-major order,
// until it returns false.
template <class VisitAt>
void walk_positions(const Workbook& workbook, const SheetRect& rect, VisitAt&& visit_at) {
  if (rect.r1 < rect.r0 || rect.c1 < rect.c0) return;
  std::optional<SheetRect> clipped = workbook.clamp_to_used_extent(rect);
  if (!clipped) return;
  const SheetModel& model = workbook.sheet_model(rect.sheet);
  if (visits_each_position(workbook, *clipped)) {
    for (std::uint32_t row = clipped->r0; row <= clipped->r1; ++row) {
      for (std::uint32_t col = clipped->c0; col <= clipped->c1; ++col) {
        if (!visit_at(row, col)) return;
      }
    }
    return;
  }
  // Much larger than what is stored: visit the stored positions inside, in the same order.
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

}  // namespace

std::vector<SheetRect> region_walk_bands(const Workbook& workbook, const SheetRect& rect) {
  if (rect.r1 < rect.r0 || rect.c1 < rect.c0) return {};
  std::optional<SheetRect> clipped = workbook.clamp_to_used_extent(rect);
  if (!clipped) return {};
  if (!visits_each_position(workbook, *clipped)) return {*clipped};
  // Bands of about this many positions: enough to outweigh handing a band out.
  constexpr std::uint64_t kBandPositions = std::uint64_t{1} << 15;
  const std::uint64_t width = std::uint64_t{clipped->c1} - clipped->c0 + 1;
  const std::uint64_t rows = std::max<std::uint64_t>(1, kBandPositions / width);
  std::vector<SheetRect> bands;
  for (std::uint64_t r0 = clipped->r0; r0 <= clipped->r1; r0 += rows) {
    const auto r1 = static_cast<std::uint32_t>(std::min<std::uint64_t>(r0 + rows - 1, clipped->r1));
    bands.push_back({clipped->sheet, static_cast<std::uint32_t>(r0), clipped->c0, r1, clipped->c1});
  }
  return bands;
}

void walk_region_stored(const Workbook& workbook, const SheetRect& rect,
                        const std::function<bool(const StoredCell&)>& visit) {
  const SheetModel& model = workbook.sheet_model(rect.sheet);
  walk_positions(workbook, rect, [&](std::uint32_t row, std::uint32_t col) {
    StoredCell cell{row, col, workbook.engine.cell_entry({rect.sheet, row, col}),
                    model.cell_style_id_in(row, col)};
    return !(has_content(cell.content) || cell.own_style != 0) || visit(cell);
  });
}

void walk_region_positions(const Workbook& workbook, const SheetRect& rect,
                           const std::function<bool(std::uint32_t row, std::uint32_t col)>& visit) {
  const SheetModel& model = workbook.sheet_model(rect.sheet);
  walk_positions(workbook, rect, [&](std::uint32_t row, std::uint32_t col) {
    const formula::CellRef cell{rect.sheet, row, col};
    // Any text is content; only a value of another kind is looked at, which copies nothing long.
    const bool occupied = workbook.engine.stored_text_at(cell).has_value() ||
                          has_content(workbook.engine.cell_entry(cell)) ||
                          model.cell_style_id_in(row, col) != 0;
    return !occupied || visit(row, col);
  });
}

}  // namespace norva::model
