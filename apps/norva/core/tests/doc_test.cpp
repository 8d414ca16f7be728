/*
 * Tests the document core: commands are applied to a Document, which edits its workbook, returns a
 * patch of changed cells and keeps inverse commands for undo and redo. The fixture fills a small
 * two-sheet workbook directly, without history, and the tests then compare snapshots taken before
 * and after apply, undo and redo. Two large tests hold a bulk edit against the same edit made step
 * by step, in state, inverse and patch. Further tests cover typed input, display marks, find,
 * protection checks, rollback of failed commands, and the rules for the saved state and the undo
 * limit.
 */
#include <algorithm>
#include <set>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "norva/core/cell_commands.hpp"
#include "norva/core/cell_input.hpp"
#include "norva/core/doc.hpp"
#include "norva/core/find.hpp"
#include "norva/core/region.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"

namespace norva::core {
namespace {

BorderEdits top_edge_edit() {
  BorderEdits edits;
  edits.top = EdgeEdit{EdgeLine{}};
  return edits;
}

using commands::SavedCell;

// The workbook's snapshot, with the shown values of its occupied cells and the sheet records
// the snapshot leaves out (protection among them).
struct WorkbookState {
  model::WorkbookSnapshot snapshot;
  // One list per sheet, in sheet order, so a formula whose shown result is wrong is noticed even
  // when its input text is right.
  std::vector<std::vector<CellDisplay>> shown;
  std::vector<model::SheetModel> sheets;
  // Interned styles are never released, so undo may leave the style table longer; what was
  // there before must be unchanged.
  friend bool operator==(const WorkbookState& a, const WorkbookState& b) {
    const auto& sa = a.snapshot.styles;
    const auto& sb = b.snapshot.styles;
    // Compares the part both tables have: with 3 styles against 4, the first 3 must match and the
    // fourth is ignored.
    const std::size_t shared = std::min(sa.size(), sb.size());
    if (!std::equal(sa.begin(), sa.begin() + shared, sb.begin())) return false;
    // The snapshots are copied because the style tables must be emptied before the rest can be
    // compared with a plain equality.
    model::WorkbookSnapshot ca = a.snapshot, cb = b.snapshot;
    ca.styles.clear();
    cb.styles.clear();
    return ca == cb && a.shown == b.shown && a.sheets == b.sheets;
  }
};

WorkbookState state_of(const model::Workbook& wb) {
  WorkbookState state{model::workbook_to_snapshot(wb), {}, wb.sheets};
  for (const auto& [sheet, name] : wb.sheet_ids_in_order()) {
    // A sheet without cells still gets its empty list, which keeps the lists aligned with the
    // sheets.
    std::vector<CellDisplay>& shown = state.shown.emplace_back();
    for (const SavedCell& cell :
         collect_cell_inputs(wb, {sheet, 0, 0, model::kLastRow, model::kLastCol})) {
      shown.push_back(cell_display(wb, {sheet, cell.row, cell.col}));
    }
  }
  return state;
}

NorvaCommand set_input(SheetId sheet, std::uint32_t row, std::uint32_t col, std::string input) {
  return {commands::SetInput{sheet, row, col, std::move(input)}};
}
// Rows and columns count from 0 and both corners are included: clear_range(0, 0, 0, 0, 1) is A1:B1
// of the first sheet.
NorvaCommand clear_range(SheetId sheet, std::uint32_t r0, std::uint32_t c0, std::uint32_t r1,
                         std::uint32_t c1) {
  return {commands::ClearRange{sheet, r0, c0, r1, c1}};
}
NorvaCommand compound(std::vector<NorvaCommand> parts) {
  return {commands::Compound{std::move(parts)}};
}
NorvaCommand calculate_now() {
  return {commands::CalculateNow{}};
}

// Two sheets with numbers, text, formulas, a text-formatted cell, a styled empty cell, a
// merge, an auto filter, a note and a defined name.
class DocTest : public ::testing::Test {
 protected:
  // Also called in the middle of a test to get a fresh workbook. The edits below go to the
  // workbook itself and not through doc.apply, so there is nothing to undo when a test begins.
  void SetUp() override {
    doc.replace_workbook(std::make_unique<DocumentWorkbook>());
    model::Workbook& wb = doc.workbook();
    // The new workbook already has Sheet1 with id 0, so this sheet gets id 1. The space in its
    // name means that formulas must quote it, as in 'Data 2'!A1.
    ASSERT_TRUE(wb.add_sheet("Data 2"));
    model::CellStyle text;
    text.number_format = "@";
    text_style = wb.intern_style(text);
    model::CellStyle money;
    money.number_format = "0.00";
    money_style = wb.intern_style(money);
    ASSERT_TRUE(wb.set_cell_input({0, 0, 0}, "5"));
    ASSERT_TRUE(wb.set_cell_input({0, 1, 0}, "=A1*2"));
    ASSERT_TRUE(wb.set_cell_input({0, 2, 0}, "hello"));
    ASSERT_TRUE(wb.set_cell_style_id({0, 3, 0}, text_style));
    ASSERT_TRUE(wb.set_cell_input({0, 3, 0}, "'123"));
    // B5 has a format but no content. Tests type formulas that read it to see whether its "0.00"
    // is taken over.
    ASSERT_TRUE(wb.set_cell_style_id({0, 4, 1}, money_style));
    ASSERT_TRUE(wb.set_cell_input({1, 0, 0}, "=Sheet1!A1+1"));
    // Covers A7:B8, below the filter range that ends in row 5; the cases that merge, unmerge and
    // delete cells depend on this placement.
    ASSERT_TRUE(wb.add_merge(0, {6, 0, 7, 1}));
    model::SheetModel& first = *wb.sheet_model_mut(0).value();
    first.auto_filter = model::AutoFilter{0, 0, 4, 1, {}};
    first.notes.push_back({2, 0, "me", {{"greeting", {}}}, false, {}});
    ASSERT_TRUE(wb.define_name({"Rate", std::nullopt, "=Sheet1!$A$1", std::nullopt, false, {}}));
  }

