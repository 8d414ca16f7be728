// Structural edits: rows, columns and cell bands inserted or deleted, with every formula and
// name of the workbook following the moved cells.

#include <algorithm>
#include <deque>
#include <iterator>
#include <limits>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>

#include "engine_state.hpp"
#include "norva/platform/worker_pool.hpp"
#include "norva/engine_formula/structured.hpp"
#include "norva/engine_formula/transform.hpp"

namespace norva::formula {

namespace {

constexpr std::int32_t kElsewhere = -1;

// A whole-line edit over several runs of lines, or a one-run band edit, seen as the gaps between
// its runs: gap 0 lies before the first run and gap k after run k - 1; the lines of one gap move
// alike, and lines elsewhere are deleted or pushed off the grid. The one-run edits of the runs
// made from the last to the first give the same.
class RunsEdit {
 public:
  RunsEdit(const StructuralEdit& shape, std::vector<LineRun> runs)
      : shape_(shape), runs_(std::move(runs)) {
    std::int64_t total = 0;
    deltas_.push_back(0);
    for (const LineRun& run : runs_) {
      total += insert() ? std::int64_t{run.count} : -std::int64_t{run.count};
      deltas_.push_back(total);
    }
  }

  bool rows() const { return is_row_edit(shape_.kind); }
  bool insert() const { return is_insert_edit(shape_.kind); }
  const StructuralEdit& shape() const { return shape_; }
  const std::vector<LineRun>& runs() const { return runs_; }
  std::size_t size() const { return runs_.size(); }
  // The one-run edit of run k.
  StructuralEdit step(std::size_t k) const {
    StructuralEdit edit = shape_;
    edit.at = runs_[k].at;
    edit.count = runs_[k].count;
    return edit;
  }
  std::int64_t last_line() const { return rows() ? kLastRow : kLastCol; }
  // How many runs stand at or before the line: the runs an edit of that line meets.
  std::size_t runs_reaching(std::int64_t line) const {
    return static_cast<std::size_t>(
        std::upper_bound(runs_.begin(), runs_.end(), line,
                         [](std::int64_t l, const LineRun& run) { return l < run.at; }) -
        runs_.begin());
  }
  std::int32_t zone_of(std::int64_t line) const {
    if (line < 0 || line > last_line()) return kElsewhere;
    // Most edits are of one run; every formula asks for its zone.
    const std::size_t k = runs_.size() == 1 ? std::size_t{line >= runs_[0].at} : runs_reaching(line);
    if (!insert() && k > 0 && line < std::int64_t{runs_[k - 1].at} + runs_[k - 1].count)
      return kElsewhere;
    if (line + deltas_[k] > last_line()) return kElsewhere;
    return static_cast<std::int32_t>(k);
  }
  std::int64_t delta_of(std::int32_t zone) const { return deltas_[static_cast<std::size_t>(zone)]; }
  // The lines of one zone, which lie in one run of lines (empty when first is past last).
  struct ZoneSpan {
    std::int32_t zone = kElsewhere;
    std::int64_t first = 1, last = 0;
    bool holds(std::int64_t line) const { return line >= first && line <= last; }
  };
  ZoneSpan span_of(std::int32_t zone) const {
    const auto k = static_cast<std::size_t>(zone);
    ZoneSpan span{zone, 0, std::min(last_line(), last_line() - deltas_[k])};
    if (k > 0) span.first = std::int64_t{runs_[k - 1].at} + (insert() ? 0 : runs_[k - 1].count);
    if (k < runs_.size()) span.last = std::min<std::int64_t>(span.last, std::int64_t{runs_[k].at} - 1);
    return span;
  }
  // zone_of for a walk over cells, most of which stand in the zone of the cell before: `near`
  // keeps the span of the last zone met.
  std::int32_t zone_near(std::int64_t line, ZoneSpan& near) const {
    if (near.holds(line)) return near.zone;
    const std::int32_t zone = zone_of(line);
    if (zone != kElsewhere) near = span_of(zone);
    return zone;
  }
  // moved_position for such a walk, kEmptyKey for a cell the edit drops; for an edit of whole
  // lines `near` is then the span of the cell's zone.
  std::uint64_t target_near(std::uint64_t position, ZoneSpan& near) const {
    if (shape_.banded) return moved_position(position).value_or(FlatSet::kEmptyKey);
    const std::int32_t zone = zone_near(along_of(position), near);
    return zone == kElsewhere ? FlatSet::kEmptyKey : moved_in_zone(position, zone);
  }
  // Where a cell goes: along the edit's axis inside its band; none when the edit drops it.
  std::optional<std::uint64_t> moved_position(std::uint64_t position) const {
    if (!shape_.banded) {
      const std::int32_t zone = zone_of(along_of(position));
      if (zone == kElsewhere) return std::nullopt;
      return moved_in_zone(position, zone);
    }
    return moved_along(position, [&](std::uint32_t along) -> std::optional<std::uint32_t> {
      const std::int32_t zone = zone_of(along);
      if (zone == kElsewhere) return std::nullopt;
      return static_cast<std::uint32_t>(along + delta_of(zone));
    });
  }
  std::uint32_t along_of(std::uint64_t position) const {
    return rows() ? position_row(position) : position_col(position);
  }
  // Where an edit of whole lines moves a cell of the zone.
  std::uint64_t moved_in_zone(std::uint64_t position, std::int32_t zone) const {
    const std::uint32_t row = position_row(position), col = position_col(position);
    const std::int64_t delta = delta_of(zone);
    return rows() ? pack_position(static_cast<std::uint32_t>(row + delta), col)
                  : pack_position(row, static_cast<std::uint32_t>(col + delta));
  }
  // Where run k's one-run edit moves a cell that it does not delete.
  std::uint64_t step_position(std::size_t k, std::uint64_t position) const {
    const LineRun& run = runs_[k];
    return *moved_along(position, [&](std::uint32_t along) -> std::optional<std::uint32_t> {
      if (along < (insert() ? run.at : run.at + run.count)) return along;
      return insert() ? along + run.count : along - run.count;
    });
  }
  // The first line of each gap after the first, with how far its lines move.
  std::vector<LineStep> gap_moves() const {
    std::vector<LineStep> moves;
    for (std::size_t k = 0; k < runs_.size(); ++k) {
      const std::uint32_t first = insert() ? runs_[k].at : runs_[k].at + runs_[k].count;
      if (!moves.empty() && moves.back().first == first) moves.pop_back();
      moves.push_back({first, deltas_[k + 1]});
    }
    return moves;
  }
  // The edit that takes this one back: the same lines inserted where they were deleted, or
  // deleted where they were inserted, counted in the lines after this edit.
  RunsEdit reversed() const {
    StructuralEdit back = shape_;
    switch (shape_.kind) {
      case EditKind::InsertRows:
        back.kind = EditKind::DeleteRows;
        break;
      case EditKind::DeleteRows:
        back.kind = EditKind::InsertRows;
        break;
      case EditKind::InsertCols:
        back.kind = EditKind::DeleteCols;
        break;
      case EditKind::DeleteCols:
        back.kind = EditKind::InsertCols;
        break;
    }
    std::vector<LineRun> runs = runs_;
    for (std::size_t k = 0; k < runs.size(); ++k)
      runs[k].at = static_cast<std::uint32_t>(runs[k].at + deltas_[k]);
    return RunsEdit(back, std::move(runs));
  }

