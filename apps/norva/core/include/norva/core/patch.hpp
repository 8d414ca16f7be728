#pragma once
// Change tracking: the document's workbook with the circular reference last reported, the
// folding of the change sets of one step into one patch, and the patch entries of changed cells.

#include <cstdint>
#include <memory>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "norva/core/reply.hpp"
#include "norva/model_sheet/workbook.hpp"
#include "norva/xlsx/source.hpp"

namespace norva::core {

using formula::CellRef;

// The rectangles the page has asked for, by sheet, the latest last. The page keeps what it loaded
// until a change drops it, so the latest of them stand for the blocks it holds and shows.
class PageView {
 public:
  static constexpr std::size_t kRectsPerSheet = 32;

  void note(SheetId sheet, const CellRect& rect);
  std::span<const CellRect> shown(SheetId sheet) const;

 private:
  std::map<SheetId, std::vector<CellRect>> sheets_;
};

struct DocumentWorkbook {
  DocumentWorkbook() : DocumentWorkbook(std::make_unique<model::Workbook>()) {}
  // Takes a workbook built elsewhere (a loaded snapshot or file).
  explicit DocumentWorkbook(std::unique_ptr<model::Workbook> loaded)
      : owned_(std::move(loaded)), workbook(*owned_) {}
  DocumentWorkbook(const DocumentWorkbook&) = delete;
  DocumentWorkbook& operator=(const DocumentWorkbook&) = delete;

 private:
  std::unique_ptr<model::Workbook> owned_;  // the workbook never moves, so `workbook` stays valid

 public:
  model::Workbook& workbook;
  std::optional<std::string> file_name;
  // What the .xlsx reader kept of the file for the next save (theme part, default font).
  std::optional<xlsx::WorkbookSource> xlsx_source;
  // The cells of the circular reference last reported to the page.
  std::optional<std::vector<CellRef>> remembered_cycle;
  // What the page of this document holds; a new document starts with a page that holds nothing.
  PageView page_view;
};

// Folds `incoming` into `acc`: whole values are replaced, sheet sets joined without repeats,
// per-sheet merge lists replaced by sheet, a structural change drops the earlier cell, column and
// row records of its sheet, and cells replace the earlier record of the same position in its
// place.
void merge_patch(Patch& acc, Patch incoming);

// Merges a run of patches in turn, as merge_patch would one by one; the cells are made unique
// once at the end, so a run of many small patches folds in time linear in its cells.
class PatchFold {
 public:
  void add(Patch incoming);
  Patch take() &&;

 private:
  Patch folded_;
};

// A sheet's row list of at least this many entries travels as runs grouped by entry, unless its
// entries differ more than kRowRunEntries ways.
inline constexpr std::size_t kRowRunMin = 64;
inline constexpr std::size_t kRowRunEntries = 16;

// Moves each long row list of the patch into runs, where the list is in strictly ascending rows
// (so no entry overrides an earlier one of the same row).
void compact_row_runs(Patch& patch);

// Rows first..last that show one entry (its `row` unused).
struct RowViewRun {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  RowView entry;
};
// The rows of runs ascending and apart as a patch lists them: as runs under the rule of
// compact_row_runs, else row by row.
PatchSheetRows patch_rows_of_runs(SheetId sheet, std::span<const RowViewRun> runs);

// Adds a sheet id to a sheet set unless it is already there.
void add_sheet_once(std::vector<SheetId>& sheets, SheetId sheet);

// One entry per sheet in ascending id, each with its cells in (row, col) order without repeats.
std::vector<PatchSheetCells> patch_cells_by_sheet(const model::Workbook& workbook,
                                                  std::vector<CellRef> cells);

// A change of at least this many cells answers with its ranges and the records of the cells the
// page shows; a sheet whose changed cells need more than kMaxChangedRanges rectangles is sent their
// bounding rectangle.
inline constexpr std::size_t kCompactPatchCells = 4'096;
inline constexpr std::size_t kMaxChangedRanges = 64;

// The patch entries of changed cells: every cell's record, or past kCompactPatchCells, once the
// page has asked for blocks, the ranges of each sheet with the records of the cells inside the
// rectangles the page holds. A client that never asks (a script driving the core with requests)
// has said nothing of what it holds, and is sent every changed cell. Each of `areas` stands for
// every one of its cells: a bulk change hands them over whole, and a compact patch is made of
// them without a record per cell.
Patch changed_cells_patch(const DocumentWorkbook& doc, std::vector<CellRef> cells,
                          std::span<const formula::SheetRect> areas = {});

// The rectangles, row by row, that cover exactly the cells of a sheet's areas (which may
// overlap), or their bounding rectangle when that takes more than kMaxChangedRanges.
std::vector<CellRect> covering_ranges(std::span<const CellRect> areas);

// Remembers a reported cycle and gives its report text: the first cell in A1 form, behind its
// sheet's name when the workbook has several sheets. No cycle: nothing, and the remembered one
// stays.
std::optional<std::string> record_cycle_report(DocumentWorkbook& doc,
                                               const std::optional<std::vector<CellRef>>& cycle);

// The patch of a recalculation: the edited cells and areas and the cells it changed, and its
// cycle report.
Patch note_changed_cells(DocumentWorkbook& doc, std::vector<CellRef> edited,
                         formula::RecalcOutcome outcome,
                         std::span<const formula::SheetRect> edited_areas = {});

}  // namespace norva::core
