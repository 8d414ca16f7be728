/*
 * Compiles the text of calculated pivot fields and items and evaluates it. Names in the text
 * become placeholders such as _pf0, and the parsed tree is kept with the position of each name
 * among the candidates, so a formula is compiled once and evaluated many times. For an evaluation
 * each position is turned into a value, by summing records, by evaluating another calculated field
 * or through the caller's callback, and bound to its placeholder. Nested references pass on a
 * growing depth, and at kMaxCalcDepth the result is a Ref error, which ends circular references.
 */
#include "norva/model_sheet/pivot/calc.hpp"

#include <algorithm>
#include <cmath>

#include "norva/engine_formula/clock.hpp"
#include "norva/engine_formula/eval.hpp"
#include "norva/engine_formula/functions/registry.hpp"
#include "norva/engine_formula/parser.hpp"
#include "norva/model_sheet/pivot.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::model {

namespace {

using platform::next_scalar;

bool is_ascii_letter(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}
bool is_ascii_digit(char32_t c) {
  return c >= U'0' && c <= U'9';
}
// A digit or a dot cannot start an identifier, though both can continue one. Above ASCII the
// platform's character classes decide, so field names in other scripts work without quotes.
bool starts_identifier(char32_t c) {
  return is_ascii_letter(c) || c == U'_' || (c > 0x7F && platform::is_alphabetic(c));
}
bool continues_identifier(char32_t c) {
  return is_ascii_letter(c) || is_ascii_digit(c) || c == U'_' || c == U'.' ||
         (c > 0x7F && (platform::is_alphabetic(c) || platform::is_numeric(c)));
}

// A typed name of the placeholders' form, such as _pf0, that names no field.
bool placeholder_form(std::string_view name) {
  // The length test demands at least one character after the prefix, since all_of over nothing
  // would be true for a bare _pf. Letter case is ignored because find_name lowers names before its
  // lookup.
  if (name.size() < 4 || !ascii_case_equal(name.substr(0, 3), "_pf")) return false;
  return std::ranges::all_of(name.substr(3), [](char c) { return c >= '0' && c <= '9'; });
}

// Ignores case for ASCII letters only; other letters must match exactly.
bool names_entry(std::span<const std::string> names, std::string_view name) {
  for (const std::string& entry : names) {
    if (ascii_case_equal(entry, name)) return true;
  }
  return false;
}

// Returns the index of the name, which is also its placeholder's number. Repeated names share one:
// Sales, Qty, sales give 0, 1, 0. The spelling met first is kept.
std::size_t register_name(std::vector<std::string>& registered, std::string_view name) {
  for (std::size_t k = 0; k < registered.size(); ++k) {
    if (ascii_case_equal(registered[k], name)) return k;
  }
  registered.emplace_back(name);
  return registered.size() - 1;
}

// The workbook a calculated formula sees: no sheets and no cells, only its placeholders.
class CalcFieldBindings final : public formula::WorkbookData {
 public:
  // The name must be in lower case, since find_name looks up the lowered form. A name bound twice
  // keeps its first value.
  void bind(std::string name, formula::Expr value) {
    bindings_.emplace(std::move(name), std::move(value));
  }
  std::optional<formula::SheetId> find_sheet(std::string_view) const override {
    return std::nullopt;
  }
  formula::Value value_at(const formula::CellRef&) const override { return {}; }
  std::optional<formula::Extent> sheet_extent(formula::SheetId) const override {
    return std::nullopt;
  }
  std::uint8_t row_visibility(formula::SheetId, std::uint32_t) const override { return 0; }
  bool subtotal_cell_lookup(const formula::CellRef&) const override { return false; }
  std::optional<std::pair<std::uint32_t, std::uint32_t>> spill_size(
      const formula::CellRef&) const override {
    return std::nullopt;
  }
  std::optional<std::vector<std::string>> sheets_between(std::string_view,
                                                         std::string_view) const override {
    return std::nullopt;
  }
  // The returned pointer refers into the map, so the bindings have to outlive the evaluation that
  // uses them.
  const formula::Expr* find_name(std::string_view name, formula::SheetId) const override {
    auto found = bindings_.find(platform::to_lower(name));
    return found == bindings_.end() ? nullptr : &found->second;
  }
  formula::TableRefResult resolve_table_ref(const formula::StructuredRef&,
                                            const formula::CellRef&) const override {
    return {};
  }
  std::optional<formula::Value> pivot_value(
      const formula::CellRef&, std::string_view,
      std::span<const formula::PivotCriterion>) const override {
    return std::nullopt;
  }

