/*
 * Checks how a numeric or date field is cut into buckets, how a value finds its bucket and how
 * groups follow changed data. The tests build a one-column cache, let date_group_items list a
 * group's items, then pass that same list to group_item_index, so an index has meaning only
 * against the list it was computed with. Range groups share one layout: a lower item at 0, the
 * buckets from 1, an upper item, and a blank item last when the data holds a blank. The remaining
 * tests cover the serial date split, the label helpers and regrouping.
 */
#include <gtest/gtest.h>

#include "norva/model_sheet/pivot.hpp"
#include "norva/model_sheet/pivot/group.hpp"

namespace norva::model {
namespace {

const auto n = PivotItem::of_number;
const auto t = PivotItem::of_text;

std::vector<std::string> labels(const std::vector<PivotItem>& items) {
  std::vector<std::string> out;
  for (const PivotItem& item : items)
    out.push_back(pivot_item_label(item, std::nullopt));
  return out;
}

// The records alone hold the values; the field's shared_items are not filled here, so a test that
// needs them must have them built, as regroup_fields does.
PivotCache numbers_cache(std::vector<PivotItem> values) {
  PivotCache cache;
  cache.fields = {new_cache_field("Value")};
  for (PivotItem& value : values)
    cache.records.push_back(std::vector<PivotItem>{std::move(value)});
  return cache;
}

TEST(PivotGroups, NumberBucketsAtTheirEdges) {
  const FieldGroup tens{0, NumberGroup{0, 95, 10}};
  const PivotCache cache = numbers_cache({n(1)});
  // The range 0 to 95 in steps of 10 gives ten buckets, and the lower and upper items bring the
  // list to 12. The last bucket keeps its full label 90-99 although the range ends at 95.
  const auto items = date_group_items(tens, cache, 0);
  EXPECT_EQ(labels(items),
            (std::vector<std::string>{"<0", "0-9", "10-19", "20-29", "30-39", "40-49", "50-59",
                                      "60-69", "70-79", "80-89", "90-99", ">95"}));
  struct Case {
    double value;
    std::uint32_t index;
  };
  // The end belongs to the last bucket: 95 lies 9.5 steps in, so it takes bucket 9 plus one for
  // the lower item, 10. 96 goes to the upper item, although the label 90-99 would seem to cover
  // it.
  for (const Case c : {Case{95, 10}, {96, 11}, {10, 2}, {-1, 0}, {0, 1}, {9.999, 1}}) {
    EXPECT_EQ(group_item_index(tens, n(c.value), items), c.index) << c.value;
  }
  // Text has no place in a number group, and neither has a blank when the item list holds no blank
  // item; both give no index rather than a fallback one.
  EXPECT_FALSE(group_item_index(tens, t("x"), items));
  EXPECT_FALSE(group_item_index(tens, PivotItem::blank(), items));

  // An end that falls exactly on a step opens one more bucket: (2 - 0.5) / 0.5 is 3, so there are
  // four, the last being 2-2.5. With a fractional step a label ends at the next bucket's start,
  // not one below it.
  const FieldGroup halves{0, NumberGroup{0.5, 2, 0.5}};
  EXPECT_EQ(labels(date_group_items(halves, cache, 0)),
            (std::vector<std::string>{"<0.5", "0.5-1", "1-1.5", "1.5-2", "2-2.5", ">2"}));
  // However wide the range, the buckets are capped.
  EXPECT_EQ(group_item_count({0, NumberGroup{0, 1e300, 1e-300}}), kMaxGroupBuckets);
  EXPECT_EQ(group_item_count({0, NumberGroup{0, 4'294'967'295.0 * 3, 1}}), kMaxGroupBuckets);
  // A reversed range and a zero step still count as one bucket, which avoids a negative count and
  // a division by zero. An items group has no range to count, hence 0.
  EXPECT_EQ(group_item_count({0, NumberGroup{5, 1, 1}}), 1u);
  EXPECT_EQ(group_item_count({0, NumberGroup{0, 1, 0}}), 1u);
  EXPECT_EQ(group_item_count({0, ItemsGroup{}}), 0u);
}

TEST(PivotGroups, DateBucketsAndTheBlankItem) {
  const PivotCache with_blank = numbers_cache({n(45292), PivotItem::blank()});
  const FieldGroup months{0, DateRangeGroup{DateGroupBy::months, 45292, 45657, 1}};
  const auto items = date_group_items(months, with_blank, 0);
  // Lower item, twelve months, upper item and blank make 15, so the blank sits at 14; without a
  // blank in the data the list stops at 14 items.
  ASSERT_EQ(items.size(), 15u);
  EXPECT_EQ(pivot_item_label(items.front(), std::nullopt), "<1/1/2024");
  EXPECT_EQ(items.back(), PivotItem::blank());
  EXPECT_EQ(group_item_index(months, PivotItem::blank(), items), 14u);
  EXPECT_EQ(date_group_items(months, numbers_cache({n(45292)}), 0).size(), 14u);

  const FieldGroup days{0, DateRangeGroup{DateGroupBy::days, 0, 1e6, 1}};
  const auto day_items = date_group_items(days, numbers_cache({n(1)}), 0);
  // Day buckets cover a leap year whatever the range: 366 days plus the two outer items. 29
  // February is 31 + 29 = 60.
  ASSERT_EQ(day_items.size(), 368u);
  EXPECT_EQ(pivot_item_label(day_items[60], std::nullopt), "29-Feb");
  EXPECT_EQ(pivot_item_label(day_items[366], std::nullopt), "31-Dec");
  EXPECT_EQ(group_item_index(days, n(44985), day_items), 59u);  // 28 February 2023
  // In a year without 29 February index 60 is skipped, so a calendar day keeps the same index in
  // every year.
  EXPECT_EQ(group_item_index(days, n(44986), day_items), 61u);  // 1 March 2023

  const FieldGroup weeks{0, DateRangeGroup{DateGroupBy::days, 45292, 45400, 7}};
  EXPECT_EQ(pivot_item_label(date_group_items(weeks, numbers_cache({}), 0)[1], std::nullopt),
            "1/1/2024 - 1/7/2024");
  // With a step of 7 the buckets are runs of real dates: 45299 is 7 days after the start, so it
  // opens the second run.
  EXPECT_EQ(group_item_index(weeks, n(45299), date_group_items(weeks, numbers_cache({}), 0)), 2u);

  // Years: one bucket when the end lies before the start; at most 10,000.
  EXPECT_EQ(group_item_count({0, DateRangeGroup{DateGroupBy::years, 45292, 40000, 1}}), 1u);
  EXPECT_EQ(group_item_count({0, DateRangeGroup{DateGroupBy::years, 0, 1e12, 1}}), kMaxGroupYears);
  const FieldGroup years{0, DateRangeGroup{DateGroupBy::years, 36161, 36892, 1}};  // 1999 to 2001
  const auto year_items = date_group_items(years, numbers_cache({}), 0);
  EXPECT_EQ(labels(year_items),
            (std::vector<std::string>{"<1/1/1999", "1999", "2000", "2001", ">1/1/2001"}));
  EXPECT_EQ(group_item_index(years, n(36600), year_items), 2u);

  const FieldGroup hours{0, DateRangeGroup{DateGroupBy::hours, 0, 1e6, 1}};
  const auto hour_items = date_group_items(hours, numbers_cache({}), 0);
  EXPECT_EQ(pivot_item_label(hour_items[1], std::nullopt), "12 AM");
  EXPECT_EQ(pivot_item_label(hour_items[13], std::nullopt), "12 PM");
  EXPECT_EQ(pivot_item_label(hour_items[24], std::nullopt), "11 PM");
  // The fraction .75 is 18:00, and the lower item shifts hour 18 to index 19.
  EXPECT_EQ(group_item_index(hours, n(45292.75), hour_items), 19u);
  const FieldGroup quarters{0, DateRangeGroup{DateGroupBy::quarters, 0, 1e6, 1}};
  EXPECT_EQ(
      group_item_index(quarters, n(45292 + 200), date_group_items(quarters, numbers_cache({}), 0)),
      3u);
}

TEST(PivotGroups, SerialSplitAndLabels) {
  EXPECT_EQ(serial_date_time(60.75), (SerialDateTime{1900, 2, 29, 0, 0, 0}));
  // The fraction is about 86399.9 seconds, which rounds to a full day, so the carry must reach the
  // date.
  EXPECT_EQ(serial_date_time(44927.999999), (SerialDateTime{2023, 1, 2, 0, 0, 0}));
  EXPECT_EQ(serial_date_time(1), (SerialDateTime{1900, 1, 1, 0, 0, 0}));
  EXPECT_EQ(serial_date_time(0), (SerialDateTime{1899, 12, 31, 0, 0, 0}));
  EXPECT_EQ(serial_date_time(61.5), (SerialDateTime{1900, 3, 1, 12, 0, 0}));
  EXPECT_EQ(serial_date_time(45292.5 + 61.0 / 86400), (SerialDateTime{2024, 1, 1, 12, 1, 1}));
  // Out-of-range serials split without undefined arithmetic.
  (void)serial_date_time(1e300);
  (void)serial_date_time(-1e300);
  (void)serial_date_time(std::numeric_limits<double>::quiet_NaN());

  EXPECT_EQ(day_labels(1, 28, 29), (std::vector<std::string>{"28-Feb", "29-Feb"}));
  // The second hour is excluded: 14 would be 2 PM.
  EXPECT_EQ(hour_labels(11, 14), (std::vector<std::string>{"11 AM", "12 PM", "1 PM"}));
  EXPECT_EQ(year_labels(-1, 2), (std::vector<std::string>{"-1", "0"}));
}

TEST(PivotGroups, NumberRangesAndRegrouping) {
  // Blanks are skipped, but a single text makes the whole field ungroupable, even beside numbers.
  EXPECT_EQ(field_number_range(numbers_cache({n(3), PivotItem::blank(), n(-2)}), 0),
            (std::pair<double, double>{-2, 3}));
  EXPECT_EQ(field_number_range(numbers_cache({n(3), t("x")}), 0).error().message(),
            "invalid pivot table: cannot group that selection: the field holds text");
  EXPECT_EQ(field_number_range(numbers_cache({PivotItem::blank()}), 0).error().message(),
            "invalid pivot table: cannot group that selection: no numbers");

  // After new larger numbers a group with a bound taken from the data follows it; a fixed
  // bound stays and the new values fall into the upper item.
  PivotCache cache = numbers_cache({n(0), n(25), n(140)});
  cache.fields.push_back(new_cache_field("Fixed"));
  cache.fields[0].group = FieldGroup{0, NumberGroup{0, 30, 10, false, true}};
  cache.fields[1].group = FieldGroup{0, NumberGroup{0, 30, 10}};
  regroup_fields(cache);
  EXPECT_EQ(std::get<NumberGroup>(cache.fields[0].group->kind).end, 140);
  // The end moved to 140, so 140 / 10 + 1 = 15 buckets, plus the two outer items.
  EXPECT_EQ(cache.fields[0].shared_items.size(), 17u);
  EXPECT_EQ(cache.fields[1].shared_items.size(), 6u);
  // The field has no column of its own in the records and reads its base, field 0: 0 falls in the
  // first bucket, 25 in the third and 140 in the upper item.
  EXPECT_EQ(cache_field_items(cache, 1), (RecordItems{1, 3, 5}));
}

}  // namespace
}  // namespace norva::model
