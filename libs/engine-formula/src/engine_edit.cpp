// Structural edits: rows, columns and cell bands inserted or deleted, with every formula and
// name of the workbook following the moved cells.

#include <algorithm>
#include <iterator>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>

#include "engine_state.hpp"
#include "flat_map_fill.hpp"
#include "norva/engine_formula/structured.hpp"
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

// Functions whose value follows where a reference or the formula stands, or its text: a moved
// formula holding one is recalculated.
bool reads_positions(std::string_view function) {
  static constexpr std::string_view kNames[] = {"ROW",         "COLUMN",       "CELL", "INDIRECT",
                                                "OFFSET",      "FORMULATEXT",  "INFO",
                                                "GETPIVOTDATA"};
  return std::find(std::begin(kNames), std::end(kNames), function) != std::end(kNames);
}

struct SheetBox {
  std::uint32_t r0, c0, r1, c1;
};

SheetBox box_of(const RangeKind& range) {
  return std::visit(
      [](const auto& r) -> SheetBox {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, CellAddress>) {
          return {r.row, r.col, r.row, r.col};
        } else if constexpr (std::is_same_v<T, Area>) {
          return {std::min(r.start.row, r.end.row), std::min(r.start.col, r.end.col),
                  std::max(r.start.row, r.end.row), std::max(r.start.col, r.end.col)};
        } else if constexpr (std::is_same_v<T, Columns>) {
          return {0, std::min(r.first, r.last), kLastRow, std::max(r.first, r.last)};
        } else {
          return {std::min(r.first, r.last), 0, std::max(r.first, r.last), kLastCol};
        }
      },
      range);
}

// The reference moved along the edit's axis by `delta` lines.
RangeRef moved_reference(RangeRef ref, bool rows, std::int64_t delta) {
  auto move = [&](std::uint32_t& line) { line = static_cast<std::uint32_t>(line + delta); };
  std::visit(
      [&](auto& r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, CellAddress>) {
          move(rows ? r.row : r.col);
        } else if constexpr (std::is_same_v<T, Area>) {
          move(rows ? r.start.row : r.start.col);
          move(rows ? r.end.row : r.end.col);
        } else if constexpr (std::is_same_v<T, Columns>) {
          if (!rows) {
            move(r.first);
            move(r.last);
          }
        } else if (rows) {
          move(r.first);
          move(r.last);
        }
      },
      ref.range);
  return ref;
}

// Whether a formula the edit rewrote from `before` to `after` keeps its value without being
// evaluated again: each reference either stays where it was and away from the cells the edit
// moves, or follows those cells exactly. An area must move with the formula or lie wholly before
// the moved lines, since an implicit intersection reads the formula's own row or column. Names,
// tables, 3-D spans and spills are always evaluated again.
class ValueKeeping {
 public:
  ValueKeeping(const EditContext& context, bool formula_moved)
      : context_(context), formula_moved_(formula_moved) {}

  bool holds(const Expr& before, const Expr& after) {
    Kinds kinds;
    return walk(before, after, kinds);
  }

 private:
  struct Kinds {
    bool stayed = false;
    bool followed = false;
  };

  bool walk(const Expr& before, const Expr& after, Kinds& kinds) {
    if (before.kind() != after.kind()) return false;
    switch (before.kind()) {
      case ExprKind::Number:
      case ExprKind::Text:
      case ExprKind::Bool:
      case ExprKind::Error:
      case ExprKind::Missing:
      case ExprKind::Array:
        return before == after;
      case ExprKind::Reference:
        return reference(std::get<RangeRef>(before.node), std::get<RangeRef>(after.node), kinds);
      case ExprKind::Name:
      case ExprKind::QualifiedName:
      case ExprKind::StructuredRef:
        return false;
      case ExprKind::Call: {
        const auto& a = std::get<Expr::Call>(before.node);
        const auto& b = std::get<Expr::Call>(after.node);
        if (a.name != b.name || a.args.size() != b.args.size() || reads_positions(a.name))
          return false;
        for (std::size_t i = 0; i < a.args.size(); ++i) {
          if (!walk(a.args[i], b.args[i], kinds)) return false;
        }
        return true;
      }
      case ExprKind::Unary: {
        const auto& a = std::get<Expr::Unary>(before.node);
        const auto& b = std::get<Expr::Unary>(after.node);
        return a.op == b.op && a.op != UnaryOp::Spill && walk(*a.operand, *b.operand, kinds);
      }
      case ExprKind::Binary: {
        const auto& a = std::get<Expr::Binary>(before.node);
        const auto& b = std::get<Expr::Binary>(after.node);
        if (a.op != b.op) return false;
        if (a.op != BinaryOp::Range && a.op != BinaryOp::Intersect) {
          return walk(*a.left, *b.left, kinds) && walk(*a.right, *b.right, kinds);
        }
        // The area two references span or share keeps its shape only when both stay or both
        // follow the moved cells.
        Kinds inner;
        if (!walk(*a.left, *b.left, inner) || !walk(*a.right, *b.right, inner)) return false;
        if (inner.stayed && (inner.followed || formula_moved_)) return false;
        if (inner.followed && !formula_moved_) return false;
        kinds.stayed |= inner.stayed;
        kinds.followed |= inner.followed;
        return true;
      }
    }
    return false;
  }

