#pragma once
// The records that query replies carry, written by the same rules as the patch: keys in
// declaration order, each written always, as null when absent, or left out by its rule.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "norva/core/schema_records.hpp"
#include "norva/core/positions.hpp"
#include "norva/core/reply.hpp"
#include "norva/core/request.hpp"
#include "norva/core/write_decl.hpp"
#include "norva/platform/json_write.hpp"

namespace norva::core {

// A cell's texts. A found cell carries at most kShownCellChars characters of each, as a block
// does, so that a search that finds one long text in thousands of cells answers a bounded reply;
// a cut text is marked partial, and a replace asks for the whole of it ("cellText").
struct FoundCell {
  SheetId sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::string input;
  std::string display;
  bool input_partial = false;
  bool display_partial = false;
};

struct NameEntry {
  NameInfo name;
  std::string value;  // the name's current value as text
};

struct ErrorCheckIssue {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  ErrorRule rule = ErrorRule::errorValue;
  std::optional<std::string> suggestion;  // "=" first, for inconsistentFormula only
};

struct EvaluationStep {
  std::string text;         // the formula with earlier steps' parts replaced by their values
  std::uint32_t start = 0;  // in UTF-16 code units, "=" at 0
  std::uint32_t end = 0;
  std::string value;
  std::optional<SheetRect> step_in;
};

struct Evaluation {
  std::string formula;  // empty when the cell holds no formula
  std::vector<EvaluationStep> steps;
  std::string result;
};

struct WatchItem {
  SheetId sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::optional<std::string> sheet_name;  // none when the id names no sheet
  std::optional<std::string> name;
  std::string value;  // "#REF!" when the sheet does not exist
  std::optional<std::string> formula;
};

struct FilterValueInfo {
  std::string display;
  std::uint32_t count = 0;
  std::optional<std::array<std::uint32_t, 3>> date;  // year, month, day
};

struct ValidationResult {
  bool ok = true;
  std::optional<std::uint32_t> rule;
  std::optional<std::string> error_style;  // "stop", "warning" or "information"
  std::optional<std::string> title;
  std::optional<std::string> message;
};

struct LineColors {
  std::vector<std::optional<model::Color>> fills;  // none: cells without a fill
  std::vector<std::optional<model::Color>> fonts;
  std::vector<std::pair<IconSetName, std::uint8_t>> icons;
};

struct PivotFieldInfo {
  std::uint32_t index = 0;
  std::string name;
  CacheFieldKind kind;
  std::uint32_t items = 0;
  std::optional<std::string> area;  // "rows", "columns" or "filters"
  bool value = false;
  std::optional<std::string> formula;
  std::optional<FieldGroup> group;
};

struct CalculatedItemInfo {
  std::uint32_t field = 0;
  std::uint32_t item = 0;
  std::string name;
  std::string formula;
};

struct PivotSourceInfo {
  SheetId sheet = 0;
  PivotTable table;
  PivotSource source;
  std::vector<PivotFieldInfo> fields;
  std::vector<std::string> captions;
  bool stale = false;
  bool read_only = false;
  std::vector<CalculatedItemInfo> calculated_items;
};

struct PivotItemInfo {
  std::uint32_t index = 0;
  std::string label;
  PivotItem value;
  bool checked = false;
  bool collapsed = false;
  bool has_data = false;
  bool calculated = false;
};

// One pivot table of the workbook, wherever its sheet is.
struct PivotListing {
  std::uint32_t id = 0;
  std::string name;
  SheetId sheet = 0;
  std::uint32_t cache = 0;
};

struct PivotRecommendation {
  std::string title;
  PivotFields fields;
  std::vector<std::vector<std::string>> preview;
};

struct PivotAtReply {
  std::uint32_t id = 0;
  std::string name;
  std::optional<PivotCellInfo> cell;  // none: the cell plays no role in the table
};

struct GoalSeekReply {
  bool found = false;
  double value = 0;
  std::optional<double> result;  // none: the set cell's value is not a number
  std::uint32_t iterations = 0;
};

struct DecodedText {
  std::string text;
  TextEncoding encoding = TextEncoding::utf8;
  std::string separator;
  std::string decimal;
};

using SparklineData = model::SparklineValues;

}  // namespace norva::core

namespace norva::platform::json {

NORVA_CORE_DECLARE_WRITE(core::ErrorRule);
NORVA_CORE_DECLARE_WRITE(core::FoundCell);
NORVA_CORE_DECLARE_WRITE(core::NameEntry);
NORVA_CORE_DECLARE_WRITE(core::ErrorCheckIssue);
NORVA_CORE_DECLARE_WRITE(core::EvaluationStep);
NORVA_CORE_DECLARE_WRITE(core::Evaluation);
NORVA_CORE_DECLARE_WRITE(core::WatchItem);
NORVA_CORE_DECLARE_WRITE(core::FilterValueInfo);
NORVA_CORE_DECLARE_WRITE(core::ValidationResult);
NORVA_CORE_DECLARE_WRITE(core::LineColors);
NORVA_CORE_DECLARE_WRITE(core::PivotFieldInfo);
NORVA_CORE_DECLARE_WRITE(core::CalculatedItemInfo);
NORVA_CORE_DECLARE_WRITE(core::PivotSourceInfo);
NORVA_CORE_DECLARE_WRITE(core::PivotItemInfo);
NORVA_CORE_DECLARE_WRITE(core::PivotListing);
NORVA_CORE_DECLARE_WRITE(core::PivotRecommendation);
NORVA_CORE_DECLARE_WRITE(core::PivotAtReply);
NORVA_CORE_DECLARE_WRITE(core::GoalSeekReply);
NORVA_CORE_DECLARE_WRITE(core::DecodedText);

}  // namespace norva::platform::json
