/*
 * Tests how charts and conditional formats in a workbook read cells and follow edits. Small
 * builders make charts and rules that are placed straight into sheet models; a test then runs a
 * workbook edit and compares the reference texts, cached values, anchors or rules left behind.
 * Other tests cover resolving references to values, finding the sheets whose charts read a changed
 * cell, and the checks and ids used when charts are added, updated and removed. Calls count
 * sheets, rows and columns from 0, while reference texts count rows from 1, so row 1 in a call is
 * row 2 in a text.
 */
#include "norva/model_sheet/chart.hpp"

#include <gtest/gtest.h>

#include "norva/model_sheet/picture.hpp"

#include <functional>
#include <tuple>

namespace norva::model {
namespace {

// The cache starts unset, so a cached list seen later in a test was put there by the workbook, as
// happens when the sheet referred to is deleted.
RefData data_ref(std::string formula) {
  return RefData{std::move(formula), std::nullopt};
}

Series series_of(std::string values, std::optional<std::string> name = std::nullopt) {
  Series series;
  series.values = data_ref(std::move(values));
  if (name) series.name = RefText{std::move(*name), std::nullopt};
  return series;
}

ChartObject chart_of(std::vector<Series> series, ChartAnchor anchor = {}) {
  ChartObject object;
  // The id is the same for each chart built here, so the tests that use this helper find their
  // charts by position and not by id.
  object.id = 1;
  object.anchor = anchor;
  object.chart.series = std::move(series);
  return object;
}

// std::get throws when the values are not a RefData, which fails the test. The result refers into
// the series and lives no longer than it does.
const std::string& values_formula(const Series& series) {
  return std::get<RefData>(series.values).formula;
}

// Data on "Data": labels in A1:A3, numbers in B1:B3 (B2 hidden by its row), a chart on Sheet1.
struct ChartFixture : ::testing::Test {
  // gtest skips the test body after a fatal failure here, so the tests can rely on these cells
  // being in place. A fresh workbook already has Sheet1 at index 0, which puts Data at index 1. A3
  // is not filled and reads as a blank.
  void SetUp() override {
    ASSERT_TRUE(book.add_sheet("Data"));
    for (const auto& [row, col, input] :
         std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>>{
             {0, 0, "North"}, {1, 0, "South"}, {0, 1, "10"}, {1, 1, "20"}, {2, 1, "TRUE"}}) {
      ASSERT_TRUE(book.set_cell_input({1, row, col}, input));
    }
    RowInfo hidden;
    hidden.hidden = true;
    // Sheet 1, row 1: this hides row 2 of Data, and with it both A2 (South) and B2 (20).
    ASSERT_TRUE(book.set_row_info(1, 1, hidden));
  }
  SheetModel& sheet1() { return **book.sheet_model_mut(0); }
  Workbook book;
};

TEST_F(ChartFixture, ReferencesResolveToTheCellsShown) {
  // The leading equals sign and the lower-case sheet name are both accepted. The last argument
  // asks for visible cells only; being false here, it lets the hidden B2 through, so three values
  // come back.
  auto all = resolve_chart_ref(book, "=data!$B$1:$B$3", 0, false);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->values, (std::vector<LabelledValue>{
                             {10.0, "10"}, {20.0, "20"}, {std::string("TRUE"), "TRUE"}}));
  // A whole column is cut to the rows in use: B1:B3, less B2 in its hidden row, leaves two values.
  auto visible = resolve_chart_ref(book, "Data!$B:$B", 0, true);
  ASSERT_TRUE(visible);
  EXPECT_EQ(visible->values.size(), 2u);
  // A reference over a sheet used up to the far corner reads its first cells only.
  ASSERT_TRUE(book.add_sheet("Far"));
  ASSERT_TRUE(book.set_cell_input({2, kLastRow, kLastCol}, "1"));
  // Blank cells count as values, so the 2 by 2 area of an almost empty sheet gives 4.
  EXPECT_EQ(resolve_chart_ref(book, "Far!$A$1:$B$2", 0, false)->values.size(), 4u);
  // All rows of a sheet used up to its last corner hold far more cells than the cap. The reference
  // still resolves, with its list cut at exactly kMaxChartRefValues.
  auto far = resolve_chart_ref(book, "Far!$1:$1048576", 0, false);
  ASSERT_TRUE(far);
  EXPECT_EQ(far->values.size(), kMaxChartRefValues);
  // A function call, an unknown sheet, a text that does not parse and a union of two areas each
  // give no result: what resolves is one plain reference to a sheet that exists.
  for (std::string_view none : {"SUM(Data!B1:B3)", "Nowhere!A1", "1+", "Data!A1,Data!B1"}) {
    EXPECT_FALSE(resolve_chart_ref(book, none, 0, false)) << none;
  }
}

// Read together, the references of a chart come from one walk over the stored cells when they
// cover a fair part of the sheet, else from a look-up per cell: both read what the cells show.
TEST(ChartRefReader, WalkAndLookUpsReadTheSameCells) {
  Workbook book;
  ASSERT_TRUE(book.add_sheet("Grid"));
  for (std::uint32_t row = 0; row < 20; ++row) {
    for (std::uint32_t col = 0; col < 6; ++col) {
      if ((row + col) % 5 == 0) continue;  // gaps read as blanks
      // Column D holds texts such as t7 and the others hold row * 10 + col, so B2 holds 11 and a
      // wrong value tells which cell it was read from.
      const std::string input = col == 3 ? "t" + std::to_string(row) : std::to_string(row * 10 + col);
      ASSERT_TRUE(book.set_cell_input({1, row, col}, input));
    }
  }
  // The error sits in B31, well below the 20 rows of the grid, and so sets the last row that a
  // whole-column reference reads.
  ASSERT_TRUE(book.set_cell_input({1, 30, 1}, "=1/0"));
  ASSERT_TRUE(book.set_cell_input({1, 7, 4}, "TRUE"));
  ASSERT_TRUE(book.set_cell_input({1, 25, 4}, "=A1:A2"));  // a spill's anchor and its piece
  RowInfo hidden_row;
  hidden_row.hidden = true;
  ASSERT_TRUE(book.set_row_info(1, 3, hidden_row));
  ColInfo hidden_col;
  hidden_col.hidden = true;
  (*book.sheet_model_mut(1))->put_col_info(2, hidden_col);
  // The first text is given twice, so a reader must also cope with a repeated reference. The texts
  // overlap too: B2:B5 and E4 lie inside A1:F20.
  const std::string_view texts[] = {"Grid!$A$1:$F$20", "Grid!$B:$C", "Grid!$B$2:$B$5",
                                    "Grid!$E$4", "Grid!$A$1:$F$20", "Grid!$E$25:$E$27"};
  for (const bool visible_only : {false, true}) {
    // All together walk the sheet; the small ones alone look their cells up.
    const ChartRefReader together(book, 0, visible_only, texts);
    for (std::string_view text : texts) {
      const auto alone = resolve_chart_ref(book, text, 0, visible_only);
      ASSERT_TRUE(alone) << text;
      const auto read = together.resolve(text);
      ASSERT_TRUE(read) << text;
      EXPECT_EQ(*read, *alone) << text << " " << visible_only;
      // The numbers drawn are those of the values read, texts and logicals taking `other`.
      for (const std::optional<double> other : {std::optional<double>(0.0), std::optional<double>()}) {
        const auto numbers = together.numbers(text, other);
        ASSERT_TRUE(numbers) << text;
        EXPECT_EQ(numbers->format, read->format) << text;
        // This assertion has to be fatal, as the loop below indexes both lists with the same
        // position.
        ASSERT_EQ(numbers->values.size(), read->values.size()) << text;
        for (std::size_t at = 0; at < read->values.size(); ++at)
          EXPECT_EQ(numbers->values[at], chart_number(read->values[at].value, other)) << text << " " << at;
      }
    }
    const auto column = together.resolve("Grid!$B:$C", false);
    ASSERT_TRUE(column);
    // Rows 1 to 31 of B and C; C is left out when only visible cells count, and so is row 4.
    ASSERT_EQ(column->values.size(), visible_only ? 30u : 62u);
    // Values come row by row, B before C. With all cells read, position 0 is B1, 1 is C1 and 2 is
    // B2, so B31 falls at 30 * 2 = 60. Without column C, B2 moves to position 1, and without row 4
    // as well, B31 ends up at 29.
    EXPECT_EQ(column->values[0].value, ChartValue(1.0));
    EXPECT_EQ(column->values[visible_only ? 1 : 2].value, ChartValue(11.0));
    EXPECT_EQ(column->values[visible_only ? 29 : 60].value, ChartValue(std::monostate{}));  // B31's error
  }
  // A reader answers for the texts it was built with. A1 lies inside A1:F20, but its own text was
  // not among them.
  EXPECT_FALSE(ChartRefReader(book, 0, false, texts).resolve("Grid!$A$1"));
}

TEST_F(ChartFixture, DeletingTheSheetFreezesWhatTheSeriesShow) {
  // This series reads the chart's own sheet, so the deletion must leave it equal to this copy,
  // with no cache filled in.
  Series kept = series_of("Sheet1!$C$1:$C$2", "Sheet1!$C$1");
  sheet1().charts = {chart_of({series_of("Data!$B$1:$B$3", "Data!$A$1:$A$3"), kept})};
  // The quotes around the sheet name make no difference: the reference is still known to point at
  // the deleted sheet.
  sheet1().charts[0].chart.categories = data_ref("'Data'!$A$1:$A$3");
  ASSERT_TRUE(book.delete_sheet(1));
  const Chart& chart = book.sheet_model(0).charts[0].chart;
  ASSERT_EQ(chart.series.size(), 2u);
  const auto& values = std::get<RefData>(chart.series[0].values);
  EXPECT_EQ(values.formula, "#REF!");
  // The hidden row is not shown, so it is not kept.
  EXPECT_EQ(values.cache, (std::vector<ChartValue>{10.0, std::string("TRUE")}));
  const auto& name = std::get<RefText>(*chart.series[0].name);
  EXPECT_EQ(name.formula, "#REF!");
  // A name becomes one text, the cells of A1:A3 joined by a space, to which the blank A3 adds
  // nothing. South is kept although its row is hidden, unlike in the values and categories, which
  // drop hidden cells.
  EXPECT_EQ(name.cache, "North South");
  const auto& categories = std::get<RefData>(*chart.categories);
  EXPECT_EQ(categories.formula, "#REF!");
  // A3 is blank but visible, so it keeps its place as an empty value, while the hidden A2 gets no
  // place at all.
  EXPECT_EQ(categories.cache, (std::vector<ChartValue>{std::string("North"), std::monostate{}}));
  EXPECT_EQ(chart.series[1], kept);
}

TEST_F(ChartFixture, RenamesAndCopiesRenameTheReferences) {
  sheet1().charts = {chart_of({series_of("data!$B$1:$B$3", "Data!$A$1"), series_of("$B$1:$B$3")})};
  ASSERT_TRUE(book.rename_sheet(1, "Input"));
  const Chart& chart = book.sheet_model(0).charts[0].chart;
  // The old name is matched in either case, so data! and Data! both become Input!. The second
  // series names no sheet, which means the chart's own, and its text stays as it is.
  EXPECT_EQ(values_formula(chart.series[0]), "Input!$B$1:$B$3");
  EXPECT_EQ(std::get<RefText>(*chart.series[0].name).formula, "Input!$A$1");
  EXPECT_EQ(values_formula(chart.series[1]), "$B$1:$B$3");

  (*book.sheet_model_mut(1))->charts = {chart_of({series_of("Input!$B$1:$B$2")})};
  auto copy = book.duplicate_sheet(1, "Copy");
  ASSERT_TRUE(copy);
  // The first member of the result is the index of the new sheet. A copied chart that read its own
  // sheet now reads the copy, while the source sheet and the chart on Sheet1 go on reading Input.
  EXPECT_EQ(values_formula(book.sheet_model(copy->first).charts[0].chart.series[0]),
            "Copy!$B$1:$B$2");
  EXPECT_EQ(values_formula(book.sheet_model(1).charts[0].chart.series[0]), "Input!$B$1:$B$2");
  EXPECT_EQ(values_formula(book.sheet_model(0).charts[0].chart.series[0]), "Input!$B$1:$B$3");
}

TEST_F(ChartFixture, StructuralEditsMoveReferencesAnchorsAndDropDeletedSeries) {
  // The third number of each corner is its row, so the chart reaches from row 5 to row 20, counted
  // from 0.
  const ChartAnchor anchor = TwoCellAnchor{{1, 0, 5, 0}, {3, 0, 20, 0}};
  sheet1().charts = {chart_of({series_of("Data!$B$3:$B$9"), series_of("Data!$B$1:$B$20"),
                               series_of("Data!#REF!"), series_of("Sheet1!$A$1:$A$4")},
                              anchor)};
  // Rows 3 to 10 of Data go. B3:B9 lies wholly inside them, so its series is dropped, while B1:B20
  // loses 8 rows and becomes B1:B12. A series that was already #REF! before the edit is kept.
  ASSERT_TRUE(book.delete_rows(1, 2, 8));
  const ChartObject& object = book.sheet_model(0).charts[0];
  ASSERT_EQ(object.chart.series.size(), 3u);
  EXPECT_EQ(values_formula(object.chart.series[0]), "Data!$B$1:$B$12");
  EXPECT_EQ(values_formula(object.chart.series[1]), "Data!#REF!");
  EXPECT_EQ(object.anchor, anchor) << "another sheet's edit leaves the anchor";

  // Two rows put in at the top of the chart's own sheet move the reference from A1:A4 to A3:A6 and
  // the anchor's rows from 5 to 7 and from 20 to 22.
  ASSERT_TRUE(book.insert_rows(0, 0, 2));
  EXPECT_EQ(values_formula(book.sheet_model(0).charts[0].chart.series[2]), "Sheet1!$A$3:$A$6");
  EXPECT_EQ(book.sheet_model(0).charts[0].anchor,
            (ChartAnchor{TwoCellAnchor{{1, 0, 7, 0}, {3, 0, 22, 0}}}));

  // The last two arguments are the first and last column shifted, here just A. One cell pushed in
  // at the top moves A3:A6 down to A4:A7.
  ASSERT_TRUE(book.shift_cells(0, {EditKind::InsertRows, 0, 1}, 0, 0));
  EXPECT_EQ(values_formula(book.sheet_model(0).charts[0].chart.series[2]), "Sheet1!$A$4:$A$7");
  EXPECT_EQ(book.sheet_model(0).charts[0].anchor,
            (ChartAnchor{TwoCellAnchor{{1, 0, 7, 0}, {3, 0, 22, 0}}}))
      << "a cell shift leaves the anchor";
}

TEST_F(ChartFixture, ChangedCellsFindTheChartsThatReadThem) {
  ASSERT_TRUE(book.add_sheet("Third"));
  sheet1().charts = {chart_of({series_of("Data!$A$1:$B$9")}), chart_of({series_of("data!$C:$C")})};
  (*book.sheet_model_mut(2))->charts = {chart_of({series_of("$4:$5")})};
  // A rectangle is the sheet, its first row and column, then its last row and column. {1, 8, 1, 8,
  // 1} is B9 of Data, the last cell of A1:B9, and {1, 9, 1, 9, 1} is B10, just outside. The
  // unqualified $4:$5 means rows of Third, its own sheet, so a change to A5 of Sheet1 touches no
  // chart. Sheets come back in ascending order even where the change to the later sheet is listed
  // first.
  const struct {
    std::vector<SheetRect> changed;
    std::vector<SheetId> sheets;
  } cases[] = {
      {{{1, 4, 2, 4, 2}}, {0}},
      {{{1, 8, 1, 8, 1}}, {0}},
      {{{1, 9, 1, 9, 1}}, {}},
      {{{2, 3, 16383, 3, 16383}, {1, 0, 2, 0, 2}}, {0, 2}},
      {{{0, 4, 0, 4, 0}}, {}},
      {{}, {}},
      // Changed areas: one reaching into A1:B9 from outside it, one just below it.
      {{{1, 8, 1, 20, 1}}, {0}},
      {{{1, 9, 0, 20, 1}}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sheets_with_affected_charts(book, c.changed), c.sheets);
  }
}

// Every reference of a chart beyond its series' values: titles, axis titles, the label ranges
// and custom error amounts, in the fixed order of chart_refs_mut.
Chart chart_with_every_reference() {
  // The literal axis title and the fixed error amount hold no reference, so chart_refs_mut has
  // nothing to give for them: this chart yields seven texts.
  Chart chart;
  chart.title.emplace().text = RefText{"Data!$A$1", std::nullopt};
  chart.axes.cat.title.emplace().text = RefText{"Data!$A$2", std::nullopt};
  chart.axes.second_val.emplace().title.emplace().text = LiteralText{"kept"};
  chart.data_labels.range = data_ref("Data!$A$1:$A$2");
  Series series = series_of("Sheet1!$C$1:$C$2");
  series.data_labels = coremodel::DataLabels{};
  series.data_labels->range = data_ref("Data!$A$1:$A$3");
  series.error_bars.emplace_back().amount =
      coremodel::CustomAmount{data_ref("Data!$B$1:$B$3"), data_ref("Data!$B$3")};
  series.error_bars.emplace_back().amount = coremodel::FixedAmount{1.0};
  chart.series = {series};
  return chart;
}

// The chart is taken by value so that chart_refs_mut, which hands out pointers to the texts, works
// on a copy and not on the workbook's chart. The pointers lead into that copy, so the texts are
// copied out before it goes.
std::vector<std::string> reference_texts(Chart chart) {
  std::vector<std::string> texts;
  for (const std::string* text : chart_refs_mut(chart))
    texts.push_back(*text);
  return texts;
}

TEST_F(ChartFixture, TitlesLabelRangesAndErrorAmountsFollowTheWorkbook) {
  sheet1().charts = {chart_of({})};
  sheet1().charts[0].chart = chart_with_every_reference();
  // The order is the chart title, the axis title and the chart's label range, then for the series
  // its values, the plus and minus amounts and last its own label range.
  EXPECT_EQ(reference_texts(book.sheet_model(0).charts[0].chart),
            (std::vector<std::string>{"Data!$A$1", "Data!$A$2", "Data!$A$1:$A$2",
                                      "Sheet1!$C$1:$C$2", "Data!$B$1:$B$3", "Data!$B$3",
                                      "Data!$A$1:$A$3"}));
  EXPECT_EQ(sheets_with_affected_charts(book, std::vector<SheetRect>{{1, 2, 1, 2, 1}}),
            std::vector<SheetId>{0})
      << "an error amount reads B3";

  // The new top row pushes the cells of Data and the hidden mark down by one, so South and 20 now
  // sit in the hidden row 3. The rename then works on references that have already moved.
  ASSERT_TRUE(book.insert_rows(1, 0, 1));
  ASSERT_TRUE(book.rename_sheet(1, "Input"));
  EXPECT_EQ(reference_texts(book.sheet_model(0).charts[0].chart),
            (std::vector<std::string>{"Input!$A$2", "Input!$A$3", "Input!$A$2:$A$3",
                                      "Sheet1!$C$1:$C$2", "Input!$B$2:$B$4", "Input!$B$4",
                                      "Input!$A$2:$A$4"}));

  ASSERT_TRUE(book.delete_sheet(1));
  const Chart& chart = book.sheet_model(0).charts[0].chart;
  EXPECT_EQ(chart.title->text, (coremodel::TextSource{RefText{"#REF!", "North"}}));
  // South sits in the hidden row, yet the title keeps it: a title takes its cell's text whether
  // the cell is visible or not.
  EXPECT_EQ(chart.axes.cat.title->text, (coremodel::TextSource{RefText{"#REF!", "South"}}));
  EXPECT_EQ(chart.axes.second_val->title->text, (coremodel::TextSource{LiteralText{"kept"}}));
  const auto& labels = std::get<RefData>(*chart.series[0].data_labels->range);
  EXPECT_EQ(labels.formula, "#REF!");
  // The chart plots visible cells only: the hidden row is not kept.
  EXPECT_EQ(labels.cache, (std::vector<ChartValue>{std::string("North"), std::monostate{}}));
  const auto& custom = std::get<coremodel::CustomAmount>(chart.series[0].error_bars[0].amount);
  // The plus amounts are B2:B4 by now, holding 10, 20 and TRUE, and lose the hidden 20. The minus
  // amount is B4 alone.
  EXPECT_EQ(std::get<RefData>(*custom.plus).cache,
            (std::vector<ChartValue>{10.0, std::string("TRUE")}));
  EXPECT_EQ(std::get<RefData>(*custom.minus).cache,
            (std::vector<ChartValue>{std::string("TRUE")}));
  EXPECT_EQ(std::get<RefData>(chart.series[0].values).formula, "Sheet1!$C$1:$C$2");
}

// An empty text stands for an accepted chart, so accepted and refused cases can share one
// comparison.
std::string refusal(const std::expected<void, ModelError>& checked) {
  return checked ? "" : checked.error().message();
}

TEST(ChartChecks, StyleReferencesAndSeriesCount) {
  Chart chart;
  // Styles 1 to 48 are accepted, and 0 and 49 are the nearest values outside on either side.
  const struct {
    std::uint8_t style;
    const char* message;
  } styles[] = {{0, "invalid chart: style 0"}, {1, ""}, {48, ""}, {49, "invalid chart: style 49"}};
  for (const auto& c : styles) {
    chart.style = c.style;
    EXPECT_EQ(refusal(check_chart(chart)), c.message) << int{c.style};
  }
  chart.style = 2;
  chart.series = {series_of("SUM(Data!B1:B3)", "=Data!A1")};
  EXPECT_EQ(refusal(check_chart(chart)), "") << "any formula passes, a reference or not";
  // The bracket is not closed, so this name does not parse. One bad text is reported at a time,
  // the title's before those of the series, so this one shows up only after the title is reset.
  chart.series.push_back(series_of("Data!B1:B3", "(Data!A1"));
  chart.title.emplace().text = RefText{"((", std::nullopt};
  EXPECT_EQ(refusal(check_chart(chart)), "invalid chart: reference ((") << "the title comes first";
  chart.title.reset();
  EXPECT_EQ(refusal(check_chart(chart)), "invalid chart: reference (Data!A1");
  // The limit itself is allowed: a full list passes, and one series more is refused.
  chart.series.assign(kMaxChartSeries, series_of("Data!B1:B3"));
  EXPECT_EQ(refusal(check_chart(chart)), "");
  chart.series.push_back(series_of("Data!B1:B3"));
  EXPECT_EQ(refusal(check_chart(chart)), "invalid chart: more than 255 series");
  Workbook book;
  // The first chart in the list is valid, so the refusal shows that the second was looked at too.
  EXPECT_EQ(refusal(set_sheet_charts(book, 0, {chart_of({}), ChartObject{0, "", {}, {}, chart}})),
            "invalid chart: more than 255 series")
      << "a whole list is checked chart by chart";
}

TEST(ChartObjects, AddUpdateMoveAndRemove) {
  Workbook book;
  ASSERT_TRUE(book.add_sheet("Other"));
  ASSERT_TRUE(set_sheet_charts(book, 0, {ChartObject{2, "", {}, {}, {}},
                                         ChartObject{7, "Mine", {}, {}, {}}}));
  // A chart added without an id gets one past the highest on its sheet, 7 + 1 = 8, and not the
  // free 3. Its empty name becomes Chart 8.
  auto added = add_chart(book, 0, ChartObject{});
  ASSERT_TRUE(added);
  EXPECT_EQ(*added, 8u);
  EXPECT_EQ(chart_by_id(book, 0, 8)->name, "Chart 8");
  EXPECT_EQ(*add_chart(book, 1, ChartObject{}), 1u) << "ids are counted per sheet";
  // Id 7 is in use on the first sheet but free on this one, so it is kept as given.
  EXPECT_EQ(*add_chart(book, 1, ChartObject{7, "", {}, {}, {}}), 7u);
  auto repeated = add_chart(book, 0, ChartObject{7, "", {}, {}, {}});
  ASSERT_FALSE(repeated);
  EXPECT_EQ(repeated.error().message(), "invalid chart: duplicate chart id 7");
  EXPECT_FALSE(add_chart(book, 9, ChartObject{}));

  Chart styled;
  styled.style = 12;
  // The chart that was replaced is handed back, here still with the default style 2. Only the
  // chart inside the object is swapped, so the object's name stays Mine.
  auto previous = update_chart(book, 0, 7, styled);
  ASSERT_TRUE(previous);
  EXPECT_EQ(previous->style, 2);
  EXPECT_EQ(chart_by_id(book, 0, 7)->chart.style, 12);
  EXPECT_EQ(chart_by_id(book, 0, 7)->name, "Mine");
  const ChartAnchor moved = OneCellAnchor{{1, 0, 2, 0}, 10, 10};
  ASSERT_TRUE(set_chart_anchor(book, 0, 7, moved));
  EXPECT_EQ(chart_by_id(book, 0, 7)->anchor, moved);
  // The row is one past the last row of a sheet, so the anchor is refused.
  EXPECT_FALSE(set_chart_anchor(book, 0, 7, OneCellAnchor{{1, 0, kLastRow + 1, 0}, 1, 1}));
  styled.style = 0;
  EXPECT_FALSE(update_chart(book, 0, 7, styled));
  EXPECT_EQ(chart_by_id(book, 0, 7)->chart.style, 12) << "a refused chart changes nothing";
  // error() may be called only on a failed result, so id 3 has to stay unused throughout this
  // test.
  for (const auto& failed : {update_chart(book, 0, 3, Chart{}).error(),
                             set_chart_anchor(book, 0, 3, ChartAnchor{}).error(),
                             remove_chart(book, 0, 3).error()}) {
    EXPECT_EQ(failed.message(), "unknown chart 3");
  }
  auto removed = remove_chart(book, 0, 2);
  ASSERT_TRUE(removed);
  // This chart went in through set_sheet_charts with an empty name and comes out named after its
  // id, as an added chart does.
  EXPECT_EQ(removed->name, "Chart 2");
  std::vector<std::uint32_t> left;
  for (const ChartObject& object : book.sheet_model(0).charts)
    left.push_back(object.id);
  EXPECT_EQ(left, (std::vector<std::uint32_t>{7, 8}));
  ASSERT_TRUE(set_chart_sheet(book, 1, true));
  EXPECT_TRUE(book.sheet_model(1).chart_sheet);
  EXPECT_FALSE(set_chart_sheet(book, 9, true));
}

// The priority is set equal to the id, so a test can see renumbering wherever the two part.
CfRule rule_of(std::uint32_t id, std::vector<CellRect> ranges, std::vector<std::string> formulas) {
  CfRule rule;
  rule.id = id;
  rule.priority = id;
  rule.ranges = std::move(ranges);
  rule.kind = cf::CellIs{CfOperator::Equal, std::move(formulas)};
  return rule;
}

// Works for rules made by rule_of, whose kind is cf::CellIs; std::get throws for another kind.
const std::vector<std::string>& formulas_of(const CfRule& rule) {
  return std::get<cf::CellIs>(rule.kind).formulas;
}

TEST(RuleReferences, RulesAndTheirFormulasFollowEdits) {
  // A rule's formula is written for the top left cell of its range, and relative references move
  // along for the other cells. In the second case rows 2 to 4 go, so A5:A10 are left and move up
  // to A2:A7. The formula is rewritten for the new first cell as A2>B$1, although A3 itself was
  // deleted. The plain reference Sheet1!A5 moves up to A2 there, but in the third case its own row
  // is deleted and it becomes #REF!.
  const struct {
    std::string_view label;
    std::function<std::expected<RecalcOutcome, ModelError>(Workbook&)> edit;
    std::vector<CellRect> ranges;  // of the rule over A3:A10 with formula A3>B$1
    std::string formula;
    std::string other_sheet;  // of the formula Sheet1!A5 on the other sheet
  } cases[] = {
      {"rows inserted above",
       [](Workbook& b) { return b.insert_rows(0, 0, 2); },
       {{4, 0, 11, 0}},
       "A5>B$3",
       "Sheet1!A7"},
      {"top of the rule deleted",
       [](Workbook& b) { return b.delete_rows(0, 1, 3); },
       {{1, 0, 6, 0}},
       "A2>B$1",
       "Sheet1!A2"},
      {"rows deleted inside",
       [](Workbook& b) { return b.delete_rows(0, 4, 2); },
       {{2, 0, 7, 0}},
       "A3>B$1",
       "#REF!"},
      {"column inserted before",
       [](Workbook& b) { return b.insert_cols(0, 0, 1); },
       {{2, 1, 9, 1}},
       "B3>C$1",
       "Sheet1!B5"},
      {"cells shifted down in the rule's column",
       [](Workbook& b) {
         // Column A alone shifts, so the rule moves to A4:A11 and its relative reference with it,
         // while B$1 stays.
         return b.shift_cells(0, {EditKind::InsertRows, 0, 1}, 0, 0);
       },
       {{3, 0, 10, 0}},
       "A4>B$1",
       "Sheet1!A6"},
      {"cells shifted down beside it",
       [](Workbook& b) {
         // Column B alone shifts, so the range stays where it is and only B$1 moves, to B$2.
         return b.shift_cells(0, {EditKind::InsertRows, 0, 1}, 1, 1);
       },
       {{2, 0, 9, 0}},
       "A3>B$2",
       "Sheet1!A5"},
  };
  for (const auto& c : cases) {
    Workbook book;
    ASSERT_TRUE(book.add_sheet("Other"));
    SheetModel& sheet = **book.sheet_model_mut(0);
    // The rule on D1 comes first and survives each edit in the table, so the rule under test is
    // the last one, with priority 2.
    sheet.cf_rules = {rule_of(1, {{0, 3, 0, 3}}, {"D1"}), rule_of(2, {{2, 0, 9, 0}}, {"A3>B$1"})};
    (*book.sheet_model_mut(1))->cf_rules = {rule_of(1, {{0, 0, 0, 0}}, {"Sheet1!A5"})};
    ASSERT_TRUE(c.edit(book)) << c.label;
    const std::vector<CfRule>& rules = book.sheet_model(0).cf_rules;
    const CfRule& rule = rules.back();
    EXPECT_EQ(rule.ranges, c.ranges) << c.label;
    EXPECT_EQ(formulas_of(rule), std::vector<std::string>{c.formula}) << c.label;
    // Priorities run from 1 without gaps, so the last rule's priority equals the number of rules.
    EXPECT_EQ(rule.priority, rules.size()) << c.label;
    EXPECT_EQ(formulas_of(book.sheet_model(1).cf_rules[0]), std::vector<std::string>{c.other_sheet})
        << c.label;
    EXPECT_EQ(book.sheet_model(1).cf_rules[0].ranges, (std::vector<CellRect>{{0, 0, 0, 0}}))
        << c.label;
  }
}

TEST(RuleReferences, RulesLosingEveryRangeGoAndTheRestRenumber) {
  Workbook book;
  SheetModel& sheet = **book.sheet_model_mut(0);
  // Priorities start as 7 and 8, like the ids. Column B is all that the first rule covers, so
  // deleting it removes that rule. The second moves from C1:C5 to B1:B5, keeps its id 8 and gets
  // priority 1.
  sheet.cf_rules = {rule_of(7, {{0, 1, 4, 1}}, {}), rule_of(8, {{0, 2, 4, 2}}, {"C1>0"})};
  ASSERT_TRUE(book.delete_cols(0, 1, 1));
  ASSERT_EQ(book.sheet_model(0).cf_rules.size(), 1u);
  const CfRule& rule = book.sheet_model(0).cf_rules[0];
  EXPECT_EQ(rule.id, 8u);
  EXPECT_EQ(rule.priority, 1u);
  EXPECT_EQ(rule.ranges, (std::vector<CellRect>{{0, 1, 4, 1}}));
  EXPECT_EQ(formulas_of(rule), std::vector<std::string>{"B1>0"});
}

TEST(RuleReferences, RenamingASheetRenamesRuleFormulas) {
  Workbook book;
  ASSERT_TRUE(book.add_sheet("Data"));
  (*book.sheet_model_mut(0))->cf_rules = {
      // Only a formula that names the renamed sheet is rewritten. The other two must keep their
      // text to the letter, with the spaces around and inside them.
      rule_of(1, {{0, 0, 0, 0}}, {"data!A1+1", " Other!A1 ", "A1 > 0"})};
  ASSERT_TRUE(book.rename_sheet(1, "Input"));
  EXPECT_EQ(formulas_of(book.sheet_model(0).cf_rules[0]),
            (std::vector<std::string>{"Input!A1+1", " Other!A1 ", "A1 > 0"}));
}

TEST(RuleReferences, SplitAtTheBand) {
  // The band is columns 2 to 4. A range that crosses it is cut so that each piece lies wholly
  // inside or outside: columns 0 to 9 give 0 to 1, 2 to 4 and 5 to 9. An edit without a band
  // covers whole rows, so nothing is cut.
  const BandedEdit edit = band_edit({EditKind::InsertRows, 3, 1}, 2, 4);
  EXPECT_EQ(split_range_by_band(edit, {0, 0, 9, 9}),
            (std::vector<CellRect>{{0, 0, 9, 1}, {0, 2, 9, 4}, {0, 5, 9, 9}}));
  EXPECT_EQ(split_range_by_band(edit, {0, 3, 9, 3}), (std::vector<CellRect>{{0, 3, 9, 3}}));
  EXPECT_EQ(split_range_by_band(edit, {0, 5, 9, 6}), (std::vector<CellRect>{{0, 5, 9, 6}}));
  EXPECT_EQ(split_range_by_band({std::nullopt, EditKind::InsertRows, 3, 1}, {0, 0, 9, 9}),
            (std::vector<CellRect>{{0, 0, 9, 9}}));
}

}  // namespace
}  // namespace norva::model
