/*
 * Moves a sheet's records when whole lines are inserted or deleted, or when cells shift within a
 * band, and decides beforehand whether such an edit is allowed. The two check functions only read
 * the model and return the first obstacle, while the shift functions change the model without
 * asking again, so a check belongs before its shift. Rows and columns share one code path: the
 * edit kind picks the axis. A line edit may hold several runs; styles and line records take them
 * in one pass, the remaining records run by run.
 */
#include "norva/model_sheet/sheet_edits.hpp"

#include <algorithm>

#include "norva/engine_formula/graph.hpp"
#include "norva/model_sheet/geometry.hpp"
#include "norva/model_sheet/merges.hpp"
#include "norva/model_sheet/pivot/book.hpp"
#include "norva/model_sheet/view.hpp"

namespace norva::model {

ModelError cell_off_grid_error() {
  return ModelError::from_engine(
      formula::EngineError{.kind = formula::EngineError::Kind::CellOutOfRange});
}

namespace {

Span along_span(EditKind kind, const CellRect& r) {
  return is_row_kind(kind) ? Span{r.r0, r.r1} : Span{r.c0, r.c1};
}

Span across_span(EditKind kind, const CellRect& r) {
  return is_row_kind(kind) ? Span{r.c0, r.c1} : Span{r.r0, r.r1};
}

// No band means the edit spans the full cross axis, so everything meets it. Both ends are
// inclusive: a band of 2 to 4 meets a record across 4 to 6.
bool meets_band(const std::optional<Band>& band, Span across) {
  return !band || (across.first <= band->last && band->first <= across.last);
}

// In the way of a cell shift: the record reaches the edit line and meets the band.
bool in_shift_way(const BandedEdit& edit, const CellRect& r) {
  // Only the record's last line is compared, so one that starts before the edit line but reaches
  // it is in the way too. Rows 2 to 5 block a shift at 5, not one at 6.
  return along_span(edit.kind, r).last >= edit.at &&
         meets_band(edit.band, across_span(edit.kind, r));
}

}  // namespace

std::optional<ModelError> check_line_edit(const SheetModel& model, const LineEdit& edit) {
  if (edit.count == 0) return std::nullopt;
  // The sum is taken in 64 bits, as a large count could wrap a 32-bit end around to a small
  // number.
  const std::uint64_t at = edit.at, end = at + edit.count;
  for (const PivotTable& pivot : model.pivots) {
    Span span = along_span(edit.kind, pivot.location);
    // An insertion cuts a pivot only strictly inside it: with rows 3 to 6, inserting at 3 or at 7
    // passes, inserting at 4, 5 or 6 is refused. A deletion cuts it as soon as one deleted line is
    // shared; `end` is exclusive, so deleting 1 and 2 (end 3) leaves this pivot whole.
    bool cut = is_insertion(edit.kind) ? span.first < at && at <= span.last
                                       : span.first < end && at <= span.last;
    if (cut) return ModelError::plain(ModelErrorKind::PivotCell);
  }
  for (const Table& table : model.tables) {
    if (table_blocks_column_insert(edit, table)) return cell_off_grid_error();
  }
  return std::nullopt;
}

std::optional<ModelError> check_cell_shift(const SheetModel& model, const BandedEdit& edit) {
  for (const MergeRect& merge : model.merges) {
    if (edit_cuts_range(edit, merge)) return ModelError::plain(ModelErrorKind::ShiftMerged);
  }
  auto rect_of = [](const auto& r) { return CellRect{r.r0, r.c0, r.r1, r.c1}; };
  if (model.auto_filter && in_shift_way(edit, rect_of(*model.auto_filter))) {
    return ModelError::plain(ModelErrorKind::ShiftTable);
  }
  for (const Table& table : model.tables) {
    if (in_shift_way(edit, rect_of(table))) return ModelError::plain(ModelErrorKind::ShiftTable);
  }
  const Band band = edit.band.value_or(Band{0, is_row_kind(edit.kind) ? kLastCol : kLastRow});
  // Everything from the edit line to the grid's edge within the band moves, so the pivots are
  // tested against that whole area and not just the edited cells.
  const CellRect moving = is_row_kind(edit.kind)
                              ? CellRect{edit.at, band.first, kLastRow, band.last}
                              : CellRect{band.first, edit.at, band.last, kLastCol};
  if (auto free = check_pivot_overlap(model, moving); !free) return std::move(free.error());
  return std::nullopt;
}

namespace {

// The lines between two neighbouring cuts move alike: a deleted run is cut at both ends.
std::vector<std::uint32_t> edit_cuts(const LineRuns& edit) {
  // Deleting 2 lines at 3 gives the cuts 3 and 5, inserting there gives only 3.
  std::vector<std::uint32_t> cuts;
  const bool deletes = !is_insertion(edit.kind());
  for (const formula::LineRun& run : edit.runs()) {
    cuts.push_back(run.at);
    if (deletes) cuts.push_back(run.at + run.count);
  }
  return cuts;
}

// The own styles of a cell shift at the places it gives them, or dropped where it gives none,
// moved as runs: a shift down or up moves the runs of the band's columns as a line edit does; a
// shift right or left moves each column's stretch of the band's rows to its new column.
CellStyleMap shifted_styles(const CellStyleMap& styles, const BandedEdit& edit) {
  const bool rows = is_row_kind(edit.kind);
  const Band band = edit.band.value_or(Band{0, rows ? kLastCol : kLastRow});
  const LineRuns line(edit.line());
  const auto shift = [&](std::uint32_t index) { return line.shift_index(index); };
  CellStyleMap out = styles;
  if (rows) {
    const std::vector<std::uint32_t> cuts = edit_cuts(line);
    // Columns from `col_end` on hold no own styles, so a band over the full width costs no more
    // than the styled columns. The sum is 64-bit so that adding 1 to the last column cannot wrap.
    const auto end = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{band.last} + 1, styles.col_end()));
    for (std::uint32_t col = band.first; col < end; ++col) {
      if (styles.column(col).empty()) continue;
      CellStyleMap::Column moved = styles.column(col);
      moved.move_lines(cuts, kLastRow, shift);
      // The whole column is cleared before its moved runs are written, otherwise styles would
      // remain at places the runs have left.
      out.assign(col, 0, kLastRow, 0);
      for (const auto& [first, run] : moved.runs())
        out.assign(col, first, run.last, run.value);
    }
    return out;
  }
  // The band is cleared in every styled column before the first write. Clearing column by column
  // while writing would lose styles: on a shift right by one, column 2's stretch lands in column 3
  // and would then be wiped when column 3's turn came.
  for (std::uint32_t col = 0; col < styles.col_end(); ++col)
    out.assign(col, band.first, band.last, 0);
  for (std::uint32_t col = 0; col < styles.col_end(); ++col) {
    const std::optional<std::uint32_t> to = shift(col);
    if (!to) continue;
    // Stretches are read from the untouched `styles`, so what has already been written to `out`
    // cannot be moved a second time.
    styles.column(col).for_each_stretch(band.first, band.last,
                                        [&](std::uint32_t from, std::uint32_t last, StyleId style) {
                                          if (style != 0) out.assign(*to, from, last, style);
                                        });
  }
  return out;
}

