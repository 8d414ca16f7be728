/*
 * Checks that commands on conditional-format rules and data validations change a sheet's lists,
 * return an inverse that puts them back, and leave the workbook alone when refused. The
 * RuleCommands fixture seeds two sheets, and its tests call the command and query functions
 * directly, mostly through a local apply that picks the overload from the payload. Snapshots of
 * the whole workbook, taken before and after, show whether anything changed. The last test uses no
 * fixture: it sends JSON requests to a Document, which adds undo, reply texts and sheet protection
 * to what is checked.
 */
#include "norva/core/cfdv.hpp"

#include <gtest/gtest.h>

#include "norva/core/document_dispatch.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"

namespace norva::core {
namespace {

using namespace commands;

// The defaults leave both numbers to the command. An added rule with id 0 gets one above the
// largest id on the sheet, and priority 0 puts it first: next to rules 2, 7 and 9 it becomes 10 at
// the front.
model::CfRule rule_on(std::vector<model::CellRect> ranges, std::string formula,
                      std::uint32_t id = 0, std::uint32_t priority = 0) {
  model::CfRule rule;
  rule.id = id;
  rule.priority = priority;
  rule.ranges = std::move(ranges);
  rule.kind = model::cf::Expression{std::move(formula)};
  return rule;
}

model::DataValidation list_rule(std::vector<model::CellRect> ranges,
                                std::vector<std::string> values) {
  model::DataValidation rule;
  rule.ranges = std::move(ranges);
  rule.kind = model::ListValidation{model::LiteralListSource{std::move(values)}};
  rule.show_error = true;
  return rule;
}

// The bounds are held as text, like the formula of a rule, not as numbers. The rule offers no list
// of values, which Queries relies on.
model::DataValidation whole_rule(std::vector<model::CellRect> ranges) {
  model::DataValidation rule;
  rule.ranges = std::move(ranges);
  rule.kind = model::ComparisonValidation{model::ComparisonValidation::Type::Whole,
                                          model::CfOperator::Between, "1", "10"};
  rule.show_error = true;
  return rule;
}

// The rule command a test or an inverse names, carried out.
CoreResult<CommandOutcome> apply(model::Workbook& book, const NorvaCommand& command) {
  // The payload is a variant, so each kind of command is tried in turn. The last line uses
  // std::get, which throws std::bad_variant_access for a kind not listed here; a new rule command
  // needs its own line above it.
  const auto& p = command.payload;
  if (const auto* c = std::get_if<AddCfRule>(&p)) return apply_rule_command(book, *c);
  if (const auto* c = std::get_if<UpdateCfRule>(&p)) return apply_rule_command(book, *c);
  if (const auto* c = std::get_if<RemoveCfRule>(&p)) return apply_rule_command(book, *c);
  if (const auto* c = std::get_if<ReorderCfRule>(&p)) return apply_rule_command(book, *c);
  if (const auto* c = std::get_if<ClearCf>(&p)) return apply_rule_command(book, *c);
  if (const auto* c = std::get_if<SetValidation>(&p)) return apply_rule_command(book, *c);
  if (const auto* c = std::get_if<RemoveValidation>(&p)) return apply_rule_command(book, *c);
  if (const auto* c = std::get_if<RestoreCfRules>(&p)) return apply_rule_command(book, *c);
  return apply_rule_command(book, std::get<RestoreValidations>(p));
}

class RuleCommands : public testing::Test {
 protected:
  // Sheet 0 is there from the start and "Other" becomes sheet 1, which stays without rules. The
  // ids 2, 7 and 9 differ from the positions 0, 1 and 2, so a mix-up of the two would show, and
  // they leave 4 free for the tests that need an unknown rule.
  void SetUp() override {
    ASSERT_TRUE(book.add_sheet("Other"));
    ASSERT_TRUE(
        model::add_cf_rules(book, 0,
                            {rule_on({{0, 0, 9, 0}}, "A1>0", 2), rule_on({{0, 1, 9, 1}}, "B1>1", 7),
                             rule_on({{2, 2, 3, 3}}, "C3=1", 9)}));
    ASSERT_TRUE(model::set_sheet_validations(book, 0, {whole_rule({{0, 0, 4, 4}})}));
  }
  std::vector<std::uint32_t> ids() const {
    std::vector<std::uint32_t> out;
    for (const model::CfRule& rule : model::sheet_cf_rules(book, 0))
      out.push_back(rule.id);
    return out;
  }
  // An empty string stands for success. The command is really carried out, so a call that succeeds
  // changes the book for the lines after it.
  std::string error_of(const NorvaCommand& command) {
    auto applied = apply(book, command);
    return applied ? "" : core_error_message(applied.error());
  }
  model::Workbook book;
};

TEST_F(RuleCommands, EveryCommandIsUndoneByItsInverse) {
  // Each entry must change the seeded workbook, because the loop demands a snapshot that differs
  // from the one before. The list also holds edge input that is accepted: positions past the end
  // of the list, such as 99, and a formula with a leading equals sign and a trailing space.
  const NorvaCommand cases[] = {
      AddCfRule{0, rule_on({{5, 5, 6, 6}}, "F6>0", 0, 1)},
      AddCfRule{0, rule_on({{5, 5, 6, 6}}, "F6>0", 30, 99)},
      UpdateCfRule{0, rule_on({{1, 1, 1, 1}}, "=B2<0 ", 7, 3)},
      UpdateCfRule{0, rule_on({{1, 1, 1, 1}}, "B2<0", 7, 0)},
      RemoveCfRule{0, 7},
      ReorderCfRule{0, 9, 0},
      ReorderCfRule{0, 2, 99},
      ClearCf{0, std::nullopt},
      ClearCf{0, model::CellRect{0, 0, 3, 1}},
      SetValidation{0, list_rule({{2, 2, 7, 7}}, {"a", "b"})},
      RemoveValidation{0, {1, 1, 2, 2}},
      RestoreCfRules{0, {}},
      RestoreValidations{0, {list_rule({{0, 0, 0, 0}}, {"x"}), list_rule({{0, 0, 1, 1}}, {"y"})}},
  };
  const model::WorkbookSnapshot before = model::workbook_to_snapshot(book);
  for (const NorvaCommand& command : cases) {
    const auto kind = static_cast<int>(command.kind());
    auto applied = apply(book, command);
    ASSERT_TRUE(applied) << core_error_message(applied.error());
    // Validation commands report their sheet in cf_sheets too, so one expectation fits all the
    // cases.
    EXPECT_EQ(applied->patch.cf_sheets, (std::vector<SheetId>{0}));
    EXPECT_NE(model::workbook_to_snapshot(book), before) << kind;
    // An inverse is an ordinary command whose own outcome carries an inverse again. That chain
    // gives undo here, then redo, then a second undo, which leaves the seeded state for the next
    // case.
    auto undone = apply(book, *applied->inverse);
    ASSERT_TRUE(undone);
    EXPECT_EQ(model::workbook_to_snapshot(book), before) << kind;
    // Redo gives the same state as the first run.
    auto redone = apply(book, *undone->inverse);
    ASSERT_TRUE(redone);
    ASSERT_TRUE(apply(book, *redone->inverse));
    EXPECT_EQ(model::workbook_to_snapshot(book), before) << kind;
  }
}

// The inverse is the list as it was, whatever later commands did to the rule it names.
TEST_F(RuleCommands, InversesPutBackTheSheetsList) {
  const std::vector<model::CfRule> before = model::sheet_cf_rules(book, 0);
  auto added = apply_rule_command(book, AddCfRule{0, rule_on({{0, 0, 0, 0}}, "TRUE")});
  // The inverse holds the full earlier list, not a removal of rule 10, so it does not depend on
  // the id that was given out.
  EXPECT_EQ(added->inverse, NorvaCommand(RestoreCfRules{0, before}));
  EXPECT_EQ(ids(), (std::vector<std::uint32_t>{10, 2, 7, 9}));
  const std::vector<model::CfRule> with_added = model::sheet_cf_rules(book, 0);
  auto reordered = apply_rule_command(book, ReorderCfRule{0, 9, 0});
  // The list to return to is the one just before this command, with rule 10 in it, not the list
  // the test began with.
  EXPECT_EQ(reordered->inverse, NorvaCommand(RestoreCfRules{0, with_added}));
  // Clearing a sheet that has no rules is not an error: it still yields an inverse, with an empty
  // list, and still names the sheet in the patch.
  auto cleared = apply_rule_command(book, ClearCf{1, std::nullopt});
  ASSERT_TRUE(cleared);
  EXPECT_EQ(cleared->inverse, NorvaCommand(RestoreCfRules{1, {}}));
  EXPECT_EQ(cleared->patch.cf_sheets, (std::vector<SheetId>{1}));
}

TEST_F(RuleCommands, RefusalsChangeNothing) {
  const model::WorkbookSnapshot before = model::workbook_to_snapshot(book);
  // Numbers at the edges: the last row is 1,048,575, so row 1,048,576 is an invalid range. Five
  // full columns are 5 x 1,048,576 = 5,242,880 cells, over the limit of 4,194,304. The last case
  // names a sheet and a rule that are both unknown, and the sheet is the one reported.
  const struct {
    NorvaCommand command;
    std::string message;
  } cases[] = {
      {AddCfRule{0, rule_on({{0, 0, 0, 0}}, "TRUE", 7)}, "invalid rule: duplicate rule id 7"},
      {AddCfRule{0, rule_on({}, "TRUE")}, "invalid rule: a rule needs at least one range"},
      {UpdateCfRule{0, rule_on({{0, 0, 0, 0}}, "TRUE", 4)}, "unknown rule 4"},
      {RemoveCfRule{0, 4}, "unknown rule 4"},
      {ReorderCfRule{0, 4, 1}, "unknown rule 4"},
      {ClearCf{0, model::CellRect{5, 0, 2, 0}}, "invalid range"},
      {ClearCf{0, model::CellRect{0, 0, 1'048'575, 4}}, "range has more than 4194304 cells"},
      {RemoveValidation{0, {5, 0, 2, 0}}, "invalid range"},
      {RemoveValidation{0, {0, 0, 1'048'576, 0}}, "invalid range"},
      {SetValidation{0, whole_rule({})}, "invalid rule: a rule needs at least one range"},
      {RestoreCfRules{0, {rule_on({{0, 0, 0, 0}}, "1", 3), rule_on({{0, 0, 0, 0}}, "1", 3)}},
       "invalid rule: duplicate rule id 3"},
      {RemoveCfRule{4'294'967'295u, 1}, "unknown sheet 4294967295"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(c.command), c.message);
    EXPECT_EQ(model::workbook_to_snapshot(book), before) << c.message;
  }
  // Four full columns are exactly 4,194,304 cells, and the limit itself is still allowed. This
  // call does clear rules, so it has to come after the loop that compares with the first snapshot.
  EXPECT_EQ(error_of(ClearCf{0, model::CellRect{0, 0, 1'048'575, 3}}), "");
  ASSERT_TRUE(book.delete_sheet(1));
  // The range is reversed as well, so the message shows that the sheet is looked up before the
  // range is checked.
  EXPECT_EQ(error_of(RemoveValidation{1, {5, 0, 2, 0}}), "unknown sheet 1");
}

TEST_F(RuleCommands, RestorePartsAfterAStructuralEdit) {
  // The images keep the order of the sheet ids passed in, so images[0] belongs to sheet 0.
  // Comparing them with an unchanged book gives no commands.
  const std::vector<RuleImage> images = capture_rule_images(book, {0, 1});
  EXPECT_TRUE(rule_restore_parts(book, images).commands.empty());
  ASSERT_TRUE(book.delete_rows(0, 0, 3));
  RuleRestores restores = rule_restore_parts(book, images);
  // Deleting rows shifted both lists of sheet 0, which makes one command for its rules and one for
  // its validations. Sheet 1 has neither and is left out.
  ASSERT_EQ(restores.commands.size(), 2u);
  EXPECT_EQ(restores.sheets, (std::vector<SheetId>{0}));
  for (const NorvaCommand& restore : restores.commands)
    ASSERT_TRUE(apply(book, restore));
  EXPECT_EQ(model::sheet_cf_rules(book, 0), images[0].rules);
  EXPECT_EQ(model::sheet_validations(book, 0), images[0].validations);

  // Only the validations moved: only they are restored.
  const std::vector<RuleImage> again = capture_rule_images(book, {0});
  ASSERT_TRUE(model::insert_validation(book, 0, list_rule({{20, 0, 20, 0}}, {"a"})));
  restores = rule_restore_parts(book, again);
  ASSERT_EQ(restores.commands.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<RestoreValidations>(restores.commands[0].payload));

  // Where the command deleted lines, the lists there were come back though they look the same.
  const std::vector<RuleImage> folded = capture_rule_images(book, {0, 1});
  const std::vector<SheetId> deleted{0};
  restores = rule_restore_parts(book, folded, {}, deleted);
  ASSERT_EQ(restores.commands.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<RestoreCfRules>(restores.commands[0].payload));
  EXPECT_TRUE(std::holds_alternative<RestoreValidations>(restores.commands[1].payload));
}

TEST_F(RuleCommands, Queries) {
  auto rules = query_sheet_rules(book, 0);
  ASSERT_TRUE(rules);
  EXPECT_EQ(rules->rules.size(), 3u);
  EXPECT_EQ(rules->validations.size(), 1u);
  EXPECT_EQ(core_error_message(query_sheet_rules(book, 5).error()), "unknown sheet 5");

  // The first covering rule decides, whatever rules after it say.
  model::DataValidation whole = whole_rule({{0, 0, 19, 0}});
  // The lists are written straight into the model so that two overlapping validations can stand in
  // a chosen order. Row 11 lies in both ranges, 0 to 19 and 10 to 12; with the whole-number rule
  // first the answer is empty, with the list first it is the values in their given order,
  // unsorted.
  model::DataValidation list = list_rule({{10, 0, 12, 0}}, {"b", "a"});
  (*book.sheet_model_mut(0))->validations = {whole, list};
  EXPECT_EQ(query_list_values(book, 0, 11, 0), std::vector<std::string>{});
  (*book.sheet_model_mut(0))->validations = {list, whole};
  EXPECT_EQ(query_list_values(book, 0, 11, 0), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(query_list_values(book, 0, 30, 0), std::vector<std::string>{});
  // The last row is a valid cell without a rule and gives an empty list, while one row further is
  // an error.
  EXPECT_EQ(query_list_values(book, 0, 1'048'575, 0), std::vector<std::string>{});
  EXPECT_EQ(core_error_message(query_list_values(book, 0, 1'048'576, 0).error()), "invalid range");

  auto verdict = query_validate_input(book, 0, 11, 0, "c");
  ASSERT_TRUE(verdict);
  EXPECT_FALSE(verdict->ok);
  // The rule is named by its position in the list, and the list validation now stands at 0. The
  // entry "A" passes against "a" below, so letter case does not count.
  EXPECT_EQ(verdict->rule, 0u);
  EXPECT_TRUE(query_validate_input(book, 0, 11, 0, "A")->ok);
}

TEST_F(RuleCommands, InvalidCellsAreCappedInRowOrderAndListedOnce) {
  // Two ranges of one rule overlap on column 0; 300 invalid cells in all.
  ASSERT_TRUE(
      model::set_sheet_validations(book, 0, {list_rule({{0, 0, 149, 1}, {0, 0, 149, 0}}, {"ok"})}));
  for (std::uint32_t row = 0; row < 150; ++row) {
    for (std::uint32_t col = 0; col < 2; ++col)
      ASSERT_TRUE(book.set_cell_input({0, row, col}, "bad"));
  }
  // B1 now passes, which leaves 299 failing cells, still enough to fill the reply up to
  // kInvalidCellsLimit.
  ASSERT_TRUE(book.set_cell_input({0, 0, 1}, "ok"));
  auto cells = query_invalid_cells(book, 0);
  ASSERT_TRUE(cells);
  ASSERT_EQ(cells->size(), kInvalidCellsLimit);
  EXPECT_EQ(cells->front(), (model::CellRect{0, 0, 0, 0}));
  EXPECT_EQ((*cells)[1], (model::CellRect{1, 0, 1, 0}));  // B1 holds an allowed value
  EXPECT_EQ((*cells)[2], (model::CellRect{1, 1, 1, 1}));
  // The strict comparison by row, then column, checks two things at once: a wrong order fails it,
  // and so does a cell of column 0 listed twice because both ranges cover it.
  for (std::size_t i = 1; i < cells->size(); ++i) {
    EXPECT_LT(std::pair((*cells)[i - 1].r0, (*cells)[i - 1].c0),
              std::pair((*cells)[i].r0, (*cells)[i].c0));
  }
}

// The command is pasted in unescaped, so it must be a complete JSON object.
std::string apply_text(const std::string& command) {
  return R"({"type":"apply","command":)" + command + "}";
}

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// Driven as the page drives it: request texts in, reply texts out.
TEST(RuleRequests, CommandsQueriesAndTheBlockDisplay) {
  Document doc;
  ASSERT_TRUE(write_reply_json(
                  doc, apply_text(R"({"type":"setInput","sheet":0,"row":0,"col":0,"input":"7"})"))
                  .starts_with(R"({"ok")"));
  // The request gives neither id nor priority; the sheetRules reply further down shows both filled
  // in as 1. The rule covers ten rows, but only A1 holds a value above 5, so the block lists that
  // one cell.
  const std::string added = write_reply_json(
      doc,
      apply_text(
          R"({"type":"addCfRule","sheet":0,"rule":{"ranges":[{"r0":0,"c0":0,"r1":9,"c1":0}],)"
          R"("kind":{"type":"cellIs","op":"greaterThan","formulas":["5"]},"dxf":{"bold":true}}})"));
  EXPECT_TRUE(contains(added, R"("cfSheets":[0])")) << added;
  const std::string block =
      write_reply_json(doc, R"({"type":"snapshot","sheet":0,"r0":0,"c0":0,"r1":9,"c1":3})");
  EXPECT_TRUE(contains(block, R"("cf":[{"row":0,"col":0,"cf":{"dxf":{"bold":true}}}])")) << block;
  const std::string rules = write_reply_json(doc, R"({"type":"sheetRules","sheet":0})");
  EXPECT_EQ(
      rules,
      R"({"ok":{"type":"sheetRules","rules":[{"id":1,"ranges":[{"r0":0,"c0":0,"r1":9,"c1":0}],)"
      R"("priority":1,"stopIfTrue":false,"kind":{"type":"cellIs","op":"greaterThan",)"
      R"("formulas":["5"]},"dxf":{"bold":true}}],"validations":[]}})");
  // Undo takes back the last applied command, the added rule. A1 keeps its 7, which the
  // invalidCells query below finds outside the list "a", "b".
  ASSERT_TRUE(write_reply_json(doc, R"({"type":"undo"})").starts_with(R"({"ok")"));
  EXPECT_TRUE(
      contains(write_reply_json(doc, R"({"type":"sheetRules","sheet":0})"), R"("rules":[])"));

  ASSERT_TRUE(
      write_reply_json(
          doc,
          apply_text(
              R"({"type":"setValidation","sheet":0,"validation":{"ranges":[{"r0":0,"c0":0,"r1":0,"c1":0}],)"
              R"("kind":{"type":"list","source":{"type":"literal","values":["a","b"]}},)"
              R"("allowBlank":true,"showDropdown":true,"showInput":false,"showError":true,)"
              R"("errorTitle":"No"}})"))
          .starts_with(R"({"ok")"));
  EXPECT_EQ(write_reply_json(doc, R"({"type":"listValues","sheet":0,"row":0,"col":0})"),
            R"({"ok":{"type":"listValues","values":["a","b"]}})");
  EXPECT_EQ(write_reply_json(doc, R"({"type":"invalidCells","sheet":0})"),
            R"({"ok":{"type":"invalidCells","cells":[{"r0":0,"c0":0,"r1":0,"c1":0}]}})");
  const std::string verdict =
      write_reply_json(doc, R"({"type":"validateInput","sheet":0,"row":0,"col":0,"input":"c"})");
  EXPECT_TRUE(contains(verdict, R"("ok":false,"rule":0,"errorStyle":"stop","title":"No")"))
      << verdict;

  EXPECT_TRUE(contains(write_reply_json(doc, apply_text(R"({"type":"removeCfRule","sheet":0})")),
                       R"("code":"bad_request")"));
  ASSERT_TRUE(write_reply_json(
                  doc, apply_text(R"({"type":"protectSheet","sheet":0,"options":{"sheet":true}})"))
                  .starts_with(R"({"ok")"));
  // Restore commands sent as requests are held to the protection like clearCf, so they are no way
  // around a protected sheet.
  for (const std::string command :
       {R"({"type":"clearCf","sheet":0})", R"({"type":"restoreCfRules","sheet":0,"rules":[]})",
        R"({"type":"restoreValidations","sheet":0,"validations":[]})"}) {
    EXPECT_TRUE(contains(write_reply_json(doc, apply_text(command)), R"("code":"sheet_protected")"))
        << command;
  }
}

}  // namespace
}  // namespace norva::core
