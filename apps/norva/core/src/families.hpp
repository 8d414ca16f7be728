#pragma once
// The handler entries of each command family, gathered into the executor's table.

#include <span>

#include "norva/core/doc.hpp"

namespace norva::core {

std::span<const HandlerEntry> cell_command_handlers();
std::span<const HandlerEntry> calc_command_handlers();
std::span<const HandlerEntry> style_command_handlers();

}  // namespace norva::core
