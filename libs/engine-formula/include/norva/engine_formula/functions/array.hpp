#pragma once
// Grid kernels of the array functions: transposing, gathering lines, the sort order of values,
// stable sorting of lines and the distinct lines in order of first appearance.

#include <compare>
#include <cstddef>
#include <span>
#include <vector>

#include "norva/engine_formula/functions/args.hpp"
#include "norva/engine_formula/value.hpp"

namespace norva::formula {

// Rows or columns that SEQUENCE, RANDARRAY, EXPAND and MAKEARRAY may give, each (as many
// columns as rows, although a sheet has fewer).
inline constexpr double kMaxArrayLines = 1'048'576;

// The grid read column by column: rows and columns exchanged.
Grid transpose_grid(const Grid& grid);
// The named rows, in list order, each copied whole.
std::vector<Value> gather_rows(const Grid& grid, std::span<const std::size_t> rows);

// Numbers, then texts without regard to case, logicals, errors; blanks last in both directions.
std::weak_ordering value_sort_order(const Value& a, const Value& b, bool descending);

// One sort key: the value of line i is values[i * stride]; descending reverses all but blanks.
struct SortColumn {
  const Value* values = nullptr;
  std::size_t stride = 1;
  bool descending = false;
};

// The line numbers 0..n-1 in the order of the keys, equal lines keeping their order.
std::vector<std::size_t> stable_line_order(std::size_t lines, std::span<const SortColumn> keys);

struct DistinctLine {
  std::size_t first = 0;  // the line where it first appears
  std::size_t count = 0;
};
// The distinct rows of the grid in order of first appearance: numbers equal exactly, texts
// without regard to case, errors by kind, blanks only to blanks.
std::vector<DistinctLine> distinct_rows(const Grid& grid);

}  // namespace norva::formula
