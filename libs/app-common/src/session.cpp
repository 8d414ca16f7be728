/*
 * Reads, replaces and removes files in a data folder by checked names, and picks that folder. A
 * write goes to a temporary file beside the target, is flushed and then renamed over it, so a
 * reader finds either the old content or the new. Each save first clears temporaries left by dead
 * processes; in_flight, guarded by its mutex, records those this process is still writing. The
 * store functions turn system error codes into StoreError, while the file functions below them
 * return the codes as they are.
 */
#include "norva/common/session.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <mutex>
#include <set>

namespace norva::common {
namespace {

namespace fs = std::filesystem;

bool is_name_char(char c, bool allow_dot) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || (allow_dot && c == '.');
}

// Must be called right after the failed system call, before another call can change errno.
std::error_code last_error() {
  return {errno, std::generic_category()};
}

// Writes all bytes to a descriptor, retrying short writes and interruptions.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take only part of the bytes: if 4096 of 10000 went out, the loop goes on with
    // the remaining 5904.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Temporary files are "." + name + "." + pid + "-" + random + ".tmp" beside the target; the pid
// tells a save in progress from one that was killed mid-write.
constexpr int kTemporaryAttempts = 100;

// The leading dot hides the file and also keeps it apart from stored files, whose names may not
// start with a dot.
std::string temporary_prefix(const fs::path& target) {
  return "." + target.filename().string() + ".";
}

// The temporaries this process is writing now: two windows may save one path at once.
std::mutex in_flight_mutex;
// Full paths of the temporaries, added by create_temporary and removed by forget_temporary; touch
// it only with in_flight_mutex held.
std::set<std::string> in_flight;

// The pid a temporary file name of `prefix` carries, or 0 when the name is not one of ours.
pid_t temporary_owner(std::string_view name, std::string_view prefix) {
  // ".book.xlsx.tmp" starts with ".book.xlsx." and ends with ".tmp" sharing their dot.
  if (name.size() < prefix.size() + 4 || !name.starts_with(prefix) || !name.ends_with(".tmp")) {
    return 0;
  }
  name.remove_prefix(prefix.size());
  name.remove_suffix(4);
  // With the prefix ".book.xlsx." the name ".book.xlsx.4321-0a1b.tmp" leaves "4321-0a1b" here and
  // yields 4321. Both sides of the dash must be non-empty, the left a positive number and the
  // right lower-case hex, so that a user's file with a similar name isn't taken for a temporary.
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == name.size()) return 0;
  pid_t pid = 0;
  auto [end, error] = std::from_chars(name.data(), name.data() + dash, pid);
  if (error != std::errc{} || end != name.data() + dash || pid <= 0) return 0;
  for (char c : name.substr(dash + 1)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return 0;
  }
  return pid;
}

// Removes what saves of `target` killed mid-write left behind: our own temporaries whose writer
// is gone, never one another save is writing now.
void remove_stale_temporaries(const fs::path& target) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string prefix = temporary_prefix(target);
  DIR* dir = ::opendir(folder.c_str());
  // Cleaning up is optional: if the folder can't be read, the save carries on without it.
  if (dir == nullptr) return;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    const pid_t owner = temporary_owner(name, prefix);
    if (owner == 0) continue;
    struct stat info {};
    // The link itself is examined, not what it points to, and entries owned by another user are
    // left alone.
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (info.st_uid != ::geteuid()) continue;
    bool stale = false;
    // Our own process is always alive, so its pid says nothing; the in_flight set decides instead.
    // A leftover can carry our pid when an earlier process had the same number.
    if (owner == self) {
      std::lock_guard lock(in_flight_mutex);
      stale = !in_flight.contains((folder / std::string(name)).string());
    } else {
      // Signal 0 sends nothing and only asks whether the process exists. ESRCH means it is gone;
      // EPERM means that it runs under another user, so its file is kept.
      stale = ::kill(owner, 0) != 0 && errno == ESRCH;
    }
    if (stale) ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

// Creates a new temporary file beside `target`, mode 0600; never opens an existing file or
// follows a link planted under the chosen name.
std::expected<std::pair<int, fs::path>, std::error_code> create_temporary(const fs::path& target) {
  const fs::path folder = target.parent_path();
  const std::string prefix = temporary_prefix(target) + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    unsigned char random[8];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
      return std::unexpected(last_error());
    }
    std::string name = prefix;
    // Each byte becomes two hex digits, so 8 bytes give 16 characters: 0x3f adds "3f".
    // temporary_owner accepts lower-case hex only, so the alphabet must stay in step with it.
    for (unsigned char byte : random) {
      name += "0123456789abcdef"[byte >> 4];
      name += "0123456789abcdef"[byte & 15];
    }
    fs::path path = folder / (name + ".tmp");
    // Held from the creation until the path is recorded; otherwise a save on another thread could
    // find the new file before it is in the set and delete it as stale.
    std::lock_guard lock(in_flight_mutex);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      in_flight.insert(path.string());
      return std::pair{fd, std::move(path)};
    }
    // Only a name that is already taken is worth another try with new random digits; other errors
    // would come back each time.
    if (errno != EEXIST) return std::unexpected(last_error());
  }
  return std::unexpected(std::make_error_code(std::errc::file_exists));
}

