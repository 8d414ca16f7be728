/*
 * Runs the application's self-test on the live shell and ends the process with one ok or FAIL
 * line. The script from self_test_script drives the page and sends back a report with a ping
 * reply, the document state and measurements of the layout. run_self_test takes such a report,
 * adds the checks that need the shell, such as menus, files and windows, and passes it to
 * finish_self_test for the verdict. Checks return a failure text or nothing, and the first failure
 * stops the later ones. The exit code is 0 for success, 1 for a failed check and 2 when the
 * watchdog runs out.
 */
#include "norva/desktop/smoke.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

#include <fmt/format.h>

#include "norva/desktop/commands.hpp"
#include "norva/desktop/mobile.hpp"
#include "norva/desktop/stores.hpp"
#include "norva/platform/json_read.hpp"
#include "norva/platform/json_write.hpp"

namespace norva::desktop {
namespace {

using platform::json::debug_quoted;

// An unset variable gives nullopt, while one set to nothing gives an empty string; callers that
// only test for presence treat the second as set.
std::optional<std::string> environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string quoted_optional_path(const std::optional<Path>& path) {
  return path ? "Some(" + debug_quoted(path->string()) + ")" : std::string("None");
}

std::string title_of(Shell& shell, std::string_view label) {
  return shell.host().title(label).value_or(std::string());
}

std::string debug_list(std::span<const std::string> texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ", ";
    out += debug_quoted(texts[i]);
  }
  return out + "]";
}

// Does nothing unless the output variable is set. The file is truncated, so it holds just the line
// written last.
void write_smoke_report(std::string_view line) {
  auto path = environment(kSmokeOutVariable);
  if (!path) return;
  std::ofstream out(*path, std::ios::trunc);
  out << line << '\n';
}

// Judges the finished report and exits either way. The ok line goes to standard output and to the
// report file before the exit, because nothing after it can be relied on to run.
void finish_self_test(Shell& shell, std::string_view title, const Report& report) {
  if (!shell.smoke().enabled) return;
  auto checked = check_page_report(kProductName, kVersion, title, report);
  if (!checked) {
    fail_self_test(shell.host(), 1, checked.error());
    return;
  }
  std::string line = "ok " + *checked;
  std::cout << line << std::endl;
  write_smoke_report(line);
  shell.host().exit(0);
}

// Reads the stored list afresh under the session lock. A list that cannot be loaded counts as
// empty, so the caller reports the file as missing from it. Entries without a path are skipped.
std::vector<std::string> recent_paths(Shell& shell) {
  std::lock_guard lock(shell.session().mutex);
  std::vector<std::string> paths;
  for (const RecentEntry& entry :
       load_recent_entries(shell.session().folder).value_or(std::vector<RecentEntry>{})) {
    if (entry.path) paths.push_back(*entry.path);
  }
  return paths;
}

// Waits a fixed time without looking at anything, so that a window opened by mistake has time to
// appear before the windows are counted.
void settle(Host& host) {
  for (int i = 0; i < kSettlePolls; ++i)
    host.pause(kPollInterval);
}

// Steps 3 to 7: one window per document, routing an open document, the close guard.
std::optional<std::string> check_windows(Shell& shell, std::span<const Path> documents) {
  Host& host = shell.host();
  std::optional<std::string> failure;
  // The bound is inclusive, so there are kWindowAttempts + 1 tries with a pause before each one
  // but the first. Windows and their documents arrive from other tasks, and an early miss is not
  // yet a failure.
  for (int attempt = 0; attempt <= kWindowAttempts; ++attempt) {
    if (attempt > 0) host.pause(kPollInterval);
    std::size_t open = shell.document_windows().size();
    // Without this reset, a miss from an earlier try would survive a later good one and fail the
    // test.
    failure.reset();
    if (open != documents.size()) {
      failure = std::to_string(open) + " windows open for " + std::to_string(documents.size()) +
                " documents";
      continue;
    }
    for (const Path& path : documents) {
      if (auto held = window_holding(shell, path); !held) {
        failure = held.error();
        break;
      }
    }
    if (!failure) break;
  }
  if (failure) return failure;
  // The loop above only proved that each document has a window; the labels are looked up again
  // here because the remaining steps need them.
  auto w1 = window_holding(shell, documents[0]);
  auto w2 = window_holding(shell, documents[1]);
  if (!w1) return w1.error();
  if (!w2) return w2.error();
  // The count alone does not show this: with three documents, two could share a window while a
  // third window stays empty.
  if (*w1 == *w2) return "two documents in one window";
  if (*w1 != "main")
    return "the first document opened in " + *w1 + ", not in the configured window";

  // The count was right once, but a surplus window may still be on its way, so it is checked again
  // after a wait.
  settle(host);
  std::vector<std::string> labels = shell.document_windows();
  if (labels.size() != documents.size()) {
    return std::to_string(labels.size()) + " windows for " + std::to_string(documents.size()) +
           " documents after starting";
  }
  // Sorting makes the printed line independent of the order in which the host lists its windows,
  // for example doc-1+main.
  std::sort(labels.begin(), labels.end());

  // The first window asks for the document that the second one holds. Exactly one step is
  // expected, already_open with the second window's label, and no new window may follow.
  std::vector<RouteStep> steps = shell.open_documents_in_windows({documents[1]}, *w1);
  if (steps != std::vector<RouteStep>{{documents[1], RouteStep::Kind::already_open, *w2}}) {
    return "opening " + documents[1].string() + " again routed " + describe_steps(steps);
  }
  settle(host);
  if (shell.document_windows().size() != documents.size()) {
    return "opening an open document again made a new window";
  }

  const std::string& l2 = *w2;
  auto entry = shell.docs().lookup_entry(l2);
  if (!entry) return "no document for the second window";
  // The guard is set here directly, so the close request must go through the page even though the
  // document has no changes.
  entry->close_guard.exchange(true);
  // The reference is dropped before the close, so this check does not itself keep the closed
  // window's document alive.
  entry.reset();
  if (auto requested = host.request_close(l2); !requested) return requested.error();
  // Right after the request the window must still be there, since the shell holds it and waits for
  // the page. The loop below then gives the page time to answer and the window time to go.
  if (!host.is_open(l2)) return "the close guard did not hold the close";
  for (int attempt = 0; host.is_open(l2); ++attempt) {
    if (attempt >= kCloseAttempts) return "window " + l2 + " did not close after its page answered";
    host.pause(kPollInterval);
  }
  // A closed window must also have left the registry, or its file would still count as open when
  // documents are routed.
  if (shell.docs().lookup_entry(l2))
    return "the document of closed window " + l2 + " is still kept";
  auto kept = window_holding(shell, documents[0]);
  if (!kept) return "after closing " + l2 + ": " + kept.error();
  std::string joined;
  for (const std::string& label : labels)
    joined += (joined.empty() ? "" : "+") + label;
  std::cout << "windows " << joined << " \u2192 " << l2 << " closed, " << *kept << " kept"
            << std::endl;
  return std::nullopt;
}

}  // namespace

