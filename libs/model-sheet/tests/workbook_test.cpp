/*
 * Drives Workbook through its setters and structural edits, then reads back the per-sheet models
 * in wb.sheets and the formula engine to show that the two still agree. Sheet names, row records,
 * styles, merges, tables, pivots, sparklines and defined names are covered, along with the
 * refusals that must leave the workbook as it was. Some tests write wb.sheets directly, which
 * bypasses the setters, so the engine learns nothing of such data unless it is told separately.
 * Sheet ids index wb.sheets; ids, rows and columns count from 0.
 */
#include "norva/model_sheet/workbook.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "norva/model_sheet/rules.hpp"
#include "norva/model_sheet/sparkline.hpp"
#include "norva/model_sheet/view.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace norva::model {
namespace {

using formula::Value;

CellRef at(SheetId sheet, std::uint32_t row, std::uint32_t col) {
  return CellRef{sheet, row, col};
}

// ASSERT_TRUE returns only from this helper, so after a failed write the failure is recorded but
// the calling test carries on.
void put(Workbook& wb, CellRef cell, std::string_view input) {
  ASSERT_TRUE(wb.set_cell_input(cell, input)) << input;
}

TEST(SheetNames, RefusedNames) {
  // The last bad name has 32 characters, and the good list holds its 31-character beginning, which
  // puts the limit at 31. The accented name there takes two bytes a letter in UTF-8 and still
  // passes, so characters are counted, not bytes.
  for (std::string_view bad :
       {"", "a[b", "a]b", "a:b", "a*b", "a?b", "a/b", "a\\b", "abcdefghijklmnopqrstuvwxyz012345"}) {
    // The result is the error itself, so a value means refusal and an empty result means the name
    // is good, the reverse of the setters' results.
    auto error = check_sheet_name(bad);
    ASSERT_TRUE(error) << bad;
    EXPECT_EQ(error->code(), "invalid_name");
    EXPECT_EQ(error->message(), "`" + std::string(bad) + "` is not a valid name");
  }
  for (std::string_view good : {"Sheet1", "Données 2024", "abcdefghijklmnopqrstuvwxyz01234",
                                "ééééééééééééééééééééééééééééééé"}) {
    EXPECT_FALSE(check_sheet_name(good)) << good;
  }
  Workbook wb;
  EXPECT_EQ(wb.add_sheet("").error().code(), "invalid_name");
  EXPECT_EQ(wb.rename_sheet(0, "a/b").error().code(), "invalid_name");
  EXPECT_EQ(wb.sheet_ids_in_order().size(), 1u);
  EXPECT_EQ(wb.sheet_ids_in_order()[0].second, "Sheet1");
}

TEST(Workbook, NewWorkbook) {
  Workbook wb;
  auto order = wb.sheet_ids_in_order();
  ASSERT_EQ(order.size(), 1u);
  EXPECT_EQ(order[0], (std::pair<SheetId, std::string>{0, "Sheet1"}));
  EXPECT_EQ(wb.sheets.size(), 1u);
  // One style exists from the start, under id 0, so other tests can use id 0 without interning
  // anything.
  EXPECT_EQ(wb.styles.size(), 1u);
  EXPECT_EQ(wb.sheet_model(0).view.zoom, 100);
  EXPECT_EQ(wb.sheet_model(0).format, SheetFormat{});
  EXPECT_EQ(wb.calc, (CalcSettings{CalcMode::Automatic, true, false}));
  EXPECT_FALSE(wb.stored_active_sheet);
}

TEST(Workbook, SheetsWithoutAModelReadTheDefault) {
  Workbook wb;
  SheetId second = *wb.add_sheet("Data");
  SheetId third = *wb.add_sheet("More");
  wb.sheets.resize(1);  // as if the later sheets had never been written
  // The addresses are compared to show that reading a sheet without a model returns the shared
  // default and does not lengthen wb.sheets.
  EXPECT_EQ(&wb.sheet_model(third), &default_sheet_model());
  EXPECT_EQ(wb.sheets.size(), 1u);
  // Writing to id 2 grows the list to three entries, and id 1, which lies in the gap, gets a
  // default model.
  ASSERT_TRUE(wb.set_sheet_tab_color(third, Rgb{1, 2, 3}));
  EXPECT_EQ(wb.sheets.size(), 3u);
  EXPECT_EQ(wb.sheet_model(second), default_sheet_model());
  // The id is checked before the list grows; otherwise a refused call for id 9 would leave extra
  // models behind.
  auto refused = wb.set_sheet_tab_color(9, Rgb{});
  EXPECT_EQ(refused.error().message(), "unknown sheet SheetId(9)");
  EXPECT_EQ(wb.sheets.size(), 3u);
}

TEST(Workbook, SetterChecksComeInOrder) {
  Workbook wb;
  // Sheet 7 is unknown in all three calls, so the messages reveal the order: coordinate, then
  // style, then sheet. Column 16384 is one past the last.
  EXPECT_EQ(wb.set_cell_style_id(at(7, 0, 16'384), 0).error().message(),
            "cell coordinate out of range");
  EXPECT_EQ(wb.set_cell_style_id(at(7, 0, 0), 5).error().message(), "unknown style StyleId(5)");
  EXPECT_EQ(wb.set_cell_style_id(at(7, 0, 0), 0).error().code(), "unknown_sheet");
  EXPECT_EQ(wb.set_col_info(0, 1, ColInfo{.width = -1.0}).error().message(),
            "invalid width/height -1");
  // NaN needs a check of its own, because the comparison width < 0 is false for it.
  EXPECT_EQ(wb.set_col_info(0, 1, ColInfo{.width = std::nan("")}).error().code(),
            "invalid_dimension");
  // Zero is a valid width and is stored as a record.
  EXPECT_TRUE(wb.set_col_info(0, 1, ColInfo{.width = 0.0}));
  EXPECT_TRUE(wb.sheet_model(0).cols().contains(1));
  // The filtered flag is kept only on a hidden row, so this row ends up plain and visible.
  auto row = wb.set_row_info(0, 4, RowInfo{.filtered = true});
  ASSERT_TRUE(row);
  EXPECT_FALSE(wb.sheet_model(0).row_info(4).filtered);
  EXPECT_EQ(wb.engine.row_visibility(0, 4), 0);
  ASSERT_TRUE(wb.set_row_info(0, 5, RowInfo{.hidden = true, .filtered = true}));
  // The engine's states are 0 for visible, 1 for hidden and 2 for hidden by a filter.
  EXPECT_EQ(wb.engine.row_visibility(0, 5), 2);
}

// Many rows in one pass: records are added, changed and removed (a default record removes one)
// in the model and the engine alike, and a refusal of any row changes none.
TEST(Workbook, RowRecordsInOnePass) {
  Workbook wb;
  // Rows 2 and 900 get records beforehand so that the pass below has one to remove and one to
  // change.
  ASSERT_TRUE(wb.set_row_info(0, 2, RowInfo{.height = 20.0}));
  ASSERT_TRUE(wb.set_row_info(0, 900, RowInfo{.hidden = true}));
  using Rows = std::vector<std::pair<std::uint32_t, RowInfo>>;
  const Rows rows{{1, RowInfo{.hidden = true, .filtered = true}},
                  {2, RowInfo{}},
                  {3, RowInfo{.filtered = true}},
                  {900, RowInfo{.hidden = true, .filtered = true}},
                  {1'048'575, RowInfo{.hidden = true}}};
  ASSERT_TRUE(wb.set_row_infos(0, rows));
  const auto& stored = wb.sheet_model(0).rows();
  // Rows 1, 900 and 1048575 remain. Row 2 was reset to the default, and row 3 lost its filtered
  // flag and so has nothing to store.
  EXPECT_EQ(stored.runs().size(), 3u);
  EXPECT_TRUE(stored.at(1).filtered);
  EXPECT_EQ(stored.at(2), RowInfo{});
  EXPECT_EQ(stored.at(3), RowInfo{});  // a visible row is never filtered
  EXPECT_TRUE(stored.at(900).filtered);
  const std::pair<std::uint32_t, int> states[] = {{1, 2}, {2, 0}, {3, 0}, {900, 2}, {1'048'575, 1}};
  for (const auto& [row, state] : states)
    EXPECT_EQ(wb.engine.row_visibility(0, row), state) << row;

  // This has to be a copy: a reference, like stored above, would show the state after the call and
  // the comparison would prove nothing.
  const auto before = wb.sheet_model(0).rows();
  // The valid row comes first, so a pass that wrote rows while checking them would already have
  // hidden row 5 when it met the bad height.
  const Rows refused{{5, RowInfo{.hidden = true}}, {6, RowInfo{.height = -1.0}}};
  EXPECT_EQ(wb.set_row_infos(0, refused).error().code(), "invalid_dimension");
  EXPECT_EQ(wb.sheet_model(0).rows(), before);
  EXPECT_EQ(wb.engine.row_visibility(0, 5), 0);
  EXPECT_EQ(wb.set_row_infos(0, Rows{{1'048'576, RowInfo{.hidden = true}}}).error().message(),
            "cell coordinate out of range");
}

// Row records and the engine's row states held as runs move through an edit of several runs as
// every row would through the one-run steps from the last run to the first: runs split where the
// edit cuts them, rows of deleted runs go, and rows pushed past the last row drop off.
TEST(WorkbookRows, MultiRunEditsMoveRowRunsAsEveryRowWould) {
  // Rows 3 to 400 and 402 to 410 carry equal records with only row 401 between them, so deleting
  // that row makes two equal runs meet.
  const std::vector<RowRun> records{{3, 400, RowInfo{.hidden = true, .filtered = true}},
                                    {401, 401, RowInfo{.height = 30.0}},
                                    {402, 410, RowInfo{.hidden = true, .filtered = true}},
                                    {kLastRow - 20, kLastRow, RowInfo{.hidden = true}}};
  const struct {
    const char* label;
    EditKind kind;
    // Positions are row numbers from before the edit, in ascending order, for the whole list of
    // runs.
    std::vector<formula::LineRun> runs;
  } cases[] = {
      {"inserts inside and between runs", EditKind::InsertRows, {{0, 2}, {10, 5}, {401, 3}}},
      {"inserts that push the last run off", EditKind::InsertRows, {{50, 15}, {900, 10}}},
      {"deletes across run ends", EditKind::DeleteRows, {{1, 5}, {100, 50}, {399, 5}}},
      {"deletes that join equal runs", EditKind::DeleteRows, {{401, 1}, {kLastRow - 30, 15}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const bool inserts = c.kind == EditKind::InsertRows;
    RowRuns expected;
    for (const RowRun& record : records) {
      // Works out the expected place of each recorded row on its own, with no use of runs, so it
      // can serve as the yardstick for both workbooks.
      for (std::uint32_t row = record.first; row <= record.last; ++row) {
        // Becomes empty once the row is deleted or pushed off the sheet, which also ends the inner
        // loop.
        std::optional<std::uint64_t> at = row;
        // Going from the last run to the first keeps the earlier positions valid. With inserts {0,
        // 2}, {10, 5} and {401, 3}, row 401 moves to 404, then 409, then 411.
        for (std::size_t k = c.runs.size(); k-- > 0 && at;) {
          const formula::LineRun& step = c.runs[k];
          if (inserts && *at >= step.at) {
            at = *at + step.count;
          } else if (!inserts && *at >= step.at + step.count) {
            // The row lies below the deleted run. With deletes {1, 5}, {100, 50} and {399, 5}, row
            // 404 moves to 399, then 349, then 344.
            at = *at - step.count;
          } else if (!inserts && *at >= step.at) {
            at.reset();
          }
          // In the second case 10 + 15 rows are inserted above the last run, which is only 21 rows
          // long, so the whole run drops off.
          if (at && *at > kLastRow) at.reset();
        }
        if (at)
          expected.assign(static_cast<std::uint32_t>(*at), static_cast<std::uint32_t>(*at),
                          record.info);
      }
    }
    // One workbook gets the runs in a single call, the other as separate edits, and both must
    // match the expected records and engine states.
    Workbook at_once, stepped;
    ASSERT_TRUE(at_once.set_row_runs(0, records));
    ASSERT_TRUE(stepped.set_row_runs(0, records));
    ASSERT_TRUE(at_once.apply_line_runs(0, LineRuns(c.kind, c.runs)));
    // The test k-- > 0 compares before it decrements, so the unsigned index reaches 0 without
    // wrapping into the loop body.
    for (std::size_t k = c.runs.size(); k-- > 0;)
      ASSERT_TRUE(stepped.apply_line_edit(0, {c.kind, c.runs[k].at, c.runs[k].count}));
    for (const Workbook* wb : {&at_once, &stepped}) {
      EXPECT_EQ(wb->sheet_model(0).rows(), expected);
      for (std::uint32_t row = 0; row <= kLastRow;
           row += row < 1000 || row > kLastRow - 100 ? 1 : 997) {
        const RowInfo& info = expected.at(row);
        ASSERT_EQ(wb->engine.row_visibility(0, row), !info.hidden    ? 0
                                                     : info.filtered ? 2
                                                                     : 1)
            << row;
      }
    }
  }
}

TEST(Workbook, ActiveSheetFallsBack) {
  Workbook wb;
  SheetId data = *wb.add_sheet("Data");
  SheetId more = *wb.add_sheet("More");
  wb.stored_active_sheet = more;
  EXPECT_EQ(wb.active_sheet(), more);
  // Hiding the stored active sheet makes active_sheet fall back to the first visible sheet in
  // order: sheet 0 here, then Data once sheet 0 is hidden too.
  ASSERT_TRUE(wb.set_sheet_hidden(more, true, false));
  EXPECT_EQ(wb.active_sheet(), 0u);
  ASSERT_TRUE(wb.set_sheet_hidden(0, true, true));
  EXPECT_EQ(wb.active_sheet(), data);
  EXPECT_EQ(wb.set_sheet_hidden(data, true, false).error().message(),
            "a workbook needs at least one visible sheet");
  EXPECT_TRUE(wb.set_sheet_hidden(0, true, false));  // already hidden
  // Showing a sheet clears very_hidden even though the call passes true for it.
  ASSERT_TRUE(wb.set_sheet_hidden(more, false, true));
  EXPECT_FALSE(wb.sheet_model(more).very_hidden);
}

TEST(Workbook, UsedExtentCountsCellsAndOwnStyles) {
  Workbook wb;
  // A column width alone is not content, so the sheet still has no used extent.
  ASSERT_TRUE(wb.set_col_info(0, 3, ColInfo{.width = 20.0}));
  EXPECT_FALSE(wb.used_extent(0));
  StyleId bold = wb.intern_style(CellStyle{.font = RunProperties{.bold = true}});
  ASSERT_TRUE(wb.set_cell_style_id(at(0, 99, 5), bold));
  put(wb, at(0, 3, 9), "1");
  // Row and column are maximised separately: row 99 comes from the styled F100 and column 9 from
  // the value in J4, although J100 itself is empty.
  EXPECT_EQ(wb.used_extent(0), (std::pair<std::uint32_t, std::uint32_t>{99, 9}));
  auto clamped = wb.clamp_to_used_extent({0, 0, 0, kLastRow, 2});
  ASSERT_TRUE(clamped);
  EXPECT_EQ(clamped->r1, 99u);
  // A range entirely below the extent gives nothing instead of an inverted rectangle.
  EXPECT_FALSE(wb.clamp_to_used_extent({0, 200, 0, 300, 2}));
}

TEST(Workbook, DeletingTheLastVisibleSheet) {
  Workbook wb;
  EXPECT_EQ(wb.delete_sheet(0).error().message(), "a workbook needs at least one sheet");
  // A second but hidden sheet gets past the check on the sheet count, so the refusal now comes
  // from the check for a visible sheet.
  SheetId hidden = *wb.add_sheet("Hidden");
  ASSERT_TRUE(wb.set_sheet_hidden(hidden, true, false));
  EXPECT_EQ(wb.delete_sheet(0).error().code(), "last_visible_sheet");
  ASSERT_TRUE(wb.set_sheet_format(hidden, 10, 20));
  ASSERT_TRUE(wb.delete_sheet(hidden));
  // Deleting resets the model, so the custom format set just before is gone. The id is not lost:
  // restore_sheet brings it back to life.
  EXPECT_EQ(wb.sheet_model(hidden), default_sheet_model());
  ASSERT_TRUE(wb.restore_sheet(hidden, "Hidden", 1));
  EXPECT_TRUE(wb.is_live(hidden));
}

TEST(Workbook, SparklinesFollowSheetRenamesAndDeletions) {
  Workbook wb;
  SheetId data = *wb.add_sheet("Data");
  // No sheet is called Other, so that reference must come through the rename and the deletion
  // unchanged.
  SparklineGroup made =
      new_sparkline_group(SparklineKind::Line, {{0, 0, "Data!A1:A5"}, {1, 0, "Other!B1:B5"}});
  // Written with an equals sign and in lower case. It can turn into #REF! below only if the rename
  // matched the sheet name regardless of case and rewrote it to Input.
  made.date_range = "=data!C1:C5";
  wb.sheets[0].sparkline_groups = {made};
  ASSERT_TRUE(wb.rename_sheet(data, "Input"));
  EXPECT_EQ(wb.sheets[0].sparkline_groups[0].sparklines[0].data, "Input!A1:A5");
  ASSERT_TRUE(wb.delete_sheet(data));
  SparklineGroup& group = wb.sheets[0].sparkline_groups[0];
  EXPECT_EQ(group.sparklines[0].data, "#REF!");
  EXPECT_EQ(group.sparklines[1].data, "Other!B1:B5");
  EXPECT_EQ(group.date_range, "#REF!");
}

TEST(Workbook, ViewsFormatsAndBreaks) {
  Workbook wb;
  SheetView view;
  view.zoom = 401;
  EXPECT_EQ(wb.set_sheet_view(0, view).error().message(), "invalid sheet view: zoom 401");
  view.zoom = 150;
  ASSERT_TRUE(wb.set_sheet_view(0, view));
  // Two frozen rows plus the 4 passed as the third number put the pane at row 6. The zoom of 150
  // survives, so freezing does not reset the rest of the view.
  ASSERT_TRUE(wb.set_freeze(0, 2, 0, 4, 0));
  EXPECT_EQ(wb.sheet_model(0).view.zoom, 150);
  EXPECT_EQ(wb.sheet_model(0).view.pane_row, 6u);
  EXPECT_EQ(wb.set_sheet_format(0, std::numeric_limits<double>::infinity(), 1).error().code(),
            "invalid_dimension");
  // Breaks are stored sorted and without repeats, and 0 and numbers beyond the sheet are dropped
  // without an error.
  ASSERT_TRUE(wb.set_page_breaks(0, false, {5, 0, 5, 2'000'000, 3}));
  EXPECT_EQ(wb.sheet_model(0).row_breaks, (std::vector<std::uint32_t>{3, 5}));
}

TEST(Workbook, MergeCells) {
  Workbook wb;
  put(wb, at(0, 0, 0), "1");
  put(wb, at(0, 0, 1), "2");
  put(wb, at(0, 1, 1), "3");
  // Merging keeps the top left value and empties the other cells. A range of a single cell is
  // refused.
  auto outcome = wb.merge_cells(0, {0, 0, 1, 1});
  ASSERT_TRUE(outcome);
  EXPECT_EQ(wb.cell_value_at(at(0, 0, 0)).number(), 1);
  EXPECT_TRUE(wb.cell_value_at(at(0, 0, 1)).is_empty());
  EXPECT_TRUE(wb.cell_value_at(at(0, 1, 1)).is_empty());
  EXPECT_EQ(wb.merge_cells(0, {0, 0, 0, 0}).error().message(), "invalid merge range");

  Workbook other;
  ASSERT_TRUE(other.add_merge(0, {1, 1, 3, 3}));
  // A range that cuts an existing merge is refused, while one that contains it completely replaces
  // it.
  EXPECT_EQ(other.merge_cells(0, {0, 0, 2, 2}).error().code(), "merge_overlap");
  ASSERT_TRUE(other.merge_cells(0, {0, 0, 3, 3}));
  EXPECT_EQ(other.sheet_model(0).merges, (std::vector<MergeRect>{{0, 0, 3, 3}}));

  Workbook unmerge;
  ASSERT_TRUE(unmerge.set_merges(0, {{0, 4, 0, 5}, {0, 0, 2, 2}}));
  // A single cell inside a merge is enough to remove the whole merge; merges elsewhere stay, and
  // the removed ones are returned.
  auto removed = unmerge.unmerge_cells(0, {1, 1, 1, 1});
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, (std::vector<MergeRect>{{0, 0, 2, 2}}));
  EXPECT_EQ(unmerge.sheet_model(0).merges, (std::vector<MergeRect>{{0, 4, 0, 5}}));
}

TEST(Workbook, MergingPartOfASpilledArrayIsRefused) {
  Workbook wb;
  // The formula spills over A1:A3, so merging A2:B3 would take in two of its three cells.
  put(wb, at(0, 0, 0), "={1;2;3}");
  EXPECT_EQ(wb.merge_cells(0, {1, 0, 2, 1}).error().message(),
            "You can't change part of an array.");
  EXPECT_TRUE(wb.check_array_parts({0, 0, 0, 0, 0}));   // the anchor alone
  EXPECT_TRUE(wb.check_array_parts({0, 0, 0, 5, 0}));   // the whole array
  EXPECT_FALSE(wb.check_array_parts({0, 1, 0, 1, 0}));  // its second row
}

TEST(Workbook, ApplyStyleToRange) {
  Workbook wb;
  CellStyle bold;
  bold.font.bold = true;
  // Reversed corners are an error here; they are not swapped as they are for validation ranges.
  EXPECT_EQ(wb.apply_style_to_range(0, {5, 0, 4, 0}, bold).error().code(), "invalid_range");
  // 2048 by 2048 is exactly the limit of 4194304 cells and is allowed, and an empty style changes
  // no cell. One more row, as in the next call, is too many.
  EXPECT_TRUE(wb.apply_style_to_range(0, {0, 0, 2047, 2047}, CellStyle{})->empty());
  EXPECT_EQ(wb.apply_style_to_range(0, {0, 0, 2048, 2047}, bold).error().message(),
            "range has more than 4194304 cells");
  EXPECT_EQ(wb.apply_style_to_range(9, {0, 0, 0, 0}, bold).error().message(),
            "unknown sheet SheetId(9)");
  // None of the calls so far may have left a new style behind.
  EXPECT_EQ(wb.styles.size(), 1u);
  auto changed = wb.apply_style_to_range(0, {0, 0, 1, 1}, bold);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->size(), 4u);
  EXPECT_EQ(changed->front(), at(0, 0, 0));
  EXPECT_EQ(wb.cell_style_ref(at(0, 1, 1)).font.bold, true);
}

TEST(Workbook, SlicerCachesByName) {
  Workbook wb;
  wb.slicer_caches = {{"Slicer_Region"}, {"slicer_region"}};
  // The names differ only in case, and the first match wins. The result points into the vector, so
  // it is valid only until the vector reallocates.
  EXPECT_EQ(wb.find_slicer_cache("SLICER_REGION"), &wb.slicer_caches[0]);
  EXPECT_EQ(wb.find_slicer_cache("Other"), nullptr);
}

TEST(Workbook, ProtectionRecords) {
  Workbook wb;
  SheetProtection off;
  // A record with the sheet flag off is kept and can be read back, but the sheet does not count as
  // protected.
  off.sheet = false;
  ASSERT_TRUE(wb.set_sheet_protection(0, off));
  EXPECT_FALSE(wb.sheet_protection(0));
  ASSERT_TRUE(wb.sheet_protection_record(0));
  ASSERT_TRUE(wb.set_sheet_protection(0, SheetProtection{}));
  EXPECT_TRUE(wb.sheet_protection(0));
  EXPECT_EQ(wb.set_sheet_protection(4, SheetProtection{}).error().code(), "unknown_sheet");
  // Reading an unknown sheet just reports no protection, whereas setting it is an error.
  EXPECT_FALSE(wb.sheet_protection(4));
  // No cell here has a style of its own, so cells count as locked by default.
  EXPECT_TRUE(wb.range_has_locked_cells({0, 0, 0, 3, 3}));
}

TEST(LineEdits, CellsAndModelsMoveTogether) {
  Workbook wb;
  put(wb, at(0, 12, 0), "5");
  put(wb, at(0, 0, 1), "=A13*2");
  StyleId bold = wb.intern_style(CellStyle{.font = RunProperties{.bold = true}});
  ASSERT_TRUE(wb.set_cell_style_id(at(0, 12, 0), bold));
  ASSERT_TRUE(wb.set_row_info(0, 11, RowInfo{.height = 30.0}));
  ASSERT_TRUE(wb.set_page_breaks(0, false, {11}));
  // Row 12 moves to 15 and row 11 to 14, and the formula's A13 becomes A16. Value, style, row
  // record and page break must move by the same amount.
  ASSERT_TRUE(wb.insert_rows(0, 10, 3));
  EXPECT_EQ(wb.cell_value_at(at(0, 15, 0)).number(), 5);
  EXPECT_EQ(wb.cell_style_id_in(at(0, 15, 0)), bold);
  EXPECT_EQ(wb.cell_input_text(at(0, 0, 1)), "=A16*2");
  EXPECT_EQ(wb.sheet_model(0).row_info(14).height, 30.0);
  EXPECT_EQ(wb.sheet_model(0).row_breaks, (std::vector<std::uint32_t>{14}));
  // Rows 10 and 11 go, so the cell moves from 15 to 13 and the row record and break from 14 to 12.
  ASSERT_TRUE(wb.delete_rows(0, 10, 2));
  EXPECT_EQ(wb.cell_style_id_in(at(0, 13, 0)), bold);
  EXPECT_EQ(wb.cell_value_at(at(0, 13, 0)).number(), 5);
  EXPECT_EQ(wb.sheet_model(0).row_info(12).height, 30.0);
  EXPECT_EQ(wb.sheet_model(0).row_breaks, (std::vector<std::uint32_t>{12}));
  // Deletes the rows that hold the record and the styled cell; empty stores prove that nothing is
  // left behind.
  ASSERT_TRUE(wb.delete_rows(0, 12, 2));
  EXPECT_TRUE(wb.sheet_model(0).cell_styles().empty());
  EXPECT_TRUE(wb.sheet_model(0).rows().empty());
}

TEST(LineEdits, PivotSourcesAndSparklinesFollow) {
  Workbook wb;
  SheetId data = *wb.add_sheet("Data");
  // The source sheet is spelled in another case than the sheet's own name and must still be
  // recognised.
  wb.pivot_caches = {{1, "DATA", {2, 0, 9, 3}, false, {}, {}}};
  wb.sheets[0].sparkline_groups = {
      new_sparkline_group(SparklineKind::Line, {{0, 0, "Data!A3:A10"}, {1, 0, "A3:A10"}})};
  ASSERT_TRUE(wb.insert_rows(data, 0, 2));
  EXPECT_EQ(wb.pivot_caches[0].source, (CellRect{4, 0, 11, 3}));
  const std::vector<Sparkline>& moved = wb.sheets[0].sparkline_groups[0].sparklines;
  EXPECT_EQ(moved[0].data, "Data!A5:A12");
  // A reference without a sheet name means the sheet the sparkline is on, here Sheet1, so an
  // insert on Data leaves it alone.
  EXPECT_EQ(moved[1].data, "A3:A10");
  // Only the edited sheet's sparklines move.
  EXPECT_EQ(moved[1].row, 1u);
}

TEST(LineEdits, FrozenPanesAndPivotAreasMove) {
  Workbook wb;
  ASSERT_TRUE(wb.set_freeze(0, 2, 0, 0, 0));
  wb.sheets[0].pivots = {{.id = 1, .name = "PivotTable1", .location = {5, 0, 10, 3}}};
  // Row 0 is inside the frozen area, so the area grows from 2 rows to 5, and the pivot table moves
  // from row 5 to 8.
  ASSERT_TRUE(wb.insert_rows(0, 0, 3));
  EXPECT_EQ(wb.sheet_model(0).view.frozen_rows, 5u);
  EXPECT_EQ(wb.sheet_model(0).view.pane_row, 5u);
  EXPECT_EQ(wb.sheet_model(0).pivots[0].location, (CellRect{8, 0, 13, 3}));
  ASSERT_TRUE(wb.insert_rows(0, 8, 1));  // at the pivot table's first row
  EXPECT_EQ(wb.sheet_model(0).pivots[0].location, (CellRect{9, 0, 14, 3}));
  // Deletes exactly the five frozen rows, which leaves the sheet unfrozen.
  ASSERT_TRUE(wb.delete_rows(0, 0, 5));
  EXPECT_EQ(wb.sheet_model(0).view.frozen_rows, 0u);
  EXPECT_EQ(wb.sheet_model(0).view.pane_row, 0u);
}

TEST(LineEdits, RefusalsChangeNothing) {
  Workbook wb;
  wb.sheets[0].pivots = {{.id = 1, .name = "PivotTable1", .location = {5, 0, 10, 3}}};
  // Row 6 is inside the pivot table, and an insert there would split it. At its first row, as in
  // the test above, the table is simply moved.
  EXPECT_EQ(wb.insert_rows(0, 6, 1).error().code(), "pivot_cell");
  // Row records may drop off the end of the sheet, but a cell with content may not, so the insert
  // is refused.
  put(wb, at(0, kLastRow, 0), "1");
  EXPECT_EQ(wb.insert_rows(0, 20, 1).error().code(), "invalid_coord");
  EXPECT_EQ(wb.cell_value_at(at(0, kLastRow, 0)).number(), 1);
  EXPECT_EQ(wb.delete_rows(7, 0, 1).error().code(), "unknown_sheet");

  Workbook edge;
  Table table;
  table.name = "Edge";
  table.r0 = 0;
  table.r1 = 3;
  // The table already reaches the last column, so inserting a column before it would push its edge
  // off the sheet.
  table.c0 = 16'382;
  table.c1 = 16'383;
  table.columns = {{1, "A", {}}, {2, "B", {}}};
  edge.sheets[0].tables = {table};
  EXPECT_EQ(edge.insert_cols(0, 0, 1).error().message(), "cell coordinate out of range");
  EXPECT_EQ(edge.sheet_model(0).tables[0].c1, 16'383u);
}

// A table "Sales" over A1:B5 with a header row, columns Qty and Price.
void add_sales_table(Workbook& wb) {
  Table table;
  table.id = 1;
  table.name = "Sales";
  table.r0 = 0;
  table.c0 = 0;
  table.r1 = 4;
  table.c1 = 1;
  table.columns = {{1, "Qty", {}}, {2, "Price", {}}};
  // This fills the model only. Formulas such as Sales[Price] depend on the set_tables call below,
  // which passes the engine the same bounds and column names; keep the two in step.
  wb.sheets[0].tables = {table};
  put(wb, at(0, 0, 0), "Qty");
  put(wb, at(0, 0, 1), "Price");
  for (std::uint32_t r = 1; r <= 4; ++r) {
    put(wb, at(0, r, 0), std::to_string(r));
    put(wb, at(0, r, 1), std::to_string(r * 10));
  }
  formula::TableArea area{"Sales", {"Qty", "Price"}, 0, 0, 0, 4, 1, true, false};
  wb.engine.set_tables({area});
}

TEST(LineEdits, TableColumnsFollow) {
  Workbook wb;
  add_sales_table(wb);
  // Prices are 10, 20, 30 and 40, so the sum is 100.
  put(wb, at(0, 0, 4), "=SUM(Sales[Price])");
  put(wb, at(0, 1, 4), "=SUM(Sales[Qty])");
  EXPECT_EQ(wb.cell_value_at(at(0, 0, 4)).number(), 100);
  // Removing column A moves the formulas from E to D. Price survives and still sums to 100, while
  // the reference to Qty has lost its column and becomes #REF!.
  auto outcome = wb.delete_cols(0, 0, 1);
  ASSERT_TRUE(outcome);
  ASSERT_EQ(wb.sheet_model(0).tables.size(), 1u);
  EXPECT_EQ(wb.sheet_model(0).tables[0].columns.size(), 1u);
  EXPECT_EQ(wb.cell_value_at(at(0, 0, 3)).number(), 100);
  EXPECT_EQ(wb.cell_input_text(at(0, 1, 3)), "=SUM(#REF!)");
  // Reported at its new position.
  EXPECT_TRUE(std::find(outcome->changed.begin(), outcome->changed.end(), at(0, 1, 3)) !=
              outcome->changed.end());

  // The table now occupies column A only, so column 1 is the one just after it.
  ASSERT_TRUE(wb.insert_cols(0, 1, 1));
  // Inserting at the column right after the table leaves it alone.
  EXPECT_EQ(wb.sheet_model(0).tables[0].c1, 0u);
}

TEST(LineEdits, ColumnsInsertedInsideATableGetHeaders) {
  Workbook wb;
  add_sales_table(wb);
  // Column 1 lies between Qty and Price. The new column needs a name in the model and the same
  // text in the header cell, and the engine's area must widen too.
  ASSERT_TRUE(wb.insert_cols(0, 1, 1));
  const Table& table = wb.sheet_model(0).tables[0];
  ASSERT_EQ(table.columns.size(), 3u);
  EXPECT_EQ(table.columns[1].name, "Column3");
  EXPECT_EQ(wb.cell_input_text(at(0, 0, 1)), "Column3");
  EXPECT_EQ(wb.engine.table_by_name("Sales")->last_col, 2u);
}

TEST(CellShifts, RefusedWhereMergesOrTablesWouldBeCut) {
  Workbook wb;
  ASSERT_TRUE(wb.add_merge(0, {4, 2, 4, 4}));
  // Only columns C and D would move, but the merge spans C to E and would be torn apart.
  EXPECT_EQ(wb.shift_cells(0, {EditKind::InsertRows, 0, 1}, 2, 3).error().message(),
            "We can't do that to a merged cell.");
  put(wb, at(0, 0, 2), "7");
  // The column bounds work in either order. Columns C to E now move as a whole, so the merge goes
  // from row 4 to 5 and the 7 from C1 to C2.
  ASSERT_TRUE(wb.shift_cells(0, {EditKind::InsertRows, 0, 1}, 4, 2));
  EXPECT_EQ(wb.cell_value_at(at(0, 1, 2)).number(), 7);
  EXPECT_EQ(wb.sheet_model(0).merges, (std::vector<MergeRect>{{5, 2, 5, 4}}));
}

TEST(SheetOperations, RenameAndDuplicate) {
  Workbook wb;
  SheetId data = *wb.add_sheet("Data");
  DataValidation rule;
  rule.ranges = {{0, 0, 0, 0}};
  rule.kind = CustomValidation{"data!A1>0"};
  wb.sheets[0].validations = {rule};
  wb.pivot_caches = {{1, "data", {0, 0, 4, 4}, false, {}, {}}};
  // The new name differs from the old one only in case. A sheet does not clash with itself, but
  // sheet1 below clashes with Sheet1.
  ASSERT_TRUE(wb.rename_sheet(data, "DATA"));
  EXPECT_EQ(std::get<CustomValidation>(wb.sheets[0].validations[0].kind).formula, "DATA!A1>0");
  EXPECT_EQ(wb.pivot_caches[0].source_sheet, "DATA");
  EXPECT_EQ(wb.rename_sheet(data, "sheet1").error().code(), "duplicate_sheet");

  Table table;
  table.id = 3;
  table.name = "Table3";
  table.r0 = 0;
  table.r1 = 4;
  table.c0 = 0;
  table.c1 = 0;
  table.columns = {{1, "Qty", {}}};
  Table orders = table;
  orders.id = 4;
  orders.name = "Orders";
  orders.c0 = orders.c1 = 3;
  wb.sheets[data].tables = {table, orders};
  // Gives the source sheet a slicer, comments and hidden state, to show which of them a copy takes
  // over.
  wb.sheets[data].slicers = {Slicer{"s", "c", AbsoluteAnchor{}}};
  Thread thread;
  thread.id = "{T}";
  thread.row = thread.col = 1;
  thread.text = "hi";
  thread.replies = {Reply{"{R}", {}, "", "ok", {}}};
  wb.sheets[data].threads = {thread};
  ASSERT_TRUE(wb.set_sheet_hidden(data, true, false));
  auto copy = wb.duplicate_sheet(data, "Copy");
  ASSERT_TRUE(copy);
  const SheetModel& model = wb.sheet_model(copy->first);
  // A copy is visible even when its source is hidden, and it takes no slicers along.
  EXPECT_FALSE(model.hidden);
  EXPECT_TRUE(model.slicers.empty());
  ASSERT_EQ(model.tables.size(), 2u);
  // Tables in a copy need new names and ids. Table3 becomes Table1 and Orders becomes Orders2, and
  // the ids continue after 3 and 4 as 5 and 6.
  EXPECT_EQ(model.tables[0].name, "Table1");
  EXPECT_EQ(model.tables[0].id, 5u);
  EXPECT_EQ(model.tables[1].name, "Orders2");
  EXPECT_EQ(model.tables[1].id, 6u);
  ASSERT_EQ(model.threads.size(), 1u);
  EXPECT_EQ(model.threads[0].text, "hi");
  // The thread and its reply keep their text but get new ids, so the two sheets do not share any.
  EXPECT_NE(model.threads[0].id, "{T}");
  EXPECT_NE(model.threads[0].replies[0].id, "{R}");
}

TEST(DefinedNames, ExtrasFollowTheEngine) {
  Workbook wb;
  SheetId second = *wb.add_sheet("Second");
  ASSERT_TRUE(wb.define_name({"Total", std::nullopt, "=1+2", "", false, {}}));
  // Extras hold only what differs from the defaults, and this name has no comment and is not
  // hidden.
  EXPECT_TRUE(wb.name_extras.empty());
  // The same name may exist once per scope. In the workbook scope TOTAL clashes with Total,
  // because case is ignored.
  ASSERT_TRUE(wb.define_name({"total", second, "Second!A1", "local", true, {}}));
  EXPECT_EQ(wb.define_name({"TOTAL", std::nullopt, "3", {}, false, {}}).error().code(),
            "duplicate_name");
  auto names = wb.defined_names();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1].comment, "local");
  EXPECT_TRUE(names[1].hidden);

  // The scope decides which of the two names goes. The position returned is its index in
  // defined_names, and its extras leave with it.
  auto deleted = wb.delete_name("TOTAL", second);
  ASSERT_TRUE(deleted);
  EXPECT_EQ(deleted->position, 1u);
  EXPECT_EQ(deleted->def.comment, "local");
  EXPECT_TRUE(wb.name_extras.empty());
  EXPECT_EQ(wb.delete_name("Nope", std::nullopt).error().message(), "unknown name `Nope`");

  // Clearing a built-in name that was not set succeeds and changes nothing.
  ASSERT_TRUE(wb.set_sheet_builtin_name(second, BuiltinName::PrintArea, std::nullopt));
  EXPECT_EQ(wb.defined_names().size(), 1u);
  ASSERT_TRUE(wb.set_sheet_builtin_name(second, BuiltinName::PrintArea, "=Second!$A$1:$B$2"));
  auto print_area = wb.sheet_builtin_name(second, BuiltinName::PrintArea);
  ASSERT_TRUE(print_area);
  EXPECT_EQ(print_area->name, "_xlnm.Print_Area");
  EXPECT_EQ(wb.defined_name_areas("_xlnm.print_area", second),
            (std::vector<SheetRect>{{second, 0, 0, 1, 1}}));
  ASSERT_TRUE(wb.set_sheet_builtin_name(second, BuiltinName::PrintArea, std::nullopt));
  EXPECT_FALSE(wb.sheet_builtin_name(second, BuiltinName::PrintArea));
}

TEST(DefinedNames, DeletingASheetDropsItsLocalExtras) {
  Workbook wb;
  SheetId second = *wb.add_sheet("Second");
  ASSERT_TRUE(wb.define_name({"Local", second, "1", {}, true, {}}));
  auto copy = wb.duplicate_sheet(second, "Third");
  ASSERT_TRUE(copy);
  // The copied sheet gets its own local name, with the hidden flag carried over.
  EXPECT_TRUE(wb.find_name_def("local", copy->first).value().hidden);
  ASSERT_TRUE(wb.delete_sheet(second));
  for (const auto& [key, extras] : wb.name_extras)
    EXPECT_NE(key.scope, second);
  // Only the copy's entry is left: deleting the original sheet removed the extras of its own scope
  // and no others.
  EXPECT_EQ(wb.name_extras.size(), 1u);
}

}  // namespace
}  // namespace norva::model

namespace norva::model {
namespace {

TEST(RuleFormulas, EvaluatedAtACellOfTheRule) {
  Workbook wb;
  put(wb, at(0, 0, 0), "5");
  put(wb, at(0, 3, 0), "-1");
  // The context stays at C4 for each call; the two numbers passed to the function shift the
  // formula. With 0 rows it reads A1, which is 5, and with 3 rows A4, which is -1. A leading
  // equals sign makes no difference.
  auto context = wb.engine.context_for(at(0, 3, 2));
  EXPECT_TRUE(value_is_true(*eval_rule_formula_at("=A1>0", 0, 0, context)));
  EXPECT_FALSE(value_is_true(*eval_rule_formula_at("A1>0", 3, 0, context)));
  // A formula that cannot be parsed gives no value, so the result must be tested before it is
  // dereferenced.
  EXPECT_FALSE(eval_rule_formula_at("1+", 0, 0, context));
}

}  // namespace
}  // namespace norva::model