 private:
  template <typename Along>
  std::optional<std::uint64_t> moved_along(std::uint64_t position, const Along& along_of) const {
    const std::uint32_t row = position_row(position), col = position_col(position);
    const std::uint32_t across = rows() ? col : row;
    if (shape_.banded && (across < shape_.band_first || across > shape_.band_last))
      return position;
    const std::optional<std::uint32_t> along = along_of(rows() ? row : col);
    if (!along) return std::nullopt;
    return rows() ? pack_position(*along, col) : pack_position(row, *along);
  }

  StructuralEdit shape_;
  std::vector<LineRun> runs_;
  std::vector<std::int64_t> deltas_;  // by gap
};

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

// The edit seen from the formulas of one sheet, or from a name: the sheet they stand on and the
// edited sheet.
struct RunsContext {
  const std::string& own_sheet;
  const std::string& edited_sheet;
  const RunsEdit& edit;
  EditContext step(std::size_t k) const { return {own_sheet, edited_sheet, edit.step(k)}; }
  bool on_edited(const RangeRef& ref) const {
    return !ref.last_sheet && text_eq_ignore_case(ref.sheet.value_or(own_sheet), edited_sheet);
  }
};

// The last line along the edit's axis that a tree reads on the edited sheet; -1 when none.
std::int64_t last_line_read(const Expr& tree, const RunsContext& context) {
  std::int64_t last = -1;
  const bool rows = context.edit.rows();
  any_node(tree, [&](const Expr& node) {
    const RangeRef* ref = std::get_if<RangeRef>(&node.node);
    if (!ref || !context.on_edited(*ref)) return false;
    std::visit(
        [&](const auto& r) {
          using T = std::decay_t<decltype(r)>;
          if constexpr (std::is_same_v<T, CellAddress>) {
            last = std::max<std::int64_t>(last, rows ? r.row : r.col);
          } else if constexpr (std::is_same_v<T, Area>) {
            last = std::max<std::int64_t>(
                last, rows ? std::max(r.start.row, r.end.row) : std::max(r.start.col, r.end.col));
          } else if (std::is_same_v<T, Rows> == rows) {
            last = std::max<std::int64_t>(last, std::max(r.first, r.last));
          }
        },
        ref->range);
    return false;
  });
  return last;
}

struct TreeRewrite {
  Expr tree;
  bool keeps = true;  // the formula keeps its value without being evaluated again
};

// The edit's rewrite of a tree, made run by run from the last run the tree or its cell meets
// down to the first, as the one-run edits would make it. `position` is the formula's cell when
// it stands on the edited sheet (`on_edited`).
TreeRewrite rewrite_tree(const Expr& own, bool on_edited, std::uint64_t position,
                         const RunsContext& context) {
  const RunsEdit& edit = context.edit;
  std::size_t met = edit.size();
  if (met > 1) {
    std::int64_t line = last_line_read(own, context);
    if (on_edited)
      line = std::max<std::int64_t>(line, edit.rows() ? position_row(position)
                                                      : position_col(position));
    met = edit.runs_reaching(line);
  }
  TreeRewrite out{met == 0 ? own : Expr::missing(), true};
  // The runs past the tree move none of its lines, yet a name or a position it reads asks for
  // evaluation after any edit.
  if (met < edit.size())
    out.keeps = ValueKeeping(context.step(edit.size() - 1), false).holds(own, own);
  const Expr* current = &own;
  for (std::size_t k = met; k-- > 0;) {
    const EditContext step = context.step(k);
    const std::uint64_t moved = on_edited ? edit.step_position(k, position) : position;
    Expr next = shift_expr_references(*current, step);
    if (out.keeps)
      out.keeps = ValueKeeping(step, moved != position).holds(*current, next);
    out.tree = std::move(next);
    current = &out.tree;
    position = moved;
  }
  return out;
}

// The reversed edit's rule for one reference, run by run as `rewrite_tree` goes.
RangeRule reversed_rule(const RunsEdit& back, const std::string& own_sheet,
                        const std::string& edited_sheet) {
  std::vector<RangeRule> rules;
  for (std::size_t k = back.size(); k-- > 0;)
    rules.push_back(edit_shift_rule({own_sheet, edited_sheet, back.step(k)}));
  if (rules.size() == 1) return std::move(rules.front());
  return [rules = std::move(rules)](const RangeRef& ref) -> std::optional<RangeRef> {
    std::optional<RangeRef> out = ref;
    for (const RangeRule& rule : rules) {
      out = rule(*out);
      if (!out) break;
    }
    return out;
  };
}

// How far the relative references of a tree reach, in the frame of the origin it is written
// for: the lines along the edit's axis on the edited sheet, and the span on either axis. Copies
// whose own trees read those lines in the same zones are rewritten alike, so they can share
// one rewritten tree. A tree the edit could rewrite otherwise for some copy does not `follow`:
// a 3-D span, a reference whose two ends differ in kind (its shape changes from copy to copy),
// or a fixed line the edit deletes or pushes off the grid.
struct TreeReach {
  bool follows = true;
  std::vector<std::int64_t> lines;
  std::int64_t first_line = 0, last_line = -1;  // of `lines`; none when empty
  // An empty span (first past last) passes every copy's check.
  std::int64_t first_row = kLastRow, last_row = 0, first_col = kLastCol, last_col = 0;
};

TreeReach reach_of(const Expr& tree, const RunsContext& context) {
  TreeReach reach;
  const bool rows = context.edit.rows();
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
      } else if (context.edit.zone_of(value) == kElsewhere) {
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
  if (!reach.lines.empty()) {
    const auto [first, last] = std::minmax_element(reach.lines.begin(), reach.lines.end());
    reach.first_line = *first;
    reach.last_line = *last;
  }
  return reach;
}

// The zones of the cell itself and of the lines its own tree reads, for a copy standing
// `rows` and `cols` away from the origin; false when a reference of the copy leaves the grid or
// reads a line the edit deletes or pushes off.
bool copy_on_grid(const TreeReach& reach, std::int64_t rows, std::int64_t cols) {
  return reach.first_row + rows >= 0 && reach.last_row + rows <= kLastRow &&
         reach.first_col + cols >= 0 && reach.last_col + cols <= kLastCol;
}

// Whether every line the copy's own tree reads lies in the copy's own zone, of the span given:
// its zones are then those of every such copy in that zone.
bool copy_in_own_zone(const TreeReach& reach, const RunsEdit::ZoneSpan& own, std::int64_t along) {
  return reach.lines.empty() ||
         (own.holds(reach.first_line + along) && own.holds(reach.last_line + along));
}

bool copy_zones(const TreeReach& reach, const RunsEdit& edit, std::int32_t own, std::int64_t rows,
                std::int64_t cols, std::vector<std::int32_t>& zones) {
  if (!copy_on_grid(reach, rows, cols)) return false;
  const std::int64_t along = edit.rows() ? rows : cols;
  zones.clear();
  zones.push_back(own);
  for (std::int64_t line : reach.lines) {
    const std::int32_t zone = edit.zone_of(line + along);
    if (zone == kElsewhere) return false;
    zones.push_back(zone);
  }
  return true;
}

// The edit's rewrite of the copies of one shared tree whose lines fall in the same zones,
// made for the first of them: the rewritten tree, written for that copy's new place, is the
// one of every copy, and so is whether it keeps its value and whether the reversed edit
// gives its tree back.
struct CopyRewrite {
  std::vector<std::int32_t> zones;
  std::shared_ptr<const Expr> tree;  // none: the copies neither move nor change
  std::uint64_t origin = 0;
  bool keeps = false;
  bool changed = false;
  bool restores = false;
  // The copies keep their tree and origin: read at their new places, it is their rewrite.
  bool in_place = false;
};

struct SharedTree {
  std::shared_ptr<const Expr> source;  // keeps the key's tree alive through the walk
  TreeReach reach;
  std::vector<CopyRewrite> rewrites;
  // The rewrite of the last copies met that read only lines of their own zone, and that zone:
  // most copies of a filled column find theirs there.
  std::int32_t own_zone = kElsewhere;
  std::size_t own_zone_rewrite = 0;
  // The rewrite of the last copies met standing that many lines from the origin along the edit:
  // their own zone and the zones of the lines they read follow from it, so the copies of a
  // column filled down share it under a column edit.
  std::int64_t along_offset = std::numeric_limits<std::int64_t>::min();
  std::size_t along_rewrite = 0;
};

// The shared trees of one sheet's formulas met so far, by tree and origin.
class SharedTrees {
 public:
  // Zones a copy meets are few (one pattern per way its lines straddle the edit); past this
  // many a copy is rewritten on its own.
  static constexpr std::size_t kMaxRewrites = 8;

