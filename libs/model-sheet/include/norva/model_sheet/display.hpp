#pragma once
// Cell display: the text a cell value shows under the number-format code of its style, fitted to
// its column; the text the cell editor starts with for a literal number; and the built-in
// number-format ids of workbook files, both ways; the reference texts of generated formulas.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "norva/engine_formula/numfmt.hpp"
#include "norva/engine_formula/value.hpp"

namespace norva::model {

// The code of a built-in id (a constant), or none for ids from 59 on.
std::optional<std::string_view> builtin_number_format(std::uint16_t id);
// The id of a code among the table's own entries (not the aliases), compared byte for byte
// except that "General" may be written in any case.
std::optional<std::uint16_t> builtin_number_format_id(std::string_view code);

inline constexpr std::string_view kOverflowText = "#####";

struct FormattedValue {
  // The text of any value but a number shown in General, whose text general_number lays out
  // only when asked: a display that narrows the number never shows it.
  std::string rendered;
  std::optional<std::uint32_t> color;  // 0xRRGGBB
  std::size_t fill_at = 0;             // in characters of text; meaningful only with fill_char
  std::optional<char32_t> fill_char;
  bool general = false;   // a General rendering, which may be narrowed to fit its column
  bool overflow = false;  // the number cannot be shown in the code: text is "#####"
  // A number shown in General, whose digits narrowing reads again.
  std::optional<formula::GeneralNumber> general_number;

  std::string text() const&;
  std::string text() &&;

  bool operator==(const FormattedValue&) const = default;
};

// A number-format code with its compiled form, so that displaying many cells reads each code
// once.
struct CellFormat {
  std::string code;
  formula::CompiledCode compiled;
  std::string edit_skeleton;  // what decides the text a literal number is edited as
};
CellFormat compile_cell_format(std::string_view code);

// The compiled codes met so far, keyed by code text. References stay valid while the cache
// lives.
class CellFormatCache {
 public:
  CellFormatCache() = default;
  // A copy would remember an entry of the original.
  CellFormatCache(const CellFormatCache&) = delete;
  CellFormatCache& operator=(const CellFormatCache&) = delete;

  const CellFormat& get(std::string_view code);

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  std::unordered_map<std::string, CellFormat, Hash, std::equal_to<>> formats_;
  // Neighbouring cells mostly share their format: the last entry found is tried before the hash.
  const std::pair<const std::string, CellFormat>* last_ = nullptr;
};

// No code means General.
FormattedValue format_cell_value(const formula::Value& value, std::optional<std::string_view> code);
FormattedValue format_cell_value(const formula::Value& value, const CellFormat* format);
std::string format_cell_value_text(const formula::Value& value,
                                   std::optional<std::string_view> code);

// A formatted value in its column: its own text, or a narrower General text of its number.
struct FittedText {
  std::string_view own;          // the formatted value's rendered text, viewed
  formula::GeneralText general;  // shown instead of own when not empty: a General number's text
  bool narrowed = false;         // general is narrower than the number's own text
  bool too_wide = false;         // the text shown does not fit the column

  std::string_view text() const { return general.size() > 0 ? general.view() : own; }
};

// The result views formatted.rendered, so it is read while formatted lives.
FittedText fit_display_text(const FormattedValue& formatted, double number, double column_width,
                            double font_size);
// fit_display_text(...).too_wide, without laying out the text shown.
bool display_too_wide(const FormattedValue& formatted, double number, double column_width,
                      double font_size);

// Width in character units: narrow punctuation 0.5, "(" and the like 0.6, "M" and "W" 1.5,
// other capitals 1.2, anything else 1.
double display_text_width(std::string_view text);

// The text that, typed, gives exactly x back under a date, time or percent code; none otherwise.
std::optional<std::string> number_edit_text(double x, std::optional<std::string_view> code);
std::optional<std::string> number_edit_text(double x, const CellFormat* format);

bool is_date_format_code(std::string_view code);

// The sheet part of a reference in generated formulas: Sheet1!, 'My Sheet'!, 'Bob''s'!.
std::string quote_sheet_name(std::string_view sheet);
// Absolute A1 text of a 0-based range: $A$1, $A$1:$C$5, $B:$D for whole columns, $3:$5 for whole
// rows (tested first, so the whole sheet is $1:$1048576).
std::string a1_range_text(std::uint32_t r0, std::uint32_t c0, std::uint32_t r1, std::uint32_t c1);

}  // namespace norva::model