void forget_temporary(const fs::path& path) {
  std::lock_guard lock(in_flight_mutex);
  in_flight.erase(path.string());
}

// The process's file creation mask, read without changing it (umask() would, for every thread).
mode_t current_umask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with("Umask:")) continue;
    // Skips the 6 characters of "Umask:". The number is octal, so "0022" is read as 022 and clears
    // the write bits for group and others.
    std::string_view digits = std::string_view(line).substr(6);
    while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t'))
      digits.remove_prefix(1);
    unsigned value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 8);
    if (error == std::errc{}) return static_cast<mode_t>(value & 0777);
  }
  // The common default, used when the line is missing or can't be parsed.
  return 022;
}

}  // namespace

StoreError storage_failure(const std::error_code& error) {
  return StoreError{StoreErrorKind::storage, error.message(), {}};
}

StoreError storage_failure(std::string text) {
  return StoreError{StoreErrorKind::storage, std::move(text), {}};
}

std::string store_error_display(const StoreError& error) {
  switch (error.kind) {
    case StoreErrorKind::invalid_id:
      return "invalid document id " + error.subject;
    case StoreErrorKind::invalid_name:
      return "invalid storage name " + error.subject;
    case StoreErrorKind::storage:
      return "storage error: " + error.subject;
    case StoreErrorKind::corrupt:
      return "corrupt " + error.subject + ": " + error.detail;
  }
  return {};
}

// Letters, digits, '-', '_' and '.' are allowed, with no dot in front. That rules out "..", "."
// and any '/', so folder / name stays directly inside the folder.
bool is_valid_storage_name(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  for (char c : name) {
    if (!is_name_char(c, true)) return false;
  }
  return true;
}

// Stricter than a storage name: no dots at all, and a maximum length.
bool is_valid_store_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxStoreIdLength) return false;
  for (char c : id) {
    if (!is_name_char(c, false)) return false;
  }
  return true;
}

// Returns the file name for the id, not the id itself: "a1" gives "recovery-a1.json".
std::expected<std::string, StoreError> validate_store_id(std::string_view id) {
  if (!is_valid_store_id(id)) {
    return std::unexpected(StoreError{StoreErrorKind::invalid_id, std::string(id), {}});
  }
  return "recovery-" + std::string(id) + ".json";
}

namespace {
std::expected<void, StoreError> check_name(std::string_view name) {
  if (!is_valid_storage_name(name)) {
    return std::unexpected(StoreError{StoreErrorKind::invalid_name, std::string(name), {}});
  }
  return {};
}
}  // namespace

std::expected<std::optional<std::string>, StoreError> read_store_file(const fs::path& folder,
                                                                      std::string_view name) {
  if (auto checked = check_name(name); !checked) return std::unexpected(checked.error());
  auto content = read_whole_file(folder / name);
  if (!content) {
    // A missing file or a missing folder on the way to it gives an empty optional, so callers can
    // tell "nothing stored" from an empty file and from a real error.
    if (content.error() == std::errc::no_such_file_or_directory ||
        content.error() == std::errc::not_a_directory) {
      return std::optional<std::string>{};
    }
    return std::unexpected(storage_failure(content.error()));
  }
  return std::optional<std::string>{std::move(*content)};
}

std::expected<void, StoreError> write_store_file(const fs::path& folder, std::string_view name,
                                                 std::string_view bytes) {
  if (auto checked = check_name(name); !checked) return checked;
  if (auto created = create_private_folder(folder); !created) {
    return std::unexpected(storage_failure(created.error()));
  }
  // The 0600 applies only to a new file; replace_file keeps the mode of an existing one.
  if (auto written = replace_file(folder / name, bytes, 0600); !written) {
    return std::unexpected(storage_failure(written.error()));
  }
  return {};
}

