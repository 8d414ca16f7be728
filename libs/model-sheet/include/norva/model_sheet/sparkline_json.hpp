#pragma once
// The JSON forms of sparkline groups, their sparklines, colour sets and axis settings. One
// reader per record takes the path it is read on (json_paths.hpp): the snapshot's "sparklines"
// and setSparklineGroups' "groups" take the same keys and defaults; an axis "type" may be a
// variant number only when buffered. The writers put keys in declaration order and leave out
// what reads back as the same value.

#include <string_view>

#include "norva/model_sheet/objects.hpp"
#include "norva/model_sheet/sparkline.hpp"
#include "norva/platform/json_paths.hpp"
#include "norva/platform/json_read.hpp"
#include "norva/platform/json_write.hpp"

namespace norva::model {

namespace json = platform::json;

// Names in enumeration order; they match exactly, case included.
inline constexpr std::string_view sparkline_kind_names[] = {"line", "column", "winLoss"};
inline constexpr std::string_view sparkline_axis_tags[] = {"individual", "group", "custom"};

json::Result<Sparkline> read_sparkline(const json::Value& value, const json::ReadPath& path);
json::Result<SparklineColors> read_sparkline_colors(const json::Value& value,
                                                    const json::ReadPath& path);
json::Result<SparklineAxis> read_sparkline_axis(const json::Value& value,
                                                const json::ReadPath& path);
json::Result<SparklineGroup> read_sparkline_group(const json::Value& value,
                                                  const json::ReadPath& path);
json::Result<std::vector<SparklineGroup>> read_sparkline_groups(const json::Value& value,
                                                                const json::ReadPath& path);

void write_sparkline_json(json::Writer& out, const Sparkline& sparkline);
void write_sparkline_colors_json(json::Writer& out, const SparklineColors& colors);
void write_sparkline_axis_json(json::Writer& out, const SparklineAxis& axis);
void write_sparkline_group_json(json::Writer& out, const SparklineGroup& group);
// Written only: {"values": [...], "dates": [...]} with "dates" left out when absent; a number
// that is not finite is written as null.
void write_sparkline_values_json(json::Writer& out, const SparklineValues& values);
void write_sparkline_group_data_json(json::Writer& out, const SparklineGroupData& data);

}  // namespace norva::model

namespace norva::platform::json {
template <>
struct Write<model::SparklineGroup> {
  static void write(Writer& out, const model::SparklineGroup& group) {
    model::write_sparkline_group_json(out, group);
  }
};
template <>
struct Write<model::SparklineValues> {
  static void write(Writer& out, const model::SparklineValues& values) {
    model::write_sparkline_values_json(out, values);
  }
};
template <>
struct Write<model::SparklineGroupData> {
  static void write(Writer& out, const model::SparklineGroupData& data) {
    model::write_sparkline_group_data_json(out, data);
  }
};
}  // namespace norva::platform::json
