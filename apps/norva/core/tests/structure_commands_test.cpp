/*
 * Checks the commands that insert and delete rows and columns, together with the reading of the
 * sheet commands such as adding, renaming or hiding one. Payload tests turn JSON text into command
 * values and stop there. The other tests prepare a workbook directly, apply a command through the
 * document and look at the patch it returns, at the workbook itself and at what undo gives back.
 * Protection tests set the sheet's locks first and then expect the same command to be refused or
 * accepted, depending on those locks and on the styles of the lines it touches.
 */
#include <gtest/gtest.h>

#include "norva/core/doc.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace norva::core {
namespace {

namespace json = platform::json;
using namespace commands;

// Fields follow the order sheet, at, count in both forms. The unknown field "rows" is skipped, and
// column 20000 is read although it lies past the sheet's last column: the reader checks the
// integer type, not the sheet's bounds.
TEST(StructurePayloads, ReadAndRefuse) {
  auto read = [](std::string_view text) {
    return json::read_text(text, read_norva_command_tagged);
  };
  EXPECT_EQ(*read(R"({"type":"insertRows","sheet":0,"at":5,"count":3,"rows":7})"),
            (NorvaCommand{InsertRows{0, 5, 3}}));
  EXPECT_EQ(*read(R"(["deleteCols",1,2,4])"), (NorvaCommand{DeleteCols{1, 2, 4}}));
  EXPECT_EQ(*read(R"({"type":"insertCols","sheet":0,"at":20000,"count":1})"),
            (NorvaCommand{InsertCols{0, 20000, 1}}));
  // Besides missing, repeated and fractional fields, this covers both ends of the u32 range: -1
  // lies below it and 4294967296 is its maximum plus one. An array has to hold exactly three
  // values after its tag.
  for (std::string_view text : {
           R"({"type":"insertRows","sheet":0,"at":5})",
           R"({"type":"deleteRows","sheet":0,"at":5,"count":1,"count":2})",
           R"({"type":"deleteRows","sheet":0,"at":2.0,"count":1})",
           R"({"type":"insertCols","sheet":0,"at":-1,"count":1})",
           R"({"type":"insertCols","sheet":0,"at":4294967296,"count":1})",
           R"(["insertRows",0,1])",
           R"(["insertRows",0,1,2,3])",
       }) {
    EXPECT_FALSE(read(text)) << text;
  }
  auto missing = read(R"({"type":"deleteRows","sheet":0,"count":1})");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().text().find("`at`"), std::string::npos) << missing.error().text();
  // After the tag this array holds two of the three values, and the message names the command and
  // the count it needs.
  auto short_array = read(R"(["deleteRows",0,1])");
  ASSERT_FALSE(short_array);
  EXPECT_NE(short_array.error().text().find("struct variant NorvaCommand::DeleteRows with 3"),
            std::string::npos)
      << short_array.error().text();
}

TEST(SheetPayloads, ReadAndRefuse) {
  auto read = [](std::string_view text) {
    return json::read_text(text, read_norva_command_tagged);
  };
  EXPECT_EQ(*read(R"({"type":"addSheet","name":"Data"})"),
            (NorvaCommand{AddSheet{"Data", std::nullopt}}));
  // For the optional index a null means the same as leaving the field out. The tab color and
  // veryHidden below follow the same rule.
  EXPECT_EQ(*read(R"({"type":"addSheet","name":"Data","index":null})"),
            (NorvaCommand{AddSheet{"Data", std::nullopt}}));
  EXPECT_EQ(*read(R"(["addSheet","Data",2])"), (NorvaCommand{AddSheet{"Data", 2}}));
  EXPECT_EQ(*read(R"({"type":"renameSheet","sheet":1,"name":"Plan"})"),
            (NorvaCommand{RenameSheet{1, "Plan"}}));
  EXPECT_EQ(*read(R"({"type":"moveSheet","sheet":1,"index":0})"), (NorvaCommand{MoveSheet{1, 0}}));
  EXPECT_EQ(*read(R"({"type":"deleteSheet","sheet":3})"), (NorvaCommand{DeleteSheet{3}}));
  EXPECT_EQ(*read(R"({"type":"setSheetTabColor","sheet":1})"),
            (NorvaCommand{SetSheetTabColor{1, std::nullopt}}));
  EXPECT_EQ(*read(R"({"type":"setSheetTabColor","sheet":1,"color":null})"),
            (NorvaCommand{SetSheetTabColor{1, std::nullopt}}));
  // The reader keeps both flags as they are sent and does not settle hidden=false against
  // veryHidden=true.
  EXPECT_EQ(*read(R"({"type":"setSheetHidden","sheet":1,"hidden":false,"veryHidden":true})"),
            (NorvaCommand{SetSheetHidden{1, false, true}}));
  EXPECT_EQ(*read(R"(["setSheetHidden",1,true,null])"),
            (NorvaCommand{SetSheetHidden{1, true, std::nullopt}}));
  // Null is accepted for optional fields only, so a null "hidden" is refused. A sheet number in
  // quotes is not converted, and a color given as a bare name is not read.
  for (std::string_view text : {
           R"({"type":"addSheet"})",
           R"({"type":"addSheet","name":7})",
           R"({"type":"renameSheet","sheet":1})",
           R"({"type":"moveSheet","sheet":1,"index":-1})",
           R"({"type":"deleteSheet","sheet":"1"})",
           R"({"type":"deleteSheet","sheet":1,"sheet":2})",
           R"({"type":"setSheetHidden","sheet":1,"hidden":null})",
           R"({"type":"setSheetTabColor","sheet":1,"color":"red"})",
       }) {
    EXPECT_FALSE(read(text)) << text;
  }
}

