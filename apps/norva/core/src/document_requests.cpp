/*
 * Answers requests about a workbook by reading the model and copying what is needed into plain
 * records. The sheet list feeds the sheet patch and the opening information, and the refetch patch
 * is assembled from that same opening information. The functions that answer for one sheet check
 * that it exists before reading it and return the check's error otherwise. The watch list instead
 * reports a missing sheet inside the item and goes on. The workbook stays const throughout, and
 * nothing is kept between calls here.
 */
#include "norva/core/document_requests.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <ranges>

#include "norva/core/annotations.hpp"
#include "norva/core/collectors.hpp"
#include "norva/core/doc.hpp"
#include "norva/core/find.hpp"
#include "norva/core/names.hpp"
#include "norva/core/pivots.hpp"
#include "norva/core/region.hpp"
#include "norva/core/style_commands.hpp"
#include "norva/model_sheet/display.hpp"
#include "norva/model_sheet/pivot/book.hpp"
#include "norva/model_sheet/slicer.hpp"
#include "norva/model_sheet/sparkline.hpp"
#include "norva/model_sheet/validation.hpp"

namespace norva::core {

namespace {

// Corners are inclusive, so rectangles that share just one line still meet: rows 0 to 4 and rows 4
// to 9 have row 4 in common.
bool meets(const model::CellRect& a, const model::CellRect& b) {
  return a.r0 <= b.r1 && b.r0 <= a.r1 && a.c0 <= b.c1 && b.c0 <= a.c1;
}

SparklineGroupData sparkline_view(const model::Workbook& workbook, SheetId sheet,
                                  const model::SparklineGroup& group) {
  return {group, model::sparkline_group_data(workbook, sheet, group)};
}

// Both ends count: with keys 2, 5 and 9, asking for 3 to 9 gives 5 and 9. Lines without a record
// are absent, not filled in with defaults. The result is a view into the map, so the map must
// outlive it, and `first` must not lie past `last`.
template <typename Info>
auto lines_between(const std::map<std::uint32_t, Info>& lines, std::uint32_t first,
                   std::uint32_t last) {
  return std::ranges::subrange(lines.lower_bound(first), lines.upper_bound(last));
}

// `info_of` leads from a map value to the record with the level, since a run of rows wraps its
// record and a column holds it directly. No lines give level 0.
std::uint8_t max_outline_level_of(const auto& lines, auto info_of) {
  std::uint8_t level = 0;
  for (const auto& entry : lines)
    level = std::max(level, info_of(entry.second).outline_level);
  return level;
}

// Each slicer of the sheet with its cache's buttons; a slicer whose cache is gone is left out.
std::vector<SlicerItems> slicer_items_of(const model::Workbook& workbook,
                                         const std::vector<model::Slicer>& slicers) {
  std::vector<SlicerItems> out;
  for (const model::Slicer& slicer : slicers) {
    const model::SlicerCache* cache = workbook.find_slicer_cache(slicer.cache);
    if (!cache) continue;
    SlicerItems entry{slicer, cache->source, cache->sort, model::slicer_items(workbook, cache->name), {}};
    // A cache with another kind of source keeps the empty table list. A pivot id that finds no
    // pivot is passed over without dropping the slicer.
    if (const auto* pivot = std::get_if<model::PivotSlicerSource>(&cache->source)) {
      for (std::uint32_t id : pivot->pivots) {
        if (const auto found = model::find_pivot(workbook, id))
          entry.pivot_tables.push_back({id, found->second->name, found->first});
      }
    }
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace

std::vector<SheetInfo> sheet_infos(const model::Workbook& workbook) {
  std::vector<SheetInfo> infos;
  for (auto& [id, name] : workbook.sheet_ids_in_order()) {
    const model::SheetModel& model = workbook.sheet_model(id);
    SheetInfo info;
    info.id = id;
    info.name = std::move(name);
    info.tab_color = model.tab_color;
    info.hidden = model.hidden;
    info.very_hidden = model.very_hidden;
    // Set only when it differs from a default view, so an absent view means the defaults; the
    // outline properties below follow the same rule.
    if (model.view != model::SheetView{}) info.view = model.view;
    info.tables = model.tables;
    if (model.outline != model::OutlineProps{}) info.outline = model.outline;
    info.auto_filter = model.auto_filter;
    info.sort_state = model.sort_state;
    info.row_breaks = model.row_breaks;
    info.col_breaks = model.col_breaks;
    // Row level first, column level second. A run of rows counts once, so the cost follows the
    // number of runs, not of rows.
    info.max_outline = {
        max_outline_level_of(
            model.rows().runs(), [](const auto& run) -> const auto& { return run.value; }),
        max_outline_level_of(model.cols(), std::identity{})};
    if (const model::SheetProtection* protection = workbook.sheet_protection(id)) {
      info.protection = *protection;
    }
    info.slicers = slicer_items_of(workbook, model.slicers);
    info.chart_sheet = model.chart_sheet;
    info.page_setup = model.page_setup;
    infos.push_back(std::move(info));
  }
  return infos;
}

Patch sheets_patch(const model::Workbook& workbook) {
  Patch patch;
  patch.sheets = sheet_infos(workbook);
  return patch;
}

DocumentInfo document_info(const model::Workbook& workbook) {
  DocumentInfo info;
  info.sheets = sheet_infos(workbook);
  info.styles = workbook.styles.styles();
  // An opened workbook's names reach the page here; later changes come with the patches.
  info.names = name_infos(workbook, first_sheet(workbook));
  info.persons = workbook.persons;
  info.stale_pivots = model::stale_pivots(workbook);
  // A record that locks neither the structure nor the windows is left out, so it looks the same
  // here as having none.
  if (workbook.protection &&
      (workbook.protection->lock_structure || workbook.protection->lock_windows)) {
    info.workbook_protection = workbook.protection;
  }
  info.active_sheet = workbook.active_sheet();
  if (!workbook.table_styles.custom.empty() || workbook.table_styles.default_style) {
    info.table_styles = workbook.table_styles;
  }
  info.calc = calc_options_info(workbook);
  info.theme = workbook.theme;
  return info;
}

// Takes the same information as an opening and moves its parts into a patch, after marking every
// sheet for its charts, pivots, pictures, sparklines and conditional formats and attaching its
// annotations.
Patch refetch_patch(const model::Workbook& workbook) {
  DocumentInfo info = document_info(workbook);
  Patch patch;
  for (const SheetInfo& sheet : info.sheets) {
    // A change of no lines drops the sheet's cached cells and asks for its view again.
    patch.structural.push_back({sheet.id, StructuralKind::shiftCells, 0, 0});
    for (std::vector<SheetId>* list : {&patch.cf_sheets, &patch.chart_sheets, &patch.sparkline_sheets,
                                       &patch.pivot_sheets, &patch.picture_sheets})
      list->push_back(sheet.id);
    patch.annotations.push_back(patch_sheet_annotations(workbook, sheet.id));
  }
  // Moved only now, because the loop above still reads the sheet ids from this list.
  patch.sheets = std::move(info.sheets);
  patch.styles = std::move(info.styles);
  patch.names = std::move(info.names);
  patch.persons = std::move(info.persons);
  patch.stale_pivots = std::move(info.stale_pivots);
  // Carried unlocked, the record takes away a lock the page may still show.
  patch.workbook_protection = workbook.protection.value_or(model::WorkbookProtection{});
  if (info.table_styles) patch.table_styles = std::move(info.table_styles);
  patch.calc = info.calc;
  return patch;
}

// Collects the positions to report first, then makes one display record for each, and adds the
// lines, merges and other objects that touch the area. Pivot infos are asked for the whole sheet,
// whatever the area.
CoreResult<RangeSnapshot> range_snapshot(const model::Workbook& workbook, SheetId sheet,
                                         const CellRect& area, model::CfStatsCache* cf_stats) {
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  auto rect = check_sheet_range(workbook, sheet, area);
  if (!rect) return std::unexpected(CoreError(std::move(rect.error())));
  const auto [r0, c0, r1, c1] = area;
  RangeSnapshot block;
  block.sheet = sheet;
  block.rect = area;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> positions;
  // By position alone: the cells' texts are read once, when their records are made.
  model::walk_region_positions(workbook, {sheet, r0, c0, r1, c1},
                               [&](std::uint32_t row, std::uint32_t col) {
                                 positions.emplace_back(row, col);
                                 return true;
                               });
  const model::SheetModel& model = workbook.sheet_model(sheet);
  // The count before the additions tells whether sorting is needed. If the walk gave (0,0) and
  // (0,2) and a note sits on (0,2), three positions stand against two stored, so the list is
  // sorted by row, then column, and the second (0,2) is erased. With nothing added, the walk's own
  // order stands.
  const std::size_t stored = positions.size();
  std::ranges::copy(annotated_cells_in(model.notes, model.threads, *rect),
                    std::back_inserter(positions));
  // Blank pivot cells as well, so that every cell of a table carries its role.
  if (!model.pivots.empty())
    std::ranges::copy(model::pivots_in_range(workbook, {sheet, r0, c0, r1, c1}),
                      std::back_inserter(positions));
  if (positions.size() > stored) {
    std::ranges::sort(positions);
    const auto repeats = std::ranges::unique(positions);
    positions.erase(repeats.begin(), repeats.end());
  }
  block.cells.reserve(positions.size());
  model::CellFormatCache formats;
  LongTextShown long_texts;
  for (const auto& [row, col] : positions)
    block.cells.push_back(cell_display(workbook, {sheet, row, col}, &formats, &long_texts));
  index_long_texts(block);
  for (const auto& [col, line] : lines_between(model.cols(), c0, c1)) {
    block.cols.push_back(
        {col, line.width, line.hidden, line.style, line.outline_level, line.collapsed});
  }
  model.rows().for_each_line(
      [&](std::uint32_t row, const model::RowInfo& line) {
        block.rows.push_back({row, line.height, line.hidden, line.style, line.filtered,
                              line.outline_level, line.collapsed});
      },
      r0, r1);
  block.format = model.format;
  // A merge that lies only partly in the area is sent with its full corners, not cut to the area.
  for (const model::MergeRect& merge : model.merges) {
    if (meets(merge, *rect)) block.merges.push_back({merge.r0, merge.c0, merge.r1, merge.c1});
  }
  for (model::CfCell& cell : model::evaluate_cf_rules(workbook, sheet, {r0, c0, r1, c1}, cf_stats))
    block.cf.push_back({cell.cell.row, cell.cell.col, std::move(cell.display)});
  for (auto& [index, validation] : model::validations_in_rect(workbook, {sheet, r0, c0, r1, c1}))
    block.validations.push_back(std::move(validation));
  block.pivots = sheet_pivot_infos(workbook, sheet);
  // One sparkline inside the area is enough to send its whole group.
  for (const model::SparklineGroup& group : model.sparkline_groups) {
    if (std::ranges::any_of(group.sparklines, [&](const model::Sparkline& sparkline) {
          return rect->contains(sparkline.row, sparkline.col);
        })) {
      block.sparklines.push_back(sparkline_view(workbook, sheet, group));
    }
  }
  return block;
}

// Rows come back as spans, one for each stored run that reaches the rectangle, so a long stretch
// of equal rows costs one record.
CoreResult<LineRecords> query_line_records(const model::Workbook& workbook, SheetId sheet,
                                           const CellRect& area) {
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  auto rect = check_sheet_rect(workbook, sheet, area);
  if (!rect) return std::unexpected(CoreError(std::move(rect.error())));
  const model::SheetModel& model = workbook.sheet_model(sheet);
  LineRecords lines;
  for (const auto& [col, line] : lines_between(model.cols(), rect->c0, rect->c1)) {
    lines.cols.push_back(
        {col, line.width, line.hidden, line.style, line.outline_level, line.collapsed});
  }
  const model::RowRuns& rows = model.rows();
  for (auto it = rows.first_reaching(rect->r0); it != rows.runs().end() && it->first <= rect->r1;
       ++it) {
    const model::RowInfo& line = it->second.value;
    // The row number is 0 because the span after it names the rows. The span is cut to the
    // rectangle: a run over rows 3 to 20, asked for rows 5 to 10, gives 5 to 10.
    lines.rows.push_back({{0, line.height, line.hidden, line.style, line.filtered,
                           line.outline_level, line.collapsed},
                          {{std::max(it->first, rect->r0), std::min(it->second.last, rect->r1)}}});
  }
  lines.format = model.format;
  if (auto extent = workbook.engine.extent(sheet)) lines.filled = {extent->last_row, extent->last_col};
  return lines;
}

CoreResult<std::vector<SparklineGroupData>> query_sheet_sparklines(const model::Workbook& workbook,
                                                                   SheetId sheet) {
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  std::vector<SparklineGroupData> views;
  for (const model::SparklineGroup& group : model::sheet_sparkline_groups(workbook, sheet))
    views.push_back(sparkline_view(workbook, sheet, group));
  return views;
}

CoreResult<std::optional<std::pair<std::uint32_t, std::uint32_t>>> query_used_range(
    const model::Workbook& workbook, SheetId sheet) {
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  return workbook.used_extent(sheet);
}

// Gives one item for each watched cell, in the order asked, so a caller can match them by
// position.
std::vector<WatchItem> collect_watch_items(const model::Workbook& workbook,
                                           std::span<const WatchCell> cells) {
  const std::vector<model::NameDef> names = workbook.defined_names();
  std::vector<WatchItem> items;
  items.reserve(cells.size());
  for (const WatchCell& watched : cells) {
    // `#REF!` is the value that stays when the sheet is gone; for a sheet that is found it is
    // overwritten below.
    WatchItem item{watched.sheet, watched.row, watched.col, std::nullopt,
                   std::nullopt,  "#REF!",     std::nullopt};
    item.sheet_name = workbook.engine.sheet_name(watched.sheet);
    if (item.sheet_name) {
      const CellRef cell{watched.sheet, watched.row, watched.col};
      const StyleId style_id = workbook.cell_style_id(cell);
      // An id beyond the style table falls back to style 0, which keeps the look-up in range.
      const model::CellStyle& style =
          workbook.styles.style_by_id(style_id < workbook.styles.size() ? style_id : 0);
      std::optional<std::string_view> code;
      if (style.number_format) code = *style.number_format;
      item.value = model::format_cell_value_text(workbook.cell_value_at(cell), code);
      // The first name that stands for exactly this one cell wins. A name over rows 4 to 5 does
      // not match a watch on row 4, since its last row is 5, and a name with two areas is passed
      // over even if one of them is the cell.
      for (const model::NameDef& def : names) {
        const std::vector<model::SheetRect> areas =
            workbook.defined_name_areas(def.name, def.sheet);
        if (areas.size() == 1 && areas[0].sheet == cell.sheet && areas[0].r0 == cell.row &&
            areas[0].r1 == cell.row && areas[0].c0 == cell.col && areas[0].c1 == cell.col) {
          item.name = def.name;
          break;
        }
      }
      item.formula = workbook.engine.find_cell(cell);
    }
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace norva::core
