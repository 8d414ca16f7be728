#include "norva/model_sheet/names.hpp"

#include <array>
#include <functional>

#include "norva/platform/unicode.hpp"

namespace norva::model {

std::string builtin_name_text(BuiltinName kind) {
  static constexpr std::array<std::string_view, 6> texts{
      "Print_Area", "Print_Titles", "Criteria", "Extract", "Consolidate_Area", "Sheet_Title"};
  return "_xlnm." + std::string(texts[static_cast<std::size_t>(kind)]);
}

std::size_t NameKeyHash::operator()(const NameKey& key) const {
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
