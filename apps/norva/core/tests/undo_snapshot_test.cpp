#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <random>

#include <fmt/format.h>

#include "norva/core/doc.hpp"
#include "norva/core/document_dispatch.hpp"
#include "norva/model_sheet/pivot/book.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/model_sheet/sortfilter_workbook.hpp"
#include "norva/model_sheet/sparkline.hpp"
#include "read_command.hpp"
#include "workbook_image.hpp"
#include "write_text.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace norva::core {
namespace {

using namespace commands;

using Image = WorkbookImage;
Image image_of(const model::Workbook& wb) { return workbook_image(wb); }

// Formulas across two sheets (one typed in another form than the printed one, one reaching the
// last row), names the edits rewrite, merges, page breaks, a picture, outline settings, sized and
// hidden lines, and a protected second sheet.
struct UndoSnapshotTest : ::testing::Test {
  void SetUp() override {
    model::Workbook& wb = doc.workbook();
    ASSERT_TRUE(wb.add_sheet("Costs"));
    for (const auto& [row, col, input] :
         std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>>{
             {0, 0, "Region"},
             {0, 1, "Q1"},
             {0, 2, "Q2"},
             {1, 0, "North"},
             {1, 1, "10"},
             {1, 2, "'20"},
             {2, 0, "South"},
             {2, 1, "=B2*2"},
             {2, 2, "=$B$2+C2"},
             {3, 1, "=SUM(B2:B3)"},
             {3, 4, "=SUM(C3:C1048576)+A1048576"},
             {3, 5, "=sum( b3:c4 )"},
             {4, 4, "' 7 "}}) {
      ASSERT_TRUE(wb.set_cell_input({0, row, col}, input)) << input;
    }
    ASSERT_TRUE(wb.set_cell_input({1, 0, 0}, "=Sheet1!B2+Total"));
    ASSERT_TRUE(wb.define_name({"Total", std::nullopt, "Sheet1!$B$2", "first", false, {}}));
    ASSERT_TRUE(wb.define_name({"Local", 1, "Sheet1!$B$2:$B$3", {}, true, {}}));
    ASSERT_TRUE(wb.add_merge(0, {6, 0, 7, 1}));
    ASSERT_TRUE(wb.set_page_breaks(0, false, {5, 9}));
    ASSERT_TRUE(wb.set_page_breaks(0, true, {3}));
    ASSERT_TRUE(wb.set_outline_props(0, false, true));
    model::SheetModel& sheet = *wb.sheet_model_mut(0).value();
    sheet.pictures.push_back({.id = 7, .name = "Picture 7", .media = {"image/png", {0x89, 'P', 'N', 'G'}}});
    sheet.put_col_info(3, {12.0, false, std::nullopt, 1, false});
    sheet.put_row_info(8, {std::nullopt, true, std::nullopt, false, 1, true});
    ASSERT_TRUE(wb.set_sheet_protection(1, model::SheetProtection{}));
  }
  Document doc;
};

TEST_F(UndoSnapshotTest, ApplyThenUndoGivesTheOriginalBack) {
  model::SheetProtection loose;
  loose.format_columns = false;
  const std::vector<std::pair<std::string, NorvaCommand>> cases = {
      {"define", {DefineName{{"Rate", std::nullopt, "=Costs!$A$1", {}, false, {}}}}},
      {"update", {UpdateName{"total", std::nullopt, {"Grand", 0, "Sheet1!$B$4", {}, false, {}}}}},
      {"delete", {DeleteName{"Total", std::nullopt}}},
      {"delete local", {DeleteName{"Local", 1}}},
      {"restore none", {RestoreNames{}}},
      {"labels", {CreateNamesFromSelection{0, 0, 0, 3, 2, {true, true, false, false}}}},
      {"apply names", {ApplyNames{0, 0, 0, 0, 0, {"Total"}, true}}},
      {"paste list", {PasteNameList{0, 10, 0}}},
      {"convert", {ConvertToNumber{0, {{0, 0, 5, 5}}}}},
      {"merge", {MergeCells{0, 1, 0, 2, 2}}},
      {"unmerge", {UnmergeCells{0, 7, 1, 7, 1}}},
      {"restore merges", {RestoreMerges{0, {}}}},
      {"width", {SetColWidth{0, 3, std::nullopt}}},
      {"hide column", {SetColHidden{0, 1, true}}},
      {"height", {SetRowHeight{0, 2, 40.0}}},
      {"show row", {SetRowHidden{0, 8, false}}},
      {"protect", {ProtectSheet{0, loose, "pw", {}, {}}}},
      {"unprotect", {UnprotectSheet{1, std::nullopt}}},
      {"protect workbook", {ProtectWorkbook{true, true, "", {}, {}}}},
      {"insert rows at top", {InsertRows{0, 0, 2}}},
      {"insert rows inside", {InsertRows{0, 2, 3}}},
      {"delete referred rows", {DeleteRows{0, 1, 2}}},
      {"delete merged and broken rows", {DeleteRows{0, 5, 4}}},
      {"insert columns", {InsertCols{0, 0, 1}}},
      {"delete referred columns", {DeleteCols{0, 1, 1}}},
      {"delete sized column", {DeleteCols{0, 3, 2}}},
      {"insert cells down over the merge",
       {InsertCells{0, 1, 0, 1, 1, InsertShiftDirection::down}}},
      {"insert cells right", {InsertCells{0, 0, 1, 2, 1, InsertShiftDirection::right}}},
      {"insert cells right of the merge",
       {InsertCells{0, 6, 0, 7, 0, InsertShiftDirection::right}}},
      {"delete referred cells up", {DeleteCells{0, 1, 0, 2, 1, DeleteShiftDirection::up}}},
      {"delete referred cell left", {DeleteCells{0, 1, 1, 1, 1, DeleteShiftDirection::left}}},
      {"delete cells left", {DeleteCells{0, 1, 0, 1, 0, DeleteShiftDirection::left}}},
      {"delete the merged cells", {DeleteCells{0, 6, 0, 7, 1, DeleteShiftDirection::up}}},
      {"insert whole rows as cells",
       {InsertCells{0, 0, 0, 2, model::kLastCol, InsertShiftDirection::down}}},
      {"delete whole columns as cells",
       {DeleteCells{0, 0, 1, model::kLastRow, 1, DeleteShiftDirection::left}}},
      {"page breaks", {SetPageBreaks{0, false, {2}}}},
      {"pictures", {RestorePictures{0, {}}}},
      {"new pictures",
       {RestorePictures{0, {model::Picture{.anchor = model::AbsoluteAnchor{-5, 0, 10, 10},
                                           .media = {"image/svg+xml", {'<', '/', '>'}},
                                           .transparency = 100}}}}},
      {"add picture",
       {AddPicture{0, model::Picture{.id = 7, .anchor = model::OneCellAnchor{{1, 0, 1, 0}, 5, 5},
                                     .media = {"image/webp", {1}}}}}},
      {"move picture", {SetPictureAnchor{0, 7, model::AbsoluteAnchor{-9, -9, 1, 1}}}},
      {"format picture",
       {SetPictureFormat{0, 7, {.name = "Logo", .placement = model::EditAs::Fixed,
                                .crop = model::Crop{1, 2, 3, 4}, .transparency = 30}}}},
      {"remove picture", {RemovePicture{0, 7}}},
      {"charts", {RestoreCharts{0, {model::ChartObject{0, "", model::AbsoluteAnchor{0, 0, 5, 5},
                                                       0, {}}}}}},
      {"add sheet", {AddSheet{"Sheet3", 0}}},
      {"add a sheet formulas name", {AddSheet{"SHEET1X", std::nullopt}}},
      {"rename referred sheet", {RenameSheet{0, "Plan"}}},
      {"move sheet", {MoveSheet{1, 0}}},
      {"delete referred sheet", {DeleteSheet{0}}},
      {"delete protected sheet", {DeleteSheet{1}}},
      {"tab colour", {SetSheetTabColor{1, model::Color{model::Rgb{0x11, 0x22, 0x33}}}}},
      {"hide very", {SetSheetHidden{1, true, true}}},
      {"duplicate", {DuplicateSheet{0, "Copy", std::nullopt}}},
      {"duplicate with local names to the front", {DuplicateSheet{1, "Costs 2", 0}}},
      {"freeze", {SetFreeze{0, 2, 1, 3, std::nullopt}}},
      {"view", {SetSheetView{1, {.frozen_cols = 2, .zoom = 75, .show_headings = false}}}},
      {"column breaks", {SetPageBreaks{0, true, {}}}},
  };
  for (const auto& [label, command] : cases) {
    SCOPED_TRACE(label);
    const Image original = image_of(doc.workbook());
    auto applied = doc.apply(command);
    ASSERT_TRUE(applied) << core_error_message(applied.error());
    EXPECT_NE(image_of(doc.workbook()), original);
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(image_of(doc.workbook()), original);
  }
}

// Every data tool undone gives the workbook back, on a list below the fixture's cells with
// repeated keys, a text column to split, an outlined block and a subtotal already in place.
TEST_F(UndoSnapshotTest, DataToolsApplyThenUndoGiveTheOriginalBack) {
  model::Workbook& wb = doc.workbook();
  const std::vector<std::string> keys = {"Key", "a", "A", "b", "b", "c"};
  for (std::uint32_t i = 0; i < keys.size(); ++i) {
    ASSERT_TRUE(wb.set_cell_input({0, 20 + i, 0}, keys[i]));
    ASSERT_TRUE(wb.set_cell_input({0, 20 + i, 1}, i == 0 ? "Amount" : std::to_string(i * 10)));
    ASSERT_TRUE(wb.set_cell_input({0, 20 + i, 2}, "=B" + std::to_string(21 + i) + "*2"));
    ASSERT_TRUE(wb.set_cell_input({0, 20 + i, 4}, "x;" + std::to_string(i) + ";1/2/2020"));
  }
  ASSERT_TRUE(wb.set_cell_input({0, 30, 1}, "=SUBTOTAL(9,B21:B25)"));
  // The fixture's summaries stand above their groups.
  ASSERT_TRUE(wb.set_cell_input({0, 19, 5}, "=SUM(F21:F22)"));
  model::TextImportOptions split;
  split.split = model::DelimitedSplit{.semicolon = true};
  split.formats = {{}, {}, {model::ColumnFormat::Kind::date}};
  const std::vector<std::pair<std::string, NorvaCommand>> cases = {
      {"remove duplicates", {RemoveDuplicates{0, {20, 0, 25, 2}, {0}, true}}},
      {"text to columns", {TextToColumns{0, 20, 4, 25, split, std::nullopt}}},
      {"group", {GroupOutline{0, false, 21, 24, false}}},
      {"group columns", {GroupOutline{0, true, 0, 1, false}}},
      {"ungroup", {GroupOutline{0, false, 8, 8, true}}},
      {"collapse", {SetOutlineCollapsed{0, false, 7, true}}},
      {"show level", {ShowOutlineLevel{0, true, 1}}},
      {"clear outline", {ClearOutline{0, std::nullopt}}},
      {"outline props", {SetOutlineProps{0, {true, false}}}},
      {"auto outline", {AutoOutline{0, {19, 5, 25, 5}}}},
      {"consolidate", {Consolidate{0, 50, 5, model::AggFunc::average, {{0, 20, 0, 25, 2}}, true,
                                   true, false}}},
      {"consolidate links", {Consolidate{0, 40, 0, model::AggFunc::sum, {{1, 0, 0, 0, 0}}, false,
                                         false, true}}},
      {"flash fill", {FlashFill{0, 3, {{21, "'7"}, {22, "=1"}}}}},
      {"subtotal below", {Subtotal{0, {20, 0, 25, 2}, 0, model::AggFunc::sum, {1, 2}, true, true}}},
      {"subtotal above", {Subtotal{0, {20, 0, 25, 1}, 0, model::AggFunc::max, {1}, false, false}}},
      {"remove subtotals", {RemoveSubtotals{0, {20, 0, 40, 4}}}},
  };
  // The style table keeps the date and bold styles that splitting and subtotals add.
  auto cells_and_lines = [&] {
    Image image = image_of(wb);
    image.snapshot.styles.clear();
    return image;
  };
  for (const auto& [label, command] : cases) {
    SCOPED_TRACE(label);
    const Image original = cells_and_lines();
    auto applied = doc.apply(command);
    ASSERT_TRUE(applied) << core_error_message(applied.error());
    EXPECT_NE(cells_and_lines(), original);
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(cells_and_lines(), original);
  }
}

// Restored lists may come from requests: a bad one is refused whole and changes nothing.
TEST_F(UndoSnapshotTest, RefusedRestoresOfChartsAndPicturesChangeNothing) {
  const model::ChartObject chart{4, "", model::AbsoluteAnchor{0, 0, 5, 5}, std::nullopt, {}};
  const std::vector<std::pair<NorvaCommand, std::string_view>> cases = {
      {{RestoreCharts{0, {chart, chart}}}, "invalid chart: duplicate chart id 4"},
      {{RestorePictures{0, {model::Picture{.media = {"image/x-emf", {1}}}}}},
       "invalid chart: unsupported picture type image/x-emf"},
      {{AddPicture{0, model::Picture{.media = {"image/tiff", {1}}}}},
       "invalid chart: unsupported picture type image/tiff"},
      {{SetPictureAnchor{0, 7, model::AbsoluteAnchor{0, 0, -1, 1}}},
       "invalid chart: invalid anchor"},
      {{SetPictureAnchor{0, 8, model::AbsoluteAnchor{0, 0, 1, 1}}}, "invalid range"},
      {{RemovePicture{0, 8}}, "invalid range"},
      {{SetPictureFormat{0, 8, {.name = "x"}}}, "invalid range"},
      {{SetPictureFormat{0, 7, {.name = "x", .transparency = 101}}},
       "invalid chart: invalid picture format"},
  };
  for (const auto& [command, message] : cases) {
    const Image original = image_of(doc.workbook());
    auto applied = doc.apply(command);
    ASSERT_FALSE(applied);
    EXPECT_EQ(core_error_message(applied.error()), message);
    EXPECT_EQ(image_of(doc.workbook()), original);
  }
}

// Lines, breaks and styles near the edge: an insertion pushes them past the last line, where they
// fall off, and the reversed deletion alone cannot bring them back.
TEST_F(UndoSnapshotTest, InsertionPushingRecordsPastTheEdgeIsUndone) {
  model::Workbook& wb = doc.workbook();
  model::SheetModel& sheet = *wb.sheet_model_mut(0).value();
  sheet.put_row_info(model::kLastRow, {20.0, false, std::nullopt, false, 0, false});
  sheet.put_col_info(model::kLastCol, {3.0, true, std::nullopt, 0, false});
  ASSERT_TRUE(wb.set_page_breaks(0, false, {5, model::kLastRow}));
  ASSERT_TRUE(wb.set_page_breaks(0, true, {3, model::kLastCol}));
  ASSERT_TRUE(wb.set_cell_style_id({0, 2, model::kLastCol - 1},
                                   wb.intern_style(model::CellStyle{.font = {.bold = true}})));
  for (const NorvaCommand& command :
       {NorvaCommand{InsertRows{0, 0, 3}}, NorvaCommand{InsertCols{0, 0, 1}}}) {
    const Image original = image_of(wb);
    auto applied = doc.apply(command);
    ASSERT_TRUE(applied) << core_error_message(applied.error());
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(image_of(wb), original) << command_tag(command.kind());
  }
}

// A formula on another sheet that refers to a deleted row becomes #REF!; undo gives back its text.
TEST_F(UndoSnapshotTest, DeletedRowsComeBackWithTheFormulasReferringToThem) {
  model::Workbook& wb = doc.workbook();
  ASSERT_TRUE(doc.apply(NorvaCommand{DeleteRows{0, 1, 1}}));
  EXPECT_NE(wb.cell_input_text({1, 0, 0}), "=Sheet1!B2+Total");
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(wb.cell_input_text({1, 0, 0}), "=Sheet1!B2+Total");
  EXPECT_EQ(wb.cell_input_text({0, 2, 1}), "=B2*2");
  ASSERT_TRUE(doc.redo());
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(wb.cell_input_text({1, 0, 0}), "=Sheet1!B2+Total");
}

// The deleted sheet keeps its id through undo and redo, and each undo gives it back whole.
TEST_F(UndoSnapshotTest, SheetDeletionUndoneAndRedone) {
  model::Workbook& wb = doc.workbook();
  const Image original = image_of(wb);
  ASSERT_TRUE(doc.apply({DeleteSheet{0}}));
  EXPECT_EQ(wb.cell_input_text({1, 0, 0}), "=#REF!+Total");
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(image_of(wb), original);
    EXPECT_EQ(wb.sheet_model(0).pictures.size(), 1u);
    ASSERT_TRUE(doc.redo());
    EXPECT_FALSE(wb.is_live(0));
  }
}

