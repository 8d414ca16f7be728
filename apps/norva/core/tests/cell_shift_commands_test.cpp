/*
 * Checks the insertCells and deleteCells commands from their JSON form to their undo. The first
 * test covers parsing alone; the others build commands directly, pass them to Document::apply and
 * compare the workbook, the returned patch and the entry left on the undo stack. Starting cells
 * are written straight to the workbook, so the command under test is what doc.undo() takes back.
 */
#include <gtest/gtest.h>

#include "norva/core/cell_commands.hpp"
#include "norva/core/doc.hpp"
#include "norva/core/merge_commands.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"

#include "read_command.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace norva::core {
namespace {

namespace json = platform::json;
using namespace commands;

TEST(CellShiftPayloads, ReadEachDirectionOfItsOwnCommand) {
  EXPECT_EQ(*read_command(
                R"({"type":"insertCells","sheet":0,"r0":2,"c0":1,"r1":4,"c1":1,"shift":"down"})"),
            (NorvaCommand{InsertCells{0, 2, 1, 4, 1, InsertShiftDirection::down}}));
  // Object fields may come in any order, and the unknown "extra" field is skipped whatever it
  // holds.
  EXPECT_EQ(
      *read_command(R"({"type":"deleteCells","shift":"up","sheet":1,"r0":0,"c0":0,"r1":0,"c1":3,
                      "extra":[1,{}]})"),
      (NorvaCommand{DeleteCells{1, 0, 0, 0, 3, DeleteShiftDirection::up}}));
  // The array form is positional after the command name: sheet 0, r0 1, c0 2, r1 3, c1 4, then the
  // direction.
  EXPECT_EQ(*read_command(R"(["deleteCells",0,1,2,3,4,"left"])"),
            (NorvaCommand{DeleteCells{0, 1, 2, 3, 4, DeleteShiftDirection::left}}));
  // A direction may also be written as an object with the variant as its key and null as its
  // value.
  EXPECT_EQ(*read_command(R"({"type":"insertCells","sheet":0,"r0":0,"c0":0,"r1":0,"c1":0,
                      "shift":{"right":null}})"),
            (NorvaCommand{InsertCells{0, 0, 0, 0, 0, InsertShiftDirection::right}}));
  // A reversed rectangle reads; the core refuses it.
  EXPECT_EQ(*read_command(R"(["insertCells",0,5,0,1,0,"down"])"),
            (NorvaCommand{InsertCells{0, 5, 0, 1, 0, InsertShiftDirection::down}}));

  struct Case {
    std::string_view text;
    // A fragment that must occur in the error text, not the whole message.
    std::string_view fault;
  };
  // Insert accepts right or down and delete accepts left or up, with case mattering. In the array
  // form the element counts leave out the command name: sheet, four corners and shift make 6. Too
  // few elements and too many give different errors.
  const Case cases[] = {
      {R"({"type":"insertCells","sheet":0,"r0":2,"c0":1,"r1":4,"c1":1})", "missing field `shift`"},
      {R"({"type":"insertCells","sheet":0,"r0":2,"c0":1,"r1":4,"c1":1,"shift":"left"})",
       "unknown variant `left`, expected `right` or `down`"},
      {R"({"type":"insertCells","sheet":0,"r0":2,"c0":1,"r1":4,"c1":1,"shift":"Down"})",
       "unknown variant `Down`"},
      {R"({"type":"deleteCells","sheet":0,"r0":2,"c0":1,"r1":4,"c1":1,"shift":"right"})",
       "unknown variant `right`, expected `left` or `up`"},
      {R"({"type":"deleteCells","sheet":0,"r0":2,"c0":1,"r1":4,"c1":1,"shift":0})", "invalid type"},
      {R"({"type":"deleteCells","sheet":0,"r0":2,"c0":1,"r1":4,"c1":1,"shift":null})",
       "invalid type"},
      {R"({"type":"deleteCells","sheet":0,"r0":2,"r0":2,"c0":1,"r1":4,"c1":1,"shift":"up"})",
       "duplicate field `r0`"},
      {R"({"type":"insertCells","sheet":0,"r0":-1,"c0":1,"r1":4,"c1":1,"shift":"down"})",
       "invalid value"},
      {R"(["insertCells",0,1,2,3,4])", "struct variant NorvaCommand::InsertCells with 6 elements"},
      {R"(["deleteCells",0,1,2,3,4,"up",5])", "fewer elements in array"},
      {R"(["unmergeCells",0,1,2])", "struct variant NorvaCommand::UnmergeCells with 5 elements"},
  };
  for (const Case& c : cases) {
    auto fault = read_command(c.text);
    ASSERT_FALSE(fault) << c.text;
    EXPECT_NE(fault.error().text().find(c.fault), std::string::npos)
        << c.text << ": " << fault.error().text();
  }
}

