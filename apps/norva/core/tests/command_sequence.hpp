#pragma once
// Random command sequences over every command family, valid and invalid, checked against the
// history: after each command its undo and redo give back the workbook before and after it, a
// refused command changes nothing, and at the end undo-all and redo-all give back the first
// workbook and the last; a thorough finish checks every recorded workbook on the way and saves
// the last as a package whose parts all parse and which opens again. A failing sequence is
// shrunk to the shortest that still fails and printed as request lines for the request driver.
// Shared by the unit test and the fuzz target.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "norva/core/doc.hpp"
#include "norva/core/document_dispatch.hpp"
#include "norva/core/pivots.hpp"
#include "norva/core/xlsx_open.hpp"
#include "norva/core/xlsx_save.hpp"
#include "norva/fmt_ooxml/xml_read.hpp"
#include "norva/fmt_ooxml/zip.hpp"
#include "norva/model_sheet/lists.hpp"
#include "norva/model_sheet/snapshot_json.hpp"
#include "norva/platform/json_write.hpp"
#include "workbook_image.hpp"

namespace norva::core::sequence {

// The choices of a sequence: the given bytes first (a fuzzer's input), then a generator seeded
// from them, so that every input makes a whole sequence.
class Chooser {
 public:
  explicit Chooser(std::uint64_t seed) : state_(seed) {}
  explicit Chooser(std::span<const std::uint8_t> bytes) : bytes_(bytes) {
    for (std::uint8_t byte : bytes)
      state_ = state_ * 1099511628211ULL + byte;
  }

  // A number below `count` (0 when count is 0).
  std::uint32_t below(std::uint32_t count) {
    if (count <= 1) return 0;
    if (!bytes_.empty()) {
      const std::uint8_t byte = bytes_.front();
      bytes_ = bytes_.subspan(1);
      return byte % count;
    }
    return static_cast<std::uint32_t>(next() % count);
  }
  bool percent(std::uint32_t chance) { return below(100) < chance; }
  template <class T>
  const T& pick(std::span<const T> items) {
    return items[below(static_cast<std::uint32_t>(items.size()))];
  }

 private:
  // splitmix64
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  std::span<const std::uint8_t> bytes_;
  std::uint64_t state_ = 0x6E6F727661ULL;
};

inline std::string apply_line(const std::string& command) {
  return R"({"type":"apply","command":)" + command + "}";
}

// A data block on "Data" (regions, quantities, prices, days and a formula column), a second sheet
// reading it, and a name: three steps, each sheet's cells pasted as one block, so that checking
// the fixture costs a sequence little.
inline std::vector<std::string> fixture_lines() {
  std::string cells;
  const auto input = [&](int row, int col, std::string_view text) {
    cells += fmt::format(R"({}{{"dr":{},"dc":{},"input":"{}"}})", cells.empty() ? "" : ",", row,
                         col, text);
  };
  // The block pasted where it was copied from, so that its formulas read as they are typed.
  const auto paste = [&](int sheet, int rows, int cols) {
    std::string line = fmt::format(
        R"({{"type":"pasteRange","sheet":{0},"r0":0,"c0":0,"src":{{"sheet":{0},"r0":0,"c0":0,)"
        R"("r1":{1},"c1":{2}}},"cells":[{3}],"mode":"all","cut":false,"repeatRows":1,"repeatCols":1}})",
        sheet, rows - 1, cols - 1, cells);
    cells.clear();
    return line;
  };
  const char* heads[] = {"Region", "Qty", "Price", "Day", "Total"};
  for (int col = 0; col < 5; ++col)
    input(0, col, heads[col]);
  const char* regions[] = {"North", "South", "East", "West", "North", "East", "South", "North"};
  for (int row = 1; row <= 8; ++row) {
    input(row, 0, regions[row - 1]);
    input(row, 1, std::to_string((row * 7) % 10 + 1));
    input(row, 2, fmt::format("{}.5", (row * 3) % 7));
    input(row, 3, std::to_string(45000 + row % 3));
    input(row, 4, fmt::format("=B{0}*C{0}", row + 1));
  }
  std::vector<std::string> lines;
  lines.push_back(apply_line(R"({"type":"compound","commands":[{"type":"renameSheet","sheet":0,"name":"Data"},)" +
                             paste(0, 9, 5) + "]}"));
  lines.push_back(apply_line(R"({"type":"addSheet","name":"Other"})"));
  input(0, 0, "=SUM(Data!B2:B9)");
  input(1, 0, "=Sheet1!A1");
  input(2, 1, "7");
  lines.push_back(apply_line(R"({"type":"compound","commands":[)" + paste(1, 3, 2) +
                             R"(,{"type":"defineName","def":{"name":"Rate","refersTo":"=Data!$C$2"}}]})"));
  return lines;
}

// One random command (its JSON object), most of them valid for the workbook as it stands. Every
// draw is made into a named value, one after another: the arguments of one call are evaluated in
// an order each compiler chooses, and the same bytes must make the same sequence everywhere.
class Generator {
 public:
  Generator(Chooser& choose, const model::Workbook& workbook) : c_(choose), wb_(workbook) {}

