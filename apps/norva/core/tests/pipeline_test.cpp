/*
 * Runs whole commands through Document and checks what surrounds the handlers: the side effects on
 * tables, notes, filters, names and pivot tables, the inverse kept for undo, and the parts of the
 * patch that tell which sheets or objects need refreshing. Most fixture tests copy the state or
 * note the patch, apply a command, and then undo it or compare. The later ChangeTracking and
 * CellFormats tests call the helper functions directly on a workbook or a format cache, without a
 * document.
 */
#include <gtest/gtest.h>

#include "norva/core/doc.hpp"
#include "norva/core/find.hpp"
#include "norva/core/images.hpp"
#include "norva/core/tracking.hpp"
#include "norva/model_sheet/display.hpp"
#include "norva/model_sheet/pivot/book.hpp"
#include "norva/model_sheet/sparkline.hpp"
#include "norva/model_sheet/table_list.hpp"

namespace norva::core {
namespace {

using namespace commands;

NorvaCommand set_input(SheetId sheet, std::uint32_t row, std::uint32_t col, std::string input) {
  return {SetInput{sheet, row, col, std::move(input)}};
}

// Bounds count from zero and include both ends: A1:C5, with the header in row 0 and data in rows 1
// to 4. The fixture writes the header cells from these column names, so both agree from the start.
model::Table sales_table() {
  model::Table table;
  table.id = 7;
  table.name = "Sales";
  table.r0 = 0;
  table.c0 = 0;
  table.r1 = 4;
  table.c1 = 2;
  table.columns = {{1, "Region", {}}, {2, "Sales", {}}, {3, "Revenue", {}}};
  return table;
}

// Sheet1 holds a table over A1:C5 with its header texts, a formula reading a column, a note on
// row 3, an auto filter and a defined name; Data is a second sheet.
class PipelineTest : public ::testing::Test {
 protected:
  // Everything is written straight into the workbook and not through apply, so the undo stack
  // starts empty. Tests that count undo entries or expect none depend on this.
  void SetUp() override {
    model::Workbook& wb = doc.workbook();
    ASSERT_TRUE(wb.add_sheet("Data"));
    for (std::uint32_t col = 0; col < 3; ++col)
      ASSERT_TRUE(wb.set_cell_input({0, 0, col}, sales_table().columns[col].name));
    // B2:B5 hold 10, 20, 30 and 40; their sum of 100 is what the formula in E8 must keep giving
    // through every header rename.
    for (std::uint32_t row = 1; row < 5; ++row)
      ASSERT_TRUE(wb.set_cell_input({0, row, 1}, std::to_string(row * 10)));
    ASSERT_TRUE(model::set_sheet_tables(wb, 0, {sales_table()}));
    ASSERT_TRUE(wb.set_cell_input({0, 7, 4}, "=SUM(Sales[Sales])"));
    model::SheetModel& sheet = **wb.sheet_model_mut(0);
    sheet.notes.push_back({2, 5, "Ann", {{"check", {}}}, false, {}});
    sheet.auto_filter = model::AutoFilter{0, 0, 4, 2, {}};
    ASSERT_TRUE(wb.define_name({"Rate", std::nullopt, "=Sheet1!$B$2", {}, false, {}}));
  }

  // Looks the table up anew on each call, so a test reads the current record after a command
  // instead of holding a reference across an edit.
  const model::Table& table() { return doc.workbook().sheet_model(0).tables.at(0); }
  std::string input_at(std::uint32_t row, std::uint32_t col) {
    return doc.workbook().cell_input_text({0, row, col});
  }

