// A sheet part of several megabytes is cut into stretches of rows read on the workers: whatever
// the stretches hold, and wherever a cut lands, the workbook, its warnings and the first fault
// are those of one thread reading the part from end to end.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <new>
#include <string>

#include <fmt/format.h>

#include "failing_allocation.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/model_sheet/snapshot_json.hpp"
#include "norva/platform/worker_pool.hpp"
#include "norva/xlsx/read.hpp"
#include "workbook_fixture.hpp"

namespace norva::xlsx {
namespace {

using testing::sheet_data;
using testing::WorkbookFixture;

struct CellRefText {
  formula::CellRef cell;
  std::string text;
};

// Rows `first` to `last` of about 200 bytes each; `extra` adds markup inside row `r`.
std::string rows(int first, int last, const std::function<std::string(int)>& extra = {}) {
  std::string out;
  for (int r = first; r <= last; ++r) {
    const std::string n = std::to_string(r);
    const std::string attrs = r % 3 == 0   ? " ht='21' customHeight='1'"
                              : r % 5 == 0 ? " s='1' customFormat='1' hidden='1'"
                              : r % 7 == 0 ? " outlineLevel='2' collapsed='1'"
                                           : "";
    out += "<row r='" + n + "'" + attrs + "><c r='A" + n + "' s='" + std::to_string(r % 2) + "'><v>" + n +
           "</v></c><c r='B" + n + "' t='s'><v>" + std::to_string(r % 2) + "</v></c><c r='C" + n + "'><f>A" + n +
           "*2</f><v>0</v></c><c r='D" + n + "' t='inlineStr'><is><r><rPr><b/></rPr><t>x" + n +
           "</t></r><rPh><t>ignored</t></rPh></is></c>";
    if (extra) out += extra(r);
    out += "</row>";
  }
  return out;
}

std::string snapshot(const WorkbookRead& read) {
  return model::workbook_snapshot_to_json(model::workbook_to_snapshot(*read.workbook));
}

platform::Bytes workbook_bytes(const std::string& body) {
  WorkbookFixture fixture;
  fixture.shared_strings("<sst><si><t>even</t></si><si><t>odd</t></si></sst>")
      .styles("<styleSheet><fonts><font/><font><b/></font></fonts><fills><fill/><fill/></fills><borders><border/></borders>"
              "<cellXfs><xf/><xf fontId='1'/></cellXfs></styleSheet>")
      .sheet("S", body);
  return fixture.bytes();
}

// The workbook of a sheet part read on one thread and on four.
struct Reads {
  std::expected<WorkbookRead, ooxml::ReadError> one;
  std::expected<WorkbookRead, ooxml::ReadError> many;
};
Reads read_on_one_and_four(const std::string& body) {
  platform::WorkerPool one(1);
  platform::WorkerPool many(4);
  const platform::Bytes bytes = workbook_bytes(body);
  return {read_workbook(bytes, &one), read_workbook(bytes, &many)};
}

constexpr int kRows = 30000;  // about 6 MB of rows: some twenty stretches

TEST(WorksheetStretches, ManyStretchesReadAsOneThreadReadsThem) {
  struct Case {
    const char* what;
    std::string body;
  };
  const Case cases[] = {
      {"plain rows", sheet_data(rows(1, kRows))},
      {"rows and cells without positions",
       sheet_data(rows(1, 9000) + [] {
         std::string out;
         for (int r = 0; r < 12000; ++r)
           out += std::string(r % 4 == 0 ? "<row ht='30' customHeight='1'>" : "<row>") +
                  "<c><v>1</v></c><c s='1'><v>2</v></c><c r='F1'><v>3</v></c><c t='e'><v>#BAD</v></c></row>";
         return out;
       }() + rows(30001, 40000))},
      {"sheet elements among the rows",
       "<sheetViews><sheetView><pane ySplit='1' topLeftCell='A2' state='frozen'/></sheetView></sheetViews>" +
           sheet_data(rows(1, kRows, [](int r) {
             if (r == 9000) return std::string("<sheetPr><tabColor rgb='FF00FF00'/><outlinePr summaryBelow='0'/></sheetPr>");
             if (r == 15000) return std::string("<col min='2' max='3' width='30' customWidth='1'/><mergeCell ref='H1:H2'/>");
             if (r == 21000) return std::string("<hyperlink ref='A5' location='S!B2'/><brk id='4'/>");
             return std::string();
           })) +
           "<mergeCells><mergeCell ref='E1:F2'/></mergeCells>"},
      {"comments, sections and instructions", sheet_data(rows(1, kRows, [](int r) {
         if (r % 3 == 0) return std::string("<!-- a note --><?keep this?>");
         if (r % 3 == 1) return "<c r='E" + std::to_string(r) + "' t='str'><v><![CDATA[<b>&]]></v></c>";
         return std::string("<c r='Z1' bad='1' t='n'><v> 7e</v></c>");
       }))},
      {"row end tags in comments, sections and attribute values",
       sheet_data(rows(1, kRows, [](int r) {
         if (r % 2 == 0) return std::string("<!--</row><row>-->");
         if (r % 3 == 0) return "<c r='F" + std::to_string(r) + "' t='str'><v><![CDATA[</row>]]></v></c>";
         return "<c r='G" + std::to_string(r) + "' note='</row>'><v>1</v></c>";
       }))},
      {"a cell left open across rows", sheet_data(rows(1, 12000) + "<row r='12001'><c r='A12001'><row r='12002'/><v>5</v></c></row>" +
                                                  rows(12003, kRows))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto [a, b] = read_on_one_and_four(c.body);
    ASSERT_TRUE(a.has_value()) << a.error().message();
    ASSERT_TRUE(b.has_value()) << b.error().message();
    EXPECT_EQ(snapshot(*a), snapshot(*b));
    EXPECT_EQ(a->texts, b->texts);
    EXPECT_EQ(a->workbook->cell_input_text({0, 8999, 2}), "=A9000*2");
  }
}

// Rows `first` to `last` of numbers alone, `cols` wide, `add` added to each: every 4th row leaves columns out, every
// 5th styles its cells, every 7th has a record, and every 11th has a cell holding only a style.
std::string number_rows(int first, int last, int cols, int add = 0) {
  std::string out;
  for (int r = first; r <= last; ++r) {
    const std::string n = std::to_string(r);
    out += r % 7 == 0 ? "<row r='" + n + "' ht='18' customHeight='1'>" : "<row r='" + n + "'>";
    for (int c = 0; c < cols; ++c) {
      if (r % 4 == 0 && c % 3 == 1) continue;
      const std::string ref = std::string(1, static_cast<char>('A' + c % 26)) + (c >= 26 ? "A" : "") + n;
      const std::string style = r % 5 == 0 ? " s='1'" : "";
      if (r % 11 == 0 && c == 2) {
        out += "<c r='" + ref + "' s='1'/>";
        continue;
      }
      out += "<c r='" + ref + "'" + style + "><v>" + std::to_string(r * 100 + c + add) + (c % 4 == 3 ? ".25" : "") + "</v></c>";
    }
    out += "</row>";
  }
  return out;
}

// The columns of a stretch holding numbers and shared strings alone go in whole, the rows,
// styles and cells among them in the order one thread enters them: beside and between other
// cells, after formulas that read them, and after an array formula whose range they fall in.
TEST(WorksheetStretches, LiteralColumnsOfStretchesGoInAsOneThreadEntersThem) {
  constexpr int kCols = 30;
  struct Case {
    const char* what;
    std::string data;
    CellRefText probe;  // a formula reading numbers of later stretches, and its value
  };
  const std::string sum_down = "<row r='1'><c r='AF1'><f>SUM(A2:A20000)</f></c><c r='AG1'><f>AF1+B5000</f></c></row>";
  const Case cases[] = {
      {"numbers alone", sum_down + number_rows(2, 20000, kCols), {{0, 0, 31}, "=SUM(A2:A20000)"}},
      {"numbers and shared strings beside formulas reading them", sum_down + rows(2, 30000), {{0, 8999, 2}, "=A9000*2"}},
      {"numbers around other cells", number_rows(1, 6000, kCols) + rows(6001, 9000) + number_rows(9001, 15000, kCols) +
       "<row r='15001'><c r='A15001'><f t='shared' ref='A15001:A15003' si='0'>B15001*2</f></c></row>"
       "<row r='15002'><c r='A15002'><f t='shared' si='0'/></c></row><row r='15003'><c r='A15003'><f t='shared' si='0'/></c></row>" +
       number_rows(15004, 22000, kCols), {{0, 15002, 0}, "=B15003*2"}},
      {"numbers in an array formula's range", "<row r='1'><c r='C1'><f t='array' ref='C1:C30000'>A1:A30000*2</f></c></row>" +
       number_rows(2, 20000, kCols), {{0, 0, 2}, "=A1:A30000*2"}},
      {"rows out of order and cells twice", number_rows(1, 8000, kCols) + number_rows(4000, 5000, 8, 7) + number_rows(12000, 18000, kCols) +
       number_rows(8001, 11999, kCols), {{0, 3999, 6}, "400013"}},
      {"numbers between warnings", number_rows(1, 7000, kCols) + "<row r='7001'><c r='A7001'><v>7e</v></c><c r='B7001' t='b'><v>1</v></c></row>" +
       number_rows(7002, 16000, kCols), {{0, 15999, 3}, "1600003.25"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto [a, b] = read_on_one_and_four(sheet_data(c.data));
    ASSERT_TRUE(a.has_value()) << a.error().message();
    ASSERT_TRUE(b.has_value()) << b.error().message();
    EXPECT_EQ(snapshot(*a), snapshot(*b));
    EXPECT_EQ(a->texts, b->texts);
    EXPECT_EQ(b->workbook->cell_input_text(c.probe.cell), c.probe.text);
    for (const formula::CellRef& cell : {c.probe.cell, formula::CellRef{0, 0, 32}, formula::CellRef{0, 1, 2}}) {
      const auto value = formula::value_to_text(b->workbook->cell_value_at(cell));
      EXPECT_EQ(formula::value_to_text(a->workbook->cell_value_at(cell)), value);
    }
  }
}

enum class FormulaStretches : std::uint8_t { typed, untyped, arrays };

// Rows `first` to `last` of formulas of every kind beside numbers and shared strings: fills down
// broken by other texts and by texts that do not parse, shared masters with their followers,
// dynamic array calls, structured references, prefixed functions and texts too long to keep.
// Stretches of `untyped` rows hold no column of literals alone, those of `arrays` rows an array
// formula.
std::string formula_rows(int first, int last, FormulaStretches kind) {
  std::string out;
  for (int r = first; r <= last; ++r) {
    const std::string n = std::to_string(r);
    out += "<row r='" + n + "'>";
    if (kind == FormulaStretches::untyped && r % 97 == 0)
      out += "<c r='A" + n + "' t='inlineStr'><is><t>a" + n + "</t></is></c><c r='B" + n + "'><f>A" + n + "&amp;\"b\"</f></c>";
    else
      out += "<c r='A" + n + "'><v>" + n + "</v></c><c r='B" + n + "' t='s'><v>" + std::to_string(r % 2) + "</v></c>";
    const std::string fill = r % 13 == 0 ? "SUM(A" + n + ",)(" : r % 9 == 0 ? "B" + n + "&amp;\"x\"" : "A" + n + "*2";
    out += "<c r='C" + n + "'><f>" + fill + "</f></c>";
    const std::string shared = std::to_string(r / 10 % 40);
    if (r % 10 == 0)
      out += "<c r='E" + n + "'><f t='shared' ref='E" + n + ":E" + std::to_string(r + 2) + "' si='" + shared + "'>A" + n +
             "+C" + n + "</f></c>";
    else if (r % 10 <= 2)
      out += "<c r='E" + n + "'><f t='shared' si='" + shared + "'/></c>";
    const char* const others[] = {"_xlfn.SINGLE(A1:A3)+1", "Table1[Col]*2", "_xlfn.XLOOKUP(A1,A:A,B:B)", "@A1:A3", "A1"};
    out += "<c r='F" + n + "'><f>" + std::string(others[r % 5]) + "</f></c>";
    if (r % 701 == 0) out += "<c r='G" + n + "'><f>" + std::string(9000, '1') + "</f></c>";
    if (kind == FormulaStretches::arrays && r % 40 == 0)
      out += "<c r='H" + n + "'><f t='array' ref='H" + n + ":I" + std::to_string(r + 1) + "'>A" + n + ":B" +
             std::to_string(r + 1) + "*3</f></c><c r='I" + n + "'><v>1</v></c>";
    out += "</row>";
  }
  return out;
}

// The formulas of stretches read on the workers, on the typed path and off it, go in as one
// thread reads them: the same trees, the same warnings in the same order, the same first fault.
TEST(WorksheetStretches, FormulasReadOnTheWorkersGoInAsOneThreadReadsThem) {
  using enum FormulaStretches;
  struct Case {
    const char* what;
    std::string data;
    bool fails;
  };
  const std::string off_grid = "<row r='" + std::to_string(formula::kMaxRows + 1) + "'><c><f>A1</f></c></row>";
  const Case cases[] = {
      {"typed stretches", formula_rows(1, 16000, typed), false},
      {"untyped stretches", formula_rows(1, 16000, untyped), false},
      {"typed, untyped and array stretches",
       formula_rows(1, 6000, typed) + formula_rows(6001, 10000, untyped) + formula_rows(10001, 14000, arrays) +
           formula_rows(14001, 18000, typed),
       false},
      {"a cell off the grid after formulas", formula_rows(1, 9000, typed) + off_grid + formula_rows(9002, 14000, untyped), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto [a, b] = read_on_one_and_four(sheet_data(c.data));
    if (c.fails) {
      ASSERT_FALSE(a.has_value());
      ASSERT_FALSE(b.has_value());
      EXPECT_EQ(a.error().message(), b.error().message());
      continue;
    }
    ASSERT_TRUE(a.has_value()) << a.error().message();
    ASSERT_TRUE(b.has_value()) << b.error().message();
    EXPECT_EQ(snapshot(*a), snapshot(*b));
    EXPECT_EQ(a->texts, b->texts);
    EXPECT_EQ(a->warnings, b->warnings);
    std::uint64_t raised = 0;
    for (const ooxml::ImportWarning& warning : b->warnings) raised += warning.count;
    EXPECT_GT(raised, 1000u);
    EXPECT_EQ(b->workbook->cell_input_text({0, 5000, 2}), "=A5001*2");
    EXPECT_EQ(b->workbook->cell_input_text({0, 5001, 4}), "=A5002+C5002");
  }
}

// A shared strings table of megabytes, read ahead on a thread of its own: "item 0" on, `tail`
// after its items.
constexpr int kTableItems = 60000;
std::string item_table(const std::string& tail) {
  std::string out = "<sst>";
  for (int i = 0; i < kTableItems; ++i) out += "<si><t>item " + std::to_string(i) + "</t></si>";
  return out + tail + "</sst>";
}
// Rows `first` to `last`, each showing an item from the table's end.
std::string item_rows(int first, int last) {
  std::string out;
  for (int r = first; r <= last; ++r) {
    const std::string n = std::to_string(r);
    out += "<row r='" + n + "'><c r='A" + n + "'><v>" + n + "</v></c><c r='B" + n + "' t='s'><v>" +
           std::to_string(kTableItems - 1 - r % kTableItems) + "</v></c></row>";
  }
  return out;
}

// Memory running out on any thread of an open whose stretches of numbers go in whole and whose
// formulas are read on the workers, or on the scanning thread and the workers alone, ends the
// open without a workbook, and the next open reads the same workbook as before.
TEST(WorksheetStretches, AnOpenRunningOutOfMemoryOnAnyThreadEndsWithoutAWorkbook) {
  constexpr long kUnarmed = std::numeric_limits<long>::max() / 2;
  constexpr long kSpread = 12;
  WorkbookFixture big_table;
  big_table.shared_strings(item_table("")).sheet("S", sheet_data(item_rows(1, 40000)));
  // The second one's table is read while the workers wait for it to type their stretches.
  const platform::Bytes workbooks[] = {
      workbook_bytes(sheet_data(number_rows(1, 2500, 30) + rows(2501, 2600) + number_rows(2601, 5000, 30) +
                                formula_rows(5001, 8000, FormulaStretches::typed))),
      big_table.bytes()};
  platform::WorkerPool many(4);
  for (const platform::Bytes& bytes : workbooks) {
    SCOPED_TRACE(fmt::format("workbook {}", &bytes - workbooks));
    const auto reference = read_workbook(bytes, &many);
    ASSERT_TRUE(reference.has_value()) << reference.error().message();
    const std::string expected = snapshot(*reference);
    for (const auto threads : {failing_allocation::Threads::any, failing_allocation::Threads::others}) {
      failing_allocation::fail_after(kUnarmed, threads);
      (void)read_workbook(bytes, &many);
      const long allocations = kUnarmed - failing_allocation::disarm();
      ASSERT_GT(allocations, 1000);
      for (long step = 0; step < kSpread; ++step) {
        // Which thread makes an allocation varies with the load (the calling thread takes a share
        // of the pool's tasks): the points stop short of the count, so that the last is met.
        const long at = allocations * step / (kSpread + 1) + step;
        SCOPED_TRACE(fmt::format("failing at allocation {} of {} ({})", at, allocations,
                                 threads == failing_allocation::Threads::any ? "any thread" : "other threads"));
        bool failed = false;
        bool whole = false;
        try {
          failing_allocation::fail_after(at, threads);
          auto read = read_workbook(bytes, &many);
          failed = failing_allocation::disarm() < 0;
          // A failure met where a smaller way out exists may still read the whole workbook.
          if (read) {
            EXPECT_EQ(snapshot(*read), expected);
            whole = snapshot(*read) == expected;
          } else {
            EXPECT_TRUE(failed) << read.error().message();
          }
        } catch (const std::bad_alloc&) {
          failed = failing_allocation::disarm() < 0;
        }
        // Under load the calling thread takes more of the pool's tasks, and the other threads
        // may make fewer allocations than they did when counted: a late point of theirs may
        // not be met, and then the read must be whole.
        if (threads == failing_allocation::Threads::any || step * 2 < kSpread) {
          EXPECT_TRUE(failed);
        } else {
          EXPECT_TRUE(failed || whole);
        }
        auto again = read_workbook(bytes, &many);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(snapshot(*again), expected);
      }
    }
  }
}

// Faults deep inside a stretch and past it, against model faults in the pieces before them.
TEST(WorksheetStretches, FaultsDeepInAStretchEndTheReadAsOneThreadEndsIt) {
  const std::string off_grid = "<row r='" + std::to_string(formula::kMaxRows + 1) + "' ht='3' customHeight='1'><c><v>1</v></c></row>";
  const std::string high_row = "<row r='" + std::to_string(formula::kMaxRows + 1) + "' ht='3' customHeight='1'/>";
  const std::string bad_tag = "<row r='14001'><c r='A14001'><v>1</x></c></row>";
  struct Case {
    std::string what;
    std::string data;
    std::string error;  // the start of the message
  };
  std::vector<Case> cases = {
      {"mismatched tag", rows(1, 14000) + bad_tag + rows(14002, kRows), "xml error in /xl/worksheets/sheet1.xml: end tag does not match"},
      {"invalid UTF-8", rows(1, 14000) + "<row r='14001'><c r='A14001' t='str'><v>\xC3\x28</v></c></row>" + rows(14002, kRows),
       "xml error in /xl/worksheets/sheet1.xml: invalid UTF-8"},
      {"off the grid before a bad tag", rows(1, 14000) + off_grid + rows(14002, 20000) + bad_tag + rows(20001, kRows), ""},
      {"a bad tag before a row off the grid", rows(1, 14000) + bad_tag + rows(14002, 20000) + off_grid, "xml error"},
      {"a row record past the grid after a cell past it", rows(1, 14000) + "<row r='14001'><c r='A" + std::to_string(formula::kMaxRows + 2) +
       "'><v>1</v></c></row>" + rows(14002, 14010) + high_row + rows(14011, kRows), ""},
      {"a stray end of the cells", rows(1, 14000) + "</sheetData>" + rows(14001, kRows), "xml error"},
      {"the part ending in a row", rows(1, kRows) + "<row r='30001'><c>", "xml error"},
      {"numbers, then a row off the grid", number_rows(1, 6000, 20) + off_grid + number_rows(6002, 12000, 20), ""},
      {"numbers, then a bad tag", number_rows(1, 6000, 20) + bad_tag + number_rows(14002, 20000, 20), "xml error"},
      {"a record off the grid among numbers", number_rows(1, 6000, 20) + high_row + number_rows(6002, 12000, 20), ""},
  };
  // A cell off the grid and a sheet element that fails some rows after it, after numbers: the
  // one of the two whose piece goes in first ends the read.
  const std::string off_grid_cell = "<row r='" + std::to_string(formula::kMaxRows + 1) + "'><c><v>1</v></c></row>";
  for (const int gap : {1, 150, 300, 450, 600}) {
    cases.push_back({"numbers, a cell off the grid and a bad sheet element " + std::to_string(gap) + " rows after it",
                     number_rows(1, 6000, 20) + off_grid_cell + number_rows(6002, 6001 + gap, 20) +
                         "<sheetFormatPr defaultColWidth='-3'/>" + number_rows(6002 + gap, 12000, 20),
                     ""});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto [a, b] = read_on_one_and_four(sheet_data(c.data));
    ASSERT_FALSE(a.has_value());
    ASSERT_FALSE(b.has_value());
    EXPECT_EQ(a.error().message(), b.error().message());
    EXPECT_TRUE(a.error().message().starts_with(c.error)) << a.error().message();
  }
}

// The shared strings are read while the sheet's first stretches are: a table of megabytes whose
// last items the first rows show goes in whole, and of faults in the table, the sheet or before
// the cells, the table's comes first, as when it was read before anything else.
TEST(WorksheetStretches, SharedStringsReadBesideTheFirstStretchesAsBeforeThem) {
  const std::string good_table = item_table("");
  const std::string bad_table = item_table("<si><t>x</b></si>");
  const std::string shown = item_rows(1, kRows);
  const std::string bad_sheet = shown + "<row r='40000'><c r='A40000'><v>1</x></c></row>";
  const std::string table_error = "xml error in /xl/sharedStrings.xml: end tag does not match its start tag";
  const std::string sheet_error = "xml error in /xl/worksheets/sheet1.xml: end tag does not match its start tag";
  struct Case {
    const char* what;
    const std::string& table;
    const std::string& rows;
    bool refused_sheet_name;  // a second sheet the model refuses, before any cell is read
    std::string error;  // the start of the message; none for a read
  };
  const Case cases[] = {
      {"both read", good_table, shown, false, ""},
      {"a broken table", bad_table, shown, false, table_error},
      {"a broken sheet", good_table, bad_sheet, false, sheet_error},
      {"both broken", bad_table, bad_sheet, false, table_error},
      {"a broken table and a refused sheet", bad_table, shown, true, table_error},
  };
  platform::WorkerPool one(1);
  platform::WorkerPool many(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkbookFixture fixture;
    fixture.shared_strings(c.table).sheet("S", sheet_data(c.rows));
    if (c.refused_sheet_name) fixture.sheet("s", "");
    const platform::Bytes bytes = fixture.bytes();
    auto a = read_workbook(bytes, &one);
    auto b = read_workbook(bytes, &many);
    if (c.error.empty()) {
      ASSERT_TRUE(a.has_value()) << a.error().message();
      ASSERT_TRUE(b.has_value()) << b.error().message();
      EXPECT_EQ(snapshot(*a), snapshot(*b));
      EXPECT_EQ(b->workbook->cell_input_text({0, 0, 1}), "item " + std::to_string(kTableItems - 2));
      EXPECT_EQ(b->workbook->cell_input_text({0, kRows - 1, 1}), "item " + std::to_string(kTableItems - 1 - kRows));
      continue;
    }
    ASSERT_FALSE(a.has_value());
    ASSERT_FALSE(b.has_value());
    EXPECT_EQ(a.error().message(), b.error().message());
    EXPECT_TRUE(a.error().message().starts_with(c.error)) << a.error().message();
  }
}

}  // namespace
}  // namespace norva::xlsx
