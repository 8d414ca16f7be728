/*
 * Keeps a workbook's defined names in two places that must agree: the engine holds name, scope and
 * formula text, and name_extras holds the comment, the hidden flag and the built-in kind. The two
 * are joined by a key of lower-cased name and scope. An edit goes to the engine first and touches
 * the extras only once the engine has accepted it, so a refused edit leaves them as they were.
 * Reads take the engine's entries and fill in the extras, where a missing record means defaults.
 * sync_name_extras brings the extras back in line with the engine's list.
 */
#include "norva/model_sheet/names.hpp"

#include <array>
#include <functional>
#include <unordered_set>

#include "norva/model_sheet/workbook.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::model {

std::string builtin_name_text(BuiltinName kind) {
  // The kind's numeric value is the index, so these texts must stay in the order of the enum:
  // value 1 gives _xlnm.Print_Titles.
  static constexpr std::array<std::string_view, 6> texts{
      "Print_Area", "Print_Titles", "Criteria", "Extract", "Consolidate_Area", "Sheet_Title"};
  return "_xlnm." + std::string(texts[static_cast<std::size_t>(kind)]);
}

std::size_t NameKeyHash::operator()(const NameKey& key) const {
  // Adding 1 keeps sheet 0 apart from workbook scope, which contributes 0.
  std::size_t scope = key.scope ? (std::size_t{*key.scope} + 1) * 0x9E3779B97F4A7C15ull : 0;
  return std::hash<std::string>{}(key.lower_name) ^ scope;
}

NameKey name_key(std::string_view name, std::optional<formula::SheetId> scope) {
  return NameKey{platform::to_lower(name), scope};
}

void set_name_extras(NameExtrasMap& extras, const NameDef& def) {
  std::optional<std::string> comment = def.comment;
  if (comment && comment->empty()) comment.reset();
  NameKey key = name_key(def.name, def.sheet);
  // A record of nothing but defaults is removed, not stored; with_name_extras reads its absence
  // back as the same defaults.
  if (!comment && !def.hidden && !def.builtin) {
    extras.erase(key);
    return;
  }
  extras[std::move(key)] = NameExtras{std::move(comment), def.hidden, def.builtin};
}

NameDef with_name_extras(const NameExtrasMap& extras, NameDef def) {
  auto it = extras.find(name_key(def.name, def.sheet));
  if (it == extras.end()) {
    def.comment.reset();
    def.hidden = false;
    def.builtin.reset();
  } else {
    def.comment = it->second.comment;
    def.hidden = it->second.hidden;
    def.builtin = it->second.builtin;
  }
  return def;
}

}  // namespace norva::model

// The workbook's defined-name operations: the engine's list kept in step with the extras.
namespace norva::model {

namespace {

std::unexpected<ModelError> fail(const formula::EngineError& error) {
  return std::unexpected(ModelError::from_engine(error));
}

std::string_view without_equals(std::string_view text) {
  // Only one sign is taken off: =A1 becomes A1, and ==A1 becomes =A1. The result views the
  // caller's text and must not outlive it.
  if (!text.empty() && text.front() == '=') text.remove_prefix(1);
  return text;
}

NameDef def_of(const formula::NameEntry& entry) {
  return NameDef{entry.name, entry.scope, entry.text, std::nullopt, false, std::nullopt};
}

formula::EngineError unknown_name(std::string_view name) {
  return formula::EngineError{.kind = formula::EngineError::Kind::UnknownName,
                              .name = std::string(name)};
}

}  // namespace

std::expected<RecalcOutcome, ModelError> Workbook::define_name(const NameDef& def) {
  auto outcome = engine.add_defined_name(engine.defined_names().size(), def.name, def.sheet,
                                         without_equals(def.refers_to));
  if (!outcome) return fail(outcome.error());
  set_name_extras(name_extras, def);
  return std::move(*outcome);
}

std::expected<RecalcOutcome, ModelError> Workbook::update_name(std::string_view old_name,
                                                               std::optional<SheetId> old_scope,
                                                               const NameDef& def) {
  auto outcome = engine.update_defined_name(old_name, old_scope, def.name, def.sheet,
                                            without_equals(def.refers_to));
  if (!outcome) return fail(outcome.error());
  // The old record goes before the new one is written: when a rename changes only letter case both
  // have the same key, and erasing last would lose the new record.
  name_extras.erase(name_key(old_name, old_scope));
  set_name_extras(name_extras, def);
  return std::move(*outcome);
}

std::expected<DeletedName, ModelError> Workbook::delete_name(std::string_view name,
                                                             std::optional<SheetId> scope) {
  auto names = engine.defined_names();
  std::optional<std::size_t> position;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The scope must match exactly; a sheet's lookup does not fall back to a workbook-wide name.
    if (names[i].scope == scope && platform::eq_ignore_case(names[i].name, name)) {
      position = i;
      break;
    }
  }
  if (!position) return fail(unknown_name(name));
  // The full definition is put together while the extras still hold the name's record, so the
  // returned value carries the comment, hidden flag and kind too.
  NameDef def = with_name_extras(name_extras, def_of(names[*position]));
  auto outcome = engine.remove_defined_name(def.name, scope);
  if (!outcome) return fail(outcome.error());
  name_extras.erase(name_key(def.name, scope));
  return DeletedName{std::move(def), *position, std::move(*outcome)};
}

