/*
 * Checks the JSON text that goes back to the page for a request. Most cases pass a request text
 * and a stub handler to write_reply_json, which reads the text, calls the handler and writes its
 * outcome under "ok" or "err"; others give an outcome straight to write_outcome_json. The expected
 * texts are compared whole, so key order and the choice between a null and a left-out key are part
 * of what is tested. One test builds each alternative of Response and holds its keys against the
 * shapes stated for the page.
 */
#include "norva/core/dispatch.hpp"
#include "norva/core/page_types.hpp"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

namespace norva::core {
namespace {

using namespace responses;

// Stands in where the request must be refused before dispatch. ADD_FAILURE marks the test failed
// but does not leave the function, so an outcome still has to be returned.
Outcome never_called(Request&&) {
  ADD_FAILURE() << "dispatched";
  return std::unexpected(ErrorReply{});
}

TEST(ReplyFrame, UnreadableRequestsAreBadRequests) {
  EXPECT_EQ(
      write_reply_json("{}", never_called),
      R"({"err":{"code":"bad_request","message":"missing field `type` at line 1 column 2"}})");
  // Columns count from 1: the first object takes columns 1 to 15, the space is 16, and the second
  // object's brace is the 17 in the message.
  EXPECT_EQ(
      write_reply_json(R"({"type":"undo"} {"type":"redo"})", never_called),
      R"({"err":{"code":"bad_request","message":"trailing characters at line 1 column 17"}})");
  EXPECT_EQ(
      write_reply_json(R"({"type":"usedRange","sheet":"0"})", never_called),
      R"({"err":{"code":"bad_request","message":"invalid type: string \"0\", expected u32"}})");
}

TEST(ReplyFrame, DispatchedOutcomesAreWrittenUnderOkOrErr) {
  auto state = [](Request&& request) -> Outcome {
    EXPECT_EQ(request_kind(request), RequestKind::documentState);
    return DocumentStateReply{};
  };
  EXPECT_EQ(write_reply_json(" {\"type\":\"documentState\"}\n", state),
            R"({"ok":{"type":"documentState","dirty":false,"revision":0,"name":null}})");
  auto undo = [](Request&&) -> Outcome { return PatchReply{ApplyReply{}}; };
  EXPECT_EQ(write_reply_json(R"({"type":"undo"})", undo),
            R"({"ok":{"type":"patch","envelope":{"revision":0,"patch":{"sheets":null,"cells":[],)"
            R"("cols":[],"rows":[],"styles":null,"cycle":null,"structural":[]},"canUndo":false,)"
            R"("canRedo":false,"dirty":false}}})");
  // The expected text below contains a parenthesis followed by a quote, which would end a plain
  // raw string, hence its j delimiter.
  auto refuse = [](Request&&) -> Outcome {
    return std::unexpected(model_error_reply(model::ModelError::unknown_sheet(7)));
  };
  EXPECT_EQ(write_reply_json(R"({"type":"usedRange","sheet":7})", refuse),
            R"j({"err":{"code":"unknown_sheet","message":"unknown sheet SheetId(7)"}})j");
}

std::string_view kind_of(const platform::json::Value& value) {
  using platform::json::Kind;
  switch (value.kind()) {
    case Kind::object: return "object";
    case Kind::array: return "array";
    case Kind::string: return "string";
    case Kind::boolean: return "boolean";
    case Kind::null: return "null";
    default: return "number";
  }
}

// The page refuses a reply that lacks a key its kind always carries, so each kind as the core
// writes it (here value-initialised) carries those keys with the kind the shape states, and no
// key the shape does not know.
TEST(ReplyFrame, PageShapesStateTheKeysOfEveryReply) {
  const std::vector<KindShape> shapes = reply_shapes();
  ASSERT_EQ(shapes.size(), std::variant_size_v<Response>);
  // Runs one lambda per alternative. A failed ASSERT returns from that lambda alone, so the
  // remaining kinds are still checked.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          const KindShape& kind = shapes[I];
          SCOPED_TRACE(kind.tag);
          const std::string text = write_outcome_json(Response(std::in_place_index<I>));
          auto document = platform::json::parse(text);
          ASSERT_TRUE(document) << text;
          const platform::json::Value& record = document->root().members()[0].value;
          // Holds views of the keys, so the parsed document must outlive it.
          std::map<std::string_view, std::string_view> written;
          for (const platform::json::Member& member : record.members())
            written.emplace(member.key, kind_of(member.value));
          // If the key is missing, operator[] inserts an empty kind and the comparison fails.
          EXPECT_EQ(written["type"], "string");
          written.erase("type");
          for (const platform::json::ShapeField& field : kind.shape.fields) {
            auto found = written.find(field.key);
            if (!field.may_be_absent) {
              ASSERT_NE(found, written.end()) << field.key;
            }
            // An empty kind in the shape states no expectation, so just the key's presence counts.
            if (found != written.end() && !field.kind.empty()) {
              EXPECT_EQ(found->second, field.kind) << field.key;
            }
            // Matched keys are removed; what is left after the loop is a key the shape does not
            // know.
            if (found != written.end()) written.erase(found);
          }
          EXPECT_TRUE(written.empty()) << text;
        }(),
        ...);
  }(std::make_index_sequence<std::variant_size_v<Response>>{});
}

