#include "lib.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "gtk_host.hpp"
#include "startup_trace.hpp"
#include "norva/common/session.hpp"
#include "norva/desktop/commands.hpp"
#include "norva/desktop/shell.hpp"
#include "norva/desktop/smoke.hpp"
#include "norva/desktop/stores.hpp"
#include "norva/platform/process_memory.hpp"
#include "norva/platform/signals.hpp"

namespace norva::desktop {
namespace {

namespace fs = std::filesystem;

constexpr int kStartupFailure = 101;
constexpr std::size_t kConfigStackBytes = 8 * 1024 * 1024;

// Plain http only to this machine, for a local language-model server.
AppConfig build_context() {
  AppConfig config;
  config.content_security_policy =
      "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
      "img-src 'self' data: blob:; font-src 'self' data:; media-src 'self' data: blob:; "
      "worker-src 'self' blob:; connect-src 'self' https: http://127.0.0.1:* http://localhost:*; "
      "object-src 'none'; "
      "base-uri 'none'; form-action 'none'; frame-src 'none'";
  return config;
}

// The configuration is built on a thread with a stack of its own size, as a deep page table
// might need.
std::optional<AppConfig> build_context_on_large_stack() {
  struct Job {
    std::optional<AppConfig> config;
  } job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kConfigStackBytes);
  pthread_t thread;
  const int created = pthread_create(
      &thread, &attributes,
      [](void* data) -> void* {
        static_cast<Job*>(data)->config = build_context();
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (created != 0) {
    std::cerr << "unable to create thread with 8MiB stack" << std::endl;
    return std::nullopt;
  }
  pthread_join(thread, nullptr);
  if (!job.config) std::cerr << "building the application configuration failed" << std::endl;
  return job.config;
}

std::vector<std::string> arguments_of(gchar** argv) {
  std::vector<std::string> arguments;
  for (gchar** argument = argv; argument != nullptr && *argument != nullptr; ++argument) {
    arguments.emplace_back(*argument);
  }
  return arguments;
}

struct App {
  GtkHost& host;
  Shell& shell;
  const std::vector<std::string>& arguments;
  const Path& working_dir;
  StartupTrace* trace = nullptr;
  bool started = false;
};

Path resolve_app_data_folder(const AppConfig& config) {
  const gchar* base = g_get_user_data_dir();
  std::optional<Path> resolved;
  if (base != nullptr && *base != '\0') resolved = Path(base) / config.identifier;
  return common::resolve_data_folder(resolved, fs::temp_directory_path());
}

void on_page_load(GtkHost& host, Shell& shell, const std::string& label) {
  if (label != "main" || !shell.smoke().enabled) return;
  if (shell.smoke().injected.exchange(true)) {
    // The page's reloads are refused, so a second load means one got through.
    fail_self_test(host, 1, "the page of the main window loaded again");
    return;
  }
  start_self_test_watchdog(host);
  (void)host.run_script(label, self_test_script(!shell.smoke().launch_paths.empty()));
}

void on_menu_action(GSimpleAction* action, GVariant*, gpointer data) {
  static_cast<App*>(data)->shell.handle_menu_event(g_action_get_name(G_ACTION(action)));
}

// The menu ids as application actions, so that the desktop's own application menu and launcher
// reach them.
void install_menu_actions(GtkApplication* application, App& app) {
  for (std::string_view id : {kQuitMenuId, kNewWindowMenuId}) {
    GSimpleAction* action = g_simple_action_new(std::string(id).c_str(), nullptr);
    g_signal_connect(action, "activate", G_CALLBACK(on_menu_action), &app);
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action));
    g_object_unref(action);
  }
}

// The set-up: the data folder, the web context, the configured window, then the documents that
// arrived before.
void setup_app(GApplication*, gpointer data) {
  auto* app = static_cast<App*>(data);
  if (app->trace != nullptr) app->trace->mark("gtk");
  const Path data_folder = resolve_app_data_folder(app->host.config());
  // Created private before the web view puts its storage inside; a failure shows at the first
  // stored-file write.
  (void)common::create_private_folder(data_folder);
  app->host.start(app->shell, data_folder, switch_requested(app->arguments, kAutomationSwitch));
  // The first window comes back as the last one closed: its size, and maximised if it was.
  if (auto created = app->host.create_window(
          {app->host.config().window.label, std::nullopt, load_window_placement(data_folder)});
      created) {
    app->shell.docs().focus_label(app->host.config().window.label);
  } else {
    std::cerr << "error while building Velmora Norva: " << created.error() << std::endl;
    app->host.exit(kStartupFailure);
    return;
  }
  app->shell.finish_setup(data_folder);
}

int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
  auto* app = static_cast<App*>(data);
  if (!app->started) {
    app->started = true;
    app->shell.open_command_line_documents(app->arguments, app->working_dir);
    return 0;
  }
  gchar** argv = g_application_command_line_get_arguments(command_line, nullptr);
  std::vector<std::string> arguments = arguments_of(argv);
  g_strfreev(argv);
  const gchar* cwd = g_application_command_line_get_cwd(command_line);
  app->shell.second_launch(arguments, cwd != nullptr ? Path(cwd) : Path());
  return 0;
}

}  // namespace

int run(int argc, char** argv) {
  platform::ignore_file_size_signal();
  platform::keep_freed_memory();
  const std::vector<std::string> arguments(argv, argv + argc);
  std::optional<StartupTrace> trace;
  if (switch_requested(arguments, kStartupTraceSwitch)) trace.emplace();
  std::error_code error;
  Path working_dir = fs::current_path(error);
  if (error) working_dir.clear();

  std::optional<AppConfig> config = build_context_on_large_stack();
  if (!config) return kStartupFailure;

  // The self-test and a driven instance run on their own; otherwise a later start hands its
  // arguments here.
  auto flags = G_APPLICATION_HANDLES_COMMAND_LINE;
  if (switch_requested(arguments, kAutomationSwitch) || switch_requested(arguments, kSmokeSwitch) ||
      trace) {
    flags = GApplicationFlags(flags | G_APPLICATION_NON_UNIQUE);
  }
  GtkApplication* application = gtk_application_new(config->identifier.c_str(), flags);
  GtkHost host(application, std::move(*config));
  Shell shell(host, arguments, working_dir);
  host.on_page_load = [&host, &shell](const std::string& label) {
    on_page_load(host, shell, label);
  };
  if (trace) host.trace_startup(&*trace);
  App app{host, shell, arguments, working_dir, trace ? &*trace : nullptr};
  install_menu_actions(application, app);
  g_signal_connect(application, "startup", G_CALLBACK(setup_app), &app);
  g_signal_connect(application, "command-line", G_CALLBACK(on_command_line), &app);

  GError* failure = nullptr;
  if (!g_application_register(G_APPLICATION(application), nullptr, &failure)) {
    std::cerr << "error while building Velmora Norva: " << failure->message << std::endl;
    g_error_free(failure);
    return kStartupFailure;
  }
  int status = g_application_run(G_APPLICATION(application), argc, argv);
  if (host.exit_code() != 0) status = host.exit_code();
  // Tasks may still wait on a main loop that no longer turns; the process ends here without
  // joining them.
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace norva::desktop
