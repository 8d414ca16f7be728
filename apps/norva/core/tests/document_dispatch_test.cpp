/*
 * Sends request JSON to in-memory documents and compares the reply text, so the wire format is
 * fixed along with the behaviour. Many cases go through run_exchanges, where the requests share
 * one document and a later reply depends on the revision, undo history, name and saved mark left
 * by the earlier ones. Other cases prepare the workbook directly through the model, or pass typed
 * requests to dispatch_request and inspect the typed reply. Sheets, rows and columns are
 * zero-based in requests, so row 0, column 1 is B1, and the end row and column of a rectangle are
 * inclusive.
 */
#include "norva/core/document_dispatch.hpp"
#include "norva/core/xlsx_save.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "norva/fmt_ooxml/package.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/platform/base64.hpp"
#include "norva/model_sheet/snapshot_json.hpp"
#include "norva/platform/json_write.hpp"
#include "write_text.hpp"

#include <string>
#include <tuple>
#include <vector>

namespace norva::core {
namespace {

struct Exchange {
  std::string request;
  std::string reply;
};

// Runs the requests in order against one document; each reply must match byte for byte.
void run_exchanges(Document& doc, const std::vector<Exchange>& exchanges) {
  // The expectation does not stop the loop, so one wrong reply still lets the later requests run.
  // When several exchanges fail, read the first one: an edit that went wrong also shifts the
  // revisions and flags expected after it.
  for (const Exchange& exchange : exchanges) {
    EXPECT_EQ(write_reply_json(doc, exchange.request), exchange.reply) << exchange.request;
  }
}

// Starts at the "patch" key and closes only the patch object. The caller writes the envelope
// before it, with the revision, and canUndo, canRedo, dirty and the remaining closing braces after
// it.
const std::string kEmptyPatch =
    R"("patch":{"sheets":null,"cells":[],"cols":[],"rows":[],"styles":null,"cycle":null,)"
    R"("structural":[]})";
// The inside of an info object, without its opening brace but with its closing one. REV is a
// placeholder and not valid JSON, so the text is usable only after new_info has put a number
// there.
const std::string kNewInfo =
    R"("sheets":[{"id":0,"name":"Sheet1"}],"styles":[{}],"revision":REV,"activeSheet":0,)"
    R"("calc":{"options":{"mode":"automatic","fullCalcOnLoad":true,"r1c1":false},)"
    R"("needsCalc":false},"theme":{"dark1":"000000","light1":"FFFFFF","dark2":"44546A",)"
    R"("light2":"E7E6E6","accent1":"4472C4","accent2":"ED7D31","accent3":"A5A5A5",)"
    R"("accent4":"FFC000","accent5":"5B9BD5","accent6":"70AD47","hyperlink":"0563C1",)"
    R"("followedHyperlink":"954F72"}})";

// Works on a copy, so the shared constant keeps its placeholder for the next call. The two braces
// added at the end close "ok" and the outer object; the brace of "info" itself is already in the
// constant.
std::string new_info(int revision) {
  std::string info = kNewInfo;
  info.replace(info.find("REV"), 3, std::to_string(revision));
  return R"({"ok":{"type":"info","info":{)" + info + "}}";
}

// The input goes into the JSON as it stands, with no escaping, so a caller must pass text that is
// already escaped for JSON: a cell meant to hold say "hi" is passed with a backslash before each
// quote.
std::string set_input(int row, int col, const std::string& input, int sheet = 0) {
  return R"({"type":"apply","command":{"type":"setInput","sheet":)" + std::to_string(sheet) +
         R"(,"row":)" + std::to_string(row) + R"(,"col":)" + std::to_string(col) + R"(,"input":")" +
         input + R"("}})";
}

// A1 is empty and counts as 0 in the formula, hence the display "0" with kind "number". The patch
// carries only the cell that was set, and the first edit moves the revision from 0 to 1.
TEST(DocumentDispatch, RoadOfOneEdit) {
  Document doc;
  run_exchanges(
      doc, {{set_input(0, 1, "=A1*2"),
             R"({"ok":{"type":"patch","envelope":{"revision":1,"patch":{"sheets":null,"cells":)"
             R"([{"sheet":0,"cells":[{"row":0,"col":1,"input":"=A1*2","display":"0",)"
             R"("kind":"number","style":0}]}],"cols":[],"rows":[],"styles":null,"cycle":null,)"
             R"("structural":[]},"canUndo":true,"canRedo":false,"dirty":true}}})"}});
}

// Undo and redo with nothing to undo or redo are no errors: they answer an empty patch, and the
// revision stays 0, which the info request after them confirms. The used range of an empty sheet
// is null rather than a rectangle at A1.
TEST(DocumentDispatch, NewDocumentRequests) {
  Document doc;
  run_exchanges(
      doc, {
               {R"({"type":"documentState"})",
                R"({"ok":{"type":"documentState","dirty":false,"revision":0,"name":null}})"},
               {R"({"type":"undo"})", R"({"ok":{"type":"patch","envelope":{"revision":0,)" +
                                          kEmptyPatch +
                                          R"(,"canUndo":false,"canRedo":false,"dirty":false}}})"},
               {R"({"type":"redo"})", R"({"ok":{"type":"patch","envelope":{"revision":0,)" +
                                          kEmptyPatch +
                                          R"(,"canUndo":false,"canRedo":false,"dirty":false}}})"},
               {R"({"type":"info"})", new_info(0)},
               {R"({"type":"usedRange","sheet":0})", R"({"ok":{"type":"usedRange","last":null}})"},
           });
}

// The info a page opens a document with lists its names, as the patches do afterwards.
TEST(DocumentDispatch, InfoListsTheNames) {
  Document doc;
  // The formula is sent with a leading "=", while the info expected below lists it without one.
  // ASSERT ends the test here if the definition fails, as the listing would then have nothing to
  // show.
  ASSERT_NE(write_reply_json(doc, R"({"type":"apply","command":{"type":"defineName",)"
                                  R"("def":{"name":"Total","refersTo":"=Sheet1!$C$4:$D$5"}}})")
                .find(R"("names":[{"name":"Total")"),
            std::string::npos);
  const std::string info = write_reply_json(doc, R"({"type":"info"})");
  EXPECT_NE(info.find(R"("names":[{"name":"Total","refersTo":"Sheet1!$C$4:$D$5")"),
            std::string::npos)
      << info;
}

