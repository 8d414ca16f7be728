/*
 * Reads, checks and edits the charts stored on a workbook's sheets, and keeps their references in
 * step with the sheets they point to. A chart mixes literal data with formula texts, and one
 * fixed-order walk over its sources serves validation, shifting, renaming, detaching and the
 * affected-chart search. Reference texts are parsed to an area, matched to a live sheet and
 * clipped to the used cells, after which ChartRefReader loads the values in bulk and answers
 * look-ups by text. Detaching has to run while the sheet being deleted can still be named and
 * read, because it saves the last values into the chart.
 */
#include "norva/model_sheet/chart.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "norva/model_sheet/display.hpp"
#include "norva/model_sheet/picture.hpp"
#include "norva/model_sheet/rules.hpp"
#include "norva/model_sheet/sheet_edits.hpp"

namespace norva::model {

namespace {

constexpr std::string_view ref_error = "#REF!";

// The resolved form of WrittenArea: the sheet is an id here, and rows and columns count from 0
// with both ends included.
struct RefArea {
  SheetId sheet = 0;
  std::uint32_t r0 = 0, c0 = 0, r1 = 0, c1 = 0;
};

// A single reference as written: its sheet name (none: the chart's own sheet) and its area, whole
// columns and rows spanning the grid.
struct WrittenArea {
  std::optional<std::string> sheet;
  std::uint32_t r0 = 0, c0 = 0, r1 = 0, c1 = 0;
};

// Accepts a text whose whole formula is one reference, so "A1:B5" passes while a sum or a function
// call gives nothing. A reference spanning several sheets, marked by last_sheet, is refused too,
// since an area holds one sheet.
std::optional<WrittenArea> parse_written_area(std::string_view text) {
  auto parsed = parse_formula_text(text);
  if (!parsed) return std::nullopt;
  const auto* ref = std::get_if<formula::RangeRef>(&parsed->node);
  if (!ref || ref->last_sheet) return std::nullopt;
  WrittenArea area;
  area.sheet = ref->sheet;
  std::visit(
      [&](const auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, formula::CellAddress>) {
          std::tie(area.r0, area.c0, area.r1, area.c1) =
              std::tuple{kind.row, kind.col, kind.row, kind.col};
        } else if constexpr (std::is_same_v<Kind, formula::Area>) {
          std::tie(area.r0, area.c0, area.r1, area.c1) =
              std::tuple{kind.start.row, kind.start.col, kind.end.row, kind.end.col};
        } else if constexpr (std::is_same_v<Kind, formula::Columns>) {
          std::tie(area.r0, area.c0, area.r1, area.c1) =
              std::tuple{0u, kind.first, kLastRow, kind.last};
        } else {
          // What remains is a span of whole rows, widened to the last column of the grid.
          std::tie(area.r0, area.c0, area.r1, area.c1) =
              std::tuple{kind.first, 0u, kind.last, kLastCol};
        }
      },
      ref->range);
  return area;
}

// The affected-chart search runs after every edit over every reference of every chart, and
// parsing costs far more than a look-up: parsed texts are remembered, up to a bound.
constexpr std::size_t max_remembered_areas = 65'536;

// Failed parses are remembered as well, so a bad text is not parsed again at each search. The map
// is per thread and needs no lock. Its entries depend on the text alone, as the sheet stays a name
// here, so they hold across workbooks and after sheets are renamed.
std::optional<WrittenArea> written_area(std::string_view text) {
  thread_local std::unordered_map<std::string, std::optional<WrittenArea>> remembered;
  std::string key(text);
  if (auto found = remembered.find(key); found != remembered.end()) return found->second;
  // Emptying the whole map keeps the bound without tracking use; results are returned as copies,
  // so earlier callers are unaffected.
  if (remembered.size() >= max_remembered_areas) remembered.clear();
  return remembered.emplace(std::move(key), parse_written_area(text)).first->second;
}

// The area of a single reference to a live sheet.
std::optional<RefArea> chart_ref_area(const Workbook& workbook, std::string_view text,
                                      SheetId sheet) {
  const std::optional<WrittenArea> written = written_area(text);
  if (!written) return std::nullopt;
  RefArea area{sheet, written->r0, written->c0, written->r1, written->c1};
  // The name is looked up on each call, not remembered, because the same name can belong to
  // another sheet after an edit. An unqualified reference keeps the sheet passed in.
  if (written->sheet) {
    auto found = workbook.find_sheet(*written->sheet);
    if (!found) return std::nullopt;
    area.sheet = *found;
  }
  if (!workbook.is_live(area.sheet)) return std::nullopt;
  return area;
}

// The chart's data and texts in their fixed order: its title, the axis titles, its categories
// and its label range, then for each series its name, values, categories, custom error amounts
// (plus, then minus) and label range. `Chart` may be const.
template <typename ChartRecord, typename OnData, typename OnText>
void visit_chart_sources(ChartRecord& chart, OnData on_data, OnText on_text) {
  auto data = [&](auto& source) {
    if (source) on_data(*source);
  };
  auto title = [&](auto& chart_title) {
    if (chart_title && chart_title->text) on_text(*chart_title->text);
  };
  title(chart.title);
  title(chart.axes.cat.title);
  title(chart.axes.val.title);
  if (chart.axes.second_val) title(chart.axes.second_val->title);
  data(chart.categories);
  data(chart.data_labels.range);
  for (auto& series : chart.series) {
    if (series.name) on_text(*series.name);
    // Values are not optional in a series, so they are handed over without the presence test the
    // other data gets.
    on_data(series.values);
    data(series.categories);
    for (auto& bars : series.error_bars) {
      // Error bars hold references just when their amount is custom; the other kinds are passed
      // over.
      if (auto* custom = std::get_if<coremodel::CustomAmount>(&bars.amount)) {
        data(custom->plus);
        data(custom->minus);
      }
    }
    if (series.data_labels) data(series.data_labels->range);
  }
}

// Narrows the walk to sources that are references; literal data and texts are skipped. The formula
// is passed by reference, so with a non-const chart the visitor can rewrite it in place.
template <typename ChartRecord, typename Visit>
void visit_chart_refs(ChartRecord& chart, Visit visit) {
  visit_chart_sources(
      chart,
      [&](auto& data) {
        if (auto* ref = std::get_if<RefData>(&data)) visit(ref->formula);
      },
      [&](auto& text) {
        if (auto* ref = std::get_if<RefText>(&text)) visit(ref->formula);
      });
}

// Compares the tail alone, so "#REF!", "=#REF!" and "Data!#REF!" all count as broken.
bool ends_with_ref_error(std::string_view formula) {
  if (formula.starts_with('=')) formula.remove_prefix(1);
  return formula.size() >= ref_error.size() && formula.ends_with(ref_error);
}

// Looks through the whole parsed expression, not just a single reference; a text that does not
// parse names no sheet.
bool names_sheet(std::string_view formula, std::string_view sheet) {
  auto parsed = parse_formula_text(formula);
  return parsed && expr_refers_to_sheet(*parsed, sheet);
}

}  // namespace

