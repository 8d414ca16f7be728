/*
 * Implements the lookup and reference functions and the table that registers them. The searching
 * functions read the key, take the range or array as an ArgArray, and view its first line through
 * LineView; exact searches try the column index before they scan, and approximate ones bisect.
 * Positions inside the code are 0-based and become 1-based at the edge. Functions that can yield a
 * reference have a second body returning EvalResult, which shares its search, selection or target
 * step with the value body so that both pick the same cells. Errors are returned as soon as an
 * argument fails, so the order of the reads decides which error shows.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "../../chars.hpp"
#include "../function_args.hpp"
#include "norva/engine_formula/ast.hpp"
#include "norva/engine_formula/functions/args.hpp"
#include "norva/engine_formula/functions/lookup.hpp"
#include "norva/engine_formula/functions/registry.hpp"
#include "norva/engine_formula/parser.hpp"

namespace norva::formula {

namespace {

using Args = std::span<const Expr>;

enum class Walk : std::uint8_t {
  Scan,    // most elements are read, so a column is worth taking in one piece
  Bisect,  // a few elements are read
};

// The first `n` values of the first line of a range or array, read one at a time: down its
// first column or along its first row.
class LineView {
 public:
  // The view keeps a reference to arg, which must outlive it. The reader serves just the downward
  // walk of a range; it is told to expect n rows for a scan and none for a bisection, where few
  // elements are read.
  LineView(const ArgArray& arg, bool down, std::size_t n, Walk walk)
      : arg_(arg),
        down_(down),
        by_reader_(down && arg.is_range()),
        reader_(arg, down && walk == Walk::Scan ? n : 0) {}
  // The answer lasts until the next read. Small enough to sit in the scan loops.
  const Value& operator()(std::size_t i) const {
    if (by_reader_) return reader_.at(i, 0);
    return element(i);
  }

 private:
  [[gnu::noinline]] const Value& element(std::size_t i) const {
    // A position with no element reads as blank. The value is stored in read_ so that a reference
    // can be returned, which is why the next read overwrites it.
    read_ = array_element(arg_, down_ ? i : 0, down_ ? 0 : i).value_or(Value());
    return read_;
  }

  const ArgArray& arg_;
  bool down_;
  bool by_reader_;
  OffsetReader reader_;
  mutable Value read_;
};

// The exact pass down the first column of a range through the column's index, where the
// workbook data keeps the column whole and the key is looked up by value; none otherwise.
std::optional<std::optional<std::size_t>> indexed_pass(const ArgArray& arg, bool down,
                                                       std::size_t n, const LookupKey& key,
                                                       bool backward) {
  // An empty line has to stop here, since indexed_exact_search computes its last row from n - 1.
  if (!down || !arg.is_range() || n == 0) return std::nullopt;
  const SheetRect& area = arg.range();
  const SharedColumn* column = arg.data->shared_column(area.sheet, area.c0, area.r0,
                                                       static_cast<std::uint32_t>(area.r0 + n - 1));
  if (!column) return std::nullopt;
  return indexed_exact_search(*column, area.r0, n, key, backward);
}

// The first position the key matches, in the index when there is one, else by a scan.
std::optional<std::size_t> exact_first(const ArgArray& arg, bool down, const LineView& line,
                                       std::size_t n, const LookupKey& key) {
  // An answer from the index is final even when it says nothing matched; the scan runs just when
  // there was no usable index.
  if (const auto indexed = indexed_pass(arg, down, n, key, false)) return *indexed;
  return exact_scan(line, n, key);
}

// Searches stop at the used part, so a whole-column reference with 100 used rows costs 100 reads
// and not the full height of the sheet.
std::size_t searched_rows(const ArgShape& shape) {
  return std::min(shape.used_rows, shape.rows);
}
std::size_t searched_cols(const ArgShape& shape) {
  return std::min(shape.used_cols, shape.cols);
}

// Casting a double outside the int32 range is undefined, so it is clamped first: 1e12 becomes
// 2147483647, which the mode checks of the callers then reject. NaN has no order to clamp by and
// becomes 0.
std::int32_t saturate_int32(double whole) {
  if (std::isnan(whole)) return 0;
  return static_cast<std::int32_t>(std::clamp(whole, double{INT32_MIN}, double{INT32_MAX}));
}

Value element_or_blank(const ArgArray& arg, std::uint64_t row, std::uint64_t col) {
  return array_element(arg, row, col).value_or(Value());
}

// VLOOKUP and HLOOKUP differ just in which way the key line runs. For VLOOKUP(x,A1:C10,3) with x
// found at position 4, the offset is 2 and the result is row 4, column 2 counted from 0, which is
// C5. Without a fourth argument the match is approximate.
Value table_lookup(Args args, const CallContext& call, bool vertical) {
  Value lookup = arg_value(args[0], call);
  if (lookup.is_error()) return lookup;
  auto table = arg_array(args[1], call);
  if (!table) return Value(table.error());
  auto index = whole_arg(args[2], call);
  if (!index) return Value(index.error());
  bool approximate = true;
  if (given(args, 3)) {
    auto flag = arg_bool(args[3], call);
    if (!flag) return Value(flag.error());
    approximate = *flag;
  }
  ArgShape shape = range_or_array_shape(*table);
  // Written as a negation so that NaN fails too. An index below 1 is #VALUE!, one past the table
  // is #REF!.
  if (!(*index >= 1)) return Value(ErrorKind::Value);
  if (*index > static_cast<double>(vertical ? shape.cols : shape.rows))
    return Value(ErrorKind::Ref);
  std::size_t n = vertical ? searched_rows(shape) : searched_cols(shape);
  // The walk must fit the search below: an exact pass reads most of the line, a bisection a few
  // elements.
  LineView line(*table, vertical, n, approximate ? Walk::Bisect : Walk::Scan);
  std::optional<std::size_t> found =
      approximate
          ? bisect(line, n, LookupKey(lookup), Bisection::NotAbove)
          : exact_first(*table, vertical, line, n, LookupKey(lookup, Wildcards::WhenPresent));
  if (!found) return Value(ErrorKind::NA);
  auto offset = static_cast<std::uint64_t>(*index) - 1;
  return vertical ? element_or_blank(*table, *found, offset)
                  : element_or_blank(*table, offset, *found);
}

Value vlookup(Args args, const CallContext& call) {
  return table_lookup(args, call, true);
}
Value hlookup(Args args, const CallContext& call) {
  return table_lookup(args, call, false);
}

Value lookup(Args args, const CallContext& call) {
  Value key_value = arg_value(args[0], call);
  if (key_value.is_error()) return key_value;
  auto vector = arg_array(args[1], call);
  if (!vector) return Value(vector.error());
  ArgShape shape = range_or_array_shape(*vector);
  LookupKey key(key_value);
  // With two arguments the array is both key and result: the key is sought along the longer side,
  // downwards when the sides are equal, and the answer comes from the last column or row. A 2x5
  // array is searched along its first row and answers from its second.
  if (args.size() < 3) {
    bool across = shape.rows < shape.cols;
    std::size_t n = across ? searched_cols(shape) : searched_rows(shape);
    LineView line(*vector, !across, n, Walk::Bisect);
    std::optional<std::size_t> found = bisect(line, n, key, Bisection::NotAbove);
    if (!found) return Value(ErrorKind::NA);
    return across ? element_or_blank(*vector, shape.rows - 1, *found)
                  : element_or_blank(*vector, *found, shape.cols - 1);
  }
  // With a separate result the lookup argument must be a single line; a block gives #N/A.
  if (shape.rows >= 2 && shape.cols >= 2) return Value(ErrorKind::NA);
  auto result = arg_array(args[2], call);
  if (!result) return Value(result.error());
  bool down = shape.cols == 1;
  std::size_t n = down ? searched_rows(shape) : searched_cols(shape);
  LineView line(*vector, down, n, Walk::Bisect);
  std::optional<std::size_t> found = bisect(line, n, key, Bisection::NotAbove);
  if (!found) return Value(ErrorKind::NA);
  ArgShape result_shape = range_or_array_shape(*result);
  // The result line may run the other way from the lookup line, since just the position carries
  // over. A position past its end is #N/A and not a blank.
  if (result_shape.cols == 1) {
    if (*found >= result_shape.rows) return Value(ErrorKind::NA);
    return element_or_blank(*result, *found, 0);
  }
  if (*found >= result_shape.cols) return Value(ErrorKind::NA);
  return element_or_blank(*result, 0, *found);
}

Value match(Args args, const CallContext& call) {
  Value lookup = arg_value(args[0], call);
  if (lookup.is_error()) return lookup;
  auto range = arg_array(args[1], call);
  if (!range) return Value(range.error());
  double type = 1;
  if (given(args, 2)) {
    auto read = whole_arg(args[2], call);
    if (!read) return Value(read.error());
    type = *read;
  }
  // The range must be a single row or column. A single cell counts as a column, because the test
  // is for one column.
  ArgShape shape = range_or_array_shape(*range);
  if (shape.rows >= 2 && shape.cols >= 2) return Value(ErrorKind::NA);
  bool down = shape.cols == 1;
  std::size_t n = down ? searched_rows(shape) : searched_cols(shape);
  LineView line(*range, down, n, type == 0 ? Walk::Scan : Walk::Bisect);
  // Just the sign of the type matters: 0 is an exact match, anything positive bisects for the last
  // value not above the key, anything negative for one not below it, which expects descending
  // data.
  std::optional<std::size_t> found =
      type == 0 ? exact_first(*range, down, line, n, LookupKey(lookup, Wildcards::WhenPresent))
                : bisect(line, n, LookupKey(lookup),
                         type > 0 ? Bisection::NotAbove : Bisection::NotBelow);
  if (!found) return Value(ErrorKind::NA);
  return Value(static_cast<double>(*found + 1));
}

// An empty position means that the search ran and found nothing; errors travel outside this
// struct. The shape is kept so that callers can check that the result range lines up with the
// lookup range.
struct XSearch {
  std::optional<std::size_t> position;
  bool vertical = true;
  ArgShape shape;
};

// An argument that is not given takes the caller's default; a given one is truncated to a whole
// number by whole_arg and saturated, so an absurd size still reaches the range checks in xsearch.
std::expected<std::int32_t, ErrorKind> mode_arg(Args args, std::size_t index,
                                                const CallContext& call, std::int32_t absent) {
  if (!given(args, index)) return absent;
  auto read = whole_arg(args[index], call);
  if (!read) return std::unexpected(read.error());
  return saturate_int32(*read);
}

// The search step shared by XMATCH and XLOOKUP, with the positions of their mode arguments.
std::expected<XSearch, ErrorKind> xsearch(Args args, const CallContext& call,
                                          std::size_t match_index, std::size_t search_index) {
  // XMATCH passes positions 2 and 3 for the modes, XLOOKUP 4 and 5, as it has the result and the
  // fallback in between.
  Value lookup = arg_value(args[0], call);
  if (lookup.is_error()) return std::unexpected(lookup.error());
  auto range = arg_array(args[1], call);
  if (!range) return std::unexpected(range.error());
  auto match_mode = mode_arg(args, match_index, call, 0);
  if (!match_mode) return std::unexpected(match_mode.error());
  auto search_mode = mode_arg(args, search_index, call, 1);
  if (!search_mode) return std::unexpected(search_mode.error());
  bool match_ok = *match_mode >= -1 && *match_mode <= 2;
  bool search_ok =
      *search_mode == -2 || *search_mode == -1 || *search_mode == 1 || *search_mode == 2;
  ArgShape shape = range_or_array_shape(*range);
  // Bad modes and two-dimensional ranges share #VALUE!, where MATCH answers a block with #N/A.
  if (!match_ok || !search_ok || (shape.rows >= 2 && shape.cols >= 2))
    return std::unexpected(ErrorKind::Value);
  bool vertical = shape.cols == 1;
  std::size_t n = vertical ? searched_rows(shape) : searched_cols(shape);
  // The index answers the exact pass; the nearest values are still found by a scan.
  const LookupKey key(lookup, *match_mode == 2 ? Wildcards::Always : Wildcards::None);
  // A negative search mode asks for the last match, so the index is read backward. An exact hit
  // settles every match mode. A miss settles just modes 0 and 2; modes -1 and 1 still need the
  // nearest smaller or larger value and go on to the scan.
  if (const auto indexed = indexed_pass(*range, vertical, n, key, *search_mode < 0)) {
    if (*indexed || *match_mode == 0 || *match_mode == 2) return XSearch{*indexed, vertical, shape};
  }
  LineView line(*range, vertical, n, Walk::Scan);
  // The scan is given the raw lookup value and both modes, not the key prepared above.
  return XSearch{xmatch_search(line, n, lookup, *match_mode, *search_mode), vertical, shape};
}

Value xmatch(Args args, const CallContext& call) {
  auto search = xsearch(args, call, 2, 3);
  if (!search) return Value(search.error());
  if (!search->position) return Value(ErrorKind::NA);
  return Value(static_cast<double>(*search->position + 1));
}

Value xlookup(Args args, const CallContext& call) {
  auto search = xsearch(args, call, 4, 5);
  if (!search) return Value(search.error());
  // The result range is read before the position is tested, so its error wins over the fallback.
  // The fallback itself is evaluated just when nothing was found.
  auto result = arg_array(args[2], call);
  if (!result) return Value(result.error());
  if (!search->position) return given(args, 3) ? arg_value(args[3], call) : Value(ErrorKind::NA);
  ArgShape result_shape = range_or_array_shape(*result);
  std::size_t p = *search->position;
  Grid grid;
  // A vertical search returns the whole row of the result at the found position. With A1:A5
  // searched, B1:D5 as result and position 2, that is the 1x3 grid of B3:D3. The horizontal branch
  // mirrors this with a column.
  if (search->vertical) {
    // The two ranges must have the same full length, not just the same used part; otherwise the
    // position would point at an unrelated line.
    if (result_shape.rows != search->shape.rows) return Value(ErrorKind::Value);
    grid.rows = 1;
    grid.cols = result_shape.cols;
    if (grid.cols > kMaxArrayElements) return Value(ErrorKind::Num);
    for (std::uint64_t col = 0; col < grid.cols; ++col)
      grid.values.push_back(element_or_blank(*result, p, col));
  } else {
    if (result_shape.cols != search->shape.cols) return Value(ErrorKind::Value);
    grid.rows = result_shape.rows;
    grid.cols = 1;
    if (grid.rows > kMaxArrayElements) return Value(ErrorKind::Num);
    for (std::uint64_t row = 0; row < grid.rows; ++row)
      grid.values.push_back(element_or_blank(*result, row, p));
  }
  return values_to_result(std::move(grid));
}

// Narrows the result reference to the row or column that matches, without reading its cells. It
// yields none when the third argument is not a reference, the search fails or finds nothing, or
// the lengths differ; the matching error or fallback value is worked out by xlookup, so the two
// must keep the same search positions and length rule.
std::optional<EvalResult> xlookup_reference(Args args, const CallContext& call) {
  EvalResult result = eval_arg_ref_cached(args[2], call);
  if (!result.is_reference()) return std::nullopt;
  auto search = xsearch(args, call, 4, 5);
  if (!search || !search->position) return std::nullopt;
  SheetRect area = result.area();
  auto p = static_cast<std::uint32_t>(*search->position);
  // Just one axis is narrowed, so B1:D5 with position 2 becomes B3:D3.
  if (search->vertical) {
    if (search->shape.rows != std::uint64_t{area.r1 - area.r0} + 1) return std::nullopt;
    area.r0 += p;
    area.r1 = area.r0;
  } else {
    if (search->shape.cols != std::uint64_t{area.c1 - area.c0} + 1) return std::nullopt;
    area.c0 += p;
    area.c1 = area.c0;
  }
  return EvalResult(area);
}

// INDEX's chosen row and column, 1-based; 0 chooses them all.
struct IndexSelection {
  std::uint64_t row = 0;  // 1-based, 0 for all
  std::uint64_t col = 0;
};

// Reads the row and column for both bodies of INDEX and checks them against the size given. An
// argument that is not given counts as 0, a negative one is #VALUE!, and one beyond the size is
// #REF!.
std::expected<IndexSelection, ErrorKind> index_selection(Args args, const CallContext& call,
                                                         std::uint64_t rows, std::uint64_t cols) {
  double row = 0, col = 0;
  if (given(args, 1)) {
    auto read = whole_arg(args[1], call);
    if (!read) return std::unexpected(read.error());
    if (*read < 0) return std::unexpected(ErrorKind::Value);
    row = *read;
  }
  if (args.size() == 3 && given(args, 2)) {
    auto read = whole_arg(args[2], call);
    if (!read) return std::unexpected(read.error());
    if (*read < 0) return std::unexpected(ErrorKind::Value);
    col = *read;
  }
  // A single index into a one-row range counts along that row: INDEX(A1:E1,3) is moved to column 3
  // and gives C1. Without the swap it would ask for row 3 and fail.
  if (args.size() == 2 && rows == 1 && cols > 1) {
    col = row;
    row = 0;
  }
  // The comparison is done in double, so a huge index is refused before the cast below could
  // overflow.
  if (row > static_cast<double>(rows) || col > static_cast<double>(cols))
    return std::unexpected(ErrorKind::Ref);
  return IndexSelection{static_cast<std::uint64_t>(row), static_cast<std::uint64_t>(col)};
}

Value index(Args args, const CallContext& call) {
  auto array = arg_array(args[0], call);
  if (!array) return Value(array.error());
  ArgShape shape = range_or_array_shape(*array);
  auto selection = index_selection(args, call, shape.rows, shape.cols);
  if (!selection) return Value(selection.error());
  // A chosen line starts at its own offset and is 1 long; 0 starts at the first line and spans the
  // used part, with at least one line so that a blank range still gives a value. INDEX(A1:C10,0,2)
  // reads column offset 1 over the used rows.
  std::uint64_t row0 = selection->row ? selection->row - 1 : 0;
  std::uint64_t col0 = selection->col ? selection->col - 1 : 0;
  Grid grid;
  grid.rows = selection->row ? 1 : std::max<std::uint64_t>(1, searched_rows(shape));
  grid.cols = selection->col ? 1 : std::max<std::uint64_t>(1, searched_cols(shape));
  if (grid.rows * grid.cols > kMaxArrayElements) return Value(ErrorKind::Num);
  grid.values = arg_block(*array, row0, col0, grid.rows, grid.cols);
  return values_to_result(std::move(grid));
}

// Unlike the value body, a 0 keeps the full side of the area and not just its used part. A bad
// selection is returned as an error result, while a base that is no reference gives none.
std::optional<EvalResult> index_reference(Args args, const CallContext& call) {
  EvalResult base = eval_arg_ref_cached(args[0], call);
  if (!base.is_reference()) return std::nullopt;
  SheetRect area = base.area();
  auto selection = index_selection(args, call, std::uint64_t{area.r1 - area.r0} + 1,
                                   std::uint64_t{area.c1 - area.c0} + 1);
  // The selection was checked against this area, so the additions below stay inside it.
  if (!selection) return EvalResult(selection.error());
  if (selection->row) {
    area.r0 += static_cast<std::uint32_t>(selection->row - 1);
    area.r1 = area.r0;
  }
  if (selection->col) {
    area.c0 += static_cast<std::uint32_t>(selection->col - 1);
    area.c1 = area.c0;
  }
  return EvalResult(area);
}

// A reference result read as the value of its cells.
Value area_value(const std::expected<SheetRect, ErrorKind>& area, const CallContext& call) {
  if (!area) return Value(area.error());
  return reference_value(*area, *call.context.data);
}

// The optional is filled in both cases, so OFFSET and INDIRECT answer through their reference body
// with either an area or an error.
std::optional<EvalResult> as_reference_result(const std::expected<SheetRect, ErrorKind>& area) {
  return area ? EvalResult(*area) : EvalResult(area.error());
}

// Shifts the base by rows and columns, then applies the height and width, which default to those
// of the base. OFFSET(B2:C3,1,2) starts at r0 = 1 + 1 = 2 and c0 = 1 + 2 = 3, ends at r1 = 3 and
// c1 = 4, and so refers to D3:E4.
std::expected<SheetRect, ErrorKind> offset_target(Args args, const CallContext& call) {
  EvalResult base = eval_arg_ref_cached(args[0], call);
  if (!base.is_reference())
    return std::unexpected(base.value().is_error() ? base.value().error() : ErrorKind::Value);
  const SheetRect& area = base.area();
  auto rows = whole_arg(args[1], call);
  if (!rows) return std::unexpected(rows.error());
  auto cols = whole_arg(args[2], call);
  if (!cols) return std::unexpected(cols.error());
  double height = double(area.r1 - area.r0) + 1, width = double(area.c1 - area.c0) + 1;
  if (given(args, 3)) {
    auto read = whole_arg(args[3], call);
    if (!read) return std::unexpected(read.error());
    height = *read;
  }
  if (given(args, 4)) {
    auto read = whole_arg(args[4], call);
    if (!read) return std::unexpected(read.error());
    width = *read;
  }
  // The corners are computed in double so that a move above row 0 or past the last column shows as
  // an out-of-range number; unsigned arithmetic would wrap. The casts come after the check.
  double r0 = area.r0 + *rows, c0 = area.c0 + *cols;
  double r1 = r0 + height - 1, c1 = c0 + width - 1;
  if (height < 1 || width < 1 || r0 < 0 || c0 < 0 || r1 > kLastRow || c1 > kLastCol)
    return std::unexpected(ErrorKind::Ref);
  return SheetRect{area.sheet, static_cast<std::uint32_t>(r0), static_cast<std::uint32_t>(c0),
                   static_cast<std::uint32_t>(r1), static_cast<std::uint32_t>(c1)};
}

Value offset(Args args, const CallContext& call) {
  return area_value(offset_target(args, call), call);
}
std::optional<EvalResult> offset_reference(Args args, const CallContext& call) {
  return as_reference_result(offset_target(args, call));
}

// One part of an R1C1 cell: empty is the base itself, [n] relative, n absolute (1-based).
std::optional<std::int64_t> r1c1_part(std::string_view part, std::int64_t base) {
  if (part.empty()) return base + 1;
  bool relative = part.front() == '[';
  if (relative) {
    if (part.back() != ']') return std::nullopt;
    part = part.substr(1, part.size() - 2);
  }
  bool negative = false;
  if (!part.empty() && (part.front() == '-' || (part.front() == '+'))) {
    negative = part.front() == '-';
    part.remove_prefix(1);
  }
  // The limit of nine digits keeps the sum far from overflow. An empty part here means brackets or
  // a sign without a number.
  if (part.empty() || part.size() > 9) return std::nullopt;
  std::int64_t n = 0;
  for (char ch : part) {
    if (ch < '0' || ch > '9') return std::nullopt;
    n = n * 10 + (ch - '0');
  }
  if (negative) n = -n;
  return relative ? base + 1 + n : n;
}

std::optional<std::string> r1c1_cell_to_a1(std::string_view piece, const EvalContext& ctx) {
  if (piece.empty() || (piece.front() != 'R' && piece.front() != 'r')) return std::nullopt;
  std::size_t c = piece.find_first_of("Cc");
  if (c == std::string_view::npos) return std::nullopt;
  // The row part lies between the R and the first C, the column part after it; either can be
  // empty, so RC is the formula's own cell. Relative parts are resolved here, which is why the A1
  // text needs no trace of them. In cell B5, R[-1]C becomes B4.
  std::optional<std::int64_t> row = r1c1_part(piece.substr(1, c - 1), ctx.row);
  std::optional<std::int64_t> col = r1c1_part(piece.substr(c + 1), ctx.col);
  if (!row || !col || *row < 1 || *col < 1 || *col > std::int64_t{kLastCol} + 1)
    return std::nullopt;
  return column_letters(static_cast<std::uint32_t>(*col - 1)) + std::to_string(*row);
}

// Turns text into an area by parsing it as a formula. R1C1 text is rewritten to A1 first, so one
// parser serves both notations.
std::expected<SheetRect, ErrorKind> indirect_target(Args args, const CallContext& call) {
  auto text = arg_text(args[0], call);
  if (!text) return std::unexpected(text.error());
  bool a1 = true;
  if (given(args, 1)) {
    auto read = arg_bool(args[1], call);
    if (!read) return std::unexpected(read.error());
    a1 = *read;
  }
  std::string reference(chars::trim(*text));
  if (!a1) {
    std::size_t bang = reference.rfind('!');
    // The sheet prefix is kept up to and including the last exclamation mark, and just the cells
    // behind it are converted: Sheet1!R1C1:R2C2 becomes Sheet1!A1:B2.
    std::string out = bang == std::string::npos ? "" : reference.substr(0, bang + 1);
    std::string_view rest =
        std::string_view(reference).substr(bang == std::string::npos ? 0 : bang + 1);
    bool first = true;
    for (;;) {
      std::size_t colon = rest.find(':');
      std::optional<std::string> cell = r1c1_cell_to_a1(rest.substr(0, colon), call.context);
      if (!cell) return std::unexpected(ErrorKind::Ref);
      if (!first) out += ':';
      out += *cell;
      first = false;
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
    // rest is a view into reference, so reference may be replaced only now that the loop is done
    // with it.
    reference = std::move(out);
  }
  auto parsed = parse_expression("=" + reference);
  if (!parsed) return std::unexpected(ErrorKind::Ref);
  // The text must parse to a bare reference. Something like A1+1 is a valid expression but not a
  // RangeRef, and gives #REF!.
  const auto* ref = std::get_if<RangeRef>(&parsed->expr.node);
  if (!ref) return std::unexpected(ErrorKind::Ref);
  std::variant<SheetRect, ErrorKind> area = reference_area(*ref, call.context);
  if (const ErrorKind* error = std::get_if<ErrorKind>(&area)) return std::unexpected(*error);
  return std::get<SheetRect>(area);
}

Value indirect(Args args, const CallContext& call) {
  return area_value(indirect_target(args, call), call);
}
std::optional<EvalResult> indirect_reference(Args args, const CallContext& call) {
  return as_reference_result(indirect_target(args, call));
}

// Decides whether a sheet name can stand without quotes. The name must not be empty, as its first
// byte is read at once. A leading digit, a space or punctuation other than a dot or underscore
// calls for quotes, so 2024 and My Sheet are both quoted.
bool sheet_text_is_plain(std::string_view sheet) {
  if (sheet.front() >= '0' && sheet.front() <= '9') return false;
  for (std::size_t at = 0; at < sheet.size();) {
    platform::Utf8Step step = platform::next_scalar(sheet, at);
    char32_t ch = step.scalar;
    bool plain =
        ch == U'.' || ch == U'_' || platform::is_alphabetic(ch) || platform::is_numeric(ch);
    if (!plain) return false;
    // Advancing by the length of the decoded character keeps names with multi-byte letters in
    // step.
    at += step.length;
  }
  return true;
}

Value address(Args args, const CallContext& call) {
  auto row = whole_arg(args[0], call);
  if (!row) return Value(row.error());
  auto col = whole_arg(args[1], call);
  if (!col) return Value(col.error());
  std::int32_t mode = 1;
  if (given(args, 2)) {
    auto read = whole_arg(args[2], call);
    if (!read) return Value(read.error());
    mode = saturate_int32(*read);
  }
  bool a1 = true;
  if (given(args, 3)) {
    auto read = arg_bool(args[3], call);
    if (!read) return Value(read.error());
    a1 = *read;
  }
  // Row and column are still doubles here, and this check is what makes the unsigned casts further
  // down valid. The limits are 1-based, hence the added 1.0.
  if (*col > kLastCol + 1.0 || *row < 1 || *row > kLastRow + 1.0 || *col < 1 || mode < 1 ||
      mode > 4) {
    return Value(ErrorKind::Value);
  }
  std::string out;
  if (given(args, 4)) {
    auto sheet = arg_text(args[4], call);
    if (!sheet) return Value(sheet.error());
    // An empty sheet text adds neither name nor exclamation mark.
    if (!sheet->empty()) {
      if (sheet_text_is_plain(*sheet)) {
        out += *sheet;
      } else {
        out += '\'';
        for (char ch : *sheet) {
          // A quote inside a quoted name is doubled, so It's becomes 'It''s'.
          if (ch == '\'') out += '\'';
          out += ch;
        }
        out += '\'';
      }
      out += '!';
    }
  }
  auto row_number = static_cast<std::uint32_t>(*row);
  auto col_number = static_cast<std::uint32_t>(*col);
  if (a1) {
    // Mode 1 fixes both parts, 2 just the row, 3 just the column and 4 neither. Row 2, column 3
    // and mode 2 give C$2, or R2C[3] in the other notation, where brackets mark the part that is
    // not fixed.
    if (mode == 1 || mode == 3) out += '$';
    out += column_letters(col_number - 1);
    if (mode == 1 || mode == 2) out += '$';
    out += std::to_string(row_number);
  } else {
    bool row_relative = mode == 3 || mode == 4, col_relative = mode == 2 || mode == 4;
    out +=
        row_relative ? "R[" + std::to_string(row_number) + "]" : "R" + std::to_string(row_number);
    out +=
        col_relative ? "C[" + std::to_string(col_number) + "]" : "C" + std::to_string(col_number);
  }
  return Value(std::move(out));
}

// The areas of a union or a 3-D reference, or the argument itself; trees are bounded in depth.
void collect_areas(const Expr& expr, std::vector<const Expr*>& out, std::size_t& sheets,
                   const CallContext& call, bool& missing_sheet) {
  if (const auto* binary = std::get_if<Expr::Binary>(&expr.node);
      binary && binary->op == BinaryOp::Union) {
    collect_areas(*binary->left, out, sheets, call, missing_sheet);
    collect_areas(*binary->right, out, sheets, call, missing_sheet);
    return;
  }
  if (const auto* ref = std::get_if<RangeRef>(&expr.node); ref && ref->last_sheet) {
    auto between = call.context.data->sheets_between(*ref->sheet, *ref->last_sheet);
    if (!between) missing_sheet = true;
    sheets += between ? between->size() : 0;
    return;
  }
  out.push_back(&expr);
}

Value areas(Args args, const CallContext& call) {
  const Expr* arg = &args[0];
  std::vector<const Expr*> parts;
  std::size_t count = 0;
  bool missing_sheet = false;
  collect_areas(*arg, parts, count, call, missing_sheet);
  // Missing sheets are reported before any part is evaluated, so #REF! wins over errors in the
  // other parts.
  if (missing_sheet) return Value(ErrorKind::Ref);
  for (const Expr* part : parts) {
    EvalResult result = eval_arg_ref_cached(*part, call);
    if (!result.is_reference())
      return Value(result.value().is_error() ? result.value().error() : ErrorKind::Value);
    ++count;
  }
  return Value(static_cast<double>(count));
}

// The argument must come out as a reference. If it does not, its own error is passed on, and a
// plain value becomes #VALUE!.
std::expected<SheetRect, ErrorKind> arg_reference(const Expr& arg, const CallContext& call) {
  EvalResult result = eval_arg_ref_cached(arg, call);
  if (result.is_reference()) return result.area();
  return std::unexpected(result.value().is_error() ? result.value().error() : ErrorKind::Value);
}

// Gives the 1-based numbers of the lines an area covers, or of the formula's own cell without an
// argument. ROW(A3:A5) has first 2 and last 4 and gives a 3x1 grid of 3, 4, 5; COLUMN lays its
// numbers out across.
Value row_or_column(Args args, const CallContext& call, bool rows) {
  if (!given(args, 0))
    return Value(static_cast<double>((rows ? call.context.row : call.context.col) + 1));
  auto area = arg_reference(args[0], call);
  if (!area) return Value(area.error());
  std::uint32_t first = rows ? area->r0 : area->c0, last = rows ? area->r1 : area->c1;
  // An area covering the full axis, such as ROW(A:A), gives the single number 1 and not an array
  // as long as the sheet.
  bool whole =
      rows ? (area->r0 == 0 && area->r1 == kLastRow) : (area->c0 == 0 && area->c1 == kLastCol);
  if (first == last || whole) return Value(static_cast<double>(first + 1));
  Grid grid;
  grid.rows = rows ? last - first + 1 : 1;
  grid.cols = rows ? 1 : last - first + 1;
  grid.values.resize(grid.rows * grid.cols);
  for (std::uint32_t i = first; i <= last; ++i)
    grid.values[i - first].data = static_cast<double>(i + 1);
  return values_to_result(std::move(grid));
}

Value row(Args args, const CallContext& call) {
  return row_or_column(args, call, true);
}
Value column(Args args, const CallContext& call) {
  return row_or_column(args, call, false);
}

// The full shape is reported, not the used part, so blank lines at the end of a range count.
Value rows_or_columns(Args args, const CallContext& call, bool rows) {
  auto array = arg_array(args[0], call);
  if (!array) return Value(array.error());
  ArgShape shape = range_or_array_shape(*array);
  return Value(static_cast<double>(rows ? shape.rows : shape.cols));
}

Value rows(Args args, const CallContext& call) {
  return rows_or_columns(args, call, true);
}
Value columns(Args args, const CallContext& call) {
  return rows_or_columns(args, call, false);
}

Value choose(Args args, const CallContext& call) {
  auto index = whole_arg(args[0], call);
  if (!index) return Value(index.error());
  // The negated test also refuses NaN. Choices are numbered from 1 and the index itself sits at
  // args[0], so the number is directly the argument's position; only the chosen argument is
  // evaluated.
  if (!(*index >= 1) || *index > static_cast<double>(args.size() - 1))
    return Value(ErrorKind::Value);
  return arg_value_or_array(args[static_cast<std::size_t>(*index)], call);
}

Value transpose(Args args, const CallContext& call) {
  auto array = arg_array(args[0], call);
  if (!array) return Value(array.error());
  ArgShape shape = range_or_array_shape(*array);
  if (shape.rows == 0 || shape.cols == 0) return Value(ErrorKind::Value);
  Grid grid;
  // Just the used part is transposed, but at least one cell, so a blank range still gives an
  // element. A shape with a zero side was refused above.
  grid.rows = std::max<std::uint64_t>(1, searched_cols(shape));
  grid.cols = std::max<std::uint64_t>(1, searched_rows(shape));
  if (grid.rows * grid.cols > kMaxArrayElements) return Value(ErrorKind::Num);
  // The source block has grid.cols rows and grid.rows columns, the sides of the result swapped.
  // For a 2x3 source the result is 3x2, and its element at row 2, column 1 comes from index 1 * 3
  // + 2 = 5, the last one read. Each element is used once, which allows the move.
  std::vector<Value> read = arg_block(*array, 0, 0, grid.cols, grid.rows);
  grid.values.reserve(read.size());
  for (std::uint64_t i = 0; i < grid.rows; ++i) {
    for (std::uint64_t j = 0; j < grid.cols; ++j)
      grid.values.push_back(std::move(read[j * grid.rows + i]));
  }
  if (grid.rows * grid.cols == 1) {
    // A single value transposed is still an array of one element.
    return Value(Array{1, 1, std::move(grid.values)});
  }
  return values_to_result(std::move(grid));
}

Value hyperlink(Args args, const CallContext& call) {
  // With a second argument the first is not evaluated at all, so an error in it does not show.
  return arg_value(args[args.size() > 1 ? 1 : 0], call);
}

// Field and item arguments come in pairs after the first two, so the total must be even; an odd
// count is #REF!. A table argument that fails is #REF! too, whatever its own error was.
Value getpivotdata(Args args, const CallContext& call) {
  auto field = value_to_text(arg_value(args[0], call));
  if (!field) return Value(field.error());
  auto table = arg_reference(args[1], call);
  if (!table) return Value(ErrorKind::Ref);
  if (args.size() % 2 != 0) return Value(ErrorKind::Ref);
  std::vector<PivotCriterion> criteria;
  for (std::size_t i = 2; i + 1 < args.size(); i += 2) {
    auto name = value_to_text(arg_value(args[i], call));
    if (!name) return Value(name.error());
    // An error in an item is not tested here but handed on inside the criterion, whereas an error
    // in a field name ends the function.
    criteria.emplace_back(std::move(*name), arg_value(args[i + 1], call));
  }
  // Only the top-left cell of the table reference is used to locate the pivot table. When no value
  // comes back the result is #REF!.
  std::optional<Value> value =
      call.context.data->pivot_value(CellRef{table->sheet, table->r0, table->c0}, *field, criteria);
  return value ? std::move(*value) : Value(ErrorKind::Ref);
}

// The entries with a reference_body pair two functions built on one shared step: index_selection,
// xsearch, indirect_target or offset_target. A change to the rules of one body belongs in that
// step, or the value and the reference would disagree.
constexpr FormulaFunction kFunctions[] = {
    {.name = "AREAS", .arity = {1, 1}, .body = areas},
    {.name = "CHOOSE", .arity = {2, std::nullopt}, .lifting = kLiftConditionFirst, .body = choose},
    {.name = "COLUMN", .arity = {0, 1}, .body = column},
    {.name = "HLOOKUP", .arity = {3, 4}, .lifting = lift_positions({0}), .body = hlookup},
    {.name = "INDEX",
     .arity = {2, 3},
     .lifting = lift_positions({1, 2}),
     .body = index,
     .reference_body = index_reference},
    {.name = "MATCH", .arity = {2, 3}, .lifting = lift_positions({0}), .body = match},
    {.name = "ROW", .arity = {0, 1}, .body = row},
    {.name = "VLOOKUP", .arity = {3, 4}, .lifting = lift_positions({0}), .body = vlookup},
    {.name = "ROWS", .arity = {1, 1}, .body = rows},
    {.name = "COLUMNS", .arity = {1, 1}, .body = columns},
    {.name = "LOOKUP", .arity = {2, 3}, .lifting = lift_positions({0}), .body = lookup},
    {.name = "XMATCH", .arity = {2, 4}, .lifting = lift_positions({0}), .body = xmatch},
    {.name = "XLOOKUP",
     .arity = {3, 6},
     .lifting = lift_positions({0}),
     .body = xlookup,
     .reference_body = xlookup_reference},
    {.name = "INDIRECT",
     .arity = {1, 2},
     .flags = kVolatile,
     .body = indirect,
     .reference_body = indirect_reference},
    {.name = "OFFSET",
     .arity = {3, 5},
     .flags = kVolatile,
     .body = offset,
     .reference_body = offset_reference},
    {.name = "ADDRESS", .arity = {2, 5}, .lifting = kLiftAll, .body = address},
    {.name = "TRANSPOSE", .arity = {1, 1}, .body = transpose},
    {.name = "HYPERLINK", .arity = {1, 2}, .body = hyperlink},
    {.name = "GETPIVOTDATA", .arity = {2, 254}, .flags = kVolatile, .body = getpivotdata},
};

}  // namespace

FunctionFamily lookup_family() {
  return {"lookup", 19, kFunctions};
}

}  // namespace norva::formula
