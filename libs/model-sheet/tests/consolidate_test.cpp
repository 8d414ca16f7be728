/*
 * Checks how several source ranges are combined into one list of cell writes, by labels or by
 * position, as values or as linking formulas. A shared fixture fills two source sheets, runs a
 * request against a third and turns the resulting writes into short texts, so one comparison
 * covers their place, content and order. Requests that must be refused go to consolidate directly,
 * since the fixture's runner reports a refusal as a test failure.
 */
#include "norva/model_sheet/consolidate.hpp"

#include <gtest/gtest.h>

namespace norva::model {
namespace {

// Members are initialised in the order they are declared, so workbook has to stay first: the three
// sheet ids are taken from it.
struct Book {
  Workbook workbook;
  SheetId dest = workbook.sheet_ids_in_order().front().first;
  SheetId data = *workbook.add_sheet("Data");
  SheetId north = *workbook.add_sheet("North sheet");
  void put(SheetId sheet, std::uint32_t row, std::uint32_t col, std::string_view input) {
    ASSERT_TRUE(workbook.set_cell_input({sheet, row, col}, input)) << input;
  }
  // The writes as "A1=input" texts, in order.
  std::vector<std::string> run(const ConsolidateRequest& request) {
    auto writes = consolidate(workbook, request);
    // A refusal fails the test here but does not end it, and the empty list used in its place
    // keeps the loop below valid.
    EXPECT_TRUE(writes) << (writes ? "" : writes.error().message());
    std::vector<std::string> texts;
    for (const CellWrite& write : writes.value_or(std::vector<CellWrite>{}))
      texts.push_back(formula::column_letters(write.col) + std::to_string(write.row + 1) + "=" +
                      write.input);
    return texts;
  }
};

TEST(Consolidate, ByLabelsAcrossSources) {
  Book book;
  // A1:B3 and D1:E3: North/South (NORTH in the second) down the left, Q1 on top.
  for (std::uint32_t col : {0u, 3u}) {
    book.put(book.data, 0, col + 1, "Q1");
    book.put(book.data, 1, col, col == 0 ? "North" : "NORTH");
    book.put(book.data, 2, col, "South");
    book.put(book.data, 1, col + 1, col == 0 ? "1" : "10");
    book.put(book.data, 2, col + 1, col == 0 ? "2" : "20");
  }
  ConsolidateRequest request;
  request.sources = {{book.data, 0, 0, 2, 1}, {book.data, 0, 3, 2, 4}};
  request.sheet = book.dest;
  // With labels on both sides, values meet by label without regard to case. North and NORTH share
  // a row, 1 + 10 = 11, under the spelling of the first source, and the corner is written empty.
  request.top_row = request.left_col = true;
  EXPECT_EQ(book.run(request), (std::vector<std::string>{"B1='Q1", "A1=", "A2='North", "A3='South",
                                                       "B2=11", "B3=22"}));
  request.function = AggFunc::average;
  // Without left labels, rows meet by position and the label column counts as data. It holds only
  // text, so its averages are #DIV/0!, while column B gives (1 + 10) / 2 = 5.5.
  request.left_col = false;
  EXPECT_EQ(book.run(request), (std::vector<std::string>{"A1='", "B1='Q1", "A2=#DIV/0!", "B2=5.5",
                                                       "A3=#DIV/0!", "B3=11"}));
}

TEST(Consolidate, ByPositionLinksAndFailures) {
  Book book;
  book.put(book.data, 3, 1, "4");
  book.put(book.north, 6, 2, "7");
  book.put(book.north, 7, 2, "8");
  ConsolidateRequest request;
  // One cell with 4 is laid over two cells with 7 and 8: the first row gives 4 + 7 = 11, and the
  // second has only the 8.
  request.sources = {{book.data, 3, 1, 3, 1}, {book.north, 6, 2, 7, 2}};
  request.sheet = book.dest;
  request.row = 1;
  request.col = 1;
  // Sources of different sizes align at their top-left cells.
  EXPECT_EQ(book.run(request), (std::vector<std::string>{"B2=11", "B3=8"}));
  // With links the input is a formula, so the texts show two equals signs. A source that does not
  // reach a cell is left out of its SUM.
  request.links = true;
  EXPECT_EQ(book.run(request),
            (std::vector<std::string>{"B2==SUM(Data!$B$4,'North sheet'!$C$7)",
                                      "B3==SUM('North sheet'!$C$8)"}));

  auto fails = [&](ConsolidateRequest bad) {
    auto result = consolidate(book.workbook, bad);
    return result ? std::string("ok") : result.error().message();
  };
  ConsolidateRequest same = request;
  // Links may not refer to the sheet that receives them.
  same.sources.push_back({book.dest, 0, 0, 1, 1});
  EXPECT_EQ(fails(same), "invalid rule: " + std::string(kSameSheetLinks));
  ConsolidateRequest none = request;
  none.sources.clear();
  EXPECT_EQ(fails(none), "invalid range");
  // A source of one row has nothing left to combine once that row is used for labels.
  ConsolidateRequest single_row = request;
  single_row.links = false;
  single_row.top_row = true;
  single_row.sources = {{book.data, 3, 1, 3, 1}};
  EXPECT_EQ(fails(single_row), "invalid range");
  ConsolidateRequest edge = request;
  edge.links = false;
  // The source is two columns wide, so starting at the last column the result would run off the
  // sheet.
  edge.col = kLastCol;
  edge.sources = {{book.north, 6, 1, 7, 2}};
  EXPECT_EQ(fails(edge), "invalid range");
}

}  // namespace
}  // namespace norva::model