// The revision counts changes and does not go back: two edits give 1 and 2, undo gives 3, redo
// gives 4. The dirty flag follows the saved state instead of the number. The document is marked
// saved at revision 2, undo leaves that state and makes it dirty, and redo at revision 4 returns
// to it and is clean again.
TEST(DocumentDispatch, EditsUndoRedoAndTheSavedMark) {
  Document doc;
  const std::string b1 =
      R"({"row":0,"col":1,"input":"=A1*2","display":"42","kind":"number","style":0})";
  // Undoing the edit of a cell that was empty before still sends the cell, with empty input and
  // kind "empty". Without such an entry the receiver of the patch would go on showing 42.
  const std::string b1_empty =
      R"({"row":0,"col":1,"input":"","display":"","kind":"empty","style":0})";
  // Builds the reply to a change of cells on sheet 0. The cells argument is spliced in as ready
  // JSON, and the three braces at the end close the envelope, "ok" and the outer object.
  auto envelope = [](int revision, const std::string& cells, bool undo, bool redo, bool dirty) {
    auto flag = [](bool b) { return b ? std::string("true") : std::string("false"); };
    return R"({"ok":{"type":"patch","envelope":{"revision":)" + std::to_string(revision) +
           R"(,"patch":{"sheets":null,"cells":[{"sheet":0,"cells":[)" + cells +
           R"(]}],"cols":[],"rows":[],"styles":null,"cycle":null,"structural":[]},"canUndo":)" +
           flag(undo) + R"(,"canRedo":)" + flag(redo) + R"(,"dirty":)" + flag(dirty) + "}}}";
  };
  // Order matters here, since the expected revisions follow from the position in the list.
  // markSaved without a name keeps the name given earlier. newDocument goes on counting at 5
  // instead of starting over at 0, but drops the name and the history, so the undo after it
  // answers an empty patch at the same revision.
  run_exchanges(
      doc,
      {
          {set_input(0, 0, "21"),
           envelope(1, R"({"row":0,"col":0,"input":"21","display":"21","kind":"number","style":0})",
                    true, false, true)},
          {set_input(0, 1, "=A1*2"), envelope(2, b1, true, false, true)},
          {R"({"type":"usedRange","sheet":0})", R"({"ok":{"type":"usedRange","last":[0,1]}})"},
          {R"({"type":"markSaved","name":"a.xlsx"})",
           R"({"ok":{"type":"documentState","dirty":false,"revision":2,"name":"a.xlsx"}})"},
          {R"({"type":"undo"})", envelope(3, b1_empty, true, true, true)},
          {R"({"type":"redo"})", envelope(4, b1, true, false, false)},
          {R"({"type":"markSaved"})",
           R"({"ok":{"type":"documentState","dirty":false,"revision":4,"name":"a.xlsx"}})"},
          {R"({"type":"newDocument"})", new_info(5)},
          {R"({"type":"documentState"})",
           R"({"ok":{"type":"documentState","dirty":false,"revision":5,"name":null}})"},
          {R"({"type":"undo"})", R"({"ok":{"type":"patch","envelope":{"revision":5,)" +
                                     kEmptyPatch +
                                     R"(,"canUndo":false,"canRedo":false,"dirty":false}}})"},
      });
}

// The last exchange is what proves the title: after all the refused requests the document is still
// at revision 0, clean and unnamed. A refused request that counted a revision or left a partial
// edit would show there, so new refusals belong before it.
TEST(DocumentDispatch, FaultClassesChangeNothing) {
  Document doc;
  // The coordinates sit just past the limits: row 1048576 follows the last row 1048575, and column
  // 16384 follows the last column 16383. The oversized snapshot has 2048 rows by 2049 columns,
  // 4196352 cells, just above the limit of 4194304. "UEs=x" has five characters and fails on
  // length, while "!!!!" has a valid length and fails on its first character. Commands appear both
  // as objects with named fields and as arrays with the values in order.
  run_exchanges(
      doc,
      {
          {"{}",
           R"({"err":{"code":"bad_request","message":"missing field `type` at line 1 column 2"}})"},
          {R"({"type":"findCells","query":"42"})",
           R"({"err":{"code":"bad_request","message":"missing field `matchCase`"}})"},
          {set_input(0, 0, "1", 7),
           R"({"err":{"code":"unknown_sheet","message":"unknown sheet 7"}})"},
          {set_input(0, 0, "=1+"),
           R"({"err":{"code":"invalid_formula","message":"invalid formula: unexpected end of )"
           R"(formula at position 3"}})"},
          {R"({"type":"apply","command":{"type":"applyStyle","sheet":3,"r0":0,"c0":0,"r1":0,)"
           R"("c1":0,"patch":{}}})",
           R"({"err":{"code":"unknown_sheet","message":"unknown sheet 3"}})"},
          {R"({"type":"apply","command":["mergeCells",3,0,0,1,1]})",
           R"({"err":{"code":"unknown_sheet","message":"unknown sheet 3"}})"},
          {R"({"type":"apply","command":["clearRange",3,0,0,1,1]})",
           R"({"err":{"code":"unknown_sheet","message":"unknown sheet 3"}})"},
          {R"({"type":"apply","command":{"type":"sortRange","sheet":3,"r0":0,"c0":0,"r1":1,"c1":0,)"
           R"("keys":[{"col":0,"ascending":true}],"hasHeader":false,"caseSensitive":false,)"
           R"("columns":false}})",
           R"({"err":{"code":"unknown_sheet","message":"unknown sheet 3"}})"},
          {R"({"type":"apply","command":{"type":"setAutoFilter","sheet":3,)"
           R"("range":{"r0":0,"c0":0,"r1":1,"c1":0}}})",
           R"({"err":{"code":"unknown_sheet","message":"unknown sheet 3"}})"},
          {R"({"type":"apply","command":{"type":"pasteRange","sheet":0,"r0":0,"c0":1,)"
           R"("src":{"sheet":3,"r0":0,"c0":0,"r1":0,"c1":0},"cells":[],"mode":"all","cut":false,)"
           R"("repeatRows":1,"repeatCols":1,"special":{"parts":"all"}}})",
           R"({"err":{"code":"unknown_sheet","message":"unknown sheet 3"}})"},
          {R"({"type":"apply","command":{"type":"applyStyle","sheet":3,"r0":0,"c0":0,)"
           R"("r1":1048575,"c1":0,"patch":{"font":{"bold":true}}}})",
           R"({"err":{"code":"unknown_sheet","message":"unknown sheet 3"}})"},
          {R"({"type":"lineColors","sheet":3,"r0":0,"c0":0,"r1":0,"c1":0,"line":0})",
           R"({"err":{"code":"unknown_sheet","message":"unknown sheet 3"}})"},
          {R"({"type":"apply","command":{"type":"removePicture","sheet":3,"id":1}})",
           R"({"err":{"code":"unknown_sheet","message":"unknown sheet 3"}})"},
          {set_input(1048576, 0, "1"),
           R"({"err":{"code":"invalid_coord","message":"cell coordinate out of range"}})"},
          {set_input(0, 16384, "1"),
           R"({"err":{"code":"invalid_coord","message":"cell coordinate out of range"}})"},
          {R"({"type":"openXlsx","bytesBase64":"UEs=x","name":"a.xlsx"})",
           R"({"err":{"code":"bad_request","message":"invalid base64: invalid base64 length"}})"},
          {R"({"type":"decodeText","bytesBase64":"!!!!"})",
           R"({"err":{"code":"bad_request","message":"invalid base64: invalid base64 character )"
           R"(at offset 0"}})"},
          {R"({"type":"usedRange","sheet":7})",
           R"({"err":{"code":"unknown_sheet","message":"unknown sheet 7"}})"},
          {R"({"type":"snapshot","sheet":0,"r0":2,"c0":0,"r1":1,"c1":1})",
           R"({"err":{"code":"invalid_range","message":"invalid range"}})"},
          {R"({"type":"snapshot","sheet":0,"r0":0,"c0":0,"r1":2047,"c1":2048})",
           R"({"err":{"code":"range_too_large","message":"range has more than 4194304 cells"}})"},
          {R"({"type":"snapshot","sheet":3,"r0":0,"c0":0,"r1":1,"c1":1})",
           R"({"err":{"code":"unknown_sheet","message":"unknown sheet 3"}})"},
          {R"({"type":"saveXlsx","scroll":{"sheet":7,"topRow":0,"leftCol":0,"paneRow":0,"paneCol":0}})",
           R"({"err":{"code":"unknown_sheet","message":"unknown sheet 7"}})"},
          {R"({"type":"documentState"})",
           R"({"ok":{"type":"documentState","dirty":false,"revision":0,"name":null}})"},
      });
}

