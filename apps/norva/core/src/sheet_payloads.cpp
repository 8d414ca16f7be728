// The fields of the cell shift, merge, line, sheet, view and page-break commands: one description
// each, which their descriptors read and write by.

#include <fmt/format.h>

#include "norva/model_sheet/color_json.hpp"
#include "norva/model_sheet/snapshot_json.hpp"
#include "norva/platform/json_paths.hpp"

#include "descriptors.hpp"

namespace norva::core {

namespace json = platform::json;

using namespace commands;

namespace {

// Merge and unmerge commands hold the same members, so one template builds both descriptions and
// only the shape text differs. The four corners stand beside "sheet" as entries of their own, each
// reaching through R::rect, instead of sitting in a nested object. Keep the order of the entries,
// since the array form goes by position.
template <class R>
constexpr auto merge_range(std::string_view shape) {
  return json::Struct{shape,
                      json::required("sheet", &R::sheet),
                      json::within(&R::rect, kRectR0),
                      json::within(&R::rect, kRectC0),
                      json::within(&R::rect, kRectR1),
                      json::within(&R::rect, kRectC1)};
}
constexpr auto kMergeCells = merge_range<MergeCells>("struct variant NorvaCommand::MergeCells");
constexpr auto kUnmergeCells =
    merge_range<UnmergeCells>("struct variant NorvaCommand::UnmergeCells");

// The position of a word is the numeric value of its enumerator: the writers index these lists by
// a cast, and the readers match against the same lists. Reordering a list or its enum without the
// other would change which direction a word stands for.
constexpr std::string_view kInsertShifts[] = {"right", "down"};
constexpr std::string_view kDeleteShifts[] = {"left", "up"};

// Binds the word list to its enum, which leaves a function of the value alone that cell_shift can
// take as a template argument.
json::Result<InsertShiftDirection> read_insert_shift(const json::Value& value) {
  return read_plain_enum<InsertShiftDirection>(value, kInsertShifts);
}
json::Result<DeleteShiftDirection> read_delete_shift(const json::Value& value) {
  return read_plain_enum<DeleteShiftDirection>(value, kDeleteShifts);
}
// Indexes the list without a check, so the shift must be 0 or 1: 0 writes "right" and 1 writes
// "down".
void write_insert_shift(json::Writer& writer, InsertShiftDirection shift) {
  writer.string(kInsertShifts[static_cast<std::size_t>(shift)]);
}
void write_delete_shift(json::Writer& writer, DeleteShiftDirection shift) {
  writer.string(kDeleteShifts[static_cast<std::size_t>(shift)]);
}

// The layout of merge_range with a shift at the end. Insert and delete use different enums with
// different words, so the reader and the writer come in as template arguments. The two must use
// the same word list, or a written command would not read back to the same direction.
template <class R, auto ReadShift, auto WriteShift>
constexpr auto cell_shift(std::string_view shape) {
  return json::Struct{shape,
                      json::required("sheet", &R::sheet),
                      json::within(&R::rect, kRectR0),
                      json::within(&R::rect, kRectC0),
                      json::within(&R::rect, kRectR1),
                      json::within(&R::rect, kRectC1),
                      json::required("shift", &R::shift, ReadShift).written_by(WriteShift)};
}
constexpr auto kInsertCells = cell_shift<InsertCells, &read_insert_shift, &write_insert_shift>(
    "struct variant NorvaCommand::InsertCells");
constexpr auto kDeleteCells = cell_shift<DeleteCells, &read_delete_shift, &write_delete_shift>(
    "struct variant NorvaCommand::DeleteCells");
// The width is an optional without a default, so by the rule noted at kSetSheetHidden it cannot be
// left off the end of the array form. The height of kSetRowHeight follows the same rule.
constexpr json::Struct kSetColWidth{
    "struct variant NorvaCommand::SetColWidth", json::required("sheet", &SetColWidth::sheet),
    json::required("col", &SetColWidth::col), json::optional("width", &SetColWidth::width)};
constexpr json::Struct kSetRowHeight{
    "struct variant NorvaCommand::SetRowHeight", json::required("sheet", &SetRowHeight::sheet),
    json::required("row", &SetRowHeight::row), json::optional("height", &SetRowHeight::height)};
// "hidden" is required here and for rows, so a request has to name the state it wants; the command
// is no toggle.
constexpr json::Struct kSetColHidden{
    "struct variant NorvaCommand::SetColHidden", json::required("sheet", &SetColHidden::sheet),
    json::required("col", &SetColHidden::col), json::required("hidden", &SetColHidden::hidden)};
constexpr json::Struct kSetRowHidden{
    "struct variant NorvaCommand::SetRowHidden", json::required("sheet", &SetRowHidden::sheet),
    json::required("row", &SetRowHidden::row), json::required("hidden", &SetRowHidden::hidden)};

// Reads a JSON array into a vector, all or nothing: the first item that fails ends the read and
// its error is returned. With three items and a bad second one, the third is not read and the
// first is dropped. An empty array gives an empty vector. Read is a template argument, so the
// instance takes just the value and can serve as a field reader.
template <class V, auto Read>
json::Result<std::vector<V>> read_views(const json::Value& value) {
  // The kind is checked before items() is used, so a value of another kind gives a type error that
  // asks for a sequence.
  if (value.kind() != json::Kind::array) {
    return std::unexpected(json::invalid_type(value, "a sequence"));
  }
  std::vector<V> views;
  views.reserve(value.items().size());
  for (const json::Value& item : value.items()) {
    auto view = Read(item, json::ReadPath::buffered());
    // The item's error goes up as it is; its position in the array is not added here.
    if (!view) return std::unexpected(std::move(view.error()));
    views.push_back(std::move(*view));
  }
  return views;
}

// Shared by the four commands that insert or delete a run of rows or columns: "at" and "count"
// have the same form in each. The description only maps the members; it sets no limit on either
// number.
template <class R>
constexpr auto line_run(std::string_view shape) {
  return json::Struct{shape, json::required("sheet", &R::sheet), json::required("at", &R::at),
                      json::required("count", &R::count)};
}
constexpr auto kInsertRows = line_run<InsertRows>("struct variant NorvaCommand::InsertRows");
constexpr auto kDeleteRows = line_run<DeleteRows>("struct variant NorvaCommand::DeleteRows");
constexpr auto kInsertCols = line_run<InsertCols>("struct variant NorvaCommand::InsertCols");
constexpr auto kDeleteCols = line_run<DeleteCols>("struct variant NorvaCommand::DeleteCols");

// The index may be left out here and in kDuplicateSheet, whereas kMoveSheet requires it, as a move
// without a target would say nothing.
constexpr json::Struct kAddSheet{"struct variant NorvaCommand::AddSheet",
                                 json::required("name", &AddSheet::name),
                                 json::defaulted("index", &AddSheet::index)};
constexpr json::Struct kRenameSheet{"struct variant NorvaCommand::RenameSheet",
                                    json::required("sheet", &RenameSheet::sheet),
                                    json::required("name", &RenameSheet::name)};
constexpr json::Struct kMoveSheet{"struct variant NorvaCommand::MoveSheet",
                                  json::required("sheet", &MoveSheet::sheet),
                                  json::required("index", &MoveSheet::index)};
constexpr json::Struct kDeleteSheet{"struct variant NorvaCommand::DeleteSheet",
                                    json::required("sheet", &DeleteSheet::sheet)};

// The color goes through the model's own reader, the same one that kRestoreSheet uses for
// "tabColor", so both commands accept the same color forms.
constexpr json::Struct kSetSheetTabColor{
    "struct variant NorvaCommand::SetSheetTabColor",
    json::required("sheet", &SetSheetTabColor::sheet),
    json::optional("color", &SetSheetTabColor::color, &model::read_color_content)};
// "veryHidden" may be left off the end of the array form, unlike an optional without default.
constexpr json::Struct kSetSheetHidden{"struct variant NorvaCommand::SetSheetHidden",
                                       json::required("sheet", &SetSheetHidden::sheet),
                                       json::required("hidden", &SetSheetHidden::hidden),
                                       json::defaulted("veryHidden", &SetSheetHidden::very_hidden)};
constexpr json::Struct kDuplicateSheet{"struct variant NorvaCommand::DuplicateSheet",
                                       json::required("sheet", &DuplicateSheet::sheet),
                                       json::required("name", &DuplicateSheet::name),
                                       json::defaulted("index", &DuplicateSheet::index)};

// The two scroll positions are defaulted and stand last, so the array form may end after "cols". A
// new required field has to go before them to keep that possible.
constexpr json::Struct kSetFreeze{"struct variant NorvaCommand::SetFreeze",
                                  json::required("sheet", &SetFreeze::sheet),
                                  json::required("rows", &SetFreeze::rows),
                                  json::required("cols", &SetFreeze::cols),
                                  json::defaulted("topRow", &SetFreeze::top_row),
                                  json::defaulted("leftCol", &SetFreeze::left_col)};
// Every entry is defaulted, so an empty object is a valid patch and a request names only what it
// wants to set. It is defined ahead of kSetSheetView, which uses it as a nested reader and writer.
constexpr json::Struct kSheetViewPatch{
    "struct SheetViewPatch",
    json::defaulted("frozenRows", &SheetViewPatch::frozen_rows),
    json::defaulted("frozenCols", &SheetViewPatch::frozen_cols),
    json::defaulted("zoom", &SheetViewPatch::zoom),
    json::defaulted("showGridlines", &SheetViewPatch::show_gridlines),
    json::defaulted("showHeadings", &SheetViewPatch::show_headings),
    json::defaulted("topRow", &SheetViewPatch::top_row),
    json::defaulted("leftCol", &SheetViewPatch::left_col),
    json::defaulted("paneRow", &SheetViewPatch::pane_row),
    json::defaulted("paneCol", &SheetViewPatch::pane_col),
    json::defaulted("splitX", &SheetViewPatch::split_x),
    json::defaulted("splitY", &SheetViewPatch::split_y)};
constexpr json::Struct kSetSheetView{
    "struct variant NorvaCommand::SetSheetView", json::required("sheet", &SetSheetView::sheet),
    json::required("patch", &SetSheetView::patch, kSheetViewPatch)
        .written_by([](json::Writer& writer, const SheetViewPatch& patch) {
          // Writes by the description that also reads the patch, so a field added to
          // kSheetViewPatch appears in both directions at once.
          kSheetViewPatch.write(writer, patch);
        })};

// The axis is a word in JSON but a bool in the command: "cols" stands for columns == true and
// "rows" for false.
constexpr json::Struct kSetPageBreaks{
    "struct variant NorvaCommand::SetPageBreaks", json::required("sheet", &SetPageBreaks::sheet),
    json::required("axis", &SetPageBreaks::columns, ColumnsAxisReader{})
        .written_by(&write_columns_axis),
    json::required("breaks", &SetPageBreaks::breaks)};

// Supplies the buffered read path, which leaves the one-argument form that the "format" field
// below needs.
json::Result<model::SheetFormat> read_sheet_format(const json::Value& value) {
  return model::read_sheet_format(value, json::ReadPath::buffered());
}

// The sheet comes back with an empty model: the restore commands after it fill it again.
constexpr json::Struct kRestoreSheet{
    "struct variant NorvaCommand::RestoreSheet",
    json::required("sheet", &RestoreSheet::sheet),
    json::required("name", &RestoreSheet::name),
    json::required("index", &RestoreSheet::index),
    json::optional("tabColor", &RestoreSheet::tab_color, &model::read_color_content),
    json::required("format", &RestoreSheet::format, &read_sheet_format)};

// The runs of a restore are the core's own form of its undo: a request carries lines alone, and
// a "runs" key in one is passed over as any unknown key is.
constexpr json::Struct kRestoreCols{
    "struct variant NorvaCommand::RestoreCols", json::required("sheet", &RestoreCols::sheet),
    json::required("cols", &RestoreCols::cols, &read_views<model::ColView, model::read_col_view>)};
// One malformed row view refuses the whole command, because read_views returns no partial list;
// columns behave the same.
constexpr json::Struct kRestoreRows{
    "struct variant NorvaCommand::RestoreRows", json::required("sheet", &RestoreRows::sheet),
    json::required("rows", &RestoreRows::rows, &read_views<model::RowView, model::read_row_view>)};
// Unlike the column and row restores, this one names no reader for its list, so the merges are
// read by the default for the member's type.
constexpr json::Struct kRestoreMerges{"struct variant NorvaCommand::RestoreMerges",
                                      json::required("sheet", &RestoreMerges::sheet),
                                      json::required("merges", &RestoreMerges::merges)};

}  // namespace

// Each line ties a command type to its description above. The descriptions are local to this
// source, so the lines have to stay in it and below them, though outside the unnamed namespace.
NORVA_COMMAND_FIELDS(MergeCells, kMergeCells)
NORVA_COMMAND_FIELDS(UnmergeCells, kUnmergeCells)
NORVA_COMMAND_FIELDS(InsertCells, kInsertCells)
NORVA_COMMAND_FIELDS(DeleteCells, kDeleteCells)
NORVA_COMMAND_FIELDS(RestoreMerges, kRestoreMerges)
NORVA_COMMAND_FIELDS(SetColWidth, kSetColWidth)
NORVA_COMMAND_FIELDS(SetRowHeight, kSetRowHeight)
NORVA_COMMAND_FIELDS(SetColHidden, kSetColHidden)
NORVA_COMMAND_FIELDS(SetRowHidden, kSetRowHidden)
NORVA_COMMAND_FIELDS(InsertRows, kInsertRows)
NORVA_COMMAND_FIELDS(DeleteRows, kDeleteRows)
NORVA_COMMAND_FIELDS(InsertCols, kInsertCols)
NORVA_COMMAND_FIELDS(DeleteCols, kDeleteCols)
NORVA_COMMAND_FIELDS(AddSheet, kAddSheet)
NORVA_COMMAND_FIELDS(RenameSheet, kRenameSheet)
NORVA_COMMAND_FIELDS(MoveSheet, kMoveSheet)
NORVA_COMMAND_FIELDS(DeleteSheet, kDeleteSheet)
NORVA_COMMAND_FIELDS(SetSheetTabColor, kSetSheetTabColor)
NORVA_COMMAND_FIELDS(SetSheetHidden, kSetSheetHidden)
NORVA_COMMAND_FIELDS(DuplicateSheet, kDuplicateSheet)
NORVA_COMMAND_FIELDS(SetFreeze, kSetFreeze)
NORVA_COMMAND_FIELDS(SetSheetView, kSetSheetView)
NORVA_COMMAND_FIELDS(SetPageBreaks, kSetPageBreaks)
NORVA_COMMAND_FIELDS(RestoreSheet, kRestoreSheet)
NORVA_COMMAND_FIELDS(RestoreCols, kRestoreCols)
NORVA_COMMAND_FIELDS(RestoreRows, kRestoreRows)

constexpr std::string_view kAxes[] = {"rows", "cols"};

// Gets the index of the word in kAxes and compares it with 1: "rows" is 0 and gives false, "cols"
// is 1 and gives true. A value that matches neither comes back as the error of read_unit_variant.
json::Result<bool> read_columns_axis(const json::Value& value) {
  auto axis = json::read_unit_variant(value, kAxes);
  if (!axis) return std::unexpected(std::move(axis.error()));
  return *axis == 1;
}
// The reverse of read_columns_axis through the same list, so the order of kAxes decides both
// directions and has to stay rows first.
void write_columns_axis(json::Writer& writer, bool columns) {
  writer.string(kAxes[columns ? 1 : 0]);
}

}  // namespace norva::core
