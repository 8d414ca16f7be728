/*
 * Tests that saved connection records lose their secrets on the way to disk, that empty input
 * removes the file while bad JSON leaves it alone, and that one state hands out one shared client.
 * The store tests work on a real file in a temporary folder and compare its exact text.
 */
#include "norva/common/connector_store.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "norva/platform/json.hpp"

namespace norva::common {
namespace {

namespace fs = std::filesystem;

// Process id and test name make the folder unique, so tests running side by side do not share a
// file. It is removed before each test too, in case an aborted run left it behind, and is not
// created, so saving has to do that.
class ConnectionStore : public ::testing::Test {
 protected:
  ConnectionStore() {
    state_.data_folder = fs::temp_directory_path() /
                         ("norva-connections-" + std::to_string(::getpid()) + "-" +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(state_.data_folder);
  }
  ~ConnectionStore() override { fs::remove_all(state_.data_folder); }

  std::string file_text() {
    std::ifstream in(state_.data_folder / kConnectionsFileName, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  ConnectorState state_;
};

TEST_F(ConnectionStore, NoSpellingOfASecretReachesTheFile) {
  const std::string page =
      R"({"version":1,"connections":[)"
      R"({"id":"c-1","auth":{"kind":"basic","username":"al","password":"S1","pw":"S2"},)"
      R"("Password":"S3","name":"A","nested":{"TOKEN":"S4","deep":[{"token":"S5"}]}},)"
      R"({"name":"B","id":"c-2","auth":{"kind":"bearer","token":"S6"},"n":1,"f":1.5,"n":2}],)"
      R"("recent":[]})";
  ASSERT_TRUE(save_connections(state_, page).has_value());
  const std::string stored = file_text();
  // "assword" and "oken" lack their first letter so that they match the key in either case.
  for (std::string_view secret : {"S1", "S2", "S3", "S4", "S5", "S6", "assword", "oken", "pw"}) {
    EXPECT_EQ(stored.find(secret), std::string::npos) << secret << " in " << stored;
  }
  // The expected text also fixes the format: keys are sorted, the last of two equal keys wins ("n"
  // is 2), and an object stripped of its only key stays as {}.
  EXPECT_EQ(stored,
            R"({"connections":[{"auth":{"kind":"basic","username":"al"},"id":"c-1","name":"A",)"
            R"("nested":{"deep":[{}]}},{"auth":{"kind":"bearer"},"f":1.5,"id":"c-2","n":2,)"
            R"("name":"B"}],"recent":[],"version":1})");
  EXPECT_EQ(*load_connections(state_), stored);
}

TEST_F(ConnectionStore, EmptyOrNullRemovesAndBadJsonKeepsTheFile) {
  EXPECT_EQ(*load_connections(state_), std::nullopt);
  // Removing succeeds even though no file exists yet, and spaces around null do not matter.
  EXPECT_TRUE(save_connections(state_, "  null ").has_value());
  ASSERT_TRUE(save_connections(state_, "[]").has_value());
  EXPECT_EQ(*load_connections(state_), "[]");
  auto bad = save_connections(state_, "{");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().kind, ConnectorErrorKind::invalid);
  EXPECT_TRUE(bad.error().message.starts_with("invalid records: ")) << bad.error().message;
  EXPECT_EQ(*load_connections(state_), "[]");
  ASSERT_TRUE(save_connections(state_, "").has_value());
  EXPECT_EQ(*load_connections(state_), std::nullopt);

  // A hand-edited file comes back as it is.
  fs::create_directories(state_.data_folder);
  std::ofstream(state_.data_folder / kConnectionsFileName) << "not json";
  EXPECT_EQ(*load_connections(state_), "not json");
}

TEST(ConnectorClient, IsBuiltOnceAndShared) {
  ConnectorState state;
  auto first = connector_client(state, {"https://h", "", NoAuth{}, false});
  auto second = connector_client(state, {"https://g/dav", "/x", NoAuth{}, false});
  ASSERT_TRUE(first.has_value() && second.has_value());
  // The pointers are equal although the two connections name different hosts.
  EXPECT_EQ(first->client, second->client);
  EXPECT_EQ(second->root_url, "https://g/dav/x");
  EXPECT_EQ(connector_client(state, {"ftp://h", "", NoAuth{}, false}).error().kind,
            ConnectorErrorKind::invalid);
}

}  // namespace
}  // namespace norva::common
