#pragma once
// Cells, rectangles and the grid's size: a sheet slot and 0-based positions.

#include <compare>
#include <cstdint>

namespace norva::formula {

inline constexpr std::uint32_t kMaxRows = 1'048'576;
inline constexpr std::uint32_t kMaxCols = 16'384;
inline constexpr std::uint32_t kLastRow = kMaxRows - 1;
inline constexpr std::uint32_t kLastCol = kMaxCols - 1;

// An index into the engine's sheet list; a deleted sheet keeps its slot.
using SheetId = std::uint32_t;

// Ordered by (sheet, row, col), the order of every list of cells the engine hands out.
struct CellRef {
  SheetId sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  auto operator<=>(const CellRef&) const = default;
};

// An inclusive 0-based rectangle; where it comes from outside, r0 <= r1 and c0 <= c1 are checked
// by its reader's user.
struct CellRect {
  std::uint32_t r0 = 0;
  std::uint32_t c0 = 0;
  std::uint32_t r1 = 0;
  std::uint32_t c1 = 0;
  bool contains(std::uint32_t row, std::uint32_t col) const {
    return row >= r0 && row <= r1 && col >= c0 && col <= c1;
  }
  friend bool operator==(const CellRect&, const CellRect&) = default;
};

// An inclusive rectangle on one sheet.
struct SheetRect {
  SheetId sheet = 0;
  std::uint32_t r0 = 0;
  std::uint32_t c0 = 0;
  std::uint32_t r1 = 0;
  std::uint32_t c1 = 0;
  CellRect rect() const { return {r0, c0, r1, c1}; }
  friend bool operator==(const SheetRect&, const SheetRect&) = default;
};

}  // namespace norva::formula
