/*
 * Numbers texts and keeps a list of styles in first-seen order, so that a position once given
 * stays valid while more are added. Texts, their hashes and an open-addressing slot array work
 * together: a slot holds a text's position plus one, and zero marks it free. The batch call sizes
 * the slots first and then runs the single add for each text.
 */
#include "norva/xlsx/save_state.hpp"

#include <algorithm>

namespace norva::xlsx {

std::uint32_t SharedStringTable::add(std::string_view text, std::size_t hash, std::uint64_t uses) {
  count_ += uses;
  // Slots stay at most half full, so probing always meets a free one, and their count a power of
  // two, which the mask needs. With 64 slots and 32 texts held, 2 * 33 exceeds 64 and the next
  // call grows them to 128.
  if (2 * (texts_.size() + 1) > slots_.size()) rehash(std::max<std::size_t>(64, 2 * slots_.size()));
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const std::uint32_t held = slots_[at];
    if (held == 0) {
      const auto position = static_cast<std::uint32_t>(texts_.size());
      texts_.emplace_back(text);
      hashes_.push_back(hash);
      slots_[at] = position + 1;
      return position;
    }
    if (hashes_[held - 1] == hash && texts_[held - 1] == text) return held - 1;
  }
}

std::vector<std::uint32_t> SharedStringTable::add_all(std::span<const std::string_view> texts,
                                                     std::span<const std::size_t> hashes,
                                                     std::span<const std::uint64_t> uses) {
  // Room for every text being new, so that no rehash moves the slots fetched ahead.
  std::size_t slot_count = std::max<std::size_t>(64, slots_.size());
  while (2 * (texts_.size() + texts.size() + 1) > slot_count) slot_count *= 2;
  if (slot_count != slots_.size()) rehash(slot_count);
  constexpr std::size_t kAhead = 8;
  const std::size_t mask = slots_.size() - 1;
  std::vector<std::uint32_t> positions(texts.size());
  for (std::size_t at = 0; at < texts.size(); ++at) {
    if (at + kAhead < texts.size()) __builtin_prefetch(&slots_[hashes[at + kAhead] & mask]);
    positions[at] = add(texts[at], hashes[at], uses[at]);
  }
  return positions;
}

void SharedStringTable::rehash(std::size_t slot_count) {
  slots_.assign(slot_count, 0);
  const std::size_t mask = slot_count - 1;
  for (std::size_t position = 0; position < hashes_.size(); ++position) {
    std::size_t at = hashes_[position] & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = static_cast<std::uint32_t>(position + 1);
  }
}

// A linear search keeps entries unique; a repeated style leaves the first one's position
// unchanged.
void DxfList::add(const model::DxfStyle& dxf) {
  if (!find(dxf)) entries_.push_back(dxf);
}

std::optional<std::uint32_t> DxfList::find(const model::DxfStyle& dxf) const {
  const auto found = std::find(entries_.begin(), entries_.end(), dxf);
  if (found == entries_.end()) return std::nullopt;
  return static_cast<std::uint32_t>(found - entries_.begin());
}

}  // namespace norva::xlsx
