#pragma once
// The JSON forms of the chart records. Every record has one reader, taking the path it is read
// on (json_paths.hpp): buffered for command and request payloads, text for the snapshot; the two
// differ only where the path says (variant numbers as tags only when buffered, the one-key name
// forms). Records read as objects (keys in any order, unknown keys passed over, a repeated key
// refused) or as arrays of their fields in declaration order. One writer per record puts the keys
// in declaration order, the tag first, and leaves out what equals the value a reader puts in for
// an absent key, so a written record reads back equal; the one exception is a chart's data labels
// that show nothing, which are left out and read back empty.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "norva/core_model/chart.hpp"
#include "norva/core_model/color_json.hpp"
#include "norva/platform/json_paths.hpp"
#include "norva/platform/json_read.hpp"
#include "norva/platform/json_write.hpp"

namespace norva::coremodel {

// Names in enumeration order; they match exactly, case included.
inline constexpr std::string_view display_blanks_as_names[] = {"gap", "zero", "span"};

template <class T>
using JsonRead = json::Result<T> (*)(const json::Value&, const json::ReadPath&);

json::Result<ChartValue> read_chart_value(const json::Value& value, const json::ReadPath& path);
json::Result<std::vector<ChartValue>> read_chart_values(const json::Value& value,
                                                        const json::ReadPath& path);
json::Result<DataRef> read_data_ref(const json::Value& value, const json::ReadPath& path);
json::Result<TextSource> read_text_source(const json::Value& value, const json::ReadPath& path);
// The "data" of a media record: base64 of the standard alphabet with padding, decoded strictly
// but for the bits that padding leaves over, which are dropped unchecked.
enum class MediaBase64Fault : std::uint8_t { length, character, padding };
struct MediaBase64Error {
  MediaBase64Fault kind;
  std::size_t value;  // the text's length, or the offset of the bad character
  // "base64 length N is not a multiple of 4", "invalid base64 character at offset N",
  // "invalid base64 padding".
  std::string message() const;
  friend bool operator==(const MediaBase64Error&, const MediaBase64Error&) = default;
};
std::expected<std::vector<std::uint8_t>, MediaBase64Error> read_media_base64(
    std::string_view text);
std::string encode_media_base64(std::span<const std::uint8_t> bytes);

json::Result<Media> read_media(const json::Value& value, const json::ReadPath& path);
json::Result<LineFormat> read_line_format(const json::Value& value, const json::ReadPath& path);
json::Result<Fill> read_fill(const json::Value& value, const json::ReadPath& path);
json::Result<AreaFill> read_area_fill(const json::Value& value, const json::ReadPath& path);
json::Result<GradientStop> read_gradient_stop(const json::Value& value,
                                              const json::ReadPath& path);
json::Result<ShapeFormat> read_shape_format(const json::Value& value, const json::ReadPath& path);
json::Result<TextFormat> read_text_format(const json::Value& value, const json::ReadPath& path);
json::Result<ManualLayout> read_manual_layout(const json::Value& value,
                                              const json::ReadPath& path);
json::Result<ChartTitle> read_chart_title(const json::Value& value, const json::ReadPath& path);
json::Result<Crosses> read_crosses(const json::Value& value, const json::ReadPath& path);
json::Result<Axis> read_axis(const json::Value& value, const json::ReadPath& path);
json::Result<Axes> read_axes(const json::Value& value, const json::ReadPath& path);
json::Result<Legend> read_legend(const json::Value& value, const json::ReadPath& path);
json::Result<Marker> read_marker(const json::Value& value, const json::ReadPath& path);
json::Result<DataPoint> read_data_point(const json::Value& value, const json::ReadPath& path);
json::Result<PointLabel> read_point_label(const json::Value& value, const json::ReadPath& path);
json::Result<DataLabels> read_data_labels(const json::Value& value, const json::ReadPath& path);
json::Result<ErrorAmount> read_error_amount(const json::Value& value, const json::ReadPath& path);
json::Result<ErrorBars> read_error_bars(const json::Value& value, const json::ReadPath& path);
json::Result<TrendlineKind> read_trendline_kind(const json::Value& value,
                                                const json::ReadPath& path);
json::Result<Trendline> read_trendline(const json::Value& value, const json::ReadPath& path);
json::Result<DataTable> read_data_table(const json::Value& value, const json::ReadPath& path);
json::Result<UpDownBars> read_up_down_bars(const json::Value& value, const json::ReadPath& path);
json::Result<ChartKind> read_chart_kind(const json::Value& value, const json::ReadPath& path);
json::Result<Series> read_series(const json::Value& value, const json::ReadPath& path);
json::Result<std::vector<Series>> read_series_list(const json::Value& value,
                                                   const json::ReadPath& path);
json::Result<Chart> read_chart(const json::Value& value, const json::ReadPath& path);

// Internally tagged records, shared with the records of the workbook model.
// Variant numbers stand for tags on the buffered road only.
inline json::Result<json::Tagged> read_tag_on(const json::Value& value, json::TagSet set, const json::ReadPath& path) {
  set.by_index = !path.is_text();
  return json::read_tagged(value, set);
}

// A variant's fields after its tag; in the array form nothing may follow the last of them.
template <class R, class... F>
json::Result<R> read_variant(const json::Struct<R, F...>& fields, const json::Tagged& tagged,
                       const json::Value& value, const json::ReadPath& path) {
  constexpr std::size_t count = json::Struct<R, F...>::kFields;
  if (tagged.payload.is_array && tagged.payload.items.size() > count) {
    json::Payload first = tagged.payload;
    first.items = first.items.first(count);
    auto read = fields.read(first, path);
    if (!read) return read;
    return std::unexpected(path.too_many(value, tagged.payload.items[count]));
  }
  return fields.read(tagged.payload, path);
}

// A variant without fields: the object's other keys are passed over, the array form holds the
// tag alone.
template <class V, class Unit>
json::Result<V> read_unit(const json::Tagged& tagged, const json::Value& value, const json::ReadPath& path) {
  if (tagged.payload.is_array && !tagged.payload.items.empty()) {
    return std::unexpected(path.too_many(value, tagged.payload.items[0]));
  }
  return V(Unit{});
}

inline void write_tag(json::Writer& out, std::string_view tag) {
  out.begin_object();
  out.member("type", tag);
}

template <class R, class... F>
void write_variant(json::Writer& out, std::string_view tag, const json::Struct<R, F...>& fields,
                   const R& record) {
  write_tag(out, tag);
  fields.write_fields(out, record);
  out.end_object();
}

// An optional record: null is none, anything else must read as the record.
template <class T>
json::Result<std::optional<T>> read_option(const json::Value& value, const json::ReadPath& path,
                                           JsonRead<T> read) {
  if (value.is_null()) return std::optional<T>{};
  auto record = read(value, path);
  if (!record) return std::unexpected(std::move(record.error()));
  return std::optional<T>(std::move(*record));
}

// A whole snapshot-road text holding one chart.
json::Result<Chart> read_chart_json(std::string_view text);

void write_json(json::Writer& out, const ChartValue& value);
void write_json(json::Writer& out, const DataRef& data);
void write_json(json::Writer& out, const TextSource& text);
void write_json(json::Writer& out, const Media& media);
void write_json(json::Writer& out, const LineFormat& line);
void write_json(json::Writer& out, const Fill& fill);
void write_json(json::Writer& out, const AreaFill& fill);
void write_json(json::Writer& out, const GradientStop& stop);
void write_json(json::Writer& out, const ShapeFormat& shape);
void write_json(json::Writer& out, const TextFormat& text);
void write_json(json::Writer& out, const ManualLayout& layout);
void write_json(json::Writer& out, const ChartTitle& title);
void write_json(json::Writer& out, const Crosses& crosses);
void write_json(json::Writer& out, const Axis& axis);
void write_json(json::Writer& out, const Axes& axes);
void write_json(json::Writer& out, const Legend& legend);
void write_json(json::Writer& out, const Marker& marker);
void write_json(json::Writer& out, const DataPoint& point);
void write_json(json::Writer& out, const PointLabel& label);
void write_json(json::Writer& out, const DataLabels& labels);
void write_json(json::Writer& out, const ErrorAmount& amount);
void write_json(json::Writer& out, const ErrorBars& bars);
void write_json(json::Writer& out, const TrendlineKind& kind);
void write_json(json::Writer& out, const Trendline& trendline);
void write_json(json::Writer& out, const DataTable& table);
void write_json(json::Writer& out, const UpDownBars& bars);
void write_json(json::Writer& out, const ChartKind& kind);
void write_json(json::Writer& out, const Series& series);
void write_json(json::Writer& out, const Chart& chart);
// The chart-data records: written only.
void write_json(json::Writer& out, const SeriesCache& series);
void write_json(json::Writer& out, const ChartSeriesData& data);
void write_json(json::Writer& out, const ErrorBarValues& values);
void write_json(json::Writer& out, const ChartDataExtras& extras);

inline void write_chart_json(json::Writer& out, const Chart& chart) { write_json(out, chart); }

// Makes a record writable as a member, in lists and as an optional.
template <class T>
struct ChartWrite {
  static void write(json::Writer& out, const T& record) { write_json(out, record); }
};

}  // namespace norva::coremodel

