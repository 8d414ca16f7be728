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
  sheet->for_each_column_value(col, first_row, last_row, [&](std::uint32_t row, const StoredValue& value) {
    if (value.kind() != ValueKind::Empty) visit(row, column_cell(value));
  });
}

}  // namespace norva::formula