std::expected<void, StoreError> remove_store_file(const fs::path& folder, std::string_view name) {
  if (auto checked = check_name(name); !checked) return checked;
  // A file that is already gone counts as removed, so the call can be repeated.
  if (::unlink((folder / name).c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) {
    return std::unexpected(storage_failure(last_error()));
  }
  return {};
}

// Replaces the content in one step: on a failure up to and including the rename the old file stays
// as it was and the temporary is deleted. The folder must exist. The temporary lies in the
// target's own folder because rename can't cross file systems.
std::expected<void, std::error_code> replace_file(const fs::path& link_or_target,
                                                  std::string_view bytes, unsigned mode) {
  // A link stays a link: its target file is the one replaced.
  fs::path target = link_or_target;
  std::error_code link_error;
  if (fs::is_symlink(link_or_target, link_error)) {
    fs::path resolved = fs::weakly_canonical(link_or_target, link_error);
    if (link_error) return std::unexpected(link_error);
    target = std::move(resolved);
  }
  remove_stale_temporaries(target);
  struct stat existing {};
  const bool target_exists = ::stat(target.c_str(), &existing) == 0;
  auto created = create_temporary(target);
  if (!created) return std::unexpected(created.error());
  const auto [fd, temporary] = std::move(*created);
  // The file stays private while it is written; it gets its final mode just before the rename.
  const mode_t final_mode =
      target_exists ? (existing.st_mode & 07777) : (static_cast<mode_t>(mode) & ~current_umask());
  // The data is flushed before the rename, so that after a crash the name can't point to content
  // that never reached the disk. The first failing step skips the rest, and its errno is saved
  // before close can overwrite it.
  bool ok = write_all(fd, bytes) && ::fsync(fd) == 0 && ::fchmod(fd, final_mode) == 0;
  std::error_code error = ok ? std::error_code{} : last_error();
  // Some file systems report a write error only on close, so it counts too, unless an earlier
  // error is already held.
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = last_error();
  }
  if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
    ok = false;
    error = last_error();
  }
  if (!ok) ::unlink(temporary.c_str());
  // Comes after the rename or the unlink: dropped earlier, the file would look stale to another
  // save while it is still needed.
  forget_temporary(temporary);
  if (!ok) return std::unexpected(error);
  // The rename itself reaches the disk with its folder.
  int folder = ::open(target.has_parent_path() ? target.parent_path().c_str() : ".",
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return {};
}

std::expected<std::string, std::error_code> read_whole_file(const fs::path& path) {
  return read_file_start(path, std::string::npos);
}

// Returns at most max_bytes from the start, and less if the file is shorter. With a limit of
// 100000 the reads ask for 65536 and then up to 34464 bytes. The limit npos, as passed by
// read_whole_file, means no limit in practice.
std::expected<std::string, std::error_code> read_file_start(const fs::path& path,
                                                            std::size_t max_bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_error());
  std::string content;
  char buffer[65536];
  while (content.size() < max_bytes) {
    ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, max_bytes - content.size()));
    if (got < 0) {
      if (errno == EINTR) continue;
      auto error = last_error();
      ::close(fd);
      return std::unexpected(error);
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return content;
}

// Only the last folder is created with mode 0700; missing parents get the default permissions, and
// a folder that already exists keeps its own.
std::expected<void, std::error_code> create_private_folder(const fs::path& folder) {
  std::error_code error;
  if (folder.has_parent_path()) {
    fs::create_directories(folder.parent_path(), error);
    if (error) return std::unexpected(error);
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(last_error());
  // EEXIST is also the answer when a plain file has that name, so the type is checked. In that
  // case error is empty and not_a_directory is returned in its place.
  if (!fs::is_directory(folder, error)) {
    return std::unexpected(error ? error : std::make_error_code(std::errc::not_a_directory));
  }
  return {};
}

// Uses the given folder if there is one, otherwise a folder under temp_root that carries the user
// id, such as 1000, so that users sharing temp_root get different ones and the same user finds it
// again.
fs::path resolve_data_folder(const std::optional<fs::path>& resolved, const fs::path& temp_root) {
  if (resolved && !resolved->empty()) return *resolved;
  const uid_t uid = ::getuid();
  const fs::path shared = temp_root / ("velmora-norva-" + std::to_string(uid));
  ::mkdir(shared.c_str(), 0700);
  struct stat info {};
  // The folder may have existed before the mkdir, so its result isn't enough. lstat doesn't follow
  // a link, and the folder must belong to this user with no rights for others: 0700 & 077 is 0 and
  // passes, 0755 & 077 is 055 and fails.
  if (::lstat(shared.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == uid &&
      (info.st_mode & 077) == 0) {
    return shared;
  }
  std::string pattern = (temp_root / "velmora-norva-XXXXXX").string();
  // mkdtemp fills in the X characters in place and creates the folder with mode 0700, so pattern
  // then holds the real path. The name is random, so a later start won't find this folder again.
  if (::mkdtemp(pattern.data()) != nullptr) return pattern;
  return shared;
}

}  // namespace norva::common
