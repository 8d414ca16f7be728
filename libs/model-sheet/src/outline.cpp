#include "norva/model_sheet/outline.hpp"

#include <algorithm>

namespace norva::model {

namespace {

template <typename Info>
OutlineState state_of(const Info& info) {
  return OutlineState{info.hidden, info.collapsed, info.outline_level};
}

template <typename Visit>
void for_each_line(const SheetModel& model, bool columns, Visit&& visit) {
  if (columns) {
    for (const auto& [col, info] : model.cols())
      visit(col, state_of(info));
  } else {
    for (const auto& [row, info] : model.rows())
      visit(row, state_of(info));
  }
}

}  // namespace

OutlineState outline_level(const SheetModel& model, bool columns, std::uint32_t line) {
  return columns ? state_of(model.col_info(line)) : state_of(model.row_info(line));
}

std::uint32_t packed_outline_level(const OutlineState& state) {
  return (state.hidden ? 1u : 0u) | (state.collapsed ? 1u << 8 : 0u) |
         (std::uint32_t{state.level} << 16);
}

std::vector<std::uint32_t> group_detail_lines(const SheetModel& model, bool columns,
                                              std::uint32_t summary) {
  const std::uint8_t level = outline_level(model, columns, summary).level;
  const bool before = columns ? model.outline.summary_right : model.outline.summary_below;
  const std::uint32_t last = columns ? kLastCol : kLastRow;
  std::vector<std::uint32_t> lines;
  if (before) {
    for (std::uint32_t line = summary;
         line > 0 && outline_level(model, columns, line - 1).level > level; --line) {
      lines.push_back(line - 1);
    }
    std::reverse(lines.begin(), lines.end());
  } else {
    for (std::uint32_t line = summary;
         line < last && outline_level(model, columns, line + 1).level > level; ++line) {
      lines.push_back(line + 1);
    }
  }
  return lines;
}

std::vector<std::uint32_t> outlined_lines(const SheetModel& model, bool columns) {
  std::vector<std::uint32_t> lines;
  for_each_line(model, columns, [&](std::uint32_t line, const OutlineState& state) {
    if (state.level > 0 || state.collapsed) lines.push_back(line);
  });
  return lines;
}

std::vector<std::pair<std::uint32_t, bool>> clear_outline(const SheetModel& model, bool columns) {
  std::vector<std::pair<std::uint32_t, bool>> pairs;
  for_each_line(model, columns, [&](std::uint32_t line, const OutlineState& state) {
    if (state.level > 0 || state.collapsed)
      pairs.emplace_back(line, state.hidden && state.level == 0);
  });
  return pairs;
}

}  // namespace norva::model