  Document doc;
};

TEST_F(PipelineTest, SideEffectsOfALineEditAreUndoneAndRedone) {
  const std::vector<model::SheetModel> before = doc.workbook().sheets;
  const auto names_before = doc.workbook().defined_names();
  // Deleting row 3 drops the note there, which the handler's own inverse does not bring back.
  auto done = doc.apply({DeleteRows{0, 2, 1}});
  ASSERT_TRUE(done);
  EXPECT_TRUE(doc.workbook().sheet_model(0).notes.empty());
  // The table ended at row index 4 and lost one row inside it.
  EXPECT_EQ(table().r1, 3u);
  EXPECT_TRUE(done->patch.sheets);
  const std::vector<model::SheetModel> after = doc.workbook().sheets;

  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(doc.workbook().sheets, before);
  EXPECT_EQ(doc.workbook().defined_names(), names_before);
  // Redo must repeat the side effects as well as the deletion: the note has to go again and the
  // table has to shrink again.
  ASSERT_TRUE(doc.redo());
  EXPECT_EQ(doc.workbook().sheets, after);
}

TEST_F(PipelineTest, AFailedCommandPutsTheImagedRecordsBack) {
  const std::vector<model::SheetModel> before = doc.workbook().sheets;
  const auto names_before = doc.workbook().defined_names();
  // The deletion succeeds and has already dropped the note and shrunk the table when the second
  // step fails, as there is no sheet 99. The rollback has to cover the finished first step.
  auto done = doc.apply({Compound{{{DeleteRows{0, 2, 1}}, set_input(99, 0, 0, "1")}}});
  ASSERT_FALSE(done);
  EXPECT_EQ(doc.workbook().sheets, before);
  EXPECT_EQ(doc.workbook().defined_names(), names_before);
  EXPECT_FALSE(doc.can_undo());
}

TEST_F(PipelineTest, ACellEditImagesNothingItCannotTouch) {
  auto done = doc.apply(set_input(0, 9, 9, "5"));
  ASSERT_TRUE(done);
  EXPECT_FALSE(done->patch.names);
  EXPECT_FALSE(done->patch.sheets);
  EXPECT_FALSE(done->patch.calc);
  ASSERT_EQ(doc.undo_stack().size(), 1u);
  // A record restore joined to the handler's inverse would make the undo entry a compound; a plain
  // entry shows that nothing else was captured.
  EXPECT_NE(doc.undo_stack().back().kind(), CommandKind::compound);
}

TEST_F(PipelineTest, NameCommandsSendTheWholeNameList) {
  auto done = doc.apply({DefineName{{"Top", std::nullopt, "=Sheet1!$A$1", {}, false, {}}}});
  ASSERT_TRUE(done);
  ASSERT_TRUE(done->patch.names);
  // The list holds the fixture's Rate as well as the new Top, not just the name that changed.
  ASSERT_EQ(done->patch.names->size(), 2u);
  // The handler's inverse restores the names; no second restore joins it.
  EXPECT_EQ(doc.undo_stack().back().kind(), CommandKind::restoreNames);
}

TEST_F(PipelineTest, HeaderEditsRenameTheColumnAndItsReferences) {
  struct Case {
    std::string name;
    std::uint32_t col;
    std::string input;
    std::string column;
    std::string cell;
  };
  // Column names are unique without regard to case: "revenue" clashes with the third column and
  // becomes "revenue2", but "SALES" only meets its own column and stays. A cleared header gets a
  // name made from its position. The cell follows the column: a number is stored as text with a
  // leading apostrophe, and a formula is replaced by the text it gives.
  const std::vector<Case> cases = {
      {"typed name", 1, "Turnover", "Turnover", "Turnover"},
      {"taken name", 1, "revenue", "revenue2", "revenue2"},
      {"cleared", 2, "", "Column3", "Column3"},
      {"number", 1, "2024", "2024", "'2024"},
      {"same letters other case", 1, "SALES", "SALES", "SALES"},
      {"formula giving the name", 1, "=\"Sales\"", "Sales", "Sales"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<model::SheetModel> before = doc.workbook().sheets;
    const std::string formula_before = input_at(7, 4);
    // The empty input goes through ClearRange, so a header emptied by a clear is covered along
    // with typed edits.
    NorvaCommand edit = c.input.empty() ? NorvaCommand{ClearRange{0, 0, c.col, 0, c.col}}
                                        : set_input(0, 0, c.col, c.input);
    ASSERT_TRUE(doc.apply(edit));
    EXPECT_EQ(table().columns[c.col].name, c.column);
    EXPECT_EQ(input_at(0, c.col), c.cell);
    // E8 reads only the second column, so a rename of the third leaves its text alone. The Sales
    // before the bracket is the table's name and never changes here.
    if (c.col == 1 && c.column != "Sales") {
      EXPECT_EQ(input_at(7, 4), "=SUM(Sales[" + c.column + "])");
    }
    EXPECT_EQ(doc.workbook().cell_value_at({0, 7, 4}).number(), 100.0);
    // One undo takes back the cell, the column name and the rewritten formula together, and gives
    // the next case the fixture's state again.
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(doc.workbook().sheets, before);
    EXPECT_EQ(input_at(7, 4), formula_before);
    EXPECT_EQ(input_at(0, c.col), before[0].tables[0].columns[c.col].name);
  }
}

TEST_F(PipelineTest, FilterStateRestoreSwapsTheRecords) {
  const auto original = doc.workbook().sheet_model(0).auto_filter;
  // Restoring an empty state removes the filter; its inverse must carry the record that was there.
  auto done = doc.apply({RestoreFilterState{0, std::nullopt, std::nullopt}});
  ASSERT_TRUE(done);
  EXPECT_FALSE(doc.workbook().sheet_model(0).auto_filter);
  EXPECT_TRUE(done->patch.sheets);
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(doc.workbook().sheet_model(0).auto_filter, original);
  EXPECT_FALSE(doc.apply({RestoreFilterState{42, std::nullopt, std::nullopt}}));
}

TEST_F(PipelineTest, RestoreCommandsGiveTheirOwnInverse) {
  model::Workbook& wb = doc.workbook();
  // The fixture has no persons or slicers; without these, restoring empty lists would change
  // nothing and the undo would prove nothing.
  wb.persons.push_back({"p1", "Ann", "", "", ""});
  ASSERT_TRUE(wb.set_cell_input({1, 20, 5}, "Region"));
  auto stored =
      model::set_sheet_tables(wb, 1, {model::new_table(99, "RegionList", 20, 5, 22, 5, {"Region"})});
  ASSERT_TRUE(stored) << stored.error().message();
  wb.slicer_caches.push_back({"Slicer_Region", "Region", model::TableSlicerSource{99, 1}});
  model::Slicer slicer{"Region", "Slicer_Region", {}};
  slicer.id = 1;
  (**wb.sheet_model_mut(1)).slicers.push_back(slicer);
  // The tuple holds copies, not references, so the state taken before stays fixed while the
  // commands change the workbook.
  auto state = [&] { return std::tuple(wb.sheets, wb.persons, wb.slicer_caches); };
  const auto before = state();
  const std::vector<NorvaCommand> restores = {
      {RestoreAnnotations{0, {}, {}, {{2, 5, 2, 5, model::UrlTarget{"https://example.com"}, {}, {}}}}},
      {RestorePersons{}},
      {RestoreTables{0, {}}},
      {RestoreSlicers{{}, {}}},
      {RestoreCfRules{1, {{1, {{0, 0, 3, 3}}, 1, false, model::cf::ContainsBlanks{}}}}},
      {RestoreCharts{1, {model::ChartObject{4, "Sales", {}, {}, {}}}}},
      {SetSparklineGroups{
          0, {model::new_sparkline_group(model::SparklineKind::Line, {{0, 4, "Sheet2!A1:A3"}})}}},
  };
  for (const NorvaCommand& restore : restores) {
    SCOPED_TRACE(command_tag(restore.kind()));
    auto done = doc.apply(restore);
    ASSERT_TRUE(done);
    // Guards the check below: a restore that changed nothing would pass it without testing the
    // inverse.
    EXPECT_NE(state(), before);
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(state(), before);
  }
}

TEST_F(PipelineTest, SparklineSheetsAreListedOnlyForTheCellsTheyRead) {
  model::Workbook& wb = doc.workbook();
  model::SheetModel& data = **wb.sheet_model_mut(1);
  data.sparkline_groups.push_back(
      model::new_sparkline_group(model::SparklineKind::Line, {{0, 0, "Sheet1!B2:B5"}}));
  // The sheet named here does not exist; such a group must not make the edits below fail.
  data.sparkline_groups.push_back(
      model::new_sparkline_group(model::SparklineKind::Line, {{1, 0, "Missing!A1:A3"}}));
  auto inside = doc.apply(set_input(0, 2, 1, "35"));
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->patch.sparkline_sheets, std::vector<SheetId>{1});
  auto outside = doc.apply(set_input(0, 20, 0, "1"));
  ASSERT_TRUE(outside);
  EXPECT_TRUE(outside->patch.sparkline_sheets.empty());
  // The insertion lies far below B2:B5, yet the sheet is listed: a structural edit of a sheet
  // counts for the groups that read from it, whatever the position.
  auto structural = doc.apply({InsertRows{0, 30, 1}});
  ASSERT_TRUE(structural);
  EXPECT_EQ(structural->patch.sparkline_sheets, std::vector<SheetId>{1});
}

// A chart on the second sheet reads Sheet1!B2:B5; one on the first sheet names its categories
// on its own sheet (A1:A3) and its series by a cell of the second sheet (Data!C1).
TEST_F(PipelineTest, ChartSheetsAreListedOnlyForTheCellsTheirSeriesRead) {
  model::Workbook& wb = doc.workbook();
  model::Chart reads_b;
  reads_b.series.emplace_back().values = model::RefData{"Sheet1!B2:B5", std::nullopt};
  (**wb.sheet_model_mut(1)).charts.push_back({1, "Chart 1", {}, std::nullopt, reads_b});
  model::Chart reads_a;
  // No sheet name, so the range is taken on the chart's own sheet.
  reads_a.categories = model::RefData{"A1:A3", std::nullopt};
  model::Series& named = reads_a.series.emplace_back();
  named.name = model::RefText{"Data!C1", std::nullopt};
  named.values = model::LiteralData{{1.0}};
  (**wb.sheet_model_mut(0)).charts.push_back({2, "Chart 2", {}, std::nullopt, reads_a});
  // B3 and A2 on Sheet1 and C1 on Data each reach one chart, while B3 on Data reaches none: the
  // position matches a range, but the sheet does not. The insertion in Data lists sheet 0, whose
  // chart reads Data!C1, and also Data itself, although the chart there reads only Sheet1.
  const struct {
    NorvaCommand command;
    std::vector<SheetId> listed;
  } cases[] = {
      {set_input(0, 2, 1, "35"), {1}},   {set_input(0, 1, 0, "x"), {0}},
      {set_input(1, 0, 2, "Name"), {0}}, {set_input(0, 20, 0, "1"), {}},
      {set_input(1, 2, 1, "1"), {}},     {{InsertRows{1, 30, 1}}, {0, 1}},
  };
  for (const auto& c : cases) {
    auto done = doc.apply(c.command);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->patch.chart_sheets, c.listed) << command_tag(c.command.kind());
  }
}

TEST_F(PipelineTest, CollectedCellValuesAreTheComputedOnes) {
  ASSERT_TRUE(doc.apply(set_input(0, 10, 0, "4")));
  ASSERT_TRUE(doc.apply(set_input(0, 10, 1, "=A11*2")));
  ASSERT_TRUE(doc.apply(set_input(1, 3, 3, "text")));
  // The value comes from the cell reference, not from the text paired with it: "x" stands beside a
  // cell that holds "text".
  const std::vector<std::pair<std::string, CellRef>> cells = {
      {"=Sheet1!B11", {0, 10, 1}}, {"x", {1, 3, 3}}, {"", {0, 9, 9}}, {"again", {0, 10, 1}}};
  CellValueMap values;
  collect_cell_values(doc.workbook(), cells, values);
  // Four pairs name three different cells, and the repeated one has a single entry. The empty cell
  // has an entry too, with an empty value.
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values.at({0, 10, 1}).number(), 8.0);
  EXPECT_EQ(values.at({1, 3, 3}).as_text(), "text");
  EXPECT_TRUE(values.at({0, 9, 9}).is_empty());
}

