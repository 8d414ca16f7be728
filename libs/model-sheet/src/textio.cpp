#include "norva/model_sheet/textio.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <future>
#include <limits>

#include "norva/engine_formula/clock.hpp"
#include "norva/engine_formula/entry.hpp"
#include "norva/model_sheet/cell_input.hpp"
#include "norva/model_sheet/display.hpp"
#include "norva/model_sheet/sortfilter_workbook.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::model {

namespace {

using platform::next_scalar;
using platform::trim_white_space;

std::string_view drop_trailing_line_end(std::string_view text) {
  if (text.ends_with("\r\n")) return text.substr(0, text.size() - 2);
  if (text.ends_with('\n') || text.ends_with('\r')) return text.substr(0, text.size() - 1);
  return text;
}

bool is_delimiter(const DelimitedSplit& split, char32_t c) {
  return (split.tab && c == U'\t') || (split.semicolon && c == U';') ||
         (split.comma && c == U',') || (split.space && c == U' ') || split.other == c;
}

// The delimited reader: from `offset`, rows up to `max_rows` while a row starts before `stop`,
// each field and each row end handed to the sink; answers where it stopped. A row start is a
// state of its own (nothing carries over a line end), so a read from a row start gives the rows a
// read from the text's start gives from there on: chunks of a text read apart and joined where
// each one's read ended give the rows of one read of the whole.
template <class Sink>
std::size_t read_delimited(std::string_view text, std::size_t offset, std::size_t stop,
                           const DelimitedSplit& split, std::optional<char32_t> qualifier,
                           std::size_t max_rows, Sink& sink) {
  // ASCII bytes that end a run of plain field bytes.
  std::array<bool, 128> special{};
  for (char32_t c : {U'\n', U'\r', U'\t', U';', U',', U' '}) special[c] = is_delimiter(split, c);
  special['\n'] = special['\r'] = true;
  if (split.other && *split.other < 128) special[*split.other] = true;
  if (qualifier && *qualifier < 128) special[*qualifier] = true;
  const bool ascii_qualifier = qualifier && *qualifier < 128;
  const std::size_t size = text.size();
  std::size_t rows = 0;
  std::string field;
  bool in_quotes = false;
  bool quoted_before = false;
  bool after_delimiter = false;
  bool read_since_line_end = false;
  bool at_row_start = true;
  auto end_field = [&] {
    sink.field(field);
    field.clear();
    quoted_before = false;
  };
  while (offset < size && rows < max_rows && !(at_row_start && offset >= stop)) {
    at_row_start = false;
    const unsigned char byte = static_cast<unsigned char>(text[offset]);
    const auto step = byte < 0x80 ? platform::Utf8Step{byte, 1} : next_scalar(text, offset);
    const char32_t c = step.scalar;
    const std::string_view raw = text.substr(offset, step.length);
    offset += step.length;
    if (in_quotes) {
      if (c == qualifier) {
        if (offset < size && next_scalar(text, offset).scalar == c) {
          field.append(raw);
          offset += step.length;
        } else {
          in_quotes = false;
        }
      } else if (ascii_qualifier) {
        const std::size_t quote = text.find(static_cast<char>(*qualifier), offset);
        const std::size_t run_end = quote == std::string_view::npos ? size : quote;
        field.append(text.substr(offset - raw.size(), run_end - offset + raw.size()));
        offset = run_end;
      } else {
        field.append(raw);
      }
      continue;
    }
    if (c == U'\n' || c == U'\r') {
      if (c == U'\r' && offset < size && text[offset] == '\n') ++offset;
      end_field();
      sink.row_end();
      ++rows;
      after_delimiter = false;
      read_since_line_end = false;
      at_row_start = true;
      continue;
    }
    read_since_line_end = true;
    if (is_delimiter(split, c)) {
      if (!(split.consecutive && after_delimiter)) end_field();
      after_delimiter = true;
      continue;
    }
    after_delimiter = false;
    if (c == qualifier && field.empty() && !quoted_before) {
      in_quotes = true;
      quoted_before = true;
    } else {
      // The plain bytes after it go with it.
      std::size_t run_end = offset;
      while (run_end < size && static_cast<unsigned char>(text[run_end]) < 0x80 &&
             !special[static_cast<unsigned char>(text[run_end])])
        ++run_end;
      field.append(text.substr(offset - raw.size(), run_end - offset + raw.size()));
      offset = run_end;
    }
  }
  if (offset >= size && rows < max_rows && (read_since_line_end || !field.empty())) {
    end_field();
    sink.row_end();
  }
  return offset;
}

// The rows as texts.
struct RowsSink {
  ParsedText rows;
  TextRow row;
  void field(std::string_view text) { row.emplace_back(text); }
  void row_end() {
    rows.push_back(std::move(row));
    row.clear();
  }
};

// Reads at most `max_rows` rows of a delimited text.
ParsedText parse_delimited(std::string_view text, const DelimitedSplit& split,
                           std::optional<char32_t> qualifier, std::size_t max_rows) {
  RowsSink sink;
  read_delimited(text, 0, text.size(), split, qualifier, max_rows, sink);
  return std::move(sink.rows);
}

ParsedText parse_with_limit(std::string_view text, const TextImportOptions& options,
                            std::size_t max_rows) {
  if (const auto* fixed = std::get_if<FixedWidthSplit>(&options.split)) {
    ParsedText rows = cut_fixed_width_rows(text, fixed->breaks);
    if (rows.size() > max_rows) rows.resize(max_rows);
    return rows;
  }
  return parse_delimited(text, std::get<DelimitedSplit>(options.split), options.qualifier,
                         max_rows);
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// A field voting for `mark` as the decimal mark: digits, "-" or "." before its last `mark`,
// only digits after it, and not exactly three of them (which could be a thousands group).
enum class Vote : std::uint8_t { none, cast, undecided };
Vote decimal_vote(std::string_view field, char mark) {
  const std::size_t at = field.rfind(mark);
  if (at == std::string_view::npos || at == 0 || at + 1 == field.size()) return Vote::none;
  const std::string_view before = field.substr(0, at), after = field.substr(at + 1);
  if (!std::ranges::all_of(before, [](char c) { return is_digit(c) || c == '-' || c == '.'; }) ||
      !std::ranges::all_of(after, is_digit)) {
    return Vote::none;
  }
  return after.size() == 3 ? Vote::undecided : Vote::cast;
}

template <class T>
std::optional<T> read_integer(std::string_view text, bool allow_minus) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || (allow_minus && text[0] == '-'))) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || !std::ranges::all_of(text, is_digit)) return std::nullopt;
  std::int64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc{}) return std::nullopt;
  if (negative) value = -value;
  if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) {
    return std::nullopt;
  }
  return static_cast<T>(value);
}

