#pragma once
// Sheet views: the checks and normalisation of a stored view, frozen panes built from their
// arguments, and frozen panes moved through a structural edit.

#include <expected>

#include "norva/model_sheet/error.hpp"
#include "norva/model_sheet/sheet_model.hpp"
#include "norva/model_sheet/shift.hpp"

namespace norva::model {

inline constexpr std::uint16_t min_zoom = 10;
inline constexpr std::uint16_t max_zoom = 400;

// The view as it is stored, or `InvalidView` ("zoom N", "frozen panes outside the sheet").
std::expected<SheetView, ModelError> checked_sheet_view(SheetView view);
// With frozen lines the splits are 0 and each pane line at least top plus frozen count (0 on an
// axis without frozen lines); without any, a pane line stays only beside a split.
SheetView normalized_view(SheetView view);
// Frozen panes from their arguments, keeping zoom and display flags of the current view.
SheetView freeze_view(const SheetView& current, std::uint32_t frozen_rows,
                      std::uint32_t frozen_cols, std::uint32_t top_row, std::uint32_t left_col);
// Frozen panes moved through an insertion or deletion of whole rows or columns.
SheetView shift_frozen_view(const LineEdit& edit, SheetView view);

}  // namespace norva::model
