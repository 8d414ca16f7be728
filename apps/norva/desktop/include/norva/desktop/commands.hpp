#pragma once
// The native command table: every named call of the page, its arguments in reading order, its
// reply, and whether it runs on the main thread, as a task or as a call to a remote server. The document's own command
// (`dispatch`) and the connector commands join the table with their subsystems.

#include <cstddef>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "norva/desktop/shell.hpp"
#include "norva/platform/json.hpp"

namespace norva::desktop {

// One answer to one call: a JSON reply, or a failure given as a JSON value.
struct Answer {
  bool ok = false;
  std::string json;
  bool operator==(const Answer&) const = default;
};
using Respond = std::function<void(Answer)>;

// A failure as the page receives it: a JSON value. The shell's own failures are texts; the
// connector commands fail with records.
struct Failure {
  Failure(std::string text);  // NOLINT: implicit, a shell failure is its text
  static Failure value(std::string json);
  std::string json;
};

// A reply's JSON text, or a failure.
using Outcome = std::expected<std::string, Failure>;

struct Call {
  std::string_view name;
  const platform::json::Value& args;
  std::string label;
  // The call comes from the program's own page, loaded from its own scheme.
  bool own_page = true;
  // A remote command's flag, set once the same window asks the same server the same again.
  common::CancelFlag cancel;
  // An ordered command may leave the rest of its work here: it then runs as a local task, off the
  // document's lane, and its outcome is the call's answer in place of the one the command gave.
  std::function<Outcome()>* rest = nullptr;
};

// A remote command waits on a server: it runs apart from the local tasks (`Host::spawn_remote`).
// An ordered command runs off the main thread in the order the page sent it (`Host::spawn_ordered`):
// a long document request then leaves the window painting, its busy indicator among the rest.
enum class Runs { main, task, remote, ordered };

// The longest text from another program that a paste hands to the page, which turns it into cells
// one by one: a column of a million short values fits.
inline constexpr std::size_t kPasteTextBytes = std::size_t{16} << 20;

struct NativeCommand {
  std::string_view name;
  Runs runs;
  Outcome (*work)(Shell& shell, const Call& call);
};

std::span<const NativeCommand> command_table();
const NativeCommand* find_command(std::string_view name);

// Starts the named command with its JSON argument object (as text) from the calling window and
// answers through `respond`, exactly once. False when the table holds no such name; nothing is
// answered then. `own_page` says whether the caller is the program's own page.
bool handle_command(Shell& shell, std::string_view name, std::string args_json, std::string label,
                    Respond respond, bool own_page = true);

}  // namespace norva::desktop
