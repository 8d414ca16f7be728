// Column walks: a filter, a value list or a chart reads one column of a big sheet, in row order
// from the column's blocks, with no look-up per row and no copy per text.

#include <algorithm>
#include <optional>

#include "engine_state.hpp"
#include "norva/engine_formula/engine.hpp"

namespace norva::formula {

namespace {

ColumnCell column_cell(const StoredValue& value) {
  ColumnCell cell;
  cell.kind = value.kind();
  switch (cell.kind) {
    case ValueKind::Number:
      cell.number = value.number();
      break;
    case ValueKind::Text:
      cell.text = value.text();
      break;
    case ValueKind::Empty:
      break;
    default:
      cell.other = value.get();
      break;
  }
  return cell;
}

}  // namespace

void Engine::visit_column(SheetId sheet_id, std::uint32_t col, std::uint32_t first_row,
                          std::uint32_t last_row,
                          const std::function<void(std::uint32_t row, const ColumnCell&)>& visit) const {
  const EngineSheet* sheet = state_->slot(sheet_id);
  if (!sheet) return;
  const std::optional<Extent> extent = sheet->extent();
  if (!extent || col > extent->last_col) return;
  last_row = std::min(last_row, extent->last_row);
  if (first_row > last_row) return;
  const auto stored_of = [&](const CellSlot& slot) -> const StoredValue* {
    if (slot.kind == CellKind::Literal) return &slot.value;
    if (slot.kind != CellKind::Formula) return nullptr;
    const FormulaCell& formula = sheet->formulas[slot.formula];
    return formula.has_value ? &formula.value : nullptr;
  };
  // The stored cells are walked in row order; spilled pieces lie in gaps between them and are
  // merged in by row.
  std::vector<std::pair<std::uint32_t, const StoredValue*>> pieces;
  for (std::uint64_t anchor : sheet->spills_meeting(first_row, col, last_row, col)) {
    sheet->for_each_piece(anchor, *sheet->spills.find(anchor),
                          [&](std::uint64_t position, const StoredValue& value) {
                            const std::uint32_t row = position_row(position);
                            if (position_col(position) == col && row >= first_row && row <= last_row)
                              pieces.emplace_back(row, &value);
                          });
  }
  std::sort(pieces.begin(), pieces.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  auto piece = pieces.begin();
  const auto visit_value = [&](std::uint32_t row, const StoredValue& value) {
    if (value.kind() != ValueKind::Empty) visit(row, column_cell(value));
  };
  sheet->cells.for_each_in(col, col, first_row, last_row, [&](std::uint64_t position, const CellSlot& slot) {
    const std::uint32_t row = position_row(position);
    for (; piece != pieces.end() && piece->first < row; ++piece)
      visit_value(piece->first, *piece->second);
    if (const StoredValue* value = stored_of(slot)) visit_value(row, *value);
  });
  for (; piece != pieces.end(); ++piece)
    visit_value(piece->first, *piece->second);
}

}  // namespace norva::formula
