/*
 * Checks pivot table rendering from small in-memory caches whose results can be worked out by
 * hand. A cache gets its fields and records first, then infer_field_kinds; a table then names the
 * cache fields by index, and the rendered area is flattened into text rows for comparison.
 * Narrower tests call the aggregation, filter and axis layout functions directly. The final test
 * draws random tables and checks the value cells against Reference, a slow second implementation
 * that rescans the records for each total. Reference needs its items filled and apply_filters run
 * before it is asked for a value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "norva/model_sheet/display.hpp"
#include "norva/model_sheet/pivot/compute.hpp"
#include "norva/model_sheet/pivot/filter.hpp"

namespace norva::model {
namespace {

// Short names for the PivotItem factories, so record tables read as data. They are function
// pointers, hence b() with parentheses for a blank; some lambdas and structured bindings further
// down reuse t and b for local values.
const auto n = PivotItem::of_number;
const auto t = PivotItem::of_text;
const auto e = PivotItem::of_error;
const auto b = PivotItem::blank;

// Fields Region, Product, Qty over five records, kinds and items inferred.
PivotCache sales_cache() {
  PivotCache cache;
  cache.id = 1;
  for (const char* name : {"Region", "Product", "Qty"})
    cache.fields.push_back(new_cache_field(name));
  // East with A occurs twice, so that cell adds 10 and 1 to give 11. The region totals are East
  // 16, West 7 and North 3, which make 26.
  cache.records = CacheRecords{{t("East"), t("A"), n(10)},
                               {t("East"), t("B"), n(5)},
                               {t("West"), t("A"), n(7)},
                               {t("North"), t("B"), n(3)},
                               {t("East"), t("A"), n(1)}};
  // Runs after the records are in place, since kinds and items are taken from them.
  infer_field_kinds(cache);
  return cache;
}

// The field is an index into cache.fields, in this cache 0 for Region and 1 for Product.
AxisField axis(std::uint32_t field, PivotLayout layout = PivotLayout::compact) {
  AxisField entry;
  entry.field = field;
  entry.layout = layout;
  return entry;
}

// Sets no caption, so the expected headers, such as "Sum of Qty" or "Max of Qty", are built by the
// renderer from function and field name.
DataField sum_of(std::uint32_t field, AggFunc func = AggFunc::sum) {
  DataField data;
  data.field = field;
  data.func = func;
  return data;
}

// Row and column are the zero-based top left corner of the rendered area.
PivotTable table_on(std::uint32_t row = 0, std::uint32_t col = 0) {
  return new_pivot_table(1, "PivotTable1", 1, row, col);
}

std::string text_of(const OutputCell& cell) {
  // The view borrows the cell's own string, which outlives the formatting call. Without a stored
  // format the value falls back to its General text.
  const std::optional<std::string_view> format =
      cell.number_format ? std::optional<std::string_view>(*cell.number_format) : std::nullopt;
  return format_cell_value(cell.value, format).text();
}

// The area's rows, each cell's display text joined with "|".
std::vector<std::string> grid(const PivotOutput& output) {
  std::vector<std::string> rows;
  // Area bounds are inclusive at both ends, for rows and columns alike.
  for (std::uint32_t row = output.area.r0; row <= output.area.r1; ++row) {
    std::string line;
    for (std::uint32_t col = output.area.c0; col <= output.area.c1; ++col) {
      if (col > output.area.c0) line += "|";
      // A position without a cell adds nothing between the separators, so it looks the same as an
      // empty cell: a two-column row with no content reads "|".
      if (const OutputCell* cell = output_cell_at(output, row, col)) line += text_of(*cell);
    }
    rows.push_back(line);
  }
  return rows;
}

// Reports a failed render without stopping the test and returns an empty output, so the remaining
// cases still run. The error message is read only when the expectation fails, because gtest
// evaluates the streamed part just then.
PivotOutput rendered(const PivotTable& table, const PivotCache& cache) {
  auto output = render_pivot(table, cache);
  EXPECT_TRUE(output) << output.error().message();
  return output ? std::move(*output) : PivotOutput{};
}

using Rows = std::vector<std::string>;

TEST(PivotRender, LayoutGoldens) {
  const PivotCache cache = sales_cache();
  // Each case changes a fresh table through its callback; expected is the whole grid, header rows
  // included.
  struct Case {
    const char* what;
    std::function<void(PivotTable&)> set;
    Rows expected;
  };
  const Case cases[] = {
      {"one row field",
       [](PivotTable& p) {
         // Items come out sorted, not in record order: West is recorded before North but is listed
         // after it.
         p.rows = {axis(0)};
         p.values = {sum_of(2)};
       },
       {"Row Labels|Sum of Qty", "East|16", "North|3", "West|7", "Grand Total|26"}},
      {"two compact row fields, totals on top",
       [](PivotTable& p) {
         // Both fields share one column because the outer one is compact. The outer total sits on
         // the item's own line, so "East|16" precedes its parts 11 and 5.
         p.rows = {axis(0), axis(1)};
         p.values = {sum_of(2)};
       },
       {"Row Labels|Sum of Qty", "East|16", "A|11", "B|5", "North|3", "B|3", "West|7", "A|7",
        "Grand Total|26"}},
      {"subtotals at the bottom and a blank row",
       [](PivotTable& p) {
         // With the subtotal at the bottom, the line that opens a group carries no value and "East
         // Total" closes it. The blank row follows every group, the last one too.
         p.rows = {axis(0), axis(1)};
         p.rows[0].subtotal_bottom = true;
         p.rows[0].insert_blank_row = true;
         p.values = {sum_of(2)};
         // Turning off grand totals for columns removes the closing "Grand Total" line, the one
         // that totals down each column.
         p.options.grand_total_cols = false;
       },
       {"Row Labels|Sum of Qty", "East|", "A|11", "B|5", "East Total|16", "|", "North|", "B|3",
        "North Total|3", "|", "West|", "A|7", "West Total|7", "|"}},
      {"tabular outer field",
       [](PivotTable& p) {
         // A tabular outer field takes a column of its own and puts field names in the header. Its
         // first inner item shares its line, and the subtotal goes below the group even though
         // subtotal_bottom is not set.
         p.rows = {axis(0, PivotLayout::tabular), axis(1)};
         p.values = {sum_of(2)};
       },
       {"Region|Product|Sum of Qty", "East|A|11", "|B|5", "East Total||16", "North|B|3",
        "North Total||3", "West|A|7", "West Total||7", "Grand Total||26"}},
      {"a column field",
       [](PivotTable& p) {
         // A column field adds a second header row and a total column. Pairs with no records stay
         // empty instead of showing 0, such as West with B.
         p.rows = {axis(0)};
         p.cols = {axis(1)};
         p.values = {sum_of(2)};
       },
       {"Sum of Qty|Column Labels||", "Row Labels|A|B|Grand Total", "East|11|5|16", "North||3|3",
        "West|7||7", "Grand Total|18|8|26"}},
      {"Values on rows",
       [](PivotTable& p) {
         // Every region gets a line without a value, then one line per data field. The totals are
         // likewise split in two: the sum 26 and the count 5.
         p.rows = {axis(0)};
         p.values = {sum_of(2), sum_of(2, AggFunc::count)};
         p.options.values_in = ValuesIn::rows;
       },
       {"Row Labels|", "East|", "Sum of Qty|16", "Count of Qty|3", "North|", "Sum of Qty|3",
        "Count of Qty|1", "West|", "Sum of Qty|7", "Count of Qty|1", "Total Sum of Qty|26",
        "Total Count of Qty|5"}},
      {"Values on columns",
       [](PivotTable& p) {
         // Two data fields with values_in left alone are laid out side by side, and their captions
         // fit in the single header row.
         p.rows = {axis(0)};
         p.values = {sum_of(2), sum_of(2, AggFunc::max)};
       },
       {"Row Labels|Sum of Qty|Max of Qty", "East|16|10", "North|3|3", "West|7|7",
        "Grand Total|26|10"}},
      {"page fields: all, one, several",
       [](PivotTable& p) {
         // No set means no restriction and reads "(All)"; a set of one item shows that item's
         // label. The empty set admits no item, so the cell under "Sum of Qty" stays blank.
         p.filters = {{0, std::nullopt},
                      {1, std::set<std::uint32_t>{0}},
                      {2, std::set<std::uint32_t>{}}};
         p.values = {sum_of(2)};
       },
       {"Region|(All)", "Product|A", "Qty|(Multiple Items)", "|", "Sum of Qty|", "|"}},
      {"only a page field",
       [](PivotTable& p) { p.filters = {{0, std::nullopt}}; },
       {"Region|(All)", "|", "|", "|"}},
  };
  for (const Case& c : cases) {
    // A new table for each case keeps one callback's settings out of the next.
    PivotTable table = table_on();
    c.set(table);
    EXPECT_EQ(grid(rendered(table, cache)), c.expected) << c.what;
  }
}

TEST(PivotRender, PlaceholderRawXmlAndLimits) {
  const PivotCache cache = sales_cache();
  // A table with no fields at all still occupies a placeholder of 18 rows by 3 columns, 54 cells,
  // starting at its anchor (2, 1).
  PivotTable empty = table_on(2, 1);
  const PivotOutput placeholder = rendered(empty, cache);
  EXPECT_EQ(placeholder.area, (CellRect{2, 1, 19, 3}));
  EXPECT_EQ(placeholder.cells.size(), 54u);

  PivotTable raw = table_on();
  // A table kept as raw XML is not laid out from fields; it takes its stored location as its area.
  // Rows 3 to 4 and columns 3 to 5 give 6 cells.
  raw.raw = RawPivotXml{"unsupported", "<x/>", std::nullopt};
  raw.location = {3, 3, 4, 5};
  const PivotOutput kept = rendered(raw, cache);
  EXPECT_EQ(kept.area, raw.location);
  EXPECT_EQ(kept.cells.size(), 6u);
  // A stored location the size of the sheet is refused, not allocated.
  raw.location = {0, 0, formula::kLastRow, formula::kLastCol};
  const auto sheet_sized = render_pivot(raw, cache);
  ASSERT_FALSE(sheet_sized);
  EXPECT_EQ(sheet_sized.error().message(), "invalid pivot table: the pivot table is too large");
  // An inverted rectangle, first row 5 after last row 2, must also be refused.
  raw.location = {5, 0, 2, 0};
  EXPECT_FALSE(render_pivot(raw, cache));

  // Builds a cache with exactly the given numbers of row and column items without a record for
  // every pair. The longer side sets the record count and the remainder wraps the shorter one:
  // 1,997 and 998 need just 1,997 records.
  auto wide_cache = [](std::uint32_t rows, std::uint32_t cols) {
    PivotCache big;
    big.id = 1;
    big.fields = {new_cache_field("R"), new_cache_field("C"), new_cache_field("V")};
    for (std::uint32_t i = 0; i < std::max(rows, cols); ++i)
      big.records.push_back({n(i % rows), n(i % cols), n(1)});
    infer_field_kinds(big);
    return big;
  };
  PivotTable big = table_on();
  big.rows = {axis(0)};
  big.cols = {axis(1)};
  big.values = {sum_of(2)};
  // Two header rows, the row items and a grand total line; a label column, the column items
  // and a grand total column: 2,000 × 1,000 renders, 2,001 × 1,000 does not.
  const auto fits = render_pivot(big, wide_cache(1997, 998));
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->area, (CellRect{0, 0, 1999, 999}));
  const auto too_large = render_pivot(big, wide_cache(1998, 998));
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error().message(), "invalid pivot table: the pivot table is too large");
  // Nine rows from row 1,048,568 reach one past the last row; from one row higher they fit.
  PivotTable low = table_on(1'048'567, 0);
  low.rows = {axis(0), axis(1)};
  low.values = {sum_of(2)};
  EXPECT_TRUE(render_pivot(low, cache));
  // Only the corner of the stored location counts here: it spans one cell, yet the nine lines are
  // still measured from it. Zero-based row 1,048,568 plus 8 gives 1,048,576, while the last valid
  // index is 1,048,575.
  low.location = {1'048'568, 0, 1'048'568, 0};
  const auto off_sheet = render_pivot(low, cache);
  ASSERT_FALSE(off_sheet);
  EXPECT_EQ(off_sheet.error().message(),
            "invalid pivot table: the pivot table does not fit on the sheet");
}

TEST(PivotAggregation, FunctionsOverAwkwardValues) {
  struct Case {
    std::vector<PivotItem> values;
    AggFunc func;
    std::string expected;  // the value's General text
  };
  // Texts are counted but supply no numbers, so a sum or maximum gives 0 while an average has
  // nothing to divide by.
  const std::vector<PivotItem> texts = {t("a"), t("b")};
  // The error takes over the sum, yet it is one of the 3 values counted and is left out of the 2
  // numbers.
  const std::vector<PivotItem> with_error = {n(1), n(2), e("#N/A")};
  // Some results are less obvious. Blanks alone give an empty value, not a count of 0, and an
  // unknown error text turns into #N/A. The variance of 2, 4 and 9 has mean 5 and squared
  // deviations 9, 1 and 16, so 26 / 2 = 13. Distinct counting ignores letter case and blanks,
  // leaving "a" and 1. Two values of 1e308 overflow a double and give #NUM!.
  const Case cases[] = {
      {texts, AggFunc::sum, "0"},
      {texts, AggFunc::count, "2"},
      {texts, AggFunc::average, "#DIV/0!"},
      {texts, AggFunc::max, "0"},
      {{b(), b()}, AggFunc::count, ""},
      {with_error, AggFunc::sum, "#N/A"},
      {with_error, AggFunc::count, "3"},
      {with_error, AggFunc::count_nums, "2"},
      {{n(1), e("oops")}, AggFunc::sum, "#N/A"},
      {{n(4)}, AggFunc::std_dev, "#DIV/0!"},
      {{n(4)}, AggFunc::std_dev_p, "0"},
      {{n(2), n(4), n(9)}, AggFunc::var, "13"},
      {{n(2), n(4)}, AggFunc::product, "8"},
      {{t("a"), t("A"), n(1), n(1), b()}, AggFunc::distinct_count, "2"},
      {{n(1e308), n(1e308)}, AggFunc::sum, "#NUM!"},
  };
  for (const Case& c : cases) {
    PivotCache cache;
    cache.fields = {new_cache_field("V")};
    for (const PivotItem& value : c.values)
      cache.records.push_back(std::vector<PivotItem>{value});
    infer_field_kinds(cache);
    PivotTable table = table_on();
    table.values = {sum_of(0, c.func)};
    const AggregationContext context = aggregate_pivot(table, cache);
    // The table has neither axes nor filters, so the surviving records are the complete list of
    // values.
    const formula::Value value = aggregate_values(context, context.surviving, 0, c.func, 0);
    // The function is printed as a number on failure, since a scoped enum has no stream output of
    // its own.
    EXPECT_EQ(format_cell_value(value, std::nullopt).text(), c.expected)
        << static_cast<int>(c.func) << " over " << c.values.size();
  }
}

// The value column of a one-field table, items then the grand total.
Rows value_column(const PivotOutput& output) {
  Rows body;
  const Rows rows = grid(output);
  // Starts at 1 to skip the header row. Each line is cut after its first "|", so item labels must
  // not contain that character.
  for (std::size_t row = 1; row < rows.size(); ++row)
    body.push_back(rows[row].substr(rows[row].find('|') + 1));
  return body;
}

TEST(PivotShowAs, ModesOverSiblings) {
  PivotCache cache;
  cache.id = 1;
  cache.fields = {new_cache_field("Item"), new_cache_field("V")};
  // The tie between b and c shows how ranks treat equal values; the total is 24.
  cache.records = CacheRecords{{t("a"), n(5)}, {t("b"), n(9)}, {t("c"), n(9)}, {t("d"), n(1)}};
  infer_field_kinds(cache);
  struct Case {
    ShowAs show;
    Rows body;
  };
  // Tied values share a rank and the next one skips: 9 and 9 are first, so 5 is third. The first
  // item has no previous one and gets no difference; the last gets 1 - 9 = -8. Percentages of item
  // 0 divide by 5, so 9 gives 180%. With a single row field the parent is the grand total, hence 5
  // / 24 = 20.83% in both modes. The index of a is 5 * 24 / (24 * 5) = 1. Modes that need an item
  // leave the grand total line empty.
  const Case cases[] = {
      {{ShowAsMode::rank, 0, {}}, {"3", "1", "1", "4", ""}},
      {{ShowAsMode::rank_ascending, 0, {}}, {"2", "3", "3", "1", ""}},
      {{ShowAsMode::running_total, 0, {}}, {"5", "14", "23", "24", ""}},
      {{ShowAsMode::difference_from, 0, {BaseItem::Kind::previous, 0}}, {"", "4", "0", "-8", ""}},
      {{ShowAsMode::percent_of, 0, {BaseItem::Kind::item, 0}},
       {"100.00%", "180.00%", "180.00%", "20.00%", ""}},
      {{ShowAsMode::percent_of_total, 0, {}},
       {"20.83%", "37.50%", "37.50%", "4.17%", "100.00%"}},
      {{ShowAsMode::percent_of_parent, 0, {}},
       {"20.83%", "37.50%", "37.50%", "4.17%", "100.00%"}},
      {{ShowAsMode::index, 0, {}}, {"1", "1", "1", "1", "1"}},
  };
  for (const Case& c : cases) {
    PivotTable table = table_on();
    table.rows = {axis(0)};
    table.values = {sum_of(1)};
    table.values[0].show_as = c.show;
    EXPECT_EQ(value_column(rendered(table, cache)), c.body) << static_cast<int>(c.show.mode);
  }

  // A running total meets an error and keeps it.
  PivotCache failing = cache;
  failing.records = CacheRecords{{t("a"), n(10)}, {t("b"), e("#VALUE!")}, {t("c"), n(5)}};
  // The copied cache still holds the kinds and items of the old records, so they are inferred
  // again after the replacement.
  infer_field_kinds(failing);
  PivotTable table = table_on();
  table.rows = {axis(0)};
  table.values = {sum_of(1)};
  table.values[0].show_as = {ShowAsMode::running_total, 0, {}};
  EXPECT_EQ(value_column(rendered(table, failing)), (Rows{"10", "#VALUE!", "#VALUE!", ""}));
}

TEST(PivotFilters, LabelDateValueAndTop) {
  struct Case {
    PivotFilter filter;
    PivotItem item;
    std::string label;
    bool passes;
  };
  // A wildcard pattern must match the whole label, ignoring case, and "?" stands for exactly one
  // character. The number 9 is not greater than "10", but the text "9" is. A blank is matched
  // through its "(blank)" label, and reversed "between" bounds are not swapped. Dates compare by
  // whole day: 45000.2 equals 45000.75, and 45000.9 is not after 45000.
  const Case cases[] = {
      {LabelFilter{PivotLabelOp::equal, "north*", ""}, t("Northeast"), "Northeast", true},
      {LabelFilter{PivotLabelOp::equal, "north*", ""}, t("South north"), "South north", false},
      {LabelFilter{PivotLabelOp::equal, "a?c", ""}, t("ABC"), "ABC", true},
      {LabelFilter{PivotLabelOp::equal, "a?c", ""}, t("ac"), "ac", false},
      {LabelFilter{PivotLabelOp::greater, "10", ""}, n(11), "11", true},
      {LabelFilter{PivotLabelOp::greater, "10", ""}, n(9), "9", false},
      {LabelFilter{PivotLabelOp::greater, "10", ""}, t("9"), "9", true},
      {LabelFilter{PivotLabelOp::contains, "blank", ""}, b(), "(blank)", true},
      {LabelFilter{PivotLabelOp::between, "b", "a"}, t("b"), "b", false},
      {DateFilter{PivotDateOp::equal, 45000.75, 0}, n(45000.2), "", true},
      {DateFilter{PivotDateOp::after, 45000, 0}, n(45000.9), "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pivot_filter_matches(c.filter, c.item, c.label), c.passes) << c.label;

  // Pairs each value with its position, so the expected lists below are positions in the input.
  auto entries = [](std::vector<double> values) {
    std::vector<std::pair<std::uint32_t, formula::Value>> out;
    for (std::uint32_t i = 0; i < values.size(); ++i) {
      const formula::Value value(values[i]);
      out.emplace_back(i, value);
    }
    return out;
  };
  using Items = std::vector<std::uint32_t>;
  // The second place is held by an 8, so the other 8 is kept with it and three items pass a top 2.
  EXPECT_EQ(select_top_items(entries({10, 8, 8, 5}), false, 2, PivotTopBy::items),
            (Items{0, 1, 2}));
  // The percentage is reached by adding items from the largest down: 60 of 100 already covers 50%.
  EXPECT_EQ(select_top_items(entries({60, 30, 10}), false, 50, PivotTopBy::percent), (Items{0}));
  // 40 falls short of 50, and the next 30 brings the sum to 70. The remaining item is dropped
  // although it ties with the last one taken, unlike in a count of items.
  EXPECT_EQ(select_top_items(entries({40, 30, 30}), false, 50, PivotTopBy::percent),
            (Items{0, 1}));
  // With the bottom flag set the smallest value wins, here the 1 at position 1.
  EXPECT_EQ(select_top_items(entries({4, 1, 3}), true, 1, PivotTopBy::items), (Items{1}));
  EXPECT_TRUE(select_top_items(entries({4}), false, 0, PivotTopBy::items).empty());

  // A value filter on the inner field is decided per outer item.
  const PivotCache cache = sales_cache();
  PivotTable table = table_on();
  table.rows = {axis(0), axis(1)};
  // Keeps pairs whose sum is above 6: East with A has 11 and West with A has 7. Product B is
  // dropped although it adds up to 8 over all regions, since its parts are 5 and 3. North loses
  // its only line and disappears, and the totals are taken again from what remains: 11 + 7 = 18.
  table.rows[1].filter = ValueFilter{PivotValueOp::greater, 0, 6, 0};
  table.values = {sum_of(2)};
  EXPECT_EQ(grid(rendered(table, cache)),
            (Rows{"Row Labels|Sum of Qty", "East|11", "A|11", "West|7", "A|7", "Grand Total|18"}));
}

TEST(PivotAxis, LayoutOffsetsIndentsAndFlags) {
  PivotTable table = table_on();
  // Where a field is placed depends on the layout of the one before it. The second shares the
  // compact first column and is indented by 1; the third follows a tabular field, so it moves to
  // the next column with no indent.
  table.rows = {axis(0), axis(1, PivotLayout::tabular), axis(2)};
  AxisPlan plan = layout_axis(table, true, false);
  EXPECT_EQ(plan.offsets, (std::vector<std::uint32_t>{0, 0, 1}));
  EXPECT_EQ(plan.indents, (std::vector<std::uint8_t>{0, 1, 0}));

  table.rows = {axis(0), axis(1)};
  table.values = {sum_of(2), sum_of(2)};
  table.options.values_in = ValuesIn::rows;
  // Position 0 puts the Values slot ahead of both fields, so the plan has three slots.
  table.options.values_position = 0;
  // The indent adds up per level but is held in 8 bits: 0, 200, then 400 capped at 255 instead of
  // wrapping round to 144.
  table.options.compact_rows_indent = 200;
  plan = layout_axis(table, true, false);
  EXPECT_TRUE(plan.slots[0].values);
  EXPECT_EQ(plan.indents, (std::vector<std::uint8_t>{0, 200, 255}));
  EXPECT_EQ(plan.field_follows, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(plan.values_follows, (std::vector<bool>{false, false, false}));
  // A position beyond the number of fields is clamped to the end, which makes Values the last of
  // the three slots.
  table.options.values_position = 7;
  plan = layout_axis(table, true, false);
  EXPECT_TRUE(plan.slots[2].values);
  EXPECT_EQ(plan.values_follows, (std::vector<bool>{true, true, false}));
}

// A reference written from the definitions: records by path, values by function, every show-as
// mode by asking the cells it reads, ranks and running totals by asking every sibling.
struct Reference {
  // Both are borrowed, so the cache and the table must outlive the reference.
  const PivotCache& cache;
  const PivotTable& table;
  // Item numbers indexed by field, then by record. The caller must fill it for every field before
  // apply_filters reads it.
  std::vector<RecordItems> items;
  // One flag per record, empty until apply_filters runs. The lookups index it unchecked, so that
  // call has to come first.
  std::vector<bool> alive;

  bool survives(std::uint32_t record) const { return alive[record]; }

  // Hidden items first, then each filter of the row fields and then of the column fields in
  // turn over what the ones before it left.
  void apply_filters() {
    alive.assign(cache.records.size(), true);
    // Hidden items of both axes go before any filter, because value and top filters compare totals
    // of the records still alive.
    for (const auto* axis : {&table.rows, &table.cols}) {
      for (const AxisField& entry : *axis) {
        for (std::uint32_t r = 0; r < alive.size(); ++r) {
          if (entry.hidden_items.contains(items[entry.field][r])) alive[r] = false;
        }
      }
    }
    for (const auto* axis : {&table.rows, &table.cols}) {
      for (std::size_t at = 0; at < axis->size(); ++at) {
        const AxisField& entry = (*axis)[at];
        // The parents are the fields further out on the same axis. A column field is therefore
        // grouped without regard to the row fields, and the first field of an axis has no parents.
        if (entry.filter) narrow(*entry.filter, entry.field, {axis->begin(), axis->begin() + at});
      }
    }
  }
  // Label and date filters judge a record by its own item. Value and top filters judge a group's
  // total, then drop all the records of a failing group at once.
  void narrow(const PivotFilter& filter, std::uint32_t field, std::vector<AxisField> parents) {
    const CacheField& cache_field = cache.fields[field];
    if (std::holds_alternative<LabelFilter>(filter) || std::holds_alternative<DateFilter>(filter)) {
      for (std::uint32_t r = 0; r < alive.size(); ++r) {
        const std::uint32_t item = items[field][r];
        // Uses the library's own matcher, so the random test checks how the filter is applied; the
        // matching rules themselves are covered by the filter table above.
        if (!pivot_filter_matches(filter, cache_field.shared_items[item],
                                  field_item_label(cache_field, item)))
          alive[r] = false;
      }
      return;
    }
    // Groups by the parents' items and the field's item, their records, in record order.
    std::map<std::vector<std::uint32_t>, std::vector<std::uint32_t>> groups;
    for (std::uint32_t r = 0; r < alive.size(); ++r) {
      // Records dropped earlier must not add to the totals, nor form groups of their own.
      if (!alive[r]) continue;
      std::vector<std::uint32_t> key;
      for (const AxisField& parent : parents)
        key.push_back(items[parent.field][r]);
      key.push_back(items[field][r]);
      groups[key].push_back(r);
    }
    std::set<std::vector<std::uint32_t>> passed;
    if (const auto* value_filter = std::get_if<ValueFilter>(&filter)) {
      const double v = value_filter->value, w = value_filter->value2;
      for (const auto& [key, records] : groups) {
        const formula::Value total = aggregate(records, table.values[value_filter->data]);
        // An empty or error total fails whatever the operator, not_equal included.
        if (!total.is_number()) continue;
        const double x = total.number();
        bool holds = false;
        switch (value_filter->op) {
          case PivotValueOp::equal: holds = x == v; break;
          case PivotValueOp::not_equal: holds = x != v; break;
          case PivotValueOp::greater: holds = x > v; break;
          case PivotValueOp::greater_or_equal: holds = x >= v; break;
          case PivotValueOp::less: holds = x < v; break;
          case PivotValueOp::less_or_equal: holds = x <= v; break;
          // Value bounds may come in either order, so between 6 and 2 accepts 2 to 6. The label
          // filter's "between" does not do this.
          case PivotValueOp::between: holds = std::min(v, w) <= x && x <= std::max(v, w); break;
          case PivotValueOp::not_between: holds = x < std::min(v, w) || x > std::max(v, w); break;
        }
        if (holds) passed.insert(key);
      }
    } else {
      const auto& top = std::get<TopFilter>(filter);
      std::map<std::vector<std::uint32_t>, std::vector<std::pair<std::uint32_t, formula::Value>>>
          by_parent;
      for (const auto& [key, records] : groups) {
        // The last element of the key is the item and the rest is its parent path, so items
        // compete only with siblings under the same parent. A top 1 on Product keeps a product for
        // each region, not one overall.
        by_parent[{key.begin(), key.end() - 1}].emplace_back(
            key.back(), aggregate(records, table.values[top.data]));
      }
      for (const auto& [parent, entries] : by_parent) {
        for (std::uint32_t item : select_top_items(entries, top.bottom, top.count, top.by)) {
          std::vector<std::uint32_t> key = parent;
          key.push_back(item);
          passed.insert(key);
        }
      }
    }
    // Groups hold live records only, so clearing the failing ones leaves exactly those that
    // passed.
    for (const auto& [key, records] : groups) {
      if (passed.contains(key)) continue;
      for (std::uint32_t r : records)
        alive[r] = false;
    }
  }
  // Returns the surviving records that match every field and item pair in the path, in record
  // order. An empty path matches all survivors, which is how grand totals are requested.
  std::vector<std::uint32_t> matching(const ItemPath& path) const {
    std::vector<std::uint32_t> out;
    for (std::uint32_t r = 0; r < cache.records.size(); ++r) {
      bool all = survives(r);
      for (const auto& [f, i] : path)
        all = all && items[f][r] == i;
      if (all) out.push_back(r);
    }
    return out;
  }
  formula::Value value(const ItemPath& path, const DataField& data) const {
    return aggregate(matching(path), data);
  }
  // Sum of a field over the records as a calculated field reads it: no value counts as 0.
  formula::Value field_sum(const std::vector<std::uint32_t>& records, std::uint32_t field) const {
    // The function is left at DataField's default, which has to be the sum for this to hold. V and
    // W have no formula themselves, so the call back into aggregate ends there.
    DataField sum;
    sum.field = field;
    const formula::Value total = aggregate(records, sum);
    return total.is_empty() ? formula::Value(0.0) : total;
  }
  formula::Value aggregate(const std::vector<std::uint32_t>& records, const DataField& data) const {
    // A calculated field ignores the chosen function and works on sums, not record by record. With
    // V of 1 and 3 and W of 2 and 2, V/W gives 4 / 4 = 1, not 0.5 + 1.5.
    if (const std::optional<std::string>& formula = cache.fields[data.field].formula) {
      // Must come before the sums, which would turn an absence of records into zeros and then into
      // #DIV/0! or 0.
      if (records.empty()) return {};
      // The formulas the generator writes: V/W and V*2-W.
      const formula::Value v = field_sum(records, 3);
      const formula::Value w = field_sum(records, 4);
      // V is checked before W, so when both sums are errors the one from V is shown.
      if (v.is_error()) return v;
      if (!v.is_number()) return formula::Value(formula::ErrorKind::Value);
      const bool ratio = *formula == "V/W";
      if (w.is_error()) return w;
      if (!w.is_number()) return formula::Value(formula::ErrorKind::Value);
      // A zero W matters for the ratio alone; V*2-W simply subtracts it.
      if (ratio && w.number() == 0) return formula::Value(formula::ErrorKind::Div0);
      const double x = ratio ? v.number() / w.number() : v.number() * 2 - w.number();
      return std::isfinite(x) ? formula::Value(x) : formula::Value(formula::ErrorKind::Num);
    }
    std::vector<double> numbers;
    std::size_t count = 0;
    std::optional<formula::Value> error;
    ItemKeySet distinct;
    for (std::uint32_t r : records) {
      const PivotItem item = cache.records.item(r, data.field);
      // Blanks are skipped before counting, so they affect neither the counts nor the distinct
      // keys.
      if (item.kind == PivotItem::Kind::blank) continue;
      ++count;
      distinct.insert(item_key(item));
      if (item.kind == PivotItem::Kind::number) numbers.push_back(item.number);
      // Only the first error in record order is kept, and it becomes the result of the functions
      // that fail on errors.
      if (item.kind == PivotItem::Kind::error && !error) error = cache_item_value(item);
    }
    // Records that hold nothing but blanks give an empty value, even for the count functions.
    if (count == 0) return {};
    const double k = static_cast<double>(numbers.size());
    double sum = 0, product = 1;
    for (double x : numbers) {
      sum += x;
      product *= x;
    }
    const double ss = sum_of_squared_deviations(numbers).first;
    auto finite = [](double x) {
      return std::isfinite(x) ? formula::Value(x) : formula::Value(formula::ErrorKind::Num);
    };
    // The three counts return before the error is looked at, because an error is a value to count,
    // not a failure.
    switch (data.func) {
      case AggFunc::count:
        return formula::Value(static_cast<double>(count));
      case AggFunc::count_nums:
        return formula::Value(k);
      case AggFunc::distinct_count:
        return formula::Value(static_cast<double>(distinct.size()));
      default:
        break;
    }
    if (error) return *error;
    const formula::Value div0(formula::ErrorKind::Div0);
    switch (data.func) {
      case AggFunc::sum:
        return finite(sum);
      case AggFunc::average:
        return numbers.empty() ? div0 : finite(sum / k);
      case AggFunc::max:
        // Texts without any number give 0 for maximum, minimum and product, whereas the average
        // above gives #DIV/0!.
        return numbers.empty() ? 0.0 : *std::ranges::max_element(numbers);
      case AggFunc::min:
        return numbers.empty() ? 0.0 : *std::ranges::min_element(numbers);
      case AggFunc::product:
        return numbers.empty() ? 0.0 : finite(product);
      case AggFunc::var:
        // The sample forms divide by k - 1 and need two numbers. The population forms below need
        // one, so a lone 4 has deviation 0.
        return k < 2 ? div0 : finite(ss / (k - 1));
      case AggFunc::std_dev:
        return k < 2 ? div0 : finite(std::sqrt(ss / (k - 1)));
      case AggFunc::var_p:
        return k < 1 ? div0 : finite(ss / k);
      default:
        return k < 1 ? div0 : finite(std::sqrt(ss / k));
    }
  }
  // Lists the field's items that have a surviving record anywhere in the table, in the order
  // field_items gives. Ranks, running totals and previous or next bases use this list, so a
  // sibling can be present here and still be empty in the cell at hand.
  std::vector<std::uint32_t> present(std::uint32_t field) const {
    std::vector<std::uint32_t> out;
    for (std::uint32_t item : field_items(table, cache.fields, field)) {
      if (!matching({{field, item}}).empty()) out.push_back(item);
    }
    return out;
  }
  // The shown value of the cell whose row line has the pairs of `path` on row fields and whose
  // column line has the rest.
  formula::Value shown(const ItemPath& path, const DataField& data) const {
    const formula::Value v = value(path, data);
    const ShowAs& show = data.show_as;
    const std::uint32_t f = show.base_field;
    // The pairs keep their order, outer field first. Dropping the last pair of either part
    // therefore gives the parent on that axis.
    ItemPath row_path, col_path;
    for (const auto& pair : path) {
      const bool on_rows = std::ranges::any_of(
          table.rows, [&](const AxisField& axis) { return axis.field == pair.first; });
      (on_rows ? row_path : col_path).push_back(pair);
    }
    auto total = [&](const ItemPath& p) { return value(p, data); };
    auto join = [](ItemPath a, const ItemPath& b) {
      a.insert(a.end(), b.begin(), b.end());
      return a;
    };
    const formula::Value div0(formula::ErrorKind::Div0);
    auto number_or_num = [](double x) {
      return std::isfinite(x) ? formula::Value(x) : formula::Value(formula::ErrorKind::Num);
    };
    // The order of the checks decides what is shown: an empty value stays empty, its own error
    // beats the total's, and an empty or zero total gives #DIV/0!.
    auto divided = [&](const formula::Value& x, const formula::Value& t) -> formula::Value {
      if (x.is_empty()) return {};
      if (x.is_error()) return x;
      if (!t.is_number()) return t.is_error() ? t : div0;
      if (!x.is_number() || t.number() == 0) return div0;
      return number_or_num(x.number() / t.number());
    };
    // Stands in where there is no parent to divide by, as on a grand total line: 1 for a nonzero
    // number and #DIV/0! for zero.
    auto own_ratio = [&]() -> formula::Value {
      if (v.is_empty() || v.is_error()) return v;
      if (v.is_number() && v.number() != 0) return number_or_num(v.number() / v.number());
      return div0;
    };
    // Not found on lines that do not reach the base field, such as grand totals or the subtotals
    // of a field further out.
    const auto own = std::ranges::find_if(path, [&](const auto& pair) { return pair.first == f; });
    // Reads the same cell with the base field's item exchanged and the other pairs untouched.
    auto moved = [&](std::uint32_t item) {
      ItemPath p = path;
      for (auto& pair : p) {
        if (pair.first == f) pair.second = item;
      }
      return value(p, data);
    };
    // The base item's value; none for no base, the own value's path for the base itself.
    enum class Base { none, own, other };
    auto base_of = [&]() -> std::pair<Base, formula::Value> {
      if (own == path.end()) return {Base::none, {}};
      std::optional<std::uint32_t> base;
      // A fixed base item is taken without checking that it is present. If it has no surviving
      // records, its value is simply empty.
      if (show.base_item.kind == BaseItem::Kind::item) {
        base = show.base_item.item;
      } else {
        const std::vector<std::uint32_t> siblings = present(f);
        const auto at = std::ranges::find(siblings, own->second);
        // The first sibling has no previous and the last has no next; the base then stays unset
        // and the cell counts as having none.
        if (at != siblings.end()) {
          if (show.base_item.kind == BaseItem::Kind::previous && at != siblings.begin())
            base = *(at - 1);
          if (show.base_item.kind == BaseItem::Kind::next && at + 1 != siblings.end())
            base = *(at + 1);
        }
      }
      if (!base) return {Base::none, {}};
      // Reached for a fixed base only, since a previous or next sibling is a different item.
      if (*base == own->second) return {Base::own, {}};
      return {Base::other, moved(*base)};
    };
    auto running = [&]() -> formula::Value {
      // An empty cell shows no running total, even when earlier siblings have values.
      if (own == path.end() || v.is_empty()) return {};
      double sum = 0;
      for (std::uint32_t j : present(f)) {
        const formula::Value s = moved(j);
        // An error up to and including the cell's own item is passed on. Later ones do no harm,
        // because the loop stops at that item.
        if (s.is_error()) return s;
        if (s.is_number()) sum += s.number();
        if (j == own->second) break;
      }
      return number_or_num(sum);
    };
    switch (show.mode) {
      case ShowAsMode::normal:
        return v;
      case ShowAsMode::percent_of_total:
        return divided(v, total({}));
      case ShowAsMode::percent_of_row:
        return divided(v, total(row_path));
      case ShowAsMode::percent_of_column:
        return divided(v, total(col_path));
      case ShowAsMode::percent_of_parent:
        if (row_path.empty()) return own_ratio();
        // Removes the innermost row pair and keeps the column pairs. East with A is 11 of East's
        // 16, or 68.75%.
        return divided(v, total(join(ItemPath(row_path.begin(), row_path.end() - 1), col_path)));
      case ShowAsMode::percent_of_parent_column:
        if (col_path.empty()) return own_ratio();
        return divided(v, total(join(ItemPath(col_path.begin(), col_path.end() - 1), row_path)));
      case ShowAsMode::percent_of_parent_total: {
        // Cuts the path just after the base field's pair, giving the total for that item; yields
        // nothing if the field is not on this part.
        auto through = [&](const ItemPath& p) -> std::optional<ItemPath> {
          for (std::size_t k = 0; k < p.size(); ++k) {
            if (p[k].first == f) return ItemPath(p.begin(), p.begin() + k + 1);
          }
          return std::nullopt;
        };
        const auto in_row = through(row_path);
        const auto in_col = through(col_path);
        // The field sits on one axis at most, so equal answers mean that neither part reaches it,
        // and the cell is empty.
        if (in_row.has_value() == in_col.has_value()) return {};
        return divided(v, total(in_row ? join(*in_row, col_path) : join(*in_col, row_path)));
      }
      case ShowAsMode::difference_from: {
        const auto [kind, b] = base_of();
        // A base item compared with itself is left empty here, while percent_of shows 1 for it.
        if (kind != Base::other || v.is_empty()) return {};
        if (v.is_error()) return v;
        if (b.is_error()) return b;
        if (!v.is_number()) return {};
        // An empty base counts as 0, so the difference is then the value itself.
        return number_or_num(v.number() - (b.is_number() ? b.number() : 0));
      }
      case ShowAsMode::percent_of: {
        const auto [kind, b] = base_of();
        if (kind == Base::none) return {};
        // The base item shows 100% of itself for any value that is not empty, even zero or an
        // error.
        if (kind == Base::own) return v.is_empty() ? formula::Value() : formula::Value(1.0);
        if (v.is_empty()) return {};
        // Comes before the check of the value's own error, so an error measured against an empty
        // base shows #N/A.
        if (b.is_empty()) return formula::Value(formula::ErrorKind::NA);
        if (v.is_error()) return v;
        if (b.is_error()) return b;
        if (v.is_number() && b.is_number() && b.number() != 0)
          return number_or_num(v.number() / b.number());
        return div0;
      }
      case ShowAsMode::percent_difference_from: {
        const auto [kind, b] = base_of();
        if (kind != Base::other || v.is_empty()) return {};
        // Here the value's own error comes first, the reverse of percent_of, and an empty base
        // gives #NULL!.
        if (v.is_error()) return v;
        if (b.is_empty()) return formula::Value(formula::ErrorKind::Null);
        if (b.is_error()) return b;
        if (v.is_number() && b.is_number() && b.number() != 0)
          return number_or_num((v.number() - b.number()) / b.number());
        return div0;
      }
      case ShowAsMode::running_total:
        return running();
      case ShowAsMode::percent_running_total: {
        const formula::Value r = running();
        if (r.is_empty()) return r;
        // The divisor drops the base field's pair and keeps the others, so for sums the last
        // sibling reaches 100%.
        ItemPath without;
        for (const auto& pair : path) {
          if (pair.first != f) without.push_back(pair);
        }
        return divided(r, total(without));
      }
      case ShowAsMode::rank:
      case ShowAsMode::rank_ascending: {
        if (own == path.end()) return {};
        // Empty and error cells show themselves instead of a rank.
        if (!v.is_number()) return v;
        const bool ascending = show.mode == ShowAsMode::rank_ascending;
        double ahead = 0;
        for (std::uint32_t j : present(f)) {
          const formula::Value s = moved(j);
          // The strict comparison lets ties share a rank: among 5, 9, 9 and 1, both nines have
          // nothing ahead and rank 1, and 5 has two ahead and ranks 3.
          if (s.is_number() && (ascending ? s.number() < v.number() : s.number() > v.number()))
            ++ahead;
        }
        return formula::Value(ahead + 1);
      }
      case ShowAsMode::index: {
        // The index is value * grand total / (row total * column total). For East with A that is
        // 11 * 26 / (16 * 18), about 0.99. A column total that is not a number is ruled out before
        // the other two totals are looked at.
        const formula::Value columns = total(col_path);
        if (v.is_empty()) return v;
        if (!columns.is_number()) return v.is_error() ? v : div0;
        const formula::Value grand = total({});
        const formula::Value rows = total(row_path);
        if (v.is_number() && grand.is_number() && rows.is_number()) {
          const double p = columns.number() * rows.number();
          if (p == 0) return div0;
          return number_or_num(v.number() * grand.number() / p);
        }
        return v.is_error() ? v : div0;
      }
    }
    return v;
  }
};

// Seven draws in ten are quarters from 0 to 12.25, which a double holds exactly, so adding them in
// another order gives the same sum. The rest are blanks, texts, small whole numbers and a few
// errors; narrow ranges make repeated items likely.
PivotItem random_item(std::mt19937& random, std::uint32_t distinct) {
  switch (random() % 10) {
    case 0:
      return b();
    case 1:
      return t("t" + std::to_string(random() % distinct));
    case 2:
      return random() % 3 == 0 ? e("#DIV/0!") : n(static_cast<double>(random() % 7));
    default:
      return n(static_cast<double>(random() % 50) / 4);
  }
}

TEST(PivotRender, RandomTablesEqualTheReference) {
  // The fixed seed repeats the same rounds with the same build, so the round number in a failure
  // message is enough to find the table again.
  std::mt19937 random(20261219);
  int filled = 0;
  for (int round = 0; round < 200; ++round) {
    PivotCache cache;
    cache.id = 1;
    for (const char* name : {"A", "B", "C", "V", "W"})
      cache.fields.push_back(new_cache_field(name));
    const std::size_t records = 1 + random() % 60;
    for (std::size_t r = 0; r < records; ++r) {
      std::vector<PivotItem> record;
      // The axis fields A, B and C get widening text ranges of 3, 4 and 5; V and W follow as
      // fields 3 and 4.
      for (std::uint32_t f = 0; f < 3; ++f)
        record.push_back(random_item(random, 3 + f));
      record.push_back(random_item(random, 4));
      record.push_back(random_item(random, 4));
      cache.records.push_back(record);
    }
    // Added after the records, which hold five items each, so the calculated field has index 5 and
    // no stored values. Its two formulas are the ones Reference::aggregate can work out.
    CacheField calculated = new_cache_field("R");
    calculated.formula = random() % 2 == 0 ? "V/W" : "V*2-W";
    cache.fields.push_back(std::move(calculated));
    infer_field_kinds(cache);
    // Starting away from the sheet's corner means that a mix-up of sheet and table positions would
    // show.
    PivotTable table = table_on(1, 1);
    const auto layout = static_cast<PivotLayout>(random() % 3);
    table.rows = {axis(0, layout), axis(1, layout)};
    table.cols = {axis(2)};
    // A mix of an exact text, wildcards, a number and the labels of a blank and an error, the last
    // in lower case.
    const char* labels[] = {"t1", "t*", "?2", "2", "(blank)", "#div/0!"};
    for (AxisField* field : {&table.rows[0], &table.rows[1], &table.cols[0]}) {
      // Refers to one of the two data fields that are added further down, so the table must end up
      // with both before it is rendered.
      const std::uint32_t data = static_cast<std::uint32_t>(random() % 2);
      const double x = static_cast<double>(random() % 12) - 2;
      const double y = static_cast<double>(random() % 12) - 2;
      // Half of the draws leave the field without a filter; otherwise too few records would
      // survive several filters together.
      switch (random() % 8) {
        case 0:
          field->filter = LabelFilter{static_cast<PivotLabelOp>(random() % 14),
                                      labels[random() % 6], labels[random() % 6]};
          break;
        case 1:
          field->filter = DateFilter{static_cast<PivotDateOp>(random() % 6), x / 4, y / 4};
          break;
        case 2:
          field->filter = ValueFilter{static_cast<PivotValueOp>(random() % 8), data, x, y};
          break;
        case 3:
          // Counts of 0.5, 1.5 and 2.5 exercise fractional limits.
          field->filter = TopFilter{data, random() % 2 == 0, static_cast<double>(random() % 3) + 0.5,
                                    static_cast<PivotTopBy>(random() % 3)};
          break;
        default:
          break;
      }
    }
    table.rows[0].subtotal_bottom = random() % 2 == 0;
    if (random() % 3 == 0) table.rows[1].hidden_items = {0};
    // Reference does not read collapsed items. Collapsing affects which cells are drawn, not their
    // values, and the comparison follows the cells that were drawn.
    if (random() % 3 == 0) table.rows[0].collapsed_items = {1};
    if (random() % 2 == 0) table.options.values_in = ValuesIn::rows;
    for (std::uint32_t k = 0; k < 2; ++k) {
      // The first data field is V. The second is W, or the calculated field 5 in about a third of
      // the rounds.
      DataField data = sum_of(k == 1 && random() % 3 == 0 ? 5 : 3 + k,
                              static_cast<AggFunc>(random() % 12));
      data.show_as.mode = static_cast<ShowAsMode>(random() % 15);
      data.show_as.base_field = static_cast<std::uint32_t>(random() % 3);
      // The item number can go up to 3 whether or not the field has that many visible items, so
      // absent bases are tried too.
      data.show_as.base_item = {static_cast<BaseItem::Kind>(random() % 3),
                                static_cast<std::uint32_t>(random() % 4)};
      table.values.push_back(data);
    }
    const PivotOutput output = rendered(table, cache);
    Reference reference{cache, table, {}, {}};
    // Runs over all fields, the calculated one included, so that positions in items stay equal to
    // field numbers.
    for (std::uint32_t f = 0; f < cache.fields.size(); ++f)
      reference.items.push_back(cache_field_items(cache, f));
    reference.apply_filters();
    filled += output.value_cells.empty() ? 0 : 1;
    // Each reference carries the path and data field behind a cell, so the expected value is found
    // without repeating the layout.
    for (const ValueCellRef& ref : output.value_cells) {
      // Stops the whole test on a missing cell, because the pointer is read right after.
      const OutputCell* cell = output_cell_at(output, ref.row, ref.col);
      ASSERT_NE(cell, nullptr);
      const formula::Value expected = reference.shown(ref.path, table.values[ref.data_field]);
      // Comparing General text ignores differences too small to be displayed and covers numbers,
      // errors and empty values alike.
      EXPECT_EQ(format_cell_value(cell->value, std::nullopt).text(),
                format_cell_value(expected, std::nullopt).text())
          << "round " << round << " at " << ref.row << "," << ref.col;
    }
  }
  // The filters must leave most tables something to compare.
  EXPECT_GT(filled, 100);
}

}  // namespace
}  // namespace norva::model
