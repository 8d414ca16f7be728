/*
 * Tests the commands that act on whole sheets, from their JSON payloads to their undo.
 * read_command turns a text into a NorvaCommand, Document::apply carries it out and answers with a
 * patch or an error, and the undo stack holds the inverse command. Most tests compare three things
 * after a step: the workbook, the patch that lists what changed, and the state after undo and
 * redo. Where a whole workbook must come back, workbook_image is taken before and after and the
 * images are compared. The fixture gives its tests a fresh document with two linked sheets, while
 * the rename tests build their own.
 */
#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "norva/core/doc.hpp"
#include "norva/core/document_dispatch.hpp"
#include "norva/model_sheet/sparkline.hpp"
#include "norva/platform/json_read.hpp"

#include "read_command.hpp"
#include "workbook_image.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace norva::core {
namespace {

namespace json = platform::json;
using namespace commands;

// Gives the stable name of an error, such as "duplicate_sheet", so that tests needn't depend on
// the wording of messages.
std::string_view code_of(const CoreError& error) {
  return error_code_name(core_error_code(error));
}

// Returns "read" for a text that is accepted, so a row in the refusal table that unexpectedly
// reads shows up as a plain mismatch.
std::string fault(std::string_view text) {
  auto command = read_command(text);
  return command ? "read" : command.error().text();
}

// Reading checks form and types, not whether the values make sense: a zoom of 500 reads here and
// is refused only when the command is applied.
TEST(SheetViewPayloads, Read) {
  // In the array form, optional values at the end may be left out, so ["setFreeze",0,2,3,4] leaves
  // the left column unset. A view patch may stop early too: [2,null,80] sets the frozen rows and
  // the zoom and nothing else. Page breaks arrive exactly as sent, with repeats and zero. The axis
  // becomes a flag, false for rows and true for columns. An anchor can be chosen by number, and
  // offsets missing from its corner become 0. The base64 text QUJD decodes to the three bytes
  // 0x41, 0x42, 0x43.
  const std::pair<std::string_view, NorvaCommand> cases[] = {
      {R"(["setSheetHidden",1,true])", {SetSheetHidden{1, true, std::nullopt}}},
      {R"({"type":"duplicateSheet","sheet":0,"name":"Copy"})",
       {DuplicateSheet{0, "Copy", std::nullopt}}},
      {R"(["duplicateSheet",0,"Copy",null])", {DuplicateSheet{0, "Copy", std::nullopt}}},
      {R"(["duplicateSheet",2,"Copy",0])", {DuplicateSheet{2, "Copy", 0}}},
      {R"({"type":"setFreeze","sheet":0,"rows":1,"cols":0,"topRow":null})",
       {SetFreeze{0, 1, 0, std::nullopt, std::nullopt}}},
      {R"(["setFreeze",0,2,3,4,5])", {SetFreeze{0, 2, 3, 4, 5}}},
      {R"(["setFreeze",0,2,3,4])", {SetFreeze{0, 2, 3, 4, std::nullopt}}},
      {R"({"type":"setSheetView","sheet":0,"patch":{}})", {SetSheetView{0, {}}}},
      {R"({"type":"setSheetView","sheet":0,"patch":{"zoom":500,"showGridlines":null,"Zoom":"x"}})",
       {SetSheetView{0, {.zoom = 500}}}},
      {R"(["setSheetView",1,[2,null,80]])", {SetSheetView{1, {.frozen_rows = 2, .zoom = 80}}}},
      {R"({"type":"setPageBreaks","sheet":0,"axis":"rows","breaks":[5,3,5,0]})",
       {SetPageBreaks{0, false, {5, 3, 5, 0}}}},
      {R"(["setPageBreaks",0,"cols",[]])", {SetPageBreaks{0, true, {}}}},
      {R"({"type":"reorderPicture","sheet":0,"id":1,"to":{"front":null}})",
       {ReorderPicture{0, 1, model::PictureOrder::front}}},
      {R"({"type":"setPictureAnchor","sheet":0,"id":1,"anchor":{"type":1,)"
       R"("from":{"col":1,"row":2},"width":10,"height":20}})",
       {SetPictureAnchor{0, 1, model::OneCellAnchor{{1, 0, 2, 0}, 10, 20}}}},
      {R"({"type":"restoreSheet","sheet":2,"name":"Sheet1","index":1,"tabColor":null,)"
       R"("format":{"defaultColWidth":9,"defaultRowHeight":20},"comment":1})",
       {RestoreSheet{2, "Sheet1", 1, std::nullopt, {9.0, 20.0}}}},
      {R"(["restoreSheet",2,"Sheet1",1,null,[8.43,15]])", {RestoreSheet{2, "Sheet1", 1}}},
      {R"({"type":"restorePictures","sheet":3,"pictures":[]})", {RestorePictures{3, {}}}},
      {R"({"type":"restorePictures","sheet":3,"pictures":[{"id":2,"anchor":["absolute",0,0,1,1],)"
       R"("media":["image/png","QUJD"],"editAs":"move"}]})",
       {RestorePictures{3, {model::Picture{.id = 2,
                                           .anchor = model::AbsoluteAnchor{0, 0, 1, 1},
                                           .media = {"image/png", {0x41, 0x42, 0x43}},
                                           .edit_as = model::EditAs::Move}}}}},
  };
  for (const auto& [text, expected] : cases) {
    auto command = read_command(text);
    // Stops the test at a refused text, because the next line dereferences the command.
    ASSERT_TRUE(command) << text << ": " << command.error().text();
    EXPECT_EQ(*command, expected) << text;
  }
}

// Covers payloads that fail before any document is involved. Null is refused for a required object
// or list, and a key counts as given even when its value was null, which is why a second `zoom`
// after a null one is a duplicate.
TEST(SheetViewPayloads, Refuse) {
  // Too few values name the struct and the count it wants, while too many only ask for fewer:
  // setFreeze takes at most five values after the tag, so six are refused. A view patch has eleven
  // fields, so twelve values are refused. The zoom is a u16, which ends at 65535, hence the fault
  // for 70000.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"(["setSheetHidden",1])",
       "invalid length 1, expected struct variant NorvaCommand::SetSheetHidden with 3 elements"},
      {R"({"type":"duplicateSheet","sheet":0})", "missing field `name`"},
      {R"(["duplicateSheet",0])",
       "invalid length 1, expected struct variant NorvaCommand::DuplicateSheet with 3 elements"},
      {R"({"type":"setFreeze","sheet":0,"rows":1})", "missing field `cols`"},
      {R"(["setFreeze",0,1])",
       "invalid length 2, expected struct variant NorvaCommand::SetFreeze with 5 elements"},
      {R"(["setFreeze",0,1,1,0,0,0])", "invalid length 6, expected fewer elements in array"},
      {R"({"type":"setSheetView","sheet":0})", "missing field `patch`"},
      {R"({"type":"setSheetView","sheet":0,"patch":null})",
       "invalid type: null, expected struct SheetViewPatch"},
      {R"({"type":"setSheetView","sheet":0,"patch":7})",
       "invalid type: integer `7`, expected struct SheetViewPatch"},
      {R"({"type":"setSheetView","sheet":0,"patch":{"zoom":70000}})",
       "invalid value: integer `70000`, expected u16"},
      {R"({"type":"setSheetView","sheet":0,"patch":{"zoom":100.5}})",
       "invalid type: floating point `100.5`, expected u16"},
      {R"({"type":"setSheetView","sheet":0,"patch":{"showGridlines":0}})",
       "invalid type: integer `0`, expected a boolean"},
      {R"({"type":"setSheetView","sheet":0,"patch":{"zoom":null,"zoom":90}})",
       "duplicate field `zoom`"},
      {R"({"type":"setSheetView","sheet":0,"patch":[0,0,100,true,true,0,0,0,0,0,0,0]})",
       "invalid length 12, expected fewer elements in array"},
      {R"(["setSheetView",0])",
       "invalid length 1, expected struct variant NorvaCommand::SetSheetView with 2 elements"},
      {R"({"type":"setPageBreaks","sheet":0,"axis":"Rows","breaks":[]})",
       "unknown variant `Rows`, expected `rows` or `cols`"},
      {R"({"type":"setPageBreaks","sheet":0,"axis":"columns","breaks":[]})",
       "unknown variant `columns`"},
      {R"({"type":"setPageBreaks","sheet":0,"axis":"rows","breaks":null})",
       "invalid type: null, expected a sequence"},
      {R"({"type":"setPageBreaks","sheet":0,"axis":"rows","breaks":[1.5]})",
       "invalid type: floating point `1.5`, expected u32"},
      {R"({"type":"setPageBreaks","sheet":0,"axis":"rows","breaks":[-1]})",
       "invalid value: integer `-1`, expected u32"},
      {R"(["setPageBreaks",0,"rows"])",
       "invalid length 2, expected struct variant NorvaCommand::SetPageBreaks with 3 elements"},
      {R"({"type":"restoreSheet","sheet":2,"index":1})", "missing field `name`"},
      {R"({"type":"restoreSheet","sheet":2,"name":"A","index":1})", "missing field `format`"},
      {R"({"type":"restoreSheet","sheet":-1,"name":"A","index":1,"format":{}})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"type":"restoreSheet","sheet":2,"name":"A","index":1.0,"format":{}})",
       "invalid type: floating point `1.0`, expected u32"},
      {R"({"type":"restoreSheet","sheet":2,"name":"A","index":1,"index":1,"format":{}})",
       "duplicate field `index`"},
      {R"(["restoreSheet",2,"A",1,null])",
       "invalid length 4, expected struct variant NorvaCommand::RestoreSheet with 5 elements"},
      {R"({"type":"restorePictures","sheet":0,"pictures":[{"id":1}]})",
       "missing field `anchor`"},
      {R"({"type":"restorePictures","sheet":0,"pictures":[{"id":1,"anchor":["absolute",0,0,1,1],)"
       R"("media":{"contentType":"image/png","data":"QUJ"}}]})",
       "base64 length 3 is not a multiple of 4"},
      {R"({"type":"restorePictures","sheet":0})", "missing field `pictures`"},
      {R"({"type":"reorderPicture","sheet":0,"id":1,"to":"top"})",
       "unknown variant `top`, expected one of `front`, `forward`, `backward`, `back`"},
      {R"({"type":"setPictureAnchor","sheet":0,"id":1,"anchor":{"type":3}})",
       "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {R"({"type":"addPicture","sheet":0})", "missing field `picture`"},
  };
  for (const auto& [text, expected] : cases) {
    // Only the start is compared, so a row may leave out the end of a long message, as the one for
    // the axis `columns` does.
    const std::string got = fault(text);
    EXPECT_TRUE(got.starts_with(expected)) << text << "\n  got: " << got;
  }
}

