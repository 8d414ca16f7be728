/*
 * Stores cell styles as runs of equal style down each column, with style 0 meaning none. size_
 * counts the styled cells and is kept in step by assign or rebuilt by recount; empty columns at
 * the end are trimmed after writes.
 */
#include "norva/model_sheet/cell_styles.hpp"

namespace norva::model {

// Returns the change in the number of styled cells: 1, -1 or 0.
int CellStyleMap::set(std::uint32_t row, std::uint32_t col, StyleId style) {
  const StyleId before = at(row, col);
  if (before == style) return 0;
  assign(col, row, row, style);
  return before == 0 ? 1 : style == 0 ? -1 : 0;
}

void CellStyleMap::assign(std::uint32_t col, std::uint32_t first, std::uint32_t last,
                          StyleId style) {
  // Clearing beyond the last column has nothing to remove, so the list is not grown for it.
  if (style == 0 && col >= cols_.size()) return;
  Column& runs = column_to_write(col);
  // The cells the write removes or adds, counted before the runs change.
  std::uint64_t had = 0;
  runs.for_each_stretch(first, last, [&](std::uint32_t from, std::uint32_t to, StyleId old) {
    if (old != 0) had += std::uint64_t{to} - from + 1;
  });
  bool changed = false;
  try {
    changed = runs.assign(first, last, style);
  } catch (...) {
    // column_to_write may have added empty columns before the failure; they are removed before the
    // error goes on.
    drop_empty_ends();
    throw;
  }
  drop_empty_ends();
  if (!changed) return;
  // Styling ten rows of which three were styled subtracts 3 and adds 10.
  size_ -= had;
  if (style != 0) size_ += std::uint64_t{last} - first + 1;
}

void CellStyleMap::drop_empty_ends() noexcept {
  while (!cols_.empty() && cols_.back().empty())
    cols_.pop_back();
}

const CellStyleMap::Column& CellStyleMap::column(std::uint32_t col) const {
  static const Column kNone;
  return col < cols_.size() ? cols_[col] : kNone;
}

CellStyleMap::Column& CellStyleMap::column_to_write(std::uint32_t col) {
  if (col >= cols_.size()) cols_.resize(std::size_t{col} + 1);
  return cols_[col];
}

void CellStyleMap::recount() {
  drop_empty_ends();
  size_ = 0;
  for_each_run([&](std::uint32_t, std::uint32_t first, std::uint32_t last, StyleId) {
    size_ += std::size_t{last} - first + 1;
  });
}

std::size_t CellStyleMap::memory_bytes() const {
  // A run is a tree node: its key, record and the tree's three links and colour.
  constexpr std::size_t kPerRun = sizeof(std::uint32_t) + sizeof(Column::Run) + 4 * sizeof(void*);
  // Counts the capacity, so room reserved but unused is included.
  std::size_t bytes = cols_.capacity() * sizeof(Column);
  for (const Column& column : cols_) bytes += column.runs().size() * kPerRun;
  return bytes;
}

}  // namespace norva::model
