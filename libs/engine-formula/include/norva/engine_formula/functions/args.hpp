#pragma once
// How built-in functions read their arguments: evaluation (bound results first), implicit
// intersection, coercion, walks over ranges and arrays, the numeric walk of SUM and its kind,
// argument shapes, wildcard patterns and a few shared number helpers.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "norva/engine_formula/ast.hpp"
#include "norva/engine_formula/eval.hpp"

namespace norva::formula {

EvalResult eval_arg(const Expr& arg, const CallContext& call);
EvalResult eval_arg_cached(const Expr& arg, const CallContext& call);
EvalResult eval_arg_ref_cached(const Expr& arg, const CallContext& call);

Value arg_value(const Expr& arg, const CallContext& call);
std::expected<double, ErrorKind> arg_number(const Expr& arg, const CallContext& call);
std::expected<std::string, ErrorKind> arg_text(const Expr& arg, const CallContext& call);
std::expected<bool, ErrorKind> arg_bool(const Expr& arg, const CallContext& call);

// A range (read lazily through the workbook data) or an array (a scalar as 1 x 1).
struct ArgArray {
  std::variant<SheetRect, Value> source;
  const WorkbookData* data = nullptr;
  bool is_range() const { return source.index() == 0; }
  const SheetRect& range() const { return std::get<SheetRect>(source); }
  const Array& array() const { return std::get<Value>(source).array(); }
};

std::expected<ArgArray, ErrorKind> arg_array(const Expr& arg, const CallContext& call);
std::optional<Value> array_element(const ArgArray& arg, std::uint64_t row, std::uint64_t col);

// Reads a range or an array by offsets from its top-left corner, a range past its own size too:
// blank outside an array or beyond the sheet. Long columns of a range come in one piece where
// the workbook data keeps them, and otherwise in bands of rows through a walk of the column,
// instead of a look-up per cell. Row offsets below `rows` are the ones a walk reads; the answer
// lasts until the next read.
class OffsetReader {
 public:
  OffsetReader(const ArgArray& arg, std::uint64_t rows) : arg_(arg), rows_(rows) {}
  // Inline, as scans call it once per element: the column read last answers directly.
  const Value& at(std::uint64_t row, std::uint64_t col) const {
    if (col == last_col_ && row < last_values_.size()) return last_values_[row];
    if (col == band_col_ && row - band_first_ < band_.size()) return band_[row - band_first_];
    return read(row, col);
  }

 private:
  struct Column {
    bool fetched = false;
    std::optional<std::span<const Value>> values;
  };
  const Value& read(std::uint64_t row, std::uint64_t col) const;
  const Column& column(std::uint64_t col) const;
  const Value& band_value(std::uint64_t row, std::uint64_t col) const;

  const ArgArray& arg_;
  std::uint64_t rows_;
  mutable std::vector<Column> columns_;
  mutable std::uint64_t last_col_ = ~std::uint64_t{0};
  mutable std::span<const Value> last_values_;
  mutable Value read_;
  // The rows of one column read last when the data keeps no whole column: aligned to the band
  // size, so a scan up the column reads each band once too.
  mutable std::vector<Value> band_;
  mutable std::uint64_t band_col_ = 0;
  mutable std::uint64_t band_first_ = 0;
};

// The values of an argument in row-major order; whole columns and rows clipped to the extent.
// Walks that skip empty cells anyway may cut every range at the used extent.
// A range is read a band of rows at a time through `WorkbookData::read_area`, so a long column
// costs a walk of its blocks, not a look-up per cell.
class CellsIter {
 public:
  explicit CellsIter(const ArgArray& arg, bool skip_beyond_extent = false);
  // The cells of the area as given, none cut off.
  CellsIter(const SheetRect& area, const WorkbookData& data);
  // The next value, or null after the last; it lasts until the next call. Inline, as walks
  // call it once per cell.
  const Value* next() {
    if (index_ >= count_) return nullptr;
    if (!area_) return &array_->data[index_++];
    ++index_;
    if (band_at_ == band_size_) read_band();
    return &band_[band_at_++];
  }

 private:
  void read_band();

  const WorkbookData* data_ = nullptr;
  const Array* array_ = nullptr;
  std::optional<SheetRect> area_;
  std::uint64_t index_ = 0;
  std::uint64_t count_ = 0;
  std::vector<Value> band_;  // the rows of the area read last, row-major
  std::size_t band_at_ = 0;
  std::size_t band_size_ = 0;
};
CellsIter arg_cells_iter(const ArgArray& arg);
std::expected<std::vector<Value>, ErrorKind> arg_values(const Expr& arg, const CallContext& call);

struct Grid {
  std::vector<Value> values;
  std::uint64_t rows = 0;
  std::uint64_t cols = 0;
};
std::expected<Grid, ErrorKind> collect_numeric_args(const Expr& arg, const CallContext& call);
// The rows x cols elements from (row0, col0) on, in row-major order, inside a range's own size
// (an array's elements past its size are blank): a range's are read by a walk of its columns.
std::vector<Value> arg_block(const ArgArray& arg, std::uint64_t row0, std::uint64_t col0,
                             std::uint64_t rows, std::uint64_t cols);
Value values_to_result(Grid grid);
Value arg_value_or_array(const Expr& arg, const CallContext& call);
Value reference_value(const SheetRect& area, const WorkbookData& data);

// The numeric walk over a call's arguments: cells and elements unconverted, direct values
// converted; yields nothing for an empty argument.
class NumericArgWalk {
 public:
  NumericArgWalk(std::span<const Expr> args, const CallContext& call);
  // The next value, or null after the last; it lasts until the next call.
  const Value* next_numeric_arg_value() {
    if (cells_) {
      if (const Value* value = cells_->next()) return value;
    }
    return next_arg_value();
  }

 private:
  const Value* next_arg_value();

  std::span<const Expr> args_;
  const CallContext& call_;
  Value direct_;
  std::size_t next_arg_ = 0;
  std::optional<ArgArray> current_;
  std::optional<CellsIter> cells_;
};
std::expected<std::vector<double>, ErrorKind> collect_numbers_from_args(std::span<const Expr> args,
                                                                        const CallContext& call);
std::expected<std::vector<double>, ErrorKind> collect_array_numbers(const Expr& arg,
                                                                    const CallContext& call);
std::expected<std::vector<std::pair<double, double>>, ErrorKind> collect_number_pairs(
    const Expr& first, const Expr& second, const CallContext& call);

struct ArgShape {
  std::uint64_t rows = 0;
  std::uint64_t cols = 0;
  std::uint64_t used_rows = 0;
  std::uint64_t used_cols = 0;
};
ArgShape range_or_array_shape(const ArgArray& arg);
std::vector<Value> collect_array_elements(bool down, const ArgArray& arg, std::uint64_t start,
                                          std::uint64_t end);
std::expected<std::vector<Grid>, ErrorKind> next_numeric_arg_list(std::span<const Expr> args,
                                                                  const CallContext& call);

struct WildcardElement {
  enum class Kind : std::uint8_t { Literal, Star, AnyChar };
  Kind kind = Kind::Literal;
  char32_t literal = 0;
  friend bool operator==(const WildcardElement&, const WildcardElement&) = default;
};
using WildcardPattern = std::vector<WildcardElement>;
WildcardPattern compile_wildcard_pattern(std::string_view text);
bool wildcard_matches(const WildcardPattern& pattern, std::string_view text);

std::string normalize_number_separators(std::string_view text, std::optional<char32_t> drop,
                                        char32_t decimal);
std::vector<double> sorted_numbers(std::span<const double> numbers);

}  // namespace norva::formula
