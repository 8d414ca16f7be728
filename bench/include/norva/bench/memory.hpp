#pragma once
// Resident-memory figures of the bench programs, read from /proc/self (Linux only).

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <type_traits>

namespace norva::bench {

// A /proc/self/status line's value in MiB ("VmRSS:", "VmHWM:"); -1 when it cannot be read.
inline double status_mib(std::string_view key) {
  double kib = -1;
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
      if (std::string_view(line).starts_with(key)) {
        kib = std::atof(line + key.size());
        break;
      }
    }
    std::fclose(status);
  }
  return kib / 1024.0;
}

inline double resident_mib() { return status_mib("VmRSS:"); }

// The high-water mark of the resident set since the process started or since the last reset.
inline double peak_resident_mib() { return status_mib("VmHWM:"); }

// Starts the high-water mark again from what is resident now, so a benchmark reports its own peak.
inline void reset_peak_resident() {
  if (FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", clear);
    std::fclose(clear);
  }
}

// How far `work` raises the resident set at its peak, measured in a forked child so that what the
// process held before does not count; negative when the work (returning bool) fails.
template <class Work>
double peak_growth_mib(Work&& work) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    // Memory the parent freed but kept would otherwise take the work's peak unseen.
    malloc_trim(0);
    reset_peak_resident();
    const double before = resident_mib();
    bool done = true;
    if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
      work();
    } else {
      done = static_cast<bool>(work());
    }
    const double growth = done ? peak_resident_mib() - before : -1;
    if (write(pipe_ends[1], &growth, sizeof growth) != sizeof growth) _exit(1);
    _exit(0);
  }
  double growth = -1;
  if (child < 0 || read(pipe_ends[0], &growth, sizeof growth) != sizeof growth) growth = -1;
  close(pipe_ends[0]);
  close(pipe_ends[1]);
  if (child > 0) waitpid(child, nullptr, 0);
  return growth;
}

}  // namespace norva::bench
