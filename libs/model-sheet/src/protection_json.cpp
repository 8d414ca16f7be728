/*
 * Converts protection settings to and from JSON. Reading goes through the constexpr tables, which
 * tie each key to a struct member, while writing spells the same keys out by hand. A key therefore
 * appears in two places, and the two must agree or a written setting will not be read back.
 * Passwords sit as a nested object inside the sheet and workbook settings.
 */
#include "norva/model_sheet/protection_json.hpp"

namespace norva::platform::json {

namespace {

using model::HashedPassword;
using model::Password;
using model::SheetProtection;
using model::WorkbookProtection;

// All four parts are required, because a password cannot be checked against the hash without its
// algorithm, salt and spin count. The writer emits all four unconditionally to match.
constexpr Struct kHashedPassword{"struct HashedPassword",
                                 required("algorithmName", &HashedPassword::algorithm_name),
                                 required("hashValue", &HashedPassword::hash_value),
                                 required("saltValue", &HashedPassword::salt_value),
                                 required("spinCount", &HashedPassword::spin_count)};
// Neither form is required here, since the writer leaves out whichever is not set.
constexpr Struct kPassword{"struct Password", defaulted("legacy", &Password::legacy),
                           defaulted("hashed", &Password::hashed)};
// A new flag needs an entry here and a matching line in the SheetProtection writer; with only one
// of them the setting is lost on a round trip. The password is defaulted too, as its key may be
// missing.
constexpr Struct kSheetProtection{
    "struct SheetProtection",
    defaulted("sheet", &SheetProtection::sheet),
    defaulted("objects", &SheetProtection::objects),
    defaulted("scenarios", &SheetProtection::scenarios),
    defaulted("formatCells", &SheetProtection::format_cells),
    defaulted("formatColumns", &SheetProtection::format_columns),
    defaulted("formatRows", &SheetProtection::format_rows),
    defaulted("insertColumns", &SheetProtection::insert_columns),
    defaulted("insertRows", &SheetProtection::insert_rows),
    defaulted("insertHyperlinks", &SheetProtection::insert_hyperlinks),
    defaulted("deleteColumns", &SheetProtection::delete_columns),
    defaulted("deleteRows", &SheetProtection::delete_rows),
    defaulted("selectLockedCells", &SheetProtection::select_locked_cells),
    defaulted("selectUnlockedCells", &SheetProtection::select_unlocked_cells),
    defaulted("sort", &SheetProtection::sort),
    defaulted("autoFilter", &SheetProtection::auto_filter),
    defaulted("pivotTables", &SheetProtection::pivot_tables),
    defaulted("password", &SheetProtection::password)};
constexpr Struct kWorkbookProtection{
    "struct WorkbookProtection", defaulted("lockStructure", &WorkbookProtection::lock_structure),
    defaulted("lockWindows", &WorkbookProtection::lock_windows),
    defaulted("password", &WorkbookProtection::password)};

// Leaves the key out altogether when no password is set, instead of writing an empty object or
// null. Both settings writers share it, so they treat a missing password alike.
void member_password(Writer& out, const Password& password) {
  if (password.is_set()) out.member("password", password);
}

}  // namespace

Result<HashedPassword> Read<HashedPassword>::read(const Value& value) {
  return kHashedPassword.read(value);
}
Result<Password> Read<Password>::read(const Value& value) {
  return kPassword.read(value);
}
Result<SheetProtection> Read<SheetProtection>::read(const Value& value) {
  return kSheetProtection.read(value);
}
Result<WorkbookProtection> Read<WorkbookProtection>::read(const Value& value) {
  return kWorkbookProtection.read(value);
}

void Write<HashedPassword>::write(Writer& out, const HashedPassword& hashed) {
  out.begin_object();
  out.member("algorithmName", hashed.algorithm_name);
  out.member("hashValue", hashed.hash_value);
  out.member("saltValue", hashed.salt_value);
  out.member("spinCount", hashed.spin_count);
  out.end_object();
}

// The two forms are independent, so one, both or neither may appear; with neither the result is an
// empty object.
void Write<Password>::write(Writer& out, const Password& password) {
  out.begin_object();
  if (password.legacy) out.member("legacy", *password.legacy);
  if (password.hashed) out.member("hashed", *password.hashed);
  out.end_object();
}

// Flags are written whatever their value, so the output does not depend on the reader's defaults.
// Only the password is conditional, and it comes last.
void Write<SheetProtection>::write(Writer& out, const SheetProtection& p) {
  out.begin_object();
  out.member("sheet", p.sheet);
  out.member("objects", p.objects);
  out.member("scenarios", p.scenarios);
  out.member("formatCells", p.format_cells);
  out.member("formatColumns", p.format_columns);
  out.member("formatRows", p.format_rows);
  out.member("insertColumns", p.insert_columns);
  out.member("insertRows", p.insert_rows);
  out.member("insertHyperlinks", p.insert_hyperlinks);
  out.member("deleteColumns", p.delete_columns);
  out.member("deleteRows", p.delete_rows);
  out.member("selectLockedCells", p.select_locked_cells);
  out.member("selectUnlockedCells", p.select_unlocked_cells);
  out.member("sort", p.sort);
  out.member("autoFilter", p.auto_filter);
  out.member("pivotTables", p.pivot_tables);
  member_password(out, p.password);
  out.end_object();
}

// Follows the sheet form: both lock flags always, the password only when set.
void Write<WorkbookProtection>::write(Writer& out, const WorkbookProtection& p) {
  out.begin_object();
  out.member("lockStructure", p.lock_structure);
  out.member("lockWindows", p.lock_windows);
  member_password(out, p.password);
  out.end_object();
}

}  // namespace norva::platform::json
