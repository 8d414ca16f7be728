// Reading a sheet's drawing part: anchors, pictures with their media, chart frames through the
// chart part reader, slicer frames and pivot chart sources; the chart reading's messages become
// import warnings.

#include <algorithm>
#include <array>
#include <cmath>

#include "norva/fmt_ooxml/package.hpp"
#include "norva/fmt_ooxml/relationships.hpp"
#include "norva/fmt_ooxml/xml_read.hpp"
#include "norva/model_sheet/chart.hpp"
#include "norva/model_sheet/picture.hpp"
#include "norva/platform/ascii.hpp"
#include "norva/platform/unicode.hpp"
#include "norva/xlsx/drawing.hpp"

namespace norva::xlsx {

using ooxml::PendingWarning;
using ooxml::XmlNode;

namespace {

constexpr std::string_view kSlicer2010Namespace = "http://schemas.microsoft.com/office/drawing/2010/slicer";
constexpr std::string_view kChartStyleRelType = "http://schemas.microsoft.com/office/2011/relationships/chartStyle";
constexpr std::string_view kChartColorStyleRelType =
    "http://schemas.microsoft.com/office/2011/relationships/chartColorStyle";
// The reader of chart parts starts its list of skipped elements with this exact text.
// filter_pivot_elements recognises the list by it and uses its length to find the first item, so
// the trailing space counts.
constexpr std::string_view kElementsDroppedStart = "chart elements dropped: ";

// The object kinds a drawing reports once however often they are dropped, in report order.
constexpr std::array<std::string_view, 5> kDroppedKinds = {
    "xlsx.drawing.objects", "xlsx.drawing.graphicFrames", "xlsx.drawing.unsupportedImages",
    "xlsx.drawing.groups", "xlsx.drawing.shapes"};

// A missing child and a text that is not an integer both read as 0, so callers cannot tell them
// from a written 0.
std::int64_t child_int(const XmlNode& element, std::string_view name) {
  const XmlNode* child = ooxml::node_child(element, name);
  return (child ? ooxml::attr_int(ooxml::node_text(*child)) : std::nullopt).value_or(0);
}

// Takes a null element, so callers can pass a lookup result unchecked; a missing element, a
// missing attribute and a malformed number all give 0.
std::int64_t attribute_int(const XmlNode* element, std::string_view name) {
  const auto text = element ? ooxml::node_attr(*element, name) : std::nullopt;
  return (text ? ooxml::attr_int(*text) : std::nullopt).value_or(0);
}

// Negative values become 0 and values past the grid become the last index, but a value beyond 32
// bits becomes 0 instead. With last = 16'383, 20'000 gives 16'383, while 5'000'000'000 gives 0 and
// -3 gives 0.
std::uint32_t grid_index(std::int64_t value, std::int64_t last) {
  if (value > std::int64_t{UINT32_MAX}) return 0;
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, last));
}

