/*
 * Checks that sorting and filtering commands change a workbook as intended and that undo gives it
 * back. The fixture and the standalone tests write their cells straight into the workbook, then
 * send commands through doc.apply or as JSON request texts through write_reply_json. Results are
 * read back as cell texts, row records, reply texts or a whole-workbook Image taken before and
 * after. The writes made on the workbook leave no undo step, so the number of undos in a test has
 * to match the number of commands that were accepted.
 */
#include <gtest/gtest.h>

#include "norva/core/doc.hpp"
#include "norva/core/document_dispatch.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/model_sheet/snapshot_json.hpp"
#include "norva/model_sheet/sortfilter_workbook.hpp"

namespace norva::core {
namespace {

using namespace commands;

// The state that undo and refusals are measured against: the workbook's snapshot together with the
// model of each sheet. Equality is defaulted, so a difference in either member makes two images
// unequal.
struct Image {
  model::WorkbookSnapshot snapshot;
  std::vector<model::SheetModel> sheets;
  friend bool operator==(const Image&, const Image&) = default;
};

// Builds the image from the workbook's present state and returns it by value, so a later command
// can't alter an image a test has kept. The sheet models follow sheet order, so a changed order of
// sheets counts as a difference too.
Image image_of(const model::Workbook& wb) {
  Image image{model::workbook_to_snapshot(wb), {}};
  // The name is unpacked because the list holds pairs; the id alone picks the sheet model.
  for (const auto& [id, name] : wb.sheet_ids_in_order())
    image.sheets.push_back(wb.sheet_model(id));
  return image;
}

// Makes a sort key for a column with its remaining members left at their defaults. A test that
// needs more, such as a colour to sort on, fills the member in afterwards.
model::SortKey key(std::uint32_t col, bool ascending) { return {col, ascending, {}, {}, {}}; }

// A header row, texts and numbers, a formula that moves with its row, a styled cell, a row the
// user hid and a filter over the block.
struct SortFilterCommandsTest : ::testing::Test {
  // Runs before each test on a fresh Document. A failed ASSERT here is fatal, so googletest skips
  // the test body instead of running it on half-built data.
  void SetUp() override {
    model::Workbook& wb = doc.workbook();
    // Cell indices count from zero while formulas count rows from one: "=B2*2" stands in row index
    // 1 and doubles the 30 beside it. Each formula refers to its own row, which lets a test see
    // whether a sort rewrote the reference when the row moved. The amount 10 occurs twice, for
    // apple and date, so sorting by amount leaves a tie for a second key to settle.
    const std::vector<std::vector<std::string>> rows = {
        {"Name", "Amount", "Twice"}, {"pear", "30", "=B2*2"}, {"apple", "10", "=B3*2"},
        {"fig", "20", "=B4*2"},      {"kiwi", "40", "=B5*2"}, {"date", "10", "=B6*2"}};
    for (std::uint32_t row = 0; row < rows.size(); ++row)
      for (std::uint32_t col = 0; col < rows[row].size(); ++col)
        ASSERT_TRUE(wb.set_cell_input({0, row, col}, rows[row][col]));
    model::CellStyle bold;
    bold.font.bold = true;
    // The bold cell is apple's name, in row index 2; its style id is how the sort test sees that
    // formatting moves with the text.
    ASSERT_TRUE(wb.set_cell_style_id({0, 2, 0}, wb.intern_style(bold)));
    model::RowInfo hidden;
    hidden.hidden = true;
    // Row index 4 is kiwi. It is hidden as a user would hide it, without the filtered mark, and
    // the tests rely on the two kinds of hiding staying apart.
    ASSERT_TRUE(wb.set_row_info(0, 4, hidden));
    // The filter covers the header and all five data rows, 0 to 5, over columns 0 to 2. It starts
    // with no criteria, so it hides nothing yet.
    ASSERT_TRUE(model::set_filter_state(wb, 0, model::AutoFilter{0, 0, 5, 2, {}}));
  }
  Document doc;
};

TEST_F(SortFilterCommandsTest, ApplyThenUndoGivesTheOriginalBack) {
  // Each case is a label and the commands to apply in order. Cases with several commands check
  // that undo steps back through states that depend on each other, such as a criterion set,
  // cleared and replaced by one on another column. "Typing below the filter" is a single command,
  // so the typed text and the grown filter must both go back with one undo. The cell at row 8,
  // column 8 is empty and away from the data, yet a filter there must still be accepted.
  const std::vector<std::pair<std::string, std::vector<NorvaCommand>>> cases = {
      {"sort by name", {SortRange{0, {0, 0, 5, 2}, {key(0, true)}, true, false, false}}},
      {"sort by amount then name",
       {SortRange{0, {0, 0, 5, 2}, {key(1, false), key(0, true)}, true, false, false}}},
      {"sort columns", {SortRange{0, {1, 0, 3, 2}, {key(1, true)}, false, false, true}}},
      {"one-click sort in the filter", {SortSheetByColumn{0, 3, 1, false}}},
      {"filter a column", {SetFilterColumn{0, 1, model::Filter{model::ValuesFilter{{"10"}}}}}},
      {"filter then clear",
       {SetFilterColumn{0, 0, model::Filter{model::ValuesFilter{{"fig"}}}}, ClearFilters{0},
        SetFilterColumn{0, 1, model::Filter{model::ValuesFilter{{"20"}}}}}},
      {"filter then move the filter",
       {SetFilterColumn{0, 1, model::Filter{model::ValuesFilter{{"30"}}}},
        SetAutoFilter{0, model::CellRect{1, 0, 5, 1}}}},
      {"filter over the block around a cell", {SetAutoFilter{0, model::CellRect{8, 8, 8, 8}}}},
      // A filter hides lines, so whole columns are no range too large.
      {"filter over whole columns",
       {SetAutoFilter{0, model::CellRect{0, 0, model::kLastRow, 9}},
        SetFilterColumn{0, 1, model::Filter{model::ValuesFilter{{"10"}}}}}},
      {"filter then remove it",
       {SetFilterColumn{0, 1, model::Filter{model::ValuesFilter{{"30"}}}},
        SetAutoFilter{0, std::nullopt}}},
      {"typing below the filter grows it", {SetInput{0, 6, 1, "50"}}},
      {"reapply after an edit",
       {SetFilterColumn{0, 1, model::Filter{model::Top10Filter{true, false, 2}}},
        SetInput{0, 3, 1, "99"}, ReapplyFilter{0}}},
  };
  // The cases share the fixture's document, so each one starts from what the previous undo
  // restored. A case that fails to undo can therefore make later ones fail as well; look at the
  // first failing label.
  for (const auto& [label, commands] : cases) {
    SCOPED_TRACE(label);
    // Taken anew for each case, so the comparison is with the state this case began from.
    const Image original = image_of(doc.workbook());
    for (const NorvaCommand& command : commands) {
      auto applied = doc.apply(command);
      ASSERT_TRUE(applied) << core_error_message(applied.error());
    }
    // Without this check a command that did nothing would pass, since undoing it would also give
    // the original.
    EXPECT_NE(image_of(doc.workbook()), original);
    // One undo for each command: a command that left two steps, or none, would miss the original
    // image.
    for (std::size_t i = 0; i < commands.size(); ++i)
      ASSERT_TRUE(doc.undo());
    EXPECT_EQ(image_of(doc.workbook()), original);
  }
}

TEST_F(SortFilterCommandsTest, SortsMoveCellsAndFiltersHideRows) {
  // The visible rows 1, 2, 3 and 5 hold pear, apple, fig and date. Sorted by name they are filled
  // with apple, date, fig and pear, while kiwi stays in row 4.
  ASSERT_TRUE(doc.apply(SortRange{0, {0, 0, 5, 2}, {key(0, true)}, true, false, false}));
  const model::Workbook& wb = doc.workbook();
  // Row 5 (kiwi) is hidden and keeps its place; the visible rows sort around it.
  EXPECT_EQ(wb.cell_input_text({0, 1, 0}), "apple");
  // Apple came from row index 2, where its formula was "=B3*2". One row higher it must read
  // "=B2*2" to go on doubling apple's own amount.
  EXPECT_EQ(wb.cell_input_text({0, 1, 2}), "=B2*2");
  EXPECT_EQ(wb.cell_input_text({0, 4, 0}), "kiwi");
  EXPECT_NE(wb.cell_style_id_in({0, 1, 0}), 0u);  // the bold cell moved with apple
  // The stored range begins at row 1 although the command's began at row 0, because the header row
  // is left out of what was sorted.
  EXPECT_EQ(wb.sheet_model(0).sort_state, (model::SortState{1, 0, 5, 2, {key(0, true)}, false, false}));

  // The filter runs on the sorted rows, so the rows expected below are those after the move, not
  // the fixture's.
  ASSERT_TRUE(doc.apply(SetFilterColumn{0, 1, model::Filter{model::ValuesFilter{{"10"}}}}));
  std::vector<std::pair<bool, bool>> states;
  // Each pair is hidden, then filtered. Fig with 20 and pear with 30 fail the filter and get both
  // marks; kiwi with 40 fails too but keeps only the user's hidden mark, so clearing the filter
  // later would not reveal it.
  for (std::uint32_t row = 1; row <= 5; ++row) {
    const model::RowInfo info = wb.sheet_model(0).row_info(row);
    states.emplace_back(info.hidden, info.filtered);
  }
  // apple 10, date 10, fig 20, kiwi 40 (hidden by the user), pear 30
  EXPECT_EQ(states, (std::vector<std::pair<bool, bool>>{
                        {false, false}, {false, false}, {true, true}, {true, false}, {true, true}}));
}

TEST_F(SortFilterCommandsTest, TypingJustBelowTheFilterGrowsItAndUndoShrinksIt) {
  // The filter ends at row 5, so row 6 touches it and the filter's last row becomes 6.
  ASSERT_TRUE(doc.apply(SetInput{0, 6, 0, "plum"}));
  EXPECT_EQ(doc.workbook().sheet_model(0).auto_filter->r1, 6u);
  // Row 8 leaves row 7 empty between the text and the filter, so the filter stays at 6.
  ASSERT_TRUE(doc.apply(SetInput{0, 8, 0, "far"}));
  EXPECT_EQ(doc.workbook().sheet_model(0).auto_filter->r1, 6u);
  // The first undo takes back "far" and the second "plum", which also brings the filter's last row
  // back to 5.
  ASSERT_TRUE(doc.undo());
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(doc.workbook().sheet_model(0).auto_filter->r1, 5u);
}

TEST_F(SortFilterCommandsTest, RefusalsChangeNothing) {
  // The array spills down column 5 over rows 6 to 8, clear of the filtered block. It is set on the
  // workbook itself and so belongs to the original image, not to the undo steps.
  ASSERT_TRUE(doc.workbook().set_cell_input({0, 6, 5}, "=SEQUENCE(3)"));
  const Image original = image_of(doc.workbook());
  // Removing the filter is the one accepted command of this test. The first three cases need a
  // sheet without a filter to be refused as they are.
  ASSERT_TRUE(doc.apply(SetAutoFilter{0, std::nullopt}));
  const Image unfiltered = image_of(doc.workbook());
  // Each case breaks one rule. The range over rows 6 and 7 cuts the spilled array short of row 8;
  // the one from row 7 to 9 takes in spilled cells but not the formula in row 6. Column 16384 is
  // one past the last column, and sort key 4 lies outside columns 0 to 2. In that last case the
  // filter part is valid, but it must not be stored when the sort part is refused.
  const struct {
    std::string_view label;
    NorvaCommand command;
    std::string_view message;
  } cases[] = {
      {"no filter", ClearFilters{0}, "the sheet has no AutoFilter"},
      {"no filter to reapply", ReapplyFilter{0}, "the sheet has no AutoFilter"},
      {"no filter to set", SetFilterColumn{0, 0, std::nullopt}, "the sheet has no AutoFilter"},
      {"key outside", SortRange{0, {0, 0, 5, 1}, {key(2, true)}, true, false, false},
       "invalid range"},
      {"unknown sheet", SortSheetByColumn{9, 0, 0, true}, "unknown sheet"},
      {"through a spilled array", SortRange{0, {6, 5, 7, 5}, {key(5, false)}, false, false, false},
       "You can't change part of an array."},
      {"into a spilled array", SortRange{0, {7, 4, 9, 5}, {key(5, false)}, false, false, false},
       "You can't change part of an array."},
      {"restored filter reversed", RestoreFilterState{0, model::AutoFilter{5, 0, 2, 2, {}}, {}},
       "invalid range"},
      {"restored filter past the grid",
       RestoreFilterState{0, model::AutoFilter{0, 0, 5, 16384, {}}, {}}, "invalid range"},
      {"restored filter column outside",
       RestoreFilterState{0, model::AutoFilter{0, 0, 5, 2, {{7, model::ValuesFilter{{"x"}}}}}, {}},
       "invalid range"},
      {"restored sort key outside, filter kept as it was",
       RestoreFilterState{0, model::AutoFilter{0, 0, 5, 2, {}},
                          model::SortState{1, 0, 5, 2, {key(4, true)}, false, false}},
       "invalid range"},
  };
  for (const auto& c : cases) {
    auto applied = doc.apply(c.command);
    ASSERT_FALSE(applied) << c.label;
    // The text is searched for, not matched whole, so a message may carry further details such as
    // the id.
    EXPECT_NE(core_error_message(applied.error()).find(c.message), std::string::npos)
        << c.label << ": " << core_error_message(applied.error());
    // Compared after each case, so a partial change is reported under the label that caused it.
    EXPECT_EQ(image_of(doc.workbook()), unfiltered) << c.label;
  }
  // One undo must lead back past the removed filter to the original. If a refused command had left
  // an undo step, this undo would take that step instead and the images would differ.
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(image_of(doc.workbook()), original);
}

// A restored filter state is stored as any filter is: columns by column, the first of a column
// kept, empty values last.
TEST_F(SortFilterCommandsTest, RestoredFilterStateIsOrderedAsStored) {
  // Two empty values stand among the others. Both are kept and move behind "a" and "b", so the
  // order changes but the count doesn't.
  const model::Filter values_a{model::ValuesFilter{{"", "a", "", "b"}}};
  ASSERT_TRUE(doc.apply(RestoreFilterState{
      0,
      model::AutoFilter{0, 0, 5, 6, {{5, values_a}, {3, model::ValuesFilter{{"q"}}},
                                     {5, model::ValuesFilter{{"z"}}}}},
      {}}));
  const auto& stored = doc.workbook().sheet_model(0).auto_filter;
  ASSERT_TRUE(stored);
  // Three criteria go in, for columns 5, 3 and 5. Two come out, 3 before 5, and column 5 has the
  // list from values_a, not the later "z".
  ASSERT_EQ(stored->columns.size(), 2u);
  EXPECT_EQ(stored->columns[0].col, 3u);
  EXPECT_EQ(stored->columns[1].col, 5u);
  EXPECT_EQ(stored->columns[1].filter,
            (model::Filter{model::ValuesFilter{{"a", "b", "", ""}}}));
}

// The one-click sort rewrites the whole block, so a locked cell in it refuses the sort even
// where the sheet allows sorting.
TEST_F(SortFilterCommandsTest, OneClickSortOnAProtectedSheetChecksTheBlockForLockedCells) {
  model::Workbook& wb = doc.workbook();
  model::SheetProtection protection;
  // False here lets sorting through the protection: the last sort of this test succeeds with the
  // flag unchanged, once the cells are unlocked.
  protection.sort = false;
  ASSERT_TRUE(wb.set_sheet_protection(0, protection));
  const Image before = image_of(wb);
  // Both forms of sort are refused while the block holds locked cells, although no cell of it was
  // given a lock here: cells count as locked until a style says otherwise.
  EXPECT_FALSE(doc.apply(SortSheetByColumn{0, 2, 1, true}));
  EXPECT_FALSE(doc.apply(SortRange{0, {0, 0, 5, 2}, {key(1, true)}, true, false, false}));
  EXPECT_EQ(image_of(wb), before);
  // Unlocking covers the whole block, header included, since the sort is checked against the block
  // and not just the key column. The style is set on the workbook directly, not by a command.
  model::CellStyle open;
  open.protection.locked = false;
  ASSERT_TRUE(wb.apply_style_to_range(0, {0, 0, 5, 2}, open));
  EXPECT_TRUE(doc.apply(SortSheetByColumn{0, 2, 1, true}));
}

// Driven by request texts, as the page does: the replies carry the filter and the value lists.
TEST_F(SortFilterCommandsTest, RequestsSetFiltersAndListValues) {
  // Sends a request text to the fixture's document and returns the reply text. State carries over
  // from one request to the next, so the later expectations depend on the filter set first.
  const auto reply = [&](std::string_view text) { return write_reply_json(doc, text); };
  const std::string set = reply(
      R"({"type":"apply","command":{"type":"setFilterColumn","sheet":0,"col":1,)"
      R"("filter":{"kind":"values","values":["10"]}}})");
  EXPECT_NE(set.find(R"("autoFilter":{"r0":0,"c0":0,"r1":5,"c1":2,"columns":[{"col":1,)"
                     R"("filter":{"kind":"values","values":["10"]}}]})"),
            std::string::npos)
      << set;
  // The filter on column 1 keeps the amount 10, so column 0 offers only apple and date, the names
  // in rows that pass.
  EXPECT_EQ(reply(R"({"type":"filterValues","sheet":0,"col":0})"),
            R"({"ok":{"type":"filterValues","values":[{"display":"apple","count":1},)"
            R"({"display":"date","count":1}]}})");
  // A column's own criterion doesn't narrow its list: 20, 30 and 40 are still offered so that they
  // can be chosen again. The 40 belongs to kiwi, so a row hidden by the user counts as well.
  EXPECT_EQ(reply(R"({"type":"filterValues","sheet":0,"col":1})"),
            R"({"ok":{"type":"filterValues","values":[{"display":"10","count":2},)"
            R"({"display":"20","count":1},{"display":"30","count":1},{"display":"40","count":1}]}})");
  // Column 7 lies outside the filter's columns 0 to 2. The next two requests name a sheet and a
  // table that don't exist.
  EXPECT_NE(reply(R"({"type":"filterValues","sheet":0,"col":7})").find("invalid_range"),
            std::string::npos);
  EXPECT_NE(reply(R"({"type":"filterValues","sheet":4,"col":0})").find("unknown_sheet"),
            std::string::npos);
  EXPECT_NE(reply(R"({"type":"tableFilterValues","id":3,"col":0})").find("unknown table 3"),
            std::string::npos);
  // A null entry stands for cells without a colour of their own, so a plain column still lists one
  // fill and one font.
  EXPECT_EQ(reply(R"({"type":"lineColors","sheet":0,"r0":0,"c0":0,"r1":5,"c1":2,"line":0})"),
            R"({"ok":{"type":"lineColors","colors":{"fills":[null],"fonts":[null],"icons":[]}}})");
  // An icon set's icons are listed as [set, index] in the order first met down the column.
  ASSERT_NE(reply(R"({"type":"apply","command":{"type":"addCfRule","sheet":0,"rule":{"id":0,)"
                  R"("ranges":[{"r0":1,"c0":1,"r1":5,"c1":1}],"priority":1,"stopIfTrue":false,)"
                  R"("kind":["iconSet","3Arrows",[["min",null],["num","15"],["num","35"]],false,true]}}})")
                .find(R"("ok")"),
            std::string::npos);
  // Going down from row 1 the amounts are 30, 10, 20, 40 and 10. With limits at 15 and 35 they
  // show icons 1, 0, 1, 2 and 0, so the order first met is 1, 0, 2. Pear with 30 comes first
  // though the filter hides its row: hidden rows are read too.
  EXPECT_EQ(reply(R"({"type":"lineColors","sheet":0,"r0":0,"c0":0,"r1":5,"c1":2,"line":1})"),
            R"({"ok":{"type":"lineColors","colors":{"fills":[null],"fonts":[null],)"
            R"("icons":[["3Arrows",1],["3Arrows",0],["3Arrows",2]]}}})");
  // The rectangle is checked as a range command's: in order, inside the grid, not too large.
  const std::pair<std::string_view, std::string_view> refused[] = {
      {R"({"type":"lineColors","sheet":0,"r0":0,"c0":0,"r1":1048575,"c1":4,"line":0})",
       R"({"err":{"code":"range_too_large","message":"range has more than 4194304 cells"}})"},
      {R"({"type":"lineColors","sheet":0,"r0":5,"c0":0,"r1":4,"c1":0,"line":0})",
       R"("code":"invalid_range")"},
      {R"({"type":"lineColors","sheet":9,"r0":0,"c0":0,"r1":1,"c1":0,"line":0})",
       R"("code":"unknown_sheet")"},
  };
  for (const auto& [text, answer] : refused)
    EXPECT_NE(reply(text).find(answer), std::string::npos) << text << ": " << reply(text);
  // A full single column has 1048576 cells and stays under the limit. Here c0 and line are both 1,
  // which shows that line is the sheet's column number and not an offset into the rectangle.
  EXPECT_NE(reply(R"({"type":"lineColors","sheet":0,"r0":0,"c0":1,"r1":1048575,"c1":1,"line":1})")
                .find(R"({"ok":{"type":"lineColors")"),
            std::string::npos);
  // A command text that can't be read as a command is answered with a bad_request reply, here one
  // with null in place of the list of keys.
  const std::string bad = reply(
      R"({"type":"apply","command":{"type":"sortRange","sheet":0,"r0":0,"c0":0,"r1":5,"c1":2,)"
      R"("keys":null,"hasHeader":true,"caseSensitive":false}})");
  EXPECT_NE(bad.find("bad_request"), std::string::npos) << bad;
}

// A sort moves the rule ranges, notes and links of its lines; a colour key reads the colour a
// conditional format shows. Undo puts everything back where it was.
TEST_F(SortFilterCommandsTest, SortsCarryRulesAndAnnotationsAndSeeConditionalColours) {
  const auto reply = [&](std::string_view text) { return write_reply_json(doc, text); };
  // The fill the first rule gives to amounts over 25. It is the same colour as the sort key's
  // 0xFF, 0, 0 below, and the two must agree for the key to match.
  const std::string red = R"({"kind":"rgb","value":"FF0000"})";
  ASSERT_NE(reply(R"({"type":"apply","command":{"type":"addCfRule","sheet":0,"rule":{"id":0,)"
                  R"("ranges":[{"r0":1,"c0":1,"r1":5,"c1":1}],"priority":1,"stopIfTrue":false,)"
                  R"("kind":{"type":"cellIs","op":"greaterThan","formulas":["25"]},"dxf":{"fill":)" +
                  red + "}}}}")
                .find(R"("ok")"),
            std::string::npos);
  // This rule and the note below are both tied to fig's name cell in row 3 alone, so their new
  // place shows whether they moved with that row.
  ASSERT_NE(reply(R"({"type":"apply","command":{"type":"addCfRule","sheet":0,"rule":{"id":0,)"
                  R"("ranges":[{"r0":3,"c0":0,"r1":3,"c1":0}],"priority":2,"stopIfTrue":false,)"
                  R"("kind":{"type":"containsBlanks"},"dxf":{"bold":true}}}})")
                .find(R"("ok")"),
            std::string::npos);
  ASSERT_NE(reply(R"({"type":"apply","command":{"type":"setNote","sheet":0,"row":3,"col":0,)"
                  R"("text":[{"text":"fig note"}],"author":"Ann","visible":false}})")
                .find(R"("ok")"),
            std::string::npos);
  // Taken after the rules and the note were added by commands, so the single undo at the end has
  // to take back the sort and nothing before it.
  const Image original = image_of(doc.workbook());

  // Red (amount over 25) first: pear 30 rises to the top; kiwi 40 is hidden and stays.
  model::SortKey by_red = key(1, true);
  // The cells have no red fill of their own; the red comes from the rule, so the key works only if
  // the sort looks at the colour shown.
  by_red.sort_on = model::SortOnCellColor{model::Color{model::Rgb{0xFF, 0, 0}}};
  ASSERT_TRUE(doc.apply(SortRange{0, {0, 0, 5, 2}, {by_red, key(0, true)}, true, false, false}));
  const model::Workbook& wb = doc.workbook();
  std::vector<std::string> names;
  for (std::uint32_t row = 1; row <= 5; ++row)
    names.push_back(wb.cell_input_text({0, row, 0}));
  // Pear is the one visible red row and goes first. The name key then orders apple, date and fig
  // in rows 2, 3 and 5, around kiwi in row 4.
  EXPECT_EQ(names, (std::vector<std::string>{"pear", "apple", "date", "kiwi", "fig"}));
  const model::SheetModel& sheet = wb.sheet_model(0);
  ASSERT_EQ(sheet.notes.size(), 1u);
  EXPECT_EQ(sheet.notes[0].row, 5u);  // with fig
  ASSERT_EQ(sheet.cf_rules.size(), 2u);
  // The one-cell range followed fig from row 3 to row 5.
  EXPECT_EQ(sheet.cf_rules[1].ranges, (std::vector<model::CellRect>{{5, 0, 5, 0}}));

  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(image_of(doc.workbook()), original);
}

// A table's own filter hides and shows the sheet's rows; without buttons it shows them all.
TEST(SetTableFilter, FiltersTheTableRowsAndUndoes) {
  Document doc;
  model::Workbook& wb = doc.workbook();
  const std::vector<std::vector<std::string>> rows = {
      {"Fruit", "Qty"}, {"pear", "3"}, {"apple", "1"}, {"pear", "2"}, {"fig", "5"}};
  for (std::uint32_t row = 0; row < rows.size(); ++row)
    for (std::uint32_t col = 0; col < rows[row].size(); ++col)
      ASSERT_TRUE(wb.set_cell_input({0, row, col}, rows[row][col]));
  ASSERT_TRUE(doc.apply(CreateTable{0, {0, 0, 4, 1}, true, {}}));
  // The table's id is read back from the sheet, as later commands name the table by id and not by
  // its place.
  const std::uint32_t id = wb.sheet_model(0).tables.at(0).id;
  // Lists the hidden rows from 0 to 4, header included. It reads the sheet at each call, so it
  // shows the state after the latest apply or undo.
  const auto hidden_rows = [&] {
    std::vector<std::uint32_t> out;
    for (std::uint32_t row = 0; row <= 4; ++row)
      if (wb.sheet_model(0).row_info(row).hidden) out.push_back(row);
    return out;
  };
  // Taken once the table exists, so the undos at the end stop before the step that created it.
  const Image original = image_of(wb);

  const std::string reply = write_reply_json(
      doc, R"({"type":"apply","command":{"type":"setTableFilter","id":)" + std::to_string(id) +
               R"(,"col":0,"filter":{"kind":"values","values":["pear"]}}})");
  EXPECT_NE(reply.find(R"("rows")"), std::string::npos) << reply;
  EXPECT_EQ(hidden_rows(), (std::vector<std::uint32_t>{2, 4}));
  // Criteria on two columns must both hold. Row 3 is pear with 2 and passes the first but not the
  // second, so row 1, pear with 3, is the one data row left.
  ASSERT_TRUE(doc.apply(SetTableFilter{id, 1, model::Filter{model::ValuesFilter{{"3"}}}}));
  EXPECT_EQ(hidden_rows(), (std::vector<std::uint32_t>{2, 3, 4}));

  // The criteria travel with the table through a snapshot and a recovery copy: the reloaded
  // table keeps both filters, the same rows stay hidden and the page is told the criteria.
  const std::string snapshot = model::workbook_snapshot_to_json(model::workbook_to_snapshot(wb));
  // Both ways of opening get the same snapshot text and must give the same table, so each runs on
  // a new document.
  for (const bool restore : {false, true}) {
    Document reloaded;
    auto opened = restore
                      ? dispatch_request(reloaded, requests::RestoreRecovery{snapshot, std::nullopt})
                      : dispatch_request(reloaded, requests::LoadSnapshotJson{snapshot});
    ASSERT_TRUE(opened) << restore;
    const model::Workbook& back = reloaded.workbook();
    EXPECT_EQ(back.sheet_model(0).tables.at(0).auto_filter, wb.sheet_model(0).tables.at(0).auto_filter);
    for (std::uint32_t row = 0; row <= 4; ++row)
      EXPECT_EQ(back.sheet_model(0).row_info(row).hidden, wb.sheet_model(0).row_info(row).hidden) << row;
    const std::string info = write_reply_json(reloaded, R"({"type":"info"})");
    EXPECT_NE(info.find(R"("columns":[{"col":0,"filter":{"kind":"values","values":["pear"]}},)"
                        R"({"col":1,"filter":{"kind":"values","values":["3"]}}])"),
              std::string::npos)
        << info;
  }
  ASSERT_TRUE(doc.apply(SetTableFilter{id, 1, std::nullopt}));  // only that column's rows return
  EXPECT_EQ(hidden_rows(), (std::vector<std::uint32_t>{2, 4}));

  // Turning the buttons off drops the table's criteria altogether, not just the hiding; the check
  // on auto_filter below tells the two apart.
  SetTableOptions off{};
  off.id = id;
  off.filter_button = false;
  ASSERT_TRUE(doc.apply(off));
  EXPECT_EQ(hidden_rows(), (std::vector<std::uint32_t>{}));
  EXPECT_FALSE(wb.sheet_model(0).tables.at(0).auto_filter);
  const Image unfiltered = image_of(wb);
  const struct {
    std::string_view label;
    SetTableFilter command;
    std::string_view message;
  } refusals[] = {
      {"buttons off", {id, 0, std::nullopt}, "the sheet has no AutoFilter"},
      {"unknown table", {id + 7, 0, std::nullopt}, "unknown table"},
  };
  for (const auto& c : refusals) {
    auto applied = doc.apply(c.command);
    ASSERT_FALSE(applied) << c.label;
    EXPECT_NE(core_error_message(applied.error()).find(c.message), std::string::npos)
        << c.label << ": " << core_error_message(applied.error());
    EXPECT_EQ(image_of(wb), unfiltered) << c.label;
  }

  // Undo has to restore the criteria as well as the rows: the pear filter is back, and it hides
  // rows 2 and 4 again.
  ASSERT_TRUE(doc.undo());  // buttons back on, rows hidden again
  EXPECT_EQ(hidden_rows(), (std::vector<std::uint32_t>{2, 4}));
  // Without the header row that carries the buttons, or without the filtered column, the table
  // filters those rows no more: they show again, and undo hides them again.
  SetTableOptions headerless{};
  headerless.id = id;
  headerless.header_row = false;
  // The criterion sits on column 0. Shrinking the table to column 1 and deleting one or both of
  // its columns each take that column away, while the first case removes the header row instead.
  const std::pair<std::string_view, NorvaCommand> unfiltering[] = {
      {"header row off", NorvaCommand(headerless)},
      {"filtered column cut off", NorvaCommand(ResizeTable{id, {0, 1, 4, 1}})},
      {"filtered column deleted", NorvaCommand(DeleteTableCols{id, 0, 1})},
      {"every column deleted", NorvaCommand(DeleteTableCols{id, 0, 2})},
  };
  for (const auto& [label, command] : unfiltering) {
    ASSERT_TRUE(doc.apply(command)) << label;
    EXPECT_EQ(hidden_rows(), (std::vector<std::uint32_t>{})) << label;
    // Each command is undone before the next, so all of them start from the same filtered table
    // and leave no step behind.
    ASSERT_TRUE(doc.undo()) << label;
    EXPECT_EQ(hidden_rows(), (std::vector<std::uint32_t>{2, 4})) << label;
  }
  // The table has columns 0 and 1, so column 2 is the first one outside, even for a request that
  // would only clear a criterion.
  auto outside = doc.apply(SetTableFilter{id, 2, std::nullopt});
  ASSERT_FALSE(outside);
  EXPECT_NE(core_error_message(outside.error()).find("invalid range"), std::string::npos);
  // Three accepted commands are left to undo: the filter on column 0, the filter on column 1 and
  // the clearing of column 1. The other accepted ones were undone on the way.
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(doc.undo());
  EXPECT_EQ(image_of(wb), original);
}

// A filter hiding or showing many rows answers with runs of rows, not a record per row.
TEST(SetTableFilter, ManyRowsAnswerAsRuns) {
  Document doc;
  model::Workbook& wb = doc.workbook();
  ASSERT_TRUE(wb.set_cell_input({0, 0, 0}, "Fruit"));
  // Rows 1 to 70 hold pear, row 71 fig and rows 72 to 100 plum, so keeping fig and plum hides one
  // unbroken stretch.
  for (std::uint32_t row = 1; row <= 100; ++row)
    ASSERT_TRUE(wb.set_cell_input({0, row, 0}, row <= 70 ? "pear" : row == 71 ? "fig" : "plum"));
  ASSERT_TRUE(doc.apply(CreateTable{0, 0, 0, 100, 0, true, {}}));
  const std::uint32_t id = wb.sheet_model(0).tables.at(0).id;
  const std::string filtered = write_reply_json(
      doc, R"({"type":"apply","command":{"type":"setTableFilter","id":)" + std::to_string(id) +
               R"(,"col":0,"filter":{"kind":"values","values":["fig","plum"]}}})");
  // The 70 hidden rows come as the single run [1,70] and the list of single rows is empty. Rows 71
  // to 100 don't change and aren't mentioned.
  EXPECT_NE(filtered.find(R"("rows":[{"sheet":0,"rows":[],"runs":[{"height":null,"hidden":true,)"
                          R"("style":null,"filtered":true,"rows":[[1,70]]}]}])"),
            std::string::npos)
      << filtered;
  for (std::uint32_t row = 1; row <= 100; ++row)
    EXPECT_EQ(wb.sheet_model(0).row_info(row).hidden, row <= 70) << row;
  const std::string undone = write_reply_json(doc, R"({"type":"undo"})");
  // The undo answers with the same run, now shown. Its record has no "filtered" entry, unlike the
  // one above.
  EXPECT_NE(undone.find(R"("runs":[{"height":null,"hidden":false,"style":null,"rows":[[1,70]]}])"),
            std::string::npos)
      << undone;
  for (std::uint32_t row = 1; row <= 100; ++row)
    EXPECT_FALSE(wb.sheet_model(0).row_info(row).hidden) << row;
}

// A filter's way back holds the rows it hid as runs of their earlier records, one per stretch
// of rows of one record, however many rows the stretch spans; undoing it gives each row back.
TEST(SetFilterColumn, UndoImageHoldsRunsNotRows) {
  Document doc;
  model::Workbook& wb = doc.workbook();
  ASSERT_TRUE(wb.set_cell_input({0, 0, 0}, "Key"));
  // Keeping "keep" leaves rows 1001 to 2000 and hides the two stretches on either side, 2000 rows
  // in all.
  for (std::uint32_t row = 1; row <= 3000; ++row)
    ASSERT_TRUE(wb.set_cell_input({0, row, 0}, row <= 1000 || row > 2000 ? "drop" : "keep"));
  model::RowInfo tall;
  // The taller rows 2501 to 2600 lie inside the second hidden stretch and split it, because a run
  // holds rows of one and the same record.
  tall.height = 25.0;
  for (std::uint32_t row = 2501; row <= 2600; ++row)
    ASSERT_TRUE(wb.set_row_info(0, row, tall));
  ASSERT_TRUE(model::set_filter_state(wb, 0, model::AutoFilter{0, 0, 3000, 0, {}}));
  // A copy, so it still holds the old rows when it is compared after the undo.
  const model::RowRuns before = wb.sheet_model(0).rows();
  auto filtered = doc.apply(SetFilterColumn{0, 0, model::Filter{model::ValuesFilter{{"keep"}}}});
  ASSERT_TRUE(filtered) << core_error_message(filtered.error());
  // The filter itself was set on the workbook above, so the one step here belongs to the command
  // under test.
  ASSERT_EQ(doc.undo_stack().size(), 1u);
  const auto* compound = std::get_if<commands::Compound>(&doc.undo_stack().back().payload);
  ASSERT_NE(compound, nullptr);
  // The way back is a compound command, and its first part must be the one that restores the rows.
  const auto* restore = std::get_if<RestoreRows>(&compound->commands.front().payload);
  ASSERT_NE(restore, nullptr);
  EXPECT_TRUE(restore->rows.empty());
  // Four runs stand for 2000 rows: 1 to 1000, then 2001 to 3000 split in three by the tall rows.
  // They hold the records from before the filter, so none is marked hidden.
  EXPECT_EQ(restore->runs, (std::vector<model::RowRun>{{1, 1000, {}},
                                                       {2001, 2500, {}},
                                                       {2501, 2600, tall},
                                                       {2601, 3000, {}}}));
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(wb.sheet_model(0).rows(), before);
  // 0 is what the engine reports for a shown row. Row 1500 passed the filter, while row 2550 was
  // hidden by it and has to come back.
  EXPECT_EQ(wb.engine.row_visibility(0, 1500), 0);
  EXPECT_EQ(wb.engine.row_visibility(0, 2550), 0);
}

// Rows of more records than a reply groups into runs: the reply lists the rows the filter
// hid one by one, and the undo gives every record back, heights and the rows the user hid too.
TEST(SetFilterColumn, RowsOfManyRecordsAnswerRowByRowAndUndoExactly) {
  Document doc;
  model::Workbook& wb = doc.workbook();
  ASSERT_TRUE(wb.set_cell_input({0, 0, 0}, "Key"));
  for (std::uint32_t row = 1; row <= 200; ++row) {
    ASSERT_TRUE(wb.set_cell_input({0, row, 0}, row % 10 == 0 ? "keep" : "drop"));
    model::RowInfo info;
    // Heights run from 10 to 29 and repeat every 20 rows, so neighbouring rows never share a
    // record and no run could span more than one row.
    info.height = 10.0 + row % 20;
    // Every seventh row is hidden by the user. Rows 70 and 140 are among them and also hold
    // "keep", so passing the filter must not reveal them.
    info.hidden = row % 7 == 0;
    ASSERT_TRUE(wb.set_row_info(0, row, info));
  }
  ASSERT_TRUE(model::set_filter_state(wb, 0, model::AutoFilter{0, 0, 200, 0, {}}));
  const model::RowRuns before = wb.sheet_model(0).rows();
  auto filtered = doc.apply(SetFilterColumn{0, 0, model::Filter{model::ValuesFilter{{"keep"}}}});
  ASSERT_TRUE(filtered) << core_error_message(filtered.error());
  ASSERT_EQ(filtered->patch.rows.size(), 1u);
  EXPECT_TRUE(filtered->patch.rows[0].runs.empty());
  // Of the 200 rows, 20 pass and 28 are hidden by the user, with two in both groups, so 154 rows
  // are expected. Rows the user hid are left out because the filter doesn't change their record.
  std::vector<model::RowView> hidden;  // the rows the user left shown that fail
  for (std::uint32_t row = 1; row <= 200; ++row) {
    if (row % 10 != 0 && row % 7 != 0)
      hidden.push_back({row, 10.0 + row % 20, true, std::nullopt, true});
  }
  EXPECT_EQ(filtered->patch.rows[0].rows, hidden);
  // The engine tells the kinds of hiding apart: 2 for row 1, hidden by the filter, and 1 for row
  // 7, which the user hid and which fails the filter as well.
  EXPECT_EQ(wb.engine.row_visibility(0, 1), 2);
  EXPECT_EQ(wb.engine.row_visibility(0, 7), 1);
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(wb.sheet_model(0).rows(), before);
  // After the undo the rows the user hid must still report 1 and the others 0; setting each row to
  // shown would be wrong.
  for (std::uint32_t row = 1; row <= 200; ++row)
    EXPECT_EQ(wb.engine.row_visibility(0, row), row % 7 == 0 ? 1 : 0) << row;
}

// The one-click sort isn't told whether there is a header, so it has to find out from the cells. A
// text above numbers is taken as a header and stays on top. A column of texts, or one with a
// number on top, has no header, and its first cell is sorted with the rest.
TEST(SortSheetByColumn, HeaderFoundAsForATable) {
  const struct {
    std::string_view label;
    std::vector<std::string> column;
    std::vector<std::string> sorted;
  } cases[] = {
      {"titles over numbers", {"Amount", "3", "1", "2"}, {"Amount", "1", "2", "3"}},
      {"texts only", {"b", "c", "a"}, {"a", "b", "c"}},
      {"a number on top", {"9", "3", "5"}, {"3", "5", "9"}},
      {"one row", {"x"}, {"x"}},
  };
  for (const auto& c : cases) {
    Document doc;
    for (std::uint32_t row = 0; row < c.column.size(); ++row)
      ASSERT_TRUE(doc.workbook().set_cell_input({0, row, 0}, c.column[row]));
    // The command starts from the cell in row 1, or row 0 when the column has a single row: 1 % 4
    // is 1, but 1 % 1 is 0. This keeps the starting cell on the data.
    ASSERT_TRUE(doc.apply(SortSheetByColumn{0, 1 % static_cast<std::uint32_t>(c.column.size()), 0, true}))
        << c.label;
    std::vector<std::string> got;
    for (std::uint32_t row = 0; row < c.column.size(); ++row)
      got.push_back(doc.workbook().cell_input_text({0, row, 0}));
    EXPECT_EQ(got, c.sorted) << c.label;
  }
}

}  // namespace
}  // namespace norva::core
