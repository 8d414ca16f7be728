/*
 * Converts sparkline groups between a worksheet's extension list and the workbook model, in both
 * directions. Reading walks each extLst down to its sparklineGroup elements, builds one model
 * group per usable element, and hands all of them to the model in a single call at the end.
 * Writing emits one ext element that holds every group of the sheet. The two slot tables drive
 * both directions, so colours and flags stay symmetrical. Damaged input doesn't stop the read: bad
 * values fall back to defaults, and incomplete sparklines are skipped with a warning.
 */
#include "norva/xlsx/sparklines.hpp"

#include <cmath>
#include <string>

#include "attributes.hpp"
#include "norva/fmt_ooxml/text.hpp"
#include "norva/model_sheet/sparkline.hpp"
#include "norva/platform/unicode.hpp"
#include "norva/xlsx/condfmt.hpp"
#include "norva/xlsx/style_xml.hpp"
#include "norva/xlsx/styles.hpp"

namespace norva::xlsx {

namespace {

using ooxml::XmlNode;

constexpr std::string_view kSparklineExtensionUri = "{05C60535-1F16-4fd2-B633-F4F36F0B64E0}";

// Pairs an element name with the colour field it fills, so one loop can read or write every colour
// through a member pointer.
struct ColorSlot {
  std::string_view element;  // local name; written with the x14 prefix
  model::Color model::SparklineColors::*member;
};
// The writer emits colours in table order, so reordering rows changes the order of elements in the
// output.
constexpr ColorSlot kColorSlots[] = {
    {"colorSeries", &model::SparklineColors::series},
    {"colorNegative", &model::SparklineColors::negative},
    {"colorAxis", &model::SparklineColors::axis},
    {"colorMarkers", &model::SparklineColors::markers},
    {"colorFirst", &model::SparklineColors::first},
    {"colorLast", &model::SparklineColors::last},
    {"colorHigh", &model::SparklineColors::high},
    {"colorLow", &model::SparklineColors::low},
};

// Same idea for boolean attributes of the group. A new row also needs one more place in the
// attribute list in write_sparklines.
struct FlagSlot {
  std::string_view attribute;
  bool model::SparklineGroup::*member;
};
constexpr FlagSlot kFlagSlots[] = {
    {"markers", &model::SparklineGroup::markers},
    {"high", &model::SparklineGroup::high},
    {"low", &model::SparklineGroup::low},
    {"first", &model::SparklineGroup::first},
    {"last", &model::SparklineGroup::last},
    {"negative", &model::SparklineGroup::negative},
    {"displayXAxis", &model::SparklineGroup::show_axis},
    {"displayHidden", &model::SparklineGroup::display_hidden},
    {"rightToLeft", &model::SparklineGroup::right_to_left},
};

// Visits direct children only, skipping non-element children such as text. Names are compared
// without a prefix, although the writer puts x14 or xm in front of them.
template <class Visit>
void each_child(const XmlNode& node, std::string_view name, Visit&& visit) {
  for (const ooxml::XmlChild& child : node.children) {
    if (const XmlNode* element = child.element(); element && element->name == name) {
      visit(*element);
    }
  }
}

// A null node gives an empty string, so callers can pass a failed child lookup straight in and
// test only for emptiness.
std::string trimmed_text(const XmlNode* node) {
  return node ? std::string(platform::trim_white_space(ooxml::node_text(*node))) : std::string();
}

// Makes a missing attribute look the same as an empty one. The result is a view, so it must not
// outlive the node's attribute text.
std::string_view attr_or_empty(const XmlNode& node, std::string_view name) {
  return ooxml::node_attr(node, name).value_or("");
}

// A custom limit keeps its kind when the number does not read: 0 stands in.
model::SparklineAxis read_axis(const XmlNode& group, std::string_view type_attr,
                               std::string_view value_attr) {
  const std::string_view type = attr_or_empty(group, type_attr);
  if (type == "group") return model::SparklineAxisGroup{};
  // A missing or unknown type also lands here, and the manual value is then ignored. The writer
  // relies on this by writing no type for an individual axis.
  if (type != "custom") return model::SparklineAxisIndividual{};
  const std::optional<double> value =
      ooxml::parse_f64(platform::trim_white_space(attr_or_empty(group, value_attr)));
  // The finite check matters because a parsed number may still be infinite or NaN, which also
  // becomes 0.
  return model::SparklineAxisCustom{value && std::isfinite(*value) ? *value : 0.0};
}

// Returns nullopt when no sparkline in the group is usable; warnings gathered on the way are kept.
std::optional<model::SparklineGroup> read_group(const XmlNode& node,
                                                std::vector<ooxml::PendingWarning>& warnings) {
  const std::string_view type = attr_or_empty(node, "type");
  const model::SparklineKind kind = type == "stacked"  ? model::SparklineKind::WinLoss
                                    : type == "column" ? model::SparklineKind::Column
                                                       : model::SparklineKind::Line;
  std::vector<model::Sparkline> sparklines;
  if (const XmlNode* list = ooxml::node_child(node, "sparklines")) {
    each_child(*list, "sparkline", [&](const XmlNode& sparkline) {
      std::string data = trimmed_text(ooxml::node_child(sparkline, "f"));
      const XmlNode* sqref = ooxml::node_child(sparkline, "sqref");
      const std::optional<ooxml::CellPos> cell =
          sqref ? ooxml::parse_a1_cell(trimmed_text(sqref)) : std::nullopt;
      // A sparkline needs both a data reference and a target cell that parses as a single
      // position. With three entries, one lacking sqref, the group keeps two and one warning is
      // added.
      if (data.empty() || !cell) {
        warnings.push_back(ooxml::warning("xlsx.sparkline.incomplete"));
        return;
      }
      sparklines.push_back({cell->row, cell->col, std::move(data)});
    });
  }
  if (sparklines.empty()) return std::nullopt;
  model::SparklineGroup group = model::new_sparkline_group(kind, std::move(sparklines));
  // A colour that is absent or unreadable leaves the value set by new_sparkline_group in place.
  for (const ColorSlot& slot : kColorSlots) {
    const XmlNode* element = ooxml::node_child(node, slot.element);
    if (auto color = element ? read_color_node(*element) : std::nullopt) {
      group.colors.*slot.member = *color;
    }
  }
  for (const FlagSlot& slot : kFlagSlots) {
    const std::optional<std::string_view> text = ooxml::node_attr(node, slot.attribute);
    // Unlike colours, flags are always assigned: a missing or malformed attribute gives false,
    // whatever the new group started with.
    group.*slot.member = text && ooxml::attr_bool(*text).value_or(false);
  }
  group.min_axis = read_axis(node, "minAxisType", "manualMin");
  group.max_axis = read_axis(node, "maxAxisType", "manualMax");
  const std::optional<double> weight =
      ooxml::parse_f64(platform::trim_white_space(attr_or_empty(node, "lineWeight")));
  // Zero is a valid weight and is kept, while -1, infinity or unreadable text gives the default.
  group.line_weight = weight && std::isfinite(*weight) && *weight >= 0
                          ? *weight
                          : model::kDefaultSparklineLineWeight;
  const std::string_view empty_cells = attr_or_empty(node, "displayEmptyCellsAs");
  group.empty_cells = empty_cells == "gap"    ? model::DisplayBlanksAs::Gap
                      : empty_cells == "span" ? model::DisplayBlanksAs::Span
                                              : model::DisplayBlanksAs::Zero;
  // This is the group's own f child, not the one inside each sparkline. Its presence alone decides
  // whether there is a date range; the dateAxis attribute isn't consulted.
  std::string dates = trimmed_text(ooxml::node_child(node, "f"));
  if (!dates.empty()) group.date_range = std::move(dates);
  return group;
}

}  // namespace

// Returns the warnings instead of failing. The ext uri is not checked; any ext with a
// sparklineGroups child is read.
std::vector<ooxml::PendingWarning> read_sparklines(model::Workbook& workbook,
                                                   formula::SheetId sheet,
                                                   std::span<const XmlNode> children) {
  std::vector<ooxml::PendingWarning> warnings;
  std::vector<model::SparklineGroup> groups;
  for (const XmlNode& child : children) {
    if (child.name != "extLst") continue;
    for (const ooxml::XmlChild& ext : child.children) {
      const XmlNode* element = ext.element();
      if (element == nullptr) continue;
      const XmlNode* list = ooxml::node_child(*element, "sparklineGroups");
      if (list == nullptr) continue;
      each_child(*list, "sparklineGroup", [&](const XmlNode& node) {
        if (auto group = read_group(node, warnings)) groups.push_back(std::move(*group));
      });
    }
  }
  if (groups.empty()) return warnings;
  // The groups are set together, so a refusal by the model is reported as one warning for the
  // whole sheet, carrying the model's error message.
  if (auto set = model::set_sparkline_groups(workbook, sheet, std::move(groups)); !set) {
    warnings.push_back(ooxml::warn_arg(ooxml::warning("xlsx.sparkline.dropped"), "error",
                                       set.error().message()));
  }
  return warnings;
}

// Writes nothing for a sheet without groups. The enclosing extLst isn't written here, so the
// caller has to have it open.
void write_sparklines(ooxml::XmlWriter& writer, const model::Workbook& workbook,
                      formula::SheetId sheet) {
  const std::vector<model::SparklineGroup>& groups = model::sheet_sparkline_groups(workbook, sheet);
  if (groups.empty()) return;
  writer.start_element("ext", {{"uri", kSparklineExtensionUri}, {"xmlns:x14", kX14Namespace}});
  writer.start_element("x14:sparklineGroups", {{"xmlns:xm", kExcelMainNamespace}});
  for (const model::SparklineGroup& group : groups) {
    // Room for the largest case: two manual limits, weight, type, dateAxis, displayEmptyCellsAs,
    // nine flags and two axis types make 17.
    Attributes<17> attrs;
    if (const auto* max = std::get_if<model::SparklineAxisCustom>(&group.max_axis)) {
      attrs.add_double("manualMax", max->value);
    }
    if (const auto* min = std::get_if<model::SparklineAxisCustom>(&group.min_axis)) {
      attrs.add_double("manualMin", min->value);
    }
    // Omitting the default is lossless, because read_group fills in the same constant when the
    // attribute is missing.
    if (group.line_weight != model::kDefaultSparklineLineWeight) {
      attrs.add_double("lineWeight", group.line_weight);
    }
    // Line groups get no type attribute, which read_group maps back to Line.
    if (group.kind == model::SparklineKind::Column) attrs.add("type", "column");
    if (group.kind == model::SparklineKind::WinLoss) attrs.add("type", "stacked");
    if (group.date_range) attrs.add("dateAxis", "1");
    // Indexed by the enum's numeric value, so the order here must match the declaration order of
    // DisplayBlanksAs.
    constexpr std::string_view kEmptyCells[] = {"gap", "zero", "span"};
    attrs.add("displayEmptyCellsAs", kEmptyCells[static_cast<std::size_t>(group.empty_cells)]);
    for (const FlagSlot& slot : kFlagSlots) {
      if (group.*slot.member) attrs.add(slot.attribute, "1");
    }
    // A custom axis needs this type as well as the manual value written above; without it,
    // read_axis would return an individual axis and drop the limit.
    for (auto [axis, name] : {std::pair{&group.min_axis, "minAxisType"},
                              std::pair{&group.max_axis, "maxAxisType"}}) {
      if (std::holds_alternative<model::SparklineAxisGroup>(*axis)) attrs.add(name, "group");
      if (std::holds_alternative<model::SparklineAxisCustom>(*axis)) attrs.add(name, "custom");
    }
    writer.start_element("x14:sparklineGroup", attrs.list());
    for (const ColorSlot& slot : kColorSlots) {
      write_color_element(writer, std::string("x14:").append(slot.element), group.colors.*slot.member);
    }
    if (group.date_range) writer.text_element("xm:f", *group.date_range);
    writer.start_element("x14:sparklines");
    for (const model::Sparkline& sparkline : group.sparklines) {
      writer.start_element("x14:sparkline");
      writer.text_element("xm:f", sparkline.data);
      writer.text_element("xm:sqref", ooxml::a1_cell_text(sparkline.row, sparkline.col));
      writer.end_element("x14:sparkline");
    }
    writer.end_element("x14:sparklines");
    writer.end_element("x14:sparklineGroup");
  }
  writer.end_element("x14:sparklineGroups");
  writer.end_element("ext");
}

}  // namespace norva::xlsx
