/*
 * Checks how a pivot table is laid out into a workbook's cells, and how refusals, refreshes,
 * snapshots, charts and restored state treat that layout. Most tests start with fill, which builds
 * a small data block, a cache over it and a table at F1 that is not laid out yet. A rebuild or
 * refresh then renders the table, and the tests compare cells, stored output and location. Sheets,
 * rows and columns count from 0, so {0, 1, 5} is F2 of the first sheet. Region alone gives five
 * rows, and Product under it makes nine.
 */
#include <gtest/gtest.h>

#include "norva/model_sheet/pivot/book.hpp"
#include "norva/model_sheet/pivot/compute.hpp"
#include "norva/model_sheet/pivot/pchart.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"

namespace norva::model {
namespace {

// The ASSERT_ macros need a function returning void and on failure leave just this helper: the
// test is marked as failed, but the caller goes on with the cell unset.
void put(Workbook& wb, CellRef cell, std::string_view input) {
  ASSERT_TRUE(wb.set_cell_input(cell, input)) << input;
}

// Region, Product and Qty in A1:C6 of Sheet1, a cache over them and a table at F1 on Sheet1.
void fill(Workbook& wb, bool with_product) {
  const char* rows[][3] = {{"Region", "Product", "Qty"}, {"East", "A", "10"}, {"East", "B", "5"},
                           {"West", "A", "7"},           {"North", "B", "3"}, {"East", "A", "1"}};
  for (std::uint32_t row = 0; row < 6; ++row) {
    for (std::uint32_t col = 0; col < 3; ++col)
      put(wb, {0, row, col}, rows[row][col]);
  }
  PivotSource source{PivotSource::Kind::range, "Sheet1", {0, 0, 5, 2}, {}};
  // Reads the cells written above, so the block has to be complete by now. Qty adds up to 26: East
  // 16 (10 + 5 + 1), North 3 and West 7.
  auto data = pivot_cache_from_source(wb, source);
  ASSERT_TRUE(data);
  PivotCache cache;
  cache.id = 1;
  set_pivot_cache_source(cache, source);
  cache.fields = std::move(data->fields);
  cache.records = std::move(data->records);
  // Works from the records, so it runs after both moves and before the cache itself is moved into
  // the workbook.
  infer_field_kinds(cache);
  wb.pivot_caches.push_back(std::move(cache));
  // Row 0 and column 5 are F1. The location is just that one cell until something lays the table
  // out.
  PivotTable table = new_pivot_table(1, "PivotTable1", 1, 0, 5);
  AxisField region;
  region.field = 0;
  table.rows = {region};
  if (with_product) {
    AxisField product;
    product.field = 1;
    table.rows.push_back(product);
  }
  DataField qty;
  qty.field = 2;
  table.values = {qty};
  (*wb.sheet_model_mut(0))->pivots.push_back(std::move(table));
}

// The reference points into the sheet's list, so a change made through it is seen by the next
// rebuild. The list must not be empty, since front() would have no element to give.
PivotTable& table_of(Workbook& wb) {
  return (*wb.sheet_model_mut(0))->pivots.front();
}

std::string text_at(const Workbook& wb, CellRef cell) {
  return wb.cell_input_text(cell);
}

TEST(PivotOutputs, RebuildWritesValuesStylesAndAreas) {
  Workbook wb;
  fill(wb, true);
  ASSERT_TRUE(rebuild_pivot_cache(wb, {{0, 1}}));
  // The nine rows are the header, East with A and B, North with B, West with A, and the grand
  // total, which makes F1:G9.
  EXPECT_EQ(text_at(wb, {0, 0, 5}), "Row Labels");
  EXPECT_EQ(text_at(wb, {0, 1, 5}), "East");
  EXPECT_EQ(text_at(wb, {0, 1, 6}), "16");
  EXPECT_EQ(text_at(wb, {0, 2, 5}), "A");
  EXPECT_EQ(wb.cell_style_ref({0, 2, 5}).alignment.indent, std::uint8_t{1});
  EXPECT_FALSE(wb.cell_style_ref({0, 1, 5}).alignment.indent);
  EXPECT_EQ(table_of(wb).location, (CellRect{0, 5, 8, 6}));

  put(wb, {0, 12, 0}, "=GETPIVOTDATA(\"Sum of Qty\",F1,\"Region\",\"East\",\"Product\",\"A\")");
  put(wb, {0, 13, 0}, "=GETPIVOTDATA(\"Qty\",F1)");
  EXPECT_EQ(text_at(wb, {0, 12, 0}).empty(), false);
  // East with A is 10 + 1, from two records. Without field and item pairs the lookup gives the
  // grand total, and the value field is found by its caption as well as by its source name.
  EXPECT_EQ(wb.cell_value_at({0, 12, 0}).number(), 11);
  EXPECT_EQ(wb.cell_value_at({0, 13, 0}).number(), 26);

  // The table shrinks to one row field: the rows it left are cleared and lose their styles.
  table_of(wb).rows.pop_back();
  ASSERT_TRUE(rebuild_pivot_cache(wb, {{0, 1}}));
  EXPECT_EQ(table_of(wb).location, (CellRect{0, 5, 4, 6}));
  EXPECT_EQ(text_at(wb, {0, 4, 5}), "Grand Total");
  EXPECT_EQ(text_at(wb, {0, 6, 5}), "");
  // Row 6 held West in the nine-row layout and lies below the five rows that are left.
  EXPECT_EQ(wb.sheet_model(0).cell_style_id_in(6, 5), 0u);
}

TEST(PivotOutputs, OverlapIsRefusedWithItsBoxAndNothingWritten) {
  Workbook wb;
  fill(wb, false);
  ASSERT_TRUE(rebuild_pivot_cache(wb, {{0, 1}}));
  put(wb, {0, 6, 6}, "x");
  put(wb, {0, 7, 5}, "y");
  // A copy, so that the stored output can be compared with it after the refused rebuild.
  const PivotOutput before = wb.sheet_model(0).pivot_outputs.at(1);
  AxisField product;
  product.field = 1;
  table_of(wb).rows.push_back(product);
  const auto refused = rebuild_pivot_cache(wb, {{0, 1}});
  ASSERT_FALSE(refused);
  // The box spans both cells in the way, G7 and F8, and is counted from 1. F7 and G8 are inside it
  // although they are blank.
  EXPECT_EQ(refused.error().message(), "a pivot table cannot overwrite the cells R7C6:R8C7");
  EXPECT_EQ(text_at(wb, {0, 1, 6}), "16");
  // The layout with two fields would have put A here, so North shows that the old cells stand.
  EXPECT_EQ(text_at(wb, {0, 2, 5}), "North");
  EXPECT_EQ(wb.sheet_model(0).pivot_outputs.at(1), before);

  // Growing over cells only its own previous output covered is fine.
  table_of(wb).rows.pop_back();
  // The refusal leaves the row fields as the test set them, so Product had to come off by hand
  // first; with it the table would still run into G7 and F8.
  table_of(wb).options.grand_total_cols = false;
  ASSERT_TRUE(rebuild_pivot_cache(wb, {{0, 1}}));
  table_of(wb).options.grand_total_cols = true;
  EXPECT_TRUE(rebuild_pivot_cache(wb, {{0, 1}}));
}

TEST(PivotOutputs, CaptureKeepsEachCellsFirstState) {
  Workbook wb;
  fill(wb, true);
  begin_cell_capture(wb);
  ASSERT_TRUE(rebuild_pivot_cache(wb, {{0, 1}}));
  // The second layout fits inside the nine rows of the first, so it touches no new cell, and the
  // values it replaces must not be recorded over the blank first state.
  table_of(wb).rows.pop_back();
  ASSERT_TRUE(rebuild_pivot_cache(wb, {{0, 1}}));
  const CellCapture capture = take_cell_capture(wb);
  // Taking the capture also ends it, so a second take finds nothing.
  EXPECT_FALSE(wb.cell_capture);
  // Nine rows by two columns, each recorded once and empty as it was before the command.
  EXPECT_EQ(capture.cells.size(), 18u);
  for (const CapturedCell& cell : capture.cells) {
    EXPECT_TRUE(cell.content.is_empty()) << cell.row << "," << cell.col;
    EXPECT_EQ(cell.style, 0u);
  }
  EXPECT_TRUE(take_cell_capture(wb).cells.empty());
}

TEST(PivotOutputs, RefreshStoresWithoutWriting) {
  Workbook wb;
  fill(wb, true);
  begin_cell_capture(wb);
  // Renders the table and stores its output and location but leaves the cells alone: the capture
  // stays empty and F1 has no text.
  refresh_sheet_pivots(wb, 0);
  EXPECT_TRUE(take_cell_capture(wb).cells.empty());
  EXPECT_EQ(text_at(wb, {0, 0, 5}), "");
  const auto fresh = render_pivot(table_of(wb), wb.pivot_caches.front());
  ASSERT_TRUE(fresh);
  EXPECT_EQ(wb.sheet_model(0).pivot_outputs.at(1), *fresh);
  EXPECT_EQ(table_of(wb).location, fresh->area);
  EXPECT_EQ(sheet_pivot_areas(wb, 0).size(), 1u);

  // Without its cache the table keeps no output and the engine no area.
  wb.pivot_caches.clear();
  refresh_sheet_pivots(wb, 0);
  EXPECT_TRUE(wb.sheet_model(0).pivot_outputs.empty());
  put(wb, {0, 12, 0}, "=GETPIVOTDATA(\"Qty\",F1)");
  EXPECT_TRUE(wb.cell_value_at({0, 12, 0}).is_error());
}

// The guard and the lookups go by rendered cells; a table without output blocks its location.
TEST(PivotOutputs, TheGuardAndTheLookupsGoByRenderedCells) {
  Workbook wb;
  fill(wb, false);
  // Before a layout the one-cell location counts as taken, yet there is no rendered cell to look
  // up.
  EXPECT_FALSE(check_pivot_overlap(wb, {0, 0, 5, 0, 5}));
  EXPECT_FALSE(pivot_at_cell(wb, 0, 0, 5));
  refresh_sheet_pivots(wb, 0);
  const CellRect area = table_of(wb).location;
  ASSERT_EQ(area, (CellRect{0, 5, 4, 6}));
  table_of(wb).location.r1 += 2;  // rows of the location that the output does not cover
  // The output covers F1:G5. F6:G7 lies in the stretched location and is still free, as are the
  // ranges right of G and left of F; the first two ranges cut into rendered cells.
  const struct {
    SheetRect range;
    bool free;
  } cases[] = {
      {{0, 0, 5, 0, 5}, false}, {{0, 3, 0, 9, 9}, false}, {{0, 5, 5, 6, 6}, true},
      {{0, 0, 7, 9, 9}, true},  {{0, 0, 0, 9, 4}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_pivot_overlap(wb, c.range).has_value(), c.free)
        << c.range.r0 << "," << c.range.c0 << ":" << c.range.r1 << "," << c.range.c1;
  }
  const auto east = pivot_at_cell(wb, 0, 1, 5);
  ASSERT_TRUE(east);
  EXPECT_EQ(east->first, 1u);
  EXPECT_TRUE(formula::values_equal(east->second->value, formula::Value("East")));
  EXPECT_FALSE(pivot_at_cell(wb, 0, 5, 5));
  EXPECT_FALSE(pivot_at_cell(wb, 1, 1, 5));
  using Positions = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  // From G4 down the range meets two rendered cells, the values of West and of the grand total.
  EXPECT_EQ(pivots_in_range(wb, {0, 3, 6, 9, 9}), (Positions{{3, 6}, {4, 6}}));
}

// A loaded table is laid out again: the guard knows its cells, GETPIVOTDATA finds its area.
TEST(PivotOutputs, SnapshotLoadLaysTablesOut) {
  Workbook wb;
  fill(wb, false);
  ASSERT_TRUE(rebuild_pivot_cache(wb, {{0, 1}}));
  put(wb, {0, 12, 0}, "=GETPIVOTDATA(\"Qty\",F1,\"Region\",\"East\")");
  auto loaded = workbook_from_snapshot(workbook_to_snapshot(wb));
  ASSERT_TRUE(loaded) << loaded.error().message();
  Workbook& back = *loaded->workbook;
  EXPECT_EQ(back.sheet_model(0).pivot_outputs.at(1), wb.sheet_model(0).pivot_outputs.at(1));
  EXPECT_EQ(back.cell_input_text({0, 12, 0}), wb.cell_input_text({0, 12, 0}));
  // The formula has to be worked out on the loaded workbook, which needs the table's area there.
  // East is 16.
  EXPECT_EQ(back.cell_value_at({0, 12, 0}).number(), 16);
  EXPECT_EQ(pivots_in_range(back, {0, 0, 5, 0, 6}), pivots_in_range(wb, {0, 0, 5, 0, 6}));
  EXPECT_FALSE(check_pivot_overlap(back, {0, 1, 5, 1, 5}));
}

TEST(PivotOutputs, SheetPivotListsRefuseTakenIds) {
  Workbook wb;
  ASSERT_TRUE(wb.add_sheet("Sheet2"));
  fill(wb, false);
  const PivotTable first = table_of(wb);
  PivotTable other = first;
  other.id = 2;
  PivotTable third = first;
  third.id = 3;
  constexpr PivotCells kWritten = PivotCells::Written;
  struct Case {
    SheetId sheet;
    std::vector<PivotTable> list;
    bool ok;
    // Under Kept the fourth case is accepted although both of its tables start at F1.
    PivotCells cells = PivotCells::Kept;
  } cases[] = {
      {1, {first}, false},         // the id is Sheet1's
      {1, {other, other}, false},  // twice in the list
      {1, {first}, false, kWritten},
      {0, {other, first}, true},   // the sheet's own old ids do not count
      {1, {}, true},
      {1, {third}, true, kWritten},
  };
  // The cases share one workbook and run in order: from the fourth on Sheet1 holds ids 1 and 2, so
  // the last case needs an id of its own, 3.
  for (const Case& c : cases) {
    const auto before = wb.sheet_model(c.sheet).pivots;
    auto set = set_sheet_pivots(wb, c.sheet, c.list, c.cells);
    EXPECT_EQ(set.has_value(), c.ok) << c.sheet << " " << c.list.size();
    if (!c.ok) {
      EXPECT_EQ(set.error().message(), "invalid pivot table: duplicate pivot table id");
      EXPECT_EQ(wb.sheet_model(c.sheet).pivots, before);
    }
  }
  EXPECT_EQ(wb.sheet_model(0).pivots.size(), 2u);
  EXPECT_EQ(wb.sheet_model(0).pivot_outputs.size(), 2u);
  EXPECT_EQ(wb.sheet_model(0).pivots.front().location, wb.sheet_model(0).pivot_outputs.at(2).area);
  // A file's table is written into the cells of its sheet.
  const CellRect area = wb.sheet_model(1).pivot_outputs.at(3).area;
  EXPECT_EQ(wb.sheet_model(1).pivots.front().location, area);
  EXPECT_EQ(text_at(wb, {1, area.r0, area.c0}), "Row Labels");
}

TEST(PivotOutputs, FailedWritePutsEverythingBack) {
  Workbook wb;
  fill(wb, false);
  auto first = render_sheet_pivot(wb, 0, 1);
  ASSERT_TRUE(first);
  // A second output with its own id and one cell a column past the grid, which cannot be written.
  // The good output stands ahead of it in the list, and nothing of that one may remain either.
  RenderedPivot broken = *first;
  broken.pivot = 2;
  OutputCell off_grid;
  off_grid.row = 0;
  off_grid.col = formula::kLastCol + 1;
  off_grid.value = formula::Value("x");
  broken.output.cells.push_back(off_grid);
  const auto written = write_pivot_outputs(wb, {std::move(*first), std::move(broken)});
  ASSERT_FALSE(written);
  for (std::uint32_t row = 0; row < 5; ++row) {
    EXPECT_EQ(text_at(wb, {0, row, 5}), "") << row;
    EXPECT_EQ(wb.sheet_model(0).cell_style_id_in(row, 5), 0u);
  }
  EXPECT_TRUE(wb.sheet_model(0).pivot_outputs.empty());
  EXPECT_EQ(table_of(wb).location, (CellRect{0, 5, 0, 5}));
}

TEST(PivotCharts, SeriesAsReferencesOrLiterals) {
  Workbook wb;
  fill(wb, false);
  ASSERT_TRUE(rebuild_pivot_cache(wb, {{0, 1}}));
  const PivotOutput& one = wb.sheet_model(0).pivot_outputs.at(1);
  PivotChartData data = pivot_chart_series(one, "Sheet1");
  ASSERT_EQ(data.series.size(), 1u);
  // Row 1 is the header and row 5 the grand total, so the three regions in rows 2 to 4 are left
  // for the chart.
  EXPECT_EQ(std::get<RefData>(*data.categories).formula, "Sheet1!$F$2:$F$4");
  EXPECT_EQ(std::get<LiteralText>(data.series[0].name).text, "Sum of Qty");
  EXPECT_EQ(std::get<RefData>(data.series[0].values).formula, "Sheet1!$G$2:$G$4");

  AxisField product;
  product.field = 1;
  table_of(wb).rows.push_back(product);
  ASSERT_TRUE(rebuild_pivot_cache(wb, {{0, 1}}));
  // Subtotal rows now stand between the items, and the points come as literals instead of
  // references: East - A, East - B, North - B, West - A. The value at 1 is the 5 of East with B.
  data = pivot_chart_series(wb.sheet_model(0).pivot_outputs.at(1), "Sheet1");
  const auto& labels = std::get<LiteralData>(*data.categories).values;
  ASSERT_EQ(labels.size(), 4u);
  EXPECT_EQ(std::get<std::string>(labels[0]), "East - A");
  EXPECT_EQ(std::get<std::string>(labels[3]), "West - A");
  const auto& values = std::get<LiteralData>(data.series[0].values).values;
  EXPECT_EQ(std::get<double>(values[1]), 5);

  // A refresh keeps the formatting by position and at most 255 series.
  std::vector<PivotChartSeries> computed(300, PivotChartSeries{LiteralText{"s"}, LiteralData{}});
  std::vector<Series> previous(2);
  previous[0].smooth = true;
  previous[1].categories = LiteralData{};
  const std::vector<Series> rebuilt = rebuild_pivot_chart_series(computed, previous);
  ASSERT_EQ(rebuilt.size(), kMaxPivotChartSeries);
  EXPECT_EQ(rebuilt[0].smooth, true);
  // Categories are data, not formatting: the computed series has none, so the previous ones are
  // dropped. Position 2 has no previous series and keeps the default.
  EXPECT_FALSE(rebuilt[1].categories);
  EXPECT_FALSE(rebuilt[2].smooth);
}

}  // namespace
}  // namespace norva::model

