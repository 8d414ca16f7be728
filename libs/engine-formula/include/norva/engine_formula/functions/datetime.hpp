#pragma once
// Calendar core of the 1900 date system, shared by the date functions, typed input and date
// rendering. Serial 1 is 1 January 1900, serial 60 the fictitious 29 February 1900, serial 61
// 1 March 1900 and 2,958,465 is 31 December 9999; the fraction of a serial is the time of day.

#include <cstdint>
#include <optional>

namespace norva::formula {

inline constexpr std::int64_t kMaxDateSerial = 2958465;
inline constexpr std::int64_t kSecondsPerDay = 86400;

struct CivilDate {
  std::int32_t year;
  std::int32_t month;
  std::int32_t day;
  bool operator==(const CivilDate&) const = default;
};

struct TimeOfDay {
  std::int32_t hour;
  std::int32_t minute;
  std::int32_t second;
  bool operator==(const TimeOfDay&) const = default;
};

// A serial split into its day and the whole second of that day.
struct DaySeconds {
  std::int64_t day;
  std::int64_t second;
};

// Months outside 1..12 roll into neighbouring years and the day is an offset from the first of
// the month (day 0 is the last day of the previous month). None when the serial lies outside
// 0..kMaxDateSerial.
std::optional<std::int64_t> date_to_serial(std::int64_t year, std::int64_t month, std::int64_t day);

// The civil date of floor(number); serial 0 is (1900, 1, 0) and serial 60 is (1900, 2, 29).
// None for a number that is not finite or whose floor lies outside 0..kMaxDateSerial.
std::optional<CivilDate> serial_to_date(double number);

// Gregorian month length; February 1900 has 28 days here although serial 60 exists.
std::int32_t days_in_month(std::int32_t year, std::int32_t month);

// 0 = Sunday .. 6 = Saturday; serial 1 is a Sunday and serial 0 a Saturday.
std::int32_t serial_weekday(std::int64_t serial);

// Hour, minute and second of a second of the day (0..86399).
TimeOfDay time_of_day(std::int64_t second_of_day);

// Day and second of day of a non-negative finite serial, the seconds rounded half away from zero;
// a time that rounds up to 86400 seconds moves to the next day.
DaySeconds split_serial_seconds(double serial);

}  // namespace norva::formula
