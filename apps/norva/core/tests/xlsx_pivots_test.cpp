// A document's pivot tables saved as .xlsx and opened again through the request texts: the
// tables are in place, GETPIVOTDATA reads them, and a source edit marks them stale.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "norva/core/doc.hpp"
#include "norva/core/document_dispatch.hpp"
#include "norva/model_sheet/pivot/book.hpp"

namespace norva::core {
namespace {

// The input goes into the JSON text as it stands, so a quote inside it must arrive already
// escaped. Row and column count from 0, and the sheet is fixed at 0.
std::string set_input(std::uint32_t row, std::uint32_t col, std::string_view input) {
  return R"({"type":"apply","command":{"type":"setInput","sheet":0,"row":)" + std::to_string(row) +
         R"(,"col":)" + std::to_string(col) + R"(,"input":")" + std::string(input) + "\"}}";
}

// The text of a reply's string field.
std::string field_text(const std::string& reply, std::string_view key) {
  // Takes the first match of the key and reads up to the next quote without undoing escapes, which
  // suits base64 since its alphabet has neither quotes nor backslashes. A missing key gives an
  // empty string, so callers must check for that.
  const std::string opening = "\"" + std::string(key) + "\":\"";
  const std::size_t from = reply.find(opening);
  if (from == std::string::npos) return {};
  const std::size_t start = from + opening.size();
  return reply.substr(start, reply.find('"', start) - start);
}

TEST(XlsxPivots, SavedTablesOpenInPlaceAndGoStaleOnASourceEdit) {
  Document doc;
  const char* cells[][2] = {{"Region", "Amount"}, {"East", "10"}, {"West", "20"}, {"East", "5"}};
  for (std::uint32_t r = 0; r < 4; ++r)
    for (std::uint32_t c = 0; c < 2; ++c)
      ASSERT_TRUE(write_reply_json(doc, set_input(r, c, cells[r][c])).starts_with(R"({"ok")"));
  // The range bounds are inclusive: rows 0 to 3 take in the header and three records. The field
  // numbers count the source columns, so 0 is Region and 1 is Amount, and the target is D1.
  ASSERT_TRUE(write_reply_json(doc, R"({"type":"apply","command":{"type":"createPivot","source":{"kind":"range",)"
                                    R"("sheet":0,"r0":0,"c0":0,"r1":3,"c1":1},"target":{"kind":"cell","sheet":0,)"
                                    R"("row":0,"col":3},"fields":{"rows":[{"field":0}],"values":[{"field":1}]}}})")
                  .starts_with(R"({"ok")"));
  // The raw string keeps the backslashes as JSON escapes. The formula sits in A7, below the source
  // range, so it is not one of the pivot's records.
  ASSERT_TRUE(write_reply_json(doc, set_input(6, 0, R"(=GETPIVOTDATA(\"Amount\",D1,\"Region\",\"East\"))"))
                  .starts_with(R"({"ok")"));
  const std::string bytes = field_text(write_reply_json(doc, R"({"type":"saveXlsx"})"), "bytesBase64");
  ASSERT_FALSE(bytes.empty());

  // A second document, so that everything checked below comes from the saved bytes.
  Document opened;
  const std::string reply =
      write_reply_json(opened, R"({"type":"openXlsx","name":"p.xlsx","bytesBase64":")" + bytes + "\"}");
  ASSERT_TRUE(reply.starts_with(R"({"ok")")) << reply;
  // The search is case-sensitive, so a "stalePivots" key would not match it.
  EXPECT_EQ(reply.find("pivot"), std::string::npos) << reply;
  const model::Workbook& workbook = opened.workbook();
  ASSERT_EQ(model::sheet_pivots(workbook, 0).size(), 1u);
  // E2 holds the sum of both East records, 10 + 5 = 15.
  EXPECT_EQ(workbook.cell_input_text({0, 1, 4}), "15");  // East's row of the table
  EXPECT_EQ(workbook.cell_input_text({0, 6, 0}), R"(=GETPIVOTDATA("Amount",D1,"Region","East"))");
  ASSERT_TRUE(workbook.cell_value_at({0, 6, 0}).is_number());
  EXPECT_EQ(workbook.cell_value_at({0, 6, 0}).number(), 15);

  // B2 lies inside the source range, so changing 10 to 11 makes the pivot stale. The later info
  // request shows that the mark outlasts the edit's own reply.
  const std::string edited = write_reply_json(opened, set_input(1, 1, "11"));
  EXPECT_NE(edited.find(R"("stalePivots":[1])"), std::string::npos) << edited;
  EXPECT_NE(write_reply_json(opened, R"({"type":"info"})").find(R"("stalePivots":[1])"), std::string::npos);
}

}  // namespace
}  // namespace norva::core