// Holds a document with two sheets: Sheet1 with id 0 and Costs with id 1. Cells are addressed as
// sheet, row and column, counted from 0. A1 of Sheet1 is 5, A2 doubles it to 10, and A1 of Costs
// reads that 10; several expected sums below rest on these numbers.
struct SheetCommandsTest : ::testing::Test {
  // The cells are set on the workbook directly, not through doc.apply. ASSERT stops the setup at
  // the first step that fails.
  void SetUp() override {
    model::Workbook& wb = doc.workbook();
    ASSERT_TRUE(wb.add_sheet("Costs"));
    ASSERT_TRUE(wb.set_cell_input({0, 0, 0}, "5"));
    ASSERT_TRUE(wb.set_cell_input({0, 1, 0}, "=A1*2"));
    ASSERT_TRUE(wb.set_cell_input({1, 0, 0}, "=Sheet1!A2"));
  }
  // Returns a reference into the live model, so it shows later changes. A test that wants the old
  // view must copy it first.
  const model::SheetView& view(SheetId sheet) { return doc.workbook().sheet_model(sheet).view; }
  // Lists the sheet names in tab order, which differs from id order as soon as a sheet is moved or
  // inserted.
  std::vector<std::string> tab_names() {
    std::vector<std::string> names;
    for (auto& [id, name] : doc.workbook().sheet_ids_in_order())
      names.push_back(name);
    return names;
  }
  Document doc;
};

