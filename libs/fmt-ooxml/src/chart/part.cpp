// The chart part: chart groups, axes, legend, data table and the document around them.

#include <algorithm>
#include <cmath>

#include "chart_xml.hpp"
#include "norva/fmt_ooxml/chart.hpp"

namespace norva::ooxml {

using namespace coremodel;
using chart_xml::val;
using chart_xml::val_flag;
using chart_xml::val_int;
using chart_xml::val_number;

namespace {

// Index 0 is the category axis, index 1 the value axis. Chart groups and axes both take their ids
// from these arrays; were they to differ, a group would name an axis that is not there.
constexpr std::string_view kPrimaryIds[] = {"500000001", "500000002"};
constexpr std::string_view kSecondaryIds[] = {"500000003", "500000004"};

// Pies and doughnuts have no axes, so they call for none in write_axes and stay on the primary
// group in group_chart_series.
bool is_pie_like(const ChartKind& kind) {
  return std::holds_alternative<PieChart>(kind) || std::holds_alternative<DoughnutChart>(kind);
}

// Combo and unsupported kinds stand as clustered columns in the plot area.
ChartKind normalised(const ChartKind& kind) {
  // A series of a combination without its own kind arrives here as ComboChart, and an unsupported
  // chart arrives when its kept XML was refused. After this neither kind reaches
  // write_chart_group, which has no branch for them.
  if (std::holds_alternative<ComboChart>(kind) || std::holds_alternative<UnsupportedChart>(kind)) {
    return BarChart{BarDirection::Column, Grouping::Clustered};
  }
  return kind;
}

// Bars are written clustered for the standard grouping too. The last return covers values outside
// the enumeration.
std::string_view bar_grouping(Grouping grouping) {
  switch (grouping) {
    case Grouping::Standard:
    case Grouping::Clustered:
      return "clustered";
    case Grouping::Stacked:
      return "stacked";
    case Grouping::PercentStacked:
      return "percentStacked";
  }
  return "clustered";
}

// Lines and areas have no clustered form, so both unstacked groupings become standard; the stacked
// names are shared with bars.
std::string_view line_grouping(Grouping grouping) {
  return grouping == Grouping::Standard || grouping == Grouping::Clustered
             ? std::string_view("standard")
             : bar_grouping(grouping);
}

void write_axis_ids(XmlWriter& writer, const ChartGroup& group) {
  const auto& ids = group.axis_group == AxisGroup::Secondary ? kSecondaryIds : kPrimaryIds;
  val(writer, "c:axId", ids[0]);
  val(writer, "c:axId", ids[1]);
}

// Holds references, so it must not outlive the chart and the resolver. It lives for one call of
// write_chart_part.
struct GroupContext {
  const Chart& chart;
  const ReferenceResolver& resolver;
  // Worked out once for the chart and the same for each group.
  bool chart_labels = false;
  // Set anew for each group; true for the first line group only.
  bool first_line_group = false;
};

// The stretch all group kinds share, in the order the schema fixes: colours, series, labels.
// Callers write direction and grouping before it and gaps, angles and axis ids after it.
void write_group_common(XmlWriter& writer, const ChartGroup& group, const GroupContext& context) {
  val_flag(writer, "c:varyColors", context.chart.vary_colors);
  write_chart_series(writer, group, context.chart, context.resolver);
  if (context.chart_labels) write_data_labels(writer, context.chart.data_labels);
}

// The element is written even without a format, since its presence is what gives the bars their
// side. A format equal to the default counts as none.
void write_up_down_side(XmlWriter& writer, std::string_view element,
                        const std::optional<ShapeFormat>& format) {
  if (!format || *format == ShapeFormat{}) {
    writer.empty_element(element);
    return;
  }
  writer.start_element(element);
  write_shape_format(writer, *format, std::nullopt);
  writer.end_element(element);
}

// Writes one chart element for the group. The order of children inside each branch follows the
// schema's sequence and cannot be changed freely. Settings such as gap width and slice angle
// belong to the chart, so each group of a fitting kind repeats them.
void write_chart_group(XmlWriter& writer, const ChartGroup& group, const GroupContext& context) {
  const Chart& chart = context.chart;
  if (const auto* bar = std::get_if<BarChart>(&group.kind)) {
    writer.start_element("c:barChart");
    val(writer, "c:barDir", bar->direction == BarDirection::Bar ? "bar" : "col");
    val(writer, "c:grouping", bar_grouping(bar->grouping));
    write_group_common(writer, group, context);
    // Capped at the format's limit, so 600 is written as 500. Without a value the element is left
    // out and the reader's default holds.
    if (chart.gap_width) val_int(writer, "c:gapWidth", std::min<int>(*chart.gap_width, 500));
    // An overlap set on the chart wins, even for stacked bars, and is held to -100 to 100.
    if (chart.overlap) {
      val_int(writer, "c:overlap", std::clamp<int>(*chart.overlap, -100, 100));
    } else if (bar->grouping == Grouping::Stacked || bar->grouping == Grouping::PercentStacked) {
      // Stacked bars need full overlap; without it the pieces of one stack would be drawn beside
      // each other.
      val(writer, "c:overlap", "100");
    }
    write_axis_ids(writer, group);
    writer.end_element("c:barChart");
  } else if (const auto* line = std::get_if<LineChart>(&group.kind)) {
    writer.start_element("c:lineChart");
    val(writer, "c:grouping", line_grouping(line->grouping));
    write_group_common(writer, group, context);
    // High-low lines and up-down bars are stored once per chart. Writing them in the first line
    // group only keeps a chart with lines on both axis groups from showing them twice.
    if (context.first_line_group && chart.high_low_lines) {
      writer.start_element("c:hiLowLines");
      write_fill_and_line(writer, std::nullopt, chart.high_low_lines);
      writer.end_element("c:hiLowLines");
    }
    if (context.first_line_group && chart.up_down_bars) {
      const UpDownBars& bars = *chart.up_down_bars;
      writer.start_element("c:upDownBars");
      // An unset gap is written as 150, a larger one than 500 as 500.
      val_int(writer, "c:gapWidth", std::min<int>(bars.gap_width.value_or(150), 500));
      write_up_down_side(writer, "c:upBars", bars.up);
      write_up_down_side(writer, "c:downBars", bars.down);
      writer.end_element("c:upDownBars");
    }
    val(writer, "c:marker", "1");
    write_axis_ids(writer, group);
    writer.end_element("c:lineChart");
  } else if (const auto* area = std::get_if<AreaChart>(&group.kind)) {
    writer.start_element("c:areaChart");
    val(writer, "c:grouping", line_grouping(area->grouping));
    write_group_common(writer, group, context);
    write_axis_ids(writer, group);
    writer.end_element("c:areaChart");
  } else if (std::holds_alternative<PieChart>(group.kind)) {
    writer.start_element("c:pieChart");
    write_group_common(writer, group, context);
    if (chart.first_slice_angle) {
      val_int(writer, "c:firstSliceAng", std::min<int>(*chart.first_slice_angle, 360));
    }
    writer.end_element("c:pieChart");
  } else if (std::holds_alternative<DoughnutChart>(group.kind)) {
    writer.start_element("c:doughnutChart");
    write_group_common(writer, group, context);
    if (chart.first_slice_angle) {
      val_int(writer, "c:firstSliceAng", std::min<int>(*chart.first_slice_angle, 360));
    }
    // Always written for a doughnut: 50 when unset, and held to 10 to 90, so 5 becomes 10.
    val_int(writer, "c:holeSize", std::clamp<int>(chart.hole_size.value_or(50), 10, 90));
    writer.end_element("c:doughnutChart");
  } else if (const auto* scatter = std::get_if<ScatterChart>(&group.kind)) {
    writer.start_element("c:scatterChart");
    // Only the two smooth styles are told apart here; every other style is written as lineMarker.
    const bool smooth =
        scatter->style == ScatterStyle::SmoothMarker || scatter->style == ScatterStyle::Smooth;
    val(writer, "c:scatterStyle", smooth ? "smoothMarker" : "lineMarker");
    write_group_common(writer, group, context);
    write_axis_ids(writer, group);
    writer.end_element("c:scatterChart");
  }
}

// The comparison leaves out zero, negative and NaN steps alike, and the reader then picks its own
// unit.
void write_units(XmlWriter& writer, const Axis& axis) {
  if (axis.major_unit && *axis.major_unit > 0) val_number(writer, "c:majorUnit", *axis.major_unit);
  if (axis.minor_unit && *axis.minor_unit > 0) val_number(writer, "c:minorUnit", *axis.minor_unit);
}

// The axes the groups call for. The first group that has axes decides their kind: a chart of
// pies and doughnuts has none, and a combination led by a pie still gets the axes its other
// groups name, so no axis id points nowhere.
void write_axes(XmlWriter& writer, const Chart& chart, const std::vector<ChartGroup>& groups,
                const ReferenceResolver& resolver) {
  const auto with_axes = std::find_if(groups.begin(), groups.end(), [](const ChartGroup& group) {
    return !is_pie_like(group.kind);
  });
  if (with_axes == groups.end()) return;
  // One group of horizontal bars turns the axes of the whole plot area, since the groups share
  // them.
  const bool horizontal = std::any_of(groups.begin(), groups.end(), [](const ChartGroup& group) {
    const auto* bar = std::get_if<BarChart>(&group.kind);
    return bar && bar->direction == BarDirection::Bar;
  });
  const ChartKind& first = with_axes->kind;
  // Areas and scatters start right on the axis. The others get half a category of space at each
  // end, so that the first column is not cut by the axis.
  const std::string_view crossing =
      std::holds_alternative<AreaChart>(first) || std::holds_alternative<ScatterChart>(first)
          ? "midCat"
          : "between";
  // A scatter has numbers on both axes, so its horizontal one is a value axis as well.
  const std::string_view category_element =
      std::holds_alternative<ScatterChart>(first) ? "c:valAx" : "c:catAx";
  const bool secondary = std::any_of(groups.begin(), groups.end(), [](const ChartGroup& group) {
    return group.axis_group == AxisGroup::Secondary;
  });
  // For columns the category axis lies at the bottom and the value axis at the left; horizontal
  // bars swap them. The two ids are passed crosswise, each axis naming the other as the one it
  // crosses. The last field marks the axis as upright, for its title.
  write_chart_axis(writer, chart.axes.cat,
                   {category_element, kPrimaryIds[0], kPrimaryIds[1], horizontal ? "l" : "b",
                    std::nullopt, horizontal},
                   resolver);
  write_chart_axis(writer, chart.axes.val,
                   {"c:valAx", kPrimaryIds[1], kPrimaryIds[0], horizontal ? "b" : "l", crossing,
                    !horizontal},
                   resolver);
  // The second pair is written only when some group refers to its ids.
  if (!secondary) return;
  // The secondary value axis has to cross a category axis of its own. That one is marked deleted,
  // so it exists for the reference without being drawn.
  Axis hidden_category;
  hidden_category.deleted = true;
  write_chart_axis(writer, hidden_category,
                   {category_element, kSecondaryIds[0], kSecondaryIds[1], horizontal ? "l" : "b",
                    std::nullopt, horizontal},
                   resolver);
  // Stands in when the chart has no second value axis of its own: crossing at the maximum puts it
  // on the side opposite the primary one. An axis that is set keeps its own crossing.
  Axis crossing_at_max;
  crossing_at_max.crosses = CrossesMax{};
  write_chart_axis(writer, chart.axes.second_val ? *chart.axes.second_val : crossing_at_max,
                   {"c:valAx", kSecondaryIds[1], kSecondaryIds[0], horizontal ? "t" : "r", crossing,
                    !horizontal},
                   resolver);
}

void write_data_table(XmlWriter& writer, const DataTable& table) {
  writer.start_element("c:dTable");
  val_flag(writer, "c:showHorzBorder", table.horizontal);
  val_flag(writer, "c:showVertBorder", table.vertical);
  val_flag(writer, "c:showOutline", table.outline);
  val_flag(writer, "c:showKeys", table.keys);
  if (table.text_format) write_text_properties(writer, *table.text_format, false);
  writer.end_element("c:dTable");
}

// Dereferences the legend, so the caller has to check that there is one.
void write_legend(XmlWriter& writer, const Chart& chart) {
  static constexpr std::string_view positions[] = {"t", "b", "l", "r", "tr"};
  writer.start_element("c:legend");
  // The enumeration value is the index, so this array and the order of the enumerators have to
  // change together.
  val(writer, "c:legendPos", positions[static_cast<std::size_t>(chart.legend->position)]);
  if (chart.legend_layout) write_manual_layout(writer, chart.legend_layout, false);
  val_flag(writer, "c:overlay", chart.legend->overlay);
  if (chart.legend_text_format) write_text_properties(writer, *chart.legend_text_format, false);
  writer.end_element("c:legend");
}

// Gives the id of the first fill meant for the plot area or for the chart area, as asked. The view
// points into the given list, which has to stay alive while it is used.
std::optional<std::string_view> fill_relationship(std::span<const PictureFillRef> fills,
                                                  bool plot_area) {
  for (const PictureFillRef& fill : fills) {
    if (fill.plot_area == plot_area) return fill.relationship_id;
  }
  return std::nullopt;
}

}  // namespace

// Writes one axis in the schema's order of children. Position, ids and element come from the
// placement, everything else from the axis. A deleted axis goes through the same steps, as its ids
// are still referred to.
void write_chart_axis(XmlWriter& writer, const Axis& axis, const AxisPlacement& placement,
                      const ReferenceResolver& resolver) {
  writer.start_element(placement.element);
  val(writer, "c:axId", placement.axis_id);
  writer.start_element("c:scaling");
  // NaN is caught first because clamp would hand it back unchanged. Other bases are held to 2 to
  // 1000, so 1 becomes 2.
  if (axis.log_base) {
    const double base = std::isnan(*axis.log_base) ? 2.0 : std::clamp(*axis.log_base, 2.0, 1000.0);
    val_number(writer, "c:logBase", base);
  }
  val(writer, "c:orientation", axis.reverse ? "maxMin" : "minMax");
  // The schema wants the maximum before the minimum.
  if (axis.max) val_number(writer, "c:max", *axis.max);
  if (axis.min) val_number(writer, "c:min", *axis.min);
  writer.end_element("c:scaling");
  val_flag(writer, "c:delete", axis.deleted);
  val(writer, "c:axPos", placement.position);
  if (axis.major_gridlines) writer.empty_element("c:majorGridlines");
  if (axis.minor_gridlines) writer.empty_element("c:minorGridlines");
  if (axis.title) write_chart_title(writer, *axis.title, placement.vertical, resolver);
  if (axis.number_format) {
    // A format set on the axis is cut loose from the cells; without one the General entry is
    // linked, so the source cells' format applies.
    writer.empty_element("c:numFmt", {{"formatCode", *axis.number_format}, {"sourceLinked", "0"}});
  } else {
    writer.empty_element("c:numFmt", {{"formatCode", "General"}, {"sourceLinked", "1"}});
  }
  val(writer, "c:majorTickMark", "out");
  val(writer, "c:minorTickMark", "none");
  static constexpr std::string_view tick_labels[] = {"nextTo", "high", "low", "none"};
  val(writer, "c:tickLblPos", tick_labels[static_cast<std::size_t>(axis.tick_labels)]);
  if (axis.line) {
    writer.start_element("c:spPr");
    write_line_properties(writer, *axis.line);
    writer.end_element("c:spPr");
  }
  if (axis.text_format) write_text_properties(writer, *axis.text_format, false);
  val(writer, "c:crossAx", placement.cross_axis_id);
  // A crossing at a given value has its own element. The other alternatives are looked up by their
  // index in the variant, so the first three must stay in the order automatic, minimum, maximum.
  if (const auto* at = std::get_if<CrossesAt>(&axis.crosses)) {
    val_number(writer, "c:crossesAt", at->value);
  } else {
    static constexpr std::string_view crosses[] = {"autoZero", "min", "max"};
    val(writer, "c:crosses", crosses[axis.crosses.index()]);
  }
  // The element name is tested as well because the category placement never carries a crossing: a
  // scatter's first axis arrives as c:valAx without one and gets midCat.
  if (placement.cross_between || placement.element == "c:valAx") {
    val(writer, "c:crossBetween", placement.cross_between.value_or("midCat"));
    // Major and minor units go to value axes only; category axes take the label settings below
    // instead.
    write_units(writer, axis);
  } else {
    val(writer, "c:auto", "1");
    val(writer, "c:lblAlgn", "ctr");
    val(writer, "c:lblOffset", "100");
    val(writer, "c:noMultiLvlLbl", "0");
  }
  writer.end_element(placement.element);
}

// Gathers series with equal kind and axis group, in the order each pair first appears. Groups hold
// positions in chart.series, not copies. Column, line, column on one axis group gives two groups,
// with positions 0 and 2 in the first and 1 in the second.
std::vector<ChartGroup> group_chart_series(const Chart& chart) {
  std::vector<ChartGroup> groups;
  const bool combo = std::holds_alternative<ComboChart>(chart.kind);
  for (std::size_t position = 0; position < chart.series.size(); ++position) {
    const Series& series = chart.series[position];
    // A kind set on a series counts only in a combination; otherwise the chart's kind holds for
    // each series.
    const ChartKind kind =
        normalised(combo && series.kind ? *series.kind : chart.kind);
    // A pie on the secondary axis would otherwise call for a second pair of axes that it cannot
    // use.
    const AxisGroup axis = is_pie_like(kind) ? AxisGroup::Primary : series.axis;
    const auto found = std::find_if(groups.begin(), groups.end(), [&](const ChartGroup& group) {
      return group.kind == kind && group.axis_group == axis;
    });
    if (found != groups.end()) {
      found->series.push_back(position);
    } else {
      groups.push_back(ChartGroup{kind, {position}, axis});
    }
  }
  // A chart without series still gets one empty group, so the plot area holds a chart element and
  // write_axes has a kind to go by.
  if (groups.empty()) groups.push_back(ChartGroup{normalised(chart.kind), {}, AxisGroup::Primary});
  return groups;
}

// Writes the whole part. An unsupported chart is returned as its kept XML if that still holds up
// against the relationships of this part; if not, it goes on below and is written as clustered
// columns from its series. Otherwise series are grouped, the groups written, then the axes they
// refer to and the document around them.
std::string write_chart_part(const Chart& chart, const ReferenceResolver& resolver,
                             const ChartPartOptions& options,
                             std::span<const PictureFillRef> picture_fills) {
  if (const auto* unsupported = std::get_if<UnsupportedChart>(&chart.kind)) {
    // The ids the part will have: its picture fills and, if given, the external data. Any other id
    // in the kept text makes it unfit.
    std::vector<std::string_view> ids;
    for (const PictureFillRef& fill : picture_fills) ids.push_back(fill.relationship_id);
    if (options.external_data_id) ids.push_back(*options.external_data_id);
    if (chart_xml_keepable(unsupported->xml, ids)) return unsupported->xml;
  }
  const std::vector<ChartGroup> groups = group_chart_series(chart);
  XmlWriter writer = new_xml_document();
  writer.reserve(4096 + chart.series.size() * 2048);
  writer.start_element("c:chartSpace", {{"xmlns:c", kChartNamespace},
                                        {"xmlns:a", kDrawingMlNamespace},
                                        {"xmlns:r", kRelationshipsNamespace}});
  val(writer, "c:date1904", "0");
  val_flag(writer, "c:roundedCorners", chart.rounded_corners);
  // The format knows styles 1 to 48, so 0 is written as 1.
  val_int(writer, "c:style", std::clamp<int>(chart.style, 1, 48));
  writer.start_element("c:chart");
  // Without a title the automatic one has to be switched off, or a chart with a single series
  // could be shown under that series' name.
  if (chart.title) {
    write_chart_title(writer, *chart.title, false, resolver);
    val(writer, "c:autoTitleDeleted", "0");
  } else {
    val(writer, "c:autoTitleDeleted", "1");
  }
  writer.start_element("c:plotArea");
  write_manual_layout(writer, chart.plot_layout, true);
  // The last field is only a start value; the loop sets it before each group is written.
  GroupContext context{chart, resolver, chart.data_labels.shows_something(), false};
  bool line_seen = false;
  for (const ChartGroup& group : groups) {
    const bool line = std::holds_alternative<LineChart>(group.kind);
    // With a line group on each axis group, the first one gets true and the second false, as
    // line_seen is raised after the test.
    context.first_line_group = line && !line_seen;
    line_seen |= line;
    write_chart_group(writer, group, context);
  }
  // Axes follow all the groups, then come data table and format: the schema's order for the plot
  // area.
  write_axes(writer, chart, groups, resolver);
  if (chart.data_table) write_data_table(writer, *chart.data_table);
  if (chart.plot_area) {
    write_shape_format(writer, *chart.plot_area, fill_relationship(picture_fills, true));
  }
  writer.end_element("c:plotArea");
  if (chart.legend) write_legend(writer, chart);
  val_flag(writer, "c:plotVisOnly", chart.plot_visible_only);
  static constexpr std::string_view blanks[] = {"gap", "zero", "span"};
  val(writer, "c:dispBlanksAs", blanks[static_cast<std::size_t>(chart.display_blanks_as)]);
  writer.end_element("c:chart");
  // A format set for the chart area wins. The transparent background applies only when there is
  // none, and clears the outline along with the fill.
  if (chart.chart_area) {
    write_shape_format(writer, *chart.chart_area, fill_relationship(picture_fills, false));
  } else if (options.transparent_background) {
    writer.start_element("c:spPr");
    writer.empty_element("a:noFill");
    writer.start_element("a:ln");
    writer.empty_element("a:noFill");
    writer.end_element("a:ln");
    writer.end_element("c:spPr");
  }
  if (chart.text_format) write_text_properties(writer, *chart.text_format, false);
  // The id must be one of the part's relationships. Automatic update is off, so opening the file
  // does not by itself refresh the data.
  if (options.external_data_id) {
    writer.start_element("c:externalData", {{"r:id", *options.external_data_id}});
    val(writer, "c:autoUpdate", "0");
    writer.end_element("c:externalData");
  }
  writer.end_element("c:chartSpace");
  return finish_xml(std::move(writer));
}

}  // namespace norva::ooxml
