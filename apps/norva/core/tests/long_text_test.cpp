// Cells that show one long text: a file's shared string in many cells, formulas that give it
// back, texts typed. A reply carries each distinct long text once, and the cells name it; a text
// longer than a cell shows is carried cut, and "cellText" gives the whole.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "norva/core/document_dispatch.hpp"
#include "norva/platform/base64.hpp"
#include "norva/platform/json.hpp"
#include "norva/platform/json_write.hpp"
// The package builder of the file reader's own tests.
#include "../../../../libs/fmt-xlsx/tests/workbook_fixture.hpp"

namespace norva::core {
namespace {

namespace json = platform::json;

constexpr std::uint32_t kRows = 16;
constexpr std::uint32_t kCols = 8;

// A sheet of kRows x kCols cells that all show shared string 0 (`text`), and in column kCols two
// more: shared string 1 (`quoted`, which reads as a formula when typed) and a short one.
std::string shared_text_xlsx_base64(std::string_view text, std::string_view quoted) {
  std::string rows;
  for (std::uint32_t row = 0; row < kRows; ++row) {
    rows += fmt::format("<row r=\"{}\">", row + 1);
    for (std::uint32_t col = 0; col < kCols; ++col)
      rows += fmt::format("<c r=\"{}{}\" t=\"s\"><v>0</v></c>", char('A' + col), row + 1);
    if (row == 0) rows += "<c r=\"I1\" t=\"s\"><v>1</v></c>";
    if (row == 1) rows += "<c r=\"I2\" t=\"s\"><v>2</v></c>";
    rows += "</row>";
  }
  return platform::base64_encode(
      xlsx::testing::WorkbookFixture()
          .sheet("Data", "<sheetData>" + rows + "</sheetData>")
          .shared_strings(fmt::format("<sst xmlns=\"{}\"><si><t>{}</t></si><si><t>{}</t></si>"
                                      "<si><t>short</t></si></sst>",
                                      xlsx::testing::kMain, text, quoted))
          .bytes());
}

struct ShownCell {
  std::uint32_t row;
  std::uint32_t col;
  std::string input;
  std::string display;
  bool operator==(const ShownCell&) const = default;
};

// The cells of a list as the page sees them once it put the reply's texts in place; a cell
// that names a text the list lacks fails the test.
std::vector<ShownCell> shown_cells(const json::Value& cells, const json::Value* texts) {
  const auto text_of = [&](const json::Value& cell, std::string_view key,
                           std::string_view ref) -> std::string {
    const json::Value* index = cell.find(ref);
    if (!index) return std::string(cell.find(key)->as_string());
    EXPECT_EQ(cell.find(key)->as_string(), "") << "a named text's cell keeps its own empty";
    EXPECT_NE(texts, nullptr);
    if (!texts || index->as_unsigned() >= texts->items().size()) return "<missing>";
    return std::string(texts->items()[index->as_unsigned()].as_string());
  };
  std::vector<ShownCell> out;
  for (const json::Value& cell : cells.items()) {
    out.push_back({static_cast<std::uint32_t>(cell.find("row")->as_unsigned()),
                   static_cast<std::uint32_t>(cell.find("col")->as_unsigned()),
                   text_of(cell, "input", "inputRef"), text_of(cell, "display", "displayRef")});
  }
  return out;
}

// A reply's "ok" record, read; the test fails on any other reply.
struct OkRecord {
  json::Document document;
  const json::Value& record() const { return *document.root().find("ok"); }
};
OkRecord ok_record(const std::string& reply) {
  auto parsed = json::parse(reply);
  if (!parsed || !parsed->root().find("ok")) {
    ADD_FAILURE() << reply.substr(0, 200);
    return {*json::parse(R"({"ok":{}})")};
  }
  return {std::move(*parsed)};
}

std::string set_input_request(SheetId sheet, std::uint32_t row, std::string_view input) {
  std::string out;
  json::Writer writer(out);
  writer.begin_object();
  writer.member("type", "apply");
  writer.key("command");
  writer.begin_object();
  writer.member("type", "setInput");
  writer.member("sheet", sheet);
  writer.member("row", row);
  writer.member("col", 0u);
  writer.member("input", input);
  writer.end_object();
  writer.end_object();
  return out;
}

std::string snapshot_request(std::uint32_t r1, std::uint32_t c1) {
  return fmt::format(R"({{"type":"snapshot","sheet":0,"r0":0,"c0":0,"r1":{},"c1":{}}})", r1, c1);
}

TEST(LongTexts, ABlockOfCellsSharingAFileTextCarriesItOnce) {
  // As long as a cell shows: a longer one is carried cut (below).
  const std::string text(kShownCellChars, 'w');
  const std::string quoted = "=" + std::string(kLongCellText, 'q');
  Document doc;
  ASSERT_TRUE(write_reply_json(doc, R"({"type":"openXlsx","name":"book.xlsx","bytesBase64":")" +
                                        shared_text_xlsx_base64(text, quoted) + "\"}")
                  .starts_with(R"({"ok":{"type":"opened")"));
  const std::string reply = write_reply_json(doc, snapshot_request(63, 31));
  // Once for the text and once for the quoted one, beside some 80 bytes of record per cell.
  EXPECT_LT(reply.size(), text.size() + 2 * quoted.size() + kRows * kCols * 100) << reply.size();
  const OkRecord ok = ok_record(reply);
  const json::Value& snapshot = *ok.record().find("snapshot");
  const json::Value* texts = snapshot.find("texts");
  ASSERT_NE(texts, nullptr);
  // In order of first use: the shared text, then the quoted input, whose display is the text as
  // it stands.
  std::vector<std::string> listed;
  for (const json::Value& entry : texts->items())
    listed.emplace_back(entry.as_string());
  EXPECT_EQ(listed, (std::vector<std::string>{text, "'" + quoted, quoted}));
  std::vector<ShownCell> want;
  for (std::uint32_t row = 0; row < kRows; ++row) {
    for (std::uint32_t col = 0; col < kCols; ++col)
      want.push_back({row, col, text, text});
    if (row == 0) want.push_back({0, kCols, "'" + quoted, quoted});
    if (row == 1) want.push_back({1, kCols, "short", "short"});
  }
  EXPECT_EQ(shown_cells(*snapshot.find("cells"), texts), want);
  EXPECT_NE(reply.find(R"({"row":1,"col":8,"input":"short","display":"short","kind":"text","style":0})"),
            std::string::npos);
}

TEST(LongTexts, AnEditsPatchCarriesEachLongTextOnceAcrossSheetsAndFormulas) {
  const std::string text(kShownCellChars, 't');
  Document doc;
  ASSERT_TRUE(write_reply_json(doc, R"({"type":"apply","command":{"type":"addSheet","name":"Two"}})")
                  .starts_with(R"({"ok")"));
  // Formulas on both sheets give the text back, each from its own stored copy.
  ASSERT_TRUE(write_reply_json(doc, set_input_request(0, 1, "=A1")).starts_with(R"({"ok")"));
  ASSERT_TRUE(
      write_reply_json(doc, set_input_request(1, 0, "=Sheet1!A1&\"\"")).starts_with(R"({"ok")"));
  const std::string reply = write_reply_json(doc, set_input_request(0, 0, text));
  EXPECT_LT(reply.size(), text.size() + 1'000) << reply.size();
  const OkRecord ok = ok_record(reply);
  const json::Value& patch = *ok.record().find("envelope")->find("patch");
  const json::Value* texts = patch.find("texts");
  ASSERT_NE(texts, nullptr);
  ASSERT_EQ(texts->items().size(), 1u);
  EXPECT_EQ(texts->items()[0].as_string(), text);
  const json::Value& sheets = *patch.find("cells");
  ASSERT_EQ(sheets.items().size(), 2u);
  EXPECT_EQ(shown_cells(*sheets.items()[0].find("cells"), texts),
            (std::vector<ShownCell>{{0, 0, text, text}, {1, 0, "=A1", text}}));
  EXPECT_EQ(shown_cells(*sheets.items()[1].find("cells"), texts),
            (std::vector<ShownCell>{{0, 0, "=Sheet1!A1&\"\"", text}}));
  // A text just short of the mark stays in its cell.
  const std::string shorter(kLongCellText - 1, 's');
  const std::string short_reply = write_reply_json(doc, set_input_request(0, 0, shorter));
  EXPECT_EQ(short_reply.find("\"texts\""), std::string::npos);
  EXPECT_NE(short_reply.find(R"({"row":0,"col":0,"input":")" + shorter + R"(","display":")" + shorter +
                             R"(","kind":"text","style":0})"),
            std::string::npos);
}

