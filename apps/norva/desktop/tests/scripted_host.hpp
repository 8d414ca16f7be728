/*
 * Answers the shell's platform calls from plain public data, so a test can set the outcome of a
 * call beforehand and read afterwards what was asked. Window calls find their record by label in
 * one vector; requests with no other effect here, such as printing or closing, are only logged.
 * Destroying a window removes its record but sends the shell no event: the test must report the
 * destruction through handle_window_event itself. Geometry, monitor, dialog answers and creation
 * failure stay as the test left them until it changes them or, for the answers, until they are
 * used up.
 */
#pragma once
// A host whose windows are records and whose dialogs answer from a script. Tasks run at once on
// the calling thread, so every command finishes before the call returns.

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "norva/desktop/host.hpp"

namespace norva::desktop::testing {

// Records are filled by position in open and create_window, so a field added in the middle shifts
// the values after it in both places.
struct ScriptedWindow {
  std::string label;
  std::string title = "Velmora Norva";
  std::optional<common::LogicalRect> placement;
  std::vector<std::string> events;
  std::vector<std::string> payloads;  // one per event, as JSON text
  // Counts the calls instead of holding a flag, so a test can tell a second bring_to_front from
  // the first.
  int fronted = 0;
  std::optional<common::WindowPlacement> restored;
};

class ScriptedHost : public Host {
 public:
  std::vector<ScriptedWindow> windows;
  std::deque<std::expected<DialogChoice, std::string>> dialog_answers;
  std::vector<FileDialog> dialogs_shown;
  // Empty until exit is called, which keeps "still running" apart from exit code 0. A later exit
  // overwrites it.
  std::optional<int> exit_code;
  std::string create_failure;  // non-empty: window creation fails with this text
  bool native_menu = false;    // a right-click shows the web view's own menu
  std::optional<common::PhysicalRect> anchor_geometry = common::PhysicalRect{0, 0, 1200, 800, 1};
  std::optional<common::PhysicalRect> monitor = common::PhysicalRect{0, 0, 1920, 1080, 1};
  std::vector<std::string> close_requests;
  std::vector<std::string> destroyed;
  std::vector<std::string> printed;
  // The system clipboard's text and, until another program writes it, the copy that gave it.
  std::shared_ptr<const std::string> clipboard_text;
  std::optional<std::uint64_t> clipboard_copy;
  // Raised before use, so the first copy is number 1. It is not lowered when another program takes
  // the clipboard, so a number is not given out again.
  std::uint64_t copies = 0;

  void other_program_copies(std::string text) {
    clipboard_text = std::make_shared<const std::string>(std::move(text));
    clipboard_copy.reset();
  }

  // Returns the first match, or null. The pointer goes into the vector, so adding or destroying a
  // window can leave it dangling: look the window up again after such a call.
  ScriptedWindow* find(std::string_view label) {
    for (auto& window : windows) {
      if (window.label == label) return &window;
    }
    return nullptr;
  }
  // Adds a window behind the shell's back: create_failure does not apply, and the shell has no
  // entry for the label until something makes one.
  void open(std::string label) {
    windows.push_back({std::move(label), "Velmora Norva", std::nullopt, {}, {}, 0, std::nullopt});
  }

  std::vector<std::string> open_windows() override {
    std::vector<std::string> labels;
    for (const auto& window : windows)
      labels.push_back(window.label);
    return labels;
  }
  bool is_open(std::string_view label) override { return find(label) != nullptr; }
  std::expected<std::string, std::string> title(std::string_view label) override {
    if (auto* window = find(label)) return window->title;
    return std::unexpected("window not found");
  }
  std::optional<common::PhysicalRect> geometry(std::string_view) override {
    return anchor_geometry;
  }
  std::optional<common::PhysicalRect> current_monitor(std::string_view) override { return monitor; }
  void bring_to_front(std::string_view label) override {
    if (auto* window = find(label)) ++window->fronted;
  }
  std::expected<void, std::string> request_close(std::string_view label) override {
    close_requests.emplace_back(label);
    return {};
  }
  void destroy(std::string_view label) override {
    destroyed.emplace_back(label);
    std::erase_if(windows, [&](const ScriptedWindow& window) { return window.label == label; });
  }
  void emit(std::string_view label, std::string_view event, std::string_view payload) override {
    if (auto* window = find(label)) {
      window->events.emplace_back(event);
      window->payloads.emplace_back(payload);
    }
  }
  std::expected<void, std::string> create_window(const WindowRequest& request) override {
    // Checked before the record is added, so a failed creation leaves the window list as it was.
    if (!create_failure.empty()) return std::unexpected(create_failure);
    windows.push_back({request.label, "Velmora Norva", request.placement, {}, {}, 0, request.restored});
    return {};
  }
  std::expected<void, std::string> print(std::string_view label) override {
    printed.emplace_back(label);
    return {};
  }
  std::expected<void, std::string> run_script(std::string_view, std::string) override { return {}; }
  std::expected<DialogChoice, std::string> show_dialog(std::string_view,
                                                       const FileDialog& dialog) override {
    dialogs_shown.push_back(dialog);
    // An exhausted script is not an error: the caller gets a default DialogChoice.
    if (dialog_answers.empty()) return DialogChoice{};
    auto answer = std::move(dialog_answers.front());
    dialog_answers.pop_front();
    return answer;
  }
  std::expected<std::uint64_t, std::string> put_clipboard_text(std::string_view label,
                                                               std::string text) override {
    if (find(label) == nullptr) return std::unexpected("window not found");
    clipboard_text = std::make_shared<const std::string>(std::move(text));
    clipboard_copy = ++copies;
    return *clipboard_copy;
  }
  std::expected<ClipboardContent, std::string> clipboard_content(std::string_view label) override {
    if (find(label) == nullptr) return std::unexpected("window not found");
    return ClipboardContent{clipboard_copy, clipboard_text};
  }
  void exit(int code) override { exit_code = code; }
  // A task that spawns another runs it nested, to its end, before going on with its own next
  // statement.
  void spawn(std::function<void()> task) override { task(); }
  void spawn_remote(const RemoteLane&, std::function<void()> task) override { task(); }
  void spawn_ordered(std::function<void()> task) override { task(); }
  void pause(std::chrono::milliseconds) override {}
  std::expected<bool, std::string> right_click_shows_menu(std::string_view label) override {
    if (find(label) == nullptr) return std::unexpected("window not found");
    return native_menu;
  }
};

}  // namespace norva::desktop::testing
