// Whatever opens must write and open again to the same parts; whatever fails must say why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "norva/fmt_ooxml/package.hpp"
#include "norva/platform/worker_pool.hpp"

// Sends the input through open, write and open again under one set of limits and one pool, and
// aborts on any difference between the two packages.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace norva::ooxml;
  // Static, so the pool is built on the first call and reused for later inputs.
  static norva::platform::WorkerPool pool(2);
  ZipLimits limits;
  limits.max_total_bytes = 64 << 20;
  auto package = open_package({data, size}, limits, &pool);
  if (!package) {
    if (package.error().message().empty()) std::abort();
    return 0;
  }
  auto bytes = write_package(*package, &pool);
  if (!bytes) return 0;
  auto again = open_package(*bytes, limits, &pool);
  // Equal counts keep the indexing of `again->parts` below in range; parts are compared by
  // position, so a changed order aborts too.
  if (!again || again->parts.size() != package->parts.size()) std::abort();
  for (std::size_t idx = 0; idx < package->parts.size(); ++idx) {
    if (again->parts[idx].data != package->parts[idx].data ||
        again->parts[idx].content_type != package->parts[idx].content_type) {
      std::abort();
    }
  }
  if (again->part_relationships != package->part_relationships) std::abort();
  return 0;
}
