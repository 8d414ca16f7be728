/*
 * Pins down the conversions between calendar dates and day serials, in which serial 1 is 1 January
 * 1900 and serial 60 is a 29 February 1900 that the civil calendar lacks. One test feeds
 * out-of-range months and days forward, the next runs each serial from 1 up back through that
 * conversion, and the last covers weekdays, month lengths and splitting off the time.
 */
#include "norva/engine_formula/functions/datetime.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace norva::formula {
namespace {

TEST(CalendarCore, DateToSerialRollsMonthsAndDays) {
  struct Case {
    std::int64_t year, month, day;
    std::optional<std::int64_t> serial;
  };
  // Overflow rolls on: month 13 of 2023 is January 2024, 45292, and day 32 of that month is 45292
  // + 31 = 45323. Results below 0 or above 2958465 give nullopt.
  const Case cases[] = {
      {1900, 1, 1, 1},
      {1900, 2, 28, 59},
      {1900, 2, 29, 60},
      {1900, 3, 1, 61},
      {1900, 3, 0, 60},
      {1900, 1, 60, 60},
      {1900, 2, 30, 61},
      {1900, 1, 0, 0},
      {1900, 1, -1, std::nullopt},
      {2024, 1, 32, 45323},
      {2023, 13, 1, 45292},
      {2024, 0, 1, 45261},
      {2024, 1, 15, 45306},
      {9999, 12, 31, 2958465},
      {9999, 12, 32, std::nullopt},
      {9999, 13, 1, std::nullopt},
      {1899, 12, 31, 0},
      {-1'000'000'000'000'000, 1, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(date_to_serial(c.year, c.month, c.day), c.serial)
        << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST(CalendarCore, SerialToDateInvertsEveryDay) {
  EXPECT_EQ(serial_to_date(0), (CivilDate{1900, 1, 0}));
  EXPECT_EQ(serial_to_date(60.75), (CivilDate{1900, 2, 29}));
  EXPECT_EQ(serial_to_date(59), (CivilDate{1900, 2, 28}));
  EXPECT_EQ(serial_to_date(61), (CivilDate{1900, 3, 1}));
  EXPECT_EQ(serial_to_date(-0.5), std::nullopt);
  EXPECT_EQ(serial_to_date(2958466), std::nullopt);
  EXPECT_EQ(serial_to_date(std::nan("")), std::nullopt);
  // Starts at 1 because serial 0 maps to day 0, which the lower bound below rejects.
  for (std::int64_t serial = 1; serial <= kMaxDateSerial; ++serial) {
    const auto date = serial_to_date(static_cast<double>(serial));
    ASSERT_TRUE(date.has_value());
    ASSERT_GE(date->day, 1);
    // days_in_month gives 28 for February 1900, so serial 60 needs its own limit.
    ASSERT_LE(date->day, serial == 60 ? 29 : days_in_month(date->year, date->month));
    ASSERT_EQ(date_to_serial(date->year, date->month, date->day), serial);
  }
}

TEST(CalendarCore, WeekdaysMonthLengthsAndTimeOfDay) {
  EXPECT_EQ(serial_weekday(1), 0);
  EXPECT_EQ(serial_weekday(0), 6);
  // Weekdays count from 0 at serial 1: (45000 - 1) % 7 = 3.
  EXPECT_EQ(serial_weekday(45000), 3);
  EXPECT_EQ(days_in_month(1900, 2), 28);
  EXPECT_EQ(days_in_month(2000, 2), 29);
  EXPECT_EQ(days_in_month(2023, 4), 30);
  EXPECT_EQ(days_in_month(2023, 13), 0);
  EXPECT_EQ(time_of_day(45296), (TimeOfDay{12, 34, 56}));
  // 0.999999 * 86400 is about 86399.91, which rounds to a full day and must carry into the day.
  const DaySeconds rounded = split_serial_seconds(0.999999);
  EXPECT_EQ(rounded.day, 1);
  EXPECT_EQ(rounded.second, 0);
  const DaySeconds noon = split_serial_seconds(45000.5);
  EXPECT_EQ(noon.day, 45000);
  EXPECT_EQ(noon.second, 43200);
  // 1e300 doesn't fit a 64-bit integer, yet the day must still compare as past the last date.
  EXPECT_GT(split_serial_seconds(1e300).day, kMaxDateSerial);
}

}  // namespace
}  // namespace norva::formula
