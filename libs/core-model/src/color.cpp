/*
 * Hashes colors, converts them to and from hex text, looks up theme slots by name, applies tints,
 * and supplies the default palette and fonts. Hex parsing gives either an Rgb or a ColorParseError
 * that keeps the full input and words its message on request. Tinting takes RGB to hue, saturation
 * and lightness, moves the lightness alone, and converts back through the small helpers. The
 * defaults are constants built on first use, so callers may keep the references.
 */
#include "norva/core_model/color.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include <fmt/format.h>

namespace norva::coremodel {

std::size_t hash_color(const Color& color) {
  return std::visit(
      [&](const auto& c) -> std::size_t {
        using T = std::decay_t<decltype(c)>;
        // Seeds the hash with the alternative's index. Without it an AutoColor and a black Rgb
        // would both hash to 0.
        std::size_t kind = color.index() * 0x9E3779B97F4A7C15ull;
        if constexpr (std::is_same_v<T, AutoColor>) {
          return kind;
        } else if constexpr (std::is_same_v<T, Rgb>) {
          return kind ^ ((std::size_t{c.red} << 16) | (std::size_t{c.green} << 8) | c.blue);
        } else {
          // Hashes the tint by its bits and places the slot in the top byte, so equal tints on
          // different slots give different hashes.
          return kind ^ std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(c.tint)) ^
                 (std::size_t{static_cast<std::uint8_t>(c.slot)} << 56);
        }
      },
      color);
}

std::string ColorParseError::message() const {
  if (kind == Kind::InvalidCharacter) return "invalid character in hex color " + input;
  return fmt::format("invalid hex color length {} in {}: expected 6 or 8 hex digits", digits,
                     input);
}

std::string format_rgb_hex(Rgb rgb) {
  return fmt::format("{:02X}{:02X}{:02X}", rgb.red, rgb.green, rgb.blue);
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::expected<Rgb, ColorParseError> color_from_hex(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
  // Characters are checked before the length, so "#12G" is reported as an invalid character and
  // not as a wrong length.
  for (char c : digits) {
    if (hex_value(c) < 0) {
      return std::unexpected(
          ColorParseError{ColorParseError::Kind::InvalidCharacter, std::string(text), 0});
    }
  }
  if (digits.size() != 6 && digits.size() != 8) {
    return std::unexpected(
        ColorParseError{ColorParseError::Kind::InvalidLength, std::string(text), digits.size()});
  }
  // Of eight digits the first pair is dropped: "80FF0000" reads as FF0000.
  if (digits.size() == 8) digits.remove_prefix(2);
  auto channel = [&](std::size_t at) {
    return static_cast<std::uint8_t>(hex_value(digits[at]) * 16 + hex_value(digits[at + 1]));
  };
  return Rgb{channel(0), channel(2), channel(4)};
}

// Matches exactly, case included. Two names may share a slot, as dk1 and tx1 do; an unknown name
// gives nullopt.
std::optional<ThemeSlot> theme_slot_from_name(std::string_view name) {
  static constexpr std::pair<std::string_view, ThemeSlot> names[] = {
      {"dk1", ThemeSlot::Dark1},       {"tx1", ThemeSlot::Dark1},
      {"lt1", ThemeSlot::Light1},      {"bg1", ThemeSlot::Light1},
      {"dk2", ThemeSlot::Dark2},       {"tx2", ThemeSlot::Dark2},
      {"lt2", ThemeSlot::Light2},      {"bg2", ThemeSlot::Light2},
      {"accent1", ThemeSlot::Accent1}, {"accent2", ThemeSlot::Accent2},
      {"accent3", ThemeSlot::Accent3}, {"accent4", ThemeSlot::Accent4},
      {"accent5", ThemeSlot::Accent5}, {"accent6", ThemeSlot::Accent6},
      {"hlink", ThemeSlot::Hyperlink}, {"folHlink", ThemeSlot::FollowedHyperlink},
  };
  for (const auto& [text, slot] : names) {
    if (text == name) return slot;
  }
  return std::nullopt;
}

namespace {

// Rounds halves away from zero, so 0.5 gives 127.5 and then 128.
std::uint8_t to_channel(double unit) {
  return static_cast<std::uint8_t>(std::clamp(std::round(unit * 255.0), 0.0, 255.0));
}

// Modulo 1 taken into [0, 1).
double unit_mod(double x) {
  // fmod keeps the sign of x: -0.25 stays -0.25 and becomes 0.75 here.
  double r = std::fmod(x, 1.0);
  return r < 0 ? r + 1.0 : r;
}

double hue_channel(double p, double q, double x) {
  if (x < 1.0 / 6.0) return p + (q - p) * 6.0 * x;
  if (x < 0.5) return q;
  if (x < 2.0 / 3.0) return p + (q - p) * (2.0 / 3.0 - x) * 6.0;
  return p;
}

}  // namespace

Rgb apply_tint_to_rgb(Rgb rgb, double tint) {
  // Returns early so that an untinted color keeps its exact bytes.
  if (tint == 0) return rgb;
  double r = rgb.red / 255.0, g = rgb.green / 255.0, b = rgb.blue / 255.0;
  double max = std::max({r, g, b}), min = std::min({r, g, b});
  double lightness = (max + min) / 2.0;
  double hue = 0.0, saturation = 0.0;
  if (max != min) {
    double d = max - min;
    saturation = lightness <= 0.5 ? d / (max + min) : d / (2.0 - max - min);
    // Gives the hue in sixths of a turn. For 4472C4 blue is largest: 4 + (68 - 114) / 128 is about
    // 3.64, a hue near 0.607.
    double h = r == max ? (g - b) / d : g == max ? 2.0 + (b - r) / d : 4.0 + (r - g) / d;
    hue = unit_mod(h / 6.0);
  }
  double t = std::clamp(tint, -1.0, 1.0);
  // A negative tint scales lightness towards 0, a positive one moves it towards 1. Black at 0.5
  // gets lightness 0.5, which is 808080.
  double l = t < 0 ? lightness * (1.0 + t) : lightness * (1.0 - t) + t;
  l = std::clamp(l, 0.0, 1.0);
  if (saturation == 0) {
    std::uint8_t v = to_channel(l);
    return Rgb{v, v, v};
  }
  double q = l <= 0.5 ? l * (1.0 + saturation) : l + saturation - l * saturation;
  double p = 2.0 * l - q;
  return Rgb{to_channel(hue_channel(p, q, unit_mod(hue + 1.0 / 3.0))),
             to_channel(hue_channel(p, q, unit_mod(hue))),
             to_channel(hue_channel(p, q, unit_mod(hue - 1.0 / 3.0)))};
}

const ThemeColors& default_theme() {
  static const ThemeColors theme{
      "Office",
      {Rgb{0x00, 0x00, 0x00}, Rgb{0xFF, 0xFF, 0xFF}, Rgb{0x44, 0x54, 0x6A}, Rgb{0xE7, 0xE6, 0xE6},
       Rgb{0x44, 0x72, 0xC4}, Rgb{0xED, 0x7D, 0x31}, Rgb{0xA5, 0xA5, 0xA5}, Rgb{0xFF, 0xC0, 0x00},
       Rgb{0x5B, 0x9B, 0xD5}, Rgb{0x70, 0xAD, 0x47}, Rgb{0x05, 0x63, 0xC1}, Rgb{0x95, 0x4F, 0x72}}};
  return theme;
}

const ThemeFonts& default_theme_fonts() {
  static const ThemeFonts fonts{"Office", "Calibri Light", "Calibri", "", "", "", ""};
  return fonts;
}

}  // namespace norva::coremodel
