#pragma once
// Reference rewriting: formulas follow copied and filled cells, inserted and deleted rows,
// columns and cell blocks, and cut-and-paste. A reference that loses its target becomes #REF!
// inside the new tree; the input tree is never changed.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "norva/engine_formula/ast.hpp"

namespace norva::formula {

enum class EditKind : std::uint32_t { InsertRows, DeleteRows, InsertCols, DeleteCols };

// One structural edit: count rows or columns inserted before, or deleted from, index at; with
// banded set only cells whose cross coordinate lies in [band_first, band_last] move (columns for
// the row kinds, rows for the column kinds).
struct StructuralEdit {
  std::uint32_t banded = 0;
  std::uint32_t band_first = 0;
  std::uint32_t band_last = 0;
  EditKind kind = EditKind::InsertRows;
  std::uint32_t at = 0;
  std::uint32_t count = 0;
  bool operator==(const StructuralEdit&) const = default;
};

// One run of an edit over several runs of lines: count lines inserted before, or deleted from,
// line at, both counted in the sheet's lines before the edit.
struct LineRun {
  std::uint32_t at = 0;
  std::uint32_t count = 0;
  bool operator==(const LineRun&) const = default;
};

inline bool is_row_edit(EditKind kind) {
  return kind == EditKind::InsertRows || kind == EditKind::DeleteRows;
}
inline bool is_insert_edit(EditKind kind) {
  return kind == EditKind::InsertRows || kind == EditKind::InsertCols;
}

struct LineInterval {
  std::uint32_t lo = 0;
  std::uint32_t hi = 0;
  bool operator==(const LineInterval&) const = default;
};

// The interval rule shared with the workbook model: an insertion inside the interval grows it
// (clamped at the grid edge), one before it moves it (none when pushed off the grid); a deletion
// shrinks or moves it, none when it lies wholly inside the deleted lines. The band is ignored.
std::optional<LineInterval> shift_position(const StructuralEdit& edit, std::uint32_t lo,
                                           std::uint32_t hi);

// A rule answers the rewritten reference, or none to turn it into #REF!.
using RangeRule = std::function<std::optional<RangeRef>(const RangeRef&)>;
using RangeKindRule = std::function<std::optional<RangeKind>(const RangeKind&)>;

// Rebuilds the tree with the rule applied to every reference, in text order.
Expr rewrite_references(const Expr& expr, const RangeRule& rule);
// A rule on the range alone, keeping the sheet names.
RangeRule range_rule_adapter(RangeKindRule rule);

// Copy and fill: relative parts move, absolute parts stay; leaving the grid gives #REF!.
std::optional<RangeKind> offset_range(const RangeKind& range, std::int64_t row_offset,
                                      std::int64_t col_offset);
// The same for a single cell, the most common reference, moved in place and inline for the
// walks that move every copy of a shared tree as they print or link it; false, the cell as it
// was, when it leaves the grid. (An optional returned would be written field by field and read
// back whole, a stall per reference.)
inline bool offset_cell(CellAddress& cell, std::int64_t row_offset, std::int64_t col_offset) {
  const std::int64_t row = cell.row_absolute ? cell.row : cell.row + row_offset;
  const std::int64_t col = cell.col_absolute ? cell.col : cell.col + col_offset;
  if (row < 0 || row > kLastRow || col < 0 || col > kLastCol) return false;
  cell.row = static_cast<std::uint32_t>(row);
  cell.col = static_cast<std::uint32_t>(col);
  return true;
}
RangeKindRule offset_rule(std::int64_t row_offset, std::int64_t col_offset);
// Relocation of a defined name's formula: relative parts move modulo the grid, nothing drops.
RangeKindRule wrapping_offset_rule(std::int64_t row_offset, std::int64_t col_offset);
Expr offset_formula(const Expr& expr, std::int64_t row_offset, std::int64_t col_offset);

// A structural edit seen from one formula: the sheet it stands on (what unqualified references
// mean; empty for a workbook-scoped name) and the edited sheet.
struct EditContext {
  std::string own_sheet;
  std::string edited_sheet;
  StructuralEdit edit;
};
RangeRule edit_shift_rule(EditContext context);
Expr shift_expr_references(const Expr& expr, const EditContext& context);

// Cut and paste of a block: references wholly inside the source block follow it.
struct MoveRecord {
  std::string formula_sheet;  // where the formula stood
  std::string source_sheet;
  std::string destination_sheet;
  std::uint32_t first_row = 0;
  std::uint32_t first_col = 0;
  std::uint32_t last_row = 0;
  std::uint32_t last_col = 0;
  std::int64_t row_offset = 0;
  std::int64_t col_offset = 0;
  bool on_destination = false;  // the formula itself now stands on the destination sheet
};
RangeRule move_rule(MoveRecord move);
Expr move_formula_references(const Expr& expr, const MoveRecord& move);

// The text a rewritten formula stores: none when the rewrite changed nothing (the typed text
// stays), else "=" and the printed new tree.
std::optional<std::string> changed_formula_text(const Expr& before, const Expr& after);

}  // namespace norva::formula
