#include "norva/core/core_error.hpp"

#include <fmt/core.h>

#include "overload.hpp"

namespace norva::core {

std::string core_error_message(const CoreError& error) {
  return std::visit(
      Overload{
          [](const model::ModelError& e) { return e.message(); },
          [](const CoreError::UnknownSheet& e) { return fmt::format("unknown sheet {}", e.sheet); },
          [](const CoreError::InvalidRange&) { return std::string("invalid range"); },
          [](const CoreError::RangeTooLarge& e) {
            return fmt::format("range has more than {} cells", e.limit);
          },
          [](const CoreError::ReadXlsx& e) { return "cannot read xlsx: " + e.text; },
          [](const CoreError::WriteXlsx& e) { return "cannot write xlsx: " + e.text; },
          [](const CoreError::NoNames&) {
            return std::string("no names to create from the selection");
          },
          [](const CoreError::GoalSeekFailed& e) { return "goal seek: " + e.text; },
          [](const CoreError::Internal& e) { return e.text; },
      },
      error.value);
}

}  // namespace norva::core