// A compound that changes a sheet and then deletes it: the deletion's restore brings the sheet
// back as it was deleted, changed, so undo must still take back each change the part before made,
// records the pipeline compares by image as much as those with inverses of their own. Redo gives
// the workbook after it again. The last case changes a sheet that stays.
TEST_F(UndoSnapshotTest, ASheetChangedThenDeletedInOneCompoundIsUndoneWhole) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"cell value", R"({"type":"setInput","sheet":0,"row":8,"col":0,"input":"n"})"},
      {"style", R"({"type":"applyStyle","sheet":0,"r0":8,"c0":0,"r1":9,"c1":1,"patch":{"font":{"bold":true}}})"},
      {"note", R"({"type":"setNote","sheet":0,"row":8,"col":0,"text":[{"text":"n"}]})"},
      {"thread", R"({"type":"addComment","sheet":0,"row":8,"col":0,"text":"t","author":{"name":"a"},"date":""})"},
      {"hyperlink", R"({"type":"setHyperlink","sheet":0,"r0":8,"c0":0,"r1":8,"c1":0,"target":{"kind":"url","url":"https://example.com/"}})"},
      {"validation", R"({"type":"setValidation","sheet":0,"validation":{"ranges":[{"r0":8,"c0":0,"r1":9,"c1":0}],"kind":{"type":"list","source":{"type":"literal","values":["a","b"]}},"allowBlank":true,"showDropdown":true,"showInput":false,"showError":true}})"},
      {"conditional format", R"({"type":"addCfRule","sheet":0,"rule":{"ranges":[{"r0":0,"c0":0,"r1":4,"c1":2}],"kind":{"type":"cellIs","op":"greaterThan","formulas":["5"]},"dxf":{"bold":true}}})"},
      {"table", R"({"type":"createTable","sheet":0,"r0":10,"c0":0,"r1":12,"c1":1,"hasHeaders":true})"},
      {"auto filter", R"({"type":"setAutoFilter","sheet":0,"range":{"r0":0,"c0":0,"r1":4,"c1":2}})"},
      {"merge", R"({"type":"mergeCells","sheet":0,"r0":10,"c0":0,"r1":11,"c1":1})"},
      {"chart", R"({"type":"addChart","sheet":0,"anchor":{"type":"absolute","x":0,"y":0,"width":9,"height":9},"chart":{"kind":{"type":"pie"}}})"},
      {"sparklines", R"({"type":"setSparklineGroups","sheet":0,"groups":[{"kind":"line","sparklines":[{"row":8,"col":6,"data":"Sheet1!B2:C2"}]}]})"},
      {"picture", R"({"type":"addPicture","sheet":0,"picture":{"id":0,"anchor":{"type":"absolute","x":1,"y":2,"width":3,"height":4},"media":{"contentType":"image/gif","data":"R0lG"}}})"},
      {"pivot table", R"({"type":"createPivot","source":{"kind":"range","sheet":0,"r0":0,"c0":0,"r1":2,"c1":2},"target":{"kind":"cell","sheet":0,"row":20,"col":6},"fields":{"rows":[{"field":0}],"values":[{"field":1,"func":"sum"}]}})"},
      {"local name", R"({"type":"defineName","def":{"name":"Here","sheet":0,"refersTo":"=Sheet1!$A$1"}})"},
      {"frozen panes", R"({"type":"setFreeze","sheet":0,"rows":1,"cols":2})"},
      {"column width", R"({"type":"setColWidth","sheet":0,"col":5,"width":30})"},
      {"note on the sheet that stays", R"({"type":"setNote","sheet":1,"row":8,"col":0,"text":[{"text":"n"}]})"},
  };
  // The style table keeps the bold style the edits add.
  auto without_styles = [&] {
    Image image = image_of(doc.workbook());
    image.snapshot.styles.clear();
    return image;
  };
  for (const auto& [label, part] : cases) {
    SCOPED_TRACE(label);
    // Each on a fresh fixture: a change one case failed to take back would hide the next one's.
    doc = Document();
    SetUp();
    ASSERT_TRUE(doc.workbook().set_sheet_protection(1, std::nullopt));
    auto edit = read_command(part);
    ASSERT_TRUE(edit) << edit.error().text();
    const Image original = without_styles();
    ASSERT_TRUE(doc.apply({Compound{{*edit, NorvaCommand{DeleteSheet{0}}}}}));
    const Image applied = without_styles();
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(doc.undo());
      EXPECT_EQ(without_styles(), original);
      ASSERT_TRUE(doc.redo());
      EXPECT_EQ(without_styles(), applied);
    }
    ASSERT_TRUE(doc.undo());
  }
}