// Days from 1 January 1970 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, std::uint32_t m, std::uint32_t d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
  return first_lines(text, std::numeric_limits<std::size_t>::max());
}

std::vector<std::string_view> first_lines(std::string_view text, std::size_t limit) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (lines.size() < limit) {
    const std::size_t at = text.find_first_of("\r\n", start);
    if (at == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, at - start));
    start = at + (text.compare(at, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

std::vector<std::uint32_t> count_delimiters_outside_quotes(std::span<const std::string_view> lines,
                                                           char32_t delimiter) {
  std::vector<std::uint32_t> counts;
  counts.reserve(lines.size());
  for (std::string_view line : lines) {
    std::uint32_t count = 0;
    bool in_quotes = false;
    for (std::size_t offset = 0; offset < line.size();) {
      const auto step = next_scalar(line, offset);
      offset += step.length;
      if (step.scalar == U'"') {
        in_quotes = !in_quotes;
      } else if (step.scalar == delimiter && !in_quotes) {
        ++count;
      }
    }
    counts.push_back(count);
  }
  return counts;
}

char32_t guess_delimiter(std::string_view text) {
  const auto lines = first_lines(drop_trailing_line_end(text), delimiter_guess_lines);
  char32_t best = U',';
  std::uint64_t best_score = 0;
  for (char32_t candidate : {U',', U';', U'\t', U'|'}) {
    const auto counts = count_delimiters_outside_quotes(lines, candidate);
    if (counts.front() == 0) continue;
    const std::uint64_t score =
        counts.front() + 1000 * static_cast<std::uint64_t>(std::ranges::count(counts, counts[0]));
    if (score > best_score) {
      best_score = score;
      best = candidate;
    }
  }
  return best;
}

char32_t guess_decimal_mark(std::string_view text, char32_t separator) {
  if (separator == U',') return U'.';
  DelimitedSplit split;
  if (separator == U'\t') {
    split.tab = true;
  } else if (separator == U';') {
    split.semicolon = true;
  } else if (separator == U' ') {
    split.space = true;
  } else {
    split.other = separator;
  }
  std::size_t comma_votes = 0, point_votes = 0;
  for (const TextRow& row : parse_delimited(text, split, U'"', decimal_guess_rows)) {
    for (const std::string& field : row) {
      const std::string_view trimmed = trim_white_space(field);
      const Vote comma = decimal_vote(trimmed, ',');
      if (comma == Vote::cast) {
        ++comma_votes;
      } else if (decimal_vote(trimmed, '.') == Vote::cast) {
        ++point_votes;
      }
    }
  }
  return comma_votes > point_votes ? U',' : U'.';
}

ParsedText parse_delimited_text(std::string_view text, const TextImportOptions& options) {
  return parse_with_limit(text, options, std::numeric_limits<std::size_t>::max());
}

TextRow first_delimited_row(std::string_view text, const TextImportOptions& options) {
  ParsedText rows = parse_with_limit(text, options, 1);
  return rows.empty() ? TextRow{} : std::move(rows.front());
}

TextRow split_fixed_width_line(std::string_view line, std::span<const std::uint32_t> breaks) {
  std::vector<std::uint32_t> cuts(breaks.begin(), breaks.end());
  std::ranges::sort(cuts);
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  // Byte offset of every character position, and of the end.
  std::vector<std::size_t> starts;
  for (std::size_t offset = 0; offset < line.size(); offset += next_scalar(line, offset).length)
    starts.push_back(offset);
  starts.push_back(line.size());
  const std::size_t length = starts.size() - 1;
  auto byte_at = [&](std::uint64_t position) {
    return starts[std::min<std::uint64_t>(position, length)];
  };
  TextRow fields;
  fields.reserve(cuts.size() + 1);
  std::uint64_t from = 0;
  for (std::size_t cut_idx = 0; cut_idx <= cuts.size(); ++cut_idx) {
    const std::uint64_t to = cut_idx < cuts.size() ? cuts[cut_idx] : length;
    const std::size_t begin = byte_at(from), end = std::max(begin, byte_at(to));
    fields.emplace_back(trim_white_space(line.substr(begin, end - begin)));
    from = to;
  }
  return fields;
}

std::vector<std::string_view> split_on_any(std::string_view text,
                                           const std::array<char32_t, 4>& separators) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t offset = 0; offset < text.size();) {
    const auto step = next_scalar(text, offset);
    if (std::ranges::find(separators, step.scalar) != separators.end()) {
      if (offset > start) pieces.push_back(text.substr(start, offset - start));
      start = offset + step.length;
    }
    offset += step.length;
  }
  if (text.size() > start) pieces.push_back(text.substr(start));
  return pieces;
}

