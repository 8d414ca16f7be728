/*
 * Turns cell values into the text a cell shows, decides whether that text fits its column, and
 * gives the text for editing a number. A format code is compiled into a CellFormat,
 * format_cell_value applies it, and fit_display_text or display_too_wide measures the result,
 * narrowing General numbers to shorter forms where that helps. A General number usually stays
 * unrendered in general_number until its text is asked for, so code that reads a FormattedValue
 * must handle both forms. Sheet prefixes and absolute references for formulas are built here as
 * well.
 */
#include "norva/model_sheet/display.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "norva/engine_formula/ast.hpp"
#include "norva/engine_formula/entry.hpp"
#include "norva/engine_formula/numfmt.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::model {
namespace {

using formula::Value;

constexpr std::string_view kGeneral = "General";
constexpr std::string_view kLongDate = "m/d/yyyy";
constexpr std::string_view kClockTime = "h:mm:ss";

// Ids 0 to 58; the aliases (23 to 36 and 50 to 58) repeat codes of their own.
constexpr std::array<std::string_view, 59> kBuiltinFormats = {
    kGeneral,
    "0",
    "0.00",
    "#,##0",
    "#,##0.00",
    "\"$\"#,##0_);\\(\"$\"#,##0\\)",
    "\"$\"#,##0_);[Red]\\(\"$\"#,##0\\)",
    "\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)",
    "\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)",
    "0%",
    "0.00%",
    "0.00E+00",
    "# ?/?",
    "# ?\?/?\?",
    "mm-dd-yy",
    "d-mmm-yy",
    "d-mmm",
    "mmm-yy",
    "h:mm AM/PM",
    "h:mm:ss AM/PM",
    "h:mm",
    kClockTime,
    "m/d/yy h:mm",
    kGeneral,
    kGeneral,
    kGeneral,
    kGeneral,
    kLongDate,
    kLongDate,
    kLongDate,
    kLongDate,
    kLongDate,
    kClockTime,
    kClockTime,
    kLongDate,
    kLongDate,
    kLongDate,
    "#,##0 ;(#,##0)",
    "#,##0 ;[Red](#,##0)",
    "#,##0.00;(#,##0.00)",
    "#,##0.00;[Red](#,##0.00)",
    "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)",
    "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)",
    "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"?\?_);_(@_)",
    "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"?\?_);_(@_)",
    "mm:ss",
    "[h]:mm:ss",
    "mmss.0",
    "##0.0E+0",
    "@",
    kLongDate,
    kLongDate,
    kLongDate,
    kLongDate,
    kLongDate,
    kLongDate,
    kLongDate,
    kLongDate,
    kLongDate,
};

// These three bounds limit what builtin_number_format_id returns to ids 0 to 22 and 37 to 49. The
// code m/d/yyyy stands at alias ids alone, so that lookup finds no id for it.
constexpr std::uint16_t kLastOwnDateTimeId = 22;
constexpr std::uint16_t kFirstOwnAccountingId = 37;
constexpr std::uint16_t kLastOwnId = 49;

constexpr double kLastEditableSerial = 2958465.999999;
// Also sizes kPlainWidths, where the index one above it means "no decimal point".
constexpr std::size_t kMaxGeneralWidth = 11;
constexpr double kDefaultFontSize = 11.0;
// Floor for font_size / 11: a size of 1 gives about 0.09 and is raised to 0.1. It also keeps a
// size of zero from becoming a divisor in narrowed_general.
constexpr double kMinimumScale = 0.1;
// Added to the column width before comparing, so a text that exceeds it by no more than rounding
// in the sums still fits.
constexpr double kWidthTolerance = 0.01;

FormattedValue plain_text(std::string text) {
  FormattedValue out;
  out.rendered = std::move(text);
  return out;
}

FormattedValue from_rendered(formula::FormattedText&& rendered) {
  FormattedValue out;
  out.rendered = std::move(rendered.text);
  out.color = rendered.color;
  out.fill_at = rendered.fill_index;
  out.fill_char = rendered.fill_char;
  out.general = rendered.is_general;
  return out;
}

// rendered stays empty: text() or fit_text lays the number out when needed, and a caller that
// needs just the width can do without the text.
FormattedValue general_number_value(double x) {
  FormattedValue out;
  out.general_number.emplace(x);
  out.general = true;
  return out;
}

// A General text as a string: copied whole, as a copy of its size would branch on a size that
// varies from cell to cell.
std::string general_string(const formula::GeneralText& text) {
  std::string out;
  out.resize_and_overwrite(formula::GeneralText::kCapacity, [&](char* data, std::size_t) {
    // Copies kCapacity bytes whatever the size, so the view must begin a buffer of at least that
    // length. The size returned below then cuts the string to the real text.
    std::memcpy(data, text.view().data(), formula::GeneralText::kCapacity);
    return text.size();
  });
  return out;
}