// Unlike `shift_index`, this gives every index a place, since an anchor corner must stay
// somewhere. Deleting 2 lines at 3 keeps 2, sends 3 and 4 to 3, and 5 to 3 as well; an insertion
// stops at the limit.
std::uint32_t clamped_index(const LineEdit& edit, std::uint32_t index) {
  if (index < edit.at) return index;
  const std::uint64_t limit = edit_limit(edit.kind);
  if (is_insertion(edit.kind)) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{index} + edit.count, limit));
  }
  if (std::uint64_t{index} >= std::uint64_t{edit.at} + edit.count) return index - edit.count;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(edit.at, limit));
}

// A corner inside a deleted band lands at the band's start, at the top or left of that cell.
CellOffset shifted_offset(CellOffset at, const LineEdit& edit) {
  const bool rows = is_row_kind(edit.kind);
  std::uint32_t& index = rows ? at.row : at.col;
  // This must be decided before `index` is overwritten below, as it refers into `at` itself.
  const bool inside_deleted = !is_insertion(edit.kind) && index >= edit.at &&
                              std::uint64_t{index} < std::uint64_t{edit.at} + edit.count;
  index = clamped_index(edit, index);
  if (inside_deleted) (rows ? at.row_offset : at.col_offset) = 0;
  return at;
}

}  // namespace

ChartAnchor shift_anchor_position(const ChartAnchor& anchor, const LineEdit& edit) {
  if (edit.count == 0) return anchor;
  if (const auto* two = std::get_if<TwoCellAnchor>(&anchor)) {
    // The corners move independently, so an edit between them resizes the object: columns 2 to 5
    // become 2 to 6 when one column is inserted at 3.
    return TwoCellAnchor{shifted_offset(two->from, edit), shifted_offset(two->to, edit)};
  }
  if (const auto* one = std::get_if<OneCellAnchor>(&anchor)) {
    return OneCellAnchor{shifted_offset(one->from, edit), one->width, one->height};
  }
  return anchor;
}

RowRuns shifted_row_runs(RowRuns rows, const LineRuns& edit) {
  rows.move_lines(edit_cuts(edit), kLastRow, [&](std::uint32_t row) { return edit.shift_index(row); });
  return rows;
}

std::vector<TableHeaderText> shift_sheet_lines(SheetModel& model, const LineEdit& edit) {
  return shift_sheet_lines(model, LineRuns(edit));
}

