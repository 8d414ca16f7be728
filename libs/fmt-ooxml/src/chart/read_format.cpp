// Reading chart parts: the shared value rules, cache points, text sources, colours, shape and
// text properties, data labels, markers, manual layouts and titles.

#include <algorithm>
#include <charconv>
#include <cmath>

#include "chart_read.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::ooxml {

using namespace coremodel;
using chart_read::child_number;
using chart_read::flag_child;

namespace {

// Local names, without prefix, that are passed over in silence. read_data_labels and
// read_chart_title report an element they neither read nor find here through context.drop, so
// adding a name hides its loss from that report.
constexpr std::string_view kTolerated[] = {
    "date1904",         "lang",          "roundedCorners", "AlternateContent", "style",
    "clrMapOvr",        "printSettings", "extLst",         "layout",           "txPr",
    "spPr",             "axId",          "axPos",          "crossAx",          "majorTickMark",
    "minorTickMark",    "lblAlgn",       "lblOffset",      "noMultiLvlLbl",    "crossBetween",
    "auto",             "idx",           "order",          "invertIfNegative", "showDLblsOverMax",
    "separator",        "showBubbleSize", "showLeaderLines", "view3D",         "shape",
    "leaderLines"};

// No value both for a missing attribute and for text that is not a colour, so color_of_child
// treats the two alike.
std::optional<Rgb> hex_color(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  auto rgb = color_from_hex(*text);
  if (!rgb) return std::nullopt;
  return *rgb;
}

Rgb preset_color(std::string_view name) {
  static constexpr std::pair<std::string_view, Rgb> presets[] = {
      {"black", {0, 0, 0}},       {"white", {255, 255, 255}}, {"red", {255, 0, 0}},
      {"green", {0, 128, 0}},     {"blue", {0, 0, 255}},      {"yellow", {255, 255, 0}},
      {"gray", {128, 128, 128}},  {"grey", {128, 128, 128}}};
  for (const auto& [preset, rgb] : presets) {
    if (preset == name) return rgb;
  }
  // A preset name outside the table reads as black, not as no colour.
  return Rgb{0, 0, 0};
}

// Out of line: inlined, GCC 12 takes the variant copy for a read of the theme tint.
[[gnu::noinline]] std::optional<Color> color_of_child(const XmlNode& child) {
  // Stays unset for an element that is no colour at all, which lets read_color go on to the next
  // child.
  std::optional<Rgb> rgb;
  if (child.name == "srgbClr") {
    rgb = hex_color(node_val(child));
  } else if (child.name == "sysClr") {
    // A system colour depends on the machine, so the value saved with the file in lastClr is
    // taken.
    rgb = hex_color(node_attr(child, "lastClr"));
  } else if (child.name == "prstClr") {
    if (const auto value = node_val(child)) rgb = preset_color(*value);
  } else if (child.name == "schemeClr") {
    const auto value = node_val(child);
    const auto slot = value ? theme_slot_from_name(*value) : std::nullopt;
    // A theme colour keeps slot and tint apart, so it can follow a change of theme. An unknown
    // slot name gives no colour.
    if (slot) return Color{ThemeColor{*slot, read_color_tint(child)}};
    return std::nullopt;
  }
  if (!rgb) return std::nullopt;
  // A fixed colour has its tint worked in at once; the result no longer shows that there was one.
  return Color{apply_tint_to_rgb(*rgb, read_color_tint(child))};
}

// A missing element, a missing value and an unknown name all come out as no position.
std::optional<LabelPosition> child_position(const XmlNode& parent) {
  const XmlNode* child = node_child(parent, "dLblPos");
  const auto value = child ? node_val(*child) : std::nullopt;
  return value ? label_position_from_name(*value) : std::nullopt;
}

// The flag lies somewhere within the extension list, hence the search by node_find. A flag without
// a value or with an unreadable one counts as on; only an explicit false turns it off.
bool shows_range(const XmlNode& parent) {
  const XmlNode* ext = node_child(parent, "extLst");
  const XmlNode* flag = ext ? node_find(*ext, "showDataLabelsRange") : nullptr;
  if (!flag) return false;
  const auto value = node_val(*flag);
  return !value || attr_bool(*value) != false;
}

// A label without a usable index is left out, as there is no point to attach it to. The other
// properties are read even when the label is marked deleted.
std::optional<PointLabel> read_point_label(const XmlNode& label, ChartReadContext& context) {
  const XmlNode* idx = node_child(label, "idx");
  const auto idx_text = idx ? node_val(*idx) : std::nullopt;
  const auto index = idx_text ? strict_index(*idx_text) : std::nullopt;
  // Checked before the cast below, which would otherwise wrap a larger index round to some other
  // point.
  if (!index || *index > UINT32_MAX) return std::nullopt;
  PointLabel point;
  point.idx = static_cast<std::uint32_t>(*index);
  point.deleted = flag_child(label, "delete");
  point.show_value = flag_child(label, "showVal");
  point.show_percent = flag_child(label, "showPercent");
  point.show_category = flag_child(label, "showCatName");
  point.show_series = flag_child(label, "showSerName");
  point.show_range = shows_range(label);
  point.position = child_position(label);
  point.number_format = read_label_number_format(label);
  point.text_format = read_text_properties(node_child(label, "txPr"));
  point.layout = read_manual_layout(node_child(label, "layout"));
  // The model has no place for a label's own text, so it is reported as dropped while the rest of
  // the label is kept.
  for (const XmlChild& child : label.children) {
    if (const XmlNode* element = child.element(); element && element->name == "tx")
      context.drop("custom data label text");
  }
  return point;
}

std::optional<double> layout_number(const XmlNode& manual, std::string_view letter) {
  return child_number(manual, letter);
}

// For sizes a missing mode, or a mode without a value, counts as edge. mode_is_edge below takes
// the opposite view for positions, so the two cannot be merged.
bool size_mode_is_edge(const XmlNode& manual, std::string_view mode) {
  const XmlNode* child = node_child(manual, mode);
  if (!child) return true;
  const auto value = node_val(*child);
  return !value || *value == "edge";
}

// Positions need edge spelled out; without it the numbers are offsets from the automatic place,
// not places themselves.
bool mode_is_edge(const XmlNode& manual, std::string_view mode) {
  const XmlNode* child = node_child(manual, mode);
  const auto value = child ? node_val(*child) : std::nullopt;
  return value && *value == "edge";
}

}  // namespace

