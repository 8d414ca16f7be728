/*
 * Checks how a JSON text becomes one typed request, or a fault with an exact wording. Texts go
 * through request_from_json; outcome reduces the result to "read" or the fault text, while read_as
 * hands back the typed alternative so that its fields can be compared. The first tests fix the
 * form that requests share: where the tag may stand, which fault is noticed first and how deep
 * values may nest. The later ones cover the keys of single kinds, long texts, commands inside
 * apply, and one seed file for each kind.
 */
#include "norva/core/request.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace norva::core {
namespace {

using namespace requests;

// One row of a table test. The outcome is compared as a whole, so a changed word or column in a
// fault fails the row.
struct Case {
  const char* text;
  const char* outcome;  // "read" or the exact fault text
};

// Folds both results into one string, so that a table can mix accepted and refused texts. It
// doesn't tell which kind was read; read_as does that.
std::string outcome(std::string_view text) {
  auto request = request_from_json(text);
  return request ? "read" : request.error().text();
}

// Reads a text that must succeed as T and returns a copy of that alternative. The messages after
// << are built only when an expectation fails, so error() isn't asked for after a good read. If
// another kind was read, std::get throws and ends the calling test.
template <class T>
T read_as(std::string_view text) {
  auto request = request_from_json(text);
  EXPECT_TRUE(request) << text << ": " << request.error().text();
  EXPECT_TRUE(std::holds_alternative<T>(*request)) << text;
  return std::get<T>(*request);
}

// Fixes the order in which faults are noticed. The tag is checked as soon as its value ends, so an
// unknown tag wins over broken JSON behind it, while broken JSON in front of the tag is met first.
// A missing key is reported before trailing characters: `usedRange` followed by x lacks `sheet`,
// whereas `undo`, which needs no keys, gets as far as the trailing text.
TEST(RequestForm, TagIsFoundAnywhereAndMatchedEarly) {
  // Columns count from 1 and point at the last character read. In {"type": "nope", ...} the tag
  // value covers columns 10 to 15, so the fault says 15. In the row with two tags the second key
  // ends at column 23, and its value is never looked at. The last row is the array form: the tag
  // comes first and the values follow by position.
  const Case cases[] = {
      {R"({"sheet": 0, "type": "usedRange"})", "read"},
      {R"({"type": "undo", "revision": 3})", "read"},
      {"  {\"type\":\"documentState\"}\n\t ", "read"},
      {"{}", "missing field `type` at line 1 column 2"},
      {R"({"type": "nope", "sheet": })",
       "unknown variant `nope`, expected one of `apply`, `undo`, `redo`, `snapshot`, `info`, "
       "`newDocument`, `loadSnapshotJson`, `saveSnapshotJson`, `openXlsx`, `saveXlsx`, "
       "`markSaved`, `recoverySnapshot`, `restoreRecovery`, `documentState`, `findCells`, "
       "`formatPreview`, `usedRange`, `filterValues`, `validateInput`, `listValues`, "
       "`invalidCells`, `lineColors`, `sheetRules`, `sheetCharts`, `sheetSparklines`, "
       "`chartData`, `previewChartData`, `recommendedChart`, `names`, `nameAt`, `precedents`, "
       "`dependents`, `errorChecks`, `evaluateFormula`, `watchCells`, `cellAnnotations`, "
       "`allComments`, `pivotInfo`, `pivotAt`, `pivotItems`, `recommendPivots`, "
       "`tableFilterValues`, `goalSeek`, `decodeText`, `splitPreview`, `openText`, `saveCsv`, "
       "`sheetPictures`, `goToSpecial`, `fillPreview`, `pivotTables`, `currentRegion`, "
       "`rangeChecks`, `runEnd`, "
       "`cellText`, `readRange`, `rangeText`, `mergeLoss`, `lineRecords`, `formatValues` at line "
       "1 column 15"},
      {R"({"sheet": , "type": "usedRange"})", "expected value at line 1 column 11"},
      {R"({"type": "undo", "type": "redo"})", "duplicate field `type` at line 1 column 23"},
      {R"({"type": 3})",
       "invalid type: integer `3`, expected variant identifier at line 1 column 10"},
      {R"("undo")",
       "invalid type: string \"undo\", expected internally tagged enum Request at line 1 column 6"},
      {R"({"type": "undo"} {"type": "undo"})", "trailing characters at line 1 column 18"},
      {R"({"type": "usedRange"} x)", "missing field `sheet`"},
      {R"(["usedRange", 4])", "read"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(c.text), c.outcome) << c.text;
  }
  // Tags are matched with their case. Only the start is compared, because the full list of kinds
  // is already spelled out in the table.
  EXPECT_TRUE(
      outcome(R"({"type": "Undo"})").starts_with("unknown variant `Undo`, expected one of"));
}

// The limit also holds for a value that is merely skipped: `x` is no key of `undo`, yet its
// brackets are counted.
TEST(RequestForm, NestingIsBoundedAt127Levels) {
  // The request object is the first level, so only levels - 1 arrays are added. nested(127) is one
  // object around 126 arrays, the deepest text that still reads.
  auto nested = [](std::size_t levels) {
    return R"({"type":"undo","x":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') +
           "}";
  };
  EXPECT_EQ(outcome(nested(127)), "read");
  EXPECT_TRUE(outcome(nested(128)).starts_with("recursion limit exceeded at line 1 column "));
}

// Walks through the kinds with good and bad keys. Faults found here, after the tag is known, carry
// no line or column, unlike those in the first test.
TEST(RequestForm, KeysOfEveryKind) {
  // Some rules show only when rows are compared. A known key given twice is a fault, but an
  // unknown one may repeat. `activeSheet` and `encoding` may be null, whereas `columns` may be
  // left out but not be null. A u32 takes 4294967295 and refuses 4294967296, -1, 1.0 and 1e3.
  // `nameAt` wants its corners inside `rect`, `cellAnnotations` wants them beside the tag. Names
  // of variants are matched with their case, and a list of rules may repeat one.
  const Case cases[] = {
      // document requests
      {R"({"type":"apply","command":{"type":"calculateNow"}})", "read"},
      {R"({"type":"apply"})", "missing field `command`"},
      {R"({"type":"snapshot","sheet":0,"r0":0,"c0":0,"r1":9,"c1":9})", "read"},
      {R"({"type":"snapshot","sheet":0,"r0":0,"c0":0,"r1":9})", "missing field `c1`"},
      {R"({"type":"loadSnapshotJson","json":"{}"})", "read"},
      {R"({"type":"loadSnapshotJson","json":{"sheets":[]}})",
       "invalid type: map, expected a string"},
      {R"({"type":"openXlsx","bytesBase64":"AA==","name":"a.xlsx"})", "read"},
      {R"({"type":"openXlsx","name":"a.xlsx"})", "missing field `bytesBase64`"},
      {R"({"type":"saveXlsx"})", "read"},
      {R"({"type":"saveXlsx","activeSheet":null,"scroll":null})", "read"},
      {R"({"type":"saveXlsx","scroll":{"sheet":0,"topRow":1,"leftCol":2,"paneRow":3}})",
       "missing field `paneCol`"},
      {R"({"type":"saveXlsx","activeSheet":1,"activeSheet":1})", "duplicate field `activeSheet`"},
      {R"({"type":"markSaved","name":"a.xlsx"})", "read"},
      {R"({"type":"restoreRecovery","json":"{}","name":null})", "read"},
      {R"({"type":"restoreRecovery"})", "missing field `json`"},
      {R"({"type":"findCells","query":"x","matchCase":true,"wholeCell":false})", "read"},
      {R"({"type":"findCells","wholeCell":false})", "missing field `query`"},
      {R"({"type":"findCells","query":"x","matchCase":1,"wholeCell":false})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"type":"formatPreview","value":"3","code":"0"})",
       "invalid type: string \"3\", expected f64"},
      {R"({"type":"usedRange","sheet":0,"sheet":1})", "duplicate field `sheet`"},
      {R"({"type":"usedRange","sheet":0,"x":1,"x":2})", "read"},
      {R"({"type":"usedRange","sheet":1.0})", "invalid type: floating point `1.0`, expected u32"},
      {R"({"type":"usedRange","sheet":1e3})",
       "invalid type: floating point `1000.0`, expected u32"},
      {R"({"type":"usedRange","sheet":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"type":"usedRange","sheet":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"type":"usedRange","sheet":4294967295})", "read"},
      {R"({"type":"filterValues","sheet":0})", "missing field `col`"},
      {R"({"type":"validateInput","sheet":0,"row":1,"col":2,"input":5})",
       "invalid type: integer `5`, expected a string"},
      {R"({"type":"sheetPictures","sheet":2})", "read"},
      // validation, chart, name and auditing requests
      {R"({"type":"listValues","sheet":0,"row":2.0,"col":1})",
       "invalid type: floating point `2.0`, expected u32"},
      {R"({"type":"invalidCells"})", "missing field `sheet`"},
      {R"({"type":"lineColors","sheet":0,"r0":0,"c0":0,"r1":3,"c1":3,"line":1})", "read"},
      {R"({"type":"lineColors","sheet":0,"r0":0,"c0":0,"r1":3,"c1":3,"line":1,"columns":null})",
       "invalid type: null, expected a boolean"},
      {R"({"type":"lineColors","sheet":0,"r0":0,"c0":0,"r1":3,"c1":3})", "missing field `line`"},
      {R"({"type":"sheetRules","sheet":0})", "read"},
      {R"({"type":"sheetCharts","sheet":0})", "read"},
      {R"({"type":"sheetSparklines"})", "missing field `sheet`"},
      {R"({"type":"chartData","sheet":0,"id":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"type":"previewChartData","sheet":0})", "missing field `chart`"},
      {R"({"type":"previewChartData","sheet":0,"chart":{}})", "missing field `kind`"},
      {R"({"type":"previewChartData","sheet":0,"chart":{"kind":{"type":3},"legend":{"position":{"top":{}}}}})",
       "read"},
      {R"({"type":"recommendedChart","sheet":0,"r0":0,"c0":0,"r1":3,"c1":3})", "read"},
      {R"({"type":"names","sheet":0,"scope":"x"})", "read"},
      {R"({"type":"nameAt","sheet":0,"r0":0,"c0":0,"r1":3,"c1":3})", "missing field `rect`"},
      {R"({"type":"nameAt","sheet":0,"rect":[0,0,3]})",
       "invalid length 3, expected struct Rect with 4 elements"},
      {R"({"type":"precedents","sheet":0})", "missing field `row`"},
      {R"({"type":"dependents","sheet":0,"row":1,"col":1})", "read"},
      {R"({"type":"errorChecks","sheet":0,"rules":["errorValue","errorValue"]})", "read"},
      {R"({"type":"errorChecks","sheet":0,"rules":"errorValue"})",
       "invalid type: string \"errorValue\", expected a sequence"},
      {R"({"type":"errorChecks","sheet":0,"rules":["ErrorValue"]})",
       "unknown variant `ErrorValue`, expected one of `errorValue`, `inconsistentFormula`, "
       "`numberAsText`, `emptyCellRefs`, `unlockedFormula`"},
      {R"({"type":"evaluateFormula","sheet":0,"row":0,"col":0})", "read"},
      {R"({"type":"watchCells","cells":[]})", "read"},
      {R"({"type":"watchCells"})", "missing field `cells`"},
      {R"({"type":"watchCells","cells":null})", "invalid type: null, expected a sequence"},
      {R"({"type":"watchCells","cells":[{"sheet":0,"row":0}]})", "missing field `col`"},
      {R"({"type":"cellAnnotations","sheet":0,"rect":{"r0":0,"c0":0,"r1":3,"c1":3}})",
       "missing field `r0`"},
      // pivot, goal-seek and text-import requests
      {R"({"type":"allComments","sheet":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"type":"pivotInfo","id":1,"id":1})", "duplicate field `id`"},
      {R"({"type":"pivotAt","sheet":0,"row":3.0,"col":0})",
       "invalid type: floating point `3.0`, expected u32"},
      {R"({"type":"pivotItems","id":1,"field":0})", "read"},
      {R"({"type":"recommendPivots","source":{"kind":"name","name":"x"}})", "read"},
      {R"({"type":"recommendPivots","source":{"kind":"table","name":"x"}})",
       "unknown variant `table`, expected `range` or `name`"},
      {R"({"type":"tableFilterValues","id":1})", "missing field `col`"},
      {R"({"type":"goalSeek","sheet":0,"setRow":0,"toValue":5,"changingCol":1})",
       "missing field `setCol`"},
      {R"({"type":"goalSeek","sheet":0,"setRow":0,"setCol":0,"toValue":"5","changingRow":1,"changingCol":1})",
       "invalid type: string \"5\", expected f64"},
      {R"({"type":"decodeText","bytesBase64":"","encoding":"UTF8"})",
       "unknown variant `UTF8`, expected one of `utf8`, `windows1252`, `utf16Le`, `utf16Be`"},
      {R"({"type":"decodeText","bytesBase64":"","encoding":null})", "read"},
      {R"({"type":"splitPreview","text":"a","max":0})", "missing field `options`"},
      {R"({"type":"splitPreview","text":"a","options":{},"max":0})", "missing field `split`"},
      {R"({"type":"openText","text":"a","name":"a.csv"})", "missing field `options`"},
      {R"({"type":"saveCsv","sheet":0,"options":{}})", "missing field `separator`"},
      {R"({"type":"goToSpecial","sheet":0,"range":{"r0":0,"c0":0,"r1":1,"c1":1},"row":0,"col":0,"kind":"blanks"})",
       "read"},
      {R"({"type":"goToSpecial","sheet":0,"range":[0,0,1,1],"row":0,"col":0,"kind":"constants","types":{"numbers":true,"text":true,"logicals":true}})",
       "missing field `errors`"},
      {R"({"type":"goToSpecial","sheet":0,"range":[0,0,1,1],"row":0,"col":0,"kind":"Blanks"})",
       "unknown variant `Blanks`, expected one of `notes`, `constants`, `formulas`, `blanks`, "
       "`currentRegion`, `lastCell`, `visibleCellsOnly`, `rowDifferences`, `columnDifferences`, "
       "`precedents`, `dependents`, `conditionalFormats`, `dataValidation`"},
      {R"({"type":"fillPreview","sheet":0,"src":[0,0,0,0],"dst":[0,0,5,0],"mode":"series"})",
       "read"},
      {R"({"type":"fillPreview","sheet":0,"src":[0,0,0,0],"dst":[0,0,5,0],"mode":"fill"})",
       "unknown variant `fill`, expected one of `auto`, `alternate`, `copy`, `series`"},
  };
  // The text is added to the message because a fault such as "missing field `sheet`" fits several
  // rows.
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(c.text), c.outcome) << c.text;
  }
}

