/*
 * Runs the shell's windows on GTK and WebKitGTK: each holds one web view that loads the program's
 * built-in page files over its own URI scheme. The page calls the shell through an injected
 * script; its messages reach on_message, go on to handle_command and are answered as JSON text. In
 * the other direction emit runs a script in the page. start comes before create_window, since it
 * makes the web context the views share. The window tables and GTK objects belong to the main
 * thread, so tasks reach them through on_main, which waits for the result, or post_main.
 */
#include "gtk_host.hpp"

#include <libsoup/soup.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>

#include "norva/desktop/commands.hpp"
#include "norva/desktop/links.hpp"
#include "norva/desktop/mobile.hpp"
#include "norva/desktop/records.hpp"
#include "norva/platform/json_write.hpp"
#include "page_files.hpp"

namespace norva::desktop {

namespace {

// The injected script names this handler itself, as window.webkit.messageHandlers.velmora, so a
// change here has to be made there too. build_window uses the name twice more, to register the
// handler and in the signal it connects.
constexpr std::string_view kMessageHandler = "velmora";
// Time for a simulated click to reach the page and any menu it opens to show.
constexpr std::chrono::milliseconds kMenuSettle{700};

// The page interface every window gets before the page's own scripts run. Answers arrive as
// {"ok": true, "value": ...} or {"ok": false, "error": ...}.
constexpr std::string_view kPageInterface = R"JS((() => {
  const label = __LABEL__;
  const channel = window.webkit.messageHandlers.velmora;
  const listeners = new Map();
  let nextId = 1;
  const send = async (message) => {
    const answer = JSON.parse(await channel.postMessage(message));
    if (!answer.ok) throw answer.error;
    return answer.value;
  };
  const shell = Object.freeze({
    invoke: (name, args) => send({ kind: 'invoke', name: String(name), args: JSON.stringify(args ?? {}) }),
    listen: async (event, handler) => {
      const id = nextId++;
      listeners.set(id, { event: String(event), handler });
      return () => { listeners.delete(id); };
    },
    label: () => label,
    setTitle: async (title) => { await send({ kind: 'setTitle', title: String(title) }); },
    close: async () => { await send({ kind: 'close' }); },
  });
  Object.defineProperty(window, '__VELMORA_SHELL__', { value: shell });
  Object.defineProperty(window, '__VELMORA_SHELL_EVENT__', {
    value: (event, payload) => {
      for (const listener of [...listeners.values()]) {
        if (listener.event !== event) continue;
        try { listener.handler(payload); } catch (failure) { console.error(failure); }
      }
    },
  });
})();
)JS";

