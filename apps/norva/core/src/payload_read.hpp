#pragma once
// Reading a command record from its payload by its constexpr description.

#include "norva/core/command.hpp"
#include "norva/platform/json_read.hpp"

namespace norva::core {

template <const auto& Description>
platform::json::Result<NorvaCommand> read_command(const platform::json::Payload& payload) {
  auto read = Description.read(payload);
  if (!read) return std::unexpected(std::move(read.error()));
  return NorvaCommand{std::move(*read)};
}

}  // namespace norva::core