  Document doc;
  // Style id 0 is the default style. SetUp stores the real ids, so command lists that use them
  // must be built in the test body.
  StyleId text_style = 0;
  StyleId money_style = 0;
};

TEST_F(DocTest, ApplyUndoRedoRoundTripsEveryCommand) {
  model::CellStyle bold;
  bold.font.bold = true;
  // Each case must succeed on the fixture's content and change something. For example, "=B5*2"
  // typed into B9 also brings B5's number format, so its undo has to take back both the text and
  // the style. The clear up to row and column 2047 covers 2048 * 2048 = 4194304 cells, exactly the
  // largest range that is accepted.
  const std::vector<std::pair<std::string, NorvaCommand>> cases = {
      {"number into a text-formatted cell", set_input(0, 3, 0, "77")},
      {"formula over a literal", set_input(0, 0, 0, "=2+3")},
      {"empty input clears", set_input(0, 2, 0, "")},
      {"into a styled empty cell", set_input(0, 4, 1, "12.5")},
      {"on the second sheet", set_input(1, 5, 5, "x")},
      {"percentage gives its format", set_input(0, 8, 0, "10%")},
      {"formula takes a referenced format", set_input(0, 8, 1, "=B5*2")},
      {"clear a block", clear_range(0, 0, 0, 5, 3)},
      {"clear past the used extent", clear_range(0, 0, 0, 2047, 2047)},
      {"restore cells",
       {commands::RestoreCells{0, {{0, 0, "9", money_style}, {9, 9, "=A1", 0}, {3, 0, "", 0}}}}},
      {"compound of edits on one cell",
       compound({set_input(0, 0, 0, "1"), set_input(0, 0, 0, "2"), clear_range(0, 0, 0, 1, 0)})},
      {"style over a block", {ApplyStyle{0, {0, 0, 3, 2}, bold}}},
      {"style restore", {RestoreStyles{0, {{0, 0, 0}, {4, 1, 0}, {9, 9, 1}}}}},
      {"borders", {SetBorders{0, {1, 1, 2, 2}, top_edge_edit()}}},
      {"compound of input and style",
       compound({set_input(0, 6, 6, "z"), {ApplyStyle{0, {6, 6, 6, 6}, bold}}})},
      {"calculation options", {commands::SetCalcOptions{{model::CalcMode::Manual, false, true}}}},
      {"define a name", {commands::DefineName{{"Tax", 1, "=Sheet1!$A$2", "c", true, {}}}}},
      {"update a name",
       {commands::UpdateName{"rate", std::nullopt, {"Rate2", 0, "Sheet1!$A$3", {}, false, {}}}}},
      {"delete a name", {commands::DeleteName{"Rate", std::nullopt}}},
      {"restore no names", {commands::RestoreNames{}}},
      {"names from labels", {commands::CreateNamesFromSelection{0, 0, 0, 2, 0, {true}}}},
      {"apply names", {commands::ApplyNames{0, 0, 0, 0, 0, {"Rate"}, true}}},
      {"paste the name list", {commands::PasteNameList{1, 3, 3}}},
      {"convert texts to numbers", {commands::ConvertToNumber{0, {{0, 0, 9, 9}}}}},
      {"merge over values", {commands::MergeCells{0, 0, 0, 2, 1}}},
      {"merge around a merge", {commands::MergeCells{0, 5, 0, 8, 2}}},
      {"unmerge by one cell", {commands::UnmergeCells{0, 7, 1, 7, 1}}},
      {"restore merges", {commands::RestoreMerges{0, {{0, 3, 1, 4}}}}},
      {"protect a sheet", {commands::ProtectSheet{1, {}, "pw", {}, {}}}},
      {"column width", {commands::SetColWidth{0, 0, 20.5}}},
      {"hide a row", {commands::SetRowHidden{0, 1, true}}},
      {"shift a formula down",
       {commands::InsertCells{1, 0, 0, 0, 0, commands::InsertShiftDirection::down}}},
      {"shift the merge up under the filter",
       {commands::DeleteCells{0, 5, 0, 5, 1, commands::DeleteShiftDirection::up}}},
      {"restore columns and rows",
       compound({{commands::RestoreCols{0, {{2, 9.0, true, std::nullopt, 1, false}}}},
                 {commands::RestoreRows{0, {{4, 30.0, false, std::nullopt, false, 2, true}}}}})},
  };
  for (const auto& [label, command] : cases) {
    SCOPED_TRACE(label);
    // Taken anew for each case, as the style table may have grown in an earlier one.
    const WorkbookState original = state_of(doc.workbook());
    auto applied = doc.apply(command);
    ASSERT_TRUE(applied) << core_error_message(applied.error());
    const WorkbookState after = state_of(doc.workbook());
    // A command that did nothing would pass the round trip below without proving anything. A
    // longer style table alone does not count as a change here.
    EXPECT_NE(after, original);
    auto undone = doc.undo();
    // The outer value tells whether the undo ran without error, the inner one whether there was a
    // step to undo.
    ASSERT_TRUE(undone && *undone);
    EXPECT_EQ(state_of(doc.workbook()), original);
    auto redone = doc.redo();
    ASSERT_TRUE(redone && *redone);
    EXPECT_EQ(state_of(doc.workbook()), after);
    // Brings the fixture's content back for the next case.
    ASSERT_TRUE(doc.undo());
  }
}

// The cells of a patch of one sheet, in (row, column) order.
std::vector<CellDisplay> patch_cells_of(const Patch& patch, SheetId sheet) {
  std::vector<CellDisplay> cells;
  for (const PatchSheetCells& record : patch.cells) {
    // Expects one record per sheet: a second record for the same sheet would replace the first. A
    // sheet that is not in the patch gives an empty list.
    if (record.sheet == sheet) cells = record.cells;
  }
  // Sorting removes the order in which the cells were edited and recalculated, which may differ
  // between one large edit and many small ones.
  std::sort(cells.begin(), cells.end(), [](const CellDisplay& a, const CellDisplay& b) {
    return std::pair(a.row, a.col) < std::pair(b.row, b.col);
  });
  return cells;
}

// Thousands of cells in one restore: formulas reading one another, the fixture's cells outside
// the list and the other sheet; positions written twice with different styles; clears.
TEST_F(DocTest, LargeRestoreEqualsWritingTheCellsOneByOne) {
  std::vector<SavedCell> cells;
  constexpr std::uint32_t kRows = 1500;
  for (std::uint32_t row = 0; row < kRows; ++row) {
    // Cell names count rows from 1, so the index of this row names the row above: index 1 gives
    // D1, read by D2. D1 itself starts the chain from A1.
    const std::string above = row == 0 ? "A1" : fmt::format("D{}", row);
    cells.push_back({row, 3, fmt::format("={}+A2+'Data 2'!A1", above), 0});
    // Reads column D one row further down, a cell that comes later in the list: index 1 writes
    // "=D3*2" into E2. Indexes divisible by 3 give an empty input that still carries a style.
    cells.push_back({row, 4, row % 3 == 0 ? "" : fmt::format("=D{}*2", row + 2), money_style});
  }
  cells.push_back({0, 0, "7", money_style});   // read by the whole chain and by A2
  cells.push_back({2, 0, "=SUM(D1:D9)", 0});   // replaces the text under the note
  cells.push_back({10, 4, "=E12+1", 0});       // the second write of a position
  cells.push_back({0, 0, "=D5", text_style});  // a cycle through the chain
  cells.push_back({3, 0, "", 0});              // clears the text cell and its own style

  const WorkbookState original = state_of(doc.workbook());
  auto bulk = doc.apply(NorvaCommand{commands::RestoreCells{0, cells}});
  ASSERT_TRUE(bulk) << core_error_message(bulk.error());
  const WorkbookState bulk_state = state_of(doc.workbook());
  // Copied before the undo, which takes this step off the stack.
  const NorvaCommand bulk_inverse = doc.undo_stack().back();
  ASSERT_TRUE(doc.undo());
  // Both ways of writing must start from the same content, or comparing their results would mean
  // nothing.
  ASSERT_EQ(state_of(doc.workbook()), original);

  Patch merged;
  std::vector<SavedCell> before;
  for (const SavedCell& cell : cells) {
    auto one = doc.apply(NorvaCommand{commands::RestoreCells{0, {cell}}});
    ASSERT_TRUE(one) << core_error_message(one.error());
    // Refers to an entry of the undo stack, so it is used up before the next apply changes the
    // stack.
    const auto& inverse = std::get<commands::RestoreCells>(doc.undo_stack().back().payload);
    ASSERT_EQ(inverse.cells.size(), 1u);
    // For a position written twice, the first inverse alone holds the content from before the
    // whole list. A1 is written as "7" and then "=D5": the first inverse holds "5", the second
    // "7", and the bulk inverse must hold "5". The 3005 writes therefore leave 3003 entries, since
    // E11 is also written twice.
    const bool seen = std::any_of(before.begin(), before.end(), [&](const SavedCell& b) {
      return b.row == cell.row && b.col == cell.col;
    });
    if (!seen) before.push_back(inverse.cells.front());
    // Adds up the small patches, so that the sum can stand for the one patch of the bulk edit.
    merge_patch(merged, std::move(one->patch));
  }
  EXPECT_EQ(state_of(doc.workbook()), bulk_state);
  // The comparison includes order: the bulk inverse must list positions in the order of their
  // first write.
  EXPECT_EQ(bulk_inverse, (NorvaCommand{commands::RestoreCells{0, before}}));
  for (SheetId sheet : {0u, 1u}) {
    SCOPED_TRACE(sheet);
    EXPECT_EQ(patch_cells_of(bulk->patch, sheet), patch_cells_of(merged, sheet));
  }
  // Checked on its own, because two patches that both lacked the report would also be equal.
  EXPECT_TRUE(bulk->patch.cycle);
  EXPECT_EQ(bulk->patch.cycle, merged.cycle);
}

// A paste of thousands of typed cells: formulas reading earlier parts and the fixture, positions
// typed twice, a percentage that brings a number format, clears, and the other sheet.
TEST_F(DocTest, LargeCompoundEqualsTypingThePartsOneByOne) {
  std::vector<NorvaCommand> parts;
  constexpr std::uint32_t kRows = 1200;
  for (std::uint32_t row = 0; row < kRows; ++row) {
    parts.push_back(set_input(0, row, 5, std::to_string(row)));
    // Reads column F of the same row, so index 0 gives "=F1*2+A1" in G1.
    parts.push_back(set_input(0, row, 6, fmt::format("=F{}*2+A1", row + 1)));
  }
  for (std::uint32_t row = 0; row < kRows; row += 7) {
    // Types a second time into column F: index 0 is cleared, 7 becomes "12%", 14 is cleared, and
    // so on. The formulas in column G that read these cells must follow.
    parts.push_back(set_input(0, row, 5, row % 2 == 0 ? "" : "12%"));
    parts.push_back(set_input(1, row, 1, fmt::format("=Sheet1!G{}", row + 1)));
  }
  // Placed last so that the formulas already typed into column G have to be calculated again.
  parts.push_back(set_input(0, 0, 0, "8"));  // read by every formula of column G

  const WorkbookState original = state_of(doc.workbook());
  auto bulk = doc.apply(compound(parts));
  ASSERT_TRUE(bulk) << core_error_message(bulk.error());
  const WorkbookState bulk_state = state_of(doc.workbook());
  const NorvaCommand bulk_inverse = doc.undo_stack().back();
  ASSERT_TRUE(doc.undo());
  ASSERT_EQ(state_of(doc.workbook()), original);

  Patch merged;
  std::vector<NorvaCommand> inverses;
  for (const NorvaCommand& part : parts) {
    auto one = doc.apply(part);
    ASSERT_TRUE(one) << core_error_message(one.error());
    // Collected after each part because the 2745 parts far exceed the undo limit, and the early
    // steps are gone from the stack by the end.
    inverses.push_back(doc.undo_stack().back());
    merge_patch(merged, std::move(one->patch));
  }
  EXPECT_EQ(state_of(doc.workbook()), bulk_state);
  // A later part may have overwritten an earlier one, so the inverses must run from last to first,
  // and the bulk inverse is expected in that order.
  std::reverse(inverses.begin(), inverses.end());
  EXPECT_EQ(bulk_inverse, compound(inverses));
  // Unlike in the restore test, the cells are compared without sorting, so the order of sheets and
  // of cells within them must match too.
  ASSERT_EQ(bulk->patch.cells.size(), merged.cells.size());
  for (std::size_t i = 0; i < merged.cells.size(); ++i) {
    EXPECT_EQ(bulk->patch.cells[i].sheet, merged.cells[i].sheet);
    EXPECT_EQ(bulk->patch.cells[i].cells, merged.cells[i].cells);  // in the same order
  }
  // The percentage's style stays interned after the undo, so only the bulk patch carries it.
  EXPECT_EQ(bulk->patch.styles, doc.workbook().styles.styles());
}

TEST_F(DocTest, SetInputPatchHoldsEditedAndRecalculatedCells) {
  const std::uint64_t revision = doc.revision();
  auto reply = doc.apply(set_input(0, 0, 0, "21"));
  ASSERT_TRUE(reply);
  // The edit reaches two sheets: A1 becomes 21, A2 (=A1*2) becomes 42, and A1 of the second sheet
  // (=Sheet1!A1+1) becomes 22. The edited cell comes first.
  ASSERT_EQ(reply->patch.cells.size(), 2u);
  EXPECT_EQ(reply->patch.cells[0].sheet, 0u);
  ASSERT_EQ(reply->patch.cells[0].cells.size(), 2u);
  const CellDisplay& edited = reply->patch.cells[0].cells[0];
  EXPECT_EQ(std::tie(edited.row, edited.col, edited.input, edited.display, edited.style),
            std::tuple(0u, 0u, "21", "21", 0u));
  EXPECT_EQ(edited.kind, CellValueKind::number);
  EXPECT_EQ(reply->patch.cells[0].cells[1].display, "42");
  EXPECT_EQ(reply->patch.cells[1].cells[0].display, "22");
  // In automatic calculation without a cycle, neither of these two parts of the patch is set.
  EXPECT_FALSE(reply->patch.cycle);
  EXPECT_FALSE(reply->patch.calc);
  EXPECT_EQ(reply->revision, revision + 1);
  EXPECT_TRUE(reply->can_undo && reply->dirty && !reply->can_redo);
  EXPECT_EQ(doc.undo_stack().back(), (NorvaCommand{commands::RestoreCells{0, {{0, 0, "5", 0}}}}));
}

TEST_F(DocTest, TypedInputFollowsTheCellFormat) {
  model::Workbook& wb = doc.workbook();
  model::CellStyle date;
  date.number_format = "m/d/yyyy";
  ASSERT_TRUE(wb.set_cell_style_id({0, 9, 0}, wb.intern_style(date)));
  struct Case {
    CellRef cell;
    std::string typed, stored;
    // Empty when typing brings no new number format.
    std::optional<std::string> format;
  };
  // In the text-formatted A4, a number gets an apostrophe so that it stays text, while words and
  // formulas are stored as typed. In the unformatted A21, a plain formula takes the first format
  // found among its references: C1 has none, so A10's date format is used, and the reference to an
  // unknown sheet is passed over. SUM(B5) takes none, and B5 keeps the format it already has.
  const std::vector<Case> cases = {
      {{0, 3, 0}, "0.5", "'0.5", std::nullopt},
      {{0, 3, 0}, "abc", "abc", std::nullopt},
      {{0, 3, 0}, "=A1", "=A1", std::nullopt},
      {{0, 20, 0}, "10%", "10%", "0%"},
      {{0, 20, 0}, "=B5*2", "=B5*2", "0.00"},
      {{0, 20, 0}, "=SUM(B5)", "=SUM(B5)", std::nullopt},
      {{0, 20, 0}, "=C1+A10-2", "=C1+A10-2", "m/d/yyyy"},
      {{0, 20, 0}, "=Nowhere!B5+Sheet1!B5", "=Nowhere!B5+Sheet1!B5", "0.00"},
      {{0, 4, 1}, "=A10", "=A10", std::nullopt},
      {{0, 20, 0}, "'=A1", "'=A1", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // The result is compared but not applied, so several cases can use A21 as an unformatted cell.
    PreparedInput prepared = prepare_cell_input(wb, c.cell, c.typed);
    EXPECT_EQ(prepared.input, c.stored);
    EXPECT_EQ(prepared.number_format, c.format);
  }
  // From here the same rules are tested through real commands, where the format must reach the
  // cell and undo must remove it.
  ASSERT_TRUE(doc.apply(set_input(0, 3, 0, "77")));
  EXPECT_TRUE(wb.cell_value_at({0, 3, 0}).is_text());
  ASSERT_TRUE(doc.apply(set_input(0, 20, 0, "10%")));
  EXPECT_EQ(wb.cell_style_ref({0, 20, 0}).number_format, "0%");
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(wb.cell_style_id_in({0, 20, 0}), 0u);
}

TEST_F(DocTest, CellDisplayMarks) {
  model::Workbook& wb = doc.workbook();
  model::SheetModel& sheet = *wb.sheet_model_mut(0).value();
  // Assigning the list drops the fixture's note on A3, leaving A1 as the one cell with a note.
  sheet.notes = {{0, 0, "me", {{"look", {}}}, false, {}}};
  sheet.threads.push_back({"{1}", 1, 0, {"", "me", "", "", ""}, "", "why", true, {}, {}});
  // The link covers A3:D3; the check below uses D3, an empty cell inside the range, to show that
  // the whole range is marked.
  sheet.hyperlinks.push_back({2, 0, 2, 3, model::UrlTarget{"https://example.org"}, {}, {}});
  ASSERT_TRUE(wb.set_cell_input({0, 12, 0}, "={1;2;3}"));
  ASSERT_TRUE(wb.set_cell_input({0, 12, 2}, "=hyperlink(\"x\")"));
  // With two decimals, this number is too wide for the default column, which is what the narrow
  // mark reports.
  ASSERT_TRUE(wb.set_cell_input({0, 12, 3}, "123456789012"));
  ASSERT_TRUE(wb.set_cell_style_id({0, 12, 3}, money_style));
  const CellDisplay a1 = cell_display(wb, {0, 0, 0});
  EXPECT_TRUE(a1.note && !a1.link && !a1.comment);
  EXPECT_EQ(a1.kind, CellValueKind::number);
  EXPECT_EQ(cell_display(wb, {0, 1, 0}).comment, CommentMark::resolved);
  EXPECT_TRUE(cell_display(wb, {0, 2, 3}).link);
  EXPECT_TRUE(cell_display(wb, {0, 12, 2}).link);
  // The first cell of an array names the filled range, rows 12 to 14, and a filled cell points
  // back to that first cell.
  EXPECT_EQ(cell_display(wb, {0, 12, 0}).spill, (CellRect{12, 0, 14, 0}));
  EXPECT_EQ(cell_display(wb, {0, 13, 0}).spilled, std::pair(12u, 0u));
  // A blocked array still names the range it would fill, where the page looks for what is in the way.
  ASSERT_TRUE(wb.set_cell_input({0, 22, 0}, "x"));
  // The array needs rows 20 to 22 of column A, and the "x" written just before occupies the last
  // of them.
  ASSERT_TRUE(wb.set_cell_input({0, 20, 0}, "={1;2;3}"));
  const CellDisplay blocked = cell_display(wb, {0, 20, 0});
  EXPECT_EQ(blocked.display, "#SPILL!");
  EXPECT_EQ(blocked.spill, (CellRect{20, 0, 22, 0}));
  EXPECT_TRUE(cell_display(wb, {0, 12, 3}).narrow);
  EXPECT_FALSE(cell_display(wb, {0, 0, 0}).narrow);
}

TEST_F(DocTest, FindSearchesEditAndDisplayTexts) {
  using Found = std::vector<std::tuple<SheetId, std::uint32_t, std::uint32_t>>;
  auto positions = [&](std::optional<SheetId> sheet, std::string_view query, bool match_case,
                       bool whole) {
    Found out;
    auto found = query_find_cells(doc.workbook(), sheet, query, match_case, whole);
    EXPECT_TRUE(found);
    for (const FoundCell& cell : *found)
      out.emplace_back(cell.sheet, cell.row, cell.col);
    return out;
  };
  EXPECT_EQ(positions(std::nullopt, "HELLO", false, false), (Found{{0, 2, 0}}));
  EXPECT_TRUE(positions(std::nullopt, "HELLO", true, false).empty());
  // Matches formula texts: A2 holds "=A1*2" and the second sheet's A1 holds "=Sheet1!A1+1". The
  // next two searches match shown results instead, 5 * 2 = 10 and 5 + 1 = 6.
  EXPECT_EQ(positions(std::nullopt, "a1", false, false), (Found{{0, 1, 0}, {1, 0, 0}}));
  EXPECT_EQ(positions(std::nullopt, "10", false, true), (Found{{0, 1, 0}}));
  EXPECT_EQ(positions(std::nullopt, "6", false, false), (Found{{1, 0, 0}}));
  // The second sheet's formula reads a 5, but neither its text nor its result 6 contains one.
  EXPECT_EQ(positions(1, "5", false, false), (Found{}));
  EXPECT_TRUE(positions(std::nullopt, "", false, false).empty());
  auto unknown = query_find_cells(doc.workbook(), 9, "x", false, false);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(core_error_message(unknown.error()), "unknown sheet 9");
}

// A found cell carries the start of a long text, marked partial, and the whole of a short one: a
// search that finds one long text in many cells answers a reply bounded by the cells' count. The
// match is looked for in the whole text, past the part the reply carries.
TEST(Find, FoundCellsCarryTheStartOfALongText) {
  model::Workbook wb;
  // The searched word sits behind three times the length a reply carries. The leading part is
  // plain ASCII, so cutting it by bytes or by characters gives the same text.
  const std::string long_text = std::string(3 * kShownCellChars, 'a') + "tail \u00e9";
  ASSERT_TRUE(wb.set_cell_input({0, 0, 0}, long_text));
  ASSERT_TRUE(wb.set_cell_input({0, 1, 0}, "=A1"));
  ASSERT_TRUE(wb.set_cell_input({0, 2, 0}, "short tail"));
  auto found = query_find_cells(wb, 0, "tail", false, false);
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 3u);
  const FoundCell& text = found->at(0);
  EXPECT_EQ(text.input, long_text.substr(0, kShownCellChars));
  EXPECT_EQ(text.display, text.input);
  EXPECT_TRUE(text.input_partial && text.display_partial);
  const FoundCell& formula = found->at(1);
  // The formula's own text is short and complete, while its result is the long text, so the two
  // partial marks must be set independently.
  EXPECT_EQ(formula.input, "=A1");
  EXPECT_FALSE(formula.input_partial);
  EXPECT_TRUE(formula.display_partial);
  EXPECT_FALSE(found->at(2).input_partial || found->at(2).display_partial);
  // The cell's own text query gives the whole text.
  auto whole = query_cell_text(wb, 0, 0, 0);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->input, long_text);
}

// Cells in opposite corners: walks and find visit what is stored, in row-then-column order.
TEST(RegionWalk, SparseSheetVisitsStoredCellsInOrder) {
  model::Workbook wb;
  // Written from the far corner backwards, so that insertion order cannot be mistaken for sheet
  // order.
  ASSERT_TRUE(wb.set_cell_input({0, model::kLastRow, model::kLastCol}, "far"));
  ASSERT_TRUE(wb.set_cell_input({0, 0, 5}, "=A1"));
  ASSERT_TRUE(wb.set_cell_input({0, 0, 0}, "far away"));
  model::CellStyle bold;
  bold.font.bold = true;
  // D8 has a style and no input. The walk visits it, but the search for a text does not return it.
  ASSERT_TRUE(wb.set_cell_style_id({0, 7, 3}, wb.intern_style(bold)));
  std::vector<std::pair<std::uint32_t, std::uint32_t>> visited;
  walk_region(wb, {0, 0, 0, model::kLastRow, model::kLastCol}, [&](const VisitedCell& cell) {
    visited.emplace_back(cell.row, cell.col);
    return true;
  });
  EXPECT_EQ(visited, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                         {0, 0}, {0, 5}, {7, 3}, {model::kLastRow, model::kLastCol}}));
  auto found = query_find_cells(wb, 0, "far", false, false);
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 3u);  // F1 shows A1's text
  EXPECT_EQ(found->at(1).col, 5u);
  EXPECT_EQ(found->back().row, model::kLastRow);
}

