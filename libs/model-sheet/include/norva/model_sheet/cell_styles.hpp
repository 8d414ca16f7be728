#pragma once
// Own cell styles, column by column as runs of rows that share one style. Real sheets format
// whole stretches of a column alike (a column of dates, of prices): such a column is one run, so
// sorting, inserting or deleting lines, and copying the styles for a rollback cost per run, not
// per cell.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "norva/engine_formula/cell_ref.hpp"
#include "norva/engine_formula/graph.hpp"
#include "norva/model_sheet/style.hpp"
#include "norva/platform/run_map.hpp"

namespace norva::model {

class CellStyleMap {
 public:
  // Rows of one column; id 0 (no own style) is never stored.
  using Column = platform::RunMap<StyleId>;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  StyleId at(std::uint32_t row, std::uint32_t col) const {
    return col < cols_.size() ? cols_[col].at(row) : 0;
  }
  // By `formula::pack_position(row, col)`; none where the cell has no own style.
  const StyleId* find(std::uint64_t key) const {
    const std::uint32_t col = formula::position_col(key);
    if (col >= cols_.size()) return nullptr;
    const StyleId& style = cols_[col].at(formula::position_row(key));
    return style != 0 ? &style : nullptr;
  }
  // Id 0 removes. +1 when the cell gained an own style, -1 when it lost it, else 0. A failed
  // allocation changes nothing.
  int set(std::uint32_t row, std::uint32_t col, StyleId style);
  // Every row of [first, last] of the column gets the style (0 removes).
  void assign(std::uint32_t col, std::uint32_t first, std::uint32_t last, StyleId style);

  // One past the last column that holds an own style.
  std::uint32_t col_end() const { return static_cast<std::uint32_t>(cols_.size()); }
  const Column& column(std::uint32_t col) const;
  // Calls `visit(col, first, last, style)` for every run, column by column, rows ascending.
  template <class Visit>
  void for_each_run(Visit&& visit) const {
    for (std::uint32_t col = 0; col < cols_.size(); ++col) {
      for (const auto& [first, run] : cols_[col].runs()) visit(col, first, run.last, run.value);
    }
  }
  // Calls `visit(formula::pack_position(row, col), style)` for every styled cell.
  template <class Visit>
  void for_each(Visit&& visit) const {
    for_each_run([&](std::uint32_t col, std::uint32_t first, std::uint32_t last, StyleId style) {
      for (std::uint64_t row = first; row <= last; ++row)
        visit(formula::pack_position(static_cast<std::uint32_t>(row), col), style);
    });
  }

  // Moves every column's rows through an edit that keeps their order: the rows between two
  // neighbouring `cuts` (ascending) move alike, `move(row)` gives a row's new place or none for a
  // row the edit removes, and rows moved past the last row drop off.
  template <class Move>
  CellStyleMap with_rows_moved(std::span<const std::uint32_t> cuts, Move&& move) const {
    CellStyleMap out = *this;
    for (Column& column : out.cols_) column.move_lines(cuts, formula::kLastRow, move);
    out.recount();
    return out;
  }
  // Moves whole columns: `move(col)` gives a column's new place or none for one that goes.
  template <class Move>
  CellStyleMap with_cols_moved(Move&& move) const {
    CellStyleMap out;
    for (std::uint32_t col = 0; col < cols_.size(); ++col) {
      if (cols_[col].empty()) continue;
      const std::optional<std::uint32_t> to = move(col);
      if (!to) continue;
      if (*to >= out.cols_.size()) out.cols_.resize(std::size_t{*to} + 1);
      out.cols_[*to] = cols_[col];
    }
    out.recount();
    return out;
  }

  std::size_t memory_bytes() const;
  friend bool operator==(const CellStyleMap&, const CellStyleMap&) = default;

 private:
  Column& column_to_write(std::uint32_t col);
  void drop_empty_ends() noexcept;
  // Counts the cells again and drops empty columns at the end.
  void recount();

  std::vector<Column> cols_;  // no empty column at the end
  std::size_t size_ = 0;
};

}  // namespace norva::model
