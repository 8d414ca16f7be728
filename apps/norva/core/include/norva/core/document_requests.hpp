#pragma once
// The core's answers to the requests that read the document as a whole: the document
// description, the cell block the page draws, a sheet's used range and the watched cells.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "norva/core/core_error.hpp"
#include "norva/core/query_reply.hpp"
#include "norva/core/reply.hpp"
#include "norva/core/request.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::core {

// Every sheet in tab order, with its tables, filter, sort state, outline, breaks and slicers.
std::vector<SheetInfo> sheet_infos(const model::Workbook& workbook);
// A patch whose only part is the complete sheet list.
Patch sheets_patch(const model::Workbook& workbook);

// The description of the workbook with revision 0; the caller fills in the document's revision.
DocumentInfo document_info(const model::Workbook& workbook);

// A patch that has the page fetch everything again: the document's information and, for every
// sheet, its cells, drawings, rules and annotations. It answers a step that was made when the
// step's own patch cannot be made or written (out of memory), so the page still learns of it.
Patch refetch_patch(const model::Workbook& workbook);

// The cells of the rectangle that the page must draw, in (row, column) order: every stored or
// styled cell within the used extent and every cell with a note or a comment thread; with the
// stored column and row records of its lines, the sheet's format, the merges and validations
// that meet it, the sparkline groups with a sparkline inside it, and what the conditional formats
// make of its cells (with the statistics kept in
// `cf_stats` when given).
CoreResult<RangeSnapshot> range_snapshot(const model::Workbook& workbook, SheetId sheet,
                                         const CellRect& rect,
                                         model::CfStatsCache* cf_stats = nullptr);

// The stored records of the rectangle's columns and rows (rows as runs of one record, cut to the
// rectangle) with the sheet's format, and the sheet's last row and column that hold an input or
// a spilled value (styled empty cells do not count); the rectangle may be any size, since no cell
// is read.
struct LineRecords {
  std::vector<ColView> cols;
  std::vector<RowRuns> rows;
  SheetFormat format;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> filled;
};
CoreResult<LineRecords> query_line_records(const model::Workbook& workbook, SheetId sheet,
                                           const CellRect& rect);

// Every sparkline group of the sheet in stored order, beside the numbers it draws.
CoreResult<std::vector<SparklineGroupData>> query_sheet_sparklines(const model::Workbook& workbook,
                                                                   SheetId sheet);

// (last used row, last used column), nothing for an empty sheet.
CoreResult<std::optional<std::pair<std::uint32_t, std::uint32_t>>> query_used_range(
    const model::Workbook& workbook, SheetId sheet);

// One watch item per watched cell, in the request's order: the sheet's name, the displayed value,
// the first defined name that stands for exactly that cell and the formula text. A cell on a
// sheet that does not exist gives the "#REF!" item.
std::vector<WatchItem> collect_watch_items(const model::Workbook& workbook,
                                           std::span<const WatchCell> cells);

}  // namespace norva::core
