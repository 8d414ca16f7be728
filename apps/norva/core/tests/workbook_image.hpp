#pragma once
// What an undo must give back, for tests that compare a workbook before and after.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "norva/model_sheet/lists.hpp"
#include "norva/model_sheet/pivot/book.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/model_sheet/workbook.hpp"
#include "norva/platform/worker_pool.hpp"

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

// Whether the workbook's own image would equal `image`, read in place without building one: the
// cheap check where a step should have left the workbook as an image shows it. Styles stay
// interned after an undo, so only the style entries both lists hold are compared. The image's
// sheet records and its copies of the protection and the pivot caches are the fields of the
// sheet models and the workbook compared here.
inline bool workbook_holds_image(const model::Workbook& wb, const WorkbookImage& image) {
  const model::WorkbookSnapshot& want = image.snapshot;
  const std::vector<model::CellStyle>& styles = wb.styles.styles();
  const std::size_t common = std::min(styles.size(), want.styles.size());
  if (!std::equal(styles.begin(), styles.begin() + static_cast<std::ptrdiff_t>(common),
                  want.styles.begin()))
    return false;
  if (wb.persons != want.persons || wb.protection != image.protection ||
      wb.table_styles != want.table_styles || wb.calc != want.calc ||
      wb.slicer_caches != want.slicer_caches || wb.pivot_caches.size() != image.pivot_caches.size())
    return false;
  for (std::size_t idx = 0; idx < wb.pivot_caches.size(); ++idx) {
    model::PivotCache cache = wb.pivot_caches[idx];
    cache.stale = false;
    if (cache != image.pivot_caches[idx]) return false;
  }
  const std::vector<std::pair<SheetId, std::string>> order = wb.sheet_ids_in_order();
  if (order.size() != want.sheets.size() || order.size() != image.sheets.size()) return false;
  for (std::size_t idx = 0; idx < order.size(); ++idx) {
    const auto& [sheet, name] = order[idx];
    if (name != want.sheets[idx].name || !(wb.sheet_model(sheet) == image.sheets[idx])) return false;
    const std::vector<model::CellSnapshot>& cells = want.sheets[idx].cells;
    // On this thread: a sheet whose cells reach far down has several blocks, each too small to
    // be worth waking the pool for.
    static platform::WorkerPool this_thread(1);
    const model::SnapshotCellBlocks blocks(wb, sheet, model::kSnapshotBlockRows, this_thread);
    std::size_t at = 0;
    bool same = true;
    for (std::size_t block = 0; block < blocks.count() && same; ++block) {
      blocks.visit(block, [&](const model::CellSnapshotView& cell) {
        if (!same) return;
        same = at < cells.size() && cells[at].row == cell.row && cells[at].col == cell.col &&
               cells[at].input == cell.input && cells[at].style == cell.style;
        ++at;
      });
    }
    if (!same || at != cells.size()) return false;
  }
  std::vector<SheetId> tab_order;
  for (const auto& entry : order)
    tab_order.push_back(entry.first);
  return model::rescope_names_to_tab_index(model::collect_name_snapshots(wb), tab_order) ==
         want.names;
}

}  // namespace norva::core
