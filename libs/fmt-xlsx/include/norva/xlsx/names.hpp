#pragma once
// Defined names of the workbook part, turned into names of the workbook.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace norva::xlsx {

// One `definedName` element as read.
struct DefinedNameEntry {
  std::optional<std::uint64_t> local_sheet_id;
  std::string name;
  std::string formula;
  std::optional<std::string> comment;
  bool hidden = false;
};

// Every "!#REF!" loses the sheet prefix in front of it: Sheet1!#REF! becomes #REF!.
std::string drop_ref_sheet_prefixes(std::string_view text);

}  // namespace norva::xlsx
