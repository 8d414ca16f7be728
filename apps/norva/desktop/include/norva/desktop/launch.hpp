#pragma once
// Launch documents: turning command-line arguments into document paths, and deciding which
// window shows which document so that no document opens twice and no window with work in it is
// overwritten.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "norva/desktop/registry.hpp"

namespace norva::desktop {

// The extension, compared without regard to ASCII case, is xlsx, csv, txt or tsv.
bool is_supported_document(const Path& path);

// Equal as paths, or both resolve to the same canonical path.
bool same_document(const Path& a, const Path& b);

// "file://" or "FILE://", an optional "localhost", then a percent-encoded absolute path; a drive
// path such as /C:/a.xlsx loses its first "/". None when the argument is no file URL.
std::optional<Path> path_from_file_url(std::string_view argument);

// The existing regular files named by the arguments after the program path, in order; options
// (beginning with "-") and empty arguments are skipped, relative paths joined to `working_dir`.
std::vector<Path> launch_paths_from_arguments(std::span<const std::string> arguments,
                                              const Path& working_dir);

struct RouteStep {
  enum class Kind { already_open, calling_window, new_window };
  Path path;
  Kind kind = Kind::new_window;
  std::string label;  // for already_open and calling_window
  bool operator==(const RouteStep&) const = default;
};

// The debugging form of routing steps, e.g. [already open "/a.xlsx" in doc-1].
std::string describe_steps(std::span<const RouteStep> steps);

// One step per distinct document: already open in the first window holding it, else the free
// receiver takes the first such document, else a new window.
std::vector<RouteStep> route_launch_documents(std::span<const Path> paths,
                                              std::span<const WindowInfo> infos,
                                              const std::optional<std::string>& receiver);

// The file name shown for a path: its last component as text, empty when there is none.
std::string file_name_text(const Path& path);

}  // namespace norva::desktop
