#include "norva/desktop/tasks.hpp"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <cstdint>
#include <deque>
#include <thread>
#include <vector>

namespace norva::desktop {

RemoteLane remote_lane(std::string_view command, std::string_view base_url) {
  // The origin: scheme and authority, in ASCII lower case; a text without a scheme stays whole.
  std::size_t end = base_url.size();
  if (const std::size_t scheme = base_url.find("://"); scheme != std::string_view::npos) {
    end = std::min(end, base_url.find_first_of("/?#", scheme + 3));
  }
  std::string server(base_url.substr(0, end));
  for (char& c : server) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return RemoteLane{std::move(server), command == "connector_write"};
}

struct TaskLanes::Pools {
  Pools(std::size_t local_threads, std::size_t remote_threads)
      : local(local_threads), ordered(1), calls_per_lane(remote_threads) {}

  struct Lane {
    std::deque<std::function<void()>> waiting;
    std::size_t running = 0;
  };

  void spawn_remote(const RemoteLane& key, std::function<void()> task) {
    std::lock_guard lock(mutex);
    reap_finished();
    if (stopping) return;
    Lane& lane = lanes[key];
    if (lane.running >= calls_per_lane) {
      lane.waiting.push_back(std::move(task));
      return;
    }
    const std::uint64_t id = next_worker++;
    ++lane.running;
    try {
      workers.emplace(id, std::thread([this, key, id, task = std::move(task)]() mutable {
                        run_lane(key, id, std::move(task));
                      }));
    } catch (...) {
      if (--lane.running == 0 && lane.waiting.empty()) lanes.erase(key);
      throw;
    }
  }

  // Runs the lane's calls one after another until none waits.
  void run_lane(const RemoteLane& key, std::uint64_t id, std::function<void()> task) {
    while (true) {
      task();
      std::lock_guard lock(mutex);
      Lane& lane = lanes[key];
      if (!lane.waiting.empty()) {
        task = std::move(lane.waiting.front());
        lane.waiting.pop_front();
        continue;
      }
      if (--lane.running == 0) lanes.erase(key);
      finished.push_back(id);
      return;
    }
  }

  // A finished worker has let go of the lock for good, so joining it under the lock is brief.
  void reap_finished() {
    for (const std::uint64_t id : finished) {
      auto worker = workers.find(id);
      worker->second.join();
      workers.erase(worker);
    }
    finished.clear();
  }

  // Calls still waiting are dropped; those running are waited for.
  void stop_remote() {
    std::map<std::uint64_t, std::thread> running;
    {
      std::lock_guard lock(mutex);
      stopping = true;
      for (auto& [key, lane] : lanes) lane.waiting.clear();
      running.swap(workers);
    }
    for (auto& [id, worker] : running) worker.join();
  }

  asio::thread_pool local;
  // One thread runs its queue first in, first out.
  asio::thread_pool ordered;
  const std::size_t calls_per_lane;
  std::mutex mutex;
  std::map<RemoteLane, Lane> lanes;
  std::map<std::uint64_t, std::thread> workers;
  std::vector<std::uint64_t> finished;
  std::uint64_t next_worker = 0;
  bool stopping = false;
};

TaskLanes::TaskLanes(std::size_t local_threads, std::size_t remote_threads)
    : pools_(std::make_unique<Pools>(local_threads, remote_threads)) {}

// The pools stop taking tasks and wait for the running ones.
TaskLanes::~TaskLanes() { pools_->stop_remote(); }

void TaskLanes::spawn(std::function<void()> task) {
  asio::post(pools_->local, std::move(task));
}

void TaskLanes::spawn_remote(const RemoteLane& lane, std::function<void()> task) {
  pools_->spawn_remote(lane, std::move(task));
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
