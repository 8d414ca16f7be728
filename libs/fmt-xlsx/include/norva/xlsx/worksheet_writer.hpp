#pragma once
// The part of one worksheet: properties, view, sizes, rows and cells, and the sheet-level
// records with the references to the sheet's other parts.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "norva/model_sheet/workbook.hpp"
#include "norva/fmt_ooxml/xml_write.hpp"
#include "norva/platform/worker_pool.hpp"
#include "norva/xlsx/save_state.hpp"
#include "norva/xlsx/sheet_writer.hpp"

namespace norva::xlsx {

struct WorksheetInput {
  const model::Workbook& workbook;
  formula::SheetId sheet = 0;
  bool tab_selected = false;
  SharedStringTable& strings;
  const DxfList& dxfs;
  const SheetRelIds& rel_ids;
  platform::WorkerPool& pool;
};

// The worksheet part as pieces of markup, made on demand on any thread: joined in order, they are
// the part. The records around the rows are printed, and the shared strings numbered, when it is
// made; the rows as their pieces are asked for.
class WorksheetPart {
 public:
  WorksheetPart(std::string head, SheetRows rows, std::string tail)
      : head_(std::move(head)), rows_(std::move(rows)), tail_(std::move(tail)) {}
  std::size_t piece_count() const { return rows_.piece_count() + 2; }
  std::string piece(std::size_t index) const;
  // Whether a cell of the pieces printed was written as a dynamic-array formula.
  bool metadata() const { return rows_.metadata(); }

 private:
  std::string head_;
  SheetRows rows_;
  std::string tail_;
};

WorksheetPart write_worksheet(const WorksheetInput& input);

// The first cell of the lower right pane, 0-based.
std::uint32_t pane_top_left_row(const model::SheetView& view);
std::uint32_t pane_top_left_col(const model::SheetView& view);

// A break list element with one `brk` per position; nothing for an empty list.
void write_breaks(ooxml::XmlWriter& writer, std::string_view name,
                  std::span<const std::uint32_t> breaks, std::uint32_t max);

}  // namespace norva::xlsx
