/*
 * Exercises the annotations stored on a workbook's sheets, from adding single records to carrying
 * them along with copies, cuts, row edits and sorts. Records enter through the set and add calls,
 * are read back by sheet or by cell, and each later step is judged by what the sheet then holds.
 * Notes and threads are kept one per cell in row, then column order, while hyperlinks cover
 * rectangles and keep the order in which they were stored. Rows and columns count from 0, and a
 * new workbook already has sheet 0. The small builders below make minimal records, and cells_of
 * and rects_of reduce results to positions, so that comparisons cover order as well as content.
 */
#include "norva/model_sheet/annotations.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "norva/model_sheet/annotation_helpers.hpp"
#include "norva/model_sheet/sheet_edits.hpp"
#include "norva/model_sheet/workbook.hpp"

namespace norva::model {
namespace {

using Cells = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
using formula::kMaxCols;
using formula::kMaxRows;

Note note_on(std::uint32_t row, std::uint32_t col, std::string text = "n") {
  Note note;
  note.row = row;
  note.col = col;
  note.text = {{std::move(text), {}}};
  return note;
}

// The default id is not empty because storing refuses a thread without one.
Thread thread_on(std::uint32_t row, std::uint32_t col, std::string id = "t") {
  Thread thread;
  thread.id = std::move(id);
  thread.row = row;
  thread.col = col;
  return thread;
}

// Both corners are inclusive. Nothing is checked here, so tests can also build reversed or
// oversized ranges.
Hyperlink link_over(std::uint32_t r0, std::uint32_t c0, std::uint32_t r1, std::uint32_t c1,
                    std::string url = "u") {
  Hyperlink link;
  link.r0 = r0;
  link.c0 = c0;
  link.r1 = r1;
  link.c1 = c1;
  link.target = UrlTarget{std::move(url)};
  return link;
}

// A vector argument needs the record type spelled out, as in cells_of<Note>(model.notes), because
// deduction does not look through the conversion to a span.
template <class Record>
Cells cells_of(std::span<const Record> records) {
  Cells out;
  for (const Record& r : records) out.emplace_back(r.row, r.col);
  return out;
}

std::vector<formula::CellRect> rects_of(std::span<const Hyperlink> links) {
  std::vector<formula::CellRect> out;
  for (const Hyperlink& l : links) out.push_back(l.rect());
  return out;
}

// For calls that return nothing on success. An unexpected success shows up as "ok" in the
// comparison instead of reading an error that is not there.
std::string failure(const std::expected<void, ModelError>& done) {
  return done ? "ok" : done.error().message();
}

TEST(Annotations, ChecksComeFirstAndRefuseWithTheirTexts) {
  Workbook wb;
  Note boxed = note_on(0, 0);
  const double inf = std::numeric_limits<double>::infinity();
  // In order: zero width, negative height, infinite x and NaN y. NaN compares false with
  // everything, so a plain less-than test would not catch it.
  const NoteBounds bad_boxes[] = {{0, 0, 0, 5}, {0, 0, 5, -1}, {inf, 0, 5, 5},
                                  {0, std::nan(""), 5, 5}};
  for (const NoteBounds& box : bad_boxes) {
    boxed.bounds = box;
    EXPECT_EQ(set_note(wb, 0, boxed).error().message(), "invalid annotation: invalid note box");
  }
  EXPECT_EQ(set_note(wb, 0, note_on(kMaxRows, 0)).error().message(),
            "invalid annotation: cell outside the sheet");
  Thread thread = thread_on(0, 0);
  // The first reply is valid, so the check has to go on to the second.
  thread.replies = {{"r1", {}, "", "", {}}, {"", {}, "", "", {}}};
  EXPECT_EQ(set_thread(wb, 0, thread).error().message(), "invalid annotation: comment without id");
  EXPECT_EQ(set_thread(wb, 0, thread_on(0, 0, "")).error().message(),
            "invalid annotation: comment without id");
  // The record checks come before the sheet check.
  EXPECT_EQ(failure(add_notes(wb, 7, {note_on(1, 1), note_on(1, 1)})),
            "invalid annotation: two notes on one cell");
  // The ids differ, so it is the shared cell that is refused.
  EXPECT_EQ(failure(add_threads(wb, 0, {thread_on(1, 1), thread_on(1, 1, "u")})),
            "invalid annotation: two threads on one cell");
  EXPECT_EQ(failure(add_notes(wb, 7, {note_on(1, 1)})), "unknown sheet SheetId(7)");
  EXPECT_EQ(failure(add_hyperlinks(wb, 0, {link_over(2, 0, 1, 0)})),
            "invalid annotation: invalid hyperlink range");
  EXPECT_EQ(failure(set_hyperlink(wb, 0, link_over(0, 0, 0, kMaxCols))),
            "invalid annotation: invalid hyperlink range");
  // A refused call must leave nothing behind, not even the valid records of its batch.
  EXPECT_TRUE(wb.sheet_model(0).notes.empty());
  EXPECT_TRUE(wb.sheet_model(0).threads.empty());
  EXPECT_TRUE(wb.sheet_model(0).hyperlinks.empty());
}

TEST(Annotations, NotesAndThreadsStayInCellOrderOnePerCell) {
  Workbook wb;
  for (auto [row, col] : Cells{{5, 1}, {0, 3}, {5, 0}, {2, 2}})
    ASSERT_TRUE(set_note(wb, 0, note_on(row, col)));
  auto replaced = set_note(wb, 0, note_on(2, 2, "new"));
  // The outer result tells whether the call succeeded, the inner one whether a note was replaced.
  // The old note is handed back, hence the text "n" below.
  ASSERT_TRUE(replaced && *replaced);
  EXPECT_EQ(concat_run_texts((*replaced)->text), "n");
  EXPECT_EQ(cells_of(sheet_notes(wb, 0)), (Cells{{0, 3}, {2, 2}, {5, 0}, {5, 1}}));
  EXPECT_EQ(concat_run_texts(note_at(wb, {0, 2, 2})->text), "new");
  EXPECT_EQ(note_at(wb, {0, 2, 3}), nullptr);
  // A sheet without a model reads as empty.
  const SheetId other = *wb.add_sheet("Other");
  EXPECT_EQ(thread_at(wb, {other, 0, 0}), nullptr);
  EXPECT_TRUE(sheet_notes(wb, other).empty());

  ASSERT_TRUE(add_threads(wb, 0, {thread_on(9, 0, "a"), thread_on(1, 4, "b")}));
  EXPECT_EQ(cells_of(sheet_threads(wb, 0)), (Cells{{1, 4}, {9, 0}}));
}

TEST(Annotations, RectangleLookupsFindByCell) {
  // Columns 0, 7, 14 up to 49 give 8 notes a row and 400 in all, already in cell order.
  std::vector<Note> notes;
  for (std::uint32_t row = 0; row < 50; ++row)
    for (std::uint32_t col = 0; col < 50; col += 7) notes.push_back(note_on(row, col));
  struct Case {
    formula::CellRect rect;
    std::size_t found;
  };
  // The first rectangle meets rows 10 to 12 at columns 7 and 14, which makes 6. The third lies
  // between columns 0 and 7 and finds none. The fourth reaches the sheet's last cell but meets
  // only rows 48 and 49 at column 49.
  const Case cases[] = {{{10, 7, 12, 14}, 6},
                        {{0, 0, 49, 49}, notes.size()},
                        {{3, 1, 3, 6}, 0},
                        {{48, 49, kLastRow, kLastCol}, 2},
                        {{60, 0, 70, 10}, 0}};
  for (const Case& c : cases) {
    std::vector<Note> found = notes_in(notes, c.rect);
    // A plain scan counts the same notes without relying on their order, as a second opinion
    // beside the hand-counted number.
    std::size_t brute = 0;
    for (const Note& n : notes)
      brute += n.row >= c.rect.r0 && n.row <= c.rect.r1 && n.col >= c.rect.c0 && n.col <= c.rect.c1;
    EXPECT_EQ(found.size(), brute);
    EXPECT_EQ(found.size(), c.found);
    EXPECT_TRUE(std::ranges::is_sorted(found, {}, [](const Note& n) {
      return std::pair(n.row, n.col);
    }));
  }
}

TEST(Annotations, HyperlinksReplaceWhatTheyMeetAndTheFirstCovers) {
  Workbook wb;
  ASSERT_TRUE(add_hyperlinks(wb, 0, {link_over(1, 0, 1, 0, "a2"), link_over(4, 4, 4, 4, "e5")}));
  // A1:C3 meets the link on A2 and replaces it. The new link goes to the end of the list, behind
  // E5, although its cells come first.
  ASSERT_TRUE(set_hyperlink(wb, 0, link_over(0, 0, 2, 2, "new")));
  EXPECT_EQ(rects_of(sheet_hyperlinks(wb, 0)),
            (std::vector<formula::CellRect>{{4, 4, 4, 4}, {0, 0, 2, 2}}));

  // Both stored links meet "first" and are dropped, but links of one batch do not replace each
  // other. C3 is then covered twice and the earlier link answers.
  ASSERT_TRUE(add_hyperlinks(wb, 0, {link_over(0, 0, 5, 5, "first"), link_over(2, 2, 3, 3, "x")}));
  EXPECT_EQ(std::get<UrlTarget>(hyperlink_at(wb, {0, 2, 2})->target).url, "first");
  // The area touches "first" only at F6, yet the whole link goes. "x" ends at D4 and stays.
  auto removed = remove_hyperlinks_in(wb, {0, 5, 5, 9, 9});
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->size(), 1u);
  EXPECT_EQ(sheet_hyperlinks(wb, 0).size(), 1u);
  EXPECT_EQ(remove_hyperlinks_in(wb, {9, 0, 0, 0, 0}).error().message(), "unknown sheet SheetId(9)");
}

TEST(Annotations, LinkTargetsOfStoredLinksAndFormulas) {
  Workbook wb;
  const SheetId other = *wb.add_sheet("Sheet2");
  ASSERT_TRUE(wb.set_cell_input({0, 0, 0}, "=hyperlink(\"#Sheet2!A1\",\"go\")"));
  ASSERT_TRUE(wb.set_cell_input({0, 1, 0}, "=HYPERLINK(\"mailto:a@b.test?subject=Hi%20there\")"));
  ASSERT_TRUE(wb.set_cell_input({0, 2, 0}, "=HYPERLINK(\"https://x.test\")"));
  // A string that merely contains the function's name is not a call and must give no target.
  ASSERT_TRUE(wb.set_cell_input({0, 3, 0}, "=\"HYPERLINK(\""));
  EXPECT_EQ(link_target_at(wb, {0, 0, 0}), LinkTarget{LocationTarget{"Sheet2!A1"}});
  EXPECT_EQ(link_target_at(wb, {0, 1, 0}),
            (LinkTarget{EmailTarget{"a@b.test", std::string("Hi there")}}));
  EXPECT_EQ(link_target_at(wb, {0, 2, 0}), LinkTarget{UrlTarget{"https://x.test"}});
  EXPECT_EQ(link_target_at(wb, {0, 3, 0}), std::nullopt);
  // A stored link takes precedence over the formula in the same cell.
  ASSERT_TRUE(set_hyperlink(wb, 0, link_over(0, 0, 0, 0, "stored")));
  EXPECT_EQ(link_target_at(wb, {0, 0, 0}), LinkTarget{UrlTarget{"stored"}});
  EXPECT_EQ(link_target_at(wb, {other, 0, 0}), std::nullopt);
}

TEST(Annotations, PersonsAndCommentIds) {
  Workbook wb;
  EXPECT_TRUE(upsert_person(wb, {"", "Ann", "A", "", ""}));
  // Persons are matched by exact name, and only differing initials count as a change. The new id
  // and user id are ignored, so the call reports false. "ann" below differs in case and becomes a
  // second person.
  EXPECT_FALSE(upsert_person(wb, {"other", "Ann", "A", "u", ""}));
  EXPECT_TRUE(upsert_person(wb, {"", "Ann", "AL", "", ""}));
  EXPECT_TRUE(upsert_person(wb, {"", "ann", "", "", ""}));
  ASSERT_EQ(wb.persons.size(), 2u);
  EXPECT_EQ(wb.persons[0].initials, "AL");
  EXPECT_EQ(wb.persons[0].id, "");

  const std::string seed = "0:1:2:d:x";
  // Repeats the way ids are derived, a hash over the seed and a counter, so that the tests can
  // tell which attempt was taken.
  auto candidate = [&](int n) { return guid_from_text_hash(fmt::format("comment:{}:{}", seed, n)); };
  // The first candidate taken by a reply on another sheet gives the next one.
  Thread thread = thread_on(0, 0, "t");
  thread.replies = {{candidate(0), {}, "", "", {}}};
  const SheetId other = *wb.add_sheet("Other");
  ASSERT_TRUE(set_thread(wb, other, thread));
  const std::string first = unique_comment_id(wb, seed);
  EXPECT_EQ(first, candidate(1));
  ASSERT_EQ(first.size(), 38u);
  // Indexes 15 and 20 are the first digits of the third and fourth groups, where a GUID carries
  // its version and variant.
  EXPECT_EQ(first[15], '4');
  EXPECT_EQ(first[20], '8');
  EXPECT_EQ(first.find_first_of("abcdef"), std::string::npos);
  Workbook fresh;
  EXPECT_EQ(unique_comment_id(fresh, seed), candidate(0));  // derived, not random
  // A given id is reserved, and threads stored after the set was built count too.
  EXPECT_EQ(unique_comment_id(wb, seed), candidate(2));
  thread.replies = {{candidate(3), {}, "", "", {}}};
  ASSERT_TRUE(set_thread(wb, 0, thread));
  // This thread lands on the cell of the one stored first on that sheet and replaces it.
  // Candidates 1 and 2 were handed out, 3 and 4 are now stored, so the next call gives 5;
  // candidate 0 is not offered again although its thread is gone.
  ASSERT_TRUE(add_threads(wb, other, {thread_on(0, 0, candidate(4))}));
  EXPECT_EQ(unique_comment_id(wb, seed), candidate(5));
  // Counts only ids found in stored threads: "t", candidate 3 and candidate 4. Ids that were
  // handed out but never stored are not included.
  EXPECT_EQ(comment_id_set(wb).size(), 3u);
}

TEST(Annotations, CopiesTileNotesAndClipLinksThreadsStay) {
  Workbook wb;
  ASSERT_TRUE(add_notes(wb, 0, {note_on(0, 0), note_on(1, 1), note_on(4, 4)}));
  ASSERT_TRUE(add_threads(wb, 0, {thread_on(0, 1)}));
  ASSERT_TRUE(add_hyperlinks(wb, 0, {link_over(0, 0, 0, 25), link_over(5, 3, 5, 3)}));
  // A1:B2 to D5, two down and three across.
  ASSERT_TRUE(copy_annotations(wb, {0, 0, 0, 1, 1}, 0, 4, 3, 2, 3));
  // Six tiles with two notes each fill D5:I8, and the two source notes remain, which makes 14.
  const Cells expected_notes{{0, 0}, {1, 1}, {4, 3}, {4, 5}, {4, 7}, {5, 4}, {5, 6}, {5, 8},
                             {6, 3}, {6, 5}, {6, 7}, {7, 4}, {7, 6}, {7, 8}};
  EXPECT_EQ(cells_of(sheet_notes(wb, 0)), expected_notes);  // E5 was inside the block
  const std::vector<formula::CellRect> links = rects_of(sheet_hyperlinks(wb, 0));
  // The source link A1:Z1 is cut to the two copied columns, so each of the six tiles gets a link
  // two cells wide, while the original keeps its full width. Tiles are laid across first, then
  // down, so the last link starts at row 6, column 7.
  ASSERT_EQ(links.size(), 7u);  // D6's link met the block
  EXPECT_EQ(links[0], (formula::CellRect{0, 0, 0, 25}));
  EXPECT_EQ(links[1], (formula::CellRect{4, 3, 4, 4}));
  EXPECT_EQ(links[6], (formula::CellRect{6, 7, 6, 8}));
  EXPECT_EQ(cells_of(sheet_threads(wb, 0)), (Cells{{0, 1}}));

  struct Refusal {
    formula::SheetRect source;
    SheetId destination;
    std::uint32_t top, left, down, across;
    std::string_view message;
  };
  // Two rows do not fit at the last row, nor do 2 * 2 columns where only 3 are left. In the last
  // case 1025 * 1024 tiles of 4 cells make 4198400, just over the limit, though the block itself
  // would fit on the sheet.
  const Refusal refusals[] = {
      {{0, 0, 0, 1, 1}, 0, 0, 0, 0, 1, "invalid range"},
      {{0, 0, 0, 1, 1}, 0, kLastRow, 0, 1, 1, "invalid range"},
      {{0, 0, 0, 1, 1}, 0, 0, kLastCol - 2, 1, 2, "invalid range"},
      {{0, 0, 0, 1, 1}, 5, 0, 0, 1, 1, "unknown sheet SheetId(5)"},
      {{0, 0, 0, 1, 1}, 0, 0, 0, 1025, 1024, "range has more than 4194304 cells"},
  };
  for (const Refusal& r : refusals) {
    EXPECT_EQ(failure(copy_annotations(wb, r.source, r.destination, r.top, r.left, r.down,
                                       r.across)),
              r.message);
  }
  // Refused copies must leave the sheet as it was.
  EXPECT_EQ(cells_of(sheet_notes(wb, 0)), expected_notes);
}

TEST(Annotations, CutsMoveEverythingAndAnOverlappingDestinationKeepsIt) {
  Workbook wb;
  const SheetId other = *wb.add_sheet("Other");
  ASSERT_TRUE(add_notes(wb, 0, {note_on(0, 0, "a1"), note_on(1, 0, "a2"), note_on(2, 0, "a3"),
                                note_on(3, 0, "a4")}));
  ASSERT_TRUE(add_threads(wb, 0, {thread_on(0, 0, "t1"), thread_on(3, 0, "t4")}));
  ASSERT_TRUE(add_hyperlinks(wb, 0, {link_over(2, 0, 9, 0)}));
  // A1:A3 onto A2.
  ASSERT_TRUE(move_annotations(wb, {0, 0, 0, 2, 0}, 0, 1, 0));
  // A2 and A3 belong to both source and destination, so the records must be lifted out before the
  // destination is cleared. Only a4, covered by the moved a3, is lost.
  EXPECT_EQ(cells_of(sheet_notes(wb, 0)), (Cells{{1, 0}, {2, 0}, {3, 0}}));
  EXPECT_EQ(concat_run_texts(note_at(wb, {0, 3, 0})->text), "a3");
  // t4 goes although no thread lands on A4: the whole destination is cleared, not just the cells
  // that receive something.
  EXPECT_EQ(cells_of(sheet_threads(wb, 0)), (Cells{{1, 0}}));
  // The link A3:A10 is cut to the part inside the source, A3, and lands on A4. Nothing remains on
  // A5:A10.
  EXPECT_EQ(rects_of(sheet_hyperlinks(wb, 0)), (std::vector<formula::CellRect>{{3, 0, 3, 0}}));

  ASSERT_TRUE(move_annotations(wb, {0, 1, 0, 3, 0}, other, 10, 2));
  EXPECT_TRUE(sheet_notes(wb, 0).empty());
  EXPECT_EQ(cells_of(sheet_notes(wb, other)), (Cells{{10, 2}, {11, 2}, {12, 2}}));
  EXPECT_EQ(cells_of(sheet_threads(wb, other)), (Cells{{10, 2}}));

  EXPECT_EQ(failure(move_annotations(wb, {0, 0, 0, 5, 0}, 0, kLastRow - 2, 0)), "invalid range");
  // One column further, this value wraps to 0 in 32 bits, so a bounds test done by simple addition
  // could let it through.
  EXPECT_EQ(failure(move_annotations(wb, {0, 0, 0, 0, 0}, 0, 0,
                                     std::numeric_limits<std::uint32_t>::max())),
            "invalid range");
  // With both sheets unknown, the destination is the one named.
  EXPECT_EQ(failure(move_annotations(wb, {8, 0, 0, 0, 0}, 9, 0, 0)), "unknown sheet SheetId(9)");
  EXPECT_EQ(failure(move_annotations(wb, {8, 0, 0, 0, 0}, 0, 0, 0)), "unknown sheet SheetId(8)");
}

TEST(Annotations, ShiftsDropAndShrinkSortsFollowTheirRows) {
  SheetModel model;
  model.notes = {note_on(4, 0), note_on(6, 0)};
  model.threads = {thread_on(4, 1)};
  model.hyperlinks = {link_over(2, 0, 7, 3), link_over(4, 4, 4, 4)};
  // Deletes the single row 4. Records on it go, the note on row 6 moves up to 5, and the link over
  // rows 2 to 7 shrinks to 2 to 6, while the link lying wholly on row 4 disappears.
  shift_annotations(model, {std::nullopt, EditKind::DeleteRows, 4, 1});
  EXPECT_EQ(cells_of<Note>(model.notes), (Cells{{5, 0}}));
  EXPECT_TRUE(model.threads.empty());
  EXPECT_EQ(rects_of(model.hyperlinks), (std::vector<formula::CellRect>{{2, 0, 6, 3}}));
  // The rows go in far below the note on row 5, which therefore stays.
  shift_annotations(model, {std::nullopt, EditKind::InsertRows, kLastRow - 5, 10});
  EXPECT_EQ(cells_of<Note>(model.notes), (Cells{{5, 0}}));

  Workbook wb;
  ASSERT_TRUE(add_notes(wb, 0, {note_on(3, 1, "b4"), note_on(3, 4, "e4"), note_on(5, 0, "a6")}));
  ASSERT_TRUE(add_threads(wb, 0, {thread_on(3, 2)}));
  ASSERT_TRUE(add_hyperlinks(wb, 0, {link_over(3, 1, 3, 2), link_over(3, 0, 3, 0)}));
  // Each pair is an old and a new row, limited to columns 0 to 2 by the call below. Row 3 is
  // listed twice and the first pair wins, so b4 goes to row 8, not 2. e4 in column 4 is outside
  // the range and stays.
  const std::pair<std::uint32_t, std::uint32_t> moves[] = {{3, 8}, {5, 1}, {3, 2}};
  remap_annotation_rows(wb, 0, 0, 2, moves);
  EXPECT_EQ(cells_of(sheet_notes(wb, 0)), (Cells{{1, 0}, {3, 4}, {8, 1}}));
  EXPECT_EQ(cells_of(sheet_threads(wb, 0)), (Cells{{8, 2}}));
  // Only the single-cell link follows its row; the one spanning two columns stays.
  EXPECT_EQ(rects_of(sheet_hyperlinks(wb, 0)),
            (std::vector<formula::CellRect>{{3, 1, 3, 2}, {8, 0, 8, 0}}));
  // No moves, or a sheet that does not exist, simply change nothing; the call reports no error.
  remap_annotation_rows(wb, 0, 0, 2, {});
  remap_annotation_rows(wb, 9, 0, 2, moves);
  EXPECT_EQ(cells_of(sheet_notes(wb, 0)), (Cells{{1, 0}, {3, 4}, {8, 1}}));
}

TEST(CopiedCommentIds, GuidFormAndCounter) {
  std::unordered_set<std::string> used;
  std::string first = copied_comment_id(2, used, "{ABC}");
  // The literal pins the derivation from the counter and the source id, so a change to either
  // shows up here.
  EXPECT_EQ(first, "{14F8B22D-0CC4-457E-83D4-F5D41829A711}");
  std::unordered_set<std::string> fresh;
  EXPECT_EQ(copied_comment_id(2, fresh, "{ABC}"), first);  // derived, not random
  // The first call put its result into the set, so the same arguments must now yield another id,
  // which is added as well.
  std::string second = copied_comment_id(2, used, "{ABC}");
  EXPECT_NE(second, first);
  EXPECT_EQ(used.size(), 2u);
}

}  // namespace
}  // namespace norva::model
