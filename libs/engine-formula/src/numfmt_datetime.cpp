// Date and time rendering: a serial rounded to the finest unit the section shows, split into
// calendar date, time of day and elapsed totals.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "norva/engine_formula/functions/datetime.hpp"
#include "norva/engine_formula/numfmt.hpp"
#include "norva/platform/unicode.hpp"
#include "numfmt_internal.hpp"

namespace norva::formula {

using numfmt_detail::append_token_text;

namespace {

constexpr double kLastRenderableSerial = 2958465.999999;
constexpr std::uint32_t kMaxSecondFractionDigits = 3;
// Noon in seconds since midnight, 12 * 3600.
constexpr std::int64_t kNoon = 43200;

constexpr std::array<std::string_view, 12> kEnglishMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 12> kGermanMonths = {
    "Januar", "Februar", "März",      "April",   "Mai",      "Juni",
    "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
constexpr std::string_view kAustrianJanuary = "Jänner";
constexpr std::array<std::string_view, 7> kEnglishWeekdays = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 7> kGermanWeekdays = {
    "Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};

// The first `count` characters (not bytes) of a name.
std::string first_characters(std::string_view name, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t taken = 0; taken < count && end < name.size(); ++taken) {
    // Steps over whole UTF-8 characters so that none is cut in half: three characters of "März"
    // are the four bytes of "Mär". A count beyond the name gives all of it.
    end += platform::next_scalar(name, end).length;
  }
  return std::string(name.substr(0, end));
}

// The width is a minimum and nothing is cut off: 7 in width 2 gives "07", 123 gives "123". The
// buffer has room for any 64-bit number with its sign.
void append_padded(std::string& out, std::int64_t value, std::size_t width) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  const auto length = static_cast<std::size_t>(result.ptr - buffer);
  if (length < width) out.append(width - length, '0');
  out.append(buffer, result.ptr);
}

bool is_seconds_token(const FormatToken& token) {
  return (token.kind == FormatTokenKind::DatePart || token.kind == FormatTokenKind::Elapsed) &&
         token.letter == 's';
}

bool is_zero_placeholder(const FormatToken& token) {
  return token.kind == FormatTokenKind::Digit && token.character == U'0';
}

// AM/PM is left out on purpose of the lookup for minutes: a marker between an hour and an m does
// not hide the hour.
bool is_listed(const FormatToken& token) {
  return token.kind == FormatTokenKind::DatePart || token.kind == FormatTokenKind::Elapsed;
}

// How many digits of a second the point at i shows: up to three "0" placeholders after a point
// that follows seconds; 0 for an ordinary point.
std::uint32_t second_fraction_digits(const std::vector<FormatToken>& tokens, std::size_t i) {
  // The seconds must stand directly before the point; even a literal in between makes it an
  // ordinary one.
  if (tokens[i].kind != FormatTokenKind::Point || i == 0 || !is_seconds_token(tokens[i - 1])) {
    return 0;
  }
  std::uint32_t c = 0;
  // "ss.00" gives 2. "ss.0000" gives 3, and the fourth placeholder is left in the list as a token
  // of its own.
  while (c < kMaxSecondFractionDigits && i + 1 + c < tokens.size() &&
         is_zero_placeholder(tokens[i + 1 + c])) {
    ++c;
  }
  return c;
}

}  // namespace

std::string month_name(NameLanguage language, std::int32_t month, std::uint32_t count) {
  // A month out of range is clamped to keep the index inside the table.
  const std::size_t index = static_cast<std::size_t>(std::clamp(month, 1, 12) - 1);
  std::string_view name =
      language == NameLanguage::English ? kEnglishMonths[index] : kGermanMonths[index];
  // Austrian shares the German table and differs in January only.
  if (language == NameLanguage::Austrian && index == 0) name = kAustrianJanuary;
  if (count == 3) return first_characters(name, 3);
  if (count == 4) return std::string(name);
  // A count of 5 ends here and gives one letter, as does any count other than 3 and 4.
  return first_characters(name, 1);
}

std::string weekday_name(NameLanguage language, std::int32_t weekday, std::uint32_t count) {
  // Weekday 0 is Sunday.
  const std::size_t index = static_cast<std::size_t>(std::clamp(weekday, 0, 6));
  if (language == NameLanguage::English) {
    const std::string_view name = kEnglishWeekdays[index];
    return count > 3 ? std::string(name) : first_characters(name, 3);
  }
  const std::string_view name = kGermanWeekdays[index];
  // Short German names have two letters where English has three: "Mo" against "Mon".
  return count > 3 ? std::string(name) : first_characters(name, 2);
}

std::expected<std::string, ErrorKind> render_date_time(double x, const FormatSection& section) {
  // The test for finite values is what stops NaN, since both comparisons are false for it.
  if (x < 0 || !std::isfinite(x) || x > kLastRenderableSerial) {
    return std::unexpected(ErrorKind::Value);
  }
  const auto& tokens = section.tokens;
  std::uint32_t f = 0;
  bool twelve_hour = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    twelve_hour = twelve_hour || tokens[i].kind == FormatTokenKind::AmPm;
    // Takes the largest number of digits any point in the section asks for; the whole serial is
    // rounded once to that precision.
    f = std::max(f, second_fraction_digits(tokens, i));
  }

