/*
 * Reads a workbook file's defined names into the model. Each entry passes the skip checks, takes
 * its scope from the sheet positions, and has its formula cleaned in three steps: sheet prefixes
 * before #REF! are dropped, _xlfn prefixes are stripped, and renamed sheets are followed. The
 * sheet names cut off in the first step come back through an output vector and decide whether the
 * file's own wording is returned beside the model's. A name that cannot be placed or defined
 * becomes a warning, and the loop goes on.
 */
#include <algorithm>
#include <string>

#include "norva/engine_formula/parser.hpp"
#include "norva/fmt_ooxml/xlfn.hpp"
#include "norva/model_sheet/annotation_helpers.hpp"

#include "norva/platform/unicode.hpp"
#include "norva/xlsx/names.hpp"

namespace norva::xlsx {

namespace {

bool is_name_char(char32_t c) {
  return c == '_' || c == '.' || platform::is_alphabetic(c) || platform::is_numeric(c);
}

// Where the sheet prefix before the "!" at `bang` begins, never before `floor`.
std::size_t prefix_start(std::string_view text, std::size_t floor, std::size_t bang) {
  if (bang > floor && text[bang - 1] == '\'') {
    // The test against floor also keeps bang - 2 from wrapping below zero when the quote is the
    // first character.
    const std::size_t open = bang - 1 > floor ? text.rfind('\'', bang - 2) : std::string_view::npos;
    return open == std::string_view::npos || open < floor ? floor : open;
  }
  // Walks forward by whole UTF-8 scalars, moving run past each character that cannot be in a name.
  // In "A1+Data!#REF!" the "+" sets run to 3, so the prefix is "Data".
  std::size_t run = floor;
  for (std::size_t at = floor; at < bang;) {
    const platform::Utf8Step step = platform::next_scalar(text, at);
    at += step.length;
    if (!is_name_char(step.scalar)) run = at;
  }
  return run;
}

// 'It''s' is the sheet It's; an unquoted prefix is the name itself.
std::string unquoted_sheet(std::string_view prefix) {
  if (prefix.size() < 2 || prefix.front() != '\'' || prefix.back() != '\'') return std::string(prefix);
  std::string name;
  const std::string_view inner = prefix.substr(1, prefix.size() - 2);
  for (std::size_t at = 0; at < inner.size(); ++at) {
    name.push_back(inner[at]);
    if (inner[at] == '\'' && at + 1 < inner.size() && inner[at + 1] == '\'') ++at;
  }
  return name;
}

}  // namespace

std::string drop_ref_sheet_prefixes(std::string_view text, std::vector<std::string>* sheets) {
  constexpr std::string_view kRef = "!#REF!";
  std::string out;
  std::size_t copied = 0;
  std::size_t at = text.find(kRef);
  while (at != std::string_view::npos) {
    // Passing copied as the floor keeps a prefix from reaching back into text already written out.
    // "SUM(Data!#REF!,1)" becomes "SUM(#REF!,1)" and reports "Data".
    const std::size_t start = prefix_start(text, copied, at);
    out.append(text.substr(copied, start - copied));
    if (sheets) sheets->push_back(unquoted_sheet(text.substr(start, at - start)));
    out.append("#REF!");
    copied = at + kRef.size();
    at = text.find(kRef, copied);
  }
  out.append(text.substr(copied));
  return out;
}

namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// The definition text with references to renamed sheets following them.
std::string renamed_formula(std::string text, const std::vector<SheetRename>& renames) {
  if (renames.empty()) return text;
  auto parsed = formula::parse_formula(text);
  // The text is printed anew from the parse just when a rename applied; otherwise the wording
  // stays as it came in.
  if (!parsed || !apply_sheet_renames(*parsed, renames)) return text;
  return formula::name_formula_text(*parsed);
}

}  // namespace

std::vector<NameFileText> read_defined_names(
    model::Workbook& workbook, const std::vector<DefinedNameEntry>& entries,
    const std::vector<std::optional<formula::SheetId>>& positions,
    const std::vector<SheetRename>& renames, const std::set<std::string>& slicer_caches,
    ooxml::ImportReport& report) {
  std::vector<NameFileText> file_texts;
  for (const DefinedNameEntry& entry : entries) {
    const std::string lower = ascii_lower(entry.name);
    if (lower == "_xlnm._filterdatabase" || lower.starts_with("_xlfn.")) continue;
    // The lookup uses the lowered name, so slicer_caches must hold lower-case names. A
    // sheet-scoped name is kept even if it matches.
    if (!entry.local_sheet_id && slicer_caches.contains(lower)) continue;
    model::NameDef def;
    if (entry.local_sheet_id) {
      const std::uint64_t position = *entry.local_sheet_id;
      // local_sheet_id is an index into positions, and an empty slot there means that sheet has no
      // id in the model.
      if (position >= positions.size() || !positions[position]) {
        ooxml::push_warning(report, ooxml::warn_arg(ooxml::warning("xlsx.name.sheetMissing"),
                                                    "name", entry.name));
        continue;
      }
      def.sheet = positions[position];
    }
    if (auto builtin = model::parse_xlnm_builtin_name(entry.name)) {
      def.builtin = builtin;
      // Six is the length of "_xlnm.", and substr throws if the text is shorter than that.
      def.name = model::builtin_name_text(*builtin).substr(6);
    } else {
      def.name = entry.name;
    }
    const std::string_view file_text = trim(entry.formula);
    std::vector<std::string> ref_sheets;
    // ref_sheets is filled as a side effect of this expression, so it must be read after it.
    def.refers_to = renamed_formula(
        ooxml::strip_xlfn_prefixes(drop_ref_sheet_prefixes(file_text, &ref_sheets)).take(), renames);
    def.comment = entry.comment;
    def.hidden = entry.hidden;
    auto defined = workbook.define_name(def);
    // A #REF! with no sheet before its "!" reports an empty name, and one of those is enough to
    // keep the file text out of the result.
    const bool named_sheets =
        !ref_sheets.empty() && std::ranges::none_of(ref_sheets, &std::string::empty);
    if (defined && named_sheets) {
      file_texts.push_back(NameFileText{def.sheet, def.name, def.refers_to, std::string(file_text),
                                        std::move(ref_sheets)});
    }
    if (!defined) {
      ooxml::PendingWarning warning = ooxml::warning("xlsx.name.dropped");
      ooxml::warn_arg(warning, "name", entry.name);
      ooxml::warn_arg(warning, "formula", entry.formula);
      ooxml::warn_arg(warning, "error", defined.error().message());
      ooxml::push_warning(report, std::move(warning));
    }
  }
  return file_texts;
}

}  // namespace norva::xlsx