  std::string command(std::size_t depth = 0) {
    switch (c_.below(depth == 0 ? 15 : 14)) {
      case 0: return cells();
      case 1: return structure();
      case 2: return sort_or_filter();
      case 3: return table();
      case 4: return pivot();
      case 5: return slicer();
      case 6: return chart();
      case 7: return rules();
      case 8: return paste_or_fill();
      case 9: return data_tool();
      case 10: return sheets();
      case 11: return names_and_notes();
      case 12: return protection();
      case 13: return cells();
      default: return compound(depth);
    }
  }

 private:
  std::uint32_t row() { return c_.below(12); }
  std::uint32_t col() { return c_.below(6); }
  // A live sheet, now and then one that does not exist.
  std::uint32_t sheet() {
    const std::vector<SheetId> order = wb_.engine.sheet_order();
    if (order.empty() || c_.percent(5)) return 9;
    return order[c_.below(static_cast<std::uint32_t>(order.size()))];
  }
  std::string rect() {
    const std::uint32_t r0 = row(), c0 = col();
    const std::uint32_t r1 = r0 + c_.below(6), c1 = c0 + c_.below(4);
    return fmt::format(R"("r0":{},"c0":{},"r1":{},"c1":{})", r0, c0, r1, c1);
  }
  std::string text() {
    static const std::string_view texts[] = {"North", "South", "x", "7", "-2.5", "=A1+1",
                                             "=SUM(B2:B9)", "=Data!B2", "=Sheet1!A1", "",
                                             "=Rate*2", "TRUE", "=1/0", "'12"};
    return std::string(c_.pick(std::span<const std::string_view>(texts)));
  }
  std::uint32_t table_id() {
    std::vector<std::uint32_t> ids;
    for (SheetId sheet : wb_.engine.sheet_order()) {
      for (const model::Table& table : wb_.sheet_model(sheet).tables)
        ids.push_back(table.id);
    }
    return ids.empty() || c_.percent(5) ? 77 : c_.pick(std::span<const std::uint32_t>(ids));
  }
  std::uint32_t pivot_id() {
    std::vector<std::uint32_t> ids;
    for (const PivotListing& pivot : list_pivot_tables(wb_))
      ids.push_back(pivot.id);
    return ids.empty() || c_.percent(5) ? 77 : c_.pick(std::span<const std::uint32_t>(ids));
  }
  std::uint32_t slicer_id() {
    std::vector<std::uint32_t> ids;
    for (const auto& [sheet, slicer] : model::all_slicers_iter(wb_))
      ids.push_back(slicer->id);
    return ids.empty() || c_.percent(5) ? 77 : c_.pick(std::span<const std::uint32_t>(ids));
  }
  std::uint32_t chart_id(SheetId sheet) {
    std::vector<std::uint32_t> ids;
    if (wb_.is_live(sheet)) {
      for (const model::ChartObject& chart : wb_.sheet_model(sheet).charts)
        ids.push_back(chart.id);
    }
    return ids.empty() ? 77 : c_.pick(std::span<const std::uint32_t>(ids));
  }

  std::string cells() {
    const std::uint32_t draw = c_.below(100);
    if (draw < 75) {
      const std::uint32_t on = sheet(), at_row = row(), at_col = col();
      const std::string input = text();
      return fmt::format(R"({{"type":"setInput","sheet":{},"row":{},"col":{},"input":"{}"}})", on,
                         at_row, at_col, input);
    }
    // Now and then a range read from just above it: on an empty sheet it spills over its own
    // inputs, a cycle its spill closes and letting the spill go ends, on every try.
    if (draw == 99) {
      return fmt::format(
          R"({{"type":"setInput","sheet":{},"row":0,"col":0,"input":"=A2:C99"}})", sheet());
    }
    if (draw >= 90) return style();
    const std::uint32_t on = sheet();
    return fmt::format(R"({{"type":"clearRange","sheet":{},{}}})", on, rect());
  }

  // A style over a few cells, whole columns or whole rows: the lines' records and the cells'
  // own styles then move with every later edit.
  std::string style() {
    static const std::string_view patches[] = {R"({"font":{"bold":true}})",
                                               R"({"numberFormat":"0.0%"})",
                                               R"({"font":{"italic":false}})"};
    const std::uint32_t on = sheet();
    const std::string_view patch = c_.pick(std::span<const std::string_view>(patches));
    const std::uint32_t shape = c_.below(3);
    std::string area;
    if (shape == 0) {
      area = rect();
    } else {
      const bool columns = shape == 1;
      const std::uint32_t first = columns ? col() : row();
      const std::uint32_t last = first + c_.below(2);
      area = columns ? fmt::format(R"("r0":0,"c0":{},"r1":1048575,"c1":{})", first, last)
                     : fmt::format(R"("r0":{},"c0":0,"r1":{},"c1":16383)", first, last);
    }
    return fmt::format(R"({{"type":"applyStyle","sheet":{},{},"patch":{}}})", on, area, patch);
  }

