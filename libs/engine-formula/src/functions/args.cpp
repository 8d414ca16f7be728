/*
 * Evaluates the arguments of a formula call and hands them on as scalars, arrays, cell walks or
 * number lists. Evaluation first looks for a result the call has already bound to the expression;
 * arg_array then turns a non-error result into an ArgArray, which is either a range still to be
 * read from the workbook or an array it owns. CellsIter, OffsetReader and arg_block read an
 * ArgArray in bands or blocks, and the collectors of plain numbers build on them and stop at the
 * first error. A CellsIter over an array points into its ArgArray, which therefore has to outlive
 * it. values_to_result goes the other way, from a Grid to a cell value. Wildcard matching and
 * separator clean-up for text close the file.
 */
#include "norva/engine_formula/functions/args.hpp"

#include <algorithm>
#include <cmath>

#include "norva/engine_formula/functions/shared_column.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::formula {

namespace {

// True when the area spans every row or every column of the sheet. walked_area and
// range_or_array_shape cut only such areas at the used extent; a bounded range such as A1:A10
// keeps its full size there, trailing blanks included.
bool whole_line(const SheetRect& area) {
  return (area.r0 == 0 && area.r1 == kLastRow) || (area.c0 == 0 && area.c1 == kLastCol);
}

// The cells of a range to walk: whole columns and rows cut at the used extent; none when
// nothing is left.
std::optional<SheetRect> walked_area(const SheetRect& area, const WorkbookData& data) {
  if (!whole_line(area)) return area;
  return clip_to_extent(area, data);
}

// The part of a range inside the used extent: beyond it every cell is empty.
std::optional<SheetRect> used_part(const SheetRect& area, const WorkbookData& data) {
  std::optional<Extent> extent = data.sheet_extent(area.sheet);
  // An area that starts past the last used row or column shares no cell with the extent; without
  // this test the cuts below would leave r1 under r0 or c1 under c0.
  if (!extent || area.r0 > extent->last_row || area.c0 > extent->last_col) return std::nullopt;
  // Only the far corner moves, so offsets counted from r0 and c0 keep their meaning: rows 2 to 99
  // with a last used row of 40 become rows 2 to 40.
  SheetRect out = area;
  out.r1 = std::min(out.r1, extent->last_row);
  out.c1 = std::min(out.c1, extent->last_col);
  return out;
}

}  // namespace

// A bound result is copied out instead of evaluating the expression again. The result may still be
// a reference; arg_value is the step that reduces it to a scalar.
EvalResult eval_arg(const Expr& arg, const CallContext& call) {
  if (const EvalResult* bound = call.bound(arg)) return *bound;
  return eval_operand(arg, call.context);
}

EvalResult eval_arg_cached(const Expr& arg, const CallContext& call) {
  if (const EvalResult* bound = call.bound(arg)) return *bound;
  return eval_expr(arg, call.context);
}

EvalResult eval_arg_ref_cached(const Expr& arg, const CallContext& call) {
  if (const EvalResult* bound = call.bound(arg)) return *bound;
  return eval_reference_operand(arg, call.context);
}

// Reduces a reference to one value in the call's context, so the number, text and logical readers
// below convert a single value and never meet a range.
Value arg_value(const Expr& arg, const CallContext& call) {
  return reference_to_scalar(eval_arg(arg, call), call.context);
}

std::expected<double, ErrorKind> arg_number(const Expr& arg, const CallContext& call) {
  return value_to_number(arg_value(arg, call));
}

std::expected<std::string, ErrorKind> arg_text(const Expr& arg, const CallContext& call) {
  return value_to_text(arg_value(arg, call));
}

std::expected<bool, ErrorKind> arg_bool(const Expr& arg, const CallContext& call) {
  return value_to_bool(arg_value(arg, call));
}

