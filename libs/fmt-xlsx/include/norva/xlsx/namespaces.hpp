#pragma once
// The namespaces the written parts declare.

#include <string_view>

namespace norva::xlsx {

inline constexpr std::string_view kSpreadsheetMainNamespace =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr std::string_view kOfficeRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

}  // namespace norva::xlsx
