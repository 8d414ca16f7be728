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

// A consolidation sets its sheet's area name and leaves its undo to the history, which compares
// the names at the end; a later part of the same compound whose own undo restores the names it
// found (a sheet deletion, a line edit) brings that area back, even where the whole compound ends
// with the names it started from: the name of a deleted sheet goes with it, and a line edit can
// move a new area onto the old one.
TEST(CommandSequence, ACompoundWhoseLaterPartRestoresTheNamesAConsolidationSetUndoes) {
  const auto consolidate = [](int sheet, int row) {
    return fmt::format(
        R"({{"type":"consolidate","sheet":{},"row":{},"col":6,"function":"sum","sources":)"
        R"([{{"sheet":0,"r0":0,"c0":0,"r1":8,"c1":1}}],"topRow":true,"leftCol":true,"links":false}})",
        sheet, row);
  };
  const auto compound = [](std::initializer_list<std::string> parts) {
    std::string joined;
    for (const std::string& part : parts)
      joined += (joined.empty() ? "" : ",") + part;
    return apply_line(R"({"type":"compound","commands":[)" + joined + "]}");
  };
  // Rate's cell goes, so that deleting its sheet leaves every other name as it was.
  const std::string cut_rate = apply_line(R"({"type":"deleteCols","sheet":0,"at":2,"count":2})");
  const std::vector<std::vector<std::string>> cases = {
      {cut_rate,
       compound({consolidate(0, 7), R"({"type":"clearRange","sheet":0,"r0":1,"c0":1,"r1":4,"c1":4})",
                 R"({"type":"deleteSheet","sheet":0})"})},
      {compound({consolidate(1, 7), R"({"type":"deleteSheet","sheet":1})"})},
      {cut_rate, apply_line(consolidate(0, 7)),
       compound({consolidate(0, 6), R"({"type":"insertRows","sheet":0,"at":0,"count":1})"})},
      // A print area set as a name restores the names itself.
      {compound({R"({"type":"defineName","def":{"name":"Print_Area","sheet":1,)"
                 R"("refersTo":"=Other!$A$1:$B$2","builtin":"printArea"}})",
                 R"({"type":"deleteSheet","sheet":1})"})},
  };
  for (const std::vector<std::string>& case_lines : cases) {
    std::vector<std::string> lines{checked_fixture().line};
    lines.insert(lines.end(), case_lines.begin(), case_lines.end());
    if (const std::optional<Failure> failure = check_lines(lines))
      ADD_FAILURE() << lines.back() << "\nafter line " << failure->line << ": " << failure->what;
  }
}

// A deletion folds the ranges in its lines onto their edge, which the reversed insertion does
// not unfold: where a later step of the same command moved a range back (subtotals taken out and
// put in again, rows deleted over a range that subtotals had widened), the undo puts back the
// sort state, the validations and the chart ranges there were, though they look the same after
// the command.
TEST(CommandSequence, ACommandThatDeletesLinesAndPutsARangeBackUndoes) {
  const auto subtotal = [](int r1) {
    return fmt::format(
        R"({{"type":"subtotal","sheet":0,"r0":0,"c0":0,"r1":{},"c1":3,"groupBy":0,)"
        R"("function":"sum","columns":[1],"replace":true,"summaryBelow":true}})",
        r1);
  };
  std::vector<std::vector<std::string>> cases = {
      {apply_line(subtotal(7)),
       apply_line(R"({"type":"sortRange","sheet":0,"r0":0,"c0":0,"r1":5,"c1":4,"keys":[{"col":0,)"
                  R"("ascending":true}],"hasHeader":true,"caseSensitive":false})"),
       apply_line(subtotal(10))},
      {apply_line(R"({"type":"setValidation","sheet":0,"validation":{"ranges":[{"r0":0,"c0":3,)"
                  R"("r1":4,"c1":6}],"kind":{"type":"list","source":{"type":"literal","values":)"
                  R"(["a","b"]}},"allowBlank":true,"showDropdown":true,"showInput":false,)"
                  R"("showError":true}})"),
       apply_line(R"({"type":"setInput","sheet":0,"row":1,"col":0,"input":"South"})"),
       apply_line(R"({"type":"compound","commands":[{"type":"protectSheet","sheet":0,"options":{},)"
                  R"("password":""},)" + subtotal(7) +
                  R"(,{"type":"deleteRows","sheet":0,"at":0,"count":2}]})")},
  };
  // A chart, then sparklines, on the other sheet read the rows.
  const std::string sort_and_dedupe = apply_line(
      R"({"type":"compound","commands":[{"type":"sortRange","sheet":0,"r0":0,"c0":0,)"
      R"("r1":9,"c1":4,"keys":[{"col":2,"ascending":true}],"hasHeader":true,)"
      R"("caseSensitive":false},{"type":"removeDuplicates","sheet":0,"r0":0,"c0":0,)"
      R"("r1":8,"c1":4,"columns":[0],"hasHeader":true}]})");
  const std::vector<std::string> readers[] = {
      {apply_line(R"({"type":"addChart","sheet":1,"anchor":{"type":"absolute","x":0,"y":0,)"
                  R"("width":9,"height":9},"chart":{"kind":{"type":"pie"}}})"),
       apply_line(R"({"type":"setChartSeries","sheet":1,"id":1,"series":[{"values":{"type":"ref",)"
                  R"("formula":"Data!B1:B5"}}],"categories":{"type":"ref","formula":"Sheet1!A1:A5"}})")},
      {apply_line(R"({"type":"setSparklineGroups","sheet":1,"groups":[{"kind":"line",)"
                  R"("sparklines":[{"row":5,"col":3,"data":"Data!B1:B5"}]}]})")},
  };
  for (const std::vector<std::string>& reader : readers) {
    std::vector<std::string> lines = reader;
    lines.insert(lines.end(), {apply_line(subtotal(9)), sort_and_dedupe, apply_line(subtotal(10))});
    cases.push_back(std::move(lines));
  }
  for (const std::vector<std::string>& case_lines : cases) {
    std::vector<std::string> lines{checked_fixture().line};
    lines.insert(lines.end(), case_lines.begin(), case_lines.end());
    if (const std::optional<Failure> failure = check_lines(lines))
      ADD_FAILURE() << lines.back() << "\nafter line " << failure->line << ": " << failure->what;
  }
}

}  // namespace
}  // namespace norva::core::sequence
