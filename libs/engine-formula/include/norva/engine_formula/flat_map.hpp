#pragma once
// Open-addressing hash map keyed by a 64-bit integer (a packed cell, row or range key).
// Linear probing with backward-shift deletion: no tombstones, so lookups stay short after many
// erasures, and memory stays proportional to the number of live entries.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "norva/platform/fresh_memory.hpp"

namespace norva::formula {

struct NoValue {};

// A 64-bit key kept as two 4-byte halves: next to 4-byte fields it packs without padding, so a
// table slot of a 4-byte value takes 12 bytes instead of 16.
class PackedKey {
 public:
  PackedKey(std::uint64_t key) noexcept  // NOLINT: implicit on purpose
  {
    std::memcpy(halves_, &key, sizeof key);
  }
  operator std::uint64_t() const {  // NOLINT: implicit on purpose
    std::uint64_t key;
    std::memcpy(&key, halves_, sizeof key);
    return key;
  }

 private:
  std::uint32_t halves_[2];
};

// Storage for a table of slots. A large table is placed on huge pages where the system offers
// them: a lookup of a big sheet's cell lands on a random page, and small pages would make nearly
// every one of them walk the page tables as well. The storage comes unconstructed.
void* allocate_table(std::size_t bytes);
void free_table(void* table, std::size_t bytes);

template <typename V>
class FlatMap {
 public:
  static constexpr std::uint64_t kEmptyKey = ~std::uint64_t{0};

  struct Slot {
    PackedKey key = kEmptyKey;
    [[no_unique_address]] V value{};
  };

  FlatMap() = default;
  FlatMap(const FlatMap& other) { *this = other; }
  // Slot for slot into a table of the same size, so the probe runs come out the same without
  // hashing a key; a copy that fails leaves this map as it was.
  FlatMap& operator=(const FlatMap& other) {
    if (this == &other) return *this;
    FlatMap copy;
    if (other.slots_) {
      copy.slots_ = make_slots(other.slot_count());
      copy.mask_ = other.mask_;
      std::copy_n(other.slots_, other.slot_count(), copy.slots_);
      copy.size_ = other.size_;
    }
    swap(copy);
    return *this;
  }
  FlatMap(FlatMap&& other) noexcept { swap(other); }
  FlatMap& operator=(FlatMap&& other) noexcept {
    FlatMap moved(std::move(other));
    swap(moved);
    return *this;
  }
  ~FlatMap() { free_slots(slots_, slot_count()); }

