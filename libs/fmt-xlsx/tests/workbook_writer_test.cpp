/*
 * Saves workbooks through the writer and checks the text of the parts inside the package, mostly
 * by substring, so that a test breaks only on the markup it is about. Workbooks are either built
 * through the model or read from fixture bytes. In the second case the source returned by the
 * reader can be handed back to the writer, which is how details the model does not hold survive a
 * save. Other tests compare whole files byte for byte across repeated saves and pools of one and
 * four threads, or read a saved file again and check what the model then shows.
 */
#include "norva/xlsx/workbook_writer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "norva/fmt_ooxml/package.hpp"
#include "norva/model_sheet/annotation_helpers.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/model_sheet/snapshot_json.hpp"
#include "norva/platform/worker_pool.hpp"
#include "norva/xlsx/read.hpp"
#include "excel_files.hpp"
#include "saved_package.hpp"
#include "workbook_fixture.hpp"

namespace norva::xlsx {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

using testing::input;
using testing::part_names;
using testing::part_text;
using testing::relationships_of;
using testing::saved;


// The order of the parts and the order of the relationships differ: the theme part precedes the
// styles part, but styles has the lower id.
TEST(WorkbookWriter, NewWorkbookHasTheMinimalPartsInOrder) {
  model::Workbook workbook;
  const ooxml::Package package = saved(workbook);
  EXPECT_THAT(part_names(package),
              ElementsAre("/xl/workbook.xml", "/xl/worksheets/sheet1.xml", "/xl/theme/theme1.xml",
                          "/xl/styles.xml", "/docProps/core.xml", "/docProps/app.xml"));
  EXPECT_THAT(relationships_of(package, "/xl/workbook.xml"),
              ElementsAre("rId1 worksheet worksheets/sheet1.xml", "rId2 styles styles.xml",
                          "rId3 theme theme/theme1.xml"));
  ASSERT_TRUE(package.root_relationships.has_value());
  EXPECT_EQ(package.root_relationships->size(), 3u);
  // Compared whole, so this also fixes the order of elements and attributes and the line break
  // after the declaration. A workbook without calculation settings of its own asks for a full
  // calculation on load.
  EXPECT_EQ(part_text(package, "/xl/workbook.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
            "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
            "<workbookPr/><bookViews><workbookView activeTab=\"0\"/></bookViews>"
            "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
            "<calcPr fullCalcOnLoad=\"1\"/></workbook>");
  EXPECT_THAT(part_text(package, "/docProps/app.xml"), HasSubstr("<Application>Velmora</Application>"));
}

// A part the reader inflates whole must fit its bounds, or the saved file would never open again;
// the sheets and the shared strings are read in pieces, at any size. Sizes stand in for the bytes.
TEST(WorkbookWriter, PartsThatCouldNotBeOpenedAgainAreRefused) {
  // Makes a part with no content that declares `size` as its inflated length, so parts of several
  // GiB cost no memory here.
  const auto part = [](std::string_view name, std::string_view type, std::uint64_t size) {
    ooxml::Part made{*ooxml::parse_part_name(std::string(name)), std::string(type), {}};
    made.deflated = ooxml::DeflatedContent{{}, 0, size};
    return made;
  };
  // Held in 64 bits, since 5 * kGiB would not fit in 32.
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  struct Case {
    const char* label;
    std::vector<ooxml::Part> parts;
    bool refused;
  };
  // The sizes sit on the edges. The sheet and the strings come to 8 GiB and still pass, as neither
  // counts. One whole part passes at 1 GiB and fails one byte later. In the last case each part is
  // within its own bound, so only the sum, 2 GiB and one byte, can cause the refusal.
  const Case cases[] = {
      {"sheet and strings past the bounds",
       {part("/xl/worksheets/sheet1.xml", kWorksheetType, 5 * kGiB), part("/xl/sharedStrings.xml", kSharedStringsType, 3 * kGiB)},
       false},
      {"a whole part at the bound", {part("/xl/comments1.xml", "application/xml", kGiB)}, false},
      {"a whole part past it", {part("/xl/comments1.xml", "application/xml", kGiB + 1)}, true},
      {"whole parts past the total",
       {part("/xl/comments1.xml", "application/xml", kGiB), part("/xl/comments2.xml", "application/xml", kGiB),
        part("/xl/styles.xml", "application/xml", 1)},
       true},
  };
  for (const Case& c : cases) {
    ooxml::Package package;
    package.parts = c.parts;
    const auto checked = check_whole_parts(package);
    EXPECT_EQ(!checked, c.refused) << c.label;
    if (!checked) {
      EXPECT_THAT(checked.error().message(), HasSubstr("too large to be opened again")) << c.label;
    }
  }
}

// Six of the seven inputs are literal texts, which gives the count, and "x" occurs three times
// among them, which leaves four unique strings. They are listed in order of first use.
TEST(WorkbookWriter, SharedStringsCountEveryLiteralTextAndOnlyThose) {
  model::Workbook workbook;
  input(workbook, 0, 0, "x");
  input(workbook, 1, 0, "x");
  input(workbook, 2, 0, "y");
  input(workbook, 3, 0, "x");
  input(workbook, 4, 0, "=\"formula text\"");
  input(workbook, 5, 0, " padded");
  input(workbook, 6, 0, "two words");
  const ooxml::Package package = saved(workbook);
  const std::string sst = part_text(package, "/xl/sharedStrings.xml");
  EXPECT_THAT(sst, HasSubstr("count=\"6\" uniqueCount=\"4\">"));
  // Only the text with a leading space needs its space preserved; the single space inside "two
  // words" does not.
  EXPECT_THAT(sst, HasSubstr("<si><t>x</t></si><si><t>y</t></si>"
                             "<si><t xml:space=\"preserve\"> padded</t></si>"
                             "<si><t>two words</t></si></sst>"));
  EXPECT_THAT(sst, Not(HasSubstr("formula text")));
  // A formula's text result is stored in its own cell with type "str", and so stays out of the
  // shared table and out of both counts.
  EXPECT_THAT(part_text(package, "/xl/worksheets/sheet1.xml"),
              HasSubstr("<c r=\"A5\" t=\"str\"><f>\"formula text\"</f><v>formula text</v></c>"));
}

// The tabs are A, C and B, with C a chart sheet. Relationship ids follow the tabs, but part
// numbers restart for each kind: B is the third tab, yet its part is worksheets/sheet2.xml.
TEST(WorkbookWriter, SheetsAreNumberedByKindInTabOrder) {
  model::Workbook workbook;
  ASSERT_TRUE(workbook.rename_sheet(0, "A").has_value());
  const auto chart = workbook.add_sheet("C");
  const auto other = workbook.add_sheet("B");
  ASSERT_TRUE(chart && other);
  workbook.sheet_model_mut(*chart).value()->chart_sheet = true;
  workbook.stored_active_sheet = *chart;
  const ooxml::Package package = saved(workbook);
  EXPECT_THAT(relationships_of(package, "/xl/workbook.xml"),
              ElementsAre("rId1 worksheet worksheets/sheet1.xml",
                          "rId2 chartsheet chartsheets/sheet1.xml",
                          "rId3 worksheet worksheets/sheet2.xml", "rId4 styles styles.xml",
                          "rId5 theme theme/theme1.xml"));
  const std::string book = part_text(package, "/xl/workbook.xml");
  // The active tab is a zero-based position, whereas the sheetId below counts from one.
  EXPECT_THAT(book, HasSubstr("<workbookView activeTab=\"1\"/>"));
  EXPECT_THAT(book, HasSubstr("<sheet name=\"C\" sheetId=\"2\" r:id=\"rId2\"/>"));
  EXPECT_THAT(part_text(package, "/xl/chartsheets/sheet1.xml"),
              HasSubstr("<sheetView tabSelected=\"1\" zoomToFit=\"1\" workbookViewId=\"0\"/>"));
  // The selected mark must appear on the active sheet alone, so the first worksheet may not carry
  // it.
  EXPECT_THAT(part_text(package, "/xl/worksheets/sheet1.xml"), Not(HasSubstr("tabSelected")));
}

// One workbook gathers the cases for names: a global name, one scoped to a sheet that is then
// deleted, one whose function needs prefixes, and one with a comment to escape.
TEST(WorkbookWriter, DefinedNamesFilterDatabaseAndCalcSettings) {
  model::Workbook workbook;
  ASSERT_TRUE(workbook.rename_sheet(0, "Q1's data").has_value());
  const auto gone = workbook.add_sheet("Gone");
  ASSERT_TRUE(gone);
  ASSERT_TRUE(workbook.define_name(model::new_name_def("Total", std::nullopt, "SUM(A1:A3)")));
  ASSERT_TRUE(workbook.define_name(model::new_name_def("Local", *gone, "A1")));
  ASSERT_TRUE(workbook.define_name(model::new_name_def("Twice", std::nullopt, "LET(x,1,x*2)")));
  model::NameDef noted = model::new_name_def("Noted", std::nullopt, "1");
  // The first part looks like an escape but is typed text. Its underscore has to be written as
  // _x005F_, or reading would turn the whole into "A". The control character cannot stand in XML
  // and becomes _x0001_.
  noted.comment = "_x0041_ and \x01";
  ASSERT_TRUE(workbook.define_name(noted));
  ASSERT_TRUE(workbook.delete_sheet(*gone));
  // Zero-based and inclusive: rows 0 to 8 and columns 0 to 2 come out as $A$1:$C$9. The filter is
  // saved as a hidden name local to its sheet, with the apostrophe in the sheet name doubled.
  workbook.sheet_model_mut(0).value()->auto_filter = model::AutoFilter{0, 0, 8, 2, {}};
  workbook.set_calc_settings({model::CalcMode::Manual, false, true});
  const std::string book = part_text(saved(workbook), "/xl/workbook.xml");
  EXPECT_THAT(book, HasSubstr("<definedNames><definedName name=\"Total\">SUM(A1:A3)</definedName>"
                              "<definedName name=\"Twice\">_xlfn.LET(_xlpm.x,1,_xlpm.x*2)</definedName>"
                              "<definedName name=\"Noted\" comment=\"_x005F_x0041_ and _x0001_\">1</definedName>"
                              "<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" "
                              "hidden=\"1\">'Q1''s data'!$A$1:$C$9</definedName></definedNames>"));
  EXPECT_THAT(book, Not(HasSubstr("Local")));
  // With settings of its own, the workbook no longer writes the request for a full calculation.
  EXPECT_THAT(book, HasSubstr("<calcPr calcMode=\"manual\" refMode=\"R1C1\"/>"));
  // The comment comes back as it was typed.
  auto read = read_workbook(*write_workbook(workbook, nullptr));
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->workbook->find_name_def("Noted", std::nullopt).value().comment, noted.comment);
}

// Names over deleted references keep the sheets their file named, while the definition is the one
// read and those sheets are there; a definition changed since is written as it now stands.
TEST(WorkbookWriter, NamesOverDeletedReferencesKeepTheirSheetsFromTheFile) {
  const auto book = [](std::string names) {
    return testing::WorkbookFixture()
        .sheet("Sheet1", "<sheetData/>")
        .sheet("My data", "<sheetData/>")
        .workbook_xml("<definedNames>" + names + "</definedNames>")
        .bytes();
  };
  // `in` is the definition in the file, `out` the one after a read and a save. Outer spaces are
  // dropped, but the spelling of sheet names stays, as "sheet1" and 'MY DATA' show. It is all or
  // nothing: one unknown sheet, as in the sum with Gone, takes the sheet from every deleted
  // reference of that definition.
  const struct {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"Sheet1!#REF!", "Sheet1!#REF!"},
      {" SUM('My data'!#REF!,Sheet1!$A$1) ", "SUM('My data'!#REF!,Sheet1!$A$1)"},
      {"sheet1!#REF!+'MY DATA'!#REF!", "sheet1!#REF!+'MY DATA'!#REF!"},
      {"_xlfn.CONCAT(Sheet1!#REF!)", "_xlfn.CONCAT(Sheet1!#REF!)"},
      // A bare "!" and a sheet the file does not hold leave the reference without a sheet.
      {"!#REF!", "#REF!"},
      {"Gone!#REF!", "#REF!"},
      {"Sheet1!#REF!+Gone!#REF!", "#REF!+#REF!"},
      {"#REF!", "#REF!"},
  };
  for (const auto& c : cases) {
    auto read = read_workbook(book("<definedName name=\"Broken\">" + std::string(c.in) + "</definedName>"));
    ASSERT_TRUE(read) << read.error().message();
    // The source must be passed here, since it carries the sheet names of the file over to the
    // writer.
    EXPECT_THAT(part_text(saved(*read->workbook, &read->source), "/xl/workbook.xml"),
                HasSubstr("<definedName name=\"Broken\">" + std::string(c.out) + "</definedName>"))
        << c.in;
  }