// The walk yields the notes of the rectangle's own sheet inside it in stored order, those on its
// edges included; the fixture's first sheet holds one note.
TEST_F(PipelineTest, NotesInARectangleOneStepAtATime) {
  model::Workbook& wb = doc.workbook();
  auto note = [](std::uint32_t row, std::uint32_t col, std::string text) {
    return model::Note{row, col, "a", {{std::move(text), {}}}, false, {}};
  };
  (**wb.sheet_model_mut(1)).notes = {note(2, 2, "corner"),          note(0, 0, "outside"),
                                     note(5, 4, "far corner"),      note(6, 4, "one row below"),
                                     note(3, 1, "one column left"), note(4, 3, "inside")};
  // The rectangles give the sheet, then the first row and column, then the last ones. The texts
  // follow stored order, so "far corner" at (5,4) comes before "inside" at (4,3).
  const struct {
    model::SheetRect rect;
    std::vector<std::string> texts;
  } cases[] = {
      {{1, 2, 2, 5, 4}, {"corner", "far corner", "inside"}},
      {{1, 7, 7, 9, 9}, {}},
      {{0, 0, 0, 9, 9}, {"check"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> texts;
    std::size_t cursor = 0;
    // Each call moves the cursor past the note it returns, so the cursor must start at zero and be
    // kept between calls.
    while (std::optional<model::Note> note = next_note_in_rect(wb, c.rect, cursor))
      texts.push_back(model::concat_run_texts(note->text));
    EXPECT_EQ(texts, c.texts) << c.rect.sheet << " " << c.rect.r0 << " " << c.rect.c0;
    // Once the walk has ended, another call with the same cursor still gives nothing.
    EXPECT_FALSE(next_note_in_rect(wb, c.rect, cursor));
  }
}

TEST_F(PipelineTest, AnEditOfACacheSourceMakesItsPivotTablesStale) {
  model::Workbook& wb = doc.workbook();
  // The source is A1:C5 of Sheet1, while the pivot table stands on Data: the edit and the table it
  // affects are on different sheets.
  wb.pivot_caches.push_back({3, "Sheet1", {0, 0, 4, 2}, false});
  (**wb.sheet_model_mut(1))
      .pivots.push_back({.id = 11, .name = "PivotTable1", .cache_id = 3, .location = {0, 0, 5, 2}});
  auto away = doc.apply(set_input(0, 9, 0, "1"));
  ASSERT_TRUE(away);
  EXPECT_FALSE(away->patch.stale_pivots);
  auto inside = doc.apply(set_input(0, 3, 1, "1"));
  ASSERT_TRUE(inside);
  // Lists the id of the pivot table, 11, not that of its cache, 3.
  EXPECT_EQ(inside->patch.stale_pivots, std::vector<std::uint32_t>{11});
  auto again = doc.apply(set_input(0, 3, 1, "2"));
  ASSERT_TRUE(again);
  // The cache is stale already after the edit before, so a second one inside the source has
  // nothing new to tell.
  EXPECT_FALSE(again->patch.stale_pivots);
}

TEST_F(PipelineTest, PivotTablesMovedByALineEditComeBack) {
  model::Workbook& wb = doc.workbook();
  // The cache reads Data, so inserting rows in Sheet1 moves the pivot table without touching its
  // source.
  wb.pivot_caches.push_back({3, "Data", {0, 0, 4, 2}, false});
  (**wb.sheet_model_mut(0))
      .pivots.push_back(
          {.id = 11, .name = "PivotTable1", .cache_id = 3, .location = {10, 0, 15, 2}});
  // Laid out as a load lays it out: a restore renders the outputs again.
  model::refresh_sheet_pivots(wb, 0);
  const std::vector<model::SheetModel> before = wb.sheets;
  auto done = doc.apply({InsertRows{0, 0, 2}});
  ASSERT_TRUE(done);
  EXPECT_EQ(done->patch.pivot_sheets, std::vector<SheetId>{0});
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(doc.workbook().sheets, before);
}

TEST(ChangeTracking, CollectorsFollowTabOrderAndTheirInputs) {
  model::Workbook wb;
  ASSERT_TRUE(wb.add_sheet("B"));
  ASSERT_TRUE(wb.add_sheet("C"));
  // Sheet ids stay with their sheets, so the tab order is now 2, 0, 1. Pivot ids must come out as
  // 3, 1, 2, following the tabs and not the ids of the sheets.
  ASSERT_TRUE(wb.move_sheet(2, 0));
  (**wb.sheet_model_mut(0)).pivots = {{.id = 1, .name = "P1"}, {.id = 2, .name = "P2"}};
  (**wb.sheet_model_mut(2)).pivots = {{.id = 3, .name = "P3"}};
  (**wb.sheet_model_mut(2)).charts.push_back({});
  (**wb.sheet_model_mut(1)).tables.push_back(sales_table());
  const std::vector<SheetId> order = wb.engine.sheet_order();
  EXPECT_EQ(pivot_ids_of_sheets(wb, order), (std::vector<std::uint32_t>{3, 1, 2}));
  EXPECT_EQ(sheets_with_charts(wb, order), std::vector<SheetId>{2});
  EXPECT_TRUE(sheets_with_sparkline_groups(wb, order).empty());
  const SheetImages<model::Table> tables = capture_sheet_tables(wb, order);
  // Sheets without tables get no image, so a single entry is left of three sheets.
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].sheet, 1u);

  Patch patch;
  auto shown = [](std::uint32_t row, std::uint32_t col) {
    CellDisplay cell;
    cell.row = row;
    cell.col = col;
    return cell;
  };
  patch.cells = {{1, {shown(1, 2)}}, {2, {shown(0, 0)}}};
  EXPECT_EQ(patch_cell_positions(patch.cells), (std::vector<CellRef>{{1, 1, 2}, {2, 0, 0}}));
  Patch shift;
  shift.structural.push_back({2, {}, 0, 1});
  merge_patch(patch, shift);
  // The structural change on sheet 2 drops that sheet's cells from the patch and leaves those of
  // sheet 1.
  ASSERT_EQ(patch.cells.size(), 1u);
  EXPECT_EQ(patch.cells[0].sheet, 1u);
  EXPECT_EQ(ascending_ids({9, 2, 5}), (std::vector<std::uint32_t>{2, 5, 9}));
}

