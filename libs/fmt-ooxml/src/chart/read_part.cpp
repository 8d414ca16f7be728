// Reading a chart part: the chart space, the chart groups and their series, the axis pairing, the
// plot area, title, legend and display settings; charts of kinds the model lacks are kept whole.

#include <algorithm>
#include <cmath>
#include <limits>

#include "chart_read.hpp"

namespace norva::ooxml {

using namespace coremodel;
using chart_read::child_number;
using chart_read::child_val;
using chart_read::flag_child;

namespace {

// Two tables drive the split in read_chart_part: a plot-area element named here but missing from
// kSupportedGroups makes the whole chart be kept as text. A name moved into the second table must
// also get a branch in group_kind, which treats any name it does not test for as a scatter chart.
constexpr std::string_view kGroupElements[] = {
    "areaChart",  "area3DChart", "lineChart",     "line3DChart",    "pieChart",     "pie3DChart",
    "barChart",   "bar3DChart",  "stockChart",    "radarChart",     "ofPieChart",   "scatterChart",
    "surfaceChart", "surface3DChart", "doughnutChart", "bubbleChart"};
constexpr std::string_view kSupportedGroups[] = {"barChart", "lineChart", "areaChart",
                                                 "pieChart", "doughnutChart", "scatterChart"};
constexpr std::string_view kUnsupportedEnding = " chart is not supported; kept unchanged (read-only)";
constexpr std::string_view kUserShapesMessage = "chart user shapes / external data dropped";
constexpr std::string_view kNoPlotAreaMessage = "chart without a plot area or chart group";

template <class Each>
void for_each_element(const XmlNode& node, Each&& each) {
  for (const XmlChild& child : node.children) {
    if (const XmlNode* element = child.element()) each(*element);
  }
}

bool is_supported_group(std::string_view name) {
  return std::find(std::begin(kSupportedGroups), std::end(kSupportedGroups), name) !=
         std::end(kSupportedGroups);
}

// Small unsigned numbers: an optional "+" and decimal digits, within `max`.
std::optional<std::uint64_t> small_unsigned(std::optional<std::string_view> text, std::uint64_t max) {
  const auto value = text ? strict_index(*text) : std::nullopt;
  if (!value || *value > max) return std::nullopt;
  return value;
}

// A number clamped and truncated toward zero; none when it does not read.
std::optional<double> clamped(const XmlNode& parent, std::string_view name, double low, double high) {
  // Clamping comes first, so the truncated result stays within whole-number bounds and fits the
  // narrow integer type the caller casts to: a gapWidth of 612.7 gives 500, and an overlap of
  // -33.8 gives -33.
  const auto value = child_number(parent, name);
  if (!value) return std::nullopt;
  return std::trunc(std::clamp(*value, low, high));
}

// True when the marker says nothing except "none". Such a marker can be removed once the group's
// own setting says the same; one that also carries a size, fill or line must stay, or that
// formatting would be lost.
bool marker_none_only(const Marker& marker) {
  return marker.symbol == MarkerSymbol::None && !marker.size && !marker.fill && !marker.line;
}
bool line_none_only(const LineFormat& line) {
  return line.none && !line.color && !line.width && !line.dash;
}
// A series without a marker element counts as showing markers, because it then follows the group.
// So does a "none" marker that carries other formatting.
bool shows_marker(const Series& series) { return !series.marker || !marker_none_only(*series.marker); }

bool invisible_line(const XmlNode& element) {
  const auto line = read_fill_and_line(node_child(element, "spPr")).line;
  return line && line->none;
}

// One chart group between reading and placing. place_series moves the series out, so afterwards
// only the kind, axis and labels still hold their values.
struct Group {
  ChartKind kind;
  AxisGroup axis = AxisGroup::Primary;
  std::optional<DataLabels> labels;
  std::vector<Series> series;
};

// Maps the element name to a model kind. Unsupported groups have been turned away by
// read_chart_part before this runs, so whatever passes the named tests is a scatter chart.
ChartKind group_kind(const XmlNode& group) {
  const std::string_view name = group.name;
  if (name == "barChart") {
    BarChart bar;
    bar.direction = child_val(group, "barDir") == "bar" ? BarDirection::Bar : BarDirection::Column;
    bar.grouping = read_grouping(group, Grouping::Clustered);
    // Bars have no separate standard grouping in this model: "standard" becomes clustered, while
    // stacked and percentStacked pass through. Lines and areas below do the reverse and turn
    // clustered into standard.
    if (bar.grouping == Grouping::Standard) bar.grouping = Grouping::Clustered;
    return bar;
  }
  if (name == "lineChart" || name == "areaChart") {
    Grouping grouping = read_grouping(group, Grouping::Standard);
    if (grouping == Grouping::Clustered) grouping = Grouping::Standard;
    if (name == "areaChart") return AreaChart{grouping};
    const XmlNode* marker = node_child(group, "marker");
    const auto value = marker ? node_val(*marker) : std::nullopt;
    // Markers are on unless the element holds a value that reads as false; a missing element, a
    // missing value and an unreadable one all leave them on.
    return LineChart{grouping, !value || attr_bool(*value) != false};
  }
  if (name == "pieChart") return PieChart{};
  if (name == "doughnutChart") return DoughnutChart{};
  ScatterChart scatter{ScatterStyle::LineMarker};
  const auto style = child_val(group, "scatterStyle");
  if (style == "marker") scatter.style = ScatterStyle::Marker;
  if (style == "line") scatter.style = ScatterStyle::Line;
  if (style == "smoothMarker") scatter.style = ScatterStyle::SmoothMarker;
  if (style == "smooth") scatter.style = ScatterStyle::Smooth;
  return scatter;
}

// Returns the axis ids in document order, which matters because read_groups takes the first as the
// category id and the second as the value id. An axId without a value is skipped, and the views
// point into the XML tree.
std::vector<std::string_view> group_axis_ids(const XmlNode& group) {
  std::vector<std::string_view> ids;
  for_each_element(group, [&](const XmlNode& child) {
    if (child.name != "axId") return;
    if (const auto value = node_val(child)) ids.push_back(*value);
  });
  return ids;
}

void normalise_line(LineChart& line, std::vector<Series>& series) {
  // any_of is false for an empty range, so without this return a line group with no series would
  // lose its markers flag.
  if (series.empty()) return;
  // When at least one series shows markers, the group flag stays on and the "none" markers on the
  // others are kept, since they are what sets those series apart.
  if (line.markers && std::any_of(series.begin(), series.end(), shows_marker)) return;
  // From here no markers are drawn by default, so bare "none" markers repeat the flag and go. With
  // the flag on and two series both marked "none", the result is the flag off and two series
  // without a marker.
  line.markers = false;
  for (Series& one : series) {
    if (one.marker && marker_none_only(*one.marker)) one.marker.reset();
  }
}

// Gives charts that look alike one form: works out from the style and the series which style
// describes them, then removes series settings which that style already implies. All the tests
// must run before the loop at the end, because it clears the fields they read.
void normalise_scatter(ScatterChart& scatter, std::vector<Series>& series) {
  // all_of is true for an empty range, so a group without series would otherwise come out as
  // no_lines and be turned into Marker.
  if (series.empty()) return;
  const ScatterStyle style = scatter.style;
  // Lines are absent either by style or because each series has a line that says only "none". A
  // single series with a visible or unset line is enough to keep the lines, unless the style is
  // Marker.
  const bool no_lines = style == ScatterStyle::Marker ||
                        std::all_of(series.begin(), series.end(), [](const Series& one) {
                          return one.line && line_none_only(*one.line);
                        });
  // The Line and Smooth styles rule markers out for the group, whatever the series say.
  const bool shows_markers = style != ScatterStyle::Line && style != ScatterStyle::Smooth &&
                             std::any_of(series.begin(), series.end(), shows_marker);
  const bool style_smooth = style == ScatterStyle::SmoothMarker || style == ScatterStyle::Smooth;
  // A series without its own flag takes the smoothness of the style as it was read, not of the one
  // chosen below.
  const bool all_smooth = std::all_of(series.begin(), series.end(), [&](const Series& one) {
    return one.smooth.value_or(style_smooth);
  });
  if (no_lines) {
    scatter.style = ScatterStyle::Marker;
  } else if (all_smooth) {
    scatter.style = shows_markers ? ScatterStyle::SmoothMarker : ScatterStyle::Smooth;
  } else {
    scatter.style = shows_markers ? ScatterStyle::LineMarker : ScatterStyle::Line;
  }
  // Taken from the new style, since the series flags are compared with what a reader of the result
  // will see. Example: a LineMarker group whose series are all smooth with bare "none" markers
  // becomes Smooth, and both the smooth flags and the markers are then cleared as repeats.
  const bool new_smooth =
      scatter.style == ScatterStyle::SmoothMarker || scatter.style == ScatterStyle::Smooth;
  for (Series& one : series) {
    if (no_lines) {
      if (one.line && line_none_only(*one.line)) one.line.reset();
      // Without lines there is nothing to smooth, so the flag goes whatever its value. The line
      // itself goes only when it says nothing but "none"; a real line format on a Marker chart is
      // kept.
      one.smooth.reset();
    } else if (one.smooth == new_smooth) {
      one.smooth.reset();
    }
    if ((scatter.style == ScatterStyle::Line || scatter.style == ScatterStyle::Smooth) && one.marker &&
        marker_none_only(*one.marker)) {
      one.marker.reset();
    }
  }
}

// Smoothing is kept for line and scatter groups; for the other kinds the flag is cleared.
void normalise(ChartKind& kind, std::vector<Series>& series) {
  if (auto* line = std::get_if<LineChart>(&kind)) {
    normalise_line(*line, series);
  } else if (auto* scatter = std::get_if<ScatterChart>(&kind)) {
    normalise_scatter(*scatter, series);
  } else {
    for (Series& one : series) one.smooth.reset();
  }
}

// Ranges need data_ref_eq rather than plain equality, so they are compared first and then cleared
// on local copies, which lets == cover the remaining fields. The arguments are not changed. Two
// missing ranges count as equal, one missing range does not.
bool labels_equal(const DataLabels& a, const DataLabels& b) {
  DataLabels left = a;
  DataLabels right = b;
  const bool ranges = left.range.has_value() == right.range.has_value() &&
                      (!left.range || data_ref_eq(*left.range, *right.range));
  left.range.reset();
  right.range.reset();
  return ranges && left == right;
}

// Only references can be shared. The caller has already checked that `a` is one, so only `b` is
// tested here.
bool same_categories(const DataRef& a, const DataRef& b) {
  return std::holds_alternative<RefData>(b) && data_ref_eq(a, b);
}

// Builds the model from one parsed chart part, in a fixed order: groups first, as they supply the
// axis ids and series, then placing, then everything that looks at the placed series. Bad values
// fall back to defaults, and elements that cannot be carried are collected in the context and
// reported in messages. An instance serves one read, because the result is moved out at the end.
class ChartPartReader {
 public:
  ChartPartReader(const XmlNode& root, ChartCacheBudget* budget) : root_(root) {
    context_.budget = budget;
  }

