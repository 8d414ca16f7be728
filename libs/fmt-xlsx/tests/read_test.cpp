/*
 * Builds small packages with `WorkbookFixture`, reads them with `read_workbook` and compares
 * cells, sheet records, warnings or error texts with expected ones. Some tests also save the
 * workbook, then search the saved sheet part or read it again; others read the same bytes on one
 * thread and on four. Positions in braces are sheet, row and column counted from zero, so {0,
 * 4999, 1} is B5000 of the first sheet. The helpers `open` and `read_on_one_and_many` record a
 * failed read and return an empty result, which a caller must test before using it.
 */
#include "norva/xlsx/read.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "norva/engine_formula/value.hpp"
#include "norva/fmt_ooxml/package.hpp"
#include "norva/fmt_ooxml/text.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/model_sheet/snapshot_json.hpp"
#include "norva/platform/worker_pool.hpp"
#include "norva/xlsx/workbook_writer.hpp"
#include "saved_package.hpp"
#include "workbook_fixture.hpp"

namespace norva::xlsx {
namespace {

using testing::sheet_data;
using testing::WorkbookFixture;

// Uses EXPECT because gtest's ASSERT macros return without a value and so do not fit a function
// that returns one. After a failed read the result has no workbook, and callers either skip the
// case or assert on the pointer.
WorkbookRead open(const WorkbookFixture& fixture) {
  auto read = read_workbook(fixture.bytes());
  EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().message());
  if (!read) return {};
  return std::move(*read);
}

// The package read on one thread and on four: the same workbook and texts either way, the
// four threads' read given back (none when either fails).
std::optional<WorkbookRead> read_on_one_and_many(const platform::Bytes& bytes) {
  // The two pools differ just in their thread count, so a difference between `a` and `b` comes
  // from how the work was split and not from the input.
  platform::WorkerPool one(1);
  platform::WorkerPool many(4);
  auto a = read_workbook(bytes, &one);
  auto b = read_workbook(bytes, &many);
  // The streamed message is evaluated only when the expectation fails. If `a` holds a value then,
  // `b` must be the failed read, so `error()` is called on a result that has one.
  EXPECT_TRUE(a.has_value() && b.has_value()) << (a ? b.error().message() : a.error().message());
  if (!a || !b) return std::nullopt;
  // Both workbooks are turned into snapshot JSON, which reduces the comparison of two object
  // graphs to one of two strings. A mismatch is then printed as text. This expectation does not
  // end the function, so the caller still gets a workbook to inspect.
  EXPECT_EQ(model::workbook_snapshot_to_json(model::workbook_to_snapshot(*a->workbook)),
            model::workbook_snapshot_to_json(model::workbook_to_snapshot(*b->workbook)));
  EXPECT_EQ(a->texts, b->texts);
  return std::move(*b);
}

// Gives one code for each warning record, in the order the reader stored them. Comparisons with
// the result therefore check order as well as content, while a record's count plays no part.
std::vector<std::string> codes(const WorkbookRead& read) {
  std::vector<std::string> out;
  for (const ooxml::ImportWarning& warning : read.warnings) out.push_back(warning.code);
  return out;
}

// Turns a value into text that also tells its kind. Text gets a leading apostrophe, so the text
// `#OOPS` shows as `'#OOPS` and cannot pass for an error value, just as the text 3 would not pass
// for the number 3. An empty value and an empty text differ in the same way.
std::string shown(const formula::Value& value) {
  switch (value.kind()) {
    case formula::ValueKind::Empty: return "";
    case formula::ValueKind::Number: return formula::number_to_text(value.number());
    case formula::ValueKind::Text: return "'" + value.as_text();
    case formula::ValueKind::Bool: return value.as_bool() ? "TRUE" : "FALSE";
    case formula::ValueKind::Error: return std::string(formula::error_text(value.error()));
    case formula::ValueKind::Array: return "{array}";
  }
  // Reached only by a kind that has no case above. The switch has no default, which lets a
  // compiler warn when a new kind is added.
  return "?";
}

// Each case is one sheet's cells; `cell` is checked for its input text and value.
TEST(CellReader, FormulasAndLiteralsAsTheModelKeepsThem) {
  // The table claims four billion strings but holds four, so the claim must not be relied on. The
  // last one is split into two runs plus a phonetic run; index 3 has to read as `three`, with the
  // runs joined and the phonetic `x` left out.
  const std::string strings =
      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"4000000000\" "
      "uniqueCount=\"4000000000\"><si><t>zero</t></si><si><t>one</t></si><si><t>two</t></si>"
      "<si><r><t>th</t></r><r><t>ree</t></r><rPh><t>x</t></rPh></si></sst>";
  // `input` is the text a user would see when editing the cell, and `value` is the form given by
  // `shown`. The value is the computed one where the formula can be used: B1 of the first case
  // caches 99 in the file, but SUM over a single 1 must give 1. `warnings` lists the expected
  // codes in order, and an empty list means that there must be none.
  struct Case {
    std::string rows;
    std::string cell;
    std::string input;
    std::string value;
    std::vector<std::string> warnings;
  };
  // Nests ABS 400 deep around a 1. The expected outcome is that the formula is given up with a
  // warning and its cached value 1 stays as a plain number, without the read failing.
  std::string deep = "1";
  for (int i = 0; i < 400; ++i) deep = "ABS(" + deep + ")";
  // A formula that cannot be kept leaves its cached value as a literal. The shared formula with
  // its master in A2 shows why a follower can fail too: moved up one row to A1, its reference to
  // A1 would need row 0, so the cached 3 remains. In the array case, C2 stores 77 but lies within
  // C1:C3, so it shows the array's element A2*2, which is 0. In the last case the unnumbered row
  // after row 5 is row 6, and the cell after C6 is D6.
  const Case cases[] = {
      {"<row r='1'><c r='A1'><v>1</v></c><c r='B1'><f>SUM(A1:A3)</f><v>99</v></c></row>", "B1",
       "=SUM(A1:A3)", "1", {}},
      {"<row r='1'><c r='A1'><f>_xlfn.CONCAT(\"a\",\"b\")</f><v>x</v></c></row>", "A1",
       "=CONCAT(\"a\",\"b\")", "'ab", {}},
      {"<row r='1'><c r='B1'><f>_xlfn.SINGLE(A1:A3)</f></c></row>", "B1", "=@A1:A3", "0", {}},
      {"<row r='1'><c r='C1'><f>SUM(_xlfn.ANCHORARRAY(B2))</f></c></row>", "C1", "=SUM(B2#)",
       "#REF!", {}},
      {"<row r='1'><c r='B1'><f>A1:A3</f></c></row>", "B1", "=@A1:A3", "0", {}},
      // The operands of the reference operators are references, never intersected values.
      {"<row r='3'><c r='D3'><v>4</v></c></row><row r='5'><c r='A5'><f>C2:D3 D3:E4</f><v>4</v></c></row>",
       "A5", "=C2:D3 D3:E4", "4", {}},
      {"<row r='1'><c r='A1'><v>3</v></c><c r='B1'><v>7</v></c><c r='C1'><v>3</v></c><c r='D1'><v>1</v></c>"
       "<c r='E1'><f>RANK(A1,(B1,C1,D1),1)</f><v>2</v></c></row>",
       "E1", "=RANK(A1,(B1,C1,D1),1)", "2", {}},
      {"<row r='2'><c r='B2'><v>6</v></c></row><row r='3'><c r='A3'><f>B1:B3 B2:C2*2</f><v>12</v></c></row>",
       "A3", "=B1:B3 B2:C2*2", "12", {}},
      {"<row r='1'><c r='A1'><v>2</v></c><c r='C1'><f t='array' ref='C1:C3'>A1:A3*2</f><v>4</v></c></row>"
       "<row r='2'><c r='C2'><v>77</v></c></row>",
       "C2", "", "0", {}},
      {"<row r='1'><c r='A1'><v>3</v></c><c r='B1'><f t='shared' ref='B1:B2' si='0'>A1*2</f><v>6</v></c></row>"
       "<row r='2'><c r='A2'><v>5</v></c><c r='B2'><f t='shared' si='0'/><v>10</v></c></row>",
       "B2", "=A2*2", "10", {}},
      {"<row r='2'><c r='B2'><f t='shared' si='4'/><v>8</v></c></row>", "B2", "8", "8",
       {"xlsx.formula.sharedNoMaster"}},
      {"<row r='1'><c r='A1'><f>SUM(</f><v>5</v></c></row>", "A1", "5", "5",
       {"xlsx.formula.unsupported"}},
      {"<row r='1'><c r='A1'><f>" + deep + "</f><v>1</v></c></row>", "A1", "1", "1",
       {"xlsx.formula.unsupported"}},
      {"<row r='1'><c r='A1'><f>" + std::string(4500, '1') + "+" + std::string(4500, '1') +
           "</f><v>7</v></c></row>",
       "A1", "7", "7", {"xlsx.formula.unsupported"}},
      {"<row r='2'><c r='A2'><f t='shared' ref='A1:A2' si='1'>A1</f><v>0</v></c></row>"
       "<row r='1'><c r='A1'><f t='shared' si='1'/><v>3</v></c></row>",
       "A1", "3", "3", {"xlsx.formula.unsupported"}},
      {"<row r='1'><c r='A1'><f t='dataTable' ref='A1:B2' dt2D='1'/><v>4</v></c></row>", "A1", "4",
       "4", {"xlsx.formula.dataTable"}},
      {"<row r='1'><c r='A1' t='s'><v> 3 </v></c></row>", "A1", "three", "'three", {}},
      {"<row r='1'><c r='A1' t='s'><v>-1</v></c></row>", "A1", "", "", {}},
      {"<row r='1'><c r='A1' t='s'><v>+7</v></c></row>", "A1", "", "",
       {"xlsx.cell.sharedStringRange"}},
      {"<row r='1'><c r='A1' t='b'><v>yes</v></c></row>", "A1", "FALSE", "FALSE", {}},
      {"<row r='1'><c r='A1' t='e'><v>#n/a</v></c></row>", "A1", "#N/A", "#N/A", {}},
      {"<row r='1'><c r='A1' t='e'><v>#OOPS</v></c></row>", "A1", "#OOPS", "'#OOPS",
       {"xlsx.cell.unknownError"}},
      {"<row r='1'><c r='A1'><v>1e999</v></c></row>", "A1", "", "", {"xlsx.cell.invalidNumber"}},
      {"<row r='1'><c r='A1'><v></v></c></row>", "A1", "", "", {}},
      {"<row r='1'><c r='A1' t='d'/></row>", "A1", "", "", {"xlsx.cell.isoDate"}},
      {"<row r='1'><c r='A1' t='inlineStr'><is><t>a_x000D_b</t></is></c></row>", "A1", "a\rb",
       "'a\rb", {}},
      {"<row r='1'><c r='A1' t='str'><f>\"x\"&amp;\"y\"</f><v>old</v></c></row>", "A1",
       "=\"x\"&\"y\"", "'xy", {}},
      {"<row r='1'><c r='A1' t='str'><f>\"a_x0001__x005F_x0041_\"</f><v>old</v></c></row>", "A1",
       "=\"a\x01_x0041_\"", "'a\x01_x0041_", {}},
      {"<row r='5'/><row><c><v>4</v></c><c r='C6'><v>1</v></c><c><v>2</v></c></row>", "D6", "2",
       "2", {}},
  };
  // Every case shares the same string table, and the trace is cut to 200 characters because some
  // rows hold formulas thousands of characters long.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows.substr(0, 200));
    WorkbookFixture fixture;
    fixture.shared_strings(strings).sheet("Data", sheet_data(c.rows));
    WorkbookRead read = open(fixture);
    // `open` has already recorded the failure, so skipping here merely avoids a null workbook and
    // lets the remaining cases run.
    if (!read.workbook) continue;
    // The address is dereferenced unchecked because it comes from the table above, so a new case
    // must name a valid A1 cell.
    auto pos = ooxml::parse_a1_cell(c.cell);
    const formula::CellRef at{0, pos->row, pos->col};
    EXPECT_EQ(read.workbook->cell_input_text(at), c.input);
    EXPECT_EQ(shown(read.workbook->cell_value_at(at)), c.value);
    EXPECT_EQ(codes(read), c.warnings);
  }
}