// True when the machine has a GPU the web view can render with: a DRM render node. Without one
// (a virtual display, a virtual machine without a GPU) the web view's compositing runs GL in
// software and hands each frame to this process through shared memory, which makes every frame
// 20–50 ms late; drawing without compositing then shows a typed key in the next frame.
bool has_render_node() {
  std::error_code failed;
  // With the error code form a missing /dev/dri throws nothing: the iterator is at its end at
  // once, the loop does not run and the answer is false.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", failed)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

std::string page_interface(std::string_view label) {
  std::string script(kPageInterface);
  const std::string_view placeholder = "__LABEL__";
  // The label goes in as a JSON string with its quotes, which is also a valid script literal, so a
  // label with quotes or backslashes cannot break the script. Only the first placeholder is
  // replaced, and the script has just one.
  script.replace(script.find(placeholder), placeholder.size(), json_string(label));
  return script;
}

std::string_view content_type(std::string_view path) {
  struct Type {
    std::string_view extension, type;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain; charset=utf-8"},
  };
  for (const Type& type : kTypes) {
    // The dot is part of each entry, which keeps similar endings apart: "a.mjs" does not end in
    // ".js", and "a.woff2" does not end in ".woff", so the order of the table has no effect. The
    // comparison minds letter case.
    if (path.ends_with(type.extension)) return type.type;
  }
  return "application/octet-stream";
}

// A glob that matches the extension in any letter case.
std::string any_case_pattern(std::string_view extension) {
  // GTK's patterns distinguish letter case, so each letter becomes a pair: "xlsx" gives
  // "*.[xX][lL][sS][xX]", while the digit in "mp3" stays a plain 3.
  std::string pattern = "*.";
  for (char c : extension) {
    if (g_ascii_isalpha(c)) {
      pattern += '[';
      pattern += g_ascii_tolower(c);
      pattern += g_ascii_toupper(c);
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

// Answers one request of the page's scheme from the files page_files lists. The path has to match
// a listed one exactly, except that an empty path and "/" both mean the index page.
void serve_page_file(WebKitURISchemeRequest* request, gpointer data) {
  const auto* host = static_cast<const GtkHost*>(data);
  std::string_view path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  for (const PageFile& file : page_files()) {
    if (file.path != path) continue;
    const auto size = static_cast<gssize>(file.end - file.begin);
    // The stream reads the file's bytes where they lie and has no function to free them, so they
    // must stay in place as long as WebKit may read from it.
    GInputStream* stream = g_memory_input_stream_new_from_data(file.begin, size, nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    const std::string type(content_type(path));
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    // The header set replaces what set_content_type gave: under nosniff a file without its
    // Content-Type header is dropped (a stylesheet loses every rule).
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy",
                                host->config().content_security_policy.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    // The response takes over the headers, so they are not released here; the response and the
    // stream are, since the request holds references of its own.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    return;
  }
  GError* error =
      g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no page file %s", std::string(path).c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// A page's pending answer: the reply handle and the script context that makes its value, both
// released on the main thread only.
struct PendingReply {
  JSCContext* context;
  WebKitScriptMessageReply* reply;
  // WebKit lends the context and the reply for the length of the signal handler only. A command
  // may answer long after that, so both are held by references of their own.
  PendingReply(JSCContext* c, WebKitScriptMessageReply* r)
      : context(JSC_CONTEXT(g_object_ref(c))), reply(webkit_script_message_reply_ref(r)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  // The JSON in the answer is pasted in as it is, so it must be valid JSON already and a plain
  // error text has to pass through json_string first. For example {true, "null"} becomes
  // {"ok":true,"value":null}, which the page's send function unwraps to null.
  void answer(const Answer& answer) {
    std::string text = answer.ok ? R"({"ok":true,"value":)" + answer.json + "}"
                                 : R"({"ok":false,"error":)" + answer.json + "}";
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }
};

}  // namespace

// The window a signal came from, freed with its window.
struct WindowSignals {
  GtkHost* host;
  std::string label;

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<WindowSignals*>(data);
    // A true result tells GTK that the event is dealt with, and the window stays open; with false
    // GTK goes on to destroy it. This is how the shell can hold back a close.
    return self->host->shell().handle_window_event(self->label, WindowEvent::close_requested);
  }
  static void on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<WindowSignals*>(data);
    // The window leaves the tables first, so a shell that asks for the open windows while handling
    // the event no longer finds it. The signals object is still alive here: it is freed when the
    // window object is finalised, after this signal.
    self->host->forget(self->label);
    self->host->shell().handle_window_event(self->label, WindowEvent::destroyed);
  }
  // The size while not maximised and the maximised state, for the window's next opening.
  static gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer data) {
    static_cast<WindowSignals*>(data)->tell_placement(GTK_WINDOW(widget));
    // FALSE lets GTK go on with its own handling of the event, which it needs to lay the window
    // out at its new size.
    return FALSE;
  }
  static gboolean on_window_state(GtkWidget* widget, GdkEventWindowState*, gpointer data) {
    static_cast<WindowSignals*>(data)->tell_placement(GTK_WINDOW(widget));
    return FALSE;
  }
  void tell_placement(GtkWindow* window) {
    const bool maximized = gtk_window_is_maximized(window);
    // While maximised, the last normal size is kept. A window of 1200 by 800 that is then
    // maximised is reported as 1200, 800 and maximised, so the next opening knows which size to
    // return to.
    if (!maximized) gtk_window_get_size(window, &normal_width, &normal_height);
    // A window that was maximised from the start has no normal size yet, and nothing is reported
    // until it has one.
    if (normal_width <= 0 || normal_height <= 0) return;
    host->shell().window_placement_changed(
        label, {static_cast<double>(normal_width), static_cast<double>(normal_height), maximized});
  }
  // Both stay zero until the first event that finds the window not maximised.
  int normal_width = 0;
  int normal_height = 0;

  static gboolean on_focus(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<WindowSignals*>(data);
    self->host->shell().handle_window_event(self->label, WindowEvent::focused);
    return FALSE;
  }
  static void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WindowSignals*>(data);
    self->host->on_load_event(view, self->label, event);
  }
  static gboolean on_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                            WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<WindowSignals*>(data);
    // FALSE leaves responses to WebKit's default handling; the kinds below are decided here.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // A link the page follows: the system's handler opens it, never a window of the program.
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri != nullptr && new_window_decision(uri) == LinkOpening::system_handler)
        g_app_info_launch_default_for_uri_async(uri, nullptr, nullptr, nullptr, nullptr);
      // The request is refused in the web view whether or not the system's handler was asked to
      // open the address.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      // A reload would drop the document without the close guard.
      if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_RELOAD) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      std::string_view uri =
          webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // The slash closes the origin: without it, an address whose host merely begins with the same
      // characters would match as well.
      if (uri.starts_with(std::string(kPageOrigin) + "/")) {
        webkit_policy_decision_use(decision);
        return TRUE;
      }
      // A file dropped on the page arrives as a navigation to it: open it as a document instead.
      if (uri.starts_with("file://")) {
        // The conversion undoes percent escapes and gives null for an address that names no local
        // file. In both cases control runs on to the refusal below, so the page itself stays where
        // it is.
        if (gchar* path = g_filename_from_uri(std::string(uri).c_str(), nullptr, nullptr)) {
          self->host->shell().files_dropped(self->label, {Path(path)});
          g_free(path);
        }
      }
    }
    // The page never leaves the program's own pages and never opens windows of its own.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // The web view's own menu (Back, Forward, Reload) is no part of the program; the page shows its
  // own.
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer) {
    // TRUE tells WebKit not to show its menu.
    return TRUE;
  }
  // Without a view to put the page in, WebKit opens no window for a script that asks for one.
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }
  static gboolean on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
    auto* self = static_cast<WindowSignals*>(data);
    // Clipboard requests are the one kind told apart; the shell sees every other request as the
    // same "other" and decides by that and the window's label.
    const PermissionRequest kind = WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)
                                       ? PermissionRequest::clipboard
                                       : PermissionRequest::other;
    if (self->host->shell().permission_granted(self->label, kind)) {
      webkit_permission_request_allow(request);
    } else {
      webkit_permission_request_deny(request);
    }
    return TRUE;
  }
  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    auto* self = static_cast<WindowSignals*>(data);
    self->host->shell().handle_window_event(self->label, WindowEvent::page_gone);
  }
  static void on_responsive(GObject* view, GParamSpec*, gpointer data) {
    auto* self = static_cast<WindowSignals*>(data);
    // The property's notification comes when the page stops responding and again when it recovers.
    // Only the first is passed on.
    if (!webkit_web_view_get_is_web_process_responsive(WEBKIT_WEB_VIEW(view))) {
      self->host->shell().handle_window_event(self->label, WindowEvent::page_unresponsive);
    }
  }
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<WindowSignals*>(data);
    self->host->on_message(self->label, message, reply);
    // TRUE says the message is taken care of, although the answer may come later through the reply
    // that on_message keeps.
    return TRUE;
  }
};

