/*
 * Checks the file store on a real file system: name rules, error texts, whole-file replacement,
 * cleanup of abandoned temporary files and the private data folder. The fixture gives each test
 * its own path under the temporary directory and removes it afterwards. Several tests bring about
 * real conditions instead of simulating them, such as a child process with a file size limit, the
 * pid of an ended process, or threads saving at once. After a save they look at both the target
 * and any temporary files beside it.
 */
#include "norva/common/session.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "norva/platform/signals.hpp"

namespace norva::common {
namespace {

namespace fs = std::filesystem;

// Neither folder is created in SetUp, so a test can tell whether the store made it. Tests that
// need one beforehand create it themselves.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and the test name together keep tests apart, also when several processes run at
    // once.
    root_ = fs::temp_directory_path() /
            ("norva-store-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    folder_ = root_ / "a" / "data";
  }
  void TearDown() override {
    std::error_code ignored;
    // Gives the owner full access again, in case a test changed it, so that the contents can be
    // deleted. Errors are ignored because some tests leave no folder.
    fs::permissions(folder_, fs::perms::owner_all, ignored);
    fs::remove_all(root_, ignored);
  }
  fs::path root_;
  fs::path folder_;
};

// The temporary files a save of `name` left in `folder`.
std::vector<std::string> temporaries(const fs::path& folder, std::string_view name) {
  std::vector<std::string> found;
  std::error_code ignored;
  // With an error code, a missing folder gives an empty loop instead of an exception, so the
  // result is simply empty.
  for (const auto& entry : fs::directory_iterator(folder, ignored)) {
    std::string file = entry.path().filename().string();
    if (file.starts_with("." + std::string(name)) && file.ends_with(".tmp")) found.push_back(file);
  }
  return found;
}

// A file that cannot be opened reads as an empty string.
std::string content_of(const fs::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The pid of a process that has ended.
pid_t ended_pid() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST(StoreNames, IdsAndNames) {
  struct Case {
    std::string id;
    bool valid;
  };
  // Ids hold 1 to 64 letters, digits, hyphens or underscores. A dot is refused here, though
  // storage names further down may contain one anywhere but at the start.
  const Case ids[] = {{std::string(64, 'a'), true},
                      {std::string(65, 'a'), false},
                      {"", false},
                      {"x.y", false},
                      {"a/b", false},
                      {"A-z_09", true},
                      {"a b", false}};
  for (const auto& c : ids) {
    auto name = validate_store_id(c.id);
    EXPECT_EQ(name.has_value(), c.valid) << c.id;
    if (name) {
      EXPECT_EQ(*name, "recovery-" + c.id + ".json");
    } else {
      EXPECT_EQ(store_error_display(name.error()), "invalid document id " + c.id);
    }
  }
  EXPECT_TRUE(is_valid_storage_name("a..b"));
  EXPECT_TRUE(is_valid_storage_name("recent.json"));
  EXPECT_FALSE(is_valid_storage_name(".hidden"));
  EXPECT_FALSE(is_valid_storage_name(""));
  EXPECT_FALSE(is_valid_storage_name("a/b"));
}

TEST(StoreNames, Messages) {
  // The third field is the detail and shows up only for a corrupt file. With an empty name the
  // message ends in a space.
  EXPECT_EQ(store_error_display({StoreErrorKind::invalid_name, ".hidden", {}}),
            "invalid storage name .hidden");
  EXPECT_EQ(store_error_display({StoreErrorKind::invalid_name, "", {}}), "invalid storage name ");
  EXPECT_EQ(store_error_display({StoreErrorKind::storage, "disk full", {}}),
            "storage error: disk full");
  EXPECT_EQ(store_error_display({StoreErrorKind::corrupt, "recovery-a.json", "EOF"}),
            "corrupt recovery-a.json: EOF");
}

TEST_F(StoreTest, MissingFileReadsAsNothingAndRemoves) {
  // Two layers: the outer result says that reading worked, the inner optional says whether there
  // was a file. Neither reading nor removing may create the folder.
  auto read = read_store_file(folder_, "recent.json");
  ASSERT_TRUE(read.has_value());
  EXPECT_FALSE(read->has_value());
  EXPECT_TRUE(remove_store_file(folder_, "recent.json").has_value());
  EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(StoreTest, WriteCreatesPrivateFolderAndLeavesNoTemporary) {
  ASSERT_TRUE(write_store_file(folder_, "recent.json", "[1]").has_value());
  // The second write goes over an existing file, with shorter content, so leftovers of the first
  // would show.
  ASSERT_TRUE(write_store_file(folder_, "recent.json", "[]").has_value());
  EXPECT_EQ(read_store_file(folder_, "recent.json").value(), std::optional<std::string>("[]"));
  EXPECT_EQ(temporaries(folder_, "recent.json"), std::vector<std::string>{});
  struct stat info {};
  ASSERT_EQ(::stat(folder_.c_str(), &info), 0);
  // The folder mode must be exactly 0700. For the file only the group and other bits are tested,
  // so the owner bits are left open.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((folder_ / "recent.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0077, 0u);
  ASSERT_TRUE(remove_store_file(folder_, "recent.json").has_value());
  EXPECT_FALSE(fs::exists(folder_ / "recent.json"));
}

TEST_F(StoreTest, InvalidNamesTouchNothing) {
  auto written = write_store_file(folder_, ".hidden", "x");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().kind, StoreErrorKind::invalid_name);
  // The name must be checked before the folder is made, otherwise a refused write would leave an
  // empty folder behind.
  EXPECT_FALSE(fs::exists(folder_));
  EXPECT_FALSE(read_store_file(folder_, "").has_value());
  EXPECT_FALSE(remove_store_file(folder_, "a/b").has_value());
}

TEST_F(StoreTest, FailedWriteKeepsThePreviousContent) {
  ASSERT_TRUE(write_store_file(folder_, "recent.json", "old").has_value());
  // A file size limit makes the write itself fail, in a child so the limit stays there.
  pid_t child = ::fork();
  if (child == 0) {
    // Going over the limit raises a signal that would kill the child by default. With it ignored,
    // the write returns an error that the store can report.
    platform::ignore_file_size_signal();
    // Two bytes are fewer than the 11 of "new content", so the write cannot complete.
    rlimit limit{2, 2};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto written = write_store_file(folder_, "recent.json", "new content");
    ::_exit(!written && written.error().kind == StoreErrorKind::storage ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Tells a child that ended by itself from one killed by a signal, whose exit status would mean
  // nothing.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not fail";
  EXPECT_EQ(read_store_file(folder_, "recent.json").value(), std::optional<std::string>("old"));
  EXPECT_EQ(temporaries(folder_, "recent.json"), std::vector<std::string>{});
}

TEST_F(StoreTest, ReplaceNeverWritesThroughAPlantedName) {
  fs::create_directories(folder_);
  const fs::path target = folder_ / "book.xlsx";
  const fs::path victim = root_ / "victim";
  { std::ofstream(victim) << "victim"; }
  // Links planted under the names a save might choose, and a file in the way.
  fs::create_symlink(victim, folder_ / ".book.xlsx.tmp");
  // Carries this process's own pid, so it looks like a temporary file of this very save. Opening
  // either link for writing would change the victim file.
  fs::create_symlink(victim, folder_ / (".book.xlsx." + std::to_string(::getpid()) + "-00.tmp"));
  ASSERT_TRUE(replace_file(target, "saved").has_value());
  EXPECT_EQ(content_of(target), "saved");
  EXPECT_EQ(content_of(victim), "victim");
  EXPECT_FALSE(fs::is_symlink(target));
}

TEST_F(StoreTest, NextSaveRemovesTemporariesOfKilledSaves) {
  fs::create_directories(folder_);
  const fs::path target = folder_ / "book.xlsx";
  struct Case {
    std::string name;
    bool removed;
  };
  const std::string dead = std::to_string(ended_pid());
  const std::string self = std::to_string(::getpid());
  // A leftover goes only if it has the leading dot, this document's name, the pid of a writer no
  // longer at work and an ending like 0a1b. Pid 1 stands for a live process. The last name has 14
  // characters, while the prefix ".book.xlsx." and the suffix ".tmp" take 11 and 4, so it matches
  // both without room for anything between.
  const Case cases[] = {
      {".book.xlsx." + dead + "-0a1b.tmp", true},   // its writer is gone
      {".book.xlsx." + self + "-0a1b.tmp", true},   // this process writes no such file now
      {".book.xlsx.1-0a1b.tmp", false},             // a live process may still be writing it
      {".other.xlsx." + dead + "-0a1b.tmp", false},  // another document's
      {".book.xlsx." + dead + "-notours.tmp", false},
      {"book.xlsx." + dead + "-0a1b.tmp", false},
      {".book.xlsx.tmp", false},  // its prefix and suffix share a dot
  };
  for (const Case& c : cases) std::ofstream(folder_ / c.name) << "partial";
  ASSERT_TRUE(replace_file(target, "saved").has_value());
  for (const Case& c : cases) EXPECT_EQ(fs::exists(folder_ / c.name), !c.removed) << c.name;
  EXPECT_EQ(content_of(target), "saved");
}

TEST_F(StoreTest, ConcurrentSavesOfOnePathEachWriteWholeContent) {
  fs::create_directories(folder_);
  const fs::path target = folder_ / "book.xlsx";
  // One MiB each, so that a mixture or a cut-off file would be noticed in the final comparison.
  const std::string a(1 << 20, 'a'), b(1 << 20, 'b');
  std::vector<std::thread> savers;
  std::atomic<bool> failed = false;
  for (const std::string* bytes : {&a, &b, &a, &b}) {
    // The pointer is captured by value because the loop variable changes for each thread. The rest
    // can be captured by reference, as the threads are joined before it goes out of scope.
    savers.emplace_back([&, bytes] {
      for (int i = 0; i < 5; ++i) {
        // A save must not sweep away a temporary file that another thread is still writing,
        // although it bears the same pid. The pid alone therefore cannot decide what is abandoned.
        if (!replace_file(target, *bytes)) failed = true;
      }
    });
  }
  for (auto& saver : savers) saver.join();
  EXPECT_FALSE(failed);
  const std::string saved = content_of(target);
  // Which save finishes last is open, so either content is right as long as it is whole.
  EXPECT_TRUE(saved == a || saved == b);
  EXPECT_EQ(temporaries(folder_, "book.xlsx"), std::vector<std::string>{});
}

TEST_F(StoreTest, ReplaceKeepsPermissionsAndSurvivesARenameFailure) {
  fs::create_directories(folder_);
  const fs::path target = folder_ / "book.xlsx";
  { std::ofstream(target) << "old"; }
  // Mode 0640 differs from what a new private file would get, so keeping it shows that the mode is
  // carried over to the replacement.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(replace_file(target, "new").has_value());
  std::ifstream in(target);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "new");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // Saving through a link replaces the linked file and keeps the link.
  const fs::path link = folder_ / "link.xlsx";
  fs::create_symlink(target, link);
  ASSERT_TRUE(replace_file(link, "linked").has_value());
  EXPECT_TRUE(fs::is_symlink(link));
  std::ifstream linked(target);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(linked)), {}), "linked");