// The pointers lead into the chart itself, in walk order. They stay usable until the chart is
// destroyed or its series are added, removed or moved, so take them again after such a change.
std::vector<std::string*> chart_refs_mut(Chart& chart) {
  std::vector<std::string*> refs;
  visit_chart_refs(chart, [&](std::string& formula) { refs.push_back(&formula); });
  return refs;
}

std::vector<std::string> chart_refs(const Chart& chart) {
  std::vector<std::string> refs;
  visit_chart_refs(chart, [&](const std::string& formula) { refs.push_back(formula); });
  return refs;
}

// Refuses a style outside 1 to 48, a reference that does not parse, or too many series, in that
// order. A reference need only parse: whether it is a single area on a live sheet is left to the
// reading code.
std::expected<void, ModelError> check_chart(const Chart& chart) {
  auto refuse = [](std::string text) {
    return std::unexpected(ModelError::with_text(ModelErrorKind::InvalidChart, std::move(text)));
  };
  if (chart.style < 1 || chart.style > 48) return refuse(fmt::format("style {}", chart.style));
  std::optional<std::string> unparsed;
  visit_chart_refs(chart, [&](const std::string& formula) {
    // The walk cannot stop early, so the first test keeps the first bad reference and spares
    // parsing the later ones.
    if (!unparsed && !parse_formula_text(formula)) unparsed = formula;
  });
  if (unparsed) return refuse(fmt::format("reference {}", *unparsed));
  if (chart.series.size() > kMaxChartSeries) return refuse("more than 255 series");
  return {};
}

// The pointer leads into the sheet's chart vector, so adding or removing charts there can leave it
// dangling. Null means no chart has the id.
const ChartObject* chart_by_id(const Workbook& workbook, SheetId sheet, std::uint32_t id) {
  const std::vector<ChartObject>& charts = workbook.sheet_model(sheet).charts;
  const auto found = std::ranges::find(charts, id, &ChartObject::id);
  return found == charts.end() ? nullptr : &*found;
}

