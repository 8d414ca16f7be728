/*
 * Gives cell styles small ids by storing one copy per distinct key, and merges a patch style over
 * a base. StyleTable keeps the styles in styles_, where the position is the id, and index_ maps a
 * key's hash to the ids that have it. Interning looks up first and appends on a miss, and
 * truncation undoes appends from the back. The constructor puts the default style at id 0, on
 * which the fallback of style_by_id and the floor in truncate depend.
 */
#include "norva/model_sheet/style.hpp"

#include <algorithm>
#include <functional>
#include <string_view>
#include <tuple>
#include <utility>

namespace norva::model {

namespace {

struct KeyHasher {
  std::size_t h = 0xCBF29CE484222325ull;

  // Both uses of h on the right are the old state, so the result depends on order: the same border
  // on the left or on the right gives a different sequence.
  void mix(std::size_t v) { h = (h ^ v) * 0x100000001B3ull + (h >> 29); }

  template <typename T>
  void add(const std::optional<T>& field) {
    // Set and unset feed different sequences, so unset, false and true stay apart: 0x5A5A alone, 1
    // then 2, and 1 then 3.
    if (!field) {
      mix(0x5A5A);
      return;
    }
    mix(1);
    add_value(*field);
  }

  void add_value(bool v) { mix(v ? 3 : 2); }
  void add_value(std::uint32_t v) { mix(v); }
  void add_value(std::uint8_t v) { mix(v); }
  // Going through uint16_t avoids sign extension: -90 is mixed as 65446.
  void add_value(std::int16_t v) { mix(static_cast<std::uint16_t>(v)); }
  template <typename E>
  requires std::is_enum_v<E>
  void add_value(E v) { mix(static_cast<std::size_t>(v)); }
  void add_value(const std::string& v) { mix(std::hash<std::string_view>{}(v)); }
  void add_value(const Color& v) { mix(hash_color(v)); }
  void add_value(const FontFace& v) {
    mix(v.index());
    if (const auto* named = std::get_if<NamedFont>(&v)) {
      add_value(named->name);
    } else {
      add_value(std::get<ThemeFontSlot>(v));
    }
  }
  void add_value(const BorderSide& v) {
    add_value(v.style);
    add_value(v.color);
  }
  void add_value(const Fill& v) {
    mix(v.index());
    if (const auto* solid = std::get_if<SolidFill>(&v)) {
      add_value(solid->color);
    } else if (const auto* pattern = std::get_if<PatternFill>(&v)) {
      add_value(pattern->pattern);
      add(pattern->fg);
      add(pattern->bg);
    }
  }
};

// The key fields in one place, so that the hash and the comparison cannot drift apart.
auto key_tie(const CellStyle& s) {
  // The tuple holds references into the style. Run properties not listed here, such as small_caps,
  // do not count: styles that differ only there share an id, and the copy stored first is kept.
  const RunProperties& f = s.font;
  const Borders& b = s.borders;
  const Alignment& a = s.alignment;
  return std::tie(s.number_format, f.font, f.size, f.bold, f.italic, f.underline, f.strike, f.color,
                  f.highlight, f.vertical_align, s.fill, b.left, b.right, b.top, b.bottom,
                  b.diagonal_up, b.diagonal_down, a.horizontal, a.vertical, a.wrap_text, a.indent,
                  a.shrink_to_fit, a.text_rotation, s.protection.locked, s.protection.hidden,
                  s.underline_accounting);
}

// Every optional field of a style at the depth at which a patch replaces it.
template <typename Style>
auto overlay_tie(Style& s) {
  // Style may be const or not, so one list serves both patch and target and the positions line up.
  // A border side or a fill is replaced whole.
  auto& f = s.font;
  auto& b = s.borders;
  auto& a = s.alignment;
  return std::tie(f.font, f.size, f.bold, f.italic, f.underline, f.strike, f.color, f.highlight,
                  f.vertical_align, f.small_caps, f.all_caps, f.double_strike, f.char_spacing,
                  f.scale, f.kerning, f.position, f.outline, f.shadow, f.emboss, f.imprint,
                  f.hidden, f.rtl, s.fill, b.left, b.right, b.top, b.bottom, b.diagonal_up,
                  b.diagonal_down, a.horizontal, a.vertical, a.wrap_text, a.indent, a.shrink_to_fit,
                  a.text_rotation, s.number_format, s.protection.locked, s.protection.hidden,
                  s.underline_accounting);
}

template <typename T>
void overlay_field(std::optional<T>& base, const std::optional<T>& patch) {
  // An unset patch field means "keep", so a patch can turn bold to false but cannot unset it.
  if (patch) base = patch;
}

}  // namespace

std::size_t style_key_hash(const CellStyle& style) {
  KeyHasher hasher;
  std::apply([&](const auto&... field) { (hasher.add(field), ...); }, key_tie(style));
  return hasher.h;
}

bool style_key_equal(const CellStyle& a, const CellStyle& b) {
  return key_tie(a) == key_tie(b);
}

bool font_is_default(const RunProperties& font) {
  return font == RunProperties{};
}
bool borders_is_empty(const Borders& borders) {
  return borders == Borders{};
}
bool style_part_is_default(const Alignment& alignment) {
  return alignment == Alignment{};
}

CellStyle overlay_style(const CellStyle& base, const CellStyle& patch) {
  CellStyle out = base;
  // Holds references into out, so assigning through the tuple changes the result itself.
  auto into = overlay_tie(out);
  auto from = overlay_tie(patch);
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (overlay_field(std::get<I>(into), std::get<I>(from)), ...);
  }
  (std::make_index_sequence<std::tuple_size_v<decltype(into)>>{});
  return out;
}