// Fails only when the argument as a whole is an error. Errors inside a range or an array stay in
// place as elements, and each caller decides what they mean.
std::expected<ArgArray, ErrorKind> arg_array(const Expr& arg, const CallContext& call) {
  EvalResult result = eval_arg_cached(arg, call);
  // No cell is read here: the range keeps its area and the workbook pointer, and the cells are
  // fetched when someone walks it.
  if (result.is_reference()) return ArgArray{result.area(), call.context.data};
  Value& value = result.value();
  if (value.is_error()) return std::unexpected(value.error());
  if (value.is_array()) return ArgArray{std::move(value), call.context.data};
  // A scalar becomes a 1 x 1 array, so callers handle two forms, range and array, instead of
  // three.
  Array single{1, 1, {}};
  single.data.push_back(std::move(value));
  return ArgArray{Value(std::move(single)), call.context.data};
}

// Offsets are zero-based from the top left of the argument. nullopt means outside its shape, which
// differs from a blank cell inside it; callers that pad turn it into a blank themselves.
std::optional<Value> array_element(const ArgArray& arg, std::uint64_t row, std::uint64_t col) {
  if (arg.is_range()) {
    const SheetRect& area = arg.range();
    // The bounds are widened to 64 bits before 1 is added, and the offset is checked before it is
    // narrowed to 32 bits below, so a huge offset cannot wrap round to a valid cell.
    if (row >= std::uint64_t{area.r1 - area.r0} + 1 ||
        col >= std::uint64_t{area.c1 - area.c0} + 1) {
      return std::nullopt;
    }
    return arg.data->value_at(CellRef{area.sheet, static_cast<std::uint32_t>(area.r0 + row),
                                      static_cast<std::uint32_t>(area.c0 + col)});
  }
  const Array& array = arg.array();
  if (row >= array.rows || col >= array.cols) return std::nullopt;
  std::uint64_t index = row * array.cols + col;
  // The shape alone does not prove that the element is there: an array can carry its rows and
  // columns with fewer elements in data.
  if (index >= array.data.size()) return std::nullopt;
  return array.data[index];
}

namespace {

// Wider walks read their further columns cell by cell.
constexpr std::uint64_t kReaderColumns = 64;
// Cells read together: enough that a band covers a few blocks of a column, few enough that
// the band stays in the cache.
constexpr std::uint64_t kBandCells = 2048;

// One shared blank, so that read can return a reference even where there is no cell to refer to.
const Value& blank_value() {
  static const Value blank;
  return blank;
}

}  // namespace

// Looks a column up once and remembers the outcome. Afterwards values is unset when the workbook
// offers no shared column, and set but possibly short or empty when it does. The returned
// reference lasts only until a call for a further column grows columns_.
const OffsetReader::Column& OffsetReader::column(std::uint64_t col) const {
  if (columns_.size() <= col) columns_.resize(col + 1);
  Column& column = columns_[col];
  if (!column.fetched) {
    // Marked before the lookup, so a column that has no shared form is not asked for again on each
    // read.
    column.fetched = true;
    const SheetRect& area = arg_.range();
    // Relies on rows_ being at least 1, which holds because read comes here only when row < rows_.
    const std::uint64_t last = std::min<std::uint64_t>(kLastRow, area.r0 + rows_ - 1);
    if (const SharedColumn* shared =
            arg_.data->shared_column(area.sheet, static_cast<std::uint32_t>(area.c0 + col), area.r0,
                                     static_cast<std::uint32_t>(last))) {
      // The shared values are indexed by sheet row, so the area's part starts at r0. With r0 = 10,
      // last = 19 and 15 values, the span holds min(5, 10) = 5 of them, and read returns a blank
      // for offsets 5 to 9.
      const std::span<const Value> values = shared->values();
      column.values = area.r0 >= values.size()
                          ? std::span<const Value>()
                          : values.subspan(area.r0, std::min<std::size_t>(values.size() - area.r0,
                                                                          last - area.r0 + 1));
    }
  }
  return column;
}