// --- values ----------------------------------------------------------------------------------

std::span<const std::string_view> tolerated_chart_elements() { return kTolerated; }

bool is_tolerated_chart_element(std::string_view name) {
  return std::find(std::begin(kTolerated), std::end(kTolerated), name) != std::end(kTolerated);
}

// Takes whole numbers exactly and falls back to a rounded decimal for the rest: +5 gives 5 and
// 12.6 gives 13. White space around the text is ignored, and text that is no number gives no
// value.
std::optional<std::int64_t> attr_int(std::string_view text) {
  text = platform::trim_white_space(text);
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  // The emptiness test is needed because all_of holds for an empty range, which would let a lone
  // sign through.
  if (!digits.empty() && std::all_of(digits.begin(), digits.end(),
                                     [](char c) { return c >= '0' && c <= '9'; })) {
    std::int64_t value = 0;
    // from_chars takes "-" but not "+".
    const std::string_view signed_text = text.front() == '+' ? text.substr(1) : text;
    const auto [ptr, ec] =
        std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), value);
    // Too many digits for 64 bits fail here and go on to the decimal path, where the limit turns
    // them away.
    if (ec == std::errc() && ptr == signed_text.data() + signed_text.size()) return value;
  }
  const auto number = finite_number(text);
  // Just below 2 to the power 53, so a double still holds each whole number exactly and the cast
  // cannot overflow.
  if (!number || std::fabs(*number) > 9e15) return std::nullopt;
  return static_cast<std::int64_t>(std::round(*number));
}