TEST_F(DocTest, CycleIsReportedUntilBroken) {
  // A2 already reads A1, so this closes a loop of two cells.
  auto made = doc.apply(set_input(0, 0, 0, "=A2"));
  ASSERT_TRUE(made);
  ASSERT_TRUE(made->patch.cycle);
  const std::string report = *made->patch.cycle;
  // Either cell of the loop may be named first, so the check stops at the column letter.
  EXPECT_EQ(report.rfind("Sheet1!A", 0), 0u);
  auto unrelated = doc.apply(set_input(1, 9, 9, "1"));
  ASSERT_TRUE(unrelated);
  // An edit elsewhere does not recalculate the loop, yet its patch must repeat the report, since
  // the cycle still exists.
  EXPECT_EQ(unrelated->patch.cycle, report);
  auto broken = doc.apply(set_input(0, 0, 0, "3"));
  ASSERT_TRUE(broken);
  EXPECT_FALSE(broken->patch.cycle);
  auto later = doc.apply(set_input(1, 9, 9, "2"));
  ASSERT_TRUE(later);
  EXPECT_FALSE(later->patch.cycle);
}

TEST_F(DocTest, ManualModeReportsPendingCalculation) {
  ASSERT_TRUE(doc.apply({commands::SetCalcOptions{{model::CalcMode::Manual, true, false}}}));
  auto edit = doc.apply(set_input(0, 0, 0, "6"));
  ASSERT_TRUE(edit);
  ASSERT_TRUE(edit->patch.calc);
  // A2 depends on the edited A1 but is not calculated in manual mode, so the patch says that a
  // calculation is due. The explicit recalculation below must withdraw this.
  EXPECT_TRUE(edit->patch.calc->needs_calc);
  auto calc = doc.apply(calculate_now());
  ASSERT_TRUE(calc);
  ASSERT_TRUE(calc->patch.calc);
  EXPECT_FALSE(calc->patch.calc->needs_calc);
}

