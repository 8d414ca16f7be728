/*
 * Writes a workbook's XML by hand and zips it once per process, so the benchmarks that use it
 * share one input. sheet_xml() makes the large part; fixture() puts the workbook, string and
 * relationship parts around it and keeps both the zipped file and the plain sheet text. The parts
 * refer to each other by relationship id and string index, so a change to one has to be followed
 * in the others.
 */
#pragma once
// The workbook the open benchmarks read: 100,000 rows by 6 columns, 200,000 of the cells
// formulas, as a package built part by part.

#include <string>

#include "norva/fmt_ooxml/package.hpp"
#include "norva/xlsx/rel_types.hpp"

namespace norva::xlsx::bench_data {

constexpr std::uint32_t kRows = 100'000;
constexpr std::string_view kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Per row: two numbers, two formulas over them, a shared string and a number.
inline std::string sheet_xml() {
  std::string xml = "<worksheet xmlns=\"" + std::string(kMain) + "\"><sheetData>";
  xml.reserve(std::size_t{kRows} * 200);
  // Rows count from 1, as cell references do. Row 1 holds A1 = 1, B1 = 1.5, string index 1 in E1
  // and 3 in F1. Both formulas store 0 as their value, though C1 works out to 3.5 and D1 to 3, so
  // the true results come from recalculating.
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

inline const Fixture& fixture() {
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
    // Column E holds row % 50, indexes 0 to 49, so the table needs these 50 entries in this order.
    std::string strings = "<sst xmlns=\"" + std::string(kMain) + "\">";
    for (int i = 0; i < 50; ++i) strings += "<si><t>label " + std::to_string(i) + "</t></si>";
    ooxml::put_part(package, name("/xl/sharedStrings.xml"),
                    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml",
                    strings + "</sst>");
    // rId1 has to match the r:id of the sheet element above; the targets are relative to /xl/.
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

}  // namespace norva::xlsx::bench_data