  bool reference(const RangeRef& before, const RangeRef& after, Kinds& kinds) {
    if (before.last_sheet || after.last_sheet) return false;
    const bool on_edited = text_eq_ignore_case(before.sheet.value_or(context_.own_sheet),
                                               context_.edited_sheet);
    const SheetBox box = box_of(before.range);
    const bool single = box.r0 == box.r1 && box.c0 == box.c1;
    if (!on_edited) {
      kinds.stayed = true;
      return before == after && (single || !formula_moved_);
    }
    const StructuralEdit& edit = context_.edit;
    const bool rows = is_row_edit(edit.kind);
    const bool insert = is_insert_edit(edit.kind);
    const std::uint32_t along0 = rows ? box.r0 : box.c0, along1 = rows ? box.r1 : box.c1;
    const std::uint32_t across0 = rows ? box.c0 : box.r0, across1 = rows ? box.c1 : box.r1;
    const bool within_band =
        !edit.banded || (across0 >= edit.band_first && across1 <= edit.band_last);
    const bool meets_band = !edit.banded || (across1 >= edit.band_first && across0 <= edit.band_last);
    if (before == after) {
      kinds.stayed = true;
      if (along1 >= edit.at && meets_band) return false;
      return single || !formula_moved_ || along1 < edit.at;
    }
    const std::uint64_t first_moved = insert ? edit.at : std::uint64_t{edit.at} + edit.count;
    if (along0 < first_moved || !within_band) return false;
    const std::int64_t delta = insert ? std::int64_t{edit.count} : -std::int64_t{edit.count};
    if (!(after == moved_reference(before, rows, delta))) return false;
    if (!single && !formula_moved_) return false;
    kinds.followed = true;
    return true;
  }

  const EditContext& context_;
  bool formula_moved_;
};

// The edit that takes this one back: the same lines inserted where they were deleted, or deleted
// where they were inserted.
StructuralEdit reversed(StructuralEdit edit) {
  switch (edit.kind) {
    case EditKind::InsertRows:
      edit.kind = EditKind::DeleteRows;
      break;
    case EditKind::DeleteRows:
      edit.kind = EditKind::InsertRows;
      break;
    case EditKind::InsertCols:
      edit.kind = EditKind::DeleteCols;
      break;
    case EditKind::DeleteCols:
      edit.kind = EditKind::InsertCols;
      break;
  }
  return edit;
}