// The constructing thread is recorded as the main thread, so the host has to be made on the thread
// that will run GTK's loop. on_main and the checks against waiting on that thread rely on it.
GtkHost::GtkHost(GtkApplication* app, AppConfig config)
    : app_(app), config_(std::move(config)), main_thread_(std::this_thread::get_id()) {}

GtkHost::~GtkHost() {
  // The context is null when start was never called.
  if (context_ != nullptr) g_object_unref(context_);
}

// Sets up what all windows share. build_window refuses to work while context_ is still null, and
// handle_command and the window signals use shell_, so this has to come before the first window.
void GtkHost::start(Shell& shell, const Path& data_folder, bool automation) {
  shell_ = &shell;
  automation_ = automation;
  const std::string data = (data_folder / "webview").string();
  const std::string cache = (data_folder / "webview-cache").string();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  const std::string scheme(kPageScheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  // As a secure scheme the page counts as a secure context, which some web interfaces demand; the
  // CORS entry lets requests to the scheme take part in cross-origin checks instead of being
  // turned down for their scheme.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  // The host itself is handed over as the callback's data with nothing to release it, so it must
  // outlive the web context's use of the scheme.
  webkit_web_context_register_uri_scheme(context_, scheme.c_str(), serve_page_file, this, nullptr);
  // Automation takes two steps: the context has to allow it here, and each view is marked as
  // controlled by it when it is built.
  if (automation_) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }
}

void GtkHost::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer data) {
  auto* self = static_cast<GtkHost*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, self->config_.product_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), self);
}

namespace {

// The system's paper of this size (A4, Letter…, either way round), which printers know by name;
// a custom size otherwise. Freed by the caller.
std::pair<GtkPaperSize*, bool> paper_of_size(double width_mm, double height_mm) {
  // Half a millimetre absorbs the rounding of sizes given in inches: 8.27 by 11.69 inches is
  // 210.06 by 296.93 mm and still matches A4 at 210 by 297.
  constexpr double kTolerance = 0.5;
  auto near = [](double a, double b) { return std::abs(a - b) < kTolerance; };
  GList* papers = gtk_paper_size_get_paper_sizes(FALSE);
  std::pair<GtkPaperSize*, bool> found{nullptr, false};
  for (GList* item = papers; item != nullptr; item = item->next) {
    auto* paper = static_cast<GtkPaperSize*>(item->data);
    const double w = gtk_paper_size_get_width(paper, GTK_UNIT_MM);
    const double h = gtk_paper_size_get_height(paper, GTK_UNIT_MM);
    // The first match wins, and the test for null keeps a later one from replacing the copy and
    // leaking it. A copy is needed because the whole list is freed below.
    if (found.first == nullptr && near(w, width_mm) && near(h, height_mm)) {
      found = {gtk_paper_size_copy(paper), false};
    } else if (found.first == nullptr && near(w, height_mm) && near(h, width_mm)) {
      found = {gtk_paper_size_copy(paper), true};
    }
  }
  g_list_free_full(papers, reinterpret_cast<GDestroyNotify>(gtk_paper_size_free));
  if (found.first != nullptr) return found;
  // A custom paper already has its width and height the way round they were asked for, so it is
  // reported as not landscape; otherwise they would be turned once more.
  return {gtk_paper_size_new_custom("velmora-page", "Page", width_mm, height_mm, GTK_UNIT_MM),
          false};
}

// The paper of the print root's pages, "width height" in inches; empty without a print root.
constexpr std::string_view kPrintPaperScript =
    "document.getElementById('velmora-print-root')?.dataset.paper ?? ''";

// Waits in the page for its first painted grid, then gives the page's own stage marks as words.
constexpr std::string_view kPageStagesScript = R"JS(
const painted = () => performance.getEntriesByName('norva:painted').length > 0;
for (let waited = 0; !painted() && waited < 30000; waited += 5) await new Promise((done) => setTimeout(done, 5));
const words = [];
const navigation = performance.getEntriesByType('navigation')[0];
if (navigation) words.push(`response=${performance.timeOrigin + navigation.responseEnd}`, `parsed=${performance.timeOrigin + navigation.domInteractive}`);
for (const name of ['script', 'info', 'blocks', 'painted']) {
  const mark = performance.getEntriesByName(`norva:${name}`)[0];
  if (mark) words.push(`${name}=${performance.timeOrigin + mark.startTime}`);
}
return words.join(' ');
)JS";

}  // namespace

void GtkHost::on_load_event(WebKitWebView* view, const std::string& label, WebKitLoadEvent event) {
  // The load marks are taken only when a start-up trace was asked for, that is when trace_ is set.
  if (trace_ != nullptr && event == WEBKIT_LOAD_COMMITTED) trace_->mark("committed");
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (on_page_load) on_page_load(label);
  if (trace_ != nullptr) {
    trace_->mark("loaded");
    // The script runs as the body of an async function, which is why it may use await and return.
    // on_page_stages is called once its promise settles, after the first painted grid or the end
    // of the script's wait.
    webkit_web_view_call_async_javascript_function(view, kPageStagesScript.data(),
                                                   static_cast<gssize>(kPageStagesScript.size()),
                                                   nullptr, nullptr, nullptr, nullptr,
                                                   on_page_stages, this);
  }
}

// Ends a traced start: it adds the page's marks, prints the trace line and leaves the program.
void GtkHost::on_page_stages(GObject* view, GAsyncResult* result, gpointer data) {
  auto* self = static_cast<GtkHost*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view),
                                                                          result, &error);
  if (value != nullptr) {
    gchar* words = jsc_value_to_string(value);
    self->trace_->add_page_stages(words);
    g_free(words);
    g_object_unref(value);
  } else {
    g_error_free(error);
  }
  // The line is printed even when the script failed, with the marks that were taken on this side;
  // the exit code 1 then tells the difference.
  std::printf("%s\n", self->trace_->line().c_str());
  self->exit(value != nullptr ? 0 : 1);
}