// The protection states that the cases are run under. SheetUnlockedA1 protects the first sheet but
// gives A1 a style that is not locked.
enum class Lock { None, Sheet, SheetUnlockedA1, Structure };

TEST_F(DocTest, PreCheckByKindAndProtection) {
  struct Case {
    std::string label;
    NorvaCommand command;
    // The error expected under each lock, in the order of Lock; an empty value means that the
    // command passes.
    std::optional<model::ModelErrorKind> none, sheet, unlocked, structure;
  };
  const auto P = model::ModelErrorKind::SheetProtected;
  const std::optional<model::ModelErrorKind> ok;
  // One locked cell is enough to refuse a command: with A1 unlocked, clearing A1 passes but
  // clearing A1:B1 does not. Changing styles is refused even on the unlocked A1. An unknown sheet
  // passes this check and fails later, when the command is executed. The structure lock stops none
  // of these commands.
  const std::vector<Case> cases = {
      {"setInput A1", set_input(0, 0, 0, "1"), ok, P, ok, ok},
      {"setInput B1", set_input(0, 0, 1, "1"), ok, P, P, ok},
      {"setInput other sheet", set_input(1, 0, 0, "1"), ok, ok, ok, ok},
      {"setInput unknown sheet", set_input(9, 0, 0, "1"), ok, ok, ok, ok},
      {"clearRange A1", clear_range(0, 0, 0, 0, 0), ok, P, ok, ok},
      {"clearRange A1:B1", clear_range(0, 0, 0, 0, 1), ok, P, P, ok},
      {"restoreCells", {commands::RestoreCells{0, {{0, 1, "", 0}}}}, ok, P, P, ok},
      {"convertToNumber",
       {commands::ConvertToNumber{0, {{0, 0, 0, 0}, {5, 5, 6, 6}}}},
       ok,
       P,
       P,
       ok},
      {"calculateNow", calculate_now(), ok, ok, ok, ok},
      {"applyStyle", {ApplyStyle{0, {0, 0, 0, 0}, {}}}, ok, P, P, ok},
      {"restoreStyles", {RestoreStyles{0, {{0, 0, 0}}}}, ok, P, P, ok},
      {"compound", compound({calculate_now(), set_input(0, 0, 1, "1")}), ok, P, P, ok},
  };
  for (Lock lock : {Lock::None, Lock::Sheet, Lock::SheetUnlockedA1, Lock::Structure}) {
    // Starts each lock with a fresh workbook, so protection does not carry over. The reference
    // below must be taken after this call, because the workbook is replaced.
    SetUp();
    model::Workbook& wb = doc.workbook();
    if (lock == Lock::Sheet || lock == Lock::SheetUnlockedA1) {
      ASSERT_TRUE(wb.set_sheet_protection(0, model::SheetProtection{}));
    }
    if (lock == Lock::SheetUnlockedA1) {
      model::CellStyle open;
      // Cells are locked by default, so A1 needs a style of its own to be open on a protected
      // sheet.
      open.protection.locked = false;
      ASSERT_TRUE(wb.set_cell_style_id({0, 0, 0}, wb.intern_style(open)));
    }
    if (lock == Lock::Structure) {
      model::WorkbookProtection structure;
      structure.lock_structure = true;
      wb.set_workbook_protection(structure);
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(c.label + " under lock " + std::to_string(static_cast<int>(lock)));
      const auto expected = lock == Lock::None              ? c.none
                            : lock == Lock::Sheet           ? c.sheet
                            : lock == Lock::SheetUnlockedA1 ? c.unlocked
                                                            : c.structure;
      // The command is checked but not executed, so the cases cannot influence one another.
      auto checked = check_command(wb, c.command);
      if (expected) {
        ASSERT_FALSE(checked);
        ASSERT_TRUE(checked.error().model_error());
        EXPECT_EQ(checked.error().model_error()->kind(), *expected);
      } else {
        EXPECT_TRUE(checked);
      }
    }
  }
}

