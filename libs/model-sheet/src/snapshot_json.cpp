#include "norva/model_sheet/snapshot_json.hpp"

#include <array>

namespace norva::platform::json {

namespace {

using namespace norva::model;

constexpr std::array<std::string_view, 3> calc_mode_tags{"automatic", "automaticNoTables",
                                                         "manual"};
constexpr std::array<std::string_view, 6> builtin_name_tags{
    "printArea", "printTitles", "criteria", "extract", "consolidateArea", "sheetTitle"};

// The shape a key of a record not built yet must have: a list, or a record (object or array
// form), which some keys may also give as null.
struct UnbuiltShape {
  std::string_view expecting;
  bool list = false;
  bool nullable = false;

  Result<Unbuilt> operator()(const Value& value) const {
    const bool fits = list ? value.kind() == Kind::array
                           : value.kind() == Kind::object || value.kind() == Kind::array ||
                                 (nullable && value.is_null());
    if (!fits) return std::unexpected(invalid_type(value, expecting));
    return Unbuilt{};
  }
};
constexpr UnbuiltShape unbuilt_list{"a sequence", true, false};
constexpr UnbuiltShape unbuilt_record(std::string_view expecting, bool nullable) {
  return {expecting, false, nullable};
}

constexpr Struct calc_settings_struct{"struct CalcSettings", defaulted("mode", &CalcSettings::mode),
                                      defaulted("fullCalcOnLoad", &CalcSettings::full_calc_on_load),
                                      defaulted("r1c1", &CalcSettings::r1c1)};

constexpr Struct calc_options_struct{"struct CalcOptions", required("mode", &CalcSettings::mode),
                                     required("fullCalcOnLoad", &CalcSettings::full_calc_on_load),
                                     required("r1c1", &CalcSettings::r1c1)};

constexpr Struct name_struct{"struct NameSnapshot",
                             required("name", &NameSnapshot::name),
                             optional("localSheet", &NameSnapshot::local_sheet),
                             required("refersTo", &NameSnapshot::refers_to),
                             defaulted("comment", &NameSnapshot::comment),
                             defaulted("hidden", &NameSnapshot::hidden),
                             defaulted("builtin", &NameSnapshot::builtin)};

constexpr Struct cell_struct{
    "struct CellSnapshot", required("row", &CellSnapshot::row), required("col", &CellSnapshot::col),
    defaulted("input", &CellSnapshot::input), defaulted("style", &CellSnapshot::style)};

// The information keys of a column or row snapshot, read from the same object as its index.
constexpr Struct col_info_struct{"struct ColSnapshot",
                                 optional("width", &ColInfo::width),
                                 defaulted("hidden", &ColInfo::hidden),
                                 optional("style", &ColInfo::style),
                                 defaulted("outlineLevel", &ColInfo::outline_level),
                                 defaulted("collapsed", &ColInfo::collapsed)};
constexpr Struct row_info_struct{"struct RowSnapshot",
                                 optional("height", &RowInfo::height),
                                 defaulted("hidden", &RowInfo::hidden),
                                 optional("style", &RowInfo::style),
                                 defaulted("filtered", &RowInfo::filtered),
                                 defaulted("outlineLevel", &RowInfo::outline_level),
                                 defaulted("collapsed", &RowInfo::collapsed)};

constexpr Struct col_view_struct{"struct ColView",
                                 required("col", &ColView::col),
                                 optional("width", &ColView::width),
                                 required("hidden", &ColView::hidden),
                                 optional("style", &ColView::style),
                                 defaulted("outlineLevel", &ColView::outline_level),
                                 defaulted("collapsed", &ColView::collapsed)};
constexpr Struct row_view_struct{"struct RowView",
                                 required("row", &RowView::row),
                                 optional("height", &RowView::height),
                                 required("hidden", &RowView::hidden),
                                 optional("style", &RowView::style),
                                 defaulted("filtered", &RowView::filtered),
                                 defaulted("outlineLevel", &RowView::outline_level),
                                 defaulted("collapsed", &RowView::collapsed)};

constexpr Struct sheet_format_struct{
    "struct SheetFormat", required("defaultColWidth", &SheetFormat::default_col_width),
    required("defaultRowHeight", &SheetFormat::default_row_height)};

constexpr Struct sheet_view_struct{"struct SheetView",
                                   defaulted("frozenRows", &SheetView::frozen_rows),
                                   defaulted("frozenCols", &SheetView::frozen_cols),
                                   defaulted("topRow", &SheetView::top_row),
                                   defaulted("leftCol", &SheetView::left_col),
                                   defaulted("paneRow", &SheetView::pane_row),
                                   defaulted("paneCol", &SheetView::pane_col),
                                   defaulted("splitX", &SheetView::split_x),
                                   defaulted("splitY", &SheetView::split_y),
                                   defaulted("zoom", &SheetView::zoom),
                                   defaulted("showGridlines", &SheetView::show_gridlines),
                                   defaulted("showHeadings", &SheetView::show_headings)};

constexpr Struct rect_struct{"struct Rect", required("r0", &CellRect::r0),
                             required("c0", &CellRect::c0), required("r1", &CellRect::r1),
                             required("c1", &CellRect::c1)};

constexpr Struct sheet_struct{
    "struct SheetSnapshot",
    required("name", &SheetSnapshot::name),
    defaulted("cells", &SheetSnapshot::cells),
    defaulted("cols", &SheetSnapshot::cols),
    defaulted("rows", &SheetSnapshot::rows),
    defaulted("format", &SheetSnapshot::format),
    defaulted("tabColor", &SheetSnapshot::tab_color),
    defaulted("view", &SheetSnapshot::view),
    defaulted("hidden", &SheetSnapshot::hidden),
    defaulted("veryHidden", &SheetSnapshot::very_hidden),
    defaulted("merges", &SheetSnapshot::merges),
    defaulted("autoFilter", &SheetSnapshot::unbuilt, unbuilt_record("struct AutoFilter", true)),
    defaulted("sortState", &SheetSnapshot::unbuilt, unbuilt_record("struct SortState", true)),
    defaulted("conditionalFormats", &SheetSnapshot::unbuilt, unbuilt_list),
    defaulted("validations", &SheetSnapshot::unbuilt, unbuilt_list),
    defaulted("charts", &SheetSnapshot::unbuilt, unbuilt_list),
    defaulted("notes", &SheetSnapshot::unbuilt, unbuilt_list),
    defaulted("threads", &SheetSnapshot::unbuilt, unbuilt_list),
    defaulted("hyperlinks", &SheetSnapshot::unbuilt, unbuilt_list),
    defaulted("pivots", &SheetSnapshot::unbuilt, unbuilt_list),
    defaulted("tables", &SheetSnapshot::unbuilt, unbuilt_list),
    defaulted("outline", &SheetSnapshot::unbuilt, unbuilt_record("struct OutlineProps", false)),
    defaulted("rowBreaks", &SheetSnapshot::row_breaks),
    defaulted("colBreaks", &SheetSnapshot::col_breaks),
    defaulted("pictures", &SheetSnapshot::unbuilt, unbuilt_list),
    defaulted("protection", &SheetSnapshot::unbuilt,
              unbuilt_record("struct SheetProtection", true)),
    defaulted("slicers", &SheetSnapshot::unbuilt, unbuilt_list),
    defaulted("chartSheet", &SheetSnapshot::chart_sheet),
    defaulted("sparklines", &SheetSnapshot::unbuilt, unbuilt_list)};

constexpr Struct workbook_struct{
    "struct WorkbookSnapshot",
    required("sheets", &WorkbookSnapshot::sheets),
    required("styles", &WorkbookSnapshot::styles),
    defaulted("names", &WorkbookSnapshot::names),
    defaulted("persons", &WorkbookSnapshot::unbuilt, unbuilt_list),
    defaulted("pivotCaches", &WorkbookSnapshot::unbuilt, unbuilt_list),
    defaulted("protection", &WorkbookSnapshot::unbuilt,
              unbuilt_record("struct WorkbookProtection", true)),
    defaulted("tableStyles", &WorkbookSnapshot::unbuilt,
              unbuilt_record("struct TableStyles", false)),
    defaulted("slicerCaches", &WorkbookSnapshot::unbuilt, unbuilt_list),
    defaulted("calc", &WorkbookSnapshot::calc)};

// A snapshot-form column or row: the index key read by itself, the information keys of the same
// object by the information reader, which passes over the index key as unknown.
template <class Snapshot, class Info, class InfoStruct>
Result<Snapshot> read_line_snapshot(const Value& value, std::string_view index_key,
                                    std::uint32_t Snapshot::*index, Info Snapshot::*info,
                                    const InfoStruct& info_struct) {
  if (value.kind() != Kind::object) {
    return std::unexpected(invalid_type(value, info_struct.expecting()));
  }
  Snapshot record{};
  bool seen = false;
  for (const Member& member : value.members()) {
    if (member.key != index_key) continue;
    if (seen) return std::unexpected(duplicate_field(index_key, member.key_end));
    seen = true;
    auto number = Read<std::uint32_t>::read(member.value);
    if (!number) return std::unexpected(std::move(number.error()));
    record.*index = *number;
  }
  if (!seen) return std::unexpected(missing_field(index_key, value.end()));
  auto read_info = info_struct.read_object(value);
  if (!read_info) return std::unexpected(std::move(read_info.error()));
  record.*info = std::move(*read_info);
  return record;
}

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

Result<CalcMode> Read<CalcMode>::read(const Value& value) {
  auto index = read_unit_variant(value, calc_mode_tags);
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<CalcMode>(*index);
}
void Write<CalcMode>::write(Writer& out, const CalcMode& mode) {
  out.string(calc_mode_tags[static_cast<std::size_t>(mode)]);
}

Result<CalcSettings> Read<CalcSettings>::read(const Value& value) {
  return calc_settings_struct.read(value);
}
// CalcOptions are written the same way: all three keys always.
void Write<CalcSettings>::write(Writer& out, const CalcSettings& calc) {
  out.begin_object();
  out.member("mode", calc.mode);
  out.member("fullCalcOnLoad", calc.full_calc_on_load);
  out.member("r1c1", calc.r1c1);
  out.end_object();
}

Result<BuiltinName> Read<BuiltinName>::read(const Value& value) {
  auto index = read_unit_variant(value, builtin_name_tags);
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<BuiltinName>(*index);
}
void Write<BuiltinName>::write(Writer& out, const BuiltinName& kind) {
  out.string(builtin_name_tags[static_cast<std::size_t>(kind)]);
}

Result<JsonText> Read<JsonText>::read(const Value& value) {
  if (value.kind() != Kind::object && value.kind() != Kind::array) {
    return std::unexpected(invalid_type(value, "a map"));
  }
  return JsonText{to_text(value)};
}
void Write<JsonText>::write(Writer& out, const JsonText& record) {
  // The text was written by `to_text` from a read value, so it reads again.
  out.value_tree(parse(record.text)->root());
}

Result<NameSnapshot> Read<NameSnapshot>::read(const Value& value) {
  return name_struct.read(value);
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

Result<CellSnapshot> Read<CellSnapshot>::read(const Value& value) {
  return cell_struct.read(value);
}
void Write<CellSnapshot>::write(Writer& out, const CellSnapshot& cell) {
  out.begin_object();
  out.member("row", cell.row);
  out.member("col", cell.col);
  member_unless_empty(out, "input", cell.input);
  member_unless_zero(out, "style", cell.style);
  out.end_object();
}

Result<ColSnapshot> Read<ColSnapshot>::read(const Value& value) {
  return read_line_snapshot(value, "col", &ColSnapshot::col, &ColSnapshot::info, col_info_struct);
}
void Write<ColSnapshot>::write(Writer& out, const ColSnapshot& col) {
  out.begin_object();
  out.member("col", col.col);
  if (col.info.width) out.member("width", *col.info.width);
  member_if_true(out, "hidden", col.info.hidden);
  if (col.info.style) out.member("style", *col.info.style);
  member_unless_zero(out, "outlineLevel", col.info.outline_level);
  member_if_true(out, "collapsed", col.info.collapsed);
  out.end_object();
}

Result<RowSnapshot> Read<RowSnapshot>::read(const Value& value) {
  return read_line_snapshot(value, "row", &RowSnapshot::row, &RowSnapshot::info, row_info_struct);
}
void Write<RowSnapshot>::write(Writer& out, const RowSnapshot& row) {
  out.begin_object();
  out.member("row", row.row);
  if (row.info.height) out.member("height", *row.info.height);
  member_if_true(out, "hidden", row.info.hidden);
  if (row.info.style) out.member("style", *row.info.style);
  member_if_true(out, "filtered", row.info.filtered);
  member_unless_zero(out, "outlineLevel", row.info.outline_level);
  member_if_true(out, "collapsed", row.info.collapsed);
  out.end_object();
}

Result<ColView> Read<ColView>::read(const Value& value) {
  return col_view_struct.read(value);
}
void Write<ColView>::write(Writer& out, const ColView& col) {
  out.begin_object();
  out.member("col", col.col);
  out.member("width", col.width);
  out.member("hidden", col.hidden);
  out.member("style", col.style);
  member_unless_zero(out, "outlineLevel", col.outline_level);
  member_if_true(out, "collapsed", col.collapsed);
  out.end_object();
}

Result<RowView> Read<RowView>::read(const Value& value) {
  return row_view_struct.read(value);
}
void Write<RowView>::write(Writer& out, const RowView& row) {
  out.begin_object();
  out.member("row", row.row);
  out.member("height", row.height);
  out.member("hidden", row.hidden);
  out.member("style", row.style);
  member_if_true(out, "filtered", row.filtered);
  member_unless_zero(out, "outlineLevel", row.outline_level);
  member_if_true(out, "collapsed", row.collapsed);
  out.end_object();
}

Result<SheetFormat> Read<SheetFormat>::read(const Value& value) {
  return sheet_format_struct.read(value);
}
void Write<SheetFormat>::write(Writer& out, const SheetFormat& format) {
  out.begin_object();
  out.member("defaultColWidth", format.default_col_width);
  out.member("defaultRowHeight", format.default_row_height);
  out.end_object();
}

Result<SheetView> Read<SheetView>::read(const Value& value) {
  return sheet_view_struct.read(value);
}
void Write<SheetView>::write(Writer& out, const SheetView& view) {
  out.begin_object();
  out.member("frozenRows", view.frozen_rows);
  out.member("frozenCols", view.frozen_cols);
  member_unless_zero(out, "topRow", view.top_row);
  member_unless_zero(out, "leftCol", view.left_col);
  member_unless_zero(out, "paneRow", view.pane_row);
  member_unless_zero(out, "paneCol", view.pane_col);
  member_unless_zero(out, "splitX", view.split_x);
  member_unless_zero(out, "splitY", view.split_y);
  out.member("zoom", view.zoom);
  out.member("showGridlines", view.show_gridlines);
  out.member("showHeadings", view.show_headings);
  out.end_object();
}

Result<CellRect> Read<CellRect>::read(const Value& value) {
  return rect_struct.read(value);
}
void Write<CellRect>::write(Writer& out, const CellRect& rect) {
  out.begin_object();
  out.member("r0", rect.r0);
  out.member("c0", rect.c0);
  out.member("r1", rect.r1);
  out.member("c1", rect.c1);
  out.end_object();
}

Result<SheetSnapshot> Read<SheetSnapshot>::read(const Value& value) {
  return sheet_struct.read(value);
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
  member_unless_empty(out, "rowBreaks", sheet.row_breaks);
  member_unless_empty(out, "colBreaks", sheet.col_breaks);
  member_if_true(out, "chartSheet", sheet.chart_sheet);
  out.end_object();
}

Result<WorkbookSnapshot> Read<WorkbookSnapshot>::read(const Value& value) {
  return workbook_struct.read(value);
}
void Write<WorkbookSnapshot>::write(Writer& out, const WorkbookSnapshot& snapshot) {
  out.begin_object();
  out.member("sheets", snapshot.sheets);
  out.member("styles", snapshot.styles);
  member_unless_empty(out, "names", snapshot.names);
  if (snapshot.calc != CalcSettings{}) out.member("calc", snapshot.calc);
  out.end_object();
}

}  // namespace norva::platform::json

namespace norva::model {

std::expected<WorkbookSnapshot, ModelError> workbook_snapshot_from_json(std::string_view text) {
  auto read = platform::json::read_text(text, platform::json::Read<WorkbookSnapshot>::read);
  if (!read)
    return std::unexpected(
        ModelError::with_text(ModelErrorKind::InvalidSnapshot, read.error().text()));
  return std::move(*read);
}

std::string workbook_snapshot_to_json(const WorkbookSnapshot& snapshot) {
  std::string text;
  platform::json::Writer out(text);
  out.value(snapshot);
  return text;
}

platform::json::Result<CalcSettings> read_calc_options(const platform::json::Value& value) {
  return platform::json::calc_options_struct.read(value);
}

}  // namespace norva::model
