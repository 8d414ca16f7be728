#include "norva/model_sheet/textio.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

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

// Reads at most `max_rows` rows of a delimited text.
ParsedText parse_delimited(std::string_view text, const DelimitedSplit& split,
                           std::optional<char32_t> qualifier, std::size_t max_rows) {
  ParsedText rows;
  TextRow row;
  std::string field;
  bool in_quotes = false;
  bool quoted_before = false;
  bool after_delimiter = false;
  bool read_since_line_end = false;
  auto end_field = [&] {
    row.push_back(std::move(field));
    field.clear();
    quoted_before = false;
  };
  std::size_t offset = 0;
  while (offset < text.size() && rows.size() < max_rows) {
    const auto step = next_scalar(text, offset);
    const char32_t c = step.scalar;
    const std::string_view raw = text.substr(offset, step.length);
    offset += step.length;
    if (in_quotes) {
      if (c == qualifier) {
        if (offset < text.size() && next_scalar(text, offset).scalar == c) {
          field.append(raw);
          offset += step.length;
        } else {
          in_quotes = false;
        }
      } else {
        field.append(raw);
      }
      continue;
    }
    if (c == U'\n' || c == U'\r') {
      if (c == U'\r' && offset < text.size() && text[offset] == '\n') ++offset;
      end_field();
      rows.push_back(std::move(row));
      row.clear();
      after_delimiter = false;
      read_since_line_end = false;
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
      field.append(raw);
    }
  }
  if (rows.size() < max_rows && (read_since_line_end || !field.empty())) {
    end_field();
    rows.push_back(std::move(row));
  }
  return rows;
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

std::vector<SplitCell> split_text_to_columns(const ParsedText& rows,
                                             const TextImportOptions& options) {
  std::vector<SplitCell> cells;
  auto number_text = [&](std::string_view field, bool keep_percent) -> std::optional<std::string> {
    const std::string_view trimmed = trim_white_space(field);
    const auto number = parse_import_number(trimmed, options.decimal, options.thousands);
    if (!number) return std::nullopt;
    if (keep_percent && trimmed.ends_with('%')) return value_to_input_text(*number * 100) + "%";
    return value_to_input_text(*number);
  };
  const bool typing_marks = options.decimal == U'.' && options.thousands == U',';
  auto read_as_typed = [](std::string_view field) {
    const std::string_view trimmed = trim_white_space(field);
    return formula::may_read_as_number(trimmed) && formula::parse_typed_input(trimmed).has_value();
  };
  for (std::size_t row_idx = 0; row_idx < rows.size(); ++row_idx) {
    std::uint32_t out_col = 0;
    const TextRow& row = rows[row_idx];
    for (std::size_t field_idx = 0; field_idx < row.size(); ++field_idx) {
      const ColumnFormat format =
          field_idx < options.formats.size() ? options.formats[field_idx] : ColumnFormat{};
      if (format.kind == ColumnFormat::Kind::skip) continue;
      const std::string& field = row[field_idx];
      SplitInput input = SplitClear{};
      std::optional<std::string> number;
      if (field.empty()) {
        input = SplitClear{};
      } else if (format.kind == ColumnFormat::Kind::text) {
        input = SplitTyped{"'" + field};
      } else if (const auto serial = format.kind == ColumnFormat::Kind::date
                                         ? parse_import_date(field, format.order)
                                         : std::nullopt) {
        input = SplitLiteral{*serial};
      } else if (format.kind == ColumnFormat::Kind::general && options.decimal != U'.' &&
                 (number = number_text(field, false))) {
        input = SplitTyped{std::move(*number)};
      } else if (field.starts_with('=')) {
        input = SplitTyped{"'" + field};
      } else if (typing_marks && read_as_typed(field)) {
        // Written with the marks typing uses, the field stores as typed, its format with it.
        input = SplitTyped{std::string(trim_white_space(field))};
      } else if ((number = number_text(field, true))) {
        input = SplitTyped{std::move(*number)};
      } else {
        input = SplitTyped{field};
      }
      cells.push_back({static_cast<std::uint32_t>(row_idx), out_col++, std::move(input)});
    }
  }
  return cells;
}

std::optional<double> parse_import_number(std::string_view field, char32_t decimal,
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
  if (percent) value /= 100;
  return value;
}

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

}  // namespace

std::expected<std::vector<CellRef>, ModelError> import_text_rows(Workbook& workbook, SheetId sheet,
                                                                 std::uint32_t row,
                                                                 std::uint32_t col,
                                                                 const ParsedText& rows,
                                                                 const TextImportOptions& options) {
  const std::vector<SplitCell> cells = split_text_to_columns(rows, options);
  CellStyle date_style;
  date_style.number_format = std::string(kImportDateFormat);
  const StyleId date_style_id = workbook.intern_style(date_style);
  TypedFormatStyles typed_styles;
  std::vector<CellRef> written;
  written.reserve(cells.size());
  for (const SplitCell& cell : cells) {
    const std::uint64_t at_row = std::uint64_t{row} + cell.row;
    const std::uint64_t at_col = std::uint64_t{col} + cell.col;
    if (at_row > kLastRow || at_col > kLastCol) {
      return std::unexpected(ModelError::from_engine({formula::EngineError::Kind::CellOutOfRange}));
    }
    const CellRef target{sheet, static_cast<std::uint32_t>(at_row),
                         static_cast<std::uint32_t>(at_col)};
    std::expected<formula::RecalcOutcome, ModelError> done;
    if (std::holds_alternative<SplitClear>(cell.input)) {
      done = workbook.clear_cell(target);
    } else if (const auto* date = std::get_if<SplitLiteral>(&cell.input)) {
      done = workbook.set_cell_content(target, formula::CellContent::literal(date->number));
      if (done) {
        if (auto styled = workbook.set_cell_style_id(target, date_style_id); !styled)
          return std::unexpected(styled.error());
      }
    } else {
      const std::string& text = std::get<SplitTyped>(cell.input).text;
      done = workbook.set_cell_input(target, text);
      // A date, time, percentage or amount keeps the format its text was read with, as typed.
      if (done && formula::may_read_as_number(text)) {
        if (const auto typed = formula::parse_typed_input(text); typed && typed->format) {
          if (auto styled = workbook.set_cell_style_id(
                  target, typed_styles.styled(workbook, target, *typed->format));
              !styled)
            return std::unexpected(styled.error());
        }
      }
    }
    if (!done) return std::unexpected(done.error());
    written.push_back(target);
  }
  return written;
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
