#pragma once
// Calculation tools that write cells: references replaced by defined names, numbers stored as
// text turned into numbers, and the pasted list of names. The edits are computed first, so the
// protection pre-check can test exactly the cells a command will write.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "norva/core/doc.hpp"

namespace norva::core {

// One typed input, exactly what a setInput carries.
struct CellEdit {
  SheetId sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::string input;
  friend bool operator==(const CellEdit&, const CellEdit&) = default;
  friend auto operator<=>(const CellEdit&, const CellEdit&) = default;
};

// The smallest rectangle holding every edit, or none without edits.
std::optional<model::CellRect> edits_block(std::span<const CellEdit> edits);

// Each edit as a setInput through the executor; the inverse undoes the last edit first. The
// first refusal is returned, with the edits made so far left in the journal for the rollback.
CoreResult<CommandOutcome> apply_cell_edits(ExecContext& ctx, std::span<const CellEdit> edits);

// The formulas of the selection (of the whole sheet for a single cell) whose references to the
// rectangles of the listed names become those names, sorted by sheet, row, column and input.
CoreResult<std::vector<CellEdit>> apply_names_edits(const model::Workbook& workbook, SheetId sheet,
                                                    const model::CellRect& selection,
                                                    std::span<const std::string> names,
                                                    bool ignore_relative);

// Two columns from (row, col): each listed name as text and its definition as text, by name
// without regard to case.
CoreResult<std::vector<CellEdit>> paste_name_list_edits(const model::Workbook& workbook,
                                                        SheetId sheet, std::uint32_t row,
                                                        std::uint32_t col);

// Texts that read as numbers in the rectangles become those numbers, rectangle by rectangle in
// row-major order; only stored cells are visited. The inverse puts each text back.
CoreResult<CommandOutcome> convert_to_number(ExecContext& ctx, SheetId sheet,
                                             std::span<const model::CellRect> rects);

}  // namespace norva::core
