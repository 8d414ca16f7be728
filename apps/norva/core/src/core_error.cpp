/*
 * Turns a CoreError into its message or its code by visiting the alternative it holds; a wrapped
 * ModelError answers for itself.
 */
#include "norva/core/core_error.hpp"

#include <string>

#include "overload.hpp"

namespace norva::core {

namespace {

template <typename E>
std::string carried(const E& e) {
  // The member is tested at compile time, so text wins over sheet, and a sheet of 3 gives "3".
  if constexpr (requires { e.text; }) {
    return e.text;
  } else if constexpr (requires { e.sheet; }) {
    return std::to_string(e.sheet);
  } else {
    return {};
  }
}

}  // namespace

std::string core_error_message(const CoreError& error) {
  // For a ModelError both lambdas match equally, and overload resolution prefers the non-template
  // one.
  return std::visit(Overload{
                        [](const model::ModelError& e) { return e.message(); },
                        [](const auto& e) { return model::fill_message(e.message, carried(e)); },
                    },
                    error.value);
}

model::ErrorCode core_error_code(const CoreError& error) {
  return std::visit(Overload{
                        [](const model::ModelError& e) { return e.error_code(); },
                        [](const auto& e) { return e.code; },
                    },
                    error.value);
}

}  // namespace norva::core