// The driver's browsing context is the newest window, already showing the page.
WebKitWebView* GtkHost::on_automation_view(WebKitAutomationSession*, gpointer data) {
  auto* self = static_cast<GtkHost*>(data);
  // The session can ask before a window exists, and null then says that there is no view to drive.
  if (self->order_.empty()) return nullptr;
  Window* window = self->find(self->order_.back());
  return window != nullptr ? window->view : nullptr;
}

// Runs the work on the main thread and gives back its result. A caller already there runs it
// directly, since waiting for its own loop would never end. Another thread blocks until the loop
// has run it, which is why callers may capture views and references to their own arguments.
template <class F>
auto GtkHost::on_main(F&& work) -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  if (std::this_thread::get_id() == main_thread_) return work();
  // A packaged_task can only be moved, while std::function needs something it can copy, so the
  // task is held by a shared pointer. An exception from the work passes through the future to the
  // caller.
  auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(work));
  auto result = task->get_future();
  post_main([task] { (*task)(); });
  return result.get();
}

// Hands work to the main loop without waiting for a result. When the calling thread already owns
// the main context, GLib runs the work at once, before this returns, so code on the main thread
// cannot use it to put something off.
void GtkHost::post_main(std::function<void()> work) {
  auto* heap = new std::function<void()>(std::move(work));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // The work runs once. The function object is deleted by the notify function below, after
        // the call.
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// The result points into windows_ and is good only until that entry is erased. Deferred work
// therefore keeps the label and looks the window up again, with null meaning that it has closed
// meanwhile.
GtkHost::Window* GtkHost::find(std::string_view label) {
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : &found->second;
}

void GtkHost::forget(const std::string& label) {
  windows_.erase(label);
  // order_ holds the labels in order of creation and has to shrink together with windows_, since
  // open_windows and the automation view read it.
  std::erase(order_, label);
}

// Takes a message from the page apart and sees to it that an answer follows: directly for titles,
// closing and faults, or from the command's callback for an invoke. The page's promise stays
// pending until then.
void GtkHost::on_message(const std::string& label, JSCValue* message,
                         WebKitScriptMessageReply* reply) {
  // A command answered from a task may let go of the reply there last. Its script context is a
  // wrapper that the main thread looks up again for the next message: released on the task, it
  // could be torn down while the main thread reads a message through it.
  auto pending = shared_deleted_on(
      main_thread_, [this](std::function<void()> work) { post_main(std::move(work)); },
      std::make_unique<PendingReply>(jsc_value_get_context(message), reply));
  // Members are read one by one, never the message as a whole through JSON: the arguments come
  // as the page's own JSON text, which goes on as it is, whatever its size.
  std::string fault;
  // Reads one member as text. A message that is no object, a missing member and a member of
  // another type all give nullopt without a fault; fault is set only when a string is there but
  // cannot be converted, and the first one is kept.
  auto text_of = [&](const char* key) -> std::optional<std::string> {
    if (!jsc_value_is_object(message)) return std::nullopt;
    JSCValue* value = jsc_value_object_get_property(message, key);
    std::optional<std::string> text;
    if (value != nullptr && jsc_value_is_string(value)) {
      if (gchar* chars = jsc_value_to_string(value)) {
        text.emplace(chars);
        g_free(chars);
      } else if (fault.empty()) {
        JSCException* failed = jsc_context_get_exception(jsc_value_get_context(message));
        const char* why = failed != nullptr ? jsc_exception_get_message(failed) : nullptr;
        fault = std::string("the message's ") + key +
                " could not be read: " + (why != nullptr ? why : "no text");
        // The exception would otherwise stay in the page's context and could be taken for the
        // failure of a later read.
        jsc_context_clear_exception(jsc_value_get_context(message));
      }
    }
    if (value != nullptr) g_object_unref(value);
    return text;
  };
  const std::string what = text_of("kind").value_or("");
  if (what == "invoke") {
    const std::string name = text_of("name").value_or("");
    std::optional<std::string> args_text = text_of("args");
    // The injected script sends {} when the caller gave no arguments, so missing text means a
    // malformed message or a failed read. The fault, if there is one, says more than the general
    // message.
    if (!args_text) {
      pending->answer({false, json_string(fault.empty() ? "the message of " + name +
                                                              " has no arguments text"
                                                        : fault)});
      return;
    }
    // The secret commands answer only the program's own page, served from its own scheme.
    const Window* window = find(label);
    // The address is read anew for each invoke, because what counts is the page the view shows now
    // and not the window's label.
    const gchar* uri = window != nullptr ? webkit_web_view_get_uri(window->view) : nullptr;
    const bool own_page =
        uri != nullptr && std::string_view(uri).starts_with(std::string(kPageOrigin) + "/");
    // The result says whether the name was known. If it was, the command owns the answer and may
    // give it from another thread, which is why the callback goes through post_main; if not, the
    // error is sent right below.
    bool handled = handle_command(
        *shell_, name, std::move(*args_text), label,
        [this, pending](Answer answer) {
          post_main([pending, answer] { pending->answer(answer); });
        },
        own_page);
    if (!handled) pending->answer({false, json_string("unknown command " + name)});
  } else if (what == "setTitle") {
    if (Window* window = find(label))
      gtk_window_set_title(window->window, text_of("title").value_or("").c_str());
    // The title call is answered even when the window is already gone, so the page does not wait
    // for nothing.
    pending->answer({true, "null"});
  } else if (what == "close") {
    // The answer goes out before the close, while the page that waits for it is still there. The
    // close itself passes through on_delete, so the shell may still refuse it.
    pending->answer({true, "null"});
    if (Window* window = find(label)) gtk_window_close(window->window);
  } else {
    pending->answer({false, json_string(fault.empty() ? "unknown message" : fault)});
  }
}

std::vector<std::string> GtkHost::open_windows() {
  // The list is copied on the main thread, so a task gets a snapshot that later openings and
  // closings do not change.
  return on_main([this] { return order_; });
}

bool GtkHost::is_open(std::string_view label) {
  return on_main([this, label] { return find(label) != nullptr; });
}

std::expected<std::string, std::string> GtkHost::title(std::string_view label) {
  return on_main([this, label]() -> std::expected<std::string, std::string> {
    Window* window = find(label);
    if (window == nullptr) return std::unexpected(std::string("window not found"));
    const gchar* title = gtk_window_get_title(window->window);
    return std::string(title != nullptr ? title : "");
  });
}

std::optional<common::PhysicalRect> GtkHost::geometry(std::string_view label) {
  return on_main([this, label]() -> std::optional<common::PhysicalRect> {
    Window* window = find(label);
    if (window == nullptr) return std::nullopt;
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(window->window, &x, &y);
    gtk_window_get_size(window->window, &width, &height);
    // GTK counts in logical pixels while the result is in physical ones. At scale 2 a window at
    // 100, 50 with 800 by 600 gives 200, 100 and 1600 by 1200, and the scale goes along for the
    // way back.
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window->window));
    return common::PhysicalRect{x * scale, y * scale, width * scale, height * scale,
                                static_cast<double>(scale)};
  });
}

