/*
 * Evaluates a sheet's conditional formatting rules over a rectangle and returns what each affected
 * cell should show. A rule is first prepared once: its formulas are parsed and its statistics over
 * all its ranges are worked out, with the sorted numbers shared between rules on the same ranges.
 * The prepared rule is then applied cell by cell, in rule order, and the results are merged into
 * one entry per cell. A cache may keep prepared rules between calls; it notices a changed rule by
 * itself but learns of changed cells only through at_revision.
 */
#include "norva/model_sheet/cf_eval.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>

#include "norva/engine_formula/eval.hpp"
#include "norva/engine_formula/functions/datetime.hpp"
#include "norva/engine_formula/transform.hpp"
#include "norva/model_sheet/display.hpp"
#include "norva/model_sheet/workbook.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::model {

namespace {

using formula::Value;

// A plain decimal number: optional sign, digits with an optional point, optional exponent.
std::optional<double> plain_number(std::string_view text) {
  // from_chars does not accept a leading plus, so it is removed here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::string_view body = text;
  if (!body.empty() && body.front() == '-') body.remove_prefix(1);
  // Requiring a digit or point first keeps out words such as "inf" and "nan", which from_chars
  // would read as numbers.
  if (body.empty() ||
      !(std::isdigit(static_cast<unsigned char>(body.front())) || body.front() == '.'))
    return std::nullopt;
  double number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must be used up, so "12%" is refused here and value_number goes on to parse it
  // as a formula.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// Casting a double outside the integer's range is undefined, so both ends are capped before the
// cast and NaN becomes 0. For example, -1.5 gives -2.
std::int64_t saturating_floor(double x) {
  if (std::isnan(x)) return 0;
  const double f = std::floor(x);
  if (f <= static_cast<double>(std::numeric_limits<std::int64_t>::min())) {
    return std::numeric_limits<std::int64_t>::min();
  }
  if (f >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return static_cast<std::int64_t>(f);
}

// Identity of a value for counting duplicates. The type is part of it, so the logical TRUE, the
// error texts and ordinary texts cannot meet under one key.
struct DuplicateKey {
  std::uint8_t type = 0;  // number, text, logical, error
  std::uint64_t bits = 0;
  std::string text;
  friend bool operator==(const DuplicateKey&, const DuplicateKey&) = default;
};
struct DuplicateKeyHash {
  std::size_t operator()(const DuplicateKey& key) const {
    return std::hash<std::uint64_t>{}(key.bits * 31 + key.type) ^
           std::hash<std::string>{}(key.text);
  }
};

// A number's key: its bits, -0 taken as +0.
std::uint64_t number_bits(double x) {
  return std::bit_cast<std::uint64_t>(x == 0 ? 0.0 : x);
}

std::optional<DuplicateKey> duplicate_key(const Value& value) {
  switch (value.kind()) {
    case formula::ValueKind::Number:
      return DuplicateKey{0, number_bits(value.number()), {}};
    case formula::ValueKind::Text:
      // Upper-casing makes "Ab" and "AB" count as the same text.
      return DuplicateKey{1, 0, platform::to_upper(value.as_text())};
    case formula::ValueKind::Bool:
      return DuplicateKey{2, value.as_bool() ? 1u : 0u, {}};
    case formula::ValueKind::Error:
      return DuplicateKey{3, 0, std::string(formula::error_text(value.error()))};
    case formula::ValueKind::Array:
      // An array counts as the value in its top left corner.
      return duplicate_key(formula::top_left_value(value));
    default:
      return std::nullopt;
  }
}

// The rule's cell values: every stored cell inside its ranges (overlaps counted again).
template <class Visit>
void for_each_rule_value(const Workbook& workbook, const std::vector<formula::CellRef>& stored,
                         const std::vector<CellRect>& ranges, Visit&& visit) {
  for (const CellRect& range : ranges) {
    for_each_stored_in(stored, range, [&](const formula::CellRef& cell) {
      Value value = workbook.cell_value_at(cell);
      if (!value.is_empty()) visit(value);
    });
  }
}

// The kind of test a prepared rule runs. Several rule kinds share one form and differ in a flag,
// and Inactive marks a rule that could not be prepared or has no numbers to work on.
enum class Form : std::uint8_t {
  CellIs,
  Expression,
  Text,
  Blanks,
  Errors,
  Top,
  Average,
  Period,
  Duplicates,
  DataBar,
  ColorScale,
  IconSet,
  Inactive
};

enum class TextTestKind : std::uint8_t { Contains, NotContains, Begins, Ends };

// Tells whether an empty cell can match, which decides if evaluate_cf_rules must visit cells
// beyond the used extent. An empty search text is found in any text, hence the three checks for
// it. The numbers are positions in the CfKind variant and are also used by prepare, prepared and
// evaluate_cf_rules, so reordering the variant affects all of them.
bool can_match_blank(const CfKind& kind) {
  switch (kind.index()) {
    case 0:  // cellIs
    case 1:  // expression
    case 3:  // notContainsText
    case 6:  // containsBlanks
    case 9:  // notContainsErrors
      return true;
    case 2:
      return std::get<cf::ContainsText>(kind).text.empty();
    case 4:
      return std::get<cf::BeginsWith>(kind).text.empty();
    case 5:
      return std::get<cf::EndsWith>(kind).text.empty();
    default:
      return false;
  }
}

}  // namespace

// A rule made ready for testing cells. The form decides which of the other fields carry meaning,
// and it stays Inactive until preparation has succeeded.
struct PreparedRule {
  Form form = Form::Inactive;
  CfOperator op = CfOperator::Equal;
  // Parsed as written for the rule's anchor cell; they are shifted for each tested cell.
  std::vector<formula::Expr> exprs;
  std::string text;
  TextTestKind text_test = TextTestKind::Contains;
  bool wanted = true;  // blanks, errors, duplicates (true) or uniques
  // For top and bottom rules the last value that still qualifies; for averages the mean, or the
  // mean moved by a number of standard deviations.
  double threshold = 0;
  bool top = true;  // top, or above for averages
  bool equal = false;
  std::int64_t today = 0;
  TimePeriod period = TimePeriod::Today;
  // Numbers, by far the most common values, are counted in the rule's sorted numbers, where
  // equal ones stand together; the other values by their keys.
  std::shared_ptr<const std::vector<double>> numbers;
  std::unordered_map<DuplicateKey, std::uint32_t, DuplicateKeyHash> counts;
  double lo = 0, hi = 0;  // data bar
  std::vector<std::pair<double, Color>> points;
  std::vector<double> thresholds;
};

// Keeps a copy of the rule beside its prepared form, so that a rule edited or moved to another
// position is recognised by comparison.
struct CfStatsCache::Entry {
  CfRule rule;
  PreparedRule prepared;
};

// The special members are defined here because destroying or moving the entries needs the complete
// Entry type.
CfStatsCache::CfStatsCache() = default;
CfStatsCache::~CfStatsCache() = default;
CfStatsCache::CfStatsCache(CfStatsCache&&) noexcept = default;
CfStatsCache& CfStatsCache::operator=(CfStatsCache&&) noexcept = default;

// Drops all prepared rules when the revision differs. The cache does not look at cell values, so
// this must be called with the new revision before evaluating after cells have changed.
void CfStatsCache::at_revision(std::uint64_t revision) {
  if (revision == revision_) return;
  revision_ = revision;
  entries_.clear();
}

// Interpolates between the two nearest ranks; the list must be sorted and not empty. With 10, 20,
// 30, 40 and p = 50 the rank is 1.5, so the result is 20 + 10 * 0.5 = 25. The min keeps the upper
// neighbour inside the list at p = 100.
double cf_percentile(const std::vector<double>& sorted, double p) {
  const std::size_t n = sorted.size();
  const double rank = static_cast<double>(n - 1) * std::clamp(p / 100, 0.0, 1.0);
  const std::size_t k = static_cast<std::size_t>(std::floor(rank));
  return sorted[k] + (sorted[std::min(k + 1, n - 1)] - sorted[k]) * (rank - static_cast<double>(k));
}

// One evaluation: the workbook, the sheet, and what its rules read, read once.
struct CfEvaluation {
  const Workbook& workbook;
  SheetId sheet;
  CfStatsCache* cache;
  std::optional<std::vector<formula::CellRef>> stored;
  // What one walk over a list of ranges gives: the numbers sorted ascending, and the keys of the
  // other values counted when a duplicates rule over those ranges wants them.
  struct RangeValues {
    std::vector<CellRect> ranges;
    std::shared_ptr<std::vector<double>> numbers;
    std::unordered_map<DuplicateKey, std::uint32_t, DuplicateKeyHash> others;
  };
  std::vector<RangeValues> by_ranges;
  // Must be filled before the first call of values: a walk done without keys is remembered and
  // would be reused without them.
  std::vector<std::vector<CellRect>> keyed_ranges;  // those of the sheet's duplicates rules

  const std::vector<formula::CellRef>& stored_cells() {
    // The stored cells are fetched on first use, so an evaluation whose rules need no statistics
    // does not pay for them.
    if (!stored) stored = workbook.engine.stored_cells(sheet);
    return *stored;
  }

  // Rules over the same ranges share one walk.
  const RangeValues& values(const std::vector<CellRect>& ranges) {
    for (const RangeValues& seen : by_ranges) {
      if (seen.ranges == ranges) return seen;
    }
    // Keys cost a string for each text, so they are built just for ranges that a duplicates rule
    // uses.
    const bool keys = std::ranges::find(keyed_ranges, ranges) != keyed_ranges.end();
    RangeValues out{ranges, std::make_shared<std::vector<double>>(), {}};
    out.numbers->reserve(stored_cells().size());
    for_each_rule_value(workbook, stored_cells(), ranges, [&](const Value& value) {
      if (value.is_number()) {
        out.numbers->push_back(value.number());
      } else if (keys) {
        if (auto key = duplicate_key(value)) ++out.others[std::move(*key)];
      }
    });
    std::ranges::sort(*out.numbers);
    // The returned reference may become invalid when a later call adds another list of ranges.
    return by_ranges.emplace_back(std::move(out));
  }
  // Refers to the vector behind the shared pointer, which stays in place even when by_ranges
  // grows.
  const std::vector<double>& numbers(const std::vector<CellRect>& ranges) {
    return *values(ranges).numbers;
  }

  formula::EvalContext context_at(std::uint32_t row, std::uint32_t col) const {
    return workbook.engine.context_for(formula::CellRef{sheet, row, col});
  }

  // Reads a rule's number setting: a plain number directly, anything else as a formula evaluated
  // at the anchor. Text that does not parse or a result that is not a number gives nothing, which
  // leaves the rule inactive.
  std::optional<double> value_number(std::pair<std::uint32_t, std::uint32_t> anchor,
                                     std::string_view text) const {
    const std::string_view body = trim_rule_text(text);
    if (auto number = plain_number(body)) return number;
    auto parsed = parse_formula_text(body);
    if (!parsed) return std::nullopt;
    const Value result = formula::top_left_value(
        formula::eval_implicit_scalar(*parsed, context_at(anchor.first, anchor.second)));
    auto number = formula::value_to_number(result);
    if (!number) return std::nullopt;
    return *number;
  }

  std::optional<double> resolve(const CfValue& value, const std::vector<double>& sorted,
                                std::pair<std::uint32_t, std::uint32_t> anchor) const {
    // Without numbers there is no scale to place a value on, so even a fixed number resolves to
    // nothing.
    if (sorted.empty()) return std::nullopt;
    const double lo = sorted.front(), hi = sorted.back();
    switch (value.type) {
      case CfValue::Type::Min:
        return lo;
      case CfValue::Type::Max:
        return hi;
      case CfValue::Type::AutoMin:
        // The automatic ends take in zero: numbers from 5 to 20 start at 0, numbers from -3 to 20
        // start at -3.
        return std::min(lo, 0.0);
      case CfValue::Type::AutoMax:
        return std::max(hi, 0.0);
      case CfValue::Type::Num:
      case CfValue::Type::Formula:
        return value_number(anchor, value.value);
      case CfValue::Type::Percent: {
        auto p = value_number(anchor, value.value);
        if (!p) return std::nullopt;
        // A share of the distance between the ends: with 10 and 30, 25 percent gives 15. The
        // percentile case below goes by rank among the values instead.
        return lo + (hi - lo) * *p / 100;
      }
      case CfValue::Type::Percentile: {
        auto p = value_number(anchor, value.value);
        if (!p) return std::nullopt;
        return cf_percentile(sorted, *p);
      }
    }
    return std::nullopt;
  }

  // Each early break or return below leaves the form Inactive, and evaluate_cf_rules then skips
  // the rule.
  PreparedRule prepare(const CfRule& rule) {
    PreparedRule out;
    const auto anchor = rule_anchor(rule.ranges);
    auto parse_all = [&](const std::vector<std::string>& texts, Form form) {
      for (const std::string& text : texts) {
        auto parsed = parse_formula_text(text);
        // One formula that fails to parse gives up the whole rule, since the form is set only
        // after the loop.
        if (!parsed) return;
        out.exprs.push_back(std::move(*parsed));
      }
      out.form = form;
    };
    auto text_test = [&](const std::string& text, TextTestKind test) {
      out.form = Form::Text;
      // Lower-cased once here; apply_rule_to_cell lowers the cell's text to match, which makes the
      // tests ignore case.
      out.text = platform::to_lower(text);
      out.text_test = test;
    };
    switch (rule.kind.index()) {
      case 0: {
        const auto& k = std::get<cf::CellIs>(rule.kind);
        out.op = k.op;
        parse_all(k.formulas, Form::CellIs);
        break;
      }
      case 1:
        parse_all({std::get<cf::Expression>(rule.kind).formula}, Form::Expression);
        break;
      case 2:
        text_test(std::get<cf::ContainsText>(rule.kind).text, TextTestKind::Contains);
        break;
      case 3:
        text_test(std::get<cf::NotContainsText>(rule.kind).text, TextTestKind::NotContains);
        break;
      case 4:
        text_test(std::get<cf::BeginsWith>(rule.kind).text, TextTestKind::Begins);
        break;
      case 5:
        text_test(std::get<cf::EndsWith>(rule.kind).text, TextTestKind::Ends);
        break;
      case 6:
      case 7:
        out.form = Form::Blanks;
        out.wanted = rule.kind.index() == 6;
        break;
      case 8:
      case 9:
        out.form = Form::Errors;
        out.wanted = rule.kind.index() == 8;
        break;
      case 10: {
        const auto& k = std::get<cf::Top10>(rule.kind);
        const std::vector<double>& sorted = numbers(rule.ranges);
        const std::size_t n = sorted.size();
        if (n == 0) break;
        std::uint64_t wanted = k.rank;
        // The percentage is rounded down but yields at least one value: 10 percent of 25 numbers
        // gives 2, of 5 numbers gives 1. The cap comes before the cast so that a huge share stays
        // in range.
        if (k.percent) {
          const double share =
              std::floor(static_cast<double>(k.rank) * static_cast<double>(n) / 100);
          wanted = share >= 4294967295.0 ? 4294967295u : static_cast<std::uint64_t>(share);
          wanted = std::max<std::uint64_t>(wanted, 1);
        }
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(n, wanted));
        out.form = Form::Top;
        out.top = !k.bottom;
        out.threshold = k.bottom ? sorted[count - 1] : sorted[n - count];
        break;
      }
      case 11: {
        const auto& k = std::get<cf::AboveAverage>(rule.kind);
        const std::vector<double>& sorted = numbers(rule.ranges);
        if (sorted.empty()) break;
        double sum = 0;
        for (double x : sorted)
          sum += x;
        const double n = static_cast<double>(sorted.size());
        const double mean = sum / n;
        out.threshold = mean;
        // The spread uses the population form, dividing by n. For 2, 4, 4, 4, 5, 5, 7, 9 the mean
        // is 5 and the deviation 2, so one deviation above gives a threshold of 7.
        if (k.std_dev) {
          double squares = 0;
          for (double x : sorted)
            squares += (x - mean) * (x - mean);
          const double sd = std::sqrt(squares / n);
          const double spread = static_cast<double>(*k.std_dev) * sd;
          out.threshold = k.above ? mean + spread : mean - spread;
        }
        out.form = Form::Average;
        out.top = k.above;
        out.equal = k.equal;
        break;
      }
      case 12: {
        const formula::EvalContext context = context_at(anchor.first, anchor.second);
        out.form = Form::Period;
        out.period = std::get<cf::TimePeriodTest>(rule.kind).period;
        // A clock reading includes the time of day; the floor leaves the day's serial. Without a
        // clock the day is 0.
        out.today = context.clock ? saturating_floor(context.clock()) : 0;
        break;
      }
      case 13:
      case 14: {
        const RangeValues& walked = values(rule.ranges);
        // Sharing the pointer keeps the sorted numbers alive in a cached rule after this
        // evaluation has ended.
        out.numbers = walked.numbers;
        out.counts = walked.others;
        out.form = Form::Duplicates;
        out.wanted = rule.kind.index() == 13;
        break;
      }
      case 15: {
        const auto& k = std::get<cf::DataBar>(rule.kind);
        const std::vector<double>& sorted = numbers(rule.ranges);
        auto lo = resolve(k.min, sorted, anchor);
        auto hi = resolve(k.max, sorted, anchor);
        // Both ends are needed; if either does not resolve, the bar is not drawn.
        if (!lo || !hi) break;
        out.form = Form::DataBar;
        out.lo = *lo;
        out.hi = *hi;
        break;
      }
      case 16: {
        const std::vector<double>& sorted = numbers(rule.ranges);
        for (const ColorPoint& point : std::get<cf::ColorScale>(rule.kind).points) {
          auto at = resolve(point.value, sorted, anchor);
          // One point that cannot be resolved discards the rule, including the points already
          // collected.
          if (!at) return PreparedRule{};
          out.points.push_back({*at, point.color});
        }
        out.form = Form::ColorScale;
        break;
      }
      case 17: {
        const std::vector<double>& sorted = numbers(rule.ranges);
        for (const CfValue& threshold : std::get<cf::IconSet>(rule.kind).thresholds) {
          auto at = resolve(threshold, sorted, anchor);
          if (!at) return PreparedRule{};
          out.thresholds.push_back(*at);
        }
        out.form = Form::IconSet;
        break;
      }
    }
    return out;
  }

  // Returns the rule's prepared form from the cache or, without a cache, from the caller's local,
  // which must live as long as the result is used.
  const PreparedRule& prepared(const CfRule& rule, std::size_t position,
                               std::optional<PreparedRule>& local) {
    // Time period rules bypass the cache because they depend on today's date, which can change
    // while the revision stays the same.
    if (cache == nullptr || rule.kind.index() == 12) return local.emplace(prepare(rule));
    auto& slot = cache->entries_[{sheet, position}];
    // Slots go by sheet and position, so inserting a rule shifts the later ones; the comparison
    // then prepares them afresh.
    if (!slot || slot->rule != rule) {
      slot = std::make_unique<CfStatsCache::Entry>(CfStatsCache::Entry{rule, prepare(rule)});
    }
    return slot->prepared;
  }
};

namespace {

// What the rules so far have given one cell. Once stopped is set, later rules pass the cell by.
struct Entry {
  CfDisplay display;
  bool stopped = false;
};

bool compare_holds(CfOperator op, std::weak_ordering order) {
  switch (op) {
    case CfOperator::Equal:
      return order == 0;
    case CfOperator::NotEqual:
      return order != 0;
    case CfOperator::GreaterThan:
      return order > 0;
    case CfOperator::LessThan:
      return order < 0;
    case CfOperator::GreaterThanOrEqual:
      return order >= 0;
    case CfOperator::LessThanOrEqual:
      return order <= 0;
    // The two range operators end up here as false; cell_is_matches settles them itself and calls
    // this just for single comparisons.
    default:
      return false;
  }
}

// Tests a value against one or two bounds. A wrong number of results or a comparison that fails
// means no match, for NotBetween as well.
bool cell_is_matches(const PreparedRule& prepared, const Value& value,
                     const std::vector<Value>& results) {
  const bool two = prepared.op == CfOperator::Between || prepared.op == CfOperator::NotBetween;
  if (results.empty() || results.size() > 2 || (two && results.size() != 2)) return false;
  auto to_first = formula::compare_values(value, results[0]);
  if (!to_first) return false;
  if (!two) return compare_holds(prepared.op, *to_first);
  auto to_second = formula::compare_values(value, results[1]);
  auto bounds = formula::compare_values(results[0], results[1]);
  if (!to_second || !bounds) return false;
  // The bounds may come in either order. With 10 and 5 and the value 7, the second result becomes
  // the lower bound and the first the upper, so 7 is inside.
  const auto to_lo = *bounds > 0 ? *to_second : *to_first;
  const auto to_hi = *bounds > 0 ? *to_first : *to_second;
  const bool inside = to_lo >= 0 && to_hi <= 0;
  return prepared.op == CfOperator::Between ? inside : !inside;
}

bool is_blank(const Value& value, bool& is_error) {
  is_error = value.is_error();
  if (value.is_empty()) return true;
  // Text that is empty after trimming counts as blank, not just a truly empty cell.
  if (value.is_text()) return trim_rule_text(value.as_text()).empty();
  return false;
}

// Adds a style property by property without replacing what is set, so the earlier rule wins. If
// the first rule sets bold and the second bold and a fill, the cell takes only the fill from the
// second.
void merge_dxf(std::optional<DxfStyle>& into, const DxfStyle& from) {
  // Returning early keeps an empty style from creating an entry that would make the cell look
  // formatted.
  if (from == DxfStyle{}) return;
  if (!into) {
    into = from;
    return;
  }
  DxfStyle& d = *into;
  if (!d.number_format) d.number_format = from.number_format;
  if (!d.font_color) d.font_color = from.font_color;
  if (!d.fill) d.fill = from.fill;
  if (!d.bold) d.bold = from.bold;
  if (!d.italic) d.italic = from.italic;
  if (!d.underline) d.underline = from.underline;
  if (!d.strike) d.strike = from.strike;
  for (auto side : {&Borders::left, &Borders::right, &Borders::top, &Borders::bottom,
                    &Borders::diagonal_up, &Borders::diagonal_down}) {
    if (!(d.borders.*side)) d.borders.*side = from.borders.*side;
  }
}

// Theme colours are resolved against the default theme, and any kind other than these two gives
// black.
Rgb rgb_of(const Color& color) {
  if (const auto* rgb = std::get_if<Rgb>(&color)) return *rgb;
  if (const auto* theme = std::get_if<ThemeColor>(&color)) {
    return apply_tint_to_rgb(default_theme().slot(theme->slot), theme->tint);
  }
  return Rgb{0, 0, 0};
}

}  // namespace

bool in_time_period(TimePeriod period, std::int64_t day, std::int64_t today) {
  // The first day of today's week, where weeks start at serials 1, 8, 15 and so on: today = 10
  // gives 8, and this week is 8 to 14. Adding 7 before the second remainder keeps it from going
  // negative when today is below 1.
  const std::int64_t w = today - (((today - 1) % 7) + 7) % 7;
  auto month_of = [](std::int64_t serial) -> std::optional<std::int64_t> {
    auto date = formula::serial_to_date(static_cast<double>(serial));
    if (!date) return std::nullopt;
    // Counting months from year 0 makes neighbours differ by 1 across a year's end: December 2023
    // is 24287 and January 2024 is 24288.
    return std::int64_t{date->year} * 12 + date->month - 1;
  };
  auto months_apart = [&](std::int64_t shift) {
    auto m_day = month_of(day), m_today = month_of(today);
    // A day that has no date, on either side, matches no month.
    return m_day && m_today && *m_day == *m_today + shift;
  };
  switch (period) {
    case TimePeriod::Yesterday:
      return day == today - 1;
    case TimePeriod::Today:
      return day == today;
    case TimePeriod::Tomorrow:
      return day == today + 1;
    case TimePeriod::Last7Days:
      return today - 6 <= day && day <= today;
    case TimePeriod::LastWeek:
      return w - 7 <= day && day < w;
    case TimePeriod::ThisWeek:
      return w <= day && day < w + 7;
    case TimePeriod::NextWeek:
      return w + 7 <= day && day < w + 14;
    case TimePeriod::LastMonth:
      return months_apart(-1);
    case TimePeriod::ThisMonth:
      return months_apart(0);
    case TimePeriod::NextMonth:
      return months_apart(1);
  }
  return false;
}

// Works out the bar as a stretch from 0 to 1 of the cell's width. With an axis the bar grows from
// it to either side; without one it starts at the edge. The ends may be given in either order, and
// the value is clamped between them.
CfBar bar_for_value(const cf::DataBar& rule, double lo, double hi, double x) {
  const double low = std::min(lo, hi), high = std::max(lo, hi);
  const double g = std::clamp(x, low, high);
  const double min_len = rule.min_length / 100.0, max_len = rule.max_length / 100.0;
  CfBar bar;
  double a = 0, b = 0;
  std::optional<double> t;
  double positive = 0, negative = 0;
  if (rule.axis == DataBarAxis::Automatic && low < 0) {
    // The axis stands where zero falls: with -50 and 150 it is 50 / 200 = 0.25. If no value is
    // above zero it moves to the far end.
    t = high <= 0 ? 1.0 : -low / (high - low);
    positive = std::max(high, 0.0);
    negative = -std::min(low, 0.0);
  } else if (rule.axis == DataBarAxis::Midpoint) {
    t = 0.5;
    // Both halves use the larger magnitude as their scale, so equal distances from zero give equal
    // lengths.
    positive = negative = std::max(std::abs(low), std::abs(high));
  }
  if (t) {
    if (g >= 0) {
      a = *t;
      // With the axis at 0.25, a positive reach of 150, a full maximum length and the value 75,
      // the bar ends at 0.25 + 0.75 * 0.5 = 0.625. The minimum length plays no part when there is
      // an axis.
      b = *t + (1 - *t) * (positive > 0 ? g / positive : 0) * max_len;
    } else {
      a = *t - (negative > 0 ? -g / negative : 0) * *t * max_len;
      b = *t;
    }
    const bool mirrored = rule.direction == DataBarDirection::RightToLeft;
    bar.axis = mirrored ? 1 - *t : *t;
    bar.axis_color = rule.axis_color.value_or(Color{Rgb{0, 0, 0}});
  } else {
    // Equal ends leave no distance to divide by, so the bar takes the maximum length. Otherwise,
    // with ends 0 and 100, lengths of 10 and 90 percent and the value 25, it reaches 0.1 + 0.8 *
    // 0.25 = 0.3.
    const double f = high > low ? (g - low) / (high - low) : 1;
    b = min_len + (max_len - min_len) * f;
  }
  // The sign is taken from the value itself, not the clamped one, so a negative value keeps its
  // colour even where the scale starts above zero.
  if (x < 0) {
    bar.color = rule.negative_color.value_or(Color{Rgb{255, 0, 0}});
    bar.border = rule.negative_border ? rule.negative_border : rule.border;
  } else {
    bar.color = rule.color;
    bar.border = rule.border;
  }
  bar.negative = x < 0;
  bar.gradient = rule.gradient;
  if (rule.direction == DataBarDirection::RightToLeft) {
    // Mirroring swaps the ends as well, so that from still lies before to.
    bar.from = 1 - b;
    bar.to = 1 - a;
  } else {
    bar.from = a;
    bar.to = b;
  }
  bar.from = std::clamp(bar.from, 0.0, 1.0);
  bar.to = std::clamp(bar.to, 0.0, 1.0);
  return bar;
}

// Blends between the two points around x; values beyond the ends take the end colours. From red at
// 0 to blue at 10, x = 2.5 gives red 191 and blue 64 after rounding.
Color color_scale_color(const std::vector<std::pair<double, Color>>& points, double x) {
  if (points.empty()) return AutoColor{};
  if (x <= points.front().first) return points.front().second;
  if (x >= points.back().first || points.size() == 1) return points.back().second;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const auto& [s0, c0] = points[i];
    const auto& [s1, c1] = points[i + 1];
    if (x == s0) return c0;
    // Asking for s1 above s0 keeps the division below from being by zero when two points share a
    // position.
    if (s1 > x && s1 > s0) {
      const double f = (x - s0) / (s1 - s0);
      const Rgb a = rgb_of(c0), b = rgb_of(c1);
      auto mix = [f](std::uint8_t from, std::uint8_t to) {
        const double v = std::round(from + (to - from) * f);
        return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
      };
      return Rgb{mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue)};
    }
  }
  return points.back().second;
}