// Numbers redraw where their column's width changes; cells without an own style where their
// column's or row's style does.
TEST(ChangeTracking, OnlyResizedOrRestyledLinesRedrawTheirCells) {
  model::Workbook wb;
  ASSERT_TRUE(wb.set_cell_input({0, 0, 0}, "1"));
  ASSERT_TRUE(wb.set_cell_input({0, 3, 0}, "2"));
  ASSERT_TRUE(wb.set_cell_input({0, 1, 0}, "text"));
  ASSERT_TRUE(wb.set_cell_input({0, 0, 1}, "words"));
  model::ColInfo ten;
  ten.width = 10.0;
  const std::vector<model::ColRun> before = {{0, 0, ten}, {1, 1, model::ColInfo{}}};
  const std::vector<model::ColRun> same = before;
  EXPECT_TRUE(cells_redrawn_by_col_runs(wb, 0, same, before).empty());
  std::vector<model::ColRun> wider = before;
  // Both columns change width, but only the numbers in A1 and A4 are redrawn; the texts in A2 and
  // B1 are not.
  wider[0].info.width = 20.0;
  wider[1].info.width = 5.0;
  EXPECT_EQ(cells_redrawn_by_col_runs(wb, 0, wider, before),
            (std::vector<CellRef>{{0, 0, 0}, {0, 3, 0}}));
  // One applied run over stretches of several widths redraws only where the width changes.
  ASSERT_TRUE(wb.set_cell_input({0, 2, 2}, "3"));
  // Column A already has this width and column B holds only text, so C3 is the one cell left.
  EXPECT_EQ(cells_redrawn_by_col_runs(
                wb, 0, std::vector<model::ColRun>{{0, 2, ten}},
                std::vector<model::ColRun>{{0, 0, ten}, {1, 2, model::ColInfo{}}}),
            (std::vector<CellRef>{{0, 2, 2}}));

  // A new style: every cell of the column with content and no own style of its own.
  model::CellStyle bold;
  bold.font.bold = true;
  const model::StyleId id = wb.styles.intern_style(bold);
  // A4 now has its own style, which keeps it out of both the column and the row results below.
  ASSERT_TRUE(wb.set_cell_style_id({0, 3, 0}, id));
  // Starts from the same width, so the style is the only difference; the text in A2 is then
  // redrawn as well, unlike after a change of width.
  model::ColInfo styled = ten;
  styled.style = id;
  EXPECT_EQ(cells_redrawn_by_col_runs(wb, 0, std::vector<model::ColRun>{{0, 0, styled}},
                                      std::vector<model::ColRun>{{0, 0, ten}}),
            (std::vector<CellRef>{{0, 0, 0}, {0, 1, 0}}));
  model::RowInfo row;
  row.style = id;
  EXPECT_EQ(cells_restyled_by_row_runs(wb, 0, std::vector<model::RowRun>{{0, 3, row}},
                                       std::vector<model::RowRun>{{0, 3, model::RowInfo{}}}),
            (std::vector<CellRef>{{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 2, 2}}));
  // Applying the style the rows already have redraws nothing.
  EXPECT_TRUE(cells_restyled_by_row_runs(wb, 0, std::vector<model::RowRun>{{0, 3, row}},
                                         std::vector<model::RowRun>{{0, 3, row}})
                  .empty());
}

