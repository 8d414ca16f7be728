// The input's bytes choose a sequence of commands over every family against a small workbook;
// the history must give back every workbook the sequence made (see command_sequence.hpp). A
// failure prints the shortest failing sequence as request lines and aborts.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "../tests/command_sequence.hpp"

// AddressSanitizer's defaults for this target, which an ASAN_OPTIONS of the caller overrides. A
// sequence makes some hundred thousand allocations: recording two frames of each (where it was
// made and by whom) instead of thirty, and no heap frame for every stack frame to catch a use
// after return (a class the compiler's warnings and the other checks here already reach), took
// more than a quarter of every run. A fault's own stack stays whole; rerun its input with
// malloc_context_size=30 for the full allocation stacks.
#if defined(__clang__)
#if __has_feature(address_sanitizer)
extern "C" const char* __asan_default_options() {
  return "detect_stack_use_after_return=0:malloc_context_size=2";
}
#endif
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace norva::core::sequence;
  // A command for about the bytes it draws: libFuzzer starts from short inputs and lengthens them
  // as it runs, so most runs are short and long sequences are still reached. One in eight ends
  // thoroughly (every state of undo-all and redo-all, and the save), which costs as much as many
  // commands. Every input reproduces as it ran.
  constexpr std::size_t kBytesPerCommand = 8, kMostCommands = 64;
  const std::size_t commands = std::clamp<std::size_t>(size / kBytesPerCommand, 1, kMostCommands);
  Chooser choose(std::span<const std::uint8_t>(data, size));
  const bool thorough = choose.below(8) == 0;
  const Sequence sequence = random_sequence(choose, commands, thorough);
  if (!sequence.failure) return 0;
  std::fputs(failure_report(sequence.lines).c_str(), stderr);
  std::abort();
}