// The flag matters to shift_charts, which leaves the anchors on a chart sheet where they are.
std::expected<void, ModelError> set_chart_sheet(Workbook& workbook, SheetId sheet,
                                                bool chart_sheet) {
  auto model = workbook.sheet_model_mut(sheet);
  if (!model) return std::unexpected(model.error());
  (*model)->chart_sheet = chart_sheet;
  return {};
}

namespace {

// The stored chart object with the id; "unknown chart <id>", or the unknown sheet.
std::expected<std::vector<ChartObject>::iterator, ModelError> stored_chart(Workbook& workbook,
                                                                           SheetId sheet,
                                                                           std::uint32_t id) {
  // Looking through the const model first refuses an unknown id before a mutable model is asked
  // for. Callers dereference the iterator without comparing it to the end, so they depend on this
  // test.
  if (!chart_by_id(workbook, sheet, id)) {
    return std::unexpected(ModelError::with_id(ModelErrorKind::UnknownChart, id));
  }
  auto model = workbook.sheet_model_mut(sheet);
  if (!model) return std::unexpected(model.error());
  return std::ranges::find((*model)->charts, id, &ChartObject::id);
}

}  // namespace

// Checks the new chart before touching the stored one, so a refusal changes nothing. The object
// keeps its id and anchor, and the replaced chart is returned, which lets a caller put it back.
std::expected<Chart, ModelError> update_chart(Workbook& workbook, SheetId sheet, std::uint32_t id,
                                              Chart chart) {
  if (auto checked = check_chart(chart); !checked) return std::unexpected(checked.error());
  auto found = stored_chart(workbook, sheet, id);
  if (!found) return std::unexpected(found.error());
  return std::exchange((*found)->chart, std::move(chart));
}

std::expected<ChartAnchor, ModelError> set_chart_anchor(Workbook& workbook, SheetId sheet,
                                                        std::uint32_t id, ChartAnchor anchor) {
  if (auto checked = check_anchor(anchor); !checked) return std::unexpected(checked.error());
  auto found = stored_chart(workbook, sheet, id);
  if (!found) return std::unexpected(found.error());
  return std::exchange((*found)->anchor, anchor);
}

std::expected<ChartObject, ModelError> remove_chart(Workbook& workbook, SheetId sheet,
                                                    std::uint32_t id) {
  auto found = stored_chart(workbook, sheet, id);
  if (!found) return std::unexpected(found.error());
  // The object is moved out before the erase, which shifts later charts down over its slot. The
  // double star goes through the expected, then the iterator.
  ChartObject removed = std::move(**found);
  workbook.sheets[sheet].charts.erase(*found);
  return removed;
}

// An array stands for its top-left value. Booleans become the texts TRUE and FALSE, and whatever
// is not a number, text or boolean ends up as an empty value.
ChartValue chart_value_of(const formula::Value& value) {
  const formula::Value top = value.is_array() ? formula::top_left_value(value) : value;
  if (top.is_number()) return top.number();
  if (top.is_text()) return top.as_text();
  if (top.is_bool()) return std::string(top.as_bool() ? "TRUE" : "FALSE");
  return std::monostate{};
}

// The second argument replaces texts, including booleans already turned into text: with 0.0, "abc"
// and TRUE give 0 while an empty value still gives nothing.
std::optional<double> chart_number(const ChartValue& value, std::optional<double> text) {
  if (const auto* number = std::get_if<double>(&value)) return *number;
  if (std::holds_alternative<std::string>(value)) return text;
  return std::nullopt;
}

std::optional<SheetRect> used_ref_area(const Workbook& workbook, std::string_view text,
                                       SheetId sheet) {
  std::optional<RefArea> area = chart_ref_area(workbook, text, sheet);
  if (!area) return std::nullopt;
  const auto [last_used_row, last_used_col] =
      workbook.used_extent(area->sheet).value_or(std::pair{0u, 0u});
  // The end is cut to the used extent but not to before the start. With last used row 99, rows 0
  // to the grid's end become 0 to 99, while a reference starting at row 500 keeps row 500 alone,
  // so the area is not turned inside out.
  area->r1 = std::min(std::max(last_used_row, area->r0), area->r1);
  area->c1 = std::min(std::max(last_used_col, area->c0), area->c1);
  return SheetRect{area->sheet, area->r0, area->c0, area->r1, area->c1};
}