  // A folder in the way of the rename makes the save fail: the target stays whole, no temporary
  // file is left behind.
  const fs::path blocked = folder_ / "dir.xlsx";
  // A regular file cannot be renamed over a directory, so the failure comes at the last step, when
  // the temporary file has already been written.
  fs::create_directories(blocked / "inner");
  auto failed = replace_file(blocked, "bytes");
  EXPECT_FALSE(failed.has_value());
  EXPECT_TRUE(fs::is_directory(blocked / "inner"));
  EXPECT_EQ(temporaries(folder_, "dir.xlsx"), std::vector<std::string>{});
}

}  // namespace
}  // namespace norva::common

namespace norva::common {
namespace {

TEST_F(StoreTest, DataFolderFallbackIsPrivate) {
  // A configured folder is returned unchanged, and the second argument counts only without one. An
  // empty path is treated as none.
  EXPECT_EQ(resolve_data_folder(fs::path("/app/data"), root_), fs::path("/app/data"));
  // The fallback is created inside this folder, which SetUp leaves missing.
  fs::create_directories(root_);
  fs::path own = resolve_data_folder(std::nullopt, root_);
  EXPECT_EQ(own, root_ / ("velmora-norva-" + std::to_string(::getuid())));
  // The second call finds the folder of the first, still private, and uses it again. The user id
  // in its name keeps users who share a temporary directory apart.
  EXPECT_EQ(resolve_data_folder(fs::path(), root_), own);
  struct stat info {};
  ASSERT_EQ(::stat(own.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // A folder others may enter is not used.
  fs::permissions(own, fs::perms::all);
  // The opened-up folder is passed over rather than repaired: a different one comes back, again
  // with mode 0700.
  fs::path fresh = resolve_data_folder(std::nullopt, root_);
  EXPECT_NE(fresh, own);
  ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace norva::common
