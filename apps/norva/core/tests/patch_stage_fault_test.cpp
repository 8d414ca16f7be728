/*
 * Arms a probe that throws std::bad_alloc once a command's handler has succeeded, and checks that
 * apply, undo and redo then fail and leave no trace in the document. Each case runs its step twice
 * on one document: first with the probe armed, when the state captured just before must come back,
 * then with it cleared, when the same step must succeed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <new>

#include "norva/core/doc.hpp"
#include "norva/core/document_dispatch.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace norva::core {
namespace {

using namespace commands;

// A fault after the handler succeeded, while the pipeline completes the inverse and patch.
struct FaultInPatchStage {
  FaultInPatchStage() {
    patch_stage_probe = [] { throw std::bad_alloc(); };
  }
  // The probe lives outside the document, so it must be cleared when the scope ends; left armed,
  // it would also fail the second run of the step.
  ~FaultInPatchStage() { patch_stage_probe = nullptr; }
  // A copy's destructor would clear the probe while the first guard is still in scope.
  FaultInPatchStage(const FaultInPatchStage&) = delete;
  FaultInPatchStage& operator=(const FaultInPatchStage&) = delete;
};

struct State {
  model::WorkbookSnapshot snapshot;
  std::vector<NorvaCommand> undo;
  std::vector<NorvaCommand> redo;
  std::uint64_t revision;
  bool dirty;
  friend bool operator==(const State&, const State&) = default;
};

State state_of(const Document& doc) {
  return {model::workbook_to_snapshot(doc.workbook()), doc.undo_stack(), doc.redo_stack(),
          doc.revision(), doc.dirty()};
}

// Every failure in the stage leaves cells, spills, stacks, revision and dirty state as they were.
TEST(PatchStageFault, RollsBackApplyUndoAndRedo) {
  struct Case {
    const char* name;
    std::function<bool(Document&)> step;  // true when the step succeeded
  };
  const std::vector<Case> cases = {
      {"setInput", [](Document& d) { return bool(d.apply({SetInput{0, 5, 0, "=B1*3"}})); }},
      {"spill", [](Document& d) { return bool(d.apply({SetInput{0, 5, 5, "=SEQUENCE(40,3)"}})); }},
      {"insertRows", [](Document& d) { return bool(d.apply({InsertRows{0, 0, 2}})); }},
      {"renameSheet", [](Document& d) { return bool(d.apply({RenameSheet{1, "Costs"}})); }},
      {"undo", [](Document& d) { return bool(d.undo()); }},
      {"redo", [](Document& d) { return bool(d.redo()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    ASSERT_TRUE(doc.workbook().add_sheet("Data"));
    ASSERT_TRUE(doc.apply({SetInput{0, 0, 0, "4"}}));
    // B1 names Data, so the renameSheet case has a reference to rewrite; the SEQUENCE below spills
    // over A2:A4, which insertRows has to move.
    ASSERT_TRUE(doc.apply({SetInput{0, 0, 1, "=A1+Data!A1"}}));
    ASSERT_TRUE(doc.apply({SetInput{0, 1, 0, "=SEQUENCE(3)"}}));
    ASSERT_TRUE(doc.apply({SetInput{1, 0, 0, "7"}}));
    ASSERT_TRUE(doc.undo());  // leaves a step to redo
    doc.mark_saved(std::nullopt);
    const State before = state_of(doc);
    {
      FaultInPatchStage fault;
      EXPECT_FALSE(c.step(doc));
    }
    EXPECT_TRUE(state_of(doc) == before);
    // The document still works as before the fault.
    EXPECT_TRUE(c.step(doc));
  }
}

TEST(PatchStageFault, AnswersInternal) {
  Document doc;
  FaultInPatchStage fault;
  auto reply = doc.apply({SetInput{0, 0, 0, "1"}});
  ASSERT_FALSE(reply);
  EXPECT_EQ(error_code_text(std::move(reply.error())).code, ErrorCode::internal);
  // The document started empty, so an empty input here means the handler's write was taken back.
  EXPECT_EQ(doc.workbook().cell_input_text({0, 0, 0}), "");
}

}  // namespace
}  // namespace norva::core