TEST_F(DocTest, RestoresFromRequestsAreCheckedButHistoryIsReplayed) {
  ASSERT_TRUE(doc.apply(set_input(0, 0, 1, "typed")));
  // Set on the workbook directly and not by a command, so the typed B1 remains the latest step to
  // undo.
  ASSERT_TRUE(doc.workbook().set_sheet_protection(0, model::SheetProtection{}));
  // This is the very content that undo would restore, but coming in as a new command it must pass
  // the protection check.
  auto forged = doc.apply({commands::RestoreCells{0, {{0, 1, "", 0}}}});
  ASSERT_FALSE(forged);
  EXPECT_EQ(forged.error().model_error()->kind(), model::ModelErrorKind::SheetProtected);
  EXPECT_EQ(doc.workbook().cell_input_text({0, 0, 1}), "typed");
  // The step was permitted when it was applied, so its inverse replays although the cell is
  // locked now; so does its redo.
  auto undone = doc.undo();
  ASSERT_TRUE(undone && *undone);
  EXPECT_EQ(doc.workbook().cell_input_text({0, 0, 1}), "");
  ASSERT_TRUE(doc.redo());
  EXPECT_EQ(doc.workbook().cell_input_text({0, 0, 1}), "typed");
}

TEST_F(DocTest, FailedCommandsChangeNothing) {
  // In several cases, valid parts run before the failing one, so the work already done must be
  // taken back, even from inside a nested compound. One range has its corners reversed, and
  // "=SUM(" is refused after A1 has been written. The last range has 4097 * 1024 = 4195328 cells,
  // just above the limit of 4194304.
  const std::vector<std::pair<std::string, NorvaCommand>> cases = {
      {"compound with an unknown sheet",
       compound({set_input(0, 0, 0, "9"), set_input(7, 0, 0, "1")})},
      {"restore with an unknown style",
       compound({clear_range(0, 0, 0, 3, 3), {commands::RestoreCells{0, {{0, 0, "1", 999}}}}})},
      {"nested compound failing deep inside",
       compound({set_input(0, 2, 0, "a"),
                 compound({set_input(0, 1, 0, "=1"), clear_range(0, 5, 5, 1, 1)})})},
      {"writer refused half way",
       {commands::RestoreCells{0, {{0, 0, "7", 0}, {2, 0, "=SUM(", 0}, {3, 0, "1", 0}}}}},
      {"cell past the grid", set_input(0, model::kLastRow + 1, 0, "1")},
      {"range too large", clear_range(0, 0, 0, 4096, 1023)},
  };
  for (const auto& [label, command] : cases) {
    SCOPED_TRACE(label);
    const WorkbookState original = state_of(doc.workbook());
    const std::uint64_t revision = doc.revision();
    EXPECT_FALSE(doc.apply(command));
    EXPECT_EQ(state_of(doc.workbook()), original);
    // A refused command must not look like an edit: the revision stays and no undo step appears.
    EXPECT_EQ(doc.revision(), revision);
    EXPECT_FALSE(doc.can_undo());
  }
}