std::vector<std::uint32_t> nonzero_break_positions(std::span<const std::uint32_t> breaks) {
  std::vector<std::uint32_t> kept;
  std::ranges::copy_if(breaks, std::back_inserter(kept), [](std::uint32_t b) { return b != 0; });
  return kept;
}

ParsedText cut_fixed_width_rows(std::string_view text, std::span<const std::uint32_t> breaks) {
  text = drop_trailing_line_end(text);
  ParsedText rows;
  if (text.empty()) return rows;
  const auto cuts = nonzero_break_positions(breaks);
  for (std::string_view line : split_lines(text))
    rows.push_back(split_fixed_width_line(line, cuts));
  return rows;
}

namespace {

// An import number as written, before a percent sign divides it.
struct ImportNumber {
  double written = 0;
  bool percent = false;
  double value() const { return percent ? written / 100 : written; }
};
std::optional<ImportNumber> read_import_number(std::string_view field, char32_t decimal,
                                               char32_t thousands);

SplitInput split_field(std::string_view field, const ColumnFormat& format,
                       const TextImportOptions& options) {
  auto number_text = [&](std::string_view field, bool keep_percent) -> std::optional<std::string> {
    const std::string_view trimmed = trim_white_space(field);
    const auto number = read_import_number(trimmed, options.decimal, options.thousands);
    if (!number) return std::nullopt;
    // The digits as written: 7% divided and multiplied again would be 7.000000000000001%.
    if (keep_percent && trimmed.ends_with('%')) return value_to_input_text(number->written) + "%";
    return value_to_input_text(number->value());
  };
  std::optional<std::string> number;
  if (field.empty()) return SplitClear{};
  if (format.kind == ColumnFormat::Kind::text) return SplitTyped{"'" + std::string(field)};
  if (format.kind == ColumnFormat::Kind::date) {
    if (const auto serial = parse_import_date(field, format.order)) return SplitLiteral{*serial};
  }
  if (format.kind == ColumnFormat::Kind::general && options.decimal != U'.' &&
      (number = number_text(field, false))) {
    return SplitTyped{std::move(*number)};
  }
  if (field.starts_with('=')) return SplitTyped{"'" + std::string(field)};
  // A number in the import's marks is stored plain, without the format its separators would
  // give it when typed.
  if ((number = number_text(field, true))) return SplitTyped{std::move(*number)};
  // Any other field is typed as it stands, padding and all: dates, times and amounts read as
  // typing reads them, and a padded one stays the text it is when typed.
  return SplitTyped{std::string(field)};
}

}  // namespace