  std::string structure() {
    static const std::string_view kinds[] = {"insertRows", "deleteRows", "insertCols",
                                             "deleteCols"};
    if (c_.percent(70)) {
      // Now and then a wide edit, which pushes a block far on or widens the ranges across it.
      const std::uint32_t draw = c_.below(50);
      const std::uint32_t count = draw == 49 ? 16'000 : 1 + draw % 2;
      const std::uint32_t at = row();
      const std::uint32_t on = sheet();
      const std::string_view kind = c_.pick(std::span<const std::string_view>(kinds));
      return fmt::format(R"({{"type":"{}","sheet":{},"at":{},"count":{}}})", kind, on, at, count);
    }
    static const std::string_view shifts[] = {"down", "right"};
    static const std::string_view back[] = {"up", "left"};
    const bool insert = c_.percent(50);
    const std::uint32_t on = sheet();
    const std::string area = rect();
    const std::string_view shift = c_.pick(std::span<const std::string_view>(insert ? shifts : back));
    return fmt::format(R"({{"type":"{}","sheet":{},{},"shift":"{}"}})",
                       insert ? "insertCells" : "deleteCells", on, area, shift);
  }

  std::string sort_or_filter() {
    switch (c_.below(6)) {
      case 0: {
        const std::uint32_t on = sheet(), r0 = c_.below(2), r1 = 4 + c_.below(6), key = c_.below(5);
        const bool ascending = c_.percent(50), header = c_.percent(50);
        return fmt::format(
            R"({{"type":"sortRange","sheet":{},"r0":{},"c0":0,"r1":{},"c1":4,"keys":[{{"col":{},"ascending":{}}}],"hasHeader":{},"caseSensitive":false}})",
            on, r0, r1, key, ascending, header);
      }
      case 1: {
        const std::uint32_t on = sheet(), at_row = row(), at_col = col();
        const bool ascending = c_.percent(50);
        return fmt::format(
            R"({{"type":"sortSheetByColumn","sheet":{},"row":{},"col":{},"ascending":{}}})", on,
            at_row, at_col, ascending);
      }
      case 2: {
        const std::uint32_t on = sheet();
        const std::string range = c_.percent(70) ? R"("r0":0,"c0":0,"r1":8,"c1":4)" : rect();
        return fmt::format(R"({{"type":"setAutoFilter","sheet":{},"range":{{{}}}}})", on, range);
      }
      case 3: {
        const std::uint32_t on = sheet(), at_col = col();
        return fmt::format(
            R"({{"type":"setFilterColumn","sheet":{},"col":{},"filter":{}}})", on, at_col,
            c_.percent(50) ? R"({"kind":"values","values":["North","East"]})"
                           : R"({"kind":"custom","criteria":[{"op":"gt","value":"5"}],"and":true})");
      }
      case 4:
        return fmt::format(R"({{"type":"clearFilters","sheet":{}}})", sheet());
      default:
        return fmt::format(R"({{"type":"reapplyFilter","sheet":{}}})", sheet());
    }
  }

  std::string table() {
    const std::uint32_t id = table_id();
    switch (c_.below(9)) {
      case 0:
      case 1: {
        const std::uint32_t on = sheet();
        const std::string range = c_.percent(50) ? R"("r0":0,"c0":0,"r1":8,"c1":4)" : rect();
        const bool headers = c_.percent(80);
        return fmt::format(
            R"({{"type":"createTable","sheet":{},{},"hasHeaders":{},"style":"TableStyleMedium2"}})",
            on, range, headers);
      }
      case 2: {
        const std::uint32_t index = c_.below(3);
        return fmt::format(R"({{"type":"renameTableColumn","id":{},"index":{},"name":"{}"}})", id,
                           index, c_.percent(50) ? "Qty" : "Amount");
      }
      case 3:
        return fmt::format(R"({{"type":"setTableOptions","id":{},"totalsRow":{}}})", id,
                           c_.percent(60));
      case 4:
        return fmt::format(
            R"({{"type":"setTotalsFunction","id":{},"col":{},"totals":{{"kind":"function","function":"sum"}}}})",
            id, col());
      case 5: {
        const bool insert = c_.percent(50);
        return fmt::format(R"({{"type":"{}","id":{},"at":{},"count":1}})",
                           insert ? "insertTableRows" : "deleteTableRows", id, c_.below(4));
      }
      case 6: {
        const std::uint32_t r1 = 3 + c_.below(8), c1 = 1 + c_.below(4);
        return fmt::format(R"({{"type":"resizeTable","id":{},"r0":0,"c0":0,"r1":{},"c1":{}}})", id,
                           r1, c1);
      }
      case 7:
        return fmt::format(
            R"({{"type":"setTableFilter","id":{},"col":{},"filter":{{"kind":"values","values":["North"]}}}})",
            id, c_.below(3));
      default:
        return fmt::format(R"({{"type":"convertToRange","id":{}}})", id);
    }
  }

