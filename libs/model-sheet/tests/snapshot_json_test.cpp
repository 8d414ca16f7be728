/*
 * Checks the JSON form of workbook snapshots from both sides: texts are read into records, records
 * are written to text, and the results are compared as exact strings or as equal records. Small
 * helpers wrap one sheet's members in a workbook, or read and write a single record, so that a
 * case spells just the part it is about. Tables of cases pin the written form and the fault
 * messages. Further tests read the same content by several roads (cell streaming, worker threads,
 * the whole tree, objects, positional arrays) and expect one outcome. The tests share no state, so
 * they can run in any order.
 */
#include "norva/model_sheet/snapshot_json.hpp"
#include "norva/model_sheet/pivot/json.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace norva::model {
namespace {

namespace json = platform::json;

// A failed read is reported with a non-fatal EXPECT and replaced by a default snapshot, so the
// caller keeps running. A caller that goes on to index into the result has to check its sizes
// first.
WorkbookSnapshot read_ok(std::string_view text) {
  auto read = workbook_snapshot_from_json(text);
  EXPECT_TRUE(read) << text << ": " << (read ? "" : read.error().message());
  return read ? *read : WorkbookSnapshot{};
}

// The members are spliced in directly after the name, so a non-empty argument must begin with a
// comma: `,"hidden":true` gives a sheet `{"name":"S","hidden":true}`. The workbook gets a single
// empty style, while some cases use cells with style 5; reading does not check style indices
// against the list.
std::string sheet_text(std::string_view members) {
  return "{\"sheets\":[{\"name\":\"S\"" + std::string(members) + "}],\"styles\":[{}]}";
}

// Works for each record type that json::Writer can take as a value, which lets a test check one
// record without a workbook around it.
template <class T>
std::string write_one(const T& record) {
  // The writer is given this string to fill, so the string has to be declared before it and
  // returned after the value is written.
  std::string text;
  json::Writer out(text);
  out.value(record);
  return text;
}

// The reader is called with the parsed value and a ReadPath. The buffered flag chooses between the
// path made from the source text and the one made without it, so one case can be run down both.
// Parse faults and reader faults come back in the same result.
template <class Reader>
auto read_one(std::string_view text, Reader read, bool buffered = false) {
  return json::read_text(text, [&](const json::Value& value) {
    return read(value, buffered ? json::ReadPath::buffered() : json::ReadPath::text(text));
  });
}

// Texts that read and the exact text they write back.
TEST(SnapshotJson, ReadsAndWritesBack) {
  // Both members own their strings because many cases are put together at run time by the helpers,
  // whose results are temporaries.
  struct Case {
    std::string text;
    std::string written;
  };
  // What a sheet with nothing but a name is written as. The three lists and the format appear even
  // when they are empty or default; further members appear when there is something to say.
  const std::string empty_sheet =
      R"({"name":"S","cells":[],"cols":[],"rows":[],"format":{"defaultColWidth":8.43,"defaultRowHeight":15.0}})";
  // Builds the expected text, so the sheet passed in must already be in written form, with the
  // writer's key order and number style.
  auto one_sheet = [&](std::string_view sheet) {
    return "{\"sheets\":[" + std::string(sheet) + "],\"styles\":[{}]}";
  };
  // Puts the extra members just before the sheet's closing brace, at index size - 1, which is
  // after "format". It therefore suits members that are written behind the format; cases with
  // cells, cols, rows or another format spell out the full sheet.
  auto with = [&](std::string_view extra) {
    std::string sheet = empty_sheet;
    sheet.insert(sheet.size() - 1, extra);
    return one_sheet(sheet);
  };
  // The pairs fix several rules. Unknown keys are skipped, and names are case-sensitive:
  // "Sheet":false is unknown, so "sheet" stays true. An array may stop early if the values left
  // out have defaults, as ["manual"] does for calc. Records equal to their default, such as a view
  // with zoom 100, are left out again. Floating-point fields gain a fraction, 20 becoming 20.0.
  // Lists keep order and duplicates, as the row breaks 5, 5, 0 show. A variant may also come as an
  // object with null, {"manual":null}.
  const Case cases[] = {
      {R"({"sheets":[],"styles":[]})", R"({"sheets":[],"styles":[]})"},
      {" [[], []] \n", R"({"sheets":[],"styles":[]})"},
      {R"({"calc":{"mode":"manual"},"version":3,"theme":{"a":[1]},"styles":[],"sheets":[]})",
       R"({"sheets":[],"styles":[],"calc":{"mode":"manual","fullCalcOnLoad":true,"r1c1":false}})"},
      {R"({"sheets":[],"styles":[],"calc":{}})", R"({"sheets":[],"styles":[]})"},
      {R"({"sheets":[],"styles":[],"calc":["manual"]})",
       R"({"sheets":[],"styles":[],"calc":{"mode":"manual","fullCalcOnLoad":true,"r1c1":false}})"},
      {R"({"sheets":[],"styles":[],"calc":{"fullCalcOnLoad":false}})",
       R"({"sheets":[],"styles":[],"calc":{"mode":"automatic","fullCalcOnLoad":false,"r1c1":false}})"},
      {R"({"sheets":[],"styles":[],"calc":{"mode":{"manual":null}}})",
       R"({"sheets":[],"styles":[],"calc":{"mode":"manual","fullCalcOnLoad":true,"r1c1":false}})"},
      {R"({"sheets":[],"styles":[],"protection":null,"persons":[],"tableStyles":{}})",
       R"({"sheets":[],"styles":[]})"},
      {R"({"sheets":[],"styles":[],"tableStyles":{"defaultStyle":"Mine","custom":[{"name":"Mine","elements":[{"type":"headerRow"}]}]}})",
       R"({"sheets":[],"styles":[],"tableStyles":{"custom":[{"name":"Mine","elements":[{"type":"headerRow","dxf":{}}]}],"defaultStyle":"Mine"}})"},
      {R"({"sheets":[],"styles":[],"names":[{"name":"Tax","refersTo":"Sheet1!$A$1","localSheet":null,"comment":null,"builtin":null}]})",
       R"({"sheets":[],"styles":[],"names":[{"name":"Tax","refersTo":"Sheet1!$A$1"}]})"},
      {R"({"sheets":[],"styles":[],"names":[{"builtin":{"printArea":null},"hidden":true,"comment":"c","refersTo":"=1","localSheet":1,"name":"n"}]})",
       R"({"sheets":[],"styles":[],"names":[{"name":"n","localSheet":1,"refersTo":"=1","comment":"c","hidden":true,"builtin":"printArea"}]})"},
      {R"({"sheets":[],"styles":[],"names":[["Tax",null,"Sheet1!$A$1"]]})",
       R"({"sheets":[],"styles":[],"names":[{"name":"Tax","refersTo":"Sheet1!$A$1"}]})"},
      {sheet_text(""), one_sheet(empty_sheet)},
      {R"({"sheets":[["S"]],"styles":[{}]})", one_sheet(empty_sheet)},
      {sheet_text(R"(,"tabColor":null,"comment":{"deep":[[{"x":1}]]},"autoFilter":null)"),
       one_sheet(empty_sheet)},
      {sheet_text(
           R"(,"cells":[{"row":0,"col":0},[1,2],{"style":5,"input":"=A1","col":2,"row":3}])"),
       one_sheet(
           R"({"name":"S","cells":[{"row":0,"col":0},{"row":1,"col":2},{"row":3,"col":2,"input":"=A1","style":5}],"cols":[],"rows":[],"format":{"defaultColWidth":8.43,"defaultRowHeight":15.0}})")},
      {sheet_text(
           R"(,"cols":[{"col":3,"width":null,"style":null},{"col":4,"width":20,"style":0,"note":{"a":[1]}}])"),
       one_sheet(
           R"({"name":"S","cells":[],"cols":[{"col":3},{"col":4,"width":20.0,"style":0}],"rows":[],"format":{"defaultColWidth":8.43,"defaultRowHeight":15.0}})")},
      {sheet_text(
           R"(,"rows":[{"row":7,"filtered":true},{"collapsed":true,"outlineLevel":2,"hidden":true,"height":1.5,"row":8}])"),
       one_sheet(
           R"({"name":"S","cells":[],"cols":[],"rows":[{"row":7,"filtered":true},{"row":8,"height":1.5,"hidden":true,"outlineLevel":2,"collapsed":true}],"format":{"defaultColWidth":8.43,"defaultRowHeight":15.0}})")},
      {sheet_text(R"(,"format":[9,20])"),
       one_sheet(
           R"({"name":"S","cells":[],"cols":[],"rows":[],"format":{"defaultColWidth":9.0,"defaultRowHeight":20.0}})")},
      {sheet_text(R"(,"format":{"defaultRowHeight":20,"zoom":3,"defaultColWidth":9})"),
       one_sheet(
           R"({"name":"S","cells":[],"cols":[],"rows":[],"format":{"defaultColWidth":9.0,"defaultRowHeight":20.0}})")},
      {sheet_text(R"(,"view":{"zoom":150})"),
       with(
           R"(,"view":{"frozenRows":0,"frozenCols":0,"zoom":150,"showGridlines":true,"showHeadings":true})")},
      {sheet_text(R"(,"view":{"frozenRows":2,"topRow":0,"splitY":300})"),
       with(
           R"(,"view":{"frozenRows":2,"frozenCols":0,"splitY":300,"zoom":100,"showGridlines":true,"showHeadings":true})")},
      {sheet_text(R"(,"view":{})"), one_sheet(empty_sheet)},
      {sheet_text(R"(,"view":[])"), one_sheet(empty_sheet)},
      {sheet_text(R"(,"view":{"zoom":100})"), one_sheet(empty_sheet)},
      {sheet_text(R"(,"hidden":true,"veryHidden":true,"chartSheet":true)"),
       with(R"(,"hidden":true,"veryHidden":true,"chartSheet":true)")},
      {sheet_text(R"(,"merges":[[0,0,1,1],{"r0":2,"c0":0,"r1":3,"c1":1,"x":5}])"),
       with(R"(,"merges":[{"r0":0,"c0":0,"r1":1,"c1":1},{"r0":2,"c0":0,"r1":3,"c1":1}])")},
      {sheet_text(R"(,"rowBreaks":[5,5,0],"colBreaks":[3])"),
       with(R"(,"rowBreaks":[5,5,0],"colBreaks":[3])")},
      {sheet_text(R"(,"tabColor":{"kind":"rgb","value":"FF0000"})"),
       with(R"(,"tabColor":{"kind":"rgb","value":"FF0000"})")},
      {sheet_text(R"(,"outline":{"summaryBelow":false},"charts":[],"protection":null)"),
       with(R"(,"outline":{"summaryBelow":false,"summaryRight":true})")},
      {sheet_text(R"(,"outline":[])"), one_sheet(empty_sheet)},
      // Protection travels whole, the password hash included; a record with "sheet" false is
      // kept too.
      {sheet_text(R"(,"protection":{"sort":false,"Sheet":false,"password":{}})"),
       with(
           R"(,"protection":{"sheet":true,"objects":true,"scenarios":true,"formatCells":true,"formatColumns":true,"formatRows":true,"insertColumns":true,"insertRows":true,"insertHyperlinks":true,"deleteColumns":true,"deleteRows":true,"selectLockedCells":false,"selectUnlockedCells":false,"sort":false,"autoFilter":true,"pivotTables":true})")},
      {sheet_text(
           R"(,"protection":[false],"rowBreaks":[2])"),
       with(
           R"(,"rowBreaks":[2],"protection":{"sheet":false,"objects":true,"scenarios":true,"formatCells":true,"formatColumns":true,"formatRows":true,"insertColumns":true,"insertRows":true,"insertHyperlinks":true,"deleteColumns":true,"deleteRows":true,"selectLockedCells":false,"selectUnlockedCells":false,"sort":true,"autoFilter":true,"pivotTables":true})")},
      {R"({"sheets":[],"styles":[],"protection":{"lockStructure":true,"password":{"hashed":["SHA-512","aGFzaA==","c2FsdA==",100000],"legacy":52811}}})",
       R"({"sheets":[],"styles":[],"protection":{"lockStructure":true,"lockWindows":false,"password":{"legacy":52811,"hashed":{"algorithmName":"SHA-512","hashValue":"aGFzaA==","saltValue":"c2FsdA==","spinCount":100000}}}})"},
      {R"({"sheets":[],"styles":[],"protection":[]})",
       R"({"sheets":[],"styles":[],"protection":{"lockStructure":false,"lockWindows":false}})"},
  };
  // The loop goes on after a failing case, so one run shows each case that differs, with its input
  // as the label.
  for (const Case& c : cases) {
    const WorkbookSnapshot snapshot = read_ok(c.text);
    // Comparing strings rather than records is what catches a changed key order, a default that
    // starts to be written, or a number in another style.
    EXPECT_EQ(workbook_snapshot_to_json(snapshot), c.written) << c.text;
  }
}

// Every member of a sheet and of the workbook set, in written form: the text reads and is
// written back byte for byte, so the key order and what is left out stay as they are.
TEST(SnapshotJson, FullWorkbookWrittenBackByteForByte) {
  // Already in written form, with no spaces between tokens and with widths such as 12.0, since it
  // is compared byte for byte. The first sheet has just a name and the second has every sheet key,
  // so the shortest and the fullest form are both covered. The literals are joined by the
  // compiler, and their breaks mean nothing.
  const std::string text =
      R"({"sheets":[{"name":"Empty","cells":[],"cols":[],"rows":[],"format":{"defaultColWidth":8.43,)"
      R"("defaultRowHeight":15.0}},{"name":"Data","cells":[{"row":0,"col":0,"input":"Name"},)"
      R"({"row":1,"col":0,"input":"=A1","style":1}],"cols":[{"col":0,"width":12.0}],)"
      R"("rows":[{"row":1,"hidden":true}],"format":{"defaultColWidth":8.43,"defaultRowHeight":15.0},)"
      R"("tabColor":{"kind":"rgb","value":"FF0000"},"view":{"frozenRows":1,"frozenCols":0,)"
      R"("zoom":100,"showGridlines":true,"showHeadings":true},"hidden":true,"veryHidden":true,)"
      R"("merges":[{"r0":3,"c0":0,"r1":3,"c1":1}],"autoFilter":{"r0":0,"c0":0,"r1":1,)"
      R"("c1":0},"sortState":{"r0":1,"c0":0,"r1":1,"c1":0,"keys":[{"col":0,"ascending":true}]},)"
      R"("conditionalFormats":[{"id":0,"ranges":[{"r0":0,"c0":0,"r1":9,"c1":0}],)"
      R"("priority":0,"stopIfTrue":false,"kind":{"type":"containsBlanks"}}],"validations":[{"ranges":[{"r0":0,)"
      R"("c0":2,"r1":4,"c1":2}],"kind":{"type":"custom","formula":"C1>0"},"allowBlank":true,)"
      R"("showDropdown":false,"showInput":true,"showError":true,"errorStyle":"stop"}],)"
      R"("charts":[{"id":1,"name":"Chart 1","anchor":{"type":"absolute","x":0,"y":0,)"
      R"("width":5,"height":5},"chart":{"kind":{"type":"pie"},"series":[],"axes":{"cat":{},)"
      R"("val":{"majorGridlines":true}}}}],"notes":[{"row":0,"col":0,"author":"A",)"
      R"("text":[{"text":"hi"}]}],"threads":[{"id":"t1","row":2,"col":0,"author":{"id":"p1",)"
      R"("name":"A"},"date":"2024-01-01T00:00:00","text":"c"}],"hyperlinks":[{"r0":5,)"
      R"("c0":0,"r1":5,"c1":0,"target":{"kind":"url","url":"https://example.invalid/"}}],)"
      R"("pivots":[{"id":1,"name":"P","cacheId":1,)"
      R"("location":{"r0":20,"c0":0,"r1":22,"c1":1},"rows":[],"cols":[],"filters":[],)"
      R"("values":[],"options":{"style":"PivotStyleLight16","valuesIn":"columns",)"
      R"("compactRowsIndent":1}}],"tables":[{"id":1,"name":"T","r0":10,"c0":0,"r1":12,)"
      R"("c1":1,"headerRow":true,"columns":[{"id":1,"name":"A"},{"id":2,"name":"B"}],)"
      R"("style":"TableStyleMedium2","look":{"firstColumn":false,"lastColumn":false,)"
      R"("bandedRows":true,"bandedColumns":false}}],)"
      R"("outline":{"summaryBelow":false,"summaryRight":true},"rowBreaks":[4],"colBreaks":[2],)"
      R"("pictures":[{"id":1,"name":"Picture 1","anchor":{"type":"absolute","x":0,)"
      R"("y":0,"width":5,"height":5},"media":{"contentType":"image/png","data":"iVBORw=="}}],)"
      R"("protection":{"sheet":true,"objects":true,"scenarios":true,"formatCells":true,)"
      R"("formatColumns":true,"formatRows":true,"insertColumns":true,"insertRows":true,)"
      R"("insertHyperlinks":true,"deleteColumns":true,"deleteRows":true,"selectLockedCells":false,)"
      R"("selectUnlockedCells":false,"sort":true,"autoFilter":true,"pivotTables":true},)"
      R"("slicers":[{"id":1,"name":"Name","cache":"Slicer_Name","caption":"Name",)"
      R"("style":"SlicerStyleLight1","anchor":{"type":"absolute","x":0,"y":0,"width":5,)"
      R"("height":5}}],"chartSheet":true,"sparklines":[{"kind":"line",)"
      R"("sparklines":[{"row":9,"col":3,"data":"Data!A1:B1"}],"colors":{"series":{"kind":"theme",)"
      R"("value":{"slot":"accent1","tint":-0.5}},"negative":{"kind":"theme","value":{"slot":"accent2",)"
      R"("tint":0.0}},"axis":{"kind":"rgb","value":"000000"},"markers":{"kind":"theme",)"
      R"("value":{"slot":"accent1","tint":-0.5}},"first":{"kind":"theme","value":{"slot":"accent1",)"
      R"("tint":0.4}},"last":{"kind":"theme","value":{"slot":"accent1","tint":0.4}},)"
      R"("high":{"kind":"theme","value":{"slot":"accent1","tint":0.0}},"low":{"kind":"theme",)"
      R"("value":{"slot":"accent1","tint":0.0}}}}],"pageSetup":{"pageSetup":{"attributes":[["orientation","landscape"]]}}}],)"
      R"("styles":[{},{"font":{"bold":true}}],)"
      R"("names":[{"name":"_xlnm.Print_Area","localSheet":0,"refersTo":"Data!$A$1:$B$2",)"
      R"("comment":"pages","builtin":"printArea"},{"name":"Tax","refersTo":"Data!$A$1",)"
      R"("hidden":true}],"persons":[{"id":"p1","name":"A"}],"pivotCaches":[{"id":1,)"
      R"("source":{"kind":"range","sheet":"Data","r0":0,"c0":0,"r1":1,"c1":0},"fields":[],)"
      R"("records":[]}],"protection":{"lockStructure":true,"lockWindows":false},)"
      R"("tableStyles":{"defaultStyle":"TableStyleLight1"},"slicerCaches":[{"name":"Slicer_Name",)"
      R"("sourceName":"Name","source":{"kind":"table","table":1,"column":0}}],"calc":{"mode":"manual",)"
      R"("fullCalcOnLoad":true,"r1c1":false},"longTexts":["listed"]})";
  const WorkbookSnapshot snapshot = read_ok(text);
  // Stops the test if the read failed, because read_ok then hands back a snapshot without sheets
  // and the rest would only add follow-up failures.
  ASSERT_EQ(snapshot.sheets.size(), 2u);
  EXPECT_EQ(workbook_snapshot_to_json(snapshot), text);

  // The full sheet as an array of its values in the record's order reads the same, and the
  // writer's keys come in that order.
  constexpr std::string_view kSheetKeys[] = {
      "name",       "cells",      "cols",     "rows",      "format",     "tabColor",
      "view",       "hidden",     "veryHidden", "merges",  "autoFilter", "sortState",
      "conditionalFormats", "validations", "charts", "notes", "threads", "hyperlinks",
      "pivots",     "tables",     "outline",  "rowBreaks", "colBreaks",  "pictures",
      "protection", "slicers",    "chartSheet", "sparklines", "pageSetup"};
  // The tree has to stay alive to the end of the test, since the references and key views taken
  // below point into it.
  auto parsed = json::parse(text);
  ASSERT_TRUE(parsed);
  // Index 1 is the sheet named "Data", the one with all its keys set.
  const json::Value& full = parsed->root().find("sheets")->items()[1];
  std::string array = "[";
  std::vector<std::string_view> keys;
  // Members are visited in the order of the text. That text was just shown to equal the writer's
  // output, so this order is the writer's order.
  for (const json::Member& member : full.members())
    keys.push_back(member.key);
  // The comparison covers the length too, so a key that is written but not listed, or listed but
  // not written, fails here just as a swapped pair does.
  EXPECT_TRUE(std::ranges::equal(keys, kSheetKeys));
  // Takes the values in the listed order and drops their keys. A comma goes in once the string
  // holds more than the opening bracket, so it grows from `[` to `["Data"` to `["Data",[...]`.
  for (std::string_view key : kSheetKeys) {
    // Guards the dereference in the next statement and names the key that is absent.
    ASSERT_NE(full.find(key), nullptr) << key;
    array += (array.size() > 1 ? "," : "") + json::to_text(*full.find(key));
  }
  array += "]";
  // These two offsets enclose the second sheet: from its opening brace up to the bracket that
  // closes the sheet list. Both searches take the first match, so neither piece of text may turn
  // up earlier in the literal.
  const std::size_t from = text.find(R"({"name":"Data")"), to = text.find(R"(],"styles":)");
  // Swaps the object for the array and leaves the first sheet and the rest of the workbook as they
  // were, so a difference can only come from the positional form.
  const WorkbookSnapshot positional = read_ok(text.substr(0, from) + array + text.substr(to));
  EXPECT_EQ(positional, snapshot);
  // So does the whole workbook as the array of its ten values.
  constexpr std::string_view kWorkbookKeys[] = {"sheets",      "styles",       "names",
                                                "persons",     "pivotCaches",  "protection",
                                                "tableStyles", "slicerCaches", "calc",
                                                "longTexts"};
  // Built in the same way as the sheet array, one level up. The sheets inside it are still
  // objects, so this checks the order of the workbook's own values.
  std::string book = "[";
  for (std::string_view key : kWorkbookKeys) {
    ASSERT_NE(parsed->root().find(key), nullptr) << key;
    book += (book.size() > 1 ? "," : "") + json::to_text(*parsed->root().find(key));
  }
  // The closing bracket is added here, which makes the whole text one array with no key names at
  // the top level.
  EXPECT_EQ(read_ok(book + "]"), snapshot);
  // An array of one value more than the record's fails.
  EXPECT_FALSE(workbook_snapshot_from_json(R"({"sheets":[)" + array.substr(0, array.size() - 1) +
                                           R"(,[]]],"styles":[]})"));
}

// Newline, control byte 1, quote and backslash must be escaped, while the slash and the non-ASCII
// letters are written as they are.
TEST(SnapshotJson, TextsWrittenWithEscapes) {
  WorkbookSnapshot snapshot;
  // The snapshot has one sheet and no styles; the writer and the reader both accept that.
  snapshot.sheets.emplace_back().name = "a\nb é€ \x01 \"/\\";
  const std::string text = workbook_snapshot_to_json(snapshot);
  EXPECT_NE(text.find(R"("name":"a\nb é€ \u0001 \"/\\")"), std::string::npos) << text;
  // Finding the escaped text shows only the writing half. Reading it back shows that the escapes
  // return the same bytes.
  EXPECT_EQ(read_ok(text), snapshot);
}

// Each bad text fails with the reader's message, which names the problem.
TEST(SnapshotJson, BadTextsFail) {
  // The message is a fragment to look for, not the full text. It may be a view because each one
  // refers to a string literal, whereas the input can be a temporary and is owned.
  struct Case {
    std::string text;
    std::string_view message;
  };
  // Limits are tried one past the end: 256 for u8, 65536 for u16, 4294967296 for u32. Whole
  // numbers spelled 1.0 or 1e2 are still refused for integer fields. A repeated known key fails
  // even with an equal value. Null is refused for lists, flags and the view, though other members
  // take it. In the workbook array of eleven values, the extra 1 stands at column 34, which is the
  // position reported. The last case nests 200 arrays to reach the depth limit.
  const Case cases[] = {
      {"", "EOF while parsing a value"},
      {"  \n ", "EOF while parsing a value"},
      {R"({"styles":[]})", "missing field `sheets`"},
      {R"({"sheets":[]})", "missing field `styles`"},
      {R"({"sheets":[],"styles":[]} {})", "trailing characters"},
      {R"({"sheets":[],"styles":[]},)", "trailing characters"},
      {"[[]]", "invalid length 1, expected struct WorkbookSnapshot with 10 elements"},
      {"[[],[],[],[],[],null,{},[],{},[],1]", "trailing characters at line 1 column 34"},
      {"5", "expected struct WorkbookSnapshot"},
      {R"({"sheets":[],"styles":[],"names":null})", "invalid type: null"},
      {R"({"sheets":[],"styles":[],"tableStyles":null})", "expected struct TableStyles"},
      {R"({"sheets":[],"styles":[],"calc":null})", "expected struct CalcSettings"},
      {R"({"sheets":[],"styles":[],"names":[],"names":[]})", "duplicate field `names`"},
      {R"({"sheets":[],"styles":[],"calc":{"mode":"Manual"}})", "unknown variant `Manual`"},
      {R"({"sheets":[],"styles":[],"calc":{"r1c1":1}})", "expected a boolean"},
      {R"({"sheets":[],"styles":[],"calc":["manual",true,false,true]})", "trailing characters"},
      {R"({"sheets":[],"styles":[],"names":[{"name":"x","refersTo":"1","hidden":null}]})",
       "invalid type: null"},
      {R"({"sheets":[],"styles":[],"names":[{"name":"x","refersTo":"1","builtin":"print_area"}]})",
       "unknown variant `print_area`"},
      {R"({"sheets":[],"styles":[],"names":[{"refersTo":"1"}]})", "missing field `name`"},
      {R"({"sheets":[],"styles":[],"names":[{"name":"x"}]})", "missing field `refersTo`"},
      {R"({"sheets":[],"styles":[],"names":[["x"]]})",
       "invalid length 1, expected struct NameSnapshot with 6 elements"},
      {R"({"sheets":[{}],"styles":[]})", "missing field `name`"},
      {R"({"sheets":[[]],"styles":[]})", "expected struct SheetSnapshot with 29 elements"},
      {R"({"sheets":[7],"styles":[]})", "expected struct SheetSnapshot"},
      {sheet_text(R"(,"hidden":true,"hidden":true)"), "duplicate field `hidden`"},
      {sheet_text(R"(,"view":null)"), "expected struct SheetView"},
      {sheet_text(R"(,"cells":null)"), "invalid type: null"},
      {sheet_text(R"(,"hidden":null)"), "invalid type: null"},
      {sheet_text(R"(,"charts":{})"), "expected a sequence"},
      {sheet_text(R"(,"notes":[],"notes":[])"), "duplicate field `notes`"},
      {sheet_text(R"(,"rowBreaks":[-1])"), "invalid value: integer `-1`, expected u32"},
      {sheet_text(R"(,"rowBreaks":[2.5])"), "expected u32"},
      {sheet_text(R"(,"cells":[{"row":-1,"col":0}])"), "expected u32"},
      {sheet_text(R"(,"cells":[{"row":1.0,"col":0}])"), "expected u32"},
      {sheet_text(R"(,"cells":[{"row":4294967296,"col":0}])"), "expected u32"},
      {sheet_text(R"(,"cells":[{"col":0}])"), "missing field `row`"},
      {sheet_text(R"(,"cells":[{"row":0}])"), "missing field `col`"},
      {sheet_text(R"(,"cells":[{"row":0,"col":0,"style":null}])"), "invalid type: null"},
      {sheet_text(R"(,"cells":[{"row":0,"col":0,"input":null}])"), "invalid type: null"},
      {sheet_text(R"(,"cells":[[0]])"), "expected struct CellSnapshot with 5 elements"},
      {sheet_text(R"(,"cells":[{"row":0,"col":0,"text":-1}])"), "expected u32"},
      {sheet_text(R"(,"pageSetup":{"pageSetup":{"attributes":[["a b","1"]]}})"),
       "expected a name of letters and digits"},
      {sheet_text(R"(,"pageSetup":{"headerFooter":{"texts":[["x/><y","z"]]}})"),
       "expected a name of letters and digits"},
      {sheet_text(R"(,"cols":[{"col":3,"hidden":null}])"), "invalid type: null"},
      {sheet_text(R"(,"cols":[{"col":3,"outlineLevel":256}])"), "expected u8"},
      {sheet_text(R"(,"cols":[{"col":-1}])"), "expected u32"},
      {sheet_text(R"(,"cols":[{"col":2.0}])"), "expected u32"},
      {sheet_text(R"(,"cols":[{"col":3,"width":1,"width":2}])"), "duplicate field `width`"},
      {sheet_text(R"(,"cols":[{"col":3,"col":4}])"), "duplicate field `col`"},
      {sheet_text(R"(,"cols":[{"width":3}])"), "missing field `col`"},
      {sheet_text(R"(,"cols":[[3,20.0]])"), "expected struct ColSnapshot"},
      {sheet_text(R"(,"rows":[{"row":1,"filtered":0}])"), "expected a boolean"},
      {sheet_text(R"(,"view":{"zoom":70000})"), "expected u16"},
      {sheet_text(R"(,"view":{"zoom":-1})"), "expected u16"},
      {sheet_text(R"(,"view":{"zoom":100.0})"), "expected u16"},
      {sheet_text(R"(,"view":{"zoom":1e2})"), "expected u16"},
      {sheet_text(R"(,"view":{"showGridlines":null})"), "invalid type: null"},
      {sheet_text(R"(,"view":[0,0,0,0,0,0,0,0,100,true,true,1])"), "trailing characters"},
      {sheet_text(R"(,"format":{"defaultColWidth":9})"), "missing field `defaultRowHeight`"},
      {sheet_text(R"(,"format":{"defaultColWidth":9,"defaultColWidth":9,"defaultRowHeight":1})"),
       "duplicate field `defaultColWidth`"},
      {sheet_text(R"(,"merges":[{"r0":0,"c0":0,"r1":1}])"), "missing field `c1`"},
      {sheet_text(R"(,"merges":[[0,0,1]])"), "invalid length 3"},
      {sheet_text(R"(,"tabColor":5)"), "invalid type: integer `5`"},
      {sheet_text(R"(,"protection":{"sort":1})"), "expected a boolean"},
      {sheet_text(R"(,"protection":{"sort":true,"sort":true})"), "duplicate field `sort`"},
      {sheet_text(R"(,"protection":{"password":null})"), "invalid type: null"},
      {sheet_text(R"(,"protection":{"password":{"legacy":65536}})"), "expected u16"},
      {R"({"sheets":[],"styles":[],"protection":{"password":{"hashed":["SHA-512","","",1.0]}}})",
       "expected u32"},
      {R"({"sheets":[],"styles":[],"protection":{"password":{"hashed":{"algorithmName":"SHA-512","hashValue":"","saltValue":""}}}})",
       "missing field `spinCount`"},
      {R"({"sheets":[],"styles":[],"protection":[true,false,{},1]})", "fewer elements in array"},
      {sheet_text(R"(,"tabColor":{"kind":"rgb","value":"red"})"), "invalid character in hex color"},
      {R"({"sheets":[],"styles":[{"numberFormat":5}]})", "invalid type: integer `5`"},
      {R"({"sheets":[],"styles":null})", "invalid type: null"},
      {std::string(200, '[') + std::string(200, ']'), "recursion limit exceeded"},
  };
  for (const Case& c : cases) {
    auto read = workbook_snapshot_from_json(c.text);
    // Fatal, because the lines below ask for the error, and a successful read has none. A text
    // that reads by mistake therefore ends the test at that case.
    ASSERT_FALSE(read) << c.text;
    // The code is the same for syntax faults, missing fields and wrong types; callers can tell
    // these apart by the message alone.
    EXPECT_EQ(read.error().code(), "invalid_snapshot");
    EXPECT_NE(read.error().message().find(c.message), std::string::npos)
        << c.text << "\n  gave " << read.error().message();
    // The position is part of the message for each fault, including those found in the values
    // rather than in the syntax.
    EXPECT_NE(read.error().message().find(" at line "), std::string::npos) << c.text;
  }
}

// The cell lists are read while the text is parsed; the outcome must be the one of reading the
// whole tree first, faults (and which fault comes first) included.
TEST(SnapshotJson, StreamedCellsReadAsTheTreeDoes) {
  // The first group is about order and place. Some texts hold a bad cell followed by broken
  // syntax, `tru`: a reader of the whole tree meets the syntax fault before it looks at a cell, so
  // the streaming reader has to report that one too. Others repeat the cell list, put it before or
  // after another bad member, or hide it under the unknown key "more", where [0,"x"] is no valid
  // cell and must be skipped, not read.
  const std::string texts[] = {
      sheet_text(R"(,"cells":[{"row":1,"col":2,"input":"=A1","style":0},[3,4],[5,6,"x"]])"),
      sheet_text(R"(,"cells":[])"),
      sheet_text(R"(,"cells":[{"row":-1,"col":0}])"),
      sheet_text(R"(,"cells":[[0,0],[0,0,"",0,9],{"row":1}])"),
      sheet_text(R"(,"cells":[{"row":1,"col":0,"row":2}])"),
      sheet_text(R"(,"cells":[5],"cells":[])"),
      sheet_text(R"(,"cells":[{"row":1,"col":1,"input":{"deep":[[[1]]]}}])"),
      sheet_text(R"(,"cells":[{"row":"x","col":0}],"merges":[1])"),
      sheet_text(R"(,"merges":[1],"cells":[{"row":"x","col":0}])"),
      sheet_text(R"(,"cells":[{"row":"x","col":0}],"hidden":tru)"),
      sheet_text(R"(,"cells":{"row":0})"),
      R"({"sheets":[{"name":"A","cells":[[0,0,"a"]]},{"name":1,"cells":[[0,"x"]]}],"styles":[{}]})",
      R"({"sheets":[{"cells":[[0,"x"]],"name":"A"},{"name":"B","cells":[[0,0,"a"]]}],"styles":[{}]})",
      R"({"styles":[{}],"sheets":[{"name":"A","cells":[[1,1,"=1"]]}]} x)",
      R"([[{"name":"A","cells":[[0,0,"a"],[0,"x"]]}],[{}]])",
      R"([[["A",[[0,0,"a"],[1,2,"b"]]]],[{}]])",
      R"({"sheets":[{"name":"A","more":{"cells":[[0,"x"]]}}],"styles":[{}]})",
      // The writer's own cell form beside forms that only nearly match it: numbers at and past
      // the limit of their fields, leading zeros, fractions, keys out of order, repeated or
      // unknown, spaces, non-ASCII and control bytes, and faults before, between and after them.
      sheet_text(
          R"(,"cells":[{"row":0,"col":0},{"row":4294967295,"col":16383,"input":"=A1+1","style":2},{"row":1,"col":2,"input":""},{"row":3,"col":4,"style":0}])"),
      sheet_text(R"(,"cells":[{"row":4294967296,"col":0}])"),
      sheet_text(R"(,"cells":[{"row":99999999999,"col":0}])"),
      sheet_text(R"(,"cells":[{"row":1,"col":01}])"),
      sheet_text(R"(,"cells":[{"row":1.0,"col":0},{"row":1,"col":2,"style":1e0}])"),
      sheet_text(
          R"(,"cells":[{"row":1,"col":2,"style":1,"input":"x"},{"row":1,"col":2,"input":"x","style":3,"extra":1},{ "row":1,"col":2},{"row":1,"col":2,"input":5}])"),
      sheet_text(R"(,"cells":[{"row":1,"col":2,"input":"x","input":"y"}])"),
      sheet_text(R"(,"cells":[{"row":1,"col":2,"style":4294967296}])"),
      sheet_text(
          R"(,"cells":[{"row":1,"col":2},{"row":-1,"col":0},{"row":2,"col":3}],"hidden":tru)"),
      sheet_text(R"(,"cells":[{"row":1,"col":2},{"row":2,"col":3}],"hidden":tru)"),
      sheet_text(R"(,"cells":[{"row":1,"col":2} {"row":2,"col":3}])"),
      sheet_text(R"(,"cells":[{"row":1,"col":2},{"row":2,"col":3},])"),
      sheet_text(R"(,"cells":[{"row":1,"col":2,"input":"caf\u00e9 \"q\""}])"),
      sheet_text(",\"cells\":[{\"row\":1,\"col\":2,\"input\":\"caf\xC3\xA9\"},{\"row\":1,\"col\":3,"
                 "\"input\":\"\xFF\"}]"),
      sheet_text(",\"cells\":[{\"row\":1,\"col\":2,\"input\":\"a\tb\"}]"),
      sheet_text(R"(,"cells":[{"row":1,"col":2,"input":"open)"),
      // Cells far wider than the first two, escaped texts, and a second sheet's list after them.
      R"({"sheets":[{"name":"A","cells":[[0,0],[0,1],{"row":1,"col":0,"input":"say \"hi\" \\ \u00e9 and on and on"},[2,5,"=\"a\"&\"b\""],[3,0,"x"]]},{"name":"B","cells":[[0,0,"\"q\""],{"row":9,"col":9,"input":"tail"}]}],"styles":[{}]})",
  };
  for (const std::string& text : texts) {
    // The road under test, which is the public entry point.
    auto streamed = workbook_snapshot_from_json(text);
    // The reference: the same text, with read_workbook_snapshot applied to the parsed tree.
    auto tree = json::read_text_path(text, read_workbook_snapshot);
    // Must be fatal. Once both sides are known to agree on success, the branches below can take
    // the value or the error from both.
    ASSERT_EQ(streamed.has_value(), tree.has_value()) << text;
    if (streamed) {
      EXPECT_EQ(*streamed, *tree) << text;
    } else {
      // The tree road gives a plain JSON error and the public one a model error. Wrapping the
      // former as InvalidSnapshot puts both in the same wording, so that fault and position can be
      // compared as strings.
      EXPECT_EQ(
          streamed.error().message(),
          ModelError::with_text(ModelErrorKind::InvalidSnapshot, tree.error().text()).message())
          << text;
    }
  }
}