// Previews render with the cell display's formatter; a colour comes only from a section that names one.
TEST(DocumentDispatch, FormatPreviews) {
  Document doc;
  // The sign of the value picks the section: -1234.1 takes the second one, which supplies the
  // parentheses and the red, while 1234.1 takes the first and gets no colour key at all. "_)"
  // leaves a blank as wide as a parenthesis, hence the trailing space in "1,234.1 ". An empty code
  // gives the plain number. Raw strings that contain a parenthesis followed by a quote need the j
  // delimiter, or they would end early.
  run_exchanges(
      doc,
      {{R"({"type":"formatPreview","value":3.14159,"code":"0.00"})",
        R"({"ok":{"type":"formatted","text":"3.14"}})"},
       {R"j({"type":"formatPreview","value":-1234.1,"code":"#,##0.0_);[Red](#,##0.0)"})j",
        R"j({"ok":{"type":"formatted","text":"(1,234.1)","color":"#FF0000"}})j"},
       {R"({"type":"formatPreview","value":45000,"code":"yyyy-mm-dd"})",
        R"({"ok":{"type":"formatted","text":"2023-03-15"}})"},
       {R"({"type":"formatPreview","value":0.5,"code":""})",
        R"({"ok":{"type":"formatted","text":"0.5"}})"},
       {R"j({"type":"formatPreview","value":1234.1,"code":"#,##0.0_);[Red](#,##0.0)"})j",
        R"({"ok":{"type":"formatted","text":"1,234.1 "}})"}});
}

// Values formatted in one request: the code is read once, the texts keep the list's order, and a
// list past the limit is refused.
TEST(DocumentDispatch, FormatValuesAnswersTextsInOrder) {
  Document doc;
  std::string many = R"({"type":"formatValues","code":"0","values":[)";
  // The bound is inclusive, so the list holds one value more than the limit and is the shortest
  // list that must be refused.
  for (std::size_t i = 0; i <= requests::kMaxFormatValues; ++i) many += i == 0 ? "1" : ",1";
  many += "]}";
  // 0.5 has no whole day, so the date format shows day zero, "1900-01-00". In the second list the
  // positive value keeps the blank left by "_)", so the texts are not trimmed. An empty list is
  // answered with an empty list, and the refusal for length uses the same code and wording as a
  // range that is too large.
  run_exchanges(
      doc,
      {{R"({"type":"formatValues","values":[45322,45351,0.5],"code":"yyyy-mm-dd"})",
        R"({"ok":{"type":"formattedValues","texts":["2024-01-31","2024-02-29","1900-01-00"]}})"},
       {R"j({"type":"formatValues","values":[-1234.1,2],"code":"#,##0.0_);(#,##0.0)"})j",
        R"j({"ok":{"type":"formattedValues","texts":["(1,234.1)","2.0 "]}})j"},
       {R"({"type":"formatValues","values":[],"code":"0.00"})",
        R"({"ok":{"type":"formattedValues","texts":[]}})"},
       {many, R"({"err":{"code":"range_too_large","message":"range has more than 65536 cells"}})"}});
}

// Line records cost what is stored, never what the rectangle spans: the whole sheet is one
// request, rows come as runs cut to the rectangle, and a styled empty cell is not filled.
TEST(DocumentDispatch, LineRecordsOfAnyRectangle) {
  Document doc;
  model::Workbook& workbook = doc.workbook();
  // The coordinate is sheet, row, column, so this fills B5, the only cell with content. It is the
  // source of "filled":[4,1] in the replies below.
  ASSERT_TRUE(workbook.set_cell_input({0, 4, 1}, "x"));
  model::CellStyle bold;
  bold.font.bold = true;
  // Formats U51 without giving it content. It lies below and to the right of B5, so if styled
  // cells counted as filled, the replies would say [50,20] instead of [4,1].
  ASSERT_TRUE(workbook.apply_style_to_range(0, {50, 20, 50, 20}, bold));
  model::ColInfo wide;
  wide.width = 20.0;
  ASSERT_TRUE(workbook.set_col_info(0, 2, wide));
  model::RowInfo tall;
  tall.height = 30.0;
  model::RowInfo hidden;
  hidden.hidden = true;
  // Two runs that touch but differ in format, so they must stay two entries in the reply. Together
  // they cover almost a million rows, which makes a reply with one record for each row impossible
  // to miss.
  const model::RowRun runs[] = {{10, 999'999, tall}, {1'000'000, 1'000'004, hidden}};
  ASSERT_TRUE(workbook.set_row_runs(0, runs));
  // The second request starts at column 3, so the wide column 2 drops out, and the row runs are
  // cut to [20,999999] and [1000000,1000001]. "filled" remains [4,1] although row 4 is above that
  // rectangle: it describes the sheet, not the requested part. A reversed rectangle is refused
  // rather than swapped.
  run_exchanges(
      doc,
      {{R"({"type":"lineRecords","sheet":0,"r0":0,"c0":0,"r1":1048575,"c1":16383})",
        R"({"ok":{"type":"lineRecords","cols":[{"col":2,"width":20.0,"hidden":false,"style":null}],)"
        R"("rows":[{"height":30.0,"hidden":false,"style":null,"rows":[[10,999999]]},)"
        R"({"height":null,"hidden":true,"style":null,"rows":[[1000000,1000004]]}],)"
        R"("format":{"defaultColWidth":8.43,"defaultRowHeight":15.0},"filled":[4,1]}})"},
       {R"({"type":"lineRecords","sheet":0,"r0":20,"c0":3,"r1":1000001,"c1":9})",
        R"({"ok":{"type":"lineRecords","cols":[],)"
        R"("rows":[{"height":30.0,"hidden":false,"style":null,"rows":[[20,999999]]},)"
        R"({"height":null,"hidden":true,"style":null,"rows":[[1000000,1000001]]}],)"
        R"("format":{"defaultColWidth":8.43,"defaultRowHeight":15.0},"filled":[4,1]}})"},
       {R"({"type":"lineRecords","sheet":0,"r0":3,"c0":0,"r1":2,"c1":0})",
        R"({"err":{"code":"invalid_range","message":"invalid range"}})"},
       {R"({"type":"lineRecords","sheet":4,"r0":0,"c0":0,"r1":2,"c1":0})",
        R"({"err":{"code":"unknown_sheet","message":"unknown sheet 4"}})"}});
  // A sheet without any records still reports its default sizes, and "filled" is null because no
  // cell has content.
  Document empty;
  EXPECT_EQ(write_reply_json(empty, R"({"type":"lineRecords","sheet":0,"r0":0,"c0":0,"r1":9,"c1":9})"),
            R"({"ok":{"type":"lineRecords","cols":[],"rows":[],)"
            R"("format":{"defaultColWidth":8.43,"defaultRowHeight":15.0},"filled":null}})");
}

TEST(DocumentDispatch, SnapshotOfABlock) {
  Document doc;
  model::Workbook& workbook = doc.workbook();
  ASSERT_TRUE(workbook.set_cell_input({0, 0, 0}, "x"));
  model::ColInfo wide;
  wide.width = 20.0;
  model::ColInfo hidden;
  hidden.hidden = true;
  // Column 1 lies inside the requested columns 0 to 2 and column 5 outside them, so only the wide
  // column may appear in the reply. The merges below make the same pair: one inside the block and
  // one beyond it.
  ASSERT_TRUE(workbook.set_col_info(0, 1, wide));
  ASSERT_TRUE(workbook.set_col_info(0, 5, hidden));
  ASSERT_TRUE(workbook.add_merge(0, {1, 0, 1, 1}));
  ASSERT_TRUE(workbook.add_merge(0, {9, 9, 9, 10}));
  // A note beyond the used extent still asks the page to draw its cell.
  (*workbook.sheet_model_mut(0))->notes.push_back({3, 1, "me", {{"hi", {}}}, false, {}});
  // Only cells with something to draw are listed: A1 for its text and B4 for its note alone, sent
  // as an empty cell with "note":true. The other cells of the block, the merged A2:B2 included,
  // get no entry.
  run_exchanges(
      doc,
      {{R"({"type":"snapshot","sheet":0,"r0":0,"c0":0,"r1":3,"c1":2})",
        R"({"ok":{"type":"snapshot","snapshot":{"sheet":0,"r0":0,"c0":0,"r1":3,"c1":2,"cells":[)"
        R"({"row":0,"col":0,"input":"x","display":"x","kind":"text","style":0},)"
        R"({"row":3,"col":1,"input":"","display":"","kind":"empty","style":0,"note":true}],)"
        R"("cols":[{"col":1,"width":20.0,"hidden":false,"style":null}],"rows":[],)"
        R"("format":{"defaultColWidth":8.43,"defaultRowHeight":15.0},)"
        R"("merges":[{"r0":1,"c0":0,"r1":1,"c1":1}]}}})"}});
}

TEST(DocumentDispatch, SheetPicturesListsThePicturesOfASheet) {
  Document doc;
  // A sheet without pictures answers an empty list, whereas a sheet that does not exist is an
  // error, so the two cases can be told apart.
  run_exchanges(
      doc,
      {{R"({"type":"sheetPictures","sheet":0})", R"({"ok":{"type":"pictures","pictures":[]}})"},
       {R"({"type":"sheetPictures","sheet":4})",
        R"({"err":{"code":"unknown_sheet","message":"unknown sheet 4"}})"}});
  // The command carries the picture bytes as base64 together with their content type. The listing
  // below must give both back unchanged, in the same form.
  const std::string added = write_reply_json(
      doc, R"({"type":"apply","command":{"type":"addPicture","sheet":0,"picture":{"id":0,)"
           R"("descr":"dot.png","anchor":{"type":"oneCell","from":{"col":1,"row":2},"width":9525,)"
           R"("height":9525},"media":{"contentType":"image/png","data":"iVBORw0KGgo="}}}})");
  ASSERT_TRUE(added.starts_with(R"({"ok")")) << added;
  const std::string listed = write_reply_json(doc, R"({"type":"sheetPictures","sheet":0})");
  EXPECT_NE(listed.find(R"("descr":"dot.png")"), std::string::npos) << listed;
  EXPECT_NE(listed.find(R"("media":{"contentType":"image/png","data":"iVBORw0KGgo="})"), std::string::npos) << listed;
}

// The snapshot text goes out as one JSON string in the reply, each escape of its texts escaped
// again, and reads back as the workbook.
TEST(DocumentDispatch, SnapshotJsonReadsBackAsTheWorkbook) {
  Document doc;
  // These inputs are written with their JSON escapes, because set_input does not add any. After
  // the request is read, the cells hold real quotes, backslashes, control characters and a line
  // break inside a formula's string, next to text beyond ASCII.
  for (const std::string& request :
       {set_input(0, 0, "21"), set_input(2, 1, "=A1*2"), set_input(1, 3, R"(say \"hi\")"),
        set_input(0, 1, R"(back\\slash \u0001\u001f\b\t\n\f\r \u007f é 日本 🎉)"),
        set_input(4, 4, R"(=\"a\\b\"&\"\n\")")}) {
    ASSERT_TRUE(write_reply_json(doc, request).starts_with(R"({"ok")")) << request;
  }
  const std::string text =
      model::workbook_snapshot_to_json(model::workbook_to_snapshot(doc.workbook()));
  // The text is first checked on its own: parsed back, it must equal a snapshot taken from the
  // live workbook. The replies below can then be compared against this text alone.
  auto read = model::workbook_snapshot_from_json(text);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(*read, model::workbook_to_snapshot(doc.workbook()));

  // The snapshot is JSON inside a JSON string, so it is escaped a second time. A quote in a cell
  // is \" in the snapshot text and \\\" in the reply. append_string also writes the surrounding
  // quotes, which is why the prefix ends right after the colon.
  std::string saved = R"({"ok":{"type":"snapshotJson","json":)";
  platform::json::append_string(saved, text);
  saved += "}}";
  EXPECT_EQ(write_reply_json(doc, R"({"type":"saveSnapshotJson"})"), saved);
  std::string recovery = R"({"ok":{"type":"recoverySnapshot","json":)";
  platform::json::append_string(recovery, text);
  // In a fmt pattern a doubled brace stands for one, so the four braces at the end write two,
  // closing "ok" and the outer object. The recovery copy also carries revision, dirty flag and
  // name. Dirty is still true here, so the saveSnapshotJson request before it did not count as a
  // save.
  recovery += fmt::format(R"(,"revision":{},"dirty":true,"name":null}}}})", doc.revision());
  EXPECT_EQ(write_reply_json(doc, R"({"type":"recoverySnapshot"})"), recovery);
}

// A recovery copy restored into a fresh document gives the same workbook, protection and its
// passwords included, named and dirty; a load gives it clean and unnamed; a bad snapshot text
// changes nothing.
TEST(DocumentDispatch, SnapshotTextsLoadAndRestore) {
  Document source;
  // The edits must come before the protection: once the sheet is protected, setInput on it is
  // refused with "sheet_protected", as the guarded list below shows.
  for (const std::string& request :
       {set_input(0, 0, "21"), set_input(2, 1, "=A1*2"),
        std::string(R"({"type":"apply","command":{"type":"protectSheet","sheet":0,)"
                    R"("options":{"sort":false},"password":"pw"}})"),
        std::string(R"({"type":"apply","command":{"type":"protectWorkbook","structure":true,)"
                    R"("password":"book"}})")}) {
    ASSERT_TRUE(write_reply_json(source, request).starts_with(R"({"ok")")) << request;
  }
  // The typed reply gives access to the workbook and not to finished text, so the snapshot text is
  // produced here from it. Both documents below are then filled from this one text.
  auto saved = dispatch_request(source, requests::SaveSnapshotJson{});
  ASSERT_TRUE(saved);
  const std::string json =
      model::workbook_snapshot_to_json(model::workbook_to_snapshot(
          *std::get<responses::SnapshotJsonReply>(*saved).workbook));

  Document restored;
  // The second argument is the document name. The restored document starts at revision 1 and is
  // dirty, because its content exists only in the recovery copy and not in a saved file.
  auto reply = dispatch_request(restored, requests::RestoreRecovery{json, "Budget.xlsx"});
  ASSERT_TRUE(reply);
  EXPECT_EQ(model::workbook_to_snapshot(restored.workbook()),
            model::workbook_to_snapshot(source.workbook()));
  EXPECT_EQ(write_reply_json(restored, R"({"type":"documentState"})"),
            R"({"ok":{"type":"documentState","dirty":true,"revision":1,"name":"Budget.xlsx"}})");
  // Comparing the snapshots shows that the protection was stored; these requests show that it is
  // enforced. A wrong password and a missing one, where a password is set, give the same code,
  // "wrong_password".
  const std::pair<std::string, std::string_view> guarded[] = {
      {set_input(0, 0, "5"), "sheet_protected"},
      {R"({"type":"apply","command":{"type":"addSheet","name":"More"}})", "workbook_protected"},
      {R"({"type":"apply","command":{"type":"unprotectSheet","sheet":0,"password":"x"}})",
       "wrong_password"},
      {R"({"type":"apply","command":{"type":"unprotectWorkbook"}})", "wrong_password"},
  };
  for (const auto& [request, code] : guarded) {
    EXPECT_NE(write_reply_json(restored, request).find(fmt::format(R"("code":"{}")", code)),
              std::string::npos)
        << request;
  }
  // The right password must still be accepted after the trip through the text. This comes after
  // the refusals, since the setInput above needs the sheet to be protected to get its expected
  // code.
  EXPECT_TRUE(
      write_reply_json(restored,
                       R"({"type":"apply","command":{"type":"unprotectSheet","sheet":0,"password":"pw"}})")
          .starts_with(R"({"ok")"));

  Document loaded;
  ASSERT_TRUE(dispatch_request(loaded, requests::LoadSnapshotJson{json}));
  EXPECT_EQ(write_reply_json(loaded, R"({"type":"documentState"})"),
            R"({"ok":{"type":"documentState","dirty":false,"revision":1,"name":null}})");

  // The full snapshot text is taken before and after the failed load, so a change anywhere in the
  // saved content would be noticed, not only one in the name or revision. The broken text
  // {"sheets": is ten characters long, hence column 10 in the message.
  const std::string before = write_reply_json(loaded, R"({"type":"saveSnapshotJson"})");
  EXPECT_EQ(
      write_reply_json(loaded, R"({"type":"loadSnapshotJson","json":"{\"sheets\":"})"),
      R"({"err":{"code":"invalid_snapshot","message":"EOF while parsing a value at line 1 column 10"}})");
  EXPECT_EQ(write_reply_json(loaded, R"({"type":"saveSnapshotJson"})"), before);
}

// A formula that does not parse loads as its text, and the reply says so cell by cell; a load
// without repairs writes no warnings at all.
TEST(DocumentDispatch, SnapshotRepairsReachThePage) {
  // Two formulas that cannot be parsed and one that can, all on the second sheet. Column 27 comes
  // after Z (25) and AA (26), so row 4, column 27 is reported as AB5.
  const std::string json =
      R"({"sheets":[{"name":"A"},{"name":"Q 2","cells":[{"row":4,"col":27,"input":"=SUM("},)"
      R"({"row":5,"col":0,"input":"=1+"},{"row":6,"col":0,"input":"=1+1"}]}],"styles":[{}]})";
  // The prefix ends just before the value of "message", so the parser's wording is left open while
  // the code, the cell name and the original input are fixed.
  const std::string warnings_prefix =
      R"(,"warnings":[{"code":"snapshot.cell.formulaAsText","params":{"cell":"AB5","input":"=SUM(",)"
      R"("message":)";
  // Loading and restoring must repair in the same way, so both run through the same checks, first
  // as typed requests and then as JSON.
  for (const bool restore : {false, true}) {
    Document doc;
    auto reply = restore ? dispatch_request(doc, requests::RestoreRecovery{json, std::nullopt})
                         : dispatch_request(doc, requests::LoadSnapshotJson{json});
    ASSERT_TRUE(reply);
    const auto& info = std::get<responses::InfoReply>(*reply);
    // ASSERT, because the elements are indexed right after it. There are two warnings with a count
    // of 1 for the second, so the two cells are reported one by one and not folded into a single
    // entry.
    ASSERT_EQ(info.warnings.size(), 2u);
    EXPECT_EQ(info.warnings[0].params.at("sheet"), "Q 2");
    EXPECT_EQ(info.warnings[1].params.at("cell"), "A6");
    EXPECT_TRUE(
        info.warnings[1].text.starts_with(R"(sheet "Q 2": A6: formula "=1+" kept as text: )"))
        << info.warnings[1].text;
    EXPECT_EQ(info.warnings[1].count, 1u);
    // The kept text reads back with a leading apostrophe, which marks it as text: entered again as
    // it is, it stays text and is not tried as a formula. The valid neighbour has no stored result
    // in the snapshot, so 2.0 can only come from calculating it.
    EXPECT_EQ(doc.workbook().cell_input_text({1, 5, 0}), "'=1+");
    EXPECT_EQ(doc.workbook().cell_value_at({1, 6, 0}).number(), 2.0);

    // The same document is filled a second time, now by the JSON request. The pattern has no
    // quotes around the json value, so text_of has to supply the complete JSON string, quotes
    // included.
    const std::string text = write_reply_json(
        doc, fmt::format(R"({{"type":"{}","json":{}}})",
                         restore ? "restoreRecovery" : "loadSnapshotJson", text_of(json)));
    EXPECT_NE(text.find(warnings_prefix), std::string::npos) << text;
  }
  Document clean;
  const std::string text = write_reply_json(
      clean,
      R"({"type":"loadSnapshotJson","json":"{\"sheets\":[{\"name\":\"A\"}],\"styles\":[{}]}"})");
  EXPECT_TRUE(text.starts_with(R"({"ok":{"type":"info","info":)")) << text;
  // The key itself must be absent; an empty "warnings" list would fail here.
  EXPECT_EQ(text.find("warnings"), std::string::npos) << text;
}

// Sets just one theme colour, 102030, which the opening test looks for as Dark1. The same constant
// is compared with the theme kept for the next save, so its text must come back unchanged, byte
// for byte.
constexpr std::string_view kTheme =
    "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Mine\">"
    "<a:themeElements><a:clrScheme name=\"Mine\"><a:dk1><a:srgbClr val=\"102030\"/></a:dk1>"
    "</a:clrScheme></a:themeElements></a:theme>";

// A one-sheet workbook with a theme, whose calculation chain no reader takes.
std::string small_xlsx_base64() {
  constexpr std::string_view kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  // Dereferences the result without a check, which is only valid for well-formed part names. Pass
  // it literals like the ones below.
  auto name = [](std::string_view text) { return *ooxml::part_name_from_str(text); };
  ooxml::Package package;
  package.default_types = {{"rels", "application/vnd.openxmlformats-package.relationships+xml"},
                           {"xml", "application/xml"}};
  // The r:id on the sheet has to match a relationship id of this part. Here rId1 leads to the
  // worksheet through the relationships added further down.
  ooxml::put_part(package, name("/xl/workbook.xml"),
                  "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
                  fmt::format("<workbook xmlns=\"{}\" xmlns:r=\"r\"><sheets><sheet name=\"Data\" "
                              "sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>",
                              kMain));
  // B1 stores the result 0 next to its formula, although A1 is 2 and A1*3 gives 6. The opening
  // test expects 6, so a reader that merely took over the stored result would be caught.
  ooxml::put_part(package, name("/xl/worksheets/sheet1.xml"),
                  "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml",
                  fmt::format("<worksheet xmlns=\"{}\"><sheetData><row r=\"1\"><c r=\"A1\"><v>2</v>"
                              "</c><c r=\"B1\"><f>A1*3</f><v>0</v></c></row></sheetData></worksheet>",
                              kMain));
  // The part that gives the opening test its warning: it is dropped on reading, and the warning
  // names its path and content type.
  ooxml::put_part(package, name("/xl/calcChain.xml"),
                  "application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml",
                  fmt::format("<calcChain xmlns=\"{}\"/>", kMain));
  ooxml::put_part(package, name("/xl/theme/theme1.xml"),
                  "application/vnd.openxmlformats-officedocument.theme+xml", std::string(kTheme));
  // The targets are relative to the folder of the workbook part, so "worksheets/sheet1.xml" means
  // /xl/worksheets/sheet1.xml. An id changed here must also change in the workbook XML above.
  ooxml::put_part_relationships(
      package, name("/xl/workbook.xml"),
      {{"rId1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet",
        "worksheets/sheet1.xml", false},
       {"rId2", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme",
        "theme/theme1.xml", false}});
  // The entry point of the package: the root relationship names the main document, and from there
  // the workbook's own relationships lead to the sheet and the theme.
  ooxml::root_relationships(package).push_back(
      {"rId1", std::string(ooxml::kOfficeDocumentRelType), "xl/workbook.xml", false});
  return platform::base64_encode(*ooxml::write_package(package));
}

TEST(DocumentDispatch, OpenXlsxReplacesTheDocumentAndHandsTheWarningsToThePage) {
  Document doc;
  const std::string opened = write_reply_json(
      doc, R"({"type":"openXlsx","name":"book.xlsx","bytesBase64":")" + small_xlsx_base64() + "\"}");
  EXPECT_TRUE(opened.starts_with(R"({"ok":{"type":"opened","info":{"sheets":[{"id":0,"name":"Data"}])"))
      << opened;
  // The warning comes inside the same reply, with the content type and part name as separate
  // parameters beside the readable text. The match stops inside that text, so its ending is left
  // open.
  EXPECT_NE(opened.find(R"("warnings":[{"code":"xlsx.package.partDropped","params":{"contentType":)"
                        R"("application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml",)"
                        R"("part":"/xl/calcChain.xml"},"text":"part /xl/calcChain.xml )"),
            std::string::npos)
      << opened;
  // Opening replaces the document and is not an edit of the old one: the revision moves to 1, but
  // the result is clean and there is nothing to undo.
  EXPECT_NE(opened.find(R"("envelope":{"revision":1,)" + kEmptyPatch +
                        R"(,"canUndo":false,"canRedo":false,"dirty":false})"),
            std::string::npos)
      << opened;
  // A1 holds 2, so A1*3 must display 6 and not the 0 stored in the file. The input also comes back
  // with its leading "=", which the file format leaves out.
  EXPECT_NE(write_reply_json(doc, R"({"type":"snapshot","sheet":0,"r0":0,"c0":1,"r1":0,"c1":1})")
                .find(R"("input":"=A1*3","display":"6")"),
            std::string::npos);
  // What the file gives the next save: its theme part unchanged, the default font of a part
  // without styles.
  const auto& source = doc.document_workbook().xlsx_source;
  // Must hold before the arrow accesses below, which are undefined on an empty optional.
  ASSERT_TRUE(source.has_value());
  EXPECT_EQ(source->theme, std::string(kTheme));
  EXPECT_EQ(source->default_font.face, "Calibri");
  EXPECT_EQ(doc.document_workbook().workbook.theme.slot(model::ThemeSlot::Dark1),
            (model::Rgb{0x10, 0x20, 0x30}));
  // A file that is no package changes nothing.
  EXPECT_TRUE(write_reply_json(doc, R"({"type":"openXlsx","name":"x.xlsx","bytesBase64":"bm90IGEgemlw"})")
                  .starts_with(R"({"err":{"code":"invalid_file","message":"cannot read xlsx: zip error: )"));
  // An encrypted workbook is named as such, not as a broken archive.
  EXPECT_TRUE(write_reply_json(doc, R"({"type":"openXlsx","name":"x.xlsx","bytesBase64":")"
                                    R"(0M8R4KGxGuEAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAABFAG4AYwByAHkAcAB0AGUAZABQAGEAYwBrAGEAZwBlAA=="})")
                  .starts_with(R"({"err":{"code":"invalid_file","message":"cannot read xlsx: unsupported: )"
                               R"(the workbook is encrypted (protected by a password to open) and cannot be opened")"));
  // After both failed opens the name is still "book.xlsx" and the revision still 1, so neither of
  // them touched the document opened before.
  run_exchanges(doc, {{R"({"type":"documentState"})",
                       R"({"ok":{"type":"documentState","dirty":false,"revision":1,"name":"book.xlsx"}})"}});
}

// A file's base64 long enough for the request reader to keep it whole and hand it over: read as
// it stands or through escapes, it opens the same workbook; broken, it answers the error a short
// one does and the document stays as it was.
TEST(DocumentDispatch, OpenXlsxOfALongBase64AnswersAsAShortOne) {
  // Numbers that hardly compress, so the file is long.
  auto number = [](std::uint64_t row, std::uint64_t col) {
    // Depends only on row and column, so the expected value of a cell can be computed again later
    // without being stored. The arithmetic stays in 64 bits: the largest product, for row 3999 and
    // column 3, is about 8.5e16, far below the limit of the type, and the remainder is less than
    // 1000000007.
    return std::to_string((row * 7919 + col * 104729) * 2654435761 % 1000000007);
  };
  Document source;
  for (std::uint32_t row = 0; row < 4000; ++row) {
    for (std::uint32_t col = 0; col < 4; ++col)
      ASSERT_TRUE(source.workbook().set_cell_input({0, row, col}, number(row, col)));
  }
  // Placed in F1, outside the summed columns A to D. In one of those columns the formula would
  // include itself.
  ASSERT_TRUE(source.workbook().set_cell_input({0, 0, 5}, "=SUM(A:D)"));
  auto saved = export_xlsx_document(source.document_workbook());
  ASSERT_TRUE(saved);
  const std::string base64 = platform::base64_encode(*saved);
  // Checks the premise of the test: the text must be longer than 128 KiB, that is 131072
  // characters. If the saved file became smaller, this stops the test instead of letting it pass
  // on a short input.
  ASSERT_GT(base64.size(), std::size_t{128} << 10);
  // Without a slash in the text the escaped form below would equal the plain one, and the second
  // way of reading would go untested.
  ASSERT_NE(base64.find('/'), std::string::npos);
  std::string escaped;
  // JSON allows a slash to be written as \/ with the same meaning, so the request text changes
  // while the decoded base64 does not.
  for (const char c : base64) escaped += c == '/' ? std::string("\\/") : std::string(1, c);
  auto open = [](std::string_view text) {
    return R"({"type":"openXlsx","name":"long.xlsx","bytesBase64":")" + std::string(text) + "\"}";
  };
  // Asks for the last ten rows, which sit near the end of the sheet data, so a file that was cut
  // short on the way would show here.
  const std::string block = R"({"type":"snapshot","sheet":0,"r0":3990,"c0":0,"r1":3999,"c1":5})";

  Document plain;
  const std::string opened = write_reply_json(plain, open(base64));
  ASSERT_TRUE(opened.starts_with(R"({"ok":{"type":"opened")")) << opened.substr(0, 300);
  const std::string cells = write_reply_json(plain, block);
  // The closing quote belongs to the pattern. Without it, a longer number that starts with the
  // same digits would match as well.
  const std::string last = R"("row":3999,"col":3,"input":")" + number(3999, 3) + '"';
  EXPECT_NE(cells.find(last), std::string::npos) << cells.substr(0, 300);
  // Needs a document of its own: the reply contains the revision, and opening into the document
  // used above would give a higher one than the reply it is compared with.
  Document through_escapes;
  EXPECT_EQ(write_reply_json(through_escapes, open(escaped)), opened);
  EXPECT_EQ(write_reply_json(through_escapes, block), cells);

  const std::string state = write_reply_json(plain, R"({"type":"documentState"})");
  std::string broken = base64;
  // Replaces one character and keeps the length, so the length check passes and the error must
  // come from the character itself. The expected offset counts characters of the base64 text, not
  // decoded bytes.
  broken[base64.size() / 2] = '!';
  EXPECT_EQ(write_reply_json(plain, open(broken)),
            R"({"err":{"code":"bad_request","message":"invalid base64: invalid base64 character )"
            R"(at offset )" + std::to_string(base64.size() / 2) + "\"}}");
  // State and cells are both compared with the answers from before the broken request. The state
  // shows revision, name and dirty flag, and the block shows that the content is still there.
  EXPECT_EQ(write_reply_json(plain, R"({"type":"documentState"})"), state);
  EXPECT_EQ(write_reply_json(plain, block), cells);
}