std::vector<SplitCell> split_text_to_columns(const ParsedText& rows,
                                             const TextImportOptions& options) {
  std::vector<SplitCell> cells;
  for (std::size_t row_idx = 0; row_idx < rows.size(); ++row_idx) {
    std::uint32_t out_col = 0;
    const TextRow& row = rows[row_idx];
    for (std::size_t field_idx = 0; field_idx < row.size(); ++field_idx) {
      const ColumnFormat format =
          field_idx < options.formats.size() ? options.formats[field_idx] : ColumnFormat{};
      if (format.kind == ColumnFormat::Kind::skip) continue;
      cells.push_back({static_cast<std::uint32_t>(row_idx), out_col++,
                       split_field(row[field_idx], format, options)});
    }
  }
  return cells;
}

std::optional<double> parse_import_number(std::string_view field, char32_t decimal,
                                          char32_t thousands) {
  const auto number = read_import_number(field, decimal, thousands);
  if (!number) return std::nullopt;
  return number->value();
}

namespace {

std::optional<ImportNumber> read_import_number(std::string_view field, char32_t decimal,
                                               char32_t thousands) {
  if (field.empty()) return std::nullopt;
  bool negative = false;
  if (field.size() > 1 && field.front() == '(' && field.back() == ')') {
    negative = true;
    field = field.substr(1, field.size() - 2);
    if (field.empty()) return std::nullopt;
  }
  bool percent = false;
  if (field.ends_with('%')) {
    percent = true;
    field.remove_suffix(1);
    while (!field.empty()) {
      std::size_t last = field.size() - 1;
      while (last > 0 && (static_cast<unsigned char>(field[last]) & 0xC0) == 0x80)
        --last;
      if (!platform::is_white_space(next_scalar(field, last).scalar)) break;
      field = field.substr(0, last);
    }
    if (field.empty()) return std::nullopt;
  }
  if (field.front() == '-' || field.front() == '+') {
    negative = negative != (field.front() == '-');
    field.remove_prefix(1);
    if (field.empty()) return std::nullopt;
  }
  const char32_t first = next_scalar(field, 0).scalar;
  if (!(first >= U'0' && first <= U'9') && first != decimal) return std::nullopt;

  std::string plain;
  bool seen_decimal = false, seen_exponent = false, any_digit = false, after_e = false;
  // Digits since the last thousands character; -1 before the first one.
  int group = -1;
  for (std::size_t offset = 0; offset < field.size();) {
    const auto step = next_scalar(field, offset);
    offset += step.length;
    const char32_t c = step.scalar;
    const bool just_after_e = after_e;
    after_e = false;
    if (c >= U'0' && c <= U'9') {
      plain.push_back(static_cast<char>(c));
      any_digit = true;
      if (group >= 0) ++group;
    } else if (c == decimal && !seen_decimal && !seen_exponent) {
      if (group >= 0 && group != 3) return std::nullopt;
      group = -1;
      seen_decimal = true;
      plain.push_back('.');
    } else if (c == thousands && thousands != decimal && !seen_decimal && !seen_exponent) {
      const bool digit_follows = offset < field.size() && is_digit(field[offset]);
      if (!any_digit || (group >= 0 && group != 3) || !digit_follows) return std::nullopt;
      group = 0;
    } else if ((c == U'e' || c == U'E') && any_digit && !seen_exponent) {
      if (group >= 0 && group != 3) return std::nullopt;
      group = -1;
      seen_exponent = true;
      after_e = true;
      plain.push_back('e');
    } else if ((c == U'+' || c == U'-') && just_after_e) {
      plain.push_back(static_cast<char>(c));
    } else {
      return std::nullopt;
    }
  }
  if (group >= 0 && group != 3) return std::nullopt;
  double value = 0;
  const auto result = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (result.ec != std::errc{} || result.ptr != plain.data() + plain.size()) return std::nullopt;
  if (negative) value = -value;
  return ImportNumber{value, percent};
}

}  // namespace

