/*
 * Filters, sorts and lists the cells of a sheet's auto filters, tables and slicers. A filter is
 * first prepared against its column (lower-cased lists, thresholds, means, conditional formats),
 * then rows are judged into one byte of 0 or 1 each, and those bytes become runs of row records to
 * hide or show. The same judging feeds the value lists and slicer items, which group cells by
 * their lower-cased display text. Setting a filter or a sort only stores it; rows change when the
 * filter is applied. Prepared filters point into the filter they came from, so that filter has to
 * outlive them, and the functions that apply a stored filter work on a copy because the sheet
 * changes under them.
 */
#include "norva/model_sheet/sortfilter_workbook.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "norva/engine_formula/clock.hpp"
#include "norva/engine_formula/functions/criteria.hpp"
#include "norva/engine_formula/graph.hpp"
#include "norva/model_sheet/cell_input.hpp"
#include "norva/model_sheet/cf_eval.hpp"
#include "norva/model_sheet/table_list.hpp"
#include "norva/platform/unicode.hpp"
#include "norva/platform/worker_pool.hpp"

namespace norva::model {

using formula::Value;

namespace {

std::unexpected<ModelError> fail(ModelErrorKind kind) {
  return std::unexpected(ModelError::plain(kind));
}

// Refers to the format held in the cell's style rather than copying it, so the result is to be
// read before the styles change.
const std::optional<std::string>& number_format_of(const Workbook& workbook, const CellRef& cell) {
  return workbook.cell_style_ref(cell).number_format;
}

// An array is judged by its first element. An empty array, or one whose first element is itself an
// array, stands as a #VALUE! error, which is neither number nor text. The error is static so that
// a reference to it can be returned.
const Value& scalar_of(const Value& value) {
  static const Value empty_array_error(formula::ErrorKind::Value);
  if (!value.is_array()) return value;
  const auto& data = value.array().data;
  return data.empty() || data.front().is_array() ? empty_array_error : data.front();
}

// An automatic colour counts as no colour at all, the same as an absent one.
bool is_definite(const std::optional<Color>& color) {
  return color && !std::holds_alternative<AutoColor>(*color);
}

// The last row holding anything, or none for a sheet without a used extent; callers decide what an
// empty sheet means to them.
std::optional<std::uint32_t> last_used_row(const Workbook& workbook, SheetId sheet) {
  if (auto extent = workbook.used_extent(sheet)) return extent->first;
  return std::nullopt;
}

// Both sides must have gone through lower_each_char, and the list must be in plain byte order, as
// lowered_all leaves it; a binary search over another order would miss values.
bool text_equals_any(std::string_view lowered_display, std::span<const std::string> lowered) {
  return std::binary_search(lowered.begin(), lowered.end(), lowered_display);
}

// Sorted, so that judging a row is a binary search rather than a walk over every ticked value.
std::vector<std::string> lowered_all(const std::vector<std::string>& values) {
  std::vector<std::string> out;
  out.reserve(values.size());
  for (const std::string& value : values)
    out.push_back(lower_each_char(value));
  // Repeated values may stay: a binary search finds one of them just as well, and the hashed table
  // of ticked values puts them in one slot.
  std::sort(out.begin(), out.end());
  return out;
}

// Looks texts up by a view, without making a string of it.
struct TextHash {
  using is_transparent = void;
  // The standard gives a string and a view of the same characters the same hash, which is what
  // lets a view find a key stored as a string.
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Two filters on one column give that column twice; ColumnValues removes the repeat.
std::vector<std::uint32_t> filter_cols(std::span<const PreparedFilter> prepared) {
  std::vector<std::uint32_t> cols;
  for (const PreparedFilter& filter : prepared)
    cols.push_back(filter.col);
  return cols;
}

}  // namespace

// Conditional formatting results keyed by packed cell position. A cell without a result has no
// entry, so a failed look-up means that only the cell's own style counts.
CfShownByCell cf_results_by_cell(const Workbook& workbook, const SheetRect& range) {
  CfShownByCell shown;
  for (CfCell& result :
       evaluate_cf_rules(workbook, range.sheet, {range.r0, range.c0, range.r1, range.c1})) {
    CfShown& cell = shown[formula::pack_position(result.cell.row, result.cell.col)];
    if (result.display.dxf) {
      cell.fill = result.display.dxf->fill;
      cell.font = result.display.dxf->font_color;
    }
    cell.scale = result.display.color;
    // An icon is named by its set and its index together, so one without the other is dropped.
    if (result.display.icon_set && result.display.icon) {
      cell.icon = IconRef{static_cast<std::uint8_t>(*result.display.icon_set), *result.display.icon};
    }
  }
  return shown;
}

// Builds a format cache for this single call. A loop over cells does better with the overload that
// takes a cache, so that format codes are shared between cells.
std::string cell_display_text(const Workbook& workbook, const CellRef& cell) {
  CellFormatCache formats;
  return cell_display_text(workbook, cell, workbook.cell_value_at(cell), formats);
}

namespace {

std::string display_text(const Value& value, const std::optional<std::string>& code,
                         CellFormatCache& formats) {
  // An empty value shows nothing whatever the format is, so it does not reach the formatter. A
  // missing code is passed on as a null format.
  if (value.is_empty()) return {};
  return format_cell_value(value, code ? &formats.get(*code) : nullptr).text();
}

}  // namespace

std::string cell_display_text(const Workbook& workbook, const CellRef& cell, const Value& value,
                              CellFormatCache& formats) {
  // Tested before the style is looked up, which spares empty cells that work.
  if (value.is_empty()) return {};
  return display_text(value, number_format_of(workbook, cell), formats);
}

// The calendar date of a cell that is shown as a date: its value must be a number and its format
// code a date code, otherwise there is none. The same 45000 under a plain number format therefore
// gives no date.
std::optional<formula::CivilDate> cell_date_parts(const Workbook& workbook, const CellRef& cell,
                                                  const Value& value) {
  if (!value.is_number()) return std::nullopt;
  const auto& code = number_format_of(workbook, cell);
  if (!code || !is_date_format_code(*code)) return std::nullopt;
  // The fraction is the time of day, so 45000.75 and 45000 give the same date.
  return formula::serial_to_date(std::floor(value.number()));
}

// The colours as a user sees them. For the fill, a conditional fill wins over a colour scale,
// which wins over the cell's own fill; the icon comes from conditional formatting alone. A null
// `cf` means that no conditional result exists for the cell.
EffectiveColors effective_cell_colors(const Workbook& workbook, const CellRef& cell,
                                      const CfShown* cf) {
  const CellStyle& style = workbook.cell_style_ref(cell);
  std::optional<Color> fill;
  if (style.fill) {
    if (const auto* solid = std::get_if<SolidFill>(&*style.fill)) {
      fill = solid->color;
    } else if (const auto* pattern = std::get_if<PatternFill>(&*style.fill)) {
      // A pattern is represented by its background colour and falls back to the foreground only
      // when no background is set. Other kinds of fill leave the colour absent.
      fill = pattern->bg ? pattern->bg : pattern->fg;
    }
  }
  std::optional<Color> font = style.font.color;
  if (!is_definite(font)) font.reset();
  EffectiveColors out{fill, font, std::nullopt};
  if (!cf) return out;
  if (cf->fill) {
    out.fill = cf->fill;
  } else if (cf->scale) {
    out.fill = cf->scale;
  }
  // A conditional font that is automatic clears the colour instead of falling back to the cell's
  // own font colour.
  if (cf->font) out.font = is_definite(cf->font) ? cf->font : std::nullopt;
  out.icon = cf->icon;
  return out;
}

// A literal colour passes through and a theme colour is its slot with the tint applied. An
// automatic colour ends as the default Rgb, which carries no meaning, so colours_equal and the
// like must rule it out beforehand.
Rgb color_to_rgb(const Color& color, const ThemeColors& theme) {
  if (const auto* rgb = std::get_if<Rgb>(&color)) return *rgb;
  if (const auto* slot = std::get_if<ThemeColor>(&color)) {
    return apply_tint_to_rgb(theme.slots[static_cast<std::size_t>(slot->slot)], slot->tint);
  }
  return Rgb{};
}

// Two absent or automatic colours are equal, and one of them never equals a definite colour.
// Definite colours are compared after resolving to RGB, so a theme slot and a literal that come to
// the same RGB match.
bool colors_equal(const std::optional<Color>& a, const std::optional<Color>& b) {
  const bool da = is_definite(a), db = is_definite(b);
  if (!da || !db) return !da && !db;
  return color_to_rgb(*a, default_theme()) == color_to_rgb(*b, default_theme());
}

// Puts a tilde before each wildcard character and before the tilde itself, so that the text
// matches only literally: `a*b~` becomes `a~*b~~`.
std::string escape_wildcards(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '*' || c == '?' || c == '~') out.push_back('~');
    out.push_back(c);
  }
  return out;
}

// One value per key, in the order of the keys, for a single row, or for a single column when
// `by_columns` is set. In that case `line` is the column and `key.col` holds a row. `cf` may be
// null, and then only the cells' own styles decide the colours.
std::vector<SortKeyValue> line_sort_keys(const Workbook& workbook, SheetId sheet,
                                         std::uint32_t line, std::span<const SortKey> keys,
                                         bool by_columns, const CfShownByCell* cf) {
  std::vector<SortKeyValue> out;
  out.reserve(keys.size());
  for (const SortKey& key : keys) {
    const CellRef cell = by_columns ? CellRef{sheet, key.col, line} : CellRef{sheet, line, key.col};
    if (std::holds_alternative<SortOnValues>(key.sort_on)) {
      // Only a sort on values reads the cell's value; the others look at colours and icons below.
      out.push_back(sort_key_of_value(key, workbook.cell_value_at(cell)));
      continue;
    }
    // Stays null when no map was given or the cell is not in it, which effective_cell_colors takes
    // as no conditional formatting.
    const CfShown* shown = nullptr;
    if (cf) {
      const auto found = cf->find(formula::pack_position(cell.row, cell.col));
      if (found != cf->end()) shown = &found->second;
    }
    const EffectiveColors colors = effective_cell_colors(workbook, cell, shown);
    bool matches = false;
    if (const auto* fill = std::get_if<SortOnCellColor>(&key.sort_on)) {
      matches = colors_equal(colors.fill, fill->color);
    } else if (const auto* font = std::get_if<SortOnFontColor>(&key.sort_on)) {
      matches = colors_equal(colors.font, font->color);
    } else if (const auto* icon = std::get_if<SortOnIcon>(&key.sort_on)) {
      matches = colors.icon && *colors.icon == IconRef{icon->set, icon->icon};
    }
    // Matching cells take 0, so that an ascending key puts them first.
    out.emplace_back(std::in_place_type<double>, matches ? 0.0 : 1.0);
  }
  return out;
}

