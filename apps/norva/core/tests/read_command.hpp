#pragma once

#include <string_view>

#include "norva/core/command.hpp"
#include "norva/platform/json_read.hpp"

namespace norva::core {

// One command read from its JSON text, as an apply request carries it.
inline platform::json::Result<NorvaCommand> read_command(std::string_view text) {
  return platform::json::read_text(text, read_norva_command_tagged);
}

}  // namespace norva::core
