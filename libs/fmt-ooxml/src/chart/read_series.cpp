// Reading chart series: data references with their caches, points, label ranges, error bars and
// trendlines.

#include <algorithm>
#include <cmath>

#include "chart_read.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::ooxml {

using namespace coremodel;
using chart_read::child_number;
using chart_read::child_val;
using chart_read::flag_child;

namespace {

bool explosion_is_zero(const XmlNode& node) {
  const auto value = node_val(node);
  return value && attr_int(*value) == 0;
}

// Keeps the point's fill, line and marker, then walks the children again just to report what the
// model does not hold. A point without a usable idx is skipped with no report, and two points with
// the same idx both stay in the list.
void read_data_point(const XmlNode& d_pt, Series& series, ChartReadContext& context) {
  const auto idx_text = child_val(d_pt, "idx");
  const auto idx = idx_text ? strict_index(*idx_text) : std::nullopt;
  // The range test has to come before the narrowing cast: 4294967296 would wrap to 0 and put the
  // formatting on the first point.
  if (!idx || *idx > UINT32_MAX) return;
  DataPoint point;
  point.idx = static_cast<std::uint32_t>(*idx);
  auto [fill, line] = read_fill_and_line(node_child(d_pt, "spPr"));
  point.fill = std::move(fill);
  point.line = std::move(line);
  if (const XmlNode* marker = node_child(d_pt, "marker")) point.marker = read_marker(*marker);
  series.data_points.push_back(std::move(point));
  for (const XmlChild& child : d_pt.children) {
    const XmlNode* node = child.element();
    if (!node) continue;
    const std::string_view name = node->name;
    if (name == "idx" || name == "spPr" || name == "marker" || name == "bubble3D") continue;
    if (name == "explosion") {
      if (!explosion_is_zero(*node)) context.drop("explosion");
    } else if (!is_tolerated_chart_element(name)) {
      context.drop(name);
    }
  }
}

// Has to run after dLbls has been read, because read_chart_series assigns series.data_labels as a
// whole and would wipe a range stored earlier. A range without a formula is ignored.
void read_label_range(const XmlNode& ext_lst, Series& series, ChartReadContext& context) {
  const XmlNode* range = node_find(ext_lst, "datalabelsRange");
  const XmlNode* f = range ? node_child(*range, "f") : nullptr;
  if (!f) return;
  RefData ref{std::string(platform::trim_white_space(node_text(*f))), std::nullopt};
  if (const XmlNode* cache = node_child(*range, "dlblRangeCache"))
    ref.cache = read_value_cache(*cache, false, context);
  // A series can carry a range but no dLbls, so default labels are created to hold it.
  if (!series.data_labels) series.data_labels = DataLabels{};
  series.data_labels->range = std::move(ref);
}

void read_error_bars(const XmlNode& bars, Series& series, ChartReadContext& context) {
  // A missing val counts as 1; the stdErr and cust branches do not use the number.
  const double value = child_number(bars, "val").value_or(1.0);
  const auto type = child_val(bars, "errValType");
  ErrorAmount amount;
  if (type == "fixedVal") {
    amount = FixedAmount{value};
  } else if (type == "percentage") {
    amount = PercentageAmount{value};
  } else if (type == "stdDev") {
    amount = StdDevAmount{value};
  } else if (type == "stdErr") {
    amount = StdErrAmount{};
  } else if (type == "cust") {
    CustomAmount custom;
    if (const XmlNode* plus = node_child(bars, "plus")) custom.plus = read_data_ref(*plus, context);
    if (const XmlNode* minus = node_child(bars, "minus")) custom.minus = read_data_ref(*minus, context);
    amount = std::move(custom);
  } else {
    context.drop("errBars");
    return;
  }
  // A series keeps at most two sets, the same limit write_one_series applies to scatter charts; a
  // third is reported and dropped.
  if (series.error_bars.size() >= 2) {
    context.drop("errBars");
    return;
  }
  ErrorBars out;
  out.amount = std::move(amount);
  // Everything but "x" means Y, including a missing errDir, which is how bars outside scatter
  // charts are written.
  out.direction = child_val(bars, "errDir") == "x" ? ErrorBarDirection::X : ErrorBarDirection::Y;
  const auto bar_type = child_val(bars, "errBarType");
  out.bar_type = bar_type == "plus"    ? ErrorBarType::Plus
                 : bar_type == "minus" ? ErrorBarType::Minus
                                       : ErrorBarType::Both;
  out.no_end_cap = flag_child(bars, "noEndCap");
  out.line = read_fill_and_line(node_child(bars, "spPr")).line;
  series.error_bars.push_back(std::move(out));
}

// The first trendline with a known type wins and later ones are reported. An unknown type returns
// before series.trendline is set, so a following trendline can still take the place.
void read_trendline(const XmlNode& trend, Series& series, ChartReadContext& context) {
  if (series.trendline) {
    context.drop("trendline");
    return;
  }
  const auto type = child_val(trend, "trendlineType");
  TrendlineKind kind;
  if (type == "linear") {
    kind = LinearFit{};
  } else if (type == "exp") {
    kind = ExponentialFit{};
  } else if (type == "log") {
    kind = LogarithmicFit{};
  } else if (type == "power") {
    kind = PowerFit{};
  } else if (type == "poly") {
    const auto order = child_number(trend, "order");
    // Clamping comes before the cast so that the double fits the small integer, and the cast then
    // cuts the fraction: 9 gives 6, 2.7 gives 2, and a missing order gives 2.
    kind = PolynomialFit{static_cast<std::uint8_t>(order ? std::clamp(*order, 2.0, 6.0) : 2.0)};
  } else if (type == "movingAvg") {
    const auto period = child_number(trend, "period");
    kind = MovingAverageFit{static_cast<std::uint32_t>(period ? std::clamp(*period, 2.0, 255.0) : 2.0)};
  } else {
    return;
  }
  for (const XmlChild& child : trend.children) {
    const XmlNode* node = child.element();
    if (!node) continue;
    static constexpr std::string_view known[] = {"name",   "spPr",    "order",        "period",
                                                 "dispEq", "dispRSqr", "trendlineType"};
    if (std::find(std::begin(known), std::end(known), node->name) == std::end(known) &&
        !is_tolerated_chart_element(node->name)) {
      context.drop(node->name);
    }
  }
  Trendline out;
  out.kind = kind;
  if (const XmlNode* name = node_child(trend, "name")) out.name = node_text(*name);
  out.display_equation = flag_child(trend, "dispEq");
  out.display_r_squared = flag_child(trend, "dispRSqr");
  out.line = read_fill_and_line(node_child(trend, "spPr")).line;
  series.trendline = std::move(out);
}

// The alternatives must match, so the number 1 differs from the text "1". Numbers compare with ==,
// which makes 0.0 equal to -0.0 and NaN unequal to itself.
bool value_eq(const ChartValue& a, const ChartValue& b) {
  if (a.index() != b.index()) return false;
  if (const auto* number = std::get_if<double>(&a)) return *number == std::get<double>(b);
  return a == b;
}

bool values_eq(const std::vector<ChartValue>& a, const std::vector<ChartValue>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), value_eq);
}

}  // namespace

