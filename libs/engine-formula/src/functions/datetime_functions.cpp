/*
 * Parses date and time text and does calendar arithmetic on day serials, where the whole part is
 * the day and the fraction the time of day. Parsers return an empty optional for text they do not
 * accept, while the calculations return an ErrorKind. Conversion between serials and civil dates
 * goes through serial_to_date and date_to_serial, mostly wrapped by date_of and serial_of. Weekend
 * masks are indexed by serial_weekday, with 0 for Sunday. The calculations expect serials already
 * in range, and the workday functions expect holidays sorted and without duplicates.
 */
#include "norva/engine_formula/functions/datetime_functions.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../chars.hpp"

namespace norva::formula {

namespace {

bool is_ascii_space(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\f' || ch == '\r';
}

std::string_view trim_ascii(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back()))
    text.remove_suffix(1);
  return text;
}

// ASCII digits only, `min`..`max` of them.
std::optional<int> read_digits(std::string_view text, std::size_t min, std::size_t max) {
  // The length limit also prevents overflow: callers ask for 9 digits at most, and 999999999 fits
  // a 32-bit int. Signs and blanks are refused because they are not digits.
  if (text.size() < min || text.size() > max) return std::nullopt;
  int value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + (ch - '0');
  }
  return value;
}

// Empty pieces are kept, so "1::2" gives three pieces and the empty one later fails in
// read_digits. The pieces are views into text and must not outlive its buffer.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  for (;;) {
    std::size_t at = text.find(separator);
    out.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return out;
    text.remove_prefix(at + 1);
  }
}

bool is_leap_year(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Rounds towards minus infinity where the built-in division rounds towards zero: floor_div(-1, 12)
// is -1 and floor_mod(-1, 12) is 11. Month and weekday arithmetic needs this for negative values.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::int64_t floor_mod(std::int64_t a, std::int64_t b) {
  return a - floor_div(a, b) * b;
}

// The serial must be in range, because the optional is dereferenced without a test.
CivilDate date_of(std::int64_t serial) {
  return *serial_to_date(static_cast<double>(serial));
}

// The serial of a civil date, computed outside the serial range as well (none only for dates
// far beyond any calendar use).
std::int64_t serial_of(std::int64_t year, std::int64_t month, std::int64_t day) {
  if (std::optional<std::int64_t> serial = date_to_serial(year, month, day)) return *serial;
  // -1 means that there is no serial. date_difference tests for it, and in year_fraction it falls
  // below any valid low and so never matches.
  return -1;
}

}  // namespace

std::optional<double> parse_date_text(std::string_view text) {
  char separator = text.find('-') != std::string_view::npos ? '-' : '/';
  std::vector<std::string_view> pieces = split(text, separator);
  if (pieces.size() != 3) return std::nullopt;
  std::string_view year_piece = pieces[0], month_piece = pieces[1], day_piece = pieces[2];
  // With slashes, a first piece of four characters means year/month/day; otherwise the order is
  // month/day/year, so "3/14/2024" is 14 March. With dashes the year must come first.
  if (separator == '/' && pieces[0].size() != 4) {
    month_piece = pieces[0];
    day_piece = pieces[1];
    year_piece = pieces[2];
  }
  std::optional<int> year = read_digits(year_piece, 4, 4);
  std::optional<int> month = read_digits(month_piece, 1, 2);
  std::optional<int> day = read_digits(day_piece, 1, 2);
  if (!year || !month || !day) return std::nullopt;
  // 29 February 1900 skips the calendar test and is left to date_to_serial. For other dates the
  // month is checked before days_in_month is called with it.
  bool leap_day_1900 = *year == 1900 && *month == 2 && *day == 29;
  if (!leap_day_1900 && (*year < 1900 || *month < 1 || *month > 12 || *day < 1 ||
                         *day > days_in_month(*year, *month))) {
    return std::nullopt;
  }
  std::optional<std::int64_t> serial = date_to_serial(*year, *month, *day);
  if (!serial) return std::nullopt;
  return static_cast<double>(*serial);
}

