/*
 * Turns command-line arguments into document paths and decides which window takes each one.
 * Arguments, plain or as file URLs, become paths of existing regular files; routing then compares
 * those with the windows' documents and yields an ordered list of steps, without opening anything
 * itself. The helpers for extensions, file URLs and display names also serve the dialog and link
 * code.
 */
#include "norva/desktop/launch.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include "norva/platform/ascii.hpp"
#include "norva/platform/unicode.hpp"

namespace norva::desktop {
namespace {

namespace fs = std::filesystem;

// A replacement character is accepted only where the text really holds its three bytes EF BF BD;
// elsewhere it signals a malformed sequence.
bool valid_utf8(std::string_view text) {
  for (std::size_t offset = 0; offset < text.size();) {
    auto step = platform::next_scalar(text, offset);
    if (step.scalar == U'\uFFFD' && text.substr(offset, 3) != "\xEF\xBF\xBD") return false;
    offset += step.length;
  }
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool is_supported_document(const Path& path) {
  static constexpr std::array<std::string_view, 4> kExtensions = {"xlsx", "csv", "txt", "tsv"};
  std::string extension = path.extension().string();
  // Fewer than two characters means no extension or a lone dot. A file named just ".csv" also ends
  // here, since std::filesystem treats it as a stem without an extension.
  if (extension.size() < 2 || !valid_utf8(extension)) return false;
  extension.erase(0, 1);
  std::transform(extension.begin(), extension.end(), extension.begin(), platform::ascii::to_lower);
  return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

// Compares the paths as written first, which also works for files that do not exist. Canonical
// forms then match different spellings and symbolic links, and an error on either side counts as
// different.
bool same_document(const Path& a, const Path& b) {
  if (a == b) return true;
  std::error_code error_a, error_b;
  Path canonical_a = fs::canonical(a, error_a);
  Path canonical_b = fs::canonical(b, error_b);
  return !error_a && !error_b && canonical_a == canonical_b;
}

std::optional<Path> path_from_file_url(std::string_view argument) {
  if (argument.size() <= 6) return std::nullopt;
  if (!argument.starts_with("file://") && !argument.starts_with("FILE://")) return std::nullopt;
  std::string_view rest = argument.substr(7);
  if (rest.size() > 8 && rest.starts_with("localhost")) rest.remove_prefix(9);
  if (rest.empty() || rest.front() != '/') return std::nullopt;
  std::string decoded;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      decoded.push_back(rest[i]);
      continue;
    }
    // Both digits must be present: "%4" at the end is refused, while "%41" gives 4 * 16 + 1 = 65,
    // the letter "A".
    if (i + 2 >= rest.size()) return std::nullopt;
    int high = hex_digit(rest[i + 1]);
    int low = hex_digit(rest[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    decoded.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  if (!valid_utf8(decoded)) return std::nullopt;
  // Drops the slash before a drive letter, so "/C:/a" becomes "C:/a".
  if (decoded.size() > 2 && platform::ascii::is_letter(decoded[1]) && decoded[2] == ':')
    decoded.erase(0, 1);
  return Path(decoded);
}

std::vector<Path> launch_paths_from_arguments(std::span<const std::string> arguments,
                                              const Path& working_dir) {
  std::vector<Path> paths;
  // Starts at 1 because the first argument is the program name. Empty arguments and those
  // beginning with "-" are not taken as files.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.empty() || argument.front() == '-') continue;
    Path path = path_from_file_url(argument).value_or(Path(argument));
    if (!path.is_absolute()) path = working_dir / path;
    std::error_code error;
    if (fs::is_regular_file(path, error)) paths.push_back(std::move(path));
  }
  return paths;
}

std::string describe_steps(std::span<const RouteStep> steps) {
  std::string out = "[";
  for (const RouteStep& step : steps) {
    if (out.size() > 1) out += ", ";
    switch (step.kind) {
      case RouteStep::Kind::already_open:
        out += "already open " + step.path.string() + " in " + step.label;
        break;
      case RouteStep::Kind::calling_window:
        out += "calling window " + step.label + " takes " + step.path.string();
        break;
      case RouteStep::Kind::new_window:
        out += "new window for " + step.path.string();
        break;
    }
  }
  return out + "]";
}

// Yields at most one step per document, in input order. For a, b, a and a free receiver, with none
// of them open, a goes to the receiver, b gets a new window and the second a is skipped.
std::vector<RouteStep> route_launch_documents(std::span<const Path> paths,
                                              std::span<const WindowInfo> infos,
                                              const std::optional<std::string>& receiver) {
  bool receiver_free = false;
  if (receiver) {
    auto info = std::find_if(infos.begin(), infos.end(),
                             [&](const WindowInfo& i) { return i.label == *receiver; });
    // The receiver must be listed, marked free and without a path of its own.
    receiver_free = info != infos.end() && info->free && !info->path;
  }
  std::vector<RouteStep> steps;
  for (const Path& path : paths) {
    if (std::any_of(steps.begin(), steps.end(),
                    [&](const RouteStep& s) { return same_document(s.path, path); })) {
      continue;
    }
    auto holder = std::find_if(infos.begin(), infos.end(), [&](const WindowInfo& i) {
      return i.path && same_document(*i.path, path);
    });
    if (holder != infos.end()) {
      steps.push_back({path, RouteStep::Kind::already_open, holder->label});
    } else if (receiver_free) {
      steps.push_back({path, RouteStep::Kind::calling_window, *receiver});
      // The receiver can take one document only. One that is already open elsewhere does not use
      // it up.
      receiver_free = false;
    } else {
      steps.push_back({path, RouteStep::Kind::new_window, {}});
    }
  }
  return steps;
}

std::string file_name_text(const Path& path) {
  Path name = path.filename();
  // A path ending in ".." has no file name to show, so it gives an empty string, as "/" does.
  return name == ".." ? std::string() : name.string();
}

}  // namespace norva::desktop
