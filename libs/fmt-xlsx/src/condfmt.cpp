/*
 * Converts conditional formatting and data validation between worksheet XML and the workbook
 * model, in both directions. On reading, the sheet's child elements go one by one to a
 * RulesReader, which parks what it parses and touches the workbook only when finish runs, after
 * the x14 extension data has been folded in and the rules sorted. On writing, model rules are
 * spelled back as attributes and formulas. A data bar is written twice, as a plain element and as
 * an x14 one, and both copies carry the same generated id so that reading can join them again.
 * Validations that point at another sheet go to the x14 block and the rest to the main list.
 */
#include "norva/xlsx/condfmt.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "attributes.hpp"
#include "norva/engine_formula/ast.hpp"
#include "norva/fmt_ooxml/text.hpp"
#include "norva/fmt_ooxml/xlfn.hpp"
#include "norva/model_sheet/validation.hpp"
#include "norva/platform/unicode.hpp"
#include "norva/xlsx/formula_file_form.hpp"
#include "norva/xlsx/style_xml.hpp"
#include "norva/xlsx/styles.hpp"

namespace norva::xlsx {

using ooxml::XmlNode;
using model::CfValue;

namespace {

// Largest 32-bit value, so a rule whose priority is missing or unreadable sorts behind rules with
// a smaller number.
constexpr std::uint32_t kNoPriority = 4294967295u;
// Marks the ext inside a data bar's cfRule that holds the linking id. The next two mark
// sheet-level ext blocks. Reading matches on element names and does not look at these values; they
// matter for the files written here.
constexpr std::string_view kDataBarLinkUri = "{B025F937-C7B1-47D3-B67F-A62EFF666E3E}";
constexpr std::string_view kCfExtensionUri = "{78C0D931-6437-407d-A8EE-F0AAD7539E65}";
constexpr std::string_view kValidationExtensionUri = "{CCE6A557-97BC-4b89-ADB6-D9C93CAAB3DF}";

// Text and other non-element children are skipped. The visitor has no way to end the walk early,
// which is why callers that want to stop keep a flag and return at once from the remaining calls.
template <class Visit>
void for_each_element(const XmlNode& node, Visit&& visit) {
  for (const ooxml::XmlChild& child : node.children) {
    if (const XmlNode* element = child.element()) visit(*element);
  }
}

// The fallback covers two cases alike: the attribute is absent, or its text is not a readable
// boolean.
bool node_bool(const XmlNode& node, std::string_view name, bool fallback) {
  const std::optional<std::string_view> text = ooxml::node_attr(node, name);
  return text ? ooxml::attr_bool(*text).value_or(fallback) : fallback;
}

// Trimming comes first, so a prefix after leading white space is at the start of the text when the
// prefixes are stripped.
std::string trimmed_stripped(std::string_view text) {
  return ooxml::strip_xlfn_prefixes(platform::trim_white_space(text)).take();
}

// The position found is cast straight to an enum by the callers, so each name table must list its
// names in the order of the enumerators. Reordering either side alone would silently change the
// meaning of files.
template <std::size_t N>
std::optional<std::size_t> name_index(const std::string_view (&names)[N], std::string_view text) {
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == text) return i;
  return std::nullopt;
}

std::optional<model::CfOperator> cf_operator_from_name(std::string_view text) {
  if (auto index = name_index(model::cf_operator_names, text))
    return static_cast<model::CfOperator>(*index);
  return std::nullopt;
}

// Inverse of cf_operator_from_name; the enumerator's value is used as the table index without a
// bounds check.
std::string_view operator_name(model::CfOperator op) {
  return model::cf_operator_names[static_cast<std::size_t>(op)];
}

// An absent child and a child whose colour cannot be read both give nullopt, so callers cannot
// tell the two apart.
std::optional<model::Color> read_color_child(const XmlNode& parent, std::string_view name) {
  const XmlNode* child = ooxml::node_child(parent, name);
  return child ? read_color_node(*child) : std::nullopt;
}

// All-or-nothing: a `cfvo` without a known type makes the list absent.
std::optional<std::vector<CfValue>> read_cfvos(const XmlNode& parent) {
  std::vector<CfValue> values;
  // The walk cannot be cut short, so failure is noted here and judged afterwards. A parent with no
  // cfvo at all is not a failure: it gives an empty list, and callers that need a certain number
  // of thresholds check the size themselves.
  bool failed = false;
  for_each_element(parent, [&](const XmlNode& child) {
    if (child.name != "cfvo") return;
    if (auto value = read_cfvo(child)) values.push_back(std::move(*value));
    else failed = true;
  });
  if (failed) return std::nullopt;
  return values;
}

// Returns minimum and maximum length with 0 <= min <= max <= 100. The minimum is capped first
// because std::clamp requires its lower bound not to exceed its upper one. With minLength="95" and
// no maxLength, the default 90 is raised to 95 and the result is {95, 95}.
std::pair<std::uint32_t, std::uint32_t> bar_lengths(const XmlNode& node) {
  const std::uint32_t min_length = std::min<std::uint32_t>(node_attr_u32(node, "minLength").value_or(10), 100);
  const std::uint32_t max_length =
      std::clamp<std::uint32_t>(node_attr_u32(node, "maxLength").value_or(90), min_length, 100);
  return {min_length, max_length};
}

// A rule as read from the file, together with the file data needed only until finish: the priority
// used for sorting and the id that ties a data bar to its x14 entry.
struct PendingRule {
  model::CfRule rule;
  std::uint32_t priority = kNoPriority;
  std::optional<std::string> extension_id;
};

using KindOrError = std::variant<model::CfKind, std::string>;

// Thresholds and colours are separate runs of children, joined purely by position: the first cfvo
// takes the first color, and so on. The string alternative of the result is a reason that ends up
// in the warning for the dropped rule.
KindOrError read_color_scale(const XmlNode& rule) {
  const XmlNode* scale = ooxml::node_child(rule, "colorScale");
  if (!scale) return std::string("colorScale rule without <colorScale>");
  auto thresholds = read_cfvos(*scale);
  if (!thresholds) return std::string("colour scale thresholds");
  std::vector<std::optional<model::Color>> colours;
  bool stopped = false;
  for_each_element(*scale, [&](const XmlNode& child) {
    if (stopped || child.name != "color") return;
    const RawColor raw = read_color_attrs(node_attrs(child));
    // A color element without any recognised attribute ends the list, and later colours are
    // ignored. Two thresholds with two colours and then an empty one are accepted; three
    // thresholds with the same colours fail the count check below.
    if (raw == RawColor{}) {
      stopped = true;
      return;
    }
    colours.push_back(read_color_node(child));
  });
  if (colours.size() != thresholds->size())
    return std::string("colour scale with mismatched thresholds and colours");
  model::cf::ColorScale out;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    // A colour that was present but could not be read was kept as an empty slot, so the count
    // still matched; it rejects the whole scale here instead of shifting the later colours onto
    // the wrong thresholds.
    if (!colours[i]) return std::string("colour scale colour");
    out.points.push_back({std::move((*thresholds)[i]), *colours[i]});
  }
  return model::CfKind(std::move(out));
}

