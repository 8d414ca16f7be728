#pragma once
// Window rules shared by every host: which labels name document windows, and where a new
// document window opens beside the one it was opened from.

#include <optional>
#include <string_view>

namespace norva::common {

// Offset, in logical pixels, of a new window from the window it cascades from.
inline constexpr double kCascadeOffset = 24.0;

// "main", or "doc-" followed by at least one more character.
bool is_document_window_label(std::string_view label);

struct LogicalRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const LogicalRect&) const = default;
};

// Physical pixels and the scale factor that turns them into logical ones.
struct PhysicalRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  double scale = 1.0;
};

// The anchor's outer position and inner size moved by the cascade offset; a window that would
// reach past the monitor's right or bottom edge goes to the monitor's top left corner instead.
LogicalRect cascade_from(const PhysicalRect& anchor, const std::optional<PhysicalRect>& monitor);

}  // namespace norva::common
