/*
 * Checks the reading of R1C1 text from a zero-based base cell. r1c1_to_a1_text is compared with
 * expected A1 texts and with errors and their positions, and parse_r1c1_part and band_to_a1 are
 * tried on single pieces. The last test joins both directions: formula_to_r1c1_text writes a tree
 * and r1c1_to_expr must give the same tree back.
 */
#include "norva/engine_formula/r1c1.hpp"

#include <gtest/gtest.h>

#include "norva/engine_formula/parser.hpp"
#include "tree_gen.hpp"

namespace norva::formula {
namespace {

TEST(R1C1, ConvertsToA1) {
  // A relative part is added to the base: R[1]C[-1] from (4, 4) is row 5, column 3, which prints
  // as D6. Range ends keep their order and their own $ marks, so R1:R[2] from row 4 becomes $1:7.
  const struct {
    const char* text;
    std::uint32_t row, col;
    const char* a1;
  } cases[] = {
      {"=R2C3", 0, 0, "=$C$2"},
      {"=r2c3", 0, 0, "=$C$2"},
      {"=RC", 4, 4, "=E5"},
      {"=R[1]C[-1]", 4, 4, "=D6"},
      {"=R[ +2 ]C", 0, 0, "=A3"},
      {"=R1C1:R2C2", 0, 0, "=$A$1:$B$2"},
      {"=R2", 0, 0, "=$2:$2"},
      {"=R3", 0, 0, "=$3:$3"},
      {"=R1:R[2]", 4, 0, "=$1:7"},
      {"=C1:C3", 0, 0, "=$A:$C"},
      {"=C", 0, 4, "=E:E"},
      {"=R3:C3", 0, 0, "=$3:$3:$C:$C"},
      {"=R0C1+R1048577C1", 0, 0, "=R0C1+R1048577C1"},
      {"=ROUND(R1C1,0)", 0, 0, "=ROUND($A$1,0)"},
      {"=Sheet1!RC", 1, 1, "=Sheet1!B2"},
      {"=\"R1C1\"&'R1C1'!RC", 0, 0, "=\"R1C1\"&'R1C1'!A1"},
      {"=T[RC]+RC2X+R1C1A+C(1)", 0, 0, "=T[RC]+RC2X+R1C1A+C(1)"},
      {"=SUM(R[-1]C:R[-9]C)", 9, 0, "=SUM(A9:A1)"},
      {"=R[]C+R[x]", 0, 0, "=R[]A:A+R[x]"},  // the brackets are copied as they stand
      {"=Straße1+RC", 0, 0, "=Straße1+A1"},
      {"=#REF!+#CALC!", 0, 0, "=#REF!+#CALC!"},
  };
  for (const auto& c : cases) {
    const auto a1 = r1c1_to_a1_text(c.text, c.row, c.col);
    ASSERT_TRUE(a1.has_value()) << c.text << ": " << a1.error().display();
    EXPECT_EQ(*a1, c.a1) << c.text;
  }
}

TEST(R1C1, Errors) {
  const struct {
    const char* text;
    std::uint32_t row, col;
    const char* message;
    // Counted from the = at 0, so the R in =1+R[-5]C is at 3. For a range it is the start of the
    // whole range, even when the second end is at fault, as in R1:R[1048576].
    std::size_t position;
  } cases[] = {
      {"=R1C16385", 0, 0, "reference out of range", 1},
      {"=1+R[-5]C", 2, 0, "reference leaves the sheet", 3},
      {"=RC[-1]", 0, 0, "reference leaves the sheet", 1},
      {"=C[16384]", 0, 0, "reference leaves the sheet", 1},
      {"=R[-9223372036854775808]C", 0, 0, "reference leaves the sheet", 1},
      {"=R1:R[1048576]", 0, 0, "reference leaves the sheet", 1},
  };
  for (const auto& c : cases) {
    const auto a1 = r1c1_to_a1_text(c.text, c.row, c.col);
    ASSERT_FALSE(a1.has_value()) << c.text;
    EXPECT_EQ(a1.error().message, c.message) << c.text;
    EXPECT_EQ(a1.error().position, c.position) << c.text;
  }
  // Twenty digits do not fit in 64 bits, so no coordinate is returned, whereas the smallest 64-bit
  // offset above is read and then reported as leaving the sheet.
  EXPECT_FALSE(parse_r1c1_coordinate("R[99999999999999999999]", 1).has_value());
  EXPECT_EQ(r1c1_to_expr("=R1C1+", 0, 0).error().message, "unexpected end of formula");
}

TEST(R1C1, Parts) {
  const auto cell = parse_r1c1_part("R[2]C3", 0);
  ASSERT_TRUE(cell.has_value());
  EXPECT_EQ(cell->end, 6u);
  EXPECT_EQ(cell->value.kind, R1C1Part::Kind::CellPart);
  // The members are the absolute flag, the zero-based index and the offset; C3 is therefore stored
  // as index 2 with offset 0.
  EXPECT_EQ(cell->value.row, (R1C1Coordinate{false, 0, 2}));
  EXPECT_EQ(cell->value.col, (R1C1Coordinate{true, 2, 0}));
  EXPECT_EQ(parse_r1c1_part("C", 0)->value.kind, R1C1Part::Kind::ColumnsPart);
  EXPECT_EQ(parse_r1c1_part("R5", 0)->value.kind, R1C1Part::Kind::RowsPart);
  for (const char* word : {"ROUND(", "RC2X", "C(", "R1C1A", "R1.", "R_", "Rx", "X1"}) {
    EXPECT_FALSE(parse_r1c1_part(word, 0).has_value()) << word;
  }
  // Just one end of a band is returned, F and not F:F: column 3 + 2 = 5.
  EXPECT_EQ(band_to_a1(parse_r1c1_part("C[2]", 0)->value, 0, 3), "F");
  EXPECT_EQ(band_to_a1(parse_r1c1_part("R", 0)->value, 6, 0), "7");
}

// The R1C1 text of a tree reads back as the same tree from the same base cell.
TEST(R1C1, GeneratedTreesRoundTrip) {
  testing::TreeGenerator generator(7);
  // The corner bases push offsets to their extremes, since from the last cell no relative offset
  // can be positive. As 4 and 5 share no factor, each base meets every generator argument from 1
  // to 5.
  const std::pair<std::uint32_t, std::uint32_t> bases[] = {
      {0, 0}, {4, 2}, {kLastRow, kLastCol}, {1000, 30}};
  for (int i = 0; i < 10000; ++i) {
    const Expr tree = generator.expr(1 + i % 5);
    const auto [row, col] = bases[i % 4];
    const std::string text = formula_to_r1c1_text(tree, row, col);
    const auto back = r1c1_to_expr(text, row, col);
    ASSERT_TRUE(back.has_value()) << text << ": " << back.error().display();
    ASSERT_EQ(*back, tree) << text << " reads back as " << formula_to_text(*back);
  }
}

}  // namespace
}  // namespace norva::formula
