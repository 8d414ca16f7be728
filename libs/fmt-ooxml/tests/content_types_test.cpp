/*
 * Checks how the [Content_Types].xml part is read, queried, built and written. Reading turns XML
 * text into types or into an error whose message is compared; a lookup then asks the Overrides
 * first and the Defaults second. Building goes the other way, from a list of parts to Defaults
 * plus Overrides for the parts that the Defaults do not answer. The last test writes such a set
 * and reads it back.
 */
#include "norva/fmt_ooxml/content_types.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "norva/fmt_ooxml/package.hpp"

namespace norva::ooxml {
namespace {

// The result is dereferenced unchecked, so the text has to be a valid part name, starting with
// '/'.
PartName name(std::string_view text) { return *part_name_from_str(text); }

// Elements count with or without a prefix, and the first of two Defaults for one extension wins,
// so xml gives application/xml and not second. An Extension written .png keeps its dot: it answers
// a query for .png but not the part a.png, whose extension is png.
TEST(ContentTypes, LookupPrefersOverridesAndIgnoresAsciiCase) {
  auto types = read_content_types(
      "<ct:Types xmlns:ct=\"x\"><ct:Default Extension=\"XML\" ContentType=\"application/xml\" extra=\"1\"/>"
      "<Default Extension=\".png\" ContentType=\"image/png\"/>"
      "<Override PartName=\"/XL/Workbook.xml\" ContentType=\"wb\"/>"
      "<Default Extension=\"xml\" ContentType=\"second\"/></ct:Types>");
  ASSERT_TRUE(types);
  EXPECT_EQ(content_type_of(*types, name("/xl/workbook.xml")), "wb");
  EXPECT_EQ(content_type_of(*types, name("/xl/styles.xml")), "application/xml");
  EXPECT_EQ(content_type_of(*types, name("/xl/media/a.png")), std::nullopt);
  EXPECT_EQ(content_type_of(*types, name("/xl/data")), std::nullopt);
  EXPECT_EQ(default_for_extension(*types, ".png"), "image/png");
}

TEST(ContentTypes, ReadFailures) {
  const std::pair<std::string, std::string> cases[] = {
      {"<Types><Override PartName=\"xl/a.xml\" ContentType=\"t\"/></Types>",
       "invalid part name xl/a.xml: must start with '/'"},
      {"<Types><Override ContentType=\"t\"/></Types>",
       "malformed [Content_Types].xml: Override without PartName/ContentType"},
      {"<Types><Default Extension=\"xml\"/></Types>",
       "malformed [Content_Types].xml: Default without Extension/ContentType"},
      {"<Types>", "xml error in [Content_Types].xml: "},
  };
  for (const auto& [xml, message] : cases) {
    auto types = read_content_types(xml);
    ASSERT_FALSE(types) << xml;
    // The last message is just a beginning, as the parser's own text follows it.
    EXPECT_THAT(types.error().message(), testing::StartsWith(message));
  }
}

TEST(ContentTypes, BuildsDefaultsAndOverridesForWriting) {
  std::vector<Part> parts;
  parts.push_back(Part{name("/xl/workbook.xml"), "wb", "<workbook/>"});
  parts.push_back(Part{name("/docProps/custom.XML"), "application/xml", "<x/>"});
  parts.push_back(Part{name("/xl/media/image1.png"), "image/png", "png"});
  parts.push_back(Part{name("/xl/data"), "application/octet-stream", ""});
  // rels and xml are added after the given png, which makes three Defaults. A part needs an
  // Override unless the Default for its extension already gives its type: custom.XML and
  // image1.png need none, workbook.xml differs from application/xml, and data has no extension to
  // look up.
  const ContentTypes built = build_content_types({{"png", "image/png"}}, parts);
  ASSERT_EQ(built.defaults.size(), 3u);
  EXPECT_EQ(built.defaults[1].first, "rels");
  EXPECT_EQ(built.defaults[2].first, "xml");
  ASSERT_EQ(built.overrides.size(), 2u);
  EXPECT_EQ(built.overrides[0].first.str(), "/xl/workbook.xml");
  EXPECT_EQ(built.overrides[1].first.str(), "/xl/data");
  // A Default already given in other case is not added twice.
  EXPECT_EQ(build_content_types({{"RELS", "x"}}, {}).defaults.size(), 2u);

  const std::string written = write_content_types(build_content_types({}, {parts[0]}));
  EXPECT_EQ(written,
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/xl/workbook.xml\" ContentType=\"wb\"/></Types>");
  auto reread = read_content_types(written);
  ASSERT_TRUE(reread);
  EXPECT_EQ(content_type_of(*reread, name("/xl/workbook.xml")), "wb");
}

}  // namespace
}  // namespace norva::ooxml
