/*
 * Runs the table commands against a small workbook held by a Document and checks the workbook
 * afterwards. A fixture writes the starting cells, table, formulas, rule and note straight into
 * the workbook, so the undo stack holds just what a test applies. Tests then send commands through
 * the document and look at input texts, computed values, table records and the returned patch.
 * Whole-workbook images taken before and after a command show that undo, redo and refusals leave
 * no trace. The last test needs no workbook: it feeds JSON text to the command readers and
 * compares their outcome or error text.
 */
#include "norva/core/tables.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "norva/core/doc.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/model_sheet/table_list.hpp"

namespace norva::core {
namespace {

using namespace commands;

// State compared as one value: the defaulted equality looks at the snapshot and then at the sheet
// models in order, so a difference in either makes two images unequal.
struct Image {
  model::WorkbookSnapshot snapshot;
  std::vector<model::SheetModel> sheets;
  friend bool operator==(const Image&, const Image&) = default;
};

Image image_of(const model::Workbook& wb) {
  Image image{model::workbook_to_snapshot(wb), {}};
  // Models are copied in sheet order, so an image stays as it was while later commands change the
  // workbook, and a changed sheet order would show up too.
  for (const auto& [id, name] : wb.sheet_ids_in_order())
    image.sheets.push_back(wb.sheet_model(id));
  return image;
}

// Sheet1 holds a table Table1 (id 1) over A1:C5 with Region, Sales and Qty, a rule naming it, a
// note and a formula on Sheet2 reading a column; a merged range sits at E10:F10.
class TableCommandsTest : public ::testing::Test {
 protected:
  // The order matters: the header and data cells come first, then the table over them, and last
  // the formulas that name the table. Nothing here goes through the document's apply.
  void SetUp() override {
    model::Workbook& wb = doc.workbook();
    ASSERT_TRUE(wb.add_sheet("Sheet2"));
    const char* header[] = {"Region", "Sales", "Qty"};
    for (std::uint32_t col = 0; col < 3; ++col)
      ASSERT_TRUE(wb.set_cell_input({0, 0, col}, header[col]));
    // Addresses are sheet, row and column, counted from zero. Row 1 becomes R1, 10, 1 and row 4
    // becomes R4, 40, 4, so Sales adds up to 100 and Qty to 10, the totals later tests expect.
    for (std::uint32_t row = 1; row < 5; ++row) {
      ASSERT_TRUE(wb.set_cell_input({0, row, 0}, "R" + std::to_string(row)));
      ASSERT_TRUE(wb.set_cell_input({0, row, 1}, std::to_string(row * 10)));
      ASSERT_TRUE(wb.set_cell_input({0, row, 2}, std::to_string(row)));
    }
    // The corners are inclusive and start with the top left one: rows 0 to 4 and columns 0 to 2.
    // The column names must repeat the header cells written above.
    ASSERT_TRUE(model::set_sheet_tables(
        wb, 0, {model::new_table(1, "Table1", 0, 0, 4, 2, {"Region", "Sales", "Qty"})}));
    ASSERT_TRUE(wb.set_cell_input({1, 0, 0}, "=SUM(Table1[Sales])"));
    ASSERT_TRUE(wb.set_cell_input({1, 1, 0}, "=SUM(Table1[[Sales]:[Qty]])"));
    // F2 lies on the table's own sheet but outside its columns, so renames are also checked on a
    // formula beside the table.
    ASSERT_TRUE(wb.set_cell_input({0, 1, 5}, "=ROWS(Table1)"));
    model::SheetModel& sheet = **wb.sheet_model_mut(0);
    model::CfRule rule;
    rule.id = 1;  // a stored rule has an id and a priority, as the rule list gives them
    rule.priority = 1;
    // The range is B2:B5, the data cells of Sales.
    rule.ranges = {{1, 1, 4, 1}};
    rule.kind = model::cf::Expression{"B2>AVERAGE(Table1[Sales])"};
    sheet.cf_rules.push_back(rule);
    model::Note note;
    note.row = 2;
    note.col = 5;
    note.author = "Ann";
    note.text.push_back(model::NoteRun{"check", {}});
    sheet.notes.push_back(note);
    ASSERT_TRUE(wb.add_merge(0, {9, 4, 9, 5}));
    // Styles stay interned after an undo: the bold one a format gives is there from the start.
    model::CellStyle bold;
    bold.font.bold = true;
    wb.intern_style(bold);
  }

  // Takes the command by value, so a test can pass a concrete command such as RenameTable and have
  // it converted on the way in.
  CoreResult<ApplyReply> apply(NorvaCommand command) { return doc.apply(std::move(command)); }

