#pragma once
// Kernels of the worksheet date and time functions over the calendar core: date and time texts,
// differences, week numbers, month shifts and working days.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "norva/engine_formula/functions/datetime.hpp"
#include "norva/engine_formula/value.hpp"

namespace norva::formula {

// yyyy-m-d, yyyy/m/d and m/d/yyyy.
std::optional<double> parse_date_text(std::string_view text);
// h:mm and h:mm:ss(.fff) as a fraction of a day.
std::optional<double> parse_time_text(std::string_view text);
// A date, a time, or a date and a time separated by "T" or a space.
std::optional<double> parse_date_time_text(std::string_view text);
// TIMEVALUE's reading, with its AM/PM form.
std::optional<double> parse_time_value_text(std::string_view text);

// Whole serials of 0..kMaxDateSerial.
bool is_serial_in_range(double serial);

// Flags indexed by weekday, 0 = Sunday; a set flag is a weekend day.
using WeekendMask = std::array<bool, 7>;
inline constexpr WeekendMask kDefaultWeekend{true, false, false, false, false, false, true};
// A weekend number 1..7 or 11..17, else #NUM!.
std::expected<WeekendMask, ErrorKind> weekend_from_number(double number);
// Seven "0"/"1" characters from Monday to Sunday; none for another text, #VALUE! for "1111111".
std::optional<std::expected<WeekendMask, ErrorKind>> weekend_from_text(std::string_view text);

// Working days in from..to inclusive (none when from > to); `holidays` sorted and unique.
std::int64_t count_workdays(std::int64_t from, std::int64_t to, const WeekendMask& weekend,
                            std::span<const std::int64_t> holidays);
// The day `days` working days from `start` (start itself when days is 0); #NUM! when a step
// leaves the serial range. `holidays` sorted and unique.
std::expected<std::int64_t, ErrorKind> shift_workdays(std::int64_t start, std::int64_t days,
                                                      const WeekendMask& weekend,
                                                      std::span<const std::int64_t> holidays);

// DATEDIF of two in-range serials with its unit already upper-cased.
std::expected<double, ErrorKind> date_difference(std::int64_t start, std::int64_t end,
                                                 std::string_view unit);
std::expected<double, ErrorKind> year_fraction(std::int64_t start, std::int64_t end, int basis);

// WEEKDAY's number of an in-range serial, #NUM! for an unknown return type.
std::expected<std::int64_t, ErrorKind> weekday_number(std::int64_t serial, std::int64_t type);
std::expected<std::int64_t, ErrorKind> week_number(std::int64_t serial, std::int64_t type);
std::expected<std::int64_t, ErrorKind> iso_week_number(std::int64_t serial);
// The target year and month `months` from the serial's month, with the serial's day kept.
CivilDate shift_months(std::int64_t serial, std::int64_t months);
std::expected<std::int64_t, ErrorKind> edate(std::int64_t serial, std::int64_t months);
std::expected<std::int64_t, ErrorKind> eomonth(std::int64_t serial, std::int64_t months);

}  // namespace norva::formula
