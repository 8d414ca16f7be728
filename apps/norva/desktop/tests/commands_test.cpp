/*
 * Runs the shell's commands by name with JSON arguments, as a page would, and compares the JSON
 * answers, the files written and what the scripted host recorded. Each fixture test gets its own
 * folder, a host with the window "main" and a new Shell whose stores lie in the folder's "data"
 * directory. Dialog answers are queued on the host before the command that will ask for them, and
 * a dialog with nothing queued counts as cancelled. State carries over from call to call within a
 * test, so the order of the calls, and of the rows in a table, is part of what is checked. One
 * merge function is tested directly, without a shell.
 */
#include "norva/desktop/commands.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "norva/desktop/files.hpp"
#include "norva/desktop/stores.hpp"
#include "norva/platform/base64.hpp"
#include "norva/platform/signals.hpp"
#include "scripted_host.hpp"

namespace norva::desktop {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedHost;

}  // namespace

// GoogleTest finds this printer by looking in the namespace of Answer. That lookup does not see
// into an unnamed namespace, which is why the one around the tests is closed before this function
// and opened again after it.
void PrintTo(const Answer& answer, std::ostream* out) {
  *out << (answer.ok ? "ok " : "failure ") << answer.json;
}

namespace {

// The fixture shared by the command tests. A test acts through call() and then looks at the
// answer, at host_ for dialogs, events and clipboard, at entry() for a window's binding, and at
// dir_ for files.
class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run side by side apart. The folder is
    // still cleared first, since an earlier run that ended early may have left one under the same
    // name.
    dir_ = fs::temp_directory_path() /
           ("norva-commands-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // "main" has to exist before the commands run, because call() uses that label unless told
    // otherwise.
    host_.open("main");
    shell_.emplace(host_, std::vector<std::string>{"velmora-norva"}, dir_);
    shell_->finish_setup(dir_ / "data");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Sends one command and returns its answer, and also checks that the command is known and
  // answers exactly once. The answer must come before handle_command returns: the callback writes
  // to a local variable, which is read right afterwards. The checks are EXPECTs because a function
  // that returns a value cannot use ASSERT; with no answer, a default one is returned and the
  // caller's own comparison goes on.
  Answer call(std::string_view name, std::string args = "{}", std::string label = "main") {
    std::optional<Answer> answer;
    bool handled = handle_command(*shell_, name, std::move(args), std::move(label), [&](Answer a) {
      EXPECT_FALSE(answer) << "answered twice";
      answer = std::move(a);
    });
    EXPECT_TRUE(handled) << name;
    EXPECT_TRUE(answer) << name;
    return answer.value_or(Answer{});
  }
  static Answer ok(std::string json) { return {true, std::move(json)}; }
  // A plain failure is a JSON string, so the text is quoted here. Failures that are records, such
  // as {"code":...}, are compared with an Answer written out in the test.
  static Answer fail(std::string_view text) { return {false, json_string(text)}; }

  // Missing parent folders are created, so names such as "data/recent.json" work. The stream is a
  // temporary and closes at the end of its statement, so the content is in the file before the
  // path is returned.
  Path write(const std::string& name, const std::string& content) {
    Path path = dir_ / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // A file that cannot be opened reads as an empty string, so comparing with non-empty content
  // also proves that the file exists.
  static std::string read(const Path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  DocEntry& entry(const std::string& label = "main") {
    return *shell_->docs().entry_for_label(label);
  }

  // The order matters: members are destroyed in reverse, so the shell goes before the host it was
  // given. The shell is optional because it can be built only once SetUp has made the folder.
  Path dir_;
  ScriptedHost host_;
  std::optional<Shell> shell_;
};

// A table of commands whose arguments are mostly wrong, with the exact texts they answer. All rows
// run against the same shell.
TEST_F(CommandTest, ArgumentRulesAndFailureTexts) {
  struct Case {
    std::string name;
    std::string args;
    Answer answer;
  };
  // The first row shows that an unknown argument is ignored. The paper rows fix the size limits
  // from both sides: 1 mm is refused and 1.5 passes, 5000 passes and 5000.5 is refused. A paper or
  // a report may also come as an array, with its members given by position. Some unsupported
  // commands answer so before looking at their values: export_pdf does with a width of 0, while
  // share_pdf names the bad size.
  const Case cases[] = {
      {"ping", R"({"x":1})", ok(R"("Velmora Norva 3.14159.0")")},
      {"recovery_get", "{}",
       fail("invalid args `id` for command `recovery_get`: command recovery_get missing required "
            "key id")},
      {"set_close_guard", R"({"on":"yes"})",
       fail("invalid args `on` for command `set_close_guard`: invalid type: string \"yes\", "
            "expected a boolean")},
      {"set_close_guard", R"({"on":null})",
       fail("invalid args `on` for command `set_close_guard`: invalid type: null, expected a "
            "boolean")},
      {"take_launch_documents", "{}",
       fail("invalid args `open` for command `take_launch_documents`: command "
            "take_launch_documents missing required key open")},
      {"recent_open", R"({"path":"/nowhere.xlsx","dialog":{}})",
       fail("not a recent file: /nowhere.xlsx")},
      {"recovery_put", R"({"entry":{"id":"a b","savedAt":1,"revision":2,"json":"{}"}})",
       fail("invalid document id a b")},
      {"recovery_put", R"({"entry":{"id":"a","savedAt":1,"revision":-1,"json":"{}"}})",
       fail("invalid args `entry` for command `recovery_put`: invalid value: integer `-1`, "
            "expected u64")},
      {"recovery_get", R"({"id":"x.y"})", fail("invalid document id x.y")},
      {"recovery_get", R"({"id":"none"})", ok("null")},
      {"recovery_remove", R"({"id":"none"})", ok("null")},
      {"menu_texts", R"({"texts":{"about":null}})",
       fail("invalid args `texts` for command `menu_texts`: invalid type: null, expected a "
            "string")},
      {"export_pdf", R"({"suggestedName":"a.pdf","paper":{"widthMm":0,"heightMm":297}})",
       fail("not supported on this platform")},
      {"export_pdf", R"({"suggestedName":"a.pdf"})",
       fail("invalid args `paper` for command `export_pdf`: command export_pdf missing required "
            "key paper")},
      {"print_pdf", R"({"suggestedName":"a","paper":{"widthMm":210,"heightMm":297}})",
       fail("not supported on this platform")},
      {"share_pdf", R"({"suggestedName":"a","paper":{"widthMm":0,"heightMm":297}})",
       fail("invalid paper size 0 \u00D7 297 mm")},
      {"share_pdf", R"({"suggestedName":"a","paper":[1,297]})",
       fail("invalid paper size 1 \u00D7 297 mm")},
      {"share_pdf", R"({"suggestedName":"a","paper":[1.5,5000]})",
       fail("not supported on this platform")},
      {"print_pdf", R"({"suggestedName":"a","paper":[210,5000.5]})",
       fail("invalid paper size 210 \u00D7 5000.5 mm")},
      {"print_pdf",
       R"({"suggestedName":"a","paper":{"widthMm":210,"heightMm":297,"landscape":null}})",
       fail("invalid args `paper` for command `print_pdf`: invalid type: null, expected a "
            "boolean")},
      {"save_document", R"({"suggestedName":"a","bytesBase64":"!!","saveAs":true})",
       fail("not supported on this platform")},
      {"share_document", R"({"suggestedName":"a"})",
       fail("invalid args `bytesBase64` for command `share_document`: command share_document "
            "missing required key bytesBase64")},
      {"open_document", "{}", fail("not supported on this platform")},
      {"take_launch_document", "{}", fail("not supported on this platform")},
      {"export_document", R"({"suggestedName":"a","bytesBase64":""})",
       fail("not supported on this platform")},
      {"save_file",
       R"({"suggestedName":"a.xlsx","bytesBase64":"","saveAs":false,"dialog":{"title":7}})",
       fail("invalid args `dialog` for command `save_file`: invalid type: integer `7`, expected "
            "a string")},
      {"launch_pending", "{}", ok("false")},
      {"close_cancelled", "{}", ok("null")},
      {"smoke_report", R"({"report":["x", null]})",
       fail("invalid args `report` for command `smoke_report`: invalid length 2, expected struct "
            "Report with 4 elements")},
      {"smoke_report", R"({"report":[null, null, null, null]})", ok("null")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(call(c.name, c.args), c.answer) << c.name << " " << c.args;
  // Names are matched with their case. For an unknown name the function returns false and must not
  // call the reply, so the callback fails the test if it runs.
  EXPECT_FALSE(handle_command(*shell_, "Ping", "{}", "main", [](Answer) { FAIL(); }));
}

// The request is itself JSON text inside the JSON arguments, and the core's reply comes back as
// text in the same way. Hence json_string on both sides of the comparisons.
TEST_F(CommandTest, DispatchRunsAgainstTheCallingWindowsDocument) {
  const std::string edit =
      R"({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":0,"input":"7"}})";
  Answer edited = call("dispatch", "{\"request\":" + json_string(edit) + "}");
  ASSERT_TRUE(edited.ok);
  // Only the start is compared: the first edit must give revision 1, while the rest of the patch
  // is of no interest here.
  EXPECT_TRUE(
      edited.json.starts_with(R"("{\"ok\":{\"type\":\"patch\",\"envelope\":{\"revision\":1,)"))
      << edited.json;
  const std::string state = "{\"request\":" + json_string(R"({"type":"documentState"})") + "}";
  EXPECT_EQ(
      call("dispatch", state),
      ok(json_string(R"({"ok":{"type":"documentState","dirty":true,"revision":1,"name":null}})")));
  // A second window has a document of its own: after the edit in "main", the same question from
  // "doc-1" still answers revision 0 and not dirty.
  host_.open("doc-1");
  EXPECT_EQ(
      call("dispatch", state, "doc-1"),
      ok(json_string(R"({"ok":{"type":"documentState","dirty":false,"revision":0,"name":null}})")));
  // A request the core cannot parse is still a successful command whose text holds an err record.
  // A missing request argument, checked next, fails the command itself.
  EXPECT_EQ(
      call("dispatch", "{\"request\":\"{\"}"),
      ok(json_string(
          R"({"err":{"code":"bad_request","message":"EOF while parsing an object at line 1 column 1"}})")));
  EXPECT_EQ(call("dispatch", "{}"),
            fail("invalid args `request` for command `dispatch`: command dispatch missing required "
                 "key request"));
}

// The guard is set to true first, so a bad argument that was read as false, or that reset the
// value, would show.
TEST_F(CommandTest, CloseGuardKeepsItsValueOnABadArgument) {
  EXPECT_EQ(call("set_close_guard", R"({"on":true})"), ok("null"));
  EXPECT_TRUE(entry().close_guard.load());
  // The text "false" is not a boolean. The call's failure is covered by the table above; here only
  // the kept value counts.
  call("set_close_guard", R"({"on":"false"})");
  EXPECT_TRUE(entry().close_guard.load());
}

// Follows recovery entries through put, get, list and remove, with files written by hand for the
// cases that the commands would refuse to store.
TEST_F(CommandTest, RecoveryEntries) {
  // The entry is stored without a name and with a whole number as its time; it comes back with
  // name null and savedAt 5.0.
  EXPECT_EQ(call("recovery_put", R"({"entry":{"id":"a","savedAt":5,"revision":2,"json":"{}"}})"),
            ok("null"));
  EXPECT_EQ(call("recovery_get", R"({"id":"a"})"),
            ok(R"({"id":"a","name":null,"savedAt":5.0,"revision":2,"json":"{}"})"));
  // "b" is stored by "doc-1", while "a" and "c" belong to "main". The entry for "c" comes as an
  // array in the order id, name, savedAt, revision, json.
  call("recovery_put", R"({"entry":{"id":"b","name":"B","savedAt":7,"revision":1,"json":"[]"}})",
       "doc-1");
  call("recovery_put", R"({"entry":["c","C",6,3,"x"]})");
  // Three files that no list may show: one whose id holds a dot, one with an empty id, and one
  // that is not complete JSON.
  write("data/recovery-x.y.json", R"({"id":"x.y","savedAt":9,"revision":1,"json":""})");
  write("data/recovery-.json", "{}");
  write("data/recovery-bad.json", "{");
  // Ids stored by another open window are left out; unreadable files too.
  EXPECT_EQ(call("recovery_list", "{}", "doc-1"),
            ok(R"([{"id":"b","name":"B","savedAt":7.0,"revision":1}])"));
  // Once "doc-1" is gone its id belongs to no open window, so "main" sees "b" next to its own two.
  // The order is by time, newest first: 7, 6, 5.
  shell_->docs().remove_window("doc-1");
  EXPECT_EQ(call("recovery_list"), ok(R"([{"id":"b","name":"B","savedAt":7.0,"revision":1},)"
                                      R"({"id":"c","name":"C","savedAt":6.0,"revision":3},)"
                                      R"({"id":"a","name":null,"savedAt":5.0,"revision":2}])"));
  // A binding to another label is enough to hide the entry from "main"; no window with the label
  // "doc-2" was opened.
  shell_->docs().bind_recovery_id("b", "doc-2");
  EXPECT_EQ(call("recovery_list"), ok(R"([{"id":"c","name":"C","savedAt":6.0,"revision":3},)"
                                      R"({"id":"a","name":null,"savedAt":5.0,"revision":2}])"));
  // A list reads each file's summary, not its copy: a name that spells the copy's key, and a file
  // whose keys come in another order (read whole), list as they were stored.
  shell_->docs().bind_recovery_id("c", "doc-2");
  // In the stored file the quotes inside the name are escaped, so a backslash follows the name's
  // comma. The search for the copy's key, a comma followed directly by a quote, passes over it and
  // stops at the real key.
  call("recovery_put",
       R"({"entry":{"id":"q","name":"a\\\",\"json\":1","savedAt":4,"revision":1,"json":"{}"}})");
  // Here the copy is the first member, so no comma stands before its key. The head cannot be cut,
  // and the summary comes from the whole entry.
  write("data/recovery-r.json", R"({"json":"{}","revision":2,"savedAt":3,"id":"r"})");
  EXPECT_EQ(call("recovery_list"),
            ok(R"([{"id":"a","name":null,"savedAt":5.0,"revision":2},)"
               R"({"id":"q","name":"a\\\",\"json\":1","savedAt":4.0,"revision":1},)"
               R"({"id":"r","name":null,"savedAt":3.0,"revision":2}])"));
  call("recovery_remove", R"({"id":"q"})");
  call("recovery_remove", R"({"id":"r"})");
  // The list passes over this file silently, but asking for it by id reports that it is corrupt
  // and names the file.
  EXPECT_EQ(call("recovery_get", R"({"id":"bad"})"),
            fail("corrupt recovery-bad.json: EOF while parsing an object at line 1 column 1"));
  // A second put under the same id replaces the entry: time, revision and copy are all the new
  // ones.
  call("recovery_put", R"({"entry":{"id":"a","savedAt":8,"revision":4,"json":"2"}})");
  EXPECT_EQ(call("recovery_get", R"({"id":"a"})"),
            ok(R"({"id":"a","name":null,"savedAt":8.0,"revision":4,"json":"2"})"));
  EXPECT_EQ(call("recovery_remove", R"({"id":"a"})"), ok("null"));
  EXPECT_EQ(call("recovery_get", R"({"id":"a"})"), ok("null"));
}

