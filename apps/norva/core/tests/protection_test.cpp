#include "norva/core/protection.hpp"

#include <gtest/gtest.h>

#include "norva/core/doc.hpp"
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

TEST(ProtectionSalt, PageSaltOnlyWhenLongEnough) {
  const platform::Bytes sixteen(16, 7);
  EXPECT_EQ(*protection_salt(platform::base64_encode(sixteen)), sixteen);
  const platform::Bytes twenty(20, 9);
  EXPECT_EQ(*protection_salt(platform::base64_encode(twenty)), twenty);
  // Short, broken or absent salts are replaced by fresh random bytes, never by a value that the
  // password or the scope would predict.
  const platform::Bytes eight(8, 1);
  for (std::optional<std::string> text :
       {std::optional<std::string>(platform::base64_encode(eight)),
        std::optional<std::string>("not base64!"), std::optional<std::string>(""),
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

}  // namespace
}  // namespace norva::core