  std::string pivot_target() {
    if (c_.percent(30)) return R"({"kind":"newSheet"})";
    const std::uint32_t on = sheet(), at_row = row(), at_col = 6 + c_.below(4);
    return fmt::format(R"({{"kind":"cell","sheet":{},"row":{},"col":{}}})", on, at_row, at_col);
  }

  std::string pivot() {
    const std::uint32_t id = pivot_id();
    switch (c_.below(7)) {
      case 0:
      case 1: {
        const std::uint32_t on = sheet();
        const std::string target = pivot_target();
        const std::uint32_t field = c_.below(2) * 3;
        return fmt::format(
            R"({{"type":"createPivot","source":{{"kind":"range","sheet":{},"r0":0,"c0":0,"r1":8,"c1":4}},"target":{},"fields":{{"rows":[{{"field":{}}}],"values":[{{"field":1,"func":"sum"}}]}}}})",
            on, target, field);
      }
      case 2:
        return fmt::format(R"({{"type":"updatePivot","id":{},"patch":{{"rows":[{{"field":{}}}]}}}})",
                           id, c_.below(4));
      case 3:
        return c_.percent(50) ? fmt::format(R"({{"type":"refreshPivot","id":{}}})", id)
                              : std::string(R"({"type":"refreshPivot"})");
      case 4:
        return fmt::format(R"({{"type":"movePivot","id":{},"target":{}}})", id, pivot_target());
      case 5: {
        const std::uint32_t at_row = row(), at_col = 6 + c_.below(3);
        return fmt::format(R"({{"type":"showPivotDetails","id":{},"row":{},"col":{}}})", id, at_row,
                           at_col);
      }
      default:
        return fmt::format(R"({{"type":"deletePivot","id":{}}})", id);
    }
  }

  std::string slicer() {
    switch (c_.below(4)) {
      case 0: {
        std::string source;
        if (!wb_.pivot_caches.empty() && c_.percent(50)) {
          const std::uint32_t cache =
              wb_.pivot_caches[c_.below(static_cast<std::uint32_t>(wb_.pivot_caches.size()))].id;
          source = fmt::format(R"(["pivot",{},0,[{}]])", cache, pivot_id());
        } else {
          source = fmt::format(R"({{"kind":"table","table":{},"column":1}})", table_id());
        }
        return fmt::format(
            R"({{"type":"insertSlicers","sheet":{},"sources":[{}],"anchor":{{"type":"absolute","x":0,"y":0,"width":9,"height":9}}}})",
            sheet(), source);
      }
      case 1: {
        const std::string cache = wb_.slicer_caches.empty()
                                      ? std::string("Slicer_None")
                                      : wb_.slicer_caches[c_.below(static_cast<std::uint32_t>(
                                                              wb_.slicer_caches.size()))]
                                            .name;
        return fmt::format(R"({{"type":"setSlicerSelection","cache":"{}"{}}})", cache,
                           c_.percent(70) ? R"(,"selected":["North"])" : "");
      }
      case 2: {
        const std::uint32_t id = slicer_id();
        return fmt::format(R"({{"type":"updateSlicer","id":{},"patch":{{"caption":"C{}"}}}})", id,
                           c_.below(3));
      }
      default:
        return fmt::format(R"({{"type":"deleteSlicer","id":{}}})", slicer_id());
    }
  }

  std::string chart() {
    const std::uint32_t on = sheet();
    switch (c_.below(5)) {
      case 0:
      case 1:
        return fmt::format(
            R"({{"type":"addChart","sheet":{},"anchor":{{"type":"absolute","x":0,"y":0,"width":9,"height":9}},"chart":{{"kind":{{"type":"pie"}}}}}})",
            on);
      case 2:
        return fmt::format(
            R"({{"type":"setChartSeries","sheet":{},"id":{},"series":[{{"values":{{"type":"ref","formula":"Data!B1:B5"}}}}],"categories":{{"type":"ref","formula":"Sheet1!A1:A5"}}}})",
            on, chart_id(on));
      case 3:
        return fmt::format(R"({{"type":"removeChart","sheet":{},"id":{}}})", on, chart_id(on));
      default:
        return fmt::format(
            R"({{"type":"setSparklineGroups","sheet":{},"groups":[{{"kind":"line","sparklines":[{{"row":{},"col":6,"data":"Data!B2:E2"}}]}}]}})",
            on, row());
    }
  }

