/*
 * Checks relationship lists on their own and as stored in a package. A list is built by
 * add_relationship, which picks the ids, then written to XML and read back to an equal list. In a
 * package, lists are kept under the name of their source part, and lookups by type resolve the
 * target against that part. The package's own root list leads to the main document.
 */
#include "norva/fmt_ooxml/relationships.hpp"

#include <gtest/gtest.h>

#include "norva/fmt_ooxml/package.hpp"

namespace norva::ooxml {
namespace {

constexpr std::string_view kThemeType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme";

// Puts the values in as they are, so they must already be fit for an XML attribute. An empty mode
// leaves TargetMode out.
std::string rel_xml(std::string_view id, std::string_view type, std::string_view target,
                    std::string_view mode = {}) {
  std::string xml = "<Relationship Id=\"" + std::string(id) + "\" Type=\"" + std::string(type) +
                    "\" Target=\"" + std::string(target) + "\"";
  if (!mode.empty()) xml += " TargetMode=\"" + std::string(mode) + "\"";
  return xml + "/>";
}

TEST(Relationships, ReadWriteRoundTrip) {
  Relationships list;
  add_relationship(list, "t1", "a.xml");
  // The ampersand and quotes must be escaped to keep the attribute whole, and the external flag is
  // what writes TargetMode.
  add_relationship(list, "t2", "https://x.invalid/?a=1&b=\"2\"", true);
  const std::string written = write_relationships(list);
  EXPECT_EQ(written,
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"t1\" Target=\"a.xml\"/>"
            "<Relationship Id=\"rId2\" Type=\"t2\" Target=\"https://x.invalid/?a=1&amp;b=&quot;2&quot;\" "
            "TargetMode=\"External\"/></Relationships>");
  auto read = read_relationships("/x/_rels/y.rels", written);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, list);
  // An explicit "Internal" reads the same as no TargetMode at all.
  auto internal = read_relationships("r", "<Relationships>" + rel_xml("a", "t", "x", "Internal") + "</Relationships>");
  ASSERT_TRUE(internal);
  EXPECT_FALSE(internal->at(0).external);
}

TEST(Relationships, FreshIdsFollowTheLargestNumber) {
  // The next id is one above the largest number after "rId": "rId03" counts as 3 and gives rId4,
  // and "rId+5" counts as 5. Ids without a usable number are passed over, such as "RID9", whose
  // prefix differs in case, or 18446744073709551616, which is one more than 64 bits hold.
  const struct {
    std::vector<std::string> ids;
    std::string next;
  } cases[] = {
      {{}, "rId1"},
      {{"rId1", "rId7", "rIdX"}, "rId8"},
      {{"rId03"}, "rId4"},
      {{"rId+5", "rId"}, "rId6"},
      {{"rId+", "rId-3", "RID9", "rId18446744073709551616"}, "rId1"},
  };
  for (const auto& c : cases) {
    Relationships list;
    for (const std::string& id : c.ids) list.push_back(Relationship{id, "t", "x", false});
    EXPECT_EQ(add_relationship(list, "t", "y").id, c.next);
  }
}

TEST(Relationships, PackageLookups) {
  Package package;
  const auto workbook = *part_name_from_str("/xl/workbook.xml");
  Relationships rels;
  rels.push_back(Relationship{"rId1", std::string(kThemeType), "../../../theme.xml", false});
  rels.push_back(Relationship{"rId2", std::string(kThemeType), "theme/theme1.xml", false});
  rels.push_back(Relationship{"rId3", "ext", "http://127.0.0.1/", true});
  put_part_relationships(package, workbook, rels);
  // The first theme relationship climbs out of the package: no theme, the second is not tried.
  EXPECT_EQ(relationship_by_type(package, workbook, kThemeType), std::nullopt);
  // The relationship exists, as the next check shows, but an external target names no part in the
  // package.
  EXPECT_EQ(relationship_by_type(package, workbook, "ext"), std::nullopt);
  EXPECT_EQ(first_relationship_of_type(*part_relationships(package, *part_name_from_str("/XL/WORKBOOK.XML")), "ext")->id,
            "rId3");
  EXPECT_EQ(find_relationship(rels, "rId2")->target, "theme/theme1.xml");
  // Ids are compared with their case, unlike part names.
  EXPECT_EQ(find_relationship(rels, "rid2"), nullptr);
  // The other casing names the same part, so the old list of three is handed back and the empty
  // one takes its place; the package still holds one entry.
  const auto replaced = put_part_relationships(package, *part_name_from_str("/XL/workbook.xml"), {});
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->size(), 3u);
  EXPECT_EQ(package.part_relationships.size(), 1u);

  EXPECT_EQ(office_document_target(package), std::nullopt);
  // A reference into the package, so entries pushed here are seen by the lookups below.
  Relationships& root = root_relationships(package);
  root.push_back(Relationship{"rId1", std::string(kStrictOfficeDocumentRelType), "strict.xml", false});
  EXPECT_EQ(office_document_target(package)->str(), "/strict.xml");
  // This type wins over the strict one although it comes later in the list.
  root.push_back(Relationship{"rId2", std::string(kOfficeDocumentRelType), "/xl/workbook.xml", false});
  EXPECT_EQ(office_document_target(package)->str(), "/xl/workbook.xml");
}

}  // namespace
}  // namespace norva::ooxml