// Reads the wanted columns of a span of rows into one dense row-by-row table, or leaves that table
// unset when it would be too large or would not pay. `at` then looks cells up one by one, so
// callers see the same values either way.
ColumnValues::ColumnValues(const Workbook& workbook, SheetId sheet, std::uint32_t first,
                           std::uint32_t last, std::vector<std::uint32_t> cols)
    : workbook_(workbook),
      sheet_(sheet),
      first_(first),
      cols_(std::move(cols)),
      row_info_(workbook.sheet_model(sheet).rows()) {
  // The visit below needs ascending columns twice: the front and back bound the visited rectangle,
  // and the binary search finds a column's place.
  std::ranges::sort(cols_);
  const auto repeats = std::ranges::unique(cols_);
  cols_.erase(repeats.begin(), repeats.end());
  if (first > last || cols_.empty()) return;
  // Widened before the addition, so that a span reaching the largest row number does not wrap to
  // zero rows.
  rows_ = std::size_t{last} - first + 1;
  const std::size_t count = rows_ * cols_.size();
  // The second test weighs a walk over the stored cells against single look-ups. For one row and
  // three columns the table is filled only if 3 * kStoredWalkPerLookup is at least the sheet's
  // cell count, so judging a lone row of a large sheet does not walk the sheet.
  if (count > kColumnValuesMax ||
      count * kStoredWalkPerLookup < workbook.engine.sheet_cell_count(sheet))
    return;
  values_.reset(count);
  // The rectangle also spans columns nobody asked for, which the callback drops: for columns 2 and
  // 5 the visit covers 2 to 5, and cells of 3 and 4 are skipped.
  workbook.engine.visit_stored_values(
      {sheet, first, cols_.front(), last, cols_.back()},
      [&](std::uint32_t row, std::uint32_t col, const Value& value) {
        const auto found = std::ranges::lower_bound(cols_, col);
        if (found == cols_.end() || *found != col) return;
        const auto place = static_cast<std::size_t>(found - cols_.begin());
        // Row by row, one place per wanted column: with first row 10 and two columns, row 12 of
        // the second column lands at 2 * 2 + 1 = 5. `at` uses the same formula.
        values_.put(std::size_t{row - first_} * cols_.size() + place, value);
      });
}

// A row outside the span or a column that was not asked for reads as empty, which looks the same
// as an empty cell. The reference may point at `looked_up_`, which a later call overwrites, so it
// has to be used before the next call and one object must not be shared between threads.
const Value& ColumnValues::at(std::uint32_t row, std::uint32_t col) const {
  static const Value empty;
  if (row < first_ || row - first_ >= rows_) return empty;
  std::size_t place = 0;
  while (place < cols_.size() && cols_[place] != col)
    ++place;
  if (place == cols_.size()) return empty;
  // A table of size zero marks the case where the constructor decided against filling it.
  if (values_.size() == 0) {
    looked_up_ = workbook_.cell_value_at({sheet_, row, col});
    return looked_up_;
  }
  return values_.at(std::size_t{row - first_} * cols_.size() + place, looked_up_);
}

const std::optional<std::string>& ColumnValues::number_format(std::uint32_t row,
                                                              std::uint32_t col) const {
  const SheetModel& model = workbook_.sheet_model(sheet_);
  // The cell's own style comes first, then the row's, then the column's, then style 0. For a cell,
  // 0 means that it has no style of its own; a row record that names a style wins over the column
  // even if that style is 0.
  StyleId style = model.cell_style_id_in(row, col);
  if (style == 0) {
    if (const auto& row_style = row_info_.at(row).style) {
      style = *row_style;
    } else {
      style = model.col_info(col).style.value_or(0);
    }
  }
  return workbook_.styles.style_by_id(style).number_format;
}

// The rows below the header that a filter has to judge, as an inclusive pair. It ends at the last
// used row, or further down at the last row a filter has hidden, but not past the filter's own
// range. With r0 = 0, r1 = 100, data down to 20 and filtered rows 30 to 40, the pair is 1 and 40.
// The first may exceed the last, which means no rows.
std::pair<std::uint32_t, std::uint32_t> filter_data_rows(const Workbook& workbook, SheetId sheet,
                                                         const AutoFilter& filter) {
  std::uint32_t last = last_used_row(workbook, sheet).value_or(0);
  const auto& runs = workbook.sheet_model(sheet).rows().runs();
  // Rows hidden by a filter may lie below the data, for instance after cells were cleared, and
  // would never be shown again if they were left out. The runs are in row order, so the first
  // filtered one met from the back reaches furthest down.
  for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
    if (it->second.value.filtered) {
      last = std::max(last, it->second.last);
      break;
    }
  }
  return {filter.r0 + 1, std::min(filter.r1, last)};
}

std::vector<double> column_numbers(const Workbook& workbook, SheetId sheet, std::uint32_t col,
                                   std::uint32_t first_row, std::uint32_t last_row) {
  std::vector<double> numbers;
  // Counts in 64 bits, since a 32-bit counter could not pass a `last_row` of the largest value and
  // the loop would not end.
  for (std::uint64_t row = first_row; row <= last_row; ++row) {
    const Value value = workbook.cell_value_at({sheet, static_cast<std::uint32_t>(row), col});
    if (value.is_number()) numbers.push_back(value.number());
  }
  return numbers;
}

// Works out once what is the same for all rows of the column. `numbers` matters only for top-ten
// and average filters and `now` only for day filters. The result keeps a pointer to
// `column.filter` and must not outlive it.
PreparedFilter prepare_filter(const FilterColumn& column, std::span<const double> numbers,
                              double now) {
  PreparedFilter out;
  out.col = column.col;
  out.filter = &column.filter;
  if (const auto* values = std::get_if<ValuesFilter>(&column.filter)) {
    out.lowered = lowered_all(values->values);
  } else if (const auto* groups = std::get_if<DateGroupsFilter>(&column.filter)) {
    out.lowered = lowered_all(groups->values);
  } else if (const auto* top = std::get_if<Top10Filter>(&column.filter)) {
    std::vector<double> sorted(numbers.begin(), numbers.end());
    if (top->top) {
      std::stable_sort(sorted.begin(), sorted.end(), std::greater<>());
    } else {
      std::stable_sort(sorted.begin(), sorted.end());
    }
    // A percentage is rounded down but takes at least one item: 10 percent of 45 numbers gives 4,
    // and of 5 numbers gives 0.5, raised to 1. A plain count is only rounded down.
    const double count = static_cast<double>(sorted.size());
    const double n = top->percent ? std::max(std::floor(count * top->value / 100.0), 1.0)
                                  : std::floor(top->value);
    // The finite test comes before the cast to an index, which would be undefined for a NaN or an
    // infinity. A count below 1 leaves the threshold unset, and then no row passes.
    if (std::isfinite(n) && n >= 1.0) {
      const double k = std::min(count, n);
      // The threshold is the k-th value, not a number of rows, so ties pass together: the top 2 of
      // 9, 7, 7, 5 has the threshold 7 and lets three rows through. Without numbers k is 0 and the
      // threshold stays unset.
      if (k >= 1.0) out.threshold = sorted[static_cast<std::size_t>(k) - 1];
    }
  } else if (const auto* dynamic = std::get_if<DynamicValueFilter>(&column.filter)) {
    switch (dynamic->filter) {
      case DynamicFilter::AboveAverage:
      case DynamicFilter::BelowAverage: {
        double sum = 0.0;
        for (double x : numbers)
          sum += x;
        // Compared with NaN, both "above" and "below" are false, so a column without numbers shows
        // no row.
        out.mean = numbers.empty() ? std::nan("") : sum / static_cast<double>(numbers.size());
        break;
      }
      case DynamicFilter::Today:
        // Days are whole serial numbers. The time of day is cut off here and again from the cell
        // when it is judged, so both sides compare as days.
        out.day = std::floor(now);
        break;
      case DynamicFilter::Yesterday:
        out.day = std::floor(now) - 1.0;
        break;
      case DynamicFilter::Tomorrow:
        out.day = std::floor(now) + 1.0;
        break;
    }
  }
  return out;
}

// Prepares the filter's columns in their stored order. The results point into `filter.columns`, so
// the filter must neither be destroyed nor have its columns changed while they are in use.
std::vector<PreparedFilter> prepare_filter_columns(const Workbook& workbook, SheetId sheet,
                                                   const AutoFilter& filter) {
  const auto [first, last] = filter_data_rows(workbook, sheet, filter);
  // The clock is read once, so that all columns agree on what today is, even around midnight.
  const double now = formula::now_serial();
  std::vector<PreparedFilter> out;
  out.reserve(filter.columns.size());
  for (const FilterColumn& column : filter.columns) {
    std::vector<double> numbers;
    // Only these two kinds of filter look at the column's numbers; for the others the walk over
    // the column is saved.
    const bool needs_numbers = std::holds_alternative<Top10Filter>(column.filter) ||
                               std::holds_alternative<DynamicValueFilter>(column.filter);
    if (needs_numbers && first <= last) numbers = column_numbers(workbook, sheet, column.col, first, last);
    PreparedFilter prepared = prepare_filter(column, numbers, now);
    if (std::holds_alternative<ColorFilter>(column.filter) ||
        std::holds_alternative<IconFilter>(column.filter)) {
      // Evaluating conditional formats is needed only for colour and icon filters. The range is
      // the single column, from the header row to the end of the filter.
      prepared.cf = cf_results_by_cell(workbook, {sheet, filter.r0, column.col, filter.r1, column.col});
    }
    out.push_back(std::move(prepared));
  }
  return out;
}

