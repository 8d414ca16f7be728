#pragma once
// The product host: GTK 3 windows, each showing the page in a WebKitGTK web view. GTK and WebKit
// are reached from the main thread only; calls from tasks are carried there and waited for.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "norva/desktop/host.hpp"
#include "norva/desktop/shell.hpp"
#include "norva/desktop/tasks.hpp"
#include "startup_trace.hpp"

namespace norva::desktop {

inline constexpr std::string_view kPageScheme = "velmora";
inline constexpr std::string_view kPageOrigin = "velmora://app";

// The configured start-up window; every further window copies it with its own label.
struct WindowConfig {
  std::string label = "main";
  std::string page = "index.html";
  std::string title = std::string(kProductName);
  int width = 1200;
  int height = 800;
  int min_width = 800;
  int min_height = 600;
};

struct AppConfig {
  std::string product_name = std::string(kProductName);
  std::string version = std::string(kVersion);
  std::string description = "Velmora Norva desktop app";
  std::string package_name = "app-norva";
  std::string identifier = "com.velmora.norva";
  WindowConfig window;
  // Scripts and styles only from the program; connections to the servers the user configures.
  std::string content_security_policy;
};

class GtkHost final : public Host {
 public:
  GtkHost(GtkApplication* app, AppConfig config);
  ~GtkHost() override;

  // The web context shared by every window, with page storage kept under `data_folder`. With
  // `automation` a WebDriver (WebKitWebDriver, which starts the program) may drive the windows;
  // the program never allows it unless started with the switch.
  void start(Shell& shell, const Path& data_folder, bool automation);
  // Handles one page message; answered through `reply` once.
  void on_message(const std::string& label, JSCValue* message, WebKitScriptMessageReply* reply);

  std::vector<std::string> open_windows() override;
  bool is_open(std::string_view label) override;
  std::expected<std::string, std::string> title(std::string_view label) override;
  std::optional<common::PhysicalRect> geometry(std::string_view label) override;
  std::optional<common::PhysicalRect> current_monitor(std::string_view label) override;
  void bring_to_front(std::string_view label) override;
  std::expected<void, std::string> request_close(std::string_view label) override;
  void destroy(std::string_view label) override;
  void emit(std::string_view label, std::string_view event, std::string_view payload_json) override;
  std::expected<void, std::string> create_window(const WindowRequest& request) override;
  std::expected<void, std::string> print(std::string_view label) override;
  std::expected<void, std::string> run_script(std::string_view label, std::string script) override;
  std::expected<DialogChoice, std::string> show_dialog(std::string_view label,
                                                       const FileDialog& dialog) override;
  std::expected<std::uint64_t, std::string> put_clipboard_text(std::string_view label,
                                                               std::string text) override;
  std::expected<ClipboardContent, std::string> clipboard_content(std::string_view label) override;
  void exit(int code) override;
  void spawn(std::function<void()> task) override;
  void spawn_remote(const RemoteLane& lane, std::function<void()> task) override;
  void spawn_ordered(std::function<void()> task) override;
  void pause(std::chrono::milliseconds duration) override;
  std::expected<bool, std::string> right_click_shows_menu(std::string_view label) override;

  // Called on the main thread when a window's page has finished loading.
  std::function<void(const std::string& label)> on_page_load;
  // With a trace the first window notes its stages and, once its page has painted the grid, the
  // trace is written and the program ends.
  void trace_startup(StartupTrace* trace) { trace_ = trace; }

  int exit_code() const { return exit_code_.load(); }
  Shell& shell() { return *shell_; }
  const AppConfig& config() const { return config_; }

 private:
  struct Window {
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
  };

  template <class F>
  auto on_main(F&& work) -> std::invoke_result_t<F&>;
  void post_main(std::function<void()> work);
  Window* find(std::string_view label);
  std::expected<void, std::string> build_window(const WindowRequest& request);
  void forget(const std::string& label);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer data);
  static WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer data);
  void on_load_event(WebKitWebView* view, const std::string& label, WebKitLoadEvent event);
  static void on_page_stages(GObject* view, GAsyncResult* result, gpointer data);
  struct PrintRequest {
    GtkHost* host;
    std::string label;
  };
  static void on_print_paper(GObject* view, GAsyncResult* result, gpointer data);
  // The text the shell offers on the clipboard, served on request until another program takes it.
  struct ClipboardOffer {
    GtkHost* host;
    std::uint64_t copy;
    std::shared_ptr<const std::string> text;
  };

  GtkApplication* app_;
  AppConfig config_;
  Shell* shell_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  bool automation_ = false;
  StartupTrace* trace_ = nullptr;
  std::map<std::string, Window, std::less<>> windows_;  // main thread only
  std::vector<std::string> order_;                      // creation order, main thread only
  std::thread::id main_thread_;
  ClipboardOffer* clipboard_offer_ = nullptr;  // while the clipboard holds it; main thread only
  std::uint64_t clipboard_copies_ = 0;         // main thread only
  TaskLanes lanes_;
  std::atomic<int> exit_code_{0};

  friend struct WindowSignals;
};

}  // namespace norva::desktop
