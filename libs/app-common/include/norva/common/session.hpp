#pragma once
// Small stored files directly inside the application's data folder. The store moves whole files
// only; what a file holds is its owner's business. None of these functions takes a lock: callers
// serialise their own uses.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace norva::common {

// Longest store id; an id is 1 to this many characters of A-Z, a-z, 0-9, "-" and "_".
inline constexpr std::size_t kMaxStoreIdLength = 64;

enum class StoreErrorKind { invalid_id, invalid_name, storage, corrupt };

struct StoreError {
  StoreErrorKind kind;
  // The id or name as given, the failure's text, or the storage name of a corrupt file.
  std::string subject;
  // The reader's message of a corrupt file; empty otherwise.
  std::string detail;

  bool operator==(const StoreError&) const = default;
};

StoreError storage_failure(const std::error_code& error);
StoreError storage_failure(std::string text);

// The fixed message of the error, which the shell hands to the page unchanged.
std::string store_error_display(const StoreError& error);

// Non-empty, no leading ".", only A-Z, a-z, 0-9, ".", "-" and "_".
bool is_valid_storage_name(std::string_view name);
bool is_valid_store_id(std::string_view id);

// The storage name "recovery-" + id + ".json" of a valid id.
std::expected<std::string, StoreError> validate_store_id(std::string_view id);

// The whole file, or nothing when it does not exist.
std::expected<std::optional<std::string>, StoreError> read_store_file(
    const std::filesystem::path& folder, std::string_view name);

// Replaces the whole file through a temporary file and a rename; creates the folder (mode 0700)
// and its missing parents first.
std::expected<void, StoreError> write_store_file(const std::filesystem::path& folder,
                                                 std::string_view name, std::string_view bytes);

// Deleting a file that does not exist succeeds.
std::expected<void, StoreError> remove_store_file(const std::filesystem::path& folder,
                                                  std::string_view name);

// Writes `bytes` to a new private temporary file beside `target` ("." + file name + "." + pid +
// "-" + random + ".tmp", created exclusively, never through a link), flushes it to disk and renames
// it over `target`, so the target holds either its old or its complete new content. A failure
// removes the temporary file; temporaries left by a save killed mid-write go with the next save.
// A new file gets `mode` (less the umask); an existing target keeps its permissions.
std::expected<void, std::error_code> replace_file(const std::filesystem::path& target,
                                                  std::string_view bytes, unsigned mode = 0666);

// The whole content of a file; the error's value is ENOENT when it does not exist.
std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path);
// At most the first `max_bytes` bytes of a file, all of them when it is shorter.
std::expected<std::string, std::error_code> read_file_start(const std::filesystem::path& path,
                                                            std::size_t max_bytes);

// Creates the folder with mode 0700 (its missing parents with the default mode); an existing
// folder is left as it is.
std::expected<void, std::error_code> create_private_folder(const std::filesystem::path& folder);

// The application's data folder: the platform's folder when it could be resolved, else a folder
// of this user's own inside `temp_root` ("velmora-norva-" + uid, mode 0700, refused when another
// user owns it or may enter it, in which case a fresh private folder is made).
std::filesystem::path resolve_data_folder(const std::optional<std::filesystem::path>& resolved,
                                          const std::filesystem::path& temp_root);

}  // namespace norva::common
