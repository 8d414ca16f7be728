// Answers request texts against one document: each line of standard input is one request, and
// each is answered by exactly one line on standard output, the reply text the page would get.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "norva/core/document_dispatch.hpp"
#include "norva/platform/process_memory.hpp"
#include "norva/platform/signals.hpp"

namespace {
constexpr std::size_t kLongLine = std::size_t{1} << 20;

// Standard input a megabyte at a time: a snapshot or a file comes as one line of tens of
// megabytes, which a stream's few kilobytes of buffer would take in thousands of reads.
class LineReader {
 public:
  LineReader() : buffer_(std::make_unique_for_overwrite<char[]>(kChunk)) {
#ifdef F_SETPIPE_SZ
    // A pipe from the requesting program holds a chunk, so fewer turns pass between the two; a
    // saved file goes back as a reply of megabytes, so the pipe to it is as wide.
    (void)fcntl(STDIN_FILENO, F_SETPIPE_SZ, static_cast<int>(kChunk));
    (void)fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(kChunk));
#endif
  }

  // The next line without its newline; a last line without one counts, as with std::getline.
  bool next(std::string& line) {
    line.clear();
    for (;;) {
      if (at_ < filled_) {
        const char* start = buffer_.get() + at_;
        if (const void* newline = std::memchr(start, '\n', filled_ - at_)) {
          const auto length = static_cast<std::size_t>(static_cast<const char*>(newline) - start);
          line.append(start, length);
          at_ += length + 1;
          return true;
        }
        line.append(start, filled_ - at_);
      }
      at_ = filled_ = 0;
      const ssize_t got = ::read(STDIN_FILENO, buffer_.get(), kChunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return !line.empty();
      filled_ = static_cast<std::size_t>(got);
    }
  }

 private:
  static constexpr std::size_t kChunk = std::size_t{1} << 20;
  std::unique_ptr<char[]> buffer_;
  std::size_t at_ = 0, filled_ = 0;
};
}  // namespace

int main() {
  norva::platform::ignore_file_size_signal();
  norva::platform::keep_freed_memory();
  std::ios::sync_with_stdio(false);
  norva::core::Document doc;
  LineReader input;
  std::string line;
  while (std::cout && input.next(line)) {
    std::string reply = norva::core::write_reply_json(doc, line);
    reply.push_back('\n');
    std::cout << reply;
    std::cout.flush();
    // A snapshot or a file comes as one long line: its buffer is not kept for the next request.
    if (line.capacity() + reply.capacity() > kLongLine) {
      std::string().swap(line);
      std::string().swap(reply);
      norva::platform::return_freed_memory();
    }
  }
  if (!std::cout) {
    std::cerr << "norva-requests: the replies could not be written\n";
    return 1;
  }
  return 0;
}
