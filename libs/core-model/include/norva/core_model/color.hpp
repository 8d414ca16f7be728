#pragma once
// Colours of styles, tabs and rules: RGB triples, theme slots with a tint, their hex text forms
// and the built-in theme that stands in when a document has none of its own.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace norva::coremodel {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The twelve colour slots of a theme, in slot order.
enum class ThemeSlot : std::uint8_t {
  Dark1,
  Light1,
  Dark2,
  Light2,
  Accent1,
  Accent2,
  Accent3,
  Accent4,
  Accent5,
  Accent6,
  Hyperlink,
  FollowedHyperlink,
};
inline constexpr std::size_t theme_slot_count = 12;

struct AutoColor {
  friend bool operator==(const AutoColor&, const AutoColor&) = default;
};

// A theme slot with a tint (0 unchanged, negative darkens, positive lightens). Tints compare by
// their bit pattern, so 0.0 and -0.0 are two colours: the style table keys on that identity.
struct ThemeColor {
  ThemeSlot slot = ThemeSlot::Dark1;
  double tint = 0.0;
  friend bool operator==(const ThemeColor& a, const ThemeColor& b) {
    return a.slot == b.slot &&
           std::bit_cast<std::uint64_t>(a.tint) == std::bit_cast<std::uint64_t>(b.tint);
  }
};

using Color = std::variant<AutoColor, Rgb, ThemeColor>;

// Hash consistent with Color equality (the tint hashed by its bits).
std::size_t hash_color(const Color& color);

struct ColorParseError {
  enum class Kind : std::uint8_t { InvalidCharacter, InvalidLength };
  Kind kind;
  std::string input;       // the whole text as given
  std::size_t digits = 0;  // characters after the optional "#", for InvalidLength
  std::string message() const;
};

// Six upper-case hex digits, red, green, blue, without "#".
std::string format_rgb_hex(Rgb rgb);
// "#" optional; 6 digits RRGGBB or 8 digits AARRGGBB (alpha ignored).
std::expected<Rgb, ColorParseError> color_from_hex(std::string_view text);
// DrawingML scheme colour names ("dk1", "tx1", "accent3", "hlink", ...), case-sensitive.
std::optional<ThemeSlot> theme_slot_from_name(std::string_view name);
Rgb apply_tint_to_rgb(Rgb rgb, double tint);

struct ThemeColors {
  std::string name;
  std::array<Rgb, theme_slot_count> slots;
  Rgb slot(ThemeSlot s) const { return slots[static_cast<std::size_t>(s)]; }
};

struct ThemeFonts {
  std::string scheme_name;
  std::string major_latin;
  std::string minor_latin;
  std::string major_east_asian;
  std::string minor_east_asian;
  std::string major_complex_script;
  std::string minor_complex_script;
};

const ThemeColors& default_theme();
const ThemeFonts& default_theme_fonts();

}  // namespace norva::coremodel
