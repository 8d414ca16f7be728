/*
 * Decides whether a link that asks for a new window goes to the system handler or is ignored. The
 * address is screened for control characters, its scheme is read in lower case, and a few schemes
 * are handed on directly. File links must also lead to an existing regular file without execute
 * permission.
 */
#include "norva/desktop/links.hpp"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "norva/desktop/launch.hpp"
#include "norva/platform/ascii.hpp"

namespace norva::desktop {

namespace {

namespace fs = std::filesystem;

// Entries must be in lower case, as they are compared with the result of scheme_of.
constexpr std::array<std::string_view, 5> kHandedOnSchemes = {"http", "https", "mailto", "ftp",
                                                              "tel"};

// The scheme in lower case: a letter, then letters, digits, "+", "-" or ".", ended by ":".
std::optional<std::string> scheme_of(std::string_view uri) {
  const std::size_t colon = uri.find(':');
  if (colon == 0 || colon == std::string_view::npos || !platform::ascii::is_letter(uri[0]))
    return std::nullopt;
  std::string scheme;
  for (char c : uri.substr(0, colon)) {
    if (!platform::ascii::is_letter(c) && !platform::ascii::is_digit(c) && c != '+' && c != '-' &&
        c != '.')
      return std::nullopt;
    scheme.push_back(platform::ascii::to_lower(c));
  }
  return scheme;
}

bool is_plain_file(const Path& path) {
  // System calls end a path at the first NUL, so a path containing one would be checked under a
  // shorter name.
  if (!path.is_absolute() || path.native().find('\0') != std::string::npos) return false;
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error || status.type() != fs::file_type::regular) return false;
  constexpr fs::perms kExecute = fs::perms::owner_exec | fs::perms::group_exec |
                                 fs::perms::others_exec;
  // A single execute bit, for owner, group or others, is enough to refuse the file.
  return (status.permissions() & kExecute) == fs::perms::none;
}

}  // namespace

LinkOpening new_window_decision(std::string_view uri) {
  for (char c : uri) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return LinkOpening::ignored;
  }
  const std::optional<std::string> scheme = scheme_of(uri);
  if (!scheme) return LinkOpening::ignored;
  for (std::string_view handed_on : kHandedOnSchemes) {
    if (*scheme == handed_on) return LinkOpening::system_handler;
  }
  if (*scheme != "file") return LinkOpening::ignored;
  // The file-URL reader takes "file://" in one case only; the rest of the URL stays as it came.
  const std::string url = "file" + std::string(uri.substr(4));
  const std::optional<Path> path = path_from_file_url(url);
  return path && is_plain_file(*path) ? LinkOpening::system_handler : LinkOpening::ignored;
}

}  // namespace norva::desktop
