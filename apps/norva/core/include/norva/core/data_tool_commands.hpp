#pragma once
// The records of the data-tool commands: remove duplicates, text to columns, the outline
// commands, consolidation, flash fill and subtotals.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "norva/core/positions.hpp"
#include "norva/model_sheet/outline.hpp"
#include "norva/model_sheet/pivot/records.hpp"
#include "norva/model_sheet/textio.hpp"

namespace norva::core::commands {

struct RemoveDuplicates {
  SheetId sheet = 0;
  CellRect rect;
  std::vector<std::uint32_t> columns;  // sheet columns; empty: every column of the rectangle
  bool has_header = false;
  friend bool operator==(const RemoveDuplicates&, const RemoveDuplicates&) = default;
};

struct TextToColumns {
  SheetId sheet = 0;
  std::uint32_t r0 = 0;
  std::uint32_t c0 = 0;
  std::uint32_t r1 = 0;
  model::TextImportOptions options;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> dest;  // none: the first source cell
  friend bool operator==(const TextToColumns&, const TextToColumns&) = default;
};

struct GroupOutline {
  SheetId sheet = 0;
  bool columns = false;
  std::uint32_t i0 = 0;  // the ends in either order
  std::uint32_t i1 = 0;
  bool ungroup = false;
  friend bool operator==(const GroupOutline&, const GroupOutline&) = default;
};

struct SetOutlineCollapsed {
  SheetId sheet = 0;
  bool columns = false;
  std::uint32_t index = 0;  // the group's summary line
  bool collapsed = false;
  friend bool operator==(const SetOutlineCollapsed&, const SetOutlineCollapsed&) = default;
};

struct ShowOutlineLevel {
  SheetId sheet = 0;
  bool columns = false;
  std::uint8_t level = 0;  // 0 acts as 1
  friend bool operator==(const ShowOutlineLevel&, const ShowOutlineLevel&) = default;
};

struct ClearOutline {
  SheetId sheet = 0;
  std::optional<bool> columns;  // none: both axes
  friend bool operator==(const ClearOutline&, const ClearOutline&) = default;
};

struct SetOutlineProps {
  SheetId sheet = 0;
  model::OutlineProps props;
  friend bool operator==(const SetOutlineProps&, const SetOutlineProps&) = default;
};

struct AutoOutline {
  SheetId sheet = 0;
  CellRect rect;  // a single cell stands for the used range
  friend bool operator==(const AutoOutline&, const AutoOutline&) = default;
};

struct Consolidate {
  SheetId sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  model::AggFunc function = model::AggFunc::sum;
  std::vector<SheetRect> sources;
  bool top_row = false;
  bool left_col = false;
  bool links = false;
  friend bool operator==(const Consolidate&, const Consolidate&) = default;
};

// One piece of a flash fill's learnt program, as the page learns it: a literal text, a source
// column's text, one of its tokens (split at `delim`, or its runs of letters and digits without
// one), the first letter of such a run, a slice of its characters, or its number under a format
// code. `col` counts the region's columns left to right without the target's; negative indexes
// count from the end.
enum class FlashSegmentKind : std::uint8_t { literal, field, token, initial, substring, format };
enum class FlashCase : std::uint8_t { keep, upper, lower, proper };
struct FlashSegment {
  FlashSegmentKind kind = FlashSegmentKind::literal;
  std::string text;
  std::uint32_t col = 0;
  std::int32_t index = 0;
  std::optional<std::string> delim;
  FlashCase text_case = FlashCase::keep;
  std::int32_t start = 0;
  std::int32_t end = 0;
  std::string code;
  friend bool operator==(const FlashSegment&, const FlashSegment&) = default;
};

// A learnt program and the region it fills: the core reads the region's cells itself, so that a
// million rows never travel to the page and back. `header` is a row the examples took for a
// heading, which stays as it is.
struct FlashPattern {
  CellRect rect;
  std::optional<std::uint32_t> header;
  std::vector<FlashSegment> program;
  friend bool operator==(const FlashPattern&, const FlashPattern&) = default;
};

// Either the cells the page worked out, or (with `pattern` and no cells) the program the core
// applies over the region's rows in the column `col`.
struct FlashFill {
  SheetId sheet = 0;
  std::uint32_t col = 0;
  std::vector<FlashCell> cells;
  std::optional<FlashPattern> pattern;
  friend bool operator==(const FlashFill&, const FlashFill&) = default;
};

struct Subtotal {
  SheetId sheet = 0;
  CellRect rect;  // its first row holds the headings
  std::uint32_t group_by = 0;
  model::AggFunc function = model::AggFunc::sum;
  std::vector<std::uint32_t> columns;
  bool replace = false;
  bool summary_below = true;
  friend bool operator==(const Subtotal&, const Subtotal&) = default;
};

struct RemoveSubtotals {
  SheetId sheet = 0;
  CellRect rect;
  friend bool operator==(const RemoveSubtotals&, const RemoveSubtotals&) = default;
};

}  // namespace norva::core::commands

namespace norva::platform::json {

template <>
struct Read<core::commands::FlashSegment> {
  static Result<core::commands::FlashSegment> read(const Value& value);
};
template <>
struct Read<core::commands::FlashPattern> {
  static Result<core::commands::FlashPattern> read(const Value& value);
};
template <>
struct Write<core::commands::FlashSegment> {
  static void write(Writer& writer, const core::commands::FlashSegment& segment);
};
template <>
struct Write<core::commands::FlashPattern> {
  static void write(Writer& writer, const core::commands::FlashPattern& pattern);
};

}  // namespace norva::platform::json
