// The shell core over the scripted host, driven by JSON lines so that a browser test can stand in
// for the web view: every line on standard input is one message of a page, every line on standard
// output an answer or an event sent to a window.
//
//   {"id":N,"label":L,"name":C,"args":{…}}          a native command → {"id":N,"ok":…} or "err"
//   {"id":N,"label":L,"page":"setTitle","title":T}  the page interface's own calls
//   {"id":N,"label":L,"page":"close"}
//   {"id":N,"label":L,"window":"close_requested"}   what the user or the platform does to a window
//                                                   ("destroyed", "focused" too) → {"prevented":B}
//   {"id":N,"state":true}                           the windows (title, close guard), the exit code
//   {"id":N,"dialog":P}                             the next file dialog answers the path P (null:
//                                                   cancelled) → {"ok":null}
//   {"id":N,"clipboard":T}                          another program puts the text T on the system
//                                                   clipboard → {"ok":null}
//   {"event":E,"label":L,"payload":null}            an event the shell sent to a window
//
// Usage: norva-page-host DATA_FOLDER   (NORVA_TEST_CA_FILE: a CA file the connectors trust)

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "norva/desktop/commands.hpp"
#include "norva/desktop/records.hpp"
#include "norva/platform/json.hpp"
#include "norva/platform/json_write.hpp"
#include "scripted_host.hpp"

namespace {

using namespace norva::desktop;
namespace json = norva::platform::json;

void put_line(const std::string& line) {
  std::cout << line << '\n' << std::flush;
}

// Events leave at once, in the order the shell sends them, ahead of the answer of the call that
// caused them.
class LineHost : public testing::ScriptedHost {
 public:
  void emit(std::string_view label, std::string_view event, std::string_view payload) override {
    ScriptedHost::emit(label, event, payload);
    put_line("{\"event\":" + json_string(event) + ",\"label\":" + json_string(label) +
             ",\"payload\":" + std::string(payload) + "}");
  }
  void destroy(std::string_view label) override {
    const bool was_open = is_open(label);
    ScriptedHost::destroy(label);
    if (was_open && shell != nullptr)
      shell->handle_window_event(std::string(label), WindowEvent::destroyed);
  }

  Shell* shell = nullptr;
};

std::string text_member(const json::Value& root, std::string_view key) {
  const json::Value* value = root.find(key);
  return value && value->kind() == json::Kind::string ? std::string(value->as_string())
                                                      : std::string();
}

std::string reply(const std::string& id, const Answer& answer) {
  return "{\"id\":" + id + (answer.ok ? ",\"ok\":" : ",\"err\":") + answer.json + "}";
}

std::string state_of(LineHost& host, Shell& shell) {
  std::string out = "{\"windows\":[";
  bool first = true;
  for (const auto& window : host.windows) {
    if (!first) out += ',';
    first = false;
    auto entry = shell.docs().lookup_entry(window.label);
    const bool guarded = entry && entry->close_guard.load();
    out += "{\"label\":" + json_string(window.label) + ",\"title\":" + json_string(window.title) +
           ",\"guarded\":" + (guarded ? "true" : "false") + "}";
  }
  out += "],\"exitCode\":";
  out += host.exit_code ? std::to_string(*host.exit_code) : "null";
  return out + "}";
}

Answer window_event(LineHost& host, Shell& shell, const std::string& label,
                    const std::string& what) {
  if (what == "close_requested") {
    const bool prevented = shell.handle_window_event(label, WindowEvent::close_requested);
    if (!prevented) host.destroy(label);
    return {true, prevented ? "{\"prevented\":true}" : "{\"prevented\":false}"};
  }
  if (what == "destroyed") {
    host.destroy(label);
    return {true, "{\"prevented\":false}"};
  }
  if (what == "focused") {
    shell.handle_window_event(label, WindowEvent::focused);
    return {true, "{\"prevented\":false}"};
  }
  return {false, json_string("unknown window event " + what)};
}

Answer page_call(LineHost& host, const std::string& label, const json::Value& root) {
  const std::string what = text_member(root, "page");
  if (what == "setTitle") {
    if (auto* window = host.find(label)) window->title = text_member(root, "title");
    return {true, "null"};
  }
  if (what == "close") return {true, "null"};
  return {false, json_string("unknown message")};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: norva-page-host DATA_FOLDER\n";
    return 2;
  }
  LineHost host;
  host.open("main");
  Shell shell(host, std::vector<std::string>{"velmora-norva"}, std::filesystem::current_path());
  host.shell = &shell;
  shell.finish_setup(argv[1]);
  // The browser tests' servers use a throwaway certificate authority; verification stays on.
  if (const char* ca_file = std::getenv("NORVA_TEST_CA_FILE")) {
    shell.connectors().client_options.ca_file = ca_file;
  }

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    auto parsed = json::parse(line);
    if (!parsed || parsed->root().kind() != json::Kind::object) {
      std::cerr << "page-host: unreadable line\n";
      continue;
    }
    const json::Value& root = parsed->root();
    const json::Value* id_value = root.find("id");
    const std::string id = id_value ? json::to_text(*id_value) : "null";
    const std::string label = root.find("label") ? text_member(root, "label") : "main";

    if (root.find("state")) {
      put_line(reply(id, {true, state_of(host, shell)}));
    } else if (const json::Value* dialog = root.find("dialog")) {
      DialogChoice choice;
      if (dialog->kind() == json::Kind::string) {
        choice = {DialogChoice::Kind::file, std::filesystem::path(std::string(dialog->as_string())),
                  std::nullopt};
      }
      host.dialog_answers.push_back(std::move(choice));
      put_line(reply(id, {true, "null"}));
    } else if (const json::Value* copied = root.find("clipboard");
               copied && copied->kind() == json::Kind::string) {
      host.other_program_copies(std::string(copied->as_string()));
      put_line(reply(id, {true, "null"}));
    } else if (root.find("window")) {
      put_line(reply(id, window_event(host, shell, label, text_member(root, "window"))));
    } else if (root.find("page")) {
      const Answer answer = page_call(host, label, root);
      put_line(reply(id, answer));
      // As in the product host: answered first, then the window closes as the user would close it.
      if (answer.ok && text_member(root, "page") == "close") {
        (void)window_event(host, shell, label, "close_requested");
      }
    } else {
      const std::string name = text_member(root, "name");
      const json::Value* args = root.find("args");
      const bool handled = handle_command(shell, name, args ? json::to_text(*args) : "{}", label,
                                          [&](Answer answer) { put_line(reply(id, answer)); });
      if (!handled) put_line(reply(id, {false, json_string("unknown command " + name)}));
    }
  }
  return 0;
}
