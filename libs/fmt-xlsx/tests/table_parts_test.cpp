// Table parts: written one per table and read back, ids and column counts repaired, formulas
// spelled with their table's name in the part and without it in the model, refusals one by one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "excel_files.hpp"
#include "norva/fmt_ooxml/package.hpp"
#include "norva/model_sheet/condfmt.hpp"
#include "norva/model_sheet/table_list.hpp"
#include "norva/model_sheet/tables.hpp"
#include "norva/model_sheet/validation.hpp"
#include "norva/xlsx/read.hpp"
#include "norva/xlsx/table_parts.hpp"
#include "norva/xlsx/workbook_writer.hpp"
#include "workbook_fixture.hpp"

namespace norva::xlsx {
namespace {

using testing::WorkbookFixture;

constexpr std::string_view kTableRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/table";

// The style element is the same for all tables built here, which is where the style name and row
// stripes checked later come from.
std::string table_xml(std::string attrs, std::string columns) {
  return R"(<table xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )" + attrs + "><tableColumns>" +
         columns + R"(</tableColumns><tableStyleInfo name="TableStyleLight9" showRowStripes="1"/></table>)";
}

// Tables given as (sheet index, part xml), each in a part of its own.
WorkbookFixture tables_fixture(const std::vector<std::pair<std::size_t, std::string>>& tables, std::size_t sheets = 1) {
  WorkbookFixture fixture;
  // Sheets are named from 1 but indexed from 0, so a table given with index 1 shows up in messages
  // as sheet "S2".
  for (std::size_t s = 0; s < sheets; ++s) fixture.sheet("S" + std::to_string(s + 1), "");
  for (std::size_t i = 0; i < tables.size(); ++i) {
    // Part names follow the position in the list, not the id attribute, so tables can repeat an id
    // and still have separate parts.
    const std::string name = "table" + std::to_string(i + 1) + ".xml";
    fixture.part("/xl/tables/" + name, "application/xml", tables[i].second)
        .sheet_rel(tables[i].first, "t" + std::to_string(i + 1), std::string(kTableRel), "../tables/" + name);
  }
  return fixture;
}

// Column ids count up from 1. Names go into the attribute as they are, so callers must pass text
// that needs no XML escaping.
std::string columns(std::initializer_list<std::string_view> names) {
  std::string out;
  std::uint32_t id = 1;
  for (std::string_view name : names)
    out += R"(<tableColumn id=")" + std::to_string(id++) + R"(" name=")" + std::string(name) + R"("/>)";
  return out;
}

// Lists tables in sheet order and, within a sheet, in stored order; the position-based checks rely
// on this.
std::vector<model::Table> all_tables(const model::Workbook& workbook) {
  std::vector<model::Table> out;
  for (const auto& [sheet, name] : workbook.sheet_ids_in_order())
    for (const model::Table& table : workbook.sheet_model(sheet).tables) out.push_back(table);
  return out;
}

// Ids that are free are kept and the rest replaced: Ta keeps 1, Tb repeats it and gets 2, Tc has
// none and gets 3, and Td keeps the largest 32-bit value.
TEST(TableParts, RepeatedZeroAndTopIdsAreRenumberedWithoutWrapping) {
  const std::string abc = columns({"A", "B"});
  auto read = read_workbook(tables_fixture({{0, table_xml(R"(id="1" name="Ta" ref="A1:B3")", abc)},
                                            {0, table_xml(R"(id="1" name="Tb" ref="D1:E3")", abc)},
                                            {1, table_xml(R"(name="Tc" ref="A1:B3")", abc)},
                                            {1, table_xml(R"(id="4294967295" name="Td" ref="D1:E3")", abc)},
                                            {1, table_xml(R"(id="4294967295" name="Te" ref="G1:H3")", abc)}},
                                           2)
                                .bytes());
  ASSERT_TRUE(read) << read.error().message();
  // The streamed text is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(read->texts.empty()) << read->texts.front();
  std::vector<std::uint32_t> ids;
  for (const model::Table& table : all_tables(*read->workbook)) ids.push_back(table.id);
  // The fifth table's id would wrap to 0 under "largest + 1"; it takes the smallest free id.
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 2, 3, 4294967295u, 4}));
}