struct CellShiftTest : ::testing::Test {
  // "Other" must exist before the formula is written to it, as it becomes sheet 1. Its A1 points
  // at Sheet1!B4, which holds 4, so each test can see whether a reference on another sheet follows
  // a moved cell.
  void SetUp() override {
    ASSERT_TRUE(wb().add_sheet("Other"));
    for (const auto& [row, col, input] :
         std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>>{
             {0, 0, "a"}, {1, 1, "b"}, {2, 2, "c"}, {3, 1, "4"}, {3, 3, "d"}}) {
      ASSERT_TRUE(wb().set_cell_input({0, row, col}, input)) << input;
    }
    ASSERT_TRUE(wb().set_cell_input({1, 0, 0}, "=Sheet1!B4*2"));
  }
  model::Workbook& wb() { return doc.workbook(); }
  Document doc;
};

// Deleting B2:C3 up moves column B and C below it up by two; A and D stay; the cells come back
// on undo, and the formula that followed the moved cell follows it back without a copy of it.
TEST_F(CellShiftTest, DeleteUpMovesOnlyTheBandAndUndoes) {
  auto done = doc.apply({DeleteCells{0, 1, 1, 2, 2, DeleteShiftDirection::up}});
  ASSERT_TRUE(done) << core_error_message(done.error());
  // B4 is at row 3; taking out two rows of the band puts it at row 3 - 2 = 1, which is B2.
  EXPECT_EQ(wb().cell_input_text({0, 1, 1}), "4");
  EXPECT_EQ(wb().cell_input_text({0, 0, 0}), "a");
  EXPECT_EQ(wb().cell_input_text({0, 3, 3}), "d");
  EXPECT_EQ(wb().cell_input_text({1, 0, 0}), "=Sheet1!B2*2");
  // The shift is one structural entry: it starts at row 1 and spans 2 rows. The cell list holds
  // just the rewritten formula on sheet 1, not the cells that moved.
  ASSERT_EQ(done->patch.structural.size(), 1u);
  EXPECT_EQ(done->patch.structural[0].kind, StructuralKind::shiftCells);
  EXPECT_EQ(done->patch.structural[0].at, 1u);
  EXPECT_EQ(done->patch.structural[0].count, 2u);
  ASSERT_EQ(done->patch.cells.size(), 1u);
  EXPECT_EQ(done->patch.cells[0].sheet, 1u);

  // This refers to the entry on the undo stack itself, so everything read through it comes before
  // doc.undo().
  const NorvaCommand& inverse = doc.undo_stack().back();
  const auto* parts = std::get_if<Compound>(&inverse.payload);
  ASSERT_NE(parts, nullptr);
  ASSERT_EQ(parts->commands.size(), 2u);
  // The order of the two parts matters: the insertion reopens the gap first, then the restore
  // fills it. The other way round, the insertion would push the restored cells down.
  EXPECT_EQ(parts->commands[0],
            (NorvaCommand{InsertCells{0, 1, 1, 2, 2, InsertShiftDirection::down}}));
  // The removed band comes back as one block of what it held: "b" at B2 and "c" at C3.
  const auto* restore = std::get_if<RestoreCells>(&parts->commands[1].payload);
  ASSERT_NE(restore, nullptr);
  ASSERT_NE(restore->block, nullptr);
  const formula::CellBlock& band = restore->block->cells;
  EXPECT_EQ(band.area, (formula::SheetRect{0, 1, 1, 2, 2}));
  ASSERT_EQ(band.columns.size(), 2u);
  // Column and row run together along the diagonal: at 0 is column 1, row 1 with "b", and at 1 is
  // column 2, row 2 with "c". The empty corners B3 and C2 have no entry.
  for (std::size_t at = 0; at < 2; ++at) {
    const formula::BlockColumn& column = band.columns[at];
    EXPECT_EQ(column.col, 1 + at);
    ASSERT_EQ(column.cells.size(), 1u);
    EXPECT_EQ(column.cells[0].row, 1 + at);
    ASSERT_TRUE(column.cells[0].value.is_text());
    EXPECT_EQ(column.cells[0].value.as_text(), at == 0 ? "b" : "c");
  }

  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(wb().cell_input_text({0, 1, 1}), "b");
  EXPECT_EQ(wb().cell_input_text({0, 2, 2}), "c");
  EXPECT_EQ(wb().cell_input_text({0, 3, 1}), "4");
  EXPECT_EQ(wb().cell_input_text({1, 0, 0}), "=Sheet1!B4*2");
}

