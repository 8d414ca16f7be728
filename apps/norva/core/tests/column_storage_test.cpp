// A sheet opened in bulk keeps its columns of adjacent cells compact, one typed cell by cell from
// the bottom up keeps them as general blocks: the same edits on both must give the same cells,
// their undo the cells before, and the file saved of the edited sheet must open as it is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "norva/core/document_dispatch.hpp"
#include "norva/core/doc.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace norva::core {
namespace {

using namespace commands;

constexpr std::uint32_t kRows = 3000;

// Column A dense numbers, B numbers with a gap every 400 rows and repeats, C texts from row
// 1000 on, D numbers above row 1000 and below 2000.
std::string field(std::uint32_t row, std::uint32_t col) {
  switch (col) {
    case 0:
      return std::to_string(row * 3);
    case 1:
      return row % 400 == 13 ? "" : std::to_string(row % 10);
    case 2:
      return row >= 1000 ? "t" + std::to_string(row % 7) : "";
    default:
      return row < 1000 || row >= 2000 ? std::to_string(kRows - row) : "";
  }
}

// The sheet's cells above the row `below` as "row,col=input/style" texts, so that a difference
// reads as cells.
std::vector<std::string> cells_of(const Document& doc, std::uint32_t below = ~std::uint32_t{0}) {
  const model::WorkbookSnapshot snapshot = model::workbook_to_snapshot(doc.workbook());
  std::vector<std::string> out;
  for (const model::CellSnapshot& cell : snapshot.sheets.at(0).cells) {
    if (cell.row < below)
      out.push_back(std::to_string(cell.row) + "," + std::to_string(cell.col) + "=" + cell.input +
                    "/" + std::to_string(cell.style));
  }
  return out;
}


std::string between(const std::string& text, std::string_view open, char close) {
  const std::size_t from = text.find(open);
  if (from == std::string::npos) return {};
  const std::size_t begin = from + open.size();
  return text.substr(begin, text.find(close, begin) - begin);
}

std::string open_xlsx_request(const std::string& saved_reply) {
  return R"({"type":"openXlsx","name":"cols.xlsx","bytesBase64":")" +
         between(saved_reply, R"("bytesBase64":")", '"') + R"("})";
}

struct Case {
  const char* name;
  std::vector<NorvaCommand> edits;
};

// The case's edits applied to both documents give the same cells (in the rows above `below`)
// after each; the file saved of the first then opens as it is, and its undo and redo give back
// its cells before and after.
void edit_alike(const Case& c, Document& doc, Document& alike, std::uint32_t below) {
  const std::vector<std::string> before = cells_of(doc);
  ASSERT_EQ(before, cells_of(alike, below));
  for (const NorvaCommand& edit : c.edits) {
    ASSERT_TRUE(doc.apply(edit));
    ASSERT_TRUE(alike.apply(edit));
    ASSERT_EQ(cells_of(doc), cells_of(alike, below));
  }
  const std::vector<std::string> after = cells_of(doc);
  ASSERT_NE(after, before);
  const std::string saved = write_reply_json(doc, R"({"type":"saveXlsx"})");
  Document reopened;
  ASSERT_EQ(write_reply_json(reopened, open_xlsx_request(saved)).rfind(R"({"ok":{"type":"opened")", 0), 0u);
  EXPECT_EQ(cells_of(reopened), after);
  for (std::size_t i = 0; i < c.edits.size(); ++i)
    ASSERT_TRUE(doc.undo());
  EXPECT_EQ(cells_of(doc), before);
  for (std::size_t i = 0; i < c.edits.size(); ++i)
    ASSERT_TRUE(doc.redo());
  EXPECT_EQ(cells_of(doc), after);
}

