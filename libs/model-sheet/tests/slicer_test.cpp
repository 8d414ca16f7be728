/*
 * Exercises slicers over tables and pivot tables, then their JSON form. A slicer names a cache,
 * and the cache names the source, so a selection is made on the cache and lands in the table's
 * filter or in the fields of the connected pivots. The fixture supplies data with a case-only
 * repeat and a blank, and the tests read the results back from the workbook. Whole-state changes
 * go through collecting, editing and setting, while pruning drops what has lost its source. The
 * JSON tests send each text through two ways of reading and expect the same outcome.
 */
#include <gtest/gtest.h>

#include "norva/model_sheet/pivot/book.hpp"
#include "norva/model_sheet/slicer.hpp"
#include "norva/model_sheet/slicer_json.hpp"
#include "norva/model_sheet/sortfilter_workbook.hpp"
#include "norva/model_sheet/table_list.hpp"

namespace norva::model {
namespace {

// One placement shared by all the slicers added here; no test checks where a slicer sits.
const ChartAnchor kAt = OneCellAnchor{{4, 0, 10, 0}, 100, 100};

// Sheet1 holds Region and Qty in A1:B6 as table 1 ("Sales", columns 1 and 2); a second sheet
// holds pivot tables over the same range, made by `add_pivot`.
struct SlicerBook : ::testing::Test {
  Workbook wb;
  // Holds the id of the second sheet once `SetUp` has added it.
  SheetId other = 0;

  // The five data rows give four Region items: East, North (which also covers "north"), South and
  // the blank.
  void SetUp() override {
    const char* rows[][2] = {{"Region", "Qty"}, {"North", "1"}, {"South", "2"},
                             {"north", "3"},    {"", "4"},      {"East", "5"}};
    for (std::uint32_t row = 0; row < 6; ++row) {
      for (std::uint32_t col = 0; col < 2; ++col) {
        // Skips the empty text so that the cell is left unset, which gives the Region column its
        // blank item.
        if (*rows[row][col]) {
          ASSERT_TRUE(wb.set_cell_input({0, row, col}, rows[row][col]));
        }
      }
    }
    // The table spans rows 0-5 and columns 0-1. Slicers refer to its columns by the ids 1 and 2,
    // not by these zero-based positions.
    ASSERT_TRUE(set_sheet_tables(wb, 0, {new_table(1, "Sales", 0, 0, 5, 1, {"Region", "Qty"})}));
    auto added = wb.add_sheet("Pivots");
    ASSERT_TRUE(added);
    other = *added;
  }

