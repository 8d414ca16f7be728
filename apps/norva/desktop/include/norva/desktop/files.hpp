#pragma once
// Documents read for the page and written for it: the open and save dialogs, the recent list's
// reopening and the documents handed over at launch. The page never touches the file system.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "norva/desktop/errors.hpp"
#include "norva/desktop/records.hpp"
#include "norva/desktop/shell.hpp"

namespace norva::desktop {

inline constexpr std::string_view kDefaultFilterName = "Excel workbook";
inline constexpr std::string_view kCsvFilterName = "CSV";

FileDialog build_file_dialog(const std::optional<DialogText>& texts, bool save,
                             std::string suggested_name = {},
                             std::optional<Path> folder = std::nullopt);

// Of a text file (.csv, .tsv, .txt) longer than this, the page is handed only the lines within its
// first kTextHeadBytes bytes: the import wizard previews the first lines, and its Finish has the
// core read the whole file again (DocEntry's opened file), so the text never crosses the page.
inline constexpr std::size_t kTextHeadBytes = 1024 * 1024;

bool is_text_document(const Path& path);
// The length of the head of a text file's start: up to its last line break, in whole code units.
std::size_t text_head_length(std::string_view start);

std::expected<OpenedFile, std::error_code> read_opened_file(const Path& path);

using FileOutcome = std::expected<std::optional<OpenedFile>, ShellError>;

FileOutcome open_file_dialog(Shell& shell, const std::string& label,
                             const std::optional<DialogText>& texts);

struct SaveRequest {
  std::string suggested_name;
  std::string bytes_base64;
  bool save_as = false;
  std::optional<DialogText> texts;
};
std::expected<std::optional<SavedFile>, ShellError> save_file(Shell& shell,
                                                              const std::string& label,
                                                              const SaveRequest& request);

// Where a save the shell takes from the document goes, and as what.
enum class SaveKind { workbook, csv };
struct SaveTarget {
  Path path;
  SaveKind kind = SaveKind::workbook;
};

// A workbook's save dialog offers the workbook type, then CSV; a CSV export's only CSV.
FileDialog build_save_dialog(const std::optional<DialogText>& texts, SaveKind kind,
                             std::string suggested_name, std::optional<Path> folder);

// The target of a save: the window's current file for a workbook saved without `save_as`, the
// file a workbook's dialog chose for the CSV export that follows it, else the dialog's choice;
// none when cancelled. A workbook save becomes a CSV export when its dialog chose a name ending
// ".csv", or the CSV type for a name without a known extension, which then gets ".csv".
std::expected<std::optional<SaveTarget>, ShellError> choose_save_target(
    Shell& shell, const std::string& label, SaveKind kind, bool save_as,
    std::string suggested_name, const std::optional<DialogText>& texts);

// Writes a save's bytes whole or not at all; a workbook binds the window to its file and goes into
// the recent list.
std::expected<SavedFile, ShellError> write_saved_file(Shell& shell, const std::string& label,
                                                      const SaveTarget& target,
                                                      std::string_view content);

// A file the page exports (a conversation, say): the page suggests a name and never a path.
struct ExportRequest {
  std::string suggested_name;
  std::string bytes_base64;
  std::string filter_name;
  std::string extension;
};
// The extension is letters and digits only, at most this long.
inline constexpr std::size_t kExportExtensionMax = 16;
std::expected<std::optional<SavedFile>, ShellError> export_file(Shell& shell,
                                                                const std::string& label,
                                                                const ExportRequest& request);

FileOutcome recent_open(Shell& shell, const std::string& label, std::string_view path);

std::expected<LaunchResult, ShellError> take_launch_documents(Shell& shell,
                                                              const std::string& label, bool open);

}  // namespace norva::desktop
