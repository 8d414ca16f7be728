/*
 * Reads typed text as a number, fraction, date, time or date with time, and returns the value with
 * a display format suited to how it was typed. parse_typed_input tries these forms in a fixed
 * order and keeps the first finite result; a form that does not fit answers nullopt and the next
 * one gets the same text. Dates become day serials through date_serial, times become fractions of
 * a day, and a date with a time is their sum. A date typed without a year takes the current year
 * passed in, so only the one-argument overload reads the clock.
 */
#include "norva/engine_formula/entry.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "norva/engine_formula/clock.hpp"
#include "norva/engine_formula/functions/datetime.hpp"
#include "norva/engine_formula/value.hpp"
#include "norva/platform/ascii.hpp"
#include "norva/platform/unicode.hpp"
#include "white_space.hpp"

namespace norva::formula {
namespace {

using text_detail::has_white_space_at_an_end;
using text_detail::trim_end_white_space;

// Both the lowest four-digit year accepted and the year current_year_of falls back to.
constexpr std::int32_t kFirstYear = 1900;
// Two-digit years below the pivot are in this century, the others in the last.
constexpr std::int64_t kTwoDigitYearPivot = 30;
constexpr double kSecondsPerDayValue = 86400.0;
// These digit limits are tested before digits_value runs, so the conversions cannot overflow 64
// bits.
constexpr std::size_t kMaxFractionWholeDigits = 15;
constexpr std::size_t kMaxFractionTermDigits = 5;
constexpr std::size_t kMaxHourDigits = 4;
// With AM or PM the hour is at most 12, so a longer run of digits is refused.
constexpr std::size_t kMaxHourDigitsWithSuffix = 2;
// Fractions, dates and times are short by nature (only a second's decimals could be long); a
// longer text is not read as one, so a huge text costs one pass of the number reader.
constexpr std::size_t kLongestDateOrTimeInput = 256;

constexpr std::string_view kEuro = "€";

// A money symbol, the side of the number it stands on, and the formats for amounts typed without
// and with a decimal point.
struct Currency {
  std::string_view symbol;
  bool leading;
  std::string_view whole_code;
  std::string_view decimal_code;
};

// The first match wins. The euro is listed twice because it may stand before or after the number;
// both rows give the same formats.
constexpr Currency kCurrencies[] = {
    {"$", true, "\"$\"#,##0_);\\(\"$\"#,##0\\)", "\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)"},
    {kEuro, true, "#,##0 \"€\"", "#,##0.00 \"€\""},
    {kEuro, false, "#,##0 \"€\"", "#,##0.00 \"€\""},
    {"£", true, "\"£\"#,##0", "\"£\"#,##0.00"},
    {"¥", true, "\"¥\"#,##0", "\"¥\"#,##0.00"},
};

// Empty text is not digits, so an empty piece such as the middle of "1//2" fails this test.
bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), platform::ascii::is_digit);
}

// Digits only, already checked to be few enough for 64 bits.
std::int64_t digits_value(std::string_view digits) {
  std::int64_t value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

// The pieces of a text between separators, without a copy or an allocation: every reading takes
// three pieces at most, so the first three are kept, with how many there are and whether every
// one of them is digits.
struct Parts {
  static constexpr std::size_t kKept = 3;
  std::array<std::string_view, kKept> kept{};
  // May exceed kKept: later pieces are counted but not stored, so callers test size() before they
  // trust the kept ones.
  std::size_t count = 0;
  bool all_digits = true;

  std::size_t size() const { return count; }
  // `at` must be below kKept; a kept slot that was not filled is an empty view.
  std::string_view operator[](std::size_t at) const { return kept[at]; }
};

// With `drop_empty`, empty pieces are not counted.
Parts split(std::string_view text, char separator, bool drop_empty = false) {
  // The pieces are views into `text`, which must outlive the result.
  Parts parts;
  std::size_t start = 0;
  // The loop runs one step past the last character so that the final piece is closed too; empty
  // text gives one empty piece unless `drop_empty` is set.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == separator) {
      const std::string_view part = text.substr(start, i - start);
      start = i + 1;
      if (drop_empty && part.empty()) continue;
      if (parts.count < Parts::kKept) parts.kept[parts.count] = part;
      ++parts.count;
      parts.all_digits = parts.all_digits && all_digits(part);
    }
  }
  return parts;
}

