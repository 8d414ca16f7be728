#include "norva/platform/process_memory.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <thread>

#if __has_include(<malloc.h>) && defined(__GLIBC__)
#include <malloc.h>
#define NORVA_MALLOPT 1
#include <fcntl.h>
#include <unistd.h>
#else
#define NORVA_MALLOPT 0
#endif

namespace norva::platform {

#if NORVA_MALLOPT
namespace {
constexpr int kKeptAtTop = 256 << 20;
constexpr int kArenas = 2;
}  // namespace
#endif

void keep_freed_memory() {
#if NORVA_MALLOPT
  // A fixed threshold also stops the allocator moving it on its own, which it does only after
  // a mapped block was freed: the first big step after a load would still map afresh.
  constexpr int kMappedFrom = 256 << 20;
  (void)mallopt(M_MMAP_THRESHOLD, kMappedFrom);
  (void)mallopt(M_TRIM_THRESHOLD, kKeptAtTop);
  // The pool's workers allocate the blocks a load keeps between the buffers it frees: with an
  // arena per worker each holds pages a few live blocks pin, twice what the cells take after a
  // snapshot of ten million numbers. Small allocations come from each thread's cache either way.
  (void)mallopt(M_ARENA_MAX, kArenas);
#endif
}

#if NORVA_MALLOPT
namespace {

// A trim gives back the free blocks of every arena but only the main heap's top: a worker
// arena's top goes back when a block of 64 KiB or more is freed in it while the top is past the
// trim threshold. A thread started afresh is given the arenas in turn, so one such thread per
// arena frees a block with the threshold lowered for the moment. The top a small workbook's open
// left in a worker arena (the reader's buffers, 5 to 8 MiB) otherwise stayed resident for good.
void trim_arena_tops() noexcept {
  constexpr std::size_t kFreedBlock = std::size_t{128} << 10;
  (void)mallopt(M_TRIM_THRESHOLD, 0);
  try {
    for (int arena = 0; arena < kArenas; ++arena) {
      std::thread([] {
        auto* block = static_cast<volatile char*>(std::malloc(kFreedBlock));
        if (block == nullptr) return;
        block[0] = 0;  // an allocation freed untouched may be left out altogether
        std::free(const_cast<char*>(block));
      }).join();
    }
  } catch (...) {
    // No thread to start (no room for it): the tops stay until the next trim.
  }
  (void)mallopt(M_TRIM_THRESHOLD, kKeptAtTop);
}

// The resident set as the kernel counts it; 0 when it cannot be read.
std::size_t resident_bytes() {
  const int file = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (file < 0) return 0;
  char text[128];
  const ssize_t length = read(file, text, sizeof text);
  close(file);
  if (length <= 0) return 0;
  // The second field counts the resident pages.
  const char* end = text + length;
  const char* field = std::find(static_cast<const char*>(text), end, ' ');
  std::size_t pages = 0;
  if (field == end || std::from_chars(field + 1, end, pages).ec != std::errc()) return 0;
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

std::atomic<std::size_t> resident_after_trim{0};

}  // namespace
#endif

void return_freed_memory() {
#if NORVA_MALLOPT
  // The trim threshold only reaches the top of the main heap; pages freed below live data and in
  // the workers' arenas stay resident until trimmed here. Below the cap a small edit's buffers
  // stay for the next one. The cap is half of what the process held after the last trim, within
  // bounds: a small workbook's open leaves three times its cells in freed buffers, which a cap
  // sized for big ones would keep.
  constexpr std::size_t kLeastKeptFree = std::size_t{4} << 20;
  constexpr std::size_t kMostKeptFree = std::size_t{64} << 20;
  // A trim walks every free block, and so does counting the free memory: once an edit has freed a
  // million small cells, each walk costs a tenth of a second, on every request until those blocks
  // are reused. What a trim gave back stays given back, so only a request that grew the resident
  // set past what the last trim left can have more to give; where the resident set cannot be
  // read, the free memory is counted instead.
  const std::size_t resident = resident_bytes();
  const std::size_t left = resident_after_trim.load(std::memory_order_relaxed);
  const std::size_t kept_free = std::clamp(left / 2, kLeastKeptFree, kMostKeptFree);
  const bool grew = resident == 0 ? mallinfo2().fordblks > kept_free : resident >= left + kept_free;
  if (grew) return_all_freed_memory();
#endif
}

void return_all_freed_memory() {
#if NORVA_MALLOPT
  (void)malloc_trim(0);
  trim_arena_tops();
  resident_after_trim.store(resident_bytes(), std::memory_order_relaxed);
#endif
}

}  // namespace norva::platform