std::optional<double> parse_import_date(std::string_view field, DateOrder order) {
  field = trim_white_space(field);
  std::array<std::string_view, 3> parts;
  std::size_t count = 0, start = 0;
  for (std::size_t at = 0; at <= field.size(); ++at) {
    if (at == field.size() || std::string_view("/-. ").find(field[at]) != std::string_view::npos) {
      if (count == parts.size()) return std::nullopt;
      parts[count++] = field.substr(start, at - start);
      start = at + 1;
    }
  }
  if (count != parts.size()) return std::nullopt;
  const auto [m, d, y] = order == DateOrder::mdy   ? std::array{0, 1, 2}
                         : order == DateOrder::dmy ? std::array{1, 0, 2}
                                                   : std::array{1, 2, 0};
  const auto month = read_integer<std::uint32_t>(parts[m], false);
  const auto day = read_integer<std::uint32_t>(parts[d], false);
  auto year = read_integer<std::int32_t>(parts[y], true);
  if (!month || !day || !year) return std::nullopt;
  if (parts[y].size() <= 2) *year += *year < 30 ? 2000 : 1900;
  return import_date_serial(*year, *month, *day);
}

std::optional<double> import_date_serial(std::int32_t year, std::uint32_t month,
                                         std::uint32_t day) {
  if (year < 1900 || year > 9999 || month < 1 || month > 12) return std::nullopt;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  constexpr std::array<std::uint32_t, 12> lengths{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const std::uint32_t length = lengths[month - 1] + (month == 2 && leap ? 1 : 0);
  if (day < 1 || day > length) return std::nullopt;
  const std::int64_t serial = days_from_civil(year, month, day) - days_from_civil(1899, 12, 30);
  if (serial < 61) return std::nullopt;
  return static_cast<double>(serial);
}

}  // namespace norva::model

namespace norva::model {

namespace {

// The styles of imported cells given the number format their text implies, made once per
// format and former style: the formats are a few constant codes.
class TypedFormatStyles {
 public:
  StyleId styled(Workbook& workbook, const CellRef& cell, std::string_view format) {
    const StyleId former = workbook.cell_style_id_in(cell);
    for (const Made& made : made_) {
      if (made.former == former && made.format == format) return made.style;
    }
    CellStyle style = workbook.cell_style_ref(cell);
    style.number_format = std::string(format);
    return made_.emplace_back(former, format, workbook.intern_style(style)).style;
  }

 private:
  struct Made {
    StyleId former;
    std::string_view format;
    StyleId style;
  };
  std::vector<Made> made_;
};

// A typed field's style: the import's date format, or the format its text was typed in (a
// constant code).
struct StyledField {
  std::uint32_t row;  // from the chunk's first
  std::uint32_t col;  // from the import's first
  std::optional<std::string_view> typed_format;  // none: the date style
};

// Rows of fields typed as the sheet takes them, gathered by column for one block write on the
// thread that types them; the rows counted from the chunk's first. An empty value leaves its
// cell empty.
struct TypedChunk {
  std::vector<formula::LiteralColumn> columns;  // by column from the import's first
  std::vector<StyledField> styled;            // in reading order
  // The first field whose column is past the grid wherever the import starts: when the import
  // stops there, it and the fields after it are not kept; one that keeps what fits keeps the
  // fields after it on the grid.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> past_grid;
  std::uint32_t widest = 0;  // output columns of the widest row, those past the grid included
  std::size_t cells = 0;
  std::uint32_t rows = 0;
  std::size_t end = 0;  // where the read of its text ended
};

// The number of a plain decimal ("-"? digits ("." digits)?), read as typing reads it; none for
// any other text. Up to 2^53 as a whole number over a power of ten up to 10^22, both exact, one
// division rounds as reading the decimal does; longer ones are read in full.
std::optional<double> plain_decimal(std::string_view field) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const bool negative = field.starts_with('-');
  std::size_t at = negative ? 1 : 0;
  const std::size_t first_digit = at;
  std::uint64_t whole = 0;
  std::size_t digits = 0;  // significant ones; `whole` keeps the first 19, which always fit
  const auto take = [&](char c) {
    if (digits < 19) whole = whole * 10 + static_cast<std::uint64_t>(c - '0');
    if (whole != 0 || digits != 0) ++digits;
  };
  for (; at < field.size() && is_digit(field[at]); ++at)
    take(field[at]);
  if (at == first_digit) return std::nullopt;
  std::size_t fraction = 0;
  if (at < field.size()) {
    if (field[at] != '.' || ++at == field.size()) return std::nullopt;
    for (; at < field.size(); ++at, ++fraction) {
      if (!is_digit(field[at])) return std::nullopt;
      take(field[at]);
    }
  }
  constexpr std::uint64_t kExact = std::uint64_t{1} << 53;
  if (digits > 19 || whole > kExact || fraction >= std::size(kPowers))
    return formula::text_to_number(field);
  const double value = static_cast<double>(whole) / kPowers[fraction];
  return negative ? -value : value;
}

// What an import does with a field past the grid's columns or rows.
enum class PastGrid : std::uint8_t { stop, leave_out };

// Types each field as its column's format says, as the reader hands it over.
class TypingSink {
 public:
  TypingSink(const TextImportOptions& options, TypedChunk& chunk, PastGrid past)
      : options_(options),
        plain_numbers_(options.decimal == U'.' && options.thousands == U','),
        past_(past),
        chunk_(chunk),
        current_year_(formula::current_year_of(formula::now_serial())) {}

