// The input's bytes choose a sequence of commands over every family against a small workbook;
// the history must give back every workbook the sequence made (see command_sequence.hpp). A
// failure prints the shortest failing sequence as request lines and aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "../tests/command_sequence.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace norva::core::sequence;
  constexpr std::size_t kCommands = 40;
  Chooser choose(std::span<const std::uint8_t>(data, size));
  const std::vector<std::string> lines = random_lines(choose, kCommands);
  if (!check_lines(lines)) return 0;
  std::fputs(failure_report(lines).c_str(), stderr);
  std::abort();
}
