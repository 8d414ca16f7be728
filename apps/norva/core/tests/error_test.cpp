#include "norva/core/error.hpp"

#include <gtest/gtest.h>

#include <string>

#include "norva/platform/json.hpp"

namespace norva::core {
namespace {

using model::ModelError;
using model::ModelErrorKind;
using EngineKind = formula::EngineError::Kind;

ModelError any_of_kind(ModelErrorKind kind) {
  switch (kind) {
    case ModelErrorKind::FromEngine:
      return ModelError::from_engine({EngineKind::LastSheet});
    case ModelErrorKind::UnknownSheet:
      return ModelError::unknown_sheet(7);
    case ModelErrorKind::UnknownStyle:
      return ModelError::unknown_style(12);
    case ModelErrorKind::InvalidDimension:
      return ModelError::invalid_dimension(-1);
    case ModelErrorKind::PivotOverlap:
      return ModelError::pivot_overlap({0, 0, 2, 1});
    case ModelErrorKind::InvalidView:
    case ModelErrorKind::InvalidSnapshot:
    case ModelErrorKind::InvalidRule:
    case ModelErrorKind::InvalidChart:
    case ModelErrorKind::InvalidAnnotation:
    case ModelErrorKind::InvalidPivot:
    case ModelErrorKind::InvalidTable:
    case ModelErrorKind::InvalidSlicer:
      return ModelError::with_text(kind, "bad");
    case ModelErrorKind::UnknownRule:
    case ModelErrorKind::UnknownChart:
    case ModelErrorKind::UnknownPivot:
    case ModelErrorKind::UnknownTable:
      return ModelError::with_id(kind, 3);
    default:
      return ModelError::plain(kind);
  }
}

TEST(ErrorCodes, EveryCodeHasItsOwnName) {
  EXPECT_EQ(error_code_name(ErrorCode::unknown_sheet), "unknown_sheet");
  EXPECT_EQ(error_code_name(ErrorCode::internal), "internal");
  EXPECT_EQ(error_code_name(ErrorCode::invalid_sheet_index), "invalid_sheet_index");
  EXPECT_EQ(error_code_name(ErrorCode::bad_request), "bad_request");
  for (std::size_t a = 0; a < kErrorCodeCount; ++a) {
    for (std::size_t b = a + 1; b < kErrorCodeCount; ++b) {
      EXPECT_NE(error_code_name(static_cast<ErrorCode>(a)),
                error_code_name(static_cast<ErrorCode>(b)));
    }
  }
}

// The model names the code it expects each variant to be reported under; the lookup here must
// agree for every variant, a wrapped engine error included.
TEST(ErrorCodes, LevelTwoAndThreeAgreeWithTheModel) {
  for (std::size_t kind_idx = 0; kind_idx < model::model_error_kind_count; ++kind_idx) {
    ModelError error = any_of_kind(static_cast<ModelErrorKind>(kind_idx));
    EXPECT_EQ(error_code_name(model_error_code(error)), error.code()) << kind_idx;
  }
  for (EngineKind kind :
       {EngineKind::InvalidFormula, EngineKind::SheetNameExists, EngineKind::UnknownSheet,
        EngineKind::CellOutOfRange, EngineKind::LastSheet, EngineKind::SheetPositionOutOfRange,
        EngineKind::InvalidName, EngineKind::NameExists, EngineKind::UnknownName,
        EngineKind::EmptySheetName}) {
    ModelError error = ModelError::from_engine({kind});
    EXPECT_EQ(error_code_name(model_error_code(error)), error.code());
  }
}

TEST(ErrorCodes, RepliesCarryTheInnermostCodeAndMessage) {
  struct Row {
    ModelError error;
    const char* code;
    const char* message;
  };
  const Row rows[] = {
      {ModelError::unknown_sheet(7), "unknown_sheet", "unknown sheet SheetId(7)"},
      {ModelError::from_engine({EngineKind::UnknownSheet, "", 7}), "unknown_sheet",
       "unknown sheet SheetId(7)"},
      {ModelError::pivot_overlap({0, 0, 2, 1}), "pivot_overlap",
       "a pivot table cannot overwrite the cells R1C1:R3C2"},
      {ModelError::plain(ModelErrorKind::SheetProtected), "sheet_protected",
       "The cell or chart you're trying to change is on a protected sheet. To make a change, "
       "unprotect the sheet. You might be requested to enter a password."},
      {ModelError::plain(ModelErrorKind::RangeTooLarge), "range_too_large",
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
  EXPECT_EQ(std::string_view(text).substr(0, 36), R"({"err":{"code":"internal","message":)");
  EXPECT_TRUE(platform::json::parse(internal_error_text("\xff broken")));
}

}  // namespace
}  // namespace norva::core
