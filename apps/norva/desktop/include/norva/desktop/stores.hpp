#pragma once
// The recent-files list ("recent.json", newest first, at most ten entries, one per key), the
// placement of the window that closed last ("window.json") and the recovery files ("recovery-" +
// id + ".json"), kept in the data folder through the stored-file store. Functions taking a folder
// expect the caller to hold the session lock; those taking the SessionStore take it themselves.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "norva/common/session.hpp"
#include "norva/desktop/records.hpp"
#include "norva/desktop/shell.hpp"

namespace norva::desktop {

inline constexpr std::size_t kMaxRecentEntries = 10;
inline constexpr std::string_view kRecentFileName = "recent.json";
inline constexpr std::string_view kWindowPlacementFileName = "window.json";

using common::StoreError;
using Folder = std::filesystem::path;

// Whole milliseconds since the Unix epoch; 0 before it.
double now_milliseconds();

// The path, else the name.
const std::string& recent_key(const RecentEntry& entry);

struct RecentMerge {
  std::vector<RecentEntry> list;
  std::vector<RecentEntry> dropped;
};
RecentMerge merge_recent_entries(std::vector<RecentEntry> list, RecentEntry entry);

// A missing or unreadable file is an empty list.
std::expected<std::vector<RecentEntry>, StoreError> load_recent_entries(const Folder& folder);
std::expected<void, StoreError> save_recent_entries(const Folder& folder,
                                                    const std::vector<RecentEntry>& entries);
std::expected<std::vector<RecentEntry>, StoreError> update_recent_entries(const Folder& folder,
                                                                          RecentEntry entry);
std::expected<std::optional<RecentEntry>, StoreError> find_recent_entry(const Folder& folder,
                                                                        std::string_view path);
std::expected<void, StoreError> forget_recent_path(const Folder& folder, std::string_view path);

std::expected<std::vector<RecentEntry>, StoreError> add_recent_entry(SessionStore& store,
                                                                     std::string name,
                                                                     std::string path);
// Named by the path's last component, or the whole path when it has none.
std::expected<std::vector<RecentEntry>, StoreError> remember_recent_file(SessionStore& store,
                                                                         const Path& path);

// The placement of the document window that closed last ("window.json"); none while the file is
// missing or unreadable.
std::optional<common::WindowPlacement> load_window_placement(const Folder& folder);
std::expected<void, StoreError> save_window_placement(const Folder& folder,
                                                      const common::WindowPlacement& placement);

std::expected<std::optional<RecoveryEntry>, StoreError> read_recovery_entry(const Folder& folder,
                                                                            std::string_view id);
std::expected<void, StoreError> write_recovery_entry(const Folder& folder,
                                                     const RecoveryEntry& entry);
// Every readable recovery file, newest first; unreadable ones are left out.
std::expected<std::vector<RecoverySummary>, StoreError> list_recovery_files(const Folder& folder);

}  // namespace norva::desktop
