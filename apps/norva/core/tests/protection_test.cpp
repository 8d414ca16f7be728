#include "norva/core/protection.hpp"

#include <gtest/gtest.h>

#include "norva/core/doc.hpp"
#include "norva/core/document_dispatch.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/platform/base64.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace norva::core {
namespace {

namespace json = platform::json;
using namespace commands;

std::string code_of(const CoreResult<ApplyReply>& reply) {
  if (reply) return "ok";
  const model::ModelError* error = reply.error().model_error();
  return error ? std::string(error->code()) : core_error_message(reply.error());
}

struct ProtectionFixture : ::testing::Test {
  const model::SheetProtection* stored() { return doc.workbook().sheet_protection_record(0); }
  Document doc;
};

TEST_F(ProtectionFixture, PasswordsGuardUnprotectAndReprotect) {
  model::SheetProtection options;
  options.sheet = false;
  options.sort = false;
  options.password.legacy = 7;
  ASSERT_EQ(code_of(doc.apply({ProtectSheet{0, options, "secret", {}, {}}})), "ok");
  ASSERT_TRUE(stored());
  EXPECT_TRUE(stored()->sheet);
  EXPECT_FALSE(stored()->sort);
  EXPECT_FALSE(stored()->password.legacy);
  ASSERT_TRUE(stored()->password.hashed);
  const model::SheetProtection first = *stored();
  EXPECT_EQ(first.password.hashed->algorithm_name, "SHA-512");
  EXPECT_EQ(first.password.hashed->spin_count, 100'000u);

  // Without the current password nobody can put a password of their own in its place.
  EXPECT_EQ(code_of(doc.apply({ProtectSheet{0, {}, "mine", {}, {}}})), "wrong_password");
  EXPECT_EQ(code_of(doc.apply({ProtectSheet{0, {}, "mine", {}, "wrong"}})), "wrong_password");
  EXPECT_EQ(*stored(), first);
  EXPECT_EQ(code_of(doc.apply({UnprotectSheet{0, "Secret"}})), "wrong_password");
  EXPECT_EQ(code_of(doc.apply({UnprotectSheet{0, std::nullopt}})), "wrong_password");

  ASSERT_EQ(code_of(doc.apply({ProtectSheet{0, {}, "secret", {}, "secret"}})), "ok");
  // The same password on the same sheet gets a fresh salt, so the stored hashes differ.
  EXPECT_NE(stored()->password.hashed->salt_value, first.password.hashed->salt_value);
  EXPECT_NE(stored()->password.hashed->hash_value, first.password.hashed->hash_value);
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(*stored(), first);

  ASSERT_EQ(code_of(doc.apply({UnprotectSheet{0, "secret"}})), "ok");
  EXPECT_FALSE(stored());
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(*stored(), first);
  // A restore from the page cannot lift the protection; undo replays it freely.
  EXPECT_EQ(code_of(doc.apply({RestoreSheetProtection{0, std::nullopt}})), "sheet_protected");
}

TEST_F(ProtectionFixture, WithoutPasswordAnyPasswordUnprotects) {
  ASSERT_EQ(code_of(doc.apply({ProtectSheet{0, {}, "", {}, {}}})), "ok");
  EXPECT_FALSE(stored()->password.is_set());
  EXPECT_EQ(code_of(doc.apply({ProtectSheet{0, {}, "", {}, {}}})), "ok");
  EXPECT_EQ(code_of(doc.apply({UnprotectSheet{0, "anything"}})), "ok");
  EXPECT_EQ(code_of(doc.apply({UnprotectSheet{0, std::nullopt}})), "ok");
  EXPECT_EQ(code_of(doc.apply({UnprotectSheet{4, std::nullopt}})), "unknown sheet 4");
}

// Every change of a sheet's protection, undo and redo included, sends the sheet records, whose
// "protection" shows the new state.
TEST_F(ProtectionFixture, SheetProtectionChangesReachThePage) {
  auto protection_sent = [](const std::optional<ApplyReply>& reply) -> std::optional<bool> {
    if (!reply || !reply->patch.sheets || reply->patch.sheets->empty()) return std::nullopt;
    return reply->patch.sheets->front().protection.has_value();
  };
  auto applied = [&](NorvaCommand command) -> std::optional<ApplyReply> {
    auto reply = doc.apply(std::move(command));
    return reply ? std::optional<ApplyReply>(std::move(*reply)) : std::nullopt;
  };
  auto stepped = [](CoreResult<std::optional<ApplyReply>> step) {
    return step ? std::move(*step) : std::nullopt;
  };
  EXPECT_EQ(protection_sent(applied({ProtectSheet{0, {}, "", {}, {}}})), true);
  EXPECT_EQ(protection_sent(stepped(doc.undo())), false);
  EXPECT_EQ(protection_sent(stepped(doc.redo())), true);
  EXPECT_EQ(protection_sent(applied({UnprotectSheet{0, std::nullopt}})), false);
  EXPECT_EQ(protection_sent(stepped(doc.undo())), true);
}

TEST_F(ProtectionFixture, WorkbookProtectionAndItsPatch) {
  auto off = doc.apply({ProtectWorkbook{false, false, "pw", {}, {}}});
  ASSERT_TRUE(off);
  ASSERT_TRUE(doc.workbook().protection);
  EXPECT_EQ(off->patch.workbook_protection, (model::WorkbookProtection{false, false, {}}));
  EXPECT_EQ(code_of(doc.apply({ProtectWorkbook{true, false, "", {}, {}}})), "wrong_password");
  auto locked = doc.apply({ProtectWorkbook{true, false, "", {}, "pw"}});
  ASSERT_TRUE(locked);
  EXPECT_TRUE(locked->patch.workbook_protection->lock_structure);
  EXPECT_EQ(code_of(doc.apply({RestoreWorkbookProtection{}})), "workbook_protected");
  EXPECT_EQ(code_of(doc.apply({UnprotectWorkbook{"x"}})), "ok");
  EXPECT_FALSE(doc.workbook().protection);
  ASSERT_TRUE(doc.undo());
  EXPECT_TRUE(doc.workbook().protection->lock_structure);
}

TEST(ProtectionSalt, PageSaltWheneverItDecodes) {
  for (const platform::Bytes& salt :
       {platform::Bytes(16, 7), platform::Bytes(20, 9), platform::Bytes(8, 1), platform::Bytes(1, 3)}) {
    EXPECT_EQ(*protection_salt(platform::base64_encode(salt)), salt) << salt.size();
  }
  // Broken, empty or absent salts are replaced by fresh random bytes, never by a value that the
  // password or the scope would predict.
  for (std::optional<std::string> text :
       {std::optional<std::string>("not base64!"), std::optional<std::string>(""),
        std::optional<std::string>()}) {
    auto first = protection_salt(text);
    auto second = protection_salt(text);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->size(), kProtectionSaltBytes);
    EXPECT_NE(*first, *second);
  }
}

TEST(ProtectionPayloads, RecordsAndCommands) {
  auto read = [](std::string_view text) {
    return json::read_text(text, read_norva_command_tagged);
  };
  auto sheet = read(R"({"type":"protectSheet","sheet":1,"options":{"Sheet":false,"sort":false}})");
  ASSERT_TRUE(sheet) << sheet.error().text();
  model::SheetProtection expected;
  expected.sort = false;
  EXPECT_EQ(*sheet, (NorvaCommand{ProtectSheet{1, expected, "", {}, {}}}));
  auto restore = read(
      R"({"type":"restoreSheetProtection","sheet":0,"protection":{"password":{"legacy":52811,
          "hashed":["SHA-512","aGFzaA==","c2FsdA==",100000]}}})");
  ASSERT_TRUE(restore) << restore.error().text();
  const auto& record = std::get<RestoreSheetProtection>(restore->payload).protection;
  ASSERT_TRUE(record && record->password.hashed);
  EXPECT_EQ(record->password.legacy, 52811);
  EXPECT_EQ(record->password.hashed->salt_value, "c2FsdA==");
  EXPECT_EQ(*read(R"({"type":"restoreWorkbookProtection","protection":null})"),
            (NorvaCommand{RestoreWorkbookProtection{}}));
  EXPECT_EQ(*read(R"({"type":"restoreWorkbookProtection","protection":[true]})"),
            (NorvaCommand{RestoreWorkbookProtection{model::WorkbookProtection{true, false, {}}}}));
  EXPECT_EQ(*read(R"({"type":"unprotectWorkbook"})"), (NorvaCommand{UnprotectWorkbook{}}));
  EXPECT_EQ(*read(R"({"type":"protectWorkbook","structure":true})"),
            (NorvaCommand{ProtectWorkbook{true, false, "", {}, {}}}));
  EXPECT_EQ(*read(R"(["setRowHeight",0,4,null])"), (NorvaCommand{SetRowHeight{0, 4, {}}}));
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
    if (reply.starts_with(R"({"ok")")) return "ok";
    const std::size_t code = reply.find(R"("code":")");
    return code == std::string::npos ? reply : reply.substr(code + 8, reply.find('"', code + 8) - code - 8);
  }
  std::string apply(std::string_view command) {
    return send(std::string(R"({"type":"apply","command":)") + std::string(command) + "}");
  }
  // Region and Qty on the first sheet, a second sheet "Locked" with a kept value in A10.
  void SetUp() override {
    for (const char* command :
         {R"({"type":"setInput","sheet":0,"row":0,"col":0,"input":"Region"})",
          R"({"type":"setInput","sheet":0,"row":0,"col":1,"input":"Qty"})",
          R"({"type":"setInput","sheet":0,"row":1,"col":0,"input":"North"})",
          R"({"type":"setInput","sheet":0,"row":1,"col":1,"input":"5"})",
          R"({"type":"setInput","sheet":0,"row":2,"col":0,"input":"South"})",
          R"({"type":"setInput","sheet":0,"row":2,"col":1,"input":"7"})",
          R"({"type":"addSheet","name":"Locked"})",
          R"({"type":"setInput","sheet":1,"row":9,"col":0,"input":"keep me"})"}) {
      ASSERT_EQ(apply(command), "ok") << command;
    }
  }
  model::WorkbookSnapshot image() { return model::workbook_to_snapshot(doc.workbook()); }
  Document doc;
};