// The page learns of the moved lines from the structural entry alone; only other sheets' cells
// are listed.
TEST(StructureCommands, PatchNamesTheEditedSheetOnlyAsStructural) {
  Document doc;
  model::Workbook& wb = doc.workbook();
  ASSERT_TRUE(wb.add_sheet("Other"));
  // Coordinates are sheet, row and column from 0, so this is A5, the cell both formulas refer to.
  // Deleting its row changes a formula on each sheet, but the patch may list just the one on the
  // other sheet.
  ASSERT_TRUE(wb.set_cell_input({0, 4, 0}, "7"));
  ASSERT_TRUE(wb.set_cell_input({0, 6, 0}, "=A5*2"));
  ASSERT_TRUE(wb.set_cell_input({1, 0, 0}, "=Sheet1!A5"));
  auto deleted = doc.apply({DeleteRows{0, 4, 1}});
  ASSERT_TRUE(deleted) << core_error_message(deleted.error());
  ASSERT_EQ(deleted->patch.structural.size(), 1u);
  EXPECT_EQ(deleted->patch.structural[0].kind, StructuralKind::deleteRows);
  for (const PatchSheetCells& sheet : deleted->patch.cells)
    EXPECT_NE(sheet.sheet, 0u);
  EXPECT_EQ(wb.cell_input_text({1, 0, 0}), "=#REF!");

  // Inserting zero columns succeeds as a command without effect and leaves no structural entry in
  // the patch.
  auto nothing = doc.apply({InsertCols{0, 3, 0}});
  ASSERT_TRUE(nothing);
  EXPECT_TRUE(nothing->patch.structural.empty());
}

// Frozen panes and the filter range follow the lines; the page reads both from the sheet list,
// and undo puts the whole former view and filter back.
TEST(StructureCommands, PatchCarriesTheSheetsWhenTheViewOrFilterMoved) {
  Document doc;
  // The view is set on the sheet model directly, so no command stands for it and the first undo
  // below takes back the insertion alone.
  model::SheetModel& sheet = *doc.workbook().sheet_model_mut(0).value();
  sheet.view.frozen_rows = 2;
  sheet.view.pane_row = 2;
  sheet.view.zoom = 120;
  const model::SheetView view = sheet.view;
  auto frozen = doc.apply({InsertRows{0, 0, 3}});
  ASSERT_TRUE(frozen);
  ASSERT_TRUE(frozen->patch.sheets);
  ASSERT_EQ(frozen->patch.sheets->size(), 1u);
  ASSERT_TRUE(frozen->patch.sheets->front().view);
  // Three rows inserted at the top, above the two frozen ones, make 2 + 3 = 5.
  EXPECT_EQ(frozen->patch.sheets->front().view->frozen_rows, 5u);
  auto thawed = doc.undo();
  // Undo returns a result that holds an optional: the first test rules out an error, the second an
  // undo that found nothing to do.
  ASSERT_TRUE(thawed && *thawed);
  EXPECT_TRUE(doc.workbook().sheet_model(0).view == view);
  EXPECT_TRUE((*thawed)->patch.sheets);
  ASSERT_TRUE(doc.redo());
  // Deleting the frozen rows shrinks the panes, which the reversed insertion does not grow again.
  const model::SheetView moved = doc.workbook().sheet_model(0).view;
  // Rows 0 to 5 cover all five frozen rows and one more. Undo therefore has to put back a saved
  // view; inserting six rows would not lead to it.
  ASSERT_TRUE(doc.apply({DeleteRows{0, 0, 6}}));
  EXPECT_FALSE(doc.workbook().sheet_model(0).view == moved);
  ASSERT_TRUE(doc.undo());
  EXPECT_TRUE(doc.workbook().sheet_model(0).view == moved);

  // No column is frozen and no filter is set yet, so this insertion moves neither, and the patch
  // leaves the sheet list out.
  auto beside = doc.apply({InsertCols{0, 4, 1}});
  ASSERT_TRUE(beside);
  EXPECT_FALSE(beside->patch.sheets);
  // The filter starts in column 0 and ends in column 2, so deleting column 1 narrows it, and this
  // time the sheet list is sent.
  doc.workbook().sheet_model_mut(0).value()->auto_filter = model::AutoFilter{10, 0, 20, 2, {}};
  auto filtered = doc.apply({DeleteCols{0, 1, 1}});
  ASSERT_TRUE(filtered);
  EXPECT_TRUE(filtered->patch.sheets);
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(doc.workbook().sheet_model(0).auto_filter, (model::AutoFilter{10, 0, 20, 2, {}}));
}

