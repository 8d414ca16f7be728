/*
 * Checks import warnings from their making to the report. A pending warning is a key with named
 * arguments; rendering fills them into the template for that key. Pushing one to a report adds its
 * rendered text and either opens a grouped entry or raises the count of an existing one. Grouped
 * entries are then written as JSON. Chart messages take an extra step that turns free text into a
 * pending warning.
 */
#include "norva/fmt_ooxml/warn.hpp"

#include <set>
#include <string>
#include <gtest/gtest.h>

namespace norva::ooxml {
namespace {

TEST(Warnings, RenderFillsPlaceholders) {
  // An unknown key renders as the key itself, and a placeholder without an argument stays visible,
  // like {width}. Filled-in values are not scanned again, so an error text containing "{error}"
  // comes out as it is.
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
    // insert reports false for a key already present, so a duplicate row fails here.
    EXPECT_TRUE(keys.insert(row.key).second) << row.key;
    std::size_t open = 0;
    for (char c : row.text) {
      if (c == '{') ++open;
      // The count is unsigned, so a closing brace too many wraps to a huge value, which also
      // differs from 0.
      if (c == '}') --open;
    }
    EXPECT_EQ(open, 0u) << row.key;
  }
}

TEST(Warnings, ReportGroupsByRenderedTextAndCellWarningsBySheet) {
  ImportReport report;
  const auto iso = [](std::string cell, std::string sheet = "Data") {
    return warn_arg(warn_arg(warning("xlsx.cell.isoDate"), "cell", std::move(cell)), "sheet", std::move(sheet));
  };
  push_warning(report, iso("B7"));
  push_warning(report, iso("B7"));
  push_pending_warnings(report, {warn_arg(warning("xlsx.sheet.noPart"), "sheet", "Gone"), iso("C1"), iso("A1", "Other"),
                                 warn_arg(warning("xlsx.sheet.noPart"), "sheet", "Gone")});
  // The plain texts keep repeats and arrival order; only the entries in warnings are grouped. The
  // six pushes give three groups: B7, B7 and C1 on Data, the missing sheet twice, and A1 on Other.
  ASSERT_EQ(report.texts.size(), 6u);
  EXPECT_EQ(report.texts[0], report.texts[1]);
  EXPECT_EQ(report.texts[3], "sheet \"Data\": C1: ISO date cell kept as text");
  ASSERT_EQ(report.warnings.size(), 3u);
  // A cell warning groups with those of its key and sheet, whatever the cell, naming the cells.
  EXPECT_EQ(report.warnings[0].count, 3u);
  // The text comes from the first warning of the group. B7 came twice, so it counts twice but is
  // named once.
  EXPECT_EQ(report.warnings[0].text, "sheet \"Data\": B7: ISO date cell kept as text (also C1)");
  const std::map<std::string, std::string> params{{"cell", "B7"}, {"cells", "B7, C1"}, {"sheet", "Data"}};
  EXPECT_EQ(report.warnings[0].params, params);
  EXPECT_EQ(report.warnings[1].code, "xlsx.sheet.noPart");
  EXPECT_EQ(report.warnings[1].count, 2u);
  // Alone, it keeps the form of any warning.
  EXPECT_EQ(report.warnings[2].text, "sheet \"Other\": A1: ISO date cell kept as text");
  // With a single cell there is no "cells" parameter and no "also" part.
  const std::map<std::string, std::string> alone{{"cell", "A1"}, {"sheet", "Other"}};
  EXPECT_EQ(report.warnings[2].params, alone);

  std::string json;
  append_import_warning_json(json, report.warnings[0]);
  // Parameters come out in the sorted order of the map, and quotes inside the text are escaped.
  EXPECT_EQ(json,
            "{\"code\":\"xlsx.cell.isoDate\",\"params\":{\"cell\":\"B7\",\"cells\":\"B7, C1\",\"sheet\":\"Data\"},"
            "\"text\":\"sheet \\\"Data\\\": B7: ISO date cell kept as text (also C1)\",\"count\":3}");
}

TEST(Warnings, ManyCellWarningsStayOneEntryNamingTheFirstFewCells) {
  ImportReport report;
  // Entry and texts must stay small however many cells warn, while the count still covers them
  // all.
  for (std::uint32_t row = 1; row <= 200'000; ++row) {
    PendingWarning pending = warning("xlsx.cell.sharedStringRange");
    // On a named warning the argument is added in place, so the result can be ignored.
    warn_arg(pending, "cell", "A" + std::to_string(row));
    // The index differs for every row, yet the rows still share one entry, because cell warnings
    // group by key and sheet alone. The entry keeps the first row's value, 1 + 10 = 11.
    warn_arg_display(pending, "index", row + 10);
    warn_arg(pending, "sheet", "S");
    push_warning(report, std::move(pending));
  }
  ASSERT_EQ(report.warnings.size(), 1u);
  const ImportWarning& entry = report.warnings[0];
  EXPECT_EQ(entry.count, 200'000u);
  EXPECT_EQ(entry.params.at("cells"), "A1, A2, A3, A4, A5");
  EXPECT_EQ(entry.params.at("index"), "11");
  EXPECT_EQ(entry.text, "sheet \"S\": A1: shared string 11 out of range (also A2, A3, A4, A5, …)");
  // The texts of the cells past the named ones are not kept either.
  EXPECT_EQ(report.texts.size(), kListedWarningCells);
}

TEST(Warnings, ChartMessagesAreClassified) {
  const std::string unsupported = " chart is not supported; kept unchanged (read-only)";
  // Whatever kind a message is sorted into, rendering must give back its exact words after the
  // sheet and part name. The rows include the edges: the unsupported suffix with no chart type
  // before it, and the dropped-elements prefix with nothing after it.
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
    // The sheet is added afterwards, since chart_message_warning is given only the message and the
    // part name.
    warn_arg(pending, "sheet", "S");
    EXPECT_EQ(render_warning(pending), c.text) << c.message;
  }
}

}  // namespace
}  // namespace norva::ooxml