// Looks at the values themselves, above all at what a left-out key, a null and an empty list turn
// into.
TEST(RequestForm, ReadValuesAndDefaults) {
  EXPECT_EQ(read_as<UsedRange>(R"({"sheet": 4294967295, "type": "usedRange"})").sheet, 4294967295u);
  // A whole number is accepted where f64 is expected, so 3 arrives as 3.0.
  EXPECT_EQ(read_as<FormatPreview>(R"({"type":"formatPreview","value":3,"code":"0.00"})"),
            (FormatPreview{3.0, "0.00"}));
  auto find = read_as<FindCells>(
      R"({"type":"findCells","sheet":null,"query":"x","matchCase":true,"wholeCell":false})");
  // A null `sheet` becomes nullopt.
  EXPECT_EQ(find, (FindCells{std::nullopt, "x", true, false}));
  EXPECT_EQ(read_as<SaveXlsx>(R"({"type":"saveXlsx"})"), SaveXlsx{});
  // Nested structs can be given as arrays too, with the values in field order: the scroll
  // [2,10,3,0,0] fills SheetScroll from its first field to its last.
  EXPECT_EQ(read_as<SaveXlsx>(R"({"type":"saveXlsx","activeSheet":2,"scroll":[2,10,3,0,0]})"),
            (SaveXlsx{2, SheetScroll{2, 10, 3, 0, 0}}));
  EXPECT_TRUE(
      read_as<LineColors>(
          R"({"type":"lineColors","sheet":0,"r0":0,"c0":0,"r1":3,"c1":3,"line":1,"columns":true})")
          .columns);
  // Left-out rules and an empty list must stay apart: the first gives nullopt, the second a vector
  // without elements.
  EXPECT_EQ(read_as<ErrorChecks>(R"({"type":"errorChecks","sheet":0})").rules, std::nullopt);
  EXPECT_EQ(read_as<ErrorChecks>(R"({"type":"errorChecks","sheet":0,"rules":[]})").rules,
            std::vector<ErrorRule>{});
  // Object and array elements may be mixed in one list, and both spell the same cell here.
  EXPECT_EQ(
      read_as<WatchCells>(R"({"type":"watchCells","cells":[{"sheet":1,"row":2,"col":3},[1,2,3]]})")
          .cells,
      (std::vector<WatchCell>{{1, 2, 3}, {1, 2, 3}}));
  // The range is sent with its first row, 5, below its last row, 2.
  auto go = read_as<GoToSpecial>(
      R"({"type":"goToSpecial","sheet":0,"range":{"r0":5,"c0":0,"r1":2,"c1":0},"row":1,"col":2,"kind":"lastCell"})");
  // The reader keeps the corners as sent and doesn't swap them, so code that uses the range can't
  // assume r0 <= r1.
  EXPECT_EQ(go.range, (CellRect{5, 0, 2, 0}));
  EXPECT_EQ(go.kind, GoToSpecialKind::lastCell);
  EXPECT_EQ(go.types, std::nullopt);
  EXPECT_EQ(go.all_levels, std::nullopt);
  EXPECT_EQ(
      read_as<GoalSeek>(
          R"({"type":"goalSeek","sheet":0,"setRow":1,"setCol":2,"toValue":5,"changingRow":3,"changingCol":4})"),
      (GoalSeek{0, 1, 2, 5.0, 3, 4}));
  EXPECT_EQ(
      read_as<DecodeText>(R"({"type":"decodeText","bytesBase64":"QQ==","encoding":"utf16Be"})")
          .encoding,
      TextEncoding::utf16_be);
  // A variant without data can also be written as an object with one key and null, here
  // {"copy":null} for "copy".
  EXPECT_EQ(
      read_as<FillPreview>(
          R"({"type":"fillPreview","sheet":1,"src":[0,0,0,0],"dst":[0,0,5,0],"mode":{"copy":null}})")
          .mode,
      FillMode::copy);
}