// A formula of a file without dynamic arrays is saved in the form every reader evaluates to the
// value the file caches: no SINGLE for the intersections a legacy reader makes anyway, and an
// array formula kept an array formula over its cell.
TEST(CellReader, LegacyFormulasAreSavedAsEveryReaderEvaluatesThem) {
  struct Case {
    std::string rows;
    std::string cell;
    std::string value;
    std::string saved;  // the cell's `c` element as saved
  };
  // The first formula sits in row 7, so G6:G9 stands for G7 and the sum is 1 + 5 = 6. The array
  // formula needs the products of both columns, 1*3 + 2*4 = 11, and must keep its array mark to
  // give that. In the third, the space intersects two ranges that share just D3, which holds 4.
  const Case cases[] = {
      {"<row r='7'><c r='C7'><v>1</v></c><c r='G7'><v>5</v></c><c r='K7'><f>C7+G6:G9</f><v>6</v></c></row>",
       "K7", "6", R"(<c r="K7"><f>C7+G6:G9</f><v>6</v></c>)"},
      {"<row r='1'><c r='A1'><f t='array' ref='A1'>SUM(B1:C1*B2:C2)</f><v>11</v></c><c r='B1'><v>1</v></c>"
       "<c r='C1'><v>2</v></c></row><row r='2'><c r='B2'><v>3</v></c><c r='C2'><v>4</v></c></row>",
       "A1", "11", R"(<c r="A1"><f t="array" ref="A1">SUM(B1:C1*B2:C2)</f><v>11</v></c>)"},
      {"<row r='3'><c r='D3'><v>4</v></c></row><row r='5'><c r='A5'><f>C2:D3 D3:E4</f><v>4</v></c></row>",
       "A5", "4", R"(<c r="A5"><f>C2:D3 D3:E4</f><v>4</v></c>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    WorkbookFixture fixture;
    fixture.sheet("Data", sheet_data(c.rows));
    WorkbookRead read = open(fixture);
    if (!read.workbook) continue;
    auto pos = ooxml::parse_a1_cell(c.cell);
    EXPECT_EQ(shown(read.workbook->cell_value_at({0, pos->row, pos->col})), c.value);
    auto bytes = write_workbook(*read.workbook, nullptr);
    // An assertion here ends the whole test, unlike the `continue` above, because the bytes are
    // dereferenced on the next line.
    ASSERT_TRUE(bytes) << bytes.error().message();
    // Searching for the one cell element leaves the rest of the sheet part free to change without
    // touching these cases.
    EXPECT_THAT(testing::part_text(*bytes, "/xl/worksheets/sheet1.xml"), ::testing::HasSubstr(c.saved));
  }
}

// A legacy array formula fills its whole range as the file shows it and is saved as Excel writes
// it: the range on the formula, no dynamic-array metadata, values only in the other cells. One
// marked as dynamic by its cell metadata stays a dynamic one.
TEST(CellReader, LegacyArrayRangesAreFilledAndSavedWithTheirRange) {
  // Puts the block 1, 2 over 3, 4 into B1:C2. These rows come first in every case's sheet, so a
  // case's own rows start at row 4 to stay clear of them.
  const std::string inputs =
      "<row r='1'><c r='B1'><v>1</v></c><c r='C1'><v>2</v></c></row>"
      "<row r='2'><c r='B2'><v>3</v></c><c r='C2'><v>4</v></c></row>";
  struct Case {
    std::string rows;
    std::vector<std::pair<std::string, std::string>> shown;  // cell, value
    std::vector<std::string> saved;                          // `c` elements as saved
  };
  // For D4:E6 the result B1:C2*2 is 2, 4 over 6, 8, just two rows, so the third row of the range
  // shows #N/A. For G4:H5 the single row 10, 20 is used for both rows. In the last case the saved
  // range is A4:A5, the size of the result, and not the range written in the file.
  const Case cases[] = {
      // One value in every cell of the range.
      {"<row r='4'><c r='A4'><f t='array' ref='A4:A6'>SUM(B1:C1*B2:C2)</f><v>11</v></c></row>"
       "<row r='5'><c r='A5'><v>11</v></c></row><row r='6'><c r='A6'><v>11</v></c></row>",
       {{"A4", "11"}, {"A5", "11"}, {"A6", "11"}},
       {R"(<c r="A4"><f t="array" ref="A4:A6">SUM(B1:C1*B2:C2)</f><v>11</v></c>)",
        R"(<c r="A5"><v>11</v></c>)", R"(<c r="A6"><v>11</v></c>)"}},
      // An array element-wise, #N/A past its edge.
      {"<row r='4'><c r='D4'><f t='array' ref='D4:E6'>B1:C2*2</f><v>2</v></c></row>",
       {{"D4", "2"}, {"E4", "4"}, {"D5", "6"}, {"E5", "8"}, {"D6", "#N/A"}, {"E6", "#N/A"}},
       {R"(<c r="D4"><f t="array" ref="D4:E6">B1:C2*2</f><v>2</v></c>)",
        R"(<c r="E6" t="e"><v>#N/A</v></c>)"}},
      // A single row repeated down the range; a bigger array cut to it.
      {"<row r='4'><c r='G4'><f t='array' ref='G4:H5'>B1:C1*10</f></c>"
       "<c r='J4'><f t='array' ref='J4'>B1:C2</f></c></row>",
       {{"G4", "10"}, {"H4", "20"}, {"G5", "10"}, {"H5", "20"}, {"J4", "1"}, {"K4", ""}, {"J5", ""}},
       {R"(<c r="G4"><f t="array" ref="G4:H5">B1:C1*10</f><v>10</v></c>)",
        R"(<c r="H5"><v>20</v></c>)", R"(<c r="J4"><f t="array" ref="J4">B1:C2</f><v>1</v></c>)"}},
      // A dynamic array spills as its result does.
      {"<row r='4'><c r='A4' cm='1'><f t='array' ref='A4:A5'>B1:B2</f><v>1</v></c></row>"
       "<row r='5'><c r='A5'><v>3</v></c></row>",
       {{"A4", "1"}, {"A5", "3"}},
       {R"(<c r="A4" cm="1"><f t="array" ref="A4:A5">B1:B2</f><v>1</v></c>)"}},
      // A range past the array bound is no legacy array: the formula spills as a dynamic one.
      {"<row r='4'><c r='A4'><f t='array' ref='A4:XFD1048576'>B1:B2</f><v>1</v></c></row>",
       {{"A4", "1"}, {"A5", "3"}},
       {R"(<c r="A4" cm="1"><f t="array" ref="A4:A5">B1:B2</f><v>1</v></c>)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    WorkbookFixture fixture;
    fixture.sheet("Data", sheet_data(inputs + c.rows));
    WorkbookRead read = open(fixture);
    if (!read.workbook) continue;
    // Cells outside the range are listed as well where they matter: K4 and J5 must be empty, which
    // shows that the 2 by 2 result behind J4 was cut to one cell and did not spill.
    for (const auto& [cell, value] : c.shown) {
      auto pos = ooxml::parse_a1_cell(cell);
      EXPECT_EQ(shown(read.workbook->cell_value_at({0, pos->row, pos->col})), value) << cell;
    }
    auto bytes = write_workbook(*read.workbook, nullptr);
    ASSERT_TRUE(bytes) << bytes.error().message();
    const std::string part = testing::part_text(*bytes, "/xl/worksheets/sheet1.xml");
    for (const std::string& saved : c.saved) EXPECT_THAT(part, ::testing::HasSubstr(saved));
    // The saved file reads back to the same record.
    auto again = read_workbook(*bytes);
    // Reading the saved bytes and checking the same list catches a range or array mark that looks
    // right in the XML but is read back as something else.
    ASSERT_TRUE(again) << again.error().message();
    for (const auto& [cell, value] : c.shown) {
      auto pos = ooxml::parse_a1_cell(cell);
      EXPECT_EQ(shown(again->workbook->cell_value_at({0, pos->row, pos->col})), value) << cell;
    }
  }
}

TEST(WorkbookReader, RefusesWhatCannotBeOpened) {
  // An empty `message` means that just the refusal is checked. The text is compared in full where
  // the case gives one.
  struct Case {
    WorkbookFixture fixture;
    std::string message;
  };
  std::vector<Case> cases;
  cases.push_back({WorkbookFixture().workbook_pr("<workbookPr date1904='1'/>").sheet("A", ""),
                   "unsupported: date1904"});
  cases.push_back({WorkbookFixture().sheet("A", "").sheet("a", ""),
                   ""});  // duplicate names: the model's own text
  // The grid has 1048576 rows, so row 2000000 lies past its end. The cell has no address of its
  // own and takes the row's number.
  cases.push_back({WorkbookFixture().sheet("A", sheet_data("<row r='2000000'><c><v>1</v></c></row>")),
                   ""});
  // The `v` element is never closed, so the sheet is not well-formed XML and the whole workbook is
  // refused with it.
  cases.push_back({WorkbookFixture().sheet("A", sheet_data("<row><c r='A1'><v>1</c></row>")), ""});
  cases.push_back({WorkbookFixture()
                       .workbook_attrs(" xmlns:s='http://purl.oclc.org/ooxml/spreadsheetml/main' conformance='strict'")
                       .sheet("A", ""),
                   "unsupported: strict Open XML workbooks"});
  for (const Case& c : cases) {
    auto read = read_workbook(c.fixture.bytes());
    ASSERT_FALSE(read.has_value());
    if (!c.message.empty()) {
      EXPECT_EQ(read.error().message(), c.message);
    }
  }
  // Two bytes are enough to look like the start of a zip file but hold no complete header, so the
  // read must end in an error and not run past the end of the input.
  EXPECT_EQ(read_workbook(platform::Bytes{'P', 'K'}).has_value(), false);
  // Compound files: an encrypted package is named as such, any other one as no package.
  const auto compound = [](std::string_view directory) {
    platform::Bytes bytes{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    bytes.resize(512);
    // Appends each character followed by a zero byte, which is how ASCII text looks in UTF-16 with
    // the low byte first: `E` becomes 0x45, 0x00. The names land after a 512-byte block, and they
    // decide which of the two messages is given.
    for (char c : directory) bytes.insert(bytes.end(), {static_cast<std::uint8_t>(c), 0});
    return read_workbook(bytes).error().message();
  };
  EXPECT_EQ(compound("EncryptionInfo EncryptedPackage"),
            "unsupported: the workbook is encrypted (protected by a password to open) and cannot be opened");
  EXPECT_EQ(compound("Workbook"),
            "unsupported: a compound-file document (such as a legacy .xls workbook) is not an .xlsx package");
}

// A file whose memory the reader gives back as it reads it: the cells are those read from memory
// kept whole, for a sheet of megabytes and for a part that two sheets name, read twice.
TEST(WorkbookReader, GivingTheFileBackAsItIsReadKeepsEveryCell) {
  std::string rows;
  // 60000 rows of four cells give 240000 cells, the count checked at the end for the sheet that
  // reads this part a second time.
  for (std::uint64_t row = 1; row <= 60000; ++row) {
    rows += "<row r='" + std::to_string(row) + "'>";
    // Each value mixes row and column so that neighbouring cells differ widely, and a cell read
    // from the wrong place would show. The product stays within 64 bits: at row 60000 and column D
    // the sum is 482261572, and multiplied by 2654435761 it is about 1.28e18, below the limit of
    // about 1.8e19.
    for (const char col : std::string_view("ABCD"))
      rows += "<c r='" + std::string(1, col) + std::to_string(row) + "'><v>" +
              std::to_string((row * 7919 + static_cast<std::uint64_t>(col) * 104729) * 2654435761 % 1000000007) +
              "</v></c>";
    rows += "</row>";
  }
  WorkbookFixture fixture;
  fixture.sheet("Big", sheet_data(rows)).sheet("Twin", sheet_data("<row r='1'><c r='A1'><v>7</v></c></row>"));
  const platform::Bytes big = fixture.bytes();
  // Opens the package as parts to redirect one link, which makes both sheets of the workbook name
  // the same worksheet part. The loop takes each relationship by reference, since a copy would
  // leave the package unchanged. Targets are relative to the folder of `workbook.xml`.
  auto package = ooxml::open_package(big);
  ASSERT_TRUE(package);
  for (ooxml::Relationship& link : package->part_relationships.at(*ooxml::part_name_from_str("/xl/workbook.xml")))
    if (link.target == "worksheets/sheet2.xml") link.target = "worksheets/sheet1.xml";
  const platform::Bytes twins = *ooxml::write_package(*package);

  for (const bool twin : {false, true}) {
    const platform::Bytes& file = twin ? twins : big;
    auto kept = read_workbook(file);
    // The second read may give up the memory of the bytes it is passed, so it gets its own copy.
    // `own` is not looked at afterwards, and `file` stays whole.
    platform::Bytes own = file;
    auto given = read_workbook(own, nullptr, ooxml::ArchiveMemory::given_back);
    ASSERT_TRUE(kept && given) << (given ? "" : given.error().message());
    ASSERT_EQ(kept->warnings.size(), given->warnings.size());
    for (const formula::SheetId sheet : {0u, 1u}) {
      // The lists of stored cells are compared first. That catches lost or added cells and makes
      // the loop over `cells` cover both workbooks.
      const std::vector<formula::CellRef> cells = kept->workbook->engine.stored_cells(sheet);
      ASSERT_EQ(given->workbook->engine.stored_cells(sheet), cells);
      for (const formula::CellRef& cell : cells)
        ASSERT_EQ(shown(given->workbook->cell_value_at(cell)), shown(kept->workbook->cell_value_at(cell)));
    }
    // The second sheet has its single cell in the plain file and all 240000 when it shares the big
    // part. Without this check both reads could agree on an empty second sheet.
    EXPECT_EQ(kept->workbook->engine.stored_cells(1).size(), twin ? 240000u : 1u);
  }
}

TEST(WorkbookReader, SheetsNamesStatesAndSettings) {
  // Two multiplies a sheet before it by one after it, 2 * 5 = 10, so its formula can be computed
  // only when all sheets are in. All three sheets ask to be hidden, the third with a capital
  // letter. Sheet index 7 of the name `Gone` does not exist among the three.
  WorkbookFixture fixture;
  fixture.sheet("One", sheet_data("<row r='1'><c r='A1'><v>2</v></c></row>"), " state='hidden'")
      .sheet("Two", sheet_data("<row r='1'><c r='A1'><f>One!A1*Three!A1</f></c></row>"),
             " state='veryHidden'")
      .sheet("Three", sheet_data("<row r='1'><c r='A1'><v>5</v></c></row>"), " state='Hidden'")
      .workbook_xml(
          "<definedNames><definedName name='_xlnm.print_area' localSheetId='0'>One!$A$1</definedName>"
          "<definedName name='Total'>  Two!$A$1  </definedName>"
          "<definedName name='TOTAL'>One!$A$1</definedName>"
          "<definedName name='Gone' localSheetId='7'>One!$A$1</definedName>"
          "<definedName name='_xlnm._FilterDatabase' localSheetId='0'>One!$A$1</definedName>"
          "<definedName name='Broken'>Old!#REF!+'My sheet'!#REF!</definedName>"
          "</definedNames><calcPr calcMode='manual' fullCalcOnLoad='1'/>"
          "<bookViews><workbookView activeTab='2'/></bookViews>");
  WorkbookRead read = open(fixture);
  ASSERT_TRUE(read.workbook);
  model::Workbook& workbook = *read.workbook;
  EXPECT_EQ(shown(workbook.cell_value_at({1, 0, 0})), "10");
  EXPECT_TRUE(workbook.sheet_model(0).hidden);
  EXPECT_TRUE(workbook.sheet_model(1).very_hidden);
  EXPECT_FALSE(workbook.sheet_model(2).hidden);  // the last hidden sheet stays shown
  EXPECT_EQ(workbook.calc.mode, model::CalcMode::Manual);
  EXPECT_EQ(workbook.stored_active_sheet, 2u);
  // The file spells the built-in name as `_xlnm.print_area` in lower case. It must still be found
  // under its usual name, within the sheet given by `localSheetId`, and be marked as the built-in
  // one.
  auto print_area = workbook.find_name_def("Print_Area", 0);
  ASSERT_TRUE(print_area.has_value());
  EXPECT_EQ(print_area->builtin, model::BuiltinName::PrintArea);
  // Two names differ only in case. The first one wins, and the spaces around its reference are
  // trimmed.
  auto total = workbook.find_name_def("Total", std::nullopt);
  ASSERT_TRUE(total.has_value());
  EXPECT_EQ(total->refers_to, "Two!$A$1");
  // A sheet name in front of #REF! is dropped together with its quotes, so both halves of the
  // formula become a bare #REF!.
  auto broken = workbook.find_name_def("Broken", std::nullopt);
  ASSERT_TRUE(broken.has_value());
  EXPECT_EQ(broken->refers_to, "#REF!+#REF!");
  EXPECT_EQ(codes(read), (std::vector<std::string>{"xlsx.name.dropped", "xlsx.name.sheetMissing",
                                                   "xlsx.sheet.allHidden"}));
}

// The CRC-32 of an entry made wrong in both its headers.
platform::Bytes with_bad_crc(platform::Bytes bytes, std::string_view entry) {
  // The view looks into `bytes` itself. That works because the loop flips bits in place and never
  // changes the vector's size, which could move the buffer.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The entry name may also occur inside other data, so each hit counts only if a header signature
  // stands at the right distance before it. A local header has 30 bytes before the name with the
  // CRC at offset 14, and a central directory header has 46 with the CRC at offset 16. Checking
  // `at` first keeps the subtraction from wrapping below zero. Flipping one bit guarantees a value
  // different from the stored one.
  for (std::size_t at = text.find(entry); at != std::string_view::npos; at = text.find(entry, at + 1)) {
    if (at >= 30 && text.substr(at - 30, 4) == "PK\x03\x04") bytes[at - 30 + 14] ^= 1;
    if (at >= 46 && text.substr(at - 46, 4) == "PK\x01\x02") bytes[at - 46 + 16] ^= 1;
  }
  return bytes;
}

// Worksheets are inflated one at a time as they are read: the first failure is the first sheet's,
// and a stray worksheet part nothing reads is never inflated, so its damage costs nothing.
TEST(WorkbookReader, WorksheetsAreInflatedAsTheyAreRead) {
  const std::string sheet_type = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
  // The stray part has a worksheet's content type but no relationship from the workbook, so no
  // sheet leads to it. Its damaged checksum must cost no more than the warning that the part was
  // dropped.
  WorkbookFixture stray;
  stray.sheet("S", sheet_data("<row r='1'><c r='A1'><v>4</v></c></row>"))
      .part("/xl/worksheets/stray.xml", sheet_type, "<worksheet/>");
  auto read = read_workbook(with_bad_crc(stray.bytes(), "xl/worksheets/stray.xml"));
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(shown(read->workbook->cell_value_at({0, 0, 0})), "4");
  EXPECT_EQ(codes(*read), std::vector<std::string>{"xlsx.package.partDropped"});

  WorkbookFixture two;
  // Sheet A has broken markup and sheet B a wrong checksum. The error must name sheet1, which
  // shows that the second sheet's fault was not met first.
  two.sheet("A", sheet_data("<row r='1'><c r='A1'><v>1</c></row>")).sheet("B", sheet_data(""));
  read = read_workbook(with_bad_crc(two.bytes(), "xl/worksheets/sheet2.xml"));
  ASSERT_FALSE(read);
  EXPECT_TRUE(read.error().message().starts_with("xml error in /xl/worksheets/sheet1.xml")) << read.error().message();
  // A sheet that is read and damaged still refuses the file, as the container's faults do.
  read = read_workbook(with_bad_crc(stray.bytes(), "xl/worksheets/sheet1.xml"));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(), "i/o error: CRC mismatch in entry xl/worksheets/sheet1.xml");

  // The shared strings likewise: a fault of their markup before the mismatch is met first.
  struct Case {
    std::string table;
    std::string error;
  };
  // The first table is well formed, so the checksum mismatch is what stops it. In the second the
  // wrong end tag starts after `<sst>`, `<si>`, `<t>` and `a`, which is 5 + 4 + 3 + 1 = 13
  // characters, and that fault is reported although the checksum is wrong as well.
  const Case tables[] = {
      {"<sst><si><t>a</t></si></sst>", "i/o error: CRC mismatch in entry xl/sharedStrings.xml"},
      {"<sst><si><t>a</x></si></sst>",
       "xml error in /xl/sharedStrings.xml: end tag does not match its start tag at offset 13"},
  };
  for (const Case& c : tables) {
    WorkbookFixture fixture;
    fixture.shared_strings(c.table).sheet("S", sheet_data("<row r='1'><c r='A1' t='s'><v>0</v></c></row>"));
    read = read_workbook(with_bad_crc(fixture.bytes(), "xl/sharedStrings.xml"));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message(), c.error);
  }
}

// A workbook rewritten by Python's zipfile with ZIP64 forced, and more entries (folders) than a
// directory without ZIP64 can count, opens like the original.
TEST(WorkbookReader, Zip64PackagesWrittenByPythonOpen) {
  WorkbookFixture fixture;
  fixture.sheet("S", sheet_data("<row r='1'><c r='A1'><v>6</v></c><c r='B1'><f>A1*7</f></c></row>"));
  // The process id in the folder name keeps test processes that run at the same time out of each
  // other's files.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("norva_zip64_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const platform::Bytes bytes = fixture.bytes();
  std::ofstream(dir / "in.xlsx", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
  // The script copies each entry with ZIP64 fields forced on. It then adds 66000 empty entries,
  // more than the 65535 that the 16-bit count of a plain zip directory can hold. The trailing
  // slash in their names makes them folders.
  const std::string script =
      "import sys, zipfile\n"
      "src = zipfile.ZipFile(sys.argv[1])\n"
      "with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as out:\n"
      "    for info in src.infolist():\n"
      "        with out.open(info.filename, 'w', force_zip64=True) as entry:\n"
      "            entry.write(src.read(info))\n"
      "    for n in range(66000):\n"
      "        out.writestr('pad/%d/' % n, b'')\n";
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before Python opens it.
  std::ofstream(dir / "zip64.py") << script;
  const std::string command = "python3 " + (dir / "zip64.py").string() + " " + (dir / "in.xlsx").string() +
                              " " + (dir / "out.xlsx").string();
  // Needs a `python3` that the shell can find. A non-zero result means that the script failed and
  // there is no package to test.
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(dir / "out.xlsx", std::ios::binary);
  // The whole file is copied into memory here, so the folder can be removed before the workbook is
  // read. The extra parentheses keep the line from being parsed as a function declaration.
  const platform::Bytes zip64((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(dir);
  auto read = read_workbook(zip64);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(shown(read->workbook->cell_value_at({0, 0, 1})), "42");
}

// One long shared string shown by many cells: each cell reads the whole text (the reader keeps it
// once; the open benchmark measures what that saves).
TEST(CellReader, ManyCellsShowingOneSharedStringReadItWhole) {
  // 64 * 1024 is 65536 characters. The formula in A501 adds the lengths of the first and the last
  // cell that show this string, which gives 131072.
  const std::string text(64 * 1024, 'x');
  std::string rows;
  for (int row = 1; row <= 500; ++row) {
    rows += "<row r='" + std::to_string(row) + "'>";
    // Rows 1 to 499 use string 0 and row 500 uses string 1. The checks at D499 and C500 therefore
    // sit on both sides of the change, where a reader that carried the previous text on would be
    // caught.
    for (const char* col : {"A", "B", "C", "D"})
      rows += "<c r='" + std::string(col) + std::to_string(row) + "' t='s'><v>" + (row == 500 ? "1" : "0") + "</v></c>";
    rows += "</row>";
  }
  WorkbookFixture fixture;
  fixture.shared_strings("<sst><si><t>" + text + "</t></si><si><t>last</t></si></sst>")
      .sheet("S", sheet_data(rows + "<row r='501'><c r='A501'><f>LEN(A1)+LEN(D499)</f></c></row>"));
  WorkbookRead read = open(fixture);
  ASSERT_TRUE(read.workbook);
  EXPECT_EQ(read.workbook->cell_value_at({0, 0, 0}).as_text(), text);
  EXPECT_EQ(read.workbook->cell_value_at({0, 498, 3}).as_text(), text);
  EXPECT_EQ(shown(read.workbook->cell_value_at({0, 499, 2})), "'last");
  EXPECT_EQ(shown(read.workbook->cell_value_at({0, 500, 0})), "131072");
}

// The cells of a sheet go in as block writes of a batch each: a shared formula's followers, own
// formulas filled down by another program, shared strings and numbers read across the batches
// as they would cell by cell, and the formulas compute once the sheet is in.
TEST(CellReader, CellsAcrossBatchesReadAsEnteredOneByOne) {
  constexpr int kRows = 9000;  // more cells than a batch holds
  std::string rows;
  // Column A counts the rows, and B doubles A through one shared formula whose master is in B1. C
  // adds B to the C cell above it, so it holds a running total and a single wrong cell would spoil
  // every total below it. D switches between two shared strings.
  for (int row = 1; row <= kRows; ++row) {
    const std::string r = std::to_string(row);
    rows += "<row r='" + r + "'><c r='A" + r + "'><v>" + r + "</v></c>";
    rows += row == 1 ? "<c r='B1'><f t='shared' ref='B1:B" + std::to_string(kRows) + "' si='0'>A1*2</f></c>"
                     : "<c r='B" + r + "'><f t='shared' si='0'/></c>";
    // Own texts of a fill, the printed form but at every 1000th row.
    rows += "<c r='C" + r + "'><f>" + (row % 1000 == 0 ? "b" : "B") + r +
            (row == 1 ? "" : "+C" + std::to_string(row - 1)) + "</f></c>";
    rows += "<c r='D" + r + "' t='s'><v>" + std::to_string(row % 2) + "</v></c></row>";
  }
  WorkbookFixture fixture;
  fixture.shared_strings("<sst><si><t>even</t></si><si><t>odd</t></si></sst>")
      .sheet("S", sheet_data(rows));
  WorkbookRead read = open(fixture);
  ASSERT_TRUE(read.workbook);
  const model::Workbook& workbook = *read.workbook;
  EXPECT_EQ(workbook.cell_input_text({0, 4999, 1}), "=A5000*2");
  EXPECT_EQ(workbook.cell_input_text({0, 4998, 2}), "=B4999+C4998");
  // Row 3000 is one of those written with a small `b`, and the cell must give back that spelling.
  // It must not be replaced by the printed form that its neighbours have.
  EXPECT_EQ(workbook.cell_input_text({0, 2999, 2}), "=b3000+C2999");
  EXPECT_EQ(workbook.cell_input_text({0, 0, 2}), "=B1");
  // The expected total is built up beside the sheet: 2, then 6, then 12, up to 81009000 in row
  // 9000. Whole numbers of this size are exact in a double, so plain equality can be used.
  double total = 0;
  for (int row = 1; row <= kRows; ++row) {
    const std::uint32_t at = static_cast<std::uint32_t>(row - 1);
    total += 2.0 * row;
    ASSERT_EQ(workbook.cell_value_at({0, at, 1}).number(), 2.0 * row) << row;
    ASSERT_EQ(workbook.cell_value_at({0, at, 2}).number(), total) << row;
    ASSERT_EQ(workbook.cell_value_at({0, at, 3}).as_text(), row % 2 ? "odd" : "even") << row;
  }
}

// A cell past the grid ends the read with the coordinate error, whatever the cell holds.
TEST(CellReader, CellsPastTheGridAreRefused) {
  // Row numbers in the file count from one, so `kMaxRows + 1` is the first row past the grid.
  const std::string last_row = std::to_string(formula::kMaxRows + 1);
  // The three cells hold a number, a formula and a shared string. None has an address, so its row
  // comes from the `row` element alone.
  const std::string cases[] = {
      "<row r='" + last_row + "'><c><v>1</v></c></row>",
      "<row r='" + last_row + "'><c><f>1+1</f></c></row>",
      "<row r='" + last_row + "'><c t='s'><v>0</v></c></row>",
  };
  for (const std::string& row : cases) {
    SCOPED_TRACE(row);
    WorkbookFixture fixture;
    fixture.shared_strings("<sst><si><t>x</t></si></sst>")
        .sheet("S", sheet_data("<row r='1'><c r='A1'><v>5</v></c></row>" + row));
    auto read = read_workbook(fixture.bytes());
    ASSERT_FALSE(read);
    // The expected text is taken from the model's own error, so rewording that message does not
    // break this test. It is looked up as a part of the reader's message, which may say more
    // around it.
    const std::string refusal =
        model::ModelError::from_engine({.kind = formula::EngineError::Kind::CellOutOfRange}).message();
    EXPECT_NE(read.error().message().find(refusal), std::string::npos) << read.error().message();
  }
}

// Excel leaves a sheet name with a "・" unquoted in names and formulas.
TEST(WorkbookReader, UnquotedSheetNamesAsExcelWritesThem) {
  // The unquoted name is used once in a defined name and once in a cell formula, so both places
  // must accept it.
  WorkbookFixture fixture;
  fixture.sheet("データ・一覧", sheet_data("<row r='1'><c r='A1'><v>5</v></c></row>"))
      .sheet("Two", sheet_data("<row r='1'><c r='A1'><f>Total*2</f></c><c r='B1'><f>データ・一覧!A1+1</f></c></row>"))
      .workbook_xml("<definedNames><definedName name='Total'>データ・一覧!$A$1</definedName></definedNames>");
  WorkbookRead read = open(fixture);
  ASSERT_TRUE(read.workbook);
  EXPECT_EQ(codes(read), std::vector<std::string>{});
  // The name is printed back with quotes, although the file has none. The values show that both
  // references reach the cell holding 5: 5 * 2 = 10 through the name and 5 + 1 = 6 directly.
  EXPECT_EQ(read.workbook->find_name_def("Total", std::nullopt)->refers_to, "'データ・一覧'!$A$1");
  EXPECT_EQ(shown(read.workbook->cell_value_at({1, 0, 0})), "10");
  EXPECT_EQ(shown(read.workbook->cell_value_at({1, 0, 1})), "6");
}

// Names a file may carry but the model cannot hold are repaired, and formulas follow them.
TEST(WorkbookReader, InvalidSheetNamesAreRepairedAndReferencesFollow) {
  struct Case {
    std::string written;
    std::string reference;
    std::string repaired;
  };
  // Characters that a sheet name cannot hold become underscores, one for each, as do apostrophes
  // at either end. A name of 40 characters is cut to 31. Inside a quoted reference an apostrophe
  // is doubled, so `'quoted'` is written with three on each side. `Taken_` is valid and must come
  // through unchanged.
  const Case cases[] = {
      {"Q1:Q2", "'Q1:Q2'!A1", "Q1_Q2"},
      {"a[b]*?/\\", "'a[b]*?/\\'!A1", "a_b_____"},
      {"'quoted'", "'''quoted'''!A1", "_quoted_"},
      {std::string(40, 'x'), std::string(40, 'x') + "!A1", std::string(31, 'x')},
      {"Taken_", "'Taken_'!A1", "Taken_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    WorkbookFixture fixture;
    fixture.sheet(c.written, sheet_data("<row r='1'><c r='A1'><v>4</v></c></row>"))
        .sheet("Use", sheet_data("<row r='1'><c r='A1'><f>" + c.reference + "*2</f></c></row>"));
    WorkbookRead read = open(fixture);
    ASSERT_TRUE(read.workbook);
    EXPECT_EQ(read.workbook->engine.sheet_name(0), c.repaired);
    // The first sheet holds 4, so the result 8 shows that the formula still points to that sheet
    // after its name was changed.
    EXPECT_EQ(shown(read.workbook->cell_value_at({1, 0, 0})), "8");
  }
  WorkbookFixture clash;
  // Repairing `A:B` gives `A_B`, which the next sheet already has. The valid name stays with its
  // owner and the repaired one gets a number, so the formula must follow to `A_B (2)` and not to
  // the sheet that really is called `A_B`.
  clash.sheet("A:B", "").sheet("A_B", "").sheet("Use", sheet_data("<row r='1'><c r='A1'><f>'A:B'!A1</f></c></row>"));
  WorkbookRead read = open(clash);
  ASSERT_TRUE(read.workbook);
  EXPECT_EQ(read.workbook->engine.sheet_name(0), "A_B (2)");
  EXPECT_EQ(read.workbook->cell_input_text({2, 0, 0}), "='A_B (2)'!A1");
  ASSERT_EQ(codes(read), std::vector<std::string>{"xlsx.sheet.renamed"});
  EXPECT_EQ(read.warnings[0].text,
            "sheet \"A:B\" renamed to \"A_B (2)\": invalid or repeated name");
}

}  // namespace
}  // namespace norva::xlsx

namespace norva::xlsx {
namespace {

using testing::sheet_data;
using testing::WorkbookFixture;

// A loopback listener that no read may ever contact.
class Tripwire {
 public:
  // The port is left at zero, so the system picks a free one, and `getsockname` reads it back for
  // the address in `url_`. The socket does not block, which `contacted` relies on.
  Tripwire() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 8);
    // `getsockname` takes the size of the buffer through this variable, so it must be set before
    // the call.
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    url_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/book.xlsx";
  }
  // The object owns the descriptor and closes it here. A copy would close the same descriptor a
  // second time.
  ~Tripwire() { ::close(fd_); }
  const std::string& url() const { return url_; }
  // Connections are completed by the system and wait in the queue, so asking once after the read
  // is enough to notice one. With an empty queue `accept` fails at once instead of waiting. A call
  // takes one connection out of the queue, so the answer can change between calls.
  bool contacted() const {
    const int peer = ::accept(fd_, nullptr, nullptr);
    if (peer < 0) return false;
    ::close(peer);
    return true;
  }

 private:
  int fd_ = -1;
  std::string url_;
};

TEST(HostileWorkbooks, ExternalTargetsAreNeverFetched) {
  Tripwire tripwire;
  // The listener's address is the target of the hyperlink on A1. The formula points to another
  // workbook, so the cell is expected to keep its cached 3 as a plain value.
  WorkbookFixture fixture;
  fixture
      .sheet("Here",
             sheet_data("<row r='1'><c r='A1'><f>[1]Sheet1!A1+1</f><v>3</v></c></row>") +
                 "<hyperlinks><hyperlink ref='A1' r:id='rIdL'/></hyperlinks>")
      .workbook_xml("<externalReferences><externalReference r:id='rIdX'/></externalReferences>")
      .workbook_rel("rIdX", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/externalLink",
                    "externalLinks/externalLink1.xml")
      .part("/xl/externalLinks/externalLink1.xml",
            "application/vnd.openxmlformats-officedocument.spreadsheetml.externalLink+xml",
            "<externalLink xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'/>")
      .sheet_rel(0, "rIdL", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink",
                 tripwire.url(), true);
  auto read = read_workbook(fixture.bytes());
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(read->workbook->cell_input_text({0, 0, 0}), "3");
  EXPECT_FALSE(tripwire.contacted());
}

TEST(HostileWorkbooks, ClaimsInTheFileNeverSizeAnAllocation) {
  std::string cols;
  // Each of the 2000 elements claims columns up to 4294967295. Keeping a record for every claimed
  // column would exhaust memory, so the range has to be limited to the grid.
  for (int i = 0; i < 2000; ++i) cols += "<col min='1' max='4294967295' width='3' customWidth='1'/>";
  // 400 unknown elements nested in one another test the limit on depth. This sheet must be
  // refused.
  std::string deep;
  for (int i = 0; i < 400; ++i) deep += "<x>";
  for (int i = 0; i < 400; ++i) deep += "</x>";
  struct Case {
    std::string body;
    bool opens;
  };
  // A single cell in the last corner of the grid is valid and must open, whatever `dimension` and
  // `spans` claim. Row 4294967295 is accepted while it is empty, but with `hidden` it has
  // something to store in a place that does not exist, and the file is refused. The last index is
  // the largest 64-bit number, and the workbook has no string table at all, yet it opens.
  const Case cases[] = {
      {"<dimension ref='A1:XFD1048576'/>" +
           sheet_data("<row r='1048576' spans='1:16384'><c r='XFD1048576'><v>1</v></c></row>"),
       true},
      {sheet_data("<row r='4294967295'/>"), true},
      {sheet_data("<row r='4294967295' hidden='1'/>"), false},
      {"<cols>" + cols + "</cols>", true},
      {deep, false},
      {sheet_data("<row r='1'><c r='A1' t='s'><v>18446744073709551615</v></c></row>"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 120));
    WorkbookFixture fixture;
    fixture.sheet("S", c.body);
    auto read = read_workbook(fixture.bytes());
    EXPECT_EQ(read.has_value(), c.opens) << (read ? "" : read.error().message());
  }
}

TEST(HostileWorkbooks, EntitiesOfADocumentTypeAreNeverExpanded) {
  WorkbookFixture fixture;
  fixture
      .shared_strings("<?xml version='1.0'?><!DOCTYPE sst [<!ENTITY e 'EXPANDED'>]>"
                      "<sst xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'>"
                      "<si><t>a&e;b</t></si></sst>")
      .sheet("S", sheet_data("<row r='1'><c r='A1' t='s'><v>0</v></c></row>"));
  auto read = read_workbook(fixture.bytes());
  if (!read) return;  // refusing the part is as safe as not expanding
  // Just the replacement text is looked for, so the test does not fix what the reader shows in
  // place of the entity.
  EXPECT_EQ(read->workbook->cell_input_text({0, 0, 0}).find("EXPANDED"), std::string::npos);
}

}  // namespace
}  // namespace norva::xlsx

namespace norva::xlsx {
namespace {

// Enough formulas for the parse to run on the pool, with shared masters and followers, array
// anchors, failures and table-free structured references among them.
TEST(ParallelParse, OneAndManyThreadsReadTheSameWorkbook) {
  std::string rows;
  // Every hundred rows a new shared formula starts, with its master in row 1, 101, 201 and so on.
  // Rows divisible by 100 already carry the next index: row 100 names index 1, whose master is in
  // row 101, and row 3000 names index 30, which has no master. Every 500th row adds a formula that
  // cannot be parsed, and every 700th an array formula over three rows.
  for (int r = 1; r <= 3000; ++r) {
    const std::string n = std::to_string(r);
    rows += "<row r='" + n + "'><c r='A" + n + "'><v>" + n + "</v></c>";
    rows += "<c r='B" + n + "'><f>A" + n + "*2+SUM(A1:A" + n + ")</f></c>";
    if (r % 100 == 1) rows += "<c r='C" + n + "'><f t='shared' ref='C" + n + ":C" + std::to_string(r + 99) +
                              "' si='" + std::to_string(r / 100) + "'>B" + n + "-1</f></c>";
    else rows += "<c r='C" + n + "'><f t='shared' si='" + std::to_string(r / 100) + "'/></c>";
    if (r % 500 == 0) rows += "<c r='D" + n + "'><f>SUM(</f><v>9</v></c>";
    if (r % 700 == 0) rows += "<c r='E" + n + "'><f t='array' ref='E" + n + ":E" + std::to_string(r + 2) +
                              "'>_xlfn.SEQUENCE(3)</f></c>";
    rows += "</row>";
  }
  testing::WorkbookFixture fixture;
  fixture.sheet("S", testing::sheet_data(rows));
  const std::optional<WorkbookRead> b = read_on_one_and_many(fixture.bytes());
  ASSERT_TRUE(b);
  // Row 2999 belongs to the group that starts in row 2901, so the master's `B2901-1` must have
  // moved down 98 rows.
  EXPECT_EQ(b->workbook->cell_input_text({0, 2998, 2}), "=B2999-1");
}

}  // namespace
}  // namespace norva::xlsx

namespace norva::xlsx {
namespace {

TEST(WorkbookReader, ChartSheetsOpenAsSheetsAndOtherPartsAreReported) {
  // Neither chart sheet leads to a chart: the first has no drawing, and the second names a
  // relationship that is not set up here. Both still take their place in the sheet order, so Data
  // remains at index 1.
  testing::WorkbookFixture fixture;
  fixture.chart_sheet("Chart1", "<sheetPr/>")
      .sheet("Data", testing::sheet_data("<row r='1'><c r='A1'><v>1</v></c></row>"))
      .chart_sheet("Chart2", "<drawing r:id='rId9'/>")
      .part("/xl/calcChain.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml",
            "<calcChain/>")
      .workbook_xml("");
  auto read = read_workbook(fixture.bytes());
  ASSERT_TRUE(read.has_value()) << read.error().message();
  const model::Workbook& workbook = *read->workbook;
  EXPECT_TRUE(workbook.sheet_model(0).chart_sheet);
  EXPECT_FALSE(workbook.sheet_model(1).chart_sheet);
  EXPECT_TRUE(workbook.sheet_model(2).chart_sheet);
  std::vector<std::string> texts;
  for (const auto& warning : read->warnings) texts.push_back(warning.text);
  // The warnings must come in this order, the sheets first and the dropped part after them.
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "chart sheet \"Chart1\" has no chart", "chart sheet \"Chart2\" has no chart",
                       "part /xl/calcChain.xml (application/vnd.openxmlformats-officedocument."
                       "spreadsheetml.calcChain+xml) dropped"}));
}

}  // namespace
}  // namespace norva::xlsx

