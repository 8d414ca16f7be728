/*
 * Updates a window's file binding from a request's type and whether its reply reports success.
 */
#include "norva/desktop/binding.hpp"

#include "norva/desktop/records.hpp"

namespace norva::desktop {

std::optional<Path> update_file_binding(DocEntry& entry, std::string_view request,
                                        std::string_view reply) {
  auto type = json::read_text(request, read_request_type);
  if (!type) return std::nullopt;
  // Success is a literal prefix match, so "ok" must stay the reply's first key, without spaces.
  return entry.update_binding(replacement_of(type->type), reply.starts_with(R"({"ok")"));
}

}  // namespace norva::desktop