  // Applied, undone to the same workbook, and redone to the same state again.
  void expect_undone(const std::string& label, const NorvaCommand& command) {
    SCOPED_TRACE(label);
    // The image has to be taken before the command runs, since the undo is measured against it.
    const Image before = image_of(doc.workbook());
    auto done = doc.apply(command);
    ASSERT_TRUE(done) << core_error_message(done.error());
    const Image after = image_of(doc.workbook());
    // Without this check a command that did nothing would pass the comparisons that follow.
    EXPECT_NE(after, before);
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(image_of(doc.workbook()), before);
    ASSERT_TRUE(doc.redo());
    EXPECT_EQ(image_of(doc.workbook()), after);
    // Leaves the document as it was found, so the next case in a list starts from the same
    // workbook.
    ASSERT_TRUE(doc.undo());
  }

  // Gives the error text of a command that should fail, after checking that neither the workbook
  // nor the undo depth moved. A command that goes through gives "done", which matches no expected
  // message and so fails the caller's comparison.
  std::string refusal(const NorvaCommand& command) {
    const Image before = image_of(doc.workbook());
    const std::size_t depth = doc.undo_depth();
    auto done = doc.apply(command);
    EXPECT_EQ(image_of(doc.workbook()), before);
    EXPECT_EQ(doc.undo_depth(), depth);
    return done ? std::string("done") : core_error_message(done.error());
  }

  // The argument is a position in the first sheet's table list, not a table id: table(1) is the
  // second table. An index past the end throws. The reference points into the live workbook, so
  // read it again after another command.
  const model::Table& table(std::size_t at = 0) { return doc.workbook().sheet_model(0).tables.at(at); }
  // Reads what was typed rather than the value: a formula keeps its equals sign, forced text keeps
  // its apostrophe, and an empty cell gives an empty string.
  std::string input(SheetId sheet, std::uint32_t row, std::uint32_t col) {
    return doc.workbook().cell_input_text({sheet, row, col});
  }