// Whether the reversed edit, through `back`, rewrites `after` (the edit's rewrite of `before`)
// into `before` again. It does unless a reference was pushed off the grid, clamped at its edge or
// cut by deleted lines.
bool reverse_restores(const Expr& before, const Expr& after, const RangeRule& back) {
  if (before.kind() != after.kind()) return false;
  switch (before.kind()) {
    case ExprKind::Reference: {
      const std::optional<RangeRef> restored = back(std::get<RangeRef>(after.node));
      return restored && *restored == std::get<RangeRef>(before.node);
    }
    case ExprKind::Array: {
      const auto& a = std::get<Expr::Array>(before.node).rows;
      const auto& b = std::get<Expr::Array>(after.node).rows;
      if (a.size() != b.size()) return false;
      for (std::size_t r = 0; r < a.size(); ++r) {
        if (a[r].size() != b[r].size()) return false;
        for (std::size_t c = 0; c < a[r].size(); ++c) {
          if (!reverse_restores(a[r][c], b[r][c], back)) return false;
        }
      }
      return true;
    }
    case ExprKind::Call: {
      const auto& a = std::get<Expr::Call>(before.node).args;
      const auto& b = std::get<Expr::Call>(after.node).args;
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!reverse_restores(a[i], b[i], back)) return false;
      }
      return true;
    }
    case ExprKind::Unary:
      return reverse_restores(*std::get<Expr::Unary>(before.node).operand,
                              *std::get<Expr::Unary>(after.node).operand, back);
    case ExprKind::Binary: {
      const auto& a = std::get<Expr::Binary>(before.node);
      const auto& b = std::get<Expr::Binary>(after.node);
      return reverse_restores(*a.left, *b.left, back) && reverse_restores(*a.right, *b.right, back);
    }
    default:
      return before == after;
  }
}

// Where a line stands for the edit: before it, among the lines it moves by its count, or
// elsewhere (deleted, pushed to the grid's edge, or off the grid). Lines before the edit or among
// the moved ones keep their distances to one another.
enum class LineZone : std::uint8_t { Before, Moved, Elsewhere };

LineZone zone_of(const StructuralEdit& edit, std::int64_t line) {
  const std::int64_t last = is_row_edit(edit.kind) ? kLastRow : kLastCol;
  if (line < 0 || line > last) return LineZone::Elsewhere;
  if (line < edit.at) return LineZone::Before;
  if (is_insert_edit(edit.kind))
    return line + edit.count <= last ? LineZone::Moved : LineZone::Elsewhere;
  return line >= std::int64_t{edit.at} + edit.count ? LineZone::Moved : LineZone::Elsewhere;
}

// How far the relative references of a tree reach, in the frame of the origin it is written
// for: the lines along the edit's axis on the edited sheet, and the span on either axis. Copies
// whose own trees read those lines in the same zones are rewritten alike, so they can share
// one rewritten tree. A tree the edit could rewrite otherwise for some copy does not `follow`:
// a 3-D span, a reference whose two ends differ in kind (its shape changes from copy to copy),
// or a fixed line outside the two zones.
struct TreeReach {
  bool follows = true;
  std::vector<std::int64_t> lines;
  // An empty span (first past last) passes every copy's check.
  std::int64_t first_row = kLastRow, last_row = 0, first_col = kLastCol, last_col = 0;
};

TreeReach reach_of(const Expr& tree, const EditContext& context) {
  TreeReach reach;
  const bool rows = is_row_edit(context.edit.kind);
  any_node(tree, [&](const Expr& node) {
    const RangeRef* ref = std::get_if<RangeRef>(&node.node);
    if (!ref) return false;
    const bool on_edited =
        text_eq_ignore_case(ref->sheet.value_or(context.own_sheet), context.edited_sheet);
    const auto line = [&](std::uint32_t value, bool absolute, bool row) {
      if (!absolute) {
        (row ? reach.first_row : reach.first_col) =
            std::min<std::int64_t>(row ? reach.first_row : reach.first_col, value);
        (row ? reach.last_row : reach.last_col) =
            std::max<std::int64_t>(row ? reach.last_row : reach.last_col, value);
      }
      if (!on_edited || row != rows) return;
      if (!absolute) {
        reach.lines.push_back(value);
      } else if (zone_of(context.edit, value) == LineZone::Elsewhere) {
        reach.follows = false;
      }
    };
    const auto span = [&](const LineSpan& s, bool row) {
      if (s.first_absolute != s.last_absolute) reach.follows = false;
      line(s.first, s.first_absolute, row);
      line(s.last, s.last_absolute, row);
    };
    if (ref->last_sheet) reach.follows = false;
    std::visit(
        [&](const auto& r) {
          using T = std::decay_t<decltype(r)>;
          if constexpr (std::is_same_v<T, CellAddress>) {
            line(r.row, r.row_absolute, true);
            line(r.col, r.col_absolute, false);
          } else if constexpr (std::is_same_v<T, Area>) {
            if (r.start.row_absolute != r.end.row_absolute ||
                r.start.col_absolute != r.end.col_absolute)
              reach.follows = false;
            for (const CellAddress& c : {r.start, r.end}) {
              line(c.row, c.row_absolute, true);
              line(c.col, c.col_absolute, false);
            }
          } else {
            span(r, std::is_same_v<T, Rows>);
          }
        },
        ref->range);
    return !reach.follows;
  });
  return reach;
}