  // Inline for the copies met again, which are nearly all of them.
  SharedTree& of(const FormulaCell& formula, const RunsContext& context) {
    const Key key{formula.expr.get(), formula.origin};
    // Copies of a few filled columns come in turn along each row.
    for (const auto& [recent_key, tree] : recent_) {
      if (tree && recent_key == key) return *tree;
    }
    return met(formula, key, context);
  }
  // Calls visit(tree, origin, rewrite) for each rewrite made, by the tree and origin of the
  // copies it serves.
  template <typename F>
  void for_each_rewrite(F&& visit) const {
    for (const auto& [key, tree] : trees_) {
      for (const CopyRewrite& rewrite : tree.rewrites)
        visit(key.tree, key.origin, rewrite);
    }
  }

 private:
  struct Key {
    const Expr* tree;
    std::uint64_t origin;
    bool operator==(const Key&) const = default;
  };

  // A tree not among the recent ones.
  [[gnu::noinline]] SharedTree& met(const FormulaCell& formula, const Key& key,
                                    const RunsContext& context) {
    auto [at, fresh] = trees_.try_emplace(key);
    if (fresh) {
      at->second.source = formula.expr;
      at->second.reach = reach_of(*formula.expr, context);
      // Changes point at the rewrites' trees: they never move.
      at->second.rewrites.reserve(kMaxRewrites);
    }
    recent_[next_recent_] = {key, &at->second};
    next_recent_ = (next_recent_ + 1) % recent_.size();
    return at->second;
  }

  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      return std::hash<const void*>{}(key.tree) ^ (key.origin * 0x9e3779b97f4a7c15ULL);
    }
  };
  std::unordered_map<Key, SharedTree, KeyHash> trees_;
  std::array<std::pair<Key, SharedTree*>, 4> recent_{};
  std::size_t next_recent_ = 0;
};

// The runs that edit lines, checked against the grid: ascending, within it, deleted ones apart.
std::optional<std::vector<LineRun>> checked_runs(EditKind kind, std::span<const LineRun> runs) {
  const std::uint64_t limit = is_row_edit(kind) ? kMaxRows : kMaxCols;
  std::vector<LineRun> kept;
  for (const LineRun& run : runs) {
    if (run.at >= limit || std::uint64_t{run.at} + run.count > limit) return std::nullopt;
    if (run.count == 0) continue;
    if (!kept.empty()) {
      const LineRun& before = kept.back();
      const std::uint64_t next =
          is_insert_edit(kind) ? before.at : std::uint64_t{before.at} + before.count;
      if (run.at < next) return std::nullopt;
    }
    kept.push_back(run);
  }
  return kept;
}

// A formula's change planned by an edit, put in place once the cells have moved. A formula of
// the edited sheet that moves with no change planned keeps its tree and origin (its copies'
// rewrite is the tree read at its new place) and only prints its text anew.
// The tree is held by the plan (a rewrite its copies share, or a tree of the formula's own), so
// that planning and taking a change count no reference of a tree that millions of copies share
// but the formula's own.
struct FormulaChange {
  std::uint32_t index;                      // in its sheet's formula list
  const std::shared_ptr<const Expr>* tree;  // none: the tree and origin stay
  std::uint64_t origin = 0;
  bool rewritten = false;  // the text is printed from the new tree
};

// Trees made for single formulas, at places that stay while more are made.
using OwnTrees = std::deque<std::shared_ptr<const Expr>>;

struct NameChange {
  std::size_t index;  // in the engine's names
  std::shared_ptr<const Expr> tree;
  std::string text;
};

