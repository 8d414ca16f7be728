#include "norva/core/query_reply.hpp"

#include "write_rules.hpp"

namespace norva::platform::json {

using namespace core::write_rules;

void Write<core::ErrorRule>::write(Writer& writer, const core::ErrorRule& rule) {
  writer.string(core::error_rule_name(rule));
}

void Write<core::FoundCell>::write(Writer& writer, const core::FoundCell& cell) {
  writer.begin_object();
  writer.member("sheet", cell.sheet);
  writer.member("row", cell.row);
  writer.member("col", cell.col);
  writer.member("input", cell.input);
  writer.member("display", cell.display);
  writer.end_object();
}

void Write<core::NameEntry>::write(Writer& writer, const core::NameEntry& entry) {
  writer.begin_object();
  core::write_name_info_members(writer, entry.name);
  writer.member("value", entry.value);
  writer.end_object();
}

void Write<core::ErrorCheckIssue>::write(Writer& writer, const core::ErrorCheckIssue& issue) {
  writer.begin_object();
  writer.member("row", issue.row);
  writer.member("col", issue.col);
  writer.member("rule", issue.rule);
  unless_none(writer, "suggestion", issue.suggestion);
  writer.end_object();
}

void Write<core::EvaluationStep>::write(Writer& writer, const core::EvaluationStep& step) {
  writer.begin_object();
  writer.member("text", step.text);
  writer.member("start", step.start);
  writer.member("end", step.end);
  writer.member("value", step.value);
  unless_none(writer, "stepIn", step.step_in);
  writer.end_object();
}

void Write<core::Evaluation>::write(Writer& writer, const core::Evaluation& evaluation) {
  writer.begin_object();
  writer.member("formula", evaluation.formula);
  writer.member("steps", evaluation.steps);
  writer.member("result", evaluation.result);
  writer.end_object();
}

void Write<core::WatchItem>::write(Writer& writer, const core::WatchItem& item) {
  writer.begin_object();
  writer.member("sheet", item.sheet);
  writer.member("row", item.row);
  writer.member("col", item.col);
  unless_none(writer, "sheetName", item.sheet_name);
  unless_none(writer, "name", item.name);
  writer.member("value", item.value);
  unless_none(writer, "formula", item.formula);
  writer.end_object();
}

void Write<core::FilterValueInfo>::write(Writer& writer, const core::FilterValueInfo& info) {
  writer.begin_object();
  writer.member("display", info.display);
  writer.member("count", info.count);
  unless_none(writer, "date", info.date);
  writer.end_object();
}

void Write<core::ValidationResult>::write(Writer& writer, const core::ValidationResult& result) {
  writer.begin_object();
  writer.member("ok", result.ok);
  unless_none(writer, "rule", result.rule);
  unless_none(writer, "errorStyle", result.error_style);
  unless_none(writer, "title", result.title);
  unless_none(writer, "message", result.message);
  writer.end_object();
}

void Write<core::LineColors>::write(Writer& writer, const core::LineColors& colors) {
  writer.begin_object();
  writer.member("fills", colors.fills);
  writer.member("fonts", colors.fonts);
  writer.member("icons", colors.icons);
  writer.end_object();
}

void Write<core::PivotFieldInfo>::write(Writer& writer, const core::PivotFieldInfo& field) {
  writer.begin_object();
  writer.member("index", field.index);
  writer.member("name", field.name);
  writer.member("kind", field.kind);
  writer.member("items", field.items);
  unless_none(writer, "area", field.area);
  unless_false(writer, "value", field.value);
  unless_none(writer, "formula", field.formula);
  unless_none(writer, "group", field.group);
  writer.end_object();
}

void Write<core::CalculatedItemInfo>::write(Writer& writer, const core::CalculatedItemInfo& item) {
  writer.begin_object();
  writer.member("field", item.field);
  writer.member("item", item.item);
  writer.member("name", item.name);
  writer.member("formula", item.formula);
  writer.end_object();
}

void Write<core::PivotSourceInfo>::write(Writer& writer, const core::PivotSourceInfo& info) {
  writer.begin_object();
  writer.member("sheet", info.sheet);
  writer.member("table", info.table);
  writer.member("source", info.source);
  writer.member("fields", info.fields);
  writer.member("captions", info.captions);
  unless_false(writer, "stale", info.stale);
  unless_false(writer, "readOnly", info.read_only);
  unless_empty(writer, "calculatedItems", info.calculated_items);
  writer.end_object();
}

void Write<core::PivotItemInfo>::write(Writer& writer, const core::PivotItemInfo& item) {
  writer.begin_object();
  writer.member("index", item.index);
  writer.member("label", item.label);
  writer.member("value", item.value);
  writer.member("checked", item.checked);
  unless_false(writer, "collapsed", item.collapsed);
  writer.member("hasData", item.has_data);
  unless_false(writer, "calculated", item.calculated);
  writer.end_object();
}

void Write<core::PivotRecommendation>::write(Writer& writer,
                                             const core::PivotRecommendation& recommendation) {
  writer.begin_object();
  writer.member("title", recommendation.title);
  writer.member("fields", recommendation.fields);
  writer.member("preview", recommendation.preview);
  writer.end_object();
}

void Write<core::PivotAtReply>::write(Writer& writer, const core::PivotAtReply& reply) {
  writer.begin_object();
  writer.member("id", reply.id);
  writer.member("name", reply.name);
  unless_none(writer, "cell", reply.cell);
  writer.end_object();
}

void Write<core::GoalSeekReply>::write(Writer& writer, const core::GoalSeekReply& reply) {
  writer.begin_object();
  writer.member("found", reply.found);
  writer.member("value", reply.value);
  writer.member("result", reply.result);
  writer.member("iterations", reply.iterations);
  writer.end_object();
}

void Write<core::DecodedText>::write(Writer& writer, const core::DecodedText& decoded) {
  writer.begin_object();
  writer.member("text", decoded.text);
  writer.member("encoding", decoded.encoding);
  writer.member("separator", decoded.separator);
  writer.member("decimal", decoded.decimal);
  writer.end_object();
}

void Write<core::SparklineData>::write(Writer& writer, const core::SparklineData& data) {
  writer.begin_object();
  writer.member("values", data.values);
  unless_none(writer, "dates", data.dates);
  writer.end_object();
}

}  // namespace norva::platform::json
