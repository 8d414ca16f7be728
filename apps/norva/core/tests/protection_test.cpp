/*
 * Exercises sheet and workbook protection at three depths: typed commands applied to a Document,
 * JSON requests answered with JSON replies, and the pre-check run alone against a prepared
 * workbook. Outcomes are reduced to short strings, "ok" or an error code, so that refusals can be
 * compared directly. Several tests also compare the stored record or a snapshot of the workbook
 * before and after, because a refused command must leave nothing changed. In a sheet's options a
 * true flag is a lock and false lifts it, and the tables of commands and verdicts rely on this.
 */
#include "norva/core/protection.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "read_command.hpp"

#include "norva/core/doc.hpp"
#include "norva/core/document_dispatch.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/platform/base64.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace norva::core {
namespace {

namespace json = platform::json;
using namespace commands;

// Not every failure is a model error with a code. The others come back as their message, which is
// why one test below expects the text "unknown sheet 4" where the rest expect a code.
std::string code_of(const CoreResult<ApplyReply>& reply) {
  if (reply) return "ok";
  const model::ModelError* error = reply.error().model_error();
  return error ? std::string(error->code()) : core_error_message(reply.error());
}

struct ProtectionFixture : ::testing::Test {
  // Looks the record up anew on each call, so a test sees the state after its latest command. The
  // pointer is null while the first sheet is unprotected.
  const model::SheetProtection* stored() { return doc.workbook().sheet_protection_record(0); }
  Document doc;
};

TEST_F(ProtectionFixture, PasswordsGuardUnprotectAndReprotect) {
  model::SheetProtection options;
  // The command decides these two itself: the record is stored with sheet true although false is
  // passed, and the legacy password 7 is dropped in favour of the hash made from "secret".
  // Ordinary options such as sort are taken over as given.
  options.sheet = false;
  options.sort = false;
  options.password.legacy = 7;
  ASSERT_EQ(code_of(doc.apply({ProtectSheet{0, options, "secret", {}, {}}})), "ok");
  ASSERT_TRUE(stored());
  EXPECT_TRUE(stored()->sheet);
  EXPECT_FALSE(stored()->sort);
  EXPECT_FALSE(stored()->password.legacy);
  ASSERT_TRUE(stored()->password.hashed);
  // A copy, not the pointer: the commands and undo steps below replace the stored record, and this
  // value is what they are measured against.
  const model::SheetProtection first = *stored();
  EXPECT_EQ(first.password.hashed->algorithm_name, "SHA-512");
  EXPECT_EQ(first.password.hashed->spin_count, 100'000u);

  // Without the current password nobody can put a password of their own in its place.
  EXPECT_EQ(code_of(doc.apply({ProtectSheet{0, {}, "mine", {}, {}}})), "wrong_password");
  EXPECT_EQ(code_of(doc.apply({ProtectSheet{0, {}, "mine", {}, "wrong"}})), "wrong_password");
  // The refused attempts must not have touched the record, its salt and hash included.
  EXPECT_EQ(*stored(), first);
  // Passwords are case-sensitive, and a missing one counts as wrong once a password is set.
  EXPECT_EQ(code_of(doc.apply({UnprotectSheet{0, "Secret"}})), "wrong_password");
  EXPECT_EQ(code_of(doc.apply({UnprotectSheet{0, std::nullopt}})), "wrong_password");

  // The last member is the current password and the third the new one; giving the right current
  // password allows protecting again.
  ASSERT_EQ(code_of(doc.apply({ProtectSheet{0, {}, "secret", {}, "secret"}})), "ok");
  // The same password on the same sheet gets a fresh salt, so the stored hashes differ.
  EXPECT_NE(stored()->password.hashed->salt_value, first.password.hashed->salt_value);
  EXPECT_NE(stored()->password.hashed->hash_value, first.password.hashed->hash_value);
  // Undo brings back the whole earlier record with its first salt and hash; it does not hash the
  // password again.
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(*stored(), first);

  ASSERT_EQ(code_of(doc.apply({UnprotectSheet{0, "secret"}})), "ok");
  EXPECT_FALSE(stored());
  ASSERT_TRUE(doc.undo());
  // This undo needs no password although it puts protection back, and the restored hash equals the
  // one first stored.
  EXPECT_EQ(*stored(), first);
  // A restore from the page cannot lift the protection; undo replays it freely.
  EXPECT_EQ(code_of(doc.apply({RestoreSheetProtection{0, std::nullopt}})), "sheet_protected");
}

TEST_F(ProtectionFixture, WithoutPasswordAnyPasswordUnprotects) {
  // An empty password stores no hash at all. With nothing to compare against, protecting again
  // needs no current password, and unprotecting accepts a given password as well as none.
  ASSERT_EQ(code_of(doc.apply({ProtectSheet{0, {}, "", {}, {}}})), "ok");
  EXPECT_FALSE(stored()->password.is_set());
  EXPECT_EQ(code_of(doc.apply({ProtectSheet{0, {}, "", {}, {}}})), "ok");
  EXPECT_EQ(code_of(doc.apply({UnprotectSheet{0, "anything"}})), "ok");
  // The sheet is already unprotected here, so unprotecting it once more is accepted. A sheet index
  // that does not exist is still an error.
  EXPECT_EQ(code_of(doc.apply({UnprotectSheet{0, std::nullopt}})), "ok");
  EXPECT_EQ(code_of(doc.apply({UnprotectSheet{4, std::nullopt}})), "unknown sheet 4");
}

// Every change of a sheet's protection, undo and redo included, sends the sheet records, whose
// "protection" shows the new state.
TEST_F(ProtectionFixture, SheetProtectionChangesReachThePage) {
  // The answer has three states: true or false when the patch has sheet records, and empty when
  // the step failed or sent none. Since an empty optional equals neither true nor false, a missing
  // patch fails whichever value is expected.
  auto protection_sent = [](const std::optional<ApplyReply>& reply) -> std::optional<bool> {
    if (!reply || !reply->patch.sheets || reply->patch.sheets->empty()) return std::nullopt;
    return reply->patch.sheets->front().protection.has_value();
  };
  // Turns a result into an optional, so that an error ends up as the empty state and replies to
  // commands, undo and redo can share one check.
  auto applied = [&](NorvaCommand command) -> std::optional<ApplyReply> {
    auto reply = doc.apply(std::move(command));
    return reply ? std::optional<ApplyReply>(std::move(*reply)) : std::nullopt;
  };
  // A step can fail or can find nothing to do, and both become an empty optional here.
  auto stepped = [](CoreResult<std::optional<ApplyReply>> step) {
    return step ? std::move(*step) : std::nullopt;
  };
  // Each line builds on the one before: protect, undo, redo, unprotect, undo. The last undo takes
  // back the unprotecting, so the sheet is protected again and true is expected.
  EXPECT_EQ(protection_sent(applied({ProtectSheet{0, {}, "", {}, {}}})), true);
  EXPECT_EQ(protection_sent(stepped(doc.undo())), false);
  EXPECT_EQ(protection_sent(stepped(doc.redo())), true);
  EXPECT_EQ(protection_sent(applied({UnprotectSheet{0, std::nullopt}})), false);
  EXPECT_EQ(protection_sent(stepped(doc.undo())), true);
}

TEST_F(ProtectionFixture, WorkbookProtectionAndItsPatch) {
  // A workbook can hold a protection record with both locks off. Its password still counts, as the
  // next ProtectWorkbook without the current password shows.
  auto off = doc.apply({ProtectWorkbook{false, false, "pw", {}, {}}});
  ASSERT_TRUE(off);
  ASSERT_TRUE(doc.workbook().protection);
  // The record in the patch is compared with one whose third member is empty, although "pw" was
  // given in the command.
  EXPECT_EQ(off->patch.workbook_protection, (model::WorkbookProtection{false, false, {}}));
  EXPECT_EQ(code_of(doc.apply({ProtectWorkbook{true, false, "", {}, {}}})), "wrong_password");
  // The right current password "pw" is given together with an empty new one. The new record
  // therefore has no password, which is why "x" can unprotect the workbook further down.
  auto locked = doc.apply({ProtectWorkbook{true, false, "", {}, "pw"}});
  ASSERT_TRUE(locked);
  EXPECT_TRUE(locked->patch.workbook_protection->lock_structure);
  // Restoring an empty record would lift the structure lock, so this is refused like a restore on
  // a protected sheet.
  EXPECT_EQ(code_of(doc.apply({RestoreWorkbookProtection{}})), "workbook_protected");
  EXPECT_EQ(code_of(doc.apply({UnprotectWorkbook{"x"}})), "ok");
  EXPECT_FALSE(doc.workbook().protection);
  // Taking back the unprotecting returns the record with the structure lock set, not the earlier
  // one with both locks off.
  ASSERT_TRUE(doc.undo());
  EXPECT_TRUE(doc.workbook().protection->lock_structure);
}

TEST(ProtectionSalt, PageSaltWheneverItDecodes) {
  // A salt that decodes is used byte for byte whatever its length: 16, 20, 8 and even 1 byte come
  // back unchanged, with no padding or cutting to a standard size.
  for (const platform::Bytes& salt :
       {platform::Bytes(16, 7), platform::Bytes(20, 9), platform::Bytes(8, 1), platform::Bytes(1, 3)}) {
    EXPECT_EQ(*protection_salt(platform::base64_encode(salt)), salt) << salt.size();
  }
  // Broken, empty or absent salts are replaced by fresh random bytes, never by a value that the
  // password or the scope would predict.
  for (std::optional<std::string> text :
       {std::optional<std::string>("not base64!"), std::optional<std::string>(""),
        std::optional<std::string>()}) {
    // The same text is passed twice on purpose. Equal results would mean the replacement was
    // derived from the input; only fresh random bytes of the standard length make the two differ.
    auto first = protection_salt(text);
    auto second = protection_salt(text);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->size(), kProtectionSaltBytes);
    EXPECT_NE(*first, *second);
  }
}

TEST(ProtectionPayloads, RecordsAndCommands) {
  // Reads both written forms of a command: an object with its name under "type", and an array that
  // begins with the name.
  auto read = [](std::string_view text) {
    return json::read_text(text, read_norva_command_tagged);
  };
  // The key "Sheet" with a capital letter matches no field and is skipped, so sheet keeps its
  // default in the expected record and only sort changes. The absent password reads as an empty
  // string.
  auto sheet = read(R"({"type":"protectSheet","sheet":1,"options":{"Sheet":false,"sort":false}})");
  ASSERT_TRUE(sheet) << sheet.error().text();
  model::SheetProtection expected;
  expected.sort = false;
  EXPECT_EQ(*sheet, (NorvaCommand{ProtectSheet{1, expected, "", {}, {}}}));
  auto restore = read(
      R"({"type":"restoreSheetProtection","sheet":0,"protection":{"password":{"legacy":52811,
          "hashed":["SHA-512","aGFzaA==","c2FsdA==",100000]}}})");
  ASSERT_TRUE(restore) << restore.error().text();
  // The hash is given as an array here, filled by position: algorithm, hash, salt, then spin
  // count. Checking the salt shows that the third element was not taken for the hash.
  const auto& record = std::get<RestoreSheetProtection>(restore->payload).protection;
  ASSERT_TRUE(record && record->password.hashed);
  // The legacy value must fit in 16 bits: 52811 does, while 65536, one past the largest, is among
  // the refused texts below.
  EXPECT_EQ(record->password.legacy, 52811);
  EXPECT_EQ(record->password.hashed->salt_value, "c2FsdA==");
  EXPECT_EQ(*read(R"({"type":"restoreWorkbookProtection","protection":null})"),
            (NorvaCommand{RestoreWorkbookProtection{}}));
  // A short array leaves the remaining members at their defaults, so [true] locks the structure
  // only. One element too many, as in the last refused text below, is an error.
  EXPECT_EQ(*read(R"({"type":"restoreWorkbookProtection","protection":[true]})"),
            (NorvaCommand{RestoreWorkbookProtection{model::WorkbookProtection{true, false, {}}}}));
  EXPECT_EQ(*read(R"({"type":"unprotectWorkbook"})"), (NorvaCommand{UnprotectWorkbook{}}));
  EXPECT_EQ(*read(R"({"type":"protectWorkbook","structure":true})"),
            (NorvaCommand{ProtectWorkbook{true, false, "", {}, {}}}));
  // In the array form a null height must be written out. With the null this reads as an empty
  // height; without it, as ["setRowHeight",0,4] below, the command is refused.
  EXPECT_EQ(*read(R"(["setRowHeight",0,4,null])"), (NorvaCommand{SetRowHeight{0, 4, {}}}));
  // Each text breaks one rule of form, such as options left out, a number in place of a flag, a
  // null password record, or a hash object that names no spin count.
  for (
      std::string_view text : {
          R"({"type":"protectSheet","sheet":0})",
          R"({"type":"protectSheet","sheet":0,"options":{"sort":1}})",
          R"({"type":"protectSheet","sheet":0,"options":{"password":null}})",
          R"({"type":"restoreSheetProtection","sheet":0,"protection":{"password":{"legacy":65536}}})",
          R"({"type":"restoreSheetProtection","sheet":0,
               "protection":{"password":{"hashed":{"algorithmName":"SHA-512","hashValue":"",
               "saltValue":""}}}})",
          R"({"type":"protectWorkbook"})",
          R"(["restoreWorkbookProtection"])",
          R"(["restoreSheetProtection",0])",
          R"(["setRowHeight",0,4])",
          R"(["setColWidth",0,4])",
          R"({"type":"restoreWorkbookProtection","protection":[true,false,{},1]})",
      }) {
    EXPECT_FALSE(read(text)) << text;
  }
}

