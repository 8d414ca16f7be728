/*
 * Evaluates conditional formatting rules on small workbooks and checks which cells come back and
 * what display each one gets. Most tests fill column A, store rules with add_cf_rules and read the
 * result of evaluate_cf_rules for a block of cells; the bar, colour, threshold, percentile and
 * date helpers are also called directly. Two tests compare against an independent answer: one
 * computes percentile and deviation by hand, the other cuts blocks out of a whole-sheet result.
 * Rows and columns count from 0 in the code, so {0, 1, 0} is A2.
 */
#include "norva/model_sheet/cf_eval.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "norva/model_sheet/workbook.hpp"

namespace norva::model {
namespace {

DxfStyle bold() {
  DxfStyle d;
  d.bold = true;
  return d;
}

// The bold default gives a matching cell a differential style that styled_rows can see. Tests of
// bars, scales and icons pass std::nullopt, so that the display comes from the kind alone.
CfRule rule_on(std::vector<CellRect> ranges, CfKind kind, std::optional<DxfStyle> dxf = bold(),
               bool stop = false) {
  CfRule rule;
  rule.ranges = std::move(ranges);
  rule.kind = std::move(kind);
  rule.dxf = std::move(dxf);
  rule.stop_if_true = stop;
  return rule;
}

CfValue num(std::string text) {
  return {CfValue::Type::Num, std::move(text)};
}

// A sheet whose column A holds the given inputs from A1 down, with the rules stored.
struct Sheet {
  Workbook book;
  // An empty string leaves its cell unset but still uses up a row, so later inputs keep their
  // positions. The checks are EXPECT because a fatal ASSERT returns from its function and cannot
  // be used in a constructor.
  Sheet(std::vector<std::string> column, std::vector<CfRule> rules) {
    for (std::uint32_t row = 0; row < column.size(); ++row) {
      if (!column[row].empty()) {
        EXPECT_TRUE(book.set_cell_input({0, row, 0}, column[row]));
      }
    }
    EXPECT_TRUE(add_cf_rules(book, 0, std::move(rules)));
  }
  // The block A1:J100 is larger than the rule ranges used with this struct, so a cell missing from
  // the result was left out by the rules and not by the block.
  std::vector<CfCell> all() const { return evaluate_cf_rules(book, 0, {0, 0, 99, 9}); }
  // The rows of column A whose cell got a differential style.
  std::vector<std::uint32_t> styled_rows() const {
    std::vector<std::uint32_t> rows;
    for (const CfCell& cell : all()) {
      // A cell can be in the result for its bar, colour or icon alone; such a cell has no dxf and
      // is not counted.
      if (cell.display.dxf) rows.push_back(cell.cell.row);
    }
    return rows;
  }
};

TEST(CfEval, WhichCellsEachKindMarks) {
  cf::AboveAverage above{true, false, std::nullopt};
  cf::AboveAverage above_equal{true, true, std::nullopt};
  cf::AboveAverage above_sd{true, false, 1};
  // The rows are indexes from 0. Some cases pin a boundary: 10 percent of 5 numbers is half a
  // cell, yet one is marked. For 1, 2, 3 the mean is 2 and the population deviation about 0.816,
  // so 3 lies above the cut of 2.816; with the sample deviation of 1 it would only equal the cut.
  const struct {
    std::string_view label;
    std::vector<std::string> column;
    CfKind kind;
    std::vector<std::uint32_t> rows;
  } cases[] = {
      {"top 2 ties", {"5", "9", "9", "1"}, cf::Top10{2, false, false}, {1, 2}},
      {"bottom 2", {"5", "9", "9", "1"}, cf::Top10{2, false, true}, {0, 3}},
      {"top 10 percent of 5", {"1", "2", "3", "4", "5"}, cf::Top10{10, true, false}, {4}},
      {"above average", {"1", "2", "3"}, above, {2}},
      {"above or equal", {"1", "2", "3"}, above_equal, {1, 2}},
      {"one deviation above", {"1", "2", "3"}, above_sd, {2}},
      {"blanks", {"'  ", "=NA()", "x"}, cf::ContainsBlanks{}, {0, 3, 4}},
      {"not blanks", {"'  ", "=NA()", "x"}, cf::NotContainsBlanks{}, {2}},
      {"duplicates ignore case", {"Ab", "aB", "c"}, cf::DuplicateValues{}, {0, 1}},
      {"number and text differ", {"1", "'1"}, cf::DuplicateValues{}, {}},
      {"uniques", {"Ab", "aB", "c"}, cf::UniqueValues{}, {2}},
      {"contains text", {"xaby", "b"}, cf::ContainsText{"AB"}, {0}},
      {"error has no text", {"=NA()", "abc"}, cf::NotContainsText{"x"}, {0, 1, 2, 3, 4}},
      {"begins", {"Apple", "pear"}, cf::BeginsWith{"ap"}, {0}},
      {"ends", {"Apple", "pear"}, cf::EndsWith{"AR"}, {1}},
      {"errors", {"=1/0", "2"}, cf::ContainsErrors{}, {0}},
      {"between unordered", {"5", "11"}, cf::CellIs{CfOperator::Between, {"10", "1"}}, {0}},
      {"greater", {"5", "11"}, cf::CellIs{CfOperator::GreaterThan, {"6"}}, {1}},
      {"expression", {"5", "11"}, cf::Expression{"A1>6"}, {1}},
      {"top with no numbers", {"a", "b"}, cf::Top10{1, false, false}, {}},
  };
  for (const auto& c : cases) {
    // The rule covers A1:A5, more rows than the cases fill, so the empty cells below take part:
    // they count as blanks and as not containing a text. An error is neither blank nor not blank,
    // which is why row 1 is missing from both blank cases. A relative formula such as A1>6 is
    // written for A1 and shifts with the cell, so A2 tests A2>6.
    Sheet sheet(c.column, {rule_on({{0, 0, 4, 0}}, c.kind)});
    EXPECT_EQ(sheet.styled_rows(), c.rows) << c.label;
  }
}

TEST(CfEval, RulesMergeByPriorityAndStop) {
  DxfStyle fill_bold;
  fill_bold.fill = Rgb{255, 0, 0};
  // An explicit false differs from an unset field: it is a value that the merged style has to
  // carry.
  fill_bold.bold = false;
  DxfStyle fill_italic;
  fill_italic.fill = Rgb{0, 0, 255};
  fill_italic.italic = true;
  // Only A2, holding 5, matches both rules. The styles merge field by field and the earlier rule
  // wins: the fill and the bold setting come from the first, and italic, which the first leaves
  // unset, comes from the second. A1 matches the second rule alone and gets its blue fill.
  Sheet both({"1", "5"},
             {rule_on({{0, 0, 1, 0}}, cf::CellIs{CfOperator::GreaterThan, {"2"}}, fill_bold),
              rule_on({{0, 0, 1, 0}}, cf::NotContainsBlanks{}, fill_italic)});
  const auto cells = both.all();
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[1].display.dxf->fill, Color(Rgb{255, 0, 0}));
  EXPECT_EQ(cells[1].display.dxf->bold, false);
  EXPECT_EQ(cells[1].display.dxf->italic, true);
  EXPECT_EQ(cells[0].display.dxf->fill, Color(Rgb{0, 0, 255}));

