/*
 * Checks the annotation commands (notes, threaded comments, hyperlinks and persons) by running
 * them on a small workbook and comparing its state before and after. The fixture builds one shared
 * document per test, passes commands straight to their handlers, and proves undo by taking images
 * around a command, running its inverse and then the computed restores. Other tests pin refusal
 * texts, seeded comment ids, mention matching and the queries that read annotations back. The last
 * parts leave the fixture: one reads commands from JSON text, the other sends whole requests to a
 * Document and walks its undo and redo steps.
 */
#include "norva/core/annotations.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>
#include <variant>

#include "norva/core/document_dispatch.hpp"
#include "norva/model_sheet/annotation_helpers.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/model_sheet/snapshot_json.hpp"

namespace norva::core {
namespace {

using namespace commands;

// An id left out stays empty. The model then derives an id text from the name, so a person without
// an id can still be mentioned.
model::Person person(std::string name, std::string id = {}) {
  model::Person p;
  p.id = std::move(id);
  p.name = std::move(name);
  return p;
}

// The text becomes exactly one run, even when it is empty, so a note made here has a run list of
// size one.
model::Note note_on(std::uint32_t row, std::uint32_t col, std::string author, std::string text) {
  model::Note note;
  note.row = row;
  note.col = col;
  note.author = std::move(author);
  note.text = {{std::move(text), {}}};
  return note;
}

using AnyCommand = AnyAnnotationCommand;

// What the annotation commands can change: persons, each sheet's lists, and the input and look
// of the first cells of each sheet.
struct Image {
  AnnotationImage annotations;
  std::vector<std::tuple<SheetId, std::uint32_t, std::uint32_t, std::string, model::CellStyle>>
      cells;
  // Compares member by member, cell order included. Two images are equal only if the sheets also
  // stand in the same order.
  friend bool operator==(const Image&, const Image&) = default;
};

// Records 36 cells per sheet, rows and columns 0 to 5, so the two sheets of the fixture give 72
// entries. A cell change outside that window goes unseen, and cases that write text or styles have
// to stay inside it. Styles are copied into the tuple, so a later restyle can't alter an image
// already taken.
Image image_of(const model::Workbook& wb) {
  Image image{capture_annotations_and_persons(wb), {}};
  for (SheetId sheet : wb.engine.sheet_order()) {
    for (std::uint32_t row = 0; row < 6; ++row) {
      for (std::uint32_t col = 0; col < 6; ++col) {
        image.cells.emplace_back(sheet, row, col, wb.cell_input_text({sheet, row, col}),
                                 wb.cell_style_ref({sheet, row, col}));
      }
    }
  }
  return image;
}

// Sheet1 holds notes on A1 (visible, boxed) and B3, a thread with two replies on C2, a hyperlink
// over A1:C3 and a person; Data is a second sheet with a thread.
struct AnnotationCommandsTest : ::testing::Test {
  void SetUp() override {
    model::Workbook& wb = doc.workbook;
    ASSERT_TRUE(wb.add_sheet("Data"));
    // The author's name, a colon and a line break form the prefix that conversion to a comment
    // strips. The conversion test expects only "Hello" to remain.
    model::Note boxed = note_on(0, 0, "Ann", "Ann:\r\nHello");
    boxed.visible = true;
    boxed.bounds = model::NoteBounds{1, 2, 100, 50};
    ASSERT_TRUE(model::add_notes(wb, 0, {boxed, note_on(2, 1, "", "plain")}));
    model::Thread thread;
    thread.id = "{T}";
    thread.row = 1;
    thread.col = 2;
    thread.author = person("Bo");
    thread.text = "first";
    // Bo and Cy exist only as comment authors. They are not in the workbook's person list, which
    // lets the mention test show that authors are found too.
    thread.replies = {{"{R1}", person("Cy"), "d", "one", {}}, {"{R2}", person("Bo"), "d", "two", {}}};
    ASSERT_TRUE(model::set_thread(wb, 0, thread));
    // The same local is reused, so the thread on Data keeps cell C2, the author Bo and the text
    // "first". Only its id and its replies differ.
    thread.id = "{D}";
    thread.replies.clear();
    ASSERT_TRUE(model::set_thread(wb, 1, thread));
    model::Hyperlink link;
    link.r0 = 0;
    link.c0 = 0;
    link.r1 = 2;
    link.c1 = 2;
    link.target = model::UrlTarget{"https://x.test"};
    ASSERT_TRUE(model::set_hyperlink(wb, 0, link));
    // Replaces the whole list, leaving Ann as the one listed person. Tests that count persons or
    // index into the list start from this single entry.
    wb.persons = {person("Ann", "{P}")};
    // The hyperlink test later asks for the display text "Ann" on this cell, which has to match
    // for the case where no cell is written.
    ASSERT_TRUE(wb.set_cell_input({0, 0, 0}, "Ann"));
  }

  // Calls the handler with a fresh context and without the pipeline around it. The outcome
  // therefore holds only the handler's own inverse; putting notes, threads, links and persons back
  // is up to the caller.
  CoreResult<CommandOutcome> run(const AnyCommand& command) {
    ExecContext ctx{doc, {}, 0};
    return std::visit([&](const auto& c) { return apply_annotation_command(ctx, c); }, command);
  }