TEST(TableParts, ColumnsRangesAndTotalsAsTheyRead) {
  auto read = read_workbook(
      tables_fixture({{0, table_xml(R"(id="1" displayName="Wide" name="x" ref="$C$5:A1" headerRowCount="2" totalsRowCount="1")",
                                    R"(<tableColumn id="1" name="Column3" totalsRowFunction="custom"/>)"
                                    R"(<tableColumn name="b_x0001_" totalsRowLabel="Sum" totalsRowFunction="sum"><totalsRowFormula>SUM(wide[b_x0001_])</totalsRowFormula></tableColumn>)")},
                      {0, table_xml(R"(id="2" name="Narrow" ref="E1:F4" totalsRowCount="0")",
                                    R"(<tableColumn id="1" name="p" totalsRowFunction="Sum"/><tableColumn id="2" name="q"/><tableColumn id="3" name="r"/>)")},
                      {0, table_xml(R"(id="3" name="NoRef" ref="A1:")", columns({"A"}))},
                      {0, "<other/>"}})
          .bytes());
  ASSERT_TRUE(read) << read.error().message();
  // The table without a range is reported ahead of the column repairs, although its part comes
  // after theirs. The fourth part, whose root is not a table, adds neither a table nor a message.
  EXPECT_EQ(read->texts, (std::vector<std::string>{
                             "/xl/tables/table3.xml: table without a range dropped",
                             R"(sheet "S1": table "Wide" has 2 columns for a 3-column range; columns fixed)",
                             R"(sheet "S1": table "Narrow" has 3 columns for a 2-column range; columns fixed)"}));
  const auto tables = all_tables(*read->workbook);
  ASSERT_EQ(tables.size(), 2u);
  const model::Table& wide = tables[0];
  // displayName is preferred to name, which is "x" here.
  EXPECT_EQ(wide.name, "Wide");
  // The corners $C$5:A1 come in reverse and with dollar signs, and are put in order as rows 0 to 4
  // and columns 0 to 2.
  EXPECT_EQ((model::CellRect{wide.r0, wide.c0, wide.r1, wide.c1}), (model::CellRect{0, 0, 4, 2}));
  // The model holds a yes or no here, so a count of 2 simply means there is a header.
  EXPECT_TRUE(wide.header_row);
  EXPECT_TRUE(wide.totals_row);
  EXPECT_EQ(wide.columns[0].totals, std::nullopt) << "custom without a formula is no total";
  EXPECT_EQ(wide.columns[1].name, "b\x01");
  // The escape is decoded in the column's name but left alone inside the formula. The table's own
  // name is removed although the formula spells it "wide".
  EXPECT_EQ(wide.columns[1].totals, (model::TotalsCell{model::TotalsCell::Custom{"SUM([b_x0001_])"}}));
  // The third column would be called Column3, but the first already has that name, so a 2 is
  // appended.
  EXPECT_EQ(wide.columns[2].name, "Column32");
  EXPECT_EQ(wide.columns[2].id, 1003u);
  const model::Table& narrow = tables[1];
  EXPECT_FALSE(narrow.totals_row);
  // The range decides the width: the surplus third column is cut off instead of the range being
  // widened.
  EXPECT_EQ(narrow.columns.size(), 2u);
  EXPECT_EQ(narrow.columns[0].totals, std::nullopt);
  EXPECT_EQ(narrow.style, "TableStyleLight9");
  EXPECT_TRUE(narrow.look.banded_rows);
  EXPECT_FALSE(narrow.look.first_column);
}

