#pragma once
// Number-format codes ("#,##0.00", "0%", "m/d/yy h:mm", "#,##0 ;[Red](#,##0)"): compiling a code
// into sections of tokens, choosing the section for a number, and rendering numbers, dates, times
// and texts through it. Number text never follows the machine's locale: "." is the decimal
// point, "," the grouping separator and "-" the minus sign; only month and weekday names follow
// a German or Austrian locale written in the code.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "norva/engine_formula/value.hpp"

namespace norva::formula {

enum class FormatTokenKind : std::uint8_t {
  Literal,
  Digit,
  Point,
  Comma,
  PercentSign,
  Exponent,
  Slash,
  At,
  General,
  DatePart,
  Elapsed,
  AmPm,
  FillChar,
};

struct FormatToken {
  FormatTokenKind kind = FormatTokenKind::Literal;
  std::string text;         // Literal, AmPm (as written)
  char32_t character = 0;   // Digit placeholder ('0', '#', '?'), FillChar character
  bool plus = false;        // Exponent: "E+" rather than "E-"
  char letter = 0;          // DatePart (y, m, d, h, s), Elapsed (h, m, s)
  std::uint32_t count = 0;  // DatePart, Elapsed: length of the letter run

  // Equal by kind and the payload that kind carries.
  bool operator==(const FormatToken& other) const;
};

enum class ConditionOp : std::uint8_t { Less, LessEqual, Greater, GreaterEqual, Equal, NotEqual };

struct SectionCondition {
  ConditionOp op;
  double value;
  bool operator==(const SectionCondition&) const = default;
};

enum class NameLanguage : std::uint8_t { English, German, Austrian };

struct FormatSection {
  std::vector<FormatToken> tokens;
  std::optional<std::uint32_t> color;  // 0xRRGGBB
  std::optional<SectionCondition> condition;
  NameLanguage language = NameLanguage::English;
};

struct NumberFormat {
  std::vector<FormatSection> sections;  // one to three numeric sections
  std::optional<FormatSection> text_section;
};

// Any text compiles; what the scanner does not recognise becomes literal text or is ignored.
NumberFormat parse_number_format(std::string_view code);

struct PickedSection {
  const FormatSection* section;
  bool drop_sign;  // the section was chosen for negative numbers: show |x|
};

// Requires at least one section, which every compiled code has.
PickedSection pick_section(std::span<const FormatSection> sections, double x);

bool is_general_code(std::string_view code);
bool is_date_format(std::string_view code);
// True when the code applies to texts: a text section, or a numeric section with "@" and no date
// or time token.
bool is_text_format(std::string_view code);

struct FormattedText {
  std::string text;
  std::optional<std::uint32_t> color;
  std::size_t fill_index = 0;  // in characters of text; meaningful only with fill_char
  std::optional<char32_t> fill_char;
  bool is_general = false;  // a General rendering that a display may narrow to fit

  bool operator==(const FormattedText&) const = default;
};

// A code compiled once, for callers that format many numbers with one code; formatting through
// it gives exactly what formatting with the code text gives.
struct CompiledCode {
  bool general = false;  // empty or "General": no sections are consulted
  bool date = false;     // a numeric section shows a date or time
  NumberFormat format;
};

CompiledCode compile_code(std::string_view code);

// The only error is ErrorKind::Value, from a date or time section given a negative, non-finite or
// too large serial.
std::expected<FormattedText, ErrorKind> format_number(double x, std::string_view code);
std::expected<FormattedText, ErrorKind> format_number(double x, const CompiledCode& code);
std::expected<std::string, ErrorKind> format_number_text(double x, std::string_view code);
FormattedText format_text(std::string_view value, std::string_view code);
FormattedText format_text(std::string_view value, const CompiledCode& code);

// One section's rendering; the text still carries fill markers (U+E000 + the fill character).
std::expected<std::string, ErrorKind> render_number(double x, const FormatSection& section,
                                                    bool drop_sign);
std::string token_text(const FormatToken& token);

// Dates and times: x is a serial of the 1900 date system.
std::expected<std::string, ErrorKind> render_date_time(double x, const FormatSection& section);
// count 3: the first three characters, 4: the whole name, otherwise the first character.
std::string month_name(NameLanguage language, std::int32_t month, std::uint32_t count);
// count 3: three characters of English, two of German names; larger counts the whole name.
std::string weekday_name(NameLanguage language, std::int32_t weekday, std::uint32_t count);

// The 15 significant digits of a positive finite number, correctly rounded (half to even on the
// binary value), as digits × 10^(exponent - 14) with 10^14 <= digits < 10^15.
struct DecimalDigits {
  static constexpr std::size_t kCount = 15;
  std::uint64_t digits;
  int exponent;

