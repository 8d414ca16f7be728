/*
 * Turns the arguments of worksheet date and time calls into day serials, runs calendar arithmetic
 * on them and wraps the outcome as a Value. Bodies that take arguments read them one after another
 * and return the first read error they meet, so the order of the reads decides which error a call
 * yields. kFunctions ties the bodies to their names and argument counts, and datetime_family hands
 * that table out. Bodies index args up to the minimum arity of their row without checking the
 * size, so the two must change together. Nothing is kept between calls; the current time comes in
 * through the CallContext.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "../function_args.hpp"
#include "norva/engine_formula/functions/args.hpp"
#include "norva/engine_formula/functions/datetime_functions.hpp"
#include "norva/engine_formula/functions/registry.hpp"

namespace norva::formula {

namespace {

using Args = std::span<const Expr>;

// Days a WORKDAY call may move at most.
constexpr double kMaxWorkdayShift = 3'000'000;
// Months EDATE and EOMONTH may move at most.
constexpr double kMaxMonthShift = 1'000'000;

// An empty argument counts as serial 0. Text is tried as a plain number first and as a date or
// time second, so "45000" is a serial. The result may still be negative, fractional or too large:
// callers check the range.
std::expected<double, ErrorKind> arg_date(const Expr& arg, const CallContext& call) {
  Value value = arg_value(arg, call);
  switch (value.kind()) {
    case ValueKind::Empty:
      return 0.0;
    case ValueKind::Number:
      return value.number();
    case ValueKind::Text: {
      std::optional<double> number = text_to_number(value.as_text());
      if (!number) number = parse_date_time_text(value.as_text());
      if (number) return *number;
      return std::unexpected(ErrorKind::Value);
    }
    case ValueKind::Error:
      return std::unexpected(value.error());
    default:
      return std::unexpected(ErrorKind::Value);
  }
}

// A date argument floored, #NUM! outside the serial range.
std::expected<std::int64_t, ErrorKind> arg_serial(const Expr& arg, const CallContext& call) {
  auto date = arg_date(arg, call);
  if (!date) return std::unexpected(date.error());
  // Flooring comes before the range check, so -0.5 becomes -1 and is refused, while a time of day
  // on the last valid date is still accepted. The check also refuses NaN and infinity, which the
  // cast below could not represent.
  double floored = std::floor(*date);
  if (!is_serial_in_range(floored)) return std::unexpected(ErrorKind::Num);
  return static_cast<std::int64_t>(floored);
}

// Bridges the std::expected results of the calendar helpers to a Value; whole-number results are
// widened to double here.
template <class T>
Value number_or_error(const std::expected<T, ErrorKind>& result) {
  return result ? Value(static_cast<double>(*result)) : Value(result.error());
}

// Differs from now only by the floor, which cuts off the time of day. A clock reading that is not
// finite gives #NUM! in both.
Value today(Args, const CallContext& call) {
  double now = call.context.clock();
  return std::isfinite(now) ? Value(std::floor(now)) : Value(ErrorKind::Num);
}

Value now(Args, const CallContext& call) {
  double now = call.context.clock();
  return std::isfinite(now) ? Value(now) : Value(ErrorKind::Num);
}

Value date(Args args, const CallContext& call) {
  double parts[3];
  for (std::size_t i = 0; i < 3; ++i) {
    auto part = whole_arg(args[i], call);
    if (!part) return Value(part.error());
    parts[i] = *part;
  }
  for (double part : parts) {
    // This limit applies before the casts to int64 below, and it is the only bound this function
    // puts on month and day.
    if (std::fabs(part) > 1e9) return Value(ErrorKind::Num);
  }
  auto year = static_cast<std::int64_t>(parts[0]);
  // Years 0 to 1899 are offsets from 1900: 24 becomes 1924 and 1899 becomes 3799. The 0 to 9999
  // check must follow, since it judges the adjusted year.
  if (year >= 0 && year <= 1899) year += 1900;
  if (year < 0 || year > 9999) return Value(ErrorKind::Num);
  std::optional<std::int64_t> serial = date_to_serial(year, static_cast<std::int64_t>(parts[1]),
                                                      static_cast<std::int64_t>(parts[2]));
  return serial ? Value(static_cast<double>(*serial)) : Value(ErrorKind::Num);
}

Value time(Args args, const CallContext& call) {
  double parts[3];
  for (std::size_t i = 0; i < 3; ++i) {
    auto part = whole_arg(args[i], call);
    if (!part) return Value(part.error());
    parts[i] = *part;
  }
  auto [hour, minute, second] = parts;
  // The minute and second limits are the hour limit in smaller units: 32767 * 60 = 1966020 and
  // 32767 * 3600 = 117961200.
  if (second > 117'961'200 || minute > 1'966'020 || hour > 32'767 || hour < 0 || minute < 0 ||
      second < 0) {
    return Value(ErrorKind::Num);
  }
  // Whole days are dropped, so the result stays below 1: 25 hours are 90000 seconds, which leave
  // 3600 and give 3600 / 86400, the same as one o'clock.
  double total = std::fmod(hour * 3600 + minute * 60 + second, 86400);
  return Value(total / 86400);
}

template <class Part>
Value date_part(Args args, const CallContext& call, Part part) {
  auto serial = arg_serial(args[0], call);
  if (!serial) return Value(serial.error());
  // The optional is dereferenced without a test, which relies on arg_serial having refused serials
  // outside the range.
  CivilDate civil = *serial_to_date(static_cast<double>(*serial));
  return Value(static_cast<double>(part(civil)));
}

Value year(Args args, const CallContext& call) {
  return date_part(args, call, [](const CivilDate& d) { return d.year; });
}
Value month(Args args, const CallContext& call) {
  return date_part(args, call, [](const CivilDate& d) { return d.month; });
}
Value day(Args args, const CallContext& call) {
  return date_part(args, call, [](const CivilDate& d) { return d.day; });
}

// Reads through arg_date rather than arg_serial because the fraction holds the time. It therefore
// does its own range checks, the upper one on the day that split_serial_seconds returns and not on
// the raw input.
template <class Part>
Value time_part(Args args, const CallContext& call, Part part) {
  auto value = arg_date(args[0], call);
  if (!value) return Value(value.error());
  if (!std::isfinite(*value) || *value < 0) return Value(ErrorKind::Num);
  DaySeconds split = split_serial_seconds(*value);
  if (split.day > kMaxDateSerial) return Value(ErrorKind::Num);
  return Value(static_cast<double>(part(split.second)));
}

Value hour(Args args, const CallContext& call) {
  return time_part(args, call, [](std::int64_t s) { return s / 3600; });
}
Value minute(Args args, const CallContext& call) {
  // With s = 3725, s / 60 is 62 and 62 % 60 leaves minute 2; hour gives 1 and second gives 5 for
  // the same value.
  return time_part(args, call, [](std::int64_t s) { return s / 60 % 60; });
}
Value second(Args args, const CallContext& call) {
  return time_part(args, call, [](std::int64_t s) { return s % 60; });
}

// Stricter than arg_date: a number or an empty argument is #VALUE! here, since just text is handed
// to the parser. An error value passes through unchanged.
template <class Parse>
Value text_only(Args args, const CallContext& call, Parse parse) {
  Value value = arg_value(args[0], call);
  if (value.is_error()) return value;
  if (!value.is_text()) return Value(ErrorKind::Value);
  std::optional<double> parsed = parse(value.as_text());
  return parsed ? Value(*parsed) : Value(ErrorKind::Value);
}

Value datevalue(Args args, const CallContext& call) {
  return text_only(args, call, [](std::string_view text) -> std::optional<double> {
    std::optional<double> value = parse_date_time_text(text);
    if (!value) return std::nullopt;
    // The floor removes a time that follows the date. Text holding nothing but a time, such as
    // "18:00", parses to 0.75 and so gives 0.
    return std::floor(*value);
  });
}

Value timevalue(Args args, const CallContext& call) {
  return text_only(args, call, parse_time_value_text);
}

Value days(Args args, const CallContext& call) {
  auto end = arg_date(args[0], call);
  if (!end) return Value(end.error());
  auto start = arg_date(args[1], call);
  if (!start) return Value(start.error());
  // Each side is floored before subtracting, so times of day do not count: 10.1 and 9.9 give 1
  // although they lie 0.2 apart. The end date is the first argument, and neither date is checked
  // against the serial range.
  return Value(std::floor(*end) - std::floor(*start));
}

Value weekday(Args args, const CallContext& call) {
  auto value = arg_date(args[0], call);
  if (!value) return Value(value.error());
  double type = 1;
  if (given(args, 1)) {
    auto read = whole_arg(args[1], call);
    if (!read) return Value(read.error());
    type = *read;
  }
  double floored = std::floor(*value);
  // The range is checked after the type argument has been read, so an error in that argument wins
  // over a serial out of range. Using arg_serial above would reverse this.
  if (!is_serial_in_range(floored)) return Value(ErrorKind::Num);
  return number_or_error(weekday_number(static_cast<std::int64_t>(floored), clamp_whole(type)));
}

Value weeknum(Args args, const CallContext& call) {
  // Unlike in weekday, a serial out of range is reported here before the type argument is looked
  // at.
  auto serial = arg_serial(args[0], call);
  if (!serial) return Value(serial.error());
  double type = 1;
  if (given(args, 1)) {
    auto read = whole_arg(args[1], call);
    if (!read) return Value(read.error());
    type = *read;
  }
  return number_or_error(week_number(*serial, clamp_whole(type)));
}

Value isoweeknum(Args args, const CallContext& call) {
  auto serial = arg_serial(args[0], call);
  if (!serial) return Value(serial.error());
  return number_or_error(iso_week_number(*serial));
}

using MonthShift = std::expected<std::int64_t, ErrorKind> (*)(std::int64_t, std::int64_t);

// Shared body of EDATE and EOMONTH, which differ just in the function passed as shift. The month
// limit is tested before the cast, and it also keeps the year arithmetic in the helpers small.
Value month_shift(Args args, const CallContext& call, MonthShift shift) {
  auto serial = arg_serial(args[0], call);
  if (!serial) return Value(serial.error());
  auto months = whole_arg(args[1], call);
  if (!months) return Value(months.error());
  if (std::fabs(*months) > kMaxMonthShift) return Value(ErrorKind::Num);
  return number_or_error(shift(*serial, static_cast<std::int64_t>(*months)));
}

Value edate_function(Args args, const CallContext& call) {
  return month_shift(args, call, edate);
}
Value eomonth_function(Args args, const CallContext& call) {
  return month_shift(args, call, eomonth);
}

Value datedif(Args args, const CallContext& call) {
  auto start = arg_serial(args[0], call);
  if (!start) return Value(start.error());
  auto end = arg_serial(args[1], call);
  if (!end) return Value(end.error());
  auto unit = arg_text(args[2], call);
  if (!unit) return Value(unit.error());
  // date_difference compares against upper-case unit codes, so "ym" must become "YM" first. Only
  // ASCII letters are changed.
  for (char& ch : *unit) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  }
  return number_or_error(date_difference(*start, *end, *unit));
}

Value yearfrac(Args args, const CallContext& call) {
  auto start = arg_serial(args[0], call);
  if (!start) return Value(start.error());
  auto end = arg_serial(args[1], call);
  if (!end) return Value(end.error());
  double basis = 0;
  if (given(args, 2)) {
    auto read = whole_arg(args[2], call);
    if (!read) return Value(read.error());
    basis = *read;
  }
  // Checked while basis is still a double, because the cast to int below needs a value that fits.
  // The dates may come in either order, as year_fraction sorts them.
  if (basis < 0 || basis > 4) return Value(ErrorKind::Num);
  auto fraction = year_fraction(*start, *end, static_cast<int>(basis));
  return fraction ? Value(*fraction) : Value(fraction.error());
}

// The .INTL functions read their weekend before any date.
std::expected<WeekendMask, ErrorKind> weekend_arg(const Expr& arg, const CallContext& call) {
  Value value = arg_value(arg, call);
  if (value.is_text()) {
    // The seven-digit pattern is tried before the number. "0000011" thus marks Saturday and
    // Sunday; read as the number 11 it would mark Sunday alone. A matched pattern may itself carry
    // an error, which this line returns as well.
    if (auto mask = weekend_from_text(value.as_text())) return *mask;
    std::optional<double> number = text_to_number(value.as_text());
    if (!number) return std::unexpected(ErrorKind::Value);
    return weekend_from_number(*number);
  }
  auto number = value_to_number(value);
  if (!number) return std::unexpected(number.error());
  return weekend_from_number(*number);
}

// Sorted and unique, so a holiday on a weekend or given twice counts once at most.
std::expected<std::vector<std::int64_t>, ErrorKind> holidays_arg(Args args, std::size_t index,
                                                                 const CallContext& call) {
  // A missing argument gives an empty list, not an error. Cells that are neither number, text nor
  // error are skipped, and so is text that parses neither as a number nor as a date; the first
  // error cell ends the read.
  std::vector<std::int64_t> out;
  if (!given(args, index)) return out;
  auto array = arg_array(args[index], call);
  if (!array) return std::unexpected(array.error());
  CellsIter cells = arg_cells_iter(*array);
  while (const Value* value = cells.next()) {
    std::optional<double> serial;
    if (value->is_number()) {
      serial = value->number();
    } else if (value->is_text()) {
      serial = text_to_number(value->as_text());
      if (!serial) serial = parse_date_time_text(value->as_text());
    } else if (value->is_error()) {
      return std::unexpected(value->error());
    }
    // Far-off holidays can never fall inside a span of serials.
    if (serial && std::isfinite(*serial) && std::fabs(*serial) < 1e15)
      out.push_back(static_cast<std::int64_t>(std::floor(*serial)));
  }
  // Both count_workdays and shift_workdays search this list with lower_bound and upper_bound, so
  // it must be sorted. A duplicate left in would be taken off twice.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

Value networkdays_with(Args args, const CallContext& call, bool intl) {
  // Without the weekend argument the default mask applies. In the .INTL form that argument sits at
  // index 2, which moves the holidays to index 3.
  auto weekend = intl && given(args, 2) ? weekend_arg(args[2], call) : kDefaultWeekend;
  if (!weekend) return Value(weekend.error());
  auto start = arg_serial(args[0], call);
  if (!start) return Value(start.error());
  auto end = arg_serial(args[1], call);
  if (!end) return Value(end.error());
  auto holidays = holidays_arg(args, intl ? 3 : 2, call);
  if (!holidays) return Value(holidays.error());
  // count_workdays returns 0 when from is after to, so the ends are put in order first and the
  // sign is restored afterwards. Both ends count: with the default weekend and no holidays, Friday
  // to the next Monday gives 2, and the reverse gives -2.
  std::int64_t count =
      count_workdays(std::min(*start, *end), std::max(*start, *end), *weekend, *holidays);
  return Value(static_cast<double>(*start <= *end ? count : -count));
}

Value networkdays(Args args, const CallContext& call) {
  return networkdays_with(args, call, false);
}
Value networkdays_intl(Args args, const CallContext& call) {
  return networkdays_with(args, call, true);
}

Value workday_with(Args args, const CallContext& call, bool intl) {
  auto weekend = intl && given(args, 2) ? weekend_arg(args[2], call) : kDefaultWeekend;
  if (!weekend) return Value(weekend.error());
  auto start = arg_serial(args[0], call);
  if (!start) return Value(start.error());
  auto days = whole_arg(args[1], call);
  if (!days) return Value(days.error());
  auto holidays = holidays_arg(args, intl ? 3 : 2, call);
  if (!holidays) return Value(holidays.error());
  // Tested after the holidays are read, so an error cell among them takes precedence over a shift
  // that is too long. A shift of 0 returns the start date even if it falls on a weekend.
  if (std::fabs(*days) > kMaxWorkdayShift) return Value(ErrorKind::Num);
  return number_or_error(
      shift_workdays(*start, static_cast<std::int64_t>(*days), *weekend, *holidays));
}

Value workday(Args args, const CallContext& call) {
  return workday_with(args, call, false);
}
Value workday_intl(Args args, const CallContext& call) {
  return workday_with(args, call, true);
}

// TODAY and NOW are marked volatile because their result depends on the clock and not on
// arguments. The four workday rows set no lifting: their holiday argument is read as a whole array
// through arg_array.
constexpr FormulaFunction kFunctions[] = {
    {.name = "TODAY", .arity = {0, 0}, .flags = kVolatile, .body = today},
    {.name = "NOW", .arity = {0, 0}, .flags = kVolatile, .body = now},
    {.name = "DATE", .arity = {3, 3}, .lifting = kLiftAll, .body = date},
    {.name = "YEAR", .arity = {1, 1}, .lifting = kLiftAll, .body = year},
    {.name = "MONTH", .arity = {1, 1}, .lifting = kLiftAll, .body = month},
    {.name = "DAY", .arity = {1, 1}, .lifting = kLiftAll, .body = day},
    {.name = "WEEKDAY", .arity = {1, 2}, .lifting = kLiftAll, .body = weekday},
    {.name = "DAYS", .arity = {2, 2}, .lifting = kLiftAll, .body = days},
    {.name = "DATEVALUE", .arity = {1, 1}, .lifting = kLiftAll, .body = datevalue},
    {.name = "TIMEVALUE", .arity = {1, 1}, .lifting = kLiftAll, .body = timevalue},
    {.name = "TIME", .arity = {3, 3}, .lifting = kLiftAll, .body = time},
    {.name = "HOUR", .arity = {1, 1}, .lifting = kLiftAll, .body = hour},
    {.name = "MINUTE", .arity = {1, 1}, .lifting = kLiftAll, .body = minute},
    {.name = "SECOND", .arity = {1, 1}, .lifting = kLiftAll, .body = second},
    {.name = "EDATE", .arity = {2, 2}, .lifting = kLiftAll, .body = edate_function},
    {.name = "EOMONTH", .arity = {2, 2}, .lifting = kLiftAll, .body = eomonth_function},
    {.name = "NETWORKDAYS", .arity = {2, 3}, .body = networkdays},
    {.name = "NETWORKDAYS.INTL", .arity = {2, 4}, .body = networkdays_intl},
    {.name = "WORKDAY", .arity = {2, 3}, .body = workday},
    {.name = "WORKDAY.INTL", .arity = {2, 4}, .body = workday_intl},
    {.name = "DATEDIF", .arity = {3, 3}, .lifting = kLiftAll, .body = datedif},
    {.name = "YEARFRAC", .arity = {2, 3}, .lifting = kLiftAll, .body = yearfrac},
    {.name = "WEEKNUM", .arity = {1, 2}, .lifting = kLiftAll, .body = weeknum},
    {.name = "ISOWEEKNUM", .arity = {1, 1}, .lifting = kLiftAll, .body = isoweeknum},
};

}  // namespace

// kFunctions has static storage duration, so it outlives the returned family.
FunctionFamily datetime_family() {
  return {"datetime", 24, kFunctions};
}

}  // namespace norva::formula