// Absent values differ by key: a formatted reply without a colour drops "color", while "last" and
// "pivot" stay and are written as null.
TEST(ReplyFrame, ReplyKindsWithOptionalKeys) {
  EXPECT_EQ(write_outcome_json(FormattedReply{"1.50", std::nullopt}),
            R"({"ok":{"type":"formatted","text":"1.50"}})");
  EXPECT_EQ(write_outcome_json(FormattedReply{"-1.50", 0xFF0000}),
            R"({"ok":{"type":"formatted","text":"-1.50","color":"#FF0000"}})");
  EXPECT_EQ(write_outcome_json(UsedRangeReply{std::pair<std::uint32_t, std::uint32_t>{9, 3}}),
            R"({"ok":{"type":"usedRange","last":[9,3]}})");
  EXPECT_EQ(write_outcome_json(UsedRangeReply{}), R"({"ok":{"type":"usedRange","last":null}})");
  EXPECT_EQ(write_outcome_json(PreviewReply{}), R"({"ok":{"type":"preview","rows":[]}})");
  EXPECT_EQ(write_outcome_json(PivotAtQueryReply{}), R"({"ok":{"type":"pivotAt","pivot":null}})");
  EXPECT_EQ(write_outcome_json(SavedReply{platform::Bytes{'A'}, "Untitled.csv"}),
            R"({"ok":{"type":"saved","bytesBase64":"QQ==","suggestedName":"Untitled.csv"}})");
}

TEST(ReplyFrame, ChartReplies) {
  ChartDataReply data;
  data.data.series.push_back({"Series1", {"1", "2"}, std::nullopt, {3.5, std::nullopt}, "0.0",
                              std::nullopt});
  EXPECT_EQ(write_outcome_json(data),
            R"({"ok":{"type":"chartData","data":{"series":[{"name":"Series1","categories":)"
            R"(["1","2"],"values":[3.5,null],"formatCode":"0.0"}]}}})");
  // The first entry has nothing to say but is still written as {}, which keeps the second at its
  // index. Without entries, as above, the "extras" key is left out.
  data.extras = {coremodel::ChartDataExtras{}, coremodel::ChartDataExtras{{}, {{"a"}}}};
  EXPECT_EQ(write_outcome_json(data),
            R"({"ok":{"type":"chartData","data":{"series":[{"name":"Series1","categories":)"
            R"(["1","2"],"values":[3.5,null],"formatCode":"0.0"}]},)"
            R"("extras":[{},{"labelTexts":["a"]}]}})");
  EXPECT_EQ(write_outcome_json(RecommendedChartReply{}),
            R"({"ok":{"type":"recommendedChart","chart":null}})");
  coremodel::Chart pie;
  pie.kind = coremodel::PieChart{};
  EXPECT_EQ(write_outcome_json(RecommendedChartReply{pie}),
            R"({"ok":{"type":"recommendedChart","chart":{"kind":{"type":"pie"},"series":[],)"
            R"("axes":{"cat":{},"val":{"majorGridlines":true}}}}})");
}

TEST(ReplyFrame, AHandlerThatThrowsBecomesTheInternalReply) {
  // The exception must not escape write_reply_json. Its text becomes the message, with the inner
  // quotes escaped for JSON.
  auto broken = [](Request&&) -> Outcome { throw std::runtime_error("out of \"memory\""); };
  EXPECT_EQ(write_reply_json(R"({"type":"info"})", broken),
            R"({"err":{"code":"internal","message":"out of \"memory\""}})");
}

TEST(ReplyFrame, DispatcherHelpers) {
  EXPECT_EQ(decode_base64_field("QUI=").value(), (platform::Bytes{'A', 'B'}));
  // Three characters are not a multiple of four, so the unpadded form of the same two bytes is
  // refused.
  EXPECT_EQ(decode_base64_field("QUI").error(),
            (ErrorReply{ErrorCode::bad_request, "invalid base64: invalid base64 length"}));
  EXPECT_EQ(file_stem("report.xlsx"), "report");
  // The stem ends at the last dot, which leaves nothing of a name whose sole dot comes first.
  EXPECT_EQ(file_stem("archive.tar.gz"), "archive.tar");
  EXPECT_EQ(file_stem("notes"), "notes");
  EXPECT_EQ(file_stem(".hidden"), "");
  EXPECT_EQ(suggested_csv_name(std::nullopt), "Untitled.csv");
  EXPECT_EQ(suggested_csv_name("archive.tar.gz"), "archive.tar.csv");
  EXPECT_EQ(effective_error_rules(std::nullopt),
            (std::vector<ErrorRule>{ErrorRule::errorValue, ErrorRule::inconsistentFormula,
                                    ErrorRule::numberAsText, ErrorRule::unlockedFormula}));
  // An empty list is a choice of no rules and stays empty; a missing one selects the four defaults
  // above.
  EXPECT_EQ(effective_error_rules(std::vector<ErrorRule>{}), std::vector<ErrorRule>{});
  EXPECT_EQ(effective_go_to_types(std::nullopt), (GoToTypes{true, true, true, true}));
  EXPECT_EQ(invalid_snapshot(platform::json::Error{"missing field `sheets`", 1, 3}),
            (ErrorReply{ErrorCode::invalid_snapshot, "missing field `sheets` at line 1 column 3"}));
}

}  // namespace
}  // namespace norva::core
