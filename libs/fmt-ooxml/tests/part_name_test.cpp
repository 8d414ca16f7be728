/*
 * Checks how part names inside a package are accepted, compared, taken apart and resolved. Text
 * enters through part_name_from_str, which gives either a PartName or an error with a fixed
 * message; the other functions take names that have already passed it. Resolving a target can fail
 * again, since joining it to a folder may give a path that is no valid name. The tables compare
 * whole messages, so rewording one breaks a test here.
 */
#include "norva/fmt_ooxml/part_name.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace norva::ooxml {
namespace {

// Dereferences without checking, so the text must be a valid name; refused text is tested through
// part_name_from_str itself.
PartName name(std::string_view text) { return *part_name_from_str(text); }

TEST(PartName, Validation) {
  const std::pair<std::string, std::string> refused[] = {
      {"", "must start with '/'"},          {"xl/a.xml", "must start with '/'"},
      {"/", "must not be the root"},         {"/xl/", "must not end with '/'"},
      {"/xl//a.xml", "empty segment"},       {"/xl/./a.xml", "'.' or '..' segment"},
      {"/xl/../a.xml", "'.' or '..' segment"}, {"/../a.xml", "'.' or '..' segment"},
  };
  for (const auto& [text, reason] : refused) {
    auto parsed = part_name_from_str(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().message(), "invalid part name " + text + ": " + reason);
  }
  // Dots are refused only when they make up a whole segment, so "..y", ".hidden" and a trailing
  // dot all pass. Percent escapes and backslashes are kept as ordinary characters.
  for (std::string_view ok : {"/xl/a.b.c.", "/xl/data", "/a%20b/c\\d.xml", "/x/.hidden", "/x/..y"}) {
    EXPECT_TRUE(part_name_from_str(ok)) << ok;
  }
}

TEST(PartName, ComparesWithAsciiCaseFolded) {
  EXPECT_EQ(name("/xl/Workbook.xml"), name("/xl/workbook.xml"));
  // The two names differ only in É and é, encoded in UTF-8. Folding stops at ASCII, so they stay
  // different.
  EXPECT_NE(name("/xl/\xC3\x89.xml"), name("/xl/\xC3\xA9.xml"));
  // Names that compare equal must hash alike, or a hashed container would miss an entry stored
  // under another casing.
  EXPECT_EQ(PartNameHash{}(name("/XL/A.XML")), PartNameHash{}(name("/xl/a.xml")));
  std::vector<PartName> names = {name("/xl/b.xml"), name("/XL/a.xml"), name("/xl/a.xml.rels")};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names[0].str(), "/XL/a.xml");
  EXPECT_EQ(names[1].str(), "/xl/a.xml.rels");
  EXPECT_EQ(names[2].str(), "/xl/b.xml");
}

TEST(PartName, DerivedNames) {
  EXPECT_EQ(zip_entry_name(name("/xl/workbook.xml")), "xl/workbook.xml");
  EXPECT_EQ(relationships_part_name(name("/xl/workbook.xml")).str(), "/xl/_rels/workbook.xml.rels");
  EXPECT_EQ(relationships_part_name(name("/a.xml")).str(), "/_rels/a.xml.rels");
  EXPECT_EQ(part_extension(name("/xl/media/image1.png")), "png");
  // A final dot gives an empty extension, while no dot in the last segment gives none at all. The
  // dot in the folder "x.y" does not count.
  EXPECT_EQ(part_extension(name("/xl/a.b.c.")), "");
  EXPECT_EQ(part_extension(name("/x.y/data")), std::nullopt);

  // The folder must be exactly "_rels" in any casing, and the source keeps its own spelling.
  // ".rels" stands for the package only at the root, and "..rels" would leave "." as the source's
  // last segment, which is no valid name.
  const struct {
    std::string text;
    RelationshipsSourceKind kind;
    std::string source;
  } sources[] = {
      {"/xl/_RELS/Sheet1.XML.RELS", RelationshipsSourceKind::Part, "/xl/Sheet1.XML"},
      {"/_rels/a.xml.rels", RelationshipsSourceKind::Part, "/a.xml"},
      {"/_rels/.rels", RelationshipsSourceKind::Package, ""},
      {"/_RELS/.RELS", RelationshipsSourceKind::Package, ""},
      {"/xl/_rels/.rels", RelationshipsSourceKind::Neither, ""},
      {"/xl/rels/a.xml.rels", RelationshipsSourceKind::Neither, ""},
      {"/xl/x_rels/a.xml.rels", RelationshipsSourceKind::Neither, ""},
      {"/xl/_rels/..rels", RelationshipsSourceKind::Neither, ""},
      {"/xl/workbook.xml", RelationshipsSourceKind::Neither, ""},
  };
  for (const auto& c : sources) {
    const RelationshipsSource source = relationships_source(name(c.text));
    EXPECT_EQ(source.kind, c.kind) << c.text;
    EXPECT_EQ(source.source ? source.source->str() : "", c.source) << c.text;
  }
}

TEST(PartName, ResolvesTargets) {
  // Targets start from the folder of the source. From /xl/worksheets, "../../../x.xml" drops
  // worksheets, then xl, and has nothing left for the third step, so it fails instead of stopping
  // at the root. Doubled slashes collapse, "#" and "?" stay part of the name, and "%2F" is not
  // decoded, so it cannot act as a separator.
  const struct {
    std::string source;
    std::string target;
    std::string result;  // the resolved name, or the error text
  } cases[] = {
      {"/xl/worksheets/sheet1.xml", "../drawings/drawing1.xml", "/xl/drawings/drawing1.xml"},
      {"/xl/worksheets/sheet1.xml", "/xl/styles.xml", "/xl/styles.xml"},
      {"/xl/worksheets/sheet1.xml", "./a//b.xml", "/xl/worksheets/a/b.xml"},
      {"/xl/worksheets/sheet1.xml", "../../../x.xml",
       "invalid part name ../../../x.xml: target escapes the package root"},
      {"/xl/workbook.xml", "", "invalid part name : must not end with '/'"},
      {"/xl/workbook.xml", ".", "/xl"},
      {"/xl/workbook.xml", "..", "invalid part name /: must not be the root"},
      {"/xl/workbook.xml", "theme/theme1.xml#x?y", "/xl/theme/theme1.xml#x?y"},
      {"/xl/workbook.xml", "../../etc/passwd", "invalid part name ../../etc/passwd: target escapes the package root"},
      {"/xl/workbook.xml", "a%2F..%2Fb.xml", "/xl/a%2F..%2Fb.xml"},
  };
  for (const auto& c : cases) {
    auto resolved = resolve_target(name(c.source), c.target);
    EXPECT_EQ(resolved ? resolved->str() : resolved.error().message(), c.result) << c.target;
  }
  // Takes the base folder itself, not a source part whose last segment is dropped first.
  EXPECT_EQ(resolve_against("/", "xl/workbook.xml")->str(), "/xl/workbook.xml");
}

}  // namespace
}  // namespace norva::ooxml
