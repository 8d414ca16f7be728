// Lines of a band reordered in place, as a sort reorders them: the cell slots move inside the
// sheet's table (see LineSlots), formulas keep their shared trees and are read from their new
// places, and what reads the block is recalculated once.

#include <algorithm>

#include "engine_state.hpp"

namespace norva::formula {

namespace {

std::size_t reference_count(const Expr& tree) {
  std::size_t count = 0;
  any_node(tree, [&](const Expr& node) {
    count += node.kind() == ExprKind::Reference ? 1 : 0;
    return false;
  });
  return count;
}

CellRef cell_in(SheetId sheet, std::uint64_t position) {
  return CellRef{sheet, position_row(position), position_col(position)};
}

// Whether a spill's area (the one it wants, when blocked) meets the rectangle.
bool spill_meets(std::uint64_t anchor, const SpillEntry& entry, const SheetRect& rect) {
  const std::uint64_t r0 = position_row(anchor), c0 = position_col(anchor);
  const std::uint64_t r1 = r0 + std::max<std::uint32_t>(entry.rows, 1) - 1;
  const std::uint64_t c1 = c0 + std::max<std::uint32_t>(entry.cols, 1) - 1;
  return r0 <= rect.r1 && rect.r0 <= r1 && c0 <= rect.c1 && rect.c0 <= c1;
}

}  // namespace

EngineResult<LinesPermuted> Engine::permute_lines(SheetId sheet_id, const LineOrder& order) {
  State& state = *state_;
  EngineSheet* sheet = state.live_sheet(sheet_id);
  if (!sheet) return std::unexpected(EngineError{.kind = EngineError::Kind::UnknownSheet, .sheet = sheet_id});
  const std::uint32_t lines_end = order.columns ? kMaxCols : kMaxRows;
  const std::uint32_t band_end = order.columns ? kMaxRows : kMaxCols;
  if (order.lines.size() != order.order.size() || order.band_last >= band_end ||
      (!order.lines.empty() && order.lines.back() >= lines_end)) {
    return std::unexpected(EngineError{.kind = EngineError::Kind::CellOutOfRange});
  }
  LinesPermuted out;
  if (order.lines.empty() || order.band_first > order.band_last) return out;
  const std::uint32_t first = order.lines.front(), last = order.lines.back();
  const SheetRect region =
      order.columns ? SheetRect{sheet_id, order.band_first, first, order.band_last, last}
                    : SheetRect{sheet_id, first, order.band_first, last, order.band_last};

  // Spills meeting the block are released and spilled again from their anchors' places after
  // the move, so no piece is left away from its anchor.
  std::vector<std::uint64_t> anchors;
  sheet->spills.for_each([&](std::uint64_t anchor, const SheetSpill& spill) {
    if (spill_meets(anchor, spill.entry, region)) anchors.push_back(anchor);
  });
  std::sort(anchors.begin(), anchors.end());
  std::vector<CellRef> cleared;
  for (std::uint64_t anchor : anchors) {
    std::vector<CellRef> released = release_spill(state, cell_in(sheet_id, anchor));
    cleared.insert(cleared.end(), released.begin(), released.end());
  }

  LineSlots<CellSlot> slots(sheet->cells, order);
  struct MovedFormula {
    std::uint32_t index;
    std::uint64_t target;
  };
  std::vector<MovedFormula> moved;
  slots.for_each([&](std::uint64_t, std::uint64_t target, CellSlot& slot) {
    if (slot.kind == CellKind::Formula) moved.push_back({slot.formula, target});
  });

  // Each moved formula leaves the links of its old place. Its tree stays shared unless a copy
  // lost a reference off the grid at its old place: read from the new place it would get that
  // reference back, so it takes its own tree as it read there.
  for (const MovedFormula& entry : moved) {
    FormulaCell& formula = sheet->formulas[entry.index];
    const CellRef from = cell_in(sheet_id, formula.position);
    state.graph.unlink_precedents(from);
    state.volatile_cells.erase(pack_cell(from));
    std::size_t references = reference_count(state.moved_trees.of(formula));
    if (!formula.shares_origin() && references != reference_count(*formula.expr)) {
      formula.expr = formula.own_tree();
      formula.origin = formula.position;
    }
    const bool typed = !formula.printed_text;
    const bool pushed_off =
        reference_count(state.moved_trees.moved(formula.expr, formula.origin, entry.target)) !=
        references;
    if (typed || pushed_off) out.lost_texts.push_back({from, formula.text(state.moved_trees)});
    // The text kept is the typed one or the one printed for a view at the old place.
    formula.printed_text = true;
    formula.forget_text();
  }

  slots.apply([&](std::uint64_t position) { sheet->erase_slot(position); },
              [&](std::uint64_t position, CellSlot&& slot) { sheet->slot_at(position) = std::move(slot); });

  std::vector<CellRef> seeds;
  seeds.reserve(moved.size() + anchors.size());
  for (const MovedFormula& entry : moved) {
    FormulaCell& formula = sheet->formulas[entry.index];
    formula.position = entry.target;
    formula.forget_viewed_tree();
    const CellRef cell = cell_in(sheet_id, entry.target);
    register_formula(state, *this, cell, formula);
    seeds.push_back(cell);
  }
  move_broken_cycle_cells(state, sheet_id, [&](std::uint64_t position) {
    return std::optional<std::uint64_t>(slots.target_of(position));
  });

  out.written.reserve(slots.written().size() + cleared.size());
  for (std::uint64_t position : slots.written())
    out.written.push_back(cell_in(sheet_id, position));
  out.written.insert(out.written.end(), cleared.begin(), cleared.end());
  sort_unique(out.written);
  for (std::uint64_t anchor : anchors)
    seeds.push_back(cell_in(sheet_id, slots.target_of(anchor)));
  const std::vector<CellRef> readers = state.graph.readers_of_area(region);
  seeds.insert(seeds.end(), readers.begin(), readers.end());
  seeds.insert(seeds.end(), cleared.begin(), cleared.end());
  sort_unique(seeds);
  if (state.change_log) {
    state.change_log->insert(state.change_log->end(), out.written.begin(), out.written.end());
    state.change_log->insert(state.change_log->end(), seeds.begin(), seeds.end());
    return out;
  }
  out.outcome = recalculate_changed(*this, state, std::move(seeds));
  return out;
}

}  // namespace norva::formula