// The shell takes the recovery copy from the window's document itself, so these calls pass only an
// id, a time and, if wanted, a revision already stored.
TEST_F(CommandTest, RecoveryCopiesStoredAndRestoredByTheShell) {
  const auto request = [](std::string_view text) {
    return "{\"request\":" + json_string(text) + "}";
  };
  const Path file = dir_ / "data" / "recovery-w.json";
  // A clean document: nothing is taken, nothing written.
  EXPECT_EQ(call("recovery_store", R"({"id":"w","savedAt":5})"),
            ok(R"({"written":false,"revision":0,"dirty":false,"name":null})"));
  EXPECT_FALSE(fs::exists(file));
  // An ASSERT, because everything below needs the document to be dirty and at revision 1.
  ASSERT_TRUE(call("dispatch", request(R"({"type":"apply","command":{"type":"setInput",)"
                                       R"("sheet":0,"row":0,"col":0,"input":"7"}})"))
                  .ok);
  EXPECT_EQ(call("recovery_store", R"({"id":"w","savedAt":5,"unlessRevision":null})"),
            ok(R"({"written":true,"revision":1,"dirty":true,"name":null})"));
  // Still at the revision stored: the file is left as it is.
  EXPECT_EQ(call("recovery_store", R"({"id":"w","savedAt":6,"unlessRevision":1})"),
            ok(R"({"written":false,"revision":1,"dirty":true,"name":null})"));
  // savedAt is still 5, although the last call passed 6. This proves that the file was not
  // rewritten; the answer's "written":false alone would only claim it.
  const Answer stored = call("recovery_get", R"({"id":"w"})");
  ASSERT_TRUE(stored.ok);
  EXPECT_TRUE(stored.json.starts_with(R"({"id":"w","name":null,"savedAt":5.0,"revision":1,)"))
      << stored.json;
  // The id belongs to the window that stored it.
  host_.open("doc-1");
  EXPECT_EQ(call("recovery_list", "{}", "doc-1"), ok("[]"));

  // Restored into another window: the same workbook, unsaved, the window used but unbound.
  const std::string snapshot = request(R"({"type":"saveSnapshotJson"})");
  // The restore answers with the core's own reply, held as text. That the content arrived is
  // checked by comparing the snapshots of both windows.
  Answer restored = call("recovery_restore", R"({"id":"w"})", "doc-1");
  ASSERT_TRUE(restored.ok);
  EXPECT_TRUE(restored.json.starts_with(R"("{\"ok\":{\"type\":\"info\",)")) << restored.json;
  EXPECT_EQ(call("dispatch", snapshot, "doc-1"), call("dispatch", snapshot));
  // The restored document must count as unsaved, since its content is in no file the user chose.
  EXPECT_EQ(call("dispatch", request(R"({"type":"documentState"})"), "doc-1"),
            ok(json_string(R"({"ok":{"type":"documentState","dirty":true,"revision":1,"name":null}})")));
  EXPECT_EQ(entry("doc-1").binding(), (FileBinding{std::nullopt, std::nullopt, true}));

  // A copy whose snapshot does not read is refused by the core and changes nothing.
  call("recovery_put", R"({"entry":{"id":"bad","savedAt":1,"revision":1,"json":"{\"sheets\":"}})");
  // The stored entry is valid, but the copy inside it is cut off. So the store hands it over, the
  // core refuses it, and the command succeeds with an err record as its text.
  Answer refused = call("recovery_restore", R"({"id":"bad"})", "doc-1");
  EXPECT_TRUE(refused.json.starts_with(R"("{\"err\":{\"code\":\"invalid_snapshot\")")) << refused.json;
  EXPECT_EQ(call("dispatch", snapshot, "doc-1"), call("dispatch", snapshot));

  EXPECT_EQ(call("recovery_restore", R"({"id":"none"})"), ok("null"));
  // Here the entry itself is cut off, so the store refuses it before the core is asked. The text
  // has 12 characters, which is the column the error names.
  write("data/recovery-torn.json", R"({"id":"torn")");
  EXPECT_EQ(call("recovery_restore", R"({"id":"torn"})"),
            fail("corrupt recovery-torn.json: EOF while parsing an object at line 1 column 12"));
  EXPECT_EQ(call("recovery_store", R"({"id":"a b","savedAt":1})"), fail("invalid document id a b"));
  EXPECT_EQ(call("recovery_store", R"({"id":"w","savedAt":"now"})"),
            fail("invalid args `savedAt` for command `recovery_store`: invalid type: string "
                 "\"now\", expected f64"));
  // A write that fails answers the store's failure; the file it would replace stays.
  fs::create_directories(dir_ / "data" / "recovery-x.json" / "in-the-way");
  // The target's name is taken by a folder that is not empty, so no file can be put in its place.
  // Unlike a folder without write permission, this also fails when the tests run as root.
  Answer failed = call("recovery_store", R"({"id":"x","savedAt":1})");
  EXPECT_FALSE(failed.ok);
  EXPECT_TRUE(failed.json.starts_with(R"("storage error: )")) << failed.json;
  EXPECT_TRUE(fs::is_directory(dir_ / "data" / "recovery-x.json" / "in-the-way"));
}

// Copies a range from the core to the clipboard, then reads it back as the page that made the
// copy, as one that did not, and after another program has replaced it.
TEST_F(CommandTest, CopyPutsTheCoresTextOnTheClipboardAndAPasteFindsItsOwnCopy) {
  // Fills A1 with "Qty", A2 with "37" and B2 with a text that holds a tab. B1 stays empty.
  for (const char* edit : {R"("row":0,"col":0,"input":"Qty")", R"("row":1,"col":0,"input":"37")",
                           R"("row":1,"col":1,"input":"a\tb")"}) {
    const std::string request = std::string(R"({"type":"apply","command":{"type":"setInput",)") +
                                R"("sheet":0,)" + edit + "}}";
    ASSERT_TRUE(call("dispatch", "{\"request\":" + json_string(request) + "}").ok);
  }
  const std::string range = R"({"sheet":0,"r0":0,"c0":0,"r1":1,"c1":1})";
  // Cells are joined by tabs and rows by a line feed, with none after the last row. The empty B1
  // leaves the tab at the end of the first line, and B2 is quoted because it holds a tab itself.
  // That makes 13 bytes, the number the answer must give.
  const std::string text = "Qty\t\n37\t\"a\tb\"";
  EXPECT_EQ(call("copy_range", range), ok(R"({"copy":1,"bytes":)" + std::to_string(text.size()) + "}"));
  ASSERT_TRUE(host_.clipboard_text);
  EXPECT_EQ(*host_.clipboard_text, text);
  // The page holding that copy pastes it from its place; another copy, or none, gets the text.
  EXPECT_EQ(call("clipboard_read", R"({"copy":1})"), ok(R"({"own":true})"));
  // A page that names no copy, or copy 7 where the clipboard holds copy 1, gets the text instead
  // of being told that the copy is its own.
  const Answer with_text = ok(R"({"own":false,"text":)" + json_string(text) + "}");
  EXPECT_EQ(call("clipboard_read", R"({"copy":null})"), with_text);
  EXPECT_EQ(call("clipboard_read", R"({"copy":7})"), with_text);
  // After another program's copy the number 1 no longer counts, although the page still sends it.
  host_.other_program_copies("x\ty");
  EXPECT_EQ(call("clipboard_read", R"({"copy":1})"), ok(R"({"own":false,"text":"x\ty"})"));
  // A single byte past the limit is reported as 17 MB against at most 16, so the message rounds
  // the size up.
  host_.other_program_copies(std::string(kPasteTextBytes + 1, 'x'));
  EXPECT_EQ(call("clipboard_read", "{}"),
            (Answer{false, R"({"code":"clipboard_too_long","message":"the clipboard's text is too )"
                           R"(long to paste: 17 MB, at most 16 MB"})"}));

  // Refused copies leave the clipboard as it was and make no document for an unknown window.
  host_.other_program_copies("kept");
  // The whole sheet: 1,048,576 rows by 16,384 columns, or 17,179,869,184 cells. It must be refused
  // without touching the clipboard.
  const Answer too_large = call("copy_range", R"({"sheet":0,"r0":0,"c0":0,"r1":1048575,"c1":16383})");
  EXPECT_FALSE(too_large.ok);
  EXPECT_TRUE(too_large.json.starts_with(R"({"code":"range_too_large","message":)")) << too_large.json;
  // Sheet 9 does not exist. Only the shape of the core's refusal, a record with a code, is
  // checked.
  const Answer no_sheet = call("copy_range", R"({"sheet":9,"r0":0,"c0":0,"r1":0,"c1":0})");
  EXPECT_FALSE(no_sheet.ok);
  EXPECT_TRUE(no_sheet.json.starts_with(R"({"code":")")) << no_sheet.json;
  // Unlike the two refusals above, a bad argument fails with a plain text, before the core has any
  // part in it.
  EXPECT_EQ(call("copy_range", R"({"sheet":0,"r0":-1,"c0":0,"r1":0,"c1":0})"),
            fail("invalid args `r0` for command `copy_range`: invalid value: integer `-1`, "
                 "expected u32"));
  EXPECT_EQ(call("copy_range", R"({"sheet":0,"r0":0,"c0":0,"r1":0})"),
            fail("invalid args `c1` for command `copy_range`: command copy_range missing "
                 "required key c1"));
  EXPECT_EQ(call("copy_range", range, "nowhere"), fail("window not found"));
  // lookup_entry does not create an entry, so a null result shows that the refused copy did not
  // make one either.
  EXPECT_EQ(shell_->docs().lookup_entry("nowhere"), nullptr);
  EXPECT_EQ(call("clipboard_read", "{}", "nowhere"), fail("window not found"));
  EXPECT_EQ(call("clipboard_read", R"({"copy":"1"})"),
            fail("invalid args `copy` for command `clipboard_read`: invalid type: string \"1\", "
                 "expected u64"));
  // After all the refusals the clipboard still holds the other program's text, and no copy of the
  // shell's own is recorded.
  EXPECT_EQ(*host_.clipboard_text, "kept");
  EXPECT_EQ(host_.clipboard_copy, std::nullopt);
}

// Checks the merge as a pure function: no folder and no lock are involved.
TEST(RecentMerge, Rules) {
  // The helper takes the time before the blob, so that the rarely used blob can be left out;
  // RecentEntry itself has them the other way round.
  auto entry = [](std::string name, std::optional<std::string> path, double at,
                  std::optional<std::string> blob = std::nullopt) {
    return RecentEntry{std::move(name), std::move(path), std::move(blob), at};
  };
  std::vector<RecentEntry> list;
  // Each new entry goes to the front, so the list ends as /f9 down to /f0, with the loop's number
  // as the time. It is exactly full, so one more path must push one out.
  for (int i = 0; i < 10; ++i) {
    list = merge_recent_entries(std::move(list), entry("f", "/f" + std::to_string(i), i)).list;
  }
  ASSERT_EQ(list.size(), 10u);
  // An existing path moves to the front; the length stays.
  auto moved = merge_recent_entries(list, entry("f", "/f3", 20));
  EXPECT_EQ(moved.list.size(), 10u);
  EXPECT_EQ(moved.list[0].opened_at, 20);
  // The dropped record is the old one, with its time 3; the entry now at the front has 20.
  EXPECT_EQ(moved.dropped, std::vector<RecentEntry>{entry("f", "/f3", 3)});
  // An eleventh path drops the oldest.
  auto grown = merge_recent_entries(list, entry("g", "/g", 30));
  EXPECT_EQ(grown.list.size(), 10u);
  // /g goes in front and makes eleven entries; the one past the limit is the last, /f0.
  EXPECT_EQ(grown.dropped, std::vector<RecentEntry>{entry("f", "/f0", 0)});
  // A path-less entry is keyed by its name; a dropped entry loses the blob the new one keeps.
  auto keyed =
      merge_recent_entries({entry("C:\\a.xlsx", std::nullopt, 1, "b1"), entry("x", "/x", 2)},
                           entry("a.xlsx", "C:\\a.xlsx", 3, "b1"));
  // The first old entry has no path, and its name equals the new entry's path, so both have the
  // same key. The expected dropped record has no blob: "b1" now belongs to the new entry.
  EXPECT_EQ(keyed.list.size(), 2u);
  EXPECT_EQ(keyed.dropped, std::vector<RecentEntry>{entry("C:\\a.xlsx", std::nullopt, 1)});
  // Keys are compared with their case, so /A and /a stay two entries.
  EXPECT_EQ(merge_recent_entries({entry("a", "/A", 1)}, entry("a", "/a", 2)).list.size(), 2u);
}

// The list answers [] for a missing file and for content it cannot use, and a good file comes back
// in the program's own form.
TEST_F(CommandTest, RecentList) {
  EXPECT_EQ(call("recent_list"), ok("[]"));
  write("data/recent.json", R"({"not":"a list"})");
  EXPECT_EQ(call("recent_list"), ok("[]"));
  // A record that names a key twice makes the whole list unreadable, even though both values are
  // the same.
  write("data/recent.json", R"([{"name":"a","path":"/a","openedAt":1,"path":"/a"}])");
  EXPECT_EQ(call("recent_list"), ok("[]"));
  // Spaces around the list are accepted. The answer is written anew, so it gains a null blobId,
  // and the time 1 becomes 1.0.
  write("data/recent.json", R"( [{"name":"a","path":"/a","openedAt":1}] )");
  EXPECT_EQ(call("recent_list"), ok(R"([{"name":"a","path":"/a","blobId":null,"openedAt":1.0}])"));
  Path book = write("b.xlsx", "PK");
  ASSERT_TRUE(remember_recent_file(shell_->session(), book));
  std::string listed = call("recent_list").json;
  // Only the start can be compared, because the entry's time comes from the clock.
  EXPECT_TRUE(listed.starts_with(R"([{"name":"b.xlsx","path":")" + book.string() + "\"")) << listed;
  // The command answers the very text that is in the file: reading the list and writing it again
  // changes nothing.
  EXPECT_EQ(read(dir_ / "data/recent.json"), listed);
}

TEST_F(CommandTest, RecentOpen) {
  Path book = write("b.xlsx", "abc");
  // Without this, recent_open would refuse the path as not a recent file.
  ASSERT_TRUE(remember_recent_file(shell_->session(), book));
  const std::string args = R"({"path":")" + book.string() + "\"}";
  EXPECT_EQ(call("recent_open", args),
            ok(R"({"path":")" + book.string() + R"(","name":"b.xlsx","bytesBase64":"YWJj"})"));
  // The file is only pending: its bytes went to the page, but no document has been opened from
  // them yet.
  EXPECT_EQ(entry().binding().pending, book);
  // Another window asking for it brings "main" forward and receives nothing.
  host_.open("doc-1");
  EXPECT_EQ(call("recent_open", args, "doc-1"), ok("null"));
  EXPECT_EQ(host_.find("main")->fronted, 1);
  // A deleted file fails and leaves the list.
  fs::remove(book);
  Answer gone = call("recent_open", args, "doc-1");
  EXPECT_EQ(gone, fail("i/o error: No such file or directory"));
  // The failed open has removed the entry from the list, and the command still answered the read
  // error.
  EXPECT_EQ(call("recent_list"), ok("[]"));
}

// Goes through what the dialog can answer: nothing, something that is not a file, an error, and a
// file.
TEST_F(CommandTest, OpenFileDialog) {
  // No answer is queued, which the host treats as a cancel; a cancel is null and not a failure.
  EXPECT_EQ(call("open_file_dialog"), ok("null"));
  ASSERT_EQ(host_.dialogs_shown.size(), 1u);
  // The reference points into the host's record of dialogs, which grows with the next one. It is
  // used only before the next call, and later checks index the record again.
  const FileDialog& shown = host_.dialogs_shown[0];
  EXPECT_FALSE(shown.save);
  EXPECT_EQ(shown.title, std::nullopt);
  EXPECT_EQ(shown.filters,
            (std::vector<FileFilter>{{"Excel workbook, CSV, TXT", {"xlsx", "csv", "txt", "tsv"}},
                                     {"Excel workbook", {"xlsx"}},
                                     {"CSV / TXT", {"csv", "txt", "tsv"}}}));
  host_.dialog_answers.push_back(DialogChoice{DialogChoice::Kind::non_file, {}, std::nullopt});
  EXPECT_EQ(call("open_file_dialog", R"({"dialog":{"title":"Open","filterName":"Workbook"}})"),
            fail("the dialog returned a non-file path"));
  // The filter name given by the page replaces "Excel workbook" in the combined filter too, which
  // becomes "Workbook, CSV, TXT".
  EXPECT_EQ(host_.dialogs_shown[1].title, "Open");
  EXPECT_EQ(host_.dialogs_shown[1].filters[0].name, "Workbook, CSV, TXT");
  host_.dialog_answers.push_back(std::unexpected(std::string("portal gone")));
  EXPECT_EQ(call("open_file_dialog"), fail("file dialog failed: portal gone"));

  // An empty file is a valid choice: its bytes are an empty text, and the file becomes pending
  // like any other.
  Path empty = write("empty.xlsx", "");
  host_.dialog_answers.push_back(DialogChoice{DialogChoice::Kind::file, empty, std::nullopt});
  EXPECT_EQ(call("open_file_dialog"),
            ok(R"({"path":")" + empty.string() + R"(","name":"empty.xlsx","bytesBase64":""})"));
  EXPECT_EQ(entry().binding().pending, empty);

  // "main" is about to hold that file: a second window choosing it gets nothing.
  host_.open("doc-1");
  host_.dialog_answers.push_back(DialogChoice{DialogChoice::Kind::file, empty, std::nullopt});
  EXPECT_EQ(call("open_file_dialog", "{}", "doc-1"), ok("null"));
  // The second window got no file, so its binding must still equal a default one.
  EXPECT_EQ(entry("doc-1").binding(), FileBinding{});
}

// A text file past the head's size reaches the page as its first lines only; openText naming the
// opened file then imports all of it, read again from the pending file by the shell.
TEST_F(CommandTest, ABigTextFileIsHandedOverAsItsHeadAndOpenedWhole) {
  // Rows are added until the text is just longer than the head may be; the row that crosses the
  // limit is the last.
  std::string big = "n;text\n";
  for (int row = 1; big.size() <= kTextHeadBytes; ++row)
    big += std::to_string(row) + ";row " + std::to_string(row) + "\n";
  // Finds the last line break within the first kTextHeadBytes bytes, so that the head ends with a
  // whole line. With a limit of 10, the breaks at 6 and 14 would give a head of 7 bytes, "n;text"
  // and its line feed.
  const std::size_t last_break = big.rfind('\n', kTextHeadBytes - 1);
  Path small = write("small.csv", "a;b\n1;2");
  Path file = write("big.CSV", big);
  struct Case {
    Path path;
    std::string bytes;
    bool head;
    std::string window;  // a window given a file is no longer free for another
  };
  host_.open("doc-1");
  // The small file goes to "doc-1" and the big one to "main", which the import below then uses.
  // Only the big one's answer may carry "head":true.
  for (const Case& c : {Case{small, "a;b\n1;2", false, "doc-1"},
                        Case{file, big.substr(0, last_break + 1), true, "main"}}) {
    host_.dialog_answers.push_back(DialogChoice{DialogChoice::Kind::file, c.path, std::nullopt});
    EXPECT_EQ(call("open_file_dialog", "{}", c.window),
              ok(R"({"path":")" + c.path.string() + R"(","name":")" + c.path.filename().string() +
                 R"(","bytesBase64":")" + platform::base64_encode(platform::as_bytes(c.bytes)) +
                 (c.head ? R"(","head":true})" : R"("})")));
  }
  // The text is empty on purpose: openedFile tells the shell to read the pending file itself. The
  // cell checked below comes from the last line, which the head does not hold.
  const std::string open =
      R"({"type":"openText","text":"","name":"big.CSV","openedFile":true,)"
      R"("options":{"split":{"kind":"delimited","semicolon":true}}})";
  ASSERT_TRUE(call("dispatch", "{\"request\":" + json_string(open) + "}").ok);
  // Each line ends with a line feed and the header is row 0, so the index of the last row is the
  // number of line feeds less one.
  const auto last = static_cast<std::uint32_t>(std::ranges::count(big, '\n') - 1);
  EXPECT_EQ(entry().document.workbook().cell_input_text({0, last, 1}),
            "row " + std::to_string(last));
  // The import used the pending file up: another openText of it has nothing to read.
  EXPECT_EQ(entry().binding().pending, std::nullopt);
  EXPECT_EQ(call("dispatch", "{\"request\":" + json_string(open) + "}"),
            ok(json_string(R"({"err":{"code":"invalid_file","message":"cannot read the opened )"
                           R"(file: no file is waiting to be opened"}})")));
}

