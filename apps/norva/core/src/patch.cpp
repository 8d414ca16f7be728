#include "norva/core/patch.hpp"

#include <algorithm>
#include <iterator>
#include <queue>

#include "norva/core/document_requests.hpp"
#include "norva/core/find.hpp"
#include "norva/core/tracking.hpp"
#include "norva/engine_formula/ast.hpp"
#include "norva/engine_formula/flat_map.hpp"
#include "norva/engine_formula/graph.hpp"
#include "norva/platform/huge_pages.hpp"
#include "norva/platform/unicode.hpp"
#include "norva/platform/worker_pool.hpp"

namespace norva::core {

namespace {

// A patch of this many cells builds its display texts on the worker pool, in tasks of
// kDisplayCellsPerTask cells, each with its own format cache.
constexpr std::size_t kParallelDisplayCells = 4'096;
constexpr std::size_t kDisplayCellsPerTask = 2'048;

// A sheet's record list of this many bytes is laid on huge pages. A list this long is mapped
// afresh each time it is made (a million records fill about 200 MB), and small pages would fault
// in one by one on the thread that makes it; a shorter list mostly reuses memory already mapped.
constexpr std::size_t kHugeRecordListBytes = 32 * platform::kHugePageBytes;

// Makes a list of `count` default records.
void make_records(std::vector<CellDisplay>& cells, std::size_t count) {
  if (count * sizeof(CellDisplay) >= kHugeRecordListBytes) {
    cells.reserve(count);
    platform::advise_huge_pages(cells.data(), count * sizeof(CellDisplay));
  }
  cells.resize(count);
}

template <typename T>
void replace_if_present(std::optional<T>& acc, std::optional<T>& incoming) {
  if (incoming) acc = std::move(incoming);
}

// Keeps each position once, in the place of its first record, holding its last record.
void keep_last_record_of_each_cell(std::vector<CellDisplay>& cells) {
  // Records in strictly ascending positions, as one command's patch lists them, are distinct.
  const auto position = [](const CellDisplay& cell) {
    return formula::pack_position(cell.row, cell.col);
  };
  if (std::ranges::adjacent_find(cells, std::ranges::greater_equal{}, position) == cells.end())
    return;
  formula::FlatMap<std::size_t> at;
  at.reserve(cells.size());
  std::size_t kept = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    auto [slot, fresh] = at.try_emplace(formula::pack_position(cells[i].row, cells[i].col));
    if (!fresh) {
      cells[*slot] = std::move(cells[i]);
      continue;
    }
    *slot = kept;
    if (kept != i) cells[kept] = std::move(cells[i]);
    ++kept;
  }
  cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(kept), cells.end());
}
template <typename Record, typename Entries>
void merge_line_records(std::vector<Record>& acc, std::vector<Record>& incoming,
                        Entries Record::*entries) {
  for (Record& record : incoming) {
    auto same = std::find_if(acc.begin(), acc.end(),
                             [&](const Record& r) { return r.sheet == record.sheet; });
    if (same == acc.end()) {
      acc.push_back(std::move(record));
    } else {
      std::move((record.*entries).begin(), (record.*entries).end(),
                std::back_inserter((*same).*entries));
    }
  }
}

bool bare_sheet_name(std::string_view name) {
  if (name.empty()) return true;
  if (name.front() >= '0' && name.front() <= '9') return false;
  for (std::size_t at = 0; at < name.size();) {
    platform::Utf8Step step = platform::next_scalar(name, at);
    at += step.length;
    if (step.scalar == U'_') continue;
    if (!platform::is_alphabetic(step.scalar) && !platform::is_numeric(step.scalar)) return false;
  }
  return true;
}

}  // namespace

void add_sheet_once(std::vector<SheetId>& sheets, SheetId sheet) {
  if (std::find(sheets.begin(), sheets.end(), sheet) == sheets.end()) sheets.push_back(sheet);
}

