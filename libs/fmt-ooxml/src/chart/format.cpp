// Shape, colour and text formatting; titles, data labels, markers and manual layouts.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "chart_xml.hpp"
#include "norva/fmt_ooxml/chart.hpp"

namespace norva::ooxml {

using namespace coremodel;
using chart_xml::IntText;
using chart_xml::val;
using chart_xml::val_flag;
using chart_xml::val_int;
using chart_xml::val_number;

namespace {

// Rounds halves away from zero into the 64-bit range.
std::int64_t round_to_int(double value) {
  // NaN and both infinities become 0 here rather than saturating, so neither reaches the cast
  // below.
  if (!std::isfinite(value)) return 0;
  const double rounded = std::round(value);
  // Casting a double outside the 64-bit range is undefined. The cut-offs therefore sit just inside
  // 2^63 (about 9.223e18), and anything at or beyond them saturates.
  if (rounded >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (rounded <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(rounded);
}

// The NaN test has to come first: every comparison with NaN is false, so std::clamp would hand it
// back unchanged. Infinities need no test and land on `low` or `high`.
double clamp_finite(double value, double low, double high) {
  if (std::isnan(value)) return low;
  return std::clamp(value, low, high);
}

// The enumerator's numeric value is the index, so the table must keep the declaration order of
// ThemeSlot. A slot added or moved there needs the same change here; the index is used without a
// range check. The three name tables below work the same way for their enums.
std::string_view scheme_name(ThemeSlot slot) {
  static constexpr std::string_view names[] = {"tx1",     "bg1",     "tx2",     "bg2",
                                               "accent1", "accent2", "accent3", "accent4",
                                               "accent5", "accent6", "hlink",   "folHlink"};
  return names[static_cast<std::size_t>(slot)];
}

std::string_view dash_name(DashStyle dash) {
  static constexpr std::string_view names[] = {
      "solid",        "dot",     "dash",   "lgDash",     "dashDot",      "lgDashDot",
      "lgDashDotDot", "sysDash", "sysDot", "sysDashDot", "sysDashDotDot"};
  return names[static_cast<std::size_t>(dash)];
}

std::string_view marker_name(MarkerSymbol symbol) {
  static constexpr std::string_view names[] = {"none", "auto",   "circle", "dash",
                                               "diamond", "dot", "plus",   "square",
                                               "star", "triangle", "x"};
  return names[static_cast<std::size_t>(symbol)];
}

std::string_view label_position_name(LabelPosition position) {
  static constexpr std::string_view names[] = {"bestFit", "b", "ctr", "inBase", "inEnd",
                                               "l",       "outEnd", "r", "t"};
  return names[static_cast<std::size_t>(position)];
}

// Equality with a default-built format is the test, so an attribute set to an explicit false, such
// as bold off, still counts as formatting.
bool text_format_empty(const TextFormat& format) { return format == TextFormat{}; }

void write_solid_fill(XmlWriter& writer, const Color& color) {
  writer.start_element("a:solidFill");
  write_color(writer, color);
  writer.end_element("a:solidFill");
}

// The c15 prefix is declared on the extension element itself, so this markup does not rely on the
// part's root declaring it. Callers write it last inside the label element, where the schema
// expects the extension list.
void write_show_range_ext(XmlWriter& writer) {
  writer.start_element("c:extLst");
  writer.start_element("c:ext", {{"uri", "{CE6537A1-D6FC-4f65-9D91-7224C49458BB}"},
                                 {"xmlns:c15", kChart2012Namespace}});
  val(writer, "c15:showDataLabelsRange", "1");
  writer.end_element("c:ext");
  writer.end_element("c:extLst");
}

// sourceLinked="0" makes the given code apply instead of the format of the source cells. A code
// that is set but empty is still written; only an unset one leaves the element out.
void write_number_format(XmlWriter& writer, const std::optional<std::string>& code) {
  if (code) writer.empty_element("c:numFmt", {{"formatCode", *code}, {"sourceLinked", "0"}});
}

void write_label_position(XmlWriter& writer, const std::optional<LabelPosition>& position) {
  if (position) val(writer, "c:dLblPos", label_position_name(*position));
}

// A layout value limited to 0..1 and rounded to six decimals.
void write_layout_value(XmlWriter& writer, std::string_view name, double value) {
  // NaN becomes 0. A value of 0.123456789 is written as 0.123457, and 1.7 as 1.
  const double limited = clamp_finite(value, 0.0, 1.0);
  val_number(writer, name, std::round(limited * 1000000.0) / 1000000.0);
}

}  // namespace

std::string chart_number_text(double value) {
  // The zero test also catches negative zero, which would otherwise not come out as a plain "0".
  if (!std::isfinite(value) || value == 0) return "0";
  // Fixed notation of a double needs at most about 330 characters: 309 digits for the largest, and
  // some 325 decimals for the smallest. The buffer therefore holds any value, and the error code
  // of to_chars is not looked at.
  char digits[400];
  char* end;
  // Whole numbers below 1e15 are exact in a double and in 64 bits, so they go through the integer
  // form: 42.0 gives "42".
  if (std::trunc(value) == value && std::fabs(value) < 1e15) {
    end = std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(value)).ptr;
  } else {
    // The shortest digits that read back to the same double, never with an exponent: 0.1 gives
    // "0.1" and 1e20 gives "100000000000000000000".
    end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed).ptr;
  }
  return std::string(digits, end);
}

void write_color(XmlWriter& writer, const Color& color) {
  if (std::holds_alternative<AutoColor>(color)) {
    val(writer, "a:schemeClr", "tx1");
  } else if (const auto* rgb = std::get_if<Rgb>(&color)) {
    val(writer, "a:srgbClr", format_rgb_hex(*rgb));
  } else {
    const auto& theme = std::get<ThemeColor>(color);
    const std::string_view name = scheme_name(theme.slot);
    // NaN has to be caught here, because the clamp below would let it through. Without a tint the
    // colour needs no child elements.
    if (theme.tint == 0 || std::isnan(theme.tint)) {
      val(writer, "a:schemeClr", name);
      return;
    }
    // A tint is expressed as luminance in units of 1/100000. Darkening only scales: -0.25 gives
    // lumMod 75000. Lightening scales and then adds the rest back: 0.4 gives lumMod 60000 and
    // lumOff 40000, and 1 gives 0 and 100000, which is white.
    const double tint = std::clamp(theme.tint, -1.0, 1.0);
    writer.start_element("a:schemeClr", {{"val", name}});
    if (tint < 0) {
      val_int(writer, "a:lumMod", round_to_int((1 + tint) * 100000));
    } else {
      val_int(writer, "a:lumMod", round_to_int((1 - tint) * 100000));
      val_int(writer, "a:lumOff", round_to_int(tint * 100000));
    }
    writer.end_element("a:schemeClr");
  }
}

void write_line_properties(XmlWriter& writer, const LineFormat& line) {
  const bool has_children = line.none || line.color || line.dash;
  // `width` owns the digits, `width_attr` views them and `attrs` views `width_attr`; none of them
  // copies. All three must stay alive until the tag is written, so they are named locals rather
  // than temporaries inside the call.
  std::optional<IntText> width;
  // A negative width is written as 0. An unset width leaves the "w" attribute out altogether.
  if (line.width) width.emplace(std::max<std::int64_t>(*line.width, 0));
  const XmlAttr width_attr{"w", width ? width->view() : std::string_view()};
  const XmlAttrs attrs = width ? XmlAttrs(std::span<const XmlAttr>(&width_attr, 1)) : XmlAttrs();
  if (!has_children) {
    writer.empty_element("a:ln", attrs);
    return;
  }
  writer.start_element("a:ln", attrs);
  // `none` wins over a colour that is also set. The fill must precede the dash in a:ln, and a dash
  // is written even for a line without fill.
  if (line.none) {
    writer.empty_element("a:noFill");
  } else if (line.color) {
    write_solid_fill(writer, *line.color);
  }
  if (line.dash) val(writer, "a:prstDash", dash_name(*line.dash));
  writer.end_element("a:ln");
}

void write_fill_and_line(XmlWriter& writer, const std::optional<Fill>& fill,
                         const std::optional<LineFormat>& line) {
  // With neither part set, no c:spPr is written, which leaves the look to the application's
  // automatic formatting. An empty element is avoided in the same way in write_shape_format.
  if (!fill && !line) return;
  writer.start_element("c:spPr");
  if (fill) {
    // Only a solid fill keeps its colour here; every other kind of fill is written as a:noFill.
    if (const auto* solid = std::get_if<SolidFill>(&*fill)) {
      write_solid_fill(writer, solid->color);
    } else {
      writer.empty_element("a:noFill");
    }
  }
  if (line) write_line_properties(writer, *line);
  writer.end_element("c:spPr");
}

void write_shape_format(XmlWriter& writer, const ShapeFormat& format,
                        std::optional<std::string_view> picture_relationship) {
  // The children below follow the schema's order: fill, then line, then effects. Readers that
  // validate the part reject another order.
  if (!format.fill && !format.line && !format.shadow) return;
  writer.start_element("c:spPr");
  if (format.fill) {
    if (const auto* solid = std::get_if<SolidFill>(&*format.fill)) {
      write_solid_fill(writer, solid->color);
    } else if (const auto* gradient = std::get_if<GradientFill>(&*format.fill)) {
      writer.start_element("a:gradFill", {{"rotWithShape", "1"}});
      writer.start_element("a:gsLst");
      for (const GradientStop& stop : gradient->stops) {
        // Stop positions are in units of 1/100000: 0.5 gives 50000. Positions outside 0..1 move to
        // the nearer end and NaN to 0. The stops themselves keep the order of the list.
        const IntText pos(round_to_int(clamp_finite(stop.pos, 0.0, 1.0) * 100000));
        writer.start_element("a:gs", {{"pos", pos.view()}});
        write_color(writer, stop.color);
        writer.end_element("a:gs");
      }
      writer.end_element("a:gsLst");
      if (gradient->radial) {
        writer.start_element("a:path", {{"path", "circle"}});
        // Insets of 50 percent from all four sides shrink the target rectangle to the centre
        // point, so the gradient runs in circles around the middle of the shape.
        writer.empty_element("a:fillToRect",
                             {{"l", "50000"}, {"t", "50000"}, {"r", "50000"}, {"b", "50000"}});
        writer.end_element("a:path");
      } else {
        // Angles are written in 1/60000 degree. fmod keeps the sign of its argument, so a negative
        // remainder is moved up by one turn: -90 becomes 270 and gives 16200000, while 450 becomes
        // 90 and gives 5400000. A non-finite angle counts as 0.
        double angle = std::isfinite(gradient->angle) ? std::fmod(gradient->angle, 360.0) : 0.0;
        if (angle < 0) angle += 360.0;
        const IntText ang(round_to_int(angle * 60000));
        writer.empty_element("a:lin", {{"ang", ang.view()}, {"scaled", "1"}});
      }
      // A picture needs both a relationship id from the caller and image bytes. If either is
      // missing, control falls to the last branch and a:noFill is written, so no a:blip refers to
      // a relationship that was not supplied.
      writer.end_element("a:gradFill");
    } else if (const auto* picture = std::get_if<PictureFill>(&*format.fill);
               picture && picture_relationship && !picture->media.data.empty()) {
      writer.start_element("a:blipFill");
      writer.empty_element("a:blip", {{"xmlns:r", kRelationshipsNamespace},
                                      {"r:embed", *picture_relationship}});
      if (picture->tile) {
        writer.empty_element("a:tile");
      } else {
        writer.start_element("a:stretch");
        writer.empty_element("a:fillRect");
        writer.end_element("a:stretch");
      }
      writer.end_element("a:blipFill");
    } else {
      writer.empty_element("a:noFill");
    }
  }
  if (format.line) write_line_properties(writer, *format.line);
  if (format.shadow) {
    writer.start_element("a:effectLst");
    // The shadow is a fixed preset, with nothing taken from the format but its presence: direction
    // 2700000 is 45 degrees in the unit used above, and alpha 40000 is 40 percent.
    writer.start_element("a:outerShdw", {{"blurRad", "50800"},
                                         {"dist", "38100"},
                                         {"dir", "2700000"},
                                         {"algn", "tl"},
                                         {"rotWithShape", "0"}});
    writer.start_element("a:prstClr", {{"val", "black"}});
    val(writer, "a:alpha", "40000");
    writer.end_element("a:prstClr");
    writer.end_element("a:outerShdw");
    writer.end_element("a:effectLst");
  }
  writer.end_element("c:spPr");
}

// Carries formatting without text: the single paragraph has no run, and its default run properties
// hold the font settings that the labels or title take over.
void write_text_properties(XmlWriter& writer, const TextFormat& format, bool vertical) {
  writer.start_element("c:txPr");
  write_body_properties(writer, format.rotation, vertical);
  writer.empty_element("a:lstStyle");
  writer.start_element("a:p");
  writer.start_element("a:pPr");
  write_run_properties(writer, "a:defRPr", format);
  writer.end_element("a:pPr");
  writer.empty_element("a:endParaRPr", {{"lang", "en-US"}});
  writer.end_element("a:p");
  writer.end_element("c:txPr");
}

void write_body_properties(XmlWriter& writer, std::optional<std::int32_t> rotation, bool vertical) {
  // An explicit rotation wins over `vertical`, even when it is 0, so a vertical title can be
  // turned back to horizontal. Degrees are limited to -90..90: 45 gives 2700000. Without a
  // rotation, `vertical` means -90 degrees.
  if (rotation) {
    const IntText rot(std::int64_t{std::clamp(*rotation, -90, 90)} * 60000);
    writer.empty_element("a:bodyPr", {{"rot", rot.view()}, {"vert", "horz"}});
  } else if (vertical) {
    writer.empty_element("a:bodyPr", {{"rot", "-5400000"}, {"vert", "horz"}});
  } else {
    writer.empty_element("a:bodyPr");
  }
}

void write_run_properties(XmlWriter& writer, std::string_view element, const TextFormat& format,
                          std::optional<XmlAttr> extra) {
  // Four slots cover the most that can be added: the extra attribute, size, bold and italic.
  // Another attribute below needs a larger array.
  XmlAttr items[4];
  std::size_t count = 0;
  if (extra) items[count++] = *extra;
  std::optional<IntText> size;
  if (format.size) {
    // Sizes are in hundredths of a point: 10.5 gives 1050. The result is kept within 1 to 4000
    // points, and a NaN size, which rounds to 0, ends at 1 point. `size` lives outside this block
    // because the attribute only views its digits.
    size.emplace(std::clamp<std::int64_t>(round_to_int(*format.size * 100), 100, 400000));
    items[count++] = {"sz", size->view()};
  }
  // An explicit false is written as "0", which switches off an inherited bold; an unset value
  // leaves the inheritance alone. Italic works alike.
  if (format.bold) items[count++] = {"b", *format.bold ? "1" : "0"};
  if (format.italic) items[count++] = {"i", *format.italic ? "1" : "0"};
  const XmlAttrs attrs(std::span<const XmlAttr>(items, count));
  if (!format.color && !format.font) {
    writer.empty_element(element, attrs);
    return;
  }
  writer.start_element(element, attrs);
  if (format.color) write_solid_fill(writer, *format.color);
  if (format.font) writer.empty_element("a:latin", {{"typeface", *format.font}});
  writer.end_element(element);
}

void write_chart_title(XmlWriter& writer, const ChartTitle& title, bool vertical,
                       const ReferenceResolver& resolver) {
  const TextFormat format = title.text_format.value_or(TextFormat{});
  writer.start_element("c:title");
  // Stays null for a referenced title and for one without text. The end of the function relies on
  // that to decide whether the formatting still has to be written.
  const LiteralText* literal = nullptr;
  if (title.text) {
    writer.start_element("c:tx");
    if ((literal = std::get_if<LiteralText>(&*title.text))) {
      writer.start_element("c:rich");
      write_body_properties(writer, format.rotation, vertical);
      writer.empty_element("a:lstStyle");
      std::string_view rest = literal->text;
      // Each line feed starts a new paragraph, and empty lines are kept: "A\n\nB" gives three
      // paragraphs. An empty text still gives one paragraph with an empty run.
      while (true) {
        const std::size_t feed = rest.find('\n');
        const std::string_view line = rest.substr(0, feed);
        writer.start_element("a:p");
        writer.start_element("a:pPr");
        write_run_properties(writer, "a:defRPr", format);
        writer.end_element("a:pPr");
        writer.start_element("a:r");
        if (!text_format_empty(format)) {
          write_run_properties(writer, "a:rPr", format, XmlAttr{"lang", "en-US"});
        }
        writer.text_element("a:t", line);
        writer.end_element("a:r");
        writer.end_element("a:p");
        // The exit must come before the prefix is removed: npos + 1 wraps to 0, so nothing would
        // be removed and the loop would not end.
        if (feed == std::string_view::npos) break;
        rest.remove_prefix(feed + 1);
      }
      writer.end_element("c:rich");
    } else {
      const auto& ref = std::get<RefText>(*title.text);
      writer.start_element("c:strRef");
      writer.text_element("c:f", ref.formula);
      std::optional<std::string> shown;
      // The first resolved label is preferred, and the stored cache is the fallback when there is
      // no resolver or it yields nothing. With neither, the reference is written without a text
      // cache.
      if (resolver) {
        if (auto resolved = resolver(ref.formula); resolved && !resolved->values.empty()) {
          shown = std::move(resolved->values.front().label);
        }
      }
      if (!shown) shown = ref.cache;
      if (shown) chart_xml::single_text_cache(writer, *shown);
      writer.end_element("c:strRef");
    }
    writer.end_element("c:tx");
  }
  if (title.layout) write_manual_layout(writer, title.layout, false);
  val_flag(writer, "c:overlay", title.overlay);
  // A literal title already carries its formatting in its own body and paragraphs. The others need
  // a separate c:txPr, and only when there is a rotation or a format to state.
  if (!literal && (vertical || !text_format_empty(format))) {
    write_text_properties(writer, format, vertical);
  }
  writer.end_element("c:title");
}

void write_data_labels(XmlWriter& writer, const DataLabels& labels) {
  writer.start_element("c:dLbls");
  // The labels of single points come before the settings of the whole group, as the schema orders
  // them.
  for (const PointLabel& point : labels.points) {
    writer.start_element("c:dLbl");
    val_int(writer, "c:idx", point.idx);
    // A deleted label consists of its index and the delete mark alone; the schema offers these as
    // an alternative to all the settings below, so nothing else may follow.
    if (point.deleted) {
      val(writer, "c:delete", "1");
      writer.end_element("c:dLbl");
      continue;
    }
    write_manual_layout(writer, point.layout, false);
    write_number_format(writer, point.number_format);
    if (point.text_format) write_text_properties(writer, *point.text_format, false);
    write_label_position(writer, point.position);
    val(writer, "c:showLegendKey", "0");
    val_flag(writer, "c:showVal", point.show_value);
    val_flag(writer, "c:showCatName", point.show_category);
    val_flag(writer, "c:showSerName", point.show_series);
    val_flag(writer, "c:showPercent", point.show_percent);
    val(writer, "c:showBubbleSize", "0");
    if (point.show_range) write_show_range_ext(writer);
    writer.end_element("c:dLbl");
  }
  write_number_format(writer, labels.number_format);
  if (labels.text_format) write_text_properties(writer, *labels.text_format, false);
  write_label_position(writer, labels.position);
  val_flag(writer, "c:showLegendKey", labels.show_legend_key);
  val_flag(writer, "c:showVal", labels.show_value);
  val_flag(writer, "c:showCatName", labels.show_category);
  val_flag(writer, "c:showSerName", labels.show_series);
  val_flag(writer, "c:showPercent", labels.show_percent);
  val(writer, "c:showBubbleSize", "0");
  if (labels.leader_lines) val(writer, "c:showLeaderLines", "1");
  if (labels.show_range) write_show_range_ext(writer);
  writer.end_element("c:dLbls");
}

void write_marker(XmlWriter& writer, const Marker& marker) {
  writer.start_element("c:marker");
  val(writer, "c:symbol", marker_name(marker.symbol));
  // Sizes are held to 2..72, the range the format allows: 1 is written as 2 and 100 as 72. An
  // unset size leaves the element out.
  if (marker.size) val_int(writer, "c:size", std::clamp<int>(*marker.size, 2, 72));
  write_fill_and_line(writer, marker.fill, marker.line);
  writer.end_element("c:marker");
}

void write_manual_layout(XmlWriter& writer, const std::optional<ManualLayout>& layout, bool inner) {
  // An empty c:layout asks for automatic placement. write_chart_title skips the call when it has
  // no layout, whereas point labels rely on this branch.
  if (!layout) {
    writer.empty_element("c:layout");
    return;
  }
  writer.start_element("c:layout");
  writer.start_element("c:manualLayout");
  if (inner) val(writer, "c:layoutTarget", "inner");
  // Edge mode makes x and y positions measured from the chart's left and top edge, as fractions of
  // its size, instead of offsets from the automatic place.
  val(writer, "c:xMode", "edge");
  val(writer, "c:yMode", "edge");
  if (layout->w) val(writer, "c:wMode", "edge");
  if (layout->h) val(writer, "c:hMode", "edge");
  write_layout_value(writer, "c:x", layout->x);
  write_layout_value(writer, "c:y", layout->y);
  if (layout->w) write_layout_value(writer, "c:w", *layout->w);
  if (layout->h) write_layout_value(writer, "c:h", *layout->h);
  writer.end_element("c:manualLayout");
  writer.end_element("c:layout");
}

}  // namespace norva::ooxml
