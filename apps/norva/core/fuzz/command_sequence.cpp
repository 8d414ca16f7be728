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
  // Short sequences, most without the save, which costs as much as many commands: the fuzzer
  // then tries many more of them, and every input still reproduces as it ran.
  constexpr std::size_t kCommands = 16;
  Chooser choose(std::span<const std::uint8_t>(data, size));
  const bool with_save = choose.below(8) == 0;
  const Sequence sequence = random_sequence(choose, kCommands, with_save);
  if (!sequence.failure) return 0;
  std::fputs(failure_report(sequence.lines).c_str(), stderr);
  std::abort();
}