#define PIVOT_FIELDS R"("fields":{"rows":[{"field":0}],"values":[{"field":1,"func":"sum"}]})"
#define PIVOT_SOURCE R"("source":{"kind":"range","sheet":0,"r0":0,"c0":0,"r1":2,"c1":1})"

// A pivot table's output is cells: a protected sheet keeps every pivot command out of its cells,
// and a pivot table already there is neither moved, refreshed, changed nor deleted.
TEST_F(ProtectedOutputTest, PivotsKeepOutOfAProtectedSheet) {
  ASSERT_EQ(apply(R"({"type":"protectSheet","sheet":1,"options":{},"password":"pw"})"), "ok");
  const model::WorkbookSnapshot before = image();
  EXPECT_EQ(apply(R"({"type":"createPivot",)" PIVOT_SOURCE
                  R"(,"target":{"kind":"cell","sheet":1,"row":0,"col":0},)" PIVOT_FIELDS "}"),
            "sheet_protected");
  // Made on the first sheet, the pivot table cannot move onto the protected one either.
  ASSERT_EQ(apply(R"({"type":"createPivot",)" PIVOT_SOURCE
                  R"(,"target":{"kind":"cell","sheet":0,"row":0,"col":4},)" PIVOT_FIELDS "}"),
            "ok");
  EXPECT_EQ(apply(R"({"type":"movePivot","id":1,"target":{"kind":"cell","sheet":1,"row":4,"col":3}})"),
            "sheet_protected");
  ASSERT_EQ(apply(R"({"type":"movePivot","id":1,"target":{"kind":"cell","sheet":0,"row":4,"col":4}})"),
            "ok");
  ASSERT_EQ(apply(R"({"type":"protectSheet","sheet":0,"options":{},"password":"pw"})"), "ok");
  const model::WorkbookSnapshot placed = image();
  for (const char* command :
       {R"({"type":"refreshPivot","id":1})", R"({"type":"refreshPivot"})",
        R"({"type":"updatePivot","id":1,"patch":{"rows":[]}})", R"({"type":"deletePivot","id":1})",
        R"({"type":"movePivot","id":1,"target":{"kind":"cell","sheet":0,"row":9,"col":4}})"}) {
    EXPECT_EQ(apply(command), "sheet_protected") << command;
  }
  EXPECT_EQ(image(), placed);
  EXPECT_EQ(before.sheets[1], placed.sheets[1]);
}