namespace {

// Folds `incoming` into `acc` as merge_patch does, except that cells only join their sheet's
// record: the caller makes the positions unique.
void append_patch(Patch& acc, Patch incoming) {
  replace_if_present(acc.sheets, incoming.sheets);
  replace_if_present(acc.styles, incoming.styles);
  replace_if_present(acc.cycle, incoming.cycle);
  replace_if_present(acc.activate_sheet, incoming.activate_sheet);
  replace_if_present(acc.names, incoming.names);
  replace_if_present(acc.calc, incoming.calc);
  replace_if_present(acc.persons, incoming.persons);
  replace_if_present(acc.stale_pivots, incoming.stale_pivots);
  replace_if_present(acc.duplicates, incoming.duplicates);
  replace_if_present(acc.flash_filled, incoming.flash_filled);
  replace_if_present(acc.workbook_protection, incoming.workbook_protection);
  replace_if_present(acc.table_styles, incoming.table_styles);

  for (SheetId sheet : incoming.reshaped)
    add_sheet_once(acc.reshaped, sheet);
  using SheetSet = std::vector<SheetId> Patch::*;
  for (SheetSet sets : {&Patch::picture_sheets, &Patch::pivot_sheets, &Patch::cf_sheets,
                        &Patch::chart_sheets, &Patch::sparkline_sheets}) {
    for (SheetId sheet : incoming.*sets)
      add_sheet_once(acc.*sets, sheet);
  }

  for (PatchSheetMerges& record : incoming.merges) {
    auto same = std::find_if(acc.merges.begin(), acc.merges.end(),
                             [&](const PatchSheetMerges& m) { return m.sheet == record.sheet; });
    if (same == acc.merges.end()) {
      acc.merges.push_back(std::move(record));
    } else {
      same->merges = std::move(record.merges);
    }
  }

  for (const StructuralChange& change : incoming.structural) {
    auto of_sheet = [&](const auto& record) { return record.sheet == change.sheet; };
    if (std::ranges::any_of(acc.cells, of_sheet) || std::ranges::any_of(acc.changed_ranges, of_sheet))
      add_sheet_once(acc.reshaped, change.sheet);
    drop_patch_cells_of_sheet(acc, change.sheet);
    std::erase_if(acc.moved, [&](const MovedLines& moved) { return moved.permutation->sheet == change.sheet; });
    std::erase_if(acc.cols, of_sheet);
    std::erase_if(acc.rows, of_sheet);
  }
  acc.structural.insert(acc.structural.end(), incoming.structural.begin(),
                        incoming.structural.end());

  // Cells changed after lines moved are listed with the move; lines that move after another
  // change of their sheet are not noted as moved, so the checks take their cells as changed.
  for (MovedLines& earlier : acc.moved) {
    const SheetId sheet = earlier.permutation->sheet;
    for (const PatchSheetCells& record : incoming.cells) {
      if (record.sheet != sheet) continue;
      for (const CellDisplay& cell : record.cells)
        earlier.later.push_back({cell.row, cell.col, cell.row, cell.col});
    }
    for (const PatchSheetRanges& record : incoming.changed_ranges) {
      if (record.sheet == sheet) earlier.later.insert(earlier.later.end(), record.ranges.begin(), record.ranges.end());
    }
  }
  for (MovedLines& moved : incoming.moved) {
    const SheetId sheet = moved.permutation->sheet;
    auto of_sheet = [&](const auto& record) { return record.sheet == sheet; };
    if (std::ranges::any_of(acc.cells, of_sheet) || std::ranges::any_of(acc.changed_ranges, of_sheet) ||
        std::ranges::any_of(acc.structural, of_sheet) || std::ranges::find(acc.reshaped, sheet) != acc.reshaped.end())
      continue;
    acc.moved.push_back(std::move(moved));
  }

  for (PatchSheetCells& record : incoming.cells) {
    auto same = std::find_if(acc.cells.begin(), acc.cells.end(),
                             [&](const PatchSheetCells& c) { return c.sheet == record.sheet; });
    if (same == acc.cells.end()) {
      acc.cells.push_back(std::move(record));
    } else {
      std::move(record.cells.begin(), record.cells.end(), std::back_inserter(same->cells));
    }
  }
  for (PatchSheetRanges& record : incoming.changed_ranges) {
    auto same = std::ranges::find(acc.changed_ranges, record.sheet, &PatchSheetRanges::sheet);
    if (same == acc.changed_ranges.end()) {
      acc.changed_ranges.push_back(std::move(record));
      continue;
    }
    std::ranges::move(record.ranges, std::back_inserter(same->ranges));
    for (const CellRect& rect : record.shown) {
      if (std::ranges::find(same->shown, rect) == same->shown.end()) same->shown.push_back(rect);
    }
    std::ranges::move(record.touched, std::back_inserter(same->touched));
  }
  // Column and row entries join as they come until their records carry the index they are keyed
  // by; a sheet's annotation lists are whole, so the later entry replaces the earlier.
  merge_line_records(acc.cols, incoming.cols, &PatchSheetCols::cols);
  merge_line_records(acc.rows, incoming.rows, &PatchSheetRows::rows);
  for (replies::PatchSheetAnnotations& lists : incoming.annotations) {
    auto same = std::ranges::find(acc.annotations, lists.sheet, &replies::PatchSheetAnnotations::sheet);
    if (same == acc.annotations.end()) {
      acc.annotations.push_back(std::move(lists));
    } else {
      *same = std::move(lists);
    }
  }
}

}  // namespace

