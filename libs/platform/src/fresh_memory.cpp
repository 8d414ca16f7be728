#include "norva/platform/fresh_memory.hpp"

#include <algorithm>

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

}  // namespace norva::platform