// The zones of the cell itself and of the lines its own tree reads, for a copy standing
// `rows` and `cols` away from the origin; false when a reference of the copy leaves the grid or
// reads a line outside the two zones.
bool copy_zones(const TreeReach& reach, const StructuralEdit& edit, LineZone own, std::int64_t rows,
                std::int64_t cols, std::vector<LineZone>& zones) {
  if (reach.first_row + rows < 0 || reach.last_row + rows > kLastRow ||
      reach.first_col + cols < 0 || reach.last_col + cols > kLastCol)
    return false;
  const std::int64_t along = is_row_edit(edit.kind) ? rows : cols;
  zones.clear();
  zones.push_back(own);
  for (std::int64_t line : reach.lines) {
    const LineZone zone = zone_of(edit, line + along);
    if (zone == LineZone::Elsewhere) return false;
    zones.push_back(zone);
  }
  return true;
}

// The edit's rewrite of the copies of one shared tree whose lines fall in the same zones,
// made for the first of them: the rewritten tree, written for that copy's new place, is the
// one of every copy, and so is whether it keeps its value and whether the reversed edit
// gives its tree back.
struct CopyRewrite {
  std::vector<LineZone> zones;
  std::shared_ptr<const Expr> tree;  // none: the copies neither move nor change
  std::uint64_t origin = 0;
  bool keeps = false;
  bool changed = false;
  bool restores = false;
};

struct SharedTree {
  std::shared_ptr<const Expr> source;  // keeps the key's tree alive through the walk
  TreeReach reach;
  std::vector<CopyRewrite> rewrites;
};

// The shared trees of one sheet's formulas met so far, by tree and origin.
class SharedTrees {
 public:
  // Zones a copy meets are few (one pattern per way its lines straddle the edit); past this
  // many a copy is rewritten on its own.
  static constexpr std::size_t kMaxRewrites = 8;

  SharedTree& of(const FormulaCell& formula, const EditContext& context) {
    auto [at, fresh] = trees_.try_emplace(Key{formula.expr.get(), formula.origin});
    if (fresh) {
      at->second.source = formula.expr;
      at->second.reach = reach_of(*formula.expr, context);
    }
    return at->second;
  }