// Requests as the page sends them, each answered with its error code or "ok".
struct ProtectedOutputTest : ::testing::Test {
  std::string send(std::string_view request) {
    const std::string reply = write_reply_json(doc, request);
    // A reply is taken as a success when "ok" is its first key. Anything else is searched for an
    // error code.
    if (reply.starts_with(R"({"ok")")) return "ok";
    const std::size_t code = reply.find(R"("code":")");
    // The marker "code":" is 8 characters long, so the code starts 8 past its position and runs to
    // the next quote. For "code":"sheet_protected" this yields sheet_protected. A reply without a
    // code is returned whole, which shows it in the failure message.
    return code == std::string::npos ? reply : reply.substr(code + 8, reply.find('"', code + 8) - code - 8);
  }
  // Wraps the command in an apply request. Other requests, such as undo and goalSeek, go straight
  // to send.
  std::string apply(std::string_view command) {
    return send(std::string(R"({"type":"apply","command":)") + std::string(command) + "}");
  }
  // Region and Qty on the first sheet, a second sheet "Locked" with a kept value in A10.
  void SetUp() override {
    // The data fills A1:B3 with the quantities 5 and 7. The first sheet has index 0 and "Locked"
    // has index 1; despite its name that sheet is not protected until a test does so.
    for (const char* command :
         {R"({"type":"setInput","sheet":0,"row":0,"col":0,"input":"Region"})",
          R"({"type":"setInput","sheet":0,"row":0,"col":1,"input":"Qty"})",
          R"({"type":"setInput","sheet":0,"row":1,"col":0,"input":"North"})",
          R"({"type":"setInput","sheet":0,"row":1,"col":1,"input":"5"})",
          R"({"type":"setInput","sheet":0,"row":2,"col":0,"input":"South"})",
          R"({"type":"setInput","sheet":0,"row":2,"col":1,"input":"7"})",
          R"({"type":"addSheet","name":"Locked"})",
          R"({"type":"setInput","sheet":1,"row":9,"col":0,"input":"keep me"})"}) {
      // A fatal failure in SetUp keeps the test body from running, so no test works on half the
      // data.
      ASSERT_EQ(apply(command), "ok") << command;
    }
  }
  // A snapshot of the whole workbook, so comparing two of them also catches changes in cells or
  // sheets that a test does not name.
  model::WorkbookSnapshot image() { return model::workbook_to_snapshot(doc.workbook()); }
  Document doc;
};

