#pragma once
// The platform-neutral shell: the states every hook and command shares, the document windows, the
// close guard and quit, launch documents and their routing, the menu and the second launch.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "norva/common/connector_store.hpp"
#include "norva/desktop/host.hpp"
#include "norva/desktop/launch.hpp"
#include "norva/desktop/records.hpp"
#include "norva/desktop/registry.hpp"
#include "norva/desktop/tasks.hpp"

namespace norva::desktop {

inline constexpr std::string_view kProductName = "Velmora Norva";
inline constexpr std::string_view kVersion = "3.14159.0";
inline constexpr std::string_view kPingReply = "Velmora Norva 3.14159.0";
inline constexpr std::string_view kQuitMenuId = "velmora-quit";
inline constexpr std::string_view kNewWindowMenuId = "velmora-new-window";

// The self-test mode's state.
struct Smoke {
  std::vector<Path> launch_paths;
  bool enabled = false;
  std::atomic<bool> injected{false};
};

// "--smoke" runs the self-test; "--automation" lets a WebDriver drive the windows.
inline constexpr std::string_view kSmokeSwitch = "--smoke";
inline constexpr std::string_view kAutomationSwitch = "--automation";

// True when an argument after the program path is exactly `name`.
bool switch_requested(std::span<const std::string> arguments, std::string_view name);

// The data folder behind the lock that every command's stored-file work holds.
struct SessionStore {
  std::mutex mutex;
  Path folder;
};

// Each open document window's placement as its host last saw it.
struct PlacementsState {
  std::mutex mutex;
  std::map<std::string, common::WindowPlacement, std::less<>> latest;
};

// The latest menu texts the page sent; empty until the first.
struct MenuTextsState {
  std::mutex mutex;
  std::optional<MenuTexts> texts;
};

enum class WindowEvent { close_requested, destroyed, focused, page_gone, page_unresponsive };

// What a page may ask the web view for beyond its own pages.
enum class PermissionRequest { clipboard, other };

class Shell {
 public:
  Shell(Host& host, std::span<const std::string> arguments, const Path& working_dir);

  Host& host() { return host_; }
  Docs& docs() { return docs_; }
  Smoke& smoke() { return smoke_; }
  SessionStore& session() { return session_; }
  MenuTextsState& menu_texts() { return menu_texts_; }
  // The connector commands' state; its data folder is set by the set-up hook.
  common::ConnectorState& connectors() { return connectors_; }
  RemoteCalls& remote_calls() { return remote_calls_; }

  // The set-up hook: the stored-file store gets its data folder, the registry becomes ready and
  // documents that arrived before are opened.
  void finish_setup(Path data_folder);
  void open_command_line_documents(std::span<const std::string> arguments, const Path& working_dir);
  void second_launch(std::span<const std::string> arguments, const Path& working_dir);
  void handle_menu_event(std::string_view id);

  std::vector<std::string> document_windows();
  std::expected<void, std::string> create_document_window(const std::vector<Path>& paths);
  // One new window per group, on a task; failures are dropped.
  void open_windows_for(std::vector<std::vector<Path>> groups);
  // Returns true when the event's default action (closing the window) is to be prevented.
  bool handle_window_event(const std::string& label, WindowEvent event);
  void files_dropped(const std::string& label, const std::vector<Path>& paths);
  // A window made for a document that then failed to open goes again, and the failure's message
  // is shown by the most recently focused other window, where the user asked for the document.
  // False, and nothing done, for a window the user has worked in, or with no other window open.
  bool drop_failed_window(const std::string& label, std::string_view message);
  // A document window's page may read the clipboard (Paste); every other request is denied.
  bool permission_granted(const std::string& label, PermissionRequest request) const;
  void quit_application();
  void close_cancelled(const std::string& label);
  // The host's word on a document window's size while not maximised and whether it is maximised;
  // the placement of the window that closes last is kept for the next start (and for a window
  // opened later with none to cascade from), so a window closed maximised comes back maximised.
  void window_placement_changed(const std::string& label, const common::WindowPlacement& placement);
  std::optional<common::WindowPlacement> kept_window_placement();
  void show_a_document_window();

  void register_document_windows();
  void deliver_documents(const std::string& label, const std::vector<Path>& paths);
  std::vector<RouteStep> open_documents_in_windows(std::vector<Path> paths,
                                                   const std::optional<std::string>& calling);
  // True when the calling window is to open the file itself.
  bool route_open_request(const std::string& calling, const Path& path);

 private:
  void ask_to_close(std::optional<std::string> label);
  void follow_quit_step(const QuitStep& step);
  void ask_page_to_close(const std::string& label, DocEntry& entry);
  void keep_placement_of(const std::string& label);

  Host& host_;
  Docs docs_;
  Smoke smoke_;
  SessionStore session_;
  MenuTextsState menu_texts_;
  PlacementsState placements_;
  common::ConnectorState connectors_;
  RemoteCalls remote_calls_;
};

}  // namespace norva::desktop
