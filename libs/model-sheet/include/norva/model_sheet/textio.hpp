#pragma once
// Text import and text to columns: line and delimiter guessing, delimited and fixed-width
// splitting, and the turning of fields into cell inputs; and the way back, a sheet as CSV. A
// file's bytes become text through platform::decode_text, which gives the encoding it used.
// Splitting never fails: a field that reads as nothing stays text.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "norva/model_sheet/workbook.hpp"
#include "norva/platform/worker_pool.hpp"

namespace norva::model {

enum class DateOrder : std::uint8_t { mdy, dmy, ymd };

struct ColumnFormat {
  enum class Kind : std::uint8_t { general, text, date, skip };
  Kind kind = Kind::general;
  DateOrder order = DateOrder::mdy;  // for `date`
  friend bool operator==(const ColumnFormat&, const ColumnFormat&) = default;
};

struct DelimitedSplit {
  bool tab = false;
  bool semicolon = false;
  bool comma = false;
  bool space = false;
  std::optional<char32_t> other;
  bool consecutive = false;  // a run of delimiters ends one field
  friend bool operator==(const DelimitedSplit&, const DelimitedSplit&) = default;
};

struct FixedWidthSplit {
  std::vector<std::uint32_t> breaks;  // character positions
  friend bool operator==(const FixedWidthSplit&, const FixedWidthSplit&) = default;
};

using SplitKind = std::variant<DelimitedSplit, FixedWidthSplit>;

struct TextImportOptions {
  SplitKind split = DelimitedSplit{};
  std::optional<char32_t> qualifier = U'"';
  std::vector<ColumnFormat> formats;  // per source column; columns past the end are general
  char32_t decimal = U'.';
  char32_t thousands = U',';
  friend bool operator==(const TextImportOptions&, const TextImportOptions&) = default;
};

struct CsvOptions {
  char32_t separator = U',';
  bool bom = false;
  bool quote_all = false;  // empty fields stay empty all the same
  friend bool operator==(const CsvOptions&, const CsvOptions&) = default;
};

// The number format that imported and split dates get.
inline constexpr std::string_view kImportDateFormat = "m/d/yyyy";

using TextRow = std::vector<std::string>;
using ParsedText = std::vector<TextRow>;

struct SplitClear {
  friend bool operator==(const SplitClear&, const SplitClear&) = default;
};
struct SplitLiteral {
  double number = 0;
  friend bool operator==(const SplitLiteral&, const SplitLiteral&) = default;
};
// Stored as if typed into the cell.
struct SplitTyped {
  std::string text;
  friend bool operator==(const SplitTyped&, const SplitTyped&) = default;
};
using SplitInput = std::variant<SplitClear, SplitLiteral, SplitTyped>;

struct SplitCell {
  std::uint32_t row = 0;
  std::uint32_t col = 0;  // counts the fields before it that were not skipped
  SplitInput input;
  friend bool operator==(const SplitCell&, const SplitCell&) = default;
};

// Lines end at CR LF, LF or CR; the text after the last break is the last line, so a text ending
// in a break gives an empty last line and the empty text one empty line. Views into `text`.
std::vector<std::string_view> split_lines(std::string_view text);
std::vector<std::string_view> first_lines(std::string_view text, std::size_t limit);
// Per line, the delimiters outside double quotes (every quote toggles being inside).
std::vector<std::uint32_t> count_delimiters_outside_quotes(std::span<const std::string_view> lines,
                                                           char32_t delimiter);

inline constexpr std::size_t delimiter_guess_lines = 20;
inline constexpr std::size_t decimal_guess_rows = 50;
// ",", ";", tab or "|": the candidate whose count in the first line recurs in most of the first
// 20 lines; "," when none occurs in the first line.
char32_t guess_delimiter(std::string_view text);
// "," when the first 50 rows' number-like fields vote for a decimal comma, else ".".
char32_t guess_decimal_mark(std::string_view text, char32_t separator);

ParsedText parse_delimited_text(std::string_view text, const TextImportOptions& options);
// The first row alone, without reading further; empty when the text has no row.
TextRow first_delimited_row(std::string_view text, const TextImportOptions& options);
// Fields between the sorted distinct breaks, counted in characters, each trimmed of white space;
// a break at 0 gives an empty first field.
TextRow split_fixed_width_line(std::string_view line, std::span<const std::uint32_t> breaks);
// The non-empty pieces between occurrences of any of the four characters, in order (views into
// `text`). The import's date reader cuts its own parts: there an empty part counts, and fails.
std::vector<std::string_view> split_on_any(std::string_view text,
                                           const std::array<char32_t, 4>& separators);
// The breaks that are not 0, in their order.
std::vector<std::uint32_t> nonzero_break_positions(std::span<const std::uint32_t> breaks);
// One row per line (one trailing line end dropped first; the empty text gives no rows).
ParsedText cut_fixed_width_rows(std::string_view text, std::span<const std::uint32_t> breaks);

std::vector<SplitCell> split_text_to_columns(const ParsedText& rows,
                                             const TextImportOptions& options);

// "(1,234.50)" → -1234.5, "12 %" → 0.12; thousands groups must hold three digits.
std::optional<double> parse_import_number(std::string_view field, char32_t decimal,
                                          char32_t thousands);
// Three parts cut at "/", "-", "." and space; two-digit years below 30 are 20xx.
std::optional<double> parse_import_date(std::string_view field, DateOrder order);
// Days since 30 December 1899, for dates from 1 March 1900 to 31 December 9999.
std::optional<double> import_date_serial(std::int32_t year, std::uint32_t month, std::uint32_t day);

// Writes split rows into a sheet from (row, col) on: empty fields clear their cell, dates get
// the date style, the rest goes in as typed input. Stops at the first failing write; the cells
// written before it stay written.
std::expected<std::vector<CellRef>, ModelError> import_text_rows(Workbook& workbook, SheetId sheet,
                                                                 std::uint32_t row,
                                                                 std::uint32_t col,
                                                                 const ParsedText& rows,
                                                                 const TextImportOptions& options);

// What an import left out past the grid: its rows after the sheet's last row, and the columns
// of its widest row after the sheet's last column.
struct TextLeftOut {
  std::uint64_t rows = 0;
  std::uint64_t cols = 0;
  friend bool operator==(const TextLeftOut&, const TextLeftOut&) = default;
};

// The text split and written into the sheet from A1 on, as `import_text_rows` writes the rows of
// `parse_delimited_text` (or `cut_fixed_width_rows`), but what falls past the grid is left out
// and counted rather than refused: a delimited text is split and typed on the pool in chunks of
// about `chunk_bytes`, and each chunk's cells go in as one bulk write, in the chunks' order. The
// cells are the same for any thread count and chunk size.
inline constexpr std::size_t kImportChunkBytes = std::size_t{1} << 18;
std::expected<TextLeftOut, ModelError> import_text(Workbook& workbook, SheetId sheet,
                                            std::string_view text,
                                            const TextImportOptions& options,
                                            platform::WorkerPool& pool,
                                            std::size_t chunk_bytes = kImportChunkBytes);

// The sheet from A1 to its last used row and column, CR LF after every row; an empty sheet gives
// nothing but the byte-order mark when it is asked for.
std::string sheet_to_csv(const Workbook& workbook, SheetId sheet, const CsvOptions& options);
// Quoted, with inner quotes doubled, when asked to or when it holds the separator, a quote or a
// line break, or starts or ends with a space.
std::string csv_field(std::string_view text, const CsvOptions& options);

}  // namespace norva::model
