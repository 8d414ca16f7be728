// The package layer on a sheet-like part of about 30 MB (100,000 rows of six cells, a third of
// them formulas): inflate, tokenize and deflate, each reported in MB/s of the inflated part.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <string>

#include "norva/fmt_ooxml/package.hpp"
#include "norva/fmt_ooxml/text.hpp"
#include "norva/fmt_ooxml/xml_read.hpp"
#include "norva/fmt_ooxml/xml_write.hpp"
#include "norva/platform/worker_pool.hpp"

namespace {

using namespace norva::ooxml;

constexpr std::uint32_t kRows = 100'000;
constexpr std::uint32_t kCols = 6;

// The part is built on the first call and then shared. Every benchmark calls this before its
// timing loop, so the building is not measured.
const std::string& sheet_part() {
  static const std::string part = [] {
    XmlWriter writer = new_xml_document();
    // 32 << 20 is 33,554,432 bytes, a little above the expected size, which avoids growing and
    // copying the buffer on the way.
    writer.reserve(32 << 20);
    writer.start_element("worksheet", {{"xmlns", "http://schemas.openxmlformats.org/spreadsheetml/2006/main"},
                                       {"xmlns:r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"}});
    writer.start_element("sheetData");
    std::string row_text;
    std::string ref;
    std::string value;
    for (std::uint32_t row = 0; row < kRows; ++row) {
      row_text = std::to_string(row + 1);
      writer.start_element("row", {{"r", row_text}, {"spans", "1:6"}});
      for (std::uint32_t col = 0; col < kCols; ++col) {
        ref = a1_cell_text(row, col);
        // Columns C and F hold formulas with a stored result. The result is made up, not computed
        // from the formula: row 1 in column C gets (0 * 7 + 2) * 1.25 = 2.5.
        if (col % 3 == 2) {
          writer.start_element("c", {{"r", ref}, {"s", "1"}});
          writer.text_element("f", "SUM(A" + row_text + ":B" + row_text + ")*2");
          value = format_xml_number((row * 7.0 + col) * 1.25);
          writer.text_element("v", value);
          writer.end_element("c");
        } else if (col == 1) {
          // The type "s" marks the value as an index into the shared strings. The indexes run from
          // 0 to 4999 and then repeat.
          writer.start_element("c", {{"r", ref}, {"t", "s"}});
          writer.text_element("v", std::to_string(row % 5000));
          writer.end_element("c");
        } else {
          writer.start_element("c", {{"r", ref}});
          value = format_xml_number(row * 0.5 + col);
          writer.text_element("v", value);
          writer.end_element("c");
        }
      }
      writer.end_element("row");
    }
    writer.end_element("sheetData");
    writer.end_element("worksheet");
    return finish_xml(std::move(writer));
  }();
  return part;
}

const std::string& deflated_part() {
  // Made once and without a worker pool, so the input of the inflate benchmark does not depend on
  // a thread count.
  static const std::string deflated = deflate_chunked(sheet_part());
  return deflated;
}

void BM_Deflate(benchmark::State& state) {
  // The benchmark's argument is the number of threads. The pool is made outside the loop, so
  // starting threads is not timed.
  norva::platform::WorkerPool pool(static_cast<std::size_t>(state.range(0)));
  const std::string& part = sheet_part();
  for (auto _ : state) benchmark::DoNotOptimize(deflate_chunked(part, &pool));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * part.size()));
  state.counters["part_MB"] = static_cast<double>(part.size()) / 1e6;
}
// Runs with one thread, four threads and the default count. Wall time is used because the work may
// run on pool threads, whose processor time is not part of the main thread's.
BENCHMARK(BM_Deflate)->Arg(1)->Arg(4)->Arg(static_cast<int>(norva::platform::WorkerPool::default_thread_count()))
    ->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Inflate(benchmark::State& state) {
  const std::string& part = sheet_part();
  const std::string& deflated = deflated_part();
  // The inflated size is passed in, so it has to be the size of the very part that was deflated.
  for (auto _ : state) benchmark::DoNotOptimize(inflate_exact(deflated, part.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * part.size()));
}
BENCHMARK(BM_Inflate)->Unit(benchmark::kMillisecond);

// Parse in place and walk every event, reading the attributes a cell reader reads.
void BM_Tokenize(benchmark::State& state) {
  const std::string& part = sheet_part();
  std::size_t cells = 0;
  for (auto _ : state) {
    // The reader is opened anew in each round, so the time includes the parse; BM_ParseOnly below
    // gives that share alone.
    auto reader = XmlReader::open(part);
    // Reset in each round, so the counter shows the cells of one pass: 100,000 rows of 6 make
    // 600,000.
    cells = 0;
    while (true) {
      auto event = reader->next();
      if (event->kind == XmlEventKind::Eof) break;
      if (event->kind == XmlEventKind::Start && event->tag.local_name() == "c") {
        // The position is on every cell, the type on one in six and the style on one in three, so
        // the lookups also meet attributes that are absent.
        benchmark::DoNotOptimize(start_tag_attr(event->tag, "r"));
        benchmark::DoNotOptimize(start_tag_attr(event->tag, "t"));
        benchmark::DoNotOptimize(attr_u32(event->tag, "s"));
        ++cells;
      }
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * part.size()));
  state.counters["cells"] = static_cast<double>(cells);
}
BENCHMARK(BM_Tokenize)->Unit(benchmark::kMillisecond);

std::size_t heap_bytes() {
  const struct mallinfo2 info = mallinfo2();
  // glibc counts large blocks that it maps directly in hblkhd, apart from the ordinary heap in
  // uordblks. A buffer the size of the part may land in either, so both are added.
  return info.uordblks + info.hblkhd;
}

// The parse alone, and the memory the parsed part holds (its bytes and the parser's tree).
void BM_ParseOnly(benchmark::State& state) {
  const std::string& part = sheet_part();
  std::size_t held = 0;
  for (auto _ : state) {
    // The reader of the previous round is destroyed by now, so its memory does not count twice.
    // The difference is unsigned and relies on opening the part to increase the heap.
    const std::size_t before = heap_bytes();
    auto reader = XmlReader::open(part);
    held = heap_bytes() - before;
    benchmark::DoNotOptimize(reader);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * part.size()));
  // The value left from the last round; 2.0 would mean two bytes of memory held for each byte of
  // the part.
  state.counters["held_per_part_byte"] = static_cast<double>(held) / static_cast<double>(part.size());
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

Package sheet_package() {
  Package package;
  put_part(package, *part_name_from_str("/xl/worksheets/sheet1.xml"),
           "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml", sheet_part());
  return package;
}

void BM_WritePackage(benchmark::State& state) {
  // Built before the loop, so only the writing is timed. The rate counts the sheet's own bytes,
  // not those of the finished package.
  const Package package = sheet_package();
  for (auto _ : state) benchmark::DoNotOptimize(write_package(package));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sheet_part().size()));
}
BENCHMARK(BM_WritePackage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenPackage(benchmark::State& state) {
  // The package is written once up front, and each round opens the same bytes. The rate again uses
  // the inflated size, so it can be set beside the writing benchmark.
  const auto bytes = *write_package(sheet_package());
  for (auto _ : state) benchmark::DoNotOptimize(open_package(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sheet_part().size()));
}
BENCHMARK(BM_OpenPackage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
