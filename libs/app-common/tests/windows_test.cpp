/*
 * Tests the rules for windows as plain functions, without opening any: which labels belong to
 * document windows, where a new window goes relative to an existing one, and which kept sizes can
 * be used again.
 */
#include "norva/common/windows.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace norva::common {
namespace {

TEST(WindowLabels, DocumentWindows) {
  EXPECT_TRUE(is_document_window_label("main"));
  EXPECT_TRUE(is_document_window_label("doc-7"));
  EXPECT_TRUE(is_document_window_label("doc-x"));
  EXPECT_FALSE(is_document_window_label("doc-"));
  EXPECT_FALSE(is_document_window_label("mainx"));
  EXPECT_FALSE(is_document_window_label("Main"));
  EXPECT_FALSE(is_document_window_label(""));
}

TEST(Cascade, OffsetsOrWrapsToTheMonitorCorner) {
  struct Case {
    PhysicalRect anchor;
    std::optional<PhysicalRect> monitor;
    LogicalRect expected;
  };
  // The offset is 24 logical units, added after dividing by the anchor's scale: 200 / 2 + 24 =
  // 124. In the third case 824 + 1200 passes 1920, so the window goes to the corner plus 24. The
  // last corner uses the monitor's own scale: 3840 / 2 + 24 = 1944.
  const Case cases[] = {
      {{100, 50, 1200, 800, 1.0}, PhysicalRect{0, 0, 1920, 1080, 1.0}, {124, 74, 1200, 800}},
      {{200, 100, 2400, 1600, 2.0}, std::nullopt, {124, 74, 1200, 800}},
      // Would reach past the right edge.
      {{800, 0, 1200, 800, 1.0}, PhysicalRect{0, 0, 1920, 1080, 1.0}, {24, 24, 1200, 800}},
      // Past the bottom edge of a second monitor with its own scale.
      {{2000, 600, 1200, 800, 1.0}, PhysicalRect{3840, 0, 3840, 2160, 2.0}, {1944, 24, 1200, 800}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cascade_from(c.anchor, c.monitor), c.expected);
}

TEST(KeptPlacement, RaisedToTheMinimumOrRefused) {
  struct Case {
    WindowPlacement kept;
    std::optional<WindowPlacement> expected;
  };
  const double nan = std::nan("");
  // Sizes from 1 to 16384 are kept and raised to the minimum of 800 by 600 where smaller. Zero,
  // negative, larger or non-finite sizes refuse the whole placement.
  const Case cases[] = {
      {{1500, 900, true}, WindowPlacement{1500, 900, true}},
      {{640, 480, false}, WindowPlacement{800, 600, false}},
      {{1, 16384, false}, WindowPlacement{800, 16384, false}},
      {{0, 900, true}, std::nullopt},
      {{1500, -5, false}, std::nullopt},
      {{16385, 900, false}, std::nullopt},
      {{nan, 900, false}, std::nullopt},
      {{1500, std::numeric_limits<double>::infinity(), false}, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(usable_placement(c.kept, 800, 600), c.expected) << c.kept.width << "x" << c.kept.height;
}

}  // namespace
}  // namespace norva::common
