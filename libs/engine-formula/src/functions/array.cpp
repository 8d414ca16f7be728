/*
 * Supplies the row operations behind the array functions: transposing, gathering rows, ordering
 * them and finding distinct ones. Everything works on row-major Grids with rows * cols values, and
 * operations on columns are done by transposing first. Sorting reduces each value once to a
 * SortCell and returns line indices, and distinct_rows likewise returns indices with counts;
 * gather_rows then builds the output from such indices. Both ordering and distinctness compare
 * texts in upper case, so they agree on which texts are equal.
 */
#include "norva/engine_formula/functions/array.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "norva/platform/unicode.hpp"

namespace norva::formula {

namespace {

// Kind ranks of the sort order: number, text, logical, error (and nested arrays), blank.
int kind_rank(const Value& value) {
  switch (value.kind()) {
    case ValueKind::Number:
      return 0;
    case ValueKind::Text:
      return 1;
    case ValueKind::Bool:
      return 2;
    case ValueKind::Empty:
      return 4;
    default:
      return 3;
  }
}

// The cast matters where char is signed: a byte of 0x80 or more would be negative there and pass
// as less than 0x80.
bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
}

// Plain ASCII is handled in place, since upper and lower case lie 32 apart there ('a' 97, 'A' 65);
// other text goes through the Unicode conversion.
std::string upper_text(std::string_view text) {
  if (!is_ascii(text)) return platform::to_upper(text);
  std::string out(text);
  for (char& ch : out) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  }
  return out;
}

// A value reduced once to what the order compares: its rank, its number or logical, its
// upper-case text.
struct SortCell {
  int rank = 4;
  double number = 0;
  std::string text;
};

// Errors and nested arrays keep only their rank, which makes them all equal in the order.
SortCell sort_cell(const Value& value) {
  SortCell cell;
  cell.rank = kind_rank(value);
  if (value.is_number()) cell.number = value.number();
  if (value.is_bool()) cell.number = value.as_bool() ? 1 : 0;
  if (value.is_text()) cell.text = upper_text(value.as_text());
  return cell;
}

// Blanks are settled before the direction is applied, so they come last in both directions. The
// rest reverses as a whole, kinds included: descending gives errors, logicals, texts, numbers,
// then blanks.
std::weak_ordering cell_order(const SortCell& a, const SortCell& b, bool descending) {
  if (b.rank == 4) return a.rank == 4 ? std::weak_ordering::equivalent : std::weak_ordering::less;
  if (a.rank == 4) return std::weak_ordering::greater;
  std::weak_ordering order = std::weak_ordering::equivalent;
  if (a.rank != b.rank) {
    order = a.rank <=> b.rank;
  } else if (a.rank == 1) {
    // Compares the bytes of the upper-cased UTF-8, which is code point order and not the alphabet
    // of a language.
    int c = a.text.compare(b.text);
    order = c < 0 ? std::weak_ordering::less
                  : (c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent);
  } else if (a.rank != 3) {
    order = a.number < b.number   ? std::weak_ordering::less
            : a.number > b.number ? std::weak_ordering::greater
                                  : std::weak_ordering::equivalent;
  }
  // Comparing 0 with an ordering swaps less and greater and leaves equivalent alone, so ties still
  // keep their original order under a stable sort.
  return descending ? 0 <=> order : order;
}

// The bytes UNIQUE compares a value by: equal bytes exactly when the values are equal.
void append_distinct_key(std::string& out, const Value& value) {
  switch (value.kind()) {
    case ValueKind::Number: {
      double number = value.number() == 0 ? 0.0 : value.number();  // -0 equals 0
      char bytes[sizeof number];
      std::memcpy(bytes, &number, sizeof number);
      // The tag keeps kinds apart, so the number 1 and the text "1" never share a key; the eight
      // bytes after it have a fixed length and need no end mark.
      out += 'n';
      out.append(bytes, sizeof bytes);
      return;
    }
    case ValueKind::Text: {
      std::string upper = upper_text(value.as_text());
      out += 't';
      // The length keeps neighbouring cells apart once a row is joined into one key: "ab","c"
      // gives t2:ABt1:C, while "a","bc" gives t1:At2:BC.
      out += std::to_string(upper.size());
      out += ':';
      out += upper;
      return;
    }
    case ValueKind::Bool:
      out += value.as_bool() ? "b1" : "b0";
      return;
    case ValueKind::Error:
      out += 'e';
      out += static_cast<char>('0' + static_cast<int>(value.error()));
      return;
    case ValueKind::Empty:
      out += 'z';
      return;
    case ValueKind::Array:
      out += 'a';
      return;
  }
}

}  // namespace

