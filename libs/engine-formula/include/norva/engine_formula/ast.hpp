#pragma once
// The formula tree and its printer: canonical A1 and R1C1 text, and the address and name rules
// that the parser, the printer and the rest of the engine share.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "norva/engine_formula/cell_ref.hpp"
#include "norva/engine_formula/value.hpp"

namespace norva::formula {

// Every tree the parser returns is at most this deep (the parser refuses deeper text), so walkers
// may recurse over a tree. At this depth parsing takes under 400 KiB of stack and printing and
// rewriting less, which leaves evaluation about 2 KiB a level within a 1 MiB stack.
inline constexpr std::size_t kMaxExprDepth = 256;

// A uniquely owned child that copies deeply, so trees are plain values.
template <class T>
class Box {
 public:
  Box(T value) : ptr_(std::make_unique<T>(std::move(value))) {}
  Box(const Box& other) : ptr_(other.ptr_ ? std::make_unique<T>(*other.ptr_) : nullptr) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& other) {
    if (this != &other) ptr_ = other.ptr_ ? std::make_unique<T>(*other.ptr_) : nullptr;
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  ~Box() = default;

  T& operator*() { return *ptr_; }
  const T& operator*() const { return *ptr_; }
  T* operator->() { return ptr_.get(); }
  const T* operator->() const { return ptr_.get(); }
  T* get() { return ptr_.get(); }
  const T* get() const { return ptr_.get(); }
  bool operator==(const Box& other) const { return *ptr_ == *other.ptr_; }

 private:
  std::unique_ptr<T> ptr_;
};

enum class UnaryOp : std::uint8_t { Neg, Plus, Percent, ImplicitIntersection, Spill };

// Codes above Ge are exactly the reference operators.
enum class BinaryOp : std::uint8_t {
  Add,
  Sub,
  Mul,
  Div,
  Pow,
  Concat,
  Eq,
  Ne,
  Lt,
  Le,
  Gt,
  Ge,
  Range,
  Intersect,
  Union
};

// 0-based; the flags record a "$" before the row digits or the column letters.
struct CellAddress {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  bool row_absolute = false;
  bool col_absolute = false;
  bool operator==(const CellAddress&) const = default;
};

// Normalised: start is the top-left corner, end the bottom-right; each coordinate keeps its flag.
struct Area {
  CellAddress start;
  CellAddress end;
  bool operator==(const Area&) const = default;
};

// Whole columns or rows, first <= last, each flag staying with its number.
struct LineSpan {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  bool first_absolute = false;
  bool last_absolute = false;
  bool operator==(const LineSpan&) const = default;
};
struct Columns : LineSpan {};
struct Rows : LineSpan {};

// Variant order: Cell (a CellAddress), Area, Columns, Rows.
using RangeKind = std::variant<CellAddress, Area, Columns, Rows>;

struct RangeRef {
  std::optional<std::string> sheet;       // as written, unquoted; none: the formula's own sheet
  std::optional<std::string> last_sheet;  // second name of a 3-D prefix, when it differs
  RangeKind range;
  bool operator==(const RangeRef&) const = default;
};

enum class TableItem : std::uint8_t { All, Headers, Data, Totals, ThisRow };

struct StructuredRef {
  std::vector<TableItem> items;  // sorted by code, no repeats, exactly [All] when All is present
  std::optional<std::string> table;
  std::optional<std::string> first_column;  // unescaped
  std::optional<std::string> last_column;   // only for a column range [A]:[B]
  bool explicit_this_row = false;           // print ThisRow as "#This Row" rather than "@"
  bool operator==(const StructuredRef&) const = default;
};

enum class ExprKind : std::uint8_t {
  Number,
  Text,
  Bool,
  Error,
  Reference,
  Name,
  QualifiedName,
  StructuredRef,
  Array,
  Call,
  Missing,
  Unary,
  Binary
};

struct Expr {
  struct Number {
    double value = 0;
    bool operator==(const Number&) const = default;
  };
  struct Text {
    std::string value;
    bool operator==(const Text&) const = default;
  };
  struct Bool {
    bool value = false;
    bool operator==(const Bool&) const = default;
  };
  struct Error {
    ErrorKind kind = ErrorKind::Null;
    bool operator==(const Error&) const = default;
  };
  struct Name {
    std::string name;  // as typed
    bool operator==(const Name&) const = default;
  };
  struct QualifiedName {
    std::string sheet;
    std::string name;
    bool operator==(const QualifiedName&) const = default;
  };
  struct Array {
    std::vector<std::vector<Expr>> rows;  // every row the same length; constants only
    bool operator==(const Array&) const = default;
  };
  struct Call {
    std::string name;  // upper-cased in ASCII
    std::vector<Expr> args;
    bool operator==(const Call&) const = default;
  };
  struct Missing {
    bool operator==(const Missing&) const = default;
  };
  struct Unary {
    UnaryOp op;
    Box<Expr> operand;
    bool operator==(const Unary&) const = default;
  };
  struct Binary {
    BinaryOp op;
    Box<Expr> left;
    Box<Expr> right;
    bool operator==(const Binary&) const = default;
  };

