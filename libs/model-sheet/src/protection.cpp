/*
 * Tells whether a rectangle holds any locked cell. Small areas are checked cell by cell; larger
 * ones consult only stored cell, row and column styles, in that order, and treat area that no row
 * or column style covers as locked.
 */
#include "norva/model_sheet/protection.hpp"

#include <algorithm>

#include "norva/engine_formula/graph.hpp"
#include "norva/model_sheet/sheet_model.hpp"

namespace norva::model {

namespace {

// Anything but an explicit false counts as locked.
bool style_locked(const StyleTable& styles, StyleId id) {
  return styles.style_by_id(id).protection.locked != false;
}

}  // namespace

bool range_has_locked_cells(const SheetModel& model, const StyleTable& styles, CellRect rect) {
  const std::uint32_t rmin = std::min(rect.r0, rect.r1), rmax = std::max(rect.r0, rect.r1);
  const std::uint32_t cmin = std::min(rect.c0, rect.c1), cmax = std::max(rect.c0, rect.c1);
  // Widened before adding 1, so a full-span range does not wrap to zero.
  const std::uint64_t rows = std::uint64_t{rmax} - rmin + 1, cols = std::uint64_t{cmax} - cmin + 1;
  if (rows * cols <= locked_scan_cells) {
    for (std::uint32_t r = rmin; r <= rmax; ++r) {
      for (std::uint32_t c = cmin; c <= cmax; ++c) {
        if (style_locked(styles, model.cell_style_id(r, c))) return true;
      }
    }
    return false;
  }
  bool locked = false;
  model.cell_styles().for_each([&](std::uint64_t key, StyleId id) {
    std::uint32_t r = formula::position_row(key), c = formula::position_col(key);
    if (r >= rmin && r <= rmax && c >= cmin && c <= cmax && style_locked(styles, id)) {
      locked = true;
    }
  });
  if (locked) return true;
  if (!model.rows().empty()) {
    std::uint64_t styled = 0;
    const auto& runs = model.rows();
    for (auto it = runs.first_reaching(rmin); it != runs.runs().end() && it->first <= rmax; ++it) {
      const auto& style = it->second.value.style;
      if (!style) continue;
      if (style_locked(styles, *style)) return true;
      // Counts only the overlap: a run over rows 5 to 20 against 10 to 15 adds 6.
      styled += std::uint64_t{std::min(it->second.last, rmax)} - std::max(it->first, rmin) + 1;
    }
    // Every row in range has an unlocked style of its own, so column styles no longer matter.
    if (styled == rows) return false;
  }
  if (model.cols().empty()) return true;
  std::uint64_t styled = 0;
  for (auto it = model.cols().lower_bound(cmin); it != model.cols().end() && it->first <= cmax;
       ++it) {
    if (!it->second.style) continue;
    if (style_locked(styles, *it->second.style)) return true;
    ++styled;
  }
  // A column without a style counts as locked.
  return styled != cols;
}

}  // namespace norva::model
