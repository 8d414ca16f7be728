#include "norva/model_sheet/style_json.hpp"

#include <optional>
#include <span>

namespace norva::model {
namespace {

constexpr json::TagSet kFontFaceKind{"kind", font_face_kind_names,
                                     "adjacently tagged enum FontFace"};
constexpr json::TagSet kFillKind{"kind", fill_kind_names, "adjacently tagged enum Fill"};

template <class E>
std::string_view name_of(E value, std::span<const std::string_view> names) {
  return names[static_cast<std::size_t>(value)];
}

template <class E>
void name_if_set(json::Writer& out, std::string_view key, const std::optional<E>& value,
                 std::span<const std::string_view> names) {
  if (value) out.member(key, name_of(*value, names));
}

template <class T>
void member_if_set(json::Writer& out, std::string_view key, const std::optional<T>& value) {
  if (value) out.member(key, *value);
}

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

}  // namespace

void write_run_properties_json(json::Writer& out, const RunProperties& font) {
  out.begin_object();
  if (font.font) {
    out.key("font");
    write_font_face_json(out, *font.font);
  }
  member_if_set(out, "size", font.size);
  member_if_set(out, "bold", font.bold);
  member_if_set(out, "italic", font.italic);
  name_if_set(out, "underline", font.underline, underline_style_names);
  member_if_set(out, "strike", font.strike);
  member_if_set(out, "color", font.color);
  member_if_set(out, "highlight", font.highlight);
  name_if_set(out, "verticalAlign", font.vertical_align, vertical_run_names);
  member_if_set(out, "smallCaps", font.small_caps);
  member_if_set(out, "allCaps", font.all_caps);
  member_if_set(out, "doubleStrike", font.double_strike);
  member_if_set(out, "charSpacing", font.char_spacing);
  member_if_set(out, "scale", font.scale);
  member_if_set(out, "kerning", font.kerning);
  member_if_set(out, "position", font.position);
  member_if_set(out, "outline", font.outline);
  member_if_set(out, "shadow", font.shadow);
  member_if_set(out, "emboss", font.emboss);
  member_if_set(out, "imprint", font.imprint);
  member_if_set(out, "hidden", font.hidden);
  member_if_set(out, "rtl", font.rtl);
  out.end_object();
}

void write_fill_pattern_name(json::Writer& out, FillPattern pattern) {
  out.string(name_of(pattern, fill_pattern_names));
}

void write_pattern_fill_json(json::Writer& out, const PatternFill& fill) {
  out.begin_object();
  out.key("pattern");
  write_fill_pattern_name(out, fill.pattern);
  member_if_set(out, "fg", fill.fg);
  member_if_set(out, "bg", fill.bg);
  out.end_object();
}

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
  out.begin_object();
  member_if_set(out, "locked", protection.locked);
  member_if_set(out, "hidden", protection.hidden);
  out.end_object();
}

void write_border_side_json(json::Writer& out, const BorderSide& side) {
  out.begin_object();
  out.member("style", name_of(side.style, border_style_names));
  out.member("color", side.color);
  out.end_object();
}

void write_borders_json(json::Writer& out, const Borders& borders) {
  out.begin_object();
  auto side = [&](std::string_view key, const std::optional<BorderSide>& value) {
    if (!value) return;
    out.key(key);
    write_border_side_json(out, *value);
  };
  side("left", borders.left);
  side("right", borders.right);
  side("top", borders.top);
  side("bottom", borders.bottom);
  side("diagonalUp", borders.diagonal_up);
  side("diagonalDown", borders.diagonal_down);
  out.end_object();
}

void write_alignment_json(json::Writer& out, const Alignment& alignment) {
  out.begin_object();
  name_if_set(out, "horizontal", alignment.horizontal, horizontal_alignment_names);
  name_if_set(out, "vertical", alignment.vertical, vertical_alignment_names);
  member_if_set(out, "wrapText", alignment.wrap_text);
  member_if_set(out, "indent", alignment.indent);
  member_if_set(out, "shrinkToFit", alignment.shrink_to_fit);
  member_if_set(out, "textRotation", alignment.text_rotation);
  out.end_object();
}

