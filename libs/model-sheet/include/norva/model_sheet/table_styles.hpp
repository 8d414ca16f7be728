#pragma once
// Style names of tables, pivot tables and slicers: the built-in families, recognised by their
// pattern ("TableStyleMedium2"), the check of a workbook's custom table styles, their
// replacement, and the follow-up that keeps every table's style pointing at a style that exists.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// A custom table style renamed by a table-style edit.
struct StyleRename {
  std::string from;
  std::string to;
  friend bool operator==(const StyleRename&, const StyleRename&) = default;
};

// The workbook's default style for tables, or the fallback when it names none.
std::string default_table_style_name(const TableStyles& styles);
// Stores the styles as given (names untrimmed) once `check_table_styles` passes them.
std::expected<void, ModelError> set_table_styles(Workbook& workbook, TableStyles styles);
// Run after `set_table_styles`: in every table with a style, the first rename whose `from`
// matches (ASCII case ignored) sets the style to its `to`; then a style that is neither built in
// nor a custom style becomes the default style. The sheets whose tables changed, in tab order.
std::expected<std::vector<SheetId>, ModelError> apply_table_style_renames(
    Workbook& workbook, const std::vector<StyleRename>& renames);

}  // namespace norva::model