bool reads_in_place(MovedTrees& moved_trees, const FormulaCell& formula, const Expr& rewrite,
                    std::uint64_t target) {
  return rewrite == moved_trees.moved(formula.expr, formula.origin, target);
}

// The change of a formula that moves with its tree unchanged: the origin moves alike where it
// stays on the grid, else the formula takes its own tree.
FormulaChange moved_frame(const FormulaCell& formula, std::uint32_t index, std::uint64_t target,
                          OwnTrees& own_trees) {
  const std::int64_t row = std::int64_t{position_row(formula.origin)} + position_row(target) -
                           position_row(formula.position);
  const std::int64_t col = std::int64_t{position_col(formula.origin)} + position_col(target) -
                           position_col(formula.position);
  if (row < 0 || row > kLastRow || col < 0 || col > kLastCol)
    return {index, &own_trees.emplace_back(formula.own_tree()), target, false};
  return {index, &formula.expr,
          pack_position(static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(col)), false};
}

void take_text(FormulaCell& formula, const FormulaChange& change) {
  if (change.rewritten) {
    formula.printed_text = true;
    formula.forget_text();
  }
  formula.forget_viewed_tree();
}

void take_tree(FormulaCell& formula, const FormulaChange& change) {
  if (!change.tree) return;
  formula.expr = *change.tree;
  formula.origin = change.origin;
}

struct SheetLineCounts {
  LineCounts rows, cols;
};

// The sheet's line counts once a band edit has moved its cells: the lines along the edit follow
// the cells it moves, and both lose those it drops. Made on copies before anything moves, by
// the band's cells past the edit's first line only.
SheetLineCounts banded_counts(const EngineSheet& sheet, const RunsEdit& edit) {
  const auto same = [](std::uint32_t line) { return std::optional<std::uint32_t>(line); };
  const auto whole = [](std::uint32_t, std::uint32_t) { return std::optional<std::int64_t>(0); };
  SheetLineCounts counts{sheet.rows.remapped(same, whole), sheet.cols.remapped(same, whole)};
  const StructuralEdit& shape = edit.shape();
  const bool rows = edit.rows();
  const std::uint32_t first = edit.runs().front().at;
  LineCounts& along = rows ? counts.rows : counts.cols;
  LineCounts& across = rows ? counts.cols : counts.rows;
  const auto follow = [&](std::uint64_t position, const CellSlot&) {
    const std::optional<std::uint64_t> target = edit.moved_position(position);
    if (target == position) return;
    if (target) along.add(edit.along_of(*target));
    along.remove(edit.along_of(position));
    if (!target) across.remove(rows ? position_col(position) : position_row(position));
  };
  if (rows) {
    sheet.cells.for_each_in(shape.band_first, shape.band_last, first, kLastRow, follow);
  } else {
    sheet.cells.for_each_in(first, kLastCol, shape.band_first, shape.band_last, follow);
  }
  return counts;
}

// One sheet's part in an edit's plan: what its formulas need, made before anything changes.
struct SheetPlan {
  const Engine::State& state;
  const RunsEdit& edit;
  const EngineSheet& sheet;
  SheetId id;
  SheetId edited;
  RunsContext context;
  const RangeRule& back_rule;  // none without a journal
  bool list_moved;
  bool journal;
};

// What planning a run of a sheet's formula list finds, in list order.
struct PlannedPart {
  std::uint32_t begin = 0, end = 0;  // the formulas planned
  std::vector<FormulaChange> changed;
  std::vector<CellRef> rewritten, unlink, relink, reevaluated;
  std::vector<std::uint64_t> moved_volatile;  // packed cells, before the move
  std::vector<FormerFormula> journal;
  std::size_t dropped = 0;
  SharedTrees shared_trees;  // and own_trees: the trees of `changed`
  OwnTrees own_trees;
};

