#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "norva/model_sheet/display.hpp"
#include "norva/model_sheet/pivot/compute.hpp"
#include "norva/model_sheet/pivot/filter.hpp"

namespace norva::model {
namespace {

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
  cache.records = CacheRecords{{t("East"), t("A"), n(10)},
                               {t("East"), t("B"), n(5)},
                               {t("West"), t("A"), n(7)},
                               {t("North"), t("B"), n(3)},
                               {t("East"), t("A"), n(1)}};
  infer_field_kinds(cache);
  return cache;
}

AxisField axis(std::uint32_t field, PivotLayout layout = PivotLayout::compact) {
  AxisField entry;
  entry.field = field;
  entry.layout = layout;
  return entry;
}

DataField sum_of(std::uint32_t field, AggFunc func = AggFunc::sum) {
  DataField data;
  data.field = field;
  data.func = func;
  return data;
}

PivotTable table_on(std::uint32_t row = 0, std::uint32_t col = 0) {
  return new_pivot_table(1, "PivotTable1", 1, row, col);
}

std::string text_of(const OutputCell& cell) {
  const std::optional<std::string_view> format =
      cell.number_format ? std::optional<std::string_view>(*cell.number_format) : std::nullopt;
  return format_cell_value(cell.value, format).text;
}

// The area's rows, each cell's display text joined with "|".
std::vector<std::string> grid(const PivotOutput& output) {
  std::vector<std::string> rows;
  for (std::uint32_t row = output.area.r0; row <= output.area.r1; ++row) {
    std::string line;
    for (std::uint32_t col = output.area.c0; col <= output.area.c1; ++col) {
      if (col > output.area.c0) line += "|";
      if (const OutputCell* cell = output_cell_at(output, row, col)) line += text_of(*cell);
    }
    rows.push_back(line);
  }
  return rows;
}

PivotOutput rendered(const PivotTable& table, const PivotCache& cache) {
  auto output = render_pivot(table, cache);
  EXPECT_TRUE(output) << output.error().message();
  return output ? std::move(*output) : PivotOutput{};
}

using Rows = std::vector<std::string>;

TEST(PivotRender, LayoutGoldens) {
  const PivotCache cache = sales_cache();
  struct Case {
    const char* what;
    std::function<void(PivotTable&)> set;
    Rows expected;
  };
  const Case cases[] = {
      {"one row field",
       [](PivotTable& p) {
         p.rows = {axis(0)};
         p.values = {sum_of(2)};
       },
       {"Row Labels|Sum of Qty", "East|16", "North|3", "West|7", "Grand Total|26"}},
      {"two compact row fields, totals on top",
       [](PivotTable& p) {
         p.rows = {axis(0), axis(1)};
         p.values = {sum_of(2)};
       },
       {"Row Labels|Sum of Qty", "East|16", "A|11", "B|5", "North|3", "B|3", "West|7", "A|7",
        "Grand Total|26"}},
      {"subtotals at the bottom and a blank row",
       [](PivotTable& p) {
         p.rows = {axis(0), axis(1)};
         p.rows[0].subtotal_bottom = true;
         p.rows[0].insert_blank_row = true;
         p.values = {sum_of(2)};
         p.options.grand_total_cols = false;
       },
       {"Row Labels|Sum of Qty", "East|", "A|11", "B|5", "East Total|16", "|", "North|", "B|3",
        "North Total|3", "|", "West|", "A|7", "West Total|7", "|"}},
      {"tabular outer field",
       [](PivotTable& p) {
         p.rows = {axis(0, PivotLayout::tabular), axis(1)};
         p.values = {sum_of(2)};
       },
       {"Region|Product|Sum of Qty", "East|A|11", "|B|5", "East Total||16", "North|B|3",
        "North Total||3", "West|A|7", "West Total||7", "Grand Total||26"}},
      {"a column field",
       [](PivotTable& p) {
         p.rows = {axis(0)};
         p.cols = {axis(1)};
         p.values = {sum_of(2)};
       },
       {"Sum of Qty|Column Labels||", "Row Labels|A|B|Grand Total", "East|11|5|16", "North||3|3",
        "West|7||7", "Grand Total|18|8|26"}},
      {"Values on rows",
       [](PivotTable& p) {
         p.rows = {axis(0)};
         p.values = {sum_of(2), sum_of(2, AggFunc::count)};
         p.options.values_in = ValuesIn::rows;
       },
       {"Row Labels|", "East|", "Sum of Qty|16", "Count of Qty|3", "North|", "Sum of Qty|3",
        "Count of Qty|1", "West|", "Sum of Qty|7", "Count of Qty|1", "Total Sum of Qty|26",
        "Total Count of Qty|5"}},
      {"Values on columns",
       [](PivotTable& p) {
         p.rows = {axis(0)};
         p.values = {sum_of(2), sum_of(2, AggFunc::max)};
       },
       {"Row Labels|Sum of Qty|Max of Qty", "East|16|10", "North|3|3", "West|7|7",
        "Grand Total|26|10"}},
      {"page fields: all, one, several",
       [](PivotTable& p) {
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
    PivotTable table = table_on();
    c.set(table);
    EXPECT_EQ(grid(rendered(table, cache)), c.expected) << c.what;
  }
}

TEST(PivotRender, PlaceholderRawXmlAndLimits) {
  const PivotCache cache = sales_cache();
  PivotTable empty = table_on(2, 1);
  const PivotOutput placeholder = rendered(empty, cache);
  EXPECT_EQ(placeholder.area, (CellRect{2, 1, 19, 3}));
  EXPECT_EQ(placeholder.cells.size(), 54u);

  PivotTable raw = table_on();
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
  raw.location = {5, 0, 2, 0};
  EXPECT_FALSE(render_pivot(raw, cache));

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
  const std::vector<PivotItem> texts = {t("a"), t("b")};
  const std::vector<PivotItem> with_error = {n(1), n(2), e("#N/A")};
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
    const formula::Value value = aggregate_values(context, context.surviving, 0, c.func, 0);
    EXPECT_EQ(format_cell_value(value, std::nullopt).text, c.expected)
        << static_cast<int>(c.func) << " over " << c.values.size();
  }
}

// The value column of a one-field table, items then the grand total.
Rows value_column(const PivotOutput& output) {
  Rows body;
  const Rows rows = grid(output);
  for (std::size_t row = 1; row < rows.size(); ++row)
    body.push_back(rows[row].substr(rows[row].find('|') + 1));
  return body;
}

TEST(PivotShowAs, ModesOverSiblings) {
  PivotCache cache;
  cache.id = 1;
  cache.fields = {new_cache_field("Item"), new_cache_field("V")};
  cache.records = CacheRecords{{t("a"), n(5)}, {t("b"), n(9)}, {t("c"), n(9)}, {t("d"), n(1)}};
  infer_field_kinds(cache);
  struct Case {
    ShowAs show;
    Rows body;
  };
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

  auto entries = [](std::vector<double> values) {
    std::vector<std::pair<std::uint32_t, formula::Value>> out;
    for (std::uint32_t i = 0; i < values.size(); ++i) {
      const formula::Value value(values[i]);
      out.emplace_back(i, value);
    }
    return out;
  };
  using Items = std::vector<std::uint32_t>;
  EXPECT_EQ(select_top_items(entries({10, 8, 8, 5}), false, 2, PivotTopBy::items),
            (Items{0, 1, 2}));
  EXPECT_EQ(select_top_items(entries({60, 30, 10}), false, 50, PivotTopBy::percent), (Items{0}));
  EXPECT_EQ(select_top_items(entries({40, 30, 30}), false, 50, PivotTopBy::percent),
            (Items{0, 1}));
  EXPECT_EQ(select_top_items(entries({4, 1, 3}), true, 1, PivotTopBy::items), (Items{1}));
  EXPECT_TRUE(select_top_items(entries({4}), false, 0, PivotTopBy::items).empty());

  // A value filter on the inner field is decided per outer item.
  const PivotCache cache = sales_cache();
  PivotTable table = table_on();
  table.rows = {axis(0), axis(1)};
  table.rows[1].filter = ValueFilter{PivotValueOp::greater, 0, 6, 0};
  table.values = {sum_of(2)};
  EXPECT_EQ(grid(rendered(table, cache)),
            (Rows{"Row Labels|Sum of Qty", "East|11", "A|11", "West|7", "A|7", "Grand Total|18"}));
}

TEST(PivotAxis, LayoutOffsetsIndentsAndFlags) {
  PivotTable table = table_on();
  table.rows = {axis(0), axis(1, PivotLayout::tabular), axis(2)};
  AxisPlan plan = layout_axis(table, true, false);
  EXPECT_EQ(plan.offsets, (std::vector<std::uint32_t>{0, 0, 1}));
  EXPECT_EQ(plan.indents, (std::vector<std::uint8_t>{0, 1, 0}));

  table.rows = {axis(0), axis(1)};
  table.values = {sum_of(2), sum_of(2)};
  table.options.values_in = ValuesIn::rows;
  table.options.values_position = 0;
  table.options.compact_rows_indent = 200;
  plan = layout_axis(table, true, false);
  EXPECT_TRUE(plan.slots[0].values);
  EXPECT_EQ(plan.indents, (std::vector<std::uint8_t>{0, 200, 255}));
  EXPECT_EQ(plan.field_follows, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(plan.values_follows, (std::vector<bool>{false, false, false}));
  table.options.values_position = 7;
  plan = layout_axis(table, true, false);
  EXPECT_TRUE(plan.slots[2].values);
  EXPECT_EQ(plan.values_follows, (std::vector<bool>{true, true, false}));
}

// A reference written from the definitions: records by path, values by function, ranks and
// running totals by asking every sibling.
struct Reference {
  const PivotCache& cache;
  const PivotTable& table;
  std::vector<RecordItems> items;

  bool survives(std::uint32_t record) const {
    for (const auto* axis : {&table.rows, &table.cols}) {
      for (const AxisField& entry : *axis) {
        if (entry.hidden_items.contains(items[entry.field][record])) return false;
      }
    }
    return true;
  }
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
    std::vector<double> numbers;
    std::size_t count = 0;
    std::optional<formula::Value> error;
    ItemKeySet distinct;
    for (std::uint32_t r : matching(path)) {
      const PivotItem item = cache.records.item(r, data.field);
      if (item.kind == PivotItem::Kind::blank) continue;
      ++count;
      distinct.insert(item_key(item));
      if (item.kind == PivotItem::Kind::number) numbers.push_back(item.number);
      if (item.kind == PivotItem::Kind::error && !error) error = cache_item_value(item);
    }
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
        return numbers.empty() ? 0.0 : *std::ranges::max_element(numbers);
      case AggFunc::min:
        return numbers.empty() ? 0.0 : *std::ranges::min_element(numbers);
      case AggFunc::product:
        return numbers.empty() ? 0.0 : finite(product);
      case AggFunc::var:
        return k < 2 ? div0 : finite(ss / (k - 1));
      case AggFunc::std_dev:
        return k < 2 ? div0 : finite(std::sqrt(ss / (k - 1)));
      case AggFunc::var_p:
        return k < 1 ? div0 : finite(ss / k);
      default:
        return k < 1 ? div0 : finite(std::sqrt(ss / k));
    }
  }
  std::vector<std::uint32_t> present(std::uint32_t field) const {
    std::vector<std::uint32_t> out;
    for (std::uint32_t item : field_items(table, cache.fields, field)) {
      if (!matching({{field, item}}).empty()) out.push_back(item);
    }
    return out;
  }
  formula::Value shown(const ItemPath& path, const DataField& data) const {
    const formula::Value v = value(path, data);
    if (data.show_as.mode == ShowAsMode::normal) return v;
    const std::uint32_t f = data.show_as.base_field;
    auto own = std::ranges::find_if(path, [&](const auto& pair) { return pair.first == f; });
    if (own == path.end()) return {};
    auto moved = [&](std::uint32_t item) {
      ItemPath p = path;
      for (auto& pair : p) {
        if (pair.first == f) pair.second = item;
      }
      return value(p, data);
    };
    if (data.show_as.mode == ShowAsMode::rank) {
      if (!v.is_number()) return v;
      double ahead = 0;
      for (std::uint32_t j : present(f)) {
        const formula::Value s = moved(j);
        if (s.is_number() && s.number() > v.number()) ++ahead;
      }
      return formula::Value(ahead + 1);
    }
    if (v.is_empty()) return {};
    double sum = 0;
    for (std::uint32_t j : present(f)) {
      const formula::Value s = moved(j);
      if (s.is_error()) return s;
      if (s.is_number()) sum += s.number();
      if (j == own->second) break;
    }
    return formula::Value(sum);
  }
};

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
  std::mt19937 random(20261219);
  const ShowAsMode modes[] = {ShowAsMode::normal, ShowAsMode::rank, ShowAsMode::running_total};
  for (int round = 0; round < 80; ++round) {
    PivotCache cache;
    cache.id = 1;
    for (const char* name : {"A", "B", "C", "V", "W"})
      cache.fields.push_back(new_cache_field(name));
    const std::size_t records = 1 + random() % 60;
    for (std::size_t r = 0; r < records; ++r) {
      std::vector<PivotItem> record;
      for (std::uint32_t f = 0; f < 3; ++f)
        record.push_back(random_item(random, 3 + f));
      record.push_back(random_item(random, 4));
      record.push_back(random_item(random, 4));
      cache.records.push_back(record);
    }
    infer_field_kinds(cache);
    PivotTable table = table_on(1, 1);
    const auto layout = static_cast<PivotLayout>(random() % 3);
    table.rows = {axis(0, layout), axis(1, layout)};
    table.cols = {axis(2)};
    table.rows[0].subtotal_bottom = random() % 2 == 0;
    if (random() % 3 == 0) table.rows[1].hidden_items = {0};
    if (random() % 3 == 0) table.rows[0].collapsed_items = {1};
    if (random() % 2 == 0) table.options.values_in = ValuesIn::rows;
    for (std::uint32_t k = 0; k < 2; ++k) {
      DataField data = sum_of(3 + k, static_cast<AggFunc>(random() % 12));
      data.show_as.mode = modes[random() % 3];
      data.show_as.base_field = static_cast<std::uint32_t>(random() % 3);
      table.values.push_back(data);
    }
    const PivotOutput output = rendered(table, cache);
    Reference reference{cache, table, {}};
    for (std::uint32_t f = 0; f < cache.fields.size(); ++f)
      reference.items.push_back(cache_field_items(cache, f));
    ASSERT_FALSE(output.value_cells.empty()) << round;
    for (const ValueCellRef& ref : output.value_cells) {
      const OutputCell* cell = output_cell_at(output, ref.row, ref.col);
      ASSERT_NE(cell, nullptr);
      const formula::Value expected = reference.shown(ref.path, table.values[ref.data_field]);
      EXPECT_EQ(format_cell_value(cell->value, std::nullopt).text,
                format_cell_value(expected, std::nullopt).text)
          << "round " << round << " at " << ref.row << "," << ref.col;
    }
  }
}

}  // namespace
}  // namespace norva::model
