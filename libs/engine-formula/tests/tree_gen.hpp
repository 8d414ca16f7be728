/*
 * Builds random expression trees from one seeded random engine. expr and ref_valued call each
 * other with a falling depth and end in nodes without children, so the depth passed in bounds the
 * tree. Operands of an intersection or a union come from ref_valued, which keeps to shapes that
 * can stand there. The strings and numbers come from fixed tables of awkward spellings. Each draw
 * advances the shared engine, so adding or reordering a draw changes the trees that a seed gives
 * from there on.
 */
#pragma once
// Random formula trees of the shapes the parser builds, for round-trip tests and benchmarks.

#include <random>
#include <string>
#include <vector>

#include "norva/engine_formula/ast.hpp"

namespace norva::formula::testing {

class TreeGenerator {
 public:
  explicit TreeGenerator(unsigned seed) : rng_(seed) {}

  Expr expr(int depth) {
    if (depth <= 0) return leaf();
    // The default takes 5 to 9, so half the nodes made above depth zero are binary operators.
    switch (pick(10)) {
      case 0:
      case 1:
        return leaf();
      case 2:
        return ref_valued(depth);
      case 3: {
        // A lone empty argument reads back as no argument, also after an invoked callee.
        std::string name = pick_of(kFunctions);
        const bool missing_allowed = name != "_XLINVOKE";
        std::vector<Expr> args;
        const int n = pick(4);
        for (int i = 0; i < n; ++i) {
          // The tests before pick(6) cut it off, so a call that may not have empty arguments uses
          // up no draw for them.
          const bool missing = missing_allowed && n > 1 && pick(6) == 0;
          args.push_back(missing ? Expr::missing() : expr(depth - 1));
        }
        return Expr::call(std::move(name), std::move(args));
      }
      case 4: {
        // Spill is left out because it needs a plain reference as its operand; ref_valued makes
        // it.
        const UnaryOp ops[] = {UnaryOp::Neg, UnaryOp::Plus, UnaryOp::Percent,
                               UnaryOp::ImplicitIntersection};
        return Expr::unary(ops[pick(4)], expr(depth - 1));
      }
      default: {
        // The cast depends on the numbering of BinaryOp: 13 draws the codes 0 to 12, so a change
        // to the order or number of operators there must be carried over here.
        const BinaryOp op = static_cast<BinaryOp>(pick(13));  // every operator up to Range
        // C++ leaves open which of the two operands is drawn first, so a seed may give different
        // trees under different compilers.
        return Expr::binary(op, expr(depth - 1), expr(depth - 1));
      }
    }
  }

  // A node that may stand on either side of an intersection or a union.
  Expr ref_valued(int depth) {
    // At depth zero the draw stops at case 4. The first five cases do not recurse, which is what
    // ends the recursion.
    switch (depth <= 0 ? pick(5) : pick(10)) {
      case 0:
        return reference();
      case 1:
        return Expr::name(pick_of(kNames));
      case 2:
        return Expr::qualified_name(pick_of(kSheets), pick_of(kNames));
      case 3:
        return structured();
      case 4:
        return Expr::error(ErrorKind::Ref);  // what a deleted reference becomes
      case 5:
        return Expr::unary(UnaryOp::Spill, reference());
      case 6:
        return Expr::binary(BinaryOp::Intersect, ref_valued(depth - 1), ref_valued(depth - 1));
      case 7:
        return Expr::binary(BinaryOp::Union, ref_valued(depth - 1), ref_valued(depth - 1));
      case 8: {
        // The first argument is the callee, a LAMBDA with the one parameter x, and the second is
        // the value passed for x.
        std::vector<Expr> args;
        args.push_back(Expr::call("LAMBDA", {Expr::name("x"), expr(depth - 1)}));
        args.push_back(expr(depth - 1));
        return Expr::call("_XLINVOKE", std::move(args));
      }
      default:
        // The left side is a plain reference, while the right side may be an expression of any
        // shape.
        return Expr::binary(BinaryOp::Range, reference(), expr(depth - 1));
    }
  }

  Expr leaf() {
    switch (pick(9)) {
      case 0:
        return Expr::number(pick_of(kNumbers));
      case 1:
        return Expr::text(pick_of(kTexts));
      case 2:
        return Expr::boolean(pick(2) == 1);
      case 3:
        // Draws the error codes 0 to 8; the array elements below use the same range and have to
        // change with it.
        return Expr::error(static_cast<ErrorKind>(pick(9)));
      case 4:
        return array();
      case 5:
        return Expr::name(pick_of(kNames));
      case 6:
        return structured();
      default:
        return reference();
    }
  }