FormattedValue format_scalar(const Value& value, const formula::CompiledCode& code) {
  switch (value.kind()) {
    case formula::ValueKind::Empty:
    case formula::ValueKind::Array:
      return {};
    case formula::ValueKind::Number: {
      if (code.general) return general_number_value(value.number());
      auto rendered = formula::format_number(value.number(), code);
      if (!rendered) {
        // The flag, not the text, is what fit_text looks at: an overflow counts as too wide in a
        // column of any width.
        FormattedValue overflow = plain_text(std::string(kOverflowText));
        overflow.overflow = true;
        return overflow;
      }
      return from_rendered(std::move(*rendered));
    }
    case formula::ValueKind::Text:
      // Reached just by text without a format, as format_cell_value sends formatted text through
      // format_text first.
      return plain_text(value.as_text());
    case formula::ValueKind::Bool:
      return plain_text(value.as_bool() ? "TRUE" : "FALSE");
    case formula::ValueKind::Error:
      return plain_text(std::string(formula::error_text(value.error())));
  }
  return {};
}

// Rows and columns count from zero: row 0, column 0 gives $A$1. The sum is made in 64 bits so that
// the largest row number cannot wrap to 0.
void append_absolute_cell(std::string& out, std::uint32_t row, std::uint32_t column) {
  out += '$';
  formula::append_column_letters(out, column);
  out += '$';
  out += std::to_string(std::uint64_t{row} + 1);
}

// The code lower-cased without quoted texts, escapes and brackets (an elapsed-time bracket
// leaves its "["): what decides the editable form of a number.
std::string edit_skeleton(std::string_view c) {
  // For example, [Red]0.00% becomes 0.00%, and [h]:mm becomes [:mm, whose bracket later tells
  // number_edit_text that the code shows elapsed time.
  std::string skeleton;
  for (std::size_t i = 0; i < c.size(); ++i) {
    const char ch = c[i];
    if (ch == '"') {
      const std::size_t close = c.find('"', i + 1);
      // A quote without its partner swallows the rest of the code: i moves to the end and the loop
      // stops.
      i = close == std::string_view::npos ? c.size() : close;
    } else if (ch == '*' || ch == '\\' || ch == '_') {
      // Skips the character that the mark applies to, so an escaped d is not taken for a day.
      ++i;
    } else if (ch == '[') {
      const std::size_t close = c.find(']', i + 1);
      // Setting bit 0x20 lowers an ASCII letter, so [H] counts like [h]. The bounds test covers a
      // code that ends in "[".
      const char first = i + 1 < c.size() ? static_cast<char>(c[i + 1] | 0x20) : '\0';
      if (first == 'h' || first == 'm' || first == 's') skeleton += '[';
      i = close == std::string_view::npos ? c.size() : close;
    } else {
      skeleton += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch | 0x20) : ch;
    }
  }
  return skeleton;
}

}  // namespace

std::string FormattedValue::text() const& {
  return general_number ? general_string(general_number->text()) : rendered;
}

// On an expiring value the rendered text is moved out instead of copied; a General number's text
// is built afresh either way.
std::string FormattedValue::text() && {
  return general_number ? general_string(general_number->text()) : std::move(rendered);
}

std::optional<std::string_view> builtin_number_format(std::uint16_t id) {
  if (id >= kBuiltinFormats.size()) return std::nullopt;
  return kBuiltinFormats[id];
}

// General matches in any mix of ASCII case, the other codes byte for byte. A code that is not
// built in gives no id.
std::optional<std::uint16_t> builtin_number_format_id(std::string_view code) {
  if (code.size() == kGeneral.size() &&
      std::equal(code.begin(), code.end(), kGeneral.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? a | 0x20 : a) == (b >= 'A' && b <= 'Z' ? b | 0x20 : b);
      })) {
    return 0;
  }
  for (std::uint16_t id = 0; id <= kLastOwnId; ++id) {
    if (id > kLastOwnDateTimeId && id < kFirstOwnAccountingId) continue;
    if (kBuiltinFormats[id] == code) return id;
  }
  return std::nullopt;
}

// Does the work that depends on the code alone, so that a CellFormat can be reused for many cells,
// both for display and for editing.
CellFormat compile_cell_format(std::string_view code) {
  return CellFormat{std::string(code), formula::compile_code(code), edit_skeleton(code)};
}

