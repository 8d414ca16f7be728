// Column walks over the cell table: a filter, a value list or a chart reads one column of a big
// sheet, and a look-up per row would cost a search per empty row and a copy per text.

#include <algorithm>
#include <optional>

#include "engine_state.hpp"
#include "key_sort.hpp"
#include "norva/engine_formula/engine.hpp"

namespace norva::formula {

namespace {

struct ColumnEntry {
  std::uint32_t row;
  const StoredValue* value;
};

// A look-up costs a few cache misses; stepping over a slot of the table costs a fraction of one.
constexpr std::uint64_t kSlotsPerLookup = 8;
// Values fetched ahead of the one visited: they lie scattered over the table.
constexpr std::size_t kFetchAhead = 16;

// Entries of a column that fills a fair part of its rows are placed by row in one pass; sparse
// ones are sorted, which costs per entry rather than per row.
void put_in_row_order(std::vector<ColumnEntry>& entries, std::uint32_t first_row,
                      std::uint64_t rows) {
  constexpr std::uint64_t kRowsPerEntry = 4;
  if (entries.size() * kRowsPerEntry < rows) {
    sort_by_key(entries, [](const ColumnEntry& entry) { return std::uint64_t{entry.row}; });
    return;
  }
  std::vector<const StoredValue*> by_row(rows, nullptr);
  for (const ColumnEntry& entry : entries)
    by_row[entry.row - first_row] = entry.value;
  std::size_t kept = 0;
  for (std::size_t at = 0; at < by_row.size(); ++at) {
    if (by_row[at]) entries[kept++] = {static_cast<std::uint32_t>(first_row + at), by_row[at]};
  }
  entries.resize(kept);
}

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
  std::vector<ColumnEntry> entries;
  bool in_order = true;
  const std::uint64_t rows = std::uint64_t{last_row} - first_row + 1;
  if (rows * kSlotsPerLookup < sheet->cells.slot_count()) {
    for (std::uint64_t row = first_row; row <= last_row; ++row) {
      const CellSlot* slot = sheet->cells.find(pack_position(static_cast<std::uint32_t>(row), col));
      if (const StoredValue* value = slot ? stored_of(*slot) : nullptr)
        entries.push_back({static_cast<std::uint32_t>(row), value});
    }
  } else {
    in_order = false;
    sheet->cells.for_each([&](std::uint64_t position, const CellSlot& slot) {
      if (position_col(position) != col) return;
      const std::uint32_t row = position_row(position);
      if (row < first_row || row > last_row) return;
      if (const StoredValue* value = stored_of(slot)) entries.push_back({row, value});
    });
  }
  for (std::uint64_t anchor : sheet->spills_meeting(first_row, col, last_row, col)) {
    in_order = false;
    sheet->for_each_piece(anchor, *sheet->spills.find(anchor),
                          [&](std::uint64_t position, const StoredValue& value) {
                            const std::uint32_t row = position_row(position);
                            if (position_col(position) == col && row >= first_row && row <= last_row)
                              entries.push_back({row, &value});
                          });
  }
  if (!in_order) put_in_row_order(entries, first_row, rows);
  for (std::size_t index = 0; index < entries.size(); ++index) {
    if (index + kFetchAhead < entries.size()) __builtin_prefetch(entries[index + kFetchAhead].value);
    // A text's bytes lie elsewhere again: fetched once its value is in.
    if (index + kFetchAhead / 2 < entries.size()) entries[index + kFetchAhead / 2].value->prefetch_text();
    const StoredValue& value = *entries[index].value;
    if (value.kind() == ValueKind::Empty) continue;
    visit(entries[index].row, column_cell(value));
  }
}

}  // namespace norva::formula