// Offsets may lie outside the range itself; what is not on the sheet reads as blank. The order of
// attempts is shared column, then band, then single cell. The reference can point into band_ or
// read_, which later reads overwrite, so a caller that needs two values at once has to copy the
// first.
const Value& OffsetReader::read(std::uint64_t row, std::uint64_t col) const {
  if (!arg_.is_range()) {
    const Array& array = arg_.array();
    if (row >= array.rows || col >= array.cols) return blank_value();
    return array.data[row * array.cols + col];
  }
  const SheetRect& area = arg_.range();
  const std::uint64_t r = area.r0 + row;
  const std::uint64_t c = area.c0 + col;
  if (r > kLastRow || c > kLastCol) return blank_value();
  if (row < rows_ && col < kReaderColumns) {
    const Column& piece = column(col);
    if (piece.values) {
      last_col_ = col;
      last_values_ = *piece.values;
      return row < piece.values->size() ? (*piece.values)[row] : blank_value();
    }
    return band_value(row, col);
  }
  // Rows from rows_ on and columns from kReaderColumns on are read singly, which keeps columns_
  // from growing with the width of the range.
  read_ = arg_.data->value_at(
      CellRef{area.sheet, static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c)});
  return read_;
}

// Expects row < rows_ and a row on the sheet, as read has checked. The band covers one column at a
// time, so reading down a column is cheap while switching between columns reloads it.
const Value& OffsetReader::band_value(std::uint64_t row, std::uint64_t col) const {
  if (band_.empty() || col != band_col_ || row < band_first_ || row - band_first_ >= band_.size()) {
    const SheetRect& area = arg_.range();
    band_col_ = col;
    // Bands start at multiples of kBandCells: row 5000 gives 5000 - 904 = 4096. With rows_ = 6000
    // the band then ends at 6000 and holds 1904 cells; the third bound in the minimum stops it at
    // the last row of the sheet.
    band_first_ = row - row % kBandCells;
    const std::uint64_t end =
        std::min({rows_, band_first_ + kBandCells, std::uint64_t{kLastRow - area.r0} + 1});
    band_.resize(end - band_first_);
    const auto r0 = static_cast<std::uint32_t>(area.r0 + band_first_);
    const auto c = static_cast<std::uint32_t>(area.c0 + col);
    arg_.data->read_area(
        SheetRect{area.sheet, r0, c, static_cast<std::uint32_t>(area.r0 + end - 1), c}, band_);
  }
  return band_[row - band_first_];
}

// With skip_beyond_extent any range loses its unused tail, which suits callers that ignore blanks.
// Without it only whole rows and columns are cut, so positions and counts of a bounded range stay
// intact.
CellsIter::CellsIter(const ArgArray& arg, bool skip_beyond_extent) : data_(arg.data) {
  if (arg.is_range()) {
    area_ = skip_beyond_extent ? used_part(arg.range(), *arg.data)
                               : walked_area(arg.range(), *arg.data);
    // No area left means a count of zero, so the walk ends at once and area_ is never read.
    count_ = area_ ? area_cell_count(*area_) : 0;
  } else {
    // Only a pointer is kept, so the ArgArray must neither move nor die while the iterator is in
    // use.
    array_ = &arg.array();
    count_ = array_->data.size();
  }
}

CellsIter::CellsIter(const SheetRect& area, const WorkbookData& data)
    : data_(&data), area_(area), count_(area_cell_count(area)) {}