// A snapshot text that fills most of its request is taken over from the reader, not copied: it
// must still be exactly the text, whatever the members around it.
TEST(RequestForm, SnapshotTextsAreReadExactly) {
  // Quotes, a backslash, a non-ASCII letter and a line break make the JSON spelling differ from
  // the text itself, so handing over the raw bytes would be noticed. The 300 letters make the text
  // most of its request.
  const std::string snapshot =
      "{\"sheets\":[{\"name\":\"A \\\"q\\\" \u00e9\"}]}" + std::string(300, 'x') + "\n";
  std::string json;
  // Writes the text as a JSON string with its quotes, ready to stand as a member's value below.
  platform::json::append_string(json, snapshot);
  // The closing brace is left off so that the cases below can end the object or add members first.
  const std::string load = R"({"type":"loadSnapshotJson","json":)" + json;
  EXPECT_EQ(read_as<LoadSnapshotJson>(load + "}").json, snapshot);
  // With the tag last, the long text has been passed before the reader knows which kind it belongs
  // to.
  EXPECT_EQ(read_as<LoadSnapshotJson>(R"({"json":)" + json + R"(,"type":"loadSnapshotJson"})").json,
            snapshot);
  EXPECT_EQ(read_as<RestoreRecovery>(R"({"type":"restoreRecovery","json":)" + json +
                                     R"(,"name":"b.xlsx"})"),
            (RestoreRecovery{snapshot, "b.xlsx"}));
  // Here the long text is the name and `json` is short, so the two members must not be mixed up.
  EXPECT_EQ(
      read_as<RestoreRecovery>(R"({"type":"restoreRecovery","json":"{}","name":)" + json + "}"),
      (RestoreRecovery{"{}", snapshot}));
  // A second `json` is refused although both values are equal and valid.
  EXPECT_EQ(outcome(load + R"(,"json":)" + json + "}"), "duplicate field `json`");
  // The repeated key is noticed before its value is checked, otherwise the 5 would give a type
  // fault.
  EXPECT_EQ(outcome(load + R"(,"json":5})"), "duplicate field `json`");
}