  // Three ways for the file's text to stop applying. Kept is scoped by localSheetId 1 to "My data"
  // and goes when that sheet is deleted. Changed gets a new definition. Orphan stays, but the
  // sheet it names is gone, so it falls back to a bare #REF!.
  auto read = read_workbook(book(
      "<definedName name=\"Kept\" localSheetId=\"1\">Sheet1!#REF!</definedName>"
      "<definedName name=\"Changed\">Sheet1!#REF!</definedName>"
      "<definedName name=\"Orphan\">'My data'!#REF!</definedName>"));
  ASSERT_TRUE(read) << read.error().message();
  model::Workbook& workbook = *read->workbook;
  ASSERT_TRUE(workbook.update_name("Changed", std::nullopt,
                                   model::new_name_def("Changed", std::nullopt, "Sheet1!$B$2")));
  ASSERT_TRUE(workbook.delete_sheet(*workbook.find_sheet("My data")));
  const std::string written = part_text(saved(workbook, &read->source), "/xl/workbook.xml");
  EXPECT_THAT(written, HasSubstr("<definedName name=\"Changed\">Sheet1!$B$2</definedName>"));
  EXPECT_THAT(written, HasSubstr("<definedName name=\"Orphan\">#REF!</definedName>"));
  // The name's own sheet went with "My data"; nothing of it is written.
  EXPECT_THAT(written, Not(HasSubstr("Kept")));
}

