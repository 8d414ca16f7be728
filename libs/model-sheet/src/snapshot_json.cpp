#include "norva/model_sheet/snapshot_json.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "norva/model_sheet/color_json.hpp"
#include "norva/model_sheet/condfmt_json.hpp"
#include "norva/model_sheet/outline.hpp"
#include "norva/model_sheet/annotations_json.hpp"
#include "norva/model_sheet/drawing_json.hpp"
#include "norva/model_sheet/pivot/json.hpp"
#include "norva/model_sheet/protection_json.hpp"
#include "norva/model_sheet/slicer_json.hpp"
#include "norva/model_sheet/sortfilter_json.hpp"
#include "norva/model_sheet/sparkline_json.hpp"
#include "norva/model_sheet/style_json.hpp"
#include "norva/model_sheet/table_styles.hpp"
#include "norva/model_sheet/table_styles_json.hpp"
#include "norva/model_sheet/tables_json.hpp"

namespace norva::model {

namespace snapshot_records {

// Each record's keys, read and written from the one description.
constexpr json::Struct kCell{"struct CellSnapshot", json::required("row", &CellSnapshot::row),
                             json::required("col", &CellSnapshot::col),
                             json::defaulted("input", &CellSnapshot::input).unless_empty(),
                             json::defaulted("style", &CellSnapshot::style).unless_zero()};
// The information keys of a snapshot column or row, beside its index key.
constexpr json::Struct kColInfo{
    "struct ColSnapshot",
    json::optional("width", &ColInfo::width).unless_none(),
    json::defaulted("hidden", &ColInfo::hidden).unless_false(),
    json::optional("style", &ColInfo::style).unless_none(),
    json::defaulted("outlineLevel", &ColInfo::outline_level).unless_zero(),
    json::defaulted("collapsed", &ColInfo::collapsed).unless_false()};
constexpr json::Struct kRowInfo{
    "struct RowSnapshot",
    json::optional("height", &RowInfo::height).unless_none(),
    json::defaulted("hidden", &RowInfo::hidden).unless_false(),
    json::optional("style", &RowInfo::style).unless_none(),
    json::defaulted("filtered", &RowInfo::filtered).unless_false(),
    json::defaulted("outlineLevel", &RowInfo::outline_level).unless_zero(),
    json::defaulted("collapsed", &RowInfo::collapsed).unless_false()};
constexpr json::Struct kColView{
    "struct ColView",
    json::required("col", &ColView::col),
    json::optional("width", &ColView::width),
    json::required("hidden", &ColView::hidden),
    json::optional("style", &ColView::style),
    json::defaulted("outlineLevel", &ColView::outline_level).unless_zero(),
    json::defaulted("collapsed", &ColView::collapsed).unless_false()};
constexpr json::Struct kRowView{
    "struct RowView",
    json::required("row", &RowView::row),
    json::optional("height", &RowView::height),
    json::required("hidden", &RowView::hidden),
    json::optional("style", &RowView::style),
    json::defaulted("filtered", &RowView::filtered).unless_false(),
    json::defaulted("outlineLevel", &RowView::outline_level).unless_zero(),
    json::defaulted("collapsed", &RowView::collapsed).unless_false()};
constexpr json::Struct kSheetFormat{
    "struct SheetFormat", json::required("defaultColWidth", &SheetFormat::default_col_width),
    json::required("defaultRowHeight", &SheetFormat::default_row_height)};
constexpr json::Struct kSheetView{"struct SheetView",
                                  json::defaulted("frozenRows", &SheetView::frozen_rows),
                                  json::defaulted("frozenCols", &SheetView::frozen_cols),
                                  json::defaulted("topRow", &SheetView::top_row).unless_zero(),
                                  json::defaulted("leftCol", &SheetView::left_col).unless_zero(),
                                  json::defaulted("paneRow", &SheetView::pane_row).unless_zero(),
                                  json::defaulted("paneCol", &SheetView::pane_col).unless_zero(),
                                  json::defaulted("splitX", &SheetView::split_x).unless_zero(),
                                  json::defaulted("splitY", &SheetView::split_y).unless_zero(),
                                  json::defaulted("zoom", &SheetView::zoom),
                                  json::defaulted("showGridlines", &SheetView::show_gridlines),
                                  json::defaulted("showHeadings", &SheetView::show_headings)};
constexpr json::Struct kRect{
    "struct Rect", json::required("r0", &CellRect::r0), json::required("c0", &CellRect::c0),
    json::required("r1", &CellRect::r1), json::required("c1", &CellRect::c1)};

}  // namespace snapshot_records

namespace {

using json::Kind;
using json::ReadPath;
using json::Value;

template <class T>
using PathReader = json::Result<T> (*)(const Value&, const ReadPath&);

// A list field whose elements are read on the given path; the first that fails fails the list.
template <class T>
auto list_on(const ReadPath& path, PathReader<T> read) {
  return [&path, read](const Value& value) {
    return json::read_list<T>(value, json::on_path(path, read));
  };
}

// A snapshot-form column or row: the index key read by itself, the information keys of the same
// object by the information reader, which passes over the index key as unknown.
template <class Snapshot, class Info, class InfoStruct>
json::Result<Snapshot> read_line_snapshot(const Value& value, std::string_view index_key,
                                          std::uint32_t Snapshot::*index, Info Snapshot::*info,
                                          const InfoStruct& info_struct) {
  if (value.kind() != Kind::object) {
    return std::unexpected(json::invalid_type(value, info_struct.expecting()));
  }
  Snapshot record{};
  bool seen = false;
  for (const json::Member& member : value.members()) {
    if (member.key != index_key) continue;
    if (seen) return std::unexpected(json::duplicate_field(index_key, member.key_end));
    seen = true;
    auto number = json::Read<std::uint32_t>::read(member.value);
    if (!number) return std::unexpected(std::move(number.error()));
    record.*index = *number;
  }
  if (!seen) return std::unexpected(json::missing_field(index_key, value.end()));
  auto read_info = info_struct.read_object(value);
  if (!read_info) return std::unexpected(std::move(read_info.error()));
  record.*info = std::move(*read_info);
  return record;
}

// The cells of every sheet, read while the text is parsed so that their lists never stand as a
// tree, filed by where each list ends. A list keeps only its first fault, as reading it from the
// tree would.
class StreamedCells final : public json::ElementSink {
 public:
  explicit StreamedCells(const ReadPath& path) : path_(path) {}