// Cells read on several threads in small pieces read as on one thread, and as the tree does:
// long runs in the writer's form broken by cells in other forms, faults within and after them.
TEST(SnapshotJson, CellsReadOnThreadsAsOnOne) {
  // Holds 300 cells without the enclosing brackets, so the same run can be placed in one sheet, in
  // two, or cut short.
  std::string cells;
  for (std::uint32_t row = 0; row < 300; ++row) {
    if (!cells.empty()) cells += ',';
    // True for rows 50, 147 and 244. These cells use the array form, with an escaped quote in the
    // input.
    if (row % 97 == 50) {
      cells += "[" + std::to_string(row) + ",1,\"a\\\"b\"]";
    } else if (row % 61 == 30) {
      // Rows 30, 91, 152, 213 and 274 differ from the writer's form by a single space after the
      // brace.
      cells += "{ \"row\":" + std::to_string(row) + ",\"col\":2}";
    } else {
      // The usual cell. Row 100 becomes {"row":100,"col":2,"input":"=A101*2","style":1}, from 100
      // % 7 = 2 and 100 % 3 = 1.
      cells += "{\"row\":" + std::to_string(row) + ",\"col\":" + std::to_string(row % 7) +
               ",\"input\":\"=A" + std::to_string(row + 1) +
               "*2\",\"style\":" + std::to_string(row % 3) + "}";
    }
  }
  // Works on a copy, so the sound run stays usable for the other texts.
  const std::string with_fault = [&] {
    std::string text = cells;
    // Replaces the ten characters `{"row":200` by `{"row":-20`, also ten, so the text keeps its
    // length and later cells their offsets. Row 200 must stay in the usual form: with another one
    // the search finds nothing, and replace throws on that position.
    text.replace(text.find("{\"row\":200,"), 10, "{\"row\":-20");
    return text;
  }();
  // In turn: a sound list, the list in two sheets, a bad cell about two thirds of the way in, a
  // syntax fault after a sound list, and a text that ends halfway through the cells with nothing
  // closed.
  const std::string texts[] = {
      sheet_text(",\"cells\":[" + cells + "]"),
      R"({"sheets":[{"name":"A","cells":[)" + cells + R"(]},{"name":"B","cells":[)" + cells +
          R"(]}],"styles":[{}]})",
      sheet_text(",\"cells\":[" + with_fault + "]"),
      sheet_text(",\"cells\":[" + cells + "],\"hidden\":tru"),
      sheet_text(",\"cells\":[" + cells.substr(0, cells.size() / 2)),
  };
  // Both pools serve all the texts, so a read must leave its pool ready for the next one.
  platform::WorkerPool one(1);
  platform::WorkerPool four(4);
  // Turns a read into one string, so values and faults are compared in the same way. A written
  // snapshot starts with a brace, so it cannot be mistaken for a fault.
  const auto outcome = [](const json::Result<WorkbookSnapshot>& read) {
    return read ? write_one(*read) : "fault: " + read.error().text();
  };
  for (const std::string& text : texts) {
    // Uses the default piece size. This result is first checked against the tree and then becomes
    // the reference for the four threads.
    const std::string single = outcome(read_workbook_snapshot_text(text, one));
    EXPECT_EQ(single, outcome(json::read_text_path(text, read_workbook_snapshot))) << text;
    // The usual cell for row 100 has 47 characters. A piece size of 1 is smaller than any cell, 40
    // is still less than that one, and 500 takes in about ten of them.
    for (std::size_t piece_bytes : {std::size_t{1}, std::size_t{40}, std::size_t{500}}) {
      EXPECT_EQ(outcome(read_workbook_snapshot_text(text, four, piece_bytes)), single)
          << piece_bytes << " " << text;
    }
  }
}

