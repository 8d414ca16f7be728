/*
 * Turns the charts, pictures and slicers of one sheet into a drawing part, plus the chart and
 * media parts it refers to. write_drawing_part leaves early when there is nothing to draw;
 * otherwise a DrawingWriter makes one pass, charts first, then pictures, then slicers. Part
 * numbers come from counters in the shared context, while relationships gather in the writer until
 * the drawing's XML is finished and both go into the package. Each object sits inside an anchor
 * that write_anchor opens and its caller must close with the returned name. A failure stops the
 * pass and leaves the parts already put in the package.
 */
#include <algorithm>

#include "attributes.hpp"
#include "norva/fmt_ooxml/chart.hpp"
#include "norva/fmt_ooxml/relationships.hpp"
#include "norva/model_sheet/chart.hpp"
#include "norva/model_sheet/display.hpp"
#include "norva/model_sheet/pivot/book.hpp"
#include "norva/xlsx/drawing.hpp"
#include "norva/xlsx/rel_types.hpp"
#include "norva/xlsx/slicers.hpp"

namespace norva::xlsx {

namespace {

constexpr std::string_view kSpreadsheetDrawingNamespace =
    "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
// The media types with an extension of their own; every other type is stored as "png".
constexpr std::pair<std::string_view, std::string_view> kMediaExtensions[] = {
    {"image/gif", "gif"},   {"image/bmp", "bmp"},   {"image/svg+xml", "svg"},
    {"image/jpeg", "jpeg"}, {"image/webp", "webp"}, {"image/png", "png"}};

// The content type a media extension stands for in the package's Defaults.
std::string_view extension_content_type(std::string_view extension) {
  // The table is searched backwards here, from extension to type; the fallback matches the "png"
  // that media_extension gives for types without an entry.
  for (const auto& [type, ext] : kMediaExtensions) {
    if (ext == extension) return type;
  }
  return "image/png";
}

// Builds both package names and relative targets, so the two agree on the number:
// "/xl/media/image", 3 and "png" give "/xl/media/image3.png".
std::string numbered(std::string_view stem, std::uint64_t number, std::string_view extension) {
  std::string text(stem);
  append_decimal(text, number);
  text.push_back('.');
  text.append(extension);
  return text;
}

void write_text_number(ooxml::XmlWriter& writer, std::string_view name, std::int64_t value) {
  // The longest 64-bit value, the lowest negative one, takes 20 characters, so the conversion
  // always fits and only its end pointer is needed.
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  writer.text_element(name, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// The format fixes the order column, column offset, row, row offset; the element name tells a
// "from" corner from a "to" corner.
void write_anchor_marker(ooxml::XmlWriter& writer, std::string_view element,
                         const model::CellOffset& offset) {
  writer.start_element(element);
  write_text_number(writer, "xdr:col", offset.col);
  write_text_number(writer, "xdr:colOff", offset.col_offset);
  write_text_number(writer, "xdr:row", offset.row);
  write_text_number(writer, "xdr:rowOff", offset.row_offset);
  writer.end_element(element);
}

void write_anchor_extent(ooxml::XmlWriter& writer, std::int64_t cx, std::int64_t cy) {
  Attributes<2> attrs;
  // Both texts are named locals so that they outlive the write of the element.
  const std::string cx_text = std::to_string(cx);
  const std::string cy_text = std::to_string(cy);
  attrs.add("cx", cx_text);
  attrs.add("cy", cy_text);
  writer.empty_element("xdr:ext", attrs.list());
}

// drawing_id identifies the object within the drawing, while own_id only serves to make up a name
// when the object has none: the stem "Chart " and own id 7 give "Chart 7".
void write_object_name(ooxml::XmlWriter& writer, std::uint64_t drawing_id, std::string_view name,
                       std::string_view fallback_stem, std::uint32_t own_id,
                       std::string_view descr) {
  // Declared outside the branch because name may point into it until the element is written.
  std::string fallback;
  if (name.empty()) {
    fallback = fallback_stem;
    append_decimal(fallback, own_id);
    name = fallback;
  }
  Attributes<3> attrs;
  attrs.add_number("id", drawing_id);
  attrs.add("name", name);
  // Charts pass an empty description, so the attribute appears only for pictures that have one.
  if (!descr.empty()) attrs.add("descr", descr);
  writer.empty_element("xdr:cNvPr", attrs.list());
}

// The writer of one drawing part, its chart parts and media parts.
class DrawingWriter {
 public:
  // Keeps a reference to the context, which must outlive the writer. One object serves one
  // write(), since that call moves the XML and the relationships away.
  explicit DrawingWriter(const SheetPartsContext& context)
      : context_(context), sheet_(context.workbook.sheet_model(context.sheet)) {}

  // Gives the drawing's target as seen from a part in a sibling folder, for the caller to link to.
  // The number is taken first and is not given back when a later step fails.
  std::expected<std::string, ooxml::ReadError> write() {
    const std::uint64_t number = ++context_.counters.drawings;
    auto name = part_name(numbered("/xl/drawings/drawing", number, "xml"));
    if (!name) return std::unexpected(std::move(name.error()));
    writer_.start_element("xdr:wsDr", {{"xmlns:xdr", kSpreadsheetDrawingNamespace},
                                       {"xmlns:a", ooxml::kDrawingMlNamespace}});
    // One run of ids spans the three loops, so no two objects of the drawing share one: with two
    // charts and a picture, the charts get 2 and 3 and the picture 4.
    std::uint64_t drawing_id = 2;
    for (const model::ChartObject& object : sheet_.charts) {
      if (auto written = write_chart(object, drawing_id++); !written) {
        return std::unexpected(std::move(written.error()));
      }
    }
    for (const model::Picture& picture : sheet_.pictures) {
      if (auto written = write_picture(picture, drawing_id++); !written) {
        return std::unexpected(std::move(written.error()));
      }
    }
    // Slicers need no part or relationship from this writer and have no failing step, so the loop
    // has no error path.
    for (const model::Slicer& slicer : sheet_.slicers) {
      const std::string_view anchor = write_anchor(writer_, slicer.anchor, "oneCell");
      write_slicer_frame(writer_, slicer, is_table_slicer(context_.workbook, slicer), drawing_id++);
      writer_.empty_element("xdr:clientData");
      writer_.end_element(anchor);
    }
    writer_.end_element("xdr:wsDr");
    // The name is passed on without a move because the relationships below are filed under the
    // same part; only that last call may take it.
    ooxml::put_part(context_.package, *name, kDrawingContentType,
                    ooxml::finish_xml(std::move(writer_)));
    ooxml::put_part_relationships(context_.package, std::move(*name), std::move(relationships_));
    return numbered("../drawings/drawing", number, "xml");
  }

 private:
  // Wraps a part name failure as a package error, so that callers can return it unchanged.
  static std::expected<ooxml::PartName, ooxml::ReadError> part_name(std::string text) {
    auto name = ooxml::parse_part_name(std::move(text));
    if (!name) return std::unexpected(ooxml::ReadError::package(std::move(name.error())));
    return std::move(*name);
  }

  // The relationship target, from a part in a folder beside "media", of a new media part holding
  // these bytes of this type: equal media are not shared.
  std::expected<std::string, ooxml::ReadError> put_media(const model::Media& media) {
    const std::string_view extension = media_extension(media.content_type);
    // One counter serves all extensions: a PNG followed by a JPEG become image1.png and
    // image2.jpeg.
    const std::uint64_t number = ++context_.counters.media;
    auto name = part_name(numbered("/xl/media/image", number, extension));
    if (!name) return std::unexpected(std::move(name.error()));
    // An extension is registered once per package, with the type that belongs to the extension.
    // The part itself is put with the media's own type, so a type without a table entry is stored
    // as "png" and still passes on its real type.
    auto& defaults = context_.package.default_types;
    if (std::none_of(defaults.begin(), defaults.end(),
                     [&](const auto& entry) { return entry.first == extension; })) {
      defaults.emplace_back(std::string(extension), std::string(extension_content_type(extension)));
    }
    ooxml::put_part(context_.package, std::move(*name), media.content_type,
                    std::string(media.data.begin(), media.data.end()));
    return numbered("../media/image", number, extension);
  }

  // Works in two stages: first the chart part with its fills and pivot source, then the frame in
  // the drawing that points to it. Errors can only arise in the first stage, so a failed chart
  // leaves no half-written anchor in the XML.
  std::expected<void, ooxml::ReadError> write_chart(const model::ChartObject& object,
                                                    std::uint64_t drawing_id) {
    const std::uint64_t number = ++context_.counters.charts;
    auto name = part_name(numbered("/xl/charts/chart", number, "xml"));
    if (!name) return std::unexpected(std::move(name.error()));
    // Links from the chart part to its fill images; the link from the drawing to the chart goes
    // into relationships_ instead.
    ooxml::Relationships chart_relationships;
    std::vector<ooxml::PictureFillRef> fills;
    // Stores the image of a picture fill and notes its relationship id with the area it belongs
    // to. An area with no fill, another kind of fill or a picture without bytes is passed over
    // without error.
    const auto add_fill = [&](const std::optional<coremodel::ShapeFormat>& area,
                              bool plot_area) -> std::expected<void, ooxml::ReadError> {
      if (!area || !area->fill) return {};
      const auto* picture = std::get_if<coremodel::PictureFill>(&*area->fill);
      if (!picture || picture->media.data.empty()) return {};
      auto target = put_media(picture->media);
      if (!target) return std::unexpected(std::move(target.error()));
      const ooxml::Relationship& link =
          ooxml::add_relationship(chart_relationships, kImageRelType, std::move(*target));
      fills.push_back({plot_area, link.id});
      return {};
    };
    // The fills must be complete before write_chart_part runs, as it receives their ids. With
    // pictures in both areas, the chart area takes the lower media number.
    if (auto added = add_fill(object.chart.chart_area, false); !added) return added;
    if (auto added = add_fill(object.chart.plot_area, true); !added) return added;
    const model::Workbook& workbook = context_.workbook;
    const formula::SheetId sheet = context_.sheet;
    // References in the chart are resolved from the sheet that holds it.
    const ooxml::ReferenceResolver resolver = [&workbook, sheet](std::string_view formula) {
      return model::resolve_chart_ref(workbook, formula, sheet, false);
    };
    std::string part = ooxml::write_chart_part(object.chart, resolver, {}, fills);
    if (!chart_relationships.empty()) {
      ooxml::put_part_relationships(context_.package, *name, std::move(chart_relationships));
    }
    // A pivot that is not found, or whose sheet has no name, leaves the chart as an ordinary one;
    // that is not an error.
    if (object.pivot) {
      if (const auto found = model::find_pivot(workbook, *object.pivot)) {
        if (const auto sheet_name = workbook.engine.sheet_name(found->first)) {
          part = bind_pivot_source(std::move(part),
                                   model::quote_sheet_name(*sheet_name) + found->second->name);
        }
      }
    }
    // The name may be moved only here, after the relationships above have used it.
    ooxml::put_part(context_.package, std::move(*name), kChartContentType, std::move(part));
    const std::string id =
        ooxml::add_relationship(relationships_, kChartRelType, numbered("../charts/chart", number, "xml")).id;

    // Without an edit mode, a two-cell anchor gets no editAs attribute.
    const std::string_view anchor = write_anchor(writer_, object.anchor, std::nullopt);
    writer_.start_element("xdr:graphicFrame", {{"macro", ""}});
    writer_.start_element("xdr:nvGraphicFramePr");
    write_object_name(writer_, drawing_id, object.name, "Chart ", object.id, {});
    writer_.empty_element("xdr:cNvGraphicFramePr");
    writer_.end_element("xdr:nvGraphicFramePr");
    // The frame's own offset and size are zeros for each chart, because the anchor holds the
    // placement.
    writer_.start_element("xdr:xfrm");
    writer_.empty_element("a:off", {{"x", "0"}, {"y", "0"}});
    writer_.empty_element("a:ext", {{"cx", "0"}, {"cy", "0"}});
    writer_.end_element("xdr:xfrm");
    writer_.start_element("a:graphic");
    writer_.start_element("a:graphicData", {{"uri", ooxml::kChartNamespace}});
    // The root element declares only the xdr and a prefixes, so c and r have to be declared here.
    writer_.empty_element("c:chart", {{"xmlns:c", ooxml::kChartNamespace},
                                      {"xmlns:r", ooxml::kRelationshipsNamespace},
                                      {"r:id", id}});
    writer_.end_element("a:graphicData");
    writer_.end_element("a:graphic");
    writer_.end_element("xdr:graphicFrame");
    writer_.empty_element("xdr:clientData");
    writer_.end_element(anchor);
    return {};
  }

  // The image is stored and linked before any XML is written, so an error leaves the drawing's
  // elements balanced.
  std::expected<void, ooxml::ReadError> write_picture(const model::Picture& picture,
                                                      std::uint64_t drawing_id) {
    auto target = put_media(picture.media);
    if (!target) return std::unexpected(std::move(target.error()));
    const std::string id =
        ooxml::add_relationship(relationships_, kImageRelType, std::move(*target)).id;
    // Any other mode leaves the attribute out, which the format reads as "twoCell": the picture
    // moves and resizes with its cells.
    std::optional<std::string_view> edit_as;
    if (picture.edit_as == model::EditAs::Move) edit_as = "oneCell";
    if (picture.edit_as == model::EditAs::Fixed) edit_as = "absolute";
    const std::string_view anchor = write_anchor(writer_, picture.anchor, edit_as);
    writer_.start_element("xdr:pic");
    writer_.start_element("xdr:nvPicPr");
    write_object_name(writer_, drawing_id, picture.name, "Picture ", picture.id, picture.descr);
    writer_.start_element("xdr:cNvPicPr");
    writer_.empty_element("a:picLocks", {{"noChangeAspect", "1"}});
    writer_.end_element("xdr:cNvPicPr");
    writer_.end_element("xdr:nvPicPr");
    writer_.start_element("xdr:blipFill");
    const ooxml::XmlAttr blip_items[] = {{"xmlns:r", ooxml::kRelationshipsNamespace}, {"r:embed", id}};
    const ooxml::XmlAttrs blip(blip_items);
    if (picture.transparency == 0) {
      writer_.empty_element("a:blip", blip);
    } else {
      writer_.start_element("a:blip", blip);
      Attributes<1> amount;
      // The file counts opacity in thousandths of a percent: a transparency of 30 gives (100 - 30)
      // * 1000 = 70000. Values above 100 are written as 0, fully transparent, instead of going
      // below zero.
      amount.add_number("amt", picture.transparency > 100 ? 0 : (100 - picture.transparency) * 1000);
      writer_.empty_element("a:alphaModFix", amount.list());
      writer_.end_element("a:blip");
    }
    const model::Crop& crop = picture.crop;
    // An uncropped picture gets no srcRect; otherwise only the sides that are not zero are named,
    // and the format takes the others as zero.
    if (crop != model::Crop{}) {
      const std::string texts[] = {std::to_string(crop.left), std::to_string(crop.top),
                                   std::to_string(crop.right), std::to_string(crop.bottom)};
      Attributes<4> sides;
      if (crop.left != 0) sides.add("l", texts[0]);
      if (crop.top != 0) sides.add("t", texts[1]);
      if (crop.right != 0) sides.add("r", texts[2]);
      if (crop.bottom != 0) sides.add("b", texts[3]);
      writer_.empty_element("a:srcRect", sides.list());
    }
    writer_.start_element("a:stretch");
    writer_.empty_element("a:fillRect");
    writer_.end_element("a:stretch");
    writer_.end_element("xdr:blipFill");
    writer_.start_element("xdr:spPr");
    writer_.start_element("a:prstGeom", {{"prst", "rect"}});
    writer_.empty_element("a:avLst");
    writer_.end_element("a:prstGeom");
    // The outline width is written as the model holds it, without conversion.
    if (picture.line) {
      const std::string width = std::to_string(picture.line->width);
      writer_.start_element("a:ln", {{"w", width}});
      writer_.start_element("a:solidFill");
      ooxml::write_color(writer_, picture.line->color);
      writer_.end_element("a:solidFill");
      writer_.end_element("a:ln");
    }
    writer_.end_element("xdr:spPr");
    writer_.end_element("xdr:pic");
    writer_.empty_element("xdr:clientData");
    writer_.end_element(anchor);
    return {};
  }

  // The context is const, yet its counters and package are changed through it, so numbering runs
  // on for other writers that share them.
  const SheetPartsContext& context_;
  const model::SheetModel& sheet_;
  ooxml::XmlWriter writer_ = ooxml::new_xml_document();
  // Relationships of the drawing part itself, to charts and pictures.
  ooxml::Relationships relationships_;
};

}  // namespace

// Opens the anchor, writes its position and leaves it open for the object. The caller must end it
// with the returned name, a view of a literal that stays valid. edit_as matters only for a
// two-cell anchor; the other kinds ignore it.
std::string_view write_anchor(ooxml::XmlWriter& writer, const model::ChartAnchor& anchor,
                              std::optional<std::string_view> edit_as) {
  if (const auto* two = std::get_if<model::TwoCellAnchor>(&anchor)) {
    if (edit_as) {
      writer.start_element("xdr:twoCellAnchor", {{"editAs", *edit_as}});
    } else {
      writer.start_element("xdr:twoCellAnchor");
    }
    write_anchor_marker(writer, "xdr:from", two->from);
    write_anchor_marker(writer, "xdr:to", two->to);
    return "xdr:twoCellAnchor";
  }
  if (const auto* one = std::get_if<model::OneCellAnchor>(&anchor)) {
    writer.start_element("xdr:oneCellAnchor");
    write_anchor_marker(writer, "xdr:from", one->from);
    write_anchor_extent(writer, one->width, one->height);
    return "xdr:oneCellAnchor";
  }
  // With the two kinds above ruled out, this read expects an absolute anchor; std::get would throw
  // for anything else.
  const auto& absolute = std::get<model::AbsoluteAnchor>(anchor);
  writer.start_element("xdr:absoluteAnchor");
  const std::string x = std::to_string(absolute.x);
  const std::string y = std::to_string(absolute.y);
  writer.empty_element("xdr:pos", {{"x", x}, {"y", y}});
  write_anchor_extent(writer, absolute.width, absolute.height);
  return "xdr:absoluteAnchor";
}

// The comparison is exact: "image/jpeg" gives "jpeg", and "image/tiff", which has no entry, gives
// "png".
std::string_view media_extension(std::string_view content_type) {
  for (const auto& [type, extension] : kMediaExtensions) {
    if (type == content_type) return extension;
  }
  return "png";
}

// Edits the finished chart XML as text, adding what ties a chart to its pivot table. A part that
// already names a pivot source comes back unchanged, so a second call adds nothing.
std::string bind_pivot_source(std::string part, std::string_view source_name) {
  if (part.find("<c:pivotSource") != std::string::npos) return part;
  std::string source = "<c:pivotSource><c:name>";
  ooxml::append_element_text(source, source_name);
  source.append(R"(</c:name><c:fmtId val="0"/></c:pivotSource>)");
  // The character after the name matters: a search for "<c:chart" alone would stop at the root,
  // "<c:chartSpace". The source has to stand before the chart element.
  std::size_t at = part.find("<c:chart>");
  if (at == std::string::npos) at = part.find("<c:chart ");
  if (at != std::string::npos) part.insert(at, source);
  // Searched again in the grown text, since the insertion above has shifted what follows it.
  // Without a plot area no format is added.
  at = part.find("<c:plotArea");
  if (at != std::string::npos) {
    part.insert(at, R"(<c:pivotFmts><c:pivotFmt><c:idx val="0"/></c:pivotFmt></c:pivotFmts>)");
  }
  return part;
}

// An empty optional means the sheet needs no drawing. That is decided before a DrawingWriter
// exists, so such a sheet uses up no drawing number.
std::expected<std::optional<std::string>, ooxml::ReadError> write_drawing_part(
    const SheetPartsContext& context) {
  const model::SheetModel& sheet = context.workbook.sheet_model(context.sheet);
  if (sheet.charts.empty() && sheet.pictures.empty() && sheet.slicers.empty()) return std::nullopt;
  auto target = DrawingWriter(context).write();
  if (!target) return std::unexpected(std::move(target.error()));
  return std::optional<std::string>(std::move(*target));
}

}  // namespace norva::xlsx