// Macros rather than constants, because adjacent string literals are joined into one request only
// when the text is a literal. Field 0 is the Region column and field 1 the Qty column of the
// source A1:B3.
#define PIVOT_FIELDS R"("fields":{"rows":[{"field":0}],"values":[{"field":1,"func":"sum"}]})"
#define PIVOT_SOURCE R"("source":{"kind":"range","sheet":0,"r0":0,"c0":0,"r1":2,"c1":1})"

// A pivot table's output is cells: a protected sheet keeps every pivot command out of its cells,
// and a pivot table already there is neither moved, refreshed, changed nor deleted.
TEST_F(ProtectedOutputTest, PivotsKeepOutOfAProtectedSheet) {
  ASSERT_EQ(apply(R"({"type":"protectSheet","sheet":1,"options":{},"password":"pw"})"), "ok");
  // Taken after the second sheet is protected and before the first attempt on it, so the
  // comparison at the end spans the attempts to create or move a pivot table there.
  const model::WorkbookSnapshot before = image();
  EXPECT_EQ(apply(R"({"type":"createPivot",)" PIVOT_SOURCE
                  R"(,"target":{"kind":"cell","sheet":1,"row":0,"col":0},)" PIVOT_FIELDS "}"),
            "sheet_protected");
  // Made on the first sheet, the pivot table cannot move onto the protected one either.
  ASSERT_EQ(apply(R"({"type":"createPivot",)" PIVOT_SOURCE
                  R"(,"target":{"kind":"cell","sheet":0,"row":0,"col":4},)" PIVOT_FIELDS "}"),
            "ok");
  // The pivot table has id 1 although it was the second one requested: the refused creation used
  // up no id.
  EXPECT_EQ(apply(R"({"type":"movePivot","id":1,"target":{"kind":"cell","sheet":1,"row":4,"col":3}})"),
            "sheet_protected");
  ASSERT_EQ(apply(R"({"type":"movePivot","id":1,"target":{"kind":"cell","sheet":0,"row":4,"col":4}})"),
            "ok");
  // Now the pivot table's own sheet is protected too. Until this point only the target sheet could
  // cause a refusal, and a move within the first sheet went through.
  ASSERT_EQ(apply(R"({"type":"protectSheet","sheet":0,"options":{},"password":"pw"})"), "ok");
  const model::WorkbookSnapshot placed = image();
  // Refreshing without an id is refused as well, and so is a move that stays on the same protected
  // sheet.
  for (const char* command :
       {R"({"type":"refreshPivot","id":1})", R"({"type":"refreshPivot"})",
        R"({"type":"updatePivot","id":1,"patch":{"rows":[]}})", R"({"type":"deletePivot","id":1})",
        R"({"type":"movePivot","id":1,"target":{"kind":"cell","sheet":0,"row":9,"col":4}})"}) {
    EXPECT_EQ(apply(command), "sheet_protected") << command;
  }
  EXPECT_EQ(image(), placed);
  // Only the second sheet is compared here, since the first has gained a pivot table since the
  // earlier snapshot.
  EXPECT_EQ(before.sheets[1], placed.sheets[1]);
}

