/*
 * Keeps each sheet's list of conditional format rules through adding, updating, removing,
 * reordering, clearing and structural edits. The position in the list is the rule's priority, so
 * each change to the list ends by renumbering from 1. Incoming rules pass check_cf_rule, which
 * also tidies them in place, before the list is touched, so a rejected rule leaves the list as it
 * was. An id of 0 on a new rule asks for a fresh id, and ids are unique within a sheet.
 */
#include "norva/model_sheet/condfmt.hpp"

#include <algorithm>
#include <string>

#include "norva/model_sheet/rule_ranges.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::model {

namespace {

std::unexpected<ModelError> invalid_rule(std::string text) {
  return std::unexpected(ModelError::with_text(ModelErrorKind::InvalidRule, std::move(text)));
}

// Priorities end up as 1 to n without holes, whatever numbers the rules carried before.
void renumber_priorities(std::vector<CfRule>& rules) {
  for (std::size_t i = 0; i < rules.size(); ++i)
    rules[i].priority = static_cast<std::uint32_t>(i + 1);
}

std::uint32_t fresh_id_for(const std::vector<CfRule>& rules) {
  std::uint32_t largest = 0;
  std::set<std::uint32_t> used;
  for (const CfRule& rule : rules) {
    largest = std::max(largest, rule.id);
    used.insert(rule.id);
  }
  return fresh_rule_id(largest, used);
}

// Returns an index, not a pointer, so it stays usable across the later call for the mutable list,
// but only until a rule is inserted or erased.
std::expected<std::size_t, ModelError> find_rule(const std::vector<CfRule>& rules,
                                                 std::uint32_t id) {
  auto found = std::ranges::find(rules, id, &CfRule::id);
  if (found == rules.end())
    return std::unexpected(ModelError::with_id(ModelErrorKind::UnknownRule, id));
  return static_cast<std::size_t>(found - rules.begin());
}

// The pointer leads into the workbook's own sheet model, so edits through it take effect directly.
std::expected<std::vector<CfRule>*, ModelError> rules_of(Workbook& workbook, SheetId sheet) {
  auto model = workbook.sheet_model_mut(sheet);
  if (!model) return std::unexpected(model.error());
  return &(*model)->cf_rules;
}

// Checks only the limits of the rule's kind; kinds not listed here pass unchecked.
std::expected<void, ModelError> check_kind(const CfKind& kind) {
  if (const auto* cell_is = std::get_if<cf::CellIs>(&kind)) {
    const bool two = cell_is->op == CfOperator::Between || cell_is->op == CfOperator::NotBetween;
    if (cell_is->formulas.size() != (two ? 2u : 1u))
      return invalid_rule("wrong number of formulas");
  } else if (const auto* top = std::get_if<cf::Top10>(&kind)) {
    // A rank of 0 is refused in both modes, and the limit of 100 applies only when the rank is a
    // percentage.
    if (top->rank == 0 || (top->percent && top->rank > 100)) return invalid_rule("invalid rank");
  } else if (const auto* average = std::get_if<cf::AboveAverage>(&kind)) {
    if (average->std_dev && (*average->std_dev < 1 || *average->std_dev > 3)) {
      return invalid_rule("1 to 3 standard deviations");
    }
  } else if (const auto* bar = std::get_if<cf::DataBar>(&kind)) {
    if (bar->min_length > bar->max_length || bar->max_length > 100) {
      return invalid_rule("data bar lengths");
    }
  } else if (const auto* scale = std::get_if<cf::ColorScale>(&kind)) {
    if (scale->points.size() != 2 && scale->points.size() != 3) {
      return invalid_rule("a colour scale has 2 or 3 points");
    }
  } else if (const auto* icons = std::get_if<cf::IconSet>(&kind)) {
    // The greater list may be left empty; if present it needs one entry per threshold.
    if (icons->thresholds.size() != icon_count(icons->set) ||
        (!icons->greater.empty() && icons->greater.size() != icons->thresholds.size())) {
      return invalid_rule("one threshold per icon");
    }
  }
  return {};
}

}  // namespace

