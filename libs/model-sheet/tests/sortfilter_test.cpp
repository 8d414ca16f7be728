#include "norva/model_sheet/sortfilter.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace norva::model {
namespace {

using Row = std::vector<SortKeyValue>;

// The positions of the rows after a stable sort by the keys.
std::vector<std::size_t> sorted_positions(const std::vector<Row>& rows,
                                          const std::vector<SortKey>& keys, bool case_sensitive) {
  std::vector<SortKeyValue> flat;
  for (const Row& row : rows)
    flat.insert(flat.end(), row.begin(), row.end());
  const std::vector<std::uint32_t> order = sort_permutation(flat, keys, case_sensitive);
  return {order.begin(), order.end()};
}

TEST(SortRows, OneKeyInBothDirections) {
  const std::vector<Row> mixed = {{3.0},        {std::string("b")}, {true},
                                  {ErrorKey{}}, {BlankKey{}},       {std::string("A")}};
  const std::vector<Row> cased = {{std::string("Apple")}, {std::string("apple")}};
  const std::vector<Row> errors = {{ErrorKey{}}, {false}, {ErrorKey{}}};
  const std::vector<Row> listed = {{std::string("x")}, {ListPosition{2}}, {5.0}, {ListPosition{0}}};
  const std::vector<Row> numbers = {{0.1 + 0.2}, {0.3}, {-1.0}};
  const struct {
    std::string_view label;
    const std::vector<Row>& rows;
    bool case_sensitive;
    std::vector<std::size_t> ascending;
    std::vector<std::size_t> descending;
  } cases[] = {
      {"kinds, blanks last", mixed, false, {0, 5, 1, 2, 3, 4}, {3, 2, 1, 5, 0, 4}},
      {"case ignored keeps order", cased, false, {0, 1}, {0, 1}},
      {"lower case first", cased, true, {1, 0}, {0, 1}},
      {"errors never reorder", errors, false, {1, 0, 2}, {0, 2, 1}},
      {"list positions first", listed, false, {3, 1, 2, 0}, {0, 2, 1, 3}},
      {"numbers unrounded", numbers, false, {2, 1, 0}, {0, 1, 2}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sorted_positions(c.rows, {{0, true, {}, {}, {}}}, c.case_sensitive), c.ascending) << c.label;
    EXPECT_EQ(sorted_positions(c.rows, {{0, false, {}, {}, {}}}, c.case_sensitive), c.descending)
        << c.label;
  }
}

TEST(SortRows, LaterKeysBreakTies) {
  const std::vector<Row> rows = {{std::string("b"), 2.0},
                                 {std::string("a"), 9.0},
                                 {std::string("B"), 1.0},
                                 {std::string("a"), 9.0}};
  EXPECT_EQ(sorted_positions(rows, {{0, true, {}, {}, {}}, {1, false, {}, {}, {}}}, false),
            (std::vector<std::size_t>{1, 3, 0, 2}));
}

TEST(SortText, LowerCasedBytesThenCase) {
  const struct {
    std::string_view a, b;
    bool case_sensitive;
    std::weak_ordering expected;
  } cases[] = {
      {"a", "B", true, std::weak_ordering::less},
      {"B", "a", false, std::weak_ordering::greater},
      {"_x", "a", false, std::weak_ordering::less},
      {"10", "9", false, std::weak_ordering::less},
      {"ab", "abc", false, std::weak_ordering::less},
      {"aB", "Ab", true, std::weak_ordering::less},
      {"1a", "1A", true, std::weak_ordering::less},
      {"ÉTÉ", "été", false, std::weak_ordering::equivalent},
      {"ÉTÉ", "été", true, std::weak_ordering::greater},
      {"", "", true, std::weak_ordering::equivalent},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compare_text_for_sort(c.a, c.b, c.case_sensitive), c.expected) << c.a << " " << c.b;
  }
}

TEST(SortedUniqueIds, SortedWithoutRepeats) {
  const std::vector<std::pair<std::uint32_t, int>> records = {{5, 0}, {3, 1}, {5, 2}, {1, 3}};
  EXPECT_EQ(sorted_unique_ids(std::span(records), [](const auto& r) { return r.first; }),
            (std::vector<std::uint32_t>{1, 3, 5}));
  EXPECT_TRUE(
      sorted_unique_ids(std::span<const std::pair<std::uint32_t, int>>(), [](const auto& r) {
        return r.first;
      }).empty());
}

}  // namespace
}  // namespace norva::model
