#include "norva/core/pending.hpp"

#include <fmt/format.h>

namespace norva::core {

platform::json::Error pending_fault(std::string_view what, std::string_view subsystem,
                                    std::uint32_t offset) {
  return platform::json::custom_fault(
      fmt::format("{} cannot be read yet: the {} is not built", what, subsystem), offset);
}

}  // namespace norva::core