// Judges one criterion in a fixed order: first the text operators, then a comparison by number if
// the criterion reads as a number, then equality by wildcard, and last the order of texts. The
// order matters, as "contains 10" is a text search while "equals 10" compares numbers.
bool criterion_matches(const Criterion& criterion, const Value& value, std::string_view display) {
  const std::string_view shown = value.is_empty() ? std::string_view() : display;
  switch (criterion.op) {
    case FilterOperator::Contains:
    case FilterOperator::NotContains:
    case FilterOperator::BeginsWith:
    case FilterOperator::EndsWith: {
      // An empty cell contains nothing, so it passes only "does not contain", whatever text the
      // criterion has.
      if (value.is_empty()) return criterion.op == FilterOperator::NotContains;
      // Here the criterion's own wildcards are literal characters, unlike in the equality test
      // further down. "Begins with a*" becomes the pattern `a~**`, which needs a real asterisk
      // after the a.
      const std::string escaped = escape_wildcards(criterion.value);
      std::string pattern;
      if (criterion.op == FilterOperator::BeginsWith) {
        pattern = escaped + "*";
      } else if (criterion.op == FilterOperator::EndsWith) {
        pattern = "*" + escaped;
      } else {
        pattern = "*" + escaped + "*";
      }
      const bool found = formula::text_matches_wildcard(pattern, shown);
      return criterion.op == FilterOperator::NotContains ? !found : found;
    }
    default:
      break;
  }
  // The stored number is compared, not its display, so a cell holding 0.5 and shown as 50% equals
  // the criterion 0.5. A cell that holds no number fails all of these except "not equal": the text
  // "abc" is not greater than 10, but it does differ from it.
  if (const auto v = formula::text_to_number(criterion.value)) {
    const Value& scalar = scalar_of(value);
    if (!scalar.is_number()) return criterion.op == FilterOperator::Ne;
    const double x = scalar.number();
    switch (criterion.op) {
      case FilterOperator::Eq: return x == *v;
      case FilterOperator::Ne: return x != *v;
      case FilterOperator::Gt: return x > *v;
      case FilterOperator::Ge: return x >= *v;
      case FilterOperator::Lt: return x < *v;
      case FilterOperator::Le: return x <= *v;
      default: return false;
    }
  }
  if (criterion.op == FilterOperator::Eq || criterion.op == FilterOperator::Ne) {
    // The criterion goes in unescaped, so its wildcards work: "equals a*" matches each display
    // text that begins with a. An empty cell is matched as an empty text.
    const bool matched = formula::text_matches_wildcard(criterion.value, shown);
    return criterion.op == FilterOperator::Eq ? matched : !matched;
  }
  // Only text has an order against a text criterion; numbers, logicals, errors and empty cells
  // fail here.
  if (!scalar_of(value).is_text()) return false;
  // Case is folded on both sides, and what is left is compared by character code rather than by a
  // language's sorting rules.
  const auto order = lower_each_char(shown) <=> lower_each_char(criterion.value);
  switch (criterion.op) {
    case FilterOperator::Gt: return order > 0;
    case FilterOperator::Ge: return order >= 0;
    case FilterOperator::Lt: return order < 0;
    case FilterOperator::Le: return order <= 0;
    default: return false;
  }
}

// The verdict of one column's filter on one cell. `display` is read only by value lists, criteria
// and date groups, so the other kinds may be given an empty text. Colour and icon filters ignore
// `value` and read the cell's style and `prepared.cf` instead.
bool filter_matches(const PreparedFilter& prepared, const Workbook& workbook, const CellRef& cell,
                    const Value& value, std::string_view display) {
  const std::string_view shown = value.is_empty() ? std::string_view() : display;
  const Value& scalar = scalar_of(value);
  return std::visit(
      [&](const auto& filter) -> bool {
        using F = std::decay_t<decltype(filter)>;
        if constexpr (std::is_same_v<F, ValuesFilter>) {
          return text_equals_any(lower_each_char(shown), prepared.lowered);
        } else if constexpr (std::is_same_v<F, CustomFilter>) {
          // A custom filter without criteria lets the row through; without this test the "any"
          // form would fall out of the loop as false.
          if (filter.criteria.empty()) return true;
          for (const Criterion& criterion : filter.criteria) {
            const bool passed = criterion_matches(criterion, value, shown);
            if (filter.all && !passed) return false;
            if (!filter.all && passed) return true;
          }
          // The end of the loop means that nothing settled it early. With "all", no criterion
          // failed and the answer is true; with "any", none passed and it is false. Both are the
          // value of `filter.all`.
          return filter.all;
        } else if constexpr (std::is_same_v<F, Top10Filter>) {
          // An unset threshold, left by a column without numbers or by a count below one, rejects
          // the row.
          if (!scalar.is_number() || !prepared.threshold) return false;
          return filter.top ? scalar.number() >= *prepared.threshold
                            : scalar.number() <= *prepared.threshold;
        } else if constexpr (std::is_same_v<F, DynamicValueFilter>) {
          if (!scalar.is_number()) return false;
          switch (filter.filter) {
            case DynamicFilter::AboveAverage: return scalar.number() > prepared.mean;
            case DynamicFilter::BelowAverage: return scalar.number() < prepared.mean;
            // The remaining cases are the day filters, for which the preparation has put the
            // wanted day in `prepared.day`.
            default: return std::floor(scalar.number()) == prepared.day;
          }
        } else if constexpr (std::is_same_v<F, DateGroupsFilter>) {
          // A cell shown as a date is judged by the groups alone. Anything else, texts and empty
          // cells included, is looked up in the list of ticked values.
          const auto date = cell_date_parts(workbook, cell, scalar);
          if (!date) return text_equals_any(lower_each_char(shown), prepared.lowered);
          // A group without a month or day covers all of them: year 2024 and month 3 with no day
          // matches each day of March 2024.
          return std::any_of(filter.groups.begin(), filter.groups.end(), [&](const DateGroup& g) {
            return g.year == date->year &&
                   (!g.month || static_cast<std::int64_t>(*g.month) == date->month) &&
                   (!g.day || static_cast<std::int64_t>(*g.day) == date->day);
          });
        } else {
          const auto found = prepared.cf.find(formula::pack_position(cell.row, cell.col));
          const CfShown* cf = found == prepared.cf.end() ? nullptr : &found->second;
          const EffectiveColors colors = effective_cell_colors(workbook, cell, cf);
          if constexpr (std::is_same_v<F, ColorFilter>) {
            // A filter for "no colour" works here too, because two absent colours count as equal.
            return colors_equal(filter.font ? colors.font : colors.fill, filter.color);
          } else {
            return colors.icon && *colors.icon == IconRef{filter.set, filter.icon};
          }
        }
      },
      *prepared.filter);
}

// For judging a lone row. It gathers the row's values anew on each call, so a loop over many rows
// should build one ColumnValues and use the overload below.
bool row_passes_filters(const Workbook& workbook, SheetId sheet,
                        std::span<const PreparedFilter> prepared, std::uint32_t row,
                        std::optional<std::uint32_t> skip_col, CellFormatCache& formats) {
  const ColumnValues values(workbook, sheet, row, row, filter_cols(prepared));
  return row_passes_filters(workbook, sheet, prepared, row, skip_col, formats, values);
}

// All filters must agree, and the first failure ends the row. `skip_col` leaves one column's
// filter out. `values` has to cover the row and the filters' columns, since what it does not cover
// reads as empty and would be judged as such.
bool row_passes_filters(const Workbook& workbook, SheetId sheet,
                        std::span<const PreparedFilter> prepared, std::uint32_t row,
                        std::optional<std::uint32_t> skip_col, CellFormatCache& formats,
                        const ColumnValues& values) {
  for (const PreparedFilter& filter : prepared) {
    if (skip_col && filter.col == *skip_col) continue;
    const CellRef cell{sheet, row, filter.col};
    // The reference may be overwritten by the next `at`, so it is used only within this turn of
    // the loop.
    const Value& value = values.at(row, filter.col);
    // Value lists and criteria read the display text; the others mostly do not.
    const bool reads_text = std::holds_alternative<ValuesFilter>(*filter.filter) ||
                            std::holds_alternative<CustomFilter>(*filter.filter) ||
                            std::holds_alternative<DateGroupsFilter>(*filter.filter);
    const std::string display =
        reads_text && !value.is_empty()
            ? display_text(value, values.number_format(row, filter.col), formats)
            : std::string();
    if (!filter_matches(filter, workbook, cell, value, display)) return false;
  }
  return true;
}

namespace {

// The number formats of one column's cells, read for rows in ascending order: the row records
// are walked alongside, and the cells' own styles are looked up only in a column that has some.
class FormatWalk {
 public:
  // Holds references into the workbook, so the sheet and its styles must stay as they are while
  // the walk is in use.
  FormatWalk(const Workbook& workbook, SheetId sheet, std::uint32_t col)
      : workbook_(workbook),
        model_(workbook.sheet_model(sheet)),
        col_(col),
        own_styles_(model_.styled_cols().contains(col)),
        col_style_(model_.col_info(col).style.value_or(0)),
        row_(model_.rows()) {}

  // The format of every row of [from, to] when they all share one: no cell of the column has a
  // style of its own and no row record there names one but the column's.
  const std::optional<std::string>* only_format(std::uint32_t from, std::uint32_t to) const {
    // With cell styles in the column, proving that one format holds would mean looking at the
    // cells, so the caller is sent to `at` instead.
    if (own_styles_) return nullptr;
    const RowRuns& rows = model_.rows();
    for (auto run = rows.first_reaching(from); run != rows.runs().end() && run->first <= to;
         ++run) {
      // A record without a style counts as the column's: with column style 5, records naming 5 or
      // nothing keep the answer, and one naming 7 makes it null.
      if (run->second.value.style.value_or(col_style_) != col_style_) return nullptr;
    }
    // Callers also compare and key by the address of the format, which is why a pointer to the
    // stored one is given and not a copy.
    return &workbook_.styles.style_by_id(col_style_).number_format;
  }