  // Stopping acts per cell. A2 matches the first rule and never reaches the second, so its italic
  // is gone; A1 does not match the first rule and keeps its italic.
  both.book.sheets[0].cf_rules[0].stop_if_true = true;
  const auto stopped = both.all();
  EXPECT_EQ(stopped[1].display.dxf->italic, std::nullopt);
  EXPECT_EQ(stopped[0].display.dxf->italic, true);
}

TEST(CfEval, AnchoredFormulasAndNumberFormats) {
  Workbook book;
  ASSERT_TRUE(book.set_cell_input({0, 0, 0}, "1"));
  ASSERT_TRUE(book.set_cell_input({0, 1, 0}, "7"));
  ASSERT_TRUE(book.set_cell_input({0, 2, 1}, "7"));
  ASSERT_TRUE(book.set_cell_input({0, 5, 0}, "2"));
  DxfStyle two_places;
  two_places.number_format = "0.00";
  // The first rule covers B2:B3 and its formula A1 is written for B2. Empty B2 does not equal the
  // 1 in A1, but B3 does equal the 7 in A2. The second rule covers A6:A7, where A7 is empty and
  // still counts as free of errors. That makes three cells, in row order.
  ASSERT_TRUE(add_cf_rules(book, 0,
                           {rule_on({{1, 1, 2, 1}}, cf::CellIs{CfOperator::Equal, {"A1"}}),
                            rule_on({{5, 0, 6, 0}}, cf::NotContainsErrors{}, two_places)}));
  const auto cells = evaluate_cf_rules(book, 0, {0, 0, 9, 9});
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(cells[0].cell, (formula::CellRef{0, 2, 1}));  // B3 compared with A2
  EXPECT_EQ(cells[1].display.display, "2.00");
  EXPECT_EQ(cells[2].cell.row, 6u);  // the empty cell is formatted, without a text
  EXPECT_EQ(cells[2].display.display, std::nullopt);
}

TEST(CfEval, BarsScalesAndIcons) {
  cf::DataBar bar;
  bar.color = Rgb{0, 128, 0};
  cf::ColorScale scale{{{num("0"), Rgb{255, 0, 0}}, {num("100"), Rgb{0, 255, 0}}}};
  cf::IconSet arrows;
  arrows.thresholds = {num("0"), num("33"), num("67")};
  const struct {
    std::string_view label;
    std::vector<std::string> column;
    CfKind kind;
    // Each case brings its own check, since bars, colours and icons fill different fields of the
    // display.
    std::function<void(const std::vector<CfCell>&)> check;
  } cases[] = {
      {"bar lengths",
       {"0", "5", "10"},
       bar,
       [](const std::vector<CfCell>& cells) {
         // Without negative numbers the bar ends between 10 and 90 percent of the cell width: with
         // bounds 0 and 10, the value 5 gives 0.10 + 0.80 * 5 / 10 = 0.50. The lowest value still
         // shows a short bar.
         ASSERT_EQ(cells.size(), 3u);
         EXPECT_DOUBLE_EQ(cells[0].display.bar->to, 0.10);
         EXPECT_DOUBLE_EQ(cells[1].display.bar->to, 0.50);
         EXPECT_DOUBLE_EQ(cells[2].display.bar->to, 0.90);
         EXPECT_FALSE(cells[0].display.bar->axis);
       }},
      {"bar axis",
       {"-5", "5"},
       bar,
       [](const std::vector<CfCell>& cells) {
         ASSERT_EQ(cells.size(), 2u);
         // Bounds of -5 and 5 put the axis in the middle, and bars grow from it to 0.05 on the
         // left or 0.95 on the right. The negative bar is red although the rule's colour is green,
         // because the rule sets no other colour for it.
         const CfBar& low = *cells[0].display.bar;
         EXPECT_DOUBLE_EQ(low.from, 0.05);
         EXPECT_DOUBLE_EQ(low.to, 0.5);
         EXPECT_TRUE(low.negative);
         EXPECT_EQ(low.color, Color(Rgb{255, 0, 0}));
         EXPECT_EQ(low.axis, 0.5);
         EXPECT_EQ(low.axis_color, Color(Rgb{0, 0, 0}));
         EXPECT_DOUBLE_EQ(cells[1].display.bar->to, 0.95);
       }},
      {"text only gives no bar",
       {"a", "b"},
       bar,
       [](const std::vector<CfCell>& cells) { EXPECT_TRUE(cells.empty()); }},
      {"scale",
       {"50", "-1", "100"},
       scale,
       [](const std::vector<CfCell>& cells) {
         // 50 lies halfway between red and green, so both channels are 127.5 and round up to 128.
         // -1 is below the lowest stop and takes that stop's colour instead of running past it.
         ASSERT_EQ(cells.size(), 3u);
         EXPECT_EQ(cells[0].display.color, Color(Rgb{128, 128, 0}));
         EXPECT_EQ(cells[1].display.color, Color(Rgb{255, 0, 0}));
         EXPECT_EQ(cells[2].display.color, Color(Rgb{0, 255, 0}));
       }},
      {"icons",
       {"10", "50", "67"},
       arrows,
       [](const std::vector<CfCell>& cells) {
         // Icons count from 0 by the last threshold reached, and meeting a threshold exactly is
         // enough: 10 reaches only 0, 50 also reaches 33, and 67 reaches all three.
         ASSERT_EQ(cells.size(), 3u);
         EXPECT_EQ(cells[0].display.icon, 0);
         EXPECT_EQ(cells[1].display.icon, 1);
         EXPECT_EQ(cells[2].display.icon, 2);
         EXPECT_EQ(cells[2].display.icon_set, IconSetName::Arrows3);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The rule covers A1:A10, but the empty cells below the data give no result, so the checks can
    // count on one entry per number.
    Sheet sheet(c.column, {rule_on({{0, 0, 9, 0}}, c.kind, std::nullopt)});
    c.check(sheet.all());
  }
  // A true flag makes its threshold strict: 67 is not greater than 67, so the last one reached is
  // 33, at index 1.
  arrows.greater = {false, false, true};
  arrows.reverse = true;
  EXPECT_EQ(reached_thresholds({0, 33, 67}, arrows.greater, 67), 1u);
  // Reversing mirrors the index. 10 reaches only the first threshold, which would be icon 0 and
  // becomes icon 2 of the three.
  Sheet reversed({"10"}, {rule_on({{0, 0, 0, 0}}, arrows, std::nullopt)});
  EXPECT_EQ(reversed.all()[0].display.icon, 2);
}

TEST(CfEval, BarGeometry) {
  cf::DataBar bar;
  bar.direction = DataBarDirection::RightToLeft;
  // The arguments after the rule are the lower bound, the upper bound and the value. From left to
  // right the value 5 would fill 0.5 to 0.95; mirrored, it fills 0.05 to 0.5.
  const CfBar mirrored = bar_for_value(bar, -5, 5, 5);
  // In doubles, 1 - 0.95 is about six units in the last place away from 0.05, more than the four
  // that EXPECT_DOUBLE_EQ accepts, so this bound gets a tolerance.
  EXPECT_NEAR(mirrored.from, 0.05, 1e-12);
  EXPECT_DOUBLE_EQ(mirrored.to, 0.5);
  EXPECT_EQ(mirrored.axis, 0.5);
  bar.direction = DataBarDirection::Context;
  EXPECT_DOUBLE_EQ(bar_for_value(bar, 3, 3, 3).to, 0.9);  // equal bounds: the longest bar
  // A midpoint axis is used even when no number is negative, so the longest bar ends at 0.95 and
  // not at 0.90.
  bar.axis = DataBarAxis::Midpoint;
  EXPECT_DOUBLE_EQ(bar_for_value(bar, 0, 10, 10).to, 0.95);
  EXPECT_EQ(
      color_scale_color({{0, Rgb{0, 0, 0}}, {50, Rgb{9, 9, 9}}, {100, Rgb{255, 255, 255}}}, 50),
      Color(Rgb{9, 9, 9}));
}

TEST(CfEval, ThresholdsResolveOverTheRulesNumbers) {
  // The rank is (4 - 1) * 50 / 100 = 1.5, halfway between the second and third numbers, 2 and 3. A
  // percentage above 100 is held at the largest number.
  EXPECT_DOUBLE_EQ(cf_percentile({1, 2, 3, 10}, 50), 2.5);
  EXPECT_DOUBLE_EQ(cf_percentile({1, 2, 3, 4}, 150), 4);
  // A threshold whose text is a formula is evaluated at the rule's anchor.
  cf::IconSet icons;
  // Percent works on the span from smallest to largest, 1 + (10 - 1) * 0.5 = 5.5, and not on ranks
  // as Percentile does. With 4 in B1 the formula gives 8, so 1, 2 and 3 stay at icon 0 and 10
  // reaches icon 2.
  icons.thresholds = {num("0"), {CfValue::Type::Percent, "50"}, num("B1*2")};
  Workbook book;
  for (std::uint32_t row = 0; row < 4; ++row)
    ASSERT_TRUE(book.set_cell_input({0, row, 0}, std::to_string(std::vector{1, 2, 3, 10}[row])));
  ASSERT_TRUE(book.set_cell_input({0, 0, 1}, "4"));
  ASSERT_TRUE(add_cf_rules(book, 0, {rule_on({{0, 0, 3, 0}}, icons, std::nullopt)}));
  std::vector<int> got;
  for (const CfCell& cell : evaluate_cf_rules(book, 0, {0, 0, 3, 0}))
    got.push_back(*cell.display.icon);
  EXPECT_EQ(got, (std::vector<int>{0, 0, 0, 2}));  // 5.5 and 8
}

TEST(CfEval, PercentileAndDeviationAgainstBruteForce) {
  std::mt19937 random(3);
  for (int round = 0; round < 30; ++round) {
    std::vector<double> values;
    Workbook book;
    const int n = 1 + static_cast<int>(random() % 20);
    for (int i = 0; i < n; ++i) {
      // Quarters from -25 to 24.75 are exact in binary and have short decimal texts, so the
      // workbook holds the very numbers kept in values.
      values.push_back(static_cast<double>(static_cast<int>(random() % 200) - 100) / 4);
      ASSERT_TRUE(book.set_cell_input({0, static_cast<std::uint32_t>(i), 0},
                                      formula::number_to_text(values.back())));
    }
    const double p = static_cast<double>(random() % 101);
    std::vector<double> sorted = values;
    std::ranges::sort(sorted);
    const double rank = (n - 1) * p / 100;
    const std::size_t k = static_cast<std::size_t>(rank);
    // The min keeps the upper neighbour inside the list when p is 100 or there is only one number;
    // k is then the last index and the difference is 0.
    const double percentile =
        sorted[k] + (sorted[std::min<std::size_t>(k + 1, n - 1)] - sorted[k]) * (rank - k);
    double mean = 0, squares = 0;
    for (double x : values)
      mean += x;
    mean /= n;
    for (double x : values)
      squares += (x - mean) * (x - mean);
    // The squares are divided by n, which is the population deviation. A single number has
    // deviation 0 and equals its own mean, so it is never above the cut.
    const double cut = mean + 2 * std::sqrt(squares / n);

    cf::IconSet icons;
    // The last threshold is out of reach, so the icon is 1 exactly when the percentile is reached
    // and 0 otherwise. Negative numbers miss even the first threshold and still get icon 0.
    icons.thresholds = {
        num("0"), {CfValue::Type::Percentile, std::to_string(int(p))}, num("1e300")};
    ASSERT_TRUE(add_cf_rules(book, 0,
                             {rule_on({{0, 0, 99, 0}}, icons, std::nullopt),
                              rule_on({{0, 0, 99, 0}}, cf::AboveAverage{true, false, 2})}));
    // The rules cover 100 rows but only the first n hold numbers. Indexing values by row relies on
    // empty cells giving no result here.
    for (const CfCell& cell : evaluate_cf_rules(book, 0, {0, 0, 99, 0})) {
      const double x = values[cell.cell.row];
      // The small margin lets a number that equals the percentile count as reached despite
      // rounding; the deviation check below uses it the other way, because being above the cut is
      // strict.
      EXPECT_EQ(*cell.display.icon, x >= percentile - 1e-9 ? 1 : 0) << x << " " << percentile;
      EXPECT_EQ(cell.display.dxf.has_value(), x > cut + 1e-9) << x << " " << cut;
    }
  }
}

TEST(CfEval, AnyBlockGivesWhatTheWholeSheetGives) {
  Workbook book;
  std::mt19937 random(11);
  for (std::uint32_t row = 0; row < 30; ++row) {
    for (std::uint32_t col = 0; col < 4; ++col) {
      if (random() % 3 == 0) continue;
      ASSERT_TRUE(book.set_cell_input({0, row, col}, std::to_string(random() % 50)));
    }
  }
  cf::DataBar bar;
  cf::IconSet icons;
  icons.thresholds = {num("0"), {CfValue::Type::Percentile, "40"}, {CfValue::Type::Percent, "80"}};
  // Ranks, duplicates, bar bounds and percentiles depend on the rule's whole range, so a block
  // must not compute them from its own cells alone. The first rule also stops, which lets a marked
  // cell hide the rules after it.
  ASSERT_TRUE(add_cf_rules(
      book, 0,
      {rule_on({{0, 0, 29, 1}}, cf::Top10{5, false, false}, bold(), true),
       rule_on({{0, 1, 29, 3}, {10, 0, 12, 0}}, cf::DuplicateValues{}),
       rule_on({{0, 0, 40, 3}}, bar, std::nullopt), rule_on({{0, 2, 29, 3}}, icons, std::nullopt),
       rule_on({{0, 0, 29, 3}}, cf::Expression{"A1>B1"})}));
  // The last row and column indexes of a sheet with 1,048,576 rows and 16,384 columns.
  const std::vector<CfCell> whole = evaluate_cf_rules(book, 0, {0, 0, 1'048'575, 16'383});
  // The cache gets its revision before first use and is then shared by all the blocks, so figures
  // kept from one block must also be right for the next. The workbook does not change in between.
  CfStatsCache cache;
  cache.at_revision(1);
  // Blocks are 7 rows by 3 columns and their steps match that size, so they tile the data without
  // gaps; the last ones reach past row 30 and column D.
  for (std::uint32_t r0 = 0; r0 < 30; r0 += 7) {
    for (std::uint32_t c0 = 0; c0 < 4; c0 += 3) {
      const CellRect block{r0, c0, r0 + 6, c0 + 2};
      std::vector<CfCell> expected;
      // Filtering keeps the order of the whole result, so the comparisons below also check the
      // order of the cells.
      for (const CfCell& cell : whole) {
        if (cell.cell.row >= block.r0 && cell.cell.row <= block.r1 && cell.cell.col >= block.c0 &&
            cell.cell.col <= block.c1) {
          expected.push_back(cell);
        }
      }
      EXPECT_EQ(evaluate_cf_rules(book, 0, block), expected);
      EXPECT_EQ(evaluate_cf_rules(book, 0, block, &cache), expected);
    }
  }
}

TEST(CfEval, TimePeriods) {
  // Serial 45000 (15 March 2023) is a Wednesday; its week runs from 44997 to 45003.
  const std::int64_t wednesday = 45000;
  // The arguments are the period, the date tested and today. A week runs from Sunday to Saturday,
  // so 44997 and 45003 are its first and last days.
  EXPECT_TRUE(in_time_period(TimePeriod::ThisWeek, 44997, wednesday));
  EXPECT_TRUE(in_time_period(TimePeriod::ThisWeek, 45003, wednesday));
  EXPECT_FALSE(in_time_period(TimePeriod::ThisWeek, 45004, wednesday));
  EXPECT_TRUE(in_time_period(TimePeriod::LastWeek, 44996, wednesday));
  EXPECT_TRUE(in_time_period(TimePeriod::NextWeek, 45004, wednesday));
  // Today is one of the seven days, so the period runs from 44994 to 45000 and 44993 is already
  // outside.
  EXPECT_TRUE(in_time_period(TimePeriod::Last7Days, wednesday - 6, wednesday));
  EXPECT_FALSE(in_time_period(TimePeriod::Last7Days, wednesday - 7, wednesday));
  EXPECT_TRUE(in_time_period(TimePeriod::LastMonth, 44985, 45000));  // 2023-02-28 and 2023-03-15
  // A negative serial is not a date and must not match.
  EXPECT_FALSE(in_time_period(TimePeriod::ThisMonth, -1, 45000));
}

}  // namespace
}  // namespace norva::model