// Formulas on other sheets that read the deleted one: copies of one fill, copies whose origin
// was overwritten, a text typed in another form, a 3-D span losing an end, a spilled array.
// Undo gives them back with their links (a later edit reaches them as before), and redo reads
// #REF! again.
TEST_F(UndoSnapshotTest, FormulasReadingADeletedSheetComeBackLinked) {
  model::Workbook& wb = doc.workbook();
  ASSERT_TRUE(wb.add_sheet("Last"));
  const std::tuple<std::uint32_t, std::uint32_t, std::string> inputs[] = {
      {2, 1, "=Sheet1!B2*2"},
      {3, 1, "=Sheet1!B3*2"},
      {4, 1, "=Sheet1!B4*2"},
      {2, 2, "=Sheet1!B2+Sheet1!C3"},
      {3, 2, "=Sheet1!B3+Sheet1!C4"},
      {4, 2, "=Sheet1!B4+Sheet1!C5"},
      {2, 2, "5"},
      {5, 0, "=sum( sheet1!b2:B3 )"},
      {6, 0, "=SEQUENCE(2,1,Sheet1!B2)"},
  };
  for (const auto& [row, col, input] : inputs)
    ASSERT_TRUE(wb.set_cell_input({1, row, col}, input)) << input;
  ASSERT_TRUE(wb.set_cell_input({2, 0, 0}, "=SUM(Sheet1:Costs!B2)"));
  wb.take_changed_cells();

  const NorvaCommand edit{SetInput{0, 1, 1, "7"}};
  const Image original = image_of(wb);
  ASSERT_TRUE(doc.apply(edit));
  const Image edited = image_of(wb);
  ASSERT_TRUE(doc.undo());

  ASSERT_TRUE(doc.apply({DeleteSheet{0}}));
  const Image deleted = image_of(wb);
  const std::pair<CellRef, std::string> texts[] = {
      {{1, 3, 1}, "=#REF!*2"},       {{1, 4, 2}, "=#REF!+#REF!"},
      {{1, 5, 0}, "=SUM(#REF!)"},    {{1, 6, 0}, "=SEQUENCE(2,1,#REF!)"},
      {{2, 0, 0}, "=SUM(Costs!B2)"},
  };
  for (const auto& [cell, text] : texts)
    EXPECT_EQ(wb.cell_input_text(cell), text) << cell.row << "," << cell.col;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(image_of(wb), original);
    EXPECT_EQ(wb.cell_input_text({1, 5, 0}), "=sum( sheet1!b2:B3 )");
    ASSERT_TRUE(doc.redo());
    EXPECT_EQ(image_of(wb), deleted);
  }
  ASSERT_TRUE(doc.undo());
  ASSERT_TRUE(doc.apply(edit));
  EXPECT_EQ(image_of(wb), edited);
  EXPECT_EQ(wb.cell_value_at({1, 7, 0}).number(), 8);
}