namespace norva::platform::json {
#define NORVA_CHART_WRITE(T) \
  template <>                \
  struct Write<coremodel::T> : coremodel::ChartWrite<coremodel::T> {}
NORVA_CHART_WRITE(ChartValue);
NORVA_CHART_WRITE(DataRef);
NORVA_CHART_WRITE(TextSource);
NORVA_CHART_WRITE(Media);
NORVA_CHART_WRITE(LineFormat);
NORVA_CHART_WRITE(Fill);
NORVA_CHART_WRITE(AreaFill);
NORVA_CHART_WRITE(GradientStop);
NORVA_CHART_WRITE(ShapeFormat);
NORVA_CHART_WRITE(TextFormat);
NORVA_CHART_WRITE(ManualLayout);
NORVA_CHART_WRITE(ChartTitle);
NORVA_CHART_WRITE(Crosses);
NORVA_CHART_WRITE(Axis);
NORVA_CHART_WRITE(Axes);
NORVA_CHART_WRITE(Legend);
NORVA_CHART_WRITE(Marker);
NORVA_CHART_WRITE(DataPoint);
NORVA_CHART_WRITE(PointLabel);
NORVA_CHART_WRITE(DataLabels);
NORVA_CHART_WRITE(ErrorAmount);
NORVA_CHART_WRITE(ErrorBars);
NORVA_CHART_WRITE(TrendlineKind);
NORVA_CHART_WRITE(Trendline);
NORVA_CHART_WRITE(DataTable);
NORVA_CHART_WRITE(UpDownBars);
NORVA_CHART_WRITE(ChartKind);
NORVA_CHART_WRITE(Series);
NORVA_CHART_WRITE(Chart);
NORVA_CHART_WRITE(SeriesCache);
NORVA_CHART_WRITE(ChartSeriesData);
NORVA_CHART_WRITE(ErrorBarValues);
NORVA_CHART_WRITE(ChartDataExtras);
#undef NORVA_CHART_WRITE
}  // namespace norva::platform::json
