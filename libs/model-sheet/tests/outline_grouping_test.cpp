#include "norva/model_sheet/outline_grouping.hpp"

#include <gtest/gtest.h>

namespace norva::model {
namespace {

void apply(SheetModel& model, bool columns, const std::vector<OutlineChange>& changes) {
  for (const OutlineChange& change : changes) {
    for (std::uint32_t line = change.first; line <= change.last; ++line) {
      if (columns) {
        ColInfo info = model.col_info(line);
        info.hidden = change.state.hidden;
        info.collapsed = change.state.collapsed;
        info.outline_level = change.state.level;
        model.put_col_info(line, info);
      } else {
        RowInfo info = model.row_info(line);
        info.hidden = change.state.hidden;
        info.collapsed = change.state.collapsed;
        info.outline_level = change.state.level;
        model.put_row_info(line, info);
      }
    }
  }
}

// Levels of lines 0..9 as digits; hidden lines marked by "h", collapsed by "c" after the digit.
std::string picture(const SheetModel& model, bool columns) {
  std::string text;
  for (std::uint32_t line = 0; line < 10; ++line) {
    const OutlineState state = outline_level(model, columns, line);
    text += static_cast<char>('0' + state.level);
    if (state.hidden) text += 'h';
    if (state.collapsed) text += 'c';
    text += ' ';
  }
  text.pop_back();
  return text;
}

class OutlineGrouping : public testing::TestWithParam<bool> {};

TEST_P(OutlineGrouping, GroupCollapseExpandAndUngroup) {
  const bool columns = GetParam();
  SheetModel model;
  auto group = [&](std::uint32_t first, std::uint32_t last, bool ungroup) {
    auto changes = group_outline(model, columns, first, last, ungroup);
    ASSERT_TRUE(changes);
    apply(model, columns, *changes);
  };
  group(2, 5, false);
  group(3, 4, false);
  EXPECT_EQ(picture(model, columns), "0 0 1 2 2 1 0 0 0 0");

  // Collapsing the inner group, then the outer one; expanding the outer keeps the inner shut.
  apply(model, columns, set_outline_collapsed(model, columns, 5, true));
  EXPECT_EQ(picture(model, columns), "0 0 1 2h 2h 1c 0 0 0 0");
  apply(model, columns, set_outline_collapsed(model, columns, 6, true));
  EXPECT_EQ(picture(model, columns), "0 0 1h 2h 2h 1hc 0c 0 0 0");
  apply(model, columns, set_outline_collapsed(model, columns, 6, false));
  EXPECT_EQ(picture(model, columns), "0 0 1 2h 2h 1c 0 0 0 0");
  EXPECT_TRUE(group_is_collapsed(model, columns, 3, 2));
  EXPECT_FALSE(group_is_collapsed(model, columns, 3, 1));
  EXPECT_FALSE(group_is_collapsed(model, columns, 1, 1));
  EXPECT_TRUE(set_outline_collapsed(model, columns, 8, true).empty());

  // Showing level 1 hides every grouped line; level 8 shows all and collapses nothing.
  apply(model, columns, show_outline_level(model, columns, 1));
  EXPECT_EQ(picture(model, columns), "0 0 1h 2h 2h 1hc 0c 0 0 0");
  apply(model, columns, show_outline_level(model, columns, 2));
  EXPECT_EQ(picture(model, columns), "0 0 1 2h 2h 1c 0 0 0 0");
  apply(model, columns, show_outline_level(model, columns, 8));
  EXPECT_EQ(picture(model, columns), "0 0 1 2 2 1 0 0 0 0");

  // Ungrouping the outer level under a collapsed summary keeps the mark while the inner level
  // still stands beside it, and clears it once the span is no longer nested. Ungrouping leaves
  // hidden flags as they are.
  apply(model, columns, set_outline_collapsed(model, columns, 6, true));
  group(2, 2, true);
  EXPECT_EQ(picture(model, columns), "0 0 0h 2h 2h 1h 0c 0 0 0");
  group(5, 5, true);
  EXPECT_EQ(picture(model, columns), "0 0 0h 2h 2h 0h 0 0 0 0");
  EXPECT_EQ(group_outline(model, columns, 0, 1, true)->size(), 0u);
}

// The same lines grouped twice end both groups on one summary line: expanding it opens both.
TEST_P(OutlineGrouping, StackedGroupsOpenWithTheirSummary) {
  const bool columns = GetParam();
  for (const bool after : {true, false}) {
    SheetModel model;
    (columns ? model.outline.summary_right : model.outline.summary_below) = after;
    const std::uint32_t summary = after ? 6 : 1;
    apply(model, columns, *group_outline(model, columns, 2, 5, false));
    apply(model, columns, *group_outline(model, columns, 2, 5, false));
    apply(model, columns, set_outline_collapsed(model, columns, summary, true));
    EXPECT_EQ(picture(model, columns),
              after ? "0 0 2h 2h 2h 2h 0c 0 0 0" : "0 0c 2h 2h 2h 2h 0 0 0 0");
    apply(model, columns, set_outline_collapsed(model, columns, summary, false));
    EXPECT_EQ(picture(model, columns), "0 0 2 2 2 2 0 0 0 0");
  }
}

TEST_P(OutlineGrouping, SummaryBeforeDetail) {
  const bool columns = GetParam();
  SheetModel model;
  (columns ? model.outline.summary_right : model.outline.summary_below) = false;
  apply(model, columns, *group_outline(model, columns, 2, 5, false));
  EXPECT_TRUE(set_outline_collapsed(model, columns, 6, true).empty());
  apply(model, columns, set_outline_collapsed(model, columns, 1, true));
  EXPECT_EQ(picture(model, columns), "0 0c 1h 1h 1h 1h 0 0 0 0");
  EXPECT_TRUE(group_is_collapsed(model, columns, 4, 1));
  apply(model, columns, *group_outline(model, columns, 2, 5, true));
  EXPECT_EQ(picture(model, columns), "0 0 0h 0h 0h 0h 0 0 0 0");
  apply(model, columns, *group_outline(model, columns, 0, 3, false));
  apply(model, columns, show_outline_level(model, columns, 1));
  EXPECT_EQ(picture(model, columns), "1h 1h 1h 1h 0h 0h 0 0 0 0");
}

TEST_P(OutlineGrouping, RefusedSpans) {
  const bool columns = GetParam();
  SheetModel model;
  for (int round = 0; round < 7; ++round)
    apply(model, columns, *group_outline(model, columns, 2, 5, false));
  EXPECT_EQ(outline_level(model, columns, 2).level, 7);
  const auto too_deep = group_outline(model, columns, 0, 3, false);
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error().kind(), ModelErrorKind::InvalidRange);
  EXPECT_FALSE(group_outline(model, columns, 5, 4, false));
  EXPECT_FALSE(group_outline(model, columns, 5, columns ? 16'384 : 1'048'576, false));
  EXPECT_TRUE(group_outline(model, columns, 0, columns ? 16'383 : 1'048'575, true));
}

// The changes come as runs of lines of one new state, apart: grouping the whole axis over a
// nested group is three runs, and ungrouping it again three more, whatever the axis's length.
TEST_P(OutlineGrouping, ChangesAreRunsOfLines) {
  const bool columns = GetParam();
  const std::uint32_t last = columns ? kLastCol : kLastRow;
  SheetModel model;
  apply(model, columns, *group_outline(model, columns, 4, 6, false));
  const auto whole = group_outline(model, columns, 0, last, false);
  ASSERT_TRUE(whole);
  EXPECT_EQ(*whole, (std::vector<OutlineChange>{{0, 3, {false, false, 1}},
                                                {4, 6, {false, false, 2}},
                                                {7, last, {false, false, 1}}}));
  apply(model, columns, *whole);
  EXPECT_EQ(group_outline(model, columns, 0, last, true)->size(), 3u);
  EXPECT_EQ(clear_outline(model, columns).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Axes, OutlineGrouping, testing::Bool());

}  // namespace
}  // namespace norva::model
