#pragma once
// Conditional formats, data bars and data validations of a worksheet part: the main-namespace
// `conditionalFormatting` and `dataValidations` elements and their x14 extension forms, read from
// element trees the worksheet reader captured and written into the worksheet part.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "norva/fmt_ooxml/warn.hpp"
#include "norva/fmt_ooxml/xml_read.hpp"
#include "norva/fmt_ooxml/xml_write.hpp"
#include "norva/model_sheet/condfmt.hpp"
#include "norva/model_sheet/workbook.hpp"
#include "norva/xlsx/namespaces.hpp"
#include "norva/xlsx/save_state.hpp"

namespace norva::xlsx {

inline constexpr std::string_view kExcelMainNamespace =
    "http://schemas.microsoft.com/office/excel/2006/main";

// The attribute trimmed, one optional "+", decimal digits within 32 bits; otherwise none.
std::optional<std::uint32_t> node_attr_u32(const ooxml::XmlNode& node, std::string_view name);
// The pieces of an sqref separated by runs of white space, each a cell or a range with "$"
// marks ignored; none when a piece does not read. A blank text gives no range.
std::optional<std::vector<model::CellRect>> parse_sqref(std::string_view text);
// The A1 texts of the ranges joined with one space.
std::string sqref_text(std::span<const model::CellRect> ranges);
// The text of a formula element (its `f` child in the x14 form), trimmed, prefixes removed.
std::string read_formula_text(const ooxml::XmlNode& node);
std::optional<model::CfValue> read_cfvo(const ooxml::XmlNode& node);

// The items of a quoted list literal, or none when the text is not one.
std::optional<std::vector<std::string>> parse_list_literal(std::string_view text);
// One `dataValidation` element of either form, or the reason it is dropped.
std::variant<model::DataValidation, std::string> read_data_validation(const ooxml::XmlNode& node);

// The rules, data-bar extensions and validations among the captured children of a worksheet
// root (`conditionalFormatting`, `dataValidations` and `extLst`), added to the sheet; the
// warnings without the sheet parameter, in the order raised.
std::vector<ooxml::PendingWarning> read_conditional_formats(
    model::Workbook& workbook, formula::SheetId sheet, std::span<const ooxml::XmlNode> children,
    std::span<const model::DxfStyle> dxfs);

// "{SSSSSSSS-0000-4000-8000-IIIIIIIIIIII}": the sheet id + 1 and the rule id in hexadecimal.
std::string data_bar_extension_id(formula::SheetId sheet, std::uint32_t rule_id);

// One `conditionalFormatting` per rule, then the main `dataValidations` element.
void write_sheet_rules(ooxml::XmlWriter& writer, const model::Workbook& workbook,
                       formula::SheetId sheet, const DxfList& dxfs);
// True when the sheet needs the x14 extensions: a data bar or a cross-sheet validation.
bool sheet_has_x14_extensions(const model::Workbook& workbook, formula::SheetId sheet);
// Inside the worksheet's `extLst`: the data-bar extension, then the cross-sheet validations.
void write_x14_extensions(ooxml::XmlWriter& writer, const model::Workbook& workbook,
                          formula::SheetId sheet);

}  // namespace norva::xlsx
