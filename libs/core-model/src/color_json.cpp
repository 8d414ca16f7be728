/*
 * Writes a Color as an object with a "kind" name and, for RGB and theme colors, a "value", and
 * reads that form back. Reading first resolves the kind to an index and then hands the value to
 * the reader for that kind. The optional, buffered and text entry points all end in read_color, so
 * they accept the same colors.
 */
#include "norva/core_model/color_json.hpp"

#include <string>

namespace norva::coremodel {
namespace {

constexpr json::TagSet kColorKind{"kind", color_kind_names, "adjacently tagged enum Color"};

json::Result<Color> read_rgb(const json::Value& value) {
  if (value.kind() != json::Kind::string) {
    return std::unexpected(json::invalid_type(value, "a string"));
  }
  auto rgb = color_from_hex(value.as_string());
  // The hex parser's own message is kept, with the end of the value as the fault's place.
  if (!rgb) return std::unexpected(json::custom_fault(rgb.error().message(), value.end()));
  return *rgb;
}

json::Result<Color> read_theme(const json::Value& value, const json::ReadPath& path) {
  const json::Struct theme{"struct variant Color::Theme",
                           json::required("slot", &ThemeColor::slot,
                                          json::enum_on_path<ThemeSlot>(path, theme_color_names)),
                           json::required("tint", &ThemeColor::tint)};
  auto read = json::read_record(theme, value, path);
  if (!read) return std::unexpected(std::move(read.error()));
  return *read;
}

}  // namespace

void write_color_json(json::Writer& out, const Color& color) {
  out.begin_object();
  // The variant's index picks the name, so color_kind_names must follow the order of the
  // alternatives; read_color relies on the same positions.
  out.member("kind", color_kind_names[color.index()]);
  if (const auto* rgb = std::get_if<Rgb>(&color)) {
    out.member("value", format_rgb_hex(*rgb));
  } else if (const auto* theme = std::get_if<ThemeColor>(&color)) {
    out.key("value");
    out.begin_object();
    out.member("slot", theme_color_names[static_cast<std::size_t>(theme->slot)]);
    out.member("tint", theme->tint);
    out.end_object();
  }
  out.end_object();
}

json::Result<Color> read_color(const json::Value& value, const json::ReadPath& path) {
  return json::read_adjacent_on<Color>(
      value, kColorKind, "value", path,
      [&](std::size_t kind, const json::Value* content) -> json::Result<Color> {
        // An auto color has no value to read, so its content goes to unit_content, which decides
        // whether it is acceptable.
        if (kind == 0) {
          if (auto fault = json::unit_content(content)) return std::unexpected(std::move(*fault));
          return AutoColor{};
        }
        // The other kinds need their value; this check also guards the dereferences below.
        if (content == nullptr) return std::unexpected(json::missing_field("value", value.end()));
        return kind == 1 ? read_rgb(*content) : read_theme(*content, path);
      });
}

json::Result<std::optional<Color>> read_color_option(const json::Value& value,
                                                     const json::ReadPath& path) {
  // JSON null means no color, which differs from an AutoColor written as an object with its kind.
  if (value.is_null()) return std::optional<Color>{};
  auto color = read_color(value, path);
  if (!color) return std::unexpected(std::move(color.error()));
  return std::optional<Color>(*color);
}

json::Result<Color> read_color_content(const json::Value& value) {
  return read_color(value, json::ReadPath::buffered());
}

json::Result<std::optional<Color>> read_color_option_content(const json::Value& value) {
  return read_color_option(value, json::ReadPath::buffered());
}

json::Result<Color> read_color_json(std::string_view text) {
  return json::read_text_path(text, read_color);
}

}  // namespace norva::coremodel
