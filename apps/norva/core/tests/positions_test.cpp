/*
 * Reads rectangles, cells and scroll records from JSON, as objects or as plain arrays, and
 * compares the value or the exact error text with the expected one. One helper turns a failed read
 * into text, the other hands out the record. Rectangles are also written back, which pins the
 * order of their keys.
 */
#include "norva/core/positions.hpp"

#include <gtest/gtest.h>

#include <string>

#include "write_text.hpp"

namespace norva::core {
namespace {

namespace json = platform::json;

// Success and failure both become one string, so a table row needs a single expected text. With
// Positions::syntax the messages expected below for wrong types and values carry no line or
// column.
template <class T>
std::string outcome(std::string_view text) {
  auto record = json::read_text(text, json::Read<T>::read,
                                json::ParseOptions{.positions = json::Positions::syntax});
  return record ? "read" : record.error().text();
}

template <class T>
T read(std::string_view text) {
  // A fatal assertion cannot stand in a function that returns a value, so a failed read is only
  // recorded and the caller goes on with a default record.
  auto record = json::read_text(text, json::Read<T>::read);
  EXPECT_TRUE(record) << text << ": " << record.error().text();
  return record ? *record : T{};
}

struct Case {
  const char* text;
  const char* outcome;
};

TEST(Positions, RectAndSheetRectCheckFormOnly) {
  // Rows that run backwards from 5 to 2, a row of 2000000 and the extra key "sheet" still read.
  const Case rects[] = {
      {R"({"r0":5,"c0":0,"r1":2,"c1":0})", "read"},
      {R"({"r0":0,"c0":0,"r1":2000000,"c1":0,"sheet":3})", "read"},
      {R"({"r0":-1,"c0":0,"r1":0,"c1":0})", "invalid value: integer `-1`, expected u32"},
      {R"({"r0":1.0,"c0":0,"r1":0,"c1":0})", "invalid type: floating point `1.0`, expected u32"},
      {R"({"r0":"1","c0":0,"r1":0,"c1":0})", "invalid type: string \"1\", expected u32"},
      {R"({"r0":null,"c0":0,"r1":0,"c1":0})", "invalid type: null, expected u32"},
      {R"({"r0":4294967296,"c0":0,"r1":0,"c1":0})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"r0":0,"c0":0,"r1":1})", "missing field `c1`"},
      {R"({"r0":0,"r0":0,"c0":0,"r1":1,"c1":1})", "duplicate field `r0`"},
      {"[1, 2, 3]", "invalid length 3, expected struct Rect with 4 elements"},
      {"[1, 2, 3, 4, 5]", "invalid length 5, expected fewer elements in array"},
      {"7", "invalid type: integer `7`, expected struct Rect"},
  };
  for (const Case& c : rects) {
    EXPECT_EQ(outcome<CellRect>(c.text), c.outcome) << c.text;
  }
  EXPECT_EQ(read<CellRect>("[0, 0, 0, 0]"), (CellRect{0, 0, 0, 0}));
  // The largest u32 reads; 4294967296, one more, is refused in the table above.
  EXPECT_EQ(read<CellRect>(R"({"r0":4294967295,"c0":0,"r1":0,"c1":0})").r0, 4294967295u);
  EXPECT_EQ(read<SheetRect>("[1, 2, 3, 4, 5]"), (SheetRect{1, 2, 3, 4, 5}));
  EXPECT_EQ(text_of(CellRect{0, 1, 2, 3}), R"({"r0":0,"c0":1,"r1":2,"c1":3})");
  EXPECT_EQ(text_of(SheetRect{2, 0, 1, 2, 3}), R"({"sheet":2,"r0":0,"c0":1,"r1":2,"c1":3})");
}

TEST(Positions, ClipFlashAndScrollRecords) {
  EXPECT_EQ(read<ClipCell>(R"({"dr":0,"dc":1,"input":""})"), (ClipCell{0, 1, "", std::nullopt}));
  EXPECT_EQ(read<ClipCell>(R"({"dr":0,"dc":1,"input":"x","style":null})").style, std::nullopt);
  EXPECT_EQ(read<ClipCell>(R"({"dr":0,"dc":1,"input":"x","style":7})").style, 7u);
  // The last element, style, may be left out of the array, but input may not.
  EXPECT_EQ(read<ClipCell>(R"([0, 1, ""])"), (ClipCell{0, 1, "", std::nullopt}));
  EXPECT_EQ(outcome<ClipCell>(R"({"dr":0,"dc":1})"), "missing field `input`");
  EXPECT_EQ(outcome<ClipCell>(R"([0, 1])"),
            "invalid length 2, expected struct ClipCell with 4 elements");
  EXPECT_EQ(read<FlashCell>(R"([3, "Ann"])"), (FlashCell{3, "Ann"}));
  EXPECT_EQ(outcome<FlashCell>(R"({"row":3})"), "missing field `input`");
  // Reversed keys with distinct values would reveal a swapped field.
  EXPECT_EQ(read<SheetScroll>(R"({"paneCol":4,"paneRow":3,"leftCol":2,"topRow":1,"sheet":0})"),
            (SheetScroll{0, 1, 2, 3, 4}));
  EXPECT_EQ(outcome<SheetScroll>(R"({"sheet":0,"topRow":1,"leftCol":2,"paneRow":3})"),
            "missing field `paneCol`");
}

}  // namespace
}  // namespace norva::core
