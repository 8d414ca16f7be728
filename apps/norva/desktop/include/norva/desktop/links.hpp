#pragma once
// Links the page opens in a new window: which of them go to the system's handler for their URI.
// Their targets come from workbooks, so only a few schemes are handed on, and a file only when
// opening it cannot start a program.

#include <string_view>

namespace norva::desktop {

enum class LinkOpening { system_handler, ignored };

// http, https, mailto, ftp and tel go to the system's handler (scheme without regard to case); a
// file: URL only when it names an existing regular file, after links, that no one may execute;
// anything else, a URI without a scheme included, is ignored.
LinkOpening new_window_decision(std::string_view uri);

}  // namespace norva::desktop
