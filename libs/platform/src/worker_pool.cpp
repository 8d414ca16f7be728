#include "norva/platform/worker_pool.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

namespace norva::platform {
namespace {

// Set while a thread runs a task, so that nested calls run inline instead of waiting on workers
// that may all be busy with the outer call.
thread_local bool inside_task = false;

// A batch is cut into about this many runs of indexes per thread, enough to even out tasks of
// unequal cost.
constexpr std::size_t kRunsPerThread = 16;

}  // namespace

struct WorkerPool::Shared {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::condition_variable done;
  // The batch being run; `generation` tells workers a new one started.
  const std::function<void(std::size_t)>* task = nullptr;
  std::size_t count = 0;
  std::atomic<std::size_t> next{0};
  // Indexes taken at a time: runs of neighbours, so that many small tasks neither queue on the
  // counter nor write beside one another's results from different threads.
  std::size_t grain = 1;
  std::size_t finished = 0;
  std::uint64_t generation = 0;
  std::size_t active_workers = 0;
  std::size_t first_failure = 0;
  std::exception_ptr failure;
  std::mutex run_mutex;  // one batch at a time
  std::vector<std::jthread> threads;

  // Takes indexes until none is left; returns how many this thread ran.
  std::size_t drain() {
    std::size_t ran = 0;
    const bool was_inside = inside_task;
    inside_task = true;
    while (true) {
      const std::size_t first = next.fetch_add(grain, std::memory_order_relaxed);
      if (first >= count) break;
      const std::size_t end = std::min(count, first + grain);
      for (std::size_t index = first; index < end; ++index) {
        try {
          (*task)(index);
        } catch (...) {
          std::lock_guard lock(mutex);
          if (!failure || index < first_failure) {
            failure = std::current_exception();
            first_failure = index;
          }
        }
        ++ran;
      }
    }
    inside_task = was_inside;
    return ran;
  }

  void worker(std::stop_token stop) {
    std::uint64_t seen = 0;
    while (true) {
      {
        std::unique_lock lock(mutex);
        if (!wake.wait(lock, stop, [&] { return generation != seen; })) return;
        seen = generation;
        // A batch that was over before this worker came to it is left alone: its caller may be
        // setting up the next one, whose indexes must not be taken against the old count.
        if (task == nullptr) continue;
        ++active_workers;
      }
      const std::size_t ran = drain();
      {
        std::lock_guard lock(mutex);
        finished += ran;
        --active_workers;
      }
      done.notify_all();
    }
  }
};

WorkerPool::WorkerPool(std::size_t threads)
    : thread_count_(threads == 0 ? 1 : threads), shared_(std::make_unique<Shared>()) {
  for (std::size_t idx = 1; idx < thread_count_; ++idx) {
    shared_->threads.emplace_back([shared = shared_.get()](std::stop_token stop) {
      shared->worker(stop);
    });
  }
}

WorkerPool::~WorkerPool() {
  for (auto& thread : shared_->threads) thread.request_stop();
  shared_->threads.clear();
}

void WorkerPool::run(std::size_t count, const std::function<void(std::size_t)>& task) {
  if (count == 0) return;
  // One task runs on the calling thread as it stands, so that what it hands the pool runs in
  // parallel as it would from the caller.
  if (count == 1 && !inside_task) return task(0);
  if (thread_count_ == 1 || inside_task) {
    const bool was_inside = inside_task;
    inside_task = true;
    struct Restore {
      bool value;
      ~Restore() { inside_task = value; }
    } restore{was_inside};
    for (std::size_t index = 0; index < count; ++index) task(index);
    return;
  }
  Shared& shared = *shared_;
  std::lock_guard batch(shared.run_mutex);
  {
    std::lock_guard lock(shared.mutex);
    shared.task = &task;
    shared.count = count;
    shared.grain = std::max<std::size_t>(1, count / (thread_count_ * kRunsPerThread));
    shared.next.store(0, std::memory_order_relaxed);
    shared.finished = 0;
    shared.failure = nullptr;
    ++shared.generation;
  }
  shared.wake.notify_all();
  const std::size_t ran = shared.drain();
  std::exception_ptr failure;
  {
    std::unique_lock lock(shared.mutex);
    shared.finished += ran;
    // Workers still inside drain() hold `task`; wait for them to leave before it goes away.
    shared.done.wait(lock, [&] { return shared.finished == count && shared.active_workers == 0; });
    shared.task = nullptr;
    failure = shared.failure;
    shared.failure = nullptr;
  }
  if (failure) std::rethrow_exception(failure);
}

std::size_t WorkerPool::default_thread_count() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

WorkerPool& shared_worker_pool() {
  static WorkerPool pool;
  return pool;
}

}  // namespace norva::platform
