/*
 * Works out where lines, and the records tied to them, land when rows or columns are inserted or
 * deleted. The base is a rule for one index, giving its new value or nothing when the line is
 * deleted or pushed past the last one. Cells, filter columns and breaks use that rule, ranges go
 * through formula::shift_position, and a band can confine an edit to part of the cross axis.
 * LineRuns folds several steps of one kind into ascending runs in the coordinates before the first
 * step, so that one lookup replaces them all. The functions hand back new values and leave the
 * sheet itself to the caller.
 */
#include "norva/model_sheet/shift.hpp"

#include <algorithm>
#include <tuple>

#include "norva/model_sheet/sheet_model.hpp"
#include "norva/model_sheet/sortfilter_workbook.hpp"
#include "norva/platform/ascii.hpp"

namespace norva::model {

// The limit is inclusive, so callers test with > and the last line itself still counts as on the
// sheet.
std::uint32_t edit_limit(EditKind kind) {
  return is_row_kind(kind) ? kLastRow : kLastCol;
}

// With at 5 and count 2, an insertion sends 5 to 7, while a deletion loses 5 and 6 and sends 7 to
// 5.
std::optional<std::uint32_t> shift_index(const LineEdit& edit, std::uint32_t index) {
  if (index < edit.at || edit.count == 0) return index;
  // Sums are taken in 64 bits, since at + count can exceed 32 bits and would wrap to a small
  // index.
  std::uint64_t end = std::uint64_t{edit.at} + edit.count;
  if (is_insertion(edit.kind)) {
    std::uint64_t moved = std::uint64_t{index} + edit.count;
    if (moved > edit_limit(edit.kind)) return std::nullopt;
    return static_cast<std::uint32_t>(moved);
  }
  if (index < end) return std::nullopt;
  return index - edit.count;
}

// Expects ascending runs. Empty ones are dropped so that runs_ and before_ stay parallel; runs of
// 2, 0 and 3 lines leave before_ as 0 and 2.
LineRuns::LineRuns(EditKind kind, std::vector<formula::LineRun> runs) : kind_(kind) {
  std::uint64_t total = 0;
  for (const formula::LineRun& run : runs) {
    if (run.count == 0) continue;
    runs_.push_back(run);
    before_.push_back(total);
    total += run.count;
  }
}

// Each step is placed in the sheet that the earlier steps left. Only sequences running steadily up
// or down can be folded; a mixed order gives nullopt.
std::optional<LineRuns> LineRuns::of_steps(EditKind kind,
                                           std::span<const formula::LineRun> steps) {
  std::vector<formula::LineRun> runs;
  for (const formula::LineRun& step : steps) {
    if (step.count != 0) runs.push_back(step);
  }
  const bool insert = is_insertion(kind);
  bool falling = true, rising = true;
  for (std::size_t k = 1; k < runs.size(); ++k) {
    const formula::LineRun &before = runs[k - 1], &step = runs[k];
    // A falling step lies before everything the previous one touched, so its position is already
    // the original one.
    falling = falling && std::uint64_t{step.at} + (insert ? 0 : step.count) <= before.at;
    // An insertion inside lines just inserted is neither falling nor rising: 4 lines at 10, then 1
    // at 12.
    rising = rising && step.at >= std::uint64_t{before.at} + (insert ? before.count : 0);
  }
  if (falling) {
    std::reverse(runs.begin(), runs.end());
  } else if (rising) {
    // Each run moves back to the lines before the edit past the runs made before it.
    std::uint64_t made = 0;
    // Deleting 2 at 5 and then 1 at 5 gives runs at 5 and 7; inserting 2 at 3 and then 1 at 8
    // gives runs at 3 and 6. The subtraction cannot wrap, because a rising insertion starts no
    // earlier than the sum of the counts before it.
    for (formula::LineRun& run : runs) {
      const std::uint64_t at = insert ? run.at - made : run.at + made;
      if (at > edit_limit(kind)) return std::nullopt;
      made += run.count;
      run.at = static_cast<std::uint32_t>(at);
    }
  } else {
    return std::nullopt;
  }
  return LineRuns(kind, std::move(runs));
}

// The result is placed in the sheet as it stands after this edit, where the way back begins.
// Insertions of 2 at 3 and 1 at 6 are reversed by deleting 2 at 3 and 1 at 8.
LineRuns LineRuns::reversed() const {
  EditKind back = kind_;
  switch (kind_) {
    case EditKind::InsertRows:
      back = EditKind::DeleteRows;
      break;
    case EditKind::DeleteRows:
      back = EditKind::InsertRows;
      break;
    case EditKind::InsertCols:
      back = EditKind::DeleteCols;
      break;
    case EditKind::DeleteCols:
      back = EditKind::InsertCols;
      break;
  }
  std::vector<formula::LineRun> runs = runs_;
  for (std::size_t k = 0; k < runs.size(); ++k) {
    runs[k].at = static_cast<std::uint32_t>(is_insertion(kind_) ? runs[k].at + before_[k]
                                                                : runs[k].at - before_[k]);
  }
  return LineRuns(back, std::move(runs));
}

std::optional<std::uint32_t> LineRuns::shift_index(std::uint32_t index) const {
  // Finds the last run starting at or before the index, and of several insertions at one position
  // the last, so that all are counted. With deletions of 2 at 5 and 1 at 7, index 8 moves back by
  // 3 to 5.
  const auto after = std::upper_bound(
      runs_.begin(), runs_.end(), index,
      [](std::uint32_t i, const formula::LineRun& run) { return i < run.at; });
  if (after == runs_.begin()) return index;
  const std::size_t k = static_cast<std::size_t>(after - runs_.begin()) - 1;
  const std::uint64_t moved = before_[k] + runs_[k].count;
  if (is_insertion(kind_)) {
    if (index + moved > edit_limit(kind_)) return std::nullopt;
    return static_cast<std::uint32_t>(index + moved);
  }
  if (index < std::uint64_t{runs_[k].at} + runs_[k].count) return std::nullopt;
  return static_cast<std::uint32_t>(index - moved);
}

std::optional<Position> LineRuns::shift_cell(Position cell) const {
  // Refers into the by-value parameter, so the caller's cell stays as it was.
  std::uint32_t& moved = is_row_kind(kind_) ? cell.row : cell.col;
  auto index = shift_index(moved);
  if (!index) return std::nullopt;
  moved = *index;
  return cell;
}

namespace {

// Records keyed by a line index moved through the edit; those on deleted or pushed-off lines go.
template <typename Keyed>
std::vector<Keyed> shift_keyed(std::vector<Keyed> list, const LineEdit& edit) {
  std::vector<Keyed> kept;
  kept.reserve(list.size());
  for (Keyed& item : list) {
    if (auto col = shift_index(edit, item.col)) {
      item.col = *col;
      kept.push_back(std::move(item));
    }
  }
  return kept;
}

}  // namespace

// Keys are sheet columns and the edit's kind is not looked at, so the caller has to pass a column
// edit.
std::vector<FilterColumn> shift_filter_columns(std::vector<FilterColumn> columns,
                                               const LineEdit& edit) {
  return shift_keyed(std::move(columns), edit);
}

std::optional<Span> shift_span(const LineEdit& edit, Span span) {
  if (edit.count == 0) return span;
  auto moved = formula::shift_position(
      formula::StructuralEdit{.kind = edit.kind, .at = edit.at, .count = edit.count}, span.first,
      span.last);
  if (!moved) return std::nullopt;
  return Span{moved->lo, moved->hi};
}

std::optional<Position> shift_cell(const LineEdit& edit, Position cell) {
  std::uint32_t& moved = is_row_kind(edit.kind) ? cell.row : cell.col;
  auto index = shift_index(edit, moved);
  if (!index) return std::nullopt;
  moved = *index;
  return cell;
}

// The ends may come in either order; the containment tests need first <= last.
BandedEdit band_edit(const LineEdit& edit, std::uint32_t end_a, std::uint32_t end_b) {
  return BandedEdit{Band{std::min(end_a, end_b), std::max(end_a, end_b)}, edit.kind, edit.at,
                    edit.count};
}

bool within_optional_band(const std::optional<Band>& band, std::uint32_t index) {
  return !band || (band->first <= index && index <= band->last);
}

// A cell beside the band stays put: a row edit limited to columns 2 to 4 leaves column 5 alone.
std::optional<Position> shift_position_for_cells(const BandedEdit& edit, Position cell) {
  std::uint32_t cross = is_row_kind(edit.kind) ? cell.col : cell.row;
  if (!within_optional_band(edit.band, cross)) return cell;
  return shift_cell(edit.line(), cell);
}

namespace {

// The range's span on the edit axis and its extent on the cross axis.
struct Axes {
  Span along;
  Span across;
};

Axes axes_of(EditKind kind, const CellRect& r) {
  if (is_row_kind(kind)) return {{r.r0, r.r1}, {r.c0, r.c1}};
  return {{r.c0, r.c1}, {r.r0, r.r1}};
}

CellRect with_along(EditKind kind, CellRect r, Span along) {
  if (is_row_kind(kind)) {
    r.r0 = along.first;
    r.r1 = along.last;
  } else {
    r.c0 = along.first;
    r.c1 = along.last;
  }
  return r;
}

}  // namespace

// A range moves only when the band covers its whole cross extent. One that is partly covered stays
// whole and unmoved, a case edit_cuts_range reports.
std::optional<CellRect> shift_range(const BandedEdit& edit, CellRect range) {
  Axes axes = axes_of(edit.kind, range);
  if (edit.band && (axes.across.first < edit.band->first || axes.across.last > edit.band->last)) {
    return range;
  }
  auto along = shift_span(edit.line(), axes.along);
  if (!along) return std::nullopt;
  return with_along(edit.kind, range, *along);
}

bool edit_cuts_range(const BandedEdit& edit, CellRect range) {
  Axes axes = axes_of(edit.kind, range);
  const std::uint64_t s = axes.along.first, e = axes.along.last;
  const std::uint64_t limit = edit_limit(edit.kind);
  const std::uint64_t at = edit.at, end = at + std::uint64_t{edit.count};
  if (edit.band) {
    if (axes.across.first > edit.band->last || s > limit || edit.band->first > axes.across.last ||
        e < at) {
      return false;
    }
    // The range reaches the edit, but part of its cross extent lies outside the band and would
    // stay behind.
    if (axes.across.first < edit.band->first || axes.across.last > edit.band->last) return true;
  } else if (s > limit || e < at) {
    return false;
  }
  if (is_insertion(edit.kind)) return s < at;
  // Deleting 5 and 6 cuts 4 to 5 and 5 to 7, but not 5 to 6, which goes as a whole, nor 7 to 9,
  // which only moves.
  return s < at || (at <= s && s < end && e >= end);
}

// Unlike shift_index this gives an index for lost lines too, namely the edit's start capped at the
// last line. Deleting 5 lines at 10 sends 12 to 10, 15 to 10 and 20 to 15.
std::uint32_t shift_view_index(const LineEdit& edit, std::uint32_t index) {
  if (index < edit.at) return index;
  const std::uint64_t limit = edit_limit(edit.kind);
  const std::uint32_t landing = static_cast<std::uint32_t>(std::min<std::uint64_t>(edit.at, limit));
  if (is_insertion(edit.kind)) {
    std::uint64_t moved = std::uint64_t{index} + edit.count;
    return moved <= limit ? static_cast<std::uint32_t>(moved) : landing;
  }
  if (std::uint64_t{index} >= std::uint64_t{edit.at} + edit.count) return index - edit.count;
  return landing;
}

// Case is ignored for ASCII letters, and the column at position ignored does not count as taken.
// Beside Total and total2, Total becomes Total3.
std::string unique_column_name(const std::string& name, const std::vector<TableColumn>& columns,
                               std::optional<std::size_t> ignored) {
  auto taken = [&](std::string_view candidate) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i != ignored && platform::ascii::iequals(columns[i].name, candidate)) return true;
    }
    return false;
  };
  if (!taken(name)) return name;
  // Each column takes at most one candidate, so one past their count is always free.
  for (std::uint64_t n = 2;; ++n) {
    std::string candidate = name + std::to_string(n);
    if (!taken(candidate)) return candidate;
  }
}

