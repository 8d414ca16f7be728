// Auto filters and sort states: every filter kind and key written and read back record for
// record, the file spellings of the writer, the reader's cases from hand-made parts, and the
// Excel-made filter files read with their hidden rows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "excel_files.hpp"
#include "norva/fmt_ooxml/package.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/model_sheet/snapshot_json.hpp"
#include "norva/model_sheet/sortfilter_json.hpp"
#include "norva/model_sheet/sortfilter_workbook.hpp"
#include "norva/model_sheet/table_list.hpp"
#include "norva/model_sheet/tables.hpp"
#include "norva/xlsx/read.hpp"
#include "norva/xlsx/workbook_writer.hpp"
#include "workbook_fixture.hpp"
#include "saved_package.hpp"

namespace norva::xlsx {
namespace {

using testing::snapshot_text;
using testing::part_text;

using model::Criterion;
using model::FilterOperator;
using testing::WorkbookFixture;

// Turns a filter into one string, so a single comparison covers all that the JSON writer puts out
// and a failure shows both sides in full. "none" cannot be confused with a filter, whose JSON
// starts with a brace.
std::string filter_json(const std::optional<model::AutoFilter>& filter) {
  if (!filter) return "none";
  std::string out;
  platform::json::Writer writer(out);
  model::write_auto_filter_json(writer, *filter);
  return out;
}

// The counterpart of filter_json for sort states, with the same "none" for an absent one.
std::string sort_json(const std::optional<model::SortState>& state) {
  if (!state) return "none";
  std::string out;
  platform::json::Writer writer(out);
  model::write_sort_state_json(writer, *state);
  return out;
}

// One plain RGB colour and one theme colour with a tint, so both ways of storing a colour pass
// through the differential formats.
const model::Color kRed = model::Rgb{0xC0, 0, 0};
const model::Color kAccent = model::ThemeColor{model::ThemeSlot::Accent2, 0.4};

// Two sheets and a table holding every filter kind and every kind of sort key, with their rows
// filtered as the model filters them.
std::unique_ptr<model::Workbook> filter_workbook() {
  // The checks in this function are EXPECT ones because a fatal ASSERT needs a function that
  // returns void.
  auto workbook = std::make_unique<model::Workbook>();
  model::Workbook& book = *workbook;
  // A new workbook already has sheet 0, so this one becomes the second, which holds the column
  // sort and the table.
  const formula::SheetId second = *book.add_sheet("Columns");
  const char* header[] = {"Name", "When", "Size", "Mood", "Note", "Fill", "Ink", "Icon", "None"};
  for (std::uint32_t col = 0; col < 9; ++col) EXPECT_TRUE(book.set_cell_input({0, 0, col}, header[col]));
  for (std::uint32_t row = 1; row <= 8; ++row) {
    // Rows 1 to 8 of the Name column get x, y, blank, y, x, blank, x, y, so the values filter
    // below, which lists x and the blank, has rows to pass and rows to reject.
    EXPECT_TRUE(book.set_cell_input({0, row, 0}, row % 3 == 0 ? "" : (row % 2 ? "x" : "y")));
    // The single digit after "0" gives a valid day only while the loop stays below row 10.
    EXPECT_TRUE(book.set_cell_input({0, row, 1}, "2024-03-0" + std::to_string(row)));
    EXPECT_TRUE(book.set_cell_input({0, row, 2}, std::to_string(row * 10)));
    EXPECT_TRUE(book.set_cell_input({0, row, 4}, row % 2 ? "a*b and more" : "5"));
  }
  // The corners are zero-based and inclusive, first row, first column, last row, last column: 0,
  // 0, 12, 8 is A1:I13, four rows more than the data fills.
  model::AutoFilter filter{0, 0, 12, 8, {}};
  // The empty string stands for the blank cells and is written as blank="1", not as a filter
  // element. The middle value needs both XML escaping and the _x0001_ form, as a control character
  // cannot stand in XML.
  filter.columns.push_back({0, model::ValuesFilter{{"x", "a&<b>\x01", ""}}});
  // Groups of three depths, month, year and day: the parts left unset decide the dateTimeGrouping
  // written. The negative year checks that the sign survives, and the plain "7" shares the filter
  // with the groups.
  filter.columns.push_back({1, model::DateGroupsFilter{{"", "7"}, {{2024, 3, std::nullopt}, {-5, std::nullopt, std::nullopt}, {2023, 12, 31}}}});
  // Not top, percent, 5: the lowest five percent, so both flags differ from what a bare top10
  // element means.
  filter.columns.push_back({2, model::Top10Filter{false, true, 5}});
  filter.columns.push_back({3, model::DynamicValueFilter{model::DynamicFilter::Yesterday}});
  // Each operator here is stored with its literal text, while the file knows only patterns. The
  // first two values contain a star, a tilde and a question mark, which the writer must escape to
  // keep them from turning into wildcards.
  filter.columns.push_back({4, model::CustomFilter{{Criterion{FilterOperator::Contains, "a*b"},
                                                    Criterion{FilterOperator::NotContains, "~?"},
                                                    Criterion{FilterOperator::BeginsWith, "be"},
                                                    Criterion{FilterOperator::EndsWith, "nd"},
                                                    Criterion{FilterOperator::Gt, "5"},
                                                    Criterion{FilterOperator::Le, "x y"},
                                                    Criterion{FilterOperator::Ne, "q"},
                                                    Criterion{FilterOperator::Eq, ""}},
                                                   true}});
  // The flag of a colour filter selects the font colour when true and the cell fill when false.
  // Three of the four have distinct contents: a theme fill, a red font and, in the last column, no
  // colour at all.
  filter.columns.push_back({5, model::ColorFilter{kAccent, false}});
  filter.columns.push_back({6, model::ColorFilter{kRed, true}});
  filter.columns.push_back({7, model::IconFilter{8, 2}});
  filter.columns.push_back({8, model::ColorFilter{std::nullopt, false}});
  EXPECT_TRUE(model::set_filter_state(book, 0, filter));
  // The criteria must be stored first, since this step hides rows by them. The saved file then
  // carries hidden rows as well, and the read-back snapshot is compared with them in place.
  EXPECT_TRUE(model::reapply_auto_filter(book, 0));
  // The sort range starts at row index 1, giving A2:I13, because the header row is not sorted. The
  // last two flags are case sensitivity, on, and sorting columns instead of rows, off.
  model::SortState sort{1, 0, 12, 8, {}, true, false};
  // The custom list has an empty entry in the middle, which must come back from "low,,high" as
  // three entries and not two.
  sort.keys.push_back({2, false, model::SortDataKind::Auto, model::SortOnValues{}, std::vector<std::string>{"low", "", "high"}});
  sort.keys.push_back({5, true, model::SortDataKind::Auto, model::SortOnCellColor{kAccent}, std::nullopt});
  sort.keys.push_back({6, false, model::SortDataKind::Auto, model::SortOnFontColor{kRed}, std::nullopt});
  sort.keys.push_back({7, true, model::SortDataKind::Auto, model::SortOnIcon{3, 1}, std::nullopt});
  // A colour key without a colour is a state of its own and has to survive next to the key that
  // names red.
  sort.keys.push_back({8, true, model::SortDataKind::Auto, model::SortOnFontColor{std::nullopt}, std::nullopt});
  EXPECT_TRUE(model::set_sort_state(book, 0, sort));

  // With the last flag on, columns are reordered by the contents of a row, so the key's column
  // field holds a row index: 3 within B1:G5 becomes the reference B4:G4.
  model::SortState by_rows{0, 1, 4, 6, {}, false, true};
  by_rows.keys.push_back({3, true, model::SortDataKind::Auto, model::SortOnValues{}, std::nullopt});
  EXPECT_TRUE(model::set_sort_state(book, second, by_rows));
  // Rows 10 to 14 and columns 0 to 1 give A11:B15. The new table comes with an auto filter, which
  // the next two lines extend.
  model::Table table = model::new_table(1, "Stock", 10, 0, 14, 1, {"Item", "Count"});
  // A colour used nowhere else in the workbook, so the table needs a differential format of its
  // own.
  table.auto_filter->columns.push_back({0, model::ColorFilter{model::Rgb{1, 2, 3}, false}});
  table.auto_filter->columns.push_back({1, model::CustomFilter{{Criterion{FilterOperator::Ge, "3"}}, false}});
  EXPECT_TRUE(model::set_sheet_tables(book, second, {table}));
  return workbook;
}

// Filters and sort states are compared on their own before the snapshot, so a difference in them
// shows up as a short JSON string first.
TEST(Filters, EveryFilterKindAndSortKeySurvivesASaveAndTheBytesRepeat) {
  const auto workbook = filter_workbook();
  // Guards the comparisons below: if setting the filter had lost columns, both sides could agree
  // on too little.
  ASSERT_EQ(model::sheet_auto_filter(*workbook, 0)->columns.size(), 9u);
  auto bytes = write_workbook(*workbook, nullptr);
  ASSERT_TRUE(bytes) << bytes.error().message();
  // A second save of the unchanged workbook must give identical bytes, so nothing in the output
  // may depend on the time or on an unstable order.
  auto again = write_workbook(*workbook, nullptr);
  ASSERT_TRUE(again);
  EXPECT_EQ(*bytes, *again);
  auto read = read_workbook(*bytes);
  ASSERT_TRUE(read) << read.error().message();
  // The writer's own output has to be read without a single warning; each one is reported as a
  // separate failure.
  for (const std::string& text : read->texts) ADD_FAILURE() << "warning: " << text;
  EXPECT_EQ(filter_json(model::sheet_auto_filter(*read->workbook, 0)), filter_json(model::sheet_auto_filter(*workbook, 0)));
  EXPECT_EQ(sort_json(model::sheet_sort_state(*read->workbook, 0)), sort_json(model::sheet_sort_state(*workbook, 0)));
  EXPECT_EQ(sort_json(model::sheet_sort_state(*read->workbook, 1)), sort_json(model::sheet_sort_state(*workbook, 1)));
  EXPECT_EQ(filter_json(read->workbook->sheet_model(1).tables.at(0).auto_filter),
            filter_json(workbook->sheet_model(1).tables.at(0).auto_filter));
  EXPECT_EQ(snapshot_text(*read->workbook), snapshot_text(*workbook));
}

// Looks for exact text in the saved parts, attribute order included. A save and a read back alone
// would also succeed if writer and reader agreed on a wrong spelling.
TEST(Filters, PartsCarryTheFixedSpellings) {
  const auto workbook = filter_workbook();
  auto bytes = write_workbook(*workbook, nullptr);
  ASSERT_TRUE(bytes);
  const std::string sheet = part_text(*bytes, "/xl/worksheets/sheet1.xml");
  const std::string styles = part_text(*bytes, "/xl/styles.xml");
  // The dxf list: the sheet's colour filters, its colour keys, then the table's.
  EXPECT_NE(styles.find(R"(<dxfs count="4">)"), std::string::npos) << styles;
  // Values that equal the file format's defaults are left out: no operator for equals, no
  // cellColor for a fill, no descending for an ascending key. Contains "a*b" becomes "*a~*b*"; not
  // contains "~?" becomes "*~~~?*", the tilde and the question mark each getting a tilde; equals
  // blank becomes a single space. The F and G sort keys point at formats 0 and 1, already made for
  // the filters of the same colours, so they add none to the four.
  for (std::string_view piece : {
           R"(<sheetPr filterMode="1"/>)",
           R"(<autoFilter ref="A1:I13"><filterColumn colId="0"><filters blank="1"><filter val="x"/><filter val="a&amp;&lt;b&gt;_x0001_"/></filters></filterColumn>)",
           R"(<filters blank="1"><filter val="7"/><dateGroupItem year="2024" month="3" dateTimeGrouping="month"/><dateGroupItem year="-5" dateTimeGrouping="year"/><dateGroupItem year="2023" month="12" day="31" dateTimeGrouping="day"/></filters>)",
           R"(<top10 top="0" percent="1" val="5"/>)",
           R"(<dynamicFilter type="yesterday"/>)",
           R"(<customFilters and="1"><customFilter val="*a~*b*"/><customFilter operator="notEqual" val="*~~~?*"/><customFilter val="be*"/><customFilter val="*nd"/><customFilter operator="greaterThan" val="5"/><customFilter operator="lessThanOrEqual" val="x y"/><customFilter operator="notEqual" val="q"/><customFilter val=" "/></customFilters>)",
           R"(<filterColumn colId="5"><colorFilter dxfId="0"/></filterColumn><filterColumn colId="6"><colorFilter dxfId="1" cellColor="0"/></filterColumn><filterColumn colId="7"><iconFilter iconSet="4Arrows" iconId="2"/></filterColumn><filterColumn colId="8"><colorFilter dxfId="2"/></filterColumn></autoFilter>)",
           R"(<sortState ref="A2:I13" caseSensitive="1"><sortCondition descending="1" ref="C2:C13" customList="low,,high"/><sortCondition sortBy="cellColor" ref="F2:F13" dxfId="0"/><sortCondition descending="1" sortBy="fontColor" ref="G2:G13" dxfId="1"/><sortCondition sortBy="icon" ref="H2:H13" iconSet="3TrafficLights1" iconId="1"/>)",
       })
    EXPECT_NE(sheet.find(piece), std::string::npos) << piece << "\n in " << sheet;
  // Sheet part numbers start at 1 and the model's indexes at 0, so this is the sheet named
  // "Columns".
  const std::string columns = part_text(*bytes, "/xl/worksheets/sheet2.xml");
  EXPECT_NE(columns.find(R"(<sortState ref="B1:G5" columnSort="1"><sortCondition ref="B4:G4"/></sortState>)"), std::string::npos)
      << columns;
  const std::string table = part_text(*bytes, "/xl/tables/table1.xml");
  // The sheet's filters use formats 0 to 2, so the table's fill is number 3 in the one list the
  // workbook shares.
  EXPECT_NE(table.find(R"(<autoFilter ref="A11:B15"><filterColumn colId="0"><colorFilter dxfId="3"/></filterColumn>)"),
            std::string::npos)
      << table;
  const std::string book = part_text(*bytes, "/xl/workbook.xml");
  // Excel keeps the range of a sheet's auto filter in this hidden name as well. It is scoped by
  // the zero-based sheet index and repeats A1:I13 as an absolute reference.
  EXPECT_NE(book.find(R"(<definedName name="_xlnm._FilterDatabase" localSheetId="0" hidden="1">'Sheet1'!$A$1:$I$13</definedName>)"),
            std::string::npos)
      << book;
}

// One piece of worksheet XML and all that must come out of it. The name is shown with a failure.
struct ReadCase {
  std::string name;
  std::string body;    // inside <worksheet>, after the rows
  std::string filter;  // JSON of the stored auto filter, or "none"
  std::string sort;    // JSON of the stored sort state, or "none"
  // The expected warnings in order, repeats included; an empty list means the part is read
  // silently.
  std::vector<std::string> texts;
};

// Two differential formats: a red font, then a green fill.
constexpr std::string_view kDxfs =
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><dxfs count="2"><dxf><font><color rgb="FFFF0000"/></font></dxf><dxf><fill><patternFill patternType="solid"><bgColor rgb="FF00FF00"/></patternFill></fill></dxf></dxfs></styleSheet>)";

// The id is passed as text so that a case can use numbers no real column has.
std::string column(std::string_view col_id, std::string_view inner) {
  return "<filterColumn colId=\"" + std::string(col_id) + "\">" + std::string(inner) + "</filterColumn>";
}

// The reference is put in as given; the case without a range writes its element by hand.
std::string auto_filter(std::string_view ref, std::string_view inner) {
  return "<autoFilter ref=\"" + std::string(ref) + "\">" + std::string(inner) + "</autoFilter>";
}

// Wraps the corner fields and the column entries in the form filter_json produces.
std::string values_json(std::string_view range, std::string_view columns) {
  return "{" + std::string(range) + ",\"columns\":[" + std::string(columns) + "]}";
}

// A filter without columns is written with no "columns" field at all, hence a separate helper.
std::string plain_json(std::string_view range) { return "{" + std::string(range) + "}"; }

// Column ids in the file count from the filter range, while the model stores sheet columns: id 2
// in C1:F10 is 2 + 2 = 4, column E. An unsupported column is dropped with a warning, but the range
// stays, so the filter is still there without it.
TEST(Filters, FiltersAndSortStatesReadFromParts) {
  const std::string c_to_f = R"("r0":0,"c0":2,"r1":9,"c1":5)";
  const std::string a_to_c = R"("r0":0,"c0":0,"r1":9,"c1":2)";
  // Warnings name the sheet's column by letter, so id 2 of a range that starts at C is reported as
  // E.
  const std::string unsupported_e = R"(sheet "S": unsupported filter of column E dropped (time groups or other dynamic filters))";
  const std::string unsupported_a = R"(sheet "S": unsupported filter of column A dropped (time groups or other dynamic filters))";
  // Each dropped sort key gives this text once. In the case with every kind of key three fail: "Q"
  // is no range, format 7 does not exist, and Z lies outside A2:D50. A key whose format exists but
  // has no fill, such as format 0 under cellColor, is kept without a colour.
  const std::string bad_sort = R"(sheet "S": unsupported sort condition dropped)";
  // In these cases the blank option is added after the listed values, a day is ignored when the
  // grouping says month, and entries of a custom list are trimmed but kept when empty. "*a~*c" is
  // read as ends with "a*c", while "*a*c*" has a bare inner star and so stays an equals pattern.
  // Id 4294967295 is the largest 32-bit number: added to first column 1 in 32 bits it would wrap
  // to 0. The columns outside the range share one warning.
  const std::vector<ReadCase> cases = {
      {"colId counts from the range's first column",
       auto_filter("C1:F10", column("2", R"(<filters blank="1"><filter val="b"/><filter val="a"/></filters>)")),
       values_json(c_to_f, R"({"col":4,"filter":{"kind":"values","values":["b","a",""]}})"), "none", {}},
      {"date groups join the values read so far",
       auto_filter("A1:C10", column("0", R"(<filters><filter val="v"/><dateGroupItem year="2024" dateTimeGrouping="year"/><dateGroupItem year="2023" month="2" day="9" dateTimeGrouping="month"/></filters>)")),
       values_json(a_to_c, R"({"col":0,"filter":{"kind":"dateGroups","groups":[{"year":2024},{"year":2023,"month":2}],"values":["v"]}})"),
       "none", {}},
      {"an hour grouping makes the column unsupported",
       auto_filter("A1:C10", column("0", R"(<filters><dateGroupItem year="2024" month="1" day="1" hour="3" dateTimeGrouping="hour"/></filters>)")),
       plain_json(a_to_c), "none", {unsupported_a}},
      {"a bare top10 is the top ten items",
       auto_filter("A1:C10", column("1", "<top10/>")),
       values_json(a_to_c, R"({"col":1,"filter":{"kind":"top10","top":true,"percent":false,"value":10.0}})"), "none", {}},
      {"custom patterns become the literal operators",
       auto_filter("A1:C10", column("0", R"(<customFilters><customFilter val="*abc*"/><customFilter val="abc*"/><customFilter val="*a~*c"/><customFilter val="*a*c*"/><customFilter operator="notEqual" val="abc*"/><customFilter operator="lessThan" val="a~"/><customFilter val=" "/><customFilter operator="notEqual" val=" "/></customFilters>)")),
       values_json(a_to_c, R"({"col":0,"filter":{"kind":"custom","criteria":[{"op":"contains","value":"abc"},{"op":"beginsWith","value":"abc"},{"op":"endsWith","value":"a*c"},{"op":"eq","value":"*a*c*"},{"op":"ne","value":"abc*"},{"op":"lt","value":"a~"},{"op":"eq","value":""},{"op":"ne","value":""}],"and":false}})"),
       "none", {}},
      {"an unknown operator or a criterion outside customFilters is unsupported",
       auto_filter("A1:C10", column("0", R"(<customFilters><customFilter operator="like" val="a"/></customFilters>)") +
                                 column("1", R"(<customFilter val="a"/>)")),
       plain_json(a_to_c), "none",
       {unsupported_a, R"(sheet "S": unsupported filter of column B dropped (time groups or other dynamic filters))"}},
      {"a dynamic filter of another period is unsupported",
       auto_filter("C1:F10", column("2", R"(<dynamicFilter type="thisMonth"/>)")), plain_json(c_to_f), "none", {unsupported_e}},
      {"colour filters take their colour from the styles' formats",
       auto_filter("A1:C10", column("0", R"(<colorFilter dxfId="1"/>)") + column("1", R"(<colorFilter dxfId="0" cellColor="0"/>)") +
                                 column("2", R"(<colorFilter dxfId="2"/>)")),
       values_json(a_to_c, R"({"col":0,"filter":{"kind":"color","color":{"kind":"rgb","value":"00FF00"}}},)"
                           R"({"col":1,"filter":{"kind":"color","color":{"kind":"rgb","value":"FF0000"},"font":true}})"),
       "none", {R"(sheet "S": unsupported filter of column C dropped (time groups or other dynamic filters))"}},
      {"icon filters need a known set",
       auto_filter("A1:C10", column("0", R"(<iconFilter iconSet="3Flags" iconId="2"/>)") + column("1", R"(<iconFilter iconSet="9Moons"/>)")),
       values_json(a_to_c, R"({"col":0,"filter":{"kind":"icon","set":"3Flags","icon":2}})"), "none",
       {R"(sheet "S": unsupported filter of column B dropped (time groups or other dynamic filters))"}},
      {"a column holding only an extension list is unsupported; an empty one is ignored",
       auto_filter("A1:C10", column("0", R"(<extLst><ext uri="x"><filter val="no"/></ext></extLst>)") + R"(<filterColumn colId="1"/>)"),
       plain_json(a_to_c), "none", {unsupported_a}},
      {"columns outside the range are dropped",
       auto_filter("B1:C10", column("0", R"(<filters><filter val="k"/></filters>)") + column("7", R"(<filters><filter val="k"/></filters>)") +
                                 column("4294967295", R"(<filters><filter val="k"/></filters>)")),
       values_json(R"("r0":0,"c0":1,"r1":9,"c1":2)", R"({"col":1,"filter":{"kind":"values","values":["k"]}})"), "none",
       {R"(sheet "S": filter columns outside the AutoFilter range dropped)"}},
      {"an auto filter without a range warns and keeps no filter",
       R"(<autoFilter><filterColumn colId="0"><filters><filter val="k"/></filters></filterColumn></autoFilter>)", "none", "none",
       {R"(sheet "S": auto filter without a valid range dropped)"}},
      {"sort keys of every kind",
       R"(<sortState ref="A2:D50" caseSensitive="1"><sortCondition descending="1" sortBy="fontColor" ref="C2:C50"/>)"
       R"(<sortCondition sortBy="cellColor" dxfId="1" ref="B2:B50" customList=" a , ,b"/><sortCondition sortBy="icon" iconSet="5Rating" iconId="4" ref="D2:D50"/>)"
       R"(<sortCondition ref="Q"/><sortCondition ref="A2:A50" sortBy="fontColor" dxfId="7"/><sortCondition ref="A2:A50" sortBy="cellColor" dxfId="0" descending="true"/><sortCondition ref="Z2:Z50"/></sortState>)",
       "none",
       R"({"r0":1,"c0":0,"r1":49,"c1":3,"keys":[{"col":2,"ascending":false,"sortOn":{"type":"fontColor"}},)"
       R"({"col":1,"ascending":true,"sortOn":{"type":"cellColor","color":{"kind":"rgb","value":"00FF00"}},"customList":["a","","b"]},)"
       R"({"col":3,"ascending":true,"sortOn":{"type":"icon","set":"5Rating","icon":4}},)"
       R"({"col":0,"ascending":false,"sortOn":{"type":"cellColor"}}],"caseSensitive":true})",
       {bad_sort, bad_sort, bad_sort}},
      {"a sort state whose only key fails is not kept",
       R"(<sortState ref="A1:B5"><sortCondition sortBy="icon" ref="A1:A5"/></sortState>)", "none", "none", {bad_sort}},
      {"a sort key outside a column sort's rows is dropped",
       R"(<sortState ref="B1:F3" columnSort="1"><sortCondition ref="B2:F2"/><sortCondition ref="B7:F7"/></sortState>)", "none",
       R"({"r0":0,"c0":1,"r1":2,"c1":5,"keys":[{"col":1,"ascending":true}],"columnSort":true})",
       {bad_sort}},
  };
  for (const ReadCase& test : cases) {
    SCOPED_TRACE(test.name);
    // Every case gets the same two formats, so dxfId 0 and 1 resolve and anything higher is
    // missing. The body comes after sheetData, where the worksheet schema places filters and sort
    // states.
    auto read = read_workbook(WorkbookFixture().styles(std::string(kDxfs)).sheet("S", "<sheetData/>" + test.body).bytes());
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(filter_json(model::sheet_auto_filter(*read->workbook, 0)), test.filter);
    EXPECT_EQ(sort_json(model::sheet_sort_state(*read->workbook, 0)), test.sort);
    // Comparing the whole list catches an extra warning as well as a lost one.
    EXPECT_EQ(read->texts, test.texts);
  }
}

// Rows the file hides under an active filter of the sheet or of a table are hidden by it; those
// the filter passes stay hidden by the user; without filter columns hidden rows are the user's.
TEST(Filters, HiddenRowsUnderAFilterComeBackAsTheFilterLeftThem) {
  // The four data rows pair each value, drop and keep, with each state in the file, hidden and
  // visible, so every combination is covered once.
  const std::string rows =
      R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Kind</t></is></c></row>)"
      R"(<row r="2" hidden="1"><c r="A2" t="inlineStr"><is><t>drop</t></is></c></row>)"
      R"(<row r="3" hidden="1"><c r="A3" t="inlineStr"><is><t>keep</t></is></c></row>)"
      R"(<row r="4"><c r="A4" t="inlineStr"><is><t>drop</t></is></c></row>)"
      R"(<row r="5"><c r="A5" t="inlineStr"><is><t>keep</t></is></c></row>)";
  using Row = std::pair<bool, bool>;  // hidden, filtered
  // Indexes 1 to 4 are rows 2 to 5 of the file; the header at index 0 is left out because a filter
  // does not hide it.
  auto states = [](const model::Workbook& workbook) {
    std::vector<Row> out;
    for (std::uint32_t row = 1; row <= 4; ++row) {
      const model::RowInfo info = workbook.sheet_model(0).row_info(row);
      out.push_back({info.hidden, info.filtered});
    }
    return out;
  };
  auto filtered = read_workbook(
      WorkbookFixture().sheet("S", "<sheetData>" + rows + "</sheetData>" +
                                       auto_filter("A1:A5", column("0", R"(<filters><filter val="keep"/></filters>)")))
          .bytes());
  ASSERT_TRUE(filtered) << filtered.error().message();
  // Row 2 is hidden and rejected, so the filter owns it. Row 3 is hidden although "keep" passes,
  // so it counts as hidden by the user. Row 4 is visible in the file, yet "drop" is rejected and
  // it comes back hidden by the filter. Row 5 passes and stays visible.
  EXPECT_EQ(states(*filtered->workbook), (std::vector<Row>{{true, true}, {true, false}, {true, true}, {false, false}}));
  // Lifting the filter shows why the two flags are separate: rows 2 and 4 reappear, while row 3
  // stays hidden.
  ASSERT_TRUE(model::unfilter_rows(*filtered->workbook, 0, 1, 4));
  EXPECT_EQ(states(*filtered->workbook), (std::vector<Row>{{false, false}, {true, false}, {false, false}, {false, false}}));

