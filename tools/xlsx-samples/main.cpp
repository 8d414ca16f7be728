// Writes .xlsx and CSV files made by the program's own save road into a folder: each is built
// through request texts, as the page builds a document, and saved with `saveXlsx` or `saveCsv`.
// The smoke test and the tests that hand files to other spreadsheet programs read them.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "norva/core/document_dispatch.hpp"
#include "norva/platform/base64.hpp"

namespace {

// Stands ahead of `Sample` because the default of `save` refers to it. The l.xlsx entry spells it
// out only to reach the field after `save`.
constexpr std::string_view kSaveXlsx = R"({"type":"saveXlsx"})";

// A formula made a legacy array formula over the rows and columns from its cell, as a workbook
// opened from a file holds one (no request makes one).
struct LegacyArray {
  // The cell holding the formula, counted from zero as in the requests: row 0, column 3 is D1.
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  // Sizes, not end positions, with the formula's own cell counted in. From row 0, column 3, a size
  // of 3 rows by 2 columns ends at row 2, column 4, so it covers D1:E3.
  std::uint32_t rows = 1;
  std::uint32_t cols = 1;
};

// One output file: a document is built from `requests`, `legacy_arrays` are laid over it, and the
// reply to `save` gives the bytes written to `file`. The list below fills these fields by
// position, so reordering them changes what its entries mean. The texts are views of string
// literals, which last for the whole run; a view of a temporary string would dangle by the time
// `main` reads it.
struct Sample {
  // Joined to the output folder as it stands. The extension does not choose the format, `save`
  // does, so the two have to agree.
  std::string_view file;
  // Sent in this order to one document, and each has to succeed. Later texts lean on earlier ones:
  // in b.xlsx the cells of sheet 1 can be set only once `addSheet` has made that sheet.
  std::vector<std::string_view> requests;
  // Sent after the others, and the one request whose reply must carry file bytes.
  std::string_view save = kSaveXlsx;
  // Empty for all samples but l.xlsx. Its first formula, `=SUM(B1:C1*B2:C2)`, gives 1*3 + 2*4 = 11
  // for all of A1:A3. Its second, `=B1:C2*2`, gives the rows 2, 4 and 6, 8: two rows for an area
  // of three, which leaves the last without values.
  std::vector<LegacyArray> legacy_arrays = {};
};

// Regions, products and amounts in A1:C6, the source of the pivot samples.
std::vector<std::string_view> sales_rows() {
  // Each text sets one cell, with rows and columns counted from zero, so row 5, column 2 is C6.
  // East with Pens occurs twice, 10 and 5, so a pivot that sums has to join two rows into 15; the
  // other pairs occur once (West Pens 20, East Ink 30, West Ink 40), for 105 in all. The pivot and
  // table requests name this range outright and have to change along with the rows.
  return {R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":0,"input":"Region"}})j",
          R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":1,"input":"Product"}})j",
          R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":2,"input":"Amount"}})j",
          R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":1,"col":0,"input":"East"}})j",
          R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":1,"col":1,"input":"Pens"}})j",
          R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":1,"col":2,"input":"10"}})j",
          R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":2,"col":0,"input":"West"}})j",
          R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":2,"col":1,"input":"Pens"}})j",
          R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":2,"col":2,"input":"20"}})j",
          R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":3,"col":0,"input":"East"}})j",
          R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":3,"col":1,"input":"Ink"}})j",
          R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":3,"col":2,"input":"30"}})j",
          R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":4,"col":0,"input":"West"}})j",
          R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":4,"col":1,"input":"Ink"}})j",
          R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":4,"col":2,"input":"40"}})j",
          R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":5,"col":0,"input":"East"}})j",
          R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":5,"col":1,"input":"Pens"}})j",
          R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":5,"col":2,"input":"5"}})j"};
}

// The requests after the sales rows.
std::vector<std::string_view> on_sales_rows(std::initializer_list<std::string_view> more) {
  // A fresh list for each caller, so what one sample adds does not show up in another.
  std::vector<std::string_view> requests = sales_rows();
  // The added texts go last, as they build on cells that the rows have to fill first. The
  // initializer list's own storage ends with the call, but only views are copied from it, and the
  // literals they point to remain.
  requests.insert(requests.end(), more);
  return requests;
}

// The list is made on the first call and kept until the program ends, so the reference stays good
// for the loop in `main`. Entries do not depend on one another; their order just sets the order of
// writing. In s.xlsx the slicer names that are selected match the headers Product and Region, so
// renaming a header in `sales_rows` concerns that sample too.
const std::vector<Sample>& samples() {
  // Raw strings leave backslashes alone, so those in the texts are JSON escapes for the request
  // reader, not C++ ones. The delimiter `j` is needed because a formula ending in a parenthesis,
  // as `=SUM(B2:B3)` does, is followed by a quote, and the two would end a plain raw string.
  // Neighbouring literals with no comma between them are one string: picture and chart requests
  // are split over lines that way, but a comma left out between two requests would fuse them into
  // one malformed text.
  static const std::vector<Sample> list = {
      {"a.xlsx",
       {R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":0,"input":"Item"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":1,"input":"Amount"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":1,"col":0,"input":"apples"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":1,"col":1,"input":"12.5"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":2,"col":0,"input":"pears & plums"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":2,"col":1,"input":"7"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":3,"col":0,"input":"Total"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":3,"col":1,"input":"=SUM(B2:B3)"}})j",
        R"j({"type":"apply","command":{"type":"applyStyle","sheet":0,"r0":0,"c0":0,"r1":0,"c1":1,"patch":{"font":{"bold":true}}}})j",
        R"j({"type":"apply","command":{"type":"applyStyle","sheet":0,"r0":1,"c0":1,"r1":3,"c1":1,"patch":{"numberFormat":"0.00"}}})j",
        R"j({"type":"apply","command":{"type":"setFreeze","sheet":0,"rows":1,"cols":0}})j"}},
      {"b.xlsx",
       {R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":0,"input":"=SEQUENCE(4)"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":1,"input":"=A1*10"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":4,"col":0,"input":"TRUE"}})j",
        R"j({"type":"apply","command":{"type":"addSheet","name":"Notes"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":1,"row":0,"col":0,"input":"=Sheet1!B1+1"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":1,"row":1,"col":0,"input":"  spaced text"}})j",
        R"j({"type":"apply","command":{"type":"mergeCells","sheet":1,"r0":2,"c0":0,"r1":3,"c1":1}})j"}},
      {"c.xlsx",
       {R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":0,"input":"Item"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":1,"input":"Amount"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":1,"col":0,"input":"apples"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":1,"col":1,"input":"12"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":2,"col":0,"input":"pears"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":2,"col":1,"input":"7"}})j",
        R"j({"type":"apply","command":{"type":"createTable","sheet":0,"r0":0,"c0":0,"r1":2,"c1":1,"hasHeaders":true}})j",
        R"j({"type":"apply","command":{"type":"addCfRule","sheet":0,"rule":{"ranges":[{"r0":1,"c0":1,"r1":2,"c1":1}],"kind":{"type":"cellIs","op":"greaterThan","formulas":["10"]},"dxf":{"bold":true}}}})j",
        R"j({"type":"apply","command":{"type":"setValidation","sheet":0,"validation":{"ranges":[{"r0":1,"c0":3,"r1":2,"c1":3}],"kind":{"type":"list","source":{"type":"literal","values":["yes","no"]}},"allowBlank":true,"showDropdown":true,"showInput":false,"showError":true}}})j",
        R"j({"type":"apply","command":{"type":"setNote","sheet":0,"row":1,"col":4,"text":[{"text":"a note"}],"author":"Ann"}})j",
        R"j({"type":"apply","command":{"type":"setHyperlink","sheet":0,"r0":1,"c0":5,"r1":1,"c1":5,"target":{"kind":"url","url":"https://example.com/"},"text":"site"}})j",
        R"j({"type":"apply","command":{"type":"addComment","sheet":0,"row":2,"col":4,"text":"a comment","author":{"name":"Ann","initials":"A"},"date":"2026-12-19T10:00:00"}})j"}},
      {"d.xlsx",
       {R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":0,"input":"Item"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":1,"input":"Amount"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":1,"col":0,"input":"pears"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":1,"col":1,"input":"7"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":2,"col":0,"input":"apples"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":2,"col":1,"input":"12"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":3,"col":0,"input":"figs"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":3,"col":1,"input":"7"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":4,"col":0,"input":"plums"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":4,"col":1,"input":"30"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":5,"col":0,"input":"kiwis"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":5,"col":1,"input":"5"}})j",
        R"j({"type":"apply","command":{"type":"sortRange","sheet":0,"r0":0,"c0":0,"r1":5,"c1":1,"keys":[{"col":1,"ascending":true}],"hasHeader":true,"caseSensitive":false,"columns":false}})j",
        R"j({"type":"apply","command":{"type":"setAutoFilter","sheet":0,"range":{"r0":0,"c0":0,"r1":5,"c1":1}}})j",
        R"j({"type":"apply","command":{"type":"setFilterColumn","sheet":0,"col":1,"filter":{"kind":"values","values":["7","12"]}}})j"}},
      // A pivot table over a range: regions down, products across, amounts summed.
      {"p.xlsx", on_sales_rows({R"j({"type":"apply","command":{"type":"createPivot","source":{"kind":"range","sheet":0,"r0":0,"c0":0,"r1":5,"c1":2},"target":{"kind":"cell","sheet":0,"row":0,"col":4},"fields":{"rows":[{"field":0}],"cols":[{"field":1}],"values":[{"field":2}]}}})j"})},
      // The same rows as a table with a pivot table beside them, a slicer on the table's product
      // column with Pens left out, and one on the pivot table's regions with West left out.
      {"s.xlsx",
       on_sales_rows(
           {R"j({"type":"apply","command":{"type":"createTable","sheet":0,"r0":0,"c0":0,"r1":5,"c1":2,"hasHeaders":true}})j",
            R"j({"type":"apply","command":{"type":"createPivot","source":{"kind":"range","sheet":0,"r0":0,"c0":0,"r1":5,"c1":2},"target":{"kind":"cell","sheet":0,"row":0,"col":4},"fields":{"rows":[{"field":0}],"cols":[{"field":1}],"values":[{"field":2}]}}})j",
            R"j({"type":"apply","command":{"type":"insertSlicers","sheet":0,"sources":[{"kind":"table","table":1,"column":2},{"kind":"pivot","cache":1,"field":0,"pivots":[1]}],"anchor":{"type":"oneCell","from":{"col":9,"row":1},"width":1828800,"height":2524125}}})j",
            R"j({"type":"apply","command":{"type":"setSlicerSelection","cache":"Slicer_Product","selected":["Ink"]}})j",
            R"j({"type":"apply","command":{"type":"setSlicerSelection","cache":"Slicer_Region","selected":["East"]}})j"})},
      // Legacy array formulas: one value shown over A1:A3, an array over D1:E3 with #N/A past
      // its last row.
      {"l.xlsx",
       {R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":1,"input":"1"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":2,"input":"2"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":1,"col":1,"input":"3"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":1,"col":2,"input":"4"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":0,"input":"=SUM(B1:C1*B2:C2)"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":3,"input":"=B1:C2*2"}})j"},
       kSaveXlsx,
       {{0, 0, 3, 1}, {0, 3, 3, 2}}},
      // Filled formulas over 6,000 rows, past the edges of the row chunks written apart and of
      // the deflated pieces: a running count, a copy of one tree, a total over a range that
      // grows with its row, a function stored with its prefix.
      {"g.xlsx",
       {R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":0,"input":"1"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":1,"col":0,"input":"=A1+1"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":1,"input":"=A1*2"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":2,"input":"=SUM($A$1:A1)"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":3,"input":"=IFS(A1>3000,\"high\",TRUE,\"low\")"}})j",
        R"j({"type":"apply","command":{"type":"fillRange","sheet":0,"src":{"r0":1,"c0":0,"r1":1,"c1":0},"dst":{"r0":2,"c0":0,"r1":5999,"c1":0},"mode":"copy"}})j",
        R"j({"type":"apply","command":{"type":"fillRange","sheet":0,"src":{"r0":0,"c0":1,"r1":0,"c1":3},"dst":{"r0":1,"c0":1,"r1":5999,"c1":3},"mode":"copy"}})j"}},
      // Fields that need quoting, a number shown by its format, an empty cell, a non-ASCII text.
      {"e.csv",
       {R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":0,"input":"Name"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":1,"input":"Note"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":2,"input":"Amount"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":1,"col":0,"input":"Zoë"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":1,"col":1,"input":"say \"hi\""}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":1,"col":2,"input":"1234.5"}})j",
        R"j({"type":"apply","command":{"type":"applyStyle","sheet":0,"r0":1,"c0":2,"r1":1,"c1":2,"patch":{"numberFormat":"#,##0.00"}}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":2,"col":0,"input":"a,b"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":2,"col":1,"input":"  lead"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":2,"col":2,"input":"7"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":3,"col":1,"input":"line 1\nline 2"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":3,"col":2,"input":"=C2+C3"}})j"},
       R"({"type":"saveCsv","sheet":0,"options":{"separator":",","quoteAll":false,"bom":false}})"},
      // Formulas in the forms other readers must evaluate alike: a table's this-row
      // references, an implied intersection, an array operation inside SUM, an intersection of
      // two ranges; and one picture shown twice.
      {"w.xlsx",
       {R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":0,"input":"Amount"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":1,"input":"Twice"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":1,"col":0,"input":"4"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":2,"col":0,"input":"6"}})j",
        R"j({"type":"apply","command":{"type":"createTable","sheet":0,"r0":0,"c0":0,"r1":2,"c1":1,"hasHeaders":true}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":1,"col":1,"input":"=[@Amount]*2"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":2,"col":1,"input":"=[@Amount]*2"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":3,"input":"1"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":1,"col":3,"input":"5"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":2,"col":3,"input":"9"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":1,"col":4,"input":"=A2+@D1:D3"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":5,"input":"=SUM(A2:A3*D2:D3)"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":6,"input":"=D1:D2 D2:D3"}})j",
        R"j({"type":"apply","command":{"type":"addPicture","sheet":0,"picture":{"id":0,)j"
        R"j("anchor":{"type":"oneCell","from":{"col":0,"row":5},"width":952500,"height":952500},)j"
        R"j("media":{"contentType":"image/png","data":)j"
        R"j("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="}}}})j",
        R"j({"type":"apply","command":{"type":"addPicture","sheet":0,"picture":{"id":0,)j"
        R"j("anchor":{"type":"oneCell","from":{"col":3,"row":5},"width":952500,"height":952500},)j"
        R"j("media":{"contentType":"image/png","data":)j"
        R"j("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="}}}})j"}},
      // Four charts of different kinds and anchors, and a picture.
      {"f.xlsx",
       {R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":0,"input":"North"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":1,"col":0,"input":"South"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":2,"col":0,"input":"West"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":1,"input":"12.5"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":1,"col":1,"input":"7"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":2,"col":1,"input":"=B1+B2"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":2,"input":"3"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":1,"col":2,"input":"5"}})j",
        R"j({"type":"apply","command":{"type":"setInput","sheet":0,"row":2,"col":2,"input":"4"}})j",
        R"j({"type":"apply","command":{"type":"restoreCharts","sheet":0,"charts":[)j"
        R"j({"id":1,"anchor":{"type":"twoCell","from":{"col":4,"row":0},"to":{"col":10,"row":14}},)j"
        R"j("chart":{"title":{"text":{"type":"literal","text":"Amounts"}},)j"
        R"j("kind":{"type":"bar","direction":"column","grouping":"clustered"},"legend":{"position":"right"},)j"
        R"j("series":[{"name":{"type":"literal","text":"Amount"},"values":{"type":"ref","formula":"Sheet1!$B$1:$B$3"},)j"
        R"j("categories":{"type":"ref","formula":"Sheet1!$A$1:$A$3"}},)j"
        R"j({"values":{"type":"ref","formula":"Sheet1!$C$1:$C$3"},"axis":"secondary"}]}},)j"
        R"j({"id":2,"anchor":{"type":"twoCell","from":{"col":11,"row":0},"to":{"col":17,"row":14}},)j"
        R"j("chart":{"kind":{"type":"line","grouping":"standard","markers":true},)j"
        R"j("series":[{"values":{"type":"ref","formula":"Sheet1!$C$1:$C$3"}}]}},)j"
        R"j({"id":3,"anchor":{"type":"oneCell","from":{"col":4,"row":15},"width":3000000,"height":2000000},)j"
        R"j("chart":{"kind":{"type":"pie"},"varyColors":true,)j"
        R"j("series":[{"values":{"type":"ref","formula":"Sheet1!$B$1:$B$3"},"categories":{"type":"ref","formula":"Sheet1!$A$1:$A$3"}}]}},)j"
        R"j({"id":4,"anchor":{"type":"absolute","x":0,"y":5000000,"width":3000000,"height":2000000},)j"
        R"j("chart":{"kind":{"type":"scatter","style":"lineMarker"},)j"
        R"j("series":[{"values":{"type":"ref","formula":"Sheet1!$C$1:$C$3"},"categories":{"type":"ref","formula":"Sheet1!$B$1:$B$3"}}]}}]}})j",
        R"j({"type":"apply","command":{"type":"addPicture","sheet":0,"picture":{"id":0,)j"
        R"j("anchor":{"type":"oneCell","from":{"col":0,"row":5},"width":952500,"height":952500},)j"
        R"j("media":{"contentType":"image/png","data":)j"
        R"j("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="}}}})j"}},
  };
  // Some values the formulas come to: in w.xlsx, `=A2+@D1:D3` stands in row 2, takes D2 and gives
  // 4 + 5 = 9, `=SUM(A2:A3*D2:D3)` gives 4*5 + 6*9 = 74, and `=D1:D2 D2:D3` is the shared cell D2,
  // 5. In g.xlsx the end rows are inclusive, so row 5999 is the 6,000th, and the IFS text turns
  // from low to high at A3001, the first count above 3000.
  return list;
}