// An absent iconSet attribute means 3TrafficLights1, while a name that is not known rejects the
// rule. The number of thresholds is not compared with the number of icons here.
KindOrError read_icon_set(const XmlNode& rule) {
  const XmlNode* node = ooxml::node_child(rule, "iconSet");
  if (!node) return std::string("iconSet rule without <iconSet>");
  const std::string_view set_text = ooxml::node_attr(*node, "iconSet").value_or("3TrafficLights1");
  const std::optional<model::IconSetName> set = model::icon_set_from_name(set_text);
  if (!set) return "icon set " + std::string(set_text);
  auto thresholds = read_cfvos(*node);
  if (!thresholds) return std::string("icon set thresholds");
  model::cf::IconSet out;
  out.set = *set;
  out.thresholds = std::move(*thresholds);
  // Second walk over the same cfvo children. It yields one flag per threshold in the same order,
  // because read_cfvos has already failed the rule if even one cfvo was unreadable.
  for_each_element(*node, [&](const XmlNode& child) {
    if (child.name != "cfvo") return;
    const std::optional<std::string_view> gte = ooxml::node_attr(child, "gte");
    // Only an explicit, readable false makes the comparison strict. A missing or unreadable gte
    // keeps "greater than or equal".
    out.greater.push_back(gte && ooxml::attr_bool(*gte) == false);
  });
  // An empty list stands for "no strict threshold", so the usual icon set has one form in the
  // model. Code that reads greater must therefore check its size first, as write_kind_element
  // does.
  if (std::ranges::none_of(out.greater, [](bool b) { return b; })) out.greater.clear();
  out.reverse = node_bool(*node, "reverse", false);
  out.show_value = node_bool(*node, "showValue", true);
  return model::CfKind(std::move(out));
}

// Reads the plain form of a data bar, which needs exactly two thresholds and a readable colour.
// Border, axis, gradient and negative colours are not read here; they come later from the x14
// entry, if one matches.
KindOrError read_data_bar(const XmlNode& rule) {
  const XmlNode* node = ooxml::node_child(rule, "dataBar");
  if (!node) return std::string("dataBar rule without <dataBar>");
  auto thresholds = read_cfvos(*node);
  if (!thresholds || thresholds->size() != 2) return std::string("data bar thresholds");
  const std::optional<model::Color> colour = read_color_child(*node, "color");
  if (!colour) return std::string("data bar without colour");
  model::cf::DataBar out;
  out.min = std::move((*thresholds)[0]);
  out.max = std::move((*thresholds)[1]);
  out.color = *colour;
  out.show_value = node_bool(*node, "showValue", true);
  std::tie(out.min_length, out.max_length) = bar_lengths(*node);
  return model::CfKind(std::move(out));
}

// Builds the rule from the text attribute alone. The formula child of such a rule is not used,
// because spell_rule generates it again from the text when writing.
template <class Test>
KindOrError read_text_test(const XmlNode& rule, std::string_view type) {
  const std::optional<std::string_view> text = ooxml::node_attr(rule, "text");
  if (!text) return std::string(type) + " rule without text";
  return model::CfKind(Test{std::string(*text)});
}

// Maps the type attribute to a model kind, or to a reason for dropping the rule. Formulas are
// gathered up front, but only cellIs, which keeps all of them, and expression, which keeps the
// first, make use of them. A missing type arrives as an empty string and falls through to the last
// return.
KindOrError read_cf_kind(const XmlNode& rule, std::string_view type) {
  using namespace model::cf;
  std::vector<std::string> formulas;
  for_each_element(rule, [&](const XmlNode& child) {
    if (child.name == "formula") formulas.push_back(read_formula_text(child));
  });
  if (type == "cellIs") {
    const auto op = cf_operator_from_name(ooxml::node_attr(rule, "operator").value_or(""));
    if (!op) return std::string("cellIs rule with an unknown operator");
    return model::CfKind(CellIs{*op, std::move(formulas)});
  }
  if (type == "expression") {
    if (formulas.empty()) return std::string("expression without formula");
    return model::CfKind(Expression{std::move(formulas.front())});
  }
  if (type == "containsText") return read_text_test<ContainsText>(rule, type);
  if (type == "notContainsText") return read_text_test<NotContainsText>(rule, type);
  if (type == "beginsWith") return read_text_test<BeginsWith>(rule, type);
  if (type == "endsWith") return read_text_test<EndsWith>(rule, type);
  if (type == "containsBlanks") return model::CfKind(ContainsBlanks{});
  if (type == "notContainsBlanks") return model::CfKind(NotContainsBlanks{});
  if (type == "containsErrors") return model::CfKind(ContainsErrors{});
  if (type == "notContainsErrors") return model::CfKind(NotContainsErrors{});
  if (type == "duplicateValues") return model::CfKind(DuplicateValues{});
  if (type == "uniqueValues") return model::CfKind(UniqueValues{});
  if (type == "top10") {
    return model::CfKind(Top10{node_attr_u32(rule, "rank").value_or(10), node_bool(rule, "percent", false),
                               node_bool(rule, "bottom", false)});
  }
  if (type == "aboveAverage") {
    AboveAverage out{node_bool(rule, "aboveAverage", true), node_bool(rule, "equalAverage", false), {}};
    // A stdDev of 0 is treated like an absent one, leaving a plain above or below average test.
    if (auto dev = node_attr_u32(rule, "stdDev"); dev && *dev != 0) out.std_dev = *dev;
    return model::CfKind(out);
  }
  if (type == "timePeriod") {
    // An absent timePeriod becomes an empty name, so it takes the same path as an unknown period
    // and the rule is dropped.
    const std::string_view text = ooxml::node_attr(rule, "timePeriod").value_or("");
    const auto period = name_index(model::time_period_names, text);
    if (!period) return "time period " + std::string(text);
    return model::CfKind(TimePeriodTest{static_cast<model::TimePeriod>(*period)});
  }
  if (type == "colorScale") return read_color_scale(rule);
  if (type == "iconSet") return read_icon_set(rule);
  if (type == "dataBar") return read_data_bar(rule);
  return "rule type " + std::string(type);
}

// Adds to the kind what rules of every type share: style, priority, stop flag and extension id.
// The ranges are not set here, since they belong to the enclosing block and read_block fills them
// in.
std::variant<PendingRule, std::string> read_cf_rule(const XmlNode& node,
                                                    std::span<const model::DxfStyle> dxfs) {
  KindOrError kind = read_cf_kind(node, ooxml::node_attr(node, "type").value_or(""));
  if (auto* error = std::get_if<std::string>(&kind)) return std::move(*error);
  PendingRule pending;
  pending.rule.kind = std::move(std::get<model::CfKind>(kind));
  // With three styles, a dxfId of 2 is the last one accepted and 3 rejects the rule. Text that is
  // not a number is ignored instead, and the rule is kept without a style.
  if (auto text = ooxml::node_attr(node, "dxfId")) {
    if (auto index = ooxml::parse_u64(*text)) {
      if (*index >= dxfs.size()) return std::string("unknown dxfId");
      // The rule takes its own copy of the style, not the index, so it no longer depends on the
      // file's style table. Writing looks the index up again.
      pending.rule.dxf = dxfs[*index];
    }
  }
  pending.priority = node_attr_u32(node, "priority").value_or(kNoPriority);
  pending.rule.stop_if_true = node_bool(node, "stopIfTrue", false);
  if (const XmlNode* ext_list = ooxml::node_child(node, "extLst")) {
    for_each_element(*ext_list, [&](const XmlNode& ext) {
      // The first non-empty id wins, across all ext blocks; the flag is tested in both visitors
      // because neither walk can be stopped.
      if (pending.extension_id) return;
      for_each_element(ext, [&](const XmlNode& child) {
        if (pending.extension_id || child.name != "id") return;
        const std::string text = ooxml::node_text(child);
        const std::string_view id = platform::trim_white_space(text);
        if (!id.empty()) pending.extension_id = std::string(id);
      });
    });
  }
  return pending;
}