// A cell the file stores without a style, or with the default one, shows the default style under a
// styled column or row, before and after a save; a cell typed there later takes the line's style.
TEST(WorkbookWriter, CellsStoredWithoutAStyleKeepTheDefaultUnderStyledColumnsAndRows) {
  // Style 0 is the default, style 1 is Times New Roman at 12 points, and style 2 has number format
  // 49, the built-in text format "@".
  const std::string styles =
      "<styleSheet xmlns=\"" + std::string(testing::kMain) + "\">"
      "<fonts><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
      "<font><sz val=\"12\"/><name val=\"Times New Roman\"/></font></fonts>"
      "<cellXfs><xf/><xf fontId=\"1\"/><xf numFmtId=\"49\"/></cellXfs></styleSheet>";
  // Column A has style 1 and column B style 2. Row 5 has style 1 as well, so D5 and E5 test a
  // styled row where no column style applies.
  const std::string sheet =
      "<cols><col min=\"1\" max=\"1\" style=\"1\"/><col min=\"2\" max=\"2\" style=\"2\"/></cols>"
      "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c><c r=\"D1\"><v>3</v></c></row>"
      "<row r=\"2\"><c r=\"A2\" s=\"0\"><v>4</v></c><c r=\"B2\" s=\"2\"><v>5</v></c></row>"
      "<row r=\"3\"><c r=\"A3\" s=\"1\"><v>6</v></c><c r=\"B3\" s=\"1\"><v>7</v></c></row>"
      "<row r=\"5\" s=\"1\" customFormat=\"1\"><c r=\"D5\"><v>8</v></c><c r=\"E5\" s=\"2\"><v>9</v></c></row>"
      "</sheetData>";
  auto first = read_workbook(testing::WorkbookFixture().styles(styles).sheet("Sheet1", sheet).bytes());
  ASSERT_TRUE(first) << first.error().message();
  // Cell A10 is not in the file. Typed after the read, it has to take the style of column A,
  // unlike A1, which the file stores without one.
  ASSERT_TRUE(first->workbook->set_cell_input({0, 9, 0}, "typed"));

  model::CellStyle roman;
  roman.font.font = model::NamedFont{"Times New Roman"};
  // Sizes are in hundredths of a point, so 12 points in the file read as 1200.
  roman.font.size = 1200;
  model::CellStyle text;
  text.number_format = "@";
  // Cells with style 0 pass only if the file's Calibri at 11 points reads as the font and size of
  // a default-constructed style.
  const model::CellStyle plain;
  // (row, column, the style it shows)
  const struct {
    std::uint32_t row, col;
    const model::CellStyle& shown;
  } cells[] = {
      {0, 0, plain}, {0, 1, plain}, {0, 3, plain}, {1, 0, plain}, {1, 1, text}, {2, 0, roman},
      {2, 1, roman}, {4, 3, plain}, {4, 4, text}, {9, 0, roman},
      // Cells the file does not store show their line's style.
      {5, 0, roman}, {5, 1, text}, {4, 5, roman},
  };
  // Compares the style each cell ends up showing rather than the id stored for it, so the same
  // table serves for the workbook as read, as saved and as loaded from a snapshot, whatever ids
  // each of them uses.
  const auto shows = [&](const model::Workbook& workbook, std::string_view when) {
    for (const auto& cell : cells) {
      const model::CellStyle& style = workbook.styles.style_by_id(workbook.cell_style_id({0, cell.row, cell.col}));
      EXPECT_EQ(style.font.font, cell.shown.font.font) << when << " " << cell.row << "," << cell.col;
      EXPECT_EQ(style.font.size, cell.shown.font.size) << when << " " << cell.row << "," << cell.col;
      EXPECT_EQ(style.number_format, cell.shown.number_format) << when << " " << cell.row << "," << cell.col;
    }
  };
  shows(*first->workbook, "read");
  // A patch that sets nothing changes none of them.
  auto unchanged = first->workbook->apply_style_to_range(0, {0, 0, 9, 5}, model::CellStyle{});
  ASSERT_TRUE(unchanged);
  EXPECT_THAT(*unchanged, ::testing::IsEmpty());
  shows(*first->workbook, "empty patch");
  auto bytes = write_workbook(*first->workbook, &first->source);
  ASSERT_TRUE(bytes);
  auto again = read_workbook(*bytes);
  ASSERT_TRUE(again) << again.error().message();
  shows(*again->workbook, "saved");
  // The snapshot text (saved, or a recovery copy) keeps them as well.
  std::string snapshot_text;
  platform::json::Writer out(snapshot_text);
  // Taken from the workbook first read, not from the one read back, so a loss in the .xlsx round
  // trip cannot hide or cause a failure here.
  model::write_workbook_snapshot(out, *first->workbook);
  auto snapshot = model::workbook_snapshot_from_json(snapshot_text);
  ASSERT_TRUE(snapshot) << snapshot.error().message();
  auto loaded = model::workbook_from_snapshot(std::move(*snapshot));
  ASSERT_TRUE(loaded) << loaded.error().message();
  shows(*loaded->workbook, "snapshot");
}

