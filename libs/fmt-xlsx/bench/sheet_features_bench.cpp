// Saving and opening the 100,000 × 6 workbook with and without a second sheet of features: a
// 100,000-row table, 2,000 conditional-format rules, 1,000 validations, 10,000 notes and 10,000
// threads by 100 persons. The difference between the two is what the feature parts cost.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "norva/model_sheet/annotations.hpp"
#include "norva/model_sheet/condfmt.hpp"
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

void fill_features(Workbook& workbook) {
  namespace model = norva::model;
  const auto sheet = *workbook.add_sheet("Features");
  (void)workbook.set_cell_input({sheet, 0, 0}, "Key");
  (void)workbook.set_cell_input({sheet, 0, 1}, "Value");
  for (std::uint32_t row = 1; row < kRows; ++row) {
    (void)workbook.set_cell_input({sheet, row, 0}, std::to_string(row));
    (void)workbook.set_cell_input({sheet, row, 1}, std::to_string(row % 101));
  }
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

const Workbook& workbook(bool features) {
  static const Workbook* plain = [] {
    auto* built = new Workbook();
    built->begin_change_tracking();
    fill_plain(*built);
    built->take_changed_cells();
    return built;
  }();
  static const Workbook* with_features = [] {
    auto* built = new Workbook();
    built->begin_change_tracking();
    fill_plain(*built);
    fill_features(*built);
    built->take_changed_cells();
    return built;
  }();
  return features ? *with_features : *plain;
}

const norva::platform::Bytes& saved(bool features) {
  static const norva::platform::Bytes plain = *norva::xlsx::write_workbook(workbook(false), nullptr);
  static const norva::platform::Bytes with_features = *norva::xlsx::write_workbook(workbook(true), nullptr);
  return features ? with_features : plain;
}

double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_Save(benchmark::State& state) {
  const bool features = state.range(0) != 0;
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
  const bool features = state.range(0) != 0;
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
  state.counters["features"] = features;
  state.counters["zip_bytes"] = static_cast<double>(file.size());
  state.counters["peak_rss_growth_MB"] = peak_rss_mb() - before;
}

BENCHMARK(BM_Save)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Open)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
