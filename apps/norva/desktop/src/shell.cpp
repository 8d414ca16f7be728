/*
 * Connects window, menu and launch events from the host to the document registry and decides which
 * window gets which file. Paths from each source go through open_documents_in_windows, which holds
 * them until finish_setup, then routes them to an open window or a new one. Windows are created in
 * a spawned task, and their paths wait in the entry's queue. Closing and quitting share one
 * exchange: a guarded page is asked by an event, and its window's destruction or close_cancelled
 * moves the quit on or ends it.
 */
#include "norva/desktop/shell.hpp"

#include <algorithm>

#include "norva/common/windows.hpp"
#include "norva/desktop/stores.hpp"
#include "norva/platform/json_write.hpp"
#include "norva/platform/process_memory.hpp"

namespace norva::desktop {

using common::is_document_window_label;

// The first argument is skipped because it is the program name by convention. The size test comes
// first, since begin() + 1 is not valid on an empty span.
bool switch_requested(std::span<const std::string> arguments, std::string_view name) {
  return arguments.size() > 1 &&
         std::find(arguments.begin() + 1, arguments.end(), name) != arguments.end();
}

Shell::Shell(Host& host, std::span<const std::string> arguments, const Path& working_dir)
    : host_(host) {
  smoke_.enabled = switch_requested(arguments, kSmokeSwitch);
  smoke_.launch_paths = launch_paths_from_arguments(arguments, working_dir);
  connectors_.secrets = common::system_secret_store();
}

void Shell::finish_setup(Path data_folder) {
  {
    std::lock_guard lock(connectors_.store_mutex);
    connectors_.data_folder = data_folder;
  }
  {
    std::lock_guard lock(session_.mutex);
    session_.folder = std::move(data_folder);
  }
  // The folders are set before the held paths are released, because creating a window reads its
  // kept placement from the session folder and finds none while that is empty.
  open_documents_in_windows(docs_.release_deferred_launch_paths(), std::nullopt);
}

void Shell::open_command_line_documents(std::span<const std::string> arguments,
                                        const Path& working_dir) {
  open_documents_in_windows(launch_paths_from_arguments(arguments, working_dir), std::nullopt);
}

void Shell::second_launch(std::span<const std::string> arguments, const Path& working_dir) {
  std::vector<Path> paths = launch_paths_from_arguments(arguments, working_dir);
  // A second launch without files only brings up a window; the call below does nothing with an
  // empty list.
  if (paths.empty()) show_a_document_window();
  open_documents_in_windows(std::move(paths), std::nullopt);
}

void Shell::handle_menu_event(std::string_view id) {
  if (id == kQuitMenuId) {
    quit_application();
  } else if (id == kNewWindowMenuId && !docs_.quitting()) {
    // This is one empty group, which opens one window without documents. An empty outer list would
    // open none.
    open_windows_for({{}});
  }
}

std::vector<std::string> Shell::document_windows() {
  std::vector<std::string> labels = host_.open_windows();
  std::erase_if(labels, [](const std::string& label) { return !is_document_window_label(label); });
  return labels;
}

std::expected<void, std::string> Shell::create_document_window(const std::vector<Path>& paths) {
  // The anchor is read before entry_for_label adds the new label. With no other window known, the
  // new label would otherwise come back as the most recent one.
  std::optional<std::string> anchor = docs_.most_recent_label();
  if (anchor && !host_.is_open(*anchor)) anchor.reset();
  std::string label = docs_.next_window_label(host_.open_windows());
  std::shared_ptr<DocEntry> entry = docs_.entry_for_label(label);
  // The paths are queued before the window exists, so they are already waiting when its page first
  // looks for them.
  entry->queue_launch_paths(paths);
  entry->made_for_documents.store(!paths.empty());
  entry.reset();
  WindowRequest request{label, std::nullopt, std::nullopt};
  if (anchor) {
    if (auto geometry = host_.geometry(*anchor)) {
      request.placement = common::cascade_from(*geometry, host_.current_monitor(*anchor));
    }
  } else {
    request.restored = kept_window_placement();
  }
  if (auto created = host_.create_window(request); !created) {
    // A failed window leaves no entry behind, or its queued documents could never open again.
    docs_.remove_window(label);
    return created;
  }
  docs_.focus_label(label);
  return {};
}

void Shell::open_windows_for(std::vector<std::vector<Path>> groups) {
  // One task creates the windows one after another in group order. A window that fails does not
  // stop the ones after it.
  host_.spawn([this, groups = std::move(groups)] {
    for (const auto& group : groups)
      (void)create_document_window(group);
  });
}

// Returns true only when a close is being held back while the page is asked.
bool Shell::handle_window_event(const std::string& label, WindowEvent event) {
  switch (event) {
    case WindowEvent::close_requested: {
      auto entry = docs_.lookup_entry(label);
      if (!entry || !entry->close_guard.load()) return false;
      ask_page_to_close(label, *entry);
      return true;
    }
    case WindowEvent::destroyed: {
      keep_placement_of(label);
      // A big workbook takes a while to free, and its pages stay with the allocator unless given
      // back: the document goes on the document lane, behind the window's last requests, and not
      // on the window's event loop.
      std::shared_ptr<DocEntry> entry = docs_.lookup_entry(label);
      const QuitStep step = docs_.remove_window(label);
      if (entry) {
        host_.spawn_ordered([entry = std::move(entry)]() mutable {
          entry.reset();
          platform::return_all_freed_memory();
        });
      }
      follow_quit_step(step);
      return false;
    }
    case WindowEvent::focused:
      docs_.focus_label(label);
      return false;
    case WindowEvent::page_gone:
    case WindowEvent::page_unresponsive: {
      // A page that can no longer answer must not keep its window, or a quit, waiting.
      auto entry = docs_.lookup_entry(label);
      if (!entry) return false;
      // Only a page that is gone loses its guard. An unresponsive one keeps it, so a later close
      // request asks it again.
      if (event == WindowEvent::page_gone) entry->close_guard.store(false);
      // The window is destroyed only if a close was already asked for. The exchange clears the
      // mark, so a second report from the same page does not destroy it again.
      if (entry->close_asked.exchange(false)) host_.destroy(label);
      return false;
    }
  }
  return false;
}

void Shell::window_placement_changed(const std::string& label,
                                     const common::WindowPlacement& placement) {
  if (!is_document_window_label(label)) return;
  std::lock_guard lock(placements_.mutex);
  placements_.latest[label] = placement;
}

std::optional<common::WindowPlacement> Shell::kept_window_placement() {
  std::lock_guard lock(session_.mutex);
  return session_.folder.empty() ? std::nullopt : load_window_placement(session_.folder);
}

void Shell::keep_placement_of(const std::string& label) {
  // The placement is copied out and its lock released before the session lock is taken, so the two
  // are not held together and the save does not block placement updates.
  std::optional<common::WindowPlacement> placement;
  {
    std::lock_guard lock(placements_.mutex);
    auto found = placements_.latest.find(label);
    if (found == placements_.latest.end()) return;
    placement = found->second;
    placements_.latest.erase(found);
  }
  std::lock_guard lock(session_.mutex);
  // Not kept is no loss: the next window opens at the configured size.
  if (!session_.folder.empty()) (void)save_window_placement(session_.folder, *placement);
}

void Shell::ask_page_to_close(const std::string& label, DocEntry& entry) {
  entry.close_asked.store(true);
  host_.emit(label, kCloseRequestedEvent, "null");
}

// Closes a window that was made for documents, still has a fresh binding and has no close guard,
// and shows the message in another window instead. False means nothing was done and the window
// stays.
bool Shell::drop_failed_window(const std::string& label, std::string_view message) {
  auto entry = docs_.lookup_entry(label);
  if (!entry || !entry->made_for_documents.load() || !entry->binding().fresh() ||
      entry->close_guard.load()) {
    return false;
  }
  entry.reset();
  std::optional<std::string> shown;
  // The list runs from least to most recently focused and each match overwrites the last, so the
  // most recent other open window is chosen.
  for (const WindowInfo& info : docs_.window_infos()) {
    if (info.label != label && host_.is_open(info.label)) shown = info.label;
  }
  if (!shown) return false;
  std::string payload;
  json::Writer writer(payload);
  writer.begin_object();
  writer.member("message", message);
  writer.end_object();
  host_.emit(*shown, kOpenFailedEvent, payload);
  host_.bring_to_front(*shown);
  host_.destroy(label);
  return true;
}

void Shell::files_dropped(const std::string& label, const std::vector<Path>& paths) {
  if (is_document_window_label(label)) open_documents_in_windows(paths, label);
}

bool Shell::permission_granted(const std::string& label, PermissionRequest request) const {
  return request == PermissionRequest::clipboard && docs_.lookup_entry(label) != nullptr;
}

void Shell::quit_application() {
  std::vector<std::pair<std::string, bool>> windows;
  for (const std::string& label : document_windows()) {
    auto entry = docs_.lookup_entry(label);
    windows.emplace_back(label, entry && entry->close_guard.load());
  }
  // begin_quit marks the first guarded window as asked before the unguarded ones are destroyed, so
  // while a guarded window is being asked their destruction does not advance the quit.
  auto [unguarded, first] = docs_.begin_quit(windows);
  for (const std::string& label : unguarded) {
    if (host_.is_open(label)) host_.destroy(label);
  }
  ask_to_close(std::move(first));
}

void Shell::ask_to_close(std::optional<std::string> label) {
  // Finds the next window that can still be asked. If b is due but already gone, remove_window
  // drops it and hands back c, which is asked on the next turn. When no label is left the
  // application exits.
  while (label) {
    if (host_.is_open(*label)) {
      host_.bring_to_front(*label);
      if (auto entry = docs_.lookup_entry(*label)) entry->close_asked.store(true);
      host_.emit(*label, kCloseRequestedEvent, "null");
      return;
    }
    QuitStep step = docs_.remove_window(*label);
    // No step means that the quit was cancelled or that another window is being asked, so exiting
    // here would be wrong.
    if (step.kind == QuitStep::Kind::nothing) return;
    label = step.kind == QuitStep::Kind::ask ? std::optional(step.label) : std::nullopt;
  }
  host_.exit(0);
}

void Shell::follow_quit_step(const QuitStep& step) {
  switch (step.kind) {
    case QuitStep::Kind::nothing:
      return;
    case QuitStep::Kind::ask:
      ask_to_close(step.label);
      return;
    case QuitStep::Kind::complete:
      ask_to_close(std::nullopt);
      return;
  }
}

void Shell::close_cancelled(const std::string& label) {
  // Clearing the mark matters beyond the quit: with it left set, a page that later stops
  // responding would have its window destroyed.
  if (auto entry = docs_.lookup_entry(label)) entry->close_asked.store(false);
  docs_.cancel_quit(label);
}

void Shell::show_a_document_window() {
  if (docs_.quitting()) return;
  std::vector<std::string> windows = document_windows();
  if (windows.empty()) {
    open_windows_for({{}});
    return;
  }
  std::optional<std::string> recent = docs_.most_recent_label();
  host_.bring_to_front(recent && host_.is_open(*recent) ? *recent : windows.front());
}

// Gives an entry to each document window the host has open, so that window_infos includes windows
// that create_document_window did not make.
void Shell::register_document_windows() {
  for (const std::string& label : document_windows())
    docs_.entry_for_label(label);
}

void Shell::deliver_documents(const std::string& label, const std::vector<Path>& paths) {
  auto entry = docs_.entry_for_label(label);
  // The page is told only when the queue grew. The event carries no paths; they stay in the queue
  // until they are taken.
  if (entry->queue_launch_paths(paths) && host_.is_open(label)) {
    host_.bring_to_front(label);
    host_.emit(label, kOpenDocumentEvent, "null");
  }
}

std::vector<RouteStep> Shell::open_documents_in_windows(std::vector<Path> paths,
                                                        const std::optional<std::string>& calling) {
  if (paths.empty()) return {};
  // Before setup has finished the paths are kept in Docs and the empty result means postponed;
  // finish_setup sends them through here again.
  auto released = docs_.hold_or_release_launch_paths(std::move(paths));
  if (!released) return {};
  register_document_windows();
  std::vector<Path> supported, unsupported;
  for (Path& path : *released) {
    (is_supported_document(path) ? supported : unsupported).push_back(std::move(path));
  }
  // The calling window is preferred over the most recent one. If the chosen window is no longer
  // open there is no receiver, and routing works without one.
  std::optional<std::string> receiver = calling ? calling : docs_.most_recent_label();
  if (receiver && !host_.is_open(*receiver)) receiver.reset();
  std::vector<RouteStep> steps = route_launch_documents(supported, docs_.window_infos(), receiver);
  std::vector<std::vector<Path>> groups;
  for (const RouteStep& step : steps) {
    switch (step.kind) {
      case RouteStep::Kind::already_open:
        if (host_.is_open(step.label)) host_.bring_to_front(step.label);
        break;
      case RouteStep::Kind::calling_window:
        deliver_documents(step.label, {step.path});
        break;
      case RouteStep::Kind::new_window:
        groups.push_back({step.path});
        break;
    }
  }
  // Unsupported files travel together to one window, either the receiver or a single new one,
  // whereas each supported file that needs a new window gets its own.
  if (!unsupported.empty()) {
    if (receiver) {
      deliver_documents(*receiver, unsupported);
    } else {
      groups.push_back(std::move(unsupported));
    }
  }
  if (!groups.empty()) open_windows_for(std::move(groups));
  return steps;
}

// Returns true only when the calling window should open the file itself. Otherwise the file has
// been brought to front elsewhere, sent to a new window, or had no route.
bool Shell::route_open_request(const std::string& calling, const Path& path) {
  register_document_windows();
  std::vector<RouteStep> steps = route_launch_documents({&path, 1}, docs_.window_infos(), calling);
  if (steps.empty()) return false;
  const RouteStep& step = steps.front();
  switch (step.kind) {
    case RouteStep::Kind::already_open:
      if (host_.is_open(step.label)) host_.bring_to_front(step.label);
      return false;
    case RouteStep::Kind::calling_window:
      return step.label == calling;
    case RouteStep::Kind::new_window:
      open_windows_for({{path}});
      return false;
  }
  return false;
}

}  // namespace norva::desktop
