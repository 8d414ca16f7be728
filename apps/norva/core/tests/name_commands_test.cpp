/*
 * Reads name commands from JSON in object and array form, then applies two of them to a protected
 * sheet. The reading tests fix which fields may be absent or null and which faults refuse the
 * text. The protection test unlocks all but one cell of a block and shows that this cell decides
 * the outcome. Its steps build on one document, so their order matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "norva/core/doc.hpp"

#include "read_command.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace norva::core {
namespace {

namespace json = platform::json;
using namespace commands;

TEST(NamePayloads, ReadForms) {
  // An absent sheet, comment or builtin reads as no value, as does a null sheet, and an absent
  // hidden reads as false. Arrays may stop once the required fields are given, so
  // ["deleteName","A"] has no sheet. Unknown keys such as "extra" are skipped. Reading keeps the
  // leading equals of "=1"; it does not normalize the definition.
  const struct {
    std::string_view text;
    NorvaCommand command;
  } cases[] = {
      {R"({"type":"defineName","def":{"name":"A","refersTo":"=1"}})",
       {DefineName{{"A", std::nullopt, "=1", std::nullopt, false, std::nullopt}}}},
      {R"({"type":"defineName","def":{"name":"A","sheet":null,"refersTo":"1","comment":"c",
           "hidden":true,"builtin":"printArea","extra":[1]}})",
       {DefineName{{"A", std::nullopt, "1", "c", true, model::BuiltinName::PrintArea}}}},
      {R"({"type":"defineName","def":["A",null,"1"]})",
       {DefineName{{"A", std::nullopt, "1", std::nullopt, false, std::nullopt}}}},
      {R"({"type":"updateName","name":"A","def":{"name":"B","sheet":2,"refersTo":"2"}})",
       {UpdateName{"A", std::nullopt, {"B", 2, "2", std::nullopt, false, std::nullopt}}}},
      {R"(["deleteName","A"])", {DeleteName{"A", std::nullopt}}},
      {R"({"type":"deleteName","name":"A","sheet":3})", {DeleteName{"A", 3}}},
      {R"({"type":"createNamesFromSelection","sheet":0,"r0":0,"c0":0,"r1":3,"c1":2,
           "edges":{}})",
       {CreateNamesFromSelection{0, 0, 0, 3, 2, {}}}},
      {R"({"type":"createNamesFromSelection","sheet":0,"r0":0,"c0":0,"r1":3,"c1":2,
           "edges":[true,false,false,true]})",
       {CreateNamesFromSelection{0, 0, 0, 3, 2, {true, false, false, true}}}},
      {R"({"type":"applyNames","sheet":1,"r0":0,"c0":0,"r1":0,"c1":0,"names":[],
           "ignoreRelative":false})",
       {ApplyNames{1, 0, 0, 0, 0, {}, false}}},
      {R"({"type":"pasteNameList","sheet":0,"row":4,"col":5})", {PasteNameList{0, 4, 5}}},
      {R"({"type":"restoreNames","names":[]})", {RestoreNames{}}},
  };
  for (const auto& c : cases) {
    auto command = read_command(c.text);
    // The message is evaluated only when the assertion fails, so error() is not called on a
    // command that was read.
    ASSERT_TRUE(command) << c.text << ": " << command.error().text();
    EXPECT_EQ(*command, c.command) << c.text;
  }
}

TEST(NamePayloads, Faults) {
  // Null is refused for refersTo, hidden, edges and the name lists, though a null sheet is
  // accepted above. Edges must be present even if empty, and builtin names are case-sensitive. The
  // array definition has seven items for six fields, and 4294967296 is one more than 32 unsigned
  // bits can hold.
  for (std::string_view text : {
           R"({"type":"defineName","def":null})",
           R"({"type":"defineName","def":{"name":"A"}})",
           R"({"type":"defineName","def":{"name":"A","refersTo":null}})",
           R"({"type":"defineName","def":{"name":"A","refersTo":"1","hidden":null}})",
           R"({"type":"defineName","def":{"name":"A","refersTo":"1","hidden":0}})",
           R"({"type":"defineName","def":{"name":"A","refersTo":"1","builtin":"PrintArea"}})",
           R"({"type":"defineName","def":["A",null,"1",null,false,null,7]})",
           R"({"type":"deleteName","name":"A","name":"B"})",
           R"({"type":"deleteName","name":"A","sheet":4294967296})",
           R"({"type":"deleteName","name":"A","sheet":-1})",
           R"({"type":"createNamesFromSelection","sheet":0,"r0":0,"c0":0,"r1":3,"c1":2})",
           R"({"type":"createNamesFromSelection","sheet":0,"r0":0,"c0":0,"r1":3,"c1":2,
               "edges":null})",
           R"({"type":"applyNames","sheet":0,"r0":0,"c0":0,"r1":0,"c1":0,"names":null,
               "ignoreRelative":true})",
           R"({"type":"applyNames","sheet":0,"r0":0,"c0":0,"r1":0,"c1":0,"names":[]})",
           R"({"type":"pasteNameList","sheet":0,"row":2.5,"col":0})",
           R"({"type":"restoreNames","names":null})",
       }) {
    EXPECT_FALSE(read_command(text)) << text;
  }
}

// Writing the name list needs both of its columns unlocked, not only the top-left cell.
// On a protected sheet the name list asks for the 256 rows by 2 columns it may fill from its
// cell, and applying names asks for the command's range, whatever they would write.
TEST(NameCommands, ProtectionTestsTheBlocksTheCommandsName) {
  Document doc;
  model::Workbook& wb = doc.workbook();
  // Two names fill just two rows of the list, so B256, left locked below, lies far outside what
  // would be written.
  ASSERT_TRUE(wb.define_name({"One", std::nullopt, "1", {}, false, {}}));
  ASSERT_TRUE(wb.define_name({"Two", std::nullopt, "2", {}, false, {}}));
  model::CellStyle open;
  open.protection.locked = false;
  const StyleId unlocked = wb.intern_style(open);
  for (std::uint32_t row = 0; row < 256; ++row) {
    for (std::uint32_t col = 0; col < 2; ++col) {
      // Skips B256, the last cell of the block, so that a single locked cell is left in it.
      if (row != 255 || col != 1) {
        ASSERT_TRUE(wb.set_cell_style_id({0, row, col}, unlocked));
      }
    }
  }
  ASSERT_TRUE(wb.set_sheet_protection(0, model::SheetProtection{}));
  auto refused = doc.apply({PasteNameList{0, 0, 0}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().model_error()->code(), "sheet_protected");
  // Calls made directly on the workbook still succeed while the sheet is protected; the refusals
  // tested here come from applying commands to the document.
  ASSERT_TRUE(wb.set_cell_style_id({0, 255, 1}, unlocked));
  EXPECT_TRUE(doc.apply({PasteNameList{0, 0, 0}}));

  ASSERT_TRUE(wb.define_name({"Cell", std::nullopt, "Sheet1!$A$1", {}, false, {}}));
  ASSERT_TRUE(wb.set_cell_input({0, 6, 6}, "=Sheet1!$A$1"));
  // The range A1:G7 reaches past the two unlocked columns, so it is refused.
  auto apply_names = doc.apply({ApplyNames{0, {0, 0, 6, 6}, {"Cell"}, false}});
  ASSERT_FALSE(apply_names);
  EXPECT_EQ(apply_names.error().model_error()->code(), "sheet_protected");
  // A1:B2 lies wholly inside the unlocked block, so the same command passes.
  EXPECT_TRUE(doc.apply({ApplyNames{0, {0, 0, 1, 1}, {"Cell"}, false}}));
}

}  // namespace
}  // namespace norva::core
