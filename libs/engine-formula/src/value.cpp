/*
 * Converts cell values between numbers, texts and booleans, compares them, and writes and reads
 * numbers in their text form. The value_to_ functions and compare_values first reduce an array to
 * a scalar with scalar_of, then pass an error value on as the failure. Number output and
 * comparison share round_to_15_digits, so numbers that print alike also compare as equal. Number
 * parsing goes through text_to_number, which tidies what a user may type, to read_decimal, which
 * takes the strict form. SharedText keeps its text in a reference-counted block.
 */
#include "norva/engine_formula/value.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "chars.hpp"
#include "decimal.hpp"
#include "text_block.hpp"
#include "norva/platform/ascii.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::formula {

// The block comes with a count of 1, which belongs to this object, so no retain follows. An empty
// text gets a block too.
SharedText::SharedText(std::string_view text) : block_(text_block::make(text)) {}

// Both objects then share one block, and the copy allocates nothing, so it can be noexcept.
SharedText::SharedText(const SharedText& other) noexcept : block_(other.block_) {
  if (block_) text_block::retain(block_);
}

// The block is freed when its last holder lets go.
SharedText::~SharedText() {
  if (block_) text_block::release(block_);
}

std::string_view SharedText::view() const {
  return block_ ? text_block::view(block_) : std::string_view();
}

namespace {

// Indexed by the numeric value of ErrorKind, both for writing and for parsing, so the order here
// must match the enum.
constexpr std::array<std::string_view, kErrorKindCount> kErrorLiterals = {
    "#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A", "#SPILL!", "#CALC!"};

using platform::ascii::is_digit;

// An array stands for its first element wherever a scalar is wanted; an empty one is #VALUE!.
const Value* scalar_of(const Value& value, ErrorKind& empty_array) {
  // The result points into the value passed in and is valid only as long as that value is. The
  // loop also unpacks arrays nested in a first element.
  const Value* v = &value;
  while (v->is_array()) {
    if (v->array().data.empty()) {
      empty_array = ErrorKind::Value;
      return nullptr;
    }
    v = &v->array().data.front();
  }
  return v;
}

bool is_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::weak_ordering compare_texts(std::string_view a, std::string_view b) {
  // Plain ASCII pairs are compared without building strings. One other character in either text
  // sends both through the Unicode upper-casing below.
  if (is_ascii(a) && is_ascii(b)) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
      // Folding to upper case also decides how punctuation sorts: an underscore comes after the
      // letters, where folding to lower case would put it before them.
      const char ca = platform::ascii::to_upper(a[i]);
      const char cb = platform::ascii::to_upper(b[i]);
      if (ca != cb) return ca < cb ? std::weak_ordering::less : std::weak_ordering::greater;
    }
    return a.size() <=> b.size();
  }
  const std::string ua = platform::to_upper(a);
  const std::string ub = platform::to_upper(b);
  const int c = std::string_view(ua).compare(ub);
  return c < 0 ? std::weak_ordering::less
               : (c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent);
}

}  // namespace

std::string_view error_text(ErrorKind kind) {
  // The remainder keeps the index inside the table whatever number the enum holds.
  return kErrorLiterals[static_cast<std::size_t>(kind) % kErrorKindCount];
}

std::expected<ErrorKind, std::string> parse_error_literal(std::string_view text) {
  // The shortest literal has 4 characters and the longest 7. A new literal outside these bounds
  // would need them widened.
  if (text.size() >= 4 && text.size() <= 7) {
    for (std::size_t i = 0; i < kErrorKindCount; ++i) {
      if (platform::ascii::iequals(text, kErrorLiterals[i])) return static_cast<ErrorKind>(i);
    }
  }
  std::string message = "unknown error literal `";
  message.append(text);
  message.push_back('`');
  return std::unexpected(std::move(message));
}

double round_to_15_digits(double x) {
  if (x == 0 || !std::isfinite(x)) return x;
  char buf[40];
  // One digit before the point and 14 after it make 15. The sum 0.1 + 0.2 is written as
  // 3.00000000000000e-01 and reads back as 0.3.
  const auto written = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
  if (written.ec != std::errc()) return x;
  const auto r = read_decimal(std::string_view(buf, static_cast<std::size_t>(written.ptr - buf)));
  // Rounding up can pass the largest double: 1.7976931348623157e308 becomes 1.79769313486232e+308,
  // which cannot be read back, so x itself is returned.
  return r ? *r : x;
}

