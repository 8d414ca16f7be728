#pragma once
// The JSON form of the text import and CSV options, as requests and the text-to-columns command
// carry them. They are read; the import options are also written, for a command's text.

#include "norva/model_sheet/textio.hpp"
#include "norva/platform/json_read.hpp"
#include "norva/platform/json_write.hpp"

namespace norva::platform::json {

template <>
struct Read<model::TextImportOptions> {
  static Result<model::TextImportOptions> read(const Value& value);
};
template <>
struct Write<model::TextImportOptions> {
  static void write(Writer& out, const model::TextImportOptions& options);
};
template <>
struct Read<model::CsvOptions> {
  static Result<model::CsvOptions> read(const Value& value);
};

}  // namespace norva::platform::json