  void swap(FlatMap& other) noexcept {
    std::swap(slots_, other.slots_);
    std::swap(mask_, other.mask_);
    std::swap(size_, other.size_);
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  void clear() {
    free_slots(slots_, slot_count());
    slots_ = nullptr;
    mask_ = 0;
    size_ = 0;
  }

  void reserve(std::size_t count) {
    std::size_t wanted = 8;
    while (wanted * 3 < count * 4)
      wanted *= 2;
    if (!slots_ || wanted > mask_ + 1) rehash(wanted);
  }

  V* find(std::uint64_t key) {
    if (size_ == 0) return nullptr;
    for (std::size_t index = hash(key) & mask_;; index = (index + 1) & mask_) {
      Slot& slot = slots_[index];
      if (slot.key == key) return &slot.value;
      if (slot.key == kEmptyKey) return nullptr;
    }
  }
  const V* find(std::uint64_t key) const { return const_cast<FlatMap*>(this)->find(key); }
  bool contains(std::uint64_t key) const { return find(key) != nullptr; }
  // Starts loading the key's slot, so that a lookup of it soon after need not wait for memory.
  void prefetch(std::uint64_t key) const {
    if (size_ == 0) return;
    const std::size_t home = hash(key) & mask_;
    const Slot* slot = &slots_[home];
    // The key is often a slot or two past its home: the line after is loaded as well.
    const Slot* next = &slots_[(home + kSlotsPerLine) & mask_];
    // GCC 12 drops a prefetch whose address it sees no other use of; the empty asm keeps it.
    asm volatile("" : "+r"(slot), "+r"(next));
    __builtin_prefetch(slot);
    __builtin_prefetch(next);
  }

  // Inserts a default value when the key is absent; the bool tells whether it was inserted.
  std::pair<V*, bool> try_emplace(std::uint64_t key) {
    if (!slots_ || (size_ + 1) * 4 > (mask_ + 1) * 3) rehash(slots_ ? (mask_ + 1) * 2 : 8);
    for (std::size_t index = hash(key) & mask_;; index = (index + 1) & mask_) {
      Slot& slot = slots_[index];
      if (slot.key == key) return {&slot.value, false};
      if (slot.key == kEmptyKey) {
        slot.key = key;
        ++size_;
        return {&slot.value, true};
      }
    }
  }

  V& operator[](std::uint64_t key) { return *try_emplace(key).first; }

  bool insert(std::uint64_t key, V value) {
    auto [slot, inserted] = try_emplace(key);
    *slot = std::move(value);
    return inserted;
  }

  bool erase(std::uint64_t key) {
    if (size_ == 0) return false;
    std::size_t index = hash(key) & mask_;
    for (;; index = (index + 1) & mask_) {
      if (slots_[index].key == key) break;
      if (slots_[index].key == kEmptyKey) return false;
    }
    // Backward shift: pull later entries of the probe run into the hole.
    std::size_t hole = index;
    for (std::size_t next = (hole + 1) & mask_;; next = (next + 1) & mask_) {
      Slot& candidate = slots_[next];
      if (candidate.key == kEmptyKey) break;
      std::size_t home = hash(candidate.key) & mask_;
      bool movable = hole <= next ? (home <= hole || home > next) : (home <= hole && home > next);
      if (movable) {
        slots_[hole] = std::move(candidate);
        hole = next;
      }
    }
    slots_[hole].key = kEmptyKey;
    slots_[hole].value = V{};
    --size_;
    if (size_ == 0) clear();
    return true;
  }

  template <typename F>
  void for_each(F&& visit) const {
    for_each_in(0, slot_count(), visit);
  }
  // The entries of the slots [begin, end) of the table, so that parts of it can be walked apart.
  template <typename F>
  void for_each_in(std::size_t begin, std::size_t end, F&& visit) const {
    for (std::size_t index = begin; index < end; ++index) {
      if (slots_[index].key != kEmptyKey)
        visit(static_cast<std::uint64_t>(slots_[index].key), slots_[index].value);
    }
  }
  std::size_t slot_count() const { return slots_ ? mask_ + 1 : 0; }
  template <typename F>
  void for_each_mut(F&& visit) {
    if (!slots_) return;
    for (std::size_t index = 0; index <= mask_; ++index) {
      if (slots_[index].key != kEmptyKey)
        visit(static_cast<std::uint64_t>(slots_[index].key), slots_[index].value);
    }
  }

  std::vector<std::uint64_t> keys() const {
    std::vector<std::uint64_t> out;
    out.reserve(size_);
    for_each([&](std::uint64_t key, const V&) { out.push_back(key); });
    return out;
  }

  std::size_t memory_bytes() const { return slots_ ? (mask_ + 1) * sizeof(Slot) : 0; }

 private:
  static constexpr std::size_t kSlotsPerLine = sizeof(Slot) >= 64 ? 1 : 64 / sizeof(Slot);

  // Keys differing only in their lowest bit share a pair of slots, so that a cell and its
  // neighbour in the row are mostly found in one cache line. A wider group would fill with one
  // row's cells and make long probe runs of the keys that land next to it.
  static std::size_t hash(std::uint64_t key) {
    std::uint64_t low = key & 1;
    key >>= 1;
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    key *= 0xc4ceb9fe1a85ec53ULL;
    key ^= key >> 33;
    return static_cast<std::size_t>((key << 1) | low);
  }

  // A table of empty slots. A big one is written in parts on the worker pool: its first write is
  // mostly the kernel zeroing fresh pages, which threads do side by side.
  static Slot* make_slots(std::size_t capacity) {
    Slot* slots = static_cast<Slot*>(allocate_table(capacity * sizeof(Slot)));
    try {
      platform::construct_fresh(slots, capacity);
    } catch (...) {
      free_table(slots, capacity * sizeof(Slot));
      throw;
    }
    return slots;
  }
  static void free_slots(Slot* slots, std::size_t capacity) noexcept {
    if (!slots) return;
    std::destroy_n(slots, capacity);
    free_table(slots, capacity * sizeof(Slot));
  }

  void rehash(std::size_t capacity) {
    // The new table is made before the old one is let go: a failed allocation leaves the map whole.
    Slot* grown = make_slots(capacity);
    struct Release {
      Slot* slots;
      std::size_t capacity;
      ~Release() { free_slots(slots, capacity); }
    } const old{slots_, slot_count()};
    const std::size_t old_capacity = old.capacity;
    slots_ = grown;
    mask_ = capacity - 1;
    size_ = 0;
    for (std::size_t index = 0; index < old_capacity; ++index) {
      if (old.slots[index].key == kEmptyKey) continue;
      for (std::size_t probe = hash(old.slots[index].key) & mask_;; probe = (probe + 1) & mask_) {
        if (slots_[probe].key == kEmptyKey) {
          slots_[probe] = std::move(old.slots[index]);
          ++size_;
          break;
        }
      }
    }
  }

  Slot* slots_ = nullptr;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

using FlatSet = FlatMap<NoValue>;
static_assert(sizeof(FlatMap<std::uint32_t>::Slot) == 12 && sizeof(FlatSet::Slot) == 8);
// Else a big table would be made on one thread (see construct_fresh).
static_assert(std::is_nothrow_default_constructible_v<FlatMap<std::uint32_t>::Slot> &&
              std::is_nothrow_default_constructible_v<FlatSet::Slot>);

}  // namespace norva::formula
