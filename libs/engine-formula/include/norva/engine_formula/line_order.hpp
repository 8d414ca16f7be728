#pragma once
// Whole lines of a band reordered among themselves, as a sort reorders them, inside a map of
// slots keyed by packed position. A target that holds a slot already takes the moved one in
// place, so a dense block moves with no look-up per cell; only where a moved line holds a cell
// its target line lacks (or the other way round) is a slot inserted or erased.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "norva/engine_formula/flat_map.hpp"
#include "norva/engine_formula/graph.hpp"

namespace norva::formula {

struct LineOrder {
  bool columns = false;  // the lines are columns and the band a run of rows
  std::uint32_t band_first = 0;
  std::uint32_t band_last = 0;
  std::span<const std::uint32_t> lines;  // ascending
  std::span<const std::uint32_t> order;  // line lines[order[i]] goes to lines[i]

  std::uint64_t position(std::uint32_t line, std::uint32_t across) const {
    return columns ? pack_position(across, line) : pack_position(line, across);
  }
  std::uint32_t line_of(std::uint64_t position) const {
    return columns ? position_col(position) : position_row(position);
  }
  std::uint32_t across_of(std::uint64_t position) const {
    return columns ? position_row(position) : position_col(position);
  }
};

template <typename V>
class LineSlots {
 public:
  // Gathers the slots of the lines that move, inside the band, and plans their moves: by one
  // pass over the map when they are a fair part of it, else by a look-up per position. Takes all
  // the room the moves need, the map's included; changes no slot.
  LineSlots(FlatMap<V>& map, const LineOrder& order) : order_(order) {
    const std::size_t count = order.lines.size();
    if (count == 0) return;
    const std::uint32_t first_line = order.lines.front();
    index_of_.assign(std::size_t{order.lines.back()} - first_line + 1, kStays);
    target_index_.resize(count);
    std::size_t moving = 0;
    for (std::size_t i = 0; i < count; ++i) {
      target_index_[order.order[i]] = static_cast<std::uint32_t>(i);
      if (order.order[i] != i) {
        index_of_[order.lines[i] - first_line] = static_cast<std::uint32_t>(i);
        ++moving;
      }
    }
    gather(map, moving);
    plan();
    // Room for the arrivals; growing the map moves every slot, so they are gathered again.
    const std::size_t slots_before = map.slot_count();
    map.reserve(map.size() + inserts_.size());
    if (map.slot_count() != slots_before) gather(map, moving);
  }

  // The targets whose slot changed, line by line in target order, across ascending.
  const std::vector<std::uint64_t>& written() const { return written_; }

  // The position a moved cell goes to; the position itself for a cell that stays.
  std::uint64_t target_of(std::uint64_t position) const {
    const std::optional<std::uint32_t> index = moving_index(position);
    if (!index) return position;
    return order_.position(order_.lines[target_index_[*index]], order_.across_of(position));
  }
  // Calls visit(source position, target position, V&) for each gathered slot.
  template <typename F>
  void for_each(F&& visit) {
    for (std::size_t line = 0; line + 1 < first_.size(); ++line) {
      const std::uint32_t from = order_.lines[line];
      const std::uint32_t to = order_.lines[target_index_[line]];
      for (std::uint32_t e = first_[line]; e < first_[line + 1]; ++e)
        visit(order_.position(from, across_[e]), order_.position(to, across_[e]), *slots_[e]);
    }
  }
  // Moves the slots: in place where the target holds one, else through erase(position) of an
  // emptied slot and insert(position, V&&), which finds the room taken.
  template <typename Erase, typename Insert>
  void apply(Erase&& erase, Insert&& insert) {
    // The slots lie scattered over the map: each is asked for well before it is reached.
    constexpr std::size_t kAhead = 16;
    std::vector<V> taken(slots_.size());
    for (std::size_t e = 0; e < slots_.size(); ++e) {
      if (e + kAhead < slots_.size()) __builtin_prefetch(slots_[e + kAhead], 1);
      taken[e] = std::exchange(*slots_[e], V{});
    }
    for (std::size_t m = 0; m < in_place_.size(); ++m) {
      if (m + kAhead < in_place_.size()) __builtin_prefetch(slots_[in_place_[m + kAhead].first], 1);
      *slots_[in_place_[m].first] = std::move(taken[in_place_[m].second]);
    }
    // Erasing moves other slots of the map: no gathered address is used past this point.
    for (std::uint64_t position : erases_)
      erase(position);
    for (const auto& [position, from] : inserts_)
      insert(position, std::move(taken[from]));
  }

 private:
  static constexpr std::uint32_t kStays = ~std::uint32_t{0};