  const std::optional<std::string>& at(std::uint32_t row) {
    // The look-up by cell is skipped when no cell of the column has its own style. A cell style of
    // 0 means none and hands over to the row, then to the column.
    StyleId style = own_styles_ ? model_.cell_style_id_in(row, col_) : 0;
    if (style == 0) style = row_.at(row).style.value_or(col_style_);
    // Neighbouring rows mostly share their style.
    if (!format_ || style != style_) {
      style_ = style;
      format_ = &workbook_.styles.style_by_id(style).number_format;
    }
    return *format_;
  }

 private:
  const Workbook& workbook_;
  // Declared ahead of `own_styles_`, `col_style_` and `row_`, which are initialised from it;
  // members are set up in the order of declaration.
  const SheetModel& model_;
  std::uint32_t col_;
  bool own_styles_;
  StyleId col_style_;
  RowRuns::Cursor row_;
  StyleId style_ = 0;
  const std::optional<std::string>* format_ = nullptr;
};

// What a walk works out once per distinct value under one number format: a column of a million
// rows mostly repeats a few thousand values. Logicals, errors and arrays are worked out each time.
template <class T>
class PerValue {
 public:
  // Returns what `make` gave for the same value under the same format, and calls it only for a new
  // pair. `make` may therefore depend on nothing but the value and the format; a result that hangs
  // on the row would be handed to other rows. Formats are told apart by address, so equal codes
  // stored in two places only cost a second calculation.
  template <class Make>
  T of(const formula::ColumnCell& cell, const std::optional<std::string>& format, Make&& make) {
    if (cell.kind == formula::ValueKind::Number) {
      // The bit pattern is the key, so a NaN finds itself again, which it would not under number
      // comparison, and 0 and -0 are kept apart.
      std::uint64_t bits = 0;
      std::memcpy(&bits, &cell.number, sizeof bits);
      auto [at, fresh] = numbers_.try_emplace(NumberKey{bits, &format});
      if (fresh) at->second = make(cell.value());
      return at->second;
    }
    if (cell.kind != formula::ValueKind::Text) return make(cell.value());
    // Remembers the table of the last format, as neighbouring cells mostly share one.
    // `texts_format_` starts null and no format has a null address, so `texts_` is set before its
    // first use. The pointer stays good while the outer map grows, since an unordered_map does not
    // move its elements.
    if (&format != texts_format_) {
      texts_ = &texts_by_format_[&format];
      texts_format_ = &format;
    }
    // Searches by the view; a string is allocated only for a text not met before.
    if (const auto found = texts_->find(cell.text); found != texts_->end()) return found->second;
    T made = make(cell.value());
    texts_->emplace(std::string(cell.text), made);
    return made;
  }

 private:
  // The format belongs to the key because one number can show as different texts: 0.5 under a
  // percent format and under a plain one are two entries.
  struct NumberKey {
    std::uint64_t bits;
    const void* format;
    friend bool operator==(const NumberKey&, const NumberKey&) = default;
  };
  struct NumberHash {
    std::size_t operator()(const NumberKey& key) const {
      // Mixes the format's address into the number's bits to spread equal numbers under different
      // formats. Collisions do no harm, as equality compares both fields.
      return std::hash<std::uint64_t>{}(key.bits ^ (reinterpret_cast<std::uintptr_t>(key.format) << 1));
    }
  };
  using Texts = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;
  std::unordered_map<NumberKey, T, NumberHash> numbers_;
  std::unordered_map<const void*, Texts> texts_by_format_;
  const void* texts_format_ = nullptr;
  Texts* texts_ = nullptr;
};

// The ticked values of a value list that are ASCII, lower-cased, in an open-addressed table
// small enough to stay in cache. A text cell shown as it is stored is judged by hashing its bytes
// with their case folded, eight at a time: no lower-cased copy and no look-up among the column's
// distinct texts. A text with other bytes, which may lower to ASCII, is left undecided.
class AsciiTicked {
 public:
  // Takes texts that are already lower-cased. The slots point at these strings instead of copying
  // them, so the list must stay alive and unmoved as long as the table.
  explicit AsciiTicked(std::span<const std::string> lowered) {
    // At most a quarter full: most cells of a column are not ticked, and a miss probes until
    // an empty slot.
    std::size_t capacity = 16;
    // The capacity stays a power of two, so that masking with capacity - 1 gives a slot: ten
    // values need 40 slots and get 64. Since at least three quarters stay free, a probe always
    // meets an empty slot and ends.
    while (capacity < lowered.size() * 4)
      capacity *= 2;
    slots_.assign(capacity, Slot{});
    char folded[kLongest];
    for (const std::string& value : lowered) {
      const std::optional<std::uint64_t> hash = fold_and_hash(value, folded);
      // Values that are too long or not ASCII are left out. That cannot give a wrong "no", because
      // a cell text of that sort is reported as undecided and judged in the ordinary way.
      if (!hash) continue;
      std::size_t at = *hash & (capacity - 1);
      // Steps to the next slot, wrapping at the end, until one is free or already holds the same
      // value; a repeated value thus takes a single slot.
      while (slots_[at].text && *slots_[at].text != value)
        at = (at + 1) & (capacity - 1);
      slots_[at] = {*hash, &value};
    }
  }

  // Whether the lower-cased text is ticked; none when the text is not ASCII or too long here.
  std::optional<bool> contains(std::string_view text) const {
    char folded[kLongest];
    const std::optional<std::uint64_t> hash = fold_and_hash(text, folded);
    if (!hash) return std::nullopt;
    // The folded buffer is padded with zeros to a whole word, so the key is cut to the text's own
    // length.
    const std::string_view key(folded, text.size());
    for (std::size_t at = *hash & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
      const Slot& slot = slots_[at];
      // Nothing is ever removed from the table, so an empty slot on the probe path proves that the
      // text is not ticked.
      if (!slot.text) return false;
      // The stored hash rules out most other values cheaply; equality of the bytes has the final
      // say.
      if (slot.hash == *hash && *slot.text == key) return true;
    }
  }

 private:
  // In bytes, and a multiple of eight, because folding writes whole words: a text of 61 bytes
  // fills the buffer to exactly 64.
  static constexpr std::size_t kLongest = 64;
  // The top bit of each of the eight bytes; a word that has one of them set holds a byte outside
  // ASCII.
  static constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

  struct Slot {
    std::uint64_t hash = 0;
    const std::string* text = nullptr;
  };

  // Each byte of 'A'..'Z' gains 0x20; the bytes are below 0x80, so no sum carries across.
  static std::uint64_t fold(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    // These sums set a byte's top bit when it lies above 'Z' and when it is 'A' or later. For 'G',
    // 0x47, the first gives 0x6c and the second 0x86, so only the second has the bit. Shifted
    // right by two it becomes 0x20, which makes 0x67, 'g'. For '[' both bits are set and the byte
    // stays as it is.
    const std::uint64_t above_z = word + kOnes * (0x7f - 'Z');
    const std::uint64_t from_a = word + kOnes * (0x80 - 'A');
    return word | ((from_a & ~above_z & kHighBits) >> 2);
  }
  static std::uint64_t mix(std::uint64_t hash, std::uint64_t word) {
    // A product carries differences upward only, and the slot is taken from the low bits, so the
    // upper half is folded back down.
    hash = (hash ^ word) * 0xff51afd7ed558ccdULL;
    return hash ^ (hash >> 32);
  }
  template <class Word>
  static std::uint64_t load(const char* at) {
    // Copied with memcpy because the text may start at any address. The result is widened to 64
    // bits, which leaves room for the shifts in tail_word.
    Word word;
    std::memcpy(&word, at, sizeof word);
    return word;
  }
  // The last `size` (below 8) bytes as a word, zeros above. Built in registers from two
  // overlapping loads of fixed size: a copy of a variable size through memory makes the load of
  // the whole word wait for the bytes stored, which cost a quarter of a column walk.
  static std::uint64_t tail_word(const char* at, std::size_t size) {
    if (size >= 4) {
      // For six bytes, the first load takes bytes 0 to 3 and the second bytes 2 to 5, shifted up
      // by 16 bits. Bytes 2 and 3 come twice at the same place, and the OR leaves them unchanged.
      // This relies on little-endian order, where the first byte is the lowest.
      return load<std::uint32_t>(at) | load<std::uint32_t>(at + size - 4) << (8 * (size - 4));
    }
    if (size >= 2) {
      // The same for two or three bytes: with three, the second load takes bytes 1 and 2 and is
      // shifted by 8 bits.
      return load<std::uint16_t>(at) | load<std::uint16_t>(at + size - 2) << (8 * (size - 2));
    }
    return size == 1 ? static_cast<unsigned char>(*at) : 0;
  }
  // The text's hash with its case folded into `folded` (zeros after it up to a whole word);
  // none past kLongest or for a byte of 0x80 and above.
  static std::optional<std::uint64_t> fold_and_hash(std::string_view text, char* folded) {
    if (text.size() > kLongest) return std::nullopt;
    // The length is part of the start value, as padding alone would make a text and the same text
    // followed by a zero byte hash alike.
    std::uint64_t hash = 0x9e3779b97f4a7c15ULL ^ text.size();
    for (std::size_t at = 0; at < text.size(); at += 8) {
      const std::size_t size = std::min<std::size_t>(8, text.size() - at);
      std::uint64_t word =
          size == 8 ? load<std::uint64_t>(text.data() + at) : tail_word(text.data() + at, size);
      // Has to come before the folding, whose sums stay within their bytes only when each byte is
      // below 0x80.
      if (word & kHighBits) return std::nullopt;
      word = fold(word);
      // Writes eight bytes even for a shorter tail, so `folded` must have room up to the next
      // multiple of eight.
      std::memcpy(folded + at, &word, sizeof word);
      hash = mix(hash, word);
    }
    return hash;
  }