// The node is borrowed from the parsed tree, so that tree must stay alive and unmoved until finish
// has folded the entries.
struct X14Entry {
  std::string id;
  const XmlNode* data_bar = nullptr;
};

// Folds the x14 form of a data bar into the rule read from the main element.
void fold_x14_data_bar(model::cf::DataBar& bar, const XmlNode& node) {
  std::vector<CfValue> thresholds;
  // Unreadable thresholds are skipped here, unlike in read_cfvos. The pair replaces the main one
  // only if exactly two remain; otherwise the thresholds from the plain element stay.
  for_each_element(node, [&](const XmlNode& child) {
    if (child.name != "cfvo") return;
    if (auto value = read_cfvo(child)) thresholds.push_back(std::move(*value));
  });
  if (thresholds.size() == 2) {
    bar.min = std::move(thresholds[0]);
    bar.max = std::move(thresholds[1]);
  }
  // Must run before the negative colour is settled below, which may copy the bar's colour. Without
  // a fillColor the colour of the plain element is kept.
  if (auto fill = read_color_child(node, "fillColor")) bar.color = *fill;
  // Replaces the lengths even when the x14 node has no length attributes; the defaults 10 and 90
  // then win over what the plain element said.
  std::tie(bar.min_length, bar.max_length) = bar_lengths(node);
  bar.gradient = node_bool(node, "gradient", true);
  bar.border.reset();
  // A borderColor counts only if the border attribute switches the border on.
  if (node_bool(node, "border", false)) bar.border = read_color_child(node, "borderColor");
  const model::Color red = model::Rgb{0xFF, 0, 0};
  const model::Color black = model::Rgb{0, 0, 0};
  if (node_bool(node, "negativeBarColorSameAsPositive", false)) {
    bar.negative_color = bar.color;
  } else {
    bar.negative_color = read_color_child(node, "negativeFillColor");
    // Red is the default and is stored as "not set". write_x14_data_bar does the reverse and
    // writes red for an empty value, so the colour survives a round trip.
    if (bar.negative_color == red) bar.negative_color.reset();
  }
  bar.negative_border.reset();
  const std::optional<std::string_view> same_border =
      ooxml::node_attr(node, "negativeBarBorderColorSameAsPositive");
  // Sharing the border colour is the default, so negativeBorderColor is looked at only if the
  // attribute is present and reads as false.
  if (same_border && ooxml::attr_bool(*same_border) == false)
    bar.negative_border = read_color_child(node, "negativeBorderColor");
  bar.axis_color = read_color_child(node, "axisColor");
  // Same convention as for red above: black is held as an empty value and written out as black
  // again.
  if (bar.axis_color == black) bar.axis_color.reset();
  const std::string_view axis = ooxml::node_attr(node, "axisPosition").value_or("");
  bar.axis = axis == "middle" ? model::DataBarAxis::Midpoint
             : axis == "none" ? model::DataBarAxis::None
                              : model::DataBarAxis::Automatic;
  const std::string_view direction = ooxml::node_attr(node, "direction").value_or("");
  bar.direction = direction == "leftToRight"   ? model::DataBarDirection::LeftToRight
                  : direction == "rightToLeft" ? model::DataBarDirection::RightToLeft
                                               : model::DataBarDirection::Context;
}

// Collects the rules and validations of one sheet. Call visit for each child of the sheet, in
// document order, and then finish once, as finish moves the collected data out. Since extension
// data is only parked during visit, it makes no difference whether an extLst comes before or after
// the rules it refers to.
class RulesReader {
 public:
  explicit RulesReader(std::span<const model::DxfStyle> dxfs) : dxfs_(dxfs) {}

  void visit(const XmlNode& child) {
    if (child.name == "extLst") {
      // The two levels below extLst are searched by element name, whatever uri the ext carries.
      // Validations take the same path as those of the main list, because read_data_validation
      // accepts both spellings.
      for_each_element(child, [&](const XmlNode& ext) {
        for_each_element(ext, [&](const XmlNode& list) {
          if (list.name == "dataValidations") read_validations(list);
          if (list.name == "conditionalFormattings") collect_x14(list);
        });
      });
    } else if (child.name == "dataValidations") {
      read_validations(child);
    } else if (child.name == "conditionalFormatting") {
      read_block(child);
    }
  }

  std::vector<ooxml::PendingWarning> finish(model::Workbook& workbook, formula::SheetId sheet) {
    // Folding has to come first: it searches rules_ for the first match in document order, and the
    // loop below moves the rules away.
    fold_x14();
    // Rules are added from the smallest priority number up. The sort is stable, so rules with
    // equal priorities, or with none, keep their document order. Priorities 5, none, 1 are added
    // as 1, 5, none.
    std::ranges::stable_sort(rules_, {}, &PendingRule::priority);
    for (PendingRule& pending : rules_) {
      // The file's priority has done its work in the sort, so the model receives neutral values
      // and the order of the calls carries the ranking.
      pending.rule.id = 0;
      pending.rule.priority = kNoPriority;
      // A rule the model refuses costs a warning with the model's own message, and the remaining
      // rules are still added.
      if (auto added = model::add_cf_rule(workbook, sheet, std::move(pending.rule)); !added)
        drop("xlsx.cf.ruleDropped", added.error().message());
    }
    for (model::DataValidation& validation : validations_) {
      if (auto added = model::insert_validation(workbook, sheet, std::move(validation)); !added)
        drop("xlsx.validation.dropped", added.error().message());
    }
    return std::move(warnings_);
  }

 private:
  // Records why one item was left out. Reading goes on after it, so a bad rule or validation never
  // fails the whole sheet.
  void drop(std::string_view key, std::string error) {
    warnings_.push_back(ooxml::warn_arg(ooxml::warning(key), "error", std::move(error)));
  }

  void read_validations(const XmlNode& list) {
    for_each_element(list, [&](const XmlNode& node) {
      if (node.name != "dataValidation") return;
      auto read = read_data_validation(node);
      if (auto* error = std::get_if<std::string>(&read)) drop("xlsx.validation.dropped", std::move(*error));
      else validations_.push_back(std::move(std::get<model::DataValidation>(read)));
    });
  }

  // Each cfRule in the block gets its own copy of the block's ranges.
  void read_block(const XmlNode& block) {
    std::optional<std::vector<model::CellRect>> ranges;
    if (auto sqref = ooxml::node_attr(block, "sqref")) ranges = parse_sqref(*sqref);
    // An sqref that is absent, unreadable or blank ends up the same way: no ranges.
    if (ranges && ranges->empty()) ranges.reset();
    for_each_element(block, [&](const XmlNode& node) {
      if (node.name != "cfRule") return;
      auto read = read_cf_rule(node, dxfs_);
      // The rule's own error is tested before the missing range, so a rule that has both problems
      // is reported once, with the more specific reason.
      if (auto* error = std::get_if<std::string>(&read)) {
        drop("xlsx.cf.ruleDropped", std::move(*error));
      } else if (!ranges) {
        warnings_.push_back(ooxml::warning("xlsx.cf.noRange"));
      } else {
        PendingRule& pending = std::get<PendingRule>(read);
        pending.rule.ranges = *ranges;
        rules_.push_back(std::move(pending));
      }
    });
  }

