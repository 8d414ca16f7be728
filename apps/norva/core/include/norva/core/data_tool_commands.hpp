#pragma once
// The records of the data-tool commands: remove duplicates, text to columns, the outline
// commands, consolidation, flash fill and subtotals.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "norva/core/positions.hpp"
#include "norva/model_sheet/outline.hpp"
#include "norva/model_sheet/pivot/records.hpp"
#include "norva/model_sheet/textio.hpp"

namespace norva::core::commands {

struct RemoveDuplicates {
  SheetId sheet = 0;
  CellRect rect;
  std::vector<std::uint32_t> columns;  // sheet columns; empty: every column of the rectangle
  bool has_header = false;
  friend bool operator==(const RemoveDuplicates&, const RemoveDuplicates&) = default;
};

struct TextToColumns {
  SheetId sheet = 0;
  std::uint32_t r0 = 0;
  std::uint32_t c0 = 0;
  std::uint32_t r1 = 0;
  model::TextImportOptions options;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> dest;  // none: the first source cell
  friend bool operator==(const TextToColumns&, const TextToColumns&) = default;
};

struct GroupOutline {
  SheetId sheet = 0;
  bool columns = false;
  std::uint32_t i0 = 0;  // the ends in either order
  std::uint32_t i1 = 0;
  bool ungroup = false;
  friend bool operator==(const GroupOutline&, const GroupOutline&) = default;
};

struct SetOutlineCollapsed {
  SheetId sheet = 0;
  bool columns = false;
  std::uint32_t index = 0;  // the group's summary line
  bool collapsed = false;
  friend bool operator==(const SetOutlineCollapsed&, const SetOutlineCollapsed&) = default;
};

struct ShowOutlineLevel {
  SheetId sheet = 0;
  bool columns = false;
  std::uint8_t level = 0;  // 0 acts as 1
  friend bool operator==(const ShowOutlineLevel&, const ShowOutlineLevel&) = default;
};

struct ClearOutline {
  SheetId sheet = 0;
  std::optional<bool> columns;  // none: both axes
  friend bool operator==(const ClearOutline&, const ClearOutline&) = default;
};

struct SetOutlineProps {
  SheetId sheet = 0;
  model::OutlineProps props;
  friend bool operator==(const SetOutlineProps&, const SetOutlineProps&) = default;
};

struct AutoOutline {
  SheetId sheet = 0;
  CellRect rect;  // a single cell stands for the used range
  friend bool operator==(const AutoOutline&, const AutoOutline&) = default;
};

struct Consolidate {
  SheetId sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  model::AggFunc function = model::AggFunc::sum;
  std::vector<SheetRect> sources;
  bool top_row = false;
  bool left_col = false;
  bool links = false;
  friend bool operator==(const Consolidate&, const Consolidate&) = default;
};

struct FlashFill {
  SheetId sheet = 0;
  std::uint32_t col = 0;
  std::vector<FlashCell> cells;
  friend bool operator==(const FlashFill&, const FlashFill&) = default;
};

struct Subtotal {
  SheetId sheet = 0;
  CellRect rect;  // its first row holds the headings
  std::uint32_t group_by = 0;
  model::AggFunc function = model::AggFunc::sum;
  std::vector<std::uint32_t> columns;
  bool replace = false;
  bool summary_below = true;
  friend bool operator==(const Subtotal&, const Subtotal&) = default;
};

struct RemoveSubtotals {
  SheetId sheet = 0;
  CellRect rect;
  friend bool operator==(const RemoveSubtotals&, const RemoveSubtotals&) = default;
};

}  // namespace norva::core::commands
