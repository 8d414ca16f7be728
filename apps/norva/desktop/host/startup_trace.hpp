#pragma once
// The start-up trace behind the start-up benchmark: with the switch, the program notes the wall
// clock at each stage of its start, from its process start to the page's first painted grid,
// writes them as one line to its standard output and ends.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norva::desktop {

inline constexpr std::string_view kStartupTraceSwitch = "--startup-trace";

// The line's first word; the stages follow as name=milliseconds since the Unix epoch.
inline constexpr std::string_view kStartupTraceTag = "norva-startup";

class StartupTrace {
 public:
  // Notes the process start (as the kernel recorded it) and the entry into the program.
  StartupTrace();
  void mark(std::string_view stage);
  // Adds stages the page timed itself, as "name=milliseconds" words.
  void add_page_stages(std::string_view words);
  std::string line() const;

 private:
  std::vector<std::pair<std::string, double>> stages_;
};

}  // namespace norva::desktop