  // As the pipeline does: image, command, the restores of what changed with the handler's own
  // inverse; then the inverse run gives the image back.
  void expect_undone(const AnyCommand& command, bool changes) {
    model::Workbook& wb = doc.workbook;
    const Image original = image_of(wb);
    // Only what the command reaches is imaged; the undo shows that this covers its changes.
    const AnnotationReach reach = annotation_reach(command);
    // Has to be taken before the command runs, with the same reach as the second capture below.
    // The restores are the difference between the two.
    const AnnotationImage before = capture_annotations_and_persons(wb, reach);
    auto done = run(command);
    ASSERT_TRUE(done) << core_error_message(done.error());
    // Guards against a case that passes because its command did nothing: the caller says whether
    // the image must differ.
    EXPECT_EQ(image_of(wb) != original, changes);
    // Computed while the command's effect is still in place. After the inverse has run, the second
    // capture would no longer show what the command did.
    AnnotationRestores restores =
        annotation_restores(wb, before, capture_annotations_and_persons(wb, reach));
    ExecContext undo{doc, {}, 0};
    ASSERT_TRUE(done->inverse);
    // The handler's inverse runs first and the annotation restores follow in the same context.
    // Neither is enough alone: a hyperlink with text changes a cell as well as the sheet's link
    // list.
    ASSERT_TRUE(execute_command(undo, *done->inverse));
    for (const NorvaCommand& restore : restores.inverses) {
      auto put_back = std::visit(
          [&](const auto& c) -> CoreResult<CommandOutcome> {
            // The payload can hold any command, but apply_annotation_command is called here just
            // for the two restore types. Any other type is reported as a failure, and the empty
            // outcome returned lets the loop continue.
            if constexpr (std::is_same_v<std::decay_t<decltype(c)>, RestoreAnnotations> ||
                          std::is_same_v<std::decay_t<decltype(c)>, RestorePersons>) {
              return apply_annotation_command(undo, c);
            } else {
              ADD_FAILURE() << "not an annotation restore";
              return CommandOutcome{};
            }
          },
          restore.payload);
      ASSERT_TRUE(put_back);
    }
    EXPECT_EQ(image_of(wb), original);
  }

  // Returns a reference to the workbook's own thread, not a copy. Copy what is needed before
  // running a command that changes that thread.
  const model::Thread& thread_at(SheetId sheet, std::uint32_t row, std::uint32_t col) {
    const model::Thread* thread = model::thread_at(doc.workbook, {sheet, row, col});
    EXPECT_TRUE(thread);
    return *thread;
  }

