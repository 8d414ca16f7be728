#pragma once
// The JSON form of a colour, shared by every record that holds one: {"kind": "auto"},
// {"kind": "rgb", "value": "FF0000"}, {"kind": "theme", "value": {"slot": "accent1", "tint": 0}}.
// Readers take a path (json_paths.hpp): buffered for payloads, text for the snapshot.

#include <cstdint>
#include <optional>
#include <string_view>

#include "norva/core_model/color.hpp"
#include "norva/platform/json_paths.hpp"
#include "norva/platform/json_read.hpp"
#include "norva/platform/json_write.hpp"

namespace norva::coremodel {

namespace json = platform::json;

void write_color_json(json::Writer& out, const Color& color);

json::Result<Color> read_color(const json::Value& value, const json::ReadPath& path);
// null is no colour; anything else must be a colour.
json::Result<std::optional<Color>> read_color_option(const json::Value& value,
                                                     const json::ReadPath& path);
json::Result<Color> read_color_content(const json::Value& value);
json::Result<std::optional<Color>> read_color_option_content(const json::Value& value);
// A whole text holding one colour.
json::Result<Color> read_color_json(std::string_view text);

// The names of the colour kinds and of the theme slots, in variant and slot order; names match
// exactly, case included.
inline constexpr std::string_view color_kind_names[] = {"auto", "rgb", "theme"};
inline constexpr std::string_view theme_color_names[] = {
    "dark1",   "light1",  "dark2",   "light2",  "accent1",   "accent2",
    "accent3", "accent4", "accent5", "accent6", "hyperlink", "followedHyperlink"};

}  // namespace norva::coremodel

template <>
struct norva::platform::json::Write<norva::coremodel::Color> {
  static void write(Writer& out, const norva::coremodel::Color& color) {
    norva::coremodel::write_color_json(out, color);
  }
};