TEST(TableParts, ColumnsAddedToTablesAreBounded) {
  // Five full-width tables without a column: the first four take 16,384 columns each, the fifth
  // would pass the bound and is dropped rather than grown.
  std::vector<std::pair<std::size_t, std::string>> tables;
  for (int i = 0; i < 5; ++i) {
    // Yields A1:XFD2, A4:XFD5 and so on up to A13:XFD14. The free row between them keeps the
    // tables from overlapping, which would be refused for another reason. XFD is the last of
    // 16,384 columns.
    const std::string rows = std::to_string(3 * i + 1) + ":XFD" + std::to_string(3 * i + 2);
    tables.emplace_back(0, table_xml(R"(id="1" name="Wide)" + std::to_string(i) + R"(" ref="A)" + rows + R"(")", ""));
  }
  auto read = read_workbook(tables_fixture(tables).bytes());
  ASSERT_TRUE(read) << read.error().message();
  // The repeated id="1" adds no message, since renumbering is silent.
  ASSERT_EQ(read->texts.size(), 5u);  // four columns fixed, one table dropped
  EXPECT_EQ(read->texts.back(), R"(sheet "S1": table "Wide4" dropped (invalid table: too many missing columns))");
  const auto kept = all_tables(*read->workbook);
  ASSERT_EQ(kept.size(), 4u);
  // Checks the last table inside the bound: 4 * 16,384 = 65,536 added columns are still accepted.
  EXPECT_EQ(kept[3].columns.size(), 16384u);
  EXPECT_EQ(kept[3].columns[16383].name, "Column16384");
}

TEST(TableParts, FormulasCarryTheirTableNameOnlyInTheFile) {
  // The file form has no leading equals sign, names the table and spells out the this-row item.
  EXPECT_EQ(table_formula_to_file("=[@Amount]*2", "Table1"), "Table1[[#This Row],[Amount]]*2");
  // Bare column references gain the table's name while Other keeps its own, and the newer function
  // gets the prefix that files require.
  EXPECT_EQ(table_formula_to_file("Other[Amount]+XLOOKUP(1,[A],[B])", "Table1"),
            "Other[Amount]+_xlfn.XLOOKUP(1,Table1[A],Table1[B])");
  // Text that does not parse is handed back untouched, equals sign included.
  EXPECT_EQ(table_formula_to_file("=(", "Table1"), "=(");
  // The way back trims blanks and matches the table's name without regard to case.
  EXPECT_EQ(table_formula_from_file(" table1[[#This Row],[Amount]]*2 ", "Table1"), "[@Amount]*2");
  EXPECT_EQ(table_formula_from_file("_xlfn.XLOOKUP(1,Other[A],TABLE1[B])", "Table1"), "XLOOKUP(1,Other[A],[B])");
  // Unlike the writing direction, a formula that does not parse gives no value here, so the caller
  // has to handle that.
  EXPECT_EQ(table_formula_from_file("SUM(", "Table1"), std::nullopt);
}

// Overlap shares B2:B3 with First. The last table is alone on its sheet but is still refused,
// because table names are unique across the workbook and compared without case. Third proves that
// a refusal does not stop the tables after it.
TEST(TableParts, TablesTheModelRefusesAreDroppedOneByOne) {
  const std::string ab = columns({"A", "B"});
  auto read = read_workbook(tables_fixture({{0, table_xml(R"(id="1" name="First" ref="A1:B3")", ab)},
                                            {0, table_xml(R"(id="2" name="Overlap" ref="B2:C4")", ab)},
                                            {0, table_xml(R"(id="3" name="Third" ref="E1:F3")", ab)},
                                            {1, table_xml(R"(id="4" name="first" ref="A1:B3")", ab)}},
                                           2)
                                .bytes());
  ASSERT_TRUE(read);
  ASSERT_EQ(read->texts.size(), 2u);
  // Just the start is compared, since the text in the brackets is the model's own reason.
  EXPECT_TRUE(read->texts[0].starts_with(R"(sheet "S1": table "Overlap" dropped ()")) << read->texts[0];
  EXPECT_TRUE(read->texts[1].starts_with(R"(sheet "S2": table "first" dropped ()")) << read->texts[1];
  std::vector<std::string> names;
  for (const model::Table& table : all_tables(*read->workbook)) names.push_back(table.name);
  EXPECT_EQ(names, (std::vector<std::string>{"First", "Third"}));
}

TEST(TableParts, MissingAndBrokenParts) {
  WorkbookFixture missing;
  // The relationship exists but its target part does not. That costs one warning, which quotes the
  // target as written, and the workbook still opens.
  missing.sheet("S", "").sheet_rel(0, "t1", std::string(kTableRel), "../tables/none.xml");
  auto read = read_workbook(missing.bytes());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->texts, (std::vector<std::string>{R"(sheet "S": table ../tables/none.xml is missing)"}));
  auto broken = read_workbook(tables_fixture({{0, "<table ref=\"A1:B2\"><tableColumns>"}}).bytes());
  // XML that cannot be parsed fails the whole read, and the error must name the part so that it
  // can be found.
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().message().find("table1.xml"), std::string::npos) << broken.error().message();
}