TEST_F(UndoSnapshotTest, RefusedSheetCommandsChangeNothing) {
  model::Workbook& wb = doc.workbook();
  const std::vector<std::pair<std::string, NorvaCommand>> cases = {
      {"position past the end", {AddSheet{"New", 3}}},
      {"existing name", {AddSheet{"costs", std::nullopt}}},
      {"rename onto another", {RenameSheet{0, "Costs"}}},
      {"move past the end", {MoveSheet{0, 2}}},
      {"rename unknown", {RenameSheet{7, "X"}}},
      {"delete unknown", {DeleteSheet{7}}},
      {"duplicate past the end", {DuplicateSheet{0, "Copy", 3}}},
      {"duplicate onto a name", {DuplicateSheet{0, "COSTS", std::nullopt}}},
      {"freeze past the last row", {SetFreeze{0, 2, 0, model::kLastRow - 1, std::nullopt}}},
      {"zoom out of range", {SetSheetView{0, {.frozen_rows = 1, .zoom = 5}}}},
      {"restore a live sheet", {RestoreSheet{0, "Back", 0}}},
  };
  for (const auto& [label, command] : cases) {
    SCOPED_TRACE(label);
    const Image original = image_of(wb);
    EXPECT_FALSE(doc.apply(command));
    EXPECT_EQ(image_of(wb), original);
  }
  wb.set_workbook_protection(model::WorkbookProtection{.lock_structure = true});
  for (const NorvaCommand& command :
       {NorvaCommand{AddSheet{"New", std::nullopt}}, NorvaCommand{DeleteSheet{0}},
        NorvaCommand{RenameSheet{0, "X"}}, NorvaCommand{MoveSheet{1, 0}},
        NorvaCommand{DuplicateSheet{0, "X", std::nullopt}}}) {
    auto refused = doc.apply(command);
    ASSERT_FALSE(refused) << command_tag(command.kind());
    EXPECT_EQ(refused.error().model_error()->code(), "workbook_protected");
  }
}

// Deleted cells come back with their own styles, and so do styled cells that an insertion of cells
// or of whole lines pushes off the grid: the reversed edit alone would bring both back empty.
TEST_F(UndoSnapshotTest, CellShiftsGiveStyledCellsBack) {
  model::Workbook& wb = doc.workbook();
  const StyleId bold = wb.intern_style(model::CellStyle{.font = {.bold = true}});
  ASSERT_TRUE(wb.set_cell_style_id({0, 1, 2}, bold));
  ASSERT_TRUE(wb.set_cell_style_id({0, 12, 2}, bold));
  ASSERT_TRUE(wb.set_cell_style_id({0, model::kLastRow, 2}, bold));
  ASSERT_TRUE(wb.set_cell_style_id({0, 3, model::kLastCol}, bold));
  const std::vector<std::pair<std::string, NorvaCommand>> cases = {
      {"delete styled cells up", {DeleteCells{0, 1, 2, 12, 3, DeleteShiftDirection::up}}},
      {"push a style off the last row", {InsertCells{0, 10, 2, 11, 2, InsertShiftDirection::down}}},
      {"push a style off the last column",
       {InsertCells{0, 3, 5, 3, 5, InsertShiftDirection::right}}},
      {"push styles off with whole rows", {InsertRows{0, 0, 1}}},
      {"push styles off with whole columns as cells",
       {InsertCells{0, 0, 0, model::kLastRow, 0, InsertShiftDirection::right}}},
  };
  for (const auto& [label, command] : cases) {
    SCOPED_TRACE(label);
    const Image original = image_of(wb);
    auto applied = doc.apply(command);
    ASSERT_TRUE(applied) << core_error_message(applied.error());
    EXPECT_NE(image_of(wb), original);
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(image_of(wb), original);
    ASSERT_TRUE(doc.redo());
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(image_of(wb), original);
  }
}