// Builds the script that runs in the page. It waits for the grid, and for the document when a file
// was given, then clicks 184 to the right of and 72 below the grid's top left corner, where C3 is
// expected. A change to the header or default cell sizes moves C3 away from that point and makes
// check_page_view fail. Errors thrown inside the try block are reported too, so the shell gets an
// answer instead of waiting for the watchdog.
std::string self_test_script(bool opens_file) {
  std::string script = R"JS((async () => {
  const shell = window.__VELMORA_SHELL__;
  const opensFile = __OPENS_FILE__;
  const report = (value) => shell.invoke('smoke_report', { report: value });
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const box = (element) => {
    if (!element) return null;
    const r = element.getBoundingClientRect();
    return [r.left, r.top, r.width, r.height];
  };
  try {
    const started = Date.now();
    let grid = null;
    for (;;) {
      grid = document.querySelector('[data-testid="grid"]');
      if (grid && document.querySelector('[data-testid="grid-cells"]')) break;
      if (Date.now() - started > 60000) throw new Error('the UI did not render within 60 s');
      await pause(100);
    }
    // A file given at the start opens after the page shows, and its opening selects the cell it
    // was saved with: the click waits for it.
    const documentName = async () => JSON.parse(await shell.invoke('dispatch', { request: JSON.stringify({ type: 'documentState' }) })).ok?.name ?? null;
    while (opensFile && (await documentName()) === null) {
      if (Date.now() - started > 60000) throw new Error('the file given at the start did not open within 60 s');
      await pause(100);
    }
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    let rules = 0;
    for (const sheet of document.styleSheets) {
      try { rules += sheet.cssRules.length; } catch { /* a sheet the page may not read */ }
    }
    // A click where a user sees cell C3: whatever element lies at that point gets it.
    const area = grid.getBoundingClientRect();
    const x = area.left + 46 + 2 * 64 + 10;
    const y = area.top + 22 + 2 * 20 + 10;
    const target = document.elementFromPoint(x, y);
    if (target) {
      const at = { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 0, view: window };
      target.dispatchEvent(new MouseEvent('mousedown', { ...at, buttons: 1 }));
      target.dispatchEvent(new MouseEvent('mouseup', at));
      target.dispatchEvent(new MouseEvent('click', at));
    }
    const nameBox = () => document.querySelector('input[aria-label="name box" i]')?.value ?? null;
    for (let waited = 0; nameBox() !== 'C3' && waited < 3000; waited += 100) await pause(100);
    // Plain http reaches this machine only (a local model server): to another it is refused before any traffic.
    let connectRefused = false;
    const refused = (event) => { if (event.violatedDirective.startsWith('connect-src')) connectRefused = true; };
    document.addEventListener('securitypolicyviolation', refused);
    try { await fetch('http://192.0.2.1:9/'); } catch { /* refused either way */ }
    await pause(200);
    document.removeEventListener('securitypolicyviolation', refused);
    // A reload would end this script; the shell fails the self-test when the page loads again.
    location.reload();
    await pause(1000);
    const view = {
      rules,
      viewport: [window.innerWidth, window.innerHeight],
      grid: box(document.querySelector('[data-testid="grid-cells"]')),
      tabs: box(document.querySelector('[role="tablist"][aria-label="Sheets"]')),
      selected: nameBox(),
      connectRefused,
    };
    const ping = await shell.invoke('ping', {});
    const reply = await shell.invoke('dispatch', { request: JSON.stringify({ type: 'documentState' }) });
    await report({ ping, reply, view: JSON.stringify(view), error: null });
  } catch (failure) {
    const text = failure instanceof Error ? failure.message : String(failure);
    await report({ ping: null, reply: null, error: text });
  }
})();
)JS";
  constexpr std::string_view kOpensFile = "__OPENS_FILE__";
  // Only the first occurrence is replaced, so the placeholder must appear in the script exactly
  // once. If it were missing, find would return npos and replace would throw.
  script.replace(script.find(kOpensFile), kOpensFile.size(), opens_file ? "true" : "false");
  return script;
}

