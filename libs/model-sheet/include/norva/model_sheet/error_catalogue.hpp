#pragma once
// The error catalogue: every reply code of the request protocol, and every workbook-model error
// with its code, message and payload, each listed once. The enums and tables are generated from
// these lists, so a code is always found by name and never by its position in some other table.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "norva/engine_formula/engine.hpp"

// Every code a failure reply can carry, whichever layer raised it.
// clang-format off
#define NORVA_ERROR_CODES(X) \
  X(unknown_sheet) \
  X(invalid_range) \
  X(range_too_large) \
  X(invalid_file) \
  X(internal) \
  X(no_names) \
  X(goal_seek) \
  X(unknown_style) \
  X(invalid_dimension) \
  X(last_visible_sheet) \
  X(invalid_merge) \
  X(merge_overlap) \
  X(invalid_view) \
  X(invalid_snapshot) \
  X(cannot_sort_merged) \
  X(no_auto_filter) \
  X(invalid_rule) \
  X(unknown_rule) \
  X(invalid_chart) \
  X(unknown_chart) \
  X(invalid_annotation) \
  X(pivot_cell) \
  X(unknown_pivot) \
  X(invalid_pivot) \
  X(pivot_overlap) \
  X(invalid_table) \
  X(unknown_table) \
  X(invalid_slicer) \
  X(shift_merged) \
  X(shift_table) \
  X(sheet_protected) \
  X(workbook_protected) \
  X(wrong_password) \
  X(spill_part) \
  X(invalid_formula) \
  X(duplicate_sheet) \
  X(invalid_coord) \
  X(last_sheet) \
  X(invalid_sheet_index) \
  X(invalid_name) \
  X(duplicate_name) \
  X(unknown_name) \
  X(bad_request)
// clang-format on

// The model's errors: kind, reply code, message template ("{}" stands for the payload) and
// payload. An engine error wrapped by the model is not listed: it keeps its own message and
// its code comes from `engine_error_code`.
#define NORVA_MODEL_ERRORS(X)                                                                  \
  X(UnknownSheet, unknown_sheet, "unknown sheet SheetId({})", sheet)                           \
  X(InvalidRange, invalid_range, "invalid range", none)                                        \
  X(RangeTooLarge, range_too_large, "range has more than {} cells", limit)                     \
  X(RangeTextTooLarge, range_too_large, "range text has more than {} bytes", limit)            \
  X(UnknownStyle, unknown_style, "unknown style StyleId({})", style)                           \
  X(InvalidDimension, invalid_dimension, "invalid width/height {}", dimension)                 \
  X(LastVisibleSheet, last_visible_sheet, "a workbook needs at least one visible sheet", none) \
  X(InvalidMerge, invalid_merge, "invalid merge range", none)                                  \
  X(MergeOverlap, merge_overlap, "merge range overlaps an existing merged range", none)        \
  X(InvalidView, invalid_view, "invalid sheet view: {}", text)                                 \
  X(InvalidSnapshot, invalid_snapshot, "invalid snapshot: {}", text)                           \
  X(CannotSortMerged, cannot_sort_merged, "cannot sort a range containing merged cells", none) \
  X(NoAutoFilter, no_auto_filter, "the sheet has no AutoFilter", none)                         \
  X(InvalidRule, invalid_rule, "invalid rule: {}", text)                                       \
  X(UnknownRule, unknown_rule, "unknown rule {}", id)                                          \
  X(InvalidChart, invalid_chart, "invalid chart: {}", text)                                    \
  X(UnknownChart, unknown_chart, "unknown chart {}", id)                                       \
  X(InvalidAnnotation, invalid_annotation, "invalid annotation: {}", text)                     \
  X(PivotCell, pivot_cell, "cannot change this part of a pivot table", none)                   \
  X(UnknownPivot, unknown_pivot, "unknown pivot table {}", id)                                 \
  X(InvalidPivot, invalid_pivot, "invalid pivot table: {}", text)                              \
  X(PivotOverlap, pivot_overlap, "a pivot table cannot overwrite the cells {}", rect)          \
  X(InvalidTable, invalid_table, "invalid table: {}", text)                                    \
  X(UnknownTable, unknown_table, "unknown table {}", id)                                       \
  X(InvalidSlicer, invalid_slicer, "invalid slicer: {}", text)                                 \
  X(ShiftMerged, shift_merged, "We can't do that to a merged cell.", none)                     \
  X(ShiftTable, shift_table,                                                                   \
    "This operation is not allowed. The operation is attempting to shift cells in a table or " \
    "filtered range on your worksheet.",                                                       \
    none)                                                                                      \
  X(SheetProtected, sheet_protected,                                                           \
    "The cell or chart you're trying to change is on a protected sheet. To make a change, "    \
    "unprotect the sheet. You might be requested to enter a password.",                        \
    none)                                                                                      \
  X(WorkbookProtected, workbook_protected, "The workbook is protected and cannot be changed.", \
    none)                                                                                      \
  X(WrongPassword, wrong_password,                                                             \
    "The password you supplied is not correct. Verify that the CAPS LOCK key is off and be "   \
    "sure to use the correct capitalization.",                                                 \
    none)                                                                                      \
  X(SpillPart, spill_part, "You can't change part of an array.", none)

namespace norva::model {

enum class ErrorCode : std::uint8_t {
#define NORVA_ERROR_CODE_ENUM(name) name,
  NORVA_ERROR_CODES(NORVA_ERROR_CODE_ENUM)
#undef NORVA_ERROR_CODE_ENUM
};
#define NORVA_ERROR_CODE_ONE(name) +1
inline constexpr std::size_t error_code_count = 0 NORVA_ERROR_CODES(NORVA_ERROR_CODE_ONE);
#undef NORVA_ERROR_CODE_ONE

// The code as the reply writes it ("unknown_sheet", ...).
std::string_view error_code_name(ErrorCode code);

// A message template with its "{}" replaced by `value` (a template without one as it stands).
std::string fill_message(std::string_view message, std::string_view value);

// The code of an engine error, wherever it surfaces.
ErrorCode engine_error_code(const formula::EngineError& error);

// What follows a model error's message text.
enum class ErrorPayload : std::uint8_t {
  none,
  sheet,      // SheetId(n)
  style,      // StyleId(n)
  id,         // a rule, chart, pivot table or table id in plain digits
  limit,      // a count of cells or bytes
  dimension,  // a width or height, shortest decimal
  rect,       // R1C1:R3C2
  text,       // composed by the raiser
};

}  // namespace norva::model