// Builds a dense list in which a value's position is its point's idx. The length is the larger of
// ptCount and the highest idx plus one, capped at kMaxCacheEntries: ptCount 3 with points at 0 and
// 4 gives five entries, and 1 to 3 keep the default value. Returns nullopt when the shared budget
// does not cover the length.
std::optional<std::vector<ChartValue>> read_value_cache(const XmlNode& cache, bool numeric,
                                                        ChartReadContext& context) {
  const std::vector<CachePointText> points = collect_cache_point_texts(cache);
  const auto count_text = child_val(cache, "ptCount");
  std::uint64_t length = (count_text ? strict_index(*count_text) : std::nullopt).value_or(0);
  // The idx is capped before 1 is added, so the largest possible idx cannot wrap the sum round to
  // 0.
  for (const CachePointText& point : points)
    length = std::max(length, std::min<std::uint64_t>(point.idx, kMaxCacheEntries - 1) + 1);
  length = std::min<std::uint64_t>(length, kMaxCacheEntries);
  if (ChartCacheBudget* budget = context.budget) {
    // The spent flag sticks: with 10 entries remaining, a cache of 12 is refused and so is a later
    // one of 2. Testing here, ahead of the allocation, also keeps the subtraction below from going
    // under zero.
    if (budget->spent || length > budget->remaining) {
      budget->spent = true;
      return std::nullopt;
    }
    budget->remaining -= length;
  }
  std::vector<ChartValue> values(static_cast<std::size_t>(length));
  for (const CachePointText& point : points) {
    // True just for points beyond the cap, since length otherwise covers each idx. When an idx
    // repeats, the later point overwrites the earlier one.
    if (point.idx >= length) continue;
    ChartValue& entry = values[static_cast<std::size_t>(point.idx)];
    if (numeric) {
      if (const auto number = finite_number(point.text)) {
        entry = *number;
        continue;
      }
    }
    // Reached for text caches, and for numeric ones whose text is no finite number; that text is
    // kept rather than lost.
    entry = point.text;
  }
  return values;
}