// Allowing pivot tables on a protected sheet lets their commands run, and their output lands in
// locked cells as it must; undo takes it back.
TEST_F(ProtectedOutputTest, AllowedPivotsWriteTheirOutputIntoLockedCells) {
  // Created before the sheet is protected, because creating one on a protected sheet stays refused
  // even when pivot tables are allowed.
  ASSERT_EQ(apply(R"({"type":"createPivot",)" PIVOT_SOURCE
                  R"(,"target":{"kind":"cell","sheet":1,"row":0,"col":0},)" PIVOT_FIELDS "}"),
            "ok");
  // The value false lifts the pivot table lock. The cells under the output stay locked, so the
  // commands below must get past those too.
  ASSERT_EQ(apply(R"({"type":"protectSheet","sheet":1,"options":{"pivotTables":false},"password":"pw"})"),
            "ok");
  const model::WorkbookSnapshot placed = image();
  // Searches the input text of the first 10 rows and 3 columns of the second sheet, so the test
  // does not depend on where in the output the total lands.
  const auto shows = [&](std::string_view text) {
    for (std::uint32_t row = 0; row < 10; ++row) {
      for (std::uint32_t col = 0; col < 3; ++col) {
        if (doc.workbook().cell_input_text({1, row, col}) == text) return true;
      }
    }
    return false;
  };
  // The source lies on the first sheet, which is unprotected. South goes from 7 to 70, so the
  // total of Qty becomes 5 + 70 = 75 where it was 12.
  ASSERT_EQ(apply(R"({"type":"setInput","sheet":0,"row":2,"col":1,"input":"70"})"), "ok");
  for (const char* command :
       {R"({"type":"refreshPivot","id":1})", R"({"type":"expandCollapse","id":1,"field":0,"collapsed":true})",
        R"({"type":"expandCollapse","id":1,"field":0,"collapsed":false})",
        R"({"type":"setCalculatedField","id":1,"name":"Twice","formula":"Qty*2"})",
        R"({"type":"updatePivot","id":1,"patch":{"rows":[]}})"}) {
    EXPECT_EQ(apply(command), "ok") << command;
  }
  // The last command removed the row field, and the total of 75 must still be there.
  EXPECT_TRUE(shows("75"));
  // Six steps: the changed input and the five pivot commands. One fewer would leave the new
  // quantity in place, one more would also take back the protection.
  for (int step = 0; step < 6; ++step)
    ASSERT_EQ(send(R"({"type":"undo"})"), "ok");
  EXPECT_EQ(image(), placed);
}

// With the structure locked, nothing adds a sheet: no pivot output on a new sheet, no details
// sheet, no report-filter pages.
TEST_F(ProtectedOutputTest, ALockedStructureAddsNoPivotSheet) {
  // This pivot table has no row fields but has Region as a report filter, which gives the request
  // for filter pages below a field to work with.
  ASSERT_EQ(apply(R"({"type":"createPivot",)" PIVOT_SOURCE
                  R"(,"target":{"kind":"cell","sheet":1,"row":2,"col":0},"fields":{"rows":[],)"
                  R"("values":[{"field":1,"func":"sum"}],"filters":[{"field":0}]}})"),
            "ok");
  ASSERT_EQ(apply(R"({"type":"protectWorkbook","structure":true,"windows":false,"password":"wb"})"),
            "ok");
  const model::WorkbookSnapshot before = image();
  // No sheet is protected in this test, so the structure lock alone accounts for these refusals.
  // The new sheet would come from a direct request, a pivot target, the details or the filter
  // pages.
  for (const char* command :
       {R"({"type":"addSheet","name":"Refused"})",
        R"({"type":"createPivot",)" PIVOT_SOURCE R"(,"target":{"kind":"newSheet"},)" PIVOT_FIELDS "}",
        R"({"type":"showPivotDetails","id":1,"row":3,"col":1})",
        R"({"type":"movePivot","id":1,"target":{"kind":"newSheet"}})",
        R"({"type":"showReportFilterPages","id":1,"field":0})"}) {
    EXPECT_EQ(apply(command), "workbook_protected") << command;
  }
  EXPECT_EQ(image(), before);
}