// Plans the formulas [begin, end) of the sheet. One whose value the edit may change is
// unlinked, linked again where it lands and evaluated again, with what reads it; the links of
// the others move in place with the cells. A formula the edit drops is unlinked.
void plan_formulas(const SheetPlan& plan, std::uint32_t begin, std::uint32_t end,
                   MovedTrees& moved_trees, PlannedPart& out) {
  const RunsEdit& edit = plan.edit;
  const EngineSheet& other = plan.sheet;
  const SheetId id = plan.id;
  const RunsContext& context = plan.context;
  const RangeRule& back_rule = plan.back_rule;
  const bool rows = edit.rows();
  const bool on_edited = id == plan.edited;
  SharedTrees& shared_trees = out.shared_trees;
  std::vector<std::int32_t> zones;
  // Room for a change per formula: an edit above a filled list changes most of them.
  out.changed.reserve(end - begin);
  // A formula of the edited sheet whose references follow their cells has only moved.
  const auto note_rewritten = [&](std::uint64_t target, bool keeps) {
    if (plan.list_moved || !on_edited || !keeps) out.rewritten.push_back(cell_at(id, target));
  };
  const FlatSet& volatile_cells = plan.state.volatile_cells;
  // The zone of a formula's own line, for a formula of the edited sheet outside a band; the
  // formulas of other sheets count as standing in the first zone.
  RunsEdit::ZoneSpan own_span = on_edited ? RunsEdit::ZoneSpan{} : edit.span_of(0);
  for (std::uint32_t index = begin; index < end; ++index) {
    const FormulaCell& formula = other.formulas[index];
    if (formula.position == FlatSet::kEmptyKey) continue;
    const CellRef cell = cell_at(id, formula.position);
    const std::uint64_t target =
        on_edited ? edit.target_near(formula.position, own_span) : formula.position;
    if (target == FlatSet::kEmptyKey) {
      out.unlink.push_back(cell);
      ++out.dropped;
      continue;
    }
    const std::int32_t own_zone = on_edited && !edit.shape().banded ? own_span.zone : 0;
    const bool moves = target != formula.position;
    const auto keep_or_reevaluate = [&](bool keeps) {
      if (!keeps) {
        out.reevaluated.push_back(cell_at(id, target));
        out.unlink.push_back(cell);
        out.relink.push_back(cell_at(id, target));
      } else if (moves && !volatile_cells.empty() && volatile_cells.contains(pack_cell(cell))) {
        out.moved_volatile.push_back(pack_cell(cell));
      }
    };
    const auto journal = [&] { out.journal.push_back(formula.former(cell)); };
    // Copies of one tree rewritten alike share the rewrite made for the first of them.
    if (!edit.shape().banded && formula.expr.use_count() > 1) {
      SharedTree& shared = shared_trees.of(formula, context);
      const std::int64_t row_offset =
          std::int64_t{position_row(formula.position)} - position_row(formula.origin);
      const std::int64_t col_offset =
          std::int64_t{position_col(formula.position)} - position_col(formula.origin);
      const std::int64_t along_offset = rows ? row_offset : col_offset;
      const bool in_own_zone =
          shared.reach.follows && copy_in_own_zone(shared.reach, own_span, along_offset);
      const bool on_grid = copy_on_grid(shared.reach, row_offset, col_offset);
      auto rewrite = shared.rewrites.end();
      if (on_grid && in_own_zone && own_zone == shared.own_zone) {
        rewrite = shared.rewrites.begin() + static_cast<std::ptrdiff_t>(shared.own_zone_rewrite);
      } else if (on_grid && along_offset == shared.along_offset) {
        rewrite = shared.rewrites.begin() + static_cast<std::ptrdiff_t>(shared.along_rewrite);
      } else if (shared.reach.follows &&
                 copy_zones(shared.reach, edit, own_zone, row_offset, col_offset, zones)) {
        rewrite = std::find_if(shared.rewrites.begin(), shared.rewrites.end(),
                               [&](const CopyRewrite& r) { return r.zones == zones; });
        if (rewrite == shared.rewrites.end() &&
            shared.rewrites.size() < SharedTrees::kMaxRewrites) {
          const Expr& own = moved_trees.of(formula);
          TreeRewrite made_tree = rewrite_tree(own, on_edited, formula.position, context);
          CopyRewrite made{.zones = zones, .tree = nullptr, .origin = target};
          made.keeps = made_tree.keeps;
          made.changed = !(made_tree.tree == own);
          made.restores = back_rule && reverse_restores(own, made_tree.tree, back_rule);
          made.in_place =
              made.changed && moves && reads_in_place(moved_trees, formula, made_tree.tree, target);
          if (!made.in_place && (made.changed || moves))
            made.tree = std::make_shared<const Expr>(std::move(made_tree.tree));
          rewrite = shared.rewrites.insert(shared.rewrites.end(), std::move(made));
        }
        if (rewrite != shared.rewrites.end()) {
          const auto at = static_cast<std::size_t>(rewrite - shared.rewrites.begin());
          shared.along_offset = along_offset;
          shared.along_rewrite = at;
          if (in_own_zone) {
            shared.own_zone = own_zone;
            shared.own_zone_rewrite = at;
          }
        }
      }
      if (rewrite != shared.rewrites.end()) {
        keep_or_reevaluate(rewrite->keeps);
        const bool reversible =
            back_rule && rewrite->restores && (formula.printed_text || !rewrite->changed);
        if (back_rule && !reversible) journal();
        if (rewrite->changed) note_rewritten(target, rewrite->keeps);
        if (!rewrite->in_place && (rewrite->changed || rewrite->tree))
          out.changed.push_back({index, &rewrite->tree, rewrite->origin, rewrite->changed});
        continue;
      }
    }
    const Expr& own = moved_trees.of(formula);
    TreeRewrite made = rewrite_tree(own, on_edited, formula.position, context);
    keep_or_reevaluate(made.keeps);
    if (made.tree == own) {
      // An area the insertion clamped at the grid's edge stays, and the reversed edit would
      // shrink it.
      if (back_rule && !reverse_restores(own, made.tree, back_rule)) journal();
      if (moves) out.changed.push_back(moved_frame(formula, index, target, out.own_trees));
      continue;
    }
    // The reversed edit prints the text of a formula it gives back its tree; the journal
    // keeps only the texts it cannot.
    const bool reversible =
        back_rule && formula.printed_text && reverse_restores(own, made.tree, back_rule);
    if (plan.journal && !reversible) journal();
    note_rewritten(target, made.keeps);
    out.changed.push_back(
        {index, &out.own_trees.emplace_back(std::make_shared<const Expr>(std::move(made.tree))),
         target, true});
  }
}

template <typename T>
void append(std::vector<T>& to, std::vector<T>& from) {
  if (to.empty()) {
    to = std::move(from);
  } else {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
  }
}

// Plans a sheet's formulas: a short list in one walk with the engine's moved trees, a list of
// millions in parts on the pool's threads, each part with trees moved and rewrites shared of
// its own. Copies that parts rewrite alike then take the
// rewrite of the first part that made it, so that the plan is the one a single walk makes.
std::vector<PlannedPart> plan_parts(const SheetPlan& plan, platform::WorkerPool& pool,
                                     MovedTrees& moved_trees) {
  constexpr std::size_t kFormulasPerPart = std::size_t{1} << 17;
  const auto total = static_cast<std::uint32_t>(plan.sheet.formulas.size());
  // Cut by size, not by the pool's threads: where a part's rewrites are shared then depends
  // on the sheet alone, the same for any thread count.
  const std::size_t count = std::max<std::size_t>(total / kFormulasPerPart, 1);
  std::vector<PlannedPart> parts(count);
  for (std::size_t part = 0; part < count; ++part) {
    parts[part].begin = static_cast<std::uint32_t>(std::uint64_t{total} * part / count);
    parts[part].end = static_cast<std::uint32_t>(std::uint64_t{total} * (part + 1) / count);
  }
  if (count == 1) {
    plan_formulas(plan, 0, total, moved_trees, parts.front());
    return parts;
  }
  pool.run(count, [&](std::size_t part) {
    MovedTrees moved_trees;
    plan_formulas(plan, parts[part].begin, parts[part].end, moved_trees, parts[part]);
  });
  struct Made {
    const Expr* source;
    std::uint64_t origin;
    const std::vector<std::int32_t>* zones;
    const CopyRewrite* rewrite;
  };
  std::vector<Made> first;  // by source, origin and zones, the first part's rewrite
  struct Taken {
    const std::shared_ptr<const Expr>* tree;
    const CopyRewrite* first;
  };
  std::vector<std::vector<Taken>> taken(count);
  for (std::size_t part = 0; part < count; ++part) {
    parts[part].shared_trees.for_each_rewrite(
        [&](const Expr* source, std::uint64_t origin, const CopyRewrite& rewrite) {
          if (!rewrite.tree) return;
          const auto met = std::find_if(first.begin(), first.end(), [&](const Made& made) {
            return made.source == source && made.origin == origin && *made.zones == rewrite.zones;
          });
          if (met == first.end()) {
            first.push_back({source, origin, &rewrite.zones, &rewrite});
          } else {
            taken[part].push_back({&rewrite.tree, met->rewrite});
          }
        });
  }
  pool.run(count, [&](std::size_t part) {
    if (taken[part].empty()) return;
    const Taken* last = &taken[part].front();
    for (FormulaChange& change : parts[part].changed) {
      if (!change.tree) continue;
      if (change.tree != last->tree) {
        const auto found = std::find_if(taken[part].begin(), taken[part].end(),
                                        [&](const Taken& t) { return t.tree == change.tree; });
        if (found == taken[part].end()) continue;
        last = &*found;
      }
      change.tree = &last->first->tree;
      change.origin = last->first->origin;
    }
  });
  return parts;
}

