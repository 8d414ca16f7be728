#include "norva/model_sheet/names.hpp"

#include <gtest/gtest.h>

namespace norva::model {
namespace {

TEST(NameExtras, StoredOnlyWhileSomethingIsSet) {
  NameExtrasMap extras;
  set_name_extras(extras, NameDef{"Total", std::nullopt, "1", std::string(), false, {}});
  EXPECT_TRUE(extras.empty());
  set_name_extras(extras, NameDef{"Total", 2, "1", "note", false, {}});
  set_name_extras(extras, NameDef{"TOTAL", std::nullopt, "1", {}, true, {}});
  EXPECT_EQ(extras.size(), 2u);
  NameDef read = with_name_extras(extras, NameDef{"total", 2, "1", {}, false, {}});
  EXPECT_EQ(read.comment, "note");
  EXPECT_TRUE(with_name_extras(extras, NameDef{"Total", std::nullopt, "1", {}, false, {}}).hidden);
  set_name_extras(extras, NameDef{"total", 2, "1", {}, false, {}});
  EXPECT_EQ(extras.size(), 1u);
  EXPECT_EQ(builtin_name_text(BuiltinName::ConsolidateArea), "_xlnm.Consolidate_Area");
}

}  // namespace
}  // namespace norva::model