// What a slicer selection filters is guarded like the filter itself, and goal seek does not try
// values in a locked changing cell.
TEST_F(ProtectedOutputTest, SlicerFiltersAndGoalSeekTakeTheCellGuards) {
  // C1 doubles B2 and shows 10. Goal seek is asked for 20, which would need B2 to change from 5 to
  // 10.
  ASSERT_EQ(apply(R"({"type":"setInput","sheet":0,"row":0,"col":2,"input":"=B2*2"})"), "ok");
  ASSERT_EQ(apply(R"({"type":"createTable","sheet":0,"r0":0,"c0":0,"r1":2,"c1":1,"hasHeaders":true,"style":"TableStyleMedium2"})"),
            "ok");
  // The slicer sits on the second sheet, which stays unprotected, while its table is on the first.
  // The refusal below therefore comes from the sheet whose rows would be filtered, not from the
  // slicer's own.
  ASSERT_EQ(apply(R"({"type":"insertSlicers","sheet":1,"sources":[{"kind":"table","table":1,"column":1}],)"
                  R"("anchor":{"type":"absolute","x":0,"y":0,"width":9,"height":9}})"),
            "ok");
  // The name is read back from the workbook, since the selection command addresses the cache by
  // name.
  const std::string cache = doc.workbook().slicer_caches.at(0).name;
  ASSERT_EQ(apply(R"({"type":"protectSheet","sheet":0,"options":{},"password":"pw"})"), "ok");
  const model::WorkbookSnapshot before = image();
  EXPECT_EQ(apply(R"({"type":"setSlicerSelection","cache":")" + cache + R"(","selected":["North"]})"),
            "sheet_protected");
  // Goal seek is a request of its own and not an applied command, yet it answers to the same guard
  // because its changing cell B2 is locked.
  EXPECT_EQ(send(R"({"type":"goalSeek","sheet":0,"setRow":0,"setCol":2,"toValue":20,"changingRow":1,"changingCol":1})"),
            "sheet_protected");
  EXPECT_EQ(image(), before);
}

// The pre-check alone, row by row of its table: beside the data, Sheet1 holds a table over D1:E3,
// a pivot table from G1 and the only unlocked cells, J1:K2; the second sheet stays unprotected.
struct PrecheckTable : ProtectedOutputTest {
  void SetUp() override {
    // The base data and second sheet must come first: the pivot table reads A1:B3, and the rows
    // further down name sheet 1. Everything is built while no sheet is protected.
    ProtectedOutputTest::SetUp();
    for (const char* command :
         {R"({"type":"setInput","sheet":0,"row":0,"col":3,"input":"X"})",
          R"({"type":"setInput","sheet":0,"row":0,"col":4,"input":"Y"})",
          R"({"type":"createTable","sheet":0,"r0":0,"c0":3,"r1":2,"c1":4,"hasHeaders":true,"style":"TableStyleMedium2"})",
          R"({"type":"createPivot","source":{"kind":"range","sheet":0,"r0":0,"c0":0,"r1":2,"c1":1},)"
          R"("target":{"kind":"cell","sheet":0,"row":0,"col":6},"fields":{"rows":[],"cols":[],)"
          R"("values":[{"field":1}],"filters":[{"field":0}]}})",
          R"({"type":"applyStyle","sheet":0,"r0":0,"c0":9,"r1":1,"c1":10,"patch":{"protection":{"locked":false}}})"}) {
      ASSERT_EQ(apply(command), "ok") << command;
    }
  }
  // "ok" or the error code of the pre-check of the command.
  std::string check(std::string_view command) {
    auto read = read_command(command);
    // The prefix keeps a command that cannot be read apart from one that is refused, so a typing
    // error in a table row shows up as such.
    if (!read) return "unread: " + read.error().text();
    // Only the check runs and nothing is applied, so the table rows do not affect one another. An
    // "ok" here means that protection does not object, not that the command would succeed: a row
    // below names the slicer cache "S", though the set-up inserts no slicer.
    auto checked = check_command(doc.workbook(), *read);
    if (checked) return "ok";
    const model::ModelError* error = checked.error().model_error();
    return error ? std::string(error->code()) : core_error_message(checked.error());
  }
  // Sets a new record directly on the workbook, bypassing the commands, so it also replaces a
  // record that is already there. The argument points to the one flag to clear; null leaves the
  // full set of locks.
  void protect(bool model::SheetProtection::*lifted) {
    model::SheetProtection protection;
    if (lifted) protection.*lifted = false;
    ASSERT_TRUE(doc.workbook().set_sheet_protection(0, protection));
  }
};

using Flag = bool model::SheetProtection::*;
// For commands that no single lock lifts. The second check then runs under the same protection as
// the first, so both verdicts in such a row are equal.
constexpr Flag kNoFlag = nullptr;

