#pragma once
// CoreError: the error of every document-core operation. A model error (which may carry an
// engine error) passes through unchanged; the core's own failures have fixed messages.

#include <cstdint>
#include <expected>
#include <string>
#include <variant>

#include "norva/model_sheet/error.hpp"

namespace norva::core {

struct CoreError {
  struct UnknownSheet {
    std::uint32_t sheet = 0;
    friend bool operator==(const UnknownSheet&, const UnknownSheet&) = default;
  };
  struct InvalidRange {
    friend bool operator==(const InvalidRange&, const InvalidRange&) = default;
  };
  struct RangeTooLarge {
    std::uint64_t limit = model::max_range_cells;  // the most cells the request may span
    friend bool operator==(const RangeTooLarge&, const RangeTooLarge&) = default;
  };
  struct ReadXlsx {
    std::string text;
    friend bool operator==(const ReadXlsx&, const ReadXlsx&) = default;
  };
  struct WriteXlsx {
    std::string text;
    friend bool operator==(const WriteXlsx&, const WriteXlsx&) = default;
  };
  struct NoNames {
    friend bool operator==(const NoNames&, const NoNames&) = default;
  };
  struct GoalSeekFailed {
    std::string text;
    friend bool operator==(const GoalSeekFailed&, const GoalSeekFailed&) = default;
  };
  // A programming gap rather than a refusal, such as a command kind without a handler; the
  // protocol reports it under "internal".
  struct Internal {
    std::string text;
    friend bool operator==(const Internal&, const Internal&) = default;
  };
  using Variant = std::variant<model::ModelError, UnknownSheet, InvalidRange, RangeTooLarge,
                               ReadXlsx, WriteXlsx, NoNames, GoalSeekFailed, Internal>;

  Variant value;

  CoreError(model::ModelError error) : value(std::move(error)) {}  // NOLINT: converts by design
  template <typename T>
  requires(!std::is_same_v<std::decay_t<T>, model::ModelError> &&
           std::is_constructible_v<Variant, T>) CoreError(T kind)
      : value(std::move(kind)) {}  // NOLINT

  const model::ModelError* model_error() const { return std::get_if<model::ModelError>(&value); }
  friend bool operator==(const CoreError&, const CoreError&) = default;
};

template <typename T>
using CoreResult = std::expected<T, CoreError>;

std::string core_error_message(const CoreError& error);

}  // namespace norva::core
