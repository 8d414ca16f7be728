#pragma once
// Sort and filter over the workbook: the cell facts filters judge (display text, date parts,
// shown colours), prepared filters and the row test, applying filters to row flags, the range
// sort, the value lists of filter drop-downs and slicers, line colours, and the services kept
// beside them (current region, the operator test of rules); and the reduction, result text and
// label matching of consolidation.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "norva/engine_formula/functions/datetime.hpp"
#include "norva/model_sheet/display.hpp"
#include "norva/model_sheet/error.hpp"
#include "norva/model_sheet/placed_values.hpp"
#include "norva/model_sheet/pivot/records.hpp"
#include "norva/model_sheet/rules.hpp"
#include "norva/model_sheet/shift.hpp"
#include "norva/model_sheet/sortfilter.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::model {

using formula::CellRef;
using formula::SheetId;
using formula::SheetRect;

using IconRef = std::pair<std::uint8_t, std::uint8_t>;  // icon set, icon index

// What the conditional formats that apply to one cell show, as colour keys and filters read it.
struct CfShown {
  std::optional<Color> fill;   // the differential format's fill colour
  std::optional<Color> font;   // the differential format's font colour; automatic means none
  std::optional<Color> scale;  // a colour scale's colour
  std::optional<IconRef> icon;
  friend bool operator==(const CfShown&, const CfShown&) = default;
};
// Keyed by `formula::pack_position(row, col)`.
using CfShownByCell = std::unordered_map<std::uint64_t, CfShown>;

// What the sheet's conditional formats show over the range; cells they leave alone are absent.
CfShownByCell cf_results_by_cell(const Workbook& workbook, const SheetRect& range);

struct EffectiveColors {
  std::optional<Color> fill;
  std::optional<Color> font;
  std::optional<IconRef> icon;
  friend bool operator==(const EffectiveColors&, const EffectiveColors&) = default;
};

// The display text of the computed value under the cell's effective number format.
std::string cell_display_text(const Workbook& workbook, const CellRef& cell);
std::string cell_display_text(const Workbook& workbook, const CellRef& cell,
                              const formula::Value& value, CellFormatCache& formats);
// Only numbers under a date or time format have them.
std::optional<formula::CivilDate> cell_date_parts(const Workbook& workbook, const CellRef& cell,
                                                  const formula::Value& value);
EffectiveColors effective_cell_colors(const Workbook& workbook, const CellRef& cell,
                                      const CfShown* cf);
// Absent and automatic colours equal each other only; others by RGB in the default theme.
bool colors_equal(const std::optional<Color>& a, const std::optional<Color>& b);
// The sort key values of one line (a row, or a column when `by_columns`) for each key in order:
// values through `sort_key_of_value`, colour and icon keys 0 when the cell shows the key's colour
// or icon (its conditional formats from `cf` when given) and 1 otherwise.
std::vector<SortKeyValue> line_sort_keys(const Workbook& workbook, SheetId sheet,
                                         std::uint32_t line, std::span<const SortKey> keys,
                                         bool by_columns, const CfShownByCell* cf);
// "~" before every "*", "?" and "~": the text as a wildcard pattern that matches it literally.
std::string escape_wildcards(std::string_view text);
// The filter columns that remain after a line edit, in their order, with their new indices: a
// column on a deleted line, or pushed past the last one, is dropped.
std::vector<FilterColumn> shift_filter_columns(std::vector<FilterColumn> columns,
                                               const LineEdit& edit);
Rgb color_to_rgb(const Color& color, const ThemeColors& theme);

// One filter column made ready for judging many rows.
struct PreparedFilter {
  std::uint32_t col = 0;
  const Filter* filter = nullptr;     // the filter it was made from, which must outlive it
  std::vector<std::string> lowered;   // values and date-group values, lower-cased
  std::optional<double> threshold;    // top10
  double mean = 0.0;                  // above and below average
  double day = 0.0;                   // today, yesterday, tomorrow
  CfShownByCell cf;                   // colour and icon filters
};

// (first, last); empty when first > last. Rows past the last used row count only while a
// filter has marked some of them.
std::pair<std::uint32_t, std::uint32_t> filter_data_rows(const Workbook& workbook, SheetId sheet,
                                                         const AutoFilter& filter);
