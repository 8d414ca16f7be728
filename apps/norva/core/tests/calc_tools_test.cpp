/*
 * Drives three workbook tools and reads the cells back to check them. The number conversion writes
 * at once through an ExecContext, while the name tools return edit lists that change nothing until
 * apply_cell_edits runs them. Both routes hand back an inverse command, which undo() executes on
 * the same fixture document, so it must run while the sheet is still as the edit left it.
 */
#include "norva/core/calc_tools.hpp"

#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace norva::core {
namespace {

using model::CellRect;

struct CalcToolsFixture : ::testing::Test {
  // An ASSERT in a void helper returns from the helper alone, so the calling test goes on after a
  // failed write.
  void put(std::uint32_t row, std::uint32_t col, std::string_view input) {
    ASSERT_TRUE(wb().set_cell_input({0, row, col}, input)) << input;
  }
  std::string input(std::uint32_t row, std::uint32_t col) {
    return wb().cell_input_text({0, row, col});
  }
  model::Workbook& wb() { return doc.workbook; }

  // Runs an inverse as the history would.
  void undo(const NorvaCommand& inverse) {
    ExecContext ctx{doc};
    ASSERT_TRUE(execute_command(ctx, inverse));
  }

  DocumentWorkbook doc;
};

TEST_F(CalcToolsFixture, ConvertToNumberAndUndo) {
  put(0, 0, "' 12 ");
  put(0, 1, "'12%");
  put(0, 2, "'abc");
  put(1, 0, "'$5");
  put(1, 1, "=A1*2");
  put(1, 2, "'   ");
  ExecContext ctx{doc};
  // Corners are zero-based {r0, c0, r1, c1}: A1:C1 and A2:C2, so the formula in B2 is inside the
  // converted area.
  const CellRect rects[] = {{0, 0, 0, 2}, {1, 0, 1, 2}};
  auto done = convert_to_number(ctx, 0, rects);
  ASSERT_TRUE(done) << core_error_message(done.error());
  EXPECT_EQ(input(0, 0), "12");
  // "12%" becomes the number 0.12, so the value is compared here and not the input text.
  EXPECT_EQ(wb().cell_value_at({0, 0, 1}).number(), 0.12);
  EXPECT_EQ(input(0, 2), "abc");
  EXPECT_EQ(input(1, 0), "5");
  EXPECT_EQ(wb().cell_value_at({0, 1, 1}).number(), 24);
  ASSERT_TRUE(done->inverse);
  undo(*done->inverse);
  // Undo has to bring back the exact text, with its spaces, percent sign and currency sign.
  EXPECT_EQ(wb().cell_value_at({0, 0, 0}).as_text(), " 12 ");
  EXPECT_EQ(wb().cell_value_at({0, 0, 1}).as_text(), "12%");
  EXPECT_EQ(wb().cell_value_at({0, 1, 0}).as_text(), "$5");
}

TEST_F(CalcToolsFixture, ConvertToNumberChecksItsRectangles) {
  put(0, 0, "'1");
  ExecContext ctx{doc};
  const struct {
    CellRect rect;
    CoreError error;
  } cases[] = {
      {{0, 0, 1'048'575, 16'383}, model::ModelError::range_too_large()},
      {{0, 0, 0, 16'384}, model::ModelError::invalid_range()},
      {{3, 0, 2, 0}, model::ModelError::invalid_range()},
  };
  for (const auto& c : cases) {
    // The good rectangle comes first on purpose: A1 still reading '1 afterwards shows that a bad
    // later rectangle stops the conversion before anything is written.
    const CellRect rects[] = {{0, 0, 0, 0}, c.rect};
    // The range check may answer with the model's error of the same message.
    EXPECT_EQ(core_error_message(convert_to_number(ctx, 0, rects).error()),
              core_error_message(c.error));
    EXPECT_EQ(input(0, 0), "'1");
  }
  // The sheet index is checked even when there are no rectangles to convert.
  EXPECT_EQ(convert_to_number(ctx, 4, {}).error(), CoreError(CoreError::UnknownSheet{4}));
}

TEST_F(CalcToolsFixture, ApplyNamesReplacesMatchingReferences) {
  ASSERT_TRUE(wb().define_name({"Total", std::nullopt, "Sheet1!$A$1:$A$3", {}, false, {}}));
  ASSERT_TRUE(wb().define_name({"Same", std::nullopt, "Sheet1!$A$1:$A$3", {}, false, {}}));
  ASSERT_TRUE(wb().define_name({"Rate", std::nullopt, "Sheet1!$B$1", {}, false, {}}));
  ASSERT_TRUE(wb().define_name({"Whole", std::nullopt, "Sheet1!$A:$A", {}, false, {}}));
  put(5, 0, "=SUM($A$1:$A$3)*$B$1");
  put(6, 0, "=SUM(A1:A3)+B1");
  put(7, 0, "=SUM($A:$A)");
  // "total" matches Total without regard to case, and the formula gets the defined spelling. Total
  // and Same share a target, and Total is the one used. The undefined "missing" is passed over
  // without an error.
  const std::vector<std::string> names = {"total", "same", "Rate", "Whole", "missing"};
  // The one-cell selection A1 still reaches rows 5 and 6, so it stands for the whole sheet. With
  // false, a reference must match the name's $ signs, which leaves A1:A3 alone.
  auto strict = apply_names_edits(wb(), 0, {0, 0, 0, 0}, names, false);
  ASSERT_TRUE(strict);
  EXPECT_EQ(*strict, (std::vector<CellEdit>{{0, 5, 0, "=SUM(Total)*Rate"}}));
  auto loose = apply_names_edits(wb(), 0, {0, 0, 0, 0}, names, true);
  EXPECT_EQ(loose->size(), 2u);
  EXPECT_EQ((*loose)[1], (CellEdit{0, 6, 0, "=SUM(Total)+Rate"}));
  // A selection limits the formulas, and its block is what the pre-check tests.
  auto selected = apply_names_edits(wb(), 0, {6, 0, 7, 0}, names, true);
  // Row 7 is selected but yields no edit, so the block shrinks to row 6.
  EXPECT_EQ(edits_block(*selected), (CellRect{6, 0, 6, 0}));
  EXPECT_EQ(core_error_message(apply_names_edits(wb(), 0, {0, 0, 4096, 1024}, names, true).error()),
            core_error_message(model::ModelError::range_too_large()));

  ExecContext ctx{doc};
  auto done = apply_cell_edits(ctx, *loose);
  ASSERT_TRUE(done);
  EXPECT_EQ(input(6, 0), "=SUM(Total)+Rate");
  undo(*done->inverse);
  EXPECT_EQ(input(5, 0), "=SUM($A$1:$A$3)*$B$1");
  EXPECT_EQ(input(6, 0), "=SUM(A1:A3)+B1");
}

TEST_F(CalcToolsFixture, PastedNamesAreTextAndUndoClearsThem) {
  ASSERT_TRUE(wb().define_name({"Beta", std::nullopt, "1+1", {}, false, {}}));
  auto edits = paste_name_list_edits(wb(), 0, 2, 3);
  ASSERT_TRUE(edits);
  ExecContext ctx{doc};
  auto done = apply_cell_edits(ctx, *edits);
  ASSERT_TRUE(done);
  // The definition lands one column right of the name as the text "=1+1", not as a formula giving
  // 2.
  EXPECT_EQ(wb().cell_value_at({0, 2, 4}).as_text(), "=1+1");
  undo(*done->inverse);
  EXPECT_EQ(input(2, 3), "");
  EXPECT_EQ(input(2, 4), "");
  // At the grid's last row the second name falls outside it and stops the command.
  ASSERT_TRUE(wb().define_name({"Gamma", std::nullopt, "2", {}, false, {}}));
  auto last = paste_name_list_edits(wb(), 0, model::kLastRow, 0);
  // Each name takes two edits, so index 2 is the second name's first cell.
  EXPECT_EQ((*last)[2].row, model::kLastRow + 1);
  EXPECT_FALSE(apply_cell_edits(ctx, *last));
}

}  // namespace
}  // namespace norva::core
