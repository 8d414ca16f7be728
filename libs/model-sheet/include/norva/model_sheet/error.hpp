#pragma once
// ModelError: the one error type of the workbook model. Each variant has its message template and
// the reply code under which the request protocol reports it in the error catalogue. Raising one
// means nothing changed.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "norva/engine_formula/engine.hpp"
#include "norva/model_sheet/error_catalogue.hpp"
#include "norva/model_sheet/style.hpp"

namespace norva::model {

// Most limits of range edits and writes.
inline constexpr std::uint64_t max_range_cells = 4'194'304;

enum class ModelErrorKind : std::uint8_t {
  FromEngine,
#define NORVA_MODEL_ERROR_KIND(kind, code, message, payload) kind,
  NORVA_MODEL_ERRORS(NORVA_MODEL_ERROR_KIND)
#undef NORVA_MODEL_ERROR_KIND
};
#define NORVA_MODEL_ERROR_ONE(kind, code, message, payload) +1
inline constexpr std::size_t model_error_kind_count = 1 NORVA_MODEL_ERRORS(NORVA_MODEL_ERROR_ONE);
#undef NORVA_MODEL_ERROR_ONE

using formula::CellRect;

class ModelError {
 public:
  // An engine error wrapped unchanged: its own message, under the engine's reply code.
  static ModelError from_engine(formula::EngineError error);
  static ModelError unknown_sheet(formula::SheetId sheet);
  static ModelError invalid_range();
  static ModelError range_too_large(std::uint64_t limit = max_range_cells);
  // A range whose cells' texts together pass `bytes`, however few its cells.
  static ModelError range_text_too_large(std::uint64_t bytes);
  static ModelError unknown_style(StyleId style);
  static ModelError invalid_dimension(double value);
  static ModelError pivot_overlap(CellRect rect);
  // Variants without a payload.
  static ModelError plain(ModelErrorKind kind);
  // Variants with a text payload composed by the raiser (InvalidView, InvalidSnapshot,
  // InvalidRule, InvalidChart, InvalidAnnotation, InvalidPivot, InvalidTable, InvalidSlicer).
  static ModelError with_text(ModelErrorKind kind, std::string text);
  // Variants with a rule, chart, pivot table or table id (UnknownRule, UnknownChart,
  // UnknownPivot, UnknownTable).
  static ModelError with_id(ModelErrorKind kind, std::uint32_t id);

  ModelErrorKind kind() const { return kind_; }
  std::string message() const;
  ErrorCode error_code() const;
  // The code as the reply writes it.
  std::string_view code() const { return error_code_name(error_code()); }

  // The payload as raised: a sheet, style, rule, chart, pivot or table id; a cell limit.
  std::uint32_t id() const;
  const std::string& text() const;
  // The wrapped engine error of `FromEngine`, else none.
  const formula::EngineError* engine_error() const {
    return std::get_if<formula::EngineError>(&payload_);
  }

  friend bool operator==(const ModelError&, const ModelError&) = default;

 private:
  using Payload = std::variant<std::monostate, formula::EngineError, std::uint32_t, std::uint64_t,
                               double, std::string, CellRect>;
  ModelError(ModelErrorKind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}

  ModelErrorKind kind_;
  Payload payload_;
};

// An engine result with its error wrapped as a model error.
template <typename T>
std::expected<T, ModelError> lift_engine(formula::EngineResult<T> result) {
  if (!result) return std::unexpected(ModelError::from_engine(std::move(result.error())));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

// Shortest plain decimal text that reads back as the same number, never in exponent form
// (1e21 is a 1 and 21 zeros; -0 stays "-0"). Non-finite values give "NaN", "inf", "-inf".
std::string plain_decimal_text(double value);

}  // namespace norva::model