std::vector<double> column_numbers(const Workbook& workbook, SheetId sheet, std::uint32_t col,
                                   std::uint32_t first_row, std::uint32_t last_row);
PreparedFilter prepare_filter(const FilterColumn& column, std::span<const double> numbers,
                              double now);
std::vector<PreparedFilter> prepare_filter_columns(const Workbook& workbook, SheetId sheet,
                                                   const AutoFilter& filter);
// Walking every stored cell of a sheet costs about this many look-ups of single positions.
inline constexpr std::size_t kStoredWalkPerLookup = 4;
// At most this many values are read ahead (12 bytes each, and 40 more for each stored one but a
// number); a larger block is read per cell.
inline constexpr std::size_t kColumnValuesMax = std::size_t{1} << 22;

// The values of some columns of a sheet over the rows first..last, read once: by one walk over
// the sheet's stored cells when they are a fair part of it, else by a look-up per cell.
class ColumnValues {
 public:
  ColumnValues(const Workbook& workbook, SheetId sheet, std::uint32_t first, std::uint32_t last,
               std::vector<std::uint32_t> cols);
  // The empty value where nothing is stored or outside what was read. The reference holds until
  // the next call.
  const formula::Value& at(std::uint32_t row, std::uint32_t col) const;
  // The number format of a cell as Workbook::cell_style_ref gives it; the row records are walked
  // alongside while rows are asked in ascending order.
  const std::optional<std::string>& number_format(std::uint32_t row, std::uint32_t col) const;

 private:
  const Workbook& workbook_;
  SheetId sheet_ = 0;
  std::uint32_t first_ = 0;
  std::size_t rows_ = 0;
  std::vector<std::uint32_t> cols_;
  PlacedValues values_;  // row by row; empty when read per cell
  mutable formula::Value looked_up_;
  mutable RowRuns::Cursor row_info_;
};

bool criterion_matches(const Criterion& criterion, const formula::Value& value,
                       std::string_view display);
bool filter_matches(const PreparedFilter& prepared, const Workbook& workbook, const CellRef& cell,
                    const formula::Value& value, std::string_view display);
bool row_passes_filters(const Workbook& workbook, SheetId sheet,
                        std::span<const PreparedFilter> prepared, std::uint32_t row,
                        std::optional<std::uint32_t> skip_col, CellFormatCache& formats);
// The same over values read before, which hold the row and the filters' columns.
bool row_passes_filters(const Workbook& workbook, SheetId sheet,
                        std::span<const PreparedFilter> prepared, std::uint32_t row,
                        std::optional<std::uint32_t> skip_col, CellFormatCache& formats,
                        const ColumnValues& values);

// Rows first..last that a change wrote, with the record they had before and the one after.
struct RowChange {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  RowInfo before;
  RowInfo after;
  friend bool operator==(const RowChange&, const RowChange&) = default;
};

struct FilterOutcome {
  std::vector<RowChange> changes;  // ascending and apart: the rows whose flags it wrote
  RecalcOutcome recalc;
};

// Whether each row of [first, last] passes every filter but the one of `skip_col`: each filter
// reads its column by one walk over the stored cells, judging each distinct value and number
// format once and the empty cells once; colour and icon filters are judged row by row.
std::vector<std::uint8_t> rows_passing(const Workbook& workbook, SheetId sheet,
                                       std::span<const PreparedFilter> prepared,
                                       std::uint32_t first, std::uint32_t last,
                                       std::optional<std::uint32_t> skip_col);

const std::optional<AutoFilter>& sheet_auto_filter(const Workbook& workbook, SheetId sheet);
const std::optional<SortState>& sheet_sort_state(const Workbook& workbook, SheetId sheet);
// Checks the range and columns, sorts the columns (the first of several for one column stays)
// and moves empty texts to the end of value lists. No filter clears it. Rows are not touched.
std::expected<void, ModelError> set_filter_state(Workbook& workbook, SheetId sheet,
                                                 std::optional<AutoFilter> filter);
std::expected<void, ModelError> set_sort_state(Workbook& workbook, SheetId sheet,
                                               std::optional<SortState> state);