std::optional<common::PhysicalRect> GtkHost::current_monitor(std::string_view label) {
  return on_main([this, label]() -> std::optional<common::PhysicalRect> {
    Window* window = find(label);
    if (window == nullptr) return std::nullopt;
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window->window));
    // The GDK window exists only once the widget is realised; before that no monitor can be told.
    if (gdk_window == nullptr) return std::nullopt;
    GdkMonitor* monitor =
        gdk_display_get_monitor_at_window(gdk_window_get_display(gdk_window), gdk_window);
    if (monitor == nullptr) return std::nullopt;
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    return common::PhysicalRect{area.x * scale, area.y * scale, area.width * scale,
                                area.height * scale, static_cast<double>(scale)};
  });
}

void GtkHost::bring_to_front(std::string_view label) {
  on_main([this, label] {
    if (Window* window = find(label)) {
      // A minimised window is restored and a hidden one shown first, so that present has a visible
      // window to raise and focus.
      gtk_window_deiconify(window->window);
      gtk_widget_show(GTK_WIDGET(window->window));
      gtk_window_present(window->window);
    }
  });
}

std::expected<void, std::string> GtkHost::request_close(std::string_view label) {
  return on_main([this, label]() -> std::expected<void, std::string> {
    Window* window = find(label);
    if (window == nullptr) return std::unexpected(std::string("window not found"));
    // Closes as the user's click would, with a delete event that the shell can hold back. Success
    // means only that the window was found and asked.
    gtk_window_close(window->window);
    return {};
  });
}

void GtkHost::destroy(std::string_view label) {
  on_main([this, label] {
    // This skips the delete event, so the shell is not asked. on_destroy erases the table entry
    // during the call, and the pointer must not be used after it.
    if (Window* window = find(label)) gtk_widget_destroy(GTK_WIDGET(window->window));
  });
}

void GtkHost::emit(std::string_view label, std::string_view event, std::string_view payload_json) {
  // The event name is quoted here, but the payload is pasted into the script as it is and has to
  // be valid JSON. The ?. turns the call into nothing on a page that has no shell interface, and a
  // window that has closed is passed over without an error.
  run_script(label, "window.__VELMORA_SHELL_EVENT__?.(" + json_string(event) + ", " +
                        std::string(payload_json) + ");");
}

std::expected<void, std::string> GtkHost::create_window(const WindowRequest& request) {
  return on_main([this, &request] { return build_window(request); });
}

