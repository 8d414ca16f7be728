/*
 * Reads the JSON payloads of the commands on defined names into NorvaCommand values. Each command
 * has a constexpr table that pairs JSON keys with struct members, and its read function hands that
 * table to read_command as a template argument. The nested name definition and the edges have
 * tables of their own. The Read specializations at the end open the definition and its built-in
 * kind to the json library, so a table can list such a member without naming a reader.
 */
#include "norva/core/name_payloads.hpp"

#include "norva/model_sheet/snapshot_json.hpp"

#include "payload_read.hpp"

namespace norva::core {

namespace json = platform::json;

namespace {

using namespace commands;
using model::NameDef;

// Only the name and its formula text are declared required. The JSON key refersTo fills the member
// refers_to; the other keys match their members.
constexpr json::Struct kNameDef{"struct NameDef",
                                json::required("name", &NameDef::name),
                                json::defaulted("sheet", &NameDef::sheet),
                                json::required("refersTo", &NameDef::refers_to),
                                json::defaulted("comment", &NameDef::comment),
                                json::defaulted("hidden", &NameDef::hidden),
                                json::defaulted("builtin", &NameDef::builtin)};

// The four edges are independent flags, each declared as defaulted, so a payload can list just the
// edges that hold labels.
constexpr json::Struct kNameEdges{"struct NameEdges", json::defaulted("top", &NameEdges::top),
                                  json::defaulted("left", &NameEdges::left),
                                  json::defaulted("bottom", &NameEdges::bottom),
                                  json::defaulted("right", &NameEdges::right)};

json::Result<NameEdges> read_name_edges(const json::Value& value) {
  return kNameEdges.read(value);
}

constexpr json::Struct kDefineName{"struct variant NorvaCommand::DefineName",
                                   json::required("def", &DefineName::def)};
// The outer name and sheet say which existing name to change, while def carries its whole new
// definition, including a possibly different name and scope.
constexpr json::Struct kUpdateName{
    "struct variant NorvaCommand::UpdateName", json::required("name", &UpdateName::name),
    json::optional("sheet", &UpdateName::sheet), json::required("def", &UpdateName::def)};
constexpr json::Struct kDeleteName{"struct variant NorvaCommand::DeleteName",
                                   json::required("name", &DeleteName::name),
                                   json::defaulted("sheet", &DeleteName::sheet)};
// The rectangle is spelled out as four keys beside the sheet, not as a nested object. The edges
// entry passes its reader explicitly, since this file gives NameEdges no Read specialization.
constexpr json::Struct kCreateNames{
    "struct variant NorvaCommand::CreateNamesFromSelection",
    json::required("sheet", &CreateNamesFromSelection::sheet),
    json::required("r0", &CreateNamesFromSelection::r0),
    json::required("c0", &CreateNamesFromSelection::c0),
    json::required("r1", &CreateNamesFromSelection::r1),
    json::required("c1", &CreateNamesFromSelection::c1),
    json::required("edges", &CreateNamesFromSelection::edges, &read_name_edges)};
constexpr json::Struct kApplyNames{"struct variant NorvaCommand::ApplyNames",
                                   json::required("sheet", &ApplyNames::sheet),
                                   json::required("r0", &ApplyNames::r0),
                                   json::required("c0", &ApplyNames::c0),
                                   json::required("r1", &ApplyNames::r1),
                                   json::required("c1", &ApplyNames::c1),
                                   json::required("names", &ApplyNames::names),
                                   json::required("ignoreRelative", &ApplyNames::ignore_relative)};
constexpr json::Struct kPasteNameList{
    "struct variant NorvaCommand::PasteNameList", json::required("sheet", &PasteNameList::sheet),
    json::required("row", &PasteNameList::row), json::required("col", &PasteNameList::col)};
// Holds a list of full definitions, each with the fields of kNameDef.
constexpr json::Struct kRestoreNames{"struct variant NorvaCommand::RestoreNames",
                                     json::required("names", &RestoreNames::names)};

}  // namespace

// The table is a template argument here and in the readers below, so it must stay constexpr and be
// declared above them.
json::Result<NorvaCommand> read_define_name(const json::Payload& payload) {
  return read_command<kDefineName>(payload);
}
json::Result<NorvaCommand> read_update_name(const json::Payload& payload) {
  return read_command<kUpdateName>(payload);
}
json::Result<NorvaCommand> read_delete_name(const json::Payload& payload) {
  return read_command<kDeleteName>(payload);
}
json::Result<NorvaCommand> read_create_names_from_selection(const json::Payload& payload) {
  return read_command<kCreateNames>(payload);
}
json::Result<NorvaCommand> read_apply_names(const json::Payload& payload) {
  return read_command<kApplyNames>(payload);
}
json::Result<NorvaCommand> read_paste_name_list(const json::Payload& payload) {
  return read_command<kPasteNameList>(payload);
}
json::Result<NorvaCommand> read_restore_names(const json::Payload& payload) {
  return read_command<kRestoreNames>(payload);
}

}  // namespace norva::core

namespace norva::platform::json {

// Defined in the json namespace because a member of a specialization has to be defined in a
// namespace that encloses the template. It can still reach kNameDef, which is local to this source
// file.
Result<model::NameDef> Read<model::NameDef>::read(const Value& value) {
  return core::kNameDef.read(value);
}

Result<model::BuiltinName> Read<model::BuiltinName>::read(const Value& value) {
  return core::read_plain_enum<model::BuiltinName>(value, model::builtin_name_names);
}

}  // namespace norva::platform::json
