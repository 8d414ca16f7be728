/*
 * Keeps the state behind the document windows: which file each document is bound to, which files
 * wait to be opened in it, the order in which windows had focus, and how far a quit has come. Docs
 * maps window labels to shared DocEntry objects under one mutex, and each entry guards its binding
 * and its launch queue with two more. Docs calls into entries while holding its own lock, so entry
 * code must not call back into Docs with an entry lock held. A quit starts in begin_quit, moves on
 * as remove_window reports closed windows, and ends with a complete step or cancel_quit.
 */
#include "norva/desktop/registry.hpp"

#include <algorithm>

#include "norva/common/session.hpp"
#include "norva/common/windows.hpp"
#include "norva/desktop/launch.hpp"

namespace norva::desktop {

using common::is_document_window_label;

// A request type not listed here gives none, and update_binding then leaves even the pending path
// untouched.
Replacement replacement_of(std::string_view request_type) {
  if (request_type == "openXlsx") return Replacement::open_xlsx;
  if (request_type == "openText" || request_type == "restoreRecovery" ||
      request_type == "loadSnapshotJson") {
    return Replacement::replaced;
  }
  if (request_type == "newDocument") return Replacement::new_document;
  return Replacement::none;
}

// The callback captures this, so an entry has to stay at one address for its whole life; Docs
// creates entries with make_shared and hands out pointers.
DocEntry::DocEntry() {
  // Runs under the document lock, which may be held while the binding lock is taken.
  document.opened_file_bytes = [this]() -> std::expected<std::string, std::string> {
    // binding() returns a copy, so the binding lock is free again while the file is read. The
    // pending path stays set until update_binding learns how the request ended.
    const std::optional<Path> pending = binding().pending;
    if (!pending) return std::unexpected(std::string("no file is waiting to be opened"));
    auto bytes = common::read_whole_file(*pending);
    if (!bytes) return std::unexpected(bytes.error().message());
    return std::move(*bytes);
  };
}

FileBinding DocEntry::binding() const {
  std::lock_guard lock(binding_mutex_);
  return binding_;
}

void DocEntry::set_session_file(const Path& path) {
  std::lock_guard lock(binding_mutex_);
  binding_.pending = path;
}

void DocEntry::bind_saved_file(const Path& path) {
  std::lock_guard lock(binding_mutex_);
  binding_.current = path;
  binding_.pending.reset();
}

std::optional<Path> DocEntry::binding_path() const {
  std::lock_guard lock(binding_mutex_);
  return binding_.current ? binding_.current : binding_.pending;
}

std::optional<Path> DocEntry::current_file() const {
  std::lock_guard lock(binding_mutex_);
  return binding_.current;
}

void DocEntry::set_csv_target(Path path) {
  std::lock_guard lock(binding_mutex_);
  csv_target_ = std::move(path);
}

// The target is good for one use: taking it clears it, and a second call gives nullopt until
// set_csv_target runs again.
std::optional<Path> DocEntry::take_csv_target() {
  std::lock_guard lock(binding_mutex_);
  return std::exchange(csv_target_, std::nullopt);
}

// Settles the binding after a request has run. The result is the path that was pending, and
// nullopt after a failure or for a new document.
std::optional<Path> DocEntry::update_binding(Replacement replacement, bool succeeded) {
  if (replacement == Replacement::none) return std::nullopt;
  std::lock_guard lock(binding_mutex_);
  // The pending path is consumed on failure too, or a later request could read a file that was
  // chosen for this one. The current file and the used flag then stay as they were.
  std::optional<Path> pending = std::exchange(binding_.pending, std::nullopt);
  if (!succeeded) return std::nullopt;
  switch (replacement) {
    case Replacement::open_xlsx:
      binding_.current = pending;
      binding_.used = true;
      break;
    case Replacement::replaced:
      binding_.current.reset();
      binding_.used = true;
      break;
    case Replacement::new_document:
      binding_.current.reset();
      binding_.used = false;
      break;
    case Replacement::none:
      break;
  }
  return replacement == Replacement::new_document ? std::nullopt : pending;
}

// Returns true when at least one path was new. Queuing a, b, a on an empty queue leaves a, b and
// returns true; queuing b again returns false, so deliver_documents does not notify the page
// twice.
bool DocEntry::queue_launch_paths(const std::vector<Path>& paths) {
  std::lock_guard lock(queue_mutex_);
  bool grew = false;
  for (const Path& path : paths) {
    if (std::find(launch_queue_.begin(), launch_queue_.end(), path) != launch_queue_.end()) {
      continue;
    }
    launch_queue_.push_back(path);
    grew = true;
  }
  return grew;
}

std::deque<Path> DocEntry::take_launch_queue() {
  std::lock_guard lock(queue_mutex_);
  return std::exchange(launch_queue_, {});
}

bool DocEntry::launch_queue_empty() const {
  std::lock_guard lock(queue_mutex_);
  return launch_queue_.empty();
}

std::optional<Path> DocEntry::first_supported_queued() const {
  std::lock_guard lock(queue_mutex_);
  for (const Path& path : launch_queue_) {
    if (is_supported_document(path)) return path;
  }
  return std::nullopt;
}

std::shared_ptr<DocEntry> Docs::entry_for_label(const std::string& label) {
  std::lock_guard lock(mutex_);
  // A label seen for the first time goes to the front, the least recent end, so creating an entry
  // does not make its window the most recent one; focus_label does that.
  if (is_document_window_label(label) &&
      std::find(labels_.begin(), labels_.end(), label) == labels_.end()) {
    labels_.push_front(label);
  }
  auto& entry = entries_[label];
  if (!entry) entry = std::make_shared<DocEntry>();
  return entry;
}

std::shared_ptr<DocEntry> Docs::lookup_entry(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(label);
  return found == entries_.end() ? nullptr : found->second;
}

void Docs::focus_label(const std::string& label) {
  if (!is_document_window_label(label)) return;
  std::lock_guard lock(mutex_);
  std::erase(labels_, label);
  labels_.push_back(label);
}

std::optional<std::string> Docs::most_recent_label() const {
  std::lock_guard lock(mutex_);
  if (labels_.empty()) return std::nullopt;
  return labels_.back();
}

QuitStep Docs::remove_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  // This drops only the map's reference. A caller that still holds the shared pointer decides when
  // the document is freed.
  if (auto found = entries_.find(label); found != entries_.end()) entries_.erase(found);
  std::erase(labels_, label);
  std::erase_if(recovery_owners_, [&](const auto& pair) { return pair.second == label; });
  if (!is_document_window_label(label)) return {};
  return quit_window_gone_locked(label);
}