// Both ends are included, hence the added ones. Widening to 64 bits comes before the product, as
// 65,536 rows by 65,536 columns already exceeds 32 bits.
std::uint64_t rect_cell_count(const SheetRect& rect) {
  return (std::uint64_t{rect.r1} - rect.r0 + 1) * (std::uint64_t{rect.c1} - rect.c0 + 1);
}

namespace {

// One of a line's positions by its place among the lines read, or -1 when it is not read.
std::int64_t place_of(const std::vector<std::uint32_t>& lines, std::uint32_t line) {
  if (lines.empty() || line < lines.front() || line > lines.back()) return -1;
  if (lines.back() - lines.front() + 1 == lines.size()) return line - lines.front();
  const auto found = std::ranges::lower_bound(lines, line);
  return found != lines.end() && *found == line ? found - lines.begin() : -1;
}

}  // namespace

// Works in two passes: the first settles which rows and columns each text covers and sizes its
// values, the second fills them from the engine. Hidden rows and columns are left out when
// visible_only is set.
ChartRefReader::ChartRefReader(const Workbook& workbook, SheetId sheet, bool visible_only,
                               std::span<const std::string_view> texts)
    : workbook_(workbook) {
  for (std::string_view text : texts) {
    // The size before the append is the new record's index, and a repeated text is read once. A
    // text without an area still gets a record, with found left unset, so indexes and records stay
    // paired.
    if (!index_.try_emplace(std::string(text), reads_.size()).second) continue;
    Read& read = reads_.emplace_back();
    std::optional<SheetRect> area = used_ref_area(workbook, text, sheet);
    if (!area) continue;
    const SheetModel& model = workbook.sheet_model(area->sheet);
    read.area = *area;
    read.found = true;
    // The columns to read, once: at most the grid's width, however many rows follow.
    for (std::uint32_t col = area->c0; col <= area->c1; ++col) {
      if (!visible_only || !model.col_info(col).hidden) read.cols.push_back(col);
    }
    std::uint64_t count = 0;
    // The row records, walked alongside: a look-up per row would cost a search.
    RowRuns::Cursor infos(model.rows());
    // Rows are added whole until the limit is reached, so the last may overshoot. With a limit of
    // 10 and 4 columns, three rows are listed (12 cells) but 10 values kept; the fill below drops
    // positions 10 and 11.
    for (std::uint32_t row = area->r0;
         row <= area->r1 && !read.cols.empty() && count < kMaxChartRefValues; ++row) {
      if (visible_only && infos.at(row).hidden) continue;
      read.rows.push_back(row);
      count += read.cols.size();
    }
    read.values.reset(static_cast<std::size_t>(std::min<std::uint64_t>(count, kMaxChartRefValues)));
  }
  // Down each column read: the walk costs what the column stores, not the rows it spans.
  for (Read& read : reads_) {
    // With no values there may be no rows, and taking the first and last row below needs at least
    // one.
    if (!read.found || read.values.size() == 0) continue;
    const std::size_t width = read.cols.size();
    for (std::size_t col_at = 0; col_at < width; ++col_at) {
      workbook.engine.visit_column(
          read.area.sheet, read.cols[col_at], read.rows.front(), read.rows.back(),
          [&](std::uint32_t row, const formula::ColumnCell& cell) {
            // The engine walks the span from the first row to the last, which can include hidden
            // rows left out of the list; these get -1 and are dropped.
            const std::int64_t row_at = place_of(read.rows, row);
            if (row_at < 0) return;
            // Values lie row by row: with 3 columns, row place 2 and column place 1 give position
            // 7. The number_format method undoes this by division and remainder, so the two must
            // change together.
            const auto at = static_cast<std::size_t>(row_at) * width + col_at;
            if (at < read.values.size()) read.values.put(at, cell);
          });
    }
  }
}

// Gives null both for a text not passed to the constructor and for one that had no readable area;
// callers treat the two alike.
const ChartRefReader::Read* ChartRefReader::find_read(std::string_view text) const {
  const auto found = index_.find(std::string(text));
  if (found == index_.end() || !reads_[found->second].found) return nullptr;
  return &reads_[found->second];
}

const std::optional<std::string>& ChartRefReader::number_format(const Read& read,
                                                                std::size_t at) const {
  const CellRef cell{read.area.sheet, read.rows[at / read.cols.size()],
                     read.cols[at % read.cols.size()]};
  return workbook_.cell_style_ref(cell).number_format;
}