namespace norva::model {
namespace {

// A refusal must leave everything as it was. Each case passes an empty cache list, and the one
// cache still there afterwards shows that it was not applied.
TEST(PivotOutputs, RestoreRefusesBadImagesWhole) {
  Workbook wb;
  ASSERT_TRUE(wb.add_sheet("Sheet2"));
  fill(wb, false);
  const PivotTable good = table_of(wb);
  PivotTable inverted = good;
  inverted.location = {5, 5, 2, 5};
  PivotTable off_grid = good;
  off_grid.location = {0, 0, formula::kLastRow + 1, 0};
  PivotTable moved = good;
  moved.location = {0, 9, 0, 9};
  using Image = std::vector<std::pair<SheetId, std::vector<PivotTable>>>;
  // The second case has a valid sheet ahead of the bad one, so a restore that applied sheets one
  // by one would leave a table on Sheet2. The last case names sheet 0 twice and is refused even
  // though no table id repeats.
  const struct {
    Image image;
    std::string message;
  } cases[] = {
      {{{0, {inverted}}},
       "invalid pivot table: the location R6C6:R3C6 is not a range of the sheet"},
      {{{1, {moved}}, {0, {off_grid}}},
       "invalid pivot table: the location R1C1:R1048577C1 is not a range of the sheet"},
      {{{0, {good}}, {1, {moved}}}, "invalid pivot table: duplicate pivot table id"},
      {{{0, {good}}, {0, {}}}, "invalid pivot table: a sheet is listed twice"},
  };
  for (const auto& c : cases) {
    const auto refused = restore_pivot_state(wb, {}, c.image);
    ASSERT_FALSE(refused) << c.message;
    EXPECT_EQ(refused.error().message(), c.message);
    EXPECT_EQ(wb.pivot_caches.size(), 1u);
    EXPECT_EQ(table_of(wb).location, (CellRect{0, 5, 0, 5}));
    EXPECT_TRUE(wb.sheet_model(1).pivots.empty());
  }

  // A good image comes back rendered, and follows inserted rows.
  ASSERT_TRUE(restore_pivot_state(wb, wb.pivot_caches, {{0, {table_of(wb)}}}));
  // The image holds the one-cell location; restoring renders the table and so arrives at the full
  // five rows.
  EXPECT_EQ(wb.sheet_model(0).pivot_outputs.at(1).area, (CellRect{0, 5, 4, 6}));
  ASSERT_TRUE(rebuild_pivot_cache(wb, {{0, 1}}));
  ASSERT_TRUE(wb.insert_rows(0, 0, 2));
  // Two rows inserted at the top shift the area from rows 0 to 4 to rows 2 to 6.
  EXPECT_EQ(wb.sheet_model(0).pivot_outputs.at(1).area, (CellRect{2, 5, 6, 6}));
  EXPECT_EQ(sheet_pivot_areas(wb, 0).front().first_row, 2u);
}

}  // namespace
}  // namespace norva::model