// Every refusal names its reason and leaves the view as it was.
TEST_F(SheetCommandsTest, FrozenPaneAndZoomRefusals) {
  // These are the zero-based numbers of the last row and column, so rows + 1 is the number of rows
  // and freezing that many leaves none to scroll.
  constexpr std::uint32_t rows = model::kLastRow, cols = model::kLastCol;
  // Frozen lines are counted from the first visible one: 2 rows frozen from rows - 1 cover rows -
  // 1 and rows, which takes in the last row and is refused. The zoom is looked at before the
  // panes, as the row with both faults shows. In the wrapping case, 1 + 0xFFFFFFFF would be 0 in
  // 32 bits and look harmless, so the check must hold without that wrap.
  const std::tuple<std::string, NorvaCommand, std::string> cases[] = {
      {"zoom below", {SetSheetView{0, {.zoom = 9}}}, "invalid sheet view: zoom 9"},
      {"zoom above", {SetSheetView{0, {.zoom = 401}}}, "invalid sheet view: zoom 401"},
      {"zoom checked first",
       {SetSheetView{0, {.frozen_rows = rows + 1, .zoom = 5}}},
       "invalid sheet view: zoom 5"},
      {"every row frozen",
       {SetSheetView{0, {.frozen_rows = rows + 1}}},
       "invalid sheet view: frozen panes outside the sheet"},
      {"every column frozen",
       {SetSheetView{0, {.frozen_cols = cols + 1}}},
       "invalid sheet view: frozen panes outside the sheet"},
      {"frozen rows from the top row reach the last",
       {SetSheetView{0, {.frozen_rows = 2, .top_row = rows - 1}}},
       "invalid sheet view: frozen panes outside the sheet"},
      {"frozen columns from the left column reach the last",
       {SetSheetView{0, {.frozen_cols = 1, .left_col = cols}}},
       "invalid sheet view: frozen panes outside the sheet"},
      {"pane row past the grid",
       {SetSheetView{0, {.pane_row = rows + 1, .split_y = 10}}},
       "invalid sheet view: frozen panes outside the sheet"},
      {"pane column past the grid",
       {SetSheetView{0, {.pane_col = cols + 1}}},
       "invalid sheet view: frozen panes outside the sheet"},
      {"freeze past the grid",
       {SetFreeze{0, 10, 0, rows - 5, std::nullopt}},
       "invalid sheet view: frozen panes outside the sheet"},
      {"freeze whose sum wraps",
       {SetFreeze{0, 1, 0, 0xFFFFFFFFu, std::nullopt}},
       "invalid sheet view: frozen panes outside the sheet"},
      {"freeze every column",
       {SetFreeze{0, 0, cols + 1, std::nullopt, std::nullopt}},
       "invalid sheet view: frozen panes outside the sheet"},
      {"unknown sheet", {SetFreeze{9, 1, 1, std::nullopt, std::nullopt}}, "unknown sheet 9"},
      {"unknown sheet view", {SetSheetView{9, {}}}, "unknown sheet 9"},
  };
  // Starts from a view that differs from the default in several fields. A refusal that reset or
  // partly changed the view would otherwise go unnoticed.
  ASSERT_TRUE(doc.apply({SetSheetView{0, {.zoom = 150, .pane_col = 3, .split_x = 40}}}));
  // A copy, since view() refers to the live view.
  const model::SheetView before = view(0);
  for (const auto& [label, command, message] : cases) {
    SCOPED_TRACE(label);
    auto refused = doc.apply(command);
    ASSERT_FALSE(refused);
    EXPECT_EQ(core_error_message(refused.error()), message);
    // The whole view is compared after each refusal, so a field written before the check failed
    // would show.
    EXPECT_EQ(view(0), before);
  }
  auto refused = doc.apply({SetSheetView{0, {.zoom = 500}}});
  ASSERT_FALSE(refused);
  // The error keeps the model's own code beside its message, for callers that tell refusals apart
  // by code.
  EXPECT_EQ(refused.error().model_error()->code(), "invalid_view");
  // The edges that still leave the last row and column outside the frozen area pass.
  EXPECT_TRUE(doc.apply({SetSheetView{0, {.zoom = 10}}}));
  EXPECT_TRUE(doc.apply({SetSheetView{0, {.zoom = 400}}}));
  // One row frozen from rows - 1 covers just that row and leaves the last one free, and the same
  // goes for the columns.
  EXPECT_TRUE(doc.apply({SetFreeze{0, 1, 1, rows - 1, cols - 1}}));
}

// SetFreeze states only counts and first visible lines; the rest of the view follows from them.
// Its inverse can't be another SetFreeze, because the old view had a split, which that command
// can't express.
TEST_F(SheetCommandsTest, FreezeBuildsTheViewAndUndoSetsTheWholeOldOne) {
  ASSERT_TRUE(doc.apply({SetSheetView{0, {.zoom = 80, .pane_row = 12, .split_y = 300}}}));
  auto frozen = doc.apply({SetFreeze{0, 2, 0, 4, std::nullopt}});
  ASSERT_TRUE(frozen);
  // The pane starts below the frozen rows: first visible row 4 plus 2 frozen rows gives 6. The old
  // split at 300 is gone, while the zoom of 80 stays.
  EXPECT_EQ(view(0), (model::SheetView{.frozen_rows = 2, .top_row = 4, .pane_row = 6, .zoom = 80}));
  ASSERT_TRUE(frozen->patch.sheets);
  // The patch lists both sheets, not just the one whose view changed.
  ASSERT_EQ(frozen->patch.sheets->size(), 2u);
  EXPECT_EQ(frozen->patch.sheets->front().view, view(0));
  const NorvaCommand& inverse = doc.undo_stack().back();
  // The inverse sets all eleven patch fields, zeros included. A patch leaves unset fields as they
  // are, so without the explicit zeros the undo would keep the frozen rows and the top row of 4.
  EXPECT_EQ(inverse, (NorvaCommand{SetSheetView{0, {0, 0, 80, true, true, 0, 0, 12, 0, 0, 300}}}));
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(view(0), (model::SheetView{.pane_row = 12, .split_y = 300, .zoom = 80}));

  // Frozen rows overrule a split in the patch; without frozen lines a pane needs its split.
  ASSERT_TRUE(doc.apply({SetSheetView{0, {.frozen_rows = 3, .pane_row = 1, .split_x = 120}}}));
  // The patch asked for pane row 1 and a split of 120. With 3 rows frozen from row 0 the pane row
  // becomes 3 and both splits are dropped, including the 300 that was there before.
  EXPECT_EQ(view(0), (model::SheetView{.frozen_rows = 3, .pane_row = 3, .zoom = 80}));
  ASSERT_TRUE(doc.apply({SetFreeze{0, 0, 0, std::nullopt, std::nullopt}}));
  // With nothing frozen and no split left, the pane row falls back to its default too.
  EXPECT_EQ(view(0), (model::SheetView{.zoom = 80}));
}

// The reader passes the breaks on untouched, so sorting and dropping happen when the command is
// applied.
TEST_F(SheetCommandsTest, PageBreaksAreFilteredAndUndone) {
  auto breaks =
      read_command(R"({"type":"setPageBreaks","sheet":0,"axis":"cols","breaks":[20000,5,0,3,5]})");
  ASSERT_TRUE(breaks);
  auto applied = doc.apply(*breaks);
  ASSERT_TRUE(applied);
  // Of 20000, 5, 0, 3, 5 only 3 and 5 remain: the 20000, the 0 and the repeated 5 are dropped, and
  // the rest is in rising order. The stored list can therefore be relied on to be sorted and free
  // of repeats.
  EXPECT_EQ(doc.workbook().sheet_model(0).col_breaks, (std::vector<std::uint32_t>{3, 5}));
  EXPECT_TRUE(doc.workbook().sheet_model(0).row_breaks.empty());
  // The page keeps the breaks from the sheet information of the patch, both ways.
  ASSERT_TRUE(applied->patch.sheets);
  EXPECT_EQ(applied->patch.sheets->front().col_breaks, (std::vector<std::uint32_t>{3, 5}));
  auto undone = doc.undo();
  // The answer of undo has two layers: it can be an error, and its value can be empty. Both are
  // tested before the patch inside is read, and the tests below do the same.
  ASSERT_TRUE(undone && *undone && (*undone)->patch.sheets);
  EXPECT_TRUE((*undone)->patch.sheets->front().col_breaks.empty());
  EXPECT_TRUE(doc.workbook().sheet_model(0).col_breaks.empty());
}

