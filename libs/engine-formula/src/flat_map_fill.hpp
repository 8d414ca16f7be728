#pragma once
// Bulk refills of the engine's hash maps.

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "norva/engine_formula/flat_map.hpp"

namespace norva::formula {

// Fills a map with keys it does not hold, loading each key's slot some insertions ahead, so that
// a refill of many keys waits for memory once per batch rather than once per key.
template <typename V>
class FlatMapFiller {
 public:
  explicit FlatMapFiller(FlatMap<V>& map) : map_(map) {}
  FlatMapFiller(const FlatMapFiller&) = delete;
  FlatMapFiller& operator=(const FlatMapFiller&) = delete;
  ~FlatMapFiller() { flush(); }

  // False when this key, or one added before it and inserted now, was already there.
  bool add(std::uint64_t key, V value) {
    map_.prefetch(key);
    pending_[count_++] = {key, std::move(value)};
    return count_ < kAhead || flush();
  }
  // Inserts what is pending; false when one of its keys was already there.
  bool flush() {
    bool fresh = true;
    for (std::size_t i = 0; i < count_; ++i)
      fresh &= map_.insert(pending_[i].key, std::move(pending_[i].value));
    count_ = 0;
    return fresh;
  }

 private:
  static constexpr std::size_t kAhead = 16;
  FlatMap<V>& map_;
  std::array<typename FlatMap<V>::Slot, kAhead> pending_{};
  std::size_t count_ = 0;
};

}  // namespace norva::formula