  ChartPartRead read(const XmlNode& chart_element) {
    read_chart_space();
    const XmlNode* plot_area = node_child(chart_element, "plotArea");
    if (plot_area) read_groups(*plot_area);
    if (groups_.empty()) out_.messages.emplace_back(kNoPlotAreaMessage);
    // Must follow read_groups and come before read_categories and the automatic title test, both
    // of which look at chart.series.
    place_series();
    if (plot_area) {
      read_categories();
      read_axes(*plot_area);
      read_plot_area(*plot_area);
    }
    const bool auto_title_deleted = read_chart_element(chart_element);
    // A chart with exactly one series and no title element gets an empty title, unless the
    // automatic title was marked as deleted. With two series nothing is added.
    if (!out_.chart.title && !auto_title_deleted && out_.chart.series.size() == 1)
      out_.chart.title = ChartTitle{};
    // The budget belongs to the caller and may be null. Its reported flag keeps the message to one
    // per budget, even when several chart parts are read against the same one.
    if (context_.budget && context_.budget->spent && !context_.budget->reported) {
      context_.budget->reported = true;
      out_.messages.emplace_back(kChartCachesDroppedMessage);
    }
    if (!context_.dropped_elements.empty()) {
      std::string message = "chart elements dropped: ";
      bool first = true;
      for (const std::string& name : context_.dropped_elements) {
        if (!first) message.append(", ");
        first = false;
        message.append(name);
      }
      out_.messages.push_back(std::move(message));
    }
    out_.picture_fills = std::move(context_.picture_fills);
    return std::move(out_);
  }

