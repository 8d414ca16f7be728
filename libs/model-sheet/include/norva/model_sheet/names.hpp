#pragma once
// Defined names as the workbook keeps them: the engine holds text, scope and formula; the model
// adds a comment, a hidden flag and the built-in kind in its extras map.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "norva/engine_formula/engine.hpp"
#include "norva/engine_formula/graph.hpp"

namespace norva::model {

enum class BuiltinName : std::uint8_t {
  PrintArea,
  PrintTitles,
  Criteria,
  Extract,
  ConsolidateArea,
  SheetTitle,
};

// "_xlnm." followed by the kind's own text ("_xlnm.Print_Area", ...).
std::string builtin_name_text(BuiltinName kind);

// One defined name as the model exchanges it.
struct NameDef {
  std::string name;
  std::optional<formula::SheetId> sheet;  // none: workbook scope
  std::string refers_to;                  // a leading "=" is optional on input
  std::optional<std::string> comment;
  bool hidden = false;
  std::optional<BuiltinName> builtin;
  friend bool operator==(const NameDef&, const NameDef&) = default;
};

struct NameExtras {
  std::optional<std::string> comment;  // never empty
  bool hidden = false;
  std::optional<BuiltinName> builtin;
  friend bool operator==(const NameExtras&, const NameExtras&) = default;
};

// The name lower-cased and its scope.
struct NameKey {
  std::string lower_name;
  std::optional<formula::SheetId> scope;
  friend bool operator==(const NameKey&, const NameKey&) = default;
};
struct NameKeyHash {
  std::size_t operator()(const NameKey& key) const;
};
using NameExtrasMap = std::unordered_map<NameKey, NameExtras, NameKeyHash>;

NameKey name_key(std::string_view name, std::optional<formula::SheetId> scope);
// Stores the def's extras, or removes the key when all are default (an empty comment is none).
void set_name_extras(NameExtrasMap& extras, const NameDef& def);
// The def with its extras filled in from the map (defaults when it has no entry).
NameDef with_name_extras(const NameExtrasMap& extras, NameDef def);

using NameKeySet = std::unordered_set<NameKey, NameKeyHash>;
// Every entry scoped to `source`, scoped to `copy` instead.
std::vector<std::pair<NameKey, NameExtras>> copy_local_name_metadata(const NameExtrasMap& extras,
                                                                     formula::SheetId source,
                                                                     formula::SheetId copy);
// Drops the entries whose key is not kept.
void retain_name_metadata(NameExtrasMap& extras, const NameKeySet& kept);
// (name, scope, formula text without "=") per def, for the engine's name table.
std::vector<formula::NameDefinition> name_definitions_from_records(
    const std::vector<NameDef>& defs);

}  // namespace norva::model