// Each row: the command, the lock that lifts it (or none), and the verdict with every lock set and
// with that lock lifted.
TEST_F(PrecheckTable, SheetRowsRefuseWhatTheyRefuseAndAllowWhatTheyAllow) {
  using P = model::SheetProtection;
  // Rows and columns count from 0, so columns 9 and 10 are J and K and the unlocked block J1:K2 is
  // rows 0 to 1. A clear of it passes with its corners reversed, while one that ends in row 2
  // reaches J3 and is refused.
  const struct {
    // A fill is judged by its destination alone: copying from locked A1 into J1:K2 passes. With
    // several ranges, one that holds a locked cell is enough to refuse the whole command.
    std::string_view command;
    // Lifting the lock is not always enough. Sorting needs the sort lock lifted and also unlocked
    // cells, so J1:K2 can then be sorted and A1:B2 still cannot.
    Flag lifts;
    // With the full set of locks even the unlocked cells are no help to commands that have a lock
    // of their own: formatting, sorting or linking is refused there too.
    std::string_view locked;
    // Where this still reads sheet_protected although a lock is named, the command is refused for
    // another reason. Deleting a pivot table, for example, stays refused with pivot_tables lifted,
    // while refreshing it passes.
    std::string_view lifted;
  } rows[] = {
      // Locked cells: a cell of the default style is locked.
      {R"({"type":"setInput","sheet":0,"row":0,"col":0,"input":"x"})", kNoFlag, "sheet_protected", "sheet_protected"},
      {R"({"type":"setInput","sheet":0,"row":1,"col":10,"input":"x"})", kNoFlag, "ok", "ok"},
      {R"({"type":"clearRange","sheet":0,"r0":1,"c0":10,"r1":0,"c1":9})", kNoFlag, "ok", "ok"},
      {R"({"type":"clearRange","sheet":0,"r0":0,"c0":9,"r1":2,"c1":10})", kNoFlag, "sheet_protected", "sheet_protected"},
      {R"({"type":"fillRange","sheet":0,"src":{"r0":0,"c0":0,"r1":0,"c1":0},"dst":{"r0":0,"c0":9,"r1":1,"c1":10},"mode":"copy"})",
       kNoFlag, "ok", "ok"},
      {R"({"type":"applyNames","sheet":0,"r0":0,"c0":9,"r1":1,"c1":10,"names":["Rate"],"ignoreRelative":true})", kNoFlag, "ok", "ok"},
      {R"({"type":"applyNames","sheet":0,"r0":0,"c0":8,"r1":1,"c1":10,"names":["Rate"],"ignoreRelative":true})", kNoFlag,
       "sheet_protected", "sheet_protected"},
      {R"({"type":"removeDuplicates","sheet":0,"r0":0,"c0":9,"r1":1,"c1":10,"columns":[],"hasHeader":false})", kNoFlag, "ok", "ok"},
      {R"({"type":"removeDuplicates","sheet":0,"r0":0,"c0":0,"r1":1,"c1":1,"columns":[],"hasHeader":false})", kNoFlag,
       "sheet_protected", "sheet_protected"},
      {R"({"type":"convertToNumber","sheet":0,"cells":[{"r0":0,"c0":9,"r1":1,"c1":9},{"r0":0,"c0":10,"r1":0,"c1":10}]})", kNoFlag, "ok", "ok"},
      {R"({"type":"convertToNumber","sheet":0,"cells":[{"r0":0,"c0":9,"r1":1,"c1":9},{"r0":0,"c0":0,"r1":0,"c1":0}]})", kNoFlag,
       "sheet_protected", "sheet_protected"},
      // A column rename writes its header cell, D1.
      {R"({"type":"renameTableColumn","id":1,"index":0,"name":"Z"})", kNoFlag, "sheet_protected", "sheet_protected"},
      // The name list's 256 rows reach past the unlocked cells.
      {R"({"type":"pasteNameList","sheet":0,"row":0,"col":9})", kNoFlag, "sheet_protected", "sheet_protected"},
      // Sheet locks.
      {R"({"type":"applyStyle","sheet":0,"r0":0,"c0":0,"r1":1,"c1":1,"patch":{"font":{"bold":true}}})", &P::format_cells, "sheet_protected", "ok"},
      {R"({"type":"setBorders","sheet":0,"r0":0,"c0":0,"r1":2,"c1":2,"edits":{"insideVertical":{"kind":"none"}}})", &P::format_cells,
       "sheet_protected", "ok"},
      {R"({"type":"setColWidth","sheet":0,"col":3,"width":12.5})", &P::format_columns, "sheet_protected", "ok"},
      {R"({"type":"setColHidden","sheet":0,"col":3,"hidden":true})", &P::format_columns, "sheet_protected", "ok"},
      {R"({"type":"setRowHeight","sheet":0,"row":3,"height":20})", &P::format_rows, "sheet_protected", "ok"},
      {R"({"type":"setRowHidden","sheet":0,"row":3,"hidden":true})", &P::format_rows, "sheet_protected", "ok"},
      {R"({"type":"insertRows","sheet":0,"at":3,"count":2})", &P::insert_rows, "sheet_protected", "ok"},
      {R"({"type":"insertCols","sheet":0,"at":3,"count":2})", &P::insert_columns, "sheet_protected", "ok"},
      // Deleted lines hold locked cells somewhere along the row.
      {R"({"type":"deleteRows","sheet":0,"at":0,"count":1})", &P::delete_rows, "sheet_protected", "sheet_protected"},
      {R"({"type":"deleteCols","sheet":0,"at":9,"count":1})", &P::delete_columns, "sheet_protected", "sheet_protected"},
      {R"({"type":"sortRange","sheet":0,"r0":0,"c0":9,"r1":1,"c1":10,"keys":[{"col":9,"ascending":true}],"hasHeader":false,"caseSensitive":false,"columns":false})",
       &P::sort, "sheet_protected", "ok"},
      {R"({"type":"sortRange","sheet":0,"r0":0,"c0":0,"r1":1,"c1":1,"keys":[{"col":0,"ascending":true}],"hasHeader":false,"caseSensitive":false,"columns":false})",
       &P::sort, "sheet_protected", "sheet_protected"},
      {R"({"type":"setFilterColumn","sheet":0,"col":1,"filter":{"kind":"custom","criteria":[{"op":"gt","value":"5"}],"and":true}})",
       &P::auto_filter, "sheet_protected", "ok"},
      {R"({"type":"clearFilters","sheet":0})", &P::auto_filter, "sheet_protected", "ok"},
      {R"({"type":"reapplyFilter","sheet":0})", &P::auto_filter, "sheet_protected", "ok"},
      {R"({"type":"setTableFilter","id":1,"col":0,"filter":{"kind":"values","values":["a"]}})", &P::auto_filter, "sheet_protected", "ok"},
      {R"({"type":"setHyperlink","sheet":0,"r0":0,"c0":9,"r1":0,"c1":9,"target":{"kind":"email","address":"a@b.test","subject":""},"text":"x"})",
       &P::insert_hyperlinks, "sheet_protected", "ok"},
      {R"({"type":"setHyperlink","sheet":0,"r0":0,"c0":0,"r1":0,"c1":0,"target":{"kind":"email","address":"a@b.test","subject":""}})",
       &P::insert_hyperlinks, "sheet_protected", "sheet_protected"},
      {R"({"type":"removeHyperlink","sheet":0,"r0":0,"c0":0,"r1":1,"c1":1})", &P::insert_hyperlinks, "sheet_protected", "ok"},
      {R"({"type":"setNote","sheet":0,"row":4,"col":2,"text":[{"text":"a"}],"author":"Ann","visible":true})", &P::objects,
       "sheet_protected", "ok"},
      {R"({"type":"deleteNote","sheet":0,"r0":1,"c0":2,"r1":3,"c1":4})", &P::objects, "sheet_protected", "ok"},
      {R"({"type":"updatePivot","id":1,"patch":{"name":"Sales"}})", &P::pivot_tables, "sheet_protected", "ok"},
      {R"({"type":"expandCollapse","id":1,"field":0,"collapsed":true})", &P::pivot_tables, "sheet_protected", "ok"},
      {R"({"type":"setPageFilter","id":1,"field":0,"selected":[0]})", &P::pivot_tables, "sheet_protected", "ok"},
      {R"({"type":"refreshPivot","id":1})", &P::pivot_tables, "sheet_protected", "ok"},
      {R"({"type":"refreshPivot"})", &P::pivot_tables, "sheet_protected", "ok"},
      // The whole sheet, whatever its locks.
      {R"({"type":"insertCells","sheet":0,"r0":0,"c0":9,"r1":1,"c1":10,"shift":"down"})", kNoFlag, "sheet_protected", "sheet_protected"},
      {R"({"type":"mergeCells","sheet":0,"r0":0,"c0":9,"r1":1,"c1":10})", kNoFlag, "sheet_protected", "sheet_protected"},
      {R"({"type":"setAutoFilter","sheet":0,"range":{"r0":0,"c0":9,"r1":1,"c1":10}})", &P::auto_filter, "sheet_protected", "sheet_protected"},
      {R"({"type":"createNamesFromSelection","sheet":0,"r0":0,"c0":9,"r1":1,"c1":10,"edges":{"top":true}})", kNoFlag,
       "sheet_protected", "sheet_protected"},
      {R"({"type":"createTable","sheet":0,"r0":0,"c0":9,"r1":1,"c1":10,"hasHeaders":true,"style":"TableStyleMedium2"})", kNoFlag,
       "sheet_protected", "sheet_protected"},
      {R"({"type":"renameTable","id":1,"name":"Sales"})", kNoFlag, "sheet_protected", "sheet_protected"},
      {R"({"type":"deletePivot","id":1})", &P::pivot_tables, "sheet_protected", "sheet_protected"},
      {R"({"type":"changePivotSource","id":1,"source":{"kind":"name","name":"Sales"}})", &P::pivot_tables, "sheet_protected",
       "sheet_protected"},
      {R"({"type":"createPivot","source":{"kind":"range","sheet":0,"r0":0,"c0":0,"r1":1,"c1":1},"target":{"kind":"cell","sheet":0,"row":20,"col":0},"fields":{}})",
       &P::pivot_tables, "sheet_protected", "sheet_protected"},
      // No check.
      {R"({"type":"setFreeze","sheet":0,"rows":1,"cols":2,"topRow":10,"leftCol":4})", kNoFlag, "ok", "ok"},
      {R"({"type":"defineName","def":{"name":"Rate","refersTo":"=Sheet1!$A$1"}})", kNoFlag, "ok", "ok"},
      {R"({"type":"groupPivotField","id":1,"field":1,"group":{"kind":"date","by":["months","years"],"start":45292,"days":7}})",
       kNoFlag, "ok", "ok"},
      {R"({"type":"ungroupPivotField","id":1,"field":1,"items":[0]})", kNoFlag, "ok", "ok"},
      {R"({"type":"setCalculatedField","id":1,"name":"Twice","formula":"Qty*2"})", kNoFlag, "ok", "ok"},
      {R"({"type":"setCalculatedItem","id":1,"field":0,"item":3,"name":"Both","formula":"North*2"})", kNoFlag, "ok", "ok"},
      {R"({"type":"showReportFilterPages","id":1,"field":0})", kNoFlag, "ok", "ok"},
      {R"({"type":"setSlicerConnections","cache":"S","pivots":[1]})", kNoFlag, "ok", "ok"},
      {R"({"type":"setSparklineGroups","sheet":0,"groups":[]})", kNoFlag, "ok", "ok"},
      {R"({"type":"setChartSheet","sheet":0,"chartSheet":false})", kNoFlag, "ok", "ok"},
      {R"({"type":"restorePivots","caches":[],"sheets":[{"sheet":0,"pivots":[]}]})", kNoFlag, "ok", "ok"},
      {R"({"type":"unprotectSheet","sheet":0,"password":"pw"})", kNoFlag, "ok", "ok"},
      // A compound stops at its first refused part.
      {R"({"type":"compound","commands":[{"type":"setInput","sheet":0,"row":0,"col":9,"input":"x"},{"type":"insertRows","sheet":0,"at":3,"count":2}]})",
       &P::insert_rows, "sheet_protected", "ok"},
  };
  for (const auto& row : rows) {
    // Starts each row from the full set of locks, since the row before may have left one lifted.
    protect(nullptr);
    EXPECT_EQ(check(row.command), row.locked) << row.command;
    // A row without a lock keeps the protection set above.
    if (row.lifts) protect(row.lifts);
    EXPECT_EQ(check(row.command), row.lifted) << row.command;
  }
}