// Refills band_ when the walk runs past it. index_ already stands one past the cell asked for,
// hence the index_ - 1 below.
void CellsIter::read_band() {
  // Bands are whole rows of the area, from the row of the cell asked for on.
  const std::uint64_t cols = std::uint64_t{area_->c1 - area_->c0} + 1;
  const std::uint64_t first_row = (index_ - 1) / cols;
  const std::uint64_t rows_left = std::uint64_t{area_->r1 - area_->r0} + 1 - first_row;
  // At least one row is read even when a row is wider than kBandCells, where the division gives 0.
  // For 3 columns the band is 2048 / 3 = 682 rows, or 2046 cells, and the next one starts at row
  // 2046 / 3 = 682.
  const std::uint64_t rows = std::min(rows_left, std::max<std::uint64_t>(1, kBandCells / cols));
  band_size_ = static_cast<std::size_t>(rows * cols);
  // The buffer only grows, so a shorter last band leaves old values behind its end; band_size_
  // marks what is valid, and the span below is cut to it.
  if (band_.size() < band_size_) band_.resize(band_size_);
  const std::uint32_t r0 = area_->r0 + static_cast<std::uint32_t>(first_row);
  data_->read_area(SheetRect{area_->sheet, r0, area_->c0,
                             r0 + static_cast<std::uint32_t>(rows - 1), area_->c1},
                   std::span<Value>(band_.data(), band_size_));
  // Position 0 is the cell asked for because bands hold whole rows and the walk goes in order, so
  // a refill falls on the first cell of a row.
  band_at_ = 0;
}

CellsIter arg_cells_iter(const ArgArray& arg) {
  return CellsIter(arg);
}

// Copies the elements in row order, blanks and errors included. Whole columns and rows stop at the
// used extent.
std::expected<std::vector<Value>, ErrorKind> arg_values(const Expr& arg, const CallContext& call) {
  auto array = arg_array(arg, call);
  if (!array) return std::unexpected(array.error());
  std::vector<Value> out;
  CellsIter cells(*array);
  while (const Value* value = cells.next())
    out.push_back(*value);
  return out;
}

// Returns the full shape first and the used shape second. The two differ only for whole columns
// and rows, where nothing in use leaves the used shape at 0 x 0.
ArgShape range_or_array_shape(const ArgArray& arg) {
  if (!arg.is_range()) {
    const Array& array = arg.array();
    return {array.rows, array.cols, array.rows, array.cols};
  }
  const SheetRect& area = arg.range();
  ArgShape shape{std::uint64_t{area.r1 - area.r0} + 1, std::uint64_t{area.c1 - area.c0} + 1, 0, 0};
  if (!whole_line(area)) {
    shape.used_rows = shape.rows;
    shape.used_cols = shape.cols;
    return shape;
  }
  if (std::optional<SheetRect> used = clip_to_extent(area, *arg.data)) {
    shape.used_rows = std::uint64_t{used->r1 - used->r0} + 1;
    shape.used_cols = std::uint64_t{used->c1 - used->c0} + 1;
  }
  return shape;
}

// Reads the argument as a full row-major Grid with its values unconverted: texts, errors and
// blanks stay as they are.
std::expected<Grid, ErrorKind> collect_numeric_args(const Expr& arg, const CallContext& call) {
  auto array = arg_array(arg, call);
  if (!array) return std::unexpected(array.error());
  ArgShape shape = range_or_array_shape(*array);
  Grid grid;
  // A Grid has at least one cell: a whole column on an empty sheet has a used shape of 0 x 0 and
  // becomes a single blank. Callers divide by and index into the size on that ground.
  grid.rows = std::max<std::uint64_t>(1, std::min(shape.used_rows, shape.rows));
  grid.cols = std::max<std::uint64_t>(1, std::min(shape.used_cols, shape.cols));
  // Tested before the read, so an oversized range fails with #NUM! without allocating its cells.
  if (grid.rows * grid.cols > kMaxArrayElements) return std::unexpected(ErrorKind::Num);
  grid.values = arg_block(*array, 0, 0, grid.rows, grid.cols);
  return grid;
}

