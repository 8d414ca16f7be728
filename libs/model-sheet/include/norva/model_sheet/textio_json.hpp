#pragma once
// The JSON form of the text import and CSV options, as requests and the text-to-columns command
// carry them. They are only read.

#include "norva/model_sheet/textio.hpp"
#include "norva/platform/json_read.hpp"

namespace norva::platform::json {

template <>
struct Read<model::TextImportOptions> {
  static Result<model::TextImportOptions> read(const Value& value);
};
template <>
struct Read<model::CsvOptions> {
  static Result<model::CsvOptions> read(const Value& value);
};

}  // namespace norva::platform::json