// A copy takes over cells and view but not the hidden state, and without a position it goes right
// after its source.
TEST_F(SheetCommandsTest, DuplicateSheetPlacesAVisibleCopy) {
  model::Workbook& wb = doc.workbook();
  // Gives the source a frozen row and hides it, so that the test can tell what the copy takes over
  // and what it doesn't.
  ASSERT_TRUE(wb.set_freeze(0, 1, 0, 0, 0));
  ASSERT_TRUE(wb.set_sheet_hidden(0, true, false));
  auto copied = doc.apply({DuplicateSheet{0, "Copy", std::nullopt}});
  ASSERT_TRUE(copied) << core_error_message(copied.error());
  EXPECT_EQ(tab_names(), (std::vector<std::string>{"Sheet1", "Copy", "Costs"}));
  const SheetId copy = *wb.find_sheet("Copy");
  // The new sheet gets the next free id although it stands second among the tabs. Ids say nothing
  // about position.
  EXPECT_EQ(copy, 2u);
  EXPECT_FALSE(wb.sheet_model(copy).hidden);
  EXPECT_EQ(wb.sheet_model(copy).view.frozen_rows, 1u);
  // The formula names no sheet, so its text is the same in the copy and reads the copy's own A1.
  EXPECT_EQ(wb.cell_input_text({copy, 1, 0}), "=A1*2");
  ASSERT_TRUE(copied->patch.sheets);
  EXPECT_EQ(copied->patch.sheets->size(), 3u);
  // Undoing a plain copy only needs to delete it, since no other cell changed its text.
  EXPECT_EQ(doc.undo_stack().back(), (NorvaCommand{DeleteSheet{copy}}));

  ASSERT_TRUE(doc.apply({DuplicateSheet{1, "First", 0}}));
  // Four tabs exist at this point, so position 4 is the end. It is the largest position accepted;
  // the test of refused duplicates goes one further.
  ASSERT_TRUE(doc.apply({DuplicateSheet{1, "Last", 4}}));
  EXPECT_EQ(tab_names(), (std::vector<std::string>{"First", "Sheet1", "Copy", "Costs", "Last"}));
}

// A formula waiting for a sheet of the copy's name reads the copy, and reads as typed after undo.
TEST_F(SheetCommandsTest, DuplicateResolvesFormulasNamingTheCopy) {
  model::Workbook& wb = doc.workbook();
  // No sheet has this name yet, so the formula has nothing to read until the copy appears. Its
  // lower case shows that sheet names match in any case.
  ASSERT_TRUE(wb.set_cell_input({1, 0, 1}, "=copy!A1+1"));
  auto copied = doc.apply({DuplicateSheet{0, "Copy", std::nullopt}});
  ASSERT_TRUE(copied);
  // The copy's A1 holds 5, so the waiting formula gives 5 + 1 = 6.
  EXPECT_EQ(wb.cell_value_at({1, 0, 1}).number(), 6.0);
  bool listed = false;
  // Looks for the cell in row 0, column 1 of sheet 1 in the patch. Its value changed although the
  // command never named that sheet.
  for (const PatchSheetCells& sheet : copied->patch.cells) {
    for (const CellDisplay& cell : sheet.cells)
      listed = listed || (sheet.sheet == 1 && cell.row == 0 && cell.col == 1);
  }
  EXPECT_TRUE(listed);
  // The order of the two parts matters. Deleting the copy turns references to it into #REF!, so
  // the typed text is put back only after that; the other way round it would be lost again.
  EXPECT_EQ(doc.undo_stack().back(),
            (NorvaCommand{Compound{{NorvaCommand{DeleteSheet{2}},
                                    NorvaCommand{RestoreCells{1, {{0, 1, "=copy!A1+1", 0}}}}}}}));
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(wb.cell_input_text({1, 0, 1}), "=copy!A1+1");
  EXPECT_FALSE(wb.is_live(2));
}

// The added sheet is empty, so the reference counts as 0 and the formula gives 1. The sizes are
// compared exactly: the patch must list this one cell and no others.
TEST_F(SheetCommandsTest, AddedSheetListsTheFormulasItResolves) {
  model::Workbook& wb = doc.workbook();
  ASSERT_TRUE(wb.set_cell_input({1, 0, 1}, "=Plan!A1+1"));
  auto added = doc.apply({AddSheet{"plan", std::nullopt}});
  ASSERT_TRUE(added);
  EXPECT_EQ(wb.cell_value_at({1, 0, 1}).number(), 1.0);
  ASSERT_EQ(added->patch.cells.size(), 1u);
  EXPECT_EQ(added->patch.cells[0].sheet, 1u);
  ASSERT_EQ(added->patch.cells[0].cells.size(), 1u);
  EXPECT_EQ(added->patch.cells[0].cells[0].display, "1");
}

// Deleting an added sheet again gives back the texts of the formulas that waited for its name,
// wherever they stand: both sheets, rows far apart, the name in any case, in a reference or
// a string.
TEST_F(SheetCommandsTest, UndoneAddedSheetGivesWaitingFormulasTheirTexts) {
  model::Workbook& wb = doc.workbook();
  // The rows 255 and 256 stand next to each other, the others far apart, so a search that stops
  // early or skips a stretch of rows would miss one. The name appears in several spellings, and
  // once only inside a string that LEN measures.
  const std::pair<CellRef, std::string_view> formulas[] = {
      {{0, 3, 1}, "=Plan!A1+1"},         {{0, 255, 2}, "=SUM(PLAN!A1:B2)"},
      {{0, 256, 0}, "=plan!B1&\"x\""},   {{0, 700, 5}, "=LEN(\"pLaN\")"},
      {{1, 2, 0}, "=Plan!A1*Sheet1!A1"}, {{1, 900, 3}, "=Plan!C3"},
  };
  for (const auto& [cell, text] : formulas)
    ASSERT_TRUE(wb.set_cell_input(cell, text));
  // A formula that doesn't mention the new sheet; it must come through the undo unchanged.
  ASSERT_TRUE(wb.set_cell_input({0, 257, 0}, "=Costs!A1+2"));
  ASSERT_TRUE(doc.apply({AddSheet{"pLAN", std::nullopt}}));
  // Gives the new sheet a value so that the check below can tell a linked formula from a waiting
  // one: Plan!A1 + 1 becomes 5.
  ASSERT_TRUE(wb.set_cell_input({2, 0, 0}, "4"));
  EXPECT_EQ(wb.cell_value_at({1, 900, 3}).number(), 0.0);
  EXPECT_EQ(wb.cell_value_at({0, 3, 1}).number(), 5.0);
  auto undone = doc.undo();
  ASSERT_TRUE(undone && *undone);
  EXPECT_FALSE(wb.is_live(2));
  // The texts must come back letter for letter, with the spelling that was typed rather than that
  // of the sheet which came and went.
  for (const auto& [cell, text] : formulas)
    EXPECT_EQ(wb.cell_input_text(cell), text);
  EXPECT_EQ(wb.cell_input_text({0, 257, 0}), "=Costs!A1+2");
  EXPECT_EQ(wb.cell_input_text({0, 1, 0}), "=A1*2");
}