// The enum value is the index into icon_set_names, so the table and the enum must keep the same
// order. icon_set_from_name relies on the same match in reverse.
std::string_view icon_set_name(IconSetName set) {
  return icon_set_names[static_cast<std::size_t>(set)];
}

std::optional<IconSetName> icon_set_from_name(std::string_view text) {
  auto found = std::ranges::find(icon_set_names, text);
  if (found == std::end(icon_set_names)) return std::nullopt;
  return static_cast<IconSetName>(found - std::begin(icon_set_names));
}

// The count is read from the first character of the set's name: 4 or 5 gives that number, and
// anything else counts as 3. A new name in the table must follow this pattern.
std::size_t icon_count(IconSetName set) {
  const char first = icon_set_name(set).front();
  return first == '4' ? 4 : first == '5' ? 5 : 3;
}

// Returns pointers into kind, so callers can rewrite the texts in place. They are valid only while
// kind stays alive and its vectors are not resized.
std::vector<std::string*> cf_kind_formula_refs(CfKind& kind) {
  std::vector<std::string*> refs;
  auto value = [&refs](CfValue& v) {
    // Thresholds that carry no text are left out, so the result can be shorter than the list of
    // points or icons.
    if (v.carries_text()) refs.push_back(&v.value);
  };
  if (auto* cell_is = std::get_if<cf::CellIs>(&kind)) {
    for (std::string& text : cell_is->formulas)
      refs.push_back(&text);
  } else if (auto* expression = std::get_if<cf::Expression>(&kind)) {
    refs.push_back(&expression->formula);
  } else if (auto* bar = std::get_if<cf::DataBar>(&kind)) {
    value(bar->min);
    value(bar->max);
  } else if (auto* scale = std::get_if<cf::ColorScale>(&kind)) {
    for (ColorPoint& point : scale->points)
      value(point.value);
  } else if (auto* icons = std::get_if<cf::IconSet>(&kind)) {
    for (CfValue& threshold : icons->thresholds)
      value(threshold);
  }
  return refs;
}

// Row and column minima are taken separately, so the anchor may lie outside all the ranges: ranges
// starting at (5, 1) and (2, 4) give (2, 1).
std::pair<std::uint32_t, std::uint32_t> rule_anchor(const std::vector<CellRect>& ranges) {
  if (ranges.empty()) return {0, 0};
  std::pair<std::uint32_t, std::uint32_t> anchor{ranges.front().r0, ranges.front().c0};
  for (const CellRect& r : ranges) {
    anchor.first = std::min(anchor.first, r.r0);
    anchor.second = std::min(anchor.second, r.c0);
  }
  return anchor;
}

// Normally one above the largest id. When largest is already the maximum, adding 1 would wrap to
// 0, the value that means no id, so the lowest free id from 1 up is used.
std::uint32_t fresh_rule_id(std::uint32_t largest, const std::set<std::uint32_t>& used) {
  if (largest < UINT32_MAX) return largest + 1;
  std::uint32_t id = 1;
  // The set iterates in ascending order, so the first gap ends the search: for 1, 2 and 4, id
  // grows to 3, then 4 differs from it and 3 is returned.
  for (std::uint32_t taken : used) {
    if (taken < id) continue;
    if (taken != id) break;
    ++id;
  }
  return id;
}

// Changes the rule while checking it: corners are put in order and formulas normalized, so callers
// must store this same object and not an earlier copy.
std::expected<void, ModelError> check_cf_rule(CfRule& rule) {
  if (rule.ranges.empty()) return invalid_rule("a rule needs at least one range");
  for (CellRect& range : rule.ranges) {
    if (range.r0 > range.r1) std::swap(range.r0, range.r1);
    if (range.c0 > range.c1) std::swap(range.c0, range.c1);
    // After the swaps r1 and c1 are the larger ends, so testing them alone bounds the whole range.
    if (range.r1 > kLastRow || range.c1 > kLastCol) {
      return std::unexpected(ModelError::invalid_range());
    }
  }
  if (auto cleaned = normalize_rule_formulas(rule.formula_refs()); !cleaned) return cleaned;
  return check_kind(rule.kind);
}