namespace norva::xlsx {
namespace {

TEST(WorksheetReader, MergesKeepTheFirstOfOverlappingOnesAndNameTheRest) {
  struct Case {
    std::vector<std::string> refs;
    std::size_t kept;
    std::string refused;
  };
  std::vector<std::string> many;
  // 40000 merges that do not touch must all be kept, so an overlap check that compares each one
  // with all the others would be slow here.
  for (int r = 1; r <= 40000; ++r) many.push_back("A" + std::to_string(r) + ":C" + std::to_string(r));
  // A1 is a single cell and merges nothing. B2:C3 shares B2 with the kept A1:B2. The range written
  // with dollar signs shares no cell with a kept range and is refused all the same. That leaves
  // A1:B2 and D1:E1. Corners in reverse order, as in B2:A1, are accepted.
  const Case cases[] = {
      {{"A1", "A1:B2", "B2:C3", "$A$3:B4", "D1:E1"}, 2, "A1, B2:C3, $A$3:B4"},
      {{"B2:A1", "C1:D2"}, 2, ""},
      {many, 40000, ""},
  };
  for (const Case& c : cases) {
    std::string body = "<mergeCells>";
    for (const std::string& ref : c.refs) body += "<mergeCell ref='" + ref + "'/>";
    testing::WorkbookFixture fixture;
    fixture.sheet("S", body + "</mergeCells>");
    auto read = read_workbook(fixture.bytes());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->workbook->sheet_model(0).merges.size(), c.kept);
    if (c.refused.empty()) {
      EXPECT_TRUE(read->warnings.empty());
    } else {
      // All refused ranges are gathered into one warning, listed as the file writes them and in
      // its order.
      ASSERT_EQ(read->warnings.size(), 1u);
      EXPECT_EQ(read->warnings[0].params.at("ranges"), c.refused);
    }
  }
}

}  // namespace
}  // namespace norva::xlsx

