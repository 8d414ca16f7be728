// Column walks: a filter, a value list, a chart or a formula's range reads the columns of a big
// sheet in row order from their blocks, with no look-up per row.

#include <algorithm>
#include <optional>

#include "engine_state.hpp"
#include "norva/engine_formula/engine.hpp"

namespace norva::formula {

namespace {

// Only the field that matches `kind` is filled, so a reader must check `kind` before touching
// number, text or other. An empty value sets none of them, and kinds without a field of their own
// go whole into `other`.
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

namespace {

// Whether a cell holds content, found through a cursor on its column: a slot that is not empty,
// or a piece of a spill where no slot stands.
bool holds_content(const EngineSheet& sheet, CellColumns::Cursor& cursor, std::uint32_t row,
                   std::uint32_t col) {
  // A slot decides on its own, even an empty one. The spill look-up runs only where the column has
  // no slot at this row.
  if (const CellSlot* slot = cursor.find(row)) return slot->kind != CellKind::Empty;
  std::uint64_t anchor = 0;
  return sheet.piece_spill(pack_position(row, col), anchor) != nullptr;
}

}  // namespace

// Walks from `from` toward `toward`, up or down, while at least one column of c0..c1 holds
// content, and returns the last such row. With rows 5 to 7 held, from 5 toward 9 gives 7. No value
// comes back when row `from` itself holds nothing.
std::optional<std::uint32_t> Engine::content_run(SheetId sheet_id, std::uint32_t c0,
                                                 std::uint32_t c1, std::uint32_t from,
                                                 std::uint32_t toward) const {
  const EngineSheet* sheet = state_->slot(sheet_id);
  if (!sheet || c0 > c1) return std::nullopt;
  std::vector<CellColumns::Cursor> cursors;
  cursors.reserve(std::size_t{c1} - c0 + 1);
  for (std::uint64_t col = c0; col <= c1; ++col)
    cursors.push_back(sheet->cells.cursor(static_cast<std::uint32_t>(col)));
  // The signed 64-bit row lets the walk step down as well as up; the test against `toward` comes
  // before the step, so row 0 is never passed.
  const std::int64_t step = toward >= from ? 1 : -1;
  std::optional<std::uint32_t> reached;
  for (std::int64_t row = from;; row += step) {
    bool held = false;
    // The scan stops at the first column that holds content, so later cursors skip rows. They must
    // cope with gaps, and with falling rows on an upward walk.
    for (std::size_t at = 0; at < cursors.size() && !held; ++at)
      held = holds_content(*sheet, cursors[at], static_cast<std::uint32_t>(row),
                           static_cast<std::uint32_t>(c0 + at));
    if (!held) break;
    reached = static_cast<std::uint32_t>(row);
    if (row == toward) break;
  }
  return reached;
}

bool Engine::column_has_content(SheetId sheet_id, std::uint32_t col, std::uint32_t first_row,
                                std::uint32_t last_row) const {
  const EngineSheet* sheet = state_->slot(sheet_id);
  if (!sheet) return false;
  CellColumns::Cursor cursor = sheet->cells.cursor(col);
  // Both ends are included. The 64-bit counter lets the loop end even when last_row is the largest
  // 32-bit value.
  for (std::uint64_t row = first_row; row <= last_row; ++row) {
    if (holds_content(*sheet, cursor, static_cast<std::uint32_t>(row), col)) return true;
  }
  return false;
}

void Engine::visit_texts_and_formulas(
    const SheetRect& rect,
    const std::function<void(std::uint32_t row, std::uint32_t col, bool formula,
                             std::string_view text)>& visit) const {
  const EngineSheet* sheet = state_->slot(rect.sheet);
  if (!sheet) return;
  sheet->cells.for_each_in(rect.c0, rect.c1, rect.r0, rect.r1,
                           [&](std::uint64_t position, const CellSlot& slot) {
    // A formula is reported with empty text whatever its result is; literals other than text are
    // passed over.
    if (slot.kind == CellKind::Formula) {
      visit(position_row(position), position_col(position), true, {});
    } else if (slot.kind == CellKind::Literal && slot.value.kind() == ValueKind::Text) {
      visit(position_row(position), position_col(position), false, slot.value.text());
    }
  });
}

void Engine::visit_formula_cells(
    SheetId sheet_id, const std::function<void(std::uint32_t row, std::uint32_t col)>& visit) const {
  const EngineSheet* sheet = state_->slot(sheet_id);
  if (!sheet) return;
  for (const FormulaCell& formula : sheet->formulas) {
    // An entry with the empty key stands for no cell, and unpacking it would report a false
    // position.
    if (formula.position != FlatSet::kEmptyKey)
      visit(position_row(formula.position), position_col(formula.position));
  }
}

// Rows are cut to the sheet's extent and empty values are dropped, so `visit` sees content only.
// The cell it receives is a temporary that ends with the call.
void Engine::visit_column(SheetId sheet_id, std::uint32_t col, std::uint32_t first_row,
                          std::uint32_t last_row,
                          const std::function<void(std::uint32_t row, const ColumnCell&)>& visit) const {
  const EngineSheet* sheet = state_->slot(sheet_id);
  if (!sheet) return;
  const std::optional<Extent> extent = sheet->extent();
  if (!extent || col > extent->last_col) return;
  last_row = std::min(last_row, extent->last_row);
  // Catches a reversed range as well as a start below the extent: rows 40 to 50 with a last row of
  // 30 become 40 to 30.
  if (first_row > last_row) return;
  sheet->for_each_column_value(col, first_row, last_row, [&](std::uint32_t row, const StoredValue& value) {
    if (value.kind() != ValueKind::Empty) visit(row, column_cell(value));
  });
}

namespace {

// Band readers reuse their buffers: a number over a number, the common case, is stored without
// remaking the value.
void put(Value& out, const StoredValue& value) {
  // Both sides must be numbers, since std::get throws when `out` holds another type.
  if (value.kind() == ValueKind::Number && out.is_number()) {
    std::get<double>(out.data) = value.number();
  } else {
    out = value.get();
  }
}

// Empties every stride-th element from `first` up to but not including `end`. A stride of zero
// would never finish.
void clear(std::span<Value> values, std::size_t first, std::size_t end, std::size_t stride) {
  for (std::size_t at = first; at < end; at += stride) {
    if (!values[at].is_empty()) values[at] = Value();
  }
}

}  // namespace

// Fills `out` row by row, so it must hold width times the row count. Every element is either set
// or cleared, which keeps a reused buffer from showing old values.
void Engine::read_area(const SheetRect& area, std::span<Value> out) const {
  const EngineSheet* sheet = state_->slot(area.sheet);
  const std::optional<Extent> extent = sheet ? sheet->extent() : std::nullopt;
  const std::size_t width = std::size_t{area.c1} - area.c0 + 1;
  // A missing sheet also lands here, having no extent, so `sheet` is not null below.
  if (!extent || area.r0 > extent->last_row || area.c0 > extent->last_col) {
    clear(out, 0, out.size(), 1);
    return;
  }
  const std::uint32_t last_row = std::min(area.r1, extent->last_row);
  const std::uint32_t last_col = std::min(area.c1, extent->last_col);
  for (std::uint32_t col = area.c0; col <= area.c1; ++col) {
    const std::size_t offset = col - area.c0;
    if (col > last_col) {
      clear(out, offset, out.size(), width);
      continue;
    }
    std::size_t next = offset;  // the first element not set yet
    sheet->for_each_column_value(col, area.r0, last_row, [&](std::uint32_t row, const StoredValue& value) {
      // With r0 = 2, c0 = 1 and width 3, row 4 of column 2 lands at 2 * 3 + 1 = 7.
      const std::size_t at = std::size_t{row - area.r0} * width + offset;
      // Clears the rows the walk skipped. At width 3 and offset 1, a value at 1 followed by one at
      // 10 clears 4 and 7. This relies on rising rows; otherwise the clear after the walk would
      // wipe values already set.
      if (at != next) clear(out, next, at, width);
      put(out[at], value);
      next = at + width;
    });
    // Clears what follows the column's last value, including requested rows below the extent.
    clear(out, next, out.size(), width);
  }
}

}  // namespace norva::formula
