#pragma once
// A workbook turned into its snapshot and back. Writing reads the workbook only; loading builds
// a fresh workbook, recalculated once, or fails with the first error met and leaves nothing.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "norva/model_sheet/error.hpp"
#include "norva/model_sheet/snapshot.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::model {

// Sheets in tab order, styles in id order (so style numbers equal style ids), names with their
// scope as a tab position.
WorkbookSnapshot workbook_to_snapshot(const Workbook& workbook);
// Cells with content or an own style, sorted by row, then column; a piece of a spilled array is
// written without input.
SheetSnapshot sheet_to_snapshot(const Workbook& workbook, SheetId sheet, std::string_view name);
// The snapshot without the sheets' cells, for a writer that takes them from
// `visit_snapshot_cells` as it writes.
WorkbookSnapshot workbook_records(const Workbook& workbook);
// The cells the sheet's snapshot lists, in its order, from one walk over the sheet; the record
// handed over is reused from cell to cell.
void visit_snapshot_cells(const Workbook& workbook, SheetId sheet,
                          const std::function<void(const CellSnapshot&)>& visit);
// At least as many as the sheet's snapshot lists.
std::size_t snapshot_cell_bound(const Workbook& workbook, SheetId sheet);

// A cell input whose formula did not parse: loaded as text, so that one bad cell does not cost
// the document.
struct SnapshotRepair {
  std::uint32_t sheet_index = 0;  // position in the snapshot's sheet list
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::string input;
  std::string message;  // the parser's
  friend bool operator==(const SnapshotRepair&, const SnapshotRepair&) = default;
};

struct LoadedWorkbook {
  std::unique_ptr<Workbook> workbook;
  std::vector<SnapshotRepair> repairs;
};

std::expected<LoadedWorkbook, ModelError> workbook_from_snapshot(WorkbookSnapshot snapshot);

}  // namespace norva::model