// A day or month written in one or two digits.
std::optional<std::int32_t> small_number(std::string_view part) {
  // Only the shape is checked here: "00" and "99" pass, and date_serial or the caller applies the
  // real range.
  if (part.empty() || part.size() > 2 || !all_digits(part)) return std::nullopt;
  return static_cast<std::int32_t>(digits_value(part));
}

std::optional<std::int32_t> year_number(std::string_view part) {
  if (!all_digits(part)) return std::nullopt;
  // An overlong run of digits leaves 0 here, which does no harm because only lengths 4 and 2 are
  // used below.
  const std::int64_t value = digits_value(part);
  if (part.size() == 4) {
    if (value < kFirstYear) return std::nullopt;
    return static_cast<std::int32_t>(value);
  }
  if (part.size() == 2) {
    // "29" becomes 2029 and "30" becomes 1930.
    return static_cast<std::int32_t>(value < kTwoDigitYearPivot ? 2000 + value : 1900 + value);
  }
  return std::nullopt;
}

// Takes optionals so that callers can pass the piece readers' results unchecked; one missing
// piece, or a day that does not exist, makes the whole date nullopt.
std::optional<TypedInput> dated(std::optional<std::int32_t> year, std::optional<std::int32_t> month,
                                std::optional<std::int32_t> day, std::string_view format) {
  if (!year || !month || !day) return std::nullopt;
  const auto serial = date_serial(*year, *month, *day);
  if (!serial) return std::nullopt;
  return TypedInput{static_cast<double>(*serial), format};
}

// All parts are digits: "/" and "-" dates.
std::optional<TypedInput> numeric_date(const Parts& parts,
                                       std::int32_t current_year) {
  // A four-digit first piece means year, month, day, as in "2024-3-5".
  if (parts.size() == 3 && parts[0].size() == 4) {
    return dated(year_number(parts[0]), small_number(parts[1]), small_number(parts[2]), "m/d/yyyy");
  }
  // Otherwise three pieces are month, day, year: "3/5/24" is 5 March 2024.
  if (parts.size() == 3 && (parts[2].size() == 2 || parts[2].size() == 4)) {
    return dated(year_number(parts[2]), small_number(parts[0]), small_number(parts[1]), "m/d/yyyy");
  }
  // Month and year, placed on the first of the month: "3/2024" is 1 March 2024.
  if (parts.size() == 2 && parts[1].size() == 4) {
    return dated(year_number(parts[1]), small_number(parts[0]), 1, "mmm-yy");
  }
  // Month and day in the current year. "13/5" is refused, not retried as day and month.
  if (parts.size() == 2) {
    return dated(current_year, small_number(parts[0]), small_number(parts[1]), "d-mmm");
  }
  return std::nullopt;
}

// Two pieces are the minimum, because a text without the separator also splits into one all-digit
// piece.
bool all_digit_parts(const Parts& parts) {
  return parts.size() >= 2 && parts.all_digits;
}

std::optional<TypedInput> named_month_date(std::string_view text, std::int32_t current_year) {
  std::string spaced(text);
  for (std::size_t at = spaced.find(", "); at != std::string::npos; at = spaced.find(", ", at)) {
    spaced.replace(at, 2, " ");
  }
  std::replace(spaced.begin(), spaced.end(), ',', ' ');
  std::replace(spaced.begin(), spaced.end(), '-', ' ');
  // Empty pieces are dropped, so runs of separators count as one; the kept views point into
  // `spaced`, which lives until the return.
  const Parts parts = split(spaced, ' ', true);
  if (parts.size() == 3) {
    // Day first, as in "5-Mar-24"; if that fails, month first, as in "Mar 5, 2024".
    if (auto date = dated(year_number(parts[2]), month_from_name(parts[1]), small_number(parts[0]),
                          "d-mmm-yy")) {
      return date;
    }
    return dated(year_number(parts[2]), month_from_name(parts[0]), small_number(parts[1]),
                 "d-mmm-yy");
  }
  if (parts.size() != 2) return std::nullopt;
  if (month_from_name(parts[1])) {
    return dated(current_year, month_from_name(parts[1]), small_number(parts[0]), "d-mmm");
  }
  const auto month = month_from_name(parts[0]);
  if (!month) return std::nullopt;
  // A day is preferred to a year: "Feb 24" is 24 February of the current year, while "Feb 30" is
  // no such day and becomes 1 February 1930.
  if (auto date = dated(current_year, month, small_number(parts[1]), "d-mmm")) return date;
  return dated(year_number(parts[1]), month, 1, "mmm-yy");
}

