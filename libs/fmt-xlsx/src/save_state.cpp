#include "norva/xlsx/save_state.hpp"

#include <algorithm>

namespace norva::xlsx {

std::uint32_t SharedStringTable::add(std::string_view text) {
  ++count_;
  if (auto found = index_.find(text); found != index_.end()) return found->second;
  const auto position = static_cast<std::uint32_t>(texts_.size());
  const std::string& stored = texts_.emplace_back(text);
  index_.emplace(std::string_view(stored), position);
  return position;
}

void DxfList::add(const model::DxfStyle& dxf) {
  if (!find(dxf)) entries_.push_back(dxf);
}

std::optional<std::uint32_t> DxfList::find(const model::DxfStyle& dxf) const {
  const auto found = std::find(entries_.begin(), entries_.end(), dxf);
  if (found == entries_.end()) return std::nullopt;
  return static_cast<std::uint32_t>(found - entries_.begin());
}

}  // namespace norva::xlsx