  Expr reference() {
    RangeRef ref;
    // The draws 0 and 4 leave the reference without a sheet, and 3 makes a span of sheets, whose
    // end "Mar 2" needs quotes because of its space.
    const int sheet = pick(5);
    if (sheet == 1 || sheet == 2) ref.sheet = pick_of(kSheets);
    if (sheet == 3) {
      ref.sheet = "Jan";
      ref.last_sheet = pick(2) ? "Mar 2" : "Dec";
    }
    const auto cell = [&] {
      // Two draws in three stay within the first 200 rows or 30 columns and the rest use the whole
      // grid, so short and long addresses both turn up. The braces fix the order of the four
      // draws, from left to right.
      return CellAddress{static_cast<std::uint32_t>(pick(3) ? pick(200) : pick(kLastRow + 1)),
                         static_cast<std::uint32_t>(pick(3) ? pick(30) : pick(kLastCol + 1)),
                         pick(2) == 1, pick(2) == 1};
    };
    switch (pick(6)) {
      case 0:
      case 1:
      case 2:
        ref.range = cell();
        break;
      case 3: {
        CellAddress a = cell();
        CellAddress b = cell();
        // An area starts at its top left corner, so rows and columns are swapped separately. The
        // absolute flags are then read from the untouched a and b, so each stays with its own
        // coordinate: $A5 and C$2 give $A$2:C5. Reading them from area would need them to be
        // swapped along with the numbers.
        Area area{a, b};
        if (b.row < a.row) std::swap(area.start.row, area.end.row);
        if (b.col < a.col) std::swap(area.start.col, area.end.col);
        area.start.row_absolute = a.row <= b.row ? a.row_absolute : b.row_absolute;
        area.end.row_absolute = a.row <= b.row ? b.row_absolute : a.row_absolute;
        area.start.col_absolute = a.col <= b.col ? a.col_absolute : b.col_absolute;
        area.end.col_absolute = a.col <= b.col ? b.col_absolute : a.col_absolute;
        ref.range = area;
        break;
      }
      case 4: {
        const auto x = static_cast<std::uint32_t>(pick(kLastCol + 1));
        const auto y = static_cast<std::uint32_t>(pick(kLastCol + 1));
        // min and max keep the first column at or before the last; the two absolute flags are
        // drawn independently.
        ref.range = Columns{{std::min(x, y), std::max(x, y), pick(2) == 1, pick(2) == 1}};
        break;
      }
      default: {
        const auto x = static_cast<std::uint32_t>(pick(kLastRow + 1));
        const auto y = static_cast<std::uint32_t>(pick(kLastRow + 1));
        ref.range = Rows{{std::min(x, y), std::max(x, y), pick(2) == 1, pick(2) == 1}};
        break;
      }
    }
    return Expr::reference(std::move(ref));
  }

  Expr structured() {
    StructuredRef ref;
    if (pick(3) != 0) ref.table = pick_of(kTables);
    if (pick(4) == 0) {
      ref.items = {TableItem::ThisRow};
    } else {
      // Each item is added with a chance of one in four and in rising code order, so none appears
      // twice.
      for (int code = 0; code < 4; ++code) {
        if (pick(4) == 0) ref.items.push_back(static_cast<TableItem>(code));
      }
      // All already covers the other items, so it stands alone.
      if (!ref.items.empty() && ref.items.front() == TableItem::All) ref.items = {TableItem::All};
    }
    if (pick(3) != 0) {
      ref.first_column = pick_of(kColumns);
      // A last column is drawn only together with a first one, and it may be the same column.
      if (pick(3) == 0) ref.last_column = pick_of(kColumns);
    }
    return Expr::structured(std::move(ref));
  }

  Expr array() {
    const int rows = 1 + pick(3);
    const int cols = 1 + pick(3);
    std::vector<std::vector<Expr>> data(static_cast<std::size_t>(rows));
    // The rows all get the same number of elements, since an array must be rectangular. The
    // elements are constants, never references or nested expressions.
    for (auto& row : data) {
      for (int c = 0; c < cols; ++c) {
        switch (pick(4)) {
          case 0:
            // A negative number is a single constant inside an array; elsewhere a minus sign comes
            // from the unary operator, as the table holds no negative numbers.
            row.push_back(Expr::number(pick(2) ? -pick_of(kNumbers) : pick_of(kNumbers)));
            break;
          case 1:
            row.push_back(Expr::text(pick_of(kTexts)));
            break;
          case 2:
            row.push_back(Expr::boolean(pick(2) == 1));
            break;
          default:
            row.push_back(Expr::error(static_cast<ErrorKind>(pick(9))));
            break;
        }
      }
    }
    return Expr::array(std::move(data));
  }

 private:
  // Both bounds of the distribution are inclusive, hence n - 1; n must be at least 1. The standard
  // does not fix the distribution's algorithm, so a seed may give other values with another
  // library.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  template <class T, std::size_t N>
  T pick_of(const T (&options)[N]) {
    return options[pick(static_cast<int>(N))];
  }

  static constexpr double kNumbers[] = {
      0,     1,        2.5,  42, 1e15, 123456789012345, 0.000001, 1e-7, 0.30000000000000004,
      1e300, 7.25e-12, 65536};
  static constexpr const char* kTexts[] = {"", "a", "say \"hi\"", "é", "1,2;3", "=A1", "  "};
  // Several names come close to a cell address without being one: ABCD1 has a letter too many for
  // a column, and R1C1A goes on after what looks like row and column notation.
  static constexpr const char* kNames[] = {"Rate",  "Tax",       "_x", "\\path", "Straße",
                                           "ABCD1", "Tax.Rate?", "x",  "AB",     "R1C1A"};
  // Many of these read as something else without quotes: AB12 is a cell, 2024 a number and TRUE a
  // constant.
  static constexpr const char* kSheets[] = {"Sheet1", "My Sheet",  "O'Brien",  "2024", "R2",
                                            "AB12",   "Data_2024", "Q4.Total", "TRUE", "Ärger"};
  static constexpr const char* kFunctions[] = {"SUM", "IF",   "INDEX",  "_XLFN.XLOOKUP",
                                               "A1",  "TRUE", "STRAßE", "_XLINVOKE"};
  static constexpr const char* kTables[] = {"Sales", "T", "Table_1", "Straße"};
  // Brackets, "#", "@" and the apostrophe have a meaning of their own inside a table reference, so
  // these names test escaping.
  static constexpr const char* kColumns[] = {
      "Amount", "Unit Price", "Q1 [est]", "#Count", "a'b", "@x", " ", "", "Qty2", "a,b:c", "Äpfel"};

  std::mt19937 rng_;
};

}  // namespace norva::formula::testing