TEST_F(CellShiftTest, OneCellShiftIsStillACellShift) {
  auto done = doc.apply({InsertCells{0, 5, 5, 5, 5, InsertShiftDirection::right}});
  ASSERT_TRUE(done);
  ASSERT_EQ(done->patch.structural.size(), 1u);
  EXPECT_EQ(done->patch.structural[0].kind, StructuralKind::shiftCells);
  // An insertion here overwrites nothing, so its inverse is a plain deletion with no Compound and
  // no restore part.
  EXPECT_EQ(doc.undo_stack().back(),
            (NorvaCommand{DeleteCells{0, 5, 5, 5, 5, DeleteShiftDirection::left}}));
}

// Whole rows across a vertical shift are a row insertion; the same rectangle shifted right is not.
TEST_F(CellShiftTest, WholeLinesAcrossTheShiftAreALineEdit) {
  // Rows 0 to 2 over the full width become a row insertion, and the inverse is DeleteRows with
  // first row 0 and count 3. "a" therefore moves from row 0 to row 3.
  auto rows = doc.apply({InsertCells{0, 0, 0, 2, model::kLastCol, InsertShiftDirection::down}});
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->patch.structural.size(), 1u);
  EXPECT_EQ(rows->patch.structural[0].kind, StructuralKind::insertRows);
  EXPECT_EQ(doc.undo_stack().back(), (NorvaCommand{DeleteRows{0, 0, 3}}));
  EXPECT_EQ(wb().cell_input_text({0, 3, 0}), "a");

  // The same rule holds sideways: column 3 from the first row to the last, shifted left, is a
  // column deletion.
  auto cols = doc.apply({DeleteCells{0, 0, 3, model::kLastRow, 3, DeleteShiftDirection::left}});
  ASSERT_TRUE(cols);
  EXPECT_EQ(cols->patch.structural[0].kind, StructuralKind::deleteCols);
}

// A merge below the insertion point blocks the shift only when it sticks out of the band; one
// above it never does.
TEST_F(CellShiftTest, MergesBlockOnlyWhenTheShiftWouldCutThem) {
  const NorvaCommand command{InsertCells{0, 1, 1, 1, 2, InsertShiftDirection::down}};
  // The band is columns 1 to 2, and this merge runs on to column 3, so moving its first two
  // columns down would tear it.
  ASSERT_TRUE(wb().add_merge(0, {4, 1, 4, 3}));
  auto refused = doc.apply(command);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().model_error()->code(), "shift_merged");

  // Replaces the earlier merge with one that fits the band and one above the insertion row. One
  // inserted row moves the first from row 4 to row 5 and leaves the other at row 0.
  ASSERT_TRUE(wb().set_merges(0, {{4, 1, 4, 2}, {0, 1, 0, 2}}));
  auto moved = doc.apply(command);
  ASSERT_TRUE(moved) << core_error_message(moved.error());
  // Merges are listed from the top of the sheet down, though the lower one was set first.
  EXPECT_EQ(copy_sheet_merges(wb(), 0), (std::vector<CellRect>{{0, 1, 0, 2}, {5, 1, 5, 2}}));
  ASSERT_EQ(moved->patch.merges.size(), 1u);
  // The patch carries the sheet's full merge list, including the merge that did not move.
  EXPECT_EQ(moved->patch.merges[0].merges, copy_sheet_merges(wb(), 0));
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(copy_sheet_merges(wb(), 0), (std::vector<CellRect>{{0, 1, 0, 2}, {4, 1, 4, 2}}));
}