  void field(std::string_view text) {
    const std::size_t index = field_index_++;
    const ColumnFormat format =
        index < options_.formats.size() ? options_.formats[index] : ColumnFormat{};
    if (format.kind == ColumnFormat::Kind::skip) return;
    if (chunk_.past_grid && past_ == PastGrid::stop) return;
    const std::uint32_t col = out_col_;
    if (out_col_ < std::numeric_limits<std::uint32_t>::max()) ++out_col_;
    chunk_.widest = std::max(chunk_.widest, out_col_);
    if (col > kLastCol) {
      if (!chunk_.past_grid) chunk_.past_grid = {chunk_.rows, col};
      return;
    }
    if (col >= chunk_.columns.size()) chunk_.columns.push_back({col, {}});
    formula::LiteralRun& run = chunk_.columns[col].run;
    const std::uint32_t row = chunk_.rows;
    ++chunk_.cells;
    // Plain decimals, most of a large file, read as typing reads them, without the other forms.
    if (format.kind == ColumnFormat::Kind::general && plain_numbers_) {
      if (const auto number = plain_decimal(text)) {
        run.add_number(row, *number);
        return;
      }
    }
    const SplitInput input = split_field(text, format, options_);
    if (const auto* date = std::get_if<SplitLiteral>(&input)) {
      run.add_number(row, date->number);
      chunk_.styled.push_back({row, col, std::nullopt});
    } else if (const auto* typed = std::get_if<SplitTyped>(&input)) {
      // A typed field is never a formula: one that starts with "=" is typed as a text.
      const formula::TypedLiteral literal = formula::read_typed_literal(typed->text, true, current_year_);
      run.add_value(row, literal.value);
      // A date, time, percentage or amount keeps the format its text was read with, as typed.
      if (literal.format) chunk_.styled.push_back({row, col, literal.format});
    } else {
      run.add_value(row, formula::Value());
    }
  }
  void row_end() {
    if (chunk_.rows < std::numeric_limits<std::uint32_t>::max()) ++chunk_.rows;
    field_index_ = 0;
    out_col_ = 0;
  }

