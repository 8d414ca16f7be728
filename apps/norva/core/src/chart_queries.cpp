/*
 * Answers read-only questions about charts and pictures on a workbook taken by const reference.
 * Each query first checks that the sheet exists and returns that error before it touches anything
 * else. Stored charts and unsaved previews go through the same resolve step, so both get their
 * data in the same way. The recommendation query narrows a selection to the used cells, sorts them
 * into kinds and leaves the choice of chart to the model.
 */
#include "norva/core/charts.hpp"

#include <algorithm>
#include <string>

#include "norva/core/doc.hpp"
#include "norva/model_sheet/picture.hpp"
#include "norva/model_sheet/sortfilter_workbook.hpp"

namespace norva::core {

namespace {

ResolvedChart resolve(const model::Workbook& workbook, SheetId sheet, const model::Chart& chart) {
  return {model::resolve_chart_data(workbook, chart, sheet),
          model::resolve_series_extras(workbook, chart, sheet)};
}

// Empty is tested first, then number; whatever is left, text for instance, counts as Other.
model::CellKind kind_of(const formula::Value& value) {
  if (value.is_empty()) return model::CellKind::Empty;
  return value.is_number() ? model::CellKind::Number : model::CellKind::Other;
}

}  // namespace

CoreResult<std::vector<model::ChartObject>> query_sheet_charts(const model::Workbook& workbook,
                                                               SheetId sheet) {
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  return workbook.sheet_model(sheet).charts;
}

CoreResult<ResolvedChart> query_chart_data(const model::Workbook& workbook, SheetId sheet,
                                           std::uint32_t id) {
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  const model::ChartObject* object = model::chart_by_id(workbook, sheet, id);
  if (!object) {
    return std::unexpected(
        CoreError(model::ModelError::with_id(model::ModelErrorKind::UnknownChart, id)));
  }
  return resolve(workbook, sheet, object->chart);
}

// The chart comes from the caller and not from the sheet, so there is no id to look up and no
// unknown chart error.
CoreResult<ResolvedChart> query_preview_chart_data(const model::Workbook& workbook, SheetId sheet,
                                                   const model::Chart& chart) {
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  return resolve(workbook, sheet, chart);
}

CoreResult<std::optional<model::Chart>> query_recommended_chart(
    const model::Workbook& workbook, SheetId sheet, const formula::CellRect& selection) {
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  const auto [r0, c0, r1, c1] = selection;
  // The bounds are inclusive and unsigned, so reversed corners must be refused before any size is
  // worked out from their difference.
  if (c1 > formula::kLastCol || r1 > formula::kLastRow || r1 < r0 || c1 < c0) {
    return std::unexpected(model::ModelError::invalid_range());
  }
  model::SheetRect region{sheet, r0, c0, r1, c1};
  if (model::rect_cell_count(region) > model::max_range_cells) {
    return std::unexpected(model::ModelError::range_too_large());
  }
  // A single cell stands for the block of data around it. A larger selection is taken as given.
  if (r0 == r1 && c0 == c1) region = model::current_region(workbook, sheet, r0, c0);
  const auto used = workbook.used_extent(sheet);
  if (!used) return std::optional<model::Chart>{};
  // Cuts the region at the last used row and column. Rows 0 to 999 in columns 0 to 2, with a used
  // extent of row 9 and column 4, become rows 0 to 9 in columns 0 to 2, which is 30 cells.
  region.r1 = std::min(region.r1, used->first);
  region.c1 = std::min(region.c1, used->second);
  // A selection that starts past the used cells ends up reversed: first row 20 with last used row
  // 9, say. That means no chart, not an error.
  if (region.r1 < region.r0 || region.c1 < region.c0) return std::optional<model::Chart>{};
  // This smaller limit applies after the cut, so selecting far more than the data fills does not
  // fail by itself.
  if (model::rect_cell_count(region) > kMaxRecommendedChartCells) {
    return std::unexpected(model::ModelError::range_too_large(kMaxRecommendedChartCells));
  }
  std::vector<std::vector<model::CellKind>> kinds;
  kinds.reserve(region.r1 - region.r0 + 1);
  for (std::uint32_t row = region.r0; row <= region.r1; ++row) {
    std::vector<model::CellKind>& line = kinds.emplace_back();
    line.reserve(region.c1 - region.c0 + 1);
    for (std::uint32_t col = region.c0; col <= region.c1; ++col)
      line.push_back(kind_of(workbook.cell_value_at({sheet, row, col})));
  }
  const std::string name = workbook.engine.sheet_name(sheet).value_or(std::string());
  return model::recommend_chart(name, region.r0, region.c0, kinds);
}

CoreResult<std::vector<model::Picture>> query_sheet_pictures(const model::Workbook& workbook,
                                                             SheetId sheet) {
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  return model::sheet_pictures(workbook, sheet);
}

}  // namespace norva::core