void write_cell_style_json(json::Writer& out, const CellStyle& style) {
  out.begin_object();
  if (!font_is_default(style.font)) {
    out.key("font");
    write_run_properties_json(out, style.font);
  }
  if (style.fill) {
    out.key("fill");
    write_fill_json(out, *style.fill);
  }
  if (!borders_is_empty(style.borders)) {
    out.key("borders");
    write_borders_json(out, style.borders);
  }
  if (!style_part_is_default(style.alignment)) {
    out.key("alignment");
    write_alignment_json(out, style.alignment);
  }
  member_if_set(out, "numberFormat", style.number_format);
  if (style.protection.locked || style.protection.hidden) {
    out.key("protection");
    write_protection_json(out, style.protection);
  }
  member_if_set(out, "underlineAccounting", style.underline_accounting);
  out.end_object();
}

void write_dxf_style_json(json::Writer& out, const DxfStyle& dxf) {
  out.begin_object();
  member_if_set(out, "fontColor", dxf.font_color);
  member_if_set(out, "bold", dxf.bold);
  member_if_set(out, "italic", dxf.italic);
  member_if_set(out, "underline", dxf.underline);
  member_if_set(out, "strike", dxf.strike);
  member_if_set(out, "fill", dxf.fill);
  if (!borders_is_empty(dxf.borders)) {
    out.key("borders");
    write_borders_json(out, dxf.borders);
  }
  member_if_set(out, "numberFormat", dxf.number_format);
  out.end_object();
}

json::Result<FontFace> read_font_face(const json::Value& value, const json::ReadPath& path) {
  return json::read_adjacent_on<FontFace>(
      value, kFontFaceKind, "value", path,
      [&](std::size_t kind, const json::Value* content) -> json::Result<FontFace> {
        if (content == nullptr) return std::unexpected(json::missing_field("value", value.end()));
        if (kind == 0) {
          auto name = json::Read<std::string>::read(*content);
          if (!name) return std::unexpected(std::move(name.error()));
          return NamedFont{std::move(*name)};
        }
        auto slot = json::read_enum<ThemeFontSlot>(*content, theme_font_slot_names, path);
        if (!slot) return std::unexpected(std::move(slot.error()));
        return *slot;
      });
}

json::Result<RunProperties> read_run_properties(const json::Value& value,
                                                const json::ReadPath& path) {
  using R = RunProperties;
  const json::Struct fields{
      "struct RunProperties",
      json::defaulted("font", &R::font, json::on_path(path, read_font_face)),
      json::defaulted("size", &R::size),
      json::defaulted("bold", &R::bold),
      json::defaulted("italic", &R::italic),
      json::defaulted("underline", &R::underline,
                      json::enum_on_path<UnderlineStyle>(path, underline_style_names)),
      json::defaulted("strike", &R::strike),
      json::defaulted("color", &R::color, json::on_path(path, read_color)),
      json::defaulted("highlight", &R::highlight, json::on_path(path, read_color)),
      json::defaulted("verticalAlign", &R::vertical_align,
                      json::enum_on_path<VerticalRun>(path, vertical_run_names)),
      json::defaulted("smallCaps", &R::small_caps),
      json::defaulted("allCaps", &R::all_caps),
      json::defaulted("doubleStrike", &R::double_strike),
      json::defaulted("charSpacing", &R::char_spacing),
      json::defaulted("scale", &R::scale),
      json::defaulted("kerning", &R::kerning),
      json::defaulted("position", &R::position),
      json::defaulted("outline", &R::outline),
      json::defaulted("shadow", &R::shadow),
      json::defaulted("emboss", &R::emboss),
      json::defaulted("imprint", &R::imprint),
      json::defaulted("hidden", &R::hidden),
      json::defaulted("rtl", &R::rtl)};
  return json::read_record(fields, value, path);
}

json::Result<FillPattern> read_fill_pattern(const json::Value& value, const json::ReadPath& path) {
  return json::read_enum<FillPattern>(value, fill_pattern_names, path);
}

json::Result<PatternFill> read_pattern_fill(const json::Value& value, const json::ReadPath& path) {
  const json::Struct fields{
      "struct PatternFill",
      json::required("pattern", &PatternFill::pattern, json::on_path(path, read_fill_pattern)),
      json::defaulted("fg", &PatternFill::fg, json::on_path(path, read_color)),
      json::defaulted("bg", &PatternFill::bg, json::on_path(path, read_color))};
  return json::read_record(fields, value, path);
}

json::Result<Fill> read_fill(const json::Value& value, const json::ReadPath& path) {
  return json::read_adjacent_on<Fill>(
      value, kFillKind, "color", path,
      [&](std::size_t kind, const json::Value* content) -> json::Result<Fill> {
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
        auto pattern = read_pattern_fill(*content, path);
        if (!pattern) return std::unexpected(std::move(pattern.error()));
        return *pattern;
      });
}

