/*
 * Stores data validation rules per sheet and judges cell values against them. Edits check a rule
 * first, then cut its ranges out of the rules already listed, so a newer rule takes over the cells
 * it covers. Judging finds the first rule that covers a cell, shifts the rule's formulas from the
 * rule's anchor to that cell, evaluates them and compares. The data source is passed along
 * separately from the workbook, so the same code can judge stored values through the engine or a
 * value still being typed through a CandidateView.
 */
#include "norva/model_sheet/validation.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <tuple>
#include <unordered_map>

#include "norva/engine_formula/transform.hpp"
#include "norva/model_sheet/display.hpp"
#include "norva/model_sheet/rule_ranges.hpp"
#include "norva/model_sheet/sortfilter_workbook.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::model {

namespace {

using formula::Value;

// Bounds are inclusive, so rows 2 to 4 and rows 4 to 6 meet. The sheet of b is not compared; the
// caller must pass ranges that belong to that sheet.
bool meets(const CellRect& a, const SheetRect& b) {
  return a.r0 <= b.r1 && b.r0 <= a.r1 && a.c0 <= b.c1 && b.c0 <= a.c1;
}

bool contains(const CellRect& rect, std::uint32_t row, std::uint32_t col) {
  return rect.r0 <= row && row <= rect.r1 && rect.c0 <= col && col <= rect.c1;
}

// A rule formula as seen from the cell: parsed and moved by the cell's distance from the anchor.
std::optional<formula::Expr> formula_at(const DataValidation& rule, std::string_view text,
                                        const CellRef& cell) {
  auto expr = parse_formula_text(text);
  if (!expr) return std::nullopt;
  const auto [row, col] = rule_anchor(rule.ranges);
  // Widened to signed 64 bits because a cell may lie above or left of the anchor: anchor row 5 and
  // cell row 3 give -2, which unsigned arithmetic would wrap.
  return formula::offset_formula(*expr, std::int64_t{cell.row} - row, std::int64_t{cell.col} - col);
}

formula::EvalContext context_at(const Workbook& workbook, const formula::WorkbookData& data,
                                const CellRef& cell) {
  formula::EvalContext context = workbook.engine.context_for(cell);
  // Redirects lookups to the given data, which is how a rule formula gets to see a candidate
  // value. Only the address is kept, so the data must outlive the context.
  context.data = &data;
  return context;
}

// Reduces an array to its first element and returns anything else, an empty array included, as it
// is. The result refers into the argument, so it must be used or copied while the argument is
// alive.
const Value& first_element(const Value& value) {
  return value.is_array() && !value.array().data.empty() ? value.array().data.front() : value;
}

// Evaluates one bound of a comparison as seen from the cell. Text that does not parse and a result
// that does not convert to a number both come back as nullopt.
std::optional<double> number_at(const Workbook& workbook, const formula::WorkbookData& data,
                                const DataValidation& rule, std::string_view text,
                                const CellRef& cell) {
  auto expr = formula_at(rule, text, cell);
  if (!expr) return std::nullopt;
  const Value result = formula::evaluate_cell_formula(*expr, context_at(workbook, data, cell));
  auto number = formula::value_to_number(first_element(result));
  if (!number) return std::nullopt;
  return *number;
}

bool compare(double x, std::optional<double> f1, std::optional<double> f2, CfOperator op) {
  // Without a first bound nothing can satisfy the rule, so a broken formula in f1 rejects the
  // value.
  if (!f1) return false;
  return value_satisfies_operator(op, Value(x), Value(*f1),
                                  f2 ? std::optional<Value>(Value(*f2)) : std::nullopt);
}

std::vector<ValidationItem> list_items(const Workbook& workbook, const formula::WorkbookData& data,
                                       const DataValidation& rule, const CellRef& cell) {
  std::vector<ValidationItem> items;
  const auto* list = std::get_if<ListValidation>(&rule.kind);
  if (!list) return items;
  if (const auto* literal = std::get_if<LiteralListSource>(&list->source)) {
    for (const std::string& text : literal->values) {
      // Each entry is parsed as if typed into a cell, so the entry "5" becomes the number 5 and
      // can match a typed 5. An entry that fails to parse, or that parses as a formula, stays
      // plain text.
      auto content = formula::parse_cell_content(text);
      const auto* value = content ? content->as_literal() : nullptr;
      items.push_back({value ? value->value : Value::text(text), std::nullopt});
    }
    return items;
  }
  // A formula is moved relative to the rule's anchor, which is taken from its ranges; without
  // ranges there is no anchor to measure from.
  if (rule.ranges.empty()) return items;
  auto expr = formula_at(rule, std::get<FormulaListSource>(list->source).formula, cell);
  if (!expr) return items;
  // Evaluated as an operand so that a reference stays a reference: the items can then carry their
  // source cell, whose number format cell_list_values needs.
  const formula::EvalResult result = formula::eval_operand(*expr, context_at(workbook, data, cell));
  if (result.is_reference()) {
    // Clipping keeps a whole-column reference from being walked down to the last row of the sheet.
    const auto clipped = workbook.clamp_to_used_extent(result.area());
    if (!clipped) return items;
    for (std::uint32_t row = clipped->r0; row <= clipped->r1; ++row) {
      for (std::uint32_t col = clipped->c0; col <= clipped->c1; ++col) {
        const CellRef source{clipped->sheet, row, col};
        // Read through data and not the workbook, so a list range that includes the cell being
        // edited is read from the candidate view during validate_input.
        Value value = data.value_at(source);
        if (!value.is_empty()) items.push_back({std::move(value), source});
      }
    }
    return items;
  }
  const Value& value = result.value();
  if (value.is_array()) {
    for (const Value& element : value.array().data) {
      if (!element.is_empty()) items.push_back({element, std::nullopt});
    }
  } else if (!value.is_empty()) {
    items.push_back({value, std::nullopt});
  }
  return items;
}

// The items of a list rule when they are the same for every cell: a literal list, or a formula
// without relative references.
std::optional<std::vector<ValidationItem>> fixed_list_items(const Workbook& workbook,
                                                            const DataValidation& rule,
                                                            SheetId sheet) {
  const auto* list = std::get_if<ListValidation>(&rule.kind);
  if (!list || rule.ranges.empty()) return std::nullopt;
  const auto [row, col] = rule_anchor(rule.ranges);
  const CellRef anchor{sheet, row, col};
  if (const auto* formula = std::get_if<FormulaListSource>(&list->source)) {
    auto expr = parse_formula_text(formula->formula);
    // Moving the formula by one row and one column exposes any relative part: $A$1:$A$5 stays
    // equal, while A1 becomes B2 and $A1 becomes $A2. Such a list depends on the cell and has to
    // be built anew for each one.
    if (!expr || formula::offset_formula(*expr, 1, 1) != *expr) return std::nullopt;
  }
  return list_items(workbook, workbook.engine, rule, anchor);
}

// Decides whether a value meets the rule. Callers deal with empty values themselves, since
// allow_blank is not consulted here. The items argument lets invalid_cells reuse a list it has
// already built; when it is null the list is built for this cell.
bool accepts(const Workbook& workbook, const formula::WorkbookData& data,
             const DataValidation& rule, const CellRef& cell, const Value& value,
             const std::vector<ValidationItem>* items = nullptr) {
  if (std::holds_alternative<AnyValidation>(rule.kind)) return true;
  if (std::holds_alternative<ListValidation>(rule.kind)) {
    std::vector<ValidationItem> own;
    if (items == nullptr) {
      own = list_items(workbook, data, rule, cell);
      items = &own;
    }
    return std::ranges::any_of(*items, [&](const ValidationItem& item) {
      auto order = formula::compare_values(item.value, value);
      // A pair that cannot be compared yields no order and counts as no match.
      return order && *order == 0;
    });
  }
  if (const auto* custom = std::get_if<CustomValidation>(&rule.kind)) {
    auto expr = formula_at(rule, custom->formula, cell);
    if (!expr) return false;
    // The value argument is not used for a custom rule; the formula sees the candidate only if
    // data supplies it.
    return value_is_true(formula::evaluate_cell_formula(*expr, context_at(workbook, data, cell)));
  }
  const auto& comparison = std::get<ComparisonValidation>(rule.kind);
  double x = 0;
  using Type = ComparisonValidation::Type;
  if (comparison.type == Type::TextLength) {
    auto text = formula::value_to_text(value);
    if (!text) return false;
    // Counts Unicode scalars, not bytes, so "é" stored as U+00E9 has length 1. Numbers are
    // measured by their text, so 1234 has length 4.
    x = static_cast<double>(platform::scalar_count(*text));
  } else {
    // Text that merely looks like a number is rejected here; no conversion is tried.
    if (!value.is_number()) return false;
    x = value.number();
    // 2.5 truncates to 2 and fails, while 3.0 equals its truncation and goes on to the bounds.
    if (comparison.type == Type::Whole && x != std::trunc(x)) return false;
  }
  const auto f1 = number_at(workbook, data, rule, comparison.f1, cell);
  const auto f2 =
      comparison.f2 ? number_at(workbook, data, rule, *comparison.f2, cell) : std::nullopt;
  return compare(x, f1, f2, comparison.op);
}

// List order decides when ranges overlap: the first rule that covers the cell wins. The index is
// valid only until the sheet's list changes.
std::optional<std::size_t> governing_rule(const Workbook& workbook, const CellRef& cell) {
  const auto& rules = sheet_validations(workbook, cell.sheet);
  for (std::size_t rule_idx = 0; rule_idx < rules.size(); ++rule_idx) {
    if (std::ranges::any_of(rules[rule_idx].ranges, [&](const CellRect& range) {
          return contains(range, cell.row, cell.col);
        })) {
      return rule_idx;
    }
  }
  return std::nullopt;
}

}  // namespace

