#pragma once
// Chart references that follow the workbook: reading the cells behind a reference, freezing the
// references to a deleted sheet with what they show, and rewriting them when rows, columns or
// cells move or a sheet gets a new name.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "norva/model_sheet/objects.hpp"
#include "norva/model_sheet/placed_values.hpp"
#include "norva/model_sheet/shift.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::model {

// A reference reads at most this many cells, as many as a chart part's cache holds, so that a
// reference over a sheet used far down and across cannot hang the request or exhaust memory.
inline constexpr std::size_t kMaxChartRefValues = 1'048'576;
// A chart holds at most this many series.
inline constexpr std::size_t kMaxChartSeries = 255;

// The reference formulas of a chart in their fixed order, as places that can be rewritten: the
// chart's title, the axis titles (category, value, secondary value), its categories and its
// label range, then for each series its name, values, categories, custom error-bar amounts
// (plus, then minus) and label range.
std::vector<std::string*> chart_refs_mut(Chart& chart);
std::vector<std::string> chart_refs(const Chart& chart);

// "invalid chart: " with "style <n>" outside 1..48, "reference <text>" for the first reference
// that does not parse as a formula, or "more than 255 series".
std::expected<void, ModelError> check_chart(const Chart& chart);

// The chart object with the id on the sheet, or none (also for an unknown sheet).
const ChartObject* chart_by_id(const Workbook& workbook, SheetId sheet, std::uint32_t id);
std::expected<void, ModelError> set_chart_sheet(Workbook& workbook, SheetId sheet, bool chart_sheet);
// Each replaces one part of the chart object with the id and gives back the part it had; the id,
// name and the other parts stay. The checks run before anything changes.
std::expected<Chart, ModelError> update_chart(Workbook& workbook, SheetId sheet, std::uint32_t id,
                                              Chart chart);
std::expected<ChartAnchor, ModelError> set_chart_anchor(Workbook& workbook, SheetId sheet,
                                                        std::uint32_t id, ChartAnchor anchor);
std::expected<ChartObject, ModelError> remove_chart(Workbook& workbook, SheetId sheet,
                                                    std::uint32_t id);

struct LabelledValue {
  ChartValue value;
  std::string label;
  friend bool operator==(const LabelledValue&, const LabelledValue&) = default;
};
struct ResolvedRef {
  std::vector<LabelledValue> values;
  std::optional<std::string> format;  // the number format of the first cell read
  friend bool operator==(const ResolvedRef&, const ResolvedRef&) = default;
};

// The area of a single reference (one leading "=" optional; without a sheet name, `sheet`) to a
// live sheet, its last row and column cut back to the sheet's used extent but never below its
// first; none for anything else.
std::optional<SheetRect> used_ref_area(const Workbook& workbook, std::string_view text,
                                       SheetId sheet);
std::uint64_t rect_cell_count(const SheetRect& rect);

// Numbers and texts as they are, logicals as "TRUE" or "FALSE", empty cells and errors blank.
ChartValue chart_value_of(const formula::Value& value);
// A point as drawn: a number as it is, a blank none, a text (logicals included) `text`.
std::optional<double> chart_number(const ChartValue& value, std::optional<double> text);
// The cells of a single reference (one leading "=" optional; without a sheet name, `sheet`),
// row by row, cut back to the sheet's used extent but never below its first row and column;
// hidden rows and columns are skipped when `visible_only`; the first kMaxChartRefValues cells
// only. None for anything but one reference to a live sheet. Without `with_labels` the labels
// stay empty, which spares formatting every number that is only drawn.
std::optional<ResolvedRef> resolve_chart_ref(const Workbook& workbook, std::string_view text,
                                             SheetId sheet, bool visible_only,
                                             bool with_labels = true);

// The cells of several references as resolve_chart_ref reads them, read together: when they
// cover a fair part of what a sheet stores, one walk over its stored cells serves them all
// instead of a look-up per position.
class ChartRefReader {
 public:
  ChartRefReader(const Workbook& workbook, SheetId sheet, bool visible_only,
                 std::span<const std::string_view> texts);
  // As resolve_chart_ref answers for one of the texts; none for a text not given.
  std::optional<ResolvedRef> resolve(std::string_view text, bool with_labels = true) const;
  // The same values as numbers, without labels: a number as it is, blanks and errors none, texts
  // and logicals `other`.
  struct Numbers {
    std::vector<std::optional<double>> values;
    std::optional<std::string> format;  // the number format of the first cell read
  };
  std::optional<Numbers> numbers(std::string_view text, std::optional<double> other) const;

 private:
  struct Read {
    bool found = false;
    SheetRect area;
    std::vector<std::uint32_t> rows;  // the lines read, in order
    std::vector<std::uint32_t> cols;
    PlacedValues values;  // row by row
  };
  const Read* find_read(std::string_view text) const;
  const std::optional<std::string>& number_format(const Read& read, std::size_t at) const;

  const Workbook& workbook_;
  std::vector<Read> reads_;
  std::unordered_map<std::string, std::size_t> index_;
};

// The non-empty labels joined by a space: what a reference shows as a text.
std::string joined_labels(const std::vector<LabelledValue>& values);

// Before a sheet is deleted: a reference that names it keeps what it shows now as its cache and
// becomes "#REF!". Data keeps the values; a text keeps its non-empty labels joined by a space.
// Whether the reference changed.
bool detach_series_values(const Workbook& workbook, DataRef& data, SheetId chart_sheet,
                          std::string_view deleted, bool visible_only);
bool detach_series_name(const Workbook& workbook, TextSource& text, SheetId chart_sheet,
                        std::string_view deleted);
// Runs both over every reference of the charts of every sheet but the deleted one: titles and
// names as texts, the rest as data.
void detach_sheet_in_charts(Workbook& workbook, SheetId deleted);

// After a structural edit of `sheet`: charts on it move with whole-line edits (not on a chart
// sheet), every chart reference follows the edit, and a series whose values the edit deleted is
// removed (one already broken before stays).
void shift_charts(Workbook& workbook, SheetId sheet, const BandedEdit& edit);
// References naming the old sheet (ignoring case) name the new one, on every sheet or only on
// `only`.
void rename_sheet_in_charts(Workbook& workbook, std::optional<SheetId> only,
                            std::string_view old_name, std::string_view new_name);

// The sheets, in tab order, holding a chart with a reference (a cell, an area as written, whole
// columns or rows) that covers a changed cell; `changed` holds only changed cells.
std::vector<SheetId> sheets_with_affected_charts(const Workbook& workbook,
                                                 std::span<const SheetRect> changed);

}  // namespace norva::model