  // GoogleTest builds a new fixture object for each test, so no test sees another's document or
  // undo history.
  Document doc;
};

TEST_F(TableCommandsTest, EveryCommandIsUndoneToTheSameWorkbook) {
  // Covers the header cells A1:C1; the convert case passes it along as a format to write. It is
  // the same bold that the fixture interned, so the undo can reach an equal image.
  RangeFormat bold{{0, 0, 0, 2}, {}};
  bold.patch.font.bold = true;
  // Row and column edits take the table id, a start and a count: DeleteTableRows{1, 1, 4} removes
  // rows 1 to 4, which is all the data. In SetTableOptions an empty option leaves the header,
  // totals or filter setting alone, so each of those cases switches one thing.
  const std::vector<std::pair<std::string, NorvaCommand>> cases = {
      {"create with headers", NorvaCommand(CreateTable{0, {10, 0, 12, 1}, true, {}})},
      {"create without headers", NorvaCommand(CreateTable{0, {10, 0, 12, 1}, false, "Mine"})},
      {"rename", NorvaCommand(RenameTable{1, "Sales"})},
      // A column is renamed through its header cell, which its name follows.
      {"rename column", NorvaCommand(SetInput{0, 0, 1, "Turnover"})},
      // A sort without a header row moves data texts into the header cells, which name the
      // columns; the undo moves them back out and gives the names back.
      {"sort through the header",
       NorvaCommand(SortRange{0, {0, 0, 4, 2}, {model::SortKey{1, true, {}, {}, {}}}, false,
                              false, false})},
      {"style", NorvaCommand(SetTableStyle{1, "TableStyleDark2",
                                           model::TableLook{true, true, false, true}})},
      {"totals row on", NorvaCommand(SetTableOptions{1, {}, true, {}})},
      {"header off", NorvaCommand(SetTableOptions{1, false, {}, {}})},
      {"filter off", NorvaCommand(SetTableOptions{1, {}, {}, false})},
      {"totals function",
       NorvaCommand(SetTotalsFunction{1, 2, model::TotalsCell{model::TotalsCell::Label{"42"}}})},
      {"grow", NorvaCommand(ResizeTable{1, {0, 0, 7, 4}})},
      {"shrink", NorvaCommand(ResizeTable{1, {0, 0, 4, 1}})},
      {"insert rows", NorvaCommand(InsertTableRows{1, 2, 2})},
      {"delete rows", NorvaCommand(DeleteTableRows{1, 2, 2})},
      {"delete all rows", NorvaCommand(DeleteTableRows{1, 1, 4})},
      {"insert cols", NorvaCommand(InsertTableCols{1, 1, 2})},
      {"delete cols", NorvaCommand(DeleteTableCols{1, 2, 1})},
      {"delete all cols", NorvaCommand(DeleteTableCols{1, 0, 3})},
      {"convert", NorvaCommand(ConvertToRange{1, {bold}})},
  };
  // The cases share one document, which works because each ends with its command undone.
  for (const auto& [label, s] : cases)
    expect_undone(label, s);
}

// Renaming a column writes its header cell, so the header check after a later edit and its undo
// finds both in step; undoing the rename gives the cell back as it was.
TEST_F(TableCommandsTest, RenamedColumnKeepsItsHeaderThroughOtherUndos) {
  const Image original = image_of(doc.workbook());
  ASSERT_TRUE(apply(RenameTableColumn{1, 0, "Area"}));
  EXPECT_EQ(input(0, 0, 0), "Area");
  const Image renamed = image_of(doc.workbook());
  // Row 10 is below the table, so this edit does not touch it; it is there to put another step and
  // its undo on top of the rename.
  ASSERT_TRUE(apply(InsertRows{0, 10, 1}));
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(table().columns[0].name, "Area");
  EXPECT_EQ(input(0, 0, 0), "Area");
  EXPECT_EQ(image_of(doc.workbook()), renamed);
  // The second undo reaches the rename itself, because the inserted row is already off the stack.
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(image_of(doc.workbook()), original);
}

// Typing over a header renames its column; the reply carries the sheet's tables so the page
// learns the new name, and so do its undo and redo.
TEST_F(TableCommandsTest, TypedHeaderAnswersWithTheRenamedColumn) {
  // Collects the column names from the sheet records of a patch. A patch without such records
  // gives an empty list, which cannot match the three names expected below.
  auto column_names = [](const Patch& patch) {
    std::vector<std::string> names;
    if (!patch.sheets) return names;
    for (const SheetInfo& sheet : *patch.sheets) {
      for (const model::Table& table : sheet.tables) {
        for (const model::TableColumn& column : table.columns)
          names.push_back(column.name);
      }
    }
    return names;
  };
  auto typed = apply(SetInput{0, 0, 1, "Turnover"});
  ASSERT_TRUE(typed);
  EXPECT_EQ(column_names(typed->patch), (std::vector<std::string>{"Region", "Turnover", "Qty"}));
  auto undone = doc.undo();
  // Two layers are checked: the undo must succeed, and it must also hold a reply, before the patch
  // can be read.
  ASSERT_TRUE(undone && *undone);
  EXPECT_EQ(column_names((*undone)->patch), (std::vector<std::string>{"Region", "Sales", "Qty"}));
  // An edit that leaves the headers alone sends no sheet records.
  auto plain = apply(SetInput{0, 2, 1, "7"});
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->patch.sheets);
}

// Rows inserted into a table push the band below as a cut and paste: the moved formulas keep
// what they read outside the band, formulas elsewhere follow the cells they read, and notes in the
// band go along.
TEST_F(TableCommandsTest, InsertedRowsMoveTheBandBelowAsACut) {
  // The table ends at row 4, so two new rows push what lies below it in columns A to C down by
  // two. Rows 7 and 8 are in that band and should end up at 9 and 10.
  model::Workbook& wb = doc.workbook();
  model::Note note;
  note.row = 7;
  note.col = 1;
  note.author = "Bo";
  (**wb.sheet_model_mut(0)).notes.push_back(note);
  ASSERT_TRUE(wb.set_cell_input({0, 7, 0}, "=A1"));
  ASSERT_TRUE(wb.set_cell_input({0, 8, 0}, "=A8*2"));
  // E1 is outside the table's columns and stays where it is; only its references should change.
  ASSERT_TRUE(wb.set_cell_input({0, 0, 4}, "=A8&A9"));
  ASSERT_TRUE(wb.set_cell_input({1, 2, 0}, "=Sheet1!B9"));
  ASSERT_TRUE(apply(NorvaCommand(InsertTableRows{1, 2, 2})));
  // A copy pasted two rows lower would read A3. A cut keeps A1, because that cell did not move.
  EXPECT_EQ(input(0, 9, 0), "=A1");
  // This formula reads a cell that moved with it, so its reference goes from A8 to A10.
  EXPECT_EQ(input(0, 10, 0), "=A10*2");
  EXPECT_EQ(input(0, 7, 0), "");
  EXPECT_EQ(input(0, 0, 4), "=A10&A11");
  EXPECT_EQ(input(1, 2, 0), "=Sheet1!B11");
  // The last row goes from 4 to 6, the two inserted rows.
  EXPECT_EQ(table().r1, 6u);
  const auto& notes = wb.sheet_model(0).notes;
  EXPECT_TRUE(std::ranges::any_of(notes, [](const model::Note& n) { return n.row == 9 && n.col == 1 && n.author == "Bo"; }));
}

// The new table name equals a column name on purpose: Table1[Sales] must become Sales[Sales], with
// only the part before the bracket replaced.
TEST_F(TableCommandsTest, RenamesCarryEveryFormulaAlong) {
  ASSERT_TRUE(apply(RenameTable{1, "Sales"}));
  EXPECT_EQ(input(1, 0, 0), "=SUM(Sales[Sales])");
  EXPECT_EQ(input(0, 1, 5), "=ROWS(Sales)");
  EXPECT_EQ(std::get<model::cf::Expression>(doc.workbook().sheet_model(0).cf_rules[0].kind).formula,
            "B2>AVERAGE(Sales[Sales])");
  ASSERT_TRUE(apply(RenameTableColumn{1, 1, "Turnover"}));
  EXPECT_EQ(input(1, 1, 0), "=SUM(Sales[[Turnover]:[Qty]])");
  // Still 10 + 20 + 30 + 40, so the rewritten formula resolves after both renames.
  EXPECT_EQ(doc.workbook().cell_value_at({1, 0, 0}).number(), 100.0);
  // Case alone is a rename; the same bytes are nothing.
  const Image before = image_of(doc.workbook());
  ASSERT_TRUE(apply(RenameTable{1, "Sales"}));
  EXPECT_EQ(image_of(doc.workbook()), before);
  ASSERT_TRUE(apply(RenameTable{1, "SALES"}));
  EXPECT_EQ(table().name, "SALES");
}

// What names a table or column that is not there yet picks it up when a rename brings the name
// in; the undo gives back every formula, name, rule and validation as it was typed, and the
// formulas that followed the rename go back with it.
TEST_F(TableCommandsTest, UndoOfARenameGivesEveryFormulaBackAsTyped) {
  // Each case pairs a rename with a reference that only resolves once the rename is done. Both
  // references end up on the Qty column, so one expected sum serves both.
  const struct {
    std::string label;
    NorvaCommand rename;
    std::string waiting;  // a reference to the new name
    std::string followed;  // Sheet2!A2 after the rename
  } cases[] = {
      {"column", NorvaCommand{RenameTableColumn{1, 2, "Amount"}}, "Table1[Amount]",
       "=SUM(Table1[[Sales]:[Amount]])"},
      {"table", NorvaCommand{RenameTable{1, "Stock"}}, "Stock[Qty]", "=SUM(Stock[[Sales]:[Qty]])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    model::Workbook& wb = doc.workbook();
    ASSERT_TRUE(wb.set_cell_input({1, 2, 0}, "=SUM(" + c.waiting + ")"));
    model::NameDef waiting;
    // The label keeps the names distinct. The one defined in the first pass is still there in the
    // second and is part of the images compared.
    waiting.name = "Waiting_" + c.label;
    waiting.refers_to = "=" + c.waiting;
    ASSERT_TRUE(wb.define_name(waiting));
    model::SheetModel& sheet = **wb.sheet_model_mut(0);
    sheet.cf_rules[0].kind = model::cf::Expression{"B2>SUM(" + c.waiting + ")"};
    model::DataValidation rule;
    rule.ranges = {{1, 6, 4, 6}};
    rule.kind = model::CustomValidation{"G2<SUM(" + c.waiting + ")"};
    sheet.validations = {rule};
    // The reference has no target yet, so the cell must show an error before the rename and again
    // after its undo.
    EXPECT_TRUE(wb.cell_value_at({1, 2, 0}).is_error());
    // Taken after the waiting formula, name, rule and validation are in place, so the comparison
    // after the undo covers their texts too.
    const Image before = image_of(wb);
    ASSERT_TRUE(apply(c.rename));
    // Qty holds 1, 2, 3 and 4.
    EXPECT_EQ(wb.cell_value_at({1, 2, 0}).number(), 10.0);
    EXPECT_EQ(input(1, 1, 0), c.followed);
    const Image after = image_of(wb);
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(input(1, 2, 0), "=SUM(" + c.waiting + ")");
    EXPECT_EQ(input(1, 1, 0), "=SUM(Table1[[Sales]:[Qty]])");
    EXPECT_TRUE(wb.cell_value_at({1, 2, 0}).is_error());
    EXPECT_EQ(image_of(wb), before);
    ASSERT_TRUE(doc.redo());
    EXPECT_EQ(image_of(wb), after);
    // Table1 and its Qty column must be back before the next case, which starts from those names.
    ASSERT_TRUE(doc.undo());
  }
}

// A name defined over a table follows the table as it grows, and so do the formulas using it.
TEST_F(TableCommandsTest, NamesOverATableFollowItsRows) {
  ASSERT_TRUE(doc.workbook().define_name({"Tot", std::nullopt, "Table1[Sales]", {}, false, {}}));
  // Refers to the other name and not to the table, so a change has to travel through two names to
  // reach the formula.
  ASSERT_TRUE(doc.workbook().define_name({"Twice", std::nullopt, "Tot*2", {}, false, {}}));
  ASSERT_TRUE(doc.workbook().set_cell_input({1, 5, 0}, "=SUM(Tot)"));
  ASSERT_TRUE(doc.workbook().set_cell_input({1, 6, 0}, "=SUM(Twice)"));
  // Written straight into the workbook, since the same input sent as a command would grow the
  // table. B6 is still outside, so the sum stays at 100.
  ASSERT_TRUE(doc.workbook().set_cell_input({0, 5, 1}, "7"));
  EXPECT_EQ(doc.workbook().cell_value_at({1, 5, 0}).number(), 100.0);
  // The last row goes from 4 to 5 and takes in the 7: 100 + 7 is 107, and twice that is 214.
  ASSERT_TRUE(apply(ResizeTable{1, {0, 0, 5, 2}}));
  for (const auto& [row, total] : {std::pair{5u, 107.0}, std::pair{6u, 214.0}})
    EXPECT_EQ(doc.workbook().cell_value_at({1, row, 0}).number(), total) << row;
  // The 7 is replaced, so the sum is 100 + 40.
  ASSERT_TRUE(apply(SetInput{0, 5, 1, "40"}));
  EXPECT_EQ(doc.workbook().cell_value_at({1, 5, 0}).number(), 140.0);
  EXPECT_EQ(doc.workbook().cell_value_at({1, 0, 0}).number(), 140.0);
  // One undo takes back the typed 40 and the next the resize, which leaves the four original rows
  // in the sum.
  ASSERT_TRUE(doc.undo());
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(doc.workbook().cell_value_at({1, 5, 0}).number(), 100.0);
}

TEST_F(TableCommandsTest, RefusalsChangeNothing) {
  // The case below asks for this name in lower case, so names must clash without regard to case,
  // and a table must not share one with a defined name.
  ASSERT_TRUE(doc.workbook().define_name({"Taken", std::nullopt, "Sheet1!$A$1", {}, false, {}}));
  // Data below the table, and a merged range the grown table would meet once the data moved.
  ASSERT_TRUE(doc.workbook().set_cell_input({0, 5, 0}, "below"));
  ASSERT_TRUE(doc.workbook().add_merge(0, {5, 1, 5, 2}));
  // Messages are compared in full, so their wording is fixed here. In the overlap case the new
  // range shares C4:C5 with Table1. In the last case the first step of the compound would succeed
  // alone; the refusal of the second must take it back as well, or the image check fails.
  const std::vector<std::tuple<std::string, NorvaCommand, std::string>> cases = {
      {"unknown", NorvaCommand(RenameTable{9, "X"}), "unknown table 9"},
      {"taken", NorvaCommand(RenameTable{1, "taken"}), "invalid table: the name taken is taken"},
      {"bad name", NorvaCommand(RenameTable{1, "A1"}), "invalid table: invalid name A1"},
      {"column index", NorvaCommand(RenameTableColumn{1, 3, "X"}), "invalid range"},
      {"duplicate column", NorvaCommand(RenameTableColumn{1, 0, "qty"}),
       "invalid table: duplicate column qty"},
      {"overlap", NorvaCommand(CreateTable{0, {3, 2, 6, 3}, true, {}}),
       "invalid table: tables cannot overlap"},
      {"merged", NorvaCommand(CreateTable{0, {8, 4, 10, 5}, true, {}}),
       "invalid table: a table cannot contain merged cells"},
      {"headers move", NorvaCommand(ResizeTable{1, {1, 0, 6, 2}}),
       "invalid table: the headers must remain in the same row"},
      {"apart", NorvaCommand(ResizeTable{1, {0, 7, 4, 8}}),
       "invalid table: the new range must overlap the table"},
      {"insert at totals", NorvaCommand(InsertTableRows{1, 6, 1}), "invalid range"},
      {"totals after the push", NorvaCommand(SetTableOptions{1, {}, true, {}}),
       "invalid table: a table cannot contain merged cells"},
      {"filter needs header",
       NorvaCommand(Compound{{NorvaCommand(SetTableOptions{1, false, {}, {}}),
                              NorvaCommand(SetTableOptions{1, {}, {}, true})}}),
       "invalid table: filter buttons need the header row"},
  };
  for (const auto& [label, s, message] : cases)
    EXPECT_EQ(refusal(s), message) << label;
}

TEST_F(TableCommandsTest, CreateNamesColumnsAndWritesHeaders) {
  model::Workbook& wb = doc.workbook();
  // The header row has a plain name, the same name in another case, an empty cell and a number,
  // one for each way a column gets its name.
  ASSERT_TRUE(wb.set_cell_input({0, 10, 0}, "Name"));
  ASSERT_TRUE(wb.set_cell_input({0, 10, 1}, "name"));
  ASSERT_TRUE(wb.set_cell_input({0, 10, 3}, "42"));
  ASSERT_TRUE(wb.set_cell_input({0, 11, 0}, "x"));
  ASSERT_TRUE(apply(CreateTable{0, {10, 0, 11, 3}, true, {}}));
  // The reference is used only until the next create command; later tables are looked up again.
  const model::Table& made = table(1);
  EXPECT_EQ(made.name, "Table2");
  EXPECT_EQ(made.id, 2u);
  EXPECT_EQ((std::array{made.r0, made.c0, made.r1, made.c1}), (std::array{10u, 0u, 11u, 3u}));
  std::vector<std::string> names;
  for (const auto& column : made.columns)
    names.push_back(column.name);
  // A repeat gets a number added, an empty header is named after its position, and the number is
  // kept as text, which is why its cell now starts with an apostrophe.
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "name2", "Column3", "42"}));
  EXPECT_EQ(input(0, 10, 1), "name2");
  EXPECT_EQ(input(0, 10, 3), "'42");
  // One cell stands for the filled block around it.
  ASSERT_TRUE(wb.set_cell_input({0, 30, 8}, "a"));
  ASSERT_TRUE(wb.set_cell_input({0, 31, 8}, "1"));
  ASSERT_TRUE(wb.set_cell_input({0, 31, 9}, "2"));
  // Only J32 is given. Its filled neighbours I32 and I31 widen the range to I31:J32, and the empty
  // J31 falls inside it.
  ASSERT_TRUE(apply(CreateTable{0, {31, 9, 31, 9}, true, {}}));
  EXPECT_EQ((std::array{table(2).r0, table(2).c0, table(2).r1, table(2).c1}),
            (std::array{30u, 8u, 31u, 9u}));
  // Without headers the data moves down under a new header row.
  ASSERT_TRUE(wb.set_cell_input({0, 20, 5}, "1"));
  ASSERT_TRUE(wb.set_cell_input({0, 22, 6}, "3"));
  // Row 20 becomes the header, so the 1 moves to row 21, the 3 from row 22 to 23, and the last row
  // of the table from 22 to 23.
  ASSERT_TRUE(apply(CreateTable{0, {20, 5, 22, 6}, false, {}}));
  EXPECT_EQ(input(0, 20, 5), "Column1");
  EXPECT_EQ(input(0, 21, 5), "1");
  EXPECT_EQ(input(0, 23, 6), "3");
  EXPECT_EQ(table(3).r1, 23u);
}

