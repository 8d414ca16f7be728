#pragma once
// Relationship types and content types of the workbook's parts.

#include <string_view>

namespace norva::xlsx {

#define NORVA_OFFICE_REL "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
inline constexpr std::string_view kWorksheetRelType = NORVA_OFFICE_REL "worksheet";
inline constexpr std::string_view kChartsheetRelType = NORVA_OFFICE_REL "chartsheet";
inline constexpr std::string_view kStylesRelType = NORVA_OFFICE_REL "styles";
inline constexpr std::string_view kSharedStringsRelType = NORVA_OFFICE_REL "sharedStrings";
inline constexpr std::string_view kThemeRelType = NORVA_OFFICE_REL "theme";
inline constexpr std::string_view kSheetMetadataRelType = NORVA_OFFICE_REL "sheetMetadata";
inline constexpr std::string_view kDrawingRelType = NORVA_OFFICE_REL "drawing";
inline constexpr std::string_view kChartRelType = NORVA_OFFICE_REL "chart";
inline constexpr std::string_view kImageRelType = NORVA_OFFICE_REL "image";
inline constexpr std::string_view kHyperlinkRelType = NORVA_OFFICE_REL "hyperlink";
inline constexpr std::string_view kExtendedPropertiesRelType = NORVA_OFFICE_REL "extended-properties";
inline constexpr std::string_view kCorePropertiesRelType =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
#undef NORVA_OFFICE_REL

inline constexpr std::string_view kWorksheetType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
inline constexpr std::string_view kSharedStringsType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
// The parts read in pieces as they are inflated, never whole: a package's other parts must each
// fit the reader's whole-entry bounds.
inline constexpr std::string_view kStreamedPartTypes[] = {kWorksheetType, kSharedStringsType};

}  // namespace norva::xlsx
