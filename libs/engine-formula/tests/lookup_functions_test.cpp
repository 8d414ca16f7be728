/*
 * Checks two searches that read a column through a callable from index to value and answer with an
 * optional index. bisect is compared with a plain scan over random columns, exact_scan with known
 * positions in one small mixed column.
 */
#include "norva/engine_formula/functions/lookup.hpp"

#include <gtest/gtest.h>

#include <random>

namespace norva::formula {
namespace {

// Ascending numbers with repeats, texts and blanks strewn between them: bisection must give the
// last number not above the key, whatever stands around it.
TEST(Bisection, LastNotAboveOverSortedNumbersAmongOtherTypes) {
  std::mt19937 random(2);
  for (int round = 0; round < 200; ++round) {
    std::vector<Value> column;
    double next = 0;
    for (int i = 0; i < 60; ++i) {
      switch (random() % 5) {
        case 0:
          column.emplace_back(Value::text("t"));
          break;
        case 1:
          column.emplace_back();
          break;
        default:
          // A step of 0 repeats the previous number, which makes the choice of the last match
          // matter.
          next += random() % 3;
          column.emplace_back(next);
      }
    }
    auto at = [&](std::size_t i) -> const Value& { return column[i]; };
    // Keys run from -3 to 66, so some lie below every number and expect no index. The cast comes
    // before the subtraction because the generator's unsigned result would wrap.
    double key = static_cast<double>(random() % 70) - 3;
    std::optional<std::size_t> expected;
    for (std::size_t i = 0; i < column.size(); ++i) {
      if (column[i].is_number() && column[i].number() <= key) expected = i;
    }
    EXPECT_EQ(bisect(at, column.size(), LookupKey(Value(key)), Bisection::NotAbove), expected)
        << round;
  }
}

TEST(ExactScan, NumbersAfterRoundingTextsWithoutCaseAndPatterns) {
  // 0.1 + 0.2 is stored as 0.30000000000000004, yet the key 0.3 must find it.
  std::vector<Value> column{Value(0.1 + 0.2), Value::text("Straße"), Value::text("Apple"),
                            Value::boolean(true), Value::text("a~b")};
  auto at = [&](std::size_t i) -> const Value& { return column[i]; };
  auto find = [&](const Value& key) {
    return exact_scan(at, column.size(), LookupKey(key, Wildcards::WhenPresent));
  };
  EXPECT_EQ(find(Value(0.3)), 0u);
  EXPECT_EQ(find(Value::text("STRASSE")), 1u);
  EXPECT_EQ(find(Value::text("apple")), 2u);
  EXPECT_EQ(find(Value::text("ap*")), 2u);
  EXPECT_EQ(find(Value::text("a~~b")), 4u);
  EXPECT_EQ(find(Value::boolean(true)), 3u);
  EXPECT_EQ(find(Value(1)), std::nullopt) << "a logical is not the number 1";
}

}  // namespace
}  // namespace norva::formula