// For a range, rows and cols must be at least 1 and the block must lie on the sheet: the corner is
// computed as rows - 1 and cols - 1 with no check. For an array, positions outside its shape come
// back blank.
std::vector<Value> arg_block(const ArgArray& arg, std::uint64_t row0, std::uint64_t col0,
                             std::uint64_t rows, std::uint64_t cols) {
  std::vector<Value> out;
  if (arg.is_range()) {
    const SheetRect& area = arg.range();
    out.resize(rows * cols);
    const auto r0 = static_cast<std::uint32_t>(area.r0 + row0);
    const auto c0 = static_cast<std::uint32_t>(area.c0 + col0);
    arg.data->read_area(SheetRect{area.sheet, r0, c0, r0 + static_cast<std::uint32_t>(rows - 1),
                                  c0 + static_cast<std::uint32_t>(cols - 1)},
                        out);
    return out;
  }
  out.reserve(rows * cols);
  for (std::uint64_t i = 0; i < rows; ++i) {
    for (std::uint64_t j = 0; j < cols; ++j)
      out.push_back(array_element(arg, row0 + i, col0 + j).value_or(Value()));
  }
  return out;
}

// Turns a Grid into what the cell receives. No rows or no columns gives #CALC!, which is how an
// empty outcome of the array functions reaches the user.
Value values_to_result(Grid grid) {
  if (grid.rows == 0 || grid.cols == 0) return Value(ErrorKind::Calc);
  // A single element is returned as a plain value rather than a 1 x 1 array.
  if (grid.rows * grid.cols == 1) return grid.values.empty() ? Value() : std::move(grid.values[0]);
  if (grid.values.size() != grid.rows * grid.cols) return Value(ErrorKind::Value);
  // An element cannot itself be an array, so a nested one is reduced to its top left value before
  // the array is built.
  for (Value& value : grid.values) {
    if (value.is_array()) value = top_left_value(std::move(value));
  }
  std::optional<Value> array =
      array_from_values(static_cast<std::uint32_t>(grid.rows),
                        static_cast<std::uint32_t>(grid.cols), std::move(grid.values));
  return array ? std::move(*array) : Value(ErrorKind::Value);
}

// One cell gives a scalar and a larger area an array, so a caller need not unwrap a 1 x 1 array.
Value reference_value(const SheetRect& area, const WorkbookData& data) {
  if (area.r0 == area.r1 && area.c0 == area.c1) {
    return top_left_value(data.value_at(CellRef{area.sheet, area.r0, area.c0}));
  }
  return range_to_array(EvalResult(area), data);
}

Value arg_value_or_array(const Expr& arg, const CallContext& call) {
  EvalResult result = eval_arg_cached(arg, call);
  if (result.is_reference()) return reference_value(result.area(), *call.context.data);
  return std::move(result.value());
}

// Keeps a view of the arguments and the call rather than copies; both must outlive the walk.
NumericArgWalk::NumericArgWalk(std::span<const Expr> args, const CallContext& call)
    : args_(args), call_(call) {}

// Yields one value at a time across the arguments, or null at the end. Cells and array elements
// come through unchanged, whereas a direct scalar is converted, so the text "5" typed as an
// argument arrives as the number 5 but stays a text when read from a cell. The pointer holds until
// the next call.
const Value* NumericArgWalk::next_arg_value() {
  for (;;) {
    if (cells_) {
      if (const Value* value = cells_->next()) return value;
      // The iterator goes before the ArgArray it may point into.
      cells_.reset();
      current_.reset();
    }
    if (next_arg_ >= args_.size()) return nullptr;
    EvalResult result = eval_arg_cached(args_[next_arg_++], call_);
    if (result.is_reference()) {
      current_.emplace(ArgArray{result.area(), call_.context.data});
      cells_.emplace(*current_, true);
      continue;
    }
    Value& value = result.value();
    if (value.is_array()) {
      current_.emplace(ArgArray{std::move(value), call_.context.data});
      cells_.emplace(*current_);
      continue;
    }
    // A blank scalar yields nothing, not even a zero, and the walk moves on.
    if (value.is_empty()) continue;
    auto number = value_to_number(value);
    if (!number) {
      direct_ = Value(number.error());
    } else if (!std::isfinite(*number)) {
      direct_ = Value(ErrorKind::Num);
    } else {
      direct_ = Value(*number);
    }
    return &direct_;
  }
}

