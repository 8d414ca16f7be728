/*
 * Converts sparkline groups between their in-memory form and JSON. Reading goes through constexpr
 * descriptions that pair keys with members: the group's description calls the readers for its
 * sparklines, colours and axes, and a failure travels back as the error of the Result. Writing
 * streams into a json::Writer and, apart from the single sparkline, is done by hand, so a key
 * added to a description needs a matching line in the write function. Both directions share the
 * tag and name tables, whose order has to follow the variant alternatives and the enumerators.
 */
#include "norva/model_sheet/sparkline_json.hpp"

#include <utility>

#include "norva/core_model/chart_json.hpp"
#include "norva/model_sheet/color_json.hpp"

namespace norva::model {
namespace {

using json::ReadPath;
using json::Result;
using json::Value;

// Serves both read_sparkline and write_sparkline_json, so a key added here is read and written at
// once.
constexpr json::Struct kSparkline{"struct Sparkline", json::required("row", &Sparkline::row),
                                  json::required("col", &Sparkline::col),
                                  json::required("data", &Sparkline::data)};

using C = SparklineColors;
// Used for reading, while the writer walks kColorKeys. All eight keys are required, so a colour
// added here but not there would make the written object unreadable.
constexpr json::Struct kSparklineColors{
    "struct SparklineColors",     json::required("series", &C::series, &read_color),
    json::required("negative", &C::negative, &read_color),
    json::required("axis", &C::axis, &read_color),
    json::required("markers", &C::markers, &read_color),
    json::required("first", &C::first, &read_color),
    json::required("last", &C::last, &read_color),
    json::required("high", &C::high, &read_color),
    json::required("low", &C::low, &read_color)};

constexpr json::Struct kCustomAxis{"struct variant SparklineAxis::Custom",
                                   json::required("value", &SparklineAxisCustom::value)};
// A tag's position in sparkline_axis_tags is both the case number in read_sparkline_axis and the
// variant index in write_sparkline_axis_json, so the three orders must stay equal.
constexpr json::TagSet kSparklineAxisTag{"type", sparkline_axis_tags,
                                         "internally tagged enum SparklineAxis"};

Result<std::vector<Sparkline>> read_sparklines(const Value& value, const ReadPath& path) {
  return json::read_list<Sparkline>(value, json::on_path(path, read_sparkline));
}

using G = SparklineGroup;
// Only the sparklines have to be given. The writer leaves out many of the other keys at certain
// values, and an absent key must read back as exactly the value left out, or a group would change
// on a round trip.
constexpr json::Struct kSparklineGroup{
    "struct SparklineGroup",
    json::defaulted("kind", &G::kind, json::EnumOnPath<SparklineKind>{sparkline_kind_names}),
    json::required("sparklines", &G::sparklines, &read_sparklines),
    json::defaulted("colors", &G::colors, &read_sparkline_colors),
    json::defaulted("high", &G::high),
    json::defaulted("low", &G::low),
    json::defaulted("first", &G::first),
    json::defaulted("last", &G::last),
    json::defaulted("negative", &G::negative),
    json::defaulted("markers", &G::markers),
    json::defaulted("showAxis", &G::show_axis),
    json::defaulted("rightToLeft", &G::right_to_left),
    json::defaulted("minAxis", &G::min_axis, &read_sparkline_axis),
    json::defaulted("maxAxis", &G::max_axis, &read_sparkline_axis),
    json::defaulted("dateRange", &G::date_range),
    json::defaulted("lineWeight", &G::line_weight),
    json::defaulted("emptyCells", &G::empty_cells,
                    json::EnumOnPath<DisplayBlanksAs>{coremodel::display_blanks_as_names}),
    json::defaulted("displayHidden", &G::display_hidden)};

struct ColorKey {
  json::PlainKey key;
  Color C::*member;
};
// The order of this table is the order of the keys in the output.
constexpr ColorKey kColorKeys[] = {{"series", &C::series}, {"negative", &C::negative},
                                   {"axis", &C::axis},     {"markers", &C::markers},
                                   {"first", &C::first},   {"last", &C::last},
                                   {"high", &C::high},     {"low", &C::low}};

// False is expressed by leaving the key out, which can be read back because the flags are
// defaulted keys in kSparklineGroup.
void flag(json::Writer& out, const json::PlainKey& key, bool value) {
  if (value) out.member(key, true);
}

// An individual axis is expressed by leaving the key out; a group or custom axis is written as a
// tagged object.
void axis_member(json::Writer& out, const json::PlainKey& key, const SparklineAxis& axis) {
  if (std::holds_alternative<SparklineAxisIndividual>(axis)) return;
  out.key(key);
  write_sparkline_axis_json(out, axis);
}

}  // namespace

Result<Sparkline> read_sparkline(const Value& value, const ReadPath& path) {
  return json::read_record(kSparkline, value, path);
}

Result<SparklineColors> read_sparkline_colors(const Value& value, const ReadPath& path) {
  return json::read_record(kSparklineColors, value, path);
}

Result<SparklineAxis> read_sparkline_axis(const Value& value, const ReadPath& path) {
  auto tagged = coremodel::read_tag_on(value, kSparklineAxisTag, path);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  switch (tagged->index) {
    case 0:
      return coremodel::read_unit<SparklineAxis, SparklineAxisIndividual>(*tagged, value, path);
    case 1:
      return coremodel::read_unit<SparklineAxis, SparklineAxisGroup>(*tagged, value, path);
    // Index 2, the custom axis, lands here, and so would a tag added to the list without a case of
    // its own.
    default: {
      auto custom = coremodel::read_variant(kCustomAxis, *tagged, value, path);
      if (!custom) return std::unexpected(std::move(custom.error()));
      return SparklineAxis(*custom);
    }
  }
}

Result<SparklineGroup> read_sparkline_group(const Value& value, const ReadPath& path) {
  return json::read_record(kSparklineGroup, value, path);
}

Result<std::vector<SparklineGroup>> read_sparkline_groups(const Value& value,
                                                          const ReadPath& path) {
  return json::read_list<SparklineGroup>(value, json::on_path(path, read_sparkline_group));
}

void write_sparkline_json(json::Writer& out, const Sparkline& sparkline) {
  kSparkline.write(out, sparkline);
}

void write_sparkline_colors_json(json::Writer& out, const SparklineColors& colors) {
  out.begin_object();
  for (const ColorKey& color : kColorKeys) {
    out.key(color.key);
    write_color_json(out, colors.*color.member);
  }
  out.end_object();
}

// write_tag leaves the object open, so the value can stand beside the tag and end_object closes it
// here. A custom axis with value 5 has index 2: the third tag is written, then "value" with 5. The
// other two kinds end after the tag.
void write_sparkline_axis_json(json::Writer& out, const SparklineAxis& axis) {
  const std::size_t index = axis.index();
  coremodel::write_tag(out, sparkline_axis_tags[index]);
  if (const auto* custom = std::get_if<SparklineAxisCustom>(&axis)) {
    out.member("value", custom->value);
  }
  out.end_object();
}

// The line weight's default is not zero, so the group is written by hand rather than by its
// description's omission rules.
void write_sparkline_group_json(json::Writer& out, const SparklineGroup& group) {
  out.begin_object();
  // The kind is written even when it is the default, as are the colours below. The cast turns the
  // enumerator into an index, so the names must be in enumerator order.
  out.member("kind", sparkline_kind_names[static_cast<std::size_t>(group.kind)]);
  out.key("sparklines");
  out.begin_array();
  for (const Sparkline& sparkline : group.sparklines)
    write_sparkline_json(out, sparkline);
  out.end_array();
  out.key("colors");
  write_sparkline_colors_json(out, group.colors);
  flag(out, "high", group.high);
  flag(out, "low", group.low);
  flag(out, "first", group.first);
  flag(out, "last", group.last);
  flag(out, "negative", group.negative);
  flag(out, "markers", group.markers);
  flag(out, "showAxis", group.show_axis);
  flag(out, "rightToLeft", group.right_to_left);
  axis_member(out, "minAxis", group.min_axis);
  axis_member(out, "maxAxis", group.max_axis);
  if (group.date_range) out.member("dateRange", *group.date_range);
  // The comparison is exact, so a weight that differs from the default by any amount is written.
  if (group.line_weight != kDefaultSparklineLineWeight) out.member("lineWeight", group.line_weight);
  if (group.empty_cells != DisplayBlanksAs::Gap) {
    out.member("emptyCells",
               coremodel::display_blanks_as_names[static_cast<std::size_t>(group.empty_cells)]);
  }
  flag(out, "displayHidden", group.display_hidden);
  out.end_object();
}

// Absent dates drop the key rather than write null; dates that are present but empty are still
// written.
void write_sparkline_values_json(json::Writer& out, const SparklineValues& values) {
  out.begin_object();
  out.member("values", values.values);
  if (values.dates) out.member("dates", *values.dates);
  out.end_object();
}

void write_sparkline_group_data_json(json::Writer& out, const SparklineGroupData& data) {
  out.begin_object();
  out.key("group");
  write_sparkline_group_json(out, data.group);
  out.member("data", data.data);
  out.end_object();
}

}  // namespace norva::model