// The saved file's bytes from a `saved` reply.
std::optional<norva::platform::Bytes> saved_bytes(std::string_view reply) {
  // Takes in the colon and the value's opening quote, so the data starts straight after the match:
  // the key is 15 characters, and a match at 20 puts `from` at 35. It relies on the reply having
  // no space after the colon.
  constexpr std::string_view key = R"("bytesBase64":")";
  const std::size_t start = reply.find(key);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t from = start + key.size();
  // Base64 text has neither quotes nor backslashes, so the next quote is the closing one and no
  // JSON escape has to be undone.
  const std::size_t end = reply.find('"', from);
  // `substr` takes a length, not an end, hence `end - from`. The view points into the caller's
  // reply, which outlives this call.
  auto bytes = norva::platform::base64_decode(reply.substr(from, end - from));
  // Text that does not decode is answered like a missing key, so the caller has one failure to
  // check.
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace

// Exits with 2 for a wrong command line, 1 at the first sample that fails and 0 once all are
// written. A failure leaves the files of earlier samples in the folder, so the exit code, not the
// presence of files, tells whether the set is complete.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: norva-xlsx-samples <folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  // Missing parent folders are made too, and a folder that is there already is no error, so a
  // second run writes over the files of the first.
  std::filesystem::create_directories(folder);
  for (const Sample& sample : samples()) {
    // A new document for each sample: the requests name sheet 0, table 1 and pivot 1 outright,
    // which would not fit a document that still held an earlier sample.
    norva::core::Document doc;
    for (std::string_view request : sample.requests) {
      const std::string reply = norva::core::write_reply_json(doc, request);
      // Success is read from the start of the text alone, so `ok` has to be the reply's first key.
      // Without this stop, a rejected step could still end in a saved file that lacks, say, its
      // pivot table.
      if (!reply.starts_with(R"({"ok")")) {
        // A string view need not end in a null character, so `%.*s` is given its length, which
        // printf takes as an int.
        std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(request.size()), request.data(),
                     reply.c_str());
        return 1;
      }
    }
    // After all requests, since an array is laid from a cell whose formula they set, and before
    // the save, or the file would not hold it.
    for (const LegacyArray& array : sample.legacy_arrays) {
      // The first sheet in order is the one the requests call sheet 0; `LegacyArray` has no sheet
      // of its own, so an array can go nowhere else.
      const norva::formula::CellRef anchor{doc.workbook().engine.sheet_order().front(), array.row, array.col};
      // The size goes in as rows, then columns: {3, 2} for D1:E3.
      if (!doc.workbook().engine.set_array_extent(anchor, {array.rows, array.cols})) {
        // The position is printed as stored, counted from zero, so D1 reads as row 0, column 3.
        std::fprintf(stderr, "%.*s: no legacy array at row %u, column %u\n",
                     static_cast<int>(sample.file.size()), sample.file.data(), array.row, array.col);
        return 1;
      }
    }
    // The save takes the same road as the edits, but its reply is not tested for `ok`: finding
    // bytes in it is the test.
    const std::string reply = norva::core::write_reply_json(doc, sample.save);
    const auto bytes = saved_bytes(reply);
    if (!bytes) {
      std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(sample.save.size()), sample.save.data(),
                   reply.c_str());
      return 1;
    }
    // Binary mode, because an .xlsx is a zip archive and a text stream on Windows would write each
    // newline byte as two. Opening also empties a file of the same name, so a shorter result
    // leaves no old bytes at its end.
    std::ofstream out(folder / sample.file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    // Covers a failed open as well: the stream is then already in a failed state and the write
    // above does nothing.
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", (folder / sample.file).c_str());
      return 1;
    }
  }
  return 0;
}