std::vector<TableHeaderText> shift_sheet_lines(SheetModel& model, const LineRuns& edit) {
  std::vector<TableHeaderText> headers;
  if (edit.empty()) return headers;
  const bool rows = is_row_kind(edit.kind());

  // Pictures that keep their size remember where they are before the lines move.
  std::vector<std::pair<std::size_t, PixelRect>> kept_pictures;
  // The rectangles are measured with the old line sizes, so this has to come before the styles,
  // rows and columns are replaced.
  for (std::size_t i = 0; i < model.pictures.size(); ++i) {
    const Picture& picture = model.pictures[i];
    if (std::holds_alternative<TwoCellAnchor>(picture.anchor) &&
        picture.edit_as != EditAs::MoveAndSize) {
      kept_pictures.emplace_back(i, anchor_position(model, picture.anchor));
    }
  }

  // The records of every cell and line move once, whatever the number of runs; own styles move
  // as their runs, column by column.
  const auto shift = [&](std::uint32_t index) { return edit.shift_index(index); };
  // `replace_cell_styles` also recounts the styled rows of each column, which keeps those counts
  // in step with the moved runs.
  model.replace_cell_styles(rows ? model.cell_styles().with_rows_moved(edit_cuts(edit), shift)
                                 : model.cell_styles().with_cols_moved(shift));
  if (rows) {
    model.replace_rows(shifted_row_runs(model.rows(), edit));
  } else {
    std::map<std::uint32_t, ColInfo> out;
    for (const auto& [col, info] : model.cols()) {
      if (auto moved = edit.shift_index(col)) out.emplace_hint(out.end(), *moved, info);
    }
    model.replace_cols(std::move(out));
  }

  // The few records of the sheet move run by run, from the last run to the first.
  auto& breaks = rows ? model.row_breaks : model.col_breaks;
  // A step leaves the lines before its own position alone, so taking the last run first keeps the
  // positions of the earlier runs valid. With rows 2 and 5 deleted, removing 2 first would already
  // have turned 5 into 4.
  for (std::size_t k = edit.size(); k-- > 0;) {
    const LineEdit step = edit.step(k);
    const BandedEdit whole{std::nullopt, step.kind, step.at, step.count};
    if (!model.merges.empty()) model.merges = shift_merges(whole, model.merges);
    model.view = shift_frozen_view(step, model.view);
    if (model.auto_filter) model.auto_filter = shift_auto_filter(step, *model.auto_filter);
    if (model.sort_state) model.sort_state = shift_sort_state(step, *model.sort_state);
    shift_annotations(model, whole);
    for (PivotTable& pivot : model.pivots) {
      if (auto moved = shift_range(whole, pivot.location)) pivot.location = *moved;
    }
    if (!breaks.empty()) breaks = shift_breaks(step, breaks);
    for (Picture& picture : model.pictures)
      picture.anchor = shift_anchor_position(picture.anchor, step);
    for (Slicer& slicer : model.slicers)
      slicer.anchor = shift_anchor_position(slicer.anchor, step);
    if (model.tables.empty()) continue;
    // Header texts of earlier runs follow this run's lines, to be written where they land.
    std::vector<TableHeaderText> moved_headers;
    // Earlier texts are moved before the tables are, because `shift_table_for_edit` can add texts
    // for this step, and those must not be shifted by it again. A text whose cell has no place
    // left is dropped.
    for (TableHeaderText& header : headers) {
      if (auto cell = shift_cell(step, {header.row, header.col})) {
        header.row = cell->row;
        header.col = cell->col;
        moved_headers.push_back(std::move(header));
      }
    }
    headers = std::move(moved_headers);
    std::vector<Table> tables;
    for (const Table& table : model.tables) {
      if (auto moved = shift_table_for_edit(step, table, headers))
        tables.push_back(std::move(*moved));
    }
    model.tables = std::move(tables);
  }

  // `Move` takes the new top left corner from the shifted anchor and keeps the old width and
  // height; the other mode kept here retains the whole old rectangle and so stays put. Both are
  // then turned back into cell anchors using the new line sizes.
  for (const auto& [index, before] : kept_pictures) {
    Picture& picture = model.pictures[index];
    PixelRect rect = before;
    if (picture.edit_as == EditAs::Move) {
      const CellOffset& from = std::get<TwoCellAnchor>(picture.anchor).from;
      rect.x =
          model.column_left_px(from.col) + static_cast<double>(from.col_offset) / emu_per_pixel;
      rect.y = model.row_top_px(from.row) + static_cast<double>(from.row_offset) / emu_per_pixel;
    }
    picture.anchor = absolute_to_two_cell_anchor(model, rect);
  }
  return headers;
}

// Only what belongs to cells moves; row and column records stay, as the lines themselves do not.
// Tables and the auto filter are not moved either, which relies on `check_cell_shift` having
// refused edits that reach them.
void shift_sheet_cells(SheetModel& model, const BandedEdit& edit) {
  if (edit.count == 0) return;
  model.replace_cell_styles(shifted_styles(model.cell_styles(), edit));
  model.merges = shift_merges(edit, model.merges);
  shift_annotations(model, edit);
}

}  // namespace norva::model