TEST_F(UndoSnapshotTest, RefusedCellShiftsChangeNothing) {
  model::Workbook& wb = doc.workbook();
  ASSERT_TRUE(wb.set_cell_input({0, model::kLastRow, 9}, "edge"));
  model::SheetModel& sheet = *wb.sheet_model_mut(0).value();
  sheet.auto_filter = model::AutoFilter{20, 4, 30, 5, {}};
  sheet.pivots.push_back({.id = 1, .name = "PivotTable1", .location = {40, 7, 45, 8}});
  const auto down = InsertShiftDirection::down;
  const auto right = InsertShiftDirection::right;
  const auto up = DeleteShiftDirection::up;
  struct Case {
    const char* label;
    NorvaCommand command;
    const char* code;
  };
  const std::vector<Case> cases = {
      {"unknown sheet", {InsertCells{9, 0, 0, 0, 0, down}}, "unknown_sheet"},
      {"reversed rows", {InsertCells{0, 3, 0, 2, 0, down}}, "invalid_range"},
      {"reversed columns", {DeleteCells{0, 0, 3, 0, 2, up}}, "invalid_range"},
      {"past the last column",
       {InsertCells{0, 0, 0, 0, model::kLastCol + 1, down}},
       "invalid_range"},
      {"past the last row", {DeleteCells{0, 0, 0, model::kLastRow + 1, 0, up}}, "invalid_range"},
      {"too many deleted cells", {DeleteCells{0, 100, 100, 2147, 2148, up}}, "range_too_large"},
      {"merge sticking out of the band", {InsertCells{0, 1, 1, 1, 2, down}}, "shift_merged"},
      {"merge cut along the shift", {InsertCells{0, 7, 0, 7, 1, down}}, "shift_merged"},
      {"merge partly deleted", {DeleteCells{0, 5, 0, 6, 1, up}}, "shift_merged"},
      {"auto filter below", {InsertCells{0, 2, 5, 2, 5, down}}, "shift_table"},
      {"auto filter begun above", {InsertCells{0, 25, 4, 25, 4, down}}, "shift_table"},
      {"pivot table in the way", {InsertCells{0, 10, 8, 10, 8, down}}, "pivot_cell"},
      {"cell pushed off the grid", {InsertCells{0, 10, 9, 10, 9, down}}, "invalid_coord"},
      {"full height shifted right",
       {InsertCells{0, 0, 0, 2, model::kLastCol, right}},
       "invalid_coord"},
      {"protected sheet", {InsertCells{1, 0, 0, 0, 0, down}}, "sheet_protected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Image original = image_of(wb);
    auto refused = doc.apply(c.command);
    ASSERT_FALSE(refused);
    EXPECT_EQ(error_code_name(error_code_text(refused.error()).code), c.code);
    EXPECT_EQ(image_of(wb), original);
  }
  // The size limit holds before clipping, so an empty rectangle of the limit's size is taken.
  EXPECT_TRUE(doc.apply({DeleteCells{0, 100, 100, 2147, 2147, up}}));
  // A filter that ends above the edit does not block it.
  EXPECT_TRUE(doc.apply({InsertCells{0, 31, 4, 31, 5, down}}));
}

TEST_F(UndoSnapshotTest, RefusedLineEditsChangeNothing) {
  model::Workbook& wb = doc.workbook();
  ASSERT_TRUE(wb.set_cell_input({0, model::kLastRow, 0}, "edge"));
  const std::vector<std::pair<std::string, NorvaCommand>> cases = {
      {"push a cell past the last row", {InsertRows{0, 0, 1}}},
      {"run past the grid", {DeleteRows{0, model::kLastRow, 2}}},
      {"column beyond the grid", {InsertCols{0, model::kLastCol + 1, 1}}},
      {"unknown sheet", {DeleteCols{9, 0, 1}}},
      {"protected sheet", {InsertRows{1, 0, 1}}},
  };
  for (const auto& [label, command] : cases) {
    SCOPED_TRACE(label);
    const Image original = image_of(wb);
    EXPECT_FALSE(doc.apply(command));
    EXPECT_EQ(image_of(wb), original);
  }
}

// A rule and a validation over the edited lines, a chart and a pivot table on the other sheet
// that read them, a sparkline group, frozen panes and an auto filter below and beside the shifted
// cells: the edits move or rewrite each, and undo, also after a redo, puts every one back as it
// was.
struct SheetObjectsUndoTest : UndoSnapshotTest {
  void SetUp() override {
    UndoSnapshotTest::SetUp();
    model::Workbook& wb = doc.workbook();
    model::SheetModel& data = *wb.sheet_model_mut(0).value();
    model::CfRule rule;
    rule.id = 1;
    rule.priority = 1;
    rule.ranges = {{1, 1, 3, 2}};
    rule.kind = model::cf::Expression{"B2>C$1"};
    data.cf_rules = {rule};
    model::DataValidation validation;
    validation.ranges = {{1, 1, 3, 1}};
    validation.kind = model::CustomValidation{"B2>0"};
    data.validations = {validation};
    data.sparkline_groups = {model::new_sparkline_group(
        model::SparklineKind::Line, {{4, 0, "Sheet1!B2:C2"}, {5, 0, "B3:C3"}})};
    data.auto_filter = model::AutoFilter{10, 4, 12, 5, {}};
    ASSERT_TRUE(wb.set_freeze(0, 3, 2, 0, 0));
    model::ChartObject chart;
    chart.id = 1;
    chart.anchor = model::TwoCellAnchor{{0, 0, 1, 0}, {4, 0, 6, 0}};
    model::Series series;
    series.values = model::RefData{"Sheet1!$B$2:$B$4", std::nullopt};
    series.name = model::RefText{"Sheet1!$B$1", std::nullopt};
    chart.chart.series = {series};
    chart.name = "Chart 1";
    data.charts = {chart};
    chart.id = 2;
    chart.name = "Chart 2";
    model::SheetModel& costs = *wb.sheet_model_mut(1).value();
    costs.charts = {chart};
    wb.pivot_caches.push_back({3, "Sheet1", {0, 0, 3, 2}, false, {}, {}});
    costs.pivots.push_back(
        {.id = 11, .name = "PivotTable1", .cache_id = 3, .location = {10, 0, 15, 2}});
    // Laid out as a load lays it out: a restore renders the outputs again.
    model::refresh_sheet_pivots(wb, 1);
  }
};

TEST_F(SheetObjectsUndoTest, StructuralEditsAndSheetDeletionAreUndoneWhole) {
  const struct {
    std::string_view label;
    NorvaCommand command;
    bool other_chart_changes;  // the chart on the other sheet reads the edited lines
  } cases[] = {
      {"insert rows", {InsertRows{0, 0, 2}}, true},
      {"delete rows", {DeleteRows{0, 1, 2}}, true},
      {"delete all the chart's rows", {DeleteRows{0, 0, 5}}, true},
      {"insert columns", {InsertCols{0, 0, 1}}, true},
      {"delete columns", {DeleteCols{0, 1, 1}}, true},
      {"insert cells down", {InsertCells{0, 1, 0, 1, 1, InsertShiftDirection::down}}, false},
      {"delete cells up", {DeleteCells{0, 1, 0, 2, 2, DeleteShiftDirection::up}}, false},
      {"delete cells left", {DeleteCells{0, 1, 0, 2, 0, DeleteShiftDirection::left}}, false},
      {"delete the sheet", {DeleteSheet{0}}, true},
      {"duplicate the sheet", {DuplicateSheet{0, "Copy", std::nullopt}}, false},
      {"delete rows, then the sheet",
       {Compound{{NorvaCommand{DeleteRows{0, 0, 2}}, NorvaCommand{DeleteSheet{0}}}}}, true},
      {"insert columns, then delete the sheet",
       {Compound{{NorvaCommand{InsertCols{0, 0, 1}}, NorvaCommand{DeleteSheet{0}}}}}, true},
      {"delete cells up, then the sheet",
       {Compound{{NorvaCommand{DeleteCells{0, 1, 0, 2, 2, DeleteShiftDirection::up}},
                  NorvaCommand{DeleteSheet{0}}}}},
       true},
  };
  model::Workbook& wb = doc.workbook();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Image original = image_of(wb);
    ASSERT_TRUE(doc.apply(c.command));
    const Image applied = image_of(wb);
    EXPECT_NE(applied, original);
    if (c.other_chart_changes) {
      EXPECT_NE(wb.sheet_model(1).charts, original.sheets[1].charts);
    }
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(doc.undo());
      EXPECT_EQ(image_of(wb), original);
      ASSERT_TRUE(doc.redo());
      EXPECT_EQ(image_of(wb), applied);
    }
    ASSERT_TRUE(doc.undo());
  }
}

