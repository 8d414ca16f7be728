#pragma once
// Pixel geometry of a sheet's grid and of drawing anchors. A column is round(width * 7 + 5)
// pixels wide, a row round(height * 4 / 3) pixels high, hidden lines 0; one pixel is 9525 EMU.

#include "norva/model_sheet/anchor.hpp"
#include "norva/model_sheet/sheet_model.hpp"

namespace norva::model {

// The cell under a pixel point and the point's distance from that cell's top-left corner.
CellOffset pixel_to_cell_offset(const SheetModel& model, double x, double y);
PixelRect anchor_position(const SheetModel& model, const ChartAnchor& anchor);
TwoCellAnchor absolute_to_two_cell_anchor(const SheetModel& model, const PixelRect& rect);

}  // namespace norva::model
