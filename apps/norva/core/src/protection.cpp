/*
 * Carries out the commands that protect, unprotect and restore protection on a sheet or on the
 * workbook, and lists the JSON fields of each. The protect and unprotect commands first check the
 * typed password against the stored one, then hand a finished record, or none, to set_sheet_record
 * or set_workbook_record. These two setters are the only places here that change the workbook.
 * Each copies the old record first and returns it as a restore command beside the patch, so the
 * restore commands run through the same setters without asking for a password.
 */
#include "norva/core/protection.hpp"

#include "keyed_fields.hpp"
#include "families.hpp"
#include "norva/core/document_requests.hpp"
#include "norva/model_sheet/password.hpp"
#include "norva/platform/base64.hpp"
#include "norva/platform/hash.hpp"

namespace norva::core {

namespace json = platform::json;

using namespace commands;

namespace {
using model::Password;
using model::SheetProtection;
using model::WorkbookProtection;

// The order of the fields is also their position in the array form, so moving one or putting a new
// one in the middle changes what existing arrays mean.
constexpr json::Struct kProtectSheet{
    "struct variant NorvaCommand::ProtectSheet",
    json::required("sheet", &ProtectSheet::sheet),
    json::required("options", &ProtectSheet::options),
    json::defaulted("password", &ProtectSheet::password),
    json::defaulted("salt", &ProtectSheet::salt)};
// The page names the password it replaces by key alone, so the array form keeps its positions.
constexpr json::Struct kProtectSheetKeyed{
    "struct variant NorvaCommand::ProtectSheet",
    json::defaulted("currentPassword", &ProtectSheet::current_password)};
// Without a password field the command still parses, and unprotect_sheet then tries the empty text
// as the password.
constexpr json::Struct kUnprotectSheet{"struct variant NorvaCommand::UnprotectSheet",
                                       json::required("sheet", &UnprotectSheet::sheet),
                                       json::defaulted("password", &UnprotectSheet::password)};
constexpr json::Struct kProtectWorkbook{
    "struct variant NorvaCommand::ProtectWorkbook",
    json::required("structure", &ProtectWorkbook::structure),
    json::defaulted("windows", &ProtectWorkbook::windows),
    json::defaulted("password", &ProtectWorkbook::password),
    json::defaulted("salt", &ProtectWorkbook::salt)};
constexpr json::Struct kProtectWorkbookKeyed{
    "struct variant NorvaCommand::ProtectWorkbook",
    json::defaulted("currentPassword", &ProtectWorkbook::current_password)};
constexpr json::Struct kUnprotectWorkbook{
    "struct variant NorvaCommand::UnprotectWorkbook",
    json::defaulted("password", &UnprotectWorkbook::password)};
// An absent protection is meaningful: it clears the record. That is what undoing the first
// protection of a sheet has to do.
constexpr json::Struct kRestoreSheetProtection{
    "struct variant NorvaCommand::RestoreSheetProtection",
    json::required("sheet", &RestoreSheetProtection::sheet),
    json::optional("protection", &RestoreSheetProtection::protection)};
constexpr json::Struct kRestoreWorkbookProtection{
    "struct variant NorvaCommand::RestoreWorkbookProtection",
    json::optional("protection", &RestoreWorkbookProtection::protection)};

CoreError wrong_password() {
  return CoreError(model::ModelError::plain(model::ModelErrorKind::WrongPassword));
}

// Whether the typed password opens a stored one; a hash asking for too many rounds never opens.
bool opens(const Password& stored, std::string_view typed) {
  // A verification that fails with an error counts the same as a wrong password, so callers have
  // one refusal to handle.
  auto verified = model::verify_protection_password(stored, typed);
  return verified && *verified;
}

// An empty password gives an unset Password and needs no salt, so no random bytes are drawn for
// it. Otherwise the salt comes from protection_salt, and its error is passed on unchanged.
CoreResult<Password> new_password(std::string_view password,
                                  const std::optional<std::string>& salt) {
  if (password.empty()) return Password{};
  auto bytes = protection_salt(salt ? std::optional<std::string_view>(*salt) : std::nullopt);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return model::hash_protection_password(password, *bytes);
}

// Stores the record, or clears it when record is empty, and builds the undo command. The callers
// check passwords beforehand; nothing here does, which is what lets a restore work without one.
CoreResult<CommandOutcome> set_sheet_record(ExecContext& ctx, SheetId sheet,
                                            std::optional<SheetProtection> record) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, sheet); !ok) return std::unexpected(ok.error());
  // The old record is copied by value before set_sheet_protection runs, because the stored pointer
  // leads into the workbook that is about to change. With no old record the undo command keeps
  // nullopt and clears the protection again.
  RestoreSheetProtection before{sheet, std::nullopt};
  if (const SheetProtection* stored = workbook.sheet_protection_record(sheet))
    before.protection = *stored;
  if (auto ok = workbook.set_sheet_protection(sheet, std::move(record)); !ok)
    return std::unexpected(CoreError(std::move(ok.error())));
  Patch patch;
  // Sheet protection has no patch field of its own here. The sheet list is sent afresh instead,
  // and it must be built after the change.
  patch.sheets = sheet_infos(workbook);
  return CommandOutcome{NorvaCommand{std::move(before)}, std::move(patch)};
}

