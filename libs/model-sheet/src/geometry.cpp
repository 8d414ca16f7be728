/*
 * Converts between drawing anchors and pixel rectangles. Going to pixels, a corner is the model's
 * column or row edge plus an EMU offset; going back, a search over the same edges finds the cell
 * and the remainder becomes the offset, rounded to whole EMU.
 */
#include "norva/model_sheet/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace norva::model {

namespace {

// The first line whose far edge lies beyond the point, found by bisection over the edges
// (lines of zero size are never landed on), and the point's offset into it in EMU.
template <typename Edge>
std::pair<std::uint32_t, std::int64_t> line_at(double point, std::uint32_t last, Edge&& edge) {
  // Points before the sheet are clamped to its start. NaN passes through, fails each comparison
  // and ends on the last line with offset 0.
  double p = std::max(point, 0.0);
  std::uint32_t low = 0, high = last;
  while (low < high) {
    std::uint32_t mid = low + (high - low) / 2;
    if (p < edge(mid + 1)) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  double emu = std::round(std::max(p - edge(low), 0.0) * emu_per_pixel);
  std::int64_t offset = 0;
  if (std::isnan(emu)) {
    // Casting a double beyond the std::int64_t range is undefined, so values near 2^63 are capped
    // first.
    offset = 0;
  } else if (emu >= 9.2e18) {
    offset = std::numeric_limits<std::int64_t>::max();
  } else {
    offset = static_cast<std::int64_t>(emu);
  }
  return {low, offset};
}

double corner_x(const SheetModel& model, const CellOffset& at) {
  return model.column_left_px(at.col) + static_cast<double>(at.col_offset) / emu_per_pixel;
}

double corner_y(const SheetModel& model, const CellOffset& at) {
  return model.row_top_px(at.row) + static_cast<double>(at.row_offset) / emu_per_pixel;
}

}  // namespace

CellOffset pixel_to_cell_offset(const SheetModel& model, double x, double y) {
  auto [col, col_offset] =
      line_at(x, kLastCol, [&](std::uint32_t c) { return model.column_left_px(c); });
  auto [row, row_offset] =
      line_at(y, kLastRow, [&](std::uint32_t r) { return model.row_top_px(r); });
  return CellOffset{col, col_offset, row, row_offset};
}

PixelRect anchor_position(const SheetModel& model, const ChartAnchor& anchor) {
  if (const auto* two = std::get_if<TwoCellAnchor>(&anchor)) {
    double x = corner_x(model, two->from), y = corner_y(model, two->from);
    // A second corner before the first gives size 0, not a negative one.
    return PixelRect{x, y, std::max(corner_x(model, two->to) - x, 0.0),
                     std::max(corner_y(model, two->to) - y, 0.0)};
  }
  if (const auto* one = std::get_if<OneCellAnchor>(&anchor)) {
    return PixelRect{corner_x(model, one->from), corner_y(model, one->from),
                     static_cast<double>(one->width) / emu_per_pixel,
                     static_cast<double>(one->height) / emu_per_pixel};
  }
  const auto& abs = std::get<AbsoluteAnchor>(anchor);
  return PixelRect{static_cast<double>(abs.x) / emu_per_pixel,
                   static_cast<double>(abs.y) / emu_per_pixel,
                   static_cast<double>(abs.width) / emu_per_pixel,
                   static_cast<double>(abs.height) / emu_per_pixel};
}

// Corners are clamped separately: x -10 with width 50 spans 0 to 40.
TwoCellAnchor absolute_to_two_cell_anchor(const SheetModel& model, const PixelRect& rect) {
  return TwoCellAnchor{pixel_to_cell_offset(model, rect.x, rect.y),
                       pixel_to_cell_offset(model, rect.x + rect.width, rect.y + rect.height)};
}

}  // namespace norva::model