  // Puts the report at row 0 of the second sheet. Tests that need several pass columns 3, 8 and
  // 12, which sets the reports side by side.
  std::uint32_t add_pivot(std::uint32_t col, PivotFields fields) {
    auto made = create_pivot(wb, {PivotSource::Kind::range, "Sheet1", {0, 0, 5, 1}, {}}, other, 0,
                             col, std::move(fields));
    // The fatal `ASSERT_*` macros work just in functions returning void, so a failure is recorded
    // here and 0 is returned. The streamed message is evaluated on failure alone, so `error()` is
    // not reached after a success.
    EXPECT_TRUE(made) << made.error().message();
    return made ? made->first : 0;
  }
  // Pivot fields count source columns from zero: 0 is Region and 1 is Qty, whereas the table's
  // column ids start at 1.
  PivotFields by_region() {
    PivotFields fields;
    fields.rows.push_back({.field = 0});
    fields.values.push_back({.field = 1});
    return fields;
  }
  // The id must belong to an existing pivot, since the lookup is dereferenced without a check.
  // Pivots made over the same range share a cache, so tests take it from one and use it for the
  // others.
  std::uint32_t pivot_cache_of(std::uint32_t pivot) {
    return find_pivot(wb, pivot)->second->cache_id;
  }
  // Looks the pivot up afresh on each call, so a check made after a selection reads the current
  // record.
  const PivotTable& pivot(std::uint32_t id) { return *find_pivot(wb, id)->second; }
  // Marks an unselected item with a trailing "-". The blank item has an empty name, so it reads ""
  // when selected and "-" when not.
  std::vector<std::string> names(std::string_view cache) {
    std::vector<std::string> out;
    for (const SlicerItem& item : slicer_items(wb, cache))
      out.push_back(item.name + (item.selected ? "" : "-"));
    return out;
  }
  bool row_hidden(std::uint32_t row) { return wb.sheet_model(0).row_info(row).hidden; }
};

TEST_F(SlicerBook, NewSlicersTakeTheColumnNameAndNumberOnRepeats) {
  auto first = add_slicer(wb, 0, TableSlicerSource{1, 1}, kAt);
  ASSERT_TRUE(first) << first.error().message();
  // A second slicer on the same column gets a cache of its own. Its name must be free across the
  // workbook, not just on its sheet, so it is numbered; the caption repeats the column name
  // unchanged.
  auto second = add_slicer(wb, other, TableSlicerSource{1, 1}, kAt);
  ASSERT_TRUE(second);
  EXPECT_EQ(*first, 1u);
  EXPECT_EQ(*second, 2u);
  const auto [sheet, slicer] = *find_slicer_by_id(wb, 2);
  EXPECT_EQ(sheet, other);
  EXPECT_EQ(slicer.name, "Region 1");
  EXPECT_EQ(slicer.cache, "Slicer_Region1");
  EXPECT_EQ(slicer.caption, "Region");
  EXPECT_EQ(slicer.style, "SlicerStyleLight1");
  EXPECT_EQ(slicer.columns, 1u);
  EXPECT_EQ(slicer.row_height, 241300);
  EXPECT_TRUE(slicer.show_caption);
  ASSERT_EQ(wb.slicer_caches.size(), 2u);
  EXPECT_EQ(wb.slicer_caches[0].name, "Slicer_Region");
  EXPECT_EQ(wb.slicer_caches[0].source_name, "Region");

  // Table 1 has no column with id 9. The refused call must leave both the slicers and the caches
  // as they were.
  const SlicerState before = collect_slicers(wb);
  auto missing = add_slicer(wb, 0, TableSlicerSource{1, 9}, kAt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "invalid slicer: the source does not exist");
  EXPECT_EQ(collect_slicers(wb), before);
}

TEST_F(SlicerBook, CacheNamesAreValidFreeNamesForEveryBase) {
  // The lower-case spelling still blocks "Slicer_Qty", so defined names and cache names compete
  // without regard to case.
  ASSERT_TRUE(wb.define_name({"slicer_qty", std::nullopt, "=1", std::nullopt, false, std::nullopt}));
  // Each character that a name cannot hold becomes one underscore, counted by character and not by
  // byte: the space, "(", "€" and ")" after "price" give four. The "ß" is a letter and stays, and
  // an empty base falls back to "Field".
  const std::pair<std::string, std::string> cases[] = {
      {"Unit price (€)", "Slicer_Unit_price____"},
      {"", "Slicer_Field"},
      {"Qty", "Slicer_Qty1"},  // the defined name takes the first candidate
      {"Straße 1", "Slicer_Straße_1"},
  };
  for (const auto& [base, expected] : cases)
    EXPECT_EQ(unique_slicer_cache_name(wb, base), expected) << base;
  // A base far past the name limit is cut short so that every candidate stays a name.
  const std::string long_base(400, 'x');
  // 4294967295 is the largest 32-bit number and has ten digits, so the cut must leave room for a
  // suffix of that length.
  const std::string name = unique_slicer_cache_name(wb, long_base);
  EXPECT_TRUE(formula::is_valid_name(name + "4294967295"));
  // Occupying the name forces the next call to add a number; the base has to be cut at the same
  // place again for the result to be the same name plus "1".
  wb.slicer_caches.push_back({name, "x", TableSlicerSource{1, 1}});
  const std::string next = unique_slicer_cache_name(wb, long_base);
  EXPECT_EQ(next, name + "1");
  EXPECT_TRUE(formula::is_valid_name(next));
}

TEST_F(SlicerBook, IdsNeverWrapToZero) {
  ASSERT_TRUE(add_slicer(wb, 0, TableSlicerSource{1, 1}, kAt));
  SlicerState state = collect_slicers(wb);
  // The highest id is the 32-bit maximum, so adding one would wrap to 0, an id `set_slicers`
  // refuses. Since 1 is taken as well, the next free id is 2.
  state.sheets[0].slicers[0].id = 4294967295u;
  Slicer two = state.sheets[0].slicers[0];
  two.id = 1;
  // Slicer names must differ or the state would be refused; sharing the same cache is allowed.
  two.name = "Two";
  state.sheets[0].slicers.push_back(two);
  ASSERT_TRUE(set_slicers(wb, state));
  EXPECT_EQ(next_slicer_id(wb), 2u);
}

TEST_F(SlicerBook, SetSlicersChecksTheWholeStateFirst) {
  ASSERT_TRUE(add_slicer(wb, 0, TableSlicerSource{1, 1}, kAt));
  const SlicerState good = collect_slicers(wb);
  using Edit = void (*)(SlicerState&);
  // Each edit breaks one rule in a state that is otherwise valid, and the message shows which
  // check caught it. An id of 0 and a blank name are reported as duplicates although no other
  // slicer has them.
  const std::pair<Edit, std::string> cases[] = {
      {[](SlicerState& s) { s.sheets[0].slicers[0].id = 0; }, "invalid slicer: duplicate slicer id 0"},
      {[](SlicerState& s) { s.sheets[0].slicers[0].name = "   "; },
       "invalid slicer: duplicate slicer name    "},
      {[](SlicerState& s) { s.sheets[0].slicers[0].columns = 20001; },
       "invalid slicer: Region: invalid columns or height"},
      {[](SlicerState& s) { s.sheets[0].slicers[0].row_height = 0; },
       "invalid slicer: Region: invalid columns or height"},
      {[](SlicerState& s) { s.sheets[0].slicers[0].cache = "Other"; },
       "invalid slicer: Region: unknown cache Other"},
      {[](SlicerState& s) {
         s.caches.push_back(s.caches[0]);
         // Differs from the first cache name in case alone, which still counts as a duplicate.
         s.caches[1].name = "slicer_region";
       },
       "invalid slicer: duplicate cache slicer_region"},
      {[](SlicerState& s) { s.caches[0].name = "1x"; }, "invalid slicer: invalid cache name 1x"},
      {[](SlicerState& s) { s.caches[0].source = TableSlicerSource{7, 1}; },
       "invalid slicer: Slicer_Region: the source does not exist"},
      {[](SlicerState& s) { s.sheets[0].sheet = 9; }, "unknown sheet SheetId(9)"},
  };
  for (const auto& [edit, message] : cases) {
    // Starts from a fresh copy so that one case's fault cannot carry over into the next.
    SlicerState state = good;
    edit(state);
    auto set = set_slicers(wb, state);
    ASSERT_FALSE(set) << message;
    EXPECT_EQ(set.error().message(), message);
    // The workbook must be untouched after each refusal, so no part of the state may be stored
    // before all of it has been checked.
    EXPECT_EQ(collect_slicers(wb), good);
  }
  // A state that leaves a sheet out takes that sheet's slicers away.
  ASSERT_TRUE(set_slicers(wb, {good.caches, {}}));
  EXPECT_TRUE(sheet_slicers(wb, 0).empty());
}

TEST_F(SlicerBook, PruningFollowsTheSources) {
  const std::uint32_t kept = add_pivot(3, by_region());
  const std::uint32_t gone = add_pivot(8, by_region());
  const std::uint32_t cache = pivot_cache_of(kept);
  ASSERT_TRUE(add_slicer(wb, 0, TableSlicerSource{1, 1}, kAt));
  ASSERT_TRUE(add_slicer(wb, 0, PivotSlicerSource{cache, 0, {kept, gone}}, kAt));
  // Stored directly and shown by no slicer, so the first pruning has one cache to drop while the
  // table and pivot caches stay.
  wb.slicer_caches.push_back({"Slicer_Unused", "Qty", TableSlicerSource{1, 2}});
  auto pruned = prune_slicers(wb);
  ASSERT_TRUE(pruned);
  EXPECT_TRUE(*pruned);
  ASSERT_EQ(wb.slicer_caches.size(), 2u) << "the cache no slicer shows goes";
  // A second run finds nothing to do and returns false, so the result tells whether anything
  // changed.
  EXPECT_FALSE(*prune_slicers(wb));

  // The slicer stays connected to the surviving pivot; just the deleted id leaves its list. The
  // pivot cache is at index 1 because the table slicer was added first.
  ASSERT_TRUE(delete_pivot(wb, gone));
  ASSERT_TRUE(*prune_slicers(wb));
  EXPECT_EQ(std::get<PivotSlicerSource>(wb.slicer_caches[1].source).pivots,
            std::vector<std::uint32_t>{kept});

  // Without the table, its slicer and cache both go, and the pivot cache moves to index 0. The
  // remaining slicer must still name that cache.
  ASSERT_TRUE(set_sheet_tables(wb, 0, {}));
  ASSERT_TRUE(*prune_slicers(wb));
  ASSERT_EQ(wb.slicer_caches.size(), 1u);
  EXPECT_EQ(wb.slicer_caches[0].source_name, "Region");
  ASSERT_EQ(sheet_slicers(wb, 0).size(), 1u);
  EXPECT_EQ(sheet_slicers(wb, 0)[0].cache, wb.slicer_caches[0].name);
}

// A state stored past the checks (a repeated id, a cache named twice) still prunes to one that
// `set_slicers` takes.
TEST_F(SlicerBook, PruningLeavesAStateThatPassesTheChecks) {
  ASSERT_TRUE(add_slicer(wb, 0, TableSlicerSource{1, 1}, kAt));
  ASSERT_TRUE(add_slicer(wb, 0, TableSlicerSource{1, 2}, kAt));
  // Writing to the sheet model directly skips the checks in `set_slicers`, which would refuse the
  // repeated id and the doubled cache set up here.
  SheetModel& model = **wb.sheet_model_mut(0);
  model.slicers[1].id = model.slicers[0].id;
  wb.slicer_caches.push_back(wb.slicer_caches[0]);
  // Shrinks the table to Region alone, so the Qty slicer loses its source. Its removal also ends
  // the clash of ids, and one of the two equal caches has to go as well.
  ASSERT_TRUE(set_sheet_tables(wb, 0, {new_table(1, "Sales", 0, 0, 5, 0, {"Region"})}));
  auto pruned = prune_slicers(wb);
  ASSERT_TRUE(pruned) << pruned.error().message();
  EXPECT_TRUE(*pruned);
  const SlicerState state = collect_slicers(wb);
  ASSERT_EQ(state.caches.size(), 1u);
  ASSERT_EQ(state.sheets.size(), 1u);
  EXPECT_EQ(state.sheets[0].slicers.size(), 1u);
  // Setting the pruned state again proves that it meets every rule `set_slicers` checks.
  EXPECT_TRUE(set_slicers(wb, state));
}

TEST_F(SlicerBook, TableSelectionFiltersTheColumn) {
  ASSERT_TRUE(add_slicer(wb, 0, TableSlicerSource{1, 1}, kAt));
  EXPECT_EQ(names("slicer_region"), (std::vector<std::string>{"East", "North", "South", ""}));
  // Neither the cache name nor the item needs its stored case: both are matched without regard to
  // it.
  auto chosen = set_slicer_selection(wb, "SLICER_REGION", std::vector<std::string>{"north"});
  ASSERT_TRUE(chosen) << chosen.error().message();
  EXPECT_EQ(chosen->sheet, 0u);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> changed;
  for (const RowChange& change : chosen->filter.changes)
    changed.emplace_back(change.first, change.last);
  // South in row 2, the blank in row 4 and East in row 5 become hidden. Rows 4 and 5 are
  // neighbours and form one change; rows 1 and 3, "North" and "north", stay visible and are not
  // reported.
  EXPECT_EQ(changed, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{2, 2}, {4, 5}}));
  const AutoFilter& filter = *wb.sheet_model(0).tables[0].auto_filter;
  ASSERT_EQ(filter.columns.size(), 1u);
  // The filter keeps the item's own spelling, "North", not the "north" that was asked for.
  EXPECT_EQ(filter.columns[0].filter, Filter(ValuesFilter{{"North"}}));
  EXPECT_TRUE(row_hidden(2));
  EXPECT_FALSE(row_hidden(3));
  EXPECT_EQ(names("Slicer_Region"), (std::vector<std::string>{"East-", "North", "South-", "-"}));

