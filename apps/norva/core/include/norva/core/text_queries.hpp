#pragma once
// Text files in and out: decoding a file's bytes with the separator and decimal mark guessed, a
// new workbook from delimited text, and one sheet as CSV bytes.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "norva/core/core_error.hpp"
#include "norva/core/patch.hpp"
#include "norva/core/query_reply.hpp"
#include "norva/core/reply.hpp"
#include "norva/model_sheet/textio.hpp"
#include "norva/platform/bytes.hpp"

namespace norva::core {

DecodedText decode_text_bytes(platform::ByteView bytes, std::optional<TextEncoding> encoding);

// A file name as a sheet name: [ ] * ? / \ : dropped, at most 31 characters kept.
std::string sanitize_sheet_name(std::string_view name);

struct OpenedText {
  std::unique_ptr<DocumentWorkbook> workbook;
  // "text.pastGrid", with the counts of rows and columns left out, when the text did not fit.
  std::optional<ImportWarning> left_out;
};

// A fresh workbook whose first sheet, named after the file, holds the split text from A1 as far
// as the grid reaches; the document takes the file's name.
CoreResult<OpenedText> open_text_workbook(
    std::string_view text, std::string_view file_name, const model::TextImportOptions& options);

CoreResult<std::string> save_csv(const model::Workbook& workbook, SheetId sheet,
                                 const model::CsvOptions& options);

}  // namespace norva::core
