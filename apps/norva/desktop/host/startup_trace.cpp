#include "startup_trace.hpp"

#include <time.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <fstream>
#include <sstream>

namespace norva::desktop {
namespace {

double now_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

// The process start from /proc: the kernel keeps it in clock ticks (10 ms) after boot, which
// bounds the first stage's precision; its age on the boot clock dates it on the wall clock.
double process_start_ms() {
  const double now = now_ms();
  std::ifstream stat_file("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
  // Field 22; the command name (field 2) may hold spaces, so fields count from its closing ")".
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return now;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  for (int index = 3; index <= 22 && fields >> field; ++index) {
  }
  double ticks = 0;
  if (std::from_chars(field.data(), field.data() + field.size(), ticks).ec != std::errc{}) {
    return now;
  }
  timespec boot{};
  if (clock_gettime(CLOCK_BOOTTIME, &boot) != 0) return now;
  const double boot_ms = static_cast<double>(boot.tv_sec) * 1000.0 + boot.tv_nsec / 1e6;
  const double started_ms = ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  return now - (boot_ms - started_ms);
}

std::string plain_ms(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
  return std::string(buffer, result.ptr);
}

}  // namespace

StartupTrace::StartupTrace() {
  stages_.emplace_back("process", process_start_ms());
  mark("main");
}

void StartupTrace::mark(std::string_view stage) {
  stages_.emplace_back(std::string(stage), now_ms());
}

void StartupTrace::add_page_stages(std::string_view words) {
  std::istringstream in{std::string(words)};
  std::string word;
  while (in >> word) {
    const std::size_t equals = word.find('=');
    if (equals == std::string::npos) continue;
    double value = 0;
    if (std::from_chars(word.data() + equals + 1, word.data() + word.size(), value).ec ==
        std::errc{}) {
      stages_.emplace_back(word.substr(0, equals), value);
    }
  }
}

std::string StartupTrace::line() const {
  std::string out(kStartupTraceTag);
  for (const auto& [stage, at] : stages_) out += " " + stage + "=" + plain_ms(at);
  return out;
}

}  // namespace norva::desktop
