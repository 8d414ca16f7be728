#include "norva/common/windows.hpp"

namespace norva::common {

bool is_document_window_label(std::string_view label) {
  return label == "main" || (label.size() > 4 && label.starts_with("doc-"));
}

LogicalRect cascade_from(const PhysicalRect& anchor, const std::optional<PhysicalRect>& monitor) {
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

}  // namespace norva::common
