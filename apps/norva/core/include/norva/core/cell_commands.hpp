#pragma once
// The cell edit and cell restore commands and the many-cell writer they share.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "norva/core/doc.hpp"

namespace norva::core {

struct CellsWritten {
  std::vector<commands::SavedCell> before;  // the prior state of every written cell, in order
  formula::RecalcOutcome outcome;
};

// Puts each cell's input and own style in place, in order, inside one change-tracking bracket.
// The caller has checked the sheet, the positions and the style ids. When a write is refused,
// the cells written so far are journalled for the rollback and the error is returned.
CoreResult<CellsWritten> write_cells(ExecContext& ctx, SheetId sheet,
                                     std::span<const commands::SavedCell> cells,
                                     formula::CellTextSource source);

// One planned change of one cell, as paste and fill build them before anything is written.
struct CellWrite {
  struct Keep {
    friend bool operator==(const Keep&, const Keep&) = default;
  };
  // The input is left, set from a text read like typed input (empty clears it), or set to a
  // literal value stored as it is.
  std::variant<Keep, std::string, formula::Value> content;
  std::optional<StyleId> style;  // none: the own style stays
  SheetId sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
};

// Applies the writes in order, on any number of sheets, inside one change-tracking bracket. The
// inverse restores every written cell (one restoreCells per sheet, ascending); the patch lists the
// written cells and what recalculation changed. The caller has checked positions and style ids;
// a refused write rolls back what was written and returns the error.
CoreResult<CommandOutcome> write_planned_cells(ExecContext& ctx, std::span<const CellWrite> writes,
                                               formula::CellTextSource source);

// The own styles a block write sets, as runs of a column's rows: a listed run takes its style;
// the area's other cells lose theirs when `clears_rest` is set. A column of one style is one
// run, which the write sets whole.
struct StyleBlock {
  struct Run {
    std::uint32_t col = 0;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    StyleId style = 0;
    friend bool operator==(const Run&, const Run&) = default;
  };
  bool clears_rest = false;
  std::vector<Run> runs;  // column-major, apart
  // Lists a cell after those listed, in column-major order; it joins the last run it continues.
  void add(std::uint32_t row, std::uint32_t col, StyleId style) {
    if (!runs.empty()) {
      Run& back = runs.back();
      if (back.col == col && std::uint64_t{back.last} + 1 == row && back.style == style) {
        back.last = row;
        return;
      }
    }
    runs.push_back({col, row, row, style});
  }
  friend bool operator==(const StyleBlock&, const StyleBlock&) = default;
};

// A rectangle of one sheet written in one step, as paste and fill plan it: the contents (the
// engine's block, its area the rectangle) and the own styles.
struct CellsBlock {
  formula::CellBlock cells;
  StyleBlock styles;
};

// The area's contents and own styles as they stand: the block that sets the area back.
std::shared_ptr<const CellsBlock> area_image(const model::Workbook& workbook, const SheetRect& area);
// The area's own styles alone, its contents left as they stand: the block that sets the styles
// back.
std::shared_ptr<const CellsBlock> area_styles_image(const model::Workbook& workbook,
                                                    const SheetRect& area);

// Writes the block in one pass with one recalculation. The inverse is one restoreCells holding
// the area's former contents and own styles, no more than what was stored there; the patch
// lists the cells written and those the block emptied, and what recalculation changed. The
// caller has checked the sheet and the area; a style id beyond the table is refused, with
// nothing changed. `replaced`, when given, is the area as it stands, so that no image is taken.
CoreResult<CommandOutcome> write_cell_block(ExecContext& ctx,
                                            std::shared_ptr<const CellsBlock> block,
                                            std::shared_ptr<const CellsBlock> replaced = nullptr);

}  // namespace norva::core
