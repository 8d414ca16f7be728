/*
 * Tests the self-test that judges a report from the page and ends the process with 0 or 1. The
 * checks are first called on their own, from the page's layout up to the whole report and the
 * opened file, with the exact fault text expected. Then run_self_test joins them over a scripted
 * host, whose exit only records the code, so several runs fit in one test.
 */
#include "norva/desktop/smoke.hpp"

#include <gtest/gtest.h>

#include "scripted_host.hpp"

namespace norva::desktop {
namespace {

// What the page reports of a window laid out as its stylesheet says.
constexpr std::string_view kGoodView =
    R"({"rules":412,"viewport":[1200,800],"grid":[0,96,1200,656],"tabs":[0,752,1100,24],)"
    R"("selected":"C3","connectRefused":true})";

// Rectangles are x, y, width, height. In the good view the grid ends at 96 + 656 = 752, where the
// tab strip begins, and the strip ends at 776, inside the 800 high window.
TEST(SelfTest, PageViewShowsWhatAUserSees) {
  struct Case {
    std::string view;
    std::optional<std::string> fault;
  };
  // The first fault found is the one reported: the view with no rules lacks a grid as well, but
  // only the stylesheet is named. The two bad tab strips fail at opposite ends: 760 + 60 = 820
  // runs past the window, and a top of 40 lies above the grid's bottom at 752.
  const Case cases[] = {
      {std::string(kGoodView), std::nullopt},
      {"[]", "the page's view report is not a JSON object"},
      {R"({"rules":0,"viewport":[1200,800]})", "the page's stylesheet has no rules"},
      {R"({"rules":3,"viewport":[0,0]})", "no viewport size"},
      {R"({"rules":3,"viewport":[1200,800],"grid":null})", "no grid canvas"},
      // An unstyled page: the canvas at its default size, the page running past the window.
      {R"({"rules":3,"viewport":[1200,800],"grid":[8,60,300,150],"tabs":[8,900,1184,20]})",
       "the grid canvas is 300x150 at 8,60 in a 1200x800 window"},
      {R"({"rules":3,"viewport":[1200,800],"grid":[0,96,1200,656],"tabs":[0,760,1100,60]})",
       "the sheet tab strip is 1100x60 at 0,760 below a grid of 1200x656 at 0,96 in a 1200x800 "
       "window"},
      {R"({"rules":3,"viewport":[1200,800],"grid":[0,96,1200,656],"tabs":[0,40,1100,24]})",
       "the sheet tab strip is 1100x24 at 0,40 below a grid of 1200x656 at 0,96 in a 1200x800 "
       "window"},
      {R"({"rules":3,"viewport":[1200,800],"grid":[0,96,1200,656],"tabs":[0,752,1100,24],)"
       R"("selected":"A1","connectRefused":true})",
       R"(a click on C3 selected "A1")"},
      {R"({"rules":3,"viewport":[1200,800],"grid":[0,96,1200,656],"tabs":[0,752,1100,24],)"
       R"("selected":"C3","connectRefused":false})",
       "the page may connect to plain http addresses"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(check_page_view(c.view), c.fault) << c.view;
}

TEST(SelfTest, PageReport) {
  // A report holds, in order, the ping reply, the dispatch reply, a script error and the view
  // report, each of which may be absent.
  struct Case {
    Report report;
    std::string title;
    std::expected<std::string, std::string> outcome;
  };
  const std::string ping = "Velmora Norva 3.14159.0";
  const std::string clean = R"({"ok":{"type":"documentState","revision":0,"dirty":false}})";
  // Each failing case also fixes the order of the checks. "boom" comes with no ping reply, yet the
  // script error is what is told; the "Untitled" case has no view report, yet the title is named,
  // so the title is checked before the view.
  const Case cases[] = {
      {{ping, clean, std::nullopt, std::string(kGoodView)},
       "a.xlsx - Velmora Norva",
       ping + " | a.xlsx - Velmora Norva"},
      {{ping, clean, std::nullopt, std::nullopt},
       "a.xlsx - Velmora Norva",
       std::unexpected("no view report")},
      {{ping, clean, std::nullopt, R"({"rules":0})"},
       "a.xlsx - Velmora Norva",
       std::unexpected("page view: the page's stylesheet has no rules")},
      {{std::nullopt, std::nullopt, "boom", std::nullopt},
       "",
       std::unexpected("page script: boom")},
      {{std::nullopt, clean, std::nullopt, std::nullopt}, "", std::unexpected("no ping reply")},
      {{"Velmora \"N\"", clean, std::nullopt, std::nullopt},
       "",
       std::unexpected(R"(ping answered "Velmora \"N\"", expected "Velmora Norva 3.14159.0")")},
      {{ping, std::nullopt, std::nullopt, std::nullopt}, "", std::unexpected("no dispatch reply")},
      {{ping, "{", std::nullopt, std::nullopt},
       "",
       std::unexpected(
           "dispatch reply is not JSON: EOF while parsing an object at line 1 column 1")},
      {{ping, R"({"err":{"code":"bad_request"}})", std::nullopt, std::nullopt},
       "",
       std::unexpected(R"(dispatch failed: {"err":{"code":"bad_request"}})")},
      {{ping, R"({"ok":{"dirty":true}})", std::nullopt, std::nullopt},
       "",
       std::unexpected(R"(unexpected documentState: {"dirty":true})")},
      {{ping, clean, std::nullopt, std::nullopt},
       "Untitled",
       std::unexpected(R"(window title "Untitled" lacks "Velmora Norva")")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_page_report("Velmora Norva", "3.14159.0", c.title, c.report), c.outcome);
  }
}

// Title, bound document and recent list are checked in that order. Each call puts right what the
// one before failed on, until the last has no fault. The title need only contain the file name,
// while the other two are compared by full path.
TEST(SelfTest, OpenedFileChecks) {
  const Path path = "/w/a.xlsx";
  const std::vector<std::string> recent = {"/w/b.xlsx"};
  EXPECT_EQ(check_window_opened_file(path, "Velmora Norva", path, recent),
            R"(window title "Velmora Norva" lacks the opened file "a.xlsx")");
  EXPECT_EQ(check_window_opened_file(path, "a.xlsx", std::nullopt, recent),
            R"(document bound to None, expected "/w/a.xlsx")");
  EXPECT_EQ(check_window_opened_file(path, "a.xlsx", Path("/w/c.xlsx"), recent),
            R"(document bound to Some("/w/c.xlsx"), expected "/w/a.xlsx")");
  EXPECT_EQ(check_window_opened_file(path, "a.xlsx", path, recent),
            R"(/w/a.xlsx is not on the recent list ["/w/b.xlsx"])");
  EXPECT_EQ(check_window_opened_file(path, "a.xlsx", path, std::vector<std::string>{"/w/a.xlsx"}),
            std::nullopt);
}

TEST(SelfTest, RunsOnlyWhenEnabledAndEndsTheProcess) {
  // Declared first so that it outlives both shells, which share it and its exit code.
  testing::ScriptedHost host;
  host.open("main");
  // Without the switch a report has no effect, even one as incomplete as this, so a normal start
  // cannot be ended by it.
  Shell quiet(host, std::vector<std::string>{"velmora-norva"}, "/");
  run_self_test(quiet, "main",
                {"Velmora Norva 3.14159.0", std::nullopt, std::nullopt, std::nullopt});
  EXPECT_EQ(host.exit_code, std::nullopt);

  Shell shell(host, std::vector<std::string>{"velmora-norva", "--smoke"}, "/");
  run_self_test(shell, "main",
                {std::nullopt, std::nullopt, "the UI did not render within 60 s", std::nullopt});
  EXPECT_EQ(host.exit_code, 1);
  // Cleared so that the code of the earlier run cannot pass for the result of the next.
  host.exit_code.reset();
  // The reply has its keys in another order than in the test above and carries an extra name, and
  // still passes: it is judged as JSON, not as text.
  run_self_test(shell, "main",
                {"Velmora Norva 3.14159.0",
                 R"({"ok":{"type":"documentState","dirty":false,"revision":0,"name":null}})",
                 std::nullopt, std::string(kGoodView)});
  EXPECT_EQ(host.exit_code, 0);

  host.exit_code.reset();
  // The report is the same as in the passing run. The web view's own menu on a right-click is
  // alone enough to turn the result into 1.
  host.native_menu = true;
  run_self_test(shell, "main",
                {"Velmora Norva 3.14159.0",
                 R"({"ok":{"type":"documentState","dirty":false,"revision":0,"name":null}})",
                 std::nullopt, std::string(kGoodView)});
  EXPECT_EQ(host.exit_code, 1);
}

// Looks for two names in the script's text without running it: the shell object it reports through
// and the reply type that the dispatch check expects.
TEST(SelfTest, ScriptReportsThroughTheShell) {
  std::string script = self_test_script(false);
  EXPECT_NE(script.find("__VELMORA_SHELL__"), std::string::npos);
  EXPECT_NE(script.find("'documentState'"), std::string::npos);
}

}  // namespace
}  // namespace norva::desktop