std::optional<double> parse_time_text(std::string_view text) {
  std::vector<std::string_view> pieces = split(trim_ascii(text), ':');
  // At least hours and minutes are needed, so a bare "7" is not a time.
  if (pieces.size() < 2 || pieces.size() > 3) return std::nullopt;
  std::optional<int> hours = read_digits(pieces[0], 1, 2);
  std::optional<int> minutes = read_digits(pieces[1], 1, 2);
  if (!hours || !minutes) return std::nullopt;
  double seconds = 0;
  if (pieces.size() == 3) {
    std::string_view piece = pieces[2];
    std::size_t point = piece.find('.');
    std::optional<int> whole = read_digits(piece.substr(0, point), 1, 2);
    if (!whole) return std::nullopt;
    seconds = *whole;
    if (point != std::string_view::npos) {
      // Each further digit weighs a tenth of the one before: "30.25" is 30 + 2 * 0.1 + 5 * 0.01.
      double scale = 0.1;
      for (char ch : piece.substr(point + 1)) {
        if (ch < '0' || ch > '9') return std::nullopt;
        seconds += (ch - '0') * scale;
        scale /= 10;
      }
    }
  }
  // The limits keep the result below one day; "12:30" gives 45000 / 86400. Testing seconds as a
  // double also refuses a long row of nines that rounds up to 60.
  if (*hours > 23 || *minutes > 59 || seconds >= 60) return std::nullopt;
  return (*hours * 3600.0 + *minutes * 60.0 + seconds) / 86400.0;
}

std::optional<double> parse_date_time_text(std::string_view text) {
  text = trim_ascii(text);
  std::size_t split_at = text.find_first_of("T ");
  if (split_at != std::string_view::npos) {
    std::optional<double> date = parse_date_text(chars::trim(text.substr(0, split_at)));
    std::optional<double> time = parse_time_text(text.substr(split_at + 1));
    // Once a "T" or a space is found, both halves must parse. "6:00 PM" therefore fails here,
    // since "6:00" is not a date; parse_time_value_text deals with such text before it calls this
    // function.
    if (!date || !time) return std::nullopt;
    return *date + *time;
  }
  if (std::optional<double> date = parse_date_text(text)) return date;
  return parse_time_text(text);
}

std::optional<double> parse_time_value_text(std::string_view text) {
  std::string upper(chars::trim(text));
  for (char& ch : upper) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  }
  std::string_view u = upper;
  if (u.size() >= 2 && (u.ends_with("AM") || u.ends_with("PM"))) {
    bool pm = u.ends_with("PM");
    std::vector<std::string_view> pieces = split(chars::trim(u.substr(0, u.size() - 2)), ':');
    std::array<int, 3> parts{0, 0, 0};
    bool form = pieces.size() <= 3;
    // One to three pieces are allowed and missing ones stay 0, so "7 PM" is valid. The loop stops
    // at the first piece that is not a number.
    for (std::size_t i = 0; form && i < pieces.size(); ++i) {
      std::optional<int> part = read_digits(pieces[i], 1, 9);
      form = part.has_value();
      if (part) parts[i] = *part;
    }
    if (form && parts[0] >= 1 && parts[0] <= 12 && parts[1] <= 59 && parts[2] <= 59) {
      // Taking the hour modulo 12 makes 12 AM hour 0 and 12 PM hour 12: "12:30 AM" gives 1800 /
      // 86400.
      return ((parts[0] % 12 + (pm ? 12 : 0)) * 3600.0 + parts[1] * 60.0 + parts[2]) / 86400.0;
    }
  }
  // Text that failed the AM/PM form also ends up here. Removing the whole part below discards a
  // date, so "2024-01-15 18:00" gives 0.75.
  std::optional<double> value = parse_date_time_text(text);
  if (!value) return std::nullopt;
  return *value - std::floor(*value);
}

bool is_serial_in_range(double serial) {
  return std::isfinite(serial) && serial >= 0 && serial <= static_cast<double>(kMaxDateSerial);
}

std::expected<WeekendMask, ErrorKind> weekend_from_number(double number) {
  // Fractions are cut off, so 11.9 counts as 11. NaN fails both range tests and ends as #NUM!.
  double code = std::trunc(number);
  WeekendMask mask{};
  if (code >= 1 && code <= 7) {
    // 1 marks Saturday and Sunday, 2 Sunday and Monday, ... 7 Friday and Saturday.
    int first = static_cast<int>(code) + 5;
    // Code 1 gives first = 6 and marks indexes 6 and 0; code 7 gives 12 and marks 5 and 6.
    mask[first % 7] = true;
    mask[(first + 1) % 7] = true;
    return mask;
  }
  if (code >= 11 && code <= 17) {
    // Codes 11 to 17 mark a single day, from Sunday at index 0 to Saturday at index 6.
    mask[(static_cast<int>(code) - 11) % 7] = true;
    return mask;
  }
  return std::unexpected(ErrorKind::Num);
}

