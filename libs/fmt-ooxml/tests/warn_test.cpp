#include "norva/fmt_ooxml/warn.hpp"

#include <set>
#include <gtest/gtest.h>

namespace norva::ooxml {
namespace {

TEST(Warnings, RenderFillsPlaceholders) {
  const struct {
    PendingWarning pending;
    std::string text;
  } cases[] = {
      {warn_arg(warn_arg(warning("xlsx.cell.isoDate"), "sheet", "Data"), "cell", "B7"),
       "sheet \"Data\": B7: ISO date cell kept as text"},
      {warn_arg(warning("xlsx.future.key"), "x", "1"), "xlsx.future.key"},
      {warn_arg(warn_arg(warn_arg(warning("xlsx.table.columnsFixed"), "sheet", "S"), "name", "T"), "columns", "3"),
       "sheet \"S\": table \"T\" has 3 columns for a {width}-column range; columns fixed"},
      {warn_arg(warning("xlsx.styles.tableStylesDropped"), "error", "{error} {x"),
       "table styles dropped: {error} {x"},
      {warn_arg_display(warn_arg(warning("xlsx.cf.x14Dropped"), "sheet", "S"), "count", 12),
       "sheet \"S\": 12 Excel 2010 conditional formatting extension(s) (x14) dropped"},
  };
  for (const auto& c : cases) EXPECT_EQ(render_warning(c.pending), c.text);
}

TEST(Warnings, TemplateTableHasUniqueKeysAndClosedBraces) {
  std::set<std::string_view> keys;
  for (const WarningTemplate& row : warning_templates()) {
    EXPECT_TRUE(keys.insert(row.key).second) << row.key;
    std::size_t open = 0;
    for (char c : row.text) {
      if (c == '{') ++open;
      if (c == '}') --open;
    }
    EXPECT_EQ(open, 0u) << row.key;
  }
}

TEST(Warnings, ReportGroupsByRenderedText) {
  ImportReport report;
  const auto iso = [](std::string cell) {
    return warn_arg(warn_arg(warning("xlsx.cell.isoDate"), "cell", std::move(cell)), "sheet", "Data");
  };
  push_warning(report, iso("B7"));
  push_warning(report, iso("B7"));
  push_pending_warnings(report, {iso("C1"), warn_arg(warning("xlsx.sheet.noPart"), "sheet", "Gone")});
  ASSERT_EQ(report.texts.size(), 4u);
  EXPECT_EQ(report.texts[0], report.texts[1]);
  ASSERT_EQ(report.warnings.size(), 3u);
  EXPECT_EQ(report.warnings[0].count, 2u);
  EXPECT_EQ(report.warnings[1].text, "sheet \"Data\": C1: ISO date cell kept as text");
  EXPECT_EQ(report.warnings[1].count, 1u);
  EXPECT_EQ(report.warnings[2].code, "xlsx.sheet.noPart");
  const std::map<std::string, std::string> params{{"cell", "B7"}, {"sheet", "Data"}};
  EXPECT_EQ(report.warnings[0].params, params);

  std::string json;
  append_import_warning_json(json, report.warnings[0]);
  EXPECT_EQ(json,
            "{\"code\":\"xlsx.cell.isoDate\",\"params\":{\"cell\":\"B7\",\"sheet\":\"Data\"},"
            "\"text\":\"sheet \\\"Data\\\": B7: ISO date cell kept as text\",\"count\":2}");
}

TEST(Warnings, ChartMessagesAreClassified) {
  const std::string unsupported = " chart is not supported; kept unchanged (read-only)";
  const struct {
    std::string message;
    std::string text;
  } cases[] = {
      {"surface" + unsupported,
       "sheet \"S\": /xl/charts/chart1.xml: surface chart is not supported; kept unchanged (read-only)"},
      {unsupported, "sheet \"S\": /xl/charts/chart1.xml:  chart is not supported; kept unchanged (read-only)"},
      {"chart elements dropped: ", "sheet \"S\": /xl/charts/chart1.xml: chart elements dropped: "},
      {"chart elements dropped: title", "sheet \"S\": /xl/charts/chart1.xml: chart elements dropped: title"},
      {"chart without a plot area or chart group",
       "sheet \"S\": /xl/charts/chart1.xml: chart without a plot area or chart group"},
      {"chart user shapes / external data dropped",
       "sheet \"S\": /xl/charts/chart1.xml: chart user shapes / external data dropped"},
      {"anything else", "sheet \"S\": /xl/charts/chart1.xml: anything else"},
  };
  for (const auto& c : cases) {
    PendingWarning pending = chart_message_warning(c.message, "/xl/charts/chart1.xml");
    warn_arg(pending, "sheet", "S");
    EXPECT_EQ(render_warning(pending), c.text) << c.message;
  }
}

}  // namespace
}  // namespace norva::ooxml
