/*
 * Checks the conversion between serial day numbers and dates, the counting and shifting of
 * workdays, and the reading of date and time texts. Conversions are tried for each serial up to
 * kMaxDateSerial. Workday results are compared with a slow walk over the days, which also recounts
 * the span that a shift covers.
 */
#include "norva/engine_formula/functions/datetime_functions.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace norva::formula {
namespace {

TEST(CalendarCore, EverySerialRoundTripsThroughItsDate) {
  for (std::int64_t serial = 0; serial <= kMaxDateSerial; ++serial) {
    std::optional<CivilDate> date = serial_to_date(static_cast<double>(serial));
    ASSERT_TRUE(date) << serial;
    ASSERT_EQ(date_to_serial(date->year, date->month, date->day), serial) << serial;
  }
  EXPECT_FALSE(serial_to_date(static_cast<double>(kMaxDateSerial + 1)));
}

// Both ends are included, and the holidays must be sorted for the binary search. A holiday that
// falls on a weekend day is left out once, not subtracted twice.
std::int64_t workdays_one_by_one(std::int64_t from, std::int64_t to, const WeekendMask& weekend,
                                 const std::vector<std::int64_t>& holidays) {
  std::int64_t count = 0;
  for (std::int64_t day = from; day <= to; ++day) {
    bool holiday = std::binary_search(holidays.begin(), holidays.end(), day);
    if (!weekend[static_cast<std::size_t>(serial_weekday(day))] && !holiday) ++count;
  }
  return count;
}

// The whole-week arithmetic agrees with walking the days for any weekend and holidays, and
// shifting by the counted days lands on the last counted day.
TEST(Workdays, WholeWeeksAgreeWithWalkingDays) {
  std::mt19937 random(7);
  for (int round = 0; round < 400; ++round) {
    WeekendMask weekend{};
    for (bool& day : weekend)
      day = random() % 3 == 0;
    // At least one weekday must remain a workday, or a shift would have no day to land on.
    if (std::count(weekend.begin(), weekend.end(), false) == 0) weekend[3] = false;
    std::int64_t from = 40000 + random() % 2000;
    std::int64_t to = from + random() % 400;
    std::vector<std::int64_t> holidays;
    for (int i = 0; i < 20; ++i)
      holidays.push_back(from - 10 + static_cast<std::int64_t>(random() % 420));
    std::sort(holidays.begin(), holidays.end());
    // unique drops only adjacent duplicates, so it depends on the sort before it.
    holidays.erase(std::unique(holidays.begin(), holidays.end()), holidays.end());
    std::int64_t expected = workdays_one_by_one(from, to, weekend, holidays);
    ASSERT_EQ(count_workdays(from, to, weekend, holidays), expected) << round;
    if (expected == 0) continue;
    // Shifting starts from the day before the span so that the first day itself can be counted.
    // The result may fall short of the last day when the span ends in days off.
    auto shifted = shift_workdays(from - 1, expected, weekend, holidays);
    ASSERT_TRUE(shifted);
    EXPECT_EQ(workdays_one_by_one(from, *shifted, weekend, holidays), expected) << round;
    EXPECT_LE(*shifted, to);
    auto back = shift_workdays(to + 1, -expected, weekend, holidays);
    ASSERT_TRUE(back);
    EXPECT_EQ(workdays_one_by_one(*back, to, weekend, holidays), expected) << round;
  }
}

TEST(DateTexts, OnlyTheAcceptedFormsRead) {
  // 45296 is 5 January 2024: with slashes and the year last, the month comes first.
  EXPECT_EQ(parse_date_text("2024-1-5"), 45296);
  EXPECT_EQ(parse_date_text("2024/01/05"), 45296);
  EXPECT_EQ(parse_date_text("1/5/2024"), 45296);
  for (const char* text :
       {"24-1-5", "5.1.2024", "2024-13-01", "Jan 5 2024", "2024-1-5-1", "+2024-1-5"})
    EXPECT_FALSE(parse_date_text(text)) << text;
  // A time is a fraction of a day, so 6:00 is 6 / 24 = 0.25.
  EXPECT_EQ(parse_time_text(" 6:00 "), 0.25);
  EXPECT_FALSE(parse_time_text("6"));
  EXPECT_FALSE(parse_time_text("6:60"));
}

}  // namespace
}  // namespace norva::formula
