#include "norva/model_sheet/annotations.hpp"

#include <gtest/gtest.h>

namespace norva::model {
namespace {

TEST(CopiedCommentIds, GuidFormAndCounter) {
  std::unordered_set<std::string> used;
  std::string first = copied_comment_id(2, used, "{ABC}");
  EXPECT_EQ(first, "{14F8B22D-0CC4-457E-83D4-F5D41829A711}");
  ASSERT_EQ(first.size(), 38u);
  EXPECT_EQ(first.front(), '{');
  EXPECT_EQ(first[15], '4');
  EXPECT_EQ(first[20], '8');
  EXPECT_EQ(first.find_first_of("abcdef"), std::string::npos);
  std::unordered_set<std::string> fresh;
  EXPECT_EQ(copied_comment_id(2, fresh, "{ABC}"), first);  // derived, not random
  std::string second = copied_comment_id(2, used, "{ABC}");
  EXPECT_NE(second, first);
  EXPECT_EQ(used.size(), 2u);
}

}  // namespace
}  // namespace norva::model