// Appends the shortest digits that read back as x: plain from plain_from up to below 1e15, with an
// exponent otherwise. Infinity and NaN come out as #NUM!, and negative zero as 0.
void append_shortest_number(std::string& out, double x, double plain_from, bool pad_exponent) {
  if (!std::isfinite(x)) {
    out.append(error_text(ErrorKind::Num));
    return;
  }
  if (x == 0) {
    out.push_back('0');
    return;
  }
  char buf[64];
  const double magnitude = std::fabs(x);
  if (magnitude >= plain_from && magnitude < 1e15) {
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    out.append(buf, res.ptr);
    return;
  }
  // to_chars writes "1.5e-10": at least two exponent digits, which the literal form trims.
  const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  const char* p = buf;
  while (p != res.ptr && *p != 'e')
    out.push_back(*p++);
  out.push_back('E');
  // to_chars puts a sign after the e even for a positive exponent, so p[1] is that sign and the
  // digits start at p + 2.
  out.push_back(p[1]);
  p += 2;
  if (!pad_exponent) {
    // Stops before the last digit, so an exponent keeps at least one: 07 becomes 7.
    while (p + 1 < res.ptr && *p == '0')
      ++p;
  }
  out.append(p, static_cast<std::size_t>(res.ptr - p));
}

// Rounds first, so that binary noise does not show. 123456789012345678 is rounded to 15 digits,
// lies above 1e15 and prints as 1.23456789012346E+17.
void append_number_text(std::string& out, double x) {
  append_shortest_number(out, std::isfinite(x) ? round_to_15_digits(x) : x, 1e-9, true);
}

std::string number_to_text(double x) {
  std::string out;
  append_number_text(out, x);
  return out;
}

// Reads the whole text as one number, with no spaces or leading plus. Failure is either
// invalid_argument for a malformed text or result_out_of_range for a number too large.
std::expected<double, std::errc> read_decimal(std::string_view text) {
  double value = 0;
  const char* const first = text.data();
  const char* const last = first + text.size();
  const auto res = std::from_chars(first, last, value);
  if (res.ptr != last || res.ec == std::errc::invalid_argument) {
    return std::unexpected(std::errc::invalid_argument);
  }
  if (res.ec == std::errc()) {
    // from_chars also accepts words such as inf and nan, which are turned away here.
    if (std::isfinite(value)) return value;
    return std::unexpected(std::errc::result_out_of_range);
  }
  // from_chars refuses both overflow and underflow; the decimal exponent of the first significant
  // digit tells them apart, and an underflow reads as zero.
  const bool negative = text.front() == '-';
  std::size_t i = negative ? 1 : 0;
  long long magnitude = 0;
  bool found = false;
  long long position = 0;  // digits before the point, counted down after it
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    if (text[i] == '.') continue;
    if (!found && text[i] != '0') {
      found = true;
      magnitude = position;
    }
    ++position;
  }
  const std::size_t point = text.find('.');
  const long long int_digits = static_cast<long long>(
      (point == std::string_view::npos ? std::min(text.size(), text.find_first_of("eE")) : point) -
      (negative ? 1 : 0));
  // Gives the power of ten of the first significant digit. In 0.001e400 three digits come before
  // the 1 and one digit stands before the point, so 1 - 3 - 1 = -3, and the exponent makes it 397:
  // an overflow. 1e-400 gives -400, which reads as zero.
  magnitude = int_digits - magnitude - 1;
  if (i < text.size()) {
    ++i;
    const bool exp_negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    long long exponent = 0;
    for (; i < text.size(); ++i) {
      // The value stops growing past 100,000,000, so a very long exponent cannot overflow the
      // integer. The characters are known to be digits because from_chars matched the whole text.
      if (exponent < 100'000'000) exponent = exponent * 10 + (text[i] - '0');
    }
    magnitude += exp_negative ? -exponent : exponent;
  }
  if (found && magnitude >= 0) return std::unexpected(std::errc::result_out_of_range);
  return negative ? -0.0 : 0.0;
}