// The view readers are stricter than the column and row lists of a sheet: "hidden" must be given.
// Width, height and style may be absent or null, and mean the same either way.
TEST(SnapshotJson, ColumnAndRowViews) {
  auto col = read_one(R"({"col":3,"hidden":false})", read_col_view, true);
  ASSERT_TRUE(col);
  ColView expected_col;
  expected_col.col = 3;
  EXPECT_EQ(*col, expected_col);
  // A view writes an unset width or style as null, whereas a sheet's column list leaves such keys
  // out.
  EXPECT_EQ(write_one(*col), R"({"col":3,"width":null,"hidden":false,"style":null})");
  // Fails for want of "hidden", the one difference from the text that was read above.
  EXPECT_FALSE(read_one(R"({"col":3})", read_col_view, true));
  // An array has to reach the style in fourth place, even if that is null. Three values are too
  // few, and the row array below, with four, is enough.
  EXPECT_FALSE(read_one("[3,null,true]", read_col_view, true));
  // The four values are row, height, hidden and style. The three after them are left out and take
  // their defaults.
  auto row = read_one("[5, null, true, null]", read_row_view, true);
  ASSERT_TRUE(row);
  RowView expected_row;
  expected_row.row = 5;
  expected_row.hidden = true;
  EXPECT_EQ(*row, expected_row);
  // Height 20 is written as 20.0, and a style of 0 is written as 0, not as null: index 0 is a
  // style that was set.
  EXPECT_EQ(
      write_one(RowView{.row = 1,
                        .height = 20,
                        .hidden = false,
                        .style = 0,
                        .filtered = true,
                        .outline_level = 3,
                        .collapsed = true}),
      R"({"row":1,"height":20.0,"hidden":false,"style":0,"filtered":true,"outlineLevel":3,"collapsed":true})");
  // A row view has seven values, so the eighth makes the array too long.
  EXPECT_FALSE(read_one("[1,null,false,null,false,0,false,1]", read_row_view, true));
}

