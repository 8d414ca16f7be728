/*
 * Checks how pivot caches are built from workbook data, refreshed and looked up.
 * pivot_cache_from_source turns a range, table or defined name into fields, taken from the header
 * row, and records, taken from the rows below it. merge_refreshed_cache then carries groups,
 * calculated fields and item order from an old cache to freshly read data, and returns maps from
 * old to new positions so that references can follow. The last tests cover the workbook side:
 * choosing free ids and names, finding pivot tables and completing caches read from a file.
 */
#include <gtest/gtest.h>

#include "norva/model_sheet/pivot/book.hpp"
#include "norva/model_sheet/pivot/group.hpp"

namespace norva::model {
namespace {

const auto n = PivotItem::of_number;
const auto t = PivotItem::of_text;

// A failed ASSERT leaves just this helper, not the calling test, so the test goes on with the cell
// missing. The input is printed to make that visible.
void put(Workbook& wb, SheetId sheet, std::uint32_t row, std::uint32_t col,
         std::string_view input) {
  ASSERT_TRUE(wb.set_cell_input({sheet, row, col}, input)) << input;
}

// A cell holds a style id, not a style, so the style has to be interned in the workbook first.
void format_cell(Workbook& wb, CellRef cell, std::string code) {
  CellStyle style;
  style.number_format = std::move(code);
  ASSERT_TRUE(wb.set_cell_style_id(cell, wb.intern_style(style)));
}

PivotSource range(std::string sheet, CellRect rect) {
  return {PivotSource::Kind::range, std::move(sheet), rect, {}};
}

// Region, Qty and Price over rows 0 to 4 of Sheet1, the data ending in row 10 of column E.
void fill_sales(Workbook& wb) {
  const char* rows[][3] = {{"Region", "Qty", "Price"},
                           {"East", "2", "1.5"},
                           {"west", "=1/0", ""},
                           {"EAST", "TRUE", "3"},
                           {"North", "4", "0.25"}};
  // Empty texts are skipped so that the cell stays absent instead of holding an empty input. The
  // missing price in the second data row depends on this.
  for (std::uint32_t row = 0; row < 5; ++row) {
    for (std::uint32_t col = 0; col < 3; ++col)
      if (*rows[row][col]) put(wb, 0, row, col, rows[row][col]);
  }
  // Row 1 is the first data row of Price, and the field is expected to take its number format from
  // there, not from the header.
  format_cell(wb, {0, 1, 2}, "0.00%");
}

TEST(PivotSources, RangeTableAndNameSources) {
  Workbook wb;
  fill_sales(wb);
  // Whole columns on a small sheet read only the used part.
  auto data = pivot_cache_from_source(wb, range("sheet1", {0, 0, 1'048'575, 2}));
  ASSERT_TRUE(data) << data.error().message();
  ASSERT_EQ(data->fields.size(), 3u);
  EXPECT_EQ(data->fields[0].name, "Region");
  EXPECT_FALSE(data->fields[0].number_format);
  EXPECT_EQ(data->fields[2].number_format, "0.00%");
  // The range names over a million rows, but the used part ends at row 4, leaving four records
  // below the header. Record r comes from sheet row r + 1, so record 1 is the "west" row with the
  // error and the missing price.
  ASSERT_EQ(data->records.size(), 4u);
  EXPECT_EQ(data->records.item(1, 1), PivotItem::of_error("#DIV/0!"));
  EXPECT_EQ(data->records.item(1, 2), PivotItem::blank());
  EXPECT_EQ(data->records.item(2, 1), PivotItem::of_logical(true));

  // Reversed corners read the same rectangle.
  auto reversed = pivot_cache_from_source(wb, range("Sheet1", {4, 2, 0, 0}));
  ASSERT_TRUE(reversed);
  EXPECT_EQ(reversed->records, data->records);

  // The table covers rows 0 to 4 and two columns. Without the header and the totals row, rows 1 to
  // 3 remain as three records.
  Table table;
  table.name = "Sales";
  table.r0 = 0;
  table.r1 = 4;
  table.c1 = 1;
  table.totals_row = true;  // row 4 is its totals row
  (*wb.sheet_model_mut(0))->tables.push_back(table);
  auto from_table = pivot_cache_from_source(wb, {PivotSource::Kind::table, {}, {}, "Sales"});
  ASSERT_TRUE(from_table);
  EXPECT_EQ(from_table->fields.size(), 2u);
  EXPECT_EQ(from_table->records.size(), 3u);
  // Table names fold only the letters A to Z: ü and Ü stay apart.
  auto folded = pivot_cache_from_source(wb, {PivotSource::Kind::table, {}, {}, "SALES"});
  ASSERT_TRUE(folded);
  EXPECT_EQ(folded->records, from_table->records);
  (*wb.sheet_model_mut(0))->tables.front().name = "übersicht";
  EXPECT_EQ(pivot_cache_from_source(wb, {PivotSource::Kind::table, {}, {}, "ÜBERSICHT"}).error().message(),
            "invalid pivot table: the source range does not exist");
  (*wb.sheet_model_mut(0))->tables.front().name = "Sales";
  // A name source finds a table of that name first, then a workbook name's first area.
  auto named_table = pivot_cache_from_source(wb, {PivotSource::Kind::name, {}, {}, "Sales"});
  ASSERT_TRUE(named_table);
  EXPECT_EQ(named_table->records, from_table->records);
  NameDef block;
  block.name = "Block";
  // The first area has a header and two data rows, B1 to C3, which gives the field "Qty" and two
  // records. The second area adds nothing.
  block.refers_to = "=(Sheet1!$B$1:$C$3,Sheet1!$A$1)";
  ASSERT_TRUE(wb.define_name(block));
  auto named = pivot_cache_from_source(wb, {PivotSource::Kind::name, {}, {}, "block"});
  ASSERT_TRUE(named) << named.error().message();
  EXPECT_EQ(named->fields[0].name, "Qty");
  EXPECT_EQ(named->records.size(), 2u);

  // A missing sheet and a missing table give the same message.
  for (const PivotSource& missing :
       {range("Nope", {0, 0, 1, 1}), PivotSource{PivotSource::Kind::table, {}, {}, "None"}}) {
    EXPECT_EQ(pivot_cache_from_source(wb, missing).error().message(),
              "invalid pivot table: the source range does not exist");
  }
}

// Records read down the columns hold what each cell shows, wherever its value comes from: typed
// values, formula results (an empty text among them), the pieces of a spilled array, and the
// gaps of rows between stored cells.
TEST(PivotSources, RecordsHoldEachCellsValue) {
  Workbook wb;
  // The =SEQUENCE(3) in row 3 fills rows 3 to 5 of its column, so the empty texts in rows 4 and 5
  // must not be stored as cells, or they would be in the way of the spill.
  const char* rows[][3] = {{"Kind", "Value", "Other"},
                           {"plain", "12", "x"},
                           {"formula", "=B2*2", "=\"\""},
                           {"spill", "=SEQUENCE(3)", "FALSE"},
                           {"", "", "=NA()"},
                           {"", "", ""},
                           {"after", "", "=C2&\"y\""}};
  for (std::uint32_t row = 0; row < std::size(rows); ++row) {
    for (std::uint32_t col = 0; col < 3; ++col)
      if (*rows[row][col]) put(wb, 0, row, col, rows[row][col]);
  }
  // A distant row leaves rows 7 to 29 without cells inside the used part. The range reaches row
  // 40, but reading ends at row 30, hence 30 records.
  put(wb, 0, 30, 0, "far");
  put(wb, 0, 30, 2, "=SEQUENCE(1,1,7)");
  auto data = pivot_cache_from_source(wb, range("Sheet1", {0, 0, 40, 2}));
  ASSERT_TRUE(data) << data.error().message();
  ASSERT_EQ(data->records.size(), 30u);
  // Every record is compared with a direct read of its cell, so the column-wise reading must agree
  // with single lookups. Gaps must also have an entry, namely a blank one.
  for (std::uint32_t record = 0; record < 30; ++record) {
    for (std::uint32_t col = 0; col < 3; ++col) {
      SCOPED_TRACE(testing::Message() << "row " << record + 1 << " col " << col);
      ASSERT_TRUE(data->records.has_entry(record, col));
      EXPECT_EQ(data->records.item(record, col),
                value_to_cache_item(wb.cell_value_at({0, record + 1, col})));
    }
  }
  // Record 4 is sheet row 5, the third cell of the spill that starts in row 3.
  EXPECT_EQ(data->records.item(4, 1), n(3));  // the spill's last piece
  EXPECT_EQ(data->records.item(1, 2), PivotItem::blank());
  EXPECT_EQ(data->records.item(5, 2), t("xy"));
  EXPECT_EQ(data->records.item(29, 2), n(7));
}

TEST(PivotSources, HeadersAndTheCellLimit) {
  Workbook wb;
  put(wb, 0, 0, 0, "5");
  format_cell(wb, {0, 0, 0}, "0.00");
  put(wb, 0, 0, 1, "Region");
  put(wb, 0, 0, 2, "REGION");
  put(wb, 0, 0, 3, " Region");
  auto data = pivot_cache_from_source(wb, range("Sheet1", {0, 0, 0, 3}));
  ASSERT_TRUE(data);
  // A header is the text its cell shows, so 5 with format "0.00" becomes "5.00". "REGION" collides
  // with "Region" when case is ignored and gets a 2, while the leading space keeps " Region"
  // distinct.
  EXPECT_EQ(cache_field_names(data->fields),
            (std::vector<std::string>{"5.00", "Region", "REGION2", " Region"}));
  EXPECT_TRUE(data->records.empty());

  // The set carries the names used so far from one call to the next. The second "Sales" becomes
  // "Sales2", so the real "Sales2" after it is taken and has 2 appended in turn, giving "Sales22".
  std::unordered_set<std::string> taken;
  std::vector<std::string> names;
  for (std::string_view header : {"Sales", "Sales", "Sales2"})
    names.push_back(unique_header_name(header, taken));
  EXPECT_EQ(names, (std::vector<std::string>{"Sales", "Sales2", "Sales22"}));

  // A header of spaces alone counts as missing.
  put(wb, 0, 0, 4, "   ");
  EXPECT_EQ(pivot_cache_from_source(wb, range("Sheet1", {0, 0, 0, 4})).error().message(),
            "invalid pivot table: the source needs a name in every header cell");
  // Below the used rows only the header row is read, and it must hold names.
  EXPECT_EQ(pivot_cache_from_source(wb, range("Sheet1", {50, 0, 60, 1})).error().message(),
            "invalid pivot table: the source needs a name in every header cell");

  // 2,000 by 2,000 cells are read; 2,001 by 2,000 are too many.
  put(wb, 0, 2000, 1999, "1");
  // The value in the far corner stretches the used part, so the range is not cut down before the
  // limit applies. It holds 2,001 × 2,000 = 4,002,000 cells, just above the 4,000,000 allowed.
  EXPECT_EQ(pivot_cache_from_source(wb, range("Sheet1", {0, 0, 2000, 1999})).error().message(),
            "invalid pivot table: the source range is too large");
  // Starting one row lower gives exactly 4,000,000 cells, which passes the size limit. Reading
  // still fails because row 1 holds no headers, so the check is that the message is a different
  // one.
  EXPECT_NE(pivot_cache_from_source(wb, range("Sheet1", {1, 0, 2000, 1999})).error().message(),
            "invalid pivot table: the source range is too large");
}

TEST(PivotRefresh, MergeKeepsGroupsCalculatedFieldsAndItemOrder) {
  // Old cache with two source fields, a calculated field and two group fields. Area groups Region
  // (field 1), with both regions in its item 0, and Bands groups Qty (field 0) by number. Group
  // bases and calculated items refer to fields by position, so they must be rewritten when the
  // columns move.
  PivotCache old;
  old.id = 4;
  old.refresh_on_load = true;
  old.stale = true;
  old.fields = {new_cache_field("Qty"), new_cache_field("Region"), new_cache_field("Double"),
                new_cache_field("Area"), new_cache_field("Bands")};
  old.fields[0].shared_items = {n(2), n(1)};
  old.fields[1].shared_items = {t("West"), t("East")};
  old.fields[2].formula = "Qty*2";
  old.fields[3].group = FieldGroup{1, ItemsGroup{{0, 0}}};
  old.fields[3].shared_items = {t("All")};
  old.fields[4].group = FieldGroup{0, NumberGroup{0, 10, 5, false, true}};
  old.calculated_items = {{1, 0, "East*2"}, {0, 1, "1"}};

  // The source columns were reordered and Qty's header changed case.
  std::vector<CacheField> fresh = {new_cache_field("REGION"), new_cache_field("QTY")};
  CacheRecords records{{t("east"), n(30)}, {t("North"), n(1)}};
  MergedCache merged = merge_refreshed_cache(old, 4, {PivotSource::Kind::table, {}, {}, "T"},
                                             std::move(fresh), std::move(records));
  const PivotCache& cache = merged.cache;
  // Indexed by old field, holding the new position: Qty moves from 0 to 1 and Region from 1 to 0,
  // both matched without regard to case. Fields that do not come from the source follow behind.
  EXPECT_EQ(merged.field_map, (FieldMap{1, 0, 2, 3, 4}));
  ASSERT_EQ(cache.fields.size(), 5u);
  EXPECT_EQ(cache.fields[0].name, "REGION");
  // Kept order first, new values after.
  EXPECT_EQ(cache.fields[0].shared_items,
            (std::vector<PivotItem>{t("West"), t("East"), t("North")}));
  EXPECT_EQ(cache.fields[2].formula, "Qty*2");
  // Region is now field 0, so the base changes with it. The new item "North" belonged to no group
  // and becomes a group item of its own, number 1, next to "All" at 0.
  EXPECT_EQ(cache.fields[3].group->base, 0u);
  EXPECT_EQ(std::get<ItemsGroup>(cache.fields[3].group->kind).map,
            (std::vector<std::uint32_t>{0, 0, 1}));
  // The number group follows its base to its new place and its end to the data.
  EXPECT_EQ(cache.fields[4].group->base, 1u);
  EXPECT_EQ(std::get<NumberGroup>(cache.fields[4].group->kind).end, 30);
  // The fresh records are two columns wide and are widened to cover all five fields.
  EXPECT_EQ(cache.records.width(), 5u);
  // The field number of a calculated item goes through the field map, so {1, 0} becomes {0, 0} and
  // {0, 1} becomes {1, 1}. The item numbers hold because carried items keep their places.
  EXPECT_EQ(cache.calculated_items, (std::vector<CalculatedItem>{{0, 0, "East*2"}, {1, 1, "1"}}));
  // The load setting survives the refresh, while the stale mark is cleared by it.
  EXPECT_TRUE(cache.refresh_on_load);
  EXPECT_FALSE(cache.stale);
  EXPECT_EQ(cache.source_kind, PivotSource::Kind::table);
  EXPECT_EQ(merged.item_maps[1], (ItemMap{0, 1}));
  // Carried items stay even when no record holds them any more.
  EXPECT_EQ(merged.item_maps[0], (ItemMap{0, 1}));
  EXPECT_EQ(cache.fields[1].shared_items, (std::vector<PivotItem>{n(2), n(1), n(30)}));

  // A header renamed past recognition no longer matches: its group field goes with it.
  std::vector<CacheField> renamed = {new_cache_field("Quantity"), new_cache_field("Region")};
  MergedCache dropped =
      merge_refreshed_cache(old, 4, {}, std::move(renamed), CacheRecords{{n(1), t("East")}});
  // "Quantity" does not match Qty, so Qty has no new position, and Bands goes because its base is
  // lost. Four fields remain: Quantity, Region, Double and Area.
  EXPECT_EQ(dropped.field_map, (FieldMap{std::nullopt, 1, 2, 3, std::nullopt}));
  EXPECT_EQ(dropped.cache.fields.size(), 4u);
  // Item maps are indexed by old field. The items of the lost Qty lead nowhere, and its calculated
  // item is dropped, as the next check shows.
  EXPECT_EQ(dropped.item_maps[0], (ItemMap{kNoItem, kNoItem}));
  EXPECT_EQ(dropped.cache.calculated_items, (std::vector<CalculatedItem>{{1, 0, "East*2"}}));
}

TEST(PivotBook, IdsNamesAndLookups) {
  Workbook wb;
  const SheetId second = *wb.add_sheet("Two");
  EXPECT_EQ(next_pivot_id(wb), 1u);
  EXPECT_EQ(unique_pivot_name(wb), "PivotTable1");
  (*wb.sheet_model_mut(0))->pivots = {{.id = 3, .name = "pivottable1", .cache_id = 7},
                                      {.id = 9, .name = "PivotTable3", .cache_id = 8}};
  (*wb.sheet_model_mut(second))->pivots = {{.id = 9, .name = "Twin"}};
  // The next id is one above the largest in the whole workbook, here 9, and the gaps below it are
  // not filled.
  EXPECT_EQ(next_pivot_id(wb), 10u);
  // "pivottable1" blocks PivotTable1 because case is ignored, so 2 is the first free number.
  EXPECT_EQ(unique_pivot_name(wb), "PivotTable2");
  // Id 9 occurs on both sheets. The lookup follows sheet order and returns the first sheet with
  // the position inside its list, 1.
  EXPECT_EQ(locate_pivot(wb, 9), (std::pair<SheetId, std::size_t>{0, 1}));
  EXPECT_EQ(locate_pivot(wb, 5).error().message(), "unknown pivot table 5");
  EXPECT_EQ(find_pivot(wb, 9)->second->name, "PivotTable3");
  EXPECT_FALSE(pivot_output_mut(wb, 9));
  const std::vector<SheetId> order = wb.engine.sheet_order();
  EXPECT_EQ(max_pivot_id(wb, order, 0), 9u);
  EXPECT_TRUE(pivot_name_taken(wb, order, 1, "twin"));
  EXPECT_FALSE(pivot_name_taken(wb, order, 9, "pivottable3") &&
               !pivot_name_taken(wb, {0}, 9, "pivottable3"));
  EXPECT_TRUE(cache_in_use(wb, order, 8));
  // "Twin" sets no cache id, so its default of 0 is collected like the others.
  EXPECT_EQ(cache_ids_in_use(wb, order), (std::unordered_set<std::uint32_t>{7, 8, 0}));
  EXPECT_EQ(pivot_ids_in_use(wb, order, 0), (std::unordered_set<std::uint32_t>{9}));

  // The largest id is the maximum (read from a file): the smallest free id, never 0.
  (*wb.sheet_model_mut(second))->pivots = {
      {.id = 0xFFFF'FFFF, .name = "Max"}, {.id = 1, .name = "One"}, {.id = 2, .name = "Two"}};
  // Ids 1, 2 and 3 are in use across both sheets, so 4 is the smallest free one. The 3 belongs to
  // the first sheet.
  EXPECT_EQ(next_pivot_id(wb), 4u);
  wb.pivot_caches = {PivotCache{.id = 0xFFFF'FFFF}, PivotCache{.id = 1}};
  EXPECT_EQ(next_pivot_cache_id(wb), 2u);
  EXPECT_EQ(find_pivot_cache(wb, 1), &wb.pivot_caches[1]);

  // Copying a sheet with pivot tables gives them fresh ids and names the same way.
  const auto copy = wb.duplicate_sheet(second, "Copy");
  ASSERT_TRUE(copy);
  std::vector<std::uint32_t> ids;
  for (const PivotTable& pivot : wb.sheet_model(copy->first).pivots)
    ids.push_back(pivot.id);
  // The three copies count on from the smallest free id while the originals still hold theirs. The
  // copy of "Max" gets the next default name, not one built from "Max".
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{4, 5, 6}));
  EXPECT_EQ(wb.sheet_model(copy->first).pivots[0].name, "PivotTable2");
}

TEST(PivotBook, CachesReadFromAFileAreCompleted) {
  Workbook wb;
  PivotCache cache;
  cache.fields = {new_cache_field("A")};
  // The third record has no entry for the field. Completing the cache gives it an explicit blank,
  // and collects the shared items from the records, where "X" counts as "x" and the first spelling
  // is kept.
  cache.records = {{t("x")}, {t("X")}, {}};
  set_pivot_caches(wb, {cache});
  ASSERT_EQ(wb.pivot_caches.size(), 1u);
  EXPECT_EQ(wb.pivot_caches[0].fields[0].shared_items, (std::vector<PivotItem>{t("x")}));
  EXPECT_EQ(wb.pivot_caches[0].records.item(2, 0), PivotItem::blank());
  EXPECT_TRUE(wb.pivot_caches[0].records.has_entry(2, 0));
}

}  // namespace
}  // namespace norva::model
