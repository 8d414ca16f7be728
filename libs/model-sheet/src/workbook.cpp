#include "norva/model_sheet/workbook.hpp"

#include "norva/platform/unicode.hpp"

namespace norva::model {

std::optional<ModelError> check_sheet_name(std::string_view name) {
  std::size_t chars = platform::scalar_count(name);
  bool bad_char = name.find_first_of("[]:*?/\\") != std::string_view::npos;
  if (chars == 0 || chars > max_sheet_name_chars || bad_char) {
    return ModelError::from_engine(formula::EngineError{
        .kind = formula::EngineError::Kind::InvalidName, .name = std::string(name)});
  }
  return std::nullopt;
}

}  // namespace norva::model