const CellStyle& default_style() {
  static const CellStyle style{};
  return style;
}

StyleTable::StyleTable() {
  intern_style(default_style());
}

std::optional<StyleId> StyleTable::find_style(const CellStyle& style) const {
  auto [first, last] = index_.equal_range(style_key_hash(style));
  for (auto it = first; it != last; ++it) {
    // Different keys can share a hash, so the full key decides.
    if (style_key_equal(styles_[it->second], style)) return it->second;
  }
  return std::nullopt;
}

StyleId StyleTable::intern_style(const CellStyle& style) {
  if (auto found = find_style(style)) return *found;
  // Taken before the append, so it is the new style's position: with three styles stored, the new
  // id is 3.
  auto id = static_cast<StyleId>(styles_.size());
  styles_.push_back(style);
  try {
    index_.emplace(style_key_hash(style), id);
  } catch (...) {
    // Out of memory the table stays whole: a style its key cannot find would be stored twice.
    styles_.pop_back();
    throw;
  }
  return id;
}

// Drops from the back so that the remaining ids keep their meaning. With five styles and a count
// of 2, ids 4, 3 and 2 go; a count of 0 still keeps the default.
void StyleTable::truncate(std::size_t count) noexcept {
  while (styles_.size() > std::max<std::size_t>(count, 1)) {
    const auto id = static_cast<StyleId>(styles_.size() - 1);
    // The index entry is found from the style's own hash, so it has to go before the style is
    // popped. The entry made by own_default_style has none, and the loop then erases nothing.
    auto [first, last] = index_.equal_range(style_key_hash(styles_.back()));
    for (auto it = first; it != last; ++it) {
      if (it->second != id) continue;
      index_.erase(it);
      break;
    }
    if (own_default_ == id) own_default_.reset();
    styles_.pop_back();
  }
}

// Adds a second copy of the default under its own id and reuses it on later calls. It bypasses
// index_, so looking up the default style still gives 0.
StyleId StyleTable::own_default_style() {
  if (!own_default_) {
    styles_.push_back(default_style());
    own_default_ = static_cast<StyleId>(styles_.size() - 1);
  }
  return *own_default_;
}

const CellStyle& StyleTable::style_by_id(StyleId id) const {
  return id < styles_.size() ? styles_[id] : styles_.front();
}

// Each position in ids belongs to the same position in the input. For A, default, A with A unlike
// the default, the ids are 1, 0, 1.
StyleTableFromList style_table_from_list(const std::vector<CellStyle>& styles) {
  StyleTableFromList out;
  out.ids.reserve(styles.size());
  for (const CellStyle& style : styles)
    out.ids.push_back(out.table.intern_style(style));
  return out;
}

}  // namespace norva::model
