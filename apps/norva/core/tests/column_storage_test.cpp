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

// The sheet's cells as "row,col=input/style" texts, so that a difference reads as cells.
std::vector<std::string> cells_of(const Document& doc) {
  const model::WorkbookSnapshot snapshot = model::workbook_to_snapshot(doc.workbook());
  std::vector<std::string> out;
  for (const model::CellSnapshot& cell : snapshot.sheets.at(0).cells)
    out.push_back(std::to_string(cell.row) + "," + std::to_string(cell.col) + "=" + cell.input + "/" +
                  std::to_string(cell.style));
  return out;
}

std::string between(const std::string& text, std::string_view open, char close) {
  const std::size_t from = text.find(open);
  if (from == std::string::npos) return {};
  const std::size_t begin = from + open.size();
  return text.substr(begin, text.find(close, begin) - begin);
}

TEST(ColumnStorage, CompactAndGeneralColumnsTakeEveryEditAlike) {
  std::string csv;  // as a JSON text
  for (std::uint32_t row = 0; row < kRows; ++row)
    csv += field(row, 0) + "," + field(row, 1) + "," + field(row, 2) + "," + field(row, 3) + "\\n";
  const std::string open = R"({"type":"openText","text":")" + csv +
                           R"(","name":"cols.csv","options":{"split":{"kind":"delimited","comma":true}}})";
  const auto band = [](std::uint32_t r0, std::uint32_t r1) { return CellRect{r0, 0, r1, 3}; };
  struct Case {
    const char* name;
    std::vector<NorvaCommand> edits;
  };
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
    const std::vector<std::string> before = cells_of(compact);
    ASSERT_EQ(before, cells_of(general));
    for (const NorvaCommand& edit : c.edits) {
      ASSERT_TRUE(compact.apply(edit));
      ASSERT_TRUE(general.apply(edit));
      ASSERT_EQ(cells_of(compact), cells_of(general));
    }
    const std::vector<std::string> after = cells_of(compact);
    ASSERT_NE(after, before);
    const std::string saved = write_reply_json(compact, R"({"type":"saveXlsx"})");
    Document reopened;
    ASSERT_EQ(write_reply_json(reopened, R"({"type":"openXlsx","name":"cols.xlsx","bytesBase64":")" +
                                             between(saved, R"("bytesBase64":")", '"') + R"("})")
                  .rfind(R"({"ok":{"type":"opened")", 0),
              0u);
    EXPECT_EQ(cells_of(reopened), after);
    for (std::size_t i = 0; i < c.edits.size(); ++i)
      ASSERT_TRUE(compact.undo());
    EXPECT_EQ(cells_of(compact), before);
    for (std::size_t i = 0; i < c.edits.size(); ++i)
      ASSERT_TRUE(compact.redo());
    EXPECT_EQ(cells_of(compact), after);
  }
}

}  // namespace
}  // namespace norva::core