// Accepts surrounding spaces, a sign, a dollar sign after it, grouping commas, a fraction, an
// exponent and one closing percent sign. Anything left over, or a number too large, gives none.
std::optional<double> text_to_number(std::string_view text) {
  const auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
  };
  while (!text.empty() && is_space(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && is_space(text.back()))
    text.remove_suffix(1);
  bool percent = false;
  if (!text.empty() && text.back() == '%') {
    percent = true;
    text.remove_suffix(1);
  }
  // The number without "$" and grouping commas, in the form read_decimal reads.
  std::string clean;
  clean.reserve(text.size() + 2);
  std::size_t i = 0;
  const std::size_t n = text.size();
  if (i < n && (text[i] == '-' || text[i] == '+')) {
    // A plus is dropped because from_chars does not take one in front.
    if (text[i] == '-') clean.push_back('-');
    ++i;
  }
  if (i < n && text[i] == '$') ++i;
  std::size_t int_digits = 0;
  std::size_t group = 0;
  bool grouped = false;
  for (; i < n; ++i) {
    if (is_digit(text[i])) {
      clean.push_back(text[i]);
      ++int_digits;
      ++group;
    } else if (text[i] == ',') {
      // The first group may have any length, but those after it need exactly 3 digits: 1,234
      // passes, while 12,34,567 fails at its second comma.
      if (group == 0 || (grouped && group != 3)) return std::nullopt;
      grouped = true;
      group = 0;
    } else {
      break;
    }
  }
  // The last group has no comma after it, so its length is checked here: 1,23 is refused.
  if (grouped && group != 3) return std::nullopt;
  std::size_t fraction_digits = 0;
  if (i < n && text[i] == '.') {
    ++i;
    // Fills in the digits that may be left out, so .5 is read as 0.5 and 5. as 5.0.
    if (int_digits == 0) clean.push_back('0');
    clean.push_back('.');
    for (; i < n && is_digit(text[i]); ++i) {
      clean.push_back(text[i]);
      ++fraction_digits;
    }
    if (fraction_digits == 0) clean.push_back('0');
  }
  // At least one digit is needed on either side of the point, which refuses an empty text, a lone
  // sign and a lone point.
  if (int_digits + fraction_digits == 0) return std::nullopt;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    clean.push_back('e');
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      if (text[i] == '-') clean.push_back('-');
      ++i;
    }
    const std::size_t digits_start = i;
    for (; i < n && is_digit(text[i]); ++i)
      clean.push_back(text[i]);
    if (i == digits_start) return std::nullopt;
  }
  if (i != n) return std::nullopt;
  const auto value = read_decimal(clean);
  if (!value) return std::nullopt;
  // The percent sign was cut off at the start, so 12% arrives here as 12 and gives 0.12.
  return percent ? *value / 100 : *value;
}

// Empty counts as 0 and text is parsed, with #VALUE! if it is no number. An error value is
// returned as the failure, so it passes through a calculation unchanged.
std::expected<double, ErrorKind> value_to_number(const Value& value) {
  ErrorKind empty = ErrorKind::Value;
  const Value* v = scalar_of(value, empty);
  if (v == nullptr) return std::unexpected(empty);
  switch (v->kind()) {
    case ValueKind::Empty:
      return 0.0;
    case ValueKind::Number:
      return v->number();
    case ValueKind::Text: {
      const auto number = text_to_number(v->as_text());
      if (!number) return std::unexpected(ErrorKind::Value);
      return *number;
    }
    case ValueKind::Bool:
      return v->as_bool() ? 1.0 : 0.0;
    case ValueKind::Error:
      return std::unexpected(v->error());
    case ValueKind::Array:
      break;
  }
  return std::unexpected(ErrorKind::Value);
}

std::expected<std::string, ErrorKind> value_to_text(const Value& value) {
  ErrorKind empty = ErrorKind::Value;
  const Value* v = scalar_of(value, empty);
  if (v == nullptr) return std::unexpected(empty);
  switch (v->kind()) {
    case ValueKind::Empty:
      return std::string();
    case ValueKind::Number:
      return number_to_text(v->number());
    case ValueKind::Text:
      return v->as_text();
    case ValueKind::Bool:
      return std::string(v->as_bool() ? "TRUE" : "FALSE");
    case ValueKind::Error:
      return std::unexpected(v->error());
    case ValueKind::Array:
      break;
  }
  return std::unexpected(ErrorKind::Value);
}

std::expected<bool, ErrorKind> value_to_bool(const Value& value) {
  ErrorKind empty = ErrorKind::Value;
  const Value* v = scalar_of(value, empty);
  if (v == nullptr) return std::unexpected(empty);
  switch (v->kind()) {
    case ValueKind::Empty:
      return false;
    case ValueKind::Number:
      return v->number() != 0;  // NaN compares unequal to 0, so it counts as TRUE
    case ValueKind::Text:
      // Only these two words count, in any case and without trimming. A text such as 1 is not read
      // as a number and gives #VALUE!.
      if (platform::ascii::iequals(v->as_text(), "TRUE")) return true;
      if (platform::ascii::iequals(v->as_text(), "FALSE")) return false;
      return std::unexpected(ErrorKind::Value);
    case ValueKind::Bool:
      return v->as_bool();
    case ValueKind::Error:
      return std::unexpected(v->error());
    case ValueKind::Array:
      break;
  }
  return std::unexpected(ErrorKind::Value);
}