// Puts a sheet's planned changes in place, with the formulas of the edited sheet (`edit`) moved
// to their new places; allocates nothing. Each formula moves on its own, so the parts of a big
// sheet's plan move on the pool's threads, a part's formulas with its own changes. The task
// holds one pointer, so that making it allocates nothing. Trees are taken after, in one walk:
// copies sharing one tree would count its references from every thread at once.
void take_changes(EngineSheet& sheet, std::vector<PlannedPart>& parts, const RunsEdit* edit) {
  if (edit) {
    struct Task {
      EngineSheet& sheet;
      std::vector<PlannedPart>& parts;
      const RunsEdit& edit;
    } task{sheet, parts, *edit};
    platform::shared_worker_pool().run(parts.size(), [&task = task](std::size_t part) {
      const PlannedPart& planned = task.parts[part];
      auto change = planned.changed.begin();
      RunsEdit::ZoneSpan near;
      for (std::uint32_t index = planned.begin; index < planned.end; ++index) {
        FormulaCell& formula = task.sheet.formulas[index];
        const std::uint64_t position = formula.position;
        if (position == FlatSet::kEmptyKey) continue;
        const std::uint64_t target = task.edit.target_near(position, near);
        if (target == FlatSet::kEmptyKey) continue;
        if (change != planned.changed.end() && change->index == index) {
          take_text(formula, *change++);
        } else if (target != position) {
          formula.printed_text = true;
          formula.forget_text();
          formula.forget_viewed_tree();
        }
        formula.position = target;
      }
    });
  }
  for (const PlannedPart& part : parts) {
    for (const FormulaChange& change : part.changed) {
      if (!edit) take_text(sheet.formulas[change.index], change);
      take_tree(sheet.formulas[change.index], change);
    }
  }
}