// Other readers know only the long form of the this-row item, in every part that holds a
// formula; the model keeps the short one.
TEST(TableParts, ThisRowIsSpelledInFullInEveryWrittenPart) {
  model::Workbook workbook;
  // The numbers are first row, first column, last row and last column, so the table covers A1:B4.
  ASSERT_TRUE(model::set_sheet_tables(workbook, 0, {model::new_table(1, "Sales", 0, 0, 3, 1, {"Amount", "Unit Price"})}));
  ASSERT_TRUE(workbook.set_cell_input({0, 1, 0}, "4").has_value());
  // Cell {0, 1, 1} is B2, inside the table, where a bare [@Amount] finds its table by position.
  ASSERT_TRUE(workbook.set_cell_input({0, 1, 1}, "=[@Amount]*[@[Unit Price]]+Sales[[#Totals],[Amount]]").has_value());
  // D2 lies outside the table but on one of its rows, so this-row still has a meaning and the name
  // must be given.
  ASSERT_TRUE(workbook.set_cell_input({0, 1, 3}, "=Sales[@Amount]").has_value());
  ASSERT_TRUE(workbook.define_name({"Pick", std::nullopt, "=Sales[@Amount]", std::nullopt, false, std::nullopt}));
  model::DataValidation custom;
  // Rows 1 to 2 of column 0, that is A2:A3, which are rows of the table.
  custom.ranges = {{1, 0, 2, 0}};
  custom.kind = model::CustomValidation{"Sales[@Amount]>0"};
  ASSERT_TRUE(model::insert_validation(workbook, 0, custom));
  model::CfRule rule;
  rule.kind = model::cf::Expression{"Sales[@Amount]>1"};
  rule.ranges = {{1, 0, 2, 0}};
  ASSERT_TRUE(model::add_cf_rule(workbook, 0, std::move(rule)));
  auto bytes = write_workbook(workbook, nullptr);
  ASSERT_TRUE(bytes) << bytes.error().message();
  auto package = ooxml::open_package(*bytes);
  ASSERT_TRUE(package);
  const std::string sheet = ooxml::find_part(*package, "/xl/worksheets/sheet1.xml")->data;
  const std::string book = ooxml::find_part(*package, "/xl/workbook.xml")->data;
  // A formula inside the table is also written with the table's name, although it was entered
  // without it.
  EXPECT_NE(sheet.find("<f>Sales[[#This Row],[Amount]]*Sales[[#This Row],[Unit Price]]+Sales[[#Totals],[Amount]]</f>"),
            std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<f>Sales[[#This Row],[Amount]]</f>"), std::string::npos) << sheet;
  // The greater-than sign is escaped because the formula is XML text.
  EXPECT_NE(sheet.find("<formula1>Sales[[#This Row],[Amount]]&gt;0</formula1>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<formula>Sales[[#This Row],[Amount]]&gt;1</formula>"), std::string::npos) << sheet;
  EXPECT_NE(book.find(">Sales[[#This Row],[Amount]]</definedName>"), std::string::npos) << book;
  // A sweep for the short form catches any place in these two parts that the exact matches above
  // do not cover.
  EXPECT_EQ(sheet.find("[@"), std::string::npos);
  EXPECT_EQ(book.find("[@"), std::string::npos);
  auto read = read_workbook(*bytes);
  ASSERT_TRUE(read) << read.error().message();
  // The text does not come back quite as entered: inside its own table the name is dropped
  // throughout, even from Sales[[#Totals],[Amount]], where it was typed.
  EXPECT_EQ(read->workbook->cell_input_text({0, 1, 1}), "=[@Amount]*[@[Unit Price]]+[[#Totals],[Amount]]");
  // Outside the table the name has to stay, or the reference would point at nothing.
  EXPECT_EQ(read->workbook->cell_input_text({0, 1, 3}), "=Sales[@Amount]");
  EXPECT_EQ(read->workbook->find_name_def("Pick", std::nullopt)->refers_to, "Sales[@Amount]");
}

TEST(TableParts, WrittenTablesReadBackTheSame) {
  model::Workbook workbook;
  const formula::SheetId second = *workbook.add_sheet("Two");
  // Each table spans rows 0 to 5 and two columns from c0, so starts at 0 and 3, or 0 and 5, leave
  // them apart. Callers must pass unused ids and names, as a clash would be repaired or refused
  // and the final comparison would fail.
  auto table = [](std::uint32_t id, std::string name, std::uint32_t c0) {
    model::Table t = model::new_table(id, std::move(name), 0, c0, 5, c0 + 1, {"Amount", "Twice"});
    t.totals_row = true;
    t.columns[1].calculated_formula = "[@Amount]*2";
    t.columns[0].totals = model::TotalsCell{model::TotalsCell::Function{model::TotalsFunction::Sum}};
    // A control character cannot stand in XML as it is, so this label forces the _x0002_ escape on
    // writing and its decoding on reading.
    t.columns[1].totals = model::TotalsCell{model::TotalsCell::Label{"total\x02"}};
    t.look.first_column = true;
    return t;
  };
  ASSERT_TRUE(model::set_sheet_tables(workbook, 0, {table(1, "Alpha", 0), table(2, "Beta", 3)}));
  model::Table plain = table(3, "Gamma", 0);
  plain.header_row = false;
  // This turns off the row but leaves the columns' totals in place, so the label is still expected
  // in Gamma's part below.
  plain.totals_row = false;
  plain.style.clear();
  plain.auto_filter.reset();
  ASSERT_TRUE(model::set_sheet_tables(workbook, second, {plain, table(4, "Delta", 5)}));
  auto bytes = write_workbook(workbook, nullptr);
  ASSERT_TRUE(bytes) << bytes.error().message();
  auto package = ooxml::open_package(*bytes);
  ASSERT_TRUE(package);
  // Parts are numbered through the whole workbook, not per sheet, so the first table of the second
  // sheet is table3.xml.
  for (int n = 1; n <= 4; ++n)
    EXPECT_NE(ooxml::find_part(*package, "/xl/tables/table" + std::to_string(n) + ".xml"), nullptr) << n;
  const std::string gamma = ooxml::find_part(*package, "/xl/tables/table3.xml")->data;
  // The closing bracket is part of the match, which proves that no attribute follows
  // totalsRowShown.
  EXPECT_NE(gamma.find(R"(ref="A1:B6" headerRowCount="0" totalsRowShown="0">)"), std::string::npos) << gamma;
  EXPECT_NE(gamma.find("<calculatedColumnFormula>Gamma[[#This Row],[Amount]]*2</calculatedColumnFormula>"),
            std::string::npos);
  EXPECT_NE(gamma.find(R"(totalsRowLabel="total_x0002_")"), std::string::npos);
  auto read = read_workbook(*bytes);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_TRUE(read->texts.empty()) << read->texts.front();
  // Compares whole tables, so a new field in the model is covered as soon as its equality includes
  // it.
  EXPECT_EQ(all_tables(*read->workbook), all_tables(workbook));
}

TEST(TableParts, ExcelMadeTablesReadWithoutWarnings) {
  // Counts the files tried, so that a run without samples is marked as skipped instead of passing
  // with nothing checked.
  std::size_t seen = 0;
  for (const auto& path : testing::excel_files()) {
    if (!path.filename().string().starts_with("table")) continue;
    SCOPED_TRACE(path.filename().string());
    ++seen;
    auto read = read_workbook(testing::file_bytes(path));
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_FALSE(all_tables(*read->workbook).empty());
    // Warnings about other features of these files are tolerated. Those that count have a table
    // code or report a dropped part under the tables folder, and the code is compared first
    // because other warnings need not have a "part" entry.
    for (const ooxml::ImportWarning& warning : read->warnings)
      EXPECT_FALSE(warning.code.starts_with("xlsx.table") ||
                   (warning.code == "xlsx.package.partDropped" && warning.params.at("part").starts_with("/xl/tables/")))
          << warning.text;
  }
  if (seen == 0) GTEST_SKIP() << "no Excel-made files at " << NORVA_EXCEL_FILES;
}

}  // namespace
}  // namespace norva::xlsx
