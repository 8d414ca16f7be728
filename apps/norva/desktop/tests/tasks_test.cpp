/*
 * Runs commands through a Shell over a scripted host and checks which remote or document calls may
 * wait for, cancel or overtake each other. ask() turns a command's answer callback into a future;
 * the host's spawn calls lead either to real TaskLanes or to a list the test runs itself. Calls to
 * a SilentServer block until they are cancelled or stop() closes its socket, so tests measure
 * promptness first, then stop the server, then collect the blocked answers. The last tests check
 * shared_deleted_on, which ties destruction to an owner thread, and the naming of lanes.
 */
#include "norva/desktop/tasks.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "norva/desktop/commands.hpp"
#include "norva/desktop/records.hpp"
#include "scripted_host.hpp"
#include "servers.hpp"

namespace norva::desktop {
namespace {

namespace fs = std::filesystem;

TEST(RemoteCalls, AskingAgainCancelsOnlyTheSameKeysEarlierCall) {
  RemoteCalls calls;
  const common::CancelFlag first = calls.begin("main list a");
  const common::CancelFlag other = calls.begin("main list b");
  // The key equals the first one character for character, so this begin sets the first call's
  // flag; the key ending in b stays untouched.
  const common::CancelFlag second = calls.begin("main list a");
  EXPECT_TRUE(first->load());
  EXPECT_FALSE(other->load());
  EXPECT_FALSE(second->load());
  // The cancelled call ending leaves the newer one registered: a third ask cancels it.
  calls.end("main list a", first);
  const common::CancelFlag third = calls.begin("main list a");
  EXPECT_TRUE(second->load());
  calls.end("main list a", third);
  // A call begun after the key was ended gets a flag that starts unset, whatever the earlier flags
  // hold.
  EXPECT_FALSE(calls.begin("main list a")->load());
}

// Takes connections and never answers them, as a hung server does.
class SilentServer {
 public:
  // There is no accept(): the kernel completes the handshakes for a listening socket, so a client
  // connects, sends its request and then waits for a reply that does not come.
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0 from the braces, which lets bind pick a free one; getsockname then reads
    // the chosen port back into the same struct.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 32);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() { stop(); }
  // The connections waiting to be taken are reset.
  void stop() {
    // Setting fd_ to -1 makes a second stop() do nothing. Without it the destructor, after a
    // test's own stop(), would close a descriptor number that may by then belong to something
    // else.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Gives one JSON member without outer braces, so callers add "{" and their own members such as
  // the path. The address is plain http, hence allowHttp.
  std::string target() const {
    return R"("target":{"baseUrl":"http://127.0.0.1:)" + std::to_string(port_) +
           R"(/dav","auth":{"kind":"none"},"allowHttp":true})";
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The scripted host with the product's lanes of task threads.
class LanedHost : public testing::ScriptedHost {
 public:
  void spawn(std::function<void()> task) override { lanes_.spawn(std::move(task)); }
  void spawn_remote(const RemoteLane& lane, std::function<void()> task) override {
    lanes_.spawn_remote(lane, std::move(task));
  }
  void spawn_ordered(std::function<void()> task) override { lanes_.spawn_ordered(std::move(task)); }

