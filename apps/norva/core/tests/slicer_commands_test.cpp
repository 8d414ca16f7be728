/*
 * Sends slicer commands as JSON text through a Document and checks the reply, the resulting
 * workbook and the undo history. The fixture builds one table and one pivot table over the same
 * cells, so a slicer can draw on either kind of source. Successful changes are judged by reading
 * the model and by comparing whole-workbook snapshots before and after undo and redo. Refused
 * commands are judged by the text of the reply. A last test, without the fixture, uses an empty
 * Document to tell payloads that fail to parse from those that parse but name something absent.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "norva/core/doc.hpp"
#include "norva/core/document_dispatch.hpp"
#include "norva/model_sheet/cell_input.hpp"
#include "norva/model_sheet/pivot/book.hpp"
#include "norva/model_sheet/slicer.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/model_sheet/table_list.hpp"

namespace norva::core {
namespace {

// The command is spliced in verbatim, so it must be a complete JSON value. Both the object form
// and the positional array form pass through, as do deliberately malformed payloads.
std::string apply_text(std::string_view command) {
  return std::string(R"({"type":"apply","command":)") + std::string(command) + "}";
}

// Macros rather than constants, because adjacent string literals only join at compile time when
// each piece is a literal. Column 4, row 10 is the base that the expected positions of later
// slicers are counted from.
#define AT R"({"type":"oneCell","from":{"col":4,"row":10},"width":9,"height":9})"
// Table columns are addressed from 1 here, so 1 is Region and 2 is Qty, whereas pivot fields count
// from 0 and Region is field 0.
#define REGION R"({"kind":"table","table":1,"column":1})"

// Sheet1 holds Region and Qty in A1:B6 as table 1; Report holds a pivot table by Region over
// the same cells.
struct SlicerDocTest : ::testing::Test {
  // Cells, table and second sheet are written straight into the workbook; only the pivot goes in
  // by command. The table must exist before a test names table 1, and Report before the pivot
  // targets sheet 1.
  void SetUp() override {
    model::Workbook& wb = doc.workbook();
    const char* rows[][2] = {{"Region", "Qty"}, {"North", "1"}, {"South", "2"},
                             {"North", "3"},    {"East", "4"},  {"South", "5"}};
    for (std::uint32_t row = 0; row < 6; ++row) {
      for (std::uint32_t col = 0; col < 2; ++col)
        ASSERT_TRUE(wb.set_cell_input({0, row, col}, rows[row][col]));
    }
    // The bounds are zero-based and inclusive: rows 0 to 5 with the header in row 0, columns 0 to
    // 1.
    ASSERT_TRUE(model::set_sheet_tables(
        wb, 0, {model::new_table(1, "Sales", 0, 0, 5, 1, {"Region", "Qty"})}));
    ASSERT_TRUE(wb.add_sheet("Report"));
    run(R"({"type":"createPivot","source":{"kind":"range","sheet":0,"r0":0,"c0":0,"r1":5,"c1":1},)"
        R"("target":{"kind":"cell","sheet":1,"row":0,"col":0},)"
        R"("fields":{"rows":[{"field":0}],"values":[{"field":1}]}})");
    // A failed ASSERT inside run only returns from run, so the pivot is looked up again here, and
    // the fatal check below keeps the test body from starting without it.
    pivot = model::find_pivot(wb, 1) ? 1 : 0;
    ASSERT_EQ(pivot, 1u);
  }

  std::string send(std::string_view command) { return write_reply_json(doc, apply_text(command)); }
  void run(std::string_view command) {
    const std::string reply = send(command);
    ASSERT_TRUE(reply.starts_with(R"({"ok")")) << command << "\n" << reply;
  }
  // Uses EXPECT because a fatal ASSERT cannot appear in a function that returns a value; the
  // caller still gets the reply to search for its message.
  std::string refusal(std::string_view command) {
    const std::string reply = send(command);
    EXPECT_FALSE(reply.starts_with(R"({"ok")")) << reply;
    return reply;
  }
  model::WorkbookSnapshot image() { return model::workbook_to_snapshot(doc.workbook()); }
  // Takes back exactly one step, so a command that recorded two steps, or left any part of the
  // snapshot changed, fails the comparison.
  void undo_to(const model::WorkbookSnapshot& before) {
    auto undone = doc.undo();
    ASSERT_TRUE(undone && *undone);
    EXPECT_EQ(image(), before);
  }
  // Dereferences the lookup unchecked, so call it only while the pivot exists.
  const model::PivotTable& pivot_table() { return *model::find_pivot(doc.workbook(), pivot)->second; }
  bool row_hidden(std::uint32_t row) { return doc.workbook().sheet_model(0).row_info(row).hidden; }
  // Reads column 0 of Report. The pivot starts at row 0, and row 1 shows its first item.
  std::string pivot_cell(std::uint32_t row) {
    return model::value_to_input_text(doc.workbook().cell_value_at({1, row, 0}));
  }

  Document doc;
  std::uint32_t pivot = 0;
};

TEST_F(SlicerDocTest, InsertingPlacesEachSourceStepByStepOrNone) {
  const model::WorkbookSnapshot before = image();
  run(R"({"type":"insertSlicers","sheet":0,"sources":[)" REGION
      R"(,{"kind":"pivot","cache":1,"field":0,"pivots":[1]},{"kind":"table","table":1,"column":2}],)"
      R"("anchor":)" AT "}");
  const auto& slicers = model::sheet_slicers(doc.workbook(), 0);
  ASSERT_EQ(slicers.size(), 3u);
  // Each further source moves one column right and two rows down from the anchor: the third lands
  // at 4 + 2 = 6 and 10 + 2 * 2 = 14.
  const std::pair<std::uint32_t, std::uint32_t> at[] = {{4, 10}, {5, 12}, {6, 14}};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& from = std::get<model::OneCellAnchor>(slicers[i].anchor).from;
    EXPECT_EQ(std::pair(from.col, from.row), at[i]) << i;
  }
  // Both the table column and the pivot field are called Region, so the second slicer gets a
  // number. Its cache name carries the same number without the space.
  EXPECT_EQ(slicers[1].name, "Region 1");
  EXPECT_EQ(doc.workbook().slicer_caches[1].name, "Slicer_Region1");
  const std::string info = write_reply_json(doc, R"({"type":"info"})");
  EXPECT_NE(info.find(R"("slicers":[{"slicer":{"id":1,"name":"Region","cache":"Slicer_Region")"),
            std::string::npos)
      << info;
  EXPECT_NE(info.find(R"("pivotTables":[{"id":1,"name":"PivotTable1","sheet":1}])"), std::string::npos);
  // One undo removes all three slicers, since the insertion is a single step.
  undo_to(before);

  // A row near the last one stays on the grid.
  run(R"({"type":"insertSlicers","sheet":0,"sources":[)" REGION "," REGION R"(],"anchor":)"
      R"({"type":"oneCell","from":{"col":0,"row":1048575},"width":9,"height":9}})");
  // Rows run from 0 to 1048575. The usual two-row step would give 1048577, so the second slicer is
  // held at the last row.
  EXPECT_EQ(std::get<model::OneCellAnchor>(model::sheet_slicers(doc.workbook(), 0)[1].anchor).from.row,
            1048575u);
  undo_to(before);

  // In the first case the leading source is valid and only the second is not; the unchanged
  // snapshot shows that nothing is inserted for the good one either.
  const std::pair<std::string, std::string> refused[] = {
      {R"({"type":"insertSlicers","sheet":0,"sources":[)" REGION
       R"(,{"kind":"table","table":1,"column":7}],"anchor":)" AT "}",
       "invalid slicer: the source does not exist"},
      {R"({"type":"insertSlicers","sheet":0,"sources":[],"anchor":)" AT "}",
       "invalid slicer: no source"},
      {R"({"type":"insertSlicers","sheet":7,"sources":[)" REGION R"(],"anchor":)" AT "}",
       "unknown sheet 7"},
  };
  for (const auto& [command, message] : refused) {
    EXPECT_NE(refusal(command).find(message), std::string::npos) << command;
    EXPECT_EQ(image(), before);
  }
}

TEST_F(SlicerDocTest, ATableSelectionHidesRowsAndUndoShowsThem) {
  run(R"({"type":"insertSlicers","sheet":0,"sources":[)" REGION R"(],"anchor":)" AT "}");
  const model::WorkbookSnapshot before = image();
  // Both the cache name and the item are in lower case here, unlike the stored Slicer_Region and
  // South, so this also pins matching that ignores case.
  run(R"({"type":"setSlicerSelection","cache":"slicer_region","selected":["south"]})");
  // Row 0 is the header and stays visible; South stands in rows 2 and 5, so rows 1, 3 and 4 are
  // hidden.
  const std::vector<bool> hidden = {false, true, false, true, true, false};
  for (std::uint32_t row = 0; row < 6; ++row)
    EXPECT_EQ(row_hidden(row), hidden[row]) << row;
  undo_to(before);
  auto redone = doc.redo();
  ASSERT_TRUE(redone && *redone);
  EXPECT_TRUE(row_hidden(1));

  // Without a list every row shows again.
  run(R"({"type":"setSlicerSelection","cache":"Slicer_Region"})");
  for (std::uint32_t row = 0; row < 6; ++row)
    EXPECT_FALSE(row_hidden(row)) << row;

  EXPECT_NE(refusal(R"({"type":"setSlicerSelection","cache":"Nope","selected":[]})")
                .find("invalid slicer: unknown slicer cache Nope"),
            std::string::npos);
}

TEST_F(SlicerDocTest, APivotSelectionRendersThePivotAgain) {
  run(R"({"type":"insertSlicers","sheet":1,"sources":[{"kind":"pivot","cache":1,"field":0,)"
      R"("pivots":[1]}],"anchor":)" AT "}");
  const model::WorkbookSnapshot before = image();
  // Items are listed in sorted order, not source order: North comes first in the data, yet East
  // heads the pivot.
  ASSERT_EQ(pivot_cell(1), "East");
  run(R"({"type":"setSlicerSelection","cache":"Slicer_Region","selected":["North"]})");
  EXPECT_EQ(pivot_cell(1), "North");
  // The filter is stored as what is left out. Of the three distinct regions one is selected, so
  // two are hidden, and the pivot and the cache must agree on that.
  EXPECT_EQ(pivot_table().rows[0].hidden_items.size(), 2u);
  EXPECT_EQ(doc.workbook().slicer_caches[0].hidden.size(), 2u);
  undo_to(before);
  EXPECT_EQ(pivot_cell(1), "East");

  // An empty list disconnects the pivots but keeps the cache and its pivot source.
  run(R"({"type":"setSlicerConnections","cache":"Slicer_Region","pivots":[]})");
  EXPECT_TRUE(std::get<model::PivotSlicerSource>(doc.workbook().slicer_caches[0].source).pivots.empty());
  undo_to(before);
}

TEST_F(SlicerDocTest, DeletingTheLastSlicerOfACacheClearsItsFilter) {
  run(R"({"type":"insertSlicers","sheet":0,"sources":[)" REGION
      R"(,{"kind":"table","table":1,"column":2}],"anchor":)" AT "}");
  // Hides rows 1, 2, 3 and 5, which makes row 1 a handy probe for whether the filter is still in
  // force.
  run(R"({"type":"setSlicerSelection","cache":"Slicer_Region","selected":["East"]})");
  const model::WorkbookSnapshot before = image();
  // Ids follow the order of the sources, so 2 is the Qty slicer.
  run(R"({"type":"deleteSlicer","id":2})");
  // The Qty cache had no selection: only the slicer and its cache go.
  EXPECT_EQ(doc.workbook().slicer_caches.size(), 1u);
  EXPECT_TRUE(row_hidden(1));
  run(R"({"type":"deleteSlicer","id":1})");
  EXPECT_TRUE(doc.workbook().slicer_caches.empty());
  EXPECT_FALSE(row_hidden(1));
  // The table keeps its auto filter; only the column criteria inside it are gone.
  EXPECT_TRUE(doc.workbook().sheet_model(0).tables[0].auto_filter->columns.empty());
  // Undone by hand first, to see the row hidden again after one step; the call below then takes
  // back the earlier deletion and reaches the snapshot.
  auto undone = doc.undo();
  ASSERT_TRUE(undone && *undone);
  EXPECT_TRUE(row_hidden(1));
  undo_to(before);

  EXPECT_NE(refusal(R"({"type":"deleteSlicer","id":9})").find("invalid slicer: unknown slicer 9"),
            std::string::npos);
}

TEST_F(SlicerDocTest, UpdatingChangesTheSlicerOrItsCacheSort) {
  run(R"({"type":"insertSlicers","sheet":0,"sources":[)" REGION R"(],"anchor":)" AT "}");
  const model::WorkbookSnapshot before = image();
  run(R"({"type":"updateSlicer","id":1,"patch":{"sort":"descending"}})");
  EXPECT_EQ(doc.workbook().slicer_caches[0].sort, model::SlicerSort::Descending);
  // The sort belongs to the cache, so the slicer itself must compare equal to its earlier state.
  EXPECT_EQ(model::sheet_slicers(doc.workbook(), 0)[0], before.sheets[0].slicers[0]);
  undo_to(before);
  // Surrounding spaces are trimmed from the name. This step is not undone, because the refusal for
  // zero columns below quotes the new name North.
  run(R"({"type":"updateSlicer","id":1,"patch":{"name":"  North  ","columns":3}})");
  EXPECT_EQ(model::sheet_slicers(doc.workbook(), 0)[0].name, "North");
  const std::pair<std::string, std::string> refused[] = {
      {R"({"type":"updateSlicer","id":1,"patch":{"style":"SlicerStyleLight7"}})",
       "invalid slicer: unknown slicer style SlicerStyleLight7"},
      {R"({"type":"updateSlicer","id":1,"patch":{"columns":0}})",
       "invalid slicer: North: invalid columns or height"},
      {R"({"type":"updateSlicer","id":5,"patch":{}})", "invalid slicer: unknown slicer 5"},
  };
  for (const auto& [command, message] : refused)
    EXPECT_NE(refusal(command).find(message), std::string::npos) << command;
}

TEST_F(SlicerDocTest, SlicersGoWithTheirSourcesAndComeBackOnUndo) {
  run(R"({"type":"insertSlicers","sheet":0,"sources":[)" REGION
      R"(,{"kind":"pivot","cache":1,"field":0,"pivots":[1]}],"anchor":)" AT "}");
  const model::WorkbookSnapshot before = image();
  // Restoring an empty list drops table 1, and with it the slicer and cache built on it; the pivot
  // slicer stays.
  run(R"({"type":"restoreTables","sheet":0,"tables":[]})");
  ASSERT_EQ(doc.workbook().slicer_caches.size(), 1u);
  EXPECT_EQ(model::sheet_slicers(doc.workbook(), 0).size(), 1u);
  undo_to(before);

  run(R"({"type":"deletePivot","id":1})");
  ASSERT_EQ(doc.workbook().slicer_caches.size(), 1u) << "the pivot cache went with its last table";
  undo_to(before);
}

// A compound's parts that leave their change to the pipeline's images (a caption) still let the
// other parts be undone with it.
TEST_F(SlicerDocTest, UndoingACompoundWithASlicerUpdateUndoesEveryPart) {
  run(R"({"type":"insertSlicers","sheet":0,"sources":[)" REGION R"(],"anchor":)" AT "}");
  const model::WorkbookSnapshot before = image();
  // One part edits a cell and the other edits a slicer, yet together they form one step, so a
  // single undo must revert both.
  run(R"({"type":"compound","commands":[{"type":"setInput","sheet":0,"row":5,"col":5,"input":"typed"},)"
      R"({"type":"updateSlicer","id":1,"patch":{"caption":"C"}}]})");
  const model::WorkbookSnapshot after = image();
  undo_to(before);
  EXPECT_EQ(doc.workbook().cell_input_text({0, 5, 5}), "");
  auto redone = doc.redo();
  ASSERT_TRUE(redone && *redone);
  EXPECT_EQ(image(), after);
}

// Each undo and each redo of a sheet deletion takes the slicers, their caches and their sheet's
// records along, in either order of the steps around it.
TEST_F(SlicerDocTest, RedoingTheDeletionOfASheetWithASlicerSucceeds) {
  const model::WorkbookSnapshot start = image();
  // A pivot slicer may be connected to no pivot at all. It sits on Report, the sheet that also
  // holds the pivot and is deleted next.
  run(R"({"type":"insertSlicers","sheet":1,"sources":[{"kind":"pivot","cache":1,"field":1,"pivots":[]}],"anchor":)" AT "}");
  const model::WorkbookSnapshot inserted = image();
  run(R"({"type":"deleteSheet","sheet":1})");
  const model::WorkbookSnapshot deleted = image();
  undo_to(inserted);
  undo_to(start);
  // Redo replays the steps forwards, insertion first and then deletion, and each must give the
  // very snapshot taken the first time.
  for (const model::WorkbookSnapshot* state : {&inserted, &deleted}) {
    auto redone = doc.redo();
    ASSERT_TRUE(redone) << core_error_message(redone.error());
    EXPECT_EQ(image(), *state);
  }
  // Undoing once more shows that a redone deletion can still be undone, slicer included.
  undo_to(inserted);
}

TEST_F(SlicerDocTest, ARestoreIsCheckedLikeAnyState) {
  run(R"({"type":"insertSlicers","sheet":0,"sources":[)" REGION R"(],"anchor":)" AT "}");
  const model::WorkbookSnapshot before = image();
  const std::string unknown =
      refusal(R"({"type":"restoreSlicers","caches":[],"sheets":[{"sheet":5,"slicers":[]}]})");
  EXPECT_NE(unknown.find("unknown_sheet"), std::string::npos) << unknown;
  EXPECT_EQ(image(), before);
  // Sheet 0 is not listed, yet its slicer goes too: the restore replaces the slicers of the whole
  // workbook, not just those of the sheets it names.
  run(R"({"type":"restoreSlicers","caches":[],"sheets":[]})");
  EXPECT_TRUE(model::sheet_slicers(doc.workbook(), 0).empty());
  undo_to(before);
}

// With no tables or caches in the document, even a well-formed command fails. The text tells
// where: "bad_request" means the payload was rejected on reading, "unknown ..." means it was read
// and the lookup failed.
TEST(SlicerPayloads, ReadTheirOptionalAndPositionalForms) {
  Document doc;
  // The accepted forms are a positional array, a selection left out, and an extra member, which is
  // ignored. Rejected are null or a bare string in place of a list, a null item, missing
  // arguments, a negative id, 7.0 as an id, and a repeated key, even inside the patch.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"(["setSlicerSelection","Region"])", "unknown slicer cache Region"},
      {R"({"type":"setSlicerSelection","cache":"R","selected":["East",null]})", "bad_request"},
      {R"({"type":"setSlicerSelection","cache":"R","selected":"East"})", "bad_request"},
      {R"({"type":"insertSlicers","sheet":0,"sources":null,"anchor":)" AT "}", "bad_request"},
      {R"({"type":"insertSlicers","sheet":0,"sources":[],"anchor":{"x":0}})", "bad_request"},
      {R"(["deleteSlicer"])", "bad_request"},
      {R"(["updateSlicer",3])", "bad_request"},
      {R"({"type":"deleteSlicer","id":-1})", "bad_request"},
      {R"({"type":"deleteSlicer","id":7.0})", "bad_request"},
      {R"({"type":"deleteSlicer","id":3,"id":3})", "bad_request"},
      {R"({"type":"deleteSlicer","id":3,"name":"x"})", "unknown slicer 3"},
      {R"({"type":"updateSlicer","id":3,"patch":{"caption":null,"caption":"x"}})", "bad_request"},
  };
  for (const auto& [command, expected] : cases) {
    const std::string reply = write_reply_json(doc, apply_text(command));
    EXPECT_NE(reply.find(expected), std::string::npos) << command << "\n" << reply;
  }
}

}  // namespace
}  // namespace norva::core