  void collect_x14(const XmlNode& list) {
    for_each_element(list, [&](const XmlNode& block) {
      for_each_element(block, [&](const XmlNode& rule) {
        if (rule.name != "cfRule") return;
        const std::optional<std::string_view> id = ooxml::node_attr(rule, "id");
        const XmlNode* bar = ooxml::node_child(rule, "dataBar");
        // Only data bars with an id can be matched to a main rule. Other x14 rules are just
        // counted, and fold_x14 turns the count into one warning for the sheet.
        if (ooxml::node_attr(rule, "type") == "dataBar" && id && bar) x14_.push_back({std::string(*id), bar});
        else ++x14_dropped_;
      });
    });
  }

  void fold_x14() {
    for (const X14Entry& entry : x14_) {
      // An entry's id is always a string, so a rule without an extension id, whose optional is
      // empty, never equals it.
      auto match = std::ranges::find_if(rules_, [&](const PendingRule& p) { return p.extension_id == entry.id; });
      if (match == rules_.end()) {
        ++x14_dropped_;
        continue;
      }
      if (auto* bar = std::get_if<model::cf::DataBar>(&match->rule.kind)) fold_x14_data_bar(*bar, *entry.data_bar);
    }
    if (x14_dropped_ > 0)
      warnings_.push_back(ooxml::warn_arg_display(ooxml::warning("xlsx.cf.x14Dropped"), "count", x14_dropped_));
  }

  std::span<const model::DxfStyle> dxfs_;
  std::vector<PendingRule> rules_;
  std::vector<model::DataValidation> validations_;
  std::vector<X14Entry> x14_;
  std::uint64_t x14_dropped_ = 0;
  std::vector<ooxml::PendingWarning> warnings_;
};

// --- writing -----------------------------------------------------------------------------------

std::string quoted(std::string_view text) { return ooxml::quote_formula_string(text); }

// Builds the formula that tests whether the date in cell a lies in the period. Both f and r cut
// off the time of day, so a cell holding today at 14:30 still equals TODAY(). An enum value
// outside the list gives an empty string.
std::string time_period_formula(model::TimePeriod period, const std::string& a) {
  using model::TimePeriod;
  const std::string f = "FLOOR(" + a + ",1)";
  const std::string r = "ROUNDDOWN(" + a + ",0)";
  // The leading 0 turns the signed delta into a valid expression, 0-1 or 0+1. The year is compared
  // as well, so that in January "last month" means December of the previous year and no other
  // December.
  auto month = [&](std::string_view delta) {
    return "AND(MONTH(" + a + ")=MONTH(EDATE(TODAY(),0" + std::string(delta) + ")),YEAR(" + a +
           ")=YEAR(EDATE(TODAY(),0" + std::string(delta) + ")))";
  };
  switch (period) {
    case TimePeriod::Yesterday: return f + "=TODAY()-1";
    case TimePeriod::Today: return f + "=TODAY()";
    case TimePeriod::Tomorrow: return f + "=TODAY()+1";
    // The bounds are inclusive: today and the six days before it.
    case TimePeriod::Last7Days: return "AND(TODAY()-" + f + "<=6," + f + "<=TODAY())";
    // WEEKDAY counts from Sunday as 1, so weeks run from Sunday to Saturday. On a Wednesday it is
    // 4: last week is 4 to 10 days back, this week runs from 3 days back to 3 days ahead, and next
    // week is 4 to 10 days ahead.
    case TimePeriod::LastWeek:
      return "AND(TODAY()-" + r + ">=(WEEKDAY(TODAY())),TODAY()-" + r + "<(WEEKDAY(TODAY())+7))";
    case TimePeriod::ThisWeek:
      return "AND(TODAY()-" + r + "<=WEEKDAY(TODAY())-1," + r + "-TODAY()<=7-WEEKDAY(TODAY()))";
    case TimePeriod::NextWeek:
      return "AND(" + r + "-TODAY()>(7-WEEKDAY(TODAY()))," + r + "-TODAY()<(15-WEEKDAY(TODAY())))";
    case TimePeriod::LastMonth: return month("-1");
    case TimePeriod::ThisMonth:
      return "AND(MONTH(" + a + ")=MONTH(TODAY()),YEAR(" + a + ")=YEAR(TODAY()))";
    case TimePeriod::NextMonth: return month("+1");
  }
  return {};
}

// What a rule kind contributes to its cfRule element beyond the shared attributes. takes_dxf is
// off for the kinds that draw with their own colours or icons, so that no dxfId is written for
// them.
struct RuleSpelling {
  std::vector<std::string> formulas;
  std::vector<std::pair<std::string_view, std::string>> attrs;
  bool takes_dxf = true;
};

// Here a is the A1 text of the rule's anchor cell; the generated formulas are written relative to
// it. Kinds without a branch, such as duplicate and unique values, need neither formula nor extra
// attribute and leave the result at its defaults.
RuleSpelling spell_rule(const model::CfKind& kind, const std::string& a) {
  using namespace model::cf;
  RuleSpelling out;
  // The operator name is passed in because it need not equal the type name: the type
  // notContainsText goes with the operator notContains. The formula repeats in cell functions what
  // the text attribute says.
  auto text_rule = [&](std::string_view op, const std::string& text, std::string formula) {
    out.attrs = {{"operator", std::string(op)}, {"text", text}};
    out.formulas.push_back(std::move(formula));
  };
  std::visit(
      [&]<class K>(const K& k) {
        if constexpr (std::is_same_v<K, CellIs>) {
          out.attrs = {{"operator", std::string(operator_name(k.op))}};
          out.formulas = k.formulas;
        } else if constexpr (std::is_same_v<K, Expression>) {
          out.formulas.push_back(k.formula);
        } else if constexpr (std::is_same_v<K, ContainsText>) {
          // SEARCH gives an error when the text is not found, so "contains" is the negation of
          // ISERROR and "does not contain" is ISERROR itself.
          text_rule("containsText", k.text, "NOT(ISERROR(SEARCH(" + quoted(k.text) + "," + a + ")))");
        } else if constexpr (std::is_same_v<K, NotContainsText>) {
          text_rule("notContains", k.text, "ISERROR(SEARCH(" + quoted(k.text) + "," + a + "))");
        } else if constexpr (std::is_same_v<K, BeginsWith>) {
          // For the text ab anchored at A1 this gives LEFT(A1,LEN("ab"))="ab". Quoting goes
          // through the helper, since the text may itself hold quote characters.
          text_rule("beginsWith", k.text, "LEFT(" + a + ",LEN(" + quoted(k.text) + "))=" + quoted(k.text));
        } else if constexpr (std::is_same_v<K, EndsWith>) {
          text_rule("endsWith", k.text, "RIGHT(" + a + ",LEN(" + quoted(k.text) + "))=" + quoted(k.text));
        } else if constexpr (std::is_same_v<K, ContainsBlanks>) {
          // TRIM makes a cell that holds nothing but spaces count as blank.
          out.formulas.push_back("LEN(TRIM(" + a + "))=0");
        } else if constexpr (std::is_same_v<K, NotContainsBlanks>) {
          out.formulas.push_back("LEN(TRIM(" + a + "))>0");
        } else if constexpr (std::is_same_v<K, ContainsErrors>) {
          out.formulas.push_back("ISERROR(" + a + ")");
        } else if constexpr (std::is_same_v<K, NotContainsErrors>) {
          out.formulas.push_back("NOT(ISERROR(" + a + "))");
        } else if constexpr (std::is_same_v<K, Top10>) {
          // Flags are written only where they differ from the defaults that read_cf_kind assumes;
          // the rank is written in any case.
          if (k.percent) out.attrs.emplace_back("percent", "1");
          if (k.bottom) out.attrs.emplace_back("bottom", "1");
          out.attrs.emplace_back("rank", std::to_string(k.rank));
        } else if constexpr (std::is_same_v<K, AboveAverage>) {
          if (!k.above) out.attrs.emplace_back("aboveAverage", "0");
          if (k.equal) out.attrs.emplace_back("equalAverage", "1");
          if (k.std_dev) out.attrs.emplace_back("stdDev", std::to_string(*k.std_dev));
        } else if constexpr (std::is_same_v<K, TimePeriodTest>) {
          out.attrs = {{"timePeriod", std::string(model::time_period_names[static_cast<std::size_t>(k.period)])}};
          out.formulas.push_back(time_period_formula(k.period, a));
        } else if constexpr (std::is_same_v<K, DataBar> || std::is_same_v<K, ColorScale> ||
                             std::is_same_v<K, IconSet>) {
          out.takes_dxf = false;
        }
      },
      kind);
  return out;
}

