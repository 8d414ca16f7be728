/*
 * Maps charts, pictures and their anchors to and from JSON through constexpr field tables. A table
 * lists the JSON keys, the members they fill and, for nested types, the reader and writer to call,
 * so both directions share one description. Most public functions just hand their table to the
 * json library, and nested fields lead back into these same functions. Anchors take a longer path,
 * because a tag decides which of three tables applies.
 */
#include "norva/model_sheet/drawing_json.hpp"

#include <utility>

#include "norva/core_model/chart_json.hpp"
#include "norva/model_sheet/color_json.hpp"

namespace norva::model {
namespace {

using json::ReadPath;
using json::Result;
using json::Value;

// Lifts a result holding one alternative into a result holding the wider type V, moving an error
// across unchanged. The branches of read_chart_anchor produce three different types and need this
// to return one.
template <class V, class R>
Result<V> widen(Result<R> read) {
  if (!read) return std::unexpected(std::move(read.error()));
  return V(std::move(*read));
}

// These small function objects let the constexpr tables below name a free write function as a
// field's writer through written_by.
struct OffsetWriter {
  void operator()(json::Writer& out, const CellOffset& offset) const {
    write_cell_offset_json(out, offset);
  }
};
struct AnchorWriter {
  void operator()(json::Writer& out, const ChartAnchor& anchor) const {
    write_chart_anchor_json(out, anchor);
  }
};
struct ChartWriter {
  void operator()(json::Writer& out, const Chart& chart) const { coremodel::write_json(out, chart); }
};
struct MediaWriter {
  void operator()(json::Writer& out, const Media& media) const { coremodel::write_json(out, media); }
};
struct CropWriter {
  void operator()(json::Writer& out, const Crop& crop) const { write_crop_json(out, crop); }
};
struct LineWriter {
  void operator()(json::Writer& out, const PictureLine& line) const {
    write_picture_line_json(out, line);
  }
};

// The cell indexes must be present in the JSON, while the offsets within the cell may be missing.
constexpr json::Struct kCellOffset{"struct CellOffset", json::required("col", &CellOffset::col),
                                   json::required("row", &CellOffset::row),
                                   json::defaulted("colOffset", &CellOffset::col_offset),
                                   json::defaulted("rowOffset", &CellOffset::row_offset)};

// The size of this shape follows from its second corner, so it has no width or height keys, unlike
// the two shapes below.
constexpr json::Struct kTwoCell{
    "struct variant ChartAnchor::TwoCell",
    json::required("from", &TwoCellAnchor::from, &read_cell_offset).written_by(OffsetWriter{}),
    json::required("to", &TwoCellAnchor::to, &read_cell_offset).written_by(OffsetWriter{})};
constexpr json::Struct kOneCell{
    "struct variant ChartAnchor::OneCell",
    json::required("from", &OneCellAnchor::from, &read_cell_offset).written_by(OffsetWriter{}),
    json::required("width", &OneCellAnchor::width),
    json::required("height", &OneCellAnchor::height)};
constexpr json::Struct kAbsolute{
    "struct variant ChartAnchor::Absolute", json::required("x", &AbsoluteAnchor::x),
    json::required("y", &AbsoluteAnchor::y), json::required("width", &AbsoluteAnchor::width),
    json::required("height", &AbsoluteAnchor::height)};
// A tag's position in chart_anchor_tags is its meaning: 0 is two-cell, 1 is one-cell, 2 is
// absolute. read_chart_anchor switches on that index and write_chart_anchor_json picks tags by it,
// so reordering the tags alone would pair a tag with the fields of another shape.
constexpr json::TagSet kChartAnchorTag{"type", chart_anchor_tags,
                                       "internally tagged enum ChartAnchor"};

// A field with an unless_ condition is also declared defaulted: what the writer may leave out, the
// reader must be able to miss.
constexpr json::Struct kChartObject{
    "struct ChartObject",
    json::required("id", &ChartObject::id),
    json::defaulted("name", &ChartObject::name).unless_empty(),
    json::required("anchor", &ChartObject::anchor, &read_chart_anchor).written_by(AnchorWriter{}),
    json::required("chart", &ChartObject::chart, &coremodel::read_chart).written_by(ChartWriter{}),
    json::defaulted("pivot", &ChartObject::pivot).unless_none()};

// No side is required, so an object that names only left still reads as a crop.
constexpr json::Struct kCrop{"struct Crop", json::defaulted("left", &Crop::left),
                             json::defaulted("top", &Crop::top),
                             json::defaulted("right", &Crop::right),
                             json::defaulted("bottom", &Crop::bottom)};
constexpr json::Struct kPictureLine{"struct PictureLine",
                                    json::required("color", &PictureLine::color, &read_color),
                                    json::required("width", &PictureLine::width)};

// Empty texts, a default editAs or crop, a missing line and zero transparency are left out on
// writing, which reduces a plain picture to id, anchor and media. The same edit_as_names serves
// both directions, so renaming an entry also stops documents saved with the old name from
// matching.
constexpr json::Struct kPicture{
    "struct Picture",
    json::required("id", &Picture::id),
    json::defaulted("name", &Picture::name).unless_empty(),
    json::defaulted("descr", &Picture::descr).unless_empty(),
    json::required("anchor", &Picture::anchor, &read_chart_anchor).written_by(AnchorWriter{}),
    json::required("media", &Picture::media, &coremodel::read_media).written_by(MediaWriter{}),
    json::defaulted("editAs", &Picture::edit_as, json::EnumOnPath<EditAs>{edit_as_names})
        .unless_default()
        .written_by(json::NameWriter<EditAs>{edit_as_names}),
    json::defaulted("crop", &Picture::crop, &read_crop).unless_default().written_by(CropWriter{}),
    json::defaulted("line", &Picture::line, &read_picture_line)
        .unless_none()
        .written_by(LineWriter{}),
    json::defaulted("transparency", &Picture::transparency).unless_zero()};

}  // namespace

Result<CellOffset> read_cell_offset(const Value& value, const ReadPath& path) {
  return json::read_record(kCellOffset, value, path);
}

Result<ChartAnchor> read_chart_anchor(const Value& value, const ReadPath& path) {
  // The tag has to be read first, since it decides which fields are expected; the result is then
  // passed on to read_variant.
  auto tagged = coremodel::read_tag_on(value, kChartAnchorTag, path);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  switch (tagged->index) {
    case 0:
      return widen<ChartAnchor>(coremodel::read_variant(kTwoCell, *tagged, value, path));
    case 1:
      return widen<ChartAnchor>(coremodel::read_variant(kOneCell, *tagged, value, path));
    // Takes index 2 and anything above it, so a further tag needs its own case here or it would be
    // read with the absolute table.
    default:
      return widen<ChartAnchor>(coremodel::read_variant(kAbsolute, *tagged, value, path));
  }
}

Result<ChartObject> read_chart_object(const Value& value, const ReadPath& path) {
  return json::read_record(kChartObject, value, path);
}

Result<Crop> read_crop(const Value& value, const ReadPath& path) {
  return json::read_record(kCrop, value, path);
}

Result<PictureLine> read_picture_line(const Value& value, const ReadPath& path) {
  return json::read_record(kPictureLine, value, path);
}

Result<Picture> read_picture(const Value& value, const ReadPath& path) {
  return json::read_record(kPicture, value, path);
}

void write_cell_offset_json(json::Writer& out, const CellOffset& offset) {
  kCellOffset.write(out, offset);
}

void write_chart_anchor_json(json::Writer& out, const ChartAnchor& anchor) {
  if (const auto* two = std::get_if<TwoCellAnchor>(&anchor)) {
    coremodel::write_variant(out, chart_anchor_tags[0], kTwoCell, *two);
  } else if (const auto* one = std::get_if<OneCellAnchor>(&anchor)) {
    coremodel::write_variant(out, chart_anchor_tags[1], kOneCell, *one);
  } else {
    // std::get throws if the anchor holds none of the three shapes, so a new alternative needs a
    // branch before this one.
    coremodel::write_variant(out, chart_anchor_tags[2], kAbsolute, std::get<AbsoluteAnchor>(anchor));
  }
}

void write_chart_object_json(json::Writer& out, const ChartObject& chart) {
  kChartObject.write(out, chart);
}

void write_crop_json(json::Writer& out, const Crop& crop) { kCrop.write(out, crop); }

void write_picture_line_json(json::Writer& out, const PictureLine& line) {
  kPictureLine.write(out, line);
}

void write_picture_json(json::Writer& out, const Picture& picture) { kPicture.write(out, picture); }

}  // namespace norva::model