// Tries the entry returned last before searching the map, which pays off in runs of cells with one
// code. last_ holds the address of an entry, so formats_ must be a container that leaves its
// entries in place when others are added.
const CellFormat& CellFormatCache::get(std::string_view code) {
  if (last_ != nullptr && last_->first == code) return last_->second;
  auto found = formats_.find(code);
  if (found == formats_.end()) {
    found = formats_.emplace(std::string(code), compile_cell_format(code)).first;
  }
  last_ = &*found;
  return found->second;
}

// Compiles the code on each call; with many cells of one code, the overload that takes a
// CellFormat avoids this. No code means General.
FormattedValue format_cell_value(const Value& value, std::optional<std::string_view> code) {
  if (!code) return format_cell_value(value, nullptr);
  const CellFormat format = compile_cell_format(*code);
  return format_cell_value(value, &format);
}

FormattedValue format_cell_value(const Value& value, const CellFormat* format) {
  if (value.is_number() && (!format || format->compiled.general)) {
    return general_number_value(value.number());
  }
  const Value* scalar = &value;
  static const Value empty_array_error(formula::ErrorKind::Value);
  if (value.is_array()) {
    const auto& data = value.array().data;
    // An array shows its first element. An empty array, or one that starts with another array,
    // shows the Value error instead.
    scalar = data.empty() || data.front().is_array() ? &empty_array_error : &data.front();
  }
  // Without a section for texts format_text gives the text unchanged, as the display shows it.
  if (scalar->is_text() && format) {
    return from_rendered(formula::format_text(scalar->as_text(), format->compiled));
  }
  static const formula::CompiledCode general = formula::compile_code(kGeneral);
  return format_scalar(*scalar, format ? format->compiled : general);
}

std::string format_cell_value_text(const Value& value, std::optional<std::string_view> code) {
  return format_cell_value(value, code).text();
}

// Estimates a width in units of a plain digit: "Mr." gives 1.5 + 0.6 + 0.5 = 2.6.
double display_text_width(std::string_view text) {
  // The width of each ASCII character, looked up rather than searched for.
  static constexpr auto kAsciiWidths = [] {
    std::array<double, 0x80> widths{};
    for (std::size_t c = 0; c < widths.size(); ++c)
      widths[c] = c >= 'A' && c <= 'Z' ? 1.2 : 1.0;
    for (char c : std::string_view("!',.:;Iijl|"))
      widths[static_cast<unsigned char>(c)] = 0.5;
    for (char c : std::string_view(" ()-/frt"))
      widths[static_cast<unsigned char>(c)] = 0.6;
    for (char c : std::string_view("%@MWmw"))
      widths[static_cast<unsigned char>(c)] = 1.5;
    return widths;
  }();
  double width = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      width += kAsciiWidths[byte];
      ++i;
      continue;
    }
    const auto step = platform::next_scalar(text, i);
    i += step.length;
    const char32_t c = step.scalar;
    // Capitals beyond ASCII weigh as much as most ASCII ones: É counts 1.2, é 1.0. The comparison
    // comes first and spares lower scalars the category lookup.
    width += c >= 0xC0 && platform::general_category(c) == "Lu" ? 1.2 : 1.0;
  }
  return width;
}