  DocumentWorkbook doc;
};

TEST_F(AnnotationCommandsTest, EachCommandIsUndoneByTheRestoresOfWhatItChanged) {
  const model::LinkTarget location = model::LocationTarget{"Data!A1"};
  // Fields are given by position; for SetNote they are sheet, row, column, text, author, visible
  // and box. An absent optional is itself a case: "hide note" gives no visibility and so toggles
  // A1, which starts out visible. "link over a link" covers C3:D4 and meets the existing A1:C3 in
  // C3 alone. The two restores with empty lists act as clears, of Data's thread and of the
  // persons.
  const std::vector<std::pair<std::string, AnyCommand>> cases = {
      {"set note", SetNote{0, 4, 4, {{"new", {}}}, std::nullopt, true, std::nullopt}},
      {"replace note", SetNote{0, 2, 1, {}, std::string("Bo"), std::nullopt, std::nullopt}},
      {"delete notes", DeleteNote{0, {0, 0, 5, 5}}},
      {"delete no note", DeleteNote{1, {0, 0, 5, 5}}},
      {"hide note", ShowHideNote{0, 0, 0, std::nullopt}},
      {"convert notes", ConvertNotesToComments{0, person("Me"), "2026-12-19T10:00:00.00"}},
      {"add comment", AddComment{0, 5, 5, "hi @Ann", person("Me"), "d"}},
      {"reply", ReplyComment{0, 1, 2, "three", person("Me"), "d"}},
      {"edit reply", EditComment{0, 1, 2, "{R2}", "@Cy changed"}},
      {"delete reply", DeleteReply{0, 1, 2, "{R1}"}},
      {"delete threads", DeleteThread{0, {0, 0, 9, 9}}},
      {"resolve", ResolveThread{0, 1, 2, true}},
      {"new user", SetUser{" Dee ", " D "}},
      {"known user", SetUser{"Ann", "AX"}},
      {"link with text",
       SetHyperlink{1, {0, 0, 1, 1}, location, std::string("tip"), std::string("=go")}},
      {"link over a link", SetHyperlink{0, {2, 2, 3, 3}, location, std::nullopt, std::nullopt}},
      {"remove link", RemoveHyperlink{0, {1, 1, 1, 1}}},
      {"restore annotations", RestoreAnnotations{1, {}, {}, {}}},
      {"restore persons", RestorePersons{}},
  };
  for (const auto& [label, command] : cases) {
    SCOPED_TRACE(label);
    // Data has no notes, so deleting notes there succeeds without changing anything, and it must
    // still hand back an inverse that runs.
    expect_undone(command, label != "delete no note");
  }
}

TEST_F(AnnotationCommandsTest, RefusalsWithTheirCodesAndTexts) {
  const model::LinkTarget url = model::UrlTarget{"u"};
  // Rows and columns count from 0, so column 16384 and row 1048576 are the first ones past the
  // sheet's edge. Rows 0 to 4095 by columns 0 to 1024 make 4096 * 1025 = 4198400 cells, just over
  // the limit of 4194304, although the range itself lies within the sheet. "{T}" is the id of the
  // thread and not of a reply, so DeleteReply refuses it.
  const std::vector<std::tuple<AnyCommand, std::string_view, std::string_view>> cases = {
      {SetNote{7, 0, 0, {}, {}, {}, {}}, "unknown_sheet", "unknown sheet 7"},
      {SetNote{0, 0, 16384, {}, {}, {}, {}}, "invalid_annotation",
       "invalid annotation: cell outside the sheet"},
      {SetNote{0, 0, 1, {}, {}, {}, model::NoteBounds{0, 0, 0, 1}}, "invalid_annotation",
       "invalid annotation: invalid note box"},
      {DeleteNote{0, {3, 0, 2, 0}}, "invalid_range", "invalid range"},
      {DeleteNote{0, {0, 0, 0, 16384}}, "invalid_range", "invalid range"},
      {DeleteThread{0, {0, 0, 4095, 1024}}, "range_too_large", "range has more than 4194304 cells"},
      {ShowHideNote{0, 9, 9, true}, "invalid_annotation",
       "invalid annotation: the cell has no note"},
      {AddComment{0, 1048576, 0, "", person("a"), ""}, "invalid_annotation",
       "invalid annotation: cell outside the sheet"},
      {AddComment{0, 1, 2, "", person("a"), ""}, "invalid_annotation",
       "invalid annotation: the cell already has a comment"},
      {ReplyComment{0, 0, 0, "", person("a"), ""}, "invalid_annotation",
       "invalid annotation: the cell has no comment"},
      {EditComment{0, 1, 2, "{X}", ""}, "invalid_annotation",
       "invalid annotation: unknown comment id"},
      {DeleteReply{0, 1, 2, "{T}"}, "invalid_annotation", "invalid annotation: unknown reply id"},
      {ResolveThread{1, 0, 0, true}, "invalid_annotation",
       "invalid annotation: the cell has no comment"},
      {SetHyperlink{0, {0, 0, 0, 16384}, url, {}, {}}, "invalid_range", "invalid range"},
      {RemoveHyperlink{3, {0, 0, 0, 0}}, "unknown_sheet", "unknown sheet 3"},
      {RestoreAnnotations{0, {note_on(1, 1, "", ""), note_on(1, 1, "", "")}, {}, {}},
       "invalid_annotation", "invalid annotation: two notes on one cell"},
      {RestoreAnnotations{9, {note_on(1, 1, "", "")}, {}, {}}, "unknown_sheet", "unknown sheet 9"},
  };
  for (const auto& [command, code, message] : cases) {
    // Taken anew for each case, so a refusal that left a partial change is pinned to the command
    // that caused it.
    const Image before = image_of(doc.workbook);
    auto done = run(command);
    ASSERT_FALSE(done) << message;
    const ErrorReply reply = error_code_text(done.error());
    EXPECT_EQ(error_code_name(reply.code), code) << message;
    EXPECT_EQ(reply.message, message);
    EXPECT_EQ(image_of(doc.workbook), before) << message;
  }
}

TEST_F(AnnotationCommandsTest, NotesKeepWhatTheCommandLeavesOutAndToggle) {
  // Only the text is given. The absent author, visibility and box mean "keep" on a cell that
  // already has a note.
  ASSERT_TRUE(run(SetNote{0, 0, 0, {{"again", {}}}, {}, {}, {}}));
  const model::Note* kept = model::note_at(doc.workbook, {0, 0, 0});
  EXPECT_TRUE(kept->visible);
  EXPECT_EQ(kept->bounds, (model::NoteBounds{1, 2, 100, 50}));
  EXPECT_EQ(kept->author, "Ann");
  // On a cell without a note the same absent fields mean defaults: hidden, no box and an empty
  // author.
  ASSERT_TRUE(run(SetNote{0, 5, 5, {}, {}, {}, {}}));
  const model::Note* fresh = model::note_at(doc.workbook, {0, 5, 5});
  EXPECT_FALSE(fresh->visible || fresh->bounds || !fresh->author.empty());
  // Without a value the command flips the current state. With one, as in the refusal cases, it
  // sets that state.
  ASSERT_TRUE(run(ShowHideNote{0, 5, 5, {}}));
  EXPECT_TRUE(model::note_at(doc.workbook, {0, 5, 5})->visible);
  ASSERT_TRUE(run(ShowHideNote{0, 5, 5, {}}));
  EXPECT_FALSE(model::note_at(doc.workbook, {0, 5, 5})->visible);
}

TEST_F(AnnotationCommandsTest, ConvertedNotesDropTheirAuthorPrefixAndSkipThreadedCells) {
  model::Workbook& wb = doc.workbook;
  // C2 already holds the thread from SetUp and a cell can carry only one, so conversion leaves
  // this note where it is.
  ASSERT_TRUE(model::set_note(wb, 0, note_on(1, 2, "Ann", "stays")));
  // Has a space instead of a line break after the colon. The prefix taken off is "Ann:" plus a
  // line break if there is one, so the space survives and the comment reads " Hello".
  ASSERT_TRUE(model::set_note(wb, 0, note_on(3, 0, "Ann", "Ann: Hello")));
  ASSERT_TRUE(run(ConvertNotesToComments{0, person("Me", "{ME}"), "D"}));
  ASSERT_EQ(model::sheet_notes(wb, 0).size(), 1u);
  EXPECT_EQ(model::concat_run_texts(model::sheet_notes(wb, 0)[0].text), "stays");
  EXPECT_EQ(thread_at(0, 0, 0).text, "Hello");
  EXPECT_EQ(thread_at(0, 3, 0).text, " Hello");
  // The expected author has a name but no id, although the person list holds an Ann with id "{P}".
  // Conversion takes the note's author by name and doesn't look up the listed person.
  EXPECT_EQ(thread_at(0, 0, 0).author, person("Ann"));
  // The note on B3 has no author, so the person given with the command stands in.
  EXPECT_EQ(thread_at(0, 2, 1).author, person("Me", "{ME}"));
  // The seed joins sheet 0, row 2, column 1, the command's date "D" and a final 0, so the same
  // conversion gives the same id each time.
  EXPECT_EQ(thread_at(0, 2, 1).id, model::guid_from_text_hash("comment:0:2:1:D:0"));
  std::set<std::string> ids;
  for (const model::Thread& t : model::sheet_threads(wb, 0)) ids.insert(t.id);
  // Sheet1 now has four threads: the one from SetUp and those made from A1, B3 and A4. The set
  // would be smaller if two of them shared an id.
  EXPECT_EQ(ids.size(), model::sheet_threads(wb, 0).size());
}

TEST_F(AnnotationCommandsTest, CommentIdsAreSeededAndNeverReused) {
  model::Workbook& wb = doc.workbook;
  const std::string seeded = model::guid_from_text_hash("comment:0:5:5:d:hi:0");
  ASSERT_TRUE(run(AddComment{0, 5, 5, "hi", person("Me"), "d"}));
  EXPECT_EQ(thread_at(0, 5, 5).id, seeded);
  // A reply with the seed of one deleted before it still gets an id no comment uses.
  ASSERT_TRUE(run(ReplyComment{0, 5, 5, "x", person("Me"), "d"}));
  // Equal text, author and date still give a different id, because the number of replies already
  // present is part of the seed: 0 for the first and 1 for this one.
  ASSERT_TRUE(run(ReplyComment{0, 5, 5, "x", person("Me"), "d"}));
  const std::string first = thread_at(0, 5, 5).replies[0].id;
  ASSERT_TRUE(run(DeleteReply{0, 5, 5, first}));
  // After the deletion one reply is left, the one seeded with 1. The new reply also counts one
  // reply and gets the same seed, so the plain hash would repeat an id in use and another has to
  // be found.
  ASSERT_TRUE(run(ReplyComment{0, 5, 5, "x", person("Me"), "d"}));
  const auto& replies = thread_at(0, 5, 5).replies;
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_NE(replies[0].id, replies[1].id);
  EXPECT_EQ(replies[0].id, model::guid_from_text_hash(fmt::format("comment:{}:1:d:x:0", seeded)));
  // The thread with two replies seeds its third with 2.
  ASSERT_TRUE(run(ReplyComment{0, 1, 2, "z", person("Me"), "d"}));
  EXPECT_EQ(thread_at(0, 1, 2).replies[2].id,
            model::guid_from_text_hash("comment:{T}:2:d:z:0"));
  // Eight ids: the thread on C2 with three replies, the thread on Data, and the new thread on F6
  // with its two replies.
  EXPECT_EQ(model::comment_id_set(wb).size(), 8u);
}

TEST_F(AnnotationCommandsTest, EditsAndDeletesPickTheirCommentById) {
  model::Workbook& wb = doc.workbook;
  // A copy, since it is edited here and then handed back through set_thread.
  model::Thread twin = thread_at(0, 1, 2);
  // Gives a reply the id of its own thread, and the next line repeats "{R1}". An edit has to
  // choose the thread's first comment before any reply with the same id.
  twin.replies.push_back({"{T}", person("Cy"), "d", "same id", {}});
  twin.replies.push_back({"{R1}", person("Cy"), "d", "again", {}});
  ASSERT_TRUE(model::set_thread(wb, 0, twin));
  ASSERT_TRUE(run(EditComment{0, 1, 2, "{T}", "edited"}));
  EXPECT_EQ(thread_at(0, 1, 2).text, "edited");
  EXPECT_EQ(thread_at(0, 1, 2).replies[2].text, "same id");
  ASSERT_TRUE(run(DeleteReply{0, 1, 2, "{R1}"}));
  // Four replies become two: both with the id "{R1}" go, not just the first match. The reply that
  // shares the thread's id stays, and so does the thread.
  EXPECT_EQ(thread_at(0, 1, 2).replies.size(), 2u);
  EXPECT_EQ(thread_at(0, 1, 2).author, person("Bo"));
}

TEST_F(AnnotationCommandsTest, MentionsTryLongerNamesFirstAndKeepTheirIds) {
  model::Workbook& wb = doc.workbook;
  // "Ann" is listed as well and is a prefix of this name. If the shorter name were tried first,
  // "@Ann Lee" would be read as a mention of Ann followed by plain text.
  wb.persons.push_back(person("Ann Lee", "{AL}"));
  ASSERT_TRUE(run(AddComment{0, 5, 5, "😀 @Ann Lee and @Bo", person("Me"), "d"}));
  // Copied, because the edit below replaces the thread's mentions while the old id is still needed
  // for comparison.
  const std::vector<model::Mention> mentions = thread_at(0, 5, 5).mentions;
  ASSERT_EQ(mentions.size(), 2u);
  EXPECT_EQ(mentions[0].person_id, "{AL}");
  EXPECT_EQ(mentions[0].start, 3u);  // the emoji takes two UTF-16 units
  // The length takes in the at sign: "@Ann Lee" is 8 units.
  EXPECT_EQ(mentions[0].length, 8u);
  EXPECT_EQ(mentions[1].person_id, model::person_id_text(person("Bo")));  // a thread's author
  ASSERT_TRUE(run(EditComment{0, 5, 5, thread_at(0, 5, 5).id, "😀 @Ann Lee!"}));
  ASSERT_EQ(thread_at(0, 5, 5).mentions.size(), 1u);
  // An edit that still mentions the same person reuses the mention's id. The mention of Bo is gone
  // from the text and so from the list.
  EXPECT_EQ(thread_at(0, 5, 5).mentions[0].id, mentions[0].id);
  EXPECT_TRUE(comment_mentions(wb, "no at sign", {}).empty());
}

TEST_F(AnnotationCommandsTest, UsersAreTrimmedAndKnownByTheirNames) {
  model::Workbook& wb = doc.workbook;
  wb.persons.push_back(person("Dee"));  // a file's person without id
  // The name has an ideographic space in front and a tab behind, so trimming must handle more than
  // ASCII blanks. Initials are trimmed too.
  ASSERT_TRUE(run(SetUser{"\u3000 Eve \t", " E "}));
  ASSERT_EQ(wb.persons.size(), 3u);
  EXPECT_EQ(wb.persons[2].name, "Eve");
  EXPECT_EQ(wb.persons[2].initials, "E");
  // The stored id stays empty; person_id_text works one out from the name when asked.
  EXPECT_EQ(wb.persons[2].id, "");
  EXPECT_EQ(model::person_id_text(wb.persons[2]), model::guid_from_text_hash("person:Eve"));
  // The name matches an existing person, so only the initials change and no entry is added. A name
  // that is blank after trimming, as in the next command, succeeds and does nothing.
  ASSERT_TRUE(run(SetUser{"Eve", "EV"}));
  ASSERT_TRUE(run(SetUser{"   ", "X"}));
  ASSERT_EQ(wb.persons.size(), 3u);
  EXPECT_EQ(wb.persons[2].initials, "EV");
  // Dee came without an id and still has none: setting other users must not fill it in.
  EXPECT_EQ(wb.persons[1].id, "");
}

TEST_F(AnnotationCommandsTest, HyperlinksWriteTextAndLookAndRemovalRestylesWhatItCovers) {
  model::Workbook& wb = doc.workbook;
  const model::LinkTarget url = model::UrlTarget{"https://y.test"};
  // Equal text: no cell write; a text starting with "=" is stored as text.
  auto same = run(SetHyperlink{0, {0, 0, 0, 0}, url, std::string(""), std::string("Ann")});
  ASSERT_TRUE(same);
  EXPECT_EQ(std::get<Compound>(same->inverse->payload).commands.size(), 1u);
  // An empty tooltip is stored as no tooltip.
  EXPECT_FALSE(model::sheet_hyperlinks(wb, 0).back().tooltip);
  ASSERT_TRUE(run(SetHyperlink{0, {4, 0, 4, 0}, url, {}, std::string("=1+1")}));
  // The leading apostrophe marks the input as text, so the cell shows "=1+1" rather than
  // calculating 2.
  EXPECT_EQ(wb.cell_input_text({0, 4, 0}), "'=1+1");
  const model::CellStyle& look = wb.cell_style_ref({0, 4, 0});
  EXPECT_EQ(look.font.color, (model::Color{model::ThemeColor{model::ThemeSlot::Hyperlink, 0.0}}));
  EXPECT_EQ(look.font.underline, model::UnderlineStyle::Single);

  // Underlined like a link but in a colour of its own. Removal has to take the underline off and
  // leave this colour alone.
  model::CellStyle red;
  red.font.color = model::Rgb{0xFF, 0, 0};
  red.font.underline = model::UnderlineStyle::Single;
  ASSERT_TRUE(wb.set_cell_style_id({0, 1, 1}, wb.intern_style(red)));
  model::CellStyle linked;
  linked.font.color = model::ThemeColor{model::ThemeSlot::FollowedHyperlink, 0.2};
  ASSERT_TRUE(wb.set_cell_style_id({0, 0, 1}, wb.intern_style(linked)));
  ASSERT_TRUE(run(SetHyperlink{0, {0, 0, 2, 2}, url, {}, {}}));
  // Setting the link gave the covered cells the link look, so both test styles are applied again
  // before the removal.
  ASSERT_TRUE(wb.set_cell_style_id({0, 1, 1}, wb.intern_style(red)));
  ASSERT_TRUE(wb.set_cell_style_id({0, 0, 1}, wb.intern_style(linked)));
  // Names only B1:B2, yet the link over A1:C3 goes as a whole. Restyling is limited to the named
  // cells: B1 loses its followed-link colour and B2 its underline, while C3 keeps the link look.
  ASSERT_TRUE(run(RemoveHyperlink{0, {0, 1, 1, 1}}));
  EXPECT_TRUE(std::ranges::none_of(model::sheet_hyperlinks(wb, 0), [](const model::Hyperlink& l) {
    return l.r0 == 0 && l.c1 == 2;
  }));
  EXPECT_EQ(wb.cell_style_ref({0, 1, 1}).font.color, red.font.color);
  EXPECT_FALSE(wb.cell_style_ref({0, 1, 1}).font.underline);
  EXPECT_FALSE(wb.cell_style_ref({0, 0, 1}).font.color);
  EXPECT_EQ(wb.cell_style_ref({0, 2, 2}).font.underline, model::UnderlineStyle::Single);
}

TEST_F(AnnotationCommandsTest, RestoringADeletedSheetsEmptyListsSucceeds) {
  ASSERT_TRUE(doc.workbook.delete_sheet(1));
  // Empty lists leave nothing to put on the missing sheet, so this succeeds. The refusal cases
  // show that a list with a note in it is rejected for an unknown sheet.
  EXPECT_TRUE(run(RestoreAnnotations{1, {}, {}, {}}));
}

std::string written(const auto& record) {
  std::string out;
  platform::json::Writer writer(out);
  writer.value(record);
  return out;
}

TEST_F(AnnotationCommandsTest, CellAnnotationsOfARectangle) {
  model::Workbook& wb = doc.workbook;
  // The function name is matched without regard to case, and a target starting with "#" becomes a
  // location without that sign.
  ASSERT_TRUE(wb.set_cell_input({1, 3, 0}, "=hyperlink(\"#Sheet2!A1\")"));
  // Here the function name is only part of a string literal, so the cell must not be listed as a
  // link.
  ASSERT_TRUE(wb.set_cell_input({1, 3, 1}, "=\"HYPERLINK(\""));
  ASSERT_TRUE(wb.set_cell_input({1, 4, 4}, "=HYPERLINK(\"mailto:a@b.test\",\"mail\")"));
  // B2 lies under the stored hyperlink on A1:C3. The stored link wins, and the query leaves this
  // formula out of its formula links.
  ASSERT_TRUE(wb.set_cell_input({0, 1, 1}, "=HYPERLINK(\"https://covered.test\")"));
  auto one = query_cell_annotations(wb, {1, 0, 0, model::kLastRow, 5});
  ASSERT_TRUE(one);
  EXPECT_EQ(written(*one),
            R"({"sheet":1,"notes":[],"threads":[{"id":"{D}","row":1,"col":2,"author":{"name":"Bo"},"date":"","text":"first"}],"hyperlinks":[],)"
            R"("formulaLinks":[{"row":3,"col":0,"target":{"kind":"location","location":"Sheet2!A1"}},{"row":4,"col":4,"target":{"kind":"email","address":"a@b.test"}}]})");
  // The rectangle is B2:B3: it holds the note on B3, touches the link over A1:C3 and misses the
  // thread on C2.
  auto covered = query_cell_annotations(wb, {0, 1, 1, 2, 1});
  ASSERT_TRUE(covered);
  EXPECT_TRUE(covered->formula_links.empty());
  EXPECT_EQ(covered->notes.size(), 1u);
  EXPECT_EQ(covered->hyperlinks.size(), 1u);
  // Starts at C3, the link's last cell. Overlapping in a single cell is enough for the link to be
  // returned.
  auto corner = query_cell_annotations(wb, {0, 2, 2, 9, 9});
  ASSERT_TRUE(corner);
  EXPECT_EQ(corner->hyperlinks.size(), 1u);
  EXPECT_TRUE(corner->notes.empty() && corner->threads.empty());
  auto empty = query_cell_annotations(wb, {0, 100, 100, 100, 100});
  ASSERT_TRUE(empty);
  EXPECT_EQ(written(*empty),
            R"({"sheet":0,"notes":[],"threads":[],"hyperlinks":[],"formulaLinks":[]})");
  EXPECT_EQ(core_error_message(query_cell_annotations(wb, {0, 2, 0, 1, 0}).error()),
            "invalid range");
  EXPECT_EQ(core_error_message(query_cell_annotations(wb, {4, 0, 0, 0, 0}).error()),
            "unknown sheet 4");
}

TEST_F(AnnotationCommandsTest, AllCommentsListsSheetsInTabOrder) {
  model::Workbook& wb = doc.workbook;
  const SheetId empty = *wb.add_sheet("Empty");
  ASSERT_TRUE(wb.move_sheet(1, 0));
  auto all = query_all_comments(wb, std::nullopt);
  ASSERT_TRUE(all);
  // There are three sheets but two entries: with no sheet named, one without threads is left out.
  // When it is named, as below, it comes back with an empty list.
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[0].sheet, 1u);
  EXPECT_EQ((*all)[1].sheet, 0u);
  auto named = query_all_comments(wb, empty);
  ASSERT_TRUE(named);
  EXPECT_EQ(written(named->front()), R"({"sheet":2,"threads":[]})");
  ASSERT_TRUE(wb.delete_sheet(empty));
  EXPECT_EQ(error_code_name(error_code_text(query_all_comments(wb, empty).error()).code),
            "unknown_sheet");
}

TEST(AnnotationPatch, ChangedSheetsAreWrittenWhole) {
  model::Workbook wb;
  const AnnotationImage before = capture_annotations_and_persons(wb);
  ASSERT_TRUE(model::add_notes(wb, 0, {note_on(0, 0, "", "x")}));
  AnnotationRestores restores = annotation_restores(wb, before, capture_annotations_and_persons(wb));
  EXPECT_EQ(restores.changed_live_sheets, (std::vector<SheetId>{0}));
  EXPECT_FALSE(restores.persons_changed);
  // Passing an empty list removes the note added above, so add_notes sets the sheet's whole list.
  // The patch then writes the lists as empty rather than dropping them, which lets a reader of the
  // patch clear what it had.
  ASSERT_TRUE(model::add_notes(wb, 0, {}));
  EXPECT_EQ(written(patch_sheet_annotations(wb, 0)),
            R"({"sheet":0,"notes":[],"threads":[],"hyperlinks":[]})");
}

}  // namespace
}  // namespace norva::core