 private:
  const TextImportOptions& options_;
  bool plain_numbers_;
  PastGrid past_;
  TypedChunk& chunk_;
  // Dates typed without a year take the one the import started in.
  std::int32_t current_year_;
  std::size_t field_index_ = 0;
  std::uint32_t out_col_ = 0;
};

TypedChunk read_chunk(std::string_view text, std::size_t begin, std::size_t stop,
                      const DelimitedSplit& split, const TextImportOptions& options) {
  TypedChunk chunk;
  TypingSink sink(options, chunk, PastGrid::leave_out);
  chunk.end = read_delimited(text, begin, stop, split, options.qualifier,
                             std::numeric_limits<std::size_t>::max(), sink);
  return chunk;
}

// What the import writes besides the cells.
struct ImportStyles {
  StyleId date;
  TypedFormatStyles typed;
};

ImportStyles import_styles(Workbook& workbook) {
  CellStyle date_style;
  date_style.number_format = std::string(kImportDateFormat);
  return {workbook.intern_style(date_style), {}};
}

// Writes a chunk's cells from (row, col) on as one block write, then their styles. Stops at the
// first field off the grid in reading order, the cells and styles before it written, as single
// writes would; or leaves out every field off the grid and writes the rest.
std::expected<void, ModelError> enter_chunk(Workbook& workbook, SheetId sheet, std::uint64_t row,
                                            std::uint32_t col, TypedChunk& chunk,
                                            ImportStyles& styles, PastGrid past) {
  if (past == PastGrid::leave_out) {
    // The sink kept no column past the grid; the rows past it go here.
    chunk.past_grid.reset();
    const std::uint64_t room = row > kLastRow ? 0 : std::uint64_t{kLastRow} + 1 - row;
    for (formula::LiteralColumn& column : chunk.columns)
      column.run.drop_from(static_cast<std::uint32_t>(
          std::min<std::uint64_t>(room, std::numeric_limits<std::uint32_t>::max())));
  }
  // The first field off the grid, (row, column) from the chunk's first.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> cut = chunk.past_grid;
  const auto off_grid = [&](std::uint32_t at_row, std::uint32_t at_col) {
    return row + at_row > kLastRow || std::uint64_t{col} + at_col > kLastCol;
  };
  for (const formula::LiteralColumn& column : chunk.columns) {
    const std::span<const std::uint32_t> rows = column.run.rows();
    const auto first_off =
        std::ranges::partition_point(rows, [&](std::uint32_t at) { return !off_grid(at, column.col); });
    if (first_off != rows.end() && (!cut || std::pair(*first_off, column.col) < *cut))
      cut = std::pair(*first_off, column.col);
  }
  const auto before_cut = [&](std::uint32_t at_row, std::uint32_t at_col) {
    return !cut || std::pair(at_row, at_col) < *cut;
  };
  // A column keeps the rows above the cut's, and the cut's own row left of it.
  for (formula::LiteralColumn& column : chunk.columns) {
    if (cut) column.run.drop_from(cut->first + (column.col < cut->second ? 1 : 0));
    column.col += col;
  }
  // Rows past the grid hold no cell now, so the first row that holds one is on it.
  if (row <= kLastRow) {
    if (auto written = workbook.engine.write_literal_runs(sheet, static_cast<std::uint32_t>(row),
                                                          chunk.columns);
        !written) {
      return std::unexpected(ModelError::from_engine(std::move(written.error())));
    }
  }
  for (const StyledField& styled : chunk.styled) {
    if (!before_cut(styled.row, styled.col) || row + styled.row > kLastRow) break;
    const CellRef target{sheet, static_cast<std::uint32_t>(row + styled.row), col + styled.col};
    const StyleId style = styled.typed_format
                              ? styles.typed.styled(workbook, target, *styled.typed_format)
                              : styles.date;
    if (auto set = workbook.set_cell_style_id(target, style); !set)
      return std::unexpected(set.error());
  }
  if (cut) return std::unexpected(ModelError::from_engine({formula::EngineError::Kind::CellOutOfRange}));
  return {};
}

TypedChunk typed_rows(const ParsedText& rows, const TextImportOptions& options, PastGrid past) {
  TypedChunk chunk;
  TypingSink sink(options, chunk, past);
  for (const TextRow& row : rows) {
    for (const std::string& field : row) sink.field(field);
    sink.row_end();
  }
  return chunk;
}

}  // namespace

std::expected<std::vector<CellRef>, ModelError> import_text_rows(Workbook& workbook, SheetId sheet,
                                                                 std::uint32_t row,
                                                                 std::uint32_t col,
                                                                 const ParsedText& rows,
                                                                 const TextImportOptions& options) {
  ImportStyles styles = import_styles(workbook);
  TypedChunk chunk = typed_rows(rows, options, PastGrid::stop);
  // The cells in reading order; they are only answered once all of them are written.
  std::vector<CellRef> written;
  written.reserve(chunk.cells);
  for (const formula::LiteralColumn& column : chunk.columns) {
    for (const std::uint32_t at : column.run.rows())
      written.push_back({sheet, row + at, col + column.col});
  }
  std::ranges::sort(written, {}, [](const CellRef& cell) { return std::pair(cell.row, cell.col); });
  if (auto entered = enter_chunk(workbook, sheet, row, col, chunk, styles, PastGrid::stop);
      !entered)
    return std::unexpected(std::move(entered.error()));
  return written;
}

namespace {

TextLeftOut left_out(std::uint64_t rows, std::uint32_t widest) {
  constexpr std::uint64_t kRows = std::uint64_t{kLastRow} + 1;
  constexpr std::uint64_t kCols = std::uint64_t{kLastCol} + 1;
  return {rows > kRows ? rows - kRows : 0, widest > kCols ? widest - kCols : 0};
}

}  // namespace