namespace norva::xlsx {
namespace {

// The sheet's cells over several batches, with every element that changes the workbook among
// and after them: one thread and several read the same workbook and warnings.
TEST(WorksheetReader, OneAndManyThreadsReadEverySheetElementAlike) {
  std::string rows;
  for (int r = 1; r <= 7000; ++r) {
    const std::string n = std::to_string(r);
    // The first matching condition decides, so row 6000, divisible by 3 and by 5, gets the height
    // and is not hidden. Row 7000 is not divisible by 3 and is hidden, which is what the checks
    // below look at.
    const std::string attrs = r % 3 == 0   ? " ht='21' customHeight='1'"
                              : r % 5 == 0 ? " s='1' customFormat='1' hidden='1'"
                              : r % 7 == 0 ? " outlineLevel='2' collapsed='1'"
                                           : "";
    rows += "<row r='" + n + "'" + attrs + "><c r='A" + n + "' s='" + std::to_string(r % 2) + "'><v>" + n +
            "</v></c><c r='B" + n + "' t='s'><v>" + std::to_string(r % 2) + "</v></c><c r='C" + n +
            "'><f>A" + n + "*2</f></c>";
    // Records a reader may meet among the cells: each changes the workbook in its place.
    if (r == 4000) rows += "<c r='D4000' t='str'><v>x</v></c><sheetPr><tabColor rgb='FF00FF00'/><outlinePr summaryBelow='0'/></sheetPr>";
    rows += "</row>";
  }
  // Of the three merges, the second shares F2 with the first and the third is no range, so one
  // remains. A tab colour appears before the cells, among them and again at the very end, which
  // makes the result depend on the elements being applied in document order.
  const std::string body =
      "<sheetPr><tabColor rgb='FFFF0000'/></sheetPr><dimension ref='A1:C7000'/>"
      "<sheetViews><sheetView showGridLines='0' zoomScale='150' topLeftCell='B3'>"
      "<pane xSplit='1' ySplit='2' topLeftCell='C5' state='frozen'/></sheetView></sheetViews>"
      "<sheetFormatPr defaultRowHeight='16' defaultColWidth='10'/>"
      "<cols><col min='1' max='2' width='20' customWidth='1'/><col min='4' max='4' hidden='1' style='1'/></cols>" +
      sheet_data(rows) +
      "<sheetProtection sheet='1' formatCells='0'/>"
      "<autoFilter ref='A1:C7000'><filterColumn colId='0'><filters><filter val='2'/></filters></filterColumn></autoFilter>"
      "<mergeCells><mergeCell ref='E1:F2'/><mergeCell ref='F2:G3'/><mergeCell ref='bad'/></mergeCells>"
      "<conditionalFormatting sqref='A1:A7000'><cfRule type='cellIs' operator='greaterThan' priority='1'>"
      "<formula>100</formula></cfRule></conditionalFormatting>"
      "<dataValidations><dataValidation type='whole' sqref='B1'><formula1>1</formula1></dataValidation></dataValidations>"
      "<hyperlinks><hyperlink ref='A2' location='S!A1' display='top'/></hyperlinks>"
      "<rowBreaks><brk id='10'/><brk id='6000'/></rowBreaks><colBreaks><brk id='3'/></colBreaks>"
      "<picture r:id='rIdP'/><oleObjects/><tabColor rgb='FF0000FF'/>";
  WorkbookFixture fixture;
  fixture.shared_strings("<sst><si><t>even</t></si><si><t>odd</t></si></sst>")
      .styles("<styleSheet><fonts><font/><font><b/></font></fonts><fills><fill/><fill/></fills><borders><border/></borders>"
              "<cellXfs><xf/><xf fontId='1'/></cellXfs></styleSheet>")
      .sheet("S", body);
  const std::optional<WorkbookRead> b = read_on_one_and_many(fixture.bytes());
  ASSERT_TRUE(b);
  const model::Workbook& workbook = *b->workbook;
  EXPECT_EQ(workbook.sheet_model(0).row_info(5999).height, 21.0);
  EXPECT_TRUE(workbook.sheet_model(0).row_info(6999).hidden);
  EXPECT_EQ(workbook.cell_input_text({0, 6999, 2}), "=A7000*2");
  EXPECT_EQ(workbook.cell_input_text({0, 3999, 3}), "x");
  EXPECT_EQ(workbook.sheet_model(0).merges.size(), 1u);
  EXPECT_EQ(workbook.sheet_model(0).view.frozen_rows, 2u);
  // Both reads were compared on their `texts` as well. This makes sure that there were some, as
  // two empty lists would be equal too.
  EXPECT_FALSE(b->texts.empty());
}

// Rows as LibreOffice writes them, every attribute spelled out, and its logicals as TRUE() and
// FALSE() formulas: each attribute counts once, by its first spelling, and the logicals stay
// formulas, shown and saved as such. Beside them a column where the same texts come back every
// other row, one of them reading a cell relative to its own.
TEST(WorksheetReader, RowsAndLogicalsAsLibreOfficeWritesThem) {
  // Holds the attributes of one kind of row beside what must be read from them. `height` is empty
  // where the row is to have no height of its own.
  struct Row {
    std::string attrs;
    std::optional<double> height;
    bool hidden, styled;
    int level;
    bool collapsed;
  };
  // A height counts only with a true `customHeight`, and a style only with a true `customFormat`.
  // In the third kind `x:ht` comes before `ht`, so 40 is used, and the first `hidden` wins. Level
  // 9 is brought down to 7, while 300 ends as 0. In the last kind the negative height is ignored,
  // and ` 1 ` with spaces still counts as true.
  const Row kinds[] = {
      {"customFormat='false' ht='15' hidden='false' customHeight='false' outlineLevel='0' collapsed='false'",
       std::nullopt, false, false, 0, false},
      {"customFormat='true' s='1' ht='24.5' hidden='true' customHeight='true' outlineLevel='3' collapsed='true'",
       24.5, true, true, 3, true},
      {"x:ht='40' ht='30' customHeight='on' hidden='false' hidden='true' outlineLevel='9'", 40.0, false, false, 7,
       false},
      {"ht='-1' customHeight='1' outlineLevel='300' s='1' customFormat='0' collapsed=' 1 '", std::nullopt, false,
       false, 0, true},
  };
  std::string rows;
  const int count = 3000;
  // Column B switches between the two logicals and column C between `A1` and `$A$1*2`. The odd
  // rows all contain the same text `A1`, so it must stay A1 in each of them and not move down with
  // the row.
  for (int r = 1; r <= count; ++r) {
    const std::string n = std::to_string(r);
    rows += "<row r='" + n + "' " + kinds[r % 4].attrs + "><c r='A" + n + "' s='0' t='n'><v>" + n +
            "</v></c><c r='B" + n + "' s='0' t='b'><f aca='false'>" + (r % 2 ? "TRUE()" : "FALSE()") +
            "</f><v>" + (r % 2 ? "1" : "0") + "</v></c><c r='C" + n + "'><f>" + (r % 2 ? "A1" : "$A$1*2") +
            "</f></c></row>";
  }
  WorkbookFixture fixture;
  fixture.styles("<styleSheet><fonts><font/><font><b/></font></fonts><fills><fill/><fill/></fills><borders><border/></borders>"
                 "<cellXfs><xf/><xf fontId='1'/></cellXfs></styleSheet>")
      .sheet("S", "<sheetData>" + rows + "</sheetData>");
  const std::optional<WorkbookRead> b = read_on_one_and_many(fixture.bytes());
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->warnings.empty()) << ::testing::PrintToString(codes(*b));
  const model::Workbook& workbook = *b->workbook;
  // The first four rows cover each kind once. The others lie in the middle and at the end of the
  // sheet, where later parts of the work are read.
  for (std::uint32_t row : {0u, 1u, 2u, 3u, 1501u, 2998u, 2999u}) {
    SCOPED_TRACE(row);
    // `row` counts from zero here, while the rows were written with numbers from one, hence the
    // added 1. For the same reason `odd` is true for an even `row`: row 0 is row 1 of the file.
    const Row& kind = kinds[(row + 1) % 4];
    const model::RowInfo info = workbook.sheet_model(0).row_info(row);
    EXPECT_EQ(info.height, kind.height);
    EXPECT_EQ(info.hidden, kind.hidden);
    EXPECT_EQ(info.style.has_value(), kind.styled);
    EXPECT_EQ(info.outline_level, kind.level);
    EXPECT_EQ(info.collapsed, kind.collapsed);
    const bool odd = row % 2 == 0;
    EXPECT_EQ(workbook.cell_input_text({0, row, 1}), odd ? "=TRUE()" : "=FALSE()");
    EXPECT_EQ(shown(workbook.cell_value_at({0, row, 1})), odd ? "TRUE" : "FALSE");
    EXPECT_EQ(workbook.cell_input_text({0, row, 2}), odd ? "=A1" : "=$A$1*2");
    EXPECT_EQ(shown(workbook.cell_value_at({0, row, 2})), odd ? "1" : "2");
  }
  auto saved = write_workbook(workbook, nullptr);
  ASSERT_TRUE(saved) << saved.error().message();
  const std::string part = testing::part_text(*saved, "/xl/worksheets/sheet1.xml");
  // The saved logicals must keep both the formula and the boolean type with its cached 1 or 0.
  // Saving them as plain values would lose the formula.
  for (std::string_view cell : {R"(<c r="B3" t="b"><f>TRUE()</f><v>1</v></c>)",
                                 R"(<c r="B3000" t="b"><f>FALSE()</f><v>0</v></c>)",
                                 R"(<c r="C2999"><f>A1</f><v>1</v></c>)", R"(<c r="C3000"><f>$A$1*2</f><v>2</v></c>)"})
    EXPECT_NE(part.find(cell), std::string::npos) << cell;
}

// A fault deep in a part, past the batches read before it: the same error for one thread and
// several, the first in document order when a later batch holds another.
TEST(WorksheetReader, AFaultInTheMiddleOfAPartEndsTheReadWithItsError) {
  // Writes the rows from `first` to `last`, both included, with two cells each. The cases use it
  // to place thousands of good rows before and after a fault.
  const auto rows = [](int first, int last) {
    std::string out;
    for (int r = first; r <= last; ++r) {
      const std::string n = std::to_string(r);
      out += "<row r='" + n + "'><c r='A" + n + "'><v>" + n + "</v></c><c r='B" + n + "'><v>1</v></c></row>";
    }
    return out;
  };
  const std::string off_grid = "<row r='" + std::to_string(formula::kMaxRows + 1) + "'><c><v>1</v></c></row>";
  const std::string bad_tag = "<row r='9001'><c r='A9001'><v>1</x></c></row>";
  struct Case {
    std::string data;
    std::string error;
  };
  // The offsets count from the start of the sheet part, so a change to the wrapping that the
  // fixture adds moves them. Rows with four-digit numbers take 73 characters, and the first case
  // has 3000 more of them before the bad tag than the third: 652769 - 433769 = 219000 = 3000 * 73.
  // The second and third cases hold the same two faults in opposite order, and the earlier one
  // must be reported.
  const Case cases[] = {
      {rows(1, 9000) + bad_tag + rows(9002, 12000), "xml error in /xl/worksheets/sheet1.xml: end tag does not match its start tag at offset 652769"},
      {rows(1, 6000) + off_grid + rows(6001, 16000) + bad_tag, "cell coordinate out of range"},
      {rows(1, 6000) + bad_tag + rows(6001, 16000) + off_grid, "xml error in /xl/worksheets/sheet1.xml: end tag does not match its start tag at offset 433769"},
      {rows(1, 6000) + "<row r='6001'><c r='A6001'><v>1</v></c>" + off_grid + "</row>" + rows(6002, 9000), "cell coordinate out of range"},
  };
  platform::WorkerPool one(1);
  platform::WorkerPool many(4);
  for (const Case& c : cases) {
    WorkbookFixture fixture;
    fixture.sheet("S", sheet_data(c.data));
    const platform::Bytes bytes = fixture.bytes();
    // The shared helper is of no use here because it expects both reads to succeed. Both results
    // are checked against the fixed text and not just against each other, so an error that is
    // wrong in the same way on both pools would still be noticed.
    auto a = read_workbook(bytes, &one);
    auto b = read_workbook(bytes, &many);
    ASSERT_FALSE(a.has_value());
    ASSERT_FALSE(b.has_value());
    EXPECT_EQ(a.error().message(), c.error);
    EXPECT_EQ(b.error().message(), c.error);
  }
}

}  // namespace
}  // namespace norva::xlsx