  // The variant order is the ExprKind code.
  using Node = std::variant<Number, Text, Bool, Error, RangeRef, Name, QualifiedName,
                            Box<StructuredRef>, Array, Call, Missing, Unary, Binary>;
  Node node;

  ExprKind kind() const { return static_cast<ExprKind>(node.index()); }
  bool operator==(const Expr&) const = default;

  static Expr number(double value) { return {Number{value}}; }
  static Expr text(std::string value) { return {Text{std::move(value)}}; }
  static Expr boolean(bool value) { return {Bool{value}}; }
  static Expr error(ErrorKind kind) { return {Error{kind}}; }
  static Expr reference(RangeRef ref) { return {std::move(ref)}; }
  static Expr name(std::string name) { return {Name{std::move(name)}}; }
  static Expr qualified_name(std::string sheet, std::string name) {
    return {QualifiedName{std::move(sheet), std::move(name)}};
  }
  static Expr structured(StructuredRef ref) { return {Box<StructuredRef>(std::move(ref))}; }
  static Expr array(std::vector<std::vector<Expr>> rows) { return {Array{std::move(rows)}}; }
  static Expr call(std::string name, std::vector<Expr> args) {
    return {Call{std::move(name), std::move(args)}};
  }
  static Expr missing() { return {Missing{}}; }
  static Expr unary(UnaryOp op, Expr operand) { return {Unary{op, Box<Expr>(std::move(operand))}}; }
  static Expr binary(BinaryOp op, Expr left, Expr right) {
    return {Binary{op, Box<Expr>(std::move(left)), Box<Expr>(std::move(right))}};
  }
};

// Nodes that may denote a range: references, names, structured references, calls, "#" and the
// reference operators. Intersection and union need them on both sides.
bool is_reference_valued(const Expr& expr);

// Canonical A1 text, without the leading "=".
std::string formula_to_text(const Expr& expr);
void append_formula_text(std::string& out, const Expr& expr);
// The text of offset_formula(expr, row_offset, col_offset) without building that tree, for the
// passes that print or test every copy of a shared tree (walks, saves, a load's test of a fill
// copy); false, `out` left partial, when a reference would leave the grid.
bool append_moved_formula_text(std::string& out, const Expr& expr, std::int64_t row_offset,
                               std::int64_t col_offset);
// R1C1 text relative to a base cell, so copies of one formula print alike.
std::string formula_to_r1c1_text(const Expr& expr, std::uint32_t base_row, std::uint32_t base_col);

// A for 0, Z for 25, AA for 26, XFD for 16383.
std::string column_letters(std::uint32_t col);
void append_column_letters(std::string& out, std::uint32_t col);
std::string cell_ref_text(const CellAddress& cell);
// The A1 text of a range after its sheet part: A1, A1:B2, A:C, $1:$3.
std::string range_text(const RangeKind& range);
// The bracketed text of a structured reference, with its table name when it has one.
std::string structured_ref_text(const StructuredRef& ref);
// A column name with "'" before each "#", "'", "[" and "]".
std::string escape_table_column(std::string_view column);
// The sheet part written before a reference or name: Sheet1!, 'My Sheet'!, 'Jan:Mar 2'!.
void append_sheet_prefix(std::string& out, std::string_view sheet,
                         const std::optional<std::string>& last_sheet);

// Exactly [$]letters[$]digits within the grid.
std::optional<CellAddress> parse_cell_address(std::string_view text);
// Digits only, 1 to 1,048,576; the 0-based row.
std::optional<std::uint32_t> parse_row_number(std::string_view text);
bool sheet_needs_quotes(std::string_view sheet);
// R, R1, RC, R1C, r2c3, RC12 (ASCII case-insensitive).
bool looks_like_r1c1(std::string_view text);
// The rule for defined names, LET and LAMBDA parameters and sheet-qualified names.
bool is_valid_name(std::string_view text);
// A LET or LAMBDA parameter name without its file prefix "_xlpm." (ASCII case-insensitive).
std::string_view strip_xlpm_prefix(std::string_view name);

// The most bytes any printed form of the tree can take after rewrites: every reference, sheet
// prefix, name and table name counted at the longest it can become. Rewrites never raise it.
std::size_t printed_length_bound(const Expr& expr);

// The references of a tree in text order, borrowed from it.
std::vector<const RangeRef*> formula_references(const Expr& expr);
void collect_references(const Expr& expr, std::vector<const RangeRef*>& out);

}  // namespace norva::formula