void merge_patch(Patch& acc, Patch incoming) {
  std::vector<SheetId> touched;
  for (const PatchSheetCells& record : incoming.cells)
    add_sheet_once(touched, record.sheet);
  append_patch(acc, std::move(incoming));
  for (PatchSheetCells& record : acc.cells) {
    if (std::ranges::find(touched, record.sheet) != touched.end())
      keep_last_record_of_each_cell(record.cells);
  }
}

void PatchFold::add(Patch incoming) {
  append_patch(folded_, std::move(incoming));
}

Patch PatchFold::take() && {
  for (PatchSheetCells& record : folded_.cells)
    keep_last_record_of_each_cell(record.cells);
  return std::move(folded_);
}

namespace {

bool takes_entry(const RowRuns& runs, model::RowView row) {
  row.row = runs.entry.row;
  return runs.entry == row;
}

// Rows ascending and apart grouped by entry, in the order the entries first come.
class RowGrouping {
 public:
  // False once the entries differ more than kRowRunEntries ways.
  bool add(std::uint32_t first, std::uint32_t last, const model::RowView& entry) {
    if (groups_.empty() || !takes_entry(groups_[last_], entry)) {
      const auto found = std::ranges::find_if(
          groups_, [&](const RowRuns& runs) { return takes_entry(runs, entry); });
      if (found == groups_.end()) {
        if (groups_.size() == kRowRunEntries) return false;
        groups_.push_back({entry, {}});
        groups_.back().entry.row = 0;
        last_ = groups_.size() - 1;
      } else {
        last_ = static_cast<std::size_t>(found - groups_.begin());
      }
    }
    auto& spans = groups_[last_].rows;
    if (!spans.empty() && spans.back().second + 1 == first) {
      spans.back().second = last;
    } else {
      spans.emplace_back(first, last);
    }
    return true;
  }
  std::vector<RowRuns> take() && { return std::move(groups_); }

 private:
  std::vector<RowRuns> groups_;
  std::size_t last_ = 0;  // neighbouring rows mostly share their entry
};

void compact_rows(PatchSheetRows& record) {
  const std::vector<model::RowView>& rows = record.rows;
  if (rows.size() < kRowRunMin) return;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (rows[i].row <= rows[i - 1].row) return;
  }
  RowGrouping groups;
  for (const model::RowView& row : rows) {
    if (!groups.add(row.row, row.row, row)) return;
  }
  record.rows = {};
  record.runs = std::move(groups).take();
}

}  // namespace

void compact_row_runs(Patch& patch) {
  for (PatchSheetRows& record : patch.rows)
    compact_rows(record);
}

PatchSheetRows patch_rows_of_runs(SheetId sheet, std::span<const RowViewRun> runs) {
  PatchSheetRows record{sheet, {}};
  std::uint64_t rows = 0;
  for (const RowViewRun& run : runs)
    rows += std::uint64_t{run.last} - run.first + 1;
  if (rows >= kRowRunMin) {
    RowGrouping groups;
    bool grouped = true;
    for (const RowViewRun& run : runs)
      grouped = grouped && groups.add(run.first, run.last, run.entry);
    if (grouped) {
      record.runs = std::move(groups).take();
      return record;
    }
  }
  record.rows.reserve(rows);
  for (const RowViewRun& run : runs) {
    for (std::uint64_t row = run.first; row <= run.last; ++row) {
      record.rows.push_back(run.entry);
      record.rows.back().row = static_cast<std::uint32_t>(row);
    }
  }
  return record;
}

