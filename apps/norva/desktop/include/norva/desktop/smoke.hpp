#pragma once
// The self-test mode: started with "--smoke", the application checks itself end to end and ends
// the process with 0 (passed), 1 (a check failed) or 2 (no report in time).

#include <chrono>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "norva/desktop/records.hpp"
#include "norva/desktop/shell.hpp"

namespace norva::desktop {

inline constexpr std::chrono::seconds kWatchdog{120};
inline constexpr std::chrono::milliseconds kPollInterval{200};
inline constexpr int kWindowAttempts = 60'000 / 200;  // 60 s of polls
inline constexpr int kCloseAttempts = 30'000 / 200;   // 30 s of polls
inline constexpr int kSettlePolls = 6;                // just over 1 s
inline constexpr std::string_view kSmokeOutVariable = "VELMORA_SMOKE_OUT";
inline constexpr std::string_view kSmokePdfVariable = "VELMORA_SMOKE_PDF";

// The script run once in the page of "main": it looks at the page as a user would (styles, the
// grid and tab strip laid out, a click on C3), probes what the page may reach and reload, and
// reports that view, the ping and the reply of a documentState request through `dispatch`. With
// `opens_file` the window was given a file at the start, and the click waits for it to open.
std::string self_test_script(bool opens_file);

// The first fault of the page's view report, the JSON object the script sends as "view".
std::optional<std::string> check_page_view(std::string_view view_json);

std::optional<std::string> check_window_opened_file(const Path& path, std::string_view title,
                                                    const std::optional<Path>& bound,
                                                    std::span<const std::string> recent_paths);

// The success text ping + " | " + title, or the first failure.
std::expected<std::string, std::string> check_page_report(std::string_view product,
                                                          std::string_view version,
                                                          std::string_view title,
                                                          const Report& report);

// The first open document window holding the path with a title naming it.
std::expected<std::string, std::string> window_holding(Shell& shell, const Path& path);

// The shell's checks after the page's report, then the end of the process.
void run_self_test(Shell& shell, const std::string& label, Report report);

void fail_self_test(Host& host, int code, std::string_view message);

// Sleeps for the watchdog's time on a thread of its own, then fails with code 2.
void start_self_test_watchdog(Host& host);

}  // namespace norva::desktop