// Texts and logicals found in cells are passed over; the first error, in argument order, ends the
// collection and is returned.
std::expected<std::vector<double>, ErrorKind> collect_numbers_from_args(std::span<const Expr> args,
                                                                        const CallContext& call) {
  std::vector<double> out;
  NumericArgWalk walk(args, call);
  while (const Value* value = walk.next_numeric_arg_value()) {
    if (value->is_error()) return std::unexpected(value->error());
    if (value->is_number()) out.push_back(value->number());
  }
  return out;
}

namespace {

// A union of areas ((B1,B2,B3) or its call form) gives the numbers of each area in turn; the
// parser bounds the depth of the tree.
std::expected<void, ErrorKind> append_array_numbers(const Expr& arg, const CallContext& call,
                                                    std::vector<double>& out) {
  // The union is taken apart on the expression tree and its parts are read one after the other, so
  // a cell covered by two areas contributes its number twice.
  if (const auto* binary = std::get_if<Expr::Binary>(&arg.node); binary && binary->op == BinaryOp::Union) {
    if (auto left = append_array_numbers(*binary->left, call, out); !left) return left;
    return append_array_numbers(*binary->right, call, out);
  }
  if (const auto* union_call = std::get_if<Expr::Call>(&arg.node); union_call && union_call->name == "_XLUNION") {
    for (const Expr& part : union_call->args)
      if (auto done = append_array_numbers(part, call, out); !done) return done;
    return {};
  }
  auto array = arg_array(arg, call);
  if (!array) return std::unexpected(array.error());
  // Nothing is converted here: a direct text argument, wrapped as 1 x 1 by arg_array, is skipped,
  // unlike in NumericArgWalk.
  CellsIter cells(*array, true);
  while (const Value* value = cells.next()) {
    if (value->is_error()) return std::unexpected(value->error());
    if (value->is_number()) out.push_back(value->number());
  }
  return {};
}

}  // namespace

// On failure the numbers gathered so far are dropped with out.
std::expected<std::vector<double>, ErrorKind> collect_array_numbers(const Expr& arg,
                                                                    const CallContext& call) {
  std::vector<double> out;
  if (auto done = append_array_numbers(arg, call, out); !done) return std::unexpected(done.error());
  return out;
}

// Pairs elements by their position in row order, so counts must agree but shapes need not; unequal
// counts give #N/A. A pair counts only when both sides are numbers: {1,"a",3} with {4,5,6} gives
// (1,4) and (3,6).
std::expected<std::vector<std::pair<double, double>>, ErrorKind> collect_number_pairs(
    const Expr& first, const Expr& second, const CallContext& call) {
  auto xs = arg_values(first, call);
  if (!xs) return std::unexpected(xs.error());
  auto ys = arg_values(second, call);
  if (!ys) return std::unexpected(ys.error());
  if (xs->size() != ys->size()) return std::unexpected(ErrorKind::NA);
  std::vector<std::pair<double, double>> out;
  for (std::size_t i = 0; i < xs->size(); ++i) {
    const Value& x = (*xs)[i];
    const Value& y = (*ys)[i];
    if (x.is_error()) return std::unexpected(x.error());
    if (y.is_error()) return std::unexpected(y.error());
    if (x.is_number() && y.is_number()) out.emplace_back(x.number(), y.number());
  }
  return out;
}

// Reads positions start to end - 1 along the first column or the first row; positions past the
// argument come back blank, so the result has end - start elements.
std::vector<Value> collect_array_elements(bool down, const ArgArray& arg, std::uint64_t start,
                                          std::uint64_t end) {
  std::vector<Value> out;
  for (std::uint64_t k = start; k < end; ++k) {
    out.push_back(array_element(arg, down ? k : 0, down ? 0 : k).value_or(Value()));
  }
  return out;
}

