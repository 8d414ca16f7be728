#pragma once
// Window rules shared by every host: which labels name document windows, where a new document
// window opens beside the one it was opened from, and the size a window comes back with.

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

// The largest window side, in logical pixels, taken back from a kept placement.
inline constexpr double kMaxWindowSide = 16384.0;

// How a document window was when it closed, for a window opened later without one to cascade
// from: its inner size while not maximised, in logical pixels, and whether it was maximised.
struct WindowPlacement {
  double width = 0;
  double height = 0;
  bool maximized = false;
  bool operator==(const WindowPlacement&) const = default;
};

// A kept placement as a new window takes it: each side raised to the window's minimum; null when
// a side is not a number between 1 and kMaxWindowSide (a placement file edited or damaged).
std::optional<WindowPlacement> usable_placement(const WindowPlacement& kept, double min_width,
                                                double min_height);

}  // namespace norva::common