// Needs a whole part, one space and a slash, so "3/4" is left to the date reader. "-1 3/4" gives
// -1.75 with "# ?/?": the sign is set aside first and applied to the whole sum, not just to the 1.
std::optional<TypedInput> parse_fraction_input(std::string_view text) {
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view whole = text.substr(0, space);
  const std::string_view rest = text.substr(space + 1);
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view numerator = rest.substr(0, slash);
  const std::string_view denominator = rest.substr(slash + 1);
  if (!all_digits(whole) || whole.size() > kMaxFractionWholeDigits || !all_digits(numerator) ||
      numerator.size() > kMaxFractionTermDigits || !all_digits(denominator) ||
      denominator.size() > kMaxFractionTermDigits) {
    return std::nullopt;
  }
  const std::int64_t whole_value = digits_value(whole);
  const std::int64_t denominator_value = digits_value(denominator);
  // Refuses a zero denominator before the division below, and whole parts above 4294967295.
  if (whole_value > UINT32_MAX || denominator_value == 0) return std::nullopt;
  const double value =
      static_cast<double>(whole_value) +
      static_cast<double>(digits_value(numerator)) / static_cast<double>(denominator_value);
  // Chosen by the denominator's value, not its typed length, so "1 1/04" still gets one place. The
  // escaped question marks keep the text from containing the trigraph for a backslash.
  const std::string_view format = denominator_value < 10    ? "# ?/?"
                                  : denominator_value < 100 ? "# ?\?/?\?"
                                                            : "# ?\?\?/?\?\?";
  return TypedInput{negative ? -value : value, format};
}

std::optional<TypedInput> parse_date_time_input(std::string_view text, std::int32_t current_year) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  // The last space before the first colon divides date from time, so in "3/5/2024 1:30 PM" the
  // space before PM stays with the time.
  const std::size_t space = text.rfind(' ', colon);
  if (space == std::string_view::npos) return std::nullopt;
  const auto date = parse_date_input(trim_end_white_space(text.substr(0, space)), current_year);
  if (!date) return std::nullopt;
  const auto time = parse_time_input(text.substr(space + 1));
  // A time of 24 hours or more would move the sum to another day, so it is refused.
  if (!time || !(time->value < 1)) return std::nullopt;
  return TypedInput{date->value + time->value, "m/d/yyyy h:mm"};
}

}  // namespace

std::optional<std::int64_t> date_serial(std::int32_t year, std::int32_t month, std::int32_t day) {
  if (month < 1 || month > 12 || day < 1) return std::nullopt;
  // 1900 was not a leap year, but this serial numbering has a 29 February 1900, so that day is let
  // past the month-length check.
  const bool leap_day_1900 = year == 1900 && month == 2 && day == 29;
  if (!leap_day_1900 && day > days_in_month(year, month)) return std::nullopt;
  return date_to_serial(year, month, day);
}

std::optional<std::int32_t> month_from_name(std::string_view text) {
  static constexpr std::string_view kNames[] = {"january",   "february", "march",    "april",
                                                "may",       "june",     "july",     "august",
                                                "september", "october",  "november", "december"};
  constexpr std::size_t kLongestName = 9;
  // The upper limit also keeps the copy below within `buffer`.
  if (text.size() < 3 || text.size() > kLongestName) return std::nullopt;
  char buffer[kLongestName];
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Setting bit 0x20 lowers ASCII letters only, so other characters must be refused first.
    if (!platform::ascii::is_letter(text[i])) return std::nullopt;
    buffer[i] = static_cast<char>(text[i] | 0x20);
  }
  const std::string_view lowered(buffer, text.size());
  // The one abbreviation that is neither a full name nor its first three letters.
  if (lowered == "sept") return 9;
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    if (lowered == kNames[i] || lowered == kNames[i].substr(0, 3)) {
      return static_cast<std::int32_t>(i + 1);
    }
  }
  return std::nullopt;
}

bool may_read_as_number(std::string_view text) {
  // Also returns false for empty text, so front() below has a character to read.
  if (std::none_of(text.begin(), text.end(), platform::ascii::is_digit)) return false;
  const char first = text.front();
  if (platform::ascii::is_letter(first))
    return month_from_name(text.substr(0, text.find_first_of(" ,-"))).has_value();
  // Signs, parentheses, the decimal point, "$" and the lead bytes of "£", "¥" and "€", the
  // separators a month-name date may open with, and the white space that `text_to_number` skips.
  constexpr std::string_view kOtherStarts = "+-(.$, \t\n\f\r\xC2\xE2";
  return platform::ascii::is_digit(first) || kOtherStarts.find(first) != std::string_view::npos;
}

