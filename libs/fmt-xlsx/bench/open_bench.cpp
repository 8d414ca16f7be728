// Opening a workbook of 100,000 rows by 6 columns, 200,000 of the cells formulas: the whole read
// and its split into inflating the package, tokenizing the sheet part, reading the cells into the
// model and recalculating them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "norva/bench/memory.hpp"
#include "norva/fmt_ooxml/package.hpp"
#include "norva/fmt_ooxml/xml_read.hpp"
#include "norva/xlsx/read.hpp"
#include "norva/xlsx/rel_types.hpp"

namespace norva::xlsx {
namespace {

constexpr std::uint32_t kRows = 100'000;
constexpr std::string_view kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Per row: two numbers, two formulas over them, a shared string and a number.
std::string sheet_xml() {
  std::string xml = "<worksheet xmlns=\"" + std::string(kMain) + "\"><sheetData>";
  xml.reserve(std::size_t{kRows} * 200);
  for (std::uint32_t row = 1; row <= kRows; ++row) {
    const std::string r = std::to_string(row);
    xml += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + r + "</v></c><c r=\"B" + r + "\"><v>" +
           std::to_string(row % 97) + ".5</v></c><c r=\"C" + r + "\"><f>A" + r + "*2+B" + r +
           "</f><v>0</v></c><c r=\"D" + r + "\"><f>SUM(A" + r + ":C" + r + ")/2</f><v>0</v></c><c r=\"E" +
           r + "\" t=\"s\"><v>" + std::to_string(row % 50) + "</v></c><c r=\"F" + r + "\"><v>" +
           std::to_string(row * 3) + "</v></c></row>";
  }
  return xml + "</sheetData></worksheet>";
}

struct Fixture {
  std::string sheet;
  platform::Bytes file;
};

const Fixture& fixture() {
  static const Fixture made = [] {
    Fixture f;
    f.sheet = sheet_xml();
    auto name = [](std::string_view text) { return *ooxml::part_name_from_str(text); };
    ooxml::Package package;
    package.default_types = {{"rels", "application/vnd.openxmlformats-package.relationships+xml"},
                             {"xml", "application/xml"}};
    ooxml::put_part(package, name("/xl/workbook.xml"),
                    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
                    "<workbook xmlns=\"" + std::string(kMain) +
                        "\" xmlns:r=\"r\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/>"
                        "</sheets></workbook>");
    ooxml::put_part(package, name("/xl/worksheets/sheet1.xml"),
                    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml", f.sheet);
    std::string strings = "<sst xmlns=\"" + std::string(kMain) + "\">";
    for (int i = 0; i < 50; ++i) strings += "<si><t>label " + std::to_string(i) + "</t></si>";
    ooxml::put_part(package, name("/xl/sharedStrings.xml"),
                    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml",
                    strings + "</sst>");
    ooxml::put_part_relationships(package, name("/xl/workbook.xml"),
                                  {{"rId1", std::string(kWorksheetRelType), "worksheets/sheet1.xml", false},
                                   {"rId2", std::string(kSharedStringsRelType), "sharedStrings.xml", false}});
    ooxml::root_relationships(package).push_back(
        {"rId1", std::string(ooxml::kOfficeDocumentRelType), "xl/workbook.xml", false});
    f.file = *ooxml::write_package(package);
    return f;
  }();
  return made;
}

void counters(benchmark::State& state) {
  state.counters["rows"] = kRows;
  state.counters["cells"] = kRows * 6.0;
  state.counters["formulas"] = kRows * 2.0;
  state.counters["xml_mib"] = static_cast<double>(fixture().sheet.size()) / (1024.0 * 1024.0);
}

// Peak growth is measured on the first read, before other reads have grown the heap; the workbook
// kept after it is what the model holds.
void BM_Open_Whole(benchmark::State& state) {
  const Fixture& f = fixture();
  const double before = bench::peak_resident_mib();
  const double resident = bench::resident_mib();
  double peak = 0, kept = 0;
  for (auto _ : state) {
    auto read = read_workbook(f.file);
    if (!read) state.SkipWithError(read.error().message().c_str());
    if (peak == 0) {
      peak = bench::peak_resident_mib() - before;
      kept = bench::resident_mib() - resident;
    }
    benchmark::DoNotOptimize(read);
    // Freeing the workbook is the next document's cost, not this open's.
    state.PauseTiming();
    read = std::unexpected(ooxml::ReadError::io(""));
    state.ResumeTiming();
  }
  counters(state);
  state.counters["peak_rss_growth_mib"] = peak;
  state.counters["workbook_mib"] = kept;
  state.counters["zip_mib"] = static_cast<double>(f.file.size()) / (1024.0 * 1024.0);
}

void BM_Open_Inflate(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ooxml::open_package(fixture().file));
  counters(state);
}

void BM_Open_Tokenize(benchmark::State& state) {
  const double before = bench::peak_resident_mib();
  for (auto _ : state) {
    auto reader = ooxml::XmlReader::open(fixture().sheet);
    std::size_t events = 0;
    while (true) {
      auto event = reader->next();
      if (!event || event->kind == ooxml::XmlEventKind::Eof) break;
      ++events;
    }
    benchmark::DoNotOptimize(events);
  }
  counters(state);
  state.counters["peak_rss_growth_mib"] = bench::peak_resident_mib() - before;
}

void BM_Open_Recalculate(benchmark::State& state) {
  auto read = read_workbook(fixture().file);
  for (auto _ : state) benchmark::DoNotOptimize(read->workbook->recalculate_all());
  counters(state);
}

BENCHMARK(BM_Open_Inflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open_Tokenize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open_Whole)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Open_Recalculate)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace norva::xlsx
