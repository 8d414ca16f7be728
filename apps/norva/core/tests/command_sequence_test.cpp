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
    const Sequence sequence = random_sequence(choose, kCommands);
    if (sequence.failure) {
      ADD_FAILURE() << "seed " << seed << ", shortest sequence:\n"
                    << failure_report(sequence.lines);
      return;
    }
  }
}

// A formula spilling over its own inputs closes a cycle and lets its spill go on every try; a
// column insert widens it, a value blocks it, and the edits under it, then under a standing
// spill, their undos and redos give every workbook back.
TEST(CommandSequence, ASpillOverItsOwnInputsComesBackThroughTheHistory) {
  const std::vector<std::string> lines = {
      apply_line(R"({"type":"setInput","sheet":0,"row":0,"col":0,"input":"=A2:C9"})"),
      apply_line(R"({"type":"insertCols","sheet":0,"at":1,"count":40})"),
      apply_line(R"({"type":"insertCols","sheet":0,"at":5,"count":2})"),
      apply_line(R"({"type":"deleteCols","sheet":0,"at":3,"count":1})"),
      apply_line(R"({"type":"setInput","sheet":0,"row":3,"col":1,"input":"4"})"),
      apply_line(R"({"type":"setInput","sheet":0,"row":3,"col":1,"input":""})"),
      apply_line(R"({"type":"setInput","sheet":0,"row":20,"col":2,"input":"5"})"),
      apply_line(R"x({"type":"setInput","sheet":0,"row":0,"col":0,"input":"=SEQUENCE(2,3)"})x"),
      apply_line(R"({"type":"insertCols","sheet":0,"at":1,"count":1})"),
  };
  if (const std::optional<Failure> failure = check_lines(lines))
    ADD_FAILURE() << "after line " << failure->line << ": " << failure->what;
}

// A compound whose later part deletes the columns under every range of a rule an earlier part
// made, changed or moved: the undo puts the rule list back after the deletion's undo, so no part's
// inverse may look for the rule the deletion dropped.
TEST(CommandSequence, ACompoundThatDropsARuleItsEarlierPartTouchedUndoes) {
  const std::string rule =
      R"("ranges":[{"r0":4,"c0":5,"r1":5,"c1":6}],"kind":{"type":"cellIs","op":"greaterThan",)"
      R"("formulas":["5"]},"dxf":{"bold":true})";
  const std::string add = R"({"type":"addCfRule","sheet":0,"rule":{)" + rule + "}}";
  const std::string drop = R"({"type":"deleteCols","sheet":0,"at":5,"count":2})";
  const auto compound = [&](const std::string& first) {
    return apply_line(R"({"type":"compound","commands":[)" + first + "," + drop + "]}");
  };
  const std::vector<std::vector<std::string>> cases = {
      {compound(add)},
      {apply_line(add), compound(R"({"type":"updateCfRule","sheet":0,"rule":{"id":1,)" + rule + "}}")},
      {apply_line(add), apply_line(add), compound(R"({"type":"reorderCfRule","sheet":0,"id":2,"priority":1})")},
      {apply_line(add), apply_line(add), compound(R"({"type":"removeCfRule","sheet":0,"id":1})")},
  };
  for (const std::vector<std::string>& lines : cases) {
    if (const std::optional<Failure> failure = check_lines(lines))
      ADD_FAILURE() << lines.back() << "\nafter line " << failure->line << ": " << failure->what;
  }
}

}  // namespace
}  // namespace norva::core::sequence