// `taken`, when given, receives the deleted columns whole (see Engine::edit_line_runs).
EngineResult<RecalcOutcome> run_edit(Engine& engine, Engine::State& state, SheetId sheet_id,
                                     const RunsEdit& edit, bool list_moved = true,
                                     bool* made = nullptr,
                                     std::vector<CellColumns::TakenColumn>* taken = nullptr) {
  EngineSheet* sheet = state.live_sheet(sheet_id);
  if (!sheet)
    return std::unexpected(EngineError{.kind = EngineError::Kind::UnknownSheet, .sheet = sheet_id});
  const bool rows = edit.rows();
  EngineError out_of_range{.kind = EngineError::Kind::CellOutOfRange};
  if (edit.size() == 0) return RecalcOutcome{};
  if (edit.insert()) {
    // Lines move further the further on they stand, so whole lines push a cell off exactly when
    // the last line in use goes off.
    bool pushed_off = false;
    if (!edit.shape().banded) {
      const LineCounts& lines = rows ? sheet->rows : sheet->cols;
      pushed_off = !lines.empty() && edit.zone_of(lines.last()) == kElsewhere;
    } else {
      sheet->cells.for_each([&](std::uint64_t position, const CellSlot&) {
        if (pushed_off) return;
        if (!edit.moved_position(position)) pushed_off = true;
      });
    }
    if (pushed_off) return std::unexpected(out_of_range);
  }

  // Formulas are rewritten where they stand and take their new places, before the cells move.
  // One whose value the edit may change is unlinked, linked again where it lands and evaluated
  // again, with what reads it; the links of the others move in place with the cells. A formula
  // the edit drops is unlinked. The rewrites are planned first, with every list and room the
  // edit needs, and put in place only once nothing before the cells' move can fail: an edit
  // that runs out of memory before it leaves the engine as it was.
  std::vector<CellRef> vacated, arrived, rewritten, unlink, relink, reevaluated;
  std::vector<std::uint64_t> moved_volatile;  // packed cells, before the move
  std::size_t dropped_formulas = 0;
  list_moved = list_moved || state.change_log;
  std::string edited_name = sheet->name;
  // The formulas move on the pool's threads once nothing may fail: its threads are made now.
  platform::WorkerPool& pool = platform::shared_worker_pool();
  const std::optional<RunsEdit> back =
      state.rewrite_journal ? std::optional<RunsEdit>(edit.reversed()) : std::nullopt;
  // The plans hold the trees the changes point at until they are taken.
  std::vector<std::vector<PlannedPart>> plans(state.sheets.size());
  for (SheetId id = 0; id < state.sheets.size(); ++id) {
    const EngineSheet& other = state.sheets[id];
    if (other.deleted) continue;
    const RangeRule back_rule = back ? reversed_rule(*back, other.name, edited_name) : nullptr;
    const SheetPlan plan{state,   edit,      other, id, sheet_id, RunsContext{other.name, edited_name, edit},
                         back_rule, list_moved, state.rewrite_journal.has_value()};
    plans[id] = plan_parts(plan, pool, state.moved_trees);
    for (PlannedPart& part : plans[id]) {
      append(rewritten, part.rewritten);
      append(unlink, part.unlink);
      append(relink, part.relink);
      append(reevaluated, part.reevaluated);
      append(moved_volatile, part.moved_volatile);
      if (state.rewrite_journal) append(*state.rewrite_journal, part.journal);
      dropped_formulas += part.dropped;
    }
  }

  const auto across_of = [&](std::uint64_t position) {
    return rows ? position_col(position) : position_row(position);
  };
  const StructuralEdit& shape = edit.shape();
  if (list_moved) {
    const std::uint32_t first_moved = edit.runs().front().at;
    const std::uint32_t c0 = rows ? (shape.banded ? shape.band_first : 0) : first_moved;
    const std::uint32_t c1 = rows && shape.banded ? shape.band_last : kLastCol;
    const std::uint32_t r0 = rows ? first_moved : (shape.banded ? shape.band_first : 0);
    const std::uint32_t r1 = !rows && shape.banded ? shape.band_last : kLastRow;
    sheet->cells.for_each_in(c0, c1, r0, r1, [&](std::uint64_t position, const CellSlot&) {
      const std::optional<std::uint64_t> target = edit.moved_position(position);
      if (target == position) return;
      vacated.push_back(cell_at(sheet_id, position));
      if (target) arrived.push_back(cell_at(sheet_id, *target));
    });
  }
  const auto line_target = [&](std::uint32_t line) -> std::optional<std::uint32_t> {
    const std::int32_t zone = edit.zone_of(line);
    if (zone == kElsewhere) return std::nullopt;
    return static_cast<std::uint32_t>(line + edit.delta_of(zone));
  };
  const auto uniform_move = [&](std::uint32_t first,
                                std::uint32_t last) -> std::optional<std::int64_t> {
    // Zones are runs of lines, so lines between two of one zone are of it too.
    const std::int32_t zone = edit.zone_of(first);
    if (zone == kElsewhere || edit.zone_of(last) != zone) return std::nullopt;
    return edit.delta_of(zone);
  };
  // Whole lines move: the counts of the lines move with them, the others lose what is dropped.
  std::optional<LineCounts> moved_counts;
  if (!shape.banded)
    moved_counts = (rows ? sheet->rows : sheet->cols).remapped(line_target, uniform_move);
  std::optional<platform::RunMap<std::uint8_t>> moved_row_index;
  if (rows && !shape.banded) {
    // The rows of one gap move alike: a deleted run is cut at both ends.
    std::vector<std::uint32_t> cuts;
    for (const LineRun& run : edit.runs()) {
      cuts.push_back(run.at);
      if (!edit.insert()) cuts.push_back(run.at + run.count);
    }
    moved_row_index = sheet->row_index;
    moved_row_index->move_lines(cuts, kLastRow, line_target);
  }
  // A band's cells leave their lines within it.
  std::optional<SheetLineCounts> band_counts;
  if (shape.banded) band_counts = banded_counts(*sheet, edit);
  sheet->free_formulas.reserve(sheet->free_formulas.size() + dropped_formulas);
  std::vector<std::pair<std::size_t, Expr>> moved_names;
  for (std::size_t i = 0; i < state.names.size(); ++i) {
    const NameEntry& entry = state.names[i];
    std::string own =
        entry.scope && *entry.scope < state.sheets.size() ? state.sheets[*entry.scope].name : "";
    Expr tree = rewrite_tree(*entry.expr, false, 0, RunsContext{own, edited_name, edit}).tree;
    if (!(tree == *entry.expr)) moved_names.emplace_back(i, std::move(tree));
  }
  std::vector<NameChange> name_changes;
  name_changes.reserve(moved_names.size());
  std::vector<std::string> changed_names;
  changed_names.reserve(moved_names.size());
  for (auto& [i, tree] : moved_names) {
    std::string text = name_formula_text(tree);
    name_changes.push_back({i, std::make_shared<const Expr>(std::move(tree)), std::move(text)});
    changed_names.push_back(state.names[i].name);
  }

  // Every spill of the sheet is released and spilled again from its anchor's new place, so no
  // piece moves away from its anchor below. What read the pieces is found by area, before the
  // move: they may be millions. The spills themselves go with the move, which nothing fails
  // after, so an edit that fails before it leaves them all standing; the anchors are kept as
  // released until the edit's recalculation has spilled them again, so that the edit taking a
  // failed one back spills them too.
  std::vector<std::uint64_t> anchors = sheet->spills.keys();
  anchors.insert(anchors.end(), sheet->released_spills.begin(), sheet->released_spills.end());
  std::sort(anchors.begin(), anchors.end());
  anchors.erase(std::unique(anchors.begin(), anchors.end()), anchors.end());
  sheet->released_spills.reserve(anchors.size());
  std::vector<CellRef> cleared, piece_readers;
  for (std::uint64_t anchor : anchors) {
    const std::vector<SheetRect> parts = spill_parts(*sheet, cell_at(sheet_id, anchor));
    append_pieces(*sheet, parts, cleared);
    for (const SheetRect& part : parts) {
      std::vector<CellRef> readers = state.graph.readers_of_area(part);
      piece_readers.insert(piece_readers.end(), readers.begin(), readers.end());
    }
  }

  // The graph follows the cells once their move holds all it needs: the formulas that go or are
  // linked anew leave it where they stand, and the links of the others move in place. A failure
  // there links the formulas it took out again, and nothing has moved.
  const std::vector<LineStep> gaps = edit.gap_moves();
  LineShift shift{sheet_id, rows, gaps.front().first, gaps.front().delta, std::nullopt};
  if (shape.banded) shift.band.emplace(shape.band_first, shape.band_last);
  const auto follow_in_graph = [&] {
    try {
      state.graph.unlink_formulas(unlink);
      state.graph.shift_lines(shift, std::span(gaps).subspan(1));
    } catch (...) {
      for (const CellRef& cell : unlink) {
        if (!state.graph.is_formula(cell)) register_formula(state, engine, cell);
      }
      throw;
    }
  };

  // The cells move in place: blocks past the edit shift, the blocks it cuts are rewritten. The
  // move allocates all it needs before it moves a cell.
  const LineMove move{
      .target = line_target,
      .uniform = uniform_move,
      .before_moving = follow_in_graph};
  const std::vector<DroppedCell> dropped =
      rows ? (shape.banded ? sheet->cells.move_rows(shape.band_first, shape.band_last, move)
                           : sheet->cells.move_rows(0, kLastCol, move))
           : (shape.banded ? sheet->cells.move_cols_in_rows(shape.band_first, shape.band_last, move)
                           : sheet->cells.move_cols(move, taken));
  // Nothing fails from here until the graph follows.
  sheet->released_spills.clear();
  for (std::uint64_t anchor : anchors) {
    drop_spill(state, cell_at(sheet_id, anchor));
    if (auto target = edit.moved_position(anchor)) sheet->released_spills.push_back(*target);
  }
  for (SheetId id = 0; id < state.sheets.size(); ++id) {
    EngineSheet& other = state.sheets[id];
    if (other.deleted) continue;
    take_changes(other, plans[id], id == sheet_id ? &edit : nullptr);
  }
  for (const DroppedCell& cell : dropped) {
    if (cell.slot.kind == CellKind::Formula) sheet->free_formula(cell.slot.formula);
    if (!shape.banded) (rows ? sheet->cols : sheet->rows).remove(across_of(cell.position));
  }
  if (taken) {
    for (const CellColumns::TakenColumn& column : *taken)
      CellColumns::for_each_taken(column, [&](std::uint32_t row, const CellSlot&) { sheet->rows.remove(row); });
  }
  if (moved_counts) (rows ? sheet->rows : sheet->cols) = std::move(*moved_counts);
  if (moved_row_index) sheet->row_index = std::move(*moved_row_index);
  for (NameChange& change : name_changes) {
    NameEntry& entry = state.names[change.index];
    entry.text = std::move(change.text);
    entry.expr = std::move(change.tree);
  }
  if (band_counts) {
    sheet->rows = std::move(band_counts->rows);
    sheet->cols = std::move(band_counts->cols);
  }
  if (made) *made = true;

  for (const CellRef& cell : unlink)
    state.volatile_cells.erase(pack_cell(cell));
  for (std::uint64_t key : moved_volatile)
    state.volatile_cells.erase(key);
  for (std::uint64_t key : moved_volatile) {
    const CellRef cell = unpack_cell(key);
    if (auto target = edit.moved_position(pack_position(cell.row, cell.col)))
      state.volatile_cells.insert(pack_cell(cell_at(sheet_id, *target)), {});
  }
  move_broken_cycle_cells(state, sheet_id,
                          [&](std::uint64_t position) { return edit.moved_position(position); });

  for (const CellRef& cell : cells_using_names(state, changed_names)) {
    rewritten.push_back(cell);
    relink.push_back(cell);
    reevaluated.push_back(cell);
  }
  sort_unique(relink);
  for (const CellRef& cell : relink) {
    const EngineSheet* owner = state.slot(cell.sheet);
    if (owner->formula_at(pack_position(cell.row, cell.col))) register_formula(state, engine, cell);
  }

  // The cleared pieces and what read them are named by their places before the move.
  std::vector<CellRef> moved_pieces;
  moved_pieces.reserve(cleared.size());
  for (const CellRef& cell : cleared) {
    if (auto target = edit.moved_position(pack_position(cell.row, cell.col)))
      moved_pieces.push_back(cell_at(sheet_id, *target));
  }
  for (const CellRef& reader : piece_readers) {
    if (reader.sheet != sheet_id) {
      reevaluated.push_back(reader);
    } else if (auto target = edit.moved_position(pack_position(reader.row, reader.col))) {
      reevaluated.push_back(cell_at(sheet_id, *target));
    }
  }
  for (std::uint64_t anchor : anchors) {
    if (auto target = edit.moved_position(anchor))
      reevaluated.push_back(cell_at(sheet_id, *target));
  }
  std::vector<CellRef> affected = std::move(vacated);
  affected.reserve(affected.size() + cleared.size() + moved_pieces.size() + arrived.size() +
                   rewritten.size() + reevaluated.size());
  affected.insert(affected.end(), cleared.begin(), cleared.end());
  affected.insert(affected.end(), moved_pieces.begin(), moved_pieces.end());
  affected.insert(affected.end(), arrived.begin(), arrived.end());
  affected.insert(affected.end(), rewritten.begin(), rewritten.end());
  affected.insert(affected.end(), reevaluated.begin(), reevaluated.end());
  sort_unique(affected);
  if (state.change_log) {
    state.change_log->insert(state.change_log->end(), affected.begin(), affected.end());
    state.sheets[sheet_id].released_spills.clear();
    return RecalcOutcome{affected, std::nullopt, false};
  }
  sort_unique(reevaluated);
  RecalcOutcome outcome = recalculate_changed(engine, state, std::move(reevaluated));
  state.sheets[sheet_id].released_spills.clear();
  merge_changed(outcome, affected);
  return outcome;
}

}  // namespace