// The deletion keeps the other sheet's chart showing its cached values under "#REF!"; undo
// makes it read the sheet again, and redo detaches it once more.
TEST_F(SheetObjectsUndoTest, ChartsReadingADeletedSheetReadItAgainAfterUndo) {
  model::Workbook& wb = doc.workbook();
  auto formula_of = [&] {
    return std::get<model::RefData>(wb.sheet_model(1).charts.at(0).chart.series.at(0).values)
        .formula;
  };
  auto deleted = doc.apply({DeleteSheet{0}});
  ASSERT_TRUE(deleted);
  EXPECT_NE(formula_of().find("#REF!"), std::string::npos);
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(formula_of(), "Sheet1!$B$2:$B$4");
  ASSERT_TRUE(doc.redo());
  EXPECT_NE(formula_of().find("#REF!"), std::string::npos);
}

// Deleting the line a picture or chart is anchored on leaves the anchor where it is, and the
// reversed insertion would push it on; undo, also after a redo, puts it back on its line.
TEST_F(UndoSnapshotTest, AnchorsOnTheFirstDeletedLineStayAfterUndo) {
  model::Workbook& wb = doc.workbook();
  model::SheetModel& sheet = *wb.sheet_model_mut(0).value();
  model::ChartObject chart;
  chart.id = 3;
  chart.name = "Chart 3";
  chart.anchor = model::OneCellAnchor{{1, 0, 2, 0}, 100, 100};
  sheet.charts = {chart};
  for (const NorvaCommand& command :
       {NorvaCommand{DeleteRows{0, 2, 1}}, NorvaCommand{DeleteRows{0, 0, 1}},
        NorvaCommand{DeleteCols{0, 1, 1}},
        NorvaCommand{Compound{{NorvaCommand{DeleteRows{0, 2, 1}}}}}}) {
    const Image original = image_of(wb);
    ASSERT_TRUE(doc.apply(command));
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(doc.undo());
      EXPECT_EQ(image_of(wb), original) << command_tag(command.kind());
      ASSERT_TRUE(doc.redo());
    }
    ASSERT_TRUE(doc.undo());
  }
}

// A random sheet of numbers and formulas reading cells, areas, whole columns and positions, read
// from a second sheet and a name, with sized and hidden rows, a merge and page breaks.
void fill_random_book(Document& doc, std::mt19937& random) {
  model::Workbook& wb = doc.workbook();
  ASSERT_TRUE(wb.add_sheet("Costs"));
  const auto pick = [&](std::uint32_t below) {
    return static_cast<std::uint32_t>(random() % below);
  };
  const auto row = [&] { return std::to_string(pick(30) + 1); };
  const std::vector<std::function<std::string()>> inputs = {
      [&] { return std::to_string(pick(100)); },
      [&] { return "=A" + row() + "+B" + row(); },
      [&] { return "=SUM(A" + row() + ":C" + row() + ")"; },
      [&] { return "=$A$" + row() + "*2"; },
      [&] { return "=COUNT(A:A)+ROW()"; },
      [&] { return "=sum( b" + row() + " )"; },
  };
  for (std::uint32_t r = 0; r < 30; ++r) {
    for (std::uint32_t c = 0; c < 4; ++c) {
      if (pick(4) == 0) continue;
      const std::string input = inputs[pick(static_cast<std::uint32_t>(inputs.size()))]();
      ASSERT_TRUE(wb.set_cell_input({0, r, c}, input)) << input;
    }
  }
  ASSERT_TRUE(wb.set_cell_input({1, 0, 0}, "=Sheet1!B" + row() + "+Total"));
  ASSERT_TRUE(wb.set_cell_input({1, 1, 0}, "=SUM(Sheet1!A" + row() + ":A" + row() + ")"));
  ASSERT_TRUE(wb.define_name({"Total", std::nullopt, "Sheet1!$B$" + row(), {}, false, {}}));
  const std::uint32_t merged = pick(28);
  ASSERT_TRUE(wb.add_merge(0, {merged, 0, merged + 1, 1}));
  ASSERT_TRUE(wb.set_page_breaks(0, false, {pick(15) + 1, pick(15) + 16}));
  model::SheetModel& sheet = *wb.sheet_model_mut(0).value();
  for (int i = 0; i < 6; ++i)
    sheet.put_row_info(pick(32), {10.0 + pick(20), pick(3) == 0, std::nullopt, false,
                                  static_cast<std::uint8_t>(pick(3)), false});
}

// The one-run edits of runs of rows, in the order they are made: from the last run up, now and
// then from the first run down, and now and then in no order (made one by one).
std::vector<formula::LineRun> random_steps(std::mt19937& random, bool insert) {
  std::vector<formula::LineRun> runs;
  std::uint32_t at = static_cast<std::uint32_t>(random() % 4);
  const std::size_t count = 2 + random() % 5;
  for (std::size_t k = 0; k < count && at < 40; ++k) {
    const auto lines = static_cast<std::uint32_t>(1 + random() % 3);
    runs.push_back({at, lines});
    at += (insert ? 0 : lines) + static_cast<std::uint32_t>(random() % 8);
  }
  const std::uint32_t order = static_cast<std::uint32_t>(random() % 6);
  if (order == 0) {
    std::shuffle(runs.begin(), runs.end(), random);
  } else if (order == 1) {
    // From the first down: each run counted in the rows the runs before it leave.
    std::int64_t made = 0;
    for (formula::LineRun& run : runs) {
      run.at = static_cast<std::uint32_t>(run.at + made);
      made += insert ? std::int64_t{run.count} : -std::int64_t{run.count};
    }
  } else {
    std::reverse(runs.begin(), runs.end());
  }
  return runs;
}

