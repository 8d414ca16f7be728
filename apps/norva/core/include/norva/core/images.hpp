#pragma once
// Before-images that command handlers and the apply pipeline take before they change anything,
// and the guards they check first.

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "norva/core/command.hpp"
#include "norva/core/core_error.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::core {

// The sheets a command deleted, each with the model the restore in its inverse brings it back
// with. Inside a compound a part before the deletion may have changed the sheet, so that model,
// not the before-image, is what the image restores that follow the inverse must compare with.
using ReturningModels = std::map<SheetId, const model::SheetModel*>;

// Per sheet of the given list (in its order) a deep copy of one of its collections; sheets whose
// collection is empty have no entry.
template <class Record>
using SheetImages = std::vector<commands::SheetRecords<Record>>;

SheetImages<model::Table> capture_sheet_tables(const model::Workbook& workbook,
                                               std::span<const SheetId> sheets);
SheetImages<model::ChartObject> capture_sheet_charts(const model::Workbook& workbook,
                                                     std::span<const SheetId> sheets);
SheetImages<model::SparklineGroup> capture_sheet_sparkline_groups(const model::Workbook& workbook,
                                                                  std::span<const SheetId> sheets);

// The auto filter and sort state of each listed sheet that has either.
std::vector<commands::RestoreFilterState> capture_filter_states(const model::Workbook& workbook,
                                                                std::span<const SheetId> sheets);
commands::RestoreFilterState capture_filter_state(const model::Workbook& workbook, SheetId sheet);
// The pivot caches, and each sheet's pivot tables and outputs (sheets with any, tab order).
commands::RestorePivots capture_pivots(const model::Workbook& workbook);
commands::RestoreSlicers capture_slicers(const model::Workbook& workbook);

struct CellRefHash {
  std::size_t operator()(const formula::CellRef& cell) const noexcept;
};
// Computed values by cell, as a handler saw them before it changed the workbook.
using CellValueMap = std::unordered_map<formula::CellRef, formula::Value, CellRefHash>;

// Puts each listed cell's current computed value (Empty when it holds nothing) into the map, in
// list order; the texts beside the cells are not read.
void collect_cell_values(const model::Workbook& workbook,
                         std::span<const std::pair<std::string, formula::CellRef>> cells,
                         CellValueMap& values);

// One step of a walk over the notes of the rectangle's sheet: from `cursor` on, a copy of the
// first note whose cell lies inside the rectangle, with `cursor` moved past it; nothing once no
// further note does.
std::optional<model::Note> next_note_in_rect(const model::Workbook& workbook,
                                             const model::SheetRect& rect, std::size_t& cursor);

// Refused with the sheet-protected error when one of the pivot tables lies on a live sheet
// protected with its pivot-table lock; unknown ids pass.
CoreResult<void> check_pivots_unprotected(const model::Workbook& workbook,
                                          std::span<const std::uint32_t> pivot_ids);

}  // namespace norva::core