  std::optional<std::uint32_t> moving_index(std::uint64_t position) const {
    if (index_of_.empty()) return std::nullopt;
    const std::uint32_t across = order_.across_of(position), line = order_.line_of(position);
    if (across < order_.band_first || across > order_.band_last) return std::nullopt;
    if (line < order_.lines.front() || line > order_.lines.back()) return std::nullopt;
    const std::uint32_t index = index_of_[line - order_.lines.front()];
    if (index == kStays) return std::nullopt;
    return index;
  }

  void gather(FlatMap<V>& map, std::size_t moving) {
    const std::size_t count = order_.lines.size();
    first_.assign(count + 1, 0);
    across_.clear();
    slots_.clear();
    const std::uint64_t width = std::uint64_t{order_.band_last} - order_.band_first + 1;
    if (moving * width <= map.size() / 4) {
      for (std::size_t line = 0; line < count; ++line) {
        first_[line] = static_cast<std::uint32_t>(slots_.size());
        if (order_.order[line] == line) continue;
        for (std::uint64_t across = order_.band_first; across <= order_.band_last; ++across) {
          const auto at = static_cast<std::uint32_t>(across);
          if (V* slot = map.find(order_.position(order_.lines[line], at))) {
            across_.push_back(at);
            slots_.push_back(slot);
          }
        }
      }
      first_[count] = static_cast<std::uint32_t>(slots_.size());
      return;
    }
    // One pass over the map, then the entries grouped by line (counting) and ordered across.
    struct Found {
      std::uint32_t line;
      std::uint32_t across;
      V* slot;
    };
    std::vector<Found> found;
    found.reserve(std::min<std::uint64_t>(map.size(), moving * width));
    map.for_each_mut([&](std::uint64_t position, V& slot) {
      if (const std::optional<std::uint32_t> line = moving_index(position))
        found.push_back({*line, order_.across_of(position), &slot});
    });
    for (const Found& entry : found)
      ++first_[entry.line + 1];
    for (std::size_t line = 0; line < count; ++line)
      first_[line + 1] += first_[line];
    across_.resize(found.size());
    slots_.resize(found.size());
    std::vector<std::uint32_t> next(first_.begin(), first_.end() - 1);
    for (const Found& entry : found) {
      const std::uint32_t at = next[entry.line]++;
      across_[at] = entry.across;
      slots_[at] = entry.slot;
    }
    std::vector<std::pair<std::uint32_t, V*>> line_entries;
    for (std::size_t line = 0; line < count; ++line) {
      const std::uint32_t begin = first_[line], end = first_[line + 1];
      if (end - begin < 2) continue;
      line_entries.clear();
      for (std::uint32_t e = begin; e < end; ++e)
        line_entries.emplace_back(across_[e], slots_[e]);
      std::sort(line_entries.begin(), line_entries.end(),
                [](const auto& a, const auto& b) { return a.first < b.first; });
      for (std::uint32_t e = begin; e < end; ++e)
        std::tie(across_[e], slots_[e]) = line_entries[e - begin];
    }
  }

  // Each target line against the line moving there, merged across the band.
  void plan() {
    const std::size_t count = order_.lines.size();
    in_place_.reserve(slots_.size());
    written_.reserve(slots_.size());
    for (std::size_t target = 0; target < count; ++target) {
      const std::uint32_t source = order_.order[target];
      if (source == target) continue;
      const std::uint32_t line = order_.lines[target];
      std::uint32_t a = first_[source], b = first_[target];
      const std::uint32_t a_end = first_[source + 1], b_end = first_[target + 1];
      while (a < a_end || b < b_end) {
        if (b == b_end || (a < a_end && across_[a] < across_[b])) {
          const std::uint64_t position = order_.position(line, across_[a]);
          inserts_.emplace_back(position, a++);
          written_.push_back(position);
        } else if (a == a_end || across_[b] < across_[a]) {
          const std::uint64_t position = order_.position(line, across_[b++]);
          erases_.push_back(position);
          written_.push_back(position);
        } else {
          written_.push_back(order_.position(line, across_[b]));
          in_place_.emplace_back(b++, a++);
        }
      }
    }
  }

  const LineOrder& order_;
  std::vector<std::uint32_t> index_of_;      // by line less the first: its index, or kStays
  std::vector<std::uint32_t> target_index_;  // by line index: the index it moves to
  std::vector<std::uint32_t> first_;         // by line index: its first entry; then the end
  std::vector<std::uint32_t> across_;        // by entry
  std::vector<V*> slots_;                    // by entry
  std::vector<std::pair<std::uint32_t, std::uint32_t>> in_place_;  // (into entry, from entry)
  std::vector<std::pair<std::uint64_t, std::uint32_t>> inserts_;   // (position, from entry)
  std::vector<std::uint64_t> erases_;
  std::vector<std::uint64_t> written_;
};

}  // namespace norva::formula
