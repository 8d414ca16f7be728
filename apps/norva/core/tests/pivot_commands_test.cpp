#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "norva/core/command.hpp"
#include "norva/core/doc.hpp"
#include "norva/core/document_dispatch.hpp"
#include "norva/core/images.hpp"
#include "norva/model_sheet/pivot.hpp"

namespace norva::core {
namespace {

namespace json = platform::json;

std::string written(const NorvaCommand& command) {
  std::string out;
  json::Writer writer(out);
  write_norva_command(writer, command);
  return out;
}

// A cache on Sheet1 with two records and a table on each of two sheets.
void add_pivots(model::Workbook& wb) {
  ASSERT_TRUE(wb.add_sheet("Report"));
  model::PivotCache cache;
  cache.id = 4;
  model::set_pivot_cache_source(cache, model::make_pivot_source_range("Sheet1", 0, 0, 2, 1));
  cache.fields = {model::new_cache_field("Region"), model::new_cache_field("Sales")};
  cache.fields[0].shared_items = {model::PivotItem::of_text("North"),
                                  model::PivotItem::of_text("South")};
  cache.records = {{model::PivotItem::of_text("North"), model::PivotItem::of_number(3)},
                   {model::PivotItem::of_text("South"), model::PivotItem::blank()}};
  cache.calculated_items = {{0, 1, "North*2"}};
  wb.pivot_caches.push_back(cache);
  model::PivotTable table = model::new_pivot_table(1, "PivotTable1", 4, 0, 3);
  model::AxisField row;
  row.hidden_items = {1};
  table.rows = {row};
  model::DataField value;
  value.field = 1;
  value.func = model::AggFunc::average;
  table.values = {value};
  wb.sheet_model_mut(0).value()->pivots.push_back(table);
  table.id = 2;
  table.name = "PivotTable2";
  model::PageField page;
  page.selected = std::set<std::uint32_t>{0};
  table.filters = {page};
  wb.sheet_model_mut(1).value()->pivots.push_back(table);
}

TEST(PivotCommands, ARestoreMadeFromABeforeImageReadsBackEqual) {
  Document doc;
  add_pivots(doc.workbook());
  commands::RestorePivots image = capture_pivots(doc.workbook());
  ASSERT_EQ(image.sheets.size(), 2u);
  // Outputs are laid out again after a restore; the JSON form does not carry them.
  for (commands::PivotSheet& sheet : image.sheets)
    sheet.outputs.clear();
  const std::string text = written(NorvaCommand{image});
  auto read = json::read_text(text, read_norva_command_tagged);
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(*read, NorvaCommand{image}) << text;
  EXPECT_EQ(written(*read), text);
}

TEST(PivotCommands, PayloadsReadButApplyingWaitsForTheHandlers) {
  Document doc;
  add_pivots(doc.workbook());
  const commands::RestorePivots before = capture_pivots(doc.workbook());
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"type":"apply","command":{"type":"deletePivot","id":1}})",
       R"({"err":{"code":"internal","message":"`deletePivot` needs the pivot commands, which are not built"}})"},
      {R"({"type":"apply","command":{"type":"deletePivot"}})",
       R"({"err":{"code":"bad_request","message":"missing field `id`"}})"},
      // A restore from a request may not place a table off the grid or with its corners inverted.
      {R"({"type":"apply","command":{"type":"restorePivots","caches":[],"sheets":[{"sheet":0,)"
       R"("pivots":[{"id":1,"name":"P","cacheId":4,"location":[0,0,1048576,0]}]}]}})",
       R"({"err":{"code":"invalid_pivot","message":"invalid pivot table: the location )"
       R"(R1C1:R1048577C1 is not a range of the sheet"}})"},
      {R"({"type":"apply","command":{"type":"restorePivots","caches":[],"sheets":[{"sheet":1,)"
       R"("pivots":[{"id":1,"name":"P","cacheId":4,"location":[5,0,2,0]}]}]}})",
       R"({"err":{"code":"invalid_pivot","message":"invalid pivot table: the location )"
       R"(R6C1:R3C1 is not a range of the sheet"}})"},
  };
  for (const auto& [request, reply] : cases) {
    EXPECT_EQ(write_reply_json(doc, request), reply) << request;
    EXPECT_EQ(capture_pivots(doc.workbook()), before) << request;
  }
}

}  // namespace
}  // namespace norva::core