// Returns a reference into the workbook, so do not hold it across an edit of the rules.
const std::vector<DataValidation>& sheet_validations(const Workbook& workbook, SheetId sheet) {
  return workbook.sheet_model(sheet).validations;
}

std::expected<void, ModelError> insert_validation(Workbook& workbook, SheetId sheet,
                                                  DataValidation rule) {
  if (auto checked = check_validation(rule); !checked) return checked;
  auto model = workbook.sheet_model_mut(sheet);
  if (!model) return std::unexpected(model.error());
  bool changed = false;
  // The cut must come before the push, or the new rule would lose its own ranges.
  cut_validation_ranges((*model)->validations, rule.ranges, changed);
  (*model)->validations.push_back(std::move(rule));
  return {};
}

std::expected<void, ModelError> set_sheet_validations(Workbook& workbook, SheetId sheet,
                                                      std::vector<DataValidation> rules) {
  // The new list is built aside and swapped in at the end, so a rule that fails its check leaves
  // the sheet as it was. Later rules win: with A1:A10 followed by A5:A6, the second rule takes
  // those two cells from the first.
  std::vector<DataValidation> list;
  for (DataValidation& rule : rules) {
    if (auto checked = check_validation(rule); !checked) return checked;
    bool changed = false;
    cut_validation_ranges(list, rule.ranges, changed);
    list.push_back(std::move(rule));
  }
  auto model = workbook.sheet_model_mut(sheet);
  if (!model) return std::unexpected(model.error());
  (*model)->validations = std::move(list);
  return {};
}

