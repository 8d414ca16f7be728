/*
 * Checks how the references in a formula change when it is copied, when rows or columns are
 * inserted or deleted, and when a block of cells is moved. Most tests go through rewritten, which
 * parses a formula, applies one rewrite to the tree and prints the result, so their tables depend
 * on the parser and the printer too. Inputs start with "=" and printed results do not. Edits count
 * rows and columns from zero but A1 text counts from one, so an insertion at 4 moves A5 and leaves
 * A4.
 */
#include "norva/engine_formula/transform.hpp"

#include <gtest/gtest.h>

#include "norva/engine_formula/parser.hpp"

namespace norva::formula {
namespace {

// A text that does not parse records a failure and yields an empty string, so the remaining pairs
// of the table still run. A fatal ASSERT could not be used here, because it needs a function that
// returns void.
std::string rewritten(const char* text, const std::function<Expr(const Expr&)>& rewrite) {
  const auto parsed = parse_formula(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? formula_to_text(rewrite(*parsed)) : "";
}

struct Pair {
  const char* before;
  const char* after;
};

void expect_pairs(std::initializer_list<Pair> pairs,
                  const std::function<Expr(const Expr&)>& rewrite, const char* what) {
  for (const Pair& p : pairs)
    EXPECT_EQ(rewritten(p.before, rewrite), p.after) << what << ": " << p.before;
}

TEST(Transform, ShiftPositionIntervalRule) {
  const auto edit = [](EditKind kind, std::uint32_t at, std::uint32_t count) {
    return StructuralEdit{0, 0, 0, kind, at, count};
  };
  const struct {
    StructuralEdit edit;
    std::uint32_t lo, hi;
    std::optional<LineInterval> result;
  } cases[] = {
      {edit(EditKind::InsertRows, 4, 2), 0, 3, LineInterval{0, 3}},
      {edit(EditKind::InsertRows, 4, 2), 2, 5, LineInterval{2, 7}},
      {edit(EditKind::InsertRows, 4, 2), 4, 5, LineInterval{6, 7}},
      {edit(EditKind::InsertRows, 4, 2), 0, kLastRow, LineInterval{0, kLastRow}},
      {edit(EditKind::InsertRows, 0, 2), 0, kLastRow, LineInterval{2, kLastRow}},
      {edit(EditKind::InsertRows, 4, 2), kLastRow, kLastRow, std::nullopt},
      {edit(EditKind::InsertCols, 0, 1), kLastCol - 1, kLastCol, LineInterval{kLastCol, kLastCol}},
      {edit(EditKind::InsertCols, 0, 2), kLastCol - 1, kLastCol, std::nullopt},
      {edit(EditKind::DeleteRows, 4, 2), 4, 5, std::nullopt},
      {edit(EditKind::DeleteRows, 4, 2), 2, 5, LineInterval{2, 3}},
      {edit(EditKind::DeleteRows, 4, 2), 3, 7, LineInterval{3, 5}},
      {edit(EditKind::DeleteRows, 4, 2), 5, 8, LineInterval{4, 6}},
      {edit(EditKind::DeleteRows, 4, 2), 7, 9, LineInterval{5, 7}},
      {edit(EditKind::DeleteCols, 0, 16384), 0, kLastCol, std::nullopt},
      {edit(EditKind::DeleteCols, 10, 0), 10, 10, LineInterval{10, 10}},
      {edit(EditKind::InsertRows, 10, 0), 10, 12, LineInterval{10, 12}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shift_position(c.edit, c.lo, c.hi), c.result) << c.lo << ".." << c.hi;
  }
}

TEST(Transform, OffsetFormula) {
  const auto by = [](std::int64_t dr, std::int64_t dc) {
    // The inner lambda copies dr and dc because it is used after this call has returned.
    return [=](const Expr& e) { return offset_formula(e, dr, dc); };
  };
  // A "$" holds its row or column in place. If that puts the corners out of order, they are sorted
  // per axis and the "$" goes with its own coordinate: $A1:A$1 first becomes $A2:B$1 and then
  // reads $A$1:B2.
  expect_pairs({{"=A1+$B$2+B$3", "B2+$B$2+C$3"},
                {"=Sheet2!A1", "Sheet2!B2"},
                {"=Jan:Mar!A1", "Jan:Mar!B2"},
                {"=SUM($A:A)", "SUM($A:B)"},
                {"=1:$3", "2:$3"},
                {"=$A1:A$1", "$A$1:B2"},
                {"=Name+T[x]+\"A1\"", "Name+T[x]+\"A1\""}},
               by(1, 1), "offset (1, 1)");
  // A lost reference on the right of an intersection reads back only in parentheses.
  expect_pairs({{"=A1+$B$2+B$3", "#REF!+$B$2+B$3"},
                {"=SUM(A:B)", "SUM(A:B)"},
                {"=SUM(B2:C3 C1:D2)", "SUM((B1:C2) (#REF!))"}},
               by(-1, 0), "offset (-1, 0)");
  // A range with one corner off the grid is lost as a whole, not cut short: A10 would land in row
  // 1048580, past the last row 1048576.
  expect_pairs({{"=SUM(A1:A10)", "SUM(#REF!)"}, {"=A1", "A1048571"}}, by(1048570, 0),
               "offset (1048570, 0)");
  expect_pairs({{"=SUM($A:A)", "SUM($A:C)"}, {"=C1:$B1", "$B1:E1"}}, by(0, 2), "offset (0, 2)");
  expect_pairs({{"=XFD1", "#REF!"}, {"=$XFD1", "$XFD1"}}, by(0, 1), "offset (0, 1)");
}

TEST(Transform, WrappingOffsetRelocatesNames) {
  const auto relocate = [](std::int64_t dr, std::int64_t dc) {
    return [=](const Expr& e) {
      return rewrite_references(e, range_rule_adapter(wrapping_offset_rule(dr, dc)));
    };
  };
  expect_pairs({{"=B1", "D3"}, {"=$B$1+B:B", "$B$1+D:D"}}, relocate(2, 2), "name used in C3");
  // Here an offset past the edge wraps around: column index 1 + 16383 is 16384, which comes back
  // to 0 on a grid of 16384 columns, so B1 becomes A1.
  expect_pairs({{"=B1", "A1"}, {"=A1", "XFD1"}}, relocate(0, 16383), "name used in column XFD");
  expect_pairs({{"=A2", "A1"}}, relocate(1048575, 0), "name used in the last row");
}

TEST(Transform, StructuralEdits) {
  // The optional band limits an edit to part of the sheet, with both ends inclusive: columns for a
  // row edit, rows for a column edit.
  const auto edit = [](EditKind kind, std::uint32_t at, std::uint32_t count,
                       std::optional<std::pair<std::uint32_t, std::uint32_t>> band = {}) {
    // The first name is the sheet that unqualified references belong to, the second the edited
    // sheet. They differ in case on purpose, since sheet names have to match without regard to
    // case.
    EditContext context{"Sheet1", "sheet1",
                        StructuralEdit{band ? 1u : 0u, band ? band->first : 0,
                                       band ? band->second : 0, kind, at, count}};
    return [context](const Expr& e) { return shift_expr_references(e, context); };
  };
  // A "$" gives no protection here, because the cell itself moves: $A$5 becomes $A$7. A span of
  // sheets such as Sheet1:Sheet3 stays as it is, even though the edited sheet is one of its ends.
  expect_pairs({{"=A5", "A7"},
                {"=A4", "A4"},
                {"=A3:A6", "A3:A8"},
                {"=A5:A6", "A7:A8"},
                {"=5:6", "7:8"},
                {"=A:A", "A:A"},
                {"=Sheet2!A5", "Sheet2!A5"},
                {"=SHEET1!A5", "SHEET1!A7"},
                {"=Sheet1:Sheet3!A5", "Sheet1:Sheet3!A5"},
                {"=A1048576", "#REF!"},
                {"=A1:A1048576", "A1:A1048576"},
                {"=$A$5+A5#", "$A$7+A7#"}},
               edit(EditKind::InsertRows, 4, 2), "insert 2 rows at 4");
  expect_pairs({{"=A1:A1048576", "A3:A1048576"}}, edit(EditKind::InsertRows, 0, 2),
               "insert 2 rows at 0");
  // A range that loses one end shrinks to the rows that survive. A6:A9 loses row 6, and its rows 7
  // to 9 become 5 to 7.
  expect_pairs({{"=A5", "#REF!"},
                {"=A7", "A5"},
                {"=A3:A6", "A3:A4"},
                {"=A5:A6", "#REF!"},
                {"=A4:A8", "A4:A6"},
                {"=A6:A9", "A5:A7"},
                {"=SUM(5:6)", "SUM(#REF!)"},
                {"=3:9", "3:7"},
                {"=B:B", "B:B"}},
               edit(EditKind::DeleteRows, 4, 2), "delete rows 5 to 6");
  // A range moves only if the band covers its full width, so A5:C6 and the whole rows 5:6 stay
  // although part of their cells shift.
  expect_pairs(
      {{"=B5", "B7"}, {"=A5", "A5"}, {"=B5:C6", "B7:C8"}, {"=A5:C6", "A5:C6"}, {"=5:6", "5:6"}},
      edit(EditKind::InsertRows, 4, 2, std::pair{1u, 2u}), "insert rows in band B:C");
  expect_pairs({{"=C1", "E1"},
                {"=A1:C3", "A1:E3"},
                {"=B:D", "B:F"},
                {"=$B$1", "$B$1"},
                {"=1:1", "1:1"},
                {"=XFD1", "#REF!"},
                {"=A:XFD", "A:XFD"}},
               edit(EditKind::InsertCols, 2, 2), "insert 2 columns at C");
  expect_pairs(
      {{"=C1", "#REF!"}, {"=E1", "C1"}, {"=B1:E1", "B1:C1"}, {"=C:D", "#REF!"}, {"=A:Z", "A:X"}},
      edit(EditKind::DeleteCols, 2, 2), "delete columns C to D");
  // The band 2..2 is row 3 alone. E3 closes up to C3, while C2 and the whole column C:C are
  // untouched.
  expect_pairs(
      {{"=C2", "C2"}, {"=C3", "#REF!"}, {"=E3", "C3"}, {"=A1:E1", "A1:E1"}, {"=C:C", "C:C"}},
      edit(EditKind::DeleteCols, 2, 2, std::pair{2u, 2u}), "delete cells C3:D3 left");
}

TEST(Transform, WorkbookNamesWithoutScopeKeepUnqualifiedReferences) {
  // With an empty formula sheet, the unqualified A1 belongs to no particular sheet and stays,
  // while Sheet1!A1 follows the inserted row.
  const EditContext context{"", "Sheet1", StructuralEdit{0, 0, 0, EditKind::InsertRows, 0, 1}};
  const auto shift = [&](const Expr& e) { return shift_expr_references(e, context); };
  expect_pairs({{"=A1+Sheet1!A1", "A1+Sheet1!A2"}}, shift, "global name");
}

TEST(Transform, MoveFollowsTheCutBlock) {
  // The block A1:B2 on Sheet1 goes 4 rows down and 3 columns right onto Sheet2, so A1 becomes
  // Sheet2!D5. A range follows only if it lies wholly inside the block, which A1:C3 does not.
  MoveRecord move{"Sheet1", "Sheet1", "Sheet2", 0, 0, 1, 1, 4, 3, false};
  const auto paste = [&](const Expr& e) { return move_formula_references(e, move); };
  expect_pairs({{"=A1+B3", "Sheet2!D5+B3"},
                {"=A1:B2", "Sheet2!D5:E6"},
                {"=A1:C3", "A1:C3"},
                {"=$A$1", "Sheet2!$D$5"},
                {"=Sheet3!A1", "Sheet3!A1"},
                {"=A:A", "A:A"}},
               paste, "formula on Sheet1");
  // From Sheet3 the plain A1 means that sheet's own cell, so it must not follow the block.
  move.formula_sheet = "Sheet3";
  expect_pairs({{"=A1+Sheet1!A1", "A1+Sheet2!D5"}}, paste, "formula on another sheet");
  move.formula_sheet = "Sheet1";
  // The formula now sits on Sheet2, so the prefixes swap: the moved cell needs none, and B3, which
  // stayed behind, gains Sheet1!.
  move.on_destination = true;
  expect_pairs({{"=A1+B3", "D5+Sheet1!B3"}}, paste, "formula moved along");
  // The target differs from the source only in letter case, so it counts as the same sheet and no
  // prefix is added.
  MoveRecord same{"Sheet1", "Sheet1", "sheet1", 0, 0, 0, 0, 1048575, 0, false};
  expect_pairs(
      {{"=A1", "A1048576"}, {"=A1:A2", "A1:A2"}},
      [&](const Expr& e) { return move_formula_references(e, same); }, "same sheet");
  // Row index 5 moved by -6 gives -1, above the first row, so the reference is lost.
  MoveRecord off{"Sheet1", "Sheet1", "Sheet1", 5, 0, 5, 0, -6, 0, false};
  expect_pairs(
      {{"=A6", "#REF!"}}, [&](const Expr& e) { return move_formula_references(e, off); },
      "off the grid");
}

TEST(Transform, UnchangedFormulasKeepTheirText) {
  const auto tree = parse_formula("=sum( a1 , Sheet2!B2 )");
  ASSERT_TRUE(tree.has_value());
  const EditContext context{"Sheet1", "Sheet1",
                            StructuralEdit{0, 0, 0, EditKind::InsertRows, 9, 1}};
  const Expr same = shift_expr_references(*tree, context);
  // An unchanged tree yields no new text, so a caller can keep the formula as typed, with its
  // spaces and lower case. The insertion at row index 9 lies below both references.
  EXPECT_EQ(changed_formula_text(*tree, same), std::nullopt);
  const Expr moved = offset_formula(*tree, 1, 0);
  EXPECT_EQ(changed_formula_text(*tree, moved), "=SUM(A2,Sheet2!B3)");
}

}  // namespace
}  // namespace norva::formula