// Returns the index of the highest threshold reached in an unbroken run. The first threshold is
// not tested, so a value below it still gets 0. With 0, 33, 67 the value 50 reaches 1.
std::size_t reached_thresholds(const std::vector<double>& thresholds,
                               const std::vector<bool>& greater, double x) {
  std::size_t count = 0;
  for (std::size_t i = 1; i < thresholds.size(); ++i) {
    // A threshold without an entry in greater is reached by an equal value.
    const bool strict = i < greater.size() && greater[i];
    if (strict ? !(x > thresholds[i]) : !(x >= thresholds[i])) break;
    count = i;
  }
  return count;
}

namespace {

// Whether the rule counts as matched for the cell; the entry takes what the rule gives it.
bool apply_rule_to_cell(CfEvaluation& eval, const PreparedRule& prepared, const CfRule& rule,
                        std::pair<std::uint32_t, std::uint32_t> anchor, std::uint32_t row,
                        std::uint32_t col, Entry& entry) {
  const Value value = eval.workbook.cell_value_at(formula::CellRef{eval.sheet, row, col});
  auto formula_results = [&] {
    std::vector<Value> results;
    const formula::EvalContext context = eval.context_at(row, col);
    for (const formula::Expr& expr : prepared.exprs) {
      // Relative references follow the cell: a rule anchored at B2 that refers to A2 reads A5 when
      // B5 is tested.
      const formula::Expr moved = formula::offset_formula(expr, std::int64_t{row} - anchor.first,
                                                          std::int64_t{col} - anchor.second);
      results.push_back(formula::top_left_value(formula::eval_implicit_scalar(moved, context)));
    }
    return results;
  };
  bool matched = false;
  switch (prepared.form) {
    case Form::CellIs:
      matched = cell_is_matches(prepared, value, formula_results());
      break;
    case Form::Expression: {
      const std::vector<Value> results = formula_results();
      matched = !results.empty() && value_is_true(results.front());
      break;
    }
    case Form::Text: {
      const Value scalar = formula::top_left_value(value);
      if (scalar.is_error()) {
        // An error has no text to search, so of the text tests only "does not contain" matches it.
        matched = prepared.text_test == TextTestKind::NotContains;
        break;
      }
      auto text = formula::value_to_text(scalar);
      if (!text) break;
      const std::string lowered = platform::to_lower(*text);
      const std::string& needle = prepared.text;
      switch (prepared.text_test) {
        case TextTestKind::Contains:
          matched = lowered.find(needle) != std::string::npos;
          break;
        case TextTestKind::NotContains:
          matched = lowered.find(needle) == std::string::npos;
          break;
        case TextTestKind::Begins:
          matched = lowered.starts_with(needle);
          break;
        case TextTestKind::Ends:
          matched = lowered.ends_with(needle);
          break;
      }
      break;
    }
    case Form::Blanks: {
      bool error = false;
      const bool blank = is_blank(value, error);
      // Errors match neither the blank rule nor its opposite.
      matched = !error && blank == prepared.wanted;
      break;
    }
    case Form::Errors:
      matched = value.is_error() == prepared.wanted;
      break;
    case Form::Top:
      // Values equal to the threshold match too, so ties can bring in more cells than the rank
      // asked for.
      matched = value.is_number() && (prepared.top ? value.number() >= prepared.threshold
                                                   : value.number() <= prepared.threshold);
      break;
    case Form::Average:
      if (!value.is_number()) break;
      matched = (prepared.equal && value.number() == prepared.threshold) ||
                (prepared.top ? value.number() > prepared.threshold
                              : value.number() < prepared.threshold);
      break;
    case Form::Period:
      matched = value.is_number() &&
                in_time_period(prepared.period, saturating_floor(value.number()), prepared.today);
      break;
    case Form::Duplicates: {
      std::optional<std::uint32_t> count;
      if (value.is_number()) {
        const auto [first, last] = std::ranges::equal_range(*prepared.numbers, value.number());
        // Equal numbers stand together in the sorted list, so the length of their stretch is the
        // count.
        if (first != last) count = static_cast<std::uint32_t>(last - first);
      } else if (auto key = duplicate_key(value)) {
        auto found = prepared.counts.find(*key);
        if (found != prepared.counts.end()) count = found->second;
      }
      // An empty cell has no key and so no count, and is neither a duplicate nor unique.
      if (!count) break;
      matched = prepared.wanted ? *count >= 2 : *count < 2;
      break;
    }
    case Form::DataBar: {
      if (!value.is_number()) return false;
      const auto& k = std::get<cf::DataBar>(rule.kind);
      // The first bar a cell receives stays. A later one still counts as matched, which matters
      // for its stop setting. Colour scales and icons below work the same way.
      if (!entry.display.bar) {
        entry.display.bar = bar_for_value(k, prepared.lo, prepared.hi, value.number());
        if (!k.show_value) entry.display.hide_value = true;
      }
      return true;
    }
    case Form::ColorScale:
      if (!value.is_number()) return false;
      if (!entry.display.color) {
        entry.display.color = color_scale_color(prepared.points, value.number());
      }
      return true;
    case Form::IconSet: {
      if (!value.is_number()) return false;
      const auto& k = std::get<cf::IconSet>(rule.kind);
      if (!entry.display.icon) {
        const std::size_t reached =
            reached_thresholds(prepared.thresholds, k.greater, value.number());
        const std::size_t n = prepared.thresholds.size();
        // With three thresholds, reversing turns icon 0 into 2 and leaves 1 in place.
        const std::size_t icon = k.reverse ? (n == 0 ? 0 : n - 1) - reached : reached;
        entry.display.icon = static_cast<std::uint8_t>(icon);
        entry.display.icon_set = k.set;
        if (!k.show_value) entry.display.hide_value = true;
      }
      return true;
    }
    case Form::Inactive:
      return false;
  }
  if (matched && rule.dxf) merge_dxf(entry.display.dxf, *rule.dxf);
  return matched;
}

}  // namespace

