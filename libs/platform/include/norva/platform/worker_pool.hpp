#pragma once
// A small pool of threads for pure, data-parallel steps of one request (deflating chunks,
// inflating entries, parsing independent texts). Work is handed out by index and every result
// lands in its own slot, so the outcome never depends on the number of threads.

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace norva::platform {

class WorkerPool {
 public:
  // `threads` counts the calling thread too: a pool of 1 runs everything inline.
  explicit WorkerPool(std::size_t threads = default_thread_count());
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  std::size_t thread_count() const { return thread_count_; }

  // Calls task(index) once for every index below `count`, on the workers and the calling thread,
  // and returns when all calls are done. The exception of the lowest failing index is rethrown.
  // A call made from inside a task runs inline, so tasks may use the pool themselves.
  void run(std::size_t count, const std::function<void(std::size_t)>& task);

  // The hardware's thread count, at least 1.
  static std::size_t default_thread_count();

 private:
  struct Shared;
  std::size_t thread_count_;
  std::unique_ptr<Shared> shared_;
};

// One pool for the process, sized to the cores, created on first use.
WorkerPool& shared_worker_pool();

// results[i] = fn(i) for i below `count`, in index order whatever the thread count.
template <class Fn>
auto parallel_map(WorkerPool& pool, std::size_t count, Fn&& fn)
    -> std::vector<std::invoke_result_t<Fn&, std::size_t>> {
  using Result = std::invoke_result_t<Fn&, std::size_t>;
  std::vector<std::optional<Result>> slots(count);
  pool.run(count, [&](std::size_t index) { slots[index].emplace(fn(index)); });
  std::vector<Result> results;
  results.reserve(count);
  for (auto& slot : slots) results.push_back(std::move(*slot));
  return results;
}

}  // namespace norva::platform