// A part without an inverse (a recalculation) leaves the whole compound without one: it cannot
// be undone, and the document can no longer reach its saved state.
TEST_F(DocTest, CompoundWithAPartWithoutInverseHasNone) {
  const std::size_t depth = doc.undo_depth();
  for (const NorvaCommand& command : {compound({set_input(0, 0, 0, "8"), calculate_now()}),
                                      compound({calculate_now(), set_input(0, 0, 0, "9")}),
                                      compound({calculate_now()})}) {
    auto reply = doc.apply(command);
    ASSERT_TRUE(reply);
    // The compound ran, but no step was recorded for it. The "9" checked after the loop shows that
    // its edits were kept.
    EXPECT_EQ(doc.undo_depth(), depth);
    EXPECT_TRUE(reply->dirty);
  }
  EXPECT_EQ(doc.workbook().cell_input_text({0, 0, 0}), "9");

  auto empty = doc.apply(compound({}));
  ASSERT_TRUE(empty);
  // Having no parts is different from having a part without an inverse: the inverse is an empty
  // compound, and it is recorded.
  EXPECT_EQ(doc.undo_stack().back(), compound({}));
}

TEST_F(DocTest, CompoundInverseRunsPartsBackwards) {
  ASSERT_TRUE(doc.apply(compound({set_input(0, 0, 0, "1"), clear_range(0, 2, 0, 2, 0)})));
  const auto& inverse = std::get<commands::Compound>(doc.undo_stack().back().payload);
  ASSERT_EQ(inverse.commands.size(), 2u);
  // Restoring A3 comes first because clearing it was the last part; the input into A1 is taken
  // back after it.
  EXPECT_EQ(inverse.commands[0], (NorvaCommand{commands::RestoreCells{0, {{2, 0, "hello", 0}}}}));
  EXPECT_EQ(inverse.commands[1], (NorvaCommand{commands::RestoreCells{0, {{0, 0, "5", 0}}}}));
}

