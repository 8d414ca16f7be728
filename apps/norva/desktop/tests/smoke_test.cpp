#include "norva/desktop/smoke.hpp"

#include <gtest/gtest.h>

#include "scripted_host.hpp"

namespace norva::desktop {
namespace {

TEST(SelfTest, PageReport) {
  struct Case {
    Report report;
    std::string title;
    std::expected<std::string, std::string> outcome;
  };
  const std::string ping = "Velmora Norva 3.14159.0";
  const std::string clean = R"({"ok":{"type":"documentState","revision":0,"dirty":false}})";
  const Case cases[] = {
      {{ping, clean, std::nullopt}, "a.xlsx - Velmora Norva", ping + " | a.xlsx - Velmora Norva"},
      {{std::nullopt, std::nullopt, "boom"}, "", std::unexpected("page script: boom")},
      {{std::nullopt, clean, std::nullopt}, "", std::unexpected("no ping reply")},
      {{"Velmora \"N\"", clean, std::nullopt},
       "",
       std::unexpected(R"(ping answered "Velmora \"N\"", expected "Velmora Norva 3.14159.0")")},
      {{ping, std::nullopt, std::nullopt}, "", std::unexpected("no dispatch reply")},
      {{ping, "{", std::nullopt},
       "",
       std::unexpected(
           "dispatch reply is not JSON: EOF while parsing an object at line 1 column 1")},
      {{ping, R"({"err":{"code":"bad_request"}})", std::nullopt},
       "",
       std::unexpected(R"(dispatch failed: {"err":{"code":"bad_request"}})")},
      {{ping, R"({"ok":{"dirty":true}})", std::nullopt},
       "",
       std::unexpected(R"(unexpected documentState: {"dirty":true})")},
      {{ping, clean, std::nullopt},
       "Untitled",
       std::unexpected(R"(window title "Untitled" lacks "Velmora Norva")")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_page_report("Velmora Norva", "3.14159.0", c.title, c.report), c.outcome);
  }
}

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
  EXPECT_EQ(debug_quoted("a\\b\n\x01"), R"("a\\b\n\u{1}")");
}

TEST(SelfTest, RunsOnlyWhenEnabledAndEndsTheProcess) {
  testing::ScriptedHost host;
  host.open("main");
  Shell quiet(host, std::vector<std::string>{"velmora-norva"}, "/");
  run_self_test(quiet, "main", {"Velmora Norva 3.14159.0", std::nullopt, std::nullopt});
  EXPECT_EQ(host.exit_code, std::nullopt);

  Shell shell(host, std::vector<std::string>{"velmora-norva", "--smoke"}, "/");
  run_self_test(shell, "main", {std::nullopt, std::nullopt, "the UI did not render within 60 s"});
  EXPECT_EQ(host.exit_code, 1);
  host.exit_code.reset();
  run_self_test(
      shell, "main",
      {"Velmora Norva 3.14159.0",
       R"({"ok":{"type":"documentState","dirty":false,"revision":0,"name":null}})", std::nullopt});
  EXPECT_EQ(host.exit_code, 0);
}

TEST(SelfTest, ScriptReportsThroughTheShell) {
  std::string script = self_test_script();
  EXPECT_NE(script.find("__VELMORA_SHELL__"), std::string::npos);
  EXPECT_NE(script.find("'documentState'"), std::string::npos);
}

}  // namespace
}  // namespace norva::desktop