// The length in the fault counts the values after the tag: ["undo", 1] has one value too many, so
// it says 1, not 2. An empty array has no tag at all and gets the same fault as an empty object.
TEST(RequestForm, KindsWithoutKeysRefuseValuesInTheArrayForm) {
  EXPECT_EQ(outcome(R"(["undo"])"), "read");
  EXPECT_EQ(outcome(R"(["undo", 1])"), "invalid length 1, expected fewer elements in array");
  EXPECT_EQ(outcome(R"([])"), "missing field `type` at line 1 column 2");
}

TEST(RequestForm, CommandFaultsInsideApplyCarryNoPosition) {
  // The list of commands is long, so only its two ends are compared. The matching end also shows
  // that no position follows the list.
  EXPECT_TRUE(outcome(R"({"type":"apply","command":{"type":"nope"}})")
                  .starts_with("unknown variant `nope`, expected one of `setInput`, "));
  EXPECT_TRUE(outcome(R"({"type":"apply","command":{"type":"nope"}})").ends_with("`compound`"));
  EXPECT_EQ(outcome(R"({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":0}})"),
            "missing field `input`");
  // Inside apply a command may be given by number. Tag 0 is the first name in the list,
  // `setInput`, and the values after it are sheet, row, column and input. A request tag can't be a
  // number, as the first test shows.
  EXPECT_EQ(outcome(R"({"type":"apply","command":[0,0,0,0,"x"]})"), "read");
}