std::expected<void, std::string> GtkHost::build_window(const WindowRequest& request) {
  if (context_ == nullptr) return std::unexpected(std::string("the application is not set up"));
  // Labels are the keys of windows_, so a second window with the same one would replace the first
  // one's entry while that window still lives.
  if (find(request.label) != nullptr) {
    return std::unexpected("a window labelled " + request.label + " already exists");
  }
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The script runs before any of the page's own, and in the top frame only, so a frame inside the
  // page does not get the shell interface from it.
  WebKitUserScript* script = webkit_user_script_new(
      page_interface(request.label).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, std::string(kMessageHandler).c_str(), nullptr);
  // The context, the content manager and the automation flag can be set only while the view is
  // constructed, hence g_object_new with properties in place of a plain constructor and setters.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                            "user-content-manager", content,
                                            "is-controlled-by-automation", automation_, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  if (!has_render_node()) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  GtkWidget* widget = gtk_application_window_new(app_);
  GtkWindow* window = GTK_WINDOW(widget);
  const WindowConfig& configured = config_.window;
  gtk_window_set_title(window, configured.title.c_str());
  GdkGeometry hints{};
  hints.min_width = configured.min_width;
  hints.min_height = configured.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  // A remembered placement that usable_placement turns down counts as none, and the configured
  // size is used.
  const std::optional<common::WindowPlacement> restored =
      request.restored ? common::usable_placement(*request.restored, configured.min_width,
                                                  configured.min_height)
                       : std::nullopt;
  // A requested placement comes first, then the remembered one, then the configuration. Only the
  // requested one moves the window; the remembered one brings a size and the maximised state.
  if (request.placement) {
    gtk_window_set_default_size(window, static_cast<int>(request.placement->width),
                                static_cast<int>(request.placement->height));
    gtk_window_move(window, static_cast<int>(request.placement->x),
                    static_cast<int>(request.placement->y));
  } else if (restored) {
    // The size is set even when the window is maximised next, so leaving that state gives the
    // remembered size back.
    gtk_window_set_default_size(window, static_cast<int>(restored->width),
                                static_cast<int>(restored->height));
    if (restored->maximized) gtk_window_maximize(window);
  } else {
    gtk_window_set_default_size(window, configured.width, configured.height);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  // The one object all handlers below get as their data. It is tied to the window and deleted with
  // it, so nothing else may free it. The normal size starts at zero.
  auto* signals = new WindowSignals{this, request.label, 0, 0};
  g_object_set_data_full(G_OBJECT(window), "norva-window", signals,
                         [](gpointer data) { delete static_cast<WindowSignals*>(data); });
  g_signal_connect(window, "delete-event", G_CALLBACK(WindowSignals::on_delete), signals);
  g_signal_connect(window, "destroy", G_CALLBACK(WindowSignals::on_destroy), signals);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(WindowSignals::on_focus), signals);
  g_signal_connect(window, "configure-event", G_CALLBACK(WindowSignals::on_configure), signals);
  g_signal_connect(window, "window-state-event", G_CALLBACK(WindowSignals::on_window_state),
                   signals);
  g_signal_connect(view, "load-changed", G_CALLBACK(WindowSignals::on_load), signals);
  g_signal_connect(view, "decide-policy", G_CALLBACK(WindowSignals::on_policy), signals);
  g_signal_connect(view, "create", G_CALLBACK(WindowSignals::on_create), signals);
  g_signal_connect(view, "permission-request", G_CALLBACK(WindowSignals::on_permission), signals);
  g_signal_connect(view, "context-menu", G_CALLBACK(WindowSignals::on_context_menu), signals);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(WindowSignals::on_terminated),
                   signals);
  g_signal_connect(view, "notify::is-web-process-responsive",
                   G_CALLBACK(WindowSignals::on_responsive), signals);
  // The part after the colons limits the signal to messages for this handler and must be the name
  // registered above.
  g_signal_connect(webkit_web_view_get_user_content_manager(view),
                   ("script-message-with-reply-received::" + std::string(kMessageHandler)).c_str(),
                   G_CALLBACK(WindowSignals::on_message), signals);

  // The window is entered before the load and the show, since both set off signals whose handlers
  // may look it up by its label.
  windows_[request.label] = {window, view};
  order_.push_back(request.label);
  webkit_web_view_load_uri(view, (std::string(kPageOrigin) + "/" + configured.page).c_str());
  gtk_widget_show_all(widget);
  if (trace_ != nullptr) trace_->mark("window");
  return {};
}

