/*
 * Describes the JSON form of the pivot commands: a table per command binds JSON keys to the
 * command's members, and NORVA_COMMAND_FIELDS ties that table to the command type. Members whose
 * type needs its own parsing name one of the read lambdas, and the cache and table readers share
 * the ReadPath from buffered(). RestorePivots nests a second table, kSheetPivots, which serves
 * both reading and writing of its sheet list. Nothing is executed or checked against a workbook
 * here; a command that parses can still be refused by its guard or handler.
 */
#include "descriptors.hpp"
#include "norva/model_sheet/pivot/json.hpp"

namespace norva::core {

using namespace commands;

namespace {

namespace json = platform::json;
using json::Value;

// The path is built on the first call and the same object is returned from then on, so the
// reference stays valid for every reader that takes it. C++ makes the initialisation of a local
// static happen once even with several threads.
const json::ReadPath& buffered() {
  static const json::ReadPath path = json::ReadPath::buffered();
  return path;
}

// Captures nothing, which lets the constexpr table below hold it; buffered() is called only when a
// cache is actually read, never during constant evaluation.
constexpr auto read_caches = [](const Value& value) {
  return json::read_list<model::PivotCache>(
      value, [](const Value& cache) { return model::read_pivot_cache(cache, buffered()); });
};
constexpr auto read_tables = [](const Value& value) {
  return model::read_pivot_tables(value, buffered());
};
constexpr auto read_selected = [](const Value& value) { return model::read_item_set(value); };

// Stands ahead of read_sheets and write_sheets because both go through it, so the two directions
// cannot disagree about the keys of an entry.
constexpr json::Struct kSheetPivots{"struct SheetPivots", json::required("sheet", &PivotSheet::sheet),
                                    json::required("pivots", &PivotSheet::pivots, read_tables)};
constexpr auto read_sheets = [](const Value& value) {
  return json::read_list<PivotSheet>(value, kSheetPivots);
};
// An empty vector still writes an empty array, which matters because "sheets" is a required key
// when the command is read back.
constexpr auto write_sheets = [](json::Writer& out, const std::vector<PivotSheet>& sheets) {
  out.begin_array();
  for (const PivotSheet& sheet : sheets)
    kSheetPivots.write(out, sheet);
  out.end_array();
};

// Only "sheets" names a writer of its own, as its elements are written through kSheetPivots. This
// command also serves as the undo image of the pivot edits, so a member left out here would be
// lost from an undo that passes through JSON.
constexpr json::Struct kRestorePivots{
    "struct variant NorvaCommand::RestorePivots",
    json::required("caches", &RestorePivots::caches, read_caches),
    json::required("sheets", &RestorePivots::sheets, read_sheets).written_by(write_sheets)};
constexpr json::Struct kCreatePivot{"struct variant NorvaCommand::CreatePivot",
                                    json::required("source", &CreatePivot::source),
                                    json::required("target", &CreatePivot::target),
                                    json::required("fields", &CreatePivot::fields)};
constexpr json::Struct kUpdatePivot{"struct variant NorvaCommand::UpdatePivot",
                                    json::required("id", &UpdatePivot::id),
                                    json::required("patch", &UpdatePivot::patch)};
// The id is optional: without one the handler refreshes every editable cache instead of one pivot
// table.
constexpr json::Struct kRefreshPivot{"struct variant NorvaCommand::RefreshPivot",
                                     json::defaulted("id", &RefreshPivot::id).unless_none()};
constexpr json::Struct kDeletePivot{"struct variant NorvaCommand::DeletePivot",
                                    json::required("id", &DeletePivot::id)};
constexpr json::Struct kMovePivot{"struct variant NorvaCommand::MovePivot",
                                  json::required("id", &MovePivot::id),
                                  json::required("target", &MovePivot::target)};
// Without an item the handler collapses or expands all shared items of the field; "collapsed" has
// no default, so the direction must be given.
constexpr json::Struct kExpandCollapse{
    "struct variant NorvaCommand::ExpandCollapse", json::required("id", &ExpandCollapse::id),
    json::required("field", &ExpandCollapse::field),
    json::defaulted("item", &ExpandCollapse::item).unless_none(),
    json::required("collapsed", &ExpandCollapse::collapsed)};
// Without "selected" the handler stores an empty optional, which clears the filter's choice; that
// differs from an empty set, which is a choice of no items.
constexpr json::Struct kSetPageFilter{
    "struct variant NorvaCommand::SetPageFilter", json::required("id", &SetPageFilter::id),
    json::required("field", &SetPageFilter::field),
    json::defaulted("selected", &SetPageFilter::selected, read_selected).unless_none()};
constexpr json::Struct kChangePivotSource{"struct variant NorvaCommand::ChangePivotSource",
                                          json::required("id", &ChangePivotSource::id),
                                          json::required("source", &ChangePivotSource::source)};
constexpr json::Struct kShowPivotDetails{
    "struct variant NorvaCommand::ShowPivotDetails", json::required("id", &ShowPivotDetails::id),
    json::required("row", &ShowPivotDetails::row), json::required("col", &ShowPivotDetails::col)};
constexpr json::Struct kGroupPivotField{"struct variant NorvaCommand::GroupPivotField",
                                        json::required("id", &GroupPivotField::id),
                                        json::required("field", &GroupPivotField::field),
                                        json::required("group", &GroupPivotField::group)};
constexpr json::Struct kUngroupPivotField{
    "struct variant NorvaCommand::UngroupPivotField", json::required("id", &UngroupPivotField::id),
    json::required("field", &UngroupPivotField::field),
    json::defaulted("items", &UngroupPivotField::items).unless_none()};
// Both "field" and "formula" may be absent, and the handler passes them to the model as they came,
// so the model decides what their absence means.
constexpr json::Struct kSetCalculatedField{
    "struct variant NorvaCommand::SetCalculatedField",
    json::required("id", &SetCalculatedField::id),
    json::defaulted("field", &SetCalculatedField::field).unless_none(),
    json::required("name", &SetCalculatedField::name),
    json::defaulted("formula", &SetCalculatedField::formula).unless_none()};
constexpr json::Struct kSetCalculatedItem{
    "struct variant NorvaCommand::SetCalculatedItem", json::required("id", &SetCalculatedItem::id),
    json::required("field", &SetCalculatedItem::field),
    json::defaulted("item", &SetCalculatedItem::item).unless_none(),
    json::required("name", &SetCalculatedItem::name),
    json::defaulted("formula", &SetCalculatedItem::formula).unless_none()};
constexpr json::Struct kShowReportFilterPages{
    "struct variant NorvaCommand::ShowReportFilterPages",
    json::required("id", &ShowReportFilterPages::id),
    json::required("field", &ShowReportFilterPages::field)};

}  // namespace

// The macro's first argument must be the command type whose members the named table binds.
NORVA_COMMAND_FIELDS(RestorePivots, kRestorePivots)

// The handlers stand in pivots.cpp.
NORVA_COMMAND_FIELDS(CreatePivot, kCreatePivot)
NORVA_COMMAND_FIELDS(UpdatePivot, kUpdatePivot)
NORVA_COMMAND_FIELDS(RefreshPivot, kRefreshPivot)
NORVA_COMMAND_FIELDS(DeletePivot, kDeletePivot)
NORVA_COMMAND_FIELDS(MovePivot, kMovePivot)
NORVA_COMMAND_FIELDS(ExpandCollapse, kExpandCollapse)
NORVA_COMMAND_FIELDS(SetPageFilter, kSetPageFilter)
NORVA_COMMAND_FIELDS(ChangePivotSource, kChangePivotSource)
NORVA_COMMAND_FIELDS(ShowPivotDetails, kShowPivotDetails)
NORVA_COMMAND_FIELDS(GroupPivotField, kGroupPivotField)
NORVA_COMMAND_FIELDS(UngroupPivotField, kUngroupPivotField)
NORVA_COMMAND_FIELDS(SetCalculatedField, kSetCalculatedField)
NORVA_COMMAND_FIELDS(SetCalculatedItem, kSetCalculatedItem)
NORVA_COMMAND_FIELDS(ShowReportFilterPages, kShowReportFilterPages)

}  // namespace norva::core
