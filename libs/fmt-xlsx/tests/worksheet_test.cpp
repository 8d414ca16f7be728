// A sheet part of several megabytes is cut into stretches of rows read on the workers: whatever
// the stretches hold, and wherever a cut lands, the workbook, its warnings and the first fault
// are those of one thread reading the part from end to end.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/model_sheet/snapshot_json.hpp"
#include "norva/platform/worker_pool.hpp"
#include "norva/xlsx/read.hpp"
#include "workbook_fixture.hpp"

namespace norva::xlsx {
namespace {

using testing::sheet_data;
using testing::WorkbookFixture;

// Rows `first` to `last` of about 200 bytes each; `extra` adds markup inside row `r`.
std::string rows(int first, int last, const std::function<std::string(int)>& extra = {}) {
  std::string out;
  for (int r = first; r <= last; ++r) {
    const std::string n = std::to_string(r);
    const std::string attrs = r % 3 == 0   ? " ht='21' customHeight='1'"
                              : r % 5 == 0 ? " s='1' customFormat='1' hidden='1'"
                              : r % 7 == 0 ? " outlineLevel='2' collapsed='1'"
                                           : "";
    out += "<row r='" + n + "'" + attrs + "><c r='A" + n + "' s='" + std::to_string(r % 2) + "'><v>" + n +
           "</v></c><c r='B" + n + "' t='s'><v>" + std::to_string(r % 2) + "</v></c><c r='C" + n + "'><f>A" + n +
           "*2</f><v>0</v></c><c r='D" + n + "' t='inlineStr'><is><r><rPr><b/></rPr><t>x" + n +
           "</t></r><rPh><t>ignored</t></rPh></is></c>";
    if (extra) out += extra(r);
    out += "</row>";
  }
  return out;
}

std::string snapshot(const WorkbookRead& read) {
  return model::workbook_snapshot_to_json(model::workbook_to_snapshot(*read.workbook));
}

platform::Bytes workbook_bytes(const std::string& body) {
  WorkbookFixture fixture;
  fixture.shared_strings("<sst><si><t>even</t></si><si><t>odd</t></si></sst>")
      .styles("<styleSheet><fonts><font/><font><b/></font></fonts><fills><fill/><fill/></fills><borders><border/></borders>"
              "<cellXfs><xf/><xf fontId='1'/></cellXfs></styleSheet>")
      .sheet("S", body);
  return fixture.bytes();
}

constexpr int kRows = 30000;  // about 6 MB of rows: some twenty stretches

TEST(WorksheetStretches, ManyStretchesReadAsOneThreadReadsThem) {
  struct Case {
    const char* what;
    std::string body;
  };
  const Case cases[] = {
      {"plain rows", sheet_data(rows(1, kRows))},
      {"rows and cells without positions",
       sheet_data(rows(1, 9000) + [] {
         std::string out;
         for (int r = 0; r < 12000; ++r)
           out += std::string(r % 4 == 0 ? "<row ht='30' customHeight='1'>" : "<row>") +
                  "<c><v>1</v></c><c s='1'><v>2</v></c><c r='F1'><v>3</v></c><c t='e'><v>#BAD</v></c></row>";
         return out;
       }() + rows(30001, 40000))},
      {"sheet elements among the rows",
       "<sheetViews><sheetView><pane ySplit='1' topLeftCell='A2' state='frozen'/></sheetView></sheetViews>" +
           sheet_data(rows(1, kRows, [](int r) {
             if (r == 9000) return std::string("<sheetPr><tabColor rgb='FF00FF00'/><outlinePr summaryBelow='0'/></sheetPr>");
             if (r == 15000) return std::string("<col min='2' max='3' width='30' customWidth='1'/><mergeCell ref='H1:H2'/>");
             if (r == 21000) return std::string("<hyperlink ref='A5' location='S!B2'/><brk id='4'/>");
             return std::string();
           })) +
           "<mergeCells><mergeCell ref='E1:F2'/></mergeCells>"},
      {"comments, sections and instructions", sheet_data(rows(1, kRows, [](int r) {
         if (r % 3 == 0) return std::string("<!-- a note --><?keep this?>");
         if (r % 3 == 1) return "<c r='E" + std::to_string(r) + "' t='str'><v><![CDATA[<b>&]]></v></c>";
         return std::string("<c r='Z1' bad='1' t='n'><v> 7e</v></c>");
       }))},
      {"row end tags in comments, sections and attribute values",
       sheet_data(rows(1, kRows, [](int r) {
         if (r % 2 == 0) return std::string("<!--</row><row>-->");
         if (r % 3 == 0) return "<c r='F" + std::to_string(r) + "' t='str'><v><![CDATA[</row>]]></v></c>";
         return "<c r='G" + std::to_string(r) + "' note='</row>'><v>1</v></c>";
       }))},
      {"a cell left open across rows", sheet_data(rows(1, 12000) + "<row r='12001'><c r='A12001'><row r='12002'/><v>5</v></c></row>" +
                                                  rows(12003, kRows))},
  };
  platform::WorkerPool one(1);
  platform::WorkerPool many(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const platform::Bytes bytes = workbook_bytes(c.body);
    auto a = read_workbook(bytes, &one);
    auto b = read_workbook(bytes, &many);
    ASSERT_TRUE(a.has_value()) << a.error().message();
    ASSERT_TRUE(b.has_value()) << b.error().message();
    EXPECT_EQ(snapshot(*a), snapshot(*b));
    EXPECT_EQ(a->texts, b->texts);
    EXPECT_EQ(a->workbook->cell_input_text({0, 8999, 2}), "=A9000*2");
  }
}

// Faults deep inside a stretch and past it, against model faults in the pieces before them.
TEST(WorksheetStretches, FaultsDeepInAStretchEndTheReadAsOneThreadEndsIt) {
  const std::string off_grid = "<row r='" + std::to_string(formula::kMaxRows + 1) + "' ht='3' customHeight='1'><c><v>1</v></c></row>";
  const std::string high_row = "<row r='" + std::to_string(formula::kMaxRows + 1) + "' ht='3' customHeight='1'/>";
  const std::string bad_tag = "<row r='14001'><c r='A14001'><v>1</x></c></row>";
  struct Case {
    const char* what;
    std::string data;
    std::string error;  // the start of the message
  };
  const Case cases[] = {
      {"mismatched tag", rows(1, 14000) + bad_tag + rows(14002, kRows), "xml error in /xl/worksheets/sheet1.xml: end tag does not match"},
      {"invalid UTF-8", rows(1, 14000) + "<row r='14001'><c r='A14001' t='str'><v>\xC3\x28</v></c></row>" + rows(14002, kRows),
       "xml error in /xl/worksheets/sheet1.xml: invalid UTF-8"},
      {"off the grid before a bad tag", rows(1, 14000) + off_grid + rows(14002, 20000) + bad_tag + rows(20001, kRows), ""},
      {"a bad tag before a row off the grid", rows(1, 14000) + bad_tag + rows(14002, 20000) + off_grid, "xml error"},
      {"a row record past the grid after a cell past it", rows(1, 14000) + "<row r='14001'><c r='A" + std::to_string(formula::kMaxRows + 2) +
       "'><v>1</v></c></row>" + rows(14002, 14010) + high_row + rows(14011, kRows), ""},
      {"a stray end of the cells", rows(1, 14000) + "</sheetData>" + rows(14001, kRows), "xml error"},
      {"the part ending in a row", rows(1, kRows) + "<row r='30001'><c>", "xml error"},
  };
  platform::WorkerPool one(1);
  platform::WorkerPool many(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const platform::Bytes bytes = workbook_bytes(sheet_data(c.data));
    auto a = read_workbook(bytes, &one);
    auto b = read_workbook(bytes, &many);
    ASSERT_FALSE(a.has_value());
    ASSERT_FALSE(b.has_value());
    EXPECT_EQ(a.error().message(), b.error().message());
    EXPECT_TRUE(a.error().message().starts_with(c.error)) << a.error().message();
  }
}

}  // namespace
}  // namespace norva::xlsx
