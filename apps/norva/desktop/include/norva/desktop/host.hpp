#pragma once
// What the shell needs of the platform that shows its windows: the windows themselves, events sent
// to one page, native file dialogs, printing, a task runner and the process exit. The product host
// is GTK + WebKitGTK; tests use a scripted host. Every operation may be called from any thread; a
// host that must reach its toolkit on one thread takes care of that itself.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "norva/common/windows.hpp"
#include "norva/desktop/tasks.hpp"

namespace norva::desktop {

inline constexpr std::string_view kCloseRequestedEvent = "velmora://close-requested";
inline constexpr std::string_view kOpenDocumentEvent = "velmora://open-document";
// Payload {"message": text}: a document opened for this window's user failed in a window of its
// own, which went again.
inline constexpr std::string_view kOpenFailedEvent = "velmora://open-failed";
// A save's dialog has answered and the shell now takes and writes the file: the page shows that
// it waits.
inline constexpr std::string_view kSaveWritingEvent = "velmora://save-writing";

// A new document window: the configured window's settings with this label, and optionally the
// logical position and inner size of a cascade, or else the size and maximised state a window
// closed with.
struct WindowRequest {
  std::string label;
  std::optional<common::LogicalRect> placement;
  std::optional<common::WindowPlacement> restored;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot, lower case
  bool operator==(const FileFilter&) const = default;
};

struct FileDialog {
  bool save = false;
  std::optional<std::string> title;
  std::vector<FileFilter> filters;
  std::string suggested_name;                   // save only
  std::optional<std::filesystem::path> folder;  // save only: where the dialog starts
  bool operator==(const FileDialog&) const = default;
};

// What the system clipboard holds for a paste: its text (empty when there is none) and, while no
// other program has taken the clipboard since, the number of the shell's own copy that gave it.
// The text of an own copy is shared, not copied.
struct ClipboardContent {
  std::optional<std::uint64_t> own_copy;
  std::shared_ptr<const std::string> text;
};

struct DialogChoice {
  enum class Kind { cancelled, file, non_file };
  Kind kind = Kind::cancelled;
  std::filesystem::path path;
  // The index of the file type chosen among the dialog's filters, when it tells.
  std::optional<std::size_t> filter;
};

class Host {
 public:
  virtual ~Host() = default;

  // The labels of the open windows, in the platform's order.
  virtual std::vector<std::string> open_windows() = 0;
  virtual bool is_open(std::string_view label) = 0;
  virtual std::expected<std::string, std::string> title(std::string_view label) = 0;
  // Outer position and inner size in physical pixels with the window's scale factor; none when
  // any of them cannot be read.
  virtual std::optional<common::PhysicalRect> geometry(std::string_view label) = 0;
  virtual std::optional<common::PhysicalRect> current_monitor(std::string_view label) = 0;
  // Un-minimise, show and focus; failures are ignored.
  virtual void bring_to_front(std::string_view label) = 0;
  // Asks the window to close as the user would, which raises the close-requested event.
  virtual std::expected<void, std::string> request_close(std::string_view label) = 0;
  // Closes the window without a close request.
  virtual void destroy(std::string_view label) = 0;
  // Sends an event to the page of one window, with its payload as JSON text ("null" for none).
  virtual void emit(std::string_view label, std::string_view event,
                    std::string_view payload_json) = 0;
  virtual std::expected<void, std::string> create_window(const WindowRequest& request) = 0;
  // Starts the web view's own print flow and returns once it was handed over.
  virtual std::expected<void, std::string> print(std::string_view label) = 0;
  virtual std::expected<void, std::string> run_script(std::string_view label,
                                                      std::string script) = 0;
  // Shows a native file dialog over the window and waits for the choice. Called from tasks only.
  virtual std::expected<DialogChoice, std::string> show_dialog(std::string_view label,
                                                               const FileDialog& dialog) = 0;
  // Offers the text on the system clipboard as a copy of the window's page (UTF-8 plain text),
  // served to whoever asks until another program takes the clipboard; the copy's number, which
  // rises with each copy.
  virtual std::expected<std::uint64_t, std::string> put_clipboard_text(std::string_view label,
                                                                       std::string text) = 0;
  // The system clipboard's content for a paste into the window. Called from tasks only.
  virtual std::expected<ClipboardContent, std::string> clipboard_content(std::string_view label) = 0;
  // Ends the application with an exit code.
  virtual void exit(int code) = 0;

  // Runs work as an asynchronous task.
  virtual void spawn(std::function<void()> task) = 0;
  // Runs work that waits on a remote server, on threads apart from those of `spawn`, behind the
  // calls of its lane only.
  virtual void spawn_remote(const RemoteLane& lane, std::function<void()> task) = 0;
  // Runs work on a thread of its own, one task at a time in the order given: the document
  // requests, which must keep their order but not hold up the window's event loop.
  virtual void spawn_ordered(std::function<void()> task) = 0;
  // A pause inside a task.
  virtual void pause(std::chrono::milliseconds duration) = 0;
  // Right-clicks the middle of the window's page as a user would, from a task: true when a menu of
  // the web view's own then shows (it is closed again).
  virtual std::expected<bool, std::string> right_click_shows_menu(std::string_view label) = 0;
};

}  // namespace norva::desktop
