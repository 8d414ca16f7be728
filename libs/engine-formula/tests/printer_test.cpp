/*
 * Checks how formula trees become text and how that text is read back. Table tests parse a formula
 * with parse_formula, print it in A1 or R1C1 form and compare the result with the expected text,
 * while trees built by hand go straight to the printer. Another test covers the smaller rules for
 * column letters, cell addresses, sheet quoting and names. The last test closes the loop by
 * parsing printed text and comparing the result with the tree it came from.
 */
#include <gtest/gtest.h>

#include "norva/engine_formula/ast.hpp"
#include "norva/engine_formula/parser.hpp"
#include "tree_gen.hpp"

namespace norva::formula {
namespace {

// The expected text has no leading =. Equal operators group to the left, so (1-2)-3 prints as
// 1-2-3, while 1-(2-3) and 2^(3^2) keep their parentheses. The minus sign binds tighter than ^, so
// (-2)^2 becomes -2^2 but -(2^2) must stay as it is. Ends of a band are put in order and each $
// moves with its own column: C:$A becomes $A:C.
TEST(Printer, CanonicalText) {
  const struct {
    const char* text;
    const char* canonical;
  } cases[] = {
      {"=sum( a1 , $B$2:c3 )", "SUM(A1,$B$2:C3)"},
      {"='My Sheet'!A1", "'My Sheet'!A1"},
      {"='O''Brien'!A1", "'O''Brien'!A1"},
      {"='2024'!A1", "'2024'!A1"},
      {"='R2'!A1+'AB12'!A1+Sheet1!A1", "'R2'!A1+'AB12'!A1+Sheet1!A1"},
      {"='Jan:Mar 2'!A1", "'Jan:Mar 2'!A1"},
      {"=Jan:Mar!A1:B2", "Jan:Mar!A1:B2"},
      {"=TRUE!A1+Q4.Total!A1+ABCD1!A1", "TRUE!A1+Q4.Total!A1+ABCD1!A1"},
      {"=1e15", "1E+15"},
      {"=123456789012345", "123456789012345"},
      {"=0.000001", "0.000001"},
      {"=0.0000001", "1E-7"},
      {"=0.30000000000000004", "0.30000000000000004"},
      {"=1.2345e300", "1.2345E+300"},
      {"=2.5e-7", "2.5E-7"},
      {"=(1+2)*3", "(1+2)*3"},
      {"=1-(2-3)", "1-(2-3)"},
      {"=(1-2)-3", "1-2-3"},
      {"=2^(3^2)", "2^(3^2)"},
      {"=(A1+1)%", "(A1+1)%"},
      {"=-(2^2)", "-(2^2)"},
      {"=-2^2", "-2^2"},
      {"=(-2)^2", "-2^2"},
      {"=A1:INDEX(B:B,3)", "A1:INDEX(B:B,3)"},
      {"=A1:(B2)", "A1:(B2)"},
      {"=((A1,B1),C1)", "(A1,B1,C1)"},
      {"=(A1,(B1,C1))", "(A1,(B1,C1))"},
      {"=(A1) (B1 C1)", "(A1) (B1 C1)"},
      {"=LAMBDA(x,x+1)(5)", "LAMBDA(x,x+1)(5)"},
      {"=_xlinvoke(f,5)", "_XLINVOKE(f,5)"},
      {"=_xlinvoke()", "_XLINVOKE()"},
      {"=IF(A1,,2)", "IF(A1,,2)"},
      {"={1,2;\"a\",TRUE}", "{1,2;\"a\",TRUE}"},
      {"=\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\""},
      {"=C:$A", "$A:C"},
      {"=$5:$5", "$5:$5"},
      {"=Sales[[#This Row],[Amount]]", "Sales[@Amount]"},
      {"=Sales[@[Unit Price]]", "Sales[@[Unit Price]]"},
      {"=Sales[[#Data],[#Headers]]", "Sales[[#Headers],[#Data]]"},
      {"=Sales[[#All],[#Totals]]", "Sales[#All]"},
      {"=Sales[#this   row]", "Sales[@]"},
      {"=Sales[ #All ]", "Sales[#All]"},
      {"=T[[Q1 '[est']]]", "T[Q1 '[est']]"},
      {"=T[[A]:[B]]", "T[[A]:[B]]"},
      {"=[@[A]:[B]]", "[@[A]:[B]]"},
      {"=T[['#x]]", "T['#x]"},
      {"=T[[@x]]", "T[[@x]]"},
      {"=T[[ ]]", "T[[ ]]"},
      {"=T[]", "T[]"},
      {"=@A1%", "@A1%"},
      {"=+A1", "+A1"},
      {"=A1:B2 C1", "A1:B2 C1"},
      // A right side that starts with a text, an array or an error keeps its parentheses.
      {"=(A1:B2) (\"s\":TRUE)", "(A1:B2) (\"s\":TRUE)"},
      {"=(A1) ({1}:A2)", "(A1) ({1}:(A2))"},
      {"=[@q] (#REF!:A2)", "[@q] (#REF!:(A2))"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_formula(c.text);
    // A failed parse has to end the test here, since the next line dereferences the result. The
    // streamed message, with its error() call, is evaluated only on failure.
    ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error().display();
    EXPECT_EQ(formula_to_text(*parsed), c.canonical) << c.text;
  }
}

TEST(Printer, TreesOnlyTheParserWouldNotBuild) {
  const Expr two = Expr::number(2);
  EXPECT_EQ(formula_to_text(Expr::binary(BinaryOp::Pow, Expr::unary(UnaryOp::Neg, two), two)),
            "-2^2");
  EXPECT_EQ(formula_to_text(Expr::unary(UnaryOp::Neg, Expr::binary(BinaryOp::Pow, two, two))),
            "-(2^2)");
  const Expr a1 = Expr::reference(RangeRef{std::nullopt, std::nullopt, CellAddress{0, 0}});
  EXPECT_EQ(formula_to_text(Expr::unary(UnaryOp::Spill, Expr::unary(UnaryOp::Spill, a1))),
            "(A1#)#");
  EXPECT_EQ(formula_to_text(Expr::number(std::numeric_limits<double>::infinity())), "#NUM!");
  EXPECT_EQ(formula_to_text(Expr::array({})), "{}");
  // With the last member true the row item is written out in full, while Sales[[#This
  // Row],[Amount]] in the table above parses to a tree that prints with the short @.
  StructuredRef explicit_row{{TableItem::ThisRow}, "T", "Qty", std::nullopt, true};
  EXPECT_EQ(structured_ref_text(explicit_row), "T[[#This Row],[Qty]]");
}

TEST(Printer, R1C1Text) {
  // The zero-based row and col are the cell that relative parts are measured from. For B3 from (0,
  // 0) the offsets are 2 - 0 and 1 - 0, giving R[2]C[1]; a zero offset drops its brackets, so A1
  // from there is RC. Parts with a $ ignore the base and count from 1, so $A$1 from (5, 5) is
  // R1C1. A band with equal ends is written once: B:B gives C[1].
  const struct {
    const char* text;
    std::uint32_t row, col;
    const char* r1c1;
  } cases[] = {
      {"=A1", 0, 0, "RC"},
      {"=B3", 0, 0, "R[2]C[1]"},
      {"=$A$1", 5, 5, "R1C1"},
      {"=B:B", 0, 0, "C[1]"},
      {"=A:C", 0, 1, "C[-1]:C[1]"},
      {"=$A:$A", 0, 9, "C1"},
      {"=2:2", 3, 0, "R[-2]"},
      {"=$1:$5", 3, 0, "R1:R5"},
      {"=A1:B2+Sheet1!A1", 1, 1, "R[-1]C[-1]:RC+Sheet1!R[-1]C[-1]"},
      {"=SUM(A$1:A1)", 9, 0, "SUM(R1C:R[-9]C)"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_formula(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(formula_to_r1c1_text(*parsed, c.row, c.col), c.r1c1) << c.text;
  }
}

TEST(Printer, AddressAndNameRules) {
  // Single letters fill columns 0 to 25 and the 26 * 26 pairs fill 26 to 701, so 702 is the first
  // with three letters.
  const std::pair<std::uint32_t, const char*> letters[] = {
      {0, "A"}, {25, "Z"}, {26, "AA"}, {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"}};
  for (const auto& [col, text] : letters)
    EXPECT_EQ(column_letters(col), text);

  EXPECT_EQ(parse_cell_address("$b$2"), (CellAddress{1, 1, true, true}));
  EXPECT_EQ(parse_cell_address("xfd1048576"), (CellAddress{kLastRow, kLastCol, false, false}));
  for (const char* bad : {"XFE1", "A0", "A1048577", "A", "1", "A1B", "$$A1", "A$$1", ""}) {
    EXPECT_FALSE(parse_cell_address(bad).has_value()) << bad;
  }
  // Leading zeros are accepted and the result is zero-based, 7 - 1 = 6, but a sign is refused.
  EXPECT_EQ(parse_row_number("007"), 6u);
  EXPECT_FALSE(parse_row_number("+1").has_value());

  for (const char* yes : {"R", "R1", "RC", "R1C", "r2c3", "RC12"})
    EXPECT_TRUE(looks_like_r1c1(yes));
  for (const char* no : {"C1", "R1X", "RC1A", ""})
    EXPECT_FALSE(looks_like_r1c1(no));

  // abc123 needs quotes because it reads as a cell, ABC lying before the last column XFD; ABCD1
  // below stays bare because no column has four letters.
  for (const char* quoted : {"", "My Sheet", "O'Brien", "2024", "A1", "abc123", "Q4", "R", "RC",
                             "R1C1", "Ärger", "a-b"}) {
    EXPECT_TRUE(sheet_needs_quotes(quoted)) << quoted;
  }
  for (const char* bare : {"Sheet1", "Data_2024", "Q4.Total", "ABCD1", "TRUE", "C", "_x"}) {
    EXPECT_FALSE(sheet_needs_quotes(bare)) << bare;
  }

  // XFE1, A0 and A1048577 are free to be names because each lies just outside the columns or rows
  // of a sheet.
  for (const char* name :
       {"Rate", "_x", "\\path", "Tax.Rate?", "Straße", "XFE1", "A0", "A1048577", "x²", "Tax"}) {
    EXPECT_TRUE(is_valid_name(name)) << name;
  }
  // c0 is refused while A0 above is accepted, so a C followed by digits is turned down even where
  // it is no cell address.
  for (const char* name : {"1st", "A1", "$B$2", "xfd1048576", "R1C1", "RC", "C", "r", "true", "C12",
                           "c0", "a b", "", ".x"}) {
    EXPECT_FALSE(is_valid_name(name)) << name;
  }
  EXPECT_EQ(strip_xlpm_prefix("_XLPM.rate"), "rate");
  EXPECT_EQ(strip_xlpm_prefix("_xlpmrate"), "_xlpmrate");
  EXPECT_TRUE(is_valid_name(std::string(255, 'n')));
  EXPECT_FALSE(is_valid_name(std::string(256, 'n')));
  EXPECT_TRUE(is_valid_name("n" + std::string(127, 'a') + "\xC3\xA9"));  // counted in characters
}

TEST(Printer, ReferencesInTextOrder) {
  // The array, the name and the table reference give no entry, and range_text gets just the range,
  // so D4 appears without its sheet.
  const auto parsed = parse_formula("=SUM(B2,{1},-A1:C3)+Sheet2!D4+Name+T[x]");
  ASSERT_TRUE(parsed.has_value());
  std::string texts;
  for (const RangeRef* ref : formula_references(*parsed))
    texts += range_text(ref->range) + " ";
  EXPECT_EQ(texts, "B2 A1:C3 D4 ");
}

// print then parse gives back the tree, and the canonical text is a fixed point.
TEST(Printer, GeneratedTreesRoundTrip) {
  testing::TreeGenerator generator(20261218);
  for (int i = 0; i < 20000; ++i) {
    const Expr tree = generator.expr(1 + i % 6);
    const std::string text = formula_to_text(tree);
    const auto parsed = parse_formula(text);
    // The printed text has no leading =, so the loop also relies on the parser accepting a formula
    // without one.
    ASSERT_TRUE(parsed.has_value()) << text << ": " << parsed.error().display();
    ASSERT_EQ(*parsed, tree) << text << " reads back as " << formula_to_text(*parsed);
  }
}

}  // namespace
}  // namespace norva::formula