const std::vector<CfRule>& sheet_cf_rules(const Workbook& workbook, SheetId sheet) {
  return workbook.sheet_model(sheet).cf_rules;
}

// A nonzero id is kept if the sheet does not use it yet and refused otherwise. The returned id is
// the one the rule was stored under.
std::expected<std::uint32_t, ModelError> add_cf_rule(Workbook& workbook, SheetId sheet,
                                                     CfRule rule) {
  if (auto checked = check_cf_rule(rule); !checked) return std::unexpected(checked.error());
  if (!workbook.is_live(sheet)) return std::unexpected(ModelError::unknown_sheet(sheet));
  auto rules = rules_of(workbook, sheet);
  if (!rules) return std::unexpected(rules.error());
  std::vector<CfRule>& list = **rules;
  if (rule.id != 0 && std::ranges::find(list, rule.id, &CfRule::id) != list.end()) {
    return invalid_rule("duplicate rule id " + std::to_string(rule.id));
  }
  if (rule.id == 0) rule.id = fresh_id_for(list);
  // Priority 0 is raised to 1 before the subtraction, which would otherwise wrap. In a list of 3
  // rules, priority 2 inserts at index 1 and priority 9 at the end.
  const std::size_t at = std::min<std::size_t>(list.size(), std::max(rule.priority, 1u) - 1);
  // Copied now because rule is moved from in the next step.
  const std::uint32_t id = rule.id;
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(rule));
  renumber_priorities(list);
  return id;
}

// Replaces the rule that has the same id and returns the previous one.
std::expected<CfRule, ModelError> update_cf_rule(Workbook& workbook, SheetId sheet, CfRule rule) {
  auto found = find_rule(sheet_cf_rules(workbook, sheet), rule.id);
  if (!found) return std::unexpected(found.error());
  if (auto checked = check_cf_rule(rule); !checked) return std::unexpected(checked.error());
  if (!workbook.is_live(sheet)) return std::unexpected(ModelError::unknown_sheet(sheet));
  std::vector<CfRule>& list = **rules_of(workbook, sheet);
  const std::size_t n = list.size();
  CfRule old = std::move(list[*found]);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(*found));
  // Priority 0 keeps the rule's place. Otherwise the limit is n - 1, the size after the erase:
  // with n = 4, priority 9 gives index 3, the end.
  const std::size_t at =
      rule.priority == 0 ? *found : std::min<std::size_t>(n - 1, rule.priority - 1);
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(rule));
  renumber_priorities(list);
  return old;
}

std::expected<CfRule, ModelError> remove_cf_rule(Workbook& workbook, SheetId sheet,
                                                 std::uint32_t id) {
  auto found = find_rule(sheet_cf_rules(workbook, sheet), id);
  if (!found) return std::unexpected(found.error());
  if (!workbook.is_live(sheet)) return std::unexpected(ModelError::unknown_sheet(sheet));
  std::vector<CfRule>& list = **rules_of(workbook, sheet);
  CfRule removed = std::move(list[*found]);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(*found));
  renumber_priorities(list);
  return removed;
}

// Returns the one-based place the rule had before the move; passing that back as priority puts the
// rule where it was.
std::expected<std::uint32_t, ModelError> reorder_cf_rule(Workbook& workbook, SheetId sheet,
                                                         std::uint32_t id, std::uint32_t priority) {
  auto found = find_rule(sheet_cf_rules(workbook, sheet), id);
  if (!found) return std::unexpected(found.error());
  if (!workbook.is_live(sheet)) return std::unexpected(ModelError::unknown_sheet(sheet));
  std::vector<CfRule>& list = **rules_of(workbook, sheet);
  CfRule rule = std::move(list[*found]);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(*found));
  // Computed after the erase, so priority means the place in the finished list.
  const std::size_t at = std::min<std::size_t>(list.size(), std::max(priority, 1u) - 1);
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(rule));
  renumber_priorities(list);
  return static_cast<std::uint32_t>(*found + 1);
}