TEST(DocumentDispatch, CoreErrorsTakeTheirCodesLevelByLevel) {
  struct Case {
    CoreError error;
    ErrorCode code;
    std::string message;
  };
  // The same fault can arise at two levels: the core's unknown sheet and the model's share one
  // code, but their messages differ, "unknown sheet 7" against "unknown sheet SheetId(7)". Reading
  // and writing a file fall into different classes: a file that cannot be read is invalid_file, a
  // failed write is internal.
  const std::vector<Case> cases = {
      {CoreError::UnknownSheet{7}, ErrorCode::unknown_sheet, "unknown sheet 7"},
      {model::ModelError::unknown_sheet(7), ErrorCode::unknown_sheet, "unknown sheet SheetId(7)"},
      {model::ModelError::invalid_range(), ErrorCode::invalid_range, "invalid range"},
      {model::ModelError::range_too_large(), ErrorCode::range_too_large, "range has more than 4194304 cells"},
      {CoreError::ReadXlsx{"bad zip"}, ErrorCode::invalid_file, "cannot read xlsx: bad zip"},
      {CoreError::WriteXlsx{"full"}, ErrorCode::internal, "cannot write xlsx: full"},
      {CoreError::NoNames{}, ErrorCode::no_names, "no names to create from the selection"},
      {CoreError::GoalSeekFailed{"no root"}, ErrorCode::goal_seek, "goal seek: no root"},
      {CoreError::Internal{"no handler"}, ErrorCode::internal, "no handler"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_code_text(c.error), (ErrorReply{c.code, c.message})) << c.message;
  }
}

