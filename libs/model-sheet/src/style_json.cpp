/*
 * Reads and writes cell styles, differential styles and their parts as JSON. Plain records go
 * through one constexpr description per type, used in both directions, while the tagged FontFace
 * and Fill have hand-written code for each direction. Descriptions refer to the read and write
 * functions of nested parts, so handling a cell style descends through its font, fill, borders,
 * alignment and protection. The readers taking a path do the work; the variants ending in _content
 * supply a buffered path, and those ending in _json start from text. Failures are passed up as the
 * error of a Result.
 */
#include "norva/model_sheet/style_json.hpp"

#include <optional>
#include <span>

namespace norva::model {
namespace {

// The order of the names must match the alternatives of FontFace: the writer indexes them with the
// variant's index, and read_font_face takes 0 as the named font.
constexpr json::TagSet kFontFaceKind{"kind", font_face_kind_names,
                                     "adjacently tagged enum FontFace"};
// Here the order is no fill, solid, pattern, as read_fill tests it by number and write_fill_json
// picks the name by variant index.
constexpr json::TagSet kFillKind{"kind", fill_kind_names, "adjacently tagged enum Fill"};

// The index is not checked, so the value must be a real enumerator and the table must have a name
// for each one, in enumerator order.
template <class E>
std::string_view name_of(E value, std::span<const std::string_view> names) {
  return names[static_cast<std::size_t>(value)];
}

// Both alternatives put a string under "value", a font name or a slot name, so the kind is what
// tells a reader which of the two it is.
void write_font_face_json(json::Writer& out, const FontFace& face) {
  out.begin_object();
  out.member("kind", font_face_kind_names[face.index()]);
  if (const auto* font = std::get_if<NamedFont>(&face)) {
    out.member("value", font->name);
  } else {
    out.member("value", name_of(std::get<ThemeFontSlot>(face), theme_font_slot_names));
  }
  out.end_object();
}

// Each record's keys, read and written from the one description. A part left at its default is
// not written.
using json::defaulted;
using json::EnumOnPath;
using json::NameWriter;
using json::required;

// Unset properties are left out, but a property set to false is written: bold unset gives no key,
// bold false gives "bold": false. That difference matters to overlay_style, where unset keeps the
// base value and false replaces it. Enum members name the same table for reading and for writing;
// using two different tables would break the round trip.
constexpr json::Struct kRunProperties{
    "struct RunProperties",
    defaulted("font", &RunProperties::font, &read_font_face)
        .unless_none()
        .written_by(&write_font_face_json),
    defaulted("size", &RunProperties::size).unless_none(),
    defaulted("bold", &RunProperties::bold).unless_none(),
    defaulted("italic", &RunProperties::italic).unless_none(),
    defaulted("underline", &RunProperties::underline,
              EnumOnPath<UnderlineStyle>{underline_style_names})
        .unless_none()
        .written_by(NameWriter<UnderlineStyle>{underline_style_names}),
    defaulted("strike", &RunProperties::strike).unless_none(),
    defaulted("color", &RunProperties::color, &read_color).unless_none(),
    defaulted("highlight", &RunProperties::highlight, &read_color).unless_none(),
    defaulted("verticalAlign", &RunProperties::vertical_align,
              EnumOnPath<VerticalRun>{vertical_run_names})
        .unless_none()
        .written_by(NameWriter<VerticalRun>{vertical_run_names}),
    defaulted("smallCaps", &RunProperties::small_caps).unless_none(),
    defaulted("allCaps", &RunProperties::all_caps).unless_none(),
    defaulted("doubleStrike", &RunProperties::double_strike).unless_none(),
    defaulted("charSpacing", &RunProperties::char_spacing).unless_none(),
    defaulted("scale", &RunProperties::scale).unless_none(),
    defaulted("kerning", &RunProperties::kerning).unless_none(),
    defaulted("position", &RunProperties::position).unless_none(),
    defaulted("outline", &RunProperties::outline).unless_none(),
    defaulted("shadow", &RunProperties::shadow).unless_none(),
    defaulted("emboss", &RunProperties::emboss).unless_none(),
    defaulted("imprint", &RunProperties::imprint).unless_none(),
    defaulted("hidden", &RunProperties::hidden).unless_none(),
    defaulted("rtl", &RunProperties::rtl).unless_none()};

// A pattern fill needs its pattern, while either colour may be missing and then stays unset
// instead of becoming some particular colour.
constexpr json::Struct kPatternFill{"struct PatternFill",
                                    required("pattern", &PatternFill::pattern, &read_fill_pattern)
                                        .written_by(NameWriter<FillPattern>{fill_pattern_names}),
                                    defaulted("fg", &PatternFill::fg, &read_color).unless_none(),
                                    defaulted("bg", &PatternFill::bg, &read_color).unless_none()};

constexpr json::Struct kProtection{"struct Protection",
                                   defaulted("locked", &Protection::locked).unless_none(),
                                   defaulted("hidden", &Protection::hidden).unless_none()};

// Both keys are required, so a side is either complete or absent from its Borders. This fits
// overlay_style, which replaces a side as a whole and never mixes the style of one with the colour
// of another.
constexpr json::Struct kBorderSide{
    "struct BorderSide",
    required("style", &BorderSide::style, EnumOnPath<BorderStyle>{border_style_names})
        .written_by(NameWriter<BorderStyle>{border_style_names}),
    required("color", &BorderSide::color, &read_color)};

// The member is a template argument, so the six sides share one reader, one writer and one
// omission rule and differ just in member and key.
template <std::optional<BorderSide> Borders::*Side>
constexpr auto border_side(std::string_view key) {
  return defaulted(key, Side, &read_border_side).unless_none().written_by(&write_border_side_json);
}
constexpr json::Struct kBorders{"struct Borders",
                                border_side<&Borders::left>("left"),
                                border_side<&Borders::right>("right"),
                                border_side<&Borders::top>("top"),
                                border_side<&Borders::bottom>("bottom"),
                                border_side<&Borders::diagonal_up>("diagonalUp"),
                                border_side<&Borders::diagonal_down>("diagonalDown")};

// The two enum members need a name table in each direction; the other members use the library's
// own conversion for their types. As in the font, an unset member leaves no key.
constexpr json::Struct kAlignment{
    "struct Alignment",
    defaulted("horizontal", &Alignment::horizontal,
              EnumOnPath<HorizontalAlignment>{horizontal_alignment_names})
        .unless_none()
        .written_by(NameWriter<HorizontalAlignment>{horizontal_alignment_names}),
    defaulted("vertical", &Alignment::vertical,
              EnumOnPath<VerticalAlignment>{vertical_alignment_names})
        .unless_none()
        .written_by(NameWriter<VerticalAlignment>{vertical_alignment_names}),
    defaulted("wrapText", &Alignment::wrap_text).unless_none(),
    defaulted("indent", &Alignment::indent).unless_none(),
    defaulted("shrinkToFit", &Alignment::shrink_to_fit).unless_none(),
    defaulted("textRotation", &Alignment::text_rotation).unless_none()};

// The nested records are not optional, so they are left out when equal to their default, while
// optional members are left out when unset. A style with nothing but bold set to true becomes
// {"font":{"bold":true}}, and a default style becomes an empty object. Reading relies on the same
// rule, since an absent part keeps its default.
constexpr json::Struct kCellStyle{
    "struct CellStyle",
    defaulted("font", &CellStyle::font, &read_run_properties)
        .unless_default()
        .written_by(&write_run_properties_json),
    defaulted("fill", &CellStyle::fill, &read_fill).unless_none().written_by(&write_fill_json),
    defaulted("borders", &CellStyle::borders, &read_borders)
        .unless_default()
        .written_by(&write_borders_json),
    defaulted("alignment", &CellStyle::alignment, &read_alignment)
        .unless_default()
        .written_by(&write_alignment_json),
    defaulted("numberFormat", &CellStyle::number_format).unless_none(),
    defaulted("protection", &CellStyle::protection, &read_protection)
        .unless_default()
        .written_by(&write_protection_json),
    defaulted("underlineAccounting", &CellStyle::underline_accounting).unless_none()};

// Null is "not set" for every part but the borders, which are a record whenever given.
constexpr json::Struct kDxfStyle{
    "struct DxfStyle",
    defaulted("fontColor", &DxfStyle::font_color, &read_color).unless_none(),
    defaulted("bold", &DxfStyle::bold).unless_none(),
    defaulted("italic", &DxfStyle::italic).unless_none(),
    defaulted("underline", &DxfStyle::underline).unless_none(),
    defaulted("strike", &DxfStyle::strike).unless_none(),
    defaulted("fill", &DxfStyle::fill, &read_color).unless_none(),
    defaulted("borders", &DxfStyle::borders, &read_borders)
        .unless_default()
        .written_by(&write_borders_json),
    defaulted("numberFormat", &DxfStyle::number_format).unless_none()};

}  // namespace

void write_run_properties_json(json::Writer& out, const RunProperties& font) {
  kRunProperties.write(out, font);
}

// Writes a bare string without a key, so the writer must already stand where a value is expected.
// read_fill_pattern uses the same table to turn the name back into the enumerator.
void write_fill_pattern_name(json::Writer& out, FillPattern pattern) {
  out.string(name_of(pattern, fill_pattern_names));
}

void write_pattern_fill_json(json::Writer& out, const PatternFill& fill) {
  kPatternFill.write(out, fill);
}

// The key "color" holds a different shape for each kind: a colour for a solid fill, a whole
// pattern record for a pattern fill, and nothing at all for no fill, whose object ends after the
// kind. A reader therefore has to know the kind before it can interpret the content.
void write_fill_json(json::Writer& out, const Fill& fill) {
  out.begin_object();
  out.member("kind", fill_kind_names[fill.index()]);
  if (const auto* solid = std::get_if<SolidFill>(&fill)) {
    out.member("color", solid->color);
  } else if (const auto* pattern = std::get_if<PatternFill>(&fill)) {
    out.key("color");
    write_pattern_fill_json(out, *pattern);
  }
  out.end_object();
}

void write_protection_json(json::Writer& out, const Protection& protection) {
  kProtection.write(out, protection);
}

void write_border_side_json(json::Writer& out, const BorderSide& side) {
  kBorderSide.write(out, side);
}

void write_borders_json(json::Writer& out, const Borders& borders) {
  kBorders.write(out, borders);
}

void write_alignment_json(json::Writer& out, const Alignment& alignment) {
  kAlignment.write(out, alignment);
}

// Nested parts are written by the functions named in kCellStyle, so a change to how borders or
// fonts are written shows up here as well.
void write_cell_style_json(json::Writer& out, const CellStyle& style) {
  kCellStyle.write(out, style);
}

// Unlike a cell style, a differential style holds its fill as a plain colour, so no kind is
// written around it.
void write_dxf_style_json(json::Writer& out, const DxfStyle& dxf) {
  kDxfStyle.write(out, dxf);
}

// read_adjacent_on resolves the kind and hands the callback its index together with what stands
// under "value". The callback then builds the matching alternative.
json::Result<FontFace> read_font_face(const json::Value& value, const json::ReadPath& path) {
  return json::read_adjacent_on<FontFace>(
      value, kFontFaceKind, "value", path,
      [&](std::size_t kind, const json::Value* content) -> json::Result<FontFace> {
        // The pointer is null when there is no content, and both kinds need some. The error is
        // placed at the end of the object, where the missing key would have had to appear by then.
        if (content == nullptr) return std::unexpected(json::missing_field("value", value.end()));
        if (kind == 0) {
          auto name = json::Read<std::string>::read(*content);
          if (!name) return std::unexpected(std::move(name.error()));
          return NamedFont{std::move(*name)};
        }
        // The content is again a string, but it must be one of the slot names; an unknown name
        // comes back as an error, not as a font with that name.
        auto slot = json::read_enum<ThemeFontSlot>(*content, theme_font_slot_names, path);
        if (!slot) return std::unexpected(std::move(slot.error()));
        return *slot;
      });
}

json::Result<RunProperties> read_run_properties(const json::Value& value,
                                                const json::ReadPath& path) {
  return json::read_record(kRunProperties, value, path);
}

json::Result<FillPattern> read_fill_pattern(const json::Value& value, const json::ReadPath& path) {
  return json::read_enum<FillPattern>(value, fill_pattern_names, path);
}

json::Result<PatternFill> read_pattern_fill(const json::Value& value, const json::ReadPath& path) {
  return json::read_record(kPatternFill, value, path);
}

json::Result<Fill> read_fill(const json::Value& value, const json::ReadPath& path) {
  return json::read_adjacent_on<Fill>(
      value, kFillKind, "color", path,
      [&](std::size_t kind, const json::Value* content) -> json::Result<Fill> {
        // This kind has no content to convert, so unit_content just decides whether what was
        // found, if anything, is acceptable. The check has to come before the null test below,
        // because a missing "color" is normal here and an error for the other two kinds.
        if (kind == 0) {
          if (auto fault = json::unit_content(content)) return std::unexpected(std::move(*fault));
          return NoFill{};
        }
        if (content == nullptr) return std::unexpected(json::missing_field("color", value.end()));
        if (kind == 1) {
          auto color = read_color(*content, path);
          if (!color) return std::unexpected(std::move(color.error()));
          return SolidFill{*color};
        }
        // What remains is the pattern kind, whose record sits under "color" and is read with the
        // same path. A further kind added to the table would also end up here unless it is tested
        // first.
        auto pattern = read_pattern_fill(*content, path);
        if (!pattern) return std::unexpected(std::move(pattern.error()));
        return *pattern;
      });
}

json::Result<Protection> read_protection(const json::Value& value, const json::ReadPath& path) {
  return json::read_record(kProtection, value, path);
}

json::Result<BorderSide> read_border_side(const json::Value& value, const json::ReadPath& path) {
  return json::read_record(kBorderSide, value, path);
}

json::Result<Borders> read_borders(const json::Value& value, const json::ReadPath& path) {
  return json::read_record(kBorders, value, path);
}

json::Result<Alignment> read_alignment(const json::Value& value, const json::ReadPath& path) {
  return json::read_record(kAlignment, value, path);
}

json::Result<CellStyle> read_cell_style(const json::Value& value, const json::ReadPath& path) {
  return json::read_record(kCellStyle, value, path);
}

json::Result<DxfStyle> read_dxf_style(const json::Value& value, const json::ReadPath& path) {
  return json::read_record(kDxfStyle, value, path);
}

// Each element goes through read_cell_style. The result keeps one entry per style, and equal
// styles are not merged; style_table_from_list does that when ids are wanted.
json::Result<std::vector<CellStyle>> read_cell_style_list(const json::Value& value,
                                                          const json::ReadPath& path) {
  return json::read_list<CellStyle>(value, json::on_path(path, read_cell_style));
}

// For callers that hold a parsed value but have no path to pass. The result is that of
// read_run_properties; the same pairing holds for the four functions that follow.
json::Result<RunProperties> read_run_properties_content(const json::Value& value) {
  return read_run_properties(value, json::ReadPath::buffered());
}

json::Result<BorderSide> read_border_side_content(const json::Value& value) {
  return read_border_side(value, json::ReadPath::buffered());
}

json::Result<Borders> read_borders_content(const json::Value& value) {
  return read_borders(value, json::ReadPath::buffered());
}

json::Result<CellStyle> read_cell_style_content(const json::Value& value) {
  return read_cell_style(value, json::ReadPath::buffered());
}

json::Result<DxfStyle> read_dxf_style_content(const json::Value& value) {
  return read_dxf_style(value, json::ReadPath::buffered());
}

// Takes the text itself: read_text_path parses it and runs the given reader on the outcome, so a
// syntax error and a wrong field both arrive through the same Result.
json::Result<DxfStyle> read_dxf_style_json(std::string_view text) {
  return json::read_text_path(text, read_dxf_style);
}

json::Result<CellStyle> read_cell_style_json(std::string_view text) {
  return json::read_text_path(text, read_cell_style);
}

// The text must hold a list at the top level; a single style belongs in read_cell_style_json.
json::Result<std::vector<CellStyle>> read_cell_style_list_json(std::string_view text) {
  return json::read_text_path(text, read_cell_style_list);
}

}  // namespace norva::model