// Has to be false before shift_table_for_edit is called with an insertion, because that adds the
// count to the table's edges without testing the last column.
bool table_blocks_column_insert(const LineEdit& edit, const Table& table) {
  if (edit.kind != EditKind::InsertCols || edit.count == 0 || edit.at > table.c1) return false;
  return std::uint64_t{table.c1} + edit.count > kLastCol;
}

// Entry i of the column list stands for sheet column c0 + i, so column edits have to change the
// list and the edges together.
std::optional<Table> shift_table_for_edit(const LineEdit& edit, const Table& table,
                                          std::vector<TableHeaderText>& headers) {
  if (edit.count == 0) return table;
  Table out = table;
  const std::uint32_t h = table.header_row ? 1 : 0;
  const std::uint32_t t = table.totals_row ? 1 : 0;
  if (is_row_kind(edit.kind)) {
    auto rows = shift_span(edit, {table.r0, table.r1});
    if (!rows) return std::nullopt;
    std::uint64_t body_first = std::uint64_t{table.r0} + h;
    std::uint32_t body_last = table.r1 >= t ? table.r1 - t : 0;
    if (body_first > body_last) return std::nullopt;
    // Header and totals rows cannot stand alone: without a body row left, the table goes.
    if (!shift_span(edit, {static_cast<std::uint32_t>(body_first), body_last})) {
      return std::nullopt;
    }
    // Each flag lasts only as long as its own row; otherwise a body row would take the place of a
    // deleted header.
    out.header_row = table.header_row && shift_index(edit, table.r0).has_value();
    out.totals_row = table.totals_row && shift_index(edit, table.r1).has_value();
    out.r0 = rows->first;
    out.r1 = rows->last;
  } else if (edit.kind == EditKind::DeleteCols) {
    const std::uint64_t end = std::uint64_t{edit.at} + edit.count;
    std::vector<TableColumn> survivors;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      std::uint64_t col = std::uint64_t{table.c0} + i;
      // With c0 at 2 and four columns, deleting 2 lines at 3 drops entries 1 and 2.
      if (col < edit.at || col >= end) survivors.push_back(table.columns[i]);
    }
    auto cols = shift_span(edit, {table.c0, table.c1});
    if (!cols || survivors.empty()) return std::nullopt;
    out.columns = std::move(survivors);
    out.c0 = cols->first;
    out.c1 = cols->last;
  } else if (edit.at <= table.c0) {
    out.c0 += edit.count;
    out.c1 += edit.count;
  } else if (edit.at <= table.c1) {
    for (std::uint32_t i = 0; i < edit.count; ++i) {
      // Taken anew in each round, since the id and name must also differ from those of the columns
      // just added.
      const std::uint32_t id = next_column_id(out.columns);
      TableColumn added{id, unique_column_name("Column" + std::to_string(id), out.columns), {}};
      std::size_t position = std::min<std::size_t>(edit.at - table.c0 + i, out.columns.size());
      // Has to come before the insert below, which moves added away.
      if (table.header_row) headers.push_back({table.r0, edit.at + i, added.name});
      out.columns.insert(out.columns.begin() + static_cast<std::ptrdiff_t>(position),
                         std::move(added));
    }
    out.c1 += edit.count;
  }
  if (out.auto_filter) {
    AutoFilter& filter = *out.auto_filter;
    if (!is_row_kind(edit.kind))
      filter.columns = shift_filter_columns(std::move(filter.columns), edit);
    // A deleted totals row leaves the filter over every row that is left.
    const std::uint32_t totals = out.totals_row ? 1 : 0;
    filter.r0 = out.r0;
    filter.c0 = out.c0;
    filter.r1 = out.r1 >= totals ? out.r1 - totals : 0;
    filter.c1 = out.c1;
    // Criteria are keyed by sheet column, so one outside the new edges would point at a column the
    // filter does not cover.
    std::erase_if(filter.columns, [&](const FilterColumn& column) {
      return column.col < out.c0 || column.col > out.c1;
    });
  }
  if (std::uint64_t{out.r1} - out.r0 + 1 <= std::uint64_t{h} + t) return std::nullopt;
  return out;
}