  // The same rows under a filter range with no criteria: nothing can be rejected, so the file's
  // hidden flags are taken as they are and no row is marked as filtered.
  auto plain = read_workbook(WorkbookFixture().sheet("S", "<sheetData>" + rows + "</sheetData><autoFilter ref=\"A1:A5\"/>").bytes());
  ASSERT_TRUE(plain);
  EXPECT_EQ(states(*plain->workbook), (std::vector<Row>{{true, false}, {true, false}, {false, false}, {false, false}}));

  // A table's filter the same way.
  const std::string table =
      R"(<table xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" id="1" name="T" displayName="T" ref="A1:A5">)"
      R"(<autoFilter ref="A1:A5"><filterColumn colId="0"><filters><filter val="keep"/></filters></filterColumn></autoFilter>)"
      R"(<tableColumns count="1"><tableColumn id="1" name="Kind"/></tableColumns></table>)";
  // The table is reached through three pieces that must agree: the tablePart id in the sheet, the
  // sheet relationship with that id, and the part its target leads to.
  auto in_table = read_workbook(
      WorkbookFixture()
          .sheet("S", "<sheetData>" + rows + "</sheetData><tableParts count=\"1\"><tablePart r:id=\"t1\"/></tableParts>")
          .part("/xl/tables/table1.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml", table)
          .sheet_rel(0, "t1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/table", "../tables/table1.xml")
          .bytes());
  ASSERT_TRUE(in_table) << in_table.error().message();
  // The same result as for the sheet's own filter, including row 4, which the file shows and the
  // filter hides.
  EXPECT_EQ(states(*in_table->workbook), (std::vector<Row>{{true, true}, {true, false}, {true, true}, {false, false}}));
}