  std::string rules() {
    switch (c_.below(3)) {
      case 0: {
        const std::uint32_t on = sheet();
        const std::string range = rect();
        return fmt::format(
            R"({{"type":"addCfRule","sheet":{},"rule":{{"ranges":[{{{}}}],"kind":{{"type":"cellIs","op":"greaterThan","formulas":["{}"]}},"dxf":{{"bold":true}}}}}})",
            on, range, c_.percent(50) ? "5" : "Sheet1!$A$1");
      }
      case 1: {
        const std::uint32_t on = sheet();
        return fmt::format(
            R"({{"type":"setValidation","sheet":{},"validation":{{"ranges":[{{{}}}],"kind":{{"type":"list","source":{{"type":"literal","values":["a","b"]}}}},"allowBlank":true,"showDropdown":true,"showInput":false,"showError":true}}}})",
            on, rect());
      }
      default:
        return fmt::format(R"({{"type":"clearCf","sheet":{}}})", sheet());
    }
  }

  std::string paste_or_fill() {
    if (c_.percent(50)) {
      static const std::string_view modes[] = {"all", "valuesOnly", "formulas"};
      const std::uint32_t on = sheet(), at_row = row(), at_col = col(), from = sheet();
      const std::string input = text();
      const std::string_view mode = c_.pick(std::span<const std::string_view>(modes));
      const bool cut = c_.percent(30);
      return fmt::format(
          R"({{"type":"pasteRange","sheet":{},"r0":{},"c0":{},"src":{{"sheet":{},"r0":1,"c0":0,"r1":2,"c1":1}},"cells":[{{"dr":0,"dc":0,"input":"{}"}},{{"dr":1,"dc":1,"input":"=A2"}}],"mode":"{}","cut":{},"repeatRows":1,"repeatCols":1}})",
          on, at_row, at_col, from, input, mode, cut);
    }
    const std::uint32_t r0 = 1 + c_.below(6), c0 = c_.below(5);
    const std::uint32_t on = sheet(), r1 = r0 + 1 + c_.below(5);
    const bool copy = c_.percent(50);
    return fmt::format(
        R"({{"type":"fillRange","sheet":{},"src":{{"r0":{},"c0":{},"r1":{},"c1":{}}},"dst":{{"r0":{},"c0":{},"r1":{},"c1":{}}},"mode":"{}"}})",
        on, r0, c0, r0, c0, r0, c0, r1, c0, copy ? "copy" : "series");
  }

  std::string data_tool() {
    const std::uint32_t on = sheet();
    switch (c_.below(7)) {
      case 0:
        return fmt::format(
            R"({{"type":"removeDuplicates","sheet":{},"r0":0,"c0":0,"r1":8,"c1":4,"columns":[{}],"hasHeader":true}})",
            on, c_.below(4));
      case 1: {
        const std::uint32_t c0 = col(), r1 = 2 + c_.below(6);
        return fmt::format(
            R"({{"type":"textToColumns","sheet":{},"r0":1,"c0":{},"r1":{},"options":{{"split":{{"kind":"delimited","comma":true,"space":true}}}}}})",
            on, c0, r1);
      }
      case 2: {
        const std::uint32_t at_row = row(), at_col = 6 + c_.below(3);
        return fmt::format(
            R"({{"type":"consolidate","sheet":{},"row":{},"col":{},"function":"sum","sources":[{{"sheet":0,"r0":0,"c0":0,"r1":8,"c1":1}}],"topRow":true,"leftCol":true,"links":false}})",
            on, at_row, at_col);
      }
      case 3: {
        const std::uint32_t at_col = col(), at_row = 1 + c_.below(8);
        const std::string input = text();
        return fmt::format(
            R"({{"type":"flashFill","sheet":{},"col":{},"cells":[{{"row":{},"input":"{}"}}]}})", on,
            at_col, at_row, input);
      }
      case 4: {
        const std::uint32_t r1 = 6 + c_.below(5);
        const bool replace = c_.percent(50);
        return fmt::format(
            R"({{"type":"subtotal","sheet":{},"r0":0,"c0":0,"r1":{},"c1":3,"groupBy":0,"function":"sum","columns":[1],"replace":{},"summaryBelow":true}})",
            on, r1, replace);
      }
      case 5:
        return fmt::format(R"({{"type":"removeSubtotals","sheet":{},"r0":0,"c0":0,"r1":14,"c1":3}})",
                           on);
      default: {
        const bool rows = c_.percent(50);
        const std::uint32_t i0 = 1 + c_.below(3), i1 = 3 + c_.below(4);
        const bool ungroup = c_.percent(30);
        return fmt::format(
            R"({{"type":"groupOutline","sheet":{},"axis":"{}","i0":{},"i1":{},"ungroup":{}}})", on,
            rows ? "rows" : "cols", i0, i1, ungroup);
      }
    }
  }

