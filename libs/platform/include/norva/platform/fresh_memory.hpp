#pragma once
// The first write of a big fresh array, in parts on the worker pool. The kernel zeroes a page
// when it is first touched, at a few GB/s on one thread: a table of a hundred megabytes written
// by one thread waits tens of milliseconds on it, while threads touching parts of their own
// zero pages side by side.

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>

#include "norva/platform/huge_pages.hpp"

namespace norva::platform {

class WorkerPool;

// Measured (fresh_memory_bench): 4 MB in two parts take as long as on one thread or longer; from
// 8 MB on, parts take less, and from 16 MB about half as long on small pages and a third on huge
// pages.
inline constexpr std::size_t kFreshInPartsFrom = std::size_t{8} << 20;
// A part is a huge page: smaller parts make threads fault the same huge page in, and run slower.
inline constexpr std::size_t kFreshPartBytes = kHugePageBytes;

// Calls write(begin, end) once for each part of consecutive items covering [0, count), each of
// `item_bytes`: on the pool (the shared one when none is given, asked for only then) when the
// items take kFreshInPartsFrom or more, else once on this thread. `write` must not throw.
void write_fresh(std::size_t count, std::size_t item_bytes,
                 const std::function<void(std::size_t begin, std::size_t end)>& write,
                 WorkerPool* pool = nullptr);

// Faults the whole pages of [data, data + bytes) in, in parts on the pool, without writing them:
// for room that is reserved now and written item by item later, such as a vector's spare
// capacity. Nothing is done below kFreshInPartsFrom or where the system cannot do it; the
// writes then fault the pages in as they come.
void fault_in(void* data, std::size_t bytes, WorkerPool* pool = nullptr);

// Default-constructs `count` items in fresh storage. Items whose construction may throw are made
// on this thread, and those made are destroyed again when one throws.
template <typename T>
void construct_fresh(T* items, std::size_t count, WorkerPool* pool = nullptr) {
  if constexpr (std::is_nothrow_default_constructible_v<T>) {
    write_fresh(
        count, sizeof(T),
        [items](std::size_t begin, std::size_t end) {
          std::uninitialized_default_construct(items + begin, items + end);
        },
        pool);
  } else {
    std::uninitialized_default_construct_n(items, count);
  }
}

}  // namespace norva::platform