std::expected<TextLeftOut, ModelError> import_text(Workbook& workbook, SheetId sheet,
                                                   std::string_view text,
                                                   const TextImportOptions& options,
                                                   platform::WorkerPool& pool,
                                                   std::size_t chunk_bytes) {
  ImportStyles styles = import_styles(workbook);
  const auto* split = std::get_if<DelimitedSplit>(&options.split);
  if (!split) {
    TypedChunk chunk =
        typed_rows(cut_fixed_width_rows(text, std::get<FixedWidthSplit>(options.split).breaks),
                   options, PastGrid::leave_out);
    if (auto entered = enter_chunk(workbook, sheet, 0, 0, chunk, styles, PastGrid::leave_out);
        !entered)
      return std::unexpected(std::move(entered.error()));
    return left_out(chunk.rows, chunk.widest);
  }
  // Each chunk but the first is guessed to start after the first line end past a multiple of
  // `chunk_bytes`; a guess that fell inside a quoted field is read again from where the chunk
  // before it ended.
  std::vector<std::size_t> starts{0};
  for (std::size_t at = std::max<std::size_t>(chunk_bytes, 1); at < text.size();) {
    const std::size_t line_end = text.find_first_of("\r\n", at);
    if (line_end == std::string_view::npos) break;
    std::size_t start = line_end + 1;
    if (text[line_end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    if (start >= text.size()) break;
    starts.push_back(start);
    at = std::max(at + chunk_bytes, start);
  }
  auto stop_of = [&](std::size_t chunk) {
    return chunk + 1 < starts.size() ? starts[chunk + 1] : text.size();
  };
  // A round of chunks is typed at once, so that the typed cells in memory stay a few chunks';
  // the pool types the next round while this one is written. The first rounds are short, so that
  // writing starts after one chunk is typed rather than a whole round.
  const std::size_t round = pool.thread_count() * 2;
  auto type_round = [&](std::size_t first, std::size_t size) {
    std::vector<TypedChunk> chunks(std::min(size, starts.size() - first));
    pool.run(chunks.size(), [&](std::size_t i) {
      chunks[i] = read_chunk(text, starts[first + i], stop_of(first + i), *split, options);
    });
    return chunks;
  };
  std::future<std::vector<TypedChunk>> ahead = std::async(std::launch::async, type_round, 0, 1);
  std::future<void> freed;
  std::size_t end = 0;
  std::uint64_t rows_before = 0;
  std::uint32_t widest = 0;
  for (std::size_t first = 0, size = 1; first < starts.size();
       first += size, size = std::min(size * 2, round)) {
    std::vector<TypedChunk> chunks = ahead.get();
    if (first + size < starts.size())
      ahead = std::async(std::launch::async, type_round, first + size, std::min(size * 2, round));
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      if (starts[first + i] != end)
        chunks[i] = read_chunk(text, end, stop_of(first + i), *split, options);
      if (first == 0 && i == 0) {
        // Room for as many cells as the text holds at the first chunk's rate, so that the
        // sheet's tables grow once, not once per doubling.
        const std::size_t read = std::max<std::size_t>(chunks[i].end, 1);
        const double rate = static_cast<double>(chunks[i].cells) / static_cast<double>(read);
        const auto expected = static_cast<std::size_t>(rate * static_cast<double>(text.size()));
        if (auto reserved = workbook.engine.reserve_cells(sheet, expected + expected / 32, 0); !reserved)
          return std::unexpected(ModelError::from_engine(std::move(reserved.error())));
      }
      if (auto entered =
              enter_chunk(workbook, sheet, rows_before, 0, chunks[i], styles, PastGrid::leave_out);
          !entered)
        return std::unexpected(std::move(entered.error()));
      rows_before += chunks[i].rows;
      widest = std::max(widest, chunks[i].widest);
      end = chunks[i].end;
    }
    // Millions of typed values are freed beside the writing of the next round, not before it.
    freed =
        std::async(std::launch::async, [spent = std::move(chunks)]() mutable { spent.clear(); });
  }
  return left_out(rows_before, widest);
}

std::string csv_field(std::string_view text, const CsvOptions& options) {
  std::string separator;
  platform::append_utf8(separator, options.separator);
  const bool quoted = options.quote_all || text.find(separator) != std::string_view::npos ||
                      text.find_first_of("\"\r\n") != std::string_view::npos ||
                      text.starts_with(' ') || text.ends_with(' ');
  if (!quoted) return std::string(text);
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (const char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string sheet_to_csv(const Workbook& workbook, SheetId sheet, const CsvOptions& options) {
  std::string out;
  if (options.bom) out = "\xEF\xBB\xBF";
  const auto extent = workbook.used_extent(sheet);
  if (!extent) return out;
  std::string separator;
  platform::append_utf8(separator, options.separator);
  CellFormatCache formats;
  for (std::uint32_t row = 0; row <= extent->first; ++row) {
    for (std::uint32_t col = 0; col <= extent->second; ++col) {
      if (col > 0) out += separator;
      const CellRef cell{sheet, row, col};
      const formula::Value value = workbook.cell_value_at(cell);
      if (value.is_empty()) continue;
      out += csv_field(cell_display_text(workbook, cell, value, formats), options);
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace norva::model
