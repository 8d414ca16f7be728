#pragma once
// The JSON form of a workbook's table styles: {"custom": [...], "defaultStyle": "..."}, each
// custom style {"name", "elements"}, each element {"type", "size", "dxf"}. The writer leaves
// "custom" out when empty, "defaultStyle" when unset and "size" when 1; default table styles are
// {}. Readers take the object and the array forms on either path (json_paths.hpp).

#include <string_view>

#include "norva/model_sheet/workbook.hpp"
#include "norva/platform/json_paths.hpp"
#include "norva/platform/json_read.hpp"
#include "norva/platform/json_write.hpp"

namespace norva::model {

namespace json = platform::json;

// Element types by their index in `TableStyleElement::type`; names match exactly.
inline constexpr std::string_view table_style_element_type_names[] = {
    "wholeTable",     "headerRow",       "totalRow",          "firstColumn",       "lastColumn",
    "firstRowStripe", "secondRowStripe", "firstColumnStripe", "secondColumnStripe"};

void write_table_styles_json(json::Writer& out, const TableStyles& styles);
void write_custom_table_style_json(json::Writer& out, const CustomTableStyle& style);
void write_table_style_element_json(json::Writer& out, const TableStyleElement& element);
void write_table_style_element_type_json(json::Writer& out, std::uint8_t type);

json::Result<TableStyles> read_table_styles(const json::Value& value, const json::ReadPath& path);
json::Result<CustomTableStyle> read_custom_table_style(const json::Value& value,
                                                       const json::ReadPath& path);
json::Result<TableStyleElement> read_table_style_element(const json::Value& value,
                                                         const json::ReadPath& path);
json::Result<std::uint8_t> read_table_style_element_type(const json::Value& value,
                                                         const json::ReadPath& path);

json::Result<TableStyles> read_table_styles_content(const json::Value& value);
json::Result<TableStyles> read_table_styles_json(std::string_view text);

}  // namespace norva::model