std::int32_t current_year_of(double clock_serial) {
  const double day = std::floor(clock_serial);
  // These cases are sorted out before the result of serial_to_date is dereferenced. Day 60 is the
  // 29 February 1900 that date_serial accepts, and the fallback is its year.
  if (!std::isfinite(day) || day < 1 || day > static_cast<double>(kMaxDateSerial) || day == 60) {
    return kFirstYear;
  }
  return serial_to_date(day)->year;
}

// Peels the text from the outside in: sign or parentheses, then percent, then currency. What is
// left must begin with a digit or a point, so "-(5)" and "+-5" are refused.
std::optional<TypedInput> parse_number_input(std::string_view text) {
  bool negative = false;
  if (text.starts_with('-') || text.starts_with('+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  } else {
    // "(1,234)" is -1234; each pair of parentheses negates what it encloses.
    while (text.size() >= 3 && text.front() == '(' && text.back() == ')' && text[1] != '+' &&
           text[1] != '-') {
      text = text.substr(1, text.size() - 2);
      // "((5))" flips twice and is 5.
      negative = !negative;
    }
  }
  const bool percent = text.ends_with('%');
  if (percent) {
    text.remove_suffix(1);
    // One space is allowed before the sign, as in "5 %".
    if (text.ends_with(' ')) text.remove_suffix(1);
  }
  const Currency* currency = nullptr;
  for (const Currency& candidate : kCurrencies) {
    if (candidate.leading ? text.starts_with(candidate.symbol) : text.ends_with(candidate.symbol)) {
      currency = &candidate;
      break;
    }
  }
  if (currency != nullptr) {
    // An amount cannot be both money and a percentage: "$5%" is refused.
    if (percent) return std::nullopt;
    if (currency->leading) {
      text.remove_prefix(currency->symbol.size());
      // The minus may also follow the symbol, as in "$-5".
      if (text.starts_with('-')) {
        negative = true;
        text.remove_prefix(1);
      }
    } else {
      text.remove_suffix(currency->symbol.size());
      if (text.ends_with(' ')) text.remove_suffix(1);
    }
  }
  if (text.empty() || !(platform::ascii::is_digit(text.front()) || text.front() == '.'))
    return std::nullopt;
  // The number reader also skips white space and takes "%" and "$"; none of them may remain here.
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    return platform::ascii::is_digit(c) || c == ',' || c == '.' || c == 'e' || c == 'E' ||
           c == '+' || c == '-';
  });
  if (!plain) return std::nullopt;
  const auto number = text_to_number(text);
  if (!number) return std::nullopt;
  double value = percent ? *number / 100 : *number;
  if (negative) value = -value;
  // Looks at the typed text, not the value, so "$5.00" keeps its two decimals.
  const bool decimals = text.find('.') != std::string_view::npos;
  // Stays empty for plain numbers such as "12" or "1.5". The order of the cases matters: a
  // percent, currency or exponent outranks a thousands comma.
  std::optional<std::string_view> format;
  if (percent) {
    format = decimals ? "0.00%" : "0%";
  } else if (currency != nullptr) {
    format = decimals ? currency->decimal_code : currency->whole_code;
  } else if (text.find_first_of("eE") != std::string_view::npos) {
    format = "0.00E+00";
  } else if (text.find(',') != std::string_view::npos) {
    format = decimals ? "#,##0.00" : "#,##0";
  }
  return TypedInput{value, format};
}

std::optional<TypedInput> parse_date_input(std::string_view text, std::int32_t current_year) {
  for (char separator : {'/', '-'}) {
    const auto parts = split(text, separator);
    // Once a separator yields only digit pieces its answer is final: "13/45" fails here without
    // trying the other forms.
    if (all_digit_parts(parts)) return numeric_date(parts, current_year);
  }
  const auto dotted = split(text, '.');
  if (all_digit_parts(dotted)) {
    if (dotted.size() != 3) return std::nullopt;
    // Dotted dates put the day first: "5.3.2024" is 5 March, while "5/3/2024" is 3 May.
    return dated(year_number(dotted[2]), small_number(dotted[1]), small_number(dotted[0]),
                 "dd.mm.yyyy");
  }
  return named_month_date(text, current_year);
}

