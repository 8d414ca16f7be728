#pragma once
// Defined names of the workbook part, turned into names of the workbook.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "norva/fmt_ooxml/warn.hpp"
#include "norva/model_sheet/workbook.hpp"
#include "norva/xlsx/source.hpp"
#include "norva/xlsx/worksheet.hpp"

namespace norva::xlsx {

// One `definedName` element as read.
struct DefinedNameEntry {
  std::optional<std::uint64_t> local_sheet_id;
  std::string name;
  std::string formula;
  std::optional<std::string> comment;
  bool hidden = false;
};

// Every "!#REF!" loses the sheet prefix in front of it: Sheet1!#REF! becomes #REF!. `sheets`, when
// given, receives each prefix's sheet name, unquoted, in text order (empty for a bare "!").
std::string drop_ref_sheet_prefixes(std::string_view text, std::vector<std::string>* sheets = nullptr);

// Defines the entries' names in the workbook; `positions` maps a `sheet` element's position to
// the sheet made for it. A name the model refuses is dropped with a warning. Workbook names whose
// ASCII-lower-cased text is among `slicer_caches` are the "#N/A" names of slicer caches and are
// left out. The result holds the file's text of the names defined over deleted references.
std::vector<NameFileText> read_defined_names(
    model::Workbook& workbook, const std::vector<DefinedNameEntry>& entries,
    const std::vector<std::optional<formula::SheetId>>& positions,
    const std::vector<SheetRename>& renames, const std::set<std::string>& slicer_caches,
    ooxml::ImportReport& report);

}  // namespace norva::xlsx