namespace {

EngineResult<RecalcOutcome> run_one_run_edit(Engine& engine, Engine::State& state, SheetId sheet_id,
                                             const StructuralEdit& edit, bool* made) {
  const std::uint32_t limit = is_row_edit(edit.kind) ? kMaxRows : kMaxCols;
  if (edit.at >= limit || std::uint64_t{edit.at} + edit.count > limit) {
    if (!state.live_sheet(sheet_id))
      return std::unexpected(
          EngineError{.kind = EngineError::Kind::UnknownSheet, .sheet = sheet_id});
    return std::unexpected(EngineError{.kind = EngineError::Kind::CellOutOfRange});
  }
  std::vector<LineRun> runs;
  if (edit.count != 0) runs.push_back(LineRun{edit.at, edit.count});
  return run_edit(engine, state, sheet_id, RunsEdit(edit, std::move(runs)), true, made);
}

}  // namespace

EngineResult<RecalcOutcome> Engine::structural_edit(SheetId sheet_id, const StructuralEdit& edit) {
  return run_one_run_edit(*this, *state_, sheet_id, edit, nullptr);
}

EngineResult<RecalcOutcome> Engine::edit_line_runs(SheetId sheet_id, EditKind kind,
                                                   std::span<const LineRun> runs,
                                                   bool list_moved, bool* made,
                                                   TakenColumns* taken) {
  std::optional<std::vector<LineRun>> checked = checked_runs(kind, runs);
  if (!checked) {
    if (!state_->live_sheet(sheet_id))
      return std::unexpected(
          EngineError{.kind = EngineError::Kind::UnknownSheet, .sheet = sheet_id});
    return std::unexpected(EngineError{.kind = EngineError::Kind::CellOutOfRange});
  }
  std::vector<CellColumns::TakenColumn>* into = nullptr;
  if (taken && kind == EditKind::DeleteCols && taken->empty() &&
      literal_columns(sheet_id, *checked)) {
    if (!taken->columns_) taken->columns_ = std::make_unique<TakenColumns::Columns>();
    into = &taken->columns_->columns;
  }
  // The columns are taken once the cells have moved, also when a fault follows.
  const auto note_taken = [&] {
    if (into) taken->columns_->held = !into->empty();
  };
  try {
    auto edited = run_edit(*this, *state_, sheet_id,
                           RunsEdit(StructuralEdit{.kind = kind}, std::move(*checked)), list_moved,
                           made, into);
    note_taken();
    return edited;
  } catch (...) {
    note_taken();
    throw;
  }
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
                                                std::uint32_t end_b, bool* made) {
  std::uint32_t first = std::min(end_a, end_b), last = std::max(end_a, end_b);
  if (last > (is_row_edit(kind) ? kLastCol : kLastRow)) {
    return std::unexpected(EngineError{.kind = EngineError::Kind::CellOutOfRange});
  }
  return run_one_run_edit(*this, *state_, sheet, StructuralEdit{1, first, last, kind, at, count},
                          made);
}

}  // namespace norva::formula