  // Naming every item, in any case, or no list at all, shows every row again.
  for (const auto& all : {std::optional<std::vector<std::string>>{{"EAST", "north", "south", ""}},
                          std::optional<std::vector<std::string>>{}}) {
    // Narrows the table to one item first, so that each way of choosing everything has hidden rows
    // to bring back.
    ASSERT_TRUE(set_slicer_selection(wb, "Slicer_Region", std::vector<std::string>{"East"}));
    ASSERT_TRUE(set_slicer_selection(wb, "Slicer_Region", all));
    // The column's criterion is removed and not replaced by a list of all values; the auto filter
    // itself stays on the table.
    EXPECT_TRUE(wb.sheet_model(0).tables[0].auto_filter->columns.empty());
    for (std::uint32_t row = 1; row <= 5; ++row)
      EXPECT_FALSE(row_hidden(row)) << row;
  }
  EXPECT_TRUE(wb.slicer_caches[0].hidden.empty());

  auto unknown = set_slicer_selection(wb, "Nope", std::nullopt);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "invalid slicer: unknown slicer cache Nope");
}

// Items are one per shown text, but a criterion judges each cell by its value: 0.8 and 1.2 both
// show "1", and only 1.2 passes "> 1".
TEST_F(SlicerBook, ItemsOfOneTextJudgeEachCellByItsOwnValue) {
  // The format "0" shows no decimals, which makes two different values share the item "1".
  CellStyle whole;
  whole.number_format = "0";
  for (const auto& [row, input] : {std::pair{1u, "0.8"}, std::pair{3u, "1.2"}}) {
    ASSERT_TRUE(wb.set_cell_input({0, row, 1}, input));
    ASSERT_TRUE(wb.set_cell_style_id({0, row, 1}, wb.intern_style(whole)));
  }
  // This call counts columns from zero, so 1 is Qty; the slicer below reaches the same column by
  // its id, 2.
  ASSERT_TRUE(set_table_filter_column(wb, 0, 1, 1,
                                      Filter(CustomFilter{{{FilterOperator::Gt, "1"}}, false})));
  ASSERT_TRUE(add_slicer(wb, 0, TableSlicerSource{1, 2}, kAt));
  // Item "1" counts as selected because one of its cells, 1.2, passes the filter, even though 0.8
  // fails.
  EXPECT_EQ(names("Slicer_Qty"), (std::vector<std::string>{"1", "2", "4", "5"}));
  // The choice replaces the "> 1" criterion: 4 and 5 would pass that one but are now unselected.
  ASSERT_TRUE(set_slicer_selection(wb, "Slicer_Qty", std::vector<std::string>{"2"}));
  EXPECT_EQ(names("Slicer_Qty"), (std::vector<std::string>{"1-", "2", "4-", "5-"}));
}

