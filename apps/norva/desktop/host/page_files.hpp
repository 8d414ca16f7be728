#pragma once
// The page's files, held inside the program and served to the web views from its own origin.

#include <span>
#include <string_view>

namespace norva::desktop {

struct PageFile {
  std::string_view path;  // from the page's root, beginning with "/"
  const unsigned char* begin;
  const unsigned char* end;
};

std::span<const PageFile> page_files();

}  // namespace norva::desktop