TEST_F(CommandTest, SaveFile) {
  Path current = write("a.xlsx", "old");
  // With a current file and saveAs false, the save goes there without a dialog, and the suggested
  // name "b.xlsx" is not used.
  entry().bind_saved_file(current);
  const std::string save = R"({"suggestedName":"b.xlsx","bytesBase64":"bmV3","saveAs":false})";
  EXPECT_EQ(call("save_file", save),
            ok(R"({"path":")" + current.string() + R"(","name":"a.xlsx"})"));
  EXPECT_TRUE(host_.dialogs_shown.empty());
  EXPECT_EQ(read(current), "new");
  EXPECT_TRUE(call("recent_list").json.starts_with(R"([{"name":"a.xlsx")"));

  // Bad base64 leaves the saved workbook untouched.
  Answer bad = call("save_file", R"({"suggestedName":"b","bytesBase64":"bmV","saveAs":false})");
  // Three characters are not a whole base64 group. The bytes must be decoded before the file is
  // opened for writing, or the saved workbook would already be lost.
  EXPECT_FALSE(bad.ok);
  EXPECT_TRUE(bad.json.starts_with(R"("invalid base64: )")) << bad.json;
  EXPECT_EQ(read(current), "new");

  // Save as: the dialog starts in the current file's folder; a typed name gets ".xlsx".
  host_.dialog_answers.push_back(DialogChoice{DialogChoice::Kind::file, dir_ / "typed", std::nullopt});
  EXPECT_EQ(call("save_file",
                 R"({"suggestedName":"b.xlsx","bytesBase64":"eHk=","saveAs":true,"dialog":null})"),
            ok(R"({"path":")" + (dir_ / "typed.xlsx").string() + R"(","name":"typed.xlsx"})"));
  // The window is bound to a.xlsx, but saveAs makes the dialog appear all the same, with the
  // page's suggested name and the folder of the current file.
  EXPECT_EQ(host_.dialogs_shown[0].suggested_name, "b.xlsx");
  EXPECT_EQ(host_.dialogs_shown[0].folder, dir_);
  EXPECT_EQ(host_.dialogs_shown[0].filters,
            (std::vector<FileFilter>{{"Excel workbook", {"xlsx"}}}));
  EXPECT_EQ(read(dir_ / "typed.xlsx"), "xy");
  // A save under a new name binds the window to the new file, so the next plain save goes there.
  EXPECT_EQ(entry().current_file(), dir_ / "typed.xlsx");
  // A failed write answers an i/o error and leaves the old file whole.
  fs::create_directories(dir_ / "taken.xlsx/inner");
  host_.dialog_answers.push_back(DialogChoice{DialogChoice::Kind::file, dir_ / "taken.xlsx", std::nullopt});
  Answer failed = call("save_file", R"({"suggestedName":"b","bytesBase64":"","saveAs":true})");
  EXPECT_TRUE(failed.json.starts_with(R"("i/o error: )")) << failed.json;
  // The write failed because a folder that is not empty has the chosen name; the window must stay
  // bound to the file it had.
  EXPECT_EQ(entry().current_file(), dir_ / "typed.xlsx");

  // Workbook bytes never go under another type's name: "report.csv" would be a ZIP that no CSV
  // reader opens.
  for (const auto& [typed, written] : std::vector<std::pair<std::string, std::string>>{
           {"report.csv", "report.csv.xlsx"},
           {"Q1.2025", "Q1.2025.xlsx"},
           {"Upper.XLSX", "Upper.XLSX"},
       }) {
    // Only an .xlsx ending, in either case, is kept as typed. In "Q1.2025" the part after the dot
    // is no workbook type, so ".xlsx" is added instead of replacing it.
    host_.dialog_answers.push_back(DialogChoice{DialogChoice::Kind::file, dir_ / typed, std::nullopt});
    EXPECT_EQ(call("save_file", R"({"suggestedName":"b.xlsx","bytesBase64":"eHk=","saveAs":true})"),
              ok(R"({"path":")" + (dir_ / written).string() + R"(","name":")" + written + R"("})"));
    EXPECT_EQ(read(dir_ / written), "xy") << typed;
    // Nothing may appear under the typed name unless that is also the name written.
    EXPECT_EQ(fs::exists(dir_ / typed), typed == written) << typed;
  }

  // Without a current file the dialog shows; cancelling writes nothing.
  EXPECT_EQ(call("save_file", save, "doc-1"), ok("null"));
  // One dialog for "typed", one for "taken.xlsx", three in the loop and the cancelled one. The
  // first save and the one with bad base64 showed none.
  EXPECT_EQ(host_.dialogs_shown.size(), 6u);
}

// Makes a real write fail halfway and checks that the old file survives and the process does not
// die.
TEST_F(CommandTest, SavePastTheFileSizeLimitAnswersAnIoError) {
  Path current = write("a.xlsx", "old");
  entry().bind_saved_file(current);
  // In a child, so the limit stays there; the program ignores SIGXFSZ from its start.
  const pid_t child = ::fork();
  if (child == 0) {
    // By default, a write past the limit ends the process with SIGXFSZ. With the signal ignored
    // the write returns an error, which the command can report.
    platform::ignore_file_size_signal();
    // Two bytes are allowed, while the decoded content, "new content", has 11, so the write cannot
    // finish.
    rlimit limit{2, 2};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The child reports only through its exit status. It leaves with _exit, which skips the
    // fixture's teardown, so the folder that the parent still reads is not removed.
    const Answer answer =
        call("save_file", R"({"suggestedName":"a.xlsx","bytesBase64":"bmV3IGNvbnRlbnQ=",)"
                          R"("saveAs":false})");
    ::_exit(!answer.ok && answer.json.starts_with(R"("i/o error: )") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child ended by the signal has no exit status to look at, so this is checked first and names
  // the signal.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save did not answer an i/o error";
  // The new content must not be written into the old file directly, or the failure would have left
  // it cut short.
  EXPECT_EQ(read(current), "old");
}

TEST_F(CommandTest, ExportFile) {
  // Builds the arguments by joining texts without escaping, so the names and extensions used here
  // must not contain quotes or backslashes.
  const auto args = [](std::string_view name, std::string_view bytes, std::string_view ext) {
    return R"({"suggestedName":")" + std::string(name) + R"(","bytesBase64":")" +
           std::string(bytes) + R"(","filterName":"Markdown","extension":")" + std::string(ext) +
           R"("})";
  };
  // A name typed without an extension gets the one asked for; the document's binding is not touched.
  host_.dialog_answers.push_back(DialogChoice{DialogChoice::Kind::file, dir_ / "talk", std::nullopt});
  EXPECT_EQ(call("export_file", args("ai.md", "IyBoaQ==", "md")),
            ok(R"({"path":")" + (dir_ / "talk.md").string() + R"(","name":"talk.md"})"));
  EXPECT_EQ(read(dir_ / "talk.md"), "# hi");
  EXPECT_EQ(host_.dialogs_shown[0].suggested_name, "ai.md");
  EXPECT_TRUE(host_.dialogs_shown[0].save);
  EXPECT_EQ(host_.dialogs_shown[0].filters, (std::vector<FileFilter>{{"Markdown", {"md"}}}));
  // An export writes a copy elsewhere: the window had no current file before it and must have none
  // after it.
  EXPECT_EQ(entry().current_file(), std::nullopt);

  // An existing file chosen (the dialog confirmed the overwrite) is replaced whole.
  host_.dialog_answers.push_back(DialogChoice{DialogChoice::Kind::file, dir_ / "talk.md", std::nullopt});
  EXPECT_TRUE(call("export_file", args("ai.md", "bmV3", "md")).ok);
  EXPECT_EQ(read(dir_ / "talk.md"), "new");

  // Cancelled: null. Bad base64 or an extension that is not plain: refused before any dialog.
  EXPECT_EQ(call("export_file", args("ai.md", "", "md")), ok("null"));
  // Two exports and the cancelled one. The refusals that follow must leave this count as it is.
  EXPECT_EQ(host_.dialogs_shown.size(), 3u);
  EXPECT_TRUE(call("export_file", args("ai.md", "bmV", "md")).json.starts_with(R"("invalid base64: )"));
  // An empty extension, one with a path in it, one with a dot, and one of 17 letters, which is too
  // long.
  for (std::string_view ext : {"", "../x", "m.d", "abcdefghijklmnopq"}) {
    EXPECT_EQ(call("export_file", args("ai.md", "", ext)),
              fail("invalid args `extension` for command `export_file`: expected letters and digits"))
        << ext;
  }
  EXPECT_EQ(host_.dialogs_shown.size(), 3u);
}

// Paths queued at launch are taken by the page in one call, which also tells it what it did not
// get.
TEST_F(CommandTest, TakeLaunchDocuments) {
  Path a = write("a.xlsx", "A"), b = write("b.xlsx", "B"), pdf = write("x.pdf", "%");
  entry().queue_launch_paths({a, pdf});
  EXPECT_EQ(call("launch_pending"), ok("true"));
  // With open false no file is handed over, and the workbook is not mentioned; only the
  // unsupported file is named. The queue is emptied all the same, as the next check shows.
  EXPECT_EQ(call("take_launch_documents", R"({"open":false})"),
            ok(R"({"file":null,"notOpened":[],"unsupported":["x.pdf"]})"));
  EXPECT_EQ(call("launch_pending"), ok("false"));
  // Queued again, because the call above has used up the first queue. Of two workbooks the first
  // is opened and the second is only named.
  entry().queue_launch_paths({a, b});
  EXPECT_EQ(
      call("take_launch_documents", R"({"open":true})"),
      ok(R"({"file":{"path":")" + a.string() +
         R"(","name":"a.xlsx","bytesBase64":"QQ=="},"notOpened":["b.xlsx"],"unsupported":[]})"));
  EXPECT_EQ(entry().binding().pending, a);
  // The one left for later is in the recent list, where the page says to find it; the one handed
  // over joins it once it opened.
  std::string recent = call("recent_list").json;
  EXPECT_NE(recent.find(b.string()), std::string::npos);
  EXPECT_EQ(recent.find(a.string()), std::string::npos);
}