// Has three outcomes: no value if the text is not a seven-digit pattern, so that the caller can
// try it as a number; an error if the pattern marks all days; otherwise the mask.
std::optional<std::expected<WeekendMask, ErrorKind>> weekend_from_text(std::string_view text) {
  if (text.size() != 7 || text.find_first_not_of("01") != std::string_view::npos)
    return std::nullopt;
  // A week without working days must not get through, because shift_workdays divides by the number
  // of working days per week.
  if (text == "1111111") return std::unexpected(ErrorKind::Value);
  // The text starts on Monday and the mask on Sunday, hence the shift by one: the last character
  // goes to index 0.
  WeekendMask mask{};
  for (int i = 0; i < 7; ++i)
    mask[(i + 1) % 7] = text[static_cast<std::size_t>(i)] == '1';
  return mask;
}

std::int64_t count_workdays(std::int64_t from, std::int64_t to, const WeekendMask& weekend,
                            std::span<const std::int64_t> holidays) {
  if (from > to) return 0;
  std::int64_t per_week = std::count(weekend.begin(), weekend.end(), false);
  std::int64_t span = to - from + 1;
  // Whole weeks hold per_week working days wherever they start, so at most six days remain to be
  // tested. From 10 to 25 there are 16 days: two weeks are counted at once, and the loop visits 24
  // and 25.
  std::int64_t count = span / 7 * per_week;
  for (std::int64_t day = from + span / 7 * 7; day <= to; ++day) {
    if (!weekend[static_cast<std::size_t>(serial_weekday(day))]) ++count;
  }
  auto first = std::lower_bound(holidays.begin(), holidays.end(), from);
  auto last = std::upper_bound(first, holidays.end(), to);
  for (auto it = first; it != last; ++it) {
    // A holiday on a weekend day was not counted above, so it must not be taken off.
    if (!weekend[static_cast<std::size_t>(serial_weekday(*it))]) --count;
  }
  return count;
}

std::expected<std::int64_t, ErrorKind> shift_workdays(std::int64_t start, std::int64_t days,
                                                      const WeekendMask& weekend,
                                                      std::span<const std::int64_t> holidays) {
  std::int64_t per_week = std::count(weekend.begin(), weekend.end(), false);
  std::int64_t direction = days < 0 ? -1 : 1;
  std::int64_t remaining = days < 0 ? -days : days;
  std::int64_t current = start;
  // Jump over whole weeks, step the last days one by one, then go on past the holidays that
  // the jump covered; each round covers fresh days, so the rounds end.
  while (remaining > 0) {
    // The subtraction of 1 leaves at least one day to step, so a round ends on a working day. Five
    // days from a Saturday with a five-day week give 0 whole weeks; a jump of one week would land
    // on a Saturday again.
    std::int64_t weeks = (remaining - 1) / per_week;
    std::int64_t day = current + direction * weeks * 7;
    std::int64_t left = remaining - weeks * per_week;
    while (left > 0) {
      day += direction;
      if (!weekend[static_cast<std::size_t>(serial_weekday(day))]) --left;
    }
    if (day < 0 || day > kMaxDateSerial) return std::unexpected(ErrorKind::Num);
    // The range leaves out current and includes day, in both directions. current was dealt with in
    // the previous round, or is the start, which does not count.
    std::int64_t low = std::min(current, day) + (direction > 0 ? 1 : 0);
    std::int64_t high = std::max(current, day) - (direction > 0 ? 0 : 1);
    auto first = std::lower_bound(holidays.begin(), holidays.end(), low);
    auto last = std::upper_bound(first, holidays.end(), high);
    // Holidays that fell on working days were counted as steps, so as many more are due. One day
    // from a Friday with Monday a holiday lands on Monday, then a second round moves on to
    // Tuesday.
    remaining = 0;
    for (auto it = first; it != last; ++it) {
      if (!weekend[static_cast<std::size_t>(serial_weekday(*it))]) ++remaining;
    }
    current = day;
  }
  return current;
}

