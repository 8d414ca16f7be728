#pragma once
// How positions, spans, ranges and the records anchored to cells move through an insertion or
// deletion of rows, columns or cells. An absent result means the object is deleted by the edit
// or pushed off the grid, and its list drops it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "norva/engine_formula/engine.hpp"
#include "norva/model_sheet/error.hpp"
#include "norva/model_sheet/sortfilter.hpp"
#include "norva/model_sheet/tables.hpp"

namespace norva::model {

using formula::EditKind;

inline bool is_row_kind(EditKind kind) {
  return kind == EditKind::InsertRows || kind == EditKind::DeleteRows;
}
inline bool is_insertion(EditKind kind) {
  return kind == EditKind::InsertRows || kind == EditKind::InsertCols;
}

struct LineEdit {
  EditKind kind = EditKind::InsertRows;
  std::uint32_t at = 0;
  std::uint32_t count = 0;
  friend bool operator==(const LineEdit&, const LineEdit&) = default;
};
// The last index of the edit's axis.
std::uint32_t edit_limit(EditKind kind);

struct Band {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  friend bool operator==(const Band&, const Band&) = default;
};

// Cells inside the band on the cross axis move; without a band the edit acts on whole lines.
struct BandedEdit {
  std::optional<Band> band;
  EditKind kind = EditKind::InsertRows;
  std::uint32_t at = 0;
  std::uint32_t count = 0;
  LineEdit line() const { return LineEdit{kind, at, count}; }
  friend bool operator==(const BandedEdit&, const BandedEdit&) = default;
};

// The engine's record of the same edit.
inline formula::StructuralEdit structural_edit_of(const BandedEdit& edit) {
  return formula::StructuralEdit{.banded = edit.band ? 1u : 0u,
                                 .band_first = edit.band ? edit.band->first : 0,
                                 .band_last = edit.band ? edit.band->last : 0,
                                 .kind = edit.kind,
                                 .at = edit.at,
                                 .count = edit.count};
}

struct Span {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  friend bool operator==(const Span&, const Span&) = default;
};

struct Position {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

// A whole-line edit over several runs of lines, each counted in the lines before the edit: the
// same as the one-run edits of the runs made from the last to the first. The runs ascend by
// `at`, deleted ones apart; runs of no lines are left out.
class LineRuns {
 public:
  LineRuns(EditKind kind, std::vector<formula::LineRun> runs);
  explicit LineRuns(const LineEdit& edit) : LineRuns(edit.kind, {{edit.at, edit.count}}) {}
  // The runs of one-run edits made in the order given, each counted in the lines the ones before
  // it leave: none unless they go from the last run up or from the first down without
  // overlapping.
  static std::optional<LineRuns> of_steps(EditKind kind, std::span<const formula::LineRun> steps);
  EditKind kind() const { return kind_; }
  const std::vector<formula::LineRun>& runs() const { return runs_; }
  std::size_t size() const { return runs_.size(); }
  bool empty() const { return runs_.empty(); }
  LineEdit step(std::size_t k) const { return {kind_, runs_[k].at, runs_[k].count}; }
  // The runs of the edit that takes this one back, counted in the lines after this one.
  LineRuns reversed() const;
  // The index rule over every run at once.
  std::optional<std::uint32_t> shift_index(std::uint32_t index) const;
  std::optional<Position> shift_cell(Position cell) const;
  friend bool operator==(const LineRuns&, const LineRuns&) = default;

 private:
  EditKind kind_;
  std::vector<formula::LineRun> runs_;
  std::vector<std::uint64_t> before_;  // lines the runs before each one insert or delete
};

// The index rule: one line index, no clamping.
std::optional<std::uint32_t> shift_index(const LineEdit& edit, std::uint32_t index);
std::optional<Span> shift_span(const LineEdit& edit, Span span);
std::optional<Position> shift_cell(const LineEdit& edit, Position cell);
BandedEdit band_edit(const LineEdit& edit, std::uint32_t end_a, std::uint32_t end_b);
bool within_optional_band(const std::optional<Band>& band, std::uint32_t index);
std::optional<Position> shift_position_for_cells(const BandedEdit& edit, Position cell);
std::optional<CellRect> shift_range(const BandedEdit& edit, CellRect range);
bool edit_cuts_range(const BandedEdit& edit, CellRect range);

// Moving an index that must stay valid (view positions): an index that would vanish or leave
// the grid lands on `at`, itself capped at the limit.
std::uint32_t shift_view_index(const LineEdit& edit, std::uint32_t index);

// A header text an insertion inside a table adds: the cell and the new column's name.
struct TableHeaderText {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::string name;
  friend bool operator==(const TableHeaderText&, const TableHeaderText&) = default;
};

// Whether inserting columns would push the table past the last column. Such insertions are
// refused as insertions that push stored cells off the grid are, so no table ever leaves it.
bool table_blocks_column_insert(const LineEdit& edit, const Table& table);
std::optional<Table> shift_table_for_edit(const LineEdit& edit, const Table& table,
                                          std::vector<TableHeaderText>& headers);

// Whole-line list rules of the sheet records.
std::optional<AutoFilter> shift_auto_filter(const LineEdit& edit, const AutoFilter& filter);
std::optional<SortState> shift_sort_state(const LineEdit& edit, const SortState& state);
// Merges through a whole-line or a cell edit; merges that vanish or become one cell drop out.
std::vector<CellRect> shift_merges(const BandedEdit& edit, const std::vector<CellRect>& merges);
// Page breaks of the edited axis: moved, those at 0 or past the limit dropped, repeats merged.
std::vector<std::uint32_t> shift_breaks(const LineEdit& edit,
                                        const std::vector<std::uint32_t>& breaks);

// The name `name` made unique among the column names (ASCII case ignored) by appending 2, 3, …;
// the column at `ignored`, when given, does not count (a column being renamed).
std::string unique_column_name(const std::string& name, const std::vector<TableColumn>& columns,
                               std::optional<std::size_t> ignored = std::nullopt);

}  // namespace norva::model