// The counterpart of set_sheet_record for the workbook. The undo command takes its copy of the old
// protection before the new record is moved in.
CoreResult<CommandOutcome> set_workbook_record(ExecContext& ctx,
                                               std::optional<WorkbookProtection> record) {
  model::Workbook& workbook = ctx.workbook();
  RestoreWorkbookProtection before{workbook.protection};
  workbook.set_workbook_protection(std::move(record));
  Patch patch;
  const auto& now = workbook.protection;
  // The patch always carries a value, so a removed protection is sent as an explicit unlocked one
  // and not as a missing field. A record that locks neither structure nor windows is sent the same
  // way, although it stays stored in the workbook.
  patch.workbook_protection = now && (now->lock_structure || now->lock_windows)
                                  ? *now
                                  : WorkbookProtection{false, false, {}};
  return CommandOutcome{NorvaCommand{std::move(before)}, std::move(patch)};
}

// The checks run before anything is stored, so a refused command leaves the old record as it was.
// A stored record without a password can be replaced freely; one with a password needs
// current_password, and a missing one is tried as empty text.
CoreResult<CommandOutcome> protect_sheet(ExecContext& ctx, const ProtectSheet& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  // Re-protecting must not become a way to replace a password one does not know.
  if (const SheetProtection* stored = workbook.sheet_protection(c.sheet);
      stored != nullptr && stored->password.is_set() &&
      !opens(stored->password, c.current_password.value_or(""))) {
    return std::unexpected(wrong_password());
  }
  auto password = new_password(c.password, c.salt);
  if (!password) return std::unexpected(std::move(password.error()));
  SheetProtection record = c.options;
  // The options come from the command, so their sheet flag and password are overwritten. The
  // record is switched on whatever the options say, and it holds only the password hashed above.
  record.sheet = true;
  record.password = std::move(*password);
  return set_sheet_record(ctx, c.sheet, std::move(record));
}

CoreResult<CommandOutcome> unprotect_sheet(ExecContext& ctx, const UnprotectSheet& c) {
  model::Workbook& workbook = ctx.workbook();
  if (auto ok = require_sheet(workbook, c.sheet); !ok) return std::unexpected(ok.error());
  // Unlike protect_sheet, this does not ask is_set first: the verdict on a record without a
  // password is left to verify_protection_password. A sheet without protection skips the check.
  if (const SheetProtection* stored = workbook.sheet_protection(c.sheet);
      stored != nullptr && !opens(stored->password, c.password.value_or(""))) {
    return std::unexpected(wrong_password());
  }
  return set_sheet_record(ctx, c.sheet, std::nullopt);
}

// The password rule is that of protect_sheet. A command with structure and windows both false
// still stores a record, together with its new password, while the patch reports the workbook as
// unlocked.
CoreResult<CommandOutcome> protect_workbook(ExecContext& ctx, const ProtectWorkbook& c) {
  // This refers to the live protection and not to a copy, so it must not be read after
  // set_workbook_record has replaced it.
  const auto& stored = ctx.workbook().protection;
  if (stored && stored->password.is_set() &&
      !opens(stored->password, c.current_password.value_or(""))) {
    return std::unexpected(wrong_password());
  }
  auto password = new_password(c.password, c.salt);
  if (!password) return std::unexpected(std::move(password.error()));
  return set_workbook_record(ctx, WorkbookProtection{c.structure, c.windows, std::move(*password)});
}

