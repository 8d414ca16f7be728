#pragma once
// Conditional formats: the rule records, the checks a rule passes before it is stored, and the
// operations on a sheet's rule list. Every formula of a rule is written as seen from its anchor,
// the smallest r0 and the smallest c0 over its ranges, and moves from there to the cell tested.

#include <algorithm>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "norva/engine_formula/cell_ref.hpp"
#include "norva/model_sheet/color.hpp"
#include "norva/model_sheet/dxf_style.hpp"
#include "norva/model_sheet/error.hpp"
#include "norva/model_sheet/rules.hpp"
#include "norva/model_sheet/shift.hpp"

namespace norva::model {

class Workbook;
using formula::SheetId;
using formula::SheetRect;

// A threshold of a data bar, colour scale or icon set; the four last types carry a text, a
// number or a formula seen from the rule's anchor.
struct CfValue {
  enum class Type : std::uint8_t { Min, Max, AutoMin, AutoMax, Num, Percent, Percentile, Formula };
  Type type = Type::Min;
  std::string value;  // empty for the four first types
  bool carries_text() const { return type >= Type::Num; }
  friend bool operator==(const CfValue&, const CfValue&) = default;
};

struct ColorPoint {
  CfValue value;
  Color color;
  friend bool operator==(const ColorPoint&, const ColorPoint&) = default;
};

enum class TimePeriod : std::uint8_t {
  Yesterday,
  Today,
  Tomorrow,
  Last7Days,
  LastWeek,
  ThisWeek,
  NextWeek,
  LastMonth,
  ThisMonth,
  NextMonth,
};
enum class DataBarAxis : std::uint8_t { Automatic, Midpoint, None };
enum class DataBarDirection : std::uint8_t { Context, LeftToRight, RightToLeft };
enum class IconSetName : std::uint8_t {
  Arrows3,
  Arrows3Gray,
  Flags3,
  TrafficLights3,
  TrafficLights3Rimmed,
  Signs3,
  Symbols3,
  Symbols3Plain,
  Arrows4,
  Arrows4Gray,
  RedToBlack4,
  Rating4,
  TrafficLights4,
  Arrows5,
  Arrows5Gray,
  Rating5,
  Quarters5,
};

inline constexpr std::string_view cf_operator_names[] = {
    "between",  "notBetween",         "equal",          "notEqual", "greaterThan",
    "lessThan", "greaterThanOrEqual", "lessThanOrEqual"};
inline constexpr std::string_view time_period_names[] = {
    "yesterday", "today",    "tomorrow",  "last7Days", "lastWeek",
    "thisWeek",  "nextWeek", "lastMonth", "thisMonth", "nextMonth"};
inline constexpr std::string_view data_bar_axis_names[] = {"automatic", "midpoint", "none"};
inline constexpr std::string_view data_bar_direction_names[] = {"context", "leftToRight",
                                                                "rightToLeft"};
inline constexpr std::string_view icon_set_names[] = {
    "3Arrows",        "3ArrowsGray", "3Flags",      "3TrafficLights1", "3TrafficLights2", "3Signs",
    "3Symbols",       "3Symbols2",   "4Arrows",     "4ArrowsGray",     "4RedToBlack",     "4Rating",
    "4TrafficLights", "5Arrows",     "5ArrowsGray", "5Rating",         "5Quarters"};
inline constexpr std::string_view cf_value_type_names[] = {
    "min", "max", "autoMin", "autoMax", "num", "percent", "percentile", "formula"};

std::string_view icon_set_name(IconSetName set);
std::optional<IconSetName> icon_set_from_name(std::string_view text);
std::size_t icon_count(IconSetName set);

namespace cf {

struct CellIs {
  CfOperator op = CfOperator::Equal;
  std::vector<std::string> formulas;
  friend bool operator==(const CellIs&, const CellIs&) = default;
};
struct Expression {
  std::string formula;
  friend bool operator==(const Expression&, const Expression&) = default;
};
// The four text tests differ only in their variant.
template <int Test>
struct TextTest {
  std::string text;
  friend bool operator==(const TextTest&, const TextTest&) = default;
};
using ContainsText = TextTest<0>;
using NotContainsText = TextTest<1>;
using BeginsWith = TextTest<2>;
using EndsWith = TextTest<3>;
template <int Test>
struct Flag {
  friend bool operator==(const Flag&, const Flag&) = default;
};
using ContainsBlanks = Flag<0>;
using NotContainsBlanks = Flag<1>;
using ContainsErrors = Flag<2>;
using NotContainsErrors = Flag<3>;
using DuplicateValues = Flag<4>;
using UniqueValues = Flag<5>;
struct Top10 {
  std::uint32_t rank = 10;
  bool percent = false;
  bool bottom = false;
  friend bool operator==(const Top10&, const Top10&) = default;
};
struct AboveAverage {
  bool above = true;
  bool equal = false;
  std::optional<std::uint32_t> std_dev;
  friend bool operator==(const AboveAverage&, const AboveAverage&) = default;
};
struct TimePeriodTest {
  TimePeriod period = TimePeriod::Today;
  friend bool operator==(const TimePeriodTest&, const TimePeriodTest&) = default;
};
struct DataBar {
  Color color;
  CfValue min{CfValue::Type::Min, {}};
  CfValue max{CfValue::Type::Max, {}};
  bool show_value = true;
  bool gradient = true;
  std::optional<Color> border;
  std::optional<Color> negative_color;
  std::optional<Color> negative_border;
  std::optional<Color> axis_color;
  DataBarAxis axis = DataBarAxis::Automatic;
  DataBarDirection direction = DataBarDirection::Context;
  std::uint32_t min_length = 10;
  std::uint32_t max_length = 90;
  friend bool operator==(const DataBar&, const DataBar&) = default;
};
struct ColorScale {
  std::vector<ColorPoint> points;
  friend bool operator==(const ColorScale&, const ColorScale&) = default;
};
struct IconSet {
  IconSetName set = IconSetName::Arrows3;
  std::vector<CfValue> thresholds;
  bool reverse = false;
  bool show_value = true;
  std::vector<bool> greater;
  friend bool operator==(const IconSet&, const IconSet&) = default;
};

}  // namespace cf

// In tag order: the index is the kind's number.
using CfKind =
    std::variant<cf::CellIs, cf::Expression, cf::ContainsText, cf::NotContainsText, cf::BeginsWith,
                 cf::EndsWith, cf::ContainsBlanks, cf::NotContainsBlanks, cf::ContainsErrors,
                 cf::NotContainsErrors, cf::Top10, cf::AboveAverage, cf::TimePeriodTest,
                 cf::DuplicateValues, cf::UniqueValues, cf::DataBar, cf::ColorScale, cf::IconSet>;
inline constexpr std::string_view cf_kind_tags[] = {"cellIs",         "expression",
                                                    "containsText",   "notContainsText",
                                                    "beginsWith",     "endsWith",
                                                    "containsBlanks", "notContainsBlanks",
                                                    "containsErrors", "notContainsErrors",
                                                    "top10",          "aboveAverage",
                                                    "timePeriod",     "duplicateValues",
                                                    "uniqueValues",   "dataBar",
                                                    "colorScale",     "iconSet"};

// Every formula text of the kind, for changing in place: the cellIs formulas, the expression,
// then the texts of the thresholds in declared order.
std::vector<std::string*> cf_kind_formula_refs(CfKind& kind);

struct CfRule {
  std::uint32_t id = 0;  // 0: none given yet
  std::vector<CellRect> ranges;
  std::uint32_t priority = 0;  // 1-based position in the sheet's list once stored
  bool stop_if_true = false;
  CfKind kind{};
  std::optional<DxfStyle> dxf{};
  std::vector<std::string*> formula_refs() { return cf_kind_formula_refs(kind); }
  friend bool operator==(const CfRule&, const CfRule&) = default;
};

// The smallest r0 and the smallest c0 over the ranges, each taken alone; (0, 0) for none.
std::pair<std::uint32_t, std::uint32_t> rule_anchor(const std::vector<CellRect>& ranges);

// Visits the cells of `stored` (sorted by row, then column) that lie inside the range, in that
// order: a walk over what is stored, not over every position of the range.
template <class Visit>
void for_each_stored_in(const std::vector<formula::CellRef>& stored, const CellRect& range,
                        Visit&& visit) {
  auto cell =
      std::lower_bound(stored.begin(), stored.end(), range.r0,
                       [](const formula::CellRef& c, std::uint32_t row) { return c.row < row; });
  for (; cell != stored.end() && cell->row <= range.r1; ++cell) {
    if (cell->col >= range.c0 && cell->col <= range.c1) visit(*cell);
  }
}

// A fresh rule id: the largest + 1, or when that would pass the top of the range the smallest
// non-zero id not in `used`, so that ids never wrap to 0.
std::uint32_t fresh_rule_id(std::uint32_t largest, const std::set<std::uint32_t>& used);

// Orders each range's corners and cleans the formula texts in place, then checks the kind.
std::expected<void, ModelError> check_cf_rule(CfRule& rule);

// The sheet's rules in priority order; empty for a sheet without a model.
const std::vector<CfRule>& sheet_cf_rules(const Workbook& workbook, SheetId sheet);
// Inserts at the requested priority (0 and 1 first, past the end last); id 0 takes the next
// free id. The rule's id.
std::expected<std::uint32_t, ModelError> add_cf_rule(Workbook& workbook, SheetId sheet,
                                                     CfRule rule);
// Replaces the rule with the same id, moved to its priority (0 keeps its place); the old rule.
std::expected<CfRule, ModelError> update_cf_rule(Workbook& workbook, SheetId sheet, CfRule rule);
std::expected<CfRule, ModelError> remove_cf_rule(Workbook& workbook, SheetId sheet,
                                                 std::uint32_t id);
// The rule's former priority.
std::expected<std::uint32_t, ModelError> reorder_cf_rule(Workbook& workbook, SheetId sheet,
                                                         std::uint32_t id, std::uint32_t priority);
// Takes the rectangle out of every rule; rules left without a range go. True when a rule met it.
std::expected<bool, ModelError> clear_cf_range(Workbook& workbook, SheetId sheet,
                                               const CellRect& rect);
// Replaces the whole list: each rule checked, repeated ids refused, sorted stably by priority,
// ids 0 numbered after the largest. On failure the old list stays.
std::expected<void, ModelError> add_cf_rules(Workbook& workbook, SheetId sheet,
                                             std::vector<CfRule> rules);
// The rules of every sheet through a structural edit of `sheet`, validations included; rules
// left without a range go, priorities are renumbered.
void shift_cf_rules(Workbook& workbook, SheetId sheet, const BandedEdit& edit);

}  // namespace norva::model