  std::vector<Slot> slots_;
};

// General and "@" show a text as it is stored.
bool shows_texts_as_stored(const std::optional<std::string>& format) {
  // A missing format is treated as General. Other codes may add to a text or hide it, so texts
  // under them are judged by their formatted display.
  if (!format) return true;
  const std::string_view code = platform::trim_white_space(*format);
  return code.empty() || code == "@" || formula::is_general_code(code);
}

// Value lists and criteria read the display text; the others mostly do not.
bool reads_text(const PreparedFilter& filter) {
  return std::holds_alternative<ValuesFilter>(*filter.filter) ||
         std::holds_alternative<CustomFilter>(*filter.filter) ||
         std::holds_alternative<DateGroupsFilter>(*filter.filter);
}

// Colour and icon filters read each cell's colours, which neither its value nor its number
// format decides.
bool judged_by_cell(const PreparedFilter& filter) {
  // Such filters can decide on a cell that has no stored value, for example an empty cell with a
  // fill, so they are kept away from the caches by value and the walk over stored cells.
  return std::holds_alternative<ColorFilter>(*filter.filter) ||
         std::holds_alternative<IconFilter>(*filter.filter);
}

// Rows judged as one task: many more tasks than threads, so that a thread the machine holds
// back delays little, and enough rows that handing a task out costs little beside judging it.
constexpr std::size_t kJudgedPartRows = std::size_t{1} << 15;

// The stored cells of the filter's column in [from, to] judged, each outcome written to
// `outcomes[row - first]`: cleared where a cell fails when `failures_only`, else set to the
// cell's outcome. Reads the sheet only, and keeps its caches to itself, so that parts of a column
// are judged on several threads at once.
void judge_stored(const Workbook& workbook, SheetId sheet, const PreparedFilter& filter,
                  const AsciiTicked* ticked, std::uint32_t first, std::uint32_t from,
                  std::uint32_t to, bool failures_only, std::uint8_t* outcomes) {
  CellFormatCache formats;
  // Relies on the column being visited in ascending rows, which the walk over the row records
  // needs.
  FormatWalk formats_at(workbook, sheet, filter.col);
  // When one format covers the whole part, the rows' styles are not looked at again.
  const std::optional<std::string>* const only_format = formats_at.only_format(from, to);
  PerValue<bool> judged;
  const std::optional<std::string>* last_format = nullptr;
  bool as_stored = false;
  workbook.engine.visit_column(
      sheet, filter.col, from, to, [&](std::uint32_t row, const formula::ColumnCell& cell) {
        const std::optional<std::string>& format = only_format ? *only_format : formats_at.at(row);
        std::optional<bool> ticked_text;
        if (ticked && cell.kind == formula::ValueKind::Text) {
          // Whether texts show as stored is worked out again only when the format changes;
          // comparing addresses is enough, since a needless repeat gives the same answer.
          if (&format != last_format) {
            last_format = &format;
            as_stored = shows_texts_as_stored(format);
          }
          if (as_stored) ticked_text = ticked->contains(cell.text);
        }
        // The quick table decides when it can. If it was not given, if the format may alter texts
        // or if the text is undecided, the verdict comes from the cache by value.
        const bool passed =
            ticked_text ? *ticked_text : judged.of(cell, format, [&](const Value& value) {
              const std::string display =
                  reads_text(filter) ? display_text(value, format, formats) : std::string();
              // The row is that of the first cell with this value, and its verdict then stands for
              // the others. That holds because the filters reaching this point depend on value and
              // number format alone; rows_passing handles colours and icons itself.
              return filter_matches(filter, workbook, {sheet, row, filter.col}, value, display);
            });
        // In the failures-only form `outcomes` already carries the verdicts of earlier filters,
        // and writing a pass would bring back a row that one of them rejected.
        if (!failures_only) {
          outcomes[row - first] = passed;
        } else if (!passed) {
          outcomes[row - first] = 0;
        }
      });
}

// `passes[at] &= other[at]` for outcomes of 0 and 1, eight at a time: bytes do not vectorise
// through the aliasing a byte pointer allows.
void join_passes(std::span<std::uint8_t> passes, std::span<const std::uint8_t> other) {
  // `other` must be at least as long as `passes`. The copies through memcpy avoid alignment
  // demands, and the AND works byte by byte within the word, so byte order plays no part.
  std::size_t at = 0;
  for (; at + 8 <= passes.size(); at += 8) {
    std::uint64_t mine = 0, theirs = 0;
    std::memcpy(&mine, passes.data() + at, 8);
    std::memcpy(&theirs, other.data() + at, 8);
    mine &= theirs;
    std::memcpy(passes.data() + at, &mine, 8);
  }
  // The up to seven bytes left over: for 19 rows the loop above handles 16 and this one handles 3.
  for (; at < passes.size(); ++at)
    passes[at] &= other[at];
}

}  // namespace

// One byte per row, at index row - first: 1 if the row passes all filters other than those on
// `skip_col`, else 0. Callers depend on exactly these two values, for byte searches and for adding
// them up. An empty span gives an empty result, and no filters give all ones.
std::vector<std::uint8_t> rows_passing(const Workbook& workbook, SheetId sheet,
                                       std::span<const PreparedFilter> prepared,
                                       std::uint32_t first, std::uint32_t last,
                                       std::optional<std::uint32_t> skip_col) {
  if (first > last) return {};
  const std::size_t count = std::size_t{last} - first + 1;
  // Starts with all rows passing; each filter can only clear rows, so the order of the filters
  // does not affect the result.
  std::vector<std::uint8_t> passes(count, 1);
  std::vector<std::uint8_t> stored_passes;
  platform::WorkerPool& pool = platform::shared_worker_pool();
  // 100000 rows divided by parts of 32768 make 3 tasks of about 33333 rows, and a short span is
  // one task. There are never more parts than rows.
  const std::size_t parts = std::max<std::size_t>(count / kJudgedPartRows, 1);
  for (const PreparedFilter& filter : prepared) {
    if (skip_col && filter.col == *skip_col) continue;
    if (judged_by_cell(filter)) {
      for (std::size_t at = 0; at < count; ++at) {
        const CellRef cell{sheet, static_cast<std::uint32_t>(first + at), filter.col};
        // These filters read the cell's colours, so an empty value and display are enough. Rows
        // already rejected are not looked at again.
        if (passes[at]) passes[at] = filter_matches(filter, workbook, cell, Value(), {});
      }
      continue;
    }
    // A row without a stored cell in the column passes as an empty cell does.
    const bool empty_passes = filter_matches(filter, workbook, {sheet, first, filter.col}, Value(), {});
    // Needed only when empty cells fail, and the buffer is reused from one filter to the next.
    if (!empty_passes) stored_passes.resize(count);
    std::optional<AsciiTicked> ticked;
    // The table points into `filter.lowered`, which stays untouched while the tasks read it.
    if (std::holds_alternative<ValuesFilter>(*filter.filter)) ticked.emplace(filter.lowered);
    // Each task clears, judges and joins its own rows: the joining is then not a serial pass
    // over every row after the judging.
    pool.run(parts, [&](std::size_t part) {
      // The end of one part is the beginning of the next, so the parts cover the rows without gap
      // or overlap and the tasks can write to the shared buffers without locking. No part is
      // empty, which keeps `end - 1` from falling below `begin`.
      const std::size_t begin = count * part / parts, end = count * (part + 1) / parts;
      const auto from = static_cast<std::uint32_t>(first + begin);
      const auto to = static_cast<std::uint32_t>(first + end - 1);
      // Rows without a stored cell pass here and need no change, so only failing cells have to be
      // written, straight into the result.
      if (empty_passes) {
        judge_stored(workbook, sheet, filter, ticked ? &*ticked : nullptr, first, from, to, true,
                     passes.data());
        return;
      }
      // The visit does not reach rows without a stored cell; this leaves them at 0, which is the
      // verdict for an empty cell in this case. It also wipes what the previous filter left.
      std::fill(stored_passes.begin() + begin, stored_passes.begin() + end, 0);
      judge_stored(workbook, sheet, filter, ticked ? &*ticked : nullptr, first, from, to, false,
                   stored_passes.data());
      join_passes(std::span(passes).subspan(begin, end - begin),
                  std::span(stored_passes).subspan(begin, end - begin));
    });
  }
  return passes;
}

const std::optional<AutoFilter>& sheet_auto_filter(const Workbook& workbook, SheetId sheet) {
  return workbook.sheet_model(sheet).auto_filter;
}

const std::optional<SortState>& sheet_sort_state(const Workbook& workbook, SheetId sheet) {
  return workbook.sheet_model(sheet).sort_state;
}

namespace {

bool rect_is_valid(std::uint32_t r0, std::uint32_t c0, std::uint32_t r1, std::uint32_t c1) {
  // The corners are inclusive, so a single cell is valid. Being unsigned, they need no test
  // against zero.
  return r1 >= r0 && c1 <= kLastCol && r1 <= kLastRow && c1 >= c0;
}

void empty_texts_last(std::vector<std::string>& values) {
  // The other values keep the order they were given in.
  std::stable_partition(values.begin(), values.end(), [](const std::string& v) { return !v.empty(); });
}

void sort_filter_columns(std::vector<FilterColumn>& columns) {
  // Stable, so that of several entries for one column the first given stays first, which is the
  // one set_filter_state keeps.
  std::stable_sort(columns.begin(), columns.end(),
                   [](const FilterColumn& a, const FilterColumn& b) { return a.col < b.col; });
}

}  // namespace

// Checks and tidies a filter and stores it on the sheet; no value removes the stored filter. All
// tests come before the sheet is touched, so an invalid filter leaves the old one in place. The
// rows stay as they are until the filter is applied.
std::expected<void, ModelError> set_filter_state(Workbook& workbook, SheetId sheet,
                                                 std::optional<AutoFilter> filter) {
  if (filter) {
    if (!rect_is_valid(filter->r0, filter->c0, filter->r1, filter->c1)) {
      return std::unexpected(ModelError::invalid_range());
    }
    for (const FilterColumn& column : filter->columns)
      if (column.col < filter->c0 || column.col > filter->c1) return std::unexpected(ModelError::invalid_range());
    sort_filter_columns(filter->columns);
    // `unique` drops only neighbours, which is why the columns are sorted first. Entries for
    // columns 3, 1 and 3 end as 1 and 3, with the first of the two for 3.
    filter->columns.erase(
        std::unique(filter->columns.begin(), filter->columns.end(),
                    [](const FilterColumn& a, const FilterColumn& b) { return a.col == b.col; }),
        filter->columns.end());
    for (FilterColumn& column : filter->columns) {
      if (auto* values = std::get_if<ValuesFilter>(&column.filter)) empty_texts_last(values->values);
      if (auto* groups = std::get_if<DateGroupsFilter>(&column.filter)) empty_texts_last(groups->values);
    }
  }
  // The sheet is asked for write access only now, and the filter is moved in after that has
  // succeeded.
  auto model = workbook.sheet_model_mut(sheet);
  if (!model) return std::unexpected(model.error());
  (*model)->auto_filter = std::move(filter);
  return {};
}

