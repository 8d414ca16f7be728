// Answers request texts against one document: each line of standard input is one request, and
// each is answered by exactly one line on standard output, the reply text the page would get.

#include <cstdio>
#include <iostream>
#include <string>

#include "norva/core/document_dispatch.hpp"
#include "norva/platform/process_memory.hpp"
#include "norva/platform/signals.hpp"

namespace {
constexpr std::size_t kLongLine = std::size_t{1} << 20;
}  // namespace

int main() {
  norva::platform::ignore_file_size_signal();
  norva::platform::keep_freed_memory();
  std::ios::sync_with_stdio(false);
  norva::core::Document doc;
  std::string line;
  while (std::cout && std::getline(std::cin, line)) {
    std::string reply = norva::core::write_reply_json(doc, line);
    reply.push_back('\n');
    std::cout << reply;
    // A snapshot or a file comes as one long line: its buffer is not kept for the next request.
    if (line.capacity() + reply.capacity() > kLongLine) {
      std::string().swap(line);
      std::string().swap(reply);
      norva::platform::return_freed_memory();
    }
  }
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "norva-requests: the replies could not be written\n";
    return 1;
  }
  return 0;
}