// Only a change of content discards the undone steps; a recalculation leaves them to redo.
TEST_F(DocTest, OnlyContentChangesClearTheRedoStack) {
  ASSERT_TRUE(doc.apply(set_input(0, 0, 0, "1")));
  ASSERT_TRUE(doc.undo());
  for (const NorvaCommand& command : {calculate_now(), compound({calculate_now()})}) {
    auto calc = doc.apply(command);
    ASSERT_TRUE(calc);
    EXPECT_TRUE(calc->can_redo);
    // Undo had returned to the starting state, yet the recalculation makes the document dirty.
    EXPECT_TRUE(calc->dirty);
  }
  auto redone = doc.redo();
  ASSERT_TRUE(redone && *redone);
  EXPECT_EQ(doc.workbook().cell_input_text({0, 0, 0}), "1");
  ASSERT_TRUE(doc.undo());
  auto edit = doc.apply(set_input(0, 1, 0, "2"));
  ASSERT_TRUE(edit);
  EXPECT_FALSE(edit->can_redo);
}

TEST_F(DocTest, HistoryLimitAndSavedDepth) {
  // One edit more than the history holds, so the oldest step is dropped.
  for (int i = 0; i < 201; ++i)
    ASSERT_TRUE(doc.apply(set_input(0, 0, 0, std::to_string(i))));
  EXPECT_EQ(doc.undo_depth(), Document::kUndoLimit);
  while (doc.can_undo())
    ASSERT_TRUE(doc.undo());
  // The dropped step was the one from "5" to "0", so undo ends at "0". The opened state can no
  // longer be reached, and the document stays dirty.
  EXPECT_EQ(doc.workbook().cell_input_text({0, 0, 0}), "0");
  EXPECT_TRUE(doc.dirty());

  doc.replace_workbook(std::make_unique<DocumentWorkbook>());
  EXPECT_FALSE(doc.dirty());
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(doc.apply(set_input(0, 0, 0, std::to_string(i))));
  // No save request was noted, so the current state, five edits deep, becomes the saved one. Three
  // edits and three undos lead back to it.
  doc.mark_saved(std::nullopt);
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(doc.apply(set_input(0, 1, 0, std::to_string(i))));
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(doc.undo());
  EXPECT_FALSE(doc.dirty());
  ASSERT_TRUE(doc.redo());
  EXPECT_TRUE(doc.dirty());
  ASSERT_TRUE(doc.undo());
  ASSERT_TRUE(doc.undo());
  // Goes back to four steps and then makes a different fifth one. The depth equals the saved depth
  // again, but the saved state was discarded with the redo steps, so comparing depths alone would
  // wrongly report a clean document.
  ASSERT_TRUE(doc.apply(set_input(0, 2, 0, "x")));
  EXPECT_TRUE(doc.dirty());
  ASSERT_TRUE(doc.undo());
  EXPECT_TRUE(doc.dirty());
}

