/*
 * Turns the records that answer queries into JSON. For nearly every record a constant table lists
 * the keys in output order, each tied to a member, and a Write specialization at the end hands the
 * record to its table. The tables have internal linkage, so the specializations that use them must
 * stay in the same source file. Some keys are left out when their value is missing, false or
 * empty, and a reader has to take an absent key as exactly that value. ErrorRule, NameEntry and
 * the icons of LineColors are written by code of their own.
 */
#include "norva/core/query_reply.hpp"

namespace norva::core {

namespace {

namespace json = platform::json;

// Each reply record's keys in order, with the rule that leaves each out.
constexpr json::Struct kFoundCell{"struct FoundCell",
                                  json::required("sheet", &FoundCell::sheet),
                                  json::required("row", &FoundCell::row),
                                  json::required("col", &FoundCell::col),
                                  json::required("input", &FoundCell::input),
                                  json::required("display", &FoundCell::display),
                                  json::required("inputPartial", &FoundCell::input_partial).unless_false(),
                                  json::required("displayPartial", &FoundCell::display_partial).unless_false()};
// The suggestion key appears only when there is a suggestion, so a reader must test for the key
// and not for a null.
constexpr json::Struct kErrorCheckIssue{
    "struct ErrorCheckIssue", json::required("row", &ErrorCheckIssue::row),
    json::required("col", &ErrorCheckIssue::col), json::required("rule", &ErrorCheckIssue::rule),
    json::required("suggestion", &ErrorCheckIssue::suggestion).unless_none()};
// The value is written for each step, whereas stepIn is present only on a step that has one.
constexpr json::Struct kEvaluationStep{
    "struct EvaluationStep",
    json::required("text", &EvaluationStep::text),
    json::required("start", &EvaluationStep::start),
    json::required("end", &EvaluationStep::end),
    json::required("value", &EvaluationStep::value),
    json::required("stepIn", &EvaluationStep::step_in).unless_none()};
// No key is conditional here, so an evaluation without steps still carries its steps key beside
// formula and result.
constexpr json::Struct kEvaluation{
    "struct Evaluation", json::required("formula", &Evaluation::formula),
    json::required("steps", &Evaluation::steps), json::required("result", &Evaluation::result)};
// The sheet, row, col and value keys are there for every item. The sheet name, the defined name
// and the formula are each dropped on their own, so any mix of the three can occur.
constexpr json::Struct kWatchItem{"struct WatchItem",
                                  json::required("sheet", &WatchItem::sheet),
                                  json::required("row", &WatchItem::row),
                                  json::required("col", &WatchItem::col),
                                  json::required("sheetName", &WatchItem::sheet_name).unless_none(),
                                  json::required("name", &WatchItem::name).unless_none(),
                                  json::required("value", &WatchItem::value),
                                  json::required("formula", &WatchItem::formula).unless_none()};
// The date key marks a value that has date information; its absence leaves just the display text
// and the count.
constexpr json::Struct kFilterValueInfo{
    "struct FilterValueInfo", json::required("display", &FilterValueInfo::display),
    json::required("count", &FilterValueInfo::count),
    json::required("date", &FilterValueInfo::date).unless_none()};
// Only ok is certain to be present. A result with none of the other members set is written as
// {"ok":true}, and a failing one adds just those of rule, errorStyle, title and message that hold
// a value.
constexpr json::Struct kValidationResult{
    "struct ValidationResult",
    json::required("ok", &ValidationResult::ok),
    json::required("rule", &ValidationResult::rule).unless_none(),
    json::required("errorStyle", &ValidationResult::error_style).unless_none(),
    json::required("title", &ValidationResult::title).unless_none(),
    json::required("message", &ValidationResult::message).unless_none()};
// Each icon as [set name, index in the set].
void write_line_icons(json::Writer& out, const std::vector<std::pair<IconSetName, std::uint8_t>>& icons) {
  // The pairs become nested arrays: a set named S with index 2 gives ["S",2], and an empty list
  // gives []. The index is a uint8_t, so it goes through unsigned_integer to come out as a number
  // and not as a character.
  out.begin_array();
  for (const auto& [set, icon] : icons) {
    out.begin_array();
    out.string(model::icon_set_name(set));
    out.unsigned_integer(icon);
    out.end_array();
  }
  out.end_array();
}
// The icons are pairs of an enum and an index, so they name write_line_icons as their writer,
// which must therefore be declared above this table. All three lists are written even when empty.
constexpr json::Struct kLineColors{"struct LineColors", json::required("fills", &LineColors::fills),
                                   json::required("fonts", &LineColors::fonts),
                                   json::required("icons", &LineColors::icons)
                                       .written_by(&write_line_icons)};
// The value member is a flag here, unlike the value of a watch item or an evaluation step: the key
// is left out when false. The index, name, kind and items keys are there for every field.
constexpr json::Struct kPivotFieldInfo{
    "struct PivotFieldInfo",
    json::required("index", &PivotFieldInfo::index),
    json::required("name", &PivotFieldInfo::name),
    json::required("kind", &PivotFieldInfo::kind),
    json::required("items", &PivotFieldInfo::items),
    json::required("area", &PivotFieldInfo::area).unless_none(),
    json::required("value", &PivotFieldInfo::value).unless_false(),
    json::required("formula", &PivotFieldInfo::formula).unless_none(),
    json::required("group", &PivotFieldInfo::group).unless_none()};
// All four keys are written for each item, so a reader can rely on both the field and item numbers
// and on both texts.
constexpr json::Struct kCalculatedItemInfo{"struct CalculatedItemInfo",
                                           json::required("field", &CalculatedItemInfo::field),
                                           json::required("item", &CalculatedItemInfo::item),
                                           json::required("name", &CalculatedItemInfo::name),
                                           json::required("formula", &CalculatedItemInfo::formula)};
// Only calculatedItems disappears when empty; fields and captions are written as they are, even
// with nothing in them. The stale and readOnly flags are seen only when true.
constexpr json::Struct kPivotSourceInfo{
    "struct PivotSourceInfo",
    json::required("sheet", &PivotSourceInfo::sheet),
    json::required("table", &PivotSourceInfo::table),
    json::required("source", &PivotSourceInfo::source),
    json::required("fields", &PivotSourceInfo::fields),
    json::required("captions", &PivotSourceInfo::captions),
    json::required("stale", &PivotSourceInfo::stale).unless_false(),
    json::required("readOnly", &PivotSourceInfo::read_only).unless_false(),
    json::required("calculatedItems", &PivotSourceInfo::calculated_items).unless_empty()};
// The flags follow two rules. checked and hasData are written even when false, while collapsed and
// calculated appear only when true. An unchecked, collapsed item thus has "checked":false and
// "collapsed":true but no calculated key.
constexpr json::Struct kPivotItemInfo{
    "struct PivotItemInfo",
    json::required("index", &PivotItemInfo::index),
    json::required("label", &PivotItemInfo::label),
    json::required("value", &PivotItemInfo::value),
    json::required("checked", &PivotItemInfo::checked),
    json::required("collapsed", &PivotItemInfo::collapsed).unless_false(),
    json::required("hasData", &PivotItemInfo::has_data),
    json::required("calculated", &PivotItemInfo::calculated).unless_false()};
// The listing has no optional keys, so its four members are present for each pivot.
constexpr json::Struct kPivotListing{"struct PivotListing",
                                     json::required("id", &PivotListing::id),
                                     json::required("name", &PivotListing::name),
                                     json::required("sheet", &PivotListing::sheet),
                                     json::required("cache", &PivotListing::cache)};
constexpr json::Struct kPivotRecommendation{
    "struct PivotRecommendation", json::required("title", &PivotRecommendation::title),
    json::required("fields", &PivotRecommendation::fields),
    json::required("preview", &PivotRecommendation::preview)};
// The id and name identify the pivot even when there is no cell detail to give; in that case the
// cell key is missing.
constexpr json::Struct kPivotAtReply{"struct PivotAtReply", json::required("id", &PivotAtReply::id),
                                     json::required("name", &PivotAtReply::name),
                                     json::required("cell", &PivotAtReply::cell).unless_none()};
// The value, result and iterations are written whether or not the search succeeded. A reader must
// decide by found, since the presence of a value says nothing.
constexpr json::Struct kGoalSeekReply{"struct GoalSeekReply",
                                      json::required("found", &GoalSeekReply::found),
                                      json::required("value", &GoalSeekReply::value),
                                      json::required("result", &GoalSeekReply::result),
                                      json::required("iterations", &GoalSeekReply::iterations)};
// The text comes with the encoding, separator and decimal in the same reply, and none of them is
// left out.
constexpr json::Struct kDecodedText{"struct DecodedText",
                                    json::required("text", &DecodedText::text),
                                    json::required("encoding", &DecodedText::encoding),
                                    json::required("separator", &DecodedText::separator),
                                    json::required("decimal", &DecodedText::decimal)};

}  // namespace

}  // namespace norva::core