// The first recognised child decides and later ones are not looked at. A reference without a
// formula gives nullopt, while one without a usable cache is still returned with its formula.
std::optional<DataRef> read_data_ref(const XmlNode& element, ChartReadContext& context) {
  for (const XmlChild& child : element.children) {
    const XmlNode* node = child.element();
    if (!node) continue;
    const std::string_view name = node->name;
    if (name == "multiLvlStrRef" || name == "numRef" || name == "strRef") {
      if (name == "multiLvlStrRef") context.drop("multi-level categories");
      const XmlNode* f = node_child(*node, "f");
      if (!f) return std::nullopt;
      RefData ref{std::string(platform::trim_white_space(node_text(*f))), std::nullopt};
      for (const XmlChild& inner : node->children) {
        const XmlNode* cache = inner.element();
        if (cache && (cache->name == "numCache" || cache->name == "strCache")) {
          ref.cache = read_value_cache(*cache, cache->name == "numCache", context);
          break;
        }
      }
      return ref;
    }
    if (name == "numLit" || name == "strLit") {
      // A literal has no optional cache to leave unset, so one refused by the budget becomes an
      // empty list.
      return LiteralData{read_value_cache(*node, name == "numLit", context).value_or(std::vector<ChartValue>{})};
    }
  }
  return std::nullopt;
}

// Single children are fetched by name first; one pass over all children then handles the
// repeatable ones and reports the leftovers. Values start as an empty literal, which stays if the
// element is missing or unreadable.
Series read_chart_series(const XmlNode& ser, bool scatter, ChartReadContext& context) {
  Series series;
  series.values = LiteralData{};
  if (const XmlNode* values = node_child(ser, scatter ? "yVal" : "val")) {
    if (auto data = read_data_ref(*values, context)) series.values = std::move(*data);
  }
  if (const XmlNode* categories = node_child(ser, scatter ? "xVal" : "cat"))
    series.categories = read_data_ref(*categories, context);
  if (const XmlNode* tx = node_child(ser, "tx")) series.name = read_text_source(*tx);
  auto [fill, line] = read_fill_and_line(node_child(ser, "spPr"));
  series.fill = std::move(fill);
  series.line = std::move(line);
  if (const XmlNode* marker = node_child(ser, "marker")) series.marker = read_marker(*marker);
  if (const XmlNode* labels = node_child(ser, "dLbls")) series.data_labels = read_data_labels(*labels, context);
  if (const XmlNode* smooth = node_child(ser, "smooth")) {
    const auto value = node_val(*smooth);
    const bool on = !value || attr_bool(*value) != false;
    // An explicit "off" is stored for scatter because the writer turns smoothing on by default for
    // the smooth styles. Elsewhere unset is already written as off, so nothing is stored.
    if (on || scatter) series.smooth = on;
  }
  for (const XmlChild& child : ser.children) {
    const XmlNode* node = child.element();
    if (!node) continue;
    const std::string_view name = node->name;
    static constexpr std::string_view handled[] = {"tx",   "val",   "cat",    "xVal",  "yVal",
                                                   "spPr", "dLbls", "marker", "smooth"};
    if (std::find(std::begin(handled), std::end(handled), name) != std::end(handled)) continue;
    if (name == "dPt") {
      read_data_point(*node, series, context);
    } else if (name == "extLst") {
      read_label_range(*node, series, context);
    } else if (name == "errBars") {
      read_error_bars(*node, series, context);
    } else if (name == "trendline") {
      read_trendline(*node, series, context);
    } else if (name == "explosion") {
      if (!explosion_is_zero(*node)) context.drop("explosion");
    } else if (!is_tolerated_chart_element(name)) {
      context.drop(name);
    }
  }
  return series;
}

// Compares contents in depth. Formulas must match as text, and a reference with a cache differs
// from the same formula without one.
bool data_ref_eq(const DataRef& a, const DataRef& b) {
  if (a.index() != b.index()) return false;
  if (const auto* literal = std::get_if<LiteralData>(&a))
    return values_eq(literal->values, std::get<LiteralData>(b).values);
  const auto& left = std::get<RefData>(a);
  const auto& right = std::get<RefData>(b);
  if (left.formula != right.formula || left.cache.has_value() != right.cache.has_value()) return false;
  return !left.cache || values_eq(*left.cache, *right.cache);
}

}  // namespace norva::ooxml
