/*
 * Times annotation work on a workbook loaded with notes and threads: a cell edit answered as JSON,
 * a new comment, queries over one window and over all comments, and writing and loading a
 * snapshot. Each benchmark builds its own workbook before its loop, so the build stays out of the
 * timing. Results pass through DoNotOptimize so that the compiler cannot drop the work that made
 * them. The counters give the sizes of the built workbook and, where JSON text is the point, its
 * length in bytes.
 */
#include <benchmark/benchmark.h>

#include <fmt/core.h>

#include "norva/core/annotations.hpp"
#include "norva/core/document_dispatch.hpp"
#include "norva/model_sheet/annotation_helpers.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/model_sheet/snapshot_json.hpp"

namespace norva::core {
namespace {

constexpr std::uint32_t kSheets = 3;
constexpr std::uint32_t kNotes = 100'000;
constexpr std::uint32_t kThreads = 10'000;
constexpr std::uint32_t kCols = 20;

// 100,000 notes and 10,000 threads with a reply each over three sheets, 20 to a row.
std::unique_ptr<DocumentWorkbook> annotated_workbook() {
  auto doc = std::make_unique<DocumentWorkbook>();
  model::Workbook& wb = doc->workbook;
  for (std::uint32_t sheet = 1; sheet < kSheets; ++sheet)
    (void)wb.add_sheet(fmt::format("Sheet{}", sheet + 1));
  model::Person author;
  author.name = "Ann Lee";
  author.initials = "AL";
  wb.persons = {author};
  for (std::uint32_t sheet = 0; sheet < kSheets; ++sheet) {
    std::vector<model::Note> notes;
    // Notes are dealt to the sheets in turn, so i / kSheets is the note's index within its own
    // sheet. Note 100 falls on sheet 1 with index 33, which puts it at row 1, column 13.
    for (std::uint32_t i = sheet; i < kNotes; i += kSheets) {
      model::Note note;
      note.row = i / kSheets / kCols;
      note.col = i / kSheets % kCols;
      note.author = "Ann Lee";
      note.text = {{fmt::format("note {}", i), {}}};
      notes.push_back(std::move(note));
    }
    (void)model::add_notes(wb, sheet, std::move(notes));
    std::vector<model::Thread> threads;
    for (std::uint32_t i = sheet; i < kThreads; i += kSheets) {
      model::Thread thread;
      thread.id = model::guid_from_text_hash(fmt::format("bench:{}", i));
      // Threads take every third row and columns 20 to 39, while notes take columns 0 to 19, so
      // the two never meet in one cell. Thread 100 has index 33 and lands at row 3, column 33.
      thread.row = i / kSheets / kCols * 3;
      thread.col = i / kSheets % kCols + kCols;
      thread.author = author;
      thread.date = "2026-12-19T10:00:00.00";
      thread.text = fmt::format("comment {} for @Ann Lee", i);
      // The reply repeats the thread's date, so the date must be set before this line. The ":r"
      // suffix keeps the text hashed for its id apart from the thread's own.
      thread.replies = {{model::guid_from_text_hash(fmt::format("bench:{}:r", i)), author,
                         thread.date, "a reply", {}}};
      threads.push_back(std::move(thread));
    }
    (void)model::add_threads(wb, sheet, std::move(threads));
  }
  return doc;
}

void counters(benchmark::State& state) {
  state.counters["notes"] = kNotes;
  state.counters["threads"] = kThreads;
}

void BM_Annotated_SetInput_RoundTrip(benchmark::State& state) {
  Document doc(annotated_workbook());
  std::uint64_t n = 0;
  for (auto _ : state) {
    // Doubled braces are fmt's escape for literal ones; the single pair is the input. Counting n
    // up makes each request write a new value.
    const std::string request = fmt::format(
        R"({{"type":"apply","command":{{"type":"setInput","sheet":0,"row":5,"col":3,"input":"{}"}}}})",
        ++n);
    benchmark::DoNotOptimize(write_reply_json(doc, request));
  }
  counters(state);
}
BENCHMARK(BM_Annotated_SetInput_RoundTrip)->Unit(benchmark::kMicrosecond);

// The command with the before-image and restores of its sheet, as an apply runs it.
void BM_Annotated_AddComment(benchmark::State& state) {
  auto doc = annotated_workbook();
  model::Workbook& wb = doc->workbook;
  // Starts at row 100,000, far below the last note at row 1,666, and is raised before use, so each
  // comment goes to a row without annotations.
  std::uint32_t row = 2'000'000 / kCols;
  for (auto _ : state) {
    const commands::AddComment add{1, ++row, 0, "new @Ann Lee", wb.persons[0], "2026"};
    // The before-image has to be captured ahead of the command, because the restores come from
    // comparing it with the state afterwards. They are built but not applied, so added comments
    // stay in the workbook from one iteration to the next.
    const AnnotationImage before = capture_annotations_and_persons(wb, annotation_reach(add));
    ExecContext ctx{*doc, {}, 0};
    auto done = apply_annotation_command(ctx, add);
    AnnotationRestores restores =
        annotation_restores(wb, before, capture_annotations_and_persons(wb, annotation_reach(add)));
    benchmark::DoNotOptimize(done);
    benchmark::DoNotOptimize(restores);
  }
  counters(state);
}
BENCHMARK(BM_Annotated_AddComment)->Unit(benchmark::kMillisecond);


void BM_Annotated_CellAnnotations_64x32(benchmark::State& state) {
  auto doc = annotated_workbook();
  std::string out;
  for (auto _ : state) {
    // Both ends are inclusive: rows 640 to 703 and columns 0 to 31. Notes fill the first 20
    // columns of these rows, which makes 64 × 20 = 1,280 of them.
    auto found = query_cell_annotations(doc->workbook, {0, 640, 0, 703, 31});
    out.clear();
    platform::json::Writer writer(out);
    writer.value(*found);
    benchmark::DoNotOptimize(out);
  }
  counters(state);
}
BENCHMARK(BM_Annotated_CellAnnotations_64x32)->Unit(benchmark::kMicrosecond);

void BM_Annotated_AllComments(benchmark::State& state) {
  auto doc = annotated_workbook();
  std::string out;
  for (auto _ : state) {
    auto all = query_all_comments(doc->workbook, std::nullopt);
    out.clear();
    platform::json::Writer writer(out);
    writer.value(*all);
    benchmark::DoNotOptimize(out);
  }
  counters(state);
  // The string still holds the last iteration's JSON here, because it is cleared at the start of a
  // pass and not at its end.
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_Annotated_AllComments)->Unit(benchmark::kMillisecond);

void BM_Annotated_Snapshot_Write(benchmark::State& state) {
  auto doc = annotated_workbook();
  std::string text;
  for (auto _ : state) {
    text = model::workbook_snapshot_to_json(model::workbook_to_snapshot(doc->workbook));
    benchmark::DoNotOptimize(text);
  }
  counters(state);
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_Annotated_Snapshot_Write)->Unit(benchmark::kMillisecond);

void BM_Annotated_Snapshot_Load(benchmark::State& state) {
  auto doc = annotated_workbook();
  const std::string text =
      model::workbook_snapshot_to_json(model::workbook_to_snapshot(doc->workbook));
  for (auto _ : state) {
    auto snapshot = model::workbook_snapshot_from_json(text);
    // Building the workbook consumes the snapshot, so every iteration parses the text again and
    // the time covers both parsing and building.
    auto loaded = model::workbook_from_snapshot(std::move(*snapshot));
    benchmark::DoNotOptimize(loaded);
  }
  counters(state);
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_Annotated_Snapshot_Load)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norva::core
