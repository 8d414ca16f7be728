// A server's reply text read as a listing: it fails with a "bad PROPFIND reply" or gives entries
// whose paths are normalised and lie below the root, and the date reader never fails.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "norva/common/webdav.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace norva::common;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)parse_http_date(text);
  auto responses = parse_multistatus(text);
  if (!responses) {
    if (responses.error().kind != ConnectorErrorKind::invalid ||
        !responses.error().message.starts_with("bad PROPFIND reply: ")) {
      std::abort();
    }
    return 0;
  }
  for (const ConnectorEntry& entry : entries_from_responses(*responses, "/dav/x", "/")) {
    auto normalized = normalize_remote_path(entry.path);
    if (!normalized || *normalized != entry.path || entry.path == "/") std::abort();
    if (entry.folder && entry.size) std::abort();
  }
  return 0;
}
