/*
 * Checks the side table that holds a defined name's comment, hidden flag and built-in kind, keyed
 * by name and scope. Entries go in through set_name_extras, are merged back by with_name_extras,
 * and are copied or pruned by key. Names differing only in case share a key, while the same name
 * in another scope has its own.
 */
#include "norva/model_sheet/names.hpp"

#include <gtest/gtest.h>

namespace norva::model {
namespace {

TEST(NameExtras, StoredOnlyWhileSomethingIsSet) {
  NameExtrasMap extras;
  // An empty comment counts as no comment, so nothing is stored.
  set_name_extras(extras, NameDef{"Total", std::nullopt, "1", std::string(), false, {}});
  EXPECT_TRUE(extras.empty());
  set_name_extras(extras, NameDef{"Total", 2, "1", "note", false, {}});
  set_name_extras(extras, NameDef{"TOTAL", std::nullopt, "1", {}, true, {}});
  EXPECT_EQ(extras.size(), 2u);
  NameDef read = with_name_extras(extras, NameDef{"total", 2, "1", {}, false, {}});
  EXPECT_EQ(read.comment, "note");
  EXPECT_TRUE(with_name_extras(extras, NameDef{"Total", std::nullopt, "1", {}, false, {}}).hidden);
  // Setting a name with no extras erases its stored entry, found here despite the different case.
  set_name_extras(extras, NameDef{"total", 2, "1", {}, false, {}});
  EXPECT_EQ(extras.size(), 1u);
  EXPECT_EQ(builtin_name_text(BuiltinName::ConsolidateArea), "_xlnm.Consolidate_Area");
}

}  // namespace
}  // namespace norva::model

namespace norva::model {
namespace {

TEST(NameMetadata, CopyRetainAndDefinitions) {
  NameExtrasMap extras;
  set_name_extras(extras, {"Rate", 1, "=1", "note", true, std::nullopt});
  set_name_extras(extras, {"Rate", std::nullopt, "=2", std::nullopt, true, std::nullopt});
  set_name_extras(extras, {"Area", 2, "=3", std::nullopt, false, BuiltinName::PrintArea});
  // Only the entry scoped to sheet 1 is copied, and its key is moved to sheet 7.
  const auto copied = copy_local_name_metadata(extras, 1, 7);
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_EQ(copied[0].first, name_key("RATE", 7));
  EXPECT_EQ(copied[0].second.comment, "note");

  retain_name_metadata(extras, {name_key("rate", std::nullopt), name_key("area", 2)});
  EXPECT_EQ(extras.size(), 2u);
  EXPECT_FALSE(extras.contains(name_key("rate", 1)));
  // Retaining only removes: area exists for sheet 2, so a key for sheet 3 matches nothing and the
  // map ends up empty.
  retain_name_metadata(extras, {name_key("area", 3)});
  EXPECT_TRUE(extras.empty());

  // One leading equals sign is taken off the formula text; text without one, like 0.2, passes
  // unchanged.
  const auto definitions = name_definitions_from_records(
      {{"Rate", 1, "=Sheet1!$A$1", std::nullopt, false, std::nullopt},
       {"Tax", std::nullopt, "0.2", std::nullopt, false, std::nullopt}});
  ASSERT_EQ(definitions.size(), 2u);
  EXPECT_EQ(definitions[0].name, "Rate");
  EXPECT_EQ(definitions[0].scope, 1u);
  EXPECT_EQ(definitions[0].text, "Sheet1!$A$1");
  EXPECT_EQ(definitions[1].scope, std::nullopt);
  EXPECT_EQ(definitions[1].text, "0.2");
}

}  // namespace
}  // namespace norva::model
