/*
 * Exercises the window registry, the file binding of a single document entry, and the quit
 * sequence that asks guarded windows one at a time. The registry tests reach entries by label and
 * change them through the returned pointer, then read the effect back from the registry. The
 * binding tests apply request outcomes to a fresh entry per row, first through update_binding
 * directly and then through update_file_binding, which works from the request and reply texts.
 * Each quit test starts with begin_quit and moves on through remove_window or cancel_quit.
 */
#include "norva/desktop/registry.hpp"

#include "norva/desktop/binding.hpp"

#include <gtest/gtest.h>

namespace norva::desktop {
namespace {

TEST(Registry, EntriesAndFocusOrder) {
  Docs docs;
  auto first = docs.entry_for_label("doc-3");
  EXPECT_EQ(docs.entry_for_label("doc-3"), first);
  docs.entry_for_label("main");
  docs.entry_for_label("doc-");  // gets an entry, never a place in the focus order
  docs.focus_label("doc-");
  // Three labels have entries by now, but only doc-3 and main count as windows. The list puts main
  // first although doc-3 was created earlier.
  ASSERT_EQ(docs.window_infos().size(), 2u);
  EXPECT_EQ(docs.window_infos()[0].label, "main");
  docs.focus_label("main");
  docs.focus_label("doc-1");
  docs.focus_label("main");
  EXPECT_EQ(docs.most_recent_label(), "main");
  EXPECT_NE(docs.lookup_entry("doc-"), nullptr);
  // A lookup of an unknown label yields null, unlike entry_for_label, which creates the entry.
  EXPECT_EQ(docs.lookup_entry("doc-9"), nullptr);
}

TEST(Registry, RemovingAWindowForgetsItsRecoveryIds) {
  Docs docs;
  docs.entry_for_label("main");
  docs.entry_for_label("doc-2");
  docs.bind_recovery_id("a", "doc-2");
  docs.bind_recovery_id("b", "main");
  EXPECT_EQ(docs.recovery_ids_of_other_windows("main"), std::vector<std::string>{"a"});
  // An id belongs to one window at a time: binding "a" again moves it from doc-2 to main, so main
  // no longer sees it as another window's.
  docs.bind_recovery_id("a", "main");
  EXPECT_TRUE(docs.recovery_ids_of_other_windows("main").empty());
  docs.bind_recovery_id("c", "doc-2");
  docs.remove_window("doc-2");
  EXPECT_TRUE(docs.recovery_ids_of_other_windows("main").empty());
  EXPECT_EQ(docs.lookup_entry("doc-2"), nullptr);
}

TEST(Registry, WindowLabels) {
  Docs docs;
  std::vector<std::string> open;
  EXPECT_EQ(docs.next_window_label(open), "main");
  open = {"main"};
  EXPECT_EQ(docs.next_window_label(open), "doc-1");
  open = {"main", "doc-1", "doc-2"};
  EXPECT_EQ(docs.next_window_label(open), "doc-3");
  // Having no open windows does not bring "main" back once it has been handed out, and numbers
  // keep rising: after doc-3 comes doc-4, so a closed window's label is not given to a new one.
  open = {};
  EXPECT_EQ(docs.next_window_label(open), "doc-4");
}

TEST(Registry, WindowInfos) {
  Docs docs;
  auto entry = docs.entry_for_label("main");
  EXPECT_EQ(docs.window_infos()[0], (WindowInfo{"main", std::nullopt, true}));
  // Queued launch paths already make the window not free, and the reported path is /a.xlsx even
  // though /x.pdf is ahead of it in the queue.
  entry->queue_launch_paths({"/x.pdf", "/a.xlsx"});
  EXPECT_EQ(docs.window_infos()[0], (WindowInfo{"main", Path("/a.xlsx"), false}));
  entry->take_launch_queue();
  // With the queue emptied, the close guard alone is enough to keep the window from being free.
  entry->close_guard = true;
  EXPECT_FALSE(docs.window_infos()[0].free);
  entry->close_guard = false;
  entry->set_session_file("/b.xlsx");
  EXPECT_EQ(docs.window_infos()[0], (WindowInfo{"main", Path("/b.xlsx"), false}));
}

TEST(Registry, LaunchPathsWaitForSetUp) {
  Docs docs;
  EXPECT_FALSE(docs.hold_or_release_launch_paths({"/a.xlsx"}).has_value());
  EXPECT_FALSE(docs.hold_or_release_launch_paths({"/b.xlsx"}).has_value());
  // Releasing returns the held paths in arrival order and ends the holding, so the next call hands
  // its paths straight back instead of returning nullopt.
  EXPECT_EQ(docs.release_deferred_launch_paths(), (std::vector<Path>{"/a.xlsx", "/b.xlsx"}));
  EXPECT_EQ(docs.hold_or_release_launch_paths({"/c.xlsx"}), std::vector<Path>{"/c.xlsx"});
  auto entry = docs.entry_for_label("main");
  EXPECT_TRUE(entry->queue_launch_paths({"/a.xlsx", "/a.xlsx"}));
  // A path already waiting is not queued twice, whether repeated within one call or in a later
  // one; a call that adds nothing returns false, and three mentions of /a.xlsx leave one item.
  EXPECT_FALSE(entry->queue_launch_paths({"/a.xlsx"}));
  EXPECT_EQ(entry->take_launch_queue().size(), 1u);
}

TEST(Binding, RequestOutcomes) {
  struct Case {
    std::string type;
    bool succeeded;
    FileBinding before;
    FileBinding after;
  };
  const Path a = "/a.xlsx", b = "/b.xlsx";
  // Bindings read as current file, pending file, used. A successful openXlsx turns the pending
  // path into the current one, so {a, b} becomes {b, none}; with nothing pending, the old current
  // file is still dropped. The type is matched with case, so "OpenXlsx" changes nothing.
  const Case cases[] = {
      {"openXlsx", true, {a, b, false}, {b, std::nullopt, true}},
      {"openXlsx", true, {a, std::nullopt, false}, {std::nullopt, std::nullopt, true}},
      {"openText", true, {a, b, false}, {std::nullopt, std::nullopt, true}},
      {"restoreRecovery", true, {a, std::nullopt, false}, {std::nullopt, std::nullopt, true}},
      {"loadSnapshotJson", true, {a, b, false}, {std::nullopt, std::nullopt, true}},
      {"newDocument", true, {a, b, true}, {std::nullopt, std::nullopt, false}},
      {"markSaved", true, {a, b, true}, {a, b, true}},
      {"saveXlsx", true, {a, std::nullopt, true}, {a, std::nullopt, true}},
      {"OpenXlsx", true, {a, b, true}, {a, b, true}},
      // A failed replacement keeps the document and its current file but drops the pending path,
      // which no longer names what the window is about to hold.
      {"openXlsx", false, {a, b, true}, {a, std::nullopt, true}},
      {"openText", false, {std::nullopt, b, false}, {std::nullopt, std::nullopt, false}},
      {"apply", false, {a, b, true}, {a, b, true}},
  };
  for (const auto& c : cases) {
    DocEntry entry;
    // This must come before the paths are set, since a successful replacement drops or moves the
    // ones already there.
    if (c.before.used) entry.update_binding(Replacement::replaced, true);
    if (c.before.current) entry.bind_saved_file(*c.before.current);
    if (c.before.pending) entry.set_session_file(*c.before.pending);
    // Stops the test if the setters did not produce the intended start state, as the outcome below
    // would then prove nothing.
    ASSERT_EQ(entry.binding(), c.before) << c.type;
    entry.update_binding(replacement_of(c.type), c.succeeded);
    EXPECT_EQ(entry.binding(), c.after) << c.type << " " << c.succeeded;
  }
}

// Quit: windows given as (label, guarded); events in order; the labels asked after each.
TEST(Quit, StateMachine) {
  Docs docs;
  docs.entry_for_label("doc-1");
  docs.entry_for_label("main");
  docs.focus_label("doc-1");
  docs.focus_label("main");
  // doc-2 has no guard, so it is returned at once and not asked. Of the guarded windows, main was
  // focused last and is asked before doc-1, although doc-1 is listed first.
  auto [unguarded, first] =
      docs.begin_quit({{"doc-1", true}, {"main", true}, {"doc-2", false}, {"doc-3", true}});
  EXPECT_EQ(unguarded, std::vector<std::string>{"doc-2"});
  EXPECT_EQ(first, "main");
  EXPECT_TRUE(docs.quitting());
  // A queued window destroyed by other means only leaves the queue.
  EXPECT_EQ(docs.remove_window("doc-3"), QuitStep{});
  EXPECT_EQ(docs.asking(), "main");
  // Cancelling from a window that is not asked changes nothing.
  docs.cancel_quit("doc-1");
  EXPECT_TRUE(docs.quitting());
  EXPECT_EQ(docs.remove_window("main"), (QuitStep{QuitStep::Kind::ask, "doc-1"}));
  // The quit completes here because doc-3 has already left the queue; doc-2 was never removed,
  // which shows that unguarded windows are not waited for.
  EXPECT_EQ(docs.remove_window("doc-1"), (QuitStep{QuitStep::Kind::complete, {}}));
}

TEST(Quit, CancelEndsTheQuit) {
  Docs docs;
  auto [unguarded, first] = docs.begin_quit({{"main", true}, {"doc-1", true}});
  EXPECT_TRUE(unguarded.empty());
  EXPECT_EQ(first, "main");
  docs.cancel_quit("main");
  EXPECT_FALSE(docs.quitting());
  EXPECT_EQ(docs.asking(), std::nullopt);
  // A later close of that window no longer continues a quit.
  EXPECT_EQ(docs.remove_window("main"), QuitStep{});
  // A new quit can begin after a cancelled one; with no guarded window there is nobody to ask.
  auto none = docs.begin_quit({{"doc-1", false}});
  EXPECT_EQ(none.second, std::nullopt);
}

TEST(Binding, RequestTexts) {
  const Path a = "/a.xlsx", b = "/b.xlsx";
  struct Case {
    std::string request;
    std::string reply;
    FileBinding after;
  };
  const std::string ok = R"({"ok":{"type":"opened"}})";
  // The type is found at any position in an object or as the first element of an array. Trailing
  // text, a type that is not a string, or a repeated type key leaves the binding untouched, even
  // with an ok reply. For the reply, the opening {"ok" with its closing quote is enough to count
  // as success; cut one character shorter, it counts as failure and only the pending path is lost.
  const Case cases[] = {
      {R"({"bytesBase64":"","name":"b.xlsx","type":"openXlsx"})", ok, {b, std::nullopt, true}},
      {R"( ["openXlsx"] )", ok, {b, std::nullopt, true}},
      {R"({"command":{},"type":"newDocument"})", ok, {std::nullopt, std::nullopt, false}},
      {R"({"type":"openXlsx"} x)", ok, {a, b, true}},
      {R"({"type":1})", ok, {a, b, true}},
      {R"({"type":"openXlsx","type":"openXlsx"})", ok, {a, b, true}},
      {R"({"type":"openXlsx"})", R"({"ok")", {b, std::nullopt, true}},
      {R"({"type":"openXlsx"})", R"({"ok)", {a, std::nullopt, true}},
      {R"({"type":"openXlsx"})", R"({"err":{"code":"bad_request"}})", {a, std::nullopt, true}},
      {R"({"type":"undo"})", R"({"err":{}})", {a, b, true}},
  };
  for (const auto& c : cases) {
    DocEntry entry;
    // Every row starts from {a, b, used}, so a row expecting exactly that means the request had no
    // effect.
    entry.update_binding(Replacement::replaced, true);
    entry.bind_saved_file(a);
    entry.set_session_file(b);
    update_file_binding(entry, c.request, c.reply);
    EXPECT_EQ(entry.binding(), c.after) << c.request << " " << c.reply;
  }
}

}  // namespace
}  // namespace norva::desktop