  void element(const Value& value) override {
    if (!current_) return;
    auto cell = read_cell_snapshot(value, path_);
    if (!cell) {
      current_ = std::unexpected(std::move(cell.error()));
      return;
    }
    current_->push_back(std::move(*cell));
  }
  void list_end(std::uint32_t end) override {
    lists_.emplace_back(end, std::move(current_));
    current_ = {};
  }

  // The cells read from this list, or none when it was not streamed (the array form of a record).
  std::optional<json::Result<std::vector<CellSnapshot>>> take(const Value& list) {
    auto found = std::ranges::lower_bound(lists_, list.end(), {}, &List::first);
    if (found == lists_.end() || found->first != list.end()) return std::nullopt;
    return std::move(found->second);
  }

 private:
  using List = std::pair<std::uint32_t, json::Result<std::vector<CellSnapshot>>>;
  const ReadPath& path_;
  json::Result<std::vector<CellSnapshot>> current_;
  std::vector<List> lists_;  // in text order, so by end
};

constexpr std::string_view streamed_cell_keys[] = {"sheets", "cells"};
constexpr std::string_view streamed_record_keys[] = {"pivotCaches", "records"};

json::Result<SheetSnapshot> read_sheet(const Value& value, const ReadPath& path,
                                       StreamedCells* streamed) {
  auto read_cells = [&path,
                     streamed](const Value& list) -> json::Result<std::vector<CellSnapshot>> {
    if (streamed != nullptr && list.kind() == Kind::array) {
      if (auto taken = streamed->take(list)) return std::move(*taken);
    }
    return json::read_list<CellSnapshot>(list, json::on_path(path, read_cell_snapshot));
  };
  using S = SheetSnapshot;
  const json::Struct fields{
      "struct SheetSnapshot",
      json::required("name", &S::name),
      json::defaulted("cells", &S::cells, read_cells),
      json::defaulted("cols", &S::cols, list_on(path, read_col_snapshot)),
      json::defaulted("rows", &S::rows, list_on(path, read_row_snapshot)),
      json::defaulted("format", &S::format, json::on_path(path, read_sheet_format)),
      json::defaulted("tabColor", &S::tab_color, json::on_path(path, read_color_option)),
      json::defaulted("view", &S::view, json::on_path(path, read_sheet_view)),
      json::defaulted("hidden", &S::hidden),
      json::defaulted("veryHidden", &S::very_hidden),
      json::defaulted("merges", &S::merges, list_on(path, read_rect)),
      json::defaulted("autoFilter", &S::auto_filter, json::on_path(path, read_auto_filter)),
      json::defaulted("sortState", &S::sort_state, json::on_path(path, read_sort_state)),
      json::defaulted("conditionalFormats", &S::conditional_formats,
                      json::on_path(path, read_cf_rule_list)),
      json::defaulted("validations", &S::validations, json::on_path(path, read_validation_list)),
      json::defaulted("charts", &S::charts, list_on(path, read_chart_object)),
      json::defaulted("notes", &S::notes, list_on(path, read_note)),
      json::defaulted("threads", &S::threads, list_on(path, read_thread)),
      json::defaulted("hyperlinks", &S::hyperlinks, list_on(path, read_hyperlink)),
      json::defaulted("pivots", &S::pivots, json::on_path(path, read_pivot_tables)),
      json::defaulted("tables", &S::tables, json::on_path(path, read_tables)),
      json::defaulted("outline", &S::outline),
      json::defaulted("rowBreaks", &S::row_breaks),
      json::defaulted("colBreaks", &S::col_breaks),
      json::defaulted("pictures", &S::pictures, list_on(path, read_picture)),
      json::defaulted("protection", &S::protection),
      json::defaulted("slicers", &S::slicers, list_on(path, read_slicer)),
      json::defaulted("chartSheet", &S::chart_sheet),
      json::defaulted("sparklines", &S::sparklines, json::on_path(path, read_sparkline_groups))};
  return json::read_record(fields, value, path);
}

// What the snapshot text hands over while it is parsed; none on the buffered path.
struct Streamed {
  StreamedCells* cells = nullptr;
  StreamedRecords* records = nullptr;
};

json::Result<WorkbookSnapshot> read_workbook(const Value& value, const ReadPath& path,
                                             Streamed streamed) {
  auto read_sheets = [&path, streamed](const Value& list) {
    return json::read_list<SheetSnapshot>(
        list, [&](const Value& sheet) { return read_sheet(sheet, path, streamed.cells); });
  };
  auto read_caches = [&path, streamed](const Value& list) {
    return json::read_list<PivotCache>(list, [&](const Value& cache) {
      return read_pivot_cache(cache, path, streamed.records);
    });
  };
  using W = WorkbookSnapshot;
  const json::Struct fields{
      "struct WorkbookSnapshot",
      json::required("sheets", &W::sheets, read_sheets),
      json::required("styles", &W::styles, json::on_path(path, read_cell_style_list)),
      json::defaulted("names", &W::names, list_on(path, read_name_snapshot)),
      json::defaulted("persons", &W::persons, list_on(path, read_person)),
      json::defaulted("pivotCaches", &W::pivot_caches, read_caches),
      json::defaulted("protection", &W::protection),
      json::defaulted("tableStyles", &W::table_styles, json::on_path(path, read_table_styles)),
      json::defaulted("slicerCaches", &W::slicer_caches, list_on(path, read_slicer_cache)),
      json::defaulted("calc", &W::calc, json::on_path(path, read_calc_settings))};
  return json::read_record(fields, value, path);
}

}  // namespace

json::Result<CalcMode> read_calc_mode(const Value& value, const ReadPath& path) {
  return json::read_enum<CalcMode>(value, calc_mode_names, path);
}

json::Result<BuiltinName> read_builtin_name(const Value& value, const ReadPath& path) {
  return json::read_enum<BuiltinName>(value, builtin_name_names, path);
}

json::Result<CalcSettings> read_calc_settings(const Value& value, const ReadPath& path) {
  const json::Struct fields{
      "struct CalcSettings",
      json::defaulted("mode", &CalcSettings::mode, json::on_path(path, read_calc_mode)),
      json::defaulted("fullCalcOnLoad", &CalcSettings::full_calc_on_load),
      json::defaulted("r1c1", &CalcSettings::r1c1)};
  return json::read_record(fields, value, path);
}

json::Result<CalcSettings> read_calc_options(const Value& value, const ReadPath& path) {
  const json::Struct fields{
      "struct CalcOptions",
      json::required("mode", &CalcSettings::mode, json::on_path(path, read_calc_mode)),
      json::required("fullCalcOnLoad", &CalcSettings::full_calc_on_load),
      json::required("r1c1", &CalcSettings::r1c1)};
  return json::read_record(fields, value, path);
}

json::Result<NameSnapshot> read_name_snapshot(const Value& value, const ReadPath& path) {
  using N = NameSnapshot;
  const json::Struct fields{
      "struct NameSnapshot",
      json::required("name", &N::name),
      json::optional("localSheet", &N::local_sheet),
      json::required("refersTo", &N::refers_to),
      json::defaulted("comment", &N::comment),
      json::defaulted("hidden", &N::hidden),
      json::defaulted("builtin", &N::builtin, json::on_path(path, read_builtin_name))};
  return json::read_record(fields, value, path);
}

json::Result<CellSnapshot> read_cell_snapshot(const Value& value, const ReadPath& path) {
  return json::read_record(snapshot_records::kCell, value, path);
}

json::Result<ColSnapshot> read_col_snapshot(const Value& value, const ReadPath&) {
  return read_line_snapshot(value, "col", &ColSnapshot::col, &ColSnapshot::info,
                            snapshot_records::kColInfo);
}

json::Result<RowSnapshot> read_row_snapshot(const Value& value, const ReadPath&) {
  return read_line_snapshot(value, "row", &RowSnapshot::row, &RowSnapshot::info,
                            snapshot_records::kRowInfo);
}

json::Result<ColView> read_col_view(const Value& value, const ReadPath& path) {
  return json::read_record(snapshot_records::kColView, value, path);
}

json::Result<RowView> read_row_view(const Value& value, const ReadPath& path) {
  return json::read_record(snapshot_records::kRowView, value, path);
}

json::Result<SheetFormat> read_sheet_format(const Value& value, const ReadPath& path) {
  return json::read_record(snapshot_records::kSheetFormat, value, path);
}

json::Result<SheetView> read_sheet_view(const Value& value, const ReadPath& path) {
  return json::read_record(snapshot_records::kSheetView, value, path);
}

json::Result<CellRect> read_rect(const Value& value, const ReadPath& path) {
  return json::read_record(snapshot_records::kRect, value, path);
}

json::Result<SheetSnapshot> read_sheet_snapshot(const Value& value, const ReadPath& path) {
  return read_sheet(value, path, nullptr);
}

json::Result<WorkbookSnapshot> read_workbook_snapshot(const Value& value, const ReadPath& path) {
  return read_workbook(value, path, {});
}

json::Result<WorkbookSnapshot> read_workbook_snapshot_text(std::string_view text) {
  const ReadPath path = ReadPath::text(text);
  StreamedCells cells(path);
  StreamedRecords records(path);
  const json::StreamedLists lists[] = {{streamed_cell_keys, &cells},
                                       {streamed_record_keys, &records}};
  const json::ParseOptions options{.streamed = lists};
  return json::read_text(
      text, [&](const Value& value) { return read_workbook(value, path, {&cells, &records}); },
      options);
}

std::expected<WorkbookSnapshot, ModelError> workbook_snapshot_from_json(std::string_view text) {
  auto read = read_workbook_snapshot_text(text);
  if (!read) {
    return std::unexpected(
        ModelError::with_text(ModelErrorKind::InvalidSnapshot, read.error().text()));
  }
  return std::move(*read);
}

std::string workbook_snapshot_to_json(const WorkbookSnapshot& snapshot) {
  std::string text;
  json::Writer out(text);
  out.value(snapshot);
  return text;
}

}  // namespace norva::model