namespace {

// The widths of plain General texts, [with a minus sign][digits before the point][digits after
// it, or kMaxGeneralWidth + 1 without a point], each summed in display_text_width's order: looked
// up, the sign of a number is not a branch.
constexpr auto kPlainWidths = [] {
  std::array<std::array<std::array<double, kMaxGeneralWidth + 2>, kMaxGeneralWidth + 2>, 2>
      widths{};
  for (std::size_t negative = 0; negative < 2; ++negative) {
    for (std::size_t before = 0; before <= kMaxGeneralWidth + 1; ++before) {
      for (std::size_t after = 0; after <= kMaxGeneralWidth + 1; ++after) {
        double width = 0;
        if (negative) width += 0.6;
        for (std::size_t i = 0; i < before; ++i)
          width += 1.0;
        // With after at 12 there is no point, so neither the point nor any digit after it is
        // added.
        if (after <= kMaxGeneralWidth) width += 0.5;
        for (std::size_t i = 0; i < after && after <= kMaxGeneralWidth; ++i)
          width += 1.0;
        widths[negative][before][after] = width;
      }
    }
  }
  return widths;
}();

// point is the index of the decimal point, or the size when there is none. "-12.5" has size 5 and
// point 3, so it reads [1][2][1], which is 0.6 + 2 + 0.5 + 1 = 4.1. "12" has point 2 and reads
// [0][2][12]. A size above 12 could index past the table.
double plain_number_width(bool negative, std::size_t size, std::size_t point) {
  const std::size_t sign = negative ? 1 : 0;
  return kPlainWidths[sign][point - sign][point < size ? size - point - 1 : kMaxGeneralWidth + 1];
}

// display_text_width(text) of a text that a General section wrote, which may hold more than the
// number.
double general_text_width(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  // Keeps the indices inside kPlainWidths; a longer text is measured character by character.
  if (text.size() > kMaxGeneralWidth + 1) return display_text_width(text);
  std::size_t point = text.size();
  for (std::size_t i = negative ? 1 : 0; i < text.size(); ++i) {
    const char c = text[i];
    // Accepts the first point alone. A second one fails the digit test below, and the text is then
    // measured as ordinary text.
    if (c == '.' && point == text.size()) {
      point = i;
    } else if (c < '0' || c > '9') {
      return display_text_width(text);
    }
  }
  return plain_number_width(negative, text.size(), point);
}

// display_text_width of a General text of a number of that sign, read from its shape (the
// characters only of a scientific text).
[[gnu::always_inline]] inline double general_text_width(bool negative,
                                                        const formula::GeneralText& shape) {
  if (shape.is_scientific()) return display_text_width(shape.view());
  return plain_number_width(negative, shape.size(), shape.point());
}

// display_text_width of the number's own General text, laid out only when scientific.
[[gnu::always_inline]] inline double own_general_width(const formula::GeneralNumber& general) {
  if (general.is_scientific()) return display_text_width(general.text().view());
  return plain_number_width(general.negative(), general.size(), general.point());
}

// The widest General text of the number that fits, or none; with kLayOut false only its shape.
template <bool kLayOut>
[[gnu::always_inline]] inline formula::GeneralText narrowed_general(
    const formula::GeneralNumber& general, double column_width, double scale, double limit) {
  // Whole columns, at most kMaxGeneralWidth: compared rather than floored, as floor is a call.
  const double columns = scale == 1 ? column_width : column_width / scale;
  // The negated test also sends a NaN width to 0, and the upper clamp keeps the cast in range:
  // 8.43 columns give 8, 40 give 11.
  const std::size_t widest = !(columns >= 1) ? 0
                             : columns >= static_cast<double>(kMaxGeneralWidth)
                                 ? kMaxGeneralWidth
                                 : static_cast<std::size_t>(columns);
  // Goes from wide to narrow, so the first candidate that fits is the longest. An empty candidate
  // means no form for that width, and the search goes on. With widest at 0 the loop does not run
  // and the result is empty.
  for (std::size_t width = widest; width >= 1; --width) {
    const formula::GeneralText candidate = kLayOut ? general.fit(width) : general.fit_shape(width);
    if (candidate.size() > 0 &&
        general_text_width(general.negative(), candidate) * scale <= limit) {
      return candidate;
    }
  }
  return {};
}

// fit_display_text, with kLayOut false leaving out the text shown: general then holds a shape.
template <bool kLayOut>
FittedText fit_text(const FormattedValue& formatted, double number, double column_width,
                    double font_size) {
  FittedText fitted{formatted.rendered, {}, false, false};
  if (formatted.overflow) {
    fitted.too_wide = true;
    return fitted;
  }
  // The default size scales by exactly 1: the divisions by the scale are left out.
  const double scale =
      font_size == kDefaultFontSize ? 1 : std::max(font_size / kDefaultFontSize, kMinimumScale);
  const double limit = column_width + kWidthTolerance;
  if (formatted.general_number) {
    const formula::GeneralNumber& general = *formatted.general_number;
    // Written as a negated comparison, so a NaN width counts as not fitting.
    if (!(own_general_width(general) * scale <= limit)) {
      fitted.general = narrowed_general<kLayOut>(general, column_width, scale, limit);
      fitted.narrowed = fitted.general.size() > 0;
      fitted.too_wide = !fitted.narrowed;
    }
    // A text that fits unchanged is laid out just for fit_display_text; display_too_wide needs the
    // flag alone.
    if (kLayOut && !fitted.narrowed) fitted.general = general.text();
    return fitted;
  }
  const double width = formatted.general ? general_text_width(formatted.rendered)
                                         : display_text_width(formatted.rendered);
  if (width * scale <= limit) return fitted;
  // Here a General section was rendered as text, possibly with more than the number in it. The
  // narrowed form is built from the number itself and takes the place of that whole text.
  if (formatted.general) {
    fitted.general =
        narrowed_general<kLayOut>(formula::GeneralNumber(number), column_width, scale, limit);
    fitted.narrowed = fitted.general.size() > 0;
  }
  fitted.too_wide = !fitted.narrowed;
  return fitted;
}

}  // namespace