// The plain element has no automatic bounds, so they are written as the nearest plain types, min
// and max. The x14 copy keeps the automatic type, and folding brings it back on reading.
std::string_view main_cfvo_type(CfValue::Type type) {
  if (type == CfValue::Type::AutoMin) return "min";
  if (type == CfValue::Type::AutoMax) return "max";
  return model::cf_value_type_names[static_cast<std::size_t>(type)];
}

void write_cfvo(ooxml::XmlWriter& writer, const CfValue& value, bool strict_greater) {
  const std::string val = value.carries_text() ? rule_formula_to_file(value.value) : std::string();
  Attributes<3> attrs;
  attrs.add("type", main_cfvo_type(value.type));
  if (value.carries_text()) attrs.add("val", val);
  // The attribute says "greater or equal", so a strict threshold is written as its negation.
  // Leaving it out means true, which is also how read_icon_set takes it.
  if (strict_greater) attrs.add("gte", "0");
  writer.empty_element("cfvo", attrs.list());
}

// The x14 form puts the value in an xm:f child where the main form has a val attribute; read_cfvo
// understands both.
void write_x14_cfvo(ooxml::XmlWriter& writer, const CfValue& value) {
  Attributes<1> attrs;
  attrs.add("type", model::cf_value_type_names[static_cast<std::size_t>(value.type)]);
  if (!value.carries_text()) {
    writer.empty_element("x14:cfvo", attrs.list());
    return;
  }
  writer.start_element("x14:cfvo", attrs.list());
  writer.text_element("xm:f", rule_formula_to_file(value.value));
  writer.end_element("x14:cfvo");
}

// Writes the child element of the three graphical kinds and nothing for the others, so
// write_cf_rules can call it for any rule that has content.
void write_kind_element(ooxml::XmlWriter& writer, const model::CfRule& rule, formula::SheetId sheet) {
  using namespace model::cf;
  if (const auto* scale = std::get_if<ColorScale>(&rule.kind)) {
    writer.start_element("colorScale");
    // All thresholds come before all colours; reading pairs them by position, so both loops must
    // run over the points in the same order.
    for (const model::ColorPoint& point : scale->points) write_cfvo(writer, point.value, false);
    for (const model::ColorPoint& point : scale->points) write_color_element(writer, "color", point.color);
    writer.end_element("colorScale");
  } else if (const auto* icons = std::get_if<IconSet>(&rule.kind)) {
    Attributes<3> attrs;
    attrs.add("iconSet", model::icon_set_name(icons->set));
    if (icons->reverse) attrs.add("reverse", "1");
    if (!icons->show_value) attrs.add("showValue", "0");
    writer.start_element("iconSet", attrs.list());
    for (std::size_t i = 0; i < icons->thresholds.size(); ++i)
      write_cfvo(writer, icons->thresholds[i], i < icons->greater.size() && icons->greater[i]);
    writer.end_element("iconSet");
  } else if (const auto* bar = std::get_if<DataBar>(&rule.kind)) {
    Attributes<3> attrs;
    // The lengths 10 and 90 are left out because bar_lengths supplies the same defaults on
    // reading. Changing one side means changing the other.
    if (bar->min_length != 10) attrs.add_number("minLength", bar->min_length);
    if (bar->max_length != 90) attrs.add_number("maxLength", bar->max_length);
    if (!bar->show_value) attrs.add("showValue", "0");
    writer.start_element("dataBar", attrs.list());
    write_cfvo(writer, bar->min, false);
    write_cfvo(writer, bar->max, false);
    write_color_element(writer, "color", bar->color);
    writer.end_element("dataBar");
    writer.start_element("extLst");
    writer.start_element("ext", {{"uri", kDataBarLinkUri}, {"xmlns:x14", kX14Namespace}});
    // This id must equal the one write_x14_data_bar puts on its rule. Both call the same function
    // with the same sheet and rule id, and without the match the x14 settings would not be folded
    // back in.
    writer.text_element("x14:id", data_bar_extension_id(sheet, rule.id));
    writer.end_element("ext");
    writer.end_element("extLst");
  }
}

// Writes each rule in a conditionalFormatting block of its own, even if several rules share the
// same ranges. A rule without ranges has no anchor and is skipped.
void write_cf_rules(ooxml::XmlWriter& writer, const model::CfRule& rule, const DxfList& dxfs,
                    formula::SheetId sheet) {
  if (rule.ranges.empty()) return;
  const auto [anchor_row, anchor_col] = model::rule_anchor(rule.ranges);
  const std::string anchor = ooxml::a1_cell_text(anchor_row, anchor_col);
  const RuleSpelling spelling = spell_rule(rule.kind, anchor);
  const std::string sqref = sqref_text(rule.ranges);
  writer.start_element("conditionalFormatting", {{"sqref", sqref}});
  std::vector<ooxml::XmlAttr> attrs;
  // Relies on the tag table being in the order of the CfKind alternatives, since the variant's
  // index selects the tag.
  attrs.push_back({"type", model::cf_kind_tags[rule.kind.index()]});
  std::string dxf_id;
  if (spelling.takes_dxf && rule.dxf) {
    // A style that is not in the list is left out without an error, and the rule is still written.
    if (auto index = dxfs.find(*rule.dxf)) {
      dxf_id = std::to_string(*index);
      attrs.push_back({"dxfId", dxf_id});
    }
  }
  // A priority of 0 is written as 1, so the smallest number that appears in the file is 1.
  const std::string priority = std::to_string(rule.priority == 0 ? 1 : rule.priority);
  attrs.push_back({"priority", priority});
  if (rule.stop_if_true) attrs.push_back({"stopIfTrue", "1"});
  for (const auto& [name, value] : spelling.attrs) attrs.push_back({name, value});
  // The graphical kinds have no formulas but do have a child element, so an empty formula list
  // alone does not allow the short, self-closing form.
  const bool has_element = std::holds_alternative<model::cf::DataBar>(rule.kind) ||
                           std::holds_alternative<model::cf::ColorScale>(rule.kind) ||
                           std::holds_alternative<model::cf::IconSet>(rule.kind);
  if (spelling.formulas.empty() && !has_element) {
    writer.empty_element("cfRule", attrs);
  } else {
    writer.start_element("cfRule", attrs);
    for (const std::string& formula : spelling.formulas)
      writer.text_element("formula", rule_formula_to_file(formula));
    write_kind_element(writer, rule, sheet);
    writer.end_element("cfRule");
  }
  writer.end_element("conditionalFormatting");
}