// A table that reaches the edit line blocks the shift of cells in its columns, also when it
// starts above; one that ends above the line does not.
TEST_F(CellShiftTest, TablesInTheWayBlockTheShift) {
  model::SheetModel& sheet = *wb().sheet_model_mut(0).value();
  // The table covers rows 10 to 20 and columns 4 to 5. The refused insertion at row 15 touches it
  // in column 5 alone, which is enough.
  sheet.tables.push_back({1, "Table1", 10, 4, 20, 5});
  auto refused = doc.apply({InsertCells{0, 15, 5, 15, 6, InsertShiftDirection::down}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().model_error()->code(), "shift_table");
  EXPECT_EQ(refused.error().model_error()->message(),
            "This operation is not allowed. The operation is attempting to shift cells in a table "
            "or filtered range on your worksheet.");
  // Row 21 is the first row below the table, and columns 6 to 7 in the next case start just right
  // of it, so both insertions pass at the very edge.
  EXPECT_TRUE(doc.apply({InsertCells{0, 21, 5, 21, 6, InsertShiftDirection::down}}));
  EXPECT_TRUE(doc.apply({InsertCells{0, 15, 6, 15, 7, InsertShiftDirection::down}}));
}

// A shift through a spilled array moves or drops its pieces; the array spills again from its
// anchor, and undo gives back the same sheet with the same results.
TEST(CellShiftArrays, SpillsCutByAShiftComeBackOnUndo) {
  Document doc;
  model::Workbook& wb = doc.workbook();
  // SEQUENCE(4) fills A1:A4 with 1 to 4, B2 spills 4 and 6 into B2:B3, and A7 sums to 10.
  ASSERT_TRUE(wb.set_cell_input({0, 0, 0}, "=SEQUENCE(4)"));
  ASSERT_TRUE(wb.set_cell_input({0, 1, 1}, "=A2:A3*2"));
  ASSERT_TRUE(wb.set_cell_input({0, 6, 0}, "=SUM(A1:A4)"));
  const model::WorkbookSnapshot original = model::workbook_to_snapshot(wb);
  // Each command starts from the original sheet because the one before it was undone. The four
  // cases push spilled cells down, delete a spilled cell, delete the anchor A1 itself, and push
  // row 2 of both arrays to the right.
  for (const NorvaCommand& command : {
           NorvaCommand{InsertCells{0, 1, 0, 2, 0, InsertShiftDirection::down}},
           NorvaCommand{DeleteCells{0, 1, 0, 1, 0, DeleteShiftDirection::up}},
           NorvaCommand{DeleteCells{0, 0, 0, 0, 0, DeleteShiftDirection::left}},
           NorvaCommand{InsertCells{0, 2, 0, 2, 1, InsertShiftDirection::right}},
       }) {
    // Names the running command in a failure message, since all cases share the same checks.
    SCOPED_TRACE(command_tag(command.kind()));
    auto done = doc.apply(command);
    ASSERT_TRUE(done) << core_error_message(done.error());
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(model::workbook_to_snapshot(wb), original);
    // The recalculated results are read as well: A3 is the third spilled value, and A7 is 1 + 2 +
    // 3 + 4 = 10.
    EXPECT_EQ(wb.cell_value_at({0, 2, 0}).number(), 3);
    EXPECT_EQ(wb.cell_value_at({0, 6, 0}).number(), 10);
  }
}

}  // namespace
}  // namespace norva::core