std::expected<std::vector<Grid>, ErrorKind> next_numeric_arg_list(std::span<const Expr> args,
                                                                  const CallContext& call) {
  std::vector<Grid> out;
  for (const Expr& arg : args) {
    auto grid = collect_numeric_args(arg, call);
    if (!grid) return std::unexpected(grid.error());
    out.push_back(std::move(*grid));
  }
  return out;
}

namespace {

// Upper-cases and splits into code points, so matching ignores case and one ? stands for one
// character, even one of several bytes.
std::vector<char32_t> upper_scalars(std::string_view text) {
  std::string upper = platform::to_upper(text);
  std::vector<char32_t> out;
  for (std::size_t at = 0; at < upper.size();) {
    platform::Utf8Step step = platform::next_scalar(upper, at);
    out.push_back(step.scalar);
    at += step.length;
  }
  return out;
}

}  // namespace

WildcardPattern compile_wildcard_pattern(std::string_view text) {
  std::vector<char32_t> chars = upper_scalars(text);
  WildcardPattern pattern;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    char32_t ch = chars[i];
    if (ch == U'*') {
      pattern.push_back({WildcardElement::Kind::Star, 0});
    } else if (ch == U'?') {
      // Consumes exactly one character, unlike the star, which may consume none.
      pattern.push_back({WildcardElement::Kind::AnyChar, 0});
    } else if (ch == U'~' && i + 1 < chars.size()) {
      // The tilde makes the next character literal, and ++i steps over that character: "~*" is a
      // plain star. A tilde at the very end has nothing to escape and stands for itself.
      pattern.push_back({WildcardElement::Kind::Literal, chars[++i]});
    } else {
      pattern.push_back({WildcardElement::Kind::Literal, ch});
    }
  }
  return pattern;
}

// The whole text has to match, not a part of it. Only the latest star is remembered: whatever an
// earlier star could take over, the later one can absorb too, so going further back never helps.
bool wildcard_matches(const WildcardPattern& pattern, std::string_view text) {
  std::vector<char32_t> chars = upper_scalars(text);
  std::size_t p = 0, t = 0;
  std::optional<std::pair<std::size_t, std::size_t>> backtrack;
  while (t < chars.size()) {
    if (p < pattern.size()) {
      const WildcardElement& element = pattern[p];
      if (element.kind == WildcardElement::Kind::Star) {
        backtrack = {p, t};
        ++p;
        continue;
      }
      if (element.kind == WildcardElement::Kind::AnyChar || element.literal == chars[t]) {
        ++p;
        ++t;
        continue;
      }
    }
    if (!backtrack) return false;
    // The star takes one more character and the rest of the pattern starts again behind it. For
    // "*ab" on "aab", b fails at position 1, the star grows to one character, and a and b then
    // match at positions 1 and 2.
    backtrack->second += 1;
    p = backtrack->first + 1;
    t = backtrack->second;
  }
  // Once the text is used up, what remains of the pattern may only be stars, since they alone
  // match nothing.
  return std::all_of(
      pattern.begin() + static_cast<std::ptrdiff_t>(p), pattern.end(),
      [](const WildcardElement& e) { return e.kind == WildcardElement::Kind::Star; });
}

// Produces the form with a plain point: "1.234,5" with drop '.' and decimal ',' gives "1234.5".
// The drop test comes first, so a character given as both is removed.
std::string normalize_number_separators(std::string_view text, std::optional<char32_t> drop,
                                        char32_t decimal) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    platform::Utf8Step step = platform::next_scalar(text, at);
    if (drop && step.scalar == *drop) {
    } else if (step.scalar == decimal) {
      out += '.';
    } else {
      out.append(text.substr(at, step.length));
    }
    at += step.length;
  }
  return out;
}

// The numbers must not include NaN, which has no place in the order that < gives the sort.
std::vector<double> sorted_numbers(std::span<const double> numbers) {
  std::vector<double> out(numbers.begin(), numbers.end());
  std::stable_sort(out.begin(), out.end());
  return out;
}

}  // namespace norva::formula
