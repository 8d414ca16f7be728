/*
 * Converts sheet and workbook protection between XML attributes and the model, in both directions.
 * The sheet flags are driven by one table that names each attribute, its field and its default, so
 * reading and writing cannot drift apart. Password attributes go through a shared pair of
 * functions; a prefix tells the workbook's spelling from the sheet's. Readers take a lookup
 * function instead of a tag, and writers return a list of attributes.
 */
#include "norva/xlsx/protection.hpp"

#include <array>
#include <charconv>
#include <fmt/format.h>

#include "norva/fmt_ooxml/xml_read.hpp"

namespace norva::xlsx {

namespace {

using model::SheetProtection;

// The pointer to member lets one loop read or write every flag. The default is the value a missing
// attribute stands for, and differs between flags.
struct SheetFlag {
  std::string_view name;
  bool SheetProtection::*field;
  bool file_default;
};

// In the order the attributes are written; `selectUnlockedCells` comes last in the file.
constexpr std::array<SheetFlag, 16> kSheetFlags = {{
    {"sheet", &SheetProtection::sheet, false},
    {"objects", &SheetProtection::objects, false},
    {"scenarios", &SheetProtection::scenarios, false},
    {"formatCells", &SheetProtection::format_cells, true},
    {"formatColumns", &SheetProtection::format_columns, true},
    {"formatRows", &SheetProtection::format_rows, true},
    {"insertColumns", &SheetProtection::insert_columns, true},
    {"insertRows", &SheetProtection::insert_rows, true},
    {"insertHyperlinks", &SheetProtection::insert_hyperlinks, true},
    {"deleteColumns", &SheetProtection::delete_columns, true},
    {"deleteRows", &SheetProtection::delete_rows, true},
    {"selectLockedCells", &SheetProtection::select_locked_cells, false},
    {"sort", &SheetProtection::sort, true},
    {"autoFilter", &SheetProtection::auto_filter, true},
    {"pivotTables", &SheetProtection::pivot_tables, true},
    {"selectUnlockedCells", &SheetProtection::select_unlocked_cells, false},
}};

// An optional "+", then hexadecimal digits of either case, at most FFFF; 0 is no hash.
std::optional<std::uint16_t> parse_legacy_hash(std::string_view text) {
  // Only the whitespace of XML is trimmed. The early return for blank text keeps the length
  // computed below from starting at npos.
  constexpr std::string_view kSpace = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(kSpace) - first + 1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // A lone "+" is no hash.
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(digit);
    // Testing after every digit keeps the value small enough that the next multiplication cannot
    // overflow, however long the text is. Leading zeros do no harm: "0001A" gives 26.
    if (value > 0xFFFF) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

// Joins prefix and base in camel case: "workbook" and "password" give "workbookPassword". With a
// prefix the base must not be empty, since its first character is read.
std::string protection_attr_name(std::string_view prefix, std::string_view base) {
  if (prefix.empty()) return std::string(base);
  std::string name(prefix);
  name.push_back(static_cast<char>(base.front() >= 'a' && base.front() <= 'z'
                                       ? base.front() - 'a' + 'A'
                                       : base.front()));
  name.append(base.substr(1));
  return name;
}

// The legacy hash and the newer hashed form are read independently, and a file may carry both.
model::Password read_protection_attrs(const AttrLookup& attr, std::string_view prefix) {
  model::Password password;
  if (auto legacy = attr(protection_attr_name(prefix, "password")))
    password.legacy = parse_legacy_hash(*legacy);
  auto algorithm = attr(protection_attr_name(prefix, "algorithmName"));
  auto hash = attr(protection_attr_name(prefix, "hashValue"));
  auto salt = attr(protection_attr_name(prefix, "saltValue"));
  // The hashed form is all or nothing. The salt may be empty but must be there, while a missing or
  // unreadable spin count becomes 0.
  if (algorithm && hash && !hash->empty() && salt) {
    std::uint32_t spin = 0;
    if (auto count = attr(protection_attr_name(prefix, "spinCount")))
      spin = ooxml::parse_u32(*count).value_or(0);
    password.hashed =
        model::HashedPassword{std::string(*algorithm), std::string(*hash), std::string(*salt), spin};
  }
  return password;
}

AttrList write_protection_attrs(const model::Password& password, std::string_view prefix) {
  AttrList attrs;
  // Padded to four capital digits, so 0x1A is written as "001A".
  if (password.legacy)
    attrs.emplace_back(protection_attr_name(prefix, "password"), fmt::format("{:04X}", *password.legacy));
  if (password.hashed) {
    const model::HashedPassword& hashed = *password.hashed;
    attrs.emplace_back(protection_attr_name(prefix, "algorithmName"), hashed.algorithm_name);
    attrs.emplace_back(protection_attr_name(prefix, "hashValue"), hashed.hash_value);
    attrs.emplace_back(protection_attr_name(prefix, "saltValue"), hashed.salt_value);
    attrs.emplace_back(protection_attr_name(prefix, "spinCount"), std::to_string(hashed.spin_count));
  }
  return attrs;
}

model::SheetProtection read_sheet_protection(const AttrLookup& attr) {
  SheetProtection record;
  for (const SheetFlag& flag : kSheetFlags) {
    std::optional<bool> value;
    // Text that is not a boolean leaves the value empty and so falls back to the default, as a
    // missing attribute does.
    if (auto text = attr(flag.name)) value = ooxml::attr_bool(*text);
    record.*flag.field = value.value_or(flag.file_default);
  }
  record.password = read_protection_attrs(attr, "");
  return record;
}

AttrList sheet_protection_attrs(const model::SheetProtection& record) {
  AttrList attrs = write_protection_attrs(record.password, "");
  for (const SheetFlag& flag : kSheetFlags) {
    // Only departures from the default are written; read_sheet_protection restores the rest from
    // the same table.
    if (record.*flag.field != flag.file_default)
      attrs.emplace_back(std::string(flag.name), record.*flag.field ? "1" : "0");
  }
  return attrs;
}

// An element that neither locks anything nor sets a password yields no record, the same as a
// workbook without the element.
std::optional<model::WorkbookProtection> read_workbook_protection(const AttrLookup& attr) {
  model::WorkbookProtection record;
  auto flag = [&](std::string_view name) {
    auto text = attr(name);
    return text && ooxml::attr_bool(*text).value_or(false);
  };
  record.lock_structure = flag("lockStructure");
  record.lock_windows = flag("lockWindows");
  record.password = read_protection_attrs(attr, "workbook");
  if (!record.lock_structure && !record.lock_windows && !record.password.is_set())
    return std::nullopt;
  return record;
}

// Both locks are off when missing, so only those that are set are written.
AttrList workbook_protection_attrs(const model::WorkbookProtection& record) {
  AttrList attrs = write_protection_attrs(record.password, "workbook");
  if (record.lock_structure) attrs.emplace_back("lockStructure", "1");
  if (record.lock_windows) attrs.emplace_back("lockWindows", "1");
  return attrs;
}

}  // namespace norva::xlsx