TEST(LongTexts, ANumberFormatsTextSectionIsShownOncePerFormat) {
  const std::string text(1'000, 'f');
  Document doc;
  for (std::uint32_t row = 0; row < 4; ++row)
    ASSERT_TRUE(
        write_reply_json(doc, set_input_request(0, row, text)).starts_with(R"({"ok")"));
  ASSERT_TRUE(write_reply_json(
                  doc, R"({"type":"apply","command":{"type":"applyStyle","sheet":0,"r0":2,"c0":0,)"
                       R"("r1":3,"c1":0,"patch":{"numberFormat":"\"<\"@\">\""}}})")
                  .starts_with(R"({"ok")"));
  const OkRecord ok = ok_record(write_reply_json(doc, snapshot_request(3, 0)));
  const json::Value& snapshot = *ok.record().find("snapshot");
  const json::Value* texts = snapshot.find("texts");
  ASSERT_NE(texts, nullptr);
  EXPECT_EQ(texts->items().size(), 2u);
  const std::string framed = "<" + text + ">";
  EXPECT_EQ(shown_cells(*snapshot.find("cells"), texts),
            (std::vector<ShownCell>{{0, 0, text, text}, {1, 0, text, text}, {2, 0, text, framed},
                                    {3, 0, text, framed}}));
}