namespace {

// A laid-out box [left, top, width, height] read from the page's view report.
std::optional<std::array<double, 4>> read_box(const json::Value* value) {
  // The kind is tested before items() is read. A null, which the page sends for an element it did
  // not find, ends here as no box.
  if (value == nullptr || value->kind() != json::Kind::array || value->items().size() != 4) {
    return std::nullopt;
  }
  std::array<double, 4> box{};
  for (std::size_t i = 0; i < 4; ++i) {
    const json::Value& item = value->items()[i];
    if (!item.is_number()) return std::nullopt;
    box[i] = item.as_double();
  }
  return box;
}

std::string box_text(const std::array<double, 4>& box) {
  // The size is printed before the position, although the box stores left and top first: 10, 20,
  // 300, 200 reads 300x200 at 10,20.
  return fmt::format("{}x{} at {},{}", box[2], box[3], box[0], box[1]);
}

}  // namespace

// Returns nullopt when the page looks right, otherwise the first problem found. The viewport and
// grid are read first because the later limits are worked out from them.
std::optional<std::string> check_page_view(std::string_view view_json) {
  auto parsed = json::parse(view_json);
  if (!parsed || parsed->root().kind() != json::Kind::object) {
    return "the page's view report is not a JSON object";
  }
  const json::Value& view = parsed->root();
  const json::Value* rules = view.find("rules");
  // A page whose styles were blocked or did not load can still render its elements, so the number
  // of rules is checked separately from the layout.
  if (rules == nullptr || !rules->is_number() || rules->as_double() < 1) {
    return std::string("the page's stylesheet has no rules");
  }
  // Gives nullopt for a missing or malformed size as well, so the test below needs a single
  // message for each way this can fail.
  auto viewport = [&]() -> std::optional<std::array<double, 2>> {
    const json::Value* size = view.find("viewport");
    if (size == nullptr || size->kind() != json::Kind::array || size->items().size() != 2 ||
        !size->items()[0].is_number() || !size->items()[1].is_number()) {
      return std::nullopt;
    }
    return std::array{size->items()[0].as_double(), size->items()[1].as_double()};
  }();
  if (!viewport || (*viewport)[0] < 1 || (*viewport)[1] < 1) return "no viewport size";
  const auto [width, height] = *viewport;
  // In a window of 1200 by 900 the grid must be at least 600 wide and 300 high, and its bottom
  // edge may lie no lower than 901. The extra pixel allows for fractional layout sizes.
  auto grid = read_box(view.find("grid"));
  if (!grid) return std::string("no grid canvas");
  // The grid fills the middle of the window: most of its width, a good part of its height.
  if ((*grid)[2] < width / 2 || (*grid)[3] < height / 3 || (*grid)[1] + (*grid)[3] > height + 1) {
    return "the grid canvas is " + box_text(*grid) + " in a " +
           fmt::format("{}x{}", width, height) + " window";
  }
  // The strip may overlap the grid by at most one pixel. With the grid ending at 860, a strip
  // starting at 859.5 passes and one starting at 858 fails.
  auto tabs = read_box(view.find("tabs"));
  if (!tabs) return std::string("no sheet tab strip");
  // The tab strip sits below the grid, inside the window.
  if ((*tabs)[2] < 1 || (*tabs)[3] < 1 || (*tabs)[1] + 1 < (*grid)[1] + (*grid)[3] ||
      (*tabs)[1] + (*tabs)[3] > height + 1) {
    return "the sheet tab strip is " + box_text(*tabs) + " below a grid of " + box_text(*grid) +
           " in a " + fmt::format("{}x{}", width, height) + " window";
  }
  // The name box shows the selected cell, so this proves that the click reached the grid and that
  // the selection came back to the page.
  const json::Value* selected = view.find("selected");
  if (selected == nullptr || selected->kind() != json::Kind::string ||
      selected->as_string() != "C3") {
    return "a click on C3 selected " +
           (selected != nullptr ? json::to_text(*selected) : std::string("nothing"));
  }
  // The page sets this only when its content policy reports a blocked connection. A fetch that
  // merely failed on the network leaves it false and fails the test.
  const json::Value* refused = view.find("connectRefused");
  if (refused == nullptr || refused->kind() != json::Kind::boolean || !refused->as_bool()) {
    return std::string("the page may connect to plain http addresses");
  }
  return std::nullopt;
}

