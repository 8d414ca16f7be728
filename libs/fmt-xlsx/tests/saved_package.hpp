/*
 * Writes a workbook with write_workbook, opens the bytes again with open_package and turns parts,
 * part names and relationships into plain strings for comparison. The helpers that return a value
 * report trouble by a non-fatal expectation or by their result, so a test goes on with an empty
 * package, string or list.
 */
#pragma once
// A workbook saved and opened again as a package, and the looks into it the writer tests share.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "norva/fmt_ooxml/package.hpp"
#include "norva/model_sheet/snapshot_convert.hpp"
#include "norva/model_sheet/snapshot_json.hpp"
#include "norva/xlsx/workbook_writer.hpp"

namespace norva::xlsx::testing {

inline ooxml::Package saved(const model::Workbook& workbook,
                            const WorkbookSource* source = nullptr) {
  auto bytes = write_workbook(workbook, source);
  // A fatal assertion cannot stand in a function that returns a value, so the failure is recorded
  // here and the next line leaves with an empty package.
  EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error().message());
  if (!bytes) return {};
  auto package = ooxml::open_package(*bytes);
  EXPECT_TRUE(package.has_value()) << (package ? "" : package.error().message());
  return package ? std::move(*package) : ooxml::Package{};
}

inline std::string part_text(const ooxml::Package& package, std::string_view name) {
  const ooxml::Part* part = ooxml::find_part(package, name);
  EXPECT_NE(part, nullptr) << name;
  return part ? part->data : std::string();
}

// A part of written package bytes, or a text saying what is missing.
inline std::string part_text(const platform::Bytes& bytes, std::string_view name) {
  auto package = ooxml::open_package(bytes);
  if (!package) return "no package";
  const ooxml::Part* part = ooxml::find_part(*package, name);
  return part ? part->data : "no part " + std::string(name);
}

inline std::string snapshot_text(const model::Workbook& workbook) {
  return model::workbook_snapshot_to_json(model::workbook_to_snapshot(workbook));
}

inline std::vector<std::string> part_names(const ooxml::Package& package) {
  std::vector<std::string> names;
  for (const ooxml::Part& part : package.parts) names.push_back(part.name.str());
  return names;
}

inline void input(model::Workbook& workbook, std::uint32_t row, std::uint32_t col,
                  std::string_view text, formula::SheetId sheet = 0) {
  // The assertion ends this helper alone; the calling test runs on.
  ASSERT_TRUE(workbook.set_cell_input({sheet, row, col}, text).has_value()) << text;
}

// "id type target" per relationship, the type cut to its last segment.
inline std::vector<std::string> relationships_of(const ooxml::Package& package,
                                                 std::string_view source) {
  std::vector<std::string> lines;
  // The parsed name is dereferenced unchecked, so source must be a valid part name.
  const ooxml::Relationships* list =
      ooxml::part_relationships(package, *ooxml::part_name_from_str(source));
  if (!list) return lines;
  for (const ooxml::Relationship& rel : *list) {
    // For a type ending in "/relationships/comments" this keeps "comments". Without a slash rfind
    // gives npos, npos + 1 wraps to 0, and the whole type stays.
    lines.push_back(rel.id + " " + rel.type.substr(rel.type.rfind('/') + 1) + " " + rel.target);
  }
  return lines;
}

}  // namespace norva::xlsx::testing