std::vector<PatchSheetCells> patch_cells_by_sheet(const model::Workbook& workbook,
                                                  std::vector<CellRef> cells) {
  formula::sort_unique(cells);
  std::vector<PatchSheetCells> out;
  std::vector<std::size_t> starts;  // where each entry's cells begin in `cells`
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0 && cells[i].sheet == cells[i - 1].sheet) continue;
    out.push_back({cells[i].sheet, {}});
    starts.push_back(i);
  }
  for (std::size_t entry = 0; entry < out.size(); ++entry) {
    const std::size_t end = entry + 1 < starts.size() ? starts[entry + 1] : cells.size();
    make_records(out[entry].cells, end - starts[entry]);
  }
  // Every record lands in its own slot, so the outcome is the same on any thread count; the
  // cells are distinct, so no two tasks read the same cell (a copied formula's view of its
  // tree is made on first read).
  LongTextShown long_texts;
  const auto show = [&](std::size_t first, std::size_t end) {
    model::CellFormatCache formats;
    auto entry = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), first) -
                                          starts.begin()) -
                 1;
    for (std::size_t i = first; i < end; ++i) {
      while (entry + 1 < starts.size() && i >= starts[entry + 1])
        ++entry;
      out[entry].cells[i - starts[entry]] = cell_display(workbook, cells[i], &formats, &long_texts);
    }
  };
  if (cells.size() < kParallelDisplayCells) {
    show(0, cells.size());
    return out;
  }
  const std::size_t tasks = (cells.size() + kDisplayCellsPerTask - 1) / kDisplayCellsPerTask;
  platform::shared_worker_pool().run(tasks, [&](std::size_t task) {
    show(task * kDisplayCellsPerTask, std::min(cells.size(), (task + 1) * kDisplayCellsPerTask));
  });
  return out;
}

void PageView::note(SheetId sheet, const CellRect& rect) {
  std::vector<CellRect>& rects = sheets_[sheet];
  std::erase(rects, rect);
  if (rects.size() == kRectsPerSheet) rects.erase(rects.begin());
  rects.push_back(rect);
}

std::span<const CellRect> PageView::shown(SheetId sheet) const {
  const auto found = sheets_.find(sheet);
  if (found == sheets_.end()) return {};
  return found->second;
}

namespace {

using Position = std::pair<std::uint32_t, std::uint32_t>;

// The rectangles that cover exactly the (row, col) positions, ascending: each stretch of rows
// holding the same runs of columns, ascending by first row.
std::vector<CellRect> row_cover(std::span<const Position> positions) {
  std::vector<CellRect> done;
  std::vector<CellRect> open;  // the rectangles that reach the previous row, by column
  std::vector<Position> runs;  // the column runs of the current row
  for (std::size_t i = 0; i < positions.size();) {
    const std::uint32_t row = positions[i].first;
    runs.clear();
    for (; i < positions.size() && positions[i].first == row; ++i) {
      const std::uint32_t col = positions[i].second;
      if (!runs.empty() && runs.back().second + 1 == col) {
        runs.back().second = col;
      } else {
        runs.emplace_back(col, col);
      }
    }
    const bool continues =
        !open.empty() && open.front().r1 + 1 == row &&
        std::ranges::equal(open, runs, [](const CellRect& rect, const Position& run) {
          return rect.c0 == run.first && rect.c1 == run.second;
        });
    if (continues) {
      for (CellRect& rect : open)
        rect.r1 = row;
      continue;
    }
    done.insert(done.end(), open.begin(), open.end());
    open.clear();
    for (const auto& [c0, c1] : runs)
      open.push_back({row, c0, row, c1});
  }
  done.insert(done.end(), open.begin(), open.end());
  return done;
}

bool meets(const CellRect& a, const CellRect& b) {
  return a.r0 <= b.r1 && b.r0 <= a.r1 && a.c0 <= b.c1 && b.c0 <= a.c1;
}

// The ranges of one sheet's changed cells (its changed areas, then its other cells, ascending),
// the page's rectangles that meet them, and the cells inside those, which are listed.
PatchSheetRanges sheet_ranges(SheetId sheet, std::span<const CellRect> areas,
                              std::span<const Position> positions,
                              std::span<const CellRect> page_rects, std::vector<CellRef>& listed) {
  PatchSheetRanges entry{sheet, {}, {}, {}};
  std::vector<CellRect> by_top(areas.begin(), areas.end());
  std::ranges::stable_sort(by_top, {}, &CellRect::r0);
  const std::vector<CellRect> cells = row_cover(positions);
  entry.touched.resize(by_top.size() + cells.size());
  std::ranges::merge(by_top, cells, entry.touched.begin(), {}, &CellRect::r0, &CellRect::r0);
  entry.ranges = covering_ranges(entry.touched);
  // A cell inside two shown rectangles, or inside an area and listed too, is listed twice here
  // and once in the patch, which lists each cell once.
  for (const CellRect& rect : page_rects) {
    if (std::ranges::none_of(entry.ranges, [&](const CellRect& range) { return meets(range, rect); }))
      continue;
    entry.shown.push_back(rect);
    for (const CellRect& area : areas) {
      if (!meets(area, rect)) continue;
      for (std::uint32_t row = std::max(area.r0, rect.r0); row <= std::min(area.r1, rect.r1); ++row) {
        for (std::uint32_t col = std::max(area.c0, rect.c0); col <= std::min(area.c1, rect.c1); ++col)
          listed.push_back({sheet, row, col});
      }
    }
    auto at = std::ranges::lower_bound(positions, Position{rect.r0, rect.c0});
    for (; at != positions.end() && at->first <= rect.r1; ++at) {
      if (at->second >= rect.c0 && at->second <= rect.c1) listed.push_back({sheet, at->first, at->second});
    }
  }
  return entry;
}

bool page_asked_for_blocks(const DocumentWorkbook& doc) {
  return std::ranges::any_of(doc.workbook.engine.sheet_order(), [&](SheetId sheet) {
    return !doc.page_view.shown(sheet).empty();
  });
}

}  // namespace