namespace {

template <typename Keyed>
void shift_columns_of(const LineEdit& edit, std::vector<Keyed>& list) {
  if (!is_row_kind(edit.kind)) list = shift_keyed(std::move(list), edit);
}

// Moves the rectangle of an auto filter or sort state along the edit axis.
template <typename Record>
bool shift_record_rect(const LineEdit& edit, Record& record) {
  CellRect rect{record.r0, record.c0, record.r1, record.c1};
  auto moved = shift_range(BandedEdit{std::nullopt, edit.kind, edit.at, edit.count}, rect);
  // The record is written only past this point, so on false it still holds its old rectangle.
  if (!moved) return false;
  record.r0 = moved->r0;
  record.c0 = moved->c0;
  record.r1 = moved->r1;
  record.c1 = moved->c1;
  return true;
}

}  // namespace

// The filter stays, even without criteria, as long as its rectangle survives.
std::optional<AutoFilter> shift_auto_filter(const LineEdit& edit, const AutoFilter& filter) {
  AutoFilter out = filter;
  if (!shift_record_rect(edit, out)) return std::nullopt;
  shift_columns_of(edit, out.columns);
  return out;
}

std::optional<SortState> shift_sort_state(const LineEdit& edit, const SortState& state) {
  SortState out = state;
  if (!shift_record_rect(edit, out)) return std::nullopt;
  shift_columns_of(edit, out.keys);
  // A sort without keys has nothing to order by, so it ends with its last key column.
  if (out.keys.empty()) return std::nullopt;
  return out;
}