// Indexes are zero-based, so the limits stand for 16,384 columns and 1,048,576 rows. Offsets into
// the cell have no upper limit here, but a negative one becomes 0.
model::CellOffset read_cell_marker(const XmlNode& marker) {
  model::CellOffset offset;
  offset.col = grid_index(child_int(marker, "col"), 16'383);
  offset.row = grid_index(child_int(marker, "row"), 1'048'575);
  offset.col_offset = std::max<std::int64_t>(child_int(marker, "colOff"), 0);
  offset.row_offset = std::max<std::int64_t>(child_int(marker, "rowOff"), 0);
  return offset;
}

// Width and height of the anchor's own ext child. A missing ext or a negative size gives 0, so the
// result needs no further check for sign.
std::pair<std::int64_t, std::int64_t> read_extent(const XmlNode& anchor) {
  const XmlNode* ext = ooxml::node_child(anchor, "ext");
  const auto positive = [](std::int64_t value) { return value > 0 ? value : 0; };
  return {positive(attribute_int(ext, "cx")), positive(attribute_int(ext, "cy"))};
}

// Yields nothing when a cell anchor lacks a marker it needs; read() then passes over that anchor
// together with its objects.
std::optional<model::ChartAnchor> read_anchor(const XmlNode& anchor) {
  const XmlNode* from = ooxml::node_child(anchor, "from");
  if (anchor.name == "twoCellAnchor") {
    const XmlNode* to = ooxml::node_child(anchor, "to");
    if (!from || !to) return std::nullopt;
    return model::TwoCellAnchor{read_cell_marker(*from), read_cell_marker(*to)};
  }
  if (anchor.name == "oneCellAnchor") {
    if (!from) return std::nullopt;
    const auto [width, height] = read_extent(anchor);
    return model::OneCellAnchor{read_cell_marker(*from), width, height};
  }
  // The caller lets just three anchor names through, so what arrives here is an absoluteAnchor. A
  // missing pos places it at 0, 0, and unlike the extent, the coordinates may be negative.
  const XmlNode* pos = ooxml::node_child(anchor, "pos");
  const auto [width, height] = read_extent(anchor);
  return model::AbsoluteAnchor{attribute_int(pos, "x"), attribute_int(pos, "y"), width, height};
}

// The internal part a relationship id of `source` leads to, when the package has it.
const ooxml::Part* related_part(const ooxml::Package& package, const ooxml::PartName& source,
                                const ooxml::Relationships* relationships, std::string_view id,
                                std::optional<ooxml::PartName>& name) {
  // A source part without relationships, an unknown id and an external link all end in null.
  // `name` is filled just when a part is returned, so a caller may dereference it after a non-null
  // result and not otherwise.
  const ooxml::Relationship* link = relationships ? ooxml::find_relationship(*relationships, id) : nullptr;
  if (!link || link->external) return nullptr;
  // Targets can be relative, so they are resolved against the part that owns the relationship; a
  // chart's image must therefore be looked up with the chart part as source, not the drawing.
  auto target = ooxml::resolve_target(source, link->target);
  if (!target) return nullptr;
  const ooxml::Part* part = ooxml::find_part(package, *target);
  if (part) name = std::move(*target);
  return part;
}

std::string_view attribute_or_empty(const XmlNode* element, std::string_view name) {
  return (element ? ooxml::node_attr(*element, name) : std::nullopt).value_or("");
}

// Sides are in thousandths of a percent of the image, and negative values are kept.
model::Crop read_crop(const XmlNode& pic) {
  const XmlNode* fill = ooxml::node_child(pic, "blipFill");
  const XmlNode* rect = fill ? ooxml::node_child(*fill, "srcRect") : nullptr;
  if (!rect) return {};
  const auto side = [&](std::string_view name) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(attribute_int(rect, name), -1'000'000, 1'000'000));
  };
  model::Crop crop{side("l"), side("t"), side("r"), side("b")};
  // Opposite sides must leave some of the image visible. With l = 60000 and r = 40000 the sum is
  // 100000, so the whole crop is discarded, including the top and bottom values; 60000 and 39999
  // would still pass.
  if (std::int64_t{crop.left} + crop.right > 99'999 || std::int64_t{crop.top} + crop.bottom > 99'999) return {};
  return crop;
}

