/*
 * Checks which links a new-window request may pass to the system handler. A temporary folder
 * supplies real files, because the outcome for a file URI depends on what is on disk as well as on
 * its text. Each table row goes through new_window_decision, and the folder is removed at the end.
 */
#include "norva/desktop/links.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace norva::desktop {
namespace {

namespace fs = std::filesystem;

TEST(NewWindowLinks, OnlyListedSchemesAndPlainFilesReachTheSystemHandler) {
  // The process id keeps test processes running at the same time out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("norva-links-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::ofstream(folder / "report.pdf") << "x";
  std::ofstream(folder / "my report.txt") << "x";
  std::ofstream(folder / "run.sh") << "#!/bin/sh\n";
  // A file made by ofstream has no execute bit, so it is added here; add keeps the read and write
  // bits.
  fs::permissions(folder / "run.sh", fs::perms::owner_exec, fs::perm_options::add);
  // The link's own name gives nothing away, so the ignored result depends on looking at its
  // target.
  fs::create_symlink(folder / "run.sh", folder / "link-to-run");
  // The folder path is absolute, so the URI has three slashes and an empty host.
  const std::string base = "file://" + folder.string();

  struct Case {
    std::string uri;
    LinkOpening expected;
  };
  const std::vector<Case> cases = {
      {"https://example.org/a?b=c", LinkOpening::system_handler},
      {"HTTP://example.org", LinkOpening::system_handler},
      {"mailto:ann@example.org?subject=Hi", LinkOpening::system_handler},
      {"ftp://files.example.org/x", LinkOpening::system_handler},
      {"tel:+358401234567", LinkOpening::system_handler},
      {base + "/report.pdf", LinkOpening::system_handler},
      {"FILE://" + folder.string() + "/report.pdf", LinkOpening::system_handler},
      {"file://localhost" + folder.string() + "/my%20report.txt", LinkOpening::system_handler},
      {base + "/run.sh", LinkOpening::ignored},
      {base + "/link-to-run", LinkOpening::ignored},
      {base, LinkOpening::ignored},
      {base + "/missing.pdf", LinkOpening::ignored},
      {"file://otherhost/etc/hosts", LinkOpening::ignored},
      {base + "/report.pdf%00.txt", LinkOpening::ignored},
      {"javascript:alert(1)", LinkOpening::ignored},
      {"data:text/html,<script>x</script>", LinkOpening::ignored},
      {"velmora://localhost/index.html", LinkOpening::ignored},
      {"index.html", LinkOpening::ignored},
      {"//example.org/x", LinkOpening::ignored},
      {"", LinkOpening::ignored},
      {"https://exa\nmple.org", LinkOpening::ignored},
      {"1http://example.org", LinkOpening::ignored},
  };
  for (const Case& c : cases) EXPECT_EQ(new_window_decision(c.uri), c.expected) << c.uri;
  fs::remove_all(folder);
}

}  // namespace
}  // namespace norva::desktop