TEST_F(SlicerBook, PivotSelectionFiltersEveryConnectedTable) {
  PivotFields paged;
  paged.filters.push_back({.field = 0});
  paged.values.push_back({.field = 1});
  // The three pivots hold Region in different ways: as a row field, as a filter field and not
  // placed at all. One choice has to reach each in the form it stores.
  const std::uint32_t rows = add_pivot(3, by_region());
  const std::uint32_t page = add_pivot(8, paged);
  PivotFields unplaced;
  unplaced.values.push_back({.field = 1});
  const std::uint32_t plain = add_pivot(12, unplaced);
  const std::uint32_t cache = pivot_cache_of(rows);
  ASSERT_TRUE(add_slicer(wb, 0, PivotSlicerSource{cache, 0, {rows, page, plain}}, kAt));
  const std::string name = wb.slicer_caches[0].name;
  const std::vector<std::string> all = names(name);
  const auto count = static_cast<std::uint32_t>(find_pivot_cache(wb, cache)->fields[0].shared_items.size());
  ASSERT_EQ(all.size(), count);
  // With two items chosen below, at least four are needed for some to be hidden as well as some
  // shown.
  ASSERT_GE(count, 4u);

  auto chosen = set_slicer_selection(wb, name, std::vector<std::string>{"South", "East"});
  ASSERT_TRUE(chosen) << chosen.error().message();
  const std::set<std::uint32_t> hidden = wb.slicer_caches[0].hidden;
  EXPECT_EQ(hidden.size(), count - 2);
  // The shown items are the complement of the hidden ones. The row field stores the hidden set,
  // while the filter field and the unplaced field store the shown set.
  std::set<std::uint32_t> shown;
  for (std::uint32_t item = 0; item < count; ++item) {
    if (!hidden.contains(item)) shown.insert(item);
  }
  EXPECT_EQ(pivot(rows).rows[0].hidden_items, hidden);
  EXPECT_EQ(pivot(page).filters[0].selected, shown);
  ASSERT_EQ(pivot(plain).field_filters.size(), 1u);
  EXPECT_EQ(pivot(plain).field_filters[0].selected, shown);

  // Clearing leaves no trace of the filter: the filter field goes back to null, not to a full set,
  // and the entry made for the unplaced field is removed.
  ASSERT_TRUE(set_slicer_selection(wb, name, std::nullopt));
  EXPECT_TRUE(wb.slicer_caches[0].hidden.empty());
  EXPECT_TRUE(pivot(rows).rows[0].hidden_items.empty());
  EXPECT_EQ(pivot(page).filters[0].selected, std::nullopt);
  EXPECT_TRUE(pivot(plain).field_filters.empty());

  // Descending lists the named items backwards with the blank one still last.
  wb.slicer_caches[0].sort = SlicerSort::Descending;
  // Read after the selection was cleared, so no name carries the "-" mark and the list can be
  // compared with `all`.
  std::vector<std::string> reversed = names(name);
  ASSERT_EQ(reversed.back(), "");
  std::vector<std::string> expected(all.begin(), all.end());
  // The blank is taken out before reversing and put back at the end, since a plain reversal would
  // move it to the front.
  std::erase(expected, "");
  std::ranges::reverse(expected);
  expected.push_back("");
  EXPECT_EQ(reversed, expected);
}