// The structure lock alone refuses the commands that add, change or remove sheets, and nothing
// on the unprotected sheets.
TEST_F(PrecheckTable, StructureRows) {
  // Neither sheet is protected here, so input into A1 passes even though it would be refused in
  // the sheet table above.
  doc.workbook().set_workbook_protection(model::WorkbookProtection{true, false, {}});
  // The target decides for pivot tables: a move to a new sheet is refused, while a move to a cell
  // of the existing second sheet passes.
  const std::pair<std::string_view, std::string_view> rows[] = {
      {R"({"type":"addSheet","name":"Data"})", "workbook_protected"},
      {R"({"type":"renameSheet","sheet":1,"name":"Totals"})", "workbook_protected"},
      {R"({"type":"setSheetHidden","sheet":1,"hidden":true,"veryHidden":false})", "workbook_protected"},
      {R"({"type":"showPivotDetails","id":1,"row":1,"col":6})", "workbook_protected"},
      {R"({"type":"createPivot","source":{"kind":"range","sheet":0,"r0":0,"c0":0,"r1":1,"c1":1},"target":{"kind":"newSheet"},"fields":{}})",
       "workbook_protected"},
      {R"({"type":"movePivot","id":1,"target":{"kind":"newSheet"}})", "workbook_protected"},
      {R"({"type":"movePivot","id":1,"target":{"kind":"cell","sheet":1,"row":0,"col":0}})", "ok"},
      {R"({"type":"showReportFilterPages","id":1,"field":0})", "workbook_protected"},
      {R"({"type":"setChartSheet","sheet":1,"chartSheet":true})", "ok"},
      {R"({"type":"setInput","sheet":0,"row":0,"col":0,"input":"x"})", "ok"},
  };
  for (const auto& [command, verdict] : rows)
    EXPECT_EQ(check(command), verdict) << command;
}

