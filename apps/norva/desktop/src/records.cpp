/*
 * Converts the desktop records between C++ structs and JSON. Reading goes through descriptor
 * tables that pair each JSON key with a struct member, apart from the menu texts, which have a
 * reader of their own because they come in two shapes. Writing is done by hand in the to_json
 * overloads, so a changed field has to be updated in both its table and its writer. Small helpers
 * keep the fields of opened files and recovery records the same wherever they are written.
 */
#include "norva/desktop/records.hpp"

#include "norva/platform/json_write.hpp"

namespace norva::desktop {
namespace {

using json::defaulted;
using json::optional;
using json::required;

// The first string names the struct, and each entry ties a JSON key in camel case to its member.
// The keys are the wire format: renaming one breaks the other side, while a C++ member can be
// renamed freely.
const json::Struct kDialogText{"struct DialogText", optional("title", &DialogText::title),
                               optional("filterName", &DialogText::filter_name)};
const json::Struct kPaper{"struct Paper", required("widthMm", &Paper::width_mm),
                          required("heightMm", &Paper::height_mm),
                          defaulted("landscape", &Paper::landscape)};
const json::Struct kRecentEntry{"struct RecentEntry", required("name", &RecentEntry::name),
                                optional("path", &RecentEntry::path),
                                optional("blobId", &RecentEntry::blob_id),
                                required("openedAt", &RecentEntry::opened_at)};
const json::Struct kWindowPlacement{"struct WindowPlacement",
                                    required("width", &common::WindowPlacement::width),
                                    required("height", &common::WindowPlacement::height),
                                    defaulted("maximized", &common::WindowPlacement::maximized)};
// Shares its first four keys with the summary table below and adds the document itself under
// "json". A change to the common keys belongs in both tables and in write_summary_fields.
const json::Struct kRecoveryEntry{"struct RecoveryEntry",
                                  required("id", &RecoveryEntry::id),
                                  optional("name", &RecoveryEntry::name),
                                  required("savedAt", &RecoveryEntry::saved_at),
                                  required("revision", &RecoveryEntry::revision),
                                  required("json", &RecoveryEntry::json)};
const json::Struct kRecoverySummary{"struct RecoverySummary",
                                    required("id", &RecoverySummary::id),
                                    optional("name", &RecoverySummary::name),
                                    required("savedAt", &RecoverySummary::saved_at),
                                    required("revision", &RecoverySummary::revision)};
const json::Struct kReport{"struct Report", optional("ping", &Report::ping),
                           optional("reply", &Report::reply), optional("error", &Report::error),
                           optional("view", &Report::view)};
const json::Struct kRequestType{"struct RequestType", required("type", &RequestType::type)};

void write_opened(json::Writer& writer, const OpenedFile& file) {
  writer.begin_object();
  writer.member("path", file.path);
  writer.member("name", file.name);
  writer.member("bytesBase64", file.bytes_base64);
  // The flag is written only when true, so a reader has to take a missing "head" as a complete
  // file.
  if (file.head) writer.member("head", true);
  writer.end_object();
}

// Writes into an object that the caller has already begun and will end, which lets the full
// recovery entry append its "json" member after these fields.
void write_summary_fields(json::Writer& writer, const std::string& id,
                          const std::optional<std::string>& name, double saved_at,
                          std::uint64_t revision) {
  writer.member("id", id);
  writer.member("name", name);
  writer.member("savedAt", saved_at);
  writer.member("revision", revision);
}

void write_texts(json::Writer& writer, const std::vector<std::string>& texts) {
  writer.begin_array();
  for (const std::string& text : texts)
    writer.string(text);
  writer.end_array();
}

}  // namespace

// The values are matched by position, so their order here must follow the member order of
// RecoverySummary. The document text is left behind.
RecoverySummary recovery_summary(const RecoveryEntry& entry) {
  return {entry.id, entry.name, entry.saved_at, entry.revision};
}

json::Result<DialogText> read_dialog_text(const json::Value& value) {
  return kDialogText.read(value);
}
json::Result<Paper> read_paper(const json::Value& value) {
  return kPaper.read(value);
}
json::Result<RecentEntry> read_recent_entry(const json::Value& value) {
  return kRecentEntry.read(value);
}
// One faulty entry fails the whole list: its error is returned and the entries read before it are
// dropped. An empty array gives an empty list.
json::Result<std::vector<RecentEntry>> read_recent_entries(const json::Value& value) {
  if (value.kind() != json::Kind::array) {
    return std::unexpected(json::invalid_type(value, "a sequence"));
  }
  std::vector<RecentEntry> entries;
  for (const json::Value& item : value.items()) {
    auto entry = kRecentEntry.read(item);
    if (!entry) return std::unexpected(std::move(entry.error()));
    entries.push_back(std::move(*entry));
  }
  return entries;
}
json::Result<common::WindowPlacement> read_window_placement(const json::Value& value) {
  return kWindowPlacement.read(value);
}
json::Result<RecoveryEntry> read_recovery_entry_value(const json::Value& value) {
  return kRecoveryEntry.read(value);
}
json::Result<RecoverySummary> read_recovery_summary_value(const json::Value& value) {
  return kRecoverySummary.read(value);
}
json::Result<Report> read_report(const json::Value& value) {
  return kReport.read(value);
}
json::Result<RequestType> read_request_type(const json::Value& value) {
  return kRequestType.read(value);
}

// Accepts the texts either as an array in menu order or as an object with named keys. Texts that
// are not supplied keep the value they have in a fresh MenuTexts, so a short array or a partial
// object is not an error.
json::Result<MenuTexts> read_menu_texts(const json::Value& value) {
  static constexpr std::string_view kExpecting = "struct MenuTexts";
  MenuTexts texts;
  // The position of a key is its index in texts.texts and also its place in the array form.
  // Inserting or moving a key therefore shifts the meaning of both: "about" is 0, "services" 1 and
  // "hide" 2.
  static constexpr std::string_view kKeys[kMenuTextCount] = {
      "about",  "services",  "hide",        "hideOthers",     "showAll", "quit",
      "file",   "newWindow", "closeWindow", "edit",           "undo",    "redo",
      "cut",    "copy",      "paste",       "selectAll",      "view",    "fullscreen",
      "window", "minimize",  "zoom",        "bringAllToFront"};
  // Stores one text and returns the error, if there is one; an empty optional means success, the
  // reverse of the json::Result convention used around it.
  auto read_at = [&](std::size_t index, const json::Value& text) -> std::optional<json::Error> {
    auto read = json::Read<std::string>::read(text);
    if (!read) return std::move(read.error());
    texts.texts[index] = std::move(*read);
    return std::nullopt;
  };
  if (value.kind() == json::Kind::array) {
    auto items = value.items();
    // Only too many items are refused, which also keeps the index in the loop below inside
    // texts.texts.
    if (items.size() > kMenuTextCount) {
      return std::unexpected(
          json::invalid_length(items.size(), "fewer elements in array", value.end()));
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (auto fault = read_at(i, items[i])) return std::unexpected(std::move(*fault));
    }
    return texts;
  }
  if (value.kind() != json::Kind::object) {
    return std::unexpected(json::invalid_type(value, kExpecting));
  }
  // Records which keys have appeared, so that a repeated key is reported instead of the later text
  // silently replacing the earlier one.
  std::array<bool, kMenuTextCount> seen{};
  for (const json::Member& member : value.members()) {
    std::size_t index = 0;
    // A linear search is enough for this short table. Ending at kMenuTextCount means the key is
    // unknown, and such members are skipped without reading their value.
    while (index < kMenuTextCount && kKeys[index] != member.key)
      ++index;
    if (index == kMenuTextCount) continue;
    if (seen[index]) return std::unexpected(json::duplicate_field(member.key, member.key_end));
    seen[index] = true;
    if (auto fault = read_at(index, member.value)) return std::unexpected(std::move(*fault));
  }
  return texts;
}

std::string to_json(const OpenedFile& file) {
  std::string out;
  json::Writer writer(out);
  write_opened(writer, file);
  return out;
}

// An empty optional becomes the JSON literal null, which is how a cancelled or rerouted open
// reaches the receiver.
std::string to_json(const std::optional<OpenedFile>& file) {
  return file ? to_json(*file) : std::string("null");
}

std::string to_json(const std::optional<SavedFile>& file) {
  if (!file) return "null";
  std::string out;
  json::Writer writer(out);
  writer.begin_object();
  writer.member("path", file->path);
  writer.member("name", file->name);
  writer.end_object();
  return out;
}

std::string to_json(const std::vector<RecentEntry>& entries) {
  std::string out;
  json::Writer writer(out);
  writer.begin_array();
  for (const RecentEntry& entry : entries) {
    writer.begin_object();
    writer.member("name", entry.name);
    writer.member("path", entry.path);
    writer.member("blobId", entry.blob_id);
    writer.member("openedAt", entry.opened_at);
    writer.end_object();
  }
  writer.end_array();
  return out;
}

std::string to_json(const common::WindowPlacement& placement) {
  std::string out;
  json::Writer writer(out);
  writer.begin_object();
  writer.member("width", placement.width);
  writer.member("height", placement.height);
  writer.member("maximized", placement.maximized);
  writer.end_object();
  return out;
}

// Builds the output through recovery_entry_json so that both ways of writing an entry give the
// same layout. The stored document goes out as a JSON string, not as a nested object.
std::string to_json(const RecoveryEntry& entry) {
  return recovery_entry_json(recovery_summary(entry),
                             [&](json::Writer& writer) { writer.string(entry.json); });
}

// Lets the caller supply the "json" value through a callback, so the document need not first be
// placed in a RecoveryEntry. The key is already written when the callback runs, so it must write
// exactly one value; none or two would break the object.
std::string recovery_entry_json(const RecoverySummary& head,
                                const std::function<void(json::Writer&)>& write_json) {
  std::string out;
  json::Writer writer(out);
  writer.begin_object();
  write_summary_fields(writer, head.id, head.name, head.saved_at, head.revision);
  writer.key("json");
  write_json(writer);
  writer.end_object();
  return out;
}

std::string to_json(const std::optional<RecoveryEntry>& entry) {
  return entry ? to_json(*entry) : std::string("null");
}

// Lists the summaries without their documents. An empty vector gives an empty array, not null.
std::string to_json(const std::vector<RecoverySummary>& summaries) {
  std::string out;
  json::Writer writer(out);
  writer.begin_array();
  for (const RecoverySummary& summary : summaries) {
    writer.begin_object();
    write_summary_fields(writer, summary.id, summary.name, summary.saved_at, summary.revision);
    writer.end_object();
  }
  writer.end_array();
  return out;
}

std::string to_json(const RecoveryStored& stored) {
  std::string out;
  json::Writer writer(out);
  writer.begin_object();
  writer.member("written", stored.written);
  writer.member("revision", stored.revision);
  writer.member("dirty", stored.dirty);
  writer.member("name", stored.name);
  writer.end_object();
  return out;
}

// All three keys are present in every result. Without an opened file "file" is null, and the two
// name lists are arrays even when empty.
std::string to_json(const LaunchResult& result) {
  std::string out;
  json::Writer writer(out);
  writer.begin_object();
  writer.key("file");
  if (result.file) {
    write_opened(writer, *result.file);
  } else {
    writer.null();
  }
  writer.key("notOpened");
  write_texts(writer, result.not_opened);
  writer.key("unsupported");
  write_texts(writer, result.unsupported);
  writer.end_object();
  return out;
}

// Produces a complete JSON string value from raw text, for callers that need one value without a
// writer.
std::string json_string(std::string_view text) {
  std::string out;
  json::append_string(out, text);
  return out;
}

}  // namespace norva::desktop