std::vector<CellRect> covering_ranges(std::span<const CellRect> areas) {
  if (areas.empty()) return {};
  std::vector<CellRect> own;
  if (!std::ranges::is_sorted(areas, {}, &CellRect::r0)) {
    own.assign(areas.begin(), areas.end());
    std::ranges::stable_sort(own, {}, &CellRect::r0);
    areas = own;
  }
  CellRect bounds = areas.front();
  for (const CellRect& area : areas) {
    bounds = {std::min(bounds.r0, area.r0), std::min(bounds.c0, area.c0),
              std::max(bounds.r1, area.r1), std::max(bounds.c1, area.c1)};
  }
  // The rows are taken a stretch at a time: from a row where an area starts or one ends to the
  // next such row, every row holds the same columns.
  std::vector<CellRect> done;
  std::vector<CellRect> open;  // the rectangles that reach the previous stretch, by column
  std::vector<std::size_t> active;  // the areas over the current stretch
  std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>> ends;
  std::vector<Position> runs;  // the column runs of the current stretch
  std::size_t next = 0;
  std::uint64_t first = areas.front().r0;
  while (next < areas.size() || !active.empty()) {
    if (active.empty()) first = std::max<std::uint64_t>(first, areas[next].r0);
    for (; next < areas.size() && areas[next].r0 == first; ++next) {
      active.push_back(next);
      ends.push(areas[next].r1);
    }
    std::uint64_t last = ends.top();
    if (next < areas.size()) last = std::min<std::uint64_t>(last, areas[next].r0 - 1);
    runs.clear();
    for (std::size_t i : active)
      runs.emplace_back(areas[i].c0, areas[i].c1);
    std::ranges::sort(runs);
    std::size_t joined = 0;
    for (std::size_t i = 1; i < runs.size(); ++i) {
      if (runs[i].first <= runs[joined].second + 1) {
        runs[joined].second = std::max(runs[joined].second, runs[i].second);
      } else {
        runs[++joined] = runs[i];
      }
    }
    runs.resize(joined + 1);
    const bool continues =
        !open.empty() && open.front().r1 + std::uint64_t{1} == first &&
        std::ranges::equal(open, runs, [](const CellRect& rect, const Position& run) {
          return rect.c0 == run.first && rect.c1 == run.second;
        });
    if (continues) {
      for (CellRect& rect : open)
        rect.r1 = static_cast<std::uint32_t>(last);
    } else {
      done.insert(done.end(), open.begin(), open.end());
      if (done.size() + runs.size() > kMaxChangedRanges) return {bounds};
      open.clear();
      for (const auto& [c0, c1] : runs)
        open.push_back({static_cast<std::uint32_t>(first), c0, static_cast<std::uint32_t>(last), c1});
    }
    first = last + 1;
    while (!ends.empty() && ends.top() < first)
      ends.pop();
    std::erase_if(active, [&](std::size_t i) { return areas[i].r1 < first; });
  }
  done.insert(done.end(), open.begin(), open.end());
  return done;
}