// Writes the second, fuller copy of a data bar. The rule must hold a DataBar, otherwise std::get
// throws; write_x14_extensions filters for that.
void write_x14_data_bar(ooxml::XmlWriter& writer, const model::CfRule& rule, formula::SheetId sheet) {
  const auto& bar = std::get<model::cf::DataBar>(rule.kind);
  writer.start_element("x14:conditionalFormatting", {{"xmlns:xm", kExcelMainNamespace}});
  const std::string id = data_bar_extension_id(sheet, rule.id);
  writer.start_element("x14:cfRule", {{"type", "dataBar"}, {"id", id}});
  // Up to eight attributes can be added below, the number given here, so keep the two in step when
  // adding one.
  Attributes<8> attrs;
  attrs.add_number("minLength", bar.min_length);
  attrs.add_number("maxLength", bar.max_length);
  if (!bar.gradient) attrs.add("gradient", "0");
  if (bar.border) attrs.add("border", "1");
  // When the negative colour equals the bar's colour, the flag is written in place of a colour
  // element. On reading, the flag copies the bar's colour, which gives the same model value again.
  const bool same_negative = bar.negative_color && *bar.negative_color == bar.color;
  if (same_negative) attrs.add("negativeBarColorSameAsPositive", "1");
  // Written only for a separate negative border colour; reading ignores negativeBorderColor unless
  // this attribute is false.
  if (bar.negative_border) attrs.add("negativeBarBorderColorSameAsPositive", "0");
  if (bar.axis != model::DataBarAxis::Automatic)
    attrs.add("axisPosition", bar.axis == model::DataBarAxis::Midpoint ? "middle" : "none");
  if (bar.direction != model::DataBarDirection::Context)
    attrs.add("direction", model::data_bar_direction_names[static_cast<std::size_t>(bar.direction)]);
  writer.start_element("x14:dataBar", attrs.list());
  // The order of the child elements from here on follows the schema's sequence: thresholds,
  // border, negative fill, negative border, axis.
  write_x14_cfvo(writer, bar.min);
  write_x14_cfvo(writer, bar.max);
  if (bar.border) write_color_element(writer, "x14:borderColor", *bar.border);
  // An unset negative colour means the default, and the default red is written out explicitly;
  // reading turns it back into an unset value. The axis colour below works the same way with
  // black.
  if (!bar.negative_color) write_color_element(writer, "x14:negativeFillColor", model::Rgb{0xFF, 0, 0});
  else if (!same_negative) write_color_element(writer, "x14:negativeFillColor", *bar.negative_color);
  if (bar.negative_border) write_color_element(writer, "x14:negativeBorderColor", *bar.negative_border);
  write_color_element(writer, "x14:axisColor", bar.axis_color.value_or(model::Rgb{0, 0, 0}));
  writer.end_element("x14:dataBar");
  writer.end_element("x14:cfRule");
  // The x14 block carries its ranges in a trailing child element, where the main block has an
  // sqref attribute.
  writer.text_element("xm:sqref", sqref_text(rule.ranges));
  writer.end_element("x14:conditionalFormatting");
}

enum class ValidationForm : std::uint8_t { Main, X14 };

// The formulas of a validation in file form. An empty optional means that the element is not
// written.
struct ValidationFormulas {
  std::optional<std::string> f1;
  std::optional<std::string> f2;
};

// Reduces every kind of validation to at most two formulas. The kind that accepts any value
// matches no branch and leaves both empty.
ValidationFormulas validation_formulas(const model::ValidationKind& kind) {
  ValidationFormulas out;
  if (const auto* list = std::get_if<model::ListValidation>(&kind)) {
    if (const auto* items = std::get_if<model::LiteralListSource>(&list->source)) {
      std::string joined;
      // A literal list becomes one quoted string: the items Yes and No give "Yes,No".
      // parse_list_literal takes it apart again on reading.
      for (std::size_t i = 0; i < items->values.size(); ++i) {
        if (i > 0) joined.push_back(',');
        joined.append(items->values[i]);
      }
      out.f1 = quoted(joined);
    } else {
      out.f1 = std::get<model::FormulaListSource>(list->source).formula;
    }
  } else if (const auto* comparison = std::get_if<model::ComparisonValidation>(&kind)) {
    out.f1 = comparison->f1;
    out.f2 = comparison->f2;
  } else if (const auto* custom = std::get_if<model::CustomValidation>(&kind)) {
    out.f1 = custom->formula;
  }
  // The conversion to file form is done once, at the end, so the branches above can copy model
  // text unchanged.
  if (out.f1) out.f1 = rule_formula_to_file(*out.f1);
  if (out.f2) out.f2 = rule_formula_to_file(*out.f2);
  return out;
}

// Serves both directions: the enum value picks the name when writing, and the name's position
// becomes the enum value when reading. The order must therefore match ComparisonValidation::Type.
constexpr std::string_view kComparisonTypes[] = {"whole", "decimal", "date", "time", "textLength"};

