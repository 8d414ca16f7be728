#pragma once
// Cell styles and the workbook's interned style table. Every distinct style is stored once and
// named by a StyleId; id 0 is the default style with no field set. The table only grows.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "norva/model_sheet/color.hpp"

namespace norva::model {

using StyleId = std::uint32_t;

enum class ThemeFontSlot : std::uint8_t {
  MajorLatin,
  MinorLatin,
  MajorEastAsian,
  MinorEastAsian,
  MajorComplexScript,
  MinorComplexScript,
};

struct NamedFont {
  std::string name;
  friend bool operator==(const NamedFont&, const NamedFont&) = default;
};
using FontFace = std::variant<NamedFont, ThemeFontSlot>;

enum class UnderlineStyle : std::uint8_t { None, Single, Double, Dotted, Dashed, Wavy, Words };
enum class VerticalRun : std::uint8_t { Baseline, Superscript, Subscript };

// The font of a style or text run: 22 fields, each absent or set. `size` is in hundredths of a
// point.
struct RunProperties {
  std::optional<FontFace> font;
  std::optional<std::uint32_t> size;
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<UnderlineStyle> underline;
  std::optional<bool> strike;
  std::optional<Color> color;
  std::optional<Color> highlight;
  std::optional<VerticalRun> vertical_align;
  std::optional<bool> small_caps;
  std::optional<bool> all_caps;
  std::optional<bool> double_strike;
  std::optional<std::int32_t> char_spacing;
  std::optional<std::uint16_t> scale;
  std::optional<std::uint32_t> kerning;
  std::optional<std::int32_t> position;
  std::optional<bool> outline;
  std::optional<bool> shadow;
  std::optional<bool> emboss;
  std::optional<bool> imprint;
  std::optional<bool> hidden;
  std::optional<bool> rtl;
  friend bool operator==(const RunProperties&, const RunProperties&) = default;
};

enum class FillPattern : std::uint8_t {
  DarkGray,
  MediumGray,
  LightGray,
  Gray125,
  Gray0625,
  DarkHorizontal,
  DarkVertical,
  DarkDown,
  DarkUp,
  DarkGrid,
  DarkTrellis,
  LightHorizontal,
  LightVertical,
  LightDown,
  LightUp,
  LightGrid,
  LightTrellis,
};

struct NoFill {
  friend bool operator==(const NoFill&, const NoFill&) = default;
};
struct SolidFill {
  Color color;
  friend bool operator==(const SolidFill&, const SolidFill&) = default;
};
struct PatternFill {
  FillPattern pattern = FillPattern::DarkGray;
  std::optional<Color> fg;
  std::optional<Color> bg;
  friend bool operator==(const PatternFill&, const PatternFill&) = default;
};
using Fill = std::variant<NoFill, SolidFill, PatternFill>;

enum class BorderStyle : std::uint8_t { Thin, Medium, Thick, Dashed, Dotted, Double, Hair };

struct BorderSide {
  BorderStyle style = BorderStyle::Thin;
  Color color;
  friend bool operator==(const BorderSide&, const BorderSide&) = default;
};

struct Borders {
  std::optional<BorderSide> left;
  std::optional<BorderSide> right;
  std::optional<BorderSide> top;
  std::optional<BorderSide> bottom;
  std::optional<BorderSide> diagonal_up;
  std::optional<BorderSide> diagonal_down;
  friend bool operator==(const Borders&, const Borders&) = default;
};

enum class HorizontalAlignment : std::uint8_t { General, Left, Center, Right, Fill, Justify };
enum class VerticalAlignment : std::uint8_t { Top, Center, Bottom };

struct Alignment {
  std::optional<HorizontalAlignment> horizontal;
  std::optional<VerticalAlignment> vertical;
  std::optional<bool> wrap_text;
  std::optional<std::uint8_t> indent;
  std::optional<bool> shrink_to_fit;
  std::optional<std::int16_t> text_rotation;
  friend bool operator==(const Alignment&, const Alignment&) = default;
};

struct Protection {
  std::optional<bool> locked;
  std::optional<bool> hidden;
  friend bool operator==(const Protection&, const Protection&) = default;
};

struct CellStyle {
  RunProperties font;
  std::optional<Fill> fill;
  Borders borders;
  Alignment alignment;
  std::optional<std::string> number_format;
  Protection protection;
  std::optional<bool> underline_accounting;
  // Full equality of every field; the table's identity is the narrower style key.
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

// The style key decides identity in the table: every field but the thirteen font fields from
// `small_caps` to `rtl`. Neither function allocates.
std::size_t style_key_hash(const CellStyle& style);
bool style_key_equal(const CellStyle& a, const CellStyle& b);

bool font_is_default(const RunProperties& font);
bool borders_is_empty(const Borders& borders);
bool style_part_is_default(const Alignment& alignment);

// Every field the patch sets replaces the base's: font, alignment and protection field by field,
// borders side by side, fill, number format and accounting underline whole.
CellStyle overlay_style(const CellStyle& base, const CellStyle& patch);

class StyleTable {
 public:
  // Holds only the default style, as id 0.
  StyleTable();

  // The id of a style with an equal key, appending the style when there is none.
  StyleId intern_style(const CellStyle& style);
  // The id of a style with an equal key, or none; never changes the table.
  std::optional<StyleId> find_style(const CellStyle& style) const;
  // An id that shows the default style as a cell's own, over its row's and column's styles (a
  // cell a file stores without a style under a styled column); appended on first use, and never
  // the answer of `intern_style` or `find_style`.
  StyleId own_default_style();
  // The stored style, or the default style for an id beyond the table.
  const CellStyle& style_by_id(StyleId id) const;
  std::size_t size() const { return styles_.size(); }
  // Drops the styles from id `count` on, which nothing may name any longer: what a command that
  // failed added.
  void truncate(std::size_t count) noexcept;
  const std::vector<CellStyle>& styles() const { return styles_; }

  friend bool operator==(const StyleTable& a, const StyleTable& b) {
    return a.styles_ == b.styles_;
  }

 private:
  std::vector<CellStyle> styles_;
  // Key hash to the ids stored under it; the key itself is compared against `styles_`.
  std::unordered_multimap<std::size_t, StyleId> index_;
  std::optional<StyleId> own_default_;
};

// A new table and one id per entry, in input order (entries with equal keys share the first id).
struct StyleTableFromList {
  StyleTable table;
  std::vector<StyleId> ids;
};
StyleTableFromList style_table_from_list(const std::vector<CellStyle>& styles);

const CellStyle& default_style();

}  // namespace norva::model