// Stricter than attr_int, since an index names a position: no white space, minus sign or fraction.
// One leading plus is allowed, so +7 gives 7, while -1 and 1.0 give nothing. A number too large
// for 64 bits fails as well.
std::optional<std::uint64_t> strict_index(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// Infinity and NaN are turned away along with text that does not parse, so callers can round and
// compare without further checks.
std::optional<double> finite_number(std::string_view text) {
  text = platform::trim_white_space(text);
  if (text.empty()) return std::nullopt;
  const auto value = parse_f64(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// Without a valid index the point is lost; without a value element it is kept with empty text, so
// its place stays known.
std::optional<CachePointText> read_cache_point(const XmlNode& pt) {
  const auto idx_text = node_attr(pt, "idx");
  const auto idx = idx_text ? strict_index(*idx_text) : std::nullopt;
  if (!idx) return std::nullopt;
  const XmlNode* v = node_child(pt, "v");
  return CachePointText{*idx, v ? node_text(*v) : std::string()};
}

// Keeps the points in file order with their own indexes. Gaps are not filled, and neither sorting
// nor removal of duplicates happens here.
std::vector<CachePointText> collect_cache_point_texts(const XmlNode& cache) {
  std::vector<CachePointText> points;
  for (const XmlChild& child : cache.children) {
    const XmlNode* element = child.element();
    if (!element || element->name != "pt") continue;
    if (auto point = read_cache_point(*element)) points.push_back(std::move(*point));
  }
  return points;
}

// A reference is looked for first, then a plain value, then rich text. A reference without a
// formula gives nothing, even if it has a cache.
std::optional<TextSource> read_text_source(const XmlNode& tx) {
  if (const XmlNode* ref = node_child(tx, "strRef")) {
    const XmlNode* f = node_child(*ref, "f");
    if (!f) return std::nullopt;
    RefText text{std::string(platform::trim_white_space(node_text(*f))), std::nullopt};
    if (const XmlNode* cache = node_child(*ref, "strCache")) {
      std::string joined;
      for (const CachePointText& point : collect_cache_point_texts(*cache)) {
        // The cache doubles as a mark that a point was already seen, so an empty first point still
        // gets its separator. For an empty text and then b: the first adds nothing but sets the
        // mark, the second adds a space and b.
        if (!joined.empty() || text.cache) joined.push_back(' ');
        joined.append(point.text);
        text.cache.emplace();
      }
      // Replaces the mark with the joined text. A cache without points thus ends as an empty
      // string, while a reference with no cache element has none.
      text.cache = std::move(joined);
    }
    return text;
  }
  if (const XmlNode* v = node_child(tx, "v")) return LiteralText{node_text(*v)};
  if (const XmlNode* rich = node_child(tx, "rich")) return LiteralText{chart_read::rich_text(*rich)};
  return std::nullopt;
}

// One entry per paragraph, empty ones included, so the count matches the file. Runs and fields are
// joined without a separator, and a break becomes a line feed.
std::vector<std::string> rich_text_paragraphs(const XmlNode& rich) {
  std::vector<std::string> paragraphs;
  for (const XmlChild& child : rich.children) {
    const XmlNode* p = child.element();
    if (!p || p->name != "p") continue;
    std::string text;
    for (const XmlChild& piece : p->children) {
      const XmlNode* run = piece.element();
      if (!run) continue;
      if (run->name == "r" || run->name == "fld") {
        if (const XmlNode* t = node_child(*run, "t")) text.append(node_text(*t));
      } else if (run->name == "br") {
        text.push_back('\n');
      }
    }
    paragraphs.push_back(std::move(text));
  }
  return paragraphs;
}

// --- colours, fills and lines ------------------------------------------------------------------

std::optional<Color> read_color(const XmlNode& element) {
  // The first child that yields a colour wins; children that do not are passed over.
  for (const XmlChild& child : element.children) {
    const XmlNode* node = child.element();
    if (!node) continue;
    if (auto color = color_of_child(*node)) return color;
  }
  return std::nullopt;
}

// Boils the colour's adjustments down to one number from -1 (darkest) to 1 (lightest). Values come
// in 100000ths: lumMod 75000 gives 0.75 - 1 = -0.25, shade 50000 gives -0.5, and tint 40000 gives
// 0.6.
double read_color_tint(const XmlNode& color) {
  double lum_off = 0;
  double lum_mod = 1;
  double shift = 0;
  for (const XmlChild& child : color.children) {
    const XmlNode* node = child.element();
    if (!node) continue;
    const auto text = node_val(*node);
    const auto read = text ? attr_int(*text) : std::nullopt;
    // A missing or unreadable value counts as the full 100000, which leaves tint, shade and lumMod
    // without effect.
    const double value = static_cast<double>(read.value_or(100000)) / 100000.0;
    if (node->name == "tint") {
      shift = 1 - value;
    } else if (node->name == "shade") {
      shift = -(1 - value);
    } else if (node->name == "lumMod") {
      lum_mod = value;
    } else if (node->name == "lumOff") {
      lum_off = value;
    }
  }
  // A luminance offset comes before the factor, and both before tint and shade. The common pair
  // lumMod 60000 with lumOff 40000 gives 0.4; the factor is then not looked at.
  double tint = lum_off > 0 ? lum_off : lum_mod < 1 ? lum_mod - 1 : shift;
  tint = std::clamp(tint, -1.0, 1.0);
  // Rounded to the five decimals the file can hold, so that floating-point remainders do not make
  // equal tints differ.
  return std::round(tint * 100000.0) / 100000.0;
}

namespace {

// Absent, none (NoFill) or a colour (SolidFill), from the first fill child that decides.
std::optional<Fill> read_simple_fill(const XmlNode& parent) {
  for (const XmlChild& child : parent.children) {
    const XmlNode* node = child.element();
    if (!node) continue;
    std::optional<Color> color;
    if (node->name == "noFill") return Fill{NoFill{}};
    if (node->name == "solidFill") {
      color = read_color(*node);
    } else if (node->name == "gradFill") {
      // Where only a plain fill fits, as for lines and markers, a gradient is reduced to the
      // colour of one stop and a pattern to its foreground.
      if (const XmlNode* gs = node_find(*node, "gs")) color = read_color(*gs);
    } else if (node->name == "pattFill") {
      if (const XmlNode* fg = node_child(*node, "fgClr")) color = read_color(*fg);
    } else {
      continue;
    }
    // A fill whose colour cannot be read ends the search; later children are not tried.
    if (!color) return std::nullopt;
    return Fill{SolidFill{*color}};
  }
  return std::nullopt;
}

// No line element gives no value, while an empty one gives a LineFormat with nothing set.
// shape_format_is_empty tells these two apart.
std::optional<LineFormat> read_line(const XmlNode& parent) {
  const XmlNode* ln = node_child(parent, "ln");
  if (!ln) return std::nullopt;
  LineFormat line;
  if (const auto w = node_attr(*ln, "w")) {
    // A negative width is ignored and the rest of the line still read.
    if (const auto width = attr_int(*w); width && *width >= 0) line.width = width;
  }
  if (const XmlNode* dash = node_child(*ln, "prstDash")) {
    if (const auto value = node_val(*dash)) line.dash = dash_style_from_name(*value);
  }
  const auto fill = read_simple_fill(*ln);
  if (fill && std::holds_alternative<NoFill>(*fill)) line.none = true;
  if (fill && std::holds_alternative<SolidFill>(*fill)) line.color = std::get<SolidFill>(*fill).color;
  return line;
}

// Angles are stored in 60000ths of a degree, so 5400000 gives 90 and a full turn of 21600000 gives
// 0. The remainder keeps its sign: -5400000 gives -90. Without an angle the result is 0.
double gradient_angle(const XmlNode& grad) {
  const XmlNode* lin = node_child(grad, "lin");
  const auto ang_text = lin ? node_attr(*lin, "ang") : std::nullopt;
  const auto ang = ang_text ? attr_int(*ang_text) : std::nullopt;
  if (!ang) return 0;
  return std::fmod(static_cast<double>(*ang) / 60000.0, 360.0);
}

}  // namespace

// The index in the table is cast to the enumeration, so both have to keep the same order.
std::optional<DashStyle> dash_style_from_name(std::string_view name) {
  static constexpr std::string_view names[] = {
      "solid",   "dot",    "dash",       "lgDash",     "dashDot",      "lgDashDot",
      "lgDashDotDot", "sysDash", "sysDot", "sysDashDot", "sysDashDotDot"};
  for (std::size_t idx = 0; idx < std::size(names); ++idx) {
    if (names[idx] == name) return static_cast<DashStyle>(idx);
  }
  return std::nullopt;
}

// Takes a null pointer, so callers can pass the result of a lookup directly; both parts are then
// unset.
FillAndLine read_fill_and_line(const XmlNode* sp_pr) {
  if (!sp_pr) return {};
  return FillAndLine{read_simple_fill(*sp_pr), read_line(*sp_pr)};
}

// Reads fill, line and shadow. The first fill element decides: the break at the loop's end is
// reached by a fill only, since other children go on by continue. A fill that cannot be read
// therefore leaves the fill unset and does not let a later one in.
ShapeFormat read_shape_format(const XmlNode& sp_pr, bool plot_area, ChartReadContext& context) {
  ShapeFormat format;
  for (const XmlChild& child : sp_pr.children) {
    const XmlNode* node = child.element();
    if (!node) continue;
    const std::string_view name = node->name;
    if (name == "noFill") {
      format.fill = NoFill{};
    } else if (name == "solidFill") {
      if (auto color = read_color(*node)) format.fill = SolidFill{*color};
    } else if (name == "gradFill") {
      if (const XmlNode* list = node_child(*node, "gsLst")) {
        std::vector<GradientStop> stops = read_gradient_stops(*list);
        // The stable sort keeps stops at the same position in file order, which matters where two
        // of them make a hard edge between colours.
        std::stable_sort(stops.begin(), stops.end(), [](const GradientStop& a, const GradientStop& b) {
          return std::strong_order(a.pos, b.pos) < 0;
        });
        // A gradient without a single readable stop is left out, not kept as an empty one.
        if (!stops.empty())
          format.fill = GradientFill{std::move(stops), gradient_angle(*node), node_child(*node, "path") != nullptr};
      }
    } else if (name == "pattFill") {
      const XmlNode* fg = node_child(*node, "fgClr");
      // A pattern comes down to a solid fill in its foreground colour.
      if (auto color = fg ? read_color(*fg) : std::nullopt) format.fill = SolidFill{*color};
    } else if (name == "blipFill") {
      const XmlNode* blip = node_child(*node, "blip");
      if (const auto embed = blip ? node_attr(*blip, "embed") : std::nullopt) {
        // The picture itself is not loaded here. Its relationship id is noted in the context with
        // the area it belongs to, and the fill gets an empty Media as a placeholder.
        context.picture_fills.push_back(PictureFillRef{plot_area, std::string(*embed)});
        format.fill = PictureFill{Media{}, node_child(*node, "tile") != nullptr};
      }
    } else {
      continue;
    }
    break;
  }
  // Line and shadow are read whatever became of the fill.
  format.line = read_line(sp_pr);
  const XmlNode* effects = node_child(sp_pr, "effectLst");
  format.shadow = effects && node_child(*effects, "outerShdw");
  return format;
}

bool shape_format_is_empty(const ShapeFormat& format) {
  return !format.fill && !format.line && !format.shadow;
}

// Compares with a default object, so nothing here lists the fields one by one.
bool text_format_is_empty(const TextFormat& format) { return format == TextFormat{}; }

// --- text ------------------------------------------------------------------------------------

void read_run_properties(const XmlNode& element, TextFormat& format) {
  // Sizes are in hundredths of a point: 1200 gives 12. Each property is set only when present and
  // readable, so a second call lays its values over those of the first.
  if (const auto sz = node_attr(element, "sz")) {
    if (const auto size = attr_int(*sz); size && *size > 0) format.size = static_cast<double>(*size) / 100.0;
  }
  if (const auto b = node_attr(element, "b")) {
    if (const auto bold = attr_bool(*b)) format.bold = bold;
  }
  if (const auto i = node_attr(element, "i")) {
    if (const auto italic = attr_bool(*i)) format.italic = italic;
  }
  if (const XmlNode* fill = node_child(element, "solidFill")) {
    if (auto color = read_color(*fill)) format.color = color;
  }
  if (const XmlNode* latin = node_child(element, "latin")) {
    const auto face = node_attr(*latin, "typeface");
    // A face beginning with a plus sign refers to a theme font and is no font name, so the font
    // stays unset.
    if (face && !face->empty() && !face->starts_with('+')) format.font = std::string(*face);
  }
}

// Works for txPr and for rich alike, as both hold a bodyPr and paragraphs. No value means that
// nothing usable was set, which read_chart_title relies on for its fallback.
std::optional<TextFormat> read_text_properties(const XmlNode* tx_pr) {
  if (!tx_pr) return std::nullopt;
  TextFormat format;
  if (const XmlNode* body = node_child(*tx_pr, "bodyPr")) {
    const auto rot_text = node_attr(*body, "rot");
    const auto rot = rot_text ? attr_int(*rot_text) : std::nullopt;
    // In 60000ths of a degree, up to 90 either way: 2700000 gives 45. Zero and anything beyond the
    // range leave the rotation unset.
    if (rot && *rot != 0 && std::llabs(*rot) <= 5400000)
      format.rotation = static_cast<std::int32_t>(std::round(static_cast<double>(*rot) / 60000.0));
  }
  // Only the first paragraph and its first run are looked at. The paragraph's defaults are read
  // first, so that the run's own properties override them.
  if (const XmlNode* p = node_child(*tx_pr, "p")) {
    if (const XmlNode* ppr = node_child(*p, "pPr")) {
      if (const XmlNode* def = node_child(*ppr, "defRPr")) read_run_properties(*def, format);
    }
    if (const XmlNode* r = node_child(*p, "r")) {
      if (const XmlNode* rpr = node_child(*r, "rPr")) read_run_properties(*rpr, format);
    }
  }
  if (text_format_is_empty(format)) return std::nullopt;
  return format;
}

// Gives the stops in file order; read_shape_format sorts them. A stop without a readable colour is
// left out, and one without a position stands at 0. Position 50000 becomes 0.5.
std::vector<GradientStop> read_gradient_stops(const XmlNode& gs_lst) {
  std::vector<GradientStop> stops;
  for (const XmlChild& child : gs_lst.children) {
    const XmlNode* gs = child.element();
    if (!gs || gs->name != "gs") continue;
    auto color = read_color(*gs);
    if (!color) continue;
    const auto pos_text = node_attr(*gs, "pos");
    const auto pos = pos_text ? attr_int(*pos_text) : std::nullopt;
    stops.push_back(GradientStop{static_cast<double>(pos.value_or(0)) / 100000.0, *color});
  }
  return stops;
}

// --- labels, markers, layouts and titles -----------------------------------------------------

DataLabels read_data_labels(const XmlNode& d_lbls, ChartReadContext& context) {
  // Elements the code after the loop reads by name. They are listed so that the loop does not
  // report them as dropped; a property newly read below belongs here too.
  static constexpr std::string_view read_later[] = {
      "txPr",    "numFmt",      "delete",      "extLst",        "dLblPos",        "showVal",
      "showPercent", "showCatName", "showSerName", "showLegendKey", "showLeaderLines"};
  DataLabels labels;
  for (const XmlChild& child : d_lbls.children) {
    const XmlNode* node = child.element();
    if (!node) continue;
    if (node->name == "dLbl") {
      if (auto point = read_point_label(*node, context)) labels.points.push_back(std::move(*point));
    } else if (std::find(std::begin(read_later), std::end(read_later), node->name) == std::end(read_later) &&
               !is_tolerated_chart_element(node->name)) {
      context.drop(node->name);
    }
  }
  if (const XmlNode* deleted = node_child(d_lbls, "delete")) {
    const auto value = node_val(*deleted);
    // A delete element without a value or with an unreadable one counts as deleted; only an
    // explicit false keeps the labels.
    if (!value || attr_bool(*value) != false) {
      // Deleting the labels of a series clears the shared settings but not the labels given for
      // single points, which were already read in the loop.
      DataLabels none;
      none.points = std::move(labels.points);
      return none;
    }
  }
  labels.show_value = flag_child(d_lbls, "showVal");
  labels.show_percent = flag_child(d_lbls, "showPercent");
  labels.show_category = flag_child(d_lbls, "showCatName");
  labels.show_series = flag_child(d_lbls, "showSerName");
  labels.show_legend_key = flag_child(d_lbls, "showLegendKey");
  labels.leader_lines = flag_child(d_lbls, "showLeaderLines");
  labels.position = child_position(d_lbls);
  labels.number_format = read_label_number_format(d_lbls);
  labels.show_range = shows_range(d_lbls);
  labels.text_format = read_text_properties(node_child(d_lbls, "txPr"));
  return labels;
}

// A format linked to the source gives no value, because the cells' own format applies then. A
// missing sourceLinked counts as not linked, so the code is kept.
std::optional<std::string> read_label_number_format(const XmlNode& element) {
  const XmlNode* num_fmt = node_child(element, "numFmt");
  if (!num_fmt) return std::nullopt;
  const auto linked = node_attr(*num_fmt, "sourceLinked");
  if (linked && attr_bool(*linked) == true) return std::nullopt;
  const auto code = node_attr(*num_fmt, "formatCode");
  if (!code) return std::nullopt;
  return std::string(*code);
}

std::optional<LabelPosition> label_position_from_name(std::string_view name) {
  static constexpr std::pair<std::string_view, LabelPosition> names[] = {
      {"bestFit", LabelPosition::BestFit},       {"b", LabelPosition::Bottom},
      {"ctr", LabelPosition::Center},            {"inBase", LabelPosition::InsideBase},
      {"inEnd", LabelPosition::InsideEnd},       {"l", LabelPosition::Left},
      {"outEnd", LabelPosition::OutsideEnd},     {"r", LabelPosition::Right},
      {"t", LabelPosition::Top}};
  for (const auto& [text, position] : names) {
    if (text == name) return position;
  }
  return std::nullopt;
}

// Starts from a default Marker and keeps its size when the file gives none.
Marker read_marker(const XmlNode& marker) {
  Marker out;
  auto [fill, line] = read_fill_and_line(node_child(marker, "spPr"));
  out.fill = std::move(fill);
  out.line = std::move(line);
  const XmlNode* symbol = node_child(marker, "symbol");
  const auto name = symbol ? node_val(*symbol) : std::nullopt;
  // A missing symbol and an unknown name both become Auto.
  out.symbol = (name ? marker_symbol_from_name(*name) : std::nullopt).value_or(MarkerSymbol::Auto);
  // Clamped before the cast to eight bits, so 300 gives 72 instead of wrapping round. The cast
  // drops decimals: 7.9 gives 7.
  if (const auto size = child_number(marker, "size"))
    out.size = static_cast<std::uint8_t>(std::clamp(*size, 2.0, 72.0));
  return out;
}

// As with the dash styles, the position in the table is the enumeration value, so the two orders
// must agree.
std::optional<MarkerSymbol> marker_symbol_from_name(std::string_view name) {
  static constexpr std::string_view names[] = {"none", "auto", "circle", "dash", "diamond", "dot",
                                               "plus", "square", "star", "triangle", "x"};
  for (std::size_t idx = 0; idx < std::size(names); ++idx) {
    if (names[idx] == name) return static_cast<MarkerSymbol>(idx);
  }
  return std::nullopt;
}

// No value means automatic layout. That is also the answer when either position is not in edge
// mode, or when x or y is missing, since a ManualLayout needs both.
std::optional<ManualLayout> read_manual_layout(const XmlNode* layout) {
  const XmlNode* manual = layout ? node_child(*layout, "manualLayout") : nullptr;
  if (!manual || !mode_is_edge(*manual, "xMode") || !mode_is_edge(*manual, "yMode")) return std::nullopt;
  const auto x = layout_number(*manual, "x");
  const auto y = layout_number(*manual, "y");
  if (!x || !y) return std::nullopt;
  // Kept at the six decimals a saved layout holds, so that a file read, saved and read again
  // gives the same layout.
  const auto fraction = [](double value) { return std::round(std::clamp(value, 0.0, 1.0) * 1e6) / 1e6; };
  // Fractions are held to 0 to 1 and rounded: 0.12345678 gives 0.123457 and 1.2 gives 1.
  ManualLayout out{fraction(*x), fraction(*y), std::nullopt, std::nullopt};
  // Width and height are optional and independent of each other; a size in another mode is left
  // unset while the position is kept.
  if (const auto w = layout_number(*manual, "w"); w && size_mode_is_edge(*manual, "wMode")) out.w = fraction(*w);
  if (const auto h = layout_number(*manual, "h"); h && size_mode_is_edge(*manual, "hMode")) out.h = fraction(*h);
  return out;
}

// Reads text, format, layout and overlay, then reports children it did not read. A title element
// without text still gives a ChartTitle with its text unset.
ChartTitle read_chart_title(const XmlNode& title, ChartReadContext& context) {
  ChartTitle out;
  // Stays null for a title taken from a cell or a plain value; read_text_properties then gives no
  // value and txPr is asked.
  const XmlNode* rich = nullptr;
  if (const XmlNode* tx = node_child(title, "tx")) {
    rich = node_child(*tx, "rich");
    out.text = rich ? TextSource{LiteralText{chart_read::rich_text(*rich)}} : read_text_source(*tx);
  }
  out.text_format = read_text_properties(rich);
  // The formatting in the rich text comes first, and txPr counts only when that sets nothing. The
  // two are not merged.
  if (!out.text_format) out.text_format = read_text_properties(node_child(title, "txPr"));
  out.layout = read_manual_layout(node_child(title, "layout"));
  out.overlay = flag_child(title, "overlay");
  for (const XmlChild& child : title.children) {
    const XmlNode* node = child.element();
    if (!node) continue;
    const std::string_view name = node->name;
    if (name != "tx" && name != "txPr" && name != "layout" && name != "overlay" &&
        !is_tolerated_chart_element(name)) {
      context.drop(name);
    }
  }
  return out;
}

}  // namespace norva::ooxml