std::vector<NameDef> Workbook::defined_names() const {
  std::vector<NameDef> out;
  for (const formula::NameEntry& entry : engine.defined_names()) {
    out.push_back(with_name_extras(name_extras, def_of(entry)));
  }
  return out;
}

std::optional<NameDef> Workbook::find_name_def(std::string_view name,
                                               std::optional<SheetId> scope) const {
  for (const formula::NameEntry& entry : engine.defined_names()) {
    if (entry.scope == scope && platform::eq_ignore_case(entry.name, name)) {
      return with_name_extras(name_extras, def_of(entry));
    }
  }
  return std::nullopt;
}

std::optional<NameDef> Workbook::sheet_builtin_name(SheetId sheet, BuiltinName kind) const {
  for (const formula::NameEntry& entry : engine.defined_names()) {
    if (entry.scope != sheet) continue;
    NameDef def = with_name_extras(name_extras, def_of(entry));
    // The kind comes from the extras, not from the name's text, so a name merely spelled like a
    // built-in one is passed over.
    if (def.builtin == kind) return def;
  }
  return std::nullopt;
}

// Four cases follow from whether the name exists and whether a text is given: nothing to do,
// define, delete or update.
std::expected<RecalcOutcome, ModelError> Workbook::set_sheet_builtin_name(
    SheetId sheet, BuiltinName kind, std::optional<std::string_view> formula_text) {
  std::optional<NameDef> existing = sheet_builtin_name(sheet, kind);
  if (!existing && !formula_text) return RecalcOutcome{};
  if (!existing) {
    return define_name(NameDef{builtin_name_text(kind), sheet,
                               std::string(without_equals(*formula_text)), std::nullopt, false,
                               kind});
  }
  if (!formula_text) {
    auto deleted = delete_name(existing->name, sheet);
    if (!deleted) return std::unexpected(deleted.error());
    return std::move(deleted->outcome);
  }
  // Starting from the existing definition keeps its spelling, comment and hidden flag; only the
  // formula changes.
  NameDef updated = *existing;
  updated.refers_to = std::string(without_equals(*formula_text));
  return update_name(existing->name, sheet, updated);
}

std::vector<std::pair<NameKey, NameExtras>> copy_local_name_metadata(const NameExtrasMap& extras,
                                                                     SheetId source, SheetId copy) {
  // The copies are returned rather than inserted, since adding to the map during the walk could
  // disturb it.
  std::vector<std::pair<NameKey, NameExtras>> copied;
  for (const auto& [key, entry] : extras) {
    if (key.scope == source) copied.emplace_back(NameKey{key.lower_name, copy}, entry);
  }
  return copied;
}

void retain_name_metadata(NameExtrasMap& extras, const NameKeySet& kept) {
  std::erase_if(extras, [&](const auto& entry) { return !kept.contains(entry.first); });
}

std::vector<formula::NameDefinition> name_definitions_from_records(
    const std::vector<NameDef>& defs) {
  std::vector<formula::NameDefinition> definitions;
  definitions.reserve(defs.size());
  for (const NameDef& def : defs) {
    definitions.push_back({def.name, def.sheet, std::string(without_equals(def.refers_to))});
  }
  return definitions;
}