TEST_F(SlicerBook, ConnectionsFollowTheList) {
  const std::uint32_t a = add_pivot(3, by_region());
  const std::uint32_t b = add_pivot(8, by_region());
  const std::uint32_t cache = pivot_cache_of(a);
  ASSERT_TRUE(add_slicer(wb, 0, PivotSlicerSource{cache, 0, {a}}, kAt));
  ASSERT_TRUE(add_slicer(wb, 0, TableSlicerSource{1, 1}, kAt));
  const std::string name = wb.slicer_caches[0].name;
  // Chosen while `a` alone is connected, so `b` has no hidden items from this slicer yet.
  ASSERT_TRUE(set_slicer_selection(wb, name, std::vector<std::string>{"East"}));
  ASSERT_FALSE(pivot(a).rows[0].hidden_items.empty());

  // The list comes out sorted and without the repeated `b`, and the newly connected pivot takes
  // over the current selection at once.
  ASSERT_TRUE(set_slicer_connections(wb, name, {b, a, b}));
  EXPECT_EQ(std::get<PivotSlicerSource>(wb.slicer_caches[0].source).pivots,
            (std::vector<std::uint32_t>{std::min(a, b), std::max(a, b)}));
  EXPECT_EQ(pivot(b).rows[0].hidden_items, wb.slicer_caches[0].hidden);

  // Disconnecting also lifts the filter, so neither pivot is left with items hidden by a slicer it
  // no longer belongs to.
  ASSERT_TRUE(set_slicer_connections(wb, name, {}));
  EXPECT_TRUE(pivot(a).rows[0].hidden_items.empty());
  EXPECT_TRUE(pivot(b).rows[0].hidden_items.empty());

  const std::pair<std::vector<std::uint32_t>, std::string> refused[] = {
      {{999}, "invalid slicer: connect pivot tables of the same cache only"},
  };
  for (const auto& [ids, message] : refused) {
    auto set = set_slicer_connections(wb, name, ids);
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error().message(), message);
  }
  // The second cache comes from a table, so even a valid pivot id is refused.
  auto table = set_slicer_connections(wb, wb.slicer_caches[1].name, {a});
  ASSERT_FALSE(table);
  EXPECT_EQ(table.error().message(), "invalid slicer: a table slicer has no report connections");
}

