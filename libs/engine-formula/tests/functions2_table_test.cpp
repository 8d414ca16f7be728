// The text, date, lookup, information, array and LAMBDA helper functions end to end: each row
// of the data file sets a few cells, enters a formula in J1 and names its expected result.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_test_support.hpp"
#include "norva/engine_formula/functions/registry.hpp"

namespace norva::formula {
namespace {

using testing::Book;
using testing::shown;

struct Row {
  int line = 0;
  std::vector<std::pair<std::string, std::string>> cells;
  std::string formula;
  std::string expected;
};

std::vector<std::string> split(std::string_view text, std::string_view separator) {
  std::vector<std::string> out;
  for (;;) {
    std::size_t at = text.find(separator);
    out.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) return out;
    text.remove_prefix(at + separator.size());
  }
}

// Lines "cells | formula | expected"; cells "A1=input ; B2=input"; "#" starts a comment line.
std::vector<Row> read_rows() {
  std::ifstream file(std::string(NORVA_TEST_DATA) + "/functions2.txt");
  std::vector<Row> rows;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields = split(line, " | ");
    if (fields.size() != 3) {
      ADD_FAILURE() << "line " << number << " has " << fields.size() << " fields";
      continue;
    }
    Row row{number, {}, fields[1], fields[2]};
    if (!fields[0].empty()) {
      for (const std::string& cell : split(fields[0], " ; ")) {
        std::size_t eq = cell.find('=');
        row.cells.emplace_back(cell.substr(0, eq), cell.substr(eq + 1));
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// A spilled result as "{a,b;c,d}", read back from the cells it spilled into.
std::string result_of(const Book& book) {
  CellRef anchor = book.at("J1");
  std::optional<SheetRect> area = book.engine.spill_area_of(anchor);
  if (!area) {
    std::string text = shown(book.engine.value_at(anchor));
    return text.empty() ? "\"\"" : text;
  }
  std::string out = "{";
  for (std::uint32_t row = area->r0; row <= area->r1; ++row) {
    if (row > area->r0) out += ';';
    for (std::uint32_t col = area->c0; col <= area->c1; ++col) {
      if (col > area->c0) out += ',';
      out += shown(book.engine.value_at(CellRef{area->sheet, row, col}));
    }
  }
  return out + "}";
}

TEST(FunctionTable, EveryRowGivesItsResult) {
  std::vector<Row> rows = read_rows();
  ASSERT_FALSE(rows.empty());
  for (const Row& row : rows) {
    Book book(2);
    try {
      for (const auto& [cell, input] : row.cells)
        book.set(cell, input);
      book.set("J1", row.formula);
    } catch (const std::exception& refused) {
      ADD_FAILURE() << "line " << row.line << ": " << refused.what();
      continue;
    }
    EXPECT_EQ(result_of(book), row.expected) << "line " << row.line << ": " << row.formula;
  }
}

TEST(FunctionTable, EveryBuiltInHasABody) {
  EXPECT_THAT(FunctionRegistry().names_without_body(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace norva::formula