// Checks three traces of an opened file: its name in the title, the document's binding, and the
// recent list. They can appear at different times, which is why run_self_test repeats the call.
std::optional<std::string> check_window_opened_file(const Path& path, std::string_view title,
                                                    const std::optional<Path>& bound,
                                                    std::span<const std::string> recent_paths) {
  const std::string name = file_name_text(path);
  if (title.find(name) == std::string_view::npos) {
    return "window title " + debug_quoted(title) + " lacks the opened file " + debug_quoted(name);
  }
  if (!bound || *bound != path) {
    return "document bound to " + quoted_optional_path(bound) + ", expected " +
           debug_quoted(path.string());
  }
  // The recent list is compared as text, so the stored path must be spelled exactly as
  // path.string() gives it.
  if (std::find(recent_paths.begin(), recent_paths.end(), path.string()) == recent_paths.end()) {
    return path.string() + " is not on the recent list " + debug_list(recent_paths);
  }
  return std::nullopt;
}

// Checks the report from the outside in, so that the message names the earliest thing that broke:
// script error, ping, document state, title, then layout. On success the result is the ping reply
// and the title joined by a bar.
std::expected<std::string, std::string> check_page_report(std::string_view product,
                                                          std::string_view version,
                                                          std::string_view title,
                                                          const Report& report) {
  if (report.error) return std::unexpected("page script: " + *report.error);
  if (!report.ping) return std::unexpected(std::string("no ping reply"));
  const std::string expected = std::string(product) + " " + std::string(version);
  if (*report.ping != expected) {
    return std::unexpected("ping answered " + debug_quoted(*report.ping) + ", expected " +
                           debug_quoted(expected));
  }
  if (!report.reply) return std::unexpected(std::string("no dispatch reply"));
  auto reply = json::parse(*report.reply);
  if (!reply) return std::unexpected("dispatch reply is not JSON: " + reply.error().text());
  // The lookup is made only on an object. Any other reply leaves ok null and is printed whole as a
  // failed dispatch.
  const json::Value* ok =
      reply->root().kind() == json::Kind::object ? reply->root().find("ok") : nullptr;
  if (ok == nullptr) return std::unexpected("dispatch failed: " + json::to_text(reply->root()));
  const json::Value* dirty = ok->kind() == json::Kind::object ? ok->find("dirty") : nullptr;
  // The dirty flag must be present and false: looking at or clicking in a document must not mark
  // it as changed.
  if (dirty == nullptr || dirty->kind() != json::Kind::boolean || dirty->as_bool()) {
    return std::unexpected("unexpected documentState: " + json::to_text(*ok));
  }
  if (title.find(product) == std::string_view::npos) {
    return std::unexpected("window title " + debug_quoted(title) + " lacks " +
                           debug_quoted(product));
  }
  if (!report.view) return std::unexpected(std::string("no view report"));
  if (auto failure = check_page_view(*report.view))
    return std::unexpected("page view: " + *failure);
  return *report.ping + " | " + std::string(title);
}