// Stores what a sort was, or clears it when there is no value; no rows are moved here. The order
// of the keys is kept as given, as it ranks them.
std::expected<void, ModelError> set_sort_state(Workbook& workbook, SheetId sheet,
                                               std::optional<SortState> state) {
  if (state) {
    if (!rect_is_valid(state->r0, state->c0, state->r1, state->c1)) {
      return std::unexpected(ModelError::invalid_range());
    }
    for (const SortKey& key : state->keys) {
      // When columns are sorted, a key names a row, as in line_sort_keys, so it has to lie between
      // the top and bottom rows of the range.
      const bool inside = state->column_sort ? key.col >= state->r0 && key.col <= state->r1
                                             : key.col >= state->c0 && key.col <= state->c1;
      if (!inside) return std::unexpected(ModelError::invalid_range());
    }
  }
  auto model = workbook.sheet_model_mut(sheet);
  if (!model) return std::unexpected(model.error());
  (*model)->sort_state = std::move(state);
  return {};
}

// Replaces the filter of one column, or removes it when none is given, and leaves those of the
// other columns. Which rows are hidden changes only with a later reapply_auto_filter.
std::expected<void, ModelError> set_filter_column(Workbook& workbook, SheetId sheet,
                                                  std::uint32_t col, std::optional<Filter> filter) {
  const auto& stored = sheet_auto_filter(workbook, sheet);
  if (!stored) return fail(ModelErrorKind::NoAutoFilter);
  if (col < stored->c0 || col > stored->c1) return std::unexpected(ModelError::invalid_range());
  // `stored` refers to the sheet's own filter, so the edit is made on a copy and goes through the
  // checks of set_filter_state.
  AutoFilter copy = *stored;
  // The old entry has to go first: of two entries for a column set_filter_state keeps the earlier,
  // which would be the old one.
  std::erase_if(copy.columns, [&](const FilterColumn& column) { return column.col == col; });
  if (filter) copy.columns.push_back({col, std::move(*filter)});
  return set_filter_state(workbook, sheet, std::move(copy));
}

std::expected<void, ModelError> set_table_filter_column(Workbook& workbook, SheetId sheet,
                                                        std::uint32_t table_id, std::uint32_t col,
                                                        std::optional<Filter> filter) {
  // All tables of the sheet are copied, the one is edited and the whole list is handed back, so an
  // early return leaves the sheet's tables unchanged.
  std::vector<Table> tables = workbook.sheet_model(sheet).tables;
  const auto table = std::find_if(tables.begin(), tables.end(),
                                  [&](const Table& t) { return t.id == table_id; });
  if (table == tables.end()) {
    return std::unexpected(ModelError::with_id(ModelErrorKind::UnknownTable, table_id));
  }
  if (!table->auto_filter) return fail(ModelErrorKind::NoAutoFilter);
  AutoFilter& own = *table->auto_filter;
  if (col < own.c0 || col > own.c1) return std::unexpected(ModelError::invalid_range());
  std::erase_if(own.columns, [&](const FilterColumn& column) { return column.col == col; });
  if (filter) {
    own.columns.push_back({col, std::move(*filter)});
    // This path does not go through set_filter_state, so the columns are put in order here.
    sort_filter_columns(own.columns);
  }
  auto stored = set_sheet_tables(workbook, sheet, std::move(tables));
  if (!stored) return std::unexpected(stored.error());
  return {};
}

// Writes the row records and reports, for each stretch of rows, the record before and after along
// with the changed cells. The report is built first, because the old records are gone once the
// write has been made.
std::expected<FilterOutcome, ModelError> apply_row_changes(Workbook& workbook, SheetId sheet,
                                                           std::span<const RowRun> runs) {
  if (!workbook.is_live(sheet)) return std::unexpected(ModelError::unknown_sheet(sheet));
  FilterOutcome out;
  // A run meets rows of several records before the change: each stretch keeps its own.
  const RowRuns& records = workbook.sheet_model(sheet).rows();
  for (const RowRun& run : runs) {
    RowInfo after = run.info;
    // A row cannot be filtered without being hidden, so the flag is dropped from the report for a
    // visible row.
    after.filtered = after.filtered && after.hidden;
    records.for_each_stretch(
        run.first, run.last, [&](std::uint32_t from, std::uint32_t to, const RowInfo& before) {
          RowChange* back = out.changes.empty() ? nullptr : &out.changes.back();
          // Neighbouring stretches with equal records on both sides are joined: 5 to 9 and 10 to
          // 12 become 5 to 12. The sum is taken in 64 bits, so the largest row number does not
          // wrap to 0.
          if (back && std::uint64_t{back->last} + 1 == from && back->before == before &&
              back->after == after) {
            back->last = to;
          } else {
            out.changes.push_back({from, to, before, after});
          }
        });
  }
  workbook.begin_change_tracking();
  auto stored = workbook.set_row_runs(sheet, runs);
  // Taken before the result of the write is checked, so that the tracking begun above is followed
  // by a take on failure too.
  out.recalc = workbook.take_changed_cells();
  if (!stored) return std::unexpected(std::move(stored.error()));
  return out;
}

// Judges the rows under the header and hides or shows them, touching only rows whose record would
// change. The filter must not be the one stored in the sheet, hence the copies made by the
// reapplying functions.
std::expected<FilterOutcome, ModelError> apply_filter(Workbook& workbook, SheetId sheet,
                                                      const AutoFilter& filter) {
  if (!workbook.is_live(sheet)) return std::unexpected(ModelError::unknown_sheet(sheet));
  const std::vector<PreparedFilter> prepared = prepare_filter_columns(workbook, sheet, filter);
  const auto [first, last] = filter_data_rows(workbook, sheet, filter);
  const std::vector<std::uint8_t> passes =
      rows_passing(workbook, sheet, prepared, first, last, std::nullopt);
  std::vector<RowRun> changes;
  const auto add = [&](std::uint32_t from, std::uint32_t to, const RowInfo& after) {
    // Runs arrive in row order, so comparing with the last one is enough to join those that touch
    // and end in the same record.
    if (!changes.empty() && std::uint64_t{changes.back().last} + 1 == from &&
        changes.back().info == after) {
      changes.back().last = to;
    } else {
      changes.push_back({from, to, after});
    }
  };
  // Each stretch of one row record, cut where the outcome changes: the work goes by runs of
  // rows, not by rows. The outcomes are 0 or 1, so the end of a run is a byte search.
  workbook.sheet_model(sheet).rows().for_each_stretch(
      first, last, [&](std::uint32_t from, std::uint32_t to, const RowInfo& before) {
        // The two records a row can end in. A visible row that fails becomes hidden and filtered,
        // and a filtered row that passes becomes visible. A row hidden by hand, that is hidden but
        // not filtered, equals both records, so the filter neither shows it nor claims it as its
        // own.
        RowInfo shown = before;
        shown.hidden = before.hidden && !before.filtered;
        shown.filtered = false;
        RowInfo hidden = before;
        hidden.hidden = true;
        hidden.filtered = before.filtered || !before.hidden;
        const bool shows = shown != before, hides = hidden != before;
        // True for rows hidden by hand: neither verdict would change them, so their outcomes are
        // not even scanned.
        if (!shows && !hides) return;
        const std::uint8_t* outcome = passes.data() + (from - first);
        const std::uint8_t* const end = passes.data() + (std::size_t{to} - first + 1);
        while (outcome < end) {
          const bool passed = *outcome != 0;
          // Looks for the first byte of the opposite verdict. Outcomes 1 1 0 0 1 from row 10 on
          // give the runs 10 to 11, 12 to 13 and 14 alone.
          const void* next =
              std::memchr(outcome, passed ? 0 : 1, static_cast<std::size_t>(end - outcome));
          const std::uint8_t* stop = next ? static_cast<const std::uint8_t*>(next) : end;
          const auto row = static_cast<std::uint32_t>(first + (outcome - passes.data()));
          if (passed ? shows : hides)
            add(row, static_cast<std::uint32_t>(row + (stop - outcome) - 1),
                passed ? shown : hidden);
          outcome = stop;
        }
      });
  return apply_row_changes(workbook, sheet, changes);
}

std::expected<FilterOutcome, ModelError> reapply_auto_filter(Workbook& workbook, SheetId sheet) {
  if (!workbook.is_live(sheet)) return std::unexpected(ModelError::unknown_sheet(sheet));
  const auto& stored = sheet_auto_filter(workbook, sheet);
  if (!stored) return fail(ModelErrorKind::NoAutoFilter);
  // A copy, as `stored` refers into the sheet whose rows are about to change, and the prepared
  // filters hold pointers into the filter they are given.
  const AutoFilter copy = *stored;
  return apply_filter(workbook, sheet, copy);
}

// Applies the table's own filter again over the table's filter range. The sheet's auto filter is
// separate and is not consulted.
std::expected<FilterOutcome, ModelError> reapply_table_filter(Workbook& workbook, SheetId sheet,
                                                              std::uint32_t table_id) {
  const auto& tables = workbook.sheet_model(sheet).tables;
  const auto table = std::find_if(tables.begin(), tables.end(),
                                  [&](const Table& t) { return t.id == table_id; });
  if (table == tables.end()) {
    return std::unexpected(ModelError::with_id(ModelErrorKind::UnknownTable, table_id));
  }
  if (!table->auto_filter) return fail(ModelErrorKind::NoAutoFilter);
  const AutoFilter copy = *table->auto_filter;
  return apply_filter(workbook, sheet, copy);
}

