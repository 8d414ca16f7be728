#pragma once
// Auto filters and sort states of worksheets and table parts: the `autoFilter` and `sortState`
// elements read into the model's records, applied to a sheet at the end of its part, and written
// back with colour filters and colour keys referring to the save's differential formats.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "norva/fmt_ooxml/error.hpp"
#include "norva/fmt_ooxml/warn.hpp"
#include "norva/fmt_ooxml/xml_read.hpp"
#include "norva/fmt_ooxml/xml_write.hpp"
#include "norva/model_sheet/dxf_style.hpp"
#include "norva/model_sheet/sortfilter.hpp"
#include "norva/model_sheet/workbook.hpp"
#include "norva/xlsx/save_state.hpp"

namespace norva::xlsx {

struct SheetReadContext;

// What the filter and sort elements of one sheet or one table part gather.
struct FilterReadState {
  std::vector<ooxml::PendingWarning> warnings;  // without the sheet or part parameter
  std::span<const model::DxfStyle> dxfs;
  std::optional<model::AutoFilter> auto_filter;
  std::optional<model::SortState> sort_state;
  // The filter column being read: none outside `filterColumn`; started until a filter is read.
  enum class Column : std::uint8_t { Outside, Started, Read };
  Column column = Column::Outside;
  model::Filter filter;
  std::uint32_t column_index = 0;
  bool unsupported = false;
};

// An `autoFilter` or `sortState` element with everything inside it, in document order;
// extension lists inside are passed over.
void read_filter_tree(FilterReadState& state, const ooxml::XmlNode& root);
// The collected warnings pushed with the sheet's name, the auto filter and sort state stored and
// the rows the file hid under an active filter marked as hidden by it. Filter columns and sort
// keys outside their ranges are dropped with a warning rather than refused by the model.
std::expected<void, ooxml::ReadError> apply_filter_state(SheetReadContext& context,
                                                         FilterReadState state);
// A table's filter: its columns in column order, the first of several for one column kept.
std::optional<model::AutoFilter> table_filter(FilterReadState& state);
// The filter reader's warnings under the table keys, with the part's name.
std::vector<ooxml::PendingWarning> table_filter_warnings(std::vector<ooxml::PendingWarning> warnings,
                                                         std::string_view part);

// The differential format that holds only the colour, as font colour or as fill.
model::DxfStyle colour_format(const std::optional<model::Color>& colour, bool font);
// The colour formats of the sheet's colour filters and colour sort keys, then those of its
// tables' colour filters, in their order.
void add_filter_dxfs(DxfList& dxfs, const model::SheetModel& model);

// A colour filter whose format is not in the list is left out.
void write_auto_filter(ooxml::XmlWriter& writer, const model::AutoFilter& filter,
                       const DxfList& dxfs);
void write_sort_state(ooxml::XmlWriter& writer, const model::SortState& state, const DxfList& dxfs);
// `autoFilter` and `sortState` of a worksheet.
void write_sheet_filters(ooxml::XmlWriter& writer, const model::SheetModel& model,
                         const DxfList& dxfs);

}  // namespace norva::xlsx
