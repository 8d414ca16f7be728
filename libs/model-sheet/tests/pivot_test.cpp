/*
 * Checks the parts of the pivot model that need no workbook: values and labels of cache items,
 * page filters with one item, field kinds worked out from records, default options, and ranges
 * split at bands. Each test builds its fields, items or ranges by hand and compares what the calls
 * return. Records are rows of items matched to the fields by position, and a field's shared items
 * are the list that labels and filters index into.
 */
#include "norva/model_sheet/pivot.hpp"

#include <gtest/gtest.h>

namespace norva::model {
namespace {

using Kind = PivotItem::Kind;

TEST(PivotItems, ValuesAndLabels) {
  EXPECT_TRUE(cache_item_value(PivotItem::blank()).is_empty());
  EXPECT_EQ(pivot_item_label(PivotItem::blank(), std::nullopt), "(blank)");
  // A text ignores the number format, while a number without one is shown plainly. A known error
  // is labelled in upper case however it was spelled.
  EXPECT_EQ(pivot_item_label(PivotItem::of_text("East"), "0.00"), "East");
  EXPECT_EQ(pivot_item_label(PivotItem::of_number(1.5), std::nullopt), "1.5");
  EXPECT_EQ(pivot_item_label(PivotItem::of_number(1.5), "0.00"), "1.50");
  EXPECT_EQ(pivot_item_label(PivotItem::of_logical(true), std::nullopt), "TRUE");
  EXPECT_EQ(pivot_item_label(PivotItem::of_error("#div/0!"), std::nullopt), "#DIV/0!");
  // An error item whose text is no error literal stands for #N/A.
  const formula::Value unknown = cache_item_value(PivotItem::of_error("oops"));
  ASSERT_TRUE(unknown.is_error());
  EXPECT_EQ(unknown.error(), formula::ErrorKind::NA);
  EXPECT_EQ(pivot_item_label(PivotItem::of_error("oops"), std::nullopt), "#N/A");

  CacheField field;
  field.number_format = "0%";
  field.shared_items = {PivotItem::of_number(0.25), PivotItem::blank()};
  // 0.25 under 0% reads 25%, and the blank keeps its own label under that format. Index 2 is past
  // the two items and gives an empty label.
  EXPECT_EQ(field_item_labels(field), (std::vector<std::string>{"25%", "(blank)"}));
  EXPECT_EQ(field_item_label(field, 2), "");
}

TEST(PivotItems, SingleItemPageFilter) {
  CacheField dates;
  dates.name = "Day";
  dates.number_format = "yyyy-mm-dd";
  dates.shared_items = {PivotItem::of_number(45000), PivotItem::of_number(45001)};
  const std::vector<CacheField> fields = {dates};
  const std::vector<std::string> names = cache_field_names(fields);
  EXPECT_EQ(names, (std::vector<std::string>{"Day"}));

  // A filter counts when exactly one item is chosen: no choice at all, two items and an empty set
  // each give nothing.
  EXPECT_FALSE(single_item_page_filter({0, std::nullopt}, names, fields));
  EXPECT_FALSE(single_item_page_filter({0, std::set<std::uint32_t>{0, 1}}, names, fields));
  EXPECT_FALSE(single_item_page_filter({0, std::set<std::uint32_t>{}}, names, fields));

  const auto one = single_item_page_filter({0, std::set<std::uint32_t>{1}}, names, fields);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->field, "Day");
  ASSERT_TRUE(one->value.is_number());
  EXPECT_EQ(one->value.number(), 45001.0);
  // The value stays the day number 45001, while the label goes through the field's number format.
  EXPECT_EQ(one->label, "2023-03-16");