// Shows the rows of an inclusive span that a filter has hidden, without judging them. The stored
// filter stays, so applying it again hides them again.
std::expected<FilterOutcome, ModelError> unfilter_rows(Workbook& workbook, SheetId sheet,
                                                       std::uint32_t first_row,
                                                       std::uint32_t last_row) {
  if (!workbook.is_live(sheet)) return std::unexpected(ModelError::unknown_sheet(sheet));
  std::vector<RowRun> changes;
  const auto& rows = workbook.sheet_model(sheet).rows();
  for (auto it = rows.first_reaching(first_row); it != rows.runs().end() && it->first <= last_row;
       ++it) {
    // Rows hidden by hand lack the filtered flag and stay hidden.
    if (!it->second.value.filtered) continue;
    RowInfo after = it->second.value;
    after.hidden = false;
    after.filtered = false;
    // Runs may stick out of the span and are cut to it: a filtered run 5 to 20 with a span of 10
    // to 15 changes only 10 to 15. The runs are collected first, because writing would disturb the
    // records being walked.
    changes.push_back({std::max(it->first, first_row), std::min(it->second.last, last_row), after});
  }
  return apply_row_changes(workbook, sheet, changes);
}

// Grows the auto filter by one row when data is entered directly beneath it, and tells whether it
// did. It reads the cell's value, so it has to be called after the input is stored. A sheet that
// is not live gives false, not an error.
std::expected<bool, ModelError> extend_auto_filter_for_input(Workbook& workbook, SheetId sheet,
                                                             std::uint32_t row, std::uint32_t col) {
  if (!workbook.is_live(sheet)) return false;
  const auto& stored = sheet_auto_filter(workbook, sheet);
  // With a filter ending at row 20 only an input in row 21 counts; row 22 would leave a gap. The
  // test against kLastRow keeps the range on the sheet.
  if (!stored || stored->r1 >= kLastRow || row != stored->r1 + 1) return false;
  if (col < stored->c0 || col > stored->c1) return false;
  if (workbook.cell_value_at({sheet, row, col}).is_empty()) return false;
  AutoFilter grown = *stored;
  grown.r1 = row;
  if (auto set = set_filter_state(workbook, sheet, std::move(grown)); !set) {
    return std::unexpected(set.error());
  }
  return true;
}

// Sorts out which rows are hidden by the filter and which by hand. A row marked as filtered that
// passes the filters cannot owe its hiding to them, so it loses the filtered mark and stays
// hidden. A later apply_filter then leaves it alone, while failing rows remain the filter's to
// show.
std::expected<void, ModelError> reconcile_imported_filter_rows(Workbook& workbook, SheetId sheet) {
  if (!workbook.is_live(sheet)) return std::unexpected(ModelError::unknown_sheet(sheet));
  const auto& stored = sheet_auto_filter(workbook, sheet);
  // Without column filters no row could fail, so there is nothing to tell the marks apart by.
  if (!stored || stored->columns.empty()) return {};
  const AutoFilter filter = *stored;
  const std::vector<PreparedFilter> prepared = prepare_filter_columns(workbook, sheet, filter);
  const auto [first, last] = filter_data_rows(workbook, sheet, filter);
  CellFormatCache formats;
  std::vector<RowRun> changes;
  const auto& rows = workbook.sheet_model(sheet).rows();
  for (auto it = rows.first_reaching(first); it != rows.runs().end() && it->first <= last; ++it) {
    if (!it->second.value.hidden || !it->second.value.filtered) continue;
    RowInfo after = it->second.value;
    after.filtered = false;
    const std::uint32_t end = std::min(it->second.last, last);
    // Passing rows can lie anywhere within a run of one record, so each row is judged on its own,
    // starting where both the run and the filter's rows have begun.
    for (std::uint32_t row = std::max(it->first, first); row <= end; ++row) {
      if (row_passes_filters(workbook, sheet, prepared, row, std::nullopt, formats))
        append_record_run(changes, row, row, after);
    }
  }
  if (auto applied = apply_row_changes(workbook, sheet, changes); !applied) {
    return std::unexpected(applied.error());
  }
  return {};
}

// Values that cannot be compared satisfy no operator, not even "not equal". The second bound is
// needed only for the two "between" operators, which fail without it.
bool value_satisfies_operator(CfOperator op, const Value& value, const Value& first,
                              const std::optional<Value>& second) {
  const auto to_first = formula::compare_values(value, first);
  if (!to_first) return false;
  switch (op) {
    case CfOperator::Equal: return *to_first == 0;
    case CfOperator::NotEqual: return *to_first != 0;
    case CfOperator::GreaterThan: return *to_first > 0;
    case CfOperator::LessThan: return *to_first < 0;
    case CfOperator::GreaterThanOrEqual: return !(*to_first < 0);
    case CfOperator::LessThanOrEqual: return !(*to_first > 0);
    case CfOperator::Between:
    case CfOperator::NotBetween: {
      if (!second) return false;
      const auto to_second = formula::compare_values(value, *second);
      const auto bounds = formula::compare_values(first, *second);
      if (!to_second || !bounds) return false;
      // The bounds may come in either order. For the value 5 between 10 and 1, the bounds count as
      // swapped, so 5 is held against 1 as the low and 10 as the high end, and lies inside. Both
      // ends are included.
      const bool swapped = *bounds > 0;
      const auto& to_low = swapped ? *to_second : *to_first;
      const auto& to_high = swapped ? *to_first : *to_second;
      const bool inside = to_low >= 0 && to_high <= 0;
      return op == CfOperator::Between ? inside : !inside;
    }
  }
  return false;
}

namespace {

// A list entry while it is built: its sort value orders it and is dropped afterwards.
template <typename Entry>
struct Listed {
  Entry entry;
  SortKeyValue key;
};

template <typename Entry, typename Text>
void sort_listed(std::vector<Listed<Entry>>& entries, Text text_of) {
  std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
    // The sort value decides first and the text breaks ties, for example between one number shown
    // in two formats. Entries equal in both keep the order in which they were met.
    const auto order = compare_sort_values(a.key, b.key, true, false);
    if (order != 0) return order < 0;
    return compare_text_for_sort(text_of(a.entry), text_of(b.entry), false) < 0;
  });
}

SortKeyValue list_key(const Value& value, std::string_view display) {
  // What shows nothing sorts as blank, even when a value lies behind it, such as a number whose
  // format hides it.
  return display.empty() ? SortKeyValue(BlankKey{}) : to_sort_value(value, SortDataKind::Auto);
}

// Null when the sheet has no table of that id. The pointer leads into the sheet's own list and is
// good only until the tables change.
const Table* find_table(const Workbook& workbook, SheetId sheet, std::uint32_t table_id) {
  for (const Table& table : workbook.sheet_model(sheet).tables)
    if (table.id == table_id) return &table;
  return nullptr;
}

}  // namespace

// The distinct display texts of a column, with the number of rows showing each. Texts that differ
// only in case share an entry, which keeps the spelling, value and date met first. Only rows that
// pass the filters of the other columns are counted.
std::expected<std::vector<FilterValue>, ModelError> filter_values(const Workbook& workbook,
                                                                  SheetId sheet,
                                                                  const AutoFilter& filter,
                                                                  std::uint32_t col) {
  if (col < filter.c0 || col > filter.c1) return std::unexpected(ModelError::invalid_range());
  const std::vector<PreparedFilter> prepared = prepare_filter_columns(workbook, sheet, filter);
  const auto last_used = last_used_row(workbook, sheet);
  if (!last_used) return std::vector<FilterValue>{};
  const std::uint32_t first = filter.r0 + 1;
  const std::uint32_t last = std::min(filter.r1, *last_used);
  if (filter.r0 >= last) return std::vector<FilterValue>{};
  // The column's own filter is skipped; otherwise values unticked earlier would vanish from the
  // list and could not be ticked again.
  const std::vector<std::uint8_t> passes = rows_passing(workbook, sheet, prepared, first, last, col);
  std::vector<Listed<FilterValue>> entries;
  std::unordered_map<std::string, std::size_t> positions;  // by the lower-cased text
  const auto entry_of = [&](std::string display, const Value& value,
                            std::optional<formula::CivilDate> date) {
    // The index is the place the new entry is about to take, so the push below must follow each
    // insertion.
    auto [found, inserted] = positions.try_emplace(lower_each_char(display), entries.size());
    if (inserted) {
      // Made before the display text is moved into the entry, since it still reads it.
      SortKeyValue key = list_key(value, display);
      entries.push_back({{std::move(display), 0, date}, std::move(key)});
    }
    return found->second;
  };
  // The rows before `next` are counted; those without a stored cell count as one empty text.
  std::uint64_t next = first;
  const auto count_empty_until = [&](std::uint64_t end) {
    std::size_t empty = 0;
    for (; next < end; ++next)
      empty += passes[next - first];
    // The entry is created only when a passing row is empty, so the list never shows an empty text
    // with a count of 0.
    if (empty > 0) entries[entry_of({}, Value(), std::nullopt)].entry.count += empty;
  };
  FormatWalk formats_at(workbook, sheet, col);
  PerValue<std::size_t> seen;
  CellFormatCache formats;
  workbook.engine.visit_column(
      sheet, col, first, last, [&](std::uint32_t row, const formula::ColumnCell& cell) {
        // The visit yields stored cells only, so the gap before each one is settled first. For
        // rows 2 to 6 with cells in 3 and 5, rows 2 and 4 are counted here and row 6 after the
        // visit.
        count_empty_until(row);
        // Moved on before the test for passing, so a rejected row is not taken for an empty one at
        // the next gap.
        next = std::uint64_t{row} + 1;
        if (!passes[row - first]) return;
        const std::optional<std::string>& format = formats_at.at(row);
        // The cache holds the index of the entry, so a value met again under the same format needs
        // neither formatting nor a look-up by text.
        const std::size_t entry = seen.of(cell, format, [&](const Value& value) {
          return entry_of(display_text(value, format, formats), value,
                          cell_date_parts(workbook, {sheet, row, col}, value));
        });
        ++entries[entry].entry.count;
      });
  count_empty_until(std::uint64_t{last} + 1);
  // Only after the counting is done, because sorting makes the indexes in `positions` and `seen`
  // invalid.
  sort_listed(entries, [](const FilterValue& v) -> std::string_view { return v.display; });
  std::vector<FilterValue> out;
  out.reserve(entries.size());
  for (auto& listed : entries)
    out.push_back(std::move(listed.entry));
  return out;
}