namespace norva::core {
namespace {

// A command read as an apply request carries it: "read", or the fault's text.
std::string read_payload(std::string_view text) {
  const platform::json::ParseOptions buffered{.positions = platform::json::Positions::syntax};
  // Takes a command as an object with a "type" field or as an array that starts with the type
  // name.
  auto read = platform::json::read_text(text, read_norva_command_tagged, buffered);
  return read ? "read" : read.error().text();
}

// In the array form the type name isn't counted, so nine entries with "setNote" give length 8.
// Optional fields at the end may be left out, but a missing required one is refused. Too few and
// too many entries have different texts: the first names the variant, the second only the number
// of elements.
TEST(AnnotationPayloads, ReadOrRefuseWithTheirTexts) {
  // In the object form unknown fields are skipped and names are case-sensitive, so "Sheet" leaves
  // `sheet` missing. A repeated field is refused as soon as it is met, even after a null, and
  // before missing fields are looked for. Row 4294967296 is one more than a u32 can hold. Reading
  // checks shape only: the deleteNote case with r0 5 and r1 1 is read, and its order is judged
  // when the command is applied.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"type":"setNote","sheet":0,"row":4,"col":2,"text":[]})", "read"},
      {R"({"type":"setNote","sheet":0,"row":4,"col":2,"text":[],"visible":null,"author":null})",
       "read"},
      {R"({"type":"setNote","sheet":0,"row":4,"col":2,"text":[],"visible":null,"visible":false})",
       "duplicate field `visible`"},
      {R"({"type":"setNote","sheet":0,"row":4,"col":2,"text":"hello"})",
       "invalid type: string \"hello\", expected a sequence"},
      {R"({"type":"setNote","sheet":0,"row":4294967296,"col":2,"text":[]})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"type":"setNote","sheet":"0","row":2.0,"col":2,"text":[]})",
       "invalid type: string \"0\", expected u32"},
      {R"(["setNote",0,4,2,[]])", "read"},
      {R"(["setNote",0,4,2,[],null,null,[1,1,5,5]])", "read"},
      {R"(["setNote",0,4,2,[],null,null,[1,1,5,5],1])", "invalid length 8, expected 7 elements in sequence"},
      {R"({"type":"deleteNote","sheet":0,"r0":5,"c0":0,"r1":1,"c1":0,"note":{"x":[1]}})", "read"},
      {R"(["deleteNote",0,0,0,5])",
       "invalid length 4, expected struct variant NorvaCommand::DeleteNote with 5 elements"},
      {R"(["showHideNote",0,3,1])", "read"},
      {R"(["showHideNote",0,3])",
       "invalid length 2, expected struct variant NorvaCommand::ShowHideNote with 4 elements"},
      {R"(["showHideNote",0,3,1,true,5])", "invalid length 5, expected 4 elements in sequence"},
      {R"({"type":"showHideNote","sheet":0,"row":3,"col":1,"visible":1})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"type":"addComment","sheet":0,"row":0,"col":0,"text":"t","date":""})",
       "missing field `author`"},
      {R"({"type":"addComment","sheet":0,"row":0,"col":0,"text":[],"author":{"name":"a"},"date":""})",
       "invalid type: sequence, expected a string"},
      {R"({"type":"replyComment","sheet":0,"row":0,"col":0,"text":"","author":null,"date":""})",
       "invalid type: null, expected struct Person"},
      {R"({"type":"convertNotesToComments","sheet":0,"author":{"name":"a"},"date":""})", "read"},
      {R"({"type":"editComment","sheet":0,"sheet":1})", "duplicate field `sheet`"},
      {R"({"type":"deleteReply","Sheet":0,"row":0,"col":0,"id":""})", "missing field `sheet`"},
      {R"({"type":"deleteReply","sheet":0})", "missing field `row`"},
      {R"(["deleteReply",0,3,1])",
       "invalid length 3, expected struct variant NorvaCommand::DeleteReply with 4 elements"},
      {R"({"type":"resolveThread","sheet":0,"row":0,"col":0,"resolved":false})", "read"},
      {R"({"type":"setUser","name":"a"})", "missing field `initials`"},
      {R"({"type":"setHyperlink","sheet":0,"r0":0,"c0":0,"c1":0})", "missing field `r1`"},
      {R"({"type":"setHyperlink","sheet":0,"r0":0,"c0":0,"r1":0,"c1":0})",
       "missing field `target`"},
      {R"(["setHyperlink",0,0,0,0,0,{"kind":"location","location":"B2"}])", "read"},
      {R"(["setHyperlink",0,0,0,0,0,{"kind":1,"location":"B2"},null,""])", "read"},
      {R"(["removeHyperlink",0,0,0,5,5,9])", "invalid length 6, expected 5 elements in sequence"},
      {R"({"type":"restoreAnnotations","sheet":0,"notes":[],"threads":[],"hyperlinks":[]})",
       "read"},
      {R"({"type":"restoreAnnotations","sheet":0,"notes":[],"threads":[]})",
       "missing field `hyperlinks`"},
      {R"({"type":"restoreAnnotations","sheet":0,"hyperlinks":[]})", "missing field `notes`"},
      {R"({"type":"restoreAnnotations","sheet":0,"notes":{},"threads":[],"hyperlinks":[]})",
       "invalid type: map, expected a sequence"},
      {R"({"type":"restoreAnnotations","threads":[],"threads":[]})", "duplicate field `threads`"},
      {R"({"type":"restoreAnnotations","sheet":0,"notes":[],"threads":[],"hyperlinks":[{"r0":0,"c0":0,"r1":0,"c1":0,"target":{"kind":2,"address":"a"}}]})",
       "read"},
      {R"(["restoreAnnotations",0,[],[]])",
       "invalid length 3, expected struct variant NorvaCommand::RestoreAnnotations with 4 "
       "elements"},
      {R"({"type":"restorePersons"})", "missing field `persons`"},
      {R"(["restorePersons"])",
       "invalid length 0, expected struct variant NorvaCommand::RestorePersons with 1 element"},
      {R"(["restorePersons",[],[]])", "invalid length 2, expected 1 element in sequence"},
  };
  for (const auto& [text, outcome] : cases) EXPECT_EQ(read_payload(text), outcome) << text;
}

}  // namespace
}  // namespace norva::core

