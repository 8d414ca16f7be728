#pragma once
// The small records the page and the shell exchange, and the three the shell keeps in files, with
// their JSON forms: compact, keys in a fixed order, every key written, absent texts as null.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "norva/common/windows.hpp"
#include "norva/platform/json_read.hpp"

namespace norva::platform::json {
class Writer;
}

namespace norva::desktop {

namespace json = platform::json;

struct OpenedFile {
  std::string path;
  std::string name;
  std::string bytes_base64;
  // The bytes are only the first lines of a text file; the whole file is read again when the
  // page's openText names it (DocEntry).
  bool head = false;
  bool operator==(const OpenedFile&) const = default;
};

struct SavedFile {
  std::string path;
  std::string name;
  bool operator==(const SavedFile&) const = default;
};

struct DialogText {
  std::optional<std::string> title;
  std::optional<std::string> filter_name;
  bool operator==(const DialogText&) const = default;
};

struct Paper {
  double width_mm = 0;
  double height_mm = 0;
  bool landscape = false;
};

struct RecentEntry {
  std::string name;
  std::optional<std::string> path;
  std::optional<std::string> blob_id;
  double opened_at = 0;
  bool operator==(const RecentEntry&) const = default;
};

struct RecoveryEntry {
  std::string id;
  std::optional<std::string> name;
  double saved_at = 0;
  std::uint64_t revision = 0;
  std::string json;
  bool operator==(const RecoveryEntry&) const = default;
};

// A recovery entry without its snapshot.
struct RecoverySummary {
  std::string id;
  std::optional<std::string> name;
  double saved_at = 0;
  std::uint64_t revision = 0;
  bool operator==(const RecoverySummary&) const = default;
};
RecoverySummary recovery_summary(const RecoveryEntry& entry);

// The answer of `recovery_store`: the document's state as the shell found it, and whether its
// recovery copy was written.
struct RecoveryStored {
  bool written = false;
  std::uint64_t revision = 0;
  bool dirty = false;
  std::optional<std::string> name;
  bool operator==(const RecoveryStored&) const = default;
};

struct LaunchResult {
  std::optional<OpenedFile> file;
  std::vector<std::string> not_opened;
  std::vector<std::string> unsupported;
};

struct Report {
  std::optional<std::string> ping;
  std::optional<std::string> reply;
  std::optional<std::string> error;
  std::optional<std::string> view;  // the page's view checks, a JSON object text
};

struct RequestType {
  std::string type;
};

inline constexpr std::size_t kMenuTextCount = 22;
struct MenuTexts {
  std::array<std::string, kMenuTextCount> texts = {"About {app}",  "Services",
                                                   "Hide {app}",   "Hide Others",
                                                   "Show All",     "Quit {app}",
                                                   "File",         "New",
                                                   "Close Window", "Edit",
                                                   "Undo",         "Redo",
                                                   "Cut",          "Copy",
                                                   "Paste",        "Select All",
                                                   "View",         "Enter Full Screen",
                                                   "Window",       "Minimize",
                                                   "Zoom",         "Bring All to Front"};
  bool operator==(const MenuTexts&) const = default;
};

// Readers of the records the shell reads.
json::Result<DialogText> read_dialog_text(const json::Value& value);
json::Result<Paper> read_paper(const json::Value& value);
json::Result<RecentEntry> read_recent_entry(const json::Value& value);
json::Result<std::vector<RecentEntry>> read_recent_entries(const json::Value& value);
json::Result<RecoveryEntry> read_recovery_entry_value(const json::Value& value);
json::Result<RecoverySummary> read_recovery_summary_value(const json::Value& value);
json::Result<Report> read_report(const json::Value& value);
json::Result<RequestType> read_request_type(const json::Value& value);
json::Result<MenuTexts> read_menu_texts(const json::Value& value);
json::Result<common::WindowPlacement> read_window_placement(const json::Value& value);

// Writers of the records the shell writes, each as one compact JSON text.
std::string to_json(const OpenedFile& file);
std::string to_json(const std::optional<OpenedFile>& file);
std::string to_json(const std::optional<SavedFile>& file);
std::string to_json(const std::vector<RecentEntry>& entries);
std::string to_json(const RecoveryEntry& entry);
std::string to_json(const common::WindowPlacement& placement);
// A recovery entry's text whose "json" string `write_json` writes, so that a snapshot written by the
// document core goes straight into the file's text and is never held apart from it.
std::string recovery_entry_json(const RecoverySummary& head,
                                const std::function<void(json::Writer&)>& write_json);
std::string to_json(const std::optional<RecoveryEntry>& entry);
std::string to_json(const std::vector<RecoverySummary>& summaries);
std::string to_json(const RecoveryStored& stored);
std::string to_json(const LaunchResult& result);
// A JSON string holding the text.
std::string json_string(std::string_view text);

}  // namespace norva::desktop
