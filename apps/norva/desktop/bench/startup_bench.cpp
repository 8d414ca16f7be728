// The program's start on an empty document, from its process start to the page's first painted
// grid, run as a user starts it (a window on an X display, a session bus) and split by stage:
// process and GTK start, window, web view start, page script parse and run, the first `info` and
// blocks round trips, and the paint. Without a display the benchmark starts a virtual one.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kProgram = NORVA_PROGRAM;

struct Child {
  pid_t pid = -1;
  int out = -1;  // the child's standard output, or -1
};

std::optional<Child> start(const std::vector<std::string>& argv, bool read_output,
                           const std::vector<std::string>& extra_env = {}) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env_texts;
  for (char** entry = environ; *entry != nullptr; ++entry) env_texts.emplace_back(*entry);
  env_texts.insert(env_texts.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> env;
  for (std::string& text : env_texts) env.push_back(text.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipe_fds[2] = {-1, -1};
  if (read_output) {
    if (pipe(pipe_fds) != 0) return std::nullopt;
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  }
  Child child;
  const int spawned = posix_spawnp(&child.pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (read_output) close(pipe_fds[1]);
  if (spawned != 0) {
    if (read_output) close(pipe_fds[0]);
    return std::nullopt;
  }
  child.out = pipe_fds[0];
  return child;
}

std::string read_all(int fd) {
  std::string text;
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got <= 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(got));
  }
  close(fd);
  return text;
}

// A virtual display for the whole run when the environment has none; stopped at exit.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    if (const char* display = std::getenv("DISPLAY"); display != nullptr && *display != '\0') {
      return;
    }
    int fds[2];
    if (pipe(fds) != 0) return;
    auto child = start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                        "1600x1000x24", "-nolisten", "tcp"},
                       false);
    close(fds[1]);
    if (!child) {
      close(fds[0]);
      return;
    }
    pid_ = child->pid;
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    setenv("DISPLAY", (":" + number).c_str(), 1);
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
};

// The stages of one start as milliseconds since the epoch, from the program's trace line.
std::map<std::string, double> start_once(const std::filesystem::path& home) {
  std::map<std::string, double> stages;
  const std::string h = home.string();
  auto child = start({"dbus-run-session", "--", kProgram, "--startup-trace"}, true,
                     {"HOME=" + h, "XDG_DATA_HOME=" + h + "/data", "XDG_CACHE_HOME=" + h + "/cache",
                      "XDG_CONFIG_HOME=" + h + "/config"});
  if (!child) return stages;
  const std::string output = read_all(child->out);
  int status = 0;
  waitpid(child->pid, &status, 0);
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with("norva-startup ")) continue;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
      const std::size_t equals = word.find('=');
      double value = 0;
      if (equals != std::string::npos &&
          std::from_chars(word.data() + equals + 1, word.data() + word.size(), value).ec ==
              std::errc{}) {
        stages[word.substr(0, equals)] = value;
      }
    }
  }
  return stages;
}

// The split: each part runs from the stage before it to its own.
constexpr std::array<std::pair<const char*, const char*>, 7> kSplit = {{
    {"gtk", "process_gtk_ms"},          // exec, libraries, GTK and the application started
    {"window", "window_ms"},            // the window and its web view built
    {"committed", "webview_ms"},        // the web process up and the page's document served
    {"script", "script_ms"},            // the page's scripts fetched, parsed and run
    {"info", "info_ms"},                // language, backend, mount, newDocument and info
    {"blocks", "blocks_ms"},            // the first block of cells
    {"painted", "paint_ms"},            // the grid drawn
}};

void BM_StartupToFirstPaintedGrid(benchmark::State& state) {
  static VirtualDisplay display;
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("norva-startup-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(home);
  // The first start creates the data folder and the web view's storage; the measured ones find them.
  (void)start_once(home);
  std::map<std::string, double> sums;
  for (auto _ : state) {
    const auto stages = start_once(home);
    if (!stages.contains("process") || !stages.contains("painted")) {
      state.SkipWithError("the program wrote no complete start-up trace");
      break;
    }
    state.SetIterationTime((stages.at("painted") - stages.at("process")) / 1000.0);
    std::string before = "process";
    for (const auto& [stage, counter] : kSplit) {
      if (stages.contains(stage) && stages.contains(before)) {
        sums[counter] += stages.at(stage) - stages.at(before);
        before = stage;
      }
    }
    sums["total_ms"] += stages.at("painted") - stages.at("process");
  }
  for (const auto& [counter, sum] : sums) {
    state.counters[counter] = benchmark::Counter(sum, benchmark::Counter::kAvgIterations);
  }
  std::filesystem::remove_all(home);
}

}  // namespace

BENCHMARK(BM_StartupToFirstPaintedGrid)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
