#pragma once
// The JSON forms of what stands on a sheet's drawing layer: cell points, anchors, chart objects
// and pictures. Every record has one reader taking the path it is read on (json_paths.hpp), so
// snapshot texts and command payloads take the same keys and defaults; an anchor's "type" may be
// a variant number only when buffered. The writers put keys in declaration order and leave out
// what reads back as the same value.

#include <cstdint>
#include <string_view>

#include "norva/model_sheet/anchor.hpp"
#include "norva/model_sheet/objects.hpp"
#include "norva/platform/json_paths.hpp"
#include "norva/platform/json_read.hpp"
#include "norva/platform/json_write.hpp"

namespace norva::model {

namespace json = platform::json;

// Names in enumeration order; they match exactly, case included.
inline constexpr std::string_view chart_anchor_tags[] = {"twoCell", "oneCell", "absolute"};
inline constexpr std::string_view edit_as_names[] = {"moveAndSize", "move", "fixed"};
inline constexpr std::string_view picture_order_names[] = {"front", "forward", "backward",
                                                           "back"};

json::Result<CellOffset> read_cell_offset(const json::Value& value, const json::ReadPath& path);
json::Result<ChartAnchor> read_chart_anchor(const json::Value& value, const json::ReadPath& path);
json::Result<ChartObject> read_chart_object(const json::Value& value, const json::ReadPath& path);
json::Result<Crop> read_crop(const json::Value& value, const json::ReadPath& path);
json::Result<PictureLine> read_picture_line(const json::Value& value, const json::ReadPath& path);
json::Result<Picture> read_picture(const json::Value& value, const json::ReadPath& path);

void write_cell_offset_json(json::Writer& out, const CellOffset& offset);
void write_chart_anchor_json(json::Writer& out, const ChartAnchor& anchor);
void write_chart_object_json(json::Writer& out, const ChartObject& chart);
void write_crop_json(json::Writer& out, const Crop& crop);
void write_picture_line_json(json::Writer& out, const PictureLine& line);
void write_picture_json(json::Writer& out, const Picture& picture);

}  // namespace norva::model

namespace norva::platform::json {
template <>
struct Write<model::ChartObject> {
  static void write(Writer& out, const model::ChartObject& chart) {
    model::write_chart_object_json(out, chart);
  }
};
template <>
struct Write<model::Picture> {
  static void write(Writer& out, const model::Picture& picture) {
    model::write_picture_json(out, picture);
  }
};
}  // namespace norva::platform::json
