#pragma once
// Merged ranges of a sheet: sorted by (r0, c0, r1, c1), inside the grid, more than one cell each
// and never overlapping.

#include <expected>
#include <vector>

#include "norva/model_sheet/error.hpp"
#include "norva/model_sheet/sheet_model.hpp"

namespace norva::model {

bool rects_overlap(const CellRect& a, const CellRect& b);
bool rect_contains(const CellRect& outer, const CellRect& inner);
// r0 <= r1, c0 <= c1, inside the grid and more than one cell.
bool is_valid_merge(const CellRect& merge);
bool merge_less(const CellRect& a, const CellRect& b);

// The list sorted, or the first failure in sorted order: `InvalidMerge` or `MergeOverlap`.
// The overlap test sweeps the rows once, so it costs n log n, not n squared.
std::expected<std::vector<MergeRect>, ModelError> checked_merges(std::vector<MergeRect> merges);
// Inserts after every range that orders before it; the caller has made the checks.
void insert_merge_sorted(std::vector<MergeRect>& merges, const MergeRect& merge);
// The first merged range holding the cell, or none.
std::optional<MergeRect> merge_at(const SheetModel& model, std::uint32_t row, std::uint32_t col);

}  // namespace norva::model