// Takes rect out of the ranges of the sheet's rules and tells whether any rule met it. rect needs
// its corners in order, since none are swapped here.
std::expected<bool, ModelError> clear_cf_range(Workbook& workbook, SheetId sheet,
                                               const CellRect& rect) {
  if (!workbook.is_live(sheet)) return std::unexpected(ModelError::unknown_sheet(sheet));
  std::vector<CfRule>& list = **rules_of(workbook, sheet);
  bool met = false;
  std::vector<CfRule> kept;
  kept.reserve(list.size());
  for (CfRule& rule : list) {
    const bool meets = std::ranges::any_of(rule.ranges, [&](const CellRect& r) {
      // Both ends are inclusive, so rows 0 to 4 and rows 4 to 6 meet in row 4.
      return r.r0 <= rect.r1 && rect.r0 <= r.r1 && r.c0 <= rect.c1 && rect.c0 <= r.c1;
    });
    if (!meets) {
      kept.push_back(std::move(rule));
      continue;
    }
    met = true;
    std::vector<CellRect> left = subtract_rect_from_list(rule.ranges, rect);
    // A rule whose ranges are wholly covered is dropped.
    if (left.empty()) continue;
    // Cutting can move the anchor: clearing rows 0 to 2 from rows 0 to 9 moves its row from 0 to
    // 3. The formulas are therefore passed along with the old and new ranges.
    reanchor_rule(rule.ranges, rule.formula_refs(), left);
    kept.push_back(std::move(rule));
  }
  list = std::move(kept);
  renumber_priorities(list);
  return met;
}

// The given rules replace the sheet's whole list. They are checked and numbered in the local
// vector first, so an error leaves the old list in place.
std::expected<void, ModelError> add_cf_rules(Workbook& workbook, SheetId sheet,
                                             std::vector<CfRule> rules) {
  if (!workbook.is_live(sheet)) return std::unexpected(ModelError::unknown_sheet(sheet));
  std::set<std::uint32_t> seen;
  std::uint32_t largest = 0;
  // This pass collects all given ids before any fresh one is issued, so a new id cannot clash with
  // a rule later in the list.
  for (CfRule& rule : rules) {
    if (auto checked = check_cf_rule(rule); !checked) return checked;
    if (rule.id != 0 && !seen.insert(rule.id).second) {
      return invalid_rule("duplicate rule id " + std::to_string(rule.id));
    }
    largest = std::max(largest, rule.id);
  }
  // Stable, so rules with equal priority keep the order in which they were given; priority 0 sorts
  // first.
  std::ranges::stable_sort(rules, {}, &CfRule::priority);
  for (CfRule& rule : rules) {
    if (rule.id != 0) continue;
    rule.id = fresh_rule_id(largest, seen);
    // Raising largest makes the next fresh id move on: with 7 as the largest given id, two rules
    // without ids get 8 and 9.
    largest = std::max(largest, rule.id);
    seen.insert(rule.id);
  }
  renumber_priorities(rules);
  **rules_of(workbook, sheet) = std::move(rules);
  return {};
}

// Visits all sheets and not just the edited one, passing both sheet names, since a formula on one
// sheet can refer to another.
void shift_cf_rules(Workbook& workbook, SheetId sheet, const BandedEdit& edit) {
  const std::optional<std::string> edited = workbook.engine.sheet_name(sheet);
  if (!edited) return;
  for (SheetId id : workbook.engine.sheet_order()) {
    // Sheet ids index workbook.sheets directly, so an id past its end has no model to shift.
    if (id >= workbook.sheets.size()) continue;
    SheetModel& model = workbook.sheets[id];
    const std::string own = workbook.engine.sheet_name(id).value_or("");
    std::erase_if(model.cf_rules, [&](CfRule& rule) {
      // A false result from shift_rule_for_edit removes the rule, hence the renumbering
      // afterwards.
      return !shift_rule_for_edit(rule.ranges, rule.formula_refs(), edit, own, *edited);
    });
    renumber_priorities(model.cf_rules);
    std::erase_if(model.validations, [&](DataValidation& rule) {
      return !shift_rule_for_edit(rule.ranges, rule_formula_list(rule.kind), edit, own, *edited);
    });
  }
}

}  // namespace norva::model
