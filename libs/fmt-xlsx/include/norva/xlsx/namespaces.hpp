#pragma once
// The namespaces the written parts declare.

#include <string_view>

#include "norva/fmt_ooxml/relationships.hpp"

namespace norva::xlsx {

inline constexpr std::string_view kSpreadsheetMainNamespace =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr std::string_view kOfficeRelationshipsNamespace = ooxml::kRelationshipsNamespace;
// Microsoft's spreadsheet extensions: x14 rules, validations, sparklines and slicers.
inline constexpr std::string_view kX14Namespace =
    "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main";
inline constexpr std::string_view kMarkupCompatibilityNamespace =
    "http://schemas.openxmlformats.org/markup-compatibility/2006";

}  // namespace norva::xlsx