 private:
  std::unordered_map<std::string, formula::Expr> bindings_;
};

// Wraps a value as a constant expression, the form in which find_name supplies names. An empty
// value becomes the number 0, so a field without data takes part in arithmetic as zero. An array
// cannot be bound and becomes a Value error.
formula::Expr binding_expr(const formula::Value& value) {
  switch (value.kind()) {
    case formula::ValueKind::Empty:
      return formula::Expr::number(0);
    case formula::ValueKind::Number:
      return formula::Expr::number(value.number());
    case formula::ValueKind::Text:
      return formula::Expr::text(value.as_text());
    case formula::ValueKind::Bool:
      return formula::Expr::boolean(value.as_bool());
    case formula::ValueKind::Error:
      return formula::Expr::error(value.error());
    case formula::ValueKind::Array:
      break;
  }
  return formula::Expr::error(formula::ErrorKind::Value);
}

}  // namespace

std::string placeholder_name(std::size_t k) {
  return "_pf" + std::to_string(k);
}

// Scans the text once, copies everything but field names, and parses the result. With the names
// Sales and Qty, =Sales/Qty becomes _pf0/_pf1 and the registered list is Sales, Qty. The error is
// a message, either for an unknown quoted name or from the parser.
std::expected<CalcFormulaText, std::string> calculated_field_formula_text(
    std::string_view text, std::span<const std::string> names) {
  std::string_view rest = platform::trim_white_space(text);
  if (rest.starts_with('=')) rest.remove_prefix(1);
  std::vector<std::string> registered;
  std::string out;
  out.reserve(rest.size());
  std::size_t offset = 0;
  auto scalar_at = [&](std::size_t at) { return next_scalar(rest, at); };
  while (offset < rest.size()) {
    const platform::Utf8Step step = scalar_at(offset);
    const char32_t c = step.scalar;
    // A string literal is copied whole, so a field name inside it is not replaced. A doubled quote
    // belongs to the string and the search goes on; an unclosed string runs to the end and is left
    // to the parser.
    if (c == U'"') {
      std::size_t end = offset + 1;
      for (;;) {
        const std::size_t close = rest.find('"', end);
        if (close == std::string_view::npos) {
          end = rest.size();
          break;
        }
        end = close + 1;
        if (end < rest.size() && rest[end] == '"') {
          ++end;
          continue;
        }
        break;
      }
      out.append(rest.substr(offset, end - offset));
      offset = end;
      continue;
    }
    // A quoted name may hold spaces and signs, and a doubled apostrophe stands for one: 'Year''s
    // end' is read as Year's end. Without a closing apostrophe the rest of the text is taken as
    // the name.
    if (c == U'\'') {
      std::string name;
      std::size_t at = offset + 1;
      while (at < rest.size()) {
        if (rest[at] == '\'') {
          if (at + 1 < rest.size() && rest[at + 1] == '\'') {
            name.push_back('\'');
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        name.push_back(rest[at]);
        ++at;
      }
      // Quotes can only mean a field here, so an unknown name fails at once. An unknown bare name
      // is passed on to the parser instead.
      if (!names_entry(names, name)) return std::unexpected("unknown name '" + name + "'");
      out += placeholder_name(register_name(registered, name));
      offset = at;
      continue;
    }
    if (starts_identifier(c)) {
      std::size_t end = offset + step.length;
      while (end < rest.size()) {
        const platform::Utf8Step next = scalar_at(end);
        if (!continues_identifier(next.scalar)) break;
        end += next.length;
      }
      const std::string_view identifier = rest.substr(offset, end - offset);
      std::size_t look = end;
      while (look < rest.size() && rest[look] == ' ')
        ++look;
      // A name followed by an opening parenthesis, with or without spaces between, is a function
      // call even if a field has the same name. With a field called Sum, SUM(Sum) becomes
      // SUM(_pf0).
      const bool call = look < rest.size() && rest[look] == '(';
      if (!call && names_entry(names, identifier)) {
        out += placeholder_name(register_name(registered, identifier));
      } else {
        out.append(identifier);
        // Left as typed it would read the binding of another field's placeholder; a name that
        // names nothing must stay unknown.
        if (!call && placeholder_form(identifier)) out.push_back('_');
      }
      offset = end;
      continue;
    }
    // A number is taken as one run including its exponent, as in 1.5e-3. Otherwise the letters
    // after the digits would be read as an identifier, and the e5 in 2e5 could be replaced by a
    // field of that name. A sign belongs to the run only directly after an e.
    if (is_ascii_digit(c)) {
      std::size_t end = offset;
      char prev = 0;
      while (end < rest.size()) {
        const char d = rest[end];
        const bool part = (d >= '0' && d <= '9') || (d >= 'a' && d <= 'z') ||
                          (d >= 'A' && d <= 'Z') || d == '.' ||
                          ((d == '+' || d == '-') && (prev == 'e' || prev == 'E'));
        if (!part) break;
        prev = d;
        ++end;
      }
      out.append(rest.substr(offset, end - offset));
      offset = end;
      continue;
    }
    // Operators, spaces and other signs are copied a whole scalar at a time, so a character of
    // several bytes is not split.
    out.append(rest.substr(offset, step.length));
    offset += step.length;
  }
  auto parsed = formula::parse_formula(out);
  if (!parsed) return std::unexpected(parsed.error().display());
  return CalcFormulaText{std::move(registered), std::move(*parsed)};
}

// The result runs parallel to names: entry k is the candidate index for placeholder k, or nothing
// if no candidate matches. If two candidates differ only in ASCII case, the first is taken.
std::vector<std::optional<std::uint32_t>> resolve_reference_positions(
    const std::vector<std::string>& names, std::span<const std::string> candidates) {
  std::vector<std::optional<std::uint32_t>> positions;
  positions.reserve(names.size());
  for (const std::string& name : names) {
    std::optional<std::uint32_t> found;
    for (std::size_t index = 0; index < candidates.size(); ++index) {
      if (ascii_case_equal(candidates[index], name)) {
        found = static_cast<std::uint32_t>(index);
        break;
      }
    }
    positions.push_back(found);
  }
  return positions;
}

// Joins the two steps above. A failure gives nothing and drops the message; the compile functions
// below store that result, and field_value turns it into a Name error.
std::optional<CompiledPivotFormula> compile_pivot_formula(std::string_view text,
                                                          std::span<const std::string> candidates) {
  auto rewritten = calculated_field_formula_text(text, candidates);
  if (!rewritten) return std::nullopt;
  auto positions = resolve_reference_positions(rewritten->names, candidates);
  return CompiledPivotFormula{std::move(rewritten->tree), std::move(rewritten->names),
                              std::move(positions)};
}

// Field in the upper half, item in the lower: field 1, item 2 gives 2^32 + 2. The evaluator's memo
// uses the same packing with a depth in place of the item.
std::uint64_t calc_item_key(std::uint32_t field, std::uint32_t item) {
  return (std::uint64_t{field} << 32) | item;
}

// Field indices start at first: with first 4, the entry at index 1 gets key 5. The positions
// inside the formulas are indices into field_names, and the evaluator looks them up among these
// keys, so both have to use the same numbering.
CompiledCalcFields compile_calculated_fields(const std::vector<CacheField>& fields,
                                             std::uint32_t first,
                                             const std::vector<std::string>& field_names) {
  CompiledCalcFields compiled;
  for (std::size_t index = 0; index < fields.size(); ++index) {
    if (!fields[index].formula) continue;
    // A formula that does not compile is stored as an empty entry and not left out, so the field
    // is still known as calculated and is not summed like a plain one.
    compiled[first + static_cast<std::uint32_t>(index)] =
        compile_pivot_formula(*fields[index].formula, field_names);
  }
  return compiled;
}

// Names in an item's formula are the item labels of its own field, so the positions are item
// indices, not field indices. Items whose field is out of range are skipped, and a repeated field
// and item pair keeps the last formula.
CompiledCalcItems compile_calculated_items(const std::vector<CalculatedItem>& items,
                                           const std::vector<CacheField>& fields) {
  CompiledCalcItems compiled;
  for (const CalculatedItem& item : items) {
    if (item.field >= fields.size()) continue;
    compiled[calc_item_key(item.field, item.item)] =
        compile_pivot_formula(item.formula, field_item_labels(fields[item.field]));
  }
  return compiled;
}

const formula::FunctionRegistry& pivot_function_registry() { return formula::builtin_functions(); }

// bound[k] is the value for placeholder k, so the order must be that of the formula's positions.
// The formula sees these bindings, the built-in functions and the clock, but no cells or sheets.
formula::Value evaluate_compiled_formula(const CompiledPivotFormula& formula,
                                         std::vector<formula::Value> bound) {
  CalcFieldBindings bindings;
  for (std::size_t k = 0; k < bound.size(); ++k)
    bindings.bind(placeholder_name(k), binding_expr(bound[k]));
  formula::EvalContext context;
  context.data = &bindings;
  context.registry = &pivot_function_registry();
  context.clock = formula::now_serial;
  formula::Value result = formula::eval_implicit_scalar(formula.tree, context);
  // A pivot cell holds a single value, so an array result is reduced to one.
  if (result.is_array()) return formula::first_value_or_error(std::move(result.array().data));
  return result;
}

// Adds up one field over the given records. Blank entries are passed over, and an error entry ends
// the sum and becomes the result. Entries of other kinds add nothing but count as present: a
// blank, 3 and a text give 3, a single text gives 0, and blanks alone give an empty value.
formula::Value sum_field_values(const PivotCache& cache, std::uint32_t field,
                                std::span<const std::uint32_t> records) {
  bool any = false;
  double sum = 0;
  for (std::uint32_t record : records) {
    // Record numbers beyond the cache and records without an entry for the field are treated like
    // blanks.
    if (record >= cache.records.size() || !cache.records.has_entry(record, field)) continue;
    switch (cache.records.kind(record, field)) {
      case PivotItem::Kind::blank:
        // This continues the record loop, not just the switch, and so skips the line that marks a
        // value as found.
        continue;
      case PivotItem::Kind::number:
        sum += cache.records.number(record, field);
        break;
      case PivotItem::Kind::error:
        return cache_item_value(cache.records.item(record, field));
      default:
        break;
    }
    any = true;
  }
  if (!any) return formula::Value();
  // Very large numbers can add up to infinity, which is reported as a Num error.
  if (!std::isfinite(sum)) return formula::Value(formula::ErrorKind::Num);
  return formula::Value(sum);
}

// An evaluator belongs to one set of records: the memo's keys hold field and depth but not the
// records, so another set needs another evaluator.
CalcFieldEvaluator::CalcFieldEvaluator(const PivotCache& cache, const CompiledCalcFields& compiled,
                                       std::span<const std::uint32_t> records)
    : cache_(cache), compiled_(compiled), records_(records) {}

// Returns a field's value over the records, summed for a plain field and evaluated for a
// calculated one. References recurse one level deeper, and each result is remembered, so a field
// used by several formulas at the same depth is computed once.
formula::Value CalcFieldEvaluator::field_value(std::uint32_t field, std::uint32_t depth) {
  auto calculated = compiled_.find(field);
  // A plain field's sum does not depend on the depth.
  const std::uint64_t key = calc_item_key(field, calculated == compiled_.end() ? 0 : depth);
  if (auto memo = memo_.find(key); memo != memo_.end()) return memo->second;
  formula::Value value;
  if (calculated == compiled_.end()) {
    value = sum_field_values(cache_, field, records_);
  } else if (records_.empty()) {
    // No records means no value: the formula is not run, as its names would be bound to 0 and a
    // constant part would show a number in an empty cell.
    value = formula::Value();
  } else if (!calculated->second) {
    value = formula::Value(formula::ErrorKind::Name);
  } else if (depth >= kMaxCalcDepth) {
    // A field that refers to itself descends until the depth reaches the limit. The error is then
    // bound as a value in the formula one level up.
    value = formula::Value(formula::ErrorKind::Ref);
  } else {
    const CompiledPivotFormula& formula = *calculated->second;
    std::vector<formula::Value> bound;
    bound.reserve(formula.positions.size());
    for (const auto& position : formula.positions) {
      // A name without a position is bound to a Name error instead of ending the evaluation, so
      // the formula itself decides what becomes of it.
      bound.push_back(position ? field_value(*position, depth + 1)
                               : formula::Value(formula::ErrorKind::Name));
    }
    // Counts formula runs only; memo hits, plain sums and the error cases above do not add to it.
    ++evaluations_;
    value = evaluate_compiled_formula(formula, std::move(bound));
  }
  memo_.emplace(key, value);
  return value;
}

// Evaluates a formula that is passed in directly and need not be an entry of compiled, which
// serves for the fields it refers to. One evaluator handles all its names, so common references
// are computed once per call, but nothing is kept between calls.
formula::Value evaluate_calculated_field(const CompiledPivotFormula& formula,
                                         const PivotCache& cache,
                                         const CompiledCalcFields& compiled,
                                         std::span<const std::uint32_t> records,
                                         std::uint32_t depth) {
  if (records.empty()) return formula::Value();
  if (depth >= kMaxCalcDepth) return formula::Value(formula::ErrorKind::Ref);
  CalcFieldEvaluator evaluator(cache, compiled, records);
  std::vector<formula::Value> bound;
  bound.reserve(formula.positions.size());
  for (const auto& position : formula.positions) {
    bound.push_back(position ? evaluator.field_value(*position, depth + 1)
                             : formula::Value(formula::ErrorKind::Name));
  }
  return evaluate_compiled_formula(formula, std::move(bound));
}

// Evaluates an item's formula at one place of the table. Each name stands for another item of the
// same field, and its value is the one found at the same path with that item put in.
formula::Value evaluate_calculated_item(const CompiledPivotFormula& formula, std::uint32_t field,
                                        const ItemPath& path, std::uint32_t depth,
                                        const PathValue& value_at) {
  if (depth >= kMaxCalcDepth) return formula::Value(formula::ErrorKind::Ref);
  std::vector<formula::Value> bound;
  bound.reserve(formula.positions.size());
  for (const auto& position : formula.positions) {
    if (!position) {
      bound.emplace_back(formula::ErrorKind::Name);
      continue;
    }
    ItemPath moved = path;
    for (auto& [path_field, item] : moved) {
      // Only the entry of the item's own field changes. With field 0, position 3 and the path (0,
      // 5), (1, 2), the value is asked for at (0, 3), (1, 2). A path without the field stays as it
      // is.
      if (path_field == field) item = *position;
    }
    // The callback has to pass this depth on if it evaluates another calculated item, or the limit
    // tested at the top would not stop items that refer to each other.
    bound.push_back(value_at(moved, depth + 1));
  }
  return evaluate_compiled_formula(formula, std::move(bound));
}

}  // namespace norva::model
