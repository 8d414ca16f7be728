/*
 * Keeps the program's small JSON stores in one folder: the recent-files list, the window placement
 * and one recovery file per document id. A change to the recent list is a load, a merge and a
 * save, and add_recent_entry holds the session's mutex across all three so that two additions
 * cannot overwrite each other. A recovery id is validated into a file name before the disk is
 * touched. Listing recovery files reads only the start of a file where that is enough and falls
 * back to the whole entry. A missing file gives an empty result, not a failure.
 */
#include "norva/desktop/stores.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <compare>

#include "norva/desktop/launch.hpp"

namespace norva::desktop {
namespace {

namespace fs = std::filesystem;
using common::StoreErrorKind;

constexpr std::string_view kRecoveryPrefix = "recovery-";
constexpr std::string_view kRecoverySuffix = ".json";

}  // namespace

double now_milliseconds() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return 0;
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

// An entry is identified by its path, or by its name when it has none. The result refers into the
// entry, so it is good only until the entry is moved or destroyed.
const std::string& recent_key(const RecentEntry& entry) {
  return entry.path ? *entry.path : entry.name;
}

// The new entry goes first and the others keep their order. The result's dropped list collects the
// old record with the same key and whatever falls past the limit.
RecentMerge merge_recent_entries(std::vector<RecentEntry> list, RecentEntry entry) {
  RecentMerge merge;
  // A copy, because the entry that recent_key refers into is moved away just below, before the
  // loop compares keys.
  const std::string key = recent_key(entry);
  merge.list.reserve(list.size() + 1);
  merge.list.push_back(std::move(entry));
  for (RecentEntry& old : list) {
    (recent_key(old) == key ? merge.dropped : merge.list).push_back(std::move(old));
  }
  if (merge.list.size() > kMaxRecentEntries) {
    std::move(merge.list.begin() + kMaxRecentEntries, merge.list.end(),
              std::back_inserter(merge.dropped));
    merge.list.resize(kMaxRecentEntries);
  }
  // The new entry may carry the same blob as the record it replaces. Clearing the id there means
  // dropped never names a blob that the front entry still uses.
  const auto& blob = merge.list.front().blob_id;
  if (blob) {
    for (RecentEntry& dropped : merge.dropped) {
      if (dropped.blob_id == blob) dropped.blob_id.reset();
    }
  }
  return merge;
}

std::expected<std::vector<RecentEntry>, StoreError> load_recent_entries(const Folder& folder) {
  auto content = common::read_store_file(folder, kRecentFileName);
  if (!content) return std::unexpected(std::move(content.error()));
  // No file and a file that does not parse both give an empty list; only a failed read is an
  // error.
  if (!*content) return std::vector<RecentEntry>{};
  auto entries = json::read_text(**content, read_recent_entries);
  return entries ? std::move(*entries) : std::vector<RecentEntry>{};
}

std::expected<void, StoreError> save_recent_entries(const Folder& folder,
                                                    const std::vector<RecentEntry>& entries) {
  return common::write_store_file(folder, kRecentFileName, to_json(entries));
}

std::optional<common::WindowPlacement> load_window_placement(const Folder& folder) {
  auto content = common::read_store_file(folder, kWindowPlacementFileName);
  if (!content || !*content) return std::nullopt;
  auto placement = json::read_text(**content, read_window_placement);
  return placement ? std::optional(*placement) : std::nullopt;
}

std::expected<void, StoreError> save_window_placement(const Folder& folder,
                                                      const common::WindowPlacement& placement) {
  return common::write_store_file(folder, kWindowPlacementFileName, to_json(placement));
}

std::expected<std::vector<RecentEntry>, StoreError> update_recent_entries(const Folder& folder,
                                                                          RecentEntry entry) {
  auto list = load_recent_entries(folder);
  if (!list) return list;
  RecentMerge merge = merge_recent_entries(std::move(*list), std::move(entry));
  if (auto saved = save_recent_entries(folder, merge.list); !saved) {
    return std::unexpected(std::move(saved.error()));
  }
  return std::move(merge.list);
}

std::expected<std::optional<RecentEntry>, StoreError> find_recent_entry(const Folder& folder,
                                                                        std::string_view path) {
  auto list = load_recent_entries(folder);
  if (!list) return std::unexpected(std::move(list.error()));
  for (RecentEntry& entry : *list) {
    // An entry without a path never matches here, even if its name equals the text.
    // forget_recent_path compares keys instead, so it does remove such an entry.
    if (entry.path == path) return std::optional<RecentEntry>(std::move(entry));
  }
  return std::optional<RecentEntry>{};
}

std::expected<void, StoreError> forget_recent_path(const Folder& folder, std::string_view path) {
  auto list = load_recent_entries(folder);
  if (!list) return std::unexpected(std::move(list.error()));
  std::erase_if(*list, [&](const RecentEntry& entry) { return recent_key(entry) == path; });
  return save_recent_entries(folder, *list);
}

std::expected<std::vector<RecentEntry>, StoreError> add_recent_entry(SessionStore& store,
                                                                     std::string name,
                                                                     std::string path) {
  std::lock_guard lock(store.mutex);
  return update_recent_entries(
      store.folder, {std::move(name), std::move(path), std::nullopt, now_milliseconds()});
}

std::expected<std::vector<RecentEntry>, StoreError> remember_recent_file(SessionStore& store,
                                                                         const Path& path) {
  std::string name = file_name_text(path);
  if (name.empty()) name = path.string();
  return add_recent_entry(store, std::move(name), path.string());
}

// A bad id, a failed read and a file that does not parse are errors; an absent file is an empty
// optional.
std::expected<std::optional<RecoveryEntry>, StoreError> read_recovery_entry(const Folder& folder,
                                                                            std::string_view id) {
  auto name = common::validate_store_id(id);
  if (!name) return std::unexpected(std::move(name.error()));
  auto content = common::read_store_file(folder, *name);
  if (!content) return std::unexpected(std::move(content.error()));
  if (!*content) return std::optional<RecoveryEntry>{};
  auto entry = json::read_text(**content, read_recovery_entry_value);
  if (!entry) {
    return std::unexpected(StoreError{StoreErrorKind::corrupt, *name, entry.error().text()});
  }
  return std::optional<RecoveryEntry>(std::move(*entry));
}

std::expected<void, StoreError> write_recovery_entry(const Folder& folder,
                                                     const RecoveryEntry& entry) {
  auto name = common::validate_store_id(entry.id);
  if (!name) return std::unexpected(std::move(name.error()));
  return common::write_store_file(folder, *name, to_json(entry));
}

namespace {

// Every writer of entries (`recovery_entry_json`) puts the summary first and the copy last, so a
// list reads a file's start only: a copy can be hundreds of MB. A start that is not such a head
// (another key order, a summary longer than this) is read whole instead.
constexpr std::size_t kRecoveryHeadBytes = 64 * 1024;

std::optional<RecoverySummary> read_recovery_summary(const Folder& folder, std::string_view id) {
  auto name = common::validate_store_id(id);
  if (!name) return std::nullopt;
  // Outside a string this key can only be the entry's own: inside one, its quotes are escaped.
  constexpr std::string_view kCopyKey = R"(,"json":)";
  if (auto head = common::read_file_start(folder / *name, kRecoveryHeadBytes)) {
    if (const std::size_t at = head->find(kCopyKey); at != std::string::npos) {
      // Cutting before the copy's key and closing the object turns
      // {"id":"a","revision":2,"json":"{}"} into {"id":"a","revision":2}, which can be parsed
      // without the copy.
      head->resize(at);
      head->push_back('}');
      if (auto summary = json::read_text(*head, read_recovery_summary_value))
        return std::move(*summary);
    }
  }
  // Reached when the head lacks the key, for instance because the copy is the file's first member,
  // or when the cut text does not parse. A failure here leaves this one file out and does not fail
  // the list.
  auto entry = read_recovery_entry(folder, id);
  if (entry && *entry) return recovery_summary(**entry);
  return std::nullopt;
}

}  // namespace

std::expected<std::vector<RecoverySummary>, StoreError> list_recovery_files(const Folder& folder) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) {
    if (error == std::errc::no_such_file_or_directory) return std::vector<RecoverySummary>{};
    return std::unexpected(common::storage_failure(error));
  }
  std::vector<RecoverySummary> summaries;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return std::unexpected(common::storage_failure(error));
    // is_regular_file follows links, so a link to a regular file needs the second check to be
    // skipped.
    if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
    const std::string name = it->path().filename().string();
    if (!common::is_valid_storage_name(name) || !name.starts_with(kRecoveryPrefix) ||
        !name.ends_with(kRecoverySuffix) ||
        name.size() < kRecoveryPrefix.size() + kRecoverySuffix.size()) {
      continue;
    }
    // "recovery-a.json" has 15 characters; the prefix takes 9 and the suffix 5, which leaves "a".
    // The length test above keeps the unsigned subtraction from wrapping.
    std::string_view id = std::string_view(name).substr(
        kRecoveryPrefix.size(), name.size() - kRecoveryPrefix.size() - kRecoverySuffix.size());
    if (auto summary = read_recovery_summary(folder, id)) summaries.push_back(std::move(*summary));
  }
  // An iterator that fails to advance becomes the end iterator, so the loop can end on an error
  // that only this check sees.
  if (error) return std::unexpected(common::storage_failure(error));
  // Newest first. strong_order also ranks NaN, so the comparison stays a valid ordering whatever
  // time a file holds; equal times keep the order in which the folder gave them.
  std::stable_sort(summaries.begin(), summaries.end(),
                   [](const RecoverySummary& a, const RecoverySummary& b) {
                     return std::strong_order(a.saved_at, b.saved_at) > 0;
                   });
  return summaries;
}

}  // namespace norva::desktop