TEST_F(TableCommandsTest, TotalsRowDefaultsAndCells) {
  // The totals row is added below the data, so the last row goes from 4 to 5.
  ASSERT_TRUE(apply(SetTableOptions{1, {}, true, {}}));
  EXPECT_EQ(table().r1, 5u);
  EXPECT_EQ(input(0, 5, 0), "Total");
  EXPECT_EQ(input(0, 5, 2), "=SUBTOTAL(109,[Qty])");
  // Brackets within a column name are escaped with an apostrophe, as they would otherwise end or
  // open a reference.
  EXPECT_EQ(totals_cell_input(model::TotalsCell{model::TotalsCell::Function{model::TotalsFunction::Count}}, "Qty [kg]"),
            "=SUBTOTAL(103,[Qty '[kg']])");
  // The custom formula is given without its equals sign, which the cell gets when it is written.
  ASSERT_TRUE(apply(SetTotalsFunction{1, 1, model::TotalsCell{model::TotalsCell::Custom{"AVERAGE(Table1[Sales])"}}}));
  EXPECT_EQ(input(0, 5, 1), "=AVERAGE(Table1[Sales])");
  // 100 over four data rows. The totals cell is in the Sales column but not in Table1[Sales], so
  // it does not read itself.
  EXPECT_EQ(doc.workbook().cell_value_at({0, 5, 1}).number(), 25.0);
  // The totals leave their row before it becomes a data row, so nothing counts itself on the way.
  auto grown = apply(ResizeTable{1, {0, 0, 7, 2}});
  ASSERT_TRUE(grown);
  // The cycle is read for the message only when the check fails, so an empty option is not
  // dereferenced.
  EXPECT_FALSE(grown->patch.cycle) << *grown->patch.cycle;
  // Row 5 is now a data row and its total is gone; the resized range includes the totals row,
  // which is now row 7.
  EXPECT_EQ(input(0, 5, 2), "");
  EXPECT_EQ(input(0, 7, 2), "=SUBTOTAL(109,[Qty])");
}

