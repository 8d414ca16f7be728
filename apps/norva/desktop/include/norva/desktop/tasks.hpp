#pragma once
// Where the shell's asynchronous commands run. Local file work and dialogs have threads of their
// own, apart from the calls that wait on remote servers, so a server that never answers cannot
// hold up a save; and a window that asks a server again cancels its earlier call of the command.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "norva/common/connector.hpp"

namespace norva::desktop {

inline constexpr std::size_t kLocalTaskThreads = 4;
inline constexpr std::size_t kRemoteTaskThreads = 4;

// Two pools of threads.
class TaskLanes {
 public:
  TaskLanes(std::size_t local_threads = kLocalTaskThreads,
            std::size_t remote_threads = kRemoteTaskThreads);
  ~TaskLanes();
  TaskLanes(const TaskLanes&) = delete;
  TaskLanes& operator=(const TaskLanes&) = delete;

  void spawn(std::function<void()> task);
  void spawn_remote(std::function<void()> task);
  void spawn_ordered(std::function<void()> task);

 private:
  struct Pools;
  std::unique_ptr<Pools> pools_;
};

// The remote calls in flight, one per window and command.
class RemoteCalls {
 public:
  // The cancel flag of a new call under `key`; the key's earlier call, if any, is cancelled.
  common::CancelFlag begin(const std::string& key);
  // Forgets the call once it has answered, unless a newer one took its key.
  void end(const std::string& key, const common::CancelFlag& flag);

 private:
  std::mutex mutex_;
  std::map<std::string, common::CancelFlag, std::less<>> running_;
};

}  // namespace norva::desktop