TEST(WorkbookWriter, KeptThemeIsWrittenUnchanged) {
  model::Workbook workbook;
  // The text is deliberately no real theme: it can only come out like this if the writer copies it
  // as it is. Without a source, the built-in theme is written instead.
  WorkbookSource source{std::string("<theme>kept as read</theme>"), builtin_default_font(), {}};
  EXPECT_EQ(part_text(saved(workbook, &source), "/xl/theme/theme1.xml"),
            "<theme>kept as read</theme>");
  EXPECT_THAT(part_text(saved(workbook), "/xl/theme/theme1.xml"),
              HasSubstr("<a:accent1><a:srgbClr val=\"4472C4\"/></a:accent1>"));
}

// Writing only reads the workbook and keeps no state, and the deflated entries do not depend on
// how many threads wrote the rows and compressed them: a sheet of several row chunks, text
// bands and deflate chunks, with copies of shared formulas, shared texts (some to escape, some
// only in some rows), spilled texts, styles on empty cells, merges and row records on both sides
// of a chunk's edge, and the Excel-made workbooks.
TEST(WorkbookWriter, BytesAreTheSameForEverySaveAndThreadCount) {
  model::Workbook workbook;
  for (std::uint32_t row = 0; row < 5000; ++row) {
    // Only 97 different texts over 5000 rows, so nearly all of them repeat a string first used in
    // an earlier row.
    input(workbook, row, 0, "text " + std::to_string(row % 97));
    input(workbook, row, 1, std::to_string(row * 1.25));
    input(workbook, row, 2, "=A" + std::to_string(row + 1) + "&B" + std::to_string(row + 1));
    // The references shift with the row, which makes the formulas copies of one another. "text 1"
    // and "text 2" find a number in B1:B3, and texts from "text 3" on fall back to 1. "text 0"
    // finds the 0 in B1, so every 97th row divides by zero and holds an error.
    input(workbook, row, 3,
          "=SUM($B$1:B" + std::to_string(row + 1) + ")/XLOOKUP(A" + std::to_string(row + 1) +
              ",A$1:A$3,B$1:B$3,1)");
    if (row % 7 == 0) input(workbook, row, 5, "a<b & \"c\" " + std::to_string(row % 13));
  }
  // Spills down over E1:E4. The one below splits by row and spills over E4101:E4103, in a later
  // chunk.
  input(workbook, 0, 4, "=SEQUENCE(4)");
  input(workbook, 4100, 4, "=TEXTSPLIT(\"x,y,z\",,\",\")");
  model::CellStyle bold;
  bold.font.bold = true;
  const model::StyleId style = workbook.intern_style(bold);
  model::RowInfo tall;
  tall.height = 30;
  // Zero-based rows on both sides of 2048 and of 4096. Column 1 holds numbers, while column 6 has
  // no input, so there the style alone makes the cell exist.
  for (const std::uint32_t row : {2046u, 2047u, 2048u, 4095u, 4096u}) {
    ASSERT_TRUE(workbook.set_cell_style_id({0, row, 1}, style));
    ASSERT_TRUE(workbook.set_cell_style_id({0, row, 6}, style));
    ASSERT_TRUE(workbook.set_row_info(0, row, tall));
  }
  // Covers F2048:G2049, so the merge itself crosses the edge.
  ASSERT_TRUE(workbook.add_merge(0, model::MergeRect{2047, 5, 2048, 6}));
  std::vector<std::pair<std::string, model::Workbook*>> workbooks = {{"generated", &workbook}};
  // Owns the workbooks read from files. The list above holds plain pointers to them, which stay
  // valid when this vector grows, because each workbook lives on the heap.
  std::vector<std::pair<std::unique_ptr<model::Workbook>, WorkbookSource>> opened;
  for (const auto& path : testing::excel_files()) {
    auto read = read_workbook(testing::file_bytes(path));
    if (!read) continue;  // the reader's own test lists the files it refuses
    opened.emplace_back(std::move(read->workbook), std::move(read->source));
    workbooks.emplace_back(path.filename().string(), opened.back().first.get());
  }
  platform::WorkerPool one(1);
  platform::WorkerPool four(4);
  for (std::size_t index = 0; index < workbooks.size(); ++index) {
    const auto& [name, book] = workbooks[index];
    // Entry 0 is the generated workbook, which has no source, so file number `index` sits at
    // `index - 1`. A file that is skipped enters neither list, which keeps the two in step. The
    // address is taken only now that `opened` has stopped growing.
    const WorkbookSource* source = index == 0 ? nullptr : &opened[index - 1].second;
    // The first two saves use the same pool and show that a save leaves nothing behind that alters
    // the next. The third differs only in its threads.
    const auto first = write_workbook(*book, source, &one);
    const auto second = write_workbook(*book, source, &one);
    const auto parallel = write_workbook(*book, source, &four);
    ASSERT_TRUE(first && second && parallel) << name;
    EXPECT_EQ(*first, *second) << name;
    EXPECT_EQ(*first, *parallel) << name;
  }
}