// A compound of one-run row edits is made as one edit over all their runs; the workbook, the
// reply's structural entries and what undo and redo give are those of the same edits made one at
// a time (each in a compound of its own, which is made as it always was). An edit refused one
// way is refused the other way too, and leaves the workbook as it was.
void expect_runs_match_steps(std::uint32_t seed,
                             const std::function<void(Document&, std::mt19937&)>& fill) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  const bool insert = seed % 2 == 0;
  std::mt19937 random(seed);
  Document runs_doc;
  fill(runs_doc, random);
  std::mt19937 again(seed);
  Document steps_doc;
  fill(steps_doc, again);
  Compound runs, one_by_one;
  for (const formula::LineRun& step : random_steps(random, insert)) {
    const NorvaCommand edit = insert ? NorvaCommand{InsertRows{0, step.at, step.count}}
                                     : NorvaCommand{DeleteRows{0, step.at, step.count}};
    runs.commands.push_back(edit);
    one_by_one.commands.push_back(NorvaCommand{Compound{{edit}}});
  }
  const Image original = image_of(runs_doc.workbook());
  ASSERT_EQ(image_of(steps_doc.workbook()), original);

  auto by_runs = runs_doc.apply(NorvaCommand{std::move(runs)});
  auto by_steps = steps_doc.apply(NorvaCommand{std::move(one_by_one)});
  ASSERT_EQ(by_runs.has_value(), by_steps.has_value());
  if (!by_runs) {
    EXPECT_EQ(core_error_message(by_runs.error()), core_error_message(by_steps.error()));
    EXPECT_EQ(image_of(runs_doc.workbook()), original);
    EXPECT_EQ(image_of(steps_doc.workbook()), original);
    return;
  }
  EXPECT_EQ(text_of(by_runs->patch.structural), text_of(by_steps->patch.structural));
  ASSERT_EQ(image_of(runs_doc.workbook()), image_of(steps_doc.workbook()));

  auto undone = runs_doc.undo();
  auto undone_steps = steps_doc.undo();
  ASSERT_TRUE(undone && *undone && undone_steps && *undone_steps);
  EXPECT_EQ(text_of((*undone)->patch.structural), text_of((*undone_steps)->patch.structural));
  EXPECT_EQ(image_of(runs_doc.workbook()), original);
  EXPECT_EQ(image_of(steps_doc.workbook()), original);

  auto redone = runs_doc.redo();
  auto redone_steps = steps_doc.redo();
  ASSERT_TRUE(redone && *redone && redone_steps && *redone_steps);
  EXPECT_EQ(text_of((*redone)->patch.structural), text_of((*redone_steps)->patch.structural));
  EXPECT_EQ(image_of(runs_doc.workbook()), image_of(steps_doc.workbook()));
}

TEST(RowRuns, MatchTheirOneRunEditsThroughApplyUndoAndRedo) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed)
    expect_runs_match_steps(seed, [](Document& doc, std::mt19937& random) {
      fill_random_book(doc, random);
    });
}

// The same over a table, with formulas reading it by its name and its columns, and a validation
// inside it: rows inserted inside it grow it, deleted ones shrink it, and several
// selected runs of rows deleted at once (bottom run first, as a multi-selection delete sends
// them) move it as the deletes one by one do.
TEST(RowRuns, MatchTheirOneRunEditsOverATable) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed)
    expect_runs_match_steps(seed, [](Document& doc, std::mt19937& random) {
      fill_random_book(doc, random);
      model::Workbook& wb = doc.workbook();
      const auto top = static_cast<std::uint32_t>(2 + random() % 10);
      const auto bottom = static_cast<std::uint32_t>(top + 6 + random() % 8);
      // Beside the random cells, away from the merge in their first columns.
      for (std::uint32_t c = 6; c < 10; ++c) {
        ASSERT_TRUE(wb.set_cell_input({0, top, c}, "H" + std::to_string(c - 6)));
        for (std::uint32_t r = top + 1; r <= bottom; ++r)
          ASSERT_TRUE(wb.set_cell_input({0, r, c}, std::to_string(r * c % 17)));
      }
      ASSERT_TRUE(doc.apply(CreateTable{0, {top, 6, bottom, 9}, true, {}}));
      ASSERT_TRUE(wb.set_cell_input({1, 2, 0}, "=ROWS(Table1)+SUM(Table1[H1])"));
      ASSERT_TRUE(wb.set_cell_input({0, 45, 5}, "=COUNT(Table1[[#All],[H0]])"));
      model::DataValidation rule;
      rule.ranges = {{top + 1, 8, top + 3, 8}};
      rule.kind = model::ComparisonValidation{model::ComparisonValidation::Type::Whole,
                                              model::CfOperator::Between, "1", "10"};
      ASSERT_TRUE(doc.apply(SetValidation{0, std::move(rule)}));
    });
}

// What the cells of both sheets show, spills included, as texts: a value that comes back wrong
// after an undo shows here even where the inputs match.
std::vector<std::string> shown_values(const model::Workbook& wb) {
  const auto text = [](const formula::Value& value) -> std::string {
    if (auto shown = formula::value_to_text(value)) return *shown;
    return "error " + std::to_string(static_cast<int>(value.error()));
  };
  std::vector<std::string> shown;
  for (SheetId sheet : {SheetId{0}, SheetId{1}}) {
    for (const formula::SpillRecord& spill : wb.engine.sheet_spills(sheet))
      shown.push_back(fmt::format("spill {} {} {}x{}{}", spill.anchor.row, spill.anchor.col,
                                  spill.rows, spill.cols, spill.blocked ? " blocked" : ""));
    wb.engine.visit_stored_values({sheet, 0, 0, 40, 16}, [&](std::uint32_t row, std::uint32_t col,
                                                            const formula::Value& value) {
      shown.push_back(fmt::format("{} {} {}: {}", sheet, row, col, text(value)));
    });
  }
  return shown;
}