TEST(Filters, TablePartFiltersReadWithTheirOwnWarnings) {
  // Column 2 appears twice, first with values and then with top10. The expected JSON keeps the
  // first and no warning mentions the second. The sort state sits inside the auto filter here and
  // its only key has no valid reference.
  const std::string part =
      R"(<table xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" id="1" name="T" displayName="T" ref="A1:C5">)"
      R"(<autoFilter ref="A1:C5"><filterColumn colId="2"><filters><filter val="z"/></filters></filterColumn>)"
      R"(<filterColumn colId="0"><dynamicFilter type="Q1"/></filterColumn><filterColumn colId="2"><top10/></filterColumn>)"
      R"(<sortState ref="A2:C5"><sortCondition ref="nowhere"/></sortState></autoFilter>)"
      R"(<tableColumns count="3"><tableColumn id="1" name="a"/><tableColumn id="2" name="b"/><tableColumn id="3" name="c"/></tableColumns></table>)";
  // An auto filter without a reference costs the table its filter but not its place: two tables
  // are still expected.
  const std::string broken =
      R"(<table xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" id="2" name="U" displayName="U" ref="E1:E5">)"
      R"(<autoFilter/><tableColumns count="1"><tableColumn id="1" name="e"/></tableColumns></table>)";
  auto read = read_workbook(
      WorkbookFixture()
          .sheet("S", "<sheetData/><tableParts count=\"2\"><tablePart r:id=\"t1\"/><tablePart r:id=\"t2\"/></tableParts>")
          .part("/xl/tables/table1.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml", part)
          .part("/xl/tables/table2.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml", broken)
          .sheet_rel(0, "t1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/table", "../tables/table1.xml")
          .sheet_rel(0, "t2", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/table", "../tables/table2.xml")
          .bytes());
  ASSERT_TRUE(read) << read.error().message();
  const auto& tables = read->workbook->sheet_model(0).tables;
  // Fatal, because the next check indexes into the list.
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(filter_json(tables[0].auto_filter),
            R"({"r0":0,"c0":0,"r1":4,"c1":2,"columns":[{"col":2,"filter":{"kind":"values","values":["z"]}}]})");
  // Warnings from a table begin with the part's path where those of a sheet filter name the sheet.
  // They follow the order of the tables, and the filter's columns come before its sort state.
  EXPECT_EQ(read->texts, (std::vector<std::string>{
                             "/xl/tables/table1.xml: unsupported filter of column A dropped (time groups or other dynamic filters)",
                             "/xl/tables/table1.xml: unsupported sort condition dropped",
                             "/xl/tables/table2.xml: auto filter without a valid range dropped",
                         }));
  // The code and the parameters are checked apart from the text, so callers can rely on them
  // without parsing the sentence. Entry 0 belongs to the first text above.
  EXPECT_EQ(read->warnings.at(0).code, "xlsx.tableFilter.unsupportedColumn");
  EXPECT_EQ(read->warnings.at(0).params.at("column"), "A");
  EXPECT_EQ(read->warnings.at(0).params.at("part"), "/xl/tables/table1.xml");
}