void GtkHost::on_print_paper(GObject* view, GAsyncResult* result, gpointer data) {
  // Takes ownership of the request that print allocated, so it is freed on each way out of this
  // function.
  const std::unique_ptr<PrintRequest> request(static_cast<PrintRequest*>(data));
  // The window is looked up again because it may have closed while the script ran. The script's
  // result is still finished and released before the function returns for that.
  Window* window = request->host->find(request->label);
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  double width_in = 0;
  double height_in = 0;
  if (value != nullptr) {
    gchar* text = jsc_value_to_string(value);
    const std::string_view paper(text);
    // The text "8.5 11" is split at the space into 8.5 and 11 inches, which the check below sees
    // as 215.9 by 279.4 mm. Without a space both sizes stay zero, and check_paper decides what to
    // make of them.
    const std::size_t space = paper.find(' ');
    if (space != std::string_view::npos) {
      (void)std::from_chars(paper.data(), paper.data() + space, width_in);
      (void)std::from_chars(paper.data() + space + 1, paper.data() + paper.size(), height_in);
    }
    g_free(text);
    g_object_unref(value);
  }
  if (window == nullptr) return;
  WebKitPrintOperation* operation = webkit_print_operation_new(window->view);
  // The page's pages are exactly one sheet of paper each, edge to edge: printed on the system's
  // default paper and margins, each would run over onto a second, blank sheet.
  if (check_paper(Paper{width_in * 25.4, height_in * 25.4, false})) {
    GtkPageSetup* setup = gtk_page_setup_new();
    const auto [paper, landscape] = paper_of_size(width_in * 25.4, height_in * 25.4);
    gtk_page_setup_set_paper_size(setup, paper);
    // The named paper keeps its upright size, and the orientation turns it, so an A4 page laid out
    // at 297 by 210 mm is set as A4 landscape.
    gtk_page_setup_set_orientation(
        setup, landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
    gtk_page_setup_set_top_margin(setup, 0, GTK_UNIT_INCH);
    gtk_page_setup_set_bottom_margin(setup, 0, GTK_UNIT_INCH);
    gtk_page_setup_set_left_margin(setup, 0, GTK_UNIT_INCH);
    gtk_page_setup_set_right_margin(setup, 0, GTK_UNIT_INCH);
    webkit_print_operation_set_page_setup(operation, setup);
    g_object_unref(setup);
    // The page setup keeps a copy of its own, so the paper from paper_of_size is freed here as its
    // caller must.
    gtk_paper_size_free(paper);
  }
  webkit_print_operation_run_dialog(operation, window->window);
  g_object_unref(operation);
}

std::expected<void, std::string> GtkHost::print(std::string_view label) {
  return on_main([this, label]() -> std::expected<void, std::string> {
    Window* window = find(label);
    if (window == nullptr) return std::unexpected(std::string("window not found"));
    // The print dialog runs after the command has answered, on the paper the page laid out.
    std::string owner(label);
    // The label is copied into a string because the caller's view may be gone by the time the work
    // runs. Printing goes in two steps: the script asks the page for its paper, and on_print_paper
    // opens the dialog with the answer. A window that closes in between ends it silently, since
    // print has then reported success.
    post_main([this, owner] {
      Window* window = find(owner);
      if (window == nullptr) return;
      webkit_web_view_evaluate_javascript(window->view, kPrintPaperScript.data(),
                                          static_cast<gssize>(kPrintPaperScript.size()), nullptr,
                                          nullptr, nullptr, on_print_paper,
                                          new PrintRequest{this, owner});
    });
    return {};
  });
}

std::expected<void, std::string> GtkHost::run_script(std::string_view label, std::string script) {
  return on_main([this, label, &script]() -> std::expected<void, std::string> {
    Window* window = find(label);
    if (window == nullptr) return std::unexpected(std::string("window not found"));
    // No callback is given, so the script's result and any error it throws are dropped. Success
    // means that the window was there to run it.
    webkit_web_view_evaluate_javascript(window->view, script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    return {};
  });
}

std::expected<DialogChoice, std::string> GtkHost::show_dialog(std::string_view label,
                                                              const FileDialog& dialog) {
  using Result = std::expected<DialogChoice, std::string>;
  // The main thread cannot wait for its own dialog's answer.
  if (std::this_thread::get_id() == main_thread_) {
    return std::unexpected(std::string("dialogs are shown from tasks only"));
  }
  // Joins the waiting task and the dialog on the main thread. The response handler deletes it, so
  // the task must not touch it after posting.
  struct Pending {
    std::promise<Result> promise;
    GtkFileChooserNative* native = nullptr;
  };
  auto* pending = new Pending;
  // The future is taken before the work is posted, because afterwards the dialog may be answered
  // and pending deleted at any moment. The future keeps the shared result alive by itself.
  auto result = pending->promise.get_future();
  post_main([this, pending, owner = std::string(label), dialog] {
    Window* window = find(owner);
    const GtkFileChooserAction action =
        dialog.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN;
    // A window that has closed meanwhile leaves the dialog without a parent, but it is still shown
    // and answered.
    pending->native = gtk_file_chooser_native_new(dialog.title ? dialog.title->c_str() : nullptr,
                                                  window ? window->window : nullptr, action,
                                                  dialog.save ? "_Save" : "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(pending->native);
    // The filters are added in the order of the request, so the position of the chosen one below
    // is also its index in dialog.filters.
    for (const FileFilter& filter : dialog.filters) {
      GtkFileFilter* file_filter = gtk_file_filter_new();
      gtk_file_filter_set_name(file_filter, filter.name.c_str());
      for (const std::string& extension : filter.extensions) {
        gtk_file_filter_add_pattern(file_filter, any_case_pattern(extension).c_str());
      }
      gtk_file_chooser_add_filter(chooser, file_filter);
    }
    if (dialog.save) {
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      if (!dialog.suggested_name.empty()) {
        gtk_file_chooser_set_current_name(chooser, dialog.suggested_name.c_str());
      }
      if (dialog.folder) gtk_file_chooser_set_current_folder(chooser, dialog.folder->c_str());
    }
    g_signal_connect(pending->native, "response",
                     G_CALLBACK(+[](GtkNativeDialog* native, gint response, gpointer data) {
                       auto* pending = static_cast<Pending*>(data);
                       DialogChoice choice;
                       // Any other response, such as a cancel, sends the choice back as it was
                       // constructed.
                       if (response == GTK_RESPONSE_ACCEPT) {
                         GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(native));
                         // A place that the system cannot express as a local path, such as some
                         // network locations, gives null here and is reported as non_file without
                         // a path.
                         gchar* path = file ? g_file_get_path(file) : nullptr;
                         choice.kind =
                             path ? DialogChoice::Kind::file : DialogChoice::Kind::non_file;
                         if (path) choice.path = path;
                         g_free(path);
                         if (file) g_object_unref(file);
                         GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
                         GSList* filters = gtk_file_chooser_list_filters(chooser);
                         const gint chosen =
                             g_slist_index(filters, gtk_file_chooser_get_filter(chooser));
                         g_slist_free(filters);
                         // The position is -1 when no filter is active, and the choice then names
                         // none.
                         if (chosen >= 0) choice.filter = static_cast<std::size_t>(chosen);
                       }
                       // The result is set first, which wakes the waiting task; the dialog and
                       // pending are released after it, as neither is needed for the answer.
                       pending->promise.set_value(choice);
                       g_object_unref(native);
                       delete pending;
                     }),
                     pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(pending->native));
  });
  return result.get();
}

std::expected<std::uint64_t, std::string> GtkHost::put_clipboard_text(std::string_view label,
                                                                        std::string text) {
  // The text is shared and not copied: the clipboard offer holds it, and clipboard_content hands
  // the same string out again.
  auto shared = std::make_shared<const std::string>(std::move(text));
  return on_main([this, label, shared]() -> std::expected<std::uint64_t, std::string> {
    if (find(label) == nullptr) return std::unexpected(std::string("window not found"));
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_text_targets(list, 0);
    gint count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    gtk_target_list_unref(list);
    // Each offer gets the next number. The caller receives it here and clipboard_content gives it
    // back while the offer stands, so a paste can tell the program's own copy from text of another
    // origin.
    auto* offer = new ClipboardOffer{this, ++clipboard_copies_, shared};
    // Taking the clipboard over from an earlier offer of ours clears that one first.
    const gboolean taken = gtk_clipboard_set_with_data(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), targets, static_cast<guint>(count),
        [](GtkClipboard*, GtkSelectionData* data, guint, gpointer owner) {
          const auto* offered = static_cast<ClipboardOffer*>(owner);
          gtk_selection_data_set_text(data, offered->text->data(),
                                      static_cast<gint>(offered->text->size()));
        },
        [](GtkClipboard*, gpointer owner) {
          auto* offered = static_cast<ClipboardOffer*>(owner);
          // Runs when the clipboard passes to someone else or to a newer offer. The pointer is
          // cleared only if it still names this offer, and from then on clipboard_content asks the
          // system.
          if (offered->host->clipboard_offer_ == offered) offered->host->clipboard_offer_ = nullptr;
          delete offered;
        },
        offer);
    gtk_target_table_free(targets, count);
    // When the take fails GTK does not call the clear function, so the offer has to be deleted
    // here.
    if (!taken) {
      delete offer;
      return std::unexpected(std::string("the system clipboard could not be taken"));
    }
    clipboard_offer_ = offer;
    return offer->copy;
  });
}

std::expected<ClipboardContent, std::string> GtkHost::clipboard_content(std::string_view label) {
  using Result = std::expected<ClipboardContent, std::string>;
  // The main thread cannot wait for the clipboard's answer, which its own loop delivers.
  if (std::this_thread::get_id() == main_thread_) {
    return std::unexpected(std::string("the clipboard is read from tasks only"));
  }
  auto pending = std::make_shared<std::promise<Result>>();
  auto result = pending->get_future();
  post_main([this, pending, owner = std::string(label)] {
    if (find(owner) == nullptr) {
      pending->set_value(std::unexpected(std::string("window not found")));
      return;
    }
    // While our own offer stands its text is at hand, so it is answered with its number and
    // without a request to the system.
    if (clipboard_offer_ != nullptr) {
      pending->set_value(ClipboardContent{clipboard_offer_->copy, clipboard_offer_->text});
      return;
    }
    gtk_clipboard_request_text(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
        [](GtkClipboard*, const gchar* text, gpointer data) {
          // The request carries a shared pointer on the heap that keeps the promise alive until
          // the callback; taking it into a unique_ptr frees it after the answer.
          const std::unique_ptr<std::shared_ptr<std::promise<Result>>> waiting(
              static_cast<std::shared_ptr<std::promise<Result>>*>(data));
          (*waiting)->set_value(ClipboardContent{
              // Null means the clipboard holds no text, and that reads as an empty string. The
              // missing number marks the content as not from our own offer.
              std::nullopt, std::make_shared<const std::string>(text != nullptr ? text : "")});
        },
        new std::shared_ptr<std::promise<Result>>(pending));
  });
  return result.get();
}

void GtkHost::exit(int code) {
  // The code is stored before the loop is told to quit, so whoever reads it after the loop has
  // ended finds it.
  exit_code_.store(code);
  std::fflush(nullptr);
  if (std::this_thread::get_id() != main_thread_) {
    // Should the main loop no longer turn, the process still ends.
    std::thread([code] {
      std::this_thread::sleep_for(std::chrono::seconds(10));
      std::fflush(nullptr);
      // _Exit skips destructors and the flushing of streams, hence the flush just before. If the
      // loop does quit in time, the process ends and takes this detached thread with it before the
      // ten seconds are over.
      std::_Exit(code);
    }).detach();
  }
  post_main([this] { g_application_quit(G_APPLICATION(app_)); });
}

void GtkHost::spawn(std::function<void()> task) {
  lanes_.spawn(std::move(task));
}

void GtkHost::spawn_remote(const RemoteLane& lane, std::function<void()> task) {
  lanes_.spawn_remote(lane, std::move(task));
}

void GtkHost::spawn_ordered(std::function<void()> task) {
  lanes_.spawn_ordered(std::move(task));
}

void GtkHost::pause(std::chrono::milliseconds duration) {
  // Blocks the calling thread, so on the main thread it would freeze the windows for that time.
  std::this_thread::sleep_for(duration);
}

std::expected<bool, std::string> GtkHost::right_click_shows_menu(std::string_view label) {
  // The loop has to turn between the click and the look at the menus; on the main thread the pause
  // would hold it up and no menu could appear.
  if (std::this_thread::get_id() == main_thread_) {
    return std::unexpected(std::string("a right-click is probed from tasks only"));
  }
  auto clicked = on_main([this, label]() -> std::expected<void, std::string> {
    Window* window = find(label);
    if (window == nullptr) return std::unexpected(std::string("window not found"));
    GtkWidget* view = GTK_WIDGET(window->view);
    GdkWindow* surface = gtk_widget_get_window(view);
    if (surface == nullptr) return std::unexpected(std::string("the page is not shown"));
    // The click goes to the middle of the view. The event carries the point twice, relative to the
    // view's surface and, with the surface's origin added, relative to the screen.
    const int x = gtk_widget_get_allocated_width(view) / 2;
    const int y = gtk_widget_get_allocated_height(view) / 2;
    int origin_x = 0, origin_y = 0;
    gdk_window_get_origin(surface, &origin_x, &origin_y);
    GdkDevice* pointer =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(view)));
    // Press and release are both sent, so the page sees a whole click and no button is left down.
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
      GdkEvent* event = gdk_event_new(type);
      // gdk_event_free releases the event's window, so the event needs a reference of its own or
      // the view's surface would lose one.
      event->button.window = GDK_WINDOW(g_object_ref(surface));
      event->button.send_event = TRUE;
      event->button.time = GDK_CURRENT_TIME;
      event->button.x = x;
      event->button.y = y;
      event->button.x_root = origin_x + x;
      event->button.y_root = origin_y + y;
      event->button.button = GDK_BUTTON_SECONDARY;
      // GTK looks for the pointer device on button events, and an event made by hand has none
      // until it is set.
      gdk_event_set_device(event, pointer);
      gtk_main_do_event(event);
      gdk_event_free(event);
    }
    return {};
  });
  if (!clicked) return std::unexpected(clicked.error());
  pause(kMenuSettle);
  return on_main([] {
    bool shown = false;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next) {
      // GTK puts a popup menu into a top-level window of its own, as that window's child, so the
      // open menus are found among the top-level windows. A menu that the page draws itself is no
      // GTK widget and does not count.
      GtkWidget* child = gtk_bin_get_child(GTK_BIN(item->data));
      if (child != nullptr && GTK_IS_MENU(child) && gtk_widget_get_visible(child)) {
        shown = true;
        // The menu is closed again, so the probe leaves none open.
        gtk_menu_popdown(GTK_MENU(child));
      }
    }
    // Only the list is freed; the windows in it belong to GTK.
    g_list_free(toplevels);
    return shown;
  });
}

}  // namespace norva::desktop
