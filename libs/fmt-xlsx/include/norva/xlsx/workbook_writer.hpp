#pragma once
// Saving a workbook as an .xlsx package: which parts exist, their names, content types and
// relationships, their order, and the workbook, shared strings and property parts themselves.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "norva/model_sheet/workbook.hpp"
#include "norva/fmt_ooxml/error.hpp"
#include "norva/fmt_ooxml/package.hpp"
#include "norva/platform/bytes.hpp"
#include "norva/xlsx/save_state.hpp"
#include "norva/xlsx/source.hpp"
#include "norva/xlsx/workbook_parts.hpp"

namespace norva::platform {
class WorkerPool;
}

namespace norva::xlsx {

// The package bytes of the workbook, which is only read. `source` is what the reader kept of
// the file the workbook came from (none for a new workbook); `pool` deflates the entries, and
// without one the calling thread does: the bytes are the same either way.
std::expected<platform::Bytes, ooxml::ReadError> write_workbook(
    const model::Workbook& workbook, const WorkbookSource* source,
    platform::WorkerPool* pool = nullptr);

struct WorkbookPartInput {
  const model::Workbook& workbook;
  const std::vector<std::pair<formula::SheetId, std::string>>& tab_order;
  std::uint32_t active_position = 0;
  const std::vector<PivotCacheRef>& pivot_caches;
  const SlicerCacheRecord& slicer_caches;
  const std::vector<NameFileText>* name_texts = nullptr;  // of the file the workbook was read from
};
// Every part but the streamed ones is inflated whole when a file is opened, within the reader's
// bounds: a package whose other parts pass them would be saved and never open again.
std::expected<void, ooxml::ReadError> check_whole_parts(const ooxml::Package& package);
std::string write_workbook_part(const WorkbookPartInput& input);
// The shared strings part in pieces, the texts of each printed apart: joined in order, they are
// the part.
std::size_t shared_strings_piece_count(const SharedStringTable& strings);
std::string shared_strings_piece(const SharedStringTable& strings, std::size_t index);
std::string write_core_properties();
std::string write_app_properties();
// A chart sheet's part; `drawing_id` is its drawing relationship, when it has a drawing.
std::string write_chartsheet_part(bool selected, const std::optional<std::string>& drawing_id);

}  // namespace norva::xlsx
