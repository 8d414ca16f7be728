/*
 * Builds the messages for payload parts and records whose subsystem is not built: a read gets an
 * error value placed at an offset, while a write throws std::logic_error.
 */
#include "norva/core/pending.hpp"

#include <stdexcept>

#include <fmt/format.h>

namespace norva::core {

platform::json::Error pending_fault(std::string_view what, std::string_view subsystem,
                                    std::uint32_t offset) {
  return platform::json::custom_fault(
      fmt::format("{} cannot be read yet: the {} is not built", what, subsystem), offset);
}

void throw_pending_write(std::string_view record, std::string_view subsystem) {
  throw std::logic_error(
      fmt::format("writing `{}` needs the {}, which is not built", record, subsystem));
}

}  // namespace norva::core
