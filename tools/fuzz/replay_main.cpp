// Replays every file of the given folders (or single files) through LLVMFuzzerTestOneInput, so
// fuzz targets run as plain tests in builds without libFuzzer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Gives 1 when the file cannot be opened and 0 once the target ran; the target's own return value
// is ignored, so a finding shows only as a crash that ends the program.
int replay_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int failures = 0;
  int replayed = 0;
  for (int arg_idx = 1; arg_idx < argc; ++arg_idx) {
    std::filesystem::path root(argv[arg_idx]);
    if (std::filesystem::is_directory(root)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
          failures += replay_file(entry.path());
          ++replayed;
        }
      }
    } else if (std::filesystem::exists(root)) {
      failures += replay_file(root);
      ++replayed;
    }
  }
  // The empty input is tried on each run, even with no arguments, with a null pointer as data: a
  // target must not read through it when the size is 0. It is not in the count printed below.
  LLVMFuzzerTestOneInput(nullptr, 0);
  std::printf("replayed %d inputs\n", replayed);
  return failures == 0 ? 0 : 1;
}
