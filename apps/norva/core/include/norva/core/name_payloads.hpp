/*
 * Gives the defined-name commands readers with one shared signature, so that each yields either
 * the common command type or the error held in the Result, and teaches the JSON layer to read the
 * two name records.
 */
#pragma once
// The JSON payloads of the defined-name commands, read into their command records.

#include "norva/core/command.hpp"
#include "norva/platform/json_read.hpp"

namespace norva::core {

platform::json::Result<NorvaCommand> read_define_name(const platform::json::Payload& payload);
platform::json::Result<NorvaCommand> read_update_name(const platform::json::Payload& payload);
platform::json::Result<NorvaCommand> read_delete_name(const platform::json::Payload& payload);
platform::json::Result<NorvaCommand> read_create_names_from_selection(
    const platform::json::Payload& payload);
platform::json::Result<NorvaCommand> read_apply_names(const platform::json::Payload& payload);
platform::json::Result<NorvaCommand> read_paste_name_list(const platform::json::Payload& payload);
platform::json::Result<NorvaCommand> read_restore_names(const platform::json::Payload& payload);

}  // namespace norva::core

namespace norva::platform::json {

// Code that reads this record must include this header first: a specialization has to be declared
// before any use that would instantiate the primary template.
template <>
struct Read<model::NameDef> {
  static Result<model::NameDef> read(const Value& value);
};
template <>
struct Read<model::BuiltinName> {
  static Result<model::BuiltinName> read(const Value& value);
};

}  // namespace norva::platform::json