std::expected<std::vector<FilterValue>, ModelError> auto_filter_values(const Workbook& workbook,
                                                                       SheetId sheet,
                                                                       std::uint32_t col) {
  const auto& stored = sheet_auto_filter(workbook, sheet);
  if (!stored) return fail(ModelErrorKind::NoAutoFilter);
  return filter_values(workbook, sheet, *stored, col);
}

std::expected<std::vector<FilterValue>, ModelError> table_filter_values(const Workbook& workbook,
                                                                        SheetId sheet,
                                                                        std::uint32_t table_id,
                                                                        std::uint32_t col) {
  const Table* table = find_table(workbook, sheet, table_id);
  if (!table) return std::unexpected(ModelError::with_id(ModelErrorKind::UnknownTable, table_id));
  if (!table->auto_filter) return fail(ModelErrorKind::NoAutoFilter);
  return filter_values(workbook, sheet, *table->auto_filter, col);
}

// The distinct texts of a table column, each with two flags: whether the column's own filters let
// it through and whether the other columns' filters leave a row that shows it. Unlike
// filter_values it also lists items whose rows are all filtered out. An unknown table gives an
// empty list.
std::vector<SlicerItem> slicer_items(const Workbook& workbook, SheetId sheet,
                                     std::uint32_t table_id, std::uint32_t col) {
  const Table* table = find_table(workbook, sheet, table_id);
  if (!table) return {};
  const std::uint32_t first = table->r0 + (table->header_row ? 1 : 0);
  // The totals row is not data. The test for zero keeps the unsigned subtraction from wrapping.
  const std::uint32_t last = table->totals_row ? (table->r1 == 0 ? 0 : table->r1 - 1) : table->r1;
  const auto last_used = last_used_row(workbook, sheet);
  // Stops at the last used row, but covers at least the first data row if the table has one: data
  // rows 1 to 10 on a sheet used down to row 4 give 1 to 4, and a table with no data gives one
  // empty item.
  const std::uint32_t end = std::min(last, last_used ? std::max(first, *last_used) : first);
  std::vector<PreparedFilter> own, others;
  if (table->auto_filter) {
    // Parted so that the two flags can be judged separately; one pass over all filters together
    // could not tell which of them rejected a row.
    for (PreparedFilter& prepared : prepare_filter_columns(workbook, sheet, *table->auto_filter))
      (prepared.col == col ? own : others).push_back(std::move(prepared));
  }
  std::vector<Listed<SlicerItem>> entries;
  if (first > end) return {};
  // An item is selected when a row showing it passes the column's own filters, and has data
  // when a row showing it passes the others.
  const std::vector<std::uint8_t> selected = rows_passing(workbook, sheet, own, first, end, std::nullopt);
  const std::vector<std::uint8_t> has_data = rows_passing(workbook, sheet, others, first, end, std::nullopt);
  std::unordered_map<std::string, std::size_t> positions;  // by the lower-cased text
  const auto entry_of = [&](std::string display, const Value& value) {
    auto [found, inserted] = positions.try_emplace(lower_each_char(display), entries.size());
    if (inserted) {
      SortKeyValue key = list_key(value, display);
      entries.push_back({{std::move(display), false, false}, std::move(key)});
    }
    return found->second;
  };
  const auto mark = [&](std::size_t entry, std::uint64_t row) {
    SlicerItem& item = entries[entry].entry;
    // One passing row is enough, so the flags only ever turn on. The two may be satisfied by
    // different rows.
    item.selected = item.selected || selected[row - first];
    item.has_data = item.has_data || has_data[row - first];
  };
  // The rows before `next` are marked; those without a stored cell show the empty item.
  std::uint64_t next = first;
  std::optional<std::size_t> empty;
  const auto mark_empty_until = [&](std::uint64_t stop) {
    for (; next < stop; ++next) {
      // Looked up once for all gaps, and not at all when no row is without a stored cell.
      if (!empty) empty = entry_of({}, Value());
      mark(*empty, next);
    }
  };
  FormatWalk formats_at(workbook, sheet, col);
  PerValue<std::size_t> seen;
  CellFormatCache formats;
  workbook.engine.visit_column(
      sheet, col, first, end, [&](std::uint32_t row, const formula::ColumnCell& cell) {
        mark_empty_until(row);
        next = std::uint64_t{row} + 1;
        const std::optional<std::string>& format = formats_at.at(row);
        mark(seen.of(cell, format,
                     [&](const Value& value) {
                       return entry_of(display_text(value, format, formats), value);
                     }),
             row);
      });
  // The rows after the last stored cell, which the visit has no call for.
  mark_empty_until(std::uint64_t{end} + 1);
  sort_listed(entries, [](const SlicerItem& item) -> std::string_view { return item.name; });
  std::vector<SlicerItem> out;
  out.reserve(entries.size());
  for (auto& listed : entries)
    out.push_back(std::move(listed.entry));
  return out;
}

// The distinct fills, fonts and icons along one line of the range, in the order met: row `line`
// when `across` is set, else column `line`. The line stops at the used extent. An absent colour is
// listed like any other, so a cell without a fill adds a "no fill" entry.
LineColors line_colors(const Workbook& workbook, const SheetRect& range, std::uint32_t line,
                       bool across) {
  const auto extent = workbook.used_extent(range.sheet);
  const std::uint32_t first = across ? range.c0 : range.r0;
  // On a sheet without a used extent the bound is 0, so at most the cell at index 0 is looked at.
  const std::uint32_t bound = extent ? (across ? extent->second : extent->first) : 0;
  const std::uint32_t last = std::min(across ? range.c1 : range.r1, bound);
  const CfShownByCell cf = cf_results_by_cell(workbook, range);
  LineColors out;
  const auto add_color = [](std::vector<std::optional<Color>>& list, const std::optional<Color>& c) {
    // Compared by colours_equal, so a theme colour and a literal of the same RGB appear once,
    // under the form met first.
    if (std::none_of(list.begin(), list.end(), [&](const auto& seen) { return colors_equal(seen, c); }))
      list.push_back(c);
  };
  for (std::uint64_t at = first; at <= last; ++at) {
    const auto index = static_cast<std::uint32_t>(at);
    const CellRef cell = across ? CellRef{range.sheet, line, index} : CellRef{range.sheet, index, line};
    const auto found = cf.find(formula::pack_position(cell.row, cell.col));
    const EffectiveColors colors =
        effective_cell_colors(workbook, cell, found == cf.end() ? nullptr : &found->second);
    add_color(out.fills, colors.fill);
    add_color(out.fonts, colors.font);
    if (colors.icon && std::find(out.icons.begin(), out.icons.end(), *colors.icon) == out.icons.end())
      out.icons.push_back(*colors.icon);
  }
  return out;
}

// Combines the values gathered for one result cell, or gives none when there are no values at all.
// Texts, logicals, errors and empty values take no part in the arithmetic; only `count` looks
// beyond numbers.
std::optional<formula::Value> consolidate_aggregate(AggFunc function,
                                                    std::span<const formula::Value> values) {
  using formula::Value;
  if (values.empty()) return std::nullopt;
  std::vector<double> numbers;
  std::size_t non_empty = 0;
  for (const Value& value : values) {
    if (value.is_number()) numbers.push_back(value.number());
    if (!value.is_empty()) ++non_empty;
  }
  const double n = static_cast<double>(numbers.size());
  double sum = 0;
  for (const double x : numbers)
    sum += x;
  auto variance = [&](bool sample) -> std::optional<double> {
    // A sample divides by n - 1 and needs two numbers, while the population form needs one. For 2
    // and 4 the squares add up to 2, giving 2 for the sample and 1 for the population. No result
    // here becomes #DIV/0! below.
    if (numbers.empty() || (sample && numbers.size() == 1)) return std::nullopt;
    const double mean = sum / n;
    double squares = 0;
    for (const double x : numbers)
      squares += (x - mean) * (x - mean);
    return squares / (sample ? n - 1 : n);
  };
  const Value div0 = Value(formula::ErrorKind::Div0);
  switch (function) {
    case AggFunc::count:
      // Counts whatever is not empty, so 3, "x" and an empty value give 2, while `count_nums`
      // gives 1.
      return Value(static_cast<double>(non_empty));
    case AggFunc::count_nums:
      return Value(n);
    case AggFunc::average:
      return numbers.empty() ? div0 : Value(sum / n);
    case AggFunc::max:
      // Without numbers the maximum, minimum and product are 0, but the average is #DIV/0!.
      return Value(numbers.empty() ? 0 : *std::max_element(numbers.begin(), numbers.end()));
    case AggFunc::min:
      return Value(numbers.empty() ? 0 : *std::min_element(numbers.begin(), numbers.end()));
    case AggFunc::product: {
      if (numbers.empty()) return Value(0);
      double product = 1;
      for (const double x : numbers)
        product *= x;
      return Value(product);
    }
    case AggFunc::std_dev:
    case AggFunc::std_dev_p: {
      const auto v = variance(function == AggFunc::std_dev);
      return v ? Value(std::sqrt(*v)) : div0;
    }
    case AggFunc::var:
    case AggFunc::var_p: {
      const auto v = variance(function == AggFunc::var);
      return v ? Value(*v) : div0;
    }
    case AggFunc::distinct_count:
      return numbers.empty() ? div0 : Value(sum);
    case AggFunc::sum:
      break;
  }
  return Value(sum);
}

// The text that would enter the value into a cell. A text gets a leading apostrophe, which marks
// it as text in a spreadsheet, so that "12" does not come back as a number. An array has no such
// text and gives an empty one.
std::string result_input_text(const formula::Value& value) {
  if (value.is_number()) return formula::number_to_text(value.number());
  if (value.is_text()) return "'" + value.as_text();
  if (value.is_array()) return {};
  return value_to_input_text(value);
}

// The index of a label regardless of case, added at the end if it is new. "North", "South",
// "NORTH" give 0, 1, 0, and the first spelling is kept. The map and the list must grow together,
// as the new index is the list's size before the label is added.
std::size_t label_index_ci(LabelList& list, std::string_view label) {
  auto [at, fresh] = list.by_lowered.try_emplace(lower_each_char(label), list.labels.size());
  if (fresh) list.labels.emplace_back(label);
  return at->second;
}

}  // namespace norva::model
