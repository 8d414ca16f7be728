#pragma once
// The value type of formulas and cells, the nine error kinds, and the fixed conversions between
// numbers, texts and logicals that the evaluator, the functions and the model apply to them.

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace norva::formula {

// The code of each kind is its position; stored and compared by code everywhere.
enum class ErrorKind : std::uint8_t { Null, Div0, Value, Ref, Name, Num, NA, Spill, Calc };
inline constexpr std::size_t kErrorKindCount = 9;

// "#NULL!", "#DIV/0!", ... indexed by the kind's code.
std::string_view error_text(ErrorKind kind);
// The kind whose literal equals the whole text in any ASCII letter case, else the message
// "unknown error literal `{}`". No trimming.
std::expected<ErrorKind, std::string> parse_error_literal(std::string_view text);

struct Value;

struct Empty {
  bool operator==(const Empty&) const = default;
};

// Row-major: element (r, c) stands at r * cols + c; data holds exactly rows * cols scalars.
struct Array {
  std::uint32_t rows = 0;
  std::uint32_t cols = 0;
  std::vector<Value> data;
};

// The variant order is the value kind code: Empty, Number, Text, Bool, Error, Array.
enum class ValueKind : std::uint8_t { Empty, Number, Text, Bool, Error, Array };

struct Value {
  using Data = std::variant<Empty, double, std::string, bool, ErrorKind, Array>;
  Data data;

  Value() = default;
  Value(Empty) {}
  Value(double number) : data(number) {}
  Value(int number) : data(static_cast<double>(number)) {}
  Value(bool) = delete;  // use Value::boolean
  Value(std::string text) : data(std::move(text)) {}
  Value(const char* text) : data(std::string(text)) {}  // rather than the deleted bool one
  Value(ErrorKind error) : data(error) {}
  Value(Array array) : data(std::move(array)) {}
  // Explicit so that pointers and integers never silently become logicals.
  static Value boolean(bool b) {
    Value v;
    v.data = b;
    return v;
  }
  static Value text(std::string_view t) { return Value(std::string(t)); }

  ValueKind kind() const { return static_cast<ValueKind>(data.index()); }
  bool is_empty() const { return kind() == ValueKind::Empty; }
  bool is_number() const { return kind() == ValueKind::Number; }
  bool is_text() const { return kind() == ValueKind::Text; }
  bool is_bool() const { return kind() == ValueKind::Bool; }
  bool is_error() const { return kind() == ValueKind::Error; }
  bool is_array() const { return kind() == ValueKind::Array; }

  // Unchecked accessors: the caller has tested the kind.
  double number() const { return std::get<double>(data); }
  const std::string& as_text() const { return std::get<std::string>(data); }
  bool as_bool() const { return std::get<bool>(data); }
  ErrorKind error() const { return std::get<ErrorKind>(data); }
  const Array& array() const { return std::get<Array>(data); }
  Array& array() { return std::get<Array>(data); }
};

// An immutable text held by reference count, so that one text read once (a workbook's shared
// string) is kept once however many cells show it. Copies share the bytes on any thread.
class SharedText {
 public:
  SharedText() = default;
  explicit SharedText(std::string_view text);
  SharedText(const SharedText& other) noexcept;
  SharedText(SharedText&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  SharedText& operator=(SharedText other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~SharedText();

  // Empty for a default-made one.
  std::string_view view() const;

  friend bool operator==(const SharedText& a, const SharedText& b) { return a.view() == b.view(); }

 private:
  friend class StoredValue;
  // The count, then the length, then the bytes: the block a stored text value holds.
  char* block_ = nullptr;
};

// Rounds to 15 significant digits (ties to even on the exact binary value); zero, infinities and
// NaN come back unchanged.
double round_to_15_digits(double x);

// The general text of a number: 15 significant digits, plain for 1e-9 <= |x| < 1e15, otherwise
// exponent form with at least two exponent digits ("1E+15", "1.5E-10").
std::string number_to_text(double x);
void append_number_text(std::string& out, double x);

// A plain number as a user may type it: white space around, one trailing "%", sign, "$",
// grouping commas in threes, fraction, exponent. None when the text is not numeric.
std::optional<double> text_to_number(std::string_view text);

std::expected<double, ErrorKind> value_to_number(const Value& value);
std::expected<std::string, ErrorKind> value_to_text(const Value& value);
std::expected<bool, ErrorKind> value_to_bool(const Value& value);

// The order behind the comparison operators: errors win (left first), blanks take the other
// side's zero, numbers compare after 15-digit rounding, texts without regard to case, and
// numbers < texts < logicals.
std::expected<std::weak_ordering, ErrorKind> compare_values(const Value& left, const Value& right);

// None when rows * cols overflows or differs from the length of the list. An element that is
// itself an array is replaced by its top-left value, so arrays only ever hold scalars.
std::optional<Value> array_from_values(std::uint32_t rows, std::uint32_t cols,
                                       std::vector<Value> values);
Value first_value_or_error(std::vector<Value> values);
// An array's first element (#VALUE! when it has none); any other value unchanged.
Value top_left_value(Value value);

// Exact equality by which the engine tells whether a result changed: same kind, numbers by
// numeric equality (0 == -0, NaN equals nothing), texts byte for byte, arrays by shape and
// elements.
bool values_equal(const Value& a, const Value& b);
bool values_equal(std::span<const Value> a, std::span<const Value> b);

}  // namespace norva::formula