TEST(ChangeTracking, PivotRefreshGuardLooksAtEachPivotSheet) {
  model::Workbook wb;
  ASSERT_TRUE(wb.add_sheet("Locked"));
  (**wb.sheet_model_mut(0)).pivots = {{.id = 1, .name = "Open"}};
  (**wb.sheet_model_mut(1)).pivots = {{.id = 2, .name = "Shut"}};
  ASSERT_TRUE(wb.set_sheet_protection(1, model::SheetProtection{}));
  // Id 99 belongs to no pivot table and is passed over. Only the sheets of the listed tables
  // count, so the protected second sheet does not matter yet.
  const std::vector<std::uint32_t> open = {1, 99};
  EXPECT_TRUE(check_pivots_unprotected(wb, open));
  const std::vector<std::uint32_t> all = {1, 2};
  // One table on a protected sheet is enough to refuse the whole list.
  auto refused = check_pivots_unprotected(wb, all);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().model_error()->code(), "sheet_protected");
}

TEST(CellFormats, OneCompiledCodePerCodeText) {
  model::CellFormatCache cache;
  const model::CellFormat& money = cache.get("#,##0.00");
  // Same code, same object. The reference is used again after other codes have been added, so the
  // cache must not move its entries when it grows.
  EXPECT_EQ(&cache.get("#,##0.00"), &money);
  EXPECT_EQ(model::format_cell_value(formula::Value(1234.5), &money).text(), "1,234.50");
  EXPECT_EQ(model::format_cell_value(formula::Value(std::string("abc")), &cache.get("@\" units\""))
                .text(),
            "abc units");
  EXPECT_EQ(model::number_edit_text(-0.25, &cache.get("0%")), "-25%");
  // Only some formats have an edit text of their own: the percent code gives one, this one gives
  // none.
  EXPECT_EQ(model::number_edit_text(-0.25, &money), std::nullopt);
  // Without a format the value is shown plainly.
  EXPECT_EQ(model::format_cell_value(formula::Value(0.5), nullptr).text(), "0.5");
}

}  // namespace
}  // namespace norva::core