std::expected<RecalcOutcome, ModelError> Workbook::restore_names(const std::vector<NameDef>& defs) {
  auto outcome = engine.set_defined_names(name_definitions_from_records(defs));
  if (!outcome) return fail(outcome.error());
  // Cleared only after the engine took the whole list; names absent from it would otherwise keep
  // their old records.
  name_extras.clear();
  for (const NameDef& def : defs)
    set_name_extras(name_extras, def);
  return std::move(*outcome);
}

// The engine must already hold the copied sheet's names when this runs: records are copied first,
// and the pass below drops the ones whose name and scope the engine lacks.
void Workbook::sync_name_extras(std::optional<std::pair<SheetId, SheetId>> copy) {
  if (copy) {
    for (auto& [key, extras] : copy_local_name_metadata(name_extras, copy->first, copy->second))
      name_extras[std::move(key)] = std::move(extras);
  }
  NameKeySet live;
  for (const formula::NameEntry& entry : engine.defined_names()) {
    live.insert(name_key(entry.name, entry.scope));
  }
  retain_name_metadata(name_extras, live);
}

std::vector<SheetRect> Workbook::defined_name_areas(std::string_view name,
                                                    std::optional<SheetId> scope) const {
  std::vector<SheetRect> areas;
  const formula::NameEntry* entry = nullptr;
  for (const formula::NameEntry& candidate : engine.defined_names()) {
    if (candidate.scope == scope && platform::eq_ignore_case(candidate.name, name)) {
      entry = &candidate;
      break;
    }
  }
  // An unknown name and one without a parsed expression both give an empty list.
  if (!entry || !entry->expr) return areas;
  std::vector<SheetId> order = engine.sheet_order();
  // A reference without a sheet is taken to lie on the name's own sheet, or on the first sheet for
  // a workbook-wide name.
  const SheetId default_sheet = scope ? *scope : order.empty() ? 0 : order.front();
  std::vector<const formula::Expr*> pieces;
  const auto* call = std::get_if<formula::Expr::Call>(&entry->expr->node);
  if (call && call->name == "_XLUNION") {
    for (const formula::Expr& arg : call->args)
      pieces.push_back(&arg);
  } else {
    // A union written with commas, (A1:B2,C3), is a tree of union operators: its leaves in
    // order. The parser bounds the tree's depth, and the walk keeps its own stack.
    std::vector<const formula::Expr*> pending = {entry->expr.get()};
    while (!pending.empty()) {
      const formula::Expr* node = pending.back();
      pending.pop_back();
      const auto* binary = std::get_if<formula::Expr::Binary>(&node->node);
      if (binary && binary->op == formula::BinaryOp::Union) {
        // The right side is pushed first so that the left is popped first: ((A1,B2),C3) yields A1,
        // B2, C3.
        pending.push_back(&*binary->right);
        pending.push_back(&*binary->left);
      } else {
        pieces.push_back(node);
      }
    }
  }
  for (const formula::Expr* piece : pieces) {
    const auto* ref = std::get_if<formula::RangeRef>(&piece->node);
    // Pieces that are no reference, that span several sheets or that name an unknown sheet are
    // left out without an error, so the result can be shorter than the union.
    if (!ref || ref->last_sheet) continue;
    std::optional<SheetId> sheet = ref->sheet ? engine.find_sheet(*ref->sheet) : default_sheet;
    if (!sheet) continue;
    SheetRect rect{*sheet, 0, 0, 0, 0};
    std::visit(
        [&](const auto& range) {
          using R = std::decay_t<decltype(range)>;
          if constexpr (std::is_same_v<R, formula::CellAddress>) {
            rect = {*sheet, range.row, range.col, range.row, range.col};
          } else if constexpr (std::is_same_v<R, formula::Area>) {
            rect = {*sheet, range.start.row, range.start.col, range.end.row, range.end.col};
          } else if constexpr (std::is_same_v<R, formula::Columns>) {
            // Whole columns 1 to 2 become the rectangle from row 0 to kLastRow over those columns;
            // whole rows below do the same across the columns.
            rect = {*sheet, 0, range.first, kLastRow, range.last};
          } else {
            rect = {*sheet, range.first, 0, range.last, kLastCol};
          }
        },
        ref->range);
    areas.push_back(rect);
  }
  return areas;
}

}  // namespace norva::model
