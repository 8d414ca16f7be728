/*
 * Rewrites the references in a formula tree when a formula is offset, when lines or banded cells
 * are inserted or deleted, or when a block of cells moves. rewrite_references walks the tree and
 * hands the references it meets to a rule, which returns a new reference, or none to put #REF! in
 * its place. Offset rules look at the range alone and are lifted to whole references by
 * range_rule_adapter, while the edit and move rules also weigh sheet names. The input tree is left
 * as it was, and changed_formula_text tells whether the result differs from it.
 */
#include "norva/engine_formula/transform.hpp"

#include <utility>

#include "norva/platform/unicode.hpp"

namespace norva::formula {

namespace {

// One past the last index, kept signed and 64 bits wide so that a sum with a negative offset can
// be compared with it without wrapping.
constexpr std::int64_t kRowCount = std::int64_t{kLastRow} + 1;
constexpr std::int64_t kColCount = std::int64_t{kLastCol} + 1;

// Start takes the top-left corner and end the bottom-right, each coordinate with its own flag;
// on equal coordinates the start keeps its flag.
Area normalised(CellAddress a, CellAddress b) {
  // Needed after an offset: with an absolute row 5 and a relative row 8 moved by -6, the ends
  // become 5 and 2, so the relative 2 must become the start and the absolute 5 the end.
  if (b.row < a.row) {
    std::swap(a.row, b.row);
    std::swap(a.row_absolute, b.row_absolute);
  }
  if (b.col < a.col) {
    std::swap(a.col, b.col);
    std::swap(a.col_absolute, b.col_absolute);
  }
  return Area{a, b};
}

LineSpan normalised(LineSpan span) {
  if (span.last < span.first) {
    std::swap(span.first, span.last);
    std::swap(span.first_absolute, span.last_absolute);
  }
  return span;
}

// Moves one coordinate; none when it leaves [0, limit).
std::optional<std::uint32_t> moved(std::uint32_t value, std::int64_t offset, std::int64_t limit) {
  const std::int64_t result = std::int64_t{value} + offset;
  if (result < 0 || result >= limit) return std::nullopt;
  return static_cast<std::uint32_t>(result);
}

// Carries a coordinate round the edge of the sheet, so it has no failing case. The remainder of a
// negative offset is negative, hence the added limit: value 2, offset -13 and limit 10 give 2 - 3
// + 10 = 9.
std::uint32_t wrapped(std::uint32_t value, std::int64_t offset, std::int64_t limit) {
  const std::int64_t result = (std::int64_t{value} + offset % limit + limit) % limit;
  return static_cast<std::uint32_t>(result);
}

// Applies a coordinate mover to the relative (or, with every_coordinate, all) parts of a range.
template <class Move>
std::optional<RangeKind> move_range(const RangeKind& range, bool every_coordinate, Move move) {
  // The flag passed to move says whether the value is a row, which picks the offset and the limit.
  // One coordinate that cannot move fails the whole range.
  const auto cell = [&](CellAddress c) -> std::optional<CellAddress> {
    if (every_coordinate || !c.row_absolute) {
      const auto row = move(c.row, true);
      if (!row) return std::nullopt;
      c.row = *row;
    }
    if (every_coordinate || !c.col_absolute) {
      const auto col = move(c.col, false);
      if (!col) return std::nullopt;
      c.col = *col;
    }
    return c;
  };
  const auto span = [&](LineSpan s, bool rows) -> std::optional<LineSpan> {
    if (every_coordinate || !s.first_absolute) {
      const auto first = move(s.first, rows);
      if (!first) return std::nullopt;
      s.first = *first;
    }
    if (every_coordinate || !s.last_absolute) {
      const auto last = move(s.last, rows);
      if (!last) return std::nullopt;
      s.last = *last;
    }
    return normalised(s);
  };
  // The cases follow the order of the alternatives in RangeKind: cell, area, columns, rows.
  // Reordering them there would make std::get throw here.
  switch (range.index()) {
    case 0: {
      const auto c = cell(std::get<CellAddress>(range));
      if (!c) return std::nullopt;
      return RangeKind{*c};
    }
    case 1: {
      const Area& area = std::get<Area>(range);
      const auto start = cell(area.start);
      const auto end = cell(area.end);
      if (!start || !end) return std::nullopt;
      return RangeKind{normalised(*start, *end)};
    }
    case 2: {
      const auto s = span(std::get<Columns>(range), false);
      if (!s) return std::nullopt;
      return RangeKind{Columns{*s}};
    }
    default: {
      const auto s = span(std::get<Rows>(range), true);
      if (!s) return std::nullopt;
      return RangeKind{Rows{*s}};
    }
  }
}

bool same_sheet(std::string_view a, std::string_view b) {
  return platform::eq_ignore_case(a, b);
}

}  // namespace

// Maps the lines lo to hi, both included, through an edit on their own axis. It expects lo <= hi,
// and returns none when all the lines are deleted or an insertion pushes the first one off the
// sheet.
std::optional<LineInterval> shift_position(const StructuralEdit& edit, std::uint32_t lo,
                                           std::uint32_t hi) {
  const std::uint64_t last = is_row_edit(edit.kind) ? kLastRow : kLastCol;
  const std::uint64_t at = edit.at;
  const std::uint64_t count = edit.count;
  if (is_insert_edit(edit.kind)) {
    if (hi < at) return LineInterval{lo, hi};
    // The end stops at the last line, so a range that already reaches the edge keeps reaching it,
    // while a start pushed too far loses the range.
    const auto grown = static_cast<std::uint32_t>(std::min<std::uint64_t>(hi + count, last));
    // An insertion inside the range widens it: 2 lines inserted at 5 turn 3..9 into 3..11.
    if (lo < at) return LineInterval{lo, grown};
    if (lo + count > last) return std::nullopt;
    return LineInterval{static_cast<std::uint32_t>(lo + count), grown};
  }
  const std::uint64_t end = at + count;  // first line after the deleted ones
  if (lo >= at && hi < end) return std::nullopt;
  const auto shift = [&](std::uint64_t p, std::uint64_t inside) {
    if (p < at) return static_cast<std::uint32_t>(p);
    if (p < end) return static_cast<std::uint32_t>(inside);
    return static_cast<std::uint32_t>(p - count);
  };
  // A deleted start takes the place of the first line after the gap, and a deleted end falls back
  // to the line before it. Deleting 3 lines at 5 turns 6..10 into 5..7 and 3..6 into 3..4. With at
  // 0 the value at - 1 goes unused, since a deleted end then means the whole range was deleted and
  // none was returned above.
  return LineInterval{shift(lo, at), shift(hi, at - 1)};
}

Expr rewrite_references(const Expr& expr, const RangeRule& rule) {
  switch (expr.kind()) {
    case ExprKind::Reference: {
      auto rewritten = rule(std::get<RangeRef>(expr.node));
      // Only the lost reference becomes an error, and the rest of the formula stays: A1+B1 with A1
      // lost becomes #REF!+B1.
      if (!rewritten) return Expr::error(ErrorKind::Ref);
      return Expr::reference(std::move(*rewritten));
    }
    case ExprKind::Array: {
      std::vector<std::vector<Expr>> rows;
      for (const auto& row : std::get<Expr::Array>(expr.node).rows) {
        auto& out = rows.emplace_back();
        for (const Expr& element : row)
          out.push_back(rewrite_references(element, rule));
      }
      return Expr::array(std::move(rows));
    }
    case ExprKind::Call: {
      const auto& call = std::get<Expr::Call>(expr.node);
      std::vector<Expr> args;
      args.reserve(call.args.size());
      for (const Expr& arg : call.args)
        args.push_back(rewrite_references(arg, rule));
      return Expr::call(call.name, std::move(args));
    }
    case ExprKind::Unary: {
      const auto& unary = std::get<Expr::Unary>(expr.node);
      return Expr::unary(unary.op, rewrite_references(*unary.operand, rule));
    }
    case ExprKind::Binary: {
      const auto& binary = std::get<Expr::Binary>(expr.node);
      // The left side gets its own statement because the evaluation order of function arguments is
      // unspecified; this way the rule sees the references from left to right.
      Expr left = rewrite_references(*binary.left, rule);
      return Expr::binary(binary.op, std::move(left), rewrite_references(*binary.right, rule));
    }
    default:
      return expr;
  }
}

// Lifts a rule on ranges to whole references. The sheet names are carried over as they are, and
// none stays none.
RangeRule range_rule_adapter(RangeKindRule rule) {
  return [rule = std::move(rule)](const RangeRef& ref) -> std::optional<RangeRef> {
    auto range = rule(ref.range);
    if (!range) return std::nullopt;
    return RangeRef{ref.sheet, ref.last_sheet, std::move(*range)};
  };
}

// Absolute coordinates stay put. A relative one that leaves the sheet gives none, so row 0 moved
// by -1 loses the range.
std::optional<RangeKind> offset_range(const RangeKind& range, std::int64_t row_offset,
                                      std::int64_t col_offset) {
  return move_range(range, false, [&](std::uint32_t value, bool row) {
    return row ? moved(value, row_offset, kRowCount) : moved(value, col_offset, kColCount);
  });
}

RangeKindRule offset_rule(std::int64_t row_offset, std::int64_t col_offset) {
  return [=](const RangeKind& range) { return offset_range(range, row_offset, col_offset); };
}

RangeKindRule wrapping_offset_rule(std::int64_t row_offset, std::int64_t col_offset) {
  return [=](const RangeKind& range) {
    return move_range(range, false, [&](std::uint32_t value, bool row) {
      return std::optional(row ? wrapped(value, row_offset, kRowCount)
                               : wrapped(value, col_offset, kColCount));
    });
  };
}

Expr offset_formula(const Expr& expr, std::int64_t row_offset, std::int64_t col_offset) {
  return rewrite_references(expr, range_rule_adapter(offset_rule(row_offset, col_offset)));
}

// Builds the rule for one insertion or deletion. It returns the reference unchanged where the edit
// does not reach it, and none where its target is deleted or pushed off the sheet.
RangeRule edit_shift_rule(EditContext context) {
  return [context = std::move(context)](const RangeRef& ref) -> std::optional<RangeRef> {
    const StructuralEdit& edit = context.edit;
    // A reference with a last sheet is left alone before its sheet name is looked at.
    if (ref.last_sheet) return ref;
    if (!same_sheet(ref.sheet ? *ref.sheet : context.own_sheet, context.edited_sheet)) return ref;
    const bool rows = is_row_edit(edit.kind);
    const auto in_band = [&](std::uint32_t lo, std::uint32_t hi) {
      // A banded edit shifts only the cells within a band on the other axis, so a range must lie
      // wholly inside that band to follow it.
      return !edit.banded || (lo >= edit.band_first && hi <= edit.band_last);
    };
    RangeRef out = ref;
    switch (ref.range.index()) {
      case 0: {
        CellAddress cell = std::get<CellAddress>(ref.range);
        const std::uint32_t cross = rows ? cell.col : cell.row;
        if (!in_band(cross, cross)) return ref;
        std::uint32_t& p = rows ? cell.row : cell.col;
        const std::uint64_t last = rows ? kLastRow : kLastCol;
        const std::uint64_t end = std::uint64_t{edit.at} + edit.count;
        if (p >= edit.at) {
          if (is_insert_edit(edit.kind)) {
            if (p + std::uint64_t{edit.count} > last) return std::nullopt;
            p += edit.count;
          } else {
            if (p < end) return std::nullopt;
            p -= edit.count;
          }
        }
        out.range = cell;
        return out;
      }
      case 1: {
        Area area = std::get<Area>(ref.range);
        const bool inside =
            rows ? in_band(area.start.col, area.end.col) : in_band(area.start.row, area.end.row);
        // An area only partly within the band keeps its old corners, because part of its cells
        // move and the others stay.
        if (!inside) return ref;
        std::uint32_t& lo = rows ? area.start.row : area.start.col;
        std::uint32_t& hi = rows ? area.end.row : area.end.col;
        const auto interval = shift_position(edit, lo, hi);
        if (!interval) return std::nullopt;
        lo = interval->lo;
        hi = interval->hi;
        out.range = area;
        return out;
      }
      default: {
        const bool columns = ref.range.index() == 2;
        // Whole columns change only with column edits and whole rows only with row edits. The two
        // flags are equal exactly when the axes differ. A banded edit moves no whole line, so it
        // leaves both kinds alone.
        if (edit.banded || columns == rows) return ref;
        LineSpan span =
            columns ? LineSpan(std::get<Columns>(ref.range)) : LineSpan(std::get<Rows>(ref.range));
        const auto interval = shift_position(edit, span.first, span.last);
        if (!interval) return std::nullopt;
        span.first = interval->lo;
        span.last = interval->hi;
        if (columns) {
          out.range = Columns{span};
        } else {
          out.range = Rows{span};
        }
        return out;
      }
    }
  };
}

Expr shift_expr_references(const Expr& expr, const EditContext& context) {
  return rewrite_references(expr, edit_shift_rule(context));
}

RangeRule move_rule(MoveRecord move) {
  return [move = std::move(move)](const RangeRef& ref) -> std::optional<RangeRef> {
    // The sheet the formula stands on once the move is done; its name can be left out of a
    // reference. A reference without a name is still resolved against formula_sheet.
    const std::string& own_sheet =
        move.on_destination ? move.destination_sheet : move.formula_sheet;
    const bool sheets_differ = !same_sheet(move.source_sheet, move.destination_sheet);
    const std::string& target = ref.sheet ? *ref.sheet : move.formula_sheet;
    const auto in_block = [&](const CellAddress& c) {
      return c.row >= move.first_row && c.row <= move.last_row && c.col >= move.first_col &&
             c.col <= move.last_col;
    };
    bool moving = false;
    if (same_sheet(target, move.source_sheet)) {
      if (const auto* cell = std::get_if<CellAddress>(&ref.range)) moving = in_block(*cell);
      if (const auto* area = std::get_if<Area>(&ref.range)) {
        // The corners are in order, so both of them in the block means the whole area is. An area
        // that only overlaps the block does not move, nor do whole columns or rows.
        moving = in_block(area->start) && in_block(area->end);
      }
    }
    RangeRef out = ref;
    if (moving) {
      // Absolute coordinates move too, because the reference follows the cells it points at and is
      // not being copied.
      auto range = move_range(ref.range, true, [&](std::uint32_t value, bool row) {
        return row ? moved(value, move.row_offset, kRowCount)
                   : moved(value, move.col_offset, kColCount);
      });
      if (!range) return std::nullopt;
      out.range = std::move(*range);
    }
    const auto written = [&](const std::string& sheet) -> std::optional<std::string> {
      if (same_sheet(sheet, own_sheet)) return std::nullopt;
      return sheet;
    };
    if (moving && sheets_differ) {
      // The target now lies on another sheet, so the old name, written or implied, gives way to
      // the destination, which is left out if the formula stands there.
      out.sheet = written(move.destination_sheet);
    } else if (!ref.sheet) {
      // An unnamed reference must go on meaning the sheet it was written on. If the formula itself
      // has gone to another sheet, that name is now spelled out.
      out.sheet = written(move.formula_sheet);
    }
    return out;
  };
}

Expr move_formula_references(const Expr& expr, const MoveRecord& move) {
  return rewrite_references(expr, move_rule(move));
}

// Compares the trees and not their texts, so the text is built only for a formula that did change.
std::optional<std::string> changed_formula_text(const Expr& before, const Expr& after) {
  if (before == after) return std::nullopt;
  std::string text = "=";
  append_formula_text(text, after);
  return text;
}

}  // namespace norva::formula