// autofilter06 hides the blank rows with Excel's "not equal to one space": they come back hidden
// by the filter, and no other row is hidden.
TEST(Filters, ExcelMadeFilterFilesReadWithoutWarningsAndKeepTheirHiddenRows) {
  // Counts the files that match by name, so the test can report itself as skipped when the folder
  // is absent or has none of them.
  std::size_t seen = 0;
  for (const auto& path : testing::excel_files()) {
    const std::string name = path.filename().string();
    if (!name.starts_with("autofilter") && !name.starts_with("table")) continue;
    SCOPED_TRACE(name);
    ++seen;
    const platform::Bytes bytes = testing::file_bytes(path);
    auto read = read_workbook(bytes);
    ASSERT_TRUE(read) << read.error().message();
    // Leaving out the first letter finds both "Filter" and "filter", as in
    // "xlsx.tableFilter.unsupportedColumn". Warnings about other matters are allowed.
    for (const ooxml::ImportWarning& warning : read->warnings)
      EXPECT_EQ(warning.code.find("ilter"), std::string::npos) << warning.text;
    // The hidden rows are taken from the raw XML by text search, so the expected list does not
    // come from the reader under test.
    const std::string sheet = part_text(bytes, "/xl/worksheets/sheet1.xml");
    std::vector<std::uint32_t> hidden_in_file;
    // The space after "<row" keeps other elements that start the same way, such as rowBreaks, out
    // of the scan.
    for (std::size_t at = sheet.find("<row "); at != std::string::npos; at = sheet.find("<row ", at + 1)) {
      const std::string tag = sheet.substr(at, sheet.find('>', at) - at);
      if (tag.find(R"(hidden="1")") == std::string::npos) continue;
      // Adding 3 steps over the characters r=" to the first digit, and stoul stops at the closing
      // quote. The file counts rows from 1 and the model from 0, so r="12" becomes 11.
      const std::size_t r = tag.find(R"(r=")") + 3;
      hidden_in_file.push_back(static_cast<std::uint32_t>(std::stoul(tag.substr(r))) - 1);
    }
    std::vector<std::uint32_t> hidden_read;
    read->workbook->sheet_model(0).rows().for_each_line(
        [&](std::uint32_t row, const model::RowInfo& info) {
          if (!info.hidden) return;
          hidden_read.push_back(row);
          // A row hidden but not marked as filtered would mean the reader's evaluation of the
          // criteria let it pass and took it for one the user had hidden.
          EXPECT_TRUE(info.filtered) << row;
        });
    // The lists are compared in order, which also catches rows hidden by the filter that the file
    // leaves visible.
    EXPECT_EQ(hidden_read, hidden_in_file);
    if (name == "autofilter06.xlsx") {
      // Without this the comparison above could succeed with two empty lists.
      EXPECT_FALSE(hidden_in_file.empty());
      // The file's single space is stored as an empty value, so the criterion reads as not equal
      // to blank.
      EXPECT_EQ(filter_json(model::sheet_auto_filter(*read->workbook, 0)),
                R"({"r0":0,"c0":0,"r1":50,"c1":3,"columns":[{"col":0,"filter":{"kind":"custom","criteria":[{"op":"ne","value":""}],"and":false}}]})");
    }
  }
  // Placed after the loop because the folder may hold workbooks of which none has a matching name.
  if (seen == 0) GTEST_SKIP() << "no Excel-made files at " << NORVA_EXCEL_FILES;
}

}  // namespace
}  // namespace norva::xlsx