std::optional<TypedInput> parse_time_input(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
  }
  std::string_view rest = lowered;
  // Empty means a 24-hour time or a duration; otherwise true for PM and false for AM.
  std::optional<bool> pm;
  for (std::string_view suffix : {"am", "pm", "a", "p"}) {
    if (rest.ends_with(suffix)) {
      pm = suffix.front() == 'p';
      rest.remove_suffix(suffix.size());
      rest = trim_end_white_space(rest);
      break;
    }
  }
  const auto parts = split(rest, ':');
  if (parts.size() > 3) return std::nullopt;
  const std::size_t max_hour_digits = pm ? kMaxHourDigitsWithSuffix : kMaxHourDigits;
  if (!all_digits(parts[0]) || parts[0].size() > max_hour_digits) return std::nullopt;
  // A bare number is a time only with a suffix: "5 PM" is, "5" is not.
  if (parts.size() == 1 && !pm) return std::nullopt;
  std::int64_t hours = digits_value(parts[0]);
  std::int64_t minutes = 0;
  double seconds = 0;
  if (parts.size() >= 2) {
    const auto parsed = small_number(parts[1]);
    if (!parsed || *parsed > 59) return std::nullopt;
    minutes = *parsed;
  }
  if (parts.size() == 3) {
    const std::string_view field = parts[2];
    const std::size_t point = field.find('.');
    // Without a point, substr takes the whole field.
    const auto whole = small_number(field.substr(0, point));
    if (!whole) return std::nullopt;
    seconds = *whole;
    if (point != std::string_view::npos) {
      const std::string_view digits = field.substr(point + 1);
      if (!all_digits(digits)) return std::nullopt;
      const std::string fraction = "0." + std::string(digits);
      double part = 0;
      std::from_chars(fraction.data(), fraction.data() + fraction.size(), part);
      seconds += part;
    }
    // Tested after the decimals are added, so a fraction that rounds up to a full 60 is refused as
    // well.
    if (!(seconds < 60)) return std::nullopt;
  }
  if (pm) {
    if (hours < 1 || hours > 12) return std::nullopt;
    // 12 AM is hour 0, and 12 PM becomes 0 + 12 = 12.
    if (hours == 12) hours = 0;
    if (*pm) hours += 12;
  }
  // 6 PM is 64800 / 86400 = 0.75; "25:30" is 91800 / 86400 = 1.0625.
  const double value =
      (static_cast<double>(hours * 3600 + minutes * 60) + seconds) / kSecondsPerDayValue;
  const bool with_seconds = parts.size() == 3;
  std::string_view format;
  if (pm) {
    format = with_seconds ? "h:mm:ss AM/PM" : "h:mm AM/PM";
  } else if (hours >= 24) {
    // Bracketed hours keep counting past a day, where plain "h" would start again from 0; used
    // whether or not seconds were typed.
    format = "[h]:mm:ss";
  } else {
    format = with_seconds ? "h:mm:ss" : "h:mm";
  }
  return TypedInput{value, format};
}

std::optional<TypedInput> parse_typed_input(std::string_view text, std::int32_t current_year) {
  if (text.empty() || has_white_space_at_an_end(text)) return std::nullopt;
  using Form = std::optional<TypedInput> (*)(std::string_view, std::int32_t);
  // The number reader must stay first, because longer texts are tried with that form alone.
  const Form forms[] = {
      [](std::string_view t, std::int32_t) { return parse_number_input(t); },
      [](std::string_view t, std::int32_t) { return parse_fraction_input(t); },
      [](std::string_view t, std::int32_t year) { return parse_date_input(t, year); },
      [](std::string_view t, std::int32_t) { return parse_time_input(t); },
      [](std::string_view t, std::int32_t year) { return parse_date_time_input(t, year); },
  };
  const std::size_t forms_read = text.size() > kLongestDateOrTimeInput ? 1 : std::size(forms);
  for (std::size_t form = 0; form < forms_read; ++form) {
    auto result = forms[form](text, current_year);
    // A value that is not finite counts as no match, and the next form is tried.
    if (result && std::isfinite(result->value)) return result;
  }
  return std::nullopt;
}

std::optional<TypedInput> parse_typed_input(std::string_view text) {
  return parse_typed_input(text, current_year_of(now_serial()));
}

}  // namespace norva::formula