TEST(StructureCommands, ProtectionRefusesEachEditByItsOwnLock) {
  struct Case {
    const char* label;
    // Each case picks its protection flag through this member pointer. The flag works as a lock:
    // setting it to false permits the edit.
    bool model::SheetProtection::*allow;
    NorvaCommand command;
  };
  const std::vector<Case> cases = {
      {"insert rows", &model::SheetProtection::insert_rows, {InsertRows{0, 1, 1}}},
      {"delete rows", &model::SheetProtection::delete_rows, {DeleteRows{0, 1, 1}}},
      {"insert columns", &model::SheetProtection::insert_columns, {InsertCols{0, 1, 1}}},
      {"delete columns", &model::SheetProtection::delete_columns, {DeleteCols{0, 1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Document doc;
    // A default-built protection has all four of these locks closed, so each command is refused at
    // first.
    ASSERT_TRUE(doc.workbook().set_sheet_protection(0, model::SheetProtection{}));
    auto refused = doc.apply(c.command);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().model_error()->code(), "sheet_protected");
    // Just the case's own lock is opened; the others keep their defaults. A command that looked at
    // another command's lock would still be refused.
    model::SheetProtection open;
    open.*c.allow = false;
    ASSERT_TRUE(doc.workbook().set_sheet_protection(0, open));
    // Lines of unlocked cells only: rows and columns 1 and 2 carry an unlocked line style.
    model::Workbook& wb = doc.workbook();
    model::CellStyle unlocked;
    unlocked.protection.locked = false;
    const StyleId style = wb.intern_style(unlocked);
    for (std::uint32_t line : {1u, 2u}) {
      ASSERT_TRUE(wb.set_row_info(0, line, model::RowInfo{.style = style}));
      ASSERT_TRUE(wb.set_col_info(0, line, model::ColInfo{.style = style}));
    }
    EXPECT_TRUE(doc.apply(c.command));
  }
}

// The delete flags allow deleting lines, not the locked cells in them, in any column or row.
TEST(StructureCommands, ProtectedDeleteRefusesLinesHoldingLockedCells) {
  // Each case pairs a deletion with one locked cell inside the deleted lines, placed far from the
  // sheet's origin so that a check limited to the first rows or columns would miss it.
  struct Case {
    const char* label;
    NorvaCommand command;
    bool rows;
    CellRef locked;
  };
  const std::vector<Case> cases = {
      {"rows, far column", {DeleteRows{0, 1, 2}}, true, {0, 2, model::kLastCol}},
      {"rows, count 0 takes its row", {DeleteRows{0, 2, 0}}, true, {0, 2, 9000}},
      {"columns, far row", {DeleteCols{0, 1, 2}}, false, {0, model::kLastRow, 2}},
      {"columns, count 0 takes its column", {DeleteCols{0, 1, 0}}, false, {0, 70000, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Document doc;
    model::Workbook& wb = doc.workbook();
    model::SheetProtection protection;
    protection.delete_rows = false;
    protection.delete_columns = false;
    ASSERT_TRUE(wb.set_sheet_protection(0, protection));
    model::CellStyle unlocked;
    unlocked.protection.locked = false;
    const StyleId open = wb.intern_style(unlocked);
    for (std::uint32_t line : {1u, 2u}) {
      if (c.rows) {
        ASSERT_TRUE(wb.set_row_info(0, line, model::RowInfo{.style = open}));
      } else {
        ASSERT_TRUE(wb.set_col_info(0, line, model::ColInfo{.style = open}));
      }
    }
    // With unlocked lines the same command goes through, which shows that the later refusal comes
    // from the locked cell alone. The undo brings the lines back before that cell is set.
    ASSERT_TRUE(doc.apply(c.command));
    ASSERT_TRUE(doc.undo());

    model::CellStyle locked;
    locked.protection.locked = true;
    // The cell's own style takes precedence over the unlocked style of its row or column, so this
    // one cell is locked again.
    ASSERT_TRUE(wb.set_cell_style_id(c.locked, wb.intern_style(locked)));
    auto refused = doc.apply(c.command);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().model_error()->code(), "sheet_protected");
    // The style is still found at the same place, so the refused command has not removed the line.
    EXPECT_NE(wb.cell_style_id_in(c.locked), 0u);
  }
}

}  // namespace
}  // namespace norva::core
