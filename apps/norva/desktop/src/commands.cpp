#include "norva/desktop/commands.hpp"

#include <algorithm>
#include <cctype>
#include <memory>

#include "norva/common/connector_commands.hpp"
#include "norva/core/dispatch.hpp"
#include "norva/core/document_dispatch.hpp"
#include "norva/core/xlsx_save.hpp"
#include "norva/desktop/binding.hpp"
#include "norva/desktop/errors.hpp"
#include "norva/desktop/files.hpp"
#include "norva/desktop/mobile.hpp"
#include "norva/desktop/records.hpp"
#include "norva/desktop/smoke.hpp"
#include "norva/desktop/stores.hpp"
#include "norva/platform/json_read.hpp"
#include "norva/platform/process_memory.hpp"

namespace norva::desktop {
namespace {

template <class T>
using Read = std::expected<T, std::string>;

std::string argument_failure(std::string_view key, std::string_view command,
                             std::string_view detail) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(detail);
}

const json::Value* find_arg(const Call& call, std::string_view key) {
  return call.args.kind() == json::Kind::object ? call.args.find(key) : nullptr;
}

template <class T, class F>
Read<T> required(const Call& call, std::string_view key, F read) {
  const json::Value* value = find_arg(call, key);
  if (value == nullptr) {
    return std::unexpected(argument_failure(
        key, call.name,
        "command " + std::string(call.name) + " missing required key " + std::string(key)));
  }
  auto converted = read(*value);
  if (!converted)
    return std::unexpected(argument_failure(key, call.name, converted.error().message));
  return std::move(*converted);
}

template <class T>
Read<T> required(const Call& call, std::string_view key) {
  return required<T>(call, key, [](const json::Value& v) { return json::Read<T>::read(v); });
}

// Absent and null both read as none.
template <class T, class F>
Read<std::optional<T>> optional(const Call& call, std::string_view key, F read) {
  const json::Value* value = find_arg(call, key);
  if (value == nullptr || value->is_null()) return std::optional<T>{};
  auto converted = read(*value);
  if (!converted)
    return std::unexpected(argument_failure(key, call.name, converted.error().message));
  return std::optional<T>(std::move(*converted));
}

template <class T>
Read<std::optional<T>> optional(const Call& call, std::string_view key) {
  return optional<T>(call, key, [](const json::Value& v) { return json::Read<T>::read(v); });
}

const std::string kNull = "null";

template <class T>
Outcome failed(const T& error) {
  return std::unexpected(error.text());
}

Outcome ping(Shell&, const Call&) {
  return json_string(kPingReply);
}

// The page's request runs against the calling window's document; the reply text goes back as a
// string, which the page parses.
Outcome dispatch(Shell& shell, const Call& call) {
  auto request = required<std::string>(call, "request");
  if (!request) return std::unexpected(request.error());
  std::shared_ptr<DocEntry> e = shell.docs().entry_for_label(call.label);
  std::string reply;
  {
    std::lock_guard lock(e->document_mutex);
    reply = core::write_reply_json(e->document, *request);
  }
  // A file goes into the recent list once its document opened: one that fails to read is not
  // offered again.
  if (auto opened = update_file_binding(*e, *request, reply)) {
    (void)remember_recent_file(shell.session(), *opened);
  }
  return json_string(reply);
}

Outcome open_file_dialog_command(Shell& shell, const Call& call) {
  auto dialog = optional<DialogText>(call, "dialog", read_dialog_text);
  if (!dialog) return std::unexpected(dialog.error());
  auto opened = open_file_dialog(shell, call.label, *dialog);
  if (!opened) return failed(opened.error());
  return to_json(*opened);
}

Outcome save_file_command(Shell& shell, const Call& call) {
  SaveRequest request;
  auto suggested = required<std::string>(call, "suggestedName");
  if (!suggested) return std::unexpected(suggested.error());
  auto bytes = required<std::string>(call, "bytesBase64");
  if (!bytes) return std::unexpected(bytes.error());
  auto save_as = required<bool>(call, "saveAs");
  if (!save_as) return std::unexpected(save_as.error());
  auto dialog = optional<DialogText>(call, "dialog", read_dialog_text);
  if (!dialog) return std::unexpected(dialog.error());
  request = {std::move(*suggested), std::move(*bytes), *save_as, std::move(*dialog)};
  auto saved = save_file(shell, call.label, request);
  if (!saved) return failed(saved.error());
  return to_json(*saved);
}

// The core's refusal goes to the page as the core's error record, which it shows as it shows any
// failed request.
Outcome core_refusal(const core::ErrorReply& error) {
  std::string record;
  json::Writer writer(record);
  core::serialize_error_reply(error, writer);
  return std::unexpected(Failure::value(std::move(record)));
}

// A save whose bytes the shell takes from the window's document once it knows where they go: the
// dialog comes at once, and a big workbook's bytes never cross into the page and back. `request`
// is the core's "saveXlsx" or "saveCsv"; the name proposed and the bytes are taken after the
// requests the page sent before, the bytes once the dialog has answered. Answers the `SavedFile`,
// null when cancelled, or {path, name, "csv": true} when a workbook's dialog chose a CSV file:
// nothing is written then, and the page asks for the CSV options, whose "saveCsv" writes there.
// Once the target is known the window is told, so that it shows its wait while the file is written.
Outcome save_workbook(Shell& shell, const Call& call) {
  auto text = required<std::string>(call, "request");
  if (!text) return std::unexpected(text.error());
  auto save_as = required<bool>(call, "saveAs");
  if (!save_as) return std::unexpected(save_as.error());
  auto suggested = optional<std::string>(call, "suggestedName");
  if (!suggested) return std::unexpected(suggested.error());
  auto dialog = optional<DialogText>(call, "dialog", read_dialog_text);
  if (!dialog) return std::unexpected(dialog.error());
  auto request = core::request_from_json(*text);
  const bool workbook = request && std::holds_alternative<core::requests::SaveXlsx>(*request);
  if (!workbook && !(request && std::holds_alternative<core::requests::SaveCsv>(*request))) {
    return std::unexpected(
        argument_failure("request", call.name, "expected a saveXlsx or saveCsv request"));
  }
  if (!shell.host().is_open(call.label)) return std::unexpected(std::string("window not found"));
  std::string proposed;
  if (*suggested) {
    proposed = std::move(**suggested);
  } else {
    std::shared_ptr<DocEntry> e = shell.docs().entry_for_label(call.label);
    std::lock_guard lock(e->document_mutex);
    const core::DocumentWorkbook& book = e->document.document_workbook();
    proposed = workbook ? core::suggested_xlsx_name(book) : core::suggested_csv_name(book.file_name);
  }
  *call.rest = [&shell, label = call.label, kind = workbook ? SaveKind::workbook : SaveKind::csv,
                save_as = *save_as, proposed = std::move(proposed), texts = std::move(*dialog),
                request = std::move(*request)]() mutable -> Outcome {
    auto target = choose_save_target(shell, label, kind, save_as, std::move(proposed), texts);
    if (!target) return failed(target.error());
    if (!*target) return kNull;
    if (kind == SaveKind::workbook && (*target)->kind == SaveKind::csv) {
      shell.docs().entry_for_label(label)->set_csv_target((*target)->path);
      std::string out;
      json::Writer writer(out);
      writer.begin_object();
      writer.member("path", (*target)->path.string());
      writer.member("name", file_name_text((*target)->path));
      writer.member("csv", true);
      writer.end_object();
      return out;
    }
    // The window may have closed while its dialog was open: its document is gone with it.
    std::shared_ptr<DocEntry> e = shell.docs().lookup_entry(label);
    if (!e) return std::unexpected(std::string("window not found"));
    shell.host().emit(label, kSaveWritingEvent, "null");
    core::Outcome taken;
    {
      std::lock_guard lock(e->document_mutex);
      taken = core::dispatch_request(e->document, std::move(request));
    }
    e.reset();
    if (!taken) return core_refusal(taken.error());
    platform::Bytes bytes = std::move(std::get<core::responses::SavedReply>(*taken).bytes);
    std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    auto saved = write_saved_file(shell, label, **target, content);
    if (!saved) return failed(saved.error());
    return to_json(*saved);
  };
  return kNull;
}

Outcome export_file_command(Shell& shell, const Call& call) {
  auto suggested = required<std::string>(call, "suggestedName");
  if (!suggested) return std::unexpected(suggested.error());
  auto bytes = required<std::string>(call, "bytesBase64");
  if (!bytes) return std::unexpected(bytes.error());
  auto filter = required<std::string>(call, "filterName");
  if (!filter) return std::unexpected(filter.error());
  auto extension = required<std::string>(call, "extension");
  if (!extension) return std::unexpected(extension.error());
  // The extension goes into the dialog's filter and the file name: no dots, no separators.
  const bool plain = !extension->empty() && extension->size() <= kExportExtensionMax &&
                     std::ranges::all_of(*extension, [](unsigned char c) { return std::isalnum(c) != 0; });
  if (!plain) {
    return std::unexpected(argument_failure("extension", call.name, "expected letters and digits"));
  }
  auto saved = export_file(shell, call.label,
                           {std::move(*suggested), std::move(*bytes), std::move(*filter),
                            std::move(*extension)});
  if (!saved) return failed(saved.error());
  return to_json(*saved);
}

Outcome recent_list(Shell& shell, const Call&) {
  std::lock_guard lock(shell.session().mutex);
  auto list = load_recent_entries(shell.session().folder);
  if (!list) return failed(ShellError::store(list.error()));
  return to_json(*list);
}

Outcome recent_open_command(Shell& shell, const Call& call) {
  auto path = required<std::string>(call, "path");
  if (!path) return std::unexpected(path.error());
  auto opened = recent_open(shell, call.label, *path);
  if (!opened) return failed(opened.error());
  return to_json(*opened);
}

Outcome recovery_list(Shell& shell, const Call& call) {
  std::vector<std::string> others = shell.docs().recovery_ids_of_other_windows(call.label);
  std::expected<std::vector<RecoverySummary>, StoreError> listed;
  {
    std::lock_guard lock(shell.session().mutex);
    listed = list_recovery_files(shell.session().folder);
  }
  if (!listed) return failed(ShellError::store(listed.error()));
  std::erase_if(*listed, [&](const RecoverySummary& summary) {
    return std::find(others.begin(), others.end(), summary.id) != others.end();
  });
  return to_json(*listed);
}

Outcome recovery_get(Shell& shell, const Call& call) {
  auto id = required<std::string>(call, "id");
  if (!id) return std::unexpected(id.error());
  std::lock_guard lock(shell.session().mutex);
  auto entry = read_recovery_entry(shell.session().folder, *id);
  if (!entry) return failed(ShellError::store(entry.error()));
  return to_json(*entry);
}

Outcome recovery_put(Shell& shell, const Call& call) {
  auto entry = required<RecoveryEntry>(call, "entry", read_recovery_entry_value);
  if (!entry) return std::unexpected(entry.error());
  shell.docs().bind_recovery_id(entry->id, call.label);
  std::lock_guard lock(shell.session().mutex);
  if (auto written = write_recovery_entry(shell.session().folder, *entry); !written) {
    return failed(ShellError::store(written.error()));
  }
  return kNull;
}

// The window's recovery copy, taken from its document and written by the shell, so that the
// snapshot of a big workbook never crosses into the page and back. The copy is taken in the
// document's lane, after every request the page sent before it, and written off it, so that the
// next requests need not wait for the disk; nothing is written while the document is clean or
// still at `unlessRevision`, and then no snapshot is taken either.
Outcome recovery_store(Shell& shell, const Call& call) {
  auto id = required<std::string>(call, "id");
  if (!id) return std::unexpected(id.error());
  auto saved_at = required<double>(call, "savedAt");
  if (!saved_at) return std::unexpected(saved_at.error());
  auto unless = optional<std::uint64_t>(call, "unlessRevision");
  if (!unless) return std::unexpected(unless.error());
  auto file_name = common::validate_store_id(*id);
  if (!file_name) return failed(ShellError::store(file_name.error()));
  std::shared_ptr<DocEntry> e = shell.docs().entry_for_label(call.label);
  RecoveryStored stored;
  std::string text;
  {
    std::lock_guard lock(e->document_mutex);
    core::Document& doc = e->document;
    stored = {false, doc.revision(), doc.dirty(), doc.document_workbook().file_name};
    if (!stored.dirty || *unless == stored.revision) return to_json(stored);
    text = recovery_entry_json({*id, stored.name, *saved_at, stored.revision},
                               [&](json::Writer& writer) {
                                 core::kRecoveryTextWriter(writer, &doc.workbook());
                               });
  }
  shell.docs().bind_recovery_id(*id, call.label);
  *call.rest = [&shell, file_name = std::move(*file_name), text = std::move(text),
                stored]() mutable -> Outcome {
    std::expected<void, StoreError> written;
    {
      std::lock_guard lock(shell.session().mutex);
      written = common::write_store_file(shell.session().folder, file_name, text);
    }
    std::string().swap(text);
    if (!written) return failed(ShellError::store(written.error()));
    stored.written = true;
    return to_json(stored);
  };
  return kNull;
}

// Loads the stored recovery copy into the window's document as `restoreRecovery` does, read by the
// shell, so that the page never holds it. The reply is the request protocol's reply text, or null
// when there is no entry.
Outcome recovery_restore(Shell& shell, const Call& call) {
  auto id = required<std::string>(call, "id");
  if (!id) return std::unexpected(id.error());
  std::expected<std::optional<RecoveryEntry>, StoreError> entry;
  {
    std::lock_guard lock(shell.session().mutex);
    entry = read_recovery_entry(shell.session().folder, *id);
  }
  if (!entry) return failed(ShellError::store(entry.error()));
  if (!*entry) return kNull;
  std::shared_ptr<DocEntry> e = shell.docs().entry_for_label(call.label);
  std::string reply;
  {
    std::lock_guard lock(e->document_mutex);
    reply = core::write_outcome_json(core::dispatch_request(
        e->document, core::requests::RestoreRecovery{std::move((*entry)->json), (*entry)->name}));
  }
  entry->reset();
  e->update_binding(Replacement::replaced, reply.starts_with(R"({"ok")"));
  return json_string(reply);
}

// A copy's text goes from the core to the system clipboard through the shell: for a big range it
// runs to tens of megabytes, which the page would only hand on to the web view's clipboard, and
// that hand-off takes minutes. The page keeps the copied block's place and this copy's number.
// The text is taken in the document's lane, after the requests the page sent before it.
Outcome copy_range(Shell& shell, const Call& call) {
  auto sheet = required<std::uint32_t>(call, "sheet");
  if (!sheet) return std::unexpected(sheet.error());
  std::uint32_t corners[4] = {};
  for (int k = 0; const char* key : {"r0", "c0", "r1", "c1"}) {
    auto value = required<std::uint32_t>(call, key);
    if (!value) return std::unexpected(value.error());
    corners[k++] = *value;
  }
  // An unknown window gets no document entry made for it.
  if (!shell.host().is_open(call.label)) return std::unexpected(std::string("window not found"));
  std::shared_ptr<DocEntry> e = shell.docs().entry_for_label(call.label);
  core::Outcome taken;
  {
    std::lock_guard lock(e->document_mutex);
    taken = core::dispatch_request(
        e->document,
        core::requests::RangeText{*sheet, {corners[0], corners[1], corners[2], corners[3]}});
  }
  if (!taken) return core_refusal(taken.error());
  std::string text = std::move(std::get<core::responses::RangeTextReply>(*taken).text);
  const std::size_t bytes = text.size();
  auto copy = shell.host().put_clipboard_text(call.label, std::move(text));
  if (!copy) return std::unexpected(copy.error());
  std::string out;
  json::Writer writer(out);
  writer.begin_object();
  writer.member("copy", *copy);
  writer.member("bytes", static_cast<std::uint64_t>(bytes));
  writer.end_object();
  return out;
}

// The system clipboard for a paste: {"own":true} while it still holds the page's copy "copy",
// which the page then pastes from its place; else {"own":false,"text":…}. Another program's text
// past the bound is refused ("clipboard_too_long") before it reaches the page, which would parse it
// cell by cell.
Outcome clipboard_read(Shell& shell, const Call& call) {
  auto copy = optional<std::uint64_t>(call, "copy");
  if (!copy) return std::unexpected(copy.error());
  auto content = shell.host().clipboard_content(call.label);
  if (!content) return std::unexpected(content.error());
  if (*copy && content->own_copy == *copy) return std::string(R"({"own":true})");
  static const std::string kNone;
  const std::string& text = content->text ? *content->text : kNone;
  if (text.size() > kPasteTextBytes) {
    // A record with a code, as the core's refusals come, so that the page can say it in its words.
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    std::string record;
    json::Writer writer(record);
    writer.begin_object();
    writer.member("code", std::string_view("clipboard_too_long"));
    writer.member("message", "the clipboard's text is too long to paste: " +
                                 std::to_string((text.size() + kMiB - 1) / kMiB) + " MB, at most " +
                                 std::to_string(kPasteTextBytes / kMiB) + " MB");
    writer.end_object();
    return std::unexpected(Failure::value(std::move(record)));
  }
  std::string out;
  json::Writer writer(out);
  writer.begin_object();
  writer.member("own", false);
  writer.member("text", text);
  writer.end_object();
  return out;
}

Outcome recovery_remove(Shell& shell, const Call& call) {
  auto id = required<std::string>(call, "id");
  if (!id) return std::unexpected(id.error());
  std::lock_guard lock(shell.session().mutex);
  auto name = common::validate_store_id(*id);
  if (!name) return failed(ShellError::store(name.error()));
  if (auto removed = common::remove_store_file(shell.session().folder, *name); !removed) {
    return failed(ShellError::store(removed.error()));
  }
  return kNull;
}

Outcome window_new(Shell& shell, const Call&) {
  if (auto created = shell.create_document_window({}); !created) {
    return std::unexpected(created.error());
  }
  return kNull;
}

Outcome launch_pending(Shell& shell, const Call& call) {
  return shell.docs().entry_for_label(call.label)->first_supported_queued() ? "true" : "false";
}

Outcome take_launch_documents_command(Shell& shell, const Call& call) {
  auto open = required<bool>(call, "open");
  if (!open) return std::unexpected(open.error());
  auto result = take_launch_documents(shell, call.label, *open);
  if (!result) return failed(result.error());
  return to_json(*result);
}

Outcome set_close_guard(Shell& shell, const Call& call) {
  auto on = required<bool>(call, "on");
  if (!on) return std::unexpected(on.error());
  shell.docs().entry_for_label(call.label)->close_guard.exchange(*on);
  return kNull;
}

Outcome open_failed(Shell& shell, const Call& call) {
  auto message = required<std::string>(call, "message");
  if (!message) return std::unexpected(message.error());
  return shell.drop_failed_window(call.label, *message) ? "true" : "false";
}

Outcome close_cancelled(Shell& shell, const Call& call) {
  shell.close_cancelled(call.label);
  return kNull;
}

Outcome menu_texts(Shell& shell, const Call& call) {
  auto texts = required<MenuTexts>(call, "texts", read_menu_texts);
  if (!texts) return std::unexpected(texts.error());
  MenuTextsState& state = shell.menu_texts();
  std::lock_guard lock(state.mutex);
  if (state.texts != *texts) state.texts = std::move(*texts);
  return kNull;
}

Outcome print_webview(Shell& shell, const Call& call) {
  if (auto printed = shell.host().print(call.label); !printed) {
    return std::unexpected(printed.error());
  }
  return kNull;
}

Outcome export_pdf_command(Shell&, const Call& call) {
  if (auto name = required<std::string>(call, "suggestedName"); !name) {
    return std::unexpected(name.error());
  }
  if (auto paper = required<Paper>(call, "paper", read_paper); !paper) {
    return std::unexpected(paper.error());
  }
  if (auto dialog = optional<DialogText>(call, "dialog", read_dialog_text); !dialog) {
    return std::unexpected(dialog.error());
  }
  return failed(ShellError::mobile(export_pdf().error()));
}

Outcome smoke_report(Shell& shell, const Call& call) {
  auto report = required<Report>(call, "report", read_report);
  if (!report) return std::unexpected(report.error());
  run_self_test(shell, call.label, std::move(*report));
  return kNull;
}

// The mobile-only commands: their arguments are read, then they fail.
Outcome unsupported() {
  return failed(ShellError::mobile(MobileError{}));
}

template <bool kWithBytes>
Outcome mobile_with_name(Shell&, const Call& call) {
  if (auto name = required<std::string>(call, "suggestedName"); !name) {
    return std::unexpected(name.error());
  }
  if constexpr (kWithBytes) {
    if (auto bytes = required<std::string>(call, "bytesBase64"); !bytes) {
      return std::unexpected(bytes.error());
    }
  } else {
    auto paper = required<Paper>(call, "paper", read_paper);
    if (!paper) return std::unexpected(paper.error());
    if (auto checked = check_paper(*paper); !checked) {
      return failed(ShellError::mobile(checked.error()));
    }
  }
  return unsupported();
}

Outcome mobile_document(Shell& shell, const Call& call) {
  shell.docs().entry_for_label(call.label);
  return unsupported();
}

Outcome save_document(Shell& shell, const Call& call) {
  shell.docs().entry_for_label(call.label);
  if (auto name = required<std::string>(call, "suggestedName"); !name) {
    return std::unexpected(name.error());
  }
  if (auto bytes = required<std::string>(call, "bytesBase64"); !bytes) {
    return std::unexpected(bytes.error());
  }
  if (auto save_as = required<bool>(call, "saveAs"); !save_as) {
    return std::unexpected(save_as.error());
  }
  return unsupported();
}

// --- connector commands: arguments read in table order, failures as ConnectorError records ---

Outcome connected(common::Connected<std::string> result) {
  if (!result) return std::unexpected(Failure::value(common::to_json(result.error())));
  return std::move(*result);
}

Read<common::ConnectorTarget> target_arg(const Call& call) {
  return common::connector_target_from_args(call.args, call.name);
}

template <auto Operation>
Outcome connector_path_command(Shell& shell, const Call& call) {
  auto target = target_arg(call);
  if (!target) return std::unexpected(target.error());
  auto path = required<std::string>(call, "path");
  if (!path) return std::unexpected(path.error());
  return connected(Operation(shell.connectors(), *target, *path, call.cancel));
}

Outcome connector_write_command(Shell& shell, const Call& call) {
  auto target = target_arg(call);
  if (!target) return std::unexpected(target.error());
  auto path = required<std::string>(call, "path");
  if (!path) return std::unexpected(path.error());
  auto bytes = required<std::string>(call, "bytesBase64");
  if (!bytes) return std::unexpected(bytes.error());
  auto if_match = optional<std::string>(call, "ifMatch");
  if (!if_match) return std::unexpected(if_match.error());
  auto if_none_match = optional<bool>(call, "ifNoneMatch");
  if (!if_none_match) return std::unexpected(if_none_match.error());
  return connected(common::connector_write(shell.connectors(), *target, *path, *bytes, *if_match,
                                           if_none_match->value_or(false), call.cancel));
}

Outcome connector_rename_command(Shell& shell, const Call& call) {
  auto target = target_arg(call);
  if (!target) return std::unexpected(target.error());
  auto from = required<std::string>(call, "from");
  if (!from) return std::unexpected(from.error());
  auto to = required<std::string>(call, "to");
  if (!to) return std::unexpected(to.error());
  auto overwrite = optional<bool>(call, "overwrite");
  if (!overwrite) return std::unexpected(overwrite.error());
  return connected(common::connector_rename(shell.connectors(), *target, *from, *to,
                                            overwrite->value_or(false), call.cancel));
}

Outcome connector_store_load_command(Shell& shell, const Call&) {
  return connected(common::connector_store_load(shell.connectors()));
}

Outcome connector_store_save_command(Shell& shell, const Call& call) {
  auto text = required<std::string>(call, "json");
  if (!text) return std::unexpected(text.error());
  return connected(common::connector_store_save(shell.connectors(), *text));
}

// Secrets go only to the program's own page; a message never quotes a secret.
std::optional<Failure> foreign_caller(const Call& call) {
  if (call.own_page) return std::nullopt;
  return Failure::value(common::to_json(
      {common::ConnectorErrorKind::forbidden, std::nullopt,
       "secrets are given only to the program's own page"}));
}

Outcome connector_secret_get_command(Shell& shell, const Call& call) {
  auto id = required<std::string>(call, "id");
  if (!id) return std::unexpected(id.error());
  if (auto refused = foreign_caller(call)) return std::unexpected(std::move(*refused));
  return connected(common::connector_secret_get(shell.connectors(), *id));
}

Outcome connector_secret_set_command(Shell& shell, const Call& call) {
  auto id = required<std::string>(call, "id");
  if (!id) return std::unexpected(id.error());
  auto secret = required<std::string>(call, "secret");
  if (!secret) {
    return std::unexpected(argument_failure("secret", call.name, "expected a text"));
  }
  if (auto refused = foreign_caller(call)) return std::unexpected(std::move(*refused));
  return connected(common::connector_secret_set(shell.connectors(), *id, *secret));
}

Outcome connector_secret_delete_command(Shell& shell, const Call& call) {
  auto id = required<std::string>(call, "id");
  if (!id) return std::unexpected(id.error());
  if (auto refused = foreign_caller(call)) return std::unexpected(std::move(*refused));
  return connected(common::connector_secret_delete(shell.connectors(), *id));
}

constexpr NativeCommand kCommands[] = {
    {"ping", Runs::main, ping},
    {"dispatch", Runs::ordered, dispatch},
    {"open_file_dialog", Runs::task, open_file_dialog_command},
    {"save_file", Runs::task, save_file_command},
    {"save_workbook", Runs::ordered, save_workbook},
    {"export_file", Runs::task, export_file_command},
    {"recent_list", Runs::main, recent_list},
    {"recent_open", Runs::task, recent_open_command},
    {"recovery_list", Runs::main, recovery_list},
    {"recovery_get", Runs::main, recovery_get},
    {"recovery_put", Runs::main, recovery_put},
    {"recovery_remove", Runs::main, recovery_remove},
    {"recovery_store", Runs::ordered, recovery_store},
    {"recovery_restore", Runs::ordered, recovery_restore},
    {"copy_range", Runs::ordered, copy_range},
    {"clipboard_read", Runs::ordered, clipboard_read},
    {"window_new", Runs::task, window_new},
    {"launch_pending", Runs::main, launch_pending},
    {"take_launch_documents", Runs::task, take_launch_documents_command},
    {"set_close_guard", Runs::main, set_close_guard},
    {"close_cancelled", Runs::main, close_cancelled},
    {"open_failed", Runs::main, open_failed},
    {"menu_texts", Runs::main, menu_texts},
    {"print_webview", Runs::main, print_webview},
    {"export_pdf", Runs::task, export_pdf_command},
    {"smoke_report", Runs::task, smoke_report},
    {"share_pdf", Runs::task, mobile_with_name<false>},
    {"print_pdf", Runs::task, mobile_with_name<false>},
    {"open_document", Runs::task, mobile_document},
    {"save_document", Runs::task, save_document},
    {"share_document", Runs::task, mobile_with_name<true>},
    {"export_document", Runs::task, mobile_with_name<true>},
    {"take_launch_document", Runs::task, mobile_document},
    {"connector_list", Runs::remote, connector_path_command<common::connector_list>},
    {"connector_stat", Runs::remote, connector_path_command<common::connector_stat>},
    {"connector_read", Runs::remote, connector_path_command<common::connector_read>},
    {"connector_write", Runs::remote, connector_write_command},
    {"connector_mkdir", Runs::remote, connector_path_command<common::connector_mkdir>},
    {"connector_delete", Runs::remote, connector_path_command<common::connector_delete>},
    {"connector_rename", Runs::remote, connector_rename_command},
    {"connector_store_load", Runs::task, connector_store_load_command},
    {"connector_store_save", Runs::task, connector_store_save_command},
    {"connector_secret_get", Runs::task, connector_secret_get_command},
    {"connector_secret_set", Runs::task, connector_secret_set_command},
    {"connector_secret_delete", Runs::task, connector_secret_delete_command},
};

using ParsedArgs = std::expected<json::Document, json::Error>;

// The `baseUrl` of the call's target; empty when it has none, and the command refuses the call.
std::string_view base_url_arg(const ParsedArgs& args) {
  if (!args || args->root().kind() != json::Kind::object) return {};
  const json::Value* target = args->root().find("target");
  if (target == nullptr || target->kind() != json::Kind::object) return {};
  const json::Value* url = target->find("baseUrl");
  if (url == nullptr || url->kind() != json::Kind::string) return {};
  return url->as_string();
}

// What a remote call asks for: the window, the command, the target's base URL and the paths it
// names. Only a call that asks the same again replaces an earlier one, so a save to one server
// or path never cancels a save to another.
std::string remote_call_key(std::string_view label, std::string_view command,
                            const ParsedArgs& args) {
  std::string key = std::string(label) + '\n' + std::string(command) + '\n' +
                    std::string(base_url_arg(args));
  for (const char* field : {"path", "from", "to"}) {
    const json::Value* value =
        args && args->root().kind() == json::Kind::object ? args->root().find(field) : nullptr;
    key += '\n';
    if (value != nullptr && value->kind() == json::Kind::string) key += value->as_string();
  }
  return key;
}

Answer answer_of(const Outcome& outcome) {
  return outcome ? Answer{true, *outcome} : Answer{false, outcome.error().json};
}

// A fault of the program still answers the call, so the page never waits forever.
template <class Work>
Outcome guarded(Work&& work) {
  try {
    return work();
  } catch (const std::exception& fault) {
    return std::unexpected("internal error: " + std::string(fault.what()));
  }
}

}  // namespace

