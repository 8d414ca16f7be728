#pragma once
// The registry of document windows: one entry per window label with the window's file binding,
// its launch queue and its close guard, the order in which windows were focused, the owners of
// recovery ids, the label counter, launch paths held back until set-up and the quit in progress.
//
// Lock order: the registry lock may be held while one binding lock or one launch-queue lock is
// taken; those two are never held together. The document lock (added with the document) is never
// taken while the registry lock is held, nor the reverse.

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "norva/core/doc.hpp"

namespace norva::desktop {

using Path = std::filesystem::path;

// Which file a window's document belongs to.
struct FileBinding {
  std::optional<Path> current;  // opened from or last saved to
  std::optional<Path> pending;  // handed to the page to open, not yet confirmed
  bool used = false;            // the document was replaced by an open or load request

  bool fresh() const { return !current && !pending && !used; }
  bool operator==(const FileBinding&) const = default;
};

// How a document request changed the window's document, as far as the binding cares.
enum class Replacement {
  none,          // any request that keeps the document
  open_xlsx,     // "openXlsx"
  replaced,      // "openText", "restoreRecovery", "loadSnapshotJson"
  new_document,  // "newDocument"
};

Replacement replacement_of(std::string_view request_type);

class DocEntry {
 public:
  // The document reads the pending file again when the page opens it as text by name.
  DocEntry();
  DocEntry(const DocEntry&) = delete;
  DocEntry& operator=(const DocEntry&) = delete;

  FileBinding binding() const;
  // The file handed to the page for opening becomes the pending file.
  void set_session_file(const Path& path);
  // A save bound the window to the file it wrote.
  void bind_saved_file(const Path& path);
  std::optional<Path> binding_path() const;
  std::optional<Path> current_file() const;
  // A workbook's save dialog chose a CSV file: the CSV export that the page's CSV options lead
  // to writes there without asking again. Any later save takes it.
  void set_csv_target(Path path);
  std::optional<Path> take_csv_target();
  // Applies the outcome of one document request. Every request that replaces the document drops
  // the pending path, whether it succeeded or not, so that a stale pending path can never bind the
  // window to a file it does not hold. Answers the pending file the request opened, if it did.
  std::optional<Path> update_binding(Replacement replacement, bool succeeded);

  // Appends the paths not yet queued (compared as paths); true when the queue grew.
  bool queue_launch_paths(const std::vector<Path>& paths);
  std::deque<Path> take_launch_queue();
  bool launch_queue_empty() const;
  // The first queued path of a supported document, if any.
  std::optional<Path> first_supported_queued() const;

  // True while the page holds unsaved work and must be asked before the window closes.
  std::atomic<bool> close_guard{false};
  // True from the moment the page was asked to close until it answers (closes or cancels).
  std::atomic<bool> close_asked{false};
  // The window was made to show the documents it was handed (not the user's own new window).
  std::atomic<bool> made_for_documents{false};

  // `dispatch` hands the document to the request protocol under this lock, then updates the
  // binding from the reply once the lock is released.
  std::mutex document_mutex;
  core::Document document;

 private:
  mutable std::mutex binding_mutex_;
  FileBinding binding_;
  std::optional<Path> csv_target_;
  mutable std::mutex queue_mutex_;
  std::deque<Path> launch_queue_;
};

struct WindowInfo {
  std::string label;
  std::optional<Path> path;
  bool free = false;
  bool operator==(const WindowInfo&) const = default;
};

struct QuitStep {
  enum class Kind { nothing, ask, complete };
  Kind kind = Kind::nothing;
  std::string label;  // for ask
  bool operator==(const QuitStep&) const = default;
};

class Docs {
 public:
  // Inserts a document-window label at the front of the focus order when new, and returns its
  // entry, created empty when there is none.
  std::shared_ptr<DocEntry> entry_for_label(const std::string& label);
  std::shared_ptr<DocEntry> lookup_entry(std::string_view label) const;
  void focus_label(const std::string& label);
  std::optional<std::string> most_recent_label() const;
  // Forgets the window: its entry, its place in the focus order, its recovery ids; tells the quit
  // in progress.
  QuitStep remove_window(const std::string& label);
  std::vector<WindowInfo> window_infos() const;

  void bind_recovery_id(const std::string& id, const std::string& label);
  std::vector<std::string> recovery_ids_of_other_windows(std::string_view label) const;

  // "main" while the counter is 0 and no window "main" is open, else the next "doc-N" not open.
  // The caller reads the open windows first: asking the host under this lock would wait for the
  // main thread while the main thread waits for the lock.
  std::string next_window_label(std::span<const std::string> open);

  // Before set-up the paths are kept and nothing is returned; afterwards they come back at once.
  std::optional<std::vector<Path>> hold_or_release_launch_paths(std::vector<Path> paths);
  std::vector<Path> release_deferred_launch_paths();

  // Given (label, guarded) for every open document window: the unguarded labels and the first
  // label to ask. The most recently focused guarded window is asked first.
  std::pair<std::vector<std::string>, std::optional<std::string>> begin_quit(
      const std::vector<std::pair<std::string, bool>>& windows);
  std::optional<std::string> advance_quit();
  void cancel_quit(std::string_view label);
  bool quitting() const;
  std::optional<std::string> asking() const;

 private:
  std::optional<std::string> advance_quit_locked();
  QuitStep quit_window_gone_locked(const std::string& label);

  mutable std::mutex mutex_;
  std::deque<std::string> labels_;
  std::map<std::string, std::shared_ptr<DocEntry>, std::less<>> entries_;
  std::map<std::string, std::string, std::less<>> recovery_owners_;
  std::uint32_t window_counter_ = 0;
  std::vector<Path> deferred_launch_paths_;
  bool ready_ = false;
  std::deque<std::string> quit_queue_;
  std::optional<std::string> asking_;
  bool quitting_ = false;
};

}  // namespace norva::desktop
