#pragma once
// Drawing anchors of charts, pictures and slicers: cell positions with offsets in EMU.

#include <cstdint>
#include <variant>

namespace norva::model {

inline constexpr double emu_per_pixel = 9525.0;

struct CellOffset {
  std::uint32_t col = 0;
  std::int64_t col_offset = 0;  // EMU
  std::uint32_t row = 0;
  std::int64_t row_offset = 0;  // EMU
  friend bool operator==(const CellOffset&, const CellOffset&) = default;
};

struct TwoCellAnchor {
  CellOffset from;
  CellOffset to;
  friend bool operator==(const TwoCellAnchor&, const TwoCellAnchor&) = default;
};

struct OneCellAnchor {
  CellOffset from;
  std::int64_t width = 0;   // EMU
  std::int64_t height = 0;  // EMU
  friend bool operator==(const OneCellAnchor&, const OneCellAnchor&) = default;
};

struct AbsoluteAnchor {
  std::int64_t x = 0;  // EMU, as are the others
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  friend bool operator==(const AbsoluteAnchor&, const AbsoluteAnchor&) = default;
};

using ChartAnchor = std::variant<TwoCellAnchor, OneCellAnchor, AbsoluteAnchor>;

// A pixel rectangle on a sheet.
struct PixelRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

}  // namespace norva::model
