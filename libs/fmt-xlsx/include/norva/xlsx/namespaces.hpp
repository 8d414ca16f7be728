#pragma once
// The namespaces the written parts declare.

#include <string_view>

#include "norva/fmt_ooxml/relationships.hpp"

namespace norva::xlsx {

inline constexpr std::string_view kSpreadsheetMainNamespace =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr std::string_view kOfficeRelationshipsNamespace = ooxml::kRelationshipsNamespace;
inline constexpr std::string_view kMarkupCompatibilityNamespace =
    "http://schemas.openxmlformats.org/markup-compatibility/2006";

}  // namespace norva::xlsx
