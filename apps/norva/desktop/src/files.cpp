/*
 * Opens, saves and exports documents for a window, turning dialog answers, recent paths and queued
 * launch paths into file contents or written files. Opening reads the file first and only then
 * records its path on the window's entry, so a failed read does not change that entry's session
 * file. Workbooks can be saved in one call, or in two steps where a target is chosen first and
 * content for the returned kind is written afterwards; both ways end in the same writer. Failures
 * travel back as ShellError values, while a cancelled dialog is a normal empty result.
 */
#include "norva/desktop/files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "norva/common/session.hpp"
#include "norva/desktop/stores.hpp"
#include "norva/platform/base64.hpp"

namespace norva::desktop {
namespace {

std::string lower_extension(const Path& path) {
  std::string extension = path.extension().string();
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF, which a plain char can hold for non-ASCII bytes.
  std::ranges::transform(extension, extension.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

bool has_workbook_extension(const Path& path) {
  return lower_extension(path) == ".xlsx";
}

std::string path_text(const Path& path) {
  return path.string();
}

// The dialog's answer when it chose a local file, none when cancelled.
std::expected<std::optional<DialogChoice>, ShellError> choose_file(Shell& shell,
                                                                   const std::string& label,
                                                                   const FileDialog& dialog) {
  auto choice = shell.host().show_dialog(label, dialog);
  if (!choice) return std::unexpected(ShellError::dialog_failed(choice.error()));
  // Only a local file leaves the switch. Cancelling is a successful empty result, while a choice
  // that is not a file is an error the caller must report.
  switch (choice->kind) {
    case DialogChoice::Kind::cancelled:
      return std::optional<DialogChoice>{};
    case DialogChoice::Kind::non_file:
      return std::unexpected(ShellError::non_file_path());
    case DialogChoice::Kind::file:
      break;
  }
  return std::optional<DialogChoice>(std::move(*choice));
}

// The dialog's answer as a local file, none when cancelled.
std::expected<std::optional<Path>, ShellError> choose(Shell& shell, const std::string& label,
                                                      const FileDialog& dialog) {
  // Two layers are unwrapped: the outer one carries a dialog error, the inner one is empty after a
  // cancel.
  auto choice = choose_file(shell, label, dialog);
  if (!choice) return std::unexpected(std::move(choice.error()));
  if (!*choice) return std::optional<Path>{};
  return std::optional<Path>(std::move((*choice)->path));
}

}  // namespace

// The suggested name and the folder count only when saving and are dropped for an open dialog. A
// missing text or filter name falls back to the default filter name.
FileDialog build_file_dialog(const std::optional<DialogText>& texts, bool save,
                             std::string suggested_name, std::optional<Path> folder) {
  FileDialog dialog;
  dialog.save = save;
  if (texts) dialog.title = texts->title;
  const std::string filter =
      texts && texts->filter_name ? *texts->filter_name : std::string(kDefaultFilterName);
  if (save) {
    dialog.filters = {{filter, {"xlsx"}}};
    dialog.suggested_name = std::move(suggested_name);
    dialog.folder = std::move(folder);
  } else {
    // With the filter name "Workbook" the first entry reads "Workbook, CSV, TXT" and covers all
    // four extensions, so the two narrower filters below are there only to restrict the list.
    dialog.filters = {{filter + ", CSV, TXT", {"xlsx", "csv", "txt", "tsv"}},
                      {filter, {"xlsx"}},
                      {"CSV / TXT", {"csv", "txt", "tsv"}}};
  }
  return dialog;
}

bool is_text_document(const Path& path) {
  const std::string extension = lower_extension(path);
  return extension == ".csv" || extension == ".tsv" || extension == ".txt";
}

// Cuts after the last line break so that the head ends with a whole line: "a\nb\nc" gives 4, which
// keeps "a\nb\n". Without a line break the full length is kept.
std::size_t text_head_length(std::string_view start) {
  const std::size_t line_end = start.rfind('\n');
  if (line_end == std::string_view::npos) return start.size();
  // For the UTF-16 bytes FF FE 61 00 0A 00 61 00 the break is at offset 4, so the length starts as
  // 5 and the step below makes it 6, taking in the 00 that belongs to the break.
  std::size_t length = line_end + 1;
  // In UTF-16 little-endian a line break is 0A 00: the head keeps whole code units.
  if (start.starts_with("\xFF\xFE") && length % 2 == 1 && length < start.size()) ++length;
  return length;
}

// Workbooks are read whole, while text files are limited to a head of at most kTextHeadBytes. The
// content goes out as base64, and the head flag tells the receiver that the text was cut.
std::expected<OpenedFile, std::error_code> read_opened_file(const Path& path) {
  const bool text = is_text_document(path);
  // The one extra byte shows whether the file goes on past the limit: a file of exactly
  // kTextHeadBytes is complete and keeps head false.
  auto content = text ? common::read_file_start(path, kTextHeadBytes + 1)
                      : common::read_whole_file(path);
  if (!content) return std::unexpected(content.error());
  const bool head = text && content->size() > kTextHeadBytes;
  // The cut is looked for without the extra byte. Its length is fully computed before resize
  // changes the string that the view points into.
  if (head) content->resize(text_head_length(std::string_view(*content).substr(0, kTextHeadBytes)));
  return OpenedFile{path_text(path), file_name_text(path),
                    platform::base64_encode(platform::as_bytes(*content)), head};
}

// Asks for a file, offers it for routing, then reads it. An empty result means either that the
// dialog was cancelled or that routing returned false, so callers cannot tell these two apart.
FileOutcome open_file_dialog(Shell& shell, const std::string& label,
                             const std::optional<DialogText>& texts) {
  auto entry = shell.docs().entry_for_label(label);
  auto chosen = choose(shell, label, build_file_dialog(texts, false));
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  if (!*chosen) return std::optional<OpenedFile>{};
  const Path& path = **chosen;
  // Routing comes before the read, so a path this window is not to open is neither loaded nor
  // recorded on its entry.
  if (!shell.route_open_request(label, path)) return std::optional<OpenedFile>{};
  auto opened = read_opened_file(path);
  if (!opened) return std::unexpected(ShellError::io(opened.error()));
  entry->set_session_file(path);
  return std::optional<OpenedFile>(std::move(*opened));
}

// Writes back to the window's current file without a dialog unless save_as is set or there is no
// current file. The dialog otherwise starts in the current file's folder. The request's bytes are
// decoded only after the target is settled, and a decoding error leaves the disk untouched.
std::expected<std::optional<SavedFile>, ShellError> save_file(Shell& shell,
                                                              const std::string& label,
                                                              const SaveRequest& request) {
  auto entry = shell.docs().entry_for_label(label);
  std::optional<Path> current = entry->current_file();
  Path target;
  if (!request.save_as && current) {
    target = *current;
  } else {
    std::optional<Path> folder;
    if (current) folder = current->parent_path();
    auto chosen = choose(shell, label,
                         build_file_dialog(request.texts, true, request.suggested_name, folder));
    if (!chosen) return std::unexpected(std::move(chosen.error()));
    if (!*chosen) return std::optional<SavedFile>{};
    target = **chosen;
    // The bytes are a workbook: a name typed without ".xlsx" (none, "report.csv", "Q1.2025")
    // gets it, so no file under another type's name holds them.
    if (!has_workbook_extension(target)) target += ".xlsx";
  }
  auto bytes = platform::base64_decode(request.bytes_base64);
  if (!bytes) return std::unexpected(ShellError::base64(bytes.error()));
  // The view borrows the decoded bytes, so they have to stay alive until the write returns.
  std::string_view content(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  auto saved = write_saved_file(shell, label, {std::move(target), SaveKind::workbook}, content);
  if (!saved) return std::unexpected(std::move(saved.error()));
  return std::optional<SavedFile>(std::move(*saved));
}

// Extends the workbook save dialog with CSV as the second filter, or offers CSV alone. The order
// matters, since choose_save_target takes filter index 1 of a workbook dialog to mean CSV.
FileDialog build_save_dialog(const std::optional<DialogText>& texts, SaveKind kind,
                             std::string suggested_name, std::optional<Path> folder) {
  FileDialog dialog = build_file_dialog(texts, true, std::move(suggested_name), std::move(folder));
  const FileFilter csv{std::string(kCsvFilterName), {"csv"}};
  if (kind == SaveKind::csv) {
    dialog.filters = {csv};
  } else {
    dialog.filters.push_back(csv);
  }
  return dialog;
}

// Settles where to save without writing anything. The returned kind may differ from the requested
// one, as a workbook dialog can end in a CSV target, so the caller has to produce content for the
// kind it gets back.
std::expected<std::optional<SaveTarget>, ShellError> choose_save_target(
    Shell& shell, const std::string& label, SaveKind kind, bool save_as,
    std::string suggested_name, const std::optional<DialogText>& texts) {
  auto entry = shell.docs().entry_for_label(label);
  // What a workbook's dialog chose for a CSV file is for the export that follows it only.
  std::optional<Path> csv_target = entry->take_csv_target();
  if (kind == SaveKind::csv && csv_target) return SaveTarget{std::move(*csv_target), kind};
  std::optional<Path> current = entry->current_file();
  // Only a workbook save that is not a save-as reuses the current file. Other requests that get
  // this far ask in a dialog.
  if (kind == SaveKind::workbook && !save_as && current) return SaveTarget{*current, kind};
  std::optional<Path> folder;
  if (current) folder = current->parent_path();
  auto choice = choose_file(
      shell, label, build_save_dialog(texts, kind, std::move(suggested_name), std::move(folder)));
  if (!choice) return std::unexpected(std::move(choice.error()));
  if (!*choice) return std::optional<SaveTarget>{};
  SaveTarget target{std::move((*choice)->path), kind};
  // The name's own extension says the type; a name without either gets the type chosen in the
  // dialog, the CSV type being the workbook dialog's second filter.
  const std::string extension = lower_extension(target.path);
  if (extension == ".csv") {
    target.kind = SaveKind::csv;
  } else if (extension != ".xlsx" || kind == SaveKind::csv) {
    // In a workbook dialog "Q1" with the second filter becomes "Q1.csv", and "Q1.2025" with the
    // first becomes "Q1.2025.xlsx". In a CSV dialog "a.xlsx" becomes "a.xlsx.csv", because that
    // dialog yields no workbook.
    if (kind == SaveKind::workbook && (*choice)->filter == 1) target.kind = SaveKind::csv;
    target.path += target.kind == SaveKind::csv ? ".csv" : ".xlsx";
  }
  return std::optional<SaveTarget>(std::move(target));
}

// Writes the content first and changes the window's state only once that has succeeded, so a
// failed write leaves the binding and the recent list alone. The content must already match
// target.kind, which is not checked here.
std::expected<SavedFile, ShellError> write_saved_file(Shell& shell, const std::string& label,
                                                      const SaveTarget& target,
                                                      std::string_view content) {
  // Through a temporary file and a rename: a failed save leaves the previous file whole.
  if (auto written = common::replace_file(target.path, content); !written) {
    return std::unexpected(ShellError::io(written.error()));
  }
  // A CSV export is a copy of one sheet's values: the window stays bound to its workbook.
  if (target.kind == SaveKind::workbook) {
    // The recent list is a convenience: its result is discarded so that trouble there does not
    // report a finished save as failed.
    shell.docs().entry_for_label(label)->bind_saved_file(target.path);
    (void)remember_recent_file(shell.session(), target.path);
  }
  return SavedFile{path_text(target.path), file_name_text(target.path)};
}

// Writes a copy in the requested format without binding the window to it or adding it to the
// recent files. Decoding comes first, so malformed base64 is reported before a dialog appears.
std::expected<std::optional<SavedFile>, ShellError> export_file(Shell& shell,
                                                                const std::string& label,
                                                                const ExportRequest& request) {
  auto bytes = platform::base64_decode(request.bytes_base64);
  if (!bytes) return std::unexpected(ShellError::base64(bytes.error()));
  FileDialog dialog;
  dialog.save = true;
  dialog.filters = {{request.filter_name, {request.extension}}};
  dialog.suggested_name = request.suggested_name;
  auto chosen = choose(shell, label, dialog);
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  if (!*chosen) return std::optional<SavedFile>{};
  Path target = **chosen;
  // With the extension "pdf" the name "chart" becomes "chart.pdf"; a name that already has some
  // extension is kept as typed.
  if (!target.has_extension()) target += "." + request.extension;
  std::string_view content(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (auto written = common::replace_file(target, content); !written) {
    return std::unexpected(ShellError::io(written.error()));
  }
  return std::optional<SavedFile>(SavedFile{path_text(target), file_name_text(target)});
}

// Opens a path only while it is on the recent list, which keeps this call from reading arbitrary
// paths passed in by the caller.
FileOutcome recent_open(Shell& shell, const std::string& label, std::string_view path_text) {
  auto lookup = [&]() -> std::expected<void, ShellError> {
    // The lock covers just the lookup and is released on return, so routing and file reading run
    // without holding the session mutex.
    std::lock_guard lock(shell.session().mutex);
    auto found = find_recent_entry(shell.session().folder, path_text);
    if (!found) return std::unexpected(ShellError::store(found.error()));
    if (!*found) return std::unexpected(ShellError::not_recent(path_text));
    return {};
  };
  if (auto listed = lookup(); !listed) return std::unexpected(std::move(listed.error()));
  auto entry = shell.docs().entry_for_label(label);
  const Path path(path_text);
  struct stat metadata {};
  // A successful stat shows only that the path resolves. A missing file skips routing and goes on
  // to the read below, whose error decides whether the entry is dropped.
  const bool readable = ::stat(path.c_str(), &metadata) == 0;
  if (readable && !shell.route_open_request(label, path)) return std::optional<OpenedFile>{};
  // The mutex was free during routing, so the entry may have gone from the list since the first
  // lookup.
  if (auto listed = lookup(); !listed) return std::unexpected(std::move(listed.error()));
  auto opened = read_opened_file(path);
  if (!opened) {
    // Only a file that does not exist loses its place on the list. Other errors, such as denied
    // permission, may pass, so the entry stays.
    if (opened.error() == std::errc::no_such_file_or_directory) {
      std::lock_guard lock(shell.session().mutex);
      if (auto forgot = forget_recent_path(shell.session().folder, path_text); !forgot) {
        return std::unexpected(ShellError::store(forgot.error()));
      }
    }
    return std::unexpected(ShellError::io(opened.error()));
  }
  entry->set_session_file(path);
  return std::optional<OpenedFile>(std::move(*opened));
}

// Sorts the window's queued paths: the first supported one is opened, further supported ones are
// remembered as recent and reported by name, and unsupported ones are only reported. With open
// false no file is read, and only the unsupported names are returned.
std::expected<LaunchResult, ShellError> take_launch_documents(Shell& shell,
                                                              const std::string& label, bool open) {
  auto entry = shell.docs().entry_for_label(label);
  LaunchResult result;
  std::optional<Path> to_open;
  std::vector<Path> not_opened;
  for (Path& path : entry->take_launch_queue()) {
    if (!is_supported_document(path)) {
      result.unsupported.push_back(file_name_text(path));
    } else if (open && !to_open) {
      to_open = std::move(path);
    } else if (open) {
      not_opened.push_back(std::move(path));
    }
  }
  for (const Path& path : not_opened) {
    (void)remember_recent_file(shell.session(), path);
    result.not_opened.push_back(file_name_text(path));
  }
  if (to_open) {
    auto opened = read_opened_file(*to_open);
    if (!opened) return std::unexpected(ShellError::io(opened.error()));
    // The path is recorded after the read has succeeded, as in the other ways of opening.
    entry->set_session_file(*to_open);
    result.file = std::move(*opened);
  }
  return result;
}

}  // namespace norva::desktop