std::expected<void, ModelError> set_filter_column(Workbook& workbook, SheetId sheet,
                                                  std::uint32_t col, std::optional<Filter> filter);
std::expected<void, ModelError> set_table_filter_column(Workbook& workbook, SheetId sheet,
                                                        std::uint32_t table_id, std::uint32_t col,
                                                        std::optional<Filter> filter);
// Rows that fail are hidden and marked; rows the filter had hidden that pass show again; rows
// the user hid stay hidden and unmarked.
std::expected<FilterOutcome, ModelError> apply_filter(Workbook& workbook, SheetId sheet,
                                                      const AutoFilter& filter);
std::expected<FilterOutcome, ModelError> reapply_auto_filter(Workbook& workbook, SheetId sheet);
std::expected<FilterOutcome, ModelError> reapply_table_filter(Workbook& workbook, SheetId sheet,
                                                              std::uint32_t table_id);
// Rows a filter hid show again; rows the user hid stay hidden.
std::expected<FilterOutcome, ModelError> unfilter_rows(Workbook& workbook, SheetId sheet,
                                                       std::uint32_t first_row,
                                                       std::uint32_t last_row);
// One change log, one write per run and one recalculation for the whole list, ascending and
// apart.
std::expected<FilterOutcome, ModelError> apply_row_changes(Workbook& workbook, SheetId sheet,
                                                           std::span<const RowRun> runs);
// Input just below the filter, inside its columns, makes that row part of it.
std::expected<bool, ModelError> extend_auto_filter_for_input(Workbook& workbook, SheetId sheet,
                                                             std::uint32_t row, std::uint32_t col);
// Rows a file marks filtered but that pass every column count as hidden by the user.
std::expected<void, ModelError> reconcile_imported_filter_rows(Workbook& workbook, SheetId sheet);

struct SortRequest {
  std::vector<SortKey> keys;
  bool has_header = false;
  bool case_sensitive = false;
  bool column_sort = false;
};

bool line_is_visible(const Workbook& workbook, SheetId sheet, std::uint32_t line,
                     bool column_sort);
std::vector<std::uint32_t> visible_lines(const Workbook& workbook, SheetId sheet,
                                         std::uint32_t first, std::uint32_t last,
                                         bool column_sort);
// (line before, line after) of each position whose line changed, ascending by position.
std::vector<std::pair<std::uint32_t, std::uint32_t>> moved_line_pairs(
    std::span<const std::uint32_t> lines, std::span<const std::uint32_t> permutation);
// Calls visit(line index, column index, value) for each value other than empty at a line of
// `lines` (ascending) and a column of `cols` (sheet rows and columns swapped when `by_columns`):
// by one pass over the sheet's stored cells when the block is a fair part of them, else by a
// look-up per cell.
void visit_line_values(const Workbook& workbook, SheetId sheet, std::span<const std::uint32_t> lines,
                       std::span<const std::uint32_t> cols, bool by_columns,
                       const std::function<void(std::size_t, std::size_t, const formula::Value&)>& visit);
bool auto_filter_contains_col(const AutoFilter& filter, std::uint32_t col);

// Lines moved as a sort moves them: line lines[order[i]] goes to lines[i], its cells from
// band_first to band_last.
struct LinePermutation {
  SheetId sheet = 0;
  bool by_columns = false;
  std::uint32_t band_first = 0;
  std::uint32_t band_last = 0;
  std::vector<std::uint32_t> lines;  // ascending
  std::vector<std::uint32_t> order;  // a permutation of 0..lines.size()-1
  friend bool operator==(const LinePermutation&, const LinePermutation&) = default;
};
// The permutation that moves every line back where it came from.
LinePermutation inverse_permutation(const LinePermutation& moved);

