#pragma once
// Where the shell's asynchronous commands run. Local file work and dialogs have threads of their
// own, apart from the calls that wait on remote servers, so a server that never answers cannot
// hold up a save; each server has lanes of its own, so it holds up only its own calls, and its
// saves never queue behind its listings; and a window that asks a server again cancels its
// earlier call of the command.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "norva/common/connector.hpp"

namespace norva::desktop {

inline constexpr std::size_t kLocalTaskThreads = 4;
// Calls in flight to one server, per lane; more wait for one of them to end.
inline constexpr std::size_t kRemoteTaskThreads = 4;

// The lane a remote call waits in: the server (its origin) and whether the call saves a file.
struct RemoteLane {
  std::string server;
  bool save = false;
  auto operator<=>(const RemoteLane&) const = default;
};

// The lane of a remote command's call to the server at `base_url`.
RemoteLane remote_lane(std::string_view command, std::string_view base_url);

// Shares `object` with tasks while keeping its deletion on the thread `owner`: whichever holder
// lets go of it last, on whatever thread, `post` carries the deletion to `owner`. The host's GTK,
// WebKit and JavaScriptCore objects are released on the main thread only, also when a command's
// answer lets go of them on a task.
template <class T>
std::shared_ptr<T> shared_deleted_on(std::thread::id owner,
                                     std::function<void(std::function<void()>)> post,
                                     std::unique_ptr<T> object) {
  return std::shared_ptr<T>(object.release(), [owner, post = std::move(post)](T* held) {
    if (std::this_thread::get_id() == owner) {
      delete held;
    } else {
      post([held] { delete held; });
    }
  });
}

// A pool of threads for local tasks, and threads for remote calls started per lane as calls come.
class TaskLanes {
 public:
  TaskLanes(std::size_t local_threads = kLocalTaskThreads,
            std::size_t remote_threads = kRemoteTaskThreads);
  ~TaskLanes();
  TaskLanes(const TaskLanes&) = delete;
  TaskLanes& operator=(const TaskLanes&) = delete;

  void spawn(std::function<void()> task);
  void spawn_remote(const RemoteLane& lane, std::function<void()> task);
  void spawn_ordered(std::function<void()> task);

 private:
  struct Pools;
  std::unique_ptr<Pools> pools_;
};

// The remote calls in flight, one per window and thing asked: command, server and paths.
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