// The bytes of a workbook the core writes, as the page would send them to open.
std::string workbook_base64(Shell& shell) {
  std::string reply;
  // The workbook comes from a window label of its own, "scratch", so the document of "main" stays
  // unused for the test.
  handle_command(shell, "dispatch", R"({"request":"{\"type\":\"saveXlsx\"}"})", "scratch",
                 [&](Answer answer) { reply = answer.json; });
  // The reply is JSON text inside a JSON string, so its quotes are escaped. The key has 11
  // characters and the escaped quote, colon and escaped quote after it have 5, which makes 16. The
  // data ends at the next backslash, a character base64 does not use.
  const std::size_t start = reply.find("bytesBase64") + 16;
  return reply.substr(start, reply.find('\\', start) - start);
}

// A file joins the recent list once its document opened: one the core cannot read is not
// offered again, whichever way it came.
TEST_F(CommandTest, AFileJoinsTheRecentListOnceItsDocumentOpened) {
  const std::string good = workbook_base64(*shell_);
  auto bytes_of = [](std::string_view base64) {
    auto bytes = platform::base64_decode(base64);
    return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  };
  const std::string whole = bytes_of(good);
  struct Case {
    std::string name;
    std::string content;
  };
  // A ZIP file has its directory at the end, so the first half of a workbook cannot be read. In
  // the second row the literal is split after \x7f because the E would otherwise be taken as
  // another hex digit, and the length 10 is given because the text holds zero bytes.
  const Case bad[] = {
      {"cut.xlsx", whole.substr(0, whole.size() / 2)},
      {"program.xlsx", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10) + std::string(4000, '\x90')},
      {"notes.xlsx",
       bytes_of("UEsDBBQAAAAAAFoonl2sKpPYAgAAAAIAAAAJAAAAbm90ZXMudHh0aGlQSwECFAMUAAAAAABaKJ5drCqT2AIAAAACAAAA"
                "CQAAAAAAAAAAAAAAgAEAAAAAbm90ZXMudHh0UEsFBgAAAAABAAEANwAAACkAAAAAAA==")},
  };
  auto open_request = [](const Path& path, std::string_view base64) {
    return "{\"request\":" +
           json_string(R"({"type":"openXlsx","bytesBase64":")" + std::string(base64) +
                       R"(","name":")" + path.filename().string() + "\"}") +
           "}";
  };
  // The dialog succeeds for each of these files, since the shell only reads the bytes; the refusal
  // comes when the page asks the core to open them.
  for (const Case& c : bad) {
    Path path = write(c.name, c.content);
    host_.dialog_answers.push_back(DialogChoice{DialogChoice::Kind::file, path, std::nullopt});
    ASSERT_TRUE(call("open_file_dialog").ok) << c.name;
    Answer opened = call("dispatch", open_request(path, platform::base64_encode(platform::as_bytes(c.content))));
    EXPECT_NE(opened.json.find(R"(\"code\":\"invalid_file\")"), std::string::npos) << opened.json;
    EXPECT_EQ(call("recent_list"), ok("[]")) << c.name;
    // The refused file must also leave the binding, so that the window is free for the next one.
    // The loop relies on this, as does the good file after it.
    EXPECT_TRUE(entry().binding().fresh()) << c.name;
  }
  Path path = write("good.xlsx", whole);
  host_.dialog_answers.push_back(DialogChoice{DialogChoice::Kind::file, path, std::nullopt});
  ASSERT_TRUE(call("open_file_dialog").ok);
  // This dispatch is the step that puts the file in the recent list and binds the window to it;
  // the dialog alone does neither.
  EXPECT_TRUE(call("dispatch", open_request(path, good)).json.starts_with(R"("{\"ok\")"));
  EXPECT_TRUE(call("recent_list").json.starts_with(R"([{"name":"good.xlsx")"));
  EXPECT_EQ(entry().current_file(), path);
}

