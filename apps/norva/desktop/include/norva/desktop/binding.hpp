#pragma once
// Keeping a window's file binding in step with the document requests that replace its document.

#include <string_view>

#include "norva/desktop/registry.hpp"

namespace norva::desktop {

// After one document request: a reply beginning {"ok" succeeded. The request's "type" is read from
// its text (one JSON value, white space around it allowed); a text that does not read changes
// nothing. Answers the file the request opened, if it did.
std::optional<Path> update_file_binding(DocEntry& entry, std::string_view request,
                                        std::string_view reply);

}  // namespace norva::desktop
