#pragma once
// The part of one worksheet: properties, view, sizes, rows and cells, and the sheet-level
// records with the references to the sheet's other parts.

#include <cstdint>
#include <span>
#include <string_view>

#include "norva/model_sheet/workbook.hpp"
#include "norva/fmt_ooxml/xml_write.hpp"
#include "norva/platform/worker_pool.hpp"
#include "norva/xlsx/save_state.hpp"

namespace norva::xlsx {

struct WorksheetInput {
  const model::Workbook& workbook;
  formula::SheetId sheet = 0;
  bool tab_selected = false;
  SharedStringTable& strings;
  const DxfList& dxfs;
  bool& metadata;
  const SheetRelIds& rel_ids;
  platform::WorkerPool& pool;
};

std::string write_worksheet(const WorksheetInput& input);

// The first cell of the lower right pane, 0-based.
std::uint32_t pane_top_left_row(const model::SheetView& view);
std::uint32_t pane_top_left_col(const model::SheetView& view);

// A break list element with one `brk` per position; nothing for an empty list.
void write_breaks(ooxml::XmlWriter& writer, std::string_view name,
                  std::span<const std::uint32_t> breaks, std::uint32_t max);

}  // namespace norva::xlsx
