// Answers request texts against one document: each line of standard input is one request, and
// each is answered by exactly one line on standard output, the reply text the page would get.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "norva/core/document_dispatch.hpp"
#include "norva/platform/fresh_memory.hpp"
#include "norva/platform/huge_pages.hpp"
#include "norva/platform/process_memory.hpp"
#include "norva/platform/signals.hpp"

namespace {
constexpr std::size_t kLongLine = std::size_t{1} << 20;

// Standard input a megabyte at a time, each line handed out where it was read: a snapshot or a
// file comes as one line of tens of megabytes, which a stream's few kilobytes of buffer would
// take in thousands of reads, and which a string grown chunk by chunk would copy over and over
// into pages faulted in one at a time.
class LineReader {
 public:
  LineReader() : data_(allocate(kChunk)), room_(kChunk) {
#ifdef F_SETPIPE_SZ
    // A pipe from the requesting program holds a chunk, so fewer turns pass between the two; a
    // saved file goes back as a reply of megabytes, so the pipe to it is as wide.
    (void)fcntl(STDIN_FILENO, F_SETPIPE_SZ, static_cast<int>(kChunk));
    (void)fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(kChunk));
#endif
  }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  ~LineReader() { release(data_, room_); }

  // The next line without its newline, valid until the next call; a last line without one
  // counts, as with std::getline.
  std::optional<std::string_view> next() {
    std::size_t scanned = at_;
    for (;;) {
      if (const void* newline = std::memchr(data_ + scanned, '\n', filled_ - scanned)) {
        const auto end = static_cast<std::size_t>(static_cast<const char*>(newline) - data_);
        const std::string_view line(data_ + at_, end - at_);
        at_ = end + 1;
        release_unfilled();
        return line;
      }
      scanned = filled_;
      if (filled_ == room_) scanned -= make_room();
      const ssize_t got = ::read(STDIN_FILENO, data_ + filled_, room_ - filled_);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        if (at_ == filled_) return std::nullopt;
        const std::string_view line(data_ + at_, filled_ - at_);
        at_ = filled_;
        return line;
      }
      filled_ += static_cast<std::size_t>(got);
    }
  }

  // A long line's pages go back once the request is read from it, so that a file's base64 is not
  // resident beside the workbook its open builds; the line is not read after.
  void release_line(std::string_view line) {
    if (room_ >= kPage) give_back(line.data(), line.data() + line.size());
  }

  // After a long line, its room goes back, unless what is read past it needs it.
  bool holds_long_line() const { return room_ > kChunk; }
  void release_long_line() {
    const std::size_t unread = filled_ - at_;
    if (room_ == kChunk || unread > kChunk) return;
    char* kept = allocate(kChunk);
    std::memcpy(kept, data_ + at_, unread);
    release(data_, room_);
    data_ = kept;
    room_ = kChunk;
    at_ = 0;
    filled_ = unread;
  }

 private:
  static constexpr std::size_t kChunk = std::size_t{1} << 20;

  static constexpr std::size_t kPage = norva::platform::kHugePageBytes;

  // The room grows by doubling, on huge pages faulted in on the pool before the line is read
  // into them: a line of tens of megabytes then waits for a few page faults, not thousands. A
  // room of huge pages is mapped apart from the heap, so that each room a line outgrows goes
  // back to the system as it is let go: freed into the heap, the rooms a line of 40 MB passed
  // through stayed resident beside it, 127 MB in all, until the reply was out.
  static char* allocate(std::size_t bytes) {
    void* data = nullptr;
    if (bytes < kPage) {
      data = std::malloc(bytes);
      if (!data) throw std::bad_alloc();
    } else {
      // Mapped a huge page longer and cut to whole huge pages, which the system backs by huge
      // pages only where they are aligned.
      void* mapped = mmap(nullptr, bytes + kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (mapped == MAP_FAILED) throw std::bad_alloc();
      const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
      const std::uintptr_t aligned = (begin + kPage - 1) & ~(std::uintptr_t{kPage} - 1);
      if (aligned > begin) (void)munmap(mapped, aligned - begin);
      (void)munmap(reinterpret_cast<void*>(aligned + bytes), begin + kPage - aligned);
      data = reinterpret_cast<void*>(aligned);
    }
    norva::platform::advise_huge_pages(data, bytes);
    norva::platform::fault_in(data, bytes);
    return static_cast<char*>(data);
  }
  // The room past what was read was faulted in for reads that did not come: while the line is
  // answered, its pages go back (a 40 MB line leaves 24 MB of a 64 MB room so).
  void release_unfilled() {
    if (room_ >= kPage) give_back(data_ + filled_, data_ + room_);
  }
  // The whole pages between the two ends of a span of the room.
  static void give_back(const char* from, const char* to) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(from) + page - 1) & ~(page - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(to) & ~(page - 1);
    if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
  }
  static void release(char* data, std::size_t bytes) {
    if (bytes < kPage) {
      std::free(data);
    } else {
      (void)munmap(data, bytes);
    }
  }
  // Moves the unread part to the front of the room, into room twice as big when it fills more
  // than half; answers how far it moved.
  std::size_t make_room() {
    const std::size_t unread = filled_ - at_;
    if (unread * 2 > room_) {
      char* grown = allocate(room_ * 2);
      std::memcpy(grown, data_ + at_, unread);
      release(data_, room_);
      data_ = grown;
      room_ *= 2;
    } else {
      std::memmove(data_, data_ + at_, unread);
    }
    const std::size_t moved = at_;
    at_ = 0;
    filled_ = unread;
    return moved;
  }

  char* data_;
  std::size_t room_;
  std::size_t at_ = 0, filled_ = 0;
};
}  // namespace

int main() {
  norva::platform::ignore_file_size_signal();
  norva::platform::keep_freed_memory();
  std::ios::sync_with_stdio(false);
  norva::core::Document doc;
  LineReader input;
  while (std::cout) {
    const std::optional<std::string_view> line = input.next();
    if (!line) break;
    std::string reply = norva::core::write_reply_json(*line, [&](norva::core::Request&& request) {
      input.release_line(*line);
      return norva::core::dispatch_request(doc, std::move(request));
    });
    reply.push_back('\n');
    std::cout << reply;
    std::cout.flush();
    // A snapshot or a file comes as one long line: its room is not kept for the next request.
    if (input.holds_long_line() || reply.capacity() > kLongLine) {
      input.release_long_line();
      std::string().swap(reply);
    }
    // What the request freed goes back once its reply is out, off the path the reply waits on.
    norva::platform::return_freed_memory();
  }
  if (!std::cout) {
    std::cerr << "norva-requests: the replies could not be written\n";
    return 1;
  }
  return 0;
}
