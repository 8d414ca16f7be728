#pragma once
// Table parts: one "/xl/tables/tableN.xml" per table, written beside its worksheet and read into
// the sheets' tables before the cells, repairing ids and column counts the model would refuse.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "norva/fmt_ooxml/error.hpp"
#include "norva/fmt_ooxml/package.hpp"
#include "norva/fmt_ooxml/warn.hpp"
#include "norva/model_sheet/workbook.hpp"
#include "norva/xlsx/comments.hpp"

namespace norva::xlsx {

// A stored column or totals formula as the part spells it: this table's name on every structured
// reference, "#This Row" in full, "_xlfn." prefixes; an unparsable text is kept as it is.
std::string table_formula_to_file(std::string_view text, std::string_view table);
// The part's spelling back in the model's form, or none when it does not parse.
std::optional<std::string> table_formula_from_file(std::string_view text, std::string_view table);

struct TableSheet {
  std::string name;
  formula::SheetId sheet = 0;
  ooxml::PartName part;
};

// Reads the table parts of every sheet and installs their tables; the warnings are complete
// (table warnings name their sheet or part themselves). A part that is not XML fails the import.
std::expected<std::vector<ooxml::PendingWarning>, ooxml::ReadError> read_table_parts(
    const ooxml::Package& package, model::Workbook& workbook, std::span<const TableSheet> sheets,
    std::span<const model::DxfStyle> dxfs, const MarkRead& mark_read);

}  // namespace norva::xlsx
