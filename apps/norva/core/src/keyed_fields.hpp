#pragma once

#include <utility>

#include "descriptors.hpp"

// The reader, writer and page shape of a kind from its json::Struct, like NORVA_COMMAND_FIELDS, for
// a kind with one field of the page's own (`Keyed`, at `member`): it stands in the
// object form alone, after the others, so it never takes or moves a position of the array form.
#define NORVA_COMMAND_FIELDS_KEYED(P, Fields, Keyed, member)                              \
  platform::json::Result<P> Descriptor<P>::read(const platform::json::Payload& payload) { \
    auto command = Fields.read(payload);                                                  \
    if (!command || payload.is_array) return command;                                     \
    auto keyed = Keyed.read(payload);                                                     \
    if (!keyed) return std::unexpected(std::move(keyed.error()));                         \
    command->member = std::move(keyed->member);                                           \
    return command;                                                                       \
  }                                                                                       \
  void Descriptor<P>::write(platform::json::Writer& writer, const P& command) {           \
    Fields.write_fields(writer, command);                                                 \
    Keyed.write_fields(writer, command);                                                  \
  }                                                                                       \
  void Descriptor<P>::describe(platform::json::Shape& shape) {                            \
    platform::json::describe(Fields, platform::json::Side::read, shape);                  \
    platform::json::describe(Keyed, platform::json::Side::read, shape);                   \
  }
