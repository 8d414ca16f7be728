// SUMIFS and COUNTIFS through the engine agree with a plain loop over the same cells, for random
// sheets and criteria.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine_test_support.hpp"
#include "norva/engine_formula/functions/criteria.hpp"

namespace norva::formula {
namespace {

// Long enough that the engine reads whole columns in one piece.
constexpr std::uint32_t kRows = 200;

// The empty entry is skipped when the sheet is filled, so its cell stays blank, while ="" stores a
// formula whose value is an empty text. A leading apostrophe makes '5 a text beside the number 5.
const std::vector<std::string> kInputs = {"",  "1",    "2",     "5",    "'5",    "x",  "ab",
                                          "A", "TRUE", "FALSE", "#N/A", "=\"\"", "-3", "0.5"};
// "", "=" and "<>" treat blank cells and empty texts differently, which is why the inputs hold
// both.
const std::vector<std::string> kCriteria = {"5",  ">1", "<=2",  "<>5",  "",    "=", "<>",
                                            "a*", "?",  "TRUE", "#N/A", ">=a", "<0"};

// Inner quotes are not doubled, so a criterion holding a double quote would break the formula
// built from it.
std::string quoted(const std::string& text) {
  return "\"" + text + "\"";
}

TEST(ConditionalAggregates, AgreeWithAPlainLoop) {
  // The seed is fixed, but uniform_int_distribution may draw differently from one standard library
  // to another, so a failure is best traced by the criteria in its label.
  std::mt19937 random(4242);
  const auto pick = [&](const std::vector<std::string>& pool) {
    return pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(random)];
  };
  for (int round = 0; round < 20; ++round) {
    testing::Book book;
    for (std::uint32_t r = 1; r <= kRows; ++r) {
      for (const char* column : {"A", "B", "C"}) {
        const std::string input = pick(kInputs);
        if (!input.empty()) book.set(column + std::to_string(r), input);
      }
    }
    const std::string first = pick(kCriteria);
    const std::string second = pick(kCriteria);
    // The plain loop relies on the parsed criteria for matching, so what it checks independently
    // is the pairing of rows and the folding of the selected cells.
    const auto c1 = parse_criterion(Value(first));
    const auto c2 = parse_criterion(Value(second));
    ASSERT_TRUE(c1 && c2);
    double count = 0;
    double sum = 0;
    std::optional<ErrorKind> error;
    for (std::uint32_t r = 0; r < kRows; ++r) {
      const Value a = book.engine.value_at(CellRef{0, r, 0});
      const Value b = book.engine.value_at(CellRef{0, r, 1});
      if (!c1->matches(a) || !c2->matches(b)) continue;
      ++count;
      const Value c = book.engine.value_at(CellRef{0, r, 2});
      // An error counts just in a row that both criteria select, and the first one by row is the
      // expected result. The sum stops growing from there, since it is no longer used.
      if (c.is_error() && !error) error = c.error();
      if (c.is_number() && !error) sum += c.number();
    }
    const std::string rows = std::to_string(kRows);
    // The results go to column E, outside the ranges A to C, so neither formula reads itself.
    book.set("E1", "=COUNTIFS(A1:A" + rows + "," + quoted(first) + ",B1:B" + rows + "," +
                       quoted(second) + ")");
    book.set("E2", "=SUMIFS(C1:C" + rows + ",A1:A" + rows + "," + quoted(first) + ",B1:B" + rows +
                       "," + quoted(second) + ")");
    const std::string label = "criteria " + quoted(first) + " and " + quoted(second);
    EXPECT_TRUE(values_equal(book.engine.value_at(book.at("E1")), Value(count))) << label;
    const Value expected_sum = error ? Value(*error) : Value(sum);
    EXPECT_TRUE(values_equal(book.engine.value_at(book.at("E2")), expected_sum))
        << label << ": got " << testing::shown(book.engine.value_at(book.at("E2")));
  }
}

// One recalculation reads column B whole, then writes B250, then reads B again: the second read
// sees the new value.
TEST(ConditionalAggregates, ColumnsReadWholeFollowWritesOfTheSameRecalculation) {
  testing::Book book;
  for (std::uint32_t r = 1; r <= 300; ++r) {
    const std::string row = std::to_string(r);
    book.set("A" + row, std::to_string(r % 7));
    // B250 is left out here because it later takes a formula that depends on other cells of its
    // own column.
    if (r != 250) book.set("B" + row, "=A" + row + "*2");
  }
  // With A1 at 40, B1 is 80 and 57 of the first 100 values in B exceed 4, so C1 is 57 + 40 = 97.
  // B250 then holds 97 too, and no other cell of B does, so the lookups succeed only if they see
  // B250 as just written.
  book.set("C1", "=COUNTIFS(B1:B100,\">4\")+A1");
  book.set("B250", "=C1");
  book.set("C2", "=COUNTIF(B1:B300,C1)");
  book.set("C3", "=MATCH(C1,B1:B300,0)");
  book.set("C4", "=XLOOKUP(C1,B1:B300,A1:A300)");
  book.set("C5", "=SUMIFS(A1:A300,B1:B300,C1)");
  // Going from 41 to 2 also drops B1 to 4, which is not above 4: the count falls to 56 and C1
  // becomes 58.
  for (const char* first : {"40", "41", "2"}) {
    book.set("A1", first);
    const Value key = book.engine.value_at(book.at("C1"));
    double count = 0;
    double sum = 0;
    std::optional<std::uint32_t> position;
    for (std::uint32_t r = 0; r < 300; ++r) {
      if (!values_equal(book.engine.value_at(CellRef{0, r, 1}), key)) continue;
      ++count;
      sum += book.engine.value_at(CellRef{0, r, 0}).number();
      if (!position) position = r;
    }
    // The position is dereferenced below, so the test must stop here if no row matched. It is
    // zero-based, hence the + 1 for MATCH.
    ASSERT_TRUE(position) << first;
    EXPECT_EQ(book.get("C2"), testing::shown(Value(count))) << first;
    EXPECT_EQ(book.get("C3"), std::to_string(*position + 1)) << first;
    EXPECT_EQ(book.get("C4"), testing::shown(book.engine.value_at(CellRef{0, *position, 0})))
        << first;
    EXPECT_EQ(book.get("C5"), testing::shown(Value(sum))) << first;
  }
}

}  // namespace
}  // namespace norva::formula