std::expected<double, ErrorKind> date_difference(std::int64_t start, std::int64_t end,
                                                 std::string_view unit) {
  if (start > end) return std::unexpected(ErrorKind::Num);
  CivilDate a = date_of(start), b = date_of(end);
  std::int64_t months =
      (std::int64_t{b.year} * 12 + b.month) - (std::int64_t{a.year} * 12 + a.month);
  // The last month is not complete until the start day is reached: 31 January to 28 February is 0
  // months. As start is not after end, the count cannot go below 0.
  if (b.day < a.day) --months;
  if (unit == "D") return static_cast<double>(end - start);
  if (unit == "M") return static_cast<double>(months);
  if (unit == "Y") return static_cast<double>(months / 12);
  if (unit == "YM") return static_cast<double>(months % 12);
  if (unit == "MD") {
    std::int64_t days = b.day - a.day;
    if (b.day < a.day) {
      // Borrows the length of the month before the end month. From 20 January to 5 March 2024 this
      // is 5 - 20 + 29 = 14.
      days += b.month == 1 ? days_in_month(b.year - 1, 12) : days_in_month(b.year, b.month - 1);
    }
    return static_cast<double>(days);
  }
  if (unit == "YD") {
    // The anchor is the latest anniversary of the start that is not after the end. From 5 October
    // 2022 to 1 March 2024 it is 5 October 2023, which gives 148 days.
    bool before = b.month < a.month || (b.month == a.month && b.day < a.day);
    std::int64_t anchor = serial_of(before ? b.year - 1 : b.year, a.month, a.day);
    if (anchor < 0) return std::unexpected(ErrorKind::Num);
    return static_cast<double>(end - anchor);
  }
  return std::unexpected(ErrorKind::Num);
}

std::expected<double, ErrorKind> year_fraction(std::int64_t start, std::int64_t end, int basis) {
  if (basis < 0 || basis > 4) return std::unexpected(ErrorKind::Num);
  // The order of the dates does not matter, and the result is never negative.
  std::int64_t low = std::min(start, end), high = std::max(start, end);
  double days = static_cast<double>(high - low);
  CivilDate a = date_of(low), b = date_of(high);
  auto thirty_360 = [&](int d1, int d2) {
    return ((b.year - a.year) * 360.0 + (b.month - a.month) * 30.0 + d2 - d1) / 360.0;
  };
  double result = 0;
  switch (basis) {
    case 0: {
      int d1 = a.day, d2 = b.day;
      bool a_last_february = a.month == 2 && a.day == days_in_month(a.year, 2);
      // A start on the last day of February counts as day 30, and an end on the last day of
      // February is raised to 30 in that case alone.
      if (a_last_february) {
        d1 = 30;
        if (b.month == 2 && b.day == days_in_month(b.year, 2)) {
          d2 = 30;
        } else if (d2 == 31) {
          d2 = 30;
        }
      } else {
        // d1 is lowered first, so the next test covers starts on both 30 and 31. From 31 January
        // to 31 March gives 60 / 360, but from 15 January the end stays 31 and gives 76 / 360.
        if (d1 == 31) d1 = 30;
        if (d2 == 31 && d1 >= 30) d2 = 30;
      }
      result = thirty_360(d1, d2);
      break;
    }
    case 1: {
      // True when the end is no later than the first anniversary of the start; the year length
      // then depends on whether a 29 February lies between the dates, ends included.
      bool within_year =
          a.year == b.year ||
          (b.year == a.year + 1 && (b.month < a.month || (b.month == a.month && b.day <= a.day)));
      double length = 0;
      if (within_year) {
        bool leap_day = false;
        for (std::int64_t year = a.year; year <= b.year && !leap_day; ++year) {
          if (!is_leap_year(year)) continue;
          std::int64_t day = serial_of(year, 2, 29);
          leap_day = day >= low && day <= high;
        }
        length = leap_day ? 366 : 365;
      } else {
        // Longer spans use the mean length of the calendar years they touch: 2020 to 2022 gives
        // (366 + 365 + 365) / 3.
        double total = 0;
        for (std::int64_t year = a.year; year <= b.year; ++year)
          total += is_leap_year(year) ? 366 : 365;
        length = total / static_cast<double>(b.year - a.year + 1);
      }
      result = days / length;
      break;
    }
    case 2:
      result = days / 360;
      break;
    case 3:
      result = days / 365;
      break;
    // Just basis 4 gets here, because of the check at the top. Each day is capped at 30
    // independently of the other.
    default:
      result = thirty_360(std::min(a.day, 30), std::min(b.day, 30));
      break;
  }
  if (!std::isfinite(result)) return std::unexpected(ErrorKind::Num);
  return result;
}