TEST_F(DocTest, MarkSavedMarksTheStateTheSaveWrote) {
  ASSERT_TRUE(doc.apply(set_input(0, 0, 0, "1")));
  // Remembers the state with "1" as the one being saved; the edit to "2" arrives while the save is
  // still under way.
  doc.note_save_request();
  ASSERT_TRUE(doc.apply(set_input(0, 0, 0, "2")));
  doc.mark_saved("book.xlsx");
  // The mark belongs to the noted state and not to the current one, so the document is clean only
  // after the undo.
  EXPECT_TRUE(doc.dirty());
  ASSERT_TRUE(doc.undo());
  EXPECT_FALSE(doc.dirty());
  EXPECT_EQ(doc.document_workbook().file_name, "book.xlsx");

  // A save whose state was discarded before it was marked marks nothing.
  ASSERT_TRUE(doc.undo());
  doc.note_save_request();
  ASSERT_TRUE(doc.redo());
  ASSERT_TRUE(doc.undo());
  ASSERT_TRUE(doc.redo());
  ASSERT_TRUE(doc.undo());
  ASSERT_TRUE(doc.apply(set_input(0, 5, 5, "new")));
  ASSERT_TRUE(doc.undo());
  // The noted state has no edits applied. The steps in between leave it and the last undo returns
  // to it, so the document counts as saved.
  doc.mark_saved(std::nullopt);
  EXPECT_FALSE(doc.dirty());
}

TEST(CoreHistory, NewDocumentState) {
  Document doc;
  EXPECT_FALSE(doc.can_undo() || doc.can_redo() || doc.dirty());
  EXPECT_EQ(doc.revision(), 0u);
  // Undo with an empty history is not an error: it succeeds, reports that nothing was undone and
  // leaves the revision alone.
  auto nothing = doc.undo();
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(*nothing);
  EXPECT_EQ(doc.revision(), 0u);
}

TEST(CoreExecutor, HandlerTableCoversTheBuiltFamilies) {
  DocumentWorkbook doc;
  NorvaCommand::Payload payload;
  auto each = [&]<std::size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          // The context is new for each command, while the workbook is shared by them.
          ExecContext ctx{doc, {}, 0};
          NorvaCommand command{std::variant_alternative_t<I, NorvaCommand::Payload>{}};
          auto done = execute_command(ctx, command);
          // A command with default values may be refused for its content, and that is accepted
          // here. An Internal error is the one result that fails the test.
          const bool internal =
              !done && std::holds_alternative<CoreError::Internal>(done.error().value);
          EXPECT_FALSE(internal) << command_tag(command.kind());
        }(),
        ...);
  };
  each(std::make_index_sequence<std::variant_size_v<NorvaCommand::Payload>>{});
  EXPECT_EQ(command_tag(CommandKind::restoreCells), "restoreCells");
  EXPECT_EQ(command_tag(CommandKind::compound), "compound");
}

TEST(CoreExecutor, DeepCompoundIsRefused) {
  Document doc;
  NorvaCommand command = set_input(0, 0, 0, "1");
  // Wraps one input in one more compound than the depth limit. The refusal must come before the
  // innermost input is written, or be rolled back, since A1 has to stay empty.
  for (std::size_t i = 0; i < kMaxCommandDepth + 1; ++i)
    command = compound({std::move(command)});
  auto refused = doc.apply(command);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(std::holds_alternative<CoreError::Internal>(refused.error().value));
  EXPECT_EQ(doc.workbook().cell_input_text({0, 0, 0}), "");
}

TEST(CoreErrors, Messages) {
  // The last case compares with the model error's own message, which must be passed on unchanged,
  // while the core's own errors such as ReadXlsx put a prefix before the detail.
  const std::vector<std::pair<CoreError, std::string>> cases = {
      {CoreError::UnknownSheet{7}, "unknown sheet 7"},
      {model::ModelError::invalid_range(), "invalid range"},
      {model::ModelError::range_too_large(), "range has more than 4194304 cells"},
      {CoreError::ReadXlsx{"unsupported: x"}, "cannot read xlsx: unsupported: x"},
      {CoreError::WriteXlsx{"disk"}, "cannot write xlsx: disk"},
      {CoreError::NoNames{}, "no names to create from the selection"},
      {CoreError::GoalSeekFailed{"the set cell must contain a formula"},
       "goal seek: the set cell must contain a formula"},
      {model::ModelError::plain(model::ModelErrorKind::MergeOverlap),
       model::ModelError::plain(model::ModelErrorKind::MergeOverlap).message()},
  };
  for (const auto& [error, message] : cases)
    EXPECT_EQ(core_error_message(error), message);
}

}  // namespace
}  // namespace norva::core
