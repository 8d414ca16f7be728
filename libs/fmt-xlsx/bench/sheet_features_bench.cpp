// Saving and opening the 100,000 × 6 workbook (argument 0), with a second sheet of 100,000 × 2
// cells (1), and with that sheet's records too (2): a 100,000-row table, 2,000 conditional-format
// rules, 1,000 validations, 10,000 notes and 10,000 threads by 100 persons, and an auto filter
// over all rows of the first sheet. The step from 1 to 2 is what the feature parts cost.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>
#include <optional>
#include <string>

#include "norva/fmt_ooxml/package.hpp"
#include "norva/model_sheet/annotations.hpp"
#include "norva/model_sheet/condfmt.hpp"
#include "norva/model_sheet/sortfilter_workbook.hpp"
#include "norva/model_sheet/table_list.hpp"
#include "norva/model_sheet/validation.hpp"
#include "norva/platform/worker_pool.hpp"
#include "norva/xlsx/read.hpp"
#include "norva/xlsx/workbook_writer.hpp"

namespace {

using norva::model::Workbook;

constexpr std::uint32_t kRows = 100'000;
constexpr std::uint32_t kRules = 2'000;
constexpr std::uint32_t kValidations = 1'000;
constexpr std::uint32_t kNotes = 10'000;
constexpr std::uint32_t kThreads = 10'000;
constexpr std::uint32_t kPersons = 100;

void fill_plain(Workbook& workbook) {
  for (std::uint32_t row = 0; row < kRows; ++row) {
    const std::string r = std::to_string(row + 1);
    (void)workbook.set_cell_input({0, row, 0}, std::to_string(row));
    (void)workbook.set_cell_input({0, row, 1}, std::to_string(row % 977) + ".25");
    (void)workbook.set_cell_input({0, row, 2}, "item " + std::to_string(row % 1000));
    (void)workbook.set_cell_input({0, row, 3}, std::to_string(row * 3));
    (void)workbook.set_cell_input({0, row, 4}, "=A" + r + "*B" + r);
    (void)workbook.set_cell_input({0, row, 5}, "=IF(E" + r + ">1000,C" + r + ",D" + r + "+1)");
  }
}

// The second sheet's cells; with `records` also its table, rules, validations, notes and threads.
void fill_features(Workbook& workbook, bool records) {
  namespace model = norva::model;
  const auto sheet = *workbook.add_sheet("Features");
  (void)workbook.set_cell_input({sheet, 0, 0}, "Key");
  (void)workbook.set_cell_input({sheet, 0, 1}, "Value");
  for (std::uint32_t row = 1; row < kRows; ++row) {
    (void)workbook.set_cell_input({sheet, row, 0}, std::to_string(row));
    (void)workbook.set_cell_input({sheet, row, 1}, std::to_string(row % 101));
  }
  if (!records) return;
  (void)model::set_sheet_tables(workbook, sheet, {model::new_table(1, "Big", 0, 0, kRows - 1, 1, {"Key", "Value"})});
  for (std::uint32_t i = 0; i < kRules; ++i) {
    model::CfRule rule;
    rule.ranges = {{i, 3, i, 3}};
    rule.priority = i + 1;
    if (i % 2 == 0) {
      rule.kind = model::cf::CellIs{model::CfOperator::GreaterThan, {std::to_string(i)}};
      model::DxfStyle dxf;
      dxf.bold = true;
      rule.dxf = dxf;
    } else {
      model::cf::DataBar bar;
      bar.color = model::Rgb{0x63, 0x8E, 0xC6};
      rule.kind = bar;
    }
    (void)model::add_cf_rule(workbook, sheet, std::move(rule));
  }
  for (std::uint32_t i = 0; i < kValidations; ++i) {
    model::DataValidation validation;
    validation.ranges = {{i, 4, i, 4}};
    validation.kind = model::ListValidation{model::LiteralListSource{{"yes", "no"}}};
    (void)model::insert_validation(workbook, sheet, std::move(validation));
  }
  for (std::uint32_t i = 0; i < kPersons; ++i)
    workbook.persons.push_back({"{00000000-0000-4000-8000-" + std::to_string(100000000000 + i) + "}",
                                "Person " + std::to_string(i), "", "", ""});
  std::vector<model::Note> notes;
  std::vector<model::Thread> threads;
  for (std::uint32_t i = 0; i < kNotes; ++i) notes.push_back({i, 5, "Ann", {{"note " + std::to_string(i), {}}}, false, std::nullopt});
  for (std::uint32_t i = 0; i < kThreads; ++i) {
    model::Thread thread;
    thread.id = "{10000000-0000-4000-8000-" + std::to_string(100000000000 + i) + "}";
    thread.row = i;
    thread.col = 6;
    thread.author = workbook.persons[i % kPersons];
    thread.text = "thread " + std::to_string(i);
    threads.push_back(std::move(thread));
  }
  (void)model::add_notes(workbook, sheet, std::move(notes));
  (void)model::add_threads(workbook, sheet, std::move(threads));
}

// An auto filter over all rows of the first sheet keeping 100 of the 1,000 items of column C,
// with the rows it excludes hidden.
void filter_plain(Workbook& workbook) {
  namespace model = norva::model;
  model::ValuesFilter kept;
  for (int i = 0; i < 100; ++i) kept.values.push_back("item " + std::to_string(i * 10));
  (void)model::set_filter_state(workbook, 0, model::AutoFilter{0, 0, kRows - 1, 5, {{2, kept}}});
  (void)model::reapply_auto_filter(workbook, 0);
}

// 0: the plain workbook; 1: with the second sheet's cells alone; 2: with its records and the
// first sheet's auto filter too.
Workbook* build(int variant) {
  auto* built = new Workbook();
  built->begin_change_tracking();
  fill_plain(*built);
  if (variant > 0) fill_features(*built, variant == 2);
  built->take_changed_cells();
  if (variant == 2) filter_plain(*built);
  return built;
}

const Workbook& workbook(int variant) {
  static std::unique_ptr<Workbook> books[3];
  if (!books[variant]) books[variant].reset(build(variant));
  return *books[variant];
}

// Made from a workbook that is freed at once, so that an open measures its own peak.
const norva::platform::Bytes& saved(int variant) {
  static std::optional<norva::platform::Bytes> files[3];
  if (!files[variant]) {
    std::unique_ptr<Workbook> book(build(variant));
    files[variant] = *norva::xlsx::write_workbook(*book, nullptr);
  }
  return *files[variant];
}

double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_Save(benchmark::State& state) {
  const int features = static_cast<int>(state.range(0));
  const Workbook& book = workbook(features);
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto out = norva::xlsx::write_workbook(book, nullptr);
    if (!out) state.SkipWithError(out.error().message().c_str());
    bytes = out ? out->size() : 0;
    benchmark::DoNotOptimize(out);
  }
  state.counters["features"] = features;
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_Open(benchmark::State& state) {
  const int features = static_cast<int>(state.range(0));
  const norva::platform::Bytes& file = saved(features);
  const double before = peak_rss_mb();
  for (auto _ : state) {
    auto read = norva::xlsx::read_workbook(file);
    if (!read) state.SkipWithError(read.error().message().c_str());
    benchmark::DoNotOptimize(read);
    state.PauseTiming();
    read = std::unexpected(norva::ooxml::ReadError::io(""));
    state.ResumeTiming();
  }
  double xml = 0;
  if (auto package = norva::ooxml::open_package(file))
    for (const norva::ooxml::Part& part : package->parts) xml += static_cast<double>(part.data.size());
  state.counters["features"] = features;
  state.counters["zip_bytes"] = static_cast<double>(file.size());
  state.counters["xml_MB"] = xml / (1024.0 * 1024.0);
  // Only a run of one case on its own measures its peak: the high-water mark is the process's.
  state.counters["peak_rss_growth_MB"] = peak_rss_mb() - before;
}

BENCHMARK(BM_Save)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Open)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