// Names that read a sheet name before it existed keep their texts when the added sheet goes
// again, as the formulas do.
TEST_F(SheetCommandsTest, UndoneAddedSheetGivesWaitingNamesTheirTexts) {
  model::Workbook& wb = doc.workbook();
  // `Rate` waits for a sheet that doesn't exist yet, while `Other` refers to one that does and
  // serves as the control. The cell below uses `Rate`, so it depends on the missing sheet only
  // through the name.
  ASSERT_TRUE(wb.define_name({"Rate", std::nullopt, "Plan!$A$1", {}, false, {}}));
  ASSERT_TRUE(wb.define_name({"Other", std::nullopt, "Costs!$A$1", {}, false, {}}));
  ASSERT_TRUE(wb.set_cell_input({0, 5, 0}, "=Rate*2"));
  // Copies the definitions, so the later comparison is against the state before the sheet was
  // added.
  const std::vector<model::NameDef> names = wb.defined_names();
  const WorkbookImage before = workbook_image(wb);
  ASSERT_TRUE(doc.apply({AddSheet{"PLAN", std::nullopt}}));
  auto undone = doc.undo();
  ASSERT_TRUE(undone && *undone);
  EXPECT_EQ(wb.defined_names(), names);
  // The image covers the workbook beyond the names, so a change left behind elsewhere shows as
  // well.
  EXPECT_EQ(workbook_image(wb), before);
  auto redone = doc.redo();
  ASSERT_TRUE(redone && *redone);
  // A second undo checks that the inverse recorded by the redo restores the names just as the
  // first one did.
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(wb.defined_names(), names);
}

// A rename, an added sheet or a copy that brings in a name that formulas, names, rules,
// validations, charts, sparklines or pivot caches waited for links them; the undo (renaming back,
// deleting the sheet again) must give each its text as typed, not the old name nor #REF!.
TEST(SheetRename, UndoGivesWaitingHoldersTheirTexts) {
  // Each row prepares one kind of holder that names Sheet1 while no such sheet exists. The second
  // formula shows the difficulty: in =Sheet1!A1+Data!A2, renaming Data to Sheet1 makes both
  // references point at one sheet, so renaming it back can't tell by itself which of them was
  // typed as Sheet1. The pivot row first needs a real Sheet1 to build its cache from, and deletes
  // it again before the test proper begins.
  const std::pair<std::string_view, std::vector<std::string_view>> cases[] = {
      {"formulas",
       {R"({"type":"setInput","sheet":1,"row":1,"col":0,"input":"=Sheet1!A1"})",
        R"({"type":"setInput","sheet":1,"row":700,"col":2,"input":"=Sheet1!A1+Data!A2"})"}},
      {"formula on the renamed sheet",
       {R"({"type":"setInput","sheet":0,"row":3,"col":0,"input":"=SHEET1!A1+1"})"}},
      {"name", {R"({"type":"defineName","def":{"name":"Rate","refersTo":"=Sheet1!$A$1"}})"}},
      {"rule",
       {R"({"type":"addCfRule","sheet":1,"rule":{"ranges":[{"r0":0,"c0":0,"r1":9,"c1":0}],)"
        R"("kind":{"type":"cellIs","op":"greaterThan","formulas":["Sheet1!$A$1"]},)"
        R"("dxf":{"bold":true}}})"}},
      {"validation",
       {R"({"type":"setValidation","sheet":1,"validation":{"ranges":[{"r0":0,"c0":0,"r1":0,"c1":0}],)"
        R"("kind":{"type":"custom","formula":"Sheet1!$A$1>0"},"allowBlank":true,)"
        R"("showDropdown":true,"showInput":false,"showError":true}})"}},
      {"chart",
       {R"({"type":"addChart","sheet":1,"id":7,"anchor":{"type":"absolute","x":0,"y":0,)"
        R"("width":1,"height":1},"chart":{"kind":{"type":"pie"}}})",
        R"({"type":"setChartSeries","sheet":1,"id":7,)"
        R"("series":[{"values":{"type":"ref","formula":"Sheet1!$A$1:$A$2"}}]})"}},
      {"sparkline",
       {R"({"type":"setSparklineGroups","sheet":1,"groups":[{"kind":"line",)"
        R"("sparklines":[{"row":5,"col":3,"data":"Sheet1!A1:A2"}]}]})"}},
      // The cache outlives the sheet it was read from, and names it still.
      {"pivot source",
       {R"({"type":"addSheet","name":"Sheet1"})",
        R"({"type":"setInput","sheet":2,"row":0,"col":0,"input":"Region"})",
        R"({"type":"setInput","sheet":2,"row":0,"col":1,"input":"Qty"})",
        R"({"type":"setInput","sheet":2,"row":1,"col":0,"input":"North"})",
        R"({"type":"setInput","sheet":2,"row":1,"col":1,"input":"4"})",
        R"({"type":"createPivot","source":{"kind":"range","sheet":2,"r0":0,"c0":0,"r1":1,"c1":1},)"
        R"("target":{"kind":"cell","sheet":1,"row":0,"col":3},)"
        R"("fields":{"rows":[{"field":0}],"values":[{"field":1,"func":"sum"}]}})",
        R"({"type":"deleteSheet","sheet":2})"}},
  };
  // Three ways for the name to appear. The first changes an existing sheet, the others add one, so
  // their undos take different paths.
  const std::pair<std::string_view, NorvaCommand> bringers[] = {
      {"rename", NorvaCommand{RenameSheet{0, "Sheet1"}}},
      {"add", NorvaCommand{AddSheet{"Sheet1", std::nullopt}}},
      {"duplicate", NorvaCommand{DuplicateSheet{0, "Sheet1", std::nullopt}}},
  };
  // Every way is tried with every holder, 24 combinations, each in a document of its own so that
  // nothing carries over.
  for (const auto& [how, bringer] : bringers) {
    for (const auto& [what, setup] : cases) {
      SCOPED_TRACE(fmt::format("{}: {}", how, what));
      Document doc;
      ASSERT_TRUE(doc.workbook().add_sheet("Costs"));
      // Frees the name Sheet1, which the first sheet has from the start. Without this the holders
      // would be linked at once instead of waiting.
      ASSERT_TRUE(doc.apply({RenameSheet{0, "Data"}}));
      for (std::string_view text : setup) {
        auto command = read_command(text);
        ASSERT_TRUE(command) << command.error().text();
        // Setup goes through doc.apply and so lands on the undo stack too. The rounds below undo
        // one step at a time and therefore touch only the command that brings the name.
        auto applied = doc.apply(std::move(*command));
        ASSERT_TRUE(applied) << core_error_message(applied.error());
      }
      const WorkbookImage before = workbook_image(doc.workbook());
      // Applies a copy, as the same command is used again for the next holder.
      ASSERT_TRUE(doc.apply(NorvaCommand{bringer}));
      const WorkbookImage after = workbook_image(doc.workbook());
      // The second round starts from a redone state. It fails if the redo recorded a weaker
      // inverse than the first apply did.
      for (int round = 0; round < 2; ++round) {
        auto undone = doc.undo();
        ASSERT_TRUE(undone && *undone);
        EXPECT_EQ(workbook_image(doc.workbook()), before);
        auto redone = doc.redo();
        ASSERT_TRUE(redone && *redone);
        EXPECT_EQ(workbook_image(doc.workbook()), after);
      }
    }
  }
}

