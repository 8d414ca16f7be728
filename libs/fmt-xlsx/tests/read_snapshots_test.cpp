// Every workbook of the fixtures reads to the snapshot recorded for it: cells, styles, formulas,
// sheet records and the warnings. The records were taken with the reader that parsed each sheet
// part whole, so a reader that takes the parts in pieces must give the same workbook. With
// NORVA_WRITE_READ_SNAPSHOTS set the records are written instead of compared.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "norva/model_sheet/snapshot_json.hpp"
#include "norva/platform/worker_pool.hpp"
#include "norva/xlsx/read.hpp"
#include "excel_files.hpp"

namespace norva::xlsx {
namespace {

namespace fs = std::filesystem;

const fs::path kRecords = fs::path(NORVA_TEST_DATA) / "read_snapshots";

// The project's own workbooks beside the Excel-made ones; a name tells its folder apart.
std::vector<std::pair<std::string, fs::path>> fixtures() {
  std::vector<std::pair<std::string, fs::path>> out;
  for (const fs::path& path : testing::excel_files()) out.emplace_back("excel-" + path.filename().string(), path);
  const fs::path root = fs::path(NORVA_TEST_DATA).parent_path().parent_path().parent_path().parent_path();
  const std::pair<std::string, fs::path> folders[] = {
      {"corpus-", root / "libs/fmt-xlsx/fuzz/corpus/read_workbook"},
      {"page-", root / "apps/norva/ui/e2e/fixtures"},
  };
  for (const auto& [prefix, folder] : folders) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".xlsx") found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    for (const fs::path& path : found) out.emplace_back(prefix + path.filename().string(), path);
  }
  return out;
}

// The workbook's snapshot and its warnings, one per line, or the error a failed read gives.
std::string record_of(const fs::path& path, platform::WorkerPool& pool) {
  const platform::Bytes bytes = testing::file_bytes(path);
  auto read = read_workbook(bytes, &pool);
  if (!read) return "error: " + read.error().message() + "\n";
  std::string text;
  platform::json::Writer out(text);
  model::write_workbook_snapshot(out, *read->workbook, pool);
  text.push_back('\n');
  for (const ooxml::ImportWarning& warning : read->warnings) {
    text.append("warning ").append(warning.code).append(" x").append(std::to_string(warning.count));
    text.append(": ").append(warning.text).push_back('\n');
  }
  return text;
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ReadSnapshots, EveryFixtureReadsToItsRecordedWorkbook) {
  const auto files = fixtures();
  ASSERT_FALSE(files.empty());
  const bool write = std::getenv("NORVA_WRITE_READ_SNAPSHOTS") != nullptr;
  if (write) fs::create_directories(kRecords);
  // One thread and several: the record is the same whatever the pool.
  platform::WorkerPool one(1);
  platform::WorkerPool several(4);
  for (const auto& [name, path] : files) {
    SCOPED_TRACE(name);
    const fs::path record = kRecords / (name + ".txt");
    const std::string text = record_of(path, several);
    if (write) {
      std::ofstream(record, std::ios::binary) << text;
      continue;
    }
    ASSERT_TRUE(fs::exists(record)) << "no record " << record;
    EXPECT_EQ(text, file_text(record));
    EXPECT_EQ(record_of(path, one), text);
  }
}

}  // namespace
}  // namespace norva::xlsx