// Allowing pivot tables on a protected sheet lets their commands pass the first check, but not
// into locked cells: the output is guarded where it lands.
TEST_F(ProtectedOutputTest, AllowedPivotsStillKeepOutOfLockedCells) {
  ASSERT_EQ(apply(R"({"type":"createPivot",)" PIVOT_SOURCE
                  R"(,"target":{"kind":"cell","sheet":1,"row":0,"col":0},)" PIVOT_FIELDS "}"),
            "ok");
  ASSERT_EQ(apply(R"({"type":"protectSheet","sheet":1,"options":{"pivotTables":false},"password":"pw"})"),
            "ok");
  const model::WorkbookSnapshot placed = image();
  EXPECT_EQ(apply(R"({"type":"updatePivot","id":1,"patch":{"rows":[]}})"), "sheet_protected");
  EXPECT_EQ(image(), placed);
}

// With the structure locked, nothing adds a sheet: no pivot output on a new sheet, no details
// sheet, no report-filter pages.
TEST_F(ProtectedOutputTest, ALockedStructureAddsNoPivotSheet) {
  ASSERT_EQ(apply(R"({"type":"createPivot",)" PIVOT_SOURCE
                  R"(,"target":{"kind":"cell","sheet":1,"row":2,"col":0},"fields":{"rows":[],)"
                  R"("values":[{"field":1,"func":"sum"}],"filters":[{"field":0}]}})"),
            "ok");
  ASSERT_EQ(apply(R"({"type":"protectWorkbook","structure":true,"windows":false,"password":"wb"})"),
            "ok");
  const model::WorkbookSnapshot before = image();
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
  ASSERT_EQ(apply(R"({"type":"setInput","sheet":0,"row":0,"col":2,"input":"=B2*2"})"), "ok");
  ASSERT_EQ(apply(R"({"type":"createTable","sheet":0,"r0":0,"c0":0,"r1":2,"c1":1,"hasHeaders":true,"style":"TableStyleMedium2"})"),
            "ok");
  ASSERT_EQ(apply(R"({"type":"insertSlicers","sheet":1,"sources":[{"kind":"table","table":1,"column":1}],)"
                  R"("anchor":{"type":"absolute","x":0,"y":0,"width":9,"height":9}})"),
            "ok");
  const std::string cache = doc.workbook().slicer_caches.at(0).name;
  ASSERT_EQ(apply(R"({"type":"protectSheet","sheet":0,"options":{},"password":"pw"})"), "ok");
  const model::WorkbookSnapshot before = image();
  EXPECT_EQ(apply(R"({"type":"setSlicerSelection","cache":")" + cache + R"(","selected":["North"]})"),
            "sheet_protected");
  EXPECT_EQ(send(R"({"type":"goalSeek","sheet":0,"setRow":0,"setCol":2,"toValue":20,"changingRow":1,"changingCol":1})"),
            "sheet_protected");
  EXPECT_EQ(image(), before);
}

}  // namespace
}  // namespace norva::core