// Each record with every key set: its array form, values in the record's order, reads as its
// object form does, and the object is written back with its keys in that order.
TEST(SnapshotJson, RecordArraysTakeTheKeysInOrder) {
  // The object text is both the input and the expected output, so it has to be in written form,
  // key order and number style included. The array can be looser, such as 9 for 9.0. The ASSERTs
  // leave only this lambda, so one bad record does not keep the following ones from being checked.
  const auto both = [](auto read, std::string_view object, std::string_view array,
                       bool buffered = false) {
    auto from_object = read_one(object, read, buffered);
    auto from_array = read_one(array, read, buffered);
    ASSERT_TRUE(from_object) << object << ": " << from_object.error().text();
    ASSERT_TRUE(from_array) << array << ": " << from_array.error().text();
    EXPECT_EQ(*from_array, *from_object) << array;
    EXPECT_EQ(write_one(*from_object), object);
  };
  both(read_cell_snapshot, R"({"row":3,"col":2,"input":"=A1","style":5})", R"([3,2,"=A1",5])");
  // The input has to be given as an empty string to get to the fifth value, as an array has no
  // names to skip by. The object form then leaves the empty input out.
  both(read_cell_snapshot, R"({"row":3,"col":2,"style":5,"text":7})", R"([3,2,"",5,7])");
  // Each part is itself a record in array form, which explains the depth of the brackets: the
  // outer one is the record, the next its attribute list, the innermost a name and value pair. The
  // last part puts an empty attribute list in front of its texts.
  both(read_page_setup,
       R"({"pageSetUpPr":{"attributes":[["fitToPage","1"]]},"printOptions":{"attributes":[["gridLines","1"]]},)"
       R"("pageMargins":{"attributes":[["left","0.25"]]},"pageSetup":{"attributes":[["orientation","landscape"]]},)"
       R"("headerFooter":{"attributes":[],"texts":[["oddHeader","&CPlan"]]}})",
       R"([[[["fitToPage","1"]]],[[["gridLines","1"]]],[[["left","0.25"]]],[[["orientation","landscape"]]],)"
       R"([[],[["oddHeader","&CPlan"]]]])");
  both(read_name_snapshot,
       R"({"name":"n","localSheet":1,"refersTo":"=1","comment":"c","hidden":true,"builtin":"printArea"})",
       R"(["n",1,"=1","c",true,"printArea"])");
  both(read_sheet_format, R"({"defaultColWidth":9.0,"defaultRowHeight":20.0})", "[9,20]");
  // The first eight values are the different numbers 1 to 8, so any two of them swapped would show
  // up as unequal records.
  both(read_sheet_view,
       R"({"frozenRows":1,"frozenCols":2,"topRow":3,"leftCol":4,"paneRow":5,"paneCol":6,)"
       R"("splitX":7,"splitY":8,"zoom":90,"showGridlines":false,"showHeadings":false})",
       "[1,2,3,4,5,6,7,8,90,false,false]");
  both(read_calc_settings, R"({"mode":"manual","fullCalcOnLoad":false,"r1c1":true})",
       R"(["manual",false,true])");
  // Views are read on the buffered path here, as in the test of the views alone.
  both(read_col_view,
       R"({"col":2,"width":8.0,"hidden":true,"style":1,"outlineLevel":2,"collapsed":true})",
       "[2,8,true,1,2,true]", true);
  both(read_row_view,
       R"({"row":4,"height":30.0,"hidden":true,"style":1,"filtered":true,"outlineLevel":2,)"
       R"("collapsed":true})",
       "[4,30,true,1,true,2,true]", true);
  // A pivot table's records, on both roads.
  const std::string_view axis =
      R"({"field":1,"sort":{"kind":"descending"},"subtotals":{"kind":"none"},"showAllItems":true,)"
      R"("collapsedItems":[2],"hiddenItems":[3],"layout":"tabular","subtotalBottom":true,)"
      R"("filter":{"kind":"label","op":"beginsWith","value":"a"},"insertBlankRow":true})";
  // Some values are set to something that looks empty: position 0 and an empty error text. They
  // must still be written, so an option that is set to such a value is not the same as one that is
  // absent.
  const std::string_view options =
      R"({"grandTotalRows":false,"grandTotalCols":false,"rowHeadersBold":false,)"
      R"("colHeadersBold":false,"banded":true,"bandedCols":true,"style":"S","valuesIn":"rows",)"
      R"("valuesPosition":0,"emptyAs":"-","errorAs":"","repeatLabels":true,)"
      R"("showFieldHeaders":false,"compactRowsIndent":3})";
  const std::string_view data =
      R"({"field":2,"name":"Total","func":"max","showAs":{"kind":"rank","baseField":1},)"
      R"("numberFormat":"0.0"})";
  const std::string_view page = R"({"field":4,"selected":{"kind":"items","items":[0,2]}})";
  // The column field, given as just [5] in the array, is spelled here with its sort, subtotals and
  // layout, because the writer puts those out even at their defaults. The same goes for the "all"
  // selection of the field filter.
  const std::string table =
      R"({"id":1,"name":"P","cacheId":2,"location":{"r0":2,"c0":0,"r1":9,"c1":3},"rows":[)" +
      std::string(axis) + R"(],"cols":[{"field":5,"sort":{"kind":"ascending"},)" +
      R"("subtotals":{"kind":"automatic"},"layout":"compact"}],"filters":[)" + std::string(page) +
      R"(],"values":[)" + std::string(data) +
      R"(],"fieldFilters":[{"field":3,"selected":{"kind":"all"}}],"options":)" +
      std::string(options) + R"(,"raw":{"reason":"r","xml":"<x/>"}})";
  // Mixes the two forms on purpose: the table, its location and some inner records are arrays,
  // while the axis, page, data and options records stay objects inside it. The location [2,0,9,3]
  // stands for r0, c0, r1, c1.
  const std::string table_array =
      R"([1,"P",2,[2,0,9,3],[)" + std::string(axis) + R"(],[[5]],[)" + std::string(page) +
      R"(],[)" + std::string(data) + R"(],[[3]],)" + std::string(options) +
      R"(,["r","<x/>"]])";
  // Runs the five pivot readers on the text path and then on the buffered one, with the same
  // expectations for both.
  for (bool buffered : {false, true}) {
    // Adds the path in use to any failure message, since the texts are the same in both rounds.
    SCOPED_TRACE(buffered ? "buffered" : "text");
    both(read_axis_field, axis,
         R"([1,{"kind":"descending"},{"kind":"none"},true,[2],[3],"tabular",true,)"
         R"({"kind":"label","op":"beginsWith","value":"a"},true])",
         buffered);
    both(read_data_field, data, R"([2,"Total","max",{"kind":"rank","baseField":1},"0.0"])",
         buffered);
    both(read_page_field, page, R"([4,{"kind":"items","items":[0,2]}])", buffered);
    both(read_pivot_options, options,
         R"([false,false,false,false,true,true,"S","rows",0,"-","",true,false,3])", buffered);
    both(read_pivot_table, table, table_array, buffered);
  }
}