 private:
  void read_chart_space() {
    Chart& chart = out_.chart;
    // Looked up before the loop so that a direct style wins over one inside AlternateContent,
    // whichever comes first in the document.
    const bool has_style = node_child(root_, "style") != nullptr;
    for_each_element(root_, [&](const XmlNode& child) {
      const std::string_view name = child.name;
      if (name == "chart") {
        // The chart element is left to read_chart_element; returning here keeps it from reaching
        // the drop list.
        return;
      } else if (name == "spPr") {
        ShapeFormat format = read_shape_format(child, false, context_);
        if (!shape_format_is_empty(format)) chart.chart_area = std::move(format);
      } else if (name == "txPr") {
        chart.text_format = read_text_properties(&child);
      } else if (name == "style") {
        if (const auto style = small_unsigned(node_val(child), 255)) chart.style = static_cast<std::uint8_t>(*style);
      } else if (name == "AlternateContent") {
        if (!has_style) read_alternate_style(child);
      } else if (name == "roundedCorners") {
        const auto value = node_val(child);
        chart.rounded_corners = value && attr_bool(*value) == true;
      } else if (name == "userShapes" || name == "externalData") {
        out_.messages.emplace_back(kUserShapesMessage);
      } else if (!is_tolerated_chart_element(name)) {
        context_.drop(name);
      }
    });
    // Runs after both style sources. They accept anything that fits a byte, so 0 or 200 can be
    // stored until this line turns it into 2, while 48 stays.
    if (chart.style < 1 || chart.style > 48) chart.style = 2;
  }

