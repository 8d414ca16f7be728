#pragma once
// Helpers that annotation commands, defined names and the file formats share: built-in name
// texts, date-grouping names, person and mention identifiers, hyperlink target texts and the
// checks of notes and threads. Identifiers the file formats want as GUIDs are derived from text
// by `guid_from_text_hash`, so the same input always gives the same identifier.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "norva/model_sheet/annotations.hpp"
#include "norva/model_sheet/error.hpp"
#include "norva/model_sheet/names.hpp"
#include "norva/model_sheet/workbook.hpp"
#include "norva/platform/hash.hpp"

namespace norva::model {

// "_xlnm." and one of the six own texts, both in any ASCII case.
std::optional<BuiltinName> parse_xlnm_builtin_name(std::string_view text);

// Exactly the lower-case unit name.
std::optional<DateGroupBy> date_group_by_from_xlsx_name(std::string_view text);

// "{XXXXXXXX-XXXX-4XXX-8XXX-XXXXXXXXXXXX}" from two FNV-1a 64-bit hashes of the UTF-8 bytes.
std::string guid_from_text_hash(std::string_view text);
// A new person has no id of its own: it is known by the id derived from its name.
Person new_person_record(std::string_view name, std::string_view initials);
// The id, or for a record that came without one the id derived from "person:" + name.
std::string person_id_text(const Person& person);

// "@" + a person's exact name, not followed by a letter or digit; longer names are tried first.
// A mention keeps the id of an existing one with the same start and person.
std::vector<Mention> find_mentions(std::string_view text, std::span<const Person> persons,
                                   std::span<const Mention> existing);

// The URL of a target ("mailto:" with a percent-encoded subject for e-mail); none for a location.
std::optional<std::string> link_target_url_text(const LinkTarget& target);
// "mailto:" texts are e-mail targets; every other text is a URL.
LinkTarget parse_link_target(std::string_view url);

// One leading "=" of the formula is dropped.
NameDef new_name_def(std::string_view name, std::optional<formula::SheetId> scope,
                     std::string_view formula_text);

// The target of a cell whose formula is a HYPERLINK call: its first argument evaluated at the
// cell, a number as its shortest plain text, a non-empty text as itself; none otherwise.
std::optional<std::string> hyperlink_formula_target(const Workbook& workbook, const CellRef& cell);

}  // namespace norva::model
