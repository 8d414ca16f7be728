#pragma once
// Writes a batch of keyed changes into an ordered map in one forward pass. A filter hides a
// million rows at once: finding each row's place by a search from the root would cost far more
// than stepping to it from the last one, while a lone change far away still costs one search.

#include <cstddef>
#include <utility>

namespace norva::platform {

// `changes` is ascending by key without repeats; `key_of` and `value_of` read an entry, and
// `erases(entry)` says the key is to be removed rather than set. True when the map changed.
template <class Map, class Changes, class KeyOf, class ValueOf, class Erases>
bool merge_sorted_changes(Map& map, const Changes& changes, KeyOf key_of, ValueOf value_of,
                          Erases erases) {
  constexpr int kSteps = 8;  // entries stepped over before a search is cheaper
  bool changed = false;
  auto at = map.begin();
  for (const auto& change : changes) {
    const auto key = key_of(change);
    int steps = 0;
    while (at != map.end() && at->first < key && steps++ < kSteps)
      ++at;
    if (at != map.end() && at->first < key) at = map.lower_bound(key);
    const bool present = at != map.end() && at->first == key;
    if (erases(change)) {
      if (!present) continue;
      at = map.erase(at);
    } else if (present) {
      auto value = value_of(change);
      if (at->second == value) {
        ++at;
        continue;
      }
      at->second = std::move(value);
      ++at;
    } else {
      map.emplace_hint(at, key, value_of(change));
    }
    changed = true;
  }
  return changed;
}

}  // namespace norva::platform
