// Sparkline groups in the worksheet's x14 extension: written and read back record for record,
// written with their fixed spellings, and read from hand-made parts with the file defaults.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "norva/fmt_ooxml/package.hpp"
#include "norva/model_sheet/condfmt.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/model_sheet/snapshot_json.hpp"
#include "norva/model_sheet/sparkline.hpp"
#include "norva/model_sheet/validation.hpp"
#include "norva/xlsx/read.hpp"
#include "norva/xlsx/workbook_writer.hpp"
#include "workbook_fixture.hpp"
#include "saved_package.hpp"

namespace norva::xlsx {
namespace {

using testing::part_text;

using model::SparklineGroup;
using model::SparklineKind;
using testing::WorkbookFixture;

// Called afresh for the write and again for the expected value, so it must give equal groups each
// time. Together the groups cover line, win/loss and column, and gap, span and zero for empty
// cells. A field added to the model needs a non-default value here, or losing it on save goes
// unnoticed.
std::vector<SparklineGroup> saved_groups() {
  // A sparkline is a zero-based row and column plus its data range, so {1, 5} is the cell written
  // as F2.
  SparklineGroup plain = model::new_sparkline_group(
      SparklineKind::Line, {{1, 5, "Sheet1!A2:E2"}, {2, 5, "Sheet1!A3:E3"}, {3, 5, "Sheet1!A4:E4"}});
  SparklineGroup rich = model::new_sparkline_group(SparklineKind::WinLoss, {{9, 1, "'My Data'!B1:B9"}});
  rich.colors.series = model::Rgb{0x12, 0x34, 0x56};
  rich.colors.low = model::ThemeColor{model::ThemeSlot::Accent4, -0.25};
  rich.colors.axis = model::AutoColor{};
  rich.high = rich.low = rich.first = rich.last = rich.negative = rich.markers = true;
  rich.show_axis = rich.right_to_left = rich.display_hidden = true;
  // The two ends of the axis get different types, so a writer or reader that swapped them would be
  // caught.
  rich.min_axis = model::SparklineAxisGroup{};
  rich.max_axis = model::SparklineAxisCustom{12.5};
  rich.line_weight = 1.25;
  rich.empty_cells = model::DisplayBlanksAs::Span;
  // Setting a range is what makes the writer put out dateAxis="1" and an xm:f element ahead of the
  // sparklines; there is no separate flag to set.
  rich.date_range = "'My Data'!A1:A9";
  SparklineGroup columns = model::new_sparkline_group(SparklineKind::Column, {{0, 0, "B1:B3"}});
  columns.min_axis = model::SparklineAxisCustom{-3};
  columns.empty_cells = model::DisplayBlanksAs::Zero;
  return {plain, rich, columns};
}

TEST(Sparklines, GroupsSurviveASaveAndTheBytesRepeat) {
  model::Workbook workbook;
  // The groups go on sheet 0, which a new workbook already has. This second sheet gives the quoted
  // 'My Data' references a sheet to point at.
  ASSERT_TRUE(workbook.add_sheet("My Data"));
  ASSERT_TRUE(model::set_sparkline_groups(workbook, 0, saved_groups()));
  // A data bar and a cross-sheet validation share the extension list and come first.
  model::CfRule bar;
  bar.kind = model::cf::DataBar{};
  bar.ranges = {{0, 3, 9, 3}};
  ASSERT_TRUE(model::add_cf_rule(workbook, 0, bar));
  model::DataValidation list;
  list.ranges = {{0, 4, 0, 4}};
  list.kind = model::ListValidation{model::FormulaListSource{"'My Data'!$A$1:$A$3"}};
  ASSERT_TRUE(model::insert_validation(workbook, 0, list));
  auto bytes = write_workbook(workbook, nullptr);
  ASSERT_TRUE(bytes) << bytes.error().message();
  // A second write of the unchanged workbook must give identical bytes, which fails if anything
  // like a clock or an unordered container leaks into the output.
  auto again = write_workbook(workbook, nullptr);
  ASSERT_TRUE(again);
  EXPECT_EQ(*bytes, *again);
  const std::string sheet = part_text(*bytes, "/xl/worksheets/sheet1.xml");
  const std::size_t rules = sheet.find("<x14:conditionalFormattings>");
  const std::size_t validations = sheet.find("<x14:dataValidations");
  const std::size_t sparklines = sheet.find("<x14:sparklineGroups");
  // A missing element gives npos, the largest value. With this check passed, the two comparisons
  // below also prove that the other two elements exist, since npos is less than nothing.
  ASSERT_NE(sparklines, std::string::npos) << sheet;
  EXPECT_LT(rules, validations);
  EXPECT_LT(validations, sparklines);
  auto read = read_workbook(*bytes);
  ASSERT_TRUE(read) << read.error().message();
  // Warnings are reported one by one without stopping, so a failing run shows them all next to the
  // comparison results.
  for (const std::string& text : read->texts) ADD_FAILURE() << "warning: " << text;
  EXPECT_EQ(model::sheet_sparkline_groups(*read->workbook, 0), saved_groups());
  // Comparing the snapshots as JSON extends the check beyond sparklines to the rest of what a
  // snapshot holds.
  EXPECT_EQ(model::workbook_snapshot_to_json(model::workbook_to_snapshot(*read->workbook)),
            model::workbook_snapshot_to_json(model::workbook_to_snapshot(workbook)));
}

TEST(Sparklines, PartsCarryTheFixedSpellings) {
  model::Workbook workbook;
  ASSERT_TRUE(workbook.add_sheet("My Data"));
  ASSERT_TRUE(model::set_sparkline_groups(workbook, 0, saved_groups()));
  auto bytes = write_workbook(workbook, nullptr);
  ASSERT_TRUE(bytes);
  const std::string sheet = part_text(*bytes, "/xl/worksheets/sheet1.xml");
  // The pieces are plain substrings, so they pin attribute order as well as spelling. Values that
  // match the defaults are left out: the line group has neither type nor lineWeight. WinLoss is
  // spelled "stacked", and an Rgb gains a leading FF for its alpha. The first piece begins at
  // extLst because this sheet has no rule or validation to come before the sparklines.
  for (std::string_view piece : {
           R"(<extLst><ext uri="{05C60535-1F16-4fd2-B633-F4F36F0B64E0}" xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main">)"
           R"(<x14:sparklineGroups xmlns:xm="http://schemas.microsoft.com/office/excel/2006/main">)"
           R"(<x14:sparklineGroup displayEmptyCellsAs="gap"><x14:colorSeries theme="4" tint="-0.5"/>)",
           R"(<x14:colorLow theme="4"/><x14:sparklines><x14:sparkline><xm:f>Sheet1!A2:E2</xm:f><xm:sqref>F2</xm:sqref></x14:sparkline>)",
           R"(<x14:sparklineGroup manualMax="12.5" lineWeight="1.25" type="stacked" dateAxis="1" displayEmptyCellsAs="span" )"
           R"(markers="1" high="1" low="1" first="1" last="1" negative="1" displayXAxis="1" displayHidden="1" rightToLeft="1" )"
           R"(minAxisType="group" maxAxisType="custom"><x14:colorSeries rgb="FF123456"/>)",
           R"(<xm:f>'My Data'!A1:A9</xm:f><x14:sparklines>)",
           R"(<x14:sparklineGroup manualMin="-3" type="column" displayEmptyCellsAs="zero" minAxisType="custom">)",
       })
    EXPECT_NE(sheet.find(piece), std::string::npos) << piece << "\n in " << sheet;
  // With nothing to store there, the extension list must be absent altogether, not written empty.
  auto plain = write_workbook(model::Workbook{}, nullptr);
  ASSERT_TRUE(plain);
  EXPECT_EQ(part_text(*plain, "/xl/worksheets/sheet1.xml").find("extLst"), std::string::npos);
}

// The uri and both namespace names are made up, yet the cases below expect groups back, so the
// reader must not depend on the usual values.
std::string groups_xml(std::string_view groups) {
  return R"(<extLst><ext uri="{other}"><x14:sparklineGroups xmlns:x14="x" xmlns:xm="m">)" +
         std::string(groups) + "</x14:sparklineGroups></ext></extLst>";
}

std::string group_xml(std::string_view attrs, std::string_view inside) {
  return "<x14:sparklineGroup " + std::string(attrs) + ">" + std::string(inside) +
         "</x14:sparklineGroup>";
}

// The blanks around the range and the cell are deliberate: the first case expects "A1:A3" at row
// 6, column 1, so both texts have to be trimmed.
constexpr std::string_view kOneSparkline =
    "<x14:sparklines><x14:sparkline><xm:f> A1:A3 </xm:f><xm:sqref> B7 </xm:sqref></x14:sparkline></x14:sparklines>";

TEST(Sparklines, FilesReadWithTheirDefaults) {
  struct Case {
    std::string name;
    std::string groups;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*check)(const std::vector<SparklineGroup>&);
    std::vector<std::string> texts;
  };
  // Expected five times in the "incomplete sparklines" case, once per sparkline. An absolute $B$2
  // and the two-cell B2:B3 count as no location, a blank xm:f counts as no data, and the last two
  // lack one element each.
  const std::string incomplete = R"(sheet "S": a sparkline without data or location dropped)";
  const std::vector<Case> cases = {
      {"attributes left out",
       group_xml("", kOneSparkline),
       [](const std::vector<SparklineGroup>& groups) {
         ASSERT_EQ(groups.size(), 1u);
         SparklineGroup expected = model::new_sparkline_group(SparklineKind::Line, {{6, 1, "A1:A3"}});
         // The two defaults differ: a group made by the model shows gaps, while a file that leaves
         // the attribute out means zero.
         expected.empty_cells = model::DisplayBlanksAs::Zero;
         EXPECT_EQ(groups[0], expected);
       },
       {}},
      {"unreadable numbers fall back",
       group_xml(R"(type="line" minAxisType="custom" manualMin="abc" maxAxisType="group" manualMax="9" lineWeight="-1" displayEmptyCellsAs="gap" high="true" low="0")",
                 std::string(R"(<x14:colorSeries rgb="nonsense"/><x14:colorHigh rgb="FF00FF00"/><xm:f>  </xm:f>)") +
                     std::string(kOneSparkline)) +
           group_xml(R"(type="column" lineWeight="0" maxAxisType="custom" manualMax="INF")", kOneSparkline),
       [](const std::vector<SparklineGroup>& groups) {
         // Both groups place their sparkline in B7. The later one takes the cell, and the earlier
         // group, left with none, disappears without a warning. Its fallbacks are therefore
         // checked in the next case, where it stands alone.
         ASSERT_EQ(groups.size(), 1u) << "the later group takes the cell";
         EXPECT_EQ(groups[0].kind, SparklineKind::Column);
         // Zero is a legal weight and is kept, unlike the negative one in the next case.
         EXPECT_EQ(groups[0].line_weight, 0.0);
         // INF is not taken as a number. The axis stays custom and its value becomes 0.
         EXPECT_EQ(groups[0].max_axis, model::SparklineAxis(model::SparklineAxisCustom{0}));
       },
       {}},
      {"axes, colours and flags of a kept group",
       group_xml(R"(type="line" minAxisType="custom" manualMin="abc" maxAxisType="group" manualMax="9" lineWeight="-1" high="true" low="0")",
                 std::string(R"(<x14:colorSeries rgb="nonsense"/><x14:colorHigh rgb="FF00FF00"/>)") +
                     std::string(kOneSparkline)),
       [](const std::vector<SparklineGroup>& groups) {
         ASSERT_EQ(groups.size(), 1u);
         const SparklineGroup& group = groups[0];
         // An unreadable manualMin does not change the axis type, only its value, which becomes 0.
         EXPECT_EQ(group.min_axis, model::SparklineAxis(model::SparklineAxisCustom{0}));
         // manualMax="9" is ignored because the type says group.
         EXPECT_EQ(group.max_axis, model::SparklineAxis(model::SparklineAxisGroup{}));
         // A weight of -1 is refused and the default of 0.75 stands.
         EXPECT_EQ(group.line_weight, 0.75);
         EXPECT_TRUE(group.high);
         EXPECT_FALSE(group.low);
         EXPECT_EQ(group.colors.series, model::default_sparkline_style_colors().series);
         EXPECT_EQ(group.colors.high, model::Color(model::Rgb{0, 0xFF, 0}));
         EXPECT_EQ(group.empty_cells, model::DisplayBlanksAs::Zero);
       },
       {}},
      {"date range without dateAxis, and dateAxis without a range",
       group_xml(R"(dateAxis="1")", kOneSparkline) +
           group_xml("", std::string("<xm:f>Sheet1!A9:C9</xm:f>") +
                             "<x14:sparklines><x14:sparkline><xm:f>A2:A3</xm:f><xm:sqref>C1</xm:sqref></x14:sparkline></x14:sparklines>"),
       [](const std::vector<SparklineGroup>& groups) {
         // The second group sits in C1, not B7, so both survive.
         ASSERT_EQ(groups.size(), 2u);
         // The range alone decides: the flag without a range gives no date axis, and a range
         // without the flag is still kept.
         EXPECT_FALSE(groups[0].date_range);
         EXPECT_EQ(groups[1].date_range, "Sheet1!A9:C9");
       },
       {}},
      {"incomplete sparklines",
       group_xml("", "<x14:sparklines>"
                     "<x14:sparkline><xm:f>A1</xm:f><xm:sqref>$B$2</xm:sqref></x14:sparkline>"
                     "<x14:sparkline><xm:f>A1</xm:f><xm:sqref>B2:B3</xm:sqref></x14:sparkline>"
                     "<x14:sparkline><xm:f> </xm:f><xm:sqref>B4</xm:sqref></x14:sparkline>"
                     "<x14:sparkline><xm:sqref>B5</xm:sqref></x14:sparkline>"
                     "<x14:sparkline><xm:f>A1</xm:f></x14:sparkline>"
                     "</x14:sparklines>"),
       [](const std::vector<SparklineGroup>& groups) { EXPECT_TRUE(groups.empty()); },
       {incomplete, incomplete, incomplete, incomplete, incomplete}},
      {"a group the model refuses",
       group_xml("", "<x14:sparklines><x14:sparkline><xm:f>A1:</xm:f><xm:sqref>B2</xm:sqref></x14:sparkline></x14:sparklines>") +
           group_xml("", kOneSparkline),
       [](const std::vector<SparklineGroup>& groups) { EXPECT_TRUE(groups.empty()); },
       {R"(sheet "S": sparklines dropped (invalid rule: sparkline: data "A1:"))"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = read_workbook(WorkbookFixture().sheet("S", groups_xml(c.groups)).bytes());
    ASSERT_TRUE(read) << read.error().message();
    c.check(model::sheet_sparkline_groups(*read->workbook, 0));
    // The list must match exactly, so an unexpected warning fails too. In the last case one bad
    // range, "A1:", costs the sheet all its sparklines, including the valid second group, and
    // gives a single warning.
    EXPECT_EQ(read->texts, c.texts);
  }
}

}  // namespace
}  // namespace norva::xlsx