// Writes one validation in either form. The attributes are the same; the forms differ in where the
// ranges go and how formulas are wrapped. A validation that accepts any value gets no type
// attribute, which reading takes as "none".
void write_data_validation(ooxml::XmlWriter& writer, const model::DataValidation& validation,
                           ValidationForm form) {
  std::vector<ooxml::XmlAttr> attrs;
  const auto* comparison = std::get_if<model::ComparisonValidation>(&validation.kind);
  if (std::holds_alternative<model::ListValidation>(validation.kind)) attrs.push_back({"type", "list"});
  if (comparison) attrs.push_back({"type", kComparisonTypes[static_cast<std::size_t>(comparison->type)]});
  if (std::holds_alternative<model::CustomValidation>(validation.kind)) attrs.push_back({"type", "custom"});
  // The stop style and, below, the between operator are defaults and are left out;
  // read_data_validation assumes the same two.
  if (validation.error_style == model::ErrorStyle::Warning) attrs.push_back({"errorStyle", "warning"});
  if (validation.error_style == model::ErrorStyle::Information) attrs.push_back({"errorStyle", "information"});
  if (comparison && comparison->op != model::CfOperator::Between)
    attrs.push_back({"operator", operator_name(comparison->op)});
  if (validation.allow_blank) attrs.push_back({"allowBlank", "1"});
  // The attribute has the opposite sense to its name: 1 hides the drop-down arrow. The model
  // stores the positive sense, so it is negated here and again on reading.
  if (!validation.show_dropdown) attrs.push_back({"showDropDown", "1"});
  if (validation.show_input) attrs.push_back({"showInputMessage", "1"});
  if (validation.show_error) attrs.push_back({"showErrorMessage", "1"});
  if (validation.error_title) attrs.push_back({"errorTitle", *validation.error_title});
  if (validation.error_message) attrs.push_back({"error", *validation.error_message});
  if (validation.input_title) attrs.push_back({"promptTitle", *validation.input_title});
  if (validation.input_message) attrs.push_back({"prompt", *validation.input_message});
  const std::string sqref = sqref_text(validation.ranges);
  const ValidationFormulas formulas = validation_formulas(validation.kind);
  if (form == ValidationForm::Main) {
    attrs.push_back({"sqref", sqref});
    if (!formulas.f1) {
      writer.empty_element("dataValidation", attrs);
      return;
    }
    writer.start_element("dataValidation", attrs);
    writer.text_element("formula1", *formulas.f1);
    if (formulas.f2) writer.text_element("formula2", *formulas.f2);
    writer.end_element("dataValidation");
    return;
  }
  // In this form the formulas sit in an xm:f inside x14:formula1 and x14:formula2, and the ranges
  // follow as the last child.
  writer.start_element("x14:dataValidation", attrs);
  if (formulas.f1) {
    writer.start_element("x14:formula1");
    writer.text_element("xm:f", *formulas.f1);
    writer.end_element("x14:formula1");
  }
  if (formulas.f2) {
    writer.start_element("x14:formula2");
    writer.text_element("xm:f", *formulas.f2);
    writer.end_element("x14:formula2");
  }
  writer.text_element("xm:sqref", sqref);
  writer.end_element("x14:dataValidation");
}

// The sheet's validations that refer to another sheet (`cross`), or those that do not.
std::vector<const model::DataValidation*> split_validations(const model::Workbook& workbook,
                                                            formula::SheetId sheet, bool cross) {
  // Holds pointers to the workbook's validations, not copies, so those must not be changed while
  // the result is in use.
  std::vector<const model::DataValidation*> out;
  for (const model::DataValidation& validation : model::sheet_validations(workbook, sheet)) {
    if (ooxml::validation_refers_to_other_sheet(workbook.engine, sheet, validation) == cross)
      out.push_back(&validation);
  }
  return out;
}

bool has_data_bar(const model::Workbook& workbook, formula::SheetId sheet) {
  return std::ranges::any_of(model::sheet_cf_rules(workbook, sheet), [](const model::CfRule& rule) {
    return std::holds_alternative<model::cf::DataBar>(rule.kind);
  });
}

}  // namespace

// Absent and unparsable text both give nullopt, so a caller's value_or default also covers a
// malformed number.
std::optional<std::uint32_t> node_attr_u32(const XmlNode& node, std::string_view name) {
  const std::optional<std::string_view> text = ooxml::node_attr(node, name);
  return text ? ooxml::parse_u32(*text) : std::nullopt;
}

// Splits a list of ranges on white space; a single bad piece makes the whole text invalid. Blank
// text gives an empty list, not nullopt, and callers treat that as having no ranges.
std::optional<std::vector<model::CellRect>> parse_sqref(std::string_view text) {
  std::vector<model::CellRect> ranges;
  std::size_t at = 0;
  std::size_t piece_start = 0;
  auto take_piece = [&](std::size_t end) {
    // An empty piece comes from leading, trailing or doubled white space and is skipped. In "A1:B2
    // C3", the second space finds piece_start at its own position, so only A1:B2 and C3 are
    // parsed.
    if (end == piece_start) return true;
    auto range = ooxml::parse_a1_range(text.substr(piece_start, end - piece_start));
    if (!range) return false;
    ranges.push_back(*range);
    return true;
  };
  while (at < text.size()) {
    // Steps by whole UTF-8 characters, so white space longer than one byte is recognised and no
    // character is cut in half.
    const platform::Utf8Step step = platform::next_scalar(text, at);
    if (platform::is_white_space(step.scalar)) {
      if (!take_piece(at)) return std::nullopt;
      piece_start = at + step.length;
    }
    at += step.length;
  }
  // The last piece has no white space after it and must be taken separately.
  if (!take_piece(text.size())) return std::nullopt;
  return ranges;
}

// Inverse of parse_sqref: ranges are joined by single spaces, and an empty list gives an empty
// string.
std::string sqref_text(std::span<const model::CellRect> ranges) {
  std::string out;
  for (const model::CellRect& range : ranges) {
    if (!out.empty()) out.push_back(' ');
    out.append(ooxml::range_ref_text(range.r0, range.c0, range.r1, range.c1));
  }
  return out;
}

// Accepts both formula spellings: the text of an f child, as in x14 elements, or else the
// element's own text.
std::string read_formula_text(const XmlNode& node) {
  const XmlNode* f = ooxml::node_child(node, "f");
  return trimmed_stripped(ooxml::node_text(f ? *f : node));
}

// Gives nullopt only for a missing or unknown type. Types that carry no text ignore any val; for
// the others the val attribute wins over an f child, and "0" stands in if neither is there.
std::optional<CfValue> read_cfvo(const XmlNode& node) {
  const auto type = name_index(model::cf_value_type_names, ooxml::node_attr(node, "type").value_or(""));
  if (!type) return std::nullopt;
  CfValue value{static_cast<CfValue::Type>(*type), {}};
  if (!value.carries_text()) return value;
  if (auto val = ooxml::node_attr(node, "val")) {
    value.value = trimmed_stripped(*val);
  } else if (const XmlNode* f = ooxml::node_child(node, "f")) {
    value.value = trimmed_stripped(ooxml::node_text(*f));
  } else {
    value.value = "0";
  }
  return value;
}