Failure::Failure(std::string text) : json(json_string(text)) {}

Failure Failure::value(std::string json) {
  Failure failure("");
  failure.json = std::move(json);
  return failure;
}

std::span<const NativeCommand> command_table() {
  return kCommands;
}

const NativeCommand* find_command(std::string_view name) {
  for (const NativeCommand& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

bool handle_command(Shell& shell, std::string_view name, std::string args_json, std::string label,
                    Respond respond, bool own_page) {
  const NativeCommand* command = find_command(name);
  if (command == nullptr) return false;
  // A window asking a server the same again cancels its earlier call at once, also while that
  // call still waits for a thread.
  std::string remote_key;
  common::CancelFlag cancel;
  // A remote call's arguments are read here, once, for its key and the server whose lane it
  // waits in.
  std::shared_ptr<ParsedArgs> parsed;
  RemoteLane lane;
  if (command->runs == Runs::remote) {
    parsed = std::make_shared<ParsedArgs>(json::parse(args_json));
    std::string().swap(args_json);
    remote_key = remote_call_key(label, command->name, *parsed);
    cancel = shell.remote_calls().begin(remote_key);
    lane = remote_lane(command->name, base_url_arg(*parsed));
  }
  auto run = [&shell, command, args_json = std::move(args_json), parsed,
              label = std::move(label), respond = std::move(respond), own_page, remote_key,
              cancel] {
    // The page always sends an object; anything unreadable counts as one without keys.
    const ParsedArgs args = parsed ? std::move(*parsed) : json::parse(args_json);
    static const json::Value kNoArguments;
    std::function<Outcome()> rest;
    Call call{command->name, args ? args->root() : kNoArguments, label, own_page, cancel,
              command->runs == Runs::ordered ? &rest : nullptr};
    Outcome outcome = guarded([&] { return command->work(shell, call); });
    if (cancel) shell.remote_calls().end(remote_key, cancel);
    // What a document request freed (the request's text, what it read and built beside the
    // workbook) goes back to the system once its answer is on its way, not before it.
    if (rest) {
      shell.host().spawn([rest = std::move(rest), respond] {
        respond(answer_of(guarded(rest)));
        platform::return_freed_memory();
      });
      return;
    }
    respond(answer_of(outcome));
    if (command->runs == Runs::ordered) platform::return_freed_memory();
  };
  switch (command->runs) {
    case Runs::main:
      run();
      break;
    case Runs::task:
      shell.host().spawn(std::move(run));
      break;
    case Runs::remote:
      shell.host().spawn_remote(lane, std::move(run));
      break;
    case Runs::ordered:
      shell.host().spawn_ordered(std::move(run));
      break;
  }
  return true;
}

}  // namespace norva::desktop
