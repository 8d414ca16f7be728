// Series of a chart group, data references and their value caches.

#include <algorithm>
#include <cmath>

#include "chart_xml.hpp"
#include "norva/fmt_ooxml/chart.hpp"

namespace norva::ooxml {

using namespace coremodel;
using chart_xml::val;
using chart_xml::val_flag;
using chart_xml::val_int;

namespace {

// Absent leaves c:marker out of the series and its points, On writes the markers the model sets,
// and Off also writes an explicit "none" for a series that sets no marker.
enum class MarkerMode : std::uint8_t { Absent, On, Off };

// What the group's kind decides for each of its series.
struct KindSwitches {
  bool bar = false;
  bool pie = false;  // pie or doughnut
  bool scatter = false;
  bool line = false;
  MarkerMode markers = MarkerMode::Absent;
};

// A kind that no branch matches keeps the defaults: it is written with c:cat and c:val, without
// markers and without c:smooth.
KindSwitches switches_of(const ChartKind& kind) {
  KindSwitches s;
  if (std::holds_alternative<BarChart>(kind)) {
    s.bar = true;
  } else if (const auto* line = std::get_if<LineChart>(&kind)) {
    s.line = true;
    s.markers = line->markers ? MarkerMode::On : MarkerMode::Off;
  } else if (std::holds_alternative<PieChart>(kind) || std::holds_alternative<DoughnutChart>(kind)) {
    s.pie = true;
  } else if (const auto* scatter = std::get_if<ScatterChart>(&kind)) {
    s.scatter = true;
    const bool shown = scatter->style == ScatterStyle::Marker ||
                       scatter->style == ScatterStyle::LineMarker ||
                       scatter->style == ScatterStyle::SmoothMarker;
    s.markers = shown ? MarkerMode::On : MarkerMode::Off;
  }
  return s;
}

std::string cache_text(const ChartValue& value) {
  if (const auto* number = std::get_if<double>(&value)) return chart_number_text(*number);
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  return {};
}

// Makes one point per value, gaps included, because the position in the list later becomes the idx
// of c:pt.
std::vector<CachePoint> points_of(const std::vector<ChartValue>& values) {
  std::vector<CachePoint> points;
  points.reserve(values.size());
  for (const ChartValue& value : values) points.push_back({value, cache_text(value)});
  return points;
}

// An unset resolver is not called; it counts as an unresolved formula, which sends the callers to
// the stored cache.
std::optional<model::ResolvedRef> resolve(const ReferenceResolver& resolver,
                                          std::string_view formula) {
  if (!resolver) return std::nullopt;
  return resolver(formula);
}

bool finite_number(const ChartValue& value) {
  const auto* number = std::get_if<double>(&value);
  return number && std::isfinite(*number);
}

// Resolved cells are joined with a blank and empty labels are skipped: "Q1", "" and "Sales" give
// "Q1 Sales". A resolved result replaces the stored cache even when the joined text is empty. The
// stored cache serves when nothing resolves, and with neither the formula stands alone.
void write_series_name(XmlWriter& writer, const TextSource& name, const ReferenceResolver& resolver) {
  writer.start_element("c:tx");
  if (const auto* literal = std::get_if<LiteralText>(&name)) {
    writer.text_element("c:v", literal->text);
  } else {
    const auto& ref = std::get<RefText>(name);
    writer.start_element("c:strRef");
    writer.text_element("c:f", ref.formula);
    std::optional<std::string> text;
    if (auto resolved = resolve(resolver, ref.formula)) {
      std::string joined;
      for (const CachePoint& point : resolved->values) {
        if (point.label.empty()) continue;
        if (!joined.empty()) joined.push_back(' ');
        joined += point.label;
      }
      text = std::move(joined);
    } else {
      text = ref.cache;
    }
    if (text) chart_xml::single_text_cache(writer, *text);
    writer.end_element("c:strRef");
  }
  writer.end_element("c:tx");
}

// The chart schema fixes the order of the children, so the marker comes before c:bubble3D and the
// formatting follows both. A point's own marker is written even in Off mode.
void write_data_point(XmlWriter& writer, const DataPoint& point, const KindSwitches& kind) {
  writer.start_element("c:dPt");
  val_int(writer, "c:idx", point.idx);
  if (kind.bar) val(writer, "c:invertIfNegative", "0");
  if (kind.markers != MarkerMode::Absent && point.marker) write_marker(writer, *point.marker);
  if (kind.pie) val(writer, "c:bubble3D", "0");
  write_fill_and_line(writer, point.fill, point.line);
  writer.end_element("c:dPt");
}

void write_trendline(XmlWriter& writer, const Trendline& trendline) {
  writer.start_element("c:trendline");
  if (trendline.name) writer.text_element("c:name", *trendline.name);
  if (trendline.line) {
    writer.start_element("c:spPr");
    write_line_properties(writer, *trendline.line);
    writer.end_element("c:spPr");
  }
  static constexpr std::string_view types[] = {"linear", "exp", "log", "power", "poly", "movingAvg"};
  // Indexed by the variant's position, so this table must keep the order of the alternatives in
  // TrendlineKind and grow with them.
  val(writer, "c:trendlineType", types[trendline.kind.index()]);
  if (const auto* poly = std::get_if<PolynomialFit>(&trendline.kind)) {
    // Applies the limits of read_trendline again for models built in another way: order 9 is
    // written as 6.
    val_int(writer, "c:order", std::clamp<int>(poly->order, 2, 6));
  }
  if (const auto* average = std::get_if<MovingAverageFit>(&trendline.kind)) {
    val_int(writer, "c:period", std::clamp<std::uint32_t>(average->period, 2, 255));
  }
  val_flag(writer, "c:dispRSqr", trendline.display_r_squared);
  val_flag(writer, "c:dispEq", trendline.display_equation);
  writer.end_element("c:trendline");
}

// A custom amount goes out as c:plus and c:minus, each if present; stdErr writes no amount and the
// other types write c:val. Both name tables depend on order: one on the values of ErrorBarType,
// the other on the alternatives of the amount variant.
void write_error_bars(XmlWriter& writer, const ErrorBars& bars, bool with_direction,
                      const ReferenceResolver& resolver) {
  writer.start_element("c:errBars");
  if (with_direction) val(writer, "c:errDir", bars.direction == ErrorBarDirection::X ? "x" : "y");
  static constexpr std::string_view bar_types[] = {"both", "plus", "minus"};
  val(writer, "c:errBarType", bar_types[static_cast<std::size_t>(bars.bar_type)]);
  static constexpr std::string_view value_types[] = {"fixedVal", "percentage", "stdDev", "stdErr",
                                                     "cust"};
  val(writer, "c:errValType", value_types[bars.amount.index()]);
  val_flag(writer, "c:noEndCap", bars.no_end_cap);
  if (const auto* custom = std::get_if<CustomAmount>(&bars.amount)) {
    if (custom->plus) {
      writer.start_element("c:plus");
      write_data_ref(writer, *custom->plus, resolver, true);
      writer.end_element("c:plus");
    }
    if (custom->minus) {
      writer.start_element("c:minus");
      write_data_ref(writer, *custom->minus, resolver, true);
      writer.end_element("c:minus");
    }
  } else if (const auto* fixed = std::get_if<FixedAmount>(&bars.amount)) {
    chart_xml::val_number(writer, "c:val", fixed->value);
  } else if (const auto* percentage = std::get_if<PercentageAmount>(&bars.amount)) {
    chart_xml::val_number(writer, "c:val", percentage->value);
  } else if (const auto* deviation = std::get_if<StdDevAmount>(&bars.amount)) {
    chart_xml::val_number(writer, "c:val", deviation->value);
  }
  if (bars.line) {
    writer.start_element("c:spPr");
    write_line_properties(writer, *bars.line);
    writer.end_element("c:spPr");
  }
  writer.end_element("c:errBars");
}

// Prefers freshly resolved points over the stored cache. With neither, just the formula is
// written; a resolved but empty list still gets a cache with ptCount 0.
void write_label_range_ext(XmlWriter& writer, const RefData& range,
                           const ReferenceResolver& resolver) {
  writer.start_element("c:extLst");
  writer.start_element("c:ext", {{"uri", "{02D57815-91ED-43cb-92C2-25804820EDAC}"},
                                 {"xmlns:c15", kChart2012Namespace}});
  writer.start_element("c15:datalabelsRange");
  writer.text_element("c15:f", range.formula);
  std::optional<std::vector<CachePoint>> points;
  if (auto resolved = resolve(resolver, range.formula)) {
    points = std::move(resolved->values);
  } else if (range.cache) {
    points = points_of(*range.cache);
  }
  if (points) {
    writer.start_element("c15:dlblRangeCache");
    val_int(writer, "c:ptCount", static_cast<std::int64_t>(points->size()));
    for (std::size_t idx = 0; idx < points->size(); ++idx) {
      const std::string& text = (*points)[idx].label;
      // Blank labels count in ptCount but get no c:pt: "a", "" and "c" give ptCount 3 with points
      // 0 and 2.
      if (text.empty()) continue;
      writer.start_element("c:pt", {{"idx", chart_xml::IntText(static_cast<std::int64_t>(idx)).view()}});
      writer.text_element("c:v", text);
      writer.end_element("c:pt");
    }
    writer.end_element("c15:dlblRangeCache");
  }
  writer.end_element("c15:datalabelsRange");
  writer.end_element("c:ext");
  writer.end_element("c:extLst");
}

// The steps follow the child order the chart schema demands of c:ser, so moving one makes the
// document invalid even though the same elements are written.
void write_one_series(XmlWriter& writer, std::size_t position, const Series& series,
                      const ChartGroup& group, const KindSwitches& kind, const Chart& chart,
                      const ReferenceResolver& resolver) {
  writer.start_element("c:ser");
  // Both numbers come from the place in chart.series, not in the group: a group listing series 2
  // and 5 writes 2 and 5, so groups with different series do not reuse a number.
  val_int(writer, "c:idx", static_cast<std::int64_t>(position));
  val_int(writer, "c:order", static_cast<std::int64_t>(position));
  if (series.name) write_series_name(writer, *series.name, resolver);
  const auto* scatter = std::get_if<ScatterChart>(&group.kind);
  // A marker-only scatter series without its own line gets an explicit "no line"; leaving the line
  // out would let the reading application apply its automatic one.
  if (scatter && scatter->style == ScatterStyle::Marker && !series.line) {
    LineFormat no_line;
    no_line.none = true;
    write_fill_and_line(writer, series.fill, no_line);
  } else {
    write_fill_and_line(writer, series.fill, series.line);
  }
  if (kind.bar) val(writer, "c:invertIfNegative", "0");
  if (kind.markers != MarkerMode::Absent) {
    if (series.marker) {
      write_marker(writer, *series.marker);
    } else if (kind.markers == MarkerMode::Off) {
      // Leaving c:marker out would hand the choice to the reading application, so Off has to be
      // spelled out.
      writer.start_element("c:marker");
      val(writer, "c:symbol", "none");
      writer.end_element("c:marker");
    }
  }
  for (const DataPoint& point : series.data_points) write_data_point(writer, point, kind);
  if (series.data_labels) write_data_labels(writer, *series.data_labels);
  if (!kind.pie) {
    if (series.trendline) write_trendline(writer, *series.trendline);
    if (kind.scatter) {
      const std::size_t count = std::min<std::size_t>(series.error_bars.size(), 2);
      for (std::size_t idx = 0; idx < count; ++idx) {
        write_error_bars(writer, series.error_bars[idx], true, resolver);
      }
    } else {
      // Outside scatter charts the first Y set is written, without c:errDir; X sets and further Y
      // sets are left out.
      const auto y_bars = std::find_if(series.error_bars.begin(), series.error_bars.end(),
                                       [](const ErrorBars& bars) {
                                         return bars.direction == ErrorBarDirection::Y;
                                       });
      if (y_bars != series.error_bars.end()) write_error_bars(writer, *y_bars, false, resolver);
    }
  }
  // The series' own categories win over the chart's shared ones, which also serve as c:xVal in a
  // scatter chart.
  const std::optional<DataRef>& categories = series.categories ? series.categories : chart.categories;
  if (categories) {
    writer.start_element(kind.scatter ? "c:xVal" : "c:cat");
    write_data_ref(writer, *categories, resolver, false);
    writer.end_element(kind.scatter ? "c:xVal" : "c:cat");
  }
  // Written even when there are no values: the empty literal from read_chart_series becomes
  // c:numLit with ptCount 0.
  writer.start_element(kind.scatter ? "c:yVal" : "c:val");
  write_data_ref(writer, series.values, resolver, true);
  writer.end_element(kind.scatter ? "c:yVal" : "c:val");
  if (kind.line) {
    val_flag(writer, "c:smooth", series.smooth.value_or(false));
  } else if (scatter) {
    // The style supplies the default and series.smooth can override it, except for Marker, which
    // is written as 0 whatever the series says. An unset flag gives 0 for Line and 1 for Smooth.
    switch (scatter->style) {
      case ScatterStyle::Marker:
        val(writer, "c:smooth", "0");
        break;
      case ScatterStyle::LineMarker:
      case ScatterStyle::Line:
        val_flag(writer, "c:smooth", series.smooth.value_or(false));
        break;
      case ScatterStyle::SmoothMarker:
      case ScatterStyle::Smooth:
        val_flag(writer, "c:smooth", series.smooth.value_or(true));
        break;
    }
  }
  // The schema wants c:extLst as the last child, so the range is written here and not with the
  // labels. A literal range has no formula to write and is skipped.
  if (series.data_labels && series.data_labels->range) {
    if (const auto* range = std::get_if<RefData>(&*series.data_labels->range)) {
      write_label_range_ext(writer, *range, resolver);
    }
  }
  writer.end_element("c:ser");
}

}  // namespace

// Works out the switches once per group and skips positions outside chart.series instead of
// reading past its end.
void write_chart_series(XmlWriter& writer, const ChartGroup& group, const Chart& chart,
                        const ReferenceResolver& resolver) {
  const KindSwitches kind = switches_of(group.kind);
  for (const std::size_t position : group.series) {
    if (position >= chart.series.size()) continue;
    write_one_series(writer, position, chart.series[position], group, kind, chart, resolver);
  }
}

// Takes points from the resolver first, then from the stored cache, and for a literal from its own
// values. Just the resolver supplies a number format, so the other sources are written as
// "General". With force_numeric the numeric elements are used whatever the points hold.
void write_data_ref(XmlWriter& writer, const DataRef& data, const ReferenceResolver& resolver,
                    bool force_numeric) {
  std::optional<std::vector<CachePoint>> points;
  std::optional<std::string> format_code;
  const RefData* ref = std::get_if<RefData>(&data);
  if (ref) {
    if (auto resolved = resolve(resolver, ref->formula)) {
      points = std::move(resolved->values);
      format_code = std::move(resolved->format);
    } else if (ref->cache) {
      points = points_of(*ref->cache);
    }
  } else {
    points = points_of(std::get<LiteralData>(data).values);
  }
  bool numeric = force_numeric;
  // Numeric means at least one number and no text, while blanks do not count: 2020, blank, 2021 is
  // numeric, but 2020 and "n/a" is text. Missing or empty points stay text.
  if (!numeric && points && !points->empty()) {
    const bool any_text = std::any_of(points->begin(), points->end(), [](const CachePoint& point) {
      return std::holds_alternative<std::string>(point.value);
    });
    const bool any_number = std::any_of(points->begin(), points->end(), [](const CachePoint& point) {
      return std::holds_alternative<double>(point.value);
    });
    numeric = !any_text && any_number;
  }
  const std::string_view code = format_code ? std::string_view(*format_code) : "General";
  // This span and the code above are views into points and format_code, so both locals must stay
  // unchanged until the cache is written.
  const std::span<const CachePoint> cache =
      points ? std::span<const CachePoint>(*points) : std::span<const CachePoint>();
  if (ref) {
    const std::string_view element = numeric ? "c:numRef" : "c:strRef";
    writer.start_element(element);
    writer.text_element("c:f", ref->formula);
    // An unresolved reference without a stored cache keeps its formula and gets no cache element,
    // which differs from an empty cache.
    if (points) {
      const std::string_view cache_element = numeric ? "c:numCache" : "c:strCache";
      writer.start_element(cache_element);
      write_value_cache(numeric, code, writer, cache);
      writer.end_element(cache_element);
    }
    writer.end_element(element);
  } else {
    const std::string_view element = numeric ? "c:numLit" : "c:strLit";
    writer.start_element(element);
    write_value_cache(numeric, code, writer, cache);
    writer.end_element(element);
  }
}

// ptCount covers all points, including those skipped below, so the gaps survive: the numbers 1,
// NaN and 3 give ptCount 3 with points 0 and 2. In numeric mode text values are gaps too.
void write_value_cache(bool numeric, std::string_view format_code, XmlWriter& writer,
                       std::span<const CachePoint> points) {
  if (numeric) writer.text_element("c:formatCode", format_code);
  val_int(writer, "c:ptCount", static_cast<std::int64_t>(points.size()));
  for (std::size_t idx = 0; idx < points.size(); ++idx) {
    const CachePoint& point = points[idx];
    // Declared outside the branch because text is a view into it and is still read when the
    // element is written.
    std::string number;
    std::string_view text;
    if (numeric) {
      if (!finite_number(point.value)) continue;
      number = chart_number_text(std::get<double>(point.value));
      text = number;
    } else {
      // Just a blank value with no label is a gap; a value that is an empty string still gets its
      // c:pt.
      if (std::holds_alternative<std::monostate>(point.value) && point.label.empty()) continue;
      text = point.label;
    }
    writer.start_element("c:pt", {{"idx", chart_xml::IntText(static_cast<std::int64_t>(idx)).view()}});
    writer.text_element("c:v", text);
    writer.end_element("c:pt");
  }
}

}  // namespace norva::ooxml