// The writer appends to `out`, which therefore has to be declared first and outlive it.
std::string written(const SlicerCache& cache) {
  std::string out;
  json::Writer writer(out);
  write_slicer_cache_json(writer, cache);
  return out;
}
std::string written(const Slicer& slicer) {
  std::string out;
  json::Writer writer(out);
  write_slicer_json(writer, slicer);
  return out;
}

// Both roads take the same forms and refuse the same faults.
template <class T>
json::Result<T> read_both(std::string_view text,
                          json::Result<T> (*read)(const json::Value&, const json::ReadPath&)) {
  // Reads the record straight from the text, then again from a parsed tree. The tree is
  // dereferenced, so each text must be well-formed JSON even when the record in it is faulty.
  auto snapshot = json::read_text_path(text, read);
  auto tree = json::parse(text);
  EXPECT_TRUE(tree);
  auto buffered = read(tree->root(), json::ReadPath::buffered());
  EXPECT_EQ(buffered.has_value(), snapshot.has_value()) << text;
  // The values are compared when both succeed; if just one does, the check above has already
  // reported it.
  if (buffered && snapshot) {
    EXPECT_EQ(*buffered, *snapshot) << text;
  }
  return snapshot;
}

TEST(SlicerJson, RecordsReadTheirDefaultsAndWriteWhatDiffers) {
  const std::string anchor = R"({"type":"absolute","x":0,"y":0,"width":1,"height":1})";
  // The unknown key "filter" is ignored and is not written back. The fields left out take their
  // defaults, and the writer omits them again.
  auto slicer = read_both<Slicer>(
      R"({"id":3,"name":"Region","cache":"Slicer_Region","caption":"Region",)"
      R"("style":"SlicerStyleLight1","filter":1,"anchor":)" + anchor + "}",
      read_slicer);
  ASSERT_TRUE(slicer);
  EXPECT_TRUE(slicer->show_caption);
  EXPECT_EQ(slicer->columns, 1u);
  EXPECT_EQ(slicer->row_height, 241300);
  EXPECT_EQ(written(*slicer), R"({"id":3,"name":"Region","cache":"Slicer_Region","caption":)"
                              R"("Region","style":"SlicerStyleLight1","anchor":)" + anchor + "}");
  slicer->columns = 2;
  // Reading and writing carry a negative height through unchanged; judging the height is left to
  // `set_slicers`.
  slicer->row_height = -5;
  slicer->show_caption = false;
  const std::string text = written(*slicer);
  EXPECT_EQ(text, R"({"id":3,"name":"Region","cache":"Slicer_Region","caption":"Region",)"
                  R"("showCaption":false,"columns":2,"rowHeight":-5,"style":"SlicerStyleLight1",)"
                  R"("anchor":)" + anchor + "}");
  EXPECT_EQ(read_both<Slicer>(text, read_slicer), *slicer);

  // The input uses looser forms than the writer's: "kind" need not come first, "pivots" may be
  // left out, repeated hidden items collapse, and the sort order may be an object with a null
  // value. The output has one fixed form for each.
  auto cache = read_both<SlicerCache>(
      R"({"name":"S","sourceName":"Region","source":{"field":1,"kind":"pivot","cache":2},)"
      R"("hidden":[3,1,3],"sort":{"descending":null}})",
      read_slicer_cache);
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache->hidden, (std::set<std::uint32_t>{1, 3}));
  EXPECT_EQ(written(*cache), R"({"name":"S","sourceName":"Region","source":{"kind":"pivot",)"
                             R"("cache":2,"field":1,"pivots":[]},"hidden":[1,3],"sort":"descending"})");
  // Records may also be arrays, read by position. The trailing hidden items and sort order are
  // left out here and take their defaults, so they are not written either.
  auto table = read_both<SlicerCache>(R"(["S","Region",["table",3,2]])", read_slicer_cache);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->source, SlicerSource(TableSlicerSource{3, 2}));
  EXPECT_EQ(written(*table),
            R"({"name":"S","sourceName":"Region","source":{"kind":"table","table":3,"column":2}})");
}

