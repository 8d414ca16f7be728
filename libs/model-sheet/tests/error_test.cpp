/*
 * Checks the text, code and payloads of ModelError and the number formatting of
 * plain_decimal_text. Errors are built through the ModelError factories, then read back through
 * message(), code(), kind(), id() and text(). The message table doubles as a coverage check,
 * because the kinds seen in its rows are counted against model_error_kind_count. Number formatting
 * has its own table of doubles and exact strings, since a dimension error prints its value in
 * plain decimals.
 */
#include "norva/model_sheet/error.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <set>

namespace norva::model {
namespace {

using K = ModelErrorKind;

TEST(ModelError, MessagesAndCodes) {
  struct Case {
    ModelError error;
    const char* message;
    const char* code;
  };
  // Codes are coarser than messages: the limit on cells and the limit on text bytes both report
  // range_too_large. Rectangles are given from zero as first row, first column, last row, last
  // column but printed from one, so {2, 1, 9, 4} reads R3C2:R10C5. Errors taken over from the
  // engine get codes of this layer, such as CellOutOfRange becoming invalid_coord.
  const Case cases[] = {
      {ModelError::unknown_sheet(3), "unknown sheet SheetId(3)", "unknown_sheet"},
      {ModelError::invalid_range(), "invalid range", "invalid_range"},
      {ModelError::range_too_large(), "range has more than 4194304 cells", "range_too_large"},
      {ModelError::range_text_too_large(1024), "range text has more than 1024 bytes", "range_too_large"},
      {ModelError::unknown_style(12), "unknown style StyleId(12)", "unknown_style"},
      {ModelError::invalid_dimension(500), "invalid width/height 500", "invalid_dimension"},
      {ModelError::invalid_dimension(0.25), "invalid width/height 0.25", "invalid_dimension"},
      {ModelError::invalid_dimension(-1.5), "invalid width/height -1.5", "invalid_dimension"},
      {ModelError::plain(K::LastVisibleSheet), "a workbook needs at least one visible sheet",
       "last_visible_sheet"},
      {ModelError::plain(K::InvalidMerge), "invalid merge range", "invalid_merge"},
      {ModelError::plain(K::MergeOverlap), "merge range overlaps an existing merged range",
       "merge_overlap"},
      {ModelError::with_text(K::InvalidView, "zoom 401"), "invalid sheet view: zoom 401",
       "invalid_view"},
      {ModelError::with_text(K::InvalidSnapshot, "x"), "invalid snapshot: x", "invalid_snapshot"},
      {ModelError::plain(K::CannotSortMerged), "cannot sort a range containing merged cells",
       "cannot_sort_merged"},
      {ModelError::plain(K::NoAutoFilter), "the sheet has no AutoFilter", "no_auto_filter"},
      {ModelError::with_text(K::InvalidRule, "a rule needs at least one range"),
       "invalid rule: a rule needs at least one range", "invalid_rule"},
      {ModelError::with_id(K::UnknownRule, 7), "unknown rule 7", "unknown_rule"},
      {ModelError::with_text(K::InvalidChart, "invalid anchor"), "invalid chart: invalid anchor",
       "invalid_chart"},
      {ModelError::with_id(K::UnknownChart, 4), "unknown chart 4", "unknown_chart"},
      {ModelError::with_text(K::InvalidAnnotation, "two notes on one cell"),
       "invalid annotation: two notes on one cell", "invalid_annotation"},
      {ModelError::plain(K::PivotCell), "cannot change this part of a pivot table", "pivot_cell"},
      {ModelError::with_id(K::UnknownPivot, 2), "unknown pivot table 2", "unknown_pivot"},
      {ModelError::with_text(K::InvalidPivot, "no fields"), "invalid pivot table: no fields",
       "invalid_pivot"},
      {ModelError::pivot_overlap(CellRect{2, 1, 9, 4}),
       "a pivot table cannot overwrite the cells R3C2:R10C5", "pivot_overlap"},
      {ModelError::with_text(K::InvalidTable, "duplicate table style Mine"),
       "invalid table: duplicate table style Mine", "invalid_table"},
      {ModelError::with_id(K::UnknownTable, 9), "unknown table 9", "unknown_table"},
      {ModelError::with_text(K::InvalidSlicer, "bad"), "invalid slicer: bad", "invalid_slicer"},
      {ModelError::plain(K::ShiftMerged), "We can't do that to a merged cell.", "shift_merged"},
      {ModelError::plain(K::ShiftTable),
       "This operation is not allowed. The operation is attempting to shift cells in a table or "
       "filtered range on your worksheet.",
       "shift_table"},
      {ModelError::plain(K::SheetProtected),
       "The cell or chart you're trying to change is on a protected sheet. To make a change, "
       "unprotect the sheet. You might be requested to enter a password.",
       "sheet_protected"},
      {ModelError::plain(K::WorkbookProtected), "The workbook is protected and cannot be changed.",
       "workbook_protected"},
      {ModelError::plain(K::WrongPassword),
       "The password you supplied is not correct. Verify that the CAPS LOCK key is off and be "
       "sure to use the correct capitalization.",
       "wrong_password"},
      {ModelError::plain(K::SpillPart), "You can't change part of an array.", "spill_part"},
      {ModelError::from_engine({.kind = formula::EngineError::Kind::CellOutOfRange}),
       "cell coordinate out of range", "invalid_coord"},
      {ModelError::from_engine(
           {.kind = formula::EngineError::Kind::SheetNameExists, .name = "Data"}),
       "a sheet named `Data` already exists", "duplicate_sheet"},
  };
  // A set, because several rows may share one kind; the number of rows says nothing about
  // coverage.
  std::set<K> kinds;
  for (const Case& c : cases) {
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one wrong text neither
    // hides later rows nor upsets the kind count.
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(c.error.code(), c.code);
    kinds.insert(c.error.kind());
  }
  // Adding a kind and raising the count without adding a row fails here. The check compares sizes
  // only, so it does not tell which kind is absent.
  EXPECT_EQ(kinds.size(), model_error_kind_count);
}

TEST(ModelError, PayloadsAreKept) {
  EXPECT_EQ(ModelError::with_id(K::UnknownTable, 41).id(), 41u);
  EXPECT_EQ(ModelError::with_text(K::InvalidRule, "x").text(), "x");
  // Equality takes in the payload as well as the kind: sheet 5 equals sheet 5 but not sheet 6.
  EXPECT_EQ(ModelError::unknown_sheet(5), ModelError::unknown_sheet(5));
  EXPECT_NE(ModelError::unknown_sheet(5), ModelError::unknown_sheet(6));
  // The message for InvalidRule ends in a caller's text, so plain(), which carries none, throws
  // for this kind instead of building an incomplete error.
  EXPECT_THROW(ModelError::plain(K::InvalidRule), std::logic_error);
}

// The expected digits are the fewest that read back as the same double, padded with zeros instead
// of using an exponent. The double nearest 1e23 is really a little below it, yet the text is a 1
// and 23 zeros. By contrast, 0.1 + 0.2 needs 17 digits to stay distinct from 0.3.
TEST(PlainDecimalText, ShortestWithoutExponent) {
  struct Case {
    double value;
    std::string text;
  };
  // The extremes fix the padding: 5e-324 has its 5 in the 324th decimal place, after 323 zeros,
  // and the largest double has 17 digits plus 292 zeros, 309 in all. Around 2 to the power 53
  // whole numbers must keep their last digit. Negative zero keeps its sign.
  const Case cases[] = {
      {0.1, "0.1"},
      {100, "100"},
      {1, "1"},
      {-7, "-7"},
      {1e15, "1000000000000000"},
      {9007199254740991.0, "9007199254740991"},
      {-9007199254740991.0, "-9007199254740991"},
      {9007199254740992.0, "9007199254740992"},
      {18014398509481984.0, "18014398509481984"},
      {4503599627370495.5, "4503599627370495.5"},
      {-2.5, "-2.5"},
      {1e-7, "0.0000001"},
      {1.5e-7, "0.00000015"},
      {1e21, "1000000000000000000000"},
      {1e23, "100000000000000000000000"},
      {123456789012345680000.0, "123456789012345680000"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-1234.5678, "-1234.5678"},
      {5e-324, "0." + std::string(323, '0') + "5"},
      {std::numeric_limits<double>::max(), "17976931348623157" + std::string(292, '0')},
      {-0.0, "-0"},
      {0.0, "0"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plain_decimal_text(c.value), c.text);
}

}  // namespace
}  // namespace norva::model