// An inverse names only sheets that exist when it runs: the copy a compound made goes with the
// compound's undo, before the restores of the other parts' records.
TEST_F(SheetCommandsTest, CompoundThatDuplicatesASheetUndoesAndRedoes) {
  // Gives the sheet a sparkline that reads A1:A2, so the compound below works on a sheet that
  // carries more than cells.
  auto groups = read_command(
      R"({"type":"setSparklineGroups","sheet":0,"groups":[{"kind":"column","sparklines":[{"row":5,"col":3,"data":"A1:A2"}]}]})");
  ASSERT_TRUE(groups && doc.apply(std::move(*groups)));
  const WorkbookImage before = workbook_image(doc.workbook());
  // The parts run in order: sort sheet 0, copy it to position 1 as a new sheet, then type into
  // sheet 1, which is Costs; the 1 in SetInput is an id, not a tab position. One undo has to take
  // back all three.
  ASSERT_TRUE(doc.apply({Compound{{NorvaCommand{SortSheetByColumn{0, 0, 0, true}},
                                   NorvaCommand{DuplicateSheet{0, "Copy2", 1}},
                                   NorvaCommand{SetInput{1, 3, 3, "x"}}}}}));
  const WorkbookImage after = workbook_image(doc.workbook());
  for (int round = 0; round < 2; ++round) {
    // A single call undoes the whole compound, because it stands on the stack as one step.
    auto undone = doc.undo();
    ASSERT_TRUE(undone) << core_error_message(undone.error());
    EXPECT_EQ(workbook_image(doc.workbook()), before);
    auto redone = doc.redo();
    ASSERT_TRUE(redone) << core_error_message(redone.error());
    EXPECT_EQ(workbook_image(doc.workbook()), after);
  }
  // The loop ends in the redone state, so this takes back the compound, and the next undo reaches
  // the sparkline command.
  ASSERT_TRUE(doc.undo());
  auto first = doc.undo();
  ASSERT_TRUE(first && *first);
  EXPECT_TRUE(doc.workbook().sheet_model(0).sparkline_groups.empty());
}

// The formulas of every other sheet that a deletion turned into #REF! get their texts back.
TEST_F(SheetCommandsTest, UndoneDeletionGivesEachSheetsFormulasTheirTexts) {
  model::Workbook& wb = doc.workbook();
  ASSERT_TRUE(wb.add_sheet("Third"));
  // References on two other sheets, in different spellings and in rows far apart. One formula also
  // names a sheet that stays, so only half of it is broken by the deletion.
  const std::pair<CellRef, std::string_view> formulas[] = {
      {{0, 5, 1}, "=Costs!A1+1"},
      {{0, 900, 0}, "=SUM(COSTS!A1:B2)"},
      {{2, 0, 0}, "=costs!B2*Sheet1!A1"},
      {{2, 3, 2}, "=Costs!A1&\"x\""},
  };
  for (const auto& [cell, text] : formulas)
    ASSERT_TRUE(wb.set_cell_input(cell, text));
  ASSERT_TRUE(doc.apply({DeleteSheet{1}}));
  // Makes sure the deletion really broke the texts; otherwise the comparison after the undo would
  // prove nothing.
  for (const auto& [cell, text] : formulas)
    EXPECT_NE(wb.cell_input_text(cell).find("#REF!"), std::string::npos) << text;
  auto undone = doc.undo();
  ASSERT_TRUE(undone && *undone);
  for (const auto& [cell, text] : formulas)
    EXPECT_EQ(wb.cell_input_text(cell), text);
  EXPECT_EQ(wb.cell_input_text({0, 1, 0}), "=A1*2");
  // The deleted sheet's own formula comes back too, with its reference to Sheet1.
  EXPECT_EQ(wb.cell_input_text({1, 0, 0}), "=Sheet1!A2");
}

TEST_F(SheetCommandsTest, MovedTabListsTheThreeDimensionalFormulasItChanges) {
  model::Workbook& wb = doc.workbook();
  ASSERT_TRUE(doc.apply({AddSheet{"Third", std::nullopt}}));
  ASSERT_TRUE(wb.set_cell_input({2, 0, 0}, "100"));
  // A span covers the sheets whose tabs stand between its ends: A1 of Sheet1 is 5 and A1 of Costs
  // is 10, so the sum is 15. Third stands outside and doesn't count yet.
  ASSERT_TRUE(wb.set_cell_input({0, 0, 2}, "=SUM(Sheet1:Costs!A1)"));
  EXPECT_EQ(wb.cell_value_at({0, 0, 2}).number(), 15.0);
  auto moved = doc.apply({MoveSheet{2, 1}});
  ASSERT_TRUE(moved);
  // Moving Third to position 1 puts it between the two ends, and its 100 joins the sum: 5 + 100 +
  // 10 = 115. The text of the formula doesn't change, only what it covers.
  EXPECT_EQ(wb.cell_value_at({0, 0, 2}).number(), 115.0);
  ASSERT_EQ(moved->patch.cells.size(), 1u);
  ASSERT_EQ(moved->patch.cells[0].cells.size(), 1u);
  EXPECT_EQ(moved->patch.cells[0].cells[0].display, "115");
  auto undone = doc.undo();
  ASSERT_TRUE(undone && *undone);
  EXPECT_EQ(wb.cell_value_at({0, 0, 2}).number(), 15.0);
  // The undo changes the sum again, so its patch has to list a sheet's cells as well.
  ASSERT_EQ((*undone)->patch.cells.size(), 1u);
}

