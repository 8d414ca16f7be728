#pragma once
// Import warnings: content a reader drops or approximates is reported, not fatal. A reader builds
// a PendingWarning (a key and its parameters), the report renders it through the key's English
// template and groups warnings by their rendered text, counting repeats. A warning about a cell
// groups with the others of its key on its sheet, whatever the cell, and its entry lists the first
// few cells: a file of a million such cells reports one entry, not a million.

#include <charconv>
#include <concepts>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace norva::ooxml {

struct WarningParam {
  std::string_view name;  // static text
  std::string value;
};

struct PendingWarning {
  std::string_view key;  // static text, a key of warning_templates
  std::vector<WarningParam> params;
};

inline PendingWarning warning(std::string_view key) { return PendingWarning{key, {}}; }
// Adds a parameter and hands the warning back, so that calls chain.
PendingWarning&& warn_arg(PendingWarning&& pending, std::string_view name, std::string value);
PendingWarning& warn_arg(PendingWarning& pending, std::string_view name, std::string value);
// A parameter given as a number, stored as its decimal text.
template <class Pending, class Number>
  requires std::integral<Number>
Pending&& warn_arg_display(Pending&& pending, std::string_view name, Number value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  warn_arg(pending, name, std::string(digits, end));
  return std::forward<Pending>(pending);
}

struct ImportWarning {
  std::string code;
  std::map<std::string, std::string> params;  // ordered by name
  std::string text;
  std::uint64_t count = 1;
  friend bool operator==(const ImportWarning&, const ImportWarning&) = default;
};

// How many cells an entry of cell warnings names; the count tells the rest.
inline constexpr std::size_t kListedWarningCells = 5;

struct ImportReport {
  // Every rendered text in the order raised, but for a group's warnings past its first few,
  // which are counted without a text.
  std::vector<std::string> texts;
  std::vector<ImportWarning> warnings;  // grouped, in first-seen order
  std::unordered_map<std::string, std::size_t> index;
  struct CellGroup {
    std::size_t position = 0;    // of the entry in warnings
    std::size_t first_text = 0;  // the length of its first warning's text
    std::size_t listed = 1;      // cells named in its "cells" parameter
    std::size_t texts = 1;       // of its warnings in texts
    bool more = false;           // it has cells past those
  };
  // Of each key and sheet with a cell warning.
  std::unordered_map<std::string, CellGroup> cell_groups;
};

struct WarningTemplate {
  std::string_view key;
  std::string_view text;
};
// Every key a reader raises with its English template; "{name}" marks a parameter.
std::span<const WarningTemplate> warning_templates();

// The key's template with its placeholders filled; an unknown key renders as itself, a
// placeholder without its parameter stays as written.
std::string render_warning(const PendingWarning& pending);
void push_warning(ImportReport& report, PendingWarning pending);
void push_pending_warnings(ImportReport& report, std::vector<PendingWarning> pending);
// The chart part reader's message for the first chart whose caches went past the import's budget.
inline constexpr std::string_view kChartCachesDroppedMessage =
    "chart value caches dropped: the file's caches hold too many values";
// The warning for one message of the chart part reader.
PendingWarning chart_message_warning(std::string_view message, std::string_view part);

// The JSON object of one grouped warning: "code", "params", "text", "count" in this order.
void append_import_warning_json(std::string& out, const ImportWarning& warning);

}  // namespace norva::ooxml