 private:
  TaskLanes lanes_;
};

std::future<Answer> ask(Shell& shell, std::string_view name, std::string args,
                        std::string label) {
  // The callback shares ownership of the promise, so it outlives this function when the answer
  // comes later from a task thread. set_value throws on a second call, so a command may answer
  // once at most.
  auto promise = std::make_shared<std::promise<Answer>>();
  std::future<Answer> answer = promise->get_future();
  handle_command(shell, name, std::move(args), std::move(label),
                 [promise](Answer a) { promise->set_value(std::move(a)); });
  return answer;
}

// Far below the client's own time limit for a request (120 s), which a blocked save waited for.
constexpr auto kPrompt = std::chrono::seconds(30);

TEST(TaskLanes, AHungServerHoldsUpNeitherLocalSavesNorTheWindowThatAsksAgain) {
  const fs::path dir = fs::temp_directory_path() / ("norva-lanes-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path saved = dir / "a.xlsx";
  // The temporary stream closes at the end of this statement, so "old" is on disk before the save
  // replaces it.
  std::ofstream(saved) << "old";
  LanedHost host;
  host.open("main");
  Shell shell(host, std::vector<std::string>{"velmora-norva"}, dir);
  shell.finish_setup(dir / "data");
  // With the file bound to the window, the later save with saveAs false writes to this path.
  shell.docs().entry_for_label("main")->bind_saved_file(saved);
  // Declared after the host and the shell, so it is destroyed before them and its socket closes
  // while both still exist.
  SilentServer server;

  // Every remote thread waits on the server.
  const std::string list = "{" + server.target() + R"(,"path":"/"})";
  std::vector<std::future<Answer>> hung;
  for (std::size_t window = 0; window < kRemoteTaskThreads; ++window) {
    // Each call needs its own window label. The same label with the same server and path would
    // cancel the earlier call instead of adding another one that waits.
    hung.push_back(ask(shell, "connector_list", list, "w" + std::to_string(window)));
  }
  std::future<Answer> save = ask(
      shell, "save_file", R"({"suggestedName":"a.xlsx","bytesBase64":"bmV3","saveAs":false})",
      "main");
  // An EXPECT lets a failing test carry on to server.stop(), which the get() calls further down
  // depend on.
  EXPECT_EQ(save.wait_for(kPrompt), std::future_status::ready) << "the save waited on the server";
  // The first window asks again: its earlier call ends as cancelled, though no thread is free for
  // the new one until it has.
  std::future<Answer> again = ask(shell, "connector_list", list, "w0");
  // Measured before the server stops, since stopping would also end this call, but as a network
  // failure. The result is judged later so that the stop comes first.
  const bool cancelled = hung[0].wait_for(kPrompt) == std::future_status::ready;

  server.stop();
  EXPECT_TRUE(save.get().ok);
  std::ifstream in(saved);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(hung[0].get(), (Answer{false, R"({"kind":"cancelled","status":null,)"
                                          R"("message":"PROPFIND cancelled"})"}));
  for (std::size_t call = 1; call < hung.size(); ++call) {
    // Index 1 is right behind the opening brace, so "kind" must be the first member of the error
    // object.
    EXPECT_EQ(hung[call].get().json.find(R"("kind":"network")"), 1u) << call;
  }
  EXPECT_FALSE(again.get().ok);
  fs::remove_all(dir);
}

TEST(TaskLanes, DocumentRequestsOnTheirOwnLaneKeepTheOrderSent) {
  const fs::path dir = fs::temp_directory_path() / ("norva-ordered-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  LanedHost host;
  host.open("main");
  Shell shell(host, std::vector<std::string>{"velmora-norva"}, dir);
  shell.finish_setup(dir / "data");
  // The request travels as a JSON string inside the arguments, so its quotes are escaped:
  // {"type":"newDocument"} becomes {"request":"{\"type\":\"newDocument\"}"}. The answers are
  // searched for escaped quotes for the same reason.
  auto request = [](const std::string& text) { return R"({"request":)" + json_string(text) + "}"; };
  ASSERT_TRUE(ask(shell, "dispatch", request(R"({"type":"newDocument"})"), "main").get().ok);
  // Sent without waiting, as the page does while typing: each edit must land in its turn.
  std::vector<std::future<Answer>> edits;
  // All the edits write the same cell, so its final value tells which one landed last.
  for (int value = 1; value <= 64; ++value) {
    edits.push_back(ask(
        shell, "dispatch",
        request(
            R"({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":0,"input":")" +
            std::to_string(value) + R"("}})"),
        "main"));
  }
  std::vector<int> revisions;
  for (auto& edit : edits) {
    const Answer answer = edit.get();
    ASSERT_TRUE(answer.ok) << answer.json;
    const std::size_t at = answer.json.find(R"(revision\":)");
    ASSERT_NE(at, std::string::npos) << answer.json;
    // The text searched for is 11 characters long, counting the backslash and the quote, so at +
    // 11 is the first digit; stoi stops at the first character after the number.
    revisions.push_back(std::stoi(answer.json.substr(at + 11)));
  }
  // The answers are read in the order sent. Had edits 5 and 6 changed places, edit 5 would report
  // the higher revision and the step of one would break.
  for (std::size_t edit = 1; edit < revisions.size(); ++edit)
    EXPECT_EQ(revisions[edit], revisions[edit - 1] + 1) << edit;
  const Answer cell =
      ask(shell, "dispatch",
          request(R"({"type":"snapshot","sheet":0,"r0":0,"c0":0,"r1":0,"c1":0})"), "main")
          .get();
  EXPECT_NE(cell.json.find(R"(\"input\":\"64\")"), std::string::npos) << cell.json;
  fs::remove_all(dir);
}

TEST(TaskLanes, CallsHungOnOneServerHoldUpNeitherASaveToAnotherNorTheirOwnServersSaves) {
  const fs::path dir = fs::temp_directory_path() / ("norva-lanes-" + std::to_string(::getpid()));
  LanedHost host;
  host.open("main");
  Shell shell(host, std::vector<std::string>{"velmora-norva"}, dir);
  SilentServer hung_server;
  common::testing::ScriptedServer healthy([](const common::testing::SeenRequest& request) {
    return request.method == "PUT" ? common::testing::reply("201 Created", "ETag: \"e1\"\r\n")
                                   : common::testing::reply("405 Method Not Allowed");
  });

  // More calls than one server's lane holds, each kind of call among them.
  const std::string at_hung = "{" + hung_server.target() + R"(,"path":"/a.xlsx"})";
  std::vector<std::future<Answer>> hung;
  for (const char* command : {"connector_list", "connector_stat", "connector_read",
                              "connector_mkdir", "connector_list"}) {
    // The labels run from w0 to w4, so the two connector_list calls come from different windows
    // and neither cancels the other.
    hung.push_back(ask(shell, command, at_hung, "w" + std::to_string(hung.size())));
  }
  const std::string healthy_target = R"("target":{"baseUrl":")" + healthy.url("/dav") +
                                     R"(","auth":{"kind":"none"},"allowHttp":true})";
  std::future<Answer> save = ask(
      shell, "connector_write",
      "{" + healthy_target + R"(,"path":"/b.xlsx","bytesBase64":"bmV3","ifMatch":null})", "main");
  // Taken before the hung server stops; afterwards a save that had waited for it could look
  // prompt.
  const bool saved_promptly = save.wait_for(kPrompt) == std::future_status::ready;
  // A save to the hung server itself is under way, not queued behind that server's listings.
  std::future<Answer> own_save = ask(
      shell, "connector_write",
      "{" + hung_server.target() + R"(,"path":"/a.xlsx","bytesBase64":"bmV3","ifMatch":null})",
      "other");
  // Gives the save time to connect and block, so that the stop cuts off a call already under way.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  hung_server.stop();

