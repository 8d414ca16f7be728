#include "norva/desktop/tasks.hpp"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>

namespace norva::desktop {

struct TaskLanes::Pools {
  Pools(std::size_t local_threads, std::size_t remote_threads)
      : local(local_threads), remote(remote_threads), ordered(1) {}
  asio::thread_pool local;
  asio::thread_pool remote;
  // One thread runs its queue first in, first out.
  asio::thread_pool ordered;
};

TaskLanes::TaskLanes(std::size_t local_threads, std::size_t remote_threads)
    : pools_(std::make_unique<Pools>(local_threads, remote_threads)) {}

// The pools stop taking tasks and wait for the running ones.
TaskLanes::~TaskLanes() = default;

void TaskLanes::spawn(std::function<void()> task) {
  asio::post(pools_->local, std::move(task));
}

void TaskLanes::spawn_remote(std::function<void()> task) {
  asio::post(pools_->remote, std::move(task));
}

void TaskLanes::spawn_ordered(std::function<void()> task) {
  asio::post(pools_->ordered, std::move(task));
}

common::CancelFlag RemoteCalls::begin(const std::string& key) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(mutex_);
  common::CancelFlag& slot = running_[key];
  if (slot) slot->store(true);
  slot = flag;
  return flag;
}

void RemoteCalls::end(const std::string& key, const common::CancelFlag& flag) {
  std::lock_guard lock(mutex_);
  auto found = running_.find(key);
  if (found != running_.end() && found->second == flag) running_.erase(found);
}

}  // namespace norva::desktop
