#pragma once
// Style names of tables, pivot tables and slicers: the built-in families, recognised by their
// pattern ("TableStyleMedium2"), and the check of a workbook's custom table styles.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "norva/model_sheet/error.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::model {

struct StyleKind {
  std::string_view word;  // "Light", "Medium", "Dark", "Other"
  std::uint32_t largest;
};

inline constexpr std::string_view table_style_prefix = "TableStyle";
inline constexpr std::string_view pivot_style_prefix = "PivotStyle";
inline constexpr std::string_view slicer_style_prefix = "SlicerStyle";
inline constexpr StyleKind table_style_kinds[] = {{"Light", 21}, {"Medium", 28}, {"Dark", 11}};
inline constexpr StyleKind pivot_style_kinds[] = {{"Light", 28}, {"Medium", 28}, {"Dark", 28}};
inline constexpr StyleKind slicer_style_kinds[] = {{"Light", 6}, {"Dark", 6}, {"Other", 2}};

// The number of a built-in name of the family (prefix and kind word matched with case, then
// 1 to the kind's largest number, an optional "+" before it and no leading zero), else none.
std::optional<std::uint32_t> parse_builtin_style_name(std::string_view name,
                                                      std::string_view prefix,
                                                      std::span<const StyleKind> kinds);
bool is_builtin_slicer_style(std::string_view name);

// `InvalidTable` for a custom style without name (trimmed, 1 to 255 bytes), named like a
// built-in table or pivot style or like an earlier one (ASCII case ignored), with a repeated
// element or a bad stripe size; or for a default style that is neither a built-in table style
// nor a custom style's name.
std::expected<void, ModelError> check_table_styles(const TableStyles& styles);
// No custom style and no default style: writers leave the record out.
bool workbook_part_is_default(const TableStyles& styles);

}  // namespace norva::model
