/*
 * Keeps a sheet view's frozen panes, splits and scroll positions consistent with each other.
 * Frozen panes and splits exclude one another, and normalized_view enforces this for checked views
 * and for views moved by a row or column edit.
 */
#include "norva/model_sheet/view.hpp"

#include <algorithm>

namespace norva::model {

SheetView normalized_view(SheetView view) {
  if (view.frozen_rows != 0 || view.frozen_cols != 0) {
    view.split_x = 0;
    view.split_y = 0;
    // The scrolling pane cannot start inside the frozen block: top row 10 with 2 frozen rows moves
    // a pane row of 5 to 12. An axis that is not frozen gets 0.
    view.pane_row =
        view.frozen_rows != 0 ? std::max(view.pane_row, view.top_row + view.frozen_rows) : 0;
    view.pane_col =
        view.frozen_cols != 0 ? std::max(view.pane_col, view.left_col + view.frozen_cols) : 0;
  } else {
    if (view.split_y == 0) view.pane_row = 0;
    if (view.split_x == 0) view.pane_col = 0;
  }
  return view;
}

std::expected<SheetView, ModelError> checked_sheet_view(SheetView view) {
  if (view.zoom < min_zoom || view.zoom > max_zoom) {
    return std::unexpected(
        ModelError::with_text(ModelErrorKind::InvalidView, "zoom " + std::to_string(view.zoom)));
  }
  // Widened to 64 bits so that the sums below cannot wrap around and pass the limit check.
  const std::uint64_t rows = view.frozen_rows, cols = view.frozen_cols;
  if (rows > kLastRow || cols > kLastCol || rows + view.top_row > kLastRow ||
      cols + view.left_col > kLastCol || view.pane_row > kLastRow || view.pane_col > kLastCol) {
    return std::unexpected(
        ModelError::with_text(ModelErrorKind::InvalidView, "frozen panes outside the sheet"));
  }
  return normalized_view(view);
}

// Starts the scrolling pane right after the frozen block and drops any split. Nothing is checked
// against the sheet limits here.
SheetView freeze_view(const SheetView& current, std::uint32_t frozen_rows,
                      std::uint32_t frozen_cols, std::uint32_t top_row, std::uint32_t left_col) {
  SheetView view = current;
  view.frozen_rows = frozen_rows;
  view.frozen_cols = frozen_cols;
  view.top_row = top_row;
  view.left_col = left_col;
  view.pane_row = frozen_rows != 0 ? top_row + frozen_rows : 0;
  view.pane_col = frozen_cols != 0 ? left_col + frozen_cols : 0;
  view.split_x = 0;
  view.split_y = 0;
  return view;
}

SheetView shift_frozen_view(const LineEdit& edit, SheetView view) {
  const bool rows = is_row_kind(edit.kind);
  std::uint32_t& frozen = rows ? view.frozen_rows : view.frozen_cols;
  std::uint32_t& top = rows ? view.top_row : view.left_col;
  std::uint32_t& pane = rows ? view.pane_row : view.pane_col;
  if (frozen == 0 || edit.count == 0) return view;
  const std::uint64_t limit = edit_limit(edit.kind);
  // Taken before top and frozen change, since both are references into the view.
  const std::uint64_t old_end = std::uint64_t{top} + frozen;
  const std::uint32_t old_pane = pane;
  if (is_insertion(edit.kind) && edit.at == top) {
    // Lines inserted exactly at the top join the block instead of pushing it down: 2 frozen rows
    // plus 1 inserted gives 3.
    frozen = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{frozen} + edit.count, limit - edit.at));
  } else if (auto span = shift_span(edit, {top, static_cast<std::uint32_t>(old_end - 1)})) {
    top = span->first;
    frozen =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(span->last + 1, limit) - span->first);
  } else {
    // No line of the block survived the edit, so the axis is no longer frozen.
    frozen = 0;
    top = static_cast<std::uint32_t>(std::min<std::uint64_t>(edit.at, limit));
  }
  if (frozen != 0) {
    // A pane scrolled past the block moves with its own line; otherwise it stays attached to the
    // block's new end.
    pane = old_pane > old_end ? shift_view_index(edit, old_pane) : top + frozen;
  }
  return normalized_view(view);
}

}  // namespace norva::model
