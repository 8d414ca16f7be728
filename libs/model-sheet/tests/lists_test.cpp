/*
 * Exercises the helpers that gather lists out of a workbook, a sheet model or plain vectors:
 * slicers, conditional format results, item numbers, defined names, outline lines, row heights,
 * persons and table columns. Tests that need sheets build a small Workbook and reorder its tabs,
 * so that a sheet id and a tab position differ. Much of what is checked is what gets left out,
 * such as empty lists, blank names and lines outside a range.
 */
#include "norva/model_sheet/lists.hpp"

#include <gtest/gtest.h>

namespace norva::model {
namespace {

TEST(ModelLists, SlicersBySheet) {
  Workbook workbook;
  const SheetId second = *workbook.add_sheet("Second");
  const SheetId third = *workbook.add_sheet("Third");
  ASSERT_TRUE(workbook.move_sheet(third, 0));
  (*workbook.sheet_model_mut(third))->slicers = {Slicer{"a", "c", AbsoluteAnchor{}},
                                                 Slicer{"b", "c", AbsoluteAnchor{}}};
  const auto all = all_slicers_iter(workbook);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].first, third);
  EXPECT_EQ(all[1].second->name, "b");

  // Three sheets go in and one list comes out, because sheets without slicers get no entry.
  const auto lists = collect_slicer_list_in_place(workbook, workbook.sheet_ids_in_order());
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].sheet, third);
  EXPECT_EQ(lists[0].slicers.size(), 2u);

  ASSERT_TRUE(workbook.delete_sheet(second));
  // The entry for the deleted sheet, whose list is also empty, is dropped, while the one for the
  // surviving sheet stays.
  const auto kept = existing_sheet_slicers(workbook, {{second, {}}, {third, lists[0].slicers}});
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].sheet, third);
}

TEST(ModelLists, SnapshotSlicersGoToTheNewSheetIds) {
  const Slicer slicer{"s", "c", AbsoluteAnchor{}};
  // Lists are matched to ids by position, not by value: the third list goes to the third id, 9.
  // The two empty lists leave no entry.
  const auto lists = snapshot_slicers_by_sheet({7, 3, 9}, {{}, {}, {slicer, slicer}});
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0], (SheetSlicers{9, {slicer, slicer}}));
  EXPECT_TRUE(snapshot_slicers_by_sheet({1}, {{}}).empty());
}

TEST(ModelLists, FormattedCfCells) {
  DxfStyle bold;
  bold.bold = true;
  DxfStyle percent;
  percent.number_format = "0%";
  DxfStyle not_bold;  // a part stated as off is still a part
  not_bold.bold = false;
  const std::vector<CfCellFormat> results = {
      {0, 0, formula::Value(0.25), DxfStyle{}},
      {0, 1, formula::Value(0.25), bold},
      {1, 0, formula::Value(0.25), percent},
      {1, 1, formula::Value::text("x"), not_bold},
  };
  // The first cell drops out because its style states nothing. Display text is filled in only
  // where the style has a number format, so 0.25 under 0% gives 25%, while the bold cell with the
  // same value has none.
  const std::vector<FormattedCfCell> expected = {
      {0, 1, bold, std::nullopt}, {1, 0, percent, "25%"}, {1, 1, not_bold, std::nullopt}};
  EXPECT_EQ(formatted_cf_cells(results), expected);
}

TEST(ModelLists, ItemNumbers) {
  const std::vector<std::pair<std::uint32_t, std::string>> items = {
      {0, "East"}, {1, "West"}, {2, "Ärger"}};
  EXPECT_EQ(unselected_item_numbers(items, {}), (std::vector<std::uint32_t>{0, 1, 2}));
  // Names match without regard to case, beyond ASCII too, so only West, number 1, is left
  // unselected.
  EXPECT_EQ(unselected_item_numbers(items, {"east", "ärger"}), (std::vector<std::uint32_t>{1}));
  // The end is exclusive: of 2 to 6, the set removes 3 and 5, and its 9 lies outside the range and
  // has no effect.
  EXPECT_EQ(numbers_not_in_set(2, 7, {3, 5, 9}), (std::vector<std::uint32_t>{2, 4, 6}));
  EXPECT_TRUE(numbers_not_in_set(4, 4, {}).empty());
}

