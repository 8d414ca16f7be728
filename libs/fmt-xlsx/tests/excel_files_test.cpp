// Every workbook of the Excel-made folder opens, and every non-volatile formula recalculates to
// the value Excel cached for it. Mismatches are listed by function before the test fails.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>

#include "norva/engine_formula/ast.hpp"
#include "norva/engine_formula/parser.hpp"
#include "norva/fmt_ooxml/package.hpp"
#include "norva/fmt_ooxml/text.hpp"
#include "norva/fmt_ooxml/xlfn.hpp"
#include "norva/fmt_ooxml/xml_read.hpp"
#include "norva/xlsx/read.hpp"
#include "norva/xlsx/rel_types.hpp"
#include "excel_files.hpp"

namespace norva::xlsx {
namespace {

namespace fs = std::filesystem;

using testing::excel_files;
using testing::file_bytes;

// One formula cell as the file states it, kept apart from the model so the expected value does not
// pass through the workbook reader. Row and column go unchanged into the model's cell reference.
struct CachedFormula {
  std::string sheet;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::string formula;  // empty for a shared-formula follower
  // The cell's t attribute, or "n" when the file leaves it out; matches() picks its comparison by
  // it.
  std::string type;
  // Raw text of the v element; string escapes are still in place and are decoded in matches().
  std::string value;
};

// The formula cells of every worksheet with their cached values, read straight from the parts.
std::vector<CachedFormula> cached_formulas(const ooxml::Package& package) {
  std::vector<CachedFormula> out;
  const auto workbook_part = ooxml::office_document_target(package);
  if (!workbook_part) return out;
  const ooxml::Part* part = ooxml::find_part(package, *workbook_part);
  auto root = ooxml::parse_xml_tree(part->data, workbook_part->view());
  const ooxml::Relationships* rels = ooxml::part_relationships(package, *workbook_part);
  const ooxml::XmlNode* sheets = root ? ooxml::node_child(*root, "sheets") : nullptr;
  if (!sheets || !rels) return out;
  for (const ooxml::XmlChild& child : sheets->children) {
    const ooxml::XmlNode* sheet = child.element();
    if (!sheet) continue;
    // The relationship id ties a sheet to its part; neither its position nor its name says which
    // part holds the cells.
    const ooxml::Relationship* link = ooxml::find_relationship(*rels, *ooxml::node_attr(*sheet, "id"));
    // Sheets of another relationship type, such as chart sheets, have no cell grid to compare.
    if (!link || link->type != kWorksheetRelType) continue;
    // Targets are resolved against the workbook part, since a relationship may give a path
    // relative to it.
    auto name = ooxml::resolve_target(*workbook_part, link->target);
    const ooxml::Part* sheet_part = name ? ooxml::find_part(package, *name) : nullptr;
    if (!sheet_part) continue;
    auto tree = ooxml::parse_xml_tree(sheet_part->data, name->view());
    const ooxml::XmlNode* data = tree ? ooxml::node_child(*tree, "sheetData") : nullptr;
    if (!data) continue;
    for (const ooxml::XmlChild& row_child : data->children) {
      const ooxml::XmlNode* row = row_child.element();
      if (!row) continue;
      for (const ooxml::XmlChild& cell_child : row->children) {
        const ooxml::XmlNode* cell = cell_child.element();
        const ooxml::XmlNode* f = cell ? ooxml::node_child(*cell, "f") : nullptr;
        const ooxml::XmlNode* v = cell ? ooxml::node_child(*cell, "v") : nullptr;
        // A formula without a cached value offers nothing to compare against, and a plain value
        // has nothing to recalculate.
        if (!f || !v) continue;
        auto pos = ooxml::parse_a1_cell(ooxml::node_attr(*cell, "r").value_or(""));
        if (!pos) continue;
        out.push_back({std::string(*ooxml::node_attr(*sheet, "name")), pos->row, pos->col,
                       ooxml::node_text(*f), std::string(ooxml::node_attr(*cell, "t").value_or("n")),
                       ooxml::node_text(*v)});
      }
    }
  }
  return out;
}

// Walks the expression tree depth first through call arguments and operator operands; other nodes
// add nothing. The set drops repeats: IF(A1,-SUM(B1),SUM(C1)+1) gives IF and SUM.
void collect_calls(const formula::Expr& expr, std::set<std::string>& names) {
  if (const auto* call = std::get_if<formula::Expr::Call>(&expr.node)) {
    names.insert(call->name);
    for (const formula::Expr& arg : call->args) collect_calls(arg, names);
  } else if (const auto* unary = std::get_if<formula::Expr::Unary>(&expr.node)) {
    collect_calls(*unary->operand, names);
  } else if (const auto* binary = std::get_if<formula::Expr::Binary>(&expr.node)) {
    collect_calls(*binary->left, names);
    collect_calls(*binary->right, names);
  }
}

// One such call anywhere in the formula is enough, because its result differs from one calculation
// to the next and the cached value is from an earlier one. Names are compared exactly, in upper
// case.
bool is_volatile(const std::set<std::string>& calls) {
  static const std::set<std::string> kVolatile = {"RAND", "RANDBETWEEN", "RANDARRAY", "NOW",
                                                  "TODAY", "OFFSET", "INDIRECT", "CELL", "INFO"};
  return std::ranges::any_of(calls, [](const std::string& c) { return kVolatile.contains(c); });
}

// Text is quoted in the failure message so that the text "1" and the number 1 can be told apart.
std::string shown(const formula::Value& value) {
  switch (value.kind()) {
    case formula::ValueKind::Empty: return "(empty)";
    case formula::ValueKind::Number: return formula::number_to_text(value.number());
    case formula::ValueKind::Text: return "\"" + value.as_text() + "\"";
    case formula::ValueKind::Bool: return value.as_bool() ? "TRUE" : "FALSE";
    case formula::ValueKind::Error: return std::string(formula::error_text(value.error()));
    case formula::ValueKind::Array: return "(array)";
  }
  return "?";
}

// The cached type decides the kind the result must have, so a number never matches a cached string
// that spells it. A type other than str, b or e is read as a number, and text that does not parse
// as one is a mismatch.
bool matches(const CachedFormula& cached, const formula::Value& value) {
  if (cached.type == "str") return value.is_text() ? value.as_text() == ooxml::decode_xstring(cached.value).view()
                                                   : cached.value.empty() && value.is_empty();
  if (cached.type == "b") return value.is_bool() && value.as_bool() == (cached.value == "1");
  if (cached.type == "e") return value.is_error() && formula::error_text(value.error()) == cached.value;
  const std::optional<double> number = ooxml::parse_f64(cached.value);
  if (!number) return false;
  // A formula that yields a blank, such as a reference to an empty cell, is cached by Excel as 0.
  if (value.is_empty()) return *number == 0;
  if (!value.is_number()) return false;
  // The tolerance is relative above 1 and absolute below it: a cached 2000000 allows a difference
  // of 0.002, a cached 0.001 allows 1e-9.
  const double tolerance = 1e-9 * std::max(1.0, std::abs(*number));
  return std::abs(value.number() - *number) <= tolerance;
}

// Cells whose cached value is not what the formula gives: the program that saved the file
// cached a placeholder. TIMEVALUE("12:00") is one half; the file caches 0.
const std::set<std::string> kStaleCaches = {"dynamic_array01.xlsx Sheet1!A1"};

// Problems are gathered over all files and reported at the end, so one refused workbook or wrong
// function does not hide the rest.
TEST(ExcelFiles, EveryWorkbookOpensAndRecalculatesToItsCachedValues) {
  const std::vector<fs::path> files = excel_files();
  if (files.empty()) GTEST_SKIP() << "no Excel-made files at " << NORVA_EXCEL_FILES;
  std::vector<std::string> refused;
  std::map<std::string, std::vector<std::string>> mismatches;  // function -> cells
  std::size_t compared = 0;
  for (const fs::path& path : files) {
    const platform::Bytes bytes = file_bytes(path);
    auto read = read_workbook(bytes);
    if (!read) {
      refused.push_back(path.filename().string() + ": " + read.error().message());
      continue;
    }
    const model::Workbook& workbook = *read->workbook;
    // The same bytes are opened a second time as a bare package, which gives the expected values
    // independently of the model.
    auto package = ooxml::open_package(bytes);
    ASSERT_TRUE(package.has_value());
    for (const CachedFormula& cached : cached_formulas(*package)) {
      const auto sheet = workbook.find_sheet(cached.sheet);
      if (!sheet) continue;
      const formula::CellRef at{*sheet, cached.row, cached.col};
      std::set<std::string> calls;
      // The text is taken from the model because a shared-formula follower has none of its own in
      // the file.
      const std::string text = workbook.cell_input_text(at);
      // Text that does not parse leaves the set empty; the cell is still compared and, if wrong,
      // listed under "(no function)".
      if (auto tree = formula::parse_formula(text)) collect_calls(*tree, calls);
      if (is_volatile(calls)) continue;
      const formula::Value value = workbook.cell_value_at(at);
      ++compared;
      if (matches(cached, value)) continue;
      // This spelling, file name, space, sheet, "!" and cell, must stay the one used in
      // kStaleCaches, or its entries stop matching.
      const std::string cell = path.filename().string() + " " + cached.sheet + "!" +
                               ooxml::a1_cell_text(cached.row, cached.col);
      if (kStaleCaches.contains(cell)) continue;
      const std::string where =
          cell + " " + text + ": Excel " + cached.value + ", here " + shown(value);
      if (calls.empty()) calls.insert("(no function)");
      // A mismatch is filed under each function the formula calls, so one bad cell with IF and SUM
      // counts in both groups.
      for (const std::string& call : calls) mismatches[call].push_back(where);
    }
  }
  std::cout << files.size() << " files, " << compared << " formula values compared\n";
  for (const std::string& line : refused) ADD_FAILURE() << "refused: " << line;
  for (const auto& [function, cells] : mismatches) {
    std::string list;
    for (const std::string& cell : cells) list += "\n  " + cell;
    ADD_FAILURE() << function << ": " << cells.size() << " mismatch(es)" << list;
  }
}

}  // namespace
}  // namespace norva::xlsx
