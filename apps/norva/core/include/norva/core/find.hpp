#pragma once
// What the page draws for one cell, and the search over the edit and display texts of stored
// cells.

#include <optional>
#include <string_view>
#include <vector>

#include "norva/core/core_error.hpp"
#include "norva/core/query_reply.hpp"
#include "norva/core/reply.hpp"
#include "norva/model_sheet/display.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::core {

// The sheet is assumed to exist. Pivot marks join when the pivot model lands. Callers that show
// many cells pass a cache so that each number-format code is compiled once.
CellDisplay cell_display(const model::Workbook& workbook, const formula::CellRef& cell,
                         model::CellFormatCache* formats = nullptr);

// Cells of the sheet (or of every sheet in tab order) whose edit or display text contains the
// query, or equals it with `whole_cell`; without `match_case` both sides are lower-cased.
CoreResult<std::vector<FoundCell>> query_find_cells(const model::Workbook& workbook,
                                                    std::optional<SheetId> sheet,
                                                    std::string_view query, bool match_case,
                                                    bool whole_cell);

}  // namespace norva::core
