/*
 * Checks how patches are joined and shaped: merge_patch and PatchFold reduce repeated cell records
 * to one each, compact_row_runs turns long row lists into spans, patch_cells_by_sheet builds the
 * display records, and record_cycle_report names a cell of a cycle. The merge tests flatten a
 * patch into tuples, so they compare the order of the records as well as their content. Where two
 * routes must agree, both are run on the same input: merging against folding, and the grouped
 * build against single calls of cell_display.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

#include "norva/core/find.hpp"
#include "norva/core/patch.hpp"

namespace norva::core {
namespace {

// Fields other than these three keep their defaults; the merge tests compare only position and
// text.
CellDisplay shown(std::uint32_t row, std::uint32_t col, std::string text) {
  CellDisplay cell;
  cell.row = row;
  cell.col = col;
  cell.display = std::move(text);
  return cell;
}

// Sheets and cells keep their stored order, so comparing two results also checks placement. A
// sheet entry without cells leaves no tuple and goes unnoticed here.
std::vector<std::tuple<SheetId, std::uint32_t, std::uint32_t, std::string>> flat(
    const Patch& patch) {
  std::vector<std::tuple<SheetId, std::uint32_t, std::uint32_t, std::string>> out;
  for (const PatchSheetCells& sheet : patch.cells) {
    for (const CellDisplay& cell : sheet.cells) {
      out.emplace_back(sheet.sheet, cell.row, cell.col, cell.display);
    }
  }
  return out;
}

TEST(MergePatch, LaterCellReplacesEarlierInPlace) {
  Patch acc;
  acc.cells = {{0, {shown(1, 1, "a"), shown(2, 2, "b")}}};
  Patch inc;
  inc.cells = {{0, {shown(3, 3, "c"), shown(1, 1, "A"), shown(3, 3, "C")}},
               {1, {shown(0, 0, "x")}}};
  // Cell (1,1) keeps its first place and takes the text "A"; (3,3) is new, so it is appended once,
  // and its second record "C" wins over "c". Sheet 1 had no entry and gets one at the end.
  merge_patch(acc, std::move(inc));
  using T = std::tuple<SheetId, std::uint32_t, std::uint32_t, std::string>;
  EXPECT_EQ(flat(acc),
            (std::vector<T>{{0, 1, 1, "A"}, {0, 2, 2, "b"}, {0, 3, 3, "C"}, {1, 0, 0, "x"}}));
}

// A sheet's records that already stand in ascending positions are kept as they are; a repeated
// or a falling position anywhere still leaves each cell once, holding its last record.
TEST(MergePatch, EachCellOnceWhateverTheOrderOfItsRecords) {
  using T = std::tuple<SheetId, std::uint32_t, std::uint32_t, std::string>;
  const struct {
    std::string_view label;
    std::vector<CellDisplay> incoming;
    std::vector<T> merged;
  } cases[] = {
      {"ascending, a new row",
       {shown(1, 3, "a"), shown(1, 9, "b"), shown(2, 0, "c")},
       {{0, 1, 3, "a"}, {0, 1, 9, "b"}, {0, 2, 0, "c"}}},
      {"ascending but the last repeated",
       {shown(1, 3, "a"), shown(2, 0, "c"), shown(2, 0, "C")},
       {{0, 1, 3, "a"}, {0, 2, 0, "C"}}},
      {"a repeat at the start",
       {shown(0, 0, "x"), shown(0, 0, "X"), shown(5, 5, "y")},
       {{0, 0, 0, "X"}, {0, 5, 5, "y"}}},
      {"a column falling in its row",
       {shown(4, 2, "p"), shown(4, 1, "q"), shown(4, 2, "P")},
       {{0, 4, 2, "P"}, {0, 4, 1, "q"}}},
  };
  for (const auto& c : cases) {
    Patch acc;
    Patch inc;
    inc.cells = {{0, c.incoming}};
    merge_patch(acc, std::move(inc));
    EXPECT_EQ(flat(acc), c.merged) << c.label;
    // The same records go through a fold holding a single patch: repeats inside one added patch
    // must be resolved too, not only those between patches.
    Patch folded;
    folded.cells = {{0, c.incoming}};
    PatchFold fold;
    fold.add(std::move(folded));
    EXPECT_EQ(flat(std::move(fold).take()), c.merged) << c.label;
  }
}

// The steps of one command each list their cells in order; folded, every cell stands once, in the
// place of its first record and holding its last, whether few or many steps repeat cells of the
// ones before them and however far apart the repeats lie.
TEST(MergePatch, FoldedStepsKeepFirstPlacesAndLastRecords) {
  // The end is exclusive: rows(299, 300, 1) is row 299 alone, and rows(0, 400, 2) ends at 398.
  const auto rows = [](std::uint32_t first, std::uint32_t end, std::uint32_t step) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t row = first; row < end; row += step)
      out.push_back(row);
    return out;
  };
  const struct {
    std::string_view label;
    std::vector<std::vector<std::uint32_t>> steps;
  } cases[] = {
      {"a long step, then one repeating its middle", {rows(0, 400, 2), rows(150, 250, 1)}},
      {"repeats reaching back past the step before",
       {rows(0, 300, 3), rows(1, 300, 5), rows(0, 600, 7), rows(299, 300, 1)}},
      {"a step wholly inside an earlier one",
       {rows(0, 1000, 1), rows(10, 20, 1), rows(500, 501, 1)}},
      {"ten steps, each repeating cells of several before it",
       {rows(5, 40, 1), rows(0, 9, 1), rows(30, 31, 1), rows(2, 3, 1), rows(8, 50, 4),
        rows(1, 2, 1), rows(0, 1, 1), rows(39, 41, 1), rows(7, 8, 1), rows(3, 60, 3)}},
  };
  for (const auto& c : cases) {
    // What the fold must give: each row once, in order of first listing, with its last text.
    std::vector<std::uint32_t> order;
    std::map<std::uint32_t, std::string> last;
    std::vector<Patch> steps;
    for (std::size_t step = 0; step < c.steps.size(); ++step) {
      Patch patch;
      patch.cells = {{0, {}}};
      for (std::uint32_t row : c.steps[step]) {
        // The step's index serves as the text, so a wrong record in the result shows which step it
        // came from.
        const std::string text = std::to_string(step);
        patch.cells[0].cells.push_back(shown(row, 2, text));
        // emplace leaves an existing entry alone and returns false, so a row enters the order only
        // at its first listing and later listings just replace the text. In the first case row 150
        // keeps its place from step 0, index 75, but ends with the text "1", while row 151 is new
        // and comes after row 398.
        if (last.emplace(row, text).second) {
          order.push_back(row);
        } else {
          last[row] = text;
        }
      }
      steps.push_back(std::move(patch));
    }
    using T = std::tuple<SheetId, std::uint32_t, std::uint32_t, std::string>;
    std::vector<T> expected;
    for (std::uint32_t row : order)
      expected.emplace_back(0, row, 2, last[row]);
    // The fold gathers all the steps before giving its result, while merge_patch joins them one at
    // a time; both must arrive at the same list.
    PatchFold fold;
    Patch merged;
    for (const Patch& step : steps) {
      fold.add(step);
      merge_patch(merged, step);
    }
    EXPECT_EQ(flat(std::move(fold).take()), expected) << c.label;
    EXPECT_EQ(flat(merged), expected) << c.label;
  }
}

TEST(MergePatch, StructuralChangeDropsEarlierRecordsOfItsSheet) {
  Patch acc;
  acc.cells = {{0, {shown(1, 1, "old")}}, {2, {shown(4, 4, "keep")}}};
  acc.cols = {{0, {}}, {2, {}}};
  Patch inc;
  // One row inserted at the top of sheet 0 makes the positions recorded for that sheet before it
  // meaningless. The incoming cells already use the positions after the insertion.
  inc.structural = {{0, StructuralKind::insertRows, 0, 1}};
  inc.cells = {{0, {shown(2, 1, "new")}}};
  merge_patch(acc, std::move(inc));
  using T = std::tuple<SheetId, std::uint32_t, std::uint32_t, std::string>;
  // Sheet 0's entry went with its old records, so the incoming one is appended behind sheet 2
  // instead of taking its former first place.
  EXPECT_EQ(flat(acc), (std::vector<T>{{2, 4, 4, "keep"}, {0, 2, 1, "new"}}));
  // Column records of the changed sheet are dropped in the same way as its cells.
  ASSERT_EQ(acc.cols.size(), 1u);
  EXPECT_EQ(acc.cols[0].sheet, 2u);
  ASSERT_EQ(acc.structural.size(), 1u);
}

TEST(MergePatch, SetsJoinWholeValuesReplace) {
  Patch acc;
  acc.cf_sheets = {1};
  acc.stale_pivots = std::vector<std::uint32_t>{3};
  acc.cycle = "A1";
  acc.merges = {{0, {{0, 0, 1, 1}, {4, 4, 5, 5}}}};
  Patch inc;
  inc.cf_sheets = {2, 1, 2};
  inc.stale_pivots = std::vector<std::uint32_t>{4};
  inc.merges = {{0, {{7, 7, 8, 8}}}};
  // Sheet ids are joined as a set, so {1} and {2, 1, 2} give {1, 2}. Stale pivots and the merges
  // of a sheet are whole values: the incoming list replaces the earlier one, here two rectangles
  // by one. The cycle is not set in the incoming patch and therefore stays.
  merge_patch(acc, std::move(inc));
  EXPECT_EQ(acc.cf_sheets, (std::vector<SheetId>{1, 2}));
  EXPECT_EQ(acc.stale_pivots, (std::vector<std::uint32_t>{4}));
  EXPECT_EQ(acc.cycle, "A1");
  ASSERT_EQ(acc.merges.size(), 1u);
  EXPECT_EQ(acc.merges[0].merges, (std::vector<CellRect>{{7, 7, 8, 8}}));
  // An empty patch changes nothing: an unset value means "no news", not "cleared".
  merge_patch(acc, Patch{});
  EXPECT_EQ(acc.stale_pivots, (std::vector<std::uint32_t>{4}));
}

TEST(CompactRowRuns, LongRowListsTravelAsRunsByEntry) {
  using Spans = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  const auto entry = [](std::uint32_t row, bool hidden, std::optional<double> height = {}) {
    return model::RowView{row, height, hidden, std::nullopt, hidden, 0, false};
  };
  // The last row is included, unlike the end in the rows helper of the fold test.
  const auto rows_of = [&](std::uint32_t first, std::uint32_t last, auto hidden_at) {
    std::vector<model::RowView> out;
    for (std::uint32_t row = first; row <= last; ++row)
      out.push_back(entry(row, hidden_at(row)));
    return out;
  };
  const auto hidden = [](std::uint32_t) { return true; };
  // The entry shared by a run carries row 0, whatever row the run starts with; the case with the
  // gap begins at row 1 and still expects 0 here.
  const auto runs_of = [&](bool hidden, Spans spans) {
    return RowRuns{entry(0, hidden), std::move(spans)};
  };
  std::vector<model::RowView> gap = rows_of(1, 30, hidden);
  for (const model::RowView& row : rows_of(40, 99, hidden))
    gap.push_back(row);
  // One row in four stays shown, as a filter over a repeating block of values leaves it.
  Spans hidden_spans, shown_spans;
  // Each block of four gives a hidden span of two rows, one shown row and one hidden row. The last
  // row of a block touches the first of the next, so these spans are not yet as long as they can
  // be.
  for (std::uint32_t row = 0; row < 80; row += 4) {
    hidden_spans.emplace_back(row, row + 1);
    shown_spans.emplace_back(row + 2, row + 2);
    hidden_spans.emplace_back(row + 3, row + 3);
  }
  Spans joined;
  for (const auto& span : hidden_spans) {
    // Spans include both ends, so two of them touch when one ends just before the other starts:
    // (3,3) and (4,5) become (3,5). The expected list runs (0,1), (3,5), (7,9) and so on to
    // (79,79).
    if (!joined.empty() && joined.back().second + 1 == span.first) {
      joined.back().second = span.second;
    } else {
      joined.push_back(span);
    }
  }
  // The heights cycle through kRowRunEntries + 1 values, one more different entry than is allowed
  // for runs.
  std::vector<model::RowView> heights;
  for (std::uint32_t row = 0; row < 64; ++row)
    heights.push_back(entry(row, false, 10.0 + row % (kRowRunEntries + 1)));
  // Row 69 is listed twice with different entries. Grouped by entry it would stand in both groups,
  // and the order that tells which record came last would be lost.
  std::vector<model::RowView> repeated = rows_of(0, 69, hidden);
  repeated.push_back(entry(69, false));
  // Since rows_of includes its last row, 0 to kRowRunMin - 2 makes kRowRunMin - 1 rows, exactly
  // one short of the minimum.
  const struct {
    std::string_view label;
    std::vector<model::RowView> rows;
    std::vector<RowRuns> runs;  // none: the list stays as it is
  } cases[] = {
      {"one entry with a gap", gap, {runs_of(true, {{1, 30}, {40, 99}})}},
      {"entries taking turns", rows_of(0, 79, [](std::uint32_t row) { return row % 4 != 2; }),
       {runs_of(true, joined), runs_of(false, shown_spans)}},
      {"shorter than the minimum", rows_of(0, kRowRunMin - 2, hidden), {}},
      {"too many different entries", heights, {}},
      {"a repeated row", repeated, {}},
  };
  for (const auto& c : cases) {
    Patch patch;
    patch.rows = {{3, c.rows}};
    compact_row_runs(patch);
    ASSERT_EQ(patch.rows.size(), 1u) << c.label;
    EXPECT_EQ(patch.rows[0].runs, c.runs) << c.label;
    // A sheet travels in one form only: either the runs are filled and the row list is emptied, or
    // the list stays and there are no runs.
    EXPECT_EQ(patch.rows[0].rows, c.runs.empty() ? c.rows : std::vector<model::RowView>{})
        << c.label;
  }
}

TEST(PatchCells, GroupedBySheetSortedWithoutRepeats) {
  DocumentWorkbook doc;
  ASSERT_TRUE(doc.workbook.add_sheet("Two"));
  // The cells arrive unsorted and (5,2) twice. No input was ever set, so this also shows that
  // cells without content get a record.
  auto grouped = patch_cells_by_sheet(doc.workbook, {{0, 5, 2}, {0, 1, 1}, {0, 5, 2}, {1, 0, 0}});
  ASSERT_EQ(grouped.size(), 2u);
  ASSERT_EQ(grouped[0].cells.size(), 2u);
  EXPECT_EQ(std::pair(grouped[0].cells[0].row, grouped[0].cells[0].col), std::pair(1u, 1u));
  EXPECT_EQ(std::pair(grouped[0].cells[1].row, grouped[0].cells[1].col), std::pair(5u, 2u));
  EXPECT_EQ(grouped[1].sheet, 1u);
}

// A patch this large builds its display texts on the workers: each record must be the one a
// single thread builds cell by cell, whichever thread took it and wherever a task or a sheet
// starts.
TEST(PatchCells, ManyCellsShowAsOnOneThread) {
  DocumentWorkbook doc;
  model::Workbook& wb = doc.workbook;
  ASSERT_TRUE(wb.add_sheet("Two"));
  std::vector<StyleId> styles = {0};
  for (const char* code : {"0.00", "m/d/yyyy", "[Red]0.0;[Blue]-0.0", "@"}) {
    model::CellStyle style;
    style.number_format = code;
    styles.push_back(wb.intern_style(style));
  }
  std::vector<CellRef> cells;
  // Sheet 1 is listed first, so the result is in sheet order only if the cells are sorted. The
  // loops list 9,000 cells, 1,500 rows of three columns on two sheets.
  for (const SheetId sheet : {SheetId{1}, SheetId{0}}) {
    for (std::uint32_t row = 0; row < 1'500; ++row) {
      const std::string a = "A" + std::to_string(row + 1);
      // Each row has a number, a formula with a numeric result and a formula giving text, or a
      // boolean in every third row.
      const std::array<std::string, 3> inputs = {
          std::to_string(static_cast<int>(row) * 37 - 20'000) + ".125", "=" + a + "/7",
          row % 3 ? "=\"t\"&" + a : "=" + a + ">0"};
      for (std::uint32_t col = 0; col < inputs.size(); ++col) {
        ASSERT_TRUE(wb.set_cell_input({sheet, row, col}, inputs[col]));
        // Five styles rotate against the three-row pattern of the inputs, so text and boolean
        // results both meet every number format within 15 rows.
        ASSERT_TRUE(wb.set_cell_style_id({sheet, row, col}, styles[(row + col) % styles.size()]));
        cells.push_back({sheet, row, col});
      }
    }
  }
  ASSERT_TRUE(wb.set_cell_input({0, 0, 4}, "=SEQUENCE(40,2)"));
  // The spill fills E1:F40, so these 41 rows cover its anchor, the cells spilled below it and one
  // empty cell beneath.
  for (std::uint32_t row = 0; row < 41; ++row) cells.push_back({0, row, 4});
  // Repeats the first cell, far from its first listing.
  cells.push_back(cells.front());

  const std::vector<PatchSheetCells> grouped = patch_cells_by_sheet(wb, cells);
  ASSERT_EQ(grouped.size(), 2u);
  for (const PatchSheetCells& entry : grouped) {
    for (const CellDisplay& cell : entry.cells) {
      ASSERT_EQ(cell, cell_display(wb, {entry.sheet, cell.row, cell.col}))
          << entry.sheet << ":" << cell.row << "," << cell.col;
    }
  }
  EXPECT_EQ(grouped[0].cells[0].display, "-20000.125");
  // Row 0 has cells in columns 0, 1, 2 and 4, so index 3 is the anchor E1. Only sheet 0 has this
  // spill, which also proves that sheet 0 comes first.
  EXPECT_EQ(grouped[0].cells[3].spill, (CellRect{0, 4, 39, 5}));
}

TEST(CycleReport, CellAndSheetNames) {
  DocumentWorkbook doc;
  // Positions count from zero: row 2, column 1 is B3.
  const CellRef b3{0, 2, 1};
  EXPECT_EQ(record_cycle_report(doc, std::vector{b3}), "B3");
  EXPECT_EQ(record_cycle_report(doc, std::vector{CellRef{0, model::kLastRow, model::kLastCol}}),
            "XFD1048576");
  // With one sheet the report is the bare cell; from the second sheet on it starts with the
  // sheet's name. A name with a space, a leading digit or an apostrophe is quoted, and an
  // apostrophe inside it is doubled, while an underscore or a letter such as ß needs no quotes.
  ASSERT_TRUE(doc.workbook.add_sheet("Other"));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Data 1", "'Data 1'!B3"}, {"Data_1", "Data_1!B3"}, {"2024", "'2024'!B3"},
      {"Bob's", "'Bob''s'!B3"},  {"Straße", "Straße!B3"},
  };
  for (const auto& [name, report] : cases) {
    ASSERT_TRUE(doc.workbook.rename_sheet(0, name));
    EXPECT_EQ(record_cycle_report(doc, std::vector{b3}), report);
  }
  EXPECT_EQ(doc.remembered_cycle, std::vector{b3});
  // No value and an empty list both give no report, and neither forgets the cycle remembered
  // before.
  EXPECT_FALSE(record_cycle_report(doc, std::nullopt));
  EXPECT_FALSE(record_cycle_report(doc, std::vector<CellRef>{}));
  EXPECT_EQ(doc.remembered_cycle, std::vector{b3});
}

}  // namespace
}  // namespace norva::core
