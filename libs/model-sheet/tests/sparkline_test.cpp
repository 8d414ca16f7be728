/*
 * Checks sparkline groups from creation to the numbers behind them: default style, validation,
 * storage on a sheet, movement with row edits, and reading of data and dates. A helper builds a
 * line group from a literal list and another turns a stored group back into one, so expectations
 * are plain lists of row, column and data text. Within a test the calls share one workbook, and
 * later assertions rely on what earlier calls left there.
 */
#include "norva/model_sheet/sparkline.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>

namespace norva::model {
namespace {

SparklineGroup group_of(std::vector<Sparkline> sparklines) {
  return new_sparkline_group(SparklineKind::Line, std::move(sparklines));
}

std::vector<Sparkline> cells_of(const SparklineGroup& group) {
  std::vector<Sparkline> out;
  for (const Sparkline& sparkline : group.sparklines)
    out.push_back(sparkline);
  return out;
}

TEST(Sparklines, NewGroupsTakeStyleOneAndItsDefaults) {
  const SparklineGroup group = group_of({{0, 0, "A1:A3"}});
  EXPECT_EQ(group.colors, sparkline_style_colors(1));
  // Style 0 falls back to style 1, just as 200 below falls back to the last style.
  EXPECT_EQ(group.colors, sparkline_style_colors(0));
  EXPECT_EQ(group.colors.series, Color(ThemeColor{ThemeSlot::Accent1, -0.5}));
  EXPECT_EQ(group.line_weight, 0.75);
  EXPECT_EQ(group.empty_cells, DisplayBlanksAs::Gap);
  EXPECT_TRUE(std::holds_alternative<SparklineAxisIndividual>(group.max_axis));
  // Style 36: accent6 with accent1 as its neighbour, the last row group.
  const SparklineColors last = sparkline_style_colors(200);
  EXPECT_EQ(last.series, Color(ThemeColor{ThemeSlot::Dark1, 0.35}));
  EXPECT_EQ(last.negative, Color(ThemeColor{ThemeSlot::Accent6, 0.0}));
  EXPECT_EQ(sparkline_style_colors(6).negative, Color(ThemeColor{ThemeSlot::Accent1, 0.0}));
  EXPECT_EQ(sparkline_style_colors(25).low, Color(Rgb{0, 0, 0}));
}

TEST(Sparklines, GroupsAreCheckedInOrder) {
  const double inf = std::numeric_limits<double>::infinity();
  // Rows and columns count from zero, so 1'048'575 and 16'383 are the last accepted and one more
  // of either is outside. Data may start with an equals sign.
  const struct {
    SparklineGroup group;
    std::string_view message;  // empty: accepted
  } cases[] = {
      {group_of({}), "a group without sparklines"},
      {group_of({{1'048'576, 0, "A1"}}), "location outside the sheet"},
      {group_of({{0, 16'384, "A1"}}), "location outside the sheet"},
      {group_of({{1'048'575, 16'383, "=A1:B2"}}), ""},
      {group_of({{0, 0, "A1:"}}), R"(data "A1:")"},
      {group_of({{0, 0, " "}}), R"(data " ")"},
      {[] {
         SparklineGroup g = group_of({{0, 0, "A1"}});
         // The message shows this text with its inner quote escaped by a backslash.
         g.date_range = "say \"x";
         return g;
       }(),
       R"(date range "say \"x")"},
      {[] {
         SparklineGroup g = group_of({{0, 0, "A1"}});
         g.line_weight = 1584;
         return g;
       }(),
       ""},
  };
  for (const auto& c : cases) {
    auto checked = check_sparkline_group(c.group);
    if (c.message.empty()) {
      EXPECT_TRUE(checked) << checked.error().message();
    } else {
      ASSERT_FALSE(checked) << c.message;
      EXPECT_EQ(checked.error().message(), "invalid rule: sparkline: " + std::string(c.message));
    }
  }
  // 1584 is accepted above, so the bound is inclusive and 1584.5 is just over it. NaN is false in
  // every ordered comparison, so a check that only asks for too small or too large would let it
  // through.
  for (double weight : {1584.5, -0.5, inf, std::nan("")}) {
    SparklineGroup g = group_of({{0, 0, "A1"}});
    g.line_weight = weight;
    auto checked = check_sparkline_group(g);
    ASSERT_FALSE(checked) << weight;
    EXPECT_EQ(checked.error().message(), "invalid rule: sparkline: line weight");
  }
}

TEST(Sparklines, TheLastSparklineOnACellKeepsIt) {
  Workbook book;
  SparklineGroup first = group_of({{1, 1, "A1:A3"}, {0, 5, "B1:B3"}});
  SparklineGroup second = group_of({{0, 5, "C1:C3"}});
  SparklineGroup lonely = group_of({{4, 4, "D1"}});
  SparklineGroup later = group_of({{4, 4, "E1"}, {4, 4, "F1"}});
  ASSERT_TRUE(set_sparkline_groups(book, 0, {first, second, lonely, later}));
  const auto& stored = sheet_sparkline_groups(book, 0);
  // Four groups go in and three stay. The second takes row 0, column 5 from the first, the last
  // takes the only cell of lonely, and a group left empty is dropped. Within one group the last
  // entry wins too, so F1 beats E1.
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(cells_of(stored[0]), (std::vector<Sparkline>{{1, 1, "A1:A3"}}));
  EXPECT_EQ(cells_of(stored[1]), (std::vector<Sparkline>{{0, 5, "C1:C3"}}));
  EXPECT_EQ(cells_of(stored[2]), (std::vector<Sparkline>{{4, 4, "F1"}}));
  // A refused list changes nothing; the previous list comes back from a stored one.
  EXPECT_FALSE(set_sparkline_groups(book, 0, {group_of({{0, 0, "A1"}}), group_of({})}));
  // The refused list began with a valid group, which was not stored either.
  EXPECT_EQ(sheet_sparkline_groups(book, 0).size(), 3u);
  auto previous = set_sparkline_groups(book, 0, {});
  ASSERT_TRUE(previous);
  EXPECT_EQ(previous->size(), 3u);
  auto unknown = set_sparkline_groups(book, 7, {});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), ModelError::unknown_sheet(7));
}

TEST(Sparklines, LocationsFollowLineEdits) {
  Workbook book;
  ASSERT_TRUE(set_sparkline_groups(
      book, 0,
      {group_of({{4, 0, "A1"}, {6, 2, "A1"}, {9, 2, "A1"}, {9, 5, "A1"}}),
       group_of({{5, 3, "A1"}}), group_of({{kLastRow, 0, "A1"}})}));
  // Rows 5 to 7 (4..6) deleted within columns C to D only.
  ASSERT_TRUE(book.shift_cells(0, LineEdit{EditKind::DeleteRows, 4, 3}, 2, 3));
  // The reference is used again after insert_rows, to see the same list change in place.
  auto& groups = (*book.sheet_model_mut(0))->sparkline_groups;
  // In columns 2 to 3, row 6 is deleted and row 9 moves up by 3 to 6; columns 0 and 5 stay put.
  // The second group loses its only cell and goes.
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(cells_of(groups[0]),
            (std::vector<Sparkline>{{4, 0, "A1"}, {6, 2, "A1"}, {9, 5, "A1"}}));
  // A whole-row insertion pushes the last row off the sheet.
  ASSERT_TRUE(book.insert_rows(0, 0, 1));
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].sparklines[0].row, 5u);
}

TEST(Sparklines, DataReadsNumbersLogicalsAndDates) {
  Workbook book;
  for (const auto& [row, col, input] :
       std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>>{
           {0, 0, "4"}, {0, 1, "TRUE"}, {0, 2, "text"}, {1, 0, "100"}, {1, 1, "200"}}) {
    ASSERT_TRUE(book.set_cell_input({0, row, col}, input));
  }
  SparklineGroup group = group_of({{5, 0, "A1:C1"}, {6, 0, "Nowhere!A1:C1"}});
  auto data = sparkline_group_data(book, 0, group);
  ASSERT_EQ(data.size(), 2u);
  // TRUE counts as 1, while text leaves an empty entry that keeps its place.
  EXPECT_EQ(data[0].values, (std::vector<std::optional<double>>{4.0, 1.0, std::nullopt}));
  EXPECT_FALSE(data[0].dates);
  EXPECT_TRUE(data[1].values.empty());
  group.date_range = "Sheet1!A2:B2";
  data = sparkline_group_data(book, 0, group);
  // Two dates for three points: the list is padded with an empty entry.
  EXPECT_EQ(data[0].dates, (std::vector<std::optional<double>>{100.0, 200.0, std::nullopt}));
  // A longer date list is cut to the points.
  group.date_range = "A2:E2";
  data = sparkline_group_data(book, 0, group);
  EXPECT_EQ(data[0].dates, (std::vector<std::optional<double>>{100.0, 200.0, std::nullopt}));
  RowInfo hidden;
  hidden.hidden = true;
  ASSERT_TRUE(book.set_row_info(0, 1, hidden));
  // Row 1 holds A2, so its 100 is left out unless the last argument asks for hidden cells.
  EXPECT_EQ(resolve_sparkline_ref(book, "A1:A2", 0, false),
            (std::vector<std::optional<double>>{4.0}));
  EXPECT_EQ(resolve_sparkline_ref(book, "A1:A2", 0, true),
            (std::vector<std::optional<double>>{4.0, 100.0}));
  // More cells than a sparkline reads, once clipped to the used extent, give nothing.
  ASSERT_TRUE(book.set_cell_input({0, 299, 299}, "1"));
  EXPECT_FALSE(resolve_sparkline_ref(book, "A1:KN300", 0, false));
  EXPECT_EQ(resolve_sparkline_ref(book, "$A:$A", 0, true)->size(), 300u);
}

}  // namespace
}  // namespace norva::model