// The texts of a sheet larger than one lookup task are numbered in cell order, a repeat taking
// the number of its first use in an earlier task, whatever the thread count.
TEST(WorkbookWriter, SharedStringsKeepCellOrderAcrossLookupTasks) {
  model::Workbook workbook;
  // Column A never repeats and column B repeats after 5000 rows: 24000 cells with 12000 + 5000 =
  // 17000 different texts.
  for (std::uint32_t row = 0; row < 12000; ++row) {
    input(workbook, row, 0, "u" + std::to_string(row));
    input(workbook, row, 1, "t" + std::to_string(row % 5000));
  }
  platform::WorkerPool one(1);
  platform::WorkerPool four(4);
  const auto serial = write_workbook(workbook, nullptr, &one);
  const auto parallel = write_workbook(workbook, nullptr, &four);
  ASSERT_TRUE(serial && parallel);
  EXPECT_EQ(*serial, *parallel);
  const std::string strings = part_text(*serial, "/xl/sharedStrings.xml");
  EXPECT_THAT(strings, HasSubstr("count=\"24000\" uniqueCount=\"17000\""));
  // Within a row, A is numbered before B, so the first 5000 rows use two numbers each.
  EXPECT_THAT(strings, HasSubstr("<si><t>u0</t></si><si><t>t0</t></si><si><t>u1</t></si>"));
  const std::string sheet = part_text(*serial, "/xl/worksheets/sheet1.xml");
  // Row 11001, past the first task, repeats the text first used in row 1001.
  EXPECT_THAT(sheet, HasSubstr("<c r=\"B1001\" t=\"s\"><v>2001</v></c>"));
  // Row 1001 is index 1000, so its text in B has number 2 * 1000 + 1 = 2001, and index 11000 shows
  // the same text, as 11000 % 5000 is 1000.
  EXPECT_THAT(sheet, HasSubstr("<c r=\"B11001\" t=\"s\"><v>2001</v></c>"));
  // The first 5000 rows take 10000 numbers and later rows add one each, for column A only: 10000 +
  // (11000 - 5000) = 16000.
  EXPECT_THAT(sheet, HasSubstr("<c r=\"A11001\" t=\"s\"><v>16000</v></c>"));
}