// Finds the window whose document is bound to the path and also requires the file name in its
// title. A file that is only pending does not count, because current_file() gives the bound one.
std::expected<std::string, std::string> window_holding(Shell& shell, const Path& path) {
  const std::string name = file_name_text(path);
  for (const std::string& label : shell.document_windows()) {
    auto entry = shell.docs().lookup_entry(label);
    // An unbound document gives an empty optional, which never equals a path, so new windows are
    // passed over.
    if (!entry || entry->current_file() != path) continue;
    std::string title = title_of(shell, label);
    if (title.find(name) == std::string::npos) {
      return std::unexpected("window " + label + " has title " + debug_quoted(title) +
                             ", expected " + debug_quoted(name));
    }
    return label;
  }
  return std::unexpected("no window holds " + path.string());
}

// Each stage runs only while report.error is empty and stores its own failure there, so the first
// problem is the one reported. finish_self_test is reached either way and ends the process.
void run_self_test(Shell& shell, const std::string& label, Report report) {
  if (!shell.smoke().enabled) return;
  Host& host = shell.host();
  const std::vector<Path>& documents = shell.smoke().launch_paths;
  if (environment(kSmokePdfVariable) && !report.error) {
    if (auto pdf = export_pdf(); !pdf) report.error = "PDF: " + pdf.error().text();
  }
  if (!report.error) {
    // Two outcomes fail here: the host could not make the check, or it could and the web view's
    // own menu appeared.
    auto menu = host.right_click_shows_menu(label);
    if (!menu) {
      report.error = "right-click: " + menu.error();
    } else if (*menu) {
      report.error = std::string("a right-click showed the web view's own menu");
    }
  }
  if (!documents.empty() && !report.error) {
    std::optional<std::string> failure;
    for (int attempt = 0; attempt <= kWindowAttempts; ++attempt) {
      if (attempt > 0) host.pause(kPollInterval);
      std::vector<std::string> recent = recent_paths(shell);
      // entry_for_label creates a missing entry, so the pointer can be used without a null test;
      // lookup_entry would need one.
      auto entry = shell.docs().entry_for_label(label);
      failure = check_window_opened_file(documents[0], title_of(shell, label),
                                         entry->current_file(), recent);
      if (!failure) break;
    }
    if (failure) report.error = "open with a file: " + *failure;
  }
  // check_windows reads the first two documents by index, so it must not run with fewer.
  if (documents.size() >= 2 && !report.error) {
    if (auto failure = check_windows(shell, documents)) {
      report.error = "one window per document: " + *failure;
    }
  }
  finish_self_test(shell, title_of(shell, label), report);
}

// Prints the failure, writes it to the report file and exits with the given code. It needs only
// the host, so the watchdog can use it without a shell.
void fail_self_test(Host& host, int code, std::string_view message) {
  std::string line = "smoke: FAIL " + std::string(message);
  std::cerr << line << std::endl;
  std::cout.flush();
  write_smoke_report(line);
  host.exit(code);
}

// The thread is detached and holds the host by reference, so the host must live until the process
// ends. A test that finishes in time exits the process, and the sleeping thread goes with it.
void start_self_test_watchdog(Host& host) {
  std::thread([&host] {
    std::this_thread::sleep_for(kWatchdog);
    fail_self_test(host, 2, "no report within " + std::to_string(kWatchdog.count()) + " s");
  }).detach();
}

}  // namespace norva::desktop
