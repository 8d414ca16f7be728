/*
 * Recognises built-in style names, checks and stores the workbook's custom table styles, and
 * carries style renames into the tables. Built-in names are recognised by prefix, word and number.
 * set_table_styles does not touch any table, while apply_table_style_renames judges names by the
 * styles already stored, so new styles have to be set before the renames are applied. Changed
 * tables go back through set_sheet_tables and so meet all its checks again.
 */
#include "norva/model_sheet/table_styles.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <charconv>

#include "norva/model_sheet/table_list.hpp"
#include "norva/platform/ascii.hpp"

namespace norva::model {

namespace {

// Indexed by the element's type number and used for error texts. The limit for unstriped elements
// below depends on the same order.
constexpr std::array<std::string_view, 9> element_names{
    "WholeTable",     "HeaderRow",       "TotalRow",          "FirstColumn",       "LastColumn",
    "FirstRowStripe", "SecondRowStripe", "FirstColumnStripe", "SecondColumnStripe"};
// Whole table, header and total rows and the first and last columns have no stripes.
constexpr std::uint8_t last_unstriped_element = 4;
constexpr std::uint32_t max_stripe_size = 9;
// Counted in bytes, so a name with characters outside ASCII reaches the limit with fewer
// characters.
constexpr std::size_t max_style_name_bytes = 255;

// The result is a view into the given text and must not outlive it. Text made up of whitespace
// alone gives an empty view.
std::string_view trim_space(std::string_view text) {
  constexpr std::string_view space = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

ModelError invalid_table(std::string text) {
  return ModelError::with_text(ModelErrorKind::InvalidTable, std::move(text));
}

}  // namespace

// Returns the number of a built-in style, or nothing if the name is not one. Case matters here.
// After prefix and word, "7" and "+7" give 7, while "07", "7x" and an empty rest give nothing.
std::optional<std::uint32_t> parse_builtin_style_name(std::string_view name,
                                                      std::string_view prefix,
                                                      std::span<const StyleKind> kinds) {
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  for (const StyleKind& kind : kinds) {
    // The first kind whose word fits decides; if its number is bad, no later kind is tried.
    if (!name.starts_with(kind.word)) continue;
    std::string_view digits = name.substr(kind.word.size());
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || digits.front() == '0') return std::nullopt;
    std::uint32_t number = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The error code catches a number too large for 32 bits, and the end pointer catches
    // characters left over after the digits.
    if (result.ec != std::errc{} || result.ptr != digits.data() + digits.size())
      return std::nullopt;
    if (number < 1 || number > kind.largest) return std::nullopt;
    return number;
  }
  return std::nullopt;
}

bool is_builtin_slicer_style(std::string_view name) {
  return parse_builtin_style_name(name, slicer_style_prefix, slicer_style_kinds).has_value();
}

// Stops at the first problem found. Custom styles are tested in order, each against the earlier
// ones, and the default style comes last because it may name any of them.
std::expected<void, ModelError> check_table_styles(const TableStyles& styles) {
  for (std::size_t style_idx = 0; style_idx < styles.custom.size(); ++style_idx) {
    const CustomTableStyle& style = styles.custom[style_idx];
    const std::string_view name = trim_space(style.name);
    if (name.empty() || name.size() > max_style_name_bytes) {
      return std::unexpected(invalid_table("a table style needs a name"));
    }
    // Names of built-in pivot styles are reserved too, not just those of table styles.
    if (parse_builtin_style_name(name, table_style_prefix, table_style_kinds) ||
        parse_builtin_style_name(name, pivot_style_prefix, pivot_style_kinds)) {
      return std::unexpected(invalid_table(fmt::format("{} is a built-in style", name)));
    }
    for (std::size_t earlier = 0; earlier < style_idx; ++earlier) {
      if (platform::ascii::iequals(styles.custom[earlier].name, name)) {
        return std::unexpected(invalid_table(fmt::format("duplicate table style {}", name)));
      }
    }
    for (std::size_t element_idx = 0; element_idx < style.elements.size(); ++element_idx) {
      const TableStyleElement& element = style.elements[element_idx];
      const std::string_view type_name =
          element.type < element_names.size() ? element_names[element.type] : "Unknown";
      for (std::size_t earlier = 0; earlier < element_idx; ++earlier) {
        if (style.elements[earlier].type == element.type) {
          return std::unexpected(
              invalid_table(fmt::format("{}: duplicate element {}", name, type_name)));
        }
      }
      // Types 0 to 4 must have size 1, the others may have 1 to 9: size 2 passes for type 5 and is
      // refused for type 0.
      const bool unstriped = element.type <= last_unstriped_element;
      if (element.size < 1 || element.size > max_stripe_size || (unstriped && element.size != 1)) {
        return std::unexpected(
            invalid_table(fmt::format("{}: invalid stripe size {}", name, element.size)));
      }
    }
  }
  if (styles.default_style) {
    const std::string& name = *styles.default_style;
    // A default has to be a built-in table style or one of the custom styles in the same set; a
    // built-in pivot style does not count.
    const bool known = parse_builtin_style_name(name, table_style_prefix, table_style_kinds) ||
                       std::ranges::any_of(styles.custom, [&](const CustomTableStyle& s) {
                         return platform::ascii::iequals(s.name, name);
                       });
    if (!known) {
      return std::unexpected(invalid_table(fmt::format("unknown default table style {}", name)));
    }
  }
  return {};
}

// A default style that is set makes this false even when it names the fallback.
bool workbook_part_is_default(const TableStyles& styles) {
  return styles.custom.empty() && !styles.default_style;
}

std::string default_table_style_name(const TableStyles& styles) {
  return styles.default_style.value_or(std::string(fallback_table_style));
}

// Styles that fail the check leave the stored ones unchanged.
std::expected<void, ModelError> set_table_styles(Workbook& workbook, TableStyles styles) {
  if (auto checked = check_table_styles(styles); !checked) return checked;
  workbook.table_styles = std::move(styles);
  return {};
}

// Returns the sheets whose tables changed, in sheet order. A style that is no longer known after
// the renames is replaced by the default, which is how tables leave a deleted style.
std::expected<std::vector<SheetId>, ModelError> apply_table_style_renames(
    Workbook& workbook, const std::vector<StyleRename>& renames) {
  const TableStyles& styles = workbook.table_styles;
  const std::string fallback = default_table_style_name(styles);
  auto known = [&](std::string_view name) {
    return parse_builtin_style_name(name, table_style_prefix, table_style_kinds) ||
           std::ranges::any_of(styles.custom, [&](const CustomTableStyle& s) {
             return platform::ascii::iequals(s.name, name);
           });
  };
  std::vector<SheetId> changed;
  for (SheetId sheet : workbook.engine.sheet_order()) {
    // Works on a copy, because set_sheet_tables takes a complete new list.
    std::vector<Table> tables = workbook.sheet_model(sheet).tables;
    bool touched = false;
    for (Table& table : tables) {
      // An empty style is kept as it is and does not fall back to the default.
      if (table.style.empty()) continue;
      const auto rename = std::ranges::find_if(renames, [&](const StyleRename& r) {
        return platform::ascii::iequals(r.from, table.style);
      });
      // Each table takes one rename at most: with A to B and B to C in the list, a table in style
      // A ends in B.
      if (rename != renames.end()) {
        table.style = rename->to;
        touched = true;
      }
      if (!known(table.style)) {
        table.style = fallback;
        touched = true;
      }
    }
    // Skipping untouched sheets spares them the checks and the rebuild of the engine's tables.
    if (!touched) continue;
    if (auto stored = set_sheet_tables(workbook, sheet, std::move(tables)); !stored) {
      return std::unexpected(stored.error());
    }
    changed.push_back(sheet);
  }
  return changed;
}

}  // namespace norva::model
