#pragma once
// The theme part: its colour scheme read into the workbook's theme colours on open.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "norva/fmt_ooxml/error.hpp"
#include "norva/model_sheet/color.hpp"

namespace norva::xlsx {

// None when the part holds no colour scheme; the built-in colours stand in for slots it lacks.
std::expected<std::optional<model::ThemeColors>, ooxml::PackageError> read_theme(
    std::string bytes, std::string_view part);

}  // namespace norva::xlsx
