/*
 * Checks the stable line sort and the grouping of equal rows on random values that tie often. The
 * sort tests walk neighbouring entries of the returned order and compare each pair by value, then
 * by original index. The grouping test builds its expected groups by slow pairwise comparison and
 * holds the hashed result to them. Generators have fixed seeds, so a failure repeats.
 */
#include "norva/engine_formula/functions/array.hpp"

#include <gtest/gtest.h>

#include <random>

namespace norva::formula {
namespace {

// Mixed values with many ties: numbers, texts in both cases, logicals, errors and blanks.
std::vector<Value> mixed_values(std::size_t n, std::mt19937& random) {
  const Value pool[] = {Value(1),
                        Value(-2.5),
                        Value(0),
                        Value::text("b"),
                        Value::text("B"),
                        Value::text("ä"),
                        Value::text("Ä"),
                        Value::text("ab"),
                        Value::boolean(true),
                        Value::boolean(false),
                        Value(ErrorKind::NA),
                        Value(ErrorKind::Div0),
                        Value(),
                        Value::text("")};
  std::vector<Value> out;
  for (std::size_t i = 0; i < n; ++i)
    out.push_back(pool[random() % std::size(pool)]);
  return out;
}

TEST(SortLines, StableInBothDirectionsWithBlanksLast) {
  std::mt19937 random(3);
  for (bool descending : {false, true}) {
    // 500 draws from 14 values guarantee repeats, so the stability check below is exercised.
    std::vector<Value> values = mixed_values(500, random);
    SortColumn key{values.data(), 1, descending};
    std::vector<std::size_t> order = stable_line_order(values.size(), {&key, 1});
    ASSERT_EQ(order.size(), values.size());
    for (std::size_t i = 1; i < order.size(); ++i) {
      const Value& before = values[order[i - 1]];
      const Value& after = values[order[i]];
      std::weak_ordering c = value_sort_order(before, after, descending);
      ASSERT_TRUE(c <= 0) << i;
      if (c == 0) {
        EXPECT_LT(order[i - 1], order[i]) << "equal lines keep their order";
      }
      // Checked on every neighbouring pair, this forces all blanks into one stretch at the end,
      // for descending order too.
      if (before.is_empty()) {
        EXPECT_TRUE(after.is_empty()) << "blanks come last";
      }
    }
  }
}

TEST(SortLines, LaterKeysBreakTies) {
  std::mt19937 random(4);
  std::vector<Value> first = mixed_values(300, random), second = mixed_values(300, random);
  SortColumn keys[] = {{first.data(), 1, false}, {second.data(), 1, true}};
  std::vector<std::size_t> order = stable_line_order(first.size(), keys);
  for (std::size_t i = 1; i < order.size(); ++i) {
    std::size_t a = order[i - 1], b = order[i];
    std::weak_ordering c = value_sort_order(first[a], first[b], false);
    if (c == 0) c = value_sort_order(second[a], second[b], true);
    // The original index acts as a last key, so neighbours must be strictly ascending; a repeated
    // index would fail as well.
    if (c == 0) c = a <=> b;
    EXPECT_TRUE(c < 0) << i;
  }
}

// Hashing a line key must group exactly the lines that compare equal value by value.
TEST(DistinctRows, HashedGroupsMatchPairwiseComparison) {
  std::mt19937 random(9);
  // Row r holds values r * 2 and r * 2 + 1. Two draws from 14 values give at most 196 different
  // pairs, so among 200 rows at least four repeat an earlier one.
  Grid grid{mixed_values(400, random), 200, 2};
  auto equal = [](const Value& a, const Value& b) {
    if (a.is_error() && b.is_error()) return a.error() == b.error();
    // Kinds must match as well, so values of different kinds never share a group even if the sort
    // order ties them.
    return a.kind() == b.kind() && value_sort_order(a, b, false) == 0;
  };
  std::vector<DistinctLine> expected;
  for (std::size_t row = 0; row < grid.rows; ++row) {
    auto same = [&](const DistinctLine& line) {
      return equal(grid.values[row * 2], grid.values[line.first * 2]) &&
             equal(grid.values[row * 2 + 1], grid.values[line.first * 2 + 1]);
    };
    auto found = std::find_if(expected.begin(), expected.end(), same);
    if (found == expected.end()) {
      expected.push_back({row, 1});
    } else {
      ++found->count;
    }
  }
  std::vector<DistinctLine> groups = distinct_rows(grid);
  ASSERT_EQ(groups.size(), expected.size());
  // Expected groups stand in order of first appearance, so this also pins the order of the result
  // and that each group names its earliest row.
  for (std::size_t i = 0; i < groups.size(); ++i) {
    EXPECT_EQ(groups[i].first, expected[i].first);
    EXPECT_EQ(groups[i].count, expected[i].count);
  }
}

// The two zeros compare equal though their bits differ, so a hash of the raw bits would split
// them. Four rows give three groups: both zeros, the blank, the empty text.
TEST(DistinctRows, MinusZeroEqualsZeroAndBlankDiffersFromZeroAndEmptyText) {
  Grid grid{{Value(0.0), Value(-0.0), Value(), Value::text("")}, 4, 1};
  std::vector<DistinctLine> groups = distinct_rows(grid);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].count, 2u);
}

}  // namespace
}  // namespace norva::formula
