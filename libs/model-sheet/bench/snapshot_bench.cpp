/*
 * Times the JSON snapshot of a workbook in both directions, and the reading of some smaller
 * payloads (pivot fields, charts, sparkline groups) through the same JSON layer. Helpers build the
 * input before the timed loop, as a workbook, a snapshot record or finished text, so the loops
 * hold just the work under test and the release of its result. Counters are filled after the loop;
 * where a peak memory figure is reported, the work runs once more there, outside the timing. The
 * text of the million-cell workbook is made once per process and kept.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "norva/bench/memory.hpp"
#include "norva/core_model/chart_json.hpp"
#include "norva/model_sheet/drawing_json.hpp"
#include "norva/model_sheet/pivot.hpp"
#include "norva/model_sheet/pivot/json.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/model_sheet/snapshot_json.hpp"
#include "norva/model_sheet/sparkline.hpp"
#include "norva/model_sheet/sparkline_json.hpp"

namespace norva::model {
namespace {

constexpr std::uint32_t bench_rows = 1000;
constexpr std::uint32_t bench_cols = 1000;  // 1,000,000 cells, every other one a formula
constexpr std::uint32_t bench_styles = 10'000;

// Turns a zero-based column index into letters, last letter first. The letters have no zero digit,
// hence n - 1 before both the remainder and the division: 0 gives A, 25 gives Z, 26 gives AA and
// 999 gives ALL.
std::string column_name(std::uint32_t col) {
  std::string name;
  for (std::uint32_t n = col + 1; n > 0; n = (n - 1) / 26)
    name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  return name;
}

// Even columns hold numbers and odd columns hold formulas that read the number just left of them,
// so no formula depends on another formula.
std::unique_ptr<Workbook> build_workbook() {
  auto workbook = std::make_unique<Workbook>();
  std::vector<StyleId> styles;
  for (std::uint32_t n = 0; n < bench_styles; ++n) {
    // Size and count of decimals form a different pair for each n, so interning finds no two equal
    // styles: n = 250 gives size 150 with three decimals, n = 9,999 gives size 199 with 100.
    CellStyle style;
    style.font.size = 100 + n % 100;
    style.number_format = "0." + std::string(1 + n / 100, '0');
    styles.push_back(workbook->intern_style(style));
  }
  std::vector<std::string> names;
  for (std::uint32_t col = 0; col < bench_cols; ++col)
    names.push_back(column_name(col));
  workbook->begin_change_tracking();
  for (std::uint32_t row = 0; row < bench_rows; ++row) {
    for (std::uint32_t col = 0; col < bench_cols; ++col) {
      const formula::CellRef cell{0, row, col};
      // Row 4, column 3 becomes =C5*2: the letters come from the column before, the number is the
      // one-based row. Formula columns are odd, so col - 1 can't wrap below zero.
      const std::string input = col % 2 == 0
                                    ? std::to_string(row * 7 + col)
                                    : "=" + names[col - 1] + std::to_string(row + 1) + "*2";
      (void)workbook->set_cell_input(cell, input);
      // One cell in ten is styled, 100 per row and 100,000 in all. With 1,000 columns the index
      // repeats every ten rows: row 13, column 7 takes style 3,007, as row 3, column 7 does.
      if ((row + col) % 10 == 0)
        (void)workbook->set_cell_style_id(cell, styles[(row * bench_cols + col) % bench_styles]);
    }
  }
  // Takes the changes gathered since begin_change_tracking before the workbook is handed out; the
  // list itself isn't used.
  workbook->take_changed_cells();
  return workbook;
}

const std::string& snapshot_text() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The workbook and the snapshot record are temporaries of this initialisation and are
  // gone once the text exists.
  static const std::string text =
      workbook_snapshot_to_json(workbook_to_snapshot(*build_workbook()));
  return text;
}

// The memory that `work` adds at its peak, in bytes.
template <class Work>
double added_peak_bytes(Work&& work) {
  // The helper reports MiB, so a growth of 1.5 becomes 1,572,864 bytes, the unit set_counters
  // divides by.
  return bench::peak_growth_mib(work) * 1024.0 * 1024.0;
}

// `peak` and `bytes` are both in bytes, so their ratio has no unit: a peak of 300,000,000 over a
// text of 100,000,000 gives 3. `bytes` must not be zero for it to mean anything.
void set_counters(benchmark::State& state, std::size_t bytes, double peak) {
  state.counters["cells"] = double{bench_rows} * bench_cols;
  state.counters["styles"] = bench_styles;
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["peak_per_text_byte"] = peak / static_cast<double>(bytes);
}

// saveSnapshotJson of 1,000,000 cells (half formulas) and 10,000 styles: record, then text.
void BM_SnapshotWrite_1M_cells(benchmark::State& state) {
  const auto workbook = build_workbook();
  std::size_t bytes = 0;
  // Shared by the timed loop and the peak run, so both cover the same two steps, workbook to
  // record and record to text.
  auto write = [&] { return workbook_snapshot_to_json(workbook_to_snapshot(*workbook)); };
  for (auto _ : state) {
    const std::string text = write();
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  // Runs after the loop, when the timer has stopped and the last round's text is released. The
  // temporary string lives to the end of the statement, which keeps the pointer from data() valid.
  set_counters(state, bytes, added_peak_bytes([&] { benchmark::DoNotOptimize(write().data()); }));
}
BENCHMARK(BM_SnapshotWrite_1M_cells)->Unit(benchmark::kMillisecond)->Iterations(3);

// loadSnapshotJson of the same text: read, build the workbook, recalculate once.
void BM_SnapshotLoad_1M_cells(benchmark::State& state) {
  // Fetched before the loop, because the first call has to build the whole workbook and its text.
  const std::string& text = snapshot_text();
  // Parsing belongs to the measured work. The parsed record is a temporary with no later use, so
  // it is passed on as an rvalue instead of an lvalue to copy from.
  auto load = [&] { return workbook_from_snapshot(std::move(*workbook_snapshot_from_json(text))); };
  for (auto _ : state) {
    auto loaded = load();
    benchmark::DoNotOptimize(loaded->workbook.get());
  }
  set_counters(state, text.size(),
               added_peak_bytes([&] { benchmark::DoNotOptimize(load()->workbook.get()); }));
}
BENCHMARK(BM_SnapshotLoad_1M_cells)->Unit(benchmark::kMillisecond)->Iterations(3);

// loadSnapshotJson of a workbook of 100,000 empty sheets: sheet names are looked up by name,
// and 3-D references relinked, once per added sheet.
void BM_SnapshotLoad_100k_sheets(benchmark::State& state) {
  constexpr std::uint32_t sheets = 100'000;
  // Assembled by hand, so the setup needs no workbook of 100,000 sheets. Two sheets would read
  // {"sheets":[{"name":"Sheet1"},{"name":"Sheet2"}],"styles":[{}]}.
  std::string text = R"({"sheets":[)";
  for (std::uint32_t n = 0; n < sheets; ++n) {
    if (n > 0) text += ',';
    text += R"({"name":"Sheet)" + std::to_string(n + 1) + R"("})";
  }
  text += R"(],"styles":[{}]})";
  for (auto _ : state) {
    auto loaded = workbook_from_snapshot(std::move(*workbook_snapshot_from_json(text)));
    benchmark::DoNotOptimize(loaded->workbook.get());
  }
  state.counters["sheets"] = sheets;
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_SnapshotLoad_100k_sheets)->Unit(benchmark::kMillisecond)->Iterations(3);

// A snapshot of one small sheet and a cache of 1,000,000 records of 5 fields (text, number,
// date, logical and a few distinct texts), as saveSnapshotJson writes it and loadSnapshotJson
// reads it; the records are streamed from the text, never held as a value tree.
constexpr std::uint32_t cache_records = 1'000'000;
// Tied to the five names, the five assignments per record and the last source column, 4, in
// cache_snapshot; a change here has to be made there too.
constexpr std::uint32_t cache_fields = 5;

// Filled directly, without a workbook: the Data sheet gets a name but no cells, and the records
// exist in the cache alone.
WorkbookSnapshot cache_snapshot() {
  WorkbookSnapshot snapshot;
  snapshot.sheets.emplace_back().name = "Data";
  snapshot.styles.emplace_back();
  PivotCache cache;
  cache.id = 1;
  // Row 0 is the header and the records take rows 1 to 1,000,000, so the last row index is
  // cache_records itself, not one less.
  set_pivot_cache_source(cache, make_pivot_source_range("Data", 0, 0, cache_records, 4));
  const char* names[] = {"Region", "Sales", "Date", "Paid", "Product"};
  const char* regions[] = {"North", "South", "East", "West"};
  for (const char* name : names)
    cache.fields.push_back(new_cache_field(name));
  cache.records.reserve(cache_records);
  // One buffer serves all records; the loop assigns all five items each round, so nothing carries
  // over from the record before.
  std::vector<PivotItem> row(cache_fields);
  // Record 6 is East, 7.5, 45298, true, Product 6. Sales differs in every record, while the other
  // fields repeat after 4, 365, 3 and 100 records.
  for (std::uint32_t n = 0; n < cache_records; ++n) {
    row[0] = PivotItem::of_text(regions[n % 4]);
    row[1] = PivotItem::of_number(n * 1.25);
    row[2] = PivotItem::of_number(45292 + n % 365);
    row[3] = PivotItem::of_logical(n % 3 == 0);
    row[4] = PivotItem::of_text("Product " + std::to_string(n % 100));
    cache.records.push_back(row);
  }
  snapshot.pivot_caches.push_back(std::move(cache));
  return snapshot;
}

// Times record to text alone; unlike the million-cell write, there is no workbook to convert
// first.
void BM_SnapshotWrite_1M_record_cache(benchmark::State& state) {
  const WorkbookSnapshot snapshot = cache_snapshot();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = workbook_snapshot_to_json(snapshot);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["records"] = cache_records;
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SnapshotWrite_1M_record_cache)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SnapshotRead_1M_record_cache(benchmark::State& state) {
  const std::string text = workbook_snapshot_to_json(cache_snapshot());
  // Stops at the snapshot record: no workbook is built from it, so this isn't a full load.
  auto read = [&] { return workbook_snapshot_from_json(text); };
  for (auto _ : state) {
    auto snapshot = read();
    benchmark::DoNotOptimize(snapshot->pivot_caches.data());
  }
  state.counters["records"] = cache_records;
  state.counters["bytes"] = static_cast<double>(text.size());
  state.counters["peak_per_text_byte"] =
      added_peak_bytes([&] { benchmark::DoNotOptimize(read()->pivot_caches.data()); }) /
      static_cast<double>(text.size());
}
BENCHMARK(BM_SnapshotRead_1M_record_cache)->Unit(benchmark::kMillisecond)->Iterations(3);

// The share of the tokenizer in the read above: the same text parsed, its records streamed to a
// sink that drops them.
struct DroppedElements final : json::ElementSink {
  void element(const json::Value&) override {}
  void list_end(std::uint32_t) override {}
};
void BM_SnapshotParseOnly_1M_record_cache(benchmark::State& state) {
  const std::string text = workbook_snapshot_to_json(cache_snapshot());
  // The path to the streamed list, outermost key first. It has to match the keys in the snapshot
  // text for the records to reach the sink.
  static constexpr std::string_view keys[] = {"pivotCaches", "records"};
  DroppedElements sink;
  const json::StreamedLists lists[] = {{keys, &sink}};
  for (auto _ : state) {
    auto document = json::parse(text, {.streamed = lists});
    benchmark::DoNotOptimize(document->root().kind());
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_SnapshotParseOnly_1M_record_cache)->Unit(benchmark::kMillisecond)->Iterations(3);

// The "fields" of a createPivot payload: 50 row fields holding 10,000 hidden items in all.
void BM_CreatePivotFields_50_fields_10k_hidden(benchmark::State& state) {
  // Field 1 reads {"field":1,"hiddenItems":[0,3,6,...,597]}: 200 ascending indices with gaps, the
  // same for all 50 fields.
  std::string text = R"({"rows":[)";
  for (std::uint32_t field = 0; field < 50; ++field) {
    if (field > 0) text += ',';
    text += R"({"field":)" + std::to_string(field) + R"(,"hiddenItems":[)";
    for (std::uint32_t item = 0; item < 200; ++item) {
      if (item > 0) text += ',';
      text += std::to_string(item * 3);
    }
    text += "]}";
  }
  text += "]}";
  for (auto _ : state) {
    auto fields = json::read_text(text, read_pivot_fields);
    benchmark::DoNotOptimize(fields->rows.data());
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_CreatePivotFields_50_fields_10k_hidden)->Unit(benchmark::kMicrosecond);

// A sheet of 100 pictures of 200 KB each: the snapshot text is nearly all base64.
constexpr std::size_t bench_pictures = 100;
// 204,800 bytes, which Base64 turns into about 273,000 characters per picture.
constexpr std::size_t bench_picture_bytes = 200 * 1024;

WorkbookSnapshot picture_snapshot() {
  WorkbookSnapshot snapshot;
  snapshot.styles.emplace_back();
  SheetSnapshot& sheet = snapshot.sheets.emplace_back();
  sheet.name = "Pictures";
  for (std::size_t n = 0; n < bench_pictures; ++n) {
    Picture& picture = sheet.pictures.emplace_back();
    picture.id = static_cast<std::uint32_t>(n + 1);
    picture.name = "Picture " + std::to_string(n + 1);
    // The third value steps by 10 and its end lies 9 further on, so picture 2 spans 20 to 29 and
    // no two pictures overlap.
    picture.anchor = TwoCellAnchor{{0, 0, static_cast<std::uint32_t>(n * 10), 0},
                                   {5, 0, static_cast<std::uint32_t>(n * 10 + 9), 0}};
    picture.media.content_type = "image/png";
    picture.media.data.resize(bench_picture_bytes);
    // A byte pattern, not a real image. The cast keeps the low eight bits (n = 1, at = 2 gives
    // 263, stored as 7); as 131 is odd, all 256 values occur before the pattern repeats, and n
    // shifts it so the pictures differ.
    for (std::size_t at = 0; at < bench_picture_bytes; ++at)
      picture.media.data[at] = static_cast<std::uint8_t>(at * 131 + n);
  }
  return snapshot;
}

void set_picture_counters(benchmark::State& state, std::size_t text_bytes) {
  state.counters["pictures"] = bench_pictures;
  state.counters["media_bytes"] = double{bench_pictures * bench_picture_bytes};
  state.counters["bytes"] = static_cast<double>(text_bytes);
  // Throughput counts encoded text, not media bytes, which keeps the write, read and codec rates
  // on the same scale.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text_bytes));
}

void BM_SnapshotWrite_100_pictures_200KB(benchmark::State& state) {
  const WorkbookSnapshot snapshot = picture_snapshot();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = workbook_snapshot_to_json(snapshot);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  set_picture_counters(state, bytes);
}
BENCHMARK(BM_SnapshotWrite_100_pictures_200KB)->Unit(benchmark::kMillisecond);

void BM_SnapshotRead_100_pictures_200KB(benchmark::State& state) {
  const std::string text = workbook_snapshot_to_json(picture_snapshot());
  for (auto _ : state) {
    auto read = workbook_snapshot_from_json(text);
    benchmark::DoNotOptimize(read->sheets.data());
  }
  set_picture_counters(state, text.size());
}
BENCHMARK(BM_SnapshotRead_100_pictures_200KB)->Unit(benchmark::kMillisecond);

// The base64 codec alone over the same media bytes: the share of the snapshot write and read.
void BM_MediaBase64_100_pictures_200KB(benchmark::State& state) {
  const WorkbookSnapshot snapshot = picture_snapshot();
  // Argument 0 times encoding, 1 times decoding.
  const bool decode = state.range(0) != 0;
  // Filled in both modes: decoding reads the texts, and the counters need their length even when
  // encoding is timed.
  std::vector<std::string> texts;
  for (const Picture& picture : snapshot.sheets[0].pictures)
    texts.push_back(coremodel::encode_media_base64(picture.media.data));
  for (auto _ : state) {
    for (std::size_t n = 0; n < bench_pictures; ++n) {
      if (decode) {
        benchmark::DoNotOptimize(coremodel::read_media_base64(texts[n])->data());
      } else {
        const auto& data = snapshot.sheets[0].pictures[n].media.data;
        benchmark::DoNotOptimize(coremodel::encode_media_base64(data).data());
      }
    }
  }
  // The pictures have equal sizes, so the first text's length stands for all of them.
  set_picture_counters(state, bench_pictures * texts[0].size());
}
BENCHMARK(BM_MediaBase64_100_pictures_200KB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The chart list of a restoreCharts payload: 200 charts of 3 series, each with its title, legend,
// fills, lines, markers and data labels set, read from buffered JSON.
std::string formatted_charts_text(std::size_t count) {
  // One chart is set up once and written `count` times; only the id, from 1, and the name differ
  // between the copies.
  Chart chart;
  chart.title = coremodel::ChartTitle{};
  chart.title->text = coremodel::LiteralText{"Quarterly sales"};
  chart.legend = coremodel::Legend{};
  chart.categories = RefData{"Data!$A$2:$A$13", std::nullopt};
  chart.chart_area = coremodel::ShapeFormat{coremodel::SolidFill{Color{Rgb{0xee, 0xee, 0xee}}},
                                            coremodel::LineFormat{false, Color{Rgb{1, 2, 3}},
                                                                  9525, std::nullopt},
                                            true};
  chart.plot_area = chart.chart_area;
  chart.text_format = coremodel::TextFormat{};
  chart.text_format->bold = true;
  chart.text_format->size = 11.0;
  for (int series_idx = 0; series_idx < 3; ++series_idx) {
    Series& series = chart.series.emplace_back();
    // Series 0, 1 and 2 read columns B, C and D; a single letter is enough for so few.
    const std::string col(1, static_cast<char>('B' + series_idx));
    series.name = coremodel::RefText{"Data!$" + col + "$1", std::string("Series")};
    // The 12 cached values match the 12 rows from 2 to 13; keep both in step.
    series.values = RefData{"Data!$" + col + "$2:$" + col + "$13",
                            std::vector<ChartValue>(12, ChartValue{1.5})};
    series.fill = coremodel::SolidFill{Color{Rgb{0x40, 0x80, static_cast<std::uint8_t>(series_idx)}}};
    series.line = coremodel::LineFormat{false, Color{Rgb{0, 0, 0}}, 12700, std::nullopt};
    series.marker = coremodel::Marker{};
    series.data_labels = coremodel::DataLabels{};
    series.data_labels->show_value = true;
  }
  std::string text;
  json::Writer writer(text);
  writer.begin_array();
  for (std::size_t n = 0; n < count; ++n) {
    write_chart_object_json(
        writer, ChartObject{static_cast<std::uint32_t>(n + 1), "Chart " + std::to_string(n + 1),
                            AbsoluteAnchor{0, 0, 4'000'000, 3'000'000}, std::nullopt, chart});
  }
  writer.end_array();
  return text;
}

void BM_ReadChartObjects_200_formatted(benchmark::State& state) {
  const std::string text = formatted_charts_text(200);
  for (auto _ : state) {
    auto document = json::parse(text);
    auto charts = json::read_list<ChartObject>(document->root(), [](const json::Value& value) {
      return read_chart_object(value, json::ReadPath::buffered());
    });
    benchmark::DoNotOptimize(charts->data());
  }
  state.counters["charts"] = 200;
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadChartObjects_200_formatted)->Unit(benchmark::kMillisecond);

// The groups of a setSparklineGroups payload: 100 groups of 100 sparklines, each over one row of
// its own, read from buffered JSON and stored through the model's checks.
void BM_SetSparklineGroups_10k_sparklines(benchmark::State& state) {
  std::string text;
  json::Writer writer(text);
  writer.begin_array();
  for (std::uint32_t group_idx = 0; group_idx < 100; ++group_idx) {
    std::vector<Sparkline> sparklines;
    for (std::uint32_t n = 0; n < 100; ++n) {
      // Rows run from 0 to 9,999 without repeats. Group 2, n = 5 sits in row 205, column 20, and
      // reads Data!A206:T206, the 20 columns to its left.
      const std::uint32_t row = group_idx * 100 + n;
      sparklines.push_back({row, 20, "Data!A" + std::to_string(row + 1) + ":T" + std::to_string(row + 1)});
    }
    SparklineGroup group = new_sparkline_group(SparklineKind::Line, std::move(sparklines));
    group.markers = true;
    write_sparkline_group_json(writer, group);
  }
  writer.end_array();
  // Lives across the rounds: the first stores into a sheet without groups, the later ones into a
  // sheet that already holds them.
  Workbook workbook;
  for (auto _ : state) {
    auto document = json::parse(text);
    auto groups = read_sparkline_groups(document->root(), json::ReadPath::buffered());
    auto previous = set_sparkline_groups(workbook, 0, std::move(*groups));
    benchmark::DoNotOptimize(previous->data());
  }
  state.counters["sparklines"] = 10'000;
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_SetSparklineGroups_10k_sparklines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norva::model
