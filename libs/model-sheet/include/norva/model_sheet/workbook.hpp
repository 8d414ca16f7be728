#pragma once
// The workbook: the engine with its sheets, cells and names, and everything the model adds.

#include <optional>
#include <string_view>

#include "norva/model_sheet/error.hpp"

namespace norva::model {

inline constexpr std::size_t max_sheet_name_chars = 31;

// A sheet name is 1 to 31 characters without any of [ ] : * ? / \. Refused names get the
// invalid-name error under the code "invalid_name".
std::optional<ModelError> check_sheet_name(std::string_view name);

}  // namespace norva::model