json::Result<Protection> read_protection(const json::Value& value, const json::ReadPath& path) {
  const json::Struct fields{"struct Protection", json::defaulted("locked", &Protection::locked),
                            json::defaulted("hidden", &Protection::hidden)};
  return json::read_record(fields, value, path);
}

json::Result<BorderSide> read_border_side(const json::Value& value, const json::ReadPath& path) {
  const json::Struct fields{
      "struct BorderSide",
      json::required("style", &BorderSide::style,
                     json::enum_on_path<BorderStyle>(path, border_style_names)),
      json::required("color", &BorderSide::color, json::on_path(path, read_color))};
  return json::read_record(fields, value, path);
}

json::Result<Borders> read_borders(const json::Value& value, const json::ReadPath& path) {
  const auto side = json::on_path(path, read_border_side);
  const json::Struct fields{"struct Borders",
                            json::defaulted("left", &Borders::left, side),
                            json::defaulted("right", &Borders::right, side),
                            json::defaulted("top", &Borders::top, side),
                            json::defaulted("bottom", &Borders::bottom, side),
                            json::defaulted("diagonalUp", &Borders::diagonal_up, side),
                            json::defaulted("diagonalDown", &Borders::diagonal_down, side)};
  return json::read_record(fields, value, path);
}

json::Result<Alignment> read_alignment(const json::Value& value, const json::ReadPath& path) {
  using A = Alignment;
  const json::Struct fields{
      "struct Alignment",
      json::defaulted("horizontal", &A::horizontal,
                      json::enum_on_path<HorizontalAlignment>(path, horizontal_alignment_names)),
      json::defaulted("vertical", &A::vertical,
                      json::enum_on_path<VerticalAlignment>(path, vertical_alignment_names)),
      json::defaulted("wrapText", &A::wrap_text),
      json::defaulted("indent", &A::indent),
      json::defaulted("shrinkToFit", &A::shrink_to_fit),
      json::defaulted("textRotation", &A::text_rotation)};
  return json::read_record(fields, value, path);
}

json::Result<CellStyle> read_cell_style(const json::Value& value, const json::ReadPath& path) {
  using S = CellStyle;
  const json::Struct fields{
      "struct CellStyle",
      json::defaulted("font", &S::font, json::on_path(path, read_run_properties)),
      json::defaulted("fill", &S::fill, json::on_path(path, read_fill)),
      json::defaulted("borders", &S::borders, json::on_path(path, read_borders)),
      json::defaulted("alignment", &S::alignment, json::on_path(path, read_alignment)),
      json::defaulted("numberFormat", &S::number_format),
      json::defaulted("protection", &S::protection, json::on_path(path, read_protection)),
      json::defaulted("underlineAccounting", &S::underline_accounting)};
  return json::read_record(fields, value, path);
}

json::Result<DxfStyle> read_dxf_style(const json::Value& value, const json::ReadPath& path) {
  using D = DxfStyle;
  // Every part is optional, so null borders are no borders.
  auto borders = [&path](const json::Value& v) {
    return v.is_null() ? json::Result<Borders>(Borders{}) : read_borders(v, path);
  };
  const json::Struct fields{
      "struct DxfStyle",
      json::defaulted("fontColor", &D::font_color, json::on_path(path, read_color)),
      json::defaulted("bold", &D::bold),
      json::defaulted("italic", &D::italic),
      json::defaulted("underline", &D::underline),
      json::defaulted("strike", &D::strike),
      json::defaulted("fill", &D::fill, json::on_path(path, read_color)),
      json::defaulted("borders", &D::borders, borders),
      json::defaulted("numberFormat", &D::number_format)};
  return json::read_record(fields, value, path);
}

json::Result<std::vector<CellStyle>> read_cell_style_list(const json::Value& value,
                                                          const json::ReadPath& path) {
  return json::read_list<CellStyle>(value, json::on_path(path, read_cell_style));
}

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

json::Result<DxfStyle> read_dxf_style_json(std::string_view text) {
  return json::read_text_path(text, read_dxf_style);
}

json::Result<CellStyle> read_cell_style_json(std::string_view text) {
  return json::read_text_path(text, read_cell_style);
}

json::Result<std::vector<CellStyle>> read_cell_style_list_json(std::string_view text) {
  return json::read_text_path(text, read_cell_style_list);
}

}  // namespace norva::model
