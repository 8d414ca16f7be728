/*
 * Converts between calendar dates and day serials, where 1 is 1900-01-01 and 60 is the fictitious
 * 1900-02-29, and splits serials into day and time. Both directions go through days since
 * 1970-01-01 and shift by one day around serial 60. The functions share constants but no state,
 * and dates outside the calendar come back as nullopt.
 */
#include "norva/engine_formula/functions/datetime.hpp"

#include <cmath>
#include <cstdlib>

namespace norva::formula {
namespace {

// The serial of 1970-01-01. Dates before March 1900 use one less, because the fictitious day has
// not yet been counted.
constexpr std::int64_t kUnixEpochSerial = 25569;
// Days from 1970-01-01 back to 1900-03-01, the first day counted with the fictitious leap day.
constexpr std::int64_t kFirstCorrectedDay = -25508;

// Built-in division truncates toward zero. Here floor_div(-1, 12) is -1 rather than 0, which puts
// a month before January in the previous year.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
  // Years are counted from March, so the leap day falls at the end and does not shift later
  // months. January 1970 becomes month 10 of year 1969.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = floor_div(year, 400);
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t shifted_month = month > 2 ? month - 3 : month + 9;
  const std::int64_t day_of_year = (153 * shifted_month + 2) / 5 + day - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// Only called for serials of the calendar, whose shifted day count is never negative.
CivilDate civil_from_days(std::int64_t days) {
  days += 719468;
  const std::int64_t era = days / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  // Takes out the leap days passed so far before dividing by 365; the last term keeps the final
  // day of a 400-year era in year 399.
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
  const std::int64_t day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  const std::int64_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  return {static_cast<std::int32_t>(year), static_cast<std::int32_t>(month),
          static_cast<std::int32_t>(day)};
}

}  // namespace

std::optional<std::int64_t> date_to_serial(std::int64_t year, std::int64_t month,
                                           std::int64_t day) {
  // Callers pass numbers far beyond any date; keep the arithmetic inside 64 bits.
  constexpr std::int64_t kLimit = std::int64_t{1} << 40;
  if (std::llabs(year) > kLimit || std::llabs(month) > kLimit || std::llabs(day) > kLimit) {
    return std::nullopt;
  }
  // Months outside 1 to 12 carry into the year: month 14 of 2023 becomes February 2024, and month
  // 0 is the previous December.
  const std::int64_t months = year * 12 + (month - 1);
  const std::int64_t normal_year = floor_div(months, 12);
  const std::int64_t first = days_from_civil(normal_year, months - normal_year * 12 + 1, 1);
  // The shift depends on the first of the month, and days are added afterwards. February 1900
  // starts at serial 32, so day 29 gives 60 and day 30 gives 61, the same as 1 March.
  const std::int64_t serial =
      first + (first >= kFirstCorrectedDay ? kUnixEpochSerial : kUnixEpochSerial - 1) + (day - 1);
  if (serial < 0 || serial > kMaxDateSerial) return std::nullopt;
  return serial;
}

std::optional<CivilDate> serial_to_date(double number) {
  if (!std::isfinite(number)) return std::nullopt;
  const double floored = std::floor(number);
  if (floored < 0 || floored > static_cast<double>(kMaxDateSerial)) return std::nullopt;
  const auto serial = static_cast<std::int64_t>(floored);
  // Serials 0 and 60 have no real date, so they are answered before the conversion; 0 yields day 0
  // of January 1900.
  if (serial == 0) return CivilDate{1900, 1, 0};
  if (serial == 60) return CivilDate{1900, 2, 29};
  return civil_from_days(serial - (serial < 60 ? kUnixEpochSerial - 1 : kUnixEpochSerial));
}

std::int32_t days_in_month(std::int32_t year, std::int32_t month) {
  static constexpr std::int32_t kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  // Follows the real calendar, so February 1900 has 28 days here although serial 60 exists.
  if (month == 2) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
  }
  return kLengths[month - 1];
}

// Returns 0 to 6, with serial 1 as 0. From serial 61 on, 0 is Sunday. Serial 0 gives a remainder
// of -1 and is moved to 6.
std::int32_t serial_weekday(std::int64_t serial) {
  const std::int64_t r = (serial - 1) % 7;
  return static_cast<std::int32_t>(r < 0 ? r + 7 : r);
}

TimeOfDay time_of_day(std::int64_t second_of_day) {
  return {static_cast<std::int32_t>(second_of_day / 3600),
          static_cast<std::int32_t>(second_of_day / 60 % 60),
          static_cast<std::int32_t>(second_of_day % 60)};
}

DaySeconds split_serial_seconds(double serial) {
  // Far past the last date the day no longer matters, only that it stays out of range.
  constexpr double kDayCap = 1e15;
  // Written as a negated comparison so that NaN is caught too, before the casts below.
  if (!(serial < kDayCap)) return {static_cast<std::int64_t>(kDayCap), 0};
  const double day = std::floor(serial);
  auto second = static_cast<std::int64_t>(std::round((serial - day) * kSecondsPerDay));
  auto whole_day = static_cast<std::int64_t>(day);
  // Rounding can reach a full day: 1.999999 gives second 86400, which becomes day 2, second 0.
  if (second >= kSecondsPerDay) {
    ++whole_day;
    second = 0;
  }
  return {whole_day, second};
}

}  // namespace norva::formula
