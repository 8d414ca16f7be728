/*
 * Turns the bytes of a delimited text file into a workbook, and a sheet back into CSV text.
 * Decoding yields the text with a guessed separator and decimal mark; opening takes text and
 * options as separate arguments, so a caller can override the guesses. The opened sheet is named
 * after the file, and whatever did not fit the grid becomes a warning rather than an error.
 */
#include "norva/core/text_queries.hpp"

#include "norva/platform/codec.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::core {

namespace {

std::string one_character(char32_t c) {
  std::string text;
  platform::append_utf8(text, c);
  return text;
}

}  // namespace

DecodedText decode_text_bytes(platform::ByteView bytes, std::optional<TextEncoding> encoding) {
  std::optional<platform::TextEncoding> given;
  // The casts here and in the return go by number, so the two TextEncoding enums must keep the
  // same values.
  if (encoding) given = static_cast<platform::TextEncoding>(*encoding);
  platform::DecodedBytes decoded = platform::decode_text(bytes, given);
  const char32_t separator = model::guess_delimiter(decoded.text);
  // The guess takes the separator into account, so the separator has to be known first.
  const char32_t decimal = model::guess_decimal_mark(decoded.text, separator);
  return {std::move(decoded.text), static_cast<TextEncoding>(decoded.encoding),
          one_character(separator), one_character(decimal)};
}

// Drops the seven characters []*?/\: and keeps at most 31 others, counted as Unicode scalars, so a
// multi-byte character is never cut. Dropped ones do not count: "Q1/Q2: all" gives "Q1Q2 all". The
// result can be empty.
std::string sanitize_sheet_name(std::string_view name) {
  constexpr std::size_t kLimit = 31;
  std::string out;
  std::size_t kept = 0;
  for (std::size_t offset = 0; offset < name.size() && kept < kLimit;) {
    const auto step = platform::next_scalar(name, offset);
    const std::string_view piece = name.substr(offset, step.length);
    offset += step.length;
    if (piece.size() == 1 && std::string_view("[]*?/\\:").find(piece[0]) != std::string_view::npos)
      continue;
    out += piece;
    ++kept;
  }
  return out;
}

CoreResult<OpenedText> open_text_workbook(
    std::string_view text, std::string_view file_name, const model::TextImportOptions& options) {
  auto doc = std::make_unique<DocumentWorkbook>();
  model::Workbook& workbook = doc->workbook;
  const SheetId sheet = workbook.sheet_ids_in_order().front().first;
  // Only the last extension goes: "a.b.csv" gives "a.b". For ".csv" nothing is left, and the sheet
  // keeps its default name.
  const std::size_t dot = file_name.rfind('.');
  const std::string name =
      sanitize_sheet_name(dot == std::string_view::npos ? file_name : file_name.substr(0, dot));
  // A name the workbook refuses keeps the default one.
  if (!name.empty()) (void)workbook.rename_sheet(sheet, name);
  // The fresh sheet is loaded in bulk: nothing depends on its cells, and no formula is among them.
  workbook.engine.open_load_log();
  auto written = model::import_text(workbook, sheet, text, options, platform::shared_worker_pool());
  (void)workbook.engine.flush_changes_recalculating_all();
  if (!written) return std::unexpected(CoreError(std::move(written.error())));
  doc->file_name = std::string(file_name);
  OpenedText opened{std::move(doc), std::nullopt};
  if (*written != model::TextLeftOut{}) {
    const std::string rows = std::to_string(written->rows);
    const std::string cols = std::to_string(written->cols);
    opened.left_out = ImportWarning{
        "text.pastGrid",
        {{"cols", cols}, {"rows", rows}},
        rows + " rows and " + cols + " columns past the sheet's last row and column were left out",
        1};
  }
  return opened;
}

CoreResult<std::string> save_csv(const model::Workbook& workbook, SheetId sheet,
                                 const model::CsvOptions& options) {
  if (!workbook.is_live(sheet)) return std::unexpected(CoreError::UnknownSheet{sheet});
  return model::sheet_to_csv(workbook, sheet, options);
}

}  // namespace norva::core
