/*
 * Pins down how failures leave the core: the text names of error codes, the code and message a
 * model error turns into, and the JSON object a reply is written as. Names, messages and JSON
 * texts are compared as exact strings, so a changed word, key order or escape fails here.
 */
#include "norva/core/error.hpp"

#include <gtest/gtest.h>

#include <string>

#include "norva/platform/json.hpp"

namespace norva::core {
namespace {

using model::ModelError;
using model::ModelErrorKind;
using EngineKind = formula::EngineError::Kind;

TEST(ErrorCodes, EveryCodeHasItsOwnName) {
  EXPECT_EQ(error_code_name(ErrorCode::unknown_sheet), "unknown_sheet");
  EXPECT_EQ(error_code_name(ErrorCode::internal), "internal");
  EXPECT_EQ(error_code_name(ErrorCode::invalid_sheet_index), "invalid_sheet_index");
  EXPECT_EQ(error_code_name(ErrorCode::bad_request), "bad_request");
  // Starts b at a + 1 so each pair is compared once. The casts treat the codes as numbered from 0
  // to error_code_count - 1.
  for (std::size_t a = 0; a < model::error_code_count; ++a) {
    for (std::size_t b = a + 1; b < model::error_code_count; ++b) {
      EXPECT_NE(error_code_name(static_cast<ErrorCode>(a)),
                error_code_name(static_cast<ErrorCode>(b)));
    }
  }
}

TEST(ErrorCodes, RepliesCarryTheInnermostCodeAndMessage) {
  struct Row {
    ModelError error;
    const char* code;
    const char* message;
  };
  // An engine error wrapped by from_engine must read as if the model had raised it: UnknownSheet
  // with 7 gives the same reply as unknown_sheet(7). The pivot rectangle is zero-based and
  // inclusive, so {0, 0, 2, 1} is worded R1C1:R3C2.
  const Row rows[] = {
      {ModelError::unknown_sheet(7), "unknown_sheet", "unknown sheet SheetId(7)"},
      {ModelError::from_engine({EngineKind::UnknownSheet, "", 7}), "unknown_sheet",
       "unknown sheet SheetId(7)"},
      {ModelError::pivot_overlap({0, 0, 2, 1}), "pivot_overlap",
       "a pivot table cannot overwrite the cells R1C1:R3C2"},
      {ModelError::plain(ModelErrorKind::SheetProtected), "sheet_protected",
       "The cell or chart you're trying to change is on a protected sheet. To make a change, "
       "unprotect the sheet. You might be requested to enter a password."},
      {model::ModelError::range_too_large(), "range_too_large",
       "range has more than 4194304 cells"},
      {ModelError::from_engine({EngineKind::NameExists, "Total"}), "duplicate_name",
       "a name `Total` already exists in this scope"},
  };
  for (const Row& row : rows) {
    ErrorReply reply = model_error_reply(row.error);
    EXPECT_EQ(error_code_name(reply.code), row.code);
    EXPECT_EQ(reply.message, row.message);
  }
}

TEST(FailureReply, WrittenWithCodeFirstAndEscaped) {
  EXPECT_EQ(
      error_reply_text({ErrorCode::bad_request, "missing field `type` at line 1 column 2"}),
      R"({"err":{"code":"bad_request","message":"missing field `type` at line 1 column 2"}})");
  EXPECT_EQ(error_reply_text({ErrorCode::invalid_view, "say \"hi\"\nback\\slash\x01/é"}),
            "{\"err\":{\"code\":\"invalid_view\",\"message\":\"say \\\"hi\\\"\\nback\\\\slash"
            "\\u0001/é\"}}");
}

TEST(FailureReply, InternalFallbackIsValidJson) {
  const std::string text = internal_error_text("cannot write \"x\"");
  EXPECT_EQ(text, R"({"err":{"code":"internal","message":"cannot write \"x\""}})");
  // The 36 characters are everything before the message's value.
  EXPECT_EQ(std::string_view(text).substr(0, 36), R"({"err":{"code":"internal","message":)");
  // The byte 0xFF never occurs in UTF-8, yet the text must still parse.
  EXPECT_TRUE(platform::json::parse(internal_error_text("\xff broken")));
}

}  // namespace
}  // namespace norva::core
