/*
 * Exercises saving a workbook as xlsx, mostly through the JSON requests the page sends. Each
 * request goes as text into write_reply_json against a Document the test builds for itself, and
 * two helpers take the base64 out of the reply, open the package and hand back one XML part to
 * match against. Name suggestion and scroll storage are called directly, without a reply. The link
 * test also reads the saved bytes back as a document, so it checks what a later opening would see.
 */
#include "norva/core/xlsx_save.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "norva/core/document_dispatch.hpp"
#include "norva/core/xlsx_open.hpp"
#include "norva/model_sheet/annotations.hpp"
#include "norva/fmt_ooxml/package.hpp"
#include "norva/platform/base64.hpp"

namespace norva::core {
namespace {

using ::testing::HasSubstr;

TEST(XlsxSave, SuggestedNames) {
  // Only the last extension is exchanged: "archive.tar.gz" loses ".gz" and keeps ".tar", and
  // "x.xlsx.bak" becomes "x.xlsx.xlsx" because the inner ".xlsx" belongs to the stem. An
  // upper-case ".XLSX" already counts as the right extension and stays as typed.
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {std::nullopt, "Untitled.xlsx"},  {"", "Untitled.xlsx"},
      {"Budget.XLSX", "Budget.XLSX"},   {"report.csv", "report.xlsx"},
      {"archive.tar.gz", "archive.tar.xlsx"}, {"summary", "summary.xlsx"},
      {"x.xlsx.bak", "x.xlsx.xlsx"},
  };
  for (const auto& [name, expected] : cases) {
    DocumentWorkbook doc;
    doc.file_name = name;
    EXPECT_EQ(suggested_xlsx_name(doc), expected) << name.value_or("(none)");
  }
}

// The stored view is the model's normalised one: a pane cell without a pane along its axis goes.
TEST(XlsxSave, ScrollMovesTheTopLeftCellOnlyWithoutFrozenPanes) {
  model::Workbook workbook;
  // The fields are sheet, top row, left column, pane row and pane column, counted from zero.
  // Nothing is frozen yet, so 40 and 3 are stored and the pane cell 44, 5 becomes 0, 0.
  const SheetScroll scroll{0, 40, 3, 44, 5};
  ASSERT_TRUE(store_scroll_position(workbook, scroll));
  model::SheetView view = workbook.sheet_model(0).view;
  EXPECT_EQ(std::tuple(view.top_row, view.left_col, view.pane_row, view.pane_col),
            std::tuple(40u, 3u, 0u, 0u));

  // With rows frozen and no columns, the scrolling part has a row of its own: pane row 91 is kept,
  // pane column 8 goes, and the top-left cell ends at 0, 0 instead of 90, 9 or the earlier 40, 3.
  ASSERT_TRUE(workbook.set_freeze(0, 2, 0, 0, 0));
  ASSERT_TRUE(store_scroll_position(workbook, SheetScroll{0, 90, 9, 91, 8}));
  view = workbook.sheet_model(0).view;
  EXPECT_EQ(std::tuple(view.top_row, view.left_col, view.pane_row, view.pane_col),
            std::tuple(0u, 0u, 91u, 0u));

  // The new workbook has no sheet 6, and the error carries the index that was asked for.
  const auto refused = store_scroll_position(workbook, SheetScroll{6, 0, 0, 0, 0});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), CoreError(CoreError::UnknownSheet{6}));
}

platform::Bytes saved_bytes(const std::string& reply) {
  const std::string key = R"("bytesBase64":")";
  // The value runs from behind the key's opening quote to the next quote. Base64 text holds no
  // quotes or escapes, so a plain search finds its end without a JSON reader.
  const std::size_t from = reply.find(key) + key.size();
  auto bytes = platform::base64_decode(std::string_view(reply).substr(from, reply.find('"', from) - from));
  // EXPECT and not ASSERT, because ASSERT returns without a value and so compiles only in
  // functions that return void.
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or(platform::Bytes{});
}

std::string saved_part(const std::string& reply, std::string_view part) {
  auto package = ooxml::open_package(saved_bytes(reply));
  EXPECT_TRUE(package.has_value());
  const ooxml::Part* found = ooxml::find_part(*package, part);
  // A part that is not in the package reads as empty text, so the caller's matcher fails with a
  // readable message. The text is returned by value because the package ends with this function.
  return found ? found->data : std::string();
}

