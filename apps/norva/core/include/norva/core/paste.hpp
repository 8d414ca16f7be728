#pragma once
// pasteRange: the paste of a clipboard block sent cell by cell by the page, its repeats, paste
// special and the paste of cut cells, with the rules and annotations that follow the block.
// Both paste paths plan every cell write before anything is written, so a refused paste
// changes nothing.

#include <cstdint>
#include <span>
#include <vector>

#include "norva/core/cell_commands.hpp"
#include "norva/core/doc.hpp"

namespace norva::core {

// The rectangles of a cut's source that lie outside the destination, which the cut empties.
std::vector<SheetRect> cut_source_outside(const SheetRect& source, const SheetRect& destination);
// The destination column records of a column-widths paste: source widths, the destination's own
// other attributes; none for a transposed paste.
std::vector<model::ColView> pasted_col_views(const model::Workbook& workbook, SheetId source_sheet,
                                             std::uint32_t source_col, std::uint32_t width,
                                             SheetId dest_sheet, std::uint32_t dest_col,
                                             std::uint32_t repeats, bool transposed);

// The block a paste writes: the source's size (turned for a transposed paste) times the repeats
// from the destination cell, clipped to the grid.
SheetRect paste_destination(const commands::PasteRange& command);

// The plain paste and the cut, the block's first cell laid at `at`; repeats of 0 are refused
// here. `literals` is empty for a block sent as texts; for one read at its source it holds, by
// cell, the literal of each cell sent without an input, which is written as it stands.
CoreResult<CommandOutcome> paste_cells(ExecContext& ctx, const formula::CellRef& at,
                                       const SheetRect& src, std::span<const ClipCell> cells,
                                       std::span<formula::Value> literals, PasteMode mode,
                                       bool cut, std::uint32_t repeat_rows,
                                       std::uint32_t repeat_cols);
CoreResult<CommandOutcome> paste_special(ExecContext& ctx, const formula::CellRef& at,
                                         const SheetRect& src, std::span<const ClipCell> cells,
                                         const PasteSpecial& special, std::uint32_t repeat_rows,
                                         std::uint32_t repeat_cols);

// The conditional formats and validations that follow the pasted cells: a cut moves the source
// block's, a copy repeats them over the destination as the flags ask.
CoreResult<void> paste_follow_rules(model::Workbook& workbook, const SheetRect& src,
                                    const formula::CellRef& at, std::uint32_t repeat_rows,
                                    std::uint32_t repeat_cols, bool cut, bool formats,
                                    bool validations);

}  // namespace norva::core