// The same settings inside a workbook may be partial, and {} is accepted there. This reader gives
// no defaults, so each of the three must be present, whether by key or by place.
TEST(SnapshotJson, CalcOptionsNeedEveryKey) {
  auto read = [](std::string_view text) { return read_one(text, read_calc_options, true); };
  // Two keys are absent here, and the message names the one that comes first in the record's
  // order.
  EXPECT_EQ(read(R"({"mode":"manual"})").error().message, "missing field `fullCalcOnLoad`");
  EXPECT_EQ(read(R"({"fullCalcOnLoad":true,"r1c1":false})").error().message,
            "missing field `mode`");
  // Key order is free and unknown keys are still skipped; strictness applies to absent keys alone.
  EXPECT_EQ(read(R"({"r1c1":false,"mode":"automatic","fullCalcOnLoad":false,"extra":1})"),
            (CalcSettings{CalcMode::Automatic, false, false}));
  EXPECT_EQ(read(R"(["manual", false, true])"), (CalcSettings{CalcMode::Manual, false, true}));
  // In array form a missing value is reported by count, not by field name as for an object.
  EXPECT_EQ(read(R"(["manual", false])").error().message,
            "invalid length 2, expected struct CalcOptions with 3 elements");
  // A variant written as an object may carry an empty object as its content, as well as the null
  // used elsewhere.
  EXPECT_EQ(read(R"({"mode":{"automaticNoTables":{}},"fullCalcOnLoad":true,"r1c1":true})"),
            (CalcSettings{CalcMode::AutomaticNoTables, true, true}));
}

