/*
 * Turns a "go to special" request into a sorted list of rectangles to select. The request is
 * checked and its search area settled first; then each kind either collects single cells, which
 * are merged into rectangles at the end, or returns rectangles directly. The merge depends on
 * cells arriving in row order, then column order, without duplicates, so collectors that gather
 * out of order sort first. Work is bounded by limits on scanned cells, traced cells, run pairs and
 * merged rectangles, and passing one fails the request instead of cutting the result short.
 */
#include "norva/core/goto.hpp"

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "norva/core/dispatch.hpp"
#include "norva/core/doc.hpp"
#include "norva/core/region.hpp"
#include "norva/engine_formula/ast.hpp"

namespace norva::core {

namespace {

using formula::CellRef;
using formula::CellView;
using model::CellRect;
using Cell = std::pair<std::uint32_t, std::uint32_t>;
using Extent = std::pair<std::uint32_t, std::uint32_t>;

// Both ends are inclusive. The product is taken in 64 bits because 70,000 by 70,000 cells is
// already 4.9 billion, more than 32 bits hold.
std::uint64_t cell_count(const CellRect& rect) {
  return std::uint64_t{rect.r1 - rect.r0 + 1} * (rect.c1 - rect.c0 + 1);
}

// Edges are inclusive, so rows 0 to 4 and rows 4 to 9 still share row 4.
std::optional<CellRect> intersect(const CellRect& a, const CellRect& b) {
  const CellRect both{std::max(a.r0, b.r0), std::max(a.c0, b.c0), std::min(a.r1, b.r1),
                      std::min(a.c1, b.c1)};
  if (both.r0 > both.r1 || both.c0 > both.c1) return std::nullopt;
  return both;
}

// Empty text never matches, while the kinds without a case of their own, empty values and arrays,
// follow the text switch.
bool type_enabled(const formula::Value& value, const GoToTypes& types) {
  switch (value.kind()) {
    case formula::ValueKind::Number:
      return types.numbers;
    case formula::ValueKind::Text:
      return types.text && !value.as_text().empty();
    case formula::ValueKind::Bool:
      return types.logicals;
    case formula::ValueKind::Error:
      return types.errors;
    default:
      return types.text;
  }
}

// The kind comes first so that the number 1 and the text "1" get different keys. Arrays add their
// dimensions and then each element's key in turn, so a 1 by 2 array differs from a 2 by 1 array
// with the same elements.
void append_value_key(std::string& key, const formula::Value& value) {
  key += static_cast<char>('0' + static_cast<int>(value.kind()));
  switch (value.kind()) {
    case formula::ValueKind::Number: {
      char buffer[32];
      const auto end = std::to_chars(buffer, buffer + sizeof buffer, value.number()).ptr;
      key.append(buffer, end);
      return;
    }
    case formula::ValueKind::Text:
      key += value.as_text();
      return;
    case formula::ValueKind::Bool:
      key += value.as_bool() ? '1' : '0';
      return;
    case formula::ValueKind::Error:
      key += formula::error_text(value.error());
      return;
    case formula::ValueKind::Array: {
      const formula::Array& array = value.array();
      key += std::to_string(array.rows) + 'x' + std::to_string(array.cols) + '{';
      for (const formula::Value& element : array.data) {
        append_value_key(key, element);
        key += ';';
      }
      key += '}';
      return;
    }
    case formula::ValueKind::Empty:
      return;
  }
}

// Cells with a literal (constants) or a formula (formulas) whose value kind is enabled.
std::vector<Cell> value_cells(const model::Workbook& workbook, formula::SheetId sheet,
                              const CellRect& area, bool formulas, const GoToTypes& types) {
  // Spilled cells match neither branch, so they count as neither constants nor formulas. The
  // result keeps the order of the walk, which cells_to_rects relies on later.
  std::vector<Cell> found;
  walk_region(workbook, {sheet, area.r0, area.c0, area.r1, area.c1}, [&](const VisitedCell& cell) {
    if (formulas && cell.content.kind == CellView::Kind::Formula) {
      if (type_enabled(workbook.cell_value_at({sheet, cell.row, cell.col}), types))
        found.emplace_back(cell.row, cell.col);
    } else if (!formulas && cell.content.kind == CellView::Kind::Literal) {
      if (type_enabled(cell.content.literal, types)) found.emplace_back(cell.row, cell.col);
    }
    return true;
  });
  return found;
}

// `records` gives (first line, last line, record) of each stored stretch from `first` on.
std::vector<LineRun> visible_runs(std::uint32_t first, std::uint32_t last, const auto& records) {
  std::vector<LineRun> runs;
  // Held in 64 bits so that stepping past a stretch that ends at the largest 32-bit line cannot
  // wrap to 0.
  std::uint64_t start = first;
  records([&](std::uint32_t from, std::uint32_t to, const auto& info) {
    if (from > last) return false;
    if (!info.hidden) return true;
    if (from > start) runs.emplace_back(static_cast<std::uint32_t>(start), from - 1);
    start = std::max<std::uint64_t>(start, std::uint64_t{to} + 1);
    return true;
  });
  if (start <= last) runs.emplace_back(static_cast<std::uint32_t>(start), last);
  return runs;
}

// The contiguous block of occupied cells around the active cell, diagonal neighbours included.
CellRect current_region(const model::Workbook& workbook, formula::SheetId sheet, std::uint32_t row,
                        std::uint32_t col, const Extent& extent) {
  // Starts from the active cell even if that cell is empty. With the active cell at (1, 1) and
  // only (2, 2) occupied, the row below is tested over columns 0 to 2 and the column to the right
  // over rows 0 to 2, so the region becomes (1, 1) to (2, 2).
  CellRect region{row, col, row, col};
  auto occupied = [&](std::uint32_t r0, std::uint32_t c0, std::uint32_t r1, std::uint32_t c1) {
    return workbook.any_occupied_in_rect({sheet, r0, c0, r1, c1});
  };
  // Growth on one side can bring new neighbours within reach of another, so passes repeat until
  // one adds nothing.
  for (bool grown = true; grown;) {
    grown = false;
    const std::uint32_t top = region.r0 > 0 ? region.r0 - 1 : region.r0;
    const std::uint32_t left = region.c0 > 0 ? region.c0 - 1 : region.c0;
    const std::uint32_t bottom = std::min(region.r1 + 1, model::kLastRow);
    const std::uint32_t right = std::min(region.c1 + 1, model::kLastCol);
    if (region.r0 > 0 && occupied(top, left, top, right)) region.r0 = top, grown = true;
    // Nothing is occupied past the used extent, so growth down and to the right stops there.
    if (region.r1 < extent.first && occupied(bottom, left, bottom, right))
      region.r1 = bottom, grown = true;
    if (region.c0 > 0 && occupied(top, left, bottom, left)) region.c0 = left, grown = true;
    if (region.c1 < extent.second && occupied(top, right, bottom, right))
      region.c1 = right, grown = true;
  }
  return region;
}

// Follows references from the active cell with a work list. Cells on other sheets are dropped
// before they are queued, so a chain that leaves the sheet and comes back is not followed through.
CoreResult<std::vector<Cell>> traced_cells(const model::Workbook& workbook,
                                           const requests::GoToSpecial& request,
                                           std::optional<Extent> extent) {
  const formula::SheetId sheet = request.sheet;
  const Cell active{request.row, request.col};
  std::vector<Cell> found;
  std::unordered_set<std::uint64_t> seen;
  // The row fills the upper 32 bits and the column the lower, so no two cells share a key.
  auto key = [](const Cell& cell) { return (std::uint64_t{cell.first} << 32) | cell.second; };
  std::vector<Cell> work{active};
  while (!work.empty()) {
    const Cell cell = work.back();
    work.pop_back();
    const CellRef at{sheet, cell.first, cell.second};
    std::vector<Cell> direct;
    if (request.kind == GoToSpecialKind::precedents) {
      const std::vector<model::SheetRect> precedents = workbook.engine.precedents_of(at);
      direct = precedent_cells_on_sheet(precedents, sheet, extent);
    } else {
      direct = dependents_on_sheet(workbook.engine.dependents_of(at), sheet);
    }
    for (const Cell& next : direct) {
      // The insert both tests and marks the cell, which removes duplicates and ends circular
      // chains. The active cell itself is never reported.
      if (next == active || !seen.insert(key(next)).second) continue;
      // Checked as cells arrive, so a whole-column chain never grows the set past the cap.
      if (seen.size() > kGoToTracedCells) return std::unexpected(model::ModelError::invalid_range());
      found.push_back(next);
      // Without this push the list is empty after the active cell, which leaves direct references
      // alone.
      if (request.all_levels.value_or(false)) work.push_back(next);
    }
  }
  // Pairs compare by row and then column, the order cells_to_rects needs.
  std::sort(found.begin(), found.end());
  return found;
}

// Duplicates are judged after clipping: rows 0 to 9 and rows 0 to 19 of one column become the same
// rectangle in an area of rows 0 to 4 and are listed once. Rectangles that merely overlap are both
// kept.
std::vector<CellRect> rule_rects(std::vector<CellRect> ranges, const CellRect& area) {
  std::vector<CellRect> rects;
  for (const CellRect& range : ranges) {
    auto both = intersect(range, area);
    if (both && std::find(rects.begin(), rects.end(), *both) == rects.end()) rects.push_back(*both);
  }
  std::stable_sort(rects.begin(), rects.end(), [](const CellRect& a, const CellRect& b) {
    return std::pair{a.r0, a.c0} < std::pair{b.r0, b.c0};
  });
  return rects;
}

}  // namespace

// Two cells count as equal when their keys match. Formulas start with "f" and values with "v", so
// a formula never equals a constant that shows the same result, while a spilled 5 does equal a
// typed 5. An empty cell has the empty key, which no other cell can have.
std::string difference_key(const model::Workbook& workbook, const CellRef& cell) {
  const CellView view = workbook.engine.cell_entry(cell);
  switch (view.kind) {
    case CellView::Kind::Empty:
      return {};
    case CellView::Kind::Formula:
      // Relative references read the same in R1C1 wherever the formula stands, so this is the
      // formula as a copy of it to the comparison cell would read.
      return "f" + formula::formula_to_r1c1_text(*view.expr, cell.row, cell.col);
    case CellView::Kind::Literal: {
      std::string key = "v";
      append_value_key(key, view.literal);
      return key;
    }
    case CellView::Kind::Spilled: {
      std::string key = "v";
      append_value_key(key, workbook.cell_value_at(cell));
      return key;
    }
  }
  return {};
}

// Pairs each row run with each column run, so 2 row runs and 3 column runs give 6 blocks. The
// caller limits that product before calling.
std::vector<CellRect> visible_blocks(std::span<const LineRun> row_runs,
                                     std::span<const LineRun> col_runs) {
  std::vector<CellRect> blocks;
  blocks.reserve(row_runs.size() * col_runs.size());
  for (const LineRun& rows : row_runs)
    for (const LineRun& cols : col_runs)
      blocks.push_back({rows.first, cols.first, rows.second, cols.second});
  return blocks;
}

std::vector<CellRect> validation_ranges(std::span<const model::DataValidation> rules) {
  std::vector<CellRect> ranges;
  for (const model::DataValidation& rule : rules)
    ranges.insert(ranges.end(), rule.ranges.begin(), rule.ranges.end());
  return ranges;
}

std::vector<CellRect> cf_rule_ranges(std::span<const model::CfRule> rules) {
  std::vector<CellRect> ranges;
  for (const model::CfRule& rule : rules)
    ranges.insert(ranges.end(), rule.ranges.begin(), rule.ranges.end());
  return ranges;
}

// Expands rectangles into cells, cut to the used extent so that a whole-column reference stays
// small. Overlapping rectangles repeat cells here, and traced_cells drops the repeats.
std::vector<Cell> precedent_cells_on_sheet(std::span<const model::SheetRect> precedents,
                                           formula::SheetId sheet, std::optional<Extent> used_extent) {
  std::vector<Cell> cells;
  if (!used_extent) return cells;
  for (const model::SheetRect& rect : precedents) {
    if (rect.sheet != sheet) continue;
    // Each rectangle gives at most kPrecedentRows rows from its top; the 64-bit sum cannot wrap
    // for a rectangle low on the sheet.
    const std::uint64_t tallest = std::uint64_t{rect.r0} + kPrecedentRows - 1;
    const auto last_row = static_cast<std::uint32_t>(
        std::min<std::uint64_t>({rect.r1, tallest, used_extent->first}));
    const std::uint32_t last_col = std::min(rect.c1, used_extent->second);
    // A rectangle wholly beyond the used extent has its last line before its first and gives
    // nothing.
    if (last_row < rect.r0 || last_col < rect.c0) continue;
    for (std::uint32_t r = rect.r0; r <= last_row; ++r)
      for (std::uint32_t c = rect.c0; c <= last_col; ++c)
        cells.emplace_back(r, c);
  }
  return cells;
}

std::vector<Cell> dependents_on_sheet(std::span<const CellRef> dependents, formula::SheetId sheet) {
  std::vector<Cell> cells;
  for (const CellRef& cell : dependents)
    if (cell.sheet == sheet) cells.emplace_back(cell.row, cell.col);
  return cells;
}

// Cells must be sorted by row and then column, without repeats. Neighbours in a row form a run,
// and runs with the same columns in consecutive rows stack: (0,0), (0,1), (1,0), (1,1), (2,0) give
// one 2 by 2 rectangle and one single cell.
CoreResult<std::vector<CellRect>> cells_to_rects(std::span<const Cell> cells) {
  std::vector<CellRect> rects;
  // Rectangles that ended in the previous row, and those ending in the current one.
  std::vector<std::size_t> open;
  std::vector<std::size_t> next_open;
  std::optional<std::uint32_t> current_row;
  std::size_t open_at = 0;
  auto add_run = [&](std::uint32_t row, std::uint32_t c0, std::uint32_t c1) {
    // On a new row, the rectangles ending in the row just finished become the candidates to
    // extend; if a row was skipped, none can be.
    if (current_row != row) {
      if (current_row && row == *current_row + 1) {
        open = std::move(next_open);
      } else {
        open.clear();
      }
      next_open.clear();
      open_at = 0;
      current_row = row;
    }
    // Runs and candidates both ascend by first column, so the cursor moves forward only and a
    // candidate passed over cannot match a later run.
    while (open_at < open.size() && rects[open[open_at]].c0 < c0)
      ++open_at;
    // Both column edges must agree. A run that overlaps only partly starts a new rectangle, which
    // keeps the results free of overlap.
    if (open_at < open.size() && rects[open[open_at]].c0 == c0 && rects[open[open_at]].c1 == c1) {
      rects[open[open_at]].r1 = row;
      next_open.push_back(open[open_at]);
      ++open_at;
      return;
    }
    rects.push_back({row, c0, row, c1});
    next_open.push_back(rects.size() - 1);
  };
  for (std::size_t i = 0; i < cells.size();) {
    std::size_t j = i + 1;
    while (j < cells.size() && cells[j].first == cells[i].first &&
           cells[j].second == cells[j - 1].second + 1)
      ++j;
    add_run(cells[i].first, cells[i].second, cells[j - 1].second);
    i = j;
  }
  std::stable_sort(rects.begin(), rects.end(), [](const CellRect& a, const CellRect& b) {
    return std::pair{a.r0, a.c0} < std::pair{b.r0, b.c0};
  });
  // The limit counts merged rectangles, not cells, so a large solid block still passes.
  if (rects.size() > kGoToRects) return std::unexpected(model::ModelError::invalid_range());
  return rects;
}

namespace {

// Picks the area, gathers what the requested kind asks for and merges loose cells at the end. An
// empty list means nothing matched; an invalid range or an exceeded limit is an error.
CoreResult<std::vector<CellRect>> special_cells(const model::Workbook& workbook,
                                                const requests::GoToSpecial& request) {
  const formula::SheetId sheet = request.sheet;
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  const CellRect selection{request.range.r0, request.range.c0, request.range.r1, request.range.c1};
  if (selection.r0 > selection.r1 || selection.c0 > selection.c1 ||
      selection.r1 > model::kLastRow || selection.c1 > model::kLastCol ||
      request.row > model::kLastRow || request.col > model::kLastCol) {
    return std::unexpected(model::ModelError::invalid_range());
  }
  const std::optional<Extent> extent = workbook.used_extent(sheet);
  const bool single = selection.r0 == selection.r1 && selection.c0 == selection.c1;
  // A sheet without a used extent leaves a single-cell selection no area to widen to, so the
  // answer is empty for every kind.
  if (single && !extent) return std::vector<CellRect>{};
  // A single selected cell stands for the whole used area: with a used extent of (9, 4) it widens
  // to 10 rows by 5 columns. A larger selection is searched as it is.
  const CellRect area = single ? CellRect{0, 0, extent->first, extent->second} : selection;
  // The area cut to the used extent, where constants, formulas, blanks and differences live.
  CellRect used{};
  // An empty-initialised rectangle still denotes cell (0, 0), so a separate flag must say that
  // there is no overlap.
  bool has_used = false;
  if (extent) {
    if (auto both = intersect(area, {0, 0, extent->first, extent->second})) {
      used = *both;
      has_used = true;
    }
  }
  const model::SheetModel& model = workbook.sheet_model(sheet);

  std::vector<Cell> found;
  switch (request.kind) {
    case GoToSpecialKind::notes:
      for (const model::Note& note : model.notes)
        if (area.contains(note.row, note.col)) found.emplace_back(note.row, note.col);
      for (const model::Thread& thread : model.threads)
        if (area.contains(thread.row, thread.col)) found.emplace_back(thread.row, thread.col);
      // Notes and threads are stored apart, and one cell may appear in both lists. Sorting brings
      // the repeats together and gives the order the merge needs.
      std::sort(found.begin(), found.end());
      found.erase(std::unique(found.begin(), found.end()), found.end());
      break;
    case GoToSpecialKind::constants:
    case GoToSpecialKind::formulas:
      if (has_used)
        found = value_cells(workbook, sheet, used, request.kind == GoToSpecialKind::formulas,
                            effective_go_to_types(request.types));
      break;
    case GoToSpecialKind::blanks:
      if (!has_used) break;
      // Checked before the loop because each cell in the area is looked up, occupied or not.
      if (cell_count(used) > kGoToScanCells) return std::unexpected(model::ModelError::invalid_range());
      for (std::uint32_t r = used.r0; r <= used.r1; ++r)
        for (std::uint32_t c = used.c0; c <= used.c1; ++c)
          if (workbook.engine.cell_entry({sheet, r, c}).kind == CellView::Kind::Empty)
            found.emplace_back(r, c);
      break;
    case GoToSpecialKind::currentRegion:
      // Grows from the active cell and ignores the selection. The (0, 0) fallback stops growth
      // down and to the right when there is no used extent.
      return std::vector<CellRect>{
          current_region(workbook, sheet, request.row, request.col, extent.value_or(Extent{0, 0}))};
    case GoToSpecialKind::lastCell:
      if (!extent) return std::vector<CellRect>{};
      return std::vector<CellRect>{{extent->first, extent->second, extent->first, extent->second}};
    case GoToSpecialKind::visibleCellsOnly: {
      // Works on the selection itself, not the widened area, so a single selected cell is not
      // spread over the sheet.
      const std::vector<LineRun> rows =
          visible_runs(selection.r0, selection.r1, [&](const auto& visit) {
            const model::RowRuns& runs = model.rows();
            for (auto it = runs.first_reaching(selection.r0); it != runs.runs().end(); ++it)
              if (!visit(it->first, it->second.last, it->second.value)) return;
          });
      const std::vector<LineRun> cols =
          visible_runs(selection.c0, selection.c1, [&](const auto& visit) {
            // Each column record stands for one column, so its key serves as both first and last
            // line.
            for (auto it = model.cols().lower_bound(selection.c0); it != model.cols().end(); ++it)
              if (!visit(it->first, it->first, it->second)) return;
          });
      // Tested before visible_blocks, which reserves room for the full product at once.
      if (std::uint64_t{rows.size()} * cols.size() > kGoToRunPairs)
        return std::unexpected(model::ModelError::invalid_range());
      return visible_blocks(rows, cols);
    }
    case GoToSpecialKind::rowDifferences:
    case GoToSpecialKind::columnDifferences: {
      if (!has_used) break;
      if (cell_count(used) > kGoToScanCells) return std::unexpected(model::ModelError::invalid_range());
      const bool by_row = request.kind == GoToSpecialKind::rowDifferences;
      for (std::uint32_t r = used.r0; r <= used.r1; ++r) {
        for (std::uint32_t c = used.c0; c <= used.c1; ++c) {
          const CellRef cell{sheet, r, c};
          // The comparison cell may lie outside the area. For row differences with the active cell
          // in column 2, (5, 4) is compared with (5, 2); for column differences with it in row 1,
          // (5, 4) is compared with (1, 4).
          const CellRef comparison =
              by_row ? CellRef{sheet, r, request.col} : CellRef{sheet, request.row, c};
          if (cell == comparison) continue;
          if (difference_key(workbook, cell) != difference_key(workbook, comparison))
            found.emplace_back(r, c);
        }
      }
      break;
    }
    case GoToSpecialKind::precedents:
    case GoToSpecialKind::dependents: {
      // Tracing starts at the active cell and ignores the selection, so results may lie outside
      // it.
      auto traced = traced_cells(workbook, request, extent);
      if (!traced) return std::unexpected(std::move(traced.error()));
      found = std::move(*traced);
      break;
    }
    case GoToSpecialKind::conditionalFormats:
      return rule_rects(cf_rule_ranges(model.cf_rules), area);
    case GoToSpecialKind::dataValidation:
      return rule_rects(validation_ranges(model.validations), area);
  }
  return cells_to_rects(found);
}

}  // namespace

CoreResult<std::vector<CellRect>> go_to_special(const model::Workbook& workbook,
                                                const requests::GoToSpecial& request) {
  auto found = special_cells(workbook, request);
  if (!found) return std::unexpected(std::move(found.error()));
  std::vector<CellRect> rects;
  rects.reserve(found->size());
  for (const CellRect& rect : *found)
    rects.push_back({rect.r0, rect.c0, rect.r1, rect.c1});
  return rects;
}

}  // namespace norva::core