// Splits a quoted list such as "Yes,No" into its items. Text without a quote at both ends gives
// nullopt, and the caller then keeps it as a formula. The length check stops a lone quote from
// serving as both ends.
std::optional<std::vector<std::string>> parse_list_literal(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
  std::string inner;
  const std::string_view body = text.substr(1, text.size() - 2);
  for (std::size_t i = 0; i < body.size(); ++i) {
    inner.push_back(body[i]);
    // A doubled quote stands for one: the first is copied and the second skipped, so a""b becomes
    // a"b.
    if (body[i] == '"' && i + 1 < body.size() && body[i + 1] == '"') ++i;
  }
  std::vector<std::string> items;
  std::size_t start = 0;
  // Runs until no comma is left, so there is always at least one item and empty ones are kept:
  // a,,b gives three items, and an empty body gives a single empty item.
  while (true) {
    const std::size_t comma = inner.find(',', start);
    items.push_back(inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return items;
    start = comma + 1;
  }
}

// Reads a validation in either form, or returns the reason it has to be dropped. Formulas and
// sqref are looked for in both places the two forms use.
std::variant<model::DataValidation, std::string> read_data_validation(const XmlNode& node) {
  model::DataValidation out;
  std::optional<std::string> sqref;
  if (auto attr = ooxml::node_attr(node, "sqref")) sqref = std::string(*attr);
  else if (const XmlNode* child = ooxml::node_child(node, "sqref")) sqref = ooxml::node_text(*child);
  std::optional<std::vector<model::CellRect>> ranges;
  if (sqref) ranges = parse_sqref(*sqref);
  if (!ranges || ranges->empty()) return std::string("data validation without a valid sqref");
  out.ranges = std::move(*ranges);
  model::CfOperator op = model::CfOperator::Between;
  // Checked for every type, so an unknown operator rejects even a list validation, although only
  // comparisons use the value.
  if (auto text = ooxml::node_attr(node, "operator")) {
    auto parsed = cf_operator_from_name(*text);
    if (!parsed) return std::string("unknown operator");
    op = *parsed;
  }
  // An element that is empty after trimming counts as missing, so the checks below need to test
  // only one condition.
  auto formula = [&](std::string_view name) -> std::optional<std::string> {
    const XmlNode* child = ooxml::node_child(node, name);
    if (!child) return std::nullopt;
    std::string text = read_formula_text(*child);
    if (text.empty()) return std::nullopt;
    return text;
  };
  const std::string_view type = ooxml::node_attr(node, "type").value_or("none");
  if (type == "none") {
    out.kind = model::AnyValidation{};
  } else if (type == "list") {
    std::optional<std::string> source = formula("formula1");
    if (!source) return std::string("list without source");
    if (auto items = parse_list_literal(*source)) out.kind = model::ListValidation{model::LiteralListSource{std::move(*items)}};
    else out.kind = model::ListValidation{model::FormulaListSource{std::move(*source)}};
  } else if (auto comparison = name_index(kComparisonTypes, type)) {
    model::ComparisonValidation kind;
    kind.type = static_cast<model::ComparisonValidation::Type>(*comparison);
    kind.op = op;
    std::optional<std::string> f1 = formula("formula1");
    if (!f1) return std::string("formula1 missing");
    kind.f1 = std::move(*f1);
    // Only the two range operators need a second formula. For the others formula2 is not read,
    // even if it is present.
    if (op == model::CfOperator::Between || op == model::CfOperator::NotBetween) {
      kind.f2 = formula("formula2");
      if (!kind.f2) return std::string("formula2 missing");
    }
    out.kind = std::move(kind);
  } else if (type == "custom") {
    std::optional<std::string> f1 = formula("formula1");
    if (!f1) return std::string("custom validation without formula");
    out.kind = model::CustomValidation{std::move(*f1)};
  } else {
    return "type " + std::string(type);
  }
  // All four flags are off in the file format when absent; with the negation below, an absent
  // showDropDown means that the arrow is shown.
  out.allow_blank = node_bool(node, "allowBlank", false);
  out.show_input = node_bool(node, "showInputMessage", false);
  out.show_error = node_bool(node, "showErrorMessage", false);
  out.show_dropdown = !node_bool(node, "showDropDown", false);
  // An empty title or message is stored as absent, so it is not written out again as an empty
  // attribute.
  auto text = [&](std::string_view name) -> std::optional<std::string> {
    auto value = ooxml::node_attr(node, name);
    if (!value || value->empty()) return std::nullopt;
    return std::string(*value);
  };
  out.input_title = text("promptTitle");
  out.input_message = text("prompt");
  out.error_title = text("errorTitle");
  out.error_message = text("error");
  const std::string_view style = ooxml::node_attr(node, "errorStyle").value_or("");
  // Any other text, including an unknown style, falls back to Stop, the strictest style.
  out.error_style = style == "warning"       ? model::ErrorStyle::Warning
                    : style == "information" ? model::ErrorStyle::Information
                                             : model::ErrorStyle::Stop;
  return out;
}

// Entry point for reading. The reader keeps pointers into children, so the span must stay valid
// until finish returns; here both happen within the one call.
std::vector<ooxml::PendingWarning> read_conditional_formats(model::Workbook& workbook,
                                                            formula::SheetId sheet,
                                                            std::span<const XmlNode> children,
                                                            std::span<const model::DxfStyle> dxfs) {
  RulesReader reader(dxfs);
  for (const XmlNode& child : children) reader.visit(child);
  return reader.finish(workbook, sheet);
}

// Derives a GUID-shaped id from sheet and rule, so it need not be stored and is the same at each
// call. Sheet 0 with rule 5 gives {00000001-0000-4000-8000-000000000005}. The text is 38
// characters plus the terminator and fits the buffer of 40.
std::string data_bar_extension_id(formula::SheetId sheet, std::uint32_t rule_id) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-0000-4000-8000-%012llX}", static_cast<unsigned>(sheet + 1),
                static_cast<unsigned long long>(rule_id));
  return text;
}

// Conditional formats come before validations because the worksheet schema fixes that order.
void write_sheet_rules(ooxml::XmlWriter& writer, const model::Workbook& workbook,
                       formula::SheetId sheet, const DxfList& dxfs) {
  for (const model::CfRule& rule : model::sheet_cf_rules(workbook, sheet)) write_cf_rules(writer, rule, dxfs, sheet);
  const auto main = split_validations(workbook, sheet, false);
  // No list element is written for an empty list. Validations that refer to another sheet are left
  // to write_x14_extensions; both use the same split, so each one is written exactly once.
  if (main.empty()) return;
  Attributes<1> count;
  count.add_number("count", main.size());
  writer.start_element("dataValidations", count.list());
  for (const model::DataValidation* validation : main)
    write_data_validation(writer, *validation, ValidationForm::Main);
  writer.end_element("dataValidations");
}

// True exactly when write_x14_extensions would write something, so a caller can tell whether the
// extension is needed. The two must test the same conditions.
bool sheet_has_x14_extensions(const model::Workbook& workbook, formula::SheetId sheet) {
  return has_data_bar(workbook, sheet) || !split_validations(workbook, sheet, true).empty();
}

// Writes bare ext elements, so the caller must already have opened the list that encloses them.
// The two blocks are independent, and either can appear alone.
void write_x14_extensions(ooxml::XmlWriter& writer, const model::Workbook& workbook,
                          formula::SheetId sheet) {
  if (has_data_bar(workbook, sheet)) {
    writer.start_element("ext", {{"uri", kCfExtensionUri}, {"xmlns:x14", kX14Namespace}});
    writer.start_element("x14:conditionalFormattings");
    for (const model::CfRule& rule : model::sheet_cf_rules(workbook, sheet)) {
      // The block holds data bars only; the other kinds are fully described by their main element.
      if (std::holds_alternative<model::cf::DataBar>(rule.kind)) write_x14_data_bar(writer, rule, sheet);
    }
    writer.end_element("x14:conditionalFormattings");
    writer.end_element("ext");
  }
  const auto cross = split_validations(workbook, sheet, true);
  if (cross.empty()) return;
  writer.start_element("ext", {{"uri", kValidationExtensionUri}, {"xmlns:x14", kX14Namespace}});
  Attributes<2> attrs;
  attrs.add_number("count", cross.size());
  attrs.add("xmlns:xm", kExcelMainNamespace);
  writer.start_element("x14:dataValidations", attrs.list());
  for (const model::DataValidation* validation : cross)
    write_data_validation(writer, *validation, ValidationForm::X14);
  writer.end_element("x14:dataValidations");
  writer.end_element("ext");
}

}  // namespace norva::xlsx