// The beginning of a text as a block carries it, and whether it is cut.
struct CarriedText {
  std::string text;
  bool partial;
  bool operator==(const CarriedText&) const = default;
};
CarriedText carried(const json::Value& cell, const json::Value* texts, std::string_view key) {
  const std::string ref = std::string(key) + "Ref";
  const std::string partial = std::string(key) + "Partial";
  const json::Value* index = cell.find(ref);
  std::string text(cell.find(key)->as_string());
  if (index) {
    EXPECT_NE(texts, nullptr);
    if (!texts || index->as_unsigned() >= texts->items().size()) return {"<missing>", false};
    text = texts->items()[index->as_unsigned()].as_string();
  }
  const json::Value* flag = cell.find(partial);
  return {std::move(text), flag && flag->as_bool()};
}

std::string cell_text_request(SheetId sheet, std::uint32_t row, std::uint32_t col) {
  return fmt::format(R"({{"type":"cellText","sheet":{},"row":{},"col":{}}})", sheet, row, col);
}

std::string column_name(std::uint32_t col) {
  std::string name;
  for (std::uint32_t rest = col + 1; rest > 0; rest = (rest - 1) / 26)
    name.insert(name.begin(), char('A' + (rest - 1) % 26));
  return name;
}

// A page block whose every cell holds another long text answers their cut beginnings: the reply is
// bounded by the block, not by the texts, and each cell's whole texts come one cell at a time.
TEST(LongTexts, ABlockOfManyDifferentLongTextsIsBoundedByWhatCellsShow) {
  constexpr std::uint32_t kBlockRows = 64;
  constexpr std::uint32_t kBlockCols = 32;
  constexpr std::size_t kLength = 6'000;
  std::string rows;
  std::string strings;
  std::vector<std::string> texts;
  for (std::uint32_t row = 0; row < kBlockRows; ++row) {
    rows += fmt::format("<row r=\"{}\">", row + 1);
    for (std::uint32_t col = 0; col < kBlockCols; ++col) {
      const std::uint32_t index = row * kBlockCols + col;
      // Told apart in their first characters, so that no two cut beginnings coincide.
      std::string text = fmt::format("{:04}", index);
      text.resize(kLength, static_cast<char>('a' + index % 26));
      rows += fmt::format("<c r=\"{}{}\" t=\"s\"><v>{}</v></c>", column_name(col), row + 1, index);
      strings += "<si><t>" + text + "</t></si>";
      texts.push_back(std::move(text));
    }
    rows += "</row>";
  }
  const std::string bytes = platform::base64_encode(
      xlsx::testing::WorkbookFixture()
          .sheet("Data", "<sheetData>" + rows + "</sheetData>")
          .shared_strings(fmt::format("<sst xmlns=\"{}\">{}</sst>", xlsx::testing::kMain, strings))
          .bytes());
  Document doc;
  ASSERT_TRUE(write_reply_json(doc, R"({"type":"openXlsx","name":"texts.xlsx","bytesBase64":")" +
                                        bytes + "\"}")
                  .starts_with(R"({"ok":{"type":"opened")"));
  const std::string reply = write_reply_json(doc, snapshot_request(kBlockRows - 1, kBlockCols - 1));
  // One cut text per cell (its input and display are one), beside its record.
  EXPECT_LT(reply.size(), kBlockRows * kBlockCols * (kShownCellChars + 150)) << reply.size();
  const OkRecord ok = ok_record(reply);
  const json::Value& snapshot = *ok.record().find("snapshot");
  const json::Value* listed = snapshot.find("texts");
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(listed->items().size(), texts.size());
  const json::Value& cells = *snapshot.find("cells");
  ASSERT_EQ(cells.items().size(), texts.size());
  for (std::size_t cell_idx = 0; cell_idx < texts.size(); ++cell_idx) {
    const CarriedText want{texts[cell_idx].substr(0, kShownCellChars), true};
    const json::Value& cell = cells.items()[cell_idx];
    ASSERT_EQ(carried(cell, listed, "input"), want) << cell_idx;
    ASSERT_EQ(carried(cell, listed, "display"), want) << cell_idx;
  }
  const OkRecord whole = ok_record(write_reply_json(doc, cell_text_request(0, 63, 31)));
  EXPECT_EQ(whole.record().find("type")->as_string(), "cellText");
  EXPECT_EQ(whole.record().find("input")->as_string(), texts.back());
  EXPECT_EQ(whole.record().find("display")->as_string(), texts.back());
}

