/*
 * Builds each query reply record by hand, writes it through text_of and compares the whole string
 * with a literal. Key order, omitted keys and number format are therefore all fixed here. Records
 * are filled by position, so a member inserted or moved in a record shifts the arguments in these
 * tests too.
 */
#include "norva/core/query_reply.hpp"

#include <gtest/gtest.h>

#include "write_text.hpp"

#include <limits>
#include <string>

namespace norva::core {
namespace {

TEST(QueryReplies, RecordsWithTheirOmissions) {
  EXPECT_EQ(text_of(ValidationResult{}), R"({"ok":true})");
  EXPECT_EQ(text_of(ValidationResult{false, 2, "stop", std::nullopt, "Whole numbers only"}),
            R"({"ok":false,"rule":2,"errorStyle":"stop","message":"Whole numbers only"})");
  // The three nullopt members leave no key at all, not a null.
  EXPECT_EQ(text_of(WatchItem{7, 1, 2, std::nullopt, std::nullopt, "#REF!", std::nullopt}),
            R"({"sheet":7,"row":1,"col":2,"value":"#REF!"})");
  EXPECT_EQ(
      text_of(WatchItem{0, 1, 2, "Sheet1", "Rate", "5%", "=B1/100"}),
      R"j({"sheet":0,"row":1,"col":2,"sheetName":"Sheet1","name":"Rate","value":"5%","formula":"=B1/100"})j");
  EXPECT_EQ(text_of(FilterValueInfo{"x", 3, std::nullopt}), R"({"display":"x","count":3})");
  EXPECT_EQ(text_of(FilterValueInfo{"1/2/2024", 1, std::array<std::uint32_t, 3>{2024, 1, 2}}),
            R"({"display":"1/2/2024","count":1,"date":[2024,1,2]})");
  // The suggestion ends in a parenthesis and a quote, which would close a plain raw string, hence
  // the j delimiter.
  EXPECT_EQ(text_of(ErrorCheckIssue{3, 1, ErrorRule::inconsistentFormula, "=SUM(A1:A3)"}),
            R"j({"row":3,"col":1,"rule":"inconsistentFormula","suggestion":"=SUM(A1:A3)"})j");
  EXPECT_EQ(text_of(ErrorCheckIssue{0, 0, ErrorRule::emptyCellRefs, std::nullopt}),
            R"({"row":0,"col":0,"rule":"emptyCellRefs"})");
  EXPECT_EQ(text_of(FoundCell{1, 2, 3, "=A1", "4"}),
            R"({"sheet":1,"row":2,"col":3,"input":"=A1","display":"4"})");
  // The NameInfo keys are written flat in the entry's own object, with value after them; the false
  // flag leaves no key.
  EXPECT_EQ(text_of(NameEntry{NameInfo{"Rate", std::nullopt, "Sheet1!$B$1", std::nullopt, false,
                                       std::nullopt, std::nullopt},
                              "0.05"}),
            R"({"name":"Rate","refersTo":"Sheet1!$B$1","value":"0.05"})");
}

TEST(QueryReplies, EvaluationAndNumbers) {
  // Offsets count from zero and end is exclusive: in "=A1+1" the range 1 to 3 covers "A1". The
  // next text has that step's value 2 in its place.
  Evaluation evaluation{"=A1+1",
                        {EvaluationStep{"=A1+1", 1, 3, "2", SheetRect{0, 0, 0, 0, 0}},
                         EvaluationStep{"=2+1", 1, 4, "3", std::nullopt}},
                        "3"};
  EXPECT_EQ(text_of(evaluation),
            R"({"formula":"=A1+1","steps":[{"text":"=A1+1","start":1,"end":3,"value":"2",)"
            R"("stepIn":{"sheet":0,"r0":0,"c0":0,"r1":0,"c1":0}},{"text":"=2+1","start":1,)"
            R"("end":4,"value":"3"}],"result":"3"})");
  // A whole double keeps its ".0", so 5 becomes 5.0, while the iteration count stays a plain
  // integer.
  EXPECT_EQ(text_of(GoalSeekReply{true, 5, 100, 12}),
            R"({"found":true,"value":5.0,"result":100.0,"iterations":12})");
  // Unlike the optional members above, an unset result keeps its key and is written as null.
  EXPECT_EQ(text_of(GoalSeekReply{false, 1.5e-7, std::nullopt, 100}),
            R"({"found":false,"value":1.5e-7,"result":null,"iterations":100})");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // JSON has no NaN, so it becomes null just like a missing value, and the later values keep their
  // positions.
  EXPECT_EQ(text_of(SparklineData{{1.0, std::nullopt, nan, 1e16}, std::nullopt}),
            R"({"values":[1.0,null,null,1e16]})");
  EXPECT_EQ(text_of(DecodedText{"a;b", TextEncoding::windows1252, ";", ","}),
            R"({"text":"a;b","encoding":"windows1252","separator":";","decimal":","})");
  EXPECT_EQ(text_of(PivotAtReply{4, "Sales", std::nullopt}), R"({"id":4,"name":"Sales"})");
  // An unset fill still holds its place as null, and empty lists are written as [].
  EXPECT_EQ(text_of(LineColors{{std::nullopt}, {}, {}}),
            R"({"fills":[null],"fonts":[],"icons":[]})");
}

// The pivot replies write the pivot records in their own JSON forms.
TEST(QueryReply, PivotRepliesWriteThePivotRecords) {
  EXPECT_EQ(text_of(PivotItemInfo{2, "North", model::PivotItem::of_text("North"), true, false,
                                  true, false}),
            R"({"index":2,"label":"North","value":{"t":"text","v":"North"},"checked":true,)"
            R"("hasData":true})");
  model::FieldGroup group{0, model::ItemsGroup{{0, 0, 1}}};
  EXPECT_EQ(text_of(PivotFieldInfo{1, "Region", model::CacheFieldKind::mixed, 3, "rows", false,
                                   std::nullopt, group}),
            R"({"index":1,"name":"Region","kind":"mixed","items":3,"area":"rows",)"
            R"("group":{"base":0,"kind":"items","map":[0,0,1]}})");
  model::PivotFields fields;
  // A default DataField is written out in full, with field 0, sum and normal.
  fields.values.push_back(model::DataField{});
  EXPECT_EQ(text_of(PivotRecommendation{"Sum of Sales", fields, {}}),
            R"({"title":"Sum of Sales","fields":{"rows":[],"cols":[],"values":[{"field":0,)"
            R"("func":"sum","showAs":{"kind":"normal"}}],"filters":[]},"preview":[]})");
}

}  // namespace
}  // namespace norva::core