// Orders two values without converting between kinds, so the number 1 and the text 1 are never
// equal. Texts compare without regard to case.
std::expected<std::weak_ordering, ErrorKind> compare_values(const Value& left, const Value& right) {
  ErrorKind left_empty = ErrorKind::Value;
  ErrorKind right_empty = ErrorKind::Value;
  const Value* l = scalar_of(left, left_empty);
  const Value* r = scalar_of(right, right_empty);
  // The left side is checked in full before the right, so when both hold errors the left one is
  // reported.
  if (l == nullptr) return std::unexpected(left_empty);
  if (l->is_error()) return std::unexpected(l->error());
  if (r == nullptr) return std::unexpected(right_empty);
  if (r->is_error()) return std::unexpected(r->error());

  // Static because l and r may point at these values until the comparison ends.
  static const Value kZero(0.0);
  static const Value kEmptyText(std::string{});
  static const Value kFalse = Value::boolean(false);
  const auto zero_of = [](const Value& other) -> const Value* {
    switch (other.kind()) {
      case ValueKind::Number:
        return &kZero;
      case ValueKind::Text:
        return &kEmptyText;
      default:
        return &kFalse;
    }
  };
  if (l->is_empty() && r->is_empty()) return std::weak_ordering::equivalent;
  // An empty side takes the neutral value of the other side's kind: 0 beside a number, an empty
  // text beside a text, FALSE otherwise. Both being empty is settled above, so the other side has
  // a kind to go by.
  if (l->is_empty()) l = zero_of(*r);
  if (r->is_empty()) r = zero_of(*l);

  if (l->kind() != r->kind()) {
    // Different kinds rank by the numeric order of ValueKind, so reordering that enum would change
    // the results of comparisons.
    return static_cast<int>(l->kind()) < static_cast<int>(r->kind()) ? std::weak_ordering::less
                                                                     : std::weak_ordering::greater;
  }
  switch (l->kind()) {
    case ValueKind::Number: {
      const double a = l->number();
      const double b = r->number();
      // NaN counts as equivalent to any number here. The exact test also settles equal infinities
      // and spares most equal numbers the rounding.
      if (a == b || std::isnan(a) || std::isnan(b)) return std::weak_ordering::equivalent;
      const double ra = round_to_15_digits(a);
      const double rb = round_to_15_digits(b);
      // Compared at 15 digits, 0.1 + 0.2 equals 0.3.
      if (ra == rb) return std::weak_ordering::equivalent;
      return ra < rb ? std::weak_ordering::less : std::weak_ordering::greater;
    }
    case ValueKind::Text:
      return compare_texts(l->as_text(), r->as_text());
    case ValueKind::Bool:
      return static_cast<int>(l->as_bool()) <=> static_cast<int>(r->as_bool());
    default:
      return std::weak_ordering::equivalent;
  }
}

std::optional<Value> array_from_values(std::uint32_t rows, std::uint32_t cols,
                                       std::vector<Value> values) {
  // Multiplied in 64 bits, since 65536 by 65536 would wrap to 0 in 32 and match an empty list.
  const std::uint64_t count = static_cast<std::uint64_t>(rows) * cols;
  if (count != values.size()) return std::nullopt;
  for (Value& element : values) {
    // Elements end up as scalars: a nested array is replaced by its first element, or by #VALUE!
    // if it is empty.
    if (element.is_array()) element = top_left_value(std::move(element));
  }
  return Value(Array{rows, cols, std::move(values)});
}

Value first_value_or_error(std::vector<Value> values) {
  if (values.empty()) return Value(ErrorKind::Value);
  return std::move(values.front());
}

Value top_left_value(Value value) {
  while (value.is_array()) {
    if (value.array().data.empty()) return Value(ErrorKind::Value);
    // The element is moved to a local first, because assigning to value destroys the array that
    // holds it.
    Value first = std::move(value.array().data.front());
    value = std::move(first);
  }
  return value;
}

// Strict equality, unlike compare_values: kinds must match, so empty differs from 0, texts are
// case-sensitive and numbers are not rounded. A NaN is unequal even to itself.
bool values_equal(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case ValueKind::Empty:
      return true;
    case ValueKind::Number:
      return a.number() == b.number();
    case ValueKind::Text:
      return a.as_text() == b.as_text();
    case ValueKind::Bool:
      return a.as_bool() == b.as_bool();
    case ValueKind::Error:
      return a.error() == b.error();
    case ValueKind::Array: {
      const Array& x = a.array();
      const Array& y = b.array();
      // The shape is compared as well, since 2 by 3 and 3 by 2 hold the same number of elements.
      return x.rows == y.rows && x.cols == y.cols && values_equal(x.data, y.data);
    }
  }
  return false;
}

bool values_equal(std::span<const Value> a, std::span<const Value> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!values_equal(a[i], b[i])) return false;
  }
  return true;
}

}  // namespace norva::formula