TEST_F(SheetCommandsTest, CopyPlacedInsideAThreeDimensionalSpanIsCounted) {
  model::Workbook& wb = doc.workbook();
  ASSERT_TRUE(doc.apply({AddSheet{"Third", std::nullopt}}));
  ASSERT_TRUE(wb.set_cell_input({2, 0, 0}, "100"));
  ASSERT_TRUE(wb.set_cell_input({1, 0, 2}, "=SUM(Sheet1:Costs!A1)"));
  // The first copy of Third goes to position 1, inside the span, and adds its 100. The second has
  // no position and lands right after Third, outside the span, so the sum stays at 115. The order
  // counts, because the first copy is still there in the second pass.
  for (const auto& [index, sum] : {std::pair{std::optional<std::uint32_t>{1}, 115.0},
                                   std::pair{std::optional<std::uint32_t>{}, 115.0}}) {
    auto copied = doc.apply({DuplicateSheet{2, index ? "Inside" : "Outside", index}});
    ASSERT_TRUE(copied) << core_error_message(copied.error());
    EXPECT_EQ(wb.cell_value_at({1, 0, 2}).number(), sum);
    bool listed = false;
    for (const PatchSheetCells& sheet : copied->patch.cells) {
      for (const CellDisplay& cell : sheet.cells)
        listed = listed || (sheet.sheet == 1 && cell.row == 0 && cell.col == 2);
    }
    // The patch lists the formula only when its value changed, so the copy outside the span must
    // not bring it in.
    EXPECT_EQ(listed, index.has_value());
  }
}

// Each row breaks one rule. With two tabs, positions 0 to 2 are valid and 3 is the first one
// refused; the name COSTS clashes with Costs because case doesn't count.
TEST_F(SheetCommandsTest, RefusedDuplicatesAddNothing) {
  const std::tuple<std::string, NorvaCommand, std::string> cases[] = {
      {"position past the end", {DuplicateSheet{0, "Copy", 3}}, "invalid_sheet_index"},
      {"existing name", {DuplicateSheet{0, "COSTS", std::nullopt}}, "duplicate_sheet"},
      {"bad name", {DuplicateSheet{0, "a/b", std::nullopt}}, "invalid_name"},
      {"unknown source", {DuplicateSheet{5, "Copy", std::nullopt}}, "unknown_sheet"},
  };
  for (const auto& [label, command, code] : cases) {
    SCOPED_TRACE(label);
    auto refused = doc.apply(command);
    ASSERT_FALSE(refused);
    EXPECT_EQ(code_of(refused.error()), code);
    // A copy made before the check failed would show up here as an extra tab.
    EXPECT_EQ(tab_names(), (std::vector<std::string>{"Sheet1", "Costs"}));
  }
  // No id was used up by the refusals.
  ASSERT_TRUE(doc.apply({DuplicateSheet{0, "Copy", std::nullopt}}));
  // Ids are handed out in sequence, so a refusal that used one up would give this copy a higher id
  // than 2. The refused AddSheet below is checked the same way: the next sheet gets 3.
  EXPECT_EQ(doc.workbook().find_sheet("Copy"), 2u);
  EXPECT_FALSE(doc.apply({AddSheet{"Past", 9}}));
  ASSERT_TRUE(doc.apply({AddSheet{"Next", std::nullopt}}));
  EXPECT_EQ(doc.workbook().find_sheet("Next"), 3u);
  // Locking the structure stops commands that change the set of sheets, but not those that change
  // a view, as the freeze at the end shows.
  doc.workbook().set_workbook_protection(model::WorkbookProtection{.lock_structure = true});
  auto locked = doc.apply({DuplicateSheet{0, "Locked", std::nullopt}});
  ASSERT_FALSE(locked);
  EXPECT_EQ(code_of(locked.error()), "workbook_protected");
  EXPECT_TRUE(doc.apply({SetFreeze{0, 1, 1, std::nullopt, std::nullopt}}));
}

TEST_F(SheetCommandsTest, HidingActivatesTheNextVisibleSheet) {
  ASSERT_TRUE(doc.apply({AddSheet{"Third", std::nullopt}}));
  auto hidden = doc.apply({SetSheetHidden{1, true, std::nullopt}});
  ASSERT_TRUE(hidden);
  // Hiding Costs moves on to the next visible tab on the right, which is Third with id 2.
  EXPECT_EQ(hidden->patch.activate_sheet, 2u);
  ASSERT_TRUE(hidden->patch.sheets);
  // The list in the patch is indexed by tab position. Position and id agree here because no tab
  // was moved.
  EXPECT_TRUE((*hidden->patch.sheets)[1].hidden);
  auto last = doc.apply({SetSheetHidden{2, true, true}});
  ASSERT_TRUE(last);
  // Nothing visible is left to the right of Third, so the choice falls back to the left, to sheet
  // 0.
  EXPECT_EQ(last->patch.activate_sheet, 0u);
  // The inverse describes the state before: the sheet was visible, so it carries no flag for very
  // hidden.
  EXPECT_EQ(doc.undo_stack().back(), (NorvaCommand{SetSheetHidden{2, false, std::nullopt}}));
  auto shown = doc.apply({SetSheetHidden{1, false, true}});
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->patch.activate_sheet, 1u);
  // The command asked for very hidden together with visible. A visible sheet doesn't keep that
  // flag.
  EXPECT_FALSE(doc.workbook().sheet_model(1).very_hidden);
  ASSERT_TRUE(doc.undo());
  EXPECT_TRUE(doc.workbook().sheet_model(1).hidden);
  ASSERT_TRUE(doc.undo());
  // Two undos take back the last two commands in reverse order: first Costs is hidden again, then
  // Third is shown again.
  EXPECT_FALSE(doc.workbook().sheet_model(2).hidden);
}

// The undo has to send the list too, otherwise a page that keeps its tabs from patches would still
// show the old ones.
TEST_F(SheetCommandsTest, EverySheetCommandAnswersWithTheSheetList) {
  const std::pair<std::string, NorvaCommand> cases[] = {
      {"add", {AddSheet{"New", std::nullopt}}},
      {"rename", {RenameSheet{1, "Plan"}}},
      {"move", {MoveSheet{1, 0}}},
      {"tab colour", {SetSheetTabColor{1, model::Color{model::Rgb{1, 2, 3}}}}},
      {"duplicate", {DuplicateSheet{1, "Copy", std::nullopt}}},
      {"view", {SetSheetView{1, {.show_gridlines = false}}}},
      {"delete", {DeleteSheet{1}}},
  };
  // The document is shared by the rows, and each is undone before the next, so each command starts
  // from the same two sheets.
  for (const auto& [label, command] : cases) {
    SCOPED_TRACE(label);
    auto applied = doc.apply(command);
    ASSERT_TRUE(applied) << core_error_message(applied.error());
    ASSERT_TRUE(applied->patch.sheets);
    std::vector<std::string> names;
    for (const SheetInfo& info : *applied->patch.sheets)
      names.push_back(info.name);
    // The list must agree with the workbook in names and in order, so a list built before the
    // command ran would fail for add, rename, move, duplicate and delete.
    EXPECT_EQ(names, tab_names());
    auto undone = doc.undo();
    ASSERT_TRUE(undone && *undone);
    ASSERT_TRUE((*undone)->patch.sheets);
    EXPECT_EQ((*undone)->patch.sheets->size(), tab_names().size());
  }
}