// Each compound level nests an object and an array, so the nesting limit bounds the reader's
// recursion into compounds as well.
TEST(RequestForm, CompoundsNestWithinTheNestingLimit) {
  // Builds a request around depth compounds with one `calculateNow` in the middle. The brackets
  // are closed from the inside out, and the brace added last closes the request.
  auto nested = [](std::size_t depth) {
    std::string text = R"({"type":"apply","command":)";
    for (std::size_t level = 0; level < depth; ++level)
      text += R"({"type":"compound","commands":[)";
    text += R"({"type":"calculateNow"})";
    for (std::size_t level = 0; level < depth; ++level)
      text += "]}";
    return text + "}";
  };
  // One level for the request, two for each compound and one for the innermost command: 62
  // compounds make 1 + 124 + 1 = 126 levels, within the 127 allowed.
  EXPECT_EQ(outcome(nested(62)), "read");
  // 64 compounds make 1 + 128 + 1 = 130 levels.
  EXPECT_TRUE(outcome(nested(64)).starts_with("recursion limit exceeded"));
}

// The seeds hold one request of each kind: each reads, or names the schema it is waiting for.
TEST(RequestForm, SeedCorpusCoversEveryKind) {
  // The seeds are found relative to the test data directory: two levels up, then down into the
  // fuzz corpus. Moving either directory breaks this path.
  const std::filesystem::path corpus =
      std::filesystem::path(NORVA_TEST_DATA).parent_path().parent_path() / "fuzz" / "corpus" /
      "read_request";
  // Runs over the numbers of RequestKind, so a newly added kind needs a seed file named exactly
  // like its tag before this test passes again.
  for (std::size_t kind_idx = 0; kind_idx < kRequestKindCount; ++kind_idx) {
    const std::string tag(request_tag(static_cast<RequestKind>(kind_idx)));
    std::ifstream file(corpus / tag);
    // Stops at the first missing seed, since an empty text would only give a confusing fault
    // further down.
    ASSERT_TRUE(file) << tag;
    std::stringstream text;
    text << file.rdbuf();
    auto request = request_from_json(text.str());
    if (request) {
      // Ties the order of the alternatives in the request variant to the order of RequestKind.
      // Code that casts an index to a kind depends on the two staying in step.
      EXPECT_EQ(request->index(), kind_idx) << tag;
    } else {
      // A seed that doesn't read is accepted only with this wording; other faults fail the test.
      EXPECT_NE(request.error().message.find("cannot be read yet"), std::string::npos)
          << tag << ": " << request.error().text();
    }
  }
}

}  // namespace
}  // namespace norva::core
