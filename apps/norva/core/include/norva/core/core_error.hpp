#pragma once
// CoreError: the error of every document-core operation. A model error (which may carry an
// engine error) passes through unchanged; the core's own failures name their reply code and
// message template ("{}" stands for the carried value) beside their record.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "norva/model_sheet/error.hpp"

namespace norva::core {

struct CoreError {
  // The sheet id in plain digits, where the model writes SheetId(n).
  struct UnknownSheet {
    static constexpr model::ErrorCode code = model::ErrorCode::unknown_sheet;
    static constexpr std::string_view message = "unknown sheet {}";
    std::uint32_t sheet = 0;
    friend bool operator==(const UnknownSheet&, const UnknownSheet&) = default;
  };
  struct ReadXlsx {
    static constexpr model::ErrorCode code = model::ErrorCode::invalid_file;
    static constexpr std::string_view message = "cannot read xlsx: {}";
    std::string text;
    friend bool operator==(const ReadXlsx&, const ReadXlsx&) = default;
  };
  struct WriteXlsx {
    static constexpr model::ErrorCode code = model::ErrorCode::internal;
    static constexpr std::string_view message = "cannot write xlsx: {}";
    std::string text;
    friend bool operator==(const WriteXlsx&, const WriteXlsx&) = default;
  };
  struct NoNames {
    static constexpr model::ErrorCode code = model::ErrorCode::no_names;
    static constexpr std::string_view message = "no names to create from the selection";
    friend bool operator==(const NoNames&, const NoNames&) = default;
  };
  struct GoalSeekFailed {
    static constexpr model::ErrorCode code = model::ErrorCode::goal_seek;
    static constexpr std::string_view message = "goal seek: {}";
    std::string text;
    friend bool operator==(const GoalSeekFailed&, const GoalSeekFailed&) = default;
  };
  // The file the shell handed over for opening could not be read again, or there is none.
  struct ReadOpenedFile {
    static constexpr model::ErrorCode code = model::ErrorCode::invalid_file;
    static constexpr std::string_view message = "cannot read the opened file: {}";
    std::string text;
    friend bool operator==(const ReadOpenedFile&, const ReadOpenedFile&) = default;
  };
  // A programming gap rather than a refusal, such as a command kind without a handler.
  struct Internal {
    static constexpr model::ErrorCode code = model::ErrorCode::internal;
    static constexpr std::string_view message = "{}";
    std::string text;
    friend bool operator==(const Internal&, const Internal&) = default;
  };
  using Variant = std::variant<model::ModelError, UnknownSheet, ReadXlsx, WriteXlsx, NoNames,
                               GoalSeekFailed, ReadOpenedFile, Internal>;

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
model::ErrorCode core_error_code(const CoreError& error);

}  // namespace norva::core