CoreResult<CommandOutcome> unprotect_workbook(ExecContext& ctx, const UnprotectWorkbook& c) {
  const auto& stored = ctx.workbook().protection;
  // As in unprotect_sheet, a stored record is put to opens even if its password is unset, and a
  // workbook without a record passes.
  if (stored && !opens(stored->password, c.password.value_or(""))) {
    return std::unexpected(wrong_password());
  }
  return set_workbook_record(ctx, std::nullopt);
}

CoreResult<CommandOutcome> restore_sheet_protection(ExecContext& ctx,
                                                    const RestoreSheetProtection& c) {
  return set_sheet_record(ctx, c.sheet, c.protection);
}

CoreResult<CommandOutcome> restore_workbook_protection(ExecContext& ctx,
                                                       const RestoreWorkbookProtection& c) {
  return set_workbook_record(ctx, c.protection);
}

}  // namespace

NORVA_COMMAND_FIELDS_KEYED(ProtectSheet, kProtectSheet, kProtectSheetKeyed, current_password)
NORVA_COMMAND_FIELDS(UnprotectSheet, kUnprotectSheet)
NORVA_COMMAND_FIELDS_KEYED(ProtectWorkbook, kProtectWorkbook, kProtectWorkbookKeyed, current_password)
NORVA_COMMAND_FIELDS(UnprotectWorkbook, kUnprotectWorkbook)
NORVA_COMMAND_FIELDS(RestoreSheetProtection, kRestoreSheetProtection)
NORVA_COMMAND_FIELDS(RestoreWorkbookProtection, kRestoreWorkbookProtection)

CoreResult<platform::Bytes> protection_salt(std::optional<std::string_view> salt_text) {
  // A given salt is used only if it decodes to at least one byte. Text that is not valid base64,
  // or that decodes to nothing, is no error: fresh random bytes take its place.
  if (salt_text) {
    auto decoded = platform::base64_decode(*salt_text);
    if (decoded && !decoded->empty()) return std::move(*decoded);
  }
  auto fresh = platform::random_bytes(kProtectionSaltBytes);
  if (!fresh) {
    // Failing to get random bytes ends the command with an internal error, so no password is
    // hashed with a missing salt.
    return std::unexpected(CoreError::Internal{std::string(platform::message(fresh.error()))});
  }
  return std::move(*fresh);
}

CoreResult<CommandOutcome> Descriptor<ProtectSheet>::apply(ExecContext& ctx,
                                                           const ProtectSheet& command) {
  return protect_sheet(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<UnprotectSheet>::apply(ExecContext& ctx,
                                                             const UnprotectSheet& command) {
  return unprotect_sheet(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<ProtectWorkbook>::apply(ExecContext& ctx,
                                                              const ProtectWorkbook& command) {
  return protect_workbook(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<UnprotectWorkbook>::apply(ExecContext& ctx,
                                                                const UnprotectWorkbook& command) {
  return unprotect_workbook(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<RestoreSheetProtection>::apply(
    ExecContext& ctx, const RestoreSheetProtection& command) {
  return restore_sheet_protection(ctx, command);
}
CoreResult<CommandOutcome> Descriptor<RestoreWorkbookProtection>::apply(
    ExecContext& ctx, const RestoreWorkbookProtection& command) {
  return restore_workbook_protection(ctx, command);
}
// Restoring asks for no password, so this guard refuses it while the workbook holds a protection
// record. The mere presence of the record decides, even if it locks nothing;
// guards::structure_unlocked looks at lock_structure instead.
CoreResult<void> Descriptor<RestoreWorkbookProtection>::guard(const model::Workbook& workbook,
                                                              const RestoreWorkbookProtection&) {
  if (workbook.protection) {
    return std::unexpected(
        CoreError(model::ModelError::plain(model::ModelErrorKind::WorkbookProtected)));
  }
  return {};
}

}  // namespace norva::core
