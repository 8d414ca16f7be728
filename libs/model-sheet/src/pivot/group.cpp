/*
 * Turns the numbers or dates of a cache field into buckets: it counts them, writes their labels
 * and finds the bucket of a value. A generated item list runs from a "<start" item through the
 * buckets to a ">end" item, with a blank last if the base field has blanks. group_item_index
 * computes positions in that layout instead of searching the labels, so group_item_count,
 * bucket_items and date_group_items have to agree on order and count. regroup_fields ties the
 * steps together: it first takes automatic bounds from field_number_range, then rebuilds the items
 * from them. Groups of the ItemsGroup kind get no generated list.
 */
#include "norva/model_sheet/pivot/group.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "norva/engine_formula/value.hpp"
#include "norva/model_sheet/display.hpp"

namespace norva::model {

namespace {

constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// The day grouping always has 29 February.
constexpr std::uint32_t kLeapMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr std::string_view kDateFormat = "m/d/yyyy";
constexpr double kMaxQuotient = 4'294'967'295.0;
// Serials beyond this many days are far past any calendar a sheet shows; clamping them keeps
// the integer arithmetic defined.
constexpr double kMaxSerialDays = 1e12;

// A floored quotient as the bucket arithmetic takes it: 0 when negative or not a number.
std::uint32_t clamped_floor(double value) {
  if (!(value > 0)) return 0;
  // The cap comes before the cast because converting a double that does not fit the integer type
  // is undefined.
  return static_cast<std::uint32_t>(std::min(std::floor(value), kMaxQuotient));
}

// Rounds toward the earlier day, so -0.5 gives -1. NaN becomes 0, and infinities end at the clamp
// limits.
std::int64_t whole_days(double serial) {
  if (std::isnan(serial)) return 0;
  return static_cast<std::int64_t>(std::clamp(std::floor(serial), -kMaxSerialDays, kMaxSerialDays));
}

// Days since 1970-01-01 to a proleptic Gregorian date.
void civil_from_days(std::int64_t days, std::int64_t& year, std::uint32_t& month,
                     std::uint32_t& day) {
  // Shifts the count to begin on 1 March of year 0, which puts a leap day at the end of its
  // counting year. For day 0 this gives 719468: era 4, day 135080 of the era, year 369 of the era
  // and day 306 of that year, which comes out as 1 January 1970.
  days += 719468;
  // Integer division truncates toward zero, so negative days are lowered first to land in the
  // earlier era.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<std::uint32_t>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts months from March: 0 to 9 are March to December, 10 and 11 are January and February,
  // which belong to the next calendar year.
  month = static_cast<std::uint32_t>(mp < 10 ? mp + 3 : mp - 9);
  year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

// 1899-12-30 counted from 1970-01-01.
constexpr std::int64_t kSerialEpoch = -25569;

std::string general_text(double number) {
  return format_cell_value(formula::Value(number), std::nullopt).text();
}

std::string date_text(double serial) {
  return format_cell_value(formula::Value(serial), kDateFormat).text();
}

bool is_whole(double value) {
  return std::isfinite(value) && std::floor(value) == value;
}

// Takes the month counted from 1. 1 March is 31 + 29 + 1 = 61 whether or not the year is a leap
// year, so a date keeps one bucket across years.
std::uint32_t day_of_leap_year(std::uint32_t month, std::uint32_t day) {
  std::uint32_t before = 0;
  for (std::uint32_t index = 0; index + 1 < month; ++index)
    before += kLeapMonthDays[index];
  return before + day;
}

// Writes the labels of the buckets without the two outer items. For the same group the number of
// labels must equal group_item_count; units with a fixed number of buckets ignore the count passed
// in.
std::vector<PivotItem> bucket_items(const FieldGroup& group, std::uint32_t count) {
  std::vector<PivotItem> items;
  auto add = [&](std::string label) { items.push_back(PivotItem::of_text(std::move(label))); };
  auto add_all = [&](std::vector<std::string> labels) {
    for (std::string& label : labels)
      add(std::move(label));
  };
  if (const auto* number = std::get_if<NumberGroup>(&group.kind)) {
    // With a whole start and step the upper label stops one short of the next bucket: start 0 and
    // interval 10 give "0-9" and "10-19", while interval 2.5 gives "0-2.5".
    const bool whole = is_whole(number->start) && is_whole(number->interval);
    for (std::uint32_t k = 0; k < count; ++k) {
      const double lo = number->start + k * number->interval;
      const double hi = whole ? lo + number->interval - 1 : lo + number->interval;
      add(general_text(lo) + "-" + general_text(hi));
    }
    return items;
  }
  const DateRangeGroup& date = std::get<DateRangeGroup>(group.kind);
  switch (date.by) {
    case DateGroupBy::seconds:
    case DateGroupBy::minutes:
      for (std::uint32_t k = 0; k < 60; ++k)
        add(std::string(":") + (k < 10 ? "0" : "") + std::to_string(k));
      break;
    case DateGroupBy::hours:
      add_all(hour_labels(0, 24));
      break;
    case DateGroupBy::days:
      if (date.interval < 2) {
        for (std::uint32_t month = 0; month < 12; ++month)
          add_all(day_labels(month, 1, kLeapMonthDays[month]));
      } else {
        // Ranges run over whole days: a start of 45000.3 with interval 7 covers days 45000 to
        // 45006, then 45007 to 45013. group_item_index counts from the same floored start.
        const double first = std::floor(date.start);
        for (std::uint32_t k = 0; k < count; ++k) {
          const double lo = first + static_cast<double>(k) * date.interval;
          add(date_text(lo) + " - " + date_text(lo + date.interval - 1));
        }
      }
      break;
    case DateGroupBy::months:
      for (std::string_view month : kMonths)
        add(std::string(month));
      break;
    case DateGroupBy::quarters:
      for (int quarter = 1; quarter <= 4; ++quarter)
        add("Qtr" + std::to_string(quarter));
      break;
    case DateGroupBy::years:
      add_all(year_labels(serial_date_time(date.start).year, count));
      break;
  }
  return items;
}

bool base_has_blank(const PivotCache& cache, std::uint32_t base) {
  for (std::size_t record = 0; record < cache.records.size(); ++record) {
    if (cache.records.kind(record, base) == PivotItem::Kind::blank) return true;
  }
  return false;
}

ModelError cannot_group(std::string_view why) {
  return ModelError::with_text(ModelErrorKind::InvalidPivot,
                               "cannot group that selection: " + std::string(why));
}

}  // namespace

SerialDateTime serial_date_time(double serial) {
  std::int64_t day = whole_days(serial);
  const double fraction = std::isfinite(serial) ? serial - std::floor(serial) : 0;
  std::int64_t seconds = std::llround(fraction * 86'400);
  // Rounding to the nearest second can reach 86400 just before midnight; that is carried over as
  // 00:00:00 of the next day.
  if (seconds > 86'399) {
    ++day;
    seconds -= 86'400;
  }
  SerialDateTime out;
  if (day == 60) {
    out.year = 1900;
    out.month = 2;
    out.day = 29;
    return out;
  }
  // Serial day 60 is 29 February 1900, a date the Gregorian calendar lacks, so it is answered
  // above without conversion. Serials before it need one extra day to fit the epoch: serial 1
  // becomes 2 days after 1899-12-30, which is 1 January 1900.
  if (day < 61) ++day;
  civil_from_days(kSerialEpoch + day, out.year, out.month, out.day);
  out.hour = static_cast<std::uint32_t>(seconds / 3600);
  out.minute = static_cast<std::uint32_t>((seconds / 60) % 60);
  out.second = static_cast<std::uint32_t>(seconds % 60);
  return out;
}

// Counts the buckets between the two outer items. Number and date groups give at least 1, which
// group_item_index needs when it subtracts 1 from the count; an ItemsGroup gives 0.
std::uint32_t group_item_count(const FieldGroup& group) {
  if (const auto* number = std::get_if<NumberGroup>(&group.kind)) {
    if (number->start > number->end || !(number->interval > 0)) return 1;
    // The extra bucket holds the end itself: 0 to 100 by 10 gives 10 + 1 = 11. The sum is made in
    // 64 bits so that it cannot wrap before the cap applies.
    const std::uint64_t q = clamped_floor((number->end - number->start) / number->interval);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(q + 1, kMaxGroupBuckets));
  }
  const auto* date = std::get_if<DateRangeGroup>(&group.kind);
  if (!date) return 0;
  switch (date->by) {
    case DateGroupBy::seconds:
    case DateGroupBy::minutes:
      return 60;
    case DateGroupBy::hours:
      return 24;
    case DateGroupBy::months:
      return 12;
    case DateGroupBy::quarters:
      return 4;
    case DateGroupBy::days: {
      if (date->interval < 2) return 366;
      const std::int64_t span = whole_days(date->end) - whole_days(date->start);
      // An end before the start counts as a span of 0. Days 45000 to 45020 by 7 give 20 / 7 + 1 =
      // 3 buckets.
      const std::uint64_t n = std::clamp<std::int64_t>(span, 0, 4'294'967'295);
      const std::uint64_t q = n / date->interval;
      return q < kMaxGroupBuckets - 1 ? static_cast<std::uint32_t>(q + 1) : kMaxGroupBuckets;
    }
    case DateGroupBy::years: {
      const std::int64_t y1 = serial_date_time(date->start).year;
      const std::int64_t y2 = serial_date_time(std::max(date->start, date->end)).year;
      const std::int64_t count = y2 - y1 + 1;
      return count >= 2 ? static_cast<std::uint32_t>(std::min<std::int64_t>(count, kMaxGroupYears))
                        : 1;
    }
  }
  return 0;
}

std::vector<PivotItem> date_group_items(const FieldGroup& group, const PivotCache& cache,
                                        std::uint32_t base) {
  if (std::holds_alternative<ItemsGroup>(group.kind)) return {};
  const bool dates = std::holds_alternative<DateRangeGroup>(group.kind);
  const double start =
      dates ? std::get<DateRangeGroup>(group.kind).start : std::get<NumberGroup>(group.kind).start;
  const double end =
      dates ? std::get<DateRangeGroup>(group.kind).end : std::get<NumberGroup>(group.kind).end;
  std::vector<PivotItem> items;
  items.push_back(PivotItem::of_text("<" + (dates ? date_text(start) : general_text(start))));
  for (PivotItem& item : bucket_items(group, group_item_count(group)))
    items.push_back(std::move(item));
  items.push_back(PivotItem::of_text(">" + (dates ? date_text(end) : general_text(end))));
  // The blank goes last so that its presence does not shift the computed positions.
  if (base_has_blank(cache, base)) items.push_back(PivotItem::blank());
  return items;
}

// Finds the place of a base value in items: 0 below the start, 1 to count for the buckets, count +
// 1 above the end. A blank is looked up in the list, and kinds other than number and blank have no
// place.
std::optional<std::uint32_t> group_item_index(const FieldGroup& group, const PivotItem& value,
                                              const std::vector<PivotItem>& items) {
  if (value.kind == PivotItem::Kind::blank) {
    for (std::size_t index = items.size(); index-- > 0;) {
      if (items[index].kind == PivotItem::Kind::blank) return static_cast<std::uint32_t>(index);
    }
    return std::nullopt;
  }
  if (value.kind != PivotItem::Kind::number || std::holds_alternative<ItemsGroup>(group.kind))
    return std::nullopt;
  const std::uint32_t count = group_item_count(group);
  const double v = value.number;
  std::uint64_t index = 0;
  if (const auto* number = std::get_if<NumberGroup>(&group.kind)) {
    if (v < number->start) return 0;
    if (v > number->end) {
      index = std::uint64_t{count} + 1;
    } else {
      // 25 with start 0 and interval 10 gives 2 + 1 = 3, the "20-29" item. The cap at count - 1
      // puts values past a limited number of buckets into the last one.
      index = std::min(clamped_floor((v - number->start) / number->interval), count - 1) + 1;
    }
  } else {
    const DateRangeGroup& date = std::get<DateRangeGroup>(group.kind);
    if (v < date.start) return 0;
    if (v > date.end) {
      index = std::uint64_t{count} + 1;
    } else {
      const SerialDateTime parts = serial_date_time(v);
      switch (date.by) {
        case DateGroupBy::seconds:
          index = parts.second + 1;
          break;
        case DateGroupBy::minutes:
          index = parts.minute + 1;
          break;
        case DateGroupBy::hours:
          index = parts.hour + 1;
          break;
        case DateGroupBy::days:
          if (date.interval > 1) {
            const std::int64_t span = whole_days(v) - whole_days(date.start);
            const std::uint64_t d = std::clamp<std::int64_t>(span, 0, 4'294'967'295);
            index = std::min<std::uint64_t>(d / date.interval, count - 1) + 1;
          } else {
            // The day number already starts at 1, so nothing is added: 1 January falls right after
            // the "<start" item.
            index = day_of_leap_year(parts.month, parts.day);
          }
          break;
        case DateGroupBy::months:
          index = parts.month;
          break;
        case DateGroupBy::quarters:
          index = (parts.month - 1) / 3 + 1;
          break;
        case DateGroupBy::years: {
          const std::int64_t years = parts.year - serial_date_time(date.start).year;
          index = std::min<std::uint64_t>(years > 0 ? years : 0, count - 1) + 1;
          break;
        }
      }
    }
  }
  // items comes from the caller and may be shorter than this group calls for, so the position is
  // checked before it is returned.
  if (index >= items.size()) return std::nullopt;
  return static_cast<std::uint32_t>(index);
}

// Gives the lowest and highest number of a field for use as automatic bounds. Missing entries,
// blanks and NaN are passed over; an entry of another kind, or no number at all, is an error.
std::expected<std::pair<double, double>, ModelError> field_number_range(const PivotCache& cache,
                                                                        std::uint32_t field) {
  double lowest = std::numeric_limits<double>::infinity();
  double highest = -std::numeric_limits<double>::infinity();
  bool any = false;
  for (std::size_t record = 0; record < cache.records.size(); ++record) {
    if (!cache.records.has_entry(record, field)) continue;
    switch (cache.records.kind(record, field)) {
      case PivotItem::Kind::blank:
        continue;
      case PivotItem::Kind::number: {
        const double number = cache.records.number(record, field);
        if (std::isnan(number)) continue;
        lowest = std::min(lowest, number);
        highest = std::max(highest, number);
        any = true;
        continue;
      }
      default:
        return std::unexpected(cannot_group("the field holds text"));
    }
  }
  if (!any) return std::unexpected(cannot_group("no numbers"));
  return std::pair{lowest, highest};
}

void regroup_fields(PivotCache& cache) {
  for (CacheField& field : cache.fields) {
    if (!field.group || std::holds_alternative<ItemsGroup>(field.group->kind)) continue;
    FieldGroup& group = *field.group;
    // If the base field has no usable range, the bounds stay as they were and the items below are
    // still rebuilt from them.
    if (auto range = field_number_range(cache, group.base)) {
      std::visit(
          [&](auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (!std::is_same_v<Kind, ItemsGroup>) {
              constexpr bool dates = std::is_same_v<Kind, DateRangeGroup>;
              // A date start drops its time of day so that ranges begin at midnight. The end keeps
              // its time: with a highest value of 45010.6, an end of 45010 would send that value
              // to the ">end" item.
              if (kind.auto_start) kind.start = dates ? std::floor(range->first) : range->first;
              if (kind.auto_end) kind.end = range->second;
            }
          },
          group.kind);
    }
    field.shared_items = date_group_items(group, cache, group.base);
  }
}

// month counts from 0 here, unlike in day_of_leap_year, and last is included: month 0 with days 1
// to 3 gives "1-Jan" to "3-Jan".
std::vector<std::string> day_labels(std::uint32_t month, std::uint32_t first, std::uint32_t last) {
  std::vector<std::string> labels;
  for (std::uint32_t day = first; day <= last; ++day)
    labels.push_back(std::to_string(day) + "-" + std::string(kMonths[month % 12]));
  return labels;
}

// end is excluded. Hour 0 is "12 AM", 12 is "12 PM" and 13 is "1 PM".
std::vector<std::string> hour_labels(std::uint32_t first, std::uint32_t end) {
  std::vector<std::string> labels;
  for (std::uint32_t hour = first; hour < end; ++hour) {
    const std::uint32_t shown = hour % 12 == 0 ? 12 : hour % 12;
    labels.push_back(std::to_string(shown) + (hour < 12 ? " AM" : " PM"));
  }
  return labels;
}

std::vector<std::string> year_labels(std::int64_t first, std::uint32_t count) {
  std::vector<std::string> labels;
  labels.reserve(count);
  for (std::uint32_t index = 0; index < count; ++index)
    labels.push_back(std::to_string(first + index));
  return labels;
}

}  // namespace norva::model
