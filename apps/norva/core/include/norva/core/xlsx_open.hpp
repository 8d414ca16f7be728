#pragma once
// Opening an .xlsx file: a new document workbook with what the reader kept of the file for the
// next save, and the import warnings for the page.

#include <memory>
#include <string_view>
#include <vector>

#include "norva/core/core_error.hpp"
#include "norva/core/patch.hpp"
#include "norva/core/reply.hpp"
#include "norva/platform/bytes.hpp"

namespace norva::core {

struct OpenedXlsx {
  std::unique_ptr<DocumentWorkbook> workbook;
  std::vector<ImportWarning> warnings;
};

// A file the reader refuses is "cannot read xlsx: " and the reader's text; nothing else changes.
// The file's bytes are the reader's: it gives their pages back as it has read them.
CoreResult<OpenedXlsx> read_xlsx_document(platform::Bytes&& bytes, std::string_view name);

}  // namespace norva::core