  // The Fallback style is tried first and taken as it stands. If it is missing or unreadable, the
  // Choice style is used, where values from 101 up are shifted down by 100: 102 gives 2 and 148
  // gives 48. A result above 255 is ignored because it would not fit the field.
  void read_alternate_style(const XmlNode& alternate) {
    if (const XmlNode* fallback = node_child(alternate, "Fallback")) {
      const XmlNode* style = node_child(*fallback, "style");
      if (const auto value = small_unsigned(style ? node_val(*style) : std::nullopt, 255)) {
        out_.chart.style = static_cast<std::uint8_t>(*value);
        return;
      }
    }
    const XmlNode* choice = node_child(alternate, "Choice");
    const XmlNode* style = choice ? node_child(*choice, "style") : nullptr;
    const auto value = small_unsigned(style ? node_val(*style) : std::nullopt, 65535);
    if (!value) return;
    const std::uint64_t adjusted = *value >= 101 ? *value - 100 : *value;
    if (adjusted <= 255) out_.chart.style = static_cast<std::uint8_t>(adjusted);
  }

  // Turns each group element into a Group, settles which axis pair it uses, and takes chart-wide
  // settings from the first group alone. Fills groups_, primary_ and secondary_value_id_ for the
  // later steps.
  void read_groups(const XmlNode& plot_area) {
    Chart& chart = out_.chart;
    std::optional<std::pair<std::string_view, std::string_view>> primary;
    for_each_element(plot_area, [&](const XmlNode& element) {
      if (!is_chart_group_element(element.name)) return;
      const bool first = groups_.empty();
      Group group;
      group.kind = group_kind(element);
      const std::vector<std::string_view> ids = group_axis_ids(element);
      // The first group with two ids sets the primary pair; a later one is secondary when its
      // value id differs. With ids 10/20 and then 30/40, the second group is secondary and 40 is
      // remembered. A group with 30/20 stays primary, and a third with 50/60 is secondary too but
      // does not replace 40. Groups without two ids, such as pies, stay primary.
      if (ids.size() >= 2) {
        if (!primary) {
          primary = {ids[0], ids[1]};
        } else if (ids[1] != primary->second) {
          group.axis = AxisGroup::Secondary;
          if (!secondary_value_id_) secondary_value_id_ = ids[1];
        }
      }
      const std::string_view name = element.name;
      if (first) {
        chart.vary_colors = flag_child(element, "varyColors");
        if (name == "barChart") {
          if (const auto gap = clamped(element, "gapWidth", 0, 500)) chart.gap_width = static_cast<std::uint16_t>(*gap);
          if (const auto overlap = clamped(element, "overlap", -100, 100)) chart.overlap = static_cast<std::int8_t>(*overlap);
        }
        if (name == "doughnutChart") {
          // A hole of 50 is left unset rather than stored; other sizes are held to 10 to 90, so 5
          // becomes 10.
          if (const auto hole = clamped(element, "holeSize", 10, 90); hole && *hole != 50)
            chart.hole_size = static_cast<std::uint8_t>(*hole);
        }
        if (name == "pieChart" || name == "doughnutChart") {
          if (const auto angle = clamped(element, "firstSliceAng", 0, 360))
            chart.first_slice_angle = static_cast<std::uint16_t>(static_cast<int>(*angle) % 360);
        }
      }
      if (const XmlNode* labels = node_child(element, "dLbls")) group.labels = read_data_labels(*labels, context_);
      // These labels stand for the whole chart, and place_series compares the labels of later
      // groups with them.
      if (first && group.labels) chart.data_labels = *group.labels;
      read_group_children(element, first);
      std::vector<std::pair<std::uint32_t, Series>> keyed = read_group_series(element, group.kind, context_);
      // The sort must be stable: series without a readable order all share the largest key, so
      // they go last and keep their document order among themselves, as do series with equal
      // orders.
      std::stable_sort(keyed.begin(), keyed.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      for (auto& [key, series] : keyed) group.series.push_back(std::move(series));
      normalise(group.kind, group.series);
      groups_.push_back(std::move(group));
    });
    if (primary) primary_ = primary;
  }

  // Picks up the line-group extras and reports what is lost. Names in the list are read by other
  // methods and must be there, or they could be reported as dropped although they were used.
  void read_group_children(const XmlNode& group, bool first) {
    static constexpr std::string_view read_elsewhere[] = {
        "ser",      "dLbls",    "barDir",     "marker",     "smooth",       "overlap",
        "grouping", "gapWidth", "holeSize",   "varyColors", "scatterStyle", "firstSliceAng"};
    // The model has one chart-wide place for high-low lines and up-down bars, filled only from a
    // first group that is a line chart; in other groups they are reported as dropped.
    const bool first_line = first && group.name == "lineChart";
    for_each_element(group, [&](const XmlNode& child) {
      const std::string_view name = child.name;
      if (std::find(std::begin(read_elsewhere), std::end(read_elsewhere), name) != std::end(read_elsewhere))
        return;
      if (name == "serLines" || name == "dropLines") {
        // Lines formatted as "none" cannot be seen, so leaving them out loses nothing and is not
        // reported.
        if (!invisible_line(child)) context_.drop(name);
      } else if (name == "hiLowLines") {
        if (invisible_line(child)) return;
        if (!first_line) {
          context_.drop(name);
          return;
        }
        // The element's presence is itself the setting, so without a line format an empty
        // LineFormat is stored instead of leaving the field unset.
        out_.chart.high_low_lines = read_fill_and_line(node_child(child, "spPr")).line.value_or(LineFormat{});
      } else if (name == "upDownBars") {
        if (!first_line) {
          context_.drop(name);
          return;
        }
        UpDownBars bars;
        if (const auto gap = clamped(child, "gapWidth", 0, 500)) bars.gap_width = static_cast<std::uint16_t>(*gap);
        bars.up = side(child, "upBars");
        bars.down = side(child, "downBars");
        out_.chart.up_down_bars = std::move(bars);
      } else if (!is_tolerated_chart_element(name)) {
        context_.drop(name);
      }
    });
  }

  // Gives no value when the bar element is missing, has no spPr or has an empty format, so these
  // three cases look the same in the model.
  std::optional<ShapeFormat> side(const XmlNode& bars, std::string_view name) {
    const XmlNode* element = node_child(bars, name);
    const XmlNode* sp_pr = element ? node_child(*element, "spPr") : nullptr;
    if (!sp_pr) return std::nullopt;
    ShapeFormat format = read_shape_format(*sp_pr, true, context_);
    if (shape_format_is_empty(format)) return std::nullopt;
    return format;
  }

  // Flattens the groups into one series list, in group order and then series order. What was known
  // per group must move onto the series here, as the groups do not reach the result.
  void place_series() {
    Chart& chart = out_.chart;
    std::vector<ChartKind> kinds;
    for (std::size_t idx = 0; idx < groups_.size(); ++idx) {
      Group& group = groups_[idx];
      for (Series& series : group.series) {
        series.axis = group.axis;
        // Labels of a later group are copied to a series only if it has none of its own and they
        // differ from the chart's; the first group needs no copy because its labels are already
        // the chart's.
        if (idx > 0 && group.labels && !series.data_labels && !labels_equal(*group.labels, chart.data_labels))
          series.data_labels = group.labels;
        chart.series.push_back(std::move(series));
        kinds.push_back(group.kind);
      }
    }
    // One group puts its kind on the chart and leaves the series kinds alone. Several make a combo
    // in which each series carries its kind; `kinds` was filled in step with chart.series, so the
    // same index fits both.
    if (groups_.size() == 1) {
      chart.kind = groups_.front().kind;
    } else if (groups_.size() > 1) {
      chart.kind = ComboChart{};
      for (std::size_t idx = 0; idx < chart.series.size(); ++idx) chart.series[idx].kind = kinds[idx];
    }
  }

  // Lifts the categories to the chart when every series refers to the same ones, and does nothing
  // if one series lacks them, differs or holds something other than a reference.
  void read_categories() {
    Chart& chart = out_.chart;
    if (chart.series.empty()) return;
    const auto& first = chart.series.front().categories;
    if (!first || !std::holds_alternative<RefData>(*first)) return;
    const bool shared = std::all_of(chart.series.begin(), chart.series.end(), [&](const Series& series) {
      return series.categories && same_categories(*first, *series.categories);
    });
    if (!shared) return;
    // `first` refers to the front series' own field, so the copy must be made before the loop
    // clears it.
    chart.categories = *first;
    for (Series& series : chart.series) series.categories.reset();
  }

  void read_axes(const XmlNode& plot_area) {
    std::vector<const XmlNode*> axes;
    bool series_axis = false;
    for_each_element(plot_area, [&](const XmlNode& child) {
      const std::string_view name = child.name;
      if (name == "catAx" || name == "valAx" || name == "dateAx" || name == "serAx") axes.push_back(&child);
      series_axis |= name == "serAx";
    });
    if (series_axis) context_.drop("serAx");
    // Without a group that named two axes, as in a pie chart, there is nothing to look up and the
    // axes keep their defaults.
    if (!primary_) return;
    auto find = [&](std::string_view id) -> const XmlNode* {
      for (const XmlNode* axis : axes) {
        if (child_val(*axis, "axId") == id) return axis;
      }
      return nullptr;
    };
    Axes& out = out_.chart.axes;
    // The role comes from the position of the id in the group, not from the element name, so a
    // scatter chart with two valAx elements still gets one as `cat` and the other as `val`. An id
    // with no matching axis leaves that slot as it was.
    if (const XmlNode* cat = find(primary_->first)) out.cat = read_chart_axis(*cat, context_);
    if (const XmlNode* val = find(primary_->second)) out.val = read_chart_axis(*val, context_);
    if (secondary_value_id_) {
      // Only the value axis of the secondary pair is carried; its first id is not looked up.
      if (const XmlNode* second = find(*secondary_value_id_)) out.second_val = read_chart_axis(*second, context_);
    }
  }

  void read_plot_area(const XmlNode& plot_area) {
    Chart& chart = out_.chart;
    for_each_element(plot_area, [&](const XmlNode& child) {
      const std::string_view name = child.name;
      if (name == "spPr") {
        ShapeFormat format = read_shape_format(child, true, context_);
        if (!shape_format_is_empty(format)) chart.plot_area = std::move(format);
      } else if (name == "layout") {
        chart.plot_layout = read_manual_layout(&child);
      } else if (name == "dTable") {
        DataTable table;
        table.horizontal = flag_child(child, "showHorzBorder");
        table.vertical = flag_child(child, "showVertBorder");
        table.outline = flag_child(child, "showOutline");
        table.keys = flag_child(child, "showKeys");
        table.text_format = read_text_properties(node_child(child, "txPr"));
        chart.data_table = std::move(table);
      } else if (!is_chart_group_element(name) && name != "catAx" && name != "valAx" &&
                 name != "dateAx" && name != "serAx" && !is_tolerated_chart_element(name)) {
        context_.drop(name);
      }
    });
  }

  // Whether the automatic title was deleted.
  bool read_chart_element(const XmlNode& chart_element) {
    Chart& chart = out_.chart;
    bool auto_title_deleted = false;
    for_each_element(chart_element, [&](const XmlNode& child) {
      const std::string_view name = child.name;
      if (name == "title") {
        chart.title = read_chart_title(child, context_);
      } else if (name == "autoTitleDeleted") {
        const auto value = node_val(child);
        // The element without a value, or with an unreadable one, counts as true; only a value
        // that reads as false, or no element at all, leaves the automatic title allowed.
        auto_title_deleted = !value || attr_bool(*value) != false;
      } else if (name == "legend") {
        read_legend(child);
      } else if (name == "plotVisOnly") {
        const auto value = node_val(child);
        chart.plot_visible_only = !value || attr_bool(*value) != false;
      } else if (name == "dispBlanksAs") {
        const auto value = node_val(child);
        chart.display_blanks_as = value == "zero"   ? DisplayBlanksAs::Zero
                                  : value == "span" ? DisplayBlanksAs::Span
                                                    : DisplayBlanksAs::Gap;
      } else if (name != "plotArea" && name != "floor" && name != "sideWall" && name != "backWall" &&
                 !is_tolerated_chart_element(name)) {
        context_.drop(name);
      }
    });
    return auto_title_deleted;
  }

  void read_legend(const XmlNode& legend) {
    Chart& chart = out_.chart;
    Legend out;
    const auto position = child_val(legend, "legendPos");
    // A missing or unknown position falls back to the right.
    out.position = position == "t"    ? LegendPosition::Top
                   : position == "b"  ? LegendPosition::Bottom
                   : position == "l"  ? LegendPosition::Left
                   : position == "tr" ? LegendPosition::TopRight
                                      : LegendPosition::Right;
    out.overlay = flag_child(legend, "overlay");
    chart.legend = out;
    chart.legend_text_format = read_text_properties(node_child(legend, "txPr"));
    chart.legend_layout = read_manual_layout(node_child(legend, "layout"));
    for_each_element(legend, [&](const XmlNode& child) {
      const std::string_view name = child.name;
      if (name != "legendPos" && name != "layout" && name != "overlay" && name != "txPr" &&
          !is_tolerated_chart_element(name)) {
        context_.drop(name);
      }
    });
  }

  // The tree is held by reference and the stored axis ids are views into it, so it must outlive
  // the reader; read_chart_part keeps it in a local for that time.
  const XmlNode& root_;
  ChartReadContext context_;
  ChartPartRead out_;
  std::vector<Group> groups_;
  std::optional<std::pair<std::string_view, std::string_view>> primary_;
  std::optional<std::string_view> secondary_value_id_;
};

}  // namespace

// Returns the series in document order, each with its sort key, and leaves sorting to the caller.
// An order that is missing, unreadable or too large for 32 bits becomes the largest key.
std::vector<std::pair<std::uint32_t, Series>> read_group_series(const XmlNode& group, const ChartKind& kind,
                                                                ChartReadContext& context) {
  std::vector<std::pair<std::uint32_t, Series>> out;
  const bool scatter = std::holds_alternative<ScatterChart>(kind);
  for_each_element(group, [&](const XmlNode& child) {
    if (child.name != "ser") return;
    const auto order = small_unsigned(child_val(child, "order"), std::numeric_limits<std::uint32_t>::max());
    out.emplace_back(static_cast<std::uint32_t>(order.value_or(std::numeric_limits<std::uint32_t>::max())),
                     read_chart_series(child, scatter, context));
  });
  return out;
}

Axis read_chart_axis(const XmlNode& axis, ChartReadContext& context) {
  Axis out;
  // A readable crossesAt number wins over crosses. If neither gives a known value, the axis
  // crosses automatically at zero.
  if (const auto at = child_number(axis, "crossesAt")) {
    out.crosses = CrossesAt{*at};
  } else {
    const auto crosses = child_val(axis, "crosses");
    if (crosses == "min") out.crosses = CrossesMin{};
    else if (crosses == "max") out.crosses = CrossesMax{};
    else out.crosses = CrossesAutoZero{};
  }
  // Children read below. A newly read element has to be added here as well, or it may be reported
  // as dropped while being used.
  static constexpr std::string_view read_here[] = {
      "txPr",     "spPr",      "title",     "delete",         "numFmt",         "scaling",      "crosses",
      "crossesAt", "majorUnit", "minorUnit", "tickLblPos",     "majorGridlines", "minorGridlines",
      "tickLblSkip", "tickMarkSkip", "baseTimeUnit", "majorTimeUnit", "minorTimeUnit"};
  for_each_element(axis, [&](const XmlNode& child) {
    if (std::find(std::begin(read_here), std::end(read_here), child.name) == std::end(read_here) &&
        !is_tolerated_chart_element(child.name)) {
      context.drop(child.name);
    }
  });
  const auto position = child_val(axis, "axPos");
  const bool vertical = position == "l" || position == "r";
  if (const XmlNode* title = node_child(axis, "title")) {
    out.title = read_chart_title(*title, context);
    auto& format = out.title->text_format;
    // A rotation of -90 on the title of a left or right axis is treated as the default and
    // removed, and the text format goes too if nothing else remains in it. On a horizontal axis
    // the same rotation is kept.
    if (vertical && format && format->rotation == -90) {
      format->rotation.reset();
      if (text_format_is_empty(*format)) format.reset();
    }
  }
  if (const XmlNode* scaling = node_child(axis, "scaling")) {
    out.min = child_number(*scaling, "min");
    out.max = child_number(*scaling, "max");
    out.log_base = child_number(*scaling, "logBase");
    out.reverse = child_val(*scaling, "orientation") == "maxMin";
  }
  out.major_unit = child_number(axis, "majorUnit");
  out.minor_unit = child_number(axis, "minorUnit");
  out.number_format = read_label_number_format(axis);
  // Only the presence of gridlines is recorded; their formatting is not read.
  out.major_gridlines = node_child(axis, "majorGridlines") != nullptr;
  out.minor_gridlines = node_child(axis, "minorGridlines") != nullptr;
  const auto ticks = child_val(axis, "tickLblPos");
  out.tick_labels = ticks == "high"   ? TickLabels::High
                    : ticks == "low"  ? TickLabels::Low
                    : ticks == "none" ? TickLabels::None
                                      : TickLabels::NextTo;
  out.deleted = flag_child(axis, "delete");
  out.text_format = read_text_properties(node_child(axis, "txPr"));
  out.line = read_fill_and_line(node_child(axis, "spPr")).line;
  return out;
}

// Returns the fallback for a missing or unknown grouping; group_kind then folds the values its
// chart kind does not use.
Grouping read_grouping(const XmlNode& group, Grouping fallback) {
  const auto value = child_val(group, "grouping");
  if (value == "standard") return Grouping::Standard;
  if (value == "clustered") return Grouping::Clustered;
  if (value == "stacked") return Grouping::Stacked;
  if (value == "percentStacked") return Grouping::PercentStacked;
  return fallback;
}

bool is_chart_group_element(std::string_view name) {
  return std::find(std::begin(kGroupElements), std::end(kGroupElements), name) != std::end(kGroupElements);
}

std::expected<ChartPartRead, PackageError> read_chart_part(std::string bytes, std::string_view part,
                                                           ChartCacheBudget* budget) {
  auto root = parse_xml_tree(bytes, part);
  // Fails only for XML that does not parse or a root without a chart element; later problems end
  // up as defaults or messages in the result.
  if (!root) return std::unexpected(std::move(root.error()));
  const XmlNode* chart_element = node_child(*root, "chart");
  if (!chart_element) return std::unexpected(PackageError::malformed(part, "chartSpace without chart"));
  if (const XmlNode* plot_area = node_child(*chart_element, "plotArea")) {
    for (const XmlChild& child : plot_area->children) {
      const XmlNode* group = child.element();
      // One unsupported group is enough to keep the whole chart as text, even beside supported
      // ones. A bar group followed by a radar group gives an UnsupportedChart named "radarChart",
      // and the bar group is not read.
      if (!group || !is_chart_group_element(group->name) || is_supported_group(group->name)) continue;
      ChartPartRead out;
      out.messages.push_back(group->name + std::string(kUnsupportedEnding));
      std::optional<std::string> stripped = strip_chart_relationships(bytes);
      if (stripped) out.messages.emplace_back(kUserShapesMessage);
      // The XML layer accepts only valid UTF-8, so the bytes are the text as they stand.
      out.chart.kind = UnsupportedChart{group->name, stripped ? std::move(*stripped) : std::move(bytes)};
      return out;
    }
  }
  return ChartPartReader(*root, budget).read(*chart_element);
}

}  // namespace norva::ooxml
