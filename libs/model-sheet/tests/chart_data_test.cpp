/*
 * Checks how chart definitions turn into plotted data and back into references. The fixture builds
 * one sheet with mixed cell kinds, a date format and a hidden row; its tests resolve series
 * values, categories, names, titles, error bars and label texts from that sheet, or from stored
 * caches when a reference cannot be read. The other tests need no workbook: they check the quoting
 * of sheet names in references and the chart recommended for a grid of cell kinds.
 */
#include "norva/model_sheet/chart_data.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace norva::model {
namespace {

using Numbers = std::vector<std::optional<double>>;
using Texts = std::vector<std::string>;

// Without a cache, a reference that cannot be read has nothing to fall back on; most tests leave
// it out because their cells exist.
RefData ref(std::string formula, std::optional<std::vector<ChartValue>> cache = std::nullopt) {
  return RefData{std::move(formula), std::move(cache)};
}

Series series_of(DataRef values, std::optional<TextSource> name = std::nullopt) {
  Series series;
  series.values = std::move(values);
  series.name = std::move(name);
  return series;
}

// Sheet1: A1 Name, A2:A6 the texts North..., B2:B6 3, "4", TRUE, empty, #N/A with a date format
// on B2 only, C2:C4 numbers; row 3 hidden.
struct ChartDataFixture : ::testing::Test {
  void SetUp() override {
    // Cells are given as row, column and input from 0, so {1, 1, "3"} is B2. B5 is left out on
    // purpose of the gap tests, and the apostrophe makes the 4 in B3 a text.
    for (const auto& [row, col, input] :
         std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>>{
             {0, 0, "Name"}, {0, 1, "Sales"}, {1, 0, "North"}, {2, 0, "South"}, {3, 0, "East"},
             {4, 0, "West"}, {5, 0, "Mid"}, {1, 1, "3"}, {2, 1, "'4"}, {3, 1, "TRUE"},
             {5, 1, "=NA()"}, {1, 2, "1"}, {2, 2, "2"}, {3, 2, "5"}}) {
      ASSERT_TRUE(book.set_cell_input({0, row, col}, input));
    }
    CellStyle dated;
    dated.number_format = "yyyy-mm-dd";
    // With this format the 3 in B2 is shown as 1900-01-03, which is the text it gives as a
    // category.
    ASSERT_TRUE(book.set_cell_style_id({0, 1, 1}, book.intern_style(dated)));
    RowInfo hidden;
    hidden.hidden = true;
    // Index 2 is row 3, which holds South, the text 4 and the number 2. It only drops out of
    // charts that plot visible cells only.
    ASSERT_TRUE(book.set_row_info(0, 2, hidden));
  }
  Chart chart_of(std::vector<Series> series, bool visible_only = false) {
    Chart chart;
    chart.series = std::move(series);
    chart.plot_visible_only = visible_only;
    return chart;
  }
  Workbook book;
};

TEST_F(ChartDataFixture, ValuesCategoriesAndFormats) {
  // The second reference names no sheet and is resolved on the sheet whose index is passed to
  // resolve_chart_data, here 0.
  Chart chart = chart_of({series_of(ref("Sheet1!$B$2:$B$1000")), series_of(ref("$B$2:$B$6"))});
  chart.series[1].categories = ref("Sheet1!$B$2:$B$6");
  const ChartSeriesData data = resolve_chart_data(book, chart, 0);
  ASSERT_EQ(data.series.size(), 2u);
  const SeriesCache& first = data.series[0];
  EXPECT_EQ(first.values, (Numbers{3.0, 0.0, 0.0, std::nullopt, std::nullopt}))
      << "cut at the used extent; texts and logicals at 0, empty and errors as gaps";
  // Without a category reference the points are numbered from 1, one for each value, gaps
  // included.
  EXPECT_EQ(first.categories, (Texts{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(first.format_code, "yyyy-mm-dd") << "the first cell's format";
  EXPECT_FALSE(first.x_values);
  EXPECT_EQ(first.name, "Series1");
  EXPECT_EQ(data.series[1].categories, (Texts{"1900-01-03", "4", "TRUE", "", "#N/A"}));
  EXPECT_EQ(data.series[1].category_format_code, "yyyy-mm-dd");
  EXPECT_FALSE(data.series[1].x_values) << "a text category removes the x values";
}

TEST_F(ChartDataFixture, VisibleCellsNamesTitlesAndXValues) {
  // The name reference covers two cells, whose texts are joined with a space.
  Chart chart = chart_of({series_of(ref("Sheet1!$C$2:$C$4"), RefText{"Sheet1!$A$2:$A$3", {}})},
                         true);
  // These categories belong to the chart, not to the series, and still apply to it. The range runs
  // two rows past the values, into the empty cells C5 and C6.
  chart.categories = ref("Sheet1!$C$2:$C$6");
  // A title that is present but has no text is an automatic one; a chart without any title would
  // not get a name filled in.
  chart.title.emplace();
  ChartSeriesData data = resolve_chart_data(book, chart, 0);
  const SeriesCache& only = data.series[0];
  EXPECT_EQ(only.values, (Numbers{1.0, 5.0})) << "the hidden row is left out";
  EXPECT_EQ(only.categories, (Texts{"1", "5"})) << "cut to the values";
  EXPECT_EQ(only.x_values, (Numbers{1.0, 5.0, std::nullopt, std::nullopt}))
      << "numbers and blanks give x values, longer than the values";
  EXPECT_EQ(only.name, "North South") << "names read hidden cells";
  EXPECT_EQ(data.title, "North South") << "an automatic title names the only series";

  // A literal list follows the same rules as cells: the number stays, the text plots at 0 and the
  // blank is a gap.
  chart.series.push_back(series_of(LiteralData{{2.5, std::string("x"), std::monostate{}}}));
  chart.categories.reset();
  // With the categories gone, a scatter chart still needs positions, so the x values become 1, 2,
  // 3.
  chart.kind = coremodel::ScatterChart{};
  data = resolve_chart_data(book, chart, 0);
  EXPECT_FALSE(data.title) << "two series have no automatic title";
  EXPECT_EQ(data.series[1].name, "Series2");
  EXPECT_EQ(data.series[1].values, (Numbers{2.5, 0.0, std::nullopt}));
  EXPECT_EQ(data.series[1].x_values, (Numbers{1.0, 2.0, 3.0}));
  EXPECT_FALSE(data.series[1].format_code) << "a literal list has no format";

  // A kind that cannot be drawn gives empty data even though the chart still has its two series.
  chart.kind = coremodel::UnsupportedChart{"radar", "<c/>"};
  EXPECT_EQ(resolve_chart_data(book, chart, 0), ChartSeriesData{});
}

TEST_F(ChartDataFixture, UnreadableReferencesFallBackToTheirCaches) {
  // No sheet is called Gone, so the first series takes its values and name from the caches. The
  // second has no caches: its values are empty and its name is empty too, not the numbered default
  // that a series without any name gets.
  Chart chart = chart_of({series_of(ref("Gone!$A$1:$A$2", std::vector<ChartValue>{7.0, 8.5}),
                                    RefText{"Gone!$A$1", std::string("Kept")}),
                          series_of(ref("Gone!$A$1:$A$2"), RefText{"Gone!A1", std::nullopt})});
  chart.title.emplace().text = LiteralText{"Sales"};
  const ChartSeriesData data = resolve_chart_data(book, chart, 0);
  EXPECT_EQ(data.series[0].values, (Numbers{7.0, 8.5}));
  EXPECT_EQ(data.series[0].name, "Kept");
  EXPECT_TRUE(data.series[1].values.empty());
  EXPECT_EQ(data.series[1].name, "");
  EXPECT_EQ(data.title, "Sales");
  EXPECT_EQ(chart_point_labels({1.5, std::string("a"), std::monostate{}}),
            (std::vector<LabelledValue>{{1.5, "1.5"}, {std::string("a"), "a"},
                                        {std::monostate{}, ""}}));
}

TEST_F(ChartDataFixture, ErrorAmountsAndLabelTexts) {
  Chart chart = chart_of({series_of(ref("Sheet1!$C$2:$C$4")), series_of(ref("Sheet1!$C$2"))});
  // With no error bars or label ranges the result is an empty list. Once one series has some,
  // there is an entry for every series, so that indexes match the chart's.
  EXPECT_TRUE(resolve_series_extras(book, chart, 0).empty());
  chart.series[0].error_bars.emplace_back().amount =
      coremodel::CustomAmount{ref("Sheet1!$B$2:$B$6"), std::nullopt};
  chart.series[0].error_bars.emplace_back().amount = coremodel::FixedAmount{1.0};
  chart.series[1].data_labels.emplace().range = ref("Sheet1!$A$1:$A$2");
  const auto extras = resolve_series_extras(book, chart, 0);
  ASSERT_EQ(extras.size(), 2u);
  ASSERT_EQ(extras[0].error_bars.size(), 2u);
  // Error amounts treat texts and logicals as gaps, whereas the same cells plot at 0 as series
  // values. Only a plus range was given, so minus stays unset.
  EXPECT_EQ(extras[0].error_bars[0].plus,
            (Numbers{3.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_FALSE(extras[0].error_bars[0].minus);
  // A fixed amount reads no cells, so its entry is empty but keeps its place beside the chart's
  // second error bar.
  EXPECT_EQ(extras[0].error_bars[1], coremodel::ErrorBarValues{});
  EXPECT_FALSE(extras[0].label_texts);
  EXPECT_EQ(extras[1].label_texts, (Texts{"Name", "North"}));
}

TEST(ChartSheetNames, QuotedWhenTheyCouldBeReadAsSomethingElse) {
  // RC, R1C and r12c3 read as row and column references and true as a logical. Tab1 and ABC12 look
  // like cell addresses, but ABCD12 does not, since columns have at most three letters. An
  // apostrophe inside a quoted name is doubled.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Sales", "Sales"},   {"Sales_2024", "Sales_2024"}, {"_x.y", "_x.y"},
      {"R", "R"},           {"RC", "'RC'"},               {"r12c3", "'r12c3'"},
      {"R1C", "'R1C'"},     {"Tab1", "'Tab1'"},           {"ABC12", "'ABC12'"},
      {"ABCD12", "ABCD12"}, {"true", "'true'"},           {"2024 Sales", "'2024 Sales'"},
      {"Bob's", "'Bob''s'"}, {"Ünits", "'Ünits'"},         {"", "''"},
  };
  for (const auto& [name, quoted] : cases) {
    EXPECT_EQ(quote_chart_sheet_name(name), quoted) << name;
  }
  // The first two numbers are the block's top left cell and the rest are offsets from it: row 1 +
  // 7 is index 8, written as row 9. A range of a single cell is written without a colon.
  EXPECT_EQ(chart_range_ref_text("2024 Sales", 1, 1, 0, 0, 7, 0), "'2024 Sales'!$B$2:$B$9");
  EXPECT_EQ(chart_range_ref_text("Sales", 0, 26, 0, 0, 0, 0), "Sales!$AA$1");
}

std::vector<std::string> value_refs(const Chart& chart) {
  std::vector<std::string> refs;
  // std::get throws when the values are not a reference, so a literal list would fail the test
  // here.
  for (const Series& series : chart.series)
    refs.push_back(std::get<RefData>(series.values).formula);
  return refs;
}

std::vector<std::string> name_refs(const Chart& chart) {
  std::vector<std::string> refs;
  for (const Series& series : chart.series)
    refs.push_back(series.name ? std::get<RefText>(*series.name).formula : "-");
  return refs;
}

constexpr CellKind E = CellKind::Empty;
constexpr CellKind N = CellKind::Number;
constexpr CellKind T = CellKind::Other;

TEST(RecommendedChart, ShapeOfTheBlock) {
  const struct {
    std::vector<std::vector<CellKind>> kinds;
    std::vector<std::string> values;
    std::vector<std::string> names;
    std::optional<std::string> categories;
  } cases[] = {
      // Region, Q1, Q2 over two rows: headers, a category column, series down the columns.
      {{{T, T, T}, {T, N, N}, {T, N, N}},
       {"S!$C$4:$C$5", "S!$D$4:$D$5"},
       {"S!$C$3", "S!$D$3"},
       "S!$B$4:$B$5"},
      // Three data rows against five data columns: one series per row.
      {{{E, T, T, T, T, T}, {T, N, N, N, N, N}, {T, N, N, N, N, N}, {T, N, N, N, N, N}},
       {"S!$C$4:$G$4", "S!$C$5:$G$5", "S!$C$6:$G$6"},
       {"S!$B$4", "S!$B$5", "S!$B$6"},
       "S!$C$3:$G$3"},
      // Numbers only: no header, no categories, no names.
      {{{N, N}, {N, N}}, {"S!$B$3:$B$4", "S!$C$3:$C$4"}, {"-", "-"}, std::nullopt},
      // A short row counts its missing cells as empty.
      {{{N}, {N, N}}, {"S!$B$3:$B$4", "S!$C$3:$C$4"}, {"-", "-"}, std::nullopt},
  };
  for (const auto& c : cases) {
    // The block starts at row index 2 and column index 1, so its first cell is B3. In the first
    // case, row 3 is the header and column B the categories, which leaves C4:D5 for the numbers.
    const std::optional<Chart> chart = recommend_chart("S", 2, 1, c.kinds);
    ASSERT_TRUE(chart);
    EXPECT_EQ(value_refs(*chart), c.values);
    EXPECT_EQ(name_refs(*chart), c.names);
    EXPECT_EQ(chart->categories ? std::optional(std::get<RefData>(*chart->categories).formula)
                                : std::nullopt,
              c.categories);
    ASSERT_TRUE(chart->title);
    // With several series the title is a fixed placeholder and a legend tells them apart; a single
    // series gets neither, as the next test shows.
    EXPECT_EQ(chart->title->text, (TextSource{LiteralText{"Chart Title"}}));
    EXPECT_EQ(chart->legend, (coremodel::Legend{coremodel::LegendPosition::Bottom, false}));
  }
  // No rows, rows without cells, and blocks with texts but no number all leave nothing to plot, so
  // there is no chart.
  for (const auto& none : std::vector<std::vector<std::vector<CellKind>>>{
           {}, {{}, {}}, {{T, T}, {T, T}}, {{T, T}, {T, E}}}) {
    EXPECT_FALSE(recommend_chart("S", 0, 0, none)) << none.size();
  }
}

TEST(RecommendedChart, OneSeriesAndTheFixedSettings) {
  // Three numbers in one column make a single series, which has an automatic title and no legend.
  const std::optional<Chart> chart = recommend_chart("Data", 0, 0, {{N}, {N}, {N}});
  ASSERT_TRUE(chart);
  EXPECT_EQ(value_refs(*chart), (std::vector<std::string>{"Data!$A$1:$A$3"}));
  ASSERT_TRUE(chart->title);
  EXPECT_FALSE(chart->title->text) << "an automatic title";
  EXPECT_FALSE(chart->legend);
  EXPECT_EQ(chart->kind, (coremodel::ChartKind{coremodel::BarChart{
                             coremodel::BarDirection::Column, coremodel::Grouping::Clustered}}));
  EXPECT_EQ(chart->gap_width, 219);
  EXPECT_EQ(chart->overlap, -27);
  EXPECT_TRUE(chart->axes.val.major_gridlines);
  EXPECT_FALSE(chart->axes.cat.major_gridlines);
  // A recommended chart must also pass the general chart check.
  EXPECT_TRUE(check_chart(*chart));
  // Four data rows against four data columns run down the columns.
  std::vector<std::vector<CellKind>> square(4, std::vector<CellKind>(4, N));
  EXPECT_EQ(recommend_chart("Data", 0, 0, square)->series.size(), 4u);
  EXPECT_EQ(value_refs(*recommend_chart("Data", 0, 0, square))[0], "Data!$A$1:$A$4");
}

}  // namespace
}  // namespace norva::model
