#pragma once
// Cells and rectangles of the engine: a sheet slot and 0-based positions.

#include <compare>
#include <cstdint>

namespace norva::formula {

// An index into the engine's sheet list; a deleted sheet keeps its slot.
using SheetId = std::uint32_t;

// Ordered by (sheet, row, col), the order of every list of cells the engine hands out.
struct CellRef {
  SheetId sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  auto operator<=>(const CellRef&) const = default;
};

// An inclusive, normalised rectangle on one sheet: r0 <= r1, c0 <= c1.
struct SheetArea {
  SheetId sheet = 0;
  std::uint32_t r0 = 0;
  std::uint32_t c0 = 0;
  std::uint32_t r1 = 0;
  std::uint32_t c1 = 0;
  bool operator==(const SheetArea&) const = default;
};

}  // namespace norva::formula