TEST_F(TableCommandsTest, ColumnEditsRewriteFormulas) {
  ASSERT_TRUE(apply(DeleteTableCols{1, 1, 1}));
  // A reference to the deleted column alone has nothing left to read, while the span from Sales to
  // Qty below shrinks to Qty.
  EXPECT_EQ(input(1, 0, 0), "=SUM(#REF!)");
  EXPECT_EQ(input(1, 1, 0), "=SUM(Table1[Qty])");
  EXPECT_EQ(table().c1, 1u);
  // The cells right of the deleted column move left with their header.
  EXPECT_EQ(input(0, 0, 1), "Qty");
  // Columns 0 and 1 are left, so 2 is one past the last and the new column is added at the end.
  ASSERT_TRUE(apply(InsertTableCols{1, 2, 1}));
  EXPECT_EQ(table().columns[2].name, "Column3");
  EXPECT_EQ(input(0, 0, 2), "Column3");
}

TEST_F(TableCommandsTest, InputIntoAndNextToATable) {
  model::Workbook& wb = doc.workbook();
  // Empties the Qty data so that a formula typed there has room to fill the column.
  for (std::uint32_t row = 1; row < 5; ++row)
    ASSERT_TRUE(wb.clear_cell({0, row, 2}));
  // The check runs between the command and its undo, while the effect of the typed input is still
  // in place.
  struct Case {
    std::string label;
    std::uint32_t row, col;
    std::string typed;
    std::function<void()> check;
  };
  const std::vector<Case> cases = {
      {"formula fills the column", 2, 2, "=B3*2",
       [&] {
         EXPECT_EQ(input(0, 1, 2), "=B2*2");
         EXPECT_EQ(input(0, 4, 2), "=B5*2");
         // Stored without the equals sign and as it reads in the first data row, although it was
         // typed in the row below.
         EXPECT_EQ(table().columns[2].calculated_formula, "B2*2");
       }},
      {"below grows a row", 5, 1, "50",
       [&] {
         EXPECT_EQ(table().r1, 5u);
         EXPECT_EQ(input(0, 5, 1), "50");
       }},
      {"right of the header names the column", 0, 3, "Sales",
       [&] {
         EXPECT_EQ(table().c1, 3u);
         // The typed text is already a column name, so the new column takes a numbered one.
         EXPECT_EQ(table().columns[3].name, "Sales2");
       }},
      {"right of the header keeps digits as text", 0, 3, "'007",
       [&] {
         // The apostrophe marks the cell as text and is not part of the name.
         EXPECT_EQ(table().columns[3].name, "007");
         EXPECT_EQ(input(0, 0, 3), "'007");
       }},
      {"right of a data row", 2, 3, "5",
       [&] {
         // Typing beside a data row leaves the new header empty, so the column is named by
         // position and that name is written into D1.
         EXPECT_EQ(table().columns[3].name, "Column4");
         EXPECT_EQ(input(0, 0, 3), "Column4");
         EXPECT_EQ(input(0, 2, 3), "5");
       }},
      {"text inside is plain input", 2, 2, "note",
       [&] {
         EXPECT_EQ(table().r1, 4u);
         EXPECT_EQ(input(0, 2, 2), "note");
       }},
      {"a number in the column keeps the fill from running", 2, 1, "=A3",
       [&] {
         // B2 already holds a number, so the formula typed in B3 must stay a single cell and not
         // become the column's formula.
         EXPECT_EQ(input(0, 1, 1), "10");
         EXPECT_EQ(table().columns[1].calculated_formula, std::nullopt);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Image before = image_of(wb);
    ASSERT_TRUE(doc.apply(NorvaCommand{SetInput{0, c.row, c.col, c.typed}}));
    c.check();
    // A single undo has to take back the typed value together with the growth or fill it caused.
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(image_of(wb), before);
  }
  // A calculated column refills below a grown row, and a merged cell in the way leaves the table
  // as it was while the typed value is still written.
  ASSERT_TRUE(doc.apply(NorvaCommand{SetInput{0, 1, 2, "=B2*2"}}));
  // A6 is just below the table, so the table takes in row 5 and C6 gets the column's formula
  // shifted to that row.
  ASSERT_TRUE(doc.apply(NorvaCommand{SetInput{0, 5, 0, "R5"}}));
  EXPECT_EQ(input(0, 5, 2), "=B6*2");
  // D1:D2 is in the column the table would grow into. A table cannot contain merged cells, so the
  // 7 typed in D4 stays outside it.
  ASSERT_TRUE(wb.add_merge(0, {0, 3, 1, 3}));
  ASSERT_TRUE(doc.apply(NorvaCommand{SetInput{0, 3, 3, "7"}}));
  EXPECT_EQ(table().c1, 2u);
  EXPECT_EQ(input(0, 3, 3), "7");
}

// The payload of a command object or array as the command reader hands it over: the tag left out.
template <class Reader>
std::string payload_outcome(std::string_view text, Reader read) {
  // What the reader builds is dropped; the result is "read" or the error text.
  auto value = json::read_text(text, [&](const json::Value& v) -> json::Result<bool> {
    // An array payload starts after its tag and an object payload skips the type field, so lengths
    // in error texts do not count the tag: an array of five with its tag is reported as 4.
    const json::Payload payload = v.kind() == json::Kind::array
                                      ? json::Payload::of_array(v, 1)
                                      : json::Payload::of_object(v, "type");
    auto done = read(payload);
    if (!done) return std::unexpected(std::move(done.error()));
    return true;
  }, {.positions = json::Positions::syntax});
  return value ? "read" : value.error().text();
}

TEST(TableCommandPayloads, FormsAndRefusals) {
  // The style may be left out or null in both forms, so an array is accepted with six elements
  // after the tag although seven are named. Field names match by exact case: HasHeaders leaves
  // hasHeaders missing.
  const std::vector<std::pair<std::string, std::string>> create = {
      {R"({"type":"createTable","sheet":0,"r0":0,"c0":0,"r1":9,"c1":3,"hasHeaders":true})", "read"},
      {R"({"type":"createTable","sheet":0,"r0":0,"c0":0,"r1":9,"c1":3,"hasHeaders":true,"style":null})",
       "read"},
      {R"({"type":"createTable","sheet":0,"r0":0,"c0":0,"r1":9,"c1":3,"HasHeaders":true})",
       "missing field `hasHeaders`"},
      {R"({"type":"createTable","sheet":0,"r0":0,"c0":0,"r1":9,"c1":3,"hasHeaders":null})",
       "invalid type: null, expected a boolean"},
      {R"(["createTable",0,0,0,9,3,false])", "read"},
      {R"(["createTable",0,0,0,9,3,false,null,1])",
       "invalid length 8, expected fewer elements in array"},
      {R"(["createTable",0,0,0,9])",
       "invalid length 4, expected struct variant NorvaCommand::CreateTable with 7 elements"},
  };
  for (const auto& [text, expected] : create)
    EXPECT_EQ(payload_outcome(text, read_create_table_command_content), expected) << text;
  // The totals may be left out of an object but not of an array, where clearing them needs an
  // explicit null.
  const std::vector<std::pair<std::string, std::string>> totals = {
      {R"({"type":"setTotalsFunction","id":4,"col":2})", "read"},
      {R"(["setTotalsFunction",4,2])",
       "invalid length 2, expected struct variant NorvaCommand::SetTotalsFunction with 3 elements"},
      {R"(["setTotalsFunction",4,2,null])", "read"},
      {R"({"type":"setTotalsFunction","id":4,"col":2.5})",
       "invalid type: floating point `2.5`, expected u32"},
      {R"({"type":"setTotalsFunction","id":4,"col":2,"totals":{"kind":1,"text":"Total"}})", "read"},
  };
  for (const auto& [text, expected] : totals)
    EXPECT_EQ(payload_outcome(text, read_set_totals_function_command_content), expected) << text;
  // The id alone is enough, as each option may be absent.
  EXPECT_EQ(payload_outcome(R"({"type":"setTableOptions","id":4})",
                            read_set_table_options_command_content),
            "read");
  // The formats must be a list; null does not stand for an empty one.
  EXPECT_EQ(payload_outcome(R"({"type":"convertToRange","id":4,"formats":null})",
                            read_convert_to_range_command_content),
            "invalid type: null, expected a sequence");
  EXPECT_EQ(payload_outcome(R"({"type":"renameTable","id":4,"name":"A","name":"A","sheet":1})",
                            read_rename_table_command_content),
            "duplicate field `name`");
  EXPECT_EQ(payload_outcome(R"({"type":"insertTableRows","id":4,"at":-1,"count":1})",
                            read_table_lines_command_content<TableLineEdit::InsertRows>),
            "invalid value: integer `-1`, expected u32");
  // The start is the largest value a u32 holds and is accepted; the count is one more and is
  // refused.
  EXPECT_EQ(payload_outcome(R"({"type":"deleteTableCols","id":4,"at":4294967295,"count":4294967296})",
                            read_table_lines_command_content<TableLineEdit::DeleteCols>),
            "invalid value: integer `4294967296`, expected u32");
  // An empty list is a valid state to restore, a sheet without tables, whereas leaving the field
  // out is an error.
  EXPECT_EQ(payload_outcome(R"({"type":"restoreTables","sheet":1,"tables":[]})",
                            read_restore_tables_command_content),
            "read");
  EXPECT_EQ(payload_outcome(R"({"type":"restoreTables","sheet":1})",
                            read_restore_tables_command_content),
            "missing field `tables`");
}

}  // namespace
}  // namespace norva::core
