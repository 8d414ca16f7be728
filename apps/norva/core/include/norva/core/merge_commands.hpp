#pragma once
// Merged ranges: the merge, unmerge and merge-restore commands and the merge part of a patch,
// which the structural edits use as well.

#include <vector>

#include "norva/core/doc.hpp"

namespace norva::core {

// A copy of the sheet's merge list; empty for a sheet without merges.
std::vector<CellRect> copy_sheet_merges(const model::Workbook& workbook, SheetId sheet);

// A patch whose only part is the sheet's current merge list.
Patch merges_patch(const model::Workbook& workbook, SheetId sheet);

}  // namespace norva::core
