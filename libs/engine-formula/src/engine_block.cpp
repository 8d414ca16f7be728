// Block writes: a rectangle of one sheet imaged and written column by column in one pass, the
// copies of one formula sharing its tree, with one recalculation at the end.

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine_state.hpp"

namespace norva::formula {

namespace {

// Column-major order inside a sheet: the column above the row.
std::uint64_t column_major(std::uint32_t row, std::uint32_t col) {
  return std::uint64_t{col} << 20 | row;
}
std::uint32_t major_row(std::uint64_t key) {
  return static_cast<std::uint32_t>(key & 0xFFFFF);
}
std::uint32_t major_col(std::uint64_t key) {
  return static_cast<std::uint32_t>(key >> 20);
}

struct StoredAt {
  std::uint64_t key;  // column-major
  const CellSlot* slot;
};

// The stored cells inside the area, column-major.
std::vector<StoredAt> stored_in_area(const EngineSheet& sheet, const SheetRect& area) {
  std::vector<StoredAt> out;
  sheet.cells.for_each_in(area.c0, area.c1, area.r0, area.r1,
                          [&](std::uint64_t position, const CellSlot& slot) {
    out.push_back({column_major(position_row(position), position_col(position)), &slot});
  });
  return out;
}

// The input that stores the literal, reduced as the store keeps it (`normalised` holds the
// reduced value): an empty one empties the cell.
CellInput literal_input(const Value& value, Value& normalised) {
  CellInput input;
  if (value.is_array() || (value.is_number() && !std::isfinite(value.number()))) {
    normalised = value;
    normalise_literal(normalised);
    if (!normalised.is_empty()) input.literal = &normalised;
  } else if (!value.is_empty()) {
    input.literal = &value;
  }
  return input;
}

// Whether the tree's value is always one scalar made from single cells: no call, name, area,
// spill or 3-D span, so that it spills nothing and reads only the cells it names.
bool scalar_of_cells(const Expr& tree) {
  std::vector<const Expr*> pending{&tree};
  while (!pending.empty()) {
    const Expr& node = *pending.back();
    pending.pop_back();
    switch (node.kind()) {
      case ExprKind::Number:
      case ExprKind::Text:
      case ExprKind::Bool:
      case ExprKind::Error:
        break;
      case ExprKind::Reference: {
        const auto& ref = std::get<RangeRef>(node.node);
        if (ref.last_sheet || !std::holds_alternative<CellAddress>(ref.range)) return false;
        break;
      }
      case ExprKind::Unary: {
        const auto& unary = std::get<Expr::Unary>(node.node);
        if (unary.op != UnaryOp::Neg && unary.op != UnaryOp::Plus && unary.op != UnaryOp::Percent)
          return false;
        pending.push_back(&*unary.operand);
        break;
      }
      case ExprKind::Binary: {
        const auto& binary = std::get<Expr::Binary>(node.node);
        if (binary.op > BinaryOp::Ge) return false;
        pending.push_back(&*binary.left);
        pending.push_back(&*binary.right);
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

// After the cells of a bulk write went in: the blocked spills they free join the changes, which
// stay in the open log or are recalculated once.
RecalcOutcome finish_block_write(Engine& engine, Engine::State& state, const CellBlock& block,
                                 std::vector<CellRef>& changes, std::size_t first_change,
                                 std::vector<CellRef>& own_changes) {
  const SheetId sheet = block.area.sheet;
  std::vector<CellRef> unblocked;
  append_blocked_anchors(state.sheets[sheet], sheet, std::span(changes).subspan(first_change),
                         unblocked);
  changes.insert(changes.end(), unblocked.begin(), unblocked.end());
  if (state.change_log) return RecalcOutcome{};
  // Formulas that spill nothing and read no one another's cells give the same values in any
  // order: the block's are calculated as they were written, column by column, which walks
  // their entries as they are stored. Without spills on the sheet, the changes name no other
  // formula than the block's.
  const bool listed_order = state.sheets[sheet].spills.empty() &&
                            std::ranges::all_of(block.formulas, [](const BlockFormula& formula) {
                              return scalar_of_cells(*formula.tree);
                            });
  return recalculate_changed(engine, state, std::move(own_changes), listed_order);
}

bool block_fits(const CellBlock& block) {
  const SheetRect& area = block.area;
  if (area.r0 > area.r1 || area.c0 > area.c1 || area.r1 >= kMaxRows || area.c1 >= kMaxCols) {
    return false;
  }
  for (const BlockFormula& formula : block.formulas) {
    if (!formula.tree || position_row(formula.origin) >= kMaxRows ||
        position_col(formula.origin) >= kMaxCols) {
      return false;
    }
  }
  std::int64_t last_col = -1;
  for (const BlockColumn& column : block.columns) {
    if (column.col <= last_col || column.col < area.c0 || column.col > area.c1) return false;
    last_col = column.col;
    std::int64_t last_row = -1;
    for (const BlockCell& cell : column.cells) {
      if (cell.row <= last_row || cell.row < area.r0 || cell.row > area.r1) return false;
      if (cell.formula != BlockCell::kLiteral && cell.formula >= block.formulas.size()) return false;
      last_row = cell.row;
    }
  }
  for (const auto& [position, extent] : block.arrays) {
    const std::uint32_t row = position_row(position), col = position_col(position);
    if (!area_contains(area, area.sheet, row, col) || extent.rows == 0 || extent.cols == 0 ||
        std::uint64_t{row} + extent.rows > kMaxRows || std::uint64_t{col} + extent.cols > kMaxCols ||
        std::uint64_t{extent.rows} * extent.cols > kMaxArrayElements) {
      return false;
    }
  }
  return true;
}

}  // namespace

CellBlock Engine::block_image(const SheetRect& area) const {
  CellBlock block{area, true, {}, {}};
  const EngineSheet* sheet = state_->slot(area.sheet);
  if (!sheet || sheet->deleted) return block;
  // Copies that share a tree share one entry; a typed text is the cell's own.
  std::unordered_map<const Expr*, std::uint32_t> shared;
  const std::vector<StoredAt> stored = stored_in_area(*sheet, area);
  for (std::size_t at = 0; at < stored.size(); ++at) {
    const std::uint32_t row = major_row(stored[at].key), col = major_col(stored[at].key);
    if (block.columns.empty() || block.columns.back().col != col) {
      block.columns.push_back({col, {}});
      std::size_t end = at;
      while (end < stored.size() && major_col(stored[end].key) == col)
        ++end;
      block.columns.back().cells.reserve(end - at);
    }
    const CellSlot& slot = *stored[at].slot;
    BlockCell& cell = block.columns.back().cells.emplace_back(BlockCell{row, BlockCell::kLiteral, {}});
    if (slot.kind != CellKind::Formula) {
      cell.value = slot.value.get();
      continue;
    }
    const FormulaCell& formula = sheet->formulas[slot.formula];
    const auto next = static_cast<std::uint32_t>(block.formulas.size());
    if (formula.printed_text) {
      auto [found, fresh] = shared.try_emplace(formula.expr.get(), next);
      if (!fresh && block.formulas[found->second].origin == formula.origin) {
        cell.formula = found->second;
        continue;
      }
      found->second = next;
    }
    FormerFormula former = formula.former({area.sheet, row, col});
    block.formulas.push_back({former.origin, std::move(former.tree), std::move(former.typed)});
    cell.formula = next;
  }
  if (!sheet->array_extents.empty()) {
    for (const StoredAt& at : stored) {
      if (at.slot->kind != CellKind::Formula) continue;
      if (const ArrayExtent* extent = sheet->array_extents.find(at.slot->formula))
        block.arrays.emplace_back(pack_position(major_row(at.key), major_col(at.key)), *extent);
    }
  }
  return block;
}

EngineResult<RecalcOutcome> Engine::write_block(const CellBlock& block) {
  State& state = *state_;
  const SheetRect area = block.area;
  EngineSheet* sheet = state.live_sheet(area.sheet);
  if (!sheet) return std::unexpected(EngineError{.kind = EngineError::Kind::UnknownSheet, .sheet = area.sheet});
  if (!block_fits(block)) return std::unexpected(EngineError{.kind = EngineError::Kind::CellOutOfRange});

  std::size_t listed = 0;
  std::size_t formulas = 0;
  for (const BlockColumn& column : block.columns) {
    listed += column.cells.size();
    for (const BlockCell& cell : column.cells)
      formulas += cell.formula != BlockCell::kLiteral;
  }
  reserve_more(sheet->formulas, formulas);
  state.graph.reserve(area.sheet, formulas);
  std::vector<std::uint64_t> emptied;
  if (block.clears_rest) {
    for (const StoredAt& at : stored_in_area(*sheet, area))
      emptied.push_back(at.key);
  }

  std::vector<CellRef> own_changes;
  std::vector<CellRef>& changes = state.change_log ? *state.change_log : own_changes;
  const std::size_t first_change = changes.size();
  reserve_more(changes, listed + emptied.size());
  // The stored cells no column lists are emptied first, walking both in column-major order.
  auto listed_column = block.columns.begin();
  std::size_t listed_row = 0;
  const auto is_listed = [&](std::uint32_t row, std::uint32_t col) {
    while (listed_column != block.columns.end() &&
           (listed_column->col < col ||
            (listed_column->col == col && listed_row >= listed_column->cells.size()))) {
      ++listed_column;
      listed_row = 0;
    }
    if (listed_column == block.columns.end() || listed_column->col != col) return false;
    const std::vector<BlockCell>& cells = listed_column->cells;
    while (listed_row < cells.size() && cells[listed_row].row < row)
      ++listed_row;
    return listed_row < cells.size() && cells[listed_row].row == row;
  };
  std::erase_if(emptied, [&](std::uint64_t key) { return is_listed(major_row(key), major_col(key)); });
  // From the bottom of each column up: a cell taken from the end of its block moves no other.
  for (auto key = emptied.rbegin(); key != emptied.rend(); ++key)
    put_cell(state, *this, {area.sheet, major_row(*key), major_col(*key)}, CellInput{}, changes);
  Value normalised;
  const Value no_text{std::string()};
  // The graph's slot of a formula some cells on is loaded while this one is linked.
  constexpr std::size_t kAhead = 8;
  for (const BlockColumn& column : block.columns) {
    const std::vector<BlockCell>& cells = column.cells;
    for (std::size_t at = 0; at < cells.size(); ++at) {
      if (at + kAhead < cells.size() && cells[at + kAhead].formula != BlockCell::kLiteral)
        state.graph.prefetch_formula({area.sheet, cells[at + kAhead].row, column.col});
      const BlockCell& entry = cells[at];
      CellInput input;
      if (entry.formula != BlockCell::kLiteral) {
        input.copy = &block.formulas[entry.formula];
      } else if (entry.shared) {
        input.literal = &no_text;
        input.shared = entry.shared;
      } else {
        input = literal_input(entry.value, normalised);
      }
      put_cell(state, *this, {area.sheet, entry.row, column.col}, input, changes);
    }
  }
  for (const auto& [position, extent] : block.arrays) {
    const CellSlot* slot = sheet->cells.find(position);
    if (slot && slot->kind == CellKind::Formula) sheet->array_extents.insert(slot->formula, extent);
  }
  return finish_block_write(*this, state, block, changes, first_change, own_changes);
}

std::optional<RecalcOutcome> Engine::permute_literal_rows(SheetId sheet_id, std::uint32_t c0,
                                                          std::uint32_t c1,
                                                          std::span<const std::uint32_t> lines,
                                                          std::span<const std::uint32_t> order,
                                                          std::vector<CellRef>& written,
                                                          std::size_t kept, CellBlock* emptied) {
  State& state = *state_;
  EngineSheet* sheet = state.live_sheet(sheet_id);
  if (!sheet || lines.empty() || order.size() != lines.size() || !sheet->spills.empty() ||
      c0 > c1 || c1 > kLastCol || lines.back() > kLastRow) {
    return std::nullopt;
  }
  const std::uint32_t front = lines.front(), back = lines.back();
  // Lines left empty are adjacent rows, so that their image covers them alone.
  kept = std::min(kept, lines.size());
  const bool emptying = kept < lines.size();
  if (emptying && (!emptied || std::size_t{back} - lines[kept] != lines.size() - 1 - kept))
    return std::nullopt;

  // One walk per column: which listed lines hold a cell, and whether any cell is a formula.
  // The cells that change are noted as (line index, column), column by column, and then laid
  // out line by line by counting: the lines ascend, so that is row order.
  struct Moved {
    std::uint32_t line;
    std::uint32_t col;
  };
  const std::size_t count = lines.size();
  std::vector<std::uint32_t> gained(count), lost(count), per_line(count + 1);
  std::vector<std::uint8_t> held(count);
  std::vector<const CellSlot*> source_of(emptying ? count : 0);  // the held lines' cells
  std::vector<Moved> moved;
  CellBlock image{{sheet_id, emptying ? lines[kept] : 0, c0, back, c1}, true, {}, {}};
  std::vector<std::pair<std::uint32_t, std::uint32_t>> dropped;  // cells per column
  // At most every cell of the band leaves its line and another arrives there.
  const std::uint32_t last_col = std::min(c1, sheet->cols.empty() ? 0 : sheet->cols.last());
  if (last_col >= c0)
    moved.reserve(std::min(count * (std::size_t{last_col} - c0 + 1), 2 * sheet->cells.size()));
  for (std::uint32_t col = c0; col <= last_col; ++col) {
    std::fill(held.begin(), held.end(), 0);
    bool any = false, literal_only = true;
    std::size_t line = 0;
    sheet->cells.for_each_in(col, col, front, back, [&](std::uint64_t position, const CellSlot& slot) {
      literal_only = literal_only && slot.kind != CellKind::Formula;
      const std::uint32_t row = position_row(position);
      while (lines[line] < row) ++line;
      if (lines[line] == row) {
        held[line] = any = true;
        if (emptying) source_of[line] = &slot;
      }
    });
    if (!literal_only) return std::nullopt;
    if (!any) continue;
    for (std::size_t i = 0; i < count; ++i) {
      const bool arrives = i < kept && held[order[i]], leaves = held[i];
      gained[i] += arrives;
      lost[i] += leaves;
      if ((order[i] != i || i >= kept) && (arrives || leaves)) {
        moved.push_back({static_cast<std::uint32_t>(i), col});
        ++per_line[i + 1];
      }
    }
    // What the permutation brings to the emptied lines is imaged, then dropped.
    BlockColumn imaged{col, {}};
    std::size_t brought = 0;
    for (std::size_t i = kept; i < count; ++i)
      brought += held[order[i]];
    imaged.cells.reserve(brought);
    for (std::size_t i = kept; i < count; ++i) {
      if (held[order[i]])
        imaged.cells.push_back({lines[i], BlockCell::kLiteral, source_of[order[i]]->value.get()});
    }
    if (imaged.cells.empty()) continue;
    dropped.emplace_back(col, static_cast<std::uint32_t>(imaged.cells.size()));
    image.columns.push_back(std::move(imaged));
  }
  for (std::size_t i = 0; i < count; ++i)
    per_line[i + 1] += per_line[i];
  if (state.change_log) state.change_log->reserve(state.change_log->size() + moved.size());
  const std::size_t first_written = written.size();
  written.resize(first_written + moved.size());
  const std::span<CellRef> changed = std::span(written).subspan(first_written);
  for (const Moved& cell : moved)
    changed[per_line[cell.line]++] = {sheet_id, lines[cell.line], cell.col};

  // A line's cell count changes by what it gains less what it loses. The rises go in before
  // the cells move, and come out again if the move fails: both may allocate. The falls go after
  // it, which frees at most.
  const auto rise = [&](std::size_t i) { return gained[i] > lost[i] ? gained[i] - lost[i] : 0; };
  std::size_t risen = 0;     // lines whose whole rise went in
  std::uint32_t partial = 0;  // of the next line's rise, how much went in
  try {
    for (; risen < count; ++risen) {
      for (partial = 0; partial < rise(risen); ++partial)
        sheet->rows.add(lines[risen]);
    }
    sheet->cells.permute_rows(c0, c1, lines, order, kept);
  } catch (...) {
    for (std::uint32_t k = 0; risen < count && k < partial; ++k)
      sheet->rows.remove(lines[risen]);
    for (std::size_t i = 0; i < risen; ++i) {
      for (std::uint32_t k = 0; k < rise(i); ++k)
        sheet->rows.remove(lines[i]);
    }
    written.resize(first_written);
    throw;
  }
  for (std::size_t i = 0; i < count; ++i) {
    for (std::uint32_t k = gained[i]; k < lost[i]; ++k)
      sheet->rows.remove(lines[i]);
  }
  for (const auto& [col, cells] : dropped) {
    for (std::uint32_t k = 0; k < cells; ++k)
      sheet->cols.remove(col);
  }
  if (emptying) *emptied = std::move(image);
  if (state.change_log) {
    state.change_log->insert(state.change_log->end(), changed.begin(), changed.end());
    return RecalcOutcome{};
  }
  return recalculate_changed(*this, state, std::vector<CellRef>(changed.begin(), changed.end()));
}

}  // namespace norva::formula