Patch changed_cells_patch(const DocumentWorkbook& doc, std::vector<CellRef> cells,
                          std::span<const formula::SheetRect> areas) {
  Patch patch;
  std::uint64_t count = cells.size();
  for (const formula::SheetRect& area : areas)
    count += formula::area_cell_count(area);
  if (count < kCompactPatchCells || !page_asked_for_blocks(doc)) {
    cells.reserve(count);
    for (const formula::SheetRect& area : areas) {
      for (std::uint32_t row = area.r0; row <= area.r1; ++row) {
        for (std::uint32_t col = area.c0; col <= area.c1; ++col)
          cells.push_back({area.sheet, row, col});
      }
    }
    patch.cells = patch_cells_by_sheet(doc.workbook, std::move(cells));
    return patch;
  }
  formula::sort_unique(cells);
  std::vector<SheetId> sheets;
  for (const CellRef& cell : cells)
    if (sheets.empty() || sheets.back() != cell.sheet) sheets.push_back(cell.sheet);
  for (const formula::SheetRect& area : areas)
    sheets.push_back(area.sheet);
  std::ranges::sort(sheets);
  sheets.erase(std::unique(sheets.begin(), sheets.end()), sheets.end());
  std::vector<CellRef> listed;
  auto cell = cells.begin();
  for (const SheetId sheet : sheets) {
    std::vector<CellRect> sheet_areas;
    for (const formula::SheetRect& area : areas) {
      if (area.sheet == sheet) sheet_areas.push_back({area.r0, area.c0, area.r1, area.c1});
    }
    std::vector<Position> positions;
    for (; cell != cells.end() && cell->sheet == sheet; ++cell)
      positions.emplace_back(cell->row, cell->col);
    patch.changed_ranges.push_back(
        sheet_ranges(sheet, sheet_areas, positions, doc.page_view.shown(sheet), listed));
  }
  patch.cells = patch_cells_by_sheet(doc.workbook, std::move(listed));
  return patch;
}

std::optional<std::string> record_cycle_report(DocumentWorkbook& doc,
                                               const std::optional<std::vector<CellRef>>& cycle) {
  if (!cycle || cycle->empty()) return std::nullopt;
  doc.remembered_cycle = *cycle;
  const CellRef& first = cycle->front();
  std::string cell = formula::column_letters(first.col) + std::to_string(first.row + 1);
  if (doc.workbook.engine.sheet_order().size() <= 1) return cell;
  std::string name = doc.workbook.engine.sheet_name(first.sheet).value_or("?");
  if (bare_sheet_name(name)) return name + "!" + cell;
  std::string quoted = "'";
  for (char ch : name) {
    quoted += ch;
    if (ch == '\'') quoted += '\'';
  }
  return quoted + "'!" + cell;
}

Patch note_changed_cells(DocumentWorkbook& doc, std::vector<CellRef> edited,
                         formula::RecalcOutcome outcome,
                         std::span<const formula::SheetRect> edited_areas) {
  // A recalculation answers its cells ascending, each once, and most of them are edited ones
  // too: the edited cells are put in order and the two lists merged, not sorted together.
  if (std::ranges::is_sorted(outcome.changed) && !outcome.changed.empty()) {
    formula::sort_unique(edited);
    std::vector<CellRef> cells;
    cells.reserve(edited.size() + outcome.changed.size());
    std::ranges::set_union(edited, outcome.changed, std::back_inserter(cells));
    edited = std::move(cells);
  } else {
    edited.insert(edited.end(), outcome.changed.begin(), outcome.changed.end());
  }
  std::vector<formula::SheetRect> areas;
  if (!outcome.changed_areas.empty()) {
    areas.assign(edited_areas.begin(), edited_areas.end());
    areas.insert(areas.end(), outcome.changed_areas.begin(), outcome.changed_areas.end());
    edited_areas = areas;
  }
  Patch patch = changed_cells_patch(doc, std::move(edited), edited_areas);
  patch.cycle = record_cycle_report(doc, outcome.cycle);
  return patch;
}

}  // namespace norva::core
