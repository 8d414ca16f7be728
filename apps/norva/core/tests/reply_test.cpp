/*
 * Fixes the JSON text of the apply reply, its patch and the sheet, cell, document and pivot
 * records inside them. Two helpers build a sheet or cell with just its basic members set, and the
 * tests then switch on further members to show which keys appear. Most checks compare the entire
 * text, so key order counts; the styles test searches for fragments instead.
 */
#include "norva/core/reply.hpp"

#include <gtest/gtest.h>

#include "write_text.hpp"

#include <stdexcept>
#include <string>

namespace norva::core {
namespace {

// Leaves the other members at their defaults, which add no keys: id 0 and "Sheet1" give
// {"id":0,"name":"Sheet1"}.
SheetInfo sheet_named(SheetId id, std::string name) {
  SheetInfo sheet;
  sheet.id = id;
  sheet.name = std::move(name);
  return sheet;
}

// Style stays at its default 0, which is still written; the optional marks stay unset and leave no
// keys.
CellDisplay cell_at(std::uint32_t row, std::uint32_t col, std::string input, std::string display,
                    CellValueKind kind) {
  CellDisplay cell;
  cell.row = row;
  cell.col = col;
  cell.input = std::move(input);
  cell.display = std::move(display);
  cell.kind = kind;
  return cell;
}

// An empty patch still carries seven keys: sheets, styles and cycle as null, the other four as
// empty lists. Members outside these seven leave no key until they are set.
TEST(ReplyEnvelope, EmptyPatchAndEnvelope) {
  EXPECT_EQ(
      text_of(Patch{}),
      R"({"sheets":null,"cells":[],"cols":[],"rows":[],"styles":null,"cycle":null,"structural":[]})");
  std::string out;
  // The writer puts its text into out, so the string is declared first and outlives it.
  platform::json::Writer writer(out);
  serialize_apply_reply(ApplyReply{3, Patch{}, true, false, true}, writer);
  EXPECT_EQ(
      out,
      R"({"revision":3,"patch":{"sheets":null,"cells":[],"cols":[],"rows":[],"styles":null,"cycle":null,"structural":[]},"canUndo":true,"canRedo":false,"dirty":true})");
}

TEST(ReplyEnvelope, PatchKeysInOrderWithTheirRules) {
  Patch patch;
  patch.sheets = std::vector<SheetInfo>{sheet_named(0, "Sheet1")};
  patch.cells = {PatchSheetCells{0, {cell_at(1, 2, "=1/3", "0.333333333", CellValueKind::number)}}};
  patch.cycle = "'My Sheet'!A1";
  patch.structural = {StructuralChange{0, StructuralKind::shiftCells, 4, 2}};
  patch.merges = {PatchSheetMerges{0, {CellRect{0, 0, 1, 1}}}};
  patch.activate_sheet = 2;
  patch.cf_sheets = {0};
  // A list that is set but empty is written as [], which differs from an unset one, whose key is
  // missing as in the empty patch above. The stale pivots below follow the same rule.
  patch.names = std::vector<NameInfo>{};
  patch.stale_pivots = std::vector<std::uint32_t>{};
  patch.duplicates = RemoveDuplicatesReply{3, 7};
  patch.picture_sheets = {1};
  patch.workbook_protection = model::WorkbookProtection{true, false, {}};
  // The inner braces fill options (mode, fullCalcOnLoad, r1c1); the outer true is needsCalc.
  patch.calc = CalcOptionsInfo{{model::CalcMode::Manual, true, false}, true};
  EXPECT_EQ(
      text_of(patch),
      R"({"sheets":[{"id":0,"name":"Sheet1"}],"cells":[{"sheet":0,"cells":[{"row":1,"col":2,)"
      R"("input":"=1/3","display":"0.333333333","kind":"number","style":0}]}],"cols":[],)"
      R"("rows":[],"styles":null,"cycle":"'My Sheet'!A1","structural":[{"sheet":0,)"
      R"("kind":"shiftCells","at":4,"count":2}],"merges":[{"sheet":0,"merges":[{"r0":0,)"
      R"("c0":0,"r1":1,"c1":1}]}],"activateSheet":2,"cfSheets":[0],"names":[],)"
      R"("stalePivots":[],"duplicates":{"removed":3,"remaining":7},"pictureSheets":[1],)"
      R"("workbookProtection":{"lockStructure":true,"lockWindows":false,"hasPassword":false},)"
      R"("calc":{"options":{"mode":"manual","fullCalcOnLoad":true,"r1c1":false},"needsCalc":true}})");
}

TEST(ReplyEnvelope, CellDisplayOmissions) {
  EXPECT_EQ(text_of(cell_at(4, 5, "", "", CellValueKind::empty)),
            R"({"row":4,"col":5,"input":"","display":"","kind":"empty","style":0})");
  CellDisplay anchor = cell_at(0, 0, "=SEQUENCE(3)", "1", CellValueKind::number);
  anchor.style = 3;
  // Both corners are inclusive: three spilled rows starting at row 0 end at r1 = 2.
  anchor.spill = CellRect{0, 0, 2, 0};
  // Colours are padded to six upper-case hex digits, so 0xff reads "#0000FF".
  anchor.color = 0xff;
  anchor.fill_at = 2;
  anchor.fill_char = "*";
  anchor.narrow = true;
  anchor.note = true;
  anchor.comment = CommentMark::resolved;
  anchor.link = true;
  // Within the pivot mark a false collapsed is still written, while the unset member after it
  // leaves no key.
  anchor.pivot = PivotCellInfo{1, PivotCellRole::rowLabel, 2, false, std::nullopt, 4};
  EXPECT_EQ(text_of(anchor),
            R"j({"row":0,"col":0,"input":"=SEQUENCE(3)","display":"1","kind":"number","style":3,)j"
            R"("spill":{"r0":0,"c0":0,"r1":2,"c1":0},"color":"#0000FF","fillAt":2,"fillChar":"*",)"
            R"("narrow":true,"note":true,"comment":"resolved","link":true,)"
            R"("pivot":{"id":1,"kind":"rowLabel","level":2,"collapsed":false,"item":4}})");
  CellDisplay piece = cell_at(1, 0, "", "2", CellValueKind::number);
  // A spilled cell has no input of its own; the pair gives the row and column of the anchor,
  // written as [0,0].
  piece.spilled = std::pair<std::uint32_t, std::uint32_t>{0, 0};
  EXPECT_EQ(
      text_of(piece),
      R"({"row":1,"col":0,"input":"","display":"2","kind":"number","style":0,"spilled":[0,0]})");
  // Six digits is a minimum width, not a limit: a larger value is written whole, not cut.
  EXPECT_EQ(color_text(0x1234567), "#1234567");
}

// A long cell list is written in parts on several threads; it must read as the records one after
// another in order, each part joined to the next by one comma, at and around the part sizes.
TEST(ReplyEnvelope, LongCellListsKeepTheirRecordsInOrder) {
  for (const std::uint32_t count : {4'095u, 4'096u, 6'144u, 6'145u, 10'007u}) {
    PatchSheetCells part{2, {}};
    std::string records;
    for (std::uint32_t i = 0; i < count; ++i) {
      // The cycles 3, 5, 7, 11 and 13 share no factor, so their combination first repeats after
      // 15015 records, beyond the longest list here. Neighbouring records thus differ in length
      // and keys, and a swapped or lost one changes the text. The quote in each display also makes
      // the writer escape.
      CellDisplay cell = cell_at(i, i % 7, i % 3 ? "=A" + std::to_string(i) : "",
                                 std::string(i % 11, 'x') + "\"", CellValueKind::text);
      if (i % 5 == 0) cell.color = i;
      if (i % 13 == 0) cell.narrow = true;
      if (!records.empty()) records += ',';
      // The expected text comes from writing each cell alone. This has to happen before the cell
      // is moved into the part below, which may leave its strings empty.
      records += text_of(cell);
      part.cells.push_back(std::move(cell));
    }
    EXPECT_EQ(text_of(part), R"({"sheet":2,"cells":[)" + records + "]}") << count << " cells";
  }
}

TEST(ReplyEnvelope, SheetAndDocumentRecords) {
  SheetInfo sheet = sheet_named(3, "Data");
  // Output order does not follow assignment order: maxOutline comes after veryHidden and
  // rowBreaks. The pair is written whole, keeping its 0.
  sheet.max_outline = {2, 0};
  sheet.row_breaks = {10, 20};
  sheet.very_hidden = true;
  sheet.chart_sheet = true;
  EXPECT_EQ(
      text_of(sheet),
      R"({"id":3,"name":"Data","veryHidden":true,"rowBreaks":[10,20],"maxOutline":[2,0],"chartSheet":true})");

  DocumentInfo info;
  info.sheets = {sheet_named(0, "Sheet1")};
  info.revision = 1;
  info.active_sheet = 0;
  // Only this slot changes; the other eleven show the default theme. Theme colours are bare hex
  // without the "#" that cell colours carry.
  info.theme.slots[static_cast<std::size_t>(model::ThemeSlot::Accent1)] = model::Rgb{0x1F, 0x4E, 0x79};
  EXPECT_EQ(
      text_of(info),
      R"({"sheets":[{"id":0,"name":"Sheet1"}],"styles":[],"revision":1,"activeSheet":0,)"
      R"("calc":{"options":{"mode":"automatic","fullCalcOnLoad":true,"r1c1":false},"needsCalc":false},)"
      R"("theme":{"dark1":"000000","light1":"FFFFFF","dark2":"44546A","light2":"E7E6E6",)"
      R"("accent1":"1F4E79","accent2":"ED7D31","accent3":"A5A5A5","accent4":"FFC000",)"
      R"("accent5":"5B9BD5","accent6":"70AD47","hyperlink":"0563C1","followedHyperlink":"954F72"}})");

  EXPECT_EQ(text_of(NameInfo{"Total", 1, "Sheet1!$A$1", std::nullopt, true, BuiltinName::printArea,
                             SheetRect{1, 0, 0, 0, 0}}),
            R"({"name":"Total","sheet":1,"refersTo":"Sheet1!$A$1","hidden":true,)"
            R"("builtin":"printArea","range":{"sheet":1,"r0":0,"c0":0,"r1":0,"c1":0}})");
  EXPECT_EQ(text_of(ImportWarning{"xlsx.cell.isoDate", {}, "dates kept as text", 2}),
            R"({"code":"xlsx.cell.isoDate","params":{},"text":"dates kept as text","count":2})");
  // Parameters are written in key order, not in the order given: sheet is listed first here, yet
  // cell comes out first.
  EXPECT_EQ(text_of(ImportWarning{"x", {{"sheet", "B"}, {"cell", "A1"}}, "t", 1}),
            R"({"code":"x","params":{"cell":"A1","sheet":"B"},"text":"t","count":1})");
}

// Protection records reach the page as flags and a has-password mark; the password hash never
// leaves the document.
TEST(ReplyEnvelope, ProtectionIsSentWithoutItsPassword) {
  // A default protection has its flags on except the two select ones, as the expected text shows.
  model::SheetProtection protection;
  protection.password.legacy = 0xCC1Au;
  protection.password.hashed =
      model::HashedPassword{"SHA-512", "c2BrppO9xYGbmY==", "c2FsdA==", 100000};
  SheetInfo sheet = sheet_named(0, "Locked");
  sheet.protection = protection;
  const std::string text = text_of(sheet);
  EXPECT_EQ(
      text,
      R"({"id":0,"name":"Locked","protection":{"sheet":true,"objects":true,"scenarios":true,)"
      R"("formatCells":true,"formatColumns":true,"formatRows":true,"insertColumns":true,)"
      R"("insertRows":true,"insertHyperlinks":true,"deleteColumns":true,"deleteRows":true,)"
      R"("selectLockedCells":false,"selectUnlockedCells":false,"sort":true,"autoFilter":true,)"
      R"("pivotTables":true,"hasPassword":true}})");
  EXPECT_EQ(text.find("c2Vj"), std::string::npos);
  // 52250 is 0xCC1A in decimal, the form the legacy hash would take as a JSON number.
  EXPECT_EQ(text.find("52250"), std::string::npos);
  model::WorkbookProtection workbook{false, true, {}};
  // A legacy hash alone is enough to set hasPassword; the empty password in the patch test gives
  // false.
  workbook.password.legacy = 1;
  std::string out;
  platform::json::Writer writer(out);
  write_workbook_protection_reply(writer, workbook);
  EXPECT_EQ(out, R"({"lockStructure":false,"lockWindows":true,"hasPassword":true})");
}

// The defaults differ by flag: banded and stale appear when true, rowHeaders and colHeaders when
// false. The two remaining false flags leave no key.
TEST(ReplyEnvelope, PivotInfoLeavesOutItsDefaults) {
  EXPECT_EQ(text_of(PivotInfo{2,
                              "P",
                              {0, 0, 0, 0},
                              {0, 0, 5, 3},
                              "PivotStyleLight16",
                              true,
                              false,
                              false,
                              false,
                              true,
                              false}),
            R"({"id":2,"name":"P","location":{"r0":0,"c0":0,"r1":0,"c1":0},"table":{"r0":0,"c0":0,)"
            R"("r1":5,"c1":3},"style":"PivotStyleLight16","banded":true,"rowHeaders":false,)"
            R"("colHeaders":false,"stale":true})");
}

TEST(ReplyEnvelope, StylesInTheirOwnForm) {
  Patch patch;
  patch.styles = std::vector<model::CellStyle>{model::CellStyle{}};
  patch.table_styles = model::TableStyles{{}, "TableStyleMedium2"};
  const std::string text = text_of(patch);
  // A default style has nothing to write, so it is an empty object that still holds its place in
  // the list.
  EXPECT_NE(text.find(R"("styles":[{}])"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("tableStyles":{)"), std::string::npos) << text;
  EXPECT_NE(text.find("TableStyleMedium2"), std::string::npos) << text;
}

}  // namespace
}  // namespace norva::core