// The first cell's number format becomes the format of the whole reference. Without labels the
// later cells skip the style look-up, which would serve nothing else.
std::optional<ResolvedRef> ChartRefReader::resolve(std::string_view text, bool with_labels) const {
  const Read* read = find_read(text);
  if (!read) return std::nullopt;
  ResolvedRef resolved;
  resolved.values.reserve(read->values.size());
  // One scratch value is reused for all cells, so each result is converted before the next is
  // read.
  formula::Value scratch;
  for (std::size_t at = 0; at < read->values.size(); ++at) {
    const formula::Value& value = read->values.at(at, scratch);
    if (at > 0 && !with_labels) {
      resolved.values.push_back({chart_value_of(value), std::string()});
      continue;
    }
    const std::optional<std::string>& format = number_format(*read, at);
    if (at == 0) resolved.format = format;
    resolved.values.push_back(
        {chart_value_of(value), with_labels ? format_cell_value_text(value, format) : ""});
  }
  return resolved;
}

// Keeps one entry per position, empty ones included, so the numbers still line up with other
// references by index. Texts become the given substitute, as in chart_number.
std::optional<ChartRefReader::Numbers> ChartRefReader::numbers(std::string_view text,
                                                               std::optional<double> other) const {
  const Read* read = find_read(text);
  if (!read) return std::nullopt;
  Numbers out;
  out.values.reserve(read->values.size());
  // An empty read has no first cell, and it may have no columns to divide by.
  if (read->values.size() > 0) out.format = number_format(*read, 0);
  formula::Value scratch;
  for (std::size_t at = 0; at < read->values.size(); ++at)
    out.values.push_back(chart_number(chart_value_of(read->values.at(at, scratch)), other));
  return out;
}

// Builds a reader for this one text; for several references, a single reader built over all of
// them shares the repeated ones.
std::optional<ResolvedRef> resolve_chart_ref(const Workbook& workbook, std::string_view text,
                                             SheetId sheet, bool visible_only, bool with_labels) {
  const std::string_view texts[] = {text};
  return ChartRefReader(workbook, sheet, visible_only, texts).resolve(text, with_labels);
}

// Empty labels add no space: "Q1", "" and "Sales" give "Q1 Sales".
std::string joined_labels(const std::vector<LabelledValue>& values) {
  std::string joined;
  for (const LabelledValue& value : values) {
    if (value.label.empty()) continue;
    if (!joined.empty()) joined += ' ';
    joined += value.label;
  }
  return joined;
}

// Turns a reference to the deleted sheet into "#REF!" after caching the values it shows now. If
// the text cannot be resolved, the existing cache is kept. Returns whether the data was detached.
bool detach_series_values(const Workbook& workbook, DataRef& data, SheetId chart_sheet,
                          std::string_view deleted, bool visible_only) {
  auto* ref = std::get_if<RefData>(&data);
  if (!ref || !names_sheet(ref->formula, deleted)) return false;
  if (auto shown = resolve_chart_ref(workbook, ref->formula, chart_sheet, visible_only)) {
    std::vector<ChartValue> values;
    for (LabelledValue& value : shown->values)
      values.push_back(std::move(value.value));
    ref->cache = std::move(values);
  }
  ref->formula = std::string(ref_error);
  return true;
}

bool detach_series_name(const Workbook& workbook, TextSource& text, SheetId chart_sheet,
                        std::string_view deleted) {
  auto* ref = std::get_if<RefText>(&text);
  if (!ref || !names_sheet(ref->formula, deleted)) return false;
  // Hidden cells are read too, whatever the chart's plot_visible_only says.
  if (auto shown = resolve_chart_ref(workbook, ref->formula, chart_sheet, false)) {
    ref->cache = joined_labels(shown->values);
  }
  ref->formula = std::string(ref_error);
  return true;
}

// Call this before the engine drops the sheet: the name is needed to find the references, and
// chart_ref_area reads live sheets alone. Without a name nothing is changed.
void detach_sheet_in_charts(Workbook& workbook, SheetId deleted) {
  const std::optional<std::string> name = workbook.engine.sheet_name(deleted);
  if (!name) return;
  for (SheetId sheet : workbook.engine.sheet_order()) {
    // Charts on the deleted sheet itself are skipped, and an id past the end of the sheet vector
    // has no charts to visit.
    if (sheet == deleted || sheet >= workbook.sheets.size()) continue;
    for (ChartObject& object : workbook.sheets[sheet].charts) {
      const bool visible_only = object.chart.plot_visible_only;
      // The full walk is used, so titles, categories, error amounts and label ranges are detached
      // too, not just what the two function names suggest.
      visit_chart_sources(
          object.chart,
          [&](DataRef& data) { detach_series_values(workbook, data, sheet, *name, visible_only); },
          [&](TextSource& text) { detach_series_name(workbook, text, sheet, *name); });
    }
  }
}