  ASSERT_TRUE(saved_promptly) << "the save waited on another server";
  // The answer is the ETag header as a JSON string, with the header's own quotes escaped inside
  // it.
  EXPECT_EQ(save.get(), (Answer{true, R"("\"e1\"")"}));
  const std::vector<common::testing::SeenRequest> seen = healthy.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "PUT");
  EXPECT_EQ(seen[0].body, "new");
  // Every call to the hung server ends as a network failure once it goes away.
  for (std::future<Answer>& call : hung) {
    EXPECT_EQ(call.get().json.find(R"("kind":"network")"), 1u);
  }
  EXPECT_EQ(own_save.get().json.find(R"("kind":"network")"), 1u);
}

// The scripted host holding the remote calls until the test runs them, as calls asked in one
// tick wait for their threads.
class HeldRemoteHost : public testing::ScriptedHost {
 public:
  // The lane is ignored: tasks of all servers go into one list in the order asked and later run on
  // the test's own thread.
  void spawn_remote(const RemoteLane&, std::function<void()> task) override {
    held.push_back(std::move(task));
  }
  std::vector<std::function<void()>> held;
};

TEST(RemoteCalls, OnlyAskingTheSameServerAndPathAgainCancelsAWindowsEarlierCall) {
  const fs::path dir = fs::temp_directory_path() / ("norva-keys-" + std::to_string(::getpid()));
  HeldRemoteHost host;
  host.open("main");
  Shell shell(host, std::vector<std::string>{"velmora-norva"}, dir);
  const auto put = [](const common::testing::SeenRequest& request) {
    return request.method == "PUT" ? common::testing::reply("201 Created", "ETag: \"e1\"\r\n")
                                   : common::testing::reply("405 Method Not Allowed");
  };
  common::testing::ScriptedServer first(put);
  common::testing::ScriptedServer second(put);
  const auto write = [](const common::testing::ScriptedServer& server, std::string_view path) {
    return R"({"target":{"baseUrl":")" + server.url("/dav") +
           R"(","auth":{"kind":"none"},"allowHttp":true},"path":")" + std::string(path) +
           R"(","bytesBase64":"bmV3","ifMatch":null})";
  };
  std::vector<std::future<Answer>> answers;
  // Of these four calls the last repeats the server and path of the first, so answer 0 is the
  // cancelled one. The second differs in server, the third in path.
  for (const auto& [server, path] : {std::pair{&first, "/a.xlsx"}, std::pair{&second, "/a.xlsx"},
                                     std::pair{&first, "/b.xlsx"}, std::pair{&first, "/a.xlsx"}}) {
    answers.push_back(ask(shell, "connector_write", write(*server, path), "main"));
  }
  // Another window asking the same keeps its own call.
  answers.push_back(ask(shell, "connector_write", write(first, "/a.xlsx"), "other"));
  // Run after all calls were asked, so the first call's flag is already set when its task starts.
  for (std::function<void()>& task : host.held) task();

  EXPECT_EQ(answers[0].get(),
            (Answer{false, R"({"kind":"cancelled","status":null,"message":"PUT cancelled"})"}));
  for (std::size_t call = 1; call < answers.size(); ++call)
    EXPECT_EQ(answers[call].get(), (Answer{true, R"("\"e1\"")"})) << call;
  std::vector<std::string> paths;
  for (const common::testing::SeenRequest& request : first.seen()) paths.push_back(request.target);
  // Four calls named this server but three requests arrived: the cancelled one ended before
  // sending its PUT.
  EXPECT_EQ(paths, (std::vector<std::string>{"/dav/b.xlsx", "/dav/a.xlsx", "/dav/a.xlsx"}));
  ASSERT_EQ(second.seen().size(), 1u);
  EXPECT_EQ(second.seen()[0].target, "/dav/a.xlsx");
}

// Notes the thread its destructor ran on.
struct DeletionProbe {
  std::atomic<std::thread::id>* deleted_on;
  ~DeletionProbe() { deleted_on->store(std::this_thread::get_id()); }
};

TEST(SharedDeletedOn, WhicheverThreadLetsGoLastTheOwnerThreadDeletes) {
  const std::thread::id owner = std::this_thread::get_id();
  for (const bool last_on_task : {true, false}) {
    // The owner's queue: the task posts while the owner waits for it to end.
    std::vector<std::function<void()>> posted;
    // Holds the id of no thread until the probe is destroyed, so comparing with std::thread::id()
    // means "not deleted yet".
    std::atomic<std::thread::id> deleted_on;
    auto held = shared_deleted_on(
        owner, [&posted](std::function<void()> work) { posted.push_back(std::move(work)); },
        std::make_unique<DeletionProbe>(&deleted_on));
    auto on_task = held;
    if (last_on_task) held.reset();
    // The lambda is mutable so that it can reset its captured copy on the task thread. join() then
    // orders the task's push into the unlocked vector before the owner reads it.
    std::thread([copy = std::move(on_task)]() mutable { copy.reset(); }).join();
    EXPECT_EQ(deleted_on.load(), std::thread::id()) << "deleted on the task";
    // Work is posted when the task held the last reference; otherwise the owner still holds one
    // and nothing is due yet.
    EXPECT_EQ(posted.size(), last_on_task ? 1u : 0u);
    for (auto& work : posted) work();
    // When the owner lets go last, this reset deletes directly on its thread. In the other case
    // held is already empty and the posted work did the deleting.
    held.reset();
    EXPECT_EQ(deleted_on.load(), owner) << last_on_task;
  }
}

// The origin is lower-cased and keeps its port, while the path is dropped, so two folders of one
// server share a lane. connector_write gets the saving lane, but connector_mkdir does not. A "?"
// ends the origin as "/" does, and text that is no URL serves whole as the lane's name.
TEST(TaskLanes, ALaneIsTheServersOriginAndWhetherTheCallSaves) {
  const struct {
    std::string_view command;
    std::string_view base_url;
    RemoteLane lane;
  } cases[] = {
      {"connector_list", "https://Files.Example.org:8443/dav/", {"https://files.example.org:8443", false}},
      {"connector_read", "https://files.example.org:8443/other", {"https://files.example.org:8443", false}},
      {"connector_write", "https://files.example.org:8443/dav", {"https://files.example.org:8443", true}},
      {"connector_mkdir", "http://files.example.org/dav", {"http://files.example.org", false}},
      {"connector_stat", "http://host?x=/y", {"http://host", false}},
      {"connector_list", "not a url", {"not a url", false}},
      {"connector_list", "", {"", false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(remote_lane(c.command, c.base_url), c.lane) << c.command << ' ' << c.base_url;
  }
}

}  // namespace
}  // namespace norva::desktop