// Walks the source column by column, so the value at (row, col) lands at (col, row). In a 2 x 3
// grid, index 1 (row 0, column 1) moves to index 2 of the 3 x 2 result.
Grid transpose_grid(const Grid& grid) {
  Grid out;
  out.rows = grid.cols;
  out.cols = grid.rows;
  out.values.reserve(grid.values.size());
  for (std::uint64_t col = 0; col < grid.cols; ++col) {
    for (std::uint64_t row = 0; row < grid.rows; ++row)
      out.values.push_back(grid.values[row * grid.cols + col]);
  }
  return out;
}

// Copies the rows in the order listed; an index may repeat, but each must be below grid.rows, as
// nothing is checked here.
std::vector<Value> gather_rows(const Grid& grid, std::span<const std::size_t> rows) {
  std::vector<Value> out;
  out.reserve(rows.size() * grid.cols);
  for (std::size_t row : rows) {
    auto first = grid.values.begin() + static_cast<std::ptrdiff_t>(row * grid.cols);
    out.insert(out.end(), first, first + static_cast<std::ptrdiff_t>(grid.cols));
  }
  return out;
}

// Reduces both values on each call, upper-casing texts again; sorting many lines goes through
// stable_line_order instead.
std::weak_ordering value_sort_order(const Value& a, const Value& b, bool descending) {
  return cell_order(sort_cell(a), sort_cell(b), descending);
}

// Returns the line numbers in sorted order and leaves the data alone. A key's value for a line
// sits at values[line * stride]: the stride is the grid width for a column inside a grid and 1 for
// a separate list.
std::vector<std::size_t> stable_line_order(std::size_t lines, std::span<const SortColumn> keys) {
  // Every value is reduced once (texts upper-cased once, not per comparison); the first key
  // travels with its line so that most comparisons touch only the entries being sorted.
  std::vector<std::vector<SortCell>> cells(keys.size());
  for (std::size_t k = 0; k < keys.size(); ++k) {
    cells[k].reserve(lines);
    for (std::size_t line = 0; line < lines; ++line)
      cells[k].push_back(sort_cell(keys[k].values[line * keys[k].stride]));
  }
  struct Entry {
    double number;
    std::uint32_t line;
    std::uint8_t rank;
  };
  std::vector<Entry> entries(lines);
  for (std::size_t line = 0; line < lines; ++line) {
    const SortCell* first = keys.empty() ? nullptr : &cells[0][line];
    // The line number is held in 32 bits, which bounds the lines that can be sorted. Without keys
    // each entry gets the blank rank and the comparison below returns false, so the original order
    // stands.
    entries[line] = Entry{first ? first->number : 0, static_cast<std::uint32_t>(line),
                          static_cast<std::uint8_t>(first ? first->rank : 4)};
  }
  std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    for (std::size_t k = 0; k < keys.size(); ++k) {
      std::weak_ordering c = std::weak_ordering::equivalent;
      // Two numbers in the first key are compared from the entries alone; the result must stay the
      // same as cell_order would give, or the order would be inconsistent with the mixed kinds.
      if (k == 0 && a.rank == 0 && b.rank == 0) {
        c = a.number < b.number   ? std::weak_ordering::less
            : a.number > b.number ? std::weak_ordering::greater
                                  : std::weak_ordering::equivalent;
        if (keys[0].descending) c = 0 <=> c;
      } else {
        c = cell_order(cells[k][a.line], cells[k][b.line], keys[k].descending);
      }
      // A later key is consulted only when all keys before it tie.
      if (c != 0) return c < 0;
    }
    return false;
  });
  std::vector<std::size_t> order(lines);
  for (std::size_t i = 0; i < lines; ++i)
    order[i] = entries[i].line;
  return order;
}

// Groups equal rows in order of first appearance; each group holds its first row and its number of
// occurrences. Rows A, B, A give {0, 2} and {1, 1}.
std::vector<DistinctLine> distinct_rows(const Grid& grid) {
  std::vector<DistinctLine> groups;
  std::unordered_map<std::string, std::size_t> group_of;
  std::string key;
  for (std::uint64_t row = 0; row < grid.rows; ++row) {
    key.clear();
    for (std::uint64_t col = 0; col < grid.cols; ++col)
      append_distinct_key(key, grid.values[row * grid.cols + col]);
    // A known key keeps its old group index and the proposed one is ignored. A new group starts at
    // count 0, because the increment below also counts its first row.
    auto [found, inserted] = group_of.try_emplace(key, groups.size());
    if (inserted) groups.push_back(DistinctLine{row, 0});
    ++groups[found->second].count;
  }
  return groups;
}

}  // namespace norva::formula
