#pragma once
// Saving a document as .xlsx: the file bytes, the view state the page hands over with the save,
// and the file name offered for it.

#include <string>

#include "norva/core/core_error.hpp"
#include "norva/core/patch.hpp"
#include "norva/core/positions.hpp"
#include "norva/model_sheet/workbook.hpp"
#include "norva/platform/bytes.hpp"

namespace norva::core {

// The package of the document's workbook, written with what the reader kept of the file it came
// from; a writer failure is "cannot write xlsx: " and its text.
CoreResult<platform::Bytes> export_xlsx_document(const DocumentWorkbook& doc);

// The page's scroll position becomes the sheet's stored view: the pane cell always, the top-left
// cell only when no panes are frozen.
CoreResult<void> store_scroll_position(model::Workbook& workbook, const SheetScroll& scroll);

// "Untitled.xlsx" without a name; a name already ending in .xlsx (any case) as it is; otherwise
// the name with its last extension replaced.
std::string suggested_xlsx_name(const DocumentWorkbook& doc);

}  // namespace norva::core