// Cells showing one stored text, as a file's shared strings give them, number it once across the
// lookup tasks and count every cell.
TEST(WorkbookWriter, OneStoredTextOfManyCellsIsOneSharedString) {
  std::string rows;
  for (int row = 1; row <= 10'000; ++row) {
    // Column A alternates between the two strings, starting with number 1 in row 1, and column B
    // always shows number 1.
    rows += "<row r=\"" + std::to_string(row) + "\"><c r=\"A" + std::to_string(row) + "\" t=\"s\"><v>" +
            std::to_string(row % 2) + "</v></c><c r=\"B" + std::to_string(row) + "\" t=\"s\"><v>1</v></c></row>";
  }
  const std::string long_text(4096, 'x');
  auto read = read_workbook(testing::WorkbookFixture()
                                .sheet("S", "<sheetData>" + rows + "</sheetData>")
                                .shared_strings("<sst xmlns=\"" + std::string(testing::kMain) +
                                                "\"><si><t>" + long_text + "</t></si><si><t>short</t></si></sst>")
                                .bytes());
  ASSERT_TRUE(read) << read.error().message();
  // No source is passed, so the table is built anew from the cells.
  const auto bytes = write_workbook(*read->workbook, nullptr);
  ASSERT_TRUE(bytes);
  const std::string strings = part_text(*bytes, "/xl/sharedStrings.xml");
  EXPECT_THAT(strings, HasSubstr("count=\"20000\" uniqueCount=\"2\""));
  // The order is the reverse of the file's: A1 shows "short", which therefore becomes number 0,
  // and the long text, first met in A2, becomes number 1.
  EXPECT_THAT(strings, HasSubstr("<si><t>short</t></si><si><t>" + long_text + "</t></si>"));
  const std::string sheet = part_text(*bytes, "/xl/worksheets/sheet1.xml");
  EXPECT_THAT(sheet, HasSubstr("<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>0</v></c>"));
  // Row 10000 is even, so A has the long text and B the short one. Both keep the numbers given to
  // them in the first two rows.
  EXPECT_THAT(sheet, HasSubstr("<c r=\"A10000\" t=\"s\"><v>1</v></c><c r=\"B10000\" t=\"s\"><v>0</v></c>"));
}

}  // namespace
}  // namespace norva::xlsx