  bool operator==(const DecimalDigits&) const = default;
};
DecimalDigits significant_digits(double v);

// Integer digits without leading zeros (possibly empty) and exactly `decimals` fraction digits of
// a non-negative v, rounded half away from zero on its 15-significant-digit decimal text.
std::pair<std::string, std::string> split_decimal(double v, std::size_t decimals);

// A General text, held in place with the shape its display width follows from: no General text
// is longer than 11 characters.
class GeneralText {
 public:
  static constexpr std::size_t kCapacity = 11;

  GeneralText() = default;

  // Its data has kCapacity characters readable, those past size() unspecified, so that a copy
  // need not depend on the size.
  std::string_view view() const { return {reinterpret_cast<const char*>(words_.data()), size()}; }
  bool operator==(const GeneralText& other) const { return view() == other.view(); }
  std::size_t size() const { return shape_byte(0); }
  bool is_scientific() const { return shape_byte(2) != 0; }
  // Of a plain text: where its point is, or size() without one.
  std::size_t point() const { return shape_byte(1); }

 private:
  friend class GeneralNumber;
  // The characters take the first 13 bytes, the size, the point and the scientific mark the last
  // three: a text is made and passed in two registers.
  static constexpr int kShapeShift = 40;

  // The characters in memory order, the first at the lowest byte of `low`.
  GeneralText(std::uint64_t low, std::uint64_t high, std::size_t size, std::size_t point,
              bool scientific)
      : words_{low, (high & ((std::uint64_t{1} << kShapeShift) - 1)) |
                        (std::uint64_t{size} << kShapeShift) |
                        (std::uint64_t{point} << (kShapeShift + 8)) |
                        (std::uint64_t{scientific} << (kShapeShift + 16))} {}

  std::size_t shape_byte(int k) const { return (words_[1] >> (kShapeShift + 8 * k)) & 0xFF; }

  std::array<std::uint64_t, 2> words_{};
};

// The General format of one number: scientific below 0.0001 or when the integer part does not
// fit. Its digits are found once, so narrowing it to column after column costs little.
class GeneralNumber {
 public:
  explicit GeneralNumber(double x);

  // The number's own General text, laid out on each call: a display that shows a narrower text
  // reads only its shape, which is kept.
  GeneralText text() const;
  std::size_t size() const { return own_.size(); }
  // Of a plain text: where its point is, or size() without one.
  std::size_t point() const { return own_.point(); }
  bool is_scientific() const { return own_.is_scientific(); }
  bool negative() const { return negative_; }
  // The text within `width` characters: its own when that fits, else a shorter form, or an
  // empty text when none fits.
  GeneralText fit(std::size_t width) const;
  // fit(width)'s shape, with the characters only of a scientific text, which its display width
  // reads; a plain text's characters are left zero (its sign is negative()).
  GeneralText fit_shape(std::size_t width) const;

  bool operator==(const GeneralNumber&) const = default;

 private:
  GeneralText plain(std::size_t width) const;
  GeneralText scientific(std::size_t width) const;

  DecimalDigits decimal_{};
  // The 15 digits once more, four bits each, the first highest but one: the top four bits are
  // left zero for a rounding's carry. Rounding at any width starts here.
  std::uint64_t digit_nibbles_ = 0;
  // The own text's shape; its characters too when scientific, else they are laid out from
  // own_nibbles_: its digits, one a nibble, the first highest.
  GeneralText own_;
  std::uint64_t own_nibbles_ = 0;
  bool negative_ = false;
  bool zero_ = true;  // also for non-finite numbers, which show as 0
};

std::string format_general(double x);

// Default indexed colours 8 to 63 of SpreadsheetML (0xRRGGBB), as [Color1] to [Color56] name them.
const std::array<std::uint32_t, 56>& default_indexed_colors();

}  // namespace norva::formula