std::vector<WindowInfo> Docs::window_infos() const {
  std::lock_guard lock(mutex_);
  std::vector<WindowInfo> infos;
  for (const std::string& label : labels_) {
    auto found = entries_.find(label);
    if (found == entries_.end()) continue;
    const DocEntry& entry = *found->second;
    WindowInfo info{label, entry.binding_path(), false};
    // A window that has not bound its file yet is listed with the first supported path in its
    // queue, so routing can see a document that is still on its way.
    if (!info.path) info.path = entry.first_supported_queued();
    info.free = entry.binding().fresh() && !entry.close_guard.load() && entry.launch_queue_empty();
    infos.push_back(std::move(info));
  }
  return infos;
}

void Docs::bind_recovery_id(const std::string& id, const std::string& label) {
  std::lock_guard lock(mutex_);
  recovery_owners_[id] = label;
}

std::vector<std::string> Docs::recovery_ids_of_other_windows(std::string_view label) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> ids;
  for (const auto& [id, owner] : recovery_owners_) {
    if (owner != label) ids.push_back(id);
  }
  return ids;
}

std::string Docs::next_window_label(std::span<const std::string> open) {
  auto is_open = [&](std::string_view label) {
    return std::find(open.begin(), open.end(), label) != open.end();
  };
  std::lock_guard lock(mutex_);
  // The name main can be reused only until the counter first moves. With main open the first
  // result is doc-1; if main closes after that, the next result is doc-2.
  if (window_counter_ == 0 && !is_open("main")) return "main";
  for (;;) {
    ++window_counter_;
    std::string label = "doc-" + std::to_string(window_counter_);
    if (!is_open(label)) return label;
  }
}

std::optional<std::vector<Path>> Docs::hold_or_release_launch_paths(std::vector<Path> paths) {
  std::lock_guard lock(mutex_);
  if (ready_) return paths;
  deferred_launch_paths_.insert(deferred_launch_paths_.end(), paths.begin(), paths.end());
  return std::nullopt;
}

std::vector<Path> Docs::release_deferred_launch_paths() {
  // Setting the flag and taking the held paths under one lock means that a path arriving at the
  // same time is either in this result or passed straight through by hold_or_release_launch_paths.
  std::lock_guard lock(mutex_);
  ready_ = true;
  return std::exchange(deferred_launch_paths_, {});
}

std::pair<std::vector<std::string>, std::optional<std::string>> Docs::begin_quit(
    const std::vector<std::pair<std::string, bool>>& windows) {
  std::lock_guard lock(mutex_);
  quitting_ = true;
  asking_.reset();
  std::deque<std::string> guarded;
  std::vector<std::string> unguarded;
  for (const auto& [label, is_guarded] : windows) {
    (is_guarded ? guarded.emplace_back(label) : unguarded.emplace_back(label));
  }
  if (!labels_.empty()) {
    // The most recently focused window is asked first and the others keep their order: a, b, c, d
    // with c most recent becomes c, a, b, d.
    auto recent = std::find(guarded.begin(), guarded.end(), labels_.back());
    if (recent != guarded.end()) std::rotate(guarded.begin(), recent, recent + 1);
  }
  quit_queue_ = std::move(guarded);
  return {std::move(unguarded), advance_quit_locked()};
}

std::optional<std::string> Docs::advance_quit() {
  std::lock_guard lock(mutex_);
  return advance_quit_locked();
}

std::optional<std::string> Docs::advance_quit_locked() {
  if (quit_queue_.empty()) return std::nullopt;
  asking_ = quit_queue_.front();
  quit_queue_.pop_front();
  return asking_;
}

QuitStep Docs::quit_window_gone_locked(const std::string& label) {
  if (!quitting_) return {};
  std::erase(quit_queue_, label);
  // Another window is still being asked, so the quit waits for its answer; the closed label has
  // already left the queue and will not be asked.
  if (asking_ && *asking_ != label) return {};
  if (auto next = advance_quit_locked()) return {QuitStep::Kind::ask, *next};
  return {QuitStep::Kind::complete, {}};
}

void Docs::cancel_quit(std::string_view label) {
  std::lock_guard lock(mutex_);
  // While one window is being asked, a cancel from a different window does not stop the quit.
  if (asking_ && *asking_ != label) return;
  quit_queue_.clear();
  asking_.reset();
  quitting_ = false;
}

bool Docs::quitting() const {
  std::lock_guard lock(mutex_);
  return quitting_;
}

std::optional<std::string> Docs::asking() const {
  std::lock_guard lock(mutex_);
  return asking_;
}

}  // namespace norva::desktop
