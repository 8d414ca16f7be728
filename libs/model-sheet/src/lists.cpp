/*
 * Picks out and reshapes small lists of workbook data, such as slicers per sheet, defined-name
 * snapshots, item numbers, outline lines and table columns. The functions hold no state and change
 * nothing in the workbook; the lists they return keep the order of their input. Name snapshots go
 * through two of them in turn: they are first collected with sheet ids as their scope, and those
 * ids are then turned into tab positions.
 */
#include "norva/model_sheet/lists.hpp"

#include <algorithm>

#include "norva/model_sheet/display.hpp"
#include "norva/model_sheet/outline.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::model {

// The pointers lead into the sheets' own slicer vectors, so they hold only until one of those
// vectors changes or its sheet goes.
std::vector<std::pair<SheetId, const Slicer*>> all_slicers_iter(const Workbook& workbook) {
  std::vector<std::pair<SheetId, const Slicer*>> slicers;
  for (const SheetId sheet : workbook.engine.sheet_order()) {
    for (const Slicer& slicer : workbook.sheet_model(sheet).slicers)
      slicers.emplace_back(sheet, &slicer);
  }
  return slicers;
}

std::vector<SheetSlicers> collect_slicer_list_in_place(
    const Workbook& workbook, const std::vector<std::pair<SheetId, std::string>>& sheets) {
  std::vector<SheetSlicers> lists;
  for (const auto& [sheet, name] : sheets) {
    const std::vector<Slicer>& slicers = workbook.sheet_model(sheet).slicers;
    if (!slicers.empty()) lists.push_back({sheet, slicers});
  }
  return lists;
}

std::vector<SheetSlicers> snapshot_slicers_by_sheet(
    const std::vector<SheetId>& new_ids, const std::vector<std::vector<Slicer>>& snapshot_slicers) {
  std::vector<SheetSlicers> lists;
  // The lists are matched by position and the longer one's tail is dropped: with three new ids and
  // two snapshot lists, the third id gets no entry.
  const std::size_t sheets = std::min(new_ids.size(), snapshot_slicers.size());
  for (std::size_t sheet_idx = 0; sheet_idx < sheets; ++sheet_idx) {
    if (!snapshot_slicers[sheet_idx].empty())
      lists.push_back({new_ids[sheet_idx], snapshot_slicers[sheet_idx]});
  }
  return lists;
}

std::vector<SheetSlicers> existing_sheet_slicers(const Workbook& workbook,
                                                 std::vector<SheetSlicers> entries) {
  std::erase_if(entries, [&](const SheetSlicers& entry) { return !workbook.is_live(entry.sheet); });
  return entries;
}

std::vector<std::uint32_t> unselected_item_numbers(
    const std::vector<std::pair<std::uint32_t, std::string>>& items,
    const std::set<std::string>& selected_lower) {
  std::vector<std::uint32_t> numbers;
  for (const auto& [number, label] : items) {
    // Only the label is folded, so the set must already hold lower-case text. An empty set lists
    // every item.
    if (selected_lower.empty() || !selected_lower.contains(platform::to_lower(label)))
      numbers.push_back(number);
  }
  return numbers;
}

std::vector<std::uint32_t> numbers_not_in_set(std::uint32_t first, std::uint32_t end,
                                              const std::set<std::uint32_t>& numbers) {
  std::vector<std::uint32_t> missing;
  for (std::uint32_t number = first; number < end; ++number) {
    if (!numbers.contains(number)) missing.push_back(number);
  }
  return missing;
}

std::vector<NameSnapshot> collect_name_snapshots(const Workbook& workbook) {
  std::vector<NameSnapshot> names;
  // defined_names builds a new vector for each call, so moving the strings out takes nothing from
  // the workbook.
  for (NameDef& def : workbook.defined_names()) {
    names.push_back({std::move(def.name), def.sheet, std::move(def.refers_to),
                     std::move(def.comment), def.hidden, def.builtin});
  }
  return names;
}

// Must run once per list, since a second pass would look up tab positions as if they were sheet
// ids. With the order {7, 3}, id 3 becomes 1, and an id not in the order leaves the name without a
// local sheet.
std::vector<NameSnapshot> rescope_names_to_tab_index(std::vector<NameSnapshot> names,
                                                     const std::vector<SheetId>& order) {
  for (NameSnapshot& name : names) {
    if (!name.local_sheet) continue;
    const auto at = std::ranges::find(order, *name.local_sheet);
    name.local_sheet = at == order.end()
                           ? std::nullopt
                           : std::optional(static_cast<std::uint32_t>(at - order.begin()));
  }
  return names;
}

std::vector<std::uint32_t> summary_lines(const std::vector<std::uint32_t>& lines,
                                         bool summary_after) {
  std::vector<std::uint32_t> summaries;
  for (const std::uint32_t line : lines) {
    if (summary_after) {
      summaries.push_back(line + 1);
    } else if (line > 0) {
      summaries.push_back(line - 1);
    }
  }
  return summaries;
}

std::vector<std::pair<std::uint32_t, bool>> lines_with_hidden_flag(
    const SheetModel& model, bool columns, const std::vector<std::uint32_t>& lines) {
  std::vector<std::pair<std::uint32_t, bool>> flags;
  for (const std::uint32_t line : lines) {
    const OutlineState state = outline_level(model, columns, line);
    // Inside a group a hidden line counts as hidden by the group, so the flag is set only for one
    // hidden at level 0.
    flags.emplace_back(line, state.hidden && state.level == 0);
  }
  return flags;
}

std::vector<Person> persons_with_names(const std::vector<Person>& persons) {
  std::vector<Person> named;
  std::ranges::copy_if(persons, std::back_inserter(named),
                       [](const Person& person) { return !person.name.empty(); });
  return named;
}

double extra_height_above_row(const SheetModel& model, std::uint32_t row) {
  // With a default of 20 px and row 3 starting at 90 px this gives 90 - 60 = 30; it is negative
  // when the row starts higher than default rows would put it.
  return model.row_top_px(row) - model.default_row_height_px() * row;
}

std::vector<const TableColumn*> table_columns_named(const std::vector<TableColumn>& columns,
                                                    std::size_t first, std::size_t last,
                                                    std::string_view lower_name) {
  std::vector<const TableColumn*> named;
  // The last index is inclusive and may lie past the end: 1 to 9 over four columns looks at 1, 2
  // and 3.
  for (std::size_t column_idx = first; column_idx <= last && column_idx < columns.size();
       ++column_idx) {
    if (platform::to_lower(columns[column_idx].name) == lower_name)
      named.push_back(&columns[column_idx]);
  }
  return named;
}

std::vector<std::string> collect_present_entries(
    const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::vector<std::string> present;
  for (const auto& [first, second] : pairs) {
    if (!second.empty()) present.push_back(second);
  }
  return present;
}

std::vector<FormattedCfCell> formatted_cf_cells(const std::vector<CfCellFormat>& results) {
  std::vector<FormattedCfCell> cells;
  for (const CfCellFormat& result : results) {
    if (result.format == DxfStyle{}) continue;
    std::optional<std::string> text;
    if (result.format.number_format)
      text = format_cell_value_text(result.value, *result.format.number_format);
    cells.push_back({result.row, result.col, result.format, std::move(text)});
  }
  return cells;
}

}  // namespace norva::model