TEST(ModelLists, NamesTakeTheirTabPosition) {
  Workbook workbook;
  const SheetId second = *workbook.add_sheet("Second");
  ASSERT_TRUE(workbook.move_sheet(second, 0));
  ASSERT_TRUE(workbook.define_name({"Local", 0, "=Sheet1!$A$1", "note", true, std::nullopt}));
  ASSERT_TRUE(
      workbook.define_name({"Global", std::nullopt, "=1", std::nullopt, false, std::nullopt}));
  const auto collected = collect_name_snapshots(workbook);
  ASSERT_EQ(collected.size(), 2u);
  EXPECT_EQ(collected[0].local_sheet, 0u);  // the sheet id
  EXPECT_EQ(collected[0].comment, "note");
  EXPECT_TRUE(collected[0].hidden);
  // Scopes change from sheet ids to positions in the given order. Sheet id 0 now stands behind the
  // moved tab, so it becomes 1.
  const auto rescoped = rescope_names_to_tab_index(collected, workbook.engine.sheet_order());
  EXPECT_EQ(rescoped[0].local_sheet, 1u);  // the second tab
  EXPECT_EQ(rescoped[1].local_sheet, std::nullopt);
  // An order that lacks the scope's sheet gives no scope at all, the same value a workbook-wide
  // name has.
  EXPECT_EQ(rescope_names_to_tab_index(collected, {second})[0].local_sheet, std::nullopt);
}

TEST(ModelLists, OutlineLines) {
  // With false the summary is the line before each given one, so 0 yields nothing; with true it is
  // the line after.
  EXPECT_EQ(summary_lines({0, 4, 9}, false), (std::vector<std::uint32_t>{3, 8}));
  EXPECT_EQ(summary_lines({0, 4, 9}, true), (std::vector<std::uint32_t>{1, 5, 10}));

  SheetModel model;
  RowInfo hidden;
  hidden.hidden = true;
  RowInfo grouped = hidden;
  grouped.outline_level = 1;
  model.put_row_info(2, hidden);
  model.put_row_info(3, grouped);
  // Row 3 is hidden too, but its outline level of 1 makes the flag false; only hiding outside a
  // group is reported.
  EXPECT_EQ(lines_with_hidden_flag(model, false, {1, 2, 3}),
            (std::vector<std::pair<std::uint32_t, bool>>{{1, false}, {2, true}, {3, false}}));
}

TEST(ModelLists, ExtraHeightAboveRow) {
  SheetModel model;
  EXPECT_EQ(extra_height_above_row(model, 10), 0.0);
  RowInfo hidden;
  hidden.hidden = true;
  model.put_row_info(3, hidden);
  EXPECT_EQ(extra_height_above_row(model, 3), 0.0);  // only rows above count
  // The result is the difference from default heights in pixels: a hidden row takes away the
  // default 20.
  EXPECT_EQ(extra_height_above_row(model, 4), -20.0);
  RowInfo tall;
  // Heights are set in points, at 4/3 pixel each: 30 becomes 40 pixels, 20 above the default.
  tall.height = 30;
  model.put_row_info(5, tall);
  EXPECT_EQ(extra_height_above_row(model, 9), 0.0);  // -20 + 20
  model.format.default_row_height = 20;              // 27 px by default now
  model.put_row_info(3, RowInfo{});
  EXPECT_EQ(extra_height_above_row(model, 9), 40.0 - 27.0);
}

TEST(ModelLists, PersonsColumnsAndEntries) {
  auto person = [](std::string id, std::string name) {
    Person p;
    p.id = std::move(id);
    p.name = std::move(name);
    return p;
  };
  EXPECT_EQ(persons_with_names({person("{1}", "Ann"), person("{2}", ""), person("{3}", "Bo")}),
            (std::vector<Person>{person("{1}", "Ann"), person("{3}", "Bo")}));
  const std::vector<TableColumn> columns = {{1, "Q1", std::nullopt},
                                            {2, "q1", std::nullopt},
                                            {3, "Q2", std::nullopt},
                                            {4, "Q1", std::nullopt}};
  // The search starts at index 1, which leaves out id 1 although its name matches; case is
  // ignored, so ids 2 and 4 are found.
  const auto named = table_columns_named(columns, 1, 3, "q1");
  ASSERT_EQ(named.size(), 2u);
  EXPECT_EQ(named[0]->id, 2u);
  EXPECT_EQ(named[1]->id, 4u);
  EXPECT_TRUE(table_columns_named(columns, 2, 9, "q3").empty());
  // An empty value drops the entry, but an empty key does not.
  EXPECT_EQ(collect_present_entries({{"a", "1"}, {"b", ""}, {"", "3"}}),
            (std::vector<std::string>{"1", "3"}));
}

}  // namespace
}  // namespace norva::model
