#pragma once
// Lists that workbook operations build out of other lists with one small rule each: skip what
// does not apply, pair entries with their sheet, re-key a scope. Every one reads its source in
// one pass, keeps its order and changes nothing; walks over sheets go in tab order.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "norva/engine_formula/value.hpp"
#include "norva/model_sheet/dxf_style.hpp"
#include "norva/model_sheet/snapshot.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::model {

struct SheetSlicers {
  SheetId sheet = 0;
  std::vector<Slicer> slicers;
  friend bool operator==(const SheetSlicers&, const SheetSlicers&) = default;
};

// Every slicer of every sheet with its sheet.
std::vector<std::pair<SheetId, const Slicer*>> all_slicers_iter(const Workbook& workbook);
// One entry per listed sheet that holds slicers.
std::vector<SheetSlicers> collect_slicer_list_in_place(
    const Workbook& workbook, const std::vector<std::pair<SheetId, std::string>>& sheets);
// (new sheet id, the sheet snapshot's slicers) per sheet snapshot that has slicers; `new_ids`
// and `snapshot_slicers` stand side by side, one entry per sheet snapshot.
std::vector<SheetSlicers> snapshot_slicers_by_sheet(
    const std::vector<SheetId>& new_ids, const std::vector<std::vector<Slicer>>& snapshot_slicers);
// The entries whose sheet is still live.
std::vector<SheetSlicers> existing_sheet_slicers(const Workbook& workbook,
                                                 std::vector<SheetSlicers> entries);
// The item numbers whose label, lower-cased, is not selected; every number when nothing is.
std::vector<std::uint32_t> unselected_item_numbers(
    const std::vector<std::pair<std::uint32_t, std::string>>& items,
    const std::set<std::string>& selected_lower);
// The numbers of first..end (end excluded) that are not in the set, ascending.
std::vector<std::uint32_t> numbers_not_in_set(std::uint32_t first, std::uint32_t end,
                                              const std::set<std::uint32_t>& numbers);

// Every defined name in the engine's order, its scope given as the sheet id.
std::vector<NameSnapshot> collect_name_snapshots(const Workbook& workbook);
// Scopes become positions in the tab order; a scope not in the order becomes none.
std::vector<NameSnapshot> rescope_names_to_tab_index(std::vector<NameSnapshot> names,
                                                     const std::vector<SheetId>& order);

// The summary line of each line: the one after it when the summary sits below (or right), the
// one before it otherwise, which line 0 does not have.
std::vector<std::uint32_t> summary_lines(const std::vector<std::uint32_t>& lines,
                                         bool summary_after);
// (line, flag) per line, the flag set for a line hidden outside every group.
std::vector<std::pair<std::uint32_t, bool>> lines_with_hidden_flag(
    const SheetModel& model, bool columns, const std::vector<std::uint32_t>& lines);

std::vector<Person> persons_with_names(const std::vector<Person>& persons);
// What the rows above `row` add to its top edge beyond the default height, in pixels; a hidden
// row counts as 0 pixels high.
double extra_height_above_row(const SheetModel& model, std::uint32_t row);
// A cell's conditional-format outcome: its value and the format parts its rules lay over it.
struct CfCellFormat {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  formula::Value value;
  DxfStyle format;
};
struct FormattedCfCell {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  DxfStyle format;
  std::optional<std::string> text;  // the value under the format's number format, when it has one
  friend bool operator==(const FormattedCfCell&, const FormattedCfCell&) = default;
};
// The cells whose outcome sets at least one format part.
std::vector<FormattedCfCell> formatted_cf_cells(const std::vector<CfCellFormat>& results);
// The columns of positions first..last (inclusive) whose lower-cased name is `lower_name`.
std::vector<const TableColumn*> table_columns_named(const std::vector<TableColumn>& columns,
                                                    std::size_t first, std::size_t last,
                                                    std::string_view lower_name);
// The second texts that are not empty.
std::vector<std::string> collect_present_entries(
    const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace norva::model