std::vector<CellRect> shift_merges(const BandedEdit& edit, const std::vector<CellRect>& merges) {
  std::vector<CellRect> out;
  out.reserve(merges.size());
  for (const CellRect& merge : merges) {
    auto moved = shift_range(edit, merge);
    if (!moved) continue;
    // A merge shrunk to one cell is dropped: rows 3 to 4 of one column with row 4 deleted leave a
    // single cell.
    std::uint64_t cells =
        (std::uint64_t{moved->r1} - moved->r0 + 1) * (std::uint64_t{moved->c1} - moved->c0 + 1);
    if (cells > 1) out.push_back(*moved);
  }
  // Lines deleted under several merges bring their tops together, which can change the order.
  std::sort(out.begin(), out.end(), [](const CellRect& a, const CellRect& b) {
    return std::tie(a.r0, a.c0, a.r1, a.c1) < std::tie(b.r0, b.c0, b.r1, b.c1);
  });
  return out;
}

// Expects ascending input, since duplicates are found by comparing with the last kept value. With
// rows 0 to 2 deleted, a break at 3 would land on 0 and is dropped, while one at 5 moves to 2.
std::vector<std::uint32_t> shift_breaks(const LineEdit& edit,
                                        const std::vector<std::uint32_t>& breaks) {
  std::vector<std::uint32_t> out;
  out.reserve(breaks.size());
  for (std::uint32_t position : breaks) {
    auto moved = shift_index(edit, position);
    if (moved && *moved != 0 && (out.empty() || out.back() != *moved)) out.push_back(*moved);
  }
  return out;
}

}  // namespace norva::model