// Clears validation from the area and tells whether any rule was affected.
std::expected<bool, ModelError> remove_validation(Workbook& workbook, const SheetRect& area) {
  auto model = workbook.sheet_model_mut(area.sheet);
  if (!model) return std::unexpected(model.error());
  bool changed = false;
  cut_validation_ranges((*model)->validations, {{area.r0, area.c0, area.r1, area.c1}}, changed);
  return changed;
}

std::vector<std::pair<std::size_t, DataValidation>> validations_in_rect(const Workbook& workbook,
                                                                        const SheetRect& area) {
  std::vector<std::pair<std::size_t, DataValidation>> found;
  const auto& rules = sheet_validations(workbook, area.sheet);
  for (std::size_t rule_idx = 0; rule_idx < rules.size(); ++rule_idx) {
    if (std::ranges::any_of(rules[rule_idx].ranges,
                            [&](const CellRect& range) { return meets(range, area); })) {
      // Copies the whole rule with all its ranges, not just the part inside the area, together
      // with its position in the sheet's list.
      found.emplace_back(rule_idx, rules[rule_idx]);
    }
  }
  return found;
}

std::vector<ValidationItem> validation_list_items(const Workbook& workbook,
                                                  const DataValidation& rule, const CellRef& cell) {
  return list_items(workbook, workbook.engine, rule, cell);
}

// Returns nullopt when no list rule governs the cell, and an empty vector when one does but yields
// no items.
std::optional<std::vector<std::string>> cell_list_values(const Workbook& workbook,
                                                         const CellRef& cell) {
  const auto rule_idx = governing_rule(workbook, cell);
  if (!rule_idx) return std::nullopt;
  const DataValidation& rule = sheet_validations(workbook, cell.sheet)[*rule_idx];
  if (!std::holds_alternative<ListValidation>(rule.kind)) return std::nullopt;
  std::vector<std::string> texts;
  for (const ValidationItem& item : validation_list_items(workbook, rule, cell)) {
    if (item.cell) {
      // An item taken from a cell is shown with that cell's number format, so a date reads as it
      // does in the sheet and not as a serial number.
      texts.push_back(
          format_cell_value_text(item.value, workbook.cell_style_ref(*item.cell).number_format));
    } else if (item.value.is_number()) {
      texts.push_back(formula::number_to_text(item.value.number()));
    } else if (item.value.is_error()) {
      texts.emplace_back(formula::error_text(item.value.error()));
    } else {
      texts.push_back(formula::value_to_text(item.value).value_or(""));
    }
  }
  return texts;
}