// Generated snapshots: writing, reading and writing again gives the same text and record.
TEST(SnapshotJson, GeneratedSnapshotsRoundTrip) {
  // With a fixed seed the engine yields the same sequence in each run, so a failing round can be
  // repeated. Adding or removing a draw changes all the data that comes after it.
  std::mt19937 random(11);
  // True for that share of draws: maybe(30) holds when the remainder is 0 to 29.
  auto maybe = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
  // Joins zero to four pieces, so empty strings occur too. The multi-byte letters are added whole,
  // which keeps the result valid UTF-8, and several of the other pieces need escaping.
  auto text = [&] {
    const std::string_view pieces[] = {"a", "Z", " ", "\"", "\\", "\n", "é", "€", "\x01", "="};
    std::string out;
    for (std::size_t n = random() % 5; n > 0; --n)
      out += pieces[random() % std::size(pieces)];
    return out;
  };
  // Covers very small, very large, negative and many-digit values, which must come back as exactly
  // the same double. All are finite, as JSON has no form for infinity or NaN.
  auto number = [&] {
    const double values[] = {0.0, 8.43, 15.0, -2.5, 1e-7, 1e300, 123456789.125};
    return values[random() % std::size(values)];
  };
  CellStyle bold;
  bold.font.bold = true;
  bold.font.color = Rgb{1, 2, 3};
  CellStyle formatted;
  formatted.number_format = "0.00%";
  formatted.protection.locked = false;
  const CellStyle styles[] = {CellStyle{}, bold, formatted};
  const Color colors[] = {AutoColor{}, Rgb{255, 0, 16}, ThemeColor{ThemeSlot::Accent2, -0.25}};
  for (int round = 0; round < 200; ++round) {
    WorkbookSnapshot snapshot;
    for (std::size_t n = random() % 3; n > 0; --n)
      snapshot.styles.push_back(styles[random() % std::size(styles)]);
    for (std::size_t sheet_idx = random() % 3; sheet_idx > 0; --sheet_idx) {
      SheetSnapshot sheet;
      sheet.name = text();
      // Cells are neither sorted nor made unique, so the round trip must keep their order and
      // duplicates. Columns span all 32 bits, and styles go up to 8 although the workbook has at
      // most two; the reader has to take such indices as they are.
      for (std::size_t n = random() % 4; n > 0; --n)
        sheet.cells.push_back({static_cast<std::uint32_t>(random() % 2000000),
                               static_cast<std::uint32_t>(random()), text(),
                               maybe(50) ? 0 : static_cast<std::uint32_t>(random() % 9)});
      for (std::size_t n = random() % 3; n > 0; --n) {
        ColInfo info;
        // Unset and set to zero are different states here: number() can give 0.0, and that must
        // not come back as a missing width.
        if (maybe(50)) info.width = number();
        info.hidden = maybe(30);
        if (maybe(50)) info.style = random() % 4;
        // The remainder covers 0 to 255, the full range accepted for an outline level.
        info.outline_level = maybe(30) ? random() % 256 : 0;
        info.collapsed = maybe(30);
        sheet.cols.push_back({static_cast<std::uint32_t>(random() % 16384), info});
      }
      for (std::size_t n = random() % 3; n > 0; --n) {
        RowInfo info;
        if (maybe(50)) info.height = number();
        info.hidden = maybe(30);
        info.filtered = maybe(30);
        if (maybe(50)) info.style = random() % 4;
        info.outline_level = maybe(30) ? random() % 8 : 0;
        info.collapsed = maybe(30);
        // Row numbers use the full 32 bits, which includes values past the limit that the cells
        // above keep to.
        sheet.rows.push_back({static_cast<std::uint32_t>(random()), info});
      }
      if (maybe(30)) sheet.format = {number(), number()};
      if (maybe(30)) sheet.tab_color = colors[random() % std::size(colors)];
      if (maybe(50)) {
        sheet.view.frozen_rows = random() % 3;
        sheet.view.top_row = random() % 3;
        sheet.view.split_x = random() % 2;
        // Half of the changed views keep the default of 100; the others cover the full 16-bit
        // range, zero included.
        sheet.view.zoom = maybe(50) ? 100 : random() % 65536;
        sheet.view.show_gridlines = maybe(70);
        sheet.view.show_headings = maybe(70);
      }
      sheet.hidden = maybe(30);
      sheet.very_hidden = maybe(30);
      sheet.chart_sheet = maybe(10);
      for (std::size_t n = random() % 3; n > 0; --n)
        sheet.merges.push_back({static_cast<std::uint32_t>(random() % 9), 0, 9, 9});
      for (std::size_t n = random() % 3; n > 0; --n)
        sheet.row_breaks.push_back(random() % 5);
      for (std::size_t n = random() % 2; n > 0; --n)
        sheet.col_breaks.push_back(random());
      snapshot.sheets.push_back(std::move(sheet));
    }
    for (std::size_t n = random() % 3; n > 0; --n) {
      NameSnapshot name;
      name.name = text();
      name.refers_to = text();
      // The index can be 1 or 2 while the workbook has no sheet at all. Reading must not tie it to
      // the number of sheets.
      if (maybe(40)) name.local_sheet = random() % 3;
      if (maybe(40)) name.comment = text();
      name.hidden = maybe(30);
      // The cast relies on the enumerators having the values 0 to 5. One added after them would
      // not be covered until the 6 is raised.
      if (maybe(40)) name.builtin = static_cast<BuiltinName>(random() % 6);
      snapshot.names.push_back(std::move(name));
    }
    // Covers the three calculation modes. When all three settings happen to be the defaults the
    // key is left out, and the comparison then checks that absence reads as those defaults.
    snapshot.calc = {static_cast<CalcMode>(random() % 3), maybe(70), maybe(30)};

    const std::string written = workbook_snapshot_to_json(snapshot);
    auto read = workbook_snapshot_from_json(written);
    // Fatal, because the value is taken from the result right after.
    ASSERT_TRUE(read) << written << "\n" << read.error().message();
    // Compares the records first, which shows a lost or altered member directly; the text check
    // after it shows that writing is stable.
    EXPECT_EQ(*read, snapshot) << written;
    EXPECT_EQ(workbook_snapshot_to_json(*read), written);
  }
}

}  // namespace
}  // namespace norva::model