// Saving stores the page's view state and answers the file, and leaves history, revision and the
// saved mark alone: the page marks the document saved only once the file is written.
TEST(XlsxSave, SaveRequestWritesTheDocumentAndItsViewState) {
  Document doc;
  ASSERT_THAT(write_reply_json(doc, R"({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":0,"input":"=2*21"}})"),
              HasSubstr(R"("ok")"));
  ASSERT_THAT(write_reply_json(doc, R"({"type":"apply","command":{"type":"addSheet","name":"Two"}})"),
              HasSubstr(R"("ok")"));
  // Row 7 and column 1 count from zero and come out as cell B8 in the second sheet's view. No
  // panes are frozen there, so paneRow and paneCol leave nothing in the XML.
  const std::string reply = write_reply_json(
      doc, R"({"type":"saveXlsx","activeSheet":1,"scroll":{"sheet":1,"topRow":7,"leftCol":1,"paneRow":7,"paneCol":1}})");
  ASSERT_THAT(reply, HasSubstr(R"({"ok":{"type":"saved","bytesBase64":")"));
  EXPECT_THAT(reply, HasSubstr(R"("suggestedName":"Untitled.xlsx")"));
  EXPECT_THAT(saved_part(reply, "/xl/workbook.xml"), HasSubstr(R"(<workbookView activeTab="1"/>)"));
  // The formula is written without its equals sign, next to its computed value.
  EXPECT_THAT(saved_part(reply, "/xl/worksheets/sheet1.xml"),
              HasSubstr(R"(<c r="A1"><f>2*21</f><v>42</v></c>)"));
  EXPECT_THAT(saved_part(reply, "/xl/worksheets/sheet2.xml"),
              HasSubstr(R"(<sheetView tabSelected="1" topLeftCell="B8" workbookViewId="0"/>)"));
  // Revision 2 comes from the two applied commands; the save adds none and leaves the document
  // dirty.
  EXPECT_EQ(write_reply_json(doc, R"({"type":"documentState"})"),
            R"({"ok":{"type":"documentState","dirty":true,"revision":2,"name":null}})");
}

TEST(XlsxSave, AFailedScrollKeepsTheActiveSheetItStored) {
  Document doc;
  ASSERT_THAT(write_reply_json(doc, R"({"type":"apply","command":{"type":"addSheet","name":"Two"}})"),
              HasSubstr(R"("ok")"));
  // Sheet 9 makes the scroll fail, and the reply is the error alone, without a file. The active
  // sheet from the same request is not rolled back.
  EXPECT_EQ(write_reply_json(doc, R"({"type":"saveXlsx","activeSheet":1,"scroll":{"sheet":9,"topRow":0,"leftCol":0,"paneRow":0,"paneCol":0}})"),
            R"({"err":{"code":"unknown_sheet","message":"unknown sheet 9"}})");
  EXPECT_EQ(doc.workbook().active_sheet(), 1u);
}

