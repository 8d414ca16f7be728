// Opening packages built to make a small file cost much: 12,000 cells (2,000 rows by 6 columns)
// all showing one shared string of 1 MiB; two worksheets inflating to 256 MiB each, the first of
// them malformed at its end. The time and the peak growth of the resident set are what such a
// file costs the reader.
#include <benchmark/benchmark.h>

#include <string>

#include "norva/bench/memory.hpp"
#include "norva/fmt_ooxml/package.hpp"
#include "norva/xlsx/read.hpp"
#include "norva/xlsx/rel_types.hpp"

namespace norva::xlsx {
namespace {

constexpr std::string_view kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::uint32_t kRows = 2'000;
// At most 26, because fan_out_package makes the column letter by adding the index to 'A'.
constexpr std::uint32_t kCols = 6;
constexpr std::size_t kTextBytes = std::size_t{1} << 20;

constexpr std::size_t kLargeSheetBytes = std::size_t{256} << 20;

// The result is dereferenced unchecked, so the text must be a valid part name; the callers pass
// literals.
ooxml::PartName name(std::string_view text) { return *ooxml::part_name_from_str(text); }

// A package whose workbook names `sheets` worksheets, sheet1.xml, sheet2.xml, ...
ooxml::Package workbook_package(int sheets) {
  // Only names the worksheets. The caller must add the sheet parts themselves under
  // /xl/worksheets/ with matching numbers.
  ooxml::Package package;
  package.default_types = {{"rels", "application/vnd.openxmlformats-package.relationships+xml"},
                           {"xml", "application/xml"}};
  std::string workbook = "<workbook xmlns=\"" + std::string(kMain) + "\" xmlns:r=\"r\"><sheets>";
  ooxml::Relationships rels;
  for (int sheet = 1; sheet <= sheets; ++sheet) {
    const std::string number = std::to_string(sheet);
    workbook += "<sheet name=\"S" + number + "\" sheetId=\"" + number + "\" r:id=\"rId" + number + "\"/>";
    // The id must equal the r:id written in the sheet element, as that is the link between the
    // two. The target is relative to the workbook part: worksheets/sheet1.xml means
    // /xl/worksheets/sheet1.xml.
    rels.push_back({"rId" + number, std::string(kWorksheetRelType), "worksheets/sheet" + number + ".xml", false});
  }
  ooxml::put_part(package, name("/xl/workbook.xml"),
                  "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
                  workbook + "</sheets></workbook>");
  ooxml::put_part_relationships(package, name("/xl/workbook.xml"), std::move(rels));
  ooxml::root_relationships(package).push_back(
      {"rId1", std::string(ooxml::kOfficeDocumentRelType), "xl/workbook.xml", false});
  return package;
}

platform::Bytes large_sheets_package() {
  ooxml::Package package = workbook_package(2);
  // White space between tags holds no cells and compresses very well, so the file stays small
  // while each sheet inflates to over 256 MiB.
  const std::string padding(kLargeSheetBytes, ' ');
  // The wrong end tag comes after all the padding, so a parser meets the error only once it has
  // gone through the whole sheet.
  ooxml::put_part(package, name("/xl/worksheets/sheet1.xml"), kWorksheetType,
                  "<worksheet><sheetData>" + padding + "</sheetData></bad>");
  ooxml::put_part(package, name("/xl/worksheets/sheet2.xml"), kWorksheetType,
                  "<worksheet><sheetData>" + padding + "</sheetData></worksheet>");
  return *ooxml::write_package(package);
}

platform::Bytes fan_out_package() {
  ooxml::Package package = workbook_package(1);
  std::string sheet = "<worksheet xmlns=\"" + std::string(kMain) + "\"><sheetData>";
  // Rows count from 1 and columns from 0, as the cell names need: row 2, column 2 gives C2. With
  // t="s" the value is an index into the shared strings, and 0 is the one entry in the table.
  for (std::uint32_t row = 1; row <= kRows; ++row) {
    sheet += "<row r=\"" + std::to_string(row) + "\">";
    for (std::uint32_t col = 0; col < kCols; ++col)
      sheet += std::string("<c r=\"") + static_cast<char>('A' + col) + std::to_string(row) + "\" t=\"s\"><v>0</v></c>";
    sheet += "</row>";
  }
  ooxml::put_part(package, name("/xl/worksheets/sheet1.xml"), kWorksheetType, sheet + "</sheetData></worksheet>");
  ooxml::put_part(package, name("/xl/sharedStrings.xml"), kSharedStringsType,
                  "<sst xmlns=\"" + std::string(kMain) + "\"><si><t>" + std::string(kTextBytes, 'x') +
                      "</t></si></sst>");
  // The list stored by workbook_package is read back and extended, so the worksheet's rId1 stays
  // beside the new rIdS. That id cannot clash with the numbered ones.
  ooxml::Relationships rels = *ooxml::part_relationships(package, name("/xl/workbook.xml"));
  rels.push_back({"rIdS", std::string(kSharedStringsRelType), "sharedStrings.xml", false});
  ooxml::put_part_relationships(package, name("/xl/workbook.xml"), std::move(rels));
  return *ooxml::write_package(package);
}

void BM_Open_SharedStringFanOut(benchmark::State& state) {
  // Built once, outside the timed loop. Being static, it can also be used in the lambda below
  // without a capture.
  static const platform::Bytes file = fan_out_package();
  for (auto _ : state) {
    auto read = read_workbook(file);
    if (!read) state.SkipWithError(read.error().message().c_str());
    benchmark::DoNotOptimize(read);
  }
  state.counters["cells"] = kRows * kCols;
  state.counters["text_mib"] = static_cast<double>(kTextBytes) / (1024.0 * 1024.0);
  state.counters["zip_mib"] = static_cast<double>(file.size()) / (1024.0 * 1024.0);
  // Measured with a read of its own after the timed loop, so the memory probe does not affect the
  // timings.
  state.counters["peak_rss_growth_mib"] = bench::peak_growth_mib([] { return read_workbook(file).has_value(); });
}

// Refused: the figure is how much the reader held before it found the first sheet malformed.
void BM_Open_LargeSheetsFirstMalformed(benchmark::State& state) {
  static const platform::Bytes file = large_sheets_package();
  // The result is not checked, because a refusal is the expected outcome here and must not mark
  // the run as failed.
  for (auto _ : state) benchmark::DoNotOptimize(read_workbook(file));
  // The padding of both sheets together, 512 MiB, whether or not the reader gets as far as the
  // second.
  state.counters["inflated_mib"] = 2.0 * static_cast<double>(kLargeSheetBytes) / (1024.0 * 1024.0);
  state.counters["zip_mib"] = static_cast<double>(file.size()) / (1024.0 * 1024.0);
  state.counters["peak_rss_growth_mib"] = bench::peak_growth_mib([] { (void)read_workbook(file); });
}

// The iteration counts are fixed because each open is costly; otherwise the library would choose
// how often to repeat it.
BENCHMARK(BM_Open_SharedStringFanOut)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Open_LargeSheetsFirstMalformed)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace norva::xlsx
