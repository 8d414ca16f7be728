#pragma once
// Style records in SpreadsheetML: colour elements, cell fonts, fills, borders, alignment,
// protection, number-format ids, differential formats and table styles, read from and written to
// the styles part.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "norva/fmt_ooxml/error.hpp"
#include "norva/fmt_ooxml/warn.hpp"
#include "norva/fmt_ooxml/xml_read.hpp"
#include "norva/model_sheet/color.hpp"
#include "norva/model_sheet/dxf_style.hpp"
#include "norva/model_sheet/style.hpp"
#include "norva/model_sheet/workbook.hpp"
#include "norva/xlsx/attrs.hpp"

namespace norva::xlsx {

// The attributes of one colour element as read, before the palette resolves them.
struct RawColor {
  std::optional<std::string> rgb;
  std::optional<std::uint32_t> indexed;
  std::optional<std::uint32_t> theme;
  double tint = 0.0;
  bool automatic = false;
  friend bool operator==(const RawColor&, const RawColor&) = default;
};

// The colours the `indexed` attribute addresses.
using Palette = std::vector<model::Rgb>;
// The 64-entry legacy table of the format, built afresh from constants.
Palette default_palette();
// Reads "RRGGBB" or "AARRGGBB" with an optional "#"; anything else is none.
std::optional<model::Rgb> parse_palette_rgb(std::string_view text);

// The file numbers theme slots light1, dark1, light2, dark2 first; the permutation is its own
// inverse.
model::ThemeSlot theme_slot_from_file_index(std::uint32_t index);
std::uint32_t file_index_of_theme_slot(model::ThemeSlot slot);

// Theme index below 12, then a readable rgb, then the palette, then the auto flag.
std::optional<model::Color> resolve_color(const RawColor& raw, const Palette& palette);

// "auto", "rgb", "indexed", "theme" and "tint" of one colour element.
RawColor read_color_attrs(const AttrLookup& attr);
// Read and resolved with the default palette, as tab colours are.
std::optional<model::Color> read_color_tag(const ooxml::XmlTag& tag);
std::optional<model::Color> read_color_node(const ooxml::XmlNode& node);
AttrLookup tag_attrs(const ooxml::XmlTag& tag);
AttrLookup node_attrs(const ooxml::XmlNode& node);

std::optional<model::FillPattern> fill_pattern_from_name(std::string_view name);
std::string_view fill_pattern_name(model::FillPattern pattern);
// Cell borders: the dash-dot kinds read as dashed, unknown words as no side.
std::optional<model::BorderStyle> border_style_from_name(std::string_view name);
// Differential formats: "none" is no side and every other unknown word is dashed.
std::optional<model::BorderStyle> dxf_border_style_from_name(std::string_view name);
std::string_view border_style_name(model::BorderStyle style);

// The `alignment` and `protection` children of an `xf`, from their attribute texts.
struct AlignmentAttrs {
  std::optional<std::string_view> horizontal;
  std::optional<std::string_view> vertical;
  std::optional<std::string_view> wrap_text;
  std::optional<std::string_view> shrink_to_fit;
  std::optional<std::string_view> indent;
  std::optional<std::string_view> text_rotation;
};
model::Alignment alignment_from_attrs(const AlignmentAttrs& attrs);
model::Protection protection_from_attrs(std::optional<std::string_view> locked,
                                        std::optional<std::string_view> hidden);

// The workbook's default font as the styles part gives it (its first font), kept for the next
// save so that fonts are written whole again.
struct DefaultFont {
  std::optional<std::string> face;
  std::optional<std::uint32_t> size;  // hundredths of a point
  std::optional<model::Color> color;
  bool bold = false;
  bool italic = false;
  bool strike = false;
  model::UnderlineStyle underline = model::UnderlineStyle::None;
  model::VerticalRun vertical_align = model::VerticalRun::Baseline;
  friend bool operator==(const DefaultFont&, const DefaultFont&) = default;
};
// Calibri 11 pt in dark1: the default of a part without fonts and of a new workbook.
DefaultFont builtin_default_font();

// A font as the styles part spells it, before the default font is taken out of it.
struct RawFont {
  std::optional<std::string> face;
  std::optional<std::uint32_t> size;
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<bool> strike;
  std::optional<model::UnderlineStyle> underline;
  bool accounting = false;
  std::optional<model::VerticalRun> vertical_align;
  std::optional<RawColor> color;
};
// The font attributes of a `sz` value: points times 100, rounded half away from zero, clamped.
std::optional<std::uint32_t> font_size_from_points(double points);
// The `u` value: absent is single; the accounting kinds also mark the font.
std::pair<model::UnderlineStyle, bool> underline_from_val(std::optional<std::string_view> val);
DefaultFont resolve_default_font(const RawFont& font, const Palette& palette);
// The properties of a font that differ from the default: font 0 reduces to the empty font.
model::RunProperties font_diff_from_default(const RawFont& font, const DefaultFont& base,
                                            const Palette& palette);

struct RawFill {
  std::optional<std::string> pattern_type;
  std::optional<RawColor> fg;
  std::optional<RawColor> bg;
  bool gradient = false;
};
struct ResolvedFills {
  std::vector<std::optional<model::Fill>> fills;
  bool approximated = false;  // a gradient or an unknown pattern was read as a plain fill
};
ResolvedFills resolve_fills(const std::vector<RawFill>& fills, const Palette& palette);

struct RawBorderSide {
  std::optional<std::string> style;
  std::optional<RawColor> color;
};
struct RawBorder {
  RawBorderSide left, right, top, bottom, diagonal;
  bool diagonal_up = false;
  bool diagonal_down = false;
};
model::Borders resolve_border(const RawBorder& border, const Palette& palette);

struct RawXf {
  std::uint32_t font_id = 0;
  std::uint32_t fill_id = 0;
  std::uint32_t border_id = 0;
  std::uint32_t num_fmt_id = 0;
  model::Alignment alignment;
  model::Protection protection;
};

// What the styles part gives the import: the cell styles by `cellXfs` position, the differential
// formats by dxfId, the custom table styles, the default font and the custom number formats.
struct StylesRead {
  std::vector<model::CellStyle> cell_styles;
  std::vector<model::DxfStyle> dxfs;
  model::TableStyles table_styles;
  DefaultFont default_font;
  std::map<std::uint32_t, std::string> number_formats;
};

// Everything collected in one pass over the styles part, resolved once the palette is known.
struct RawStyles {
  std::vector<RawFont> fonts;
  std::vector<RawFill> fills;
  std::vector<RawBorder> borders;
  std::vector<RawXf> xfs;
  std::map<std::uint32_t, std::string> number_formats;
  std::optional<Palette> palette;
};
struct ResolvedStyles {
  std::vector<model::CellStyle> cell_styles;
  DefaultFont default_font;
  bool gradient_approximated = false;
  std::vector<std::uint32_t> undefined_num_fmt_ids;  // in order of first use
};
ResolvedStyles resolve_styles(const RawStyles& raw);

// One `dxf` element, its colours resolved with the styles part's palette.
model::DxfStyle read_dxf(const ooxml::XmlNode& dxf, const Palette& palette);

// The custom table styles of a `tableStyles` element and its default style, with the part's
// differential formats; pivot-only, built-in and repeated names are dropped with a warning.
model::TableStyles read_table_styles(const ooxml::XmlNode* table_styles,
                                     std::optional<std::string_view> default_style,
                                     const std::vector<model::DxfStyle>& dxfs,
                                     std::vector<ooxml::PendingWarning>& warnings);

// The styles part in one pass; its warnings go to `report`.
std::expected<StylesRead, ooxml::ReadError> read_styles(std::string bytes, std::string_view part,
                                                        ooxml::ImportReport& report);

}  // namespace norva::xlsx