std::expected<std::int64_t, ErrorKind> weekday_number(std::int64_t serial, std::int64_t type) {
  std::int64_t w = serial_weekday(serial);
  switch (type) {
    case 1:
    case 17:
      return w + 1;
    case 2:
      return w == 0 ? 7 : w;
    case 3:
      return (w + 6) % 7;
    default:
      // The week starts on day type - 10, so type 16 starts on Saturday: Friday gives floor_mod(5
      // - 6, 7) + 1 = 7.
      if (type >= 11 && type <= 16) return floor_mod(w - (type - 10), 7) + 1;
      return std::unexpected(ErrorKind::Num);
  }
}

std::expected<std::int64_t, ErrorKind> iso_week_number(std::int64_t serial) {
  std::int64_t since_monday = (serial_weekday(serial) + 6) % 7;
  // An ISO week belongs to the year that holds its Thursday. For Saturday, 1 January 2022, that is
  // 30 December 2021, 363 days after 1 January 2021, so the week is 363 / 7 + 1 = 52. Near either
  // end of the range the Thursday can fall outside it, which gives #NUM!.
  std::int64_t thursday = serial - since_monday + 3;
  if (thursday < 0 || thursday > kMaxDateSerial) return std::unexpected(ErrorKind::Num);
  std::int64_t january_first = serial_of(date_of(thursday).year, 1, 1);
  return (thursday - january_first) / 7 + 1;
}

std::expected<std::int64_t, ErrorKind> week_number(std::int64_t serial, std::int64_t type) {
  std::int64_t week_start = 0;
  if (type == 1 || type == 17) {
    week_start = 0;
  } else if (type == 2 || type == 11) {
    week_start = 1;
  } else if (type >= 12 && type <= 16) {
    week_start = type - 10;
  } else if (type == 21) {
    return iso_week_number(serial);
  } else {
    return std::unexpected(ErrorKind::Num);
  }
  std::int64_t january_first = serial_of(date_of(serial).year, 1, 1);
  // offset is the number of days by which 1 January follows the start of its week, and that week
  // is number 1. In 2024, with weeks from Sunday, it is 1: 6 January gives (5 + 1) / 7 + 1 = 1,
  // and 7 January gives 2.
  std::int64_t offset = floor_mod(serial_weekday(january_first) - week_start, 7);
  return floor_div(serial - january_first + offset, 7) + 1;
}

// Counts months from zero so that floor_div and floor_mod can carry across years: January 2024
// less one month is 24287, which is December 2023. The day is copied unchanged and may not exist
// in the new month, so callers must adjust it.
CivilDate shift_months(std::int64_t serial, std::int64_t months) {
  CivilDate date = date_of(serial);
  std::int64_t t = std::int64_t{date.year} * 12 + (date.month - 1) + months;
  return CivilDate{static_cast<std::int32_t>(floor_div(t, 12)),
                   static_cast<std::int32_t>(floor_mod(t, 12) + 1), date.day};
}

std::expected<std::int64_t, ErrorKind> edate(std::int64_t serial, std::int64_t months) {
  CivilDate target = shift_months(serial, months);
  // Caps the day at the month's length, so 31 January 2024 plus one month is 29 February.
  std::int32_t day = std::min(target.day, days_in_month(target.year, target.month));
  std::optional<std::int64_t> result = date_to_serial(target.year, target.month, day);
  if (!result) return std::unexpected(ErrorKind::Num);
  return *result;
}

std::expected<std::int64_t, ErrorKind> eomonth(std::int64_t serial, std::int64_t months) {
  CivilDate target = shift_months(serial, months);
  // Day 0 of the following month stands for the last day of the target month. For December this
  // passes month 13, so it depends on date_to_serial carrying both over.
  std::optional<std::int64_t> result = date_to_serial(target.year, target.month + 1, 0);
  if (!result) return std::unexpected(ErrorKind::Num);
  return *result;
}

}  // namespace norva::formula