// An edit over a legacy array formula, undone, gives back the range as it stood: its values in
// every cell and the range saved on the formula. Without it the formula came back a dynamic one.
TEST(XlsxSave, UndoGivesBackALegacyArrayRange) {
  // Each edit hits the array range C1:C3 in its own way: on its first cell, over the whole range,
  // through its source cells in column A, or by removing the row or sheet that holds it.
  const std::vector<std::pair<std::string, std::string>> edits = {
      {"overwrite", R"({"type":"setInput","sheet":0,"row":0,"col":2,"input":"7"})"},
      {"clear", R"({"type":"clearRange","sheet":0,"r0":0,"c0":2,"r1":2,"c1":2})"},
      {"delete row", R"({"type":"deleteRows","sheet":0,"at":0,"count":1})"},
      {"delete sheet", R"({"type":"deleteSheet","sheet":0})"},
      {"sort", R"({"type":"sortSheetByColumn","sheet":0,"row":0,"col":0,"ascending":false})"},
      {"paste", R"({"type":"pasteRange","sheet":0,"r0":0,"c0":2,"src":{"sheet":0,"r0":0,"c0":0,"r1":0,"c1":0},"cells":[{"dr":0,"dc":0,"input":"x"}],"mode":"all","cut":false,"repeatRows":3,"repeatCols":1})"},
      {"fill", R"({"type":"fillRange","sheet":0,"src":{"r0":0,"c0":0,"r1":2,"c1":0},"dst":{"r0":0,"c0":1,"r1":2,"c1":2},"mode":"copy"})"},
  };
  const auto apply = [](Document& doc, const std::string& command) {
    return write_reply_json(doc, R"({"type":"apply","command":)" + command + "}");
  };
  for (const auto& [name, edit] : edits) {
    SCOPED_TRACE(name);
    Document doc;
    for (const char* input : {"1", "2", "3"}) {
      // The digit gives both the value and its row: "1" goes to row 0, "3" to row 2.
      const std::uint32_t row = static_cast<std::uint32_t>(input[0] - '1');
      ASSERT_THAT(apply(doc, R"({"type":"setInput","sheet":0,"row":)" + std::to_string(row) +
                                 R"(,"col":0,"input":")" + input + R"("})"),
                  HasSubstr(R"("ok")"));
    }
    ASSERT_THAT(apply(doc, R"({"type":"setInput","sheet":0,"row":0,"col":2,"input":"=A1:A3*2"})"),
                HasSubstr(R"("ok")"));
    // A second sheet, so the workbook still has one after the "delete sheet" edit.
    ASSERT_THAT(apply(doc, R"({"type":"addSheet","name":"Two"})"), HasSubstr(R"("ok")"));
    // The extent of 3 rows by 1 column is set on the engine directly and not by a command, so the
    // one undo below takes back the edit.
    ASSERT_TRUE(doc.workbook().engine.set_array_extent({0, 0, 2}, formula::ArrayExtent{3, 1}));
    const auto check_range = [&] {
      for (std::uint32_t row = 0; row < 3; ++row) {
        const formula::Value value = doc.workbook().engine.value_at({0, row, 2});
        ASSERT_TRUE(value.is_number()) << "row " << row;
        EXPECT_EQ(value.number(), 2.0 * (row + 1)) << "row " << row;
      }
      EXPECT_EQ(doc.workbook().engine.array_extent_at({0, 0, 2}), (formula::ArrayExtent{3, 1}));
      EXPECT_THAT(saved_part(write_reply_json(doc, R"({"type":"saveXlsx"})"),
                             "/xl/worksheets/sheet1.xml"),
                  HasSubstr(R"(<f t="array" ref="C1:C3">A1:A3*2</f>)"));
    };
    check_range();
    ASSERT_THAT(apply(doc, edit), HasSubstr(R"("ok")"));
    ASSERT_THAT(write_reply_json(doc, R"({"type":"undo"})"), HasSubstr(R"("ok")"));
    check_range();
    // Redo and a second undo show that the kept range outlives its first use.
    ASSERT_THAT(write_reply_json(doc, R"({"type":"redo"})"), HasSubstr(R"("ok")"));
    ASSERT_THAT(write_reply_json(doc, R"({"type":"undo"})"), HasSubstr(R"("ok")"));
    check_range();
  }
}

// A link address holding a control character is refused where it is set; one that reached the
// model another way (an older file, a restore) is written without it, so the saved file opens.
TEST(XlsxSave, ControlCharactersInLinkAddressesNeverReachTheFile) {
  Document doc;
  ASSERT_THAT(write_reply_json(doc, R"({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":0,"input":"important data"}})"),
              HasSubstr(R"("ok")"));
  for (const char* url : {R"(http://a\u0000b)", R"(http://a\u001fb)", R"(http://a\u007fb)"}) {
    EXPECT_EQ(write_reply_json(doc, std::string(R"({"type":"apply","command":{"type":"setHyperlink","sheet":0,"r0":1,"c0":0,"r1":1,"c1":0,"target":{"kind":"url","url":")") + url + R"("}}})"),
              R"({"err":{"code":"invalid_annotation","message":"invalid annotation: control character in hyperlink address"}})")
        << url;
  }
  EXPECT_TRUE(doc.workbook().sheet_model(0).hyperlinks.empty());

  model::Hyperlink link;
  link.target = model::UrlTarget{std::string("http://a\0b\x01", 11)};
  ASSERT_TRUE(model::add_hyperlinks(doc.workbook(), 0, {link}));
  const std::string reply = write_reply_json(doc, R"({"type":"saveXlsx"})");
  ASSERT_THAT(reply, HasSubstr(R"({"ok":{"type":"saved","bytesBase64":")"));
  auto opened = read_xlsx_document(saved_bytes(reply), "saved.xlsx");
  ASSERT_TRUE(opened);
  const model::Workbook& read = opened->workbook->workbook;
  EXPECT_EQ(read.cell_input_text({0, 0, 0}), "important data");
  ASSERT_EQ(read.sheet_model(0).hyperlinks.size(), 1u);
  EXPECT_EQ(read.sheet_model(0).hyperlinks[0].target, model::LinkTarget{model::UrlTarget{"http://ab"}});
}

}  // namespace
}  // namespace norva::core
