#pragma once
// Outline state of rows and columns as the sheet's line information holds it.

#include <cstdint>
#include <utility>
#include <vector>

#include "norva/model_sheet/sheet_model.hpp"

namespace norva::model {

inline constexpr std::uint8_t max_outline_level = 7;

struct OutlineState {
  bool hidden = false;
  bool collapsed = false;
  std::uint8_t level = 0;
  friend bool operator==(const OutlineState&, const OutlineState&) = default;
};

OutlineState outline_level(const SheetModel& model, bool columns, std::uint32_t line);
// The packed form: bits 0-7 hidden, 8-15 collapsed, 16-23 the level.
std::uint32_t packed_outline_level(const OutlineState& state);
// The run of lines with a level above the summary line's, before it when the summary sits
// below (or right), after it otherwise; ascending.
std::vector<std::uint32_t> group_detail_lines(const SheetModel& model, bool columns,
                                              std::uint32_t summary);
// Lines with a level above 0 or a collapsed flag, ascending.
std::vector<std::uint32_t> outlined_lines(const SheetModel& model, bool columns);
// (line, keep hidden) for every outlined line: a hidden line outside every group stays hidden.
std::vector<std::pair<std::uint32_t, bool>> clear_outline(const SheetModel& model, bool columns);

}  // namespace norva::model