// The dialog first, then the bytes, which the shell takes from the core itself; a workbook's
// dialog offers the CSV type, and a CSV file chosen there is written by the CSV export after it.
TEST_F(CommandTest, SaveWorkbookAsksFirstThenTakesTheBytesFromTheCore) {
  // The request goes in as text, as for dispatch. The filter name given here must show up in the
  // dialog in place of the default one.
  const auto save = [](std::string_view request, bool save_as) {
    return "{\"request\":" + json_string(request) + ",\"saveAs\":" + (save_as ? "true" : "false") +
           ",\"dialog\":{\"filterName\":\"Arbeitsmappe\"}}";
  };
  const std::string xlsx = R"({"type":"saveXlsx"})";
  const std::string csv =
      R"({"type":"saveCsv","sheet":0,"options":{"separator":",","bom":false,"quoteAll":false}})";
  const std::string typed =
      R"({"type":"apply","command":{"type":"setInput","sheet":0,"row":0,"col":0,"input":"id"}})";
  ASSERT_TRUE(call("dispatch", "{\"request\":" + json_string(typed) + "}").json.starts_with(R"("{\"ok\")"));

  // Never saved: the dialog asks even without saveAs, proposing the core's name.
  host_.dialog_answers.push_back(DialogChoice{DialogChoice::Kind::file, dir_ / "book", std::nullopt});
  // The name typed was "book"; the ending is added, and the answer gives the path that was really
  // written.
  EXPECT_EQ(call("save_workbook", save(xlsx, false)),
            ok(R"({"path":")" + (dir_ / "book.xlsx").string() + R"(","name":"book.xlsx"})"));
  ASSERT_EQ(host_.dialogs_shown.size(), 1u);
  EXPECT_EQ(host_.dialogs_shown[0].suggested_name, "Untitled.xlsx");
  EXPECT_EQ(host_.dialogs_shown[0].filters,
            (std::vector<FileFilter>{{"Arbeitsmappe", {"xlsx"}}, {"CSV", {"csv"}}}));
  // A workbook is a ZIP file, and those start with "PK".
  EXPECT_TRUE(read(dir_ / "book.xlsx").starts_with("PK"));
  // Told once the dialog answered, while the file is taken and written.
  EXPECT_EQ(host_.find("main")->events, std::vector<std::string>{"velmora://save-writing"});
  EXPECT_EQ(entry().current_file(), dir_ / "book.xlsx");
  EXPECT_TRUE(call("recent_list").json.starts_with(R"([{"name":"book.xlsx")"));
  // The file is removed so that finding it again proves that the next save wrote it.
  fs::remove(dir_ / "book.xlsx");
  EXPECT_TRUE(call("save_workbook", save(xlsx, false)).ok);
  EXPECT_EQ(host_.dialogs_shown.size(), 1u) << "a bound window saves without asking";
  EXPECT_TRUE(read(dir_ / "book.xlsx").starts_with("PK"));

  // A CSV name, or the CSV type for a bare name, writes nothing yet and says so; the CSV export
  // after it goes there without a dialog, and the window stays bound to its workbook.
  struct Choice {
    std::string typed;
    // The index of the type chosen in the dialog: 0 is the workbook and 1 the CSV type. It is
    // empty when the dialog does not tell.
    std::optional<std::size_t> filter;
    std::string written;
  };
  // A typed ending wins over the chosen type: "small.csv" counts as CSV although the workbook type
  // was selected. Only the bare name "plain" is decided by the type.
  for (const Choice& c : {Choice{"small.csv", 0, "small.csv"}, Choice{"Small.CSV", std::nullopt, "Small.CSV"},
                          Choice{"plain", 1, "plain.csv"}}) {
    host_.dialog_answers.push_back(DialogChoice{DialogChoice::Kind::file, dir_ / c.typed, c.filter});
    EXPECT_EQ(call("save_workbook", save(xlsx, true)),
              ok(R"({"path":")" + (dir_ / c.written).string() + R"(","name":")" + c.written +
                 R"(","csv":true})"));
    EXPECT_FALSE(fs::exists(dir_ / c.written)) << c.typed;
    // Both counts are taken after the first call, so the checks below see only what the CSV export
    // adds: no dialog and one event.
    const std::size_t shown = host_.dialogs_shown.size();
    const std::size_t told = host_.find("main")->events.size();
    // saveAs is true, yet no dialog may appear: the path chosen in the call before is used. It
    // serves one export only, since the export after this loop asks again.
    EXPECT_EQ(call("save_workbook", save(csv, true)),
              ok(R"({"path":")" + (dir_ / c.written).string() + R"(","name":")" + c.written + R"("})"));
    EXPECT_EQ(host_.dialogs_shown.size(), shown) << c.typed;
    EXPECT_EQ(host_.find("main")->events.size(), told + 1) << "the export is told as it writes";
    EXPECT_EQ(read(dir_ / c.written), "id\r\n") << c.typed;
    EXPECT_FALSE(fs::exists(dir_ / (c.written + ".xlsx"))) << c.typed;
    EXPECT_EQ(entry().current_file(), dir_ / "book.xlsx");
  }
  // The CSV files do not join the recent list; the workbook is still its first entry.
  EXPECT_TRUE(call("recent_list").json.starts_with(R"([{"name":"book.xlsx")"));

  // A CSV export on its own asks, offering the CSV type only; a cancel writes nothing.
  EXPECT_EQ(call("save_workbook", save(csv, true)), ok("null"));
  EXPECT_EQ(host_.dialogs_shown.back().filters, (std::vector<FileFilter>{{"CSV", {"csv"}}}));
  EXPECT_EQ(host_.dialogs_shown.back().suggested_name, "Untitled.csv");
  // The workbook type with a ".csv"-less name that is no workbook's gets ".xlsx".
  host_.dialog_answers.push_back(DialogChoice{DialogChoice::Kind::file, dir_ / "Q1.2025", 0});
  EXPECT_EQ(call("save_workbook", save(xlsx, true)),
            ok(R"({"path":")" + (dir_ / "Q1.2025.xlsx").string() + R"(","name":"Q1.2025.xlsx"})"));

  // Another request is refused before any dialog; the core's refusal comes as its record.
  EXPECT_EQ(call("save_workbook", save(R"({"type":"undo"})", true)),
            fail("invalid args `request` for command `save_workbook`: expected a saveXlsx or "
                 "saveCsv request"));
  host_.dialog_answers.push_back(DialogChoice{DialogChoice::Kind::file, dir_ / "x.csv", std::nullopt});
  // The dialog is answered before the core finds that sheet 9 does not exist. The refusal is a
  // record and not a quoted text, and no file may be left at the chosen path.
  Answer refused = call("save_workbook", save(R"({"type":"saveCsv","sheet":9,"options":{"separator":",","bom":false,"quoteAll":false}})", true));
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.json.starts_with(R"({"code":"unknown_sheet")")) << refused.json;
  EXPECT_FALSE(fs::exists(dir_ / "x.csv"));
}