  std::string sheets() {
    static const std::string_view names[] = {"Sheet1", "Copy", "Data", "Plan", "Other"};
    const std::string_view name = c_.pick(std::span<const std::string_view>(names));
    switch (c_.below(7)) {
      case 0:
        return fmt::format(R"({{"type":"addSheet","name":"{}"}})", name);
      case 1:
        return fmt::format(R"({{"type":"renameSheet","sheet":{},"name":"{}"}})", sheet(), name);
      case 2: {
        const std::uint32_t on = sheet();
        return fmt::format(R"({{"type":"moveSheet","sheet":{},"index":{}}})", on, c_.below(3));
      }
      case 3:
        return fmt::format(R"({{"type":"deleteSheet","sheet":{}}})", sheet());
      case 4: {
        const std::uint32_t on = sheet(), suffix = c_.below(9), index = c_.below(3);
        return fmt::format(R"({{"type":"duplicateSheet","sheet":{},"name":"{}{}","index":{}}})", on,
                           name, suffix, index);
      }
      case 5: {
        const std::uint32_t on = sheet();
        return fmt::format(R"({{"type":"setSheetHidden","sheet":{},"hidden":{}}})", on,
                           c_.percent(60));
      }
      default:
        return fmt::format(
            R"({{"type":"setSheetTabColor","sheet":{},"color":{{"kind":"rgb","value":"00FF00"}}}})",
            sheet());
    }
  }

  std::string names_and_notes() {
    switch (c_.below(5)) {
      case 0: {
        const std::uint32_t suffix = c_.below(4);
        if (suffix == 3) return sheet_builtin_name();
        return fmt::format(R"({{"type":"defineName","def":{{"name":"N{}","refersTo":"{}"}}}})",
                           suffix, c_.percent(50) ? "=Sheet1!$A$1" : "=Data!$B$2:$B$9");
      }
      case 1:
        return fmt::format(R"({{"type":"deleteName","name":"{}"}})",
                           c_.percent(50) ? "Rate" : "N1");
      case 2: {
        const std::uint32_t on = sheet(), at_row = row(), at_col = col();
        return fmt::format(
            R"({{"type":"setNote","sheet":{},"row":{},"col":{},"text":[{{"text":"n"}}]}})", on,
            at_row, at_col);
      }
      case 3: {
        const std::uint32_t on = sheet(), r0 = row(), r1 = row();
        const bool valid = c_.percent(80);
        return fmt::format(
            R"({{"type":"setHyperlink","sheet":{},"r0":{},"c0":{},"r1":{},"c1":{},"target":{{"kind":"url","url":"{}"}}}})",
            on, r0, 0, r1, 0, valid ? "https://example.com/" : "http://a\\u0001b");
      }
      default: {
        const std::uint32_t on = sheet();
        return fmt::format(R"({{"type":"mergeCells","sheet":{},{}}})", on, rect());
      }
    }
  }

  // A print area or print titles, which live as names local to their sheet.
  std::string sheet_builtin_name() {
    const std::uint32_t on = sheet();
    const std::string name = wb_.engine.sheet_name(on).value_or("Gone");
    const bool area = c_.percent(50);
    return fmt::format(
        R"({{"type":"defineName","def":{{"name":"{}","sheet":{},"refersTo":"='{}'!{}","builtin":"{}"}}}})",
        area ? "Print_Area" : "Print_Titles", on, name, area ? "$A$1:$C$4" : "$1:$2",
        area ? "printArea" : "printTitles");
  }

  // Mostly without a password: a password is hashed in 100,000 rounds on every protection and
  // its redo, which would take most of a sequence's time.
  std::string protection() {
    const bool password = c_.percent(1);
    switch (c_.below(4)) {
      case 0:
        return fmt::format(R"({{"type":"protectSheet","sheet":{},"options":{{}},"password":"{}"}})",
                           sheet(), password ? "pw" : "");
      case 1: {
        const std::uint32_t on = sheet();
        return fmt::format(R"({{"type":"unprotectSheet","sheet":{},"password":"{}"}})", on,
                           c_.percent(80) ? "pw" : "no");
      }
      case 2:
        return fmt::format(
            R"({{"type":"protectWorkbook","structure":true,"windows":false,"password":"{}"}})",
            password ? "wb" : "");
      default:
        return R"({"type":"unprotectWorkbook","password":"wb"})";
    }
  }

  std::string compound(std::size_t depth) {
    std::string parts;
    const std::uint32_t count = 2 + c_.below(2);
    for (std::uint32_t k = 0; k < count; ++k) {
      if (k) parts += ',';
      parts += command(depth + 1);
    }
    return fmt::format(R"({{"type":"compound","commands":[{}]}})", parts);
  }

