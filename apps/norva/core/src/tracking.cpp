/*
 * Works out which cells, sheets and pivot tables a change touches, and prunes patches. Some
 * functions flatten a patch into positions or rectangles; those rectangles can be passed on to
 * find the sheets whose sparklines read a changed area. Others compare applied column or row runs
 * with their before-images and list the cells whose look changes. The workbook is only read; the
 * two drop functions edit the patch in place.
 */
#include "norva/core/tracking.hpp"

#include <algorithm>
#include <cmath>

#include "norva/core/region.hpp"
#include "norva/engine_formula/ast.hpp"
#include "norva/engine_formula/parser.hpp"

namespace norva::core {

namespace {

// Keeps the order of the given sheets, and a sheet listed twice comes out twice.
template <class Has>
std::vector<SheetId> sheets_where(std::span<const SheetId> sheets, Has has) {
  std::vector<SheetId> out;
  for (SheetId sheet : sheets) {
    if (has(sheet)) out.push_back(sheet);
  }
  return out;
}

// A NaN width never equals anything, so it always counts as a change.
bool same_width(const std::optional<double>& a, const std::optional<double>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (!std::isnan(*a) && !std::isnan(*b) && *a == *b);
}

// The rectangle a sparkline reference text reads, on its sheet.
std::optional<model::SheetRect> sparkline_reference_rect(const model::Workbook& workbook,
                                                         SheetId own_sheet, std::string_view text) {
  // The equals sign makes the reference a formula, and the parsed root itself must be a range:
  // "A1:B2" is accepted, while "A1+1" or text that does not parse gives nothing.
  auto parsed = formula::parse_formula("=" + std::string(text));
  const formula::RangeRef* found_ref =
      parsed ? std::get_if<formula::RangeRef>(&parsed->node) : nullptr;
  if (found_ref == nullptr) return std::nullopt;
  const formula::RangeRef& ref = *found_ref;
  SheetId sheet = own_sheet;
  // A reference without a sheet name reads the sparkline's own sheet; a name the workbook does not
  // know gives no rectangle.
  if (ref.sheet) {
    auto found = workbook.find_sheet(*ref.sheet);
    if (!found) return std::nullopt;
    sheet = *found;
  }
  return std::visit(
      [&](const auto& range) -> model::SheetRect {
        using Range = std::decay_t<decltype(range)>;
        if constexpr (std::is_same_v<Range, formula::CellAddress>) {
          return {sheet, range.row, range.col, range.row, range.col};
        } else if constexpr (std::is_same_v<Range, formula::Area>) {
          return {sheet, range.start.row, range.start.col, range.end.row, range.end.col};
        } else if constexpr (std::is_same_v<Range, formula::Columns>) {
          // Whole columns span every row: B:C becomes columns 1 to 2, rows 0 to kLastRow.
          return {sheet, 0, range.first, model::kLastRow, range.last};
        } else {
          return {sheet, range.first, 0, range.last, model::kLastCol};
        }
      },
      ref.range);
}

}  // namespace

std::vector<CellRef> patch_cell_positions(std::span<const PatchSheetCells> cells) {
  std::vector<CellRef> out;
  for (const PatchSheetCells& entry : cells) {
    out.reserve(out.size() + entry.cells.size());
    for (const CellDisplay& cell : entry.cells)
      out.push_back({entry.sheet, cell.row, cell.col});
  }
  return out;
}

// Single cells come first as one-by-one rectangles, then the ranges. Nothing is merged, so a cell
// both listed and inside a range is covered twice.
std::vector<formula::SheetRect> patch_changed_areas(const Patch& patch) {
  std::vector<formula::SheetRect> out;
  for (const PatchSheetCells& entry : patch.cells) {
    out.reserve(out.size() + entry.cells.size());
    for (const CellDisplay& cell : entry.cells)
      out.push_back({entry.sheet, cell.row, cell.col, cell.row, cell.col});
  }
  for (const PatchSheetRanges& entry : patch.changed_ranges) {
    out.reserve(out.size() + entry.touched.size());
    for (const CellRect& rect : entry.touched)
      out.push_back({entry.sheet, rect.r0, rect.c0, rect.r1, rect.c1});
  }
  return out;
}

bool patch_changes_cells(const Patch& patch) {
  return !patch.cells.empty() || !patch.changed_ranges.empty();
}

std::vector<SheetId> sheets_with_charts(const model::Workbook& workbook,
                                        std::span<const SheetId> sheets) {
  return sheets_where(sheets,
                      [&](SheetId sheet) { return !workbook.sheet_model(sheet).charts.empty(); });
}

std::vector<SheetId> sheets_with_sparkline_groups(const model::Workbook& workbook,
                                                  std::span<const SheetId> sheets) {
  return sheets_where(
      sheets, [&](SheetId sheet) { return !workbook.sheet_model(sheet).sparkline_groups.empty(); });
}

std::vector<SheetId> sheets_with_affected_sparklines(const model::Workbook& workbook,
                                                     std::span<const formula::SheetRect> changed) {
  if (changed.empty()) return {};
  return sheets_where(workbook.engine.sheet_order(), [&](SheetId sheet) {
    for (const model::SparklineGroup& group : workbook.sheet_model(sheet).sparkline_groups) {
      std::vector<std::string_view> texts;
      for (const model::Sparkline& sparkline : group.sparklines)
        texts.push_back(sparkline.data);
      // The date range is a reference too, so a change to the dates alone also marks the sheet.
      if (group.date_range) texts.push_back(*group.date_range);
      for (std::string_view text : texts) {
        const auto rect = sparkline_reference_rect(workbook, sheet, text);
        if (rect && std::ranges::any_of(changed, [&](const formula::SheetRect& area) {
              return formula::areas_intersect(*rect, area);
            })) {
          return true;
        }
      }
    }
    return false;
  });
}

std::vector<std::uint32_t> pivot_ids_of_sheets(const model::Workbook& workbook,
                                               std::span<const SheetId> sheets) {
  std::vector<std::uint32_t> ids;
  for (SheetId sheet : sheets) {
    for (const model::PivotTable& pivot : workbook.sheet_model(sheet).pivots)
      ids.push_back(pivot.id);
  }
  return ids;
}

// A std::set iterates in ascending order, so no sort is needed.
std::vector<std::uint32_t> ascending_ids(const std::set<std::uint32_t>& ids) {
  std::vector<std::uint32_t> out;
  out.reserve(ids.size());
  out.assign(ids.begin(), ids.end());
  return out;
}

// Only cell records go; column, row, merge and other records of the sheet stay in the patch.
void drop_patch_cells_of_sheet(Patch& patch, SheetId sheet) {
  std::erase_if(patch.cells, [&](const PatchSheetCells& entry) { return entry.sheet == sheet; });
  std::erase_if(patch.changed_ranges,
                [&](const PatchSheetRanges& entry) { return entry.sheet == sheet; });
}

// Each list must be named here to be pruned: the first group holds records with a sheet field, the
// second bare sheet ids. A per-sheet list added to Patch needs its own entry, or it would keep
// naming sheets that are no longer live.
void drop_patch_records_of_gone_sheets(const model::Workbook& workbook, Patch& patch) {
  const auto gone = [&](const auto& entry) { return !workbook.is_live(entry.sheet); };
  std::erase_if(patch.cells, gone);
  std::erase_if(patch.changed_ranges, gone);
  std::erase_if(patch.cols, gone);
  std::erase_if(patch.rows, gone);
  std::erase_if(patch.structural, gone);
  std::erase_if(patch.merges, gone);
  std::erase_if(patch.annotations, gone);
  const auto gone_id = [&](SheetId sheet) { return !workbook.is_live(sheet); };
  for (std::vector<SheetId>* ids : {&patch.cf_sheets, &patch.chart_sheets, &patch.sparkline_sheets,
                                    &patch.pivot_sheets, &patch.picture_sheets})
    std::erase_if(*ids, gone_id);
}

namespace {

// The cells of the lines where an applied run meets a before-image that `differs` from it:
// `bands` makes the rectangle of the lines first..last.
template <class Info, class Differs, class Bands, class Keep>
std::vector<CellRef> cells_of_changed_lines(const model::Workbook& workbook,
                                            std::span<const model::RecordRun<Info>> applied,
                                            std::span<const model::RecordRun<Info>> before,
                                            Differs differs, Bands bands, Keep keep) {
  std::vector<CellRef> out;
  auto old = before.begin();
  for (const model::RecordRun<Info>& run : applied) {
    while (old != before.end() && old->last < run.first)
      ++old;
    // Applied lines that no before-run covers are not compared and yield no cells, so the
    // before-image has to describe lines that had no settings too.
    for (auto was = old; was != before.end() && was->first <= run.last; ++was) {
      if (!differs(run.info, was->info)) continue;
      const model::SheetRect rect =
          bands(std::max(run.first, was->first), std::min(run.last, was->last));
      walk_region(workbook, rect, [&](const VisitedCell& cell) {
        if (keep(cell)) out.push_back({rect.sheet, cell.row, cell.col});
        return true;
      });
    }
  }
  return out;
}

// The walk meets only cells with content or an own style.
bool content_without_own_style(const VisitedCell& cell) {
  // A cell's own style stands over that of its row or column, so a changed line style shows only
  // in cells whose own_style is 0.
  return cell.own_style == 0;
}

}  // namespace

// Two passes: a changed width lists the cells holding numbers, a changed style the content cells
// without an own style. The lists are simply joined, so a number cell that meets both conditions
// appears twice.
std::vector<CellRef> cells_redrawn_by_col_runs(const model::Workbook& workbook, SheetId sheet,
                                               std::span<const model::ColRun> applied,
                                               std::span<const model::ColRun> before) {
  const auto bands = [&](std::uint32_t c0, std::uint32_t c1) {
    return model::SheetRect{sheet, 0, c0, model::kLastRow, c1};
  };
  std::vector<CellRef> out = cells_of_changed_lines(
      workbook, applied, before,
      [](const model::ColInfo& a, const model::ColInfo& b) { return !same_width(a.width, b.width); },
      bands, [&](const VisitedCell& cell) {
        return workbook.cell_value_at({sheet, cell.row, cell.col}).is_number();
      });
  std::vector<CellRef> restyled = cells_of_changed_lines(
      workbook, applied, before,
      [](const model::ColInfo& a, const model::ColInfo& b) { return a.style != b.style; }, bands,
      content_without_own_style);
  out.insert(out.end(), restyled.begin(), restyled.end());
  return out;
}

// Only the style is compared, so a run that changes nothing but the height lists no cells.
std::vector<CellRef> cells_restyled_by_row_runs(const model::Workbook& workbook, SheetId sheet,
                                                std::span<const model::RowRun> applied,
                                                std::span<const model::RowRun> before) {
  return cells_of_changed_lines(
      workbook, applied, before,
      [](const model::RowInfo& a, const model::RowInfo& b) { return a.style != b.style; },
      [&](std::uint32_t r0, std::uint32_t r1) {
        return model::SheetRect{sheet, r0, 0, r1, model::kLastCol};
      },
      content_without_own_style);
}

}  // namespace norva::core
