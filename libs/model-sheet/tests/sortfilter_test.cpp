/*
 * Checks the ordering rules beneath sorting, on plain key values without a workbook. Test rows are
 * laid end to end into one flat list with a value per key, and sort_permutation answers with the
 * old positions in their new order. Small tables spell out the expected positions, while a large
 * random run takes its expected order from std::stable_sort over compare_sort_values, so the two
 * functions must agree on ties, blanks and direction. The last tests cover text comparison and the
 * gathering of distinct ids.
 */
#include "norva/model_sheet/sortfilter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>

namespace norva::model {
namespace {

using Row = std::vector<SortKeyValue>;

// The positions of the rows after a stable sort by the keys.
std::vector<std::size_t> sorted_positions(const std::vector<Row>& rows,
                                          const std::vector<SortKey>& keys, bool case_sensitive) {
  // The value of row r under key k lands at r * keys.size() + k, so a row must hold exactly one
  // value per key.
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
  // The two errors stay in the order 0, 2 in both directions; a descending sort that merely
  // reversed the ascending one would swap them.
  const std::vector<Row> errors = {{ErrorKey{}}, {false}, {ErrorKey{}}};
  const std::vector<Row> listed = {{std::string("x")}, {ListPosition{2}}, {5.0}, {ListPosition{0}}};
  // As doubles, 0.1 + 0.2 lies just above 0.3, so position 1 comes before position 0; rounding
  // before comparing would make them a tie and keep 0 first.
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
  // Ignoring case, the first key leaves two ties: rows 1 and 3 on "a", rows 0 and 2 on "b". The
  // descending second key puts 2.0 before 1.0, and the equal 9.0 rows keep their order.
  const std::vector<Row> rows = {{std::string("b"), 2.0},
                                 {std::string("a"), 9.0},
                                 {std::string("B"), 1.0},
                                 {std::string("a"), 9.0}};
  EXPECT_EQ(sorted_positions(rows, {{0, true, {}, {}, {}}, {1, false, {}, {}, {}}}, false),
            (std::vector<std::size_t>{1, 3, 0, 2}));
}

// Many lines, keys of few and of many distinct values (ranked and packed together, or sorted
// apart), mixed kinds, cases, blanks and both directions: the order is a plain stable sort's.
TEST(SortRows, BigSortsMatchAStableComparisonSort) {
  std::mt19937 random(11);
  // A key's values: how many distinct numbers and texts it draws from, and how often blank.
  struct Shape {
    std::string_view label;
    // Zero in blank_one_in means no blanks. numbers + texts must be above zero, as the draw is
    // taken modulo their sum.
    std::uint32_t numbers, texts, blank_one_in;
  };
  const Shape shapes[] = {
      {"few numbers", 50, 0, 0},        {"few texts, cased", 0, 30, 0},
      {"mixed with blanks", 40, 40, 7}, {"all distinct", 1'000'000, 0, 0},
      {"fractions", 3000, 0, 0}, {"many texts", 0, 4000, 11},
  };
  const auto value_of = [&](const Shape& shape) -> SortKeyValue {
    if (shape.blank_one_in && random() % shape.blank_one_in == 0) return BlankKey{};
    // Picks below numbers become numbers, the rest texts: with 40 and 40, pick 45 gives "k5" or
    // "K5". With 3000 numbers, pick 0 gives (0 - 1500) / 8 = -187.5.
    const std::uint32_t pick = random() % (shape.numbers + shape.texts);
    if (pick >= shape.numbers) {
      std::string text = "k" + std::to_string(pick - shape.numbers);
      if (random() % 2) text[0] = 'K';
      return text;
    }
    // Wide draws take in negative and fractional numbers.
    return shape.numbers > 1000 ? (static_cast<double>(pick) - shape.numbers / 2) / 8
                                : static_cast<double>(pick);
  };
  // Entries are indexes into shapes, one per key. A repeated shape draws fresh values for each
  // key.
  const std::vector<std::vector<std::size_t>> key_sets = {
      {0, 1, 2}, {3, 0}, {1, 3, 2}, {4, 5, 4, 5, 4, 5}, {2, 5, 0, 1}};
  constexpr std::size_t kLines = 20'000;
  for (const auto& set : key_sets) {
    for (const bool case_sensitive : {false, true}) {
      std::vector<SortKey> keys;
      for (std::size_t k = 0; k < set.size(); ++k)
        keys.push_back({static_cast<std::uint32_t>(k), random() % 2 == 0, {}, {}, {}});
      std::vector<SortKeyValue> flat;
      for (std::size_t line = 0; line < kLines; ++line)
        for (const std::size_t shape : set)
          flat.push_back(value_of(shapes[shape]));
      std::vector<std::uint32_t> expected(kLines);
      for (std::uint32_t line = 0; line < kLines; ++line)
        expected[line] = line;
      std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
        for (std::size_t k = 0; k < keys.size(); ++k) {
          // The direction goes into the comparison instead of flipping its result, because blanks
          // stay last both ways.
          const auto order = compare_sort_values(flat[a * keys.size() + k], flat[b * keys.size() + k],
                                                 keys[k].ascending, case_sensitive);
          if (order != 0) return order < 0;
        }
        return false;
      });
      EXPECT_EQ(sort_permutation(flat, keys, case_sensitive), expected)
          << "keys " << testing::PrintToString(set) << " case " << case_sensitive;
    }
  }
}

// "_x" before "a" shows that letters compare in lower case: '_' (0x5F) lies below 'a' but above
// 'A'. Case breaks ties between texts that are otherwise equal, so "aB" precedes "Ab" by its first
// letter.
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
