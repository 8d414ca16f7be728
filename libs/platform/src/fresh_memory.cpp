#include "norva/platform/fresh_memory.hpp"

#include <algorithm>
#include <cstdint>

#if __has_include(<sys/mman.h>) && __has_include(<unistd.h>)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "norva/platform/worker_pool.hpp"

namespace norva::platform {

void write_fresh(std::size_t count, std::size_t item_bytes,
                 const std::function<void(std::size_t, std::size_t)>& write, WorkerPool* pool) {
  if (count == 0) return;
  if (count * item_bytes < kFreshInPartsFrom) {
    write(0, count);
    return;
  }
  const std::size_t per_part = std::max<std::size_t>(1, kFreshPartBytes / item_bytes);
  const std::size_t parts = (count + per_part - 1) / per_part;
  // One pointer is all the task holds, so that handing it over allocates nothing.
  struct Parts {
    const std::function<void(std::size_t, std::size_t)>& write;
    std::size_t per_part, count;
  } const plan{write, per_part, count};
  WorkerPool& workers = pool ? *pool : shared_worker_pool();
  workers.run(parts, [at = &plan](std::size_t part) {
    const std::size_t begin = part * at->per_part;
    at->write(begin, std::min(at->count, begin + at->per_part));
  });
}

void fault_in([[maybe_unused]] void* data, [[maybe_unused]] std::size_t bytes,
              [[maybe_unused]] WorkerPool* pool) {
#ifdef MADV_POPULATE_WRITE
  if (bytes < kFreshInPartsFrom) return;
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (first + page - 1) / page * page;
  const std::uintptr_t end = (first + bytes) / page * page;
  if (begin >= end) return;
  // Parts start on page boundaries: they are whole pages from `begin`. A kernel without the
  // advice refuses it, and the writes fault the pages in.
  write_fresh(
      end - begin, 1,
      [begin](std::size_t from, std::size_t to) {
        (void)madvise(reinterpret_cast<void*>(begin + from), to - from, MADV_POPULATE_WRITE);
      },
      pool);
#endif
}

}  // namespace norva::platform