namespace norva::platform::json {

// A rule goes out as its name and not as its enum number, so reordering the enum does not change
// the JSON, but renaming a rule does.
void Write<core::ErrorRule>::write(Writer& writer, const core::ErrorRule& rule) {
  writer.string(core::error_rule_name(rule));
}

void Write<core::FoundCell>::write(Writer& writer, const core::FoundCell& cell) {
  core::kFoundCell.write(writer, cell);
}

// The name's own members and its value share one flat object, which a table for a single record
// would not give. write_name_info_members writes only members, so the object has to be opened
// before it and closed after the value. It must not write a key called value itself, or the object
// would hold that key twice.
void Write<core::NameEntry>::write(Writer& writer, const core::NameEntry& entry) {
  writer.begin_object();
  core::write_name_info_members(writer, entry.name);
  writer.member("value", entry.value);
  writer.end_object();
}

void Write<core::ErrorCheckIssue>::write(Writer& writer, const core::ErrorCheckIssue& issue) {
  core::kErrorCheckIssue.write(writer, issue);
}

void Write<core::EvaluationStep>::write(Writer& writer, const core::EvaluationStep& step) {
  core::kEvaluationStep.write(writer, step);
}

void Write<core::Evaluation>::write(Writer& writer, const core::Evaluation& evaluation) {
  core::kEvaluation.write(writer, evaluation);
}

void Write<core::WatchItem>::write(Writer& writer, const core::WatchItem& item) {
  core::kWatchItem.write(writer, item);
}

void Write<core::FilterValueInfo>::write(Writer& writer, const core::FilterValueInfo& info) {
  core::kFilterValueInfo.write(writer, info);
}

void Write<core::ValidationResult>::write(Writer& writer, const core::ValidationResult& result) {
  core::kValidationResult.write(writer, result);
}

void Write<core::LineColors>::write(Writer& writer, const core::LineColors& colors) {
  core::kLineColors.write(writer, colors);
}

void Write<core::PivotFieldInfo>::write(Writer& writer, const core::PivotFieldInfo& field) {
  core::kPivotFieldInfo.write(writer, field);
}

void Write<core::CalculatedItemInfo>::write(Writer& writer, const core::CalculatedItemInfo& item) {
  core::kCalculatedItemInfo.write(writer, item);
}

void Write<core::PivotSourceInfo>::write(Writer& writer, const core::PivotSourceInfo& info) {
  core::kPivotSourceInfo.write(writer, info);
}

void Write<core::PivotItemInfo>::write(Writer& writer, const core::PivotItemInfo& item) {
  core::kPivotItemInfo.write(writer, item);
}

void Write<core::PivotListing>::write(Writer& writer, const core::PivotListing& listing) {
  core::kPivotListing.write(writer, listing);
}

void Write<core::PivotRecommendation>::write(Writer& writer,
                                             const core::PivotRecommendation& recommendation) {
  core::kPivotRecommendation.write(writer, recommendation);
}

void Write<core::PivotAtReply>::write(Writer& writer, const core::PivotAtReply& reply) {
  core::kPivotAtReply.write(writer, reply);
}

void Write<core::GoalSeekReply>::write(Writer& writer, const core::GoalSeekReply& reply) {
  core::kGoalSeekReply.write(writer, reply);
}

void Write<core::DecodedText>::write(Writer& writer, const core::DecodedText& decoded) {
  core::kDecodedText.write(writer, decoded);
}

}  // namespace norva::platform::json
