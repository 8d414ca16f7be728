#pragma once
// What an undo must give back, for tests that compare a workbook before and after.

#include <optional>
#include <vector>

#include "norva/model_sheet/pivot/book.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::core {

// The snapshot of the workbook, and what it does not carry yet: the sheet models with their
// pictures, protection and outline settings, the workbook's protection and its pivot caches.
struct WorkbookImage {
  model::WorkbookSnapshot snapshot;
  std::vector<model::SheetModel> sheets;
  std::optional<model::WorkbookProtection> protection;
  std::vector<model::PivotCache> pivot_caches;
  friend bool operator==(const WorkbookImage&, const WorkbookImage&) = default;
};

// The models of the live sheets only: a deleted sheet's slot keeps an empty model.
inline WorkbookImage workbook_image(const model::Workbook& wb) {
  WorkbookImage image{model::workbook_to_snapshot(wb), {}, wb.protection, wb.pivot_caches};
  // A cache whose source cells a command touched stays marked stale after undo.
  for (model::PivotCache& cache : image.pivot_caches)
    cache.stale = false;
  for (model::PivotCache& cache : image.snapshot.pivot_caches)
    cache.stale = false;
  for (const auto& [id, name] : wb.sheet_ids_in_order())
    image.sheets.push_back(wb.sheet_model(id));
  return image;
}

}  // namespace norva::core