bool validation_accepts(const Workbook& workbook, const DataValidation& rule, const CellRef& cell,
                        const Value& value) {
  return accepts(workbook, workbook.engine, rule, cell, value);
}

std::expected<ValidationResult, ModelError> validate_input(const Workbook& workbook,
                                                           const CellRef& cell,
                                                           std::string_view input) {
  if (!workbook.is_live(cell.sheet)) return std::unexpected(ModelError::unknown_sheet(cell.sheet));
  ValidationResult result;
  result.rule = governing_rule(workbook, cell);
  if (!result.rule) return result;
  const DataValidation& rule = sheet_validations(workbook, cell.sheet)[*result.rule];
  // The rule index is already set at this point, so the caller still learns which rule governs the
  // cell even though its input is not judged.
  if (!rule.show_error || std::holds_alternative<AnyValidation>(rule.kind)) return result;
  auto content = formula::parse_cell_content(input);
  if (!content) return result;
  Value value;
  if (const auto* literal = content->as_literal()) {
    value = literal->value;
  } else if (const auto* formula_content = content->as_formula()) {
    // A typed formula is judged by its result at this cell; if that is an array, by the first
    // element.
    value = first_element(formula::evaluate_cell_formula(
        *formula_content->expr, context_at(workbook, workbook.engine, cell)));
  }
  // Lets rule formulas see the typed value in place of the stored one: for a custom rule =A1>10 on
  // A1, typing 12 must be judged as 12.
  const formula::CandidateView view(workbook.engine, cell, value);
  // Blank input is settled by allow_blank alone and never reaches accepts.
  const bool ok = value.is_empty() ? rule.allow_blank : accepts(workbook, view, rule, cell, value);
  if (ok) return result;
  result.ok = false;
  result.error_style = rule.error_style;
  result.title = rule.error_title;
  result.message = rule.error_message.value_or(std::string(default_validation_message));
  return result;
}

std::vector<CellRef> invalid_cells(const Workbook& workbook, SheetId sheet, std::size_t limit) {
  std::vector<CellRef> cells;
  if (limit == 0 || !workbook.used_extent(sheet)) return cells;
  const std::vector<DataValidation>& rules = sheet_validations(workbook, sheet);
  // Also true for a sheet without rules, which avoids collecting the stored cells for nothing.
  if (std::ranges::all_of(rules, [](const DataValidation& rule) {
        return std::holds_alternative<AnyValidation>(rule.kind);
      })) {
    return cells;
  }
  // Empty cells are never reported, so only what is stored is looked at.
  const std::vector<CellRef> stored = workbook.engine.stored_cells(sheet);
  for (const DataValidation& rule : rules) {
    if (std::holds_alternative<AnyValidation>(rule.kind)) continue;
    // Built once per rule when possible, so a long list is not evaluated again for every cell.
    const auto fixed = fixed_list_items(workbook, rule, sheet);
    // Against a fixed list a text's verdict is the same in every cell: each is found once.
    std::unordered_map<std::string, bool> text_verdicts;
    for (const CellRect& range : rule.ranges) {
      for_each_stored_in(stored, range, [&](const CellRef& cell) {
        const Value value = workbook.cell_value_at(cell);
        if (value.is_empty()) return;
        bool ok = false;
        if (fixed && value.is_text()) {
          // The false is only a placeholder; a fresh entry gets its real verdict before it is
          // read.
          auto [verdict, fresh] = text_verdicts.try_emplace(value.as_text(), false);
          if (fresh)
            verdict->second = accepts(workbook, workbook.engine, rule, cell, value, &*fixed);
          ok = verdict->second;
        } else {
          ok = accepts(workbook, workbook.engine, rule, cell, value, fixed ? &*fixed : nullptr);
        }
        if (!ok) cells.push_back(cell);
      });
    }
  }
  // Ranges can overlap and report a cell twice. Sorting puts duplicates next to each other, as
  // std::unique needs, and makes the limit keep the first cells in row order.
  std::ranges::sort(cells, {}, [](const CellRef& c) { return std::tuple{c.sheet, c.row, c.col}; });
  cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
  if (cells.size() > limit) cells.resize(limit);
  return cells;
}

}  // namespace norva::model