// Applies the rules in list order to the part of the sheet inside rect. The statistics still come
// from the rules' full ranges, so a cell looks the same whichever rectangle is asked for.
std::vector<CfCell> evaluate_cf_rules(const Workbook& workbook, SheetId sheet, const CellRect& rect,
                                      CfStatsCache* cache) {
  std::vector<CfCell> out;
  const std::vector<CfRule>& rules = sheet_cf_rules(workbook, sheet);
  if (rules.empty() || !workbook.is_live(sheet)) return out;
  const auto extent = workbook.used_extent(sheet);
  CfEvaluation eval{workbook, sheet, cache, std::nullopt, {}, {}};
  for (const CfRule& rule : rules) {
    if (rule.kind.index() == 13 || rule.kind.index() == 14)
      eval.keyed_ranges.push_back(rule.ranges);
  }
  // The ordered map makes the result come out by row and then by column.
  std::map<std::pair<std::uint32_t, std::uint32_t>, Entry> entries;
  for (std::size_t position = 0; position < rules.size(); ++position) {
    const CfRule& rule = rules[position];
    std::vector<CellRect> pieces;
    const bool blanks_too = can_match_blank(rule.kind);
    for (const CellRect& range : rule.ranges) {
      CellRect piece{std::max(range.r0, rect.r0), std::max(range.c0, rect.c0),
                     std::min(range.r1, rect.r1), std::min(range.c1, rect.c1)};
      // Rules that cannot match an empty cell are cut to the used extent, so a rule on whole
      // columns does not visit each empty row. A sheet with nothing in use leaves them no cells.
      if (!blanks_too) {
        if (!extent) continue;
        piece.r1 = std::min(piece.r1, extent->first);
        piece.c1 = std::min(piece.c1, extent->second);
      }
      // A range that misses the rectangle comes out with its first row or column after its last
      // and is dropped here.
      if (piece.r0 <= piece.r1 && piece.c0 <= piece.c1) pieces.push_back(piece);
    }
    // Checked before preparing, so a rule with no cell in the rectangle costs no walk over its
    // ranges.
    if (pieces.empty()) continue;
    const auto anchor = rule_anchor(rule.ranges);
    std::optional<PreparedRule> local;
    const PreparedRule& prepared = eval.prepared(rule, position, local);
    if (prepared.form == Form::Inactive) continue;
    for (const CellRect& piece : pieces) {
      for (std::uint32_t row = piece.r0; row <= piece.r1; ++row) {
        for (std::uint32_t col = piece.c0; col <= piece.c1; ++col) {
          Entry& entry = entries[{row, col}];
          if (entry.stopped) continue;
          // The rule is applied first and the stop setting read afterwards, so that a rule without
          // it still leaves its formatting.
          if (apply_rule_to_cell(eval, prepared, rule, anchor, row, col, entry) &&
              rule.stop_if_true) {
            entry.stopped = true;
          }
        }
      }
    }
  }
  for (auto& [place, entry] : entries) {
    // Cells that were visited but received nothing have an entry too and are left out here.
    if (entry.display.empty()) continue;
    const formula::CellRef cell{sheet, place.first, place.second};
    if (entry.display.dxf && entry.display.dxf->number_format) {
      const Value value = workbook.cell_value_at(cell);
      if (!value.is_empty()) {
        // Formatting waits until all rules are merged, because only then is it settled which
        // number format the cell has.
        entry.display.display = format_cell_value_text(value, *entry.display.dxf->number_format);
      }
    }
    out.push_back({cell, std::move(entry.display)});
  }
  return out;
}

}  // namespace norva::model
