#pragma once
// The `sheetProtection` and `workbookProtection` elements: their attributes read into the model's
// protection records and written back, the password verifier carried unchanged.

#include <optional>
#include <string_view>

#include "norva/model_sheet/protection.hpp"
#include "norva/xlsx/attrs.hpp"

namespace norva::xlsx {

// "password" and the hashed-verifier attributes; `prefix` is "" for sheets and "workbook" for
// the workbook ("workbookPassword", "workbookAlgorithmName", ...).
std::string protection_attr_name(std::string_view prefix, std::string_view base);
model::Password read_protection_attrs(const AttrLookup& attr, std::string_view prefix);
AttrList write_protection_attrs(const model::Password& password, std::string_view prefix);

model::SheetProtection read_sheet_protection(const AttrLookup& attr);
// The password attributes, then each flag that differs from the file's default.
AttrList sheet_protection_attrs(const model::SheetProtection& record);

// None when the element states no protection.
std::optional<model::WorkbookProtection> read_workbook_protection(const AttrLookup& attr);
AttrList workbook_protection_attrs(const model::WorkbookProtection& record);

}  // namespace norva::xlsx
