#pragma once
// The change record of an edit, what the page redraws, and the document's workbook with the
// circular reference last reported. Handlers fill the parts they changed; `merge_patch` folds the
// change sets of one step into one patch.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "norva/model_sheet/workbook.hpp"

namespace norva::core {

using formula::CellRef;
using formula::SheetId;
using model::StyleId;

struct DocumentWorkbook {
  model::Workbook workbook;
  std::optional<std::string> file_name;
  // The cells of the circular reference last reported to the page.
  std::optional<std::vector<CellRef>> remembered_cycle;
};

// One drawn cell.
struct CellDisplay {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::string input;
  std::string display;
  StyleId style = 0;  // effective: own, else row, else column
  friend bool operator==(const CellDisplay&, const CellDisplay&) = default;
};

struct PatchSheetCells {
  SheetId sheet = 0;
  std::vector<CellDisplay> cells;
  friend bool operator==(const PatchSheetCells&, const PatchSheetCells&) = default;
};

struct PatchSheetMerges {
  SheetId sheet = 0;
  std::vector<model::MergeRect> merges;
  friend bool operator==(const PatchSheetMerges&, const PatchSheetMerges&) = default;
};

struct StructuralChange {
  SheetId sheet = 0;
  formula::EditKind kind = formula::EditKind::InsertRows;
  std::uint32_t at = 0;
  std::uint32_t count = 0;
  friend bool operator==(const StructuralChange&, const StructuralChange&) = default;
};

struct CalcOptionsInfo {
  model::CalcSettings options;
  bool needs_calc = false;
  friend bool operator==(const CalcOptionsInfo&, const CalcOptionsInfo&) = default;
};

// Fields whose records belong to later command families (sheet list, names, annotations,
// persons, protection, table styles, duplicate counts, column and row entries) join as those
// records land.
struct Patch {
  std::vector<PatchSheetCells> cells;
  std::optional<std::vector<model::CellStyle>> styles;
  std::optional<std::string> cycle;
  std::vector<StructuralChange> structural;
  std::vector<PatchSheetMerges> merges;
  std::optional<SheetId> activate_sheet;
  std::vector<SheetId> cf_sheets;
  std::vector<SheetId> chart_sheets;
  std::vector<SheetId> sparkline_sheets;
  std::vector<SheetId> pivot_sheets;
  std::optional<std::vector<std::uint32_t>> stale_pivots;
  std::vector<SheetId> picture_sheets;
  std::optional<CalcOptionsInfo> calc;
  friend bool operator==(const Patch&, const Patch&) = default;
};

// Folds `incoming` into `acc`: whole values are replaced, sheet sets joined without repeats,
// per-sheet records replaced by sheet, a structural change drops the earlier cell records of its
// sheet, and cells replace the earlier record of the same position in its place.
void merge_patch(Patch& acc, Patch incoming);

// Adds a sheet id to a sheet set unless it is already there.
void add_sheet_once(std::vector<SheetId>& sheets, SheetId sheet);

CellDisplay cell_display(const model::Workbook& workbook, const CellRef& cell);

// One entry per sheet in ascending id, each with its cells in (row, col) order without repeats.
std::vector<PatchSheetCells> patch_cells_by_sheet(const model::Workbook& workbook,
                                                  std::vector<CellRef> cells);

// Remembers a reported cycle and gives its report text: the first cell in A1 form, behind its
// sheet's name when the workbook has several sheets. No cycle: nothing, and the remembered one
// stays.
std::optional<std::string> record_cycle_report(DocumentWorkbook& doc,
                                               const std::optional<std::vector<CellRef>>& cycle);

// The patch of a recalculation: the edited cells and those it changed, and its cycle report.
Patch note_changed_cells(DocumentWorkbook& doc, std::vector<CellRef> edited,
                         formula::RecalcOutcome outcome);

}  // namespace norva::core