namespace norva::core {
namespace {

// Through the request protocol: the pipeline images the note's sheet, the patch carries its
// lists whole and redraws the marked cell, and undo brings the workbook back.
TEST(AnnotationRequests, ApplyPatchQueryAndUndo) {
  Document doc;
  const std::string before = model::workbook_snapshot_to_json(model::workbook_to_snapshot(doc.workbook()));
  const std::string applied = write_reply_json(
      doc, R"({"type":"apply","command":{"type":"setNote","sheet":0,"row":1,"col":1,"text":[{"text":"hi"}]}})");
  // The patch carries all three lists of the changed sheet, with the empty ones written out.
  EXPECT_NE(applied.find(R"("annotations":[{"sheet":0,"notes":[{"row":1,"col":1,"text":[{"text":"hi"}]}],"threads":[],"hyperlinks":[]}])"),
            std::string::npos)
      << applied;
  EXPECT_NE(applied.find(R"("row":1,"col":1)"), std::string::npos);
  EXPECT_EQ(write_reply_json(doc, R"({"type":"cellAnnotations","sheet":0,"r0":0,"c0":0,"r1":5,"c1":5})"),
            R"({"ok":{"type":"annotations","annotations":{"sheet":0,"notes":[{"row":1,"col":1,"text":[{"text":"hi"}]}],"threads":[],"hyperlinks":[],"formulaLinks":[]}}})");
  const std::string user = write_reply_json(doc, R"({"type":"apply","command":{"type":"setUser","name":"Ann","initials":"A"}})");
  // The new person has no stored id, and the JSON leaves the field out instead of writing an empty
  // one.
  EXPECT_NE(user.find(R"("persons":[{"name":"Ann","initials":"A"}])"), std::string::npos) << user;
  EXPECT_EQ(write_reply_json(doc, R"({"type":"allComments","sheet":3})"),
            R"({"err":{"code":"unknown_sheet","message":"unknown sheet 3"}})");
  // Two undos suffice, one for the user and one for the note: the queries, including the refused
  // one, add no undo step.
  ASSERT_TRUE(doc.undo());
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(model::workbook_snapshot_to_json(model::workbook_to_snapshot(doc.workbook())), before);
  // Redo starts with the command undone last, which is the note, so a single step is enough to
  // bring it back.
  ASSERT_TRUE(doc.redo());
  EXPECT_EQ(model::sheet_notes(doc.workbook(), 0).size(), 1u);
}

}  // namespace
}  // namespace norva::core
