/*
 * Runs a Shell over the scripted host, with files in a temporary directory, and checks which
 * window receives a document, when a window may close and when the process exits. The tests play
 * the platform's part: they take a window away on the host and then report it to the shell as
 * destroyed. Outcomes are read on two sides, from the shell's document entries with their launch
 * queues and close guards, and from the host's events, destroyed labels and exit code. The free
 * functions for arguments, file URLs, extensions and routing are called directly, without a shell.
 */
#include "norva/desktop/shell.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "norva/desktop/stores.hpp"
#include "scripted_host.hpp"

namespace norva::desktop {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedHost;
using Kind = RouteStep::Kind;

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run in parallel out of each other's files.
    dir_ = fs::temp_directory_path() /
           ("norva-shell-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids come round again, so a run that ended before TearDown may have left files under
    // the same name.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Makes the parent directories too, so a name like "sub/b.csv" works. The single byte is no real
  // workbook; the tests need the path to exist, not its content to load.
  Path touch(const std::string& name) {
    Path path = dir_ / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
    return path;
  }
  // Brings up a shell with one window, "main", that holds no document. The window is opened on the
  // host first, then its entry is made and focused, so it is the most recent window when a test
  // begins. The reference is good until the next start, which replaces the shell.
  Shell& start(std::vector<std::string> arguments = {"velmora-norva"}) {
    host_.open("main");
    shell_.emplace(host_, arguments, dir_);
    shell_->finish_setup(dir_ / "data");
    shell_->docs().entry_for_label("main");
    shell_->docs().focus_label("main");
    return *shell_;
  }

  Path dir_;
  // Must stay declared before shell_: members are destroyed in reverse order, and the shell works
  // on this host by reference.
  ScriptedHost host_;
  std::optional<Shell> shell_;
};

// Of the eight arguments two survive: the program name, the switches, the empty one, the missing
// file and the directory with a document's extension are passed over. Relative names resolve
// against the given directory. A switch must match exactly, and the first argument is not looked
// at, so "--smoke" alone requests nothing.
TEST_F(ShellTest, LaunchArguments) {
  Path a = touch("a.xlsx");
  Path sub = touch("sub/b.csv");
  fs::create_directories(dir_ / "folder.xlsx");
  std::vector<std::string> arguments = {
      "velmora-norva",          "-x",     "", "a.xlsx", "missing.xlsx", "folder.xlsx",
      "file://" + sub.string(), "--smoke"};
  EXPECT_EQ(launch_paths_from_arguments(arguments, dir_), (std::vector<Path>{a, sub}));
  EXPECT_TRUE(switch_requested(arguments, kSmokeSwitch));
  EXPECT_FALSE(switch_requested(arguments, kAutomationSwitch));
  EXPECT_FALSE(switch_requested(std::vector<std::string>{"--smoke"}, kSmokeSwitch));
  EXPECT_FALSE(
      switch_requested(std::vector<std::string>{"x", "--SMOKE", "--smoke=1"}, kSmokeSwitch));
}

// The slash before a drive letter is dropped, and escapes are decoded to bytes that must form
// UTF-8: %e2%82%ac gives the euro sign, while a lone %ff gives no path. Of hosts, an empty one and
// localhost are taken. The scheme is accepted as "file" or "FILE", but not as "File".
TEST(FileUrls, Forms) {
  struct Case {
    std::string argument;
    std::optional<Path> path;
  };
  const Case cases[] = {
      {"file:///C:/My%20Data/a.xlsx", Path("C:/My Data/a.xlsx")},
      {"file://localhost/C:/a.xlsx", Path("C:/a.xlsx")},
      {"FILE:///home/u/b%2fc.csv", Path("/home/u/b/c.csv")},
      {"file:///tmp/%e2%82%ac.xlsx", Path("/tmp/\xE2\x82\xAC.xlsx")},
      {"file://server/share/a.xlsx", std::nullopt},
      {"File:///a.xlsx", std::nullopt},
      {"file:///a%2", std::nullopt},
      {"file:///a%zz", std::nullopt},
      {"file:///%ff.xlsx", std::nullopt},
      {"file://", std::nullopt},
      {"file://localhost", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(path_from_file_url(c.argument), c.path) << c.argument;
}

TEST(Documents, SupportedExtensions) {
  for (const char* name : {"a.xlsx", "A.XLSX", "b.TSV", "c.csv", "d.txt"}) {
    EXPECT_TRUE(is_supported_document(name)) << name;
  }
  // The last extension decides, so "a.xlsx.bak" fails. A leading dot starts a hidden file's name,
  // not an extension, and the stray byte 0xff must give false and not an exception.
  for (const char* name : {"csv", "a.pdf", "a.xlsx.bak", ".xlsx", "a.\xff"}) {
    EXPECT_FALSE(is_supported_document(name)) << name;
  }
}

TEST_F(ShellTest, SameDocumentThroughALink) {
  Path a = touch("a.xlsx");
  fs::create_symlink(a, dir_ / "link.xlsx");
  // The directory has to exist for "sub/../a.xlsx" to resolve on a POSIX system.
  fs::create_directories(dir_ / "sub");
  EXPECT_TRUE(same_document(a, dir_ / "link.xlsx"));
  EXPECT_TRUE(same_document(dir_ / "sub/../a.xlsx", a));
  // Two spellings of a missing file do not match, so the comparison needs a file that is there.
  EXPECT_FALSE(same_document(dir_ / "gone.xlsx", dir_ / "./gone.xlsx"));
}

// Window states × paths → steps.
TEST(Routing, Table) {
  const Path a = "/r/a.xlsx", b = "/r/b.csv", c = "/r/c.tsv";
  // The flag in WindowInfo is true while the window is unused. A receiver is free when that flag
  // is set and it holds no path; it takes one document at most. In the first case "main" takes a,
  // the repeated a yields no step, and b gets a new window, whose label is still empty because
  // routing only plans and creates nothing.
  struct Case {
    std::string name;
    std::vector<WindowInfo> infos;
    std::optional<std::string> receiver;
    std::vector<Path> paths;
    std::vector<RouteStep> steps;
  };
  const Case cases[] = {
      {"free receiver takes one, the rest open new windows",
       {{"main", std::nullopt, true}},
       "main",
       {a, a, b},
       {{a, Kind::calling_window, "main"}, {b, Kind::new_window, {}}}},
      {"an open document brings its window forward",
       {{"main", std::nullopt, true}, {"doc-1", b, false}},
       "main",
       {b, a},
       {{b, Kind::already_open, "doc-1"}, {a, Kind::calling_window, "main"}}},
      {"a used receiver takes nothing",
       {{"main", std::nullopt, false}},
       "main",
       {a},
       {{a, Kind::new_window, {}}}},
      {"a receiver holding a path is not free",
       {{"main", c, true}},
       "main",
       {a, c},
       {{a, Kind::new_window, {}}, {c, Kind::already_open, "main"}}},
      {"no receiver",
       {{"main", std::nullopt, true}},
       std::nullopt,
       {a},
       {{a, Kind::new_window, {}}}},
      {"unknown receiver",
       {{"main", std::nullopt, true}},
       "doc-9",
       {a},
       {{a, Kind::new_window, {}}}},
      {"first holder wins",
       {{"doc-1", a, false}, {"doc-2", a, false}},
       "doc-2",
       {a},
       {{a, Kind::already_open, "doc-1"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(route_launch_documents(c.paths, c.infos, c.receiver), c.steps) << c.name;
  }
}

// a.xlsx is named twice but queued once. The existing PDF gets no window of its own: it joins the
// queue of "main", whose page is to report it, while b.csv goes to doc-1.
TEST_F(ShellTest, CommandLineDocumentsGoToMainAndNewWindows) {
  Path a = touch("a.xlsx"), b = touch("b.csv"), pdf = touch("scan.pdf");
  Shell& shell = start();
  shell.open_command_line_documents(
      std::vector<std::string>{"velmora-norva", "-x", "a.xlsx", "a.xlsx", "b.csv", "scan.pdf"},
      dir_);
  auto main_queue = shell.docs().lookup_entry("main")->take_launch_queue();
  EXPECT_EQ(main_queue, (std::deque<Path>{a, pdf}));
  // One event for the document it takes, one for the files it is to report as unsupported.
  EXPECT_EQ(host_.find("main")->events.size(), 2u);
  ASSERT_NE(host_.find("doc-1"), nullptr);
  EXPECT_EQ(shell.docs().lookup_entry("doc-1")->take_launch_queue(), std::deque<Path>{b});
  // The anchor window lies at 0,0, so the new one is 24 further along each axis.
  EXPECT_EQ(host_.find("doc-1")->placement, (common::LogicalRect{24, 24, 1200, 800}));
  // A new window counts as the most recent at once, without a focus call.
  EXPECT_EQ(shell.docs().most_recent_label(), "doc-1");
}

TEST_F(ShellTest, SecondLaunchRoutesToTheHolder) {
  Path a = touch("a.xlsx");
  Shell& shell = start();
  shell.second_launch(std::vector<std::string>{"other", "a.xlsx"}, dir_);
  ASSERT_EQ(host_.windows.size(), 1u);
  // The page has not taken the file yet: waiting in the queue of "main" is enough to make it the
  // holder, so no second window opens. The absolute path makes the other working directory
  // irrelevant.
  shell.second_launch(std::vector<std::string>{"other", a.string()}, "/");
  EXPECT_EQ(host_.windows.size(), 1u);
  EXPECT_EQ(host_.find("main")->fronted, 2);  // delivered once, brought forward again
  // A launch that names no document still brings the window forward.
  shell.second_launch(std::vector<std::string>{"other", "--flag"}, dir_);
  EXPECT_EQ(host_.find("main")->fronted, 3);
}

TEST_F(ShellTest, DocumentsBeforeSetUpWait) {
  Path a = touch("a.xlsx");
  host_.open("main");
  // Built by hand because start would finish the set-up, and the launch has to arrive before that.
  Shell shell(host_, std::vector<std::string>{"velmora-norva"}, dir_);
  shell.second_launch(std::vector<std::string>{"x", a.string()}, dir_);
  EXPECT_EQ(shell.docs().lookup_entry("main"), nullptr);
  shell.finish_setup(dir_ / "data");
  EXPECT_EQ(shell.docs().lookup_entry("main")->take_launch_queue(), std::deque<Path>{a});
}

TEST_F(ShellTest, OpenRequestRouting) {
  Path a = touch("a.xlsx"), b = touch("b.xlsx");
  Shell& shell = start();
  // True tells the calling window to open the file itself. False means the shell has dealt with
  // the request, by bringing the holder forward or by making a new window.
  EXPECT_TRUE(shell.route_open_request("main", a));
  shell.docs().lookup_entry("main")->set_session_file(a);
  // Another window asks for the file "main" holds: "main" comes forward.
  host_.open("doc-1");
  EXPECT_FALSE(shell.route_open_request("doc-1", a));
  EXPECT_EQ(host_.find("main")->fronted, 1);
  // "main" is no longer free: its request opens a new window.
  EXPECT_FALSE(shell.route_open_request("main", b));
  EXPECT_NE(host_.find("doc-2"), nullptr);
}

TEST_F(ShellTest, FailedWindowCreationLeavesNoEntry) {
  Shell& shell = start();
  host_.create_failure = "no display";
  EXPECT_EQ(shell.create_document_window({"/a.xlsx"}), std::unexpected(std::string("no display")));
  // The entry must go with the failed window, or later documents could be routed to a window that
  // does not exist.
  EXPECT_EQ(shell.docs().lookup_entry("doc-1"), nullptr);
  EXPECT_EQ(shell.docs().window_infos().size(), 1u);
  host_.create_failure.clear();
  ASSERT_TRUE(shell.create_document_window({}).has_value());
  EXPECT_NE(host_.find("doc-2"), nullptr);  // numbers are never handed out twice
}

// A true result holds the close back while the page is asked; false lets it go ahead. Without a
// guard the page is not asked at all, so the single event comes from the second request.
TEST_F(ShellTest, CloseGuard) {
  Shell& shell = start();
  EXPECT_FALSE(shell.handle_window_event("main", WindowEvent::close_requested));
  shell.docs().lookup_entry("main")->close_guard = true;
  EXPECT_TRUE(shell.handle_window_event("main", WindowEvent::close_requested));
  EXPECT_EQ(host_.find("main")->events, std::vector<std::string>{"velmora://close-requested"});
  // A page that stops responding while asked gives up its window.
  shell.handle_window_event("main", WindowEvent::page_unresponsive);
  EXPECT_EQ(host_.find("main"), nullptr);
}

TEST_F(ShellTest, AWindowWithNoneToCascadeFromComesBackAsTheLastOneClosed) {
  Shell& shell = start();
  // An ofstream creates no directories, and the damaged file at the end is written here.
  fs::create_directories(dir_ / "data");
  ASSERT_TRUE(shell.create_document_window({}).has_value());
  EXPECT_EQ(host_.find("doc-1")->restored, std::nullopt);  // cascades from main
  // The host tells each change; what counts is the window that closes last.
  shell.window_placement_changed("main", {1000, 700, false});
  shell.window_placement_changed("main", {1000, 700, true});
  shell.window_placement_changed("doc-1", {900, 650, false});
  shell.window_placement_changed("prompt", {300, 200, false});  // not a document window
  // The order decides the result: doc-1 closes first and leaves 900x650, then "main" closes last
  // and its maximum state at 1000x700 is what remains.
  for (const char* label : {"doc-1", "main"}) {
    host_.destroy(label);
    shell.handle_window_event(label, WindowEvent::destroyed);
  }
  EXPECT_EQ(shell.kept_window_placement(), (common::WindowPlacement{1000, 700, true}));
  ASSERT_TRUE(shell.create_document_window({}).has_value());
  EXPECT_EQ(host_.find("doc-2")->restored, (common::WindowPlacement{1000, 700, true}));
  EXPECT_EQ(load_window_placement(dir_ / "data"), (common::WindowPlacement{1000, 700, true}));

  // A damaged file is no placement; the window opens at the configured size.
  std::ofstream(dir_ / "data" / std::string(kWindowPlacementFileName)) << R"({"width":"wide"})";
  // The value changes as soon as the file does, with no call to the shell between, so the
  // placement is read from disk when asked for and not from a copy in memory.
  EXPECT_EQ(shell.kept_window_placement(), std::nullopt);
}

// A guard needs a living page to answer for it. Once the page of doc-1 is gone its guard no longer
// counts, so quitting destroys that window at once and asks "main" alone. When the page of "main"
// then goes while its answer is awaited, that window is destroyed too, and the quit can finish.
TEST_F(ShellTest, DeadPageNeitherBlocksCloseNorQuit) {
  Shell& shell = start();
  host_.open("doc-1");
  shell.docs().entry_for_label("doc-1")->close_guard = true;
  shell.handle_window_event("doc-1", WindowEvent::page_gone);
  EXPECT_FALSE(shell.handle_window_event("doc-1", WindowEvent::close_requested));
  shell.docs().lookup_entry("main")->close_guard = true;
  shell.quit_application();
  EXPECT_EQ(host_.destroyed, std::vector<std::string>{"doc-1"});
  shell.handle_window_event("doc-1", WindowEvent::destroyed);
  EXPECT_EQ(host_.find("main")->events, std::vector<std::string>{"velmora://close-requested"});
  shell.handle_window_event("main", WindowEvent::page_gone);
  EXPECT_EQ(host_.find("main"), nullptr);
  shell.handle_window_event("main", WindowEvent::destroyed);
  EXPECT_EQ(host_.exit_code, 0);
}

TEST_F(ShellTest, QuitAsksGuardedWindowsInTurn) {
  Shell& shell = start();
  host_.open("doc-1");
  host_.open("doc-2");
  shell.docs().entry_for_label("doc-1")->close_guard = true;
  shell.docs().entry_for_label("doc-2");
  shell.quit_application();
  // Windows without a guard go at once, while the guarded one is asked and brought forward.
  EXPECT_EQ(host_.destroyed, (std::vector<std::string>{"main", "doc-2"}));
  EXPECT_EQ(host_.find("doc-1")->events, std::vector<std::string>{"velmora://close-requested"});
  EXPECT_EQ(host_.find("doc-1")->fronted, 1);
  shell.handle_window_event("main", WindowEvent::destroyed);
  shell.handle_window_event("doc-2", WindowEvent::destroyed);
  // Destroying windows is not enough to exit: the code stays empty until the last window is
  // reported as destroyed.
  EXPECT_FALSE(host_.exit_code);
  // While quitting, a new window from the menu is refused.
  shell.handle_menu_event(kNewWindowMenuId);
  EXPECT_EQ(host_.windows.size(), 1u);
  host_.destroy("doc-1");
  shell.handle_window_event("doc-1", WindowEvent::destroyed);
  EXPECT_EQ(host_.exit_code, 0);
}

TEST_F(ShellTest, CancelledQuit) {
  Shell& shell = start();
  shell.docs().lookup_entry("main")->close_guard = true;
  shell.handle_menu_event(kQuitMenuId);
  // One refusal ends the quit for the whole application, so new windows are allowed again.
  shell.close_cancelled("main");
  EXPECT_FALSE(shell.docs().quitting());
  shell.handle_menu_event(kNewWindowMenuId);
  EXPECT_NE(host_.find("doc-1"), nullptr);
  shell.handle_menu_event("velmora-other");
  // Still "main" and doc-1: an unknown menu id changes nothing.
  EXPECT_EQ(host_.windows.size(), 2u);
}

TEST_F(ShellTest, DroppedFiles) {
  Path a = touch("a.xlsx");
  Shell& shell = start();
  // The label has the prefix but no number, so it does not name a document window, although the
  // host has it open. The drop is ignored and not passed on to "main".
  host_.open("doc-");
  shell.files_dropped("doc-", {a});
  EXPECT_TRUE(shell.docs().lookup_entry("main")->launch_queue_empty());
  shell.files_dropped("main", {a});
  EXPECT_FALSE(shell.docs().lookup_entry("main")->launch_queue_empty());
}

// A window made for a document that failed to open goes, and the window the user asked from
// shows the message; a window the user has worked in, their own new one, or the last one stays.
TEST_F(ShellTest, AWindowMadeForAFailedDocumentGoesAndItsOpenerTellsWhy) {
  Path bad = touch("bad.xlsx");
  Shell& shell = start();
  ASSERT_TRUE(shell.create_document_window({bad}));
  ASSERT_NE(host_.find("doc-1"), nullptr);
  shell.docs().focus_label("doc-1");
  // Going back to "main" leaves doc-1 as a window the user is not working in, which it must be to
  // be dropped.
  shell.docs().focus_label("main");
  ASSERT_TRUE(shell.create_document_window({}));
  shell.docs().focus_label("main");

  EXPECT_FALSE(shell.drop_failed_window("main", "m")) << "the window the user works in";
  EXPECT_FALSE(shell.drop_failed_window("doc-2", "m")) << "the user's own new window";
  // The guard stands for unsaved work; the same window can be dropped once it is cleared.
  shell.docs().lookup_entry("doc-1")->close_guard = true;
  EXPECT_FALSE(shell.drop_failed_window("doc-1", "m")) << "edited meanwhile";
  shell.docs().lookup_entry("doc-1")->close_guard = false;
  EXPECT_TRUE(host_.destroyed.empty());

  EXPECT_TRUE(shell.drop_failed_window("doc-1", "\"bad.xlsx\" could not be opened"));
  EXPECT_EQ(host_.destroyed, std::vector<std::string>{"doc-1"});
  EXPECT_EQ(host_.find("main")->events, std::vector<std::string>{"velmora://open-failed"});
  // The message travels as JSON, so the quotes around the file name must arrive escaped.
  EXPECT_EQ(host_.find("main")->payloads,
            std::vector<std::string>{R"({"message":"\"bad.xlsx\" could not be opened"})"});
  EXPECT_EQ(host_.find("main")->fronted, 1);

  // Alone, the window stays and shows the message itself.
  host_.destroy("main");
  shell.handle_window_event("main", WindowEvent::destroyed);
  host_.destroy("doc-2");
  shell.handle_window_event("doc-2", WindowEvent::destroyed);
  ASSERT_TRUE(shell.create_document_window({bad}));
  // The label comes from the host's last record, so the test does not depend on how many numbers
  // have been used.
  EXPECT_FALSE(shell.drop_failed_window(host_.windows.back().label, "m"));
}

// The document of a closed window is destroyed, not kept by the shell, whatever it held.
TEST_F(ShellTest, AClosedWindowsDocumentIsDestroyed) {
  Shell& shell = start();
  host_.open("doc-1");
  // A weak pointer watches the entry without keeping it alive. Storing the result as a shared
  // pointer would make the expiry check fail whatever the shell did.
  std::weak_ptr<DocEntry> entry = shell.docs().entry_for_label("doc-1");
  host_.destroy("doc-1");
  shell.handle_window_event("doc-1", WindowEvent::destroyed);
  EXPECT_TRUE(entry.expired());
  EXPECT_EQ(shell.docs().lookup_entry("doc-1"), nullptr);
}

TEST_F(ShellTest, OnlyTheClipboardIsGrantedAndOnlyToDocumentWindows) {
  Shell& shell = start();
  EXPECT_TRUE(shell.permission_granted("main", PermissionRequest::clipboard));
  EXPECT_FALSE(shell.permission_granted("main", PermissionRequest::other));
  // The label is well formed, but no such window exists, so the form of a label alone earns no
  // permission.
  EXPECT_FALSE(shell.permission_granted("doc-9", PermissionRequest::clipboard));
}

}  // namespace
}  // namespace norva::desktop