TEST(SlicerJson, FaultsFailTheRecord) {
  const std::string anchor = R"("anchor":{"type":"absolute","x":0,"y":0,"width":1,"height":1})";
  // The faults are, in order: null for a flag, a negative count, 4294967296 (one past the 32-bit
  // maximum), an id written as a decimal, no style, and a repeated key.
  const std::string slicer_cases[] = {
      R"({"id":1,"name":"a","cache":"c","caption":"a","style":"s","showCaption":null,)" + anchor + "}",
      R"({"id":1,"name":"a","cache":"c","caption":"a","style":"s","columns":-1,)" + anchor + "}",
      R"({"id":1,"name":"a","cache":"c","caption":"a","style":"s","columns":4294967296,)" + anchor + "}",
      R"({"id":1.0,"name":"a","cache":"c","caption":"a","style":"s",)" + anchor + "}",
      R"({"id":1,"name":"a","cache":"c","caption":"a",)" + anchor + "}",
      R"({"id":1,"id":1,"name":"a","cache":"c","caption":"a","style":"s",)" + anchor + "}",
  };
  for (const std::string& text : slicer_cases)
    EXPECT_FALSE(read_both<Slicer>(text, read_slicer)) << text;
  // Names of kinds and sort orders must match in case, the kind is required, and an array source
  // may not have an extra element. "pivots" may be absent but not null, and a bare kind without
  // its fields is refused.
  const std::string cache_cases[] = {
      R"({"name":"S","sourceName":"R","source":{"kind":"table","table":1,"column":1},"sort":"Descending"})",
      R"({"name":"S","sourceName":"R","source":{"kind":"column","table":1,"column":1}})",
      R"({"name":"S","sourceName":"R","source":{"table":1,"column":1}})",
      R"({"name":"S","sourceName":"R","source":["table",1,1,1]})",
      R"({"name":"S","sourceName":"R","source":{"kind":"pivot","cache":1,"field":0,"pivots":null}})",
      R"({"name":"S","sourceName":"R","source":"table"})",
  };
  for (const std::string& text : cache_cases)
    EXPECT_FALSE(read_both<SlicerCache>(text, read_slicer_cache)) << text;
}

}  // namespace
}  // namespace norva::model