 private:
  struct Key {
    const Expr* tree;
    std::uint64_t origin;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      return std::hash<const void*>{}(key.tree) ^ (key.origin * 0x9e3779b97f4a7c15ULL);
    }
  };
  std::unordered_map<Key, SharedTree, KeyHash> trees_;
};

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
    sheet->cells.for_each([&](std::uint64_t position, const CellSlot&) {
      if (pushed_off) return;
      if (!moved_position(edit, position)) pushed_off = true;
    });
    if (pushed_off) return std::unexpected(out_of_range);
  }
  if (std::uint64_t{edit.at} + edit.count > limit) return std::unexpected(out_of_range);

  // Every spill of the sheet is released and spilled again from its anchor's new place, so no
  // piece moves away from its anchor below.
  std::vector<std::uint64_t> anchors = sheet->spills.keys();
  std::sort(anchors.begin(), anchors.end());
  std::vector<CellRef> cleared;
  for (std::uint64_t anchor : anchors) {
    std::vector<CellRef> released = release_spill(state, cell_of(sheet_id, anchor));
    cleared.insert(cleared.end(), released.begin(), released.end());
  }

  // Formulas are rewritten where they stand and take their new places, before the cells move.
  // One whose value the edit may change is unlinked, linked again where it lands and evaluated
  // again, with what reads it; the links of the others move in place with the cells. A formula
  // the edit drops is unlinked.
  std::vector<CellRef> vacated, arrived, rewritten, unlink, relink, reevaluated;
  std::vector<std::uint64_t> moved_volatile;  // packed cells, before the move
  std::string edited_name = sheet->name;
  for (SheetId id = 0; id < state.sheets.size(); ++id) {
    EngineSheet& other = state.sheets[id];
    if (other.deleted) continue;
    EditContext context{other.name, edited_name, edit};
    const RangeRule back = state.rewrite_journal
                               ? edit_shift_rule({other.name, edited_name, reversed(edit)})
                               : nullptr;
    SharedTrees shared_trees;
    std::vector<LineZone> zones;
    other.for_each_formula_mut([&](FormulaCell& formula) {
      const CellRef cell = cell_of(id, formula.position);
      std::optional<std::uint64_t> target =
          id == sheet_id ? moved_position(edit, formula.position) : formula.position;
      if (!target) {
        unlink.push_back(cell);
        return;
      }
      const bool moves = *target != formula.position;
      const auto keep_or_reevaluate = [&](bool keeps) {
        if (!keeps) {
          reevaluated.push_back(cell_of(id, *target));
          unlink.push_back(cell);
          relink.push_back(cell_of(id, *target));
        } else if (moves && state.volatile_cells.contains(pack_cell(cell))) {
          moved_volatile.push_back(pack_cell(cell));
        }
      };
      // Copies of one tree rewritten alike share the rewrite made for the first of them.
      if (!edit.banded && formula.expr.use_count() > 1) {
        SharedTree& shared = shared_trees.of(formula, context);
        const std::int64_t rows =
            std::int64_t{position_row(formula.position)} - position_row(formula.origin);
        const std::int64_t cols =
            std::int64_t{position_col(formula.position)} - position_col(formula.origin);
        if (shared.reach.follows &&
            copy_zones(shared.reach, edit, moves ? LineZone::Moved : LineZone::Before, rows, cols,
                       zones)) {
          auto rewrite = std::find_if(shared.rewrites.begin(), shared.rewrites.end(),
                                      [&](const CopyRewrite& r) { return r.zones == zones; });
          if (rewrite == shared.rewrites.end() &&
              shared.rewrites.size() < SharedTrees::kMaxRewrites) {
            const Expr& own = state.moved_trees.of(formula);
            Expr tree = shift_expr_references(own, context);
            CopyRewrite made{.zones = zones, .tree = nullptr, .origin = *target};
            made.keeps = ValueKeeping(context, moves).holds(own, tree);
            made.changed = !(tree == own);
            made.restores = back && reverse_restores(own, tree, back);
            if (made.changed || moves) made.tree = std::make_shared<const Expr>(std::move(tree));
            rewrite = shared.rewrites.insert(shared.rewrites.end(), std::move(made));
          }
          if (rewrite != shared.rewrites.end()) {
            keep_or_reevaluate(rewrite->keeps);
            const bool reversible =
                back && rewrite->restores && (formula.printed_text || !rewrite->changed);
            if (back && !reversible) state.rewrite_journal->push_back(formula.former(cell));
            if (rewrite->changed) {
              formula.printed_text = true;
              formula.forget_text();
              rewritten.push_back(cell_of(id, *target));
            }
            if (rewrite->tree) {
              formula.expr = rewrite->tree;
              formula.origin = rewrite->origin;
              formula.position = *target;
              formula.forget_viewed_tree();
            }
            return;
          }
        }
      }
      const Expr& own = state.moved_trees.of(formula);
      Expr tree = shift_expr_references(own, context);
      keep_or_reevaluate(ValueKeeping(context, moves).holds(own, tree));
      if (tree == own) {
        // An area the insertion clamped at the grid's edge stays, and the reversed edit would
        // shrink it.
        if (back && !reverse_restores(own, tree, back))
          state.rewrite_journal->push_back(formula.former(cell));
      } else {
        // The reversed edit prints the text of a formula it gives back its tree; the journal
        // keeps only the texts it cannot.
        const bool reversible = back && formula.printed_text && reverse_restores(own, tree, back);
        replace_formula_tree(state, cell, formula, std::move(tree), !reversible);
        rewritten.push_back(cell_of(id, *target));
      }
      if (moves) formula.move_to(*target);
    });
  }

  const auto across_of = [&](std::uint64_t position) {
    return rows ? position_col(position) : position_row(position);
  };
  FlatMap<CellSlot> old_cells = std::move(sheet->cells);
  sheet->cells = FlatMap<CellSlot>();
  sheet->cells.reserve(old_cells.size());
  vacated.reserve(old_cells.size());
  arrived.reserve(old_cells.size());
  FlatMapFiller<CellSlot> moved_cells(sheet->cells);
  old_cells.for_each_mut([&](std::uint64_t position, CellSlot& slot) {
    std::optional<std::uint64_t> target = moved_position(edit, position);
    bool formula = slot.kind == CellKind::Formula;
    if (target && *target == position) {
      moved_cells.add(position, std::move(slot));
      return;
    }
    vacated.push_back(cell_of(sheet_id, position));
    if (!target) {
      if (formula) sheet->free_formula(slot.formula);
      if (!edit.banded) (rows ? sheet->cols : sheet->rows).remove(across_of(position));
      return;
    }
    arrived.push_back(cell_of(sheet_id, *target));
    moved_cells.add(*target, std::move(slot));
  });
  moved_cells.flush();
  const bool insert = is_insert_edit(edit.kind);
  const std::uint32_t first_moved = insert ? edit.at : edit.at + edit.count;
  const std::int64_t delta = insert ? std::int64_t{edit.count} : -std::int64_t{edit.count};
  // Whole lines move: the counts of the lines move with them, the others lost what was dropped.
  if (edit.banded) {
    sheet->rebuild_counts();
  } else {
    (rows ? sheet->rows : sheet->cols).shift(first_moved, delta);
  }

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
  for (std::uint64_t key : moved_volatile)
    state.volatile_cells.erase(key);
  LineShift shift{sheet_id, rows, first_moved, delta, std::nullopt};
  if (edit.banded) shift.band.emplace(edit.band_first, edit.band_last);
  state.graph.shift_lines(shift);
  for (std::uint64_t key : moved_volatile) {
    const CellRef cell = unpack_cell(key);
    if (auto target = moved_position(edit, pack_position(cell.row, cell.col)))
      state.volatile_cells.insert(pack_cell(cell_of(sheet_id, *target)), {});
  }
  if (!state.broken_cycle_cells.empty()) {
    FlatSet broken;
    state.broken_cycle_cells.for_each([&](std::uint64_t key, NoValue) {
      const CellRef cell = unpack_cell(key);
      if (cell.sheet != sheet_id) {
        broken.insert(key, {});
      } else if (auto target = moved_position(edit, pack_position(cell.row, cell.col))) {
        broken.insert(pack_cell(cell_of(sheet_id, *target)), {});
      }
    });
    state.broken_cycle_cells = std::move(broken);
  }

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
    reevaluated.push_back(cell);
  }
  sort_unique(relink);
  for (const CellRef& cell : relink) {
    const EngineSheet* owner = state.slot(cell.sheet);
    if (owner->formula_at(pack_position(cell.row, cell.col))) register_formula(state, *this, cell);
  }

  // The cleared pieces are named by their places before the move, and what read them has moved
  // its links with the cells: it reads their places after the move.
  for (const CellRef& cell : cleared) {
    if (auto target = moved_position(edit, pack_position(cell.row, cell.col)))
      reevaluated.push_back(cell_of(sheet_id, *target));
  }
  for (std::uint64_t anchor : anchors) {
    if (auto target = moved_position(edit, anchor))
      reevaluated.push_back(cell_of(sheet_id, *target));
  }
  std::vector<CellRef> affected = std::move(vacated);
  affected.reserve(affected.size() + cleared.size() + arrived.size() + rewritten.size() +
                   reevaluated.size());
  affected.insert(affected.end(), cleared.begin(), cleared.end());
  affected.insert(affected.end(), arrived.begin(), arrived.end());
  affected.insert(affected.end(), rewritten.begin(), rewritten.end());
  affected.insert(affected.end(), reevaluated.begin(), reevaluated.end());
  sort_unique(affected);
  if (state.change_log) {
    state.change_log->insert(state.change_log->end(), affected.begin(), affected.end());
    return RecalcOutcome{affected, std::nullopt, false};
  }
  sort_unique(reevaluated);
  RecalcOutcome outcome = recalculate_changed(*this, state, std::move(reevaluated));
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