// Texts around the limit, counted in characters, not bytes, as input and as a formula's value; a
// formula's own text is cut like any other input.
TEST(LongTexts, ATextIsCutPastTheCharactersACellShowsAndCellTextGivesItWhole) {
  const auto repeat = [](std::string_view piece, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
      out += piece;
    return out;
  };
  const std::string formula = "=\"" + repeat("b", 1'500) + "\"&\"\"";
  struct Case {
    std::string input;
    CarriedText want_input;
    CarriedText want_display;
  };
  const std::vector<Case> cases = {
      {repeat("a", kShownCellChars - 1), {repeat("a", kShownCellChars - 1), false},
       {repeat("a", kShownCellChars - 1), false}},
      {repeat("a", kShownCellChars), {repeat("a", kShownCellChars), false},
       {repeat("a", kShownCellChars), false}},
      {repeat("a", kShownCellChars + 1), {repeat("a", kShownCellChars), true},
       {repeat("a", kShownCellChars), true}},
      // Two bytes a character: the cut falls after 1,024 characters, 2,048 bytes.
      {repeat("\xC3\xA9", kShownCellChars + 1), {repeat("\xC3\xA9", kShownCellChars), true},
       {repeat("\xC3\xA9", kShownCellChars), true}},
      {repeat("\xC3\xA9", kShownCellChars), {repeat("\xC3\xA9", kShownCellChars), false},
       {repeat("\xC3\xA9", kShownCellChars), false}},
      {formula, {formula.substr(0, kShownCellChars), true}, {repeat("b", kShownCellChars), true}},
  };
  for (const Case& c : cases) {
    Document doc;
    const OkRecord ok = ok_record(write_reply_json(doc, set_input_request(0, 0, c.input)));
    const json::Value& patch = *ok.record().find("envelope")->find("patch");
    const json::Value& cell = patch.find("cells")->items()[0].find("cells")->items()[0];
    EXPECT_EQ(carried(cell, patch.find("texts"), "input"), c.want_input) << c.input.size();
    EXPECT_EQ(carried(cell, patch.find("texts"), "display"), c.want_display) << c.input.size();
    const OkRecord block = ok_record(write_reply_json(doc, snapshot_request(0, 0)));
    const json::Value& snapshot = *block.record().find("snapshot");
    const json::Value& shown = snapshot.find("cells")->items()[0];
    EXPECT_EQ(carried(shown, snapshot.find("texts"), "input"), c.want_input) << c.input.size();
    const OkRecord whole = ok_record(write_reply_json(doc, cell_text_request(0, 0, 0)));
    EXPECT_EQ(whole.record().find("input")->as_string(), c.input);
    EXPECT_EQ(whole.record().find("display")->as_string().size(),
              c.input == formula ? 1'500 : c.input.size());
  }
}

TEST(LongTexts, CellTextOfAnEmptyCellIsEmptyAndOutsideTheSheetIsRefused) {
  Document doc;
  EXPECT_EQ(write_reply_json(doc, cell_text_request(0, 5, 5)),
            R"({"ok":{"type":"cellText","input":"","display":""}})");
  for (const std::string& request :
       {cell_text_request(7, 0, 0), cell_text_request(0, 1'048'576, 0),
        cell_text_request(0, 0, 16'384)}) {
    EXPECT_TRUE(write_reply_json(doc, request).starts_with(R"({"err":)")) << request;
  }
}

}  // namespace
}  // namespace norva::core