// A new sheet list can change what charts and sparklines read, not what rules see.
TEST_F(SheetCommandsTest, SheetListRefreshesDrawingsOnly) {
  // The chart, the sparkline and the rule are put straight into the model of Costs, so that only
  // the patches of the two commands below say anything about them.
  model::SheetModel& costs = *doc.workbook().sheet_model_mut(1).value();
  costs.charts.push_back({1, "Chart 1", {}, std::nullopt});
  costs.sparkline_groups.push_back(
      model::new_sparkline_group(model::SparklineKind::Line, {{0, 3, "Sheet1!A1:A2"}}));
  costs.cf_rules.push_back({1, {{0, 0, 0, 0}}, 1, false});
  // This doesn't change the colour, as the sheet had none, and it names sheet 0. Even so the patch
  // must list sheet 1, where the drawings are.
  auto coloured = doc.apply({SetSheetTabColor{0, std::nullopt}});
  ASSERT_TRUE(coloured);
  EXPECT_EQ(coloured->patch.chart_sheets, (std::vector<SheetId>{1}));
  EXPECT_EQ(coloured->patch.sparkline_sheets, (std::vector<SheetId>{1}));
  EXPECT_TRUE(coloured->patch.cf_sheets.empty());
  auto typed = doc.apply({SetInput{0, 0, 0, "6"}});
  ASSERT_TRUE(typed);
  // Typing 6 makes A2 of Sheet1 12, and with it A1 of Costs, the cell that the rule covers. A
  // changed value does reach the rules, unlike a changed list of sheets.
  EXPECT_EQ(typed->patch.cf_sheets, (std::vector<SheetId>{1}));
}

// A restore the page sends is checked like the sheet it brings back.
TEST_F(SheetCommandsTest, RestoreSheetFromARequest) {
  // Frees id 1, so that a restore can bring back a sheet under it.
  ASSERT_TRUE(doc.apply({DeleteSheet{1}}));
  // Three lists run side by side here: row i takes its name from names[i] and its id from ids[i].
  // A new case must be added to all three.
  const std::tuple<std::string, std::string_view, std::string> refused[] = {
      {"negative width", R"({"defaultColWidth":-1,"defaultRowHeight":15})", "invalid_dimension"},
      {"bad name", R"([8.43,15])", "invalid_name"},
      {"live sheet", R"([8.43,15])", "unknown_sheet"},
  };
  const std::string names[] = {"Costs", "a[1]", "Sheet9"};
  const SheetId ids[] = {1, 1, 0};
  for (std::size_t i = 0; i < std::size(refused); ++i) {
    const auto& [label, format, code] = refused[i];
    SCOPED_TRACE(label);
    // Doubled braces stand for single ones in the format string; the plain pairs take the id, the
    // name and the format in that order.
    auto command = read_command(
        fmt::format(R"({{"type":"restoreSheet","sheet":{},"name":"{}","index":0,"format":{}}})",
                    ids[i], names[i], format));
    // All three texts must read: what makes them wrong is found only when they are applied.
    ASSERT_TRUE(command) << command.error().text();
    auto applied = doc.apply(*command);
    ASSERT_FALSE(applied);
    // A live id is answered with "unknown_sheet" as well, because a restore looks for a sheet that
    // was deleted.
    EXPECT_EQ(code_of(applied.error()), code);
    EXPECT_EQ(tab_names(), (std::vector<std::string>{"Sheet1"}));
  }
  auto command = read_command(
      R"({"type":"restoreSheet","sheet":1,"name":"Costs","index":0,"tabColor":{"kind":"rgb","value":"112233"},)"
      R"("format":{"defaultColWidth":12,"defaultRowHeight":20}})");
  ASSERT_TRUE(command) << command.error().text();
  ASSERT_TRUE(doc.apply(*command));
  // Index 0 puts the sheet in front, although it stood second before it was deleted.
  EXPECT_EQ(tab_names(), (std::vector<std::string>{"Costs", "Sheet1"}));
  EXPECT_EQ(doc.workbook().sheet_model(1).format, (model::SheetFormat{12.0, 20.0}));
  EXPECT_TRUE(doc.workbook().sheet_model(1).tab_color);
  // The undo of a restore takes the sheet away again.
  ASSERT_TRUE(doc.undo());
  EXPECT_FALSE(doc.workbook().is_live(1));
}

// Renames that fold a 3-D span onto one sheet: undo gives back the typed text, and redo gives
// the very texts the renames gave.
TEST(SheetCommands, RenamesOverThreeDimensionalSpansUndoAndRedoExactly) {
  struct Case {
    const char* label;
    const char* formula;
    std::vector<std::pair<SheetId, std::string>> renames;
  };
  // In the first row, renaming Sheet2 to Sheet9 gives both ends of the span the same name, so it
  // folds onto one sheet. The second rename then applies to that single sheet, and nothing in the
  // text tells any more where the other end was. The third row adds a plain reference to Sheet9,
  // which the same rename links. The middle row is the ordinary case, where the ends stay apart.
  const std::vector<Case> cases = {
      {"end named after a missing sheet", "=SUM(Sheet2:Sheet9!A1:B2)",
       {{1, "Sheet9"}, {1, "Sheet2"}}},
      {"both ends renamed", "=SUM(Sheet2:Sheet4!A1:B2)", {{1, "First"}, {3, "Last"}}},
      {"folded span beside a plain one", "=Sheet2:Sheet9!A1+Sheet9!A1", {{1, "Sheet9"}, {1, "X"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Document doc;
    // The first sheet has id 0, so these three get 1, 2 and 3, the ids used in the renames above.
    // The formula stands on sheet 0, outside its own spans.
    for (const char* name : {"Sheet2", "Sheet3", "Sheet4"})
      ASSERT_TRUE(doc.apply({AddSheet{name}}));
    ASSERT_TRUE(doc.apply({SetInput{0, 0, 0, c.formula}}));
    // Reads the cell anew at each call, so it follows the renames, undos and redos.
    auto text = [&] { return doc.workbook().cell_input_text({0, 0, 0}); };
    std::vector<std::string> applied;
    for (const auto& [sheet, name] : c.renames) {
      ASSERT_TRUE(doc.apply({RenameSheet{sheet, name}}));
      // Keeps the text after every single rename. The test doesn't spell these texts out; it asks
      // that redo produce the same ones.
      applied.push_back(text());
    }
    // Undoes exactly as many steps as there were renames, which leaves the typed formula in place.
    for (std::size_t i = 0; i < c.renames.size(); ++i)
      ASSERT_TRUE(doc.undo());
    EXPECT_EQ(text(), c.formula);
    // Redo replays the renames from the oldest on, so the kept texts are compared in the order in
    // which they were recorded.
    for (const std::string& expected : applied) {
      ASSERT_TRUE(doc.redo());
      EXPECT_EQ(text(), expected);
    }
  }
}

}  // namespace
}  // namespace norva::core