// Applies a structural edit on one sheet to the charts of all sheets in the order, since a chart
// elsewhere may refer to the edited one. Anchors move just on the edited sheet, and a banded edit
// leaves them alone.
void shift_charts(Workbook& workbook, SheetId sheet, const BandedEdit& edit) {
  const std::optional<std::string> edited = workbook.engine.sheet_name(sheet);
  if (!edited) return;
  const formula::StructuralEdit engine_edit = structural_edit_of(edit);
  for (SheetId id : workbook.engine.sheet_order()) {
    if (id >= workbook.sheets.size() || workbook.sheets[id].charts.empty()) continue;
    SheetModel& model = workbook.sheets[id];
    const std::string own = workbook.engine.sheet_name(id).value_or("");
    for (ChartObject& object : model.charts) {
      if (id == sheet && !edit.band && !model.chart_sheet) {
        object.anchor = shift_anchor_position(object.anchor, edit.line());
      }
      // Notes which series had broken values before the shift. Without it, a series detached
      // earlier, which still shows its cached values, would be dropped by the next unrelated edit.
      std::vector<bool> broken;
      for (const Series& series : object.chart.series) {
        const auto* ref = std::get_if<RefData>(&series.values);
        broken.push_back(ref && ends_with_ref_error(ref->formula));
      }
      // The chart's own sheet name is passed so that unqualified references can be told from those
      // to the edited sheet. The pointers are used up here, before the series are moved below.
      shift_reference_texts(chart_refs_mut(object.chart), own, *edited, engine_edit);
      std::vector<Series> kept;
      for (std::size_t i = 0; i < object.chart.series.size(); ++i) {
        Series& series = object.chart.series[i];
        const auto* ref = std::get_if<RefData>(&series.values);
        // A series goes just when this edit broke its values: "Data!B1:B5" turned into a broken
        // reference is removed, one broken before stays, and so do literal values. Broken names or
        // categories do not remove a series.
        if (broken[i] || !ref || !ends_with_ref_error(ref->formula))
          kept.push_back(std::move(series));
      }
      object.chart.series = std::move(kept);
    }
  }
}

// With a sheet given in only, the charts of the others are left as they are; with none, each sheet
// in the order is covered.
void rename_sheet_in_charts(Workbook& workbook, std::optional<SheetId> only,
                            std::string_view old_name, std::string_view new_name) {
  for (SheetId id : workbook.engine.sheet_order()) {
    if ((only && id != *only) || id >= workbook.sheets.size()) continue;
    for (ChartObject& object : workbook.sheets[id].charts) {
      rename_sheet_in_rule_formulas(chart_refs_mut(object.chart), old_name, new_name);
    }
  }
}

}  // namespace norva::model

namespace norva::model {

// Tests the area as written, not clipped to the used cells, so a new value in row 20 still reaches
// a chart on a whole column whose data ended at row 9. The result follows sheet order, and
// references that are not a single live area match nothing.
std::vector<SheetId> sheets_with_affected_charts(const Workbook& workbook,
                                                 std::span<const SheetRect> changed) {
  std::vector<SheetId> sheets;
  if (changed.empty()) return sheets;
  auto meets = [&](const std::string& formula, SheetId own) {
    const std::optional<RefArea> area = chart_ref_area(workbook, formula, own);
    return area && std::ranges::any_of(changed, [&](const SheetRect& rect) {
             return formula::areas_intersect(
                 rect, SheetRect{area->sheet, area->r0, area->c0, area->r1, area->c1});
           });
  };
  for (SheetId sheet : workbook.engine.sheet_order()) {
    bool affected = false;
    for (const ChartObject& object : workbook.sheet_model(sheet).charts) {
      visit_chart_refs(object.chart, [&](const std::string& formula) {
        // Once one reference meets a change, the rest of this chart's walk skips the area test,
        // and the break below skips the sheet's other charts.
        affected = affected || meets(formula, sheet);
      });
      if (affected) break;
    }
    if (affected) sheets.push_back(sheet);
  }
  return sheets;
}

}  // namespace norva::model
