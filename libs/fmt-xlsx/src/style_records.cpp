/*
 * Turns the raw font, fill, border and cell-format records of a workbook's style sheet into
 * resolved model styles, and holds the name and index tables that writing uses in the other
 * direction. resolve_styles ties it together: it picks the palette, settles the default font, then
 * builds lists of fonts, fills and borders whose positions match the ids in the xf records.
 * Colours are read through an attribute lookup, so the same code serves streamed tags and parsed
 * trees. Values that can't be mapped are left unset or replaced by a near match.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "norva/engine_formula/numfmt.hpp"
#include "norva/model_sheet/display.hpp"
#include "norva/xlsx/styles.hpp"
#include "norva/engine_formula/structured.hpp"
#include "norva/fmt_ooxml/xml_read.hpp"

namespace norva::xlsx {

using model::BorderStyle;
using model::Color;
using model::FillPattern;

namespace {

// A name's position is the numeric value of its FillPattern, since the lookups below cast between
// index and enum. Reordering one without the other would swap patterns silently.
constexpr std::array<std::string_view, 17> kFillPatternNames = {
    "darkGray",        "mediumGray",    "lightGray",     "gray125",        "gray0625",
    "darkHorizontal",  "darkVertical",  "darkDown",      "darkUp",         "darkGrid",
    "darkTrellis",     "lightHorizontal", "lightVertical", "lightDown",    "lightUp",
    "lightGrid",       "lightTrellis"};

// Position equals the BorderStyle value here too.
constexpr std::array<std::string_view, 7> kBorderStyleNames = {"thin",   "medium", "thick", "dashed",
                                                               "dotted", "double", "hair"};

std::optional<BorderStyle> exact_border_style(std::string_view name) {
  for (std::size_t i = 0; i < kBorderStyleNames.size(); ++i)
    if (kBorderStyleNames[i] == name) return static_cast<BorderStyle>(i);
  return std::nullopt;
}

// Expects 0xRRGGBB; the casts keep the low byte of each shift, so 0xFF8000 gives 255, 128, 0.
model::Rgb rgb_of(std::uint32_t packed) {
  return {static_cast<std::uint8_t>(packed >> 16), static_cast<std::uint8_t>(packed >> 8),
          static_cast<std::uint8_t>(packed)};
}

}  // namespace

// File indexes 0 to 7 and 8 to 15 name the same eight colours, so the head of the table is laid
// down twice. File index 10 therefore reaches indexed[2].
Palette default_palette() {
  const auto& indexed = formula::default_indexed_colors();
  Palette palette;
  palette.reserve(64);
  for (std::size_t i = 0; i < 8; ++i)
    palette.push_back(rgb_of(indexed[i]));
  for (std::uint32_t packed : indexed)
    palette.push_back(rgb_of(packed));
  return palette;
}

std::optional<model::Rgb> parse_palette_rgb(std::string_view text) {
  auto rgb = model::color_from_hex(text);
  if (!rgb) return std::nullopt;
  return *rgb;
}

// Files number the first two light and dark pairs the other way round from ThemeSlot, so 0 and 1
// trade places, as do 2 and 3. The modulo keeps larger input inside the table.
model::ThemeSlot theme_slot_from_file_index(std::uint32_t index) {
  constexpr std::array<std::uint8_t, 12> kSwap = {1, 0, 3, 2, 4, 5, 6, 7, 8, 9, 10, 11};
  return static_cast<model::ThemeSlot>(kSwap[index % 12]);
}

// The swap is its own inverse, so the reading map also serves for writing: 3 gives 2, and 2 gives
// 3 again.
std::uint32_t file_index_of_theme_slot(model::ThemeSlot slot) {
  return static_cast<std::uint32_t>(theme_slot_from_file_index(static_cast<std::uint32_t>(slot)));
}

// Tries theme, rgb, indexed and automatic in that order. A theme number of 12 or more and rgb text
// that doesn't parse fall through to the next form, but an index settles the result once present.
// With nullopt the caller decides whether to substitute AutoColor.
std::optional<Color> resolve_color(const RawColor& raw, const Palette& palette) {
  if (raw.theme && *raw.theme < 12)
    return model::ThemeColor{theme_slot_from_file_index(*raw.theme), raw.tint};
  if (raw.rgb) {
    if (auto rgb = model::color_from_hex(*raw.rgb)) return *rgb;
  }
  if (raw.indexed) {
    // The palette is asked first, so a custom one with more than 64 entries gives 64 a real
    // colour. Otherwise 64 and 65 are the system foreground and background, which become
    // automatic.
    if (*raw.indexed < palette.size()) return palette[*raw.indexed];
    if (*raw.indexed == 64 || *raw.indexed == 65) return model::AutoColor{};
    return std::nullopt;
  }
  if (raw.automatic) return model::AutoColor{};
  return std::nullopt;
}

AttrLookup tag_attrs(const ooxml::XmlTag& tag) {
  // The lambda keeps a reference, so the lookup must not outlive the tag.
  return [&tag](std::string_view name) { return ooxml::start_tag_attr(tag, name); };
}

AttrLookup node_attrs(const ooxml::XmlNode& node) {
  return [&node](std::string_view name) { return ooxml::node_attr(node, name); };
}

RawColor read_color_attrs(const AttrLookup& attr) {
  RawColor raw;
  if (auto value = attr("auto")) raw.automatic = ooxml::attr_bool(*value).value_or(false);
  if (auto value = attr("rgb")) raw.rgb = std::string(*value);
  if (auto value = attr("indexed")) raw.indexed = ooxml::parse_u32(*value);
  if (auto value = attr("theme")) raw.theme = ooxml::parse_u32(*value);
  if (auto value = attr("tint")) raw.tint = ooxml::parse_f64(*value).value_or(0.0);
  return raw;
}

std::optional<Color> read_color_tag(const ooxml::XmlTag& tag) {
  return resolve_color(read_color_attrs(tag_attrs(tag)), default_palette());
}

std::optional<Color> read_color_node(const ooxml::XmlNode& node) {
  return resolve_color(read_color_attrs(node_attrs(node)), default_palette());
}

// "none" and "solid" aren't in the table and give nullopt; resolve_fills deals with both before it
// calls this.
std::optional<FillPattern> fill_pattern_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kFillPatternNames.size(); ++i)
    if (kFillPatternNames[i] == name) return static_cast<FillPattern>(i);
  return std::nullopt;
}

std::string_view fill_pattern_name(FillPattern pattern) {
  return kFillPatternNames[static_cast<std::size_t>(pattern)];
}

// For cell borders: the listed dash variants lose their detail and become Dashed, while "none" and
// unknown names give nullopt, meaning no line.
std::optional<BorderStyle> border_style_from_name(std::string_view name) {
  if (auto exact = exact_border_style(name)) return exact;
  constexpr std::array<std::string_view, 6> kDashed = {
      "dashDot", "dashDotDot", "mediumDashed", "mediumDashDot", "mediumDashDotDot", "slantDashDot"};
  if (std::ranges::find(kDashed, name) != kDashed.end()) return BorderStyle::Dashed;
  return std::nullopt;
}

// Unlike border_style_from_name, an unknown name still counts as a line here and becomes Dashed;
// only "none" removes it.
std::optional<BorderStyle> dxf_border_style_from_name(std::string_view name) {
  if (name == "none") return std::nullopt;
  if (auto exact = exact_border_style(name)) return exact;
  return BorderStyle::Dashed;
}

std::string_view border_style_name(BorderStyle style) {
  return kBorderStyleNames[static_cast<std::size_t>(style)];
}

// Fields stay unset for words not matched below, "general" and "bottom" among them, so an unset
// field stands for the default placement.
model::Alignment alignment_from_attrs(const AlignmentAttrs& attrs) {
  using model::HorizontalAlignment;
  using model::VerticalAlignment;
  model::Alignment out;
  if (attrs.horizontal) {
    const std::string_view h = *attrs.horizontal;
    if (h == "left") out.horizontal = HorizontalAlignment::Left;
    else if (h == "center" || h == "centerContinuous") out.horizontal = HorizontalAlignment::Center;
    else if (h == "right") out.horizontal = HorizontalAlignment::Right;
    else if (h == "fill") out.horizontal = HorizontalAlignment::Fill;
    else if (h == "justify" || h == "distributed") out.horizontal = HorizontalAlignment::Justify;
  }
  if (attrs.vertical) {
    const std::string_view v = *attrs.vertical;
    if (v == "top") out.vertical = VerticalAlignment::Top;
    else if (v == "center" || v == "justify" || v == "distributed")
      out.vertical = VerticalAlignment::Center;
  }
  if (attrs.wrap_text && ooxml::attr_bool(*attrs.wrap_text) == true) out.wrap_text = true;
  if (attrs.shrink_to_fit && ooxml::attr_bool(*attrs.shrink_to_fit) == true) out.shrink_to_fit = true;
  if (attrs.indent) {
    // Capped before narrowing to eight bits: 300 becomes 255, where a bare cast would give 44.
    // Zero stays unset.
    if (auto indent = ooxml::parse_u32(*attrs.indent); indent && *indent != 0)
      out.indent = static_cast<std::uint8_t>(std::min<std::uint32_t>(*indent, 255));
  }
  if (attrs.text_rotation) {
    if (auto rotation = ooxml::parse_i32(*attrs.text_rotation)) {
      // Files store downward angles as 91 to 180, while the model uses signed degrees: 45 stays
      // 45, 135 becomes -45 and 180 becomes -90. Zero and values outside 1 to 180 set nothing.
      if (*rotation >= 1 && *rotation <= 90) out.text_rotation = static_cast<std::int16_t>(*rotation);
      else if (*rotation >= 91 && *rotation <= 180)
        out.text_rotation = static_cast<std::int16_t>(90 - *rotation);
    }
  }
  return out;
}

// Cells are locked and not hidden by default, so only the opposite of each is recorded. An
// explicit locked="1" gives the same result as no attribute.
model::Protection protection_from_attrs(std::optional<std::string_view> locked,
                                        std::optional<std::string_view> hidden) {
  model::Protection out;
  if (locked && ooxml::attr_bool(*locked) == false) out.locked = false;
  if (hidden && ooxml::attr_bool(*hidden) == true) out.hidden = true;
  return out;
}

// Used when the file lists no fonts. Sizes are in hundredths of a point, so 1100 is 11 points.
DefaultFont builtin_default_font() {
  DefaultFont font;
  font.face = "Calibri";
  font.size = 1100;
  font.color = model::ThemeColor{model::ThemeSlot::Dark1, 0.0};
  return font;
}

// 10.5 points becomes 1050. The limits are checked on the double because casting an out-of-range
// value to an integer is undefined. NaN fails both comparisons and would reach the cast, so it is
// ruled out first.
std::optional<std::uint32_t> font_size_from_points(double points) {
  if (std::isnan(points)) return std::nullopt;
  const double hundredths = std::round(points * 100.0);
  if (hundredths <= 0) return 0u;
  if (hundredths >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(hundredths);
}

// The second member is the accounting flag. A missing val means a single underline, not none.
std::pair<model::UnderlineStyle, bool> underline_from_val(std::optional<std::string_view> val) {
  using model::UnderlineStyle;
  if (!val || *val == "single") return {UnderlineStyle::Single, false};
  if (*val == "singleAccounting") return {UnderlineStyle::Single, true};
  if (*val == "double") return {UnderlineStyle::Double, false};
  if (*val == "doubleAccounting") return {UnderlineStyle::Double, true};
  return {UnderlineStyle::None, val->ends_with("Accounting")};
}

// Unset flags take their neutral value, so two results can be compared field by field; face, size
// and colour may remain unset.
DefaultFont resolve_default_font(const RawFont& font, const Palette& palette) {
  DefaultFont out;
  out.face = font.face;
  out.size = font.size;
  if (font.color) out.color = resolve_color(*font.color, palette);
  out.bold = font.bold.value_or(false);
  out.italic = font.italic.value_or(false);
  out.strike = font.strike.value_or(false);
  out.underline = font.underline.value_or(model::UnderlineStyle::None);
  out.vertical_align = font.vertical_align.value_or(model::VerticalRun::Baseline);
  return out;
}

// Returns overrides only. Under a bold default, a font without bold gets an explicit false, while
// another bold font gets nothing. A face, size or colour the font doesn't give stays unset, even
// if the default has one.
model::RunProperties font_diff_from_default(const RawFont& font, const DefaultFont& base,
                                            const Palette& palette) {
  const DefaultFont resolved = resolve_default_font(font, palette);
  model::RunProperties out;
  if (resolved.face && resolved.face != base.face) out.font = model::NamedFont{*resolved.face};
  if (resolved.size && (!base.size || *resolved.size != *base.size)) out.size = resolved.size;
  if (resolved.bold != base.bold) out.bold = resolved.bold;
  if (resolved.italic != base.italic) out.italic = resolved.italic;
  if (resolved.strike != base.strike) out.strike = resolved.strike;
  if (resolved.underline != base.underline) out.underline = resolved.underline;
  if (resolved.vertical_align != base.vertical_align) out.vertical_align = resolved.vertical_align;
  if (resolved.color && resolved.color != base.color) out.color = resolved.color;
  return out;
}

// Adds exactly one entry per raw fill, with nullopt for no fill, because resolve_styles uses
// fill_id as an index into the result.
ResolvedFills resolve_fills(const std::vector<RawFill>& fills, const Palette& palette) {
  ResolvedFills out;
  out.fills.reserve(fills.size());
  for (std::size_t position = 0; position < fills.size(); ++position) {
    const RawFill& fill = fills[position];
    const std::optional<std::string_view> type =
        fill.pattern_type ? std::optional<std::string_view>(*fill.pattern_type) : std::nullopt;
    auto solid = [&]() -> model::Fill {
      std::optional<Color> fg = fill.fg ? resolve_color(*fill.fg, palette) : std::nullopt;
      return model::SolidFill{fg.value_or(Color{model::AutoColor{}})};
    };
    // Position 1 holds the reserved gray125 entry by convention and counts as no fill. The same
    // pattern at another position is a real PatternFill.
    if (position == 1 && type == "gray125") {
      out.fills.emplace_back(std::nullopt);
    } else if (!type || *type == "none") {
      // A gradient without a pattern type is dropped here; the flag lets read_styles warn about
      // it.
      if (fill.gradient) out.approximated = true;
      out.fills.emplace_back(std::nullopt);
    } else if (*type == "solid") {
      out.fills.emplace_back(solid());
    } else if (auto pattern = fill_pattern_from_name(*type)) {
      auto colour = [&](const std::optional<RawColor>& raw) -> std::optional<Color> {
        if (!raw) return std::nullopt;
        std::optional<Color> c = resolve_color(*raw, palette);
        // Automatic is stored as unset for patterns; pattern_fill_xml writes unset colours back as
        // indexed 64 and 65.
        if (c && std::holds_alternative<model::AutoColor>(*c)) return std::nullopt;
        return c;
      };
      out.fills.emplace_back(model::PatternFill{*pattern, colour(fill.fg), colour(fill.bg)});
    } else {
      // The foreground as a solid fill replaces an unknown pattern, reported through the same flag
      // as gradients.
      out.approximated = true;
      out.fills.emplace_back(solid());
    }
  }
  return out;
}

model::Borders resolve_border(const RawBorder& border, const Palette& palette) {
  auto side = [&](const RawBorderSide& raw) -> std::optional<model::BorderSide> {
    if (!raw.style) return std::nullopt;
    std::optional<BorderStyle> style = border_style_from_name(*raw.style);
    if (!style) return std::nullopt;
    std::optional<Color> colour = raw.color ? resolve_color(*raw.color, palette) : std::nullopt;
    return model::BorderSide{*style, colour.value_or(Color{model::AutoColor{}})};
  };
  model::Borders out;
  out.left = side(border.left);
  out.right = side(border.right);
  out.top = side(border.top);
  out.bottom = side(border.bottom);
  // The file has one diagonal record and two direction flags, so the side is copied to each
  // flagged direction. With neither flag set it is dropped.
  if (std::optional<model::BorderSide> diagonal = side(border.diagonal)) {
    if (border.diagonal_up) out.diagonal_up = diagonal;
    if (border.diagonal_down) out.diagonal_down = diagonal;
  }
  return out;
}

ResolvedStyles resolve_styles(const RawStyles& raw) {
  ResolvedStyles out;
  const Palette palette = raw.palette ? *raw.palette : default_palette();
  out.default_font =
      raw.fonts.empty() ? builtin_default_font() : resolve_default_font(raw.fonts.front(), palette);
  std::vector<model::RunProperties> fonts;
  fonts.reserve(raw.fonts.size());
  // Font 0 is the default itself, so its diff is empty, but it keeps its place so that later ids
  // line up.
  for (const RawFont& font : raw.fonts)
    fonts.push_back(font_diff_from_default(font, out.default_font, palette));
  ResolvedFills fills = resolve_fills(raw.fills, palette);
  out.gradient_approximated = fills.approximated;
  std::vector<model::Borders> borders;
  borders.reserve(raw.borders.size());
  for (const RawBorder& border : raw.borders)
    borders.push_back(resolve_border(border, palette));

  out.cell_styles.reserve(raw.xfs.size());
  for (const RawXf& xf : raw.xfs) {
    model::CellStyle style;
    // Ids come from the file and may point past a list; that part of the style then stays at its
    // default.
    if (xf.font_id < fonts.size()) style.font = fonts[xf.font_id];
    if (xf.fill_id < fills.fills.size()) style.fill = fills.fills[xf.fill_id];
    if (xf.border_id < borders.size()) style.borders = borders[xf.border_id];
    std::optional<std::string> code;
    // A format defined in the file wins over a built-in one with the same id. The 65535 limit
    // protects the narrowing cast, which would turn 65537 into 1.
    if (auto custom = raw.number_formats.find(xf.num_fmt_id); custom != raw.number_formats.end()) {
      code = custom->second;
    } else if (xf.num_fmt_id <= 65535) {
      if (auto builtin = model::builtin_number_format(static_cast<std::uint16_t>(xf.num_fmt_id)))
        code = std::string(*builtin);
    }
    // Each undefined id is listed once, however many xfs use it, so the reader warns once per id.
    if (!code && std::ranges::find(out.undefined_num_fmt_ids, xf.num_fmt_id) ==
                     out.undefined_num_fmt_ids.end())
      out.undefined_num_fmt_ids.push_back(xf.num_fmt_id);
    if (code && !formula::text_eq_ignore_case(*code, "General")) style.number_format = std::move(code);
    // The font diff doesn't carry the accounting flag, so it is taken from the raw record.
    if (xf.font_id != 0 && xf.font_id < raw.fonts.size() && raw.fonts[xf.font_id].accounting)
      style.underline_accounting = true;
    style.alignment = xf.alignment;
    style.protection = xf.protection;
    out.cell_styles.push_back(std::move(style));
  }
  return out;
}

}  // namespace norva::xlsx
