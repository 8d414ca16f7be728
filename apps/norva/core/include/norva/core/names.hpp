#pragma once
// Defined names on the document side: the definition as stored, names made from labels, the
// name records of replies, the name commands over the workbook and the name and auditing
// queries.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "norva/core/command.hpp"
#include "norva/core/core_error.hpp"
#include "norva/core/query_reply.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::core {

using formula::SheetId;
using model::NameDef;

// ASCII white space removed at both ends.
std::string_view trim_space(std::string_view text);

// Name and definition trimmed, one leading "=" of the definition dropped, an empty comment
// absent.
NameDef normalize_name_definition(NameDef def);

// A valid name made from a header label, or none.
std::optional<std::string> name_from_label(std::string_view label);

// The first sheet in tab order (0 without sheets): where a workbook-wide name's references
// without a sheet lie in the name lists.
SheetId first_sheet(const model::Workbook& workbook);

// Every defined name in the workbook's order; a reference without a sheet lies on the name's
// own sheet, or on `default_sheet` for a workbook-wide name.
std::vector<NameInfo> name_infos(const model::Workbook& workbook, SheetId default_sheet);

// Elements of an array value shown before the text is cut with "…".
inline constexpr std::size_t kNameValueElements = 12;
std::string name_value_text(const formula::Value& value);

// The first visible name of the scope (local to `scope`, or workbook-wide when none) whose
// range is exactly `rect`.
std::optional<NameInfo> find_name_at(std::span<const NameInfo> names, std::optional<SheetId> scope,
                                     const SheetRect& rect);

// (name, definition) of the names a name list pastes: visible, not built-in, workbook-wide or
// local to `sheet`, in the workbook's order.
std::vector<std::pair<std::string, std::string>> names_for_paste_list(std::vector<NameDef> names,
                                                                      SheetId sheet);

CoreResult<std::vector<NameEntry>> query_names(const model::Workbook& workbook, SheetId sheet);
CoreResult<std::optional<std::string>> query_name_at(const model::Workbook& workbook, SheetId sheet,
                                                     const CellRect& rect);
CoreResult<std::vector<SheetRect>> query_precedents(const model::Workbook& workbook, SheetId sheet,
                                                    std::uint32_t row, std::uint32_t col);
// Each dependent cell as a one-cell rectangle.
std::vector<SheetRect> cells_as_rects(std::span<const formula::CellRef> cells);
CoreResult<std::vector<SheetRect>> query_dependents(const model::Workbook& workbook, SheetId sheet,
                                                    std::uint32_t row, std::uint32_t col);

using commands::NameEdges;

// A name command's effect: the complete name list before it (the inverse restores it) and the
// cells the engine recalculated.
struct NameChange {
  std::vector<NameDef> before;
  formula::RecalcOutcome outcome;
};

CoreResult<NameChange> define_name(model::Workbook& workbook, NameDef def);
CoreResult<NameChange> update_name(model::Workbook& workbook, std::string_view name,
                                   std::optional<SheetId> scope, NameDef def);
CoreResult<NameChange> delete_name(model::Workbook& workbook, std::string_view name,
                                   std::optional<SheetId> scope);
CoreResult<NameChange> restore_names(model::Workbook& workbook, const std::vector<NameDef>& names);
// All or nothing: a refused candidate puts the name list back.
CoreResult<NameChange> create_names_from_selection(model::Workbook& workbook, SheetId sheet,
                                                   const model::CellRect& rect, NameEdges edges);

}  // namespace norva::core