  Chooser& c_;
  const model::Workbook& wb_;
};

inline bool answered_ok(std::string_view reply) { return reply.starts_with(R"({"ok")"); }

struct Failure {
  std::size_t line = 0;  // the request line after which the check failed
  std::string what;
};

// The saved package: every XML part parses, and the reader opens the whole file.
inline std::optional<std::string> save_fault(Document& doc) {
  auto bytes = export_xlsx_document(doc.document_workbook());
  if (!bytes) return "the save failed: " + core_error_message(bytes.error());
  auto entries = ooxml::read_zip(*bytes);
  if (!entries) return std::string("the saved archive does not read");
  for (ooxml::ZipEntry& entry : *entries) {
    if (!entry.name.ends_with(".xml") && !entry.name.ends_with(".rels")) continue;
    if (!ooxml::parse_xml_tree(std::move(entry.data), entry.name))
      return "the saved part " + entry.name + " is not XML";
  }
  auto opened = read_xlsx_document(std::move(*bytes), "saved.xlsx");
  if (!opened) return "the saved file does not open: " + core_error_message(opened.error());
  return std::nullopt;
}

// The checks above over lines run one at a time on a new document, and at the end over the
// whole history and a save.
class Checker {
 public:
  Checker() : images_{workbook_image(doc_.workbook())} {}
  // Starts from a workbook built elsewhere, as a load of it would, whose image is `first`.
  Checker(std::unique_ptr<DocumentWorkbook> loaded, WorkbookImage first)
      : doc_(std::move(loaded)), images_{std::move(first)} {}

  const model::Workbook& workbook() const { return doc_.workbook(); }

  // Runs the line with its checks; the failed check, if one fails. Only the workbook after an
  // accepted command is kept as an image; the others are compared in place.
  std::optional<Failure> step(std::size_t idx, const std::string& line) {
    const std::size_t depth = doc_.undo_depth();
    const std::string reply = write_reply_json(doc_, line);
    if (!answered_ok(reply)) {
      if (!holds(images_.back())) return fails(idx, "a refused command changed the workbook: " + reply);
      return std::nullopt;
    }
    if (doc_.undo_depth() == depth) {
      if (!holds(images_.back())) return fails(idx, "a change left no undo step");
      return std::nullopt;
    }
    WorkbookImage now = workbook_image(doc_.workbook());
    if (const std::string undone = write_reply_json(doc_, R"({"type":"undo"})"); !answered_ok(undone))
      return fails(idx, "its undo failed: " + undone);
    if (!holds(images_.back())) return fails(idx, "its undo did not give the workbook back");
    if (const std::string redone = write_reply_json(doc_, R"({"type":"redo"})"); !answered_ok(redone))
      return fails(idx, "its redo failed: " + redone);
    if (!holds(now)) return fails(idx, "its redo did not redo it");
    images_.push_back(std::move(now));
    return std::nullopt;
  }

  // Runs a line that loads a workbook over the document: the history starts again from it.
  std::optional<Failure> load(std::size_t idx, const std::string& line) {
    const std::string reply = write_reply_json(doc_, line);
    if (!answered_ok(reply) || doc_.undo_depth() != 0)
      return fails(idx, "the workbook did not load: " + reply);
    images_.assign(1, workbook_image(doc_.workbook()));
    return std::nullopt;
  }

  const std::vector<WorkbookImage>& images() const { return images_; }
  bool holds(const WorkbookImage& image) const { return workbook_holds_image(doc_.workbook(), image); }

  // Undo-all and redo-all, which must give back the first recorded workbook and the last;
  // `last` is the index of the last line. A thorough finish saves first and checks every
  // recorded workbook on the way.
  std::optional<Failure> finish(std::size_t last, bool thorough = true) {
    if (auto fault = thorough ? save_fault(doc_) : std::nullopt)
      return fails(last, std::move(*fault));
    const std::size_t steps = images_.size() - 1;
    for (std::size_t k = steps; k > 0; --k) {
      if (const std::string undone = write_reply_json(doc_, R"({"type":"undo"})"); !answered_ok(undone))
        return fails(last, fmt::format("undo-all: undo to step {} failed: {}", k - 1, undone));
      if (!thorough && k > 1) continue;
      if (!holds(images_[k - 1]))
        return fails(last, fmt::format("undo-all: step {} is not given back", k - 1));
    }
    for (std::size_t k = 1; k <= steps; ++k) {
      if (const std::string redone = write_reply_json(doc_, R"({"type":"redo"})"); !answered_ok(redone))
        return fails(last, fmt::format("redo-all: redo to step {} failed: {}", k, redone));
      if (!thorough && k < steps) continue;
      if (!holds(images_[k]))
        return fails(last, fmt::format("redo-all: step {} is not redone", k));
    }
    return std::nullopt;
  }

 private:
  static std::optional<Failure> fails(std::size_t line, std::string what) {
    return Failure{line, std::move(what)};
  }

