#include <gtest/gtest.h>

#include <cstdlib>

#include "command_sequence.hpp"

namespace norva::core::sequence {
namespace {

// Seeded rounds of random commands, each checked against undo and redo; NORVA_SEQUENCE_ROUNDS
// runs more of them (the fuzz target runs them at length).
TEST(CommandSequence, UndoAndRedoGiveBackEveryWorkbook) {
  std::uint64_t rounds = 40;
  if (const char* wanted = std::getenv("NORVA_SEQUENCE_ROUNDS")) rounds = std::strtoull(wanted, nullptr, 10);
  constexpr std::size_t kCommands = 50;
  for (std::uint64_t seed = 1; seed <= rounds; ++seed) {
    Chooser choose(seed);
    const std::vector<std::string> lines = random_lines(choose, kCommands);
    if (check_lines(lines)) {
      ADD_FAILURE() << "seed " << seed << ", shortest sequence:\n" << failure_report(lines);
      return;
    }
  }
}

}  // namespace
}  // namespace norva::core::sequence