// Deleting whole columns of literals hands their cells to the undo whole; the columns that hold
// formulas are copied as before. Either way the formulas reading into them become #REF! and come
// back, those reading across them shrink and grow again, and the merges, own styles, the table,
// names, rules, validations and spills beside them follow: undo gives back the workbook and what
// it shows, redo the edited one, twice over.
TEST(ColumnDeletion, UndoAndRedoGiveBackTheWorkbookAndItsValues) {
  const struct {
    const char* label;
    NorvaCommand command;
  } cases[] = {
      {"a column of numbers formulas read", {DeleteCols{0, 1, 1}}},
      {"a column of texts and the numbers beside it", {DeleteCols{0, 0, 2}}},
      {"numbers and the formulas reading them", {DeleteCols{0, 1, 2}}},
      {"a table's column", {DeleteCols{0, 8, 1}}},
      {"two runs in one pass", {Compound{{NorvaCommand{DeleteCols{0, 8, 1}},
                                          NorvaCommand{DeleteCols{0, 1, 1}}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Document doc;
    model::Workbook& wb = doc.workbook();
    ASSERT_TRUE(wb.add_sheet("Other"));
    for (std::uint32_t row = 0; row < 30; ++row) {
      const std::string r = std::to_string(row + 1);
      ASSERT_TRUE(wb.set_cell_input({0, row, 0}, row % 2 ? "North" : "South"));
      if (row != 7) {
        ASSERT_TRUE(wb.set_cell_input({0, row, 1}, std::to_string(row * 3)));
      }
      ASSERT_TRUE(wb.set_cell_input({0, row, 2}, "=B" + r + "*2"));
      ASSERT_TRUE(wb.set_cell_input({0, row, 3}, "=SUM(A" + r + ":C" + r + ")+COUNTA(B:B)"));
    }
    // A table at H1:J11 with a header, a formula naming its middle column.
    for (std::uint32_t col = 7; col < 10; ++col) {
      ASSERT_TRUE(wb.set_cell_input({0, 0, col}, "H" + std::to_string(col)));
      for (std::uint32_t row = 1; row <= 10; ++row)
        ASSERT_TRUE(wb.set_cell_input({0, row, col}, std::to_string(row * col)));
    }
    ASSERT_TRUE(doc.apply(CreateTable{0, {0, 7, 10, 9}, true, {}}));
    ASSERT_TRUE(wb.set_cell_input({0, 12, 7}, "=SUM(Table1[H8])"));
    // A spill across column B, and one a number of column B blocks.
    ASSERT_TRUE(wb.set_cell_input({0, 32, 0}, "=SEQUENCE(1,3)"));
    ASSERT_TRUE(wb.set_cell_input({0, 33, 0}, "=SEQUENCE(1,2)"));
    ASSERT_TRUE(wb.set_cell_input({0, 33, 1}, "in the way"));
    ASSERT_TRUE(wb.set_cell_input({1, 0, 0}, "=Sheet1!B3+SUM(Sheet1!B1:B30)+Span"));
    ASSERT_TRUE(wb.define_name({"Span", std::nullopt, "Sheet1!$B$1:$B$4", {}, false, {}}));
    ASSERT_TRUE(wb.add_merge(0, {35, 1, 36, 2}));
    ASSERT_TRUE(wb.set_cell_style_id({0, 4, 1}, wb.intern_style(model::CellStyle{.font = {.bold = true}})));
    ASSERT_TRUE(wb.set_cell_style_id({0, 39, 1}, wb.intern_style(model::CellStyle{.font = {.italic = true}})));
    model::SheetModel& data = *wb.sheet_model_mut(0).value();
    model::CfRule rule;
    rule.id = 1;
    rule.priority = 1;
    rule.ranges = {{0, 1, 29, 1}};
    rule.kind = model::cf::Expression{"B1>10"};
    data.cf_rules = {rule};
    model::DataValidation validation;
    validation.ranges = {{0, 1, 29, 2}};
    validation.kind = model::CustomValidation{"B1>0"};
    data.validations = {validation};

    const Image original = image_of(wb);
    const std::vector<std::string> original_values = shown_values(wb);
    ASSERT_TRUE(doc.apply(c.command));
    const Image applied = image_of(wb);
    const std::vector<std::string> applied_values = shown_values(wb);
    ASSERT_NE(applied, original);
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(doc.undo());
      EXPECT_EQ(image_of(wb), original);
      EXPECT_EQ(shown_values(wb), original_values);
      ASSERT_TRUE(doc.redo());
      EXPECT_EQ(image_of(wb), applied);
      EXPECT_EQ(shown_values(wb), applied_values);
    }
  }
}

// The sort as it was made before it became a permutation: the visible lines ordered by their
// keys compared as values, then each moved line's cells written one by one at its target, a
// formula moved as a fill would move it, with the line's own styles.
void reference_sort(model::Workbook& wb, const SortRange& c) {
  const std::vector<std::uint32_t> lines =
      model::visible_lines(wb, c.sheet, c.rect.r0 + (c.has_header ? 1 : 0), c.rect.r1, false);
  std::vector<std::vector<model::SortKeyValue>> keys;
  for (std::uint32_t line : lines)
    keys.push_back(model::line_sort_keys(wb, c.sheet, line, c.keys, false, nullptr));
  std::vector<std::size_t> order(lines.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return model::compare_sort_rows(keys[a], keys[b], c.keys, c.case_sensitive) < 0;
  });
  struct Write {
    CellRef to;
    formula::CellContent content;
    model::StyleId style;
  };
  std::vector<Write> writes;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::uint32_t from = lines[order[i]], to = lines[i];
    for (std::uint32_t col = c.rect.c0; col <= c.rect.c1 && from != to; ++col) {
      const formula::CellView view = wb.engine.cell_entry({c.sheet, from, col});
      formula::CellContent content;
      if (view.kind == formula::CellView::Kind::Literal) {
        content = formula::CellContent::literal(view.literal);
      } else if (view.kind == formula::CellView::Kind::Formula) {
        auto moved = std::make_shared<const formula::Expr>(
            formula::offset_formula(*view.expr, std::int64_t{to} - from, 0));
        content = formula::CellContent::formula("=" + formula::formula_to_text(*moved), moved);
      }
      writes.push_back({{c.sheet, to, col}, std::move(content), wb.cell_style_id_in({c.sheet, from, col})});
    }
  }
  wb.begin_change_tracking();
  for (Write& write : writes) {
    ASSERT_TRUE(wb.set_cell_content(write.to, std::move(write.content)));
    ASSERT_TRUE(wb.set_cell_style_id(write.to, write.style));
  }
  wb.take_changed_cells();
}

// Random blocks of numbers, texts of either case, logicals, blanks and formulas reading inside
// and outside the block (some pushed off the grid by the move, some typed in another form),
// with own styles and hidden rows, sorted by random keys: the sort gives the workbook the
// reference gives, undo gives the original back and redo the sorted one again.
TEST(SortPermutation, MatchesTheReferenceSortThroughApplyUndoAndRedo) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto pick = [&](std::uint32_t below) { return static_cast<std::uint32_t>(random() % below); };
    Document sorted_doc, reference_doc;
    for (Document* doc : {&sorted_doc, &reference_doc}) {
      std::mt19937 same(seed);
      fill_random_book(*doc, same);
      doc->workbook().sheet_model_mut(0).value()->merges.clear();
    }
    const std::vector<std::string> extra = {"apple", "Apple", "APPLE", "b", "TRUE", "=1/0", "",
                                            "=A1", "=E" + std::to_string(pick(30) + 1), "2"};
    const model::StyleId bold = sorted_doc.workbook().intern_style(model::CellStyle{.number_format = std::string("0.00")});
    reference_doc.workbook().intern_style(model::CellStyle{.number_format = std::string("0.00")});
    for (int i = 0; i < 40; ++i) {
      const CellRef cell{0, pick(30), pick(5)};
      const std::string& input = extra[pick(static_cast<std::uint32_t>(extra.size()))];
      const bool styled = pick(4) == 0;
      for (Document* doc : {&sorted_doc, &reference_doc}) {
        ASSERT_TRUE(doc->workbook().set_cell_input(cell, input));
        if (styled) {
          ASSERT_TRUE(doc->workbook().set_cell_style_id(cell, bold));
        }
      }
    }
    SortRange sort{0, {pick(3), 0, 20 + pick(12), 2 + pick(3)}, {}, pick(2) == 0, pick(2) == 0, false};
    for (std::uint32_t k = 0, count = 1 + pick(3); k < count; ++k)
      sort.keys.push_back({pick(sort.rect.c1 + 1), pick(2) == 0, {}, {}, {}});
    const Image original = image_of(sorted_doc.workbook());

    auto applied = sorted_doc.apply(NorvaCommand{sort});
    ASSERT_TRUE(applied) << core_error_message(applied.error());
    reference_sort(reference_doc.workbook(), sort);
    reference_doc.workbook().sheet_model_mut(0).value()->sort_state =
        sorted_doc.workbook().sheet_model(0).sort_state;
    ASSERT_EQ(image_of(sorted_doc.workbook()), image_of(reference_doc.workbook()));
    const Image sorted = image_of(sorted_doc.workbook());

    auto undone = sorted_doc.undo();
    ASSERT_TRUE(undone && *undone);
    EXPECT_EQ(image_of(sorted_doc.workbook()), original);
    auto redone = sorted_doc.redo();
    ASSERT_TRUE(redone && *redone);
    EXPECT_EQ(image_of(sorted_doc.workbook()), sorted);
  }
}

}  // namespace
}  // namespace norva::core
