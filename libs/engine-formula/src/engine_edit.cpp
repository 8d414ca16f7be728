// Structural edits: rows, columns and cell bands inserted or deleted, with every formula and
// name of the workbook following the moved cells.

#include <algorithm>

#include "engine_state.hpp"
#include "norva/engine_formula/transform.hpp"

namespace norva::formula {

namespace {

CellRef cell_of(SheetId sheet, std::uint64_t position) {
  return CellRef{sheet, position_row(position), position_col(position)};
}

// Where a cell goes: along the edit's axis inside its band; none when the edit drops it.
std::optional<std::uint64_t> moved_position(const StructuralEdit& edit, std::uint64_t position) {
  std::uint32_t row = position_row(position), col = position_col(position);
  bool rows = is_row_edit(edit.kind);
  std::uint32_t along = rows ? row : col;
  std::uint32_t across = rows ? col : row;
  if (edit.banded && (across < edit.band_first || across > edit.band_last)) return position;
  std::uint32_t last = rows ? kLastRow : kLastCol;
  if (along >= edit.at) {
    if (is_insert_edit(edit.kind)) {
      if (std::uint64_t{along} + edit.count > last) return std::nullopt;
      along += edit.count;
    } else if (along < edit.at + edit.count) {
      return std::nullopt;
    } else {
      along -= edit.count;
    }
  }
  return rows ? pack_position(along, col) : pack_position(row, along);
}

}  // namespace

EngineResult<RecalcOutcome> Engine::structural_edit(SheetId sheet_id, const StructuralEdit& edit) {
  State& state = *state_;
  EngineSheet* sheet = state.live_sheet(sheet_id);
  if (!sheet)
    return std::unexpected(EngineError{.kind = EngineError::Kind::UnknownSheet, .sheet = sheet_id});
  bool rows = is_row_edit(edit.kind);
  std::uint32_t limit = rows ? kMaxRows : kMaxCols;
  EngineError out_of_range{.kind = EngineError::Kind::CellOutOfRange};
  if (edit.at >= limit) return std::unexpected(out_of_range);
  if (edit.count == 0) return RecalcOutcome{};
  if (is_insert_edit(edit.kind)) {
    bool pushed_off = false;
    sheet->cells.for_each([&](std::uint64_t position, const CellSlot& slot) {
      if (slot.kind == CellKind::Spilled || pushed_off) return;
      if (!moved_position(edit, position)) pushed_off = true;
    });
    if (pushed_off) return std::unexpected(out_of_range);
  }
  if (std::uint64_t{edit.at} + edit.count > limit) return std::unexpected(out_of_range);

  // Every spill of the sheet is released and spilled again from its anchor's new place.
  std::vector<std::uint64_t> anchors = sheet->spills.keys();
  std::sort(anchors.begin(), anchors.end());
  std::vector<CellRef> cleared;
  for (std::uint64_t anchor : anchors) {
    std::vector<CellRef> released = release_spill(state, cell_of(sheet_id, anchor));
    cleared.insert(cleared.end(), released.begin(), released.end());
  }

  // Formulas are rewritten where they stand, before anything moves; a formula the edit drops is
  // left alone, and one that moves is unlinked and linked again with the moved cells below.
  std::vector<CellRef> vacated, arrived, rewritten, unlink, relink;
  std::string edited_name = sheet->name;
  for (SheetId id = 0; id < state.sheets.size(); ++id) {
    EngineSheet& other = state.sheets[id];
    if (other.deleted) continue;
    EditContext context{other.name, edited_name, edit};
    other.for_each_formula_mut([&](FormulaCell& formula) {
      std::optional<std::uint64_t> target =
          id == sheet_id ? moved_position(edit, formula.position) : formula.position;
      if (!target) return;
      Expr tree = shift_expr_references(*formula.expr, context);
      if (tree == *formula.expr) return;
      replace_formula_tree(state, cell_of(id, formula.position), formula, std::move(tree));
      rewritten.push_back(cell_of(id, *target));
      if (*target == formula.position) {
        unlink.push_back(rewritten.back());
        relink.push_back(rewritten.back());
      }
    });
  }

  FlatMap<CellSlot> old_cells = std::move(sheet->cells);
  sheet->cells = FlatMap<CellSlot>();
  sheet->cells.reserve(old_cells.size());
  old_cells.for_each_mut([&](std::uint64_t position, CellSlot& slot) {
    std::optional<std::uint64_t> target = moved_position(edit, position);
    bool formula = slot.kind == CellKind::Formula;
    if (target && *target == position) {
      *sheet->cells.try_emplace(position).first = std::move(slot);
      return;
    }
    vacated.push_back(cell_of(sheet_id, position));
    if (formula) unlink.push_back(cell_of(sheet_id, position));
    if (!target) {
      if (formula) sheet->free_formula(slot.formula);
      return;
    }
    arrived.push_back(cell_of(sheet_id, *target));
    if (formula) {
      relink.push_back(cell_of(sheet_id, *target));
      sheet->formulas[slot.formula].position = *target;
    }
    *sheet->cells.try_emplace(*target).first = std::move(slot);
  });
  sheet->rebuild_counts();

  if (rows && !edit.banded) {
    std::map<std::uint32_t, std::uint8_t> moved;
    for (const auto& [row, visibility] : sheet->row_index) {
      if (auto target = moved_position(edit, pack_position(row, 0))) {
        moved[position_row(*target)] = visibility;
      }
    }
    sheet->row_index = std::move(moved);
  }

  state.graph.unlink_formulas(unlink);
  for (const CellRef& cell : unlink)
    state.volatile_cells.erase(pack_cell(cell));

  std::vector<std::string> changed_names;
  for (NameEntry& entry : state.names) {
    std::string own =
        entry.scope && *entry.scope < state.sheets.size() ? state.sheets[*entry.scope].name : "";
    Expr tree = shift_expr_references(*entry.expr, EditContext{own, edited_name, edit});
    if (tree == *entry.expr) continue;
    entry.text = name_formula_text(tree);
    entry.expr = std::make_shared<const Expr>(std::move(tree));
    changed_names.push_back(entry.name);
  }
  for (const CellRef& cell : cells_using_names(state, changed_names)) {
    rewritten.push_back(cell);
    relink.push_back(cell);
  }
  sort_unique(relink);
  for (const CellRef& cell : relink) {
    const EngineSheet* owner = state.slot(cell.sheet);
    if (owner->formula_at(pack_position(cell.row, cell.col))) register_formula(state, *this, cell);
  }

  std::vector<CellRef> affected = std::move(vacated);
  affected.insert(affected.end(), arrived.begin(), arrived.end());
  affected.insert(affected.end(), rewritten.begin(), rewritten.end());
  affected.insert(affected.end(), cleared.begin(), cleared.end());
  for (std::uint64_t anchor : anchors) {
    if (auto target = moved_position(edit, anchor)) affected.push_back(cell_of(sheet_id, *target));
  }
  sort_unique(affected);
  if (state.change_log) {
    state.change_log->insert(state.change_log->end(), affected.begin(), affected.end());
    return RecalcOutcome{affected, std::nullopt, false};
  }
  RecalcOutcome outcome = recalculate_changed(*this, state, affected);
  merge_changed(outcome, affected);
  return outcome;
}

EngineResult<RecalcOutcome> Engine::insert_rows(SheetId sheet, std::uint32_t at,
                                                std::uint32_t count) {
  return structural_edit(sheet, StructuralEdit{0, 0, 0, EditKind::InsertRows, at, count});
}
EngineResult<RecalcOutcome> Engine::delete_rows(SheetId sheet, std::uint32_t at,
                                                std::uint32_t count) {
  return structural_edit(sheet, StructuralEdit{0, 0, 0, EditKind::DeleteRows, at, count});
}
EngineResult<RecalcOutcome> Engine::insert_cols(SheetId sheet, std::uint32_t at,
                                                std::uint32_t count) {
  return structural_edit(sheet, StructuralEdit{0, 0, 0, EditKind::InsertCols, at, count});
}
EngineResult<RecalcOutcome> Engine::delete_cols(SheetId sheet, std::uint32_t at,
                                                std::uint32_t count) {
  return structural_edit(sheet, StructuralEdit{0, 0, 0, EditKind::DeleteCols, at, count});
}

EngineResult<RecalcOutcome> Engine::shift_cells(SheetId sheet, EditKind kind, std::uint32_t at,
                                                std::uint32_t count, std::uint32_t end_a,
                                                std::uint32_t end_b) {
  std::uint32_t first = std::min(end_a, end_b), last = std::max(end_a, end_b);
  if (last > (is_row_edit(kind) ? kLastCol : kLastRow)) {
    return std::unexpected(EngineError{.kind = EngineError::Kind::CellOutOfRange});
  }
  return structural_edit(sheet, StructuralEdit{1, first, last, kind, at, count});
}

}  // namespace norva::formula