  // An index past the items gives the empty value and label; a field past the list no name.
  const auto past = single_item_page_filter({0, std::set<std::uint32_t>{7}}, names, fields);
  ASSERT_TRUE(past);
  EXPECT_TRUE(past->value.is_empty());
  EXPECT_EQ(past->label, "");
  const auto unnamed = single_item_page_filter({3, std::set<std::uint32_t>{0}}, names, fields);
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(unnamed->field, "");
}

TEST(PivotCaches, FieldKindsFromRecords) {
  auto field = [](std::string name, std::optional<std::string> format = std::nullopt) {
    CacheField f;
    f.name = std::move(name);
    f.number_format = std::move(format);
    return f;
  };
  PivotCache cache;
  // One field for each column of the records below; its values, its number format or its grouping
  // decides the kind.
  cache.fields = {field("Num"),   field("Day", "d-mmm"), field("Mixed"), field("Flags"),
                  field("Blank"), field("Name"),         field("Dated"), field("Binned")};
  // Grouped in place, by dates and by numbers, over columns without a number format.
  cache.fields[6].group = FieldGroup{6, DateRangeGroup{}};
  cache.fields[7].group = FieldGroup{7, NumberGroup{}};
  const auto n = PivotItem::of_number;
  const auto t = PivotItem::of_text;
  cache.records = {
      {n(1), n(45000), n(1), PivotItem::of_logical(true), PivotItem::blank(), t("East"),
       n(45000), n(3)},
      {n(-0.0), n(45001), t("x"), PivotItem::of_logical(false), PivotItem::blank(), t("EAST"),
       n(45001), n(4)},
      {n(0)},  // short: padded with blanks
  };
  infer_field_kinds(cache);
  // Numbers under a date format are dates, numbers beside a text are mixed, and so are logicals
  // alone. A field without a value is text. The blanks padded onto the third record change no
  // kind: Day is still a date.
  const CacheFieldKind expected[] = {CacheFieldKind::number, CacheFieldKind::date,
                                     CacheFieldKind::mixed,  CacheFieldKind::mixed,
                                     CacheFieldKind::text,   CacheFieldKind::text,
                                     CacheFieldKind::date,   CacheFieldKind::number};
  for (std::size_t field_idx = 0; field_idx < cache.fields.size(); ++field_idx)
    EXPECT_EQ(cache.fields[field_idx].kind, expected[field_idx]) << field_idx;
  // Num has a value even in the short record, so no blank is flagged for it.
  EXPECT_FALSE(cache.fields[0].contains_blank);
  EXPECT_TRUE(cache.fields[4].contains_blank);
  // -0 and 0 are one item; texts differing in case are one item, spelled as first seen.
  EXPECT_EQ(cache.fields[0].shared_items, (std::vector<PivotItem>{n(1), n(-0.0)}));
  // The padding gives Name a blank in the third record, and that blank is not listed among the
  // shared items.
  EXPECT_EQ(cache.fields[5].shared_items, (std::vector<PivotItem>{t("East")}));
  EXPECT_EQ(cache.records.width(), cache.fields.size());
  for (std::size_t record = 0; record < cache.records.size(); ++record)
    EXPECT_EQ(cache.records.record(record).size(), cache.fields.size());
  EXPECT_EQ(cache.records.item(2, 5).kind, Kind::blank);

  // Without records kinds and blank flags stay; a calculated field is left alone.
  PivotCache empty;
  empty.fields = {field("Kept")};
  empty.fields[0].kind = CacheFieldKind::date;
  empty.fields[0].contains_blank = true;
  CacheField calculated = field("Calc");
  calculated.formula = "Num*2";
  calculated.kind = CacheFieldKind::number;
  PivotCache with_calc;
  with_calc.fields = {calculated};
  with_calc.records = {{n(5)}};
  // The record holds 5 at the calculated field's position, yet no shared item is gathered from it.
  // The caches come back in the order given.
  const auto inferred = infer_all_cache_field_kinds({empty, with_calc});
  EXPECT_EQ(inferred[0].fields[0].kind, CacheFieldKind::date);
  EXPECT_TRUE(inferred[0].fields[0].contains_blank);
  EXPECT_EQ(inferred[1].fields[0].kind, CacheFieldKind::number);
  EXPECT_TRUE(inferred[1].fields[0].shared_items.empty());
}

TEST(PivotLists, DefaultsChartsAndBands) {
  const PivotOptions options = default_pivot_options();
  EXPECT_TRUE(options.grand_total_rows && options.grand_total_cols && options.row_headers_bold &&
              options.col_headers_bold && options.show_field_headers);
  EXPECT_FALSE(options.banded || options.banded_cols || options.repeat_labels);
  EXPECT_EQ(options.style, "PivotStyleLight16");
  EXPECT_EQ(options.values_in, ValuesIn::columns);
  EXPECT_EQ(options.compact_rows_indent, 1);
  EXPECT_FALSE(options.values_position || options.error_as);

  std::vector<ChartObject> charts(3);
  charts[1].pivot = 7;
  charts[2].pivot = 2;
  // Chart 0 has no pivot and is passed over; the others give their position in the list with the
  // id of their table.
  EXPECT_EQ(pivot_chart_positions(charts),
            (std::vector<std::pair<std::size_t, std::uint32_t>>{{1, 7}, {2, 2}}));

  const CellRect rect{2, 3, 9, 8};
  // Bands are sheet positions, not offsets into the rectangle: columns 4 to 5 keep rows 2 to 9.
  // With false the bands are rows and keep columns 3 to 8.
  EXPECT_EQ(band_rectangles(rect, {{4, 5}, {7, 7}}, true),
            (std::vector<CellRect>{{2, 4, 9, 5}, {2, 7, 9, 7}}));
  EXPECT_EQ(band_rectangles(rect, {{3, 4}}, false), (std::vector<CellRect>{{3, 3, 4, 8}}));
}

TEST(PivotLists, RangeSplitAtABand) {
  // Builds an insert of one row at row 4, counted from 0, that is limited to the columns first to
  // last.
  auto row_insert = [](std::uint32_t first, std::uint32_t last) {
    return BandedEdit{Band{first, last}, EditKind::InsertRows, 4, 1};
  };
  // C1:E10 and a row insert at row 5 in columns D to F: outside, then inside.
  EXPECT_EQ(split_range_at_band(row_insert(3, 5), {0, 2, 9, 4}),
            (std::vector<CellRect>{{0, 2, 9, 2}, {0, 3, 9, 4}}));
  EXPECT_EQ(split_range_at_band(row_insert(0, 1), {0, 2, 9, 4}),
            (std::vector<CellRect>{{0, 2, 9, 4}}));
  EXPECT_EQ(split_range_at_band(row_insert(3, 5), {0, 2, 2, 4}),
            (std::vector<CellRect>{{0, 2, 2, 4}}));  // ends above the edit row
  // A band in the middle cuts the range in three, given from left to right. One that misses the
  // range's columns or covers them all leaves it whole.
  EXPECT_EQ(split_range_at_band(row_insert(3, 4), {0, 1, 9, 7}),
            (std::vector<CellRect>{{0, 1, 9, 2}, {0, 3, 9, 4}, {0, 5, 9, 7}}));
  EXPECT_EQ(split_range_at_band(row_insert(0, 9), {0, 1, 9, 7}),
            (std::vector<CellRect>{{0, 1, 9, 7}}));
  // For a column edit the band is a run of rows, so the range is cut into rows 0 to 1, 2 to 3 and
  // 4 to 5.
  const BandedEdit column_delete{Band{2, 3}, EditKind::DeleteCols, 0, 1};
  EXPECT_EQ(split_range_at_band(column_delete, {0, 0, 5, 5}),
            (std::vector<CellRect>{{0, 0, 1, 5}, {2, 0, 3, 5}, {4, 0, 5, 5}}));
  // An edit without a band has nothing to cut at, and the range stays in one piece.
  EXPECT_EQ(split_range_at_band(BandedEdit{std::nullopt, EditKind::InsertRows, 0, 1}, {1, 1, 2, 2}),
            (std::vector<CellRect>{{1, 1, 2, 2}}));
}

}  // namespace
}  // namespace norva::model