// The paste row: the destination block grows with the repeats and turns with a transposition;
// formats alone ask the format lock instead of the cells, and a cut asks the source's cells too.
TEST_F(PrecheckTable, PasteByModeAndLock) {
  using P = model::SheetProtection;
  // The defaults let a row stop after the last value it needs: a lone 2 after the source means two
  // repeats down, and a transposed paste has to spell out the repeats and the cut before it.
  struct Paste {
    std::string_view mode;
    std::uint32_t sheet, row, col;
    std::string_view src;
    std::uint32_t repeat_rows = 1, repeat_cols = 1;
    bool cut = false, transpose = false;
  };
  const auto text = [](const Paste& p) {
    // Doubled braces are literal braces to fmt, and the flag cut is printed as true or false,
    // which is valid JSON. The cell list stays empty, so the size of the pasted block comes from
    // the source rectangle and the repeats.
    return fmt::format(R"({{"type":"pasteRange","sheet":{},"r0":{},"c0":{},"src":{},"cells":[],)"
                       R"("mode":"{}","cut":{},"repeatRows":{},"repeatCols":{}{}}})",
                       p.sheet, p.row, p.col, p.src, p.mode, p.cut, p.repeat_rows, p.repeat_cols,
                       p.transpose ? R"(,"special":{"transpose":true})" : "");
  };
  // One row of two cells on the unprotected sheet, and a locked block of the protected one.
  constexpr std::string_view kRow = R"({"sheet":1,"r0":0,"c0":0,"r1":0,"c1":1})";
  // Copying this block to the unprotected second sheet passes, as reading locked cells is not
  // guarded. Cutting it is refused, because a cut also changes the source.
  constexpr std::string_view kLocked = R"({"sheet":0,"r0":0,"c0":0,"r1":1,"c1":1})";
  const struct {
    // The one-by-two source pasted at J1 fills J1:K1 and passes. Two repeats down from J2 reach
    // row 3, and two repeats across from J1 reach column M, so both are refused. Transposed, it
    // fills J1:J2 from J1 and passes, but from J2 it reaches J3.
    Paste paste;
    // Pasting formats needs the format lock lifted even onto unlocked J1:K1, and with it lifted
    // passes onto locked A1:B1 as well. A cut of formats from the locked block has no lock that
    // lifts it.
    Flag lifts;
    std::string_view locked;
    std::string_view lifted;
  } rows[] = {
      {{"all", 0, 0, 9, kRow}, kNoFlag, "ok", "ok"},
      {{"valuesOnly", 0, 1, 9, kRow, 2}, kNoFlag, "sheet_protected", "sheet_protected"},
      {{"all", 0, 0, 9, kRow, 0, 0}, kNoFlag, "ok", "ok"},
      {{"all", 0, 0, 9, kRow, 2}, kNoFlag, "ok", "ok"},
      {{"all", 0, 0, 9, kRow, 1, 2}, kNoFlag, "sheet_protected", "sheet_protected"},
      {{"all", 0, 1, 9, kRow, 1, 1, false, true}, kNoFlag, "sheet_protected", "sheet_protected"},
      {{"all", 0, 0, 9, kRow, 1, 1, false, true}, kNoFlag, "ok", "ok"},
      {{"all", 0, 0, 0, kRow}, kNoFlag, "sheet_protected", "sheet_protected"},
      {{"formatsOnly", 0, 0, 9, kRow}, &P::format_cells, "sheet_protected", "ok"},
      {{"formatsOnly", 0, 0, 0, kRow}, &P::format_cells, "sheet_protected", "ok"},
      {{"all", 1, 0, 0, kLocked}, kNoFlag, "ok", "ok"},
      {{"all", 1, 0, 0, kLocked, 1, 1, true}, kNoFlag, "sheet_protected", "sheet_protected"},
      {{"formatsOnly", 1, 0, 0, kLocked, 1, 1, true}, kNoFlag, "sheet_protected", "sheet_protected"},
  };
  for (const auto& row : rows) {
    const std::string command = text(row.paste);
    // Every paste is first judged under the full set of locks, then again with its own lock lifted
    // if it names one.
    protect(nullptr);
    EXPECT_EQ(check(command), row.locked) << command;
    if (row.lifts) protect(row.lifts);
    EXPECT_EQ(check(command), row.lifted) << command;
  }
}

}  // namespace
}  // namespace norva::core