  std::int64_t fraction_scale = 1;
  for (std::uint32_t k = 0; k < f; ++k)
    fraction_scale *= 10;
  const double units_per_day = static_cast<double>(kSecondsPerDay * fraction_scale);
  // Rounding comes before the split so that a carry reaches every part: 1.999999 at whole seconds
  // becomes exactly day 2, 00:00:00, not day 1 with 60 seconds. With two fraction digits a day has
  // 8640000 units.
  const auto units = static_cast<std::int64_t>(std::round(x * units_per_day));
  const std::int64_t fraction_units = units % fraction_scale;
  const std::int64_t seconds = units / fraction_scale;
  const std::int64_t day = seconds / kSecondsPerDay;
  // Checked again because rounding can push the last moment of the last day into the next one.
  if (day > kMaxDateSerial) return std::unexpected(ErrorKind::Value);
  const std::int64_t second_of_day = seconds % kSecondsPerDay;
  // The result is used without a check, so the day has to be within range by this point.
  const CivilDate date = *serial_to_date(static_cast<double>(day));
  const std::int32_t weekday = serial_weekday(day);
  const TimeOfDay time = time_of_day(second_of_day);
  std::int32_t shown_hour = time.hour;
  // Hours 0 and 12 both show as 12, and 13 shows as 1.
  if (twelve_hour) shown_hour = time.hour % 12 == 0 ? 12 : time.hour % 12;
  const bool pm = second_of_day >= kNoon;
  // An m of one or two letters means minutes when the nearest date or elapsed token before it is
  // an hour or the nearest after it a second.
  char previous_letter = 0;
  std::size_t next_listed = 0;
  auto next_listed_letter = [&](std::size_t i) {
    // The position found is kept between calls and searched for again only once i has reached it.
    // This works because the loop below moves i forward only, and it keeps the search linear over
    // the whole section.
    if (next_listed <= i) {
      next_listed = i + 1;
      while (next_listed < tokens.size() && !is_listed(tokens[next_listed]))
        ++next_listed;
    }
    return next_listed < tokens.size() ? tokens[next_listed].letter : '\0';
  };

  std::string out;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const FormatToken& token = tokens[i];
    // Saved before the update on the next line; otherwise an m would see itself as the letter
    // before it.
    const char letter_before = previous_letter;
    if (is_listed(token)) previous_letter = token.letter;
    // Longer runs of h or s, and of elapsed letters, are padded to two digits at most.
    const std::size_t short_width = std::min<std::uint32_t>(token.count, 2);
    switch (token.kind) {
      case FormatTokenKind::DatePart:
        switch (token.letter) {
          case 'y':
            // One or two letters give the last two digits of the year, three or more give at least
            // four digits.
            if (token.count <= 2) {
              append_padded(out, date.year % 100, 2);
            } else {
              append_padded(out, date.year, 4);
            }
            break;
          case 'm':
            // In "h:mm" and "mm:ss" the m is minutes, in "d.m.yyyy" it is the month. Three or more
            // letters are a month name whatever stands around them.
            if (token.count <= 2 && (letter_before == 'h' || next_listed_letter(i) == 's')) {
              append_padded(out, time.minute, token.count);
            } else if (token.count <= 2) {
              append_padded(out, date.month, token.count);
            } else {
              out +=
                  month_name(section.language, date.month, std::min<std::uint32_t>(token.count, 5));
            }
            break;
          case 'd':
            if (token.count <= 2) {
              append_padded(out, date.day, token.count);
            } else {
              out +=
                  weekday_name(section.language, weekday, std::min<std::uint32_t>(token.count, 4));
            }
            break;
          case 'h':
            append_padded(out, shown_hour, short_width);
            break;
          // Only s is left here, as the scanner makes date parts from five letters and the other
          // four are handled above.
          default:
            append_padded(out, time.second, short_width);
            break;
        }
        break;
      case FormatTokenKind::Elapsed: {
        // Totals run over the whole serial and do not wrap at a day: 1.5 gives 36 for [h], 2160
        // for [m] and 129600 for [s].
        const std::int64_t total = token.letter == 'h'   ? seconds / 3600
                                   : token.letter == 'm' ? seconds / 60
                                                         : seconds;
        append_padded(out, total, short_width);
        break;
      }
      case FormatTokenKind::AmPm: {
        // The first letter decides the case of the whole marker. The text is "am/pm" or "a/p" in
        // some mix of case, so its length tells the long form from the short one.
        const bool upper = token.text.front() == 'A';
        const bool full = token.text.size() >= 4;
        std::string marker = full ? (pm ? "PM" : "AM") : (pm ? "P" : "A");
        if (!upper) {
          for (char& c : marker)
            c = static_cast<char>(c + 32);
        }
        out += marker;
        break;
      }
      case FormatTokenKind::Point: {
        const std::uint32_t shown = second_fraction_digits(tokens, i);
        out += '.';
        if (shown > 0) {
          std::string padded;
          // Padded to f digits, the precision of the rounding, and then cut to what this point
          // shows: with f at 3 and 45 units, "045" shows as "04" at a point with two placeholders.
          append_padded(padded, fraction_units, f);
          out.append(padded, 0, shown);
          // Skips the placeholders just filled, so that they are not drawn a second time as
          // digits.
          i += shown;
        }
        break;
      }
      case FormatTokenKind::General:
        // Uses the serial as it was passed in, not the rounded one.
        out += format_general(x);
        break;
      default:
        append_token_text(out, token);
        break;
    }
  }
  return out;
}

}  // namespace norva::formula