// A formula as it stood before its line moved: moving it back rebases its references again but
// keeps neither the text as typed nor a reference that fell off the sheet.
struct MovedFormula {
  CellRef cell;
  std::string text;
  StyleId style = 0;
};
// The cells a permutation moved: the lines (none when nothing moved), the cells written, the
// formulas as they stood, and the cells the change recalculated.
struct PermutedCells {
  LinePermutation permutation;
  // The cells written, one by one or, by the engine's one pass over literals, as rectangles
  // apart that changed in every cell, and then the rows and columns that own styles moving
  // with their rows span, which may hold unchanged cells.
  std::vector<CellRef> written;
  std::vector<SheetRect> written_areas;
  std::vector<MovedFormula> formulas;
  RecalcOutcome recalc;
};
// Moves the cells of the permuted lines, rebasing moved formulas as a fill would, in one change.
// All or nothing: one that fails or throws (out of memory) part way puts back the cells it wrote.
std::expected<PermutedCells, ModelError> permute_lines(Workbook& workbook, LinePermutation moved);
// The same with the lines from index `kept` on, adjacent rows, left empty, in the engine's one
// pass over literals whose own styles, when there are any, stay on rows that are not emptied: `emptied` receives the image of the cells the
// permutation would have brought to those lines. None, with nothing changed, where that pass
// does not apply.
std::optional<PermutedCells> permute_lines_emptying(Workbook& workbook, LinePermutation moved,
                                                    std::size_t kept, formula::CellBlock& emptied);

// Sorts the visible lines of the range in place, rebasing moved formulas, and records the sort.
// `moved`, when given, receives what the sort did to the cells, the recalculation left out. One
// that throws leaves the cells as they were; the rule ranges and annotations it moves first are
// the caller's to put back.
std::expected<RecalcOutcome, ModelError> sort_range(Workbook& workbook, const SheetRect& range,
                                                    const SortRequest& request,
                                                    PermutedCells* moved = nullptr);

// The block of content cells around the cell, diagonal neighbours included.
SheetRect current_region(const Workbook& workbook, SheetId sheet, std::uint32_t row,
                         std::uint32_t col);
// The comparison of formulas; a failed comparison (an error operand) is false.
bool value_satisfies_operator(CfOperator op, const formula::Value& value,
                              const formula::Value& first,
                              const std::optional<formula::Value>& second);

struct FilterValue {
  std::string display;
  std::uint32_t count = 0;
  std::optional<formula::CivilDate> date;
  friend bool operator==(const FilterValue&, const FilterValue&) = default;
};

struct SlicerItem {
  std::string name;
  bool selected = false;
  bool has_data = false;
  friend bool operator==(const SlicerItem&, const SlicerItem&) = default;
};

struct LineColors {
  std::vector<std::optional<Color>> fills;
  std::vector<std::optional<Color>> fonts;
  std::vector<IconRef> icons;
  friend bool operator==(const LineColors&, const LineColors&) = default;
};

// The distinct display texts of the column among the rows the other columns' filters pass.
std::expected<std::vector<FilterValue>, ModelError> filter_values(const Workbook& workbook,
                                                                  SheetId sheet,
                                                                  const AutoFilter& filter,
                                                                  std::uint32_t col);
std::expected<std::vector<FilterValue>, ModelError> auto_filter_values(const Workbook& workbook,
                                                                       SheetId sheet,
                                                                       std::uint32_t col);
std::expected<std::vector<FilterValue>, ModelError> table_filter_values(const Workbook& workbook,
                                                                        SheetId sheet,
                                                                        std::uint32_t table_id,
                                                                        std::uint32_t col);
std::vector<SlicerItem> slicer_items(const Workbook& workbook, SheetId sheet,
                                     std::uint32_t table_id, std::uint32_t col);
// The distinct fills, font colours and icons of one column (`across` clear) or row of the range.
LineColors line_colors(const Workbook& workbook, const SheetRect& range, std::uint32_t line,
                       bool across);

// Consolidation: the reduction of the values gathered for one cell; none for no values. Only
// numbers enter the arithmetic; `count` counts every non-empty value.
std::optional<formula::Value> consolidate_aggregate(AggFunc function,
                                                    std::span<const formula::Value> values);
// A number as its General text, a text behind an apostrophe, a logical or error as typed; an
// empty value or an array gives "".
std::string result_input_text(const formula::Value& value);

// Labels in the order first met; two labels are one when equal after `lower_each_char`, and the
// first spelling is kept.
struct LabelList {
  std::vector<std::string> labels;
  std::unordered_map<std::string, std::size_t> by_lowered;
};
std::size_t label_index_ci(LabelList& list, std::string_view label);

}  // namespace norva::model