// Each call replaces the whole set of texts, and a text that is not given takes its default, not
// the value from an earlier call.
TEST_F(CommandTest, MenuTexts) {
  auto stored = [&] { return shell_->menu_texts().texts; };
  EXPECT_EQ(call("menu_texts", R"({"texts":{}})"), ok("null"));
  EXPECT_EQ(stored(), MenuTexts{});
  // Given as an array, the texts count by position: the first is set here, and the second stays at
  // its default.
  EXPECT_EQ(call("menu_texts", R"({"texts":["Über {app}"]})"), ok("null"));
  EXPECT_EQ(stored()->texts[0], "Über {app}");
  EXPECT_EQ(stored()->texts[1], "Services");
  // Twenty-three texts are more than the menu has, and the call is refused.
  std::string many = "[";
  for (int i = 0; i < 23; ++i)
    many += std::string(i ? "," : "") + "\"t\"";
  EXPECT_FALSE(call("menu_texts", R"({"texts":)" + many + "]}").ok);
  // Keys are matched with their case, so "About" is ignored and the first text is back at its
  // default. "bringAllToFront" is known and lands at index 21.
  EXPECT_EQ(call("menu_texts", R"({"texts":{"About":"x","bringAllToFront":"Alle"}})"), ok("null"));
  EXPECT_EQ(stored()->texts[0], "About {app}");
  EXPECT_EQ(stored()->texts[21], "Alle");
}

