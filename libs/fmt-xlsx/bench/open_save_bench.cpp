// Opening and saving the workbook of 100,000 rows by 6 columns (200,000 formulas), as the
// program saves it, against the same round trip by LibreOffice and Gnumeric in the same run: each peer converts the file to
// .xlsx from the command line, its start-up included, and the ratio of its time to ours is
// printed. A peer that is not installed is left out. The split of our time is the open and save
// benchmarks beside this one (inflate, tokenize, recalculate, serialise, deflate).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "large_sheet.hpp"
#include "norva/bench/memory.hpp"
#include "norva/xlsx/read.hpp"
#include "norva/xlsx/workbook_writer.hpp"

namespace norva::xlsx {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The large workbook as its own writer saves it: a package every peer reads as it is.
const platform::Bytes& saved_fixture() {
  static const platform::Bytes bytes = [] {
    auto read = read_workbook(bench_data::fixture().file);
    if (!read) return platform::Bytes{};
    auto saved = write_workbook(*read->workbook, nullptr);
    return saved ? std::move(*saved) : platform::Bytes{};
  }();
  return bytes;
}

double own_round_trip_seconds() {
  const Clock::time_point start = Clock::now();
  auto read = read_workbook(saved_fixture());
  if (!read) return -1;
  auto saved = write_workbook(*read->workbook, nullptr);
  const double took = seconds_since(start);
  return saved ? took : -1;
}

bool installed(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// The peer's wall time for the command, or none when it fails or writes nothing of the size
// of the workbook.
std::optional<double> timed(const std::string& command, const std::filesystem::path& output) {
  std::filesystem::remove(output);
  const Clock::time_point start = Clock::now();
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) return std::nullopt;
  const double took = seconds_since(start);
  std::error_code error;
  if (std::filesystem::file_size(output, error) < 1'000'000 || error) return std::nullopt;
  return took;
}

void BM_OpenSave_AgainstPeers(benchmark::State& state) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("norva-open-save-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder / "out");
  const std::filesystem::path file = folder / "large.xlsx";
  {
    const platform::Bytes& bytes = saved_fixture();
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  double own = 1e9;
  for (auto _ : state) own = std::min(own, own_round_trip_seconds());
  state.counters["own_s"] = own;
  if (installed("soffice")) {
    const std::string soffice = "soffice -env:UserInstallation=file://" + (folder / "profile").string() +
                                " --headless --convert-to xlsx --outdir " + (folder / "out").string() + " ";
    // The first start creates the profile, which a user's later starts do not pay.
    const std::filesystem::path output = folder / "out" / "large.xlsx";
    (void)timed(soffice + file.string(), output);
    if (const std::optional<double> peer = timed(soffice + file.string(), output)) {
      state.counters["libreoffice_s"] = *peer;
      state.counters["libreoffice_ratio"] = *peer / own;
    }
  }
  if (installed("ssconvert")) {
    const std::filesystem::path output = folder / "out" / "gnumeric.xlsx";
    if (const std::optional<double> peer = timed("ssconvert " + file.string() + " " + output.string(), output)) {
      state.counters["gnumeric_s"] = *peer;
      state.counters["gnumeric_ratio"] = *peer / own;
    }
  }
  state.counters["xlsx_mib"] = static_cast<double>(saved_fixture().size()) / (1024.0 * 1024.0);
  state.counters["cells"] = bench_data::kRows * 6.0;
  state.counters["formulas"] = bench_data::kRows * 2.0;
  std::filesystem::remove_all(folder);
}

BENCHMARK(BM_OpenSave_AgainstPeers)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace norva::xlsx