// The page's checks before a command over a region: the region and what the range would cut
// come from the sheet's own records, whatever part of it the page holds.
TEST(DocumentDispatch, RegionAndRangeChecksComeFromTheSheet) {
  Document doc;
  // A1:B3 data with C5 apart, E1 spilling E1:E3, G1:H2 merged.
  for (const auto& [row, col, input] : std::vector<std::tuple<int, int, std::string>>{
           {0, 0, "Name"}, {0, 1, "Qty"}, {1, 0, "pen"}, {1, 1, "2"}, {2, 0, "ink"},
           {2, 1, "5"}, {4, 2, "apart"}, {0, 4, "=SEQUENCE(3)"}}) {
    ASSERT_TRUE(write_reply_json(doc, set_input(row, col, input)).starts_with(R"({"ok")"));
  }
  // Merges G1:H2, two rows by two columns, so the rectangles below can contain it whole or cut
  // through it.
  ASSERT_TRUE(write_reply_json(
                  doc, R"({"type":"apply","command":{"type":"mergeCells","sheet":0,"r0":0,"c0":6,"r1":1,"c1":7}})")
                  .starts_with(R"({"ok")"));
  const auto region = [](int r0, int c0, int r1, int c1) {
    return fmt::format(R"({{"ok":{{"type":"region","region":{{"r0":{},"c0":{},"r1":{},"c1":{}}}}}}})",
                       r0, c0, r1, c1);
  };
  // The four flags in reply order: whether the range holds spilled cells, holds a piece of an
  // array anchored outside it, touches a merge, and cuts one.
  const auto checks = [](bool spilled, bool array_part, bool merged, bool merge_split) {
    return fmt::format(
        R"({{"ok":{{"type":"rangeChecks","spilled":{},"arrayPart":{},"merged":{},"mergeSplit":{}}}}})",
        spilled, array_part, merged, merge_split);
  };
  const auto ask = [](int r0, int c0, int r1, int c1) {
    return fmt::format(R"({{"type":"rangeChecks","sheet":0,"r0":{},"c0":{},"r1":{},"c1":{}}})",
                       r0, c0, r1, c1);
  };
  // The region grows over touching cells, corners included: C4 is empty but touches both B3 and
  // C5, so it joins A1:B3 and C5 into A1:C5. Spilled cells count as content for both the region
  // and the run. A run that starts on an empty cell answers null, and one with nothing below ends
  // on its own row. G2:G6 holds only part of the merge G1:H2, hence mergeSplit. Out-of-range
  // coordinates give invalid_range here, where setInput answers invalid_coord.
  run_exchanges(
      doc,
      {
          {R"({"type":"currentRegion","sheet":0,"row":1,"col":1})", region(0, 0, 2, 1)},
          // An empty cell diagonally below the block takes the block in.
          {R"({"type":"currentRegion","sheet":0,"row":3,"col":2})", region(0, 0, 4, 2)},
          {R"({"type":"currentRegion","sheet":0,"row":9,"col":9})", region(9, 9, 9, 9)},
          {R"({"type":"currentRegion","sheet":0,"row":2,"col":4})", region(0, 4, 2, 4)},
          // The double click on the fill handle: the run down the column beside the selection.
          {R"({"type":"runEnd","sheet":0,"row":1,"col":0})", R"({"ok":{"type":"runEnd","row":2}})"},
          {R"({"type":"runEnd","sheet":0,"row":1,"col":4})", R"({"ok":{"type":"runEnd","row":2}})"},
          {R"({"type":"runEnd","sheet":0,"row":3,"col":0})", R"({"ok":{"type":"runEnd","row":null}})"},
          {R"({"type":"runEnd","sheet":0,"row":4,"col":2})", R"({"ok":{"type":"runEnd","row":4}})"},
          {ask(0, 0, 2, 1), checks(false, false, false, false)},
          // The whole array, and its anchor alone, cut nothing.
          {ask(0, 4, 2, 4), checks(true, false, false, false)},
          {ask(0, 4, 0, 4), checks(false, false, false, false)},
          // A piece without its anchor is part of an array anchored outside.
          {ask(1, 4, 5, 4), checks(true, true, false, false)},
          {ask(0, 6, 1, 7), checks(false, false, true, false)},
          {ask(1, 6, 5, 6), checks(false, false, true, true)},
          {ask(0, 0, 1'048'575, 16'383), checks(true, false, true, false)},
          {R"({"type":"rangeChecks","sheet":0,"r0":3,"c0":0,"r1":2,"c1":0})",
           R"({"err":{"code":"invalid_range","message":"invalid range"}})"},
          {R"({"type":"rangeChecks","sheet":0,"r0":0,"c0":0,"r1":0,"c1":16384})",
           R"({"err":{"code":"invalid_range","message":"invalid range"}})"},
          {R"({"type":"currentRegion","sheet":0,"row":1048576,"col":0})",
           R"({"err":{"code":"invalid_range","message":"invalid range"}})"},
          {R"({"type":"currentRegion","sheet":3,"row":0,"col":0})",
           R"({"err":{"code":"unknown_sheet","message":"unknown sheet 3"}})"},
      });
}

// Copy's clipboard text comes from the sheet in one request: empty cells keep their tabs, whole
// empty rows their line, and a field that would break the lines is quoted.
TEST(DocumentDispatch, RangeTextIsTheClipboardFormOfTheShownTexts) {
  Document doc;
  for (const auto& [row, col, input] : std::vector<std::tuple<int, int, std::string>>{
           {0, 0, "a"}, {0, 2, "=1/4"}, {2, 1, R"(say \"hi\")"}, {3, 0, R"(\"quoted)"},
           {3, 2, R"(=\"x\"&CHAR(9)&\"y\")"}}) {
    ASSERT_TRUE(write_reply_json(doc, set_input(row, col, input)).starts_with(R"({"ok")"));
  }
  // The body must already be escaped for JSON: \t and \n in the raw strings below are two
  // characters each, as they stand in the reply.
  const auto text = [](std::string_view body) {
    return fmt::format(R"({{"ok":{{"type":"rangeText","text":"{}"}}}})", body);
  };
  // Quotes in the middle of a text leave it as it is, as in say "hi". A text that starts with a
  // quote is wrapped and its quotes doubled, and one that holds a tab is wrapped. Lines are
  // separated, not ended, by a line break, so the last row has none after it, and a single empty
  // cell gives an empty text. The limit here is 33554432 cells, higher than the one for a
  // snapshot.
  run_exchanges(
      doc,
      {
          {R"({"type":"rangeText","sheet":0,"r0":0,"c0":0,"r1":4,"c1":2})",
           text(R"(a\t\t0.25\n\t\t\n\tsay \"hi\"\t\n\"\"\"quoted\"\t\t\"x\ty\"\n\t\t)")},
          {R"({"type":"rangeText","sheet":0,"r0":1,"c0":1,"r1":1,"c1":1})", text("")},
          {R"({"type":"rangeText","sheet":0,"r0":0,"c0":0,"r1":1048575,"c1":16383})",
           R"({"err":{"code":"range_too_large","message":"range has more than 33554432 cells"}})"},
          {R"({"type":"rangeText","sheet":0,"r0":2,"c0":0,"r1":1,"c1":0})",
           R"({"err":{"code":"invalid_range","message":"invalid range"}})"},
          {R"({"type":"rangeText","sheet":5,"r0":0,"c0":0,"r1":0,"c1":0})",
           R"({"err":{"code":"unknown_sheet","message":"unknown sheet 5"}})"},
      });
}

// The merge's question from the sheet's cells: a spilled piece and a styled blank hold no input.
TEST(DocumentDispatch, MergeLossCountsTheCellsWithInput) {
  Document doc;
  for (const auto& [row, col, input] : std::vector<std::tuple<int, int, std::string>>{
           {0, 0, "a"}, {1, 1, "b"}, {3, 0, "=SEQUENCE(1,3)"}, {5, 0, "x"}, {5, 2, "y"}}) {
    ASSERT_TRUE(write_reply_json(doc, set_input(row, col, input)).starts_with(R"({"ok")"));
  }
  // Gives the empty B1 a style and no input, so the first question below, over A1:C1, tells
  // whether formatting alone counts as a loss.
  ASSERT_TRUE(write_reply_json(
                  doc, R"({"type":"apply","command":{"type":"applyStyle","sheet":0,"r0":0,"c0":1,"r1":0,"c1":1,"patch":{"font":{"bold":true}}}})")
                  .starts_with(R"({"ok")"));
  const auto ask = [](int r0, int c0, int r1, int c1) {
    return fmt::format(R"({{"type":"mergeLoss","sheet":0,"r0":{},"c0":{},"r1":{},"c1":{}}})", r0, c0, r1, c1);
  };
  const auto loss = [](bool whole, bool row) {
    return fmt::format(R"({{"ok":{{"type":"mergeLoss","whole":{},"row":{}}}}})", whole, row);
  };
  // "whole" asks about merging the rectangle into one cell, "row" about merging each row on its
  // own. A1 and B2 stand in different rows, so A1:B2 loses something only as a whole. In A4:C4
  // only the anchor holds input, so nothing is lost. Over A1:C6 the sixth row holds both x and y,
  // which makes "row" true as well.
  run_exchanges(doc, {
                         {ask(0, 0, 0, 2), loss(false, false)},
                         {ask(0, 0, 1, 1), loss(true, false)},
                         {ask(3, 0, 3, 2), loss(false, false)},
                         {ask(0, 0, 5, 2), loss(true, true)},
                         {ask(0, 0, 1'048'575, 16'383), loss(true, true)},
                         {R"({"type":"mergeLoss","sheet":0,"r0":1,"c0":0,"r1":0,"c1":0})",
                          R"({"err":{"code":"invalid_range","message":"invalid range"}})"},
                     });
}

// A pass over a range's cells answers as a snapshot does, but the page does not hold what it
// read: the range is not taken as one whose changes later patches carry.
TEST(DocumentDispatch, ReadRangeIsNotTakenAsShown) {
  Document doc;
  ASSERT_TRUE(write_reply_json(doc, set_input(0, 0, "keep")).starts_with(R"({"ok")"));
  // Shared by both requests so that their replies can be compared as whole texts.
  const std::string rect = R"("sheet":0,"r0":0,"c0":0,"r1":63,"c1":31)";
  const std::string read = write_reply_json(doc, R"({"type":"readRange",)" + rect + "}");
  EXPECT_TRUE(read.starts_with(R"({"ok":{"type":"snapshot")")) << read;
  EXPECT_NE(read.find(R"("keep")"), std::string::npos);
  // This has to be checked before the snapshot request below, which does record the range as
  // shown. The two replies are identical, so the record kept for the page is the only visible
  // difference between the requests.
  EXPECT_TRUE(doc.document_workbook().page_view.shown(0).empty());
  EXPECT_EQ(write_reply_json(doc, R"({"type":"snapshot",)" + rect + "}"), read);
  EXPECT_EQ(doc.document_workbook().page_view.shown(0).size(), 1u);
}

}  // namespace
}  // namespace norva::core