namespace norva::platform::json {

namespace {

using namespace norva::model;

template <class T>
void member_unless_empty(Writer& out, std::string_view key, const T& list) {
  if (!list.empty()) out.member(key, list);
}
void member_if_true(Writer& out, std::string_view key, bool flag) {
  if (flag) out.member(key, true);
}
template <class T>
void member_unless_zero(Writer& out, std::string_view key, T number) {
  if (number != 0) out.member(key, number);
}

}  // namespace

void Write<CalcMode>::write(Writer& out, const CalcMode& mode) {
  out.string(calc_mode_names[static_cast<std::size_t>(mode)]);
}

// CalcOptions are written the same way: all three keys always.
void Write<CalcSettings>::write(Writer& out, const CalcSettings& calc) {
  out.begin_object();
  out.member("mode", calc.mode);
  out.member("fullCalcOnLoad", calc.full_calc_on_load);
  out.member("r1c1", calc.r1c1);
  out.end_object();
}

void Write<BuiltinName>::write(Writer& out, const BuiltinName& kind) {
  out.string(builtin_name_names[static_cast<std::size_t>(kind)]);
}

void Write<NameSnapshot>::write(Writer& out, const NameSnapshot& name) {
  out.begin_object();
  out.member("name", name.name);
  if (name.local_sheet) out.member("localSheet", *name.local_sheet);
  out.member("refersTo", name.refers_to);
  if (name.comment) out.member("comment", *name.comment);
  member_if_true(out, "hidden", name.hidden);
  if (name.builtin) out.member("builtin", *name.builtin);
  out.end_object();
}

void Write<CellSnapshot>::write(Writer& out, const CellSnapshot& cell) {
  snapshot_records::kCell.write(out, cell);
}

void Write<ColSnapshot>::write(Writer& out, const ColSnapshot& col) {
  out.begin_object();
  out.member("col", col.col);
  snapshot_records::kColInfo.write_fields(out, col.info);
  out.end_object();
}

void Write<RowSnapshot>::write(Writer& out, const RowSnapshot& row) {
  out.begin_object();
  out.member("row", row.row);
  snapshot_records::kRowInfo.write_fields(out, row.info);
  out.end_object();
}

void Write<ColView>::write(Writer& out, const ColView& col) {
  snapshot_records::kColView.write(out, col);
}

void Write<RowView>::write(Writer& out, const RowView& row) {
  snapshot_records::kRowView.write(out, row);
}

void Write<SheetFormat>::write(Writer& out, const SheetFormat& format) {
  snapshot_records::kSheetFormat.write(out, format);
}

void Write<SheetView>::write(Writer& out, const SheetView& view) {
  snapshot_records::kSheetView.write(out, view);
}

void Write<CellRect>::write(Writer& out, const CellRect& rect) {
  snapshot_records::kRect.write(out, rect);
}

void Write<SheetSnapshot>::write(Writer& out, const SheetSnapshot& sheet) {
  out.begin_object();
  out.member("name", sheet.name);
  out.member("cells", sheet.cells);
  out.member("cols", sheet.cols);
  out.member("rows", sheet.rows);
  out.member("format", sheet.format);
  if (sheet.tab_color) out.member("tabColor", *sheet.tab_color);
  if (!sheet_view_is_default(sheet.view)) out.member("view", sheet.view);
  member_if_true(out, "hidden", sheet.hidden);
  member_if_true(out, "veryHidden", sheet.very_hidden);
  member_unless_empty(out, "merges", sheet.merges);
  if (sheet.auto_filter) {
    out.key("autoFilter");
    write_auto_filter_json(out, *sheet.auto_filter);
  }
  if (sheet.sort_state) {
    out.key("sortState");
    write_sort_state_json(out, *sheet.sort_state);
  }
  member_unless_empty(out, "conditionalFormats", sheet.conditional_formats);
  member_unless_empty(out, "validations", sheet.validations);
  member_unless_empty(out, "charts", sheet.charts);
  member_unless_empty(out, "notes", sheet.notes);
  member_unless_empty(out, "threads", sheet.threads);
  member_unless_empty(out, "hyperlinks", sheet.hyperlinks);
  if (sheet.outline != OutlineProps{}) out.member("outline", sheet.outline);
  member_unless_empty(out, "rowBreaks", sheet.row_breaks);
  member_unless_empty(out, "colBreaks", sheet.col_breaks);
  member_unless_empty(out, "pictures", sheet.pictures);
  if (sheet.protection) out.member("protection", *sheet.protection);
  member_unless_empty(out, "slicers", sheet.slicers);
  member_if_true(out, "chartSheet", sheet.chart_sheet);
  member_unless_empty(out, "pivots", sheet.pivots);
  if (!sheet.tables.empty()) {
    out.key("tables");
    write_tables_json(out, sheet.tables);
  }
  member_unless_empty(out, "sparklines", sheet.sparklines);
  out.end_object();
}

void Write<WorkbookSnapshot>::write(Writer& out, const WorkbookSnapshot& snapshot) {
  out.begin_object();
  out.member("sheets", snapshot.sheets);
  out.member("styles", snapshot.styles);
  member_unless_empty(out, "names", snapshot.names);
  member_unless_empty(out, "persons", snapshot.persons);
  member_unless_empty(out, "pivotCaches", snapshot.pivot_caches);
  if (snapshot.protection) out.member("protection", *snapshot.protection);
  if (!workbook_part_is_default(snapshot.table_styles)) {
    out.key("tableStyles");
    write_table_styles_json(out, snapshot.table_styles);
  }
  member_unless_empty(out, "slicerCaches", snapshot.slicer_caches);
  if (snapshot.calc != CalcSettings{}) out.member("calc", snapshot.calc);
  out.end_object();
}

}  // namespace norva::platform::json
