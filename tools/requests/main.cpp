// Answers request texts against one document: each line of standard input is one request, and
// each is answered by exactly one line on standard output, the reply text the page would get.

#include <cstdio>
#include <iostream>
#include <string>

#include "norva/core/document_dispatch.hpp"

int main() {
  std::ios::sync_with_stdio(false);
  norva::core::Document doc;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::string reply = norva::core::write_reply_json(doc, line);
    reply.push_back('\n');
    std::cout << reply;
  }
  std::cout.flush();
  return std::cout ? 0 : 1;
}
