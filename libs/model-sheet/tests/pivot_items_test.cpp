/*
 * Checks the pivot model below the layout: turning cell values into items, comparing and mapping
 * items, inferring shared items from records, ordering and validating a table's fields, and
 * carrying a table over to changed fields. Items are referred to by position in a field's
 * shared_items, so most checks concern what happens to those positions when items are added,
 * removed or reordered. kNoItem marks a position with no counterpart. Two notions of sameness run
 * through the tests: item_key merges spellings that compare_item_values still tells apart.
 */
#include <gtest/gtest.h>

#include "norva/model_sheet/pivot.hpp"

namespace norva::model {
namespace {

using Kind = PivotItem::Kind;
const auto n = PivotItem::of_number;
const auto t = PivotItem::of_text;

TEST(PivotItemKeys, CellValueToItemToKeyToOrderToLabel) {
  // An array cell counts as its first element, here "Top"; the empty array in the last case has
  // none and becomes #VALUE!.
  formula::Array arrayed{1, 2, {formula::Value::text("Top"), formula::Value(2.0)}};
  struct Case {
    formula::Value cell;
    PivotItem item;
    std::string label;
  };
  const Case cases[] = {
      {formula::Value(), PivotItem::blank(), "(blank)"},
      {formula::Value::text(""), PivotItem::blank(), "(blank)"},
      {formula::Value(-0.0), n(-0.0), "0"},
      {formula::Value(2.5), n(2.5), "2.5"},
      {formula::Value::text("East"), t("East"), "East"},
      {formula::Value::boolean(true), PivotItem::of_logical(true), "TRUE"},
      {formula::Value(formula::ErrorKind::Div0), PivotItem::of_error("#DIV/0!"), "#DIV/0!"},
      {formula::Value(arrayed), t("Top"), "Top"},
      {formula::Value(formula::Array{}), PivotItem::of_error("#VALUE!"), "#VALUE!"},
  };
  for (const Case& c : cases) {
    const PivotItem item = value_to_cache_item(c.cell);
    EXPECT_EQ(item, c.item) << c.label;
    EXPECT_EQ(pivot_item_label(item, std::nullopt), c.label);
  }
  // -0 and 0 are one item; texts differing in case are one item; 1 and "1" are two.
  EXPECT_EQ(item_key(n(-0.0)), item_key(n(0)));
  // Case folding reaches beyond ASCII letters, so a plain ASCII lower-casing would split these
  // two.
  EXPECT_EQ(item_key(t("ÄPFEL")), item_key(t("äpfel")));
  EXPECT_NE(item_key(n(1)), item_key(t("1")));
  // Error keys, unlike text keys, depend on case, yet the label below is shown in capitals.
  EXPECT_NE(item_key(PivotItem::of_error("#N/A")), item_key(PivotItem::of_error("#n/a")));
  EXPECT_EQ(pivot_item_label(PivotItem::of_error("#n/a"), std::nullopt), "#N/A");
  EXPECT_EQ(pivot_item_label(n(45292), "m/d/yyyy"), "1/1/2024");

  // Ascending: numbers (−0 before 0), texts (capital first when equal otherwise), logicals,
  // errors, blanks.
  const std::vector<PivotItem> ascending = {n(-1),
                                            n(-0.0),
                                            n(0),
                                            n(1),
                                            t("1"),
                                            t("Apple"),
                                            t("apple"),
                                            t("b"),
                                            PivotItem::of_logical(false),
                                            PivotItem::of_logical(true),
                                            PivotItem::of_error("#N/A"),
                                            PivotItem::blank()};
  for (std::size_t a = 0; a < ascending.size(); ++a) {
    for (std::size_t b = 0; b < ascending.size(); ++b) {
      // Each pair is compared in both directions, and only an item against itself may give
      // equality. The order is therefore finer than the key: "Apple" and "apple" share a key but
      // never compare equal, which keeps sorted output deterministic.
      const auto order = compare_item_values(ascending[a], ascending[b]);
      EXPECT_EQ(order < 0, a < b) << a << " " << b;
      EXPECT_EQ(order == 0, a == b) << a << " " << b;
    }
  }
}

TEST(PivotItemKeys, IndexesAndMaps) {
  // When two items share a key, the later position wins: "x" at 0 gives way to "X" at 2.
  EXPECT_EQ(item_position_index({t("x"), t("y"), t("X")}).at(item_key(t("x"))), 2u);
  // The result has one entry for each item of the first list, holding its position in the second:
  // 1 is absent, "B" matches "b" at 0, and the blank is at 1.
  EXPECT_EQ(
      item_positions_by_key({n(1), t("B"), PivotItem::blank()}, {t("b"), PivotItem::blank(), n(2)}),
      (ItemMap{kNoItem, 0, 1}));
  EXPECT_EQ(distinct_item_keys({t("Apple"), t("apple"), t("APPLE")}).size(), 1u);
  // What remains keeps the order of the first list.
  EXPECT_EQ(items_not_in({0, 1, 2, 3}, {2, 0}), (std::vector<std::uint32_t>{1, 3}));

  std::vector<CacheField> fields(2);
  fields[0].shared_items = {t("a"), t("b"), t("d"), t("e")};  // "c" at 2 was removed
  fields[1].shared_items = {n(1)};
  const auto maps = remap_after_item_removal(fields, 0, 0, 2);
  // The map is indexed by the positions before the removal, so it has one entry more than the list
  // now holds: "d" moves from 3 to 2 and "e" from 4 to 3.
  EXPECT_EQ(maps[0], (ItemMap{0, 1, kNoItem, 2, 3}));
  EXPECT_EQ(maps[1], (ItemMap{0}));

  PivotCache old;
  old.fields = fields;
  // A field that maps to nothing still gets a map of full length, filled with kNoItem.
  EXPECT_EQ(identity_item_maps({0, std::nullopt}, {}, old, 0, 2),
            (std::vector<ItemMap>{{0, 1, 2, 3}, {kNoItem}}));
  // Listing field 0 in the second argument voids its items even though the field itself stays in
  // place.
  EXPECT_EQ(identity_item_maps({0, 1}, {0}, old, 0, 2),
            (std::vector<ItemMap>{{kNoItem, kNoItem, kNoItem, kNoItem}, {0}}));

  CacheRecords records{{n(5), t("x")}, {n(6)}};
  const auto values = record_values_at(records, 1, {0, 1});
  EXPECT_EQ(values[0].number(), 6);
  // The second record has a single entry; the value it lacks reads as empty instead of running
  // past the end.
  EXPECT_TRUE(values[1].is_empty());
  // An error text that names no known error reads as #N/A.
  EXPECT_EQ(cache_item_value(PivotItem::of_error("#BOGUS")).error(), formula::ErrorKind::NA);
}

TEST(PivotFieldKinds, ItemsGroupsFollowTheirBase) {
  PivotCache cache;
  cache.fields = {new_cache_field("Region"), new_cache_field("Area")};
  // Area groups Region's East and West into "East"; "Central" is a group name of its own.
  cache.fields[1].group = FieldGroup{0, ItemsGroup{{0, 0}}};
  // These are the group's own item names. The group's map runs from a position in Region to a
  // position in this list, so {0, 0} sends both East and West to "East".
  cache.fields[1].shared_items = {t("East"), t("Central")};
  cache.fields[0].shared_items = {t("East"), t("West")};
  cache.records = {{t("East")},  {t("West")},  {t("north")},
                   {t("South")}, {t("NORTH")}, {t("central")}};
  infer_field_kinds(cache);
  // Existing items keep their positions and new ones follow in order of first appearance. "NORTH"
  // adds nothing because its key equals that of "north".
  EXPECT_EQ(cache.fields[0].shared_items,
            (std::vector<PivotItem>{t("East"), t("West"), t("north"), t("South"), t("central")}));
  // north and South are new to the group and become items of their own; central is the same
  // item as Central and maps to it.
  const auto& group = std::get<ItemsGroup>(cache.fields[1].group->kind);
  EXPECT_EQ(group.map, (std::vector<std::uint32_t>{0, 0, 2, 3, 1}));
  EXPECT_EQ(cache.fields[1].shared_items,
            (std::vector<PivotItem>{t("East"), t("Central"), t("north"), t("South")}));
  // Each record goes through two steps, value to Region item to group item: "NORTH" is Region item
  // 2, which maps to 2, and "central" is Region item 4, which maps to 1.
  EXPECT_EQ(cache_field_items(cache, 1), (RecordItems{0, 0, 2, 3, 2, 1}));
  EXPECT_EQ(cache_field_items(cache, 0), (RecordItems{0, 1, 2, 3, 2, 4}));

  // Without records kinds stay, yet the group still extends from its base.
  PivotCache empty;
  empty.fields = {new_cache_field("Base"), new_cache_field("Group")};
  empty.fields[0].shared_items = {t("a"), t("b")};
  empty.fields[0].kind = CacheFieldKind::date;
  empty.fields[1].group = FieldGroup{0, ItemsGroup{}};
  infer_field_kinds(empty);
  EXPECT_EQ(empty.fields[0].kind, CacheFieldKind::date);
  // The empty map is filled for both base items, each getting a group item of its own.
  EXPECT_EQ(std::get<ItemsGroup>(empty.fields[1].group->kind).map,
            (std::vector<std::uint32_t>{0, 1}));

  // A group based on itself, and a cycle of items groups, give no item.
  PivotCache cyclic;
  cyclic.fields = {new_cache_field("A"), new_cache_field("B")};
  cyclic.fields[0].group = FieldGroup{1, ItemsGroup{{0}}};
  cyclic.fields[1].group = FieldGroup{0, ItemsGroup{{0}}};
  cyclic.records = {{t("x"), t("y")}};
  // Following the base from field to field would never end here, so the lookup has to stop and
  // report no item.
  EXPECT_EQ(cache_field_items(cyclic, 0), (RecordItems{kNoItem}));
  cyclic.fields[0].group->base = 0;
  EXPECT_EQ(cache_field_items(cyclic, 0), (RecordItems{kNoItem}));
}

TEST(PivotFieldKinds, ShortRecordsAndCalculatedFields) {
  PivotCache cache;
  cache.fields = {new_cache_field("A"), new_cache_field("B"), new_cache_field("Calc")};
  // The formula is what makes this a calculated field; the records hold no values for it.
  cache.fields[2].formula = "A*2";
  cache.records = {{n(1), t("x")}, {n(2)}};
  cache.fields[0].shared_items = {n(1), n(2)};
  cache.fields[1].shared_items = {t("x")};
  // Before padding the short record has no entry for B; afterwards a blank one, which was no
  // value of the source and so adds no item.
  EXPECT_FALSE(cache.records.has_entry(1, 1));
  EXPECT_EQ(cache_field_items(cache, 1), (RecordItems{0, kNoItem}));
  infer_field_kinds(cache);
  EXPECT_TRUE(cache.records.has_entry(1, 1));
  EXPECT_EQ(cache.records.item(1, 1), PivotItem::blank());
  // The padding must not set this flag, or the field would seem to have had blanks in its source.
  EXPECT_FALSE(cache.fields[1].contains_blank);
  // A calculated field, and below a field number that does not exist, still yield one entry per
  // record, so the result can be indexed by record.
  EXPECT_EQ(cache_field_items(cache, 2), (RecordItems{kNoItem, kNoItem}));
  EXPECT_EQ(cache_field_items(cache, 7), (RecordItems{kNoItem, kNoItem}));
  EXPECT_TRUE(cache.fields[2].shared_items.empty());
  EXPECT_FALSE(cache_field_is_plain(cache.fields[2], 2));
}

TEST(PivotFieldItems, DisplayOrderUnderEachSort) {
  std::vector<CacheField> fields(2);
  fields[0].shared_items = {t("b"), PivotItem::blank(), n(3), t("A"), n(1)};
  fields[1] = fields[0];
  fields[1].group = FieldGroup{0, NumberGroup{}};
  PivotTable table;
  // Without an axis entry the order is ascending: 1, 3, "A", "b", then the blank.
  EXPECT_EQ(field_items(table, fields, 0), (std::vector<std::uint32_t>{4, 2, 3, 0, 1}));
  // A range group keeps its stored order, since sorting labels would break the sequence of
  // buckets; only the blank moves to the end.
  EXPECT_EQ(field_items(table, fields, 1), (std::vector<std::uint32_t>{0, 2, 3, 4, 1}));
  EXPECT_TRUE(field_items(table, fields, 2).empty());
  table.rows = {AxisField{.field = 0, .sort = SortDescending{}}};
  // Descending reverses the values but leaves the blank last.
  EXPECT_EQ(field_items(table, fields, 0), (std::vector<std::uint32_t>{0, 3, 2, 4, 1}));
  table.rows[0].sort = SortManual{{3, 3, 9, 1}};
  // A manual list is cleaned as it is read: the second 3 and the nonexistent 9 are dropped. Items
  // it does not name follow in ascending order, here 1, 3 and "b". A blank named in the list stays
  // where it was put.
  EXPECT_EQ(field_items(table, fields, 0), (std::vector<std::uint32_t>{3, 1, 4, 2, 0}));
  // The column entry counts only when the field is not on the rows.
  table.cols = {AxisField{.field = 1, .sort = SortDescending{}}};
  EXPECT_EQ(field_items(table, fields, 1), (std::vector<std::uint32_t>{4, 3, 2, 0, 1}));
}

TEST(PivotTableChecks, MessagesInOrder) {
  PivotCache cache;
  cache.fields = {new_cache_field("Region"), new_cache_field("Sales"), new_cache_field("Calc")};
  cache.fields[2].formula = "Sales*2";
  // Every case starts from a fresh valid table, so the one change made to it decides the message;
  // an empty message means the table passes.
  auto table = [] { return new_pivot_table(1, "PivotTable1", 1, 3, 0); };
  struct Case {
    PivotTable table;
    std::string message;
  };
  std::vector<Case> cases;
  cases.push_back({table(), ""});
  PivotTable twice = table();
  twice.rows = {AxisField{.field = 1}};
  twice.cols = {AxisField{.field = 1}};
  cases.push_back({twice, "invalid pivot table: field 1 is used twice"});
  PivotTable missing = table();
  missing.filters = {PageField{.field = 3}};
  cases.push_back({missing, "invalid pivot table: no field 3"});
  PivotTable calculated = table();
  calculated.rows = {AxisField{.field = 2}};
  cases.push_back({calculated, "invalid pivot table: the calculated field 2 can only be a value"});
  PivotTable by_value = table();
  // Using field 1 twice as a value and the calculated field once is allowed. Only the sort fails,
  // because three data fields have indexes 0 to 2.
  by_value.values = {DataField{.field = 1}, DataField{.field = 1}, DataField{.field = 2}};
  by_value.rows = {AxisField{.field = 0, .sort = SortByValue{3, false}}};
  cases.push_back({by_value, "invalid pivot table: no data field 3"});
  PivotTable top = table();
  top.rows = {AxisField{.field = 0, .filter = PivotFilter{TopFilter{.data = 0}}}};
  cases.push_back({top, "invalid pivot table: no data field 0"});
  PivotTable base = table();
  base.values = {DataField{.field = 1, .show_as = {ShowAsMode::running_total, 3, {}}}};
  cases.push_back({base, "invalid pivot table: no base field 3"});
  PivotTable total = table();
  // This mode needs no base field, so the nonexistent field 3 is ignored, unlike in the running
  // total above.
  total.values = {DataField{.field = 1, .show_as = {ShowAsMode::percent_of_total, 3, {}}}};
  cases.push_back({total, ""});
  PivotTable unnamed = table();
  unnamed.name = " \t ";
  cases.push_back({unnamed, "invalid pivot table: empty name"});
  for (const Case& c : cases) {
    const auto checked = check_pivot_fields(c.table, cache);
    EXPECT_EQ(checked ? std::string() : checked.error().message(), c.message);
  }

  DataField data{.field = 1, .func = AggFunc::count_nums};
  // count_nums is worded as "Count" too, and a field number out of range leaves the name part
  // empty instead of failing.
  EXPECT_EQ(pivot_field_display_name(data, cache.fields), "Count of Sales");
  data.field = 9;
  EXPECT_EQ(pivot_field_display_name(data, cache.fields), "Count of ");
  EXPECT_EQ(agg_func_from_xlsx_name("stdDevp"), AggFunc::std_dev_p);
  // The file format names are matched by exact case, so "Sum" is not taken for a sum.
  EXPECT_FALSE(agg_func_from_xlsx_name("Sum"));
  EXPECT_FALSE(agg_func_from_xlsx_name("distinctCount"));
  // The corners may come in either order; the rectangle is stored with the smaller row and column
  // first.
  EXPECT_EQ(make_pivot_source_range("S", 9, 4, 1, 2).rect, (CellRect{1, 2, 9, 4}));

  PivotTable filtered = table();
  // Outer index is the field, inner index the record: record 0 has item 0 of field 0, record 1 has
  // item 1, and both have item 0 of field 1.
  const std::vector<RecordItems> items = {{0, 1}, {0, 0}};
  // An empty selection lets no record through, which differs from having no selection at all.
  filtered.filters = {PageField{.field = 0, .selected = std::set<std::uint32_t>{}}};
  EXPECT_TRUE(record_excluded_by_filters(filtered, items, 0));
  filtered.filters = {PageField{.field = 0, .selected = std::set<std::uint32_t>{1}}};
  EXPECT_TRUE(record_excluded_by_filters(filtered, items, 0));
  EXPECT_FALSE(record_excluded_by_filters(filtered, items, 1));
  EXPECT_TRUE(record_excluded_by_filters(filtered, items, 2));  // the list is too short
  filtered.rows = {AxisField{.field = 1, .hidden_items = {0}}};
  EXPECT_TRUE(record_hidden_by_axis_fields(filtered, items, 0));
  EXPECT_FALSE(record_hidden_by_axis_fields(PivotTable{}, items, 0));
}

TEST(PivotCarry, FieldsMovedOrGoneKeepExactlyWhatStillExists) {
  PivotTable table;
  // Sorts and filters refer to these entries by position, so dropping the second one, Sum of Cost,
  // shifts the numbers held elsewhere in the table.
  table.values = {
      DataField{.field = 1, .name = "Sum of Sales"},
      DataField{.field = 2, .name = "Sum of Cost"},
      DataField{.field = 0,
                .func = AggFunc::count,
                .show_as = {ShowAsMode::difference_from, 0, {BaseItem::Kind::item, 1}}},
      DataField{.field = 1, .show_as = {ShowAsMode::rank, 2, {}}},
  };
  table.rows = {
      AxisField{.field = 0,
                .sort = SortByValue{2, true},
                .collapsed_items = {0, 1},
                .hidden_items = {1},
                .filter = PivotFilter{ValueFilter{.data = 1}}},
      AxisField{.field = 2},
  };
  table.cols = {AxisField{
      .field = 3, .sort = SortManual{{2, 0, 1}}, .filter = PivotFilter{LabelFilter{.value = "x"}}}};
  table.filters = {PageField{.field = 3, .selected = std::set<std::uint32_t>{1}},
                   PageField{.field = 0, .selected = std::set<std::uint32_t>{}}};
  table.field_filters = {PageField{.field = 3, .selected = std::set<std::uint32_t>{0, 2}}};

  // Field 2 (Cost) is gone, fields 0 and 1 swap, field 3 stays; Region's item 1 vanished and
  // field 3's items 0 and 2 swap while its item 1 vanished.
  const FieldMap field_map = {1, 0, std::nullopt, 3};
  // Both maps are indexed by the old numbers and hold the new ones, so the item maps must be
  // looked up by a field's old number, before it is renumbered.
  const std::vector<ItemMap> item_maps = {{0, kNoItem}, {}, {}, {2, kNoItem, 0}};
  remap_pivot_table(table, field_map, item_maps);

  ASSERT_EQ(table.values.size(), 3u);
  EXPECT_EQ(table.values[0].field, 0u);
  EXPECT_EQ(table.values[1].field, 1u);
  // The base item vanished: compare with the previous item.
  EXPECT_EQ(table.values[1].show_as,
            (ShowAs{ShowAsMode::difference_from, 1, {BaseItem::Kind::previous, 0}}));
  // The base field vanished: normal.
  EXPECT_EQ(table.values[2].show_as.mode, ShowAsMode::normal);

  ASSERT_EQ(table.rows.size(), 1u);
  EXPECT_EQ(table.rows[0].field, 1u);
  // The sort pointed at data field 2, which became 1 when Sum of Cost was dropped.
  EXPECT_EQ(table.rows[0].sort, (SortOrder{SortByValue{1, true}}));
  EXPECT_FALSE(table.rows[0].filter);  // its data field (Sum of Cost) was dropped
  // Item 1 vanished from both sets: {0, 1} shrinks to {0}, and the hidden set, which held only 1,
  // becomes empty.
  EXPECT_EQ(table.rows[0].collapsed_items, (std::set<std::uint32_t>{0}));
  EXPECT_TRUE(table.rows[0].hidden_items.empty());
  // Old order 2, 0, 1 turns into 0, 2 with the vanished item left out; the sequence is kept, not
  // sorted again.
  EXPECT_EQ(table.cols[0].sort, (SortOrder{SortManual{{0, 2}}}));
  // A label filter refers to no data field, so dropping one does not affect it.
  EXPECT_TRUE(table.cols[0].filter);
  // A selection whose items all vanished shows all; an empty selection stays empty.
  ASSERT_EQ(table.filters.size(), 2u);
  EXPECT_FALSE(table.filters[0].selected);
  EXPECT_EQ(table.filters[1].field, 1u);
  EXPECT_EQ(table.filters[1].selected, std::set<std::uint32_t>{});
  // Items 0 and 2 swapped, so the set looks the same although both members were renumbered.
  EXPECT_EQ(table.field_filters[0].selected, (std::set<std::uint32_t>{0, 2}));

  // Identity maps change nothing.
  const PivotTable before = table;
  remap_pivot_table(table, {0, 1, 2, 3}, {{0, 1}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}});
  EXPECT_EQ(table, before);

  // The item of the vanished field is dropped. For the other, only the first number goes through
  // the field map, 0 to 1; the second stays 1, where the map would have made it 0.
  EXPECT_EQ(remap_calculated_items({{2, 0, "a"}, {0, 1, "b"}}, field_map),
            (std::vector<CalculatedItem>{{1, 1, "b"}}));
}

}  // namespace
}  // namespace norva::model
