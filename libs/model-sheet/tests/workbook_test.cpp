#include "norva/model_sheet/workbook.hpp"

#include <gtest/gtest.h>

namespace norva::model {
namespace {

TEST(SheetNames, RefusedNames) {
  for (std::string_view bad :
       {"", "a[b", "a]b", "a:b", "a*b", "a?b", "a/b", "a\\b", "abcdefghijklmnopqrstuvwxyz012345"}) {
    auto error = check_sheet_name(bad);
    ASSERT_TRUE(error) << bad;
    EXPECT_EQ(error->code(), "invalid_name");
    EXPECT_EQ(error->message(), "`" + std::string(bad) + "` is not a valid name");
  }
  for (std::string_view good : {"Sheet1", "Données 2024", "abcdefghijklmnopqrstuvwxyz01234",
                                "ééééééééééééééééééééééééééééééé"}) {
    EXPECT_FALSE(check_sheet_name(good)) << good;
  }
}

}  // namespace
}  // namespace norva::model