  Document doc_;
  std::vector<WorkbookImage> images_;  // the first, then the one after each recorded step
};

// The request that loads the workbook's snapshot over a document.
inline std::string load_line(const model::Workbook& workbook) {
  std::string line;
  platform::json::Writer out(line);
  out.begin_object();
  out.key("type");
  out.string("loadSnapshotJson");
  out.key("json");
  out.embedded([&](platform::json::Writer& inner) { model::write_workbook_snapshot(inner, workbook); });
  out.end_object();
  return line;
}
inline bool is_load_line(std::string_view line) {
  return line.starts_with(R"({"type":"loadSnapshotJson")");
}

// Runs the lines on a new document with the checks above; the first failed check.
inline std::optional<Failure> check_lines(const std::vector<std::string>& lines) {
  Checker checker;
  for (std::size_t idx = 0; idx < lines.size(); ++idx) {
    const std::string& line = lines[idx];
    if (auto failure = is_load_line(line) ? checker.load(idx, line) : checker.step(idx, line))
      return failure;
  }
  return checker.finish(lines.empty() ? 0 : lines.size() - 1);
}

// The fixture's lines checked once as check_lines checks them, and the workbook they made as the
// request that loads it and as its snapshot, each checked to load as that workbook: every
// sequence starts from the snapshot and records the request, one load in place of the fixture's
// commands, their checks and their history, which would find the same each time.
struct CheckedFixture {
  std::string line;
  model::WorkbookSnapshot snapshot;
  WorkbookImage image;  // of the workbook the snapshot builds
  std::optional<Failure> failure;

  // A workbook built from the snapshot, as the line loads it.
  std::unique_ptr<DocumentWorkbook> document() const {
    auto loaded = model::workbook_from_snapshot(snapshot);
    if (!loaded) return nullptr;
    return std::make_unique<DocumentWorkbook>(std::move(loaded->workbook));
  }
};
inline const CheckedFixture& checked_fixture() {
  static const CheckedFixture fixture = [] {
    const std::vector<std::string> lines = fixture_lines();
    CheckedFixture out;
    Checker made;
    for (std::size_t idx = 0; idx < lines.size() && !out.failure; ++idx)
      out.failure = made.step(idx, lines[idx]);
    if (!out.failure) out.failure = made.finish(lines.size() - 1);
    if (out.failure) return out;
    out.line = load_line(made.workbook());
    out.snapshot = model::workbook_to_snapshot(made.workbook());
    Checker loaded;
    out.failure = loaded.load(0, out.line);
    if (out.failure) return out;
    std::unique_ptr<DocumentWorkbook> copied = out.document();
    if (!loaded.holds(made.images().back()) || !copied ||
        !workbook_holds_image(copied->workbook, made.images().back())) {
      out.failure = Failure{0, "the fixture's snapshot does not load as the workbook it was taken from"};
      return out;
    }
    out.image = workbook_image(copied->workbook);
    return out;
  }();
  return fixture;
}

// The fixture and `count` random commands, each generated for the workbook the ones before it
// made, checked as they are made: the lines, and the first failed check. The checks are those
// of check_lines over the same lines, the finish thorough only when asked for.
struct Sequence {
  std::vector<std::string> lines;
  std::optional<Failure> failure;
};
inline Sequence random_sequence(Chooser& choose, std::size_t count, bool thorough = true) {
  const CheckedFixture& fixture = checked_fixture();
  Sequence out{{fixture.line}, fixture.failure};
  if (out.failure) return out;
  std::unique_ptr<DocumentWorkbook> start = fixture.document();
  if (!start) {
    out.failure = Failure{0, "the fixture's snapshot no longer loads"};
    return out;
  }
  Checker checker(std::move(start), fixture.image);
  for (std::size_t step = 0; step < count && !out.failure; ++step) {
    Generator generate(choose, checker.workbook());
    out.lines.push_back(apply_line(generate.command()));
    out.failure = checker.step(out.lines.size() - 1, out.lines.back());
  }
  if (!out.failure) out.failure = checker.finish(out.lines.size() - 1, thorough);
  return out;
}

// The failing lines with every chunk left out that the failure does not need, halving the
// chunks down to single lines.
inline std::vector<std::string> shrink_lines(std::vector<std::string> lines) {
  for (std::size_t chunk = lines.size() / 2; chunk >= 1; chunk /= 2) {
    for (std::size_t at = 0; at + chunk <= lines.size();) {
      std::vector<std::string> fewer(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(at));
      fewer.insert(fewer.end(), lines.begin() + static_cast<std::ptrdiff_t>(at + chunk), lines.end());
      if (check_lines(fewer)) {
        lines = std::move(fewer);
      } else {
        at += chunk;
      }
    }
  }
  return lines;
}

// The report of a failure: what failed, and the shortest lines as a request file.
inline std::string failure_report(const std::vector<std::string>& lines) {
  const std::vector<std::string> shortest = shrink_lines(lines);
  const std::optional<Failure> failure = check_lines(shortest);
  std::string out = fmt::format("after line {}: {}\n", failure ? failure->line + 1 : 0,
                                failure ? failure->what : "(no longer fails)");
  for (const std::string& line : shortest)
    out += line + '\n';
  return out;
}

}  // namespace norva::core::sequence
