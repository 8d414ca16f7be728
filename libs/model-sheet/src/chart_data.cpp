/*
 * Turns a chart's data sources into the numbers, labels and names to draw, writes references to
 * sheet ranges, and proposes a chart for a block of cells. Resolving first gathers the chart's
 * data reference texts for one ChartRefReader, which then serves each series in turn. A literal
 * source stands for itself; a reference is read from the workbook, and its cache is used when that
 * read fails. Series in a proposed chart hold references without caches, so their numbers appear
 * only once the chart goes through the same resolving.
 */
#include "norva/model_sheet/chart_data.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include "norva/engine_formula/ast.hpp"
#include "norva/model_sheet/display.hpp"

namespace norva::model {

namespace {

// A literal list or a cache carries no number format; only cells read through a reference do.
// Values and error amounts are drawn as numbers and need no labels.
enum class Labels : bool { without, with };

// The live cells win over the cache, which serves only when the reader cannot resolve the formula.
// With neither, the result is empty and has no format, so the caller sees zero points instead of
// an error.
ResolvedRef resolve_data(const ChartRefReader& reader, const DataRef& data,
                         Labels labels = Labels::with) {
  if (const auto* literal = std::get_if<LiteralData>(&data)) {
    return {chart_point_labels(literal->values), std::nullopt};
  }
  const auto& ref = std::get<RefData>(data);
  if (auto read = reader.resolve(ref.formula, labels == Labels::with)) return std::move(*read);
  if (ref.cache) return {chart_point_labels(*ref.cache), std::nullopt};
  return {};
}

// Names and titles read hidden cells too.
std::string resolve_text(const Workbook& workbook, const TextSource& text, SheetId sheet) {
  // Falls from literal text to the cells' labels joined into one string, then to the cached text,
  // and ends at an empty string. The read calls resolve_chart_ref directly, so the chart's
  // plot_visible_only setting plays no part in it.
  if (const auto* literal = std::get_if<LiteralText>(&text)) return literal->text;
  const auto& ref = std::get<RefText>(text);
  if (auto read = resolve_chart_ref(workbook, ref.formula, sheet, false)) {
    return joined_labels(read->values);
  }
  return ref.cache.value_or(std::string());
}

// A point's number as drawn (`text` for a text, logicals included) or an amount (none for a text).
std::vector<std::optional<double>> numbers_of(const ChartRefReader& reader, const DataRef& data,
                                              std::optional<double> text,
                                              std::optional<std::string>* format = nullptr) {
  // The reader's number path comes first and builds no labelled values here. A literal, or a
  // reference that this path cannot read, goes through resolve_data and is converted value by
  // value, so a cache still counts.
  if (const auto* ref = std::get_if<RefData>(&data)) {
    if (auto read = reader.numbers(ref->formula, text)) {
      if (format) *format = std::move(read->format);
      return std::move(read->values);
    }
  }
  const ResolvedRef resolved = resolve_data(reader, data, Labels::without);
  // Assigned on this path too, so a literal or cached source clears any format the caller's
  // variable held.
  if (format) *format = resolved.format;
  std::vector<std::optional<double>> numbers;
  numbers.reserve(resolved.values.size());
  for (const LabelledValue& value : resolved.values)
    numbers.push_back(chart_number(value.value, text));
  return numbers;
}

// Works on values already read, so categories become x values without a second read of the cells.
// Passing nullopt leaves a text without a number.
std::vector<std::optional<double>> numbers_of(const std::vector<LabelledValue>& values) {
  std::vector<std::optional<double>> numbers;
  numbers.reserve(values.size());
  for (const LabelledValue& value : values)
    numbers.push_back(chart_number(value.value, std::nullopt));
  return numbers;
}

// A count of 3 gives 1, 2, 3; a count of 0 gives an empty list.
std::vector<std::optional<double>> counting(std::size_t count) {
  std::vector<std::optional<double>> numbers;
  numbers.reserve(count);
  for (std::size_t n = 1; n <= count; ++n)
    numbers.emplace_back(static_cast<double>(n));
  return numbers;
}

// The series' own kind counts only inside a combo chart. In any other chart the chart's kind
// decides, even if series.kind is set.
bool is_scatter(const Chart& chart, const Series& series) {
  const bool own = std::holds_alternative<coremodel::ComboChart>(chart.kind) && series.kind;
  return std::holds_alternative<coremodel::ScatterChart>(own ? *series.kind : chart.kind);
}

// The reference texts of the data a chart draws, read together.
void add_ref_text(std::vector<std::string_view>& texts, const DataRef& data) {
  if (const auto* ref = std::get_if<RefData>(&data)) texts.push_back(ref->formula);
}
void add_ref_text(std::vector<std::string_view>& texts, const std::optional<DataRef>& data) {
  if (data) add_ref_text(texts, *data);
}

// The values are resolved first because their count fixes the length of the category list and the
// least length of any x values. position is one-based and used only for the fallback name.
SeriesCache resolve_series(const Workbook& workbook, const ChartRefReader& reader,
                           const Chart& chart, const Series& series, std::size_t position,
                           SheetId sheet) {
  SeriesCache out;
  // A text point, logicals included, is drawn at 0; a blank is a gap.
  out.values = numbers_of(reader, series.values, 0.0, &out.format_code);
  const std::size_t count = out.values.size();

  // Categories of the series take precedence over those shared by the chart. Both branches are
  // lvalues of the same type, so this binds a reference and copies nothing.
  const std::optional<DataRef>& categories =
      series.categories ? series.categories : chart.categories;
  if (categories) {
    const ResolvedRef read = resolve_data(reader, *categories);
    out.category_format_code = read.format;
    out.categories.reserve(count);
    for (const LabelledValue& value : read.values)
      out.categories.push_back(value.label);
    // Categories also serve as x values when none of them is text and at least one is a number. So
    // 1, 2, 5 qualifies, while a single text such as "n/a" among them leaves x_values unset.
    const bool numeric =
        !read.values.empty() &&
        std::ranges::all_of(read.values,
                            [](const LabelledValue& value) {
                              return !std::holds_alternative<std::string>(value.value);
                            }) &&
        std::ranges::any_of(read.values, [](const LabelledValue& value) {
          return std::holds_alternative<double>(value.value);
        });
    if (numeric) {
      out.x_values = numbers_of(read.values);
      // Pads with gaps so that each value has an x slot. A longer list is left as it is, unlike
      // the category labels, which are cut to count below.
      if (out.x_values->size() < count) out.x_values->resize(count);
    }
  } else {
    out.categories.reserve(count);
    for (std::size_t n = 1; n <= count; ++n)
      out.categories.push_back(std::to_string(n));
    // Without categories only a scatter series gets x values, counted from 1 like the labels; for
    // other kinds x_values stays unset.
    if (is_scatter(chart, series)) out.x_values = counting(count);
  }
  // Keeps one label per value: with 5 values and 3 categories the last two labels are empty, and
  // with 7 categories the last two are dropped.
  out.categories.resize(count);
  out.name = series.name ? resolve_text(workbook, *series.name, sheet)
                         : "Series" + std::to_string(position);
  return out;
}

}  // namespace

// Gives one entry per input value, in the same order. A value that is neither a number nor a text
// keeps its place with an empty label, so later points do not move up.
std::vector<LabelledValue> chart_point_labels(const std::vector<ChartValue>& values) {
  std::vector<LabelledValue> labelled;
  labelled.reserve(values.size());
  for (const ChartValue& value : values) {
    std::string label;
    if (const auto* number = std::get_if<double>(&value)) {
      label = format_cell_value_text(formula::Value(*number), std::nullopt);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
      label = *text;
    }
    labelled.push_back({value, std::move(label)});
  }
  return labelled;
}

// Series in the result stand in the same order as in the chart. An unsupported kind returns before
// any reference is read, with no series and no title.
ChartSeriesData resolve_chart_data(const Workbook& workbook, const Chart& chart, SheetId sheet) {
  ChartSeriesData data;
  if (std::holds_alternative<coremodel::UnsupportedChart>(chart.kind)) return data;
  // These views borrow the formula strings inside chart, so they hold only while the chart is
  // alive and unchanged.
  std::vector<std::string_view> texts;
  add_ref_text(texts, chart.categories);
  for (const Series& series : chart.series) {
    add_ref_text(texts, series.values);
    add_ref_text(texts, series.categories);
  }
  // One reader is built from all the texts and shared by all series, so a source added to the
  // chart's data must also be added to the texts above.
  const ChartRefReader reader(workbook, sheet, chart.plot_visible_only, texts);
  data.series.reserve(chart.series.size());
  for (std::size_t index = 0; index < chart.series.size(); ++index) {
    data.series.push_back(
        resolve_series(workbook, reader, chart, chart.series[index], index + 1, sheet));
  }
  if (chart.title) {
    // A title text that resolves to an empty string still counts as a text, so the series name
    // does not replace it. A title without text on a chart with several series leaves data.title
    // as it was.
    if (chart.title->text) {
      data.title = resolve_text(workbook, *chart.title->text, sheet);
    } else if (data.series.size() == 1) {
      // An automatic title names the only series.
      data.title = data.series.front().name;
    }
  }
  return data;
}

// The result is either empty, when no series has error bars or label texts, or has exactly one
// entry per series, so callers can index it by series position only after checking that it is not
// empty.
std::vector<ChartDataExtras> resolve_series_extras(const Workbook& workbook, const Chart& chart,
                                                   SheetId sheet) {
  std::vector<std::string_view> texts;
  for (const Series& series : chart.series) {
    for (const coremodel::ErrorBars& bars : series.error_bars) {
      if (const auto* custom = std::get_if<coremodel::CustomAmount>(&bars.amount)) {
        add_ref_text(texts, custom->plus);
        add_ref_text(texts, custom->minus);
      }
    }
    if (series.data_labels) add_ref_text(texts, series.data_labels->range);
  }
  const ChartRefReader reader(workbook, sheet, chart.plot_visible_only, texts);
  std::vector<ChartDataExtras> extras;
  bool any = false;
  for (const Series& series : chart.series) {
    ChartDataExtras extra;
    for (const coremodel::ErrorBars& bars : series.error_bars) {
      // Bars with a fixed kind of amount still add an entry with no custom amounts, which keeps
      // error_bars at the same positions as series.error_bars.
      coremodel::ErrorBarValues amounts;
      if (const auto* custom = std::get_if<coremodel::CustomAmount>(&bars.amount)) {
        if (custom->plus) {
          // A text in a custom amount becomes no amount, whereas a text among the series values is
          // drawn at 0.
          amounts.plus = numbers_of(reader, *custom->plus, std::nullopt);
        }
        if (custom->minus) {
          amounts.minus = numbers_of(reader, *custom->minus, std::nullopt);
        }
      }
      extra.error_bars.push_back(std::move(amounts));
    }
    if (series.data_labels && series.data_labels->range) {
      std::vector<std::string> texts;
      for (LabelledValue& value :
           resolve_data(reader, *series.data_labels->range).values) {
        texts.push_back(std::move(value.label));
      }
      // Set even when the range yields no labels, so an empty list here differs from a series that
      // has no label range.
      extra.label_texts = std::move(texts);
    }
    any = any || !extra.error_bars.empty() || extra.label_texts;
    extras.push_back(std::move(extra));
  }
  if (!any) extras.clear();
  return extras;
}

// The pointer from chart_by_id is checked first, so an id not found on the sheet gives an
// UnknownChart error that carries the id.
std::expected<ChartSeriesData, ModelError> chart_data(const Workbook& workbook, SheetId sheet,
                                                      std::uint32_t id) {
  const ChartObject* object = chart_by_id(workbook, sheet, id);
  if (!object) return std::unexpected(ModelError::with_id(ModelErrorKind::UnknownChart, id));
  return resolve_chart_data(workbook, object->chart, sheet);
}

namespace {

bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Returns the length of the run that starts at from, not its end index; a run that starts at the
// end of the text has length 0.
std::size_t count_while(std::string_view text, std::size_t from, bool (*test)(char)) {
  std::size_t end = from;
  while (end < text.size() && test(text[end]))
    ++end;
  return end - from;
}

// One to three letters and then digits: it reads as a cell address such as AB12.
bool reads_as_a1(std::string_view name) {
  const std::size_t letters = count_while(name, 0, ascii_letter);
  const std::size_t digits = count_while(name, letters, ascii_digit);
  // The final sum makes the whole name match: AB12 has 2 letters and 2 digits for a size of 4,
  // while AB12x fails with size 5. ABCD1 fails on its 4 letters.
  return letters >= 1 && letters <= 3 && digits >= 1 && letters + digits == name.size();
}

// R, digits, C, digits (each run of digits may be empty): it reads as an R1C1 address.
bool reads_as_r1c1(std::string_view name) {
  if (name.empty() || upper(name[0]) != 'R') return false;
  const std::size_t row_digits = count_while(name, 1, ascii_digit);
  // For R1C1 one row digit puts the C at index 2, and the column digits must then reach the end.
  // For RC there are no digits, the C is at index 1, and the name still matches.
  const std::size_t c_at = 1 + row_digits;
  if (c_at >= name.size() || upper(name[c_at]) != 'C') return false;
  return c_at + 1 + count_while(name, c_at + 1, ascii_digit) == name.size();
}

bool reads_as_true(std::string_view name) {
  constexpr std::string_view word = "TRUE";
  return name.size() == word.size() &&
         std::ranges::equal(name, word, [](char a, char b) { return upper(a) == b; });
}

// Decides whether a sheet name can stand unquoted in a reference. Bytes outside ASCII are neither
// letters nor digits here, so a name with an accented letter gets quotes.
bool plain_name(std::string_view name) {
  if (name.empty() || !(ascii_letter(name[0]) || name[0] == '_')) return false;
  for (const char c : name.substr(1)) {
    if (!(ascii_letter(c) || ascii_digit(c) || c == '.' || c == '_')) return false;
  }
  return !reads_as_a1(name) && !reads_as_r1c1(name) && !reads_as_true(name);
}

void append_corner(std::string& out, std::uint32_t row, std::uint32_t col) {
  out += '$';
  formula::append_column_letters(out, col);
  out += '$';
  // Rows are zero-based here and one-based in the text. Widening to 64 bits before adding 1 keeps
  // the largest row from wrapping to 0.
  out += std::to_string(std::uint64_t{row} + 1);
}

}  // namespace

// An apostrophe inside a quoted name is doubled, so Bob's becomes 'Bob''s'. Q1 is quoted as well,
// because it reads as a cell address; an empty name gives two apostrophes.
std::string quote_chart_sheet_name(std::string_view name) {
  if (plain_name(name)) return std::string(name);
  std::string quoted = "'";
  for (const char c : name) {
    if (c == '\'') quoted += '\'';
    quoted += c;
  }
  quoted += '\'';
  return quoted;
}

// The first and last positions are offsets from r0 and c0, both ends included. With r0 = 4 and
// rows 0 to 2 the text runs from row 5 to row 7; a single cell gets one corner and no colon.
std::string chart_range_ref_text(std::string_view sheet, std::uint32_t r0, std::uint32_t c0,
                                 std::uint32_t first_row, std::uint32_t first_col,
                                 std::uint32_t last_row, std::uint32_t last_col) {
  std::string text = quote_chart_sheet_name(sheet);
  text += '!';
  append_corner(text, r0 + first_row, c0 + first_col);
  if (first_row != last_row || first_col != last_col) {
    text += ':';
    append_corner(text, r0 + last_row, c0 + last_col);
  }
  return text;
}

// kinds describes a block whose top left cell is at r0, c0. Returns nothing if the block has no
// cells or no number remains outside the header row and category column.
std::optional<Chart> recommend_chart(std::string_view sheet, std::uint32_t r0, std::uint32_t c0,
                                     const std::vector<std::vector<CellKind>>& kinds) {
  const std::size_t height = kinds.size();
  std::size_t width = 0;
  for (const auto& row : kinds)
    width = std::max(width, row.size());
  // Also covers an empty kinds, so kind_at(0, 0) below has a row to index.
  if (width == 0) return std::nullopt;
  // Rows may differ in length; positions past the end of a short row count as empty.
  auto kind_at = [&](std::size_t row, std::size_t col) {
    return col < kinds[row].size() ? kinds[row][col] : CellKind::Empty;
  };

  const bool corner_empty = kind_at(0, 0) == CellKind::Empty;
  bool first_row_number = false;
  bool first_row_other = false;
  for (std::size_t col = 0; col < width; ++col) {
    // The corner is left out of the number test, so a number above a category column does not by
    // itself rule out a header row.
    first_row_number = first_row_number || (col > 0 && kind_at(0, col) == CellKind::Number);
    first_row_other = first_row_other || kind_at(0, col) == CellKind::Other;
  }
  // A header needs a second row to head. It is taken when the corner is empty, or when the first
  // row has some Other cell and no number after the corner.
  const bool header = height >= 2 && (corner_empty || (!first_row_number && first_row_other));
  const std::size_t first_data_row = header ? 1 : 0;
  bool category_column = false;
  if (width >= 2) {
    bool number = false;
    bool other = false;
    for (std::size_t row = first_data_row; row < height; ++row) {
      number = number || kind_at(row, 0) == CellKind::Number;
      other = other || kind_at(row, 0) == CellKind::Other;
    }
    // Column 0 holds categories if it sits under an empty corner, or if its data rows hold Other
    // cells and no numbers. The width test above leaves at least one column for values.
    category_column = (header && corner_empty) || (!number && other);
  }
  const std::size_t first_data_col = category_column ? 1 : 0;

  bool any_number = false;
  for (std::size_t row = first_data_row; row < height && !any_number; ++row) {
    for (std::size_t col = first_data_col; col < width && !any_number; ++col)
      any_number = kind_at(row, col) == CellKind::Number;
  }
  if (!any_number) return std::nullopt;

  // Takes offsets within the block, since chart_range_ref_text adds r0 and c0. No cache is stored,
  // so the values depend on reading the cells.
  auto ref = [&](std::size_t row0, std::size_t col0, std::size_t row1, std::size_t col1) {
    return RefData{chart_range_ref_text(sheet, r0, c0, static_cast<std::uint32_t>(row0),
                                        static_cast<std::uint32_t>(col0),
                                        static_cast<std::uint32_t>(row1),
                                        static_cast<std::uint32_t>(col1)),
                   std::nullopt};
  };
  auto name_ref = [&](std::size_t row, std::size_t col) {
    return TextSource{RefText{ref(row, col, row, col).formula, std::nullopt}};
  };

  Chart chart;
  chart.kind = coremodel::BarChart{coremodel::BarDirection::Column, coremodel::Grouping::Clustered};
  chart.style = 2;
  chart.gap_width = 219;
  chart.overlap = -27;
  chart.plot_visible_only = true;
  chart.axes = coremodel::default_axes();
  const std::size_t last_row = height - 1;
  const std::size_t last_col = width - 1;
  const std::size_t data_rows = height - first_data_row;
  const std::size_t data_cols = width - first_data_col;
  // Series run along the longer side, and a tie goes to columns. A 4 by 3 block with a header and
  // a category column has 3 data rows and 2 data columns, so it gives 2 series of 3 points, named
  // from row 0, with categories from column 0.
  if (data_rows < data_cols) {
    for (std::size_t row = first_data_row; row < height; ++row) {
      Series series;
      if (category_column) series.name = name_ref(row, 0);
      series.values = ref(row, first_data_col, row, last_col);
      chart.series.push_back(std::move(series));
    }
    if (header) chart.categories = ref(0, first_data_col, 0, last_col);
  } else {
    for (std::size_t col = first_data_col; col < width; ++col) {
      Series series;
      if (header) series.name = name_ref(0, col);
      series.values = ref(first_data_row, col, last_row, col);
      chart.series.push_back(std::move(series));
    }
    if (category_column) chart.categories = ref(first_data_row, 0, last_row, 0);
  }
  // A title without text lets resolve_chart_data show the name of the only series; with several
  // series a literal text is set instead.
  chart.title.emplace();
  if (chart.series.size() > 1) {
    chart.title->text = LiteralText{"Chart Title"};
    chart.legend = coremodel::Legend{coremodel::LegendPosition::Bottom, false};
  }
  return chart;
}

}  // namespace norva::model
