// Starts the tests' Apache for a browser test: prints one JSON line with its addresses, the
// certificate authority and the shared folder, and stops Apache when standard input closes.

#include <iostream>
#include <string>

#include "../servers.hpp"

int main() {
  try {
    norva::common::testing::Apache apache;
    std::cout << "{\"https\":\"" << apache.https_url() << "\",\"http\":\"" << apache.http_url()
              << "\",\"ca\":\"" << apache.ca_file() << "\",\"folder\":\""
              << apache.dav_folder().string() << "\"}" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
  } catch (const std::exception& failure) {
    std::cerr << failure.what() << std::endl;
    return 1;
  }
  return 0;
}
