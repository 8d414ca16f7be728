/*
 * Finds the .xlsx files directly inside one folder and loads any of them whole into memory, so
 * that tests can loop over real workbooks and treat an empty list as nothing to check.
 */
#pragma once
// The Excel-made workbooks of the folder CMake names (NORVA_EXCEL_FILES); none when it is absent.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "norva/platform/bytes.hpp"

namespace norva::xlsx::testing {

inline std::vector<std::filesystem::path> excel_files() {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path folder(NORVA_EXCEL_FILES);
  if (!std::filesystem::is_directory(folder)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".xlsx") files.push_back(entry.path());
  // Directory iteration has no specified order; sorting keeps test output in the same order
  // between runs.
  std::sort(files.begin(), files.end());
  return files;
}

inline platform::Bytes file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return platform::Bytes(text.begin(), text.end());
}

}  // namespace norva::xlsx::testing