// The file stores opacity in thousandths of a percent, the model a whole percentage of
// transparency. An amt of 35000 is 35 percent opaque and gives 65; 35500 rounds to 36 and gives
// 64. Without a readable amt the picture is opaque.
std::uint8_t read_transparency(const XmlNode& pic) {
  const XmlNode* fill = ooxml::node_child(pic, "blipFill");
  const XmlNode* blip = fill ? ooxml::node_child(*fill, "blip") : nullptr;
  const XmlNode* alpha = blip ? ooxml::node_child(*blip, "alphaModFix") : nullptr;
  const auto text = alpha ? ooxml::node_attr(*alpha, "amt") : std::nullopt;
  const auto amount = text ? ooxml::attr_int(*text) : std::nullopt;
  if (!amount) return 0;
  // The amount is clamped before the division, so an out-of-range value cannot reach the narrowing
  // cast below.
  const double opacity = std::round(static_cast<double>(std::clamp<std::int64_t>(*amount, 0, 100'000)) / 1000.0);
  return static_cast<std::uint8_t>(std::clamp(100.0 - opacity, 0.0, 100.0));
}

// A picture gets a border just when its line has a solid fill with a readable colour; other line
// fills yield none.
std::optional<model::PictureLine> read_picture_line(const XmlNode& pic) {
  const XmlNode* sp_pr = ooxml::node_child(pic, "spPr");
  const XmlNode* ln = sp_pr ? ooxml::node_child(*sp_pr, "ln") : nullptr;
  const XmlNode* solid = ln ? ooxml::node_child(*ln, "solidFill") : nullptr;
  // `solid` can be set only if `ln` was found, which makes the dereference of `ln` after it valid.
  // The order of the two tests matters.
  if (!solid || ooxml::node_child(*ln, "noFill")) return std::nullopt;
  auto color = ooxml::read_color(*solid);
  if (!color) return std::nullopt;
  const auto width_text = ooxml::node_attr(*ln, "w");
  const auto width = width_text ? ooxml::attr_int(*width_text) : std::nullopt;
  // Widths are in EMU, 12,700 to the point: an absent or unreadable width becomes 9,525, which is
  // 0.75 pt, and the upper limit of 254,000 is 20 pt.
  return model::PictureLine{*color, width ? std::clamp<std::int64_t>(*width, 0, 254'000) : 9'525};
}

// A missing attribute compares unequal to both names and so falls through to MoveAndSize, as does
// an unknown value.
model::EditAs read_edit_as(const XmlNode& anchor) {
  const auto edit_as = ooxml::node_attr(anchor, "editAs");
  if (edit_as == "oneCell") return model::EditAs::Move;
  if (edit_as == "absolute") return model::EditAs::Fixed;
  return model::EditAs::MoveAndSize;
}

// The slicer's name of a slicer frame's alternate content, or none.
std::optional<std::string> slicer_frame_name(const XmlNode& alternate) {
  // The lookup goes through Choice, so a frame found just in another branch of the alternate
  // content does not count as a slicer.
  const XmlNode* choice = ooxml::node_child(alternate, "Choice");
  const XmlNode* frame = choice ? ooxml::node_child(*choice, "graphicFrame") : nullptr;
  const XmlNode* data = frame ? ooxml::node_find(*frame, "graphicData") : nullptr;
  // A missing uri also compares unequal, so it is rejected here along with other kinds of graphic
  // data.
  if (!data || ooxml::node_attr(*data, "uri") != kSlicer2010Namespace) return std::nullopt;
  const XmlNode* slicer = ooxml::node_child(*data, "slicer");
  const auto name = slicer ? ooxml::node_attr(*slicer, "name") : std::nullopt;
  if (!name) return std::nullopt;
  return std::string(*name);
}

// Every reference formula of a chart that the cells can answer keeps only its formula.
class CacheDropper {
 public:
  CacheDropper(const model::Workbook& workbook, model::SheetId sheet) : workbook_(workbook), sheet_(sheet) {}

  // Walks the places where a chart can hold a reference: titles, categories, series values and
  // names, label ranges and custom error bars. A new field with a reference in the chart model has
  // to be added here, or its cache stays.
  void chart(model::Chart& chart) {
    if (chart.title) title(*chart.title);
    title(chart.axes.cat.title);
    title(chart.axes.val.title);
    if (chart.axes.second_val) title(chart.axes.second_val->title);
    data(chart.categories);
    for (model::Series& series : chart.series) {
      data(series.values);
      data(series.categories);
      if (series.name) text(*series.name);
      if (series.data_labels) data(series.data_labels->range);
      for (coremodel::ErrorBars& bars : series.error_bars) {
        // The other kinds of amount are passed over, as plus and minus references are taken from
        // custom amounts alone.
        if (auto* custom = std::get_if<coremodel::CustomAmount>(&bars.amount)) {
          data(custom->plus);
          data(custom->minus);
        }
      }
    }
  }

 private:
  // The sheet is passed along with the formula as its context. A formula that does not resolve
  // keeps its cache, which is then the remaining source of its values.
  bool resolves(std::string_view formula) const {
    return model::resolve_chart_ref(workbook_, formula, sheet_, false).has_value();
  }
  // Resets the cache in place and leaves the formula. Text that is not a reference is left
  // untouched.
  void text(coremodel::TextSource& source) {
    if (auto* ref = std::get_if<coremodel::RefText>(&source); ref && resolves(ref->formula)) ref->cache.reset();
  }
  void title(coremodel::ChartTitle& title) {
    if (title.text) text(*title.text);
  }
  void title(std::optional<coremodel::ChartTitle>& title) {
    // The parameter hides the method of the same name, so the call needs `this->` to reach the
    // overload above.
    if (title) this->title(*title);
  }
  void data(coremodel::DataRef& ref_data) {
    if (auto* ref = std::get_if<coremodel::RefData>(&ref_data); ref && resolves(ref->formula)) ref->cache.reset();
  }
  void data(std::optional<coremodel::DataRef>& ref_data) {
    if (ref_data) data(*ref_data);
  }

  const model::Workbook& workbook_;
  model::SheetId sheet_;
};

// Reads one drawing in a single pass: read() walks the anchors, read_objects sorts each anchor's
// children by element name, and the picture and chart methods gather results in members that are
// stored in the workbook at the end. An instance serves for one read(), because that moves the
// gathered lists out. The package, workbook and drawing name are held by reference and must
// outlive it.
class DrawingReader {
 public:
  DrawingReader(const ooxml::Package& package, model::Workbook& workbook, model::SheetId sheet,
                const ooxml::PartName& drawing, DrawingReadState state)
      : package_(package), workbook_(workbook), sheet_(sheet), drawing_(drawing), state_(state) {}

  // A missing drawing part is just a warning, but a drawing or chart part that cannot be parsed
  // ends the read with an error. In that case neither charts nor pictures are stored, since
  // storing comes after the walk.
  std::expected<std::vector<PendingWarning>, ooxml::ReadError> read() {
    const ooxml::Part* part = ooxml::find_part(package_, drawing_);
    if (!part) {
      warnings_.push_back(ooxml::warn_arg(ooxml::warning("xlsx.drawing.missing"), "part", drawing_.str()));
      return std::move(warnings_);
    }
    state_.mark_read(drawing_);
    auto root = ooxml::parse_xml_tree(part->data, drawing_.view());
    if (!root) return std::unexpected(ooxml::ReadError::package(std::move(root.error())));
    // Must be set before the anchors are walked, as pictures and charts look up their ids here. It
    // may stay null, which related_part accepts.
    relationships_ = ooxml::part_relationships(package_, drawing_);
    for (const ooxml::XmlChild& child : root->children) {
      const XmlNode* anchor = child.element();
      if (!anchor || (anchor->name != "twoCellAnchor" && anchor->name != "oneCellAnchor" &&
                      anchor->name != "absoluteAnchor")) {
        continue;
      }
      const std::optional<model::ChartAnchor> position = read_anchor(*anchor);
      if (!position) continue;
      if (auto read = read_objects(*anchor, *position); !read) return std::unexpected(std::move(read.error()));
    }
    // These warnings wait until the walk is over, so ten dropped shapes give one warning, and the
    // order follows the table rather than the drawing.
    for (std::size_t idx = 0; idx < kDroppedKinds.size(); ++idx) {
      if (dropped_[idx]) warnings_.push_back(ooxml::warning(kDroppedKinds[idx]));
    }
    // A refused list becomes a warning instead of an error, so the pictures are still stored when
    // the charts are turned down.
    if (auto set = model::set_sheet_charts(workbook_, sheet_, std::move(charts_)); !set)
      warnings_.push_back(ooxml::warn_arg(ooxml::warning("xlsx.chart.dropped"), "error", set.error().message()));
    if (auto set = model::set_sheet_pictures(workbook_, sheet_, std::move(pictures_)); !set)
      warnings_.push_back(ooxml::warn_arg(ooxml::warning("xlsx.picture.dropped"), "error", set.error().message()));
    return std::move(warnings_);
  }

 private:
  // The key must be one of kDroppedKinds: the position found is used directly as the index into
  // the flags.
  void drop_kind(std::string_view key) {
    const auto found = std::find(kDroppedKinds.begin(), kDroppedKinds.end(), key);
    dropped_[static_cast<std::size_t>(found - kDroppedKinds.begin())] = true;
  }

  // One anchor may hold several objects, and each gets the same position. An error can come from a
  // chart frame alone; the other kinds report through warnings or drop flags.
  std::expected<void, ooxml::ReadError> read_objects(const XmlNode& anchor, const model::ChartAnchor& position) {
    for (const ooxml::XmlChild& child : anchor.children) {
      const XmlNode* object = child.element();
      if (!object) continue;
      const std::string_view name = object->name;
      // These children describe the anchor itself. Without this test they would reach the last
      // branch and be reported as dropped objects.
      if (name == "from" || name == "to" || name == "ext" || name == "pos" || name == "clientData") continue;
      if (name == "pic") {
        read_picture(anchor, *object, position);
      } else if (name == "graphicFrame") {
        if (auto read = read_chart_frame(*object, position); !read) return read;
      } else if (name == "AlternateContent") {
        // A slicer frame is handed on through the state with its name and position; other
        // alternate content counts as a dropped object.
        if (auto slicer = slicer_frame_name(*object)) {
          state_.slicer_frames.push_back(SlicerFrame{std::move(*slicer), position});
        } else {
          drop_kind("xlsx.drawing.objects");
        }
      } else if (name == "sp" || name == "cxnSp") {
        drop_kind("xlsx.drawing.shapes");
      } else if (name == "grpSp") {
        drop_kind("xlsx.drawing.groups");
      } else {
        drop_kind("xlsx.drawing.objects");
      }
    }
    return {};
  }

  // A picture without a reachable image gets its own warning, while one with an unsupported
  // content type just sets a flag that is reported once per drawing.
  void read_picture(const XmlNode& anchor, const XmlNode& pic, const model::ChartAnchor& position) {
    const XmlNode* blip = ooxml::node_find(pic, "blip");
    const auto embed = blip ? ooxml::node_attr(*blip, "embed") : std::nullopt;
    std::optional<ooxml::PartName> image_name;
    // An external picture is never fetched: it has no image here.
    const ooxml::Part* image = embed ? related_part(package_, drawing_, relationships_, *embed, image_name) : nullptr;
    if (!image) {
      warnings_.push_back(ooxml::warn_arg(ooxml::warning("xlsx.picture.noImage"), "part", drawing_.str()));
      return;
    }
    if (!model::is_picture_content_type(image->content_type)) {
      drop_kind("xlsx.drawing.unsupportedImages");
      return;
    }
    // The image is marked after both checks, so a picture that is turned down does not mark its
    // part as read.
    state_.mark_read(*image_name);
    const XmlNode* names = ooxml::node_find(pic, "cNvPr");
    model::Picture picture;
    // Ids count the pictures kept so far, from 1, and leave no gaps: if the second of three is
    // dropped, the third gets id 2.
    picture.id = static_cast<std::uint32_t>(pictures_.size() + 1);
    picture.name = attribute_or_empty(names, "name");
    picture.descr = attribute_or_empty(names, "descr");
    picture.anchor = position;
    picture.media.content_type = image->content_type;
    // The bytes are copied, so the picture does not depend on the package's lifetime.
    picture.media.data.assign(image->data.begin(), image->data.end());
    picture.edit_as = read_edit_as(anchor);
    picture.crop = read_crop(pic);
    picture.transparency = read_transparency(pic);
    picture.line = read_picture_line(pic);
    pictures_.push_back(std::move(picture));
  }

  // Turns a frame into a chart object in steps: find the part, parse it, fill in images, convert
  // its messages, drop caches, then note a pivot source. A frame without a chart reference is
  // flagged as a dropped kind, and one whose part cannot be reached gets a warning; both let the
  // drawing go on.
  std::expected<void, ooxml::ReadError> read_chart_frame(const XmlNode& frame, const model::ChartAnchor& position) {
    const XmlNode* reference = ooxml::node_find(frame, "chart");
    const auto id = reference ? ooxml::node_attr(*reference, "id") : std::nullopt;
    if (!id) {
      drop_kind("xlsx.drawing.graphicFrames");
      return {};
    }
    std::optional<ooxml::PartName> chart_name;
    const ooxml::Part* part = related_part(package_, drawing_, relationships_, *id, chart_name);
    if (!part) {
      PendingWarning warning = ooxml::warning("xlsx.chart.missing");
      ooxml::warn_arg(warning, "rid", std::string(*id));
      ooxml::warn_arg(warning, "part", drawing_.str());
      warnings_.push_back(std::move(warning));
      return {};
    }
    // The same budget object is passed for each chart of the drawing, so it is shared between them
    // rather than starting afresh.
    auto read = ooxml::read_chart_part(part->data, chart_name->view(), &state_.cache_budget);
    if (!read) return std::unexpected(ooxml::ReadError::package(std::move(read.error())));
    // The ids of picture fills belong to the chart part's own relationships, not to those of the
    // drawing.
    const ooxml::Relationships* chart_relationships = ooxml::part_relationships(package_, *chart_name);
    attach_picture_fills(read->chart, read->picture_fills, chart_relationships, *chart_name);
    convert_chart_messages(read->messages, chart_name->view(), warnings_);
    state_.mark_read(*chart_name);
    if (chart_relationships) {
      // The chart's style and colour parts are marked as read, though no content is taken from
      // them here.
      for (const ooxml::Relationship& link : *chart_relationships) {
        if (link.external || (link.type != kChartStyleRelType && link.type != kChartColorStyleRelType)) continue;
        if (auto style = ooxml::resolve_target(*chart_name, link.target)) state_.mark_read(*style);
      }
    }
    CacheDropper(workbook_, sheet_).chart(read->chart);
    // Taken before the chart is appended, so the first chart gets 1. The pivot source below
    // carries the same id, and read_pivot_chart_source later finds the chart by it; the two must
    // stay equal.
    const auto chart_id = static_cast<std::uint32_t>(charts_.size() + 1);
    if (auto source = pivot_source_text(part->data)) state_.pivot_sources.push_back({chart_id, std::move(*source)});
    model::ChartObject object;
    object.id = chart_id;
    object.name = attribute_or_empty(ooxml::node_find(frame, "cNvPr"), "name");
    object.anchor = position;
    object.chart = std::move(read->chart);
    charts_.push_back(std::move(object));
    return {};
  }

  // Handles the chart area first, then the plot area, and uses the first fill reference listed for
  // each.
  void attach_picture_fills(coremodel::Chart& chart, const std::vector<ooxml::PictureFillRef>& fills,
                            const ooxml::Relationships* relationships, const ooxml::PartName& chart_part) {
    for (const bool plot_area : {false, true}) {
      std::optional<coremodel::ShapeFormat>& format = plot_area ? chart.plot_area : chart.chart_area;
      const auto fill_ref = std::find_if(fills.begin(), fills.end(), [&](const ooxml::PictureFillRef& fill) {
        return fill.plot_area == plot_area;
      });
      std::optional<ooxml::PartName> image_name;
      const ooxml::Part* image =
          fill_ref == fills.end() ? nullptr
                                  : related_part(package_, chart_part, relationships, fill_ref->relationship_id, image_name);
      // Done before the format is looked at, so a found image counts as read even when the area
      // has no picture fill to receive it.
      if (image) state_.mark_read(*image_name);
      if (!format || !format->fill) continue;
      auto* picture = std::get_if<coremodel::PictureFill>(&*format->fill);
      if (!picture) continue;
      if (image) {
        picture->media.content_type = image->content_type;
        picture->media.data.assign(image->data.begin(), image->data.end());
      } else {
        // A picture fill whose image cannot be found is replaced, so no picture fill without media
        // stays behind in these two areas.
        format->fill = coremodel::NoFill{};
      }
    }
  }

  const ooxml::Package& package_;
  model::Workbook& workbook_;
  model::SheetId sheet_;
  const ooxml::PartName& drawing_;
  DrawingReadState state_;
  const ooxml::Relationships* relationships_ = nullptr;
  std::vector<PendingWarning> warnings_;
  std::vector<model::ChartObject> charts_;
  std::vector<model::Picture> pictures_;
  // Runs parallel to kDroppedKinds, index by index, and starts out all false.
  std::array<bool, kDroppedKinds.size()> dropped_{};
};

// Removes the quotes around a sheet name; it has to run before undouble_apostrophes, which would
// otherwise treat the outer quotes as part of the name.
std::string_view trim_apostrophes(std::string_view text) {
  while (text.starts_with('\'')) text.remove_prefix(1);
  while (text.ends_with('\'')) text.remove_suffix(1);
  return text;
}

// Copies an apostrophe and skips the one right after it, so each pair shrinks to one: It''s
// becomes It's, and a single apostrophe stays.
std::string undouble_apostrophes(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    out.push_back(text[at]);
    if (text[at] == '\'' && at + 1 < text.size() && text[at + 1] == '\'') ++at;
  }
  return out;
}

}  // namespace

// Charts and pictures go straight into the workbook, and the returned list holds just the
// warnings.
std::expected<std::vector<PendingWarning>, ooxml::ReadError> read_drawing_part(
    const ooxml::Package& package, model::Workbook& workbook, model::SheetId sheet,
    const ooxml::PartName& drawing, DrawingReadState state) {
  return DrawingReader(package, workbook, sheet, drawing, state).read();
}

// Gives the source without a leading workbook name: [Book1.xlsx]Sheet1!Pivot1 becomes
// Sheet1!Pivot1. A part that does not parse, a missing name and an empty rest all give nothing,
// without a warning.
std::optional<std::string> pivot_source_text(std::string_view chart_part) {
  // An element name is never written with references, so a part without the name has none.
  if (chart_part.find("pivotSource") == std::string_view::npos) return std::nullopt;
  auto root = ooxml::parse_xml_tree(std::string(chart_part), "chart");
  if (!root) return std::nullopt;
  const XmlNode* source = ooxml::node_child(*root, "pivotSource");
  const XmlNode* name = source ? ooxml::node_child(*source, "name") : nullptr;
  if (!name) return std::nullopt;
  // `text` below is a view into this string, so the string has to stay alive until the final copy.
  const std::string whole = ooxml::node_text(*name);
  std::string_view text = platform::trim_white_space(whole);
  if (text.starts_with('[')) {
    text.remove_prefix(1);
    // Without a closing bracket just the opening one is removed and the rest is kept.
    if (const std::size_t close = text.find(']'); close != std::string_view::npos) text.remove_prefix(close + 1);
  }
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

// Names are compared without regard to ASCII case. Without a sheet name all sheets are searched in
// workbook order and the first match wins, so a pivot name used on two sheets resolves to the
// earlier sheet.
std::optional<std::uint32_t> find_pivot_for_source(const model::Workbook& workbook,
                                                   std::optional<std::string_view> sheet_name,
                                                   std::string_view pivot_name) {
  for (const auto& [id, name] : workbook.sheet_ids_in_order()) {
    if (sheet_name && !platform::ascii::iequals(name, *sheet_name)) continue;
    for (const model::PivotTable& pivot : workbook.sheet_model(id).pivots) {
      if (platform::ascii::iequals(pivot.name, pivot_name)) return pivot.id;
    }
  }
  return std::nullopt;
}

// Binds charts already stored on the sheet to their pivots, so it has to run after
// read_drawing_part and once the pivots are in the workbook. It edits a copy of the chart list and
// stores that back as a whole at the end.
std::vector<PendingWarning> read_pivot_chart_source(model::Workbook& workbook, model::SheetId sheet,
                                                    const std::vector<PivotChartSource>& sources) {
  std::vector<PendingWarning> warnings;
  std::vector<model::ChartObject> charts = workbook.sheet_model(sheet).charts;
  for (const PivotChartSource& source : sources) {
    const std::string_view text = source.source;
    // The last exclamation mark is the separator, because a quoted sheet name may contain one:
    // 'A!B'!Pivot1 splits into sheet A!B and pivot Pivot1.
    const std::size_t bang = text.rfind('!');
    // Stays empty when there is no separator, which makes the search cover all sheets.
    std::optional<std::string> sheet_part;
    std::string_view pivot_name = text;
    if (bang != std::string_view::npos) {
      sheet_part = undouble_apostrophes(trim_apostrophes(text.substr(0, bang)));
      pivot_name = text.substr(bang + 1);
    }
    const auto pivot = find_pivot_for_source(workbook, sheet_part, pivot_name);
    const auto chart = std::find_if(charts.begin(), charts.end(),
                                    [&](const model::ChartObject& object) { return object.id == source.chart; });
    // Both the pivot and the chart must be found; otherwise the chart keeps its state and the
    // source is named in a warning of its own.
    if (pivot && chart != charts.end()) {
      chart->pivot = *pivot;
    } else {
      warnings.push_back(ooxml::warn_arg(ooxml::warning("xlsx.pivotChart.unbound"), "source", source.source));
    }
  }
  if (auto set = model::set_sheet_charts(workbook, sheet, std::move(charts)); !set)
    warnings.push_back(ooxml::warn_arg(ooxml::warning("xlsx.chart.dropped"), "error", set.error().message()));
  return warnings;
}

// Takes the two pivot elements out of a list of dropped elements: "chart elements dropped:
// pivotSource, extLst" keeps just extLst. A list with nothing else in it gives no message at all,
// and messages with another start pass unchanged.
std::optional<std::string> filter_pivot_elements(std::string_view message) {
  if (!message.starts_with(kElementsDroppedStart)) return std::string(message);
  std::string_view rest = message.substr(kElementsDroppedStart.size());
  std::string out(kElementsDroppedStart);
  bool any = false;
  while (true) {
    const std::size_t comma = rest.find(", ");
    // On the last item `comma` is npos and substr takes the whole rest, so that item is still
    // handled before the loop ends.
    const std::string_view item = rest.substr(0, comma);
    if (item != "pivotSource" && item != "pivotFmts") {
      // The separator depends on what has been written, not on the position in the list, so a
      // removed first item leaves no stray comma.
      if (any) out.append(", ");
      out.append(item);
      any = true;
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 2);
  }
  if (!any) return std::nullopt;
  return out;
}

// Appends to the caller's list and keeps the order of the messages; those that
// filter_pivot_elements empties add nothing.
void convert_chart_messages(const std::vector<std::string>& messages, std::string_view part,
                            std::vector<PendingWarning>& warnings) {
  for (const std::string& message : messages) {
    if (auto kept = filter_pivot_elements(message)) warnings.push_back(ooxml::chart_message_warning(*kept, part));
  }
}

}  // namespace norva::xlsx
