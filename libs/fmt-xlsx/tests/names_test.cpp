/*
 * Checks text clean-up of broken references: the sheet prefix before "#REF!" goes, quoted or not,
 * and other text stays.
 */
#include "norva/xlsx/names.hpp"

#include <gtest/gtest.h>

namespace norva::xlsx {
namespace {

TEST(DropRefSheetPrefixes, RemovesThePrefixOfEveryBrokenReference) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"Sheet1!#REF!", "#REF!"},
      {"SUM('Old data'!#REF!,B2)", "SUM(#REF!,B2)"},
      {"Data!#REF!+'My sheet'!#REF!", "#REF!+#REF!"},
      {"#N/A", "#N/A"},
      {"!#REF!", "#REF!"},
      {"Données.2024!#REF!*2", "#REF!*2"},
      {"A1+'x!#REF!", "A1+'#REF!"},
      {"A1+x'!#REF!", "#REF!"},
      {"Sheet1!#REF!Sheet2!#REF!", "#REF!#REF!"},
      {"Sheet1!A1", "Sheet1!A1"},
  };
  for (const Case& c : cases) EXPECT_EQ(drop_ref_sheet_prefixes(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace norva::xlsx
