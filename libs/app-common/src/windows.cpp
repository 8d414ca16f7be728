/*
 * Decides which window labels belong to documents, where a new window opens relative to another,
 * and whether a remembered window size can be used again.
 */
#include "norva/common/windows.hpp"

#include <algorithm>
#include <cmath>

namespace norva::common {

bool is_document_window_label(std::string_view label) {
  // The length test refuses a bare "doc-" with nothing after it.
  return label == "main" || (label.size() > 4 && label.starts_with("doc-"));
}

LogicalRect cascade_from(const PhysicalRect& anchor, const std::optional<PhysicalRect>& monitor) {
  // Each rectangle is divided by its own scale: at scale 2, x 200 becomes 100 plus the offset.
  const double s = anchor.scale;
  LogicalRect placed{anchor.x / s + kCascadeOffset, anchor.y / s + kCascadeOffset, anchor.width / s,
                     anchor.height / s};
  if (monitor) {
    const double ms = monitor->scale;
    const double mx = monitor->x / ms, my = monitor->y / ms;
    const double mw = monitor->width / ms, mh = monitor->height / ms;
    if (placed.x + placed.width > mx + mw || placed.y + placed.height > my + mh) {
      placed.x = mx + kCascadeOffset;
      placed.y = my + kCascadeOffset;
    }
  }
  return placed;
}

std::optional<WindowPlacement> usable_placement(const WindowPlacement& kept, double min_width,
                                                double min_height) {
  const auto usable = [](double side) { return std::isfinite(side) && side >= 1 && side <= kMaxWindowSide; };
  // NaN and infinite sides fail here, so std::max never sees them.
  if (!usable(kept.width) || !usable(kept.height)) return std::nullopt;
  return WindowPlacement{std::max(kept.width, min_width), std::max(kept.height, min_height),
                         kept.maximized};
}

}  // namespace norva::common