TEST(ColumnStorage, CompactAndGeneralColumnsTakeEveryEditAlike) {
  std::string csv;  // as a JSON text
  for (std::uint32_t row = 0; row < kRows; ++row)
    csv += field(row, 0) + "," + field(row, 1) + "," + field(row, 2) + "," + field(row, 3) + "\\n";
  const std::string open = R"({"type":"openText","text":")" + csv +
                           R"(","name":"cols.csv","options":{"split":{"kind":"delimited","comma":true}}})";
  const auto band = [](std::uint32_t r0, std::uint32_t r1) { return CellRect{r0, 0, r1, 3}; };
  const std::vector<Case> cases = {
      {"a cell cleared inside a compact block, then its first and last",
       {SetInput{0, 700, 0, ""}, SetInput{0, 512, 0, ""}, SetInput{0, 1023, 0, ""}}},
      {"a gap filled and a cell written past a gap",
       {SetInput{0, 413, 1, "5"}, SetInput{0, 3100, 0, "1"}, SetInput{0, 999, 2, "'x"}}},
      {"a band cleared across blocks and inside one", {ClearRange{0, {300, 0, 1400, 1}}, ClearRange{0, {1700, 3, 1710, 3}}}},
      {"rows inserted and deleted through blocks",
       {InsertRows{0, 600, 3}, DeleteRows{0, 100, 700}, DeleteRows{0, 2040, 1}}},
      {"a sort of a band", {SortRange{0, band(200, 2500), {{.col = 1, .ascending = false}, {.col = 0}}}}},
      {"duplicates removed, closing the rows up", {RemoveDuplicates{0, band(0, kRows - 1), {1, 2}, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document compact;
    ASSERT_EQ(write_reply_json(compact, open).rfind(R"({"ok":{"type":"opened")", 0), 0u);
    Document general;
    for (std::uint32_t row = kRows; row-- > 0;) {
      for (std::uint32_t col = 0; col < 4; ++col) {
        if (const std::string input = field(row, col); !input.empty()) {
          ASSERT_TRUE(general.workbook().set_cell_input({0, row, col}, input));
        }
      }
    }
    edit_alike(c, compact, general, ~std::uint32_t{0});
  }
}

// A row of numbers across the sheet, opened from .xlsx, keeps each column's one cell without
// blocks; the same row typed with a far cell below each column keeps blocks. Edits that write,
// clear, grow and move those cells must give both the same cells above the far ones.
TEST(ColumnStorage, SingleCellColumnsTakeEveryEditAsBlocksDo) {
  constexpr std::uint32_t kWidth = 300, kFar = 900000;
  const auto number = [](std::uint32_t col) { return std::to_string(col * 7919 % 1000); };
  std::string row;
  for (std::uint32_t col = 0; col < kWidth; ++col)
    row += (col ? "," : "") + number(col);
  Document typed_first;
  ASSERT_EQ(write_reply_json(typed_first, R"({"type":"openText","text":")" + row +
                                              R"(","name":"row.csv","options":{"split":{"kind":"delimited","comma":true}}})")
                .rfind(R"({"ok":{"type":"opened")", 0),
            0u);
  ASSERT_TRUE(typed_first.workbook().set_cell_input({0, 1, 0}, "=SUM(1:1)"));
  const std::string open = open_xlsx_request(write_reply_json(typed_first, R"({"type":"saveXlsx"})"));
  const std::vector<Case> cases = {
      {"a cell overwritten, one cleared and written again",
       {SetInput{0, 0, 5, "7"}, SetInput{0, 0, 6, ""}, SetInput{0, 0, 6, "3"}}},
      {"a column grown into a block and emptied back to one cell",
       {SetInput{0, 2, 10, "1"}, SetInput{0, 3, 10, "2"}, SetInput{0, 2, 10, ""}, SetInput{0, 3, 10, ""},
        SetInput{0, 0, 10, "5"}}},
      {"rows inserted above the row, then the row deleted", {InsertRows{0, 0, 2}, DeleteRows{0, 2, 1}}},
      {"columns inserted and deleted across the row", {InsertCols{0, 100, 3}, DeleteCols{0, 5, 10}}},
      {"cells of the row shifted right and left",
       {InsertCells{0, {0, 50, 0, 52}, InsertShiftDirection::right},
        DeleteCells{0, {0, 20, 0, 29}, DeleteShiftDirection::left}}},
      {"the two rows sorted by the sum's column", {SortRange{0, {0, 0, 1, kWidth - 1}, {{.col = 0, .ascending = false}}}}},
      {"the row sorted left to right", {SortRange{0, {0, 0, 0, kWidth - 1}, {{.col = 0}}, false, false, true}}},
      {"a band of the row cleared", {ClearRange{0, {0, 20, 0, 40}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document single;
    ASSERT_EQ(write_reply_json(single, open).rfind(R"({"ok":{"type":"opened")", 0), 0u);
    Document blocks;
    for (std::uint32_t col = 0; col < kWidth; ++col) {
      ASSERT_TRUE(blocks.workbook().set_cell_input({0, 0, col}, number(col)));
      ASSERT_TRUE(blocks.workbook().set_cell_input({0, kFar, col}, "1"));
    }
    ASSERT_TRUE(blocks.workbook().set_cell_input({0, 1, 0}, "=SUM(1:1)"));
    edit_alike(c, single, blocks, kFar / 2);
  }
}

}  // namespace
}  // namespace norva::core