TEST_F(CommandTest, WindowsAndPrinting) {
  EXPECT_EQ(call("window_new"), ok("null"));
  EXPECT_NE(host_.find("doc-1"), nullptr);
  // Makes the host refuse the next window, and its text must reach the page unchanged.
  host_.create_failure = "cannot open display";
  EXPECT_EQ(call("window_new"), fail("cannot open display"));
  // Printing applies to the window that called, here the one created at the start, and not to
  // "main".
  EXPECT_EQ(call("print_webview", "{}", "doc-1"), ok("null"));
  EXPECT_EQ(host_.printed, std::vector<std::string>{"doc-1"});
}

}  // namespace
}  // namespace norva::desktop

namespace norva::desktop {
namespace {

// All these calls end before any server would be asked, so the test needs no network.
TEST_F(CommandTest, ConnectorCommandsReadArgumentsInOrderAndFailWithRecords) {
  const std::string target = R"("target":{"baseUrl":"https://h.invalid/dav","auth":{"kind":"none"}})";
  struct Case {
    std::string name;
    std::string args;
    Answer answer;
  };
  // Two kinds of failure: an argument that cannot be read gives a plain text, and a value that is
  // read but refused gives a record with a kind. In the second row both arguments are wrong and
  // the target is the one reported, so it is read first. The path "//./" comes down to the root. A
  // refused URL is repeated with its user part masked, and a refused secret is not repeated at
  // all.
  const Case cases[] = {
      {"connector_stat", "{" + target + "}",
       fail("invalid args `path` for command `connector_stat`: command connector_stat missing "
            "required key path")},
      {"connector_write", R"({"target":{"baseUrl":"x"},"bytesBase64":5})",
       fail("invalid args `target` for command `connector_write`: missing field `auth`")},
      {"connector_write", "{" + target + R"(,"path":"a","bytesBase64":"QUJD=")" + "}",
       {false, R"({"kind":"invalid","status":null,"message":"invalid base64: invalid base64 )"
               R"(length"})"}},
      {"connector_delete", "{" + target + R"(,"path":"//./"})",
       {false, R"({"kind":"invalid","status":null,"message":"the root folder cannot be deleted"})"}},
      {"connector_delete",
       R"({"target":{"baseUrl":"ftp://u:pw@h","auth":{"kind":"none"}},"path":"/"})",
       {false, R"({"kind":"invalid","status":null,"message":"not an http(s) URL: ftp://***@h"})"}},
      {"connector_list", "{" + target + R"(,"path":"a/../b"})",
       {false, R"({"kind":"invalid","status":null,"message":"invalid path a/../b"})"}},
      {"connector_secret_get", R"({"id":"c-)" + std::string(63, 'x') + R"("})",
       {false, R"({"kind":"invalid","status":null,"message":"invalid connection id c-)" +
                   std::string(63, 'x') + R"("})"}},
      {"connector_secret_set", R"({"id":"c-1","secret":12345})",
       fail("invalid args `secret` for command `connector_secret_set`: expected a text")},
      {"connector_store_load", "{}", ok("null")},
  };
  for (const Case& c : cases) EXPECT_EQ(call(c.name, c.args), c.answer) << c.name << " " << c.args;
}

TEST_F(CommandTest, ConnectorStoreKeepsNoSecretAndSecretsAnswerOnlyTheOwnPage) {
  // The connection is saved with a password inside its auth object. What is loaded afterwards must
  // lack that member and keep the rest.
  EXPECT_EQ(call("connector_store_save",
                 R"({"json":"[{\"id\":\"c-1\",\"auth\":{\"kind\":\"basic\",\"username\":\"a\",)"
                 R"(\"password\":\"hunter2\"}}]"})"),
            ok("null"));
  EXPECT_EQ(call("connector_store_load"),
            ok(json_string(R"([{"auth":{"kind":"basic","username":"a"},"id":"c-1"}])")));
  // Looks at the file itself, because a password removed only while loading would pass the check
  // above.
  EXPECT_EQ(read(dir_ / "data" / "connections.json").find("hunter2"), std::string::npos);
  // The first 47 characters end just inside the message, so the test does not depend on the
  // wording that follows.
  EXPECT_EQ(call("connector_store_save", R"({"json":"{"})").json.substr(0, 47),
            R"({"kind":"invalid","status":null,"message":"inva)");

  for (std::string_view name : {"connector_secret_get", "connector_secret_set",
                                "connector_secret_delete"}) {
    std::optional<Answer> answer;
    // Called directly because call() leaves the last argument at its default. With false, meaning
    // that the caller is not the program's own page, all three commands must refuse. The same
    // arguments serve for each, although only one of them sets a secret.
    handle_command(
        *shell_, name, R"({"id":"c-1","secret":"s"})", "main",
        [&](Answer a) { answer = std::move(a); }, false);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (Answer{false, R"({"kind":"forbidden","status":null,"message":"secrets )"
                                      R"(are given only to the program's own page"})"}))
        << name;
  }
}

}  // namespace
}  // namespace norva::desktop
