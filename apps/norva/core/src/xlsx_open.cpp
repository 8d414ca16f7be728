/*
 * Reads xlsx bytes into a document workbook that keeps its file name and the source data a later
 * save can draw on, along with the reader's warnings.
 */
#include "norva/core/xlsx_open.hpp"

#include "norva/xlsx/read.hpp"

namespace norva::core {

CoreResult<OpenedXlsx> read_xlsx_document(platform::Bytes&& bytes, std::string_view name) {
  // Moving into a local empties the caller's buffer even when reading fails, and frees the bytes
  // on return.
  const platform::Bytes file = std::move(bytes);
  auto read = xlsx::read_workbook(file, nullptr, ooxml::ArchiveMemory::given_back);
  if (!read) return std::unexpected(CoreError{CoreError::ReadXlsx{read.error().message()}});
  OpenedXlsx opened{std::make_unique<DocumentWorkbook>(std::move(read->workbook)), {}};
  opened.workbook->file_name = std::string(name);
  opened.workbook->xlsx_source = std::move(read->source);
  opened.warnings.reserve(read->warnings.size());
  for (ooxml::ImportWarning& warning : read->warnings)
    opened.warnings.push_back(ImportWarning{std::move(warning.code), std::move(warning.params),
                                            std::move(warning.text), warning.count});
  return opened;
}

}  // namespace norva::core
