/*
 * Reads sheet and workbook protection from attribute maps and compares the result with expected
 * attribute lists or record fields. `lookup` turns a map into the callback the readers take. The
 * sheet cases then write the record back, so one table checks reading and writing together.
 */
#include "norva/xlsx/protection.hpp"

#include <gtest/gtest.h>

#include <map>

namespace norva::xlsx {
namespace {

// The returned callback holds a reference to `attrs`, so the map must outlive it. `std::less<>`
// lets `find` take a `string_view` without building a string.
AttrLookup lookup(const std::map<std::string, std::string, std::less<>>& attrs) {
  return [&attrs](std::string_view name) -> std::optional<std::string_view> {
    auto it = attrs.find(name);
    if (it == attrs.end()) return std::nullopt;
    return std::string_view(it->second);
  };
}

TEST(SheetProtection, FlagsReadWithFileDefaultsAndWriteBackOnlyDifferences) {
  struct Case {
    std::map<std::string, std::string, std::less<>> attrs;
    AttrList written;
  };
  // Flags equal to the file default vanish on writing, as `formatCells` 1 does, while `sort` 0
  // stays. A password is written as four upper-case hex digits, so `00a1` returns as `00A1`. An
  // unreadable `spinCount` becomes 0.
  const Case cases[] = {
      {{{"sheet", "1"}}, {{"sheet", "1"}}},
      {{{"sheet", "true"}, {"formatCells", "0"}}, {{"sheet", "1"}, {"formatCells", "0"}}},
      {{{"formatCells", "1"}}, {}},
      {{{"sheet", "yes"}, {"objects", "TRUE"}}, {}},
      {{{"sheet", "on"}, {"selectUnlockedCells", "1"}, {"sort", "0"}},
       {{"sheet", "1"}, {"sort", "0"}, {"selectUnlockedCells", "1"}}},
      {{{"password", "cbeb"}}, {{"password", "CBEB"}}},
      {{{"password", "0"}}, {}},
      {{{"password", "xyz"}}, {}},
      {{{"password", "00a1"}}, {{"password", "00A1"}}},
      {{{"algorithmName", "SHA-512"}, {"hashValue", "aGFzaA=="}, {"saltValue", ""},
        {"spinCount", "abc"}},
       {{"algorithmName", "SHA-512"}, {"hashValue", "aGFzaA=="}, {"saltValue", ""},
        {"spinCount", "0"}}},
      {{{"algorithmName", "SHA-512"}, {"hashValue", ""}, {"saltValue", "c2FsdA=="}}, {}},
  };
  for (const Case& c : cases) {
    const model::SheetProtection record = read_sheet_protection(lookup(c.attrs));
    EXPECT_EQ(sheet_protection_attrs(record), c.written);
  }
}

TEST(WorkbookProtection, StatesProtectionOnlyWithALockOrAPassword) {
  const std::map<std::string, std::string, std::less<>> none = {{"lockStructure", "0"}};
  EXPECT_FALSE(read_workbook_protection(lookup(none)).has_value());

  const std::map<std::string, std::string, std::less<>> legacy = {{"workbookPassword", "83AF"}};
  auto record = read_workbook_protection(lookup(legacy));
  ASSERT_TRUE(record.has_value());
  EXPECT_FALSE(record->lock_structure);
  EXPECT_EQ(record->password.legacy, 0x83AF);

  // A false `lock_structure` is left out of the list, and the value 0x12 is padded to `0012`.
  model::WorkbookProtection both;
  both.lock_windows = true;
  both.password.legacy = 0x12;
  both.password.hashed = model::HashedPassword{"SHA-512", "h", "s", 100000};
  const AttrList expected = {{"workbookPassword", "0012"},      {"workbookAlgorithmName", "SHA-512"},
                             {"workbookHashValue", "h"},        {"workbookSaltValue", "s"},
                             {"workbookSpinCount", "100000"},   {"lockWindows", "1"}};
  EXPECT_EQ(workbook_protection_attrs(both), expected);
}

}  // namespace
}  // namespace norva::xlsx