// number must be the value behind formatted. It is used when a rendered General text has to be
// narrowed; a general_number brings its own value.
FittedText fit_display_text(const FormattedValue& formatted, double number, double column_width,
                            double font_size) {
  return fit_text<true>(formatted, number, column_width, font_size);
}

bool display_too_wide(const FormattedValue& formatted, double number, double column_width,
                      double font_size) {
  return fit_text<false>(formatted, number, column_width, font_size).too_wide;
}

std::optional<std::string> number_edit_text(double x, std::optional<std::string_view> code) {
  if (!code) return std::nullopt;
  const CellFormat format = compile_cell_format(*code);
  return number_edit_text(x, &format);
}

// Gives an editable text for date and percent formats, and just when typing it back yields the
// very same number. Otherwise the result is empty and the choice of another form is the caller's.
std::optional<std::string> number_edit_text(double x, const CellFormat* format) {
  if (!format) return std::nullopt;
  const std::string& skeleton = format->edit_skeleton;
  std::string text;
  if (format->compiled.date) {
    // The bracket left by edit_skeleton marks elapsed time, which none of the three patterns below
    // can express.
    if (skeleton.find('[') != std::string::npos) return std::nullopt;
    // Negative numbers fail the first test, and so does NaN, for which a plain x < 0 would be
    // false.
    if (!(x >= 0) || x > kLastEditableSerial) return std::nullopt;
    // The three edit patterns, compiled once: a column of dates edits each cell by one.
    static const formula::CompiledCode kTime = formula::compile_code("h:mm:ss AM/PM");
    static const formula::CompiledCode kDate = formula::compile_code(kLongDate);
    static const formula::CompiledCode kDateTime =
        formula::compile_code(std::string(kLongDate) + " h:mm:ss AM/PM");
    // A d, a y or three m's in a row mean a date; m or mm alone could be minutes and does not
    // count.
    const bool has_date = skeleton.find_first_of("dy") != std::string::npos ||
                          skeleton.find("mmm") != std::string::npos;
    // With h:mm, 0.5 takes the time and 1.5 date and time; with m/d/yyyy, 45000 takes the date
    // alone. The time is tested first, so 0 under h:mm stays a time although it is a whole number.
    const formula::CompiledCode& pattern = !has_date && x < 1   ? kTime
                                           : x == std::floor(x) ? kDate
                                                                : kDateTime;
    auto rendered = formula::format_number(x, pattern);
    if (!rendered) return std::nullopt;
    text = std::move(rendered->text);
  } else {
    if (skeleton.find('%') == std::string::npos) return std::nullopt;
    // The rounding removes noise from the multiplication: 100 * 0.07 is 7.000000000000001 in
    // binary and becomes 7%.
    text = formula::number_to_text(formula::round_to_15_digits(100 * x)) + "%";
  }
  const auto typed = formula::parse_typed_input(text);
  // Compares bits, so digits lost in the text, or a zero whose sign changed, make the text
  // unusable for editing.
  if (!typed || std::bit_cast<std::uint64_t>(typed->value) != std::bit_cast<std::uint64_t>(x)) {
    return std::nullopt;
  }
  return text;
}

bool is_date_format_code(std::string_view code) {
  return formula::is_date_format(code);
}

// The result is a prefix that goes straight before a cell reference, as consolidate uses it.
std::string quote_sheet_name(std::string_view sheet) {
  std::string out;
  formula::append_sheet_prefix(out, sheet, std::nullopt);
  return out;
}

// Takes inclusive corners counted from zero and does not reorder them. Rows 0 to 1 and columns 0
// to 1 give $A$1:$B$2, and a single cell gives $A$1. Full rows 2 to 4 give $3:$5, the full column
// 1 gives $B:$B. A range over the whole sheet takes the row form, as that is tested first.
std::string a1_range_text(std::uint32_t r0, std::uint32_t c0, std::uint32_t r1, std::uint32_t c1) {
  std::string out;
  if (c0 == 0 && c1 == formula::kLastCol) {
    out += '$';
    out += std::to_string(std::uint64_t{r0} + 1);
    out += ":$";
    out += std::to_string(std::uint64_t{r1} + 1);
  } else if (r0 == 0 && r1 == formula::kLastRow) {
    out += '$';
    formula::append_column_letters(out, c0);
    out += ":$";
    formula::append_column_letters(out, c1);
  } else {
    append_absolute_cell(out, r0, c0);
    if (r0 != r1 || c0 != c1) {
      out += ':';
      append_absolute_cell(out, r1, c1);
    }
  }
  return out;
}

}  // namespace norva::model
